// PNG rows, facts and records: PNGs of every colour type and bit depth made by png_craft.py and
// read back as Pillow reads them, PNGs written here checked by pngcheck and zlib, damaged files
// and a full disk.
#include "formats_fixture.h"

#include "formats/image_size.h"
#include "formats/png_metadata.h"
#include "formats/png_rows.h"
#include "general/file_system.h"
#include "img/image_adapters.h"
#include "img/raster_bands.h"
#include "kx_test_full_disk.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"

#include <cstring>
#include <fstream>

namespace kxformats
{
namespace
{
// Tests reading, writing, describing and deleting PNG files. Input files are crafted by a Python
// script whose dump of the pixels serves as the reference, and files written here are checked by
// pngcheck and by that same script. Reading goes through ObreLecturaPNG, IniciaLecturaPNG and one
// LlegeixFilaPNG per row; writing goes through ObreEscripturaPNG, EscriuCapcaleraPNG, the rows and
// TancaEscripturaPNG. Who closes the stream depends on the closing call used, and the tests follow
// that rule closely.
class PngTest : public FormatsTest
{
  protected:
    void Png(const std::vector<std::string> &args) const
    {
        std::vector<std::string> a = {"/usr/bin/python3", KX_SOURCE_DIR "/tests/formats/png_craft.py"};
        a.insert(a.end(), args.begin(), args.end());
        Eina(a);
    }
    // Batch of png_craft.py commands in one interpreter.
    void PngLot(const std::vector<std::vector<std::string>> &ordres) const
    {
        std::string text;
        for (const auto &o : ordres)
        {
            std::string linia;
            // The words of a command are joined by tabs and commands by line breaks, so no
            // argument may contain either.
            for (const std::string &a : o)
                linia += (linia.empty() ? "" : "\t") + a;
            text += linia + "\n";
        }
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the script reads it.
        std::ofstream(dir / "png.txt", std::ios::binary) << text;
        Png({"batch", P("png.txt")});
    }
    std::string Bytes(const std::string &fitxer) const { return KxLlegeixFitxerProva(dir / fitxer); }
    void EscriuBytes(const std::string &fitxer, const std::string &bytes) const
    {
        std::ofstream(dir / fitxer, std::ios::binary) << bytes;
    }

    // Every row through the reader; the record's header fields checked against the file's.
    std::string LlegeixTot(const std::string &fitxer, int tipus, int bits, int entrellacat)
    {
        const std::string nom = Nom(fitxer);
        FILE *f = ObreFitxer(nom.c_str(), "rb");
        EXPECT_NE(nullptr, f);
        if (!f) return {};
        std::string files;
        LECTOR_PNG *l = ObreLecturaPNG(f, nom.c_str());
        EXPECT_NE(nullptr, l);
        if (l && IniciaLecturaPNG(l) == 0)
        {
            const size_t bytes = png_get_rowbytes(l->png, l->info);
            // Rows arrive converted to 8 bits per channel with alpha: 2 bytes per pixel for the
            // grey types 0 and 4, and 4 for the others, palettes included. A row of 13 pixels
            // takes 26 or 52 bytes whatever the depth in the file.
            EXPECT_EQ(l->amplada * (tipus == 0 || tipus == 4 ? 2u : 4u), bytes) << fitxer;
            std::vector<png_byte> fila(bytes);
            for (uint32_t i = 0; i < l->alcada; i++)
            {
                // fila_seguent is the index of the row the next call will give, and a call past
                // the end must not move it.
                EXPECT_EQ(i, l->fila_seguent);
                EXPECT_EQ(0, LlegeixFilaPNG(l, fila.data())) << fitxer << " row " << i;
                files.append(reinterpret_cast<const char *>(fila.data()), bytes);
            }
            // These fields keep the colour type and depth stored in the file, not those of the
            // converted rows.
            EXPECT_EQ(tipus, l->tipus_color) << fitxer;
            EXPECT_EQ(bits, l->bits) << fitxer;
            EXPECT_EQ(entrellacat, l->entrellacat) << fitxer;
            // Past the last row: nothing read, and said so.
            KxGravadoraBuida();
            EXPECT_EQ(1, LlegeixFilaPNG(l, fila.data()));
            EXPECT_EQ(1u, Caixes().size());
            EXPECT_EQ(l->alcada, l->fila_seguent);
        }
        // AlliberaLecturaPNG frees the reader but leaves the stream open, unlike TancaLecturaPNG,
        // so the test closes it.
        AlliberaLecturaPNG(l);
        // The stream is still the caller's.
        EXPECT_EQ(0, fseek(f, 0, SEEK_SET));
        fclose(f);
        return files;
    }

