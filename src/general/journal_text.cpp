#include "general/journal_text.h"

#include "win32/codepages.h"

#include <cstring>

const char CAPCALERA_DIARI[] = "KeraXon journal 2\n";

namespace
{
const char PREFIX_VERSIO[] = "KeraXon journal ";

// A decimal number of at most 20 digits, nothing else.
bool Numero(const std::string &s, size_t &pos, uint64_t &valor)
{
    const size_t inici = pos;
    valor = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')
    {
        if (pos - inici >= 20) return false;
        const uint64_t nou = valor * 10 + static_cast<uint64_t>(s[pos] - '0');
        if (nou / 10 != valor) return false;
        valor = nou;
        pos++;
    }
    return pos > inici;
}

bool SenseControl(const std::string &s)
{
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

bool EsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}
} // namespace

bool EsNomNuDiari(const std::string &nom)
{
    if (nom.empty() || nom.size() > 255 || nom == "." || nom == ".." || !SenseControl(nom)) return false;
    if (nom.find_first_of("/\\:") != std::string::npos) return false;
    // The journals' own folder is never a user's file.
    return !(nom.size() == 10 && KxIgualsSenseCas1252(nom.c_str(), "~kxjournal"));
}

bool EsCamiAbsolutDiari(const std::string &cami)
{
    if (cami.size() < 2 || cami[0] != '/' || cami.back() == '/' || cami.size() > 4096 || !SenseControl(cami))
        return false;
    size_t pos = 1;
    while (pos <= cami.size())
    {
        size_t fi = cami.find('/', pos);
        if (fi == std::string::npos) fi = cami.size();
        const std::string c = cami.substr(pos, fi - pos);
        if (c.empty() || c == "." || c == "..") return false;
        pos = fi + 1;
    }
    return true;
}

bool EsIdDiari(const std::string &id)
{
    const size_t guio = id.find('-');
    if (guio == std::string::npos || guio == 0 || guio > 8 || id.size() - guio - 1 == 0 ||
        id.size() - guio - 1 > 8)
        return false;
    for (size_t i = 0; i < id.size(); i++)
        if (i != guio && !EsHex(id[i])) return false;
    return true;
}

uint32_t ProcesIdDiari(const std::string &id)
{
    uint32_t p = 0;
    for (char c : id)
    {
        if (c == '-') break;
        p = p * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return p;
}

LECTURA_TEXT_DIARI LlegeixTextDiari(const std::string &text, bool absoluts, CONTINGUT_DIARI &c)
{
    c = CONTINGUT_DIARI();
    const size_t n_capcalera = sizeof CAPCALERA_DIARI - 1;
    if (text.size() < n_capcalera && text.compare(0, std::string::npos, CAPCALERA_DIARI, text.size()) == 0)
        return TEXT_DIARI_ESQUINCAT;
    if (text.compare(0, n_capcalera, CAPCALERA_DIARI) != 0)
        return text.compare(0, sizeof PREFIX_VERSIO - 1, PREFIX_VERSIO) == 0 ? TEXT_DIARI_ALTRA_VERSIO
                                                                             : TEXT_DIARI_MALFORMAT;
    size_t pos = n_capcalera;
    bool amb_proces = false;
    while (pos < text.size())
    {
        const size_t fi = text.find('\n', pos);
        if (fi == std::string::npos)
        {
            // A last line cut short, or the zeros of an append that the power took: never acted on.
            break;
        }
        const std::string linia = text.substr(pos, fi - pos);
        pos = fi + 1;
        if (linia.size() < 3 || linia.size() > MAXIM_LINIA_DIARI || linia[1] != ' ') return TEXT_DIARI_MALFORMAT;
        const std::string valor = linia.substr(2);
        const char tipus = linia[0];
        if (!amb_proces && tipus != 'P') return TEXT_DIARI_MALFORMAT;
        switch (tipus)
        {
        case 'P':
        {
            if (amb_proces) return TEXT_DIARI_MALFORMAT;
            size_t p = 0;
            uint64_t pid = 0, inici = 0;
            if (!Numero(valor, p, pid) || p >= valor.size() || valor[p] != ' ' || !Numero(valor, ++p, inici) ||
                p != valor.size() || pid == 0 || pid > UINT32_MAX)
                return TEXT_DIARI_MALFORMAT;
            c.pid = static_cast<uint32_t>(pid);
            c.inici = inici;
            amb_proces = true;
            break;
        }
        case 'L':
            if (!SenseControl(valor)) return TEXT_DIARI_MALFORMAT;
            c.capa = valor;
            break;
        case 'N':
        case 'K':
            if (!EsNomNuDiari(valor)) return TEXT_DIARI_MALFORMAT;
            (tipus == 'N' ? c.nous : c.guardats).push_back(valor);
            break;
        case 'T':
        {
            size_t p = 0;
            CONTINGUT_DIARI::TEMPORAL t;
            if (!Numero(valor, p, t.dispositiu) || p >= valor.size() || valor[p] != ' ' ||
                !Numero(valor, ++p, t.inode) || p >= valor.size() || valor[p] != ' ')
                return TEXT_DIARI_MALFORMAT;
            t.cami = valor.substr(p + 1);
            if (!(EsNomNuDiari(t.cami) || (absoluts && EsCamiAbsolutDiari(t.cami)))) return TEXT_DIARI_MALFORMAT;
            c.temporals.push_back(std::move(t));
            break;
        }
        case 'G':
        case 'S':
            if (!absoluts || !EsCamiAbsolutDiari(valor)) return TEXT_DIARI_MALFORMAT;
            (tipus == 'G' ? c.carpetes_germans : c.arbres_germans).push_back(valor);
            break;
        default:
            return TEXT_DIARI_MALFORMAT;
        }
    }
    // The header and its process line are written in one write: a journal without the line was cut
    // short in it.
    if (!amb_proces) return TEXT_DIARI_ESQUINCAT;
    // After the last line only what a cut-short append leaves: one partial line, or zeros.
    return TEXT_DIARI_BE;
}

std::string LiniaNomDiari(char tipus, const std::string &nom)
{
    std::string l;
    l += tipus;
    l += ' ';
    l += nom;
    l += '\n';
    return l;
}

std::string LiniaTemporalDiari(uint64_t dispositiu, uint64_t inode, const std::string &cami)
{
    return "T " + std::to_string(dispositiu) + " " + std::to_string(inode) + " " + cami + "\n";
}

std::string CapcaleraDiari(uint32_t pid, uint64_t inici)
{
    return std::string(CAPCALERA_DIARI) + "P " + std::to_string(pid) + " " + std::to_string(inici) + "\n";
}
