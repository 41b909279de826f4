/*
 * Links database tables to the fields of a layer's main table inside its REL file, and carries
 * such links from source RELs into a new one. Both jobs have two roads. The old layout is handled
 * as text, with one [ASSOCIAT] section per link; the current one goes through table structures and
 * the INI layer. Since that layer can hold writes in memory, they are flushed before the text road
 * reads the file and at the end of the other road. When links are carried over, the state of
 * earlier sources is kept so that repeated links and aliases are noticed.
 */
#include "topogen/topology_links.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "general/charsets.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/ini_cache.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/text_lines.h"
#include "messages/general.h"
#include "odbc/associated_tables.h"
#include "odbc/table_handle.h"
#include "rel/rel_table_open.h"
#include "rel/rel_creation_parameters.h"
#include "rel/table_rel1.h"
#include "rel/table_rel_write.h"
#include "topogen/metadata_file_copies.h"
#include "win32/codepages.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
const char MODUL[] = "arcodef";

// The length is bounded by the array, so a name that fills it with no terminating null is still
// read correctly.
std::string NomCamp(const DESCRIPTOR_CAMP_DBF &c)
{
    return std::string(c.nom, strnlen(c.nom, sizeof c.nom));
}

// Inner blanks stay: "  a b\r\n" gives "a b". A text made of blanks alone gives an empty string.
std::string Retalla(const std::string &t, const char *blancs = " \t\r\n")
{
    size_t a = t.find_first_not_of(blancs);
    if (a == std::string::npos) return std::string();
    size_t b = t.find_last_not_of(blancs);
    return t.substr(a, b - a + 1);
}

// Removes line ends and nothing else, so trailing spaces and the line ends between inner lines
// survive.
std::string SenseFinalLinia(std::string t)
{
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
        t.pop_back();
    return t;
}

// Case counts, and a text shorter than the prefix does not match.
bool Comenca(const std::string &text, const char *prefix)
{
    return text.compare(0, strlen(prefix), prefix) == 0;
}

// Accepts an indented header; a line of blanks alone does not match.
bool ComencaDespresBlancs(const std::string &text, const char *prefix)
{
    size_t a = text.find_first_not_of(" \t");
    return a != std::string::npos && text.compare(a, strlen(prefix), prefix) == 0;
}

// Converts its own copy in place, leaving the caller's string as it was.
std::string ATextFitxer(std::string t)
{
    if (!t.empty()) TaulaConversioJocCaracters[CONV_JC_INTERN_A_TXT].text(t.data());
    return t;
}

// The name with "_A" added, cut to its last 10 characters, its last character `c`.
std::string NomAmbSufix(const std::string &nom, char c)
{
    // "CODI_MUNI" becomes "CODI_MUNI_A", 11 characters, is cut to "ODI_MUNI_A" and with '3' ends
    // as "ODI_MUNI_3". The shorter "ID" gives "ID_3". The suffix makes the string non-empty even
    // for an empty name.
    std::string s = nom + "_A";
    if (s.size() > 10) s = s.substr(s.size() - 10);
    s.back() = c;
    return s;
}

// Position of the first field with that name, ignoring case, or -1. Callers test the sign, since 0
// is a valid position.
int32_t CampPerNom(const DESCRIPTOR_CAMP_DBF *camps, uint32_t n_camps, const std::string &nom)
{
    for (uint32_t i = 0; i < n_camps; i++)
        if (KxIgualsSenseCas1252(NomCamp(camps[i]).c_str(), nom.c_str())) return static_cast<int32_t>(i);
    return -1;
}

// ---- Old layout ----

