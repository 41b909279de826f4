// The merge of a record with its hierarchy levels: the head, the main table's fields, the lineage,
// and the order of the steps of the other blocks.

#include "rel/metadata_hierarchy.h"

#include "dbf/dbf_descriptors.h"
#include "docrel/hierarchy_extent.h"
#include "docrel/hierarchy_inheritance.h"
#include "docrel/hierarchy_levels.h"
#include "docrel/hierarchy_refsys.h"
#include "docrel/lineage_edit.h"
#include "docrel/quality_trees.h"
#include "general/message_boxes.h"
#include "general/multilingual_text.h"
#include "general/strings.h"
#include "img/table_walk.h"
#include "messages/general.h"
#include "odbc/odbc_types.h"
#include "relformat/table_rel_keys.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Field level byte of a table inherited from a series.
const uint8_t NIVELL_CAMP_HERETAT = 2;

// Null stands for a missing table and for one that is not DBF, so callers need a single test
// before touching the fields.
BASE_DADES_XP *BDXP(const TAULA_BD *taula)
{
    return taula && taula->tipus == TAULA_BD_DBF ? static_cast<BASE_DADES_XP *>(taula->taula) : nullptr;
}

// The field of the table whose name equals `nom` in its first 129 characters, without case.
CAMP_BD_XP *CercaCampMateixNom(BASE_DADES_XP *bd, const char *nom)
{
    if (!bd || !bd->Camp) return nullptr;
    std::string buscat(nom, strnlen(nom, MIDA_NOM_CAMP_DBF));
    for (uint32_t i = 0; i < bd->ncamps; i++)
    {
        std::string n(bd->Camp[i].NomCamp, strnlen(bd->Camp[i].NomCamp, MIDA_NOM_CAMP_DBF));
        if (KxIgualsSenseCas1252(n, buscat)) return &bd->Camp[i];
    }
    return nullptr;
}

// HeretaCampSerie gives these two link values separate treatment when it decides which `visible` a
// field ends with.
bool EsTaulaLink(uint8_t visible)
{
    return visible == CAMP_DBF_LINK_REL1 || visible == CAMP_DBF_LINK_REL4;
}

// The associated tables of the series field put before the field's own; the copies marked as
// inherited. 0 done, 1 out of memory or a copy failed (the field as it was).
int AfegeixTaulesAssociadesSerie(CAMP_BD_XP *camp, const CAMP_BD_XP *serie)
{
    TAULA_BD *copies = nullptr;
    uint32_t n_copies = 0;
    // A failed copy may leave some tables finished and counted in n_copies; these are released one
    // by one before their array.
    if (CopiaTaulesAssociades(&copies, &n_copies, serie->TaulaAssociada, serie->NTaulesAssociades) != 0)
    {
        for (uint32_t i = 0; i < n_copies; i++)
            AlliberaTaulaBD(&copies[i]);
        free(copies);
        return 1;
    }
    // The mark goes on the copies before they are joined, so the field's own tables keep the level
    // they had.
    for (uint32_t i = 0; i < n_copies; i++)
        MarcaNivellJerarquicTaulaBD(&copies[i], NIVELL_CAMP_HERETAT, true);
    // With no tables of its own, the field simply takes over the copied array.
    if (camp->NTaulesAssociades == 0 || !camp->TaulaAssociada)
    {
        free(camp->TaulaAssociada);
        camp->TaulaAssociada = copies;
        camp->NTaulesAssociades = n_copies;
        return 0;
    }
    // With 2 series tables and 1 own table the new array has 3 places: the series tables take 0
    // and 1, the own table takes 2.
    size_t total = static_cast<size_t>(n_copies) + camp->NTaulesAssociades;
    auto *totes = static_cast<TAULA_BD *>(calloc(total, sizeof(TAULA_BD)));
    if (!totes)
    {
        for (uint32_t i = 0; i < n_copies; i++)
            AlliberaTaulaBD(&copies[i]);
        free(copies);
        MostraSenseMemoria();
        return 1;
    }
    memcpy(totes, copies, sizeof(TAULA_BD) * n_copies);
    memcpy(totes + n_copies, camp->TaulaAssociada, sizeof(TAULA_BD) * camp->NTaulesAssociades);
    // The memcpy calls moved the table structures byte by byte, so `totes` now owns what they
    // point to. Just the two old arrays are freed; calling AlliberaTaulaBD on their elements would
    // destroy the contents of the new array.
    free(copies);
    free(camp->TaulaAssociada);
    camp->TaulaAssociada = totes;
    camp->NTaulesAssociades = static_cast<uint32_t>(total);
    return 0;
}

