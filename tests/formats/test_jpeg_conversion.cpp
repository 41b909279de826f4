// Conversions into and out of JPEG: compressions checked byte for byte against cjpeg on the same
// pixels, decompressions against djpeg on the same JPEG (Pillow and numpy compare the pixels),
// the ".rel" files read back, GIF outputs read by Pillow, and refusals that keep older outputs.
#include "formats_fixture.h"

#include "formats/gif_conversion.h"
#include "formats/jpeg_banded.h"
#include "formats/jpeg_conversion.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "img/img_row_index.h"
#include "img/img_rows.h"
#include "img/palettes.h"
#include "img/raster_bands.h"
#include "kx_test_full_disk.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>

#include <sys/resource.h>
#include <unistd.h>

namespace kxformats
{
namespace
{
constexpr double SENSE_VALOR = 2.9e+301;
const char *const RGB[3] = {"R", "G", "B"};

class JpegConversioTest : public FormatsTest
{
  protected:
    void TearDown() override
    {
        if (llegit) AlliberaMetaDades(llegit);
        FormatsTest::TearDown();
    }
    std::string Bytes(const std::string &fitxer) const { return KxLlegeixFitxerProva(dir / fitxer); }
    void EscriuBytes(const std::string &fitxer, const std::string &bytes) const
    {
        std::ofstream(dir / fitxer, std::ios::binary) << bytes;
    }
    bool Existeix(const std::string &fitxer) const { return fs::exists(dir / fitxer); }
    void Craft(const std::vector<std::string> &args) const
    {
        std::vector<std::string> a = {"/usr/bin/python3", KX_SOURCE_DIR "/tests/formats/conversion_craft.py"};
        a.insert(a.end(), args.begin(), args.end());
        Eina(a);
    }
    // Pillow decodes both files to the same RGB pixels.
    void MateixosPixels(const std::string &a, const std::string &b) const
    {
        int codi = -1;
        const std::string s = KxExecutaOrdreProva(
            {"/usr/bin/python3", KX_SOURCE_DIR "/tests/formats/conversion_craft.py", "same", P(a), P(b)},
            &codi);
        EXPECT_EQ(0, codi) << a << " <-> " << b << ": " << s;
    }
    // A P6 (or P5) image of the pixels given.
    void EscriuPNM(const std::string &fitxer, uint32_t w, uint32_t h, int comps,
                   const std::string &pixels) const
    {
        EscriuBytes(fitxer, std::string(comps == 1 ? "P5\n" : "P6\n") + std::to_string(w) + " " +
                                std::to_string(h) + "\n255\n" + pixels);
    }
    // The pixels djpeg decodes (PNM payload), with its options.
    std::string Djpeg(const std::vector<std::string> &opcions, const std::string &fitxer) const
    {
        std::vector<std::string> args = {"djpeg", "-pnm"};
        args.insert(args.end(), opcions.begin(), opcions.end());
        args.push_back(P(fitxer));
        const std::string bytes = Eina(args);
        std::istringstream in(bytes);
        std::string magic;
        unsigned w = 0, h = 0, maxval = 0;
        in >> magic >> w >> h >> maxval;
        in.get();
        return bytes.substr(static_cast<size_t>(in.tellg()));
    }
    std::string Cjpeg(const std::vector<std::string> &opcions, const std::string &entrada,
                      const std::string &sortida) const
    {
        std::vector<std::string> args = {"cjpeg"};
        args.insert(args.end(), opcions.begin(), opcions.end());
        args.insert(args.end(), {"-outfile", P(sortida), P(entrada)});
        Eina(args);
        return Bytes(sortida);
    }
    // "g.img", a w x h byte band of a gradient, under "gI.rel".
    void CapaGradient(uint32_t w, uint32_t h) const
    {
        std::string g;
        for (uint32_t i = 0; i < w * h; i++)
            g += static_cast<char>((i * 5 + i / w * 9) % 256);
        EscriuBytes("g.img", g);
        Capa("gI.rel", w, h, {{"g.img", "byte", ""}});
    }
    // A layer of w x h cells over the band files given as (name, type, extra keys of its section).
    void Capa(const std::string &rel, uint32_t w, uint32_t h,
              const std::vector<std::array<std::string, 3>> &bandes, const std::string &extra = "") const
    {
        EscriuBytes(rel, TextCapaBandes(w, h, bandes, extra));
    }
    // The record of a file; its band set (owned by the fixture until the next call).
    const CONJUNT_BANDES *Registre(const std::string &fitxer)
    {
        if (llegit) AlliberaMetaDades(llegit);
        llegit = nullptr;
        const std::string nom = Nom(fitxer);
        EXPECT_EQ(0u, LlegeixMetaDades(nom.c_str(), &llegit, nullptr, 0) & MD_LLEGIDA_NO_USABLE)
            << fitxer << testing::PrintToString(Caixes());
        return llegit ? static_cast<const CONJUNT_BANDES *>(llegit->TaulaBD.taula) : nullptr;
    }
    // Every row of a byte-RLE IMG file with its row index, read by the library's row reader.
    std::string FilesIMG(const std::string &fitxer, uint32_t w, uint32_t h) const
    {
        const std::string nom = Nom(fitxer);
        FILE *f = ObreFitxer(nom.c_str(), "rb");
        EXPECT_NE(nullptr, f) << fitxer;
        if (!f) return "";
        std::string r;
        std::vector<uint8_t> fila(w);
        for (uint32_t y = 0; y < h; y++)
        {
            EXPECT_EQ(0, LlegeixFilaIMG(f, fila.data(), static_cast<int32_t>(w), -1, 0, 1, 0)) << fitxer << y;
            r.append(reinterpret_cast<const char *>(fila.data()), w);
        }
        fclose(f);
        return r;
    }
    // Whether the IMG file ends with a row index of that many rows.
    bool TeIndexFiles(const std::string &fitxer, int32_t files) const
    {
        FILE *f = ObreFitxer(Nom(fitxer).c_str(), "rb");
        if (!f) return false;
        const bool r = TrobaIndexFilesIMG(f, files, nullptr, nullptr) > 0;
        fclose(f);
        return r;
    }
    static std::string Pla(const std::string &rgb, int c)
    {
        std::string r;
        for (size_t i = c; i < rgb.size(); i += 3)
            r += rgb[i];
        return r;
    }
    static std::string Intercala(const std::string &a, const std::string &b, const std::string &c)
    {
        std::string r;
        for (size_t i = 0; i < a.size(); i++)
            r += std::string{a[i], b[i], c[i]};
        return r;
    }

    // A 16 x 8 colour image of a gradient for cjpeg.
    void Pixels16x8(const std::string &fitxer) const
    {
        std::string px;
        for (int i = 0; i < 16 * 8 * 3; i++)
            px += static_cast<char>((i * 7 + i / 48 * 13) % 256);
        EscriuPNM(fitxer, 16, 8, 3, px);
    }
    // Conversions of each JPEG into its output (an older file put there first) all refused as a
    // premature end of the data and the older outputs kept, in one child held by EnUnFillLimitat.
    void RefusatsAbansDeLaFeina(const std::vector<std::array<std::string, 2>> &casos) const;

