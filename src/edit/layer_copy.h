// Copies of layer files through the shell's silent file copy, each carrying the times and
// attributes of its source: one file, and the six files of an arc layer.
#pragma once

#include <cstdint>

// Copies `origen` onto `desti` (overwritten without a question) and sets the source's times and
// attributes on the copy. 0 done; otherwise the Windows error code of the copy, no message.
int CopiaFitxerSilenciosament(const char *desti, const char *origen);

// Copies the arc layer named by `origen` (any of its files: only the path without extension
// counts) to the base name of `desti`: ".arc", ".nod", "A.rel", "N.rel", "A.dbf", "N.dbf" in this
// order, or only "A.dbf" when `nomes_taula` is not 0. 0 done; 1 after message 43 with the name of
// the first source that could not be copied (the copies made before it stay).
int CopiaFitxersCapaArcs(const char *desti, const char *origen, uint8_t nomes_taula);
