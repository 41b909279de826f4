// The arc and polygon import of an Oracle Spatial layer: lines into an arc layer (".arc", ".nod",
// "A.dbf" with a row per arc), polygons into a ".pol" with "P.dbf" (the universal polygon first)
// over an arc layer of the same name. The geometries are taken in the order of the element query;
// the vertex and attribute streams are matched by the layer's key (ClauPrimaria), and a geometry
// they are not at is read by a query of its key.
#pragma once

#include "odbc/condition_sets.h"
#include "rel/layer_descriptor_sdo.h"
#include "sdo/sdo_queries.h"
#include "sdo/sdo_slots.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

struct TAULA_BD;

// A query of the import read forward batch by batch on connection 0 of `bd`.
struct FLUX_SDO
{
    BD_ODBC *bd = nullptr;
    int32_t q = CONSULTA_SDO_NO_TRIADA;
    uint16_t s = SENTENCIA_SDO_NO_TRIADA;
    uint32_t cursor = 0, llegides = 0, lots = 1, lot = 0;
    bool darrer = false, fallat = false;

    // `sql` in new slots, its first `mida` rows fetched (every row with 0, then no more batches).
    bool Obre(const std::string &sql, uint32_t mida);
    // Whether a row stands at the cursor, fetching the next batch when this one is used up.
    bool Avanca();
    const char *Valor(uint32_t columna) const;
};

// The vertices (x, y pairs; heights with `amb_z`) of the geometry `clau` from the vertex stream,
// batch after batch; when the stream is not at the geometry, by the vertex query of `where_clau`
// (" WHERE ... AND key = literal"; blank: no such query). A geometry without vertex is an error
// (486). 0 done, 1 failure.
int LlegeixVertexsClauSDO(CAPA_SDO *capa, FLUX_SDO *v, const std::string &where_clau, bool amb_z,
                          const std::string &clau, std::vector<double> *xy, std::vector<double> *z);
// One pass over the batch at hand, appending the rows of `clau`: 0 the geometry's rows are over,
// 1 failure, 2 the batch ended.
int LlegeixVertexsGeometriaSDO(CAPA_SDO *capa, FLUX_SDO *v, const std::string &where_clau, const std::string &clau,
                               bool amb_z, std::vector<double> *xy, std::vector<double> *z);
// The attribute record of the geometry `clau` into `*registre_a` (fields of `A`, which stand in `T`
// from `primer` on; buffers as `OmpleRegistreSDO` takes them) from the attribute stream, or by
// the attribute query of `where_clau` when the stream's row at `col_clau` (-1: none) holds
// another key. Rows of keys outside `amb_geometria` (the keys that have elements; null: every
// key) are passed over first: their geometries are null and never asked for. 0 done, 1 failure.
int LlegeixAtributsClauSDO(CAPA_SDO *capa, FLUX_SDO *a, BASE_DADES_XP *A, BASE_DADES_XP *T, char **registre_a,
                           char **registre_t, char **valor, uint32_t *mida_valor, uint32_t primer,
                           int32_t col_clau, const std::string &clau, const std::string &where_clau,
                           const std::unordered_set<std::string> *amb_geometria = nullptr);

// 0 imported, 1 failure (reported), 2 nothing imported. `mante_identificadors` (polygons) adds a
// last field holding each polygon's number. An existing layer of the output name is replaced only
// by a complete one.
int ImportaArcsPoligonsSDO(CAPA_SDO *capa, uint32_t sense_consulta, TAULA_BD *taula, const ENVOLUPANT *finestra,
                           uint8_t mante_identificadors, CONDICIONS_SELECCIO *seleccio, const LLISTA_CLAUS_SDO *claus);
