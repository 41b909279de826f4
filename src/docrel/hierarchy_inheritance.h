// The merge of a layer's metadata with the levels of its map series: the steps that fill the
// identification, the overview, the metadata block and the distribution of the merged record
// from the own record and the level records attached to it (docrel/hierarchy_levels.h). Single
// values come from the first level that has them, lists are the union of the levels' lists, and
// every value taken keeps its origin code.
//
// Every step takes the merged record (which holds the level records) and the own record among
// them, and returns 0 done or 1 failure; a failed step leaves the merged record partly filled
// for its caller to release. Running out of memory anywhere, a union included, is reported
// (message 264) and fails the step, so that no merge succeeds with entries missing.
#pragma once

#include "rel/metadata_record.h"

int HeretaIdentificacioMD(METADADES_CAPA *md, METADADES_CAPA *propi);
// Also checks that a layer-sheet documents the same kind of objects as its Series (an error box
// when not, and the step goes on).
int HeretaVisioGeneralMD(METADADES_CAPA *md, METADADES_CAPA *propi);
int HeretaMetaDadesMD(METADADES_CAPA *md, METADADES_CAPA *propi);
int HeretaDistribucioMD(METADADES_CAPA *md, METADADES_CAPA *propi);
