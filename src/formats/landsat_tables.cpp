// The Landsat tables and the rules both metadata imports share: the file's text and its lines,
// band rows by sensor and spacecraft, radiance ranges, coefficients and the record's completion.
#include "formats/landsat_tables.h"

#include "docrel/band_description.h"
#include "docrel/platform_catalogue.h"
#include "general/dates.h"
#include "general/descriptor_texts.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "rel/metadata_record.h"
#include "rel/platform_instrument.h"
#include "settings/responsible_parties.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// Loads Landsat metadata text, picks values out of it and fills image records from built-in
// tables. The text is read whole and walked with a cursor the caller holds; lines are split in
// place in the caller's buffer, so a key and value last only until the next line is read. Sensor,
// spacecraft and band identifier select constant rows of wavelengths and radiance limits, and the
// coefficient functions convert between limits and the scale and offset of a band description.
// CompletaRegistreLandsat has to run after the platform and instrument are assigned, because the
// title is built from them.
const char *const UNITATS_LONGITUD_ONA_LANDSAT = "\xB5m";
// A \x escape takes in every hexadecimal digit that follows it. Here "*" and "m" end the escapes;
// a unit starting with a letter from a to f would have to be split into two literals.
const char *const UNITATS_RADIANCIA_LANDSAT = "W/(m\xB2*sr*\xB5m)";

// ---- Files and lines

int LlegeixTextLandsat(const char *cami, std::string &text)
{
    // Binary mode leaves carriage returns in the text, so the line functions below have to cope
    // with both line endings.
    FILE *f = ObreFitxer(cami, "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
        return 1;
    }
    text.clear();
    char bloc[4096];
    size_t n;
    bool error = false;
    // Growing the string can throw. Catching it here lets the file be closed and turns the
    // exception into the same result 1 as the other failures.
    try
    {
        while ((n = fread(bloc, 1, sizeof bloc, f)) > 0)
            text.append(bloc, n);
        // fread gives 0 both at the end and on an error, so ferror has to tell them apart, and it
        // must be asked before the file is closed.
        error = ferror(f) != 0;
    }
    catch (const std::bad_alloc &)
    {
        fclose(f);
        text.clear();
        MostraSenseMemoria();
        return 1;
    }
    fclose(f);
    if (error)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, cami);
        return 1;
    }
    // A NUL inside the text ends it, as the text is read as a C string.
    text.resize(strlen(text.c_str()));
    return 0;
}

// `linia` must have room for MAX_LINIA_LANDSAT + 1 characters, the last for the terminator. When
// no line feed is left, neither the cursor nor the buffer is changed.
bool SeguentLiniaLandsat(const char *&cursor, char *linia)
{
    const char *fi = strchr(cursor, '\n');
    if (!fi) return false;
    size_t n = static_cast<size_t>(fi - cursor) + 1;
    // Only the copy is shortened. Of a line of 1500 characters the first 999 are kept, without the
    // line feed, and the cursor still moves to the start of the next line.
    if (n > MAX_LINIA_LANDSAT) n = MAX_LINIA_LANDSAT;
    memcpy(linia, cursor, n);
    linia[n] = '\0';
    cursor = fi + 1;
    return true;
}

// The caller keeps `exterior` between calls, starting from false. Lines without "=" are skipped
// both inside and outside the group.
bool SeguentParellGrupL1Landsat(const char *&cursor, char *linia, bool *exterior, char **clau, char **valor)
{
    while (SeguentLiniaLandsat(cursor, linia))
    {
        if (*exterior) TreuFinalLiniaLandsat(linia);
        if (!SeparaLiniaLandsat(linia, '=', clau, valor)) continue;
        // This test comes before the assignment below, so the GROUP line that opens the outer
        // group is consumed and the first pair returned is the one after it.
        if (*exterior) return true;
        *exterior = strcmp(*clau, "GROUP") == 0 && strcmp(*valor, "L1_METADATA_FILE") == 0;
    }
    return false;
}

