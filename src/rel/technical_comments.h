// Lines of a multilingual text kept as numbered keys: appending a line to one language slot, and
// the technical comments of a record ([OVERVIEW:ASPECTES_TECNICS] "comment" followed by the
// slot's language suffix and a number from 1: comment1, comment_spa3), read and written.
#pragma once

#include "general/multilingual_text.h"

#include <cstdint>

struct METADADES_CAPA;

#define SECCIO_ASPECTES_TECNICS "OVERVIEW:ASPECTES_TECNICS"
// Lines of a longer comment are cut to their first 1020 characters followed by "...".
#define MIDA_LINIA_COMENTARI 1023

// Appends the text without its trailing CR and LF characters, then the separator, to the slot
// (a null slot counts as empty). 0 done (also for a null text); 1 out of memory (message 264; the
// slot keeps its text).
int AfegeixLiniaTextIdioma(CADENA_MULTIIDIOMA *cadena, const char *text, const char *separador, int slot);
// Replaces the slot by the keys "comment" + suffix + 1, 2 ... of the section up to the first
// absent one, each followed by the separator (an empty value gives an empty line). The number of
// lines read; -1 when memory ran out (message 264; what was read stays).
int LlegeixComentarisIdioma(CADENA_MULTIIDIOMA *cadena, const char *seccio, const char *rel,
                            const char *separador, const char *sufix, int slot);
// The technical comments of every slot with a language, lines joined by CR LF. Always 0.
int LlegeixComentarisTecnicsMD(METADADES_CAPA *md, const char *rel, uint32_t flags);
// Writes the lines of the slot (a line ends at a CR LF, a lone CR or a lone LF) as "comment" +
// suffix + 1, 2 ... 0 when the slot is null, empty or only CR LF; -1 when a key cannot be written
// (message 40); otherwise the number of lines written plus 1.
int EscriuComentarisIdioma(const CADENA_MULTIIDIOMA *cadena, const char *seccio, const char *rel,
                           const char *sufix, int slot);
// Deletes every numbered comment key (with each suffix and without) and writes the comments of
// every slot with a language. 0 done; 1 when a key cannot be written (the remaining languages are
// not written).
int EscriuComentarisTecnicsMD(const METADADES_CAPA *md, const char *rel, uint32_t flags);
