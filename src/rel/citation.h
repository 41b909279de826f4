// Citations of metadata (ISO 19115 CI_Citation): titles, dates, edition, identifiers, parties
// and details; held by the software reference of a lineage process. The alternative titles and
// the code/codeSpace identifiers are also the record's.
#pragma once

#include "general/dates.h"
#include "general/multilingual_text.h"
#include "settings/responsible_parties.h"

#include <cstdint>

#define MIDA_TEXT_MD 255
#define MIDA_ISBN_MD 21

// One alternative title ("AlternateTitle" numbered).
struct TITOL_ALTERNATIU_MD
{
    char text[MIDA_TEXT_MD];
    uint8_t documental; // 1: taken from the documentary database
    uint8_t origen;
};

// An identifier: "code" and "codeSpace" and the origin byte after them.
struct CODI_IDENTIFICACIO_MD
{
    char code[MIDA_TEXT_MD];
    char codeSpace[MIDA_TEXT_MD];
    uint8_t origen;
};

struct CITACIO_MD
{
    char Titol[N_IDIOMES_CADENA_MULTIIDIOMA][MIDA_TEXT_MD];
    uint8_t OrigenTitol;
    uint32_t nAlternateTitle;
    TITOL_ALTERNATIU_MD *AlternateTitle;
    INTERVAL_DATES CreationDate;
    uint32_t nActualizationDate;
    INTERVAL_DATES *ActualizationDate;
    uint32_t nPublicationDate;
    INTERVAL_DATES *PublicationDate;
    uint8_t OrigenDates;
    INTERVAL_DATES EditionDate;
    char Edition[N_IDIOMES_CADENA_MULTIIDIOMA][MIDA_TEXT_MD];
    uint8_t OrigenEdition;
    uint32_t nIdentificadors;
    CODI_IDENTIFICACIO_MD *identificador;
    uint32_t nOrganismes;
    RESPONSABLE *Organismes;
    uint16_t PresentationFormCode; // one bit for each of the 14 rows of the presentation-form list
    uint8_t OrigenPresentationForm;
    CADENA_MULTIIDIOMA OtherCitationDetails;
    uint8_t OrigenOtherCitationDetails;
    char CollectiveTitle[N_IDIOMES_CADENA_MULTIIDIOMA][MIDA_TEXT_MD];
    uint8_t OrigenCollectiveTitle;
    char ISBN[MIDA_ISBN_MD];
    uint8_t OrigenISBN;
    char ISSN[MIDA_ISBN_MD];
    uint8_t OrigenISSN;
};

// Every text empty, both single dates unset, every list empty, every byte 0; null is ignored.
void InicialitzaCitacioMD(CITACIO_MD *citacio);
// Deep copy into a destination that owns nothing. 0 done, 1 out of memory (message 264; the
// destination holds complete parts only and is released with AlliberaCitacioMD).
int CopiaCitacioMD(CITACIO_MD *desti, const CITACIO_MD *font);
// Releases what the citation owns (not the record itself); lists left empty.
void AlliberaCitacioMD(CITACIO_MD *citacio);
// `code`, `codeSpace` and the byte after them; 1 when either pointer is null.
int CopiaCodiIdentificacioMD(CODI_IDENTIFICACIO_MD *desti, const CODI_IDENTIFICACIO_MD *font);
// A new array of the alternative titles; 0 done (nothing for none), 1 out of memory (message 264).
int CopiaTitolsAlternatiusMD(TITOL_ALTERNATIU_MD **desti, uint32_t *n_desti, const TITOL_ALTERNATIU_MD *font,
                             uint32_t n);
// A new array of intervals for a u32-counted list; 0 done, 1 out of memory (message 264).
int CopiaLlistaIntervalsMD(INTERVAL_DATES **desti, uint32_t *n_desti, const INTERVAL_DATES *font, uint32_t n);
