/*
 * Recognises length and area units by name and gives the factors between them. A unit's position
 * in its name array is its key: the synonym tables and the factor tables use the same index, so
 * their orders must agree. CercaIndex turns a text into that index, trying the main names before
 * the synonyms, and the factor, equivalence and normalising functions are built on it. Length
 * factors come from a ready-made square table, area factors from a division at each call. All
 * tables are constant, so no call depends on an earlier one.
 */
#include "general/units.h"

#include "general/charsets.h"
#include "general/ini.h"
#include "general/message_format.h"
#include "general/messages.h"
#include "general/profile_values.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cstring>

namespace
{
// Metres in one of each unit, in the order of NOMS_UNITATS_LONGITUD; a new unit needs its place in
// both arrays and in the area tables that follow the same order. The last entry gives a degree one
// fixed length, so a conversion between degrees and metres does not depend on latitude.
constexpr double METRES_UNITATS_LONGITUD[N_UNITATS_LONGITUD] = {
    1e-9,   1e-6,          0.001, 0.01, 0.1, 1, 10, 100, 1000, 0.0254, 0.3048, 0.9144,
    1609.3, // statute mile, as the suite has always taken it
    1852,   111136.5443079};

// A function cannot return a bare array, so the struct carries the table out of ConstrueixFactors.
struct TAULA_FACTORS
{
    double f[N_UNITATS_LONGITUD][N_UNITATS_LONGITUD];
};

// f[i][j] is how many units j make one unit i: from km (8) to m (5) it is 1000 / 1 = 1000, and
// from cm (3) to m it is 0.01. The diagonal is a number divided by itself, exactly 1, which the
// equivalence tests rely on.
constexpr TAULA_FACTORS ConstrueixFactors()
{
    TAULA_FACTORS t{};
    for (int i = 0; i < N_UNITATS_LONGITUD; i++)
        for (int j = 0; j < N_UNITATS_LONGITUD; j++)
            t.f[i][j] = METRES_UNITATS_LONGITUD[i] / METRES_UNITATS_LONGITUD[j];
    return t;
}

// Worked out at compile time, so the public table that FILA fills from it is also constant and
// ready before any start-up code runs.
constexpr TAULA_FACTORS FACTORS = ConstrueixFactors();
} // namespace

// The main names, which normalising writes back in place of a synonym. Elements 0 to 14 of
// NOMS_UNITATS_AREA are these same names with "\xB2" added, and DonaUnitatAreaDeLongitud depends
// on that.
const char *const NOMS_UNITATS_LONGITUD[N_UNITATS_LONGITUD] = {
    "nm", "\xB5m", "mm", "cm", "dm", "m", "dam", "hm", "km", "inch", "ft", "yd", "S.M.", "N.M.", "\xB0"};

// clang-format off
const SINONIM_UNITAT SINONIMS_UNITATS_LONGITUD[N_SINONIMS_UNITATS_LONGITUD] = {
    {"Cm", 3}, {"CM", 3},
    {"Dm", 4}, {"DM", 4},
    {"M", 5}, {"EPSG:9001", 5},
    {"DAm", 6}, {"Dam", 6}, {"DAM", 6}, {"DaM", 6},
    {"Hm", 7}, {"HM", 7},
    {"Km", 8}, {"KM", 8},
    {"inch", 9}, {"inches", 9}, {"polzada", 9}, {"polzades", 9}, {"pulgada", 9},
    {"pulgadas", 9}, {"pz", 9}, {"\"", 9}, {"''", 9},
    {"feet", 10}, {"foot", 10}, {"peu", 10}, {"peus", 10}, {"pie", 10}, {"pies", 10},
    {"'", 10}, {"EPSG:9002", 10},
    {"yard", 11}, {"yards", 11}, {"iarda", 11}, {"iardes", 11}, {"yarda", 11}, {"yardas", 11},
    {"statute mile", 12}, {"statute miles", 12}, {"milla", 12}, {"millas", 12},
    {"milles", 12}, {"mile", 12}, {"miles", 12}, {"milla terrestre", 12},
    {"milles terrestres", 12}, {"millas terrestres", 12}, {"SM", 12}, {"M.T.", 12},
    {"nautical mile", 13}, {"nautical miles", 13}, {"milla n\xE0utica", 13},
    {"milles n\xE0utiques", 13}, {"milla n\xE1utica", 13}, {"millas n\xE1uticas", 13},
    {"NM", 13}, {"M.N.", 13}, {"MN", 13}, {"EPSG:9015", 13},
    {"degree", 14}, {"degrees", 14}, {"grau", 14}, {"graus", 14}, {"grado", 14},
    {"grados", 14}, {"deg", 14}, {"\xF8", 14}, {"g", 14}};
