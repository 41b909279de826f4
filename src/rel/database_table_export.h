// Turning an ODBC table or SELECT into a DBF table: one DBF field for each ODBC field of a known
// type (names made valid and unique, dates with a time kept as text, float decimals from the
// values), every row written padded to the fields' widths, and a report of what had to change.
// The same machinery turns the ODBC source of a table handle into a DBF table in place, and
// copies the descriptive attributes of ODBC fields into DBF field descriptors.
#pragma once

#include "dbf/dbf_descriptors.h"
#include "odbc/odbc_types.h"

#include <cstdint>
#include <string>

// The change report of an export; zero it before use, release it with
// AlliberaInformeCanvisODBC_DBF.
struct INFORME_CANVIS_ODBC_DBF
{
    uint32_t NCampsEscrits;
    char **NomsODBC; // of each written field
    char **NomsDBF;
    uint32_t NCampsOmesos; // of a type DBF cannot hold
    char **NomsOmesos;
    uint32_t NDatesText; // dates with a time written as text
    char **NomsDatesText;
    uint32_t NAmpladesDesconegudes; // the driver gave no width
    char **NomsAmpladesDesconegudes;
};

void AlliberaInformeCanvisODBC_DBF(INFORME_CANVIS_ODBC_DBF *informe);

// Parts of CopiaCampODBC_CampBDXP and CopiaAtributsTaulaODBC_BDXP.
#define COPIA_CAMP_ODBC_DEFINICIO 1
#define COPIA_CAMP_ODBC_ATRIBUTS 2

// Modes of ConverteixValorCampBD.
#define VALOR_CAMP_BD_DBF 1
#define VALOR_CAMP_BD_ODBC 3

// Writes the DBF of a query whose rows were read ("dbf" added to the path when it has no
// extension). The file is written beside the target and put in its place only when complete.
// With a null `taula` the new table is released at the end. 1 done, 0 error (message shown).
int EscriuDBFDeConsultaODBC(CONSULTA_SQL *consulta, const char *cami, BASE_DADES_XP **taula,
                            INFORME_CANVIS_ODBC_DBF *informe, const char *separador_decimal,
                            const char *separador_milers);
// Opens the data source (the ".dsn" file, else the database file), runs the SQL text (or a SELECT
// of the whole table, its name delimited for the connection), reads all its rows and writes the
// DBF. The data source is released on every road. 0 done, 1 error.
int ExportaTaulaODBC_DBF(const char *cami, INFORME_CANVIS_ODBC_DBF *informe, const char *cami_dsn,
                         const char *fitxer_bd, const char *taula, const char *sql,
                         BASE_DADES_XP **taula_dbf);
// The same from one source path (a ".dsn" by its extension, else a database file) and a SELECT or
// a table name; the report is shown when anything changed. 0 done, 1 error.
int ExportaTaulaODBC_DBFAmbInforme(const char *cami, const char *font, const char *sql_o_taula);
// The text of the report, "" when nothing changed.
std::string TextInformeCanvisODBC_DBF(const INFORME_CANVIS_ODBC_DBF *informe);

// Turns an ODBC handle (kind 3) into a DBF handle (kind 1) over the new file `cami`, keeping its
// REL name, aliases and relation type. 0 done, 1 error (other kinds: 1).
int ConverteixTaulaBDODBC_DBF(const char *cami, TAULA_BD *taula);
// The name other parts of the suite call it by.
inline int ConverteixTaulaODBCaDBF(const char *cami, TAULA_BD *taula)
{
    return ConverteixTaulaBDODBC_DBF(cami, taula);
}

// Part bit 1 copies the definition (name made valid, type, width, decimals), bit 2 the
// descriptive attributes. 0 done, 1 out of memory (message 264).
int CopiaCampODBC_CampBDXP(CAMP_BD_XP *desti, const CAMP_ODBC *font, uint8_t parts);
// Copies the ODBC fields into the DBF fields and the relational, IdGrafic and IdEntitat indexes.
// When the DBF table has one field per ODBC field of a known type (as an export makes it), the
// k-th known ODBC field goes to DBF field k and the indexes of fields left out become "none";
// otherwise field i goes to field i below both counts. 0 done, 1 out of memory.
int CopiaAtributsTaulaODBC_BDXP(BASE_DADES_XP *bd, const TAULA_ODBC *taula, uint8_t parts);

struct ACCES_A_CAMP_BD4;
// Copies the field that the path reaches from the handle into a DBF field descriptor that owns
// nothing yet: an ODBC field with its definition and attributes, a DBF field whole. 0 done,
// 1 when the path reaches no field of a DBF or ODBC table, or a copy failed.
int CopiaCampAccesBD4(CAMP_BD_XP *desti, const TAULA_BD *taula, const ACCES_A_CAMP_BD4 *acces);

// Converts a value text for a field: `objecte` is the BASE_DADES_XP of a DBF field (mode 1) or the
// TAULA_ODBC of an ODBC field (mode 3). 0 done, 1 not converted (message shown).
int ConverteixValorCampBD(void *objecte, uint32_t camp, uint8_t mode, const char *separador_decimal,
                          const char *separador_milers, std::string &text);