// Writes terminators into `linia`, and both results point into that buffer. Only the first
// separator counts: "A = B=C" gives the key "A" and the value "B=C". Without a separator the line
// is left untouched.
bool SeparaLiniaLandsat(char *linia, char separador, char **clau, char **valor)
{
    char *s = strchr(linia, separador);
    if (!s) return false;
    *s = '\0';
    *clau = TreuBlancsExtrems(linia);
    char *v = s + 1;
    char *tall = strchr(v, '\r');
    if (!tall) tall = strchr(v, '\n');
    if (tall) *tall = '\0';
    TreuBlancsExtrems(v);
    *valor = v;
    return true;
}

void TreuFinalLiniaLandsat(char *linia)
{
    size_t n = strlen(linia);
    while (n > 0 && (linia[n - 1] == '\r' || linia[n - 1] == '\n'))
        linia[--n] = '\0';
}

// ---- Sensors and bands

bool SensorLandsat(const char *text, SENSOR_LANDSAT *sensor, uint32_t *fila)
{
    // Texts are compared whole and case counts, so the order of "ETM+" and "ETM" does not matter.
    // Three texts share SENSOR_LANDSAT_OLI and differ only in their instrument row.
    static const struct
    {
        const char *text;
        SENSOR_LANDSAT sensor;
        uint32_t fila;
    } sensors[] = {{"ETM+", SENSOR_LANDSAT_ETM, INSTRUMENT_ETM},
                   {"ETM", SENSOR_LANDSAT_ETM, INSTRUMENT_ETM},
                   {"TM", SENSOR_LANDSAT_TM, INSTRUMENT_TM},
                   {"MSS", SENSOR_LANDSAT_MSS, INSTRUMENT_MSS},
                   {"OLI_TIRS", SENSOR_LANDSAT_OLI, INSTRUMENT_OLI_TIRS},
                   {"OLI", SENSOR_LANDSAT_OLI, INSTRUMENT_OLI},
                   {"TIRS", SENSOR_LANDSAT_OLI, INSTRUMENT_TIRS}};
    for (const auto &s : sensors)
        if (strcmp(text, s.text) == 0)
        {
            if (sensor) *sensor = s.sensor;
            if (fila) *fila = s.fila;
            return true;
        }
    return false;
}

