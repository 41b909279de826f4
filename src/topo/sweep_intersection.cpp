// Index: loading the points and segments; processing one point of the sweep; the rewind; the
// sweep's driver.
#include "topo/sweep_intersection.h"

#include "general/growable_array.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "topo/input_geometry.h"
#include "topo/line_editing.h"
#include "topo/segment_relations.h"
#include "topo/sweep_contacts.h"
#include "topo/sweep_order.h"
#include "topo/sweep_points.h"
#include "topo/sweep_rebuild.h"
#include "topo/sweep_state.h"
#include "vector/tolerance_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
constexpr double SENSE_VALOR = 2.9e+301;

uint32_t g_represes = 0;

// Stretches of input lines left to the run's pairwise step (sorted by line and first vertex, none
// overlapping), and the rounds of the sweep after which it gives the whole store up.
std::vector<TRAM_LLIURAT> g_lliurats;
constexpr uint32_t MAX_RONDES = 8;
// Per line of the store, 1 when it is still the line the run loaded (its copy in the run's input
// geometry): a point is measured against the input segments of such lines, and against the loaded
// lines where an earlier step snapped or joined them. Empty: every line is (or there is no copy).
std::vector<uint8_t> g_intactes;
// Internal result of one round: stretches were added and the sweep starts again without them.
constexpr uint32_t ESCOMBRAT_REPETEIX = 100;

enum RESULTAT_PUNT
{
    PUNT_FET,
    PUNT_ERROR,
    PUNT_REPREN
};

PUNT_2D Coord(uint32_t slot)
{
    const PUNT_ESCOMBRAT *p = DonaCoordPunt(slot);
    return {p->x, p->y};
}

uint32_t ElementNode(ARBRE_RB *t, uint32_t n)
{
    return n == NIL_RB ? NIL_RB : t->llista[n].element;
}

void AmpliaExtensio(ENVOLUPANT *e, double x, double y)
{
    e->MinX = std::min(e->MinX, x);
    e->MaxX = std::max(e->MaxX, x);
    e->MinY = std::min(e->MinY, y);
    e->MaxY = std::max(e->MaxY, y);
}

// Whether segment j (vertices j and j + 1) lies in one of the stretches [t, fi) of its line.
bool SegmentLliurat(const TRAM_LLIURAT *t, const TRAM_LLIURAT *fi, uint32_t j)
{
    for (; t != fi; t++)
        if (t->primer <= j && j < t->darrer) return true;
    return false;
}

// Every vertex into the point tree (snapped), every segment between two different points as a
// pair of ends; the segments of the stretches left to the pairwise step stay out, and a line goes
// on after one as if it started there. False after a message.
bool CarregaLinies(MAGATZEM_LINIES *m)
{
    ESTAT_ESCOMBRAT &e = DonaEstatEscombrat();
    for (uint32_t l = 0; l < m->n_linies; l++)
    {
        const LINIA_MAGATZEM *linia = &m->linies[l];
        const PUNT_2D *v = DonaVertexsLinia(m, linia);
        if (!v || linia->n_vertexs < 2) continue;
        const auto [t0, t1] = std::equal_range(g_lliurats.begin(), g_lliurats.end(), TRAM_LLIURAT{l, 0, 0},
                                               [](const TRAM_LLIURAT &a, const TRAM_LLIURAT &b) { return a.linia < b.linia; });
        const TRAM_LLIURAT *t = g_lliurats.data() + (t0 - g_lliurats.begin()), *fi = t + (t1 - t0);
        uint32_t anterior = NIL_RB, v_anterior = 0;
        for (uint32_t j = 0; j < linia->n_vertexs; j++)
        {
            const bool abans = j > 0 && !SegmentLliurat(t, fi, j - 1);
            const bool despres = j + 1 < linia->n_vertexs && !SegmentLliurat(t, fi, j);
            if (!abans && !despres) continue;
            PUNT_ESCOMBRAT k{};
            k.x = v[j].x;
            k.y = v[j].y;
            k.linia = l;
            uint8_t trobat = 0;
            uint32_t estat = 0;
            const uint32_t node = InsereixArbreRB(e.arbre_punts, &k, ComparaPuntsAmbAjust, &trobat, nullptr, &estat);
            if (node == NIL_RB) return false;
            const uint32_t slot = e.arbre_punts->llista[node].element;
            PUNT_ESCOMBRAT *p = DonaPuntEscombrat(slot);
            if (!trobat)
            {
                *p = k;
                e.n_punts++;
            }
            else if (m->linies[l].num_carrega <= m->linies[p->linia].num_carrega)
                p->linia = l;
            if (!abans)
                AmpliaExtensio(&e.extensio, v[j].x, v[j].y);
            else if (slot != anterior)
                AmpliaExtensio(&e.extensio, p->x, p->y);
            if (abans && slot != anterior)
            {
                if (!AfegeixSegmentPunts(l, v_anterior, j, anterior, slot, SENSE_EXTREM)) return false;
            }
            if (!abans || slot != anterior)
            {
                anterior = slot;
                v_anterior = j;
            }
        }
    }
    return true;
}

