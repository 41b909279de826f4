// Converting ECW and JPEG 2000 images into IMG files or a banded JPEG, and the value ranges of
// their bands, checked with GDAL (through ENVI headers), djpeg, OpenJPEG's own tools, numpy and
// configparser.
#include "ecw_fixture.h"
#include "kx_test_full_disk.h"

#include "general/paths.h"
#include "img/raster_bands.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/rel_names.h"

#include <set>
#include "helpers/configparser.h"
#include "messages/general.h"
#include "win32/ui.h"

#include <fstream>

namespace kxformats
{
namespace
{
// Shared ground for the conversion tests. Each test describes an image with Descrita or has other
// tools write one, and most pass it to ObreImatgeECW and read the band files back through the
// helpers here or byte by byte. The names the library returns are Windows names, so they pass
// through Posix before the test opens a file. Names and arrays the library hands over belong to
// the test, which releases them with free.
class ConverteixECWTest : public ECWTest
{
  protected:
    void SetUp() override
    {
        // The base set-up runs first because UsaStandin works on what the base fixture has
        // prepared.
        ECWTest::SetUp();
        UsaStandin();
    }

    // An ENVI header beside an IMG band file, so that GDAL reads it.
    void Envi(const std::string &img, int columnes, int files, int tipus_envi) const
    {
        // The last four characters are cut off, so the name must end in a three-letter extension
        // such as ".img": "dem.img" gives "dem.hdr". GDAL finds the header by that shared title.
        std::string hdr = img.substr(0, img.size() - 4) + ".hdr";
        // The callers pass ENVI data type 1 for bytes and 2 for signed 16-bit integers. Byte order
        // 0 declares little-endian samples, and header offset 0 says that the band file starts
        // with its first cell.
        std::ofstream(hdr) << "ENVI\nsamples = " << columnes << "\nlines = " << files
                           << "\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\ndata type = "
                           << tipus_envi << "\ninterleave = bsq\nbyte order = 0\n";
    }

    // gdalinfo -stats of a band file: minimum and maximum.
    std::pair<double, double> Estadistiques(const std::string &img) const
    {
        // The option -stats makes gdalinfo scan the cells themselves, so the result does not
        // depend on the ranges that the conversion writes in its ".rel".
        const std::string info = Eina({"gdalinfo", "-stats", "-json", img});
        std::smatch mn, mx;
        EXPECT_TRUE(std::regex_search(info, mn, std::regex(R"re("minimum":\s*([-0-9.e+]+))re"))) << info;
        EXPECT_TRUE(std::regex_search(info, mx, std::regex(R"re("maximum":\s*([-0-9.e+]+))re"))) << info;
        return {std::stod(mn[1]), std::stod(mx[1])};
    }

    // The POSIX path of a Windows name the library gave.
    static std::string Posix(const char *nom)
    {
        std::string p;
        // A failed conversion is recorded as a test failure but does not stop the test, and the
        // caller still receives whatever is in p.
        EXPECT_TRUE(KxRutaAPosix(nom, p)) << nom;
        return p;
    }

    // Frees the n names and then the array that holds them. Entries may be null, since free
    // ignores null, so arrays from calloc with only some names filled in can be passed with their
    // full length.
    static void AlliberaNoms(char **noms, int n)
    {
        if (!noms) return;
        for (int k = 0; k < n; k++)
            free(noms[k]);
        free(noms);
    }
};

TEST_F(ConverteixECWTest, ACheckReadsNoRowAndABandCountNotWantedIsRefused)
{
    const std::string cami = Descrita("quatre.ecw", "size 5 4\nbands 4\n");
    // The count is read as well as written: a positive value is the number of bands the caller
    // wants, and -1, used in the other tests, accepts any number and receives the one found.
    int32_t n = 3;
    int mode = 0;
    // With a null address for the names the call only checks the image. It answers 0 and reads no
    // row even though the image has 4 bands and n is 3; the same count is refused once names are
    // asked for.
    EXPECT_EQ(0, ObreImatgeECW(cami.c_str(), nullptr, 0, &n, 75, &mode, nullptr));
    EXPECT_EQ(0, Compte(ECWSTUB_FILES));
    char **noms = nullptr;
    // A band count that does not match gives -1, unlike the 1 that the failed reads and refused
    // outputs in later tests give. The names pointer stays null, so there is nothing to free.
    EXPECT_EQ(-1, ObreImatgeECW(cami.c_str(), &noms, 0, &n, 75, &mode, nullptr));
    EXPECT_EQ(nullptr, noms);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::FormatIncorrecte_s, cami.c_str()) + " nBands 4!=3", Caixes()[0]);
    EXPECT_EQ(0, Compte(ECWSTUB_OBERTES));
    EXPECT_EQ(0, Compte(ECWSTUB_VISTES));
}

