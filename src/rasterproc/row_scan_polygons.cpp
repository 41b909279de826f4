/*
 * Fills the cells of polygons and triangles one row at a time. For each object the row's centre
 * line is cut with its rings, the crossings are sorted, runs along the line are merged, and the
 * list is clipped to the raster while those lost to the west are counted. The parity of that count
 * tells whether the row starts inside, and a walker then crosses the columns, turning the state at
 * each crossing. The list and its counts live in the context and are overwritten by the next
 * object, so a walker must run directly after its own object's crossings are made.
 */
#include "rasterproc/row_scan_polygons.h"

#include "general/least_squares.h"
#include "general/matrix.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "rasterproc/row_scan_cells.h"
#include "rasterproc/row_scan_lines.h"
#include "rasterproc/row_scan_zonal.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr uint32_t TALLS_INICIALS = 1024;
constexpr uint32_t TALLS_CREIXEMENT = 256;

// AfegeixTall may move the list, so this pointer must not be held across a call to it.
TALL_TIRAFILA *Talls(CONTEXT_TIRAFILA *ctx)
{
    return static_cast<TALL_TIRAFILA *>(ctx->talls);
}

bool EsAlcadaSenseValor(double z)
{
    return std::fabs(z - ALCADA_SENSE_VALOR_TIRAFILA) <= 25 * DBL_EPSILON * std::fabs(ALCADA_SENSE_VALOR_TIRAFILA);
}

// Where a vertex lies against the line: 0 on it, 1 above, -1 below.
int Costat(double yv, double y)
{
    // The tolerance is tried first, so a vertex a rounding error away from the line is handled as
    // part of a run and not as the end of a crossing segment.
    if (IgualsTolTiraFila(yv, y)) return 0;
    return yv > y ? 1 : -1;
}

// A crossing of segment i .. i + 1, which passes the line; 0, or 2 out of memory.
int TallSegment(CONTEXT_TIRAFILA *ctx, const double *v, const double *z, uint32_t i, double y)
{
    const double *a = v + 2 * i, *b = a + 2;
    double x;
    // Keeps the division below from a zero height. From (0, 0) to (10, 4) at y 1, t is 0.25 and x
    // is 2.5.
    if (a[1] == b[1])
        x = (a[0] + b[0]) / 2;
    else
    {
        // The centre line is met in extended precision, as where the vertices' own rows are built.
        const long double t = (static_cast<long double>(y) - a[1]) / (static_cast<long double>(b[1]) - a[1]);
        x = static_cast<double>(a[0] + t * (static_cast<long double>(b[0]) - a[0]));
    }
    double h = 0;
    if (z)
    {
        h = InterpolaZTall(z[i], a[1], z[i + 1], b[1], y);
        if (EsAlcadaSenseValor(h)) return 0;
    }
    return AfegeixTall(&x, z ? &h : nullptr, ctx, 0) ? 2 : 0;
}

int Afegeix(CONTEXT_TIRAFILA *ctx, const double *v, const double *z, uint32_t k, int32_t codi)
{
    return AfegeixTall(v + 2 * k, z ? z + k : nullptr, ctx, codi) ? 2 : 0;
}

// A run on the line from a to b, with p before it and q after it.
int ClassificaTram(CONTEXT_TIRAFILA *ctx, const double *v, const double *z, uint32_t p, uint32_t a, uint32_t b,
                   uint32_t q, int32_t *k)
{
    // The outcome is what a line just below this one would cross: a run entered from below and
    // left upwards counts once at a, the reverse once at b, one with both neighbours below counts
    // at both ends, and one with both above not at all. So of two polygons that meet along the
    // line only the lower one gets the run.
    const bool p_sobre = v[2 * p + 1] > v[2 * a + 1];
    const bool q_sota = v[2 * q + 1] < v[2 * b + 1];
    int r = 0;
    if (!p_sobre && !q_sota)
    {
        // Run 1 from x 2 to x 6, rising through the line, is stored with codes -1 and 1, and
        // AparellaTalls leaves one plain crossing at 2.
        r = Afegeix(ctx, v, z, a, -*k);
        if (!r) r = Afegeix(ctx, v, z, b, *k);
        ++*k;
    }
    else if (p_sobre && q_sota)
    {
        r = Afegeix(ctx, v, z, a, *k);
        if (!r) r = Afegeix(ctx, v, z, b, -*k);
        ++*k;
    }
    else if (!p_sobre && q_sota)
    {
        r = Afegeix(ctx, v, z, a, 0);
        if (!r) r = Afegeix(ctx, v, z, b, 0);
    }
    return r;
}

