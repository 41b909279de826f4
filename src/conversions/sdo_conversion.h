// The conversion of an Oracle Spatial layer into the suite's vector files: the temporary link of
// a layer given by data source and table, the structure-only mode, the output name, the question
// before an existing output is replaced, and the final-name mode (the import into a work folder,
// then the final layer built by topology or copied from it).
#pragma once

#include "odbc/condition_sets.h"
#include "rel/layer_descriptor_sdo.h"
#include "sdo/sdo_queries.h"

#include <cstdint>

struct TAULA_BD;

// Options of ConverteixCapaSDO.
#define CONVERSIO_SDO_NOMES_ESTRUCTURA 0x01u
#define CONVERSIO_SDO_NOM_FINAL 0x08u
#define CONVERSIO_SDO_SUBSTITUEIX 0x10u

// 0 converted, 1 failure (reported), 2 a layer without elements was written.
int ConverteixCapaSDO(CAPA_SDO *capa, TAULA_BD *taula, const ENVOLUPANT *finestra, CONDICIONS_SELECCIO *seleccio,
                      uint32_t opcions, uint32_t valor_topologia, uint32_t opcions_topologia);
// The import of the layer's kind; 0, 1 or 2 as the import answers.
int ImportaCapaSDO(CAPA_SDO *capa, uint32_t sense_consulta, TAULA_BD *taula, const ENVOLUPANT *finestra,
                   uint8_t mante_identificadors, CONDICIONS_SELECCIO *seleccio, const LLISTA_CLAUS_SDO *claus);
// The final layer `final` from the import NomFitxerSortida names: built (result 0) or copied
// (result 2). 1 done, 0 failure.
int DesaSortidaFinalSDO(int resultat, CAPA_SDO *capa, uint32_t valor_topologia, const char *final,
                        const char *extensio, uint32_t opcions_topologia);
// The copy roads of an empty result, shared by both spatial databases: a point layer replacing
// the layer of `final` only once it is whole; a polygon layer (the ".pol" and "P.dbf" with their
// dates, "P.rel", the arc layer under it, and the arc file's times on the ".pol"). 1 done, 0 failure.
int CopiaCapaPuntsSortidaFinal(const char *final, const char *font);
int CopiaCapaPoligonsSortidaFinal(const char *final, const char *font);
// 1 done, 0 failure.
int ConstrueixTopologiaSortidaSDO(CAPA_SDO *capa, uint32_t valor_topologia, const char *final,
                                  const char *extensio, uint32_t opcions_topologia);
