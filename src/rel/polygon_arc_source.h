// The arc file that a polygon file was built on, as the polygon layer's metadata records it.
#pragma once

// Fills `desti` (260 bytes) with the absolute path of the arc file of the polygon file `poligons`:
// key "ArcSource" of [OVERVIEW:ASPECTES_TECNICS] in its "P.rel" when that ".rel" is of metadata
// version 4 or later, else key "ARC source" of its ".dvp". The path ends in ".arc" when the polygon
// path has an extension. An empty text after message 398, 3 or 568 when none is recorded or it
// cannot be resolved. Returns `desti`.
char *DonaFitxerArcsDePoligons(char *desti, const char *poligons);
// Records `arcs` (a path as it is to be written, relative to the layer's folder) as the arc file of
// the polygon layer whose "P.rel" of version 4 or later is `rel`: the key is written and the file
// written back to the disk, or false after the write-error message naming `rel`.
bool EscriuFitxerArcsDePoligonsREL(const char *rel, const char *arcs);
