/*
 * Fills a table of summary measures from an array of numbers or of texts. A constant table,
 * matched to the caller's by position, supplies each entry's name number, functions, kind and
 * starting value. The caller sets flags and percentile parameters, initialises the table, runs one
 * of the calculations, and resets the table before the next set of values, because extremes and
 * sums build on what the entries hold. The count of records examined lives outside the table, in
 * two variables shared by all callers: the first count stored stays until it is explicitly
 * forgotten.
 */
#include "general/aggregation.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Starting minimum, and with its sign changed starting maximum, so the first ordinary value
// replaces both. It remains in the entry when there were no values.
const double NO_VALOR = 2.9e+301;

// Kept apart from the count so that a stored count of 0 also holds against later calls.
bool REGISTRES_EXAMINATS_FIXATS = false;
uint32_t REGISTRES_EXAMINATS = 0;

// What an entry's value holds before any calculation. The quartiles and the median start like the
// minimum, so without data they show the marker rather than a plausible 0.
enum VALOR_INICIAL
{
    INICIAL_ZERO,
    INICIAL_MINIM,
    INICIAL_MAXIM,
    INICIAL_PARAMETRE
};

// What is fixed about one measure; the part that changes from run to run is in ENTRADA_AGREGACIO.
struct DEFINICIO_AGREGACIO
{
    uint16_t nom;
    FUNCIO_MESURA_NUMERICA funcio_numerica;
    FUNCIO_MESURA_TEXTOS funcio_textos;
    VALOR_INICIAL inicial;
    uint32_t tipus; // 0: left as the caller set it
};

// A row's position is its operation number: the rows must stay in the order of the AGREGACIO_
// enumeration, or entries get another measure's name and functions. The last three share one
// function and differ by the percentage held in their entry.
const DEFINICIO_AGREGACIO DEFINICIONS[N_OPERACIONS_AGREGACIO] = {
    {9244, ValorRegistresExaminats, TextRegistresExaminats, INICIAL_ZERO, AGREGACIO_TIPUS_2},
    {9245, ValorRegistresAmbDades, TextRegistresAmbDades, INICIAL_ZERO, AGREGACIO_TIPUS_2},
    {674, ValorPercentDadesValides, TextPercentDadesValides, INICIAL_ZERO, AGREGACIO_TIPUS_2},
    {625, CalculaModa, CalculaModaTextos, INICIAL_ZERO, AGREGACIO_TIPUS_1},
    {637, CalculaPercentModa, CalculaPercentModaTextos, INICIAL_ZERO, AGREGACIO_TIPUS_1},
    {636, CalculaIndexShannon, CalculaIndexShannonTextos, INICIAL_ZERO, AGREGACIO_TIPUS_1},
    {624, CalculaMitjana, TextAgregacioNoAplicable, INICIAL_ZERO, AGREGACIO_TIPUS_1},
    {626, CalculaDesviacioEstandard, TextAgregacioNoAplicable, INICIAL_ZERO, AGREGACIO_TIPUS_1},
    {627, CalculaVariancia, TextAgregacioNoAplicable, INICIAL_ZERO, AGREGACIO_TIPUS_1},
    {628, CalculaSumatori, TextAgregacioNoAplicable, INICIAL_ZERO, AGREGACIO_TIPUS_1},
    {629, CalculaMinim, CalculaMinimTextos, INICIAL_MINIM, AGREGACIO_TIPUS_1},
    {630, CalculaMaxim, CalculaMaximTextos, INICIAL_MAXIM, AGREGACIO_TIPUS_1},
    {631, CalculaRang, TextAgregacioNoAplicable, INICIAL_ZERO, 0},
    {655, CalculaPrimerQuartilOrdenat, CalculaPrimerQuartilTextos, INICIAL_MINIM, AGREGACIO_TIPUS_1},
    {656, CalculaMedianaOrdenada, CalculaMedianaTextos, INICIAL_MINIM, AGREGACIO_TIPUS_1},
    {657, CalculaTercerQuartilOrdenat, CalculaTercerQuartilTextos, INICIAL_MINIM, AGREGACIO_TIPUS_1},
    {673, CalculaDesviacioAbsolutaMediana, TextAgregacioNoAplicable, INICIAL_ZERO, AGREGACIO_TIPUS_1},
    {687, CalculaPercentil, TextAgregacioNoAplicable, INICIAL_PARAMETRE, AGREGACIO_TIPUS_1},
    {689, CalculaPercentil, TextAgregacioNoAplicable, INICIAL_PARAMETRE, AGREGACIO_TIPUS_1},
    {690, CalculaPercentil, TextAgregacioNoAplicable, INICIAL_PARAMETRE, AGREGACIO_TIPUS_1},
};

