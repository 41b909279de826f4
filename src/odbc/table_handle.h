// The table handle: one record that stands for a table whatever holds it (a DBF table, the band
// set of a raster layer, an ODBC data source whose first query describes the table), so that
// metadata records, vector and raster code hold their tables alike and read their fields only
// through the accessors below, which switch on the kind. A handle is also the element of the
// arrays of associated tables that a field may carry, so one handle is the root of a tree.
//
// Kinds served: empty handles, DBF tables (1), band sets (2, through the operations the raster
// library registers in odbc/band_set_operations.h) and ODBC sources (3). An accessor that has no
// meaning for a kind gives message 486 and the neutral value.
//
// table_handle.cpp: lifecycle, table-level accessors, the tables of a tree and their data files.
// table_handle_fields.cpp: field-level accessors.
#pragma once

#include "dbf/table_handle_types.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

struct BASE_DADES_XP;
struct BD_ODBC;
struct TAULA_ODBC;
struct ARBRE_QUALITAT;
struct CADENA_MULTIIDIOMA;
struct FITXER_MEMORIA;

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

// Tables a tree may hold for its data files to be opened together.
#define MAX_TAULES_OBERTES_ARBRE_BD 40

// Bit 0 of `opcions`: each DBF field names its table of origin.
#define OPCIO_TAULA_BD_CAMPS_AMB_ORIGEN 0x01

// ---- lifecycle ----

// Clears the handle and sets kind, table and relation type.
void InicialitzaTaulaBD(TAULA_BD *taula, uint8_t tipus, void *objecte, uint8_t tipus_relacio);
// Deep copy into a destination that owns nothing; an ODBC source is copied without live handles.
// 0 done, 1 failure (message 264 for the texts; the table copies report their own).
int CopiaTaulaBD(TAULA_BD *desti, const TAULA_BD *font);
// A new array of copies; on failure the count is that of the complete copies. 0 done, 1 error.
int CopiaTaulesAssociades(TAULA_BD **desti, uint32_t *n_desti, const TAULA_BD *font, uint32_t n);
// 0 equal, 1 different. Flag 8 shows each difference; flags 1 and 2 compare the structure only.
int ComparaTaulaBD(const TAULA_BD *a, const TAULA_BD *b, uint8_t flags);
// Frees the texts and the table by kind (a DBF table without closing its file, an ODBC source
// disconnected) and clears kind, relation type and level byte; the option bits stay. Null is
// ignored.
void AlliberaTaulaBD(TAULA_BD *taula);
// A table made with malloc and filled by the layer, freed with its contents on every way out.
struct TAULA_BD_PROPIA
{
    TAULA_BD *t = nullptr;
    TAULA_BD_PROPIA(TAULA_BD *taula) : t(taula) {}
    TAULA_BD_PROPIA(const TAULA_BD_PROPIA &) = delete;
    TAULA_BD_PROPIA &operator=(const TAULA_BD_PROPIA &) = delete;
    ~TAULA_BD_PROPIA()
    {
        if (!t) return;
        AlliberaTaulaBD(t);
        free(t);
    }
};

// ---- table-level accessors ----