int AssociaREL1(const char *rel, const char *nom_absolut, const char *camp_link, const char *taula_nova,
                const DESCRIPTOR_CAMP_DBF *camps, const DESCRIPCIO_CAMP *descripcions, uint32_t n_camps)
{
    // The file is rewritten as text: what callers wrote through the INI layer goes into it first.
    if (DesaEscripturesIOblidaFitxerINI(rel) != 0) return 1;
    // Binary mode keeps the line ends as they are, so the parts of the file that are not touched
    // go back byte for byte.
    FILE *f = ObreFitxer(rel, "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
        return 1;
    }
    std::string text, linia;
    bool principal = false;
    size_t insercio = std::string::npos;
    while (LlegeixLiniaSencera(f, &linia))
    {
        // Taken before the line is appended, so it is the offset of the line's first byte. If the
        // first section after [PRINCIPAL] starts at byte 120, the new one is inserted at 120,
        // ahead of it. A section commented out with ";[" also marks the place.
        const size_t inici = text.size();
        text += linia;
        if (!principal)
            principal = ComencaDespresBlancs(linia, "[PRINCIPAL]");
        else if (insercio == std::string::npos && (ComencaDespresBlancs(linia, "[") || Comenca(linia, ";[")))
            insercio = inici;
    }
    // Asked before closing, as the stream cannot be queried afterwards. A read error must stop the
    // work: a partly read text would otherwise replace the whole file.
    const bool llegit = !ferror(f);
    fclose(f);
    if (!llegit)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
        return 1;
    }
    if (!principal)
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    // No section follows [PRINCIPAL], so the new one goes at the end of the file.
    if (insercio == std::string::npos) insercio = text.size();

    char carpeta[MIDA_CAMI], cami[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, nom_absolut);
    // Checked beforehand because the bounded copy below could not hold the whole path.
    if (strlen(taula_nova) >= sizeof cami)
    {
        MostraErrorMissatge(msg_general::Nom_o_ruta_massa_llarga);
        return 1;
    }
    CopiaCadenaLimitada(cami, taula_nova, sizeof cami);
    // The table is stored relative to the folder of the layer.
    FesCamiRelatiu(carpeta, cami);

    // The first field of the new table is the one joined to `camp_link`. The line end at the front
    // closes a last line that may lack its own.
    std::string nou = "\r\n[ASSOCIAT]\r\nNomFitxer=" + ATextFitxer(cami) +
                      "\r\nAssociatRel=" + (n_camps ? NomCamp(camps[0]) : std::string()) +
                      "\r\nPrincipalRel=" + camp_link + "\r\n";
    // A field that is not visible is written as a comment: CODI described as "Code" becomes
    // ";CODI=Code". A null description leaves nothing after the equals sign.
    for (uint32_t i = 0; i < n_camps; i++)
    {
        std::string descripcio = descripcions[i].descripcio ? descripcions[i].descripcio : "";
        nou += std::string(descripcions[i].visible ? "" : ";") + NomCamp(camps[i]) + "=" +
               ATextFitxer(descripcio) + "\r\n";
    }
    nou += "\r\n";
    text.insert(insercio, nou);

    SUBSTITUCIO_FITXER s;
    FILE *g = ObreSubstitucioFitxer(&s, rel, "wb");
    // The confirmation is reached when the file opened and every byte was written; a short write
    // stops before it.
    if (!g || fwrite(text.data(), 1, text.size(), g) != text.size() || !ConfirmaSubstitucioFitxer(&s))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
        return 1;
    }
    // What the INI layer may remember of this file predates the rewrite and must not be used
    // again.
    OblidaFitxerINI(rel);
    return 0;
}

// ---- Current layout ----

