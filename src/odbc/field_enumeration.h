// The fields of a table tree as one flat list: which fields are shown and which may be
// symbolised, moving among the visible fields of one table, the numbering of the fields of a
// tree in flat order (each field followed by the fields of the tables associated to it) with
// filters, and the conversion between a field path in the tree and the position of the field in
// a table made by joining the tree. The widest field of a tree.
#pragma once

#include "odbc/field_path.h"

#include <cstdint>

struct TAULA_BD;

// Visibility filters.
#define FILTRE_CAMPS_TOTS 0
#define FILTRE_CAMPS_VISIBLES 1
#define FILTRE_CAMPS_SIMBOLITZABLES 2
#define FILTRE_CAMPS_SENSE_GEOTOPO 3 // in the root table only; inside associated tables every field

// Type filters.
#define FILTRE_TIPUS_TOTS 0
#define FILTRE_TIPUS_N 1
#define FILTRE_TIPUS_C 2
#define FILTRE_TIPUS_L 3
#define FILTRE_TIPUS_D 4

// Flags of the flat positions.
// The key of an associated table (its relational field, unless it is also its IdGrafic field)
// is not counted: a joined table does not hold it.
#define ENUMERA_SENSE_CLAUS_ASSOCIADES 1
// The strict description of language slot 0 must be the same in the tree and in the joined table.
#define ENUMERA_COMPROVA_DESCRIPCIO 2

// Tests of one field: 1 or 0.
int EsCampVisibleBD(const TAULA_BD *taula, uint32_t camp);
int EsCampSimbolitzableBD(const TAULA_BD *taula, uint32_t camp);

// Moving among the visible fields of one table.
int PrimerCampVisibleBD(const TAULA_BD *taula, uint32_t *camp);
int UltimCampVisibleBD(const TAULA_BD *taula, uint32_t *camp);
int CampVisibleMesProperBD(const TAULA_BD *taula, uint32_t *camp);
uint32_t AvancaCampsVisiblesBD(const TAULA_BD *taula, uint32_t *camp, uint32_t k, uint32_t limit);
uint32_t RetrocedeixCampsVisiblesBD(const TAULA_BD *taula, uint32_t *camp, uint32_t k, uint32_t terra);

// 1 with the path (its array reused or allocated) of field *n (from 0) of the flat order among
// the fields that pass both filters; 0 with *n the number that pass and the path emptied (also
// after message 264).
int DonaEnessimCampBD(const TAULA_BD *taula, uint32_t *n, uint8_t filtre_visible, uint8_t filtre_tipus,
                      ACCES_A_CAMP_BD4 *acces);
// 0 with the flat position of the path's field among the fields that pass the filter; 1 when it
// has none.
int DonaIndexCampEnumeratBD(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces, uint32_t *posicio,
                            uint8_t filtre_visible, uint8_t flags);
// A new one-step path in the joined table for a path in the tree, or null (message 264, or 486
// when the descriptions differ with flag 2). The caller releases it with AlliberaAccesACampBD4
// and free.
ACCES_A_CAMP_BD4 *DonaAccesPlaDeAccesArbreBD(const TAULA_BD *unida, const TAULA_BD *arbre,
                                             const ACCES_A_CAMP_BD4 *acces, uint8_t flags);
// The reverse: a new path in the tree (0 steps when no field has that position), or null when
// the given path is not one last step, or after message 264 or 486.
ACCES_A_CAMP_BD4 *DonaAccesArbreDeAccesPlaBD(const TAULA_BD *arbre, const TAULA_BD *unida,
                                             const ACCES_A_CAMP_BD4 *acces, uint8_t flags);

// Raises *maxim to the width of the widest field of a tree: mode 1 takes a BASE_DADES_XP (its
// REL1 linked tables included), mode 2 a TAULA_BD.
void DonaAmpladaMaximaCampsArbre(const void *taula, uint8_t mode, uint32_t *maxim);
