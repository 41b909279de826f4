// Point layers edited in place: an empty layer made, points appended (with the duplicate test and
// heights), removed, moved and merged; the files compared with those the independent generator
// writes for the expected result, T.dbf read back by an independent reader, and the caller's
// index checked against a fresh load after every mix of edits.
#include "edit_fixture.h"

#include "edit/empty_layer.h"
#include "edit/point_edit.h"
#include "edit/point_index.h"
#include "edit/undo_records.h"
#include "vector/height_section.h"
#include "win32/paths.h"

#include <cstring>
#include <algorithm>
#include <random>

using namespace kxedit;

namespace
{
// Python literal of a list of doubles.
std::string Llista(const std::vector<double> &v)
{
    // std::to_string writes six decimals, so {5, 7} gives "[5.000000,7.000000,]"; Python accepts
    // the trailing comma. The text is used here only to label a failed height range.
    std::string s = "[";
    for (double x : v)
        s += std::to_string(x) + ",";
    return s + "]";
}
} // namespace

// The library edits a layer under "capa", while a separate Python generator writes the file
// expected after the edit, so the two are compared byte for byte. The edited index is checked on
// its own against one freshly loaded from the result.
class PuntsEdicioTest : public EditTest
{
  protected:
    // Points "[(x, y), ...]"; heights "[(code, [z...]), ...]" or "None"; T.dbf rows "[(id, 'text')...]".
    std::string Genera(const std::string &nom, const std::string &punts, const std::string &alcades,
                       const std::string &files = "[]", int indicadors = 0)
    {
        fs::create_directories(dir / "capa");
        std::string base = (dir / "capa" / nom).string();
        // Flag 0x10 marks a layer with heights and follows from h not being None, so "[]" for both
        // points and heights gives an empty layer that is still 3D. With no points only the header
        // is written, its envelope inverted (minimum 2.9e301, maximum -2.9e301) so that the first
        // point added sets all four limits.
        Python("import sys\nsys.path.insert(0, r'" KX_SOURCE_DIR "/tests/vector')\n"
               "sys.path.insert(0, r'" KX_SOURCE_DIR "/tests/edit')\n"
               "import make_vector_fixtures as mv, make_edit_layers as me\n"
               "p = " + punts + "\nh = " + alcades + "\n"
               "f = " + std::to_string(indicadors) + " | (0x10 if h is not None else 0)\n"
               "d = mv.point_file(p, f, h) if p else mv.header('PNT', f, (2.9e301, -2.9e301, 2.9e301, -2.9e301), 0)\n"
               "open(r'" + base + ".pnt', 'wb').write(d)\n"
               "me.table(r'" + base + "T.dbf', [('-n', 'ID_GRAFIC', 5, 0), ('-s', 'NOM', 4, 0)], " + files + ")\n"
               "me.rel(r'" + base + "T.rel', '" + nom + "T.dbf')\n");
        return Nom(fs::path("capa") / (nom + ".pnt"));
    }
    // The bytes the generator writes for a point file.
    std::string Esperat(const std::string &punts, const std::string &alcades, int indicadors = 0)
    {
        // This lies beside "capa", not in it, so the expected file is never taken for part of the
        // layer. Each call overwrites it, which is why the bytes are returned and not the path.
        fs::path p = dir / "esperat.pnt";
        Python("import sys\nsys.path.insert(0, r'" KX_SOURCE_DIR "/tests/vector')\n"
               "import make_vector_fixtures as mv\n"
               "h = " + alcades + "\n"
               "open(r'" + p.string() + "', 'wb').write(mv.point_file(" + punts + ", " +
               std::to_string(indicadors) + " | (0x10 if h is not None else 0), h))\n");
        return Llegeix(p);
    }
    // The rows of a DBF, read independently: "id:text" joined by ";".
    std::string Files(const std::string &nom)
    {
        // The record count, header length and record length are read at offset 4. Each row skips
        // its first byte, the deletion mark, and is then cut at the widths Genera gives the table:
        // five characters of identifier, the rest text. Rows come out in file order, so the order
        // of the records is tested too.
        return Python("import struct\n"
                      "d = open(r'" + (dir / "capa" / nom).string() + "', 'rb').read()\n"
                      "n, h, l = struct.unpack_from('<IHH', d, 4)\n"
                      "r = [d[h + i * l + 1:h + (i + 1) * l].decode('cp1252') for i in range(n)]\n"
                      "print(';'.join(x[:5].strip() + ':' + x[5:].strip() for x in r), end='')\n");
    }
    std::string Pnt(const std::string &nom) { return Llegeix(dir / "capa" / (nom + ".pnt")); }
    static fs::path Posix(const std::string &windows)
    {
        std::string p;
        EXPECT_TRUE(KxRutaAPosix(windows.c_str(), p)) << windows;
        return p;
    }