bool IgualsRelatiu(double a, double b)
{
    return fabs(a - b) <= 25.0 * 2.220446049250313e-16 * std::max(fabs(a), fabs(b));
}

// Consecutive points a and b on one vertical (b lower): a segment that starts at b and passes
// through a (nearly vertical, within the tolerance) is split at a, and a segment that ends at a and
// passes through b is split at b, before the sweep, which would meet them too late. False after a
// message.
bool ResolVerticalsPunts(uint32_t a, uint32_t b)
{
    if (!IgualsRelatiu(Coord(a).x, Coord(b).x)) return true;
    for (const auto &[aqui, alla, tipus] : {std::tuple{b, a, EXTREM_INICI}, std::tuple{a, b, EXTREM_FINAL}})
    {
        const PUNT_2D p = Coord(alla);
        for (uint16_t i = 0; i < DonaPuntEscombrat(aqui)->n_extrems; i++)
        {
            const EXTREM_SEGMENT s = DonaPuntEscombrat(aqui)->extrems[i];
            if (s.tipus != tipus) continue;
            const PUNT_2D s0 = Coord(s.punt_inici), s1 = Coord(s.punt_final);
            PUNT_2D q;
            if (s.punt_inici == alla || s.punt_final == alla || !PuntSobreSegment(&p, &s0, &s1, &q)) continue;
            if (ParteixSegmentEnPunt(s.punt_inici, s.extrem_inici, alla, false) != INTERSECCIO_FETA) return false;
        }
    }
    return true;
}

// The segment (tree record) ends at the point, starts at it, or passes through it.
bool TocaPunt(uint32_t registre, uint32_t punt)
{
    const EXTREM_SEGMENT *s = DonaSegmentArbre(registre);
    if (s->punt_inici == punt || s->punt_final == punt) return true;
    const PUNT_2D p = Coord(punt), a = Coord(s->punt_inici), b = Coord(s->punt_final);
    PUNT_2D q;
    return PuntSobreSegment(&p, &a, &b, &q) != 0;
}

// A node of the segment tree whose segment touches the point, else NIL_RB with the nodes just
// above and below the point.
uint32_t LocalitzaPunt(uint32_t punt, uint32_t *sobre, uint32_t *sota)
{
    ARBRE_RB *t = DonaEstatEscombrat().arbre_segments;
    const PUNT_2D p = Coord(punt);
    *sobre = *sota = NIL_RB;
    uint32_t n = t->root;
    while (n != NIL_RB)
    {
        const uint32_t r = t->llista[n].element;
        if (TocaPunt(r, punt)) return n;
        if (p.y > YSegmentAX(DonaSegmentArbre(r), p.x))
        {
            *sota = n;
            n = t->llista[n].left;
        }
        else
        {
            *sobre = n;
            n = t->llista[n].right;
        }
    }
    return NIL_RB;
}

bool EnArbre(uint32_t registre)
{
    return registre != NIL_RB && NodeRegistreSegment(registre) != NIL_RB;
}

RESULTAT_PUNT Resultat(uint32_t r)
{
    return r == INTERSECCIO_FETA                                             ? PUNT_FET
           : r == INTERSECCIO_REPREN_PUNTS || r == INTERSECCIO_REPREN_SEGMENTS ? PUNT_REPREN
                                                                             : PUNT_ERROR;
}

// The records inserted while the point was processed against their neighbours, as long as splits
// keep inserting new ones (bounded: a configuration that keeps splitting gives up).
RESULTAT_PUNT RevisaVeins()
{
    ARBRE_RB *t = DonaEstatEscombrat().arbre_segments;
    const size_t limit = 4096 + 16 * static_cast<size_t>(t->usats);
    std::vector<uint32_t> revisar, nous;
    PrenRegistresNous(&revisar);
    for (size_t k = 0; k < revisar.size(); k++)
    {
        if (k > limit) return PUNT_ERROR;
        const uint32_t r = revisar[k];
        if (EnArbre(r))
        {
            const uint32_t anterior = ElementNode(t, PredecessorArbreRB(t, NodeRegistreSegment(r)));
            if (anterior != NIL_RB)
            {
                const RESULTAT_PUNT x = Resultat(ExaminaParellSegments(anterior, r, 1, 0));
                if (x != PUNT_FET) return x;
            }
        }
        if (EnArbre(r))
        {
            const uint32_t seguent = ElementNode(t, SuccessorArbreRB(t, NodeRegistreSegment(r)));
            if (seguent != NIL_RB)
            {
                const RESULTAT_PUNT x = Resultat(ExaminaParellSegments(r, seguent, 1, 0));
                if (x != PUNT_FET) return x;
            }
        }
        PrenRegistresNous(&nous);
        revisar.insert(revisar.end(), nous.begin(), nous.end());
    }
    return PUNT_FET;
}

