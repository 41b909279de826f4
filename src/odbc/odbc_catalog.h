// The description of ODBC tables and query results (TAULA_ODBC with its CAMP_ODBC fields): their
// release, the catalog of a connection (its tables and the columns of one), the DBF type letter
// of an SQL type, the row layout of a query's buffers, the accessors the table handle uses and
// the conversion of ODBC date texts.
#pragma once

#include "odbc/odbc_types.h"

#include <cstdint>

// Release (null accepted); the record is cleared.
void AlliberaTaulaODBC(TAULA_ODBC *taula);
void AlliberaCampODBC(CAMP_ODBC *camp);

// Catalog. 1 done, 0 failure; a catalog call that the driver refuses leaves an empty list and 1.
// Only the table types "TABLE" and "VIEW" are kept unless `tots_tipus` is 1.
int LlegeixTaulesODBC(BD_ODBC *bd, uint16_t i_con, uint16_t i_sent, uint8_t tots_tipus);
int LlegeixCampsTaulaODBC(BD_ODBC *bd, uint16_t i_con, uint16_t i_sent, uint16_t i_taula);
// Whether a row of the table list is kept: every row with `tots_tipus` 1, else only the types
// "TABLE" and "VIEW" (case counts).
bool ConservaTaulaCatalegODBC(const char *tipus_taula, uint8_t tots_tipus);
// The scale the suite uses for a catalog column: a float, real or double column without decimal
// digits gets 16, 7 or 16, except on dBASE.
void AjustaEscalaCampODBC(CAMP_ODBC *camp, bool dbase);

// Types and widths.
char DonaTipusDBFDeCampODBC(const CAMP_ODBC *camp);
char DonaTipusCampODBC(const TAULA_ODBC *taula, uint32_t i);
int EsTipusCampODBCConegut(const TAULA_ODBC *taula, uint32_t i);
uint32_t DonaAmpladaCampODBC(const CAMP_ODBC *camp);
uint32_t DonaAmpladaCampTaulaODBC(const TAULA_ODBC *taula, uint32_t i);
uint32_t DonaAmpladaRegistreODBC(const TAULA_ODBC *taula);
// Offsets of the fields of known type in a row. 0 done, 1 no field of known type (message 9110).
int CalculaDesplacamentsCampsODBC(TAULA_ODBC *taula, uint32_t *bytes_fila, uint32_t *bytes_indicadors);

// Accessors of a field; an index out of range gives the empty result. Texts in static buffers
// of their own, valid until the next call of the same accessor.
const char *DonaNomCampODBC(const TAULA_ODBC *taula, uint32_t i);
const char *DonaDescripcioCampODBC(const TAULA_ODBC *taula, uint32_t i, int idioma);
const char *DonaDescripcioCampODBCSenseNom(const TAULA_ODBC *taula, uint32_t i, int idioma);
int32_t DonaIndexCampODBC(const TAULA_ODBC *taula, const char *nom);
int ExisteixCampODBC(const TAULA_ODBC *taula, const char *nom);
const char *DonaTipusOriginalCampODBC(const TAULA_ODBC *taula, uint32_t i);
uint32_t DonaCampEnllacODBC(const TAULA_ODBC *taula, uint32_t i);
uint32_t DonaCampIncrustatODBC(const TAULA_ODBC *taula, uint32_t i);
uint32_t DonaCampExpressioODBC(const TAULA_ODBC *taula, uint32_t i);

// Accessors of a data source, through its query 0.
const char *DonaNomTaulaODBC(const BD_ODBC *bd);
size_t DonaLongitudNomTaulaODBC(const BD_ODBC *bd);
// 0 done, 1 when the out text or the name is null.
int CopiaNomTaulaODBC(char *desti, const BD_ODBC *bd);
uint32_t DonaNCampsConsultaODBC(const BD_ODBC *bd, uint32_t i_consulta);
// The statement text of the first query of an ODBC table handle; "" when it has no query.
const char *DonaSQLBDODBC(const TAULA_BD *taula);

// Rewrites a date text in place (room for 11 bytes): mode 1 day-first to year-first; any other
// mode year-first (a timestamp keeps its date) to day-first, then in mode 2 the DBF field
// descriptor `camp` (CAMP_BD_XP) gets the stored form's width, in mode 0 the CAMP_ODBC `camp`
// the display width 10. An empty text becomes eight blanks.
void FormataDataODBC_a_Normal(void *camp, char *text, uint8_t mode);
