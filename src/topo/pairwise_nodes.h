// Where the pairwise step puts a node when the point its vertex index keeps for a contact lies
// farther than the precision from an input line the contact joins (topo/input_geometry.h): the
// node moves to a place within the precision of all its lines, or the two lines of a crossing
// meet at a node of their own.
#pragma once

#include "topo/line_store.h"
#include "vector/tolerance_geometry.h"

#include <cstdint>
#include <vector>

// The small measures both units of the pairwise step take of the store's points.
namespace kxparells
{
inline const PUNT_2D *V(const MAGATZEM_LINIES *m, uint32_t l)
{
    return DonaVertexsLinia(m, &m->linies[l]);
}
// Whether two points lie within the precision of each other.
inline bool Coincideixen(const MAGATZEM_LINIES *m, const PUNT_2D &a, const PUNT_2D &b)
{
    return EsDistanciaMenorTol(a.x, a.y, b.x, b.y, m->tolerancies.precisio) != 0;
}
inline bool Iguals(const PUNT_2D &a, const PUNT_2D &b)
{
    return a.x == b.x && a.y == b.y;
}
} // namespace kxparells

// A line to join a node: its vertex moves onto it, or its segment bends through it.
struct UNIO_NODE
{
    uint32_t linia, vertex;
    bool segment;
};

// Results of RecolocaNode.
#define NODE_RECOLOCAT 0u
#define NODE_FUSIONAT 1u // moved, and a vertex of a joining line took a neighbour (or its line) with it
#define NODE_SENSE_LLOC 2u
#define NODE_ERROR 3u // message 486

// The node at the stored point *node moves, with every vertex at it, to a place within the
// precision of the input lines of every line it holds and of those of `unions`: a vertex or
// crossing of those lines, or a place at one distance from them (`preferit`, when given, and the
// point halfway to it are tried too), no farther than three times the precision from where it
// is, within the precision of each input line end that a line ending at it (or a vertex of
// `unions` that ends its line) stands for, apart from the other vertices of the segments at it and
// of those of `unions`, and apart from every other stored point; of those, the one whose farthest
// line is nearest (*node becomes it). The vertices of `unions` go onto it too; their segments are
// bent by the caller. With `a_tot_preu` the place may lie farther than the precision from some line
// (and from those ends), and may be where the node is, but only where no place within it of all
// is free: first the places just beside the points that keep the node apart are tried, then the
// node merges with a stored point near it at a place within the precision of every line of both
// (every vertex at either goes there, a piece between the two goes; NODE_FUSIONAT, the contact to
// be looked at again). Every point changed goes to `canvis`.
uint32_t RecolocaNode(MAGATZEM_LINIES *m, PUNT_2D *node, const std::vector<UNIO_NODE> &unions,
                      const PUNT_2D *preferit, bool a_tot_preu, std::vector<PUNT_2D> *canvis);

// A place for a node of their own where segment s of line i and segment t of line j cross at x:
// as RecolocaNode's around x, apart from every stored point and from the segments' ends, so that
// no piece is shorter than the precision. False when there is none.
bool LlocNodePropi(const MAGATZEM_LINIES *m, uint32_t i, uint32_t s, uint32_t j, uint32_t t, const PUNT_2D &x,
                   PUNT_2D *lloc);

// A segment of a line at the node c (a vertex exactly there) that crosses segment t of line j
// away from their ends: its line *l, its segment *a and the crossing *x. False when none does.
bool CreuamentAlNode(const MAGATZEM_LINIES *m, const PUNT_2D &c, uint32_t j, uint32_t t, uint32_t *l,
                     uint32_t *a, PUNT_2D *x);