// One point of the sweep: the segments that end at it or pass through it leave the tree (those
// passing through are split there), those that start at it enter, and the new neighbours are
// examined.
RESULTAT_PUNT ProcessaPunt(uint32_t punt)
{
    ESTAT_ESCOMBRAT &e = DonaEstatEscombrat();
    ARBRE_RB *t = e.arbre_segments;
    e.punt_actual = punt;
    e.punt_escombrat = Coord(punt);
    e.punt_mes_primer = NIL_RB;
    std::vector<uint32_t> descartats;
    PrenRegistresNous(&descartats);

    // The block of segments that meet the point: from the first and the last of those that end
    // there, or from one that passes through it, widened while the neighbours touch the point.
    uint32_t dalt = NIL_RB, baix = NIL_RB, vei, sobre = NIL_RB, sota = NIL_RB;
    if (!PrimerSegmentPunt(EXTREM_FINAL, &dalt, &vei, 1) || !DarrerSegmentPunt(EXTREM_FINAL, &baix, &vei, 1))
        return PUNT_ERROR;
    if (dalt == NIL_RB) dalt = baix = LocalitzaPunt(punt, &sobre, &sota);
    std::vector<uint32_t> bloc;
    uint32_t reg_sobre, reg_sota;
    if (dalt != NIL_RB)
    {
        uint32_t n;
        while ((n = PredecessorArbreRB(t, dalt)) != NIL_RB && TocaPunt(ElementNode(t, n), punt))
            dalt = n;
        while ((n = SuccessorArbreRB(t, baix)) != NIL_RB && TocaPunt(ElementNode(t, n), punt))
            baix = n;
        for (n = dalt;; n = SuccessorArbreRB(t, n))
        {
            bloc.push_back(ElementNode(t, n));
            if (n == baix || n == NIL_RB) break;
        }
        reg_sobre = ElementNode(t, PredecessorArbreRB(t, dalt));
        reg_sota = ElementNode(t, SuccessorArbreRB(t, baix));
    }
    else
    {
        reg_sobre = ElementNode(t, sobre);
        reg_sota = ElementNode(t, sota);
    }

    // The segments of the point leave the tree; those passing through are split at it.
    std::vector<EXTREM_SEGMENT> passants;
    for (uint32_t r : bloc)
    {
        const EXTREM_SEGMENT *s = DonaSegmentArbre(r);
        if (s->punt_inici == punt || s->punt_final == punt)
        {
            if (!TreuSegmentArbre(r)) return PUNT_ERROR;
        }
        else
            passants.push_back(*s);
    }
    for (const EXTREM_SEGMENT &s : passants)
    {
        if (!EnArbre(s.slot_segment)) continue;
        const RESULTAT_PUNT x = Resultat(ParteixSegmentAlPunt(DonaPuntEscombrat(punt), punt, &s));
        if (x != PUNT_FET) return x;
    }
    // Ends of the point still in the tree out of the block's reach (a broken order).
    if (!TreuSegmentsQueAcaben(punt) || !TreuSegmentsQueComencen(punt)) return PUNT_ERROR;

    std::vector<uint32_t> nous;
    for (uint16_t i = 0; i < DonaPuntEscombrat(punt)->n_extrems;)
    {
        const EXTREM_SEGMENT &s = DonaPuntEscombrat(punt)->extrems[i];
        if (s.tipus != EXTREM_INICI || s.slot_segment != NIL_RB)
        {
            i++;
            continue;
        }
        uint32_t reg;
        const uint32_t r = InsereixSegmentArbre(punt, i, false, &reg);
        if (r == INSERCIO_SEGMENT_ERROR) return PUNT_ERROR;
        if (r == INSERCIO_SEGMENT_DUPLICAT)
        {
            // The same segment of the same line once more: the copy goes, the next end took its index.
            if (!EliminaSegmentDuplicat(punt, i)) return PUNT_ERROR;
            continue;
        }
        nous.push_back(reg);
        i++;
    }

    // The point's own segments meet their outer neighbours below (ExaminaVeinsNous) and each other
    // in the pairs; only what those examinations insert is looked at again afterwards.
    PrenRegistresNous(&descartats);
    if (nous.empty())
    {
        if (EnArbre(reg_sobre) && EnArbre(reg_sota))
        {
            const RESULTAT_PUNT x = Resultat(ExaminaParellSegments(reg_sobre, reg_sota, 1, 1));
            if (x != PUNT_FET) return x;
        }
    }
    else
    {
        // Start segments of the point that run on top of each other (not always neighbours).
        for (size_t i = 0; i < nous.size(); i++)
            for (size_t j = 0; j < i; j++)
            {
                if (!EnArbre(nous[i]) || !EnArbre(nous[j])) continue;
                const EXTREM_SEGMENT *a = DonaSegmentArbre(nous[i]), *b = DonaSegmentArbre(nous[j]);
                const PUNT_2D a0 = Coord(a->punt_inici), a1 = Coord(a->punt_final);
                const PUNT_2D b0 = Coord(b->punt_inici), b1 = Coord(b->punt_final);
                PUNT_2D q;
                if (!PuntSobreSegment(&a1, &b0, &b1, &q) && !PuntSobreSegment(&b1, &a0, &a1, &q)) continue;
                const RESULTAT_PUNT x = Resultat(ExaminaParellSegments(nous[i], nous[j], 1, 0));
                if (x != PUNT_FET) return x;
            }
        const RESULTAT_PUNT x = Resultat(ExaminaVeinsNous());
        if (x != PUNT_FET) return x;
    }
    return RevisaVeins();
}