// For a percentile this reads the entry's parameter, which must therefore be set before the table
// is initialised or reset.
double ValorInicial(const ENTRADA_AGREGACIO &entrada, VALOR_INICIAL inicial)
{
    switch (inicial)
    {
    case INICIAL_MINIM:
        return NO_VALOR;
    case INICIAL_MAXIM:
        return -NO_VALOR;
    case INICIAL_PARAMETRE:
        return entrada.parametre;
    default:
        return 0.0;
    }
}

// The first count wins: after a call with 100, one with 80 still leaves 100.
void FixaRegistresExaminats(uint32_t n)
{
    if (!REGISTRES_EXAMINATS_FIXATS)
    {
        REGISTRES_EXAMINATS = n;
        REGISTRES_EXAMINATS_FIXATS = true;
    }
}

int TextEnter(uint32_t valor, char **resultat)
{
    // The largest 32-bit value has ten digits, so it fits with its terminator.
    char text[16];
    snprintf(text, sizeof(text), "%" PRIu32, valor);
    return DonaTextMesura(text, resultat);
}

// Continues from the values already in the entries; a second run without a reset would add the
// same values to the sum again. A NaN fails both comparisons and leaves the extremes alone, but it
// does carry into the sum.
void AcumulaExtrems(ENTRADA_AGREGACIO *taula, uint32_t n, const double *valors, bool suma)
{
    for (uint32_t i = 0; i < n; i++)
    {
        if (valors[i] < taula[AGREGACIO_MINIM].valor) taula[AGREGACIO_MINIM].valor = valors[i];
        // Not an alternative to the test above: the first value has to become both minimum and
        // maximum.
        if (valors[i] > taula[AGREGACIO_MAXIM].valor) taula[AGREGACIO_MAXIM].valor = valors[i];
        if (suma) taula[AGREGACIO_SUMATORI].valor += valors[i];
    }
}

// Stores a new text in a selected entry, dropping one left from before.
void DesaText(ENTRADA_AGREGACIO &entrada, char *text)
{
    // The entry must hold null or heap text here, so the table has to be initialised before its
    // first calculation.
    free(entrada.text);
    entrada.text = text;
}

// The new text is made before the old one is dropped, so a failure leaves the entry as it was.
int CalculaText(ENTRADA_AGREGACIO &entrada, uint32_t n, char **textos)
{
    char *text = nullptr;
    if (entrada.funcio_textos(n, textos, &text) != 0) return 1;
    DesaText(entrada, text);
    return 0;
}

int CopiaTextEntrada(ENTRADA_AGREGACIO &entrada, const char *font)
{
    char *text = nullptr;
    if (DonaTextMesura(font, &text) != 0) return 1;
    DesaText(entrada, text);
    return 0;
}

bool Seleccionada(const ENTRADA_AGREGACIO &entrada)
{
    return (entrada.flags & AGREGACIO_SELECCIONADA) != 0;
}
} // namespace

// Needed before a new set of records; otherwise its percentage of valid data would still be taken
// over the earlier count.
void ReiniciaRegistresExaminats()
{
    REGISTRES_EXAMINATS_FIXATS = false;
    REGISTRES_EXAMINATS = 0;
}

// Returns the stored count, which is n only if no different count was stored earlier.
int ValorRegistresExaminats(uint32_t n, double *, double *resultat, uint32_t)
{
    FixaRegistresExaminats(n);
    *resultat = REGISTRES_EXAMINATS;
    return 0;
}

int TextRegistresExaminats(uint32_t n, char **, char **resultat)
{
    FixaRegistresExaminats(n);
    return TextEnter(REGISTRES_EXAMINATS, resultat);
}

int ValorRegistresAmbDades(uint32_t n, double *, double *resultat, uint32_t)
{
    *resultat = n;
    return 0;
}

int TextRegistresAmbDades(uint32_t n, char **, char **resultat)
{
    return TextEnter(n, resultat);
}

// Reads the stored count without storing one, so the records examined must be measured first. With
// 40 stored and n = 30 the result is 75; with nothing stored, or 0, it is 0 and the division is
// avoided.
int ValorPercentDadesValides(uint32_t n, double *, double *resultat, uint32_t)
{
    if (!REGISTRES_EXAMINATS_FIXATS || REGISTRES_EXAMINATS == 0)
        *resultat = 0.0;
    else
        *resultat = 100.0 * n / REGISTRES_EXAMINATS;
    return 0;
}

