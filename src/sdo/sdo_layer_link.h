// An Oracle Spatial layer from its link ".rel": reading the link, connecting to its ".dsn" data
// source read-only, and the probes that ask the server what the layer holds (number format,
// version, primary key, geometry column, dimensions, geometry type, row count, SRID, bounds);
// the reference system and the vector extension of the layer.
#pragma once

#include "refsys/envelope.h"
#include "rel/layer_descriptor_sdo.h"

#include <cstdint>
#include <string>

#define MIDA_SIST_REF_SDO 41

// Initialises the descriptor, reads the link and connects with messages and every probe. 0 done;
// 1 failure, the descriptor closed.
int LlegeixRELCapaSDO(const char *rel, uint8_t temporal, CAPA_SDO *capa);
// ".pnt", ".arc", ".pol" or "" (constant texts).
const char *DonaExtensioCapaSDO(CAPA_SDO *capa);
const char *DonaExtensioRELCapaSDO(const char *rel);
// The statement and table of `Taula`, the data source (read-only) and the probes; `curta` leaves
// out the version, the SRID and everything after the bounds. 0 done; 1 failure, the descriptor
// closed (except for a statement without FROM, left to the caller).
int ConnectaCapaSDO(CAPA_SDO *capa, uint8_t missatges, uint8_t curta);

// The probes: 0 done, 1 failure. Each needs an open data source and (but the first two) a Taula.
int LlegeixSeparadorsNLS(CAPA_SDO *capa);
int LlegeixVersioSDO(CAPA_SDO *capa);
int CercaClauPrimariaSDO(CAPA_SDO *capa);
int CercaCampGeometriaSDO(CAPA_SDO *capa);
int LlegeixDimensionsSDO(CAPA_SDO *capa);
int LlegeixGTypeSDO(CAPA_SDO *capa);
int DedueixGTypeSDO(CAPA_SDO *capa);
int CompteRegistresSDO(CAPA_SDO *capa);
int LlegeixSRIDSDO(CAPA_SDO *capa);
int LlegeixLimitsSDO(CAPA_SDO *capa, ENVOLUPANT *ambit, double *rang_z);
// The layer's reference system into `sist_ref` (MIDA_SIST_REF_SDO bytes): the official form of
// "ORA:<srid>", else of "EPSG:<srid>", else "plane". Returns the buffer.
char *DonaSistRefCapaSDO(CAPA_SDO *capa, char *sist_ref);

// Where the first table of a SELECT statement begins: after the keyword FROM outside quotes and
// parentheses; the table is cut at the first blank. False without such a FROM.
bool CercaTaulaSentenciaSDO(const char *sentencia, std::string &taula);

// The probe reader of this unit: every earlier query and statement of the data source freed,
// then the text run and its first `files` rows (0: all) fetched. 0 done, 1 failure (reported).
int ConsultaSDO(CAPA_SDO *capa, const char *sql, uint32_t files);
// The text of column `columna` of row `fila` of the latest probe ("" for NULL or out of range).
std::string ValorConsultaSDO(const CAPA_SDO *capa, uint32_t fila, uint32_t columna);
uint32_t NFilesConsultaSDO(const CAPA_SDO *capa);
