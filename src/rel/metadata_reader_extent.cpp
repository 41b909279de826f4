// The spatial steps of the metadata reader: the extent of [EXTENT] with the raster defaults, the
// fall-back to the envelope of the vector file's header and the checks of inverted extents; the
// tolerance, content dates and temporal quality; the horizontal and vertical reference systems
// (nodes from their arcs' ".rel", polygons from their arc source's); the cell size of rasters;
// and the attribute tables.
#include "docrel/quality_rel.h"
#include "general/dates.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "img/cell_geometry.h"
#include "img/raster_keys_read.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_reader_steps.h"
#include "rel/metadata_record.h"
#include "rel/spatial_reference_sections.h"
#include "rel/rel_names.h"
#include "rel/rel_table_open.h"
#include "rel/layer_descriptor_sde.h"
#include "rel/layer_descriptor_sdo.h"
#include "refsys/refsys_units.h"
#include "rel/table_rel_read.h"
#include "vector/vector_header.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char SECCIO_AMBIT[] = "EXTENT";
const char SECCIO_OVERVIEW[] = "OVERVIEW";
const char MODUL[] = "metadata";
// Table readers' option: the first language slot's keys carry their suffix too.
const uint32_t OPCIO_TAULA_SUFIX_PRIMER = 0x10;

// Callers choose the default so that a missing key can be told apart: the positive marker for a
// minimum, the negative one for a maximum, or a size in cells for a raster.
double Llegeix(const LECTURA_MD *l, const char *clau, double defecte)
{
    return LlegeixDoubleINI(l->rel, SECCIO_AMBIT, clau, defecte, 15);
}

// The fall-backs and ComprovaEix rely on this test failing for both empty markers; that is how a
// bound that was never set is told from a real coordinate.
bool TeValor(double v)
{
    return EsNombreValidREL(v);
}

// The envelope at offset 8 of the layer's vector file, each value that is not a bound becoming
// the empty marker.
void AmbitDeCapcalera(LECTURA_MD *l, ENVOLUPANT *e)
{
    const char *extensio = DonaExtensioDadesDeRel(l->rel, true);
    if (!extensio) return;
    // The extension goes first, then the last character of what is left, and the data extension
    // takes their place.
    std::string nom = DonaCamiSenseExtensio(l->rel);
    if (!nom.empty()) nom.pop_back();
    nom += extensio;
    // A vector file that cannot be read ends the step without a warning, and the extent keeps what
    // the keys gave.
    if (nom.size() <= 1 || ComprovaAccesFitxer(nom.c_str(), 4) != 0) return;
    ENVOLUPANT llegit;
    if (LlegeixEnvolupantCapcaleraVector(nom.c_str(), &llegit) != 0)
    {
        // A header too short for its envelope: the extent stays empty.
        l->mascara |= MD_LLEGIDA_AVIS;
        return;
    }
    // The empty marker is a large positive number for minimums and its negative for maximums. The
    // finite test is needed because a NaN fails the comparison with the marker and would pass
    // through as a bound.
    auto minim = [](double v) { return !std::isfinite(v) || v > VALOR_ENVOLUPANT_BUIT ? VALOR_ENVOLUPANT_BUIT : v; };
    auto maxim = [](double v) { return !std::isfinite(v) || v < -VALOR_ENVOLUPANT_BUIT ? -VALOR_ENVOLUPANT_BUIT : v; };
    // All four bounds are replaced, also those the keys did give: with only MaxY missing in
    // [EXTENT], MinX, MaxX and MinY come from the header too.
    e->MinX = minim(llegit.MinX);
    e->MaxX = maxim(llegit.MaxX);
    e->MinY = minim(llegit.MinY);
    e->MaxY = maxim(llegit.MaxY);
    // Takes the place of the 0 that LlegeixAmbit set before calling; the early exits above leave
    // that 0.
    l->md->Ambit.NivellJerarquicEXTENT = 5;
}

// One axis of the checks. `estricte`: a maximum equal to the minimum is inverted too.
void ComprovaEix(LECTURA_MD *l, double *minim, double *maxim, bool estricte, uint16_t missatge)
{
    // An axis that lacks a bound is no error, so an empty layer passes the check.
    if (!TeValor(*minim) || !TeValor(*maxim)) return;
    // With both bounds at 5, a strict axis is inverted while a non-strict one is accepted.
    if (estricte ? *maxim > *minim : *maxim >= *minim) return;
    if (estricte)
    {
        // A bound beyond the marker becomes the marker itself. If either bound then no longer
        // counts as a value, the axis is treated as unset and ends without a message.
        if (!std::isfinite(*minim) || *minim > VALOR_ENVOLUPANT_BUIT) *minim = VALOR_ENVOLUPANT_BUIT;
        if (!std::isfinite(*maxim) || *maxim < -VALOR_ENVOLUPANT_BUIT) *maxim = -VALOR_ENVOLUPANT_BUIT;
        if (!TeValor(*minim) || !TeValor(*maxim)) return;
    }
    MostraErrorFormat("%s (%s)", DonaTextMissatge(missatge).c_str(), l->rel);
    // The record becomes unusable but the reading goes on, so the other axis is still checked and
    // may give its own message.
    l->mascara |= MD_LLEGIDA_NO_USABLE;
}

