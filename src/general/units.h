// Linear and areal units of measure: their canonical names and many spellings, conversion
// factors between two unit names and equivalence tests (settings/metric_settings.h reads the
// user's preferred units from the parameter file). Names are Windows-1252 texts compared exactly
// unless stated otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#define N_UNITATS_LONGITUD 15
#define N_UNITATS_AREA 18
#define N_SINONIMS_UNITATS_LONGITUD 68
#define N_SINONIMS_UNITATS_AREA 270
#define MIDA_NOM_UNITAT_PARAMETRES 66

struct SINONIM_UNITAT
{
    const char *nom;
    uint8_t index; // index of the canonical unit
};

extern const char *const NOMS_UNITATS_LONGITUD[N_UNITATS_LONGITUD];
// Row: unit converted from; column: unit converted to.
extern const double FACTORS_UNITATS_LONGITUD[N_UNITATS_LONGITUD][N_UNITATS_LONGITUD];
extern const SINONIM_UNITAT SINONIMS_UNITATS_LONGITUD[N_SINONIMS_UNITATS_LONGITUD];
extern const char *const NOMS_UNITATS_AREA[N_UNITATS_AREA];
// How many of each areal unit make one square metre.
extern const double UNITATS_AREA_PER_M2[N_UNITATS_AREA];
extern const SINONIM_UNITAT SINONIMS_UNITATS_AREA[N_SINONIMS_UNITATS_AREA];

// 1 known (a value in `de` units times *factor is the value in `a` units), 0 unknown
// (*factor 1.0).
int DonaFactorUnitatsLongitud(const char *de, double *factor, const char *a);
int DonaFactorUnitatsArea(const char *de, double *factor, const char *a);
bool SonUnitatsLongitudEquivalents(const char *a, const char *b);
bool SonUnitatsAreaEquivalents(const char *a, const char *b);
bool SonUnitatsEquivalents(const char *a, const char *b);
bool SonUnitatsIndefinidesEquivalents(const char *a, const char *b);
bool EsUnitatDesconegudaOPixel(const char *a);
// 1 known (a synonym is replaced by its canonical name), 0 unknown (text unchanged).
int NormalitzaUnitatLongitud(char *nom, size_t mida);
int NormalitzaUnitatArea(char *nom, size_t mida);
int DonaIndexUnitatLongitud(const char *nom, uint8_t *index);
int DonaIndexUnitatArea(const char *nom, uint8_t *index);
// The areal unit of a linear unit ("Km" gives "km\xB2"); 1 known, 0 unknown.
int DonaUnitatAreaDeLongitud(char *desti, const char *unitat_longitud, size_t mida);
const char *DonaSimbolUnitat(const char *nom);
