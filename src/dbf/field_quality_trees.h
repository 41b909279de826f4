// The quality tree a field carries: the records of a tree (parameters, their indicators and the
// measures of each indicator), which DBF fields, ODBC fields and raster bands each hold, so they
// sit with the lowest of them, the DBF layer; and the operations by which the fields below the
// metadata copy, compare and release their trees. The trees are built and read by
// docrel/quality_trees.h, which registers those operations here as the program starts: a field
// can hold measures only once that unit is part of the program, so until it registers every
// tree is empty and the operations have nothing to do.
#pragma once

#include "general/multilingual_values.h"

#include <cstdint>

#define MIDA_VALOR_MESURA_QUALITAT 512
#define MIDA_UNITATS_MESURA_QUALITAT 66

struct MESURA_QUALITAT
{
    TEXT_MULTILINGUE nom;
    char TipusValor; // 'C', 'L', 'N', 'F'; 0 when never set
    char valor[MIDA_VALOR_MESURA_QUALITAT];
    char unitats[MIDA_UNITATS_MESURA_QUALITAT]; // "?" for units not given
    uint8_t origen;      // 0 the record's own measure, else the origin code it came from
    uint8_t OrigenValor; // second origin byte (see AfegeixMesuraQualitat)
};

struct INDICADOR_QUALITAT
{
    TEXT_MULTILINGUE nom;
    uint32_t nMesures;
    MESURA_QUALITAT *mesura;
};

struct PARAMETRE_QUALITAT
{
    TEXT_MULTILINGUE nom;
    uint32_t nIndicadors;
    INDICADOR_QUALITAT *indicador;
};

struct ARBRE_QUALITAT
{
    uint32_t nParametres;
    PARAMETRE_QUALITAT *parametre;
};

struct OPERACIONS_ARBRE_QUALITAT
{
    int (*AfegeixArbreQualitat)(ARBRE_QUALITAT *desti, const ARBRE_QUALITAT *font, const uint8_t *origen_forcat);
    int (*SonIgualsQualitats)(const ARBRE_QUALITAT *a, const ARBRE_QUALITAT *b);
    void (*AlliberaArbreQualitat)(ARBRE_QUALITAT *arbre);
};
void RegistraOperacionsArbreQualitat(const OPERACIONS_ARBRE_QUALITAT &operacions);

// The registered operations (see docrel/quality_trees.h for what each does).
int AfegeixArbreQualitatCamp(ARBRE_QUALITAT *desti, const ARBRE_QUALITAT *font);
int SonIgualsQualitatsCamp(const ARBRE_QUALITAT *a, const ARBRE_QUALITAT *b);
void AlliberaArbreQualitatCamp(ARBRE_QUALITAT *arbre);
