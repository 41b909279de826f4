// The boundary tracing of the raster-to-vector conversion: one pass north to south over the
// lines between two raster rows. The open chains stay in one array ordered by the x of their
// last vertex; each of them but the horizontal one (h) ends at the top of a vertical crack that
// goes on south. A chain is written as an arc as soon as both its ends are nodes.
#include "rasterproc/raster_to_vector.h"
#include "rasterproc/raster_polygon_stream.h"
#include "rasterproc/raster_trace_internal.h"
#include "rasterproc/raster_work_files.h"

#include "general/file_replacement.h"
#include "general/areas.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/windows_wrappers.h"
#include "img/row_nodata.h"
#include "messages/general.h"
#include "refsys/ellipsoidal_measures.h"
#include "refsys/transformations.h"
#include "win32/file_mapping.h"
#include "win32/memory_advice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace
{
const char MODUL[] = "TracaFronteres";

// Grows an array to hold at least `minim` elements (doubling); false after message 264.
template <typename T> bool Amplia(T **v, uint32_t *capacitat, uint64_t minim, uint32_t inicial)
{
    if (minim <= *capacitat) return true;
    uint64_t nova = *capacitat ? *capacitat : inicial;
    while (nova < minim)
        nova *= 2;
    if (nova > 0xFFFFFFF0u || nova * sizeof(T) > SIZE_MAX / 2)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    T *p = static_cast<T *>(realloc(*v, static_cast<size_t>(nova) * sizeof(T)));
    if (!p)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    // The part past the old capacity is fresh: large pages make filling it cheaper.
    KxAconsellaBlocGranCreixent(p, static_cast<size_t>(nova) * sizeof(T));
    *v = p;
    *capacitat = static_cast<uint32_t>(nova);
    return true;
}

double ValorCella(const CONTEXT_RASTER_A_VECTOR *ctx, uint32_t banda, int fila, int32_t columna)
{
    return (fila ? ctx->fila_actual : ctx->fila_anterior)[banda][columna];
}

// NaN equals only NaN, so that "same region" stays an equivalence.
bool ValorsDiferents(double a, double b)
{
    if (a == b) return false;
    return !(std::isnan(a) && std::isnan(b));
}

double XUltim(const CADENA_OBERTA &c)
{
    return c.vertexs[c.n_vertexs - 1].x;
}

// The open chains are a gap buffer: the gap stands where the last insertion or removal was made,
// which is near the corner being traced, so that making and closing chains along a line moves
// only the chains between one place and the next instead of every chain after it.
uint32_t MidaBuit(const CONTEXT_RASTER_A_VECTOR *ctx)
{
    return ctx->capacitat_cadenes - ctx->n_cadenes;
}

CADENA_OBERTA &Cad(const CONTEXT_RASTER_A_VECTOR *ctx, uint32_t i)
{
    return ctx->cadenes[i < ctx->inici_buit ? i : i + MidaBuit(ctx)];
}

void MouBuit(CONTEXT_RASTER_A_VECTOR *ctx, uint32_t k)
{
    const uint32_t g = ctx->inici_buit, b = MidaBuit(ctx);
    if (k < g)
        memmove(ctx->cadenes + k + b, ctx->cadenes + k, (g - k) * sizeof(CADENA_OBERTA));
    else if (k > g)
        memmove(ctx->cadenes + g, ctx->cadenes + g + b, (k - g) * sizeof(CADENA_OBERTA));
    ctx->inici_buit = k;
}

// Room for one more chain; false after message 264.
bool AmpliaCadenes(CONTEXT_RASTER_A_VECTOR *ctx)
{
    if (ctx->n_cadenes < ctx->capacitat_cadenes) return true;
    const uint32_t abans = ctx->capacitat_cadenes;
    uint32_t capacitat = abans;
    if (!Amplia(&ctx->cadenes, &capacitat, static_cast<uint64_t>(abans) + 1, 50000)) return false;
    // The chains after the gap go to the end of the larger array.
    const uint32_t despres = abans - ctx->inici_buit;
    memmove(ctx->cadenes + capacitat - despres, ctx->cadenes + ctx->inici_buit,
            despres * sizeof(CADENA_OBERTA));
    ctx->capacitat_cadenes = capacitat;
    return true;
}

// Puts `c` at logical position k (room already made).
void InsereixCadena(CONTEXT_RASTER_A_VECTOR *ctx, uint32_t k, const CADENA_OBERTA &c)
{
    MouBuit(ctx, k);
    ctx->cadenes[k] = c;
    ctx->inici_buit = k + 1;
    ctx->n_cadenes++;
}

// Takes the chain at logical position k out of the array (its vertices kept).
CADENA_OBERTA ExtreuCadena(CONTEXT_RASTER_A_VECTOR *ctx, uint32_t k)
{
    MouBuit(ctx, k + 1);
    const CADENA_OBERTA c = ctx->cadenes[k];
    ctx->inici_buit = k;
    ctx->n_cadenes--;
    return c;
}

// First position in [lo, hi) whose chain's last x is greater than `x`.
uint32_t PrimerMajor(const CONTEXT_RASTER_A_VECTOR *ctx, double x, uint32_t lo, uint32_t hi)
{
    while (lo < hi)
    {
        const uint32_t mig = lo + (hi - lo) / 2;
        if (XUltim(Cad(ctx, mig)) <= x)
            lo = mig + 1;
        else
            hi = mig;
    }
    return lo;
}

// Debug builds check the order around a chain just placed (the rest was in order before).
void ComprovaOrdre([[maybe_unused]] const CONTEXT_RASTER_A_VECTOR *ctx, [[maybe_unused]] uint32_t pos)
{
#ifndef NDEBUG
    if (pos > 0 && XUltim(Cad(ctx, pos - 1)) > XUltim(Cad(ctx, pos))) abort();
    if (pos + 1 < ctx->n_cadenes && XUltim(Cad(ctx, pos)) > XUltim(Cad(ctx, pos + 1))) abort();
#endif
}

void TreuCadena(CONTEXT_RASTER_A_VECTOR *ctx, uint32_t pos)
{
    free(ExtreuCadena(ctx, pos).vertexs);
}

bool AmpliaVertexs(CADENA_OBERTA *c, uint64_t minim)
{
    return Amplia(&c->vertexs, &c->capacitat, minim, 16);
}

double YLinia(const CONTEXT_RASTER_A_VECTOR *ctx, int32_t r)
{
    return ctx->min_y + static_cast<double>(ctx->files - r) * ctx->cella_y;
}

double XColumna(const CONTEXT_RASTER_A_VECTOR *ctx, int32_t c)
{
    return ctx->min_x + static_cast<double>(c - 1) * ctx->cella_x;
}
} // namespace

