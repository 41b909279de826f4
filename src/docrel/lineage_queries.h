// Questions about a lineage tree, for its editors and viewers: whether a part of it holds
// anything worth showing or writing, where a record (identified by its address) sits in the
// tree, and whether it is kept in the layer's own ".rel" or in the ".rel" of a source. They only
// read the tree.
//
// Walk order of every search: the processes of a level in array order; within a process its
// inputs and outputs in order, following the source an input or output owns into that source's
// level before the next one; after the processes, the sources the level lists, each followed into
// its own level.
#pragma once

#include "docrel/lineage.h"

// Content tests: 1 when the record holds something, else 0 (also for null). The statement and
// the sources description count in `slot` (0 to 3), or in any slot for another value.
int LlinatgeTeContingut(const LLINATGE *llinatge, int slot);
int ProcesTeContingut(const PROCES_LLINATGE *proces);
int EntradaSortidaTeContingut(const ENTRADA_SORTIDA_PROCES *entrada);
int FontTeContingut(const FONT_LLINATGE *font);

// The level whose process list holds the process, and its index there (`index` may be null);
// null when not found.
NIVELL_LLINATGE *CercaNivellDeProces(LLINATGE *llinatge, const PROCES_LLINATGE *proces, uint32_t *index);
NIVELL_LLINATGE *CercaNivellDeProces(NIVELL_LLINATGE *nivell, const PROCES_LLINATGE *proces, uint32_t *index);
// The level whose source list holds the source (a source owned by an input or output is in
// none), and its index there; null when not found.
NIVELL_LLINATGE *CercaNivellDeFont(LLINATGE *llinatge, const FONT_LLINATGE *font, uint32_t *index);
NIVELL_LLINATGE *CercaNivellDeFont(NIVELL_LLINATGE *nivell, const FONT_LLINATGE *font, uint32_t *index);
// The nearest source owned by an input or output under which the process lies (listed sources do
// not count); null for a process of the top level and when not found. `index` receives the
// process's index in its level whenever it is found.
FONT_LLINATGE *CercaFontPareDeProces(LLINATGE *llinatge, const PROCES_LLINATGE *proces, uint32_t *index);
FONT_LLINATGE *CercaFontPareDeProces(NIVELL_LLINATGE *nivell, FONT_LLINATGE *propietaria,
                                     const PROCES_LLINATGE *proces, uint32_t *index);
// The process that holds the input or output, and its index in that process; null when not found.
PROCES_LLINATGE *CercaProcesDeEntradaSortida(LLINATGE *llinatge, const ENTRADA_SORTIDA_PROCES *entrada,
                                             uint32_t *index);
PROCES_LLINATGE *CercaProcesDeEntradaSortida(NIVELL_LLINATGE *nivell, const ENTRADA_SORTIDA_PROCES *entrada,
                                             uint32_t *index);
// The index of the input or output in the process, or -1.
int IndexEntradaSortida(const PROCES_LLINATGE *proces, const ENTRADA_SORTIDA_PROCES *entrada);
// The input or output that owns the source; null when not found.
ENTRADA_SORTIDA_PROCES *CercaEntradaSortidaDeFont(LLINATGE *llinatge, const FONT_LLINATGE *font);
ENTRADA_SORTIDA_PROCES *CercaEntradaSortidaDeFont(NIVELL_LLINATGE *nivell, const FONT_LLINATGE *font);

// Where a record is kept: 1 in the layer's own file, 0 in the ".rel" of a source (below a source
// owned by an input or output whose associated ".rel" is named), 2 not found. For sources, a
// listed source with an associated ".rel" also keeps what lies below it.
#define REGISTRE_LLINATGE_DE_FONT 0
#define REGISTRE_LLINATGE_PROPI 1
#define REGISTRE_LLINATGE_NO_TROBAT 2
int EsProcesPropi(const LLINATGE *llinatge, const PROCES_LLINATGE *proces);
int EsFontPropia(const LLINATGE *llinatge, const FONT_LLINATGE *font);
int EsEntradaSortidaPropia(const LLINATGE *llinatge, const ENTRADA_SORTIDA_PROCES *entrada);
// The data set whose lineage lists the process that holds the input or output: `fitxer_propi`
// for a process of the top level, else the data file of the source whose level lists it; null
// when not found.
const char *DonaFitxerDeEntradaSortida(const LLINATGE *llinatge, const ENTRADA_SORTIDA_PROCES *entrada,
                                       const char *fitxer_propi);
