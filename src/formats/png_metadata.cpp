// Size facts, raster record and deletion of PNG files.
#include "formats/png_metadata.h"

#include "formats/png_rows.h"
#include "formats/world_file_bands.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "img/image_metadata.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "rel/band_summary.h"
#include "rel/metadata_record.h"
#include "rel/spatial_reference_sections.h"
#include "rel/world_files.h"

#include <cstdio>
#include <string>

namespace
{
// Inches in a metre, despite the order of the name: PNG stores pixels per metre, and dividing by
// this gives dots per inch, so 2835 becomes about 72.
const double POLZADES_PER_METRE = 39.37007874015748;
const int8_t CODI_BYTE_JPEG = 11;

// The reader of the file's header, the stream already closed; null after the message.
LECTOR_PNG *ObreCapcalera(const char *cami)
{
    FILE *f = ObreFitxer(cami, "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
        return nullptr;
    }
    LECTOR_PNG *l = ObreLecturaPNG(f, cami);
    if (l && LlegeixCapcaleraPNG(l) != 0)
    {
        AlliberaLecturaPNG(l);
        l = nullptr;
    }
    // Reached whether or not the header was read, so the stream is closed in both cases.
    fclose(f);
    // The reader outlives its stream, so the pointer is cleared. Such a reader serves only for
    // header facts, not for rows.
    if (l) l->fitxer = nullptr;
    return l;
}
} // namespace

// Any output pointer may be null. Returns 1 if the header cannot be read, with the outputs
// untouched.
int DonaMidaImatgePNG(const char *cami, uint32_t *columnes, uint32_t *files, uint32_t *bandes, double *dpi_x,
                      double *dpi_y)
{
    LECTOR_PNG *l = ObreCapcalera(cami);
    if (!l) return 1;
    // libpng returns 0 when the file states no physical resolution, so 0 here means unknown.
    if (dpi_x) *dpi_x = png_get_x_pixels_per_meter(l->png, l->info) / POLZADES_PER_METRE;
    if (dpi_y) *dpi_y = png_get_y_pixels_per_meter(l->png, l->info) / POLZADES_PER_METRE;
    // A fixed count, not taken from the file.
    if (bandes) *bandes = 4;
    if (columnes) *columnes = l->amplada;
    if (files) *files = l->alcada;
    AlliberaLecturaPNG(l);
    return 0;
}

int8_t DonaTipusDadesImatgePNG(const char *, uint32_t)
{
    return CODI_BYTE_JPEG;
}

// Builds a three-band byte record from the header's size. `*md` is set only on success and then
// belongs to the caller.
int LlegeixMDImatgePNG(const char *cami, METADADES_CAPA **md)
{
    if (!cami || !md) return 1;
    LECTOR_PNG *l = ObreCapcalera(cami);
    if (!l) return 1;
    METADADES_CAPA *nou = CreaMDImatge(1, nullptr, nullptr, 3, cami, static_cast<int32_t>(l->amplada),
                                       static_cast<int32_t>(l->alcada), 0, CODI_BYTE_JPEG, nullptr);
    AlliberaLecturaPNG(l);
    if (!nou)
    {
        MostraSenseMemoria();
        return 1;
    }
    GeoreferenciaBandesFitxerMon(nou, false);
    *md = nou;
    return 0;
}

// Works from the path without its extension: "a.png" removes "a.png" and "aG.rel". Failed
// deletions are ignored and the result is 0 regardless.
int EsborraFitxerPNG(const char *cami)
{
    const std::string base = DonaCamiSenseExtensio(cami);
    EsborraFitxer((base + ".png").c_str());
    EsborraFitxer((base + "G.rel").c_str());
    return 0;
}
