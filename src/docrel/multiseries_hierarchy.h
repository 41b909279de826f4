// The hierarchy of a multiseries layer held in memory: its member layers (one file each, for one
// theme at one date on one sheet and cut), its series and its sheets, built from the
// Multiseries, Series and Sheets Tables that its ".rel" joins, with the extent of the whole; and
// the choice of the members to draw for a scale, an extent or both.
#pragma once

#include "general/paths.h"
#include "refsys/envelope.h"

#include <cstdint>

#define MIDA_ID_MULTISERIE 255
#define MIDA_SIST_REF_MULTISERIE 80
#define MIDA_UNITATS_MULTISERIE 66
// Scale limits of a member or series that no series ".rel" gives.
#define ESCALA_MINIMA_MULTISERIE_DEFECTE 0.0
#define ESCALA_MAXIMA_MULTISERIE_DEFECTE 900000000.0

// Modes of SeleccionaCapesMultiserie.
#define SELECCIO_MULTISERIE_PER_ESCALA 0
#define SELECCIO_MULTISERIE_PER_AMBIT 1
#define SELECCIO_MULTISERIE_PER_ESCALA_I_AMBIT 2

// A member layer.
struct CAPA_MULTISERIE
{
    char fitxer[MIDA_CAMI]; // absolute path of the member's ".rel"
    char ID_FULL[MIDA_ID_MULTISERIE];
    char ID_TALL[MIDA_ID_MULTISERIE];
    ENVOLUPANT env; // the empty envelope when neither its ".rel" nor its sheet gives one
    char ID_TEMA[MIDA_ID_MULTISERIE];
    char ID_DATA[MIDA_ID_MULTISERIE];
    double EscalaMinima; // from the member's series
    double EscalaMaxima;
};

// A sheet (and cut) of the Sheets Table.
struct FULL_MULTISERIE
{
    char fitxer[MIDA_CAMI]; // absolute path of the sheet's ".rel"
    char ID_FULL[MIDA_ID_MULTISERIE];
    char ID_TALL[MIDA_ID_MULTISERIE];
    ENVOLUPANT env;
};

// A series (one theme at one date) of the Series Table.
struct SERIE_MULTISERIE
{
    char fitxer[MIDA_CAMI]; // absolute path of the series ".rel"
    char ID_TEMA[MIDA_ID_MULTISERIE];
    char ID_DATA[MIDA_ID_MULTISERIE];
    double EscalaMinima;
    double EscalaMaxima;
};

// The arrays are locked global blocks owned by the hierarchy (null when their count is 0).
struct JERARQUIA_MULTISERIE
{
    char cami[MIDA_CAMI]; // the multiseries ".rel"
    uint32_t n_capes;
    CAPA_MULTISERIE *capes; // in the order of the Multiseries Table
    uint32_t n_fulls;
    FULL_MULTISERIE *fulls; // sorted by ID_FULL
    uint32_t n_series;
    SERIE_MULTISERIE *series; // sorted by ID_TEMA
    ENVOLUPANT env;           // union of the members' extents
    ENVOLUPANT env_actual;
    char SistemaReferencia[MIDA_SIST_REF_MULTISERIE]; // HorizontalSystemIdentifier
    char unitats[MIDA_UNITATS_MULTISERIE];
};

// Builds the hierarchy of the multiseries ".rel" `cami` into `jerarquia`, which must be empty
// (zero-filled or emptied). 1 built; 0 not built: the hierarchy is emptied, except for a null
// or unreadable path or a null hierarchy, which leave it untouched.
int ConstrueixJerarquiaMultiserie(const char *cami, JERARQUIA_MULTISERIE *jerarquia);
// Frees the arrays and clears every field (both envelopes all zeros). Nothing for null.
void BuidaJerarquiaMultiserie(JERARQUIA_MULTISERIE *jerarquia);
// The indexes (ascending) of the members to draw, into a new locked global block at `*index`
// (one held there already is freed first; the caller frees the last one; null when none is
// selected) and their count at `*n_index`. Mode 0 by `escala` (a scale denominator), 1 by
// `ambit`, 2 by both. 0 done; 1 for null arguments, no envelope to select by, an unknown mode
// (message 486) or out of memory (message 264).
int SeleccionaCapesMultiserie(const JERARQUIA_MULTISERIE *jerarquia, uint32_t **index, uint32_t *n_index,
                              double escala, const ENVOLUPANT *ambit, int mode);
// Orders of the sheets by ID_FULL and of the series by ID_TEMA, without regard to case.
int ComparaFullPerIdFull(const void *a, const void *b);
int ComparaSeriePerTema(const void *a, const void *b);
// Whether a member is drawn at scale denominator `escala`: the scale lies between its two
// limits, both included, in whichever order they stand.
bool EsEscalaDinsLimitsMultiserie(const CAPA_MULTISERIE *capa, double escala);
// Whether an extent value is a real coordinate: finite and not one of the no-values ±2.9e+301,
// also after a trip through text.
bool EsValorAmbitUsable(double valor);