namespace
{
// Every format of the band tables receives the same six arguments from AplicaFilaBandaLandsat:
// band word, number, colour, minimum, maximum and unit. A new format must take them in that order
// and with those types.
const char *const F = "%s %d [%s %.3f-%.3f %s]";
const char *const F_OLI = "%s %d [%s %.3f-%.3f %s] (OLI)";
using namespace msg_general;

const FILA_BANDA_LANDSAT FilesTM[] = {{1, "1-B", 1, Blau, 0.45, 0.52, F},
                                      {2, "2-G", 2, Verd, 0.52, 0.60, F},
                                      {3, "3-R", 3, Vermell, 0.63, 0.69, F},
                                      {4, "4-IRp", 4, Infraroig_proper, 0.76, 0.90, F},
                                      {5, "5-IRm1", 5, Infraroig_mitja, 1.55, 1.75, F},
                                      {6, "6-IRt", 6, Infraroig_termic, 10.40, 12.50, F},
                                      {7, "7-IRm2", 7, Infraroig_mitja, 2.08, 2.35, F}};
// The first column is the search key and the third the number printed. They differ for the two
// thermal rows: key 61 prints 6 and key 62 prints 9.
const FILA_BANDA_LANDSAT FilesETM[] = {{1, "1-B", 1, Blau, 0.45, 0.52, F},
                                       {2, "2-G", 2, Verd, 0.53, 0.61, F},
                                       {3, "3-R", 3, Vermell, 0.63, 0.69, F},
                                       {4, "4-IRp", 4, Infraroig_proper, 0.78, 0.90, F},
                                       {5, "5-IRm1", 5, Infraroig_mitja, 1.55, 1.75, F},
                                       {BANDA_ETM_6_BAIX, "6-IRt", 6, Infraroig_termic, 10.40, 12.50, F},
                                       {BANDA_ETM_6_ALT, "9-IRt_HG", 9, Infraroig_termic, 10.40, 12.50, F},
                                       {7, "7-IRm2", 7, Infraroig_mitja, 2.09, 2.35, F},
                                       {8, "8-PAN", 8, Pancromatica, 0.52, 0.90, F}};
const FILA_BANDA_LANDSAT FilesMSS45[] = {{1, "1-G", 1, Verd, 0.50, 0.60, F},
                                         {2, "2-R", 2, Vermell, 0.60, 0.70, F},
                                         {3, "3-IRp1", 3, Infraroig_proper, 0.70, 0.80, F},
                                         {4, "4-IRp2", 4, Infraroig_proper, 0.80, 1.10, F}};
// On spacecraft 1 to 3 the bands are numbered from 4, so identifier 4 is green here but near
// infrared in FilesMSS45.
const FILA_BANDA_LANDSAT FilesMSS123[] = {{4, "4-G", 4, Verd, 0.50, 0.60, F},
                                          {5, "5-R", 5, Vermell, 0.60, 0.70, F},
                                          {6, "6-IRp1", 6, Infraroig_proper, 0.70, 0.80, F},
                                          {7, "7-IRp2", 7, Infraroig_proper, 0.80, 1.10, F},
                                          {8, "8-IRt2", 8, Infraroig_termic, 10.40, 12.60, F}};
// Replaces the row of band 8 above for NLAPS; only the lower wavelength differs, 10.41 instead of
// 10.40.
const FILA_BANDA_LANDSAT FilaMSSTermicNLAPS = {8, "8-IRt2", 8, Infraroig_termic, 10.41, 12.60, F};
const FILA_BANDA_LANDSAT FilesOLI[] = {
    {1, "1-CA", 1, Costaner_aerosol, 0.433, 0.453, F_OLI},
    {2, "2-B", 2, Blau, 0.450, 0.515, F_OLI},
    {3, "3-G", 3, Verd, 0.525, 0.600, F_OLI},
    {4, "4-R", 4, Vermell, 0.630, 0.680, F_OLI},
    {5, "5-NIR", 5, Infraroig_proper, 0.845, 0.885, F_OLI},
    {6, "6-SWIR1", 6, Infraroig_ona_curta, 1.560, 1.660, "%s %d [%s 1 %.3f-%.3f %s] (OLI)"},
    {7, "7-SWIR2", 7, Infraroig_ona_curta, 2.100, 2.300, "%s %d [%s 2 %.3f-%.3f %s] (OLI)"},
    {8, "8-PAN", 8, Pancromatica, 0.500, 0.680, F_OLI},
    {9, "9-CI", 9, Cirrus, 1.360, 1.390, F_OLI},
    {10, "10-LWIR1", 10, Infraroig_ona_llarga, 10.60, 11.19, "%s %d [1 %s %.3f-%.3f %s] (TIRS)"},
    {11, "11-LWIR2", 11, Infraroig_ona_llarga, 11.50, 12.51, "%s %d [2 %s %.3f-%.3f %s] (TIRS)"}};

// The array is taken by reference so that its length is deduced. The row returned is a static
// constant, which the caller must not free and may keep.
template <size_t N> const FILA_BANDA_LANDSAT *Cerca(const FILA_BANDA_LANDSAT (&files)[N], int id)
{
    for (const FILA_BANDA_LANDSAT &f : files)
        if (f.id == id) return &f;
    return nullptr;
}

bool EsNau(const char *nau, const char *llista)
{
    // `llista` is a set of one-character spacecraft numbers, not a text to compare. The test for
    // an empty `nau` is needed because strchr would find the terminator of the list.
    return nau && *nau && !nau[1] && strchr(llista, nau[0]);
}

bool Copia(char **desti, const char *text)
{
    // The copy is made before the old text is freed, so running out of memory leaves the field as
    // it was. The field must hold null or memory that free accepts.
    char *c = strdup(text);
    if (!c) return false;
    free(*desti);
    *desti = c;
    return true;
}
} // namespace

