// Field access and field names. The accessors take (table, link field, field): with the link
// field MAX_TIPUS_NUMERADOR_CAMP_DBF the field is the table's own, otherwise a field of the
// associated table of that REL1 link field. Then the rules for field names (classes,
// corrections, unique names, long names), the sizing of numeric fields and the default display
// width of a field.
#pragma once

#include "dbf/dbf_descriptors.h"

#include <cstdint>

// Name classes of ClasseNomCampDBF.
#define NOM_CAMP_DBF_CLASSIC 0
#define NOM_CAMP_DBF_CLASSIC_MINUSCULES 1
#define NOM_CAMP_DBF_ESTES 2
#define NOM_CAMP_DBF_INVALID 3

// Flags of the name corrections.
#define CORRECCIO_NOM_TALLAT 1
#define CORRECCIO_NOM_CARACTERS 2
#define CORRECCIO_NOM_PRIMER_CARACTER 4

CAMP_BD_XP *DonaPunterCampBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp);
uint32_t DonaAmpladaCampBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp);
char DonaTipusCampBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp);
int8_t DonaDecimalsCampBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp);
uint8_t DonaNDecimalsCampBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp);
uint32_t DonaDesplacamentCampBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp);
uint32_t EsLinkCampBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp);
uint32_t EsEmbedCampBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp);
uint32_t EsExpressioCampBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp);
// Texts in static buffers of their own, valid until the next call of the same accessor; "" for
// a field that cannot be reached.
const char *DonaNomCampBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp, bool oem);
const char *DonaNomCampClassicBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp, bool oem);
const char *DonaDescripcioIdiomaCampBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp, bool oem,
                                         int idioma);
const char *DonaDescripcioCampBDXP(const BASE_DADES_XP *bd, uint32_t link, uint32_t camp, bool oem,
                                   int idioma);

uint32_t DonaIndexCampBDXP(const BASE_DADES_XP *bd, uint32_t link, const char *nom);
// True when the table's own field lies wholly inside the record. A damaged header may describe
// fields that run past the record's end: nothing reads such a field from a record in memory.
bool CampDinsRegistreBDXP(const BASE_DADES_XP *bd, uint32_t camp);
// `desti` holds at least MIDA_CAMI bytes.
char *DonaNomFitxerTaulaBDXP(char *desti, const BASE_DADES_XP *bd, uint32_t link);
uint32_t DonaAmpladaMaximaCampsBDXP(const BASE_DADES_XP *bd, uint32_t link);
int EsTipusCampDBFConegut(char tipus);

// Names.
bool EsCaracterNomCampValid(char c);
int ClasseNomCampDBF(const char *nom);
int EsNomCampClassic(const char *nom);
int TeMinusculesNomCamp(const char *nom);
int SubstitueixCaractersNomCamp(char *nom);
int CorregeixNomCampDBF(char *nom);
int NormalitzaNomCampClassic(char *nom);
int CorregeixNomCampDBFClassic(char *nom);
// 0 unchanged, 1 changed, 2 failed (message 486). `mida_maxima` counts the terminator; 0 is 129.
int FesUnicNomCamp(CAMP_BD_XP *camp, const BASE_DADES_XP *bd, uint8_t conserva_descripcio,
                   uint32_t mida_maxima);

// Long names.
int TeNomsLlargsBDXP(const BASE_DADES_XP *bd);
uint32_t DonaOffsetNomLlargCamp(const CAMP_BD_XP *camp);
void EsborraOffsetNomLlargCamp(BASE_DADES_XP *bd, uint32_t camp);
void EsborraLongitudNomLlargCamp(BASE_DADES_XP *bd, uint32_t camp);
uint8_t FixaLongitudNomLlargCamp(CAMP_BD_XP *camp);
uint32_t CalculaLongitudNomsLlargsBDXP(BASE_DADES_XP *bd);
uint32_t CalculaOffsetPrimerRegistreBDXP(BASE_DADES_XP *bd);

// Numbers.
uint32_t DonaNXifres(uint32_t n);
uint32_t DonaNXifres64(uint64_t n);
int32_t DonaNXifresEnteresRang(int32_t a, int32_t b);
uint32_t CalculaAmpladaCampNumeric(double minim, double maxim, uint8_t *decimals);

// Default display width of a field in characters.
uint32_t CalculaAmpladaVisualCamp(const CAMP_BD_XP *camp);