TEST_F(ConverteixECWTest, ThreeBandsBecomeThreeIMGFilesNamedInTheTemporaryFolder)
{
    // A file already holding the first band's name: that band alone takes another name.
    const fs::path tmp = dir / "tmp";
    EscriuFitxer(tmp / "escena_R.img", "someone else's");
    // The origin is the centre of the first cell. With cells of 1 the west edge is 500.5 - 0.5 =
    // 500 and the east edge 500 + 30 = 530; the north edge is 899.5 + 0.5 = 900 and the south edge
    // 900 - 20 = 880. The extent keys checked below are these four numbers.
    const std::string cami = Descrita("escena.ecw", "size 30 20\nbands 3\nunits 1\norigin 500.5 899.5\n"
                                                     "increment 1 -1\nformula 50 3 2 1 256\n"
                                                     "projection NUTM31\ndatum ETRS89\n");
    // A null array asks the library to choose the names and allocate them, and the files then go
    // to the temporary folder.
    char **noms = nullptr;
    int32_t n = -1;
    int mode = 0;
    char *rel = nullptr;
    ASSERT_EQ(0, ObreImatgeECW(cami.c_str(), &noms, 0, &n, 75, &mode, &rel)) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(3, n);
    EXPECT_EQ(MODE_ECW_IMG_BANDES, mode);
    ASSERT_NE(nullptr, noms);
    EXPECT_EQ("someone else's", kxsuport::ProvaAmbMissatges::Llegeix(tmp / "escena_R.img"));
    const std::string r = Posix(noms[0]);
    EXPECT_NE((tmp / "escena_R.img").string(), r);
    // The replacement name still begins with "escena_R", so the band can be recognised. A result
    // of 0 from rfind with position 0 means that the text starts with that prefix.
    EXPECT_EQ(0u, fs::path(r).filename().string().rfind("escena_R", 0)) << r;
    EXPECT_EQ((tmp / "escena_G.img").string(), Posix(noms[1]));
    EXPECT_EQ((tmp / "escena_B.img").string(), Posix(noms[2]));
    ASSERT_NE(nullptr, rel);
    // The single ".rel" for the three bands takes its title from the first band's actual file,
    // including the changed name, and adds "I.rel".
    EXPECT_EQ(std::string(DonaCamiSenseExtensio(noms[0])) + "I.rel", rel);
    // Each band holds the formula: value = 50 band + 3 row + 2 column + 1, modulo 256.
    for (int k = 0; k < 3; k++)
    {
        const std::string p = Posix(noms[k]);
        EXPECT_EQ(600u, fs::file_size(p));
        Envi(p, 30, 20, 1);
        // The largest value is in the last row and column: 3 x 19 = 57 and 2 x 29 = 58. Band 2
        // therefore runs from 101 to 216, below 256, so the modulo never wraps and the range
        // follows directly from the corners.
        EXPECT_EQ(std::make_pair(50.0 * k + 1, 50.0 * k + 1 + 57 + 58), Estadistiques(p)) << k;
    }
    // The ".rel" as configparser reads it: the bands' files, descriptions and ranges.
    int codi = -1;
    // The map's keys are the section in brackets followed directly by the key name, as in
    // "[EXTENT]MinX". A key that is absent reads as an empty string and fails its comparison.
    auto claus = kxsuport::ClausConfigparser(dir, Posix(rel), &codi);
    EXPECT_EQ(0, codi);
    const char *lletres[] = {"R", "G", "B"};
    for (int k = 0; k < 3; k++)
    {
        const std::string s = std::string("[ATTRIBUTE_DATA:") + lletres[k] + "]";
        // The ".rel" stores the bare file name without a folder, so it must name the replacement
        // file for band R and not the file that was already there.
        EXPECT_EQ(fs::path(Posix(noms[k])).filename().string(), claus[s + "NomFitxer"]);
        EXPECT_EQ("Band " + std::to_string(k) + " of escena.ecw", claus[s + "descriptor"]);
        EXPECT_EQ(std::to_string(50 * k + 1), claus[s + "min"]);
        EXPECT_EQ(std::to_string(50 * k + 116), claus[s + "max"]);
    }
    EXPECT_EQ("R,G,B", claus["[ATTRIBUTE_DATA]IndexsNomsCamps"]);
    EXPECT_EQ("byte", claus["[ATTRIBUTE_DATA]TipusCompressio"]);
    EXPECT_EQ("500", claus["[EXTENT]MinX"]);
    EXPECT_EQ("530", claus["[EXTENT]MaxX"]);
    EXPECT_EQ("880", claus["[EXTENT]MinY"]);
    EXPECT_EQ("900", claus["[EXTENT]MaxY"]);
    EXPECT_EQ("UTM-31N-ETRS89", claus["[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]HorizontalSystemIdentifier"]);
    EXPECT_EQ("1", claus["[QUALITY:LINEAGE]processes"]);
    free(rel);
    AlliberaNoms(noms, 3);
    EXPECT_EQ(0, Compte(ECWSTUB_OBERTES));
}

