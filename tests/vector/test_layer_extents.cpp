// Extents of vector files, rasters and maps from their metadata, the update of a vector file's
// extent, the writer of map views and the dispatcher by extension (shapefiles included).
#include "vector_fixture.h"

#include "kx_test_full_disk.h"

#include "docrel/vector_doc.h"
#include "general/number_texts.h"
#include "vector/envelope_files.h"
#include "vector/layer_extents.h"

#include <cfloat>
#include <cmath>

using namespace kxvect;

namespace
{
// The empty extent is inverted, with minima at +BUIT and maxima at -BUIT, so merging a real box by
// minimum and maximum replaces all four sides. Rasters differ: a maximum that could not be found
// stays at +BUIT.
const double BUIT = VALOR_ENVOLUPANT_BUIT;

class ExtentsTest : public VectorDocTest
{
  protected:
    void TearDown() override
    {
        // The reset takes no fixture argument, so what it clears lives outside the fixture and
        // would otherwise carry over from one test to the next.
        ReiniciaUsaECWPerJPEG2000();
        VectorDocTest::TearDown();
    }
    // The body follows directly after the [VERSIO] section, so `cos` has to begin with its own
    // section header, or its keys would belong to [VERSIO]. With `versio4` false the header says
    // 3, which the vector reader passes over in favour of older documentation.
    void Rel(const char *nom, const std::string &cos, bool versio4 = true)
    {
        Escriu(dir / nom,
               std::string(versio4 ? "[VERSIO]\r\nVersMetaDades=4\r\n" : "[VERSIO]\r\nVersMetaDades=3\r\n") +
                   cos);
    }
    // Keeps the order of ENVOLUPANT's initialisers, so {1, 2, 3, 4} means X from 1 to 2 and Y from
    // 3 to 4. Expected values in the tables below use the same order.
    static std::vector<double> V(const ENVOLUPANT &e) { return {e.MinX, e.MaxX, e.MinY, e.MaxY}; }
    // The path must be written as the reader reports it: vector messages keep the extension, while
    // the raster message for "nothing.img" ends in plain "nothing".
    std::string MsgSenseMetadades(const std::string &cami)
    {
        return DonaTextMissatge(msg_general::No_puc_obrir_fitxer_metadades) + "\n -> " + cami;
    }
};
} // namespace

TEST_F(ExtentsTest, DefinedValues)
{
    // The no-value is 2.9e301 with either sign. The entry scaled by 1 + 10 * DBL_EPSILON differs
    // from it by about 2 parts in 10^15 and must still count as undefined, so a plain equality
    // test would not do, while 2.8e301 is already an ordinary number.
    const std::pair<double, bool> casos[] = {
        {0, true},
        {-1e300, true},
        {2.9e301, false},
        {-2.9e301, false},
        {2.9e301 * (1 + 10 * DBL_EPSILON), false},
        {2.8e301, true},
        {NAN, false},
        {INFINITY, false},
        {-INFINITY, false},
    };
    for (const auto &[v, definit] : casos)
        EXPECT_EQ(definit, EsValorDefinit(v)) << v;
}

