// Short texts of a metadata record for the old documentation records and for reports: the title
// (with the band of a multiband raster), the kind of objects, a band's units or description, the
// positional and value quality, the resolution and the largest topology tolerance.
#pragma once

#include <cstdint>

struct METADADES_CAPA;

#define MIDA_TITOL_CAPA_BANDA 255

// The title into `titol` (MIDA_TITOL_CAPA_BANDA bytes), which is returned.
char *DonaTitolCapaBanda(char *titol, const METADADES_CAPA *md, uint32_t i_banda);
// "point", "node", "line", "arc", "polygon" or "".
const char *DonaTextTipusObjectes(const METADADES_CAPA *md);
// A raster record's band: its units ("unknown", "none") or, for a band that is not
// quantitative, its description or name.
const char *DonaTextUnitatsBanda(const METADADES_CAPA *md, uint32_t i_banda);
// A measure value of the band's values quality tree, or "unknown".
const char *DonaTextQualitatValorsBanda(const METADADES_CAPA *md, uint32_t i_banda);
// A measure value of the band's (raster) or the reference system's horizontal quality tree, or
// "unknown".
const char *DonaTextQualitatHoritzontal(const METADADES_CAPA *md, uint32_t i_banda);
// Texts in a buffer of the operation, valid until its next call.
const char *DonaTextResolucio(const METADADES_CAPA *md, uint32_t i_banda);
const char *DonaTextToleranciaMaximaMD(const METADADES_CAPA *md);
