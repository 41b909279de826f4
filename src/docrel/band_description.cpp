/*
 * Creates, copies and compares the spectral and radiometric descriptions that raster bands own
 * through a pointer. A new description starts with explicit "not set" values where zero could pass
 * for a real one, and a copy is a new block from the same creator, overwritten with the source.
 * Blocks come from calloc, so their owners release them with free.
 */
#include "docrel/band_description.h"

#include "general/message_boxes.h"
#include "general/numeric_limits.h"
#include "general/strings.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Must equal SENSE_VALOR in band_description_rel.cpp, which recognises by it the numbers left
// unset here.
const double NO_VALOR = 2.9e+301;
}

DESCRIPCIO_BANDA *CreaDescripcioBanda()
{
    auto *d = static_cast<DESCRIPCIO_BANDA *>(calloc(1, sizeof(DESCRIPCIO_BANDA)));
    if (!d)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    d->MinimumWavelength = d->MaximumWavelength = d->CenterWavelength = d->WidthWavelength = NO_VALOR;
    CopiaCadenaLimitada(d->unitatsWavelength, "?", sizeof d->unitatsWavelength);
    d->PeakResponse = NO_VALOR;
    d->BitsPerValue = 0;
    // The 0 left by calloc would pass for a given value, so absence needs its own mark.
    d->ToneGradation = -1;
    d->DN2L_ScaleFactorCoefficient = d->DN2L_OffsetCoefficient = NO_VALOR;
    d->CalibRadiom = 3;
    d->MinL = d->MaxL = NO_VALOR;
    CopiaCadenaLimitada(d->unitatsL, "?", sizeof d->unitatsL);
    return d;
}

// Plain assignment makes an independent copy because the structure keeps its texts in arrays and
// holds no pointers; a pointer field added later would end up shared by both descriptions.
int CopiaDescripcioBanda(DESCRIPCIO_BANDA **desti, const DESCRIPCIO_BANDA *font)
{
    if (!desti || !font) return 0;
    free(*desti);
    *desti = CreaDescripcioBanda();
    if (!*desti) return 1;
    **desti = *font;
    return 0;
}

int ComparaDescripcionsBanda(const DESCRIPCIO_BANDA *a, const DESCRIPCIO_BANDA *b)
{
    if (!a && !b) return 0;
    if (!a || !b) return 1;
    // The loop pairs this array with the next one by index, so a new number must go at the same
    // position in both.
    const double nums_a[] = {a->MinimumWavelength,
                             a->MaximumWavelength,
                             a->CenterWavelength,
                             a->WidthWavelength,
                             a->PeakResponse,
                             a->DN2L_ScaleFactorCoefficient,
                             a->DN2L_OffsetCoefficient,
                             a->MinL,
                             a->MaxL};
    const double nums_b[] = {b->MinimumWavelength,
                             b->MaximumWavelength,
                             b->CenterWavelength,
                             b->WidthWavelength,
                             b->PeakResponse,
                             b->DN2L_ScaleFactorCoefficient,
                             b->DN2L_OffsetCoefficient,
                             b->MinL,
                             b->MaxL};
    for (size_t i = 0; i < sizeof nums_a / sizeof nums_a[0]; i++)
        if (SonDiferentsRelatiuDouble(nums_a[i], nums_b[i])) return 1;
    if (strncmp(a->unitatsWavelength, b->unitatsWavelength, sizeof a->unitatsWavelength) != 0 ||
        strncmp(a->unitatsL, b->unitatsL, sizeof a->unitatsL) != 0)
        return 1;
    return a->BitsPerValue != b->BitsPerValue || a->ToneGradation != b->ToneGradation ||
                   a->CalibRadiom != b->CalibRadiom
               ? 1
               : 0;
}
