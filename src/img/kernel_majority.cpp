/*
 * Gives the class that weighs most among the 2 x 2 cells around a point, each cell voting with the
 * inverse of its distance. A point on a cell centre takes that cell directly; otherwise the block
 * is placed, its valid cells are grouped into classes and the heaviest wins. Equal weights are
 * settled by counters kept between calls, so a result can depend on the earlier ties of the same
 * kernel. Resetting the counters makes a sequence of calls repeatable.
 */
#include "img/kernel_majority.h"

#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "img/kernel_common.h"
#include "messages/general.h"

using namespace kx_nucli;

namespace
{
const char MODUL[] = "LibImg";

// Per kernel, one counter for each tie size 2, 3 and 4.
enum
{
    // These values index the rows of the counter table, so they must run from 0 with N_KERNELS
    // last.
    K_BYTE,
    K_INTEGER,
    K_UINTEGER,
    K_LONG,
    K_REAL,
    K_DOUBLE,
    N_KERNELS
};
// Column c - 2 serves ties of c classes; separate rows keep the ties of one cell type from turning
// another's.
uint8_t ComptadorsEmpat[N_KERNELS][3];

// The t-th of the c tied classes, then the counter turns.
int TriaEmpat(uint8_t &comptador, const int *empatades, int c)
{
    // Successive ties of three classes pick entries 0, 1, 2 and then 0 again.
    int t = comptador < c ? comptador : 0;
    comptador = static_cast<uint8_t>(t == c - 1 ? 0 : t + 1);
    return empatades[t];
}

// The block cell that a point on a centre line of this axis lies on (or nearer to).
int PosicioMesPropera(double v, int64_t origen)
{
    // The cell is not always the first of the block: with 3 columns and x = 2.5 the origin is
    // moved back to 1, and the distances 1 and 0 select position 1.
    double d0 = std::fabs(v - (static_cast<double>(origen) + 0.5));
    double d1 = std::fabs(v - (static_cast<double>(origen) + 1.5));
    return d1 < d0 ? 1 : 0;
}

template <typename T, typename C, int K> double Majoritari(const double *punt, const FINESTRA_RASTER *f)
{
    double x = punt[0], y = punt[1];
    if (!std::isfinite(x) || !std::isfinite(y)) return ValorNoDadaRaster;
    int64_t columnes = f->columnes, files = f->files;
    double fx = std::floor(x), fy = std::floor(y);
    bool cx = std::fabs(x - fx - 0.5) < EPS_DOUBLE, cy = std::fabs(y - fy - 0.5) < EPS_DOUBLE;
    T nd{};
    if (f->TeNoData) nd = LlegeixNoData<T>(f);

    // Must come before the weighting, where a distance of 0 would divide by zero. Centres outside
    // the window go on to the nearest block.
    if (cx && cy && fx >= 0.0 && fy >= 0.0 && fx < static_cast<double>(columnes) &&
        fy < static_cast<double>(files))
    {
        T v = LlegeixCella<T>(f, static_cast<int64_t>(fy) * columnes + static_cast<int64_t>(fx));
        if (f->TeNoData && C::Iguals(v, nd)) return ValorNoDadaRaster;
        return static_cast<double>(v);
    }

    double ax = (x - fx > 0.5 || cx) ? fx : fx - 1.0, ay = (y - fy > 0.5 || cy) ? fy : fy - 1.0;
    int64_t x0 = ax < 0.0 || columnes < 2
                     ? 0
                     : (ax > static_cast<double>(columnes - 2) ? columnes - 2 : static_cast<int64_t>(ax));
    int64_t y0 = ay < 0.0 || files < 2
                     ? 0
                     : (ay > static_cast<double>(files - 2) ? files - 2 : static_cast<int64_t>(ay));
    // Has to precede the cell reads below; an axis without cells has only got a placeholder origin
    // of 0 so far.
    if (columnes <= 0 || files <= 0) return ValorNoDadaRaster;

    // On an axis of one cell both positions name that cell, which keeps the reads inside the
    // window.
    int64_t x1 = x0 + 1 < columnes ? x0 + 1 : x0, y1 = y0 + 1 < files ? y0 + 1 : y0;
    T bloc[4] = {LlegeixCella<T>(f, y0 * columnes + x0), LlegeixCella<T>(f, y0 * columnes + x1),
                 LlegeixCella<T>(f, y1 * columnes + x0), LlegeixCella<T>(f, y1 * columnes + x1)};
    // On a centre line only that line's cells vote, so one axis of the block shrinks to a single
    // position.
    int i_primer = 0, i_ultim = 1, j_primer = 0, j_ultim = 1;
    if (cx) i_primer = i_ultim = PosicioMesPropera(x, x0);
    if (cy) j_primer = j_ultim = PosicioMesPropera(y, y0);

    T valors[4];
    double pesos[4];
    int n = 0;
    for (int j = j_primer; j <= j_ultim; j++)
    {
        for (int i = i_primer; i <= i_ultim; i++)
        {
            T v = bloc[2 * j + i];
            if (f->TeNoData && C::Iguals(v, nd)) continue;
            int k = 0;
            // A class is represented by the first value met, and later cells are compared with
            // that one. With a tolerant comparison the result is therefore the first of the
            // matching values.
            while (k < n && !C::Iguals(valors[k], v))
                k++;
            if (k == n)
            {
                valors[n] = v;
                pesos[n++] = 0.0;
            }
            double dx = static_cast<double>(x0 + i) + 0.5 - x, dy = static_cast<double>(y0 + j) + 0.5 - y;
            // At (0.6, 0.6) the cell centred at (0.5, 0.5) weighs about 7.07 and the other three
            // together about 2.99, so one near cell can outvote three.
            pesos[k] += 1.0 / std::sqrt(dx * dx + dy * dy);
        }
    }

    int triada;
    if (n == 0) return ValorNoDadaRaster;
    if (n == 1)
        triada = 0;
    else if (n == 2)
    {
        // At (1, 1) with cells 7, 7, 3, 3 both classes weigh the same: from a zero counter the
        // first call gives 7 and the next 3.
        if (C::PesosIguals(pesos[0], pesos[1]))
        {
            const int empatades[2] = {0, 1};
            triada = TriaEmpat(ComptadorsEmpat[K][0], empatades, 2);
        }
        else
            triada = pesos[1] > pesos[0] ? 1 : 0;
    }
    else
    {
        int m = 0;
        for (int k = 1; k < n; k++)
            if (pesos[k] > pesos[m]) m = k;
        int empatades[4], c = 0;
        // The heaviest class ties with itself, so c is at least 1, and c - 2 stays within the
        // three counters.
        for (int k = 0; k < n; k++)
            if (C::PesosIguals(pesos[k], pesos[m])) empatades[c++] = k;
        if (c == 1)
            triada = m;
        else if (c >= 2)
            triada = TriaEmpat(ComptadorsEmpat[K][c - 2], empatades, c);
        else
        {
            ErrorIntern(__LINE__, MODUL);
            triada = m;
        }
    }
    return static_cast<double>(valors[triada]);
}
} // namespace

void ReiniciaComptadorsEmpatMajoritari()
{
    // After this, the next tie of each size picks the first class met in its block.
    for (auto &kernel : ComptadorsEmpat)
        for (auto &comptador : kernel)
            comptador = 0;
}

double InterpolaMajoritariByte(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Majoritari<uint8_t, CompExacte<uint8_t>, K_BYTE>(punt, finestra);
}

double InterpolaMajoritariInteger(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Majoritari<int16_t, CompExacte<int16_t>, K_INTEGER>(punt, finestra);
}

double InterpolaMajoritariUInteger(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Majoritari<uint16_t, CompExacte<uint16_t>, K_UINTEGER>(punt, finestra);
}

double InterpolaMajoritariLong(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Majoritari<int32_t, CompExacte<int32_t>, K_LONG>(punt, finestra);
}

double InterpolaMajoritariReal(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Majoritari<float, CompTolerant<float, 0>, K_REAL>(punt, finestra);
}

double InterpolaMajoritariDouble(const double *punt, const FINESTRA_RASTER *finestra)
{
    return Majoritari<double, CompTolerant<double, 1>, K_DOUBLE>(punt, finestra);
}
