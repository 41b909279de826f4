// GeoTIFF georeference into a raster metadata record.
#include "formats/tiff_georeference.h"

#include "docrel/raster_doc.h"
#include "formats/tiff_reader.h"
#include "general/ini.h"
#include "general/library_state.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/units.h"
#include "img/band_set_fields.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "refsys/refsys_tables.h"
#include "rel/metadata_record.h"
#include "rel/metadata_setters.h"
#include "rel/spatial_reference_sections.h"
#include "rel/technical_comments.h"
#include "rel/world_files.h"
#include "win32/codepages.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
BANDA_RASTER *Banda0(METADADES_CAPA *md)
{
    // The type must be checked before the cast, because the table pointer is untyped. Callers test
    // the result for null.
    if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES) return nullptr;
    return DonaBandaConjunt(static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula), 0);
}

bool EsZero(double v)
{
    // The second bound, about 5.6e-15, is the tighter one and decides: 1e-15 is zero, 1e-12 is
    // not.
    return std::fabs(v) <= 1e-9 && std::fabs(v) <= 25 * DBL_EPSILON;
}

// Maximum X and minimum Y from the minimum X, the maximum Y and the cells.
void CompletaAmbit(BANDA_RASTER *b)
{
    // MinX, MaxY and the cell sizes must be set beforehand. With MinX 500000, 100 columns and a
    // cell of 30, MaxX is 503000. With no columns or rows the extent collapses onto the known
    // edge.
    ENVOLUPANT &e = b->ambit.EXTENT;
    e.MaxX = b->columns >= 1 ? e.MinX + b->columns * b->CellX : e.MinX;
    e.MinY = b->rows >= 1 ? e.MaxY - b->rows * b->CellY : e.MaxY;
}

// The world file beside band 0's own file.
bool MonDeBanda(METADADES_CAPA *md, BANDA_RASTER *b)
{
    // The reader fills the extent and the cell sizes of the band directly. Its geographic flag
    // then picks the default reference system.
    ENVOLUPANT &e = b->ambit.EXTENT;
    uint8_t geografic = 0;
    if (!LlegeixFitxerMon(b->NomFitxer, b->columns, b->rows, &e.MinX, &e.MaxX, &e.MinY, &e.MaxY, &b->CellX,
                          &b->CellY, &geografic))
        return false;
    AssignaSistRefPerDefecteMD(md, geografic != 0);
    return true;
}

// A value of [Metrica] in the parameter file in use, else the default.
void Metrica(const char *clau, const char *defecte, char *desti, size_t mida)
{
    if (FITXER_PARAMETRES)
        LlegeixCadenaINI("Metrica", clau, defecte, desti, mida, FITXER_PARAMETRES);
    else
        CopiaCadenaLimitada(desti, defecte, mida);
}
} // namespace