// One field of the record takes what its namesake of the series describes. 0 done, 1 failure.
int HeretaCampSerie(CAMP_BD_XP *camp, const CAMP_BD_XP *serie, const CAMP_BD_XP *propi)
{
    camp->NivellJerarquic = NIVELL_CAMP_HERETAT;
    memcpy(camp->descripcio, serie->descripcio, sizeof camp->descripcio);
    camp->TractamentVariable = serie->TractamentVariable;
    // Fields with a TipusCampGeoTopo keep their units, because CombinaCampsTaulaPrincipalMD
    // derives those from the horizontal reference system before the series fields are merged.
    if (camp->TipusCampGeoTopo == 0) CopiaCadenaLimitada(camp->unitats, serie->unitats, sizeof camp->unitats);
    camp->MostrarUnitats = serie->MostrarUnitats;
    camp->AmpladaDesitjada = serie->AmpladaDesitjada;
    camp->AmpladaOriginalDesitjada = serie->AmpladaOriginalDesitjada;
    camp->EsLink = serie->EsLink;
    camp->EsEmbed = serie->EsEmbed;
    camp->EsExpressio = serie->EsExpressio;
    // Link values are held back here and settled at the end. If neither side is a link, the series
    // value is taken now; if just the field is a link, it keeps its own; if the series is a link,
    // its value is set by the last step.
    if (!EsTaulaLink(camp->visible) && !EsTaulaLink(serie->visible)) camp->visible = serie->visible;
    // The separator is copied into a local first, so that a failed copy leaves the field's present
    // separator untouched.
    CADENA_MULTIIDIOMA separador = {};
    if (DuplicaCadenaMultiidioma(&separador, &serie->separador) != 0) return 1;
    AlliberaCadenaMultiidioma(&camp->separador);
    camp->separador = separador;
    camp->simbolitzable = serie->simbolitzable;

    // The tree is emptied and rebuilt so that the series parameters come before the field's own,
    // each group with its origin. The own ones are taken again from `propi`, since the field's
    // tree was a copy of them; a null `propi` leaves the series parameters alone.
    AlliberaArbreQualitat(&camp->ParametresQualitat);
    const uint8_t de_serie = ORIGEN_MD_SERIE, propia = ORIGEN_MD_PROPI;
    if (AfegeixArbreQualitat(&camp->ParametresQualitat, &serie->ParametresQualitat, &de_serie) != 0) return 1;
    if (propi && AfegeixArbreQualitat(&camp->ParametresQualitat, &propi->ParametresQualitat, &propia) != 0)
        return 1;

    if (serie->NTaulesAssociades > 0 && AfegeixTaulesAssociadesSerie(camp, serie) != 0) return 1;
    // The link value is set after the series tables have been joined, so a failure above does not
    // leave a field newly marked as a link without the tables it takes from the series.
    if (EsTaulaLink(serie->visible)) camp->visible = serie->visible;
    return 0;
}

// Both the level and its name must say series; a record of series level under another name does
// not pass.
bool EsNivellSerie(const METADADES_CAPA *md)
{
    return md->hierarchyLevel == NIVELL_JERARQUIC_SERIE && md->hierarchyLevelName == NOM_NIVELL_SERIE;
}

// A single multilingual value of the lineage from the first level that has it.
int TriaCadenaLlinatge(METADADES_CAPA *md, const METADADES_CAPA *propi, CADENA_MULTIIDIOMA *desti,
                       uint8_t *origen, const CADENA_MULTIIDIOMA *(*valor)(const METADADES_CAPA *))
{
    FONT_NIVELL_MD candidats[4];
    int n = DonaCandidatsMD(md, propi, candidats);
    const FONT_NIVELL_MD *triat = nullptr;
    // The candidates are tried in the order DonaCandidatsMD gives them, and the search stops at
    // the first one with text.
    for (int i = 0; i < n && !triat; i++)
        if (candidats[i].md && HiHaTextMultiidioma(valor(candidats[i].md))) triat = &candidats[i];
    // Otherwise the multiseries', whatever it holds.
    if (!triat) triat = &candidats[n - 1];
    AlliberaCadenaMultiidioma(desti);
    *origen = triat->origen;
    // The chosen candidate may have no record. The value then stays empty, yet its origin has
    // already been set to that level.
    if (!triat->md) return 0;
    return DuplicaCadenaMultiidioma(desti, valor(triat->md));
}

