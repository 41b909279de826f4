/*
 * Reduces a list of numbers or texts to one measure, handed back through an out pointer, with a
 * return code beside it. The modes, Shannon indices and text measures sort the caller's array
 * first, then walk runs of equal neighbours or read a computed position. Numeric quartiles,
 * medians and percentiles come in two families, one that sorts and one that selects the k-th
 * value. With an even count both may have to choose between two neighbouring values, and that
 * choice is remembered between calls until ReiniciaEstatMesures clears it, so results can depend
 * on earlier calls.
 */
#include "general/value_measures.h"

#include "general/sorting.h"
#include "general/numeric_limits.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Consulted by the sort-based positions; the selection-based ones average when MESURA_PROMITJA is
// in their flags.
uint8_t PROMITJA_VALORS_CENTRALS = 0;

namespace
{
// Marker of a missing result. EsNoValorOInfinit accepts it with either sign and within the
// tolerance of Iguals, not just bit for bit.
const double NO_VALOR = 2.9e+301;
const double EPSILON_DOUBLE = 2.220446e-16;
// With the factor 25 of Iguals this tolerates a relative difference of about 3e-6, against about
// 5.6e-15 for EPSILON_DOUBLE.
const double EPSILON_FLOAT = 1.1920929e-7;
// -1/ln 2: turns a sum of p * ln(p) into bits and makes it positive.
const double MENYS_U_PER_LN2 = -1.4426950408889634;

// Which middle value each position function took last (0 lower, 1 upper).
enum
{
    TRIA_Q1_ORDENAT,
    TRIA_MEDIANA_ORDENADA,
    TRIA_Q3_ORDENAT,
    TRIA_PERCENTIL_ORDENAT,
    TRIA_MEDIANA,
    TRIA_Q1,
    TRIA_Q3,
    TRIA_PERCENTIL,
    N_TRIES
};
// One slot per position function, so alternating one measure does not disturb the sequence of
// another.
uint8_t TRIA_VALOR_CENTRAL[N_TRIES];

enum TIPUS_POSICIO
{
    POSICIO_Q1,
    POSICIO_MEDIANA,
    POSICIO_Q3,
    POSICIO_PERCENTIL
};

// Equal within 25 epsilons of the larger magnitude (an unordered pair counts as equal).
bool Iguals(double a, double b, double epsilon)
{
    // The negated comparison is what makes a NaN equal to anything; written as <= it would be
    // equal to nothing.
    return !(fabs(a - b) > 25.0 * epsilon * MaximDouble(fabs(a), fabs(b)));
}

bool EsNoValorOInfinit(double v)
{
    // Through Iguals a NaN also answers true here, so a NaN position is reported as a failure.
    return Iguals(v, NO_VALOR, EPSILON_DOUBLE) || Iguals(v, -NO_VALOR, EPSILON_DOUBLE) || std::isinf(v);
}

void OrdenaValors(uint32_t n, double *valors)
{
    qsort(valors, n, sizeof(double), ComparaDouble);
}

void OrdenaTextos(uint32_t n, char **textos)
{
    // The elements are pointers: the array is reordered while the texts themselves stay where they
    // are.
    qsort(textos, n, sizeof(char *), ComparaPunterCadenesInsensible);
}

// Walks the sorted values once; calls `tram` with the length and last index of each run of
// neighbours equal within the tolerance.
template <typename IGUALS, typename TRAM> void RecorreTrams(uint32_t n, IGUALS iguals, TRAM tram)
{
    // Needs n >= 1, which the callers check, because the last run is closed at n - 1. Sorted
    // values 1 1 2 2 2 3 give the calls (2, 1), (3, 4) and (1, 5). Values are compared with their
    // neighbour, not with the start of the run, so a run of tiny steps may span more than the
    // tolerance.
    uint32_t llargada = 1;
    for (uint32_t i = 1; i < n; i++)
    {
        if (iguals(i))
            llargada++;
        else
        {
            tram(llargada, i - 1);
            llargada = 1;
        }
    }
    tram(llargada, n - 1);
}

// Index of the last value of the longest run (the earlier run on a tie) and its length.
template <typename IGUALS> uint32_t TramMesLlarg(uint32_t n, IGUALS iguals, uint32_t *millor)
{
    // When no value repeats, no run exceeds the initial length 1 and the answer stays at index 0,
    // the smallest value.
    uint32_t index = 0;
    *millor = 1;
    RecorreTrams(n, iguals,
                 [&](uint32_t llargada, uint32_t darrer)
                 {
                     // The strict comparison keeps the earlier run on a tie: 1 1 2 2 gives index
                     // 1, the value 1.
                     if (llargada > *millor)
                     {
                         *millor = llargada;
                         index = darrer;
                     }
                 });
    return index;
}

template <typename IGUALS> double IndexShannon(uint32_t n, IGUALS iguals)
{
    double h = 0.0;
    RecorreTrams(n, iguals,
                 [&](uint32_t llargada, uint32_t)
                 {
                     // Each run is one category and p its share of the list. Four values in two
                     // runs of two give 2 * 0.5 * ln(0.5) = -0.693, which the final factor turns
                     // into 1 bit.
                     double p = (double)llargada / n;
                     h += p * log(p);
                 });
    return h * MENYS_U_PER_LN2;
}

// 0-based position of a quartile or the median in a sorted list of n values.
uint32_t PosicioOrdenada(TIPUS_POSICIO tipus, uint32_t n)
{
    // Needs n >= 1. For n = 8 the positions are 9/4-1 = 1, 9/2-1 = 3 and 27/4-1 = 5. The 64-bit
    // arithmetic keeps n + 1 and its triple from wrapping. The percentile must not come here, as
    // it would fall into the third-quartile branch.
    switch (tipus)
    {
    case POSICIO_Q1:
        // Below three values (n + 1) / 4 is 0 and subtracting 1 would wrap around, hence the fixed
        // first position.
        return n >= 3 ? (uint32_t)(((uint64_t)n + 1) / 4 - 1) : 0;
    case POSICIO_MEDIANA:
        return (uint32_t)(((uint64_t)n + 1) / 2 - 1);
    default:
        return (uint32_t)((3 * ((uint64_t)n + 1)) / 4 - 1);
    }
}

uint32_t PosicioPercentilOrdenat(uint32_t n, double fraccio)
{
    // With n = 10 and fraction 0.5, 11 * 0.5 = 5.5 is cut to 5 and gives index 4. Fraction 1 gives
    // 11, index 10, limited to the last index 9.
    double t = trunc(fabs((n + 1.0) * fraccio));
    double k = t > 0 ? t - 1 : 0;
    return k > n - 1 ? n - 1 : (uint32_t)k;
}

double ValorEnPosicioOrdenada(uint32_t n, const double *valors, uint32_t k, int tria)
{
    // A choice exists just when the count is even and the next value differs; otherwise the stored
    // choice is left as it was.
    if (n % 2 == 0 && k + 1 < n && valors[k + 1] != valors[k])
    {
        if (PROMITJA_VALORS_CENTRALS) return (valors[k] + valors[k + 1]) / 2.0;
        // Flipped before use, so after a reset the upper value comes first: the median of 1 2 3 4
        // answers 3, then 2, then 3 again.
        TRIA_VALOR_CENTRAL[tria] = !TRIA_VALOR_CENTRAL[tria];
        return valors[k + TRIA_VALOR_CENTRAL[tria]];
    }
    return valors[k];
}

int PosicioPerOrdenacio(TIPUS_POSICIO tipus, int tria, uint32_t n, double *valors, double *resultat)
{
    if (n == 0) return 0;
    OrdenaValors(n, valors);
    // For the percentile *resultat is input as well as output, so the position must be worked out
    // before the result overwrites the fraction.
    uint32_t k =
        tipus == POSICIO_PERCENTIL ? PosicioPercentilOrdenat(n, *resultat) : PosicioOrdenada(tipus, n);
    *resultat = ValorEnPosicioOrdenada(n, valors, k, tria);
    return 0;
}

int PosicioPerSeleccio(TIPUS_POSICIO tipus, int tria, uint32_t n, double *valors, double *resultat,
                       uint32_t flags)
{
    if (n == 0) return 1;
    // A reference into the shared state: a lower or upper flag also fixes the choice for later
    // calls that carry neither flag. The lower flag wins if both are given.
    uint8_t &triat = TRIA_VALOR_CENTRAL[tria];
    if (flags & MESURA_VALOR_INFERIOR)
        triat = 0;
    else if (flags & MESURA_VALOR_SUPERIOR)
        triat = 1;

    uint32_t k;
    if (tipus == POSICIO_PERCENTIL)
    {
        // Scaled by n, not n + 1 as in the sorting family: n = 10 with fraction 0.5 gives t = 5
        // and k = 4. The limit of 4294967294 keeps the later k + 1 from wrapping to 0, which would
        // pass the k + 1 < n tests.
        double t = trunc(fabs(n * *resultat));
        if (t == n) triat = 0;
        // A fraction above 1 points beyond the list; the selection then gives the no-value.
        k = t > 0 ? (t - 1 > 4294967294.0 ? 4294967294u : (uint32_t)(t - 1)) : 0;
    }
    else
        k = PosicioOrdenada(tipus, n);

    double valor;
    if (n % 2 == 1)
        valor = SeleccionaKEssim(n, valors, k);
    else
    {
        // Runs after the lower and upper flags, so MESURA_VALOR_INFERIOR with MESURA_ALTERNA ends
        // up taking the upper value. A percentile at the end of the list has no upper neighbour
        // and does not use up a flip.
        if ((flags & MESURA_ALTERNA) && (tipus != POSICIO_PERCENTIL || k < n - 1)) triat = !triat;
        if (flags & MESURA_PROMITJA)
        {
            valor = SeleccionaKEssim(n, valors, k);
            if (k + 1 < n) valor = (valor + SeleccionaKEssim(n, valors, k + 1)) / 2.0;
        }
        else
        {
            // No upper value beyond the end of the list: the k-th alone.
            uint32_t posicio = k + 1 < n ? k + triat : k;
            valor = SeleccionaKEssim(n, valors, posicio);
        }
    }
    *resultat = valor;
    // The value is stored even when the code is 1, so callers must test the code before using it.
    return EsNoValorOInfinit(valor) ? 1 : 0;
}

int FormataText(double valor, char **resultat)
{
    // The longest finite double in %f has 309 integer digits, a point, 6 decimals and a sign, 317
    // characters, so it fits.
    char text[400];
    snprintf(text, sizeof(text), "%f", valor);
    return DonaTextMesura(text, resultat);
}

int TextEnPosicio(TIPUS_POSICIO tipus, uint32_t n, char **textos, char **resultat)
{
    if (n == 0) return 1;
    OrdenaTextos(n, textos);
    // An even count takes the lower middle text without alternating or averaging: four texts give
    // index 1 for the median.
    return DonaTextMesura(textos[PosicioOrdenada(tipus, n)], resultat);
}

bool TextosIguals(char **textos, uint32_t i)
{
    // Needs i >= 1. Using the comparator of the sort guarantees that texts it calls equal stand
    // next to each other.
    return ComparaPunterCadenesInsensible(&textos[i], &textos[i - 1]) == 0;
}
} // namespace

