/*
 * Smooths a line with a weighted moving window and thins it by repeatedly splitting chords at
 * their farthest vertex. SuavitzaLinia deals first with the h vertices at each end (wrapped,
 * copied or cut window) and then slides the full window over the middle. Windows and displacement
 * tests read the original vertices while results are being written, so the input and output arrays
 * must not overlap. SimplificaLinia then works in place on the result, and CompactaVertexs closes
 * the gaps. SuavitzaISimplificaArc and GeneralitzaLinia chain the two steps, the first with a
 * parameter record of its own, the second with the caller's.
 */
#include "topogen/line_generalisation.h"

#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/numeric_limits.h"
#include "messages/general.h"
#include "vector/tolerance_geometry.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const double PESOS_UNIFORMES_3[3] = {1.0 / 3, 1.0 / 3, 1.0 / 3};
const double PESOS_UNIFORMES_5[5] = {0.2, 0.2, 0.2, 0.2, 0.2};
const double PESOS_UNIFORMES_7[7] = {1.0 / 7, 1.0 / 7, 1.0 / 7, 1.0 / 7, 1.0 / 7, 1.0 / 7, 1.0 / 7};
const double PESOS_DECREIXENTS_3[3] = {0.25, 0.5, 0.25};
const double PESOS_DECREIXENTS_5[5] = {0.05, 0.2, 0.5, 0.2, 0.05};
const double PESOS_DECREIXENTS_7[7] = {0.01, 0.04, 0.2, 0.5, 0.2, 0.04, 0.01};
const double PESOS_ARC[5] = {0.06, 0.14, 0.6, 0.14, 0.06};
const double PESOS_CAPA[5] = {0.02, 0.08, 0.8, 0.08, 0.02};

namespace
{
// About 5.55e-15. CalculaPesosPerDistancia uses it twice: as an absolute limit under which a
// window has no length, and as a relative limit on how far the sum of the weights may be from 1.
const double ZERO_DOBLE = 25 * DBL_EPSILON;
const double COTA_PRETEST_ZERO = 1e-9;
const double FACTOR_DESPLACAMENT_ARC = 0.7071067811865476;
const double FACTOR_SIMPLIFICACIO_ARC = 0.35;

double *V(double *v, int64_t i)
{
    return v + 2 * i;
}
const double *V(const double *v, int64_t i)
{
    return v + 2 * i;
}

// Counts vertices, not doubles. The two ranges may overlap.
void Copia(double *desti, const double *font, uint32_t n)
{
    if (n) memmove(desti, font, sizeof(double) * 2 * n);
}

// Compares each axis on its own and strictly, so a tolerance of 0 never matches. A single vertex
// coincides with itself under a positive tolerance, and an empty line does not.
bool ExtremsCoincideixen(const double *v, uint32_t n, double tolerancia)
{
    return n > 0 && fabs(v[0] - V(v, n - 1)[0]) < tolerancia && fabs(v[1] - V(v, n - 1)[1]) < tolerancia;
}

// The smoothing of one line: its record, its sizes and how its neighbours are found.
struct SUAVITZACIO
{
    double *sortida;
    const double *entrada;
    int64_t n;
    const PARAMETRES_GENERALITZACIO *p;
    int64_t h;
    // D squared, for the comparison of squared distances; 0 when the displacement test is switched
    // off, and then it is not read.
    double tolerancia2;
    bool anell;

    // Index of the ring of the n - 1 distinct vertices (the last repeats the first).
    int64_t Volta(int64_t i) const
    {
        int64_t m = n - 1;
        // The remainder of a negative index is negative in C++, hence the added m and second
        // remainder. With n = 6, m is 5: index -1 gives 4, the last distinct vertex, and index 5
        // gives 0.
        return ((i % m) + m) % m;
    }

    // Full window; at the head and tail of a ring, wrapped round it.
    void Finestra(int64_t i, bool volta = false) const
    {
        double x = 0, y = 0;
        for (int64_t k = 0; k <= 2 * h; k++)
        {
            // Without wrapping, i must lie in h .. n - 1 - h or the window leaves the array.
            // Wrapped, with n = 6 and h = 2, vertex 0 is made from vertices 3, 4, 0, 1 and 2.
            const double *q = V(entrada, volta ? Volta(i - h + k) : i - h + k);
            x += p->Pesos[k] * q[0];
            y += p->Pesos[k] * q[1];
        }
        V(sortida, i)[0] = x;
        V(sortida, i)[1] = y;
    }

