/*
 * Checks, reads and builds the text of a rollback journal, sharing one set of name and path tests
 * between reader and writer. LlegeixTextDiari settles the version from the header, then takes one
 * complete line at a time and files its value in CONTINGUT_DIARI, refusing the whole text at the
 * first line that breaks a rule. The name and path builders run the same tests and give an empty
 * string for a value that fails them. No state is kept between calls.
 */
#include "general/journal_text.h"

#include "win32/codepages.h"

#include <cctype>
#include <cstring>

const char CAPCALERA_DIARI[] = "KeraXon journal 2\n";

namespace
{
const char CAPCALERA_DIARI_1[] = "KeraXon journal 1\n";
// Tried only after both full headers have failed to match, to tell another version's journal from
// text that is no journal.
const char PREFIX_VERSIO[] = "KeraXon journal ";

// A decimal number of at most 20 digits, nothing else.
bool Numero(const std::string &s, size_t &pos, uint64_t &valor)
{
    const size_t inici = pos;
    valor = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')
    {
        // Twenty digits are enough for the largest 64-bit value; the cap also bounds runs of
        // leading zeros.
        if (pos - inici >= 20) return false;
        const uint64_t nou = valor * 10 + static_cast<uint64_t>(s[pos] - '0');
        // Catches wrap-around: 18446744073709551616 wraps to 0, and 0 / 10 is not the
        // 1844674407370955161 held before the last digit.
        if (nou / 10 != valor) return false;
        valor = nou;
        pos++;
    }
    // Fails when there was no digit. On success `pos` stands on the first character after the
    // number, which the caller must still check.
    return pos > inici;
}

bool SenseControl(const std::string &s)
{
    // Read as unsigned so that bytes from 0x80 up pass; as signed characters they would be
    // negative and fall under 0x20.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

// Uppercase digits are refused, so a caller that takes either case must lowercase first, as
// EsNomGermaDiari does.
bool EsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// A machine's boot id as the "P" line holds it.
bool EsArrencada(const std::string &s)
{
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!EsHex(c) && c != '-') return false;
    return true;
}
} // namespace

bool EsNomNuDiari(const std::string &nom)
{
    if (nom.empty() || nom.size() > 255 || nom == "." || nom == ".." || !SenseControl(nom)) return false;
    if (nom.find_first_of("/\\:") != std::string::npos) return false;
    // The journals' own folders are never a user's files.
    return !EsNomCarpetaDiaris(nom);
}

bool EsNomGermaDiari(const std::string &nom)
{
    // Five characters are the shortest possible: "~kx", one digit and "_".
    if (nom.size() < 5 || !KxIgualsSenseCas1252(nom.substr(0, 3).c_str(), "~kx")) return false;
    size_t i = 3;
    while (i < nom.size() && EsHex(static_cast<char>(tolower(static_cast<unsigned char>(nom[i])))))
        ++i;
    // At least one digit must come before the underscore: "~kx1a_b" stops at index 5 and passes,
    // while "~kx_a" stops at 3 and fails.
    return i > 3 && i < nom.size() && nom[i] == '_';
}

bool EsNomCarpetaDiaris(const std::string &nom)
{
    static const char arrel[] = "~kxjournal";
    const size_t n = sizeof arrel - 1;
    if (nom.size() < n || !KxIgualsSenseCas1252(nom.substr(0, n).c_str(), arrel)) return false;
    if (nom.size() == n) return true;
    // The suffix is a dot and one to ten digits, enough for any 32-bit number: "~kxjournal.1000"
    // passes, "~kxjournal." does not.
    return nom[n] == '.' && nom.size() > n + 1 && nom.size() <= n + 11 &&
           nom.find_first_not_of("0123456789", n + 1) == std::string::npos;
}

bool EsCamiAbsolutDiari(const std::string &cami)
{
    // The minimum of two characters refuses "/" itself. With a final separator refused here, the
    // loop below ends right after the last component.
    if (cami.size() < 2 || cami[0] != '/' || cami.back() == '/' || cami.size() > 4096 || !SenseControl(cami))
        return false;
    size_t pos = 1;
    while (pos <= cami.size())
    {
        size_t fi = cami.find('/', pos);
        if (fi == std::string::npos) fi = cami.size();
        const std::string c = cami.substr(pos, fi - pos);
        // An empty component means a doubled separator: in "/a//b" the second search finds the
        // separator at its own start.
        if (c.empty() || c == "." || c == "..") return false;
        pos = fi + 1;
    }
    return true;
}

bool EsIdDiari(const std::string &id)
{
    // Each side of the hyphen has one to eight digits, which keeps the process number within 32
    // bits. A second hyphen fails the digit test below.
    const size_t guio = id.find('-');
    if (guio == std::string::npos || guio == 0 || guio > 8 || id.size() - guio - 1 == 0 ||
        id.size() - guio - 1 > 8)
        return false;
    for (size_t i = 0; i < id.size(); i++)
        if (i != guio && !EsHex(id[i])) return false;
    return true;
}

// Expects an id that EsIdDiari accepts and checks nothing itself: "1f-2" gives 1 * 16 + 15 = 31.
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

