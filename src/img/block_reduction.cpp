/*
 * Reduces a block of k by k cells to one output value by central cell, mean, maximum, minimum,
 * median or mode, with variants for cells that pack three colour bytes. The caller settles the
 * NODATA value first, prepares the results and, for medians and modes, the work buffers, and then
 * calls one reduction per block. Values with data widen the range in the results, except in the
 * colour variants, which have none. The accumulating functions share two static pointers that hold
 * the chosen criterion, so one criterion at a time can be accumulated.
 */
#include "img/block_reduction.h"

#include "general/message_boxes.h"
#include "general/numeric_limits.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "general/value_measures.h"
#include "img/row_nodata.h"
#include "img/type_ranges.h"
#include "messages/general.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
using ACUMULADOR_DOUBLE = void (*)(double *, const double *);
using ACUMULADOR_BYTE = void (*)(double *, const uint8_t *);

// Chosen on first use and then kept: the reductions fill them only when null. Before accumulating
// by another criterion, TriaAcumuladorsReduccio has to be called again, or
// ReiniciaAcumuladorsReduccio to have them chosen anew.
ACUMULADOR_DOUBLE acumulador_double = nullptr;
ACUMULADOR_BYTE acumulador_byte = nullptr;

// Start value of minima and, negated, of maxima: the first ordinary value replaces it.
constexpr double RANG_BUIT = 2.9e+301;

// Any two non-finite values count as equal, NaN with infinity too. The tolerance is relative,
// about 5.6e-15 near 1, so nothing but zero equals zero.
bool IgualsDouble(double a, double b)
{
    const bool fa = std::isfinite(a), fb = std::isfinite(b);
    if (!fa || !fb) return !fa && !fb;
    return std::fabs(a - b) <= 25.0 * 0x1p-52 * MaximDouble(std::fabs(a), std::fabs(b));
}

// NODATA test of the mean, maximum, minimum and median.
bool EsNoDataFloat(double nodata, double v)
{
    // Much wider than IgualsDouble, as it works with the precision of a float: a NODATA of -9999
    // takes in cells within about 0.03 of it. NaN matches nothing here, since every comparison
    // with it is false.
    return std::fabs(nodata - v) <= 25.0 * 0x1p-23 * MaximDouble(std::fabs(nodata), std::fabs(v));
}

// Both tests are needed, without an else: the first value of an empty range has to set both ends.
void Eixampla(RESULTATS_REDUCCIO *r, double v)
{
    if (v < r->minim) r->minim = v;
    if (v > r->maxim) r->maxim = v;
}

uint32_t NCelles(const CRITERI_REDUCCIO *c)
{
    return static_cast<uint32_t>(c->k) * static_cast<uint32_t>(c->k);
}

// Cells with data needed beyond: at least half with REDUCCIO_MEITAT_DADES, else at least one.
uint32_t Llindar(const CRITERI_REDUCCIO *c)
{
    const uint32_t n = NCelles(c);
    // The result is compared with "more than". For k = 3, (9 + 1) / 2 - 1 = 4, so 5 of 9 cells are
    // needed; for k = 2 it is 1, so 2 of 4 are enough.
    return c->flags & REDUCCIO_MEITAT_DADES ? (n + 1) / 2 - 1 : 0;
}

// Results for these two codes keep their decimals; those for the others are rounded.
bool EsReal(const CRITERI_REDUCCIO *c)
{
    return c->codi == 4 || c->codi == -4;
}

// Channel 0 is the lowest byte: the cell 197121 (3 * 65536 + 2 * 256 + 1) gives 1, 2 and 3.
uint8_t ByteCanal(double cella, int canal)
{
    return static_cast<uint8_t>((static_cast<int64_t>(std::trunc(cella)) >> (8 * canal)) & 0xFF);
}

uint8_t ByteBaix(double v)
{
    return static_cast<uint8_t>(static_cast<int64_t>(ArrodoneixMeitatEnfora(v)) & 0xFF);
}

