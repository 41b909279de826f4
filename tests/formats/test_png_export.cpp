// Raster bands exported to PNG: decoded by Pillow, checked by pngcheck, the PNG's ".rel" read back
// and its world file read by gdalinfo.
#include "formats_fixture.h"

#include "formats/png_export.h"
#include "general/file_system.h"
#include "img/raster_bands.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"

#include <array>
#include <cstring>
#include <fstream>

namespace kxformats
{
namespace
{
class PngExportTest : public FormatsTest
{
  protected:
    void EscriuText(const std::string &fitxer, const std::string &text) const
    {
        std::ofstream(dir / fitxer, std::ios::binary) << text;
    }
    // A layer of 4 x 2 cells over the band files given as (name, type, extra keys of its section).
    void Capa(const std::vector<std::array<std::string, 3>> &bandes, const std::string &rel = "capaI.rel")
    {
        EscriuText(rel, TextCapaBandes(4, 2, bandes));
    }
    // Pillow's RGBA bytes of the PNG, after pngcheck passed it.
    std::string Rgba(const std::string &png) const
    {
        Eina({"pngcheck", "-q", P(png)});
        Eina({"/usr/bin/python3", "-c",
              "import sys; from PIL import Image; im = Image.open(sys.argv[1]); assert im.mode == 'RGBA', "
              "im.mode; "
              "open(sys.argv[2], 'wb').write(im.tobytes())",
              P(png), P("rgba.bin")});
        return KxLlegeixFitxerProva(dir / "rgba.bin");
    }
    static std::string Px(std::initializer_list<int> v)
    {
        std::string s;
        for (int x : v)
            s += static_cast<char>(x);
        return s;
    }
    static std::string Bytes(std::initializer_list<int> v) { return Px(v); }
};

const std::string BLANC = std::string("\xff\xff\xff\x00", 4);

TEST_F(PngExportTest, GreyRenderingLeavesNodataTransparentAndWritesARelOfThreeBands)
{
    Capa({{"g.img", "byte", "NODATA=0\n"}});
    EscriuText("g.img", Bytes({0, 17, 255, 0, 1, 2, 3, 0}));
    const std::string png = Nom("g.png");
    ASSERT_EQ(0, ExportaRasterAPNG(png.c_str(), Nom("g.img").c_str(), nullptr, nullptr, 2.9e+301, -2.9e+301,
                                   "pgw", 0));
    const std::string rgba = Rgba("g.png");
    EXPECT_EQ(BLANC + Px({17, 17, 17, 255, 255, 255, 255, 255}) + BLANC +
                  Px({1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255}) + BLANC,
              rgba);
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(0u, LlegeixMetaDades(png.c_str(), &md, nullptr, 0) & MD_LLEGIDA_NO_USABLE)
        << testing::PrintToString(Caixes());
    const CONJUNT_BANDES *c = static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula);
    ASSERT_EQ(3u, c->n_bandes);
    const char *noms[3] = {"Red", "Green", "Blue"};
    for (uint32_t k = 0; k < 3; k++)
    {
        EXPECT_EQ(k, c->bandes[k].canal);
        EXPECT_EQ(0.0, c->bandes[k].estadistiques.minim);
        EXPECT_EQ(255.0, c->bandes[k].estadistiques.maxim);
        EXPECT_STREQ(noms[k], c->bandes[k].descriptor[0]);
    }
    AlliberaMetaDades(md);
    const std::string info = Eina({"gdalinfo", P("g.png")});
    EXPECT_NE(std::string::npos, info.find("Upper Left  (    1000.000,     520.000)")) << info;
    EXPECT_NE(std::string::npos, info.find("Lower Right (    1040.000,     500.000)")) << info;
}

TEST_F(PngExportTest, PaletteRenderingPaintsOnlyKeysOfThePalette)
{
    EscriuText("p.p25", "0 10 20 30\r\n1 40 50 60\r\n5 70 80 90\r\n");
    // A text palette's keys are its entries' positions: 0, 1 and 2 here; the other values stay
    // transparent. Real band: clamped, truncated.
    Capa({{"b.img", "byte", ""}});
    EscriuText("b.img", Bytes({0, 1, 2, 3, 4, 5, 6, 7}));
    const std::string png = Nom("p.png");
    ASSERT_EQ(0, ExportaRasterAPNG(png.c_str(), Nom("b.img").c_str(), Nom("p.p25").c_str(), nullptr, 1, 0,
                                   nullptr, EXPORTA_PNG_SENSE_LLINATGE));
    EXPECT_EQ(Px({10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255}) + BLANC + BLANC + BLANC + BLANC + BLANC,
              Rgba("p.png"));

    Capa({{"r.img", "real", "NODATA=-9\nmin=0\nmax=255\n"}}, "realI.rel");
    const float v[8] = {300.0f, -3.0f, 5.9f, 1.2f, -9.0f, 0.5f, 5.0f, 2.0f};
    std::ofstream(dir / "r.img", std::ios::binary).write(reinterpret_cast<const char *>(v), sizeof v);
    ASSERT_EQ(0, ExportaRasterAPNG(png.c_str(), Nom("r.img").c_str(), Nom("p.p25").c_str(), nullptr, 1, 0,
                                   nullptr, EXPORTA_PNG_SENSE_LLINATGE))
        << testing::PrintToString(Caixes());
    // 300 -> 255 and 5.9 -> 5 have no entry; -3 -> 0; -9 is NODATA.
    EXPECT_EQ(BLANC + Px({10, 20, 30, 255}) + BLANC + Px({40, 50, 60, 255}) + BLANC + Px({10, 20, 30, 255}) +
                  BLANC + Px({70, 80, 90, 255}),
              Rgba("p.png"));
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}

TEST_F(PngExportTest, PaletteScalingOfARealBand)
{
    // Entry k of the palette is (k, 255 - k, 7): the colour tells the index the value took.
    std::string paleta;
    for (int k = 0; k < 256; k++)
        paleta += std::to_string(k) + " " + std::to_string(k) + " " + std::to_string(255 - k) + " 7\r\n";
    EscriuText("p.p25", paleta);
    Capa({{"r.img", "real", "NODATA=-9\nmin=0\nmax=127\n"}});
    const float v[8] = {300.0f, -3.0f, 12.9f, 100.0f, 254.5f, -9.0f, 0.0f, 255.0f};
    std::ofstream(dir / "r.img", std::ios::binary).write(reinterpret_cast<const char *>(v), sizeof v);
    struct Cas
    {
        double minim, maxim;
        std::array<int, 8> index; // -1: transparent
    };
    const Cas casos[] = {
        // The band's own range 0..127 and the NODATA colour: 128 values over 256 colours.
        {-2.9e+301, 2.9e+301, {255, 0, 25, 200, 255, -1, 0, 255}},
        // The range given: 300 gives the last colour, -3 the first.
        {-3, 300, {255, 0, 13, 86, 216, -1, 2, 217}},
        // A minimum above the maximum: values as they are, clamped and truncated.
        {1, 0, {255, 0, 12, 100, 254, -1, 0, 255}},
    };
    const std::string png = Nom("p.png");
    for (const Cas &c : casos)
    {
        ASSERT_EQ(0, ExportaRasterAPNG(png.c_str(), Nom("r.img").c_str(), Nom("p.p25").c_str(), nullptr, c.minim,
                                       c.maxim, nullptr, EXPORTA_PNG_SENSE_LLINATGE))
            << testing::PrintToString(Caixes());
        std::string esperat;
        for (int k : c.index)
            esperat += k < 0 ? BLANC : Px({k, 255 - k, 7, 255});
        EXPECT_EQ(esperat, Rgba("p.png")) << c.minim << " " << c.maxim;
    }
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}

TEST_F(PngExportTest, RgbRenderingAndRefusalsThatKeepTheOldFile)
{
    Capa({{"r.img", "byte", "NODATA=0\n"},
          {"v.img", "byte", ""},
          {"a.img", "byte", ""},
          {"d.img", "integer", ""}});
    EscriuText("r.img", Bytes({0, 1, 2, 3, 4, 5, 6, 7}));
    EscriuText("v.img", Bytes({10, 11, 12, 13, 14, 15, 16, 17}));
    EscriuText("a.img", Bytes({20, 21, 22, 23, 24, 25, 26, 27}));
    EscriuText("d.img", std::string(16, '\x01'));
    const std::string png = Nom("c.png");
    ASSERT_EQ(0, ExportaRasterAPNG(png.c_str(), Nom("r.img").c_str(), Nom("v.img").c_str(),
                                   Nom("a.img").c_str(), 0, 0, nullptr, 0));
    std::string esperat = BLANC;
    for (int i = 1; i < 8; i++)
        esperat += Px({i, 10 + i, 20 + i, 255});
    EXPECT_EQ(esperat, Rgba("c.png"));
    const std::string abans = KxLlegeixFitxerProva(dir / "c.png");
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());

