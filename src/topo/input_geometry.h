// The lines of a lines-to-arcs run as its intersection steps received them, kept so that those
// steps measure a node against the lines it joins as they came in, not as earlier contacts bent
// them: a node farther than the precision from an input line it joins is a fault, however near it
// lies to that line's present pieces. And the places where a node within the precision of several
// lines may stand.
//
// A line of the store stands for the input lines of its origins (each origin an element, whose
// parts are every input line that shares it); a line without origins for the input lines without
// origins, as one.
#pragma once

#include "topo/line_store.h"

#include <cstdint>
#include <utility>
#include <vector>

struct GEOMETRIA_ENTRADA;

// A copy of the store's lines as they are now. Null after message 264.
GEOMETRIA_ENTRADA *CreaGeometriaEntrada(const MAGATZEM_LINIES *m);
void AlliberaGeometriaEntrada(GEOMETRIA_ENTRADA *g);
// Builds the grid of its segments that the questions below need (once; a sweep that leaves no
// work to the pairwise step asks none). False after message 264.
bool PreparaGeometriaEntrada(GEOMETRIA_ENTRADA *g);

// The square of the distance a node may lie from the lines it joins: a hair below the precision's,
// so that any way of measuring it finds the node within the precision.
double DonaPrecisio2Entrada(const GEOMETRIA_ENTRADA *g);

// p lies within the precision (DonaPrecisio2Entrada) of each input line that line `linia` of the store
// comes from.
bool PuntDinsEntradesLinia(GEOMETRIA_ENTRADA *g, const MAGATZEM_LINIES *m, uint32_t linia, const PUNT_2D &p);

// Line `linia` of the store is still the line of its load number as the copy holds it: the same
// vertices and origins.
bool LiniaIntactaEntrada(const GEOMETRIA_ENTRADA *g, const MAGATZEM_LINIES *m, uint32_t linia);

// The input lines of a set of store lines near a point: every segment of them within `radi` of
// `centre`, each with the number of its element (0 to n_elements - 1) among the set's.
struct SEGMENTS_ELEMENTS
{
    struct SEGMENT
    {
        uint32_t element;
        PUNT_2D a, b;
    };
    std::vector<SEGMENT> segments;
    uint32_t n_elements = 0;
};
SEGMENTS_ELEMENTS SegmentsEntradaLinies(GEOMETRIA_ENTRADA *g, const MAGATZEM_LINIES *m,
                                        const std::vector<uint32_t> &linies, const PUNT_2D &centre,
                                        double radi);
// The first and last vertices of the input lines that line `linia` of the store comes from (as
// SegmentsEntradaLinies takes them), those within `radi` of `centre`; a closed line has none.
std::vector<PUNT_2D> ExtremsEntradaLinia(GEOMETRIA_ENTRADA *g, const MAGATZEM_LINIES *m, uint32_t linia,
                                         const PUNT_2D &centre, double radi);
// The squared distance from p to the farthest of the elements (each at the distance of its nearest
// segment); infinite when one has no segment there.
double Distancia2Elements(const SEGMENTS_ELEMENTS &s, const PUNT_2D &p);
// Distancia2Elements of the input lines of one line of the store, those within `radi` of p.
double Distancia2EntradesLinia(GEOMETRIA_ENTRADA *g, const MAGATZEM_LINIES *m, uint32_t linia,
                               const PUNT_2D &p, double radi);
// The segments' vertices and their crossings.
std::vector<PUNT_2D> ExtremsICreuamentsSegments(const std::vector<std::pair<PUNT_2D, PUNT_2D>> &segments);
// Places where a node near all those segments may stand: their vertices, their crossings, for every
// two lines the point halfway between c's feet on them, and for every three the points at one
// distance from all three (a handful of lines at most). Worked out from c, so that the small
// distances keep their digits.
std::vector<PUNT_2D> LlocsProperSegments(const std::vector<std::pair<PUNT_2D, PUNT_2D>> &segments,
                                         const PUNT_2D &c);
// Where a node near those elements may stand when the places above are all taken: the place whose
// farthest element is nearest, within `abast` of c in x and in y; and on the circle of radius
// `radi` round each point of `apartats`, the places where the farthest element is nearest along
// it, and where two of those circles cross.
std::vector<PUNT_2D> LlocsEntreApartats(const SEGMENTS_ELEMENTS &s, const PUNT_2D &c, double abast,
                                        const std::vector<PUNT_2D> &apartats, double radi);
// The last two kinds of place alone.
std::vector<PUNT_2D> LlocsEquidistants(const std::vector<std::pair<PUNT_2D, PUNT_2D>> &segments,
                                       const PUNT_2D &c);
