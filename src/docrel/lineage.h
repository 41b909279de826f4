// The lineage of a layer: its statement and sources description, and a tree of processing steps
// and source data sets of any depth (a source has a lineage of its own, an input or output of a
// step may be a data set with its own lineage). Records, ownership, deep copies, releases that
// leave empty records behind, and the origin marks that keep records taken over from elsewhere
// out of a layer's own file.
#pragma once

#include "general/dates.h"
#include "general/multilingual_text.h"
#include "general/paths.h"
#include "rel/citation.h"
#include "settings/responsible_parties.h"

#include <cstdint>

// Copy flag: the processes and sources travel with the copy.
#define COPIA_LLINATGE_AMB_PROCESSOS 0x1000000u

#define MIDA_NOM_TOLERANCIA 21
#define MIDA_IDENTIFICADOR_ES 48
#define MIDA_VALOR_CURT_ES 48
#define MIDA_UNITATS_ES 66

// Value types of an input or output.
#define TIPUS_VALOR_ES_CAP 0
#define TIPUS_VALOR_ES_TEXT 'C'
#define TIPUS_VALOR_ES_ENTER 'N'
#define TIPUS_VALOR_ES_REAL 'F'
#define TIPUS_VALOR_ES_LOGIC 'L'
#define TIPUS_VALOR_ES_FONT 'S'

struct FONT_LLINATGE;
struct PROCES_LLINATGE;

// A level of the tree: the processes in recording order and the sources it lists.
struct NIVELL_LLINATGE
{
    uint32_t nProcessos;
    PROCES_LLINATGE *proces;
    uint32_t nFonts;
    FONT_LLINATGE *font;
};

struct TOLERANCIA_PROCES
{
    char nom[MIDA_NOM_TOLERANCIA];
    double valor; // negative values are not written
};

// One parameter of a step ("INOUT").
struct ENTRADA_SORTIDA_PROCES
{
    char identificador[MIDA_IDENTIFICADOR_ES];
    uint8_t sentit;     // 0 input, 1 output, 2 both
    uint8_t TipusValor; // TIPUS_VALOR_ES_*
    char *ValorLlarg;   // owned: the value when it has 48 characters or more
    char valor[MIDA_VALOR_CURT_ES];
    char unitats[MIDA_UNITATS_ES]; // "?" unknown
    FONT_LLINATGE *font;           // owned, type 'S' only; null is the layer itself
};

struct PROCES_LLINATGE
{
    uint32_t nOrganismes;
    RESPONSABLE *organisme;
    char *history;
    char *purpose;
    INTERVAL_DATES date;
    uint32_t nTolerancies;
    TOLERANCIA_PROCES *tolerancia;
    char NomFitxer[MIDA_CAMI]; // the program that ran the step; empty when unknown
    CITACIO_MD *SoftwareReference;
    char *runTimeParameters;
    uint32_t nEntradesSortides;
    ENTRADA_SORTIDA_PROCES *EntradaSortida;
    uint8_t marca; // origin mark, 0 for a process created or read here
};

struct FONT_LLINATGE
{
    char AssociatRel[MIDA_CAMI]; // the ".rel" holding the source's own lineage, empty when inline
    char NomFitxer[MIDA_CAMI];   // the source's data file
    NIVELL_LLINATGE nivell;
    uint8_t marca;
};

struct LLINATGE
{
    CADENA_MULTIIDIOMA LineageStatement;
    uint8_t OrigenLineageStatement;
    CADENA_MULTIIDIOMA DescripcioFonts;
    uint8_t OrigenDescripcioFonts;
    NIVELL_LLINATGE nivell;
};

// The quality and lineage block of a metadata record.
struct QUALITAT_MD
{
    LLINATGE llinatge;
};

// Copies (0 done, 1 failure after message 264); the destination owns nothing beforehand and
// after a failure holds only complete copies with correct counts.
int CopiaLlinatge(LLINATGE *desti, const LLINATGE *font, uint32_t flags);
int CopiaLlinatgeMetaDades(LLINATGE *desti, const LLINATGE *font, uint32_t flags);
int CopiaProcessos(PROCES_LLINATGE **desti, uint32_t *n_desti, const PROCES_LLINATGE *font, uint32_t n);
int CopiaFonts(FONT_LLINATGE **desti, uint32_t *n_desti, const FONT_LLINATGE *font, uint32_t n);
int CopiaProcesLlinatge(PROCES_LLINATGE *desti, const PROCES_LLINATGE *font);
int CopiaEntradesSortides(ENTRADA_SORTIDA_PROCES **desti, uint32_t *n_desti,
                          const ENTRADA_SORTIDA_PROCES *font, uint32_t n);
int CopiaEntradaSortida(ENTRADA_SORTIDA_PROCES *desti, const ENTRADA_SORTIDA_PROCES *font);
int CopiaFontLlinatge(FONT_LLINATGE *desti, const FONT_LLINATGE *font);
// Appends copies of the source's top-level processes after the destination's (no sources).
int AfegeixProcessosLlinatge(const LLINATGE *font, LLINATGE *desti);
// The quality and lineage block: its lineage, copied as CopiaLlinatgeMetaDades does.
int CopiaQualitatMD(QUALITAT_MD *desti, const QUALITAT_MD *font, uint32_t flags);

// Releases; each leaves null pointers and zero counts, so releasing twice does nothing.
void AlliberaLlinatge(LLINATGE *llinatge);
void AlliberaLlinatgeMetaDades(LLINATGE *llinatge);
void AlliberaNivellLlinatge(NIVELL_LLINATGE *nivell);
void AlliberaProcessos(PROCES_LLINATGE **processos, uint32_t *n);
void AlliberaFonts(FONT_LLINATGE **fonts, uint32_t *n);
void AlliberaEntradesSortides(ENTRADA_SORTIDA_PROCES **entrades, uint32_t *n);
void AlliberaProcesLlinatge(PROCES_LLINATGE *proces);
void AlliberaEntradaSortida(ENTRADA_SORTIDA_PROCES *entrada);
void AlliberaFontLlinatge(FONT_LLINATGE *font);
void AlliberaQualitatMD(QUALITAT_MD *qualitat);

// Origin marks of a process, of a source, or of every process and source of a lineage, each
// with everything below it.
void MarcaProces(PROCES_LLINATGE *proces, uint8_t marca);
void MarcaFont(FONT_LLINATGE *font, uint8_t marca);
void MarcaLlinatge(LLINATGE *llinatge, uint8_t marca);