LECTURA_TEXT_DIARI LlegeixTextDiari(const std::string &text, bool absoluts, CONTINGUT_DIARI &c,
                                    const std::string &carpeta)
{
    // Cleared first, so nothing survives from an earlier read. After any result but TEXT_DIARI_BE
    // it may be partly filled.
    c = CONTINGUT_DIARI();
    const size_t n_capcalera = sizeof CAPCALERA_DIARI - 1;
    // Both versions' headers are as long.
    static_assert(sizeof CAPCALERA_DIARI == sizeof CAPCALERA_DIARI_1);
    // A text shorter than the header counts as torn only if it is the start of one of the two; an
    // empty text is.
    if (text.size() < n_capcalera && (text.compare(0, std::string::npos, CAPCALERA_DIARI, text.size()) == 0 ||
                                      text.compare(0, std::string::npos, CAPCALERA_DIARI_1, text.size()) == 0))
        return TEXT_DIARI_ESQUINCAT;
    if (text.compare(0, n_capcalera, CAPCALERA_DIARI_1) == 0)
        c.versio = 1;
    else if (text.compare(0, n_capcalera, CAPCALERA_DIARI) != 0)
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
        // The shortest line is a letter, a space and one character of value. The length is
        // measured without the line end.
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
            // `++p` steps over the space between the numbers. The range test on `pid` keeps the
            // later cast to 32 bits exact.
            if (!Numero(valor, p, pid) || p >= valor.size() || valor[p] != ' ' || !Numero(valor, ++p, inici) ||
                pid == 0 || pid > UINT32_MAX)
                return TEXT_DIARI_MALFORMAT;
            if (p != valor.size())
            {
                if (valor[p] != ' ' || !EsArrencada(valor.substr(p + 1))) return TEXT_DIARI_MALFORMAT;
                c.arrencada = valor.substr(p + 1);
            }
            c.pid = static_cast<uint32_t>(pid);
            c.inici = inici;
            amb_proces = true;
            break;
        }
        case 'L':
            if (!SenseControl(valor)) return TEXT_DIARI_MALFORMAT;
            // A repeated "L" line replaces the earlier one, whereas names, files and folders
            // accumulate in order.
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
            // The path is the rest of the line, so it may hold spaces: "T 2049 131 a b.tmp" names
            // "a b.tmp".
            t.cami = valor.substr(p + 1);
            if (c.versio == 1 && !absoluts && EsCamiAbsolutDiari(t.cami))
            {
                // The earlier version named every temporary file by its path: one of this folder
                // by its bare name, any other left alone.
                const size_t barra = t.cami.rfind('/');
                // Leaving the switch here skips the line without refusing the journal. With
                // `carpeta` "/home/u", "/home/u/x.tmp" becomes "x.tmp" and "/home/u/sub/x.tmp" is
                // skipped.
                if (carpeta.empty() || t.cami.compare(0, barra, carpeta) != 0 || (barra == 0) != (carpeta == "/"))
                    break;
                t.cami = t.cami.substr(barra + 1);
            }
            // Names shortened above are tested too, so one that is a journals' folder still
            // refuses the journal.
            if (!(EsNomNuDiari(t.cami) || (absoluts && EsCamiAbsolutDiari(t.cami)))) return TEXT_DIARI_MALFORMAT;
            c.temporals.push_back(std::move(t));
            break;
        }
        case 'G':
        case 'S':
            // The earlier version's sweeps outside the temporary folder's journal are left out.
            if (c.versio == 1 && !absoluts) break;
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
    // The bound of 255 bytes on a name keeps the line far below MAXIM_LINIA_DIARI, so no length
    // test follows.
    if (!EsNomNuDiari(nom)) return std::string();
    std::string l;
    l += tipus;
    l += ' ';
    l += nom;
    l += '\n';
    return l;
}

std::string LiniaTemporalDiari(uint64_t dispositiu, uint64_t inode, const std::string &cami)
{
    // Takes either form without knowing the journal: the reader accepts an absolute path only with
    // `absoluts`, so the caller must match them.
    if (!EsNomNuDiari(cami) && !EsCamiAbsolutDiari(cami)) return std::string();
    const std::string l = "T " + std::to_string(dispositiu) + " " + std::to_string(inode) + " " + cami + "\n";
    return l.size() - 1 <= MAXIM_LINIA_DIARI ? l : std::string();
}

std::string LiniaCapaDiari(const std::string &capa)
{
    std::string l = "L " + capa.substr(0, MAXIM_LINIA_DIARI - 2);
    // Starts after "L ". A line end left inside the name would split the line in two and make the
    // reader refuse the journal.
    for (size_t i = 2; i < l.size(); i++)
        if (static_cast<unsigned char>(l[i]) < 0x20 || l[i] == 0x7F) l[i] = '?';
    return l + "\n";
}

std::string LiniaCarpetaDiari(char tipus, const std::string &carpeta)
{
    if (!EsCamiAbsolutDiari(carpeta) || carpeta.size() + 2 > MAXIM_LINIA_DIARI) return std::string();
    // The letter is made a string first; adding a char to a literal would move a pointer instead
    // of joining text.
    return std::string(1, tipus) + " " + carpeta + "\n";
}

// `pid` must not be 0, which the reader refuses. An unacceptable boot id is left out, giving for
// example "P 4321 9876".
std::string CapcaleraDiari(uint32_t pid, uint64_t inici, const std::string &arrencada)
{
    std::string s = std::string(CAPCALERA_DIARI) + "P " + std::to_string(pid) + " " + std::to_string(inici);
    if (EsArrencada(arrencada)) s += " " + arrencada;
    return s + "\n";
}
