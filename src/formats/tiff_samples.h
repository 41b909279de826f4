// Routines for code that reads the samples of a TIFF: the raster data type of a sample layout,
// a band's no-data value from the GDAL_NODATA text and its replacement, and the running value
// range of a band, one sample at a time.
#pragma once

#include <cstdint>

struct DESCRIPCIO_TIFF;

// 1 for one byte; 5 (unsigned, also without a format list) or 2 for two; 4 (format 3) or 3 for
// four; 8 for any other size. Negated with `rle`.
int8_t DonaCodiTipusMostraTIFF(uint8_t rle, int32_t bytes_mostra, const uint16_t *format_mostra);
// Both flags 0; a no-data text other than "nan" that reads as a number sets *te_nodata and
// *valor. The default no-data of the type and a new text of it (the previous one freed) in
// *valor_defecte and *text_defecte. 0; 1 after message 990 for a type without a default.
int LlegeixNoDataTIFF(const DESCRIPCIO_TIFF *descripcio, int8_t codi, uint8_t *te_nodata, uint8_t *segon,
                      double *valor, double *valor_defecte, char **text_defecte);
// With `posa`, the description's no-data text becomes a copy of *text (none for null); without,
// *text is freed and nulled.
void CanviaNoDataTIFF(DESCRIPCIO_TIFF *descripcio, uint8_t posa, char **text);
// Widens minims[banda] and maxims[banda] with one sample of the band's sample format: integers
// equal to the no-data (truncated) are left out; floating-point samples that are not finite or
// lie within 25 epsilons of the no-data are overwritten with `substitut` and *substituit set.
void ActualitzaRangMostraTIFF(const DESCRIPCIO_TIFF *descripcio, uint32_t banda, int32_t bytes_mostra,
                              uint8_t te_nodata, double nodata, uint8_t *substituit, double substitut, void *mostra,
                              double *minims, double *maxims);
