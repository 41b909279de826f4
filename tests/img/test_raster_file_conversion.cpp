/*
 * Converts small raw files to IMG and checks the cells, the value range, the row spans and what is
 * left after a failure. The tests write an input to the fixture's folder, call Converteix and read
 * the output back as bytes, through numpy and GDAL, or with the library's own row reader. The
 * limits and the two span arrays live in the fixture: a first conversion fills the arrays, a later
 * one can take them as its mask, and TearDown frees them.
 */
#include "dib_fixture.h"

#include "img/raster_file_conversion.h"

#include <cstdlib>
#include <filesystem>

namespace
{
using namespace kximg;

class RasterFileConversion : public DIBTest
{
  protected:
    // First and last data column of each row, allocated by the converter and freed here. A row
    // without data gets the column count as first and 0 as last, so first > last marks it as
    // empty.
    int32_t *primeres = nullptr, *darreres = nullptr;
    double mn = 0, mx = 0;

    void TearDown() override
    {
        free(primeres);
        free(darreres);
        DIBTest::TearDown();
    }

    int32_t Converteix(const std::string &entrada, const std::string &sortida, int32_t columnes,
                       int32_t files, int8_t de, int8_t a, int32_t reutilitza = 0, int32_t index = 0,
                       uint32_t offset = 0, int32_t abans = 0, int32_t despres = 0)
    {
        // (columnes + 7) / 8 is the size in bytes of one bit per column, rounded up: 6 columns
        // give 1.
        return ConverteixFitxerAIMG(Nom(entrada).c_str(), Nom(sortida).c_str(), &mn, &mx, columnes, files, de,
                                    a, (columnes + 7) / 8, &primeres, &darreres, reutilitza, index, offset,
                                    abans, despres);
    }
};

TEST_F(RasterFileConversion, ByteRowsGetNoDataAtTheirEndsAndReuseTheirSpans)
{
    EscriuBytes("a.raw",
                {0, 0, 7, 255, 0, 3, 0, 0, /**/ 0, 0, 0, 0, 0, 0, 0, 0, /**/ 9, 1, 0, 0, 0, 0, 0, 2});
    // Zeros at the ends of a row become 255, while zeros between data stay. A 255 inside the span
    // drops to 254, or it would read as NODATA. The first row thus has the span 2 to 5.
    ASSERT_EQ(0, Converteix("a.raw", "a.img", 8, 3, 1, 1));
    EXPECT_EQ((std::vector<uint8_t>{255,      255, 7,   254, 0,   3,   255, 255,
                                    /**/ 255, 255, 255, 255, 255, 255, 255, 255,
                                    /**/ 9,   1,   0,   0,   0,   0,   0,   2}),
              Bytes("a.img"));
    EXPECT_EQ(0, mn);
    EXPECT_EQ(254, mx);
    EXPECT_EQ((std::vector<int32_t>{2, 8, 0}), std::vector<int32_t>(primeres, primeres + 3));
    EXPECT_EQ((std::vector<int32_t>{5, 0, 7}), std::vector<int32_t>(darreres, darreres + 3));

    // A second band of the same image takes the spans of the first, whatever its own zeros.
    EscriuBytes("b.raw",
                {5, 5, 5, 5, 5, 5, 5, 5, /**/ 1, 1, 1, 1, 1, 1, 1, 1, /**/ 0, 0, 255, 0, 0, 0, 0, 0});
    // The final 1 asks for reuse: the first row keeps its fives only in columns 2 to 5, the second
    // is all NODATA despite its ones, and the third keeps its end zeros because its span is 0 to
    // 7.
    ASSERT_EQ(0, Converteix("b.raw", "b.img", 8, 3, 1, 1, 1));
    EXPECT_EQ((std::vector<uint8_t>{255,      255, 5,   5,   5,   5,   255, 255,
                                    /**/ 255, 255, 255, 255, 255, 255, 255, 255,
                                    /**/ 0,   0,   254, 0,   0,   0,   0,   0}),
              Bytes("b.img"));
    EXPECT_EQ(0, mn);
    EXPECT_EQ(254, mx);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(RasterFileConversion, RawRowsAfterAHeaderAndSkipsReadByNumpyAndGdal)
{
    // Signed 16-bit rows, a 10-byte header, 3 bytes before and 5 after each row; into real cells.
    std::string r = Python(R"(
import numpy as np
v = (np.arange(12, dtype=np.int16).reshape(3, 4) - 5) * 1000
with open("e.raw", "wb") as f:
    f.write(b"H" * 10)
    for row in v:
        f.write(b"\xAA" * 3); f.write(row.astype("<i2").tobytes()); f.write(b"\xBB" * 5)
print("ok")
)");
    ASSERT_EQ("ok\n", r);
    // A row takes 3 + 4 * 2 + 5 = 16 bytes after the 10 of the header, so the cells start at bytes
    // 13, 29 and 45.
    ASSERT_EQ(0, Converteix("e.raw", "e.img", 4, 3, 2, 4, 0, 0, 10, 3, 5));
    EXPECT_EQ(-5000, mn);
    EXPECT_EQ(6000, mx);
    EXPECT_EQ(std::vector<int32_t>(3, 0), std::vector<int32_t>(primeres, primeres + 3));
    // The output holds bare cells, so GDAL needs this header to open it; data type 4 is ENVI's
    // code for 32-bit reals.
    Escriu("e.hdr", "ENVI\nsamples = 4\nlines = 3\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\n"
                    "data type = 4\ninterleave = bsq\nbyte order = 0\n");
    std::string py = Python(R"(
import numpy as np, subprocess
a = np.fromfile("e.img", dtype="<f4").reshape(3, 4)
e = (np.arange(12).reshape(3, 4) - 5) * 1000.0
print(bool((a == e).all()))
out = subprocess.run(["gdalinfo", "-stats", "e.img"], capture_output=True, text=True).stdout
print("Minimum=-5000.000" in out and "Maximum=6000.000" in out and "Size is 4, 3" in out)
)");
    EXPECT_EQ("True\nTrue\n", py);
}

TEST_F(RasterFileConversion, RunLengthOutputWithARowIndex)
{
    std::vector<uint8_t> b;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 6; ++c)
            b.push_back(static_cast<uint8_t>(c < r ? 0 : 10 * r + 1));
    EscriuBytes("i.raw", b);
    ASSERT_EQ(0, Converteix("i.raw", "i.img", 6, 5, 1, -1, 0, 1));
    // The leading zeros have become NODATA and don't count, so the minimum is the 1 of the first
    // row.
    EXPECT_EQ(1, mn);
    EXPECT_EQ(41, mx);
    FILE *f = Obre("i.img", "rb");
    ASSERT_NE(nullptr, f);
    uint32_t n = 0, grup = 0;
    ASSERT_NE(0, TrobaIndexFilesIMG(f, 5, &n, &grup)) << "index found";
    // Run-length rows vary in length, so a row's position comes from this table and not from a
    // multiplication.
    std::unique_ptr<uint32_t, decltype(&AlliberaGlobal)> offsets(CreaTaulaOffsetsFilesIMG(f, 6, 5, -1, 1, 1),
                                                                 &AlliberaGlobal);
    ASSERT_NE(nullptr, offsets);
    EXPECT_EQ(0u, offsets.get()[0]);
    std::vector<double> fila(6);
    for (int r = 0; r < 5; ++r)
    {
        ASSERT_EQ(0, SituaFilaIMG(f, 6, 5, -1, 1, 1, r, offsets.get()));
        ASSERT_EQ(0, LlegeixFilaIMGDouble(f, fila.data(), 6, -1, 1));
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(c < r ? 255 : 10 * r + 1, fila[c]) << r << " " << c;
    }
}

TEST_F(RasterFileConversion, FailuresLeaveNothingHalfWritten)
{
    // A short input: the conversion stops at the failed read and the old output stays.
    EscriuBytes("c.raw", {1, 2, 3, 4, 5});
    // Old output with known content. The input has 5 of the 8 cells needed, so the first row reads
    // well and the second fails.
    EscriuBytes("c.img", {42});
    EXPECT_EQ(1, Converteix("c.raw", "c.img", 4, 2, 1, 1));
    EXPECT_EQ(std::vector<uint8_t>{42}, Bytes("c.img"));
    EXPECT_EQ(std::vector<std::string>{DonaTextMissatge(msg_general::Error_lectura_fitxer)}, Caixes());
    KxGravadoraBuida();
    free(primeres);
    free(darreres);
    // Without this, TearDown could free the same arrays again.
    primeres = darreres = nullptr;
    EXPECT_EQ(1, Converteix("c.raw", "nou.img", 4, 2, 1, 1));
    EXPECT_FALSE(std::filesystem::exists(dir / "nou.img"));
    KxGravadoraBuida();

    EXPECT_EQ(1, Converteix("absent.raw", "x.img", 4, 1, 1, 1));
    EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::No_puc_obrir_s, Nom("absent.raw"))},
              Caixes());
    KxGravadoraBuida();
    // A null input name or span pointer returns 1 without a message box, unlike a file that can't
    // be opened.
    EXPECT_EQ(
        1, ConverteixFitxerAIMG(nullptr, "x", &mn, &mx, 1, 1, 1, 1, 1, &primeres, &darreres, 0, 0, 0, 0, 0));
    EXPECT_EQ(1, ConverteixFitxerAIMG("x", "y", &mn, &mx, 1, 1, 1, 1, 1, nullptr, &darreres, 0, 0, 0, 0, 0));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(0u, KxNombreBlocsGlobals());
}
} // namespace
