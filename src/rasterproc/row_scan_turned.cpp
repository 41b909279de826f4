/*
 * Builds, for one row of a turned grid, the sorted list of crossings between the row's line and
 * the objects. TallsFilaGirada picks the line's y from the angle class, collects the crossings of
 * each object, sorts them, trims them to the frames and shifts them to the row's origin. The
 * list's memory is kept in the context and reused, so each call overwrites the row before. The
 * position searches rely on the order given by ComparaXValor and therefore come after the sort.
 */
#include "rasterproc/row_scan_turned.h"

#include "general/memory_blocks.h"
#include "general/sorting.h"
#include "rasterproc/row_scan_cells.h"
#include "rasterproc/row_scan_polygons.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr uint32_t PARELLS_INICIALS = 1024;
constexpr int32_t MAXIM_FORA = 8;

// ANGLE_A is 45 degrees either way, ANGLE_B the angles whose tangent is 1/2 or 2 (about 26.57 and
// 63.43 degrees) either way, and ANGLE_C the rest, -90 degrees included.
enum CLASSE_ANGLE
{
    ANGLE_A,
    ANGLE_B,
    ANGLE_C
};

bool AngleIgual(double a, double c)
{
    return IgualsTolTiraFila(a, c);
}

CLASSE_ANGLE ClasseAngle(double a)
{
    if (AngleIgual(a, M_PI / 4) || AngleIgual(a, -M_PI / 4)) return ANGLE_A;
    const double mig = std::atan(0.5), doble = std::atan(2.0);
    if (AngleIgual(a, mig) || AngleIgual(a, -mig) || AngleIgual(a, doble) || AngleIgual(a, -doble)) return ANGLE_B;
    return ANGLE_C;
}

// Reserva may move the list, so a pointer taken before it must be fetched again.
PARELL_X_VALOR_TIRAFILA *Parells(CONTEXT_TIRAFILA *ctx)
{
    return static_cast<PARELL_X_VALOR_TIRAFILA *>(ctx->talls_girats);
}

// Room for `n` more pairs.
bool Reserva(CONTEXT_TIRAFILA *ctx, uint32_t n)
{
    if (ctx->n_talls_girats + n <= ctx->n_talls_girats_reservats) return true;
    const uint64_t vell = ctx->n_talls_girats_reservats;
    // Growth is by at least 256 pairs: with 1024 reserved and 1000 used, asking for 300 more gives
    // 1324.
    uint64_t nou = vell ? vell + std::max<uint64_t>(256, n) : std::max<uint64_t>(PARELLS_INICIALS, n);
    while (nou < ctx->n_talls_girats + static_cast<uint64_t>(n))
        nou += std::max<uint64_t>(256, n);
    // Keeps the size in bytes within 32 bits, which is 268435455 pairs of 16 bytes.
    if (nou > UINT32_MAX / sizeof(PARELL_X_VALOR_TIRAFILA)) return false;
    void *p = ReassignaIZera(ctx->talls_girats, nou * sizeof(PARELL_X_VALOR_TIRAFILA),
                             vell * sizeof(PARELL_X_VALOR_TIRAFILA));
    if (!p) return false;
    ctx->talls_girats = p;
    ctx->n_talls_girats_reservats = static_cast<uint32_t>(nou);
    return true;
}

// The smallest and largest x where the edges of a closed frame of five points meet the line y.
bool TallsMarc(const double *marc, double y, double *minim, double *maxim)
{
    bool algun = false;
    for (int k = 0; k < 4; k++)
    {
        const double *a = marc + 2 * k, *b = a + 2;
        if (MenorClarTiraFila(y, std::fmin(a[1], b[1])) || MenorClarTiraFila(std::fmax(a[1], b[1]), y)) continue;
        // A level edge would divide by zero, so its midpoint stands for it. Otherwise x is
        // interpolated: edge (0,0)-(4,2) at y = 1 gives 2.
        const double x = IgualsTolTiraFila(a[1], b[1]) ? (a[0] + b[0]) / 2
                                                        : a[0] + (y - a[1]) * (b[0] - a[0]) / (b[1] - a[1]);
        if (!algun || x < *minim) *minim = x;
        if (!algun || x > *maxim) *maxim = x;
        algun = true;
    }
    return algun;
}