// Works in three cases: raster column of a database, other raster, and everything else. It needs
// the object type, the columns and rows and the open database layer, so the earlier steps of
// LlegeixSeccionsMD must have run.
void LlegeixAmbit(LECTURA_MD *l)
{
    METADADES_CAPA *md = l->md;
    ENVOLUPANT &e = md->Ambit.EXTENT;
    const ASPECTES_TECNICS_MD &a = md->DescripcioGeneral.AspectesTecnics;
    const uint8_t objects = md->DescripcioGeneral.objects;
    md->Ambit.NivellJerarquicEXTENT = 0;

    // The type of the attached layer is tested together with the flag because capa is untyped and
    // the cast depends on it; otherwise sde is null and the server is not asked.
    CAPA_SDE *sde = l->es_sde && md->CapaBD && md->CapaBD->tipus == CAPA_BD_MD_SDE
                        ? static_cast<CAPA_SDE *>(md->CapaBD->capa)
                        : nullptr;
    const OPERACIONS_LECTOR_CAPA_SDE &ops_sde = DonaOperacionsLectorCapaSDE();
    if (objects == 'I' && sde)
    {
        // A raster column: the keys, else the extent of its first band, else its size in cells.
        e.MinX = Llegeix(l, "MinX", VALOR_ENVOLUPANT_BUIT);
        e.MaxX = Llegeix(l, "MaxX", -VALOR_ENVOLUPANT_BUIT);
        e.MinY = Llegeix(l, "MinY", VALOR_ENVOLUPANT_BUIT);
        e.MaxY = Llegeix(l, "MaxY", -VALOR_ENVOLUPANT_BUIT);
        if (!(TeValor(e.MinX) && TeValor(e.MaxX) && TeValor(e.MinY) && TeValor(e.MaxY)) &&
            ops_sde.DonaAmbitBandaRasterSDE)
            ops_sde.DonaAmbitBandaRasterSDE(sde, 0, &e);
        if (!(TeValor(e.MinX) && TeValor(e.MaxX) && TeValor(e.MinY) && TeValor(e.MaxY)))
        {
            // The last resort replaces all four bounds: 400 columns by 300 rows give X from 0 to
            // 400 and Y from 0 to 300. An axis with no cells gets the pair of empty markers.
            e.MaxX = a.columns ? a.columns : -VALOR_ENVOLUPANT_BUIT;
            e.MinX = TeValor(e.MaxX) ? 0 : VALOR_ENVOLUPANT_BUIT;
            e.MaxY = a.rows ? a.rows : -VALOR_ENVOLUPANT_BUIT;
            e.MinY = TeValor(e.MaxY) ? 0 : VALOR_ENVOLUPANT_BUIT;
        }
    }
    else if (objects == 'I')
    {
        e.MinX = Llegeix(l, "MinX", 0);
        e.MaxX = Llegeix(l, "MaxX", a.columns ? a.columns : -VALOR_ENVOLUPANT_BUIT);
        // Without MaxX and without columns, a MinX read from the key is dropped too, so the axis
        // never stays with a minimum alone.
        if (!TeValor(e.MaxX)) e.MinX = VALOR_ENVOLUPANT_BUIT;
        e.MinY = Llegeix(l, "MinY", 0);
        e.MaxY = Llegeix(l, "MaxY", a.rows ? a.rows : -VALOR_ENVOLUPANT_BUIT);
        if (!TeValor(e.MaxY)) e.MinY = VALOR_ENVOLUPANT_BUIT;
    }
    else
    {
        e.MinX = Llegeix(l, "MinX", VALOR_ENVOLUPANT_BUIT);
        e.MaxX = Llegeix(l, "MaxX", -VALOR_ENVOLUPANT_BUIT);
        e.MinY = Llegeix(l, "MinY", VALOR_ENVOLUPANT_BUIT);
        e.MaxY = Llegeix(l, "MaxY", -VALOR_ENVOLUPANT_BUIT);
        const bool complet = TeValor(e.MinX) && TeValor(e.MaxX) && TeValor(e.MinY) && TeValor(e.MaxY);
        if (!complet && !l->es_taula)
        {
            // The order matters: a layer with any other level name tries the file header, so the
            // two database branches are reached only under this name. A series of sheets gets no
            // extent here, only the mark ambit_de_fulls.
            if (md->hierarchyLevel == NIVELL_JERARQUIC_CAPA && md->hierarchyLevelName != NOM_NIVELL_CAPA_FULL_DE_GEODATABASE)
                AmbitDeCapcalera(l, &e);
            else if (md->hierarchyLevel == NIVELL_JERARQUIC_CAPA && sde && ops_sde.DonaAmbitCapaSDE)
                ops_sde.DonaAmbitCapaSDE(sde, &e);
            else if (md->hierarchyLevel == NIVELL_JERARQUIC_CAPA && l->es_sdo && md->CapaBD &&
                     md->CapaBD->tipus == CAPA_BD_MD_SDO && md->CapaBD->capa)
                e = static_cast<const CAPA_SDO *>(md->CapaBD->capa)->AmbitCapa;
            else if (md->hierarchyLevel == NIVELL_JERARQUIC_SERIE && md->hierarchyLevelName == NOM_NIVELL_FULL)
                l->ambit_de_fulls = true;
        }
    }

    // Rasters and polygons need a positive width and height; for the other types a single point or
    // a vertical line, with equal bounds, is valid.
    if (objects == 'I' || objects == 'P')
    {
        ComprovaEix(l, &e.MinX, &e.MaxX, true, msg_general::MaxX_menor_igual_MinX_metadades);
        ComprovaEix(l, &e.MinY, &e.MaxY, true, msg_general::MaxY_menor_igual_MinY_metadades);
    }
    else
    {
        ComprovaEix(l, &e.MinX, &e.MaxX, false, msg_general::MaxX_menor_igual_MinX_metadades);
        ComprovaEix(l, &e.MinY, &e.MaxY, false, msg_general::MaxY_menor_MinY_metadades);
    }
    md->Ambit.toler_env = Llegeix(l, "toler_env", 0);
}