    METADADES_CAPA *llegit = nullptr;
};

int AJPEG(const std::string &sortida, const std::string &entrada, uint32_t opcions, int32_t files_franja = 0,
          const char *segon = nullptr, const char *tercer = nullptr, double minim = SENSE_VALOR,
          double maxim = SENSE_VALOR, const char *extensio_mon = nullptr)
{
    return ConverteixImatgeAJPEG(sortida.c_str(), entrada.c_str(), segon, tercer, minim, maxim, 80, 0,
                                 extensio_mon, files_franja, nullptr, opcions);
}

class CompressioImatgeTest : public JpegConversioTest, public testing::WithParamInterface<const char *>
{
};

INSTANTIATE_TEST_SUITE_P(BmpIGif, CompressioImatgeTest, testing::Values("bmp", "gif"));

TEST_P(CompressioImatgeTest, CompressesAsCjpegDoes)
{
    const std::string entrada = std::string("c.") + GetParam();
    Craft({GetParam(), P(entrada), "37", "21"});
    struct Cas
    {
        uint32_t opcions;
        std::vector<std::string> cjpeg;
    };
    const Cas casos[] = {
        {0, {}},
        {CONVERSIO_JPEG_OPTIMITZA, {"-optimize"}},
        {CONVERSIO_JPEG_PROGRESSIU, {"-progressive"}},
        {CONVERSIO_JPEG_GRIS, {"-grayscale"}},
        // The script is made for the grey image.
        {CONVERSIO_JPEG_GRIS | CONVERSIO_JPEG_PROGRESSIU, {"-grayscale", "-progressive"}},
    };
    for (const Cas &c : casos)
    {
        SCOPED_TRACE(entrada + " " + std::to_string(c.opcions));
        std::vector<std::string> o = {"-quality", "80"};
        o.insert(o.end(), c.cjpeg.begin(), c.cjpeg.end());
        const std::string esperat = Cjpeg(o, entrada, "ref.jpg");
        ASSERT_EQ(0, AJPEG(Nom("o.jpg"), Nom(entrada), c.opcions)) << testing::PrintToString(Caixes());
        EXPECT_TRUE(esperat == Bytes("o.jpg"));
        const CONJUNT_BANDES *b = Registre("o.jpg");
        ASSERT_NE(nullptr, b);
        const bool gris = c.opcions & CONVERSIO_JPEG_GRIS;
        ASSERT_EQ(gris ? 1u : 3u, b->n_bandes);
        for (uint32_t k = 0; k < b->n_bandes; k++)
        {
            EXPECT_EQ(k, b->bandes[k].canal);
            EXPECT_EQ(11, b->bandes[k].TipusCompressio->codi);
        }
        EXPECT_EQ("80", Claus("oJ.rel")["[OVERVIEW:ASPECTES_TECNICS]QualitatJPEG"]);
        EXPECT_EQ(gris, std::string(llegit->Identificacio.DatasetTitle[0]).ends_with(" [Grey levels]"))
            << llegit->Identificacio.DatasetTitle[0];
    }
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}

TEST_F(JpegConversioTest, ImgBandsCompressAsCjpegOfTheirColours)
{
    // A byte band 0..255 (grey ramp), a palette of four colours, and three bands as R, G, B.
    const uint32_t w = 19, h = 13;
    std::string g, r, v, a;
    for (uint32_t i = 0; i < w * h; i++)
    {
        // 255 is the grey ramp's NODATA entry: data never take it.
        g += static_cast<char>((i * 7) % 255);
        r += static_cast<char>(i % 256);
        v += static_cast<char>((i * 3) % 256);
        a += static_cast<char>(255 - i % 256);
    }
    EscriuBytes("g.img", g);
    EscriuBytes("r.img", r);
    EscriuBytes("v.img", v);
    EscriuBytes("a.img", a);
    Capa("gI.rel", w, h, {{"g.img", "byte", ""}});
    Capa("rI.rel", w, h, {{"r.img", "byte", ""}, {"v.img", "byte", ""}, {"a.img", "byte", ""}});
    // The last entry of a palette is kept for NODATA.
    EscriuBytes("p.p25", "0 250 0 0\r\n1 0 250 0\r\n2 0 0 250\r\n3 90 90 90\r\n4 1 2 3\r\n");

    std::string paleta;
    const uint8_t colors[4][3] = {{250, 0, 0}, {0, 250, 0}, {0, 0, 250}, {90, 90, 90}};
    std::string quatre;
    for (uint32_t i = 0; i < w * h; i++)
    {
        const uint8_t k = static_cast<uint8_t>(i % 4);
        quatre += static_cast<char>(k);
        paleta += std::string(reinterpret_cast<const char *>(colors[k]), 3);
    }
    EscriuBytes("q.img", quatre);
    Capa("qI.rel", w, h, {{"q.img", "byte", "min=0\nmax=3\n"}});
    EscriuPNM("g.ppm", w, h, 3, Intercala(g, g, g));
    EscriuPNM("rgb.ppm", w, h, 3, Intercala(r, v, a));
    EscriuPNM("q.ppm", w, h, 3, paleta);

    struct Cas
    {
        const char *entrada;
        const char *segon;
        const char *tercer;
        uint32_t opcions;
        const char *ppm;
        std::vector<std::string> cjpeg;
        uint32_t bandes;
    };
    const Cas casos[] = {
        {"g.img", nullptr, nullptr, 0, "g.ppm", {}, 3},
        {"g.img", nullptr, nullptr, CONVERSIO_JPEG_GRIS, "g.ppm", {"-grayscale"}, 1},
        {"q.img", "p.p25", nullptr, CONVERSIO_JPEG_OPTIMITZA, "q.ppm", {"-optimize"}, 3},
        {"r.img", "v.img", "a.img", CONVERSIO_JPEG_PROGRESSIU, "rgb.ppm", {"-progressive"}, 3},
    };
    for (const Cas &c : casos)
    {
        SCOPED_TRACE(std::string(c.entrada) + " " + std::to_string(c.opcions));
        std::vector<std::string> o = {"-quality", "80"};
        o.insert(o.end(), c.cjpeg.begin(), c.cjpeg.end());
        const std::string esperat = Cjpeg(o, c.ppm, "ref.jpg");
        const std::string segon = c.segon ? Nom(c.segon) : "", tercer = c.tercer ? Nom(c.tercer) : "";
        ASSERT_EQ(0, AJPEG(Nom("o.jpg"), Nom(c.entrada), c.opcions, 0, c.segon ? segon.c_str() : nullptr,
                           c.tercer ? tercer.c_str() : nullptr))
            << testing::PrintToString(Caixes());
        EXPECT_TRUE(esperat == Bytes("o.jpg"));
        const CONJUNT_BANDES *b = Registre("o.jpg");
        ASSERT_NE(nullptr, b);
        ASSERT_EQ(c.bandes, b->n_bandes);
        const std::string absolut = Nom("o.jpg");
        for (uint32_t k = 0; k < b->n_bandes; k++)
        {
            EXPECT_EQ(k, b->bandes[k].canal);
            EXPECT_EQ(11, b->bandes[k].TipusCompressio->codi);
            EXPECT_EQ(fs::path(absolut).filename(), fs::path(b->bandes[k].NomFitxer).filename());
        }
        if (c.bandes == 3 && !c.tercer)
        {
            for (uint32_t k = 0; k < 3; k++)
                EXPECT_STREQ(RGB[k], b->bandes[k].NomCamp);
        }
    }
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}

TEST_F(JpegConversioTest, ValueRangeOfASingleBand)
{
    // 0, 250, 500 and 1000 in an integer band described 0..1000.
    const int16_t valors[4] = {0, 250, 500, 1000};
    std::string b(reinterpret_cast<const char *>(valors), sizeof valors);
    EscriuBytes("e.img", b);
    Capa("eI.rel", 4, 1, {{"e.img", "integer", "min=0\nmax=1000\n"}});
    auto Grisos = [&](double minim, double maxim)
    {
        EXPECT_EQ(0, AJPEG(Nom("e.jpg"), Nom("e.img"), CONVERSIO_JPEG_GRIS | CONVERSIO_JPEG_SENSE_REL, 0,
                           nullptr, nullptr, minim, maxim))
            << testing::PrintToString(Caixes());
        return Djpeg({}, "e.jpg");
    };
    const std::string propi = Grisos(0, 1000);
    ASSERT_EQ(4u, propi.size());
    // The no-value number of either sign and infinities keep the band's own range.
    for (const auto &[mn, mx] : std::vector<std::pair<double, double>>{
             {SENSE_VALOR, SENSE_VALOR}, {-SENSE_VALOR, SENSE_VALOR}, {-INFINITY, INFINITY}, {NAN, NAN}})
        EXPECT_TRUE(propi == Grisos(mn, mx)) << mn << " " << mx;
    // Half the range: 500 and 1000 both reach the top, and 250 is lighter than before.
    const std::string mig = Grisos(0, 500);
    EXPECT_NE(static_cast<uint8_t>(propi[2]), static_cast<uint8_t>(propi[3]));
    EXPECT_NEAR(static_cast<uint8_t>(mig[2]), static_cast<uint8_t>(mig[3]), 2);
    EXPECT_GT(static_cast<uint8_t>(mig[1]), static_cast<uint8_t>(propi[1]) + 40);
}

TEST_F(JpegConversioTest, BandedOutputSplitsIntoStripsOfThePlainImage)
{
    const uint32_t w = 24, h = 40;
    CapaGradient(w, h);
    ASSERT_EQ(0, AJPEG(Nom("pla.jpg"), Nom("g.img"), CONVERSIO_JPEG_SENSE_REL));
    // One row a strip is a plain JPEG.
    ASSERT_EQ(0, AJPEG(Nom("u.jpg"), Nom("g.img"), CONVERSIO_JPEG_SENSE_REL, 1));
    EXPECT_TRUE(Bytes("pla.jpg") == Bytes("u.jpg"));

    ASSERT_EQ(0, AJPEG(Nom("f.jpg"), Nom("g.img"), 0, 16)) << testing::PrintToString(Caixes());
    std::istringstream in(
        Eina({"/usr/bin/python3", KX_SOURCE_DIR "/tests/formats/jpeg_split.py", P("f.jpg"), P("tros")}));
    uint32_t amplada_entrada = 0, files = 0, per = 0;
    in >> amplada_entrada >> files >> per;
    EXPECT_EQ(h, files);
    EXPECT_EQ(16u, per);
    std::vector<uint32_t> offsets;
    for (uint32_t o; in >> o;)
        offsets.push_back(o);
    EXPECT_EQ(3u, offsets.size());
    // A grey image codes its blocks alone: the strips decode to the plain image's rows.
    EXPECT_TRUE(Djpeg({"-grayscale"}, "pla.jpg") == Bytes("tros.raw"));
    const CONJUNT_BANDES *b = Registre("f.jpg");
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(3u, b->n_bandes);
    EXPECT_EQ(static_cast<int32_t>(h), b->bandes[0].rows);
}

TEST_F(JpegConversioTest, ThreeFilesWithABandOutsideTheRecord)
{
    const uint32_t w = 8, h = 4;
    EscriuBytes("r.img", std::string(w * h, '\x10'));
    EscriuBytes("v.img", std::string(w * h, '\x80'));
    EscriuBytes("a.img", std::string(w * h, '\xf0'));
    EscriuBytes("c.img", std::string(w * (h + 1), '\x01'));
    // Only the red band is described; the others are added from its description.
    Capa("rI.rel", w, h, {{"r.img", "byte", ""}});
    const std::string v = Nom("v.img"), a = Nom("a.img");
    ASSERT_EQ(0, AJPEG(Nom("o.jpg"), Nom("r.img"), 0, 0, v.c_str(), a.c_str()))
        << testing::PrintToString(Caixes());
    ASSERT_EQ(1u, Caixes().size()) << testing::PrintToString(Caixes());
    const CONJUNT_BANDES *b = Registre("o.jpg");
    ASSERT_NE(nullptr, b);
    ASSERT_EQ(3u, b->n_bandes);
    for (uint32_t k = 0; k < 3; k++)
        EXPECT_EQ(k, b->bandes[k].canal);
    const std::string rgb = Djpeg({}, "o.jpg");
    EXPECT_NEAR(0x10, static_cast<uint8_t>(rgb[0]), 2);
    EXPECT_NEAR(0x80, static_cast<uint8_t>(rgb[1]), 2);
    EXPECT_NEAR(0xf0, static_cast<uint8_t>(rgb[2]), 2);
    KxGravadoraBuida();
    ASSERT_EQ(0, AJPEG(Nom("o.jpg"), Nom("r.img"), CONVERSIO_JPEG_SENSE_AVIS_BANDA, 0, v.c_str(), a.c_str()));
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());