// clang-format on

const char *const NOMS_UNITATS_AREA[N_UNITATS_AREA] = {
    "nm\xB2",   "\xB5m\xB2", "mm\xB2", "cm\xB2",   "dm\xB2",   "m\xB2",    "dam\xB2", "hm\xB2", "km\xB2",
    "inch\xB2", "ft\xB2",    "yd\xB2", "S.M.\xB2", "N.M.\xB2", "\xB0\xB2", "ac",      "a",      "ha"};

// clang-format off
const double UNITATS_AREA_PER_M2[N_UNITATS_AREA] = {
    1e18, 1e12, 1e6, 1e4, 100, 1, 0.01, 0.0001, 1e-6,
    1550.0031000062, 10.763910416709722, 1.1959900463010802, 3.8612327173105923e-07,
    2.9155334959812285e-07, 8.096293112709648e-11,
    0.000247107, 0.01, 0.0001};
// clang-format on

const double FACTORS_UNITATS_LONGITUD[N_UNITATS_LONGITUD][N_UNITATS_LONGITUD] = {
#define FILA(i)                                                                                              \
    {                                                                                                        \
        FACTORS.f[i][0], FACTORS.f[i][1], FACTORS.f[i][2], FACTORS.f[i][3], FACTORS.f[i][4],                 \
            FACTORS.f[i][5], FACTORS.f[i][6], FACTORS.f[i][7], FACTORS.f[i][8], FACTORS.f[i][9],             \
            FACTORS.f[i][10], FACTORS.f[i][11], FACTORS.f[i][12], FACTORS.f[i][13], FACTORS.f[i][14]         \
    }
    FILA(0), FILA(1), FILA(2),  FILA(3),  FILA(4),  FILA(5),  FILA(6), FILA(7),
    FILA(8), FILA(9), FILA(10), FILA(11), FILA(12), FILA(13), FILA(14)
#undef FILA
};

