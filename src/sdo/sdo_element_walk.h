// The element walk of one Oracle Spatial geometry: its element triplets (starting offset, type,
// interpretation) over its vertex list become arcs, each with its ring kind, its turning sense and
// the flag byte of its entry in a polygon's arc list. Line strings (2), rings (1003, 3, 2003;
// straight, circular, rectangles, circles), compound rings (1005, 5, 2005) and compound line
// strings (4) are taken; user elements (0) give nothing and points (1) are passed over with their
// vertices; anything else, or triplets that do not fit the vertices, is refused.
//
// A compound element keeps its subelements; each subelement is an arc that runs from its own
// offset through the first vertex of the next subelement, so consecutive arcs meet without a
// vertex appearing twice in one arc; every arc keeps at least two vertices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TRIPLET_SDO
{
    int64_t offset; // 1-based position in the ordinate array
    int64_t tipus;
    int64_t interpretacio;
};

struct ARC_ELEMENT_SDO
{
    std::vector<double> vertexs; // x, y pairs
    std::vector<double> z;       // one a vertex, with heights
    uint8_t interior;            // a ring's kind: 0 outer, 1 inner
    uint8_t tanca_anell;         // the arc completes its ring
    uint8_t sentit;              // 1 counter-clockwise (polygons; 0 for lines)
    uint8_t indicadors;          // flag byte of the arc-list entry (polygons)
};

// The arcs of one geometry into `arcs` (emptied first). `d` 2 or 3: ordinates a vertex; `nv` the
// vertices (x, y pairs; heights in `z` with `amb_z`). 0 done; 1 refused, `error` saying why.
int CaminaElementsSDO(const TRIPLET_SDO *triplets, uint32_t n_triplets, const double *vertexs, const double *z,
                      uint32_t nv, uint32_t d, uint8_t poligons, uint8_t amb_z, const char *unitats,
                      std::vector<ARC_ELEMENT_SDO> *arcs, std::string *error);

// A polygon of the arcs: rings completed, outer rings, perimeter and area (the absolute value of
// the sum of the rings' signed areas, each taken from the ring's least x and y).
struct MESURA_POLIGON_SDO
{
    uint32_t anells;
    uint32_t anells_exteriors;
    double perimetre;
    double area;
};
MESURA_POLIGON_SDO MesuraPoligonSDO(const std::vector<ARC_ELEMENT_SDO> &arcs);