// The rewind: the segment tree as it was just before the earliest touched point, from the tree
// at the current point's node (later). Walking back over the points between them, the segments
// that start there leave the tree and those that end there but start before the earliest point
// come back, in the order just before it.
bool ReprenEscombratDes()
{
    ESTAT_ESCOMBRAT &e = DonaEstatEscombrat();
    ARBRE_RB *tp = e.arbre_punts;
    const uint32_t des_de = e.punt_mes_primer;
    std::vector<uint32_t> punts;
    for (uint32_t n = e.node_actual; n != NIL_RB; n = PredecessorArbreRB(tp, n))
    {
        punts.push_back(ElementNode(tp, n));
        if (ElementNode(tp, n) == des_de) break;
    }
    if (punts.back() != des_de) return false;
    for (uint32_t punt : punts)
        if (!TreuSegmentsQueComencen(punt)) return false;
    // Every other segment of the tree goes back in too: splits that moved points may have changed
    // the geometry the tree was ordered by.
    std::vector<std::pair<uint32_t, uint16_t>> actius;
    ARBRE_RB *ts = e.arbre_segments;
    std::vector<uint32_t> registres;
    for (uint32_t n = NodeMinimArbreRB(ts); n != NIL_RB; n = SuccessorArbreRB(ts, n))
        registres.push_back(ElementNode(ts, n));
    for (uint32_t r : registres)
    {
        uint32_t p;
        uint16_t i;
        if (!ExtremIniciRegistre(r, &p, &i) || !TreuSegmentArbre(r)) return false;
        actius.emplace_back(p, i);
    }
    e.punt_actual = des_de;
    e.punt_escombrat = Coord(des_de);
    for (const auto &[p, i] : actius)
    {
        uint32_t reg;
        // Two equal segments of one line cannot both have been in the tree.
        if (InsereixSegmentArbre(p, i, true, &reg) != INSERCIO_SEGMENT_FETA) return false;
    }
    for (uint32_t punt : punts)
        if (!RetornaSegmentsQueAcaben(punt)) return false;
    return true;
}

