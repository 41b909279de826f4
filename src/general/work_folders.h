// Private work folders named after the day ("YYYYMMDD-" and 30 random digits and capitals), their
// clean-up by age, the deletion of old files and the copy of the files of one folder.
#pragma once

#include <ctime>

// The new folder's path in `cami` (260 characters), or null when 10 attempts failed.
char *CreaDirectoriDatatUnic(const char *pare, char *cami);
// Deletes the dated folders (and the files in them) of `dies` days ago or earlier. 0.
int EsborraDirectorisDatatsAntics(const char *carpeta, int dies);
// Deletes the files (not hidden, not system) last written `minuts` minutes ago or earlier;
// with a name length other than 0 only names of that length. 0 done, 1 no folder given.
int EsborraFitxersAntics(const char *carpeta, int minuts, int longitud_nom);
// Copies every file (not hidden, not system) of the source folder into the destination,
// overwriting. 0 all copied, 1 a copy failed.
int CopiaFitxersDirectori(const char *origen, const char *desti);

// The clock these operations read "now" from: null for the system's (tests fix it).
void FixaRellotgeDirectorisDatats(time_t (*rellotge)());
// Back to the system's clock and a fresh name generator (tests).
void ReiniciaDirectorisDatats();
