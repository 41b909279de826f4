// Operations on a whole band set: the band kept in a file and channel, moving and swapping bands,
// names and identifiers kept unique in the set, appending a copy of a band under a new name and
// file, and the caption of a band. The unique-name functions and the caption answer in static
// buffers of their own (512 bytes each), valid until their next call: one thread at a time.
#pragma once

#include "img/raster_bands.h"

#include <cstdint>

// Index to skip that names no band.
#define CAP_BANDA_SALTADA UINT32_MAX
#define MIDA_NOM_UNIC_BANDA 512
#define MIDA_TITOL_BANDA 512

// Index of the band whose file is that file (first as written, without regard to case, then as
// the same file of the file system) and whose channel (from 0) is that channel; -1 when none.
int32_t CercaBandaPerFitxer(const CONJUNT_BANDES *conjunt, const char *fitxer, int32_t canal);
// Moves the band at `des_de` to `fins_a`, the bands between shifting one place. 0 done; 1 for a
// null set or an index not below the band count.
int MouBanda(CONJUNT_BANDES *conjunt, uint32_t des_de, uint32_t fins_a);
// Exchanges two bands. 0 done; 1 as for MouBanda.
int IntercanviaBandes(CONJUNT_BANDES *conjunt, uint32_t i, uint32_t j);

// 1 when no band but the one skipped has that name (exact comparison), else 0.
int EsNomCampUnic(const CONJUNT_BANDES *conjunt, const char *nom, uint32_t salta);
// The same for the identifiers.
int EsIndexBandaUnic(const CONJUNT_BANDES *conjunt, const char *index, uint32_t salta);
// The wished name, or the first of name + "_2" ... "_99999" that no band has; null after
// message 486 when all are taken.
const char *DonaNomCampUnic(const CONJUNT_BANDES *conjunt, const char *desitjat);
// The same for the identifiers, in a buffer of its own.
const char *DonaIndexBandaUnic(const CONJUNT_BANDES *conjunt, const char *desitjat);

// Appends a copy of band `font` that keeps its data in `fitxer`: named `nom` (refused when a
// band already has it) or, without a name, after the new band count made unique, with an
// identifier made the same way. 0 done; 1 on failure (message 264 or 486 where they apply), the
// set then holding its bands as before.
int AfegeixCopiaBanda(CONJUNT_BANDES *conjunt, const char *nom, const char *fitxer, uint32_t font);

// "Band" (message 9222) and the band's name (else its file name), followed by ": " and its
// description in the language slot when that fits; empty for a null band.
const char *DonaTitolBanda(const BANDA_RASTER *banda, uint32_t idioma);

// Empties the static buffers (tests).
void ReiniciaOperacionsConjuntBandes();