// Same rule as the numeric form, with six decimals: 1 record of 3 gives "33.333333", while the
// case without a count gives a bare "0".
int TextPercentDadesValides(uint32_t n, char **, char **resultat)
{
    if (!REGISTRES_EXAMINATS_FIXATS || REGISTRES_EXAMINATS == 0) return DonaTextMesura("0", resultat);
    char text[400];
    snprintf(text, sizeof(text), "%f", 100.0 * n / REGISTRES_EXAMINATS);
    return DonaTextMesura(text, resultat);
}

// Expects flags and parameters already set by the caller. Texts are nulled without being freed, so
// this is for a new table; one that has been used goes through ReiniciaTaulaAgregacions.
void InicialitzaTaulaAgregacions(ENTRADA_AGREGACIO *taula)
{
    for (uint32_t i = 0; i < N_OPERACIONS_AGREGACIO; i++)
    {
        ENTRADA_AGREGACIO &entrada = taula[i];
        const DEFINICIO_AGREGACIO &definicio = DEFINICIONS[i];
        entrada.operacio = i;
        // Only the kind bits are replaced, so the selection survives: flags 1 with kind 2 become
        // 3, and again 3 if repeated. The range has no kind of its own and keeps the caller's
        // choice.
        if (definicio.tipus != 0)
            entrada.flags = (entrada.flags & ~AGREGACIO_MASCARA_TIPUS) | definicio.tipus;
        entrada.valor = ValorInicial(entrada, definicio.inicial);
        entrada.text = nullptr;
        entrada.nom = definicio.nom;
        entrada.funcio_numerica = definicio.funcio_numerica;
        entrada.funcio_textos = definicio.funcio_textos;
    }
}

// Acts only when `seleccionades` is 1. Entries no longer selected are passed over, so texts should
// be released before the selection is changed.
void AlliberaTextosAgregacions(ENTRADA_AGREGACIO *taula, int seleccionades)
{
    if (seleccionades != 1) return;
    for (uint32_t i = 0; i < N_OPERACIONS_AGREGACIO; i++)
    {
        if (Seleccionada(taula[i]) && taula[i].text != nullptr)
        {
            free(taula[i].text);
            taula[i].text = nullptr;
        }
    }
}

// Keeps flags, names and functions. Percentile entries get their percentage back, which the last
// calculation had overwritten with its result.
void ReiniciaTaulaAgregacions(ENTRADA_AGREGACIO *taula)
{
    AlliberaTextosAgregacions(taula, 1);
    for (uint32_t i = 0; i < N_OPERACIONS_AGREGACIO; i++)
        taula[i].valor = ValorInicial(taula[i], DEFINICIONS[i].inicial);
}

int CalculaAgregacionsComunes(ENTRADA_AGREGACIO *taula, uint32_t registres_examinats, uint32_t n,
                              double *valors, bool amb_moda, uint32_t flags)
{
    taula[AGREGACIO_REGISTRES_EXAMINATS].valor = registres_examinats;
    taula[AGREGACIO_REGISTRES_AMB_DADES].valor = n;
    ValorPercentDadesValides(n, valors, &taula[AGREGACIO_PERCENT_DADES_VALIDES].valor, flags);
    // Without values, the mode, quartiles, median and deviation keep their starting values.
    if (n == 0) return 0;
    if (amb_moda)
    {
        CalculaModa(n, valors, &taula[AGREGACIO_MODA].valor);
        CalculaPercentModa(n, valors, &taula[AGREGACIO_PERCENT_MODA].valor);
        CalculaIndexShannon(n, valors, &taula[AGREGACIO_SHANNON].valor);
    }
    // A setting shared with the measure functions, so it must be set before the quartiles and
    // median are computed; it stays set after the return.
    PROMITJA_VALORS_CENTRALS = (taula[AGREGACIO_PRIMER_QUARTIL].flags & AGREGACIO_TIPUS_1) ? 1 : 0;
    CalculaPrimerQuartilOrdenat(n, valors, &taula[AGREGACIO_PRIMER_QUARTIL].valor);
    if (CalculaMediana(n, valors, &taula[AGREGACIO_MEDIANA].valor, flags) != 0) return 1;
    CalculaTercerQuartilOrdenat(n, valors, &taula[AGREGACIO_TERCER_QUARTIL].valor);
    return CalculaDesviacioAbsolutaMediana(n, valors, &taula[AGREGACIO_DESVIACIO_ABSOLUTA_MEDIANA].valor,
                                           flags);
}

