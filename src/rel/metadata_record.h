// The metadata record of a layer (METADADES_CAPA): everything a layer's ".rel" holds, with the
// metadata of up to four parent files. Its sub-records, their initial values, who owns each
// pointer, and the order in which a record is released.
//
// Index: origin bytes and constants; identification; overview and technical aspects; reference
// systems; metadata block and languages; distribution; database layer and donor; the record;
// construction, release and the sub-record releases.
#pragma once

#include "docrel/lineage.h"
#include "docrel/quality_trees.h"
#include "general/dates.h"
#include "general/multilingual_text.h"
#include "general/paths.h"
#include "img/extent.h"
#include "odbc/table_handle.h"
#include "rel/citation.h"
#include "rel/metadata_languages.h"
#include "rel/platform_instrument.h"
#include "settings/responsible_parties.h"

#include <cstdint>

struct BASE_DADES_XP;
struct SISTEMA_REFERENCIA;

// Most values are followed by an origin byte: 0 for a value of the layer's own ".rel", 1 to 7
// for one taken over from a parent or donor record; only values of origin 0 are written. A
// documentary byte is 1 for a value kept in the documentary database.

#define VALOR_SENSE_MD 2.9e+301 // an optional number without value
#define N_PARES_MD 4            // parent slots: layer-sheet, series, sheet, multiseries
#define N_CATEGORIES_TEMATIQUES_MD 19
#define N_EXPORTACIONS_MD 2

#define MIDA_FILE_IDENTIFIER_MD 255
#define MIDA_ID_BD_DOCUMENTAL_MD 50
#define MIDA_ID_SIST_REF_MD 80
#define MIDA_UNITATS_MD 66
#define MIDA_ENTITAT_AGREGACIO_MD 254

// Release option: the parent names and records are left untouched.
#define BUIDA_MD_SENSE_PARES 0x400

// Hierarchy levels (rows of the two-row level table) and level names.
#define NIVELL_JERARQUIC_CAPA 0
#define NIVELL_JERARQUIC_SERIE 1
#define NOM_NIVELL_CAPA_FULL 0
#define NOM_NIVELL_TALL 1
#define NOM_NIVELL_CAPA_FULL_PNT_DE_TAULA 2
#define NOM_NIVELL_CAPA_FULL_DE_GEODATABASE 3
#define NOM_NIVELL_MULTISERIE 4
#define NOM_NIVELL_SERIE 5
#define NOM_NIVELL_FULL 6

// ---- Identification ([IDENTIFICATION])

// One keyword of the identification, in the four language slots.
struct PARAULA_CLAU
{
    char keyword[N_IDIOMES_CADENA_MULTIIDIOMA][MIDA_TEXT_MD];
    int32_t keyword_type;
    uint8_t OrigenTesaure;
    uint32_t keyword_id;
    uint8_t origen;
};

// One entry of [IDENTIFICATION:AGGREGATION_INFO].
struct AGREGACIO_MD
{
    char aggregateDatasetIdentifierFile[MIDA_CAMI];
    char FileIdentifier[MIDA_FILE_IDENTIFIER_MD];
    char code[MIDA_TEXT_MD];
    char codeSpace[MIDA_TEXT_MD];
    uint8_t origen;
    uint8_t associationType; // 0 to 5; 3 links a sheet polygon file
    union
    {
        uint8_t EsRelDeSerie;
        uint8_t EsRelDeTall;
    };
    char aggregateDataSetIdEntitat[MIDA_ENTITAT_AGREGACIO_MD];
    uint8_t initiativeType; // 0 to 15
};

// The topic categories 1 to 19: a presence bit each and a three-bit origin marker each.
struct CATEGORIES_TEMATIQUES_MD
{
    uint32_t presencia;                         // bit k-1 for category k
    uint8_t origen[N_CATEGORIES_TEMATIQUES_MD]; // three-bit markers
};

struct IDENTIFICACIO_MD
{
    CODI_IDENTIFICACIO_MD codi; // code, codeSpace and the origin byte of codeSpace
    char DatasetTitle[N_IDIOMES_CADENA_MULTIIDIOMA][MIDA_TEXT_MD];
    uint8_t DocumentalDatasetTitle;
    uint32_t nAlternateTitle;
    TITOL_ALTERNATIU_MD *AlternateTitle;
    uint32_t nLanguage;
    IDIOMA_MD *language;
    CATEGORIES_TEMATIQUES_MD topicCategory;
    uint32_t n_keywords;
    uint32_t nParaulesClauReservades;
    PARAULA_CLAU *ParaulesClau;
    BASE_DADES_XP *TaulaTipusParaulesClau; // owned: the keyword-type table
    char **ColumnesTipusCarregades;        // owned two-level array (row table, then block)
    uint32_t LongitudFilaTipusCarregada;
    uint32_t IndexCampsTipus[2]; // ID_TIPUS, then the type name of the current language
    uint32_t nAgregacions;
    AGREGACIO_MD *Agregacions;
};

