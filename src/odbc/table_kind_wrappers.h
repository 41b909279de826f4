// Code that handles DBF and ODBC tables alike often holds a table object and a kind letter
// apart (kind 3 for ODBC, any other value for DBF) rather than a table handle: these wrappers
// take such a pair, or a handle, and dispatch to the DBF layer or to the ODBC field
// descriptions. Operations that only make sense for files refuse ODBC with a fixed text. The
// GeoTopo type of a field (its role in a topology table, 0 none) is read, set and searched here.
#pragma once

#include <cstdint>

struct BASE_DADES_XP;
struct CAMP_BD_XP;
struct TAULA_BD;

// Operations on files; for ODBC each refuses with "%s (%s)" (message 508 and its own name) and
// gives 0.
// Adds the field after the last field of the table named (first when it cannot be read), with
// its ".rel" description; CreaCamp's result.
int Crea_Camp_BDXP_O_BDODBC(const char *nom, const CAMP_BD_XP *camp, uint8_t tipus);
// Opens the DBF file with its ".rel" description into the handle's table pointer; 1 opened.
int Llegeix_Capcalera_BDXP_O_BDODBC(TAULA_BD *taula, const char *nom);
// Copies the name into the destination (MIDA_CAMI bytes); 1.
int Desa_Nom_DBF_o_TaulaODBC(char *desti, const char *nom, uint8_t tipus);
// Writes the header of a new DBF file for the description; the writer's result (1 written).
int CreaTaula_BDXP_O_BDODBC(const TAULA_BD *taula, BASE_DADES_XP *descripcio);
// Grows the field count of the description by n. 1 done; 0 out of memory or a null description
// (message 485).
int AfegeixCampsTaula_BDXP_O_BDODBC(BASE_DADES_XP *descripcio, uint8_t tipus, uint32_t n);

// Dispatch by kind letter. The table object is a BASE_DADES_XP for DBF; for ODBC each says.
// A zeroed CAMP_ODBC (kind 3) or CAMP_BD_XP in *camp; 1, or 0 after message 264.
int CreaCampBD(void **camp, uint8_t tipus);
// Releases what the descriptor owns and the descriptor (null accepted).
void AlliberaCampBD(void *camp, uint8_t tipus);
// Rewrites a date in place (room for 11 bytes): a DBF date (kind 1) in the normal form, any other
// kind's year-first date-time in the day-first form of the format code.
char *FormataDataBD(uint8_t tipus, char *text, int codi);
// ODBC: the object is a query's result description (TAULA_ODBC). -1 when absent.
int32_t DonaIndexCampPerNomTaulaBD(const TAULA_BD *taula, const char *nom);
// The offset of the field within a record (ODBC: its accumulated bytes in the first query).
uint32_t DonaDesplacamentCampBD(const TAULA_BD *taula, uint32_t camp);
// ODBC: the object is the data source (BD_ODBC).
uint32_t DonaDesplacamentCampTaula(const void *objecte, uint32_t camp, uint8_t tipus);
char DonaTipusCampDescriptor(const void *camp, uint8_t tipus);
// ODBC: the object is a query (CONSULTA_SQL) and the result is its result description; DBF: the
// object itself.
void *DonaTaulaDescripcioBD(void *objecte, uint8_t tipus);
uint8_t DonaTipusGeoTopoDescriptor(const void *camp, uint8_t tipus);
// ODBC: the object is the data source (first query).
uint8_t DonaTipusGeoTopoCampTaula(const void *objecte, uint32_t camp, uint8_t tipus);
// The first field whose GeoTopo type is that one, or -1; the DBF table, when given, is searched
// instead of the handle.
int32_t CercaCampPerTipusGeoTopo(uint8_t tipus_geotopo, const BASE_DADES_XP *bd, const TAULA_BD *taula);
// 1 when the field has a GeoTopo type other than 0.
int EsCampTipusGeoTopoBD(const BASE_DADES_XP *bd, const TAULA_BD *taula, uint32_t camp);
// 1 when the field is the table's IdEntitat field.
int EsCampIdEntitatBD(const BASE_DADES_XP *bd, const TAULA_BD *taula, uint32_t camp);
// 1 when a field of that GeoTopo type exists and is visible.
int EsCampTipusGeoTopoVisibleBD(uint8_t tipus_geotopo, const BASE_DADES_XP *bd, const TAULA_BD *taula);
