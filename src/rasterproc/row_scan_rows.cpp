#include "rasterproc/row_scan_rows.h"

#include "general/block_release.h"
#include "general/file_system.h"
#include "general/growable_array.h"
#include "general/internal_error.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/rounding.h"
#include "rasterproc/row_scan_zonal.h"
#include "vector/plane_geometry.h"
#include "vector/polygon_rings.h"
#include "vector/tolerance_geometry.h"
#include "vector/vec_ascii.h"
#include "vector/vector_reader.h"
#include "win32/memory_advice.h"

#include <algorithm>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace
{
constexpr double TOL2_VERTEX = 1e-10;

int SenseMemoria(uint64_t bytes)
{
    MostraErrorMissatge(msg_general::No_mem_I64u_bytes, bytes);
    return 1;
}

// The geometry of the objects that a scan loads lies in shared blocks, filled in load order:
// one allocation for many objects, and the objects of a band near each other in memory. A block
// goes back to the heap when its last object leaves it; when the blocks hold much more than the
// loaded objects need (long-lived objects keeping blocks of objects long gone), the loaded
// objects are moved into new blocks between two rows.
struct MAGATZEM_GEOMETRIA;
struct BLOC_GEOMETRIA
{
    MAGATZEM_GEOMETRIA *magatzem; // null once the scan has let its blocks go
    BLOC_GEOMETRIA *anterior;
    BLOC_GEOMETRIA *seguent;
    uint64_t usats;
    uint64_t capacitat;
    uint32_t objectes; // objects whose geometry is still here
    // The data follows the header, aligned for doubles.
};
struct MAGATZEM_GEOMETRIA
{
    BLOC_GEOMETRIA *obert = nullptr;  // the block being filled
    BLOC_GEOMETRIA *primer = nullptr; // every block the scan holds
    uint64_t bytes_blocs = 0;
    uint64_t bytes_vius = 0;
};
constexpr uint64_t MIDA_BLOC_GEOMETRIA = 256u << 10;
// Larger objects keep blocks of their own.
constexpr uint64_t MIDA_MAXIMA_OBJECTE_BLOC = MIDA_BLOC_GEOMETRIA / 8;
constexpr size_t CAPCALERA_BLOC = (sizeof(BLOC_GEOMETRIA) + 15) & ~static_cast<size_t>(15);

uint64_t BytesGeometria(uint64_t n_vertexs, uint32_t n_parts, bool alcades)
{
    return n_vertexs * (alcades ? 24 : 16) + ((static_cast<uint64_t>(n_parts) * 4 + 7) & ~7ull);
}

void TreuBloc(MAGATZEM_GEOMETRIA *m, BLOC_GEOMETRIA *b)
{
    if (m)
    {
        if (b->anterior)
            b->anterior->seguent = b->seguent;
        else
            m->primer = b->seguent;
        if (b->seguent) b->seguent->anterior = b->anterior;
        m->bytes_blocs -= b->capacitat;
        if (m->obert == b) m->obert = nullptr;
    }
    free(b);
}

// The object's geometry leaves its block, which goes when it was its last object.
void DeixaBlocGeometria(OBJECTE_TIRAFILA *obj)
{
    BLOC_GEOMETRIA *b = static_cast<BLOC_GEOMETRIA *>(obj->bloc_geometria);
    uint64_t n = 0;
    for (uint32_t p = 0; p < obj->n_parts; p++)
        n += obj->n_vertexs_part[p];
    MAGATZEM_GEOMETRIA *m = b->magatzem;
    if (m) m->bytes_vius -= BytesGeometria(n, obj->n_parts, obj->alcades != nullptr);
    obj->bloc_geometria = nullptr;
    obj->vertexs = obj->alcades = nullptr;
    obj->n_vertexs_part = nullptr;
    if (--b->objectes == 0 && (!m || m->obert != b)) TreuBloc(m, b);
}

// Room in the shared blocks for an object of one part of n vertices: the object's arrays point
// there, its part count set. False when it takes blocks of its own (too large, or no memory for a
// shared block).
bool ReservaGeometria(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, uint64_t n, bool alcades)
{
    const uint64_t bytes = BytesGeometria(n, 1, alcades);
    if (bytes > MIDA_MAXIMA_OBJECTE_BLOC) return false;
    if (!ctx->magatzem_geometria) ctx->magatzem_geometria = new (std::nothrow) MAGATZEM_GEOMETRIA;
    MAGATZEM_GEOMETRIA *m = static_cast<MAGATZEM_GEOMETRIA *>(ctx->magatzem_geometria);
    if (!m) return false;
    BLOC_GEOMETRIA *b = m->obert;
    if (!b || b->capacitat - b->usats < bytes)
    {
        if (b)
        {
            m->obert = nullptr;
            if (b->objectes == 0) TreuBloc(m, b);
        }
        b = static_cast<BLOC_GEOMETRIA *>(malloc(CAPCALERA_BLOC + MIDA_BLOC_GEOMETRIA));
        if (!b) return false;
        *b = {m, nullptr, m->primer, 0, MIDA_BLOC_GEOMETRIA, 0};
        if (m->primer) m->primer->anterior = b;
        m->primer = b;
        m->obert = b;
        m->bytes_blocs += b->capacitat;
    }
    uint8_t *p = reinterpret_cast<uint8_t *>(b) + CAPCALERA_BLOC + b->usats;
    obj->vertexs = reinterpret_cast<double *>(p);
    p += n * 16;
    if (alcades)
    {
        obj->alcades = reinterpret_cast<double *>(p);
        p += n * 8;
    }
    obj->n_vertexs_part = reinterpret_cast<uint32_t *>(p);
    obj->n_vertexs_part[0] = static_cast<uint32_t>(n);
    obj->n_parts = 1;
    obj->bloc_geometria = b;
    b->usats += bytes;
    b->objectes++;
    m->bytes_vius += bytes;
    return true;
}

// Moves the geometry of the loaded objects of the band into new blocks when the blocks hold
// more than four times what those objects need.
void CompactaGeometria(CONTEXT_TIRAFILA *ctx)
{
    MAGATZEM_GEOMETRIA *m = static_cast<MAGATZEM_GEOMETRIA *>(ctx->magatzem_geometria);
    if (!m || (ctx->flags & TF_MANTE_CARREGATS) ||
        m->bytes_blocs <= 4 * m->bytes_vius + 4 * MIDA_BLOC_GEOMETRIA)
        return;
    if (m->obert && m->obert->objectes == 0)
        TreuBloc(m, m->obert);
    else
        m->obert = nullptr;
    for (uint32_t k = 0; k < ctx->n_actius; k++)
    {
        OBJECTE_TIRAFILA *obj = &ctx->objectes[ctx->actius[k]];
        if (!obj->bloc_geometria || obj->bloc_geometria == m->obert) continue;
        // Only single parts live in the shared blocks.
        OBJECTE_TIRAFILA vell = *obj;
        const uint64_t n = obj->n_vertexs_part[0];
        if (!ReservaGeometria(ctx, obj, n, vell.alcades != nullptr))
        {
            *obj = vell;
            return;
        }
        memcpy(obj->vertexs, vell.vertexs, n * 16);
        if (vell.alcades) memcpy(obj->alcades, vell.alcades, n * 8);
        DeixaBlocGeometria(&vell);
    }
}

// At the end of the scan: the blocks that objects still use go with their last object.
void TancaMagatzemGeometria(CONTEXT_TIRAFILA *ctx)
{
    MAGATZEM_GEOMETRIA *m = static_cast<MAGATZEM_GEOMETRIA *>(ctx->magatzem_geometria);
    if (!m) return;
    for (BLOC_GEOMETRIA *b = m->primer, *seguent; b; b = seguent)
    {
        seguent = b->seguent;
        if (b->objectes == 0)
            free(b);
        else
            b->magatzem = nullptr, b->anterior = b->seguent = nullptr;
    }
    delete m;
    ctx->magatzem_geometria = nullptr;
}

// Takes the object's arrays over from heap blocks of `n_parts` parts.
int PosaGeometria(OBJECTE_TIRAFILA *obj, const double *vertexs, const double *z, const uint32_t *parts,
                  uint32_t n_parts)
{
    uint64_t n = 0;
    for (uint32_t p = 0; p < n_parts; p++)
        n += parts[p];
    obj->vertexs = static_cast<double *>(malloc(n ? 2 * n * sizeof(double) : 1));
    obj->n_vertexs_part = static_cast<uint32_t *>(malloc(n_parts ? n_parts * sizeof(uint32_t) : 1));
    obj->alcades = z ? static_cast<double *>(malloc(n ? n * sizeof(double) : 1)) : nullptr;
    if (!obj->vertexs || !obj->n_vertexs_part || (z && !obj->alcades))
    {
        AlliberaGeometriaObjecteTiraFila(obj);
        MostraSenseMemoria();
        return 1;
    }
    if (n) memcpy(obj->vertexs, vertexs, 2 * n * sizeof(double));
    if (n && z) memcpy(obj->alcades, z, n * sizeof(double));
    if (n_parts) memcpy(obj->n_vertexs_part, parts, n_parts * sizeof(uint32_t));
    obj->n_parts = n_parts;
    return 0;
}

FILE *ObreFitxerCapa(const std::string &nom)
{
    FILE *f = ObreFitxer(nom.c_str(), "rb");
    if (!f) MostraErrorMissatge(msg_general::No_puc_obrir_s, nom.c_str());
    return f;
}

bool EsPoligonsOPunts(const CONTEXT_TIRAFILA *ctx)
{
    return ctx->tipus_objecte == OBJ_TIRAFILA_NOD || ctx->tipus_objecte == OBJ_TIRAFILA_PNT;
}

void MostraAnellObert(const CONTEXT_TIRAFILA *ctx, const OBJECTE_TIRAFILA *obj, uint32_t posicio)
{
    const bool pol = ctx->tipus_objecte == OBJ_TIRAFILA_POL;
    std::string text = FormataMissatge(msg_general::Poligon_lu_no_tancat,
                                       static_cast<unsigned long>(pol ? obj->referencia : posicio));
    text += "\n";
    text += FormataMissatge(msg_general::FormatIncorrecte_s,
                            (std::string(ctx->nom_capa) + ctx->extensio_capa).c_str());
    char detall[256];
    if (pol)
    {
        const uint32_t n = obj->n_vertexs_part[0];
        const double *v = obj->vertexs;
        snprintf(detall, sizeof detall, "\ncood[0  ]: %25.15f,%25.15f\ncood[n-1]: %25.15f,%25.15f", v[0],
                 v[1], v[2 * (n - 1)], v[2 * (n - 1) + 1]);
    }
    else
        snprintf(detall, sizeof detall, "\noffset: %" PRId64, obj->referencia);
    text += detall;
    text += "\n";
    text += FormataMissatge(msg_general::Pots_continuar);
    MostraError(text.c_str());
}

// The files of the layer while objects are being loaded: each is opened at the first object that
// needs it and stays open, with its reader's buffer, until the scan's memory is released, so that
// the loads of one row continue from where those of the row before stopped.
struct FITXERS_CARREGA
{
    FILE *capa = nullptr;
    FILE *arcs = nullptr;
    LECTOR_VECTOR lector{};
    bool lector_obert = false;
    ~FITXERS_CARREGA()
    {
        if (lector_obert) TancaLectorVector(&lector);
        if (capa) fclose(capa);
        if (arcs) fclose(arcs);
    }
};

int LlegeixArcLector(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, bool alcades, LECTOR_VECTOR *l,
                     FILE *f_arcs, const REGISTRE_ARC *arcs, const REGISTRE_3D *registres_3d, uint32_t i,
                     uint32_t mode_z);

// Bytes read after a jump in the arc file: objects met in file order read on from the buffer, but
// those of a layer in no particular order each lie elsewhere, and a large read for each would
// bring in mostly vertices of other objects.
constexpr uint32_t SALT_LECTURA_ARCS = 256;
// The vertices of all the arcs, when they take no more bytes than this, are read in one go at the
// first load: a layer whose objects are in no particular order then costs one read, not one per
// object.
constexpr uint64_t MIDA_MAXIMA_VERTEXS_EN_MEMORIA = 64ull << 20;

void CarregaVertexsArcs(const CONTEXT_TIRAFILA *ctx, LECTOR_VECTOR *lector)
{
    uint64_t inici = UINT64_MAX, fi = 0;
    for (uint32_t i = 0; i < ctx->n_arcs_fitxer; i++)
    {
        const REGISTRE_ARC &a = ctx->arcs[i];
        if (!a.n_vertexs) continue;
        inici = std::min<uint64_t>(inici, a.offset_vertexs);
        fi = std::max<uint64_t>(fi, a.offset_vertexs + static_cast<uint64_t>(a.n_vertexs) * MIDA_VERTEX);
    }
    if (fi > inici && fi - inici <= MIDA_MAXIMA_VERTEXS_EN_MEMORIA)
        CarregaTramLectorVector(lector, inici, fi - inici);
}

FITXERS_CARREGA *DonaFitxersCarrega(CONTEXT_TIRAFILA *ctx)
{
    if (!ctx->fitxers_carrega) ctx->fitxers_carrega = new (std::nothrow) FITXERS_CARREGA;
    if (!ctx->fitxers_carrega) MostraSenseMemoria();
    return static_cast<FITXERS_CARREGA *>(ctx->fitxers_carrega);
}

void TancaFitxersCarrega(CONTEXT_TIRAFILA *ctx)
{
    delete static_cast<FITXERS_CARREGA *>(ctx->fitxers_carrega);
    ctx->fitxers_carrega = nullptr;
}

// The object's geometry from its files; 1 when a file does not open.
int CarregaObjecte(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, bool *carregat, FITXERS_CARREGA &fitxers)
{
    *carregat = false;
    const bool alcades = (ctx->flags & TF_ALCADES) || ctx->operacio == TIRAFILA_TRIANGLES;
    auto Capa = [&]()
    {
        if (!fitxers.capa) fitxers.capa = ObreFitxerCapa(std::string(ctx->nom_capa) + ctx->extensio_capa);
        return fitxers.capa;
    };
    switch (ctx->tipus_objecte)
    {
    case OBJ_TIRAFILA_POL:
    {
        if (!fitxers.arcs)
            fitxers.arcs =
                ObreFitxerCapa(std::string(ctx->nom_arcs ? ctx->nom_arcs : ctx->nom_capa) + ".arc");
        if (!fitxers.arcs || !Capa()) return 1;
        const std::string nom = std::string(ctx->nom_capa) + ctx->extensio_capa;
        *carregat = !LlegeixPoligonTiraFila(obj, alcades, fitxers.arcs, ctx->arcs, ctx->n_arcs_fitxer,
                                            ctx->registres_3d, fitxers.capa, ctx->poligons,
                                            static_cast<uint32_t>(obj->referencia), ctx->mode_z, nom.c_str());
        break;
    }
    case OBJ_TIRAFILA_ARC:
    {
        if (!Capa()) return 1;
        if (!fitxers.lector_obert)
        {
            // The reader buffers for itself; the stream's own buffer would only copy twice.
            setvbuf(fitxers.capa, nullptr, _IONBF, 0);
            fitxers.lector_obert = ObreLectorVector(&fitxers.lector, fitxers.capa) != 0;
            fitxers.lector.salt = SALT_LECTURA_ARCS;
            if (fitxers.lector_obert && ctx->arcs) CarregaVertexsArcs(ctx, &fitxers.lector);
        }
        *carregat = !LlegeixArcLector(
            ctx, obj, (ctx->flags & TF_ALCADES) != 0, fitxers.lector_obert ? &fitxers.lector : nullptr,
            fitxers.capa, ctx->arcs, ctx->registres_3d, static_cast<uint32_t>(obj->referencia), ctx->mode_z);
        break;
    }
    case OBJ_TIRAFILA_NOD:
    case OBJ_TIRAFILA_PNT:
    {
        const double d = ctx->semicostat_punt;
        const bool amb_d = std::fabs(d) > 25 * FLT_EPSILON;
        const double x = obj->envolupants.total.MaxX - (amb_d ? d : 0);
        const double y = obj->envolupants.total.MaxY - (amb_d ? d : 0);
        AlliberaGeometriaObjecteTiraFila(obj);
        if (ReservaGeometria(ctx, obj, 1, false))
        {
            obj->vertexs[0] = x, obj->vertexs[1] = y;
            *carregat = true;
        }
        else
            *carregat = !CreaPuntTiraFila(obj, x, y);
        break;
    }
    default:
        if (!Capa()) return 1;
        *carregat = !LlegeixElementVecTiraFila(obj, fitxers.capa, obj->referencia);
        break;
    }
    return 0;
}

// Per-vertex slots of kind 8 for a newly loaded object.
int DonaSlotsObjecte(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj)
{
    uint64_t n = 0;
    for (uint32_t p = 0; p < obj->n_parts; p++)
        n += obj->n_vertexs_part[p];
    if (ctx->n_slots_usats + n > ctx->n_slots_reservats)
    {
        const uint64_t creix = std::max<uint64_t>(n, 200ull * ctx->n_objectes);
        const uint64_t nou = ctx->n_slots_reservats + creix;
        if (nou > UINT32_MAX) return SenseMemoria(nou * 8);
        void *p =
            ReassignaIZera(ctx->slots_vertexs, nou * sizeof(double), ctx->n_slots_reservats * sizeof(double));
        if (!p) return SenseMemoria(nou * 8);
        ctx->slots_vertexs = static_cast<double *>(p);
        ctx->n_slots_reservats = static_cast<uint32_t>(nou);
    }
    obj->primer_slot = ctx->n_slots_usats;
    for (uint64_t k = 0; k < n; k++)
        ctx->slots_vertexs[ctx->n_slots_usats + k] = ALCADA_SENSE_VALOR_TIRAFILA;
    ctx->n_slots_usats += static_cast<uint32_t>(n);
    return 0;
}

// The class list or value list of kinds 10 and 11, made once per object.
int DonaAcumuladorObjecte(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj)
{
    if (obj->acumulador) return 0;
    const int32_t codi = ctx->doc_raster->type_code;
    uint64_t n, bytes;
    if (!(ctx->flags & TF_LLISTES_VALORS) && EsTipusComptatPerClassesTiraFila(codi))
    {
        n = (codi == 0 || codi == 10) ? 2 : (codi == 1 || codi == -1) ? 256 : 65536;
        bytes = n * sizeof(CLASSE_TIRAFILA);
    }
    else
    {
        const double c = ctx->doc_raster->cell_X;
        const ENVOLUPANT &e = obj->envolupants.total;
        const double x0 = c * CalculaTerraTolerant(e.MinX / c), x1 = c * CalculaSostreTolerant(e.MaxX / c);
        const double y0 = c * CalculaTerraTolerant(e.MinY / c), y1 = c * CalculaSostreTolerant(e.MaxY / c);
        const double cel = std::ceil((x1 - x0) * (y1 - y0) / (c * c));
        if (!(cel >= 0) || cel > UINT32_MAX - 4.0) return SenseMemoria(UINT64_MAX);
        n = static_cast<uint64_t>(cel) + 4;
        bytes = n * sizeof(double);
    }
    obj->acumulador = calloc(n, bytes / n);
    if (!obj->acumulador) return SenseMemoria(bytes);
    obj->capacitat_acumulador = static_cast<uint32_t>(n);
    return 0;
}

void MouFinestra(CONTEXT_TIRAFILA *ctx, int32_t k)
{
    const size_t cols = static_cast<size_t>(ctx->doc_raster->columns);
    memmove(ctx->finestra, ctx->finestra + cols, (k - 1) * cols * sizeof(double));
    memcpy(ctx->finestra + (k - 1) * cols, ctx->fila, cols * sizeof(double));
}

// Sets the window description and start for the due row; false when no row is due yet.
bool PreparaFinestra(CONTEXT_TIRAFILA *ctx, int32_t fila)
{
    const DOC_RASTER *doc = ctx->doc_raster;
    const int32_t files = doc->rows, k = FilesFinestraTiraFila(ctx->flags);
    const int32_t retard = ctx->retard_finestra, deguda = fila - retard;
    const double cs = doc->cell_X, y0 = doc->min_Y;
    if (k > 1 && ctx->finestra && ctx->finestra != ctx->fila) MouFinestra(ctx, k);
    if (deguda < 0) return false;
    // The raster rows that the window holds around the due one.
    const int32_t primera = std::max(0, deguda - retard), ultima = std::min(files - 1, deguda + retard);
    if (DOC_RASTER *w = ctx->doc_finestra)
    {
        w->min_Y = y0 + (files - ultima - 1) * cs;
        w->max_Y = y0 + (files - primera) * cs;
        w->rows = ultima - primera + 1;
    }
    if (k > 1 && ctx->finestra)
        ctx->inici_finestra =
            ctx->finestra + static_cast<size_t>(k - 1 - (fila - primera)) * static_cast<size_t>(doc->columns);
    return true;
}

// The entries by descending maximum y: going south the scan meets them in this order.
int OrdenaObjectes(CONTEXT_TIRAFILA *ctx)
{
    free(ctx->ordre_objectes);
    free(ctx->actius);
    free(ctx->min_y_actius);
    ctx->n_actius = 0;
    ctx->ordre_objectes = static_cast<uint32_t *>(malloc((ctx->n_objectes + 1) * sizeof(uint32_t)));
    ctx->actius = static_cast<uint32_t *>(malloc((ctx->n_objectes + 1) * sizeof(uint32_t)));
    ctx->min_y_actius = static_cast<double *>(malloc((ctx->n_objectes + 1) * sizeof(double)));
    if (!ctx->ordre_objectes || !ctx->actius || !ctx->min_y_actius)
    {
        free(ctx->ordre_objectes);
        free(ctx->actius);
        free(ctx->min_y_actius);
        ctx->ordre_objectes = ctx->actius = nullptr;
        ctx->min_y_actius = nullptr;
        return SenseMemoria((ctx->n_objectes + 1) * (2ull * sizeof(uint32_t) + sizeof(double)));
    }
    KxAconsellaBlocGran(ctx->ordre_objectes, ctx->n_objectes * sizeof(uint32_t));
    for (uint32_t i = 0; i < ctx->n_objectes; i++)
        ctx->ordre_objectes[i] = i;
    // Sorted on copies of the keys, the entry number breaking ties as a stable sort would.
    struct CLAU
    {
        double y;
        uint32_t i;
    };
    CLAU *claus = static_cast<CLAU *>(malloc((ctx->n_objectes + 1) * sizeof(CLAU)));
    if (!claus) return SenseMemoria((ctx->n_objectes + 1) * sizeof(CLAU));
    KxAconsellaBlocGran(claus, ctx->n_objectes * sizeof(CLAU));
    for (uint32_t i = 0; i < ctx->n_objectes; i++)
        claus[i] = {ctx->objectes[i].envolupants.total.MaxY, i};
    std::sort(claus, claus + ctx->n_objectes,
              [](const CLAU &a, const CLAU &b)
              {
                  if (a.y > b.y) return true;
                  if (b.y > a.y) return false;
                  // NaN keys compare with nothing: they keep their place among equals.
                  return a.i < b.i;
              });
    for (uint32_t i = 0; i < ctx->n_objectes; i++)
        ctx->ordre_objectes[i] = claus[i].i;
    free(claus);
    ctx->n_ordre = ctx->n_objectes;
    ctx->seguent_ordre = 0;
    ctx->n_actius = 0;
    ctx->carregues_pendents = 0;
    return 0;
}

void DeixaObjecte(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj)
{
    if (obj->carregat && !(ctx->flags & TF_MANTE_CARREGATS))
    {
        if (obj->n_celles) ctx->n_amb_celles++;
        AlliberaGeometriaObjecteTiraFila(obj);
    }
}

// Entries ahead of the one being looked at whose memory is asked for in advance: in a layer in no
// particular order each entry, arc record and vertex run lies somewhere else.
constexpr uint32_t AVANC_ENTRADES = 16;
constexpr uint32_t AVANC_REGISTRES = 8;
constexpr uint32_t AVANC_VERTEXS = 4;

inline void Avanca(const void *p)
{
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// Brings the list of objects meeting the band yb .. yt up to date: those the scan has passed
// leave it (their geometry freed), those it reaches join it, in array order. The entries that
// joined are left, in array order, at *nous (n_nous of them; a stretch of the order array that
// the scan has gone past).
void ActualitzaActius(CONTEXT_TIRAFILA *ctx, double yb, double yt, uint32_t **nous, uint32_t *n_nous)
{
    const DOC_RASTER *doc = ctx->doc_raster;
    const double m = MARGE_ENVOLUPANT_TIRAFILA;
    // Leaving: decided on the kept minimum y alone (an excluded entry has +infinity there).
    uint32_t n = 0;
    for (uint32_t k = 0; k < ctx->n_actius; k++)
    {
        if (yt + m > ctx->min_y_actius[k])
        {
            ctx->actius[n] = ctx->actius[k];
            ctx->min_y_actius[n++] = ctx->min_y_actius[k];
        }
        else
            DeixaObjecte(ctx, &ctx->objectes[ctx->actius[k]]);
    }
    // Joining: the entries reached, gathered over the stretch of the order just passed.
    uint32_t *const inici = ctx->ordre_objectes + ctx->seguent_ordre;
    uint32_t n_inici = 0;
    while (ctx->seguent_ordre < ctx->n_ordre)
    {
        if (ctx->seguent_ordre + AVANC_ENTRADES < ctx->n_ordre)
            Avanca(
                &ctx->objectes[ctx->ordre_objectes[ctx->seguent_ordre + AVANC_ENTRADES]].envolupants.total);
        const uint32_t i = ctx->ordre_objectes[ctx->seguent_ordre];
        OBJECTE_TIRAFILA *obj = &ctx->objectes[i];
        const ENVOLUPANT &e = obj->envolupants.total;
        if (!(e.MaxY + m > yb)) break;
        ctx->seguent_ordre++;
        // Objects outside the grid's columns, or already passed, never meet a later band.
        if (obj->referencia == OBJECTE_TIRAFILA_EXCLOS || !(doc->max_X + m > e.MinX) ||
            !(e.MaxX + m > doc->min_X))
            continue;
        if (yt + m > e.MinY) inici[n_inici++] = i;
    }
    std::sort(inici, inici + n_inici);
    // Merged from the back into the kept list, which has room for every entry.
    int64_t a = static_cast<int64_t>(n) - 1, b = static_cast<int64_t>(n_inici) - 1;
    int64_t w = static_cast<int64_t>(n) + n_inici - 1;
    for (; b >= 0; w--)
    {
        if (a >= 0 && ctx->actius[a] > inici[b])
        {
            ctx->actius[w] = ctx->actius[a];
            ctx->min_y_actius[w] = ctx->min_y_actius[a--];
        }
        else
        {
            ctx->actius[w] = inici[b];
            ctx->min_y_actius[w] = ctx->objectes[inici[b--]].envolupants.total.MinY;
        }
    }
    ctx->n_actius = n + n_inici;
    *nous = inici;
    *n_nous = n_inici;
}

// The arc record of an entry of the list, when its reference is one.
const REGISTRE_ARC *ArcEntrada(const CONTEXT_TIRAFILA *ctx, const uint32_t *llista, uint32_t j)
{
    const int64_t r = ctx->objectes[llista[j]].referencia;
    return r >= 0 && r < static_cast<int64_t>(ctx->n_arcs_fitxer) ? &ctx->arcs[r] : nullptr;
}

int PreparaUnaFila(CONTEXT_TIRAFILA *ctx, int32_t fila)
{
    ctx->n_talls_girats = 0;
    const bool lectura = EsOperacioLecturaTiraFila(ctx->operacio);
    if (lectura && !PreparaFinestra(ctx, fila)) return 0;
    const DOC_RASTER *doc = ctx->doc_raster;
    const int32_t deguda = fila - ctx->retard_finestra;
    const double yb = doc->min_Y + (doc->rows - deguda - 1) * doc->cell_X;
    const double yt = yb + doc->cell_X;

    // A scan that starts again from the north rebuilds its order.
    if (!ctx->ordre_objectes || ctx->n_ordre != ctx->n_objectes || deguda < ctx->darrera_fila)
    {
        for (uint32_t k = 0; ctx->actius && k < ctx->n_actius; k++)
            DeixaObjecte(ctx, &ctx->objectes[ctx->actius[k]]);
        if (OrdenaObjectes(ctx)) return 1;
    }
    ctx->darrera_fila = deguda;
    uint32_t *nous, n_nous;
    ActualitzaActius(ctx, yb, yt, &nous, &n_nous);
    CompactaGeometria(ctx);
    const bool ocupada = ctx->n_actius > 0;

    // Loaded in array order: the entries that joined, or, while some entry of the list is still
    // without geometry (a load that failed or gave none), every entry of the list.
    const uint32_t *carrega = ctx->carregues_pendents ? ctx->actius : nous;
    const uint32_t n_carrega = ctx->carregues_pendents ? ctx->n_actius : n_nous;
    ctx->carregues_pendents = 1;
    bool pendents = false, exclosos = false;
    FITXERS_CARREGA *f_carrega = nullptr;
    for (uint32_t k = 0; k < n_carrega; k++)
    {
        const uint32_t i = carrega[k];
        OBJECTE_TIRAFILA *obj = &ctx->objectes[i];
        if (obj->carregat || obj->referencia == OBJECTE_TIRAFILA_EXCLOS) continue;
        // The arc records and the buffered vertices of the arcs to be loaded next are asked for
        // ahead (written here: a call that only asks for memory would count as doing nothing).
        if (ctx->tipus_objecte == OBJ_TIRAFILA_ARC && ctx->arcs && f_carrega)
        {
            if (k + AVANC_REGISTRES < n_carrega)
                if (const REGISTRE_ARC *a = ArcEntrada(ctx, carrega, k + AVANC_REGISTRES)) Avanca(a);
            const LECTOR_VECTOR &l = f_carrega->lector;
            if (k + AVANC_VERTEXS < n_carrega && f_carrega->lector_obert && l.buffer)
                if (const REGISTRE_ARC *a = ArcEntrada(ctx, carrega, k + AVANC_VERTEXS))
                    if (a->offset_vertexs >= l.inici && a->offset_vertexs - l.inici < l.ple)
                    {
                        const uint8_t *p = l.buffer + (a->offset_vertexs - l.inici);
                        Avanca(p);
                        Avanca(p + 2 * MIDA_VERTEX - 1);
                    }
        }
        bool carregat;
        if (!f_carrega && !(f_carrega = DonaFitxersCarrega(ctx))) return 1;
        if (CarregaObjecte(ctx, obj, &carregat, *f_carrega)) return 1;
        if (!carregat || !obj->vertexs)
        {
            pendents = true;
            continue;
        }
        obj->carregat = 1;
        if (ctx->operacio == TIRAFILA_TRIANGLES && (obj->n_parts != 1 || obj->n_vertexs_part[0] != 4))
        {
            MostraErrorMissatge(msg_general::Poligon_no_es_triangle);
            return 1;
        }
        if (std::fabs(ctx->angle) > 25 * DBL_EPSILON)
        {
            uint64_t n = 0;
            for (uint32_t p = 0; p < obj->n_parts; p++)
                n += obj->n_vertexs_part[p];
            for (uint64_t v = 0; v < n; v++)
                AplicaMatriu2x2Punt(obj->vertexs + 2 * v, ctx->matriu);
        }
        // A single part of one block of segments has one entry per level, the envelope itself:
        // nothing to build for it.
        const bool un_bloc = obj->n_parts == 1 && obj->n_vertexs_part[0] <= SEGMENTS_BLOC_NIVELL1 + 1;
        if (!EsPoligonsOPunts(ctx) && !un_bloc)
        {
            const ENVOLUPANT total = obj->envolupants.total;
            if (!CreaEnvolupantsMultinivell(&obj->envolupants, obj->vertexs, obj->n_vertexs_part,
                                            obj->n_parts))
                return 1;
            obj->envolupants.total = total;
        }
        if (ctx->operacio == TIRAFILA_MOSTRES_VERTEXS && DonaSlotsObjecte(ctx, obj)) return 1;
        if ((ctx->operacio == TIRAFILA_ZONAL_POLIGONS || ctx->operacio == TIRAFILA_ZONAL_LINIES) &&
            DonaAcumuladorObjecte(ctx, obj))
            return 1;
        if ((ctx->operacio == TIRAFILA_POLIGONS_I_CONTORNS || ctx->operacio == TIRAFILA_POLIGONS) &&
            HiHaAnellObert(obj->vertexs, obj->n_vertexs_part, obj->n_parts))
        {
            MostraAnellObert(ctx, obj, i);
            AlliberaGeometriaObjecteTiraFila(obj);
            obj->referencia = OBJECTE_TIRAFILA_EXCLOS;
            ctx->n_anells_oberts++;
            exclosos = true;
        }
    }
    ctx->carregues_pendents = pendents;
    // An excluded entry leaves the list at the next row.
    for (uint32_t k = 0; exclosos && k < ctx->n_actius; k++)
        if (ctx->objectes[ctx->actius[k]].referencia == OBJECTE_TIRAFILA_EXCLOS)
            ctx->min_y_actius[k] = HUGE_VAL;
    if (!ocupada) return 0;
    return ctx->operacio_fila ? ctx->operacio_fila(ctx, deguda) : 0;
}
} // namespace

int PreparaFilaTiraFila(CONTEXT_TIRAFILA *ctx, int32_t fila)
{
    int r = PreparaUnaFila(ctx, fila);
    if (r || !EsOperacioLecturaTiraFila(ctx->operacio)) return r;
    // After the last row, the rows that the window still holds are due.
    if (fila + 1 == ctx->doc_raster->rows)
        for (int32_t k = 1; k <= ctx->retard_finestra && r == 0; k++)
            r = PreparaUnaFila(ctx, fila + k);
    return r;
}

int AlliberaTiraFila(CONTEXT_TIRAFILA *ctx)
{
    TancaFitxersCarrega(ctx);
    if (ctx->doc_finestra) AlliberaDocRaster(ctx->doc_finestra);
    ctx->doc_finestra = nullptr;
    AlliberaVector(ctx->talls_girats, ctx->n_talls_girats, ctx->n_talls_girats_reservats);
    AlliberaVector(ctx->talls, ctx->n_talls, ctx->n_talls_reservats);
    for (uint32_t i = 0; ctx->objectes && i < ctx->n_objectes; i++)
    {
        OBJECTE_TIRAFILA *obj = &ctx->objectes[i];
        if (obj->carregat && obj->n_celles) ctx->n_amb_celles++;
        AlliberaGeometriaObjecteTiraFila(obj);
        free(obj->acumulador);
        obj->acumulador = nullptr;
        obj->capacitat_acumulador = 0;
    }
    TancaMagatzemGeometria(ctx);
    AlliberaIAnulla(free, ctx->arcs, ctx->registres_3d, ctx->poligons, ctx->nodes, ctx->nom_arcs);
    if (ctx->finestra && ctx->finestra != ctx->fila) free(ctx->finestra);
    ctx->finestra = ctx->inici_finestra = nullptr;
    AlliberaVector(ctx->slots_vertexs, ctx->n_slots_usats, ctx->n_slots_reservats);
    AlliberaIAnulla(free, ctx->actius, ctx->ordre_objectes, ctx->min_y_actius);
    ctx->carregues_pendents = 0;
    ctx->n_actius = ctx->n_ordre = ctx->seguent_ordre = 0;
    return 0;
}

void AlliberaGeometriaObjecteTiraFila(OBJECTE_TIRAFILA *obj)
{
    if (obj->bloc_geometria)
        DeixaBlocGeometria(obj);
    else
    {
        free(obj->vertexs);
        free(obj->alcades);
        free(obj->n_vertexs_part);
    }
    obj->vertexs = obj->alcades = nullptr;
    obj->n_vertexs_part = nullptr;
    obj->n_parts = 0;
    obj->carregat = 0;
    const ENVOLUPANT total = obj->envolupants.total;
    AlliberaEnvolupantsMultinivell(&obj->envolupants);
    obj->envolupants.total = total;
}

int HiHaAnellObert(const double *vertexs, const uint32_t *n_vertexs_part, uint32_t n_parts)
{
    const double tol2 = TOL2_VERTEX;
    for (uint32_t p = 0; p < n_parts; p++)
    {
        const uint32_t n = n_vertexs_part[p];
        if (n && !EsDistancia2MenorTol2(vertexs, vertexs + 2 * (n - 1), &tol2)) return 1;
        vertexs += 2 * static_cast<size_t>(n);
    }
    return 0;
}

int LlegeixPoligonTiraFila(OBJECTE_TIRAFILA *obj, bool alcades, FILE *f_arcs, const REGISTRE_ARC *arcs,
                           uint32_t n_arcs, const REGISTRE_3D *registres_3d, FILE *f_pol,
                           const REGISTRE_POLIGON *poligons, uint32_t i, uint32_t mode_z, const char *nom)
{
    AlliberaGeometriaObjecteTiraFila(obj);
    if (poligons[i].n_arcs == 0) return 0;
    PUNT_2D *vertexs = nullptr;
    uint32_t *anells = nullptr;
    double *z = nullptr;
    uint32_t n_anells = 0, n_exteriors = 0;
    int r = LlegeixVertexsElement(&vertexs, &anells, &n_anells, &n_exteriors, alcades ? &z : nullptr, nullptr,
                                  nullptr, nullptr, nullptr, f_pol, f_arcs, arcs, n_arcs,
                                  alcades ? registres_3d : nullptr, poligons, i, false,
                                  static_cast<uint8_t>(mode_z), nom);
    if (r == 0 && n_exteriors > poligons[i].n_anells_exteriors)
    {
        ErrorIntern(__LINE__, "row_scan_rows.cpp");
        r = 1;
    }
    if (r == 0) r = PosaGeometria(obj, reinterpret_cast<const double *>(vertexs), z, anells, n_anells);
    AlliberaVertexsElement(&vertexs, &anells, &n_anells, &z, nullptr, nullptr, nullptr, nullptr);
    return r;
}

int LlegeixArcTiraFila(OBJECTE_TIRAFILA *obj, bool alcades, FILE *f_arcs, const REGISTRE_ARC *arcs,
                       const REGISTRE_3D *registres_3d, uint32_t i, uint32_t mode_z)
{
    return LlegeixArcLector(nullptr, obj, alcades, nullptr, f_arcs, arcs, registres_3d, i, mode_z);
}

namespace
{
// With a reader already open on the file (or null: one of its own); with a scan, the geometry
// goes to its shared blocks when it fits there.
int LlegeixArcLector(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, bool alcades, LECTOR_VECTOR *lector,
                     FILE *f_arcs, const REGISTRE_ARC *arcs, const REGISTRE_3D *registres_3d, uint32_t i,
                     uint32_t mode_z)
{
    AlliberaGeometriaObjecteTiraFila(obj);
    const uint32_t n = arcs[i].n_vertexs;
    if (!ctx || !ReservaGeometria(ctx, obj, n, alcades))
    {
        obj->vertexs = static_cast<double *>(malloc(n ? 2 * static_cast<size_t>(n) * sizeof(double) : 1));
        obj->n_vertexs_part = static_cast<uint32_t *>(malloc(sizeof(uint32_t)));
        if (alcades) obj->alcades = static_cast<double *>(malloc(n ? n * sizeof(double) : 1));
    }
    if (!obj->vertexs || !obj->n_vertexs_part || (alcades && !obj->alcades))
    {
        AlliberaGeometriaObjecteTiraFila(obj);
        MostraSenseMemoria();
        return 1;
    }
    LECTOR_VECTOR propi;
    bool ok = true;
    if (!lector)
    {
        lector = &propi;
        ok = ObreLectorVector(&propi, f_arcs) != 0;
    }
    ok = ok && LlegeixVertexsArcLector(lector, arcs[i].offset_vertexs, n,
                                       reinterpret_cast<PUNT_2D *>(obj->vertexs));
    if (lector == &propi) TancaLectorVector(&propi);
    if (ok && alcades)
    {
        if (registres_3d)
            ok = LlegeixZPerVertex(obj->alcades, f_arcs, n, &registres_3d[i], static_cast<uint8_t>(mode_z)) ==
                 0;
        else
            for (uint32_t k = 0; k < n; k++)
                obj->alcades[k] = ALCADA_SENSE_VALOR_TIRAFILA;
    }
    if (!ok)
    {
        AlliberaGeometriaObjecteTiraFila(obj);
        MostraErrorMissatge(msg_general::Error_lectura_Corromput);
        return 1;
    }
    obj->n_vertexs_part[0] = n;
    obj->n_parts = 1;
    return 0;
}

} // namespace

int CreaPuntTiraFila(OBJECTE_TIRAFILA *obj, double x, double y)
{
    const double v[2] = {x, y};
    const uint32_t n = 1;
    AlliberaGeometriaObjecteTiraFila(obj);
    return PosaGeometria(obj, v, nullptr, &n, 1);
}

int LlegeixElementVecTiraFila(OBJECTE_TIRAFILA *obj, FILE *f, int64_t offset)
{
    AlliberaGeometriaObjecteTiraFila(obj);
    kxvec::LINIA linia;
    uint32_t n;
    if (offset >= 0)
    {
        if (fseeko(f, offset, SEEK_SET) != 0 || !linia.Llegeix(f))
        {
            MostraErrorMissatge(msg_general::No_puc_llegir_atribut_nvertexs_poligon);
            return 1;
        }
        n = LlegeixCapcaleraElementVec(linia.text, false);
    }
    else
        n = static_cast<uint32_t>(-offset);
    if (n == 0 || n > kxvec::VertexsPossibles(f))
    {
        MostraErrorMissatge(msg_general::No_puc_llegir_atribut_nvertexs_poligon);
        return 1;
    }
    double *v = static_cast<double *>(malloc(2 * static_cast<size_t>(n) * sizeof(double)));
    if (!v)
    {
        MostraSenseMemoria();
        return 1;
    }
    const double tol2 = TOL2_VERTEX;
    uint32_t presos = 0;
    for (uint32_t k = 0; k < n; k++)
    {
        double p[2];
        if (!linia.Llegeix(f) || !LlegeixLiniaPuntVec(linia.text, &p[0], &p[1], nullptr))
        {
            if (k == n - 1) MostraErrorMissatge(msg_general::Error_lectura_Corromput);
            free(v);
            return 1;
        }
        double *darrer = presos ? v + 2 * (presos - 1) : nullptr;
        if (!darrer || !EsDistancia2MenorTol2(p, darrer, &tol2))
        {
            v[2 * presos] = p[0], v[2 * presos + 1] = p[1];
            presos++;
        }
        else if (k == n - 1 && presos >= 2 && !EsDistancia2MenorTol2(p, darrer - 2, &tol2))
            darrer[0] = p[0], darrer[1] = p[1];
    }
    const int r = PosaGeometria(obj, v, nullptr, &presos, 1);
    free(v);
    return r;
}