bool EsNoDadaCellaTracat(double v)
{
    if (!std::isfinite(v)) return false;
    const double m = std::fmax(std::fabs(v), std::fabs(ValorNoDadaRaster));
    return std::fabs(v - ValorNoDadaRaster) <= m * 25.0 * std::numeric_limits<double>::epsilon();
}

int SonDiferentsPixels(const CONTEXT_RASTER_A_VECTOR *ctx, int fa, int32_t ca, int fb, int32_t cb)
{
    return ValorsDiferents(ValorCella(ctx, 0, fa, ca), ValorCella(ctx, 0, fb, cb)) ? 1 : 0;
}

int SonDiferentsPixelsMultibanda(const CONTEXT_RASTER_A_VECTOR *ctx, int fa, int32_t ca, int fb, int32_t cb)
{
    for (uint32_t b = 0; b < ctx->n_bandes; b++)
        if (ValorsDiferents(ValorCella(ctx, b, fa, ca), ValorCella(ctx, b, fb, cb))) return 1;
    return 0;
}

int SonDiferentsNoDades(const CONTEXT_RASTER_A_VECTOR *ctx, int fa, int32_t ca, int fb, int32_t cb)
{
    return EsNoDadaCellaTracat(ValorCella(ctx, 0, fa, ca)) != EsNoDadaCellaTracat(ValorCella(ctx, 0, fb, cb));
}

int SonDiferentsNoDadesMultibanda(const CONTEXT_RASTER_A_VECTOR *ctx, int fa, int32_t ca, int fb, int32_t cb)
{
    for (uint32_t b = 0; b < ctx->n_bandes; b++)
        if (EsNoDadaCellaTracat(ValorCella(ctx, b, fa, ca)) !=
            EsNoDadaCellaTracat(ValorCella(ctx, b, fb, cb)))
            return 1;
    return 0;
}

// 1, 0 or -1 as the point's x is greater than, equal to or less than the chain's last x.
int ComparaXAmbCadena(const PUNT_2D *p, const CADENA_OBERTA *c)
{
    const double x = XUltim(*c);
    return p->x > x ? 1 : (p->x < x ? -1 : 0);
}

int ComparaCadenesPerX(const CADENA_OBERTA *a, const CADENA_OBERTA *b)
{
    const double xa = XUltim(*a), xb = XUltim(*b);
    return xa > xb ? 1 : (xa < xb ? -1 : 0);
}