// The union of one list of the lineage over the levels.
template <typename T>
int UneixLlistaLlinatge(METADADES_CAPA *md, const METADADES_CAPA *propi, T **desti, uint32_t *n_desti,
                        uint32_t (*compte)(const METADADES_CAPA *),
                        const T *(*llista)(const METADADES_CAPA *),
                        int (*afegeix)(uint32_t, const T *, T *, uint8_t, uint32_t *))
{
    FONT_NIVELL_MD fonts[4];
    int n = DonaFontsUnioMD(md, propi, fonts);
    // The sum is kept in 64 bits because several 32-bit counts added together could wrap and give
    // an array too small for the entries.
    uint64_t total = 0;
    for (int i = 0; i < n; i++)
        if (fonts[i].md) total += compte(fonts[i].md);
    *desti = nullptr;
    *n_desti = 0;
    // With nothing to join, the list is left as a null pointer with a count of 0, and this is not
    // a failure.
    if (total == 0) return 0;
    *desti = static_cast<T *>(calloc(static_cast<size_t>(total), sizeof(T)));
    // Room is reserved for the entries of all sources together, the most the union can need:
    // sources with 3 and 2 entries give 5 places, and n_desti counts those actually used.
    if (!*desti)
    {
        MostraSenseMemoria();
        return 1;
    }
    // A copy that fails ends that list; what was added stays counted.
    for (int i = 0; i < n; i++)
        if (fonts[i].md &&
            afegeix(compte(fonts[i].md), llista(fonts[i].md), *desti, fonts[i].origen, n_desti) != 0)
            break;
    return 0;
}

const CADENA_MULTIIDIOMA *Statement(const METADADES_CAPA *md)
{
    return &md->Qualitat.llinatge.LineageStatement;
}
const CADENA_MULTIIDIOMA *DescripcioFonts(const METADADES_CAPA *md)
{
    return &md->Qualitat.llinatge.DescripcioFonts;
}
uint32_t NProcessos(const METADADES_CAPA *md)
{
    // A count without an array is read as 0, so the union neither reserves room for missing
    // entries nor passes a null list with a positive count.
    return md->Qualitat.llinatge.nivell.proces ? md->Qualitat.llinatge.nivell.nProcessos : 0;
}
const PROCES_LLINATGE *Processos(const METADADES_CAPA *md)
{
    return md->Qualitat.llinatge.nivell.proces;
}
uint32_t NFonts(const METADADES_CAPA *md)
{
    return md->Qualitat.llinatge.nivell.font ? md->Qualitat.llinatge.nivell.nFonts : 0;
}
const FONT_LLINATGE *Fonts(const METADADES_CAPA *md)
{
    return md->Qualitat.llinatge.nivell.font;
}

// The context is a pointer to the level byte given to MarcaNivellJerarquicTaulaBD. The two field
// callbacks ignore their context and set NIVELL_CAMP_HERETAT, so `nivell` reaches tables but not
// fields.
int MarcaTaula(TAULA_BD *taula, void *context)
{
    taula->NoEscriureAlREL = *static_cast<const uint8_t *>(context);
    return 0;
}
int MarcaCampBDXP(CAMP_BD_XP *camp, void *)
{
    camp->NivellJerarquic = NIVELL_CAMP_HERETAT;
    return 0;
}
int MarcaCampODBC(CAMP_ODBC *camp, void *)
{
    camp->NivellJerarquic = NIVELL_CAMP_HERETAT;
    return 0;
}
} // namespace

int MarcaNivellJerarquicTaulaBD(TAULA_BD *taula, uint8_t nivell, bool recursiu)
{
    if (!taula) return 1;
    if (recursiu)
    {
        // The visit holds the address of the parameter `nivell`, which is valid just until this
        // function returns; the walk must therefore finish within the call.
        VISITA_TAULA_BD visita = {MarcaTaula, MarcaCampBDXP, MarcaCampODBC, nullptr, &nivell};
        RecorreTaulaBD(taula, &visita);
        return 0;
    }
    taula->NoEscriureAlREL = nivell;
    uint32_t n = DonaNCampsBD(taula);
    // The plain form marks this table's own fields and does not go into the tables associated with
    // them. Fields of a table that is neither DBF nor ODBC are left unmarked.
    for (uint32_t i = 0; i < n; i++)
    {
        if (taula->tipus == TAULA_BD_DBF)
            MarcaCampBDXP(static_cast<CAMP_BD_XP *>(DonaPunterCampBD(taula, i)), nullptr);
        else if (taula->tipus == TAULA_BD_ODBC)
            MarcaCampODBC(static_cast<CAMP_ODBC *>(DonaPunterCampBD(taula, i)), nullptr);
    }
    return 0;
}