    // A described band of other rows: message naming that file first; nothing written.
    EscriuBytes("s.img", std::string(w * h, '\x10'));
    Capa("sI.rel", w, h,
         {{"s.img", "byte", ""}, {"c.img", "byte", "columns=8\nrows=5\n"}, {"a.img", "byte", ""}});
    const std::string abans = Bytes("o.jpg");
    const std::string c = Nom("c.img");
    KxGravadoraBuida();
    EXPECT_EQ(1, AJPEG(Nom("o.jpg"), Nom("s.img"), 0, 0, c.c_str(), a.c_str()));
    // The reader's warning on the band's cells, then ours.
    ASSERT_FALSE(Caixes().empty());
    EXPECT_NE(std::string::npos, Caixes().back().find("c.img <-> ")) << Caixes().back();
    EXPECT_TRUE(abans == Bytes("o.jpg"));
}

TEST_F(JpegConversioTest, RefusalsAndFailuresKeepTheOlderOutput)
{
    Craft({"bmp", P("c.bmp"), "16", "8"});
    EscriuBytes("g.img", std::string(16 * 8, '\x40'));
    Capa("gI.rel", 16, 8, {{"g.img", "byte", ""}});
    EscriuBytes("o.jpg", "older output");
    EscriuBytes("dolent.bmp", "BM but not really a bitmap header at all");
    EscriuBytes("x.tif", "II*");
    const std::string v = Nom("g.img");
    struct Cas
    {
        const char *nom;
        std::string entrada;
        const char *segon;
        uint32_t opcions;
        int32_t files_franja;
    };
    const Cas casos[] = {
        {"input of another kind", Nom("x.tif"), nullptr, 0, 0},
        {"second IMG without third", Nom("g.img"), v.c_str(), 0, 0},
        {"missing input", Nom("cap.bmp"), nullptr, 0, 0},
        {"damaged BMP", Nom("dolent.bmp"), nullptr, 0, 0},
        {"damaged BMP, banded", Nom("dolent.bmp"), nullptr, 0, 4},
        {"IMG without record", Nom("c.img"), nullptr, 0, 0},
    };
    for (const Cas &c : casos)
    {
        KxGravadoraBuida();
        EXPECT_EQ(1, AJPEG(Nom("o.jpg"), c.entrada, c.opcions, c.files_franja, c.segon)) << c.nom;
        EXPECT_FALSE(Caixes().empty()) << c.nom;
        EXPECT_EQ("older output", Bytes("o.jpg")) << c.nom;
    }
    // A disk that fills up.
    {
        KxDiscPle ple(200);
        ASSERT_TRUE(ple.Actiu());
        EXPECT_EQ(1, AJPEG(Nom("o.jpg"), Nom("c.bmp"), CONVERSIO_JPEG_SENSE_REL));
    }
    EXPECT_EQ("older output", Bytes("o.jpg"));
    size_t fitxers = 0;
    for (const auto &e : fs::directory_iterator(dir))
        fitxers += e.path().filename().string().find("o.jpg") != std::string::npos;
    EXPECT_EQ(1u, fitxers);
}

TEST_F(JpegConversioTest, WorldFileWithoutRel)
{
    EscriuBytes("g.img", std::string(4 * 2, '\x40'));
    Capa("gI.rel", 4, 2, {{"g.img", "byte", ""}});
    // No ".rel": the world file from the band in hand.
    ASSERT_EQ(0, AJPEG(Nom("o.jpg"), Nom("g.img"), CONVERSIO_JPEG_SENSE_REL | CONVERSIO_JPEG_FITXER_MON, 0,
                       nullptr, nullptr, SENSE_VALOR, SENSE_VALOR, "jgw"))
        << testing::PrintToString(Caixes());
    EXPECT_FALSE(Existeix("oJ.rel"));
    const std::string info = Eina({"gdalinfo", P("o.jpg")});
    EXPECT_NE(std::string::npos, info.find("Upper Left  (    1000.000,     520.000)")) << info;
    EXPECT_NE(std::string::npos, info.find("Lower Right (    1040.000,     500.000)")) << info;
    // A BMP without ".rel" gives none.
    Craft({"bmp", P("c.bmp"), "4", "2"});
    ASSERT_EQ(0, AJPEG(Nom("b.jpg"), Nom("c.bmp"), CONVERSIO_JPEG_SENSE_REL | CONVERSIO_JPEG_FITXER_MON, 0,
                       nullptr, nullptr, SENSE_VALOR, SENSE_VALOR, "jgw"));
    EXPECT_FALSE(Existeix("b.jgw"));
}

TEST_F(JpegConversioTest, GifOutputsOfBandsAndGifs)
{
    // A band with NODATA through the GIF branch (the extension in capitals), and GIFs with and
    // without transparency re-encoded.
    EscriuBytes("n.img", std::string("\x00\x01\x02\x03\x00\x01\x02\x03", 8));
    Capa("nI.rel", 4, 2, {{"n.img", "byte", "NODATA=0\n"}});
    ASSERT_EQ(0, AJPEG(Nom("N.GIF"), Nom("n.img"), CONVERSIO_JPEG_FITXER_MON, 0, nullptr, nullptr,
                       SENSE_VALOR, SENSE_VALOR, "gfw"))
        << testing::PrintToString(Caixes());
    // The band's placement in its world file.
    const std::string info = Eina({"gdalinfo", P("N.GIF")});
    EXPECT_NE(std::string::npos, info.find("Upper Left  (    1000.000,     520.000)")) << info;
    EXPECT_NE(std::string::npos, info.find("Lower Right (    1040.000,     500.000)")) << info;

    // The GIFs made, converted, then read in one run of Pillow.
    EscriuBytes("fes.txt", "gif\t" + P("t.gif") + "\t9\t7\t5\ngif\t" + P("s.gif") + "\t9\t7\n");
    Eina({"/usr/bin/python3", KX_SOURCE_DIR "/tests/formats/conversion_craft.py", "batch", P("fes.txt")});
    for (const char *entrada : {"t", "s"})
    {
        ASSERT_EQ(0, AJPEG(Nom(std::string("o") + entrada + ".gif"), Nom(std::string(entrada) + ".gif"),
                           CONVERSIO_JPEG_FITXER_MON, 0, nullptr, nullptr, SENSE_VALOR, SENSE_VALOR, "gfw"))
            << testing::PrintToString(Caixes());
        // No record: no world file.
        EXPECT_FALSE(Existeix(std::string("o") + entrada + ".gfw"));
    }
    EscriuBytes("llegeix.txt", "gifinfo\t" + P("N.GIF") + "\nindexs\t" + P("N.GIF") + "\ngifinfo\t" +
                                   P("ot.gif") + "\ngifinfo\t" + P("os.gif") + "\nsame\t" + P("t.gif") +
                                   "\t" + P("ot.gif") + "\nsame\t" + P("s.gif") + "\t" + P("os.gif") + "\n");
    std::istringstream in(Eina(
        {"/usr/bin/python3", KX_SOURCE_DIR "/tests/formats/conversion_craft.py", "batch", P("llegeix.txt")}));
    std::string versio, transparent, mida, indexs;
    in >> versio >> transparent >> mida >> indexs;
    EXPECT_EQ("GIF89a", versio);
    EXPECT_EQ("4x2", mida);
    // NODATA cells carry the transparent index.
    EXPECT_EQ(transparent + ",1,2,3," + transparent + ",1,2,3", indexs);
    std::string linia;
    std::getline(in, linia);
    std::getline(in, linia);
    EXPECT_EQ("GIF89a 5 9x7", linia);
    std::getline(in, linia);
    EXPECT_EQ("GIF87a none 9x7", linia);
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}

// What the source finds names the file read, not the JPEG being written: a BMP or GIF it refuses,
// a GIF whose data end inside its last row (a warning: the conversion goes on), and an input of
// another kind. A band that ends before its rows shows its read error alone, plain or banded. A
// refusal keeps the older output.
TEST_F(JpegConversioTest, TheSourcesMessagesNameTheFileReadAndAShortBandShowsItsReadErrorAlone)
{
    EscriuBytes("curt.img", std::string(16 * 4, '\x40'));
    Capa("curtI.rel", 16, 8, {{"curt.img", "byte", ""}});
    EscriuBytes("dolent.bmp", "BM but not really a bitmap header at all");
    // 4 x 2, no colour table: five pixels (each a clear code and a 0), then the end code.
    const std::string tallat("GIF89a\x04\x00\x02\x00\x00\x00\x00,\x00\x00\x00\x00\x04\x00\x02\x00\x00"
                             "\x02\x05\x04\x41\x10\x44\x01\x00;",
                             31);
    EscriuBytes("tallat.gif", tallat);
    // The same pixels in 4 x 3: the third row begins past the data and is refused.
    std::string curt = tallat;
    curt[8] = curt[20] = '\x03';
    EscriuBytes("curt.gif", curt);
    EscriuBytes("gix.gif", "GIX" + tallat.substr(3));
    EscriuBytes("x.tif", "II*");
    const auto amb_nom = [this](const std::string &text, const char *fitxer)
    { return text + " (" + Nom(fitxer) + ")\n"; };
    const struct
    {
        const char *entrada;
        int32_t files_franja;
        int resultat;
        std::vector<std::string> caixes;
    } casos[] = {
        {"curt.img", 0, 1, {DonaTextMissatge(msg_general::Error_lectura_fitxer)}},
        {"curt.img", 4, 1, {DonaTextMissatge(msg_general::Error_lectura_fitxer)}},
        {"dolent.bmp", 0, 1, {amb_nom("Invalid BMP file: bad header length", "dolent.bmp")}},
        {"dolent.bmp", 4, 1, {amb_nom("Invalid BMP file: bad header length", "dolent.bmp")}},
        {"gix.gif", 0, 1, {amb_nom("Not a GIF file", "gix.gif")}},
        {"curt.gif", 0, 1, std::vector<std::string>(2, amb_nom("Premature end of GIF image", "curt.gif"))},
        {"curt.gif", 2, 1, std::vector<std::string>(2, amb_nom("Premature end of GIF image", "curt.gif"))},
        {"tallat.gif", 0, 0, {amb_nom("Premature end of GIF image", "tallat.gif")}},
        {"tallat.gif", 4, 0, {amb_nom("Premature end of GIF image", "tallat.gif")}},
        {"x.tif", 0, 1, {amb_nom("Unrecognized input file format", "x.tif")}},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(std::string(c.entrada) + " " + std::to_string(c.files_franja));
        EscriuBytes("o.jpg", "older output");
        KxGravadoraBuida();
        EXPECT_EQ(c.resultat, AJPEG(Nom("o.jpg"), Nom(c.entrada), CONVERSIO_JPEG_SENSE_REL, c.files_franja));
        EXPECT_EQ(c.caixes, Caixes());
        if (c.resultat != 0)
        {
            EXPECT_EQ("older output", Bytes("o.jpg"));
        }
    }
}

// ---- Decompression

int AImatge(const std::string &jpeg, const std::string &sortida, uint32_t opcions, int32_t colors = 0,
            uint32_t den = 1, const char *segon = nullptr, const char *tercer = nullptr)
{
    return ConverteixJPEGAImatge(jpeg.c_str(), sortida.c_str(), segon, tercer, colors, 1, den, opcions);
}

TEST_F(JpegConversioTest, DecompressionToBmpAndGifAsDjpeg)
{
    Craft({"bmp", P("c.bmp"), "45", "29"});
    Cjpeg({"-quality", "85"}, "c.bmp", "c.jpg");
    struct Cas
    {
        const char *sortida;
        uint32_t opcions;
        int32_t colors;
        uint32_t den;
        std::vector<std::string> djpeg;
    };
    const Cas casos[] = {
        {"o.bmp", 0, 0, 1, {"-bmp"}},
        {"o.bmp", CONVERSIO_JPEG_GRIS, 0, 1, {"-bmp", "-grayscale"}},
        {"o.bmp", CONVERSIO_JPEG_SENSE_SUAVITZAT, 0, 2, {"-bmp", "-nosmooth", "-scale", "1/2"}},
        // Colours and quantisation mean nothing to a BMP.
        {"o.bmp", CONVERSIO_JPEG_QUANTITZA, 16, 1, {"-bmp"}},
        {"o.gif", 0, 0, 1, {"-gif", "-dither", "none"}},
        {"o.gif", 0, 16, 1, {"-gif", "-dither", "none", "-colors", "16"}},
        {"o.gif",
         CONVERSIO_JPEG_UNA_PASSADA,
         16,
         1,
         {"-gif", "-dither", "none", "-colors", "16", "-onepass"}},
        {"o.gif", CONVERSIO_JPEG_GRIS, 0, 4, {"-gif", "-grayscale", "-scale", "1/4"}},
    };
    // Pillow compares every pair in one run.
    std::string lot;
    int i = 0;
    for (const Cas &c : casos)
    {
        SCOPED_TRACE(testing::PrintToString(c.djpeg));
        std::vector<std::string> args = {"djpeg"};
        args.insert(args.end(), c.djpeg.begin(), c.djpeg.end());
        const std::string extensio = c.sortida + 1;
        const std::string ref = "ref" + std::to_string(i) + extensio,
                          sortida = "o" + std::to_string(i) + extensio;
        i++;
        args.insert(args.end(), {"-outfile", P(ref), P("c.jpg")});
        Eina(args);
        ASSERT_EQ(0, AImatge(Nom("c.jpg"), Nom(sortida), c.opcions, c.colors, c.den))
            << testing::PrintToString(Caixes());
        lot += "same\t" + P(ref) + "\t" + P(sortida) + "\n";
    }
    EscriuBytes("lot.txt", lot);
    Eina({"/usr/bin/python3", KX_SOURCE_DIR "/tests/formats/conversion_craft.py", "batch", P("lot.txt")});
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}

TEST_F(JpegConversioTest, DecompressionToImgBands)
{
    const uint32_t w = 45, h = 29;
    Craft({"bmp", P("c.bmp"), std::to_string(w), std::to_string(h)});
    Cjpeg({"-quality", "85"}, "c.bmp", "c.jpg");

    // One grey band: djpeg's grey rows.
    ASSERT_EQ(0, AImatge(Nom("c.jpg"), Nom("g.img"), 0)) << testing::PrintToString(Caixes());
    EXPECT_TRUE(Djpeg({"-grayscale"}, "c.jpg") == FilesIMG("g.img", w, h));
    auto claus = DeSeccio(Claus("gI.rel"), "COLOR_TEXT");
    EXPECT_EQ("", claus["Color_Paleta"]);
    const CONJUNT_BANDES *b = Registre("g.img");
    ASSERT_NE(nullptr, b);
    ASSERT_EQ(1u, b->n_bandes);
    EXPECT_EQ(static_cast<int32_t>(w), b->bandes[0].columns);
    EXPECT_STREQ("1", b->bandes[0].NomCamp);
    EXPECT_EQ(std::string("c"), llegit->Identificacio.DatasetTitle[0]);
    EXPECT_EQ(static_cast<double>(w), b->bandes[0].ambit.EXTENT.MaxX);
    EXPECT_EQ(static_cast<double>(h), b->bandes[0].ambit.EXTENT.MaxY);

    // Three bands, each its channel.
    const std::string v = Nom("v.img"), a = Nom("a.img");
    ASSERT_EQ(0, AImatge(Nom("c.jpg"), Nom("r.img"), 0, 0, 1, v.c_str(), a.c_str()))
        << testing::PrintToString(Caixes());
    const std::string rgb = Djpeg({}, "c.jpg");
    EXPECT_TRUE(Pla(rgb, 0) == FilesIMG("r.img", w, h));
    EXPECT_TRUE(Pla(rgb, 1) == FilesIMG("v.img", w, h));
    EXPECT_TRUE(Pla(rgb, 2) == FilesIMG("a.img", w, h));
    for (const char *f : {"r.img", "v.img", "a.img"})
        EXPECT_TRUE(TeIndexFiles(f, static_cast<int32_t>(h))) << f;
    b = Registre("r.img");
    ASSERT_NE(nullptr, b);
    ASSERT_EQ(3u, b->n_bandes);
    for (uint32_t k = 0; k < 3; k++)
        EXPECT_STREQ(RGB[k], b->bandes[k].NomCamp);
    EXPECT_FALSE(DeSeccio(Claus("rI.rel"), "COLOR_TEXT").count("Color_Paleta"));

    // Eight colours written by the quantiser into a text palette, and into a DBF palette.
    const std::string p = Nom("p.p25"), d = Nom("p.dbf");
    ASSERT_EQ(0, AImatge(Nom("c.jpg"), Nom("q.img"), 0, 8, 1, p.c_str())) << testing::PrintToString(Caixes());
    const std::string quantitzat = Djpeg({"-colors", "8", "-dither", "none"}, "c.jpg");
    PALETA_COLORS paleta{};
    ASSERT_EQ(0, LlegeixPaleta(p.c_str(), &paleta, 0, 1));
    ASSERT_EQ(8u, paleta.n_colors);
    std::string mapat;
    for (char i : FilesIMG("q.img", w, h))
    {
        const uint8_t k = static_cast<uint8_t>(i);
        mapat += std::string{static_cast<char>(paleta.vermell[k]), static_cast<char>(paleta.verd[k]),
                             static_cast<char>(paleta.blau[k])};
    }
    AlliberaPaleta(&paleta, 0);
    EXPECT_TRUE(quantitzat == mapat);
    EXPECT_EQ("p.p25", DeSeccio(Claus("qI.rel"), "COLOR_TEXT")["Color_Paleta"]);

    ASSERT_EQ(0, AImatge(Nom("c.jpg"), Nom("d.img"), 0, 8, 1, d.c_str())) << testing::PrintToString(Caixes());
    EXPECT_TRUE(FilesIMG("q.img", w, h) == FilesIMG("d.img", w, h));
    const std::string dbf = Eina({"dbfdump", P("p.dbf")});
    EXPECT_NE(std::string::npos, dbf.find("CLAUSIMBOL")) << dbf;
    // The DBF palette read back as the map: the same indices.
    ASSERT_EQ(0, AImatge(Nom("c.jpg"), Nom("e.img"), CONVERSIO_JPEG_QUANTITZA, 0, 1, d.c_str()))
        << testing::PrintToString(Caixes());
    EXPECT_TRUE(FilesIMG("q.img", w, h) == FilesIMG("e.img", w, h));
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}

TEST_F(JpegConversioTest, DecompressionTakesOverTheJpegsRel)
{
    // A colour JPEG whose ".rel" (made by the compression) has three described bands.
    const uint32_t w = 16, h = 8;
    EscriuBytes("r.img", std::string(w * h, '\x20'));
    EscriuBytes("v.img", std::string(w * h, '\x90'));
    EscriuBytes("a.img", std::string(w * h, '\xe0'));
    Capa("rI.rel", w, h,
         {{"r.img", "byte", "descriptor=Red light\n"},
          {"v.img", "byte", "descriptor=Green light\n"},
          {"a.img", "byte", "descriptor=Blue light\n"}});
    const std::string v = Nom("v.img"), a = Nom("a.img");
    ASSERT_EQ(0, AJPEG(Nom("c.jpg"), Nom("r.img"), 0, 0, v.c_str(), a.c_str()))
        << testing::PrintToString(Caixes());

    // One grey band: the three descriptors joined, the grey suffix, the JPEG's placement.
    ASSERT_EQ(0, AImatge(Nom("c.jpg"), Nom("g.img"), CONVERSIO_JPEG_SENSE_LLINATGE))
        << testing::PrintToString(Caixes());
    const CONJUNT_BANDES *b = Registre("g.img");
    ASSERT_NE(nullptr, b);
    ASSERT_EQ(1u, b->n_bandes);
    EXPECT_STREQ("Red light, Green light, Blue light [Grey levels]", b->bandes[0].descriptor[0]);
    EXPECT_EQ(1000.0, b->bandes[0].ambit.EXTENT.MinX);
    EXPECT_EQ(1160.0, b->bandes[0].ambit.EXTENT.MaxX);
    EXPECT_EQ(10.0, b->bandes[0].CellX);
    EXPECT_TRUE(Djpeg({"-grayscale"}, "c.jpg") == FilesIMG("g.img", w, h));

    // Three bands: the JPEG's channels, each band in its own file.
    const std::string v2 = Nom("v2.img"), a2 = Nom("a2.img");
    ASSERT_EQ(0, AImatge(Nom("c.jpg"), Nom("r2.img"), 0, 0, 1, v2.c_str(), a2.c_str()))
        << testing::PrintToString(Caixes());
    b = Registre("r2.img");
    ASSERT_NE(nullptr, b);
    ASSERT_EQ(3u, b->n_bandes);
    const char *descriptors[3] = {"Red light", "Green light", "Blue light"};
    const char *fitxers[3] = {"r2.img", "v2.img", "a2.img"};
    const std::string rgb = Djpeg({}, "c.jpg");
    for (uint32_t k = 0; k < 3; k++)
    {
        EXPECT_STREQ(descriptors[k], b->bandes[k].descriptor[0]);
        EXPECT_TRUE(std::string(b->bandes[k].NomFitxer).ends_with(std::string("\\") + fitxers[k]))
            << b->bandes[k].NomFitxer;
        EXPECT_EQ(0u, b->bandes[k].canal);
        EXPECT_TRUE(Pla(rgb, static_cast<int>(k)) == FilesIMG(fitxers[k], w, h)) << k;
    }
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());