    // Every point of the file found by the index under its own number (or a coincident one).
    void ComprovaIndex(const std::string &pnt, INDEX_PUNTS &idx)
    {
        // The file is the reference: whatever the edit did to the caller's index, it must agree
        // with what a new load finds. The assertions here leave only this helper, so a caller that
        // goes on in a loop has to test HasFatalFailure itself.
        INDEX_PUNTS fresc;
        ASSERT_EQ(0, CarregaIndexPunts(pnt.c_str(), &fresc));
        ASSERT_EQ(fresc.n_punts, idx.n_punts);
        for (uint32_t k = 0; k < fresc.n_punts; k++)
        {
            // A copy, since the search may snap the point it is given to the stored coordinates.
            // The position found is not compared, because with coincident points it may belong to
            // another number; the loop below looks for the entry that has both this number and
            // this place.
            PUNT_2D p{fresc.punts[k].x, fresc.punts[k].y};
            uint32_t pos = 0;
            ASSERT_EQ(1, CercaPuntIndexat(&p, idx.punts, &pos, idx.n_punts)) << k;
            bool hi_es = false;
            for (uint32_t j = 0; j < idx.n_punts; j++)
                hi_es = hi_es || (idx.punts[j].num_punt == fresc.punts[k].num_punt &&
                                  idx.punts[j].x == p.x && idx.punts[j].y == p.y);
            EXPECT_TRUE(hi_es) << "point " << fresc.punts[k].num_punt;
        }
        // The height records stand in order of point number, as in the file, and not in the sorted
        // order of the entries, so the two arrays can be compared whole.
        if (fresc.punts_3d)
        {
            ASSERT_NE(nullptr, idx.punts_3d);
            EXPECT_EQ(0, memcmp(fresc.punts_3d, idx.punts_3d, sizeof(REGISTRE_3D) * fresc.n_punts));
            // The height lists lie after the records, inside the file, without overlapping.
            const uint64_t mida = fs::file_size(Posix(pnt));
            std::vector<std::pair<uint64_t, uint64_t>> llistes;
            for (uint32_t k = 0; k < fresc.n_punts; k++)
            {
                const REGISTRE_3D &r = fresc.punts_3d[k];
                // The size of codi_nz is the number of heights, whatever its sign. It is widened
                // to 64 bits before the sign changes, so that the lowest negative value does not
                // overflow. A point with no heights has no list to check.
                const uint64_t m = static_cast<uint64_t>(r.codi_nz < 0 ? -int64_t(r.codi_nz) : r.codi_nz);
                if (!m) continue;
                // The lists begin after 48 bytes of header, 16 per point, a block of 32 and a
                // record of 24 per point: 80 + 40n. With one point that is 120, and with three it
                // is 200.
                EXPECT_GE(r.offset_z, 80 + 40ull * fresc.n_punts) << k;
                EXPECT_LE(r.offset_z + 8 * m, mida) << k;
                llistes.push_back({r.offset_z, r.offset_z + 8 * m});
            }
            // Once sorted by their start, it is enough that each list ends no later than the next
            // one begins; any overlap would show between two neighbours.
            std::sort(llistes.begin(), llistes.end());
            for (size_t k = 1; k < llistes.size(); k++)
                EXPECT_LE(llistes[k - 1].second, llistes[k].first);
        }
        AlliberaIndexPunts(&fresc);
    }
};

