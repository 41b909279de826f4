// The ".rel" of a vector file converted from an Oracle Spatial layer: extent, reference system,
// title, attribute table, kind of objects, arc source and lineage, with the symbolisation of the
// layer's own link ".rel".
#pragma once

#include "dbf/dbf_descriptors.h"
#include "rel/layer_descriptor_sdo.h"

#include <cstdint>

#define METADADES_SDO_PUNTS 0
#define METADADES_SDO_ARCS 1
#define METADADES_SDO_POLIGONS 2

// Writes the ".rel" of NomFitxerSortida ("T.rel", "A.rel" or "P.rel") for the kind; `fitxer_arcs`
// is the arc file of a polygon layer. The record takes `*taula` over (null on return, also after
// a failure). 1 done, 0 failure (reported).
int DesaMetaDadesCapaSDO(CAPA_SDO *capa, BASE_DADES_XP **taula, int tipus, const char *fitxer_arcs);
// True when the four values of the envelope are set (finite and not the no-value numbers).
bool EsAmbitDefinitSDO(const ENVOLUPANT &ambit);
