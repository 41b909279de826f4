// The ISO 19115 code lists of the metadata (and a few lists of the suite's own built the same
// way) as constant tables, and the lookups between the three faces of an entry: the code written
// in the ".rel" ("%03d"), the row that records keep in memory, and the name. Records hold rows,
// never codes; the text of an entry is its message in the general set.
#pragma once

#include <cstdint>

#define MIDA_NOM_CODI_ISO 33
// Form of a code in a ".rel" file.
#define FORMAT_CODI_ISO "%03d"

struct ENTRADA_CODI_ISO
{
    uint16_t missatge; // the entry's text
    uint8_t codi;      // the number written to files
    char nom[MIDA_NOM_CODI_ISO];
};

// Row counts and default rows. Lists without a default row in their use take row 0.
#define N_FUNCIO_EN_LINIA_ISO 6
#define N_FORMA_PRESENTACIO_ISO 15
#define N_ROL_ISO 14
#define ROL_ISO_PER_DEFECTE 13
#define N_METODE_AVALUACIO_ISO 4
#define N_TIPUS_ASSOCIACIO_ISO 6
#define N_TIPUS_INICIATIVA_ISO 16
#define N_CLASSIFICACIO_ISO 5
#define N_TIPUS_CONTINGUT_ISO 9
#define N_TIPUS_OBJECTE_GEOMETRIC_ISO 7
#define N_TIPUS_PARAULA_CLAU_ISO 6
#define N_FREQUENCIA_MANTENIMENT_ISO 12
#define N_NOM_SUPORT_ISO 8
#define N_PROGRES_ISO 7
#define N_RESTRICCIO_ISO 9
#define N_NIVELL_JERARQUIC_ISO 2
#define N_TIPUS_REPRESENTACIO_ESPACIAL_ISO 8
#define N_CATEGORIA_TEMATICA_ISO 20
#define N_NIVELL_TOPOLOGIA_ISO 9

extern const ENTRADA_CODI_ISO FUNCIO_EN_LINIA_ISO[N_FUNCIO_EN_LINIA_ISO];     // CI_OnLineFunctionCode
extern const ENTRADA_CODI_ISO FORMA_PRESENTACIO_ISO[N_FORMA_PRESENTACIO_ISO]; // CI_PresentationFormCode
extern const ENTRADA_CODI_ISO ROL_ISO[N_ROL_ISO];                             // CI_RoleCode (+91, 92)
extern const ENTRADA_CODI_ISO METODE_AVALUACIO_ISO[N_METODE_AVALUACIO_ISO];   // DQ_EvaluationMethodTypeCode
extern const ENTRADA_CODI_ISO TIPUS_ASSOCIACIO_ISO[N_TIPUS_ASSOCIACIO_ISO];   // DS_AssociationTypeCode
extern const ENTRADA_CODI_ISO TIPUS_INICIATIVA_ISO[N_TIPUS_INICIATIVA_ISO];   // DS_InitiativeTypeCode
extern const ENTRADA_CODI_ISO CLASSIFICACIO_ISO[N_CLASSIFICACIO_ISO];         // MD_ClassificationCode
extern const ENTRADA_CODI_ISO TIPUS_CONTINGUT_ISO[N_TIPUS_CONTINGUT_ISO];     // the suite's content kinds
extern const ENTRADA_CODI_ISO
    TIPUS_OBJECTE_GEOMETRIC_ISO[N_TIPUS_OBJECTE_GEOMETRIC_ISO];                 // MD_GeometricObjectTypeCode
extern const ENTRADA_CODI_ISO TIPUS_PARAULA_CLAU_ISO[N_TIPUS_PARAULA_CLAU_ISO]; // MD_KeywordTypeCode
extern const ENTRADA_CODI_ISO
    FREQUENCIA_MANTENIMENT_ISO[N_FREQUENCIA_MANTENIMENT_ISO];               // MD_MaintenanceFrequencyCode
extern const ENTRADA_CODI_ISO NOM_SUPORT_ISO[N_NOM_SUPORT_ISO];             // MD_MediumNameCode (part)
extern const ENTRADA_CODI_ISO PROGRES_ISO[N_PROGRES_ISO];                   // MD_ProgressCode
extern const ENTRADA_CODI_ISO RESTRICCIO_ISO[N_RESTRICCIO_ISO];             // MD_RestrictionCode
extern const ENTRADA_CODI_ISO NIVELL_JERARQUIC_ISO[N_NIVELL_JERARQUIC_ISO]; // MD_ScopeCode (two values)
extern const ENTRADA_CODI_ISO TIPUS_REPRESENTACIO_ESPACIAL_ISO[N_TIPUS_REPRESENTACIO_ESPACIAL_ISO];
extern const ENTRADA_CODI_ISO CATEGORIA_TEMATICA_ISO[N_CATEGORIA_TEMATICA_ISO]; // MD_TopicCategoryCode
extern const ENTRADA_CODI_ISO NIVELL_TOPOLOGIA_ISO[N_NIVELL_TOPOLOGIA_ISO];     // MD_TopologyLevelCode

// Code to row: the first row whose code equals the code taken whole (a value above 255, or a
// negative number read from a file, matches none); the default row when none does.
uint8_t CercaIndexCodiISO(uint32_t codi, const ENTRADA_CODI_ISO *taula, uint32_t n_files,
                          uint8_t per_defecte);
// Row to code: the code of the row, or of the default row for a row at or past the count.
uint8_t DonaCodiISODeIndex(uint32_t fila, const ENTRADA_CODI_ISO *taula, uint32_t n_files,
                           uint8_t per_defecte);
// Name to row: the first row whose name equals the text without regard to case; the default row
// when none does (also for a null text).
uint8_t CercaIndexNomISO(const char *nom, const ENTRADA_CODI_ISO *taula, uint32_t n_files,
                         uint8_t per_defecte);

// The lists that the metadata reads and writes, with their table, count and default row fixed.
uint8_t DonaIndexFuncioEnLinia(uint32_t codi);
uint8_t DonaCodiFuncioEnLinia(uint32_t fila);
uint8_t DonaIndexRol(uint32_t codi);
uint8_t DonaCodiRol(uint32_t fila);
uint8_t DonaIndexNomSuport(uint32_t codi);
uint8_t DonaCodiNomSuport(uint32_t fila);
uint8_t DonaIndexTipusAssociacio(uint32_t codi);
uint8_t DonaCodiTipusAssociacio(uint32_t fila);
uint8_t DonaIndexTipusIniciativa(uint32_t codi);
uint8_t DonaCodiTipusIniciativa(uint32_t fila);
uint8_t DonaIndexNivellJerarquic(uint32_t codi);
uint8_t DonaCodiNivellJerarquic(uint32_t fila);
uint8_t DonaIndexTipusContingut(uint32_t codi);
uint8_t DonaCodiTipusContingut(uint32_t fila);
uint8_t DonaIndexFrequenciaManteniment(uint32_t codi);
uint8_t DonaCodiFrequenciaManteniment(uint32_t fila);
uint8_t DonaIndexFormaPresentacio(uint32_t codi);
uint8_t DonaIndexMetodeAvaluacio(uint32_t codi);
uint8_t DonaCodiMetodeAvaluacio(uint32_t fila);
