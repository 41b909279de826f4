// Entry of the setup program on POSIX: the Windows command line is rebuilt from the arguments,
// the package image linked into the program is handed to the package library, and WinMain runs
// as Windows would start it.
#include "inst_kxr/startup.h"

#include "kxz/embedded.h"
#include "startup/library_registrations.h"
#include "win32/module.h"
#include "win32/process.h"

#include <string>
#include <vector>

// The image of the package (archive name and ten pieces), from the build's assembler file.
extern "C" const unsigned char inst_kxr_imatge_paquet[];
extern "C" const unsigned char inst_kxr_fi_imatge_paquet[];

int main(int argc, char **argv)
{
    KxRegistraOperacionsBiblioteca();
    KxFixaArguments(argc, argv);
    EstableixArxiuIncrustat(inst_kxr_imatge_paquet,
                            static_cast<size_t>(inst_kxr_fi_imatge_paquet - inst_kxr_imatge_paquet));
    std::string text = DonaLiniaOrdresWinMain(GetCommandLine());
    std::vector<char> linia(text.begin(), text.end());
    linia.push_back('\0');
    return WinMain(GetModuleHandle(nullptr), nullptr, linia.data(), SW_SHOWNORMAL);
}
