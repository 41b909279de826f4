// What the polygons gather while the band is traced (see raster_polygon_stream.h):
//   the regions     each cell labelled from its north and west neighbours, labels joined as a
//                   region turns out to be one;
//   the sets        the connected sets of boundaries, joined where boundaries meet, with the arc
//                   from which the polygon building would start each;
//   the rings       at each node, as soon as all its arcs are made, the side that arrives along an
//                   arc end is linked to the side that leaves along the next end counter-clockwise
//                   (the order of the polygon building); runs of linked sides join, and a run that
//                   closes is a ring, written to its work file with its region and set;
//   the pairs       regions of one value that touch only at a corner, and regions without data
//                   with the outside: the final rebuild makes each group one polygon.
#include "rasterproc/raster_polygon_stream.h"
#include "rasterproc/raster_trace_internal.h"

#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "messages/general.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace
{
const char MODUL[] = "PoligonsTracat";
constexpr uint32_t CAP = UINT32_MAX;
// The most arcs the window holds before the oldest waiting one leaves it.
constexpr uint32_t FINESTRA_ARCS = 1u << 15;

POLIGONS_TRACAT_RV &P(CONTEXT_RASTER_A_VECTOR *ctx)
{
    return *ctx->poligons_tracat;
}

// 0, or 1 after message 264.
int NovaEtiqueta(POLIGONS_TRACAT_RV &p, uint32_t *etiqueta)
{
    if (p.pares.size() >= CAP)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    try
    {
        *etiqueta = static_cast<uint32_t>(p.pares.size());
        p.pares.push_back(*etiqueta);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    return 0;
}

void UneixEtiquetes(POLIGONS_TRACAT_RV &p, uint32_t a, uint32_t b)
{
    a = ArrelEtiquetaRV(p.pares, a);
    b = ArrelEtiquetaRV(p.pares, b);
    // The lower label stands for both, so that the outside keeps label 0.
    if (a < b)
        p.pares[b] = a;
    else if (b < a)
        p.pares[a] = b;
}

double Valor(const CONTEXT_RASTER_A_VECTOR *ctx, uint32_t banda, int fila, int32_t columna)
{
    return (fila ? ctx->fila_actual : ctx->fila_anterior)[banda][columna];
}

bool SenseDades(const CONTEXT_RASTER_A_VECTOR *ctx, int fila, int32_t columna)
{
    for (uint32_t b = 0; b < ctx->n_bandes; b++)
        if (!EsNoDadaCellaTracat(Valor(ctx, b, fila, columna))) return false;
    return true;
}

uint32_t Etiqueta(CONTEXT_RASTER_A_VECTOR *ctx, int fila, int32_t columna)
{
    POLIGONS_TRACAT_RV &p = P(ctx);
    return (fila ? p.etiquetes_actual : p.etiquetes_anterior)[columna];
}

bool EscriuParella(POLIGONS_TRACAT_RV &p, uint32_t a, uint32_t b)
{
    const uint32_t parella[2] = {a, b};
    return p.parelles.Escriu(parella, sizeof parella);
}

ARC_PENDENT_RV *CercaArc(POLIGONS_TRACAT_RV &p, uint32_t arc, const double **valors)
{
    if (arc >= p.base_arcs)
    {
        const size_t i = arc & (p.mida_finestra - 1);
        *valors = p.valors_arcs.get() + i * 2 * p.n_bandes;
        return &p.arcs[i];
    }
    auto it = p.arcs_desbordats.find(arc);
    if (it == p.arcs_desbordats.end()) return nullptr;
    *valors = it->second.valors.data();
    return &it->second.arc;
}

// The window's start moves past the arcs whose ends are all linked; with `n_arcs` arcs made, the
// oldest that still waits leaves the window when it is full. False after message 264.
bool AvancaArcs(POLIGONS_TRACAT_RV &p, uint32_t n_arcs)
{
    while (p.base_arcs < n_arcs)
    {
        const size_t i = p.base_arcs & (p.mida_finestra - 1);
        ARC_PENDENT_RV &a = p.arcs[i];
        if (a.pendents > 0)
        {
            if (n_arcs - p.base_arcs < p.mida_finestra) break;
            try
            {
                const double *v = p.valors_arcs.get() + i * 2 * p.n_bandes;
                p.arcs_desbordats.emplace(p.base_arcs,
                                          ARC_DESBORDAT_RV{a, std::vector<double>(v, v + 2 * p.n_bandes)});
            }
            catch (const std::bad_alloc &)
            {
                MostraErrorMissatge(msg_general::No_mem);
                return false;
            }
        }
        p.base_arcs++;
    }
    return true;
}

// The entry of side `costat`, made the first time the side is linked. CAP after message 264 or
// 486.
uint32_t EntradaCostat(POLIGONS_TRACAT_RV &p, uint32_t costat)
{
    const double *valors = nullptr;
    ARC_PENDENT_RV *a = CercaArc(p, costat / 2, &valors);
    if (!a || a->pendents == 0)
    {
        ErrorIntern(__LINE__, MODUL);
        return CAP;
    }
    uint32_t &e = a->entrades[costat & 1];
    if (e != CAP) return e;
    uint32_t nova = p.entrada_lliure;
    if (nova != CAP)
        p.entrada_lliure = p.entrades[nova].seguent;
    else
    {
        try
        {
            nova = static_cast<uint32_t>(p.entrades.size());
            p.entrades.emplace_back();
            p.valors_entrades.resize(p.entrades.size() * p.n_bandes);
        }
        catch (const std::bad_alloc &)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return CAP;
        }
    }
    ENTRADA_ANELL_RV &x = p.entrades[nova];
    x = ENTRADA_ANELL_RV{costat, CAP, nova, a->etiquetes[costat & 1], a->component};
    std::copy(valors + (costat & 1) * p.n_bandes, valors + ((costat & 1) + 1) * p.n_bandes,
              p.valors_entrades.begin() + static_cast<size_t>(nova) * p.n_bandes);
    e = nova;
    return nova;
}

// The closed ring from entry `inici` to its work file (its length, region, set, the region's
// values, its sides in order), its entries freed. False after the message of a full disk.
bool EscriuAnell(POLIGONS_TRACAT_RV &p, uint32_t inici)
{
    uint32_t n = 0;
    uint32_t e = inici;
    do
    {
        n++;
        e = p.entrades[e].seguent;
    } while (e != inici);
    const ENTRADA_ANELL_RV &c = p.entrades[inici];
    const uint32_t capcalera[3] = {n, c.etiqueta, c.component};
    if (!p.anells.Escriu(capcalera, sizeof capcalera) ||
        !p.anells.Escriu(p.valors_entrades.data() + static_cast<size_t>(inici) * p.n_bandes,
                         p.n_bandes * sizeof(double)))
        return false;
    e = inici;
    do
    {
        if (!p.anells.Escriu(p.entrades[e].costat)) return false;
        const uint32_t seguent = p.entrades[e].seguent;
        p.entrades[e].seguent = p.entrada_lliure;
        p.entrada_lliure = e;
        e = seguent;
    } while (e != inici);
    p.n_anells++;
    return true;
}

// Side `arriba` runs into side `surt` at a node. 0, or 1 after a message.
int Enllaca(POLIGONS_TRACAT_RV &p, uint32_t arriba, uint32_t surt)
{
    const uint32_t t = EntradaCostat(p, arriba);
    if (t == CAP) return 1;
    const uint32_t h = EntradaCostat(p, surt);
    if (h == CAP) return 1;
    ENTRADA_ANELL_RV &a = p.entrades[t];
    if (a.seguent != CAP) return ErrorIntern(__LINE__, MODUL);
    // The ends of the two runs: `a` ends one, `h` begins the other.
    const uint32_t cap_a = a.altre, cua_h = p.entrades[h].altre;
    a.seguent = h;
    if (cap_a == h) return EscriuAnell(p, h) ? 0 : 1;
    p.entrades[cap_a].altre = cua_h;
    p.entrades[cua_h].altre = cap_a;
    return 0;
}
} // namespace