const FILA_BANDA_LANDSAT *FilaBandaLandsat(SENSOR_LANDSAT sensor, const char *nau, int id, bool nlaps)
{
    switch (sensor)
    {
    case SENSOR_LANDSAT_TM:
        return Cerca(FilesTM, id);
    case SENSOR_LANDSAT_ETM:
        // NLAPS has no ETM+ rows here, nor OLI rows below; null tells the caller that the table
        // does not cover the band.
        return nlaps ? nullptr : Cerca(FilesETM, id);
    case SENSOR_LANDSAT_MSS:
        if (EsNau(nau, "45")) return Cerca(FilesMSS45, id);
        if (!EsNau(nau, "123")) return nullptr;
        if (nlaps && id == 8) return &FilaMSSTermicNLAPS;
        return Cerca(FilesMSS123, id);
    case SENSOR_LANDSAT_OLI:
        return !nlaps && nau && strcmp(nau, "8") == 0 ? Cerca(FilesOLI, id) : nullptr;
    default:
        return nullptr;
    }
}

bool AplicaFilaBandaLandsat(BANDA_RASTER *b, const FILA_BANDA_LANDSAT *fila)
{
    // If the second copy fails, the identifier has already been replaced while the name keeps its
    // old text.
    if (!Copia(&b->index, fila->codi) || !Copia(&b->NomCamp, fila->codi))
    {
        MostraSenseMemoria();
        return false;
    }
    if (DESCRIPCIO_BANDA *d = b->DescripcioBanda)
    {
        d->MinimumWavelength = fila->minim;
        d->MaximumWavelength = fila->maxim;
        CopiaCadenaLimitada(d->unitatsWavelength, UNITATS_LONGITUD_ONA_LANDSAT, sizeof d->unitatsWavelength);
    }
    // The descriptor is written even when the band has no description to receive the wavelengths.
    // For TM band 1 the bracket ends in "0.450-0.520" and the unit.
    snprintf(b->descriptor[0], sizeof b->descriptor[0], fila->format,
             DonaTextMissatge(msg_general::Banda).c_str(), fila->numero,
             DonaTextMissatge(fila->color).c_str(), fila->minim, fila->maxim, UNITATS_LONGITUD_ONA_LANDSAT);
    return true;
}

std::string TijaMTLLandsat(const char *imatge)
{
    if (!imatge) return "";
    char nom[MIDA_CAMI];
    CopiaNomFitxerDeCami(nom, sizeof nom, imatge);
    if (char *punt = strrchr(nom, '.')) *punt = '\0';
    std::string n = nom;
    // The marks are tried before the last underscore because an ending may hold underscores
    // itself: "EDC00_B6_VCID_1.TIF" gives "B6_VCID_1", where the last underscore alone would give
    // "1". An earlier mark in the list wins even if a later one stands further right.
    for (const char *marca : {"00_", "01_", "02_", "03_", "04_"})
    {
        size_t p = n.rfind(marca);
        if (p != std::string::npos && p + 3 < n.size()) return n.substr(p + 3);
    }
    size_t p = n.rfind('_');
    return p == std::string::npos ? n : n.substr(p + 1);
}

// This compares endings only: with no prefix, the ending "1" also matches the stem "B11". The
// prefix has to hold whatever separates the band number from the rest.
bool AcabaAmbBandaLandsat(const std::string &tija, const char *prefix, const char *final)
{
    std::string nom = std::string(prefix ? prefix : "") + final;
    return !tija.empty() && tija.size() >= nom.size() &&
           tija.compare(tija.size() - nom.size(), nom.size(), nom) == 0;
}