    // A JPEG without ".rel" but with a world file: a new record placed by it.
    fs::copy_file(dir / "c.jpg", dir / "m.jpg");
    EscriuBytes("m.jgw", "2\n0\n0\n-2\n101\n209\n");
    ASSERT_EQ(0, AImatge(Nom("m.jpg"), Nom("m.img"), CONVERSIO_JPEG_SENSE_LLINATGE));
    b = Registre("m.img");
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(100.0, b->bandes[0].ambit.EXTENT.MinX);
    EXPECT_EQ(132.0, b->bandes[0].ambit.EXTENT.MaxX);
    EXPECT_EQ(194.0, b->bandes[0].ambit.EXTENT.MinY);
    EXPECT_EQ(2.0, b->bandes[0].CellX);
}

TEST_F(JpegConversioTest, HalfScaleOfAJpegWithRel)
{
    // A 101 x 75 JPEG with its ".rel" (made by the compression) at 1/2: 51 x 38 cells of twice
    // the size, over the same extent.
    const uint32_t w = 101, h = 75;
    std::string g;
    for (uint32_t i = 0; i < w * h; i++)
        g += static_cast<char>((i * 11) % 256);
    EscriuBytes("g.img", g);
    Capa("gI.rel", w, h, {{"g.img", "byte", ""}});
    ASSERT_EQ(0, AJPEG(Nom("m.jpg"), Nom("g.img"), CONVERSIO_JPEG_GRIS)) << testing::PrintToString(Caixes());
    ASSERT_EQ(0, AImatge(Nom("m.jpg"), Nom("h.img"), 0, 0, 2)) << testing::PrintToString(Caixes());
    const CONJUNT_BANDES *b = Registre("h.img");
    ASSERT_NE(nullptr, b);
    ASSERT_EQ(1u, b->n_bandes);
    EXPECT_EQ(51, b->bandes[0].columns);
    EXPECT_EQ(38, b->bandes[0].rows);
    EXPECT_NEAR(10.0 * 101 / 51, b->bandes[0].CellX, 1e-9);
    EXPECT_NEAR(10.0 * 75 / 38, b->bandes[0].CellY, 1e-9);
    EXPECT_EQ(1000.0, b->bandes[0].ambit.EXTENT.MinX);
    EXPECT_TRUE(Djpeg({"-grayscale", "-scale", "1/2"}, "m.jpg") == FilesIMG("h.img", 51, 38));
    // Grey, not quantised.
    EXPECT_TRUE(std::string(b->bandes[0].descriptor[0]).ends_with("[Grey levels]"))
        << b->bandes[0].descriptor[0];
}

