// Moves runs of bytes inside an open file (opening or closing a gap), appends one open file to
// another and sets the length of a file given as a stream, a name or a Windows handle. Offsets
// are signed and lengths unsigned 32-bit values: no file handled here reaches 2 GiB.
#pragma once

#include "win32/types.h"

#include <cstdint>
#include <cstdio>

// Length that means "up to the end of the file".
#define LONGITUD_FINS_FINAL_FITXER 0xFFFFFFFFu

// 0 ok, -1 error. An extension is filled with zero bytes.
int CanviaMidaFitxerObert(FILE *f, int32_t longitud);
FILE *AjustaMidaFitxerObert(FILE *f, int32_t longitud);
int CanviaMidaFitxer(const char *nom, int32_t longitud);
int CanviaMidaFitxerHandle(HANDLE fitxer, int32_t longitud);

// 0 ok, 1 error (already shown). `nom` only chooses the messages that name the file.
int MouBlocFitxer(FILE *f, int32_t desti, int32_t font, uint32_t longitud, const char *nom);
int MouCuaFitxer(FILE *f, int32_t desti, int32_t font, const char *nom);
// The tail move for the files whose 32-bit unsigned offsets reach past 2 GiB (vector layers):
// moves everything from `font` to the end so that it starts at `desti` with 64-bit offsets,
// cutting the file when it moves down. Same messages and results as MouCuaFitxer.
int MouCuaFitxer64(FILE *f, int64_t desti, int64_t font, const char *nom);
// Where the byte at `p` stands after a move of the tail from `font` to `desti` (`amunt`: towards
// the end, opening a gap); a byte in the gap or in what was cut goes to `desti`.
int64_t PosicioFinalMoviment(bool amunt, int64_t p, int64_t desti, int64_t font);
int AfegeixFitxerAlFinal(FILE *desti, FILE *font, const char *nom_desti, const char *nom_font);
