// Common ground of the tests of the gatherers by file kind: a dependency list over drive C:
// mapped into the test's folder, the listed names and the pairs of a parent read back as
// "name:kind" texts, and a location table made from (stored name, Windows path) pairs.
#pragma once

#include "kxz_references_fixture.h"

#include "kxz/gather_companions.h"
#include "kxz/gather_maps.h"
#include "kxz/gather_metadata.h"
#include "kxz/own_gatherers.h"
#include "general/sorting.h"
#include "messages/general.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace kxztest
{
class RecollidaKXZ : public ReferenciesKXZ
{
  protected:
    LLISTA_DEPENDENCIES llista{};
    TAULA_UBICACIONS ubicacions{};

    void SetUp() override
    {
        ReferenciesKXZ::SetUp();
        ReiniciaGestorsDependencies();
    }

    void TearDown() override
    {
        AlliberaLlistaDependencies(&llista);
        AlliberaTaulaUbicacions(&ubicacions);
        ReiniciaGestorsDependencies();
        ReferenciesKXZ::TearDown();
    }

    void Buida()
    {
        AlliberaLlistaDependencies(&llista);
        llista.Opcions = 0;
        KxGravadoraInicia();
    }

    std::vector<std::string> Llistats() const
    {
        std::vector<std::string> v;
        for (uint32_t i = 0; i < llista.nNoms; ++i)
            v.push_back(llista.Noms[i]);
        return v;
    }

    // The pairs of a parent as "child name:kind".
    std::vector<std::string> Fills(const std::string &pare) const
    {
        int32_t p = CercaFitxerLlistaDependencies(&llista, pare.c_str());
        std::vector<std::string> v;
        if (p < 0) return v;
        uint32_t inici = 0;
        for (int32_t i = 0; i < p; ++i)
            inici += llista.nDependenciesFitxer[i];
        for (uint32_t k = inici; k < inici + llista.nDependenciesFitxer[p]; ++k)
            v.push_back(std::string(llista.Noms[llista.Dependencies[k].Fill]) + ":" +
                        std::to_string(llista.Dependencies[k].Tipus));
        return v;
    }

    // Sorted by stored name, as the unpacker builds it.
    void Ubicacions(std::vector<std::pair<std::string, std::string>> parells)
    {
        std::sort(parells.begin(), parells.end(),
                  [](const auto &a, const auto &b) { return ComparaInsensible(a.first.c_str(), b.first.c_str()) < 0; });
        AlliberaTaulaUbicacions(&ubicacions);
        ubicacions.n = static_cast<uint32_t>(parells.size());
        ubicacions.Claus = static_cast<char **>(calloc(parells.size(), sizeof(char *)));
        ubicacions.Valors = static_cast<char **>(calloc(parells.size(), sizeof(char *)));
        for (size_t i = 0; i < parells.size(); ++i)
        {
            ubicacions.Claus[i] = strdup(parells[i].first.c_str());
            ubicacions.Valors[i] = strdup(parells[i].second.c_str());
        }
        llista.Ubicacions = &ubicacions;
    }

    // Message 3 for a path, as the first line of a box.
    static std::string NoPucObrir(const std::string &cami)
    {
        std::string t = TextMissatge(msg_general::No_puc_obrir_s);
        t.replace(t.find("%s"), 2, cami);
        return t;
    }

    bool CaixaComenca(size_t i, const std::string &inici) const
    {
        const auto caixes = TextsCaixes();
        return i < caixes.size() && caixes[i].rfind(inici, 0) == 0;
    }
};
} // namespace kxztest
