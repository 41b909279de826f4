// The extent of a package from its main map's view, or from the layers of the unpacked package.
#include "kxz_packages.h"

#include "general/paths.h"
#include "kxz/package_extent.h"
#include "vector/layer_extents.h"

#include <algorithm>

using namespace kxztest;

namespace
{
const double BUIT = 2.9e+301;

class EnvolupantPaquet : public KxzTest
{
  protected:
    fs::path tmp, font;

    void SetUp() override
    {
        KxzTest::SetUp();
        tmp = dir / "tmp";
        font = dir / "font";
        fs::create_directories(tmp);
        fs::create_directories(font);
        FixaDirectoriTemporal((Windows(tmp) + "\\").c_str());
    }

    void TearDown() override
    {
        OblidaDirectoriTemporal();
        KxzTest::TearDown();
    }

    // A member from a text written into the source folder.
    MEMBRE_PROVA Membre(const std::string &nom, const std::string &text, uint8_t principal = 0)
    {
        EscriuFitxer(font / nom, text);
        return {nom, font / nom, MODE_CAMI_SEGUR_3, principal};
    }

    static std::string Extent(double minx, double maxx, double miny, double maxy)
    {
        char t[200];
        snprintf(t, sizeof t,
                 "[VERSIO]\r\nVersMetaDades=4\r\n[EXTENT]\r\nMinX=%g\r\nMaxX=%g\r\nMinY=%g\r\nMaxY=%g\r\n",
                 minx, maxx, miny, maxy);
        return t;
    }

    fs::path Paquet(const std::vector<MEMBRE_PROVA> &membres)
    {
        const fs::path p = dir / "p.kxz";
        EXPECT_EQ(0, EscriuPaquet(p, membres));
        return p;
    }

    std::vector<double> Envolupant(const fs::path &paquet, int esperat = 0)
    {
        ENVOLUPANT e;
        EXPECT_EQ(esperat,
                  DonaEnvolupantPaquet(&e, Windows(paquet).c_str(), nullptr, nullptr, nullptr, nullptr));
        EXPECT_TRUE(fs::is_empty(tmp)) << "a temporary copy was left";
        return {e.MinX, e.MaxX, e.MinY, e.MaxY};
    }

    // The empty table of a point file, as the unpacking of a map looks for it.
    MEMBRE_PROVA Taula(const std::string &nom)
    {
        const fs::path p = font / nom;
        if (!fs::exists(p)) EXPECT_EQ(0, Executa("dbfcreate " + Cometes(p) + " -n ID 5 0"));
        return {nom, p, MODE_CAMI_SEGUR_3, 0};
    }

