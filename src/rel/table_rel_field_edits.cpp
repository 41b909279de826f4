#include "rel/table_rel_field_edits.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_structure.h"
#include "general/charsets.h"
#include "general/file_protection.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/growable_array.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "relformat/rel_versions.h"
#include "rel/table_rel_write.h"
#include "win32/codepages.h"
#include "win32/gcc_diagnostics.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
const char SECCIO_TAULA[] = "TAULA_PRINCIPAL";
const char CLAU_PRINCIPAL_REL[] = "PrincipalRel=";
// The REL 1 symbolisation keys that hold a field number.
const char *const CLAUS_NUMERO_CAMP[] = {"CampTextOQueIndexaColor", "CampQueIndexaGruix", "CampQueIndexaRadi",
                                         "CampQueIndexaNomSimbol"};
// Lines are read through a buffer of this size.
constexpr int MIDA_LINIA = 520;
// The REL 4 rename carries a field section through a buffer this size at first.
constexpr size_t MIDA_SECCIO = 65535;

using LINIES = std::vector<std::string>;

LINIES Linies(const char *llista)
{
    LINIES v;
    for (const char *p = llista; p && *p; p += strlen(p) + 1)
        v.emplace_back(p);
    return v;
}

// A heap line list of the lines; null after message 264.
char *FesLlista(const LINIES &v)
{
    size_t mida = 1;
    for (const std::string &l : v)
        mida += l.size() + 1;
    char *llista = static_cast<char *>(malloc(mida));
    if (!llista)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    char *p = llista;
    for (const std::string &l : v)
    {
        memcpy(p, l.c_str(), l.size() + 1);
        p += l.size() + 1;
    }
    *p = '\0';
    return llista;
}

// Replaces a list of the image by the lines. False (the list unchanged) when no memory.
bool PosaLlista(char **llista, const LINIES &v)
{
    char *nova = FesLlista(v);
    if (!nova) return false;
    free(*llista);
    *llista = nova;
    return true;
}

// Adds the lines to the end of a list, which is made when absent.
bool AfegeixALlista(char **llista, const LINIES &v)
{
    LINIES tot = Linies(*llista);
    tot.insert(tot.end(), v.begin(), v.end());
    return PosaLlista(llista, tot);
}

bool ComencaPer(const std::string &s, const char *prefix)
{
    return s.compare(0, strlen(prefix), prefix) == 0;
}

// The line without one leading ';'.
std::string SenseComentari(const std::string &l)
{
    return !l.empty() && l[0] == ';' ? l.substr(1) : l;
}

// True when the rest of the line is only a line end.
bool NomesFiLinia(const std::string &resta)
{
    return resta.empty() || resta == "\n" || resta == "\r\n" || resta == "\r";
}

// A [PRINCIPAL] line of the field: (';') name '=' ...
bool EsLiniaDelCamp(const std::string &l, const char *nom)
{
    std::string s = SenseComentari(l);
    size_t n = strlen(nom);
    return s.size() > n && s.compare(0, n, nom) == 0 && s[n] == '=';
}

// A "PrincipalRel" line that names the field.
bool EsPrincipalRelDelCamp(const std::string &l, const char *nom)
{
    if (!ComencaPer(l, CLAU_PRINCIPAL_REL)) return false;
    std::string resta = l.substr(strlen(CLAU_PRINCIPAL_REL));
    size_t n = strlen(nom);
    return resta.compare(0, n, nom) == 0 && NomesFiLinia(resta.substr(n));
}

// The field number of a [COLOR_TEXT] line, (';') key '=' digits and only the line end: true
// with its parts, the number in *numero, the text before the digits in *cap and the line end in
// *cua.
bool NumeroCampLinia(const std::string &l, uint32_t *numero, std::string *cap, std::string *cua)
{
    std::string s = SenseComentari(l);
    for (const char *clau : CLAUS_NUMERO_CAMP)
    {
        size_t n = strlen(clau);
        if (s.size() <= n + 1 || s.compare(0, n, clau) != 0 || s[n] != '=') continue;
        size_t p = n + 1, q = p;
        while (q < s.size() && s[q] >= '0' && s[q] <= '9' && q - p < 6)
            q++;
        if (q == p || !NomesFiLinia(s.substr(q))) return false;
        uint32_t v = static_cast<uint32_t>(strtoul(s.substr(p, q - p).c_str(), nullptr, 10));
        if (v > UINT16_MAX) return false;
        *numero = v;
        *cap = l.substr(0, l.size() - s.size() + p);
        *cua = s.substr(q);
        return true;
    }
    return false;
}

