// Opening ECW and JPEG 2000 images through the stand-in decoder: extents, reference systems,
// refusals, type codes and the record of an image without ".rel".
#include "ecw_fixture.h"

#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/library_state.h"
#include "img/raster_bands.h"
#include "img/raster_keys_read.h"
#include "messages/general.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"

#include <cmath>
#include <regex>
#include <set>

namespace kxformats
{
namespace
{
class ObreECWTest : public ECWTest
{
  protected:
    void SetUp() override
    {
        ECWTest::SetUp();
        UsaStandin();
    }

    std::string Text(const std::string &text) const { return text; }
};

TEST_F(ObreECWTest, ExtentsEqualTheCornersGdalGivesForTheSameGeotransform)
{
    struct CAS
    {
        int columnes, files;
        double ulx, uly, lrx, lry;
    } casos[] = {
        {40, 30, 420000, 4580000, 421000, 4579250},   // north-up: rows run southwards
        {7, 5, -3.5, 41.25, -3.15, 41.0},             // degrees
        {10, 20, 1000.5, 2000.25, 1010.5, 2020.25},   // south-up: rows run northwards
    };
    // Numbers the files of each case so that no case reads the output of an earlier one.
    int n = 0;
    for (const CAS &c : casos)
    {
        const std::string tif = P("g" + std::to_string(n) + ".tif"), tif2 = P("h" + std::to_string(n) + ".tif");
        Eina({"gdal_create", "-q", "-of", "GTiff", "-outsize", std::to_string(c.columnes), std::to_string(c.files),
              "-bands", "1", tif});
        // gdal_create leaves the raster without a position, so this second step assigns the
        // corners. std::to_string writes six decimals, enough to keep these values, which have two
        // at most.
        Eina({"gdal_translate", "-q", "-a_ullr", std::to_string(c.ulx), std::to_string(c.uly), std::to_string(c.lrx),
              std::to_string(c.lry), tif, tif2});
        const std::string info = Eina({"gdalinfo", "-json", tif2});
        std::smatch m;
        // Captures elements 0, 1, 3 and 5 of the geotransform: corner and cell size in x, then in
        // y. Elements 2 and 4, the rotation terms, are matched but not kept.
        ASSERT_TRUE(std::regex_search(info, m,
                                      std::regex(R"re("geoTransform":\s*\[\s*([-0-9.e+]+),\s*([-0-9.e+]+),\s*[-0-9.e+]+,\s*([-0-9.e+]+),\s*[-0-9.e+]+,\s*([-0-9.e+]+))re")))
            << info;
        const double x0 = std::stod(m[1]), dx = std::stod(m[2]), y0 = std::stod(m[3]), dy = std::stod(m[4]);
        char claus[512];
        // The geotransform starts at the outer corner of the first cell, while the description
        // gives the centre of that cell, hence the half cell. In the first case dx = 1000 / 40 =
        // 25 and dy = -750 / 30 = -25, so the origin is 420012.5, 4579987.5. Seventeen significant
        // digits let each double survive the trip through text.
        snprintf(claus, sizeof claus, "size %d %d\nunits 1\norigin %.17g %.17g\nincrement %.17g %.17g\n",
                 c.columnes, c.files, x0 + dx / 2, y0 + dy / 2, dx, dy);
        IMATGE_ECW *im = ObreFitxerECW(Descrita("g" + std::to_string(n) + ".ecw", claus).c_str());
        ASSERT_NE(nullptr, im) << ::testing::PrintToString(Caixes());
        // gdalinfo's corners: upper left and lower right.
        std::regex esquina(R"re("(upperLeft|lowerRight)":\s*\[\s*([-0-9.e+]+),\s*([-0-9.e+]+))re");
        std::map<std::string, std::pair<double, double>> esquines;
        for (auto it = std::sregex_iterator(info.begin(), info.end(), esquina); it != std::sregex_iterator(); ++it)
            esquines[(*it)[1]] = {std::stod((*it)[2]), std::stod((*it)[3])};
        // In the south-up case the "upper left" corner has the smaller y (2000.25 against
        // 2020.25), so the two values are ordered before they are compared with MinY and MaxY.
        const double ys[2] = {esquines["upperLeft"].second, esquines["lowerRight"].second};
        EXPECT_NEAR(esquines["upperLeft"].first, im->MinX, 1e-6);
        EXPECT_NEAR(esquines["lowerRight"].first, im->MaxX, 1e-6);
        EXPECT_NEAR(std::min(ys[0], ys[1]), im->MinY, 1e-6);
        EXPECT_NEAR(std::max(ys[0], ys[1]), im->MaxY, 1e-6);
        EXPECT_DOUBLE_EQ(dx, im->CellX);
        // CellY is negative whichever way the rows run: the south-up case has dy = 1 and still
        // expects -1.
        EXPECT_DOUBLE_EQ(-std::fabs(dy), im->CellY);
        EXPECT_EQ(static_cast<uint32_t>(c.columnes), im->columnes);
        EXPECT_EQ(static_cast<uint32_t>(c.files), im->files);
        TancaFitxerECW(im);
        n++;
    }
    EXPECT_EQ(0, Compte(ECWSTUB_OBERTES));
    EXPECT_TRUE(Caixes().empty());
}

// Each case must return null, show exactly one box with the exact text, and leave no view open.
// The cases fail at different stages: before the library is called, in its open call, in its
// information call, and on a cell type the adapter refuses.
TEST_F(ObreECWTest, ImagesThatCannotBeReadAreToldAndNothingStaysOpen)
{
    const std::string msg89 = DonaTextMissatge(msg_general::Error_lectura_fitxer_comprimit);
    const std::string msg251 = DonaTextMissatge(msg_general::Tipus_raster_no_suportat);
    // 274 characters, beyond the 255 that common file systems allow for one name, so the box must
    // add the explanation about length to the plain "cannot open".
    const std::string llarg = Nom(std::string(270, 'a') + ".ecw");
    struct CAS
    {
        std::string cami;
        // The full text is compared, so "(nil)" ties these strings to the way glibc prints a null
        // pointer.
        std::string caixa;
    } casos[] = {
        {Nom("absent.ecw"), FormataMissatge(msg_general::No_puc_obrir_s, Nom("absent.ecw").c_str())},
        {llarg, FormataMissatge(msg_general::No_puc_obrir_s, llarg.c_str()) + "\n\n" +
                    DonaTextMissatge(msg_general::Nom_o_ruta_massa_llarga)},
        {Descrita("obre.ecw", "size 2 2\nfail open 7\n"),
         "Error 7 = Stand-in error 7\n" + msg89 + " NCScbmOpenFileView(szUrlPath=\"" + Nom("obre.ecw") +
             "\", ppNCSFileView=(nil), pRefreshCallback=NULL)"},
        {Descrita("info.ecw", "size 2 2\nfail info 9\n"),
         "Error 9 = Stand-in error 9\n" + msg89 + " " + Nom("info.ecw") + " (NCScbmGetViewFileInfoEx)"},
        {Descrita("noecw.jp2", "size"), ""}, // replaced below: not a described image at all
    };
    casos[4] = {Nom("text.jp2"), "Error 10 = Stand-in error 10\n" + msg89 + " NCScbmOpenFileView(szUrlPath=\"" +
                                     Nom("text.jp2") + "\", ppNCSFileView=(nil), pRefreshCallback=NULL)"};
    EscriuFitxer(dir / "text.jp2", "neither a description nor a JPEG 2000 file");
    std::vector<CAS> tots(std::begin(casos), std::end(casos));
    // Cell types that the decoder can report but opening refuses. The box must give the name of
    // the type, not its number.
    const std::pair<int, const char *> refusats[] = {
        {2, "NCSCT_UINT32"}, {3, "NCSCT_UINT64"}, {4, "NCSCT_INT8"}, {7, "NCSCT_INT64"}, {9, "NCSCT_IEEE8"}};
    for (const auto &[tipus, nom] : refusats)
    {
        const std::string f = "t" + std::to_string(tipus) + ".ecw";
        tots.push_back({Descrita(f, "size 2 2\ncelltype " + std::to_string(tipus) + "\n"),
                        msg251 + " " + Nom(f) + " (eType==" + nom + ")"});
    }
    for (const CAS &c : tots)
    {
        // Emptied for each case; otherwise the boxes of earlier cases would break the count of
        // one.
        KxGravadoraBuida();
        EXPECT_EQ(nullptr, ObreFitxerECW(c.cami.c_str())) << c.cami;
        ASSERT_EQ(1u, Caixes().size()) << c.cami;
        EXPECT_EQ(c.caixa, Caixes()[0]);
        // Matters most for the information failure and the refused types, where the view was
        // already open when the error was found and has to be closed on the way out.
        EXPECT_EQ(0, Compte(ECWSTUB_OBERTES)) << c.cami;
    }
}

TEST_F(ObreECWTest, StreamsSkipTheFileChecksAndOddNamesReachTheLibrary)
{
    Descrita("remota.ecw", "size 3 2\nbands 3\n");
    Funcio<PFN_ecwstub_set_ecwp_dir>("ecwstub_set_ecwp_dir")(dir.c_str());
    // The scheme is recognised in upper case too, other schemes are not streams, and a null
    // address is answered with 0 instead of being read.
    EXPECT_EQ(1, EsAdrecaECWP("ECWP://servidor/remota.ecw"));
    EXPECT_EQ(0, EsAdrecaECWP("http://servidor/remota.ecw"));
    EXPECT_EQ(0, EsAdrecaECWP(nullptr));
    IMATGE_ECW *im = ObreFitxerECW("ECWP://servidor/remota.ecw");
    ASSERT_NE(nullptr, im) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(3u, im->bandes);
    EXPECT_STREQ("ECWP://servidor/remota.ecw", Funcio<PFN_ecwstub_last_path>("ecwstub_last_path")());
    TancaFitxerECW(im);
    // A name outside ASCII: the library gets the file's own path.
    EscriuFitxer(dir / "cami\xC3\xB3.ecw", "KX-ECW-STANDIN\nsize 4 4\n");
    // The same name in two encodings: the file on disk has the UTF-8 bytes C3 B3, while the
    // program's path has the single Windows byte F3 and a backslash. The library must receive the
    // first form, and the image must keep the second, as the caller wrote it.
    const std::string estrany = W(dir) + "\\cami\xF3.ecw";
    im = ObreFitxerECW(estrany.c_str());
    ASSERT_NE(nullptr, im) << ::testing::PrintToString(Caixes());
    EXPECT_EQ((dir / "cami\xC3\xB3.ecw").string(), Funcio<PFN_ecwstub_last_path>("ecwstub_last_path")());
    EXPECT_EQ(estrany, im->cami);
    TancaFitxerECW(im);
    // Closing a null image is allowed, so callers need no check before it.
    TancaFitxerECW(nullptr);

    // The size of an image, every output optional.
    const int64_t obertures = Compte(ECWSTUB_OBERTURES);
    EXPECT_EQ(0, DonaMidaImatgeECW(Nom("remota.ecw").c_str(), nullptr, nullptr, nullptr, nullptr));
    uint32_t c = 0, f = 0, b = 0;
    double env[4];
    EXPECT_EQ(0, DonaMidaImatgeECW(Nom("remota.ecw").c_str(), &c, &f, &b, env));
    // With no origin described, the centre of the first cell is at 0,0 and cells measure 1. Three
    // columns then span -0.5 to 2.5 and two rows run down from 0.5 to -1.5; the order is MinX,
    // MaxX, MinY, MaxY.
    EXPECT_EQ((std::vector<double>{3, 2, 3, -0.5, 2.5, -1.5, 0.5}),
              (std::vector<double>{double(c), double(f), double(b), env[0], env[1], env[2], env[3]}));
    EXPECT_EQ(obertures + 2, Compte(ECWSTUB_OBERTURES));
    EXPECT_EQ(1, DonaMidaImatgeECW(nullptr, &c, &f, &b, env));
    EXPECT_EQ(0, Compte(ECWSTUB_OBERTES));
}

// Walks the sources of the reference system in order of preference: the library's EPSG code, the
// tables of names, the title of the file, the settings, and at last the built-in default.
TEST_F(ObreECWTest, TheReferenceSystemComesFromTheLibraryTheTablesOrTheSettings)
{
    // Passed in as an EPSG code and rewritten in place with the identifier the program uses for
    // it, so the cases for that system follow the suite's tables instead of a fixed string.
    char oficial[MIDA_ID_SIST_REF_ECW] = "EPSG:25831";
    ASSERT_EQ(1, DonaIdGeodesOficial(oficial, sizeof oficial, nullptr, 1)) << "the suite's tables know EPSG:25831";
    struct CAS
    {
        std::string fitxer, claus;
        // -1 leaves both the definition and the units of that case unchecked.
        int definicio;
        std::string identificador, unitats;
    } casos[] = {
        {"a.ecw", "projection NUTM31\ndatum ETRS89\nepsg 25831\n", 0, oficial, ""},
        {"b.ecw", "projection XYZ\ndatum ABC\nepsg 99999\nunits 1\n", 1, "EPSG:99999", "m"},
        // Not known to the library: the tables, rows in order.
        {"c.ecw", "projection nutm31\ndatum etrs89\n", 0, oficial, ""},
        {"d.ecw", "projection RAW\ndatum BEIJING\nunits 3\n", -1, "EPSG:21413", ""},
        // Neither: a six-digit title names the zone, else the settings.
        {"113145.ecw", "projection LOCAL\ndatum WGS84\n", 0, "UTM-31N-ETRS89", ""},
        {"112945.ecw", "projection local\ndatum wgs84\n", 0, "UTM-29N-WGS84", ""},
        {"113745.ecw", "projection LOCAL\ndatum WGS84\n", 0, "UTM-30N-ED50", ""},
        {"11a145.ecw", "projection LOCAL\ndatum WGS84\n", 0, "UTM-30N-ED50", ""},
        {"e.ecw", "projection LAMBERT\n", 0, "UTM-30N-ED50", ""},
        // Not georeferenced: local, units from the cell-size units.
        {"f.ecw", "projection RAW\ndatum RAW\nunits 2\n", 1, "", "\xB0"},
        {"g.ecw", "units 3\n", 1, "", "ft"},
        {"h.ecw", "projection raw\nunits 0\n", 1, "", "?"},
    };
    // Deliberately different from the default UTM-31N-ETRS89, so a result shows whether it came
    // from the settings. In the six-digit titles the third and fourth digits are the zone: 31 and
    // 29 are taken, but 37 falls through to this setting, as does a title with a letter in it.
    EscriuTextWindows(dir / "KeraXon.par", "[Metrica]\nRefSystem=UTM-30N-ED50\n");
    for (const CAS &c : casos)
    {
        IMATGE_ECW *im = ObreFitxerECW(Descrita(c.fitxer, "size 2 2\n" + c.claus).c_str());
        ASSERT_NE(nullptr, im) << c.fitxer << ::testing::PrintToString(Caixes());
        if (c.definicio >= 0)
        {
            EXPECT_EQ(c.definicio, im->HorizontalSystemDefinition) << c.fitxer;
        }
        EXPECT_EQ(c.identificador, im->HorizontalSystemIdentifier) << c.fitxer;
        if (c.definicio >= 0)
        {
            EXPECT_EQ(c.unitats, im->unitats) << c.fitxer;
        }
        TancaFitxerECW(im);
    }
    // Without the setting, or without a parameter file, the default system.
    for (const char *par : {static_cast<const char *>("[Metrica]\nRefSystem=\n"), static_cast<const char *>(nullptr)})
    {
        if (par)
            EscriuCadenaINI("Metrica", "RefSystem", "", FITXER_PARAMETRES);
        else
        {
            // The path is a heap string held in a global, so it is released and then set to null,
            // which also stands for "no parameter file".
            free(FITXER_PARAMETRES);
            FITXER_PARAMETRES = nullptr;
        }
        // Its LAMBERT projection gave the system of the settings above; the same image now has to
        // end at the default.
        IMATGE_ECW *im = ObreFitxerECW(Nom("e.ecw").c_str());
        ASSERT_NE(nullptr, im);
        EXPECT_STREQ("UTM-31N-ETRS89", im->HorizontalSystemIdentifier);
        TancaFitxerECW(im);
    }
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

TEST_F(ObreECWTest, TheTablesOfNamesAgreeWithTheEPSGDatabase)
{
    size_t mides[3] = {0, 0, 0};
    std::vector<FILA_EPSG_ECW> files;
    // The list of tables ends with a null pointer and each table with a row whose code is 0. The
    // rows are joined in search order, which the checks on the first, fifth and last rows help to
    // pin.
    for (size_t t = 0; TaulesEPSGProjeccioDatum[t]; t++)
    {
        // Guards mides, which has room for three tables: a fourth must stop the test before it is
        // counted.
        ASSERT_LT(t, 3u);
        for (const FILA_EPSG_ECW *f = TaulesEPSGProjeccioDatum[t]; f->codi; f++, mides[t]++)
            files.push_back(*f);
    }
    EXPECT_EQ((std::vector<size_t>{660, 161, 259}), std::vector<size_t>(mides, mides + 3));
    EXPECT_EQ(25828u, files[0].codi);
    EXPECT_STREQ("NUTM28", files[0].projeccio);
    EXPECT_STREQ("ETRS89", files[0].datum);
    EXPECT_EQ(23028u, files[4].codi);
    EXPECT_STREQ("ED50", files[4].datum);
    EXPECT_EQ(4326u, files.back().codi);
    EXPECT_STREQ("GEODETIC", files.back().projeccio);
    // The sizes and sample rows are checked even without projinfo; only the comparison with the
    // database is skipped.
    if (!TeEina("projinfo")) GTEST_SKIP() << "projinfo is not installed: the rows are not checked";
    std::map<uint32_t, std::string> noms;
    std::regex linia(R"re(^EPSG:(\d+) "(.*)"$)re");
    for (const char *tipus : {"projected", "geographic_2d"})
    {
        std::istringstream s(Eina({"projinfo", "--list-crs", tipus}));
        std::string l;
        std::smatch m;
        while (std::getline(s, l))
            if (std::regex_match(l, m, linia)) noms[std::stoul(m[1])] = m[2];
    }
    // Drops spaces and raises case so that both spellings meet: "ETRS89 / UTM zone 31N" becomes
    // "ETRS89/UTMZONE31N".
    auto compacte = [](std::string s)
    {
        std::string r;
        for (char c : s)
            if (c != ' ') r += static_cast<char>(toupper(static_cast<unsigned char>(c)));
        return r;
    };
    size_t utm = 0, buides = 0;
    for (const FILA_EPSG_ECW &f : files)
    {
        ASSERT_TRUE(noms.count(f.codi)) << f.codi;
        const std::string nom = noms[f.codi];
        // Rows with neither name are only counted. In GEODETIC rows the datum must already be the
        // compacted name of the system, as WGS84 is for "WGS 84".
        if (!f.projeccio && !f.datum)
            buides++;
        else if (f.projeccio && std::string(f.projeccio) == "GEODETIC")
            EXPECT_EQ(compacte(nom), f.datum) << f.codi;
        else if (f.projeccio)
        {
            const std::string p = f.projeccio;
            // The zone starts at the fifth character, and going through an integer removes a
            // leading zero. NUTM28 gives "28N"; a first letter other than N gives the southern
            // form.
            const std::string esperat = std::to_string(std::stoi(p.substr(4))) + (p[0] == 'N' ? "N" : "S");
            EXPECT_EQ(compacte(nom), compacte(std::string(f.datum)) + "/UTMZONE" + esperat) << f.codi << " " << nom;
            utm++;
        }
    }
    EXPECT_EQ(37u, buides);
    // A lower bound, so that the UTM comparison cannot pass merely because few rows reached it.
    EXPECT_GT(utm, 900u);
}

TEST_F(ObreECWTest, TypeCodesAndTheRecordOfAnImageWithoutRel)
{
    // Pairs of cell type and base code. The extension adds to the base, whatever its case: 0 for
    // the JPEG 2000 family, 1 for SID, 2 for ECW and also for a null or unrelated extension. Types
    // 2 and 4, which opening refuses, share the base of type 0.
    const std::pair<int, int> files[] = {{0, 12}, {5, 22}, {1, 52}, {6, 32}, {8, 42}, {9, 82}, {2, 12}, {4, 12}};
    for (const auto &[tipus, base] : files)
    {
        EXPECT_EQ(base, DonaTipusDadaECW(tipus, "jp2"));
        EXPECT_EQ(base, DonaTipusDadaECW(tipus, "J2C"));
        EXPECT_EQ(base, DonaTipusDadaECW(tipus, "jpc"));
        EXPECT_EQ(base + 1, DonaTipusDadaECW(tipus, "SID"));
        EXPECT_EQ(base + 2, DonaTipusDadaECW(tipus, "ecw"));
        EXPECT_EQ(base + 2, DonaTipusDadaECW(tipus, nullptr));
        EXPECT_EQ(base + 2, DonaTipusDadaECW(tipus, "tif"));
    }
    EXPECT_EQ(52, DonaTipusDadaFitxerECW(Descrita("a.JP2", "size 2 2\ncelltype 1\n").c_str()));
    EXPECT_EQ(44, DonaTipusDadaFitxerECW(Descrita("a.ecw", "size 2 2\ncelltype 8\n").c_str()));
    // A file that cannot be opened still gets a code: 14, the base 12 of type 0 plus 2 for ECW.
    EXPECT_EQ(14, DonaTipusDadaFitxerECW(Nom("absent.ecw").c_str()));
    EXPECT_EQ(14, DonaTipusDadaFitxerECW(nullptr));

    KxGravadoraBuida();
    METADADES_CAPA *md = nullptr;
    const std::string cami = Descrita("ortofoto.ecw", "size 40 20\nbands 3\nunits 1\norigin 1000.5 2999.5\n"
                                                       "increment 1 -1\nprojection NUTM31\ndatum ETRS89\n");
    ASSERT_EQ(0, LlegeixMDImatgeECW(cami.c_str(), &md)) << ::testing::PrintToString(Caixes());
    ASSERT_NE(nullptr, md);
    EXPECT_STREQ("ortofoto", md->Identificacio.DatasetTitle[0]);
    EXPECT_EQ(0, md->SistRefHoritzontal.HorizontalSystemDefinition);
    const auto *c = static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula);
    ASSERT_EQ(3u, c->n_bandes);
    for (uint32_t k = 0; k < 3; k++)
    {
        const BANDA_RASTER &b = c->bandes[k];
        EXPECT_EQ(cami, b.NomFitxer);
        EXPECT_EQ(14, b.TipusCompressio->codi);
        // Half a cell outwards from the origin gives 1000 and 3000; 40 columns then reach 1040 and
        // 20 rows go down to 2980. Unlike the opened image, the band keeps CellY positive.
        EXPECT_EQ((std::vector<double>{1000, 1040, 2980, 3000, 1, 1}),
                  (std::vector<double>{b.ambit.EXTENT.MinX, b.ambit.EXTENT.MaxX, b.ambit.EXTENT.MinY,
                                       b.ambit.EXTENT.MaxY, b.CellX, b.CellY}));
    }
    EXPECT_DOUBLE_EQ(1000, md->Ambit.EXTENT.MinX);
    AlliberaMetaDades(md);
    // Reset after the release so that the null check below speaks for the failed call, not for an
    // old pointer.
    md = nullptr;
    EXPECT_EQ(1, LlegeixMDImatgeECW(Nom("absent.ecw").c_str(), &md));
    EXPECT_EQ(nullptr, md);
    EXPECT_EQ(1, LlegeixMDImatgeECW(cami.c_str(), nullptr));

    // The metadata reader takes the record of an image without ".rel" from here.
    KxGravadoraBuida();
    // The result is a set of flags. Only the "not usable" bit must be clear; other bits do not
    // fail the test.
    ASSERT_EQ(0u, LlegeixMetaDades(cami.c_str(), &md, nullptr, 0) & MD_LLEGIDA_NO_USABLE)
        << ::testing::PrintToString(Caixes());
    ASSERT_NE(nullptr, md);
    EXPECT_EQ(3u, static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula)->n_bandes);
    AlliberaMetaDades(md);
    EXPECT_EQ(0, Compte(ECWSTUB_OBERTES));
}
// A band of a ".rel" whose file is a JPEG 2000 image maps its cells onto the file's own extent,
// which the adapter gives with the size; the extent stays empty (no mapping) for a file that does
// not open, and ECW bands are not mapped.
TEST_F(ObreECWTest, ImageBandsMapOntoTheFilesOwnExtent)
{
    Descrita("orto.jp2",
             "size 20 10\norigin 1000.5 2999.5\nincrement 1 -1\nprojection NUTM31\ndatum ETRS89\n");
    Descrita("orto.ecw",
             "size 20 10\norigin 1000.5 2999.5\nincrement 1 -1\nprojection NUTM31\ndatum ETRS89\n");
    EscriuFitxer(dir / "trencat.jp2", "not an image");
    const struct
    {
        const char *fitxer;
        // The first four numbers take a band position to the file and the last four take it back.
        // For x, 200 * 0.1 + 1000 = 1020, the right edge of the file, and 1020 * 10 - 10000 = 200.
        // Eight zeros mean no mapping.
        std::vector<double> transformacio;
    } casos[] = {
        // File to band and back, x then y: band = file * 10 - 10000 (x), file * 10 - 29900 (y).
        {"orto.jp2", {0.1, 1000, 0.1, 2990, 10, -10000, 10, -29900}},
        {"trencat.jp2", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"orto.ecw", {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.fitxer);
        METADADES_CAPA *md = CreaMetaDades();
        ASSERT_NE(nullptr, md);
        ASPECTES_TECNICS_MD &a = md->DescripcioGeneral.AspectesTecnics;
        // The layer is coarser than its file: 10 x 5 cells of 20 cover the extent of 200 x 100 set
        // below, while the image has 20 x 10 cells.
        a.columns = 10;
        a.rows = 5;
        a.CellX = a.CellY = 20;
        md->Ambit.EXTENT = {0, 200, 0, 100};
        snprintf(md->SistRefHoritzontal.unitats, sizeof md->SistRefHoritzontal.unitats, "m");
        EscriuFitxer(dir / "capa.rel", std::string("[ATTRIBUTE_DATA]\nNomFitxer=") + c.fitxer +
                                           "\nIndexsNomsCamps=1\nNomCamp_1=1\n[ATTRIBUTE_DATA:1]\ncanal=1\n");
        // capa.rel is rewritten under the same name for each case, so the cached contents of the
        // previous one must be dropped before it is read.
        ReiniciaCacheINI();
        KxGravadoraBuida();
        uint32_t resultat = 0;
        CONJUNT_BANDES *bandes = LlegeixConjuntBandesREL(Nom("capa.rel").c_str(), md, &resultat, 0);
        ASSERT_NE(nullptr, bandes);
        ASSERT_EQ(1u, bandes->n_bandes);
        const BANDA_RASTER &b = bandes->bandes[0];
        // Both readable images give the band their own size instead of the layer's 10 x 5, so the
        // ECW band differs only in having no mapping.
        if (std::string(c.fitxer) != "trencat.jp2")
        {
            EXPECT_EQ(20, b.columns);
            EXPECT_EQ(10, b.rows);
        }
        std::vector<double> t(b.ambit.transformacio, b.ambit.transformacio + 8);
        for (size_t i = 0; i < 8; i++)
            EXPECT_NEAR(c.transformacio[i], t[i], 1e-9) << i;
        AlliberaConjuntBandes(bandes);
        AlliberaMetaDades(md);
    }
    EXPECT_EQ(0, Compte(ECWSTUB_OBERTES));
}

} // namespace
} // namespace kxformats
