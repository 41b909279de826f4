// Topologies from line layers in one call: the lines of every input merged into arcs and nodes
// by the lines-to-arcs engine (intersected, or only cut at a maximum vertex count). A polygon
// result (extension "pol") also gets its polygons, labelled from the inputs' polygons through
// label points.
#pragma once

#include <cstdint>

// The micro-polygon criteria handed on to the labelling of a polygon result (not read here).
struct CONDICIO_POLIGONS;
// The conditions that choose the polygons of the overlay's frame layer (not read here).
struct CONDICIONS_SELECCIO;

// The polygons of the arc layer under `resultat`'s base name built into `poligons_apart` (null: the
// result itself) and labelled from the polygons of every input (".shp" as polygon shapefiles, any
// other through its ".pol" family); suffix letters 'A', 'B', ... for colliding field names, none
// under `superposicio`. Criteria whose second byte selects something remove micro-polygons after.
// Inputs without polygons (line layers) give no attributes; when no input has any, every polygon
// stays, without attributes. Polygons no input covers: none covered is an empty result (1 with
// the deletion message, or 0 silently under `superposicio`, the polygon files removed); uncovered
// ones beside the universal polygon or one another are dropped. 0, or 1 after a message.
int CiclaIEtiquetaPoligons(const char *resultat, const char *const *entrades, uint32_t n_entrades,
                           const CONDICIO_POLIGONS *condicio, uint8_t superposicio,
                           const char *poligons_apart);

// Flags of CreaTopologiaCompleta.
#define TOPOLOGIA_DISSOL_PER_ATRIBUT 0x01 // polygons dissolved by the attribute from the inputs
#define TOPOLOGIA_PARELLES 0x02           // pairwise intersection tests only
#define TOPOLOGIA_ESCOMBRAT 0x04          // sweep line only (0x02 wins)
#define TOPOLOGIA_SENSE_AJUST 0x10        // no snapping

// 0 success, 1 failure after its message; no input: 1 without one. An input without lines: the
// count text with the deletion message, no result left. A polygon result takes the place of an
// earlier layer of its name whole: a failure, a kill or a power cut leaves that layer as it was
// (its files are kept by a journal, a copy of each needing its size free).
int CreaTopologiaCompleta(const char *resultat, const char *const *entrades, uint32_t n_entrades,
                          const CONDICIO_POLIGONS *condicio, uint8_t flags);
// The lines only cut where they exceed `maxim_vertexs`; input arc files must be topologically
// structured (7064). With `nomes_arcs` 0 the polygons are built and labelled too.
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
// times the engine's tolerance): a result ".pnt", ".arc" or ".pol". An extra vector layer is a
// frame polygon layer that clips the inputs and whose lines are not counted as content (they do
// close the polygons of a ".pol" result); `condicions_marc` (or null for all) chooses the frame
// polygons that clip, by their table. A ".pol" result gets polygons labelled from the inputs
// (CiclaIEtiquetaPoligons under the overlay switch); polygon inputs go through tagged copies in a
// work folder of the run's own, created exclusively beside the result and removed on every way
// out, and the polygons none of them covers are merged into the universal polygon. An extra
// ".img" layer takes part through the polygons of its zones (a temporary "MRC????.POL" beside the
// result, traced from its first band and removed on every way out), whose boundaries subdivide
// the inputs' polygons. `informe`: the run's own information boxes (a ".vec" of polygons read as
// lines, for instance) and the raster's polygons built with option 4; 0 keeps them quiet.
// `mode`: the engine's strategy bits (0x8000, 0x10000, 0x20000) and 0x40000 no snapping. 0, or 1
// after a message (49 for inputs of different kinds); an overlay with only frame lines, or whose
// polygons nothing covers, writes nothing and gives 0.
int SuperposaCapesEnPoligons(const char *resultat, const char *const *entrades, uint32_t n_entrades,
                             const char *capa_extra, CONDICIONS_SELECCIO *condicions_marc,
                             const CONDICIO_POLIGONS *condicio, uint8_t informe, uint32_t mode);
