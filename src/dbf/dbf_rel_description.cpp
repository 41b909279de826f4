/*
 * Fills the field descriptors of an open table with what its ".rel" says about them, and tags the
 * fields that hold topological quantities. The entry point derives the path, hides the fields, and
 * picks the REL4 reader (one section per field) or the REL1 reader (one line per field), which
 * show again the fields they find described. The topological pass runs last because it relies on
 * IdGrafic, which both readers set, with the value ncamps meaning that there is no such field.
 * Separators are heap strings owned by the descriptors, so a new one replaces and frees the old
 * one.
 */
#include "dbf/dbf_rel_description.h"

#include "dbf/dbf_fields.h"
#include "general/charsets.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_lists.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/profile_values.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "messages/general.h"
#include "relformat/rel_versions.h"
#include "relformat/table_rel_keys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char MODUL[] = "CapcaDBF";

const char SECCIO_REL4[] = "TAULA_PRINCIPAL";
const char SECCIO_REL1[] = "PRINCIPAL";
const char SECCIO_GEOTOPO[] = "GEOMETRIA_I_TOPOLOGIA";
const char CLAU_SEPARADOR[] = "-SEPARA-";

// The fields of topological layers: the ".rel" key that names each and its default name, in the
// order in which they are looked for (the graphic identifier, code 1, comes from IdGrafic).
const struct
{
    uint8_t codi;
    const char *clau;
    const char *nom_defecte;
} CAMPS_GEOTOPO[] = {
    {GEOTOPO_COORD_X, "NomCampCoordX", "MAPX"},
    {GEOTOPO_COORD_Y, "NomCampCoordY", "MAPY"},
    {GEOTOPO_COORD_Z, "NomCampCoordZ", "MAPZ"},
    {GEOTOPO_N_VERTEXS, "NomCampNVertexs", "N_VERTEXS"},
    {GEOTOPO_LONGITUD_ARC, "NomCampLongitudArc", "LONG_ARC"},
    {GEOTOPO_LONGITUD_ARC_EL, "NomCampLongitudArcEllipsoidal", "LONG_ARCE"},
    {GEOTOPO_NODE_INI, "NomCampNodeIni", "NODE_INI"},
    {GEOTOPO_NODE_FI, "NomCampNodeFi", "NODE_FI"},
    {GEOTOPO_ARCS_A_NODE, "NomCampArcsANode", "ARCS_A_NOD"},
    {GEOTOPO_TIPUS_NODE, "NomCampTipusNode", "TIPUS_NODE"},
    {GEOTOPO_PERIMETRE, "NomCampPerimetre", "PERIMETRE"},
    {GEOTOPO_PERIMETRE_EL, "NomCampPerimetreEllipsoidal", "PERIMETREE"},
    {GEOTOPO_AREA, "NomCampArea", "AREA"},
    {GEOTOPO_AREA_EL, "NomCampAreaEllipsoidal", "AREAE"},
    {GEOTOPO_N_ARCS, "NomCampNArcs", "N_ARCS"},
    {GEOTOPO_N_POLIGONS, "NomCampNPoligons", "N_POLIG"},
};

// Gives MAX_TIPUS_NUMERADOR_CAMP_DBF when no field has the name, so callers must compare with it
// before using the result as an index into Camp.
uint32_t CampPerNom(const BASE_DADES_XP *bd, const char *nom)
{
    return DonaIndexCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, nom);
}

// ---- REL4 ----

void LlegeixSeparadorREL4(CAMP_BD_XP *camp, const char *seccio, const char *rel)
{
    char *llegit = nullptr;
    LlegeixSeparadorClauREL(seccio, rel, "", &llegit);
    // The decoded string passes to the descriptor, which frees it later. When nothing was read,
    // the separator that the field already had stays.
    if (llegit)
    {
        free(camp->separador.text[0]);
        camp->separador.text[0] = llegit;
    }
}

