// TIFF queries and the raster record of a TIFF without ".rel".
#include "formats/tiff_metadata.h"

#include "docrel/doc_comments_lineage.h"
#include "docrel/metadata_doc_texts.h"
#include "formats/tiff_exif_metadata.h"
#include "formats/tiff_georeference.h"
#include "formats/tiff_reader.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "img/band_set_fields.h"
#include "img/image_metadata.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/band_summary.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_setters.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The description of a file, released on every road.
struct LECTURA_TIFF
{
    // Zeroed at the start because InitImageFileHeader, which every read runs first, frees the
    // description's lists before it sets the defaults; indeterminate pointers would reach free
    // there or in the destructor.
    DESCRIPCIO_TIFF d{};
    ~LECTURA_TIFF() { FreeImageFileHeader(&d); }
};

// Reads the file; false after the reader's message and the read-failure report.
bool Llegeix(const char *cami, DESCRIPCIO_TIFF *d)
{
    const int16_t r = ReadImageFileHeader(cami, d);
    if (r == 0) return true;
    // For a file that cannot be opened the reader has already shown a message with the path, so no
    // second one follows.
    if (r != TIFF_NO_OBERT)
        MostraErrorFormat("%s= %d\n", DonaTextMissatge(msg_general::Error_llegint_fitxer_TIFF).c_str(), r);
    return false;
}

// Dots per inch of a resolution in the description's unit.
double DPI(const DESCRIPCIO_TIFF *d, uint16_t resolucio)
{
    // Units 2 and 3 are the inch and the centimetre. InitImageFileHeader presets 300 and the inch,
    // so a file without resolution tags answers 300, not 0.
    if ((d->ResolutionUnit != 2 && d->ResolutionUnit != 3) || resolucio == 0) return 0;
    // The reader keeps the integer quotient of the tag, so 11811/100 per centimetre arrives as 118
    // and gives 118 * 2.54 = 299.72.
    return resolucio * (d->ResolutionUnit == 3 ? 2.54 : 1.0);
}

// Where DPI would answer 0, the band's field is left as it was, so an unknown resolution is not
// recorded as zero.
void PosaDPI(const DESCRIPCIO_TIFF *d, BANDA_RASTER *b)
{
    if (d->ResolutionUnit != 2 && d->ResolutionUnit != 3) return;
    if (d->XResolution != 0) b->ResolucioEscanneig_DPI = DPI(d, d->XResolution);
    if (d->YResolution != 0) b->ResolucioEscanneig_Y_DPI = DPI(d, d->YResolution);
}

// An index past the end falls back to the last value: with the list {16} and i = 2, n - 1 = 0 is
// read and the answer is 16. The default serves a missing or empty list.
template <typename T> T DeLlista(const T *llista, uint32_t n, uint32_t i, T defecte)
{
    if (!llista || n == 0) return defecte;
    return llista[i < n ? i : n - 1];
}

// Null when the record's table is not a band set. Records just built by CreaMDImatge are used
// without testing this; a donor's must be tested, since its table can be of another kind.
CONJUNT_BANDES *Bandes(METADADES_CAPA *md)
{
    return md && md->TaulaBD.tipus == TAULA_BD_BANDES ? static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula) : nullptr;
}

