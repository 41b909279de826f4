/*
 * Reads, writes and compares the version numbers kept as INI keys. For the layout version in
 * [VERSIO], the numeric readers go through LlegeixVersio, which treats a missing key and a '*'
 * value alike, while EstatREL4 uses a read that can also report failure, and EsREL4 reduces its
 * answer to yes or no. Version triples can sit in any section under a key prefix, and reading one
 * starts from the values already in the structure.
 */
#include "relformat/rel_versions.h"

#include "general/ini.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "messages/general.h"
#include "win32/codepages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const char SECCIO_VERSIO[] = "VERSIO";

// "Vers" or "SubVers"; false when absent (a value beginning with '*' counts as absent).
bool LlegeixVersio(const char *rel, const char *clau, std::string &valor)
{
    char text[64];
    // With "*" as the default, a missing key and a value beginning with '*' meet the same test
    // below.
    LlegeixCadenaINI(SECCIO_VERSIO, clau, "*", text, sizeof text, rel);
    if (text[0] == '*') return false;
    valor = text;
    return true;
}
} // namespace

int EsREL4(const char *rel)
{
    return EstatREL4(rel) == 1 ? 1 : 0;
}

int EstatREL4(const char *rel)
{
    if (!rel) return 0;
    std::string valor;
    switch (LlegeixValorINI(SECCIO_VERSIO, "Vers", &valor, rel))
    {
    case LECTURA_INI_FALLIDA:
        return -1;
    case LECTURA_INI_ABSENT:
        return 0;
    default:
        // Only the leading number counts: "4.1" gives 1, while "3", an empty value or plain words
        // give 0.
        return valor[0] != '*' && strtol(valor.c_str(), nullptr, 10) > 3 ? 1 : 0;
    }
}

uint32_t LlegeixVersREL(const char *rel)
{
    std::string valor;
    if (!rel || !LlegeixVersio(rel, "Vers", valor)) return 1;
    unsigned v;
    return sscanf(valor.c_str(), "%u", &v) == 1 ? v : 0;
}

uint32_t LlegeixSubVersREL(const char *rel)
{
    std::string valor;
    if (!rel || !LlegeixVersio(rel, "SubVers", valor)) return 0;
    unsigned v;
    return sscanf(valor.c_str(), "%u", &v) == 1 ? v : 0;
}

int LlegeixVersSubVersVariant(const char *rel, const char *seccio, const char *prefix, VERSIO_REL *versio)
{
    if (!rel || !seccio || !versio) return 0;
    std::string p = prefix ? prefix : "";
    // The triple must be initialised before the call, since a missing key keeps its current value.
    // The cast keeps the low 8 bits, so 260 would become 4.
    versio->versio = static_cast<uint8_t>(LlegeixLongINI(rel, seccio, (p + "Vers").c_str(), versio->versio));
    versio->subversio =
        static_cast<uint8_t>(LlegeixLongINI(rel, seccio, (p + "SubVers").c_str(), versio->subversio));
    char defecte[2] = {versio->variant, '\0'};
    // Room for one character and the terminator, as the variant is a single character.
    char variant[2];
    int n = static_cast<int>(
        LlegeixCadenaINI(seccio, (p + "variant").c_str(), defecte, variant, sizeof variant, rel));
    versio->variant = variant[0];
    return n;
}

int EscriuVersSubVersVariant(const char *rel, const char *seccio, const char *prefix,
                             const VERSIO_REL *versio)
{
    if (!rel || !seccio || !versio) return 0;
    std::string p = prefix ? prefix : "";
    char text[16];
    snprintf(text, sizeof text, "%d", versio->versio);
    // The first failure stops the writing, and keys already written stay.
    if (!EscriuCadenaINI(seccio, (p + "Vers").c_str(), text, rel)) return 0;
    snprintf(text, sizeof text, "%d", versio->subversio);
    if (!EscriuCadenaINI(seccio, (p + "SubVers").c_str(), text, rel)) return 0;
    if (versio->variant)
    {
        snprintf(text, sizeof text, "%c", versio->variant);
        if (!EscriuCadenaINI(seccio, (p + "variant").c_str(), text, rel)) return 0;
    }
    return 1;
}

int ComparaVersSubVersVariant(const VERSIO_REL *a, const VERSIO_REL *b)
{
    if (a->versio != b->versio) return a->versio < b->versio ? -1 : 1;
    if (a->subversio != b->subversio) return a->subversio < b->subversio ? -1 : 1;
    // The cast fixes the order whether or not plain char is signed: a character of code 0xE0
    // counts as -32 and sorts before "no variant" (0). Both pointers must be valid.
    auto va = static_cast<signed char>(a->variant), vb = static_cast<signed char>(b->variant);
    if (va != vb) return va < vb ? -1 : 1;
    return 0;
}
