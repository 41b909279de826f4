// The arc file's side of the link between an arc file and the polygon files built from it: the
// numbered "Ciclat" keys of its "A.rel" or, for files of the older layout, the list of its ".dva".
// The polygon file's side is read by DonaFitxerArcsDePoligons (rel/polygon_arc_source.h).
#pragma once

// Records the polygon file among those built from the arc file, once: a polygon file already
// listed (the same file) leaves the list as it is. 0 done; 1 after message 40 (write error) or
// 264 (out of memory), or when the older documentation cannot be updated.
int AfegeixCiclatArcs(const char *arcs, const char *poligons);
// The same after emptying the arc file's list, so that it names exactly that polygon file.
int EstableixCiclatArcs(const char *arcs, const char *poligons);
