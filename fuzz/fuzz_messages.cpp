// Message tables as they lie beside a program: the input, split at its first NUL byte, is a
// definition file ("#define Descriptor Number" lines) and a message file ("Descriptor, "text""
// lines). Both are loaded into a table, every number loaded is looked up again, and a few
// numbers are read straight from the files as the lookup without a table does. A text longer
// than 255 bytes is reported and kept whole, as the tables document; the lookups straight from
// the files give at most 255 bytes of it.
#include "fuzz_support.h"

#include "general/message_loader.h"
#include "general/messages.h"

#include <cstdio>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    std::string definicions, textos;
    kxfuzz::Separa(dades, mida, '\0', definicions, textos);
    const std::string carpeta = kxfuzz::CarpetaNeta("messages");
    const std::string cami_dst = carpeta + "/prova.DST", cami_stb = carpeta + "/prova.STB";
    if (!kxfuzz::EscriuFitxer(cami_dst, definicions) || !kxfuzz::EscriuFitxer(cami_stb, textos)) return 0;
    const std::string nom_dst = kxfuzz::Windows(cami_dst), nom_stb = kxfuzz::Windows(cami_stb);

    FILE *f_dst = fopen(cami_dst.c_str(), "rb");
    FILE *f_stb = fopen(cami_stb.c_str(), "rb");
    if (f_dst && f_stb)
    {
        TAULA_MISSATGES taula = {};
        if (LlegeixTaulaMissatges(f_dst, f_stb, "prova", 1, nom_dst.c_str(), nom_stb.c_str(), &taula) == 0)
        {
            size_t pista = 0;
            for (size_t i = 0; i < taula.n_entrades; i++)
            {
                const ENTRADA_MISSATGE &e = taula.entrades[i];
                KX_FUZZ_COMPROVA(e.descriptor && e.text);
                size_t j = CercaEntradaMissatge(taula.entrades, taula.n_entrades, e.numero, &pista);
                KX_FUZZ_COMPROVA(j < taula.n_entrades && taula.entrades[j].numero == e.numero);
            }
            // The same numbers straight from the files, the open ones rewound.
            char resultat[MAX_TEXT_MISSATGE + 1];
            for (size_t i = 0; i < taula.n_entrades && i < 8; i++)
            {
                resultat[0] = '\0';
                CercaMissatgeEnFitxers(resultat, taula.entrades[i].numero, nom_dst.c_str(), nom_stb.c_str(),
                                       f_dst, f_stb, "prova", i & 1, false);
                KX_FUZZ_COMPROVA(strlen(resultat) <= MAX_TEXT_MISSATGE);
            }
        }
        AlliberaTaulaMissatges(&taula);
    }
    if (f_dst) fclose(f_dst);
    if (f_stb) fclose(f_stb);
    // And by name, opening the files for the lookup.
    char resultat[256];
    for (uint16_t numero : {0, 1, 264, 65534})
        CercaMissatgeEnFitxers(resultat, numero, nom_dst.c_str(), nom_stb.c_str(), nullptr, nullptr, "prova",
                               false, true);
    return 0;
}