int CreaPoligonsTracat(CONTEXT_RASTER_A_VECTOR *ctx)
{
    AlliberaPoligonsTracat(ctx);
    ctx->poligons_tracat = new (std::nothrow) POLIGONS_TRACAT_RV;
    if (!ctx->poligons_tracat)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    POLIGONS_TRACAT_RV &p = P(ctx);
    p.n_bandes = ctx->n_bandes;
    p.entrada_lliure = CAP;
    try
    {
        const size_t fila = static_cast<size_t>(ctx->columnes) + 2;
        p.etiquetes_a.assign(fila, 0);
        p.etiquetes_b.assign(fila, 0);
        p.pares.assign(1, 0);
        // Set 0 stands where a set could not be made (told at the end).
        p.pares_components.assign(1, 0);
        p.cims_components.assign(1, -std::numeric_limits<double>::infinity());
        p.arcs_components.assign(1, CAP);
        p.minims.assign(ctx->n_bandes, std::numeric_limits<double>::infinity());
        p.maxims.assign(ctx->n_bandes, -std::numeric_limits<double>::infinity());
        // The windows' slots are written only as arcs take them.
        p.mida_finestra = MidaFinestraTracat(ctx, FINESTRA_ARCS);
        p.arcs.reset(new ARC_PENDENT_RV[p.mida_finestra]);
        p.valors_arcs.reset(new double[static_cast<size_t>(p.mida_finestra) * 2 * ctx->n_bandes]);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    p.etiquetes_anterior = p.etiquetes_a.data();
    p.etiquetes_actual = p.etiquetes_b.data();
    const std::string pol = std::string(ctx->nom_sortida) + ".pol";
    const size_t memoria = MidaMemoriaTreballTracat(ctx);
    return p.costats.Crea(pol.c_str(), ".cst", memoria) || p.anells.Crea(pol.c_str(), ".ang", memoria) ||
                   p.parelles.Crea(pol.c_str(), ".prl", std::min<size_t>(memoria, size_t{1} << 16))
               ? 1
               : 0;
}

void AlliberaPoligonsTracat(CONTEXT_RASTER_A_VECTOR *ctx)
{
    delete ctx->poligons_tracat;
    ctx->poligons_tracat = nullptr;
}

uint32_t NouComponentTracat(CONTEXT_RASTER_A_VECTOR *ctx)
{
    if (!ctx->poligons_tracat) return 0;
    POLIGONS_TRACAT_RV &p = P(ctx);
    const uint32_t c = static_cast<uint32_t>(p.pares_components.size());
    try
    {
        p.pares_components.push_back(c);
        p.cims_components.push_back(-std::numeric_limits<double>::infinity());
        p.arcs_components.push_back(CAP);
    }
    catch (const std::bad_alloc &)
    {
        // Told when the tracing ends; the chains take set 0 meanwhile.
        p.sense_memoria = true;
        return 0;
    }
    return c;
}

uint32_t UneixComponentsTracat(CONTEXT_RASTER_A_VECTOR *ctx, uint32_t a, uint32_t b)
{
    if (!ctx->poligons_tracat) return 0;
    POLIGONS_TRACAT_RV &p = P(ctx);
    a = ArrelEtiquetaRV(p.pares_components, a);
    b = ArrelEtiquetaRV(p.pares_components, b);
    if (a == b) return a;
    if (b < a) std::swap(a, b);
    p.pares_components[b] = a;
    // The start of both: the highest top, then the lowest arc.
    if (p.cims_components[b] > p.cims_components[a] ||
        (p.cims_components[b] == p.cims_components[a] && p.arcs_components[b] < p.arcs_components[a]))
    {
        p.cims_components[a] = p.cims_components[b];
        p.arcs_components[a] = p.arcs_components[b];
    }
    return a;
}

int EtiquetaFilaTracat(CONTEXT_RASTER_A_VECTOR *ctx, int32_t r)
{
    POLIGONS_TRACAT_RV &p = P(ctx);
    uint32_t *e = p.etiquetes_actual;
    const COMPARA_CELLES_RASTER dif = ctx->compara;
    const int32_t n = ctx->columnes;
    e[0] = e[n + 1] = 0;
    if (r == ctx->files)
    {
        // The frame below: cells of the last row like it are the outside.
        for (int32_t c = 1; c <= n; c++)
        {
            e[c] = 0;
            if (!dif(ctx, 1, c, 0, c)) UneixEtiquetes(p, 0, p.etiquetes_anterior[c]);
        }
        return 0;
    }
    for (int32_t c = 1; c <= n; c++)
    {
        const bool nord = !dif(ctx, 1, c, 0, c), oest = !dif(ctx, 1, c, 1, c - 1);
        if (nord)
        {
            e[c] = p.etiquetes_anterior[c];
            if (oest) UneixEtiquetes(p, e[c], e[c - 1]);
        }
        else if (oest)
            e[c] = e[c - 1];
        else
        {
            if (NovaEtiqueta(p, &e[c])) return 1;
            // A region without data joins the outside in the final rebuild.
            if (SenseDades(ctx, 1, c) && !EscriuParella(p, e[c], 0)) return 1;
        }
    }
    // The frame at the east end.
    if (n > 0 && !dif(ctx, 1, n + 1, 1, n)) UneixEtiquetes(p, 0, e[n]);
    return 0;
}

void AcabaFilaTracat(CONTEXT_RASTER_A_VECTOR *ctx)
{
    POLIGONS_TRACAT_RV &p = P(ctx);
    std::swap(p.etiquetes_anterior, p.etiquetes_actual);
}

int CantonadaTracat(CONTEXT_RASTER_A_VECTOR *ctx, int32_t c)
{
    POLIGONS_TRACAT_RV &p = P(ctx);
    const COMPARA_CELLES_RASTER dif = ctx->compara;
    if (!dif(ctx, 0, c - 1, 1, c) && !EscriuParella(p, Etiqueta(ctx, 0, c - 1), Etiqueta(ctx, 1, c)))
        return 1;
    if (!dif(ctx, 0, c, 1, c - 1) && !EscriuParella(p, Etiqueta(ctx, 0, c), Etiqueta(ctx, 1, c - 1)))
        return 1;
    return 0;
}

int ArcPoligonsTracat(CONTEXT_RASTER_A_VECTOR *ctx, uint32_t arc, uint32_t component, int fe, int32_t ce,
                      int fd, int32_t cd, double maxim_y)
{
    POLIGONS_TRACAT_RV &p = P(ctx);
    const uint32_t costats[3] = {Etiqueta(ctx, fe, ce), Etiqueta(ctx, fd, cd), component};
    if (!p.costats.Escriu(costats, sizeof costats)) return 1;
    const uint32_t arrel = ArrelEtiquetaRV(p.pares_components, component);
    // Arcs come in increasing number: the first of a top is the start among them.
    if (maxim_y > p.cims_components[arrel])
    {
        p.cims_components[arrel] = maxim_y;
        p.arcs_components[arrel] = arc;
    }
    if (!AvancaArcs(p, arc)) return 1;
    if (arc - p.base_arcs >= p.mida_finestra) return ErrorIntern(__LINE__, MODUL);
    const size_t i = arc & (p.mida_finestra - 1);
    ARC_PENDENT_RV &a = p.arcs[i];
    a.etiquetes[0] = costats[0];
    a.etiquetes[1] = costats[1];
    a.component = component;
    a.entrades[0] = a.entrades[1] = CAP;
    a.pendents = 2;
    double *v = p.valors_arcs.get() + i * 2 * p.n_bandes;
    for (uint32_t b = 0; b < p.n_bandes; b++)
    {
        v[b] = Valor(ctx, b, fe, ce);
        v[p.n_bandes + b] = Valor(ctx, b, fd, cd);
        for (double x : {v[b], v[p.n_bandes + b]})
        {
            if (EsNoDadaCellaTracat(x)) continue;
            p.minims[b] = std::min(p.minims[b], x);
            p.maxims[b] = std::max(p.maxims[b], x);
        }
    }
    return 0;
}

int EnllacaNodeTracat(CONTEXT_RASTER_A_VECTOR *ctx, const EXTREM_NODE_RV *extrems, uint32_t n)
{
    POLIGONS_TRACAT_RV &p = P(ctx);
    EXTREM_NODE_RV e[4];
    if (n < 2 || n > 4) return ErrorIntern(__LINE__, MODUL);
    std::copy(extrems, extrems + n, e);
    std::sort(e, e + n,
              [](const EXTREM_NODE_RV &a, const EXTREM_NODE_RV &b) { return a.direccio < b.direccio; });
    for (uint32_t i = 0; i < n; i++)
    {
        const EXTREM_NODE_RV &a = e[i], &s = e[(i + 1) % n];
        if (i + 1 < n && a.direccio == s.direccio) return ErrorIntern(__LINE__, MODUL);
        // Arriving along an arc that ends here is walking it forwards (side 2a+1); leaving along one
        // that starts here too.
        const uint32_t arriba = 2 * a.arc + (a.final ? 1 : 0);
        const uint32_t surt = 2 * s.arc + (s.final ? 0 : 1);
        if (Enllaca(p, arriba, surt)) return 1;
    }
    for (uint32_t i = 0; i < n; i++)
    {
        const double *valors = nullptr;
        ARC_PENDENT_RV *a = CercaArc(p, e[i].arc, &valors);
        if (!a || a->pendents == 0) return ErrorIntern(__LINE__, MODUL);
        if (--a->pendents == 0 && e[i].arc < p.base_arcs) p.arcs_desbordats.erase(e[i].arc);
    }
    return 0;
}

int AcabaPoligonsTracat(CONTEXT_RASTER_A_VECTOR *ctx)
{
    POLIGONS_TRACAT_RV &p = P(ctx);
    if (p.sense_memoria)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    if (!AvancaArcs(p, ctx->n_arcs)) return 1;
    // Every arc's ends linked, every ring closed and written.
    if (p.base_arcs != ctx->n_arcs || !p.arcs_desbordats.empty()) return ErrorIntern(__LINE__, MODUL);
    uint64_t lliures = 0;
    for (uint32_t e = p.entrada_lliure; e != CAP; e = p.entrades[e].seguent)
        lliures++;
    if (lliures != p.entrades.size()) return ErrorIntern(__LINE__, MODUL);
    std::vector<ENTRADA_ANELL_RV>().swap(p.entrades);
    std::vector<double>().swap(p.valors_entrades);
    p.arcs.reset();
    p.valors_arcs.reset();
    std::vector<uint32_t>().swap(p.etiquetes_a);
    std::vector<uint32_t>().swap(p.etiquetes_b);
    p.etiquetes_anterior = p.etiquetes_actual = nullptr;
    return p.costats.Situa(0) && p.anells.Situa(0) && p.parelles.Situa(0) ? 0 : 1;
}
