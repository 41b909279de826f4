// Services on the sweep's points and ends: removing an end keeps every partner reference right,
// the consistency check of the ends, the unique list and the earliest touched point; contacts
// between two segments of the tree (crossing, junction, touching ends, overlap, vertical, a
// crossing that meets an existing point), splits and the merge of two points.
#include "sweep_fixture.h"

#include "topo/segment_relations.h"
#include "topo/sweep_contacts.h"
#include "topo/sweep_points.h"

#include <set>
#include <tuple>

using namespace kxtopo_prova;

namespace
{
class SweepContactsTest : public EscombratTest
{
  protected:
    void TearDown() override
    {
        TreuArbreSegments();
        EscombratTest::TearDown();
    }
    void TreuArbreSegments()
    {
        ESTAT_ESCOMBRAT &e = DonaEstatEscombrat();
        if (e.arbre_segments)
        {
            DestrueixArbreRB(e.arbre_segments, nullptr);
            AlliberaCapcaleraArbreRB(e.arbre_segments);
            e.arbre_segments = nullptr;
        }
        ReiniciaNodesSegments();
    }
    // A fresh point tree and segment tree, the sweep standing at (x, y) (a point without ends).
    uint32_t Escombrat(double x, double y)
    {
        TreuArbreSegments();
        Nou();
        ESTAT_ESCOMBRAT &e = DonaEstatEscombrat();
        e.arbre_segments = CreaArbreRB(4, 4, 1, sizeof(EXTREM_SEGMENT));
        e.extensio = {-1000, 1000, -1000, 1000};
        e.n_interseccions = 0;
        const uint32_t s = Punt(x, y);
        e.punt_actual = s;
        e.punt_escombrat = {x, y};
        return s;
    }
    // The segment a-b of `linia` (vertex pair v, v + 1) into the tree; its record slot.
    uint32_t Segment(uint32_t linia, uint32_t v, PUNT_2D a, PUNT_2D b)
    {
        const uint32_t pa = Punt(a.x, a.y, linia), pb = Punt(b.x, b.y, linia);
        EXPECT_EQ(1u, AfegeixSegmentPunts(linia, v, v + 1, pa, pb, SENSE_EXTREM));
        const PUNT_ESCOMBRAT *p = DonaPuntEscombrat(pa);
        const EXTREM_SEGMENT &e = p->extrems[p->n_extrems - 1];
        const uint32_t ini = e.punt_inici;
        const uint16_t idx = e.extrem_inici;
        uint32_t reg = NIL_RB;
        EXPECT_EQ(INSERCIO_SEGMENT_FETA, InsereixSegmentArbre(ini, idx, false, &reg));
        return reg;
    }
    // The slot of the point at (x, y) within the tolerance, NIL_RB when there is none.
    uint32_t Troba(double x, double y)
    {
        PUNT_ESCOMBRAT k{};
        k.x = x;
        k.y = y;
        ARBRE_RB *t = DonaEstatEscombrat().arbre_punts;
        const uint32_t n = CercaNodeArbreRB(t, &k, ComparaPunts);
        return n == NIL_RB ? NIL_RB : t->llista[n].element;
    }
    // What every contact must leave: partners consistent, kinds in point order, no segment without
    // length, no piece of one line and vertex pair twice between the same points.
    static std::string Sa()
    {
        if (!VerificaExtremsPunts()) return "partners";
        ARBRE_RB *t = DonaEstatEscombrat().arbre_punts;
        std::set<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>> peces;
        for (uint32_t slot = 0; slot < t->usats; slot++)
        {
            const PUNT_ESCOMBRAT *p = DonaPuntEscombrat(slot);
            for (uint16_t i = 0; i < p->n_extrems; i++)
            {
                const EXTREM_SEGMENT &e = p->extrems[i];
                if (e.tipus != EXTREM_INICI) continue;
                if (ComparaSlotsPunts(e.punt_inici, e.punt_final) >= 0) return "kinds against the point order";
                const uint32_t v0 = std::min(e.vertex, e.vertex_altre), v1 = std::max(e.vertex, e.vertex_altre);
                if (!peces.insert({e.linia, v0, v1, e.punt_inici, e.punt_final}).second) return "duplicate piece";
            }
        }
        if (VerificaArbreRB(DonaEstatEscombrat().arbre_segments)) return "segment tree";
        return "";
    }
};

TEST_F(SweepContactsTest, RemovingAnEndRelinksTheOthers)
{
    // A star of four segments around (5, 5), then the second of its ends goes.
    const uint32_t c = Punt(5, 5);
    const PUNT_2D fora[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    std::vector<uint32_t> punts;
    for (const PUNT_2D &f : fora)
    {
        punts.push_back(Punt(f.x, f.y));
        ASSERT_EQ(1u, AfegeixSegmentPunts(0, 0, 1, c, punts.back(), SENSE_EXTREM));
    }
    ASSERT_TRUE(VerificaExtremsPunts());
    PUNT_ESCOMBRAT *pc = DonaPuntEscombrat(c);
    ASSERT_EQ(4, pc->n_extrems);
    // The segment to (10, 0) loses both its ends.
    const EXTREM_SEGMENT e = pc->extrems[1];
    EliminaExtremPunt(DonaPuntEscombrat(e.punt_final == c ? e.punt_inici : e.punt_final),
                      e.punt_final == c ? e.extrem_inici : e.extrem_final);
    EXPECT_FALSE(VerificaExtremsPunts()); // its partner at c is orphaned
    EliminaExtremPunt(DonaPuntEscombrat(c), 1);
    EXPECT_EQ(3, DonaPuntEscombrat(c)->n_extrems);
    EXPECT_TRUE(VerificaExtremsPunts());
    EXPECT_EQ(0, DonaPuntEscombrat(punts[1])->n_extrems);
    for (uint16_t i = 0; i < 3; i++)
    {
        const EXTREM_SEGMENT &f = DonaPuntEscombrat(c)->extrems[i];
        EXPECT_EQ(i, f.punt_inici == c ? f.extrem_inici : f.extrem_final);
    }
}

TEST_F(SweepContactsTest, ConsistencyCheckFindsBrokenPartners)
{
    const uint32_t p = Punt(0, 0), q = Punt(1, 1);
    ASSERT_EQ(1u, AfegeixSegmentPunts(0, 0, 1, p, q, SENSE_EXTREM));
    ASSERT_TRUE(VerificaExtremsPunts());
    struct CAS
    {
        const char *nom;
        void (*trenca)(PUNT_ESCOMBRAT *, PUNT_ESCOMBRAT *);
    } casos[] = {
        {"kind", [](PUNT_ESCOMBRAT *a, PUNT_ESCOMBRAT *) { a->extrems[0].tipus = EXTREM_FINAL; }},
        {"partner index", [](PUNT_ESCOMBRAT *a, PUNT_ESCOMBRAT *) { a->extrems[0].extrem_final = 1; }},
        {"line", [](PUNT_ESCOMBRAT *, PUNT_ESCOMBRAT *b) { b->extrems[0].linia = 1; }},
        {"own index", [](PUNT_ESCOMBRAT *, PUNT_ESCOMBRAT *b) { b->extrems[0].extrem_final = 3; }},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        PUNT_ESCOMBRAT *a = DonaPuntEscombrat(p), *b = DonaPuntEscombrat(q);
        const EXTREM_SEGMENT ea = a->extrems[0], eb = b->extrems[0];
        c.trenca(a, b);
        EXPECT_FALSE(VerificaExtremsPunts());
        a->extrems[0] = ea;
        b->extrems[0] = eb;
        EXPECT_TRUE(VerificaExtremsPunts());
    }
}

TEST_F(SweepContactsTest, UniqueListAndEarliestPoint)
{
    uint32_t *llista = nullptr, n = 0, cap = 0;
    for (uint32_t v : {5u, 3u, 5u, 9u, 3u})
        ASSERT_EQ(1u, AfegeixALlistaUnica(&llista, &n, &cap, v));
    EXPECT_EQ((std::vector<uint32_t>{5, 3, 9}), std::vector<uint32_t>(llista, llista + n));
    EXPECT_EQ(10u, cap);
    for (uint32_t v = 100; v < 108; v++)
        ASSERT_EQ(1u, AfegeixALlistaUnica(&llista, &n, &cap, v));
    EXPECT_EQ(20u, cap);
    free(llista);

    const uint32_t b = Punt(5, 0), a = Punt(5, 3), c = Punt(7, 0);
    ActualitzaPuntMesPrimer(c);
    EXPECT_EQ(c, DonaEstatEscombrat().punt_mes_primer);
    ActualitzaPuntMesPrimer(b);
    EXPECT_EQ(b, DonaEstatEscombrat().punt_mes_primer);
    ActualitzaPuntMesPrimer(a); // higher on the same vertical comes first
    EXPECT_EQ(a, DonaEstatEscombrat().punt_mes_primer);
    ActualitzaPuntMesPrimer(c);
    EXPECT_EQ(a, DonaEstatEscombrat().punt_mes_primer);
}

TEST_F(SweepContactsTest, ContactsSplitBothSegmentsThroughThePoint)
{
    struct CAS
    {
        const char *nom;
        PUNT_2D a0, a1, b0, b1; // a of line 0 (dominant), b of line 1
        uint32_t relacio;
        PUNT_2D punt;      // the contact point
        uint16_t extrems;  // segment ends there afterwards
        uint32_t nous;     // points the contact created
    };
    const CAS casos[] = {
        {"crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, 1, {5, 5}, 4, 1},
        {"vertical crossing", {5, 10}, {5, 0}, {0, 5}, {10, 5}, 1, {5, 5}, 4, 1},
        {"T junction", {0, 0}, {10, 0}, {5, 5}, {5, 0}, 7, {5, 0}, 3, 0},
        // The projection (5, 0) meets b's own end within the tolerance: that point stays where it is
        // and a bends through it.
        {"T junction within the tolerance", {0, 0}, {10, 0}, {5, 5}, {5, 0.006}, 7, {5, 0.006}, 3, 0},
        {"touching ends", {0, 0}, {10, 0}, {10, 0}, {20, 5}, 4, {10, 0}, 2, 0},
        {"collinear overlap", {0, 0}, {10, 0}, {5, 0}, {15, 0}, 15, {5, 0}, 3, 0},
        {"inside the other", {0, 0}, {10, 0}, {3, 0}, {6, 0}, 18, {3, 0}, 3, 0},
        {"vertical overlap", {5, 10}, {5, 0}, {5, 15}, {5, 5}, 16, {5, 10}, 3, 0},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        Escombrat(-5, 0);
        const uint32_t ra = Segment(0, 0, c.a0, c.a1), rb = Segment(1, 0, c.b0, c.b1);
        PUNT_2D punt;
        uint32_t slot, relacio, costat;
        CONSULTA_INTERSECCIO q{nullptr, ra, nullptr, rb, 1, 0, 0, 0, 0, &punt, &slot, &relacio, &costat};
        EXPECT_EQ(INTERSECCIO_FETA, TractaInterseccioSegments(&q));
        EXPECT_EQ(c.relacio, relacio);
        const uint32_t t = Troba(c.punt.x, c.punt.y);
        ASSERT_NE(NIL_RB, t);
        if (c.relacio != 4)
        {
            EXPECT_EQ(t, slot);
            EXPECT_NEAR(c.punt.x, punt.x, 1e-9);
            EXPECT_NEAR(c.punt.y, punt.y, 1e-9);
        }
        EXPECT_EQ(c.extrems, DonaPuntEscombrat(t)->n_extrems);
        EXPECT_EQ(c.nous, DonaEstatEscombrat().n_interseccions);
        EXPECT_EQ("", Sa());
        EXPECT_TRUE(Caixes().empty());
    }
}

TEST_F(SweepContactsTest, ContactBehindTheSweepPointAsksForTheRewind)
{
    // The sweep already stands past the crossing: both segments are split there all the same and
    // the crossing is kept as the earliest touched point.
    Escombrat(8, 0);
    const uint32_t ra = Segment(0, 0, {0, 0}, {10, 10}), rb = Segment(1, 0, {0, 10}, {10, 0});
    DonaEstatEscombrat().punt_mes_primer = NIL_RB;
    EXPECT_EQ(INTERSECCIO_REPREN_PUNTS, ExaminaParellSegments(ra, rb, 1, 0));
    const uint32_t t = Troba(5, 5);
    ASSERT_NE(NIL_RB, t);
    EXPECT_EQ(t, DonaEstatEscombrat().punt_mes_primer);
    EXPECT_EQ(4, DonaPuntEscombrat(t)->n_extrems);
    EXPECT_EQ("", Sa());
}

TEST_F(SweepContactsTest, CrossingMeetsAnExistingPoint)
{
    // The crossing (5, 5) falls within the tolerance of the end of a third segment: the three
    // meet at that point, no new point is made, and the crossing segments bend through it.
    Escombrat(-5, 0);
    const uint32_t ra = Segment(0, 0, {0, 0}, {10, 10}), rb = Segment(1, 0, {0, 10}, {10, 0});
    Segment(0, 5, {5.008, 4.993}, {9, 2});
    EXPECT_EQ(INTERSECCIO_FETA, ExaminaParellSegments(ra, rb, 1, 0));
    const uint32_t t = Troba(5.008, 4.993);
    ASSERT_NE(NIL_RB, t);
    EXPECT_EQ(5.008, DonaPuntEscombrat(t)->x);
    EXPECT_EQ(5, DonaPuntEscombrat(t)->n_extrems);
    EXPECT_EQ(0u, DonaEstatEscombrat().n_interseccions);
    EXPECT_EQ("", Sa());
}

TEST_F(SweepContactsTest, SplittingKeepsKindsAndReusesNothingTwice)
{
    struct CAS
    {
        const char *nom;
        PUNT_2D a0, a1, tall;
    };
    // Split points beside the segment's ends on one vertical (the kinds follow the point order,
    // not the segment's direction) and an ordinary one.
    const CAS casos[] = {
        {"interior", {0, 0}, {10, 4}, {5, 2}},
        {"above the start, same x", {5, 0}, {9, 9}, {5, 0.5}},
        {"below the end, same x", {0, 9}, {5, 3}, {5, 2}},
        {"nearly vertical", {5, 10}, {5.02, 0}, {5.01, 5}},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        Escombrat(-5, 0);
        const uint32_t r = Segment(0, 0, c.a0, c.a1);
        const uint32_t tall = Punt(c.tall.x, c.tall.y);
        const EXTREM_SEGMENT s = *DonaSegmentArbre(r);
        EXPECT_EQ(INTERSECCIO_FETA, ParteixSegmentAlPunt(DonaPuntEscombrat(tall), tall, &s));
        EXPECT_EQ(2, DonaPuntEscombrat(tall)->n_extrems);
        EXPECT_EQ("", Sa());
        // A part cannot be split at its own end: an internal error, nothing changed.
        const EXTREM_SEGMENT &f = DonaPuntEscombrat(tall)->extrems[0];
        const uint32_t ini = f.punt_inici;
        const uint16_t idx = f.extrem_inici;
        EXPECT_EQ(INTERSECCIO_ERROR, ParteixSegmentEnPunt(ini, idx, tall, false));
        EXPECT_EQ(1u, Caixes().size());
        KxGravadoraBuida();
        EXPECT_EQ("", Sa());
    }
}

TEST_F(SweepContactsTest, MergedPointsKeepTheDominantAndDropZeroLengthSegments)
{
    Escombrat(-5, 0);
    // p is owned by line 0 (dominant), q by line 1; p-q would have no length once they are one,
    // and q-x of line 0 duplicates p-x of the same vertex pair.
    const uint32_t p = Punt(5, 5, 0), q = Punt(5, 5.5, 1);
    const uint32_t x = Punt(9, 9, 0), y = Punt(1, 2, 1), z = Punt(8, 1, 1);
    ASSERT_EQ(1u, AfegeixSegmentPunts(0, 3, 4, p, x, SENSE_EXTREM));
    ASSERT_EQ(1u, AfegeixSegmentPunts(0, 4, 3, q, x, SENSE_EXTREM));
    ASSERT_EQ(1u, AfegeixSegmentPunts(1, 0, 1, y, q, SENSE_EXTREM));
    ASSERT_EQ(1u, AfegeixSegmentPunts(1, 1, 2, q, z, SENSE_EXTREM));
    ASSERT_EQ(1u, AfegeixSegmentPunts(1, 7, 8, p, q, SENSE_EXTREM));
    uint32_t absorbit, supervivent;
    ASSERT_EQ(1, FusionaPunts(q, p, &absorbit, &supervivent));
    EXPECT_EQ(p, supervivent);
    EXPECT_EQ(q, absorbit);
    EXPECT_EQ(0, DonaPuntEscombrat(q)->n_extrems);
    // p-x once, y-p, p-z.
    EXPECT_EQ(3, DonaPuntEscombrat(p)->n_extrems);
    EXPECT_EQ(1, DonaPuntEscombrat(x)->n_extrems);
    EXPECT_EQ("", Sa());
    // The earliest touched point is the first of the moved segments' starts.
    EXPECT_EQ(y, DonaEstatEscombrat().punt_mes_primer);
}
} // namespace