int AssociaREL4(const char *rel, const char *camp_link, const char *taula_nova,
                const DESCRIPTOR_CAMP_DBF *camps, const DESCRIPCIO_CAMP *descripcions, uint32_t n_camps)
{
    TAULA_BD principal{};
    if (ObreTaulaDeREL(rel, &principal, nullptr, 0) != 0) return 1;
    // Every way out after the main table is opened passes through this, so that it is released
    // once with the result unchanged.
    auto surt = [&](int r)
    {
        AlliberaTaulaBD(&principal);
        return r;
    };
    if (principal.tipus != TAULA_BD_DBF || !principal.taula)
    {
        MostraErrorMissatge(msg_general::Taula_principal_ha_de_ser_DBF);
        return surt(1);
    }
    auto *bd = static_cast<BASE_DADES_XP *>(principal.taula);
    // MAX_TIPUS_NUMERADOR_CAMP_DBF is the answer for a field not found and must not be used as an
    // index.
    uint32_t link = DonaIndexCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, camp_link);
    if (link == MAX_TIPUS_NUMERADOR_CAMP_DBF)
    {
        MostraErrorMissatge(msg_general::Camp_s_no_trobat_PRINCIPAL, camp_link);
        return surt(1);
    }

    char cami[MIDA_CAMI];
    // The 4 leaves room for ".dbf", which may be added below.
    if (strlen(taula_nova) + 4 >= sizeof cami)
    {
        MostraErrorMissatge(msg_general::Nom_o_ruta_massa_llarga);
        return surt(1);
    }
    DonaCamiAbsolut(cami, taula_nova);
    AfegeixExtensioSiCal(cami, "dbf");
    TAULA_BD *nova = CreaTaulaBDDeCamps(camps, descripcions, n_camps, nullptr);
    if (!nova) return surt(1);
    auto *bd_nova = static_cast<BASE_DADES_XP *>(nova->taula);
    // Field 0 is the join field, the same convention as camps[0] in the old layout.
    bd_nova->CampRelacional = 0;
    CopiaCadenaLimitada(bd_nova->NomFitxer, cami, sizeof bd_nova->NomFitxer);
    std::string rel_nova = std::string(DonaCamiSenseExtensio(cami)) + ".rel";
    free(nova->NomRel);
    nova->NomRel = strdup(rel_nova.c_str());
    free(nova->alies_join);
    free(nova->alies);
    // Cleared after being freed, so that a later release of the table does not free them again.
    nova->alies_join = nova->alies = nullptr;
    // Until this call succeeds the new table belongs to this function, which on failure frees its
    // contents and then the structure itself. The memory message is shown here for the failed name
    // copy alone.
    if (!nova->NomRel || AfegeixTaulaAssociadaCamp(nova, 0, &bd->Camp[link], nullptr, nullptr) != 0)
    {
        if (!nova->NomRel) MostraSenseMemoria();
        AlliberaTaulaBD(nova);
        free(nova);
        return surt(1);
    }
    free(nova); // its contents now belong to the field's list
    // This mark makes the field a link; TraspassaFontREL4 looks for the same value when it gathers
    // associations.
    bd->Camp[link].visible = CAMP_DBF_LINK_REL4;
    // A description written only in part never reaches the file.
    if (CreaRELDeTaula(rel, &principal, 0) != 0)
    {
        // Discards the writes still held in memory, so the REL on disk does not receive half a
        // description.
        OblidaFitxerINI(rel);
        return surt(1);
    }
    // The flush is evaluated as the argument, so the writes reach the file before the main table
    // is released.
    return surt(DesaEscripturesIOblidaFitxerINI(rel) != 0 ? 1 : 0);
}

// The three values that identify a link. Two sections that agree in all of them count as the same,
// whatever their field lines say.
struct ASSOCIACIO
{
    std::string NomFitxer, AssociatRel, PrincipalRel;
};