    // Writes `files` RGBA rows of `amplada` pixels; the rows written.
    std::string EscriuPng(const std::string &fitxer, uint32_t amplada, uint32_t alcada)
    {
        std::string tot;
        const std::string nom = Nom(fitxer);
        FILE *f = ObreFitxer(nom.c_str(), "wb");
        EXPECT_NE(nullptr, f);
        ESCRIPTOR_PNG *e = ObreEscripturaPNG(f, nom.c_str());
        EXPECT_NE(nullptr, e);
        EXPECT_EQ(0, EscriuCapcaleraPNG(e, amplada, alcada));
        std::vector<png_byte> fila(amplada * 4);
        for (uint32_t y = 0; y < alcada; y++)
        {
            // Neighbouring bytes and rows differ, so a shifted or swapped row is noticed. The
            // fourth byte of each pixel, the alpha, gets 100 more: in row 0 byte 3 is 93 + 100 =
            // 193. Larger results wrap at 256.
            for (uint32_t i = 0; i < fila.size(); i++)
                fila[i] = static_cast<png_byte>(i * 31 + y * 7 + (i % 4 == 3 ? 100 : 0));
            EXPECT_EQ(0, EscriuFilaPNG(e, fila.data()));
            tot.append(reinterpret_cast<const char *>(fila.data()), fila.size());
        }
        // Closing the writer ends the PNG but not the stream, which is still closed by hand.
        EXPECT_EQ(0, TancaEscripturaPNG(e));
        fclose(f);
        return tot;
    }
};

TEST_F(PngTest, EveryColourTypeAndDepthArrivesAsPillowReadsIt)
{
    // These are the 15 pairs of colour type and bit depth that the PNG standard allows.
    const std::vector<std::pair<int, int>> casos = {{0, 1}, {0, 2},  {0, 4},  {0, 8}, {0, 16},
                                                    {2, 8}, {2, 16}, {3, 1},  {3, 2}, {3, 4},
                                                    {3, 8}, {4, 8},  {4, 16}, {6, 8}, {6, 16}};
    std::vector<std::vector<std::string>> ordres;
    auto nom = [](const char *pre, int t, int b)
    { return std::string(pre) + std::to_string(t) + "_" + std::to_string(b); };
    for (auto [t, b] : casos)
    {
        // Plain; Adam7 with the same pixels; Adam7 with a tRNS chunk where the type has one.
        for (const char *pre : {"p", "a", "r"})
        {
            // The odd width leaves rows of low depth ending inside a byte: 13 pixels of 1 bit take
            // 2 bytes with 3 bits unused.
            std::vector<std::string> o = {
                "make", P(nom(pre, t, b) + ".png"), std::to_string(t), std::to_string(b), "13", "7"};
            if (pre[0] != 'p') o.push_back("interlace");
            if (pre[0] == 'r') o.push_back("trns");
            ordres.push_back(o);
            // The script also dumps the pixels as it reads them, which is the reference for the
            // comparisons below.
            ordres.push_back({"rows", P(nom(pre, t, b) + ".png"), P(nom(pre, t, b) + ".rows")});
        }
    }
    // The 15 pairs in 3 variants with 2 commands each make 90 commands, run in a single
    // interpreter.
    PngLot(ordres);
    for (auto [t, b] : casos)
    {
        const std::string pla = LlegeixTot(nom("p", t, b) + ".png", t, b, 0);
        EXPECT_EQ(Bytes(nom("p", t, b) + ".rows"), pla) << nom("p", t, b);
        // The interlaced file is compared with the rows just read from the plain one, so a
        // difference can only come from the interlacing.
        EXPECT_EQ(pla, LlegeixTot(nom("a", t, b) + ".png", t, b, 1)) << nom("a", t, b);
        EXPECT_EQ(Bytes(nom("r", t, b) + ".rows"), LlegeixTot(nom("r", t, b) + ".png", t, b, 1))
            << nom("r", t, b);
    }
    // Somewhere alpha came from tRNS: the palette's second entry, the grey value of pixel 1.
    const std::string paleta = Bytes("r3_8.rows"), gris = Bytes("r0_8.rows");
    // The length is given because the text ends in a zero byte, which would otherwise cut it
    // short.
    EXPECT_NE(std::string::npos, paleta.find(std::string("\xc8\x64\x32\x00", 4)));
    // Grey rows hold 2 bytes per pixel, so the alpha of pixel 1 is at 2 * 1 + 1 = 3.
    EXPECT_EQ('\0', gris[3]);
}

TEST_F(PngTest, WrittenFilePassesPngcheckWithItsTextAndFlushesAndDecodesToTheRows)
{
    const std::string files = EscriuPng("w.png", 3, 25);
    const std::string informe = Eina({"pngcheck", "-vt", P("w.png")});
    // IHDR, one tEXt before the first IDAT, the image data, IEND.
    std::vector<std::string> trossos;
    const std::regex re(R"(chunk (\w{4}) at offset)");
    for (std::sregex_iterator i(informe.begin(), informe.end(), re), fi; i != fi; ++i)
        trossos.push_back((*i)[1].str());
    // Asserted because the next check takes the first three chunks. The image data may span
    // several IDAT chunks, so only the start and the end of the list are fixed.
    ASSERT_GE(trossos.size(), 4u) << informe;
    EXPECT_EQ((std::vector<std::string>{"IHDR", "tEXt", "IDAT"}),
              std::vector<std::string>(trossos.begin(), trossos.begin() + 3));
    EXPECT_EQ("IEND", trossos.back());
    EXPECT_EQ(1, std::count(trossos.begin(), trossos.end(), "tEXt"));
    EXPECT_NE(std::string::npos, informe.find("3 x 25 image, 32-bit RGB+alpha, non-interlaced")) << informe;
    EXPECT_NE(std::string::npos, informe.find("keyword: Software\n    KeraXon\n")) << informe;
    Png({"rows", P("w.png"), P("w.rows")});
    EXPECT_EQ(files, Bytes("w.rows"));
    // And our own reader gives them back.
    EXPECT_EQ(files, LlegeixTot("w.png", 6, 8, 0));
}

TEST_F(PngTest, AWriteGivenUpClosesTheStreamOnceAndLeavesNoEnd)
{
    const std::string g = Nom("g.png"), h = Nom("h.png");
    FILE *f = ObreFitxer(g.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    ESCRIPTOR_PNG *e = ObreEscripturaPNG(f, g.c_str());
    ASSERT_NE(nullptr, e);
    ASSERT_EQ(0, EscriuCapcaleraPNG(e, 4, 20));
    // One row of 4 pixels at 4 bytes each.
    std::vector<png_byte> fila(16, 9);
    for (int i = 0; i < 12; i++)
        ASSERT_EQ(0, EscriuFilaPNG(e, fila.data()));
    // Giving up closes the stream itself, so there is no fclose on this path; a second close of
    // the same stream would be undefined behaviour.
    AbandonaEscripturaPNG(e);
    KxGravadoraBuida();
    // The handle still has to go through the closing call, which returns 1 without adding a
    // message, since the write had already been given up.
    EXPECT_EQ(1, TancaEscripturaPNG(e));
    EXPECT_TRUE(Caixes().empty());
    const std::string bytes = Bytes("g.png");
    EXPECT_EQ(0u, bytes.find("\x89PNG"));
    EXPECT_NE(std::string::npos, bytes.find("tEXtSoftware"));
    EXPECT_EQ(std::string::npos, bytes.find("IEND"));

    // Fewer rows than declared: the file is not ended and the close says so.
    f = ObreFitxer(h.c_str(), "wb");
    e = ObreEscripturaPNG(f, h.c_str());
    ASSERT_EQ(0, EscriuCapcaleraPNG(e, 4, 3));
    ASSERT_EQ(0, EscriuFilaPNG(e, fila.data()));
    KxGravadoraBuida();
    // Only 1 of the 3 declared rows was written. The stream was not given up here, so the test
    // still closes it after the failed close of the writer.
    EXPECT_EQ(1, TancaEscripturaPNG(e));
    EXPECT_EQ(1u, Caixes().size());
    fclose(f);
    EXPECT_EQ(std::string::npos, Bytes("h.png").find("IEND"));
}

TEST_F(PngTest, AFullDiskFailsTheWriteWithItsMessage)
{
    const std::string nom = Nom("ple.png");
    FILE *f = ObreFitxer(nom.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    // Without buffering each write reaches the disk at once, so the error appears in the call that
    // caused it and not at fclose.
    setvbuf(f, nullptr, _IONBF, 0);
    ESCRIPTOR_PNG *e = ObreEscripturaPNG(f, nom.c_str());
    ASSERT_NE(nullptr, e);
    KxGravadoraBuida();
    int fallada = 0;
    {
        // The full disk lasts only for this block; the messages are checked after it has ended.
        KxDiscPle disc(300);
        ASSERT_TRUE(disc.Actiu());
        fallada = EscriuCapcaleraPNG(e, 64, 64);
        std::vector<png_byte> fila(256);
        for (uint32_t y = 0; y < 64 && !fallada; y++)
        {
            // Irregular bytes compress badly, so the output soon grows beyond the space available.
            for (size_t i = 0; i < fila.size(); i++)
                fila[i] = static_cast<png_byte>((i * 7919 + y * 104729) >> 3);
            fallada = EscriuFilaPNG(e, fila.data());
        }
        if (fallada)
        {
            AbandonaEscripturaPNG(e);
            // The stream was closed by AbandonaEscripturaPNG, and null keeps the fclose below from
            // closing it again.
            f = nullptr;
        }
        // The close runs on both paths. If the rows went through, the error may still surface
        // here, when the last data is written.
        if (TancaEscripturaPNG(e) != 0) fallada = 1;
    }
    if (f) fclose(f);
    EXPECT_EQ(1, fallada);
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(0u, Caixes()[0].find(FormataMissatge(msg_general::Error_escriptura_s_Disc_ple, Nom("ple.png"))))
        << Caixes()[0];
}

TEST_F(PngTest, DamagedFilesFailWithAMessageAndLeaveNothingOpen)
{
    PngLot({{"make", P("bo.png"), "2", "8", "40", "30"},
            {"make", P("bo_i.png"), "2", "8", "40", "30", "interlace"},
            {"make", P("ihdr.png"), "2", "8", "40", "30"},
            {"make", P("gran_i.png"), "6", "8", "4", "4", "interlace"},
            {"ihdr", P("gran_i.png"), "8", "1000000", "1000000"}});
    const std::string bo = Bytes("bo.png");
    EscriuBytes("curt.png", bo.substr(0, 5));
    // The last 60 bytes include the 12-byte IEND chunk and some of what comes before it, while the
    // header stays intact.
    EscriuBytes("tallat.png", bo.substr(0, bo.size() - 60));
    EscriuBytes("tallat_i.png", Bytes("bo_i.png").substr(0, Bytes("bo_i.png").size() - 60));
    // The explicit length keeps the zero bytes in the middle of the GIF header.
    EscriuBytes("gif.png", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14));
    // A bad IHDR: bit depth 3 for an RGB image, its CRC made to match.
    Png({"ihdr", P("ihdr.png"), "3"});

    struct CAS
    {
        const char *fitxer;
        int etapa; // 0 the opener fails, 1 the header and set-up fail, 2 a row fails
        std::string missatge;
    };
    // A truncated interlaced file already fails at stage 1, while the plain one opens well and
    // fails only when its rows are read. Each message is compared by its beginning.
    const std::vector<CAS> casos = {
        {"curt.png", 0, FormataMissatge(msg_general::Error_lectura_fitxer)},
        {"gif.png", 0, FormataMissatge(msg_general::FormatIncorrecte_s, ".png")},
        {"ihdr.png", 1, FormataMissatge(msg_general::Error_lectura_s_Corromput, Nom("ihdr.png"))},
        {"tallat_i.png", 1, FormataMissatge(msg_general::Error_lectura_s_Corromput, Nom("tallat_i.png"))},
        // 10^12 interlaced pixels in a few bytes: refused before their rows are reserved.
        {"gran_i.png", 1, FormataMissatge(msg_general::Error_lectura_s_Corromput, Nom("gran_i.png"))},
        {"tallat.png", 2, FormataMissatge(msg_general::Error_lectura_s_Corromput, Nom("tallat.png"))},
    };
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        const std::string nom = Nom(c.fitxer);
        FILE *f = ObreFitxer(nom.c_str(), "rb");
        ASSERT_NE(nullptr, f);
        LECTOR_PNG *l = ObreLecturaPNG(f, nom.c_str());
        // The stage rises as each step succeeds: 1 once the reader opens, 2 once the set-up
        // passes, 3 if all the rows are read. No case expects 3, so a damaged file read to the end
        // fails the test.
        int etapa = 0;
        if (l)
        {
            etapa = 1;
            if (IniciaLecturaPNG(l) == 0)
            {
                etapa = 2;
                std::vector<png_byte> fila(png_get_rowbytes(l->png, l->info));
                bool fallat = false;
                for (uint32_t i = 0; i < l->alcada && !fallat; i++)
                    fallat = LlegeixFilaPNG(l, fila.data()) != 0;
                if (!fallat) etapa = 3;
                // After a failure the handle stays failed.
                if (fallat)
                {
                    EXPECT_EQ(1, LlegeixFilaPNG(l, fila.data()));
                }
            }
            // This closes the stream together with the reader, so f must not be used afterwards.
            TancaLecturaPNG(l);
        }
        else
        {
            // When the opener fails the stream still belongs to the caller.
            fclose(f);
        }
        EXPECT_EQ(c.etapa, etapa) << c.fitxer;
        ASSERT_FALSE(Caixes().empty()) << c.fitxer;
        EXPECT_EQ(0u, Caixes()[0].find(c.missatge)) << c.fitxer << ": " << Caixes()[0];
    }
    // The facts fail the same way, their file closed.
    for (const char *fitxer : {"ihdr.png", "gif.png", "curt.png"})
    {
        KxGravadoraBuida();
        uint32_t columnes = 0;
        EXPECT_EQ(1, DonaMidaImatgePNG(Nom(fitxer).c_str(), &columnes, nullptr, nullptr, nullptr, nullptr));
        // Exactly one message is expected, so the failure is not reported again on the way out.
        EXPECT_EQ(1u, Caixes().size()) << fitxer;
        METADADES_CAPA *nou = nullptr;
        EXPECT_EQ(1, LlegeixMDImatgePNG(Nom(fitxer).c_str(), &nou));
        // On failure the output pointer stays null and there is no record to release.
        EXPECT_EQ(nullptr, nou);
    }
    KxGravadoraBuida();
    EXPECT_EQ(1, DonaMidaImatgePNG(Nom("absent.png").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::No_puc_obrir_s, Nom("absent.png"))},
              Caixes());
}

TEST_F(PngTest, SizeFactsGiveFourBandsAndDotsPerInchFromMetres)
{
    // The third number of phys is the unit: 1 means pixels per metre and 0 unknown. 2835 per metre
    // is 2835 * 0.0254 = 72.009 dots per inch and 5669 gives 143.9926; an unknown unit or a
    // missing chunk gives 0.
    PngLot({{"make", P("g.png"), "0", "8", "11", "5", "phys=2835,5669,1"},
            {"make", P("p.png"), "3", "4", "12", "6", "phys=2835,5669,0"},
            {"make", P("r.png"), "6", "16", "13", "7"}});
    struct CAS
    {
        const char *fitxer;
        uint32_t columnes, files;
        double dpi_x, dpi_y;
    };
    for (const CAS &c :
         {CAS{"g.png", 11, 5, 72.009, 143.9926}, CAS{"p.png", 12, 6, 0, 0}, CAS{"r.png", 13, 7, 0, 0}})
    {
        uint32_t columnes = 0, files = 0, bandes = 0;
        // Starting at -1 shows that the 0 of an unknown resolution is really written.
        double x = -1, y = -1;
        ASSERT_EQ(0, DonaMidaImatgePNG(Nom(c.fitxer).c_str(), &columnes, &files, &bandes, &x, &y))
            << c.fitxer;
        EXPECT_EQ(c.columnes, columnes);
        EXPECT_EQ(c.files, files);
        // The size facts count four bands even for a grey or palette file, in line with rows that
        // carry alpha, whereas the metadata record has three.
        EXPECT_EQ(4u, bandes);
        EXPECT_NEAR(c.dpi_x, x, 0.001) << c.fitxer;
        EXPECT_NEAR(c.dpi_y, y, 0.0001) << c.fitxer;
        // The raster library reaches it through the adapters, null outputs and all.
        uint32_t files_adaptador = 0;
        EXPECT_EQ(0, DonaMidaImatgeAdaptador(Nom(c.fitxer).c_str(), nullptr, &files_adaptador, nullptr,
                                             nullptr, nullptr));
        EXPECT_EQ(c.files, files_adaptador);
        int8_t codi = 0;
        EXPECT_EQ(0, DonaTipusDadesImatgeAdaptador(Nom(c.fitxer).c_str(), 0, &codi));
        EXPECT_EQ(11, codi);
    }
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

TEST_F(PngTest, RecordHasThreeBandsWithTheWorldFileExtent)
{
    PngLot({{"make", P("map.png"), "3", "8", "20", "10"}, {"make", P("nu.png"), "0", "1", "8", "4"}});
    // The world file gives the centre of the first cell: 300.25 - 0.25 = 300 is the left edge and
    // 209.75 + 0.25 = 210 the top. With cells of 0.5, 20 columns reach 310 and 10 rows go down to
    // 205. Its extension is in capitals, so it has to be found in that form too.
    kxrel::RelTest::Escriu("map.PGW", "0.5\n0\n0\n-0.5\n300.25\n209.75\n");
    METADADES_CAPA *nou = nullptr;
    ASSERT_EQ(0, LlegeixMDImatgeAdaptador(Nom("map.png").c_str(), &nou));
    ASSERT_NE(nullptr, nou);
    auto *c = static_cast<CONJUNT_BANDES *>(nou->TaulaBD.taula);
    ASSERT_EQ(3u, c->n_bandes);
    const char *ids[] = {"R", "G", "B"};
    for (uint32_t i = 0; i < 3; i++)
    {
        const BANDA_RASTER &b = c->bandes[i];
        EXPECT_STREQ(ids[i], b.index);
        ASSERT_NE(nullptr, b.TipusCompressio);
        EXPECT_EQ(11, b.TipusCompressio->codi);
        EXPECT_EQ(20, b.columns);
        EXPECT_EQ(10, b.rows);
        EXPECT_DOUBLE_EQ(300.0, b.ambit.EXTENT.MinX);
        EXPECT_DOUBLE_EQ(310.0, b.ambit.EXTENT.MaxX);
        EXPECT_DOUBLE_EQ(205.0, b.ambit.EXTENT.MinY);
        EXPECT_DOUBLE_EQ(210.0, b.ambit.EXTENT.MaxY);
        EXPECT_DOUBLE_EQ(0.5, b.CellX);
    }
    AlliberaMetaDades(nou);
    nou = nullptr;
    // The metadata reader takes a PNG without ".rel" through the same builder.
    ASSERT_EQ(0u, LlegeixMetaDades(Nom("map.png").c_str(), &nou, nullptr, 0) & MD_LLEGIDA_NO_USABLE);
    ASSERT_NE(nullptr, nou);
    c = static_cast<CONJUNT_BANDES *>(nou->TaulaBD.taula);
    ASSERT_EQ(3u, c->n_bandes);
    EXPECT_DOUBLE_EQ(310.0, c->bandes[1].ambit.EXTENT.MaxX);
    AlliberaMetaDades(nou);
    nou = nullptr;
    // Without a world file: the pixel extent.
    ASSERT_EQ(0, LlegeixMDImatgePNG(Nom("nu.png").c_str(), &nou));
    c = static_cast<CONJUNT_BANDES *>(nou->TaulaBD.taula);
    ASSERT_EQ(3u, c->n_bandes);
    // With no world file each cell measures 1, so the 8 x 4 image extends from 0 to 8 and from 0
    // to 4.
    EXPECT_DOUBLE_EQ(8.0, c->bandes[2].ambit.EXTENT.MaxX);
    EXPECT_DOUBLE_EQ(4.0, c->bandes[2].ambit.EXTENT.MaxY);
    EXPECT_DOUBLE_EQ(1.0, c->bandes[2].CellX);
    AlliberaMetaDades(nou);
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

TEST_F(PngTest, DeletionTakesThePngAndItsRel)
{
    for (const char *f : {"map.png", "mapG.rel", "mapJ.rel", "map.img"})
        kxrel::RelTest::Escriu(f, std::string("x"));
    // The name given is that of map.img, and the files deleted are derived from it: map.png and
    // mapG.rel. The .img itself and mapJ.rel have to survive.
    EXPECT_EQ(0, EsborraFitxersPNG(Nom("map.img").c_str()));
    EXPECT_FALSE(fs::exists(dir / "map.png"));
    EXPECT_FALSE(fs::exists(dir / "mapG.rel"));
    EXPECT_TRUE(fs::exists(dir / "mapJ.rel"));
    EXPECT_TRUE(fs::exists(dir / "map.img"));
    // Missing files are no error.
    EXPECT_EQ(0, EsborraFitxerPNG(Nom("map.png").c_str()));
    EXPECT_TRUE(Caixes().empty());
}
} // namespace
} // namespace kxformats