TEST_F(JpegConversioTest, BandedJpegDecompression)
{
    const uint32_t w = 24, h = 40;
    CapaGradient(w, h);
    ASSERT_EQ(0, AJPEG(Nom("f.jpg"), Nom("g.img"), CONVERSIO_JPEG_SENSE_REL, 16));
    // Leading bytes before the first strip.
    EscriuBytes("previ.bin", std::string(37, 'x'));
    ASSERT_EQ(0, ConverteixImatgeAJPEG(Nom("l.jpg").c_str(), Nom("g.img").c_str(), nullptr, nullptr,
                                       SENSE_VALOR, SENSE_VALOR, 80, 0, nullptr, 16, Nom("previ.bin").c_str(),
                                       CONVERSIO_JPEG_SENSE_REL));
    Eina({"/usr/bin/python3", KX_SOURCE_DIR "/tests/formats/jpeg_split.py", P("f.jpg"), P("tros")});
    const std::string esperat = Bytes("tros.raw");
    for (const char *jpeg : {"f.jpg", "l.jpg"})
    {
        SCOPED_TRACE(jpeg);
        ASSERT_EQ(0, AImatge(Nom(jpeg), Nom("o.img"), 0)) << testing::PrintToString(Caixes());
        EXPECT_TRUE(esperat == FilesIMG("o.img", w, h));
        // The rows of a banded JPEG come without an index.
        EXPECT_FALSE(TeIndexFiles("o.img", static_cast<int32_t>(h)));
        ASSERT_EQ(0, AImatge(Nom(jpeg), Nom("o.bmp"), 0)) << testing::PrintToString(Caixes());
        ASSERT_EQ(0, AImatge(Nom(jpeg), Nom("o.gif"), 0)) << testing::PrintToString(Caixes());
        MateixosPixels("o.bmp", "o.gif");
    }
    // Rows the reader cannot shape: a scale, colours.
    EscriuBytes("o.img", "older");
    for (const auto &[colors, den] : std::vector<std::pair<int32_t, uint32_t>>{{0, 2}, {16, 1}})
    {
        KxGravadoraBuida();
        EXPECT_EQ(1, AImatge(Nom("f.jpg"), Nom("o.img"), 0, colors, den));
        EXPECT_EQ(1u, Caixes().size()) << testing::PrintToString(Caixes());
        EXPECT_EQ("older", Bytes("o.img"));
    }
}

TEST_F(JpegConversioTest, DecompressionRefusalsKeepOlderOutputs)
{
    Craft({"bmp", P("c.bmp"), "16", "8"});
    Cjpeg({}, "c.bmp", "c.jpg");
    EscriuBytes("dolent.jpg", Bytes("c.jpg").substr(0, 200));
    EscriuBytes("o.img", "older");
    const std::string v = Nom("v.img"), a = Nom("a.img"), t = Nom("x.tif");
    struct Cas
    {
        const char *nom;
        std::string jpeg, sortida;
        const char *segon, *tercer;
        int32_t colors;
        uint32_t opcions;
        const char *missatge;
    };
    const Cas casos[] = {
        {"png output", Nom("c.jpg"), Nom("o.png"), nullptr, nullptr, 0, 0, "Unsupported output file format"},
        {"tif second path", Nom("c.jpg"), Nom("o.img"), t.c_str(), nullptr, 0, 0, "tif"},
        {"second IMG without third", Nom("c.jpg"), Nom("o.img"), v.c_str(), nullptr, 0, 0, "blue band"},
        {"three bands of indices", Nom("c.jpg"), Nom("o.img"), v.c_str(), a.c_str(), 8, 0, "'5'"},
        {"three bands of a grey output", Nom("c.jpg"), Nom("o.img"), v.c_str(), a.c_str(), 0,
         CONVERSIO_JPEG_GRIS, "'8'"},
        {"palette to read missing", Nom("c.jpg"), Nom("o.img"), "cap.p25", nullptr, 0,
         CONVERSIO_JPEG_QUANTITZA, "cap.p25"},
        {"missing JPEG", Nom("cap.jpg"), Nom("o.img"), nullptr, nullptr, 0, 0, "cap.jpg"},
        {"damaged JPEG", Nom("dolent.jpg"), Nom("o.img"), nullptr, nullptr, 0, 0, "dolent.jpg"},
    };
    for (const Cas &c : casos)
    {
        KxGravadoraBuida();
        EXPECT_EQ(1, ConverteixJPEGAImatge(c.jpeg.c_str(), c.sortida.c_str(), c.segon, c.tercer, c.colors, 1,
                                           1, c.opcions))
            << c.nom;
        ASSERT_FALSE(Caixes().empty()) << c.nom;
        EXPECT_NE(std::string::npos, Caixes()[0].find(c.missatge)) << c.nom << ": " << Caixes()[0];
        EXPECT_EQ("older", Bytes("o.img")) << c.nom;
        EXPECT_FALSE(Existeix("o.png") || Existeix("v.img") || Existeix("a.img")) << c.nom;
    }
    {
        KxDiscPle ple(100);
        ASSERT_TRUE(ple.Actiu());
        EXPECT_EQ(1, AImatge(Nom("c.jpg"), Nom("o.img"), 0));
    }
    EXPECT_EQ("older", Bytes("o.img"));
}