// ---- Overview ([OVERVIEW] and [OVERVIEW:ASPECTES_TECNICS])

// An ISO 8601 period.
struct PERIODE_ISO8601
{
    int32_t anys;
    int32_t mesos;
    int32_t dies;
    int32_t hores;
    int32_t minuts;
    double segons;
};

struct MANTENIMENT_CONTINGUT
{
    uint8_t ContentMaintenanceCode;             // row of the maintenance-frequency list
    PERIODE_ISO8601 *ContentMaintenancePeriode; // owned
    CADENA_MULTIIDIOMA ContentMaintenance;
};

struct RESTRICCIO_LEGAL_MD
{
    uint8_t accessConstraints; // one bit per row of the restriction list
    uint8_t useConstraints;
    uint32_t nOtherConstraints;
    CADENA_MULTIIDIOMA *otherConstraints;
};

struct RESTRICCIO_MD
{
    uint32_t nUseLimitation;
    CADENA_MULTIIDIOMA *useLimitation;
    uint8_t tipus;                        // 1 legal constraints
    RESTRICCIO_LEGAL_MD *RestriccioLegal; // owned when the kind is 1
    uint8_t origen;
};

struct ASPECTES_TECNICS_MD
{
    uint8_t TipusEstructura; // 2 a 'V' layer, 1 otherwise (not for series)
    uint8_t OrigenTipusEstructura;
    double MidaUsuari;
    uint8_t DocumentalMidaUsuari;
    CADENA_MULTIIDIOMA DescMidaUsuari;
    char *UbicacioAlternativa;
    uint8_t OrigenUbicacioAlternativa;
    char *BaseAlternativa;
    uint8_t OrigenBaseAlternativa;
    int32_t columns;
    int32_t rows;
    double CellX;
    double CellY;
    double ResolucioEscanneig_DPI;
    double ResolucioEscanneig_Y_DPI;
    uint32_t nCiclat;
    char (*Ciclat)[MIDA_CAMI];
    uint8_t OrigenCiclat;
    char ArcSource[MIDA_CAMI];
    uint8_t OrigenArcSource;
    int16_t QualitatJPEG; // 0 not stated
    CADENA_MULTIIDIOMA comment;
    PLATAFORMA_INSTRUMENT *PlataformaInstrument; // owned
};

struct DESCRIPCIO_GENERAL_MD
{
    uint8_t objects; // 'T', 'A', 'N', 'P', 'I', 'V' or 0
    uint8_t OrigenObjects;
    CADENA_MULTIIDIOMA summary;
    uint8_t DocumentalSummary;
    uint8_t OrigenSummary;
    CADENA_MULTIIDIOMA purpose;
    uint8_t OrigenPurpose;
    INTERVAL_DATES CreationDate; // its flag byte is the origin byte
    uint32_t nActualizationDate;
    INTERVAL_DATES *ActualizationDate;
    uint32_t nDatesReservades; // carries nothing in this system
    INTERVAL_DATES *DatesReservades;
    MANTENIMENT_CONTINGUT *ContentMaintenance; // owned
    uint8_t OrigenContentMaintenance;
    uint32_t nOrganismes;
    RESPONSABLE *Organismes;
    uint32_t nConstraints;
    RESTRICCIO_MD *Constraints;
    uint8_t CoverageContentType;
    ASPECTES_TECNICS_MD AspectesTecnics;
};

// ---- Reference systems

#define SIST_REF_CARTOGRAFIC 0
#define SIST_REF_LOCAL 1
#define SIST_REF_GRAFIC 2

struct SIST_REF_HORITZONTAL
{
    uint8_t HorizontalSystemDefinition;
    char HorizontalSystemIdentifier[MIDA_ID_SIST_REF_MD];
    char unitats[MIDA_UNITATS_MD];
    char unitatsY[MIDA_UNITATS_MD];
    double FactorDistorsio;
    uint8_t OrigenUnitats;
    SISTEMA_REFERENCIA *SistemaReferencia; // built on demand; owned
    double resolution;
    double ResolutionY;
    char ResolutionUnits[MIDA_UNITATS_MD];
    uint8_t OrigenResolution;
    int32_t EquivalentScaleDenominator;
    uint8_t OrigenEscala;
    ARBRE_QUALITAT qualitat;
    uint8_t OrigenQualitat;
};

