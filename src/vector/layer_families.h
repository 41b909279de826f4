// The family of files of a vector layer: for a base name B (the path less its extension) the
// geometry file, its attribute table, its metadata and its old documentation file of each kind.
// Deleting a layer's family, copying point and arc layers under a new name, and turning the nodes
// of an arc layer into a point layer.
//
//   points   B.pnt  BT.dbf  BT.rel  B.dvt
//   arcs     B.arc  BA.dbf  BA.rel  B.dva   (an arc layer always has its node files)
//   nodes    B.nod  BN.dbf  BN.rel  B.dvn
//   polygons B.pol  BP.dbf  BP.rel  B.dvp   (built on an arc layer that "ArcSource" names)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FAMILIA_CAPA_VECTOR
{
    const char *geometria;    // ".pnt"
    const char *taula;        // "T.dbf"
    const char *metadades;    // "T.rel"
    const char *documentacio; // ".dvt"
};

#define FAMILIA_PUNTS 0
#define FAMILIA_ARCS 1
#define FAMILIA_NODES 2
#define FAMILIA_POLIGONS 3
extern const FAMILIA_CAPA_VECTOR FAMILIES_CAPA_VECTOR[4];

// Every file a layer of kind `extensio` (".pnt", ".arc" with its nodes, ".pol") has under the base
// name `base` (its path without extension): geometry, table, metadata and documentation.
std::vector<std::string> FitxersCapaVectorial(const std::string &base, const char *extensio);

// Parts of EsborraFitxersCapaArcs.
#define ESBORRA_ARCS_I_NODES 0
#define ESBORRA_NOMES_ARCS 1
#define ESBORRA_NOMES_NODES 2

// Deletes the arc files, the node files or both: the geometry file (nothing else of that part when
// it does not exist), the documentation file when it is writable (a read-only one is kept), the
// table and the ".rel" (forgotten by the settings cache first). 0 done (also when the geometry
// file does not exist); 1 a file could not be removed (message 56); 2 out of memory (message 264).
int EsborraFitxersCapaArcs(const char *nom, int part);
// Delete the four files of a polygon or point layer that exist (a read-only documentation file is
// kept); failures are ignored. 0.
int EsborraFitxersCapaPol(const char *nom);
int EsborraFitxersCapaPnt(const char *nom);

// Copies ".pnt" and "T.dbf" and writes the source's metadata as the destination's with the
// reader's flags `opcions_md`. 0 done, 1 failure (reported).
int CopiaCapaPunts(const char *desti, const char *font, uint32_t opcions_md);

// Switches of CopiaCapaArcsPoligons.
#define COPIA_CAPA_POLIGONS 0x01        // a polygon layer: its "P.rel" is carried over
#define COPIA_CAPA_SENSE_TAULA_ARCS 0x02 // "A.dbf" not copied
#define COPIA_CAPA_SENSE_TAULA_NODES 0x04 // "N.dbf" not copied
#define COPIA_CAPA_REL_POL_EXISTENT 0x08 // the destination's "P.rel" exists; only re-pointed
// Copies the arc and node files of an arc layer, or of the arcs under a polygon layer (the source a
// ".pol"), with their tables and metadata, to the destination's base name. The polygon file and
// its "P.dbf" are the caller's to copy. When the source's arc file already is the destination's,
// no file is copied onto itself: the metadata keep their identifier and are re-pointed. 0 done,
// 1 failure (reported; the files copied so far are left).
int CopiaCapaArcsPoligons(const char *desti, const char *font, uint32_t opcions);

// Switches of ConverteixNodesEnPunts.
#define NODES_A_PUNTS_SENSE_TAULA 0x01
#define NODES_A_PUNTS_SENSE_METADADES 0x02
// Writes the nodes of the arc layer `arcs` as the point layer `punts`: one point per node at the
// end of its arcs, the node file's envelope, flag 0x02 (and 0x01 of a merged node file); then its
// table copied from "N.dbf" and its metadata from "N.rel" with this run in the lineage. An
// existing ".pnt" is replaced only by a complete file. 0 done, 1 failure (reported).
int ConverteixNodesEnPunts(const char *punts, const char *arcs, uint32_t opcions);
