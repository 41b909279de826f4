// A raster window over cells held by the test, in any cell type, and the no-value.
#pragma once

#include "img/interpolation_kernels.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace kxnucli
{
const double NV = ValorNoDadaRaster;
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

template <typename T> struct Finestra
{
    std::vector<T> cel;
    T nodata{};
    FINESTRA_RASTER f{};

    // Cells given row after row.
    Finestra(int32_t columnes, int32_t files, std::vector<T> valors) : cel(std::move(valors))
    {
        cel.resize(static_cast<size_t>(columnes > 0 ? columnes : 0) * (files > 0 ? files : 0) + 1);
        f.valors = cel.data();
        f.columnes = columnes;
        f.files = files;
        f.NoData = &nodata;
        f.CostatX = f.CostatY = 1.0;
    }
    // Every cell the same value.
    Finestra(int32_t columnes, int32_t files, T v)
        : Finestra(columnes, files, std::vector<T>(static_cast<size_t>(columnes) * files, v))
    {
    }
    Finestra(const Finestra &) = delete;
    Finestra &AmbNoData(T n)
    {
        nodata = n;
        f.TeNoData = 1;
        return *this;
    }
    T &operator()(int r, int c) { return cel[static_cast<size_t>(r) * f.columnes + c]; }
    double En(FUNCIO_INTERPOLACIO k, double x, double y) const
    {
        double p[2] = {x, y};
        return k(p, &f);
    }
};
} // namespace kxnucli
