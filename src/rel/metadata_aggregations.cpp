// Aggregated datasets of a record and what the flagged sheet link gives: the envelope or the
// names of the layer's sheets in the mosaic's polygon layer.

#include "rel/metadata_aggregations.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_field_values.h"
#include "dbf/dbf_search.h"
#include "docrel/hierarchy_levels.h"
#include "docrel/iso_code_lists.h"
#include "docrel/sibling_bands.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_lists.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/polygon_arc_source.h"
#include "rel/rel_names.h"
#include "rel/rel_table_open.h"
#include "rel/table_rel_read.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"
#include "win32/codepages.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char MODUL[] = "metadata";
// Base of the numbered section names: 1 is appended for the first section, 2 for the next.
const char SECCIO_AGREGACIO[] = "IDENTIFICATION:AGGREGATION_INFO";

// The extension (at most 6 characters) equals `ext` without case.
bool TeExtensio(const char *cami, const char *ext)
{
    // Room for six characters and the terminator. When DonaExtensio fails, the answer is no match.
    char e[7];
    if (!DonaExtensio(e, sizeof e, cami)) return false;
    return KxIgualsSenseCas1252(e, ext);
}

// The ".rel" of an aggregated file: the file itself, or "<name>P.rel" for a ".pol" file.
std::string RelDeFitxerAgregat(const char *fitxer)
{
    if (!TeExtensio(fitxer, "pol")) return fitxer;
    char sense[MIDA_CAMI];
    CopiaCamiSenseExtensio(sense, sizeof sense, fitxer);
    return std::string(sense) + SUFIX_REL_POL;
}

// `cami` resolved against the folder of `rel`, in place.
void ResolDesDeRel(char *cami, const char *rel)
{
    char carpeta[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta, rel);
    // A null result leaves the path without an error here; the access check in
    // LlegeixAgregacionsMD then decides whether it can be used.
    const char *r = ResolCamiRelatiu(carpeta, cami, true);
    if (r && r != cami) memmove(cami, r, strlen(r) + 1);
}

// The aggregated dataset's identifier, code and code space, from its ".rel".
void LlegeixIdentificadorsAgregat(AGREGACIO_MD *a)
{
    // FileIdentifier is read before `code` because it is the replacement for an empty one: with no
    // "code" key and the identifier "abc", `code` becomes "abc". A blank identifier leaves the
    // field as the caller cleared it.
    std::string rel = RelDeFitxerAgregat(a->aggregateDatasetIdentifierFile);
    char text[MIDA_FILE_IDENTIFIER_MD];
    LlegeixCadenaINI("METADADES", "FileIdentifier", "", text, sizeof text, rel.c_str());
    if (!EsCadenaEnBlanc(text)) CopiaCadenaLimitada(a->FileIdentifier, text, sizeof a->FileIdentifier);
    LlegeixCadenaINI("IDENTIFICATION", "code", "", a->code, sizeof a->code, rel.c_str());
    if (!a->code[0]) CopiaCadenaLimitada(a->code, a->FileIdentifier, sizeof a->code);
    LlegeixCadenaINI("IDENTIFICATION", "codeSpace", "", a->codeSpace, sizeof a->codeSpace, rel.c_str());
}

// True for a value that is not finite or that equals the no-data value of either sign. Both signs
// count because the envelope search starts its minima at +VALOR_SENSE_MD and its maxima at the
// negative.
bool EsCoordenadaBuida(double v)
{
    if (!std::isfinite(v)) return true;
    // The tolerance is relative, 25 times the double epsilon, so rounding in the last digits does
    // not hide the no-data value. At a magnitude of 1e10 it is about 0.00006.
    for (double buit : {VALOR_SENSE_MD, -VALOR_SENSE_MD})
        if (std::fabs(v - buit) <= 25 * 2.220446e-16 * std::fmax(std::fabs(v), std::fabs(buit))) return true;
    return false;
}

// The sheet records of one entity: the polygon layer's table opened through its ".rel" and the
// records of its attribute table whose entity field holds the identifier. Released by the
// destructor on every path.
struct FULLS_ENTITAT
{
    // Zeroed, so that the destructor has a defined handle to work on even when the search stops
    // before the table is opened. Pass this struct by pointer: a copy would release the same table
    // and records twice.
    TAULA_BD taula{};
    BASE_DADES_XP *bd = nullptr;
    uint32_t n = 0;
    uint32_t *registres = nullptr;
    std::string cami_sense_extensio;

