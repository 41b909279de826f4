// Typed minimum and maximum, classification of floats and doubles, and the tolerant tests that
// decide whether two floating values differ.
//
// Equality with a constant counts a NaN as equal; ordered tests are false for a NaN. The standard
// tolerance is 25 machine epsilons relative to the larger magnitude.
#pragma once

#include <cstdint>

// 25 x 2^-23 and 25 x 2^-52.
#define TOLERANCIA_ESTANDARD_FLOAT 2.9802322387695312e-06
#define TOLERANCIA_ESTANDARD_DOUBLE 5.551115123125783e-15

// Each returns the second argument when the two are equal.
uint8_t MinimByte(uint8_t a, uint8_t b);
uint8_t MaximByte(uint8_t a, uint8_t b);
int16_t MinimShort(int16_t a, int16_t b);
int16_t MaximShort(int16_t a, int16_t b);
uint16_t MinimUShort(uint16_t a, uint16_t b);
uint16_t MaximUShort(uint16_t a, uint16_t b);
int32_t MinimInt(int32_t a, int32_t b);
int32_t MaximInt(int32_t a, int32_t b);
int32_t MinimLong(int32_t a, int32_t b);
int32_t MaximLong(int32_t a, int32_t b);
int32_t MinimI32(int32_t a, int32_t b);
int32_t MaximI32(int32_t a, int32_t b);
uint32_t MinimUnsigned(uint32_t a, uint32_t b);
uint32_t MaximUnsigned(uint32_t a, uint32_t b);
uint32_t MinimULong(uint32_t a, uint32_t b);
uint32_t MaximULong(uint32_t a, uint32_t b);
uint32_t MinimU32(uint32_t a, uint32_t b);
uint32_t MaximU32(uint32_t a, uint32_t b);
int64_t MinimI64(int64_t a, int64_t b);
int64_t MaximI64(int64_t a, int64_t b);
uint64_t MinimU64(uint64_t a, uint64_t b);
uint64_t MaximU64(uint64_t a, uint64_t b);
// A NaN on either side gives a.
float MinimFloat(float a, float b);
double MinimDouble(double a, double b);
// A NaN on either side gives b.
float MaximFloat(float a, float b);
double MaximDouble(double a, double b);

// Infinite (NaN is not).
bool EsNoFinitFloatValor(float valor);
bool EsNoFinitDouble(double valor);
// Infinite or NaN.
bool EsNoFinitFloat(const float *valor);
bool EsNoFinitDoublePunter(const double *valor);
bool EsNaNFloatBits(uint32_t bits);
bool EsNaNDoubleBits(uint32_t mot_baix, uint32_t mot_alt);
// The text is "nan" in any case; null is not.
bool EsTextNaN(const char *text);
// 0 for either zero and for NaN, else -1 or 1 by the sign bit.
int DonaSigneFloat(float valor);
int DonaSigneDouble(double valor);

// 1 when the two values differ beyond the tolerance, 0 when they count as equal.
int SonDiferentsRelatiuDouble(double a, double b);
int SonDiferentsRelatiuFloat(double a, double b);
int SonDoublesDiferentsPrecisioDouble(double a, double b);
int SonDoublesDiferents(double a, double b);
int SonDoublesDiferentsAmbLimitsFloat(double a, double b);

// Comparisons in units in the last place.
int SonFloatsDiferentsULP(float a, float b, int32_t max_unitats, float epsilon);
int SonFloatsDiferents(float a, float b);
int SonDoublesDiferentsComFloats(double a, double b);
int SonDoublesDiferentsULP(double a, double b, int32_t max_unitats, double epsilon);
