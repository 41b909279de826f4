// Topologies from line layers in one call: the lines of every input merged into arcs and nodes
// by the lines-to-arcs engine (intersected, or only cut at a maximum vertex count).
//
// A polygon result (extension "pol") also needs its polygons labelled from the inputs' polygons,
// which takes the label points of polygon layers; until that writer exists such a result is
// refused with message 508 before anything is written.
#pragma once

#include <cstdint>

// The micro-polygon criteria handed on to the labelling of a polygon result (not read here).
struct CONDICIO_POLIGONS;

// Flags of CreaTopologiaCompleta.
#define TOPOLOGIA_DISSOL_PER_ATRIBUT 0x01 // polygons dissolved by the attribute from the inputs
#define TOPOLOGIA_PARELLES 0x02           // pairwise intersection tests only
#define TOPOLOGIA_ESCOMBRAT 0x04          // sweep line only (0x02 wins)
#define TOPOLOGIA_SENSE_AJUST 0x10        // no snapping

// 0 success, 1 failure after its message; no input: 1 without one. An input without lines: the
// count text with the deletion message, no result left.
int CreaTopologiaCompleta(const char *resultat, const char *const *entrades, uint32_t n_entrades,
                          const CONDICIO_POLIGONS *condicio, uint8_t flags);
// The lines only cut where they exceed `maxim_vertexs`; input arc files must be topologically
// structured (7064). With `nomes_arcs` 0 the polygons are built too (refused as above).
int CreaTopologiaSenseInterseccions(const char *resultat, const char *const *entrades, uint32_t n_entrades,
                                    uint32_t maxim_vertexs, uint32_t nomes_arcs);

// The polygons of `font` (".pol") grouped by the value of field `camp` (counted from 0 in its
// table) into the polygon layer `resultat`, which gets its own copy of the arcs. 0, or 1 after a
// message (3, 62, 167, 264, 359, 7119, 9074 or those of the run).
int CiclaPoligonsPerCamp(const char *resultat, const char *font, uint16_t camp);

// Line layers and the boundaries of a polygon layer merged into one arc layer. A result ".arc" is
// that layer, its arcs taking the attributes of the polygons they lie in; a result ".pol" gets the
// polygons with the attributes of the merged arcs (through a temporary "MAR????.ARC" layer).
// `vora`: elements on a boundary count as inside; `segon`: the result gets the receptor's arcs.
// Flags 0x02 and 0x04 as in CreaTopologiaCompleta. 0, or 1 after a message (11 for another
// extension); no line layer: 1 without one.
int CreuaLiniesAmbPoligons(const char *resultat, const char *poligons, const char *const *linies,
                           uint32_t n_linies, uint32_t vora, uint32_t segon, uint8_t flags);
// A point (or node) layer and a polygon layer: a result ".pnt" or ".nod" gives the points the
// attributes of the polygon they lie in, a result ".pol" gives the polygons those of their points.
// One point layer only (496 for more; none: 1 without a message); 11 for another extension.
int TransfereixAtributsPuntsPoligons(const char *resultat, const char *poligons, const char *const *punts,
                                     uint32_t n_punts, uint32_t vora, uint32_t segon);

// Layers of one kind overlaid into one new layer by the lines-to-arcs engine (snapping at ten
// times the engine's tolerance): a result ".pnt" or ".arc". An extra vector layer is a frame
// polygon layer whose lines bound the result and are not counted as content (the engine refuses
// it with message 508 until it clips to outlines; `valor_marc` is not used by these roads). A ".pol" result
// (polygons labelled from the inputs) and a raster extra layer are refused with message 508 until their
// conversions exist. `mode`: the engine's strategy bits (0x8000, 0x10000, 0x20000) and 0x40000 no snapping.
// 0, or 1 after a message (49 for inputs of different kinds); an overlay with only frame lines writes nothing
// and gives 0.
int SuperposaCapesEnPoligons(const char *resultat, const char *const *entrades, uint32_t n_entrades,
                             const char *capa_extra, uint32_t valor_marc, const CONDICIO_POLIGONS *condicio,
                             uint8_t informe, uint32_t mode);
