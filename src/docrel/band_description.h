// The spectral and radiometric description of a raster band: the wavelength interval it
// records, its peak response, the bits and grey levels of its values and the coefficients that
// turn its digital numbers into radiances. A band owns at most one, through a pointer.
#pragma once

#include <cstdint>

#define MIDA_UNITATS_DESCRIPCIO_BANDA 66

struct DESCRIPCIO_BANDA
{
    double MinimumWavelength; // 2.9e+301 when not set, as every number here
    double MaximumWavelength;
    double CenterWavelength;
    double WidthWavelength;
    char unitatsWavelength[MIDA_UNITATS_DESCRIPCIO_BANDA];
    double PeakResponse;
    uint8_t BitsPerValue;
    int32_t ToneGradation; // -1 absent
    double DN2L_ScaleFactorCoefficient;
    double DN2L_OffsetCoefficient;
    uint8_t CalibRadiom; // 0 to 3; 1 low gain, 2 high gain
    double MinL;
    double MaxL;
    char unitatsL[MIDA_UNITATS_DESCRIPCIO_BANDA];
};

// A new description with every number unset, units "?", no bits, no tone gradation and
// calibration 3; null after message 264.
DESCRIPCIO_BANDA *CreaDescripcioBanda();
// With a source: frees the destination's description and gives it a new copy (1 after message
// 264, the destination then without description). Without one nothing changes. 0 done.
int CopiaDescripcioBanda(DESCRIPCIO_BANDA **desti, const DESCRIPCIO_BANDA *font);
// 1 when they differ (numbers within 25 epsilons relative, texts and integers exactly; a null
// against a description differs), 0 when equal.
int ComparaDescripcionsBanda(const DESCRIPCIO_BANDA *a, const DESCRIPCIO_BANDA *b);