// ---- Radiances

bool RangETMLandsat(int id, char guany, double *min_l, double *max_l)
{
    static const struct
    {
        int id;
        double alt_min, alt_max, baix_min, baix_max;
    } files[] = {{1, -6.2, 191.6, -6.2, 293.7},
                 {2, -6.4, 196.5, -6.4, 300.9},
                 {3, -5.0, 152.9, -5.0, 234.4},
                 {4, -5.1, 157.4, -5.1, 241.1},
                 {5, -1.0, 31.06, -1.0, 47.57},
                 {BANDA_ETM_6_BAIX, 3.2, 12.65, 0.0, 17.04},
                 {BANDA_ETM_6_ALT, 3.2, 12.65, 0.0, 17.04},
                 {7, -0.35, 10.8, -0.35, 16.54},
                 {8, -4.7, 158.3, -4.7, 243.1}};
    // Only capital H and L are accepted. On this and any other false result the two outputs are
    // left unwritten, so the caller must not read them.
    if (guany != 'H' && guany != 'L') return false;
    for (const auto &f : files)
        if (f.id == id)
        {
            *min_l = guany == 'H' ? f.alt_min : f.baix_min;
            *max_l = guany == 'H' ? f.alt_max : f.baix_max;
            return true;
        }
    return false;
}

bool RangTMLandsat(const char *nau, int id, int any, int mes, bool nlaps, double *min_l, double *max_l)
{
    // Keeps the index within the seven entries of each table below; band 6 is the thermal one.
    if (id < 1 || id > 7 || !nau) return false;
    const int i = id - 1;
    if (nlaps)
    {
        static const double min4[] = {-1.52, -2.84, -1.17, -1.51, -0.37, 1.2378, -0.15};
        static const double max4[] = {152.1, 296.81, 204.3, 206.2, 27.19, 15.3032, 14.38};
        // The NLAPS limits exist for spacecraft 4 only, without regard to the date.
        if (strcmp(nau, "4") != 0) return false;
        *min_l = min4[i];
        *max_l = max4[i];
        return true;
    }
    if (strcmp(nau, "5") == 0)
    {
        static const double min5[] = {-1.52, -2.84, -1.17, -1.51, -0.37, 1.2378, -0.15};
        static const double abans[] = {169.0, 333.0, 264.0, 221.0, 30.2, 15.303, 16.5};
        static const double despres[] = {193.0, 365.0, 264.0, 221.0, 30.2, 15.303, 16.5};
        // 1991 falls between the two published sets: the earlier set holds until the later begins.
        *min_l = min5[i];
        *max_l = any >= 1992 ? despres[i] : abans[i];
        return true;
    }
    if (strcmp(nau, "4") == 0)
    {
        static const double min4[] = {-1.52, -2.84, -1.17, -1.51, -0.37, 1.2378, -0.15};
        static const double max4[] = {0, 336.0, 254.0, 221.0, 31.4, 15.3032, 16.6};
        *min_l = min4[i];
        // The leading 0 of max4 is never used, as the maximum of band 1 depends on the date: a
        // 1990 image gets 163.0. Where no maximum applies NO_VALOR_LANDSAT is stored and the
        // result is still true, so the caller has to check the maximum as well.
        if (id != 1)
            *max_l = max4[i];
        else if (any > 1986)
            *max_l = 163.0;
        else if (mes <= 8)
            *max_l = 171.0;
        else
            *max_l = NO_VALOR_LANDSAT;
        return true;
    }
    return false;
}

