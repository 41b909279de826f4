// What an interrupted run of the setup program leaves behind, which a later run removes: the
// temporary files of its copies ("~kx" + process + "_" + counter in hexadecimal + ".tmp",
// written beside a file before they replace it) in the folders it installs into, and the packages
// it writes into its temporary folder ("TMP" + four digits + ".KXZ").
#pragma once

// Whether a file name is of the form of a copy's temporary file, or of a temporary package.
bool EsNomRestaCopia(const char *nom);
bool EsNomPaquetTemporal(const char *nom);
// Deletes from the folder the files whose names are of that form; the number deleted.
int EsborraRestesCopies(const char *carpeta);
int EsborraPaquetsTemporals(const char *carpeta_temporal);