// A copy of a description in the character set of text files.
std::string DescripcioPerFitxer(const char *descripcio)
{
    std::vector<char> buf;
    if (descripcio) buf.assign(descripcio, descripcio + strlen(descripcio));
    buf.push_back('\0');
    auto conversio = TaulaConversioJocCaracters[CONV_JC_INTERN_A_TXT].text;
    if (conversio) conversio(buf.data());
    return buf.data();
}

std::string SeccioCamp(const char *nom)
{
    return std::string(SECCIO_TAULA) + ":" + nom;
}

// The name of field `camp` as the DBF file holds it; false when the table does not open
// (reported) or has no such field.
bool NomCampDeDBF(const char *taula, uint32_t camp, std::string *nom)
{
    BASE_DADES_XP *bd = ObreDBF(taula, OBRE_DBF_SENSE_REL);
    if (!bd) return false;
    bool ok = camp < bd->ncamps && bd->Camp;
    if (ok)
        *nom = bd->Camp[camp].NomCamp;
    else
        MostraErrorMissatge(msg_general::Taula_s_sense_camps_valids, taula);
    AlliberaBDXP(bd);
    return ok;
}

// The image is written and released; the result of the write.
int EscriuIAllibera(SECCIONS_REL1 *s)
{
    int r = EscriuSeccionsREL1(s);
    AlliberaSeccionsREL1(s, nullptr);
    return r;
}

int Falla(SECCIONS_REL1 *s)
{
    AlliberaSeccionsREL1(s, nullptr);
    return 0;
}

SECCIONS_REL1 *FallaLectura(SECCIONS_REL1 *s)
{
    AlliberaSeccionsREL1(s, nullptr);
    return nullptr;
}

// "key=value" written in a field section; false after message 40.
bool EscriuClau(const std::string &seccio, const char *clau, const char *valor, const std::string &rel)
{
    if (EscriuCadenaINI(seccio.c_str(), clau, valor, rel.c_str())) return true;
    MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel.c_str());
    return false;
}

// The field numbers of the [COLOR_TEXT] keys given new values: `nou` maps an old number to the
// new one, or to -1 for a field that is gone, whose symbolisation cannot be kept and takes the
// whole section with it. *canvi tells whether anything changed. False when no memory.
bool RenumeraColorText(SECCIONS_REL1 *s, const std::function<int64_t(uint32_t)> &nou, bool *canvi)
{
    *canvi = false;
    if (!s->ColorText) return true;
    LINIES color;
    bool treu = false;
    for (const std::string &l : Linies(s->ColorText))
    {
        uint32_t n;
        std::string cap, cua;
        if (NumeroCampLinia(l, &n, &cap, &cua))
        {
            int64_t m = nou(n);
            if (m < 0) treu = true;
            if (m >= 0 && m != n && m <= UINT16_MAX)
            {
                color.push_back(cap + std::to_string(m) + cua);
                *canvi = true;
                continue;
            }
        }
        color.push_back(l);
    }
    if (treu)
    {
        free(s->ColorText);
        s->ColorText = nullptr;
        *canvi = true;
        return true;
    }
    return !*canvi || PosaLlista(&s->ColorText, color);
}
// A table without a ".rel" has no descriptions to keep in step with its fields: nothing to do
// there. Keys written through the INI layer and not yet on disk make a ".rel" too.
bool SenseREL(const std::string &rel)
{
    return !CercaFitxerINIEnCache(rel.c_str()) && ComprovaAccesFitxer(rel.c_str(), 0) != 0;
}
} // namespace

char *CreaLiniaClauValorREL1(const char *clau, const char *valor, uint8_t ocult)
{
    std::string l = ocult == 1 ? ";" : "";
    l += clau ? clau : "";
    l += '=';
    l += valor ? valor : "";
    l += "\r\n";
    char *t = strdup(l.c_str());
    if (!t) MostraSenseMemoria();
    return t;
}