// The segments of vertices i from `des_de` while i < `fins`.
int RecorreAnell(CONTEXT_TIRAFILA *ctx, const double *v, const double *z, uint32_t des_de, uint32_t fins,
                 double y, int32_t *k)
{
    // The vertex at des_de has to lie off the line: a run found later then has a vertex before it
    // at i - 1, and the one after it is at most fins.
    for (uint32_t i = des_de; i < fins;)
    {
        const int ci = Costat(v[2 * i + 1], y);
        if (ci == 0)
        {
            uint32_t j = i;
            while (j + 1 < fins && Costat(v[2 * (j + 1) + 1], y) == 0)
                j++;
            if (int r = ClassificaTram(ctx, v, z, i - 1, i, j, j + 1, k)) return r;
            i = j + 1;
            continue;
        }
        const int cj = Costat(v[2 * (i + 1) + 1], y);
        if (ci * cj < 0)
            if (int r = TallSegment(ctx, v, z, i, y)) return r;
        i++;
    }
    return 0;
}

// Merges each run's two ends into one plain crossing, at its negative end.
void AparellaTalls(CONTEXT_TIRAFILA *ctx)
{
    TALL_TIRAFILA *t = Talls(ctx);
    uint32_t n = ctx->n_talls;
    for (uint32_t u = 0; u < n; u++)
    {
        if (t[u].codi == 0) continue;
        for (uint32_t w = u + 1; w < n; w++)
            if (t[w].codi == -t[u].codi)
            {
                // The positive end goes and the negative one becomes plain; closing the gap by
                // shifting keeps the sorted order.
                const uint32_t treu = t[u].codi > 0 ? u : w;
                if (t[u].codi > 0)
                    t[w].codi = 0;
                else
                    t[u].codi = 0;
                for (uint32_t m = treu; m + 1 < n; m++)
                    t[m] = t[m + 1];
                n--;
                // The next crossing has moved into place u and must be looked at too. At u 0 the
                // unsigned step wraps round and the loop's increment brings it back to 0.
                if (treu == u) u--;
                break;
            }
    }
    ctx->n_talls = n;
}

void RetallaTalls(CONTEXT_TIRAFILA *ctx)
{
    const DOC_RASTER *d = ctx->doc_raster;
    TALL_TIRAFILA *t = Talls(ctx);
    uint32_t primer = 0, n = ctx->n_talls;
    // Needs a sorted list. On a raster from 0 to 10, crossings at -5, 3 and 12 end as the single
    // crossing 3 with one counted to the west, so the row starts inside.
    while (primer < n && MenorClarTiraFila(t[primer].x, d->min_X))
        primer++, ctx->n_talls_esquerra++;
    while (n > primer && MenorOIgualTiraFila(d->max_X, t[n - 1].x))
        n--;
    if (primer)
        for (uint32_t m = primer; m < n; m++)
            t[m - primer] = t[m];
    ctx->n_talls = n - primer;
}

int SenseMemoriaTalls()
{
    MostraErrorMissatge(msg_general::No_mem);
    return 2;
}

