// Choosing a ".rel", a DBF table or a database table by hand through the common open and save
// dialogs: each function remembers the file type last chosen and keeps its result in a static
// text, valid until its next call. For the single user-interface thread.
#pragma once

#include "win32/types.h"

#include <cstdint>

// Modes of TriaFitxerREL.
#define TRIA_REL_OBRE 1
#define TRIA_REL_CREA 2
#define TRIA_REL_LOCALITZA 3

// Mode 1 opens an existing ".rel", 2 names a new one (save dialog), 3 looks for the missing file
// `cami` (its name in the title, the path preloaded). The path chosen, or "" when cancelled.
const char *TriaFitxerREL(HWND propietari, uint8_t mode, const char *cami);
// A ".rel" that describes a table or a layer, into the buffer: with bit 0 of `flags` the buffer
// holds a missing ".rel" to locate. The kind of DonaTipusREL: 3 or 5 accepted; 1 when nothing
// was chosen; any other kind after message 41, the buffer emptied.
uint8_t TriaRELDeTaula(HWND propietari, char *buffer, uint32_t mida, uint8_t flags);
const char *TriaFitxerDBF(HWND propietari, int32_t ha_d_existir);
// Mode 2 names a new table (save dialog), 0 any name, other modes an existing file.
const char *TriaTaulaBD(HWND propietari, uint8_t mode);

// The remembered file types back to the first one and the results emptied (tests).
void ReiniciaTriaFitxersREL();
