// Label points of polygon parts: scan lines chosen away from the vertices, cut into inside
// intervals, the middle of the widest interval kept once it is wide enough.
#include "topo/label_points.h"

#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "win32/gcc_diagnostics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
const char *const MODUL = "etiquetes";
// This is 25 machine epsilons, about 5.6e-15 relative: at a height of 1,000,000 two values still
// count as equal some 5.6e-9 apart.
const double EPS_RELATIU = 25 * 2.220446e-16;
const uint32_t CAPACITAT_INICIAL = 100;
const uint32_t INCREMENT_CAPACITAT = 50;

// Kept from call to call: the cuts of a polygon are many small lists.
TALL_ESCOMBRAT *talls = nullptr;
// Both capacities count elements and outlive the buffers they describe, so after a release the
// next allocation starts at the size reached so far.
uint32_t capacitat_talls = CAPACITAT_INICIAL;
uint32_t capacitat_limits = CAPACITAT_INICIAL;

// The margin follows the larger magnitude, so zero equals only an exact zero.
bool IgualsRelatius(double a, double b)
{
    return std::fabs(a - b) <= EPS_RELATIU * std::max(std::fabs(a), std::fabs(b));
}

// Returns false so that the append helpers can pass the failure straight on. The caller's bounds
// list is not freed here.
bool SenseMemoriaTalls()
{
    AlliberaTallsEtiqueta();
    MostraSenseMemoria();
    return false;
}

bool AfegeixTall(uint32_t *n, double x, bool costat, bool toca)
{
    // A missing buffer is allocated at the current capacity; a full one grows by one increment,
    // which is enough because each call adds a single cut.
    if (!talls || *n >= capacitat_talls)
    {
        uint32_t nova = talls ? capacitat_talls + INCREMENT_CAPACITAT : capacitat_talls;
        void *p = realloc(talls, size_t(nova) * sizeof(TALL_ESCOMBRAT));
        // After a failed realloc the old block is still alive and still in talls, so the release
        // frees it.
        if (!p) return SenseMemoriaTalls();
        talls = static_cast<TALL_ESCOMBRAT *>(p);
        capacitat_talls = nova;
    }
    talls[(*n)++] = TALL_ESCOMBRAT{x, uint8_t(costat ? 1 : 0), uint8_t(toca ? 1 : 0)};
    return true;
}

// The capacity is process-wide while the list is the caller's, so a list made before the
// capacity last grew is brought up to it before anything is written.
bool AfegeixLimit(double **limits, uint32_t *n, double x)
{
    // One increment suffices, since the count starts at 0 for each scan line and rises by one per
    // call.
    if (*n >= capacitat_limits) capacitat_limits += INCREMENT_CAPACITAT;
    void *p = realloc(*limits, size_t(capacitat_limits) * sizeof(double));
    if (!p) return SenseMemoriaTalls();
    *limits = static_cast<double *>(p);
    (*limits)[(*n)++] = x;
    return true;
}
} // namespace

void AlliberaTallsEtiqueta()
{
    free(talls);
    // The null makes a second release harmless and tells AfegeixTall to allocate again.
    talls = nullptr;
}

void ReiniciaTallsEtiqueta()
{
    AlliberaTallsEtiqueta();
    capacitat_talls = CAPACITAT_INICIAL;
    capacitat_limits = CAPACITAT_INICIAL;
}

// Starts at the middle of the range and only ever moves upwards, by raising the lower end while
// the upper one stays.
uint32_t TriaLiniaEscombratEtiqueta(double *y, double low, double high, const PUNT_2D *vertexs,
                                    uint32_t n_vertexs, float tolerancia)
{
    const double t = tolerancia;
    for (;;)
    {
        *y = (low + high) * 0.5;
        // The height is already set when the search gives up, so the caller can still cut there
        // and report the last point tried.
        if (high - low < t) return 1;
        bool massa_a_prop = false;
        for (uint32_t i = 0; i < n_vertexs; i++)
        {
            double d = vertexs[i].y - *y;
            if (-t <= d && d <= t)
            {
                massa_a_prop = true;
                break;
            }
        }
        if (!massa_a_prop) return 0;
        // The step is 0.1% of the range but at least the tolerance. With range 0 to 100, tolerance
        // 0.01 and a vertex at 50, low becomes 0.1 and the next height, 50.05, is clear.
        double pas = 0.001 * (high - low) > t ? 0.001 * (high - low) : t;
        low += pas;
        if (low > high) return 1;
    }
}