// Plane coefficients of the three vertices {x, y, z}; false when they cannot be solved.
bool CoeficientsPla(const double *v, double c[3], bool *sense_memoria)
{
    *sense_memoria = false;
    // Three vertices on one line have no plane: known without the solver, which would report it
    // for every row of the triangle.
    const double ax = v[3] - v[0], ay = v[4] - v[1], bx = v[6] - v[0], by = v[7] - v[1];
    const double det = ax * by - bx * ay;
    // The limit is relative to the larger product, so it does not depend on the size of the
    // coordinates. (0, 0), (1, 1) and (2, 2) give 2 - 2 = 0 and no plane.
    if (std::fabs(det) <= 25 * DBL_EPSILON * std::fmax(std::fabs(ax * by), std::fabs(bx * ay))) return false;
    MATRIU *mx = CreaMatriu(3, 2), *my = CreaMatriu(3, 1), *mc = CreaMatriu(3, 1);
    bool ok = mx && my && mc;
    if (!ok)
        *sense_memoria = true;
    else
    {
        for (int k = 0; k < 3; k++)
        {
            mx->dades[k][0] = v[3 * k];
            mx->dades[k][1] = v[3 * k + 1];
            my->dades[k][0] = v[3 * k + 2];
        }
        ok = ResolAjustLinealExacte(mx, my, mc) == 1;
        if (ok)
            for (int k = 0; k < 3; k++)
                c[k] = mc->dades[k][0];
    }
    if (mx) AlliberaMatriu(mx);
    if (my) AlliberaMatriu(my);
    if (mc) AlliberaMatriu(mc);
    return ok;
}

// The value that an inside cell of a span walker gets; false when the cell is not written.
struct VALOR_CELLA
{
    CONTEXT_TIRAFILA *ctx;
    OBJECTE_TIRAFILA *obj;
    // Tried and solved are kept apart, so that a triangle without a plane is not tried again in
    // the same row.
    bool pla_fet = false;
    bool pla_ok = false;
    double pla[3] = {0, 0, 0};

    void AmpliaRang(double z)
    {
        // valor2 takes the lowest height and valor the highest, so here valor is not a value to
        // burn. The missing-height mark has to stay out or it could become one of the limits.
        if (EsAlcadaSenseValor(z)) return;
        if (z < obj->valor2) obj->valor2 = z;
        if (z > obj->valor) obj->valor = z;
    }
    bool Dona(uint32_t i, double xm, double *valor)
    {
        const TALL_TIRAFILA *t = Talls(ctx);
        if (ctx->flags & TF_ALCADES)
        {
            // i is the first crossing not yet passed, so the cell lies between i - 1 and i, and
            // the interpolation runs along x. Heights 10 at x 2 and 30 at x 6 give 15 at x 3.
            // Without a crossing on each side the cell is not written.
            if (i == 0 || i >= ctx->n_talls) return false;
            *valor = InterpolaZTall(t[i - 1].z, t[i - 1].x, t[i].z, t[i].x, xm);
            AmpliaRang(*valor);
            return true;
        }
        if (ctx->operacio == TIRAFILA_TRIANGLES)
        {
            *valor = AlcadaTriangle(xm);
            AmpliaRang(*valor);
            return true;
        }
        *valor = obj->valor;
        return true;
    }
    double AlcadaTriangle(double x)
    {
        if (!obj->alcades || !obj->vertexs || !obj->n_parts || obj->n_vertexs_part[0] < 3)
            return ALCADA_SENSE_VALOR_TIRAFILA;
        for (int k = 0; k < 3; k++)
            if (EsAlcadaSenseValor(obj->alcades[k])) return ALCADA_SENSE_VALOR_TIRAFILA;
        // One plane per object and row: a flat triangle is reported once, not at every cell.
        if (!pla_fet)
        {
            double v[9];
            for (int k = 0; k < 3; k++)
                v[3 * k] = obj->vertexs[2 * k], v[3 * k + 1] = obj->vertexs[2 * k + 1], v[3 * k + 2] = obj->alcades[k];
            bool sense_memoria;
            pla_ok = CoeficientsPla(v, pla, &sense_memoria);
            pla_fet = true;
        }
        if (!pla_ok) return ALCADA_SENSE_VALOR_TIRAFILA;
        return pla[0] + pla[1] * x + pla[2] * ctx->centre_fila;
    }
};

void EscriuCellaTram(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, VALOR_CELLA &vc, uint32_t i, int32_t c,
                     double xm, ESCRIPTOR_CELLA_TIRAFILA escriu)
{
    double valor;
    if (vc.Dona(i, xm, &valor) && escriu(&ctx->fila[c], valor) == 1) obj->n_celles++;
}