// Each number is a position in NOMS_UNITATS_AREA, so "ares" (16) stands for "a" and "hectares"
// (17) for "ha". CercaIndex runs over the declared count, so entries and count must change
// together. The entry for "\xB0" followed by 2 is written as two literals because a hex escape
// swallows every hex digit after it, and the 2 would become part of the escape.
const SINONIM_UNITAT SINONIMS_UNITATS_AREA[N_SINONIMS_UNITATS_AREA] = {
    {"Cm2", 3},
    {"Cm^2", 3},
    {"sq Cm", 3},
    {"sq. Cm", 3},
    {"sq.Cm", 3},
    {"Cm\xB2", 3},
    {"CM2", 3},
    {"CM^2", 3},
    {"sq CM", 3},
    {"sq. CM", 3},
    {"sq.CM", 3},
    {"CM\xB2", 3},
    {"Dm2", 4},
    {"Dm^2", 4},
    {"sq Dm", 4},
    {"sq. Dm", 4},
    {"sq.Dm", 4},
    {"Dm\xB2", 4},
    {"DM2", 4},
    {"DM^2", 4},
    {"sq DM", 4},
    {"sq. DM", 4},
    {"sq.DM", 4},
    {"DM\xB2", 4},
    {"M2", 5},
    {"M^2", 5},
    {"sq M", 5},
    {"sq. M", 5},
    {"sq.M", 5},
    {"M\xB2", 5},
    {"DAm2", 6},
    {"DAm^2", 6},
    {"sq DAm", 6},
    {"sq. DAm", 6},
    {"sq.DAm", 6},
    {"DAm\xB2", 6},
    {"Dam2", 6},
    {"Dam^2", 6},
    {"sq Dam", 6},
    {"sq. Dam", 6},
    {"sq.Dam", 6},
    {"Dam\xB2", 6},
    {"DAM2", 6},
    {"DAM^2", 6},
    {"sq DAM", 6},
    {"sq. DAM", 6},
    {"sq.DAM", 6},
    {"DAM\xB2", 6},
    {"DaM2", 6},
    {"DaM^2", 6},
    {"sq DaM", 6},
    {"sq. DaM", 6},
    {"sq.DaM", 6},
    {"DaM\xB2", 6},
    {"Hm2", 7},
    {"Hm^2", 7},
    {"sq Hm", 7},
    {"sq. Hm", 7},
    {"sq.Hm", 7},
    {"Hm\xB2", 7},
    {"HM2", 7},
    {"HM^2", 7},
    {"sq HM", 7},
    {"sq. HM", 7},
    {"sq.HM", 7},
    {"HM\xB2", 7},
    {"Km2", 8},
    {"Km^2", 8},
    {"sq Km", 8},
    {"sq. Km", 8},
    {"sq.Km", 8},
    {"Km\xB2", 8},
    {"KM2", 8},
    {"KM^2", 8},
    {"sq KM", 8},
    {"sq. KM", 8},
    {"sq.KM", 8},
    {"KM\xB2", 8},
    {"inch2", 9},
    {"inch^2", 9},
    {"sq inch", 9},
    {"sq. inch", 9},
    {"sq.inch", 9},
    {"inches2", 9},
    {"inches^2", 9},
    {"sq inches", 9},
    {"sq. inches", 9},
    {"sq.inches", 9},
    {"inches\xB2", 9},
    {"polzada2", 9},
    {"polzada^2", 9},
    {"polzada\xB2", 9},
    {"polzades2", 9},
    {"polzades^2", 9},
    {"polzades\xB2", 9},
    {"pulgada2", 9},
    {"pulgada^2", 9},
    {"pulgada\xB2", 9},
    {"pulgadas2", 9},
    {"pulgadas^2", 9},
    {"pulgadas\xB2", 9},
    {"pz2", 9},
    {"pz^2", 9},
    {"pz\xB2", 9},
    {"feet2", 10},
    {"feet^2", 10},
    {"sq feet", 10},
    {"sq. feet", 10},
    {"sq.feet", 10},
    {"feet\xB2", 10},
    {"foot2", 10},
    {"foot^2", 10},
    {"sq foot", 10},
    {"sq. foot", 10},
    {"sq.foot", 10},
    {"foot\xB2", 10},
    {"peu2", 10},
    {"peu^2", 10},
    {"peu\xB2", 10},
    {"peus2", 10},
    {"peus^2", 10},
    {"peus\xB2", 10},
    {"pie2", 10},
    {"pie^2", 10},
    {"pie\xB2", 10},
    {"pies2", 10},
    {"pies^2", 10},
    {"pies\xB2", 10},
    {"yard2", 11},
    {"yard^2", 11},
    {"sq yard", 11},
    {"sq. yard", 11},
    {"sq.yard", 11},
    {"yard\xB2", 11},
    {"yards2", 11},
    {"yards^2", 11},
    {"sq yards", 11},
    {"sq. yards", 11},
    {"sq.yards", 11},
    {"yards\xB2", 11},
    {"iarda2", 11},
    {"iarda^2", 11},
    {"iarda\xB2", 11},
    {"iardes2", 11},
    {"iardes^2", 11},
    {"iardes\xB2", 11},
    {"yarda2", 11},
    {"yarda^2", 11},
    {"yarda\xB2", 11},
    {"yardas2", 11},
    {"yardas^2", 11},
    {"yardas\xB2", 11},
    {"statute mile2", 12},
    {"statute mile^2", 12},
    {"sq statute mile", 12},
    {"sq. statute mile", 12},
    {"sq.statute mile", 12},
    {"statute mile\xB2", 12},
    {"statute miles2", 12},
    {"statute miles^2", 12},
    {"sq statute miles", 12},
    {"sq. statute miles", 12},
    {"sq.statute miles", 12},
    {"statute miles\xB2", 12},
    {"milla2", 12},
    {"milla^2", 12},
    {"milla\xB2", 12},
    {"millas2", 12},
    {"millas^2", 12},
    {"millas\xB2", 12},
    {"milles2", 12},
    {"milles^2", 12},
    {"milles\xB2", 12},
    {"mile2", 12},
    {"mile^2", 12},
    {"sq mile", 12},
    {"sq. mile", 12},
    {"sq.mile", 12},
    {"mile\xB2", 12},
    {"miles2", 12},
    {"miles^2", 12},
    {"sq miles", 12},
    {"sq. miles", 12},
    {"sq.miles", 12},
    {"miles\xB2", 12},
    {"milla terrestre2", 12},
    {"milla terrestre^2", 12},
    {"milla terrestre\xB2", 12},
    {"milles terrestres2", 12},
    {"milles terrestres^2", 12},
    {"milles terrestres\xB2", 12},
    {"millas terrestres2", 12},
    {"millas terrestres^2", 12},
    {"millas terrestres\xB2", 12},
    {"SM2", 12},
    {"SM^2", 12},
    {"sq SM", 12},
    {"sq. SM", 12},
    {"sq.SM", 12},
    {"SM\xB2", 12},
    {"M.T.2", 12},
    {"M.T.^2", 12},
    {"M.T.\xB2", 12},
    {"nautical mile2", 13},
    {"nautical mile^2", 13},
    {"sq nautical mile", 13},
    {"sq. nautical mile", 13},
    {"sq.nautical mile", 13},
    {"nautical miles2", 13},
    {"nautical miles^2", 13},
    {"sq nautical miles", 13},
    {"sq. nautical miles", 13},
    {"sq.nautical miles", 13},
    {"milla n\xE0utica2", 13},
    {"milla n\xE0utica^2", 13},
    {"milles n\xE0utiques2", 13},
    {"milles n\xE0utiques^2", 13},
    {"milla n\xE1utica2", 13},
    {"milla n\xE1utica^2", 13},
    {"millas n\xE1uticas2", 13},
    {"millas n\xE1uticas^2", 13},
    {"NM2", 13},
    {"NM^2", 13},
    {"M.N.2", 13},
    {"M.N.^2", 13},
    {"MN2", 13},
    {"MN^2", 13},
    {"\xB0"
     "2",
     14},
    {"\xB0^2", 14},
    {"degree2", 14},
    {"degree^2", 14},
    {"sq degree", 14},
    {"sq. degree", 14},
    {"sq.degree", 14},
    {"degrees2", 14},
    {"degrees^2", 14},
    {"sq degrees", 14},
    {"sq. degrees", 14},
    {"sq.degrees", 14},
    {"grau2", 14},
    {"grau^2", 14},
    {"graus2", 14},
    {"graus^2", 14},
    {"grado2", 14},
    {"grado^2", 14},
    {"grados2", 14},
    {"grados^2", 14},
    {"deg2", 14},
    {"deg^2", 14},
    {"sq deg", 14},
    {"sq. deg", 14},
    {"sq.deg", 14},
    {"\xF8\xFD", 14},
    {"g2", 14},
    {"g^2", 14},
    {"are", 16},
    {"ares", 16},
    {"areas", 16},
    {"arees", 16},
    {"\xE1reas", 16},
    {"\xE0rees", 16},
    {"hectare", 17},
    {"hectares", 17},
    {"hect\xE0rea", 17},
    {"hect\xE1rea", 17},
    {"hect\xE0rees", 17},
    {"hect\xE1reas", 17},
    {"hectarea", 17},
    {"hectarees", 17},
    {"hectareas", 17},
};

