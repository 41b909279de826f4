// Palettes and layers: the scale that maps the values of a raster band onto a palette of a given
// size, and the copying of a layer's palette key or whole symbolisation ("COLOR_TEXT",
// "VISU_LLEGENDA", the series link, the per-band sections) into another layer's ".rel".
#pragma once

#include <cstdint>

struct METADADES_CAPA;

// Bands of a series followed at most by one symbolisation copy.
#define MAX_NIVELLS_SERIE_SIMBOLITZACIO 32

// 0 when the values of band i index the colours directly (scale 1, offset 0); 1 when colour =
// value x scale + offset. A record without that band gives 0.
int CalculaEscalaPaletaBanda(double *escala, double *desplacament, const METADADES_CAPA *md, uint32_t i_banda,
                             uint32_t n_colors);
// Copies the palette key of "COLOR_TEXT" (a data file or a ".rel" each), its path rebased on the
// destination's folder. 0, or 1 on failure.
int CopiaPaletaREL(const char *desti, const char *font);
// Copies "COLOR_TEXT" and "VISU_LLEGENDA" from the donor, follows the donor's series link (or,
// with `serie`, writes the link into the destination) and, with `per_banda`, copies the band
// sections. A series that leads back to a file already followed is reported (message 9082) and
// not followed again. The band sections are those of the bands the donor's metadata record
// names; a donor that cannot be read or is not a raster has none. 0, or 1 when memory is short or
// the destination (or a donor that gave its sections away) could not be written back.
int CopiaSimbolitzacioREL(const char *desti, const char *donant, uint8_t mou, uint8_t serie,
                          uint8_t per_banda);
