// Paths between POSIX and Windows form: any bytes as a POSIX path below an empty folder, as a file
// system may hold them. Its Windows form keeps each name one name, "." and ".." only where they
// were, with a '?' for what a name could not carry; mapped back, that form gives the very path,
// or is refused where a name it keeps once "." and ".." are folded could not be carried. Never
// another path.
//
// Input: the path below the folder, up to its first NUL byte (at most 4096 bytes).
#include "fuzz_support.h"

#include "win32/paths.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The non-empty names of a text separated by `sep`.
std::vector<std::string> Noms(const std::string &text, char sep)
{
    std::vector<std::string> noms;
    size_t pos = 0;
    while (pos <= text.size())
    {
        size_t f = text.find(sep, pos);
        if (f == std::string::npos) f = text.size();
        if (f > pos) noms.emplace_back(text, pos, f - pos);
        pos = f + 1;
    }
    return noms;
}

bool EsPunts(const std::string &nom)
{
    return nom == "." || nom == "..";
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    static const std::string base = kxfuzz::CarpetaNeta("paths");
    std::string windows_base;
    // A private folder that has no Windows form of its own leaves nothing to compare with.
    if (!KxRutaAWindowsExacta(base, windows_base)) return 0;
    const char *text_c = reinterpret_cast<const char *>(dades);
    const std::string text(text_c, strnlen(text_c, std::min<size_t>(mida, 4096)));
    const std::string posix = base + "/" + text;

    // Byte by byte: a byte that is not UTF-8 swallows none after it, a '/' least of all.
    const std::string ansi = KxUtf8AAnsi(text);
    KX_FUZZ_COMPROVA(ansi.size() <= text.size());
    KX_FUZZ_COMPROVA(std::count(ansi.begin(), ansi.end(), '/') == std::count(text.begin(), text.end(), '/'));

    std::string windows;
    const bool exacta = KxRutaAWindowsExacta(posix, windows);
    KX_FUZZ_COMPROVA(windows == KxRutaAWindows(posix));
    KX_FUZZ_COMPROVA(exacta == (windows.find_first_of("?*") == std::string::npos));
    KX_FUZZ_COMPROVA(windows.compare(0, windows_base.size(), windows_base) == 0);

    // As many names, each in its place.
    const std::vector<std::string> noms_posix = Noms(text, '/');
    const std::vector<std::string> noms_windows = Noms(windows.substr(windows_base.size()), '\\');
    KX_FUZZ_COMPROVA(noms_posix.size() == noms_windows.size());
    std::vector<std::pair<std::string, std::string>> plegats; // "." and ".." folded
    bool amunt = false; // a ".." climbs above the folder, among the user's own files
    for (size_t i = 0; i < noms_posix.size(); ++i)
    {
        const std::string &p = noms_posix[i], &w = noms_windows[i];
        std::string nom;
        const bool nom_exacte = KxNomAWindows(p, nom);
        KX_FUZZ_COMPROVA(nom == w);
        if (EsPunts(p))
        {
            KX_FUZZ_COMPROVA(w == p);
            if (p == ".") continue;
            if (plegats.empty())
                amunt = true;
            else
                plegats.pop_back();
            continue;
        }
        KX_FUZZ_COMPROVA(!EsPunts(w));
        KX_FUZZ_COMPROVA(w.size() <= p.size());
        KX_FUZZ_COMPROVA(w.back() != '.' && w.back() != ' ');
        KX_FUZZ_COMPROVA(nom_exacte == (w.find_first_of("?*") == std::string::npos));
        if (nom_exacte) KX_FUZZ_COMPROVA(KxAnsiAUtf8(w) == p);
        plegats.emplace_back(p, w);
    }
    if (amunt) return 0;

    // Back to POSIX form: the very path, or refused; nothing in the empty folder answers to another
    // name.
    bool marcat = false;
    std::string esperat = base;
    for (const auto &[p, w] : plegats)
    {
        marcat = marcat || w.find_first_of("?*") != std::string::npos;
        esperat += "/" + p;
    }
    std::string tornada;
    const bool mapat = KxRutaAPosix(windows.c_str(), tornada);
    KX_FUZZ_COMPROVA(mapat == !marcat);
    while (tornada.size() > 1 && tornada.back() == '/')
        tornada.pop_back();
    if (mapat) KX_FUZZ_COMPROVA(tornada == esperat);
    return 0;
}