double Distancia2Segment(const PUNT_2D &p, const PUNT_2D &a, const PUNT_2D &b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

// The input segment of an end, as two vertices: a segment whose vertices fell on one point is
// taken as the input segment of its end nearer c.
std::pair<PUNT_2D, PUNT_2D> SegmentEntrada(const MAGATZEM_LINIES *m, const EXTREM_SEGMENT &e, const PUNT_2D &c)
{
    const PUNT_2D *v = DonaVertexsLinia(m, &m->linies[e.linia]);
    const uint32_t a = std::min(e.vertex, e.vertex_altre), b = std::max(e.vertex, e.vertex_altre);
    if (Distancia2Segment(c, v[a], v[a + 1]) <= Distancia2Segment(c, v[b - 1], v[b])) return {v[a], v[a + 1]};
    return {v[b - 1], v[b]};
}

bool Intacta(uint32_t linia)
{
    return g_intactes.empty() || g_intactes[linia];
}

// The squared distance from c to the line of an end: to its input segment, or to the lines the run
// loaded where an earlier step changed it.
double Distancia2Extrem(const MAGATZEM_LINIES *m, const EXTREM_SEGMENT &e, const PUNT_2D &c)
{
    if (!Intacta(e.linia))
        return Distancia2EntradesLinia(m->geometria_entrada, m, e.linia, c, 4 * g_ToleranciaCoincidencia);
    const auto [a, b] = SegmentEntrada(m, e, c);
    return Distancia2Segment(c, a, b);
}

// The squared distance from c to the farthest of the lines of the point's ends.
double Deriva2(const MAGATZEM_LINIES *m, const PUNT_ESCOMBRAT *p, const PUNT_2D &c)
{
    double d = 0;
    for (uint16_t i = 0; i < p->n_extrems; i++)
        d = std::max(d, Distancia2Extrem(m, p->extrems[i], c));
    return d;
}

// The square of the distance a point may lie from its lines: within a run, a hair inside the
// precision, as the run's other steps hold their nodes.
double Tolerancia2Punts(const MAGATZEM_LINIES *m)
{
    return m->geometria_entrada ? DonaPrecisio2Entrada(m->geometria_entrada) : g_ToleranciaCoincidencia2;
}

// The first or last vertices of lines that end at the point, those within the precision of it: the
// point stands for them, and a place farther than the precision from one would leave the stretch
// of its line between behind.
std::vector<PUNT_2D> ExtremsLiniesPunt(const MAGATZEM_LINIES *m, const PUNT_ESCOMBRAT *p)
{
    const PUNT_2D c{p->x, p->y};
    std::vector<PUNT_2D> r;
    for (uint16_t i = 0; i < p->n_extrems; i++)
    {
        const EXTREM_SEGMENT &e = p->extrems[i];
        const LINIA_MAGATZEM *l = &m->linies[e.linia];
        if (e.vertex != 0 && e.vertex + 1 != l->n_vertexs) continue;
        const PUNT_2D v = DonaVertexsLinia(m, l)[e.vertex];
        if (Distancia2Segment(c, v, v) < g_ToleranciaCoincidencia2) r.push_back(v);
    }
    return r;
}

// Of the candidates, the place within the precision of every input segment of the point's ends,
// no farther than three times the precision from where it is, within the precision of the line
// ends it stands for and apart from the far points of its segments, whose farthest segment is
// nearest. False when none is.
bool MillorLloc(const MAGATZEM_LINIES *m, const PUNT_ESCOMBRAT *p, const std::vector<PUNT_2D> &candidats,
                PUNT_2D *lloc_trobat)
{
    const PUNT_2D c{p->x, p->y};
    const double tol2 = g_ToleranciaCoincidencia2;
    const std::vector<PUNT_2D> ancores = ExtremsLiniesPunt(m, p);
    double millor = Tolerancia2Punts(m);
    bool trobat = false;
    PUNT_2D lloc{};
    for (const PUNT_2D &q : candidats)
    {
        const double d = Deriva2(m, p, q), dx = q.x - c.x, dy = q.y - c.y;
        if (d > millor || !(std::isfinite(q.x) && std::isfinite(q.y)) || dx * dx + dy * dy > 9 * tol2) continue;
        if (std::any_of(ancores.begin(), ancores.end(),
                        [&](const PUNT_2D &a) { return Distancia2Segment(q, a, a) >= tol2; }))
            continue;
        bool apart = true;
        for (uint16_t i = 0; i < p->n_extrems && apart; i++)
        {
            const EXTREM_SEGMENT &e = p->extrems[i];
            PUNT_2D k = q;
            const PUNT_2D f = Coord(e.tipus == EXTREM_INICI ? e.punt_final : e.punt_inici);
            apart = ComparaPuntsEscombrat(&k, &f, false, g_ToleranciaCoincidencia) != 0;
        }
        if (!apart) continue;
        millor = d;
        lloc = q;
        trobat = true;
    }
    if (trobat) *lloc_trobat = lloc;
    return trobat;
}

// A place for the point within the precision of every input segment of its ends (MillorLloc):
// a vertex of those segments or the crossing of two of them; failing those, a place where the
// farthest of their lines is nearest. False when there is none.
bool LlocPunt(const MAGATZEM_LINIES *m, uint32_t slot, PUNT_2D *lloc_trobat)
{
    const PUNT_ESCOMBRAT *p = DonaPuntEscombrat(slot);
    const PUNT_2D c{p->x, p->y};
    std::vector<std::pair<PUNT_2D, PUNT_2D>> segments;
    std::vector<uint32_t> canviades;
    for (uint16_t i = 0; i < p->n_extrems; i++)
    {
        segments.push_back(SegmentEntrada(m, p->extrems[i], c));
        if (!Intacta(p->extrems[i].linia)) canviades.push_back(p->extrems[i].linia);
    }
    // Lines an earlier step changed are measured against the lines the run loaded: their
    // segments there give places too.
    if (!canviades.empty())
        for (const auto &e :
             SegmentsEntradaLinies(m->geometria_entrada, m, canviades, c, 4 * g_ToleranciaCoincidencia)
                 .segments)
            segments.emplace_back(e.a, e.b);
    return MillorLloc(m, p, ExtremsICreuamentsSegments(segments), lloc_trobat) ||
           MillorLloc(m, p, LlocsEquidistants(segments, c), lloc_trobat);
}

// The input segments of the ends of the point and of every point within the precision of it (in x
// and in y), as stretches of their lines.
void TramsPunt(uint32_t slot, std::vector<TRAM_LLIURAT> *trams)
{
    ARBRE_RB *tp = DonaEstatEscombrat().arbre_punts;
    const PUNT_2D c = Coord(slot);
    const double abast = g_ToleranciaCoincidencia;
    const auto afegeix = [&](uint32_t q)
    {
        const PUNT_ESCOMBRAT *p = DonaPuntEscombrat(q);
        if (fabs(p->x - c.x) > abast || fabs(p->y - c.y) > abast) return;
        for (uint16_t i = 0; i < p->n_extrems; i++)
        {
            const EXTREM_SEGMENT &e = p->extrems[i];
            trams->push_back({e.linia, std::min(e.vertex, e.vertex_altre), std::max(e.vertex, e.vertex_altre)});
        }
    };
    afegeix(slot);
    // Points are ordered by x beyond the precision; within it a neighbour may lie either way.
    for (uint32_t n = PredecessorArbreRB(tp, slot); n != NIL_RB && Coord(ElementNode(tp, n)).x >= c.x - 2 * abast;
         n = PredecessorArbreRB(tp, n))
        afegeix(ElementNode(tp, n));
    for (uint32_t n = SuccessorArbreRB(tp, slot); n != NIL_RB && Coord(ElementNode(tp, n)).x <= c.x + 2 * abast;
         n = SuccessorArbreRB(tp, n))
        afegeix(ElementNode(tp, n));
}

// The stretches joined to those left to the pairwise step, merged where they overlap or touch.
// False when they then hold every segment the sweep loads: nothing is left to sweep.
bool AfegeixTramsLliurats(const MAGATZEM_LINIES *m, const std::vector<TRAM_LLIURAT> &nous)
{
    std::vector<TRAM_LLIURAT> tots = g_lliurats;
    tots.insert(tots.end(), nous.begin(), nous.end());
    std::sort(tots.begin(), tots.end(), [](const TRAM_LLIURAT &a, const TRAM_LLIURAT &b)
              { return std::tie(a.linia, a.primer) < std::tie(b.linia, b.primer); });
    g_lliurats.clear();
    uint64_t lliurats = 0, carregats = 0;
    for (const TRAM_LLIURAT &t : tots)
    {
        if (!g_lliurats.empty() && g_lliurats.back().linia == t.linia && t.primer <= g_lliurats.back().darrer)
            g_lliurats.back().darrer = std::max(g_lliurats.back().darrer, t.darrer);
        else
            g_lliurats.push_back(t);
    }
    for (const TRAM_LLIURAT &t : g_lliurats)
        lliurats += t.darrer - t.primer;
    for (uint32_t l = 0; l < m->n_linies; l++)
        if (DonaVertexsLinia(m, &m->linies[l]) && m->linies[l].n_vertexs >= 2) carregats += m->linies[l].n_vertexs - 1;
    return lliurats < carregats;
}

// Every point within the precision of the input segment of each end it holds: one that is not
// moves to a place within it of all (LlocPunt), one after the other, so that a place is judged
// with the points moved before it. Snapping takes a point up to the precision in x and in y at
// once, and a crossing met on a segment already bent through a snapped point moves on from there:
// such moves add up along a line. Where a point has no such place, the stretches of its lines and
// of the lines near it go to `nous`, every point goes back to where the sweep left it, and the
// result is false.
bool PuntsDinsDeLesSevesLinies(const MAGATZEM_LINIES *m, std::vector<TRAM_LLIURAT> *nous)
{
    ESTAT_ESCOMBRAT &e = DonaEstatEscombrat();
    const ARBRE_RB *tp = e.arbre_punts;
    std::vector<std::pair<uint32_t, PUNT_2D>> moguts;
    for (uint32_t slot = 0; slot < tp->usats; slot++)
    {
        PUNT_ESCOMBRAT *p = DonaPuntEscombrat(slot);
        if (Deriva2(m, p, {p->x, p->y}) <= Tolerancia2Punts(m)) continue;
        PUNT_2D q;
        if (!LlocPunt(m, slot, &q))
        {
            TramsPunt(slot, nous);
            continue;
        }
        moguts.emplace_back(slot, PUNT_2D{p->x, p->y});
        p->x = q.x;
        p->y = q.y;
    }
    if (nous->empty())
    {
        e.n_recolocats += static_cast<uint32_t>(moguts.size());
        return true;
    }
    for (auto k = moguts.rbegin(); k != moguts.rend(); ++k)
    {
        PUNT_ESCOMBRAT *p = DonaPuntEscombrat(k->first);
        p->x = k->second.x;
        p->y = k->second.y;
    }
    return false;
}

// The run's pairwise step bends a line through a point that lies within the precision of one of
// its pieces, and moves one of two points within it of each other onto the other. A piece whose
// ends the sweep moved off its input segment would then take the line through a point farther
// than the precision from it: such a point and the piece's input segment go to `nous` (with the
// stretches around the point), and the result is false. Pieces whose ends lie on their input
// segment up to rounding cannot: a point within the precision of the piece is within it of the
// segment.
bool ContactesDinsDeLesSevesLinies(const MAGATZEM_LINIES *m, std::vector<TRAM_LLIURAT> *nous)
{
    const ARBRE_RB *tp = DonaEstatEscombrat().arbre_punts;
    const double tol = g_ToleranciaCoincidencia, tol2 = g_ToleranciaCoincidencia2, arrodoniment2 = tol2 * 1e-12;
    // The points by x, sorted at the first bent piece: most sweeps bend none.
    std::vector<std::pair<double, uint32_t>> per_x;
    const size_t abans = nous->size();
    for (uint32_t a = 0; a < tp->usats; a++)
    {
        const PUNT_ESCOMBRAT *pa = DonaPuntEscombrat(a);
        for (uint16_t i = 0; i < pa->n_extrems; i++)
        {
            const EXTREM_SEGMENT e = pa->extrems[i];
            if (e.tipus != EXTREM_INICI || e.punt_final == NIL_RB) continue;
            const PUNT_2D A = Coord(a), B = Coord(e.punt_final);
            const auto [ea, eb] = SegmentEntrada(m, e, A);
            const auto [fa, fb] = SegmentEntrada(m, e, B);
            if (Intacta(e.linia) && Distancia2Segment(A, ea, eb) <= arrodoniment2 &&
                Distancia2Segment(B, fa, fb) <= arrodoniment2)
                continue;
            if (per_x.empty())
            {
                for (uint32_t slot = 0; slot < tp->usats; slot++)
                    if (DonaPuntEscombrat(slot)->n_extrems) per_x.emplace_back(Coord(slot).x, slot);
                std::sort(per_x.begin(), per_x.end());
            }
            const auto x0 = std::lower_bound(per_x.begin(), per_x.end(), std::pair{std::min(A.x, B.x) - tol, 0u});
            for (auto k = x0; k != per_x.end() && k->first <= std::max(A.x, B.x) + tol; ++k)
            {
                const uint32_t q = k->second;
                const PUNT_2D P = Coord(q);
                if (q == a || q == e.punt_final || P.y < std::min(A.y, B.y) - tol || P.y > std::max(A.y, B.y) + tol ||
                    Distancia2Segment(P, A, B) > tol2)
                    continue;
                if (Distancia2Extrem(m, e, P) <= Tolerancia2Punts(m)) continue;
                nous->push_back({e.linia, std::min(e.vertex, e.vertex_altre), std::max(e.vertex, e.vertex_altre)});
                TramsPunt(q, nous);
            }
        }
    }
    return nous->size() == abans;
}

// The lines an earlier step of the run changed since it loaded them (g_intactes). False after
// message 264.
bool MarcaLiniesIntactes(const MAGATZEM_LINIES *m)
{
    g_intactes.clear();
    if (!m->geometria_entrada) return true;
    std::vector<uint8_t> intactes(m->n_linies, 1);
    bool totes = true;
    for (uint32_t l = 0; l < m->n_linies; l++)
        if (m->linies[l].n_vertexs >= 2 && !LiniaIntactaEntrada(m->geometria_entrada, m, l))
        {
            intactes[l] = 0;
            totes = false;
        }
    if (totes) return true;
    if (!PreparaGeometriaEntrada(m->geometria_entrada)) return false;
    g_intactes = std::move(intactes);
    return true;
}

void AlliberaArbres()
{
    ESTAT_ESCOMBRAT &e = DonaEstatEscombrat();
    if (e.arbre_segments)
    {
        DestrueixArbreRB(e.arbre_segments, nullptr);
        AlliberaCapcaleraArbreRB(e.arbre_segments);
    }
    if (e.arbre_punts)
    {
        DestrueixArbreRB(e.arbre_punts, AlliberaExtremsPunts);
        AlliberaCapcaleraArbreRB(e.arbre_punts);
    }
    e.arbre_segments = e.arbre_punts = nullptr;
    e.punt_actual = e.node_actual = NIL_RB;
    ReiniciaNodesSegments();
}

// One round of the sweep proper, from loading to the rebuilt lines, or ESCOMBRAT_REPETEIX when
// stretches were left to the pairwise step and the sweep starts again without them.
uint32_t Escombra(MAGATZEM_LINIES *m, uint32_t ronda)
{
    ESTAT_ESCOMBRAT &e = DonaEstatEscombrat();
    const uint32_t total = std::max(1u, m->n_vertexs);
    e.arbre_punts = CreaArbreRB(total, 16324, 0, sizeof(PUNT_ESCOMBRAT));
    if (!e.arbre_punts) return ESCOMBRAT_ERROR;
    e.arbre_segments = CreaArbreRB(std::max(10u, total / 100), 8162, 1, sizeof(EXTREM_SEGMENT));
    if (!e.arbre_segments) return ESCOMBRAT_ERROR;
    if (!CarregaLinies(m)) return ESCOMBRAT_ERROR;
    ARBRE_RB *tp = e.arbre_punts;
    tp->paraula_b = tp->usats;
    tp->increment = std::max(10u, tp->usats / 10);
    tp->paraula_a = e.arbre_segments->paraula_a = 0;
    for (uint32_t n = NodeMinimArbreRB(tp), seg; n != NIL_RB; n = seg)
    {
        seg = SuccessorArbreRB(tp, n);
        if (DonaPuntEscombrat(ElementNode(tp, n))->n_extrems == 0 || seg == NIL_RB) continue;
        if (!ResolVerticalsPunts(ElementNode(tp, n), ElementNode(tp, seg))) return ESCOMBRAT_ERROR;
    }
    ReiniciaAbscissaAjustEnrere();
    e.n_interseccions = 0;

    const uint32_t primer = NodeMinimArbreRB(tp), darrer = NodeMaximArbreRB(tp);
    const double x0 = primer == NIL_RB ? 0 : Coord(ElementNode(tp, primer)).x;
    const double x1 = darrer == NIL_RB ? 0 : Coord(ElementNode(tp, darrer)).x;
    // A round after the first has met crossings already.
    const bool mostreig = ronda == 0 && (m->opcions & OPCIO_LINIES_AUTOMATIC) != 0;
    bool mostra_feta = false;
    const uint64_t max_represes = 4ull * tp->usats + MAX_REPRESES_BASE;
    std::vector<uint8_t> vegades;

    // Points are never removed from the point tree, so a point's node is its record slot.
    for (uint32_t n = primer; n != NIL_RB;)
    {
        const uint32_t punt = ElementNode(tp, n);
        if (DonaPuntEscombrat(punt)->n_extrems == 0)
        {
            n = SuccessorArbreRB(tp, n);
            continue;
        }
        const double x = Coord(punt).x;
        tp->paraula_a = x1 > x0 ? static_cast<uint32_t>(floor(fabs(x - x0) * 100 / (x1 - x0))) : 0;
        if (mostreig && !mostra_feta && tp->paraula_a > 9)
        {
            mostra_feta = true;
            if (e.n_interseccions == 0) return ESCOMBRAT_MOSTREIG;
        }
        if (punt >= vegades.size()) vegades.resize(static_cast<size_t>(tp->capacitat) + 1, 0);
        if (++vegades[punt] > MAX_REPROCESSAMENTS_PUNT) return ESCOMBRAT_ERROR;
        const RESULTAT_PUNT r = ProcessaPunt(punt);
        if (r == PUNT_ERROR) return ESCOMBRAT_ERROR;
        if (r == PUNT_REPREN)
        {
            // Back to the earliest point touched, or this point again.
            if (e.punt_mes_primer == NIL_RB || ComparaSlotsPunts(e.punt_mes_primer, punt) > 0)
                e.punt_mes_primer = punt;
            if (++g_represes > max_represes) return ESCOMBRAT_ERROR;
            e.node_actual = n;
            if (!ReprenEscombratDes()) return ESCOMBRAT_ERROR;
            n = e.punt_mes_primer;
            if (tp->llista[n].element != n) return ESCOMBRAT_ERROR;
            continue;
        }
        n = SuccessorArbreRB(tp, n);
    }
    if (!VerificaExtremsPunts()) return ESCOMBRAT_ERROR;
    // A point farther than the precision from a line it joins and with no place near all of them:
    // the stretches there go to the pairwise step, and the sweep starts again without them; the
    // whole store when they would hold it all or the rounds run out.
    std::vector<TRAM_LLIURAT> nous;
    if (!PuntsDinsDeLesSevesLinies(m, &nous) || !ContactesDinsDeLesSevesLinies(m, &nous))
        return AfegeixTramsLliurats(m, nous) && ronda + 1 < MAX_RONDES ? ESCOMBRAT_REPETEIX : ESCOMBRAT_ERROR;
    if (e.n_punts > 0 && !RefaLiniesEscombrat(m, g_lliurats)) return ESCOMBRAT_ERROR;
    return ESCOMBRAT_FET;
}
} // namespace

