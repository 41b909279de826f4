// Temporary polygon or point layers of the topology tools: the name reserved at once in a folder
// (first free name of a pattern), and every file of the layer deleted when the holder goes.
#pragma once

#include "general/file_protection.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"
#include "vector/layer_families.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <string>
#include <vector>

// Deletes a file of a temporary layer of the run's own (a ".rel" written back and forgotten by the
// settings cache first): one that cannot be removed now goes when the operation ends, or else with
// the next use of the temporary folder.
inline void DescartaFitxerCapaTemporal(const std::string &nom)
{
    const size_t l = nom.size();
    if (l >= 4 && KxIgualsSenseCas1252(nom.c_str() + l - 4, ".rel"))
    {
        EscriuCadenaINI(nullptr, nullptr, nullptr, nom.c_str());
        OblidaFitxerINI(nom.c_str());
    }
    if (ComprovaAccesFitxer(nom.c_str(), 0) == 0) DescartaFitxerTemporal(nom.c_str());
}

struct CAPA_TEMPORAL_DRIVER
{
    std::string cami;
    bool punts = false;
    bool arcs_propis = false; // an arc layer under the same base name is the layer's own
    // False after message 42 with `mostra`. With `proteccio`, the files the layer may have are
    // noted in its journal as the operation's own (those another holds apart): a process that
    // dies leaves none of them.
    bool Crea(const std::string &carpeta, const char *patro, const char *mostra,
              PROTECCIO_FITXERS *proteccio = nullptr)
    {
        // Journaled, the geometry file is reserved under the case of the family's suffix: the
        // journal deletes the names as the writers of the layer give them.
        const FAMILIA_CAPA_VECTOR &propia = FAMILIES_CAPA_VECTOR[punts ? FAMILIA_PUNTS : FAMILIA_POLIGONS];
        const std::string reserva = proteccio ? DonaCamiSenseExtensio(patro) + std::string(propia.geometria) : patro;
        char *nom = CreaNomFitxerUnicReservat(carpeta.empty() ? "." : carpeta.c_str(), reserva.c_str(),
                                              proteccio != nullptr);
        if (!nom)
        {
            MostraErrorMissatge(msg_general::No_puc_crear_temporal_s, mostra);
            return false;
        }
        cami = nom;
        free(nom);
        if (!proteccio) return true;
        // Named in the journal as the reservation was made (by its inode); now by its names.
        std::vector<std::string> noms{cami};
        const std::string base = Base();
        const std::vector<int> families =
            punts ? std::vector<int>{FAMILIA_PUNTS} : std::vector<int>{FAMILIA_POLIGONS, FAMILIA_ARCS, FAMILIA_NODES};
        for (int f : families)
        {
            const FAMILIA_CAPA_VECTOR &fam = FAMILIES_CAPA_VECTOR[f];
            for (const char *sufix : {fam.geometria, fam.taula, fam.metadades, fam.documentacio})
            {
                const std::string n = base + sufix;
                if (ComprovaAccesFitxer(n.c_str(), 0) != 0) noms.push_back(n);
            }
        }
        return proteccio->NotaNous(noms);
    }
    std::string Base() const { return DonaCamiSenseExtensio(cami.c_str()); }
    // Every file of the layer deleted now: its own arcs and nodes first, then its polygons or points.
    void Descarta()
    {
        if (cami.empty()) return;
        const std::string base = Base();
        std::vector<int> families;
        if (arcs_propis) families = {FAMILIA_ARCS, FAMILIA_NODES};
        families.push_back(punts ? FAMILIA_PUNTS : FAMILIA_POLIGONS);
        for (int f : families)
        {
            const FAMILIA_CAPA_VECTOR &fam = FAMILIES_CAPA_VECTOR[f];
            for (const char *sufix : {fam.geometria, fam.documentacio, fam.taula, fam.metadades})
                DescartaFitxerCapaTemporal(base + sufix);
        }
        // The name as it was reserved, when its case is not the family's.
        DescartaFitxerCapaTemporal(cami);
        cami.clear();
    }
    ~CAPA_TEMPORAL_DRIVER() { Descarta(); }
};
