/*
 * Builds the metadata record of a GIF from its header alone: the file is read and closed first,
 * then a record with one byte band is created, its index and field name are both set to COLOR, and
 * the georeference is looked up last.
 */
#include "formats/gif_access.h"
#include "formats/world_file_bands.h"

#include "general/file_system.h"
#include "general/message_boxes.h"
#include "img/image_metadata.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "rel/band_summary.h"
#include "rel/metadata_record.h"
#include "rel/spatial_reference_sections.h"
#include "rel/world_files.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Used both for the type reported and for the record's band, so the two agree.
const int8_t CODI_BYTE_JPEG = 11;
}

int8_t DonaTipusDadesImatgeGIF(const char *, uint32_t)
{
    return CODI_BYTE_JPEG;
}

int LlegeixMDImatgeGIF(const char *cami, METADADES_CAPA **md)
{
    if (!cami || !md) return 1;
    FILE *f = ObreFitxer(cami, "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
        return 1;
    }
    LECTOR_GIF *l = ObreCapcaleraGIF(f, cami);
    fclose(f);
    if (!l) return 1;
    METADADES_CAPA *nou = CreaMDImatge(1, nullptr, nullptr, 1, cami, static_cast<int32_t>(l->info.image_width),
                                       static_cast<int32_t>(l->info.image_height), 1, CODI_BYTE_JPEG, nullptr);
    TancaLecturaGIF(l);
    if (!nou)
    {
        MostraSenseMemoria();
        return 1;
    }
    *md = nou;
    // The caller already holds the record here, even if the copies below fail and 1 is returned.
    auto *c = static_cast<CONJUNT_BANDES *>(nou->TaulaBD.taula);
    BANDA_RASTER *b0 = c->bandes;
    b0->ResolucioEscanneig_DPI = 0;
    b0->ResolucioEscanneig_Y_DPI = 0;
    char *id = strdup("COLOR");
    char *nom = strdup("COLOR");
    // Both copies are checked before either replaces a band string, so a failure leaves the old
    // ones in place.
    if (!id || !nom)
    {
        free(id);
        free(nom);
        MostraSenseMemoria();
        return 1;
    }
    free(b0->index);
    b0->index = id;
    free(b0->NomCamp);
    b0->NomCamp = nom;
    GeoreferenciaBandesFitxerMon(nou, false);
    return 0;
}
