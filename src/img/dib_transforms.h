// New 24-bit DIBs made from packed DIBs (dib_layout.h): conversion to 24 bits, cropping,
// enlargement by a whole factor, and line patterns (a small image repeated along a segment and
// rotated to its direction). Sources must have a 40-byte information header and rows stored
// bottom row first (a negative height is refused with message 251); a source inside a global
// block is checked against the block first (message 141). Results are new locked global blocks
// allocated with the caller's flags, without colour table; the caller releases them with
// AlliberaGlobal. The source is never changed.
#pragma once

#include "win32/windows.h"

#include <cstdint>

// Options of the line pattern.
#define OPCIO_PATRO_POSICIONS_ENTERES 0x0001u
#define OPCIO_PATRO_MIDA_PER_CANTONADES 0x0002u
#define OPCIO_PATRO_VEI_MES_PROPER 0x000Cu
#define OPCIO_PATRO_REPETICIONS 0x00F0u
#define OPCIO_PATRO_FACTOR_LLARGADA 0x0300u
#define OPCIO_PATRO_TOTA_AMPLADA 0x0400u

// 1- and 8-bit sources (8-bit run-length coded too); null for a 24-bit source, after message 508
// for other bit counts and compressions, 251, 141 or 264.
void *ConverteixDIBa24Bits(const void *dib, UINT flags);
// Columns [primera_columna, fi_columna) of rows [primera_fila, fi_fila) in stored order, the ends
// limited to the image; null for an empty crop or a source that is not 24-bit.
void *RetallaDIB24(const void *dib, UINT flags, uint32_t primera_columna, uint32_t fi_columna,
                   uint32_t primera_fila, uint32_t fi_fila);
// Every pixel becomes a factor x factor square; resolutions are divided by the factor. Null for a
// factor below 1.
void *AmpliaDIB24(const void *dib, UINT flags, int32_t factor);
// The pattern repeated along the segment from `p1` to `p2` (screen sense, y down); the segment's
// angle (radians, counterclockwise, y up) goes to *angle.
void *RepeteixPatroDIB24(const void *dib, const POINT *p1, const POINT *p2, double *angle, UINT flags,
                         uint16_t opcions);
// The image rotated by *angle; pixels that fall outside the source are white.
void *GiraDIB24(const void *dib, const double *angle, UINT flags, uint16_t opcions);
// The bilinear sample at (*x, *y) of a 24-bit image whose first stored row is at `pixels`; the
// point is moved inside the image's 2 x 2 blocks as needed (stored back).
void InterpolaBilinealPixelDIB24(double *x, double *y, int32_t amplada, int32_t alcada, const uint8_t *pixels,
                                 int32_t pas, uint8_t bgr[3]);
// The pattern DIB (converted to 24 bits when it is not) repeated along the segment and rotated.
void *CreaDIBPatroSegment(const void *dib, const POINT *p1, const POINT *p2, UINT flags, uint16_t opcions);
