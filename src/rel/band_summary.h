// The layer-wide values of a raster metadata record recomputed from its bands: each one becomes
// the value that the most bands share (ties keep the earlier band). Called after a raster record
// is read or built and whenever its bands change.
#pragma once

#include <cstddef>
#include <cstdint>

struct METADADES_CAPA;

// Recomputes the record's and the band set's common values from the bands. Does nothing unless
// the record's main table is a band set with at least one band. Running out of memory while
// summarising the spectral descriptions shows message 264 and leaves the content dates and the
// extent quality as they were (everything before them is already updated).
void ActualitzaMDDesDeBandes(METADADES_CAPA *md);

// The record's total envelope (the global extent of its extent block): for a raster record with
// a band set, the union of the band envelopes; for any other record, a copy of its own extent.
void ActualitzaEnvolupantTotalMD(METADADES_CAPA *md);

// The value that most of `n` elements share, each element's value `pas` bytes after the previous
// one's: a pointer to the winning element's value (ties keep the earlier element; with fewer than
// two elements, the first). Reals are equal within 25 epsilons of the larger magnitude.
const double *DonaDoubleMesFrequent(const double *primer, size_t pas, uint32_t n);
const uint32_t *DonaEnterMesFrequent(const uint32_t *primer, size_t pas, uint32_t n);
const uint8_t *DonaOctetMesFrequent(const uint8_t *primer, size_t pas, uint32_t n);