TEST_F(PuntsEdicioTest, EmptyLayerHeaderTableAndMetadata)
{
    std::string pnt = Nom("buida.pnt");
    ASSERT_EQ(0, CreaCapaPuntsBuida(pnt.c_str(), "NOM", 12));
    std::string d = Llegeix(dir / "buida.pnt");
    // The header alone: seven characters of signature and version, the flag byte at 7, the
    // envelope of four doubles from 8 to 39 and eight more bytes. The envelope goes minimum x,
    // maximum x, minimum y, maximum y.
    ASSERT_EQ(48u, d.size());
    EXPECT_EQ("PNT 1.1", d.substr(0, 7));
    EXPECT_EQ(0, d[7]);
    double env[4];
    memcpy(env, d.data() + 8, 32);
    EXPECT_EQ(2.9e301, env[0]);
    EXPECT_EQ(-2.9e301, env[1]);
    // A DBF header has 32 bytes, 32 more for each field and one terminator, so (h - 33) // 32
    // counts the fields. In each descriptor the name takes the first 11 bytes, the type is at 11
    // and the width at 16.
    std::string camps = Python("import struct\n"
                               "d = open(r'" + (dir / "buidaT.dbf").string() + "', 'rb').read()\n"
                               "h = struct.unpack_from('<H', d, 8)[0]\n"
                               "for k in range((h - 33) // 32):\n"
                               "    f = d[32 + 32 * k:64 + 32 * k]\n"
                               "    print(f[:11].rstrip(b'\\0').decode(), chr(f[11]), f[16])\n");
    EXPECT_EQ("ID_GRAFIC N 21\nNOM C 12\n", camps);
    std::string rel = Llegeix(dir / "buidaT.rel");
    EXPECT_NE(std::string::npos, rel.find("HorizontalSystemIdentifier=plane")) << rel;
    EXPECT_NE(std::string::npos, rel.find("pixels")) << rel;

    // A point added to it sets the envelope, and its record finds the table through the T.rel.
    INDEX_PUNTS idx{};
    PUNT_2D p{5, 7};
    // One byte of deletion mark, 21 of identifier and 12 of text, so the text starts at 22. The
    // identifier is left blank, yet the row read back has 0: AfegeixPunt fills in the number of
    // the new point.
    std::vector<char> reg(1 + 21 + 12, ' ');
    memcpy(reg.data() + 22, "primer", 6);
    char *regs[] = {reg.data()};
    ASSERT_EQ(0, AfegeixPunt(pnt.c_str(), &p, nullptr, 0, nullptr, 1, regs, &idx, nullptr));
    std::string files = Python("import struct\n"
                               "d = open(r'" + (dir / "buidaT.dbf").string() + "', 'rb').read()\n"
                               "n, h, l = struct.unpack_from('<IHH', d, 4)\n"
                               "print(n, d[h + 1:h + 22].decode().strip(), d[h + 22:h + l].decode().strip())\n");
    EXPECT_EQ("1 0 primer\n", files);
    d = Llegeix(dir / "buida.pnt");
    // 48 bytes of header and 16 for the one point. Both x limits become 5 and both y limits 7,
    // which shows the inverted limits were replaced and not kept.
    ASSERT_EQ(64u, d.size());
    memcpy(env, d.data() + 8, 32);
    EXPECT_EQ((std::vector<double>{5, 5, 7, 7}), std::vector<double>(env, env + 4));
    AlliberaIndexPunts(&idx);
}