TEST_F(ConverteixECWTest, OneBandGivesOneIMGAndTheRelOfItsName)
{
    // The formula has no modulo (0) and gives -100 row + 7 column - 300. The minimum is at row 8,
    // column 0: -800 - 300 = -1100. The maximum is at row 0, column 11: 77 - 300 = -223. Negative
    // values show that the cells are handled as signed.
    const std::string cami = Descrita("dem.ecw", "size 12 9\ncelltype 5\nformula 0 -100 7 -300 0\n"
                                                 "increment 2 3\norigin 1 1.5\nunits 3\n");
    char **noms = nullptr;
    int32_t n = -1;
    int mode = 0;
    char *rel = nullptr;
    ASSERT_EQ(0, ObreImatgeECW(cami.c_str(), &noms, 0, &n, 75, &mode, &rel)) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(MODE_ECW_IMG, mode);
    // A single band takes the image's title alone, without the band letter that three bands
    // receive.
    EXPECT_EQ((dir / "tmp" / "dem.img").string(), Posix(noms[0]));
    ASSERT_NE(nullptr, rel);
    EXPECT_STREQ(DonaNomFitxerRel(noms[0], nullptr, false), rel);
    Envi(Posix(noms[0]), 12, 9, 2);
    EXPECT_EQ(std::make_pair(-300.0 - 800, -300.0 + 77), Estadistiques(Posix(noms[0])));
    int codi = -1;
    auto claus = kxsuport::ClausConfigparser(dir, Posix(rel), &codi);
    EXPECT_EQ(0, codi);
    EXPECT_EQ("integer", claus["[ATTRIBUTE_DATA]TipusCompressio"]);
    EXPECT_EQ("-1100", claus["[ATTRIBUTE_DATA:B&W]min"]);
    EXPECT_EQ("-223", claus["[ATTRIBUTE_DATA:B&W]max"]);
    EXPECT_EQ("ft", claus["[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]unitats"]);
    // A south-up image (positive increments) and its cell size: 12 x 2 by 9 x 3.
    EXPECT_EQ("0", claus["[EXTENT]MinX"]);
    EXPECT_EQ("24", claus["[EXTENT]MaxX"]);
    EXPECT_EQ("0", claus["[EXTENT]MinY"]);
    EXPECT_EQ("27", claus["[EXTENT]MaxY"]);
    free(rel);
    AlliberaNoms(noms, 1);
}

TEST_F(ConverteixECWTest, BandedJPEGOutputDecodesAndRefusesWhatJPEGCannotHold)
{
    // The formula depends on the band alone, 80 band + 40, so every pixel is the same colour: 40,
    // 120, 200. Flat colour keeps the JPEG loss small enough for a narrow tolerance.
    const std::string cami = Descrita("color.ecw", "size 16 8\nbands 3\nformula 80 0 0 40 0\n");
    // Three slots are allocated but only the first is filled, because the three bands go into one
    // JPEG. The extension of that first name selects the output format.
    char **noms = static_cast<char **>(calloc(3, sizeof(char *)));
    noms[0] = strdup(Nom("sortida.jpg").c_str());
    int32_t n = 3;
    int mode = 0;
    // A pointer that is not null goes in, so the null found afterwards proves that the call itself
    // cleared it. The ".rel" is still written, under the title with "J.rel".
    char *rel = reinterpret_cast<char *>(1);
    ASSERT_EQ(0, ObreImatgeECW(cami.c_str(), &noms, 0, &n, 95, &mode, &rel)) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(MODE_ECW_JPEG, mode);
    EXPECT_EQ(nullptr, rel);
    const std::string ppm = Eina({"djpeg", "-pnm", P("sortida.jpg")});
    ASSERT_EQ(0u, ppm.rfind("P6\n16 8\n255\n", 0)) << ppm.substr(0, 20);
    const std::string px = ppm.substr(ppm.size() - 3);
    // The last pixel is compared within 3 levels because JPEG compression and its colour
    // conversion do not return exact values.
    EXPECT_NEAR(40, static_cast<unsigned char>(px[0]), 3);
    EXPECT_NEAR(120, static_cast<unsigned char>(px[1]), 3);
    EXPECT_NEAR(200, static_cast<unsigned char>(px[2]), 3);
    EXPECT_TRUE(fs::exists(dir / "sortidaJ.rel")) << ::testing::PrintToString(Caixes());
    AlliberaNoms(noms, 3);

    struct CAS
    {
        // The second text is the tail that the message adds after the file name, giving the
        // property that caused the refusal: the cell type or the number of bands.
        std::string descripcio, cua;
    } casos[] = {{"size 4 4\ncelltype 1\n", " eType==1"},
                 {"size 4 4\ncelltype 5\n", " eType==5"},
                 {"size 4 4\nbands 2\n", " nBands==2"}};
    for (const CAS &c : casos)
    {
        // The recorder is emptied for each case, so the count of one box below covers this
        // conversion alone.
        KxGravadoraBuida();
        const std::string font = Descrita("no.ecw", c.descripcio);
        noms = static_cast<char **>(calloc(3, sizeof(char *)));
        noms[0] = strdup(Nom("no.jpeg").c_str());
        n = -1;
        // The ".jpeg" extension selects the JPEG output as ".jpg" does. The refusal gives 1 and
        // leaves no output file behind.
        EXPECT_EQ(1, ObreImatgeECW(font.c_str(), &noms, 0, &n, 75, &mode, nullptr)) << c.cua;
        ASSERT_EQ(1u, Caixes().size());
        EXPECT_EQ(FormataMissatge(msg_general::FormatIncorrecte_s, font.c_str()) + c.cua, Caixes()[0]);
        EXPECT_FALSE(fs::exists(dir / "no.jpeg"));
        AlliberaNoms(noms, 3);
    }
    EXPECT_EQ(0, Compte(ECWSTUB_OBERTES));
}

