/*
 * Turns the zones of one or more raster bands into polygon layers and combines them with vector
 * layers. The polygon and line combinations first have the zones drawn in a temporary layer beside
 * the result, then pass that layer and the caller's vectors to a topology driver; a point result
 * skips the zones and reads the raster directly. Polygon results of the line crossing and the
 * attribute transfer are built in a second temporary layer, which takes the result's name only at
 * the end. Functions that return int give 0 when done, and callers test for that value.
 */
#include "conversions/raster_zones.h"

#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"
#include "rasterproc/raster_to_vector.h"
#include "rasterproc/row_scan_context.h"
#include "topo/polygon_building.h"
#include "topo/polygon_emancipation.h"
#include "topogen/micro_polygons.h"
#include "topogen/raster_point_values.h"
#include "topogen/temporary_layers.h"
#include "conversions/topology_drivers.h"
#include "vector/layer_families.h"
#include "win32/codepages.h"

#include <string>
#include <vector>

namespace
{
// A temporary "MCP????.POL" in the result's folder holding the rasters' zones. False after a
// message.
bool ZonesTemporals(CAPA_TEMPORAL_DRIVER *capa, const char *resultat, const char *const *rasters,
                    METADADES_CAPA *const *metadades, const uint32_t *bandes, uint32_t n_rasters,
                    const CONDICIO_POLIGONS *condicio)
{
    if (!capa->Crea(DonaDirectoriDeCami(resultat), "MCP.POL", "MCP????.POL")) return false;
    // This test of the ".arc" name must come before the conversion, which can itself create a file
    // of that name.
    capa->arcs_propis = ComprovaAccesFitxer((capa->Base() + ".arc").c_str(), 0) != 0;
    return ConverteixRastersEnPoligons((capa->Base() + ".pol").c_str(), rasters, metadades, bandes, n_rasters,
                                       condicio) == 0;
}

// A second temporary "MCP????.POL" for a run that writes its polygons there.
bool PoligonsTemporals(CAPA_TEMPORAL_DRIVER *capa, const char *resultat)
{
    if (!capa->Crea(DonaDirectoriDeCami(resultat), "MCP.POL", "MCP????.POL")) return false;
    capa->arcs_propis = ComprovaAccesFitxer((capa->Base() + ".arc").c_str(), 0) != 0;
    return true;
}

// The polygons of the temporary layer made the self-contained layer of the result's name (its
// polygon and arc files deleted first). False after a message.
bool EmancipaAResultat(const CAPA_TEMPORAL_DRIVER &capa, const char *resultat)
{
    // From here on a former layer of the result's name is being deleted, so callers arrive only
    // once their temporary layer is complete.
    const std::string base = DonaCamiSenseExtensio(resultat);
    EsborraFitxersCapaPol((base + ".pol").c_str());
    if (EsborraFitxersCapaArcs((base + ".arc").c_str(), ESBORRA_ARCS_I_NODES) != 0) return false;
    // The parameter record takes writable pointers, so these are local copies that must live until
    // the call returns. Destination and arcs hold the same base name in separate buffers.
    std::string font = capa.Base(), desti = base, arcs = base;
    PARAMETRES_EMANCIPACIO pe{font.data(), nullptr, desti.data(), arcs.data()};
    if (EmancipaCapaPoligons(&pe) == 0) return true;
    // Nothing half-written stays under the result's name.
    EsborraFitxersCapaPol((base + ".pol").c_str());
    EsborraFitxersCapaArcs((base + ".arc").c_str(), ESBORRA_ARCS_I_NODES);
    return false;
}

// Compares the extension without its dot, so callers pass "pol" and not ".pol". The zero-filled
// buffer keeps one byte beyond the 7 offered, and reads as an empty string if nothing is written
// to it.
bool Extensio(const char *cami, const char *ext)
{
    char e[8] = "";
    DonaExtensio(e, 7, cami);
    return KxIgualsSenseCas1252(e, ext);
}
} // namespace