// The frame of the first JPEG stream at or after `desde` set to w x h (any SOF marker).
std::string AmbFotograma(std::string bytes, uint16_t w, uint16_t h, size_t desde = 0)
{
    for (size_t i = bytes.find('\xFF', desde); i != std::string::npos && i + 9 <= bytes.size();
         i = bytes.find('\xFF', i + 1))
    {
        const uint8_t m = static_cast<uint8_t>(bytes[i + 1]);
        if (m != 0xC0 && m != 0xC1 && m != 0xC2 && m != 0xC9 && m != 0xCA) continue;
        const char mida[4] = {static_cast<char>(h >> 8), static_cast<char>(h), static_cast<char>(w >> 8),
                              static_cast<char>(w)};
        bytes.replace(i + 5, 4, mida, 4);
        return bytes;
    }
    ADD_FAILURE() << "no frame";
    return bytes;
}

// The child of EnUnFillLimitat: the limits, then `prova`; it ends with 0 when `prova` held.
[[noreturn]] void ProvaLimitada(const std::function<std::string()> &prova)
{
    rlimit cpu{};
    cpu.rlim_cur = cpu.rlim_max = 5;
    setrlimit(RLIMIT_CPU, &cpu);
    KxDiscPle::LimitaFillDefinitivament(64u << 20);
    long pagines = 0;
    std::ifstream("/proc/self/statm") >> pagines;
    rlimit memoria{};
    memoria.rlim_cur = memoria.rlim_max =
        static_cast<rlim_t>(pagines) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{1} << 30);
    setrlimit(RLIMIT_AS, &memoria);
    const std::string error = prova();
    if (!error.empty()) fprintf(stderr, "%s\n", error.c_str());
    fflush(stderr);
    _exit(error.empty() ? 0 : 1);
}

// Runs `prova` in a child process held to 5 s of processor, 1 GiB of address space more than it
// has and files of 64 MiB: a file that the library should refuse before any work, when it is not
// refused, ends the child there and fails the test instead of holding the suite for a minute and
// gigabytes. `prova` gives an empty text when everything held, else what did not.
void EnUnFillLimitat(const std::function<std::string()> &prova)
{
    EXPECT_EXIT(ProvaLimitada(prova), ::testing::ExitedWithCode(0), "");
}

void JpegConversioTest::RefusatsAbansDeLaFeina(const std::vector<std::array<std::string, 2>> &casos) const
{
    for (const auto &[jpeg, sortida] : casos)
        EscriuBytes(sortida, "older");
    EnUnFillLimitat(
        [&]
        {
            std::string errors;
            for (const auto &[jpeg, sortida] : casos)
            {
                KxGravadoraBuida();
                const int r = AImatge(Nom(jpeg), Nom(sortida), 0);
                const std::vector<std::string> esperat = {"Premature end of input file (" + Nom(jpeg) +
                                                          ")\n"};
                if (r != 1 || Caixes() != esperat || Bytes(sortida) != "older")
                    errors += jpeg + " -> " + sortida + ": result " + std::to_string(r) + ", " +
                              testing::PrintToString(Caixes()) + "\n";
            }
            return errors;
        });
}

// Frames far larger than their file, progressive (whole-image coefficients) or sequential (rows of
// grey beyond the data, a whole-image BMP or quantization store): refused when decoding would
// start, older output kept.
TEST_F(JpegConversioTest, AFrameLargerThanItsFileIsRefusedBeforeItsStores)
{
    Craft({"bmp", P("c.bmp"), "16", "8"});
    Cjpeg({}, "c.bmp", "c.jpg");
    Cjpeg({"-progressive"}, "c.bmp", "p.jpg");
    // 65500 x 65500 in the frame of each.
    for (const auto &[entrada, sortida, marca] :
         {std::array<const char *, 3>{"c.jpg", "gran.jpg", "\xFF\xC0"},
          std::array<const char *, 3>{"p.jpg", "progressiu.jpg", "\xFF\xC2"}})
    {
        std::string bytes = Bytes(entrada);
        const size_t sof = bytes.find(marca);
        ASSERT_NE(std::string::npos, sof) << entrada;
        bytes.replace(sof + 5, 4, "\xFF\xDC\xFF\xDC", 4);
        EscriuBytes(sortida, bytes);
    }
    struct Cas
    {
        const char *jpeg, *sortida;
        uint32_t opcions;
        int32_t colors;
    };
    const Cas casos[] = {
        {"progressiu.jpg", "o.img", 0, 0}, {"progressiu.jpg", "o.bmp", 0, 0},
        {"gran.jpg", "o.img", 0, 0},       {"gran.jpg", "o.bmp", 0, 0},
        {"gran.jpg", "o.gif", 0, 0},       {"gran.jpg", "o.img", CONVERSIO_JPEG_QUANTITZA, 8},
    };
    for (const Cas &c : casos)
    {
        EscriuBytes(c.sortida, "older");
        KxGravadoraBuida();
        EXPECT_EQ(1, AImatge(Nom(c.jpeg), Nom(c.sortida), c.opcions, c.colors)) << c.jpeg << " " << c.sortida;
        EXPECT_EQ(std::vector<std::string>{"Premature end of input file (" + Nom(c.jpeg) + ")\n"}, Caixes())
            << c.jpeg << " " << c.sortida;
        EXPECT_EQ("older", Bytes(c.sortida)) << c.jpeg << " " << c.sortida;
    }
}

// Arithmetic-coded frames far larger than their file: the coder spends less than a bit on a block
// of a flat area, but a file holding less than a bit for every 8 blocks of its frame is refused
// before decoding starts, as a Huffman-coded one is below a bit a block. A real image so coded
// converts as djpeg decodes it.
TEST_F(JpegConversioTest, AnArithmeticFrameLargerThanItsFileIsRefusedBeforeItsRows)
{
    Pixels16x8("c.ppm");
    const std::string aritmetic = Cjpeg({"-arithmetic", "-grayscale"}, "c.ppm", "a.jpg");
    ASSERT_EQ(0, AImatge(Nom("a.jpg"), Nom("a.img"), 0)) << testing::PrintToString(Caixes());
    EXPECT_TRUE(Djpeg({}, "a.jpg") == FilesIMG("a.img", 16, 8));
    EscriuBytes("gran.jpg", AmbFotograma(aritmetic, 65500, 65500));
    EscriuBytes("mitja.jpg", AmbFotograma(aritmetic, 20000, 20000));
    RefusatsAbansDeLaFeina({{"gran.jpg", "o.img"}, {"mitja.jpg", "o.bmp"}});
}

// The frame's blocks are counted over every component, as the coefficient store holds them: a
// 4:4:4 colour frame whose luminance alone would fit in the file, but not with its two chroma
// components, is refused before decoding.
TEST_F(JpegConversioTest, TheFrameCheckCountsTheBlocksOfEveryComponent)
{
    Pixels16x8("c.ppm");
    const std::string bytes = Cjpeg({"-progressive", "-sample", "1x1"}, "c.ppm", "p.jpg");
    // What the decoder has left once the header is read: the bytes after the first scan's header.
    const size_t sos = bytes.find("\xFF\xDA");
    ASSERT_NE(std::string::npos, sos);
    const size_t resta =
        bytes.size() -
        (sos + 2 + (static_cast<uint8_t>(bytes[sos + 2]) << 8 | static_cast<uint8_t>(bytes[sos + 3])));
    // One row of blocks: 4 for each byte left in luminance, 12 in all three components.
    const size_t blocs = 4 * resta;
    ASSERT_LE(blocs, 8188u);
    EscriuBytes("ample.jpg", AmbFotograma(bytes, static_cast<uint16_t>(8 * blocs), 8));
    EscriuBytes("o.bmp", "older");
    KxGravadoraBuida();
    EXPECT_EQ(1, AImatge(Nom("ample.jpg"), Nom("o.bmp"), 0));
    EXPECT_EQ(std::vector<std::string>{"Premature end of input file (" + Nom("ample.jpg") + ")\n"}, Caixes());
    EXPECT_EQ("older", Bytes("o.bmp"));
}

// A banded JPEG whose index declares far more rows than its strips can hold: the BMP's whole
// image is not reserved for them; the conversion is refused before any strip is decoded.
TEST_F(JpegConversioTest, BandedRowsBeyondWhatTheStripsHoldAreRefusedBeforeTheStore)
{
    CapaGradient(16, 160);
    ASSERT_EQ(0, AJPEG(Nom("f.jpg"), Nom("g.img"), CONVERSIO_JPEG_SENSE_REL, 16));
    // Strip 0 framed as 65500 x 6550 and the index as ten strips of 6550 rows.
    std::string bytes = AmbFotograma(Bytes("f.jpg"), 65500, 6550);
    const size_t cua = bytes.size() - 32;
    const uint32_t bloc = static_cast<uint8_t>(bytes[cua + 24]) | static_cast<uint8_t>(bytes[cua + 25]) << 8 |
                          static_cast<uint8_t>(bytes[cua + 26]) << 16 |
                          static_cast<uint32_t>(static_cast<uint8_t>(bytes[cua + 27])) << 24;
    ASSERT_EQ(0, bytes.compare(bloc, 8, std::string("IMG 1.0\0", 8)));
    bytes.replace(bloc + 16, 8, std::string("\xDC\xFF\x00\x00\x96\x19\x00\x00", 8));
    EscriuBytes("franges.jpg", bytes);
    RefusatsAbansDeLaFeina({{"franges.jpg", "o.bmp"}, {"franges.jpg", "o.img"}});
}

