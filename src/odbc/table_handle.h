// The table handle: one record that stands for a table whatever holds it (a DBF table, the band
// set of a raster layer, an ODBC data source whose first query describes the table), so that
// metadata records, vector and raster code hold their tables alike. Its lifecycle (clearing,
// deep copy, comparison, release) and the accessors that the metadata record needs. DBF tables
// (kind 1), band sets (kind 2, through the raster library's img/band_set_fields.h) and empty
// handles are served whole; the copy and comparison of ODBC data sources belong to the rest of
// the ODBC layer.
#pragma once

#include <cstdint>

struct BASE_DADES_XP;
struct ARBRE_QUALITAT;

// Kinds.
#define TAULA_BD_BUIDA 0
#define TAULA_BD_DBF 1
#define TAULA_BD_BANDES 2
#define TAULA_BD_ODBC 3

// Values of TipusRelacio (".rel" key "TipusRelacio").
#define RELACIO_N_1_DICC 0
#define RELACIO_1_1 1
#define RELACIO_1_1_DICC 2
#define RELACIO_1_N 3
#define RELACIO_1_N_DICC 4
#define RELACIO_N_1 5
#define RELACIO_N_N 6
#define RELACIO_N_N_DICC 7

// NoEscriureAlREL of the table of a new metadata record: its description is not written.
#define NO_ESCRIURE_TAULA_MD_NOVA 4

struct TAULA_BD
{
    uint8_t tipus;
    void *taula;      // BASE_DADES_XP, CONJUNT_BANDES or BD_ODBC by kind; owned
    char *NomRel;     // the ".rel" that describes the table; owned or null
    char *alies_join; // alias in a join; owned or null
    char *alies;      // alias among the associated tables of a tree; owned or null
    uint8_t TipusRelacio;
    // Hierarchical level of the table in a hierarchy of metadata records: the metadata writer
    // writes no description for a table whose byte is not 0.
    uint8_t NoEscriureAlREL;
    uint8_t opcions; // bit 0: each DBF field names its table of origin
};

// Clears the handle and sets kind, table and relation type.
void InicialitzaTaulaBD(TAULA_BD *taula, uint8_t tipus, void *objecte, uint8_t tipus_relacio);
// Deep copy into a destination that owns nothing. 0 done, 1 failure (message 264 for the texts;
// the table copies report their own). ODBC sources show message 508 and fail.
int CopiaTaulaBD(TAULA_BD *desti, const TAULA_BD *font);
// A new array of copies; on failure the count is that of the complete copies. 0 done, 1 error.
int CopiaTaulesAssociades(TAULA_BD **desti, uint32_t *n_desti, const TAULA_BD *font, uint32_t n);
// 0 equal, 1 different. Flag 8 shows each difference; flags 1 and 2 compare the structure only.
int ComparaTaulaBD(const TAULA_BD *a, const TAULA_BD *b, uint8_t flags);
// Frees the texts and the table by kind and clears kind, relation type and level byte; the
// option bits stay. Null is ignored.
void AlliberaTaulaBD(TAULA_BD *taula);

// Accessors (kinds 1, 2 and 3; others give the neutral value).
uint32_t DonaNCampsBD(const TAULA_BD *taula);
BASE_DADES_XP *DonaBDXPDeTaulaBD(const TAULA_BD *taula);
// The field's name in a static buffer of the DBF or ODBC layer (a band's own name for band sets);
// empty for a bad index.
const char *DonaNomCampBD(const TAULA_BD *taula, uint32_t camp, bool oem);
// The DBF type letter of field `camp` (query `consulta` of an ODBC source).
char DonaTipusCampBD(const TAULA_BD *taula, uint32_t consulta, uint32_t camp);
// The field's quality tree; null for kinds without fields.
ARBRE_QUALITAT *DonaParametresQualitatCampBD(const TAULA_BD *taula, uint32_t camp);
// Index of the field of that name, without regard to case, in a DBF table (kind 1) or an ODBC
// result description (kind 3); -1 when absent.
int32_t DonaIndexCampPerNomBD(const void *objecte, const char *nom, uint8_t tipus);
// Sets the GeoTopo type of a field of a DBF table or an ODBC result description; field -1 sets
// nothing. 1.
int AssignaTipusGeoTopoCamp(void *objecte, int32_t camp, uint8_t tipus_geotopo, uint8_t tipus);