// Works in two passes: collect the cuts of all rings, then sweep them by x, switching between
// outside and inside. No edge from a ring's last vertex back to its first is tested, so each ring
// must repeat its first vertex at the end.
double *TallsLiniaHoritzontal(double **limits, uint32_t *n_limits, double y, const PUNT_2D *vertexs,
                              const uint32_t *n_vertexs_anell, uint32_t n_anells)
{
    auto sobre = [y](const PUNT_2D &v) { return IgualsRelatius(v.y, y); };
    uint32_t n_talls = 0;
    const PUNT_2D *anell = vertexs;
    for (uint32_t a = 0; a < n_anells; anell += n_vertexs_anell[a], a++)
    {
        const PUNT_2D *v = anell;
        const uint32_t n = n_vertexs_anell[a];
        uint32_t u = 0;
        while (u < n)
        {
            if (sobre(v[u]))
            {
                // A stretch on the line gives one cut for each end. One that begins at vertex 0
                // has no previous vertex; its entering cut comes from the stretch that ends at the
                // repeated closing vertex.
                if (u > 0 && !AfegeixTall(&n_talls, v[u].x, v[u - 1].y > y, true)) return nullptr;
                while (u < n && sobre(v[u]))
                    u++;
                // The ring ended on the line; the leaving cut was recorded when the ring began on
                // it.
                if (u == n) break;
                if (!AfegeixTall(&n_talls, v[u - 1].x, v[u].y > y, true)) return nullptr;
            }
            else if (u > 0 && !sobre(v[u - 1]) && (v[u - 1].y > y) != (v[u].y > y))
            {
                // Nearly equal heights would make the divisor tiny, so the middle is taken
                // instead. Otherwise x is interpolated: from (0,0) to (10,4) at y = 1 it gives -3
                // * -10 / -4 + 10 = 2.5.
                double x = IgualsRelatius(v[u - 1].y, v[u].y)
                               ? (v[u - 1].x + v[u].x) * 0.5
                               : (y - v[u].y) * (v[u - 1].x - v[u].x) / (v[u - 1].y - v[u].y) + v[u].x;
                if (!AfegeixTall(&n_talls, x, false, false)) return nullptr;
            }
            u++;
        }
    }
    // Stable, so that the two ends of a one-vertex touch keep their order.
    std::stable_sort(talls, talls + n_talls,
                     [](const TALL_ESCOMBRAT &p, const TALL_ESCOMBRAT &q) { return p.x < q.x; });

    *n_limits = 0;
    bool dins = false;
    for (uint32_t i = 0; i < n_talls;)
    {
        const TALL_ESCOMBRAT &e = talls[i];
        if (!e.toca)
        {
            if (!AfegeixLimit(limits, n_limits, e.x)) return nullptr;
            dins = !dins;
            i++;
            continue;
        }
        // Touching cuts must stand next to each other in pairs after the sort; a lone one means
        // that the rings are inconsistent.
        if (i + 1 >= n_talls || !talls[i + 1].toca)
        {
            ErrorIntern(__LINE__, MODUL);
            return nullptr;
        }
        const TALL_ESCOMBRAT &f = talls[i + 1];
        if (e.costat == f.costat)
        {
            // The boundary only touches the line: the stretch is cut out of the interval.
            if (dins && (!AfegeixLimit(limits, n_limits, e.x) || !AfegeixLimit(limits, n_limits, f.x)))
                return nullptr;
        }
        else
        {
            // The boundary passes through the line along the stretch, which is left out of the
            // interval on either side: for a stretch from 3 to 5, an open interval ends at 3 and a
            // new one starts at 5.
            if (!AfegeixLimit(limits, n_limits, dins ? e.x : f.x)) return nullptr;
            dins = !dins;
        }
        i += 2;
    }
    if (*n_limits % 2 != 0)
    {
        ErrorIntern(__LINE__, MODUL);
        return nullptr;
    }
    // A line that meets nothing still hands back a list the caller can keep.
    if (!*limits)
    {
        void *p = malloc(size_t(capacitat_limits) * sizeof(double));
        if (!p)
        {
            SenseMemoriaTalls();
            return nullptr;
        }
        *limits = static_cast<double *>(p);
    }
    return *limits;
}

