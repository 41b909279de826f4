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
    Esborra(cami, ".jp2");
    EsborraREL(cami, "2.rel");
    return 0;
}

int EsborraFitxersJ2C(const char *cami)
{
    Esborra(cami, ".j2c");
    EsborraREL(cami, "C.rel");
    return 0;
}

int EsborraFitxersSID(const char *cami)
{
    Esborra(cami, ".sid");
    EsborraREL(cami, "S.rel");
    return 0;
}