// The smallest x where the lines of the inset frame's edges meet y, over the edges whose raster
// frame edge the line meets.
double OrigenMarc(const double *marc, const double *interior, double y)
{
    double o = HUGE_VAL;
    for (int k = 0; k < 4; k++)
    {
        const double *a = marc + 2 * k, *b = a + 2;
        // The test uses the raster frame but x comes from the inset edge, prolonged if need be:
        // inset edge (1,1)-(3,3) at y = 0.5 gives x = 0.5.
        if (MenorClarTiraFila(y, std::fmin(a[1], b[1])) || MenorClarTiraFila(std::fmax(a[1], b[1]), y)) continue;
        const double *p = interior + 2 * k, *q = p + 2;
        const double x = IgualsTolTiraFila(p[1], q[1]) ? (p[0] + q[0]) / 2
                                                        : p[0] + (y - p[1]) * (q[0] - p[0]) / (q[1] - p[1]);
        o = std::fmin(o, x);
    }
    return o;
}

// Index of the last pair that does not follow (x, no-value), or -1.
int64_t DarrerNoPosterior(CONTEXT_TIRAFILA *ctx, double x)
{
    // The list must be sorted. Not found becomes -1, so that the result plus 1 is a count of
    // pairs.
    const PARELL_X_VALOR_TIRAFILA clau = {x, -VALOR_SENSE_VALOR_TIRAFILA};
    const size_t k =
        CercaPosicioOrdenada(&clau, ctx->talls_girats, ctx->n_talls_girats, sizeof clau, ComparaXValor);
    return k == KX_INDEX_NO_TROBAT ? -1 : static_cast<int64_t>(k);
}

void TreuPrimers(CONTEXT_TIRAFILA *ctx, uint32_t n)
{
    PARELL_X_VALOR_TIRAFILA *p = Parells(ctx);
    std::copy(p + n, p + ctx->n_talls_girats, p);
    ctx->n_talls_girats -= n;
}

// At most 8 pairs west of L and 8 east of R.
void TallaMarge(CONTEXT_TIRAFILA *ctx, double l, double r)
{
    const PARELL_X_VALOR_TIRAFILA *p = Parells(ctx);
    // Pairs lying on L do not count as outside. If the last pair west of L has index 10, the first
    // 3 go and indices 3 to 10 remain, which are 8.
    int64_t k = DarrerNoPosterior(ctx, l);
    while (k > MAXIM_FORA - 1 && IgualsTolTiraFila(p[k].x, l))
        k--;
    if (k > MAXIM_FORA - 1) TreuPrimers(ctx, static_cast<uint32_t>(k - (MAXIM_FORA - 1)));
    const int64_t n = ctx->n_talls_girats;
    // Searched again because the western cut has moved the indices. With no pair up to R, the
    // first 8 are kept.
    k = DarrerNoPosterior(ctx, r);
    if (k < 0)
    {
        ctx->n_talls_girats = static_cast<uint32_t>(std::min<int64_t>(n, MAXIM_FORA));
        return;
    }
    while (k + 1 < n && IgualsTolTiraFila(p[k + 1].x, r))
        k++;
    ctx->n_talls_girats = static_cast<uint32_t>(std::min<int64_t>(n, k + 1 + MAXIM_FORA));
}
} // namespace

int ComparaXValor(const void *a, const void *b)
{
    // Values decide only between crossings at the same x within tolerance.
    const PARELL_X_VALOR_TIRAFILA *p = static_cast<const PARELL_X_VALOR_TIRAFILA *>(a);
    const PARELL_X_VALOR_TIRAFILA *q = static_cast<const PARELL_X_VALOR_TIRAFILA *>(b);
    if (!IgualsTolTiraFila(p->x, q->x)) return p->x > q->x ? 1 : -1;
    if (!IgualsTolTiraFila(p->valor, q->valor)) return p->valor > q->valor ? 1 : -1;
    return 0;
}