TEST_F(PuntsEdicioTest, AppendedPointsEqualTheGeneratorsFiles)
{
    // Each case gives the layer before, the point and heights added, and the whole layer expected
    // after. A negative code counts the heights of its point: {-3, 12} becomes (-2, [-3.0, 12.0]).
    struct CAS
    {
        const char *nom, *punts, *alcades, *nou;
        std::vector<double> z;
        const char *punts_esperats, *alcades_esperades;
    } casos[] = {
        {"pla", "[(1, 1), (3, 2)]", "None", "(2, 5)", {}, "[(1, 1), (3, 2), (2, 5)]", "None"},
        {"tres_d", "[(1, 1), (3, 2)]", "[(-1, [4.0]), (-2, [1.0, 9.0])]", "(0, 0)", {-3, 12},
         "[(1, 1), (3, 2), (0, 0)]", "[(-1, [4.0]), (-2, [1.0, 9.0]), (-2, [-3.0, 12.0])]"},
        {"primer_3d", "[]", "[]", "(2, 5)", {6, 8, 7}, "[(2, 5)]", "[(-3, [6.0, 8.0, 7.0])]"},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        std::string pnt = Genera(c.nom, c.punts, c.alcades, "[(0, 'a'), (1, 'b')]", 0x01);
        INDEX_PUNTS idx{};
        ASSERT_EQ(0, CarregaIndexPunts(pnt.c_str(), &idx));
        double xy[2];
        sscanf(c.nou, "(%lf, %lf)", &xy[0], &xy[1]);
        PUNT_2D p{xy[0], xy[1]};
        // The table's record takes 10 bytes: deletion mark, five of identifier, four of text. The
        // text therefore goes at 6, and the identifier is left for the library to write.
        char reg[16];
        memset(reg, ' ', sizeof reg);
        memcpy(reg + 6, "nou ", 4);
        char *regs[] = {reg};
        ASSERT_EQ(0, AfegeixPunt(pnt.c_str(), &p, c.z.empty() ? nullptr : c.z.data(),
                                 static_cast<uint32_t>(c.z.size()), nullptr, 1, regs, &idx, nullptr));
        // Flag 0x01 cleared: added without the duplicate test.
        EXPECT_EQ(Esperat(c.punts_esperats, c.alcades_esperades), Pnt(c.nom));
        // The new point takes the last number, and its record goes to the end of the table
        // whatever the identifiers before it. In "primer_3d" the table already has rows 0 and 1
        // though the layer has no points, so the result is "0:a;1:b;0:nou".
        std::string n = std::to_string(idx.n_punts - 1);
        EXPECT_EQ("0:a;1:b;" + n + ":nou", Files(std::string(c.nom) + "T.dbf"));
        ComprovaIndex(pnt, idx);
        AlliberaIndexPunts(&idx);
    }
    // The first point of an empty 3D layer: 48 + 16 + 32 + 24 + 8m bytes, its list at 120.
    std::string d = Pnt("primer_3d");
    EXPECT_EQ(48u + 16 + 32 + 24 + 24, d.size());
    uint32_t off;
    // The only height record starts at 48 + 16 + 32 = 96 and keeps the offset of its list in the
    // last four of its 24 bytes.
    memcpy(&off, d.data() + 96 + 20, 4);
    EXPECT_EQ(120u, off);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(PuntsEdicioTest, DuplicateTestRefusesAndKeepsEveryFile)
{
    std::string pnt = Genera("dup", "[(1, 1), (3, 2)]", "[(-1, [4.0]), (-1, [5.0])]", "[(1, 'b')]", 0x01);
    auto abans = Fotografia();
    INDEX_PUNTS idx{};
    ASSERT_EQ(0, CarregaIndexPunts(pnt.c_str(), &idx));
    OPCIONS_EDICIO o{{OPCIO_EDICIO_PUNT_UNIC, 0, 0}};
    // The place of point 1, with height 1 where the file has 5: the test looks at x and y only, so
    // another height does not make it a new point. The refusal is result 1, and neither the files
    // nor the index change.
    PUNT_2D p{3, 2};
    double z = 1;
    EXPECT_EQ(1, AfegeixPunt(pnt.c_str(), &p, &z, 1, nullptr, 0, nullptr, &idx, &o));
    EXPECT_EQ(abans, Fotografia());
    EXPECT_EQ(2u, idx.n_punts);
    // A free place is taken and flag 0x01 stays.
    PUNT_2D q{9, 9};
    EXPECT_EQ(0, AfegeixPunt(pnt.c_str(), &q, &z, 1, nullptr, 0, nullptr, &idx, &o));
    EXPECT_EQ(Esperat("[(1, 1), (3, 2), (9, 9)]", "[(-1, [4.0]), (-1, [5.0]), (-1, [1.0])]", 0x01), Pnt("dup"));
    ComprovaIndex(pnt, idx);
    AlliberaIndexPunts(&idx);

    // An index out of step with the file: 2 before any write.
    INDEX_PUNTS mal{};
    // The index is zeroed and says 0 points where the file has 3. Numbers and offsets are worked
    // out from the index, so writing with it would damage the layer; the mismatch gives 2 and a
    // message.
    EXPECT_EQ(2, AfegeixPunt(pnt.c_str(), &q, nullptr, 0, nullptr, 0, nullptr, &mal, nullptr));
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::No_es_pot_continuar)));
}

