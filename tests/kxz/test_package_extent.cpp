// The extent of a package from its main map's view, or from the layers of the unpacked package.
#include "kxz_packages.h"

#include "general/library_state.h"
#include "general/paths.h"
#include "refsys/refsys_tables.h"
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
        if (!fs::exists(p))
        {
            EXPECT_EQ(0, Executa("dbfcreate " + Cometes(p) + " -n ID 5 0"));
        }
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
    // A component of dots, or of a dot and a blank, loses them on the way to the file: the ".."
    // after it climbs one level more than the text shows.
    for (const std::string &nom :
         {std::string("..\\fora.arc"), absolut, std::string("a\\...\\..\\..\\fora.arc"),
          std::string("a\\. \\..\\..\\fora.arc")})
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

namespace
{
class SistemaPaquet : public EnvolupantPaquet
{
  protected:
    // The shipped reference-system tables give the official identifiers.
    void SetUp() override
    {
        EnvolupantPaquet::SetUp();
        TancaTaulesSistRef();
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = strdup(Windows(KX_DATA_DIR).c_str());
    }
    void TearDown() override
    {
        TancaTaulesSistRef();
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = nullptr;
        EnvolupantPaquet::TearDown();
    }

    static std::string Sistema(const std::string &id)
    {
        return "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\nHorizontalSystemIdentifier=" + id + "\r\n";
    }

    struct RESPOSTA
    {
        int resultat;
        std::string sistema;
        std::vector<double> env;
    };

