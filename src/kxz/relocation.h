// The reference callbacks of packing and unpacking, and where a file goes inside a package: the
// stored path of a file (under the package's reference folder, or under the suite's palettes,
// symbols or patterns folder names) and the common folder of a set of files.
#pragma once

#include "kxz/document_rewrite.h"

#include <cstdint>

// Packing: a reference that names an existing file becomes relative to the reference folder
// (`carpeta_o_taula`, a const char *, or null) with "*" in front, or stays absolute with "?"
// when no folder is given and it was absolute; one under a path variable's folder becomes
// "%NAME%\rest". 1 rewritten, 0 left.
int ReubicaReferenciaEmpaquetant(char *sortida, const char *referencia, const char *document,
                                 const void *carpeta_o_taula, EXTENSIO_DIRECTORI_KXZ *variables,
                                 void *argument_interactiu, FUNCIO_INTERACTIVA_KXZ interactiu);
// Packing with paths relative to each other: the stored path of the referenced file made
// relative to the folder of the document's stored path. 1 when the text changed, else 0.
int ReubicaReferenciaEmpaquetantRelativa(char *sortida, const char *referencia, const char *document,
                                         const void *carpeta_o_taula, EXTENSIO_DIRECTORI_KXZ *variables,
                                         void *argument_interactiu, FUNCIO_INTERACTIVA_KXZ interactiu);
// Unpacking: a reference to a packed member (`carpeta_o_taula` is the location table) is pointed
// at the extracted file, relative to the document again when it carried "*"; a "%NAME%"
// reference is resolved through the path variables. 1 when the text changed, else 0.
int ReubicaReferenciaDesempaquetant(char *sortida, const char *referencia, const char *document,
                                    const void *carpeta_o_taula, EXTENSIO_DIRECTORI_KXZ *variables,
                                    void *argument_interactiu, FUNCIO_INTERACTIVA_KXZ interactiu);

// The folders of the suite's settings that packages place files under; each empty when not set.
struct DIRECTORIS_CONFIGURACIO_KXZ
{
    char Paletes[260];
    char Simbols[260];
    char Plantilles[260];
    char Patrons[260];
    uint32_t nColleccions;
    char Colleccions[16][260];
};
// Read from the section "KeraXon" of the suite's parameter file ("PalDir", "SimbolDir",
// "PlantillaDir", "PatroDir", "CollecDir", "CollecDir1"...), relative values against the file's
// folder. All empty without a parameter file.
void DonaDirectorisConfiguracioKXZ(DIRECTORIS_CONFIGURACIO_KXZ *directoris);

// The path a file takes inside a package whose reference folder is `carpeta`: itself when inside
// it; under "$$Palettes", "$$Symbols" or "$$Patterns" (the names of the message tables) when it
// lies in one of those folders of the settings; else its neutral form ("C:" as "C$") under the
// folder. Returns `sortida` (MIDA_CAMI bytes).
char *DonaCamiEmmagatzemat(char *sortida, const char *cami, const char *carpeta);
// The folder that path `index` shares with every other path on the same root, leaving out the
// paths in the settings' folders; null for an empty list, a bad index or a path without root.
char *DonaDirectoriComu(char *sortida, const char *const *camins, uint32_t n, uint32_t index);
