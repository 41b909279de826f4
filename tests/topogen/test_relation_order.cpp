// Orders of the relation and nearest-neighbour lists, the distance test of the proximity search
// and the flag 0x04 of point files.
#include "topogen_fixture.h"

#include "general/file_system.h"
#include "topogen/relation_order.h"
#include "vector/vector_header.h"

#include <cstdlib>

namespace kxtopogen
{
namespace
{
// Supplies header-only files on disk, so the flag query can be tried against chosen flags,
// versions and types; the comparators and the distance test work on plain arrays and need no
// files.
class OrdreRelacionsTest : public GeneracioTest
{
  protected:
    // A point file of header only, with the flags and version given.
    std::string FitxerPunts(const char *nom, uint8_t indicadors, uint8_t major = 1, uint8_t minor = 1,
                            const char *tipus = "PNT")
    {
        CAPCALERA_VECTOR c;
        // Goes first, since the fields set below must override the defaults it fills in.
        InicialitzaCapcaleraVector(&c);
        // Four bytes take the three letters and the terminating NUL, so a type passed here needs
        // at least three characters.
        memcpy(c.tipus, tipus, 4);
        c.indicadors = indicadors;
        c.versio_major = major;
        c.versio_minor = minor;
        std::string n = Nom(nom);
        FILE *f = ObreFitxer(n.c_str(), "wb");
        EXPECT_NE(nullptr, f);
        EXPECT_EQ(0, EscriuCapcaleraVector(f, &c));
        fclose(f);
        return n;
    }
};

TEST_F(OrdreRelacionsTest, RelationsSortByReceptorThenDonorAsUnsigned)
{
    // Each entry starts with donor, then receptor. The values above 0x7FFFFFFF would sort first if
    // compared as signed; here receptor 0xFFFFFFFF must end last, and donor 0xFFFFFFFE last among
    // those of receptor 1.
    RELACIO_ELEMENTS r[] = {{3, 0xFFFFFFFFu, 0, 0}, {2, 1, 0, 0}, {0xFFFFFFFEu, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}};
    qsort(r, 5, sizeof r[0], ComparaRelacioPerReceptorIDonant);
    const uint32_t esperat[5][2] = {{0, 0}, {1, 1}, {2, 1}, {0xFFFFFFFEu, 1}, {3, 0xFFFFFFFFu}};
    for (int i = 0; i < 5; i++)
    {
        EXPECT_EQ(esperat[i][0], r[i].donant) << i;
        EXPECT_EQ(esperat[i][1], r[i].receptor) << i;
    }
    EXPECT_LT(ComparaRelacioPerDonant(&r[0], &r[3]), 0);
    EXPECT_GT(ComparaRelacioPerReceptor(&r[4], &r[0]), 0);
    // Both have receptor 1 but donors 1 and 2: this comparator ignores the donor, so the tie gives
    // 0.
    EXPECT_EQ(0, ComparaRelacioPerReceptor(&r[1], &r[2]));

    // Distance order gives donors 0xFFFFFFFF, 1, 7; donor order gives 1, 7, 0xFFFFFFFF.
    VEI_PROPER v[] = {{7, 2.5}, {0xFFFFFFFFu, 0.5}, {1, 1.5}};
    qsort(v, 3, sizeof v[0], ComparaVeiPerDistancia);
    EXPECT_EQ(0xFFFFFFFFu, v[0].donant);
    EXPECT_EQ(7u, v[2].donant);
    qsort(v, 3, sizeof v[0], ComparaVeiPerDonant);
    EXPECT_EQ(1u, v[0].donant);
    EXPECT_EQ(0xFFFFFFFFu, v[2].donant);
}

TEST_F(OrdreRelacionsTest, DistanceTestTakesEqualDistancesAndKeepsTheBoundOtherwise)
{
    struct Cas
    {
        PUNT_2D a, b;
        double d;
        int trobat;
        double resultat;
    } casos[] = {
        {{0, 0}, {3, 4}, 5.0, 1, 5.0},      // exactly at the bound
        {{0, 0}, {3, 4}, 6.0, 1, 5.0},      // nearer: the bound falls
        {{0, 0}, {3, 4}, 4.9, 0, 4.9},      // each difference within, the distance not
        {{0, 0}, {6, 0}, 5.0, 0, 5.0},      // one difference beyond
        {{-1, -1}, {-1, -1}, 0.0, 1, 0.0},  // the same point with a zero bound
    };
    for (const Cas &c : casos)
    {
        // A copy, because the call lowers the bound in place: 6.0 becomes 5.0 for the 3-4-5 pair,
        // while a miss leaves 4.9 as it was.
        double d = c.d;
        EXPECT_EQ(c.trobat, ActualitzaDistanciaMinima(&c.a, &c.b, &d)) << c.d;
        EXPECT_DOUBLE_EQ(c.resultat, d) << c.d;
    }
}

TEST_F(OrdreRelacionsTest, PointFileFlag04IsReadAndEveryFailureCountsAsSet)
{
    EXPECT_EQ(1, ConsultaIndicador04Punts(FitxerPunts("a.pnt", 0x04 | 0x02).c_str()));
    EXPECT_EQ(0, ConsultaIndicador04Punts(FitxerPunts("b.pnt", 0x02, 1, 0).c_str()));
    EXPECT_TRUE(Caixes().empty());

    // A result of 1 alone does not tell a set flag from a failure; the message box does. Boxes
    // accumulate through the test, hence the counts 1, 2, 3.
    EXPECT_EQ(1, ConsultaIndicador04Punts(Nom("cap.pnt").c_str()));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ("Cannot open " + Nom("cap.pnt") + " file.", Caixes()[0]);

    // Flags are 0 here and below, so the 1 comes from the refused version 1.2, then from the
    // refused type.
    EXPECT_EQ(1, ConsultaIndicador04Punts(FitxerPunts("c.pnt", 0, 1, 2).c_str()));
    EXPECT_EQ(2u, Caixes().size());
    EXPECT_EQ(1, ConsultaIndicador04Punts(FitxerPunts("d.pnt", 0, 1, 1, "ARC").c_str()));
    EXPECT_EQ(3u, Caixes().size());
}
} // namespace
} // namespace kxtopogen
