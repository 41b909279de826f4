// A text kept in the four language slots of the metadata record that holds it (slot 0 the
// record's main metadata language, the others as its language list orders them): each slot an
// owned heap text, null when the text is absent in that language.
#pragma once

#define N_IDIOMES_CADENA_MULTIIDIOMA 4

struct CADENA_MULTIIDIOMA
{
    char *text[N_IDIOMES_CADENA_MULTIIDIOMA];
};

// Frees the four texts and nulls them; a null pointer is ignored.
void AlliberaCadenaMultiidioma(CADENA_MULTIIDIOMA *cadena);
// Gives each destination slot whose source slot holds a text its own copy of it; a slot whose
// source slot is null is left as it was, so callers pass a cleared destination (or one that
// a plain copy of the source filled). 0 done; 1 out of memory (message 264): the copies made are
// freed again and the four destination slots left null, so that nothing half-copied and nothing
// shared with the source stays behind.
int DuplicaCadenaMultiidioma(CADENA_MULTIIDIOMA *desti, const CADENA_MULTIIDIOMA *font);
// 1 when any slot differs (null against a text, or two different texts by exact comparison),
// else 0. Two null pointers are equal; a null pointer against a record differs.
int ComparaCadenaMultiidioma(const CADENA_MULTIIDIOMA *a, const CADENA_MULTIIDIOMA *b);
