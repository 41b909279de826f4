// The lineage of a layer in its ".rel": section "QUALITY:LINEAGE" (B) holds the statement and
// the sources description per language and the lists "processes" and "sources" of the top
// level; the whole tree is flattened into the numbered sections B:PROCESS<k> (with their
// ORGANISME_<j>, TOLERANCE, SOFTWARE_REFERENCE and INOUT<i> subsections) and B:SOURCE<n>, whose
// numbers are unique across the file. A source may instead name another ".rel" ("AssociatRel")
// that holds its own lineage.
//
// Reading is bounded: a list that leads back to a section already being read, in this file or
// in an associated one, is cut there (message 398), and an associated file that would loop is
// not followed, so that a corrupt or circular file ends cleanly.
#pragma once

#include "docrel/lineage.h"
#include "rel/metadata_languages.h"

#include <cstdint>

#define SECCIO_LLINATGE_REL "QUALITY:LINEAGE"
// "source" of an input or output that is the layer itself.
#define FONT_LLINATGE_PARE "<Parent>"
// Flag of readers and writers: the first language slot's keys carry their suffix too.
#define LLINATGE_REL_SUFIX_PRIMER 0x1u
// Mark of the processes that a donor record lends; the layer's own pass never writes them.
#define MARCA_LLINATGE_DONANT 6

// ---- reading ----

// Reads section "QUALITY:LINEAGE" of the ".rel" into the lineage (its texts, processes and
// sources). `idiomes`: the record's four language slots (a blank code is no language).
void LlegeixLlinatgeREL(LLINATGE *llinatge, const char *rel, const SLOT_IDIOMA_MD *idiomes, uint32_t flags);
void LlegeixLlinatgeSeccioREL(LLINATGE *llinatge, const char *seccio, const char *rel,
                              const SLOT_IDIOMA_MD *idiomes, uint32_t flags);
// The processes and then the sources of the top level.
void LlegeixNivellLlinatgeREL(LLINATGE *llinatge, const char *seccio, const char *rel,
                              const SLOT_IDIOMA_MD *idiomes, uint32_t flags);
// The processes (sources) that the list "processes" ("sources") of the owner section names, as
// a new array of those read. `llinatge` is the lineage being read or extended (or null) and
// `superior` the ".rel" read at the top (or null: no loop test on associated files). 0 done,
// 1 out of memory.
int LlegeixProcessosREL(PROCES_LLINATGE **processos, uint32_t *n, const char *propietaria, const char *base,
                        const char *rel, LLINATGE *llinatge, const char *superior,
                        const SLOT_IDIOMA_MD *idiomes, uint32_t flags);
int LlegeixFontsREL(FONT_LLINATGE **fonts, uint32_t *n, const char *propietaria, const char *base,
                    const char *rel, LLINATGE *llinatge, const char *superior, const SLOT_IDIOMA_MD *idiomes,
                    uint32_t flags);
// One record from its section (emptied on entry): 0 read, 1 not read.
int LlegeixProcesREL(PROCES_LLINATGE *proces, const char *seccio, const char *base, const char *rel,
                     LLINATGE *llinatge, const char *superior, const SLOT_IDIOMA_MD *idiomes, uint32_t flags);
int LlegeixEntradesSortidesREL(ENTRADA_SORTIDA_PROCES **entrades, uint32_t *n, const char *seccio_proces,
                               const char *base, const char *rel, LLINATGE *llinatge, const char *superior,
                               const SLOT_IDIOMA_MD *idiomes, uint32_t flags);
int LlegeixEntradaSortidaREL(ENTRADA_SORTIDA_PROCES *entrada, const char *seccio, const char *base,
                             const char *rel, LLINATGE *llinatge, const char *superior,
                             const SLOT_IDIOMA_MD *idiomes, uint32_t flags);
int LlegeixFontREL(FONT_LLINATGE *font, const char *seccio, const char *base, const char *rel,
                   LLINATGE *llinatge, const char *superior, const SLOT_IDIOMA_MD *idiomes, uint32_t flags);
// 1 when reading the associated file of the source would loop: it is the top file, or a source
// of the tree with the same associated file holds this source in its own level.
int FitxerJaEsALlinatge(const char *associat, const FONT_LLINATGE *font, const LLINATGE *llinatge,
                        const char *superior);

// ---- writing ----

// Replaces the lineage sections of the ".rel" by the lineage's own records (mark 0). 0 written;
// 1 when a key or section cannot be written (message 40; what was written before stays).
int EscriuLlinatgeREL(const LLINATGE *llinatge, const char *rel, const SLOT_IDIOMA_MD *idiomes,
                      uint32_t flags);
int EscriuLlinatgeSeccioREL(const LLINATGE *llinatge, const char *seccio, const char *rel,
                            const SLOT_IDIOMA_MD *idiomes, uint32_t flags);
// Writes the processes and then the listed sources of the top level whose mark is `marca`,
// numbering from 1.
int EscriuNivellLlinatgeREL(const LLINATGE *llinatge, const char *propietaria, const char *base,
                            const char *rel, uint8_t marca, const SLOT_IDIOMA_MD *idiomes, uint32_t flags);
// The numbers of a writing pass: the last process and source numbers given.
struct COMPTADORS_LLINATGE_REL
{
    uint32_t processos;
    uint32_t fonts;
};
int EscriuProcessosREL(const NIVELL_LLINATGE *nivell, const char *propietaria, const char *base,
                       const char *rel, uint8_t marca, const SLOT_IDIOMA_MD *idiomes, uint32_t flags,
                       COMPTADORS_LLINATGE_REL *comptadors);
int EscriuFontsREL(const NIVELL_LLINATGE *nivell, const char *propietaria, const char *base, const char *rel,
                   uint8_t marca, const SLOT_IDIOMA_MD *idiomes, uint32_t flags,
                   COMPTADORS_LLINATGE_REL *comptadors);
int EscriuProcesREL(const PROCES_LLINATGE *proces, const char *seccio, const char *base, const char *rel,
                    uint8_t marca, const SLOT_IDIOMA_MD *idiomes, uint32_t flags,
                    COMPTADORS_LLINATGE_REL *comptadors);
int EscriuEntradesSortidesREL(const PROCES_LLINATGE *proces, const char *seccio_proces, const char *base,
                              const char *rel, uint8_t marca, const SLOT_IDIOMA_MD *idiomes, uint32_t flags,
                              COMPTADORS_LLINATGE_REL *comptadors);
int EscriuEntradaSortidaREL(const ENTRADA_SORTIDA_PROCES *entrada, const char *seccio, const char *base,
                            const char *rel, uint8_t marca, const SLOT_IDIOMA_MD *idiomes, uint32_t flags,
                            COMPTADORS_LLINATGE_REL *comptadors);
int EscriuFontREL(const FONT_LLINATGE *font, const char *seccio, const char *base, const char *rel,
                  uint8_t marca, const SLOT_IDIOMA_MD *idiomes, uint32_t flags,
                  COMPTADORS_LLINATGE_REL *comptadors);

// The data files that a source's associated ".rel" stands for (the band list of a raster, the one
// file of a vector layer): their count into `*n` and, when there is exactly one, its path into
// `fitxer` (MIDA_CAMI bytes). False when the lookup gives no list (its message shown).
bool DonaFitxersDadesRelLlinatge(const char *rel, uint32_t *n, char *fitxer);

// Forgets the sections being read (tests; a finished read leaves none).
void ReiniciaLectorLlinatgeREL();
