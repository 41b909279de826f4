// Removal of the micro-polygons of a polygon layer: the polygons the criteria select merged into
// their neighbours by an elimination run of polygon building, the polygons then regrouped by
// their records, and the layer's polygon file, table and metadata replaced together; then the
// layer is made self-contained in place, with arcs and nodes of its own under its base name (the
// arc layer it was built on, when it is another layer's, is left as it was). Every file of the
// layer that changes is kept aside until the last step has succeeded.
#pragma once

#include "topo/polygon_building.h"

// 0 success (also when no criterion is chosen: message 7131, the layer as it was), 1 failure
// after its message with the layer as it was.
int EliminaMicroPoligons(const char *poligons, const CONDICIO_POLIGONS *condicio);

// The same removal judged by zones: the polygons of the layer regrouped as RefaPoligonsCapa does
// with `opcions_zones` (by value, those meeting at a node with 0x08) are the zones; a zone the
// criteria select goes whole, polygon by polygon, into its neighbours, any other zone stays as
// it is, islands included, and the polygons that remain are regrouped by the same options.
int EliminaMicroZones(const char *poligons, const CONDICIO_POLIGONS *condicio, uint8_t opcions_zones);

// The name raster processing rebuilds the polygons of a traced layer by: its zones, those of the
// rebuild with `opcions_zones`, judged by the criteria.
inline int RefaPoligonsCapaAmbOpcions(const char *poligons, const CONDICIO_POLIGONS *condicio,
                                      uint8_t opcions_zones)
{
    return EliminaMicroZones(poligons, condicio, opcions_zones);
}
