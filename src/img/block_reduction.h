// How a contraction by k turns each block of k x k input cells into one output cell. The block
// is handed over as its k x k values, block row by block row from the north-west cell. Criteria:
// 'C' central value, 'M' mode, 'm' mean, 'd' median, 'X' maximum, 'i' minimum. A colour JPEG
// cell is R + 256 G + 65536 B; the central value and the mode take that number as the value,
// the other criteria work channel by channel.
#pragma once

#include <cstdint>

// Flags of a contraction read by the criteria.
#define REDUCCIO_EMPAT_NODATA 0x1 // ties of the mode give NODATA
#define REDUCCIO_MEITAT_DADES 0x2 // half of the block must hold data; NODATA votes in the mode
#define REDUCCIO_EMPAT_MINIM 0x4  // ties of the mode give the smallest candidate

// Accumulators of the mean, maximum and minimum, for grey cells and for colour channels.
void AcumulaSumaDouble(double *acumulador, const double *valor);
void AcumulaMaximDouble(double *acumulador, const double *valor);
void AcumulaMinimDouble(double *acumulador, const double *valor);
void AcumulaSumaByte(double *acumulador, const uint8_t *valor);
void AcumulaMaximByte(double *acumulador, const uint8_t *valor);
void AcumulaMinimByte(double *acumulador, const uint8_t *valor);

// The pair of accumulators of criterion 'm', 'X' or 'i' is kept process-wide for the row loop
// (two contractions must not run at once). False for any other criterion (nothing chosen).
bool TriaAcumuladorsReduccio(char criteri);
void ReiniciaAcumuladorsReduccio();

// What the whole output gathers: its value range (empty: minim 2.9e+301, maxim -2.9e+301) and
// whether some cell took the mode's NODATA.
struct RESULTATS_REDUCCIO
{
    double minim;
    double maxim;
    bool hi_ha_nodata;
};
void InicialitzaResultatsReduccio(RESULTATS_REDUCCIO *r);
// The mode left nothing but NODATA (the range is still empty).
bool ReduccioNomesNoData(const RESULTATS_REDUCCIO *r);

// The criterion applied to one contraction.
struct CRITERI_REDUCCIO
{
    char criteri;
    int32_t k;
    uint32_t flags;            // REDUCCIO_...
    uint8_t te_nodata;         // the band's NODATA (central value; others see `nodata`)
    double nodata;             // the criterion's NODATA value
    int8_t codi;               // the band's type code: real (4, -4) is not rounded
    uint32_t opcio_mediana;    // flags of CalculaMediana
    uint32_t columnes_sortida; // for the rotating choice among tied candidates
    // Category labels indexed by value, of the band and of the guide (null when none).
    const char *const *etiquetes;
    uint32_t n_etiquetes;
    const char *const *etiquetes_guia;
    uint32_t n_etiquetes_guia;
};

// The NODATA value a criterion works with (`*te_nodata` tells whether the central value has
// one). A band's own NODATA serves every criterion. Without one: none for the central value,
// ValorNoDadaRaster for the mean, maximum, minimum and median; for the mode, a value beside the
// band's [minim, maxim]: for IMG the one DonaNoDataForaDeRang proposes, which must fit the band's
// type (else message 7602 and false); for JPEG 255 when maxim is below 255, else 0 when minim is
// above 0, else 256.
bool DonaNoDataCriteriReduccio(char criteri, bool jpeg, uint8_t te_nodata_banda, double nodata_banda,
                               double minim, double maxim, int8_t codi, uint8_t *te_nodata, double *nodata);

// Working storage of one contraction: k x k doubles and candidate indices, 256 counters.
struct TREBALL_REDUCCIO
{
    double *valors;
    uint32_t *candidats;
    uint8_t *bytes;
    uint32_t comptes[256];
};
// false after message 264 (nothing left allocated).
bool CreaTreballReduccio(TREBALL_REDUCCIO *t, int32_t k);
void AlliberaTreballReduccio(TREBALL_REDUCCIO *t);

// Rounding half away from zero.
double ArrodoneixMeitatEnfora(double x);

// Central value: the centre cell, or for even k the south-west one of the four central cells.
double ReduccioCentral(const CRITERI_REDUCCIO *c, const double *bloc, RESULTATS_REDUCCIO *r);

// Mean, maximum or minimum of grey cells, through the accumulators chosen; not rounded (see
// ArrodoneixFilaReduccio). NODATA cells (float tolerance) are left out; too few cells with data
// give the criterion's NODATA.
double ReduccioAcumulada(const CRITERI_REDUCCIO *c, const double *bloc, RESULTATS_REDUCCIO *r);
// The same for colour cells, with no NODATA test and no range.
double ReduccioAcumuladaColor(const CRITERI_REDUCCIO *c, const double *bloc);

// Median of grey cells (rounded unless real) or, channel by channel, of colour cells.
double ReduccioMediana(const CRITERI_REDUCCIO *c, const double *bloc, TREBALL_REDUCCIO *t,
                       RESULTATS_REDUCCIO *r);
double ReduccioMedianaColor(const CRITERI_REDUCCIO *c, const double *bloc, TREBALL_REDUCCIO *t);

// Mode of output cell (fila, columna). `bloc_bytes` for byte rows (type codes 1 and -1), `bloc`
// for the others. `guia` is the guide raster's value at the cell centre (null: no guide).
double ReduccioModaByte(const CRITERI_REDUCCIO *c, const uint8_t *bloc_bytes, uint32_t fila, uint32_t columna,
                        const double *guia, TREBALL_REDUCCIO *t, RESULTATS_REDUCCIO *r);
double ReduccioModaDouble(const CRITERI_REDUCCIO *c, const double *bloc, uint32_t fila, uint32_t columna,
                          const double *guia, TREBALL_REDUCCIO *t, RESULTATS_REDUCCIO *r);

// A complete row of the mean, maximum, minimum or median is rounded unless the band is real.
void ArrodoneixFilaReduccio(const CRITERI_REDUCCIO *c, double *fila, int32_t columnes);