TEST_F(ConverteixECWTest, AFailedReadLeavesTheCallersFileAsItWas)
{
    EscriuFitxer(dir / "vell.img", "earlier contents");
    struct CAS
    {
        // "fail row 3 5" makes reading row 3 fail with error 5, and "fail view 8" makes setting
        // the view fail with error 8. The first failure comes after some rows have been read and
        // the second before any, and the file must survive both.
        std::string descripcio, caixa;
    } casos[] = {
        {"size 6 6\nfail row 3 5\n", "Error 5 = Stand-in error 5\n" +
                                         FormataMissatge(msg_general::Error_llegint_fila_d, 3)},
        {"size 6 6\nfail view 8\n", "Error 8 = Stand-in error 8\n" +
                                        DonaTextMissatge(msg_general::Error_lectura_fitxer_comprimit) +
                                        " (NCScbmSetFileView)"},
    };
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        const std::string font = Descrita("falla.ecw", c.descripcio);
        char **noms = static_cast<char **>(calloc(1, sizeof(char *)));
        noms[0] = strdup(Nom("vell.img").c_str());
        int32_t n = -1;
        int mode = 0;
        // The answer is queued before the call because the question about replacing the file is
        // asked during it.
        KxGravadoraResposta(IDYES); // the file may be replaced
        EXPECT_EQ(1, ObreImatgeECW(font.c_str(), &noms, 0, &n, 75, &mode, nullptr));
        ASSERT_FALSE(Caixes().empty());
        // The last box is the one compared, since the question about replacing the file is
        // recorded as a box too and comes first.
        EXPECT_EQ(c.caixa, Caixes().back());
        // Agreeing to the replacement does not cost the old contents: they are given up only when
        // the conversion succeeds.
        EXPECT_EQ("earlier contents", kxsuport::ProvaAmbMissatges::Llegeix(dir / "vell.img"));
        EXPECT_EQ(0, Compte(ECWSTUB_OBERTES));
        AlliberaNoms(noms, 1);
    }
    // Refused, the caller's file is not touched and nothing more is said.
    KxGravadoraBuida();
    const std::string font = Descrita("be.ecw", "size 6 6\n");
    char **noms = static_cast<char **>(calloc(1, sizeof(char *)));
    noms[0] = strdup(Nom("vell.img").c_str());
    int32_t n = -1;
    int mode = 0;
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(1, ObreImatgeECW(font.c_str(), &noms, 0, &n, 75, &mode, nullptr));
    // The one box is the question itself; after the answer no, the call returns 1 without an error
    // message.
    EXPECT_EQ(1u, KxGravadoraCaixes().size());
    EXPECT_EQ("earlier contents", kxsuport::ProvaAmbMissatges::Llegeix(dir / "vell.img"));
    AlliberaNoms(noms, 1);
}

// A disk that fills up while the rows are written (the rows reach the files from a worker
// thread, in large blocks or at the end) fails the conversion with a message, and the files the
// caller named keep their earlier contents.
TEST_F(ConverteixECWTest, AFullDiskLeavesTheCallersFilesAsTheyWere)
{
    // Each band is larger than its limit: 2100 x 2100 = 4,410,000 bytes against 1,048,576, and 300
    // x 300 = 90,000 bytes against 50,000. The big image meets the error while rows are still
    // being read, the small one only when its files are completed, and each path has its own
    // message.
    const struct
    {
        const char *descripcio;
        int bandes;
        rlim_t limit;
        bool durant_lectura; // the write error is met while rows are read, else at the end
    } casos[] = {
        {"size 2100 2100\nformula 0 1 1 0 256\n", 1, 1 << 20, true},
        {"size 300 300\nbands 3\nformula 1 1 1 0 256\n", 3, 50000, false},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.descripcio);
        const char *sortides[] = {"r.img", "g.img", "b.img"};
        char **noms = static_cast<char **>(calloc(c.bandes, sizeof(char *)));
        for (int k = 0; k < c.bandes; k++)
        {
            EscriuFitxer(dir / sortides[k], "earlier contents");
            noms[k] = strdup(Nom(sortides[k]).c_str());
        }
        const std::string font = Descrita("gran.ecw", c.descripcio);
        KxGravadoraBuida();
        // One answer is queued for each band, since every named output already exists and is asked
        // about separately.
        for (int k = 0; k < c.bandes; k++)
            KxGravadoraResposta(IDYES); // each file may be replaced
        int32_t n = -1;
        int mode = 0;
        int r;
        {
            // The limit lives only in this block, so the checks after it, and the files written
            // for the next case, work without it.
            KxDiscPle ple(c.limit);
            // If the limit could not be set, the conversion would succeed and the checks below
            // would mean nothing, so the test stops here.
            ASSERT_TRUE(ple.Actiu());
            r = ObreImatgeECW(font.c_str(), &noms, 0, &n, 75, &mode, nullptr);
        }
        EXPECT_EQ(1, r);
        ASSERT_FALSE(Caixes().empty());
        // An error met during reading is reported as a full disk. One met at the end is reported
        // as a file that cannot be created, naming the first band's file.
        EXPECT_EQ(c.durant_lectura ? DonaTextMissatge(msg_general::Error_escriptura_Disc_ple)
                                   : FormataMissatge(msg_general::No_puc_crear_s, Nom("r.img").c_str()),
                  Caixes().back());
        for (int k = 0; k < c.bandes; k++)
            EXPECT_EQ("earlier contents", kxsuport::ProvaAmbMissatges::Llegeix(dir / sortides[k]));
        // Nothing else is left beside them and the image.
        size_t fitxers = 0;
        // The iterator does not enter subfolders, so the temporary folder's contents are not
        // counted. What remains is one file per band and the image: 2 in the first case and 4 in
        // the second.
        for (const auto &e : std::filesystem::directory_iterator(dir))
            fitxers += e.is_regular_file();
        EXPECT_EQ(static_cast<size_t>(c.bandes) + 1, fitxers);
        EXPECT_EQ(0, Compte(ECWSTUB_OBERTES));
        AlliberaNoms(noms, c.bandes);
    }
}

