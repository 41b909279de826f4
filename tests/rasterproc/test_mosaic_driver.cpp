// Composites built end to end from IMG rasters written in the test's folder: the cells read
// back, the ".rel" read by configparser, and the cases of alignment, positioning, many inputs,
// the histogram and the raster of sources.
#include "mosaic_fixture.h"

#include "helpers/configparser.h"
#include "general/ini_cache.h"
#include "formats/gif_access.h"
#include "img/img_rows.h"
#include "vector/envelope_files.h"
#include "img/raster_bands.h"
#include "general/file_system.h"
#include "general/html_texts.h"
#include "conversions/layer_process.h"
#include "rasterproc/mosaic_driver.h"
#include "rel/metadata_reader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>
#include <sys/resource.h>

namespace kxmosaic
{
// Builds composites from small rasters whose cells are known in advance and compares the output
// cell by cell, through its ".rel", or with what external tools make of the same data. A test
// writes its inputs, fills the request `p` with Peticio, adjusts the options, hands over the names
// with Entrades and then calls CreaMosaicRaster or ProcessaCapa. Strings and arrays that the
// request points to are locals of the test and must outlive that call. A test that makes a second
// composite calls AlliberaPeticio before filling `p` again.
class CompositMosaic : public MosaicTest
{
  protected:
    // The cells of a plain or run-length IMG file.
    std::vector<double> Cells(const std::string &fitxer, int32_t W, int32_t H, int8_t codi)
    {
        std::vector<double> v;
        FILE *f = fopen((dir / fitxer).c_str(), "rb");
        if (!f) return v;
        std::vector<double> fila(W);
        for (int32_t r = 0; r < H; r++)
        {
            // A failed read ends the loop with the whole rows read so far, and a file that cannot
            // be opened gives an empty vector. Either way the size differs from the expected one
            // and the comparison in the test fails.
            if (LlegeixFilaIMGDouble(f, fila.data(), W, codi, 0)) break;
            v.insert(v.end(), fila.begin(), fila.end());
        }
        fclose(f);
        return v;
    }
    // Keys of the map are the section in brackets followed by the key name, as in "[EXTENT]MinX",
    // and a key that is not there makes at() throw.
    std::map<std::string, std::string> Rel(const std::string &rel)
    {
        return kxsuport::ClausConfigparser(dir, dir / rel);
    }
    // The mosaic of `p` made while the process may open only `lliures` more descriptors; its result
    // in `*r`. The limit bounds descriptor numbers, not their count: it is put just past the
    // `lliures`-th free number, whatever numbers the process was given by whoever started it.
    void CreaAmbDescriptorsLliures(int lliures, int *r)
    {
        rlimit abans{};
        ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &abans));
        rlim_t maxim = 0;
        // F_GETFD fails on a number that is not open, which marks it as free. With 0, 1 and 2 open
        // and lliures = 20, the free numbers 3 to 22 are counted and the loop leaves maxim at 23,
        // one past the last.
        for (int trobats = 0; trobats < lliures; maxim++)
        {
            // Numbers from the present soft limit upwards could not be opened anyway, so counting
            // them as free would promise more room than there is.
            ASSERT_LT(maxim, abans.rlim_cur);
            if (fcntl(static_cast<int>(maxim), F_GETFD) == -1) trobats++;
        }
        rlimit limit = abans;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again without privileges.
        limit.rlim_cur = maxim;
        ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &limit));
        *r = CreaMosaicRaster(&p);
        // Restored before returning, so that reading cells back and starting Python in the test
        // are not held to the small limit.
        setrlimit(RLIMIT_NOFILE, &abans);
    }
};

// b starts at column 2 of the 5 x 3 composite. Its first row, 5 0 6, writes 5 and 6 but its NODATA
// cell leaves a's 1 in column 3; its last row, 0 0 4, changes only column 4. Some input reaches
// each cell, so the output NODATA of 255 appears nowhere.
TEST_F(CompositMosaic, LaterInputWinsAndNodataKeepsTheEarlierValue)
{
    // a: 4 x 3 cells of 1 at the origin; b: 3 x 3 from x = 2 with a NODATA cell
    RASTER_PROVA a{"a.img", 4, 3, 0, 0, 10};
    // One inner list per band, with the rows running from north to south.
    a.bandes = {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}};
    RASTER_PROVA b{"b.img", 3, 3, 20, 0, 10};
    b.te_nodata = true;
    b.nodata = 0;
    b.bandes = {{5, 0, 6, 7, 8, 9, 0, 0, 4}};
    EscriuRaster(a);
    EscriuRaster(b);
    Peticio("out.img", {0, 50, 0, 30});
    p.NoDataSortida = 255;
    p.TitolResultat = "Union";
    Entrades({"a.img", "b.img"});
    ASSERT_EQ(0, CreaMosaicRaster(&p)) << ::testing::PrintToString(Caixes());
    EXPECT_EQ((std::vector<double>{1, 1, 5, 1, 6, 1, 1, 7, 8, 9, 1, 1, 1, 1, 4}), Cells("out.img", 5, 3, 1));
    const auto rel = Rel("outI.rel");
    EXPECT_EQ("Union", rel.at("[IDENTIFICATION]DatasetTitle"));
    EXPECT_EQ("5", rel.at("[OVERVIEW:ASPECTES_TECNICS]columns"));
    // Without MOSAIC_CRIDADOR_MANTE_MD the request comes back with neither its inputs nor the
    // output metadata, so nothing may be read through these pointers after the call.
    EXPECT_EQ(nullptr, p.Entrades);
    EXPECT_EQ(nullptr, p.MDSortida);
}

TEST_F(CompositMosaic, MisalignedInputIsDroppedNamingTheAxis)
{
    RASTER_PROVA a{"a.img", 4, 4, 0, 0, 1};
    a.bandes = {std::vector<double>(16, 3)};
    // In X the shift is one whole cell, which is fine. In Y, 1.4 lies 0.4 from the nearest grid
    // line and the tolerance is 0.3, so b is left out.
    RASTER_PROVA b{"b.img", 2, 2, 1, 1.4, 1}; // off by 0.4 cells in Y
    b.bandes = {std::vector<double>(4, 9)};
    EscriuRaster(a);
    EscriuRaster(b);
    Peticio("out.img", {0, 4, 0, 4});
    p.ToleranciaMalla = 0.3;
    Entrades({"a.img", "b.img"});
    // Dropping an input is no error: the composite is still made from the others and the result is
    // 0. Only the message box tells of it.
    ASSERT_EQ(0, CreaMosaicRaster(&p)) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(std::vector<double>(16, 3), Cells("out.img", 4, 4, 1));
    EXPECT_TRUE(
        HiHaCaixaQueComenca(FormataMissatge(msg_general::Desplacament_malla_s_c_lf, Nom("b.img"), 'Y', 0.4)));
}

