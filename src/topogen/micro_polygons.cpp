#include "topogen/micro_polygons.h"

#include "general/file_operations.h"
#include "general/file_protection.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"
#include "rel/layer_metadata_copy.h"
#include "rel/polygon_arc_source.h"
#include "topo/polygon_emancipation.h"
#include "topogen/temporary_layers.h"
#include "vector/layer_families.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"
#include "win32/files.h"
#include "win32/gcc_diagnostics.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The zone of each source polygon of the run and the zones' records, from `zones` (".pol"),
// polygons built on the same arcs: a source polygon's zone is the one on its side of its arcs
// (0 for one that joined the universal polygon). False after a message.
bool ZonesCiclat(const CONTEXT_CICLAT *ctx, const std::string &zones, std::vector<uint32_t> *zona,
                 std::vector<REGISTRE_POLIGON> *registres_zones)
{
    FILE *f = ObreFitxer(zones.c_str(), "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, zones);
        return false;
    }
    CAPCALERA_VECTOR c;
    uint32_t *costats = nullptr;
    REGISTRE_POLIGON *registres = nullptr;
    bool ok =
        LlegeixCapcaleraVectorV11(f, ".pol", &c, zones.c_str()) == 0 &&
        (costats = LlegeixPoligonsDeCadaArc(f, ctx->n_arcs, zones.c_str(), true)) != nullptr &&
        (registres = LlegeixRegistresPoligons(f, c.n_elements, ctx->n_arcs, zones.c_str(), true)) != nullptr;
    fclose(f);
    if (ok)
    {
        registres_zones->assign(registres, registres + c.n_elements);
        zona->assign(ctx->n_poligons_origen, 0);
        for (uint32_t a = 0; a < ctx->n_arcs; a++)
            for (int k = 0; k < 2; k++)
            {
                const uint32_t p = ctx->poligons_arc_origen[a][k], z = costats[2 * a + k];
                if (p < ctx->n_poligons_origen && z < c.n_elements) (*zona)[p] = z;
            }
    }
    free(costats);
    free(registres);
    return ok;
}

// The elimination run from the layer `origen` (base name) into the layer `desti` (base name);
// with `zones` (a ".pol" on the same arcs) the criteria judge the zones. False after a message.
bool ExecutaEliminacio(const std::string &origen, const std::string &desti, const CONDICIO_POLIGONS *condicio,
                       const std::string &zones)
{
    CONTEXT_CICLAT ctx{};
    ctx.tipus_ciclat = CICLAT_ELIMINACIO;
    ctx.indicadors = 0x04;
    ctx.mode_penjants = 0;
    ctx.camp_enllac_dissolucio = ctx.camp_dissolucio = static_cast<uint32_t>(-1);
    AplicaCondicioPoligons(&ctx, condicio);
    ctx.nom_poligons = strdup(desti.c_str());
    ctx.nom_poligons_origen = strdup(origen.c_str());
    if (!ctx.nom_poligons || !ctx.nom_poligons_origen)
    {
        MostraErrorMissatge(msg_general::No_mem);
        AlliberaPropietatRun(&ctx);
        return false;
    }
    std::vector<uint32_t> zona;
    std::vector<REGISTRE_POLIGON> registres_zones;
    if (ObreArcsPoligonsOrigenCiclat(&ctx, (origen + ".pol").c_str(), false, true) ||
        (!zones.empty() && !ZonesCiclat(&ctx, zones, &zona, &registres_zones)))
    {
        AlliberaPropietatRun(&ctx);
        return false;
    }
    if (!zones.empty())
    {
        ctx.zona_origen = zona.data();
        ctx.zones = registres_zones.data();
    }
    if (LlegeixAtributArcsCiclat(&ctx) || CiclaArcsActiusCiclat(&ctx, true, true))
    {
        AlliberaPropietatRun(&ctx);
        return false;
    }
    uint32_t r = EscriuFitxerPoligonsCiclat(&ctx);
    AlliberaPropietatRun(&ctx);
    return r == 0;
}

// The first temporary layer made from the second: regrouped by records, or, when that fails, a
// copy of it. False after a message.
bool ReagrupaOCopia(const CAPA_TEMPORAL_DRIVER &primera, const CAPA_TEMPORAL_DRIVER &segona)
{
    if (CreaPoligonsDesDeArcsComplet(primera.cami.c_str(), segona.cami.c_str(), 1) == 0) return true;
    for (const char *sufix : {".pol", "P.dbf"})
    {
        std::string de = segona.Base() + sufix, a = primera.Base() + sufix;
        if (CopiaFitxer(de.c_str(), a.c_str(), 1) != 0) return false;
        CopiaDatesFitxer(de.c_str(), a.c_str());
    }
    // The copy of the metadata writes the file back itself, and says when it could not.
    uint32_t r = CopiaMetaDadesFitxer(primera.cami.c_str(), segona.cami.c_str(), 0);
    return r == 0;
}