    // Window cut at the ends of an open line, normalised by the weights used.
    void FinestraTruncada(int64_t i) const
    {
        double x = 0, y = 0, suma = 0;
        int64_t j0 = i - h > 0 ? i - h : 0, j1 = i + h < n - 1 ? i + h : n - 1;
        for (int64_t j = j0; j <= j1; j++)
        {
            // The weight keeps its place relative to vertex i when the window is cut. For i = 0, h
            // = 2 and PESOS_ARC, the weights 0.6, 0.14 and 0.06 are used; they sum to 0.8, so the
            // division makes them 0.75, 0.175 and 0.075.
            double w = p->Pesos[j - i + h];
            x += w * V(entrada, j)[0];
            y += w * V(entrada, j)[1];
            suma += w;
        }
        V(sortida, i)[0] = x / suma;
        V(sortida, i)[1] = y / suma;
    }

    // The smoothed vertex stays when it moved less than D or lies on the segment between the
    // neighbours of the original one; else the original is put back.
    void ComprovaDesplacament(int64_t i) const
    {
        if (p->SenseControlDesplacament) return;
        double *s = V(sortida, i);
        const double *e = V(entrada, i);
        if (EsDistancia2MenorTol2(s, e, &tolerancia2)) return;
        const double *anterior = nullptr, *seguent = nullptr;
        if (anell)
        {
            anterior = V(entrada, Volta(i - 1));
            seguent = V(entrada, Volta(i + 1));
        }
        else if (i > 0 && i < n - 1)
        {
            // The end vertices of an open line lack a neighbour on one side, so they get no
            // segment test: past the distance test, they go back to the original.
            anterior = V(entrada, i - 1);
            seguent = V(entrada, i + 1);
        }
        if (anterior && EsPuntSobreSegment(s, anterior, seguent, nullptr)) return;
        s[0] = e[0];
        s[1] = e[1];
    }
};

void MostraOpcioNoDisponible()
{
    MostraErrorMissatge(msg_general::Opcio_no_disponible);
}
} // namespace

double DistanciaManhattan(const double *a, const double *b)
{
    return fabs(a[0] - b[0]) + fabs(a[1] - b[1]);
}

// Turns cumulated lengths from c into weights that fall with distance; c needs h vertices on each
// side. It overwrites Pesos, so the caller's record is left with the weights of the last window
// computed.
int CalculaPesosPerDistancia(const double *vertexs, PARAMETRES_GENERALITZACIO *parametres, uint32_t c,
                             uint32_t e)
{
    (void)e; // the window ends at c + h, one before e
    double *pes = parametres->Pesos;
    const int64_t h = parametres->NPesos / 2;
    double esquerra = 0, dreta = 0, s = 0;
    for (int64_t k = 1; k <= h; k++)
    {
        esquerra += DistanciaManhattan(V(vertexs, int64_t(c) - k), V(vertexs, int64_t(c) - k + 1));
        dreta += DistanciaManhattan(V(vertexs, int64_t(c) + k - 1), V(vertexs, int64_t(c) + k));
        pes[h - k] = esquerra;
        pes[h + k] = dreta;
        s += esquerra + dreta;
    }
    const double doble = 2 * s;
    if (fabs(doble) <= COTA_PRETEST_ZERO && fabs(doble) <= ZERO_DOBLE) return 2;

    double suma = 0;
    for (int64_t k = 0; k <= 2 * h; k++)
    {
        if (k == h) continue;
        // A neighbour's weight falls as its length grows. With h = 1, a length of 1 on the left
        // and 3 on the right, s is 4 and doble 8: the left gets 3/8 and the right 1/8.
        pes[k] = fabs((s - pes[k]) / doble);
        suma += pes[k];
    }
    pes[h] = 0.5;
    double total = pes[h];
    for (int64_t k = 0; k <= 2 * h; k++)
    {
        if (k == h) continue;
        // The centre holds 0.5, so the others are scaled to share the remaining 0.5. For h = 2
        // they sum to 1.5 before this step, and each is divided by 3.
        pes[k] /= 2 * suma;
        total += pes[k];
    }
    // A NaN coordinate ends here as a NaN total, which fails the comparison and is reported like a
    // wrong sum.
    if (fabs(total - 1) <= ZERO_DOBLE * MaximDouble(1, fabs(total))) return 0;
    char text[64];
    snprintf(text, sizeof text, "%lf", total);
    MostraErrorMissatge(msg_general::Pesos_haurien_sumar_s_sumen_s, "1", TreuZerosFinalsNombre(text));
    return 1;
}

