#include "topogen/micro_polygons.h"

#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"
#include "rel/metadata_copy.h"
#include "rel/polygon_arc_source.h"
#include "topo/polygon_emancipation.h"
#include "vector/layer_families.h"
#include "win32/files.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A temporary polygon layer in the layer's folder, its ".pol" name reserved at once; its files
// are removed when it goes.
struct CAPA_TEMPORAL
{
    std::string pol, base;
    bool Crea(const std::string &carpeta, const char *patro)
    {
        char *nom = CreaNomFitxerUnicReservat(carpeta.c_str(), patro);
        if (!nom)
        {
            MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, patro);
            return false;
        }
        pol = nom;
        free(nom);
        base = DonaCamiSenseExtensio(pol.c_str());
        return true;
    }
    ~CAPA_TEMPORAL()
    {
        if (pol.empty()) return;
        EsborraFitxersCapaPol(pol.c_str());
        EsborraFitxer(pol.c_str());
    }
};

// The elimination run from the layer `origen` (base name) into the layer `desti` (base name).
// False after a message.
bool ExecutaEliminacio(const std::string &origen, const std::string &desti, const CONDICIO_POLIGONS *condicio)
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
    if (ObreArcsPoligonsOrigenCiclat(&ctx, (origen + ".pol").c_str(), false, true) ||
        LlegeixAtributArcsCiclat(&ctx) || CiclaArcsActiusCiclat(&ctx, true, true))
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
bool ReagrupaOCopia(const CAPA_TEMPORAL &primera, const CAPA_TEMPORAL &segona)
{
    if (CreaPoligonsDesDeArcsComplet(primera.pol.c_str(), segona.pol.c_str(), 1) == 0) return true;
    EscriuCadenaINI(nullptr, nullptr, nullptr, nullptr);
    for (const char *sufix : {".pol", "P.dbf"})
    {
        std::string de = segona.base + sufix, a = primera.base + sufix;
        if (CopiaFitxer(de.c_str(), a.c_str(), 1) != 0) return false;
        CopiaDatesFitxer(de.c_str(), a.c_str());
    }
    uint32_t r = CopiaMetaDadesFitxer(primera.pol.c_str(), segona.pol.c_str(), 0);
    EscriuCadenaINI(nullptr, nullptr, nullptr, nullptr);
    return r == 0;
}

// The layer's ".pol", "P.dbf" and "P.rel" replaced by those of the temporary layer together: a
// failure puts back every file already replaced.
bool SubstitueixPoligons(const std::string &base, const CAPA_TEMPORAL &nova, const std::string &carpeta_apart)
{
    std::vector<std::pair<std::string, std::string>> canvis;
    for (const char *sufix : {".pol", "P.dbf", "P.rel"})
        if (ComprovaAccesFitxer((nova.base + sufix).c_str(), 0) == 0)
            canvis.push_back({nova.base + sufix, base + sufix});
    EscriuCadenaINI(nullptr, nullptr, nullptr, nullptr);
    std::vector<std::string> apartats;
    for (size_t k = 0; k < canvis.size(); k++)
    {
        std::string apartat = carpeta_apart + std::to_string(k);
        bool hi_era = ComprovaAccesFitxer(canvis[k].second.c_str(), 0) == 0;
        bool ok = !hi_era || MoveFile(canvis[k].second.c_str(), apartat.c_str());
        if (ok && !MoveFile(canvis[k].first.c_str(), canvis[k].second.c_str()))
        {
            if (hi_era) MoveFile(apartat.c_str(), canvis[k].second.c_str());
            ok = false;
        }
        if (!ok)
        {
            MostraErrorMissatge(msg_general::No_puc_escriure_a_s, canvis[k].second);
            for (size_t j = apartats.size(); j-- > 0;)
                if (!apartats[j].empty())
                    MoveFileEx(apartats[j].c_str(), canvis[j].second.c_str(), MOVEFILE_REPLACE_EXISTING);
            return false;
        }
        apartats.push_back(hi_era ? apartat : std::string());
    }
    for (const std::string &a : apartats)
        if (!a.empty()) EsborraFitxer(a.c_str());
    return true;
}
} // namespace

int EliminaMicroPoligons(const char *poligons, const CONDICIO_POLIGONS *condicio)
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
    if (carpeta.empty()) carpeta = ".";
    CAPA_TEMPORAL primera, segona;
    if (!primera.Crea(carpeta, "MCP.POL") || !segona.Crea(carpeta, "MCP2.POL")) return 1;
    char arcs[MIDA_CAMI];
    if (!*DonaFitxerArcsDePoligons(arcs, (base + ".pol").c_str())) return 1;
    // The temporary layers register themselves with the arcs; the layer itself already is.
    METADADES_ARCS_DESADES md_arcs;
    md_arcs.Desa(DonaCamiSenseExtensio(arcs));
    bool ok = ExecutaEliminacio(base, segona.base, condicio) && ReagrupaOCopia(primera, segona) &&
              // The replaced files wait under the first temporary layer's base until all are in place.
              SubstitueixPoligons(base, primera, primera.base + "_antic");
    // Cached metadata written back and forgotten first, so that no cached copy naming the
    // temporary layers is written over the restored bytes later.
    EscriuCadenaINI(nullptr, nullptr, nullptr, nullptr);
    if (md_arcs.Restaura()) ok = false;
    if (!ok) return 1;
    // Self-contained in place: its own arcs and nodes are written under made names and take the
    // layer's names only when complete; the arc file the polygons used is never removed, as it may
    // be another layer's.
    std::vector<char> capa(base.begin(), base.end());
    capa.push_back('\0');
    PARAMETRES_EMANCIPACIO pe{capa.data(), nullptr, nullptr, nullptr};
    if (EmancipaCapaPoligons(&pe) != 0) return 1;
    // The layer's own old arc file, when its new arcs took another name, serves nothing now.
    char noves[MIDA_CAMI];
    std::string antic = DonaCamiSenseExtensio(arcs),
                nou = *DonaFitxerArcsDePoligons(noves, (base + ".pol").c_str()) ? DonaCamiSenseExtensio(noves)
                                                                                : antic;
    if (antic == base && nou != antic) EsborraFitxersCapaArcs((antic + ".arc").c_str(), ESBORRA_ARCS_I_NODES);
    return 0;
}