// Moves the chain at `pos` to its place in the order (ties: after the chains of its x); its
// new position.
uint32_t ReordenaCadenaOberta(CONTEXT_RASTER_A_VECTOR *ctx, uint32_t pos)
{
    const double x = XUltim(Cad(ctx, pos));
    uint32_t nova = pos;
    if (pos + 1 < ctx->n_cadenes && XUltim(Cad(ctx, pos + 1)) <= x)
        nova = PrimerMajor(ctx, x, pos + 1, ctx->n_cadenes) - 1;
    else if (pos > 0 && XUltim(Cad(ctx, pos - 1)) > x)
        nova = PrimerMajor(ctx, x, 0, pos);
    if (nova != pos) InsereixCadena(ctx, nova, ExtreuCadena(ctx, pos));
    ComprovaOrdre(ctx, nova);
    return nova;
}

// A node at `p` that `extrems` arc ends will reach: its number, or -1 after message 264.
int64_t AfegeixNodeTracat(CONTEXT_RASTER_A_VECTOR *ctx, const PUNT_2D *p, uint8_t extrems)
{
    const int64_t node = NouNodePendent(ctx, extrems);
    if (node >= 0) AmpliaEnvolupantAmbVertex(p, &ctx->env_nodes);
    return node;
}

// New chain of the set `component` with `p` as its only vertex: from `node`, or (node -1) the
// partner of `parella`. Its position, or -1 after a message.
int64_t CreaCadenaOberta(CONTEXT_RASTER_A_VECTOR *ctx, const PUNT_2D *p, int32_t node, uint32_t parella,
                         uint32_t component)
{
    // A partner is named by ~identifier in a 32-bit signed link.
    if (ctx->seguent_id > INT32_MAX)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return -1;
    }
    if (!AmpliaCadenes(ctx)) return -1;
    CADENA_OBERTA c{};
    if (!AmpliaVertexs(&c, 1)) return -1;
    c.vertexs[0] = *p;
    c.n_vertexs = 1;
    c.identificador = ctx->seguent_id++;
    c.component = component;
    if (node >= 0)
    {
        c.enllac_inici = node;
        if (AfegeixCadenaANode(ctx, static_cast<uint32_t>(node), c.identificador))
        {
            free(c.vertexs);
            return -1;
        }
    }
    else
        c.enllac_inici = static_cast<int32_t>(~parella);
    const uint32_t pos = PrimerMajor(ctx, p->x, 0, ctx->n_cadenes);
    InsereixCadena(ctx, pos, c);
    ComprovaOrdre(ctx, pos);
    return pos;
}

// Appends `p`; with `reordena` the chain moves to its place. Its position, or -1 after a message.
int64_t AfegeixVertexACadena(CONTEXT_RASTER_A_VECTOR *ctx, uint32_t pos, const PUNT_2D *p, bool reordena)
{
    CADENA_OBERTA &c = Cad(ctx, pos);
    if (!AmpliaVertexs(&c, static_cast<uint64_t>(c.n_vertexs) + 1)) return -1;
    const double x_abans = XUltim(c);
    c.vertexs[c.n_vertexs++] = *p;
    if (reordena && p->x != x_abans) return ReordenaCadenaOberta(ctx, pos);
    return pos;
}

// The chain at `pos` becomes the next arc, ending at `node_fi`; sides from the cells given
// as (row, column). 0, or 1 after a message.
// The direction in which an arc leaves its node from vertex p towards q.
uint8_t DireccioExtrem(const PUNT_2D &p, const PUNT_2D &q)
{
    if (q.x > p.x) return EXTREM_EST;
    if (q.x < p.x) return EXTREM_OEST;
    return q.y > p.y ? EXTREM_NORD : EXTREM_SUD;
}

