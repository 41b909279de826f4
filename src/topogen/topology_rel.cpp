/*
 * Writes the ".rel" text that describes a generated attribute table, and reads back its identifier
 * field, topological fields and field descriptions. Two layouts live side by side:
 * DonaVersioEnCrearREL picks the one to write, while the readers of the identifier and of the
 * descriptions ask EsREL4 about the file at hand. Old-layout text is handled line by line through
 * streams; the current layout goes through the INI functions and the table writer. New content is
 * built apart and takes the old file's place only when complete, after which the cached INI copy
 * is dropped. The main description has to be written before the geometry section, which is
 * appended to an existing file.
 */
#include "topogen/topology_rel.h"

#include "general/charsets.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/rel_creation_parameters.h"
#include "rel/table_rel1.h"
#include "relformat/table_rel_keys.h"
#include "topogen/batch_files.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char MODUL[] = "arcodef";
const char SECCIO_GEOTOPO[] = "GEOMETRIA_I_TOPOLOGIA";
const char SECCIO_TAULA_PRINCIPAL[] = "TAULA_PRINCIPAL";
// Lines of the old layout are read in pieces of at most 255 characters.
const int MIDA_LINIA_REL1 = 256;

// The name array of a descriptor may be filled to its last byte with no terminator, so the length
// is bounded by the array's size.
std::string NomCamp(const DESCRIPTOR_CAMP_DBF &c)
{
    return std::string(c.nom, strnlen(c.nom, sizeof c.nom));
}

std::string NomRel(const char *nom, const char *sufix)
{
    return std::string(nom ? nom : "") + (sufix ? sufix : "");
}

const char *ClauGeoTopo(uint8_t tipus)
{
    return TaulaCampsGeoTopo[DonaIndexTipusGeoTopo(tipus)].clau;
}

const char *NomDefecteGeoTopo(uint8_t tipus)
{
    return TaulaCampsGeoTopo[DonaIndexTipusGeoTopo(tipus)].nom_defecte;
}

// Geotopological kinds of the fields (as in the key table of the ".rel" writer).
enum : uint8_t
{
    GT_X = 2,
    GT_Y = 3,
    GT_N_VERTEXS = 4,
    GT_LONG_ARC = 5,
    GT_LONG_ARCE = 6,
    GT_NODE_INI = 7,
    GT_NODE_FI = 8,
    GT_ARCS_A_NODE = 9,
    GT_TIPUS_NODE = 10,
    GT_PERIMETRE = 11,
    GT_PERIMETREE = 12,
    GT_AREA = 13,
    GT_AREAE = 14,
    GT_N_ARCS = 15,
    GT_N_POLIGONS = 16,
    GT_Z = 17
};

enum class TipusTaula
{
    cap,
    poligons,
    arcs,
    nodes
};

bool IgualSenseCas(const char *a, const char *b)
{
    return KxIgualsSenseCas1252(a, b);
}

// "T.rel" is not in these lists and gives `cap`, so no geometry section is written for it,
// although DonaCampsGeometriaTopologia reads it as a polygon table.
TipusTaula TipusTaulaPerSufix(const char *sufix)
{
    if (!sufix) return TipusTaula::cap;
    for (const char *s : {".pol", "pol", "P.rel", ".rel"})
        if (IgualSenseCas(sufix, s)) return TipusTaula::poligons;
    for (const char *s : {".arc", "arc", "A.rel"})
        if (IgualSenseCas(sufix, s)) return TipusTaula::arcs;
    for (const char *s : {".nod", "nod", "N.rel"})
        if (IgualSenseCas(sufix, s)) return TipusTaula::nodes;
    return TipusTaula::cap;
}

std::string RetallaBlancs(const std::string &t)
{
    size_t a = t.find_first_not_of(" \t\r\n");
    // A line of blanks only becomes empty; without this test the positions below would be npos.
    if (a == std::string::npos) return std::string();
    size_t b = t.find_last_not_of(" \t\r\n");
    return t.substr(a, b - a + 1);
}

