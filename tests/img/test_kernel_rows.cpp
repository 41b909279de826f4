#include "kernel_fixture.h"

#include "img/kernel_rows.h"
#include "img/kernel_selector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace kxnucli;

namespace
{
struct AlliberaFila
{
    void operator()(FILA_NUCLI *f) const { AlliberaFilaNucli(f); }
};
using FilaNucliProva = std::unique_ptr<FILA_NUCLI, AlliberaFila>;

// Column coordinates across a window of `n` columns: outside on both sides, on the edges, on and
// beside cell centres, inside the border band of the cubic kernel and past it.
std::vector<double> ColumnesDeProva(int32_t n)
{
    std::vector<double> x = {-0.5, -1e-12, 0.0, 0.25, 0.5, 0.75, 1.0, 1.5, 1.5000001, 1.75, 2.5, 2.6};
    for (double v = 0.0; v < n; v += 0.37)
        x.push_back(v);
    for (double v : {n - 2.5, n - 1.5, n - 1.5000001, n - 1.25, n - 0.5, n - 1e-9, double(n), n + 0.5, NaN})
        x.push_back(v);
    return x;
}

// Rows down a window of `n` rows, the same kinds of place.
std::vector<double> FilesDeProva(int32_t n)
{
    std::vector<double> y = {-0.25, 0.0, 0.5, 1.2, 1.5, 1.5000001, 2.0, 2.5, 3.3};
    for (double v : {n - 2.5, n - 1.5, n - 1.4, n - 0.5, n - 1e-9, double(n), n + 1.0, NaN})
        y.push_back(v);
    return y;
}

// Every row of the row form against the kernel at each point, bit for bit; points outside the
// window give the no-value (the resampler calls no kernel there).
template <typename T> void ComparaFilaAmbNucli(Finestra<T> &w, int8_t codi, int32_t metode)
{
    FUNCIO_INTERPOLACIO nucli = nullptr;
    ASSERT_EQ(0, TriaFuncioInterpolacio(&nucli, codi, metode, 0));
    const std::vector<double> x = ColumnesDeProva(w.f.columnes);
    FilaNucliProva fila(CreaFilaNucli(codi, metode, 0, &w.f, x.data(), static_cast<int32_t>(x.size())));
    ASSERT_NE(nullptr, fila) << int(codi) << " " << metode;
    std::vector<double> valors(x.size());
    for (double y : FilesDeProva(w.f.files))
    {
        CalculaFilaNucli(fila.get(), &w.f, y, valors.data());
        for (size_t c = 0; c < x.size(); c++)
        {
            const bool dins = x[c] >= 0 && x[c] < w.f.columnes && y >= 0 && y < w.f.files;
            const double esperat = dins ? w.En(nucli, x[c], y) : NV;
            EXPECT_EQ(0, memcmp(&esperat, &valors[c], sizeof(double)))
                << "type " << int(codi) << " method " << metode << " nodata " << int(w.f.TeNoData) << " at ("
                << x[c] << ", " << y << "): " << valors[c] << " against " << esperat;
        }
    }
}

// Cells that vary by row and column, with NODATA cells scattered (at 0 of every type), and
// values beyond the type's range once resampled (byte 250 and 0 next to each other).
template <typename T> std::vector<T> CellesDeProva(int32_t columnes, int32_t files)
{
    std::vector<T> v(static_cast<size_t>(columnes) * files);
    for (int32_t r = 0; r < files; r++)
        for (int32_t c = 0; c < columnes; c++)
        {
            const int k = (r * 7 + c * 3) % 11;
            v[static_cast<size_t>(r) * columnes + c] = static_cast<T>(k == 4   ? 0
                                                                      : k == 9 ? 250
                                                                               : 17 * k + r - c / 2);
        }
    return v;
}

template <typename T> void CasosTipusFila(int8_t codi)
{
    for (auto [columnes, files] : {std::pair{9, 7}, std::pair{3, 5}, std::pair{1, 1}})
        for (bool nodata : {false, true})
            for (int32_t metode : {0, 1, 2})
            {
                Finestra<T> w(columnes, files, CellesDeProva<T>(columnes, files));
                if (nodata) w.AmbNoData(0);
                ComparaFilaAmbNucli(w, codi, metode);
            }
}

TEST(KernelRows, EveryRowIsTheKernelsValueAtEachPoint)
{
    CasosTipusFila<uint8_t>(1);
    CasosTipusFila<uint8_t>(-1);
    CasosTipusFila<int16_t>(2);
    CasosTipusFila<uint16_t>(5);
    CasosTipusFila<int32_t>(3);
    CasosTipusFila<float>(4);
    CasosTipusFila<double>(8);
}

TEST(KernelRows, NonFiniteRealCellsAsTheKernelSeesThem)
{
    Finestra<float> w(8, 8, CellesDeProva<float>(8, 8));
    w(3, 3) = static_cast<float>(NaN);
    w(5, 2) = static_cast<float>(INF);
    ComparaFilaAmbNucli(w, 4, 1);
    ComparaFilaAmbNucli(w, 4, 2);
    w.AmbNoData(static_cast<float>(NaN));
    ComparaFilaAmbNucli(w, 4, 2);
}

// The cubic row form keeps the column sums of the source rows it has used: cells of another
// plane through the same form must not be given the first plane's sums.
TEST(KernelRows, CubicSumsFollowTheWindowsCells)
{
    Finestra<uint8_t> a(9, 9, CellesDeProva<uint8_t>(9, 9)), b(9, 9, static_cast<uint8_t>(40));
    FUNCIO_INTERPOLACIO nucli = nullptr;
    ASSERT_EQ(0, TriaFuncioInterpolacio(&nucli, 1, 2, 0));
    const std::vector<double> x = {2.2, 4.5, 6.9};
    FilaNucliProva fila(CreaFilaNucli(1, 2, 0, &a.f, x.data(), 3));
    ASSERT_NE(nullptr, fila);
    double valors[3];
    for (double y : {4.2, 4.3, 5.6})
        for (Finestra<uint8_t> *w : {&a, &b})
        {
            CalculaFilaNucli(fila.get(), &w->f, y, valors);
            for (int c = 0; c < 3; c++)
                EXPECT_EQ(w->En(nucli, x[c], y), valors[c]) << x[c] << " " << y;
        }
}

TEST(KernelRows, KernelsWithoutARowForm)
{
    Finestra<uint8_t> w(6, 6, static_cast<uint8_t>(1));
    const double x[2] = {1.0, 2.0};
    struct
    {
        int8_t codi;
        int32_t metode, indicadors;
    } casos[] = {{1, -1, 0}, {1, -2, 0}, {1, 1, 1}, {4, 2, 1}, {1, 3, 0}, {0, 0, 0}};
    for (const auto &c : casos)
        EXPECT_EQ(nullptr, CreaFilaNucli(c.codi, c.metode, c.indicadors, &w.f, x, 2))
            << int(c.codi) << " " << c.metode << " " << c.indicadors;
}
} // namespace
