/*
 * Picks the routine that removes a layer's files by the extension of the path and returns that
 * routine's result, or shows a message and returns 1 for an extension it does not handle.
 */
#include "topogen/layer_file_deletion.h"

#include "formats/gif_access.h"
#include "formats/jpeg_metadata.h"
#include "formats/png_metadata.h"
#include "general/file_system.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "img/raster_file_deletion.h"
#include "messages/general.h"
#include "rel/polygon_arc_source.h"
#include "vector/layer_families.h"
#include "vector/vec_ascii.h"
#include "win32/codepages.h"

#include <string>

namespace
{
// The ".rel" of a raster image format goes out of the settings cache before its deletion.
void OblidaRelImatge(const char *cami, const char *sufix)
{
    // The suffix replaces the extension: "photo.jpg" with "J.rel" gives "photoJ.rel".
    OblidaFitxerINI((std::string(DonaCamiSenseExtensio(cami)) + sufix).c_str());
}
} // namespace

int EsborraFitxersCapaPerExtensio(const char *cami, uint8_t tambe_arcs)
{
    char ext[8] = "";
    // A null path leaves the extension empty, which matches no case and ends in the message.
    if (cami) DonaExtensio(ext, 7, cami);
    auto es = [&ext](const char *e) { return KxIgualsSenseCas1252(ext, e); };
    if (es("pnt")) return EsborraFitxersCapaPnt(cami);
    if (es("arc")) return EsborraFitxersCapaArcs(cami, ESBORRA_ARCS_I_NODES);
    if (es("pol"))
    {
        // The arc file's name is found through the polygon layer, so this must come before that
        // layer is deleted. If the arcs cannot be removed, the polygons are left in place.
        if (tambe_arcs && ComprovaAccesFitxer(cami, 0) == 0)
        {
            char arcs[MIDA_CAMI];
            if (*DonaFitxerArcsDePoligons(arcs, cami))
            {
                int r = EsborraFitxersCapaArcs(arcs, ESBORRA_ARCS_I_NODES);
                if (r) return r;
            }
        }
        return EsborraFitxersCapaPol(cami);
    }
    if (es("vec")) return EsborraFitxersVec(cami);
    if (es("img")) return EsborraFitxersIMG(cami);
    if (es("jpg") || es("jpeg"))
    {
        OblidaRelImatge(cami, "J.rel");
        return EsborraFitxersJPEG(cami);
    }
    if (es("png"))
    {
        OblidaRelImatge(cami, "G.rel");
        return EsborraFitxersPNG(cami);
    }
    if (es("jp2")) return EsborraFitxersJP2(cami);
    if (es("j2c")) return EsborraFitxersJ2C(cami);
    if (es("sid")) return EsborraFitxersSID(cami);
    if (es("gif")) return EsborraFitxersGIF(cami);
    MostraErrorMissatge(msg_general::Cas_no_previst);
    return 1;
}
