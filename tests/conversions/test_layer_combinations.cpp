// Points and lines combined with a polygon layer: a 2 x 2 grid of unit squares (NOM "e1" to "e4"),
// points inside two of them and a line across one boundary, with the attributes carried both
// ways; the refusals of the drivers; the tagged copy of a polygon input of an overlay.
#include "topogen/transfer_fixture.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_open.h"
#include "general/message_format.h"
#include "general/strings.h"
#include "topo/polygon_building.h"
#include "rel/polygon_arc_source.h"
#include "topogen/overlay_tags.h"
#include "conversions/topology_drivers.h"

namespace kxtopogen
{
namespace
{
// Each test calls Capes first, since nothing here builds the layers on its own. The expected
// values rest on both layers: record 0 of the polygon table is the universal polygon (e0), and the
// grid's squares are records 1 to 4.
class CombinacioCapesTest : public TransferenciaTest
{
  protected:
    void Capes()
    {
        // The points are named in their own order, so point 0 is "e0" and point 1 is "e1", names
        // that the polygon table uses too. In a joined row, only the column tells which layer a
        // name comes from.
        CapaPoligons("g", GRAELLA_TRANSFER);
        CapaPunts("p", "[(0.5, 0.5), (1.5, 1.5)]");
    }
};

// One driver serves both directions: the extension of the result chooses which side receives the
// attributes, ".pnt" for the points (table rT.dbf) and ".pol" for the polygons (table qP.dbf).
TEST_F(CombinacioCapesTest, PointsAndPolygonsBothWays)
{
    Capes();
    std::string p = Nom("p.pnt");
    const char *punts[] = {p.c_str()};
    // The points take the polygon they lie in: point 0 polygon 1, point 1 polygon 3.
    ASSERT_EQ(0, TransfereixAtributsPuntsPoligons(Nom("r.pnt").c_str(), Nom("g.pol").c_str(), punts, 1, 0, 0))
        << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ("ID_GRAFIC|NOM_A|NOM_B\n0|e0|e1\n1|e1|e3\n", Files("rT.dbf"));
    // The polygons take their points.
    ASSERT_EQ(0, TransfereixAtributsPuntsPoligons(Nom("q.pol").c_str(), Nom("g.pol").c_str(), punts, 1, 0, 0))
        << (Caixes().empty() ? "" : Caixes().back());
    // Every polygon keeps its row, with NOM_B empty where no point lies inside, the universal
    // polygon included. Row "3|e3|e1" is the reverse of "1|e1|e3" above.
    EXPECT_EQ("ID_GRAFIC|NOM_A|NOM_B\n0|e0|\n1|e1|e0\n2|e2|\n3|e3|e1\n4|e4|\n", Files("qP.dbf"));
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
}

TEST_F(CombinacioCapesTest, RefusalsOfTheDrivers)
{
    Capes();
    std::string p = Nom("p.pnt"), g = Nom("g.pol");
    const char *dos[] = {p.c_str(), p.c_str()};
    // Checks one refusal: the call returns 1 and its last box is the given message, or, with a
    // negative number, there is no box at all.
    auto comprova = [&](int r, int missatge)
    {
        EXPECT_EQ(1, r);
        if (missatge < 0)
        {
            EXPECT_TRUE(Caixes().empty());
        }
        else
        {
            ASSERT_FALSE(Caixes().empty());
            EXPECT_EQ(FormataMissatge(static_cast<uint16_t>(missatge)), Caixes().back());
        }
        // Boxes pile up in the recorder, so it is emptied after each case; otherwise a silent
        // refusal would find the box of the one before.
        KxGravadoraBuida();
    };
    // Two point layers are refused with a message, while a count of zero is refused silently.
    comprova(TransfereixAtributsPuntsPoligons(Nom("r.pnt").c_str(), g.c_str(), dos, 2, 0, 0),
             msg_general::Opcio_no_disponible);
    comprova(TransfereixAtributsPuntsPoligons(Nom("r.pnt").c_str(), g.c_str(), dos, 0, 0, 0), -1);
    comprova(TransfereixAtributsPuntsPoligons(Nom("r.shp").c_str(), g.c_str(), dos, 1, 0, 0),
             msg_general::Extensio_incorrecta_no_obrir);
    comprova(CreuaLiniesAmbPoligons(Nom("r.shp").c_str(), g.c_str(), dos, 1, 0, 0, 0),
             msg_general::Extensio_incorrecta_no_obrir);
    comprova(CreuaLiniesAmbPoligons(Nom("r.arc").c_str(), g.c_str(), dos, 0, 0, 0, 0), -1);
    // A refusal must come before any output is created, the table of r.pnt included.
    for (const char *n : {"r.pnt", "r.shp", "r.arc", "rT.dbf"})
        EXPECT_FALSE(fs::exists(dir / n)) << n;
}

TEST_F(CombinacioCapesTest, LinesCrossedWithPolygons)
{
    Capes();
    Escriu(dir / "l.vec", "1 2\r\n0.5 0.5 NODATA\r\n1.5 0.5 NODATA\r\n0 0\r\n");
    EscriuTextWindows(dir / "l.dvc",
                      "file title  : l\nid type     : long\nfile type   : ascii\nobject type : line\n"
                      "ref. system : plane\nref. units  : ?\nunit dist.  : 1\nmin. X      : 0.5\n"
                      "max. X      : 1.5\nmin. Y      : 0.5\nmax. Y      : 0.5\npos'n error : unknown\n"
                      "resolution  : unknown\n");
    std::string l = Nom("l.vec"), g = Nom("g.pol");
    const char *linies[] = {l.c_str()};
    ASSERT_EQ(0, CreuaLiniesAmbPoligons(Nom("r.arc").c_str(), g.c_str(), linies, 1, 0, 0, 0))
        << (Caixes().empty() ? "" : Caixes().back());
    std::string arcs = Files("rA.dbf");
    EXPECT_NE(std::string::npos, arcs.find("e1")) << arcs;
    EXPECT_NE(std::string::npos, arcs.find("e2")) << arcs;

    // The same inputs with a ".pol" result go through the driver's polygon output.
    ASSERT_EQ(0, CreuaLiniesAmbPoligons(Nom("s.pol").c_str(), g.c_str(), linies, 1, 0, 0, 0))
        << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_TRUE(fs::exists(dir / "s.pol"));
    // rfind from position 0 can match only at the start of the name, so a result of 0 means an
    // entry beginning with "MAR" was left in the folder.
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_NE(0u, e.path().filename().string().rfind("MAR", 0)) << e.path();
}

TEST_F(CombinacioCapesTest, TaggedCopyOfAPolygonInput)
{
    Capes();
    std::string abans = Llegeix(dir / "gP.dbf");
    fs::create_directories(dir / "treball");
    // Room for one tag character and its terminator; the copy fills it in.
    char marca[2] = {0, 0};
    std::string copia = CopiaCapaPolAmbMarca(Nom("g").c_str(), Nom("treball").c_str(), 2, marca);
    ASSERT_FALSE(copia.empty()) << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ(std::string("X"), marca);
    EXPECT_EQ(Nom("treball/g.pol"), copia);
    // The tag in every record but the universal polygon's; the input's table as it was.
    // (read by the library: the long name "X$$$2" sits in the extended header)
    BASE_DADES_XP *bd = ObreDBF(Nom("treball/gP.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    // The two fields of the input's table, plus the tag field added at the end. The 2 passed to
    // the copy is the digit that ends its name.
    ASSERT_EQ(3u, bd->ncamps);
    EXPECT_STREQ("X$$$2", bd->Camp[2].NomCamp);
    std::string valors;
    for (uint32_t r = 0; r < bd->nregistres; r++)
        for (uint32_t c = 1; c < 3; c++)
        {
            char v[64] = {};
            ASSERT_EQ(1, LlegeixCellaDBFObrintFitxer(bd, c, r, v));
            std::string t = v;
            // Cells come padded with blanks. For an all-blank cell find_last_not_of gives npos,
            // and npos + 1 wraps to 0, so the whole string is erased: this is how record 0 yields
            // "e0|".
            t.erase(t.find_last_not_of(' ') + 1);
            valors += t + (c == 2 ? "\n" : "|");
        }
    AlliberaBDXP(bd);
    EXPECT_EQ("e0|\ne1|X\ne2|X\ne3|X\ne4|X\n", valors);
    EXPECT_EQ(abans, Llegeix(dir / "gP.dbf"));
    // The copy names the input's arcs.
    char arcs[MIDA_CAMI];
    ASSERT_NE('\0', *DonaFitxerArcsDePoligons(arcs, copia.c_str()));
    EXPECT_EQ(Nom("g.arc"), std::string(arcs));
}

TEST_F(CombinacioCapesTest, UntaggedPolygonsJoinTheUniversalOne)
{
    // The polygons as polygon building writes them, on the grid's arcs.
    Capes();
    // Layer c is built on the arcs of g and has no arcs of its own, so the removal below must
    // leave g.arc untouched, as checked at the end.
    ASSERT_EQ(0u, CreaPoligonsDesDeArcs(Nom("c.pol").c_str(), Nom("g").c_str(), 0))
        << (Caixes().empty() ? "" : Caixes().back());
    std::string arc_abans = Llegeix(dir / "g.arc");
    fs::create_directories(dir / "treball");
    char marca[2] = {0, 0};
    std::string copia = CopiaCapaPolAmbMarca(Nom("c").c_str(), Nom("treball").c_str(), 0, marca);
    ASSERT_FALSE(copia.empty());
    // Polygon 3 is covered by no input.
    BASE_DADES_XP *bd = ObreDBF(Nom("treball/cP.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    // The table is about to be written, and "r+b" allows updating an existing file without
    // truncating it.
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    char buit[2] = " ";
    // The tag is the last field, so a blank there in record 3 makes polygon 3 the only untagged
    // one besides the universal polygon.
    EscriuCellaDBFObrintFitxer(bd, bd->ncamps - 1, 3, buit);
    AlliberaBDXP(bd);
    ASSERT_EQ(0, EliminaPoligonsSenseMarca(copia.c_str(), marca))
        << (Caixes().empty() ? "" : Caixes().back());
    // Read straight from the file's bytes, so the check does not depend on the library's own
    // reader.
    std::string r = Python("import struct\nd = open(r'" + (dir / "treball" / "c.pol").string() +
                           "', 'rb').read()\nprint(struct.unpack_from('<I', d, 40)[0])\n");
    EXPECT_EQ("4\n", r);
    BASE_DADES_XP *t = ObreDBF(Nom("treball/cP.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, t);
    for (uint32_t c = 0; c < t->ncamps; c++)
        EXPECT_EQ(nullptr, strstr(t->Camp[c].NomCamp, "X$$$")) << t->Camp[c].NomCamp;
    // Five records with the universal polygon, less polygon 3, leave four.
    EXPECT_EQ(4u, t->nregistres);
    AlliberaBDXP(t);
    EXPECT_EQ(arc_abans, Llegeix(dir / "g.arc"));

    // A table without tag fields.
    KxGravadoraBuida();
    // The first call dropped the tag fields, so repeating it on the same copy gives this case: it
    // returns 1 and shows a box containing 1952.
    EXPECT_EQ(1, EliminaPoligonsSenseMarca(copia.c_str(), marca));
    ASSERT_FALSE(Caixes().empty());
    EXPECT_NE(std::string::npos, Caixes().back().find("1952"));
}
} // namespace
} // namespace kxtopogen
