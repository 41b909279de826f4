// File services of the package code beside those of the general library: the replacement of a
// file by a finished copy, and the INI layer's cached settings files.
#pragma once

// A new name beside `desti` that no file uses (heap text), for a copy that replaces it when
// finished; null when none can be made.
char *NomProvisionalKXZ(const char *desti);
// Puts the finished copy in place of `desti`; false when it could not.
bool SubstitueixFitxerKXZ(const char *provisional, const char *desti);
// Has the INI layer write out and forget its cached copy of a settings file ("kxm", "rel" and
// "dsn") before the file is read or replaced as a whole.
void OblidaFitxerINIKXZ(const char *nom);
