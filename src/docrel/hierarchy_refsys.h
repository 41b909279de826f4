// The reference systems of a layer of a map series, decided across its levels: the horizontal
// system with its resolution and scale, the vertical units, and the quality trees of both. The
// levels must agree on the system; where they do not, the higher level wins and the user is
// told (an error box, or an information box when the Series and the Sheet disagree).
#pragma once

#include "rel/metadata_record.h"

// Steps of the merge (docrel/hierarchy_inheritance.h): 0 done, 1 when a copy failed.
int HeretaSistRefHoritzontalMD(METADADES_CAPA *md, METADADES_CAPA *propi);
int HeretaSistRefVerticalMD(METADADES_CAPA *md, METADADES_CAPA *propi);

// 1 when the horizontal system is undefined: Local, blank identifier, units and Y units "?".
int EsSistRefHoritzontalNoDefinit(const SIST_REF_HORITZONTAL *sistema);
// 1 when the units text is "?" exactly.
int EsUnitatsDesconegudes(const char *unitats);
// 1 when the definition, identifier, units, Y units or factor (within 25 x DBL_EPSILON relative)
// of two horizontal systems differ.
int SonDiferentsSistRefHoritzontalsMD(const SIST_REF_HORITZONTAL *a, const SIST_REF_HORITZONTAL *b);
// Definition, identifier, both units and factor, and a copy of the reference-system object when
// the source has one (the destination's own object released first). 0 done, 1 when a copy failed.
int CopiaSistRefHoritzontalAmbSR(SIST_REF_HORITZONTAL *desti, const SIST_REF_HORITZONTAL *font);

// The quality tree of a merged value: the Multiseries's measures with their own origins, then
// every measure marked 3, then for a layer-sheet the Series' (forced 2), the Sheet's (1) and the
// own tree (0), for a Series or Sheet the own tree (0); a measure found at several levels ends
// with the origin of the lowest. `arbre` gives the tree of a record. 0 done, 1 out of memory.
int HeretaArbreQualitatNivellsMD(ARBRE_QUALITAT *desti, METADADES_CAPA *md, const METADADES_CAPA *propi,
                                 const ARBRE_QUALITAT *(*arbre)(const METADADES_CAPA *));