// Strips line ends only; blanks at the end of a value are kept, unlike in RetallaBlancs.
std::string TreuFinalLinia(const char *linia)
{
    std::string t(linia);
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
        t.pop_back();
    return t;
}

// The whole of a text file as read in text mode (CR LF as line feeds); false when unreadable.
bool LlegeixTextSencer(FILE *f, std::string *text)
{
    char bloc[4096];
    size_t n;
    while ((n = fread(bloc, 1, sizeof bloc, f)) > 0)
        text->append(bloc, n);
    // fread gives 0 both at the end of the file and on an error; ferror tells the two apart.
    return !ferror(f);
}

int EscriuLinia(FILE *f, const char *prefix, const char *clau, const std::string &valor)
{
    return fprintf(f, "%s%s=%s\n", prefix, clau, valor.c_str()) < 0 ? 1 : 0;
}
} // namespace

int EscriuRELPrincipalTopologia(const char *nom, const char *sufix, const DESCRIPTOR_CAMP_DBF *camps,
                                const DESCRIPCIO_CAMP *descripcions, uint32_t n_camps, const char *unitats)
{
    std::string rel = NomRel(nom, sufix);
    if (DonaVersioEnCrearREL() == 1)
    {
        if (EsNomDispositiuReservat(rel.c_str())) return 1;
        SUBSTITUCIO_FITXER s;
        FILE *f = ObreSubstitucioFitxer(&s, rel.c_str(), "wt");
        if (!f)
        {
            MostraErrorMissatge(msg_general::No_puc_crear_s, rel);
            AcabaProcesPerError(1);
        }
        if (fputs("[PRINCIPAL]\nIdGrafic=ID_GRAFIC\n", f) < 0) return 1;
        for (uint32_t i = 0; i < n_camps; i++)
        {
            std::string descripcio = descripcions[i].descripcio ? descripcions[i].descripcio : "";
            // The conversion works in place on the local copy, so the caller's description keeps
            // its internal character set. An empty text has nothing to convert.
            if (!descripcio.empty()) TaulaConversioJocCaracters[CONV_JC_INTERN_A_TXT].text(descripcio.data());
            // A hidden field becomes ";NAME=text", the form that LlegeixDescripcioCampREL1 reads
            // back as visibility 0.
            if (EscriuLinia(f, descripcions[i].visible ? "" : ";", NomCamp(camps[i]).c_str(), descripcio))
                return 1;
        }
        if (!ConfirmaSubstitucioFitxer(&s))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
            AcabaProcesPerError(1);
        }
        // The INI functions may still hold the former content under this path; forgetting it makes
        // later reads see the new file.
        OblidaFitxerINI(rel.c_str());
        return 0;
    }

    if (!IgualSenseCas(sufix ? sufix : "", "N.rel") && !ComprovaSobreescripturaFitxer(rel.c_str(), 2))
        return 1;
    // The description is written into a new file beside the old one, which keeps its place until
    // the new one is whole. What the cache held of the old one only has to go.
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    std::string temporal = CreaFitxerTemporalGermaAmbTerminacio(rel.c_str(), sufix ? sufix : ".rel");
    if (temporal.empty())
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, rel);
        return 1;
    }
    // Only the unique name is wanted: the placeholder is removed so that the table writer starts
    // from a path with no file.
    EsborraFitxer(temporal.c_str());
    TAULA_BD *taula = CreaTaulaBDDeCamps(camps, descripcions, n_camps, unitats);
    if (!taula)
    {
        DescartaFitxerTemporal(temporal.c_str());
        return 1;
    }
    int r = CreaRELDeTaula(temporal.c_str(), taula, 0);
    // The contents of the table are released first, then the structure itself, which is a separate
    // heap block.
    AlliberaTaulaBD(taula);
    free(taula);
    // The new file is whole on the disk before it takes the old one's place.
    if (r == 0 && DesaEscripturesIOblidaFitxerINI(temporal.c_str()) != 0) r = 1;
    // The old ".rel" is still in its place here, so a failure only has to clear the temporary file
    // from the cache and from the disk.
    if (r != 0)
    {
        OblidaFitxerINI(temporal.c_str());
        DescartaFitxerTemporal(temporal.c_str());
        return 1;
    }
    if (!SubstitueixFitxerPerTemporal(temporal.c_str(), rel.c_str()))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, rel);
        return 1;
    }
    OblidaFitxerINI(rel.c_str());
    return 0;
}