    ~FULLS_ENTITAT()
    {
        // `bd` is not released by itself: it points to the table held by `taula` and goes with it.
        // The files are closed while the handle that knows them still exists.
        free(registres);
        TancaFitxersTaulesBD(&taula);
        AlliberaTaulaBD(&taula);
    }
};

// The common first steps. `linia` and `camp_entitat` name the caller in its messages; with
// `noms` the table must also have the "NOM_FULL" field (its index in *camp_nom).
bool CercaFullsEntitat(FULLS_ENTITAT *f, const char *pol, const char *id_entitat, long linia,
                       const std::string &camp_entitat, bool noms, uint32_t *camp_nom)
{
    // From "full.pol" the steps open "fullP.rel", find the entity field, fit the identifier to its
    // width and search "fullP.dbf". Whatever step fails, the caller's FULLS_ENTITAT cleans up.
    if (!pol || !id_entitat || EsCadenaEnBlanc(id_entitat)) return false;
    char sense[MIDA_CAMI];
    CopiaCamiSenseExtensio(sense, sizeof sense, pol);
    f->cami_sense_extensio = sense;
    std::string rel = f->cami_sense_extensio + SUFIX_REL_POL;
    if (ObreTaulaDeREL(rel.c_str(), &f->taula, nullptr, REL_LLEGEIX_SENSE_JOINS) != 0) return false;
    // The cast below is valid only for a DBF table, so any other kind stops here.
    if (f->taula.tipus != TAULA_BD_DBF || !f->taula.taula)
    {
        ErrorIntern(linia, MODUL);
        return false;
    }
    f->bd = static_cast<BASE_DADES_XP *>(f->taula.taula);
    // MAX_TIPUS_NUMERADOR_CAMP_DBF stands for no entity field; the second test keeps the index
    // inside Camp before it is used.
    if (f->bd->IdEntitat == MAX_TIPUS_NUMERADOR_CAMP_DBF || f->bd->IdEntitat >= f->bd->ncamps)
    {
        MostraErrorMissatge(msg_general::Taula_sense_camp_s, camp_entitat);
        return false;
    }
    if (noms)
    {
        uint32_t i = 0;
        while (i < f->bd->ncamps && !KxIgualsSenseCas1252(f->bd->Camp[i].NomCamp, "NOM_FULL"))
            i++;
        // A layer without sheet names ends here with no message, unlike one without the entity
        // field.
        if (i == f->bd->ncamps) return false;
        *camp_nom = i;
    }
    const CAMP_BD_XP &entitat = f->bd->Camp[f->bd->IdEntitat];
    // For a field of 8 bytes the buffer has 12 and the copy is limited to 9: at most 8 characters
    // and the terminator. A longer identifier is thus searched by the part that the field can
    // hold.
    std::vector<char> retallat(static_cast<size_t>(entitat.BytesPerCamp) + 4, '\0');
    CopiaCadenaLimitada(retallat.data(), id_entitat, static_cast<size_t>(entitat.BytesPerCamp) + 1);
    // The formatter only tests the value; the search takes the value as cut.
    std::vector<char> prova(retallat);
    char missatge[MIDA_MISSATGE_VALOR_CAMP] = "";
    if (!FormataValorPerCamp(prova.data(), &entitat, missatge, FORMATA_VALOR_DESA, 1))
    {
        // Printed through "%s" so that a percent sign in the text is not taken as a format.
        if (missatge[0]) MostraErrorFormat("%s", missatge);
        return false;
    }
    std::string dbf = f->cami_sense_extensio + "P.dbf";
    // The list of record numbers passes to `f`, whose destructor frees it.
    if (!CercaRegistresValorCampDBF(dbf.c_str(), f->bd->IdEntitat, retallat.data(), &f->n, &f->registres,
                                    nullptr, 0, 0, 0, 0, 0))
        return false;
    // No match counts as failure, so after true the callers have at least one record.
    return f->n > 0 && f->registres;
}

// Opens a vector file and reads its header of kind `tipus`; null after the message.
FILE *ObreCapcaleraVersio1(const char *cami, const char *tipus, CAPCALERA_VECTOR *capcalera)
{
    FILE *f = ObreFitxer(cami, "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
        return nullptr;
    }
    // After a bad header the file is closed here; on success the caller receives it open and must
    // close it.
    if (LlegeixCapcaleraVectorV11(f, tipus, capcalera, cami) != 0)
    {
        fclose(f);
        return nullptr;
    }
    return f;
}

