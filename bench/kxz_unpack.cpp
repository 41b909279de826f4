// `kxz_unpack PACKAGE FOLDER`: the members of the KXZ package PACKAGE unpacked into the new folder
// FOLDER by the library's unpacking of KXZ packages, as a whole command, so that it can be timed beside `cp -r` of
// the tree and `unzip` of its zip (package_bench prepara writes the three). A command of its own,
// without Google Benchmark, linked with only the code and shared libraries it reaches
// (bench/CMakeLists.txt), so that its start is not a benchmark program's.
// Exit 0 done, 1 failure (a member not unpacked, or the package unreadable), 2 wrong arguments or
// a folder that exists already.
#include "kxz/kxz.h"
#include "win32/paths.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
std::string Windows(const char *cami)
{
    return KxRutaAWindows(std::filesystem::absolute(cami).string());
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
    {
        fputs("usage: kxz_unpack PACKAGE FOLDER\n", stderr);
        return 2;
    }
    std::error_code e;
    if (!std::filesystem::create_directory(argv[2], e))
    {
        fprintf(stderr, "kxz_unpack: %s cannot be made, or exists already\n", argv[2]);
        return 2;
    }
    // A KXZ package alone: the zip reader and what it reaches (minizip, libcurl) stay out.
    DIRECTORI_KXZ *d = DescomprimeixPaquetKXZ(Windows(argv[2]).c_str(), Windows(argv[1]).c_str(), 0, 0, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr);
    const bool ok = d && !d->nEntradesFallides;
    AlliberaDirectoriKXZ(d);
    return ok ? 0 : 1;
}