// Walks the table's fields, not the file's sections, so a section for a field that the table lacks
// has no effect. Field "AREA", for example, takes its data from section "TAULA_PRINCIPAL:AREA".
void LlegeixREL4(BASE_DADES_XP *bd, const char *rel)
{
    char nom[MIDA_NOM_CAMP_DBF];
    LlegeixCadenaINI(SECCIO_REL4, "IdGrafic", "", nom, sizeof nom, rel);
    bd->IdGrafic = bd->ncamps;
    if (!EsCadenaEnBlanc(nom))
    {
        uint32_t i = CampPerNom(bd, nom);
        if (i != MAX_TIPUS_NUMERADOR_CAMP_DBF)
        {
            if (i > 255)
                ErrorIntern(__LINE__, MODUL);
            bd->IdGrafic = i;
        }
    }
    for (uint32_t i = 0; i < bd->ncamps; i++)
    {
        CAMP_BD_XP &c = bd->Camp[i];
        std::string seccio = std::string(SECCIO_REL4) + ":" + c.NomCamp;
        const char *s = seccio.c_str();
        // Read before the section is known to exist: with the empty default, a field without a
        // descriptor key ends with an empty description.
        LlegeixCadenaINI(s, "descriptor", "", c.descripcio[0], sizeof c.descripcio[0], rel);
        // Only the fields that the file describes are shown.
        if (ExisteixSeccioINI(s, rel))
        {
            // The key may be 0, 1 or 2, and 1 is assumed when it is absent. Value 2 is stored as
            // 1, so the descriptor ends with 0 or 1 here.
            int32_t v = LlegeixLongRangINI(rel, s, "visible", 0, 2, 1);
            c.visible = static_cast<uint8_t>(v == 2 ? 1 : v);
        }
        LlegeixSeparadorREL4(&c, s, rel);
        // An absent key counts as quantitative; a wrong one is reported and gives the same.
        LlegeixTractamentVariableREL(s, "TractamentVariable", rel, 3, &c.TractamentVariable);
        if (c.TractamentVariable == 3)
        {
            LlegeixCadenaINI(s, "unitats", "", c.unitats, sizeof c.unitats, rel);
            // The switch is looked up just for a field that has units; an empty text forces 0, so
            // no blank unit is shown.
            c.MostrarUnitats =
                *c.unitats ? static_cast<uint8_t>(LlegeixLongRangINI(rel, s, "MostrarUnitats", 0, 1, 1)) : 0;
        }
    }
}

// ---- REL1 ----

// False when a long or special name stops the reading.
bool LlegeixIdGraficREL1(BASE_DADES_XP *bd, const char *rel)
{
    // Searches the fields in order and stops at the first match, so a long or special name is
    // noticed only if it comes before the matching field. A name that matches no field is not an
    // error: IdGrafic stays at ncamps and the reading goes on.
    char nom[MIDA_NOM_CAMP_DBF];
    LlegeixCadenaINI(SECCIO_REL1, "IdGrafic", "", nom, sizeof nom, rel);
    bd->IdGrafic = bd->ncamps;
    if (EsCadenaEnBlanc(nom)) return true;
    for (uint32_t i = 0; i < bd->ncamps; i++)
    {
        int classe = ClasseNomCampDBF(bd->Camp[i].NomCamp);
        if (classe == NOM_CAMP_DBF_ESTES || classe == NOM_CAMP_DBF_INVALID)
        {
            MostraErrorFormat("%s REL1 %s (NomCampDBF > 10) [or special characters]",
                              DonaTextMissatge(msg_general::Cas_no_previst).c_str(),
                              DonaTextMissatge(msg_general::conjuncio_i).c_str());
            return false;
        }
        if (ComparaInsensible(bd->Camp[i].NomCamp, nom) == 0)
        {
            if (i < 256)
                bd->IdGrafic = i;
            else
                ErrorIntern(__LINE__, MODUL);
            return true;
        }
    }
    return true;
}