// A cell of the table as text without trailing blanks; false when it cannot be read.
bool LlegeixCella(BASE_DADES_XP *bd, uint32_t camp, uint32_t registre, std::string *text)
{
    // This also covers a table without a graphic identifier: DonaEnvolupantFullsAgregats passes
    // IdGrafic untested, and an index past the fields makes the cell unreadable instead of reading
    // outside Camp.
    if (camp >= bd->ncamps) return false;
    std::vector<char> valor(static_cast<size_t>(bd->Camp[camp].BytesPerCamp) + 1, '\0');
    if (!LlegeixCellaDBFObrintFitxer(bd, camp, registre, valor.data())) return false;
    // Ends the text even when the cell fills its whole width.
    valor[bd->Camp[camp].BytesPerCamp] = '\0';
    *text = valor.data();
    // For "A12   " the last character that is not blank is at 2, so the text is cut from 3. A cell
    // of blanks gives npos and becomes empty.
    size_t fi = text->find_last_not_of(' ');
    text->erase(fi == std::string::npos ? 0 : fi + 1);
    return true;
}

// The results of the two search functions live in these shared variables: the next successful call
// overwrites them, and threads would share them. Copy a result at once, as OmpleDesDeFullsAgregats
// does.
ENVOLUPANT g_envolupant_fulls;
char g_noms_fulls[MIDA_NOMS_FULLS_AGREGATS];
} // namespace