void LlegeixDatesContingut(LECTURA_MD *l)
{
    AMBIT &ambit = l->md->Ambit;
    char b[512];
    char *heap = nullptr;
    GPPS_QL(SECCIO_OVERVIEW, "ContentDate", "", b, sizeof b, l->rel, &heap);
    // The value is in the heap block when GPPS_QL hands one back, otherwise in the local buffer.
    // The block must outlive the parsing and is freed afterwards, which does nothing when it is
    // null.
    const char *valor = heap ? heap : b;
    if (!EsCadenaEnBlanc(valor))
    {
        // The old list is released and its count zeroed before parsing, so a text that cannot be
        // parsed leaves an empty list and a warning, not a dangling pointer. A blank key leaves
        // the list untouched.
        free(ambit.ContentDate);
        ambit.ContentDate = nullptr;
        ambit.nContentDate = 0;
        size_t n = 0;
        INTERVAL_DATES *dates =
            LlegeixLlistaIntervalsDates(&n, 0, nullptr, valor, SECCIO_OVERVIEW, "ContentDate", l->rel, nullptr, true);
        if (dates)
        {
            ambit.ContentDate = dates;
            ambit.nContentDate = static_cast<uint32_t>(n);
        }
        else
            l->mascara |= MD_LLEGIDA_AVIS;
    }
    free(heap);
    LlegeixQualitatREL(&ambit.QualitatTemporal, "EXTENT:TEMPORAL:QUALITY", l->rel);
}

