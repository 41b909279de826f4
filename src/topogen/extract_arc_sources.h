// The arc layers of two polygon layers joined into one, so that the polygons of both can be saved
// in one polygon layer: the arcs and nodes of the first keep their numbers and those of the second
// follow them, in the geometry files and in the tables (whose fields widen where the numbers or
// values of the second need it); the metadata is the first layer's, naming the joined tables.
#pragma once

#include <cstdint>

// Results of UneixCapesArcs.
#define CAPES_ARCS_UNIDES 0
#define CAPES_ARCS_ERROR 1     // after a message
#define CAPES_ARCS_DIFERENTS 2 // heights in one layer only, or tables of other fields: no message

// Joins the arc layers `a` and `b` (paths without extension) into `m`: `n_arcs_a` receives the
// arc count of `a`, `n_arcs` that of `m`. On any result but CAPES_ARCS_UNIDES the files of `m`
// written so far are the caller's to delete.
int UneixCapesArcs(const char *a, const char *b, const char *m, uint32_t *n_arcs_a, uint32_t *n_arcs);
