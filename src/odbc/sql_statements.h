// The texts of SQL queries: the kind of a statement, whether it is a SELECT, the catalog table a
// "SELECT * from" statement reads, the texts the library sends to count records, to learn the
// longest value of a long text column and to name the source of a query, and the rules that
// depend on the database system (its DBMS name compared without case).
#pragma once

#include "odbc/odbc_types.h"

#include <cstdint>
#include <string>

// Texts used in statements.
#define SQL_SELECT "SELECT"
#define SQL_ALIES_TAULA "TAULA_KXM"
#define SQL_ALIES_TAULA_DERIVADA "KeraXonInternalTable"
#define SQL_ALIES_LONGITUD_MAXIMA "MaximaLongCamp"
#define SQL_ALIES_NREGISTRES "NUMREG"

// The DBMS names the library tells apart.
#define SGBD_DBASE "DBASE"
#define SGBD_ORACLE "Oracle"
#define SGBD_SQL_SERVER "Microsoft SQL Server"

// Display sizes of a column of a known type.
#define DISPLAY_SIZE_DESCONEGUT_ODBC 255u
#define DISPLAY_SIZE_MAXIM_ODBC 8192u
#define DISPLAY_SIZE_MAXIM_TEXT_LLARG_ODBC 2097152u

// Cuts the text in place to its statement kind ("select distinct", "CREATE UNIQUE INDEX",
// "UPDATE"...); leading blanks go. Returns the text.
char *DonaTipusSentenciaSQL(char *text);
// 1 when the text, after leading blanks and tabs, begins with "SELECT" (any case) and a space.
int EsSentenciaSELECT(const char *text);

// True when the DBMS name is that one, without regard to case (a null name is none).
bool EsSGBDODBC(const char *dbms, const char *nom);
bool EsSGBDConnexioODBC(const CONNEXIO_ODBC *con, const char *nom);

// Position + 1 of the catalog table of the connection that a statement beginning "SELECT * from"
// reads, 0 none. With `prefix` the longest catalog name that the rest of the text begins with
// (plain, or after an opening delimiter) and that the text does not go on as the same word;
// without it the name that is the whole rest.
int CercaTaulaDeSELECT(const char *text, const CONNEXIO_ODBC *con, uint8_t prefix);

// The source of query i for a FROM clause: its catalog table delimited, or its statement in
// parentheses (with an alias on Microsoft SQL Server).
std::string EscriuOrigenFromODBC(const BD_ODBC *bd, uint16_t i_con, uint32_t i_consulta);
// The length of that source before its name is delimited, plus the 2 bytes the delimiters take:
// what a buffer for it must hold. 0 for a query that does not exist.
size_t DonaLongitudOrigenFromODBC(const BD_ODBC *bd, uint16_t i_con, uint32_t i_consulta);
// The statement that counts the records of a statement.
std::string TextComptaRegistresODBC(const char *sql, const char *dbms);
// The statement that gives the longest value of a column of a source.
std::string TextLongitudMaximaODBC(const char *camp, const std::string &origen, const CONNEXIO_ODBC *con);
// "SELECT TAULA_KXM.* from <table> TAULA_KXM", the name delimited for the connection.
std::string TextSelectTaulaAliesODBC(const char *taula, const CONNEXIO_ODBC *con);
// "SELECT * from <table>", the name delimited for the connection.
std::string TextSelectTaulaODBC(const char *taula, const CONNEXIO_ODBC *con);

// Results of SQLExecDirect that open a query: success and no data; success with information
// only on Microsoft SQL Server and Oracle.
bool AcceptaExecucioODBC(SQLRETURN r, const char *dbms);
// The same for the maximum-length query: success with information only on SQL Server.
bool AcceptaExecucioLongitudMaximaODBC(SQLRETURN r, const char *dbms);
// The scale of a column without decimals (not on dBASE) and the column size of an Oracle column
// given in binary digits.
void AjustaColumnaDescritaODBC(CAMP_ODBC *camp, const char *dbms);
// Column `c` of a result described into `camp` (type, precision, scale, nullability, radix, then
// AjustaColumnaDescritaODBC) and its name, converted and cut to `mida_nom` - 1 bytes. False after
// message 9524 when the driver cannot describe it: any failure, or only SQL_ERROR (`nomes_error`).
bool DescriuColumnaODBC(SQLHSTMT s, SQLUSMALLINT c, const char *dbms, size_t mida_nom, bool nomes_error,
                        CAMP_ODBC *camp, std::string *nom);
// The display size that a row may hold: a negative (unknown) size becomes 255, a long text
// column is bounded by 2097152 and any other column by 8192.
uint32_t LimitaDisplaySizeODBC(int64_t display_size, int16_t tipus_sql);
// The dBASE question is asked for a name that is not 8.3 and holds a blank, on dBASE only.
bool CalPreguntaTaulaDBASEODBC(const char *dbms, const char *taula);
// Yes/No box of message 9526; true when the user goes on.
bool PreguntaTaulaDBASEODBC();

// The width a column wants on screen: the largest of its width, its name and its first
// description, bounded by the display (75 characters at 800 pixels) and by 255.
uint32_t DonaAmpladaDesitjadaCampODBC(const CAMP_ODBC *camp);