int DonaTextMesura(const char *text, char **resultat)
{
    char *copia = strdup(text);
    // On failure *resultat keeps its old value, so it must not be freed unless the code was 0.
    if (copia == nullptr) return 1;
    *resultat = copia;
    return 0;
}

void ReiniciaEstatMesures()
{
    // Call this before a series that has to be repeatable; otherwise the first even-count position
    // depends on what ran before.
    PROMITJA_VALORS_CENTRALS = 0;
    memset(TRIA_VALOR_CENTRAL, 0, sizeof(TRIA_VALOR_CENTRAL));
}

int CalculaMitjana(uint32_t n, double *valors, double *resultat, uint32_t)
{
    // An empty list still writes 0.0, unlike the variance, which leaves the out value alone.
    if (n == 0)
    {
        *resultat = 0.0;
        return 1;
    }
    double suma = 0.0;
    for (uint32_t i = 0; i < n; i++)
        suma += valors[i];
    *resultat = suma / n;
    return 0;
}

int CalculaVarianciaDeMitjana(uint32_t n, const double *valors, double *resultat, double mitjana)
{
    if (n == 0) return 1;
    double suma = 0.0;
    // Divides by n, not n - 1: the values 2 and 4 with mean 3 give (1 + 1) / 2 = 1.
    for (uint32_t i = 0; i < n; i++)
        suma += (mitjana - valors[i]) * (mitjana - valors[i]);
    *resultat = suma / n;
    return 0;
}