// Each band's file holds the band's values row after row, whether the rows reach the files from
// worker threads (a few bands) or from the caller (more bands; many keep small buffers).
TEST_F(ConverteixECWTest, EveryBandFileHoldsItsRowsInOrder)
{
    // The three counts cover the different ways of writing: 3 bands use worker threads, while 6
    // and 18 are written by the caller, the last with small buffers.
    for (int bandes : {3, 6, 18})
    {
        SCOPED_TRACE(bandes);
        const int columnes = 37, files = 23;
        const std::string font = Descrita("bandes.ecw", "size 37 23\nbands " + std::to_string(bandes) +
                                                            "\nformula 11 3 7 1 256\n");
        char **noms = static_cast<char **>(calloc(bandes, sizeof(char *)));
        for (int k = 0; k < bandes; k++)
            noms[k] = strdup(Nom("b" + std::to_string(k) + ".img").c_str());
        int32_t n = -1;
        int mode = 0;
        KxGravadoraBuida();
        ASSERT_EQ(0, ObreImatgeECW(font.c_str(), &noms, 0, &n, 75, &mode, nullptr))
            << ::testing::PrintToString(Caixes());
        for (int k = 0; k < bandes; k++)
        {
            std::string esperat;
            // The expected bytes are built row by row with the same formula as the image. Values
            // do wrap here: band 2, row 22, column 36 gives 22 + 66 + 252 + 1 = 341, stored as 85.
            // A row out of place or a band swapped with another changes the bytes.
            for (int r = 0; r < files; r++)
                for (int c = 0; c < columnes; c++)
                    esperat += static_cast<char>((11 * k + 3 * r + 7 * c + 1) % 256);
            // The strings are compared inside EXPECT_TRUE so that a failure prints the band number
            // and not hundreds of binary bytes.
            EXPECT_TRUE(esperat ==
                        kxsuport::ProvaAmbMissatges::Llegeix(dir / ("b" + std::to_string(k) + ".img")))
                << k;
        }
        AlliberaNoms(noms, bandes);
    }
}

TEST_F(ConverteixECWTest, JPEG2000ImagesOfOtherToolsConvertToTheirDecodedBands)
{
    // A 3-band 8-bit image and a 1-band 16-bit one, written by numpy as PNM.
    Python("import numpy as np\n"
           "r, c = np.mgrid[0:37, 0:53]\n"
           "rgb = np.dstack([(r * 5 + c) % 256, (r * c) % 256, (c * 3) % 256]).astype(np.uint8)\n"
           "import os\nos.chdir(" + kxsuport::LiteralPython(dir.string()) + ")\n"
           "open('rgb.ppm', 'wb').write(b'P6\\n53 37\\n255\\n' + rgb.tobytes())\n"
           "g = ((r * 1000 + c * 17) % 65536).astype('>u2')\n"
           "open('g16.pgm', 'wb').write(b'P5\\n53 37\\n65535\\n' + g.tobytes())\n");
    // The reference is what opj_decompress makes of the same compressed file, not the numpy
    // source, so the test compares two decoders and does not depend on the compression being
    // lossless.
    Eina({"opj_compress", "-i", P("rgb.ppm"), "-o", P("rgb.jp2")});
    Eina({"gdal_translate", "-q", "-of", "JP2OpenJPEG", "-co", "QUALITY=100", "-co", "REVERSIBLE=YES", P("g16.pgm"),
          P("g16.j2c")});
    Eina({"opj_decompress", "-i", P("rgb.jp2"), "-o", P("rgb_ref.raw")});
    Eina({"opj_decompress", "-i", P("g16.j2c"), "-o", P("g16_ref.raw")});
    struct CAS
    {
        std::string fitxer;
        int bandes, mida;
        std::string referencia;
    } casos[] = {{"rgb.jp2", 3, 1, "rgb_ref.raw"}, {"g16.j2c", 1, 2, "g16_ref.raw"}};
    for (const CAS &c : casos)
    {
        char **noms = nullptr;
        int32_t n = -1;
        int mode = 0;
        ASSERT_EQ(0, ObreImatgeECW(Nom(c.fitxer).c_str(), &noms, 0, &n, 75, &mode, nullptr))
            << ::testing::PrintToString(Caixes());
        ASSERT_EQ(c.bandes, n);
        // opj_decompress's raw output: the components one after another, 16-bit samples little-endian.
        const std::string ref = kxsuport::ProvaAmbMissatges::Llegeix(dir / c.referencia);
        // One component takes 53 x 37 = 1961 samples, which is 1961 bytes for the 8-bit image and
        // 3922 for the 16-bit one. Component k starts at k times that size in the raw file.
        const size_t pla = 53 * 37 * static_cast<size_t>(c.mida);
        ASSERT_EQ(pla * c.bandes, ref.size());
        for (int k = 0; k < c.bandes; k++)
        {
            std::string banda = kxsuport::ProvaAmbMissatges::Llegeix(Posix(noms[k]));
            std::string esperat = ref.substr(pla * k, pla);
            EXPECT_TRUE(esperat == banda) << c.fitxer << " " << k;
        }
        AlliberaNoms(noms, c.bandes);
    }
    // The 16-bit source reaches 36 x 1000 + 52 x 17 = 36884, above the signed 16-bit maximum of
    // 32767.
    EXPECT_EQ(52, DonaTipusDadaFitxerECW(Nom("g16.j2c").c_str()));
}