TEST_F(PuntsEdicioTest, RemovalRenumbersPointsHeightsAndTable)
{
    // Point 1 has no record: the identifiers above it drop all the same.
    std::string pnt = Genera("esb", "[(1, 1), (3, 2), (5, 5), (7, 1)]", "None", "[(0, 'a'), (2, 'c'), (3, 'd')]");
    INDEX_PUNTS idx{};
    ASSERT_EQ(0, CarregaIndexPunts(pnt.c_str(), &idx));
    // Identifiers 2 and 3 become 1 and 2, so "c" and "d" still belong to (5, 5) and (7, 1). The
    // numbers must stay dense, because a point's number is its place in the file.
    ASSERT_EQ(0, EsborraPunt(pnt.c_str(), 1, nullptr, &idx));
    // The envelope stays as it was, which here is also the remaining points' one.
    EXPECT_EQ(Esperat("[(1, 1), (5, 5), (7, 1)]", "None"), Pnt("esb"));
    EXPECT_EQ("0:a;1:c;2:d", Files("esbT.dbf"));
    ComprovaIndex(pnt, idx);
    // A point with a record, then up to the only one: 48 bytes left.
    ASSERT_EQ(0, EsborraPunt(pnt.c_str(), 0, nullptr, &idx));
    EXPECT_EQ("0:c;1:d", Files("esbT.dbf"));
    // Only (5, 5) and (7, 1) are left, as 0 and 1. The last is taken first, so no number shifts
    // between the two calls; a further removal from the empty layer then gives 1 and a message.
    ASSERT_EQ(0, EsborraPunt(pnt.c_str(), 1, nullptr, &idx));
    ASSERT_EQ(0, EsborraPunt(pnt.c_str(), 0, nullptr, &idx));
    EXPECT_EQ(48u, Pnt("esb").size());
    EXPECT_EQ("", Files("esbT.dbf"));
    EXPECT_EQ(1, EsborraPunt(pnt.c_str(), 0, nullptr, &idx));
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::T_Nombre_objectes_grafics)));
    AlliberaIndexPunts(&idx);

    // With heights every remaining point keeps its list.
    std::string p3 = Genera("esb3", "[(1, 1), (3, 2), (5, 5)]", "[(-1, [4.0]), (-2, [1.0, 9.0]), (-1, [7.0])]");
    ASSERT_EQ(0, CarregaIndexPunts(p3.c_str(), &idx));
    ASSERT_EQ(0, EsborraPunt(p3.c_str(), 1, nullptr, &idx));
    INDEX_PUNTS fresc;
    ASSERT_EQ(0, CarregaIndexPunts(p3.c_str(), &fresc));
    ASSERT_EQ(2u, fresc.n_punts);
    std::string d = Pnt("esb3");
    double z0, z1;
    // Each list is reached through the offset in its record, as a reader would do it, so the check
    // holds wherever the lists ended up. The old points 0 and 2 are now 0 and 1, with heights 4
    // and 7.
    memcpy(&z0, d.data() + fresc.punts_3d[0].offset_z, 8);
    memcpy(&z1, d.data() + fresc.punts_3d[1].offset_z, 8);
    EXPECT_EQ(4.0, z0);
    EXPECT_EQ(7.0, z1);
    AlliberaIndexPunts(&fresc);
    ComprovaIndex(p3, idx);
    AlliberaIndexPunts(&idx);
}