    // A band that is not byte for colours or grey, a file outside the layer, a damaged row.
    EXPECT_EQ(1, ExportaRasterAPNG(png.c_str(), Nom("r.img").c_str(), Nom("d.img").c_str(),
                                   Nom("a.img").c_str(), 0, 0, nullptr, 0));
    EXPECT_EQ(1, ExportaRasterAPNG(png.c_str(), Nom("d.img").c_str(), nullptr, nullptr, 0, 0, nullptr, 0));
    EscriuText("v.img", Bytes({10, 11, 12}));
    EXPECT_EQ(1, ExportaRasterAPNG(png.c_str(), Nom("r.img").c_str(), Nom("v.img").c_str(),
                                   Nom("a.img").c_str(), 0, 0, nullptr, 0));
    // The row reader's message, then the file's.
    EXPECT_EQ(4u, Caixes().size()) << testing::PrintToString(Caixes());
    EXPECT_TRUE(abans == KxLlegeixFitxerProva(dir / "c.png"));
    size_t png_fitxers = 0;
    for (const auto &e : fs::directory_iterator(dir))
        png_fitxers += e.is_regular_file() && e.path().filename().string().find("c.png") != std::string::npos;
    EXPECT_EQ(1u, png_fitxers);
}
} // namespace
} // namespace kxformats