// Null arrays or no raster give 1 without a message. With no criterion the conversion writes
// straight to the result's name; with one it goes through a temporary layer.
int ConverteixRastersEnPoligons(const char *resultat, const char *const *rasters,
                                METADADES_CAPA *const *metadades, const uint32_t *bandes, uint32_t n_rasters,
                                const CONDICIO_POLIGONS *condicio)
{
    if (!resultat || !rasters || !metadades || !bandes || n_rasters == 0) return 1;
    std::vector<std::string> noms;
    for (uint32_t i = 0; i < n_rasters; i++)
        noms.push_back(DonaCamiSenseExtensio(rasters[i]));
    // The pointers are gathered in a second loop, after the list of names is complete: adding a
    // name can move the strings already stored and leave earlier pointers dangling.
    std::vector<char *> punters;
    for (std::string &n : noms)
        punters.push_back(n.data());
    // Copies of the metadata pointers and band indexes give the context writable arrays; the
    // metadata records themselves remain the caller's.
    std::vector<METADADES_CAPA *> md(metadades, metadades + n_rasters);
    std::vector<uint32_t> b(bandes, bandes + n_rasters);
    // Only the low four bits count as a criterion: 0x12 gives 2 and takes the temporary route,
    // while 0x10 gives 0 and is handled as if no condition had been passed.
    const bool criteri = condicio && (condicio->criteris_eliminacio & 0x0F) != 0;
    // With a criterion the zones are made in a temporary layer beside the result, which takes the
    // result's name only once every step has succeeded.
    CAPA_TEMPORAL_DRIVER zones;
    if (criteri)
    {
        if (!zones.Crea(DonaDirectoriDeCami(resultat), "MCP.POL", "MCP????.POL")) return 1;
        zones.arcs_propis = ComprovaAccesFitxer((zones.Base() + ".arc").c_str(), 0) != 0;
    }
    std::string sortida = criteri ? zones.Base() : DonaCamiSenseExtensio(resultat);
    CONTEXT_RASTER_A_VECTOR ctx{};
    ctx.n_bandes = n_rasters;
    ctx.noms_raster = punters.data();
    ctx.nom_sortida = sortida.data();
    ctx.metadades = md.data();
    ctx.i_bandes = b.data();
    // Cell-exact boundaries: no smoothing.
    ctx.opcions = RV_SENSE_SUAVITZAR | RV_OPCIO_POLIGONS_4;
    // The criterion judges the zones that the conversion without it draws: the polygons as traced,
    // one per face, go to the elimination by zones, which regroups what remains into zones.
    if (criteri) ctx.opcions_poligons = condicio;
    // With a criterion, a failure here leaves any earlier layer of the result's name untouched,
    // because nothing has been written or deleted under it yet.
    if (ConverteixRasterAVectorEstructurat(&ctx) != 0) return 1;
    if (!criteri) return 0;
    return EmancipaAResultat(zones, resultat) ? 0 : 1;
}

// The zones are drawn without the condition, which is handed instead to the topology run over all
// the layers together.
int CreaTopologiaRasterIVectors(const char *resultat, const char *const *rasters,
                                METADADES_CAPA *const *metadades, const uint32_t *bandes, uint32_t n_rasters,
                                const char *const *vectors, uint32_t n_vectors,
                                const CONDICIO_POLIGONS *condicio, uint8_t ordre)
{
    if (!resultat || (n_vectors && !vectors)) return 1;
    CAPA_TEMPORAL_DRIVER zones;
    if (!ZonesTemporals(&zones, resultat, rasters, metadades, bandes, n_rasters, nullptr)) return 1;
    const std::string pol = zones.Base() + ".pol";
    std::vector<const char *> capes;
    // The order decides the place of the zones among the layers: with vectors A and B, 0 gives A,
    // B, zones, and any other value gives zones, A, B. The list holds bare pointers, so the zone
    // path has to outlive the call.
    if (ordre != 0) capes.push_back(pol.c_str());
    for (uint32_t i = 0; i < n_vectors; i++)
        capes.push_back(vectors[i]);
    if (ordre == 0) capes.push_back(pol.c_str());
    return CreaTopologiaCompleta(resultat, capes.data(), static_cast<uint32_t>(capes.size()), condicio, 0) ==
                   0
               ? 0
               : 1;
}