TEST_F(PuntsEdicioTest, PlainMoveRewritesSixteenBytesAndMovesTheEntry)
{
    std::string pts = "[(0, 0), (1, 1), (2, 2), (3, 3), (4, 4), (5, 5), (6, 6), (7, 7), (8, 8), (9, 9)]";
    std::string pnt = Genera("mou", pts, "None", "[]", 0x01);
    std::string abans = Pnt("mou");
    INDEX_PUNTS idx{};
    ASSERT_EQ(0, CarregaIndexPunts(pnt.c_str(), &idx));
    PUNT_2D nou{20, -1};
    // Without options the move skips the duplicate test, so flag 0x01, which vouches that no two
    // points coincide, has to be cleared.
    ASSERT_EQ(0, MouPunt(pnt.c_str(), 3, &nou, nullptr, 0, nullptr, &idx, nullptr));
    std::string d = Pnt("mou");
    ASSERT_EQ(abans.size(), d.size());
    EXPECT_EQ(0, d[7] & 0x01);
    // Point 3 lies at 48 + 3 * 16 = 96 and ends at 112. The 48 bytes from 48 are points 0 to 2 and
    // those from 112 are points 4 to 9; neither part may change.
    EXPECT_EQ(abans.substr(48, 48), d.substr(48, 48));
    EXPECT_EQ(abans.substr(112), d.substr(112));
    double xy[2], env[4];
    memcpy(xy, d.data() + 96, 16);
    memcpy(env, d.data() + 8, 32);
    EXPECT_EQ(20.0, xy[0]);
    // The envelope takes in (20, -1): maximum x goes from 9 to 20 and minimum y from 0 to -1,
    // while the other two limits stay.
    EXPECT_EQ((std::vector<double>{0, 20, -1, 9}), std::vector<double>(env, env + 4));
    ComprovaIndex(pnt, idx);
    AlliberaIndexPunts(&idx);
}

