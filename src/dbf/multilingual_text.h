// A text kept in four language slots (Catalan, Spanish, English, alternative), each owned and
// null when absent: the separators shown before a field of a table, and every multilingual
// text of the metadata.
#pragma once

#define N_IDIOMES_CADENA_MULTIIDIOMA 4

struct CADENA_MULTIIDIOMA
{
    char *text[N_IDIOMES_CADENA_MULTIIDIOMA];
};

// Frees the four texts and nulls them.
void AlliberaCadenaMultiidioma(CADENA_MULTIIDIOMA *cadena);
// Gives the destination its own copies of the source's texts (null slots stay null); its
// previous pointers are overwritten, not freed. 0 done, 1 out of memory (message 264; then the
// destination holds no text).
int DuplicaCadenaMultiidioma(CADENA_MULTIIDIOMA *desti, const CADENA_MULTIIDIOMA *font);
