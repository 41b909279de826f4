// The eight reference-system tables (seven DBF tables and "valprj.ini"), each an installed
// master file "m_" plus its name and, for most, a user file "u_" plus its name, held in memory
// for the whole process; and the one question the subsystem asks them: what field F holds in the
// row of table T whose key is K, from the master file, the definitions embedded in a layer's
// ".rel", or the user file, in that order.
#pragma once

#include "dbf/dbf_descriptors.h"

#include <cstddef>
#include <cstdint>

// Table numbers.
#define TAULA_SR_GEODES 0
#define TAULA_SR_DATUM 1
#define TAULA_SR_PARDTM 2
#define TAULA_SR_ELLIP 3
#define TAULA_SR_PARPRJ 4
#define TAULA_SR_PRJ 5
#define TAULA_SR_IDOFIC 6
#define TAULA_SR_VALPRJ 7
#define N_TAULES_SIST_REF 8

// Flags of LlegeixCampSistRef.
#define CERCA_SR_MESTRE 1u
#define CERCA_SR_USUARI 2u
#define CERCA_SR_INSENSIBLE 64u
#define CERCA_SR_ALT 128u
// The usual combinations.
#define CERCA_SR_ID_GEODES (CERCA_SR_MESTRE | CERCA_SR_USUARI | CERCA_SR_INSENSIBLE)
#define CERCA_SR_MESTRE_USUARI (CERCA_SR_MESTRE | CERCA_SR_USUARI)

// Which file HiHaTaulaSistRef asks about.
#define FITXER_SR_MESTRE 1u
#define FITXER_SR_USUARI 2u

// Results of ObreTaulaSistRef.
#define TAULA_SR_OBERTA 0
#define TAULA_SR_SENSE_MESTRE 1
#define TAULA_SR_SENSE_USUARI 2

// Occurrence that asks for the one row of a key.
#define OCURRENCIA_SR_UNICA (-1)

// Section of a ".rel" that embeds reference-system definitions.
#define SECCIO_REL_SIST_REF_HORITZONTAL "SPATIAL_REFERENCE_SYSTEM:HORIZONTAL"

struct TAULA_SIST_REF
{
    const char *NomFitxer;
    const char *CampClau; // null for the INI file
    char *CamiMestre;
    BASE_DADES_XP *TaulaMestre;
    char **RegistresMestre; // one pointer per record into one block
    char *CamiUsuari;
    BASE_DADES_XP *TaulaUsuari;
    char **RegistresUsuari;
    uint32_t PermetUsuari;
};

extern TAULA_SIST_REF TAULES_SIST_REF[N_TAULES_SIST_REF];

// 0 (TAULA_SR_OBERTA) when the master file and, where allowed, the user file are loaded; 1
// without the master file, 2 without the user file. Each file is loaded once per process.
int ObreTaulaSistRef(uint32_t taula);
// 1 when the file asked for (FITXER_SR_MESTRE, else FITXER_SR_USUARI) is loaded, else 0.
int HiHaTaulaSistRef(uint32_t taula, uint32_t quin);

// The central lookup: the field `camp` of the row whose key (or `camp_cerca`) is `valor_clau`:
// the one row (ocurrencia -1) or the (n+1)-th matching one. The answer is copied into `desti`
// (at most `mida` characters of a DBF field, `desti` holding mida + 1; at most mida - 1 from an
// INI file) and returned; null when no source answers.
char *LlegeixCampSistRef(char *desti, size_t mida, const char *camp, const char *valor_clau,
                         int32_t ocurrencia, uint32_t taula, const char *camp_cerca, const char *rel,
                         uint32_t flags);

// Rows of a loaded file whose field equals the value (already formatted as stored), or begins
// with the prefix. 0 done (*indexos a new array, null when nothing matched), 1 out of memory.
// A field that runs past the record (a damaged header) matches no row and reads as the empty
// text.
int CercaRegistresSistRef(const BASE_DADES_XP *bd, char *const *registres, uint32_t camp, const char *valor,
                          uint32_t *n_trobats, uint32_t **indexos, bool insensible);
// With `insensible` the prefix is compared ignoring case.
int CercaRegistresSistRefPerPrefix(const BASE_DADES_XP *bd, char *const *registres, uint32_t camp,
                                   const char *prefix, uint32_t *n_trobats, uint32_t **indexos,
                                   bool insensible = false);
// At most `mida` characters of a field (desti holds mida + 1), converted to the program's
// character set and trimmed at both ends. 0.
int LlegeixCampRegistreSistRef(const BASE_DADES_XP *bd, char *const *registres, uint32_t camp,
                               uint32_t registre, char *desti, size_t mida);

// A new text: the message's text for "STB#" and a number (the number through `num_missatge`),
// otherwise a copy (number 0). Null only when memory runs out (message 264).
char *DonaDescripcioSTB(const char *text, uint16_t *num_missatge);

// Rewrites the identifier by its official form from "idofic.dbf" (and, with bit 0 of flags, by
// the form "geodes.dbf" stores). 1 rewritten, 0 left.
int DonaIdGeodesOficial(char *id, size_t mida, const char *rel, uint32_t flags);
// Rewrites the identifier by its first alias that begins with the prefix. 1 rewritten, 0 left.
int DonaIdGeodesAlternatiu(char *id, size_t mida, const char *prefix);

// Message 3 naming both files of a table ("m_geodes.dbf or u_geodes.dbf").
void MostraSenseTaulaSistRef(uint32_t taula);
// Message `missatge` formatted with a name and a table file, a line break, and message 1585
// (check the table) with the file.
void MostraErrorTaulaSistRef(uint16_t missatge, const char *nom, const char *fitxer);

// Frees every loaded file; registered to run at process exit.
void TancaTaulesSistRef();