TEST_F(ConverteixECWTest, TheExtentComesFromTheCompanionRelAndCellsArePositive)
{
    // A JPEG 2000 name: the companion looked for still ends in "W.rel".
    const std::string cami = Descrita("foto.jp2", "size 4 2\nincrement 2 -2\norigin 1 -1\nunits 1\n");
    EscriuTextWindows(dir / "fotoW.rel",
                      "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n"
                      "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=4\nrows=2\n"
                      "[EXTENT]\nMinX=100\nMaxX=108\nMinY=200\nMaxY=204\n"
                      "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1\nNomCamp_1=z\n"
                      "[ATTRIBUTE_DATA:z]\nNomFitxer=foto.jp2\nTipusCompressio=byte\n");
    char **noms = static_cast<char **>(calloc(1, sizeof(char *)));
    noms[0] = strdup(Nom("foto.img").c_str());
    int32_t n = -1;
    int mode = 0;
    ASSERT_EQ(0, ObreImatgeECW(cami.c_str(), &noms, 0, &n, 75, &mode, nullptr)) << ::testing::PrintToString(Caixes());
    int codi = -1;
    auto claus = kxsuport::ClausConfigparser(dir, dir / "fotoI.rel", &codi);
    EXPECT_EQ(0, codi);
    EXPECT_EQ("100", claus["[EXTENT]MinX"]);
    EXPECT_EQ("108", claus["[EXTENT]MaxX"]);
    EXPECT_EQ("200", claus["[EXTENT]MinY"]);
    EXPECT_EQ("204", claus["[EXTENT]MaxY"]);
    AlliberaNoms(noms, 1);
    // Without the companion, the image's own extent; a north-up image still has a positive cell.
    fs::remove(dir / "fotoW.rel");
    METADADES_CAPA *md = nullptr;
    noms = nullptr;
    ASSERT_EQ(0, ObreImatgeECW(cami.c_str(), &noms, 0, &n, 75, &mode, nullptr));
    claus = kxsuport::ClausConfigparser(dir, Posix(DonaNomFitxerRel(noms[0], nullptr, false)), &codi);
    EXPECT_EQ("0", claus["[EXTENT]MinX"]);
    EXPECT_EQ("8", claus["[EXTENT]MaxX"]);
    EXPECT_EQ("-4", claus["[EXTENT]MinY"]);
    EXPECT_EQ("0", claus["[EXTENT]MaxY"]);
    // Only the flag for unusable metadata is tested; other flags in the returned value do not fail
    // the test.
    ASSERT_EQ(0u, LlegeixMetaDades(noms[0], &md, nullptr, 0) & MD_LLEGIDA_NO_USABLE);
    const auto *c = static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula);
    // The image's vertical increment is -2, but the record holds the cell's size, so both sides
    // must be 2.
    EXPECT_EQ(2.0, c->bandes[0].CellX);
    EXPECT_EQ(2.0, c->bandes[0].CellY);
    AlliberaMetaDades(md);
    AlliberaNoms(noms, 1);
}

TEST_F(ConverteixECWTest, NamesTooLongForTheTemporaryFolderAreTemporaryNames)
{
    // The source fits, but its title with "_R.img" in the temporary folder does not.
    const size_t titol = 259 - (W(dir).size() + 1) - 4;
    const std::string nom = std::string(titol, 'x') + ".ecw";
    const std::string cami = Descrita(nom, "size 3 3\nbands 3\n");
    ASSERT_EQ(259u, cami.size());
    char **noms = nullptr;
    int32_t n = -1;
    int mode = 0;
    ASSERT_EQ(0, ObreImatgeECW(cami.c_str(), &noms, 0, &n, 75, &mode, nullptr)) << ::testing::PrintToString(Caixes());
    // A set drops duplicates, so three entries at the end prove that no two bands share a
    // temporary name.
    std::set<std::string> diferents;
    for (int k = 0; k < 3; k++)
    {
        const fs::path p = Posix(noms[k]);
        EXPECT_EQ(dir / "tmp", p.parent_path());
        EXPECT_EQ(0u, p.filename().string().rfind("EC2I", 0)) << p;
        EXPECT_EQ(".img", p.extension());
        // A band of 3 x 3 byte cells takes 9 bytes, so each temporary file was really written and
        // not just reserved.
        EXPECT_EQ(9u, fs::file_size(p));
        diferents.insert(p.string());
    }
    EXPECT_EQ(3u, diferents.size());
    AlliberaNoms(noms, 3);
}