// The comparison is case-sensitive, unlike that of IdGrafic in REL1, so a line's key must be
// written exactly like the field's name.
CAMP_BD_XP *CampPerNomExacte(BASE_DADES_XP *bd, const char *nom)
{
    for (uint32_t i = 0; i < bd->ncamps; i++)
        if (strcmp(bd->Camp[i].NomCamp, nom) == 0) return &bd->Camp[i];
    return nullptr;
}

// Moves the pending separator into the field and clears the caller's pointer, so that the string
// has a single owner and is not freed twice.
void PosaSeparadorPendent(CAMP_BD_XP *camp, char **pendent)
{
    if (!*pendent) return;
    free(camp->separador.text[0]);
    camp->separador.text[0] = *pendent;
    *pendent = nullptr;
}

// Reads the file line by line, because here the order matters: a "-SEPARA-" line belongs to the
// next field line that matches a field of the table. It stops at the next line whose key begins
// with '['.
void LlegeixLiniesREL1(BASE_DADES_XP *bd, const char *rel)
{
    FILE *f = ObreFitxer(rel, "r");
    if (!f) return;
    uint64_t mida = 0;
    if (fseeko(f, 0, SEEK_END) == 0)
    {
        off_t m = ftello(f);
        mida = m > 0 ? static_cast<uint64_t>(m) : 0;
    }
    rewind(f);
    // No line can be longer than the file, so a buffer of the file's size plus two bytes lets
    // fgets take each line whole. The count given to fgets is an int, hence the cap.
    std::vector<char> linia(mida + 2);
    const int n = static_cast<int>(linia.size() > INT32_MAX ? INT32_MAX : linia.size());
    bool trobada = false;
    while (fgets(linia.data(), n, f))
    {
        TreuSaltsLiniaFinals(linia.data());
        std::string t = linia.data();
        std::vector<char> v(t.begin(), t.end());
        v.push_back('\0');
        TreuBlancsExtrems(v.data());
        if (strncmp(v.data(), "[PRINCIPAL]", 11) == 0)
        {
            trobada = true;
            break;
        }
    }
    // The line right after the header is consumed here, so the loop below starts at the second
    // line of the section.
    if (!trobada || !fgets(linia.data(), n, f))
    {
        fclose(f);
        return;
    }
    char *pendent = nullptr;
    while (fgets(linia.data(), n, f))
    {
        TreuSaltsLiniaFinals(linia.data());
        std::vector<char> clau_linia(strlen(linia.data()) + 1);
        DonaClauDeLiniaINI(clau_linia.data(), linia.data(), static_cast<uint32_t>(clau_linia.size()));
        // Twelve characters hold the ';' of a hidden field plus a ten-character name, with one
        // left over. The "%12s" limit must stay one below the array's size.
        char clau[13];
        if (sscanf(clau_linia.data(), "%12s", clau) != 1) continue;
        if (clau[0] == '[') break;
        char valor[MIDA_DESCRIPCIO_CAMP_DBF] = "";
        DonaValorDeLiniaINI(valor, linia.data(), sizeof valor);
        TreuSaltsLiniaFinals(valor);
        // Descriptions and separators pass from the text file's character set to the internal one;
        // with no conversion registered the value stays as read.
        auto conversio = TaulaConversioJocCaracters[CONV_JC_TXT_A_INTERN].text;
        if (conversio) conversio(valor);
        if (strcmp(clau, CLAU_SEPARADOR) == 0)
        {
            // Two separator lines in a row leave the second one in force, and the first is freed
            // here.
            free(pendent);
            pendent = DescodificaSeparadorREL(valor, false);
            continue;
        }
        // A leading ';' marks a field that stays hidden. With ";CODI=Code", field CODI is looked
        // up without the ';' and gets the description if it has none yet, but its visibility is
        // not touched.
        const bool oculta = clau[0] == ';';
        CAMP_BD_XP *camp = CampPerNomExacte(bd, oculta ? clau + 1 : clau);
        if (!camp)
        {
            // An unknown name after ';' is passed over silently, since such a line may be a plain
            // comment. In both cases a pending separator is kept for the next field found.
            if (!oculta)
                MostraErrorFormat("%s%s", FormataMissatge(msg_general::FormatIncorrecte_s, rel).c_str(),
                                  FormataMissatge(msg_general::Camp_s_no_trobat_PRINCIPAL, clau).c_str());
            continue;
        }
        if (!oculta)
        {
            CopiaCadenaLimitada(camp->descripcio[0], valor, sizeof camp->descripcio[0]);
            camp->visible = CAMP_DBF_VISIBLE;
        }
        else if (!*camp->descripcio[0])
            CopiaCadenaLimitada(camp->descripcio[0], valor, sizeof camp->descripcio[0]);
        PosaSeparadorPendent(camp, &pendent);
    }
    // A separator with no field line after it has found no owner, so it is released here.
    free(pendent);
    fclose(f);
}