TEST_F(ExtentsTest, VectorFromRelGlobalKeysFirst)
{
    struct CAS
    {
        const char *extent;
        std::vector<double> esperat;
        size_t caixes;
    };
    // Each side is resolved separately. In the first case MinXGlobal=1 beats MinX=5 and
    // MaxYGlobal=40 beats MaxY=4, while MaxX and MinY have only the plain key. A global key
    // holding the no-value falls back silently; one that is not a number falls back too, but with
    // one message. Without [EXTENT] the result is the empty extent, yet the call still returns 0.
    const CAS casos[] = {
        {"[EXTENT]\r\nMinXGlobal=1\r\nMinX=5\r\nMaxX=9\r\nMinY=-3\r\nMaxYGlobal=40\r\nMaxY=4\r\n",
         {1, 9, -3, 40},
         0},
        {"[EXTENT]\r\nMinXGlobal=2.9e+301\r\nMinX=5\r\nMaxXGlobal=-2.9e+301\r\nMaxX=9\r\nMinY=0\r\nMaxY="
         "1\r\n",
         {5, 9, 0, 1},
         0},
        {"[EXTENT]\r\nMinXGlobal=abc\r\nMinX=5\r\nMaxX=9\r\nMinY=0\r\nMaxY=1\r\n", {5, 9, 0, 1}, 1},
        {"[OTHER]\r\nA=1\r\n", {BUIT, -BUIT, BUIT, -BUIT}, 0},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.extent);
        KxGravadoraBuida();
        // The same file is rewritten behind the settings cache on every turn, so the cache has to
        // be dropped or a later case could be answered with the keys of an earlier one.
        ReiniciaCacheINI();
        Rel("roadsA.rel", c.extent);
        ENVOLUPANT e;
        EXPECT_EQ(0, LlegeixEnvolupantVector(&e, Nom("roads.arc").c_str()));
        EXPECT_EQ(c.esperat, V(e));
        EXPECT_EQ(c.caixes, Caixes().size());
    }
    // The dispatcher sends every vector kind there, whatever the case of the extension.
    ENVOLUPANT e;
    // The file on disk is still that of the last case, without [EXTENT], which is why success
    // comes with the empty extent here.
    EXPECT_EQ(0, LlegeixEnvolupantCapa(&e, Nom("roads.ARC").c_str()));
    EXPECT_EQ(BUIT, e.MinX);
}

TEST_F(ExtentsTest, VectorFromOlderDocumentationOrNothing)
{
    ENVOLUPANT caixa = {1, 2, 3, 4};
    ASSERT_EQ(0, EscriuDocRectanglesVec(Nom("frame.vec").c_str(), &caixa, nullptr, nullptr, nullptr));
    // A ".rel" of an older version does not count.
    Rel("frameV.rel", "[EXTENT]\r\nMinX=100\r\n", false);
    // Were the version 3 file accepted, MinX would come out as 100 instead of the 1 stored by
    // EscriuDocRectanglesVec.
    ENVOLUPANT e;
    EXPECT_EQ(0, LlegeixEnvolupantCapa(&e, Nom("frame.vec").c_str()));
    EXPECT_EQ(V(caixa), V(e));

    // `e` still holds the box of frame.vec, so this also checks that a failed read overwrites the
    // caller's extent with the empty one instead of leaving stale values.
    EXPECT_EQ(1, LlegeixEnvolupantVector(&e, Nom("lost.pnt").c_str()));
    EXPECT_EQ(std::vector<double>({BUIT, -BUIT, BUIT, -BUIT}), V(e));
    EXPECT_EQ(std::vector<std::string>{MsgSenseMetadades(Nom("lost.pnt"))}, Caixes());
}

TEST_F(ExtentsTest, UpdateOfAVectorExtent)
{
    // Readers prefer the global keys, so a MinXGlobal=1 left in place would hide the new MinX. The
    // update therefore has to remove both global keys besides writing the four plain ones.
    Rel("pA.rel", "[EXTENT]\r\nMinXGlobal=1\r\nMinX=5\r\nMaxXGlobal=7\r\n");
    ENVOLUPANT nou = {250.25, 1e7 / 3, -0.5, 12};
    ASSERT_EQ(0, ActualitzaEnvolupantRelVector(&nou, Nom("p.arc").c_str()));
    // Setting optionxform to str keeps the case of the keys, which configparser would otherwise
    // turn to lower case. The value 1e7 / 3 is expected with 16 significant digits: 7 before the
    // point and 9 after it.
    std::string sortida = Python(R"(
import configparser, sys
c = configparser.ConfigParser()
c.optionxform = str
c.read(sys.argv[1], encoding='cp1252')
e = c['EXTENT']
print(sorted(e.keys()))
print(e['MinX'], e['MaxX'], e['MinY'], e['MaxY'])
)",
                                 {(dir / "pA.rel").string()});
    EXPECT_EQ("['MaxX', 'MaxY', 'MinX', 'MinY']\n250.25 3333333.333333333 -0.5 12\n", sortida);

    // Older documentation: the ".dvc" gets the new extent.
    ENVOLUPANT caixa = {1, 2, 3, 4};
    ASSERT_EQ(0, EscriuDocRectanglesVec(Nom("q.vec").c_str(), &caixa, nullptr, nullptr, nullptr));
    // These four numbers are exact in binary, so the extent read back can be compared for
    // equality.
    ENVOLUPANT doc = {250.25, 2500000.5, -0.5, 12};
    ASSERT_EQ(0, ActualitzaEnvolupantRelVector(&doc, Nom("q.vec").c_str()));
    ENVOLUPANT e;
    ASSERT_EQ(0, LlegeixEnvolupantVector(&e, Nom("q.vec").c_str()));
    EXPECT_EQ(V(doc), V(e));
    // With neither kind of documentation there is nothing to update. The recorder is not emptied
    // during this test, so the single message expected below also shows that the earlier updates
    // raised none.
    EXPECT_EQ(1, ActualitzaEnvolupantRelVector(&nou, Nom("none.vec").c_str()));
    EXPECT_EQ(std::vector<std::string>{MsgSenseMetadades(Nom("none.vec"))}, Caixes());
}

