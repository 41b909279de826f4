/*
 * Turns a type code into a table row, and a method with its flag into a table column, then hands
 * back the kernel found there. The median stands outside the table because it exists for byte
 * cells alone. Nothing is kept between calls.
 */
#include "img/kernel_selector.h"

#include "img/kernel_bilinear.h"
#include "img/kernel_cubic.h"
#include "img/kernel_majority.h"
#include "img/kernel_median.h"
#include "img/kernel_nearest.h"
#include "img/kernel_unrounded.h"

namespace
{
// The values index the rows of Nuclis, so the order here and there must match. G_CAP is not an
// index and has to be caught before the lookup.
enum GRUP_TIPUS
{
    G_CAP = -1,
    G_BYTE,
    G_INTEGER,
    G_UINTEGER,
    G_LONG,
    G_REAL,
    G_DOUBLE
};

// Several codes share a group, because the kernel depends only on how a cell is read: 1, -1 and 11
// to 15 all give G_BYTE.
GRUP_TIPUS GrupDeCodi(int8_t codi)
{
    switch (codi)
    {
    case 1:
    case -1:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return G_BYTE;
    case 2:
    case -2:
    case 22:
    case 23:
    case 24:
    case 25:
        return G_INTEGER;
    case 5:
    case -5:
    case 52:
    case 53:
    case 54:
    case 55:
        return G_UINTEGER;
    case 3:
    case -3:
    case 32:
    case 33:
    case 34:
    case 35:
        return G_LONG;
    case 4:
    case -4:
    case 42:
    case 43:
    case 44:
    case 45:
        return G_REAL;
    case 8:
    case -8:
    case 82:
    case 83:
    case 84:
    case 85:
        return G_DOUBLE;
    default:
        return G_CAP;
    }
}

// By group: nearest, bilinear, unrounded bilinear, cubic, unrounded cubic, majority.
const FUNCIO_INTERPOLACIO Nuclis[6][6] = {
    {InterpolaVeiProperByte, InterpolaBilinealByte, InterpolaBilinealByteSenseArrodonir,
     InterpolaBicubicaByte, InterpolaCubicaTolerantByte, InterpolaMajoritariByte},
    {InterpolaVeiProperInteger, InterpolaBilinealInteger, InterpolaBilinealIntegerSenseArrodonir,
     InterpolaBicubicaInteger, InterpolaCubicaTolerantInteger, InterpolaMajoritariInteger},
    {InterpolaVeiProperUInteger, InterpolaBilinealUInteger, InterpolaBilinealUIntegerSenseArrodonir,
     InterpolaBicubicaUInteger, InterpolaCubicaTolerantUInteger, InterpolaMajoritariUInteger},
    {InterpolaVeiProperLong, InterpolaBilinealLong, InterpolaBilinealLongSenseArrodonir,
     InterpolaBicubicaLong, InterpolaCubicaTolerantLong, InterpolaMajoritariLong},
    {InterpolaVeiProperReal, InterpolaBilinealReal, InterpolaBilinealRealSenseArrodonir,
     InterpolaBicubicaReal, InterpolaCubicaTolerantReal, InterpolaMajoritariReal},
    // Double cells have one bilinear and one cubic kernel whatever the flag.
    {InterpolaVeiProperDouble, InterpolaBilinealDouble, InterpolaBilinealDouble, InterpolaBicubicaDouble,
     InterpolaBicubicaDouble, InterpolaMajoritariDouble},
};
} // namespace

// Code 42, method 2 and flags 1 give group 4 and column 4, InterpolaCubicaTolerantReal; with flags
// 0 the column is 3, InterpolaBicubicaReal.
int TriaFuncioInterpolacio(FUNCIO_INTERPOLACIO *funcio, int8_t codi, int32_t metode, int32_t indicadors)
{
    GRUP_TIPUS grup = GrupDeCodi(codi);
    if (grup == G_CAP) return 1;
    const bool sense_arrodonir = (indicadors & 1) != 0;
    // Held locally until the switch has accepted the method, so a refusal leaves *funcio as it
    // was.
    FUNCIO_INTERPOLACIO triada;
    switch (metode)
    {
    case 0:
        triada = Nuclis[grup][0];
        break;
    case 1:
        // Nearest, majority and median ignore the flag, as they have no unrounded form.
        triada = Nuclis[grup][sense_arrodonir ? 2 : 1];
        break;
    case 2:
        triada = Nuclis[grup][sense_arrodonir ? 4 : 3];
        break;
    case -1:
        triada = Nuclis[grup][5];
        break;
    case -2:
        if (grup != G_BYTE) return 1;
        triada = InterpolaMedianaByte;
        break;
    default:
        return 1;
    }
    *funcio = triada;
    return 0;
}
