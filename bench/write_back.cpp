// `write_back KIND FILE VALUE`: one key of the existing FILE set to VALUE and the file written back
// to the disk by the library, as a user's program does it (the library started on the message
// tables of data/, the write, the end), so that the write-back can be timed and its flushes counted
// as a whole command:
//   ini  a settings key, [KeraXon] "Valor": EscriuCadenaINI, then DesaEscripturesIOblidaFitxerINI;
//   rel  the arc source of a polygon layer's "P.rel": EscriuFitxerArcsDePoligonsREL;
//   doc  the "file title" line of a documentation file: EscriuClauDoc.
// VALUE must differ from the one the file holds (an unchanged INI key is not written back). A
// command of its own, without Google Benchmark (bench/CMakeLists.txt).
// Exit 0 done, 1 failure (after the library's message), 2 wrong arguments.
#include "docrel/doc_utilities.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/library_state.h"
#include "general/messages.h"
#include "rel/polygon_arc_source.h"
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
    const std::string tipus = argc == 4 ? argv[1] : "";
    if (tipus != "ini" && tipus != "rel" && tipus != "doc")
    {
        fputs("usage: write_back ini|rel|doc FILE VALUE\n", stderr);
        return 2;
    }
    const std::string programa = W(KX_SOURCE_DIR "/data/kx_test.exe");
    if (IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2 | 8) != 0) return 1;
    free(DIRECTORI_PROGRAMA);
    DIRECTORI_PROGRAMA = strdup(W(KX_SOURCE_DIR "/data").c_str());
    const std::string fitxer = W(argv[2]);
    const char *valor = argv[3];
    bool ok;
    if (tipus == "ini")
        ok = EscriuCadenaINI("KeraXon", "Valor", valor, fitxer.c_str()) == 1 &&
             DesaEscripturesIOblidaFitxerINI(fitxer.c_str()) == 0;
    else if (tipus == "rel")
        ok = EscriuFitxerArcsDePoligonsREL(fitxer.c_str(), valor);
    else
        ok = EscriuClauDoc(fitxer.c_str(), nullptr, "file title", valor, 1) == 0;
    FinalitzaStb();
    return ok ? 0 : 1;
}
