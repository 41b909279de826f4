// The records of an ODBC data source: the data-source object with its environment, its
// connections and their statements, the catalog tables and field descriptions, the installed
// drivers, the SQL query records and the rows of a connection's type catalog.
#pragma once

#include "dbf/field_quality_trees.h"
#include "dbf/table_handle_types.h"
#include "general/multilingual_text.h"
#include "general/paths.h"
#include "general/statistics.h"
#include "odbc/odbc_api.h"

#include <cstdint>

// Size of the unit's work texts (connection texts, messages, information texts).
#define MIDA_TEXT_TREBALL_ODBC 512
// IdEntitat of a catalog entry: no field holds the entity identifier.
#define ID_ENTITAT_CATALEG_ODBC 2147483647u
// Sizes of the text members of a field.
#define MIDA_UNITATS_CAMP_ODBC 66

// One installed driver: its description and the attributes it declares (owned, null when absent).
struct DRIVER_ODBC
{
    char *Descripcio;
    char *APILevel;
    char *ConnectFunctions;
    char *CreateDSN;
    char *Driver;
    char *DriverODBCVer;
    char *FileExtns; // file patterns, such as "*.db,*.sqlite"
    char *FileUsage; // "0" not file based, "1" the database is a folder, "2" the database is a file
    char *Setup;
    char *SQLLevel;
    char *UsageCount;
};

// One field of a catalog table or query result; mirrors the DBF field descriptor.
struct CAMP_ODBC
{
    char *nom;
    CADENA_MULTIIDIOMA descripcio;
    uint8_t visible; // 0 hidden, 1 visible, 2 link field, 3 field with associated tables
    uint8_t simbolitzable;
    int32_t CampDescripcioLink; // -1 none
    uint32_t EsLink;
    uint32_t EsEmbed;
    uint32_t EsExpressio;
    uint8_t NivellJerarquic;
    int16_t TipusDadaSQL;
    char *TipusOriginal;
    uint32_t Precisio;
    uint32_t Longitud;
    uint16_t Escala;
    uint16_t Escala_Original;
    uint32_t Radix;
    uint16_t Nullable;
    uint32_t Display_Size;
    uint32_t AmpladaReal; // longest value seen while fetching; 0 none
    uint8_t AmpladaDesitjada;
    uint8_t AmpladaOriginalDesitjada;
    uint32_t BytesAcumulats;
    uint32_t BytesAcumulatsDisplay_Size;
    uint32_t BytesAcumulats2;
    uint32_t BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
    CADENA_MULTIIDIOMA separador;
    char *ValorDefecte;
    uint32_t NTaulesAssociades;
    TAULA_BD *TaulaAssociada; // used when visible is 3
    uint8_t TractamentVariable;
    char unitats[MIDA_UNITATS_CAMP_ODBC];
    uint8_t MostrarUnitats;
    ARBRE_QUALITAT ParametresQualitat; // owned quality measures of the field
    uint8_t TipusCampGeoTopo;
    ESTADISTIQUES_BASIQUES estadistiques;
};

// A catalog table or the result description of a query.
struct TAULA_ODBC
{
    char *directori;   // TABLE_CAT
    char *propietari;  // TABLE_SCHEM
    char *taula;       // TABLE_NAME
    char *tipus_taula; // TABLE_TYPE; for a query, the statement kind
    char *remarks;     // REMARKS; for a query, the statement text
    uint32_t nregistres;
    uint32_t BytesPerRegistre;
    uint32_t ncamps;
    CAMP_ODBC *Camp;
    uint32_t CampRelacional;
    uint32_t IdGrafic;
    uint32_t IdEntitat;
};

// One row of the type catalog of a connection.
struct TIPUS_ODBC
{
    char *TYPE_NAME;
    int16_t DATA_TYPE;
    int32_t COLUMN_SIZE;
    char *LITERAL_PREFIX;
    char *LITERAL_SUFFIX;
    char *CREATE_PARAMS;
    int16_t NULLABLE;
    int16_t CASE_SENSITIVE;
    int16_t SEARCHABLE;
    int16_t UNSIGNED_ATTRIBUTE;
    int16_t FIXED_PREC_SCALE;
    int16_t AUTO_UNIQUE_VALUE;
    char *LOCAL_TYPE_NAME;
    int16_t MINIMUM_SCALE;
    int16_t MAXIMUM_SCALE;
    int32_t NUM_PREC_RADIX;
};

// One SQL query of a data source.
struct CONSULTA_SQL
{
    TAULA_ODBC *taula_odbc;     // result description, owned
    TAULA_ODBC *taula_odbc_ori; // catalog entry the query reads, not owned
    char **fila;                // row table; fila[0] is also the start of the owned data block
    uint32_t NFilesLlegides;
    uint32_t BytesTextFila;
    uint16_t *EstatFila; // owned row status array, or null
};

// One connection of a data source.
struct CONNEXIO_ODBC
{
    SQLHDBC hdbc;
    uint16_t NSentencies;
    SQLHSTMT *hstmt; // a slot is null after its statement was dropped
    uint32_t FileUsage;
    uint16_t NTaulesCataleg;
    TAULA_ODBC *TaulaCataleg;
    char szNomFitxerDSN[MIDA_CAMI];
    char *DB_Nom;
    char *DBMS_Nom;
    char *Usuari;
    uint32_t Versio_ODBC_suportada; // 0 not yet asked, 2 or 3
    char DelimitadorCampSQL;
    char *SeparadorDecimal;
    char *SeparadorMilers;
    uint32_t NTipus;
    TIPUS_ODBC *Tipus;
};

// An ODBC data source: one environment, its connections, queries and installed drivers.
struct BD_ODBC
{
    SQLHENV henv;
    uint16_t Num_Connec;
    CONNEXIO_ODBC *Connexio;
    uint32_t NConsultesSQL;
    CONSULTA_SQL *ConsultaSQL;
    int16_t NDrivers;
    DRIVER_ODBC *Driver;
};