// One source of the old layout; false when memory ran out.
bool TraspassaFontREL1(FILE *f, const char *rel_sortida, const char *font, const DESCRIPTOR_CAMP_DBF *camps,
                       uint32_t n_camps, char caracter, std::vector<ASSOCIACIO> *entrades, int *resultat)
{
    // A source that cannot be opened gets its message and is passed over; the remaining sources
    // are still handled.
    FILE *g = ObreFitxer(font, "rt");
    if (!g)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, font);
        return true;
    }
    std::string linia;
    bool pendent = false; // `linia` holds a line to examine again
    // Gives back the pending header before reading on, so a header that ended one section is
    // examined as the start of the next.
    auto seguent = [&]()
    {
        if (pendent)
        {
            pendent = false;
            return true;
        }
        return LlegeixLiniaSencera(g, &linia);
    };
    // Reads the lines up to the next header (left pending); returns them as read.
    auto finsCapcalera = [&](std::string *llegit)
    {
        while (LlegeixLiniaSencera(g, &linia))
        {
            // A header counts only with its bracket in the first column.
            if (linia[0] == '[')
            {
                pendent = true;
                return;
            }
            if (llegit) *llegit += linia;
        }
    };
    while (seguent())
    {
        if (!Comenca(linia, "[ASSOCIAT]")) continue;
        ASSOCIACIO a;
        // The three keys may come in any order. Reading stops as soon as all are found, which
        // leaves the field lines after them unread for finsCapcalera to copy. Other lines met
        // before the third key are not kept.
        bool te[3] = {false, false, false};
        while (!(te[0] && te[1] && te[2]) && LlegeixLiniaSencera(g, &linia))
        {
            if (linia[0] == '[')
            {
                pendent = true;
                break;
            }
            std::string t = Retalla(linia);
            if (t.empty()) continue;
            if (Comenca(t, "NomFitxer="))
            {
                std::string valor;
                // Quotes are dropped wherever they stand; 10 is the length of "NomFitxer=".
                for (char c : t.substr(10))
                    if (c != '"') valor.push_back(c);
                valor = Retalla(valor, " \t");
                // The path was relative to the source and must be valid from the output REL. When
                // it cannot be rebased the value is kept as read.
                if (!RebasaCamiREL(valor, rel_sortida, font, &a.NomFitxer)) a.NomFitxer = valor;
                te[0] = true;
            }
            else if (Comenca(t, "AssociatRel="))
                a.AssociatRel = t.substr(12), te[1] = true;
            else if (Comenca(t, "PrincipalRel="))
                a.PrincipalRel = t.substr(13), te[2] = true;
        }
        // A section cut short by another header or by the end of the file is left out; the header,
        // if any, is pending and is read next.
        if (!(te[0] && te[1] && te[2])) continue;

        bool repetida = false;
        for (const ASSOCIACIO &e : *entrades)
            if (e.NomFitxer == a.NomFitxer && e.AssociatRel == a.AssociatRel &&
                e.PrincipalRel == a.PrincipalRel)
                repetida = true;
        // The paths compared are already rebased, so the same table reached from two sources is
        // recognised. The body of the repeated section is read away up to the next header.
        if (repetida)
        {
            finsCapcalera(nullptr);
            continue;
        }
        auto escriuSeccio = [&](const std::string &principal)
        {
            fprintf(f, "\n%s\n%s=%s\n%s=%s\n%s=%s\n", "[ASSOCIAT]", "NomFitxer", a.NomFitxer.c_str(),
                    "AssociatRel", a.AssociatRel.c_str(), "PrincipalRel", principal.c_str());
        };
        // The main field kept its name in the output, so the section is written once with its
        // field lines unchanged.
        if (CampPerNom(camps, n_camps, a.PrincipalRel) >= 0)
        {
            escriuSeccio(a.PrincipalRel);
            std::string resta;
            finsCapcalera(&resta);
            fwrite(resta.data(), 1, resta.size(), f);
            entrades->push_back(a);
            *resultat = 1;
        }
        else if (caracter != 0)
        {
            std::string resta;
            finsCapcalera(&resta);
            resta = SenseFinalLinia(resta);
            bool algun = false;
            // The field may have been renamed, perhaps several times. With `caracter` '0' and
            // "CODI", the names CODI_0 to CODI_9 are tried, and an output that has CODI_0 and
            // CODI_3 gets two sections with the same field lines.
            for (int k = 0; k < 10; k++)
            {
                std::string nom = NomAmbSufix(a.PrincipalRel, static_cast<char>(caracter + k));
                if (CampPerNom(camps, n_camps, nom) < 0) continue;
                escriuSeccio(nom);
                fprintf(f, "%s\n", resta.c_str());
                algun = true;
            }
            if (algun)
            {
                fputc('\n', f);
                // Recorded once under the original field name, however many copies were written,
                // so the same link in a later source is recognised.
                entrades->push_back(a);
                *resultat = 1;
            }
        }
    }
    fclose(g);
    return true;
}

// The alias already given to a field other than `k`.
bool AliesDonat(const std::vector<std::string> &alies, size_t k, const char *text)
{
    // A null text is no alias and cannot clash.
    if (!text) return false;
    for (size_t i = 0; i < alies.size(); i++)
        if (i != k && alies[i] == text) return true;
    return false;
}

bool Reemplaca(char **text, const std::string &nou)
{
    // The copy is made before the old text is freed, so when memory runs out the field keeps a
    // valid string.
    char *c = strdup(nou.c_str());
    if (!c) return false;
    free(*text);
    *text = c;
    return true;
}

