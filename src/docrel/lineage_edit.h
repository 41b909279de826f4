// Editing the arrays of a lineage in place (processes of a level, sources of a level, inputs
// and outputs and tolerances of a process) and comparing two lineages down the whole tree.
//
// Insertions put an empty element at an index from 0 to the count: 0 done, 1 out of memory
// (message 264; the array and its count stay as they were). Deletions take the index by address:
// 0 an element was removed and others remain (the index still names an element: the same place,
// or one lower when the last one went); 1 the last element was removed (the array released, the
// count and the index 0); 2 no array or an index not below the count (the index becomes 0,
// nothing else changes).
//
// Comparisons answer 1 when the two differ and 0 when they are equal; flag bit 0 leaves the
// origin marks of processes and sources out.
#pragma once

#include "docrel/lineage.h"

#include <cstdint>

#define LLINATGE_ESBORRAT_QUEDEN 0
#define LLINATGE_ESBORRAT_DARRER 1
#define LLINATGE_ESBORRAT_INDEX_ERRONI 2

// Flag of the comparisons: origin marks left out.
#define COMPARA_LLINATGE_SENSE_MARQUES 0x1u

// A new process also has its date unset.
int InsereixProcesNivell(NIVELL_LLINATGE *nivell, uint32_t index);
int InsereixProcesLlinatge(LLINATGE *llinatge, uint32_t index);
int InsereixFontNivell(NIVELL_LLINATGE *nivell, uint32_t index);
int InsereixEntradaSortida(PROCES_LLINATGE *proces, uint32_t index);
// Appends a zeroed tolerance; `index` receives its place.
int AfegeixToleranciaProces(PROCES_LLINATGE *proces, uint32_t *index);

int EsborraProcesNivell(NIVELL_LLINATGE *nivell, uint32_t *index);
// A null lineage gives 2 and leaves the index as it was.
int EsborraProcesLlinatge(LLINATGE *llinatge, uint32_t *index);
int EsborraFontNivell(NIVELL_LLINATGE *nivell, uint32_t *index);
int EsborraEntradaSortida(PROCES_LLINATGE *proces, uint32_t *index);
// A null process gives 2.
int EsborraToleranciaProces(PROCES_LLINATGE *proces, uint32_t *index);

int ComparaLlinatges(const LLINATGE *a, const LLINATGE *b, uint32_t flags);
int SonDiferentsLlinatges(const LLINATGE *a, const LLINATGE *b, uint32_t flags);
int SonDiferentsProcessos(const PROCES_LLINATGE *a, uint32_t na, const PROCES_LLINATGE *b, uint32_t nb,
                          uint32_t flags);
int SonDiferentsFonts(const FONT_LLINATGE *a, uint32_t na, const FONT_LLINATGE *b, uint32_t nb,
                      uint32_t flags);
int SonDiferentsEntradesSortides(const ENTRADA_SORTIDA_PROCES *a, uint32_t na,
                                 const ENTRADA_SORTIDA_PROCES *b, uint32_t nb, uint32_t flags);
int ComparaProcesLlinatge(const PROCES_LLINATGE *a, const PROCES_LLINATGE *b, uint32_t flags);
int ComparaFontLlinatge(const FONT_LLINATGE *a, const FONT_LLINATGE *b, uint32_t flags);
int ComparaEntradaSortida(const ENTRADA_SORTIDA_PROCES *a, const ENTRADA_SORTIDA_PROCES *b, uint32_t flags);