int SuavitzaLinia(double *sortida, const double *entrada, uint32_t n, PARAMETRES_GENERALITZACIO *parametres,
                  double tolerancia_tancament)
{
    PARAMETRES_GENERALITZACIO *p = parametres;
    const double d = p->TolDesplacament;
    FixaTolerancies(0.9 * d, tolerancia_tancament);
    if (n < 3)
    {
        Copia(sortida, entrada, n);
        return 0;
    }
    // The weights are read at 0 .. 2h: an even window would reach one beyond its table.
    if (p->NPesos % 2 == 0)
    {
        MostraOpcioNoDisponible();
        return 0;
    }
    const uint32_t w = p->NPesos;
    // With w = 5, a line of 4 vertices goes on when LiniesCurtes is set and is copied otherwise.
    // Below w - 1 it is copied in both cases.
    if (n < w && (!p->LiniesCurtes || n < w - 1))
    {
        Copia(sortida, entrada, n);
        return 1;
    }
    SUAVITZACIO s{sortida, entrada, n, p, w / 2, p->SenseControlDesplacament ? 0 : d * d, false};
    const int64_t h = s.h, nn = s.n;
    const bool distancia = p->TipusPesos == PESOS_DISTANCIA;
    s.anell = (p->Opcions & GENERALITZA_ANELL_TANCAT) && n >= w &&
              ExtremsCoincideixen(entrada, n, tolerancia_tancament);

    if (s.anell)
    {
        // CalculaPesosPerDistancia indexes the vertices without wrapping, so for the first h
        // vertices of a ring it would read before the array.
        if (distancia)
        {
            MostraOpcioNoDisponible();
            return 0;
        }
        for (int64_t i = 0; i < h; i++)
        {
            s.Finestra(i, true);
            s.ComprovaDesplacament(i);
        }
        for (int64_t i = nn - h; i <= nn - 2; i++)
        {
            s.Finestra(i, true);
            s.ComprovaDesplacament(i);
        }
    }
    else if (!(p->Opcions & GENERALITZA_SUAVITZA_EXTREMS))
    {
        // These vertices have no full window. With w = 5 and n = 8, vertices 0, 1, 6 and 7 are
        // copied, and 2 to 5 are left to the main loop.
        Copia(sortida, entrada, static_cast<uint32_t>(h < nn ? h : nn));
        int64_t inici_cua = nn - h > 0 ? nn - h : 0;
        Copia(V(sortida, inici_cua), V(entrada, inici_cua), static_cast<uint32_t>(nn - inici_cua));
    }
    else
    {
        if (distancia)
        {
            MostraOpcioNoDisponible();
            return 0;
        }
        const bool mou_extrems = (p->Opcions & GENERALITZA_MOU_EXTREMS) != 0;
        if (!mou_extrems)
        {
            Copia(sortida, entrada, 1);
            Copia(V(sortida, nn - 1), V(entrada, nn - 1), 1);
        }
        for (int64_t i = mou_extrems ? 0 : 1; i < h; i++)
        {
            s.FinestraTruncada(i);
            s.ComprovaDesplacament(i);
        }
        for (int64_t i = nn - h; i <= (mou_extrems ? nn - 1 : nn - 2); i++)
        {
            if (i < h) continue; // a short line whose head reaches its tail: done above
            s.FinestraTruncada(i);
            s.ComprovaDesplacament(i);
        }
    }

    // Exactly the vertices whose full window fits in the line. For a line of w - 1 vertices the
    // range is empty: with w = 5 and n = 4 it would run from 2 to 1.
    for (int64_t i = h; i <= nn - h - 1; i++)
    {
        if (distancia)
        {
            int r = CalculaPesosPerDistancia(entrada, p, static_cast<uint32_t>(i),
                                             static_cast<uint32_t>(i + h + 1));
            if (r == 1) return 0;
            if (r == 2)
            {
                // The vertices of this window practically coincide, so no weights could be derived
                // and the original vertex is kept.
                Copia(V(sortida, i), V(entrada, i), 1);
                continue;
            }
        }
        s.Finestra(i);
        s.ComprovaDesplacament(i);
    }
    // The repeated last vertex takes the smoothed position of the first, not one of its own, so
    // the ring stays exactly closed.
    if (s.anell) Copia(V(sortida, nn - 1), sortida, 1);
    return 1;
}

void CompactaVertexs(uint32_t m, double *vertexs, const uint32_t *index)
{
    // Because the indices increase, index[k] is never below k, and no vertex is overwritten before
    // it has been read. With index 0, 3, 5, vertex 3 moves to 1 and vertex 5 to 2.
    for (uint32_t k = 0; k < m; k++)
        if (index[k] != k) Copia(V(vertexs, k), V(vertexs, index[k]), 1);
}