TEST_F(PuntsEdicioTest, MergingSevenIntoTwoLowersTheLaterPoints)
{
    std::string pts = "[(0, 0), (1, 1), (2, 2), (3, 3), (4, 4), (5, 5), (6, 6), (7, 7), (8, 8), (9, 9)]";
    std::string h = "[";
    for (int k = 0; k < 10; k++)
        h += "(-1, [" + std::to_string(10.0 * k) + "]),";
    h += "]";
    // Point 7's records: one equal to point 2's once renumbered, one new.
    std::string pnt = Genera("fus", pts, h,
                             "[(1, 'b'), (2, 'c'), (7, 'c'), (7, 'x'), (8, 'y'), (9, 'z')]", 0x01);
    INDEX_PUNTS idx{};
    ASSERT_EQ(0, CarregaIndexPunts(pnt.c_str(), &idx));
    OPCIONS_EDICIO o{{OPCIO_EDICIO_PUNT_UNIC, 0, 0}};
    PUNT_2D sobre{2, 2};
    // Result 1 tells the caller that the point was merged and the count went down. Point 2 stays
    // and takes height 70 after its own 20; points 8 and 9 become 7 and 8. Of the records of point
    // 7, the "c" would repeat that of point 2 and is dropped, while "x" follows it.
    ASSERT_EQ(1, MouPunt(pnt.c_str(), 7, &sobre, nullptr, 0, nullptr, &idx, &o));
    EXPECT_EQ(Esperat("[(0, 0), (1, 1), (2, 2), (3, 3), (4, 4), (5, 5), (6, 6), (8, 8), (9, 9)]",
                      "[(-1, [0.0]), (-1, [10.0]), (-2, [20.0, 70.0]), (-1, [30.0]), (-1, [40.0]), (-1, [50.0]), "
                      "(-1, [60.0]), (-1, [80.0]), (-1, [90.0])]",
                      0x01),
              Pnt("fus"));
    EXPECT_EQ("1:b;2:c;2:x;7:y;8:z", Files("fusT.dbf"));
    ComprovaIndex(pnt, idx);

    // A height already present (within single precision) is not added again; a new one widens
    // the point's and the layer's range.
    PUNT_2D a3{3, 3};
    double z[] = {30.000001, -5};
    // Heights passed in the call stand in for those of the moved point, so its own 10 is lost.
    // Only -5 is added to the 30 of point 3, which then drops to number 2 because point 1 is gone.
    ASSERT_EQ(1, MouPunt(pnt.c_str(), 1, &a3, z, 2, nullptr, &idx, &o));
    EXPECT_EQ(Esperat("[(0, 0), (2, 2), (3, 3), (4, 4), (5, 5), (6, 6), (8, 8), (9, 9)]",
                      "[(-1, [0.0]), (-2, [20.0, 70.0]), (-2, [30.0, -5.0]), (-1, [40.0]), (-1, [50.0]), "
                      "(-1, [60.0]), (-1, [80.0]), (-1, [90.0])]",
                      0x01),
              Pnt("fus"));
    // Point 3 had no record: point 1's goes to its sorted place.
    EXPECT_EQ("1:c;1:x;2:b;6:y;7:z", Files("fusT.dbf"));

    // A free place: a plain move, result 0, flag 0x01 kept.
    PUNT_2D lliure{50, 50};
    ASSERT_EQ(0, MouPunt(pnt.c_str(), 0, &lliure, nullptr, 0, nullptr, &idx, &o));
    EXPECT_EQ(0x01, Pnt("fus")[7] & 0x01);
    // No new place: the point's own heights replaced, result 1; later lists move.
    double z2[] = {1, 2, 3};
    // With no destination nothing is merged, although the result is 1 as for a merge; a caller
    // cannot tell from it alone that the number of points fell. Heights 20 and 70 give way to
    // three values, so the lists after it shift by eight bytes.
    ASSERT_EQ(1, MouPunt(pnt.c_str(), 1, nullptr, z2, 3, nullptr, &idx, &o));
    // The envelope only grows: compared apart.
    auto sense_env = [](const std::string &s) { return s.substr(0, 8) + s.substr(40); };
    EXPECT_EQ(sense_env(Esperat("[(50, 50), (2, 2), (3, 3), (4, 4), (5, 5), (6, 6), (8, 8), (9, 9)]",
                                "[(-1, [0.0]), (-3, [1.0, 2.0, 3.0]), (-2, [30.0, -5.0]), (-1, [40.0]), "
                                "(-1, [50.0]), (-1, [60.0]), (-1, [80.0]), (-1, [90.0])]",
                                0x01)),
              sense_env(Pnt("fus")));
    ComprovaIndex(pnt, idx);
    AlliberaIndexPunts(&idx);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(PuntsEdicioTest, TargetWithoutRecordsTakesTheMovedPointsAtItsPlace)
{
    std::string pnt = Genera("sense", "[(0, 0), (1, 1), (2, 2), (3, 3)]", "None", "[(0, 'a'), (3, 'd')]");
    INDEX_PUNTS idx{};
    ASSERT_EQ(0, CarregaIndexPunts(pnt.c_str(), &idx));
    OPCIONS_EDICIO o{{OPCIO_EDICIO_PUNT_UNIC, 0, 0}};
    PUNT_2D sobre{1, 1};
    // Row "d" takes identifier 1, the number of the point that stays, and not 3; the records of
    // the moved point are kept even though the target has none to join.
    ASSERT_EQ(1, MouPunt(pnt.c_str(), 3, &sobre, nullptr, 0, nullptr, &idx, &o));
    EXPECT_EQ("0:a;1:d", Files("senseT.dbf"));
    ComprovaIndex(pnt, idx);
    AlliberaIndexPunts(&idx);
}

TEST_F(PuntsEdicioTest, LayerHeightRange)
{
    // The value -1e300 stands for no height. A range holding it is replaced by the first real
    // heights, a list of nothing else leaves it as it was, and among real ones it is skipped: 2 to
    // 4 with {-1e300, 9, 1} gives 1 to 9, not -1e300 to 9.
    struct CAS
    {
        double min, max;
        std::vector<double> z;
        double min_esperat, max_esperat;
    } casos[] = {
        {-1e300, -1e300, {5, 7}, 5, 7},
        {-1e300, -1e300, {-1e300}, -1e300, -1e300},
        {2, 4, {-1e300, 9, 1}, 1, 9},
        {2, 4, {3}, 2, 4},
    };
    for (const CAS &c : casos)
    {
        std::string pnt = Genera("rang", "[(0, 0)]", "[(-1, [1.0])]");
        {
            // Puts the range of the case in place of the one the generator worked out. With one
            // point the layer's height block starts at 64 and the two limits at 80. The file is
            // closed before the index is loaded, so that the load sees these values.
            FILE *f = fopen((dir / "capa" / "rang.pnt").c_str(), "r+b");
            fseek(f, 80, SEEK_SET);
            fwrite(&c.min, 8, 1, f);
            fwrite(&c.max, 8, 1, f);
            fclose(f);
        }
        INDEX_PUNTS idx{};
        ASSERT_EQ(0, CarregaIndexPunts(pnt.c_str(), &idx));
        FILE *f = fopen((dir / "capa" / "rang.pnt").c_str(), "r+b");
        EXPECT_EQ(0, ActualitzaRangZCapaPunts(f, c.z.data(), static_cast<int32_t>(c.z.size()), &idx));
        // Closing writes out what is still buffered; the file is read again just below.
        fclose(f);
        std::string d = Pnt("rang");
        double r[2];
        memcpy(r, d.data() + 80, 16);
        EXPECT_EQ(c.min_esperat, r[0]) << Llista(c.z);
        EXPECT_EQ(c.max_esperat, r[1]) << Llista(c.z);
        AlliberaIndexPunts(&idx);
    }
}

// Additions, plain and merging moves, new heights and removals, on a 2D and a 3D layer: after each
// step the caller's index (entries and height records) equals a fresh load, and every height list
// reads back from its record.
TEST_F(PuntsEdicioTest, IndexFindsEveryPointAfterMixedMoves)
{
    for (bool tres_d : {false, true})
    {
        SCOPED_TRACE(tres_d ? "3D" : "2D");
        std::string pts = "[", h = "[";
        // A grid of 6 by 5 places. The new positions are drawn from 8 by 7, which covers it and
        // leaves free places around, so moves can both land on points and miss them.
        for (int k = 0; k < 30; k++)
        {
            pts += "(" + std::to_string(k % 6) + ", " + std::to_string(k / 6) + "),";
            h += "(-1, [" + std::to_string(k) + ".0]),";
        }
        pts += "]";
        h += "]";
        std::string pnt = Genera(tres_d ? "mix3" : "mix", pts, tres_d ? h : "None");
        INDEX_PUNTS idx{};
        ASSERT_EQ(0, CarregaIndexPunts(pnt.c_str(), &idx));
        // A fixed seed, so a failure comes back at the same step in every run.
        std::mt19937 g(7);
        OPCIONS_EDICIO fusio{{OPCIO_EDICIO_PUNT_UNIC, 0, 0}};
        // Stops at one point, so that a removal never empties the layer and the remainder by
        // n_punts below is never by zero.
        for (int pas = 0; pas < 40 && idx.n_punts > 1; pas++)
        {
            uint32_t i = g() % idx.n_punts;
            // Braces fix the order of the two draws, x before y, so the sequence does not depend
            // on the compiler. The next line then draws zero, one or two equal heights.
            PUNT_2D nou{static_cast<double>(g() % 8), static_cast<double>(g() % 7)};
            std::vector<double> z(g() % 3, static_cast<double>(pas) + 0.5);
            const double *pz = z.empty() ? nullptr : z.data();
            // Mode 3 adds; mode 2 removes on every third step and otherwise moves; 0 and 1 move.
            // Mode 0 moves without the duplicate test and the others merge. Every fifth step has
            // no destination and touches only the heights. A move may answer 0 or 1, and just 2 is
            // an error.
            int mode = g() % 4;
            if (mode == 3)
                ASSERT_EQ(0, AfegeixPunt(pnt.c_str(), &nou, pz, static_cast<uint32_t>(z.size()), nullptr, 0, nullptr,
                                         &idx, nullptr));
            else if (mode == 2 && pas % 3 == 0)
                ASSERT_EQ(0, EsborraPunt(pnt.c_str(), i, nullptr, &idx));
            else
                ASSERT_NE(2, MouPunt(pnt.c_str(), i, pas % 5 == 0 ? nullptr : &nou, pz, static_cast<uint32_t>(z.size()),
                                     nullptr, &idx, mode ? &fusio : nullptr));
            ComprovaIndex(pnt, idx);
            // A failed assertion inside ComprovaIndex returns from there only; without this the
            // edits would go on with a wrong index. Leaving by break still frees it.
            if (HasFatalFailure()) break;
        }
        AlliberaIndexPunts(&idx);
        EXPECT_TRUE(Caixes().empty());
    }
}