// The leading line feed sets the block apart from the preceding text. Each line starts with ";",
// so readers looking for a header in the first column do not take it as a section.
int EscriuPlantillaAssociat(FILE *f)
{
    return fprintf(f, "\n;%s\n;%s=\n;%s=\n;%s=\n", "[ASSOCIAT]", "NomFitxer", "AssociatRel", "PrincipalRel") <
                   0
               ? 1
               : 0;
}

// Field names are taken by position, not searched for, so `camps` must follow the order of the
// calls below. Polygons with `ellipsoide` 0 use positions 1 to 5, the area being at 3; with any
// other value the two ellipsoidal fields come in between, the planimetric area moves to 4 and the
// last field is at 7.
int EscriuSeccioGeometriaTopologia(FILE *f, const char *sufix, const DESCRIPTOR_CAMP_DBF *camps,
                                   int ellipsoide)
{
    struct FILA
    {
        uint8_t tipus;
        uint32_t posicio;
        bool comentada;
    };
    const bool c0 = ellipsoide == 0, c1 = ellipsoide == 1;
    // Seven is the longest case: polygons with both perimeters and both areas.
    FILA files[7];
    int n = 0;
    // The fields stand one after another from the one after ID_GRAFIC.
    auto afegeix = [&](uint8_t tipus, bool comentada)
    {
        files[n] = {tipus, static_cast<uint32_t>(n + 1), comentada};
        n++;
    };
    switch (TipusTaulaPerSufix(sufix))
    {
    case TipusTaula::poligons:
        afegeix(GT_N_VERTEXS, false);
        // The flags leave one key of each pair active. With `ellipsoide` 1 the planimetric key is
        // commented out; with 2 the ellipsoidal one is; with 0 the planimetric key stands alone.
        afegeix(GT_PERIMETRE, c1);
        if (!c0) afegeix(GT_PERIMETREE, !c1);
        afegeix(GT_AREA, c1);
        if (!c0) afegeix(GT_AREAE, !c1);
        afegeix(GT_N_ARCS, false);
        afegeix(GT_N_POLIGONS, false);
        break;
    case TipusTaula::arcs:
        afegeix(GT_N_VERTEXS, false);
        afegeix(GT_LONG_ARC, c1);
        if (!c0) afegeix(GT_LONG_ARCE, !c1);
        afegeix(GT_NODE_INI, false);
        afegeix(GT_NODE_FI, false);
        break;
    case TipusTaula::nodes:
        afegeix(GT_ARCS_A_NODE, false);
        afegeix(GT_TIPUS_NODE, false);
        break;
    case TipusTaula::cap:
        // Returns before the header is written, so an unknown suffix leaves no empty section
        // behind.
        return 0;
    }
    if (fprintf(f, "\n[%s]\n", SECCIO_GEOTOPO) < 0) return 1;
    for (int i = 0; i < n; i++)
        if (EscriuLinia(f, files[i].comentada ? ";" : "", ClauGeoTopo(files[i].tipus),
                        NomCamp(camps[files[i].posicio])))
            return 1;
    return 0;
}