// Several candidates (ascending): the guide, then the flags, then the rotating choice. `coincideix`
// gives the output named by a guide value, or false when it matches no candidate.
template <class Coincideix>
double Desempata(const CRITERI_REDUCCIO *c, const double *candidats, uint32_t n, uint32_t fila,
                 uint32_t columna, const double *guia, Coincideix coincideix)
{
    // The choice depends only on the output cell's position, so ties are spread over the
    // candidates and yet repeat from run to run. With 10 output columns, row 2, column 3 and 2
    // candidates, 23 % 2 takes the second. `n` must not be 0.
    const uint32_t rotat = (fila * c->columnes_sortida + columna) % n;
    if (!guia)
    {
        // NODATA goes before the minimum when both flags are set.
        if (c->flags & REDUCCIO_EMPAT_NODATA) return c->nodata;
        if (c->flags & REDUCCIO_EMPAT_MINIM) return candidats[0];
        return candidats[rotat];
    }
    double sortida = c->nodata;
    if (!IgualsDouble(*guia, c->nodata) && !coincideix(*guia, &sortida)) sortida = c->nodata;
    // The guide gave no answer, being NODATA itself or matching no candidate. The flags then
    // decide as they do without a guide.
    if (IgualsDouble(sortida, c->nodata) && !(c->flags & REDUCCIO_EMPAT_NODATA))
        sortida = c->flags & REDUCCIO_EMPAT_MINIM ? candidats[0] : candidats[rotat];
    return sortida;
}
} // namespace

// The accumulators share one signature for each cell type, so the loops over cells call through a
// pointer and don't test the criterion at each cell. The byte versions also add up in a double, so
// sums aren't limited to a byte.
void AcumulaSumaDouble(double *acumulador, const double *valor)
{
    *acumulador += *valor;
}
void AcumulaMaximDouble(double *acumulador, const double *valor)
{
    if (*acumulador < *valor) *acumulador = *valor;
}
void AcumulaMinimDouble(double *acumulador, const double *valor)
{
    if (*valor < *acumulador) *acumulador = *valor;
}
void AcumulaSumaByte(double *acumulador, const uint8_t *valor)
{
    *acumulador += *valor;
}
void AcumulaMaximByte(double *acumulador, const uint8_t *valor)
{
    if (*acumulador < *valor) *acumulador = *valor;
}
void AcumulaMinimByte(double *acumulador, const uint8_t *valor)
{
    if (*valor < *acumulador) *acumulador = *valor;
}

bool TriaAcumuladorsReduccio(char criteri)
{
    switch (criteri)
    {
    case 'm':
        acumulador_double = AcumulaSumaDouble;
        acumulador_byte = AcumulaSumaByte;
        return true;
    case 'X':
        acumulador_double = AcumulaMaximDouble;
        acumulador_byte = AcumulaMaximByte;
        return true;
    case 'i':
        acumulador_double = AcumulaMinimDouble;
        acumulador_byte = AcumulaMinimByte;
        return true;
    // The pointers keep their earlier values when the criterion isn't one of the three.
    default:
        return false;
    }
}

void ReiniciaAcumuladorsReduccio()
{
    acumulador_double = nullptr;
    acumulador_byte = nullptr;
}

// Has to run before the first block: the inverted range, minimum above maximum, is what marks that
// no value has been seen.
void InicialitzaResultatsReduccio(RESULTATS_REDUCCIO *r)
{
    r->minim = RANG_BUIT;
    r->maxim = -RANG_BUIT;
    r->hi_ha_nodata = false;
}

bool ReduccioNomesNoData(const RESULTATS_REDUCCIO *r)
{
    // One value v sets both ends to v, so the range stays inverted only while nothing has widened
    // it.
    return r->minim > r->maxim;
}

// The band's own NODATA comes first. Otherwise the central cell needs none, being a copy of an
// input cell, and the criteria other than the mode take the general value. The mode gets a value
// outside the range of the data, so that it can't be confused with a class. The outputs are
// already written when it returns false.
bool DonaNoDataCriteriReduccio(char criteri, bool jpeg, uint8_t te_nodata_banda, double nodata_banda,
                               double minim, double maxim, int8_t codi, uint8_t *te_nodata, double *nodata)
{
    *te_nodata = 1;
    if (te_nodata_banda)
    {
        *nodata = nodata_banda;
        return true;
    }
    if (criteri == 'C')
    {
        *te_nodata = 0;
        *nodata = 0;
        return true;
    }
    if (criteri != 'M')
    {
        *nodata = ValorNoDadaRaster;
        return true;
    }
    // A maximum of 200 gives 255; a range of 10 to 255 gives 0; 0 to 255 leaves no byte free and
    // gives 256.
    if (jpeg)
    {
        *nodata = maxim < 255 ? 255 : minim > 0 ? 0 : 256;
        return true;
    }
    int8_t codi_sortida = codi;
    DonaNoDataForaDeRang(minim, maxim, codi, nodata, &codi_sortida);
    // A value that would need another cell type is refused, with a message that shows the range
    // and the value.
    if (codi_sortida != codi)
    {
        MostraErrorMissatge(msg_general::Moda_sense_NODATA_f_f_f, minim, maxim, *nodata);
        return false;
    }
    return true;
}

