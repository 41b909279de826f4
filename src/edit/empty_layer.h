// Creating the files of an arc-node layer that holds no element yet, ready for the in-place
// appends: ".nod" and ".arc" with their headers, "N.dbf" and "A.dbf" with their topological fields,
// and "N.rel" and "A.rel" with a title, a plane reference system, "pixels" as units and the
// running process in their lineage.
#pragma once

#include <cstdint>

// Flags of CreaCapaArcsBuida.
#define CAPA_BUIDA_3D 0x10u          // the arc layer has a height section
#define CAPA_BUIDA_ELLIPSOIDAL 0x100u // the arc table also gets LONG_ARCE
#define CAPA_BUIDA_SENSE_01 0x400u    // the headers do not get flag 0x01
// The halves of the layer (the value of `part`).
#define CAPA_BUIDA_ARCS 1
#define CAPA_BUIDA_NODES 2

// `cami_arc`: the ".arc" path; the node half first, named from it. `descripcio` (may be empty)
// titles the arc metadata, and with message 1161 the node metadata. `decimals`: the option of the
// length fields. `part`: CAPA_BUIDA_ARCS or CAPA_BUIDA_NODES for one half, any other value both.
// 0 done; 1 after the message (51, 24, 264, or that of the metadata writer). Files made before a
// failure stay.
int CreaCapaArcsBuida(const char *cami_arc, const char *descripcio, uint8_t decimals, uint32_t indicadors,
                      int part);

// An empty point layer: the ".pnt" named from `cami_pnt` (empty envelope, no point), "T.dbf" with
// ID_GRAFIC and, with a width, a second field (a character field named `camp_text` when a name is
// given), and "T.rel" ("plane", "pixels", the running process in its lineage). 0 done; 1 after
// the message (51, 24, 264, or that of the metadata writer).
int CreaCapaPuntsBuida(const char *cami_pnt, const char *camp_text, uint32_t amplada);
