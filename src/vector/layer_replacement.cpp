#include "vector/layer_replacement.h"

#include "general/file_locks.h"
#include "general/file_protection.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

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
        // The file made is removed on every way out but the one that hands it over, memory
        // running out on the way included.
        struct FITXER_FET
        {
            const std::string &nom;
            bool lliurat = false;
            ~FITXER_FET()
            {
                if (!lliurat) DescartaFitxerTemporal(nom.c_str());
            }
        } fet{fitxer};
        std::string temporal = fitxer.substr(0, fitxer.size() - strlen(extensio));
        bool lliure = true;
        PerCadaSufix(
            [&](const char *s)
            {
                if (!KxIgualsSenseCas1252(s, extensio) && Existeix(temporal + s)) lliure = false;
            });
        // A name another writer's companion files already use: not this one.
        if (!lliure) continue;
        std::unique_ptr<char, void (*)(void *)> r(strdup(temporal.c_str()), free);
        if (!r)
        {
            MostraSenseMemoria();
            return nullptr;
        }
        // Its files reach the disk when they take the result's names.
        DeclaraBaseProvisional(r.get());
        fet.lliurat = true;
        return r.release();
    }
    MostraErrorMissatge(msg_general::No_puc_crear_s, desti.c_str());
    return nullptr;
}

int SubstitueixCapaPerTemporal(const char *temporal, const char *base, const char *extensio)
{
    return SubstitueixCapesPerTemporal(temporal, base, &extensio, 1);
}

namespace
{
// SubstitueixCapesPerTemporal, but memory running out throws (every earlier file back in place).
int Substitueix(const char *temporal, const char *base, const char *const *extensions, size_t n)
{
    struct SUBSTITUCIO
    {
        std::string font, desti;
        bool rel;
    };
    std::vector<SUBSTITUCIO> s;
    for (size_t e = 0; e < n; e++)
    {
        FAMILIA fam = Familia(extensions[e]);
        for (size_t i = 0; i < fam.n; i++)
        {
            SUBSTITUCIO x{std::string(temporal) + fam.sufixos[i], std::string(base) + fam.sufixos[i],
                          EsRel(fam.sufixos[i])};
            if (Existeix(x.font)) s.push_back(x);
        }
    }
    auto falla = [&](const std::string &desti)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, desti.c_str());
        DescartaCapaTemporal(temporal);
        return 1;
    };
    // No other program reads the layer while its files change places (it sees the earlier layer or
    // the new one), nor changes it; let go after the journal (declared first, it goes last).
    BLOQUEIG_ESCRIPTURA bloqueig;
    for (const SUBSTITUCIO &x : s)
        if (!bloqueig.Pren(x.desti.c_str()))
        {
            DescartaCapaTemporal(temporal);
            return 1;
        }
    // The new metadata reach the disk, and nothing but files is ever moved.
    for (const SUBSTITUCIO &x : s)
    {
        if (x.rel && DesaEscripturesIOblidaFitxerINI(x.font.c_str()) != 0) return falla(x.desti);
        const DWORD atributs = DonaAtributsFitxer(x.desti.c_str());
        if (atributs != static_cast<DWORD>(-1) && (atributs & FA_DIREC)) return falla(x.desti);
    }
    // From here every file is flushed before it takes a name, whatever the name.
    RetiraBaseProvisional(temporal);
    // The earlier files are set aside beside their names, and the names that held none noted: a
    // failure, or memory running out, puts every one back by a rename (the protection does it as
    // it goes) and takes away every new file that took a name.
    PROTECCIO_FITXERS anteriors;
    for (const SUBSTITUCIO &x : s)
    {
        if (x.rel && Existeix(x.desti) && DesaEscripturesIOblidaFitxerINI(x.desti.c_str()) != 0)
        {
            anteriors.Restaura();
            return falla(x.desti);
        }
        if (!anteriors.Aparta(x.desti))
        {
            anteriors.Restaura();
            return falla(x.desti);
        }
    }
    for (const SUBSTITUCIO &x : s)
        if (!SubstitueixFitxerPerTemporal(x.font.c_str(), x.desti.c_str()))
        {
            anteriors.Restaura();
            return falla(x.desti);
        }
    // The settings cache must not keep the earlier files' keys.
    for (const SUBSTITUCIO &x : s)
        if (x.rel) OblidaFitxerINI(x.desti.c_str());
    // The new files made durable before the journal goes; when they cannot be, the earlier ones
    // are back (the message said so) and the new ones gone.
    if (!anteriors.Confirma())
    {
        DescartaCapaTemporal(temporal);
        return 1;
    }
    return 0;
}

} // namespace

int SubstitueixCapesPerTemporal(const char *temporal, const char *base, const char *const *extensions,
                                size_t n)
{
    try
    {
        return Substitueix(temporal, base, extensions, n);
    }
    catch (const std::bad_alloc &)
    {
        // The earlier layer is whole again (or was never touched); the temporary one goes.
        MostraSenseMemoria();
        DescartaCapaTemporal(temporal);
        return 1;
    }
}

void DescartaCapaTemporal(const char *temporal)
{
    if (!temporal || !*temporal) return;
    PerCadaSufix(
        [&](const char *s)
        {
            std::string nom = std::string(temporal) + s;
            if (EsRel(s)) OblidaFitxerINI(nom.c_str());
            // One that cannot be removed goes at the end of the operation, or later.
            if (Existeix(nom)) DescartaFitxerTemporal(nom.c_str());
        });
    RetiraBaseProvisional(temporal);
}
