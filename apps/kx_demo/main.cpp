// Starts the library, loads the message tables and shows one message in each language.
//
//   kx_demo [/STB=folder]
//
// The tables (general, metadata and kx_demo) are read from the program's folder, or from the
// folder given with /STB=.
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "messages/general.h"
#include "messages/kx_demo.h"
#include "win32/codepages.h"
#include "win32/paths.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{
// Texts of the tables are Windows-1252; the terminal takes UTF-8.
void Imprimeix(const char *prefix, const std::string &text)
{
    printf("%s%s\n", prefix, KxAnsiAUtf8(text).c_str());
}

// The text of a message in one of the three languages.
std::string TextEnIdioma(uint16_t numero, int idioma)
{
    char text[256];
    return stbEnBuffer(text, numero, idioma);
}
} // namespace

int main(int argc, char **argv)
{
    std::string cami_programa = "kx_demo";
    for (int i = 1; i < argc; ++i)
    {
        if (KxIgualsSenseCas1252(std::string(argv[i]).substr(0, 5), "/STB="))
        {
            std::filesystem::path carpeta = std::filesystem::absolute(argv[i] + 5);
            cami_programa = KxRutaAWindows((carpeta / "kx_demo").string()) + ".exe";
        }
        else
        {
            fprintf(stderr, "usage: kx_demo [/STB=folder]\n");
            return 2;
        }
    }

    int r = IniciaStb(cami_programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 8);
    if (r != 0)
    {
        fprintf(stderr, "kx_demo: the message tables could not be loaded (IniciaStb: %d)\n", r);
        return 1;
    }
    Imprimeix("", TITOL_PROGRAMA);
    printf("Program folder: %s\n", KxAnsiAUtf8(DIRECTORI_PROGRAMA ? DIRECTORI_PROGRAMA : "").c_str());
    printf("Default language of the tables: %s\n", DonaCodiIdioma(DonaIdiomaStb()));

    int errors = 0;
    for (int idioma = IDIOMA_CATALA; idioma <= IDIOMA_CASTELLA; ++idioma)
    {
        std::string prefix = std::string(DonaCodiIdioma(idioma)) + ": ";
        if (!AsseguraIdiomaStb(idioma))
        {
            Imprimeix(prefix.c_str(), FormataMissatge(msg_kx_demo::Demo_idioma_no_carregat, idioma));
            ++errors;
            continue;
        }
        Imprimeix(prefix.c_str(),
                  FormataText(TextEnIdioma(msg_kx_demo::Demo_biblioteca_iniciada, idioma).c_str(),
                              TextEnIdioma(msg_general::Idioma_stb, idioma)));
    }
    if (FinalitzaStb() != 0) ++errors;
    return errors ? 1 : 0;
}
