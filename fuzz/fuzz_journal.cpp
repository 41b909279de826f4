// A journal as the next use of a folder finds it: the input becomes "~kxjournal/7ffffff0-1.journal"
// of a fresh folder that holds a few files of a layer, a copy of one of them, a copy that is a link
// to a file outside, a copies' folder of a second id that is a link to a folder outside, and a
// "~kx7ffffff0_1.tmp" file beside them; then a file of the folder is opened. Whatever the journal
// says, nothing outside the folder may change: the folder beside it that the links lead to and the
// rest of the private folder are compared with what they held before.
#include "fuzz_support.h"

#include "general/file_system.h"
#include "general/journal_disk.h"

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    FixaEsperaBloqueigDiaris(0);
    const std::string carpeta = kxfuzz::CarpetaNeta("journal");
    const std::string capa = carpeta + "/capa", fora = carpeta + "/fora", diaris = capa + "/~kxjournal";
    std::error_code ec;
    fs::create_directories(diaris + "/7ffffff0-1", ec);
    fs::create_directories(fora + "/sub", ec);
    for (const char *n : {"x.arc", "xA.dbf", "x.nod", "notes.txt", "~kx7ffffff0_1.tmp"})
        kxfuzz::EscriuFitxer(capa + "/" + n, std::string("layer: ") + n);
    for (const char *n : {"sentinel.txt", "sentinel.rel", "sentinelA.dbf", "sub/x.arc"})
        kxfuzz::EscriuFitxer(fora + "/" + n, std::string("outside: ") + n);
    kxfuzz::EscriuFitxer(diaris + "/7ffffff0-1/x.arc", "copy of x.arc");
    fs::create_symlink(fora + "/sentinel.txt", diaris + "/7ffffff0-1/xA.dbf", ec);
    fs::create_directory_symlink(fora, diaris + "/7ffffff0-2", ec);
    if (!kxfuzz::EscriuFitxer(diaris + "/7ffffff0-1.journal", dades, mida)) return 0;
    const std::string abans = kxfuzz::InstantaniaAmbModes(kxfuzz::Carpeta(), "journal/capa");
    for (const char *n : {"notes.txt", "x.arc"})
        ComprovaAccesFitxer(kxfuzz::Windows(capa + "/" + n).c_str(), 0);
    KX_FUZZ_COMPROVA(kxfuzz::InstantaniaAmbModes(kxfuzz::Carpeta(), "journal/capa") == abans);
    return 0;
}