// Copies the whole existing text into the replacement and adds the new blocks after it. It does
// not look for a geometry section already there, so each call appends another one.
int AfegeixGeometriaTopologiaREL(const char *nom, const char *sufix, const DESCRIPTOR_CAMP_DBF *camps,
                                 int ellipsoide, int plantilla)
{
    if (DonaVersioEnCrearREL() != 1) return 0;
    std::string rel = NomRel(nom, sufix);
    // What callers wrote through the INI layer reaches the file before it is read as text.
    if (DesaEscripturesIOblidaFitxerINI(rel.c_str()) != 0) return 1;
    // Read in text mode and written back with "wt", so line ends are translated both ways and do
    // not pile up carriage returns.
    FILE *original = ObreFitxerOSurt(nom, sufix, "t");
    std::string text;
    bool llegit = LlegeixTextSencer(original, &text);
    fclose(original);
    if (!llegit)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, rel);
        AcabaProcesPerError(1);
    }
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, rel.c_str(), "wt");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, rel);
        AcabaProcesPerError(1);
    }
    if (fwrite(text.data(), 1, text.size(), f) != text.size()) return 1;
    if (plantilla && EscriuPlantillaAssociat(f)) return 1;
    if (EscriuSeccioGeometriaTopologia(f, sufix, camps, ellipsoide)) return 1;
    if (!ConfirmaSubstitucioFitxer(&s))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, rel);
        AcabaProcesPerError(1);
    }
    OblidaFitxerINI(rel.c_str());
    return 0;
}

// In the current layout a missing key gives "ID_GRAFIC", so the result is not null there; only the
// old layout can report that the field is not declared.
char *DonaNomCampIdGrafic(char *buffer, const char *rel)
{
    if (EsREL4(rel))
    {
        char absolut[MIDA_CAMI];
        DonaCamiAbsolut(absolut, rel);
        LlegeixCadenaINI(SECCIO_TAULA_PRINCIPAL, "IdGrafic", "ID_GRAFIC", buffer, MIDA_NOM_CAMP_ID_GRAFIC,
                         absolut);
        return buffer;
    }
    FILE *f = ObreFitxer(rel, "rb");
    if (!f) return nullptr;
    char linia[MIDA_LINIA_REL1];
    bool dins = false;
    char *resultat = nullptr;
    while (fgets(linia, sizeof linia, f))
    {
        // The key is tested before the header, so the "[PRINCIPAL]" line itself is not searched. A
        // line starting with "[" ends the section and is then tested again below, which lets a
        // repeated "[PRINCIPAL]" open it anew.
        if (dins)
        {
            if (linia[0] == '[')
                dins = false;
            else if (strncmp(linia, "IdGrafic=", 9) == 0)
            {
                // The stream is binary, so a line may end in CR LF; both characters must go or the
                // name would not match any field.
                std::string valor = TreuFinalLinia(linia + 9);
                CopiaCadenaLimitada(buffer, valor.c_str(), MIDA_NOM_CAMP_ID_GRAFIC);
                resultat = buffer;
                break;
            }
        }
        if (!dins && IgualSenseCas(RetallaBlancs(linia).c_str(), "[PRINCIPAL]")) dins = true;
    }
    fclose(f);
    return resultat;
}

int CercaCampIdGrafic(const char *nom, const char *sufix, const DESCRIPTOR_CAMP_DBF *camps, uint32_t n_camps,
                      uint32_t *posicio, uint32_t *offset)
{
    std::string rel = NomRel(nom, sufix);
    char id[MIDA_NOM_CAMP_ID_GRAFIC];
    if (!DonaNomCampIdGrafic(id, rel.c_str()))
    {
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, rel);
        return 1;
    }
    // Offset 0 of a DBF record is the deletion mark, so fields start at 1. With widths 10 and 5,
    // the third field is at 1 + 10 + 5 = 16.
    uint32_t o = 1;
    for (uint32_t i = 0; i < n_camps; i++)
    {
        if (IgualSenseCas(NomCamp(camps[i]).c_str(), id))
        {
            *posicio = i;
            if (offset) *offset = o;
            return 0;
        }
        o += camps[i].amplada;
    }
    MostraError((FormataMissatge(msg_general::FormatIncorrecte_s, rel) + "\n" +
                 DonaTextMissatge(msg_general::Camp_IdGrafic_no_trobat))
                    .c_str());
    return 1;
}