namespace
{
// Finds a name by exact comparison, byte for byte. Case must count, because "nm" is unit 0 while
// "NM" is a synonym of unit 13. `canonic` tells whether the text was already the main name. On 0,
// which includes a null name, neither output is written.
int CercaIndex(const char *nom, const char *const *noms, int n_noms, const SINONIM_UNITAT *sinonims,
               int n_sinonims, uint8_t *index, bool *canonic)
{
    if (nom == nullptr) return 0;
    // The main names go first, so "inch", which is also listed among the synonyms, is reported as
    // canonical and is not rewritten.
    for (int i = 0; i < n_noms; i++)
    {
        if (strcmp(nom, noms[i]) == 0)
        {
            *index = (uint8_t)i;
            *canonic = true;
            return 1;
        }
    }
    for (int i = 0; i < n_sinonims; i++)
    {
        if (strcmp(nom, sinonims[i].nom) == 0)
        {
            *index = sinonims[i].index;
            *canonic = false;
            return 1;
        }
    }
    return 0;
}

// Has the signature Normalitza expects of its `index_de`, as IndexArea does.
int IndexLongitud(const char *nom, uint8_t *index, bool *canonic)
{
    return CercaIndex(nom, NOMS_UNITATS_LONGITUD, N_UNITATS_LONGITUD, SINONIMS_UNITATS_LONGITUD,
                      N_SINONIMS_UNITATS_LONGITUD, index, canonic);
}

int IndexArea(const char *nom, uint8_t *index, bool *canonic)
{
    return CercaIndex(nom, NOMS_UNITATS_AREA, N_UNITATS_AREA, SINONIMS_UNITATS_AREA, N_SINONIMS_UNITATS_AREA,
                      index, canonic);
}

bool EsInterrogant(const char *a)
{
    return strcmp(a, "?") == 0;
}

bool EsDesconeguda(const char *a)
{
    return IgualsSenseCasANSIN(a, "unknown", 0);
}

// Accepts the word with or without the accent on the i.
bool EsPixel(const char *a)
{
    return IgualsSenseCasANSIN(a, "p\xEDxel", 5) || IgualsSenseCasANSIN(a, "pixel", 5);
}

// Rewrites `nom` in place when it is a synonym: "inches" becomes "inch". A main name stays as it
// is, and an unknown one is left alone with result 0. The main name can be longer than the synonym
// ("NM" becomes "N.M."), so `mida` must be the size of the whole buffer, not the length of the
// text. `noms` must be the array that `index_de` gives positions in.
int Normalitza(char *nom, size_t mida, int (*index_de)(const char *, uint8_t *, bool *),
               const char *const *noms)
{
    uint8_t index;
    bool canonic;
    if (!index_de(nom, &index, &canonic)) return 0;
    if (!canonic) CopiaCadenaLimitada(nom, noms[index], mida);
    return 1;
}
} // namespace