// The chain at `pos` becomes the next arc, ending at `node_fi`; sides from the cells given
// as (row, column). Its record goes to the records' work file at once, its ends to its nodes.
// 0, or 1 after a message.
int TancaCadenaEnArc(CONTEXT_RASTER_A_VECTOR *ctx, uint32_t pos, uint32_t node_fi, int fe, int32_t ce, int fd,
                     int32_t cd)
{
    CADENA_OBERTA &c = Cad(ctx, pos);
    if (c.enllac_inici < 0 || c.n_vertexs < 2) return ErrorIntern(__LINE__, MODUL);
    const uint32_t k = ctx->n_arcs;
    if (k == UINT32_MAX)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    if (ctx->transformacio && k >= ctx->capacitat_arcs)
    {
        uint64_t nova = ctx->capacitat_arcs ? 2ull * ctx->capacitat_arcs : 50000;
        double *e = nova > 0xFFFFFFF0ull || nova * sizeof(double) > SIZE_MAX / 2
                        ? nullptr
                        : static_cast<double *>(realloc(ctx->longituds_ellipsoidals,
                                                        static_cast<size_t>(nova) * sizeof(double)));
        if (!e)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
        ctx->longituds_ellipsoidals = e;
        // Filled arc by arc from here on: large pages spare most page faults.
        KxAconsellaBlocGranCreixent(e, static_cast<size_t>(nova) * sizeof(double));
        ctx->capacitat_arcs = static_cast<uint32_t>(nova);
    }
    const uint64_t bytes = static_cast<uint64_t>(c.n_vertexs) * sizeof(PUNT_2D);
    // The vertex area is written in one sequence from the start of the new file: no seek, which
    // would flush the stream's buffer at every arc.
    // The vertex offsets of the arc file are unsigned 32-bit.
    if (ctx->offset_vertexs + bytes > 0xFFFFFFFFull)
    {
        MostraErrorFitxerMassaGran();
        return 1;
    }
    if (fwrite(c.vertexs, sizeof(PUNT_2D), c.n_vertexs, ctx->f_arcs) != c.n_vertexs)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, ctx->nom_arcs ? ctx->nom_arcs : "");
        return 1;
    }
    // The record is made from the vertices at hand, not read back later: nothing of the arc is
    // held once it is written.
    REGISTRE_ARC r{};
    r.n_vertexs = c.n_vertexs;
    r.offset_vertexs = static_cast<uint32_t>(ctx->offset_vertexs);
    r.node_ini = static_cast<uint32_t>(c.enllac_inici);
    r.node_fi = node_fi;
    CalculaEnvolupantVertexs(c.vertexs, c.n_vertexs, &r.envolupant);
    CalculaLongitudPolilinia(&c.vertexs[0].x, c.n_vertexs, &r.longitud);
    if (k == 0)
        ctx->env_arcs = r.envolupant;
    else
        AmpliaEnvolupantCapaAmbArc(&ctx->env_arcs, &r.envolupant);
    if (!ctx->registres_arcs->Escriu(r)) return 1;
    ctx->offset_vertexs += bytes;
    if (ctx->transformacio)
    {
        // The file keeps the vertices as they are; the length is measured on a copy.
        PUNT_2D *geo = static_cast<PUNT_2D *>(malloc(bytes));
        if (!geo)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
        memcpy(geo, c.vertexs, bytes);
        uint32_t nv = c.n_vertexs;
        TransformaPuntsSistRef(ctx->transformacio, &geo[0].x, &nv, 1);
        ctx->longituds_ellipsoidals[k] =
            CalculaLongitudEllipsoidal(reinterpret_cast<const PUNT_GEO_MESURES *>(geo), nv);
        free(geo);
    }
    // Nothing reads the side values until the polygons are built: they wait on disk, not in memory.
    for (uint32_t b = 0; b < ctx->n_bandes && ctx->f_valors; b++)
    {
        const bool contorn = (ctx->opcions & RV_CONTORN_NODATA) != 0;
        const double v[2] = {contorn ? 1.0 : ValorCella(ctx, b, fe, ce),
                             contorn ? 1.0 : ValorCella(ctx, b, fd, cd)};
        if (fwrite(v, sizeof(double), 2, ctx->f_valors) != 2)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple,
                                ctx->nom_valors ? ctx->nom_valors : "");
            return 1;
        }
    }
    ctx->n_arcs++;
    if (ctx->poligons_tracat && ArcPoligonsTracat(ctx, k, c.component, fe, ce, fd, cd, r.envolupant.MaxY))
        return 1;
    const uint32_t n = c.n_vertexs;
    const EXTREM_NODE_RV inici{k, DireccioExtrem(c.vertexs[0], c.vertexs[1]), 0};
    const EXTREM_NODE_RV fi{k, DireccioExtrem(c.vertexs[n - 1], c.vertexs[n - 2]), 1};
    const uint32_t cadena = c.identificador;
    TreuCadena(ctx, pos);
    return ArcAlsNodesPendents(ctx, cadena, inici, r.node_ini, fi, node_fi);
}