// The results follow the order of the key lists, not that of the table's fields. `posicions` and
// `claus` run in parallel, and the outputs are set only on success.
int DonaCampsGeometriaTopologia(const char *nom, const char *sufix, const DESCRIPTOR_CAMP_DBF *camps,
                                uint32_t n_camps, uint32_t **posicions, const char ***claus, uint32_t *n)
{
    static const uint8_t POLIGONS[] = {GT_PERIMETRE, GT_PERIMETREE, GT_AREA, GT_AREAE, GT_N_VERTEXS,
                                       GT_N_ARCS,    GT_N_POLIGONS, GT_X,    GT_Y,     GT_Z};
    static const uint8_t ARCS[] = {GT_LONG_ARC, GT_LONG_ARCE, GT_N_VERTEXS, GT_NODE_INI, GT_NODE_FI, GT_Z};
    static const uint8_t NODES[] = {GT_ARCS_A_NODE, GT_TIPUS_NODE};
    const uint8_t *llista;
    size_t n_llista;
    std::string s = sufix ? sufix : "";
    if (s == "P.rel" || s == "T.rel")
        llista = POLIGONS, n_llista = sizeof POLIGONS;
    else if (s == "A.rel")
        llista = ARCS, n_llista = sizeof ARCS;
    else if (s == "N.rel")
        llista = NODES, n_llista = sizeof NODES;
    else
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    char absolut[MIDA_CAMI];
    DonaCamiAbsolut(absolut, NomRel(nom, sufix).c_str());
    uint32_t *p = static_cast<uint32_t *>(calloc(n_llista, sizeof *p));
    const char **c = static_cast<const char **>(calloc(n_llista, sizeof *c));
    if (!p || !c)
    {
        // Either allocation may have succeeded alone; free accepts the null one.
        free(p);
        free(c);
        MostraSenseMemoria();
        return 1;
    }
    uint32_t compte = 0;
    for (size_t k = 0; k < n_llista; k++)
    {
        char valor[MIDA_NOM_CAMP_ID_GRAFIC];
        // A key missing from the section falls back to its default field name, so a table without
        // the section can still have its fields found.
        LlegeixCadenaINI(SECCIO_GEOTOPO, ClauGeoTopo(llista[k]), NomDefecteGeoTopo(llista[k]), valor,
                         sizeof valor, absolut);
        // The key is stored before its field is known to exist, and `compte` advances only on a
        // match. If the second key has no field, the third overwrites it in slot 1, so keys and
        // positions stay paired. Entries from `compte` on mean nothing.
        c[compte] = ClauGeoTopo(llista[k]);
        // Names are compared with exact case here, while CercaCampIdGrafic ignores case.
        for (uint32_t i = 0; i < n_camps; i++)
            if (NomCamp(camps[i]) == valor)
            {
                p[compte++] = i;
                break;
            }
    }
    *posicions = p;
    if (claus)
        *claus = c;
    else
        free(c);
    *n = compte;
    return 0;
}

int LlegeixDescripcioCampREL4(char *buffer, const DESCRIPTOR_CAMP_DBF *camp, const char *nom,
                              const char *sufix)
{
    std::string rel = NomRel(nom, sufix);
    std::string seccio = std::string(SECCIO_TAULA_PRINCIPAL) + ":" + NomCamp(*camp);
    LlegeixCadenaINI(seccio.c_str(), "descriptor", "", buffer, MIDA_DESCRIPCIO_CAMP_REL, rel.c_str());
    // Any nonzero value counts as visible, so the result is reduced to 0 or 1.
    return LlegeixLongRangINI(rel.c_str(), seccio.c_str(), "visible", 0, 2, 1) != 0 ? 1 : 0;
}