void AssignaSistRefDesDeClausGeoTIFF(const DESCRIPCIO_TIFF *d, METADADES_CAPA *md)
{
    if (!d || !md) return;
    SIST_REF_HORITZONTAL &s = md->SistRefHoritzontal;
    // Only a blank or plane system is replaced; one already assigned is kept and the keys can then
    // affect just the units.
    if (EsCadenaEnBlanc(s.HorizontalSystemIdentifier) ||
        KxIgualsSenseCas1252(s.HorizontalSystemIdentifier, NOM_SIST_REF_PLA))
    {
        char id[MIDA_ID_SIST_REF_MD];
        uint16_t codi = 0;
        // A projected code wins over a geographic one. 32767, user-defined in GeoTIFF, also blocks
        // the geographic code, so the default is used. With no projected key, geographic 4326
        // gives "EPSG:4326".
        if (d->ProjectedCSTypeGeoKey >= 1 && d->ProjectedCSTypeGeoKey <= 32766)
            codi = d->ProjectedCSTypeGeoKey;
        else if (d->ProjectedCSTypeGeoKey != 32767 && d->GeographicTypeGeoKey >= 4200 &&
                 d->GeographicTypeGeoKey <= 4999)
            codi = d->GeographicTypeGeoKey;
        if (codi)
        {
            snprintf(id, sizeof id, "EPSG:%hu", codi);
            // The identifier is looked up and rewritten in place; if that fails, the bare number
            // is stored.
            if (!DonaIdGeodesOficial(id, sizeof id, nullptr, 0)) snprintf(id, sizeof id, "%hu", codi);
        }
        else
            Metrica("RefSystem", "UTM-31N-ETRS89", id, sizeof id);
        AssignaSistRefMD(md, id);
        // s refers to the layer record, so after the assignment above it holds the units of the
        // new system, which band 0 takes for its resolution.
        if (BANDA_RASTER *b = Banda0(md)) CopiaCadenaLimitada(b->ResolutionUnits, s.unitats, sizeof b->ResolutionUnits);
    }
    // Runs also when the system was kept. A known unit ends here; the linear units key serves only
    // an unknown or pixel unit.
    if (!EsUnitatDesconegudaOPixel(s.unitats)) return;
    const uint16_t u = d->ProjLinearUnitsGeoKey;
    // No key takes the configured default, "m" if there is none. 9001 becomes "EPSG:9001" and is
    // then normalised in place; a number outside 9000 to 9199 is stored bare.
    if (u == 0)
        Metrica("RefUnits", "m", s.unitats, sizeof s.unitats);
    else if (u >= 9000 && u <= 9199)
    {
        snprintf(s.unitats, sizeof s.unitats, "EPSG:%hu", u);
        NormalitzaUnitatLongitud(s.unitats, sizeof s.unitats);
    }
    else
        snprintf(s.unitats, sizeof s.unitats, "%hu", u);
}

// Tries three sources in turn: scale with tie point, a transformation without rotation, and a
// world file. Nothing is done without a description or a first band.
void GeoreferenciaMDDesDeTIFF(const DESCRIPCIO_TIFF *d, METADADES_CAPA *md, const PAS_FITXER_MON_TIFF *pas_mon)
{
    BANDA_RASTER *b = Banda0(md);
    if (!d || !b) return;
    ENVOLUPANT &e = b->ambit.EXTENT;
    // Equality, not a bit test: exactly these two flags must be set, and any further one leads to
    // the transformation below.
    if (d->GeoFlags == (TIFF_GEO_ESCALA | TIFF_GEO_PUNT_LLIGAM))
    {
        b->CellX = d->PixelScaleX;
        b->CellY = d->PixelScaleY;
        b->resolution = d->PixelScaleX;
        CantoEscalaIPuntLligamTIFF(d, &e.MinX, &e.MaxY);
        CompletaAmbit(b);
        AssignaSistRefDesDeClausGeoTIFF(d, md);
        return;
    }
    const double *t = d->ModelTransformation;
    // The matrix is read by rows of four: t[0] and t[5] are the cell sizes, t[3] and t[7] the
    // upper left corner. X must grow and Y must fall along the image. The negated comparisons also
    // refuse NaN.
    const bool sense_transformacio = EsZero(t[0]) || !(t[0] > 0) || EsZero(t[5]) || !(t[5] < 0);
    // Rotation is looked for only when both scales are usable, so a matrix with a zero diagonal
    // counts as no transformation and adds no line.
    const bool amb_rotacio = !sense_transformacio && (!EsZero(t[1]) || !EsZero(t[4]));
    bool via_transformacio = false;
    if (sense_transformacio || amb_rotacio)
    {
        // A rotated matrix is not applied: the comment records it and the world file is tried
        // instead.
        if (amb_rotacio)
            AfegeixLiniaTextIdioma(&md->DescripcioGeneral.AspectesTecnics.comment,
                                   DonaTextMissatge(msg_general::TIFF_transformacio_amb_rotacio).c_str(), "\r\n", 0);
        if (pas_mon && pas_mon->base)
            LlegeixFitxerMonTIFF(md, pas_mon->base, pas_mon->directori);
        else
            MonDeBanda(md, b);
    }
    else
    {
        b->CellX = t[0];
        // The record keeps a positive cell height, so -30 in the matrix becomes 30.
        b->CellY = -t[5];
        b->resolution = t[0];
        e.MinX = t[3];
        e.MaxY = t[7];
        CompletaAmbit(b);
        via_transformacio = true;
    }
    const bool constructor = pas_mon && pas_mon->base;
    // The keys are skipped when the world file was sought through pas_mon, so the default system
    // set there stands.
    if ((d->GeoFlags & TIFF_GEO_ESCALA) && (via_transformacio || !constructor)) AssignaSistRefDesDeClausGeoTIFF(d, md);
}

