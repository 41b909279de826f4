// What the Landsat metadata imports (MTL, NLAPS header) and the band-file list share: the whole
// text of a metadata file, the one bounded line splitter over it, the built-in band and radiance
// tables of the sensors, the coefficients from digital numbers to radiances and the completion
// of a record by its first band.
//
// The wavelengths of OLI/TIRS band 11 are the published figures of that instrument, 11.50 to
// 12.51 µm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct METADADES_CAPA;
struct BANDA_RASTER;
struct CONJUNT_BANDES;
struct DESCRIPCIO_BANDA;

// ---- Files and lines

// The whole file: 0 read; 1 after message 3 (cannot open) or 20 (short read), with the path.
int LlegeixTextLandsat(const char *cami, std::string &text);

// Longest part of a line that is looked at.
#define MAX_LINIA_LANDSAT 999

// The next line of a text (up to and including its line feed; a last line without one is not
// read), at most MAX_LINIA_LANDSAT characters of it in `linia`. False at the end.
bool SeguentLiniaLandsat(const char *&cursor, char *linia);
// Splits a line at its first `separador`: key and value trimmed of blanks and tabs, the value cut
// at its first carriage return (or, without one, its first line feed) and trimmed again. False
// when the line has no separator.
bool SeparaLiniaLandsat(char *linia, char separador, char **clau, char **valor);
// Removes carriage returns and line feeds at the end.
void TreuFinalLiniaLandsat(char *linia);
// The next "key = value" line inside the outer group L1_METADATA_FILE: lines are passed over
// until that group's GROUP line sets *exterior (a caller that meets the group's end clears it).
// Inside the group the line end is cut before the split. False at the end of the text.
bool SeguentParellGrupL1Landsat(const char *&cursor, char *linia, bool *exterior, char **clau, char **valor);

// ---- Sensors and bands

enum SENSOR_LANDSAT
{
    SENSOR_LANDSAT_CAP,
    SENSOR_LANDSAT_TM,
    SENSOR_LANDSAT_ETM,
    SENSOR_LANDSAT_MSS,
    SENSOR_LANDSAT_OLI // OLI_TIRS, OLI or TIRS
};
// Rows of the instrument table.
#define INSTRUMENT_ETM 59
#define INSTRUMENT_MSS 117
#define INSTRUMENT_TM 182
#define INSTRUMENT_OLI_TIRS 133
#define INSTRUMENT_OLI 132
#define INSTRUMENT_TIRS 180
// The sensor of a SENSOR_ID text and its instrument row (false for a text not listed).
bool SensorLandsat(const char *text, SENSOR_LANDSAT *sensor, uint32_t *fila_instrument);

// Band identifiers of the tables: 1 to 11, and the ETM+ thermal band of low (61) and high (62)
// gain.
#define BANDA_ETM_6_BAIX 61
#define BANDA_ETM_6_ALT 62
#define N_IDS_BANDA_LANDSAT 63

// One band row: the band code, the number and colour of the text, the range and its format.
struct FILA_BANDA_LANDSAT
{
    int id;
    const char *codi;
    int numero;
    uint16_t color;
    double minim, maxim;
    const char *format;
};
// The row of a band for a sensor and spacecraft ("1" to "8"), or null. `nlaps` selects the NLAPS
// column where the two imports differ.
const FILA_BANDA_LANDSAT *FilaBandaLandsat(SENSOR_LANDSAT sensor, const char *nau, int id, bool nlaps);
// Fills the band from the row: identifier, name, descriptor and wavelengths.
bool AplicaFilaBandaLandsat(BANDA_RASTER *banda, const FILA_BANDA_LANDSAT *fila);

// The stem of an image name: the file-name part without extension, after the last "00_" ...
// "04_" followed by something (in that order), else after the last "_".
std::string TijaMTLLandsat(const char *imatge);
// True when the stem ends with the prefix followed by the ending (an empty stem ends with nothing).
bool AcabaAmbBandaLandsat(const std::string &tija, const char *prefix, const char *final);

// ---- Radiances

const double NO_VALOR_LANDSAT = 2.9e+301;
// "µm" and "W/(m²*sr*µm)" in Windows-1252, as every text of the record.
extern const char *const UNITATS_LONGITUD_ONA_LANDSAT;
extern const char *const UNITATS_RADIANCIA_LANDSAT;

// MinL and MaxL of the tables, or false when none applies.
bool RangETMLandsat(int id, char guany, double *min_l, double *max_l);
bool RangTMLandsat(const char *nau, int id, int any, int mes, bool nlaps, double *min_l, double *max_l);
bool RangMSSLandsat(const char *nau, int id, double *min_l, double *max_l);

// The four computations between a radiance range and the coefficients.
void CoeficientsDosPuntsLandsat(DESCRIPCIO_BANDA *d);
void CoeficientsDesDeZeroLandsat(DESCRIPCIO_BANDA *d);
void CoeficientsDeLimitsLandsat(DESCRIPCIO_BANDA *d, double lmin, double lmax, bool oli);
void RangDeCoeficientsLandsat(DESCRIPCIO_BANDA *d);

// ---- The record

// The band set of `md` when it holds band k; null after the internal error of `modul`.
CONJUNT_BANDES *BandesAmbBandaLandsat(METADADES_CAPA *md, uint32_t k, const char *modul);
// A new description for band `b` (the old one freed), after giving the record a platform when it
// has none. Null when either cannot be made.
DESCRIPCIO_BANDA *NovaDescripcioBandaLandsat(METADADES_CAPA *md, BANDA_RASTER *b);

// The completion of the record by its first band: revisit period, maintenance, coverage,
// organisation, topic and title (the NLAPS title has two blanks before each bracket). 0; 1 out of
// memory (message 264).
int CompletaRegistreLandsat(METADADES_CAPA *md, BANDA_RASTER *banda, const char *nau, SENSOR_LANDSAT sensor,
                            bool nlaps);
// Fills the platform from the catalogue's Landsat row (or its row 0 for another satellite) and the
// spacecraft number.
void AssignaPlataformaLandsat(METADADES_CAPA *md, bool landsat, const char *nau);
void AssignaInstrumentLandsat(METADADES_CAPA *md, uint32_t fila);
