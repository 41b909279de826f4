// The partial multiseries table of a multiseries: the member table of a "##Multiserie##" series
// document (the table joined to ID_TEMA of its main table) loaded into memory as rows of theme and
// date key, partial multiseries, number of levels and member file, with every partial
// multiseries checked for one number of levels between 1 and 12. Also the aggregation that ties a
// layer-sheet to a seamless series.
#pragma once

#include <cstdint>

struct METADADES_CAPA;

#define MIDA_CLAU_MULTISERIE_PARCIAL 255
#define MIDA_NOM_MULTISERIE_PARCIAL 255
#define MAX_NIVELLS_MULTISERIE_PARCIAL 12

struct FILA_MULTISERIE_PARCIAL
{
    char clau[MIDA_CLAU_MULTISERIE_PARCIAL];             // ID_TEMA "_" ID_DATA, both trimmed
    char MultiserieParcial[MIDA_NOM_MULTISERIE_PARCIAL]; // empty: none, or the member was rejected
    uint16_t NNivells;                                   // 0: none, not a number, or rejected
    char fitxer[260];                                    // FITXER resolved against the ".rel" folder
};

struct TAULA_MULTISERIE_PARCIAL
{
    char NomFitxer[260];           // the member DBF table
    uint32_t nfiles;               // its number of records
    FILA_MULTISERIE_PARCIAL *fila; // owned; row 0 is the last record of the table
};

// Null without a message of its own when the ".rel" cannot be read, is not a multiseries, names
// no member table or the table cannot be opened; null after message 128 when the table lacks
// ID_TEMA, ID_DATA or FITXER, or after message 264. A partial multiseries whose consecutive rows
// disagree on the number of levels (message 1756), or whose number is 0 or above 12, is told and
// its rows lose their partial name and levels.
TAULA_MULTISERIE_PARCIAL *ConstrueixTaulaMultiserieParcial(const char *rel);
// Null is accepted.
void AlliberaTaulaMultiserieParcial(TAULA_MULTISERIE_PARCIAL *taula);

// For a layer-sheet record ("##CapaFull##" at the layer level): the index of its first
// aggregation of association type 3 (part of a seamless database) that is a series' ".rel";
// -1 otherwise, and for null.
int DonaIndexAgregacioSerieContinua(const METADADES_CAPA *md);
