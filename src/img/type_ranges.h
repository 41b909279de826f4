// Type ranges of raster cells: the bounds of each IMG data type in one set of constants, the
// fitting of computed doubles to a type (clamping, clamping around the default NODATA,
// validation), the gain and offset that stretch a range over a type, the valid range once a
// NODATA is set aside, and the choice of compact types and free NODATA values for a band's range.
//
//   - constants: type bounds, FM (the magnitude of the float no-value)
//   - fitters with a shared signature, gain and offset, valid range of a type
//   - value fitting that avoids the band's NODATA, filtering by type, choice of type and NODATA
#pragma once

#include "img/nodata_values.h"

#include <cstdint>

// The bounds of the integer types and of real cells. FM is the float nearest to 5.3e37 read as a
// double: the real default NODATA is -FM.
constexpr double MinimTipusByte = 0.0, MaximTipusByte = 255.0;
constexpr double MinimTipusUInteger = 0.0, MaximTipusUInteger = 65535.0;
constexpr double MinimTipusInteger = -32768.0, MaximTipusInteger = 32767.0;
constexpr double MinimTipusLong = -2147483648.0, MaximTipusLong = 2147483647.0;
constexpr double MaximTipusReal = -static_cast<double>(ValorNoDadaRasterFloat);
constexpr double MinimTipusReal = static_cast<double>(ValorNoDadaRasterFloat);
// The lower end of real values once the default NODATA is set aside.
constexpr double MinimTipusRealSenseNoData = MinimTipusReal + 1e+30;

// The bounds of a 4-byte real as such (FLT_MAX), wider than the range of real cells.
constexpr double MaximTipusFloat = 3.4028234663852886e+38, MinimTipusFloat = -MaximTipusFloat;
// What a cell of the type can hold: the full range of the integer types and MinimTipusFloat to
// MaximTipusFloat for reals. False for other codes (the bit of code 10 and the doubles included).
bool DonaRangValorsTipus(int8_t codi, double *minim, double *maxim);

// The three fitters share this signature so that a process picks one by its options.
typedef int32_t (*AJUSTA_VALOR_A_TIPUS)(double *valor, int32_t codi);

// Codes -5 to 5 and 10 are accepted; any other (the double codes included) shows message 251,
// leaves the value alone and gives 1.
// Clamps to the full range of the type, rounding integer types half away from zero; real values
// between -FLT_MIN and FLT_MIN become 0. 0, or 1 after message 251.
int32_t RetallaValorATipus(double *valor, int32_t codi);
// The same within the range left free by the type's default NODATA.
int32_t RetallaValorATipusSenseNoData(double *valor, int32_t codi);
// 0 when the value lies in the full range (integer types are then rounded), 1 when it lies
// outside (value unchanged; NaN is outside) or after message 251.
int32_t ValidaValorATipus(double *valor, int32_t codi);

// The line through (x1, y1) and (x2, y2): 0; gain 1, offset 0 and 1 when x1 and x2 are equal
// within 25 x FLT_EPSILON of the larger magnitude.
int32_t CalculaGuanyOffset(double *guany, double *offset, double y1, double y2, double x1, double x2);
// Gain and offset that take [minim, maxim] onto the whole range of the type (identity for bit and
// real). 0; 1 for a degenerate range or after message 251.
int32_t CalculaGuanyOffsetATipus(double *guany, double *offset, int32_t codi, double minim, double maxim);
void AplicaGuanyOffset(double *valor, double guany, double offset);
// The full range of the type with the NODATA set aside at one end when `te_nodata`; the NODATA
// given back may be moved to that end. 0, or 1 after message 251.
int32_t DonaRangValidTipus(int8_t codi, uint8_t te_nodata, double nodata, double *minim, double *maxim,
                           double *nodata_sortida);

// A value brought into the type's range without landing on the band's NODATA `n`: zero keeps to
// 0 unless the NODATA is 0; the no-value becomes the NODATA; a clamped value that would equal a
// NODATA sitting at an end takes the next value inward. Fractions inside the range stay.
double AjustaValorTipusBit(double v, double n);
double AjustaValorTipusByte(double v, double n);
double AjustaValorTipusUInteger(double v, double n);
double AjustaValorTipusInteger(double v, double n);
double AjustaValorTipusLong(double v, double n);
// Real values clamp to ±FM, or to the float next to it toward zero when the NODATA is there.
double AjustaValorTipusReal(double v, double n);

// The value when the type holds it (ends included), else the type's default NODATA. Double codes
// keep finite values that are not the no-value; unknown codes give the no-value.
double FiltraValorTipus(double valor, int32_t codi);
// The most compact run-length type (or bit) holding the minimum, maximum and the NODATA when
// given; `flotant` above 0 declares real-valued data.
int8_t TriaTipusRLEPerRang(double minim, double maxim, int32_t flotant, const double *nodata);
// A NODATA outside [minim, maxim] that the type holds, or a wider type with one; stored in
// *nodata and returned; *codi_sortida is the given code or the wider one.
double TriaNoDataPerRang(double minim, double maxim, int8_t codi, double *nodata, int8_t *codi_sortida);
inline double DonaNoDataForaDeRang(double minim, double maxim, int8_t codi, double *nodata,
                                   int8_t *codi_sortida)
{
    return TriaNoDataPerRang(minim, maxim, codi, nodata, codi_sortida);
}