namespace
{
// Position of the open chain with identifier `id`, or -1: searched outwards from `desde`, for
// partners lie near each other in the order unless the region between them is wide.
int64_t CercaPerIdentificador(const CONTEXT_RASTER_A_VECTOR *ctx, uint32_t id, uint32_t desde)
{
    const int64_t n = ctx->n_cadenes;
    for (int64_t d = 1; d < n + 1; d++)
    {
        const int64_t a = static_cast<int64_t>(desde) - d, b = static_cast<int64_t>(desde) + d;
        if (a < 0 && b >= n) break;
        if (a >= 0 && Cad(ctx, static_cast<uint32_t>(a)).identificador == id) return a;
        if (b < n && Cad(ctx, static_cast<uint32_t>(b)).identificador == id) return b;
    }
    return -1;
}

// Position of the chain whose last vertex has p's x, or -1.
int64_t CercaPerX(const CONTEXT_RASTER_A_VECTOR *ctx, const PUNT_2D *p)
{
    uint32_t lo = 0, hi = ctx->n_cadenes;
    while (lo < hi)
    {
        const uint32_t mig = lo + (hi - lo) / 2;
        const int r = ComparaXAmbCadena(p, &Cad(ctx, mig));
        if (r == 0) return mig;
        if (r > 0)
            lo = mig + 1;
        else
            hi = mig;
    }
    return -1;
}
} // namespace

// X's partner absorbs X: it then begins at X's last vertex and runs back through their common
// corner. With a node (>= 0) the partner starts there. The partner's new position, or -1.
int64_t FusionaCadenaAmbParella(CONTEXT_RASTER_A_VECTOR *ctx, uint32_t pos_x, int32_t node)
{
    const CADENA_OBERTA x = Cad(ctx, pos_x);
    if (x.enllac_inici >= 0)
    {
        ErrorIntern(__LINE__, MODUL);
        return -1;
    }
    const int64_t pp = CercaPerIdentificador(ctx, ~static_cast<uint32_t>(x.enllac_inici), pos_x);
    if (pp < 0)
    {
        ErrorIntern(__LINE__, MODUL);
        return -1;
    }
    CADENA_OBERTA &p = Cad(ctx, static_cast<uint32_t>(pp));
    if (p.vertexs[0].x != x.vertexs[0].x || p.vertexs[0].y != x.vertexs[0].y)
    {
        ErrorIntern(__LINE__, MODUL);
        return -1;
    }
    const uint32_t extra = x.n_vertexs - 1;
    if (!AmpliaVertexs(&p, static_cast<uint64_t>(p.n_vertexs) + extra)) return -1;
    memmove(p.vertexs + extra, p.vertexs, p.n_vertexs * sizeof(PUNT_2D));
    for (uint32_t i = 0; i < extra; i++)
        p.vertexs[i] = x.vertexs[x.n_vertexs - 1 - i];
    p.n_vertexs += extra;
    if (node >= 0) p.enllac_inici = node;
    TreuCadena(ctx, pos_x);
    return pp > pos_x ? pp - 1 : pp;
}

// A absorbs `p` and then B (last vertex first with `inverteix`); B leaves. With `actualitza`,
// the node that lists B lists A instead (or only A when it held both). A's new position, or -1.
int64_t UneixCadenes(CONTEXT_RASTER_A_VECTOR *ctx, uint32_t pos_a, const PUNT_2D *p, uint32_t pos_b,
                     bool inverteix, bool actualitza)
{
    CADENA_OBERTA &a = Cad(ctx, pos_a);
    const CADENA_OBERTA b = Cad(ctx, pos_b);
    if (!AmpliaVertexs(&a, static_cast<uint64_t>(a.n_vertexs) + b.n_vertexs + 1)) return -1;
    a.vertexs[a.n_vertexs++] = *p;
    for (uint32_t i = 0; i < b.n_vertexs; i++)
        a.vertexs[a.n_vertexs++] = b.vertexs[inverteix ? b.n_vertexs - 1 - i : i];
    if (actualitza)
    {
        // B is still open: only its start node lists it.
        if (b.enllac_inici < 0 || static_cast<uint32_t>(b.enllac_inici) >= ctx->n_nodes)
        {
            ErrorIntern(__LINE__, MODUL);
            return -1;
        }
        if (SubstitueixCadenaNode(ctx, static_cast<uint32_t>(b.enllac_inici), b.identificador,
                                  a.identificador))
            return -1;
    }
    TreuCadena(ctx, pos_b);
    if (pos_b < pos_a) pos_a--;
    return ReordenaCadenaOberta(ctx, pos_a);
}