// Gives the record a fresh copy of the own table and then lays the series' field descriptions over
// it. `md` and `propi` must be different records, because the table of `md` is released before the
// copy is made. A failure can leave the merge half done; CombinaMDJerarquia then releases the
// record.
int CombinaCampsTaulaPrincipalMD(METADADES_CAPA *md, METADADES_CAPA *propi)
{
    if (!md || !propi) return 1;
    AlliberaTaulaBD(&md->TaulaBD);
    if (CopiaTaulaBD(&md->TaulaBD, &propi->TaulaBD) != 0) return 1;
    BASE_DADES_XP *bd = BDXP(&md->TaulaBD);

    const SIST_REF_HORITZONTAL &sr = md->SistRefHoritzontal;
    // The copied fields still carry units that suit the own record's reference system. When the
    // merged system has a nonzero origin byte and different units, the fields with a
    // TipusCampGeoTopo get theirs worked out again; equal units need no change.
    if (bd && (md->hierarchyLevel == NIVELL_JERARQUIC_CAPA || EsNivellSerie(md)) && sr.OrigenUnitats != 0 &&
        strcmp(sr.unitats, propi->SistRefHoritzontal.unitats) != 0)
    {
        for (uint32_t i = 0; i < bd->ncamps; i++)
            if (bd->Camp[i].TipusCampGeoTopo != 0)
                DonaUnitatsCampGeoTopo(bd->Camp[i].TipusCampGeoTopo, sr.unitats, bd->Camp[i].unitats,
                                       sizeof bd->Camp[i].unitats, 1);
    }

    // Just a layer that names a series parent goes on to inherit fields. In the other cases the
    // copied table is the final result, and that is a success.
    if (md->hierarchyLevel != NIVELL_JERARQUIC_CAPA || !md->NomsRelPares ||
        !md->NomsRelPares[SLOT_NIVELL_SERIE][0])
        return 0;
    METADADES_CAPA *serie = DonaMDNivell(md, SLOT_NIVELL_SERIE);
    BASE_DADES_XP *bd_serie = serie ? BDXP(&serie->TaulaBD) : nullptr;
    if (!bd || !bd_serie) return 0;
    // With this pair of `objects` values the series fields are not applied, and the layer keeps
    // the table copied from its own record.
    if (md->DescripcioGeneral.objects == 'N' && serie->DescripcioGeneral.objects == 'A') return 0;
    BASE_DADES_XP *bd_propi = BDXP(&propi->TaulaBD);
    for (uint32_t i = 0; i < bd_serie->ncamps; i++)
    {
        const CAMP_BD_XP &cs = bd_serie->Camp[i];
        CAMP_BD_XP *camp = CercaCampMateixNom(bd, cs.NomCamp);
        // A series field missing from the layer is reported and passed over; it neither fails the
        // merge nor adds a field. Layer fields unknown to the series are not visited by this loop
        // and stay as copied.
        if (!camp)
        {
            // The label for the message is, for example, "Height (H)" for a field H described as
            // "Height", and plain "H" when the first description is blank.
            std::string etiqueta = EsCadenaEnBlanc(cs.descripcio[0])
                                       ? std::string(cs.NomCamp)
                                       : std::string(cs.descripcio[0]) + " (" + cs.NomCamp + ")";
            MostraErrorFormat("%s %s",
                              FormataMissatge(msg_general::Camp_serie_s_no_existeix_a_capa, etiqueta).c_str(),
                              FormataMissatge(msg_general::Es_permet_continuar_cal_corregir_divergencia_s,
                                              DonaTextMissatge(msg_general::T_descripcio_camps_serie))
                                  .c_str());
            continue;
        }
        // The own field is looked up again in `propi` because HeretaCampSerie empties the copied
        // quality tree and needs the original to refill it.
        if (HeretaCampSerie(camp, &cs, CercaCampMateixNom(bd_propi, cs.NomCamp)) != 0) return 1;
    }
    return 0;
}

// `desti` must already have room for the new entries, since it is passed by value and cannot be
// enlarged here; UneixLlistaLlinatge reserves it. Processes are compared without their marks, so
// that the same process coming from two levels is not taken as different because its origin
// differs.
int AfegeixProcessosNousLlinatge(uint32_t n, const PROCES_LLINATGE *processos, PROCES_LLINATGE *desti,
                                 uint8_t origen, uint32_t *n_desti)
{
    return AfegeixNous(
        n, processos, desti, origen, n_desti,
        [](const PROCES_LLINATGE *a, const PROCES_LLINATGE *b)
        { return ComparaProcesLlinatge(a, b, COMPARA_LLINATGE_SENSE_MARQUES) == 0; },
        CopiaProcesLlinatge, MarcaProces);
}