void AlliberaSeccionsREL1(SECCIONS_REL1 *s, char *text)
{
    if (s)
    {
        if (s->FitxerREL) fclose(s->FitxerREL);
        for (uint16_t i = 0; s->Associat && i < s->nAssociat; i++)
            free(s->Associat[i]);
        free(s->Associat);
        free(s->Principal);
        free(s->ColorText);
        free(s->Altres);
        free(s->NomFitxerREL);
        free(s);
    }
    free(text);
}

SECCIONS_REL1 *ClassificaBlocREL1(SECCIONS_REL1 *s, const char *bloc, size_t mida)
{
    if (!s || !bloc || mida == 0) return nullptr;
    LINIES linies = Linies(bloc);
    const std::string primera = linies.empty() ? "" : linies[0];
    const std::string sense = SenseComentari(primera);
    if (ComencaPer(primera, "[PRINCIPAL]"))
    {
        if (s->Principal)
        {
            MostraErrorMissatge(msg_general::Format_REL_erroni);
            return nullptr;
        }
        return PosaLlista(&s->Principal, linies) ? s : nullptr;
    }
    if (ComencaPer(sense, "[ASSOCIAT]"))
    {
        if (s->nAssociat == UINT16_MAX)
        {
            MostraErrorMissatge(msg_general::Format_REL_erroni);
            return nullptr;
        }
        char *llista = FesLlista(linies);
        if (!llista) return nullptr;
        auto capacitat = s->nAssociat;
        if (!AmpliaVector(s->Associat, capacitat, s->nAssociat + 1u, 1))
        {
            free(llista);
            return nullptr;
        }
        s->Associat[s->nAssociat++] = llista;
        return s;
    }
    if (ComencaPer(sense, "[COLOR_TEXT]"))
    {
        if (s->ColorText)
        {
            MostraErrorMissatge(msg_general::Format_REL_erroni);
            return nullptr;
        }
        return PosaLlista(&s->ColorText, linies) ? s : nullptr;
    }
    return AfegeixALlista(&s->Altres, linies) ? s : nullptr;
}

SECCIONS_REL1 *LlegeixSeccionsREL1(const char *taula)
{
    if (!taula) return nullptr;
    const std::string rel = DonaNomRELDeTaula(taula);
    if (EsREL4(rel.c_str()))
    {
        MostraErrorFormat("%s (REL4)\n[%s]", DonaTextMissatge(msg_general::Encara_no_implementat).c_str(),
                          taula);
        return nullptr;
    }
    // The file is read as text, never through a cached model: writing one back would merge
    // repeated sections (two [PRINCIPAL] would become one before they could be refused). What
    // callers have written through the model reaches the disk first, so nothing is lost.
    if (DesaEscripturesIOblidaFitxerINI(rel.c_str()) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return nullptr;
    }
    SECCIONS_REL1 *s = static_cast<SECCIONS_REL1 *>(calloc(1, sizeof(SECCIONS_REL1)));
    if (!s)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    s->NomFitxerREL = strdup(rel.c_str());
    if (!s->NomFitxerREL)
    {
        MostraSenseMemoria();
        return FallaLectura(s);
    }
    s->FitxerREL = ObreFitxer(rel.c_str(), "rb");
    if (!s->FitxerREL)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, rel.c_str());
        return FallaLectura(s);
    }
    std::string bloc; // the gathered lines, each ended by its NUL
    auto tanca_bloc = [&]()
    {
        bloc += '\0';
        bool ok = ClassificaBlocREL1(s, bloc.data(), bloc.size()) != nullptr;
        bloc.clear();
        return ok;
    };
    // Whole lines: a long one cut at the buffer's size would leave its rest to be taken for a
    // line of its own, and a field's line would be replaced only up to the cut.
    char tros[MIDA_LINIA];
    std::string linia;
    auto afegeix_linia = [&]()
    {
        bool capcalera = linia[0] == '[' || (linia[0] == ';' && linia.size() > 1 && linia[1] == '[');
        if (capcalera && !bloc.empty() && !tanca_bloc()) return false;
        bloc += linia;
        bloc += '\0';
        linia.clear();
        return true;
    };
    while (fgets(tros, sizeof tros, s->FitxerREL))
    {
        linia += tros;
        if (!linia.empty() && linia.back() == '\n' && !afegeix_linia()) return FallaLectura(s);
    }
    if (!linia.empty() && !afegeix_linia()) return FallaLectura(s);
    if (ferror(s->FitxerREL))
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, rel.c_str());
        return FallaLectura(s);
    }
    if (!tanca_bloc()) return FallaLectura(s);
    if (!s->Principal)
    {
        MostraErrorMissatge(msg_general::No_trobo_seccio_PRINCIPAL_REL);
        return FallaLectura(s);
    }
    fclose(s->FitxerREL);
    s->FitxerREL = nullptr;
    return s;
}