// Ends the chain at `pos` at the node just made at `p`. 0, or 1 after a message.
int TancaCadenaEnNode(CONTEXT_RASTER_A_VECTOR *ctx, uint32_t pos, const PUNT_2D *p, int fe, int32_t ce,
                      int fd, int32_t cd)
{
    const uint32_t node = ctx->n_nodes - 1;
    if (Cad(ctx, pos).enllac_inici >= 0)
    {
        if (AfegeixCadenaANode(ctx, node, Cad(ctx, pos).identificador)) return 1;
        const int64_t q = AfegeixVertexACadena(ctx, pos, p, false);
        if (q < 0) return 1;
        return TancaCadenaEnArc(ctx, static_cast<uint32_t>(q), node, fe, ce, fd, cd);
    }
    const int64_t q = AfegeixVertexACadena(ctx, pos, p, true);
    if (q < 0) return 1;
    const int64_t pp = FusionaCadenaAmbParella(ctx, static_cast<uint32_t>(q), static_cast<int32_t>(node));
    if (pp < 0) return 1;
    const CADENA_OBERTA &par = Cad(ctx, static_cast<uint32_t>(pp));
    // A partner that comes down the N crack to this node is closed here in the same step.
    if (XUltim(par) != p->x) return AfegeixCadenaANode(ctx, node, par.identificador);
    return 0;
}

int IniciaTracat(CONTEXT_RASTER_A_VECTOR *ctx)
{
    InicialitzaEnvolupantBuit(&ctx->env_nodes);
    ctx->n_cadenes = ctx->n_nodes = ctx->n_arcs = ctx->seguent_id = 0;
    ctx->inici_buit = 0;
    ctx->offset_vertexs = 0;
    if (!ctx->compara)
        ctx->compara = ctx->n_bandes > 1
                           ? ((ctx->opcions & RV_CONTORN_NODATA) ? SonDiferentsNoDadesMultibanda
                                                                 : SonDiferentsPixelsMultibanda)
                           : ((ctx->opcions & RV_CONTORN_NODATA) ? SonDiferentsNoDades : SonDiferentsPixels);
    delete ctx->registres_arcs;
    ctx->registres_arcs = new (std::nothrow) FITXER_TREBALL_RV;
    if (!ctx->registres_arcs)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    // The work files lie beside the arc file, on the disk that takes the layer.
    return ctx->registres_arcs->Crea(ctx->nom_arcs, ".rgt", MidaMemoriaTreballTracat(ctx)) ||
                   CreaNodesPendents(ctx)
               ? 1
               : 0;
}

