/*
 * Computes whole output rows of the nearest, bilinear and cubic kernels. CreaFilaNucli asks the
 * selector for the kernel, looks it up in a table of row forms and works out the column data once;
 * CalculaFilaNucli then runs the chosen row function for each y. Columns that the common loop
 * cannot serve are listed at creation and rewritten in a second pass, which keeps the main loops
 * simple. The cubic form also keeps sums between calls, so one object must not serve two threads
 * at once.
 */
#include "img/kernel_rows.h"

#include "img/kernel_algorithms.h"
#include "img/kernel_bilinear.h"
#include "img/kernel_cubic.h"
#include "img/kernel_nearest.h"
#include "img/kernel_selector.h"

#include <new>
#include <vector>

using namespace kx_nucli;

struct FILA_NUCLI
{
    void (*calcula)(FILA_NUCLI *, const FINESTRA_RASTER *, double, double *);
    int32_t n;
    std::vector<uint8_t> dins;      // the column's x lies inside the window
    std::vector<int32_t> especials; // columns the common loop leaves to a second pass
    std::vector<int64_t> cella;     // nearest: the column's cell
    std::vector<EIX_BILINEAL> bilineal;
    std::vector<EIX_CUBIC> cubic;
    // Cubic: the column sums of four source rows (row r in slot r & 3), of the cells at `valors`.
    std::vector<double> sumes;
    // Source row held in each slot, -1 for an empty one.
    int64_t fila_sumes[4];
    const void *valors_sumes;
};