TEST_F(ExtentsTest, FailedRelWriteIsReported)
{
    Rel("fA.rel", "[EXTENT]\r\nMinX=5\r\n" + std::string(200, ';') + "\r\n");
    std::string antic = Llegeix(dir / "fA.rel");
    ENVOLUPANT nou = {1, 2, 3, 4};
    {
        // The block limits the full disk to this one write; the comparison with the old content
        // then runs under normal conditions. The assertion on Actiu stops the test if the
        // condition could not be set up.
        KxDiscPle ple(16);
        ASSERT_TRUE(ple.Actiu());
        EXPECT_EQ(1, ActualitzaEnvolupantRelVector(&nou, Nom("f.arc").c_str()));
    }
    // The order counts: first the file that could not be created, then the disk-full text. The old
    // metadata must survive byte for byte, so a failed rewrite may not leave a truncated file.
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::No_puc_crear_s, Nom("fA.rel")),
                                        Msg(msg_general::Error_escriptura_s_Disc_ple, Nom("fA.rel"))}),
              Caixes());
    EXPECT_EQ(antic, Llegeix(dir / "fA.rel"));
}

TEST_F(ExtentsTest, RastersAndImages)
{
    Rel("demI.rel", "[OVERVIEW:ASPECTES_TECNICS]\r\ncolumns=640\r\nrows=480\r\n");
    // Here the sides come from different sources: MinX from the global key (-5), MaxX from columns
    // (20, not -5 + 20), MinY from the default 0 and MaxY from its own key. As MaxY is known, the
    // missing rows do not send the reader to the image.
    Rel("oddI.rel",
        "[EXTENT]\r\nMinXGlobal=-5\r\nMinX=1\r\nMaxY=9\r\n[OVERVIEW:ASPECTES_TECNICS]\r\ncolumns=20\r\n");
    Rel("photoF.rel", "[EXTENT]\r\nMaxX=33\r\n");
    Rel("animI.rel", "[EXTENT]\r\nMinX=1\r\nMaxX=2\r\nMinY=3\r\nMaxY=4\r\n");
    struct CAS
    {
        const char *nom;
        std::vector<double> esperat;
        bool cal_imatge; // the size had to come from the image
    };
    // Sides without a key become 0 for the minima and the image size for the maxima. The 33 of
    // photo.tif can only come from photoF.rel. When the size cannot be read, the maximum stays at
    // +BUIT and the call still returns 0, so callers have to test the values as well as the
    // result.
    const CAS casos[] = {
        {"dem.img", {0, 640, 0, 480}, false},   {"dem.xyz", {0, 640, 0, 480}, false},
        {"dem", {0, 640, 0, 480}, false},       {"odd.img", {-5, 20, 0, 9}, false},
        {"anim.GIF", {1, 2, 3, 4}, false},      {"photo.tif", {0, 33, 0, BUIT}, true},
        {"shot.jpg", {0, BUIT, 0, BUIT}, true}, {"scan.jp2", {0, BUIT, 0, BUIT}, true},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        KxGravadoraBuida();
        ENVOLUPANT e;
        EXPECT_EQ(0, LlegeixEnvolupantCapa(&e, Nom(c.nom).c_str()));
        EXPECT_EQ(c.esperat, V(e));
        if (c.cal_imatge && (std::string(c.nom) == "photo.tif" || std::string(c.nom) == "shot.jpg"))
            // The TIFF or JPEG reader is asked; the image is not there.
            EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::No_puc_obrir_s, Nom(c.nom))}, Caixes());
        else if (c.cal_imatge)
        {
            // JPEG 2000 goes to the decoding library, which no test folder holds.
            ASSERT_EQ(1u, Caixes().size());
            EXPECT_NE(std::string::npos, Caixes()[0].find("NCSEcw4_RO.dll")) << Caixes()[0];
        }
        else
            EXPECT_TRUE(Caixes().empty());
    }
    KxGravadoraBuida();
    ENVOLUPANT e;
    // Unlike shot.jpg, an ".img" without metadata is a failure: the call returns 1 and gives the
    // empty extent.
    EXPECT_EQ(1, LlegeixEnvolupantRaster(&e, Nom("nothing.img").c_str()));
    EXPECT_EQ(std::vector<std::string>{MsgSenseMetadades(Nom("nothing"))}, Caixes());
    EXPECT_EQ(BUIT, e.MinX);
}

