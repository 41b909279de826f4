// File services of the package code beside those of the general library: the replacement of an
// extracted file, and the INI layer's cached settings files.
#pragma once

#include "general/file_replacement.h"
#include "kxz/directory.h"

#include <cstdio>
#include <string>
#include <vector>

// Opens the replacement of `desti` (general/file_replacement.h) for binary writing, creating the
// target's folders when they are missing; null when it cannot be created. A replacement that
// takes the place of no file is not flushed to the disk before its rename (bolca_fitxer_nou).
FILE *ObreSubstitucioCreantDirectorisKXZ(SUBSTITUCIO_FITXER *s, const char *desti);
// The file a member is written to. Where no file has the member's name, the member's own file is
// created under that name, exclusively, and removed again when the member fails: there is
// nothing to keep safe and no second name to enter into the folder. Where a file is there (its
// name in any case), its attributes are cleared and the member goes to a replacement beside it
// as above, so that the old file stays whole until the member is complete.
struct SORTIDA_MEMBRE_KXZ
{
    SUBSTITUCIO_FITXER substitucio;
    std::string nou;  // the new file created under the member's name, "" when through the replacement
    std::string ruta; // the system's path of the new file
    FILE *f = nullptr;
    // The stream's buffer, so that a member is written in large pieces: the thread's own, kept
    // from member to member, or one of this record's while that is taken.
    bool buffer_comu = false;
    std::vector<char> buffer;

    SORTIDA_MEMBRE_KXZ() = default;
    SORTIDA_MEMBRE_KXZ(const SORTIDA_MEMBRE_KXZ &) = delete;
    SORTIDA_MEMBRE_KXZ &operator=(const SORTIDA_MEMBRE_KXZ &) = delete;
    ~SORTIDA_MEMBRE_KXZ();
};

// Opens the member's file for binary writing, creating the target's folders when they are
// missing; null when it cannot be created.
FILE *ObreSortidaMembreKXZ(SORTIDA_MEMBRE_KXZ *o, const char *desti);
// Closes the stream and leaves the member in place; false (and nothing of the member left) when
// a write, the close or the rename failed.
bool ConfirmaSortidaMembreKXZ(SORTIDA_MEMBRE_KXZ *o);
// Leaves nothing of the member: the new file is removed, the replacement discarded.
void DescartaSortidaMembreKXZ(SORTIDA_MEMBRE_KXZ *o);

// Puts the member's date (local time) on its file while the file is still open, as
// CanviaDataModificacioFitxer would on the name: the rename keeps it, and the name need not be
// looked up and opened again. False when it cannot be done this way (the caller then does it
// by name, with its message).
bool PosaDataMembreObertKXZ(const ENTRADA_DIRECTORI_KXZ *e, FILE *f);

// Has the INI layer write out and forget its cached copy of a settings file ("kxm", "rel" and
// "dsn") before the file is read or replaced as a whole.
void OblidaFitxerINIKXZ(const char *nom);
