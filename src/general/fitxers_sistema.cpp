/*
 * Hands stream opening straight to the Windows open in win32/stdio.h.
 */
#include "general/fitxers_sistema.h"

#include "win32/stdio.h"

FILE *ObreFitxer(const char *nom, const char *mode) { return KxObreFitxerWindows(nom, mode); }
