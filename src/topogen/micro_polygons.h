// Removal of the micro-polygons of a polygon layer: the polygons the criteria select merged into
// their neighbours by an elimination run of polygon building, the polygons then regrouped by
// their records, and the layer's polygon file, table and metadata replaced together.
//
// The layer stays on its arc layer (arcs of merged boundaries remain there as arcs of no
// polygon); making it self-contained waits for the writer of self-contained polygon layers.
#pragma once

#include "topo/polygon_building.h"

// 0 success (also when no criterion is chosen: message 7131, the layer as it was), 1 failure
// after its message with the layer as it was.
int EliminaMicroPoligons(const char *poligons, const CONDICIO_POLIGONS *condicio);

// The name raster processing rebuilds the polygons of a traced layer by.
inline int RefaPoligonsCapaAmbOpcions(const char *poligons, const CONDICIO_POLIGONS *condicio)
{
    return EliminaMicroPoligons(poligons, condicio);
}
