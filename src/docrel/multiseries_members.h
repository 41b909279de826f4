// The check of one member layer of a multiseries against the Multiseries, Series and Sheets
// Tables and against its own metadata (its parent, the aggregation links to its series and its
// sheet, and the identifiers of those ".rel" files). Every problem found is a bit of a mask;
// one report lists them all. Nothing is changed.
#pragma once

#include <cstdint>

// Problems of the member check.
#define ERR_MULTISERIE_SENSE_MEMORIA 0x1u
#define ERR_MULTISERIE_NO_LLEGIBLE 0x2u
#define ERR_MULTISERIE_FORMAT 0x4u
#define ERR_MULTISERIE_CAPA_SENSE_REGISTRE 0x8u
#define ERR_MULTISERIE_CAPA_MULTIREGISTRE 0x10u
#define ERR_MULTISERIE_SERIE_SENSE_REGISTRE 0x20u
#define ERR_MULTISERIE_SERIE_MULTIREGISTRE 0x40u
#define ERR_MULTISERIE_FULL_SENSE_REGISTRE 0x80u
#define ERR_MULTISERIE_FULL_MULTIREGISTRE 0x100u
#define ERR_MULTISERIE_ID_SERIE_TAULA 0x200u
#define ERR_MULTISERIE_ID_FULL_TAULA 0x400u
#define ERR_MULTISERIE_SENSE_AGREGACIO 0x800u
#define ERR_MULTISERIE_ID_SERIE_AGREGACIO 0x1000u
#define ERR_MULTISERIE_ID_FULL_AGREGACIO 0x2000u
#define ERR_MULTISERIE_SERIE_DIFERENT 0x4000u
#define ERR_MULTISERIE_FULL_DIFERENT 0x8000u

// Checks the member whose data file is `fitxer`. The problem mask; 0 when everything agrees or
// when the member names no parent. With `mostra`, the report of the problems is shown.
uint32_t ComprovaTaulesMultiserie(const char *fitxer, uint8_t mostra);
// Shows, when `mascara` is not 0 and `mostra` is set, the report of the problems of the member
// `membre` (or null); `fitxer` (or null) is the file the blocking problem concerns. Returns the
// mask.
uint32_t InformaErrorsMultiserie(uint32_t mascara, uint8_t mostra, const char *membre, const char *fitxer);
