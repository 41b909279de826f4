// A ".rel" about to describe a chosen set of data files: whether the one already on disk also
// describes other files (whose description would be lost), and the save dialog that asks the
// user for another name.
#pragma once

#include "win32/types.h"

#include <cstdint>

// Answers of ComprovaRELAltresFitxers (those of the writer's band check, rel/metadata_writer.h).
#define REL_ALTRES_CONTINUA 0      // may be replaced
#define REL_ALTRES_ARGUMENTS 2     // bad arguments
#define REL_ALTRES_NO_ESCRIURE 4   // it describes other files too, and may not be replaced
#define REL_ALTRES_SENSE_MEMORIA 5 // after message 264

// Mode 2 (the one mode): `noms` is an array of `n` data file names. REL_ALTRES_CONTINUA when
// `rel` does not exist, is not readable as a current ".rel", describes only files among `noms`
// (same-file test), or, with `pregunta`, the user agrees after the list of the other files
// (Yes/No box, No by default); REL_ALTRES_NO_ESCRIURE when it describes other files and there is
// no question or the user answers No.
int ComprovaRELAltresFitxers(const char *rel, int mode, const char *const *noms, uint32_t n, bool pregunta);

// Mode 2 (save): the common save dialog of a ".rel" (its title, the ".rel" filter, default
// extension "rel", overwrite prompt), proposing `cami` or the last name chosen. The path chosen
// in a static buffer valid until the next dialog of ".rel" files, "" when the user cancels.
// Any other mode gives "" without a dialog.
const char *DemanaNomFitxerREL(HWND propietari, uint8_t mode, const char *cami);
