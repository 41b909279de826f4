#include "rel/metadata_versions.h"

#include "general/ini.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// The value of a key of [VERSIO]; false when absent (a value that begins with '*' counts as
// absent, the default being "*").
bool LlegeixClauVersio(const char *rel, const char *clau, char *valor, size_t mida)
{
    if (!rel) return false;
    LlegeixCadenaINI("VERSIO", clau, "*", valor, mida, rel);
    return valor[0] != '*';
}

uint32_t LlegeixSenseSigne(const char *rel, const char *clau, uint32_t absent)
{
    char valor[64];
    if (!LlegeixClauVersio(rel, clau, valor, sizeof valor)) return absent;
    unsigned v;
    return sscanf(valor, "%u", &v) == 1 ? v : 0;
}
} // namespace

int EsVersMetaDadesAlmenys4(const char *rel)
{
    return EstatVersMetaDadesAlmenys4(rel) == 1 ? 1 : 0;
}

int EstatVersMetaDadesAlmenys4(const char *rel)
{
    if (!rel) return 0;
    std::string valor;
    switch (LlegeixValorINI("VERSIO", "VersMetaDades", &valor, rel))
    {
    case LECTURA_INI_FALLIDA:
        return -1;
    case LECTURA_INI_ABSENT:
        return 0;
    default:
        // A value that begins with '*' counts as absent, as the reads above take it.
        return valor[0] != '*' && strtol(valor.c_str(), nullptr, 10) >= 4 ? 1 : 0;
    }
}

uint32_t LlegeixVersMetaDades(const char *rel)
{
    return LlegeixSenseSigne(rel, "VersMetaDades", 1);
}

uint32_t LlegeixSubVersMetaDades(const char *rel)
{
    return LlegeixSenseSigne(rel, "SubVersMetaDades", 0);
}

int EsVersMetaDades50(const char *rel)
{
    return LlegeixVersMetaDades(rel) == 5 && LlegeixSubVersMetaDades(rel) == 0 ? 1 : 0;
}

int EsVersMetaDadesAlmenys5(const char *rel)
{
    return LlegeixVersMetaDades(rel) >= 5 ? 1 : 0;
}

int EscriuVersMetaDades(const char *rel)
{
    if (!rel || !*rel) return 0;
    if (!EscriuCadenaINI("VERSIO", "VersMetaDades", "5", rel)) return 0;
    return EscriuCadenaINI("VERSIO", "SubVersMetaDades", "0", rel) ? 1 : 0;
}
