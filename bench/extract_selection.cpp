// `extract_selection IN OUT FIELD LIMIT [OPTIONS]`: the objects of the layer IN whose FIELD is below
// LIMIT saved as the new layer OUT by the library's extract, as a user's program runs it: the library
// started on the message tables of data/, the extract, the end. So that it can be timed as a whole
// command beside `ogr2ogr -where 'FIELD < LIMIT'` on the shapefile the layer was imported from
// (selection_extract_bench --layer, bench/selection_extract_pair.sh). A command of its own, without
// Google Benchmark, linked with only the code and shared libraries it reaches (bench/CMakeLists.txt).
// OPTIONS (a number, 0 by default) are the extract's: an existing OUT takes the selection appended
// to it, or with 4 is replaced by it.
// Exit 0 done, 1 failure (after the library's message), 2 wrong arguments.
#include "conversions/extract_entry.h"
#include "general/library_state.h"
#include "general/memory_blocks.h"
#include "general/messages.h"
#include "odbc/condition_sets.h"
#include "win32/paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{
std::string W(const char *cami)
{
    return KxRutaAWindows(std::filesystem::absolute(cami).string());
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 5 && argc != 6)
    {
        fputs("usage: extract_selection IN OUT FIELD LIMIT [OPTIONS]\n", stderr);
        return 2;
    }
    // The program's files (message tables, reference systems) are those of data/, as the
    // benchmarks start the library.
    const std::string programa = W(KX_SOURCE_DIR "/data/kx_test.exe");
    if (IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2 | 8) != 0) return 1;
    free(DIRECTORI_PROGRAMA);
    DIRECTORI_PROGRAMA = strdup(W(KX_SOURCE_DIR "/data").c_str());
    const std::string entrada = W(argv[1]), sortida = W(argv[2]);
    SELECCIO_OBJECTES s{};
    CONDICIO_SELECCIO &c = s.condicions.Condicio[0];
    c.Taula = TAULA_CONDICIO_PER_NOM;
    c.Camp = TAULA_CONDICIO_PER_NOM;
    c.NomCamp = strdup(argv[3]);
    c.Valor = strdup(argv[4]);
    c.Operador = LT;
    const uint32_t opcions = argc == 6 ? static_cast<uint32_t>(strtoul(argv[5], nullptr, 0)) : 0;
    const int r = DesaSeleccioComVectorEstructurat(sortida.c_str(), entrada.c_str(), &s, 1, nullptr, 0, opcions);
    AlliberaGlobal(s.llista);
    AlliberaCondicions(&s.condicions, 1);
    FinalitzaStb();
    return r == 0 ? 0 : 1;
}