bool RangMSSLandsat(const char *nau, int id, double *min_l, double *max_l)
{
    // Indexed by spacecraft (1 to 5), then by band position, then minimum and maximum.
    static const double taula[5][4][2] = {{{0, 248}, {0, 200}, {0, 176}, {0, 153}},
                                          {{8, 263}, {6, 175}, {6, 152}, {3.66667, 130.333}},
                                          {{4, 259}, {3, 179}, {3, 149}, {1, 128}},
                                          {{4, 238}, {4, 164}, {5, 142}, {4, 116}},
                                          {{3, 268}, {3, 179}, {5, 148}, {3, 123}}};
    if (!nau || !*nau || nau[1] || nau[0] < '1' || nau[0] > '5') return false;
    int s = nau[0] - '1';
    // Brings both numberings to columns 0 to 3. Spacecraft "3" with band 5 gives row 2, column 1,
    // a range of 3 to 179; spacecraft "5" with band 4 gives row 4, column 3, a range of 3 to 123.
    // Thermal band 8 falls outside and gives false.
    int columna = s < 3 ? id - 4 : id - 1;
    if (columna < 0 || columna > 3) return false;
    *min_l = taula[s][columna][0];
    *max_l = taula[s][columna][1];
    return true;
}

// Fits the line that takes digital number 1 to MinL and ToneGradation to MaxL. MinL, MaxL and
// ToneGradation must be set beforehand, with ToneGradation above 1, or the divisor is zero.
void CoeficientsDosPuntsLandsat(DESCRIPCIO_BANDA *d)
{
    double g = static_cast<double>(static_cast<uint32_t>(d->ToneGradation));
    double h = static_cast<double>((static_cast<uint32_t>(d->ToneGradation) + 1) >> 1);
    double m = (d->MinL + d->MaxL) * 0.5;
    // Least-squares slope about the centre h. With g = 255, h is 128 and the divisor 2 * 127 * 127
    // = 32258; limits of -6.2 and 191.6 give m = 92.7 and s = 25120.6 / 32258 = 0.77874, hence an
    // offset of -6.97874.
    double s = ((1 - h) * (d->MinL - m) + (g - h) * (d->MaxL - m)) / ((1 - h) * (1 - h) + (g - h) * (g - h));
    d->DN2L_ScaleFactorCoefficient = s;
    d->DN2L_OffsetCoefficient = d->MinL - s * 1;
}

// The same fit with the range starting at digital number 0, so the offset is MinL itself. For g =
// 255, h is 127 and the divisor 127 * 127 + 128 * 128 = 32513.
void CoeficientsDesDeZeroLandsat(DESCRIPCIO_BANDA *d)
{
    double g = static_cast<double>(static_cast<uint32_t>(d->ToneGradation));
    double h = static_cast<double>(static_cast<uint32_t>(d->ToneGradation) >> 1);
    double m = (d->MinL + d->MaxL) * 0.5;
    double s = ((0 - h) * (d->MinL - m) + (g - h) * (d->MaxL - m)) / ((0 - h) * (0 - h) + (g - h) * (g - h));
    d->DN2L_ScaleFactorCoefficient = s;
    d->DN2L_OffsetCoefficient = d->MinL - s * 0;
}

void CoeficientsDeLimitsLandsat(DESCRIPCIO_BANDA *d, double lmin, double lmax, bool oli)
{
    double s;
    if (oli)
        s = (lmax - lmin) * (1.0 / 65535);
    else
    {
        double m = (lmax + lmin) * 0.5;
        // The fit of CoeficientsDosPuntsLandsat with its constants for 1 to 255 worked out. Limits
        // 0 and 254 give m = 127, s = 1 and an offset of -1.
        s = (-127 * (lmin - m) + 127 * (lmax - m)) * (1.0 / 32258);
    }
    d->DN2L_ScaleFactorCoefficient = s;
    d->DN2L_OffsetCoefficient = lmin - s * 1;
    // The range is computed again from the coefficients instead of copying the limits, so the two
    // agree in the record.
    d->MinL = s * 1 + d->DN2L_OffsetCoefficient;
    d->MaxL = s * (oli ? 65535 : 255) + d->DN2L_OffsetCoefficient;
}

