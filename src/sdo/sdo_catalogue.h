// The layers an Oracle Spatial data source offers: the catalogue of its geometry tables (each
// probed for its geometry type, with a time estimate the user may decline), the layer-list file
// beside the data source ([INI_SDO], [CAPES_SDO]) and the comparison of two entries.
#pragma once

#include "rel/layer_descriptor_sdo.h"

#include <cstdint>
#include <ctime>

// One entry of a layer list; its texts are its own.
struct CAPA_LLISTA_SDO
{
    uint8_t Seleccionada;
    char *NomCapa;
    char *Propietari;       // null: none
    char *ColumnaGeometria; // null: not known
    uint8_t Tipus;          // 0 not determined, 1 points, 2 lines, 3 polygons, 4 collection
};

// Rows of the catalogue fetched at a time.
#define FILES_LOT_CATALEG_SDO 1000

// 0 done, 1 failure, 2 the user declined to go on. `consulta` is handed to the opening of the
// catalogue's query; with `amb_tipus` every table is probed and the tables that cannot be are left
// out.
int LlegeixCatalegCapesSDO(CAPA_SDO *capa, CAPA_LLISTA_SDO **llista, uint32_t *n, uint8_t consulta,
                           uint8_t amb_tipus);
// 0 done (also without entries), 1 failure. `dsn`, when given, receives [INI_SDO] NomFitxer
// (MIDA_CAMI bytes).
int LlegeixLlistaCapesSDO(const char *fitxer, CAPA_LLISTA_SDO **llista, uint32_t *n, uint8_t amb_tipus,
                          char *dsn);
// 0 done, 1 the file cannot be written.
int DesaLlistaCapesSDO(const char *dsn, const char *fitxer, const CAPA_LLISTA_SDO *llista, uint32_t n,
                       uint8_t ordre, uint8_t amb_tipus);
void AlliberaLlistaCapesSDO(CAPA_LLISTA_SDO **llista, uint32_t *n);
// The sign of the comparison of the two qualified names ("owner.table" or "table").
int ComparaCapesLlistaSDO(const CAPA_LLISTA_SDO *a, const CAPA_LLISTA_SDO *b);

// The clock of the time estimate (seconds); tests set their own, null puts back the system's.
void FixaRellotgeCatalegSDO(time_t (*rellotge)());

struct TAULA_BD;
struct ACCES_A_CAMP_BD4;
// Results of DonaValorsDistintsSDO.
#define VALORS_DISTINTS_SDO_CAP 0
#define VALORS_DISTINTS_SDO_TEXTS 1
#define VALORS_DISTINTS_SDO_NOMBRES 2
#define VALORS_DISTINTS_SDO_ASSOCIADA 3
// The distinct values of a field of the layer's table, sorted by the server: texts (an array of
// pointers into one block, each `*amplada` characters at most) or numbers (the caller frees
// either); the values of a number field that are not numbers counted in `*invalids`. 0 failure
// or no field, 1 texts, 2 numbers, 3 a field of an associated table (not served).
int DonaValorsDistintsSDO(CAPA_SDO *capa, char ***texts, double **nombres, uint32_t *n, uint32_t *invalids,
                          uint32_t *amplada, uint8_t *decimals, TAULA_BD *taula,
                          const ACCES_A_CAMP_BD4 *cami);
