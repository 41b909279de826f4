// The nearest, bilinear and cubic convolution algorithms, written once for every cell type,
// NODATA comparison and fitting of the result (not for other callers: the family units
// instantiate them, and the row forms of kernel_rows.h share their steps, so that a row gives
// what the kernel gives cell by cell). Each splits into what one coordinate gives (an axis) and
// the value of the cells two axes name. Floating-point operations run in the order given here
// so that results are reproducible to the bit.
#pragma once

#include "img/kernel_common.h"

namespace kx_nucli
{
// The nearest neighbour's value of the cell at `index`.
template <typename T, typename C> inline double VeiProperIndex(int64_t index, const FINESTRA_RASTER *f)
{
    T v = LlegeixCella<T>(f, index);
    if (f->TeNoData && C::Iguals(v, LlegeixNoData<T>(f))) return ValorNoDadaRaster;
    return static_cast<double>(v);
}

template <typename T, typename C> double VeiProper(const double *punt, const FINESTRA_RASTER *f)
{
    double x = punt[0], y = punt[1];
    // Written so that a NaN coordinate fails too.
    if (!(x >= 0.0 && y >= 0.0 && x < f->columnes && y < f->files)) return ValorNoDadaRaster;
    return VeiProperIndex<T, C>(static_cast<int64_t>(y) * f->columnes + static_cast<int64_t>(x), f);
}

// What the bilinear kernel takes from one coordinate: the offsets of the block's two cells
// (the same cell twice at the last one) and the distance past the first one's centre; the
// offsets are in cells times `pas` (1 for columns, the columns for rows).
struct EIX_BILINEAL
{
    int64_t a, b;
    double d;
    bool fora; // no block (an axis without cells)
};

inline EIX_BILINEAL EixBilineal(double v, int32_t n, int64_t pas)
{
    const int64_t a = AncoraBloc(v, n);
    EIX_BILINEAL e;
    e.d = v - static_cast<double>(a) - 0.5;
    e.fora = a >= n;
    e.a = a * pas;
    e.b = a + 1 < n ? e.a + pas : e.a;
    return e;
}

// The bilinear value of the block two axes give.
template <typename T, typename C, typename R>
inline double BilinealEixos(const EIX_BILINEAL &ex, const EIX_BILINEAL &ey, const FINESTRA_RASTER *f)
{
    T n00 = LlegeixCella<T>(f, ey.a + ex.a), n01 = LlegeixCella<T>(f, ey.a + ex.b);
    T n10 = LlegeixCella<T>(f, ey.b + ex.a), n11 = LlegeixCella<T>(f, ey.b + ex.b);

    if (f->TeNoData)
    {
        T nd = LlegeixNoData<T>(f);
        bool m00 = C::Iguals(n00, nd), m01 = C::Iguals(n01, nd), m10 = C::Iguals(n10, nd),
             m11 = C::Iguals(n11, nd);
        if (m00 && m01 && m10 && m11) return ValorNoDadaRaster;
        // Each NODATA corner takes its first candidate that is not NODATA on the block as it
        // stands; the last candidate is taken untested.
        if (m00)
        {
            n00 = !m10 ? n10 : (!m01 ? n01 : n11);
            m00 = false;
        }
        if (m01)
        {
            n01 = !m11 ? n11 : (!m00 ? n00 : n10);
            m01 = false;
        }
        if (m11)
        {
            n11 = !m10 ? n10 : (!m01 ? n01 : n00);
            m11 = false;
        }
        if (m10) n10 = !m00 ? n00 : (!m11 ? n11 : n01);
    }

    const double dx = ex.d, dy = ey.d;
    double a = static_cast<double>(n00), b = static_cast<double>(n01), c = static_cast<double>(n10),
           d = static_cast<double>(n11);
    double dxdy = dx * dy;
    double v = (a - b - c + d) * dxdy + a + (b - a) * dx + (c - a) * dy;
    return R::Dona(v);
}

// Bilinear interpolation between the centres of the 2 x 2 cells around the point; points
// beyond the centres are extrapolated from the block at the nearest edge.
template <typename T, typename C, typename R> double Bilineal(const double *punt, const FINESTRA_RASTER *f)
{
    double x = punt[0], y = punt[1];
    // A coordinate that is not finite has no block (and would not convert to a cell).
    if (!std::isfinite(x) || !std::isfinite(y)) return ValorNoDadaRaster;
    const EIX_BILINEAL ex = EixBilineal(x, f->columnes, 1), ey = EixBilineal(y, f->files, f->columnes);
    if (ex.fora || ey.fora) return ValorNoDadaRaster;
    return BilinealEixos<T, C, R>(ex, ey, f);
}

// What the cubic kernel takes from one coordinate: whether it lies within 1.5 cells of the
// border, the offset of the cell that holds it, and else the offset of the block's first cell
// and the four weights (offsets in cells times `pas`, as above).
struct EIX_CUBIC
{
    bool vora;
    int64_t cella, primer;
    double w[4];
};

inline EIX_CUBIC EixCubic(double v, int32_t n, int64_t pas, double (*pes)(double))
{
    const double fv = std::floor(v);
    const double o = v - fv > 0.5 ? fv : fv - 1.0;
    EIX_CUBIC e;
    e.vora = o < 1.0 || o > static_cast<double>(static_cast<int64_t>(n) - 3);
    e.cella = static_cast<int64_t>(fv) * pas;
    e.primer = 0;
    e.w[0] = e.w[1] = e.w[2] = e.w[3] = 0.0;
    if (!e.vora)
    {
        e.primer = (static_cast<int64_t>(o) - 1) * pas;
        e.w[0] = pes(v - (o - 0.5));
        e.w[1] = pes(v - (o + 0.5));
        e.w[2] = pes((o + 1.5) - v);
        e.w[3] = pes((o + 2.5) - v);
    }
    return e;
}

// The value of the cell that holds the point, for a point within 1.5 cells of the border.
template <typename T, typename C>
inline double CubicaVora(const EIX_CUBIC &ex, const EIX_CUBIC &ey, const FINESTRA_RASTER *f)
{
    T v = LlegeixCella<T>(f, ey.cella + ex.cella);
    if (f->TeNoData && C::Iguals(v, LlegeixNoData<T>(f))) return ValorNoDadaRaster;
    return static_cast<double>(v);
}

// One row of the 4 x 4 block against the column weights, summed in the kernel's order.
template <typename T> inline double FilaCubica(const T *s, const double *w)
{
    double r = static_cast<double>(s[0]) * w[0];
    r += static_cast<double>(s[1]) * w[1];
    r += static_cast<double>(s[2]) * w[2];
    r += static_cast<double>(s[3]) * w[3];
    return r;
}

// The four row sums against the row weights, in the kernel's order.
inline double ColumnaCubica(const double *fila, const double *w)
{
    double v = fila[0] * w[0];
    v += fila[1] * w[1];
    v += fila[2] * w[2];
    v += fila[3] * w[3];
    return v;
}

// The cubic value of the block two axes give (neither within the border).
template <typename T, typename C, typename R>
inline double CubicaEixos(const EIX_CUBIC &ex, const EIX_CUBIC &ey, const FINESTRA_RASTER *f)
{
    T s[16];
    int64_t columnes = f->columnes;
    int64_t index = ey.primer + ex.primer;
    for (int i = 0; i < 4; i++, index += columnes)
        for (int j = 0; j < 4; j++)
            s[4 * i + j] = LlegeixCella<T>(f, index + j);

    if (f->TeNoData)
    {
        T nd = LlegeixNoData<T>(f);
        int primer = 0;
        while (primer < 16 && !C::Iguals(s[primer], nd))
            primer++;
        if (primer < 16)
        {
            double suma = 0.0;
            uint32_t n = 0;
            for (int k = 0; k < 16; k++)
            {
                if (!C::Iguals(s[k], nd))
                {
                    suma += static_cast<double>(s[k]);
                    n++;
                }
            }
            if (n == 0) return ValorNoDadaRaster;
            T mitjana = MitjanaATipus<T>(suma / n);
            for (int k = primer; k < 16; k++)
                if (C::Iguals(s[k], nd)) s[k] = mitjana;
        }
    }

    double fila[4];
    for (int i = 0; i < 4; i++)
        fila[i] = FilaCubica(s + 4 * i, ex.w);
    return R::Dona(ColumnaCubica(fila, ey.w));
}

// Separable cubic convolution over the 4 x 4 cells around the point; within 1.5 cells of the
// border the value of the cell that holds the point. A point outside the window (which no
// caller should pass) has no value rather than reading past the cells.
template <typename T, typename C, typename R>
double Cubica(const double *punt, const FINESTRA_RASTER *f, double (*pes)(double))
{
    double x = punt[0], y = punt[1];
    if (!(x >= 0.0 && y >= 0.0 && x < f->columnes && y < f->files)) return ValorNoDadaRaster;
    const EIX_CUBIC ex = EixCubic(x, f->columnes, 1, pes), ey = EixCubic(y, f->files, f->columnes, pes);
    if (ex.vora || ey.vora) return CubicaVora<T, C>(ex, ey, f);
    return CubicaEixos<T, C, R>(ex, ey, f);
}
} // namespace kx_nucli