// `mitja_amplada_min` serves twice: as the distance the line keeps from vertices and as the least
// half-width accepted. `punt` is written only on success.
uint32_t CalculaPuntEtiqueta(PUNT_2D *punt, const PUNT_2D *vertexs, const uint32_t *n_vertexs_anell,
                             uint32_t n_anells, double ymin, double ymax, double **limits, uint32_t *n_limits,
                             float mitja_amplada_min, uint32_t n_poligon)
{
    double low = ymin, high = ymax;
    const PUNT_2D *v = vertexs;
    const uint32_t *nva = n_vertexs_anell;
    uint32_t na = n_anells;
    uint32_t nv = 0;
    for (uint32_t a = 0; a < na; a++)
        nv += nva[a];
    for (;;)
    {
        double y = 0;
        uint32_t r = TriaLiniaEscombratEtiqueta(&y, low, high, v, nv, mitja_amplada_min);
        if (!TallsLiniaHoritzontal(limits, n_limits, y, v, nva, na)) return 1;
        if (*n_limits == 0 && na > 1)
        {
            // The holes may hide the outer ring from the line: go on with the largest ring alone.
            uint32_t gran = 0, inici = 0, inici_gran = 0;
            // The largest ring is the one with most vertices, not the greatest area; on a tie the
            // earlier one stays.
            for (uint32_t a = 0; a < na; inici += nva[a], a++)
                if (nva[a] > nva[gran])
                {
                    gran = a;
                    inici_gran = inici;
                }
            v += inici_gran;
            // The count must be read before nva moves to the chosen ring, as gran is an index from
            // the old start.
            nv = nva[gran];
            nva += gran;
            na = 1;
            low = 2.9e+301;
            high = -2.9e+301;
            for (uint32_t i = 0; i < nv; i++)
            {
                low = std::min(low, v[i].y);
                high = std::max(high, v[i].y);
            }
            continue;
        }
        if (*n_limits == 0) return ErrorIntern(__LINE__, MODUL);
        uint32_t millor = 0;
        // Bounds 0, 2, 5, 9 give widths 2 and 4, so the second pair wins, with x = 7 and w = 2. On
        // equal widths the leftmost stays.
        for (uint32_t k = 2; k + 1 < *n_limits; k += 2)
            if ((*limits)[k + 1] - (*limits)[k] > (*limits)[millor + 1] - (*limits)[millor]) millor = k;
        double x = ((*limits)[millor] + (*limits)[millor + 1]) * 0.5;
        double w = ((*limits)[millor + 1] - (*limits)[millor]) * 0.5;
        if (r != 0)
        {
            std::string text = FormataMissatge(msg_general::Punt_etiqueta_no_trobat_poligon_lu, n_poligon) +
                               "\n" + FormataMissatge(msg_general::Darrer_punt_provat_f_f, x, y);
            if (w < mitja_amplada_min)
            {
                char valor[64];
                snprintf(valor, sizeof valor, ": %f", w);
                KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
                text += "\n" + FormataMissatge(msg_general::Mitja_amplada_interval_mes_ample) + valor;
                KX_FI_SENSE_AVIS_RESTRICT
            }
            MostraError(text.c_str());
            return r;
        }
        // Too narrow a line makes the next search start from here: with a range of 0 to 8 and no
        // vertices nearby, the heights tried are 4, 6, 7, 7.5, until the range runs out.
        low = y;
        if (w >= mitja_amplada_min)
        {
            punt->x = x;
            punt->y = y;
            return 0;
        }
    }
}