int EscriuSeccionsREL1(SECCIONS_REL1 *s)
{
    if (!s) return 0;
    if (!s->Principal)
    {
        MostraErrorMissatge(msg_general::No_trobo_seccio_PRINCIPAL_REL);
        return 0;
    }
    if (!s->NomFitxerREL || !*s->NomFitxerREL)
    {
        MostraErrorMissatge(msg_general::Nom_de_fitxer_buit);
        return 0;
    }
    if (s->FitxerREL)
    {
        fclose(s->FitxerREL);
        s->FitxerREL = nullptr;
    }
    // The new file is written beside the old one and takes its place only when complete: a
    // failure leaves the old ".rel" as it was; one a process that dies leaves beside it goes with
    // the next use of it.
    AMBIT_TEMPORALS ambit;
    SUBSTITUCIO_FITXER sub;
    FILE *f = ObreSubstitucioFitxer(&sub, s->NomFitxerREL, "wb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, s->NomFitxerREL);
        return 0;
    }
    bool ok = true;
    // A last line without its line end (the end of the old file) gets one when another block
    // follows it now, so that the two never run into one line.
    bool obert = false;
    auto escriu = [&](const char *llista)
    {
        for (const char *p = llista; ok && p && *p; p += strlen(p) + 1)
        {
            if (obert && fputs("\r\n", f) == EOF) ok = false;
            if (fputs(p, f) == EOF) ok = false;
            obert = p[strlen(p) - 1] != '\n';
        }
    };
    escriu(s->Principal);
    for (uint16_t i = 0; s->Associat && i < s->nAssociat; i++)
        escriu(s->Associat[i]);
    escriu(s->ColorText);
    escriu(s->Altres);
    if (!ok || ferror(f) || !ConfirmaSubstitucioFitxer(&sub))
    {
        DescartaSubstitucioFitxer(&sub);
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 0;
    }
    // A model of the file as it was must not be written back over it.
    OblidaFitxerINI(s->NomFitxerREL);
    return 1;
}

int EsborraCampDeREL(const char *taula, const char *nom_camp, uint16_t numero)
{
    if (!taula || !nom_camp) return 0;
    const std::string rel = DonaNomRELDeTaula(taula);
    if (EsREL4(rel.c_str()))
    {
        if (!EscriuCadenaINI(SeccioCamp(nom_camp).c_str(), nullptr, nullptr, rel.c_str()))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel.c_str());
            return 0;
        }
        return 1;
    }
    if (SenseREL(rel)) return 1;
    SECCIONS_REL1 *s = LlegeixSeccionsREL1(taula);
    if (!s) return 0;
    LINIES principal;
    for (const std::string &l : Linies(s->Principal))
        if (!EsLiniaDelCamp(l, nom_camp)) principal.push_back(l);
    if (!PosaLlista(&s->Principal, principal)) return Falla(s);
    for (uint16_t i = 0; i < s->nAssociat; i++)
    {
        bool enllac = false;
        for (const std::string &l : Linies(s->Associat[i]))
            enllac = enllac || EsPrincipalRelDelCamp(l, nom_camp);
        if (!enllac) continue;
        free(s->Associat[i]);
        memmove(&s->Associat[i], &s->Associat[i + 1], (s->nAssociat - i - 1u) * sizeof(char *));
        if (--s->nAssociat == 0)
        {
            free(s->Associat);
            s->Associat = nullptr;
        }
        break;
    }
    // Symbolisation by the removed field cannot be kept; by a later field it follows that field,
    // whose number is now one lower.
    bool canvi;
    if (!RenumeraColorText(
            s,
            [numero](uint32_t n) -> int64_t
            {
                if (n == numero) return -1;
                return n > numero ? int64_t{n} - 1 : int64_t{n};
            },
            &canvi))
        return Falla(s);
    return EscriuIAllibera(s);
}