// Needs an extension to replace: a name without a dot gives false.
bool CamiREL(const BASE_DADES_XP *bd, char *rel)
{
    CopiaCadenaLimitada(rel, bd->NomFitxer, MIDA_CAMI);
    char *punt = strrchr(rel, '.');
    if (!punt) return false;
    // The new ending takes the dot, three letters and the terminator. With the dot at offset 10
    // the terminator falls at 14, which must be below MIDA_CAMI.
    if (static_cast<size_t>(punt - rel) + 4 >= MIDA_CAMI) return false;
    strcpy(punt + 1, "rel");
    return true;
}
} // namespace

// On the early exits IdGrafic is still set to ncamps, so later code can test it without knowing
// whether there was a ".rel". In those cases the visibility of the fields is left as it was.
void LlegeixDescripcioTaulaREL(BASE_DADES_XP *bd)
{
    if (!bd) return;
    char rel[MIDA_CAMI];
    if (!CamiREL(bd, rel))
    {
        ErrorIntern(__LINE__, MODUL);
        bd->IdGrafic = bd->ncamps;
        return;
    }
    if (ComprovaAccesFitxer(rel, 4) != 0)
    {
        bd->IdGrafic = bd->ncamps;
        return;
    }
    // Hidden is the starting state once a ".rel" exists; the readers turn on the fields that it
    // describes.
    for (uint32_t i = 0; i < bd->ncamps; i++)
        bd->Camp[i].visible = CAMP_DBF_OCULT;
    if (EsREL4(rel))
        LlegeixREL4(bd, rel);
    else if (LlegeixIdGraficREL1(bd, rel))
        LlegeixLiniesREL1(bd, rel);
    LlegeixCampsGeoTopoREL(bd);
}

// Can be called by itself, but IdGrafic must be set before, since its field is tagged from it.
void LlegeixCampsGeoTopoREL(BASE_DADES_XP *bd)
{
    if (!bd) return;
    char rel[MIDA_CAMI];
    CopiaCamiSenseExtensio(rel, sizeof rel, bd->NomFitxer);
    AfegeixCadenaLimitada(rel, ".rel", sizeof rel);
    if (ComprovaAccesFitxer(rel, 4) != 0) return;
    if (bd->IdGrafic < bd->ncamps) bd->Camp[bd->IdGrafic].TipusCampGeoTopo = GEOTOPO_ID_GRAFIC;
    // A later match overwrites an earlier code, so a field named by two keys keeps the last one in
    // table order, and a match here also replaces the graphic-identifier code.
    for (const auto &g : CAMPS_GEOTOPO)
    {
        char nom[MIDA_NOM_CAMP_DBF];
        // The default name applies when the key is absent, so a field called "AREA" is tagged even
        // if the ".rel" has no topology section.
        LlegeixCadenaINI(SECCIO_GEOTOPO, g.clau, g.nom_defecte, nom, sizeof nom, rel);
        uint32_t i = CampPerNom(bd, nom);
        if (i != MAX_TIPUS_NUMERADOR_CAMP_DBF) bd->Camp[i].TipusCampGeoTopo = g.codi;
    }
}
