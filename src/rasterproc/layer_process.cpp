#include "rasterproc/layer_process.h"

#include "general/html_texts.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "rasterproc/map_packages.h"
#include "rasterproc/mosaic_driver.h"
#include "rasterproc/vector_overlay_steps.h"
#include "topogen/topology_drivers.h"

#include <string>

int ProcessaCapesVectorials(PARAMETRES_MOSAIC *p)
{
    // The conditions choose the polygons of the limiting layer, and the overlay has no way yet to
    // take them: a run that left them out would overlay polygons the user did not choose.
    if (p->HiHaCondicions && p->ModeAmbit == 3)
    {
        MostraErrorMissatge(msg_general::Encara_no_implementat);
        return 1;
    }
    char *marc = nullptr;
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
    // The raster-conversion switch is the overlay's report byte, which chooses how a raster among
    // the layers becomes polygons; the options block asks for no polygon removal.
    int r = SuperposaCapesEnPoligons(resultat.c_str(), p->NomsEntrada, p->NEntrades, limit, 0, nullptr,
                                     conversio_raster, mode);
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
        p->AmbitSortida = p->AmbitDemanat;
        return ProcessaCapesVectorials(p);
    }
    if (es(".kxz") || es(".kxzx")) return ProcessaMapesIPaquets(p, nullptr);
    MostraErrorMissatge(msg_general::Encara_no_implementat);
    return 1;
}
