// The datasets a layer's metadata names as aggregated with it ([IDENTIFICATION:AGGREGATION_INFO1],
// [IDENTIFICATION:AGGREGATION_INFO2] ...): the series a sheet belongs to, the mosaic of which a
// layer is a piece. The link flagged as the layer's sheet names the polygon layer of the mosaic's
// sheets and the layer's entity there; from it come the layer's extent or a short text with the
// names of its sheets.
//
// The polygon files and their tables come from outside: every count is checked against the file
// before anything is allocated, and a file too short for what its header says is reported.
#pragma once

#include "refsys/envelope.h"
#include "rel/metadata_record.h"

#include <cstdint>

// Rows of DS_AssociationTypeCode that carry a meaning here.
#define ASSOCIACIO_MD_DESCONEGUDA 0
#define ASSOCIACIO_MD_OBRA_MES_GRAN 2   // largerWorkCitation: the series of a dataset
#define ASSOCIACIO_MD_BD_CONTINUA 3     // partOfSeamlessDatabase: a sheet of a mosaic

// More sections than this are not read.
#define MAX_SECCIONS_AGREGACIO_MD 100000

// Modes of OmpleDesDeFullsAgregats.
#define FULLS_AGREGATS_AMBIT 1 // the envelope of the layer's sheets, into an ENVOLUPANT
#define FULLS_AGREGATS_NOMS 2  // the names of the layer's sheets, into a text of 60 bytes or more

// Size of the names text (59 characters and the terminator).
#define MIDA_NOMS_FULLS_AGREGATS 60

// Reads the aggregation sections of `rel` into a new array (the old one freed first) and its
// count. `nivell` and `nom_nivell` are the record's hierarchy level and level-name index; they
// decide which flag ("EsRelDeSerie" or "EsRelDeTall") is read. With `nomes_marcades` only the
// flagged links are kept. Blank files and unreadable ones are skipped (the unreadable ones
// reported when `mostra_errors`). 0 done; 1 when an address is missing or memory runs out
// (message 264 when `mostra_errors`).
int LlegeixAgregacionsMD(uint32_t *n, AGREGACIO_MD **agregacions, const char *rel, uint8_t nivell,
                         uint8_t nom_nivell, bool nomes_marcades, bool mostra_errors);

// From the first flagged partOfSeamlessDatabase link with a file: in mode FULLS_AGREGATS_AMBIT
// the envelope of the layer's sheets into `sortida` (an ENVOLUPANT), in mode FULLS_AGREGATS_NOMS
// their names into `sortida` (MIDA_NOMS_FULLS_AGREGATS bytes or more). `origen` (or null) becomes
// ORIGEN_MD_TALL (docrel/hierarchy_levels.h) when `sortida` was filled; otherwise both are left as they were.
void OmpleDesDeFullsAgregats(uint32_t n, const AGREGACIO_MD *agregacions, int mode, void *sortida,
                             uint8_t *origen);

// The envelope of the polygons of the sheet layer `pol` whose entity identifier is `id_entitat`,
// in a static envelope valid until the next call; null when none or after a reported failure.
const ENVOLUPANT *DonaEnvolupantFullsAgregats(const char *pol, const char *id_entitat);
// The names ("NOM_FULL") of those sheets joined by " - ", at most 59 characters (cut ones end in
// "..."), in a static text valid until the next call; null when none.
const char *DonaNomsFullsAgregats(const char *pol, const char *id_entitat);