// The reference system a database layer's server gives, for a ".rel" without its own.
void SistRefDeServidor(LECTURA_MD *l)
{
    // The caller must have checked that the database layer, its handle and the server functions
    // used here are not null; nothing is tested again.
    METADADES_CAPA *md = l->md;
    SIST_REF_HORITZONTAL &s = md->SistRefHoritzontal;
    char id[80] = "";
    if (md->CapaBD->tipus == CAPA_BD_MD_SDO)
        DonaOperacionsCapaSDO().DonaSistRefCapaSDO(static_cast<CAPA_SDO *>(md->CapaBD->capa), id);
    else
    {
        CAPA_SDE *sde = static_cast<CAPA_SDE *>(md->CapaBD->capa);
        const OPERACIONS_LECTOR_CAPA_SDE &ops = DonaOperacionsLectorCapaSDE();
        if (sde->TipusCapa == 1)
            ops.DonaSistRefRasterSDE(sde, id);
        else if (ops.DonaSistRefCapaSDE(sde, id) != 0)
        {
            l->mascara |= MD_LLEGIDA_SIST_REF;
            // Nothing came from the server: the layer's coordinates are taken as plain ones.
            if (EsCadenaEnBlanc(id)) CopiaCadenaLimitada(id, NOM_SIST_REF_PLA, sizeof id);
        }
    }
    CopiaCadenaLimitada(s.HorizontalSystemIdentifier, id, sizeof s.HorizontalSystemIdentifier);
    // The comparison is exact, case included. These two names get unknown units "?"; any other
    // identifier is taken as cartographic, with "?" only when no units are found for it.
    if (strcmp(id, "plane") == 0 || strcmp(id, "Grafic-KeraXon") == 0)
    {
        s.HorizontalSystemDefinition = strcmp(id, "plane") == 0 ? SIST_REF_LOCAL : SIST_REF_GRAFIC;
        CopiaCadenaLimitada(s.unitats, "?", sizeof s.unitats);
    }
    else
    {
        s.HorizontalSystemDefinition = SIST_REF_CARTOGRAFIC;
        const char *unitats = DonaUnitatsSistRefEstatic(id, nullptr);
        CopiaCadenaLimitada(s.unitats, unitats && unitats[0] ? unitats : "?", sizeof s.unitats);
    }
    CopiaCadenaLimitada(s.unitatsY, s.unitats, sizeof s.unitatsY);
    s.FactorDistorsio = 1.0;
    s.OrigenUnitats = 0;
    // A graphic system skips this block: its resolution fields and horizontal quality are left as
    // they were.
    if (s.HorizontalSystemDefinition != SIST_REF_GRAFIC)
    {
        s.resolution = s.ResolutionY = 0;
        s.ResolutionUnits[0] = '\0';
        s.EquivalentScaleDenominator = 0;
        s.OrigenResolution = 0;
        LlegeixQualitatREL(&s.qualitat, SECCIO_QUALITAT_SIST_REF_HORITZONTAL, l->rel);
    }
    LlegeixCadenaINI(SECCIO_SIST_REF_VERTICAL, "unitats", "?", md->SistRefVertical.unitats,
                     sizeof md->SistRefVertical.unitats, l->rel);
    LlegeixQualitatREL(&md->SistRefVertical.qualitat, SECCIO_QUALITAT_SIST_REF_VERTICAL, l->rel);
}

// False: the reading ends (internal error).
bool LlegeixSistemesReferencia(LECTURA_MD *l)
{
    // Picks the file or server that gives the system. The database cases come before the node and
    // polygon ones, so that a database layer is not sent to an arc file.
    METADADES_CAPA *md = l->md;
    const uint8_t objects = md->DescripcioGeneral.objects;
    // A database layer's system comes from its server unless its link names one, whatever it holds.
    if (md->hierarchyLevel == NIVELL_JERARQUIC_CAPA && l->es_sdo && md->CapaBD &&
        md->CapaBD->tipus == CAPA_BD_MD_SDO && md->CapaBD->capa &&
        DonaOperacionsCapaSDO().DonaSistRefCapaSDO && !ExisteixSeccioINI(SECCIO_SIST_REF_HORITZONTAL, l->rel))
        SistRefDeServidor(l);
    else if (md->hierarchyLevel == NIVELL_JERARQUIC_CAPA && l->es_sde && md->CapaBD &&
             md->CapaBD->tipus == CAPA_BD_MD_SDE && md->CapaBD->capa &&
             DonaOperacionsLectorCapaSDE().DonaSistRefCapaSDE &&
             DonaOperacionsLectorCapaSDE().DonaSistRefRasterSDE &&
             !ExisteixSeccioINI(SECCIO_SIST_REF_HORITZONTAL, l->rel))
        SistRefDeServidor(l);
    else if (md->hierarchyLevel == NIVELL_JERARQUIC_CAPA && (l->es_sde || l->es_sdo))
        l->mascara |= LlegeixSistRefMD(l->rel, md, l->flags);
    else if (md->hierarchyLevel == NIVELL_JERARQUIC_CAPA && objects == 'N')
    {
        // The five characters replaced are the suffix letter and ".rel": "riusN.rel" has 9, keeps
        // "rius" and becomes "riusA.rel". A shorter path would make the subtraction wrap around.
        size_t longitud = strlen(l->rel);
        if (longitud < 5)
        {
            ErrorIntern(__LINE__, MODUL);
            l->mascara |= MD_LLEGIDA_SENSE_MEMORIA | MD_LLEGIDA_NO_USABLE;
            return false;
        }
        std::string arcs = std::string(l->rel, longitud - 5) + "A.rel";
        l->mascara |= LlegeixSistRefMD(arcs.c_str(), md, l->flags);
    }
    else if (md->hierarchyLevel == NIVELL_JERARQUIC_CAPA && objects == 'P')
    {
        const char *rel_arcs = l->arc_source_usable
                                   ? DonaNomFitxerRel(md->DescripcioGeneral.AspectesTecnics.ArcSource, nullptr, true)
                                   : nullptr;
        // Without the ".rel" of its arcs a polygon layer has no source for its system: the record
        // is marked unusable, yet the function still returns true and the tables are read.
        if (rel_arcs && !EsCadenaEnBlanc(rel_arcs))
        {
            // An own copy, so that the name does not depend on the buffer DonaNomFitxerRel
            // returned while the other ".rel" is being read.
            std::string copia = rel_arcs;
            l->mascara |= LlegeixSistRefMD(copia.c_str(), md, l->flags);
        }
        else
            l->mascara |= MD_LLEGIDA_NO_USABLE;
    }
    else
        l->mascara |= LlegeixSistRefMD(l->rel, md, l->flags);

    if (objects == 'I')
    {
        const ENVOLUPANT &e = md->Ambit.EXTENT;
        const double envolupant[4] = {e.MinX, e.MaxX, e.MinY, e.MaxY};
        ASPECTES_TECNICS_MD &a = md->DescripcioGeneral.AspectesTecnics;
        // Has to come last: it combines the extent set by LlegeixAmbit with the horizontal units
        // just read, and may add bits to the mask.
        CalculaCostatCella(&a.CellX, &a.CellY, envolupant, a.columns, a.rows, md->SistRefHoritzontal.unitats,
                           &l->mascara, nullptr);
    }
    return true;
}
} // namespace

