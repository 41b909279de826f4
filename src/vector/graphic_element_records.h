// The attribute records of each graphic element of a vector layer: the records whose ID_GRAFIC
// field holds the element's number lie next to each other in a table sorted by that field. An
// index built in one pass gives every element's first record and count; a reader fetches one
// element's records by binary search into a list of equal-sized heap buffers; and the small
// operations on such lists.
#pragma once

#include "dbf/dbf_descriptors.h"
#include "general/memory_file.h"

#include <cstdint>
#include <cstdio>

struct INDEX_REGISTRES_ELEMENT
{
    uint32_t offset; // file offset of the element's first record; 0 when it has none
    uint32_t n;      // consecutive records of the element
};

// Bit of the flags of CreaLlistaBuffers and AmpliaLlistaBuffers: new buffers filled with blanks.
#define LLISTA_BUFFERS_BLANCS 0x01

// One zero-filled entry per element (freed with free) from the ID_GRAFIC field (at `offset_camp`
// inside each record, `amplada` bytes wide) of a table sorted by it. Records before the first
// non-negative identifier are passed over; the index ends, complete, at the first identifier that
// is not a number of 32 bits or is not below `n_elements`. Null after message 264, 101 (no valid
// identifier, or a short read) or 324 (identifiers not ascending or not consecutive).
INDEX_REGISTRES_ELEMENT *IndexaRegistresPerIdGrafic(FILE *fitxer, uint32_t n_elements, uint32_t n_registres,
                                                    uint32_t mida_capcalera, uint32_t mida_registre,
                                                    uint32_t offset_camp, uint32_t amplada);
INDEX_REGISTRES_ELEMENT *IndexaRegistresPerIdGraficMemoria(FITXER_MEMORIA *fitxer, uint32_t n_elements,
                                                           uint32_t n_registres, uint32_t mida_capcalera,
                                                           uint32_t mida_registre, uint32_t offset_camp,
                                                           uint32_t amplada);
// The same over a table file already read whole into `dades` (`mida` bytes).
INDEX_REGISTRES_ELEMENT *IndexaRegistresPerIdGraficBloc(const char *dades, uint64_t mida, uint32_t n_elements,
                                                        uint32_t n_registres, uint32_t mida_capcalera,
                                                        uint32_t mida_registre, uint32_t offset_camp,
                                                        uint32_t amplada);
// The largest record count of the index; 0 for no elements.
uint32_t DonaMaximRegistresElement(const INDEX_REGISTRES_ELEMENT *index, uint32_t n_elements);

// The records of element `element` into buffers 0 to *n_registres - 1 of the list, which grows
// (or is made) to hold them; with `capacitat` an existing list of that many buffers is reused.
// The table's data file is opened "rb" for the call when it is not open, and its modes restored.
// 0 done (an element without records gives 0 records and the list untouched), 1 failed.
int LlegeixRegistresIdGrafic(BASE_DADES_XP *bd, uint32_t element, char ***llista, uint32_t *n_registres,
                             uint32_t *capacitat);

// Lists of `n` heap buffers of one size. Null for a count of 0 (no message) or after message 264.
char **CreaLlistaBuffers(uint32_t n, size_t mida, uint8_t indicadors);
// Frees the buffers and the array; the list becomes null and the count 0.
void AlliberaLlistaBuffers(uint32_t *n, char ***llista);
// Grows the list from `n_antic` to `n_nou` buffers. 0 done, 1 after message 264: the new buffers
// freed (their slots null), the array perhaps already grown, the old buffers kept.
int AmpliaLlistaBuffers(char ***llista, uint32_t n_antic, uint32_t n_nou, size_t mida, uint8_t indicadors);
// Every buffer resized. 0 done, 1 after message 264 (the buffers before the failed one resized).
int RedimensionaLlistaBuffers(char **llista, uint32_t n, size_t mida_nova);
// The same, the bytes added to each buffer set to 0.
int RedimensionaLlistaBuffersAmbZeros(char **llista, uint32_t n, size_t mida_antiga, size_t mida_nova);
// Widens field `camp` of the table in every buffered record to `amplada_nova` bytes: blanks go
// before a numeric field's value (it stays right-aligned), after any other. The table itself is
// not changed. 0 done (nothing when the field does not grow), 1 after message 264 or for a field
// the table does not have.
int EixamplaCampLlistaBuffers(char **llista, uint32_t n, const BASE_DADES_XP *bd, uint32_t camp,
                              uint32_t amplada_nova);
// A deep copy. 0 done, 1 after message 264 or without a place for the copy.
int CopiaLlistaBuffers(char *const *font, uint32_t n, char ***desti, uint32_t *n_desti, size_t mida);