// Returns 0 when the world file was read and 1 otherwise; on failure the resolution and reference
// system are left alone.
int LlegeixFitxerMonTIFF(METADADES_CAPA *md, const char *cami, const char *directori)
{
    BANDA_RASTER *b = Banda0(md);
    if (!b || !cami) return 1;
    char imatge[MIDA_CAMI];
    CopiaCadenaLimitada(imatge, cami, sizeof imatge);
    AsseguraExtensioTIF(imatge);
    // With a directory, only the file name of the path is kept and resolved against it. The name
    // goes through a second buffer, as source and destination would otherwise be the same.
    if (directori)
    {
        char nom[MIDA_CAMI];
        CopiaNomFitxerDeCami(nom, sizeof nom, imatge);
        CopiaCadenaLimitada(imatge, nom, sizeof imatge);
        ResolCamiRelatiu(directori, imatge, false);
    }
    ENVOLUPANT &e = b->ambit.EXTENT;
    uint8_t geografic = 0;
    if (!LlegeixFitxerMon(imatge, b->columns, b->rows, &e.MinX, &e.MaxX, &e.MinY, &e.MaxY, &b->CellX, &b->CellY,
                          &geografic))
        return 1;
    AssignaSistRefPerDefecteMD(md, geografic != 0);
    b->resolution = b->CellX;
    return 0;
}

// Works in place and returns the same pointer. The buffer must hold MIDA_CAMI characters, the
// limit used for appending. "photo.TIFF" stays as it is, while "scan.v2" becomes "scan.v2.tif".
char *AsseguraExtensioTIF(char *cami)
{
    if (!cami) return nullptr;
    char ext[7];
    const char *e = DonaExtensio(ext, sizeof ext, cami);
    if (!e || (!KxIgualsSenseCas1252(e, "tif") && !KxIgualsSenseCas1252(e, "tiff")))
        AfegeixCadenaLimitada(cami, ".tif", MIDA_CAMI);
    return cami;
}

// Needs columns and rows already set. The extent is counted in cells from zero, so 400 by 300
// cells span 0 to 400 and 0 to 300, which agrees with a resolution of "1" in pixels.
void AssignaDocRasterSenseGeoref(DOC_RASTER *doc)
{
    if (!doc) return;
    CopiaCadenaLimitada(doc->ref_system, "plane", sizeof doc->ref_system);
    CopiaCadenaLimitada(doc->ref_units, "pixels", sizeof doc->ref_units);
    doc->unit_dist = 1.0f;
    doc->min_X = 0;
    doc->max_X = doc->columns;
    doc->min_Y = 0;
    doc->max_Y = doc->rows;
    CopiaCadenaLimitada(doc->posn_error, "unknown", sizeof doc->posn_error);
    CopiaCadenaLimitada(doc->resolution, "1", sizeof doc->resolution);
    CopiaCadenaLimitada(doc->value_units, "unknown", sizeof doc->value_units);
    CopiaCadenaLimitada(doc->value_error, "unknown", sizeof doc->value_error);
    CopiaCadenaLimitada(doc->flag_value, "none", sizeof doc->flag_value);
    doc->flag_defined = 0;
    CopiaCadenaLimitada(doc->flag_defn, "none", sizeof doc->flag_defn);
}