// Band 0 takes the donor's extent, cells, accuracies, resolution, no data and joined table.
// False when the joined table cannot be copied (message 264).
bool PrenDonant(METADADES_CAPA *md, METADADES_CAPA *donant)
{
    BANDA_RASTER *b = Bandes(md)->bandes;
    CopiaCadenaLimitada(md->Identificacio.DatasetTitle[0], donant->Identificacio.DatasetTitle[0],
                        sizeof md->Identificacio.DatasetTitle[0]);
    // The identifier travels through a local copy, so AssignaSistRefMD is not handed a pointer
    // into the very record it works on.
    char id[MIDA_ID_SIST_REF_MD];
    CopiaCadenaLimitada(id, donant->SistRefHoritzontal.HorizontalSystemIdentifier, sizeof id);
    CopiaCadenaLimitada(md->SistRefHoritzontal.HorizontalSystemIdentifier, id, sizeof id);
    CopiaCadenaLimitada(md->SistRefHoritzontal.unitats, donant->SistRefHoritzontal.unitats,
                        sizeof md->SistRefHoritzontal.unitats);
    AssignaSistRefMD(md, id);
    CONJUNT_BANDES *c = Bandes(donant);
    BANDA_RASTER *db = c && c->n_bandes ? c->bandes : nullptr;
    // A donor without bands still gives its title, reference system and accuracies; what needs a
    // band is skipped here and after the accuracies.
    if (db)
    {
        b->ambit.EXTENT = db->ambit.EXTENT;
        b->CellX = db->CellX;
        b->CellY = db->CellY;
        b->resolution = db->resolution;
        b->ResolutionY = db->ResolutionY;
    }
    md->SistRefHoritzontal.resolution = donant->SistRefHoritzontal.resolution;
    // The units passed are the record's own, which already hold the donor's from the copy above;
    // moving this call before that copy would pair the accuracy with the old units.
    AfegeixPrecisioPosicional(&b->QualitatHoritzontal, DonaTextQualitatHoritzontal(donant, 0),
                              md->SistRefHoritzontal.unitats);
    AfegeixPrecisioValors(&b->Qualitat, DonaTextQualitatValorsBanda(donant, 0), b->unitats);
    if (!db) return true;
    AssignaNoDataBanda(md, 0, db->TeNODATA, db->ValorNODATA, db->NODATADef);
    // Just the first joined table is taken, however many the donor's band has.
    if (db->visible != BANDA_AMB_TAULES_JOIN || db->NJoinTaules == 0 || !db->JoinTaules) return true;
    TAULA_BD *taula = static_cast<TAULA_BD *>(calloc(1, sizeof(TAULA_BD)));
    // The copy is completed before the band's present tables are released, so a failure leaves the
    // band's join fields as they were.
    if (!taula || CopiaTaulaBD(taula, &db->JoinTaules[0]) != 0)
    {
        free(taula);
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    if (b->visible == BANDA_AMB_TAULES_JOIN)
    {
        for (uint32_t i = 0; i < b->NJoinTaules; i++)
            AlliberaTaulaBD(&b->JoinTaules[i]);
        free(b->JoinTaules);
    }
    // The band now owns the one-element array, and the count and the visible mode must change with
    // it: the release above relies on all three agreeing.
    b->JoinTaules = taula;
    b->NJoinTaules = 1;
    b->visible = BANDA_AMB_TAULES_JOIN;
    return true;
}

// Band 0's no data from the GDAL_NODATA text. 0, or the refusal of the text.
int NoDataBanda0(METADADES_CAPA *md, const DESCRIPCIO_TIFF *d)
{
    if (d->NoData)
        return AssignaNoDataBandaDeText(md, 0, 1, d->NoData, DonaTextMissatge(msg_general::T_NoData_GDAL).c_str());
    return AssignaNoDataBandaDeText(md, 0, 0, nullptr, nullptr);
}
} // namespace

// The out values are written after a successful read, so on failure they keep what the caller had
// in them.
int DonaMidaImatgeTIFF(const char *cami, uint32_t *columnes, uint32_t *files, uint32_t *bandes, double *dpi_x,
                       double *dpi_y)
{
    LECTURA_TIFF t;
    if (!Llegeix(cami, &t.d)) return 1;
    if (dpi_x) *dpi_x = DPI(&t.d, t.d.XResolution);
    if (dpi_y) *dpi_y = DPI(&t.d, t.d.YResolution);
    if (bandes) *bandes = t.d.SamplesPerPixel;
    if (columnes) *columnes = t.d.ImageWidth;
    if (files) *files = t.d.ImageLength;
    return 0;
}