TEST_F(ExtentsTest, MapsFromViewsOrLayers)
{
    Rel("aA.rel", "[EXTENT]\r\nMinX=10\r\nMaxX=20\r\nMinY=10\r\nMaxY=20\r\n");
    Rel("bT.rel", "[EXTENT]\r\nMinX=-5\r\nMaxX=0\r\nMinY=15\r\nMaxY=50\r\n");
    Rel("cP.rel", "[EXTENT]\r\nMinX=-500\r\nMaxX=500\r\nMinY=-500\r\nMaxY=500\r\n");
    Rel("rI.rel", "[OVERVIEW:ASPECTES_TECNICS]\r\ncolumns=100\r\nrows=30\r\n");
    struct CAS
    {
        std::string mapa;
        std::vector<double> esperat;
        std::vector<std::string> caixes;
    };
    // The gap at VECTOR_3 is deliberate: layers are read by consecutive number, so c.pol, with its
    // box of ±500, must not take part. Merging a and b gives MinX = min(10, -5) = -5, MaxX =
    // max(20, 0) = 20, MinY = 10 and MaxY = 50.
    const std::string capes =
        "[VECTOR_1]\r\nFitxer=a.arc\r\n[VECTOR_2]\r\nFitxer=b.pnt\r\n[VECTOR_4]\r\nFitxer=c.pol\r\n";
    // A complete general view wins without a look at the layers. In the case with both raster
    // kinds, a.arc lies inside r.img's box, so the message is what distinguishes it. A blank
    // Fitxer ends the list just as a gap does, which keeps c.pol out of the last raster case.
    const CAS casos[] = {
        {"[VISTA_GENERAL]\r\nMinX=1\r\nMaxX=2\r\nMinY=3\r\nMaxY=4\r\n" + capes, {1, 2, 3, 4}, {}},
        {capes, {-5, 20, 10, 50}, {}},
        // MaxY missing: MinY goes back to the no-value; the X values take part in the merge
        {"[VISTA_GENERAL]\r\nMinX=-1\r\nMaxX=100\r\nMinY=-100\r\n" + capes, {-5, 100, 10, 50}, {}},
        {"[VISTA_GENERAL]\r\nMaxX=100\r\n" + capes, {-5, 100, 10, 50}, {}},
        {"[RASTER_1]\r\nFitxer=r.img\r\n[RASTER_RGB_1]\r\nFitxerR=a.arc\r\n",
         {0, 100, 0, 30},
         {"\xB7\xB7No es possible combinar una secci\xF3 RASTER_RGB_1 amb una seccio RASTER_1 en el mateix "
          "mapa"}},
        {"[RASTER_RGB_1]\r\nFitxerR=r.img\r\n[VECTOR_1]\r\nFitxer=  \r\n[VECTOR_2]\r\nFitxer=c.pol\r\n",
         {0, 100, 0, 30},
         {}},
        {"[OTHER]\r\nA=1\r\n", {BUIT, -BUIT, BUIT, -BUIT}, {}},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.mapa);
        KxGravadoraBuida();
        ReiniciaCacheINI();
        // Written in lower case but requested as M.KXM, so neither the choice by extension nor the
        // opening of the file may depend on case.
        Escriu(dir / "m.kxm", c.mapa);
        ENVOLUPANT e;
        EXPECT_EQ(0, LlegeixEnvolupantCapa(&e, Nom("M.KXM").c_str()));
        EXPECT_EQ(c.esperat, V(e));
        EXPECT_EQ(c.caixes, Caixes());
    }
}