void AlliberaExtremsPunts(ARBRE_RB *arbre)
{
    for (uint32_t i = 0; i < arbre->usats; i++)
    {
        PUNT_ESCOMBRAT *p = reinterpret_cast<PUNT_ESCOMBRAT *>(arbre->elements + static_cast<size_t>(i) * arbre->mida_element);
        AlliberaVector(p->extrems, p->n_extrems, p->capacitat_extrems);
    }
}

uint32_t DonaRepresesEscombrat()
{
    return g_represes;
}

uint32_t DonaPuntsRecolocatsEscombrat()
{
    return DonaEstatEscombrat().n_recolocats;
}

uint32_t DonaTramsLliuratsEscombrat()
{
    return static_cast<uint32_t>(g_lliurats.size());
}

uint32_t CalculaInterseccionsEscombrat(MAGATZEM_LINIES *m, double *abscissa_ajust)
{
    *abscissa_ajust = SENSE_VALOR;
    if (m->opcions & OPCIO_LINIES_PUNTS) return ESCOMBRAT_ERROR;
    const double tol = m->tolerancies.precisio;
    FixaTolerancies(tol, tol);
    g_represes = 0;
    g_lliurats.clear();
    g_intactes.clear();
    uint32_t r = ESCOMBRAT_REPETEIX;
    for (uint32_t ronda = 0; r == ESCOMBRAT_REPETEIX; ronda++)
    {
        // A new round: everything but the first internal-error line of the unit.
        const int linia_error = DonaEstatEscombrat().linia_error;
        ReiniciaEstatEscombrat();
        ESTAT_ESCOMBRAT &e = DonaEstatEscombrat();
        e.linia_error = linia_error;
        e.magatzem = m;
        ReiniciaNodesSegments();
        ReiniciaAbscissaAjustEnrere();
        if (ronda == 0 && ReparaLiniesTancadesTresVertexs(m)) return ESCOMBRAT_ERROR;
        try
        {
            r = ronda == 0 && !MarcaLiniesIntactes(m) ? ESCOMBRAT_ERROR : Escombra(m, ronda);
        }
        catch (const std::bad_alloc &)
        {
            MostraErrorMissatge(msg_general::No_mem);
            r = ESCOMBRAT_ERROR;
        }
        *abscissa_ajust = DonaAbscissaAjustEnrere();
        AlliberaArbres();
    }
    if (r != ESCOMBRAT_FET) g_lliurats.clear();
    g_intactes = std::vector<uint8_t>();
    return r;
}