TEST_F(ConverteixECWTest, FloatBandsFromARawFileKeepTheirValues)
{
    // Two 30 x 20 float bands written by numpy; the IMG bands are the same bytes.
    Python("import numpy as np\n"
           "r, c = np.mgrid[0:20, 0:30]\n"
           "v = np.stack([np.sin(r * 0.3) * c, np.cos(c * 0.2) * r - 7.25]).astype('<f4')\n"
           "open(" + kxsuport::LiteralPython((dir / "valors.raw").string()) + ", 'wb').write(v.tobytes())\n");
    // The cell values come from the raw file, which holds band 0 complete and then band 1: 600
    // cells of 4 bytes, or 2400 bytes each. That layout lets each output be compared with one
    // slice.
    const std::string cami = Descrita("real.ecw", "size 30 20\nbands 2\ncelltype 8\nraw valors.raw\n");
    char **noms = nullptr;
    int32_t n = -1;
    int mode = 0;
    ASSERT_EQ(0, ObreImatgeECW(cami.c_str(), &noms, 0, &n, 75, &mode, nullptr)) << ::testing::PrintToString(Caixes());
    const std::string cru = kxsuport::ProvaAmbMissatges::Llegeix(dir / "valors.raw");
    ASSERT_EQ(2u * 600 * 4, cru.size());
    for (int k = 0; k < 2; k++)
        EXPECT_TRUE(cru.substr(2400 * k, 2400) == kxsuport::ProvaAmbMissatges::Llegeix(Posix(noms[k]))) << k;
    AlliberaNoms(noms, 2);
    // The ranges of the bands scanned as real values.
    IMATGE_ECW *im = ObreFitxerECW(cami.c_str());
    ASSERT_NE(nullptr, im);
    double *minims = nullptr, *maxims = nullptr;
    // No NODATA value is given and factor 0 asks for the full size. The call allocates both
    // arrays, with one entry per band, and the test frees them.
    ASSERT_EQ(0, CalculaMinMaxBandesECW(im, &minims, &maxims, nullptr, 0));
    // Widening 32-bit floats to doubles is exact, and repr gives enough digits to restore each
    // double, so the ranges can be compared for equality without a tolerance.
    std::istringstream numpy(Python("import numpy as np\n"
                                    "v = np.fromfile(" + kxsuport::LiteralPython((dir / "valors.raw").string()) +
                                    ", '<f4').reshape(2, -1).astype(float)\n"
                                    "print(*[repr(x) for x in [v[0].min(), v[0].max(), v[1].min(), v[1].max()]])\n"));
    double esperat[4];
    numpy >> esperat[0] >> esperat[1] >> esperat[2] >> esperat[3];
    EXPECT_EQ((std::vector<double>(esperat, esperat + 4)),
              (std::vector<double>{minims[0], maxims[0], minims[1], maxims[1]}));
    free(minims);
    free(maxims);
    TancaFitxerECW(im);
}

// Adds an independent calculation of band ranges to the conversion fixture. The tests compare it
// with the library's scan and use the row counter to check how much of the image was read.
class RangECWTest : public ConverteixECWTest
{
  protected:
    // numpy's minimum and maximum of each formula (over r, c) on the rows and columns read at
    // each step of a side, leaving out the NODATA value; one interpreter for all.
    std::vector<std::pair<double, double>> Numpy(const std::vector<std::pair<std::string, int>> &casos, int costat,
                                                 double nodata)
    {
        std::string programa = "import numpy as np\n";
        // Each case adds one block that prints one line. Stepping the grid by pas mimics a reduced
        // reading that takes the first of every pas rows and columns: a side of 400 with step 4
        // uses 0, 4, up to 396. The conversion to int16 follows the image's cell type.
        for (const auto &[formula, pas] : casos)
            programa += "r, c = np.mgrid[0:" + std::to_string(costat) + ":" + std::to_string(pas) + ", 0:" +
                        std::to_string(costat) + ":" + std::to_string(pas) + "]\n"
                        "v = (" + formula + ").astype(np.int16).astype(float)\n"
                        "v = v[v != " + std::to_string(nodata) + "]\n"
                        "print(repr(v.min()), repr(v.max()))\n";
        std::istringstream s(Python(programa));
        std::vector<std::pair<double, double>> valors;
        double mn, mx;
        // Reading stops at the first pair that does not parse, so a script that fails yields fewer
        // pairs; the caller checks the count before indexing.
        while (s >> mn >> mx)
            valors.emplace_back(mn, mx);
        return valors;
    }
};