// Leaves `index` unwritten when the name is unknown, so the result has to be tested first.
int DonaIndexUnitatLongitud(const char *nom, uint8_t *index)
{
    bool canonic;
    return IndexLongitud(nom, index, &canonic);
}

int DonaIndexUnitatArea(const char *nom, uint8_t *index)
{
    bool canonic;
    return IndexArea(nom, index, &canonic);
}

// The factor multiplies an amount in `de` to give the amount in `a`: "km" to "m" gives 1000. After
// a failure it is 1.0, so only the result tells an unknown unit from an equal one.
int DonaFactorUnitatsLongitud(const char *de, double *factor, const char *a)
{
    *factor = 1.0;
    // Equal texts succeed even when the tables do not know them. Null names skip this test and
    // fail in the lookup below.
    if (de != nullptr && a != nullptr && strcmp(de, a) == 0) return 1;
    uint8_t i_de, i_a;
    if (!DonaIndexUnitatLongitud(de, &i_de) || !DonaIndexUnitatLongitud(a, &i_a)) return 0;
    *factor = FACTORS_UNITATS_LONGITUD[i_de][i_a];
    return 1;
}

// Works like DonaFactorUnitatsLongitud, but its table holds units per square metre instead of
// metres per unit, so the target is divided by the source: "ha" to "m\xB2" is 1 / 0.0001 = 10000.
int DonaFactorUnitatsArea(const char *de, double *factor, const char *a)
{
    *factor = 1.0;
    if (de != nullptr && a != nullptr && strcmp(de, a) == 0) return 1;
    uint8_t i_de, i_a;
    if (!DonaIndexUnitatArea(de, &i_de) || !DonaIndexUnitatArea(a, &i_a)) return 0;
    *factor = UNITATS_AREA_PER_M2[i_a] / UNITATS_AREA_PER_M2[i_de];
    return 1;
}