struct SIST_REF_VERTICAL
{
    char unitats[MIDA_UNITATS_MD];
    uint8_t origen;
    ARBRE_QUALITAT qualitat;
    uint8_t OrigenQualitat;
};

// ---- Metadata block ([METADADES])

struct EXPORTACIO_HTM_MD
{
    CADENA_MULTIIDIOMA FitxerHTM;
    char *PlantillaHTM;
    uint8_t MostrarBuidesHTM;
    int32_t ActualitzarFitxerHTM;
};

struct EXPORTACIO_XML_MD
{
    CADENA_MULTIIDIOMA FitxerXML;
    char *PlantillaXML;
    int32_t ActualitzarFitxerXML;
};

struct METAMETADADES_MD
{
    EXPORTACIO_HTM_MD ExportacioHTM[N_EXPORTACIONS_MD];
    EXPORTACIO_XML_MD ExportacioXML[N_EXPORTACIONS_MD];
    uint32_t nLanguage;
    IDIOMA_MD *language;
    IDIOMES_MD MDIdiom;
    INTERVAL_DATES dateStamp;
    uint32_t nOrganismes;
    RESPONSABLE *Organismes;
    uint8_t reservat[8];
};

// ---- Distribution ([DISTRIBUTION_INFO])

struct PROCES_COMANDA_MD
{
    CADENA_MULTIIDIOMA fees;
    DATA_HORA plannedAvailableDateTime;
    CADENA_MULTIIDIOMA orderingInstructions;
    CADENA_MULTIIDIOMA turnaround;
};

struct SUPORT_MD
{
    uint8_t name; // row of the medium list
    uint32_t volumes;
    CADENA_MULTIIDIOMA mediumNote;
};

struct OPCIO_TRANSFERENCIA_MD
{
    CADENA_MULTIIDIOMA unitsOfDistribution;
    double transferSize;
    uint32_t nOnlineResource;
    RECURS_EN_LINIA *onlineResource;
    SUPORT_MD *medium; // owned
};

struct FORMAT_DISTRIBUCIO_MD
{
    CADENA_MULTIIDIOMA name;
    char *version;
    char *amendmentNumber;
    CADENA_MULTIIDIOMA normaFormat; // the standard the format follows
    char *fileDecompressionTechnique;
};

struct DISTRIBUIDOR_MD
{
    RESPONSABLE distribuidor;
    uint32_t nOrderProcess;
    PROCES_COMANDA_MD *OrderProcess;
    uint32_t nTransferOptions;
    OPCIO_TRANSFERENCIA_MD *TransferOptions;
    uint32_t nFormats;
    FORMAT_DISTRIBUCIO_MD *Formats;
    uint8_t origen;
};

// ---- Database layer and donor

#define CAPA_BD_MD_SDE 1
#define CAPA_BD_MD_SDO 2

// The spatial-database layer the record describes; the descriptor (CAPA_SDE or CAPA_SDO) owned.
struct CAPA_BD_MD
{
    uint8_t tipus;
    void *capa;
};

// The file that lends this layer its metadata ([DONA_METADADES]).
struct DONANT_MD
{
    char NomFitxer[MIDA_CAMI];
    uint8_t TipusDonaMetaDades; // 1 a point table ("Tipus_BDPNT_f")
};

// ---- The record

struct METADADES_CAPA
{
    char FileIdentifier[MIDA_FILE_IDENTIFIER_MD];
    char FitxerRELPropi[MIDA_CAMI];
    char *BD_Documental;
    char Id_BD_Documental[MIDA_ID_BD_DOCUMENTAL_MD];
    CAPA_BD_MD *CapaBD;
    uint8_t hierarchyLevel;
    uint8_t hierarchyLevelName;
    DONANT_MD *DonaMetaDades;
    char parentIdentifierFile[MIDA_CAMI];
    char parentFileIdentifier[MIDA_FILE_IDENTIFIER_MD];
    char parentCode[MIDA_TEXT_MD];
    char parentCodeSpace[MIDA_TEXT_MD];
    uint8_t ReservatPares;
    IDENTIFICACIO_MD Identificacio;
    DESCRIPCIO_GENERAL_MD DescripcioGeneral;
    SIST_REF_HORITZONTAL SistRefHoritzontal;
    SIST_REF_VERTICAL SistRefVertical;
    AMBIT Ambit;
    TAULA_BD TaulaBD;
    QUALITAT_MD Qualitat;
    METAMETADADES_MD MetaMetaDades;
    uint32_t nDistribuidors;
    DISTRIBUIDOR_MD *Distribuidors;
    // The four parent slots, allocated together; a slot is in use when its name is not empty.
    // Parent records have no parents of their own.
    char (*NomsRelPares)[MIDA_CAMI];
    METADADES_CAPA *MetaDadesPares;
};