// Each buffer has one place per cell, enough for a block in which every cell has data or is a
// candidate. `k` must be at least 1, since malloc(0) may answer null, which would be taken for
// lack of memory.
bool CreaTreballReduccio(TREBALL_REDUCCIO *t, int32_t k)
{
    const size_t n = static_cast<size_t>(k) * static_cast<size_t>(k);
    t->valors = static_cast<double *>(malloc(n * sizeof(double)));
    t->candidats = static_cast<uint32_t *>(malloc(n * sizeof(uint32_t)));
    t->bytes = static_cast<uint8_t *>(malloc(n));
    memset(t->comptes, 0, sizeof t->comptes);
    // Tested after all three requests, so each pointer is either null or owned and the release can
    // free them all.
    if (!t->valors || !t->candidats || !t->bytes)
    {
        AlliberaTreballReduccio(t);
        MostraSenseMemoria();
        return false;
    }
    return true;
}

void AlliberaTreballReduccio(TREBALL_REDUCCIO *t)
{
    free(t->valors);
    free(t->candidats);
    free(t->bytes);
    // Nulled so that releasing the same work area twice does no harm.
    t->valors = nullptr;
    t->candidats = nullptr;
    t->bytes = nullptr;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
double ArrodoneixMeitatEnfora(double x)
{
    return x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
}

double ReduccioCentral(const CRITERI_REDUCCIO *c, const double *bloc, RESULTATS_REDUCCIO *r)
{
    // An even k has no middle cell, so one of the four central ones is taken: k = 3 reads row 1,
    // column 1 (index 4), and k = 4 reads row 2, column 1 (index 9).
    const int32_t fila = c->k / 2, columna = c->k % 2 ? c->k / 2 : c->k / 2 - 1;
    const double v = bloc[static_cast<size_t>(fila) * c->k + columna];
    // NODATA is returned like any other value but kept out of the range; the comparison is exact,
    // without tolerance.
    if (!(c->te_nodata && v == c->nodata)) Eixampla(r, v);
    return v;
}

double ReduccioAcumulada(const CRITERI_REDUCCIO *c, const double *bloc, RESULTATS_REDUCCIO *r)
{
    if (!acumulador_double) TriaAcumuladorsReduccio(c->criteri);
    double acumulador = c->criteri == 'X' ? -RANG_BUIT : c->criteri == 'i' ? RANG_BUIT : 0.0;
    const uint32_t n = NCelles(c);
    uint32_t amb_dades = n;
    for (uint32_t i = 0; i < n; i++)
    {
        // This test doesn't look at te_nodata, so the criterion has to carry a NODATA value in any
        // case.
        if (EsNoDataFloat(c->nodata, bloc[i]))
            amb_dades--;
        else
            acumulador_double(&acumulador, &bloc[i]);
    }
    // The threshold is never below 0, so a block without data leaves here and the mean never
    // divides by 0. With cells 10, 20 and two NODATA, k = 2 and the half flag, 2 cells exceed the
    // threshold of 1 and the mean is 15.
    if (amb_dades <= Llindar(c)) return c->nodata;
    const double sortida = c->criteri == 'm' ? acumulador / amb_dades : acumulador;
    Eixampla(r, sortida);
    return sortida;
}

double ReduccioAcumuladaColor(const CRITERI_REDUCCIO *c, const double *bloc)
{
    if (!acumulador_byte) TriaAcumuladorsReduccio(c->criteri);
    // Bytes are never negative, so 0 serves as start for both sums and maxima; only minima need a
    // high one.
    const double inici = c->criteri == 'i' ? RANG_BUIT : 0.0;
    double canals[3] = {inici, inici, inici};
    const uint32_t n = NCelles(c);
    for (uint32_t i = 0; i < n; i++)
        for (int canal = 0; canal < 3; canal++)
        {
            const uint8_t b = ByteCanal(bloc[i], canal);
            acumulador_byte(&canals[canal], &b);
        }
    // Every cell counts, as no NODATA is looked for in colour cells here.
    const double divisor = c->criteri == 'm' ? n : 1.0;
    return ByteBaix(canals[0] / divisor) + 256.0 * ByteBaix(canals[1] / divisor) +
           65536.0 * ByteBaix(canals[2] / divisor);
}

double ReduccioMediana(const CRITERI_REDUCCIO *c, const double *bloc, TREBALL_REDUCCIO *t,
                       RESULTATS_REDUCCIO *r)
{
    const uint32_t n = NCelles(c);
    uint32_t m = 0;
    // Cells with data are gathered in the work buffer, so the block itself, which is const, stays
    // as it was.
    for (uint32_t i = 0; i < n; i++)
        if (!EsNoDataFloat(c->nodata, bloc[i])) t->valors[m++] = bloc[i];
    if (m <= Llindar(c)) return c->nodata;
    double mediana;
    if (m == 0 || CalculaMediana(m, t->valors, &mediana, c->opcio_mediana) != 0) return c->nodata;
    // Rounded before widening, so that the range describes the value returned.
    if (!EsReal(c)) mediana = ArrodoneixMeitatEnfora(mediana);
    Eixampla(r, mediana);
    return mediana;
}

double ReduccioMedianaColor(const CRITERI_REDUCCIO *c, const double *bloc, TREBALL_REDUCCIO *t)
{
    const uint32_t n = NCelles(c);
    double sortida = 0, pes = 1;
    for (int canal = 0; canal < 3; canal++, pes *= 256)
    {
        uint32_t m = 0;
        for (uint32_t i = 0; i < n; i++)
        {
            const uint8_t b = ByteCanal(bloc[i], canal);
            // NODATA is compared with each channel's byte and not with the whole cell, so one cell
            // may count in some channels and not in others.
            if (!EsNoDataFloat(c->nodata, b)) t->valors[m++] = b;
        }
        double mediana = 0;
        // A channel without values, or whose median fails, becomes 0 and the others are still
        // computed.
        if (m == 0 || CalculaMediana(m, t->valors, &mediana, c->opcio_mediana) != 0) mediana = 0;
        sortida += pes * ByteBaix(mediana);
    }
    return sortida;
}

// Counts each byte value, gathers those with the highest count and leaves ties to Desempata. The
// block is read as bytes, so 256 counters replace the sorting that ReduccioModaDouble needs.
double ReduccioModaByte(const CRITERI_REDUCCIO *c, const uint8_t *bloc_bytes, uint32_t fila, uint32_t columna,
                        const double *guia, TREBALL_REDUCCIO *t, RESULTATS_REDUCCIO *r)
{
    const uint32_t n = NCelles(c);
    memset(t->comptes, 0, sizeof t->comptes);
    for (uint32_t i = 0; i < n; i++)
        t->comptes[bloc_bytes[i]]++;
    // Only a whole NODATA from 0 to 255 can occur among the cells; any other becomes -1, which
    // matches no counter.
    const bool nodata_byte = c->nodata >= 0 && c->nodata <= 255 && c->nodata == std::trunc(c->nodata);
    const int nodata = nodata_byte ? static_cast<int>(c->nodata) : -1;
    double sortida;
    // Needs more than half: 5 NODATA cells of 9, or 3 of 4. Otherwise the mode is taken among the
    // cells with data.
    if ((c->flags & REDUCCIO_MEITAT_DADES) && nodata_byte && t->comptes[nodata] > n / 2)
    {
        r->hi_ha_nodata = true;
        return c->nodata;
    }
    // Candidates; stop once the cells left cannot reach the highest count.
    uint32_t maxim = 0, restants = n - (nodata_byte ? t->comptes[nodata] : 0), nc = 0;
    double candidats[256];
    // Going up through the values leaves the candidates ascending, as Desempata expects. If value
    // 3 fills 6 of 9 cells, 3 remain and the loop ends; when as many remain as the highest count
    // it goes on, since a tie is still possible.
    for (int v = 0; v < 256 && restants >= maxim && restants > 0; v++)
    {
        if (v == nodata || !t->comptes[v]) continue;
        const uint32_t compte = t->comptes[v];
        restants -= compte;
        if (compte > maxim)
        {
            maxim = compte;
            nc = 0;
        }
        if (compte == maxim) candidats[nc++] = v;
    }
    // No candidate means that all the cells are NODATA.
    if (nc == 0)
    {
        r->hi_ha_nodata = true;
        return std::trunc(c->nodata);
    }
    if (nc == 1)
        sortida = candidats[0];
    else
        sortida =
            Desempata(c, candidats, nc, fila, columna, guia,
                      [c, candidats, nc](double valor_guia, double *out)
                      {
                          // With labels on both sides the guide value is looked up by its text, as
                          // both legends may number a class differently: if guide 2 and candidate
                          // 7 are both labelled "forest", the answer is 7. A guide value outside
                          // its label table is compared as a number.
                          const int16_t g = static_cast<int16_t>(std::trunc(valor_guia));
                          if (c->etiquetes && c->etiquetes_guia && g >= 0 &&
                              static_cast<uint32_t>(g) < c->n_etiquetes_guia)
                          {
                              const char *text = c->etiquetes_guia[g];
                              if (!text) return false;
                              for (uint32_t i = 0; i < nc; i++)
                              {
                                  const uint32_t v = static_cast<uint32_t>(candidats[i]);
                                  if (v < c->n_etiquetes && c->etiquetes[v] && !strcmp(c->etiquetes[v], text))
                                  {
                                      *out = candidats[i];
                                      return true;
                                  }
                              }
                              return false;
                          }
                          for (uint32_t i = 0; i < nc; i++)
                              if (candidats[i] == g)
                              {
                                  *out = candidats[i];
                                  return true;
                              }
                          return false;
                      });
    if (sortida == c->nodata)
        r->hi_ha_nodata = true;
    else
        Eixampla(r, sortida);
    return sortida;
}

// Sorts the cells so that equal values form runs, and takes the longest run. Several equally long
// runs go to Desempata.
double ReduccioModaDouble(const CRITERI_REDUCCIO *c, const double *bloc, uint32_t fila, uint32_t columna,
                          const double *guia, TREBALL_REDUCCIO *t, RESULTATS_REDUCCIO *r)
{
    const uint32_t n = NCelles(c);
    uint32_t m = 0;
    // With the half flag the NODATA cells stay in and compete as one more value; without it they
    // are left out.
    for (uint32_t i = 0; i < n; i++)
        if ((c->flags & REDUCCIO_MEITAT_DADES) || !IgualsDouble(bloc[i], c->nodata)) t->valors[m++] = bloc[i];
    qsort(t->valors, m, sizeof(double), ComparaDouble);
    // Runs of equal neighbours: t->candidats holds the first index of each longest run.
    uint32_t maxim = 0, nc = 0;
    for (uint32_t i = 0; i < m;)
    {
        uint32_t j = i + 1;
        // Each value is compared with its neighbour and not with the first of the run, so a run
        // may span more than one tolerance.
        while (j < m && IgualsDouble(t->valors[j], t->valors[j - 1]))
            j++;
        if (j - i > maxim)
        {
            maxim = j - i;
            nc = 0;
        }
        // For the sorted values 1, 1, 4, 7, 7 the longest runs have 2 cells and start at 0 and 3,
        // so the candidates are 1 and 7.
        if (j - i == maxim) t->candidats[nc++] = i;
        i = j;
    }
    double sortida;
    if (nc == 0)
        sortida = c->nodata;
    else if (nc == 1)
        sortida = t->valors[t->candidats[0]];
    else
    {
        // Candidate values replace the indices' run starts in place, ascending.
        double *candidats = t->valors;
        // Run number i starts at index i or later, so no write reaches a run start that is still
        // to be read.
        for (uint32_t i = 0; i < nc; i++)
            candidats[i] = t->valors[t->candidats[i]];
        sortida = Desempata(c, candidats, nc, fila, columna, guia,
                            [candidats, nc](double valor_guia, double *out)
                            {
                                // The guide loses its decimals first, so it can only match
                                // candidates that are whole numbers within the tolerance.
                                const double g = std::trunc(valor_guia);
                                for (uint32_t i = 0; i < nc; i++)
                                    if (IgualsDouble(candidats[i], g))
                                    {
                                        *out = g;
                                        return true;
                                    }
                                return false;
                            });
    }
    // Tested on the final value, so a tie settled as NODATA and a block without data are both
    // recorded.
    if (IgualsDouble(sortida, c->nodata))
        r->hi_ha_nodata = true;
    else
        Eixampla(r, sortida);
    return sortida;
}

// Last step for a finished output row: means may still have decimals, which a whole-number type
// can't hold. NODATA cells in the row are rounded as well.
void ArrodoneixFilaReduccio(const CRITERI_REDUCCIO *c, double *fila, int32_t columnes)
{
    if (EsReal(c)) return;
    for (int32_t i = 0; i < columnes; i++)
        fila[i] = ArrodoneixMeitatEnfora(fila[i]);
}