int TracaFronteresFila(CONTEXT_RASTER_A_VECTOR *ctx, int32_t r)
{
    const double y = YLinia(ctx, r);
    int64_t h = -1;
    const COMPARA_CELLES_RASTER dif = ctx->compara;
    if (ctx->poligons_tracat && EtiquetaFilaTracat(ctx, r)) return 1;
    for (int32_t c = 1; c <= ctx->columnes + 1; c++)
    {
        const bool N = dif(ctx, 0, c - 1, 0, c) != 0;
        const bool W = dif(ctx, 0, c - 1, 1, c - 1) != 0;
        const bool S = dif(ctx, 1, c - 1, 1, c) != 0;
        const bool E = dif(ctx, 0, c, 1, c) != 0;
        const int cas = (N ? 8 : 0) | (W ? 4 : 0) | (S ? 2 : 0) | (E ? 1 : 0);
        if (cas == 0 || cas == 10 || cas == 5) continue;
        const PUNT_2D p{XColumna(ctx, c), y};
        int64_t n = -1;
        auto cerca_n = [&]()
        {
            n = CercaPerX(ctx, &p);
            return n >= 0;
        };
        // Every crack at a node is an arc's end there.
        auto nou_node = [&]()
        { return AfegeixNodeTracat(ctx, &p, static_cast<uint8_t>(__builtin_popcount(cas))) >= 0; };
        // The set of the boundaries that reach a node, which those that leave it join.
        uint32_t component = 0;
        // Close W: chain h with NW on its left, SW on its right; close N: NE left, NW right.
        auto tanca_w = [&]()
        { return TancaCadenaEnNode(ctx, static_cast<uint32_t>(h), &p, 0, c - 1, 1, c - 1) == 0; };
        auto tanca_n = [&]()
        { return TancaCadenaEnNode(ctx, static_cast<uint32_t>(n), &p, 0, c, 0, c - 1) == 0; };
        auto nova = [&]()
        { return CreaCadenaOberta(ctx, &p, static_cast<int32_t>(ctx->n_nodes - 1), 0, component); };
        switch (cas)
        {
        case 2 | 1: // S and E: two partner halves
        {
            if (h != -1) return ErrorIntern(__LINE__, MODUL);
            const uint32_t primer = ctx->seguent_id;
            component = NouComponentTracat(ctx);
            if (CreaCadenaOberta(ctx, &p, -1, primer + 1, component) < 0) return 1;
            h = CreaCadenaOberta(ctx, &p, -1, primer, component);
            if (h < 0) return 1;
            break;
        }
        case 4 | 2: // W and S: h turns south
            if (h == -1) return ErrorIntern(__LINE__, MODUL);
            if (AfegeixVertexACadena(ctx, static_cast<uint32_t>(h), &p, true) < 0) return 1;
            h = -1;
            break;
        case 8 | 1: // N and E: the chain coming down turns east
            if (h != -1) return ErrorIntern(__LINE__, MODUL);
            if (!cerca_n()) return ErrorIntern(__LINE__, MODUL);
            h = AfegeixVertexACadena(ctx, static_cast<uint32_t>(n), &p, true);
            if (h < 0) return 1;
            break;
        case 4 | 2 | 1: // W, S and E
            if (h == -1) return ErrorIntern(__LINE__, MODUL);
            component = Cad(ctx, static_cast<uint32_t>(h)).component;
            if (!nou_node() || !tanca_w()) return 1;
            if (nova() < 0) return 1;
            h = nova();
            if (h < 0) return 1;
            break;
        case 8 | 2 | 1: // N, S and E
            if (h != -1) return ErrorIntern(__LINE__, MODUL);
            if (!nou_node()) return 1;
            if (!cerca_n()) return ErrorIntern(__LINE__, MODUL);
            component = Cad(ctx, static_cast<uint32_t>(n)).component;
            if (!tanca_n() || nova() < 0) return 1;
            h = nova();
            if (h < 0) return 1;
            break;
        case 8 | 4 | 1: // N, W and E
        case 8 | 4 | 2: // N, W and S
        case 8 | 4 | 2 | 1:
            if (h == -1) return ErrorIntern(__LINE__, MODUL);
            if (cas == (8 | 4 | 2 | 1) && ctx->poligons_tracat && CantonadaTracat(ctx, c)) return 1;
            component = Cad(ctx, static_cast<uint32_t>(h)).component;
            if (!nou_node() || !tanca_w()) return 1;
            h = -1;
            if (!cerca_n()) return ErrorIntern(__LINE__, MODUL);
            component = UneixComponentsTracat(ctx, component, Cad(ctx, static_cast<uint32_t>(n)).component);
            if (!tanca_n()) return 1;
            if ((cas & 2) && nova() < 0) return 1;
            if (cas & 1)
            {
                h = nova();
                if (h < 0) return 1;
            }
            break;
        case 8 | 4: // N and W: two boundaries end here without a third
        {
            if (h == -1) return ErrorIntern(__LINE__, MODUL);
            if (!cerca_n()) return ErrorIntern(__LINE__, MODUL);
            uint32_t w = static_cast<uint32_t>(h), nn = static_cast<uint32_t>(n);
            h = -1;
            CADENA_OBERTA &cw = Cad(ctx, w);
            CADENA_OBERTA &cn = Cad(ctx, nn);
            // Whichever chain goes on carries the set of both.
            cw.component = cn.component = UneixComponentsTracat(ctx, cw.component, cn.component);
            const bool w_mig = cw.enllac_inici < 0, n_mig = cn.enllac_inici < 0;
            if (w_mig && n_mig && ~static_cast<uint32_t>(cw.enllac_inici) == cn.identificador)
            {
                // The two halves of one ring meet again: one arc from a node at their corner.
                if (~static_cast<uint32_t>(cn.enllac_inici) != cw.identificador)
                    return ErrorIntern(__LINE__, MODUL);
                // The node lies at the ring's first corner, where the halves began.
                const PUNT_2D inici = cw.vertexs[0];
                if (AfegeixNodeTracat(ctx, &inici, 2) < 0) return 1;
                const uint32_t node = ctx->n_nodes - 1;
                cw.enllac_inici = static_cast<int32_t>(node);
                if (AfegeixCadenaANode(ctx, node, cw.identificador)) return 1;
                const int64_t j = UneixCadenes(ctx, w, &p, nn, true, false);
                if (j < 0) return 1;
                if (TancaCadenaEnArc(ctx, static_cast<uint32_t>(j), node, 0, c - 1, 1, c - 1)) return 1;
            }
            else if (n_mig)
            {
                if (w_mig)
                {
                    const int64_t pw = FusionaCadenaAmbParella(ctx, w, -1);
                    if (pw < 0) return 1;
                    if (nn > w) nn--;
                    if (UneixCadenes(ctx, nn, &p, static_cast<uint32_t>(pw), false, false) < 0) return 1;
                }
                else
                {
                    const int64_t pn = FusionaCadenaAmbParella(ctx, nn, -1);
                    if (pn < 0) return 1;
                    if (w > nn) w--;
                    if (UneixCadenes(ctx, w, &p, static_cast<uint32_t>(pn), false, false) < 0) return 1;
                }
            }
            else if (w_mig)
            {
                const int64_t pw = FusionaCadenaAmbParella(ctx, w, -1);
                if (pw < 0) return 1;
                if (nn > w) nn--;
                if (UneixCadenes(ctx, nn, &p, static_cast<uint32_t>(pw), false, false) < 0) return 1;
            }
            else
            {
                const uint32_t node = static_cast<uint32_t>(cn.enllac_inici);
                const int64_t j = UneixCadenes(ctx, w, &p, nn, true, true);
                if (j < 0) return 1;
                if (TancaCadenaEnArc(ctx, static_cast<uint32_t>(j), node, 0, c - 1, 1, c - 1)) return 1;
            }
            break;
        }
        default:
            break;
        }
    }
    if (h != -1) return ErrorIntern(__LINE__, MODUL);
    if (ctx->poligons_tracat) AcabaFilaTracat(ctx);
    return 0;
}

