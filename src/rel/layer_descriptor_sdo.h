// The descriptor of an Oracle Spatial layer (CAPA_SDO): where its ".rel" and ".dsn" are, which
// table or SELECT it is, what the server said about it, its open data source and the vector file
// a conversion writes; its initial state, closing, comparison and duplication.
#pragma once

#include "general/paths.h"
#include "refsys/envelope.h"
#include "win32/types.h"

#include <cstdint>

struct BASE_DADES_XP;
struct BD_ODBC;

#define MIDA_VERSIO_SDO 20
#define MIDA_NOM_COLUMNA_SDO 129

// Options of ComparaCapaSDO.
#define COMPARA_SDO_FONT_DADES 1
#define COMPARA_SDO_TAULA_ATRIBUTS 2
#define COMPARA_SDO_NREGISTRES 4

struct CAPA_SDO
{
    char VersioSDO[MIDA_VERSIO_SDO];
    uint8_t FitxerTemporal; // 1: NomRel is a temporary file, deleted when the descriptor closes
    char NomRel[MIDA_CAMI];
    BASE_DADES_XP *TaulaAtributs; // owned
    char NomDSN[MIDA_CAMI];
    char *Propietari; // owned texts
    char *NomTaula;
    char *Taula;
    char *SentenciaSQL;
    uint16_t NDimensions;
    int32_t GType;
    int32_t NRegistres; // -1 not counted
    char *SRID;         // owned
    char CampGeometria[MIDA_NOM_COLUMNA_SDO];
    char AssociatRel[MIDA_NOM_COLUMNA_SDO];
    char ClauPrimaria[MIDA_NOM_COLUMNA_SDO];
    uint8_t ClauEsROWID;
    BD_ODBC *FontODBC; // owned
    char NomFitxerSortida[MIDA_CAMI];
    ENVOLUPANT AmbitSenseObjectes;
    ENVOLUPANT AmbitCapa;
    double RangZ[2];
    ENVOLUPANT AmbitMetaDades;
    uint8_t Reservat;
    HWND hDlgEstat;
    uint32_t IdCtrlEstat;
};

// Every byte 0, then NRegistres -1, the three extents empty and RangZ the no-value pair.
void InicialitzaCapaSDO(CAPA_SDO *capa);
// Deletes a temporary ".rel", releases what the descriptor owns and initialises it.
void TancaCapaSDO(CAPA_SDO *capa);
// 0 equal, 1 different; option bits COMPARA_SDO_*.
int ComparaCapaSDO(const CAPA_SDO *a, const CAPA_SDO *b, const uint8_t *opcions);
// Closes the destination and makes it a copy of the source; with `mou` the data source moves to
// the destination. 0 done, 1 failure (the destination holds what was copied; close it).
int DuplicaCapaSDO(CAPA_SDO *desti, CAPA_SDO *font, uint8_t mou);

// Reading a layer from its server belongs to the Oracle Spatial readers (sdo), a floor above the
// metadata reader; they register these operations here when they are part of the program. Until
// then every pointer is null and the metadata reader cannot open such a layer.
struct OPERACIONS_CAPA_SDO
{
    int (*LlegeixRELCapaSDO)(const char *rel, uint8_t temporal, CAPA_SDO *capa);
    const char *(*DonaExtensioCapaSDO)(CAPA_SDO *capa);
    char *(*DonaSistRefCapaSDO)(CAPA_SDO *capa, char *sist_ref);
    int (*CreaTaulaAtributsSDO)(CAPA_SDO *capa, BASE_DADES_XP **taula);
};
void RegistraOperacionsCapaSDO(const OPERACIONS_CAPA_SDO &operacions);
const OPERACIONS_CAPA_SDO &DonaOperacionsCapaSDO();
