#include "img/raster_file_deletion.h"

#include "general/file_system.h"
#include "general/ini_cache.h"
#include "general/paths.h"

#include <string>

namespace
{
const int EXISTEIX = 0;
const int ESCRIVIBLE = 2;

// Deletes the path without extension + `terminacio` when the access test of `mode` passes.
void Esborra(const char *cami, const char *terminacio, int mode = EXISTEIX)
{
    if (!cami) return;
    const std::string nom = std::string(DonaCamiSenseExtensio(cami)) + terminacio;
    if (ComprovaAccesFitxer(nom.c_str(), mode) == 0) EsborraFitxer(nom.c_str());
}

// A ".rel" may still be held by the settings cache: it must not come back when the cache is
// written out later.
void EsborraREL(const char *cami, const char *sufix)
{
    if (!cami) return;
    OblidaFitxerINI((std::string(DonaCamiSenseExtensio(cami)) + sufix).c_str());
    Esborra(cami, sufix);
}

// The data file and its ".rel", always 0.
int EsborraDadesIREL(const char *cami, const char *extensio, const char *sufix_rel)
{
    Esborra(cami, extensio);
    EsborraREL(cami, sufix_rel);
    return 0;
}
} // namespace

int EsborraFitxersIMG(const char *cami)
{
    Esborra(cami, ".img");
    Esborra(cami, ".doc", ESCRIVIBLE);
    EsborraREL(cami, "I.rel");
    return 0;
}

int EsborraFitxersJP2(const char *cami)
{
    return EsborraDadesIREL(cami, ".jp2", "2.rel");
}

int EsborraFitxersJ2C(const char *cami)
{
    return EsborraDadesIREL(cami, ".j2c", "C.rel");
}

int EsborraFitxersSID(const char *cami)
{
    return EsborraDadesIREL(cami, ".sid", "S.rel");
}