int AcabaTracat(CONTEXT_RASTER_A_VECTOR *ctx)
{
    if (ctx->n_cadenes != 0) return ErrorIntern(__LINE__, MODUL);
    free(ctx->cadenes);
    ctx->cadenes = nullptr;
    ctx->capacitat_cadenes = 0;
    ctx->inici_buit = 0;
    // Closed now, so that a full disk is told here and the stream's buffer is not held further.
    if (ctx->f_valors)
    {
        const int tancat = fclose(ctx->f_valors);
        ctx->f_valors = nullptr;
        free(ctx->memoria_valors);
        ctx->memoria_valors = nullptr;
        if (tancat)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple,
                                ctx->nom_valors ? ctx->nom_valors : "");
            return 1;
        }
    }
    return AcabaNodesPendents(ctx);
}

void DescartaValorsCostats(CONTEXT_RASTER_A_VECTOR *ctx)
{
    if (ctx->f_valors) fclose(ctx->f_valors);
    if (ctx->nom_valors) DescartaFitxerTemporal(ctx->nom_valors);
    free(ctx->nom_valors);
    free(ctx->memoria_valors);
    ctx->f_valors = nullptr;
    ctx->nom_valors = nullptr;
    ctx->memoria_valors = nullptr;
}

void AlliberaValorsCostats(CONTEXT_RASTER_A_VECTOR *ctx)
{
    if (ctx->mida_mapa_valors)
        KxDesfesMapaFitxer(const_cast<double *>(ctx->valors_costats), ctx->mida_mapa_valors);
    else
        free(const_cast<double *>(ctx->valors_costats));
    ctx->valors_costats = nullptr;
    ctx->mida_mapa_valors = 0;
    DescartaValorsCostats(ctx);
}

void AlliberaTracat(CONTEXT_RASTER_A_VECTOR *ctx)
{
    AlliberaValorsCostats(ctx);
    for (uint32_t i = 0; i < ctx->n_cadenes; i++)
        free(Cad(ctx, i).vertexs);
    free(ctx->cadenes);
    AlliberaNodesPendents(ctx);
    delete ctx->registres_arcs;
    AlliberaPoligonsTracat(ctx);
    free(ctx->registres_nodes);
    free(ctx->arcs);
    free(ctx->longituds_ellipsoidals);
    free(ctx->bloc_a);
    free(ctx->bloc_b);
    free(ctx->files_a);
    free(ctx->files_b);
    free(ctx->posicions);
    if (ctx->f_arcs) fclose(ctx->f_arcs);
    free(ctx->memoria_arcs);
    if (ctx->f_raster) fclose(ctx->f_raster);
    free(ctx->nom_arcs);
    ctx->cadenes = nullptr;
    ctx->registres_arcs = nullptr;
    ctx->registres_nodes = nullptr;
    ctx->arcs = nullptr;
    ctx->longituds_ellipsoidals = nullptr;
    ctx->bloc_a = ctx->bloc_b = nullptr;
    ctx->files_a = ctx->files_b = nullptr;
    ctx->fila_anterior = ctx->fila_actual = nullptr;
    ctx->posicions = nullptr;
    ctx->f_arcs = ctx->f_raster = nullptr;
    ctx->memoria_arcs = nullptr;
    ctx->nom_arcs = nullptr;
    ctx->inici_buit = 0;
    ctx->n_cadenes = ctx->capacitat_cadenes = ctx->n_nodes = 0;
    ctx->n_arcs = ctx->capacitat_arcs = ctx->seguent_id = 0;
}