// Goes back to the start of the stream on each call, so one open file serves all fields in any
// order. A field that is not listed, or a file without "[PRINCIPAL]", gives an empty description
// and hidden.
int LlegeixDescripcioCampREL1(char *buffer, const DESCRIPTOR_CAMP_DBF *camp, FILE *f)
{
    buffer[0] = 0;
    if (fseek(f, 0, SEEK_SET) != 0) return 0;
    char linia[MIDA_LINIA_REL1];
    for (;;)
    {
        if (!fgets(linia, sizeof linia, f)) return 0;
        if (RetallaBlancs(linia) == "[PRINCIPAL]") break;
    }
    const std::string nom = NomCamp(*camp);
    while (fgets(linia, sizeof linia, f))
    {
        if (linia[0] == '[') return 0;
        const char *p = linia;
        int visible = 1;
        // The mark counts only in the first column; it is skipped so that hidden and visible
        // fields are matched by the same code.
        if (*p == ';')
        {
            visible = 0;
            p++;
        }
        std::string t = RetallaBlancs(p);
        if (t.empty() || t.compare(0, nom.size(), nom) != 0) continue;
        // A line with the bare name and no "=" is accepted: its description stays empty and its
        // visibility still holds.
        if (t.size() == nom.size()) return visible;
        // The prefix comparison alone would take "AREAE=..." for the field "AREA"; the character
        // after the name must be "=".
        if (t[nom.size()] != '=') continue;
        CopiaCadenaLimitada(buffer, t.c_str() + nom.size() + 1, MIDA_DESCRIPCIO_CAMP_REL);
        // Undoes the conversion made on writing, in place in the caller's buffer.
        TaulaConversioJocCaracters[CONV_JC_TXT_A_INTERN].text(buffer);
        return visible;
    }
    return 0;
}

DESCRIPCIO_CAMP *LlegeixDescripcionsCamps(const char *nom, const char *sufix,
                                          const DESCRIPTOR_CAMP_DBF *camps, uint32_t n_camps)
{
    // At least one element is requested, so a null result means failure and not a table without
    // fields.
    DESCRIPCIO_CAMP *d = static_cast<DESCRIPCIO_CAMP *>(calloc(n_camps ? n_camps : 1, sizeof *d));
    if (!d)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    std::string rel = NomRel(nom, sufix);
    FILE *f = nullptr;
    if (!EsREL4(rel.c_str()))
    {
        f = ObreFitxer(rel.c_str(), "rb");
        if (!f)
        {
            free(d);
            MostraErrorMissatge(msg_general::No_puc_obrir_s, rel);
            return nullptr;
        }
    }
    for (uint32_t i = 0; i < n_camps; i++)
    {
        char text[MIDA_DESCRIPCIO_CAMP_REL];
        // `f` is open only for the old layout, so it also serves as the choice of reader.
        int visible = f ? LlegeixDescripcioCampREL1(text, &camps[i], f)
                        : LlegeixDescripcioCampREL4(text, &camps[i], nom, sufix);
        d[i].descripcio = strdup(text);
        if (!d[i].descripcio)
        {
            if (f) fclose(f);
            // Entry `i` has no text yet, so only the `i` entries before it are released, together
            // with the array.
            AlliberaDescripcionsCamps(d, i);
            MostraSenseMemoria();
            return nullptr;
        }
        d[i].visible = static_cast<uint8_t>(visible);
        // Running sum of the widths, as in CercaCampIdGrafic: widths 10, 5 and 8 give offsets 1,
        // 11 and 16.
        d[i].offset = i == 0 ? 1 : static_cast<uint16_t>(d[i - 1].offset + camps[i - 1].amplada);
    }
    if (f) fclose(f);
    return d;
}
