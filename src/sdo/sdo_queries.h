// The SQL texts of an Oracle Spatial layer: object names and name literals in the server's
// forms, the WHERE text of a selection (attribute conditions, keys, a window, a further
// condition) and the six SELECT statements the readers run on the alias "KK".
#pragma once

#include "dbf/dbf_descriptors.h"
#include "odbc/condition_sets.h"
#include "odbc/table_handle.h"
#include "refsys/envelope.h"
#include "rel/layer_descriptor_sdo.h"

#include <cstdint>
#include <string>

// Values of the entity identifier of the objects asked for.
struct LLISTA_CLAUS_SDO
{
    uint32_t n;
    const char *const *valor;
};

// A column or table name delimited as the layer's connection wants ('"' without a connection).
std::string NomObjecteSDO(const CAPA_SDO *capa, const char *nom);
// The layer's table as an object name: an owner and its table delimited each on its own. With
// `majuscules` in capitals (the probes), else as the link gives it.
std::string TaulaObjecteSDO(const CAPA_SDO *capa, bool majuscules);
// The source after FROM: the statement in parentheses, else the table as an object name.
std::string FontSQLSDO(const CAPA_SDO *capa);
// The name literals of the probes: the table (NomTaula, or Taula in capitals without an owner)
// and the owner ("" without one).
std::string LiteralTaulaSDO(const CAPA_SDO *capa);
std::string LiteralPropietariSDO(const CAPA_SDO *capa);

// The WHERE text (beginning " WHERE"), empty when there is nothing to filter. 0 done, 1 failure:
// a key list without a table that has an entity identifier, a condition text that cannot be
// built (reported by the condition builder), or a window with a bound that is not finite (486).
int ConstrueixWhereSDO(CAPA_SDO *capa, const ENVOLUPANT *finestra, CONDICIONS_SELECCIO *seleccio,
                       TAULA_BD *taula, BASE_DADES_XP *bd, const LLISTA_CLAUS_SDO *claus,
                       const char *condicio, std::string &text);

// The SELECT statements. `where`: a text of ConstrueixWhereSDO, or null. 0 done, 1 failure.
int ConstrueixSQLPuntsSDO(const CAPA_SDO *capa, const char *where, const BASE_DADES_XP *bd,
                          std::string &text);
int ConstrueixSQLElemInfoSDO(const CAPA_SDO *capa, const char *where, std::string &text);
int ConstrueixSQLClausSDO(const CAPA_SDO *capa, const char *where, std::string &text);
int ConstrueixSQLVertexsClauSDO(const CAPA_SDO *capa, const char *where, std::string &text);
int ConstrueixSQLVertexsCampsSDO(const CAPA_SDO *capa, const char *where, const BASE_DADES_XP *bd,
                                 std::string &text);
// Needs a description with at least one field (else 1).
int ConstrueixSQLCampsSDO(const CAPA_SDO *capa, const char *where, const BASE_DADES_XP *bd,
                          std::string &text);