// 0 when the handle holds no table.
uint32_t DonaNCampsBD(const TAULA_BD *taula);
uint32_t DonaNRegistresBD(const TAULA_BD *taula);
// An ODBC result description that holds 0 bytes per record keeps the sum of its widths.
uint32_t DonaLongitudRegistreBD(const TAULA_BD *taula);
// The handle's and, recursively, that of every associated table of its fields of code 3.
uint32_t DonaLongitudRegistreTotalBD(const TAULA_BD *taula);
uint32_t DonaSumaAmpladesCampsBD(const TAULA_BD *taula);
uint32_t DonaCampRelacionalBD(const TAULA_BD *taula);
uint32_t DonaCampIdGraficBD(const TAULA_BD *taula);
// As a DBF language-driver byte; 0x58 (Windows-1252) for ODBC.
uint8_t DonaJocCaracBD(const TAULA_BD *taula);
// Direct file access: DBF tables only; other kinds show a text and give null (0).
FILE *DonaFitxerTaulaBD(const TAULA_BD *taula);
FITXER_MEMORIA *DonaFitxerGranTaulaBD(const TAULA_BD *taula);
uint32_t DonaLongitudCapcaleraBD(const TAULA_BD *taula);
// The BASE_DADES_XP of a DBF table, the TAULA_ODBC of an ODBC source's first query; null else.
void *DonaBDXPDeTaulaBD(const TAULA_BD *taula);
// 1 with the object split by kind, 0 for other kinds (both outs null).
int DonaBDXP_O_BDODBC(const TAULA_BD *taula, BASE_DADES_XP **bd, BD_ODBC **bd_odbc);
int DonaBDXP_O_TaulaODBC(const TAULA_BD *taula, BASE_DADES_XP **bd, TAULA_ODBC **taula_odbc);
// The name of the source: a DBF path, the ".dsn" or database of an ODBC source.
const char *DonaNomFontDadesBD(const TAULA_BD *taula);
// The name of the table: a DBF path, the table or statement of an ODBC source.
const char *DonaNomTaulaBD(const TAULA_BD *taula);
// A text naming the origin of the table for messages, in a static buffer.
const char *DonaNomOrigenTaulaBD(const TAULA_BD *taula);
// The table for display in the caller's buffer of `mida` bytes ("%s (%s)", the REL name and the
// table, for an ODBC source).
char *DonaTextTaulaBD(const TAULA_BD *taula, char *desti, size_t mida);
// Tables of the tree below the handle: 1 for the handle when it has fields, plus those below
// each field of code 3; the fields of the same tree.
uint32_t DonaNTaulesBD(const TAULA_BD *taula);
uint32_t DonaNCampsTotalsBD(const TAULA_BD *taula);
// The names other parts of the suite call them by.
inline uint32_t DonaNTaulesArbreBD(const TAULA_BD *taula)
{
    return DonaNTaulesBD(taula);
}
inline uint32_t DonaNCampsArbreBD(const TAULA_BD *taula)
{
    return DonaNCampsTotalsBD(taula);
}
// Data files of DBF tables; other kinds are passed over.
void TancaFitxerTaulaBD(TAULA_BD *taula);
void TancaFitxersTaulesBD(TAULA_BD *taula);
// 0 opened, 1 error (always for kinds other than DBF).
int ObreFitxerTaulaBD(TAULA_BD *taula, uint8_t mostra);
// 0 opened, 1 error, 2 the tree holds more than MAX_TAULES_OBERTES_ARBRE_BD tables (nothing
// opened). The files opened before a failure stay open. With OBRE_TAULES_BD_INTERACTIU in
// `opcio` each file is opened as the user's own opening is: a file changed on disk since it was
// read is reported or asked about (messages 97 and 98) and one that cannot be opened is named
// (message 3); without it the opening asks and shows nothing and the result alone tells.
#define OBRE_TAULES_BD_INTERACTIU 0x01
int ObreFitxersTaulesBD(TAULA_BD *taula, uint8_t opcio);

// ---- field-level accessors (field i from 0) ----

// The descriptor (CAMP_BD_XP, CAMP_ODBC, BANDA_RASTER); null for an index outside the fields.
void *DonaPunterCampBD(const TAULA_BD *taula, uint32_t camp);
// Texts in static buffers of the DBF or ODBC layer, valid until the next call.
const char *DonaNomCampBD(const TAULA_BD *taula, uint32_t camp, bool oem);
// `link`: a DBF REL1 link field, or MAX_TIPUS_NUMERADOR_CAMP_DBF (-1). Language 0 Catalan,
// 1 Spanish, 2 English, 3 alternative; the name when the description is empty.
const char *DonaDescripcioCampBD(const TAULA_BD *taula, uint32_t link, uint32_t camp, bool oem, int idioma);
const char *DonaDescripcioEstrictaCampBD(const TAULA_BD *taula, uint32_t link, uint32_t camp, bool oem,
                                         int idioma);
// The description followed by " (units)" when the units are shown and known (never through a
// link field).
const char *DonaDescripcioIUnitatsCampBD(const TAULA_BD *taula, uint32_t link, uint32_t camp, bool oem,
                                         int idioma);