int AfegeixCampAREL(const char *taula, const char *nom_camp, const char *descripcio, uint8_t ocult)
{
    if (!taula || !nom_camp) return 0;
    const std::string rel = DonaNomRELDeTaula(taula);
    if (EsREL4(rel.c_str()))
    {
        const std::string seccio = SeccioCamp(nom_camp);
        if (descripcio && *descripcio && !EscriuClau(seccio, "descriptor", descripcio, rel)) return 0;
        if (ocult != 0 && !EscriuClau(seccio, "visible", "0", rel)) return 0;
        return 1;
    }
    if (SenseREL(rel)) return 1;
    SECCIONS_REL1 *s = LlegeixSeccionsREL1(taula);
    if (!s) return 0;
    char *linia = CreaLiniaClauValorREL1(nom_camp, DescripcioPerFitxer(descripcio).c_str(), ocult);
    if (!linia)
    {
        MostraErrorMissatge(msg_general::No_possible_construir_REL);
        return Falla(s);
    }
    // The new line goes after the last field line, before one blank line.
    LINIES principal = Linies(s->Principal);
    auto mida = [&]()
    {
        size_t m = 1;
        for (const std::string &l : principal)
            m += l.size() + 1;
        return m;
    };
    auto acaba_crlf = [](const std::string &l)
    { return l.size() >= 2 && l.compare(l.size() - 2, 2, "\r\n") == 0; };
    while (principal.size() >= 2 && mida() > 7 && principal.back() == "\r\n" &&
           acaba_crlf(principal[principal.size() - 2]))
        principal.pop_back();
    principal.emplace_back(linia);
    principal.emplace_back("\r\n");
    if (!PosaLlista(&s->Principal, principal))
    {
        AlliberaSeccionsREL1(s, linia);
        return 0;
    }
    int r = EscriuSeccionsREL1(s);
    AlliberaSeccionsREL1(s, linia);
    return r;
}

int CanviaNomCampAREL(const char *taula, uint32_t camp, const char *nom_nou)
{
    if (!taula || !nom_nou) return 0;
    std::string vell;
    if (!NomCampDeDBF(taula, camp, &vell)) return 0;
    const std::string rel = DonaNomRELDeTaula(taula);
    if (EsREL4(rel.c_str()))
    {
        const std::string seccio_vella = SeccioCamp(vell.c_str()), seccio_nova = SeccioCamp(nom_nou);
        std::vector<char> entrades(MIDA_SECCIO);
        size_t necessari = 0;
        size_t n =
            LlegeixSeccioINI(seccio_vella.c_str(), entrades.data(), entrades.size(), rel.c_str(), &necessari);
        if (necessari > entrades.size())
        {
            // A section longer than the buffer moves whole, never cut.
            entrades.assign(necessari, '\0');
            n = LlegeixSeccioINI(seccio_vella.c_str(), entrades.data(), entrades.size(), rel.c_str(),
                                 &necessari);
        }
        if (n == 0 || !entrades[0]) return 1;
        // With another name the new section is written first, so that a failure loses nothing; a
        // change of case names the same section, which is emptied first.
        const bool mateixa = KxIgualsSenseCas1252(seccio_vella, seccio_nova);
        bool ok = true;
        if (mateixa) ok = EscriuCadenaINI(seccio_vella.c_str(), nullptr, nullptr, rel.c_str()) != 0;
        if (ok) ok = EscriuSeccioINI(seccio_nova.c_str(), entrades.data(), rel.c_str()) != 0;
        if (ok && !mateixa) ok = EscriuCadenaINI(seccio_vella.c_str(), nullptr, nullptr, rel.c_str()) != 0;
        if (!ok)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel.c_str());
            return 0;
        }
        return 1;
    }
    SECCIONS_REL1 *s = LlegeixSeccionsREL1(taula);
    if (!s) return 0;
    LINIES principal = Linies(s->Principal);
    for (std::string &l : principal)
        if (EsLiniaDelCamp(l, vell.c_str()))
        {
            const bool comentada = l[0] == ';';
            KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
            l = (comentada ? ";" : "") + std::string(nom_nou) + l.substr((comentada ? 1 : 0) + vell.size());
            KX_FI_SENSE_AVIS_RESTRICT
            break;
        }
    if (!PosaLlista(&s->Principal, principal)) return Falla(s);
    for (uint16_t i = 0; i < s->nAssociat; i++)
    {
        LINIES bloc = Linies(s->Associat[i]);
        for (std::string &l : bloc)
            if (EsPrincipalRelDelCamp(l, vell.c_str()))
            {
                l = std::string(CLAU_PRINCIPAL_REL) + nom_nou + "\r\n";
                if (!PosaLlista(&s->Associat[i], bloc)) return Falla(s);
                break;
            }
    }
    return EscriuIAllibera(s);
}

