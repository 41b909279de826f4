// The in-memory descriptors of a DBF table (BASE_DADES_XP) and of its fields (CAMP_BD_XP): how
// they are built, copied, compared and released. The descriptor mirrors the file header, says how
// the data file is reached and carries what the table's ".rel" adds to each field.
#pragma once

#include "dbf/field_quality_trees.h"
#include "dbf/table_handle_types.h"
#include "general/file_state.h"
#include "general/memory_file.h"
#include "general/multilingual_text.h"
#include "general/paths.h"
#include "general/statistics.h"

#include <cstdint>
#include <cstdio>

// As a field number: no field. As the link-field argument of the accessors: the table itself.
#define MAX_TIPUS_NUMERADOR_CAMP_DBF 0xFFFFFFFFu

// Sizes of the text members.
#define MIDA_NOM_CAMP_DBF 129
#define MIDA_NOM_CAMP_DBF_CLASSIC 11
#define MIDA_DESCRIPCIO_CAMP_DBF 360
#define N_IDIOMES_DESCRIPCIO_CAMP_DBF 4
#define MIDA_UNITATS_CAMP_DBF 66
#define MIDA_CERTIFICAT_DBF 160

// Header version bytes.
#define VERSIO_DBF_CLASSICA 3
#define VERSIO_DBF_ESTESA 0x90

// Values of CAMP_BD_XP::visible.
#define CAMP_DBF_OCULT 0
#define CAMP_DBF_VISIBLE 1
#define CAMP_DBF_LINK_REL1 2
#define CAMP_DBF_LINK_REL4 3

// Bytes of CAMP_BD_XP::reserved_2 (descriptor bytes 18-30): the 32-bit width of a 'C' field of an
// extended file at 3-6, the long-name offset at 7-10 and the long-name length at 11.
#define RESERVAT2_AMPLADA_ESTESA 3
#define RESERVAT2_OFFSET_NOM_LLARG 7
#define RESERVAT2_LONGITUD_NOM_LLARG 11

struct CAMP_BD_XP;

// Entries of the relational index of a REL1 link, in locked global blocks. Text keys ('C', 'D',
// 'L') point into one value block, which the first entry always addresses (so the block is
// freed through it); numeric keys ('N') hold the value, 2.9e+301 for a blank one.
struct ENTRADA_INDEX_RELACIONAL_TEXT
{
    uint32_t registre;
    char *valor;
};
struct ENTRADA_INDEX_RELACIONAL_NUMERIC
{
    uint32_t registre;
    double valor;
};

// The associated table of a REL1 link field (CAMP_BD_XP::visible 2).
struct TAULA_ASSOCIADA_REL1
{
    char *NomFitxer; // owned path of the associated table
    FILE *pf;
    ESTAT_FITXER EstatFitxer;
    char Certificat[MIDA_CERTIFICAT_DBF];
    // MAX_TIPUS_NUMERADOR_CAMP_DBF: this field opened the file and owns its index; otherwise the
    // field of the same table that owns them.
    uint32_t CampQueTeFitxerObert;
    uint32_t nregistres;
    uint32_t BytesPerRegistre;
    uint32_t ncamps;
    CAMP_BD_XP *Camp; // locked global block of ncamps descriptors
    uint32_t OffsetPrimerRegistre;
    uint32_t CampClau;     // key field of the associated table
    void *IndexRelacional; // ENTRADA_INDEX_RELACIONAL_* array, or null
    uint8_t PucFerCercaBinaria;
    uint8_t JocCaracters;
};

struct CAMP_BD_XP
{
    char NomCamp[MIDA_NOM_CAMP_DBF];
    char NomCampClassic[MIDA_NOM_CAMP_DBF_CLASSIC];
    char TipusCamp;
    uint8_t decimals;
    uint32_t BytesPerCamp;
    uint32_t BytesAcumulats; // offset inside the record; the deletion byte is offset 0
    CADENA_MULTIIDIOMA separador;
    char descripcio[N_IDIOMES_DESCRIPCIO_CAMP_DBF][MIDA_DESCRIPCIO_CAMP_DBF];
    uint8_t visible;
    uint8_t simbolitzable;
    int32_t CampDescripcioLink;
    uint32_t EsLink;
    uint32_t EsEmbed;
    uint32_t EsExpressio;
    uint8_t NivellJerarquic;
    TAULA_ASSOCIADA_REL1 TaulaAssociadaREL1;
    uint32_t NTaulesAssociades;
    TAULA_BD *TaulaAssociada;   // owned array of a REL4 link
    uint8_t TractamentVariable; // 0 not set, 1 categorical, 2 ordinal, 3 quantitative
    char unitats[MIDA_UNITATS_CAMP_DBF];
    uint8_t MostrarUnitats;
    char DefinicioNoData[MIDA_UNITATS_CAMP_DBF];
    ARBRE_QUALITAT ParametresQualitat; // owned quality measures of the field
    uint8_t AmpladaDesitjada;
    uint8_t AmpladaOriginalDesitjada;
    uint8_t reserved_1[4];  // descriptor bytes 12-15
    uint8_t reserved_2[13]; // descriptor bytes 18-30
    uint8_t MDX_camp;       // descriptor byte 31
    uint8_t TipusCampGeoTopo;
    uint8_t color;
    ESTADISTIQUES_BASIQUES estadistiques;
    char TaulaOrigen[MIDA_CAMI];
};

