/*
 * Sends a processing request to raster compositing, vector overlay or map packaging by testing its
 * output extension in that order. The vector branch prepares its limit, runs the overlay and
 * titles the result; a failed overlay skips the title but not the removal of the frame.
 */
#include "conversions/layer_process.h"

#include "general/html_texts.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "conversions/map_packages.h"
#include "rasterproc/mosaic_driver.h"
#include "rasterproc/vector_overlay_steps.h"
#include "conversions/topology_drivers.h"

#include <string>

int ProcessaCapesVectorials(PARAMETRES_MOSAIC *p)
{
    char *marc = nullptr;
    // Null, as it stays for modes other than 2 and 3, means that no limiting layer is handed to
    // the overlay.
    const char *limit = nullptr;
    if (p->ModeAmbit == 2)
    {
        if (EscriuMarcSuperposicio(p, &marc)) return 1;
        limit = marc;
    }
    else if (p->ModeAmbit == 3)
        limit = p->CapaRetall;
    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, p->NomSortida ? p->NomSortida : "");
    const std::string resultat = std::string(base) + (p->ExtSortida ? p->ExtSortida : "");
    uint8_t conversio_raster = 1;
    const uint32_t mode = DonaOpcionsSuperposicioMosaic(p->Opcions, &conversio_raster);
    // The request's conditions choose the polygons of the limiting layer.
    int r = SuperposaCapesEnPoligons(resultat.c_str(), p->NomsEntrada, p->NEntrades, limit,
                                     p->HiHaCondicions ? &p->Condicions : nullptr, nullptr, conversio_raster,
                                     mode);
    if (r == 0) r = PosaTitolResultatMosaic(p);
    // The frame is the run's own: it goes on every path.
    EsborraMarcSuperposicio(marc);
    return r ? 1 : 0;
}

int ProcessaCapa(PARAMETRES_MOSAIC *p)
{
    const char *e = p->ExtSortida;
    auto es = [&](const char *text) { return e && e == DonaExtensioCanonica(text); };
    if (es(".img") || es(".jpg") || es(".jpeg") || es(".png") || es(".gif")) return CreaMosaicRaster(p);
    if (es(".pnt") || es(".arc") || es(".nod") || es(".pol") || es(".vec"))
    {
        // The frame of mode 2 is taken from AmbitSortida, so the requested area has to be copied
        // there before the overlay starts.
        p->AmbitSortida = p->AmbitDemanat;
        return ProcessaCapesVectorials(p);
    }
    if (es(".kxz") || es(".kxzx")) return ProcessaMapesIPaquets(p, nullptr);
    MostraErrorMissatge(msg_general::Encara_no_implementat);
    return 1;
}
