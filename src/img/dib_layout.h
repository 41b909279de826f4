// Device-independent bitmaps held as one packed block of locked global memory (header, colour
// table, pixel rows bottom row first, each row padded to 4 bytes) and the ".bmp" files that carry
// them: the layout rules, reading a file into a block, making a bitmap from a file, writing a
// block to a file and reading a file's size and resolution alone.
//
// Files and blocks are untrusted: the sizes a header declares are checked in 64-bit arithmetic
// against the bytes really there before any pixel is touched.
#pragma once

#include "win32/global_memory.h"
#include "win32/windows.h"

#include <cstdint>

// Sizes of a ".bmp" file's own header and of the core (OS/2) and information headers of a DIB.
constexpr uint32_t MIDA_CAPCALERA_FITXER = 14;
constexpr uint32_t MIDA_CAPCALERA_CORE = 12;
constexpr uint32_t MIDA_CAPCALERA_INFO = 40;

// Layout rules of a packed DIB header (core header of 12 bytes, else an information header).
uint32_t MidaPaletaDIB(const void *capcalera);
uint16_t NombreColorsPaletaDIB(const void *capcalera);
// Bytes of one stored row (a multiple of 4) for 1, 4, 8 or 24 bits; 0 for other bit counts and
// for rows that would not fit in 32 bits.
uint32_t AmpladaFilaDIB(uint32_t columnes, uint8_t bits);
// Bytes of a row of a 1-bit device bitmap: whole bytes rounded up to an even count.
uint32_t AmpladaFilaBitmap1Bit(uint32_t columnes);
int32_t TruncaMultiple8(int32_t valor);

// The bytes of the pixel rows that the header describes when they are stored uncompressed (rows
// × |height|), 0 when the header is not one this library reads. 64-bit: never overflows.
uint64_t BytesPixelsDIB(const void *capcalera);
// True when the packed DIB of `mida` bytes holds everything its header declares: a known header
// size, a positive width, a non-zero height, 1, 4, 8 or 24 bits, a colour table no larger than
// the bit count allows, and its rows (or, run-length coded, at least its header and table).
bool DIBCoherent(const void *dib, uint64_t mida);
// The bytes of the global block that starts at `dib`, 0 when it is not the start of one.
uint64_t MidaBlocDIB(const void *dib);

// A new packed DIB with the whole file after its 14-byte header, or null after message 3, 23,
// 141 (short file, not "BM", or a DIB that does not hold what its header declares) or 144
// (asked as a question at most three times while the block cannot be allocated). A header size
// below 12 or from 13 to 15 gives null without a message.
void *LlegeixFitxerBMPaDIB(const char *cami, UINT flags);
// A device bitmap from a ".bmp" file, or null (after the reader's messages).
HBITMAP CreaBitmapDesDeBMP(HDC dc, const char *cami, UINT flags);
// Writes a packed DIB (or a header with its colour table and rows apart) as a ".bmp" file that
// replaces any earlier one only when complete; a header of 16 to 39 bytes is written as the
// 40-byte information header, table and rows unchanged. Stored rows are written whole whatever
// the size field says; run-length rows up to the end of their image (measured within the block
// that holds them), the size field becoming their byte count unless it already covers them.
// Run-length rows outside a global block take their length from the size field: without one they
// are refused. 0 written; 1 after message 3, 40 or 141.
int32_t EscriuDIBaBMP(const char *cami, const void *dib);
int32_t EscriuCapcaleraIBitsBMP(const char *cami, const void *capcalera, const void *pixels);
// Columns, rows and resolutions in pixels per inch of a ".bmp" file, each stored when its pointer
// is given. 0; 1 for a null path or after message 3, 20 or 141.
int32_t LlegeixCapcaleraBMP(const char *cami, uint32_t *columnes, uint32_t *files, double *res_x,
                            double *res_y);
inline int32_t DonaMidaImatgeBMP(const char *cami, uint32_t *columnes, uint32_t *files, double *res_x,
                                 double *res_y)
{
    return LlegeixCapcaleraBMP(cami, columnes, files, res_x, res_y);
}

// Little-endian fields of a packed header, for the DIB operations.
uint32_t LlegeixDWordDIB(const void *p, size_t desp);
uint16_t LlegeixWordDIB(const void *p, size_t desp);
void EscriuDWordDIB(void *p, size_t desp, uint32_t v);
void EscriuWordDIB(void *p, size_t desp, uint16_t v);