int CanviaDescriptorCampAREL(const char *taula, uint32_t camp, const char *descripcio)
{
    if (!taula) return 0;
    std::string nom;
    if (!NomCampDeDBF(taula, camp, &nom)) return 0;
    const std::string rel = DonaNomRELDeTaula(taula);
    if (EsREL4(rel.c_str()))
        return EscriuClau(SeccioCamp(nom.c_str()), "descriptor",
                          descripcio && *descripcio ? descripcio : nullptr, rel)
                   ? 1
                   : 0;
    SECCIONS_REL1 *s = LlegeixSeccionsREL1(taula);
    if (!s) return 0;
    const std::string convertida = DescripcioPerFitxer(descripcio);
    LINIES principal = Linies(s->Principal);
    for (std::string &l : principal)
        if (EsLiniaDelCamp(l, nom.c_str()))
        {
            l = (l[0] == ';' ? ";" : "") + nom + "=" + convertida + "\r\n";
            break;
        }
    if (!PosaLlista(&s->Principal, principal)) return Falla(s);
    return EscriuIAllibera(s);
}

int CanviaAmpleVisualitzacioREL(const char *rel, const char *nom_camp, int32_t amplada)
{
    if (!rel || !nom_camp) return 0;
    // The file is looked at as it stands; this call's key stays in the cache, as every key's.
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel);
    if (ComprovaFitxerEscrivible(rel, true) != 0) return 0;
    if (!EsREL4(rel))
    {
        MostraErrorMissatge(msg_general::Operacio_no_possible_REL1_s, rel);
        return 0;
    }
    return EscriuClau(SeccioCamp(nom_camp), "AmpleVisualitzacio", std::to_string(amplada).c_str(), rel) ? 1
                                                                                                        : 0;
}

int DescriuCampsNousREL4(const char *taula, const CAMP_BD_XP *camps, uint32_t n, uint8_t ocult)
{
    if (!taula || !camps) return 0;
    const std::string rel = DonaNomRELDeTaula(taula);
    if (!EsREL4(rel.c_str())) return 1;
    for (uint32_t i = 0; i < n; i++)
    {
        CAMP_BD_XP c;
        CopiaDisposicioCampBDXP(&c, &camps[i]);
        c.visible = ocult ? CAMP_DBF_OCULT : CAMP_DBF_VISIBLE;
        if (!EscriuDescripcioCampsREL(SeccioCamp(c.NomCamp).c_str(), &c, nullptr, rel.c_str(), nullptr, 0))
            return 0;
    }
    return 1;
}

int DescriuCampsNousREL1(const char *taula, uint32_t primer, const CAMP_BD_XP *camps, uint32_t n,
                         uint8_t ocult)
{
    if (!taula || !camps || n == 0) return 1;
    const std::string rel = DonaNomRELDeTaula(taula);
    if (EsREL4(rel.c_str()) || SenseREL(rel)) return 1;
    // Fields numbered from the first new one on have moved n places up.
    SECCIONS_REL1 *s = LlegeixSeccionsREL1(taula);
    if (!s) return 0;
    bool canvi;
    bool ok = RenumeraColorText(
        s, [primer, n](uint32_t k) -> int64_t { return k >= primer ? int64_t{k} + n : int64_t{k}; }, &canvi);
    ok = ok && (!canvi || EscriuSeccionsREL1(s));
    AlliberaSeccionsREL1(s, nullptr);
    if (!ok) return 0;
    for (uint32_t i = 0; i < n; i++)
        if (!AfegeixCampAREL(taula, camps[i].NomCamp, camps[i].descripcio[0], ocult)) return 0;
    return 1;
}