// ---- Construction

// A new record with the initial values, or null after message 264.
METADADES_CAPA *CreaMetaDades();
// Every byte 0, then the initial values; the language list ends holding the code of slot 0.
void InicialitzaMetaDades(METADADES_CAPA *md);
void InicialitzaIdentificacioMD(IDENTIFICACIO_MD *identificacio);
// Each presence bit takes bit 0 of the value; every origin marker is cleared.
void AssignaBitsCodisMD(CATEGORIES_TEMATIQUES_MD *categories, uint32_t valor);
void InicialitzaMetaMetaDades(METAMETADADES_MD *metametadades);
// The four parent records and names, all zero. 0 done; 1 for a null record or out of memory
// (message 264; nothing allocated).
int ReservaMetaDadesPares(METADADES_CAPA *md);
// The name the settings reader calls it by.
inline int AssignaParesMD(METADADES_CAPA *md)
{
    return ReservaMetaDadesPares(md);
}

// ---- Release

// Releases what the record owns and frees it; null does nothing.
void AlliberaMetaDades(METADADES_CAPA *md);
// Releases everything the record owns and leaves it reusable (and empty, so that releasing
// twice does no harm); BUIDA_MD_SENSE_PARES leaves the parents alone.
void BuidaMetaDades(METADADES_CAPA *md, uint32_t opcions);
// For each slot whose name is not empty, the parent record released (BUIDA_MD_SENSE_PARES) and,
// when asked, the name emptied; nothing when either array is null.
void AlliberaMetaDadesPares(METADADES_CAPA *pares, char (*noms)[MIDA_CAMI], bool buida_noms);
// The parent slots of a record given up: each slot released, both arrays freed and both of the
// record's pointers (`*pares`, `*noms`) set null. `opcions` is reserved (0).
void AlliberaParesMD(METADADES_CAPA **pares, char (**noms)[MIDA_CAMI], uint32_t opcions);
// Gives back the layer's pool connection (SDE), closes and frees the descriptor; the holder is
// then empty. A holder without descriptor is left unchanged.
void AlliberaCapaBDMD(CAPA_BD_MD *capa_bd);

void AlliberaIdentificacioMD(IDENTIFICACIO_MD *identificacio);
void AlliberaTaulaTipusParaulesClau(IDENTIFICACIO_MD *identificacio);
void AlliberaDescripcioGeneralMD(DESCRIPCIO_GENERAL_MD *descripcio);
void AlliberaAspectesTecnicsMD(ASPECTES_TECNICS_MD *aspectes);
void AlliberaPlataformaDeAspectesMD(ASPECTES_TECNICS_MD *aspectes);
void AlliberaMantenimentContingut(MANTENIMENT_CONTINGUT *manteniment);
void AlliberaLimitacionsUsMD(RESTRICCIO_MD *restriccio);
void AlliberaRestriccioLegalMD(RESTRICCIO_LEGAL_MD *legal);
void AlliberaRestriccioMD(RESTRICCIO_MD *restriccio);
void AlliberaSistRefsMD(METADADES_CAPA *md);
void AlliberaSistRefHoritzontalMD(SIST_REF_HORITZONTAL *sistema);
void AlliberaSistRefVerticalMD(SIST_REF_VERTICAL *sistema);
void AlliberaMetaMetaDadesMD(METAMETADADES_MD *metametadades);
void AlliberaExportacioHTMMD(EXPORTACIO_HTM_MD *exportacio);
void AlliberaExportacioXMLMD(EXPORTACIO_XML_MD *exportacio);
void AlliberaDistribuidorsMD(DISTRIBUIDOR_MD **distribuidors, uint32_t *n);
void AlliberaDistribuidorMD(DISTRIBUIDOR_MD *distribuidor);
void AlliberaCadenaMultiidiomaMD(CADENA_MULTIIDIOMA *cadena);
