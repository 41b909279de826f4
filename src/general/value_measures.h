// Measures over a list of values (counts, mean, variance, mode, Shannon index, quartiles,
// median, percentiles, deviation about the median) and over a list of texts, as the zonal
// statistics use them. Most share the shape (count, values, out, flags) -> 0 ok, 1 failure.
// Several sort or partly reorder the caller's array.
#pragma once

#include <cstdint>

typedef int (*FUNCIO_MESURA_NUMERICA)(uint32_t n, double *valors, double *resultat, uint32_t flags);
typedef int (*FUNCIO_MESURA_TEXTOS)(uint32_t n, char **textos, char **resultat);

// A heap copy of a text result: 0, or 1 without memory.
int DonaTextMesura(const char *text, char **resultat);

// Flags of the selection-based positions.
#define MESURA_ALTERNA 1        // flip the choice of middle value before use
#define MESURA_VALOR_INFERIOR 2 // take the lower middle value
#define MESURA_VALOR_SUPERIOR 4 // take the upper middle value
#define MESURA_PROMITJA 8       // average the two middle values
// Flag of CalculaRang: count both ends (range + 1).
#define MESURA_RANG_INCLOU_EXTREMS 4

// Averaging of the two middle values in the sort-based positions; set by the aggregation
// drivers. 0 at start.
extern uint8_t PROMITJA_VALORS_CENTRALS;
// Puts the averaging flag and every alternating choice back to their start values.
void ReiniciaEstatMesures();

int CalculaMitjana(uint32_t n, double *valors, double *resultat, uint32_t flags = 0);
int CalculaVariancia(uint32_t n, double *valors, double *resultat, uint32_t flags = 0);
int CalculaDesviacioEstandard(uint32_t n, double *valors, double *resultat, uint32_t flags = 0);
int CalculaVarianciaDeMitjana(uint32_t n, const double *valors, double *resultat, double mitjana);
int CalculaSumatori(uint32_t n, double *valors, double *resultat, uint32_t flags = 0);
// The out value must hold a start value, lowered (raised) by each value.
int CalculaMinim(uint32_t n, double *valors, double *resultat, uint32_t flags = 0);
int CalculaMaxim(uint32_t n, double *valors, double *resultat, uint32_t flags = 0);
int CalculaRang(uint32_t n, double *valors, double *resultat, uint32_t flags = 0);
int CalculaModa(uint32_t n, double *valors, double *resultat, uint32_t flags = 0);
int CalculaPercentModa(uint32_t n, double *valors, double *resultat, uint32_t flags = 0);
int CalculaIndexShannon(uint32_t n, double *valors, double *resultat, uint32_t flags = 0);

// Positions by sorting. The percentile takes its fraction (0 to 1) from *resultat.
int CalculaPrimerQuartilOrdenat(uint32_t n, double *valors, double *resultat, uint32_t flags = 0);
int CalculaMedianaOrdenada(uint32_t n, double *valors, double *resultat, uint32_t flags = 0);
int CalculaTercerQuartilOrdenat(uint32_t n, double *valors, double *resultat, uint32_t flags = 0);
int CalculaPercentilOrdenat(uint32_t n, double *valors, double *resultat, uint32_t flags = 0);

// Positions by selection, with the MESURA_ flags. The percentile takes its fraction from
// *resultat.
int CalculaMediana(uint32_t n, double *valors, double *resultat, uint32_t flags);
int CalculaPrimerQuartil(uint32_t n, double *valors, double *resultat, uint32_t flags);
int CalculaTercerQuartil(uint32_t n, double *valors, double *resultat, uint32_t flags);
int CalculaPercentil(uint32_t n, double *valors, double *resultat, uint32_t flags);

int CalculaDesviacioAbsolutaMediana(uint32_t n, double *valors, double *resultat, uint32_t flags);
int CalculaDesviacioAbsolutaDeMediana(uint32_t n, const double *valors, double *resultat, double mediana);
double ValorAbsolut(double x);

int DonaValorUnicDouble(uint32_t n, const double *valors, double *resultat);
int DonaValorUnicByte(uint32_t n, const uint8_t *valors, uint8_t *resultat);
int DonaPrimerValorDouble(uint32_t n, const double *valors, double *resultat);
int DonaPrimerValorByte(uint32_t n, const uint8_t *valors, uint8_t *resultat);

// Text measures: the result is a new heap text (free) owned by the caller. 0 done, 1 out of
// memory or an empty list.
int CalculaModaTextos(uint32_t n, char **textos, char **resultat);
int CalculaPercentModaTextos(uint32_t n, char **textos, char **resultat);
int CalculaIndexShannonTextos(uint32_t n, char **textos, char **resultat);
int CalculaMinimTextos(uint32_t n, char **textos, char **resultat);
int CalculaMaximTextos(uint32_t n, char **textos, char **resultat);
int CalculaPrimerQuartilTextos(uint32_t n, char **textos, char **resultat);
int CalculaMedianaTextos(uint32_t n, char **textos, char **resultat);
int CalculaTercerQuartilTextos(uint32_t n, char **textos, char **resultat);
int TextAgregacioNoAplicable(uint32_t n, char **textos, char **resultat);
