// Point layers (".pnt" with T.dbf) edited in place: a point appended, removed, moved or merged into
// another one. The caller's INDEX_PUNTS follows every change: its count, its height records and
// its sorted entries, which are always kept in step with the file (a point added without the
// duplicate test and a point moved in plain mode included), so that later lookups stay right.
#pragma once

#include "edit/edit_declarations.h"
#include "refsys/envelope.h"

#include <cstdint>
#include <cstdio>

// Option byte 0 of the point operations: test for a point already standing at the place (adding)
// or merge a point moved onto another one (moving).
#define OPCIO_EDICIO_PUNT_UNIC 0x01

// Appends point `punt` with its `n_z` heights (or null) and its `n_registres` attribute records
// (`taula` or the layer's own table). 0 added; 1 a point already stands there (nothing changed) or
// a failure after the point was written; 2 a failure before anything was written.
int AfegeixPunt(const char *cami, const PUNT_2D *punt, const double *z, uint32_t n_z, BASE_DADES_XP *taula,
                uint32_t n_registres, char **registres, INDEX_PUNTS *index, const OPCIONS_EDICIO *opcions);

// Removes point `i`; later points, their height data and the identifiers of T.dbf move down by one
// (also when point i had no record). 0 done, 1 after the message.
int EsborraPunt(const char *cami, uint32_t i, BASE_DADES_XP *taula, INDEX_PUNTS *index);

// Moves point `i` to `nou` (or keeps its place) and/or gives it the `n_z` heights `z`. Merging mode
// (option byte 0 bit 0): a point moved onto another one disappears into it; the target keeps its
// records and takes those of the moved point that differ, and its height list takes the moved
// point's finite heights not already present (ranges widened). 0 moved (or no point stood at the
// new place); 1 merged, or the point's own heights replaced in merging mode; 2 failure (a failure
// in T.dbf comes after the point file changed).
int MouPunt(const char *cami, uint32_t i, const PUNT_2D *nou, const double *z, uint32_t n_z, BASE_DADES_XP *taula,
            INDEX_PUNTS *index, const OPCIONS_EDICIO *opcions);

// Gives point `i` of the open file its new heights (the index's height record follows; the caller
// writes the records) and its new place (written, `env` widened, its index entry moved). 0 done; 1
// after the message of a failed read or write.
int CanviaPuntFitxer(FILE *f, const char *cami, uint32_t i, const PUNT_2D *nou, const double *z, uint32_t n_z,
                     ENVOLUPANT *env, INDEX_PUNTS *index);

// Widens the layer's height range in the open file by the heights that are not the missing height;
// a range still empty stays the missing height. Nothing without height records or heights. 0 done;
// 1 after message 101 (or 24 when it cannot be written back).
int ActualitzaRangZCapaPunts(FILE *f, const double *z, int32_t n_z, const INDEX_PUNTS *index);