// A row that the object covers whole, column by column.
int OmpleFilaSencera(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj)
{
    const int32_t cols = ctx->doc_raster->columns;
    for (int32_t c = 0; c < cols; c++)
    {
        // In zonal work the row buffer is read, each value being added to the object; otherwise it
        // is written.
        if (ctx->operacio == TIRAFILA_ZONAL_POLIGONS)
        {
            if (AcumulaValorObjecteTiraFila(ctx, obj, ctx->fila[c])) return 1;
        }
        else if (ctx->escriu_cella(&ctx->fila[c], obj->valor))
            obj->n_celles++;
    }
    return 0;
}

// Outside the object, the columns before the one west of the next crossing take nothing and
// change nothing: the walk goes on from there (none left: from the end of the row).
int32_t SaltaFinsTall(const DOC_RASTER *d, const TALL_TIRAFILA *t, uint32_t i, uint32_t n, int32_t c)
{
    if (i >= n) return d->columns;
    // With min_X 0, cells of 10 and the next crossing at 57, k is 4, one column short of the one
    // that holds it, which leaves room for the tolerance at cell edges.
    const double k = std::floor((t[i].x - d->min_X) / d->cell_X) - 1;
    if (!(k > c)) return c;
    return k >= d->columns ? d->columns : static_cast<int32_t>(k);
}

bool AmbClasses(const CONTEXT_TIRAFILA *ctx)
{
    return (ctx->operacio == TIRAFILA_ZONAL_POLIGONS || ctx->operacio == TIRAFILA_ZONAL_LINIES) &&
           ctx->compta_classe != nullptr;
}
} // namespace

// A plain crossing west of the raster is only counted, since it still turns the parity, and one to
// the east is dropped. Run ends, whose code is not 0, are stored wherever they lie, because
// AparellaTalls needs both; RetallaTalls clips afterwards.
int AfegeixTall(const double *x, const double *z, CONTEXT_TIRAFILA *ctx, int32_t codi)
{
    const DOC_RASTER *d = ctx->doc_raster;
    if (codi == 0 && MenorClarTiraFila(*x, d->min_X))
    {
        ctx->n_talls_esquerra++;
        return 0;
    }
    if (codi == 0 && MenorClarTiraFila(d->max_X, *x)) return 0;
    if (ctx->n_talls >= ctx->n_talls_reservats)
    {
        const uint32_t vell = ctx->n_talls_reservats;
        const uint32_t nou = vell ? vell + TALLS_CREIXEMENT : TALLS_INICIALS;
        void *p = ReassignaIZera(ctx->talls, static_cast<size_t>(nou) * sizeof(TALL_TIRAFILA),
                                 static_cast<size_t>(vell) * sizeof(TALL_TIRAFILA));
        if (!p) return 1;
        ctx->talls = p;
        ctx->n_talls_reservats = nou;
    }
    TALL_TIRAFILA &t = Talls(ctx)[ctx->n_talls++];
    t.x = *x;
    t.z = (z && (ctx->flags & TF_ALCADES)) ? *z : 0.0;
    t.codi = codi;
    return 0;
}

int ComparaTalls(const void *a, const void *b)
{
    const TALL_TIRAFILA *p = static_cast<const TALL_TIRAFILA *>(a), *q = static_cast<const TALL_TIRAFILA *>(b);
    if (!IgualsTolTiraFila(p->x, q->x)) return p->x < q->x ? -1 : 1;
    // At one x the plain crossings come first, and the two ends of a run, equal in absolute code,
    // stand together.
    const int32_t cp = std::abs(p->codi), cq = std::abs(q->codi);
    return cp < cq ? -1 : cp > cq ? 1 : 0;
}