// The extent goes first because the cell size is computed from it in the last step. False stops
// LlegeixSeccionsMD before the tables; unusable data alone does not.
bool LlegeixAmbitISistRefMD(LECTURA_MD *l)
{
    LlegeixAmbit(l);
    if (!(l->flags & LLEGEIX_MD_SENSE_DATES_NIVELL2)) LlegeixDatesContingut(l);
    return LlegeixSistemesReferencia(l);
}

void LlegeixTaulesMD(LECTURA_MD *l)
{
    METADADES_CAPA *md = l->md;
    if (l->flags & LLEGEIX_MD_SENSE_TAULES) return;
    if (md->hierarchyLevel == NIVELL_JERARQUIC_SERIE && md->hierarchyLevelName == NOM_NIVELL_FULL) return;
    uint32_t opcions = 0;
    if (l->flags & LLEGEIX_MD_SUFIX_PRIMER) opcions |= OPCIO_TAULA_SUFIX_PRIMER;
    if (l->flags & LLEGEIX_MD_SENSE_EXPRESSIONS) opcions |= REL_LLEGEIX_SENSE_EXPRESSIONS;

    if (md->DescripcioGeneral.objects == 'I')
    {
        // When the reading uses the layer's own ".rel", a missing section just means no table. In
        // the other cases the section is required, and here 0 is the failure.
        if (!l->rel_propi || ExisteixSeccioINI("ATTRIBUTE_DATA", l->rel))
            if (LlegeixTaulaREL("ATTRIBUTE_DATA", &md->TaulaBD, nullptr, 0, l->rel, md, opcions) == 0)
                l->mascara |= MD_LLEGIDA_SENSE_TAULA | MD_LLEGIDA_NO_USABLE;
        return;
    }
    if (l->rel_propi && !ExisteixSeccioINI("TAULA_PRINCIPAL", l->rel)) return;
    if (l->es_taula || l->es_sde || l->es_sdo || md->hierarchyLevelName == NOM_NIVELL_CAPA_FULL_PNT_DE_TAULA ||
        md->hierarchyLevel == NIVELL_JERARQUIC_SERIE)
        opcions |= REL_LLEGEIX_TOLERANT;
    if (md->hierarchyLevelName == NOM_NIVELL_SERIE) opcions |= REL_LLEGEIX_NOMES_ESTRUCTURA;
    // LlegeixSeccionsMD skips the reference systems when rel_propi is set, so the record has no
    // units from that step to pass on.
    const char *unitats = l->rel_propi ? "?" : md->SistRefHoritzontal.unitats;
    // Unlike LlegeixTaulaREL above, failure here is a negative result, and 0 is accepted.
    if (LlegeixTaulaPrincipalREL(l->rel, &md->TaulaBD, unitats, opcions, md) < 0)
        l->mascara |= MD_LLEGIDA_SENSE_TAULA | MD_LLEGIDA_NO_USABLE;
}