int8_t DonaTipusDadesDescripcioTIFF(const DESCRIPCIO_TIFF *d, uint32_t banda)
{
    if (!d) return 15;
    // Integer division: 1-bit samples give 0 and 12-bit samples give 1, and neither matches a size
    // below, so both end as 15.
    const uint32_t bytes = DeLlista<uint16_t>(d->BitsPerSample, d->BitsPerSampleCount, banda, 1) / 8;
    // Formats 1, 2 and 3 are unsigned, signed and floating point; a missing list counts as
    // unsigned. Signed 16-bit samples, for instance, give 2 bytes and code 25.
    switch (DeLlista<uint16_t>(d->SampleFormat, d->SampleFormatCount, banda, 1))
    {
    case 1: return bytes == 2 ? 55 : 15;
    case 2: return bytes == 2 ? 25 : bytes == 4 ? 35 : 15;
    case 3: return bytes == 4 ? 45 : bytes == 8 ? 85 : 15;
    default: return 15;
    }
}

int8_t DonaTipusDadesImatgeTIFF(const char *cami, uint32_t banda)
{
    if (!cami) return 15;
    LECTURA_TIFF t;
    if (!Llegeix(cami, &t.d)) return 15;
    return DonaTipusDadesDescripcioTIFF(&t.d, banda);
}

int LlegeixMDImatgeTIFF(const char *cami, METADADES_CAPA **md)
{
    if (!cami || !md) return 1;
    LECTURA_TIFF t;
    const DESCRIPCIO_TIFF *d = &t.d;
    if (!Llegeix(cami, &t.d)) return 1;
    // Sizes that no raster record can hold.
    if (d->ImageWidth > INT32_MAX || d->ImageLength > INT32_MAX || d->SamplesPerPixel == 0)
    {
        MostraErrorFormat("%s= %d\n", DonaTextMissatge(msg_general::Error_llegint_fitxer_TIFF).c_str(),
                          TIFF_ENTRADA_REFUSADA);
        return 1;
    }
    // The type code comes from sample 0 alone. The casts to int32_t rely on the size check above.
    METADADES_CAPA *nou = CreaMDImatge(1, nullptr, nullptr, d->SamplesPerPixel, cami,
                                       static_cast<int32_t>(d->ImageWidth), static_cast<int32_t>(d->ImageLength), 1,
                                       DonaTipusDadesDescripcioTIFF(d, 0), nullptr);
    if (!nou)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    CONJUNT_BANDES *c = Bandes(nou);
    BANDA_RASTER *b0 = c->bandes;
    GeoreferenciaMDDesDeTIFF(d, nou, nullptr);
    // A refused no-data text does not stop the import: the result is not looked at.
    NoDataBanda0(nou, d);
    // The georeference and no-data steps above fill band 0, so they must come before this loop,
    // which hands the results to the other bands.
    for (uint32_t i = 1; i < c->n_bandes; i++)
    {
        BANDA_RASTER *b = &c->bandes[i];
        b->ambit.EXTENT = b0->ambit.EXTENT;
        b->CellX = b0->CellX;
        b->CellY = b0->CellY;
        AssignaNoDataBandaDeText(nou, i, b0->TeNODATA, b0->TextNODATA, b0->NODATADef);
    }
    for (uint32_t i = 0; i < c->n_bandes; i++)
        PosaDPI(d, &c->bandes[i]);
    ActualitzaMDDesDeBandes(nou);
    AfegeixTextsTIFFAMD(d, nou);
    // The caller's pointer is set after this last step that can fail; until then the record
    // belongs to this function and is released here.
    if (!AfegeixInfoEXIFGPSAMD(d, nou))
    {
        AlliberaMetaDades(nou);
        return 1;
    }
    *md = nou;
    return 0;
}

