// The point import of an Oracle Spatial layer: a ".pnt" with its "T.dbf" and "T.rel", from the
// sdo_point members of the geometries or, when none has one, from the point elements of their
// vertex lists (each point of a multipoint a point of its own with the row's attributes).
#pragma once

#include "odbc/condition_sets.h"
#include "odbc/odbc_types.h"
#include "rel/layer_descriptor_sdo.h"
#include "dbf/dbf_descriptors.h"
#include "sdo/sdo_queries.h"

#include <cstdint>

struct TAULA_BD;

// 0 imported, 1 failure (reported), 2 no point written. With `sense_consulta` no SQL runs and an
// empty layer is written. An existing layer of the output name is replaced only by a complete one.
int ImportaPuntsSDO(CAPA_SDO *capa, uint32_t sense_consulta, TAULA_BD *taula, const ENVOLUPANT *finestra,
                    CONDICIONS_SELECCIO *seleccio, const LLISTA_CLAUS_SDO *claus);

// Copies `n` rows of the query's fetched batch from `*cursor` on into the point arrays (x, y
// pairs; heights with `amb_z`), a row whose X and Y texts equal those of the row stored just before
// it in this call skipped. Number texts take the connection's separators. 0 done; 1 an array that
// cannot grow (message 264), or a coordinate that is not a finite number (message 486).
int CopiaPuntsFilesSDO(uint32_t n, BD_ODBC *bd, uint32_t i_consulta, uint32_t *cursor, uint32_t col_x,
                       uint32_t col_y, uint32_t col_z, double **vertexs, double **z, uint32_t *n_punts,
                       uint32_t *capacitat, uint8_t amb_z);

// Appends records to an output table in order. A record that follows the one this writer wrote
// last, in a table whose layout has not changed since (a field widened by the row copy rewrites the
// file), is written at the stream's position without a seek, so records are not flushed one by one.
struct ESCRIPTOR_REGISTRES_SDO
{
    uint32_t registres = UINT32_MAX;
    uint32_t bytes = 0;
};
// 1 written, 0 failure (reported).
int EscriuRegistreSeguentSDO(BASE_DADES_XP *bd, const char *registre, ESCRIPTOR_REGISTRES_SDO *e);

// Geometries of four or more dimensions (a measure after the heights) are not read: 1 after the
// message naming the count, else 0.
int RefusaDimensionsSDO(const CAPA_SDO *capa);

// The number in a text of the server, with the connection's separators. False when it is not a
// finite number.
bool LlegeixNombreSDO(const BD_ODBC *bd, const char *text, double *valor);
// The text of a column of a fetched row ("" out of range).
const char *ValorFilaSDO(const BD_ODBC *bd, uint32_t i_consulta, uint32_t fila, uint32_t columna);
