// The extent of a layer or of a raster band (AMBIT): its envelope and tolerance, the linear maps
// between a reference envelope and it, geographic identifiers, description, scene centre,
// principal point, global extent, content dates and temporal quality. Each item is followed by
// its hierarchical-level byte: 0 for a value of the record itself, which alone is written.
#pragma once

#include "docrel/quality_trees.h"
#include "general/dates.h"
#include "general/multilingual_text.h"
#include "refsys/envelope.h"

#include <cstdint>

#define N_TRANSFORMACIONS_AMBIT 8
#define MIDA_CODI_GEOGRAFIC_AMBIT 60
#define MIDA_CENTRE_ESCENA_AMBIT 70

struct AMBIT
{
    ENVOLUPANT EXTENT;
    uint8_t NivellJerarquicEXTENT;
    double toler_env;
    uint8_t NivellJerarquicToler;
    // Scale x, offset x, scale y, offset y from this extent to the reference envelope, then the
    // same from the reference envelope to this extent; a zero scale stands for the identity.
    double transformacio[N_TRANSFORMACIONS_AMBIT];
    char GeographicIdentifierCode[N_IDIOMES_CADENA_MULTIIDIOMA][MIDA_CODI_GEOGRAFIC_AMBIT];
    uint8_t NivellJerarquicGeographicIdentifierCode; // origin; ORIGEN_MD_TALL: names of the aggregated sheets
    CADENA_MULTIIDIOMA description;
    uint8_t NivellJerarquicDescription;
    char CentreEscenaNominal[MIDA_CENTRE_ESCENA_AMBIT];
    uint8_t NivellJerarquicCentreEscena;
    double CartographicPrincipalPointOfSymmetry[3]; // x, y, z; 2.9e+301 none
    uint8_t NivellJerarquicPrincipalPoint;
    ENVOLUPANT AmbitGlobal; // MinXGlobal, MaxXGlobal, MinYGlobal, MaxYGlobal
    uint8_t NivellJerarquicAmbitGlobal;
    uint32_t nContentDate;
    INTERVAL_DATES *ContentDate;
    uint8_t NivellJerarquicContentDate;
    ARBRE_QUALITAT QualitatTemporal; // "TEMPORAL:QUALITY"
    uint8_t NivellJerarquicQualitatTemporal;
};

// Clears the extent and sets its defaults: empty envelope, principal point without value.
void InicialitzaAmbit(AMBIT *ambit);
// Deep copy into a destination that owns nothing. 0 done; 1 when the description or the quality
// tree cannot be copied (message 264). Content dates that cannot be copied are left out without
// failing the copy.
int CopiaAmbit(AMBIT *desti, const AMBIT *font);
// Empties the envelope and releases the description, the content dates and the temporal
// quality; the other fields keep their values.
void AlliberaAmbit(AMBIT *ambit);
// 1 when the two extents differ, 0 when equal (two nulls are equal).
int ComparaAmbits(const AMBIT *a, const AMBIT *b);
inline int ComparaAmbit(const AMBIT *a, const AMBIT *b)
{
    return ComparaAmbits(a, b);
}
// Fills the eight transforms between the reference envelope and the extent's envelope. An axis
// that cannot be mapped (either envelope empty or not finite, the reference without width or
// height, a result out of range) gets zeros: the identity. 0.
int CalculaTransfEnvolupants(const ENVOLUPANT *referencia, AMBIT *ambit);