// Takes the range from digital number 0, as CoeficientsDesDeZeroLandsat does. A scale of 0.5 and
// an offset of -1 with 255 tones give -1 to 126.5. After CoeficientsDosPuntsLandsat it would move
// MinL down by one scale step.
void RangDeCoeficientsLandsat(DESCRIPCIO_BANDA *d)
{
    double g = static_cast<double>(static_cast<uint32_t>(d->ToneGradation));
    d->MinL = d->DN2L_ScaleFactorCoefficient * 0 + d->DN2L_OffsetCoefficient;
    d->MaxL = g * d->DN2L_ScaleFactorCoefficient + d->DN2L_OffsetCoefficient;
}

// ---- The record

namespace
{
uint32_t FilaPlataforma(const char *curt)
{
    for (uint32_t i = 0; i < N_PLATAFORMES; i++)
        if (strcmp(TaulaPlataformes[i].nom_curt, curt) == 0) return i;
    // A name not in the catalogue falls back to row 0, the row also used for other satellites, so
    // the result is always usable as an index.
    return 0;
}

std::string TextSTB(const char *nom)
{
    // The text obtained must be given back with AlliberaTextSTB; copying it first lets callers use
    // it without caring about ownership.
    char *t = DonaTextSTB(nom);
    std::string r = t ? t : "";
    AlliberaTextSTB(t);
    return r;
}
} // namespace

void AssignaPlataformaLandsat(METADADES_CAPA *md, bool landsat, const char *nau)
{
    PLATAFORMA_INSTRUMENT *p = md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument;
    // Without a platform in the record nothing is written; NovaDescripcioBandaLandsat creates one.
    // `nau` must not be null, as atoi reads it.
    if (!p) return;
    const PLATAFORMA_CATALEG &fila = TaulaPlataformes[landsat ? FilaPlataforma("Landsat") : 0];
    std::string nom = TextSTB(fila.nom);
    int numero = atoi(nau);
    char text[128];
    snprintf(text, sizeof text, "%s-%d", nom.c_str(), numero);
    CopiaCadenaLimitada(p->MissionName, text, sizeof p->MissionName);
    CopiaCadenaLimitada(p->PlatformFullName, nom.c_str(), sizeof p->PlatformFullName);
    CopiaCadenaLimitada(p->PlatformShortName, fila.nom_curt, sizeof p->PlatformShortName);
    snprintf(p->PlatformSerialIdentifier, sizeof p->PlatformSerialIdentifier, "%d", numero);
}

void AssignaInstrumentLandsat(METADADES_CAPA *md, uint32_t fila)
{
    PLATAFORMA_INSTRUMENT *p = md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument;
    if (!p || fila >= N_INSTRUMENTS) return;
    CopiaCadenaLimitada(p->InstrumentFullName, TextSTB(TaulaInstruments[fila].nom).c_str(),
                        sizeof p->InstrumentFullName);
    CopiaCadenaLimitada(p->InstrumentShortName, TaulaInstruments[fila].nom_curt,
                        sizeof p->InstrumentShortName);
}