// A progressive stream of more scans than any encoder writes for its components (64 a component:
// each coefficient of a block in a scan of its own) is refused with a message before its scans
// are decoded; one of exactly that many converts.
TEST_F(JpegConversioTest, AProgressiveStreamOfTooManyScansIsRefused)
{
    Pixels16x8("c.ppm");
    std::string coeficients;
    for (int k = 1; k < 64; k++)
        coeficients += "0: " + std::to_string(k) + " " + std::to_string(k) + " 0 0;\n";
    EscriuBytes("64.txt", "0: 0 0 0 0;\n" + coeficients);
    EscriuBytes("65.txt", "0: 0 0 0 1;\n0: 0 0 1 0;\n" + coeficients);
    Cjpeg({"-grayscale", "-scans", P("64.txt")}, "c.ppm", "64.jpg");
    Cjpeg({"-grayscale", "-scans", P("65.txt")}, "c.ppm", "65.jpg");
    KxGravadoraBuida();
    ASSERT_EQ(0, AImatge(Nom("64.jpg"), Nom("o.img"), 0)) << testing::PrintToString(Caixes());
    EXPECT_TRUE(Djpeg({}, "64.jpg") == FilesIMG("o.img", 16, 8));
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
    EscriuBytes("o.bmp", "older");
    EXPECT_EQ(1, AImatge(Nom("65.jpg"), Nom("o.bmp"), 0));
    EXPECT_EQ(std::vector<std::string>{"Progressive JPEG of more than 64 scans (" + Nom("65.jpg") + ")\n"},
              Caixes());
    EXPECT_EQ("older", Bytes("o.bmp"));
}