TEST_F(CompositMosaic, InputAboveTheTopStartsAtItsRow)
{
    // 2 x 6 cells whose value is its row; it reaches 3 cells above the composite's top
    RASTER_PROVA a{"a.img", 2, 6, 0, 0, 1};
    a.bandes = {{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}};
    a.tipus = "byte-RLE";
    EscriuRaster(RASTER_PROVA{"fons.img", 2, 3, 0, 0, 1});
    a.tipus = "byte";
    EscriuRaster(a);
    // The composite's top is y = 3 and a's is y = 6, so a's first three rows lie outside. Reading
    // has to begin at its row 3, and a reader that began at row 0 would give 0 0 1 1 2 2.
    Peticio("out.img", {0, 2, 0, 3});
    // a comes last and covers the whole extent, so nothing of fons.img may show in the result.
    Entrades({"fons.img", "a.img"});
    ASSERT_EQ(0, CreaMosaicRaster(&p)) << ::testing::PrintToString(Caixes());
    EXPECT_EQ((std::vector<double>{3, 3, 4, 4, 5, 5}), Cells("out.img", 2, 3, 1));
}

// Each input covers all four rows, so the twenty are needed again in each row. An input that
// resumed at the wrong row after being parked would show in its units digit, which holds the row.
TEST_F(CompositMosaic, TwentyInputsParkAndContinueExactly)
{
    // 20 columns of 1 x 4 cells, input i holding 10 i + row; the later ones are parked between rows
    std::vector<std::string> n;
    std::vector<double> esperat(20 * 4);
    for (int i = 0; i < 20; i++)
    {
        RASTER_PROVA r{"e" + std::to_string(i) + ".img", 1, 4, static_cast<double>(i), 0, 1};
        r.bandes = {{10.0 * i, 10.0 * i + 1, 10.0 * i + 2, 10.0 * i + 3}};
        r.tipus = "integer";
        EscriuRaster(r);
        n.push_back(r.nom);
        // Cells are stored row by row: input 3 at row 2 goes to position 2 * 20 + 3 = 43 with the
        // value 32.
        for (int f = 0; f < 4; f++)
            esperat[f * 20 + i] = 10.0 * i + f;
    }
    Peticio("out.img", {0, 20, 0, 4});
    Entrades(n);
    // The copy belongs to the test. It must last until CreaMosaicRaster returns and is freed just
    // after.
    p.NomMapaOrigens = strdup(Nom("fonts.img").c_str());
    ASSERT_EQ(0, CreaMosaicRaster(&p)) << ::testing::PrintToString(Caixes());
    free(const_cast<char *>(p.NomMapaOrigens));
    EXPECT_EQ(esperat, Cells("out.img", 20, 4, 2));
    std::vector<double> fonts(80);
    for (int f = 0; f < 4; f++)
        for (int i = 0; i < 20; i++)
            fonts[f * 20 + i] = i;
    // The raster of sources holds the zero-based position of the input that gave each cell. It is
    // written under the requested name with a 1 before the extension, fonts1.img for fonts.img.
    EXPECT_EQ(fonts, Cells("fonts1.img", 20, 4, -3));
}

TEST_F(CompositMosaic, SourcesHistogramAndNothingToDo)
{
    RASTER_PROVA a{"a.img", 2, 2, 0, 0, 1};
    a.bandes = {{7, 7, 8, 200}};
    EscriuRaster(a);
    Peticio("out.img", {0, 3, 0, 2});
    p.Opcions |= MOSAIC_HISTOGRAMA | MOSAIC_CRIDADOR_MANTE_MD;
    p.NoDataSortida = 0;
    p.NomMapaOrigens = "";
    std::string origens = Nom("orig.img");
    p.NomMapaOrigens = origens.c_str();
    Entrades({"a.img"});
    ASSERT_EQ(0, CreaMosaicRaster(&p)) << ::testing::PrintToString(Caixes());
    // the column no input reaches is NODATA in both rasters
    EXPECT_EQ((std::vector<double>{7, 7, 0, 8, 200, 0}), Cells("out.img", 3, 2, 1));
    // Input 0 is a real source, so a cell without any input is marked -1 and not 0.
    EXPECT_EQ((std::vector<double>{0, 0, -1, 0, 0, -1}), Cells("orig1.img", 3, 2, -3));
    // The histogram counts NODATA cells too: two 7s, one 8, one 200 and the two empty cells under
    // value 0 make the 6 cells of the 3 x 2 composite.
    EXPECT_EQ(6u, p.TotalHistograma);
    EXPECT_EQ(2u, p.Histograma[7]);
    EXPECT_EQ(2u, p.Histograma[0]);
    EXPECT_EQ(1u, p.Histograma[200]);
    // MOSAIC_CRIDADOR_MANTE_MD leaves the output metadata with the caller, who has to release it;
    // here AlliberaPeticio does so before `p` is used again.
    ASSERT_NE(nullptr, p.MDSortida);

    // nothing in the extent and 0x01: no file at all
    AlliberaPeticio();
    Peticio("res.img", {100, 110, 100, 110});
    p.OpcionsBasiques = MOSAIC_BASIC_NOMES_AMB_ENTRADES;
    Entrades({"a.img"});
    // The input spans 0 to 2 and the extent 100 to 110. Having nothing to write counts as success,
    // so only the absence of the files tells the two outcomes apart.
    EXPECT_EQ(0, CreaMosaicRaster(&p));
    EXPECT_FALSE(std::filesystem::exists(dir / "res.img"));
    EXPECT_FALSE(std::filesystem::exists(dir / "resI.rel"));
}

