// Services on the sweep's points and ends: removing an end keeps every partner reference right,
// the consistency check of the ends, the unique list and the earliest touched point.
#include "sweep_fixture.h"

#include "topo/sweep_contacts.h"

using namespace kxtopo_prova;

namespace
{
class SweepContactsTest : public EscombratTest
{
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
} // namespace