int CalculaVariancia(uint32_t n, double *valors, double *resultat, uint32_t)
{
    if (n == 0) return 1;
    double mitjana;
    CalculaMitjana(n, valors, &mitjana);
    return CalculaVarianciaDeMitjana(n, valors, resultat, mitjana);
}

int CalculaDesviacioEstandard(uint32_t n, double *valors, double *resultat, uint32_t)
{
    double variancia;
    if (CalculaVariancia(n, valors, &variancia) != 0) return 1;
    *resultat = sqrt(variancia);
    return 0;
}

int CalculaSumatori(uint32_t n, double *valors, double *resultat, uint32_t)
{
    double suma = 0.0;
    for (uint32_t i = 0; i < n; i++)
        suma += valors[i];
    *resultat = suma;
    return 0;
}

int CalculaMinim(uint32_t n, double *valors, double *resultat, uint32_t)
{
    for (uint32_t i = 0; i < n; i++)
    {
        // The start value takes part in the comparison, so it remains the result if no value is
        // lower or the list is empty.
        if (valors[i] < *resultat) *resultat = valors[i];
    }
    return 0;
}

int CalculaMaxim(uint32_t n, double *valors, double *resultat, uint32_t)
{
    for (uint32_t i = 0; i < n; i++)
    {
        if (valors[i] > *resultat) *resultat = valors[i];
    }
    return 0;
}

