// Operations on the old documentation files that the layer tools call: the documentation
// extension of a layer file, copying documentation with a layer, the link between an arc file
// and the polygon files built from it, reading or rewriting one key, default reference systems,
// conversions between raster and vector documentation, grid comparison, value widths, the no-data
// value and the tolerance lines of a topology run.
#pragma once

#include "docrel/raster_doc.h"
#include "docrel/vector_doc.h"

#include <cstddef>
#include <cstdint>

// ".dvt", ".dva", ".dvn", ".dvp" or ".doc" for "pnt", "arc", "nod", "pol" or "img" (with or
// without the point, any case); "" for any other.
const char *DonaExtensioDoc(const char *extensio);

// Copies the documentation of a layer file (paths without extension, extensions without point);
// a polygon file's "ARC source" is made relative to its new folder and the new polygon file is
// recorded in that arc file's ".dva". 0 or 1.
int CopiaDocCapa(const char *desti, const char *ext_desti, const char *font, const char *ext_font);
// The ".dvn" of a nodes file written as the ".dvt" of a points file. 0 or 1.
int CopiaDocNodsAPunts(const char *punts, const char *nodes);
// Records a polygon file in the ".dva" of an arc file (path without extension). 0 or 1.
int AfegeixCiclatDocArcs(const char *arcs, const char *poligons);

// The n-th line (from 1) that begins with the key in the file path + extension, read as text in
// pieces of at most 254 characters up to the first piece shorter than 13 (only a line's first
// piece begins the line): its value from the 15th character to the end of that piece, converted,
// at most mida - 1 characters, into `valor`; the default otherwise. 0 found, 1 the file cannot be
// opened (message 3), 2 not found.
int LlegeixClauDoc(const char *cami, const char *extensio, const char *clau, char *valor, size_t mida,
                   const char *defecte, int n);
// Replaces the n-th line that begins with the key, among the lines LlegeixClauDoc searches, by
// "key: value" (the key left-aligned in 12), or adds that line right after those lines when the
// key has n - 1 lines there; every other byte is kept (past a Ctrl-Z too), line ends written as
// CR LF. A line that LlegeixClauDoc would not then give whole as the n-th of its key (a key longer
// than 12 characters among them), or that would change what it finds of any other line, is refused
// with message 7181. The file is
// replaced only when the new one is complete. 0 or 1.
int EscriuClauDoc(const char *cami, const char *extensio, const char *clau, const char *valor, int n);
// Sets the key's line in place (binary), creating the file when needed: 1 done, 0 failure
// (messages 3, 19, 53, 264 when `informa`).
int PosaClauDocBinari(const char *cami, const char *clau, const char *valor, bool informa);

// The default reference system and units ("Metrica" of the parameter file); a UTM system in
// metres whose extent lies within +-32000 is taken for an unreferenced picture ("plane",
// "pixels"). 0.
int PosaSistRefPerDefecteDoc(char *sistema, char *unitats, double min_x, double max_x, double min_y,
                             double max_y);
int PosaSistRefPerDefecteDocVector(DOC_VECTOR *doc);
int PosaSistRefPerDefecteDocRaster(DOC_RASTER *doc);

// The documentation of the raster made from a vector layer with cells of side `costat` (extent
// widened to whole cells); type "long-RLE" for integer identifiers, else "real-RLE", unless a
// type name is given ("auto" leaves the type fields 0). Null after a message.
DOC_RASTER *DocRasterDesDeDocVector(const DOC_VECTOR *v, double costat, const char *tipus);
DOC_VECTOR *DocVectorDesDeDocRaster(const DOC_RASTER *r);
// 1 same grid, 0 different; with `compara_celles` the cell sides must also be close.
int MateixaGeometriaDocRaster(const DOC_RASTER *a, const DOC_RASTER *b, bool compara_celles);
// Characters needed to print the band's values (at most 20).
int AmpladaValorsDocRaster(const DOC_RASTER *doc, double minim, double maxim, int decimals);
int PosaValorSenseDadaDocRaster(DOC_RASTER *doc, double valor);
// Adds the lines of the tolerances used (precision always, the others when not 0) to a comment.
char *AfegeixToleranciesComentariDoc(char *comentari, float precisio, float weed, float arc_snap,
                                     float undershoot, float node_snap, float dangle);
