// The sorted index of a point file's points: loading, search with snapping, insertion and removal
// keeping the numbers dense.
#include "edit_fixture.h"

#include "edit/point_index.h"
#include "vector/height_section.h"

using namespace kxedit;

namespace
{
// The point numbers in the sorted order of the entries, so one comparison checks both the order
// and the numbering.
std::vector<uint32_t> Numeros(const PUNT_INDEXAT *e, uint32_t n)
{
    std::vector<uint32_t> r;
    for (uint32_t i = 0; i < n; i++)
        r.push_back(e[i].num_punt);
    return r;
}
} // namespace

class IndexPuntsTest : public EditTest
{
  protected:
    // A point file written by the independent generator: points, and heights of code -1 when asked.
    std::string Punts(const std::string &nom, const std::string &punts, bool alcades = false)
    {
        // Point i gets the single height i, so a height tells which point it belongs to. For "[]"
        // the list of heights is empty too, which Python takes as false: a bare header without
        // flag 0x10.
        Python("import sys\nsys.path.insert(0, r'" KX_SOURCE_DIR "/tests/vector')\n"
               "import make_vector_fixtures as mv\n"
               "p = " +
               punts +
               "\n"
               "h = [(-1, [float(i)]) for i in range(len(p))] if " +
               (alcades ? "True" : "False") +
               " else None\n"
               "d = mv.point_file(p, 0x10 if h else 0, h) if p else mv.header('PNT', 0, (0, 0, 0, 0), 0)\n"
               "open(r'" +
               (dir / nom).string() + "', 'wb').write(d)\n");
        return Nom(nom);
    }
};

TEST_F(IndexPuntsTest, LoadedSortedWithTheirNumbersAndHeights)
{
    std::string pnt = Punts("p.pnt", "[(3, 1), (1, 2), (2, 2), (1, 1)]", true);
    INDEX_PUNTS idx;
    ASSERT_EQ(0, CarregaIndexPunts(pnt.c_str(), &idx));
    ASSERT_EQ(4u, idx.n_punts);
    // Sorted by x and then by y: (1, 1), (1, 2), (2, 2), (3, 1), which are numbers 3, 1, 2, 0 in
    // the file.
    EXPECT_EQ((std::vector<uint32_t>{3, 1, 2, 0}), Numeros(idx.punts, idx.n_punts));
    ASSERT_NE(nullptr, idx.punts_3d);
    EXPECT_EQ(-1, idx.punts_3d[2].codi_nz);
    EXPECT_EQ(2.0, idx.punts_3d[2].z_min);
    AlliberaIndexPunts(&idx);

    std::string buit = Punts("buit.pnt", "[]");
    ASSERT_EQ(0, CarregaIndexPunts(buit.c_str(), &idx));
    EXPECT_EQ(0u, idx.n_punts);
    EXPECT_EQ(nullptr, idx.punts);
    EXPECT_EQ(nullptr, idx.punts_3d);
    EXPECT_TRUE(Caixes().empty());

    // The extension is tested before the file is opened: p.arc does not exist either, yet the
    // message is about its extension.
    EXPECT_EQ(1, CarregaIndexPunts(Nom("p.arc").c_str(), &idx));
    EXPECT_EQ(1, CarregaIndexPunts(Nom("cap.pnt").c_str(), &idx));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Extensio_fitxer_incorrecta_s, Nom("p.arc")),
                                        Msg(msg_general::No_puc_obrir_s, Nom("cap.pnt"))}),
              Caixes());
}

TEST_F(EditTest, SearchSnapsAndAnswersWithTheLowestNumber)
{
    PUNT_INDEXAT e[] = {{1, 1, 0}, {5, 5, 1}, {10, 10, 4}, {20, 3, 2}, {30, 0, 3}};
    // The nearest double to this sum is one step above 10, so an exact comparison would miss the
    // stored point. The answer is position 2 in the array, not the point's number, 4.
    PUNT_2D p = {10 + 1e-15, 10};
    uint32_t pos = 99;
    ASSERT_EQ(1, CercaPuntIndexat(&p, e, &pos, 5));
    EXPECT_EQ(2u, pos);
    EXPECT_EQ(10.0, p.x); // snapped to the stored point

    PUNT_2D q = {7, 7};
    EXPECT_EQ(0, CercaPuntIndexat(&q, e, &pos, 5));
    EXPECT_EQ(2u, pos); // where it would go
    EXPECT_EQ(7.0, q.x);
    PUNT_2D r = {0, 0};
    EXPECT_EQ(0, CercaPuntIndexat(&r, e, &pos, 5));
    EXPECT_EQ(0u, pos);

    // Two stored points equal to the query, around one that is not: number 3 answers.
    PUNT_INDEXAT f[] = {{10 - 3e-14, 10, 7}, {10, 10.5, 1}, {10 + 3e-14, 10, 3}};
    PUNT_2D s = {10, 10};
    ASSERT_EQ(1, CercaPuntIndexat(&s, f, &pos, 3));
    EXPECT_EQ(2u, pos);
    EXPECT_EQ(10 + 3e-14, s.x);
}

TEST_F(EditTest, PointsAddedAgainKeepTheirNumberAndRemovalRenumbers)
{
    PUNT_INDEXAT *e = nullptr;
    uint32_t n = 0;
    double xs[] = {4, 0, 5, 2, 1, 3};
    for (uint32_t i = 0; i < 6; i++)
    {
        PUNT_2D p = {xs[i], 0};
        // The count belongs to the caller, who raises it after each insertion; the function may
        // move the array, hence the pointer to it.
        ASSERT_EQ(i, AfegeixPuntIndexat(&p, &e, n, i));
        n++;
    }
    EXPECT_EQ((std::vector<uint32_t>{1, 4, 3, 5, 0, 2}), Numeros(e, n));
    PUNT_2D ja = {2, 0};
    // The place x = 2 is already held by number 3, so that comes back and not the 6 offered;
    // nothing is inserted and n must stay.
    EXPECT_EQ(3u, AfegeixPuntIndexat(&ja, &e, n, 6));
    EXPECT_EQ((std::vector<uint32_t>{1, 4, 3, 5, 0, 2}), Numeros(e, n));

    // Removing point 2 (x 5, the last entry) lowers 3, 4, 5.
    PUNT_2D treu = {5, 0};
    // The result is the position removed, 5, not the number.
    EXPECT_EQ(5u, TreuPuntIndexat(&treu, &e, n));
    n--;
    EXPECT_EQ((std::vector<uint32_t>{1, 3, 2, 4, 0}), Numeros(e, n));
    PUNT_2D cap = {9, 9};
    // Not found: a message, this value, and the array as it was, so the caller must not lower its
    // count.
    EXPECT_EQ(0xFFFFFFFFu, TreuPuntIndexat(&cap, &e, n));
    EXPECT_EQ(1u, Caixes().size());
    EXPECT_TRUE(HiHaCaixaQueConte("GiraArc"));
    EXPECT_EQ((std::vector<uint32_t>{1, 3, 2, 4, 0}), Numeros(e, n));
    while (n)
    {
        PUNT_2D p = {e[0].x, e[0].y};
        ASSERT_NE(0xFFFFFFFFu, TreuPuntIndexat(&p, &e, n));
        n--;
    }
    // Removing the last entry frees the array and leaves the pointer null.
    EXPECT_EQ(nullptr, e);
}