struct BASE_DADES_XP
{
    char NomFitxer[MIDA_CAMI];
    uint32_t EsTaulaTemporal;
    ESTAT_FITXER EstatFitxer;
    char Certificat[MIDA_CERTIFICAT_DBF];
    FILE *pf;
    FITXER_MEMORIA *FitxerMemoria;
    uint32_t ModeAcces; // 0 through pf, 1 through FitxerMemoria
    uint8_t JocCaracters;
    char ModeLectura[4];
    uint32_t nregistres;
    uint32_t BytesPerRegistre;
    uint32_t ncamps;
    CAMP_BD_XP *Camp;
    uint32_t OffsetPrimerRegistre;
    uint32_t IdGrafic;
    uint32_t IdEntitat;
    uint16_t any;
    uint8_t mes;
    uint8_t dia;
    uint8_t versio;
    uint8_t reserved_1[2];
    uint8_t transaction_flag;
    uint8_t encryption_flag;
    uint8_t dbf_on_a_LAN[12];
    uint8_t MDX_flag;
    uint8_t reserved_2[2];
    uint32_t CampQueTeFitxerObert;
    uint32_t CampRelacional;
    void *IndexRelacional;
    uint8_t PucFerCercaBinaria;
};

// Flags of ComparaBDXP and ComparaCampBDXP.
#define COMPARA_BDXP_ESTRUCTURA 1
#define COMPARA_BDXP_ESTRUCTURA_LAXA 2
#define COMPARA_BDXP_AMB_ID_GRAFIC 4
#define COMPARA_BDXP_INFORMA 8

// Construction.
void InicialitzaCampBDXP(CAMP_BD_XP *camp);
CAMP_BD_XP *CreaCampsBDXP(uint32_t n);
BASE_DADES_XP *CreaBDXPBuida(uint32_t n);
BASE_DADES_XP *CreaBDXP(uint32_t n);
// 1 done, 0 refused (an invalid name; the field is left untouched).
int AssignaCampBDXP(CAMP_BD_XP *camp, const char *nom, const char *descripcio, char tipus, uint32_t amplada,
                    uint8_t decimals, uint8_t visible);

// Copy: 0 done, 1 failed.
int CopiaCampBDXP(CAMP_BD_XP *desti, const CAMP_BD_XP *font);
int CopiaBDXP(BASE_DADES_XP *desti, const BASE_DADES_XP *font);

// Comparison: 0 equal, 1 different.
int ComparaBDXP(const BASE_DADES_XP *a, const BASE_DADES_XP *b, uint8_t flags);
int ComparaCampBDXP(const CAMP_BD_XP *a, const CAMP_BD_XP *b, uint8_t flags);
void MostraDiferenciaBDXP(const char *cami_a, const char *cami_b, const char *text);

// Release.
void AlliberaCampBDXP(CAMP_BD_XP *camp);
void BuidaCampBDXP(CAMP_BD_XP *camp);
void AlliberaCampsBDXP(BASE_DADES_XP *bd);
void AlliberaBDXP(BASE_DADES_XP *bd);
void DestrueixBDXP(BASE_DADES_XP *bd);
void AlliberaBDXPAmbAssociades(BASE_DADES_XP *bd);

// The variable treatment a field of the type takes when none is set: 3 for 'N', 1 for every other
// letter.
uint8_t DonaTractamentVariableDefecte(char tipus);

// Search.
uint32_t CercaCampTipusGeoTopoBDXP(const BASE_DADES_XP *bd, uint8_t codi);

// Releases what the REL1 block of one link field owns (the associated path, the separators and
// the field array; the file and the relational index when the field owns them) and empties it.
void BuidaTaulaAssociadaREL1(CAMP_BD_XP *camp);
// Closes the associated files that the table's link fields own and clears every link stream.
void TancaFitxersREL1BDXP(BASE_DADES_XP *bd);

// The table handles of a REL4 link are copied, compared and released by the table handle
// (odbc/table_handle.cpp), which registers these operations here as the program starts; a field
// can hold handles only once that unit is part of the program, so until it registers the lists
// are empty and there is nothing to copy, compare or release.
struct OPERACIONS_TAULES_CAMP_BDXP
{
    int (*CopiaTaulesAssociades)(TAULA_BD **desti, uint32_t *n_desti, const TAULA_BD *font, uint32_t n);
    int (*ComparaTaulaBD)(const TAULA_BD *a, const TAULA_BD *b, uint8_t flags);
    void (*AlliberaTaulaBD)(TAULA_BD *taula);
};
void RegistraOperacionsTaulesCampBDXP(const OPERACIONS_TAULES_CAMP_BDXP &operacions);