    RESPOSTA Resposta(const fs::path &paquet, bool vol_sistema = true, bool vol_env = true)
    {
        char sistema[80] = "brossa";
        ENVOLUPANT e{1, 2, 3, 4};
        RESPOSTA r;
        r.resultat = DonaSistemaReferenciaPaquet(vol_sistema ? sistema : nullptr, vol_env ? &e : nullptr,
                                                 Windows(paquet).c_str(), nullptr, nullptr, nullptr, nullptr);
        r.sistema = vol_sistema ? sistema : "-";
        r.env = {e.MinX, e.MaxX, e.MinY, e.MaxY};
        EXPECT_TRUE(fs::is_empty(tmp)) << "a temporary copy was left";
        return r;
    }
};

TEST_F(SistemaPaquet, FromTheMapAndFromItsFirstLayer)
{
    const std::string vista = "[VISTA_GENERAL]\r\nMinX=1\r\nMaxX=2\r\nMinY=3\r\nMaxY=4\r\n";
    struct CAS
    {
        const char *nom;
        std::string mapa;
        std::vector<std::pair<std::string, std::string>> capes; // name and text; "" a table
        RESPOSTA esperat;
    } casos[] = {
        // The map answers both: no layer is needed.
        {"map",
         vista + Sistema("ED50-UTM31") + "[VECTOR_1]\r\nFitxer=absent.pnt\r\n",
         {},
         {0, "ED50-UTM31", {1, 2, 3, 4}}},
        // The view is valid, the system comes from the first vector layer's ".rel".
        {"points",
         vista + "[VECTOR_1]\r\nFitxer=v1.pnt\r\n",
         {{"v1.pnt", "points"}, {"v1T.dbf", ""}, {"v1T.rel", Extent(0, 10, 0, 10) + Sistema("WGS84-UTM31")}},
         {0, "WGS84-UTM31", {1, 2, 3, 4}}},
        // No view: the layer's extent.
        {"points, no view",
         Sistema("ED50") + "[VECTOR_1]\r\nFitxer=v1.pnt\r\n",
         {{"v1.pnt", "points"}, {"v1T.dbf", ""}, {"v1T.rel", Extent(0, 10, 0, 10) + Sistema("WGS84")}},
         {0, "ED50", {0, 10, 0, 10}}},
        // A raster layer before any colour composite, with its band section naming it.
        {"raster",
         "[RASTER_1]\r\nFitxer=r.img\r\n[RASTER_RGB_1]\r\nFitxerR=c.img\r\n",
         {{"r.img", "raster"},
          {"rI.rel",
           Extent(100, 200, 50, 60) + Sistema("LAEA") + "[ATTRIBUTE_DATA:1]\r\nNomFitxer=r.img\r\n"}},
         {0, "LAEA", {100, 200, 50, 60}}},
        // A web layer has no files: its "CRS" is the system, in its official form.
        {"web layer",
         "[CAPA_WMS_1]\r\nCRS=EPSG:4326\r\n",
         {},
         {0, "lat/long-WGS84", {BUIT, -BUIT, BUIT, -BUIT}}},
        // The ".rel" names a parent metadata file that the package holds.
        {"parent",
         "[VECTOR_1]\r\nFitxer=v1.pnt\r\n",
         {{"v1.pnt", "points"},
          {"v1T.dbf", ""},
          {"v1T.rel", Extent(0, 10, 0, 10) + "[METADADES]\r\nparentIdentifierFile1=pare.rel\r\n"},
          {"pare.rel", Sistema("ETRS89")}},
         {0, "ETRS89", {0, 10, 0, 10}}},
        // A parent that is not in the package, and a blank one: nothing is found, nothing fails.
        {"parent absent",
         "[VECTOR_1]\r\nFitxer=v1.pnt\r\n",
         {{"v1.pnt", "points"},
          {"v1T.dbf", ""},
          {"v1T.rel", Extent(0, 10, 0, 10) + "[METADADES]\r\nparentIdentifierFile1=other.rel\r\n"}},
         {0, "", {0, 10, 0, 10}}},
        // No layer key at all; a layer whose ".rel" is not in the package.
        {"no layer", "[VECTOR_1]\r\nFitxer= \r\n", {}, {1, "", {BUIT, -BUIT, BUIT, -BUIT}}},
        {"no .rel",
         "[VECTOR_1]\r\nFitxer=v1.pnt\r\n",
         {{"v1.pnt", "points"}},
         {1, "", {BUIT, -BUIT, BUIT, -BUIT}}},
    };
    for (CAS &c : casos)
    {
        std::vector<MEMBRE_PROVA> membres;
        for (const auto &[nom, text] : c.capes)
            membres.push_back(text.empty() ? Taula(nom) : Membre(nom, text));
        membres.push_back(Membre("m.kxm", c.mapa, 1));
        const RESPOSTA r = Resposta(Paquet(membres));
        EXPECT_EQ(c.esperat.resultat, r.resultat) << c.nom;
        EXPECT_EQ(c.esperat.sistema, r.sistema) << c.nom;
        EXPECT_EQ(c.esperat.env, r.env) << c.nom;
    }
}

TEST_F(SistemaPaquet, LayerPackagesOfPolygonsAndNodesAnswerThroughTheirArcs)
{
    const std::vector<MEMBRE_PROVA> arcs = {Membre("t.arc", "arcs"),
                                            Membre("tA.rel", Extent(0, 5, 0, 5) + Sistema("UTM-30N"))};
    {
        auto m = arcs;
        m.push_back(Membre("t.nod", "nodes", 1));
        m.push_back(Membre("tN.rel", Extent(0, 5, 0, 5)));
        EXPECT_EQ((RESPOSTA{0, "UTM-30N", {0, 5, 0, 5}}.sistema), Resposta(Paquet(m)).sistema);
    }
    {
        auto m = arcs;
        m.push_back(Membre("s.pol", "polygons", 1));
        m.push_back(
            Membre("sP.rel", Extent(1, 4, 1, 4) + "[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=t.arc\r\n"));
        const RESPOSTA r = Resposta(Paquet(m));
        EXPECT_EQ(0, r.resultat);
        EXPECT_EQ("UTM-30N", r.sistema);
        EXPECT_EQ((std::vector<double>{1, 4, 1, 4}), r.env);
    }
    {
        // Only the extent: the layer's ".rel" is extracted, read and deleted again.
        auto m = arcs;
        m.push_back(Membre("p.pnt", "points", 1));
        m.push_back(Membre("pT.rel", Extent(-1, 1, -2, 2)));
        const RESPOSTA r = Resposta(Paquet(m), false, true);
        EXPECT_EQ(0, r.resultat);
        EXPECT_EQ((std::vector<double>{-1, 1, -2, 2}), r.env);
    }
    // Nothing asked: nothing is opened.
    EXPECT_EQ(
        0, DonaSistemaReferenciaPaquet(nullptr, nullptr, "absent.kxz", nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(TextsCaixes().empty()) << TextsCaixes()[0];
}

TEST_F(SistemaPaquet, NamesInAPackedMapStayInTheTemporaryFolder)
{
    // A file outside that a packed map names is never read, overwritten or deleted.
    EscriuFitxer(dir / "foraT.rel", Sistema("OUTSIDE"));
    EscriuFitxer(dir / "fora.pnt", std::string("points"));
    for (const char *nom : {"..\\fora.pnt", "a\\...\\..\\..\\fora.pnt", "a\\.. \\..\\..\\fora.pnt"})
    {
        SCOPED_TRACE(nom);
        auto m = std::vector<MEMBRE_PROVA>{Membre("m.kxm", std::string("[VECTOR_1]\r\nFitxer=") + nom + "\r\n", 1)};
        const RESPOSTA r = Resposta(Paquet(m));
        EXPECT_EQ(1, r.resultat);
        EXPECT_EQ("", r.sistema);
        EXPECT_EQ(Sistema("OUTSIDE"), Text(LlegeixFitxer(dir / "foraT.rel")));
        EXPECT_TRUE(fs::exists(dir / "fora.pnt"));
    }
}
// An ASCII vector layer is documented by a text file read for its "ref. system" line; nothing else
// of it is read, so the extent is only the map's view, and its copy is deleted like any other.
TEST_F(SistemaPaquet, AsciiVectorLayersAnswerThroughTheirDocumentationLine)
{
    const std::string doc = "title      : Rivers\r\nref. system : ED50-UTM31\r\nref. system : second\r\n";
    const std::string vista = "[VISTA_GENERAL]\r\nMinX=1\r\nMaxX=2\r\nMinY=3\r\nMaxY=4\r\n";
    struct CAS
    {
        const char *nom;
        std::vector<std::pair<std::string, std::string>> membres; // name and text, the main one first
        RESPOSTA esperat;
    } casos[] = {
        {"map with a view",
         {{"m.kxm", vista + "[VECTOR_1]\r\nFitxer=v.vec\r\n"}, {"v.vec", "vectors"}, {"vV.rel", doc}},
         {0, "ED50-UTM31", {1, 2, 3, 4}}},
        {"map without a view",
         {{"m.kxm", "[VECTOR_1]\r\nFitxer=v.vec\r\n"}, {"v.vec", "vectors"}, {"vV.rel", doc}},
         {0, "ED50-UTM31", {BUIT, -BUIT, BUIT, -BUIT}}},
        {"layer package",
         {{"v.vec", "vectors"}, {"vV.rel", doc}},
         {0, "ED50-UTM31", {BUIT, -BUIT, BUIT, -BUIT}}},
        // A file without the line gives no system and no failure; one not packed fails.
        {"no line",
         {{"v.vec", "vectors"}, {"vV.rel", "title      : Rivers\r\n"}},
         {0, "", {BUIT, -BUIT, BUIT, -BUIT}}},
        {"not packed", {{"v.vec", "vectors"}}, {1, "", {BUIT, -BUIT, BUIT, -BUIT}}},
    };
    for (CAS &c : casos)
    {
        std::vector<MEMBRE_PROVA> membres;
        for (const auto &[nom, text] : c.membres)
            membres.push_back(Membre(nom, text, membres.empty() ? 1 : 0));
        const RESPOSTA r = Resposta(Paquet(membres));
        EXPECT_EQ(c.esperat.resultat, r.resultat) << c.nom;
        EXPECT_EQ(c.esperat.sistema, r.sistema) << c.nom;
        EXPECT_EQ(c.esperat.env, r.env) << c.nom;
    }
    EXPECT_TRUE(TextsCaixes().empty()) << TextsCaixes()[0];
}
} // namespace