namespace
{
void OmpleNoValor(const FILA_NUCLI *fn, double *valors)
{
    for (int32_t c = 0; c < fn->n; c++)
        valors[c] = ValorNoDadaRaster;
}

template <typename T, typename C>
void FilaVeiProper(FILA_NUCLI *fn, const FINESTRA_RASTER *f, double y, double *valors)
{
    // Truncation equals floor here because CalculaFilaNucli lets through no negative y. With y =
    // 2.7 and 100 columns, fila is 200, and a column in cell 5 reads index 205.
    const int64_t fila = static_cast<int64_t>(y) * f->columnes;
    const int64_t *cella = fn->cella.data();
    for (int32_t c = 0; c < fn->n; c++)
        valors[c] = VeiProperIndex<T, C>(fila + cella[c], f);
    // Outside columns were given cell 0, a readable index, so the loop above needs no test; their
    // values are replaced here.
    for (int32_t c : fn->especials)
        valors[c] = ValorNoDadaRaster;
}

template <typename T, typename C, typename R>
void FilaBilineal(FILA_NUCLI *fn, const FINESTRA_RASTER *f, double y, double *valors)
{
    // The stride is the column count for y and 1 for x, so the two axes' offsets add up to a cell
    // index.
    const EIX_BILINEAL ey = EixBilineal(y, f->files, f->columnes);
    const EIX_BILINEAL *ex = fn->bilineal.data();
    for (int32_t c = 0; c < fn->n; c++)
        valors[c] = BilinealEixos<T, C, R>(ex[c], ey, f);
    for (int32_t c : fn->especials)
        valors[c] = ValorNoDadaRaster;
}

// The column sums of source row `r`, made once for all the output rows whose blocks hold it.
template <typename T> const double *SumesFila(FILA_NUCLI *fn, const FINESTRA_RASTER *f, int64_t r)
{
    // Sums belong to one cell array: a different pointer empties all four slots.
    if (fn->valors_sumes != f->valors)
    {
        for (int64_t &s : fn->fila_sumes)
            s = -1;
        fn->valors_sumes = f->valors;
    }
    // Four consecutive rows fall in four different slots, so the pointers taken for one block stay
    // valid together. Rows 5 to 8 use slots 1, 2, 3 and 0; moving on to rows 6 to 9 computes row 9
    // alone, over row 5 in slot 1.
    double *h = fn->sumes.data() + static_cast<size_t>(r & 3) * static_cast<size_t>(fn->n);
    if (fn->fila_sumes[r & 3] == r) return h;
    const T *s = static_cast<const T *>(f->valors) + r * f->columnes;
    const EIX_CUBIC *ex = fn->cubic.data();
    // A vora column has no full run of four cells to read; 0.0 only fills the place until the
    // second pass.
    for (int32_t c = 0; c < fn->n; c++)
        h[c] = ex[c].vora ? 0.0 : FilaCubica(s + ex[c].primer, ex[c].w);
    fn->fila_sumes[r & 3] = r;
    return h;
}

template <typename T, typename C, typename R>
void FilaCubicaNucli(FILA_NUCLI *fn, const FINESTRA_RASTER *f, double y, double *valors)
{
    const EIX_CUBIC ey = EixCubic(y, f->files, f->columnes, CalculaPesCubic);
    const EIX_CUBIC *ex = fn->cubic.data();
    const uint8_t *dins = fn->dins.data();
    // NODATA replacement depends on the whole block, so row sums cannot be shared; a vora row has
    // no four whole source rows to sum. Both cases go cell by cell.
    if (ey.vora || f->TeNoData)
    {
        // dins is tested first: outside columns carry a placeholder axis with vora set and would
        // otherwise reach CubicaVora.
        for (int32_t c = 0; c < fn->n; c++)
            valors[c] = !dins[c]                ? ValorNoDadaRaster
                        : ey.vora || ex[c].vora ? CubicaVora<T, C>(ex[c], ey, f)
                                                : CubicaEixos<T, C, R>(ex[c], ey, f);
        return;
    }
    // Without NODATA the block's row sums depend on the column and the source row alone.
    const int64_t primera = ey.primer / f->columnes;
    const double *h0 = SumesFila<T>(fn, f, primera), *h1 = SumesFila<T>(fn, f, primera + 1),
                 *h2 = SumesFila<T>(fn, f, primera + 2), *h3 = SumesFila<T>(fn, f, primera + 3);
    for (int32_t c = 0; c < fn->n; c++)
    {
        const double s[4] = {h0[c], h1[c], h2[c], h3[c]};
        valors[c] = R::Dona(ColumnaCubica(s, ey.w));
    }
    // Replaces what the loop above made from the 0.0 sums: inside columns near the border get the
    // border form, outside ones the no-value.
    for (int32_t c : fn->especials)
        valors[c] = dins[c] ? CubicaVora<T, C>(ex[c], ey, f) : ValorNoDadaRaster;
}

// Tells PreparaColumnes which per-column arrays to fill; it must agree with the row function in
// the same table entry, which reads them.
enum FAMILIA
{
    VEI,
    BILINEAL,
    CUBICA
};

// The kernel's address is the search key, so a row form is found whichever type code or flag led
// to that kernel.
struct FORMA_FILA
{
    FUNCIO_INTERPOLACIO nucli;
    FAMILIA familia;
    void (*calcula)(FILA_NUCLI *, const FINESTRA_RASTER *, double, double *);
};

// Every kernel with a row form, with the same cell type, comparison and fitting as its own.
const FORMA_FILA FormesFila[] = {
    {InterpolaVeiProperByte, VEI, FilaVeiProper<uint8_t, CompExacte<uint8_t>>},
    {InterpolaVeiProperInteger, VEI, FilaVeiProper<int16_t, CompExacte<int16_t>>},
    {InterpolaVeiProperUInteger, VEI, FilaVeiProper<uint16_t, CompExacte<uint16_t>>},
    {InterpolaVeiProperLong, VEI, FilaVeiProper<int32_t, CompExacte<int32_t>>},
    {InterpolaVeiProperReal, VEI, FilaVeiProper<float, CompTolerant<float, 0>>},
    {InterpolaVeiProperDouble, VEI, FilaVeiProper<double, CompTolerant<double, 0>>},
    {InterpolaBilinealByte, BILINEAL, FilaBilineal<uint8_t, CompExacte<uint8_t>, ResultatEnter<uint8_t>>},
    {InterpolaBilinealInteger, BILINEAL, FilaBilineal<int16_t, CompExacte<int16_t>, ResultatEnter<int16_t>>},
    {InterpolaBilinealUInteger, BILINEAL,
     FilaBilineal<uint16_t, CompExacte<uint16_t>, ResultatEnter<uint16_t>>},
    {InterpolaBilinealLong, BILINEAL, FilaBilineal<int32_t, CompExacte<int32_t>, ResultatEnter<int32_t>>},
    {InterpolaBilinealReal, BILINEAL, FilaBilineal<float, CompTolerant<float, 0>, ResultatReal>},
    {InterpolaBilinealDouble, BILINEAL, FilaBilineal<double, CompTolerant<double, 1>, ResultatDouble>},
    {InterpolaBicubicaByte, CUBICA, FilaCubicaNucli<uint8_t, CompExacte<uint8_t>, ResultatEnter<uint8_t>>},
    {InterpolaBicubicaInteger, CUBICA, FilaCubicaNucli<int16_t, CompExacte<int16_t>, ResultatEnter<int16_t>>},
    {InterpolaBicubicaUInteger, CUBICA,
     FilaCubicaNucli<uint16_t, CompExacte<uint16_t>, ResultatEnter<uint16_t>>},
    {InterpolaBicubicaLong, CUBICA, FilaCubicaNucli<int32_t, CompExacte<int32_t>, ResultatEnter<int32_t>>},
    {InterpolaBicubicaReal, CUBICA, FilaCubicaNucli<float, CompTolerant<float, 0>, ResultatReal>},
    {InterpolaBicubicaDouble, CUBICA, FilaCubicaNucli<double, CompTolerant<double, 1>, ResultatDouble>},
};

// Fills the column data and lists the special columns in ascending order. With 10 columns and x =
// -0.5, 3.2, 10.0, dins is 0, 1, 0 and especials holds 0 and 2. A NaN fails both comparisons and
// counts as outside.
void PreparaColumnes(FILA_NUCLI *fn, FAMILIA familia, const FINESTRA_RASTER *f, const double *x)
{
    const size_t n = static_cast<size_t>(fn->n);
    fn->dins.assign(n, 0);
    if (familia == VEI) fn->cella.assign(n, 0);
    if (familia == BILINEAL) fn->bilineal.assign(n, EIX_BILINEAL{0, 0, 0.0, false});
    if (familia == CUBICA)
    {
        // Starts with vora set, so SumesFila skips outside columns.
        fn->cubic.assign(n, EIX_CUBIC{true, 0, 0, {0.0, 0.0, 0.0, 0.0}});
        fn->sumes.assign(4 * n, 0.0);
    }
    for (size_t c = 0; c < n; c++)
    {
        const bool dins = x[c] >= 0.0 && x[c] < f->columnes;
        fn->dins[c] = dins ? 1 : 0;
        if (dins && familia == VEI) fn->cella[c] = static_cast<int64_t>(x[c]);
        if (dins && familia == BILINEAL) fn->bilineal[c] = EixBilineal(x[c], f->columnes, 1);
        if (dins && familia == CUBICA) fn->cubic[c] = EixCubic(x[c], f->columnes, 1, CalculaPesCubic);
        if (!dins || (familia == CUBICA && fn->cubic[c].vora))
            fn->especials.push_back(static_cast<int32_t>(c));
    }
    for (int64_t &s : fn->fila_sumes)
        s = -1;
    fn->valors_sumes = nullptr;
}
} // namespace