TEST_F(RangECWTest, RangesMatchNumpyAtFullAndReducedSizes)
{
    // Band 1 of a 400 x 400 image: 500 + 3 row - 7 column modulo 9973, as 16-bit integers.
    const std::string cami = Descrita("gran.ecw", "size 400 400\nbands 2\ncelltype 5\nformula 500 3 -7 0 9973\n");
    IMATGE_ECW *im = ObreFitxerECW(cami.c_str());
    ASSERT_NE(nullptr, im);
    // The NODATA value is what band 1 holds wherever 3 row equals 7 column, including the first
    // cell. The scan at one cell depends on that.
    const double nodata = 500;
    // The first two results are for band 1 at full size and at one cell in four; the third is for
    // band 0 at one in four. Leaving out 500 does not affect the third maximum, which is 3 x 396 =
    // 1188.
    const auto numpy = Numpy({{"np.fmod(500 + r * 3 - c * 7, 9973)", 1},
                              {"np.fmod(500 + r * 3 - c * 7, 9973)", 4},
                              {"np.fmod(r * 3 - c * 7, 9973)", 4}},
                             400, nodata);
    ASSERT_EQ(3u, numpy.size());
    struct CAS
    {
        // Factor 0 reads all 400 rows, 4 reads 100, and 1e6 is far larger than the image but still
        // reads one row, so the reduced size never falls to zero.
        double factor;
        int64_t files;
    } casos[] = {{0, 400}, {4, 100}, {1e6, 1}};
    for (int i = 0; i < 3; i++)
    {
        const CAS &c = casos[i];
        // The row counter keeps adding up over the test, so each scan is measured by the
        // difference.
        const int64_t abans = Compte(ECWSTUB_FILES);
        double mn = 0, mx = 0;
        ASSERT_EQ(0, CalculaMinMaxBandaECW(im, &mn, &mx, &nodata, 1, c.factor)) << ::testing::PrintToString(Caixes());
        EXPECT_EQ(c.files, Compte(ECWSTUB_FILES) - abans) << c.factor;
        // One cell, at the origin, holding NODATA: nothing counted.
        EXPECT_EQ(i < 2 ? numpy[i] : std::make_pair(2.9e301, -2.9e301), std::make_pair(mn, mx)) << c.factor;
    }
    // Every band at once, only the maxima asked for.
    double *maxims = nullptr;
    // Either output may be null when it is not wanted. The first entry belongs to band 0, hence
    // the comparison with the third numpy result.
    ASSERT_EQ(0, CalculaMinMaxBandesECW(im, nullptr, &maxims, nullptr, 4));
    ASSERT_NE(nullptr, maxims);
    EXPECT_EQ(numpy[2].second, maxims[0]);
    free(maxims);
    // A band of NODATA only keeps the start values.
    IMATGE_ECW *pla = ObreFitxerECW(Descrita("pla.ecw", "size 10 10\nformula 0 0 0 7 0\n").c_str());
    ASSERT_NE(nullptr, pla);
    const double set = 7;
    double mn = 0, mx = 0;
    EXPECT_EQ(0, CalculaMinMaxBandaECW(pla, &mn, &mx, &set, 0, 0));
    EXPECT_EQ(std::make_pair(2.9e301, -2.9e301), std::make_pair(mn, mx));
    TancaFitxerECW(pla);
    TancaFitxerECW(im);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(RangECWTest, TheReducedSizeFollowsAnExtentCopiedFromARecord)
{
    const std::string cami = Descrita("r.ecw", "size 100 80\nformula 0 1 1 0 0\n");
    IMATGE_ECW *im = ObreFitxerECW(cami.c_str());
    ASSERT_NE(nullptr, im);
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(0, LlegeixMDImatgeECW(cami.c_str(), &md));
    auto *c = static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
    // Half the height in the record: half the rows read at factor 1.
    c->bandes[0].ambit.EXTENT.MinY += (c->bandes[0].ambit.EXTENT.MaxY - c->bandes[0].ambit.EXTENT.MinY) / 2;
    // The extent is taken into the open image, and the scan below still uses it after the record
    // has been freed.
    CopiaEnvolupantMDAImatgeECW(im, md);
    AlliberaMetaDades(md);
    double mn = 0, mx = 0;
    const int64_t abans = Compte(ECWSTUB_FILES);
    ASSERT_EQ(0, CalculaMinMaxBandaECW(im, &mn, &mx, nullptr, 0, 1)) << ::testing::PrintToString(Caixes());
    // The halved extent is 40 high, so at factor 1 the scan reads 40 rows although the image has
    // 80. The minimum is still 0, the value of the first cell.
    EXPECT_EQ(40, Compte(ECWSTUB_FILES) - abans);
    EXPECT_EQ(0, mn);
    TancaFitxerECW(im);
}

TEST_F(RangECWTest, ARefusedViewOrAFailedRowEndsTheScan)
{
    IMATGE_ECW *im = ObreFitxerECW(Descrita("r.ecw", "size 8 8\nbands 2\nfail view 75\n").c_str());
    ASSERT_NE(nullptr, im);
    double *minims = reinterpret_cast<double *>(8), *maxims = nullptr;
    minims = nullptr;
    // A refused view gives 2 when all bands are scanned, while a failed row gives 1 further down.
    // The output pointer is left null, so the caller has nothing to free.
    EXPECT_EQ(2, CalculaMinMaxBandesECW(im, &minims, &maxims, nullptr, 0));
    EXPECT_EQ(nullptr, minims);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ("Error 75 = Invalid set view\n" + DonaTextMissatge(msg_general::Error_lectura_fitxer_comprimit) +
                  " (NCScbmSetFileView)",
              Caixes()[0]);
    double mn, mx;
    // The call for one band reports the same refused view as 1. The two calls after it also give
    // 1: one asks for neither minima nor maxima, and the other has no image.
    EXPECT_EQ(1, CalculaMinMaxBandaECW(im, &mn, &mx, nullptr, 0, 0));
    EXPECT_EQ(1, CalculaMinMaxBandesECW(im, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(1, CalculaMinMaxBandesECW(nullptr, &minims, nullptr, nullptr, 0));
    TancaFitxerECW(im);

    KxGravadoraBuida();
    im = ObreFitxerECW(Descrita("f.ecw", "size 8 8\nbands 2\nfail row 2 6\n").c_str());
    ASSERT_NE(nullptr, im);
    // Row 2 fails after earlier rows have been scanned. No partial range is handed back: both
    // pointers are null, and one message gives the error and the row.
    EXPECT_EQ(1, CalculaMinMaxBandesECW(im, &minims, &maxims, nullptr, 0));
    EXPECT_EQ(nullptr, minims);
    EXPECT_EQ(nullptr, maxims);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ("Error 6 = Stand-in error 6\n" + FormataMissatge(msg_general::Error_llegint_fila_d, 2), Caixes()[0]);
    TancaFitxerECW(im);
}
} // namespace
} // namespace kxformats