int TallsAnellsFila(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, double y)
{
    if (!obj->vertexs || !obj->n_vertexs_part || !obj->n_parts) return 1;
    ctx->n_talls = 0;
    ctx->n_talls_esquerra = 0;
    // Runs are numbered from 1 across all parts, because 0 means a plain crossing and has no
    // negative.
    int32_t k = 1;
    const double *z_obj = (ctx->flags & TF_ALCADES) ? obj->alcades : nullptr;
    uint64_t base = 0;
    for (uint32_t p = 0; p < obj->n_parts; p++)
    {
        const uint32_t n = obj->n_vertexs_part[p];
        const double *v = obj->vertexs + 2 * base;
        const double *z = z_obj ? z_obj + base : nullptr;
        base += n;
        if (n < 2) continue;
        const uint32_t s = 0, darrer = n - 1;
        int r;
        // Rings have to repeat their first vertex at the end. When it is on the line, its run goes
        // over the seam: with vertices 0, 1, 4 and 5 of 0 .. 5 on it, e is 4 and f is 1, and the
        // rest is walked from 2 up to 4.
        if (Costat(v[2 * s + 1], y) == 0)
        {
            uint32_t e = darrer;
            while (e > s && Costat(v[2 * (e - 1) + 1], y) == 0)
                e--;
            // The whole ring lies on the line; the result 1 makes OmplePoligonsFila pass over the
            // object in this row.
            if (e == s) return 1;
            uint32_t f = s;
            while (Costat(v[2 * (f + 1) + 1], y) == 0)
                f++;
            r = ClassificaTram(ctx, v, z, e - 1, e, f, f + 1, &k);
            if (!r) r = RecorreAnell(ctx, v, z, f + 1, e, y, &k);
        }
        else
            r = RecorreAnell(ctx, v, z, s, darrer, y, &k);
        if (r) return SenseMemoriaTalls();
    }
    if (ctx->n_talls)
    {
        // The order is fixed: pairing needs both ends of a run, and clipping needs a sorted list
        // in which the runs have become plain crossings.
        qsort(ctx->talls, ctx->n_talls, sizeof(TALL_TIRAFILA), ComparaTalls);
        AparellaTalls(ctx);
        RetallaTalls(ctx);
    }
    return 0;
}

// Unlike TallsAnellsFila this takes open parts too and notes touches of the line even where the
// outline does not pass it. The list is neither sorted nor paired, so it does not serve a parity
// walk as it stands.
int TallsContornsFila(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, double y)
{
    if (!obj->vertexs || !obj->n_vertexs_part || !obj->n_parts) return 1;
    ctx->n_talls = 0;
    ctx->n_talls_esquerra = 0;
    const double *z_obj = (ctx->flags & TF_ALCADES) ? obj->alcades : nullptr;
    uint64_t base = 0;
    auto Tall = [&](const double *v, const double *z, uint32_t i)
    { return AfegeixTall(v + 2 * i, z ? z + i : nullptr, ctx, 0); };
    for (uint32_t p = 0; p < obj->n_parts; p++)
    {
        const uint32_t n = obj->n_vertexs_part[p];
        const double *v = obj->vertexs + 2 * base;
        const double *z = z_obj ? z_obj + base : nullptr;
        base += n;
        if (n == 0) continue;
        const uint32_t darrer = n - 1;
        const bool tancat = n > 1 && v[0] == v[2 * darrer] && v[1] == v[2 * darrer + 1];
        uint32_t des_de = 0, fins = darrer;
        if (tancat && Costat(v[1], y) == 0)
        {
            uint32_t e = darrer;
            while (e > 0 && Costat(v[2 * (e - 1) + 1], y) == 0)
                e--;
            if (e == 0)
            {
                uint32_t oest = 0, est = 0;
                for (uint32_t i = 1; i < n; i++)
                {
                    if (MenorClarTiraFila(v[2 * i], v[2 * oest])) oest = i;
                    if (MenorClarTiraFila(v[2 * est], v[2 * i])) est = i;
                }
                if (Tall(v, z, oest) || Tall(v, z, est)) return SenseMemoriaTalls();
                return 0;
            }
            uint32_t f = 0;
            while (Costat(v[2 * (f + 1) + 1], y) == 0)
                f++;
            if (Tall(v, z, e) || Tall(v, z, f)) return SenseMemoriaTalls();
            des_de = f + 1;
            fins = e;
        }
        for (uint32_t i = des_de; i < fins;)
        {
            const int ci = Costat(v[2 * i + 1], y);
            if (ci == 0)
            {
                uint32_t j = i;
                while (j + 1 < fins && Costat(v[2 * (j + 1) + 1], y) == 0)
                    j++;
                if (Tall(v, z, i) || (j != i && Tall(v, z, j))) return SenseMemoriaTalls();
                i = j + 1;
                continue;
            }
            if (ci * Costat(v[2 * (i + 1) + 1], y) < 0 && TallSegment(ctx, v, z, i, y)) return SenseMemoriaTalls();
            i++;
        }
        // The loop stops before the last vertex, which in a closed part repeats the first; in an
        // open one a last vertex alone on the line is added here.
        if (!tancat && n > 1 && Costat(v[2 * darrer + 1], y) == 0 && Costat(v[2 * (darrer - 1) + 1], y) != 0 &&
            Tall(v, z, darrer))
            return SenseMemoriaTalls();
    }
    return 0;
}