bool SonUnitatsLongitudEquivalents(const char *a, const char *b)
{
    double factor;
    // Exact comparison is enough, since two names of one unit read the same diagonal element.
    return DonaFactorUnitatsLongitud(a, &factor, b) == 1 && factor == 1.0;
}

bool SonUnitatsAreaEquivalents(const char *a, const char *b)
{
    double factor;
    // Different units of the same size also pass: "ha" and "hm\xB2" both hold 0.0001, and "a" and
    // "dam\xB2" both hold 0.01.
    return DonaFactorUnitatsArea(a, &factor, b) == 1 && factor == 1.0;
}

bool SonUnitatsEquivalents(const char *a, const char *b)
{
    if (a == nullptr || b == nullptr) return false;
    // "?" and "unknown" are in neither table, so this pair has to be matched by hand; two
    // identical texts are caught later by the factor functions.
    if ((EsInterrogant(a) && EsDesconeguda(b)) || (EsInterrogant(b) && EsDesconeguda(a))) return true;
    // A length paired with an area fails both tests, as neither lookup knows both names.
    return SonUnitatsLongitudEquivalents(a, b) || SonUnitatsAreaEquivalents(a, b);
}

bool SonUnitatsIndefinidesEquivalents(const char *a, const char *b)
{
    if (a == nullptr || b == nullptr) return false;
    // Tests one order only, so it is called both ways round. It matches two different kinds among
    // "?", unknown and pixel; two texts of the same kind, such as "?" and "?", do not match here.
    auto parella = [](const char *x, const char *y)
    { return (EsInterrogant(x) && (EsDesconeguda(y) || EsPixel(y))) || (EsDesconeguda(x) && EsPixel(y)); };
    return parella(a, b) || parella(b, a);
}

bool EsUnitatDesconegudaOPixel(const char *a)
{
    if (a == nullptr) return false;
    return EsInterrogant(a) || EsDesconeguda(a) || EsPixel(a);
}

int NormalitzaUnitatLongitud(char *nom, size_t mida)
{
    return Normalitza(nom, mida, IndexLongitud, NOMS_UNITATS_LONGITUD);
}

int NormalitzaUnitatArea(char *nom, size_t mida)
{
    return Normalitza(nom, mida, IndexArea, NOMS_UNITATS_AREA);
}

int DonaUnitatAreaDeLongitud(char *desti, const char *unitat_longitud, size_t mida)
{
    if (desti == nullptr || unitat_longitud == nullptr) return 0;
    // The length is reduced to its main name before the square sign is added, because not every
    // synonym has a squared form in the area table: "EPSG:9001" becomes "m", then "m\xB2". When
    // the length is unknown, `desti` has already been written although the result is 0.
    CopiaCadenaLimitada(desti, unitat_longitud, mida);
    if (!NormalitzaUnitatLongitud(desti, mida)) return 0;
    AfegeixCadenaLimitada(desti, "\xB2", mida);
    // The joined text should already be a main area name; this lookup confirms it and gives the
    // result.
    return NormalitzaUnitatArea(desti, mida);
}

const char *DonaSimbolUnitat(const char *nom)
{
    // Only the exact text "deg" is replaced. Any other text, or null, comes back as the same
    // pointer, so the result lasts only as long as `nom` does.
    if (nom != nullptr && strcmp(nom, "deg") == 0) return "\xB0";
    return nom;
}
