#include "vector/layer_replacement.h"

#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// The files of each family, the geometry file first and the metadata last.
const char *const ARCS[] = {".arc", ".nod", "A.dbf", "N.dbf", ".dva", ".dvn", "A.rel", "N.rel"};
const char *const PUNTS[] = {".pnt", "T.dbf", ".dvt", "T.rel"};
const char *const POLIGONS[] = {".pol", "P.dbf", ".dvp", "P.rel"};

struct FAMILIA
{
    const char *const *sufixos;
    size_t n;
};

FAMILIA Familia(const char *extensio)
{
    if (KxIgualsSenseCas1252(extensio, ".pnt")) return {PUNTS, sizeof PUNTS / sizeof *PUNTS};
    if (KxIgualsSenseCas1252(extensio, ".pol")) return {POLIGONS, sizeof POLIGONS / sizeof *POLIGONS};
    return {ARCS, sizeof ARCS / sizeof *ARCS};
}

bool EsRel(const char *sufix)
{
    size_t n = strlen(sufix);
    return n >= 4 && KxIgualsSenseCas1252(sufix + n - 4, ".rel");
}

bool Existeix(const std::string &nom)
{
    return ComprovaAccesFitxer(nom.c_str(), 0) == 0;
}

template <typename F> void PerCadaSufix(F f)
{
    for (const FAMILIA &fam : {Familia(".arc"), Familia(".pnt"), Familia(".pol")})
        for (size_t i = 0; i < fam.n; i++)
            f(fam.sufixos[i]);
}
} // namespace

char *CreaCapaTemporal(const char *base, const char *extensio)
{
    std::string desti = std::string(base ? base : "") + (extensio ? extensio : "");
    for (int intent = 0; base && extensio && intent < 100; intent++)
    {
        std::string fitxer = CreaFitxerTemporalGermaAmbTerminacio(desti.c_str(), extensio);
        if (fitxer.empty()) break;
        std::string temporal = fitxer.substr(0, fitxer.size() - strlen(extensio));
        bool lliure = true;
        PerCadaSufix(
            [&](const char *s)
            {
                if (!KxIgualsSenseCas1252(s, extensio) && Existeix(temporal + s)) lliure = false;
            });
        if (lliure)
        {
            char *r = strdup(temporal.c_str());
            if (r) return r;
            DescartaFitxerTemporal(fitxer.c_str());
            MostraErrorMissatge(msg_general::No_mem);
            return nullptr;
        }
        // A name another writer's companion files already use: not this one.
        DescartaFitxerTemporal(fitxer.c_str());
    }
    MostraErrorMissatge(msg_general::No_puc_crear_s, desti.c_str());
    return nullptr;
}

int SubstitueixCapaPerTemporal(const char *temporal, const char *base, const char *extensio)
{
    FAMILIA fam = Familia(extensio);
    for (size_t i = 0; i < fam.n; i++)
    {
        std::string font = std::string(temporal) + fam.sufixos[i], desti = std::string(base) + fam.sufixos[i];
        if (!Existeix(font)) continue;
        bool rel = EsRel(fam.sufixos[i]);
        if (rel && DesaEscripturesIOblidaFitxerINI(font.c_str()) != 0)
        {
            MostraErrorMissatge(msg_general::No_puc_crear_s, desti.c_str());
            DescartaCapaTemporal(temporal);
            return 1;
        }
        if (!SubstitueixFitxerPerTemporal(font.c_str(), desti.c_str()))
        {
            MostraErrorMissatge(msg_general::No_puc_crear_s, desti.c_str());
            DescartaCapaTemporal(temporal);
            return 1;
        }
        // The settings cache must not keep the earlier file's keys.
        if (rel) OblidaFitxerINI(desti.c_str());
    }
    return 0;
}

void DescartaCapaTemporal(const char *temporal)
{
    if (!temporal || !*temporal) return;
    PerCadaSufix(
        [&](const char *s)
        {
            std::string nom = std::string(temporal) + s;
            if (EsRel(s)) OblidaFitxerINI(nom.c_str());
            if (Existeix(nom)) EsborraFitxer(nom.c_str());
        });
}