TEST_F(CompositMosaic, AgreesWithGdalMerge)
{
    if (!TeEina("gdal_merge.py")) GTEST_SKIP() << "gdal_merge.py";
    // With cells of 2 units, a covers x 0 to 12 and y 0 to 10, and b covers x 6 to 16 and y 4 to
    // 16. They overlap in 3 x 3 cells, and two corners of the extent are reached by neither.
    RASTER_PROVA a{"a.img", 6, 5, 0, 0, 2};
    RASTER_PROVA b{"b.img", 5, 6, 6, 4, 2};
    a.te_nodata = b.te_nodata = true;
    a.nodata = b.nodata = 99;
    for (RASTER_PROVA *r : {&a, &b})
    {
        std::vector<double> v;
        // The modulo keeps data values below 90, so 99 can only mean NODATA. For a, cell 0 gives
        // 6, cell 3 gives 99 and cell 7 gives (91 + 6) % 90 = 7.
        for (int i = 0; i < r->columnes * r->files; i++)
            v.push_back(i % 7 == 3 ? 99 : (i * 13 + r->columnes) % 90);
        r->bandes = {v};
        EscriuRaster(*r);
        // the same cells as an ENVI file with a header for gdal
        const std::string hdr =
            "ENVI\nsamples = " + std::to_string(r->columnes) + "\nlines = " + std::to_string(r->files) +
            "\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\n"
            "data type = 1\ninterleave = bsq\nbyte order = 0\nmap info = {Arbitrary, 1, 1, " +
            Num(r->min_x) + ", " + Num(r->min_y + r->files * r->cella_x) + ", 2, 2}\n";
        // A plain byte IMG holds just its cells row by row, the layout the header declares, so the
        // bytes are copied as they are. The header places the upper left corner at min_y plus the
        // height: 10 for a and 16 for b.
        MosaicTest::Escriu(dir / (r->nom.substr(0, 1) + ".envi"), Llegeix(dir / r->nom));
        MosaicTest::Escriu(dir / (r->nom.substr(0, 1) + ".hdr"), hdr);
    }
    Peticio("out.img", {0, 16, 0, 16});
    p.NoDataSortida = 99;
    p.Opcions |= MOSAIC_HISTOGRAMA | MOSAIC_CRIDADOR_MANTE_MD;
    Entrades({"a.img", "b.img"});
    ASSERT_EQ(0, CreaMosaicRaster(&p)) << ::testing::PrintToString(Caixes());
    const CONJUNT_BANDES *cs = static_cast<const CONJUNT_BANDES *>(p.MDSortida->TaulaBD.taula);
    const double minim = cs->bandes[0].estadistiques.minim, maxim = cs->bandes[0].estadistiques.maxim;
    // Copied out of the request so that NODATA can be masked further on without touching `p`; 256
    // is the number of entries for byte values.
    std::vector<uint32_t> histograma(p.Histograma, p.Histograma + 256);
    EXPECT_EQ(64u, p.TotalHistograma);
    int codi = -1;
    // The inputs go in the same order as in the request, since gdal_merge also lets the later file
    // win. -n skips 99 in the inputs and -init fills the untouched cells with it, which matches
    // NoDataSortida.
    Executa({"gdal_merge.py",
             "-q",
             "-n",
             "99",
             "-a_nodata",
             "99",
             "-init",
             "99",
             "-ul_lr",
             "0",
             "16",
             "16",
             "0",
             "-ps",
             "2",
             "2",
             "-of",
             "ENVI",
             "-o",
             (dir / "ref.envi").string(),
             (dir / "a.envi").string(),
             (dir / "b.envi").string()},
            &codi);
    ASSERT_EQ(0, codi);
    // Both files are headerless byte rows, so whole files can be compared.
    EXPECT_EQ(Llegeix(dir / "ref.envi"), Llegeix(dir / "out.img"));
    // the value range and the histogram as gdalinfo gives them (it leaves NODATA out)
    std::string nostre = Num(static_cast<double>(minim)) + " " + Num(static_cast<double>(maxim)) + ":";
    // Our histogram counts NODATA and gdalinfo does not, so the entry for 99 is written as 0
    // before the texts are compared.
    for (int v = 0; v < 256; v++)
        nostre += " " + std::to_string(v == 99 ? 0u : histograma[v]);
    // The assertion inside the script makes sure that each bucket stands for one value: 256
    // buckets from -0.5 to 255.5 are one unit wide and centred on 0, 1, 2 and so on. If it fails
    // the script prints no histogram and the comparison fails.
    const std::string gdal = Python(
        "import json, subprocess, sys\n"
        "j = json.loads(subprocess.run(['gdalinfo', '-json', '-mm', '-hist', sys.argv[1]], "
        "capture_output=True, text=True).stdout)\n"
        "b = j['bands'][0]\nh = b['histogram']\n"
        "assert h['count'] == 256 and h['min'] == -0.5 and h['max'] == 255.5\n"
        "print('%g %g:' % (b['computedMin'], b['computedMax']) + ''.join(' %d' % c for c in h['buckets']))\n",
        {(dir / "ref.envi").string()});
    EXPECT_EQ(nostre + "\n", gdal);
}
TEST_F(CompositMosaic, MetadataFromTheInputsThatGaveCells)
{
    RASTER_PROVA a{"a.img", 2, 2, 0, 0, 10};
    RASTER_PROVA b{"b.img", 2, 2, 20, 0, 10};
    RASTER_PROVA c{"c.img", 2, 2, 500, 0, 10}; // gives no cell
    a.bandes = {{1, 2, 3, 4}};
    b.bandes = {{5, 6, 7, 8}};
    c.bandes = {{9, 9, 9, 9}};
    for (RASTER_PROVA *r : {&a, &b, &c})
        EscriuRaster(*r);
    // resolutions 10 and 30 in the bands' sections; another band name in c
    auto amb = [&](const char *rel, const std::string &afegit)
    {
        std::string t = Llegeix(dir / rel);
        // 19 is the length of "[ATTRIBUTE_DATA:b1]", so the header is replaced by itself plus the
        // new line. The added text has no line end of its own because the one after the header
        // follows it. Were the section not found, replace would throw.
        t.replace(t.find("[ATTRIBUTE_DATA:b1]"), 19, "[ATTRIBUTE_DATA:b1]\r\n" + afegit);
        MosaicTest::Escriu(dir / rel, t);
    };
    amb("aI.rel", "resolution=10");
    amb("bI.rel", "resolution=30");
    // The ".rel" files have just been edited on disk, so anything the INI cache may hold from
    // before must go or the added resolutions could be missed.
    ReiniciaCacheINI();
    Peticio("out.img", {0, 40, 0, 20});
    p.ModeAmbit = 1;
    p.Opcions |= MOSAIC_CRIDADOR_MANTE_MD | MOSAIC_RETORNA_NOMS;
    Entrades({"a.img", "b.img", "c.img"});
    ASSERT_EQ(0, CreaMosaicRaster(&p)) << ::testing::PrintToString(Caixes());
    const CONJUNT_BANDES *cs = static_cast<const CONJUNT_BANDES *>(p.MDSortida->TaulaBD.taula);
    // Of 10 and 30 the band gets 30, which here is both the larger and the later value. The test
    // does not tell those two rules apart.
    EXPECT_EQ(30, cs->bandes[0].resolution);
    EXPECT_STREQ("b1", cs->bandes[0].NomCamp);
    EXPECT_EQ(1, cs->bandes[0].estadistiques.minim);
    // No cell of a or b is above 8; the 9 is found in c alone, whose cells start at x = 500.
    EXPECT_EQ(9, cs->bandes[0].estadistiques.maxim);
    ASSERT_NE(nullptr, p.NomRelSortida);
    // MOSAIC_RETORNA_NOMS makes the request give back full paths: one for the ".rel" and one for
    // each output band.
    EXPECT_EQ(Nom("outI.rel"), p.NomRelSortida);
    EXPECT_EQ(1u, p.NBandesSortida);
    EXPECT_EQ(Nom("out.img"), p.NomsBandesSortida[0]);
}

