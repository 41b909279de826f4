// Sets of file names: list files (one name a line), two kinds of string lists in memory, searches
// of folders by pattern (optionally into sub-folders) and repeated files in a list.
#pragma once

#include <cstddef>

// One-block string list: element 0 is the start of one heap block holding every text one after
// another, each with its NUL; element i points to the i-th text. The caller keeps the count and,
// optionally, the bytes used in the block.
typedef char **LLISTA_CADENES_BLOC;

// Progress of the block search: called once for every folder listed with the two caller's
// arguments and the text "Exploring <pattern>...". Its result is not used.
typedef int (*FUNCIO_PROGRES_CERCA)(void *argument1, void *argument2, const char *text);

// List files. Lines are trimmed and unquoted, blank lines skipped, relative names resolved against
// the list file's folder. Null on failure (message 3, 264 or 128), with nothing left allocated.
char **LlegeixLlistaFitxers(const char *fitxer_llista, size_t *n);
LLISTA_CADENES_BLOC LlegeixLlistaFitxersBloc(const char *fitxer_llista, size_t *n, size_t *mida_bloc);
// A heap copy of the first name of the list file, or null.
char *LlegeixPrimerFitxerLlista(const char *fitxer_llista);
// 0 ok, 1 error (message 51 or 40; an earlier list is left whole). Names are written absolute, or
// relative to the list file's folder when `absoluts` is false.
int EscriuLlistaFitxers(const char *fitxer_llista, char *const *noms, size_t n, bool absoluts);

// String lists (an array of heap texts with the caller's count). 0 ok, 1 out of memory (message
// 264; the list as it was).
int AfegeixCadenaLlista(const char *text, char ***llista, size_t *n);
int AfegeixLlistaCadenes(const char *const *texts, size_t n_texts, char ***llista, size_t *n);
// 0 removed, 1 not found or empty list. An emptied list has a null array.
int EsborraFitxerLlista(const char *nom, char ***llista, size_t *n);
void AlliberaLlistaCadenes(char **llista, size_t n);

LLISTA_CADENES_BLOC CreaLlistaCadenesBloc(const char *text, size_t *n, size_t *mida_bloc);
// A list of `capacitat` pointers whose first is the block of its texts; null, the block freed and
// `sense_memoria` called, when either is missing.
LLISTA_CADENES_BLOC NovaLlistaBloc(size_t capacitat, char *bloc, void (*sense_memoria)());
int AfegeixCadenaLlistaBloc(const char *text, LLISTA_CADENES_BLOC *llista, size_t *n, size_t *mida_bloc);
void AlliberaLlistaCadenesBloc(LLISTA_CADENES_BLOC llista);

// Appends the full names of the files that match the pattern (a pattern naming a folder lists
// that folder), then, with `recursiu`, those of every sub-folder. 0 ok, 1 out of memory.
int CercaFitxersPatro(char ***llista, size_t *n, const char *patro, bool recursiu);
int CercaFitxersPatroBloc(LLISTA_CADENES_BLOC *llista, size_t *n, size_t *mida_bloc, const char *patro,
                          bool recursiu, void *argument1, void *argument2, FUNCIO_PROGRES_CERCA progres);

// Index j of the first earlier entry that is the same file as a later one (message 88 names
// both), or -1.
int CercaFitxerRepetitLlista(char *const *noms, size_t n);
