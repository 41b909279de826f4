// Cleaning ".vec" texts through the topology engines: lines cleaned by a lines-to-arcs store and
// written back under one label; polygon outlines cut into arcs, built into polygons and dissolved
// into the outline of their union. Also the building blocks the topology drivers share: a ".vec"
// to an arc layer, the "GT" mark of a polygon table (and CreaPoligonsDesDeArcsComplet, in
// polygon_building.h).
#pragma once

#include <cstdint>

// Adds the field "GT" ('C', width 1, "gt") after the last field of the polygon layer's "P.dbf"
// and fills it with "6" from record 1 to the last; polygon 0 stays blank. 0, or 1 after a message.
uint32_t AfegeixCampGTPoligons(const char *poligons);