int AlcadaPlaTriangle(const double *vertexs, const double *x, const double *y, double *z)
{
    double c[3];
    bool sense_memoria;
    if (!CoeficientsPla(vertexs, c, &sense_memoria))
    {
        if (!sense_memoria) *z = ALCADA_SENSE_VALOR_TIRAFILA;
        return 0;
    }
    *z = c[0] + c[1] * *x + c[2] * *y;
    return 1;
}

int OmplePoligonsFila(CONTEXT_TIRAFILA *ctx, int32_t fila)
{
    const DOC_RASTER *d = ctx->doc_raster;
    // Rows count from the north: with min_Y 0, 10 rows and cells of 10, row 0 has its centre at 95
    // and row 9 at 5.
    ctx->centre_fila = static_cast<double>(static_cast<long double>(d->min_Y) +
                                           (static_cast<long double>(d->rows - fila) - 0.5L) * d->cell_X);
    const bool classes = AmbClasses(ctx);
    // The shortcut needs one value for the whole row, which heights and triangles do not have.
    const bool fila_sencera_possible = !(ctx->flags & TF_ALCADES) && ctx->operacio != TIRAFILA_TRIANGLES;
    const uint32_t n_objectes = ctx->actius ? ctx->n_actius : ctx->n_objectes;
    for (uint32_t k = 0; k < n_objectes; k++)
    {
        OBJECTE_TIRAFILA *obj = &ctx->objectes[ctx->actius ? ctx->actius[k] : k];
        if (obj->referencia == OBJECTE_TIRAFILA_EXCLOS) continue;
        const int r = TallsAnellsFila(ctx, obj, ctx->centre_fila);
        if (r == 2) return 1;
        if (r == 1) continue;
        const int32_t paritat = static_cast<int32_t>(ctx->n_talls_esquerra & 1u);
        int resultat = 0;
        // No crossing inside the raster means that the row is wholly in or wholly out, and the
        // parity alone decides.
        if (ctx->n_talls == 0 && fila_sencera_possible)
        {
            if (paritat) resultat = OmpleFilaSencera(ctx, obj);
        }
        else if (classes)
            resultat = ctx->recorre_trams_classes ? ctx->recorre_trams_classes(ctx, obj, paritat, ctx->compta_classe) : 0;
        else if (ctx->recorre_trams)
            resultat = ctx->recorre_trams(ctx, obj, paritat, ctx->escriu_cella);
        // Only the gathering walkers fail (a value list that cannot grow).
        if (resultat && (ctx->operacio == TIRAFILA_ZONAL_POLIGONS || ctx->operacio == TIRAFILA_ZONAL_LINIES))
            return 1;
    }
    return 0;
}

int OmplePoligonsIContornsFila(CONTEXT_TIRAFILA *ctx, int32_t fila)
{
    const int r = OmplePoligonsFila(ctx, fila);
    // The outlines come after the fill, so that they are laid over it.
    return r ? r : RasteritzaLiniesFila(ctx, fila);
}

int OmplePoligonsTriangleFila(CONTEXT_TIRAFILA *ctx, int32_t fila)
{
    const int r = OmplePoligonsFila(ctx, fila);
    if (r || ctx->operacio == TIRAFILA_TRIANGLES) return r;
    return RasteritzaLiniesFila(ctx, fila);
}

