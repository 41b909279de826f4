// Writing KXZ packages, and ".zip" and ".kxzx" packages through minizip, from a directory whose
// entries name the files on disk (CamiExtret) and the names to store (NomDesat).
#pragma once

#include "kxz/directory.h"
#include "kxz/engine.h"

#include <cstdint>
#include <cstdio>

typedef void *zipFile;

// Writes the package (a zip when the extension is "zip" or "kxzx"). Entries whose file is the
// package itself, cannot be read, or is of 4 GiB or more are dropped with their messages. The
// package is written under a provisional name beside it and put in place only when complete: a
// failure leaves no partial package and an older package as it was. 0, or 1 after a message.
int CreaPaquetKXZ(const char *paquet, DIRECTORI_KXZ *directori, int nivell, void *dades_progres,
                  FUNCIO_PROGRES_KXZ progres);
// 0 added; 1 the file cannot be read or is too large (after a message: the caller drops the
// entry); 2 the member could not be written (after a message).
int AfegeixMembreKXZ(ENTRADA_DIRECTORI_KXZ *entrada, FILE *paquet, int nivell, void *dades_progres,
                     FUNCIO_PROGRES_KXZ progres);
// Copies a member as it is stored in another package; with no source entry, AfegeixMembreKXZ.
// 0, or 2 after a failure.
int AfegeixMembreKXZDesDePaquet(ENTRADA_DIRECTORI_KXZ *entrada, FILE *paquet, int nivell,
                                const ENTRADA_DIRECTORI_KXZ *origen, FILE *paquet_origen, void *dades_progres,
                                FUNCIO_PROGRES_KXZ progres);
// 0 written, 1 not written (after a message).
int AfegeixMembreZip(ENTRADA_DIRECTORI_KXZ *entrada, zipFile zip, uint8_t *buffer, uint32_t mida_buffer,
                     void *dades_progres, FUNCIO_PROGRES_KXZ progres);
// 1 when the file's size reaches 2 GiB or cannot be told; 0 otherwise or when it cannot be
// opened.
int FitxerMassaGran(const char *cami);
// The end text of a member: "*%3d%%" with the saving made.
void FormataEstalviKXZ(char *text, size_t mida, uint32_t descomprimida, uint32_t comprimida);