    // Layer files with their extents: vector files and rasters.
    std::vector<MEMBRE_PROVA> Capes()
    {
        return {Taula("v1T.dbf"),
                Taula("v2T.dbf"),
                Taula("v4T.dbf"),
                Membre("v1.pnt", "points"),
                Membre("v1T.rel", Extent(0, 10, 0, 10)),
                Membre("v2.pnt", "points"),
                Membre("v2T.rel", Extent(-5, 1, 2, 3)),
                Membre("v4.pnt", "points"),
                Membre("v4T.rel", Extent(-1000, 1000, -1000, 1000)),
                Membre("r.img", "raster"),
                Membre("rI.rel", Extent(100, 200, 50, 60)),
                Membre("c.img", "red band"),
                Membre("cI.rel", Extent(-900, 900, -900, 900))};
    }
};

TEST_F(EnvolupantPaquet, AValidViewIsTheExtentAndTheLayersAreNotRead)
{
    auto membres = Capes();
    membres.push_back(Membre("m.kxm",
                             "[VISTA_GENERAL]\r\nMinX=1.5\r\nMaxX=2.5\r\nMinY=-3\r\nMaxY=4\r\n"
                             "[VECTOR_1]\r\nFitxer=v4.pnt\r\n",
                             1));
    EXPECT_EQ((std::vector<double>{1.5, 2.5, -3, 4}), Envolupant(Paquet(membres)));
    EXPECT_TRUE(TextsCaixes().empty());
}

TEST_F(EnvolupantPaquet, ViewsThatAreNotValidAreMergedWithTheLayers)
{
    struct CAS
    {
        const char *mapa;
        std::vector<double> esperat;
    } casos[] = {
        // No MaxX: MinX is emptied too; y keeps what the view gave.
        {"[VISTA_GENERAL]\r\nMinX=-50\r\nMinY=-20\r\nMaxY=5\r\n[VECTOR_1]\r\nFitxer=v1.pnt\r\n",
         {0, 10, -20, 10}},
        // Vector layers up to the first blank one, never past it.
        {"[VECTOR_1]\r\nFitxer=v1.pnt\r\n[VECTOR_2]\r\nFitxer=v2.pnt\r\n[VECTOR_3]\r\nFitxer= \r\n"
         "[VECTOR_4]\r\nFitxer=v4.pnt\r\n",
         {-5, 10, 0, 10}},
        {"[RASTER_1]\r\nFitxer=r.img\r\n[VECTOR_1]\r\nFitxer=v1.pnt\r\n", {0, 200, 0, 60}},
        {"[RASTER_RGB_1]\r\nFitxerR=c.img\r\n", {-900, 900, -900, 900}},
        // A layer that cannot be read is skipped.
        {"[VECTOR_1]\r\nFitxer=missing.arc\r\n[VECTOR_2]\r\nFitxer=v2.pnt\r\n", {-5, 1, 2, 3}},
        {"[VISTA_GENERAL]\r\nMaxX=3\r\n", {BUIT, 3, BUIT, -BUIT}},
    };
    for (const CAS &c : casos)
    {
        auto membres = Capes();
        membres.push_back(Membre("m.kxm", c.mapa, 1));
        EXPECT_EQ(c.esperat, Envolupant(Paquet(membres))) << c.mapa;
    }
    // Only the layer that is not in the package is reported (by the unpacking of its map).
    for (const std::string &t : TextsCaixes())
        EXPECT_NE(std::string::npos, t.find("missing")) << t;
}

TEST_F(EnvolupantPaquet, AColourCompositeAfterARasterIsRefusedInLaterMapsToo)
{
    for (bool dos_mapes : {false, true})
    {
        auto membres = Capes();
        if (dos_mapes)
        {
            membres.push_back(Membre("a.kxm", "[RASTER_1]\r\nFitxer=r.img\r\n", 1));
            membres.push_back(Membre("b.kxm", "[RASTER_RGB_1]\r\nFitxerR=c.img\r\n", 1));
        }
        else
            membres.push_back(
                Membre("m.kxm", "[RASTER_1]\r\nFitxer=r.img\r\n[RASTER_RGB_1]\r\nFitxerR=c.img\r\n", 1));
        KxGravadoraBuida();
        EXPECT_EQ((std::vector<double>{100, 200, 50, 60}), Envolupant(Paquet(membres))) << dos_mapes;
        EXPECT_EQ(
            (std::vector<std::string>{
                "A RASTER_RGB_1 section cannot be combined with a RASTER_1 section in the same .kxm file."}),
            TextsCaixes())
            << dos_mapes;
    }
}

TEST_F(EnvolupantPaquet, ALayerNamedOutsideThePackageIsNotRead)
{
    // A file outside the temporary folder that a packed map names must not be read, nor touched.
    EscriuFitxer(dir / "fora.arc", "arcs");
    EscriuFitxer(dir / "foraA.rel", Extent(-7, 7, -7, 7));
    const std::string absolut = Windows(dir / "fora.arc");
    for (const std::string &nom : {std::string("..\\fora.arc"), absolut})
    {
        auto membres = Capes();
        membres.push_back(
            Membre("m.kxm", "[VECTOR_1]\r\nFitxer=" + nom + "\r\n[VECTOR_2]\r\nFitxer=v2.pnt\r\n", 1));
        EXPECT_EQ((std::vector<double>{-5, 1, 2, 3}), Envolupant(Paquet(membres))) << nom;
    }
    EXPECT_TRUE(fs::exists(dir / "foraA.rel"));
}

TEST_F(EnvolupantPaquet, PackagesThatGiveNoExtent)
{
    EXPECT_EQ((std::vector<double>{BUIT, -BUIT, BUIT, -BUIT}), Envolupant(dir / "absent.kxz", 1));
    ASSERT_EQ(1u, TextsCaixes().size());
    EXPECT_NE(std::string::npos, TextsCaixes()[0].find("absent.kxz"));
    KxGravadoraBuida();
    // The map is there, but not marked as main document; a main document that is no map.
    Envolupant(Paquet({Membre("m.kxm", "[VISTA_GENERAL]\r\nMinX=1\r\nMaxX=2\r\nMinY=1\r\nMaxY=2\r\n")}), 1);
    Envolupant(Paquet({Membre("v1.arc", "arcs", 1), Membre("v1T.rel", Extent(0, 1, 0, 1))}), 1);
    EscriuFitxer(dir / "brossa.kxz", std::string("not a package at all"));
    Envolupant(dir / "brossa.kxz", 1);
}

TEST_F(EnvolupantPaquet, TheExtentDispatcherMeasuresPackages)
{
    auto membres = Capes();
    membres.push_back(Membre("m.kxm", "[VECTOR_1]\r\nFitxer=v1.pnt\r\n[VECTOR_2]\r\nFitxer=v2.pnt\r\n", 1));
    const fs::path p = Paquet(membres);
    ENVOLUPANT e;
    ASSERT_EQ(0, LlegeixEnvolupantCapa(&e, Windows(p).c_str()));
    EXPECT_EQ((std::vector<double>{-5, 10, 0, 10}), (std::vector<double>{e.MinX, e.MaxX, e.MinY, e.MaxY}));
    EXPECT_TRUE(fs::is_empty(tmp));
    EXPECT_TRUE(TextsCaixes().empty()) << TextsCaixes()[0];
}
} // namespace