// The caller owns the result and frees it with AlliberaFilaNucli. Null also answers missing
// pointers, n below 1 or an empty window.
FILA_NUCLI *CreaFilaNucli(int8_t codi, int32_t metode, int32_t indicadors, const FINESTRA_RASTER *finestra,
                          const double *x, int32_t n)
{
    if (!finestra || !x || n < 1 || finestra->columnes < 1 || finestra->files < 1) return nullptr;
    FUNCIO_INTERPOLACIO nucli = nullptr;
    if (TriaFuncioInterpolacio(&nucli, codi, metode, indicadors) != 0) return nullptr;
    const FORMA_FILA *forma = nullptr;
    // Majority, median and the unrounded kernels are not in the table and give null. Double cells
    // keep their row form with flag bit 0 set, since the selector returns the same kernel either
    // way.
    for (const FORMA_FILA &ff : FormesFila)
        if (ff.nucli == nucli) forma = &ff;
    if (!forma) return nullptr;
    FILA_NUCLI *fn = new (std::nothrow) FILA_NUCLI();
    if (!fn) return nullptr;
    fn->calcula = forma->calcula;
    fn->n = n;
    // The vectors may throw while growing; the half-built object is freed and the failure becomes
    // a null result.
    try
    {
        PreparaColumnes(fn, forma->familia, finestra, x);
    }
    catch (const std::bad_alloc &)
    {
        delete fn;
        return nullptr;
    }
    return fn;
}

void CalculaFilaNucli(FILA_NUCLI *fila, const FINESTRA_RASTER *finestra, double y, double *valors)
{
    // Written as a negation so that a NaN y also takes the no-value branch; the row functions rely
    // on y lying inside the window.
    if (!(y >= 0.0 && y < finestra->files))
        OmpleNoValor(fila, valors);
    else
        fila->calcula(fila, finestra, y, valors);
}

void AlliberaFilaNucli(FILA_NUCLI *fila)
{
    delete fila;
}
