// The bilinear and cubic convolution algorithms, written once for every cell type, NODATA
// comparison and fitting of the result (not for other callers: the family units instantiate
// them). Floating-point operations run in the order given here so that results are
// reproducible to the bit.
#pragma once

#include "img/kernel_common.h"

namespace kx_nucli
{
// Bilinear interpolation between the centres of the 2 x 2 cells around the point; points
// beyond the centres are extrapolated from the block at the nearest edge.
template <typename T, typename C, typename R> double Bilineal(const double *punt, const FINESTRA_RASTER *f)
{
    double x = punt[0], y = punt[1];
    // A coordinate that is not finite has no block (and would not convert to a cell).
    if (!std::isfinite(x) || !std::isfinite(y)) return ValorNoDadaRaster;
    int64_t c0 = AncoraBloc(x, f->columnes), r0 = AncoraBloc(y, f->files);
    double dx = x - static_cast<double>(c0) - 0.5, dy = y - static_cast<double>(r0) - 0.5;
    if (c0 >= f->columnes || r0 >= f->files) return ValorNoDadaRaster;

    int64_t columnes = f->columnes;
    int64_t fila0 = r0 * columnes, fila1 = r0 + 1 < f->files ? fila0 + columnes : fila0;
    int64_t c1 = c0 + 1 < columnes ? c0 + 1 : c0;
    T n00 = LlegeixCella<T>(f, fila0 + c0), n01 = LlegeixCella<T>(f, fila0 + c1);
    T n10 = LlegeixCella<T>(f, fila1 + c0), n11 = LlegeixCella<T>(f, fila1 + c1);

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

    double a = static_cast<double>(n00), b = static_cast<double>(n01), c = static_cast<double>(n10),
           d = static_cast<double>(n11);
    double dxdy = dx * dy;
    double v = (a - b - c + d) * dxdy + a + (b - a) * dx + (c - a) * dy;
    return R::Dona(v);
}

// Separable cubic convolution over the 4 x 4 cells around the point; within 1.5 cells of the
// border the value of the cell that holds the point. A point outside the window (which no
// caller should pass) has no value rather than reading past the cells.
template <typename T, typename C, typename R>
double Cubica(const double *punt, const FINESTRA_RASTER *f, double (*pes)(double))
{
    double x = punt[0], y = punt[1];
    if (!(x >= 0.0 && y >= 0.0 && x < f->columnes && y < f->files)) return ValorNoDadaRaster;
    double fx = std::floor(x), fy = std::floor(y);
    double ox = x - fx > 0.5 ? fx : fx - 1.0, oy = y - fy > 0.5 ? fy : fy - 1.0;
    int64_t columnes = f->columnes;

    if (ox < 1.0 || ox > static_cast<double>(columnes - 3) || oy < 1.0 ||
        oy > static_cast<double>(static_cast<int64_t>(f->files) - 3))
    {
        T v = LlegeixCella<T>(f, static_cast<int64_t>(fy) * columnes + static_cast<int64_t>(fx));
        if (f->TeNoData && C::Iguals(v, LlegeixNoData<T>(f))) return ValorNoDadaRaster;
        return static_cast<double>(v);
    }

    T s[16];
    int64_t index = (static_cast<int64_t>(oy) - 1) * columnes + (static_cast<int64_t>(ox) - 1);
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

    double w0 = pes(x - (ox - 0.5)), w1 = pes(x - (ox + 0.5)), w2 = pes((ox + 1.5) - x),
           w3 = pes((ox + 2.5) - x);
    double fila[4];
    for (int i = 0; i < 4; i++)
    {
        double r = static_cast<double>(s[4 * i]) * w0;
        r += static_cast<double>(s[4 * i + 1]) * w1;
        r += static_cast<double>(s[4 * i + 2]) * w2;
        r += static_cast<double>(s[4 * i + 3]) * w3;
        fila[i] = r;
    }
    double v = fila[0] * pes(y - (oy - 0.5));
    v += fila[1] * pes(y - (oy + 0.5));
    v += fila[2] * pes((oy + 1.5) - y);
    v += fila[3] * pes((oy + 2.5) - y);
    return R::Dona(v);
}
} // namespace kx_nucli