// The result's extension chooses the product: arcs are written directly under the result's name,
// polygons go through a second temporary layer. Here the condition acts on the zones before the
// lines cross them.
int CreaArcsZonesRasterILinies(const char *resultat, const char *const *rasters,
                               METADADES_CAPA *const *metadades, const uint32_t *bandes, uint32_t n_rasters,
                               const char *const *linies, uint32_t n_linies,
                               const CONDICIO_POLIGONS *condicio, uint8_t flags)
{
    if (!resultat) return 1;
    const bool arcs = Extensio(resultat, "arc");
    // The extension is checked before any temporary layer is made.
    if (!arcs && !Extensio(resultat, "pol"))
    {
        MostraErrorMissatge(msg_general::Extensio_incorrecta_no_obrir);
        return 1;
    }
    CAPA_TEMPORAL_DRIVER zones;
    if (!ZonesTemporals(&zones, resultat, rasters, metadades, bandes, n_rasters, condicio)) return 1;
    const std::string pol = zones.Base() + ".pol";
    if (arcs)
        return CreuaLiniesAmbPoligons(resultat, pol.c_str(), linies, n_linies, 0, 0, flags) == 0 ? 0 : 1;
    CAPA_TEMPORAL_DRIVER nous;
    if (!PoligonsTemporals(&nous, resultat)) return 1;
    if (CreuaLiniesAmbPoligons((nous.Base() + ".pol").c_str(), pol.c_str(), linies, n_linies, 0, 0, flags) !=
        0)
        return 1;
    return EmancipaAResultat(nous, resultat) ? 0 : 1;
}

// A ".pnt" result takes raster values at points, and a ".pol" result takes zones with attributes
// from points or nodes. Only the point branch uses the contexts, and it ignores the condition.
int CombinaZonesRasterAmbCapa(const char *resultat, const char *const *rasters,
                              METADADES_CAPA *const *metadades, const uint32_t *bandes,
                              CONTEXT_TIRAFILA *contextos, uint32_t n_rasters, const char *const *capes,
                              uint32_t n_capes, const CONDICIO_POLIGONS *condicio)
{
    if (!resultat) return 1;
    if (Extensio(resultat, "pnt"))
    {
        // Exactly one raster, one layer and a context are needed, since only the first element of
        // each array is passed on.
        if (n_rasters != 1 || n_capes != 1 || !contextos || !rasters || !capes)
        {
            MostraErrorMissatge(msg_general::Encara_no_implementat);
            return 1;
        }
        return AfegeixValorsRasterAPunts(resultat, capes[0], rasters[0], &contextos[0]);
    }
    if (!Extensio(resultat, "pol"))
    {
        MostraErrorMissatge(msg_general::Extensio_incorrecta_no_obrir);
        return 1;
    }
    // The zones take their attributes from the points (or nodes) inside them, of one layer; any
    // other layer is refused before anything is written.
    if (n_capes == 0 || !capes) return 1;
    if (n_capes > 1)
    {
        MostraErrorMissatge(msg_general::Opcio_no_disponible);
        return 1;
    }
    if (!Extensio(capes[0], "pnt") && !Extensio(capes[0], "nod"))
    {
        MostraErrorMissatge(msg_general::Extensio_fitxer_incorrecta_s, capes[0]);
        return 1;
    }
    CAPA_TEMPORAL_DRIVER zones;
    if (!ZonesTemporals(&zones, resultat, rasters, metadades, bandes, n_rasters, condicio)) return 1;
    CAPA_TEMPORAL_DRIVER nous;
    if (!PoligonsTemporals(&nous, resultat)) return 1;
    // The count is 1 by now, and the former result is still in place if the transfer fails.
    if (TransfereixAtributsPuntsPoligons((nous.Base() + ".pol").c_str(), (zones.Base() + ".pol").c_str(),
                                         capes, n_capes, 1, 0) != 0)
        return 1;
    return EmancipaAResultat(nous, resultat) ? 0 : 1;
}
