// Points and lines combined with a polygon layer: a 2 x 2 grid of unit squares (NOM "e1" to "e4"),
// points inside two of them and a line across one boundary, with the attributes carried both
// ways; the refusals of the drivers.
#include "transfer_fixture.h"

#include "general/message_format.h"
#include "topogen/topology_drivers.h"

namespace kxtopogen
{
namespace
{
// The tests build their inputs with Capes(), run a driver on paths in the test's folder and read
// the result table back through Files() as text, so a table can be compared with, or searched in,
// one string.
class CombinacioCapesTest : public TransferenciaTest
{
  protected:
    std::string Files(const std::string &taula)
    {
        // With raw=True the fields arrive as undecoded, padded bytes; the script decodes and
        // strips them, so a blank field leaves nothing after its bar, as in "0|e0|".
        return Python("from dbfread import DBF\n"
                      "t = DBF(r'" +
                      (dir / taula).string() +
                      "', raw=True, encoding='cp1252')\n"
                      "print('|'.join(t.field_names))\n"
                      "for r in t: print('|'.join(v.decode('cp1252').strip() for v in r.values()))\n");
    }

    void Capes()
    {
        CapaPoligons("g", GRAELLA_TRANSFER);
        CapaPunts("p", "[(0.5, 0.5), (1.5, 1.5)]");
    }
};

TEST_F(CombinacioCapesTest, PointsAndPolygonsBothWays)
{
    Capes();
    std::string p = Nom("p.pnt");
    const char *punts[] = {p.c_str()};
    // The points take the polygon they lie in: point 0 polygon 1, point 1 polygon 3.
    ASSERT_EQ(0, TransfereixAtributsPuntsPoligons(Nom("r.pnt").c_str(), Nom("g.pol").c_str(), punts, 1, 0, 0))
        << (Caixes().empty() ? "" : Caixes().back());
    // Both tables have a NOM field, so the result tells them apart by suffix: _A is the value of
    // the layer being written, _B the one brought from the other layer.
    EXPECT_EQ("ID_GRAFIC|NOM_A|NOM_B\n0|e0|e1\n1|e1|e3\n", Files("rT.dbf"));
    // The polygons take their points.
    ASSERT_EQ(0, TransfereixAtributsPuntsPoligons(Nom("q.pol").c_str(), Nom("g.pol").c_str(), punts, 1, 0, 0))
        << (Caixes().empty() ? "" : Caixes().back());
    // Polygons 2 and 4 hold no point, nor does polygon 0; their records stay, with NOM_B blank.
    EXPECT_EQ("ID_GRAFIC|NOM_A|NOM_B\n0|e0|\n1|e1|e0\n2|e2|\n3|e3|e1\n4|e4|\n", Files("qP.dbf"));
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
}

TEST_F(CombinacioCapesTest, RefusalsOfTheDrivers)
{
    Capes();
    std::string p = Nom("p.pnt"), g = Nom("g.pol");
    const char *dos[] = {p.c_str(), p.c_str()};
    // The driver runs while the arguments are evaluated, so the boxes seen here are its own. A
    // negative `missatge` means a refusal without a box. A failed ASSERT leaves just this lambda,
    // before the boxes are emptied.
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
        KxGravadoraBuida();
    };
    comprova(TransfereixAtributsPuntsPoligons(Nom("r.pnt").c_str(), g.c_str(), dos, 2, 0, 0),
             msg_general::Opcio_no_disponible);
    // No layers at all (a count of 0) is refused silently, while two layers get a message.
    comprova(TransfereixAtributsPuntsPoligons(Nom("r.pnt").c_str(), g.c_str(), dos, 0, 0, 0), -1);
    comprova(TransfereixAtributsPuntsPoligons(Nom("r.shp").c_str(), g.c_str(), dos, 1, 0, 0),
             msg_general::Extensio_incorrecta_no_obrir);
    comprova(CreuaLiniesAmbPoligons(Nom("r.shp").c_str(), g.c_str(), dos, 1, 0, 0, 0),
             msg_general::Extensio_incorrecta_no_obrir);
    comprova(CreuaLiniesAmbPoligons(Nom("r.arc").c_str(), g.c_str(), dos, 0, 0, 0, 0), -1);
    // A refused call must not leave a half-written output behind.
    for (const char *n : {"r.pnt", "r.shp", "r.arc", "rT.dbf"})
        EXPECT_FALSE(fs::exists(dir / n)) << n;
}

TEST_F(CombinacioCapesTest, LinesCrossedWithPolygons)
{
    Capes();
    // Label 1 with two vertices, then the closing "0 0". The line runs from x = 0.5 to 1.5 at y =
    // 0.5 and crosses the side at x = 1.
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

    // The same inputs with a ".pol" output name give a polygon layer.
    ASSERT_EQ(0, CreuaLiniesAmbPoligons(Nom("s.pol").c_str(), g.c_str(), linies, 1, 0, 0, 0))
        << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_TRUE(fs::exists(dir / "s.pol"));
    // rfind with position 0 returns 0 just when the name starts with "MAR", so this demands that
    // no such file is left.
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_NE(0u, e.path().filename().string().rfind("MAR", 0)) << e.path();
}
} // namespace
} // namespace kxtopogen
