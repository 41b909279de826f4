// What a package holds, for tests that check a package's members by name.
#pragma once

#include "kxz/directory.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// The directory of the package file `paquet`; nullptr when it can't be read.
inline DIRECTORI_KXZ *LlegeixDirectoriPaquet(const std::filesystem::path &paquet)
{
    FILE *f = fopen(paquet.c_str(), "rb");
    if (!f) return nullptr;
    DIRECTORI_KXZ *d = LlegeixDirectoriKXZ(f);
    fclose(f);
    return d;
}

// The stored names of the members of `d`, sorted; `d` freed.
inline std::vector<std::string> NomsDesatsOrdenats(DIRECTORI_KXZ *d)
{
    std::vector<std::string> membres;
    for (uint32_t i = 0; i < d->nEntrades; ++i)
        membres.push_back(d->Entrada[i].NomDesat);
    AlliberaDirectoriKXZ(d);
    std::sort(membres.begin(), membres.end());
    return membres;
}
