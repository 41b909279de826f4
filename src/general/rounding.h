// Rounding that ignores the noise of float and double arithmetic, tolerant remainders, round
// steps for scales, and angles in degrees, minutes and seconds.
#pragma once

#include <cstdint>

// Value returned by LlegeixAngleGMS for a text that is not an angle.
#define ANGLE_GMS_INCORRECTE (-1e300)

// Forms accepted by LlegeixAngleGMS.
#define ANGLE_GMS_DECIMAL 1
#define ANGLE_GMS_GRAUS_MINUTS_SEGONS 2

// Halves away from zero. Values beyond the signed 32-bit range are clamped to it; NaN gives 0.
int32_t ArrodoneixEnter(double x);

double CalculaTerraTolerant(double x);
double CalculaTerraTolerantDouble(double x);
double CalculaSostreTolerant(double x);
double CalculaSostreTolerantDouble(double x);
double ArrodoneixDouble(double x);
double ArrodoneixDoubleDecimals(double x, int n_decimals);
double ArrodoneixDoubleMeitatAvall(double x);
double RestaTolerantFloat(double x, double y);
double RestaTolerantDouble(double x, double y);
double ArrodoneixAValorRodo(double x);

// 0 done, 1 rejected (out untouched).
int ConverteixGMSAGraus(double *graus_decimals, const double *graus, const double *minuts,
                        const double *segons);
// 0 done, 1 the minutes text overflowed (message shown).
int ConverteixGrausAGMS(double graus_decimals, double *graus, double *minuts, double *segons);
// Decimal degrees, or ANGLE_GMS_INCORRECTE.
double LlegeixAngleGMS(const char *text, int formes);