int TallsFilaGirada(CONTEXT_TIRAFILA *ctx, int32_t fila)
{
    // Emptied before the row tests, so that a row inside the margin leaves no crossings of the row
    // before.
    ctx->n_talls_girats = 0;
    const DOC_RASTER *d = ctx->doc_raster;
    const int32_t n = d->rows, m = ctx->marge;
    const double s = d->cell_X, y0 = d->min_Y;
    const CLASSE_ANGLE classe = ClasseAngle(ctx->angle);
    double y;
    switch (classe)
    {
    case ANGLE_A:
        // With 100 rows and a margin of 1, rows 2 to 96 are scanned. The line runs along the lower
        // edge of the row, not through its centre.
        if (fila < 2 * m || fila >= n - 2 * m - 1) return 0;
        y = ((n - fila) - 1) * s + y0;
        break;
    case ANGLE_B:
        if (fila < 3 * m || fila >= n - 3 * m - 1) return 0;
        y = ((n - fila) + 1) * s + y0 - ctx->desplacament_cantonada;
        break;
    default:
        if (fila < m || fila >= n - m) return 0;
        // Line through the cell centres: row 0 of 100 with cells of 10 and y0 = 0 gives 995.
        y = ((n - fila) - 0.5) * s + y0;
        break;
    }
    const bool alcades = (ctx->flags & TF_ALCADES) != 0;
    const uint32_t n_objectes = ctx->actius ? ctx->n_actius : ctx->n_objectes;
    for (uint32_t k = 0; k < n_objectes; k++)
    {
        OBJECTE_TIRAFILA *obj = &ctx->objectes[ctx->actius ? ctx->actius[k] : k];
        if (obj->referencia == OBJECTE_TIRAFILA_EXCLOS) continue;
        // Result 2 fails the whole row; other non-zero results only pass over the object.
        const int r = TallsContornsFila(ctx, obj, y);
        if (r == 2) return 1;
        if (r != 0 || ctx->n_talls == 0) continue;
        if (!Reserva(ctx, ctx->n_talls)) return 1;
        const TALL_TIRAFILA *t = static_cast<const TALL_TIRAFILA *>(ctx->talls);
        for (uint32_t i = 0; i < ctx->n_talls; i++)
            Parells(ctx)[ctx->n_talls_girats++] = {t[i].x, alcades ? t[i].z : obj->valor};
    }
    if (ctx->n_talls_girats == 0) return 0;

    PARELL_X_VALOR_TIRAFILA *p = Parells(ctx);
    double l, r, o;
    if (classe == ANGLE_C && AngleIgual(ctx->angle, -M_PI / 2))
    {
        // At -90 degrees x is measured back from the eastern side, which reverses the order, hence
        // the sort after it. With max_X 1000, margin 2 and cells of 10, a crossing at 975 becomes
        // 980 - 975 - 5 = 0, so the origin is already 0.
        const double base = d->max_X - m * s;
        for (uint32_t i = 0; i < ctx->n_talls_girats; i++)
            p[i].x = base - p[i].x - s / 2;
        qsort(p, ctx->n_talls_girats, sizeof *p, ComparaXValor);
        l = -s / 2;
        r = ctx->marc[2] - ctx->marc[0] - s / 2;
        o = 0;
    }
    else if (classe == ANGLE_C)
    {
        qsort(p, ctx->n_talls_girats, sizeof *p, ComparaXValor);
        l = d->min_X + m * s;
        r = d->max_X - m * s;
        o = d->min_X + m * s + s / 2;
    }
    else
    {
        qsort(p, ctx->n_talls_girats, sizeof *p, ComparaXValor);
        double pl = 0, pr = 0;
        l = r = 0;
        // The grown frame bounds the list, the raster frame gives L and R for the margin cut, and
        // the inset frame gives the origin.
        TallsMarc(ctx->marc_ampliat, y, &pl, &pr);
        TallsMarc(ctx->marc, y, &l, &r);
        o = OrigenMarc(ctx->marc, ctx->marc_interior, y);
        const int64_t oest = DarrerNoPosterior(ctx, pl);
        if (oest >= 0) TreuPrimers(ctx, static_cast<uint32_t>(oest + 1));
        ctx->n_talls_girats = static_cast<uint32_t>(DarrerNoPosterior(ctx, pr) + 1);
    }
    // The margin cut comes before the shift by the origin, because L and R are on the same scale
    // as the unshifted x.
    if (m != 0 && ctx->n_talls_girats) TallaMarge(ctx, l, r);
    p = Parells(ctx);
    for (uint32_t i = 0; i < ctx->n_talls_girats; i++)
        p[i].x -= o;
    return 0;
}
