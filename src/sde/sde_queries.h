// Queries on an SDE layer's rows: the one builder of the columns, the WHERE text of the
// selection conditions and the spatial constraint, executed on the caller's stream; the integer
// of a one-value row; every distinct value of one field of the layer's table.
#pragma once

#include "rel/layer_descriptor_sde.h"
#include "sde/sde_api.h"

#include <cstdint>
#include <vector>

struct BASE_DADES_XP;
struct CONDICIONS_SELECCIO;
struct TAULA_BD;
struct ACCES_A_CAMP_BD4;

// Query type of an attribute and spatial query.
#define TIPUS_CONSULTA_SDE 4
// Order of a search: the spatial constraint first.
#define ORDRE_CERCA_ESPACIAL_SDE 2

// Columns: count mode (`n_files` given) COUNT of the spatial column; `columna` alone; the fields
// of `bd` then the spatial column; or "*" (`n_columnes` then gets `n_columnes_totes`). `sentit`
// 1 the rows that meet the conditions, 0 those that do not (all rows without conditions), the
// filter applying only then. The conditions' values reach the SQL only as the condition writer
// quotes them, and every column name must be a plain identifier. Count mode shows nothing and
// leaves -1 in *n_files when the count cannot be fetched. 1 executed (the stream holds the
// query; *executada tells whether there is something to close), 0 failure (shown outside count
// mode), 2 nothing to select (sense 1 without conditions; *n_files 0).
int PreparaConsultaSDE(CAPA_SDE *capa, const BASE_DADES_XP *bd, uint32_t n_columnes_totes,
                       uint32_t *n_columnes, SE_STREAM stream, const char *columna, const SE_FILTER *filtre,
                       CONDICIONS_SELECCIO *seleccio, TAULA_BD *taula, uint8_t sentit, int32_t *n_files,
                       uint8_t *executada);

// Column 1 of the fetched row truncated towards zero (and bounded to 32 bits); 0 for a null
// value; -1 for a column of no numeric type or a failure of the library.
int32_t DonaEnterConsultaSDE(SE_STREAM stream);

// Results of DonaValorsCampSDE.
#define VALORS_CAMP_SDE_CAP 0
#define VALORS_CAMP_SDE_TEXTS 1
#define VALORS_CAMP_SDE_NOMBRES 2
#define VALORS_CAMP_SDE_ASSOCIADA 3

// The distinct values of the field the path names, read from the layer's rows: numbers ('N',
// ascending, into *nombres) or texts (byte order, *texts an array of pointers into one block of
// `*amplada` + 1 bytes a text); the distinct ones come first and *n counts them, the places
// after them hold 2.9e+301 or texts beginning with 0xFF. The caller frees *nombres, or *texts[0]
// (the block, at the first place) and *texts, with free(). A row whose value cannot be written
// is skipped. 2 numbers, 1 texts, 3 a field of an associated table (nothing read), 0 failure.
int DonaValorsCampSDE(CAPA_SDE *capa, char ***texts, double **nombres, uint32_t *n, uint32_t *no_numerics,
                      uint32_t *amplada, uint8_t *decimals, TAULA_BD *taula, const ACCES_A_CAMP_BD4 *cami);

// The SDE type of each of the first `n` columns of the executed query (the attribute columns before
// the shape column). 0 done, 1 failure (shown).
int DonaTipusColumnesConsultaSDE(SE_STREAM stream, uint32_t n, std::vector<int32_t> &tipus);
