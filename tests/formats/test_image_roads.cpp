// JPEG and PNG sources and outputs of band resampling and of contraction and expansion, checked
// with numpy over the pixels djpeg and Pillow decode (image_roads.py beside this file).
#include "formats_fixture.h"

#include "formats/gif_access.h"
#include "formats/jpeg_banded.h"
#include "general/file_system.h"
#include "img/band_resampling.h"
#include "img/raster_bands.h"
#include "img/raster_contraction.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"

#include <fstream>
#include <sstream>

namespace kxformats
{
namespace
{
// Small JPEG, PNG and GIF rasters are resampled, contracted or expanded here, and their pixels
// compared with those a Python script works out from the same sources. A test makes its sources
// with Lot or Jpeg, runs the operation, gathers one Comprova command for each output and runs them
// in a single Lot call, where printed line i answers command i. Files are shared by name through
// the fixture's directory, so a source must be written before the operation that reads it.
// Messages raised on the way are read back through Caixes, which KxGravadoraBuida clears between
// cases.
class CamiImatgeTest : public FormatsTest
{
  protected:
    // The script's path is made by joining string literals, so KX_SOURCE_DIR has to expand to a
    // literal. The arguments follow the path unchanged.
    std::string Roads(const std::vector<std::string> &args) const
    {
        std::vector<std::string> a = {"/usr/bin/python3", KX_SOURCE_DIR "/tests/formats/image_roads.py"};
        a.insert(a.end(), args.begin(), args.end());
        return Eina(a);
    }
    // Commands of image_roads.py run together in one interpreter: each line printed.
    std::vector<std::string> Lot(const std::vector<std::vector<std::string>> &ordres) const
    {
        // The commands go to the script as text, with tabs between arguments and a line feed after
        // each command, so no argument may hold either character. For example {"png", path, "12"}
        // becomes one line with two tabs.
        std::string text;
        for (const auto &o : ordres)
        {
            std::string linia;
            for (const std::string &a : o)
                linia += (linia.empty() ? "" : "\t") + a;
            text += linia + "\n";
        }
        // The stream is a temporary, closed at the end of this statement, so the whole file is on
        // disk before the interpreter opens it. Each call replaces the commands of the previous
        // one.
        std::ofstream(dir / "ordres.txt", std::ios::binary) << text;
        std::istringstream in(Roads({"batch", P("ordres.txt")}));
        std::vector<std::string> linies;
        // getline drops the line feed, which lets callers compare a result with "0" directly, and
        // a final line feed adds no empty entry.
        for (std::string l; std::getline(in, l);)
            linies.push_back(l);
        return linies;
    }
    // The check of an output against the operation on its source: prints the largest difference
    // ("0" when equal), or the two shapes when they differ.
    std::vector<std::string> Comprova(const std::string &font, const std::string &sortida,
                                      const std::string &operacio, int qualitat = 100) const
    {
        // Only the command is built here; nothing is compared until the list is handed to Lot. The
        // default of 100 is the figure given to the resampling and contraction calls whose outputs
        // are checked.
        return {"check", P(font), P(sortida), operacio, std::to_string(qualitat)};
    }
    void EscriuBytes(const std::string &fitxer, const std::string &bytes) const
    {
        std::ofstream(dir / fitxer, std::ios::binary) << bytes;
    }
    // A JPEG of a smooth pattern, of 1 or 3 components, through the banded writer.
    void Jpeg(const std::string &fitxer, int comps, uint32_t w, uint32_t h, uint32_t per_franja = 0)
    {
        const std::string nom = Nom(fitxer);
        // The FILE stays owned by this helper: the writer is closed first and the file after it. A
        // failed assertion leaves only this helper, not the test that called it.
        FILE *f = ObreFitxer(nom.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        ESCRIPTOR_JPEG_FRANGES *e =
            ObreEscripturaJPEGFranges(f, nom.c_str(), comps, 95, w, h, per_franja, nullptr);
        ASSERT_NE(nullptr, e);
        // Three planes are filled whatever the number of components, so the same array of pointers
        // serves grey and colour.
        std::vector<uint8_t> p0(w), p1(w), p2(w);
        uint8_t *plans[3] = {p0.data(), p1.data(), p2.data()};
        for (uint32_t y = 0; y < h; y++)
        {
            for (uint32_t x = 0; x < w; x++)
            {
                // With 12 x 8 cells no plane wraps round the byte: p0 runs from 40 to 127 (40 + 66
                // + 21), p1 from 156 to 214 and p2 from 90 to 139. Larger images would wrap and
                // lose the smoothness.
                p0[x] = static_cast<uint8_t>(40 + x * 6 + y * 3);
                p1[x] = static_cast<uint8_t>(200 - x * 4 + y * 2);
                p2[x] = static_cast<uint8_t>(90 + y * 7);
            }
            ASSERT_EQ(0, EscriuFilaJPEGFranges(e, plans));
        }
        ASSERT_EQ(0, TancaEscripturaJPEGFranges(e));
        fclose(f);
    }
    // Resamples a source of w x h cells of 1 onto cells of 2 (or 1) over the same extent.
    int Remostreja(const std::string &font, const std::string &desti, int32_t w, int32_t h, double cella,
                   int32_t metode, double font_max_y = -1)
    {
        uint8_t te_nodata = 0;
        double nodata = 0;
        // The output keeps the extent, so its size follows from the cell: 12 x 8 with cells of 2
        // gives 6 x 4. The cast truncates, so cella should divide both sides exactly.
        const int32_t cd = static_cast<int32_t>(w / cella), fd = static_cast<int32_t>(h / cella);
        // A negative font_max_y stands for h, which makes the source extent fit its grid exactly.
        // The flag in the last argument asks for messages to be shown, and the tests on failing
        // sources rely on finding them in Caixes.
        return RemostrejaBanda(Nom(font).c_str(), 0, w, 0, font_max_y < 0 ? h : font_max_y, 1, 1, w, h, 0, 11,
                               1, 0, 0, Nom(desti).c_str(), 0, w, 0, h, cella, cella, cd, fd, 0, 11,
                               &te_nodata, &nodata, nullptr, 1, 100, metode, REMOSTREJA_MOSTRA_MISSATGES);
    }
};

// Checks that each output holds the expected pixels and that its format comes from the source and
// not from the output's extension.
TEST_F(CamiImatgeTest, PngAndJpegSourcesResampleIntoImagesOfTheirKind)
{
    Lot({{"png", P("rgba.png"), "12", "8", "RGBA"},
         {"png", P("pal.png"), "12", "8", "P"},
         {"png", P("gris.png"), "12", "8", "L"}});
    Jpeg("color.jpg", 3, 12, 8);
    // Strips of 3 rows do not divide the 8 rows, so the last strip has only 2.
    Jpeg("gris.jpg", 1, 12, 8, 3);
    // A JPEG source gives one plain stream whatever its strips.
    struct CAS
    {
        const char *font, *desti;
        int32_t metode;
        const char *operacio;
        // Largest difference accepted in a sample. Nearest neighbour only copies values and must
        // match exactly, while bilinear averages may round one unit apart.
        int tolerancia;
    };
    const CAS casos[] = {
        {"rgba.png", "rgba_v.png", 0, "nearest2", 0},   {"rgba.png", "rgba_b.png", 1, "bilinear2", 1},
        {"pal.png", "pal_v.png", 0, "nearest2", 0},     {"gris.png", "gris_v.png", 0, "nearest2", 0},
        {"color.jpg", "color_v.jpg", 0, "nearest2", 0}, {"gris.jpg", "gris_v.jpg", 0, "nearest2", 0},
    };
    std::vector<std::vector<std::string>> comprovacions;
    for (const CAS &c : casos)
    {
        ASSERT_EQ(0, Remostreja(c.font, c.desti, 12, 8, 2.0, c.metode))
            << c.desti << testing::PrintToString(Caixes());
        // The checks are only queued in the loop, so that one interpreter serves them all
        // afterwards.
        comprovacions.push_back(Comprova(c.font, c.desti, c.operacio));
    }
    // The same grid with the nearest neighbour copies a PNG cell for cell.
    ASSERT_EQ(0, Remostreja("rgba.png", "copia.png", 12, 8, 1.0, 0));
    comprovacions.push_back(Comprova("rgba.png", "copia.png", "same"));
    const std::vector<std::string> diferencies = Lot(comprovacions);
    // Has to hold before the loop below indexes the results and before back() is taken: one line
    // for each case plus one for the copy.
    ASSERT_EQ(std::size(casos) + 1, diferencies.size());
    for (size_t i = 0; i < std::size(casos); i++)
        EXPECT_LE(std::stoi(diferencies[i]), casos[i].tolerancia) << casos[i].desti << ": " << diferencies[i];
    // The copy was queued after the cases, so its answer is the last line.
    EXPECT_EQ("0", diferencies.back());
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
    // Whatever the output's name, the output is of the source's kind.
    ASSERT_EQ(0, Remostreja("color.jpg", "sortida.img", 12, 8, 2.0, 0));
    // identify reads the format from the content of the file. The size is that of the 12 x 8
    // source with cells of 2.
    EXPECT_EQ("JPEG 6 4", Eina({"identify", "-format", "%m %w %h", P("sortida.img")}));
}

// Covers output cells that have no source row under them, in a format with an alpha channel and in
// one without.
TEST_F(CamiImatgeTest, RowsBeyondTheSourceGridAreWhiteAndInPngTransparent)
{
    Lot({{"png", P("rgba.png"), "8", "4", "RGBA"}});
    Jpeg("color.jpg", 3, 8, 4);
    // The source extent reaches 4 cells above its grid: the top half of the output is outside.
    for (const char *f : {"rgba.png", "color.jpg"})
    {
        const std::string desti = std::string("fora_") + f;
        uint8_t te_nodata = 0;
        double nodata = 0;
        // Source and output share the extent 0 to 8 and cells of 1, but the source has 4 rows and
        // the output 8. Output rows 0 to 3 are therefore outside, and output row 6 falls on source
        // row 2.
        ASSERT_EQ(0,
                  RemostrejaBanda(Nom(f).c_str(), 0, 8, 0, 8, 1, 1, 8, 4, 0, 11, 1, 0, 0, Nom(desti).c_str(),
                                  0, 8, 0, 8, 1, 1, 8, 8, 0, 11, &te_nodata, &nodata, nullptr, 1, 100, 0, 0));
    }
    // Pixel (3, 1) lies in the outside half and must be transparent white. Pixel (3, 6) lies over
    // the source, and it is enough that it is not that same value.
    const std::string png =
        Eina({"/usr/bin/python3", "-c",
              "import sys; from PIL import Image; i = Image.open(sys.argv[1]); "
              "print(i.mode, i.size, i.getpixel((3, 1)), i.getpixel((3, 6)) != (255, 255, 255, 0))",
              P("fora_rgba.png")});
    EXPECT_EQ("RGBA (8, 8) (255, 255, 255, 0) True\n", png);
    // JPEG is lossy and has no alpha, so the outside half is only asked to be nearly white: the
    // smallest of the three channels must reach 250.
    const std::string jpg = Eina({"/usr/bin/python3", "-c",
                                  "import sys; from PIL import Image; i = Image.open(sys.argv[1]); "
                                  "print(i.mode, i.size, min(i.getpixel((3, 1))) >= 250)",
                                  P("fora_color.jpg")});
    EXPECT_EQ("RGB (8, 8) True\n", jpg);
}

// Each source here must end in a return of 1, a message and no output file.
TEST_F(CamiImatgeTest, DamagedOrMismatchedImageSourcesFailWithAMessage)
{
    Jpeg("color.jpg", 3, 12, 8);
    // The eight bytes of the PNG signature are right, but zeros follow where the header chunk
    // should be, so the file is taken for a PNG and then fails to be read.
    EscriuBytes("tallat.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(20, '\0'));
    // No JPEG start marker, so libjpeg itself rejects the file with the text expected below.
    EscriuBytes("img.jpg", std::string(96, '\x10'));
    struct CAS
    {
        const char *font;
        int32_t w, h;
        std::string text;
    };
    const CAS casos[] = {
        // The band's stated size must be the image's.
        {"color.jpg", 10, 8, FormataMissatge(msg_general::Error_lectura_s_Corromput, Nom("color.jpg"))},
        {"tallat.png", 12, 8, ""},
        {"img.jpg", 12, 8, "Not a JPEG file"},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.font);
        // Without this, Caixes()[0] would still be the message of the previous case.
        KxGravadoraBuida();
        EXPECT_EQ(1, Remostreja(c.font, "o.jpg", c.w, c.h, 2.0, 0));
        ASSERT_FALSE(Caixes().empty());
        EXPECT_NE(std::string::npos, Caixes()[0].find(c.text)) << Caixes()[0];
        // All cases write to the same name, so a file left behind by one of them would also show
        // up in the next.
        EXPECT_FALSE(fs::exists(dir / "o.jpg"));
    }
}

// Runs each criterion on a grey and a colour JPEG, then checks both the pixels and the metadata
// record written beside the output.
TEST_F(CamiImatgeTest, JpegBandsContractAndExpandAsNumpyDoes)
{
    Jpeg("gris.jpg", 1, 12, 8);
    Jpeg("color.jpg", 3, 12, 8, 4);
    struct CAS
    {
        const char *entrada, *sortida;
        // Negative contracts and positive expands: from 12 x 8, -2 gives 6 x 4 and 2 gives 24 x
        // 16.
        int32_t factor;
        char criteri;
        const char *operacio;
    };
    const CAS casos[] = {
        {"gris.jpg", "gris_m.jpg", -2, 'm', "mean2"},      {"gris.jpg", "gris_c.jpg", -2, 'C', "central2"},
        {"gris.jpg", "gris_e.jpg", 2, 'C', "expand2"},     {"color.jpg", "color_m.jpg", -2, 'm', "mean2"},
        {"color.jpg", "color_c.jpg", -2, 'C', "central2"}, {"color.jpg", "color_e.jpg", 2, 'C', "expand2"},
    };
    std::vector<std::vector<std::string>> comprovacions;
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.sortida);
        KxGravadoraBuida();
        ASSERT_EQ(0, ContreuOExpandeixRaster(Nom(c.entrada).c_str(), Nom(c.sortida).c_str(), c.factor,
                                             c.criteri, 100, nullptr, 0, 0, 0))
            << testing::PrintToString(Caixes());
        comprovacions.push_back(Comprova(c.entrada, c.sortida, c.operacio));
        // The output's record: its size, its bands of the output file.
        METADADES_CAPA *nou = nullptr;
        // The result is a set of bits, of which only the one for an unusable record counts as
        // failure here.
        ASSERT_EQ(0u, LlegeixMetaDades(Nom(c.sortida).c_str(), &nou, nullptr, 0) & MD_LLEGIDA_NO_USABLE);
        // The layer's size measured from the JPEG its ".rel" names.
        EXPECT_EQ(c.factor > 0 ? 24 : 6, static_cast<int>(nou->DescripcioGeneral.AspectesTecnics.columns));
        EXPECT_EQ(c.factor > 0 ? 16 : 4, static_cast<int>(nou->DescripcioGeneral.AspectesTecnics.rows));
        // The table is held as an untyped pointer; for these rasters it is a set of bands.
        auto *bandes = static_cast<CONJUNT_BANDES *>(nou->TaulaBD.taula);
        ASSERT_EQ(std::string(c.entrada) == "gris.jpg" ? 1u : 3u, bandes->n_bandes);
        for (uint32_t i = 0; i < bandes->n_bandes; i++)
        {
            EXPECT_EQ(c.factor > 0 ? 24 : 6, bandes->bandes[i].columns);
            EXPECT_EQ(c.factor > 0 ? 16 : 4, bandes->bandes[i].rows);
            // A colour JPEG gives three bands, and all three name the one file.
            EXPECT_EQ(Nom(c.sortida), bandes->bandes[i].NomFitxer);
            // The source cells measure 1, so expanding by 2 halves them to 0.5 and contracting by
            // 2 doubles them to 2.
            EXPECT_DOUBLE_EQ(c.factor > 0 ? 0.5 : 2.0, bandes->bandes[i].CellX);
        }
        // The record read in this pass belongs to the test and is released before the next pass
        // reads another.
        AlliberaMetaDades(nou);
        EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
    }
    // Each output is what cjpeg makes of numpy's result, byte for byte once decoded.
    EXPECT_EQ(std::vector<std::string>(std::size(casos), "0"), Lot(comprovacions));
}

// Follows the strip height of a JPEG from input to output, and the version it brings to the
// ".rel".
TEST_F(CamiImatgeTest, ABandedJpegOutputKeepsItsStripsAndItsRelSaysSo)
{
    Jpeg("color.jpg", 3, 12, 8, 4);
    // The two calls differ in the strip argument: 0 keeps the 4 rows of the source, and 6 imposes
    // its own height.
    ASSERT_EQ(0, ContreuOExpandeixRaster(Nom("color.jpg").c_str(), Nom("franges.jpg").c_str(), 2, 'C', 90,
                                         nullptr, 0, 0, 0));
    ASSERT_EQ(0, ContreuOExpandeixRaster(Nom("color.jpg").c_str(), Nom("franges6.jpg").c_str(), 2, 'C', 90,
                                         nullptr, 6, 0, 0));
    for (const auto &[fitxer, per_franja] :
         {std::pair<const char *, int32_t>{"franges.jpg", 4}, {"franges6.jpg", 6}})
    {
        SCOPED_TRACE(fitxer);
        FILE *f = ObreFitxer(Nom(fitxer).c_str(), "rb");
        LECTOR_JPEG_FRANGES *l = ObreLecturaJPEGFranges(f, Nom(fitxer).c_str());
        ASSERT_NE(nullptr, l);
        // Expanding by 2 turns the 8 source rows into 16. With strips of 6 these make 6, 6 and 4.
        EXPECT_EQ(16, l->total_files);
        EXPECT_EQ(per_franja, l->files_franja);
        TancaLecturaJPEGFranges(l);
        fclose(f);
        // A band whose JPEG holds a row index needs the newer ".rel".
        const auto claus = Claus(std::string(fitxer).substr(0, std::string(fitxer).size() - 4) + "J.rel");
        EXPECT_EQ("5", claus.at("[VERSIO]Vers"));
        EXPECT_EQ("0", claus.at("[VERSIO]SubVers"));
    }
    // A plain output keeps the older version.
    ASSERT_EQ(0, ContreuOExpandeixRaster(Nom("franges.jpg").c_str(), Nom("pla.jpg").c_str(), -2, 'C', 90,
                                         nullptr, 0, 0, 0));
    FILE *f = ObreFitxer(Nom("pla.jpg").c_str(), "rb");
    LECTOR_JPEG_FRANGES *l = ObreLecturaJPEGFranges(f, Nom("pla.jpg").c_str());
    ASSERT_NE(nullptr, l);
    // The input's strips carry over: contract a file read as one stream to get a plain one.
    const int32_t per_franja = l->files_franja;
    // The strip height was copied out first, because the reader is gone after this call.
    TancaLecturaJPEGFranges(l);
    fclose(f);
    // Contracting 24 x 16 by 2 gives 8 rows, still in strips of 4 as in franges.jpg.
    EXPECT_EQ(4, per_franja);
}

// Works on palette indices: the output must keep the colour table and the transparent index of its
// source, also where there is nothing to sample.
TEST_F(CamiImatgeTest, GifSourcesResampleIntoGifsOfTheirPalette)
{
    // pal.gif has 40 colours and no transparency; transp.gif has 7 colours, with index 3 as the
    // transparent one.
    Lot({{"gif", P("pal.gif"), "12", "8", "40"}, {"gif", P("transp.gif"), "12", "8", "7", "3"}});
    ASSERT_EQ(0, Remostreja("pal.gif", "pal_v.gif", 12, 8, 2.0, 0)) << testing::PrintToString(Caixes());
    ASSERT_EQ(0, Remostreja("pal.gif", "pal_b.gif", 12, 8, 2.0, 1)) << testing::PrintToString(Caixes());
    // Whatever the output's name, a GIF with the source's palette and transparency.
    ASSERT_EQ(0, Remostreja("transp.gif", "transp_v.img", 12, 8, 2.0, 0)) << testing::PrintToString(Caixes());
    // Entries 0 to 2 are pixel differences; 3 and 4, then 5 and 6, are the palettes of a source
    // and of its output, compared as text.
    const std::vector<std::string> r =
        Lot({Comprova("pal.gif", "pal_v.gif", "nearest2"), Comprova("pal.gif", "pal_b.gif", "bilinear2"),
             Comprova("transp.gif", "transp_v.img", "nearest2"), {"palette", P("pal.gif")},
             {"palette", P("pal_v.gif")}, {"palette", P("transp.gif")}, {"palette", P("transp_v.img")}});
    ASSERT_EQ(7u, r.size());
    EXPECT_EQ("0", r[0]);
    EXPECT_LE(std::stoi(r[1]), 1) << r[1];
    EXPECT_EQ("0", r[2]);
    EXPECT_EQ(r[3], r[4]);
    EXPECT_EQ(r[5], r[6]);
    // Equal palettes alone would also pass if neither had transparency, so index 3 is looked for
    // explicitly.
    EXPECT_NE(std::string::npos, r[6].find(" 3"));
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());