// Reads the numbered sections in order and packs the accepted ones at the front of one array. If
// sections 1 and 3 are accepted and 2 is not, they land in a[0] and a[1]. A section that cannot be
// used is skipped without failing the call; 1 is returned only for null arguments or lack of
// memory.
int LlegeixAgregacionsMD(uint32_t *n, AGREGACIO_MD **agregacions, const char *rel, uint8_t nivell,
                         uint8_t nom_nivell, bool nomes_marcades, bool mostra_errors)
{
    if (!n || !agregacions || !rel) return 1;
    // The former array is freed, so *agregacions must be null or come from malloc or calloc.
    // Setting both outputs now leaves an empty, consistent result if memory runs out.
    free(*agregacions);
    *agregacions = nullptr;
    *n = 0;
    int n_seccions = ComptaSeccionsNumeradesINI(SECCIO_AGREGACIO, rel);
    if (n_seccions <= 0) return 0;
    // The section at the limit is never kept.
    size_t capacitat = n_seccions < MAX_SECCIONS_AGREGACIO_MD ? static_cast<size_t>(n_seccions)
                                                               : MAX_SECCIONS_AGREGACIO_MD - 1;
    auto *a = static_cast<AGREGACIO_MD *>(calloc(capacitat, sizeof(AGREGACIO_MD)));
    if (!a)
    {
        if (mostra_errors) MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    uint32_t kept = 0;
    bool hi_ha_serie = false, hi_ha_bd_continua = false;
    for (int i = 1; i <= n_seccions; i++)
    {
        // Matches the capacity above: with a limit of 10 and 12 sections, there is room for 9
        // records and the loop stops at i = 10.
        if (i >= MAX_SECCIONS_AGREGACIO_MD)
        {
            if (mostra_errors)
                ErrorIntern(__LINE__, MODUL);
            break;
        }
        char seccio[64];
        snprintf(seccio, sizeof seccio, "%s%d", SECCIO_AGREGACIO, i);
        AGREGACIO_MD *r = &a[kept];
        // The slot may hold remains of a section that was rejected after being partly read, so it
        // is cleared before use.
        memset(r, 0, sizeof *r);
        LlegeixCadenaINI(seccio, "aggregateDatasetIdentifierFile", "", r->aggregateDatasetIdentifierFile,
                         sizeof r->aggregateDatasetIdentifierFile, rel);
        if (EsCadenaEnBlanc(r->aggregateDatasetIdentifierFile)) continue;
        // The path is relative to the folder of `rel`, not to the current one, so it is resolved
        // before the access check.
        ResolDesDeRel(r->aggregateDatasetIdentifierFile, rel);
        if (ComprovaAccesFitxer(r->aggregateDatasetIdentifierFile, 4) != 0)
        {
            if (mostra_errors)
                MostraErrorFormat("%s\r\n\r\n%s",
                                  FormataMissatge(msg_general::No_puc_obrir_s, r->aggregateDatasetIdentifierFile)
                                      .c_str(),
                                  FormataMissatge(msg_general::Valor_clau_s_seccio_s_fitxer_s,
                                                  "aggregateDatasetIdentifierFile", seccio, rel)
                                      .c_str());
            memset(r, 0, sizeof *r);
            continue;
        }
        LlegeixIdentificadorsAgregat(r);
        // The file holds an ISO code, the record an index into the code table. A code not in the
        // table becomes ASSOCIACIO_MD_DESCONEGUDA here, and index 0 for the initiative type below.
        int32_t codi = LlegeixLongINI(rel, seccio, "associationType", 0);
        r->associationType = CercaIndexCodiISO(static_cast<uint32_t>(codi), TIPUS_ASSOCIACIO_ISO,
                                               N_TIPUS_ASSOCIACIO_ISO, ASSOCIACIO_MD_DESCONEGUDA);

        // The key that holds the flag depends on the level: "EsRelDeSerie" for a layer,
        // "EsRelDeTall" for a series at sheet level. The two cases need different values of
        // `nivell`, so they never hold together, and for other combinations the flag stays 0
        // without being read.
        uint8_t marca = 0;
        bool de_serie = nivell == NIVELL_JERARQUIC_CAPA && (r->associationType == ASSOCIACIO_MD_OBRA_MES_GRAN ||
                                                           r->associationType == ASSOCIACIO_MD_BD_CONTINUA);
        bool de_tall = nivell == NIVELL_JERARQUIC_SERIE && nom_nivell == NOM_NIVELL_FULL &&
                       r->associationType == ASSOCIACIO_MD_BD_CONTINUA;
        if (de_serie) marca = static_cast<uint8_t>(LlegeixLongRangINI(rel, seccio, "EsRelDeSerie", 0, 1, 0));
        if (de_tall) marca = static_cast<uint8_t>(LlegeixLongRangINI(rel, seccio, "EsRelDeTall", 0, 1, 0));
        if (marca)
        {
            // The first flagged section of a kind wins. If sections 1 and 3 are both flagged as
            // larger works, 3 loses its flag, with a message if wanted, but stays in the list.
            // Larger work and continuous database are tracked apart, so a layer can keep one flag
            // of each.
            if (r->associationType == ASSOCIACIO_MD_OBRA_MES_GRAN)
            {
                if (hi_ha_serie)
                {
                    marca = 0;
                    if (mostra_errors)
                        MostraErrorFormat(
                            "%s %s",
                            FormataMissatge(msg_general::Agregat_s_tambe_marcat_serie, r->aggregateDatasetIdentifierFile)
                                .c_str(),
                            DonaTextMissatge(msg_general::Nomes_primera_serie_agregada).c_str());
                }
                hi_ha_serie = true;
            }
            else if (hi_ha_bd_continua)
            {
                marca = 0;
                if (mostra_errors)
                {
                    bool capa = nivell == NIVELL_JERARQUIC_CAPA;
                    MostraErrorFormat("%s %s",
                                      FormataMissatge(capa ? msg_general::Agregat_s_tambe_marcat_bd_continua
                                                           : msg_general::Agregat_s_tambe_marcat_tall,
                                                      r->aggregateDatasetIdentifierFile)
                                          .c_str(),
                                      DonaTextMissatge(capa ? msg_general::Nomes_primera_bd_continua_agregada
                                                            : msg_general::Nomes_primer_tall_agregat)
                                          .c_str());
                }
            }
            else
            {
                hi_ha_bd_continua = true;
                // Only the sheet link that keeps its flag gets an entity identifier; without one
                // the later search for its sheets finds nothing.
                if (de_tall)
                {
                    char entitat[MIDA_CAMI];
                    LlegeixCadenaINI(seccio, "aggregateDataSetIdEntitat", "", entitat, sizeof entitat, rel);
                    if (!EsCadenaEnBlanc(entitat))
                        CopiaCadenaLimitada(r->aggregateDataSetIdEntitat, entitat, MIDA_ENTITAT_AGREGACIO_MD);
                }
            }
        }
        r->EsRelDeSerie = marca;
        codi = LlegeixLongINI(rel, seccio, "initiativeType", 0);
        r->initiativeType =
            CercaIndexCodiISO(static_cast<uint32_t>(codi), TIPUS_INICIATIVA_ISO, N_TIPUS_INICIATIVA_ISO, 0);
        // Comes after the duplicate check, so with `nomes_marcades` a section that has just lost
        // its flag is dropped as well.
        if (nomes_marcades && !marca)
        {
            memset(r, 0, sizeof *r);
            continue;
        }
        // Only now is the slot taken; each `continue` above leaves it to the next section.
        kept++;
    }
    // An empty result is a null array and 0 records, and still counts as success. Otherwise the
    // caller owns the array and releases it with free.
    if (kept == 0)
    {
        free(a);
        a = nullptr;
    }
    *agregacions = a;
    *n = kept;
    return 0;
}

// `mode` decides what `sortida` must be: an ENVOLUPANT for FULLS_AGREGATS_AMBIT, or a buffer of
// MIDA_NOMS_FULLS_AGREGATS bytes for FULLS_AGREGATS_NOMS. When nothing is found, both `sortida`
// and *origen keep their values, so a caller can set defaults first.
void OmpleDesDeFullsAgregats(uint32_t n, const AGREGACIO_MD *agregacions, int mode, void *sortida,
                             uint8_t *origen)
{
    if (!sortida || mode == 0 || n == 0 || !agregacions) return;
    const AGREGACIO_MD *a = nullptr;
    for (uint32_t i = 0; i < n && !a; i++)
        if (agregacions[i].associationType == ASSOCIACIO_MD_BD_CONTINUA && agregacions[i].EsRelDeTall &&
            agregacions[i].aggregateDatasetIdentifierFile[0])
            a = &agregacions[i];
    if (!a) return;

    char pol[MIDA_CAMI];
    if (TeExtensio(a->aggregateDatasetIdentifierFile, "pol"))
        CopiaCadenaLimitada(pol, a->aggregateDatasetIdentifierFile, sizeof pol);
    else
    {
        char rel[MIDA_CAMI];
        CopiaCadenaLimitada(rel, a->aggregateDatasetIdentifierFile, sizeof rel);
        // The link may name the ".rel" instead of the ".pol". The data extension it stands for
        // must then be ".pol", and the first data file found for it must exist.
        const char *extensio = DonaExtensioDadesDeRel(rel, false);
        bool valid = extensio && KxIgualsSenseCas1252(extensio, ".pol");
        pol[0] = '\0';
        if (valid)
        {
            char(*fitxers)[MIDA_CAMI] = nullptr;
            uint32_t n_fitxers = 0;
            CercaFitxersBandesImatge(rel, nullptr, &fitxers, &n_fitxers, 0);
            if (fitxers && n_fitxers > 0 && ComprovaAccesFitxer(fitxers[0], 0) == 0)
                CopiaCadenaLimitada(pol, fitxers[0], sizeof pol);
            free(fitxers);
        }
        // Catches both a ".rel" of another kind of layer and one whose polygon file is not there.
        if (!pol[0])
        {
            MostraErrorMissatge(msg_general::Agregat_s_no_es_capa_poligons, a->aggregateDatasetIdentifierFile);
            return;
        }
    }

    bool omplert = false;
    if (mode == FULLS_AGREGATS_AMBIT)
    {
        const ENVOLUPANT *env = DonaEnvolupantFullsAgregats(pol, a->aggregateDataSetIdEntitat);
        if (env)
        {
            *static_cast<ENVOLUPANT *>(sortida) = *env;
            omplert = true;
        }
    }
    else if (mode == FULLS_AGREGATS_NOMS)
    {
        const char *noms = DonaNomsFullsAgregats(pol, a->aggregateDataSetIdEntitat);
        if (noms)
        {
            CopiaCadenaLimitada(static_cast<char *>(sortida), noms, MIDA_NOMS_FULLS_AGREGATS);
            omplert = true;
        }
    }
    else
        MostraErrorMissatge(msg_general::Opcio_no_valida);
    // The origin is marked only when a value was really delivered, and `origen` may be null.
    if (omplert && origen) *origen = ORIGEN_MD_TALL;
}

// Joins the extents of the polygons whose table records carry the entity identifier. The table
// gives record numbers, each record gives a polygon number, and the polygon file gives the
// extents. Returns null if a file cannot be read or no polygon counts.
const ENVOLUPANT *DonaEnvolupantFullsAgregats(const char *pol, const char *id_entitat)
{
    FULLS_ENTITAT fulls;
    if (!CercaFullsEntitat(&fulls, pol, id_entitat, __LINE__, DonaTextMissatge(msg_general::T_Identificador_entitat),
                           false, nullptr))
        return nullptr;

    CAPCALERA_VECTOR cap_pol, cap_arc;
    FILE *f = ObreCapcaleraVersio1(pol, ".pol", &cap_pol);
    if (!f) return nullptr;
    char arc[MIDA_CAMI];
    DonaFitxerArcsDePoligons(arc, pol);
    // The arc file is opened only for its header: the polygon reader needs the number of arcs.
    FILE *fa = arc[0] ? ObreCapcaleraVersio1(arc, ".arc", &cap_arc) : nullptr;
    if (!fa)
    {
        fclose(f);
        return nullptr;
    }
    fclose(fa);
    REGISTRE_POLIGON *poligons = LlegeixRegistresPoligons(f, cap_pol.n_elements, cap_arc.n_elements, pol, true);
    fclose(f);
    if (!poligons) return nullptr;

    // Starts inside out, minima at the top and maxima at the bottom, so the first polygon sets all
    // four sides. Polygons with X ranges 0 to 10 and 5 to 20 then give 0 to 20.
    ENVOLUPANT env = {VALOR_SENSE_MD, -VALOR_SENSE_MD, VALOR_SENSE_MD, -VALOR_SENSE_MD};
    for (uint32_t i = 0; i < fulls.n; i++)
    {
        std::string text;
        if (!LlegeixCella(fulls.bd, fulls.bd->IdGrafic, fulls.registres[i], &text)) continue;
        uint32_t poligon;
        // A cell that does not start with a number is skipped, and the other sheets still count.
        if (sscanf(text.c_str(), "%" SCNu32, &poligon) != 1) continue;
        // The number comes from the table, not from the polygon file, so it is checked before it
        // indexes `poligons`.
        if (poligon >= cap_pol.n_elements)
        {
            MostraErrorFormat("%s >= %s", DonaTextMissatge(msg_general::T_Identificador_grafic_intern).c_str(),
                              DonaTextMissatge(msg_general::T_Nombre_objectes_grafics).c_str());
            continue;
        }
        const ENVOLUPANT &p = poligons[poligon].envolupant;
        if (p.MinX < env.MinX) env.MinX = p.MinX;
        if (p.MaxX > env.MaxX) env.MaxX = p.MaxX;
        if (p.MinY < env.MinY) env.MinY = p.MinY;
        if (p.MaxY > env.MaxY) env.MaxY = p.MaxY;
    }
    free(poligons);
    // Four sides still at their start values mean that no polygon was added; null is returned
    // rather than an envelope turned inside out.
    if (EsCoordenadaBuida(env.MinX) && EsCoordenadaBuida(env.MaxX) && EsCoordenadaBuida(env.MinY) &&
        EsCoordenadaBuida(env.MaxY))
        return nullptr;
    g_envolupant_fulls = env;
    return &g_envolupant_fulls;
}

// Joins the names of the entity's sheets with " - " in the order of the records found, skipping
// unreadable and blank ones. Null when no name is left.
const char *DonaNomsFullsAgregats(const char *pol, const char *id_entitat)
{
    FULLS_ENTITAT fulls;
    uint32_t camp_nom = 0;
    if (!CercaFullsEntitat(&fulls, pol, id_entitat, __LINE__, "GeographicIdentifierCode", true, &camp_nom))
        return nullptr;
    const size_t maxim = MIDA_NOMS_FULLS_AGREGATS - 1;
    std::string text;
    for (uint32_t i = 0; i < fulls.n && text.size() < maxim; i++)
    {
        std::string nom;
        if (!LlegeixCella(fulls.bd, camp_nom, fulls.registres[i], &nom) || EsCadenaEnBlanc(nom.c_str())) continue;
        std::string peca = text.empty() ? nom : " - " + nom;
        size_t lloc = maxim - text.size();
        // `lloc` is at least 1 here because of the loop condition. With room for 12 characters,
        // "A1", "B2" and "C3" make exactly "A1 - B2 - C3". If more records follow, the exact fit
        // is treated as overflow, and the last three characters become dots: "A1 - B2 -...".
        if (peca.size() > lloc || (peca.size() == lloc && i + 1 < fulls.n))
        {
            text += peca.substr(0, lloc);
            text.replace(maxim - 3, 3, "...");
            break;
        }
        text += peca;
    }
    if (EsCadenaEnBlanc(text.c_str())) return nullptr;
    // The text has at most `maxim` characters, one less than the buffer, so this copy does not cut
    // it.
    CopiaCadenaLimitada(g_noms_fulls, text.c_str(), sizeof g_noms_fulls);
    return g_noms_fulls;
}
