// Packs the files of a suite into a "KXZ 1.0" package and cuts the package into the image that
// the setup program carries: the archive name in a 16-byte field and ten pieces.
//
//   kx_empaqueta_suite PACKAGE IMAGE NAME SOURCE...
//
// A SOURCE is a file, stored under its own name or under the name that follows '=' (FILE=NAME),
// or a folder, whose files are stored by their paths below it ("\" between folders). Paths are
// POSIX paths. Members are stored in the order of their stored names, each with path mode 2 (the
// leading folder common to all stored names is dropped on unpacking), as the setup program's own
// package is written.
#include "general/messages.h"
#include "kxz/directory.h"
#include "kxz/embedded.h"
#include "kxz/unpack.h"
#include "kxz/writer.h"
#include "startup/library_registrations.h"
#include "win32/codepages.h"
#include "win32/paths.h"
#include "win32/ui.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Deflate level of the members: the package is built once and unpacked at every installation.
const int kNivellCompressio = 9;

struct MEMBRE
{
    std::string cami;  // POSIX path of the file
    std::string desat; // stored name
};

bool AfegeixFont(const std::string &font, std::vector<MEMBRE> &membres)
{
    std::string cami = font, desat;
    size_t igual = font.find('=');
    if (igual != std::string::npos)
    {
        cami = font.substr(0, igual);
        desat = font.substr(igual + 1);
    }
    std::error_code ec;
    fs::path p = fs::absolute(cami, ec);
    if (ec || !fs::exists(p, ec))
    {
        fprintf(stderr, "kx_empaqueta_suite: %s does not exist\n", cami.c_str());
        return false;
    }
    if (!fs::is_directory(p, ec))
    {
        membres.push_back({p.string(), desat.empty() ? p.filename().string() : desat});
        return true;
    }
    for (fs::recursive_directory_iterator it(p, ec), fi; !ec && it != fi; it.increment(ec))
    {
        if (!it->is_regular_file(ec)) continue;
        std::string relatiu = fs::relative(it->path(), p, ec).generic_string();
        std::replace(relatiu.begin(), relatiu.end(), '/', '\\');
        membres.push_back({it->path().string(), relatiu});
    }
    if (ec)
    {
        fprintf(stderr, "kx_empaqueta_suite: cannot read the folder %s\n", cami.c_str());
        return false;
    }
    return true;
}

DIRECTORI_KXZ *NouDirectori(const std::vector<MEMBRE> &membres)
{
    DIRECTORI_KXZ *d = static_cast<DIRECTORI_KXZ *>(calloc(1, sizeof(DIRECTORI_KXZ)));
    if (!d) return nullptr;
    d->VersioMajor = 1;
    d->VersioMinor = 0;
    d->OffsetDirectori = OFFSET_NUL_KXZ;
    d->Entrada = static_cast<ENTRADA_DIRECTORI_KXZ *>(calloc(membres.size(), sizeof(ENTRADA_DIRECTORI_KXZ)));
    if (!d->Entrada)
    {
        free(d);
        return nullptr;
    }
    d->nEntradesReservades = static_cast<uint32_t>(membres.size());
    for (const MEMBRE &m : membres)
    {
        ENTRADA_DIRECTORI_KXZ &e = d->Entrada[d->nEntrades++];
        e.CamiExtret = strdup(KxRutaAWindows(m.cami).c_str());
        e.NomDesat = strdup(m.desat.c_str());
        e.ModeCami = MODE_CAMI_SENSE_DIRECTORI_COMU;
        e.Extret = 1;
        if (!e.CamiExtret || !e.NomDesat)
        {
            AlliberaDirectoriKXZ(d);
            return nullptr;
        }
    }
    return d;
}
} // namespace

int main(int argc, char **argv)
{
    KxRegistraOperacionsBiblioteca();
    if (argc < 5)
    {
        fprintf(stderr, "usage: kx_empaqueta_suite PACKAGE IMAGE NAME SOURCE...\n");
        return 2;
    }
    // A build step answers no question.
    KxTriaBackendUI(KX_UI_DEFECTE);
    std::string taules = KxRutaAWindows((fs::path(KX_DATA_DIR) / "kx_empaqueta_suite").string()) + ".exe";
    IniciaStb(taules.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2);

    std::vector<MEMBRE> membres;
    for (int i = 4; i < argc; ++i)
        if (!AfegeixFont(argv[i], membres)) return 1;
    std::sort(membres.begin(), membres.end(),
              [](const MEMBRE &a, const MEMBRE &b) { return KxComparaNomsWindows(a.desat, b.desat) < 0; });
    for (size_t i = 1; i < membres.size(); ++i)
        if (KxIgualsSenseCas1252(membres[i].desat, membres[i - 1].desat))
        {
            fprintf(stderr, "kx_empaqueta_suite: two files would be stored as %s\n",
                    membres[i].desat.c_str());
            return 1;
        }

    std::string paquet = KxRutaAWindows(fs::absolute(argv[1]).string());
    std::string imatge = KxRutaAWindows(fs::absolute(argv[2]).string());
    DIRECTORI_KXZ *d = NouDirectori(membres);
    if (!d)
    {
        fprintf(stderr, "kx_empaqueta_suite: out of memory\n");
        return 1;
    }
    int r = CreaPaquetKXZ(paquet.c_str(), d, kNivellCompressio, nullptr, nullptr);
    // A file that could not be read is dropped by the writer: the suite would be incomplete.
    if (r == 0 && d->nEntrades != membres.size())
    {
        fprintf(stderr, "kx_empaqueta_suite: %zu of %zu files could not be packed\n",
                membres.size() - d->nEntrades, membres.size());
        r = 1;
    }
    AlliberaDirectoriKXZ(d);
    if (r == 0) r = EscriuImatgeArxiuIncrustat(paquet.c_str(), argv[3], imatge.c_str());
    FinalitzaStb();
    if (r == 0) printf("kx_empaqueta_suite: %zu files packed into %s\n", membres.size(), argv[1]);
    return r == 0 ? 0 : 1;
}
