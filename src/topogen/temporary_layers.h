// Temporary polygon or point layers of the topology tools: the name reserved at once in a folder
// (first free name of a pattern), and every file of the layer deleted when the holder goes.
#pragma once

#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"
#include "vector/layer_families.h"

#include <cstdlib>
#include <string>

struct CAPA_TEMPORAL_DRIVER
{
    std::string cami;
    bool punts = false;
    bool arcs_propis = false; // an arc layer under the same base name is the layer's own
    // False after message 42 with `mostra`.
    bool Crea(const std::string &carpeta, const char *patro, const char *mostra)
    {
        char *nom = CreaNomFitxerUnicReservat(carpeta.empty() ? "." : carpeta.c_str(), patro);
        if (!nom)
        {
            MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, mostra);
            return false;
        }
        cami = nom;
        free(nom);
        return true;
    }
    std::string Base() const { return DonaCamiSenseExtensio(cami.c_str()); }
    ~CAPA_TEMPORAL_DRIVER()
    {
        if (cami.empty()) return;
        if (arcs_propis)
        {
            std::string arc = Base() + ".arc";
            EsborraFitxersCapaArcs(arc.c_str(), ESBORRA_ARCS_I_NODES);
        }
        if (punts)
            EsborraFitxersCapaPnt(cami.c_str());
        else
            EsborraFitxersCapaPol(cami.c_str());
        EsborraFitxer(cami.c_str());
    }
};
