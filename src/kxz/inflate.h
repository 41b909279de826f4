// Decompression of one deflated member of a KXZ package: a raw deflate stream (RFC 1951).
#pragma once

#include "kxz/engine.h"

// Inflates the stream at the member's data into `sortida` (null: test mode, nothing written but
// the CRC is computed). `mida_esperada` serves only the progress callback. Gives the bytes
// written, or -1 after a message (89 truncated, 199 invalid data, 264 out of memory, 90 write
// error). CRCOperacio holds the CRC-32 of the output afterwards.
int64_t DescomprimeixMembreDeflate(FILE *entrada, FILE *sortida, uint32_t mida_esperada, void *dades,
                                   FUNCIO_PROGRES_KXZ progres);
