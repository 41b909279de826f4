// A text kept in four language slots (Catalan, Spanish, English, alternative), each owned and
// null when absent: the separators shown before a field of a table, and every multilingual
// text of the metadata.
#pragma once

#define N_IDIOMES_CADENA_MULTIIDIOMA 4

// The same guard as every other declaration of the type, so that they may meet in one unit.
#ifndef KX_CADENA_MULTIIDIOMA
#define KX_CADENA_MULTIIDIOMA
struct CADENA_MULTIIDIOMA
{
    char *text[4];
};
#endif

// Frees the four texts and nulls them.
void AlliberaCadenaMultiidioma(CADENA_MULTIIDIOMA *cadena);
// Gives the destination its own copies of the source's texts (null slots stay null); its
// previous pointers are overwritten, not freed. 0 done, 1 out of memory (message 264; then the
// destination holds no text).
int DuplicaCadenaMultiidioma(CADENA_MULTIIDIOMA *desti, const CADENA_MULTIIDIOMA *font);
