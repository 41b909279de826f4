// Field paths: the chain of fields and associated tables that leads from a root table to the
// table that holds a field. The record with its comparison, copy and release; its resolution
// against a tree of tables, its validation, its two text forms (the stored form, which names the
// associated tables between backquotes, and the display styles), the search of the path that
// leads to a field descriptor, and the field accessors by path.
#pragma once

#include <cstddef>
#include <cstdint>

struct TAULA_BD;

// Alias index of the last step of a path.
#define ALIES_DARRER_PAS_BD4 ((int16_t)-1)

// Styles of the text forms.
#define ESTIL_ACCES_DESCRIPCIO 1
#define ESTIL_ACCES_DESCRIPCIO_UNITATS 2
#define ESTIL_ACCES_DESCRIPCIO_TAULA 3
#define ESTIL_ACCES_NOM_TAULA 4
#define ESTIL_ACCES_NOM_TIPUS_TAULA 5
#define ESTIL_ACCES_DESCRIPCIO_TIPUS_TAULA 6
#define ESTIL_ACCES_ALIES 7
#define ESTIL_ACCES_INDEX_ALIES 8
#define ESTIL_ACCES_DESCRIPCIO_TIPUS 11

// The character between the parts of the stored form.
#define SEPARADOR_ACCES_BD4 '`'

// Results of ValidaAccesACampBD4.
#define ACCES_BD4_INVALID 0
#define ACCES_BD4_NUL 1
#define ACCES_BD4_SENSE_PASSOS 2
#define ACCES_BD4_VALID 3

// One step. Kept aligned in memory (references to its members are common); steps are compared
// member by member, so the padding after the alias never counts.
struct PAS_ACCES_A_CAMP_BD4
{
    uint32_t camp;   // index of a field in the table reached so far
    int16_t i_alies; // associated table of that field through which the path goes on; -1 last step
};

struct ACCES_A_CAMP_BD4
{
    uint16_t n_passos;            // 0: names no field (not resolved)
    PAS_ACCES_A_CAMP_BD4 *passos; // owned array of n_passos steps, null when there are none
};

// 1 equal, 0 different. Two null paths are equal; a null path differs from any other.
int EsIgualAccesACampBD4(const ACCES_A_CAMP_BD4 *a, const ACCES_A_CAMP_BD4 *b);
// 1 equal, 0 different; neither path may be null.
int CoincideixAccesACampBD4(const ACCES_A_CAMP_BD4 *a, const ACCES_A_CAMP_BD4 *b);
// 1 done, 0 out of memory (message 264; the destination is left with no steps).
int CopiaAccesACampBD4(ACCES_A_CAMP_BD4 *desti, const ACCES_A_CAMP_BD4 *font);
// Frees the steps and leaves the path empty.
void AlliberaAccesACampBD4(ACCES_A_CAMP_BD4 *acces);

// The table that holds the field of the path, with the field's index in *camp (when given);
// null (and field 0) for a path without steps, or when a step leads to no table.
TAULA_BD *ResolAccesACampBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces, uint32_t *camp);
// ACCES_BD4_NUL, ACCES_BD4_SENSE_PASSOS, ACCES_BD4_INVALID or ACCES_BD4_VALID: every step that
// goes on must name an existing field of code 3 and one of its associated tables (the last
// step's field is not tested).
int ValidaAccesACampBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces);

// Reads a stored form (styles 7 and 8 both accept an alias or an index) into a path that owns
// nothing on entry. 1 done; 0 with the path empty ("Wrong access to field (%s)" and message 264
// only with `mostra`; an unknown style always shows its text).
int Cadena_a_AccesACampBD4(const TAULA_BD *taula, ACCES_A_CAMP_BD4 *acces, const char *text, uint8_t estil,
                           uint8_t mostra);
// Writes the path in a style into `buffer` (`mida` bytes, terminator included; nothing is
// written past it). The buffer, or null when it is null or `mida` is 0.
char *AccesACampBD4_a_Cadena(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces, char *buffer, size_t mida,
                             uint8_t estil);

// Builds, depth first in field order, the path that leads to a field descriptor (as
// DonaPunterCampBD gives it) into `acces`, whose array grows 5 steps at a time up to
// *capacitat. The caller starts with an empty path and a capacity of 0 and frees the path.
// 1 found, 0 not found or out of memory (message 264 with `mostra`; the count is then 0).
int CercaAccesACampBD4(const TAULA_BD *taula, const void *descriptor, ACCES_A_CAMP_BD4 *acces,
                       uint16_t *capacitat, uint8_t mostra);

// Field accessors by path: the accessor of the table handle for the table and field that the
// path reaches. Those that give a neutral value for a path that reaches no table say so.
const char *DonaNomCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces, bool oem);
char DonaTipusCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces);
uint32_t DonaAmpladaCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces);
// 0 for no table.
uint8_t DonaDecimalsCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces);
// With the OEM conversion; "" for no table.
const char *DonaDescripcioCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces, int idioma);
const char *DonaDescripcioEstrictaCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces, bool oem,
                                               int idioma);
uint32_t DonaEsHipervincleCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces);
uint32_t DonaEsContingutIncrustatCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces);
uint32_t DonaEsExpressioCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces);
// 0 for no table.
uint8_t DonaMostrarUnitatsCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces);
// Null for no table.
char *DonaUnitatsCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces);
// 0 for no table.
uint8_t DonaJocCaracCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces);
// Null for no table.
void *DonaPunterCampAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces);
// 1 when the table that holds the field is an ODBC table.
int EsCampODBCAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces);
int EsCampVisibleAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces);
int EsCampSimbolitzableAccesBD4(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces);

// The names other parts of the suite call them by.
inline int DonaAccesACampBD4DeCamp(const TAULA_BD *taula, const void *descriptor, ACCES_A_CAMP_BD4 *acces,
                                   uint16_t *capacitat, uint8_t mostra)
{
    return CercaAccesACampBD4(taula, descriptor, acces, capacitat, mostra);
}
inline int SonIgualsAccesACampBD4(const ACCES_A_CAMP_BD4 *a, const ACCES_A_CAMP_BD4 *b)
{
    return EsIgualAccesACampBD4(a, b);
}
inline int EsCampAccesBD4ODBC(const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces)
{
    return EsCampODBCAccesBD4(taula, acces);
}
