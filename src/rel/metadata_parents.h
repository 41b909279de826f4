// The reader's steps for the parents of a layer: the parent named by [METADADES]
// parentIdentifierFile1, the records of the other levels of a hierarchical layer read and merged
// into the record, and the reference system an arc or node file takes from the polygon or arc
// file of its topology. They read other ".rel" files through the reader itself, always without
// parents (reader flag 0x400), so the recursion is one level deep.
#pragma once

#include "rel/layer_kind_operations.h"
#include "rel/metadata_record.h"

#include <cstdint>

// The parent's ".rel" path, identifier, code and code space from [METADADES]
// parentIdentifierFile1 of `rel` (only a name with the extension "rel", resolved against the
// folder of `rel`); the fields are left empty otherwise.
void LlegeixCamiPareMD(METADADES_CAPA *md, const char *rel);

// The hierarchy step of the reader (outcomes PARES_MD_ of layer_kind_operations.h) for the record
// `*md` of `rel` (its levels and parent path already read), with the reader's flags. Adds its bits
// to *mascara and tells the reader how to go on. PARES_MD_FUSIONAT leaves the level records
// attached: the reader completes the record from its own ".rel" when it has one, gives the
// documentation output (none for a level-1 record) and then calls AcabaParesJerarquiaMD. Whenever
// the record had to be released (the user refused the multiseries' languages, the merge failed)
// *md is null and the mask says why (0x6 refused, 0x5 out of memory or a failed merge).
int LlegeixParesJerarquiaMD(METADADES_CAPA **md, const char *rel, uint32_t flags, uint32_t *mascara);
// The level records released (and their names emptied) unless `flags` hold 0x4000.
void AcabaParesJerarquiaMD(METADADES_CAPA *md, uint32_t flags);

// The topology step: an arc or node record whose horizontal system is Local with a blank
// identifier takes the system of the polygon (or, for nodes, arc) file of the same topology when
// that file's ".rel" names a parent ".rel". 0 the reading goes on; 1 it ends with *mascara (a
// ".rel" path too short, out of memory).
int LlegeixSistRefTopologiaMD(METADADES_CAPA *md, const char *rel, uint32_t *mascara);

// The horizontal reference system of the record replaced by that of another file's ".rel" (read
// with the reader's flags 1 and 2, and 0x10 when `sistema_referencia`); the units of geometric
// fields of a DBF main table recomputed. 0 done; 1 the other ".rel" cannot be read or gives
// an unusable record.
int CopiaSistRefDeREL(const char *rel, METADADES_CAPA *md, bool sistema_referencia);
