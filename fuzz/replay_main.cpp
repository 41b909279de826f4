// Replays saved inputs through a fuzz target's entry point, without libFuzzer: the first argument
// names the target; then every file named, and every file below each folder named, in sorted
// order. A crash or a sanitizer report ends the run; a run that found no input fails.
//
//   kx_fuzz_replay TARGET FILE_OR_FOLDER...
#include "replay_targets.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    namespace fs = std::filesystem;
    const OBJECTIU_REPLAY *objectiu = kObjectiusReplay;
    while (argc > 1 && objectiu->nom && strcmp(objectiu->nom, argv[1]) != 0)
        objectiu++;
    if (argc < 2 || !objectiu->nom)
    {
        fprintf(stderr, "usage: kx_fuzz_replay TARGET FILE_OR_FOLDER...\ntargets:");
        for (const OBJECTIU_REPLAY *o = kObjectiusReplay; o->nom; o++)
            fprintf(stderr, " %s", o->nom);
        fprintf(stderr, "\n");
        return 2;
    }
    std::vector<fs::path> entrades;
    for (int i = 2; i < argc; i++)
    {
        fs::path p = argv[i];
        std::error_code ec;
        if (fs::is_directory(p, ec))
        {
            for (const fs::directory_entry &e : fs::recursive_directory_iterator(p))
                if (e.is_regular_file() && e.path().filename().string()[0] != '.')
                    entrades.push_back(e.path());
        }
        else if (fs::is_regular_file(p, ec))
            entrades.push_back(p);
        else
        {
            fprintf(stderr, "%s: no such file or folder\n", argv[i]);
            return 2;
        }
    }
    std::sort(entrades.begin(), entrades.end());
    for (const fs::path &p : entrades)
    {
        std::ifstream f(p, std::ios::binary);
        std::vector<uint8_t> dades((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        printf("%s (%zu bytes)\n", p.c_str(), dades.size());
        fflush(stdout);
        objectiu->entrada(dades.data(), dades.size());
    }
    printf("%zu inputs replayed\n", entrades.size());
    return entrades.empty() ? 1 : 0;
}