// One source of the current layout: 0 done, 1 main table not a DBF table, 2 failure.
int TraspassaFontREL4(const char *rel_absolut, const char *font, const DESCRIPTOR_CAMP_DBF *camps,
                      uint32_t n_camps, char caracter, std::vector<std::string> *alies,
                      std::vector<bool> *te_alies)
{
    TAULA_BD t{};
    if (ObreTaulaDeREL(font, &t, nullptr, 0) != 0) return 2;
    // Declared after the opening succeeded, it releases the table on each return below.
    struct Allibera
    {
        TAULA_BD *t;
        ~Allibera() { AlliberaTaulaBD(t); }
    } allibera{&t};
    if (t.tipus != TAULA_BD_DBF || !t.taula)
    {
        MostraErrorMissatge(msg_general::Taula_principal_ha_de_ser_DBF);
        return 1;
    }
    auto *bd = static_cast<BASE_DADES_XP *>(t.taula);
    for (uint32_t k = 0; k < n_camps; k++)
    {
        // A field served by an earlier source is left alone, so the order of the sources sets
        // their priority.
        if ((*te_alies)[k]) continue;
        const std::string nom_k = NomCamp(camps[k]);
        CAMP_BD_XP *u = nullptr;
        char trobat = 0; // the rename character that matched, 0 for the field's own name
        // The field's own name is searched through the whole table first; renamed forms are tried
        // when that finds nothing and a rename character was given.
        for (uint32_t i = 0; i < bd->ncamps && !u; i++)
            if (bd->Camp[i].visible == CAMP_DBF_LINK_REL4 && bd->Camp[i].NTaulesAssociades &&
                KxIgualsSenseCas1252(bd->Camp[i].NomCamp, nom_k.c_str()))
                u = &bd->Camp[i];
        for (uint32_t i = 0; i < bd->ncamps && !u && caracter; i++)
        {
            if (bd->Camp[i].visible != CAMP_DBF_LINK_REL4 || !bd->Camp[i].NTaulesAssociades) continue;
            // Here the source name is the one suffixed: source field "CODI" with '0' matches the
            // output field "CODI_2" at c = 2, and '2' is remembered for the alias.
            for (int c = 0; c < 10 && !u; c++)
                if (KxIgualsSenseCas1252(
                        NomAmbSufix(bd->Camp[i].NomCamp, static_cast<char>(caracter + c)).c_str(),
                        nom_k.c_str()))
                {
                    u = &bd->Camp[i];
                    trobat = static_cast<char>(caracter + c);
                }
        }
        if (!u) continue;

        // The aliases of the first associated table are adjusted; the writing below covers all the
        // tables of the field.
        TAULA_BD *a = &u->TaulaAssociada[0];
        bool ok = true;
        if (a->alies_join) ok = Reemplaca(&a->alies_join, nom_k);
        if (ok && a->alies && AliesDonat(*alies, k, a->alies))
        {
            // Another field has that alias: a suffixed one, with the character that renamed this
            // field or, for a field found by its own name, the first digit that gives a free one.
            std::string nou;
            // If "MUNI" is taken and the field matched with '2', "MUNI_2" is tried. When that is
            // taken too, `nou` is left empty and the field's name becomes the alias.
            if (trobat)
            {
                nou = NomAmbSufix(a->alies, trobat);
                if (AliesDonat(*alies, k, nou.c_str())) nou.clear();
            }
            else
                for (char c = '0'; c <= '9' && nou.empty(); c++)
                {
                    nou = NomAmbSufix(a->alies, c);
                    if (AliesDonat(*alies, k, nou.c_str())) nou.clear();
                }
            ok = Reemplaca(&a->alies, nou.empty() ? nom_k : nou);
        }
        else if (ok && !a->alies)
            ok = Reemplaca(&a->alies, nom_k);
        if (!ok)
        {
            MostraSenseMemoria();
            return 2;
        }
        (*alies)[k] = a->alies;
        (*te_alies)[k] = true;

        // The section is named after the output field, not the source field, which may have had
        // another name before the renaming.
        std::string seccio = std::string("TAULA_PRINCIPAL:") + nom_k;
        // The entry size and the two offsets tell the writer where each table keeps its aliases.
        if (EscriuIndexsNomsCampsREL(seccio.c_str(), "IndexsJoinTaula", "JoinTaula_", rel_absolut,
                                     u->NTaulesAssociades, u->TaulaAssociada, sizeof(TAULA_BD),
                                     offsetof(TAULA_BD, alies_join), offsetof(TAULA_BD, alies), 0, nullptr, 0,
                                     "TAULA_", EscriuClausTaulaREL) != 0)
            return 2;
    }
    return 0;
}
} // namespace

