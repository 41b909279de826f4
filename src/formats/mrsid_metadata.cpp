// The metadata record of a MrSID or JPEG 2000 image that has no ".rel" file.
#include "formats/mrsid_images.h"

#include "general/message_boxes.h"
#include "general/message_format.h"
#include "img/extent.h"
#include "img/image_metadata.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "refsys/refsys_tables.h"
#include "refsys/refsys_units.h"
#include "rel/band_summary.h"
#include "rel/metadata_record.h"
#include "rel/world_files.h"

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <strings.h>

namespace
{
bool IgualsRelatiu(double a, double b)
{
    return std::fabs(a - b) <= std::max(std::fabs(a), std::fabs(b)) * 25 * FLT_EPSILON;
}

// The first value of an integer record of value type 1 to 6.
bool ValorEnter(uint32_t tipus, const void *valors, unsigned long *v)
{
    // Each case reads no more bytes than its type has. Other types leave `*v` unset and return
    // false, and the caller then skips the record.
    switch (tipus)
    {
    case LTIC_METADATA_UINT8: *v = *static_cast<const uint8_t *>(valors); return true;
    case LTIC_METADATA_SINT8: *v = static_cast<unsigned long>(*static_cast<const int8_t *>(valors)); return true;
    case LTIC_METADATA_UINT16: *v = *static_cast<const uint16_t *>(valors); return true;
    case LTIC_METADATA_SINT16: *v = static_cast<unsigned long>(*static_cast<const int16_t *>(valors)); return true;
    case LTIC_METADATA_UINT32: *v = *static_cast<const uint32_t *>(valors); return true;
    case LTIC_METADATA_SINT32: *v = static_cast<unsigned long>(*static_cast<const int32_t *>(valors)); return true;
    default: return false;
    }
}
} // namespace

// Builds the record in a fixed order: reference system, new record, georeference of the first
// band, copy to the other bands, summary. The image stays open until its extent and resolution
// have been used, and every return after the opening closes it.
int LlegeixMDImatgeMrSID(const char *cami, uint8_t tipus, METADADES_CAPA **md)
{
    IMATGE_MRSID *im = ObreImatgeMrSID(cami, tipus);
    if (!im) return 1;
    const uint32_t espai = im->espai_color;
    if (espai != LTIC_COLOR_RGB && espai != LTIC_COLOR_RGBK && espai != LTIC_COLOR_GRAY &&
        espai != LTIC_COLOR_MULTISPECTRAL)
    {
        TancaImatgeMrSID(im);
        if (md) *md = nullptr;
        MostraErrorFormat("%s%s", FormataMissatge(msg_general::FormatIncorrecte_s, cami).c_str(),
                          DonaTextMissatge(msg_general::Encara_no_implementat).c_str());
        return 1;
    }
    // 1 stands with no identifier, and becomes 0 once a reference system code is found.
    uint8_t definicio = 1;
    char identificador[80] = "", unitats[66] = "";
    const uint32_t n = DonaNombreMetadadesMrSID(im);
    for (uint32_t i = 0; i < n; i++)
    {
        const char *nom = nullptr;
        uint32_t t = 0, n_dim = 0;
        const uint32_t *dim = nullptr;
        const void *valors = nullptr;
        // An unreadable or valueless record does not stop the search; the remaining ones are still
        // tried.
        if (LlegeixMetadadaMrSID(im, i, &nom, &t, &n_dim, &dim, &valors) != 0 || t == 0) continue;
        if (!nom || strcasecmp(nom, "GEOTIFF_NUM::3072::ProjectedCSTypeGeoKey") != 0) continue;
        uint64_t n_valors = n_dim && dim ? 1 : 0;
        for (uint32_t k = 0; k < n_dim && dim; k++)
            n_valors *= dim[k];
        unsigned long codi;
        if (n_valors == 0 || !valors || !ValorEnter(t, valors, &codi)) continue;
        // A value of 32631 gives "EPSG:32631". The units are asked for after DonaIdGeodesOficial
        // has had the buffer, so they follow the identifier as it leaves it.
        snprintf(identificador, sizeof identificador, "EPSG:%lu", codi);
        DonaIdGeodesOficial(identificador, sizeof identificador, nullptr, 0);
        DonaUnitatsSistRef(unitats, sizeof unitats, identificador, nullptr);
        definicio = 0;
        // The first record with a usable integer wins.
        break;
    }
    // Empty texts are passed as null, so an image without a code gives neither identifier nor
    // units.
    METADADES_CAPA *nou = CreaMDImatge(definicio, identificador[0] ? identificador : nullptr,
                                       unitats[0] ? unitats : nullptr, im->bandes, cami,
                                       static_cast<int32_t>(im->columnes), static_cast<int32_t>(im->files),
                                       espai == LTIC_COLOR_MULTISPECTRAL ? 1 : 0,
                                       im->tipus == MRSID_TIPUS_JPEG2000 ? 12 : 13, nullptr);
    if (!nou)
    {
        TancaImatgeMrSID(im);
        if (md) *md = nullptr;
        return 1;
    }
    auto *c = static_cast<CONJUNT_BANDES *>(nou->TaulaBD.taula);
    BANDA_RASTER &b0 = c->bandes[0];
    ENVOLUPANT &e = b0.ambit.EXTENT;
    // The result is not tested here; the values left in the extent and cell sizes tell whether a
    // world file counted. The band's own file name is preferred to `cami` when it has one.
    LlegeixFitxerMon(b0.NomFitxer ? b0.NomFitxer : cami, static_cast<int32_t>(im->columnes), static_cast<int32_t>(im->files), &e.MinX, &e.MaxX,
                     &e.MinY, &e.MaxY, &b0.CellX, &b0.CellY, nullptr);
    // Cells of 1 from 0, 0: no world file, the image's own georeference counts.
    if (IgualsRelatiu(b0.CellX, 1) && IgualsRelatiu(b0.CellY, 1) && e.MinX == 0 && e.MinY == 0)
    {
        b0.CellX = im->resolucio_x;
        // The image's y resolution is negative for rows running southwards, while the band keeps
        // the cell height as positive: -10 becomes 10.
        b0.CellY = -im->resolucio_y;
        e = {im->min_x, im->max_x, im->min_y, im->max_y};
    }
    const ENVOLUPANT propi = {im->min_x, im->max_x, im->min_y, im->max_y};
    // Must follow the choice of georeference, because `b0.ambit` goes in with its final extent.
    CalculaTransfEnvolupants(&propi, &b0.ambit);
    // All bands come from the same image, so the first band's cell sizes, extent, tolerance and
    // transformations hold for the others.
    for (uint32_t i = 1; i < c->n_bandes; i++)
    {
        BANDA_RASTER &b = c->bandes[i];
        b.CellX = b0.CellX;
        b.CellY = b0.CellY;
        b.ambit.EXTENT = b0.ambit.EXTENT;
        b.ambit.toler_env = b0.ambit.toler_env;
        for (int k = 0; k < N_TRANSFORMACIONS_AMBIT; k++)
            b.ambit.transformacio[k] = b0.ambit.transformacio[k];
    }
    // Runs once every band has its georeference, since the record's summary is taken from the
    // bands.
    ActualitzaMDDesDeBandes(nou);
    TancaImatgeMrSID(im);
    if (md)
        *md = nou;
    else
        AlliberaMetaDades(nou);
    // When the caller gave no place for the record it has just been released, and the 0 only tells
    // that it could be built.
    return 0;
}