int SimplificaLinia(double *vertexs, uint32_t *n, uint32_t *treball, double tolerancia, double corda)
{
    const uint32_t nv = *n;
    if (nv < 3) return 1;
    uint32_t *propi = nullptr;
    if (!treball)
    {
        propi = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * (size_t(nv) + 1)));
        if (!propi) return 0;
        treball = propi;
    }
    // The kept list grows from the front of the array, the stack of pending ends from the back.
    uint32_t n_conservats = 0, pila = nv;
    treball[n_conservats++] = 0;
    treball[--pila] = nv - 1;
    uint32_t a = 0;
    // Tests the chord from the last kept vertex a to the end on top of the stack. A vertex too far
    // away is pushed as a nearer end; otherwise the end is kept and becomes the new a. Kept
    // indices are at most a and stacked ones above it, so the two parts of the work array never
    // collide.
    for (;;)
    {
        const uint32_t f = treball[pila];
        const double xa = V(vertexs, a)[0], ya = V(vertexs, a)[1];
        const double xf = V(vertexs, f)[0], yf = V(vertexs, f)[1];
        const double l = hypot(xf - xa, yf - ya);
        const bool des_de_inici = l <= corda;
        const double ca = yf - ya, cb = xa - xf, cc = xf * ya - xa * yf;
        double maxim = 0;
        uint32_t llunya = a;
        for (uint32_t k = a + 1; k < f; k++)
        {
            const double x = V(vertexs, k)[0], y = V(vertexs, k)[1];
            // The line through a and f gives the perpendicular distance: for (0,0) to (4,0) and
            // the point (2,1), 4 / 4 = 1. On a closed line the first chord has almost no length,
            // and dividing by l would be meaningless or a division by zero.
            double dist = des_de_inici ? hypot(x - xa, y - ya) : fabs(ca * x + cb * y + cc) / l;
            if (dist > maxim)
            {
                maxim = dist;
                llunya = k;
            }
        }
        if (maxim <= tolerancia)
        {
            pila++;
            treball[n_conservats++] = f;
            a = f;
            if (f == nv - 1) break;
        }
        else
            treball[--pila] = llunya;
    }
    *n = n_conservats;
    CompactaVertexs(n_conservats, vertexs, treball);
    free(propi);
    return 1;
}

int SuavitzaISimplificaArc(double *sortida, const double *entrada, uint32_t *n, uint32_t *treball, double d,
                           int tancat)
{
    double pesos[5];
    memcpy(pesos, PESOS_ARC, sizeof pesos);
    PARAMETRES_GENERALITZACIO p{};
    p.LiniesCurtes = 0;
    p.Suavitza = 1;
    p.TolDesplacament = d * FACTOR_DESPLACAMENT_ARC;
    p.SenseControlDesplacament = 0;
    p.Simplifica = 1;
    p.TolSimplificacio = FACTOR_SIMPLIFICACIO_ARC * d;
    // Without GENERALITZA_MOU_EXTREMS the two end vertices of an open arc keep their exact
    // coordinates. The same holds with `tancat` set if the ends do not coincide.
    p.Opcions = GENERALITZA_SUAVITZA_EXTREMS | (tancat ? GENERALITZA_ANELL_TANCAT : 0);
    p.TipusPesos = PESOS_DONATS;
    p.Pesos = pesos;
    p.NPesos = 5;
    SuavitzaLinia(sortida, entrada, *n, &p, TOLERANCIA_TANCAMENT_LINIA);
    // A closed arc this small has at most four distinct vertices, and simplifying it could leave
    // too few to enclose an area. Closure is judged from the coordinates, not from `tancat`.
    if (!(*n < 6 && ExtremsCoincideixen(entrada, *n, TOLERANCIA_TANCAMENT_LINIA)))
        SimplificaLinia(sortida, n, treball, FACTOR_SIMPLIFICACIO_ARC * d, TOLERANCIA_TANCAMENT_LINIA);
    return 1;
}

void GeneralitzaLinia(double *sortida, uint32_t *n_sortida, double *intermedi, const double *entrada,
                      uint32_t n, uint32_t *treball, PARAMETRES_GENERALITZACIO *parametres)
{
    PARAMETRES_GENERALITZACIO *p = parametres;
    const uint32_t opcions = p->Opcions;
    // Clearing the bits makes SuavitzaLinia copy the first and last h vertices. The record is
    // changed during the call, so it must not be shared with a call running at the same time.
    p->Opcions = 0;
    bool suavitzada = false;
    if (p->Suavitza)
    {
        bool massa_curta =
            p->LiniesCurtes
                ? n < 3
                : n < 5 || (n == 5 && ExtremsCoincideixen(entrada, n, TOLERANCIA_TANCAMENT_LINIA));
        suavitzada = !massa_curta && SuavitzaLinia(intermedi, entrada, n, p, TOLERANCIA_TANCAMENT_LINIA) != 0;
    }
    // Also repairs a smoothing that stopped halfway, whose partial output is overwritten whole
    // with the original line.
    if (!suavitzada) Copia(intermedi, entrada, n);
    Copia(sortida, intermedi, n);
    *n_sortida = n;
    if (p->Simplifica)
        SimplificaLinia(sortida, n_sortida, treball, p->TolSimplificacio, TOLERANCIA_TANCAMENT_LINIA);
    p->Opcions = opcions;
}