// The DBF type letter of field `camp` (query `consulta` of an ODBC source).
char DonaTipusCampBD(const TAULA_BD *taula, uint32_t consulta, uint32_t camp);
// Two widths, one for each question:
// - DonaAmpladaCampBD: the bytes a field's values take in the table's records (a DBF field's
//   width; an ODBC field's real width, or its display size while none was fetched). A band set
//   has no records of bytes: message 486 and 0. Record lengths and sums of widths rest on it.
// - DonaAmpladaCampConsultaBD: the width a field shows with, for every kind: for a band, the
//   characters of a field that holds its values (DonaAmpladaCampBanda), which is what the raster
//   library and anything that lists the bands of a set as fields ask for.
uint32_t DonaAmpladaCampBD(const TAULA_BD *taula, uint32_t camp);
uint32_t DonaAmpladaCampConsultaBD(const TAULA_BD *taula, uint32_t consulta, uint32_t camp);
// Over the tree, depth first.
uint32_t DonaAmpladaMaximaCampsBD(const TAULA_BD *taula);
uint8_t DonaDecimalsCampBD(const TAULA_BD *taula, uint32_t camp);
// 0 hidden, 1 visible, 2 REL1 link field, 3 field with associated tables.
uint8_t DonaVisibleCampBD(const TAULA_BD *taula, uint32_t camp);
uint32_t DonaNTaulesAssociadesCampBD(const TAULA_BD *taula, uint32_t camp);
// Null for an index past the list.
TAULA_BD *DonaTaulaAssociadaCampBD(const TAULA_BD *taula, uint32_t camp, uint32_t i);
// 0 unset, 1 categorical, 3 quantitative continuous.
uint8_t DonaTractamentVariableCampBD(const TAULA_BD *taula, uint32_t consulta, uint32_t camp);
uint8_t DonaTractamentVariableEfectiuCampBD(const TAULA_BD *taula, uint32_t consulta, uint32_t camp);
// The 66-byte units text of the field; for kinds without fields an empty text of the same size.
char *DonaUnitatsCampBD(const TAULA_BD *taula, uint32_t camp);
uint8_t DonaMostrarUnitatsCampBD(const TAULA_BD *taula, uint32_t camp);
CADENA_MULTIIDIOMA *DonaSeparadorsCampBD(const TAULA_BD *taula, uint32_t camp);
const char *DonaSeparadorCampBD(const TAULA_BD *taula, uint32_t camp, int idioma);
// The field's quality tree; null for kinds without fields.
ARBRE_QUALITAT *DonaParametresQualitatCampBD(const TAULA_BD *taula, uint32_t camp);
uint8_t *DonaPunterNivellJerarquicCampBD(const TAULA_BD *taula, uint32_t camp);
uint32_t DonaEsHipervincleCampBD(const TAULA_BD *taula, uint32_t camp);
uint32_t DonaEsContingutIncrustatCampBD(const TAULA_BD *taula, uint32_t camp);
uint32_t DonaEsExpressioCampBD(const TAULA_BD *taula, uint32_t camp);
// Index of the field that describes the hyperlink; -1 none.
int32_t DonaCampDescHipervincleCampBD(const TAULA_BD *taula, uint32_t camp);
// 1 set, 0 not.
int AssignaCampDescHipervincleCampBD(TAULA_BD *taula, uint32_t camp, int32_t index);
// The driver's type name of an ODBC field; empty for DBF fields.
const char *DonaTipusOriginalCampBD(const TAULA_BD *taula, uint32_t camp);
size_t DonaLongitudMaximaTipusOriginalBD(const TAULA_BD *taula, size_t inici);
const char *DonaNomTaulaOrigenCampBD(const TAULA_BD *taula, uint32_t camp);

// Index of the field of that name, without regard to case, in a DBF table (kind 1) or an ODBC
// result description (kind 3); -1 when absent.
int32_t DonaIndexCampPerNomBD(const void *objecte, const char *nom, uint8_t tipus);
// Sets the GeoTopo type of a field of a DBF table or an ODBC result description; field -1 sets
// nothing. 1.
int AssignaTipusGeoTopoCamp(void *objecte, int32_t camp, uint8_t tipus_geotopo, uint8_t tipus);

// Shows message 486 with the handle unit's tag and the line (an accessor given a kind that it
// does not serve).
void InformaTipusTaulaBDNoServit(long linia);
