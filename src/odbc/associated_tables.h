// Associated tables: the tables joined to a field by a relation, kept in an array of table
// handles in the field's descriptor (a DBF field, an ODBC field or a raster band) next to its
// visible code 3. They may carry associated tables of their own, so a root handle is the root
// of a tree. Adding and removing them, their two aliases (`alies_join`, unique among the tables
// of one field, and `alies`, unique in the tree), the searches of a tree and the test that every
// relation of a tree is univocal.
#pragma once

#include <cstdint>

struct TAULA_BD;
struct CAMP_BD_XP;
struct CAMP_ODBC;
struct BANDA_RASTER;

// Kinds of the holder of CercaCampAmbTaulaAssociada.
#define PORTADOR_CAMP_DBF 1
#define PORTADOR_BANDA 2
#define PORTADOR_CAMP_ODBC 3

// Attempts of an alias suffix before giving up.
#define MAX_SUFIX_ALIES_TAULA_BD 99999u

// The holder is given as one of three pointers (a DBF field, an ODBC field, a band); exactly one
// is not null.

// Appends the handle (the array takes over what it owns) to the holder's associated tables; the
// new table's relational field becomes `clau`, and without a REL name its key field takes the
// holder's descriptions. 0 done, 1 out of memory (message 264; the handle is left as it was).
int AfegeixTaulaAssociadaCamp(TAULA_BD *nova, uint32_t clau, CAMP_BD_XP *camp_dbf, CAMP_ODBC *camp_odbc,
                              BANDA_RASTER *banda);
// Sets the aliases of a table about to be associated to the holder: from `alies` when given,
// else from the holder's name, the count of its tables and the table's origin; made unique with
// "_2", "_3"... 0 done, 1 error (message 486).
int CreaAliesTaulaAssociada(const TAULA_BD *arrel, TAULA_BD *nova, const CAMP_BD_XP *camp_dbf,
                            const CAMP_ODBC *camp_odbc, const BANDA_RASTER *banda, const char *alies);
// Removes an element of an array of associated tables of the tree (released); the holder
// without tables gets the visible code 1. 0 removed, 1 error (message 486), 2 the element is the
// root itself.
int TreuTaulaAssociada(TAULA_BD *arrel, TAULA_BD *element);

// 1 when the alias is null or already the alias of a table of the tree (case counts; tables
// below one with a REL name of its own are not searched), else 0.
int ExisteixAliesTaulaBD(const TAULA_BD *taula, const char *alies);
// 1 when the alias is null or the alias of a table of the holder; 0 without holder.
int ExisteixAliesEntreGermans(const CAMP_BD_XP *camp_dbf, const CAMP_ODBC *camp_odbc,
                              const BANDA_RASTER *banda, const char *alies);
// 1 when every associated table of the tree hangs by a relation N-1 or 1-1 (codes 0, 1, 2, 5),
// or the handle is null or empty; else 0 (message 486 for a kind that has no fields).
int EsArbreDeRelacionsUnivoques(const TAULA_BD *taula);

// Searches of a tree, depth first (for ODBC handles among the fields of every query result and
// of the catalog tables of the first connection).
// The first handle whose table name denotes the same file as `nom`.
TAULA_BD *CercaTaulaBDPerNom(const TAULA_BD *taula, const char *nom);
// The table object (BASE_DADES_XP, CONJUNT_BANDES or BD_ODBC) whose fields hold the descriptor.
void *CercaTaulaDeCamp(const TAULA_BD *taula, const void *descriptor);
// The descriptor of the field or band whose array holds a handle of that table object, with the
// holder's kind (PORTADOR_*).
void *CercaCampAmbTaulaAssociada(const TAULA_BD *taula, const void *objecte, uint8_t *tipus_portador);