// The layer's ".pol", "P.dbf" and "P.rel" replaced by those of the temporary layer, each earlier
// one set aside through the journal first. False after a message.
bool SubstitueixPoligons(const std::string &base, const CAPA_TEMPORAL_DRIVER &nova, PROTECCIO_FITXERS *proteccio)
{
    // The new ".rel" reaches its file before any file moves: a model left under the temporary
    // name would write it again there later, and goes too when it could not be written.
    const std::string base_nova = nova.Base();
    const std::string rel_nova = base_nova + "P.rel";
    if (DesaEscripturesIOblidaFitxerINI(rel_nova.c_str()) != 0)
    {
        OblidaFitxerINI(rel_nova.c_str());
        return false;
    }
    for (const char *sufix : {".pol", "P.dbf", "P.rel"})
    {
        std::string font = base_nova + sufix, desti = base + sufix;
        if (ComprovaAccesFitxer(font.c_str(), 0) != 0) continue;
        OblidaFitxerINI(desti.c_str());
        if (!proteccio->Aparta(desti)) return false;
        if (!SubstitueixFitxerPerTemporal(font.c_str(), desti.c_str()))
        {
            MostraErrorMissatge(msg_general::No_puc_escriure_a_s, desti);
            return false;
        }
    }
    return true;
}
} // namespace

namespace
{
// The removal of EliminaMicroPoligons; with `zones`, judged by zones built with RefaPoligonsCapa
// and the options `opcions_zones`, into which the polygons that remain are regrouped again.
int EliminaIReagrupa(const char *poligons, const CONDICIO_POLIGONS *condicio, bool zones,
                     uint8_t opcions_zones)
{
    if (!poligons || !condicio) return 1;
    if ((condicio->criteris_eliminacio & 0x0F) == 0)
    {
        // Nothing can be selected: the layer stays as it is.
        MostraErrorMissatge(msg_general::Cap_criteri_eliminacio);
        return 0;
    }
    std::string base = DonaCamiSenseExtensio(poligons);
    std::string carpeta = DonaDirectoriDeCami(poligons);
    KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
    if (carpeta.empty()) carpeta = ".";
    KX_FI_SENSE_AVIS_RESTRICT
    // Every file the run changes or makes is journaled before it does: the layer's and its own
    // arcs' kept, the temporary layers noted as its own, so that a failure, or the process
    // dying, puts every one back and leaves none of them.
    PROTECCIO_FITXERS proteccio;
    proteccio.FixaCapa(base + ".pol");
    if (!proteccio.PreparaCarpeta(base + ".pol")) return 1;
    CAPA_TEMPORAL_DRIVER primera, segona, capa_zones;
    if (!primera.Crea(carpeta, "MCP.POL", "MCP.POL", &proteccio) ||
        !segona.Crea(carpeta, "MCP2.POL", "MCP2.POL", &proteccio) ||
        (zones && !capa_zones.Crea(carpeta, "MCP3.POL", "MCP3.POL", &proteccio)))
        return 1;
    char arcs[MIDA_CAMI];
    if (!*DonaFitxerArcsDePoligons(arcs, (base + ".pol").c_str())) return 1;
    // The temporary layers register themselves with the arcs; the layer itself already is.
    const std::string base_arcs = DonaCamiSenseExtensio(arcs);
    METADADES_ARCS_DESADES md_arcs;
    md_arcs.Desa(base_arcs);
    // The layer's own arcs and the rest of its polygon family are rewritten by the last step.
    std::vector<std::string> guardats{base_arcs + "A.rel", base_arcs + ".dva"};
    for (const char *sufix : {".dvp", ".arc", "A.dbf", "A.rel", ".dva", ".nod", "N.dbf", "N.rel", ".dvn"})
        guardats.push_back(base + sufix);
    bool ok = proteccio.Protegeix(guardats);
    if (zones)
        ok = ok && RefaPoligonsCapa(capa_zones.cami.c_str(), (base + ".pol").c_str(), opcions_zones) == 0 &&
             ExecutaEliminacio(base, segona.Base(), condicio, capa_zones.cami) &&
             RefaPoligonsCapa(primera.cami.c_str(), segona.cami.c_str(), opcions_zones) == 0;
    else
        ok = ok && ExecutaEliminacio(base, segona.Base(), condicio, std::string()) &&
             ReagrupaOCopia(primera, segona);
    // From here the new polygons are flushed before they take the layer's names.
    ok = ok && SubstitueixPoligons(base, primera, &proteccio);
    // The arcs' metadata as it was: the restoration forgets the cached models, so that none
    // naming the temporary layers is written over the restored bytes later.
    if (md_arcs.Restaura()) ok = false;
    if (!ok) return 1;
    // Self-contained in place: its own arcs and nodes are written under made names and take the
    // layer's names only when complete. The arc file the polygons used is never removed: it is
    // another layer's, or, when the layer's own, is replaced by the new one or still serves
    // other polygon layers.
    std::vector<char> capa(base.begin(), base.end());
    capa.push_back('\0');
    PARAMETRES_EMANCIPACIO pe{capa.data(), nullptr, nullptr, nullptr};
    if (EmancipaCapaPoligons(&pe) != 0) return 1;
    // The temporary layers go before the journal that would take them away.
    primera.Descarta();
    segona.Descarta();
    capa_zones.Descarta();
    return proteccio.Confirma() ? 0 : 1;
}
} // namespace

int EliminaMicroPoligons(const char *poligons, const CONDICIO_POLIGONS *condicio)
{
    return EliminaIReagrupa(poligons, condicio, false, 0);
}

int EliminaMicroZones(const char *poligons, const CONDICIO_POLIGONS *condicio, uint8_t opcions_zones)
{
    return EliminaIReagrupa(poligons, condicio, true, opcions_zones);
}
