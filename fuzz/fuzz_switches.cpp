// Command lines: one switch taken out of a command line into a value buffer of a chosen size,
// the argument splitter of the library, and the Windows quoting of arguments, whose result
// split again must give the arguments back.
//
// Input: a byte of flags (bit 0 case-sensitive, bit 1 doubled switch characters, bit 2 digits
// only), a byte with the size of the value buffer, the switch up to a line feed, then the
// command line up to the first NUL byte. The text after the flags, split at every NUL byte,
// gives the arguments of the round trip.
#include "fuzz_support.h"

#include "general/switches.h"
#include "win32/process.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
void ExtreuOpcio(const uint8_t *dades, size_t mida)
{
    if (mida < 2) return;
    const uint8_t flags = dades[0];
    const int mida_valor = dades[1];
    std::string opcio, linia;
    kxfuzz::Separa(dades + 2, mida - 2, '\n', opcio, linia);
    opcio = opcio.c_str();
    linia = linia.c_str();
    std::vector<char> text(linia.begin(), linia.end());
    text.push_back('\0');
    // Exactly the size given, so that a write past it is seen.
    char *valor = static_cast<char *>(malloc(mida_valor ? mida_valor : 1));
    if (!valor) return;
    if (mida_valor) valor[0] = '\0';
    int r = ExtreuOpcioLiniaOrdres(text.data(), opcio.c_str(), flags & 1, (flags >> 1) & 1, valor, mida_valor,
                                   (flags >> 2) & 1);
    if (r == 1 && mida_valor > 0) KX_FUZZ_COMPROVA(strlen(valor) < static_cast<size_t>(mida_valor));
    // The command line keeps its length: what is taken becomes blanks.
    KX_FUZZ_COMPROVA(strlen(text.data()) == linia.size());
    free(valor);
}

void SeparaArgumentsText(const uint8_t *dades, size_t mida)
{
    std::string linia(reinterpret_cast<const char *>(dades), mida);
    linia = linia.c_str();
    int n = 0;
    char **args = SeparaArguments(linia.c_str(), &n);
    if (!args) return;
    for (int i = 0; i < n; i++)
        free(args[i]);
    free(args);
}

void AnadaITornada(const uint8_t *dades, size_t mida)
{
    std::vector<std::string> args;
    size_t inici = 0;
    for (size_t i = 0; i <= mida; i++)
        if (i == mida || dades[i] == '\0')
        {
            args.emplace_back(reinterpret_cast<const char *>(dades) + inici, i - inici);
            inici = i + 1;
        }
    std::string linia;
    for (size_t i = 0; i < args.size(); i++)
    {
        if (i) linia += ' ';
        linia += KxCometesArgumentWindows(args[i]);
    }
    KX_FUZZ_COMPROVA(KxSeparaLiniaOrdresWindows(linia) == args);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    ExtreuOpcio(dades, mida);
    if (mida < 2) return 0;
    SeparaArgumentsText(dades + 2, mida - 2);
    AnadaITornada(dades + 2, mida - 2);
    return 0;
}