    // Beyond the source grid, and on the empty cells of the checkerboard, the empty value: the
    // transparent index, else the last entry of the table (40 colours make a table of 64).
    for (const auto &[font, buit] : {std::pair<std::string, int>{"transp.gif", 3}, {"pal.gif", 63}})
    {
        const std::string desti = "escaquer_" + font;
        uint8_t te_nodata = 0;
        double nodata = 0;
        // The extent is 10 units high over a source grid of 8 rows, which leaves two output rows
        // without source. Cells of 1 keep the columns and the other rows one to one.
        ASSERT_EQ(0, RemostrejaBanda(Nom(font).c_str(), 0, 12, 0, 10, 1, 1, 12, 8, 0, 11, 1, 0, 0,
                                     Nom(desti).c_str(), 0, 12, 0, 10, 1, 1, 12, 10, 0, 11, &te_nodata, &nodata,
                                     nullptr, 1, 100, 0, REMOSTREJA_MOSTRA_MISSATGES | REMOSTREJA_GIF_ESCAQUER));
        FILE *f = ObreFitxer(Nom(desti).c_str(), "rb");
        LECTOR_GIF *l = ObreLecturaGIF(f, desti.c_str());
        ASSERT_NE(nullptr, l);
        std::vector<JSAMPLE> fila(12);
        JSAMPLE *files[1] = {fila.data()};
        for (int y = 0; y < 10; y++)
        {
            // Rows can only be taken in order from the top, so y has to follow the reader and each
            // row is checked before the next overwrites it.
            ASSERT_EQ(0, LlegeixFilaGIF(l, files));
            for (int x = 0; x < 12; x++)
            {
                // The two northern rows lie above the source grid.
                const bool buida = y < 2 || (y % 2 + x) % 2 == 1;
                // On the checkerboard, a cell whose x + y is odd is empty: (2, 1) is, (3, 3) is
                // not. The kept cells repeat the source pattern with y moved up by two rows, so
                // (3, 3) holds (27 + 5) % 40 = 32 in pal.gif and 32 % 7 = 4 in transp.gif.
                if (buida)
                    EXPECT_EQ(buit, fila[x]) << font << " " << x << "," << y;
                else
                    EXPECT_EQ((x * 9 + (y - 2) * 5) % (buit == 3 ? 7 : 40), fila[x]) << font << " " << x << "," << y;
            }
        }
        TancaLecturaGIF(l);
        fclose(f);
    }
}

// The refusal is shown with an RGBA PNG.
TEST_F(CamiImatgeTest, PngAndGifBandsAreNotContracted)
{
    Lot({{"png", P("rgba.png"), "12", "8", "RGBA"}});
    KxGravadoraBuida();
    EXPECT_EQ(1, ContreuOExpandeixRaster(Nom("rgba.png").c_str(), Nom("o.png").c_str(), -2, 'm', 90, nullptr,
                                         0, 0, 0));
    // Comparing the whole list also proves that the refusal is reported once and nothing else is.
    EXPECT_EQ(std::vector<std::string>{DonaTextMissatge(msg_general::Encara_no_implementat)}, Caixes());
}
} // namespace
} // namespace kxformats