int OmpleTramsMeitatCella(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, int32_t paritat,
                          ESCRIPTOR_CELLA_TIRAFILA escriu)
{
    const DOC_RASTER *d = ctx->doc_raster;
    const TALL_TIRAFILA *t = Talls(ctx);
    const uint32_t n = ctx->n_talls;
    const double s = d->cell_X, x0 = d->min_X;
    VALOR_CELLA vc{ctx, obj};
    uint32_t i = 0;
    int32_t p = paritat & 1;
    bool canviat = false;
    for (int32_t c = 0; c < d->columns; c++)
    {
        // After a cell whose verdict differed from the state at its east edge, p is turned back
        // first, because the jump below trusts p to say that the walk is outside.
        if (canviat) p ^= 1, canviat = false;
        if (!p && (c = SaltaFinsTall(d, t, i, n, c)) >= d->columns) break;
        const double xl = c * s + x0, xr = xl + s, xm = xl + 0.5 * s;
        bool amb_talls = false;
        double l = 0;
        // Crossings from the west edge up to, but not at, the east edge belong to this cell; l
        // gathers the length that lies inside.
        while (i < n && !MenorClarTiraFila(t[i].x, xl) && !MenorOIgualTiraFila(xr, t[i].x))
        {
            if (!amb_talls)
                l = p ? t[i].x - xl : 0, amb_talls = true;
            else if (p)
                l += t[i].x - t[i - 1].x;
            p ^= 1, i++;
        }
        bool dins = p != 0;
        if (amb_talls)
        {
            if (p) l += xr - t[i - 1].x;
            const double mig = s / 2;
            // In a cell from 0 to 10, a polygon starting at 3 covers 7 and takes it. At exactly
            // half, the polygon that ends at 5 takes the cell and the one that starts there does
            // not, so two neighbours do not both get it.
            dins = (l > mig && !IgualsTolTiraFila(l, mig)) || (IgualsTolTiraFila(l, mig) && p == 0);
            if (static_cast<int32_t>(dins) != p) p = dins, canviat = true;
        }
        if (dins) EscriuCellaTram(ctx, obj, vc, i, c, xm, escriu);
    }
    return 0;
}

int OmpleTramsCentreCella(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, int32_t paritat,
                          ESCRIPTOR_CELLA_TIRAFILA escriu)
{
    const DOC_RASTER *d = ctx->doc_raster;
    const TALL_TIRAFILA *t = Talls(ctx);
    const uint32_t n = ctx->n_talls;
    const double s = d->cell_X, x0 = d->min_X;
    VALOR_CELLA vc{ctx, obj};
    uint32_t i = 0;
    int32_t p = paritat & 1;
    for (int32_t c = 0; c < d->columns; c++)
    {
        if (!p && (c = SaltaFinsTall(d, t, i, n, c)) >= d->columns) break;
        const double xl = c * s + x0, xr = xl + s, xm = xl + 0.5 * s;
        // A crossing at the centre counts as passed: the polygon that starts there takes the cell
        // and the one that ends there does not, the reverse of the half-cell rule.
        while (i < n && !MenorClarTiraFila(t[i].x, xl) && MenorOIgualTiraFila(t[i].x, xm))
            p ^= 1, i++;
        if (p) EscriuCellaTram(ctx, obj, vc, i, c, xm, escriu);
        // Crossings east of the centre are passed only after the writing, so that heights are
        // taken between the two crossings around the centre.
        while (i < n && !MenorClarTiraFila(t[i].x, xl) && !MenorOIgualTiraFila(xr, t[i].x))
            p ^= 1, i++;
    }
    return 0;
}

int OmpleTramsMeitatICentre(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, int32_t paritat,
                            ESCRIPTOR_CELLA_TIRAFILA escriu)
{
    const int a = OmpleTramsMeitatCella(ctx, obj, paritat, escriu);
    // Both walks read the same crossings, which neither changes. A polygon from 4 to 6 in a cell
    // from 0 to 10 covers too little for the first walk but holds the centre, so the second one
    // catches it, with its own writer instead of the caller's.
    const int b = OmpleTramsCentreCella(ctx, obj, paritat, EscriuValorCellaBuida);
    return (a || b) ? 1 : 0;
}
