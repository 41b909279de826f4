// MrSID images exported to IMG rows, read back through the project's row reader and described to
// GDAL by an ENVI header, so that gdalinfo computes the statistics.
#include "mrsid_fixture.h"

#include "general/message_format.h"
#include "img/img_rows.h"
#include "messages/general.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace kxformats
{
namespace
{
// Exports images through ExportaMrSIDAIMG and checks the written cells, the returned range and the
// returned type code by independent means. Most images are short text descriptions whose formula
// fixes the cell values, so the expected numbers can be worked out by hand; the JPEG 2000 one is
// made with the OpenJPEG tools. Estadistiques reads an exported file back row by row, writes it
// raw beside an ENVI header and lets gdalinfo compute the statistics, with no NODATA declared. The
// tests open an image, export it and close it, and work on files in the fixture's directory.
class ExportaMrSIDTest : public MrSIDTest
{
  protected:
    void SetUp() override
    {
        MrSIDTest::SetUp();
        UsaStandin();
    }

    // The rows of an RLE file decoded into a raw file with its ENVI header; gdalinfo's
    // "minimum maximum" of the band, or "" when a row does not read.
    std::string Estadistiques(const std::string &img, int columnes, int files, int8_t codi, int bytes,
                              int tipus_envi, bool *index = nullptr)
    {
        FILE *f = fopen(P(img).c_str(), "rb");
        if (!f) return "";
        // A return of 0 means that the row index is there. The flag is set before any row is read,
        // so it stays valid even when a row then fails.
        if (index) *index = TeIndexFilesIMG(f, files, codi) == 0;
        // The row reader is given no row number and goes on from the current position, so the file
        // must be back at its start after the index check.
        fseek(f, 0, SEEK_SET);
        std::string raw;
        std::vector<char> fila(static_cast<size_t>(columnes) * bytes);
        for (int r = 0; r < files; r++)
        {
            if (LlegeixFilaIMG(f, fila.data(), columnes, codi, 0, static_cast<uint8_t>(bytes), 0) != 0)
            {
                fclose(f);
                return "";
            }
            raw.append(fila.data(), fila.size());
        }
        fclose(f);
        kxsuport::ProvaAmbMissatges::Escriu(dir / (img + ".raw"), raw);
        // Byte order 0 is little-endian, which has to agree with the samples as they lie in
        // memory, because the raw file is a plain copy of the decoded rows.
        kxsuport::ProvaAmbMissatges::Escriu(
            dir / (img + ".hdr"), "ENVI\nsamples = " + std::to_string(columnes) + "\nlines = " +
                                      std::to_string(files) + "\nbands = 1\nheader offset = 0\nfile type = ENVI "
                                      "Standard\ndata type = " + std::to_string(tipus_envi) +
                                      "\ninterleave = bsq\nbyte order = 0\n");
        const std::string info = Eina({"/usr/bin/gdalinfo", "-stats", P(img + ".raw")});
        // Gives the text between "key=" and the end of its line, or "?" when gdalinfo printed no
        // such key.
        auto Valor = [&](const std::string &clau) {
            const size_t p = info.find(clau + "=");
            return p == std::string::npos ? std::string("?") : info.substr(p + clau.size() + 1, info.find('\n', p) - p - clau.size() - 1);
        };
        // gdalinfo stores its statistics in this side file and reuses them on the next run.
        // Callers write the same name again with other data, so a file left here would give the
        // numbers of the earlier case.
        fs::remove(dir / (img + ".raw.aux.xml"));
        return Valor("STATISTICS_MINIMUM") + " " + Valor("STATISTICS_MAXIMUM");
    }
};

// Puts one 5 by 300 grid through sample types 1 to 8 and compares the range returned by the export
// with the one gdalinfo finds in the written rows. They differ where NODATA is the lowest value:
// in type 1 the cells of 0 are left out, so the export gives 1 and gdalinfo 0.
TEST_F(ExportaMrSIDTest, GreyImagesGoToRleOfTheirSampleTypeWithIndexAndRange)
{
    struct Cas
    {
        int tipus;
        // Factors of band, row and column, then an offset and a modulus, with 0 for no modulus.
        // Type 3 reaches 200 * 299 + 4 = 59804, past the signed 16-bit limit. Type 5 reaches
        // 10000000 * 299 + 4 + 1000000000 = 3990000004, past the signed 32-bit one, and is stored
        // as 8-byte reals.
        const char *formula;
        int8_t codi;
        // Bytes of a stored sample and the ENVI data type that describes them. Signed bytes (type
        // 2) are widened to 2 bytes, and their top value 0.5 * 299 + 4 - 128 = 25.5 is stored as
        // 25.
        int bytes, envi;
        double nodata, minim, maxim, minim_gdal; // gdalinfo counts NODATA too
    } casos[] = {
        // value = 10 * row + column + D over 5 columns and 300 rows (three blocks of 128)
        {1, "0 1 1 0 256", 1, 1, 1, 0, 1, 255, 0},
        {2, "0 0.5 1 -128 0", 2, 2, 2, -1000, -128, 25, -128},
        {3, "0 200 1 0 0", 5, 2, 12, 0, 1, 59804, 0},
        {4, "0 -100 1 5 0", 2, 2, 2, 5, -29895, 9, -29895},
        {5, "0 10000000 1 1000000000 0", 8, 8, 5, -1, 1000000000, 3990000004.0, 1000000000},
        {6, "0 -1000000 1 0 0", 3, 4, 3, -1, -299000000, 4, -299000000},
        {7, "0 0.5 0.25 0 0", 4, 4, 4, -1, 0, 150.5, 0},
        {8, "0 1e6 0.125 0 0", 8, 8, 5, -1, 0, 299000000.5, 0},
    };
    for (const Cas &c : casos)
    {
        IMATGE_MRSID *im = ObreImatgeMrSID(
            Descrita("g.sid", "size 5 300\ndatatype " + std::to_string(c.tipus) + "\nformula " + c.formula + "\n")
                .c_str(),
            0);
        ASSERT_NE(nullptr, im);
        Funcio<PFN_mrsidstub_reset>("mrsidstub_reset")();
        double minim = 0, maxim = 0;
        int8_t codi = 0;
        ASSERT_EQ(0, ExportaMrSIDAIMG(im, Nom("g.img").c_str(), nullptr, nullptr, &minim, &maxim, c.nodata, &codi))
            << c.tipus << ::testing::PrintToString(Caixes());
        // 300 rows in blocks of 128 take decodes of 128, 128 and 44 rows.
        EXPECT_EQ(3, Decodes()) << c.tipus;
        // The export returns the type code negated for an RLE file, and the row reader needs it
        // with that sign.
        EXPECT_EQ(-c.codi, codi) << c.tipus;
        EXPECT_DOUBLE_EQ(c.minim, minim) << c.tipus;
        EXPECT_DOUBLE_EQ(c.maxim, maxim) << c.tipus;
        bool index = false;
        const std::string stats = Estadistiques("g.img", 5, 300, codi, c.bytes, c.envi, &index);
        EXPECT_TRUE(index) << c.tipus;
        std::istringstream s(stats);
        // An empty result leaves both at NAN, and a "?" stops the reading before gmax is set. NAN
        // equals nothing, so missing statistics fail the test instead of passing by chance.
        double gmin = NAN, gmax = NAN;
        s >> gmin >> gmax;
        EXPECT_DOUBLE_EQ(c.minim_gdal, gmin) << c.tipus << stats;
        EXPECT_DOUBLE_EQ(c.maxim, gmax) << c.tipus << stats;
        TancaImatgeMrSID(im);
    }
}

// All cells are 7 and so is NODATA, so no value ever narrows the range: it keeps its starting
// limits, with the minimum above the maximum. A caller can tell by that order that there was no
// valid cell.
TEST_F(ExportaMrSIDTest, EveryValueNodataLeavesTheRangeOpen)
{
    IMATGE_MRSID *im = ObreImatgeMrSID(Descrita("n.sid", "size 4 3\nformula 0 0 0 7 0\n").c_str(), 0);
    double minim = 0, maxim = 0;
    int8_t codi = 0;
    ASSERT_EQ(0, ExportaMrSIDAIMG(im, Nom("n.img").c_str(), nullptr, nullptr, &minim, &maxim, 7, &codi));
    EXPECT_EQ(2.9e+301, minim);
    EXPECT_EQ(-2.9e+301, maxim);
    EXPECT_EQ("7 7", Estadistiques("n.img", 4, 3, -1, 1, 1));
    TancaImatgeMrSID(im);
}

// The three bands go to three files, and the range and type code are not written for them. The
// outputs start at 1, 2 and 9 so that any write would show.
TEST_F(ExportaMrSIDTest, RgbGoesToThreeByteFilesWithoutIndexAndLeavesTheOutputs)
{
    IMATGE_MRSID *im =
        ObreImatgeMrSID(Descrita("c.sid", "size 6 4\nbands 3\ncolorspace 2\nformula 50 10 1 0 256\n").c_str(), 0);
    double minim = 1, maxim = 2;
    int8_t codi = 9;
    ASSERT_EQ(0, ExportaMrSIDAIMG(im, Nom("r.img").c_str(), Nom("v.img").c_str(), Nom("b.img").c_str(), &minim,
                                  &maxim, 0, &codi));
    EXPECT_EQ(1, minim);
    EXPECT_EQ(2, maxim);
    EXPECT_EQ(9, codi);
    const char *fitxers[] = {"r.img", "v.img", "b.img"};
    for (int k = 0; k < 3; k++)
    {
        bool index = true;
        // Band k runs from 50 * k to 50 * k + 10 * 3 + 5 over 4 rows and 6 columns, so the files
        // hold 0 to 35, 50 to 85 and 100 to 135; swapped bands would be noticed.
        EXPECT_EQ(std::to_string(50 * k) + " " + std::to_string(50 * k + 35),
                  Estadistiques(fitxers[k], 6, 4, -1, 1, 1, &index));
        EXPECT_FALSE(index);
    }
    TancaImatgeMrSID(im);
}

TEST_F(ExportaMrSIDTest, AJpeg2000FileExportsTheValuesOfOpjDecompress)
{
    // A grey 12-bit image: 37 x 21 cells of a pattern that needs more than a byte.
    const int columnes = 37, files = 21;
    std::string pgm = "P5\n" + std::to_string(columnes) + " " + std::to_string(files) + "\n4095\n";
    for (int r = 0; r < files; r++)
        for (int c = 0; c < columnes; c++)
        {
            const int v = (r * 197 + c * c * 13) % 4096;
            pgm += static_cast<char>(v >> 8);
            pgm += static_cast<char>(v & 0xFF);
        }
    kxsuport::ProvaAmbMissatges::Escriu(dir / "in.pgm", pgm);
    // A ratio of 8 loses detail, so the expected samples come from decompressing the file again
    // and not from the pattern above.
    Eina({"/usr/bin/opj_compress", "-i", P("in.pgm"), "-o", P("im.jp2"), "-n", "3", "-r", "8"});
    Eina({"/usr/bin/opj_decompress", "-i", P("im.jp2"), "-o", P("out.pgm")});
    std::ifstream f(dir / "out.pgm", std::ios::binary);
    std::string decoded((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_GE(decoded.size(), static_cast<size_t>(columnes * files * 2));
    // The samples are the last 37 * 21 * 2 = 1554 bytes; counting from the end avoids parsing the
    // PGM header, whose length may vary.
    const std::string mostres = decoded.substr(decoded.size() - columnes * files * 2);

    IMATGE_MRSID *im = ObreImatgeMrSID(Nom("im.jp2").c_str(), 0);
    ASSERT_NE(nullptr, im) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(MRSID_TIPUS_JPEG2000, im->tipus);
    double minim, maxim;
    int8_t codi = 0;
    ASSERT_EQ(0, ExportaMrSIDAIMG(im, Nom("jp.img").c_str(), nullptr, nullptr, &minim, &maxim, -1, &codi));
    EXPECT_EQ(-5, codi);
    TancaImatgeMrSID(im);
    FILE *img = fopen(P("jp.img").c_str(), "rb");
    ASSERT_NE(nullptr, img);
    std::vector<uint16_t> fila(columnes);
    double mn = 1e300, mx = -1e300;
    for (int r = 0; r < files; r++)
    {
        ASSERT_EQ(0, LlegeixFilaIMG(img, fila.data(), columnes, -5, 0, 2, 0));
        for (int c = 0; c < columnes; c++)
        {
            const size_t p = 2 * (static_cast<size_t>(r) * columnes + c);
            // PGM stores 16-bit samples with the high byte first. The casts to unsigned keep a
            // byte of 0x80 or more from becoming negative.
            const int esperat = (static_cast<uint8_t>(mostres[p]) << 8) | static_cast<uint8_t>(mostres[p + 1]);
            ASSERT_EQ(esperat, fila[c]) << r << " " << c;
            mn = std::min<double>(mn, esperat);
            mx = std::max<double>(mx, esperat);
        }
    }
    fclose(img);
    EXPECT_EQ(mn, minim);
    EXPECT_EQ(mx, maxim);
}

// Whether the image is refused for its type or bands or fails while decoding, the export returns
// 1, shows the reason, leaves the earlier file as it was and creates no second output. The range
// and code pointers may be null here.
TEST_F(ExportaMrSIDTest, FailuresOpenNothingAndKeepAnExistingOutput)
{
    kxsuport::ProvaAmbMissatges::Escriu(dir / "old.img", "old contents");
    struct Cas
    {
        const char *claus;
        uint16_t missatge;
    } casos[] = {
        {"size 4 3\ndatatype 0\n", msg_general::Tipus_raster_no_suportat},
        {"size 4 3\ncolorspace 8\nbands 2\n", msg_general::Encara_no_implementat},
        {"size 4 3\ncolorspace 1\nbands 3\ndatatype 3\n", msg_general::Tipus_raster_no_suportat},
        {"size 4 3\nfail decode 4\n", msg_general::Error_lectura_fitxer},
    };
    for (const Cas &c : casos)
    {
        KxGravadoraBuida();
        ReiniciaCaixesMissatge();
        IMATGE_MRSID *im = ObreImatgeMrSID(Descrita("f.sid", c.claus).c_str(), 0);
        ASSERT_NE(nullptr, im);
        EXPECT_EQ(1, ExportaMrSIDAIMG(im, Nom("old.img").c_str(), Nom("x.img").c_str(), Nom("y.img").c_str(),
                                      nullptr, nullptr, 0, nullptr));
        ASSERT_FALSE(Caixes().empty()) << c.claus;
        EXPECT_EQ(DonaTextMissatge(c.missatge), Caixes().back()) << c.claus;
        TancaImatgeMrSID(im);
        std::ifstream f(dir / "old.img");
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_EQ("old contents", text);
        EXPECT_FALSE(fs::exists(dir / "x.img"));
    }
    // Counts leftover temporary files once after all the cases, so one left by any of them fails
    // the test.
    size_t n = 0;
    for (const auto &e : fs::directory_iterator(dir))
        n += e.path().extension() == ".tmp";
    EXPECT_EQ(0u, n);
}
} // namespace
} // namespace kxformats
