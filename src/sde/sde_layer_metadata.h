// The ".rel" of a vector file converted from an SDE layer: extent, reference system, title,
// attribute table, kind of objects, arc source and lineage, with the symbolisation of the
// layer's own link ".rel".
#pragma once

#include "rel/layer_descriptor_sde.h"

#include <cstdint>

struct BASE_DADES_XP;

#define METADADES_SDE_PUNTS 0
#define METADADES_SDE_ARCS 1
#define METADADES_SDE_POLIGONS 2

// Writes "T.rel", "A.rel" or "P.rel" beside NomFitxerSortida for the kind; `fitxer_arcs` is the
// arc file of a polygon layer, which lists the polygons among its cycled layers. The record takes
// `*taula` over (null on return) once it exists. A link that cannot be read gives the title made
// from the table's name, after the reader's report. `nom_final`, when given, is the name the file
// will take once in place (the importers write under a temporary one): the record's identifier is
// made from it. 1 written, 0 failure (reported).
int DesaMetaDadesCapaSDE(const CAPA_SDE *capa, const char *sist_ref, BASE_DADES_XP **taula, int tipus,
                         const char *fitxer_arcs, const char *nom_final = nullptr);
// True when the four values are usable: finite and none of them the no-value numbers.
bool EsAmbitUtilSDE(const ENVOLUPANT &ambit);