int CalculaAgregacionsNumeriques(ENTRADA_AGREGACIO *taula, uint32_t registres_examinats, uint32_t n,
                                 double *valors, bool amb_moda, uint32_t flags)
{
    AcumulaExtrems(taula, n, valors, true);
    taula[AGREGACIO_RANG].valor = taula[AGREGACIO_MAXIM].valor - taula[AGREGACIO_MINIM].valor;
    // The inclusive count of whole values: from 3 to 7 the range is 4, and 5 with this flag.
    if (taula[AGREGACIO_RANG].flags & AGREGACIO_TIPUS_2) taula[AGREGACIO_RANG].valor += 1.0;

    CalculaAgregacionsComunes(taula, registres_examinats, n, valors, amb_moda, flags);

    if (n > 0)
    {
        // The sum accumulated above gives the mean, which is handed on to the variance.
        double mitjana = taula[AGREGACIO_SUMATORI].valor / n;
        taula[AGREGACIO_MITJANA].valor = mitjana;
        if (CalculaVarianciaDeMitjana(n, valors, &taula[AGREGACIO_VARIANCIA].valor, mitjana) != 0) return 1;
        // A negative or NaN variance leaves the standard deviation at its previous value.
        if (taula[AGREGACIO_VARIANCIA].valor >= 0)
            taula[AGREGACIO_DESVIACIO_ESTANDARD].valor = sqrt(taula[AGREGACIO_VARIANCIA].valor);
    }
    // The value goes in as a percentage and comes out as the percentile: 25 becomes the fraction
    // 0.25, which the call replaces with its result. A percentage outside 0 to 100 is left as it
    // is. Without a reset, a second run would take the old result for a percentage.
    for (uint32_t i = AGREGACIO_PERCENTIL; i <= AGREGACIO_PERCENTIL_SUPERIOR; i++)
    {
        double &valor = taula[i].valor;
        if (valor >= 0 && valor <= 100)
        {
            valor *= 0.01;
            CalculaPercentil(n, valors, &valor, flags);
        }
    }
    return 0;
}

// For values whose order counts but whose differences do not: sum, range, mean, variance, standard
// deviation and percentiles are not touched.
int CalculaAgregacionsOrdinals(ENTRADA_AGREGACIO *taula, uint32_t registres_examinats, uint32_t n,
                               double *valors, bool amb_moda, uint32_t flags)
{
    AcumulaExtrems(taula, n, valors, false);
    CalculaAgregacionsComunes(taula, registres_examinats, n, valors, amb_moda, flags);
    return 0;
}

// Unlike the numeric calculations, computes only the selected entries. On failure it stops,
// keeping the texts already stored.
int CalculaAgregacionsTextos(ENTRADA_AGREGACIO *taula, uint32_t n, char **textos)
{
    // In this order the examined count, if selected, is stored before the percentage reads it.
    for (uint32_t i = AGREGACIO_REGISTRES_EXAMINATS; i <= AGREGACIO_PERCENT_DADES_VALIDES; i++)
    {
        if (Seleccionada(taula[i]) && CalculaText(taula[i], n, textos) != 0) return 1;
    }
    if (n == 0) return 0;
    // Runs before the extremes because it leaves the list sorted, and they are taken from its two
    // ends.
    if (Seleccionada(taula[AGREGACIO_MODA]) && CalculaText(taula[AGREGACIO_MODA], n, textos) != 0) return 1;
    // The list as it stands: sorted only when the mode ran.
    if (Seleccionada(taula[AGREGACIO_MINIM]) && CopiaTextEntrada(taula[AGREGACIO_MINIM], textos[0]) != 0)
        return 1;
    if (Seleccionada(taula[AGREGACIO_MAXIM]) && CopiaTextEntrada(taula[AGREGACIO_MAXIM], textos[n - 1]) != 0)
        return 1;
    // The remaining measures that have a text form; entries such as the mean or variance get no
    // text here even when selected.
    static const uint32_t resta[] = {AGREGACIO_PERCENT_MODA, AGREGACIO_SHANNON, AGREGACIO_PRIMER_QUARTIL,
                                     AGREGACIO_MEDIANA, AGREGACIO_TERCER_QUARTIL};
    for (uint32_t i : resta)
    {
        if (Seleccionada(taula[i]) && CalculaText(taula[i], n, textos) != 0) return 1;
    }
    return 0;
}