int CalculaRang(uint32_t n, double *valors, double *resultat, uint32_t flags)
{
    if (n == 0) return 1;
    // Seeding both ends with a real value keeps an arbitrary start value out of the range. Values
    // 2 and 5 give 3, or 4 with the flag, which shares its number with MESURA_VALOR_SUPERIOR.
    double minim = valors[0], maxim = valors[0];
    CalculaMinim(n, valors, &minim);
    CalculaMaxim(n, valors, &maxim);
    *resultat = maxim - minim + ((flags & MESURA_RANG_INCLOU_EXTREMS) ? 1.0 : 0.0);
    return 0;
}

int CalculaModa(uint32_t n, double *valors, double *resultat, uint32_t)
{
    if (n == 0) return 1;
    OrdenaValors(n, valors);
    uint32_t millor;
    uint32_t index = TramMesLlarg(
        n, [&](uint32_t i) { return Iguals(valors[i], valors[i - 1], EPSILON_DOUBLE); }, &millor);
    *resultat = valors[index];
    return 0;
}

int CalculaPercentModa(uint32_t n, double *valors, double *resultat, uint32_t)
{
    if (n == 0) return 1;
    OrdenaValors(n, valors);
    uint32_t millor;
    // The wider float tolerance can join values that CalculaModa keeps apart, so the share may
    // belong to a longer run than the mode's.
    TramMesLlarg(
        n, [&](uint32_t i) { return Iguals(valors[i], valors[i - 1], EPSILON_FLOAT); }, &millor);
    *resultat = 100.0 / n * millor;
    return 0;
}

int CalculaIndexShannon(uint32_t n, double *valors, double *resultat, uint32_t)
{
    if (n == 0) return 1;
    OrdenaValors(n, valors);
    *resultat = IndexShannon(n, [&](uint32_t i) { return Iguals(valors[i], valors[i - 1], EPSILON_FLOAT); });
    return 0;
}

int CalculaPrimerQuartilOrdenat(uint32_t n, double *valors, double *resultat, uint32_t)
{
    return PosicioPerOrdenacio(POSICIO_Q1, TRIA_Q1_ORDENAT, n, valors, resultat);
}

int CalculaMedianaOrdenada(uint32_t n, double *valors, double *resultat, uint32_t)
{
    return PosicioPerOrdenacio(POSICIO_MEDIANA, TRIA_MEDIANA_ORDENADA, n, valors, resultat);
}

int CalculaTercerQuartilOrdenat(uint32_t n, double *valors, double *resultat, uint32_t)
{
    return PosicioPerOrdenacio(POSICIO_Q3, TRIA_Q3_ORDENAT, n, valors, resultat);
}

int CalculaPercentilOrdenat(uint32_t n, double *valors, double *resultat, uint32_t)
{
    return PosicioPerOrdenacio(POSICIO_PERCENTIL, TRIA_PERCENTIL_ORDENAT, n, valors, resultat);
}

int CalculaMediana(uint32_t n, double *valors, double *resultat, uint32_t flags)
{
    return PosicioPerSeleccio(POSICIO_MEDIANA, TRIA_MEDIANA, n, valors, resultat, flags);
}

int CalculaPrimerQuartil(uint32_t n, double *valors, double *resultat, uint32_t flags)
{
    return PosicioPerSeleccio(POSICIO_Q1, TRIA_Q1, n, valors, resultat, flags);
}

int CalculaTercerQuartil(uint32_t n, double *valors, double *resultat, uint32_t flags)
{
    return PosicioPerSeleccio(POSICIO_Q3, TRIA_Q3, n, valors, resultat, flags);
}

