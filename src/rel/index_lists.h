// The walker of the index lists of a ".rel": a comma-separated list key (such as the band list
// "IndexsNomsCamps" of [ATTRIBUTE_DATA]) whose items name, through "<prefix><item>" keys, the
// sections of the elements; each element is handed to a reader that keeps or drops it.
#pragma once

#include <cstddef>
#include <cstdint>

struct METADADES_CAPA;

// The reader of one element: (section name, element, owner descriptor, owner kind, ".rel" path,
// record, read flags) -> non-zero to keep the element.
typedef int (*FUNCIO_LLEGEIX_ELEMENT_REL)(const char *seccio, void *element, void *propietari,
                                          uint8_t tipus_propietari, const char *rel, METADADES_CAPA *md,
                                          uint32_t flags);

#define SENSE_DESPLACAMENT_TEXT_REL (-1)

// Reads the list into a new zero-filled array of `mida_element` bytes per item (null and count 0
// for an empty list). For each item (trimmed): a copy of the item at `desplacament_id` and of the
// key's value at `desplacament_nom` (char * members; SENSE_DESPLACAMENT_TEXT_REL for none), the
// section named by `prefix_seccio` and that value handed to the reader. An item whose key is
// absent (message 397) or that the reader drops leaves the list. 0 done, 1 out of memory
// (message 264, count 0).
int LlegeixIndexsNomsCampsREL(const char *seccio, const char *clau_index, const char *prefix_clau,
                              const char *rel, uint32_t *n, void **elements, size_t mida_element,
                              ptrdiff_t desplacament_id, ptrdiff_t desplacament_nom, void *propietari,
                              uint8_t tipus_propietari, METADADES_CAPA *md, uint32_t flags,
                              const char *prefix_seccio, FUNCIO_LLEGEIX_ELEMENT_REL llegeix);