int CompletaRegistreLandsat(METADADES_CAPA *md, BANDA_RASTER *banda, const char *nau, SENSOR_LANDSAT sensor,
                            bool nlaps)
{
    int revisita = 16;
    // NLAPS gives spacecraft 2 and 3 the 18 days whatever the sensor, and spacecraft 1 only with
    // MSS; the other import asks for MSS on all three. Everything else keeps 16 days.
    if (nlaps ? (EsNau(nau, "23") || (EsNau(nau, "1") && sensor == SENSOR_LANDSAT_MSS))
              : (sensor == SENSOR_LANDSAT_MSS && EsNau(nau, "123")))
        revisita = 18;
    DESCRIPCIO_GENERAL_MD &g = md->DescripcioGeneral;
    // Maintenance data already present is kept, and the revisit period is then not applied.
    if (!g.ContentMaintenance)
    {
        auto *m = static_cast<MANTENIMENT_CONTINGUT *>(calloc(1, sizeof(MANTENIMENT_CONTINGUT)));
        auto *periode = static_cast<PERIODE_ISO8601 *>(calloc(1, sizeof(PERIODE_ISO8601)));
        // Either allocation may have failed alone, so both are freed. Nothing in the record has
        // changed yet at this point.
        if (!m || !periode)
        {
            free(m);
            free(periode);
            MostraSenseMemoria();
            return 1;
        }
        m->ContentMaintenanceCode = 9;
        periode->dies = revisita;
        m->ContentMaintenancePeriode = periode;
        g.ContentMaintenance = m;
    }
    g.CoverageContentType = 2;
    banda->MostrarUnitats = 1;
    AfegeixResponsable(&g.Organismes, &g.nOrganismes, DonaResponsableOrganisme("NASA-USGS", 0));
    md->Identificacio.topicCategory.presencia |= 1u << 9;

    const PLATAFORMA_INSTRUMENT *p = g.AspectesTecnics.PlataformaInstrument;
    const DATA_HORA *d = banda->ambit.nContentDate > 0 ? &banda->ambit.ContentDate[0].inici : nullptr;
    DATA_HORA buida;
    InicialitzaData(&buida);
    // Without a content date the title is still written, from a date in its initial state, which
    // spares null tests below.
    if (!d) d = &buida;
    const std::string imatge = DonaTextMissatge(msg_general::Imatge),
                      orbita = DonaTextMissatge(msg_general::Orbita);
    const char *blancs = nlaps ? "  " : " ";
    bool curt = d->hora == DH_NO_FIXAT && d->minut == DH_NO_FIXAT && d->segon == DH_NO_FIXAT;
    char data[64];
    if (curt)
        snprintf(data, sizeof data, "[%02d-%02d-%d]", d->dia, d->mes, d->any);
    else
        snprintf(data, sizeof data, "[%02d-%02d-%d %02d:%02d:%02d (UTC)]", d->dia, d->mes, d->any, d->hora,
                 d->minut, d->segon);
    char titol[1024];
    // Path and row are padded to three digits: 198 and 31 print as "198-031". A missing platform
    // leaves its texts empty and its numbers 0.
    snprintf(titol, sizeof titol, "%s %s-%d %s%s%s%s[%s:%03d-%03d]", imatge.c_str(),
             p ? p->PlatformFullName : "", atoi(nau ? nau : ""), p ? p->InstrumentShortName : "", blancs,
             data, blancs, orbita.c_str(), p ? atoi(p->PathNumber) : 0, p ? atoi(p->RowNumber) : 0);
    CopiaCadenaLimitada(md->Identificacio.DatasetTitle[0], titol, sizeof md->Identificacio.DatasetTitle[0]);
    return 0;
}

CONJUNT_BANDES *BandesAmbBandaLandsat(METADADES_CAPA *md, uint32_t k, const char *modul)
{
    // The table pointer is untyped, so `tipus` has to be checked before the cast.
    auto *bandes =
        md->TaulaBD.tipus == TAULA_BD_BANDES ? static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula) : nullptr;
    if (!bandes || k >= bandes->n_bandes)
    {
        ErrorIntern(__LINE__, modul);
        return nullptr;
    }
    return bandes;
}

DESCRIPCIO_BANDA *NovaDescripcioBandaLandsat(METADADES_CAPA *md, BANDA_RASTER *b)
{
    if (!md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument)
    {
        md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument = CreaPlataformaInstrument();
        if (!md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument) return nullptr;
    }
    DESCRIPCIO_BANDA *d = CreaDescripcioBanda();
    if (!d) return nullptr;
    // The old description goes only once the new one exists, so a failure leaves the band as it
    // was. Pointers to the old description are invalid from here on.
    free(b->DescripcioBanda);
    b->DescripcioBanda = d;
    return d;
}