TEST_F(CompositMosaic, OneRecordPerTileWithItsOwnExtent)
{
    RASTER_PROVA a{"a.img", 5, 3, 0, 0, 2};
    a.bandes = {std::vector<double>(15, 4)};
    EscriuRaster(a);
    Peticio("out.img", {0, 10, 0, 6});
    // Tiles are listed row by row from the north: t0 is the north-west one, t1 the north-east, t2
    // the south-west and t3 the south-east.
    std::vector<std::string> t = {Nom("t0.img"), Nom("t1.img"), Nom("t2.img"), Nom("t3.img")};
    std::vector<char *> pt;
    // t is already complete here, so the pointers into its strings stay valid through the call.
    for (std::string &x : t)
        pt.push_back(x.data());
    p.NomsTesselles = pt.data();
    p.NTessellesX = 2;
    p.NTessellesY = 2;
    Entrades({"a.img"});
    ASSERT_EQ(0, CreaMosaicRaster(&p)) << ::testing::PrintToString(Caixes());
    // 5 x 3 cells: tile columns of 2 and 3 cells, tile rows of 1 and 2
    struct CAS
    {
        const char *rel;
        int columnes, files;
        double min_x, max_x, min_y, max_y;
    } casos[] = {{"t0I.rel", 2, 1, 0, 4, 4, 6},
                 {"t1I.rel", 3, 1, 4, 10, 4, 6},
                 {"t2I.rel", 2, 2, 0, 4, 0, 4},
                 {"t3I.rel", 3, 2, 4, 10, 0, 4}};
    // Neither 5 columns nor 3 rows divide by 2, and the smaller part comes first. The cut after 2
    // columns falls at x = 2 * 2 = 4, and the one after the top row at y = 6 - 2 = 4.
    for (const CAS &c : casos)
    {
        const auto r = Rel(c.rel);
        EXPECT_EQ(c.columnes, std::stoi(r.at("[OVERVIEW:ASPECTES_TECNICS]columns"))) << c.rel;
        EXPECT_EQ(c.files, std::stoi(r.at("[OVERVIEW:ASPECTES_TECNICS]rows"))) << c.rel;
        EXPECT_EQ(c.min_x, std::stod(r.at("[EXTENT]MinX"))) << c.rel;
        EXPECT_EQ(c.max_x, std::stod(r.at("[EXTENT]MaxX"))) << c.rel;
        EXPECT_EQ(c.min_y, std::stod(r.at("[EXTENT]MinY"))) << c.rel;
        EXPECT_EQ(c.max_y, std::stod(r.at("[EXTENT]MaxY"))) << c.rel;
        const std::string img = std::string(c.rel).substr(0, 2) + ".img";
        // Byte cells take one byte each, so the tiles measure 2, 3, 4 and 6 bytes, the 15 cells of
        // the input with none repeated or lost.
        EXPECT_EQ(static_cast<uintmax_t>(c.columnes * c.files), std::filesystem::file_size(dir / img)) << img;
    }
}
TEST_F(CompositMosaic, ClippedByAPolygonOutsideIsNodata)
{
    RASTER_PROVA a{"a.img", 4, 4, 0, 0, 1};
    a.bandes = {std::vector<double>(16, 5)};
    EscriuRaster(a);
    // two squares of 2 x 2 cells meeting at a corner: the north-west and the south-east ones
    const ENVOLUPANT marc = {0, 4, 0, 4};
    // This call makes a polygon layer with its reference system and units. The next line then
    // replaces only the geometry, so the frame must have the same extent as the new polygons.
    ASSERT_EQ(0, EscriuRectanglesVec(Nom("marc.vec").c_str(), &marc, "1", "polygon", "UTM-31N-ETRS89", "m"));
    // Each ring starts with its number and its count of vertices, 5 because the first vertex is
    // repeated to close it. A pair of zeros ends the file.
    MosaicTest::Escriu(dir / "marc.vec", "1 5\n0 2\n0 4\n2 4\n2 2\n0 2\n2 5\n2 0\n2 2\n4 2\n4 0\n2 0\n0 0\n");
    Peticio("out.img", {0, 4, 0, 4});
    p.ModeAmbit = 3;
    p.NoDataSortida = 0;
    const std::string capa = Nom("marc.vec");
    p.CapaRetall = capa.c_str();
    p.Opcions |= MOSAIC_CRIDADOR_MANTE_MD;
    Entrades({"a.img"});
    ASSERT_EQ(0, CreaMosaicRaster(&p)) << ::testing::PrintToString(Caixes());
    // the composite is the clipping layer's extent, NODATA outside the polygon
    EXPECT_EQ(0, p.AmbitDemanat.MinX);
    // In mode 3 the extent is taken from the clipping layer and left in AmbitDemanat.
    EXPECT_EQ(4, p.AmbitDemanat.MaxX);
    // The top two rows keep their left half and the bottom two their right half. The squares touch
    // only at the centre point, which belongs to no cell's interior.
    EXPECT_EQ((std::vector<double>{5, 5, 0, 0, 5, 5, 0, 0, 0, 0, 5, 5, 0, 0, 5, 5}),
              Cells("out.img", 4, 4, 1));

    // a raster as clipping layer is refused
    AlliberaPeticio();
    Peticio("out2.img", {0, 4, 0, 4});
    p.ModeAmbit = 3;
    p.CapaRetall = "a.img";
    Entrades({"a.img"});
    // The refusal must come before any output is created, so the result is 1 and there is no
    // out2.img.
    EXPECT_EQ(1, CreaMosaicRaster(&p));
    EXPECT_FALSE(std::filesystem::exists(dir / "out2.img"));
}
TEST_F(CompositMosaic, PngCompositeBlendsAndTheCheckerboard)
{
    // two 4 x 4 PNG images: an opaque red one and a half-transparent blue one 2 cells east, blended
    // over the red and over the transparent white of the empty composite
    int codi = -1;
    Python("from PIL import Image\nimport sys\n"
           "Image.new('RGBA', (4, 4), (200, 0, 0, 255)).save(sys.argv[1])\n"
           "Image.new('RGBA', (4, 4), (0, 0, 100, 128)).save(sys.argv[2])\n",
           {(dir / "a.png").string(), (dir / "b.png").string()}, &codi);
    ASSERT_EQ(0, codi);
    // The PNG files carry no position, so each input's extent is given here, in the order of the
    // names. The array must live until the composite is done.
    ENVOLUPANT envs[2] = {{0, 4, 0, 4}, {2, 6, 0, 4}};
    for (uint32_t escac : {0u, MOSAIC_ESCAC})
    {
        AlliberaPeticio();
        Peticio("out.png", {0, 6, 0, 4}, ".png");
        p.EnvolupantsEntrada = envs;
        p.Opcions |= escac;
        Entrades({"a.png", "b.png"});
        ASSERT_EQ(0, CreaMosaicRaster(&p)) << ::testing::PrintToString(Caixes());
        const std::string fila = Python("from PIL import Image\nimport sys\ni = Image.open(sys.argv[1])\n"
                                        "print(i.size, [i.getpixel((x, 1)) for x in range(6)])\n",
                                        {(dir / "out.png").string()});
        if (TeEina("pngcheck"))
        {
            int c = -1;
            Executa({"pngcheck", "-q", (dir / "out.png").string()}, &c);
            EXPECT_EQ(0, c);
        }
        // Blue has alpha 128, so it weighs 128/255 and what lies beneath 127/255, alpha included
        // and fractions cut. Over red that gives 200 * 127/255 = 99, 100 * 128/255 = 50 and alpha
        // 127 + 64 = 191. Over transparent white it gives 127, 127, 127 + 50 = 177 and alpha 64.
        if (!escac)
            EXPECT_EQ("(6, 4) [(200, 0, 0, 255), (200, 0, 0, 255), (99, 0, 50, 191), (99, 0, 50, 191), "
                      "(127, 127, 177, 64), (127, 127, 177, 64)]\n",
                      fila);
        else // row 1: the cells of even column are transparent white
            EXPECT_EQ("(6, 4) [(255, 255, 255, 0), (200, 0, 0, 255), (255, 255, 255, 0), (99, 0, 50, 191), "
                      "(255, 255, 255, 0), (127, 127, 177, 64)]\n",
                      fila);
    }
}
TEST_F(CompositMosaic, JpegCompositeOfGreyImagesIsWhiteWhereNothingIs)
{
    int codi = -1;
    Python("from PIL import Image\nimport sys\n"
           "Image.new('L', (8, 8), 50).save(sys.argv[1], quality=95)\n"
           "Image.new('L', (8, 8), 150).save(sys.argv[2], quality=95)\n",
           {(dir / "a.jpg").string(), (dir / "b.jpg").string()}, &codi);
    ASSERT_EQ(0, codi);
    ENVOLUPANT envs[2] = {{0, 8, 0, 8}, {8, 16, 0, 8}};
    // The extent is 24 cells wide and the images cover the first 16, so the last 8 have no input.
    Peticio("out.jpg", {0, 24, 0, 8}, ".jpg");
    p.EnvolupantsEntrada = envs;
    p.AlcadaFranjaDemanada = -1; // one plain stream
    p.QualitatJPEGDemanada = 95;
    Entrades({"a.jpg", "b.jpg"});
    ASSERT_EQ(0, CreaMosaicRaster(&p)) << ::testing::PrintToString(Caixes());
    // JPEG does not keep exact values, so samples are taken well inside each 8-cell block and
    // rounded to tens. Values from 250 up count as white. Mode L shows that grey inputs give a
    // one-channel file, not RGB.
    EXPECT_EQ(
        "(24, 8) L 50 150 255\n",
        Python(
            "from PIL import Image\nimport sys\ni = Image.open(sys.argv[1])\n"
            "r = lambda v: int(round(v / 10.0) * 10) if v < 250 else 255\n"
            "print(i.size, i.mode, r(i.getpixel((3, 4))), r(i.getpixel((12, 4))), r(i.getpixel((20, 4))))\n",
            {(dir / "out.jpg").string()}));
    // decoded by djpeg, within 40 dB of the composite expected (compare's PSNR)
    if (TeEina("djpeg") && TeEina("compare"))
    {
        // A second decoder, so the check does not rest on Pillow alone. It is skipped without
        // failing when either tool is not installed.
        Executa({"djpeg", "-grayscale", "-outfile", (dir / "out.pgm").string(), (dir / "out.jpg").string()},
                &codi);
        ASSERT_EQ(0, codi);
        Python("from PIL import Image\nimport sys\ni = Image.new('L', (24, 8), 255)\n"
               "i.paste(50, (0, 0, 8, 8))\ni.paste(150, (8, 0, 16, 8))\ni.save(sys.argv[1])\n",
               {(dir / "esperat.pgm").string()}, &codi);
        ASSERT_EQ(0, codi);
        // compare writes its figure to the error stream, hence the redirection, and "null:"
        // discards the difference image. Identical images print "inf", which is accepted before
        // the number is looked at.
        const std::string psnr = Executa({"sh", "-c",
                                          "compare -metric PSNR '" + (dir / "out.pgm").string() + "' '" +
                                              (dir / "esperat.pgm").string() + "' null: 2>&1"});
        EXPECT_TRUE(psnr.rfind("inf", 0) == 0 || std::stod(psnr) > 40) << psnr;
    }
}
TEST_F(CompositMosaic, RunLengthInputWithoutIndexIsReadUpToItsRowAndToldOnce)
{
    // 2 x 6 cells whose value is its row, run-length rows without an index, 3 rows above the top
    RASTER_PROVA a{"a.img", 2, 6, 0, 0, 1};
    a.tipus = "byte-RLE";
    std::vector<double> cel;
    for (int r = 0; r < 6; r++)
        cel.insert(cel.end(), {double(r), double(r)});
    a.bandes = {cel};
    EscriuRaster(a); // the ".rel"; the cells are written again below as run-length rows
    // Opening with "wb" empties the file that EscriuRaster made. Only bare rows are then written,
    // with no index after them, while the ".rel" still describes a byte-RLE raster.
    FILE *f = fopen((dir / "a.img").c_str(), "wb");
    ASSERT_NE(nullptr, f);
    // Each row is two cells, so row r begins at position 2 * r of the list.
    for (int r = 0; r < 6; r++)
        ASSERT_EQ(0, EscriuFilaIMGDouble(f, cel.data() + 2 * r, 1, 2, -1, 0));
    fclose(f);
    // The same input goes through two composites, and the notice about the missing index must
    // appear in the first one only. Both must still skip rows 0 to 2 correctly, which without an
    // index means reading through them.
    for (int vegada = 0; vegada < 2; vegada++)
    {
        AlliberaPeticio();
        Peticio("out" + std::to_string(vegada) + ".img", {0, 2, 0, 3});
        p.Opcions |= MOSAIC_AVISA_SALTS;
        Entrades({"a.img"});
        ASSERT_EQ(0, CreaMosaicRaster(&p)) << ::testing::PrintToString(Caixes());
        // Read with code -1, the one used above to write the rows: the output keeps the run-length
        // type of its input.
        EXPECT_EQ((std::vector<double>{3, 3, 4, 4, 5, 5}),
                  Cells("out" + std::to_string(vegada) + ".img", 2, 3, -1));
    }
    int avisos = 0;
    // Each comparison adds 1 when the box begins with the message for this file, so other boxes do
    // not disturb the count.
    for (const std::string &c : Caixes())
        avisos += c.rfind(FormataMissatge(msg_general::Sense_index_files_s, Nom("a.img")), 0) == 0;
    EXPECT_EQ(1, avisos);
}
TEST_F(CompositMosaic, AtMostSixteenInputFilesOpenAtOnce)
{
    // 20 inputs that every row reads; the process may open only 16 of them besides the output
    std::vector<std::string> n;
    for (int i = 0; i < 20; i++)
    {
        RASTER_PROVA r{"e" + std::to_string(i) + ".img", 1, 3, static_cast<double>(i), 0, 1};
        // Input i holds i, i + 1 and i + 2 from top to bottom, so a row read twice or skipped
        // after a file is reopened changes the result.
        r.bandes = {{double(i), double(i + 1), double(i + 2)}};
        EscriuRaster(r);
        n.push_back(r.nom);
    }
    Peticio("out.img", {0, 20, 0, 3});
    Entrades(n);
    // Starts at -1 so that a run that never took place cannot pass for a success.
    int r = -1;
    // the output, a ".rel" being read or written, a spare one
    ASSERT_NO_FATAL_FAILURE(CreaAmbDescriptorsLliures(16 + 4, &r));
    ASSERT_EQ(0, r) << ::testing::PrintToString(Caixes());
    std::vector<double> esperat(60);
    for (int f = 0; f < 3; f++)
        for (int i = 0; i < 20; i++)
            esperat[f * 20 + i] = i + f;
    EXPECT_EQ(esperat, Cells("out.img", 20, 3, 1));
}
// Inputs past the first 16 keep their files while fewer than 16 others are open, and give them
// up when earlier inputs need room: 16 late inputs fill the upper rows, the first 16 the lower
// ones, and where they meet the first 16 open while the late ones still hold their files.
TEST_F(CompositMosaic, InputsMeetingInOneRowStayWithinTheLimit)
{
    std::vector<std::string> n;
    for (int i = 0; i < 32; i++)
    {
        // Inputs 0 to 15 fill the lower half, y 0 to 3, and 16 to 31 the upper half, one column
        // each. Rows are made from the top, so the later inputs are the ones opened first.
        const int x = i % 16, y = i < 16 ? 0 : 3;
        RASTER_PROVA r{"e" + std::to_string(i) + ".img", 1, 3, static_cast<double>(x),
                       static_cast<double>(y),           1};
        // The hundreds give the input's own row and the rest its number. The largest value is 31 +
        // 200 = 231, which still fits a byte.
        r.bandes = {{double(i), double(i + 100), double(i + 200)}};
        EscriuRaster(r);
        n.push_back(r.nom);
    }
    Peticio("out.img", {0, 16, 0, 6});
    Entrades(n);
    int r = -1;
    ASSERT_NO_FATAL_FAILURE(CreaAmbDescriptorsLliures(16 + 4, &r));
    ASSERT_EQ(0, r) << ::testing::PrintToString(Caixes());
    std::vector<double> esperat(96);
    for (int f = 0; f < 6; f++)
        for (int c = 0; c < 16; c++)
            esperat[f * 16 + c] = (f < 3 ? c + 16 : c) + 100.0 * (f % 3);
    EXPECT_EQ(esperat, Cells("out.img", 16, 6, 1));
}
TEST_F(CompositMosaic, ImgInputsGiveGreyColoursOrAreRefused)
{
    RASTER_PROVA a{"a.img", 3, 1, 0, 0, 1};
    a.te_nodata = true;
    a.nodata = 0;
    a.bandes = {{0, 17.9, 300}};
    a.tipus = "real";
    EscriuRaster(a);
    // into a PNG: grey values, NODATA transparent
    Peticio("out.png", {0, 3, 0, 1}, ".png");
    Entrades({"a.img"});
    ASSERT_EQ(0, CreaMosaicRaster(&p)) << ::testing::PrintToString(Caixes());
    // A real value loses its fraction and is held to 255, so 17.9 becomes 17 and 300 becomes 255,
    // repeated in the three channels with full alpha. The NODATA cell takes the transparent white
    // of an empty composite.
    EXPECT_EQ("[(255, 255, 255, 0), (17, 17, 17, 255), (255, 255, 255, 255)]\n",
              Python("from PIL import Image\nimport sys\ni = Image.open(sys.argv[1])\n"
                     "print([i.getpixel((x, 0)) for x in range(3)])\n",
                     {(dir / "out.png").string()}));
    // a PNG into an IMG composite has no values to give
    int codi = -1;
    Python("from PIL import Image\nimport sys\nImage.new('RGBA', (3, 1)).save(sys.argv[1])\n",
           {(dir / "b.png").string()}, &codi);
    ENVOLUPANT envs[1] = {{0, 3, 0, 1}};
    AlliberaPeticio();
    Peticio("out.img", {0, 3, 0, 1});
    p.EnvolupantsEntrada = envs;
    Entrades({"b.png"});
    // Colours cannot be turned into cell values, so the only input is refused, the call returns 1
    // and no output is left behind.
    EXPECT_EQ(1, CreaMosaicRaster(&p));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.img"));
}
TEST_F(CompositMosaic, GifCompositeKeepsTransparencyAndReservedColours)
{
    // a palette GIF with transparent index 0 over its left half, and a second one to its east
    int codi = -1;
    // Three colours plus 759 zeros make the 768 numbers of a 256-entry palette. Index 1 is red and
    // index 2 green. Pixels 0 and 1 of the first image's top row take index 0, which is saved as
    // the transparent one.
    Python("from PIL import Image\nimport sys\n"
           "i = Image.new('P', (4, 2), 1)\ni.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0] + [0] * 759)\n"
           "i.putpixel((0, 0), 0)\ni.putpixel((1, 0), 0)\ni.save(sys.argv[1], transparency=0)\n"
           "j = Image.new('P', (4, 2), 2)\nj.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0] + [0] * 759)\n"
           "j.save(sys.argv[2], transparency=0)\n",
           {(dir / "a.gif").string(), (dir / "b.gif").string()}, &codi);
    ASSERT_EQ(0, codi);
    ENVOLUPANT envs[2] = {{0, 4, 0, 2}, {4, 8, 0, 2}};
    // The extent goes two columns past the second image, so column 9 shows what the composite
    // holds where there is no input.
    Peticio("out.gif", {0, 10, 0, 2}, ".gif");
    p.EnvolupantsEntrada = envs;
    Entrades({"a.gif", "b.gif"});
    ASSERT_EQ(0, CreaMosaicRaster(&p)) << ::testing::PrintToString(Caixes());
    // red, green, and transparent where nothing or the transparent colour is
    EXPECT_EQ("(10, 2) [(0, 0, 0, 0), (0, 0, 0, 0), (255, 0, 0, 255), (255, 0, 0, 255), (0, 255, 0, 255), "
              "(0, 0, 0, 0)]\n",
              Python("from PIL import Image\nimport sys\ni = Image.open(sys.argv[1]).convert('RGBA')\n"
                     "p = lambda c: c if c[3] else (0, 0, 0, 0)\n"
                     "print(i.size, [p(i.getpixel((x, 0))) for x in (0, 1, 2, 3, 4, 9)])\n",
                     {(dir / "out.gif").string()}));
    if (TeEina("giftext"))
    {
        const std::string t = Executa({"giftext", "-c", (dir / "out.gif").string()});
        EXPECT_NE(std::string::npos, t.find("Transparent")) << t;
    }
    // the palette offers the inputs' colours and the reserved ones
    std::string reservats;
    // The reserved colours are written out as Python tuples, so that the script can look for each
    // of them in the output's palette.
    for (int i = 0; i < 30; i++)
        reservats += "(" + std::to_string(ColorsReservatsGIF[i][0]) + "," +
                     std::to_string(ColorsReservatsGIF[i][1]) + "," +
                     std::to_string(ColorsReservatsGIF[i][2]) + "),";
    // The palette is a flat list, cut into triples and put in a set because entries may repeat.
    // The first answer covers the reserved colours and the second the red and green of the inputs.
    EXPECT_EQ("True True\n",
              Python("from PIL import Image\nimport sys\np = Image.open(sys.argv[1]).getpalette()\n"
                     "c = set(tuple(p[k:k + 3]) for k in range(0, len(p), 3))\n"
                     "print(all(x in c for x in [" +
                         reservats + "]), (255, 0, 0) in c and (0, 255, 0) in c)\n",
                     {(dir / "out.gif").string()}));
}
TEST_F(CompositMosaic, TwentyJpegInputsParkedAndReadOnExactly)
{
    // 20 grey JPEG images of 8 x 24 cells side by side, image i of grey 10 i + 20 in its top
    // half and 10 i + 40 below; all open at once they would pass the limit on descriptors
    std::vector<std::string> n;
    std::vector<ENVOLUPANT> envs;
    std::string py = "from PIL import Image\nimport sys\n";
    for (int i = 0; i < 20; i++)
    {
        n.push_back("j" + std::to_string(i) + ".jpg");
        envs.push_back({8.0 * i, 8.0 * i + 8, 0, 24});
        // One script makes the twenty images. The lower half starts at row 12, inside an 8-row
        // JPEG block and not on its edge, and quality 100 keeps the greys close to what was asked.
        py += "i = Image.new('L', (8, 24), " + std::to_string(10 * i + 20) + ")\ni.paste(" +
              std::to_string(10 * i + 40) + ", (0, 12, 8, 24))\ni.save(sys.argv[1] + '/" + n.back() +
              "', quality=100)\n";
    }
    int codi = -1;
    Python(py, {dir.string()}, &codi);
    ASSERT_EQ(0, codi);
    Peticio("out.jpg", {0, 160, 0, 24}, ".jpg");
    p.EnvolupantsEntrada = envs.data();
    p.AlcadaFranjaDemanada = -1;
    p.QualitatJPEGDemanada = 100;
    Entrades(n);
    int r = -1;
    // besides the 16 inputs: the output and what it is written with, and one input more while it
    // waits for another to be parked; all 20 at once would not fit
    ASSERT_NO_FATAL_FAILURE(CreaAmbDescriptorsLliures(16 + 6, &r));
    ASSERT_EQ(0, r) << ::testing::PrintToString(Caixes());

    // with room for only a few files the run stops where an input cannot be opened, its writer
    // and readers closed
    AlliberaPeticio();
    Peticio("out2.jpg", {0, 160, 0, 24}, ".jpg");
    p.EnvolupantsEntrada = envs.data();
    p.AlcadaFranjaDemanada = -1;
    // The names are handed over again, since the request no longer holds its inputs after the
    // first run.
    Entrades(n);
    int r2 = -1;
    ASSERT_NO_FATAL_FAILURE(CreaAmbDescriptorsLliures(10, &r2));
    EXPECT_EQ(1, r2);
    // A failed run releases its inputs as a successful one does, so the caller has the same duties
    // in both cases.
    EXPECT_EQ(nullptr, p.Entrades);
    bool obrir = false;
    // The message is made with an empty name and cut to its first 10 characters, so any box that
    // begins like it counts, whichever file could not be opened.
    for (const std::string &c : Caixes())
        obrir = obrir || c.rfind(FormataMissatge(msg_general::No_puc_obrir_s, "").substr(0, 10), 0) == 0;
    EXPECT_TRUE(obrir) << ::testing::PrintToString(Caixes());
    std::string esperat;
    for (int i = 0; i < 20; i++)
        esperat += std::to_string(10 * i + 20) + "," + std::to_string(10 * i + 40) + " ";
    // Checks the first composite, out.jpg, now that the failed run is over. Image k is sampled at
    // column 8 k + 4, in rows 3 and 20, away from its sides and from the change at row 12. Image 0
    // must give "20,40 " and image 19 "210,230 ".
    EXPECT_EQ(esperat + "\n", Python("from PIL import Image\nimport sys\ni = Image.open(sys.argv[1])\n"
                                     "r = lambda v: int(round(v / 10.0) * 10)\n"
                                     "print(''.join('%d,%d ' % (r(i.getpixel((8 * k + 4, 3))), "
                                     "r(i.getpixel((8 * k + 4, 20)))) for k in range(20)))\n",
                                     {(dir / "out.jpg").string()}));
}
TEST_F(CompositMosaic, ClippingMaskContainsGdalRasterize)
{
    if (!TeEina("gdal_rasterize")) GTEST_SKIP() << "gdal_rasterize";
    RASTER_PROVA a{"a.img", 12, 12, 0, 0, 1};
    a.bandes = {std::vector<double>(144, 5)};
    EscriuRaster(a);
    const ENVOLUPANT marc = {0, 12, 0, 12};
    // As in the polygon test above, this gives the layer its metadata, and the geometry is then
    // overwritten with a triangle of the same extent.
    ASSERT_EQ(0, EscriuRectanglesVec(Nom("tri.vec").c_str(), &marc, "1", "polygon", "UTM-31N-ETRS89", "m"));
    // a triangle whose hypotenuse cuts cells
    MosaicTest::Escriu(dir / "tri.vec", "1 4\n0 0\n0 12\n12 0\n0 0\n0 0\n");
    Peticio("out.img", {0, 12, 0, 12});
    p.ModeAmbit = 3;
    p.NoDataSortida = 0;
    const std::string capa = Nom("tri.vec");
    p.CapaRetall = capa.c_str();
    Entrades({"a.img"});
    ASSERT_EQ(0, CreaMosaicRaster(&p)) << ::testing::PrintToString(Caixes());
    const std::vector<double> v = Cells("out.img", 12, 12, 1);
    ASSERT_EQ(144u, v.size());
    int codi = -1;
    // The same triangle as a shapefile. The writer adds the extensions itself, so it is given the
    // name without one.
    Python("import shapefile, sys\nw = shapefile.Writer(sys.argv[1], shapeType=shapefile.POLYGON)\n"
           "w.field('ID', 'N')\nw.poly([[(0, 0), (0, 12), (12, 0), (0, 0)]])\nw.record(1)\nw.close()\n",
           {(dir / "tri").string()}, &codi);
    ASSERT_EQ(0, codi);
    // The target extent and the cell size of 1 give gdal the same 12 x 12 grid, so both masks can
    // be walked with one index. Inside cells are burnt as 1 over an initial 0.
    Executa({"gdal_rasterize",
             "-q",
             "-burn",
             "1",
             "-init",
             "0",
             "-te",
             "0",
             "0",
             "12",
             "12",
             "-tr",
             "1",
             "1",
             "-ot",
             "Byte",
             "-of",
             "ENVI",
             (dir / "tri.shp").string(),
             (dir / "mask.envi").string()},
            &codi);
    ASSERT_EQ(0, codi);
    const std::string mascara = Llegeix(dir / "mask.envi");
    ASSERT_EQ(144u, mascara.size());
    int gdal = 0, nostres = 0;
    for (size_t i = 0; i < 144; i++)
    {
        const bool dins = v[i] == 5;
        nostres += dins;
        gdal += mascara[i] == 1;
        // The comparison goes one way: each cell gdal marks must be kept here, but a cell kept
        // here need not be marked by gdal. The 12 cells cut by the hypotenuse have their centres
        // exactly on it, where the two may differ.
        if (mascara[i] == 1)
        {
            EXPECT_TRUE(dins) << "cell " << i;
        }
    }
    // These two guard against a comparison that says nothing: an empty gdal mask would contain no
    // cell to check, and a composite with no clipping at all would contain any mask.
    EXPECT_GT(gdal, 0);
    EXPECT_LT(nostres, 144);
}
// Every road of a composite writes a ".rel" that opens as a layer: its bands, each with its file,
// type, NODATA and the description the inputs agree on.
TEST_F(CompositMosaic, EveryOutputOpensAsALayer)
{
    struct CAS
    {
        const char *tipus; // of the inputs' two bands
        const char *sortida;
        uint32_t opcions; // beside never asking and no lineage
        bool tesselles;   // 2 x 1 tiles
        // The ".rel" files to open afterwards. An empty name stands for the one the request
        // reports, and a second name without tiles asks for the raster of sources as well.
        std::vector<std::string> rels;
        uint32_t n_bandes;
        const char *tipus_sortida; // null: not looked at
        // One per expected band, in order. Colour outputs have three bands, all named after the
        // first input band with the channel added.
        std::vector<std::string> descriptors;
        bool nodata;
    } casos[] = {
        {"byte", "out.img", 0, false, {"outI.rel", "origI.rel"}, 1, "byte", {"Altitude"}, true},
        {"integer", "out.img", MOSAIC_PER_BANDES, false, {""}, 2, "integer", {"Altitude", "Slope"}, true},
        {"byte", "out.img", MOSAIC_FORCA_RLE, false, {"outI.rel"}, 1, "byte-RLE", {"Altitude"}, true},
        {"real", "out.img", 0, true, {"t0I.rel", "t1I.rel"}, 1, "real", {"Altitude"}, true},
        {"double", "out.img", 0, false, {"outI.rel"}, 1, "double", {"Altitude"}, true},
        {"byte",
         "out.jpeg",
         0,
         false,
         {"outJ.rel"},
         3,
         "byte-JPEG",
         {"Altitude (R)", "Altitude (G)", "Altitude (B)"},
         false},
        {"byte",
         "out.png",
         0,
         false,
         {"outG.rel"},
         3,
         nullptr,
         {"Altitude (R)", "Altitude (G)", "Altitude (B)"},
         true},
    };
    for (const CAS &c : casos)
    {
        // Names the case in any failure message, since all seven run through the same lines.
        SCOPED_TRACE(std::string(c.tipus) + " " + c.sortida + " " + c.rels[0]);
        AlliberaPeticio();
        // The folder is emptied so that a file left by one case cannot satisfy the checks of the
        // next.
        for (const auto &e : std::filesystem::directory_iterator(dir))
            std::filesystem::remove(e.path());
        // two inputs side by side, two bands each in files of their own, described in the ".rel"
        for (const char *nom : {"a", "b"})
        {
            RASTER_PROVA r{std::string(nom) + ".img", 2, 2, nom[0] == 'a' ? 0.0 : 2.0, 0, 1};
            r.tipus = c.tipus;
            r.bandes = {{1, 2, 3, 4}, {5, 6, 7, 8}};
            // The bands live in a1.img and a2.img, while the ".rel" takes its name from a.img, so
            // finding the metadata from a band's file needs more than swapping the ending.
            r.fitxers_bandes = {std::string(nom) + "1.img", std::string(nom) + "2.img"};
            EscriuRaster(r);
            const std::string rel = std::string(nom) + "I.rel";
            std::string t = Llegeix(dir / rel);
            // Each section header is replaced by itself plus a descriptor line, so both inputs
            // agree on "Altitude" for the first band and "Slope" for the second.
            for (const auto &[seccio, descriptor] :
                 {std::pair<std::string, std::string>{"[ATTRIBUTE_DATA:b1]", "Altitude"},
                  {"[ATTRIBUTE_DATA:b2]", "Slope"}})
                t.replace(t.find(seccio), seccio.size(), seccio + "\r\ndescriptor=" + descriptor);
            MosaicTest::Escriu(dir / rel, t);
        }
        ReiniciaCacheINI();
        const std::string nom_sortida = c.sortida;
        const std::string ext = nom_sortida.substr(nom_sortida.rfind('.') + 1);
        // The output name may end in "jpeg", and the request is given the canonical form of that
        // extension.
        Peticio(c.sortida, {0, 4, 0, 2}, DonaExtensioCanonica(ext.c_str()));
        p.ModeAmbit = 1;
        p.NoDataSortida = 255;
        p.Opcions |= MOSAIC_SENSE_LLINATGE | MOSAIC_RETORNA_NOMS | c.opcions;
        std::vector<std::string> t = {Nom("t0.img"), Nom("t1.img")};
        std::vector<char *> pt = {t[0].data(), t[1].data()};
        if (c.tesselles)
        {
            p.NomsTesselles = pt.data();
            p.NTessellesX = 2;
            p.NTessellesY = 1;
        }
        const std::string origens = Nom("orig.img");
        if (c.rels.size() > 1 && !c.tesselles) p.NomMapaOrigens = origens.c_str();
        // Only the first band's files are named. The case with MOSAIC_PER_BANDES must still give
        // two bands, so the second one has to come from the ".rel".
        Entrades({"a1.img", "b1.img"});
        // This goes through ProcessaCapa, not straight to CreaMosaicRaster as the other tests do.
        ASSERT_EQ(0, ProcessaCapa(&p)) << ::testing::PrintToString(Caixes());
        ASSERT_TRUE(Caixes().empty()) << Caixes()[0];

        // the ".rel" named in the request is the one written last
        ASSERT_NE(nullptr, p.NomRelSortida);
        const std::string ultim = p.NomRelSortida;
        if (!c.rels[0].empty())
        {
            // With tiles the last ".rel" belongs to the second tile. With a raster of sources it
            // is still the composite's own, listed first, so the one for the sources has to be
            // written earlier.
            EXPECT_EQ(Nom(c.rels[c.tesselles ? 1 : 0]), ultim);
        }
        for (const std::string &rel : c.rels)
        {
            SCOPED_TRACE(rel);
            METADADES_CAPA *md = nullptr;
            const uint32_t r =
                LlegeixMetaDades(rel.empty() ? ultim.c_str() : Nom(rel).c_str(), &md, nullptr, 0);
            // Takes ownership before the first check, because a failing ASSERT leaves the function
            // at once and the metadata must be released on that way out too.
            std::unique_ptr<METADADES_CAPA, void (*)(METADADES_CAPA *)> propietari(md, AlliberaMetaDades);
            ASSERT_EQ(0u, r & MD_LLEGIDA_NO_USABLE) << ::testing::PrintToString(Caixes());
            EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
            ASSERT_NE(nullptr, md);
            ASSERT_EQ(TAULA_BD_BANDES, md->TaulaBD.tipus);
            const CONJUNT_BANDES *cs = static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula);
            const bool mapa_origens = rel == "origI.rel";
            ASSERT_EQ(mapa_origens ? 1u : c.n_bandes, cs->n_bandes);
            for (uint32_t b = 0; b < cs->n_bandes; b++)
            {
                const BANDA_RASTER &banda = cs->bandes[b];
                ASSERT_NE(nullptr, banda.NomFitxer);
                // The band must name a file that can be reached from here, not merely some text.
                EXPECT_EQ(0, ComprovaAccesFitxer(banda.NomFitxer, 0)) << banda.NomFitxer;
                ASSERT_NE(nullptr, banda.TipusCompressio);
                // The raster of sources has its own type and NODATA, which the expectations of the
                // case do not describe, so for it only the file and the presence of a type are
                // checked.
                if (mapa_origens) continue;
                if (c.tipus_sortida)
                {
                    EXPECT_STREQ(c.tipus_sortida, banda.TipusCompressio->nom) << b;
                }
                // TeNODATA is compared as set or not set, whatever non-zero value it holds. JPEG
                // is the one case here that expects none.
                EXPECT_EQ(c.nodata ? 1 : 0, banda.TeNODATA != 0) << b;
                if (c.nodata)
                {
                    EXPECT_EQ(255, banda.ValorNODATA) << b;
                }
                EXPECT_EQ(c.descriptors[b], banda.descriptor[0]) << b;
            }
        }
    }
}
} // namespace kxmosaic
