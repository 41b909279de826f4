// What an interrupted run of the setup program leaves behind, which a later run removes: the
// temporary files of its copies ("~kx" + process + "_" + counter in hexadecimal + ".tmp",
// written beside a file before they replace it) in the folders it installs into, and the packages
// it writes into its temporary folder ("TMP" + four digits + ".KXZ").
#pragma once

#include "win32/types.h"

// Whether a file name is of the form of a copy's temporary file (the number of the process that
// wrote it into `proces`, when given), or of a temporary package.
bool EsNomRestaCopia(const char *nom, DWORD *proces = nullptr);
bool EsNomPaquetTemporal(const char *nom);
// A copy's temporary file whose process no longer runs: the leftover of an interrupted copy.
// The file of a running process (this one included) is its copy under way.
bool EsRestaCopiaAbandonada(const char *nom);
// Deletes from the folder the copies' leftovers (of processes that no longer run) and the
// temporary packages; the number deleted.
int EsborraRestesCopies(const char *carpeta);
int EsborraPaquetsTemporals(const char *carpeta_temporal);
