// Compression of one file into a member of a KXZ package: a raw deflate stream (RFC 1951).
#pragma once

#include "kxz/engine.h"

// Reads `entrada` to its end and writes its deflate stream to `sortida` at level 1-9. `total`
// serves only the progress callback. Gives the bytes written (the compressed size), or -1: a
// level outside 1-9 shows message 197 and writes nothing; a write error shows message 90 once; a
// read error stops the compression. CRCOperacio holds the CRC-32 of the input afterwards.
int64_t ComprimeixMembreDeflate(FILE *entrada, FILE *sortida, int nivell, uint32_t total, void *dades,
                                FUNCIO_PROGRES_KXZ progres);

// Bytes read from the input by the last compression.
uint32_t DonaBytesLlegitsCompressioKXZ();
