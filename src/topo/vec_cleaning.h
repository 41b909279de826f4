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

// A ".vec" (".vec" extension) to the arc layer `arcs` (".arc" extension) through a whole
// lines-to-arcs run with the default tolerances of its units. 0, or 1 after a message.
uint32_t ConverteixVecEnArcs(const char *arcs, const char *vec, uint8_t mostra);

// Cleans a ".vec" by its object type (`tipus`, or the ".dvc"'s): "polygon" texts become the
// outlines of the union of their areas, "line" and "arc" texts their cleaned lines, every element
// labelled `etiqueta`, with `decimals` (negative: those of the input's first vertex, or 6). Without
// an output the input is replaced, only once the new text is complete. 0, or 1 after a message.
uint32_t UnificaVec(const char *sortida, const char *entrada, const char *tipus, const char *etiqueta,
                    int32_t decimals, uint8_t mostra);
uint32_t UnificaLiniesVec(const char *sortida, const char *entrada, const char *etiqueta, int32_t decimals,
                          uint8_t mostra);
uint32_t UnificaPoligonsVec(const char *sortida, const char *entrada, const char *etiqueta, int32_t decimals,
                            uint8_t mostra);
