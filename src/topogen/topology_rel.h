// The ".rel" descriptions of the attribute tables that the generation tools write directly (the
// field lists of generated_tables.h): the main-table description ("[PRINCIPAL]" of the old layout,
// or the whole table description of the current one, chosen by DonaVersioEnCrearREL), the
// commented "[ASSOCIAT]" template, the [GEOMETRIA_I_TOPOLOGIA] keys of a generated table, and the
// readers of the identifier field, of the topological fields and of the field descriptions of an
// existing table.
//
// `nom` is the layer's path without extension and `sufix` the table's ending ("P.rel", "A.rel",
// "N.rel", "T.rel"); the ".rel" is `nom` + `sufix`.
#pragma once

#include "topogen/generated_tables.h"

#include <cstdint>
#include <cstdio>

// Sizes of the buffers of the readers.
#define MIDA_NOM_CAMP_ID_GRAFIC 260
#define MIDA_DESCRIPCIO_CAMP_REL 360

// Ellipsoid choice of the geometry section: 0 no ellipsoidal fields; 1 the ellipsoidal ones are
// shown; anything else they exist but the planimetric ones are shown.
//
// The description of a new table. The old layout gets "[PRINCIPAL]" (IdGrafic=ID_GRAFIC and one
// "name=description" line a field, ";" before a hidden one), written whole beside the old file
// and put in its place; the current one the table's description through the table writer, after
// the overwrite question (not for a node table) and with the units text given (or null). 0
// written, 1 not written (the old file, if any, left as it was in the old layout).
int EscriuRELPrincipalTopologia(const char *nom, const char *sufix, const DESCRIPTOR_CAMP_DBF *camps,
                                const DESCRIPCIO_CAMP *descripcions, uint32_t n_camps, const char *unitats);
// Appends the commented "[ASSOCIAT]" template to a text stream. 0, 1 write error.
int EscriuPlantillaAssociat(FILE *f);
// Appends [GEOMETRIA_I_TOPOLOGIA] for the table kind of the suffix (polygons: ".pol", "pol",
// "P.rel", ".rel"; arcs: ".arc", "arc", "A.rel"; nodes: ".nod", "nod", "N.rel"; without case);
// the field names come by position from `camps`. Keys not shown under the ellipsoid choice are
// commented out. Another suffix writes nothing. 0, 1 write error.
int EscriuSeccioGeometriaTopologia(FILE *f, const char *sufix, const DESCRIPTOR_CAMP_DBF *camps,
                                   int ellipsoide);
// In the old layout only (else nothing, 0): the template (when `plantilla` is set) and the
// geometry section appended to the existing `nom` + `sufix`; the file is replaced whole. 0, 1.
int AfegeixGeometriaTopologiaREL(const char *nom, const char *sufix, const DESCRIPTOR_CAMP_DBF *camps,
                                 int ellipsoide, int plantilla);

// The name of the identifier field of a ".rel" into a buffer of MIDA_NOM_CAMP_ID_GRAFIC bytes: the
// buffer, or null (old layout: no IdGrafic line in [PRINCIPAL], or the file cannot be opened).
char *DonaNomCampIdGrafic(char *buffer, const char *rel);
// Position and offset (from 1, or null) of the identifier field among the fields. 0 found; 1 not
// found, after message 128 (with 359 when the field is missing from the table).
int CercaCampIdGrafic(const char *nom, const char *sufix, const DESCRIPTOR_CAMP_DBF *camps, uint32_t n_camps,
                      uint32_t *posicio, uint32_t *offset);
// The topological fields present in the table, by the keys of [GEOMETRIA_I_TOPOLOGIA] of a "P.rel",
// "T.rel", "A.rel" or "N.rel" (exact case; another suffix is an internal error, 486): new arrays
// (freed by the caller with free) of field positions and of key names (constant texts; `claus`
// may be null) and their count. 0, 1 failure.
int DonaCampsGeometriaTopologia(const char *nom, const char *sufix, const DESCRIPTOR_CAMP_DBF *camps,
                                uint32_t n_camps, uint32_t **posicions, const char ***claus, uint32_t *n);
// The description (buffer of MIDA_DESCRIPCIO_CAMP_REL bytes) and visibility of a field: from the
// current layout's field section, or from an open old-layout stream's [PRINCIPAL] (";" hides the
// field). 1 visible, 0 hidden.
int LlegeixDescripcioCampREL4(char *buffer, const DESCRIPTOR_CAMP_DBF *camp, const char *nom,
                              const char *sufix);
int LlegeixDescripcioCampREL1(char *buffer, const DESCRIPTOR_CAMP_DBF *camp, FILE *f);
// The descriptions of the fields of an existing table (heap texts, offsets from 1): a new array
// freed with AlliberaDescripcionsCamps, or null after message 264 or 3.
DESCRIPCIO_CAMP *LlegeixDescripcionsCamps(const char *nom, const char *sufix,
                                          const DESCRIPTOR_CAMP_DBF *camps, uint32_t n_camps);