// Follows the same rules as AfegeixProcessosNousLlinatge, applied to the lineage sources: room
// reserved beforehand and a comparison that leaves the marks out.
int AfegeixFontsNovesLlinatge(uint32_t n, const FONT_LLINATGE *fonts, FONT_LLINATGE *desti, uint8_t origen,
                              uint32_t *n_desti)
{
    return AfegeixNous(
        n, fonts, desti, origen, n_desti,
        [](const FONT_LLINATGE *a, const FONT_LLINATGE *b)
        { return ComparaFontLlinatge(a, b, COMPARA_LLINATGE_SENSE_MARQUES) == 0; },
        CopiaFontLlinatge, MarcaFont);
}

// The two texts come from a single level each, while processes and sources are gathered from
// several levels. On failure the parts already merged stay in `md`, and the caller has to discard
// the record.
int CombinaLlinatgeMD(METADADES_CAPA *md, METADADES_CAPA *propi)
{
    if (!md || !propi) return 1;
    LLINATGE &ll = md->Qualitat.llinatge;
    if (TriaCadenaLlinatge(md, propi, &ll.LineageStatement, &ll.OrigenLineageStatement, Statement) != 0 ||
        TriaCadenaLlinatge(md, propi, &ll.DescripcioFonts, &ll.OrigenDescripcioFonts, DescripcioFonts) != 0)
        return 1;
    // The old lists must be released first, because UneixLlistaLlinatge overwrites the pointers
    // and counts without freeing what they held.
    AlliberaNivellLlinatge(&ll.nivell);
    if (UneixLlistaLlinatge<PROCES_LLINATGE>(md, propi, &ll.nivell.proces, &ll.nivell.nProcessos, NProcessos,
                                             Processos, AfegeixProcessosNousLlinatge) != 0)
        return 1;
    return UneixLlistaLlinatge<FONT_LLINATGE>(md, propi, &ll.nivell.font, &ll.nivell.nFonts, NFonts, Fonts,
                                              AfegeixFontsNovesLlinatge);
}

// Fills the record from its own level and its parents, one block after another. Without an own
// record or parent names it returns 1 and leaves the record untouched; a failure further down
// passes the record to AlliberaMetaDades before returning 1.
int CombinaMDJerarquia(METADADES_CAPA *md, uint32_t flags)
{
    METADADES_CAPA *propi = DonaMDPropiNivells(md);
    if (!propi || !md->NomsRelPares) return 1;

    CopiaCadenaLimitada(md->FileIdentifier, propi->FileIdentifier, sizeof md->FileIdentifier);
    char *bd_documental = nullptr;
    // A null document database is copied as null and is not an error; just a failed strdup ends
    // the merge. The old string is freed after the new one exists.
    if (propi->BD_Documental && !(bd_documental = strdup(propi->BD_Documental)))
    {
        MostraSenseMemoria();
        AlliberaMetaDades(md);
        return 1;
    }
    free(md->BD_Documental);
    md->BD_Documental = bd_documental;
    CopiaCadenaLimitada(md->Id_BD_Documental, propi->Id_BD_Documental, sizeof md->Id_BD_Documental);
    // The level has to be in place before the steps below, since CombinaCampsTaulaPrincipalMD
    // tests md->hierarchyLevel to decide on units and series fields.
    md->hierarchyLevel = propi->hierarchyLevel;
    md->hierarchyLevelName = propi->hierarchyLevelName;
    CopiaCadenaLimitada(md->parentIdentifierFile, propi->parentIdentifierFile,
                        sizeof md->parentIdentifierFile);

    // The calls run from left to right and stop at the first that returns 1.
    // HeretaSistRefHoritzontalMD must stay ahead of CombinaCampsTaulaPrincipalMD, which compares
    // the merged units and their origin with those of the own record; in the reverse order it
    // would work from the units held before the merge.
    if (HeretaIdentificacioMD(md, propi) == 1 || HeretaVisioGeneralMD(md, propi) == 1 ||
        HeretaSistRefHoritzontalMD(md, propi) == 1 || HeretaSistRefVerticalMD(md, propi) == 1 ||
        HeretaAmbitMD(md, propi, flags) == 1 || CombinaCampsTaulaPrincipalMD(md, propi) == 1 ||
        CombinaLlinatgeMD(md, propi) == 1 || HeretaMetaDadesMD(md, propi) == 1 ||
        HeretaDistribucioMD(md, propi) == 1)
    {
        AlliberaMetaDades(md);
        return 1;
    }
    return 0;
}