int CalculaPercentil(uint32_t n, double *valors, double *resultat, uint32_t flags)
{
    return PosicioPerSeleccio(POSICIO_PERCENTIL, TRIA_PERCENTIL, n, valors, resultat, flags);
}

int CalculaDesviacioAbsolutaDeMediana(uint32_t n, const double *valors, double *resultat, double mediana)
{
    if (n == 0) return 1;
    *resultat = 0.0;
    if (EsNoValorOInfinit(mediana)) return 1;
    double suma = 0.0;
    for (uint32_t i = 0; i < n; i++)
        suma += fabs(mediana - valors[i]);
    *resultat = suma / n;
    return 0;
}

int CalculaDesviacioAbsolutaMediana(uint32_t n, double *valors, double *resultat, uint32_t flags)
{
    if (n == 0) return 1;
    *resultat = 0.0;
    double mediana;
    // Uses the same stored choice as CalculaMediana, so with alternation each of the two affects
    // the other. Any reordering of the values does not matter to the sum that follows.
    if (CalculaMediana(n, valors, &mediana, flags) != 0) return 1;
    // The mean of the distances to the median, not their median: 1 2 6 has median 2 and gives (1 +
    // 0 + 4) / 3 = 1.67.
    return CalculaDesviacioAbsolutaDeMediana(n, valors, resultat, mediana);
}

double ValorAbsolut(double x)
{
    return fabs(x);
}

int DonaValorUnicDouble(uint32_t n, const double *valors, double *resultat)
{
    if (n != 1) return 1;
    *resultat = valors[0];
    return 0;
}

int DonaValorUnicByte(uint32_t n, const uint8_t *valors, uint8_t *resultat)
{
    if (n != 1) return 1;
    *resultat = valors[0];
    return 0;
}

int DonaPrimerValorDouble(uint32_t n, const double *valors, double *resultat)
{
    if (n == 0) return 1;
    *resultat = valors[0];
    return 0;
}

int DonaPrimerValorByte(uint32_t n, const uint8_t *valors, uint8_t *resultat)
{
    if (n == 0) return 1;
    *resultat = valors[0];
    return 0;
}

int CalculaModaTextos(uint32_t n, char **textos, char **resultat)
{
    if (n == 0) return 1;
    OrdenaTextos(n, textos);
    uint32_t millor;
    uint32_t index = TramMesLlarg(
        n, [&](uint32_t i) { return TextosIguals(textos, i); }, &millor);
    // The copy is of the last text in the winning run; if the comparator equates different
    // spellings, which one stands last depends on the sort.
    return DonaTextMesura(textos[index], resultat);
}

int CalculaPercentModaTextos(uint32_t n, char **textos, char **resultat)
{
    if (n == 0) return 1;
    OrdenaTextos(n, textos);
    uint32_t millor;
    TramMesLlarg(
        n, [&](uint32_t i) { return TextosIguals(textos, i); }, &millor);
    return FormataText(100.0 / n * millor, resultat);
}

int CalculaIndexShannonTextos(uint32_t n, char **textos, char **resultat)
{
    if (n == 0) return 1;
    OrdenaTextos(n, textos);
    return FormataText(IndexShannon(n, [&](uint32_t i) { return TextosIguals(textos, i); }), resultat);
}

int CalculaMinimTextos(uint32_t n, char **textos, char **resultat)
{
    if (n == 0) return 1;
    OrdenaTextos(n, textos);
    return DonaTextMesura(textos[0], resultat);
}

int CalculaMaximTextos(uint32_t n, char **textos, char **resultat)
{
    if (n == 0) return 1;
    OrdenaTextos(n, textos);
    return DonaTextMesura(textos[n - 1], resultat);
}

int CalculaPrimerQuartilTextos(uint32_t n, char **textos, char **resultat)
{
    return TextEnPosicio(POSICIO_Q1, n, textos, resultat);
}

int CalculaMedianaTextos(uint32_t n, char **textos, char **resultat)
{
    return TextEnPosicio(POSICIO_MEDIANA, n, textos, resultat);
}

int CalculaTercerQuartilTextos(uint32_t n, char **textos, char **resultat)
{
    return TextEnPosicio(POSICIO_Q3, n, textos, resultat);
}

int TextAgregacioNoAplicable(uint32_t, char **, char **resultat)
{
    // Keeps the ownership rule of the other text measures: the caller frees this result too.
    return DonaTextMesura("", resultat);
}
