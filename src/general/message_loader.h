// Reading of the message-table files: the loader that builds an in-memory table from a
// definition file and a message file, and the lookup of one message straight from the files.
#pragma once

#include "general/messages.h"

#include <cstddef>
#include <cstdio>

// One set of one language held in memory: entries sorted by number and the two pools their
// descriptors and texts point into.
struct TAULA_MISSATGES
{
    ENTRADA_MISSATGE *entrades;
    size_t n_entrades;
    char *pool_textos;
    char *pool_descriptors;
};

// Longest piece of a line read at once, and the limits of a text and a descriptor.
#define MIDA_PECA_LINIA_STB 335
#define MAX_TEXT_MISSATGE 255
#define MAX_DESCRIPTOR_MISSATGE 79

// Builds `taula` from the open files. Format errors are reported (the first two at once, then a
// summary) and never stop the load. Returns 0, or 1 when memory ran out (`taula` left empty).
int LlegeixTaulaMissatges(FILE *f_definicio, FILE *f_missatges, const char *nom_conjunt, int conjunt,
                          const char *nom_definicio, const char *nom_missatges, TAULA_MISSATGES *taula);
void AlliberaTaulaMissatges(TAULA_MISSATGES *taula);

// Copies at most `max` bytes of `text` into `desti` and ends it with a NUL.
void CopiaTallada(char *desti, const char *text, size_t max);

// The escapes of message texts: \a \b \f \n \r \t \v, any other character after a backslash
// stands for itself.
char CaracterEscapat(char c);