// A banded file of the strip streams given, one after the other, with the index of `files` rows
// in strips of `per_franja` and its tail.
void EscriuFranges(const std::string &cami, const std::vector<std::string> &franges, int32_t files,
                   int32_t per_franja)
{
    FILE *f = ObreFitxer(cami.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::vector<uint32_t> offsets;
    for (const std::string &franja : franges)
    {
        offsets.push_back(static_cast<uint32_t>(ftell(f)));
        ASSERT_EQ(franja.size(), fwrite(franja.data(), 1, franja.size(), f));
    }
    EXPECT_EQ(0, EscriuIndexFilesIMG(f, files, per_franja, offsets.data()));
    fclose(f);
}

// Only a stream's own scans carry its blocks: zeros after its EOI marker, enough to carry the
// frame as data would, do not let a frame of a few bytes through, in one stream or in strips.
TEST_F(JpegConversioTest, BytesAfterTheEndOfAStreamAreNoDataOfIt)
{
    Pixels16x8("c.ppm");
    const std::string aritmetic = Cjpeg({"-arithmetic", "-grayscale"}, "c.ppm", "a.jpg");
    const std::string huffman = Cjpeg({"-grayscale"}, "c.ppm", "h.jpg");
    // 6 250 000 blocks, which 97 657 bytes would carry at 64 a byte; 1 000 000, 125 000 at 8.
    std::string bytes = AmbFotograma(aritmetic, 20000, 20000);
    EscriuBytes("aritmetic.jpg", bytes + std::string(100000 - bytes.size(), '\0'));
    bytes = AmbFotograma(huffman, 8000, 8000);
    EscriuBytes("huffman.jpg", bytes + std::string(126000 - bytes.size(), '\0'));
    // Five strips of 16000 x 8000 in 31 400 bytes each, 2 000 000 blocks a strip.
    const std::string pla = Cjpeg({"-arithmetic", "-grayscale"}, "c.ppm", "pla.jpg");
    bytes = AmbFotograma(pla, 16000, 8000);
    bytes += std::string(31400 - bytes.size(), '\0');
    EscriuFranges(Nom("franges.jpg"), std::vector<std::string>(5, bytes), 40000, 8000);
    RefusatsAbansDeLaFeina({{"aritmetic.jpg", "o.bmp"},
                            {"huffman.jpg", "o.img"},
                            {"huffman.jpg", "o.bmp"},
                            {"franges.jpg", "o.bmp"}});
}

// A stream whose scan data end before the frame's last row, within what its bytes could carry,
// plain or in a strip: the conversion fails with libjpeg's message instead of writing rows made
// up past the data, and the older output stays. An arithmetic-coded stream says nothing when its
// data end (its decoder reads zeros from there on, as an encoder means it to when it leaves out
// the zeros that end its data), but one of restart intervals cut short and closed meets its EOI
// marker where a restart marker was due.
TEST_F(JpegConversioTest, ScanDataEndingBeforeTheLastRowFailTheConversion)
{
    Pixels16x8("c.ppm");
    // Sixteen rows of blocks framed, data for one.
    EscriuBytes("alt.jpg", AmbFotograma(Cjpeg({"-grayscale"}, "c.ppm", "g.jpg"), 16, 128));
    // The middle strip of three, its data cut by an EOI marker after four bytes.
    CapaGradient(24, 40);
    ASSERT_EQ(0, AJPEG(Nom("f.jpg"), Nom("g.img"), CONVERSIO_JPEG_SENSE_REL, 16));
    std::string bytes = Bytes("f.jpg");
    const size_t segona = bytes.find("\xFF\xD8", 2);
    ASSERT_NE(std::string::npos, segona);
    const size_t sos = bytes.find("\xFF\xDA", segona);
    ASSERT_NE(std::string::npos, sos);
    const size_t dades =
        sos + 2 + (static_cast<uint8_t>(bytes[sos + 2]) << 8 | static_cast<uint8_t>(bytes[sos + 3]));
    bytes.replace(dades + 4, 2, "\xFF\xD9", 2);
    EscriuBytes("tallat.jpg", bytes);
    // Sixteen intervals of a row of blocks, closed after the second.
    std::string gradient;
    for (int i = 0; i < 16 * 128; i++)
        gradient += static_cast<char>(i * 7 % 256);
    EscriuPNM("r.pgm", 16, 128, 1, gradient);
    bytes = Cjpeg({"-arithmetic", "-restart", "1"}, "r.pgm", "r.jpg");
    const size_t rst1 = bytes.find("\xFF\xD1", bytes.find("\xFF\xDA"));
    ASSERT_NE(std::string::npos, rst1);
    EscriuBytes("reinici.jpg", bytes.substr(0, rst1) + "\xFF\xD9");
    const std::string segment_curt = "Corrupt JPEG data: premature end of data segment";
    const std::string sense_reinici = "Corrupt JPEG data: found marker 0xd9 instead of RST1";
    const std::vector<std::array<std::string, 3>> casos = {
        {"alt.jpg", "o.img", segment_curt},     {"alt.jpg", "o.bmp", segment_curt},
        {"alt.jpg", "o.gif", segment_curt},     {"tallat.jpg", "o.img", segment_curt},
        {"tallat.jpg", "o.bmp", segment_curt},  {"reinici.jpg", "o.img", sense_reinici},
        {"reinici.jpg", "o.bmp", sense_reinici}};
    for (const auto &[jpeg, sortida, missatge] : casos)
    {
        SCOPED_TRACE(jpeg + " -> " + sortida);
        EscriuBytes(sortida, "older");
        KxGravadoraBuida();
        EXPECT_EQ(1, AImatge(Nom(jpeg), Nom(sortida), 0));
        EXPECT_EQ(std::vector<std::string>{missatge + " (" + Nom(jpeg) + ")\n"}, Caixes());
        EXPECT_EQ("older", Bytes(sortida));
    }
    // The whole streams convert.
    ASSERT_EQ(0, AImatge(Nom("f.jpg"), Nom("o.bmp"), 0)) << testing::PrintToString(Caixes());
    ASSERT_EQ(0, AImatge(Nom("r.jpg"), Nom("o.img"), 0)) << testing::PrintToString(Caixes());
    EXPECT_TRUE(Djpeg({}, "r.jpg") == FilesIMG("o.img", 16, 128));
}

// A progressive Huffman-coded grey frame of w x h, wholly flat, in the fewest bytes that coding
// allows: a DC scan of one bit a block (the one-bit code of a zero difference) and an AC scan of
// end-of-band runs of 16384 to 32767 blocks (a one-bit code and 14 bits of run each).
std::string ProgressiuHuffmanPla(uint16_t w, uint16_t h)
{
    const auto bytes = [](std::initializer_list<int> valors)
    {
        std::string s;
        for (int v : valors)
            s += static_cast<char>(v);
        return s;
    };
    const auto segment = [&](int marca, const std::string &cos)
    {
        const int n = static_cast<int>(cos.size()) + 2;
        return bytes({0xFF, marca, n >> 8, n & 0xFF}) + cos;
    };
    const uint64_t blocs = uint64_t(w + 7) / 8 * ((h + 7) / 8);
    const std::string un_codi = bytes({1}) + std::string(15, '\0');
    std::string s = "\xFF\xD8" + segment(0xDB, std::string(1, '\0') + std::string(64, '\x01')) +
                    segment(0xC2, bytes({8, h >> 8, h & 0xFF, w >> 8, w & 0xFF, 1, 1, 0x11, 0})) +
                    segment(0xC4, bytes({0x00}) + un_codi + bytes({0x00})) +
                    segment(0xDA, bytes({1, 1, 0, 0, 0, 0})) + std::string((blocs + 7) / 8, '\0') +
                    segment(0xC4, bytes({0x10}) + un_codi + bytes({0xE0})) +
                    segment(0xDA, bytes({1, 1, 0, 1, 63, 0}));
    uint32_t acumulat = 0;
    int n = 0;
    const auto posa = [&](uint32_t valor, int bits)
    {
        for (int i = bits - 1; i >= 0; i--)
        {
            acumulat = acumulat << 1 | (valor >> i & 1);
            if (++n < 8) continue;
            s += static_cast<char>(acumulat);
            if (acumulat == 0xFF) s += '\0';
            acumulat = 0;
            n = 0;
        }
    };
    for (uint64_t resta = blocs; resta > 0;)
    {
        const uint64_t tirada = std::clamp<uint64_t>(resta, 16384, 32767);
        posa(0, 1);
        posa(static_cast<uint32_t>(tirada - 16384), 14);
        resta -= std::min(resta, tirada);
    }
    while (n != 0)
        posa(1, 1);
    return s + "\xFF\xD9";
}

// Whole-image stores beyond the memory a decompressor may take, of frames whose scan data carry
// their blocks, whatever the coding: refused with message 264 before they are reserved, the older
// output kept. Arithmetic-coded strips whose BMP is beyond the cap, and the same frame in one
// stream; progressive Huffman-coded frames whose coefficients alone pass the cap, or pass it with
// the BMP.
TEST_F(JpegConversioTest, StoresBeyondTheCapAreRefusedWhateverTheCoding)
{
    // Noise, so that the scan data carry a strip: about 8 KB for 16384 x 1000 blocks / 64.
    std::string soroll;
    uint32_t x = 12345;
    for (int i = 0; i < 256 * 64; i++)
    {
        x = x * 1103515245u + 12345u;
        soroll += static_cast<char>(x >> 24);
    }
    EscriuBytes("soroll.pgm", "P5\n256 64\n255\n" + soroll);
    const std::string franja = AmbFotograma(Cjpeg({"-arithmetic"}, "soroll.pgm", "s.jpg"), 16384, 1000);
    ASSERT_GE(franja.size() * 64, 2048u * 125);
    // 33 000 rows of 16 384 bytes in the BMP: 540 MB.
    EscriuFranges(Nom("franges.jpg"), std::vector<std::string>(33, franja), 33000, 1000);
    // The same frame in one stream, its scan data as long as the strips' together.
    std::string una = AmbFotograma(franja, 16384, 33000);
    una.insert(una.size() - 2, std::string(33 * franja.size(), '\x01'));
    EscriuBytes("una.jpg", una);
    // 2049 x 2049 blocks of 128 bytes of coefficients: 537 MB; 1675 x 1675: 359 MB, and a BMP of
    // 180 MB.
    EscriuBytes("huffman_coeficients.jpg", ProgressiuHuffmanPla(16392, 16392));
    EscriuBytes("huffman_bmp.jpg", ProgressiuHuffmanPla(13400, 13400));
    const std::vector<std::array<std::string, 2>> casos = {{"franges.jpg", "o.bmp"},
                                                           {"una.jpg", "o.bmp"},
                                                           {"huffman_coeficients.jpg", "o.img"},
                                                           {"huffman_bmp.jpg", "o.bmp"}};
    for (const auto &[jpeg, sortida] : casos)
        EscriuBytes(sortida, "older");
    EnUnFillLimitat(
        [&]
        {
            std::string errors;
            for (const auto &[jpeg, sortida] : casos)
            {
                KxGravadoraBuida();
                const int r = AImatge(Nom(jpeg), Nom(sortida), 0);
                const std::vector<std::string> esperat = {DonaTextMissatge(msg_general::No_mem)};
                if (r != 1 || Caixes() != esperat || Bytes(sortida) != "older")
                    errors += jpeg + " -> " + sortida + ": result " + std::to_string(r) + ", " +
                              testing::PrintToString(Caixes()) + "\n";
            }
            return errors;
        });
}

// Zeros that end an arithmetic-coded scan's data carry nothing: that decoder reads zeros once its
// data end, so they are the same as no bytes. Moved before the EOI marker, in one stream, in the
// last scan of a progressive one or in each strip, they do not let a frame of a few bytes through.
TEST_F(JpegConversioTest, ZerosEndingArithmeticScanDataAreNoDataOfIt)
{
    Pixels16x8("c.ppm");
    const auto amb_zeros = [](std::string bytes, size_t zeros)
    {
        bytes.insert(bytes.size() - 2, std::string(zeros, '\0'));
        return bytes;
    };
    const std::string sequencial = Cjpeg({"-arithmetic", "-grayscale"}, "c.ppm", "a.jpg");
    const std::string progressiu = Cjpeg({"-arithmetic", "-grayscale", "-progressive"}, "c.ppm", "p.jpg");
    // 1024 x 1024: 16 384 blocks, which 256 bytes would carry at 64 a byte.
    EscriuBytes("pla.jpg", amb_zeros(AmbFotograma(sequencial, 1024, 1024), 300));
    EscriuBytes("progressiu.jpg", amb_zeros(AmbFotograma(progressiu, 1024, 1024), 300));
    // Four strips of 1024 x 512: 8 192 blocks each, 32 768 in all.
    EscriuFranges(Nom("franges.jpg"),
                  std::vector<std::string>(4, amb_zeros(AmbFotograma(sequencial, 1024, 512), 150)), 2048,
                  512);
    RefusatsAbansDeLaFeina({{"pla.jpg", "o.bmp"}, {"progressiu.jpg", "o.img"}, {"franges.jpg", "o.bmp"}});
}

// An arithmetic-coded image whose last rows are flat: its encoder leaves out the zeros that would
// end its data, and the decoder, having met the end of the data, makes the rows left from the
// zeros it then reads in their stead, as that coding means it to. A stream cut short and closed
// with an EOI marker is decoded the same way, so nothing tells it from this one; this one
// converts as djpeg decodes it.
TEST_F(JpegConversioTest, AnArithmeticStreamMayEndBeforeItsLastRows)
{
    std::string px;
    uint32_t x = 777;
    for (int i = 0; i < 64 * 256; i++)
    {
        x = x * 1103515245u + 12345u;
        px += i < 64 * 64 ? static_cast<char>(x >> 24) : '\xFF';
    }
    EscriuBytes("g.pgm", "P5\n64 256\n255\n" + px);
    Cjpeg({"-arithmetic"}, "g.pgm", "a.jpg");
    // The row after which the decoder has met the end of the data.
    const std::string nom = Nom("a.jpg");
    FILE *f = ObreFitxer(nom.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    LECTOR_JPEG_FRANGES *l = ObreLecturaJPEGFranges(f, nom.c_str());
    ASSERT_NE(nullptr, l);
    std::vector<uint8_t> fila(64);
    int32_t final = -1;
    for (int32_t y = 0; y < 256 && final < 0; y++)
    {
        ASSERT_EQ(0, LlegeixFilaEntrellacadaJPEGFranges(l, fila.data(), y)) << y;
        if (l->info.unread_marker) final = y;
    }
    TancaLecturaJPEGFranges(l);
    fclose(f);
    ASSERT_GE(final, 64);
    EXPECT_LT(final, 128);
    ASSERT_EQ(0, AImatge(nom, Nom("a.img"), 0)) << testing::PrintToString(Caixes());
    EXPECT_TRUE(Djpeg({}, "a.jpg") == FilesIMG("a.img", 64, 256));
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}

// A GIF of w x h whose data give one pixel and end, then `farciment` bytes after its trailer,
// which its size check counts as data: enough, and an interlaced image of that size is held.
std::string GifDeclarat(uint16_t w, uint16_t h, bool entrellacat, size_t farciment)
{
    std::string s("GIF89a\x01\x00\x01\x00\x00\x00\x00,\x00\x00\x00\x00", 18);
    s += {static_cast<char>(w), static_cast<char>(w >> 8), static_cast<char>(h), static_cast<char>(h >> 8),
          entrellacat ? '\x40' : '\0'};
    return s + std::string("\x02\x02\x44\x01\x00;", 6) + std::string(farciment, '\0');
}

// A compression's whole-image stores, libjpeg's coefficients (optimised or progressive output)
// and an interlaced GIF's image, take at most the memory a decompressor may: beyond it the
// conversion is refused with message 264 before they are reserved, and the older output stays.
// Coefficients of 16384 x 12000 in colour (4:2:0, 590 MB) or of 65500 x 4200 in grey (550 MB);
// an interlaced image of 65500 x 8300 (544 MB) into a plain JPEG, a banded one or a GIF; and
// the two together past the cap, neither alone: an image of 197 MB and its grey coefficients of
// 393 MB.
TEST_F(JpegConversioTest, CompressionStoresBeyondTheCapAreRefusedBeforeTheyAreReserved)
{
    EscriuBytes("pla.gif", GifDeclarat(16384, 12000, false, 0));
    EscriuBytes("ample.gif", GifDeclarat(65500, 4200, false, 0));
    EscriuBytes("entrellacat.gif", GifDeclarat(65500, 8300, true, 200000));
    EscriuBytes("entrellacat_petit.gif", GifDeclarat(16384, 12000, true, 80000));
    const struct
    {
        const char *entrada, *sortida;
        uint32_t opcions;
        int32_t files_franja;
    } casos[] = {
        {"pla.gif", "o.jpg", CONVERSIO_JPEG_OPTIMITZA, 0},
        {"pla.gif", "o.jpg", CONVERSIO_JPEG_PROGRESSIU, 0},
        {"ample.gif", "o.jpg", CONVERSIO_JPEG_GRIS | CONVERSIO_JPEG_PROGRESSIU, 0},
        {"entrellacat.gif", "o.jpg", 0, 0},
        {"entrellacat.gif", "o.jpg", 0, 16},
        {"entrellacat.gif", "o.gif", 0, 0},
        {"entrellacat_petit.gif", "o.jpg", CONVERSIO_JPEG_GRIS | CONVERSIO_JPEG_OPTIMITZA, 0},
    };
    EnUnFillLimitat(
        [&]
        {
            std::string errors;
            for (const auto &c : casos)
            {
                EscriuBytes(c.sortida, "older");
                KxGravadoraBuida();
                const int r = AJPEG(Nom(c.sortida), Nom(c.entrada), c.opcions | CONVERSIO_JPEG_SENSE_REL,
                                    c.files_franja);
                const std::vector<std::string> esperat = {DonaTextMissatge(msg_general::No_mem)};
                if (r != 1 || Caixes() != esperat || Bytes(c.sortida) != "older")
                    errors += std::string(c.entrada) + " -> " + c.sortida + " " + std::to_string(c.opcions) +
                              "/" + std::to_string(c.files_franja) + ": result " + std::to_string(r) + ", " +
                              testing::PrintToString(Caixes()) + "\n";
            }
            return errors;
        });
}
} // namespace
} // namespace kxformats
