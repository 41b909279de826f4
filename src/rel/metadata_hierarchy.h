// The merge of a layer's metadata record with the records of the other levels of its hierarchy
// (layer-sheet, series, sheet, multiseries) that the reader attached to it: the head of the
// record, the field descriptions of the main table and the lineage are combined here; the other
// blocks by the steps of docrel/hierarchy_inheritance.h, hierarchy_refsys.h and
// hierarchy_extent.h, called in their order.
#pragma once

#include "docrel/lineage.h"
#include "odbc/table_handle.h"
#include "rel/metadata_record.h"

#include <cstdint>

// The whole merge. `flags` go to the extent step (docrel/hierarchy_extent.h). 0 done; 1 when the
// record has no level records (nothing released) or a step failed: the record has then been
// released (AlliberaMetaDades) and the caller must not use it any more.
int CombinaMDJerarquia(METADADES_CAPA *md, uint32_t flags);
// The name other parts of the suite call the merge by.
inline int HeretaNivellsJerarquiaMD(METADADES_CAPA *md, uint32_t flags)
{
    return CombinaMDJerarquia(md, flags);
}

// The main table: a copy of the own record's, units of geometric fields recomputed when the
// horizontal system was inherited, and for a dataset the descriptions, quality and associated
// tables of the series' fields of the same name. 0 done; 1 out of memory or a copy failed.
int CombinaCampsTaulaPrincipalMD(METADADES_CAPA *md, METADADES_CAPA *propi);
// The lineage: the statement and the sources description from the first level that has them,
// processes and sources as the union of the levels'. 0 done; 1 out of memory.
int CombinaLlinatgeMD(METADADES_CAPA *md, METADADES_CAPA *propi);

// Appends to `desti` (room for every entry that can be added; `*n_desti` its running count) a
// copy of each entry not equal to one already there (origin marks left out of the test), marked
// with `origen` down to its leaves. 0 done; 1 a copy failed (the entries added before it stay
// counted).
int AfegeixProcessosNousLlinatge(uint32_t n, const PROCES_LLINATGE *processos, PROCES_LLINATGE *desti,
                                 uint8_t origen, uint32_t *n_desti);
int AfegeixFontsNovesLlinatge(uint32_t n, const FONT_LLINATGE *fonts, FONT_LLINATGE *desti, uint8_t origen,
                              uint32_t *n_desti);

// The table's level byte becomes `nivell` and each of its fields' level byte 2; with `recursiu`
// the same for every associated table of every field. 1 for a null table, else 0.
int MarcaNivellJerarquicTaulaBD(TAULA_BD *taula, uint8_t nivell, bool recursiu);
