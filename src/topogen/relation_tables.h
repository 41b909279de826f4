// The relation tables of a topology: its arc-polygon, polygon-border, arc-node and node-arc
// relations written out as DBF tables and linked, in the ".rel" of the layer whose elements they
// start from, to the attribute tables of both ends, so that a table browser can go from an arc to
// its polygons, from a polygon to its border arcs, from an arc to its end nodes and from a node
// to the arcs that meet there.
//
// Every operation takes the table's path (null: a new name "LFRT0000.DBF"... in the layer's
// folder, taken exclusively) and the layer's path without extension; the layer's ".rel" files
// must be in the current layout (message 452 before anything is written). A given path is
// written only when the overwrite question allows it. The table is written beside its place and
// put there whole; the layer's ".rel" is rewritten last, whole, so it is either updated or as it
// was. 0 done; 1 failure (its message shown).
#pragma once

// "LFRT": ID_ARC, ID_POL_ESQ, ID_POL_DRET per arc of the arc layer the polygons were built on
// (a side outside every polygon of the file left blank); linked in that arc layer's "A.rel".
int CreaTaulaArcPoligonsCostats(const char *taula, const char *capa);
// "VORA": ID_POL, IDARC_VORA, EXTERIOR, GIRAT, ID_ANELL per entry of every polygon's arc list,
// universal polygon included; linked in the polygon layer's "P.rel".
int CreaTaulaVoresPoligons(const char *taula, const char *capa);
// "INFI": ID_ARC, ID_NOD_INI, ID_NOD_FI per arc of an arc layer; linked in its "A.rel".
int CreaTaulaNodesArcs(const char *taula, const char *capa);
// "CONV": ID_NOD, IDARC_CONV per arc of every node's list; linked in the layer's "N.rel".
int CreaTaulaArcsConvergents(const char *taula, const char *capa);
