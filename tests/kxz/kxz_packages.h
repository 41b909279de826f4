// Packages built for the tests with the package writer, from files of the test's folder.
#pragma once

#include "kxz_support.h"

#include "general/file_operations.h"
#include "kxz/directory.h"
#include "kxz/writer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kxztest
{
struct MEMBRE_PROVA
{
    std::string nom_desat;
    fs::path font;
    uint8_t mode = 2;
    uint8_t principal = 0;
};

// A directory whose entries name the files to pack (owned by the caller).
inline DIRECTORI_KXZ *DirectoriPerEscriure(const std::vector<MEMBRE_PROVA> &membres, uint8_t major = 1,
                                          uint8_t minor = 0)
{
    DIRECTORI_KXZ *d = static_cast<DIRECTORI_KXZ *>(calloc(1, sizeof(DIRECTORI_KXZ)));
    d->VersioMajor = major;
    d->VersioMinor = minor;
    d->nEntrades = d->nEntradesReservades = static_cast<uint32_t>(membres.size());
    d->Entrada = static_cast<ENTRADA_DIRECTORI_KXZ *>(calloc(membres.size() + 1, sizeof(ENTRADA_DIRECTORI_KXZ)));
    for (size_t i = 0; i < membres.size(); ++i)
    {
        d->Entrada[i].NomDesat = strdup(membres[i].nom_desat.c_str());
        d->Entrada[i].CamiExtret = strdup(Windows(membres[i].font).c_str());
        d->Entrada[i].ModeCami = membres[i].mode;
        d->Entrada[i].DocumentPrincipal = membres[i].principal;
    }
    return d;
}

// Writes the package; the writer's result.
inline int EscriuPaquet(const fs::path &paquet, const std::vector<MEMBRE_PROVA> &membres, int nivell = 6,
                        uint8_t major = 1, uint8_t minor = 0)
{
    DIRECTORI_KXZ *d = DirectoriPerEscriure(membres, major, minor);
    int r = CreaPaquetKXZ(Windows(paquet).c_str(), d, nivell, nullptr, nullptr);
    AlliberaDirectoriKXZ(d);
    return r;
}

// Sets a file's last write to a local date and time.
inline void PosaData(const fs::path &p, int any, int mes, int dia, int hora, int minut, int segon)
{
    ASSERT_EQ(0, CanviaDataModificacioFitxer(Windows(p).c_str(), any, mes, dia, hora, minut, segon)) << p;
}

// Every entry below a folder, links included (not followed), relative and sorted.
inline std::vector<std::string> EntradesSota(const fs::path &carpeta)
{
    std::vector<std::string> v;
    for (const auto &e : fs::recursive_directory_iterator(carpeta))
        v.push_back(e.path().lexically_relative(carpeta).string());
    std::sort(v.begin(), v.end());
    return v;
}

// A progress callback of the unpacking that replaces a folder of the target by a link to another
// folder when the member `despres` ends: a second process that can write into the target, between
// two members.
struct CANVI_CARPETA
{
    std::string despres;
    fs::path carpeta, cap_a;
    bool comencat = false, fet = false;
};

inline int CanviaCarpetaPerEnllac(const char *text, uint32_t, uint32_t, void *dades)
{
    CANVI_CARPETA *c = static_cast<CANVI_CARPETA *>(dades);
    if (!text || c->fet) return 0;
    if (c->despres == text)
        c->comencat = true;
    else if (c->comencat && strcmp(text, "*") == 0)
    {
        fs::rename(c->carpeta, c->carpeta.parent_path() / "apartada");
        fs::create_directory_symlink(c->cap_a, c->carpeta);
        c->fet = true;
    }
    return 0;
}
} // namespace kxztest
