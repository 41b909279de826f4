// File services of the package code beside those of the general library: the replacement of an
// extracted file, and the INI layer's cached settings files.
#pragma once

#include "general/file_replacement.h"

#include <cstdio>

// Opens the replacement of `desti` (general/file_replacement.h) for binary writing, creating the
// target's folders when they are missing; null when it cannot be created. A replacement that
// takes the place of no file is not flushed to the disk before its rename (bolca_fitxer_nou).
FILE *ObreSubstitucioCreantDirectorisKXZ(SUBSTITUCIO_FITXER *s, const char *desti);
// Has the INI layer write out and forget its cached copy of a settings file ("kxm", "rel" and
// "dsn") before the file is read or replaced as a whole.
void OblidaFitxerINIKXZ(const char *nom);