int AssociaTaulaATopologia(const char *nom, const char *sufix, const char *camp_link, const char *taula_nova,
                           const DESCRIPTOR_CAMP_DBF *camps, const DESCRIPCIO_CAMP *descripcions,
                           uint32_t n_camps)
{
    if (!nom || !camp_link || !taula_nova) return 1;
    char absolut[MIDA_CAMI];
    // The length is tested before the name is made absolute and again afterwards, because the full
    // path can be longer than the one given.
    if (strlen(nom) + (sufix ? strlen(sufix) : 0) >= sizeof absolut)
    {
        MostraErrorMissatge(msg_general::Nom_o_ruta_massa_llarga);
        return 1;
    }
    DonaCamiAbsolut(absolut, nom);
    std::string rel = std::string(absolut) + (sufix ? sufix : "");
    if (rel.size() >= MIDA_CAMI)
    {
        MostraErrorMissatge(msg_general::Nom_o_ruta_massa_llarga);
        return 1;
    }
    // The existing REL decides the layout, so a link is added in the form that the file already
    // has.
    if (!EsREL4(rel.c_str()))
        return AssociaREL1(rel.c_str(), absolut, camp_link, taula_nova, camps, descripcions, n_camps);
    return AssociaREL4(rel.c_str(), camp_link, taula_nova, camps, descripcions, n_camps);
}

int TraspassaAssociacionsREL(FILE *f, const char *rel_sortida, const DESCRIPTOR_CAMP_DBF *camps,
                             uint32_t n_camps, char caracter, const char *const *fonts, uint32_t n_fonts)
{
    if (n_fonts == 0 || !fonts || !rel_sortida) return 0;
    try
    {
        // The layout of the REL being created decides, not that of the sources. The answers
        // differ: in the old layout 1 means that at least one link was carried over and 0 none; in
        // the current one 0 is success, 1 a main table that is not DBF and 2 a failure.
        if (DonaVersioEnCrearREL() == 1)
        {
            if (!f) return 0;
            // Shared by all the sources, so a link repeated in a second one is not written twice.
            std::vector<ASSOCIACIO> entrades;
            entrades.reserve(10);
            int resultat = 0;
            for (uint32_t i = 0; i < n_fonts; i++)
                if (fonts[i])
                    TraspassaFontREL1(f, rel_sortida, fonts[i], camps, n_camps, caracter, &entrades,
                                      &resultat);
            return resultat;
        }
        char absolut[MIDA_CAMI];
        if (strlen(rel_sortida) >= sizeof absolut)
        {
            MostraErrorMissatge(msg_general::Nom_o_ruta_massa_llarga);
            return 2;
        }
        DonaCamiAbsolut(absolut, rel_sortida);
        // Both vectors run parallel to `camps` and last through all the sources, which keeps
        // aliases distinct across them.
        std::vector<std::string> alies(n_camps);
        std::vector<bool> te_alies(n_camps, false);
        for (uint32_t i = 0; i < n_fonts; i++)
        {
            if (!fonts[i]) continue;
            int r = TraspassaFontREL4(absolut, fonts[i], camps, n_camps, caracter, &alies, &te_alies);
            if (r != 0)
            {
                // The first failure ends the run. What earlier sources wrote is still flushed, and
                // the answer is the source's own code, whatever the flush gives.
                DesaEscripturesIOblidaFitxerINI(absolut);
                return r;
            }
        }
        return DesaEscripturesIOblidaFitxerINI(absolut) != 0 ? 2 : 0;
    }
    catch (const std::bad_alloc &)
    {
        // Strings and vectors report lack of memory by throwing; it is turned into the message and
        // code 2 so that no such exception reaches the caller.
        MostraSenseMemoria();
        return 2;
    }
}
