// Category name lists: the names of the categories of a categorical raster (its legend), index 0
// first, in a heap array of at least 256 text slots whose count the owner keeps. Slots from the
// count on are null; a null slot inside the count is an empty name. A list may carry a parallel
// array of 4-byte items, one per name, resized with it, and may keep a "NODATA" name at a chosen
// index while it grows.
#pragma once

#include <cstdint>

#define MIN_SLOTS_LLISTA_CATEGORIES 256
extern const char NOM_CATEGORIA_NODATA[]; // "NODATA"

// A zeroed array of max(256, *n) slots; null (count 0) after message 264.
char **CreaLlistaCategories(int32_t *n);

// Resizes the list to *n_nou names (the count becomes *n_nou, or 0 after a failure); the list is
// also stored at *llista. Shrinking frees the names past the new count; growing keeps every name
// at its index. With the NODATA option, growing an empty list puts "NODATA" at the NODATA index,
// and growing a list moves its last name (the no-data name) to that index; an index not below
// the new count is reported (message 486) and becomes the new count minus 1. Null when the new
// count is 0 or memory ran out (message 264, everything released).
char **CanviaMidaLlistaCategories(char ***llista, int32_t *n, const int32_t *n_nou, void **paralel,
                                  uint8_t opcio_nodata, int32_t index_nodata);

// Frees the names from the last to the first (the count goes down to 0), the array (list null),
// then the parallel array when given (set to null).
void AlliberaLlistaCategories(int32_t *n, char ***llista, void **paralel);

// 0 with a heap copy of the text in the slot; 1 after message 264 (slot null).
int DuplicaNomCategoria(char **slot, const char *text);
