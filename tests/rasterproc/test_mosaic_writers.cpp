// The writers of a composite band: IMG plain and run-length with its row index, tiles that
// switch rows and take the remainder, PNG and JPEG outputs read by independent decoders, and the
// deletion of empty and constant outputs.
#include "mosaic_fixture.h"

#include "dbf/table_handle_types.h"
#include "img/img_rows.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "rasterproc/mosaic_writers.h"
#include "rel/metadata_record.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kxmosaic
{
// Drives the mosaic writers through one request `p` whose single band goes out as IMG, tiles, PNG
// or JPEG. A test calls `Sortida` to describe the band, then adjusts `p` (format, tiles, options),
// and only then calls `Escriu`, which opens the outputs, feeds them row by row and closes them.
// The files are checked after the close, through the library's own row reader for IMG and through
// outside programs for PNG and JPEG. `p` points into memory held by the fixture and by the test
// bodies, so that memory has to outlive the run.
class EscriptorsMosaic : public MosaicTest
{
  protected:
    // `p.Sortides` points at this vector's storage, so resizing it after `Sortida` would leave the
    // request with a dangling pointer.
    std::vector<SORTIDA_MOSAIC> sortides;

    // An output record of one band of the given type named `fitxer`, and the slots.
    void Sortida(const char *tipus, const std::string &fitxer, uint32_t slots = 1)
    {
        // The request comes first, since the metadata, the band and the slots below are hung on
        // the same `p`.
        Peticio(fitxer, {0, 1, 0, 1});
        p.MDSortida = CreaMetaDades();
        CONJUNT_BANDES *c = CreaTaulaBDBandes(&p.MDSortida->TaulaBD);
        c->bandes = CreaBandes(1);
        c->n_bandes = 1;
        DonaTipusDadaDeNom(&c->bandes[0].TipusCompressio, tipus);
        c->bandes[0].NomFitxer = strdup(Nom(fitxer).c_str());
        sortides.assign(slots, SORTIDA_MOSAIC{});
        p.Sortides = sortides.data();
    }

    // Writes a band of W x H cells whose value is f(row, column) through the writers.
    using MosaicTest::Escriu;
    // Returns 0 only when opening, every row and the close succeed. `f` must be cheap and pure, as
    // it is called several times for a cell.
    template <typename F> int Escriu(int32_t W, int32_t H, F f, bool rang = true)
    {
        if (ObreSortidesMosaic(&p, 0, W, H, 0)) return 1;
        std::vector<double> fila(W);
        std::vector<uint8_t> rgba(4 * static_cast<size_t>(W)), gris(W);
        for (int32_t r = 0; r < H; r++)
        {
            for (int32_t c = 0; c < W; c++)
            {
                // The full double goes here while the byte planes get a truncated copy: 7.25 stays
                // 7.25 in `fila` and becomes 7 in `gris`.
                fila[c] = f(r, c);
                for (int k = 0; k < 4; k++)
                    rgba[4 * c + k] = static_cast<uint8_t>(k == 3 ? 255 : f(r, c));
                gris[c] = static_cast<uint8_t>(f(r, c));
            }
            // PNG takes four interleaved bytes a cell with opaque alpha; the other formats here
            // take one byte a cell.
            uint8_t *plans[1] = {p.FormatSortida == FORMAT_MOSAIC_PNG ? rgba.data() : gris.data()};
            // The tile change precedes the write, so the first row of a new tile row lands in the
            // new files and not at the end of the previous ones.
            if (CanviaFilaTessellesMosaic(&p, 0, W, H, r)) return 1;
            if (EscriuFilaSortidesMosaic(&p, 0, r, W, H, plans, fila.data(), rang)) return 1;
        }
        return TancaSortidesMosaic(&p, H);
    }

    // The cells of a byte IMG file, read back through the library.
    std::vector<double> LlegeixIMG(const std::string &fitxer, int32_t W, int32_t H, int8_t codi)
    {
        std::vector<double> v;
        FILE *f = fopen((dir / fitxer).c_str(), "rb");
        if (!f) return v;
        std::vector<double> fila(W);
        for (int32_t r = 0; r < H; r++)
        {
            // Rows are read in sequence from the start of the file. A failed read leaves a shorter
            // vector, which the callers' comparisons then reject.
            if (LlegeixFilaIMGDouble(f, fila.data(), W, codi, 0)) break;
            v.insert(v.end(), fila.begin(), fila.end());
        }
        fclose(f);
        return v;
    }
};

TEST_F(EscriptorsMosaic, RunLengthBandEndsWithItsRowIndex)
{
    for (const char *tipus : {"byte-RLE", "byte"})
    {
        AlliberaPeticio();
        Sortida(tipus, "out.img");
        // Two rows of a single value and two without repeats, so the run-length writer meets both
        // a long run and cells that cannot be grouped.
        ASSERT_EQ(0, Escriu(6, 4, [](int r, int c) { return r < 2 ? 7.0 : static_cast<double>(c); }));
        const int8_t codi = std::string(tipus) == "byte" ? 1 : -1;
        EXPECT_EQ(
            (std::vector<double>{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5}),
            LlegeixIMG("out.img", 6, 4, codi));
        FILE *f = fopen((dir / "out.img").c_str(), "rb");
        ASSERT_NE(nullptr, f);
        // a plain band has no index and reaches any row; a run-length one reaches them by its index
        EXPECT_EQ(0, TeIndexFilesIMG(f, 4, codi)) << tipus;
        fclose(f);
        // Uncompressed, 6 x 4 one-byte cells make exactly 24 bytes, which leaves no room for a
        // header or an index.
        if (codi == 1)
            EXPECT_EQ(24u, std::filesystem::file_size(dir / "out.img"));
        else
            EXPECT_NE(std::string::npos, Llegeix(dir / "out.img").find("IMG 1.0"));
        // The 0 comes from the first column of the last two rows and the 7 from the two constant
        // rows.
        EXPECT_EQ(0.0, p.Sortides[0].Minim);
        EXPECT_EQ(7.0, p.Sortides[0].Maxim);
    }
}

TEST_F(EscriptorsMosaic, TilesSwitchRowsAndTakeTheRemainder)
{
    struct CAS
    {
        int32_t W, H;
        // The last column and row take what the division leaves: 101 / 2 gives 50 then 51, and 62
        // / 3 gives 20, 20 then 22.
        std::vector<std::pair<int32_t, int32_t>> mides; // per tile, row by row
    } casos[] = {
        {100, 60, {{50, 20}, {50, 20}, {50, 20}, {50, 20}, {50, 20}, {50, 20}}},
        {101, 62, {{50, 20}, {51, 20}, {50, 20}, {51, 20}, {50, 22}, {51, 22}}},
    };
    for (const CAS &cas : casos)
    {
        AlliberaPeticio();
        // Two slots, one for each tile across; the three tile rows pass through them in turn.
        Sortida("byte", "out.img", 2);
        std::vector<std::string> noms_t;
        for (int t = 0; t < 6; t++)
            noms_t.push_back(Nom("t" + std::to_string(t) + ".img"));
        // Pointers are taken only once `noms_t` is complete, because growing that vector could
        // move the strings they point into.
        std::vector<char *> pt;
        for (std::string &n : noms_t)
            pt.push_back(n.data());
        p.NomsTesselles = pt.data();
        p.NTessellesX = 2;
        p.NTessellesY = 3;
        // The remainder keeps values within a byte and ties each to its place in the whole band:
        // row 20, column 50 gives 190, the first cell of tile 3.
        ASSERT_EQ(0, Escriu(cas.W, cas.H, [](int r, int c) { return (r * 7 + c) % 251; }));
        int32_t y0 = 0;
        for (int j = 0; j < 3; j++)
        {
            int32_t x0 = 0;
            for (int i = 0; i < 2; i++)
            {
                const int t = j * 2 + i;
                const auto [w, h] = cas.mides[t];
                const std::vector<double> v = LlegeixIMG("t" + std::to_string(t) + ".img", w, h, 1);
                ASSERT_EQ(static_cast<size_t>(w * h),
                          std::filesystem::file_size(dir / ("t" + std::to_string(t) + ".img")))
                    << cas.W << " tile " << t;
                ASSERT_EQ(static_cast<size_t>(w * h), v.size());
                for (int32_t r = 0; r < h; r++)
                    for (int32_t c = 0; c < w; c++)
                        ASSERT_EQ(((y0 + r) * 7 + x0 + c) % 251, v[r * w + c]) << "tile " << t;
                x0 += w;
            }
            // Tiles of one row share their height, so the first one's is enough to advance.
            y0 += cas.mides[j * 2].second;
        }
    }
}

TEST_F(EscriptorsMosaic, EmptyAndConstantOutputsAreDeleted)
{
    // all NODATA: nothing reaches the range
    Sortida("real", "buida.img");
    // Both options are set, yet the message expected below is the one for an empty output, not for
    // a constant one.
    p.OpcionsBasiques = MOSAIC_BASIC_ESBORRA_BUIDES | MOSAIC_BASIC_ESBORRA_CONSTANTS;
    CONJUNT_BANDES *c = static_cast<CONJUNT_BANDES *>(p.MDSortida->TaulaBD.taula);
    c->bandes[0].TeNODATA = 1;
    c->bandes[0].ValorNODATA = -9;
    ASSERT_EQ(0, Escriu(3, 2, [](int, int) { return -9.0; }));
    EXPECT_FALSE(std::filesystem::exists(dir / "buida.img"));
    EXPECT_TRUE(HiHaCaixaQueComenca(FormataMissatge(msg_general::Sortida_buida_s, Nom("buida.img"))));

    // constant: the value shown without trailing zeros
    AlliberaPeticio();
    Sortida("real", "constant.img");
    p.OpcionsBasiques = MOSAIC_BASIC_ESBORRA_CONSTANTS;
    ASSERT_EQ(0, Escriu(3, 2, [](int, int) { return 7.25; }));
    EXPECT_FALSE(std::filesystem::exists(dir / "constant.img"));
    EXPECT_TRUE(
        HiHaCaixaQueComenca(FormataMissatge(msg_general::Sortida_constant_s_s, Nom("constant.img"), "7.25")));

    // a band written under a prefix: its own file goes, a file of the output's name stays
    AlliberaPeticio();
    Sortida("byte", "res.img");
    // Written before the run, this file shows that deletion follows the name actually written,
    // `pre_1.img`, and not the name in the request.
    MosaicTest::Escriu(dir / "res.img", "not ours");
    p.PrefixBandes = "pre";
    p.OpcionsBasiques = MOSAIC_BASIC_ESBORRA_CONSTANTS;
    ASSERT_EQ(0, Escriu(3, 2, [](int, int) { return 4.0; }));
    EXPECT_FALSE(std::filesystem::exists(dir / "pre_1.img"));
    EXPECT_EQ("not ours", Llegeix(dir / "res.img"));

    // a band of several values stays
    AlliberaPeticio();
    Sortida("byte", "vari.img");
    p.OpcionsBasiques = MOSAIC_BASIC_ESBORRA_BUIDES | MOSAIC_BASIC_ESBORRA_CONSTANTS;
    // Values run from 0 to 3, so neither option applies although both are set.
    ASSERT_EQ(0, Escriu(3, 2, [](int r, int c) { return r + c; }));
    EXPECT_TRUE(std::filesystem::exists(dir / "vari.img"));
}

TEST_F(EscriptorsMosaic, PngAndJpegReadByOtherDecoders)
{
    Sortida("byte", "out.png");
    p.ExtSortida = ".png";
    p.FormatSortida = FORMAT_MOSAIC_PNG;
    // The pixel read back below is x = 1, y = 2, hence 10 * 2 + 1 = 21 in the three colours.
    ASSERT_EQ(0, Escriu(
                     5, 3, [](int r, int c) { return 10.0 * r + c; }, false));
    // This check is skipped where the tool is absent; the Pillow one below runs regardless.
    if (TeEina("pngcheck"))
    {
        int codi = -1;
        Executa({"pngcheck", (dir / "out.png").string()}, &codi);
        EXPECT_EQ(0, codi);
    }
    EXPECT_EQ("(5, 3) RGBA (21, 21, 21, 255)\n",
              Python("from PIL import Image\nimport sys\ni = Image.open(sys.argv[1])\n"
                     "print(i.size, i.mode, i.getpixel((1, 2)))\n",
                     {(dir / "out.png").string()}));

    AlliberaPeticio();
    Sortida("byte", "out.jpg");
    p.ExtSortida = ".jpg";
    p.FormatSortida = FORMAT_MOSAIC_JPEG_GRIS;
    p.AlcadaFranja = 0; // one plain stream, as any decoder reads it
    // Rows 0 to 9 hold 100 and the rest 150. The sampled rows 2 and 17 lie outside the 8-row block
    // that contains the step, and rounding to tens absorbs the remaining loss.
    ASSERT_EQ(0, Escriu(
                     16, 20, [](int r, int c) { return 100.0 + (r > 9 ? 50 : 0) + 0 * c; }, false));
    // the values survive within JPEG's loss
    EXPECT_EQ("(16, 20) L 100 150\n",
              Python("from PIL import Image\nimport sys\ni = Image.open(sys.argv[1])\n"
                     "print(i.size, i.mode, round(i.getpixel((3, 2)) / 10) * 10, round(i.getpixel((3, 17)) / "
                     "10) * 10)\n",
                     {(dir / "out.jpg").string()}));
}
} // namespace kxmosaic
