// The layer-wide values of a raster metadata record recomputed from its bands: each one becomes
// the value that the most bands share (ties keep the earlier band). Called after a raster record
// is read or built and whenever its bands change.
#pragma once

#include <cstddef>
#include <cstdint>

struct ARBRE_QUALITAT;
struct ASPECTES_TECNICS_MD;
struct ENVOLUPANT;
struct INTERVAL_DATES;
struct METADADES_CAPA;

// Recomputes the record's and the band set's common values from the bands. Does nothing unless
// the record's main table is a band set with at least one band. Running out of memory while
// summarising the spectral descriptions shows message 264 and leaves the content dates and the
// extent quality as they were (everything before them is already updated).
void ActualitzaMDDesDeBandes(METADADES_CAPA *md);

// The record's total envelope (the global extent of its extent block): for a raster record with
// a band set, the union of the band envelopes; for any other record, a copy of its own extent.
void ActualitzaEnvolupantTotalMD(METADADES_CAPA *md);
// The name the extent readers call it by (the global extent of the [EXTENT] keys).
inline void CalculaAmbitGlobal(METADADES_CAPA *md)
{
    ActualitzaEnvolupantTotalMD(md);
}

// The most frequent value selectors: the value that most of `n` elements share, each element's
// value `pas` bytes after the previous one's; a pointer to the winning element's value (ties keep
// the earlier element; with fewer than two elements, the first). Reals are equal within 25
// epsilons of the larger magnitude; texts exactly; two missing texts are equal and a missing one
// differs from any present one. The filtered selectors count only the elements whose filter byte
// (at the same stride) holds 1, or 3 for the "Filtre3" ones.
const double *DonaDoubleMesFrequent(const double *primer, size_t pas, uint32_t n);
const double *DonaDoubleMesFrequentFiltre(const double *primer, const uint8_t *filtre, size_t pas, uint32_t n);
const uint32_t *DonaEnterMesFrequent(const uint32_t *primer, size_t pas, uint32_t n);
const uint8_t *DonaOctetMesFrequent(const uint8_t *primer, size_t pas, uint32_t n);
inline const uint8_t *DonaOctetMesFrequent2(const uint8_t *primer, size_t pas, uint32_t n)
{
    return DonaOctetMesFrequent(primer, pas, n);
}
const uint8_t *DonaOctetMesFrequentFiltre3(const uint8_t *primer, const uint8_t *filtre, size_t pas, uint32_t n);
// Pointer fields compared by identity; `primer` is the address of the first element's pointer.
const void *DonaPunterMesFrequent(const void *primer, size_t pas, uint32_t n);
const ARBRE_QUALITAT *DonaQualitatMesFrequent(const ARBRE_QUALITAT *primer, size_t pas, uint32_t n);
// Text arrays (fields of characters).
const char *DonaTextMesFrequent(const char *primer, size_t pas, uint32_t n);
const char *DonaTextMesFrequentFiltre(const char *primer, const uint8_t *filtre, size_t pas, uint32_t n);
const char *DonaTextMesFrequentFiltre3(const char *primer, const uint8_t *filtre, size_t pas, uint32_t n);
// Text pointer fields, which may be missing (null).
char *const *DonaTextPunterMesFrequent(char *const *primer, size_t pas, uint32_t n);
char *const *DonaTextPunterMesFrequentFiltre(char *const *primer, const uint8_t *filtre, size_t pas, uint32_t n);

// Arrays of `n` pointers to the values (null: a missing value): the winning entry, null when the
// missing value wins.
const char *DonaTextMesFrequentLlista(const char *const *valors, uint32_t n);
const uint8_t *DonaOctetMesFrequentLlista(const uint8_t *const *valors, uint32_t n);
const int32_t *DonaEnterMesFrequentLlista(const int32_t *const *valors, uint32_t n);

// The envelope, cell width and height, columns and rows taken as one value: the winning
// element's are copied into the record's envelope `ambit` and overview block `tecnics`.
void DonaExtensioMesFrequent(const ENVOLUPANT *envolupant, const double *cella_x, const double *cella_y,
                             const int32_t *columnes, const int32_t *files, ENVOLUPANT *ambit,
                             ASPECTES_TECNICS_MD *tecnics, size_t pas, uint32_t n);
// The (count, list of date intervals) pairs: the winning pair into `*n_sortida` and `*sortida`
// (the element's own list, not a copy).
void DonaDatesMesFrequents(const uint32_t *primer_n, INTERVAL_DATES *const *primer_llista, uint32_t *n_sortida,
                           const INTERVAL_DATES **sortida, size_t pas, uint32_t n);