METADADES_CAPA *CreaMDImatgeTIFFPerMostra(DESCRIPCIO_TIFF *d, uint8_t rle, int32_t bytes, char *titol, double minim,
                                          double maxim, const char *cami, const char *base_mon,
                                          const char *directori_mon, const char *donant)
{
    if (!d) return nullptr;
    // Without a SampleFormat list the samples count as unsigned, the same default as in
    // DonaTipusDadesDescripcioTIFF.
    const uint16_t format = d->SampleFormat && d->SampleFormatCount ? d->SampleFormat[0] : 1;
    std::string nom;
    switch (bytes)
    {
    case 1: nom = "byte"; break;
    // Any format but 1 counts as signed here, and any but 3 as "long" for 4 bytes. Two bytes of
    // format 1 with rle set end as "uinteger-RLE".
    case 2: nom = format == 1 ? "uinteger" : "integer"; break;
    case 4: nom = format == 3 ? "real" : "long"; break;
    case 8:
        if (rle && format != 3) return nullptr;
        nom = "double";
        break;
    default: return nullptr;
    }
    if (rle) nom += "-RLE";
    return CreaMDImatgeTIFFAmbTipus(d, nom.c_str(), titol, minim, maxim, cami, base_mon, directori_mon, donant);
}

METADADES_CAPA *CreaMDImatgeTIFFAmbTipus(DESCRIPCIO_TIFF *d, const char *nom_tipus, char *titol, double minim,
                                         double maxim, const char *cami, const char *base_mon,
                                         const char *directori_mon, const char *donant)
{
    const TIPUS_DADA_RASTER *tipus = nullptr;
    if (!d || !nom_tipus || !DonaTipusDadaDeNom(&tipus, nom_tipus))
    {
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    // Checked before the casts below, where 2147483648 columns would no longer fit an int32_t.
    if (d->ImageWidth > INT32_MAX || d->ImageLength > INT32_MAX) return nullptr;
    // "plane" and "pixels" are the values that the geokey step treats as still open, so it can
    // replace them unless a donor has done so first.
    METADADES_CAPA *md = CreaMDImatge(1, "plane", "pixels", 1, cami, static_cast<int32_t>(d->ImageWidth),
                                      static_cast<int32_t>(d->ImageLength), 1, tipus->codi, nullptr);
    if (!md)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    BANDA_RASTER *b = Bandes(md)->bandes;
    b->estadistiques.minim = minim;
    b->estadistiques.maxim = maxim;
    // Set before the donor step, because PrenDonant passes these units along with the donor's
    // value accuracy.
    CopiaCadenaLimitada(b->unitats, "DN", sizeof b->unitats);
    if (donant)
    {
        METADADES_CAPA *dmd = nullptr;
        const uint32_t mascara = LlegeixMetaDades(donant, &dmd, nullptr, 0);
        // An unreadable or unusable donor is not an error: the record is completed from the TIFF
        // alone.
        if (dmd && !(mascara & MD_LLEGIDA_NO_USABLE))
        {
            // The asterisk also makes the title step below skip its copy, so the donor's title
            // stays. The buffer needs room for two bytes.
            if (titol) strcpy(titol, "*");
            if (!PrenDonant(md, dmd))
            {
                AlliberaMetaDades(dmd);
                AlliberaMetaDades(md);
                return nullptr;
            }
        }
        AlliberaMetaDades(dmd);
    }
    if (titol && strcmp(titol, "*") != 0)
        CopiaCadenaLimitada(md->Identificacio.DatasetTitle[0], titol, sizeof md->Identificacio.DatasetTitle[0]);
    PosaDPI(d, b);
    // A null base would select the image-import road of the world-file step, so a missing one is
    // passed as an empty string.
    const PAS_FITXER_MON_TIFF pas{base_mon ? base_mon : "", directori_mon};
    GeoreferenciaMDDesDeTIFF(d, md, &pas);
    AfegeixTextsTIFFAMD(d, md);
    // A refused text is removed from the caller's description too, after AfegeixTextsTIFFAMD has
    // had it. The pointer is cleared so that FreeImageFileHeader does not free it again.
    if (NoDataBanda0(md, d) != 0 && d->NoData)
    {
        free(d->NoData);
        d->NoData = nullptr;
    }
    ActualitzaMDDesDeBandes(md);
    if (!AfegeixInfoEXIFGPSAMD(d, md))
    {
        AlliberaMetaDades(md);
        return nullptr;
    }
    return md;
}
