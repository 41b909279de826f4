// The attribute columns of an Oracle Spatial import once its SELECT has run: the description and
// the output table corrected from what the result set reports (dates as texts of 23 characters,
// floating-point numbers with the decimals the fetched rows need), and each fetched row into a
// record, a number field of the output table widened on the fly when a value needs more room.
#pragma once

#include "dbf/dbf_descriptors.h"
#include "rel/layer_descriptor_sdo.h"

#include <cstdint>

// Width of a date column turned into text: "1999-12-31 23:59:59.999".
#define AMPLADA_DATA_TEXT_SDO 23

// `i_consulta`: the importer's query of the layer's data source; the fields of `bd_sdo` are its
// columns but `n_finals` trailing ones, and stand in `sortida` from field `primer` on. Afterwards
// the offsets and record length of `bd_sdo` leave out the deletion byte. 1 done, 0 failure.
int AjustaCampsTaulaSDO(CAPA_SDO *capa, uint32_t i_consulta, BASE_DADES_XP *bd_sdo, BASE_DADES_XP *sortida,
                        uint32_t primer, uint32_t n_finals);
// Row `fila` of the fetched rowset into `*registre` (the record of `bd_sdo`). A field of `sortida`
// widened here rewrites its records already written and replaces the caller's two record buffers
// (`*registre`, `*registre_sortida`); `*valor` (of `*mida_valor` bytes) is the caller's work
// buffer. 1 done, 0 failure.
int OmpleRegistreSDO(CAPA_SDO *capa, uint32_t i_consulta, BASE_DADES_XP *sortida, uint32_t primer,
                     BASE_DADES_XP *bd_sdo, uint32_t fila, char **registre, char **registre_sortida,
                     char **valor, uint32_t *mida_valor);