TEST_F(ExtentsTest, WritingMapViews)
{
    Escriu(dir / "w.kxm", "[VISTA]\r\nMinX=0\r\n");
    ENVOLUPANT vista = {0.1, 2.5, -3, 1e20}, general = {-1, 1.0 / 3, 0, 250.25};
    ASSERT_EQ(0, EscriuEnvolupantMapa(&vista, &general, Nom("w.kxm").c_str()));
    // Written to the disk at once.
    std::string sortida = Python(R"(
import configparser, sys
c = configparser.ConfigParser()
c.optionxform = str
c.read(sys.argv[1], encoding='cp1252')
for s in ('VISTA_GENERAL', 'VISTA'):
    print(' '.join(c[s][k] for k in ('MinX', 'MaxX', 'MinY', 'MaxY')))
)",
                                 {(dir / "w.kxm").string()});
    char terc[64], v[64];
    // The expected texts come from the program's own formatter at 15 significant digits. One third
    // loses less than 1e-15 that way, which the 1e-14 tolerance further down allows for.
    FormataDoubleXifresSignificatives(terc, 15, 1.0 / 3);
    FormataDoubleXifresSignificatives(v, 15, 250.25);
    char u[64], d[64];
    FormataDoubleXifresSignificatives(u, 15, -1.0);
    FormataDoubleXifresSignificatives(d, 15, 0.0);
    EXPECT_EQ(std::string(u) + " " + terc + " " + d + " " + v + "\n",
              sortida.substr(0, sortida.find('\n') + 1));
    ENVOLUPANT e;
    // The reader takes [VISTA_GENERAL], so MaxX is one third and not the 2.5 written to [VISTA].
    ASSERT_EQ(0, LlegeixEnvolupantMapa(&e, Nom("w.kxm").c_str()));
    EXPECT_NEAR(1.0 / 3, e.MaxX, 1e-14);

    // Both null: only the write-back; a failed write-back is reported.
    EXPECT_EQ(0, EscriuEnvolupantMapa(nullptr, nullptr, Nom("w.kxm").c_str()));
    Escriu(dir / "full.kxm", "[A]\r\nB=" + std::string(100, 'x') + "\r\n");
    {
        KxDiscPle ple(16);
        ASSERT_TRUE(ple.Actiu());
        EXPECT_EQ(1, EscriuEnvolupantMapa(nullptr, &general, Nom("full.kxm").c_str()));
    }
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::No_puc_crear_s, Nom("full.kxm")),
                                        Msg(msg_general::Error_escriptura_s_Disc_ple, Nom("full.kxm"))}),
              Caixes());
}

TEST_F(ExtentsTest, APackageThatCannotBeOpenedGivesTheEmptyExtent)
{
    // Valid raster metadata of the same base name is present on purpose: a package that fails to
    // open must not fall back to it and report 0 to 7 by 0 to 8.
    Rel("pkgI.rel", "[OVERVIEW:ASPECTES_TECNICS]\r\ncolumns=7\r\nrows=8\r\n");
    ENVOLUPANT e;
    EXPECT_EQ(1, LlegeixEnvolupantCapa(&e, Nom("pkg.kxz").c_str()));
    EXPECT_EQ(std::vector<double>({BUIT, -BUIT, BUIT, -BUIT}), V(e));
    EXPECT_EQ(std::vector<std::string>{"Cannot open " + Nom("pkg.kxz") + " file."}, Caixes());
    // ".kxzx" and extensions of more than 5 characters are rasters of the same name.
    EXPECT_EQ(0, LlegeixEnvolupantCapa(&e, Nom("pkg.kxzx").c_str()));
    EXPECT_EQ(std::vector<double>({0, 7, 0, 8}), V(e));
}
