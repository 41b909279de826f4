#include "dib_fixture.h"

#include "general/message_boxes.h"
#include "img/dib_transforms.h"
#include "win32/dib_bitmaps.h"

#include <filesystem>
#include <sstream>

namespace
{
using namespace kximg;

class DIBLayout : public DIBTest
{
  protected:
    // A ".bmp" file of the 14-byte header followed by the DIB bytes as given.
    void EscriuBMP(const std::string &nom, const std::vector<uint8_t> &dib)
    {
        std::vector<uint8_t> b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
        b.insert(b.end(), dib.begin(), dib.end());
        EscriuBytes(nom, b);
    }
    static std::vector<uint8_t> Capcalera(int32_t w, int32_t h, uint16_t bits, uint32_t comp, uint32_t usats)
    {
        std::vector<uint8_t> c(40, 0);
        EscriuDWordDIB(c.data(), 0, 40);
        EscriuDWordDIB(c.data(), 4, static_cast<uint32_t>(w));
        EscriuDWordDIB(c.data(), 8, static_cast<uint32_t>(h));
        EscriuWordDIB(c.data(), 12, 1);
        EscriuWordDIB(c.data(), 14, bits);
        EscriuDWordDIB(c.data(), 16, comp);
        EscriuDWordDIB(c.data(), 32, usats);
        return c;
    }
    // Pixels of a file as Pillow reads them, top row first, one "rrggbb" a pixel.
    std::string PixelsPillow(const std::string &nom) { return PixelsPillow(std::vector<std::string>{nom})[0]; }
    // The same for several files, read by one Python run: one line a file.
    std::vector<std::string> PixelsPillow(const std::vector<std::string> &noms)
    {
        std::string py = "from PIL import Image\nfor n in [";
        for (const std::string &n : noms)
            py += "'" + n + "', ";
        py += "]:\n    im = Image.open(n).convert('RGB')\n"
              "    print(im.size[0], im.size[1], ''.join('%02x%02x%02x' % p for p in im.getdata()))\n";
        std::istringstream sortida(Python(py));
        std::vector<std::string> r;
        std::string linia;
        while (std::getline(sortida, linia))
            r.push_back(linia + "\n");
        r.resize(noms.size());
        return r;
    }
    // The same pixels from our reader, through the conversion to 24 bits when needed.
    std::string PixelsNostres(const std::string &nom)
    {
        void *dib = LlegeixFitxerBMPaDIB(Nom(nom).c_str(), GMEM_MOVEABLE);
        if (!dib) return "null";
        void *d24 = dib;
        if (LlegeixDWordDIB(dib, 0) == 12)
        {
            // Core headers: the layer's bitmap maker reads them.
            HBITMAP h = CreaBitmapDesDeBMP(nullptr, Nom(nom).c_str(), GMEM_MOVEABLE);
            AlliberaGlobal(dib);
            int w = 0, a = 0;
            std::vector<COLORREF> px;
            if (!KxPixelsBitmap(h, &w, &a, &px)) return "no bitmap";
            DeleteObject(h);
            std::ostringstream o;
            o << w << " " << a << " ";
            char buf[8];
            for (COLORREF c : px)
            {
                snprintf(buf, sizeof buf, "%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
                o << buf;
            }
            o << "\n";
            return o.str();
        }
        if (LlegeixWordDIB(dib, 14) != 24) d24 = ConverteixDIBa24Bits(dib, GMEM_MOVEABLE);
        if (!d24)
        {
            AlliberaGlobal(dib);
            return "no conversion";
        }
        std::ostringstream o;
        int32_t w = Amplada(d24), h = Alcada(d24);
        o << w << " " << h << " ";
        char buf[8];
        for (int32_t y = h - 1; y >= 0; --y)
            for (int32_t x = 0; x < w; ++x)
            {
                snprintf(buf, sizeof buf, "%06x", Pixel24(d24, x, y));
                o << buf;
            }
        o << "\n";
        if (d24 != dib) AlliberaGlobal(d24);
        AlliberaGlobal(dib);
        return o.str();
    }
    // The pixels of the bitmap the Windows layer makes from a file: "WxH rrggbb...", top row first.
    std::string PixelsBitmap(const std::string &nom)
    {
        HBITMAP h = CreaBitmapDesDeBMP(nullptr, Nom(nom).c_str(), GMEM_MOVEABLE);
        int w = 0, a = 0;
        std::vector<COLORREF> px;
        if (!h || !KxPixelsBitmap(h, &w, &a, &px)) return std::string("no bitmap");
        DeleteObject(h);
        std::string r = std::to_string(w) + "x" + std::to_string(a);
        char buf[8];
        for (COLORREF c : px)
        {
            snprintf(buf, sizeof buf, " %02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
            r += buf;
        }
        return r;
    }
};

TEST_F(DIBLayout, RowWidthsPaletteCountsAndTruncation)
{
    struct
    {
        uint32_t columnes;
        uint8_t bits;
        uint32_t bytes;
    } files[] = {{33, 1, 8},  {33, 4, 20}, {33, 8, 36}, {33, 24, 100},
                 {4, 24, 12}, {1, 1, 4},   {33, 16, 0}, {0x80000000u, 24, 0}};
    for (auto f : files)
        EXPECT_EQ(f.bytes, AmpladaFilaDIB(f.columnes, f.bits)) << f.columnes << " " << int(f.bits);
    EXPECT_EQ(6u, AmpladaFilaBitmap1Bit(33));
    EXPECT_EQ(2u, AmpladaFilaBitmap1Bit(9));
    EXPECT_EQ(8, TruncaMultiple8(13));
    EXPECT_EQ(-8, TruncaMultiple8(-13));
    EXPECT_EQ(16, TruncaMultiple8(16));

    struct
    {
        uint16_t bits;
        uint32_t usats, importants;
        uint16_t colors;
    } paletes[] = {{8, 0, 0, 256}, {8, 20, 0, 20}, {8, 0, 16, 16}, {24, 0, 0, 0},
                   {1, 0, 0, 2},   {4, 0, 0, 16},  {24, 3, 0, 3}};
    for (auto p : paletes)
    {
        std::vector<uint8_t> c = Capcalera(3, 3, p.bits, 0, p.usats);
        EscriuDWordDIB(c.data(), 36, p.importants);
        EXPECT_EQ(p.colors, NombreColorsPaletaDIB(c.data())) << p.bits << " " << p.usats;
        EXPECT_EQ(4u * p.colors, MidaPaletaDIB(c.data()));
    }
    const uint8_t core[12] = {12, 0, 0, 0, 5, 0, 5, 0, 1, 0, 4, 0};
    EXPECT_EQ(16, NombreColorsPaletaDIB(core));
    EXPECT_EQ(48u, MidaPaletaDIB(core));
}

TEST_F(DIBLayout, FilesMadeByImageMagickAndNetpbmReadAsPillowReadsThem)
{
    // Written by tests/data/dib/make_files.py (ImageMagick's convert and netpbm): making them here
    // would cost the test seconds.
    for (const char *n : {"t24", "p8", "r8", "os2", "n1", "n4", "n8", "n24", "nos2"})
        std::filesystem::copy_file(std::string(KX_TEST_DATA) + "/dib/" + n + ".bmp", dir / (std::string(n) + ".bmp"));
    const std::vector<std::string> fitxers = {"t24.bmp", "p8.bmp", "r8.bmp",  "os2.bmp",
                                              "n1.bmp",  "n8.bmp", "n24.bmp", "nos2.bmp"};
    const std::vector<std::string> pillows = PixelsPillow(fitxers);
    for (size_t i = 0; i < fitxers.size(); i++)
    {
        const std::string &f = fitxers[i], &pillow = pillows[i];
        ASSERT_EQ(0u, pillow.find("13 7 ")) << f << pillow;
        EXPECT_EQ(pillow, PixelsNostres(f)) << f;
    }
    // A 4-bit file is read into a DIB; its conversion is not offered.
    void *dib = LlegeixFitxerBMPaDIB(Nom("n4.bmp").c_str(), GMEM_MOVEABLE);
    ASSERT_NE(nullptr, dib);
    EXPECT_EQ(4, LlegeixWordDIB(dib, 14));
    EXPECT_EQ(nullptr, ConverteixDIBa24Bits(dib, GMEM_MOVEABLE));
    AlliberaGlobal(dib);
    EsperaMissatges({msg_general::Encara_no_implementat});
    uint32_t c = 0, f = 0;
    double rx = -1, ry = -1;
    EXPECT_EQ(0, LlegeixCapcaleraBMP(Nom("nos2.bmp").c_str(), &c, &f, &rx, &ry));
    EXPECT_EQ(13u, c);
    EXPECT_EQ(7u, f);
    EXPECT_EQ(0, rx + ry);
    EXPECT_EQ(0u, KxNombreBlocsGlobals());
}

TEST_F(DIBLayout, WrittenFilesAreReadByPillowAndIdentify)
{
    void *dib = DIB24Gradient(5, 3);
    ASSERT_EQ(0, EscriuDIBaBMP(Nom("g.bmp").c_str(), dib));
    uint32_t c = 0, f = 0;
    double rx = 0, ry = 0;
    ASSERT_EQ(0, DonaMidaImatgeBMP(Nom("g.bmp").c_str(), &c, &f, &rx, &ry));
    EXPECT_EQ(5u, c);
    EXPECT_EQ(3u, f);
    EXPECT_EQ(96, rx);
    EXPECT_EQ(96, ry);
    EXPECT_EQ(0, LlegeixCapcaleraBMP(Nom("g.bmp").c_str(), nullptr, nullptr, nullptr, nullptr));
    std::string esperat = "5 3 ";
    char buf[8];
    for (int y = 2; y >= 0; --y)
        for (int x = 0; x < 5; ++x)
        {
            snprintf(buf, sizeof buf, "%06x", Pixel24(dib, x, y));
            esperat += buf;
        }
    std::string dpi = Python("from PIL import Image\nprint(Image.open('g.bmp').info.get('dpi'))\n");
    EXPECT_EQ(0u, dpi.find("(96")) << dpi;
    if (std::filesystem::exists("/usr/bin/identify"))
    {
        EXPECT_EQ("5x3 8 96x96\n",
                  Executa("/usr/bin/identify -units PixelsPerInch -format "
                          "'%wx%h %z %[fx:round(resolution.x)]x%[fx:round(resolution.y)]\\n' '" +
                          (dir / "g.bmp").string() + "'"));
    }

    // Header and rows apart; a size-of-rows field of 0 still writes the rows.
    const uint8_t *d = static_cast<const uint8_t *>(dib);
    std::vector<uint8_t> cap(d, d + 40);
    EscriuDWordDIB(cap.data(), 20, 0);
    ASSERT_EQ(0, EscriuCapcaleraIBitsBMP(Nom("h.bmp").c_str(), cap.data(), d + 40));
    EXPECT_EQ(Bytes("g.bmp").size(), Bytes("h.bmp").size());
    // Both files read by one Python run.
    EXPECT_EQ(std::vector<std::string>(2, esperat + "\n"), PixelsPillow(std::vector<std::string>{"g.bmp", "h.bmp"}));
    AlliberaGlobal(dib);
    EXPECT_TRUE(Caixes().empty());

    // An 8-bit DIB with its colour table, read back whole.
    void *p8 = DIB(3, 2, 8, {0x0000FF, 0x00FF00}, {0, 1, 9, 0, 1, 0, 0, 0});
    ASSERT_EQ(0, EscriuDIBaBMP(Nom("p.bmp").c_str(), p8));
    void *llegit = LlegeixFitxerBMPaDIB(Nom("p.bmp").c_str(), GMEM_FIXED);
    ASSERT_NE(nullptr, llegit);
    EXPECT_EQ(0, memcmp(p8, llegit, 40 + 8 + 8));
    EXPECT_EQ("3 2 00ff000000ff0000ff0000ff00ff00ffffff\n", PixelsNostres("p.bmp"));
    AlliberaGlobal(llegit);
    AlliberaGlobal(p8);
}

// Uncompressed rows are written whole whatever the size-of-rows field says, and a field that is
// not 0 is written as their byte count: the copy reads back as the DIB.
TEST_F(DIBLayout, UncompressedRowsAreWrittenWholeWhateverTheSizeField)
{
    const std::vector<uint8_t> filesBGR = {0x10, 0x20, 0x30, 0x00, 0x40, 0x50, 0x60, 0x00};
    for (const auto &[camp, escrit] :
         std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {6, 8}, {8, 8}, {100, 8}})
    {
        SCOPED_TRACE(camp);
        std::vector<uint8_t> d = Capcalera(1, 2, 24, BI_RGB, 0);
        EscriuDWordDIB(d.data(), 20, camp);
        d.insert(d.end(), filesBGR.begin(), filesBGR.end());
        EscriuBMP("original.bmp", d);
        void *dib = LlegeixFitxerBMPaDIB(Nom("original.bmp").c_str(), GMEM_MOVEABLE);
        ASSERT_NE(nullptr, dib);
        ASSERT_EQ(0, EscriuDIBaBMP(Nom("copia.bmp").c_str(), dib));
        const auto copia = Bytes("copia.bmp");
        ASSERT_EQ(62u, copia.size());
        EXPECT_EQ(62u, LlegeixDWordDIB(copia.data(), 2));
        EXPECT_EQ(escrit, LlegeixDWordDIB(copia.data(), 14 + 20));
        void *altra = LlegeixFitxerBMPaDIB(Nom("copia.bmp").c_str(), GMEM_MOVEABLE);
        ASSERT_NE(nullptr, altra);
        EXPECT_EQ(0, memcmp(static_cast<uint8_t *>(dib) + 40, static_cast<uint8_t *>(altra) + 40, 8));
        AlliberaGlobal(altra);
        AlliberaGlobal(dib);
    }
    EXPECT_TRUE(Caixes().empty());
}

// A header of 36 to 39 bytes ends before the important-colours field: what lies there is the
// colour table (here a first entry of blue 100), which once sized the table at 100 colours, so that
// the rows were taken from the middle of the table (or the file refused when nothing followed the
// rows). 13 x 7, 8 bits, 16 colours used, stored and run-length coded rows, with and without bytes
// after them: the table keeps its 16 entries and every pixel its colour, in the Windows layer's
// bitmap and in the copy that Pillow reads.
TEST_F(DIBLayout, TheColourCountOfAShortHeaderComesFromItsOwnFieldsOnly)
{
    const int32_t w = 13, h = 7;
    std::vector<uint8_t> taula;
    for (uint32_t i = 0; i < 16; i++)
        for (uint8_t b :
             {static_cast<uint8_t>(i == 0 ? 100 : 16 * i), static_cast<uint8_t>(i == 0 ? 0 : 255 - 9 * i),
              static_cast<uint8_t>(i == 0 ? 0 : 13 * i + 1), uint8_t{0}})
            taula.push_back(b);
    auto Index = [](int32_t x, int32_t y) { return static_cast<uint8_t>((x + 3 * y) % 16); };
    std::vector<uint8_t> guardades, codis;
    for (int32_t y = 0; y < h; y++)
    {
        codis.insert(codis.end(), {0, static_cast<uint8_t>(w)});
        for (int32_t x = 0; x < 16; x++)
        {
            if (x < w) codis.push_back(Index(x, y));
            guardades.push_back(x < w ? Index(x, y) : 0);
        }
        codis.insert(codis.end(), {0, 0, 0});
    }
    codis.insert(codis.end(), {0, 1});
    // Pillow's reading of the copies, and the Windows layer's bitmap: top row first.
    std::string esperat = std::to_string(w) + " " + std::to_string(h) + " ";
    std::string bitmap = std::to_string(w) + "x" + std::to_string(h);
    char buf[8];
    for (int32_t y = h; y-- > 0;)
        for (int32_t x = 0; x < w; x++)
        {
            const uint8_t *e = &taula[4 * Index(x, y)];
            snprintf(buf, sizeof buf, "%02x%02x%02x", e[2], e[1], e[0]);
            esperat += buf;
            bitmap += std::string(" ") + buf;
        }
    struct CAS
    {
        const char *nom;
        uint32_t compressio;
        size_t farciment;
    };
    std::vector<std::string> copies;
    for (const CAS &c : {CAS{"guardat", BI_RGB, 0}, CAS{"guardat_farcit", BI_RGB, 1024},
                         CAS{"rle8", BI_RLE8, 0}, CAS{"rle8_farcit", BI_RLE8, 1024}})
    {
        SCOPED_TRACE(c.nom);
        const std::vector<uint8_t> &pixels = c.compressio == BI_RLE8 ? codis : guardades;
        std::vector<uint8_t> d = Capcalera(w, h, 8, c.compressio, 16);
        d.resize(36);
        EscriuDWordDIB(d.data(), 0, 36);
        EscriuDWordDIB(d.data(), 20, static_cast<uint32_t>(pixels.size()));
        d.insert(d.end(), taula.begin(), taula.end());
        d.insert(d.end(), pixels.begin(), pixels.end());
        d.insert(d.end(), c.farciment, 0);
        const std::string nom = std::string(c.nom) + ".bmp", copia = std::string("copia_") + c.nom + ".bmp";
        EscriuBMP(nom, d);
        void *dib = LlegeixFitxerBMPaDIB(Nom(nom).c_str(), GMEM_MOVEABLE);
        ASSERT_NE(nullptr, dib) << ::testing::PrintToString(Caixes());
        EXPECT_EQ(16, NombreColorsPaletaDIB(dib));
        EXPECT_EQ(64u, MidaPaletaDIB(dib));
        ASSERT_EQ(0, EscriuDIBaBMP(Nom(copia).c_str(), dib));
        AlliberaGlobal(dib);
        EXPECT_EQ(bitmap, PixelsBitmap(nom));
        EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
        // The copy: the 40-byte header, the 16 entries, the rows (without what followed them).
        const std::vector<uint8_t> escrit = Bytes(copia);
        ASSERT_EQ(14 + 40 + 64 + pixels.size(), escrit.size());
        EXPECT_EQ(16u, LlegeixDWordDIB(escrit.data(), 14 + 32));
        EXPECT_EQ(0u, LlegeixDWordDIB(escrit.data(), 14 + 36));
        copies.push_back(copia);
    }
    EXPECT_EQ(std::vector<std::string>(copies.size(), esperat + "\n"), PixelsPillow(copies));
    EXPECT_EQ(0u, KxNombreBlocsGlobals());
}

// Run-length rows carry no length but their size field, which may be 0 or smaller than the codes:
// such a DIB is read, and its copy holds every code up to the end of the image, its size field
// their byte count. A field that covers the codes and lies in the block is kept as it is.
TEST_F(DIBLayout, RunLengthRowsAreWrittenWholeWhateverTheSizeField)
{
    // 3 x 2, red and green: the bottom row a run of green, the top a literal red, green, red.
    const std::vector<uint8_t> rle8 = {3, 1, 0, 0, 0, 3, 0, 1, 0, 0, 0, 0, 0, 1};
    const std::vector<uint8_t> rle4 = {3, 0x11, 0, 0, 0, 3, 0x01, 0x00, 0, 0, 0, 1};
    struct CAS
    {
        uint16_t bits;
        uint32_t camp;    // size field of the original
        size_t farciment; // bytes after the codes
        uint32_t camp_copia;
    };
    const CAS casos[] = {{8, 0, 0, 14},  {8, 7, 0, 14},  {8, 14, 0, 14}, {8, 0, 6, 14},
                         {8, 20, 6, 20}, {8, 21, 6, 14}, {4, 0, 0, 12},  {4, 6, 2, 12}};
    const std::string esperat = "3 2 ff000000ff00ff000000ff0000ff0000ff00\n";
    std::vector<std::string> noms;
    for (size_t i = 0; i < std::size(casos); i++)
    {
        const CAS &c = casos[i];
        SCOPED_TRACE(i);
        const std::vector<uint8_t> &codis = c.bits == 8 ? rle8 : rle4;
        std::vector<uint8_t> d = Capcalera(3, 2, c.bits, c.bits == 8 ? BI_RLE8 : BI_RLE4, 2);
        EscriuDWordDIB(d.data(), 20, c.camp);
        for (uint8_t b : {0, 0, 255, 0, 0, 255, 0, 0})
            d.push_back(b);
        d.insert(d.end(), codis.begin(), codis.end());
        d.insert(d.end(), c.farciment, 0);
        const std::string nom = "rle" + std::to_string(i) + ".bmp", copia = "copia_" + nom;
        EscriuBMP(nom, d);
        void *dib = LlegeixFitxerBMPaDIB(Nom(nom).c_str(), GMEM_MOVEABLE);
        ASSERT_NE(nullptr, dib);
        ASSERT_EQ(0, EscriuDIBaBMP(Nom(copia).c_str(), dib));
        AlliberaGlobal(dib);
        const std::vector<uint8_t> escrit = Bytes(copia);
        ASSERT_EQ(14u + 40 + 8 + c.camp_copia, escrit.size());
        EXPECT_EQ(escrit.size(), LlegeixDWordDIB(escrit.data(), 2));
        EXPECT_EQ(c.camp_copia, LlegeixDWordDIB(escrit.data(), 14 + 20));
        EXPECT_EQ(std::vector<uint8_t>(d.begin() + 48, d.begin() + 48 + c.camp_copia),
                  std::vector<uint8_t>(escrit.begin() + 62, escrit.end()));
        noms.push_back(nom);
        noms.push_back(copia);
    }
    EXPECT_EQ(std::vector<std::string>(noms.size(), esperat), PixelsPillow(noms));
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());

    // The rows apart from their header: from a block they are measured within it; elsewhere a
    // field of 0 gives no length, and nothing is written.
    std::vector<uint8_t> cap = Capcalera(3, 2, 8, BI_RLE8, 2);
    for (uint8_t b : {0, 0, 255, 0, 0, 255, 0, 0})
        cap.push_back(b);
    HGLOBAL bloc = GlobalAlloc(GMEM_MOVEABLE, rle8.size());
    uint8_t *apart = static_cast<uint8_t *>(GlobalLock(bloc));
    memcpy(apart, rle8.data(), rle8.size());
    ASSERT_EQ(0, EscriuCapcaleraIBitsBMP(Nom("apart.bmp").c_str(), cap.data(), apart));
    EXPECT_EQ(14u + 40 + 8 + 14, Bytes("apart.bmp").size());
    EXPECT_EQ(esperat, PixelsPillow("apart.bmp"));
    AlliberaGlobal(apart);
    EXPECT_EQ(1, EscriuCapcaleraIBitsBMP(Nom("fora.bmp").c_str(), cap.data(), rle8.data()));
    EsperaMissatges({msg_general::No_es_imatge_BMP});
    EXPECT_FALSE(std::filesystem::exists(dir / "fora.bmp"));

    // A 1-bit DIB marked run-length is read as stored rows, and so written: all of them.
    std::vector<uint8_t> d = Capcalera(3, 2, 1, BI_RLE8, 2);
    for (uint8_t b : {0, 0, 255, 0, 0, 255, 0, 0, 0xA0, 0, 0, 0, 0x40, 0, 0, 0})
        d.push_back(b);
    EscriuBMP("1bit.bmp", d);
    void *dib = LlegeixFitxerBMPaDIB(Nom("1bit.bmp").c_str(), GMEM_MOVEABLE);
    ASSERT_NE(nullptr, dib);
    ASSERT_EQ(0, EscriuDIBaBMP(Nom("copia_1bit.bmp").c_str(), dib));
    AlliberaGlobal(dib);
    const std::vector<uint8_t> copia = Bytes("copia_1bit.bmp");
    EXPECT_EQ(d, std::vector<uint8_t>(copia.begin() + 14, copia.end()));
    EXPECT_EQ("3 2 ff000000ff00ff000000ff00ff000000ff00\n", PixelsNostres("copia_1bit.bmp"));
    EXPECT_EQ(0u, KxNombreBlocsGlobals());
}

// The header reader takes the resolutions only from a header that holds them: after a shorter
// one the same bytes are its colour table. A file of such a header may be shorter than 40 bytes of
// header would need.
TEST_F(DIBLayout, TheHeaderReaderReadsOnlyTheHeadersFields)
{
    struct CAS
    {
        uint32_t mida;
        double res_x, res_y;
    };
    for (const CAS &c : {CAS{16, 0, 0}, CAS{24, 0, 0}, CAS{28, 96, 0}, CAS{32, 96, 96}, CAS{40, 96, 96}})
    {
        SCOPED_TRACE(c.mida);
        // 1 x 1, 8 bits, 256 entries; 3780 pixels a metre at bytes 24 and 28, header or table.
        std::vector<uint8_t> d = Capcalera(1, 1, 8, BI_RGB, 0);
        d.resize(std::max<uint32_t>(c.mida, 32));
        EscriuDWordDIB(d.data(), 0, c.mida);
        EscriuDWordDIB(d.data(), 24, 3780);
        EscriuDWordDIB(d.data(), 28, 3780);
        d.resize(c.mida + 1024 + 4);
        EscriuBMP("res.bmp", d);
        uint32_t col = 0, fil = 0;
        double rx = -1, ry = -1;
        ASSERT_EQ(0, LlegeixCapcaleraBMP(Nom("res.bmp").c_str(), &col, &fil, &rx, &ry));
        EXPECT_EQ(1u, col);
        EXPECT_EQ(1u, fil);
        EXPECT_EQ(c.res_x, rx);
        EXPECT_EQ(c.res_y, ry);
    }
    // 16 bytes of header and one 24-bit pixel: 34 bytes, read by both readers.
    std::vector<uint8_t> d = Capcalera(1, 1, 24, BI_RGB, 0);
    d.resize(16 + 4);
    EscriuDWordDIB(d.data(), 0, 16);
    EscriuDWordDIB(d.data(), 16, 0x00302010);
    EscriuBMP("curt.bmp", d);
    uint32_t col = 0, fil = 0;
    EXPECT_EQ(0, LlegeixCapcaleraBMP(Nom("curt.bmp").c_str(), &col, &fil, nullptr, nullptr));
    EXPECT_EQ(1u, col * fil);
    EXPECT_EQ("1x1 302010", PixelsBitmap("curt.bmp"));
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

TEST_F(DIBLayout, UntrustedFilesAreRefused)
{
    std::vector<uint8_t> px(4 * 2, 0);
    std::vector<uint8_t> enorme = Capcalera(0x7FFFFFF0, 2, 24, 0, 0);
    enorme.insert(enorme.end(), px.begin(), px.end());
    EscriuBMP("enorme.bmp", enorme);
    std::vector<uint8_t> colors = Capcalera(2, 2, 8, 0, 65535);
    colors.insert(colors.end(), 2048, 0);
    EscriuBMP("colors.bmp", colors);
    std::vector<uint8_t> curt = Capcalera(16, 16, 24, 0, 0);
    curt.insert(curt.end(), 100, 0);
    EscriuBMP("curt.bmp", curt);
    std::vector<uint8_t> alt = Capcalera(4, 0, 24, 0, 0);
    EscriuBMP("zero.bmp", alt);
    std::vector<uint8_t> bits = Capcalera(4, 4, 7, 0, 0);
    bits.insert(bits.end(), 64, 0);
    EscriuBMP("bits.bmp", bits);
    EscriuBytes("mb.bmp", {'M', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0});
    EscriuBytes("breu.bmp", {'B', 'M', 0, 0});
    for (const char *f :
         {"enorme.bmp", "colors.bmp", "curt.bmp", "zero.bmp", "bits.bmp", "mb.bmp", "breu.bmp"})
    {
        EXPECT_EQ(nullptr, LlegeixFitxerBMPaDIB(Nom(f).c_str(), GMEM_MOVEABLE)) << f;
        EXPECT_EQ(nullptr, CreaBitmapDesDeBMP(nullptr, Nom(f).c_str(), GMEM_MOVEABLE)) << f;
        EsperaMissatges({141, 141});
    }
    // A bad header size gives null without a message; the header reader refuses a short file with 20.
    std::vector<uint8_t> h14(40, 0);
    h14[0] = 14;
    EscriuBMP("h14.bmp", h14);
    EXPECT_EQ(nullptr, LlegeixFitxerBMPaDIB(Nom("h14.bmp").c_str(), GMEM_MOVEABLE));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(1, LlegeixCapcaleraBMP(Nom("breu.bmp").c_str(), nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(
        std::vector<std::string>{FormataMissatge(msg_general::Error_lectura_s_Corromput, Nom("breu.bmp"))},
        Caixes());
    KxGravadoraBuida();
    EXPECT_EQ(1, LlegeixCapcaleraBMP(Nom("mb.bmp").c_str(), nullptr, nullptr, nullptr, nullptr));
    EsperaMissatges({msg_general::No_es_imatge_BMP});
    EXPECT_EQ(0u, KxNombreBlocsGlobals());
}

TEST_F(DIBLayout, RunLengthRowsStayInsideTheirRowAndTheData)
{
    // Runs longer than the row, then the data end before the image is complete.
    std::vector<uint8_t> d = Capcalera(3, 2, 8, 1, 2);
    for (uint32_t c : {0x0000FFu, 0x00FF00u})
        d.push_back(static_cast<uint8_t>(c)), d.push_back(static_cast<uint8_t>(c >> 8)),
            d.push_back(static_cast<uint8_t>(c >> 16)), d.push_back(0);
    std::vector<uint8_t> llarg = d;
    for (uint8_t b : {200, 1, 0, 0, 0, 3, 1, 0, 1, 0, 0, 1})
        llarg.push_back(b);
    EscriuBMP("llarg.bmp", llarg);
    void *dib = LlegeixFitxerBMPaDIB(Nom("llarg.bmp").c_str(), GMEM_MOVEABLE);
    ASSERT_NE(nullptr, dib);
    void *d24 = ConverteixDIBa24Bits(dib, GMEM_MOVEABLE);
    ASSERT_NE(nullptr, d24);
    EXPECT_EQ(0x00FF00u, Pixel24(d24, 2, 0));
    EXPECT_EQ(0x00FF00u, Pixel24(d24, 0, 1));
    EXPECT_EQ(0x0000FFu, Pixel24(d24, 1, 1));
    EXPECT_EQ(0x00FF00u, Pixel24(d24, 2, 1));
    AlliberaGlobal(d24);
    AlliberaGlobal(dib);
    std::vector<uint8_t> truncat = d;
    for (uint8_t b : {3, 1, 0, 0, 0, 5, 1})
        truncat.push_back(b);
    EscriuBMP("truncat.bmp", truncat);
    dib = LlegeixFitxerBMPaDIB(Nom("truncat.bmp").c_str(), GMEM_MOVEABLE);
    ASSERT_NE(nullptr, dib);
    EXPECT_EQ(nullptr, ConverteixDIBa24Bits(dib, GMEM_MOVEABLE));
    EsperaMissatges({msg_general::No_es_imatge_BMP});
    AlliberaGlobal(dib);
}

TEST_F(DIBLayout, TheMemoryQuestionIsAskedAtMostThreeTimes)
{
    void *dib = DIB24Gradient(40, 40);
    ASSERT_EQ(0, EscriuDIBaBMP(Nom("m.bmp").c_str(), dib));
    AlliberaGlobal(dib);
    KxFixaLimitMemoriaGlobal(1000);
    EXPECT_EQ(nullptr, LlegeixFitxerBMPaDIB(Nom("m.bmp").c_str(), GMEM_MOVEABLE));
    KxFixaLimitMemoriaGlobal(0);
    std::string pregunta = FormataMissatge(msg_general::No_mem_carregar_BMP_lu_Reintentar,
                                           static_cast<unsigned long>(40 + 40 * 120));
    EXPECT_EQ(std::vector<std::string>(3, pregunta), Caixes());
    KxGravadoraBuida();
    EXPECT_NE(std::string::npos, pregunta.find("4840"));
    // Writing to a folder that does not exist.
    dib = DIB24Gradient(2, 2);
    EXPECT_EQ(1, EscriuDIBaBMP(Nom("no/such.bmp").c_str(), dib));
    EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::No_puc_obrir_s, Nom("no/such.bmp"))},
              Caixes());
    AlliberaGlobal(dib);
}

// The bitmap of a file reads its colour table and its run-length codes only inside the bytes the
// file's layout gives them: a table sized by its important colours, a literal run that would go
// past the coded block (both found by fuzzing as heap over-reads).
TEST_F(DIBLayout, BitmapsReadTablesAndRunsOnlyInsideTheirBytes)
{
    auto Pixels = [&](const std::string &nom) { return PixelsBitmap(nom); };
    // 4 bits, no count of used colours, one important: the table holds that one entry (the file
    // has 62 bytes); an index past it is black.
    std::vector<uint8_t> d = Capcalera(2, 1, 4, BI_RGB, 0);
    EscriuDWordDIB(d.data(), 36, 1);
    for (uint8_t b : {0x10, 0x20, 0x30, 0x00, 0x01, 0x00, 0x00, 0x00})
        d.push_back(b);
    EscriuBMP("importants.bmp", d);
    EXPECT_EQ("2x1 302010 000000", Pixels("importants.bmp"));

    // Headers of every length size their table by the one rule, from the fields they hold whole:
    // the important-colours field only in a header of 40 bytes or more (in a shorter one its
    // place holds the table, here a first entry of blue 1). Without colours used these files have
    // 2^bits entries, which they do not hold.
    struct CAS
    {
        uint32_t mida;
        std::string esperat;
    };
    for (const CAS &c : std::vector<CAS>{{16, "no bitmap"},
                                         {24, "no bitmap"},
                                         {36, "no bitmap"},
                                         {38, "no bitmap"},
                                         {39, "no bitmap"},
                                         {40, "2x1 300000 000000"}})
    {
        SCOPED_TRACE(c.mida);
        const std::vector<uint8_t> cap = Capcalera(2, 1, 8, BI_RGB, 0);
        d.assign(std::max<size_t>(c.mida + 8, 40), 0);
        std::copy(cap.begin(), cap.end(), d.begin());
        EscriuDWordDIB(d.data(), 0, c.mida);
        EscriuDWordDIB(d.data(), 36, 1);
        // One entry, red 0x30 where it lies past the field, then the row: indices 0 and 1.
        if (c.mida + 2 >= 40) d[c.mida + 2] = 0x30;
        d[c.mida + 5] = 1;
        EscriuBMP("capcalera.bmp", d);
        EXPECT_EQ(c.esperat, Pixels("capcalera.bmp"));
        EXPECT_EQ(c.esperat == "no bitmap", !Caixes().empty());
        KxGravadoraBuida();
    }

    // Run-length rows: the block handed to the decoder ends right after a literal code of 255.
    d = Capcalera(1, 1, 8, BI_RLE8, 1);
    for (uint8_t b : {0x10, 0x20, 0x30, 0x00})
        d.push_back(b);
    std::vector<uint8_t> codis((1 + 4) * 1 * 4 + 1024, 0);
    codis[codis.size() - 1] = 0xFF;
    d.insert(d.end(), codis.begin(), codis.end());
    EscriuBMP("rle_final.bmp", d);
    EXPECT_EQ("1x1 302010", Pixels("rle_final.bmp"));
    EXPECT_TRUE(Caixes().empty());
}
// Headers shorter than 20 bytes have no compression field: a 1 at offset 16 (of the colour table
// after 16 bytes: a first entry of blue 1) is not BI_RLE8. Taken as run-length rows, a 64 x 64
// image of 2 bytes of pixels (a file of 1,056 bytes) was accepted and drawn from zeros; its rows
// are stored ones, which the file does not hold. With its rows, the library and the Windows layer
// read the same image.
TEST_F(DIBLayout, HeadersShorterThan20BytesHoldStoredRows)
{
    auto Dib = [](uint32_t mida, int32_t w, int32_t h, const std::vector<uint8_t> &pixels)
    {
        std::vector<uint8_t> d(mida, 0);
        EscriuDWordDIB(d.data(), 0, mida);
        EscriuDWordDIB(d.data(), 4, static_cast<uint32_t>(w));
        EscriuDWordDIB(d.data(), 8, static_cast<uint32_t>(h));
        EscriuWordDIB(d.data(), 12, 1);
        EscriuWordDIB(d.data(), 14, 8);
        std::vector<uint8_t> taula(256 * 4, 0);
        taula[4 + 2] = 0x30;
        d.insert(d.end(), taula.begin(), taula.end());
        d.insert(d.end(), pixels.begin(), pixels.end());
        d[16] = BI_RLE8;
        return d;
    };
    for (uint32_t mida : {16u, 19u})
    {
        SCOPED_TRACE(mida);
        EscriuBMP("curt.bmp", Dib(mida, 64, 64, {0, 1}));
        if (mida == 16)
        {
            EXPECT_EQ(1056u, std::filesystem::file_size(dir / "curt.bmp"));
        }
        EXPECT_EQ(nullptr, LlegeixFitxerBMPaDIB(Nom("curt.bmp").c_str(), GMEM_MOVEABLE));
        EXPECT_EQ("no bitmap", PixelsBitmap("curt.bmp"));
        EsperaMissatges({msg_general::No_es_imatge_BMP, msg_general::No_es_imatge_BMP});

        // Rows of indices 0, 1 (bottom) and 1, 0.
        EscriuBMP("sencer.bmp", Dib(mida, 2, 2, {0, 1, 0, 0, 1, 0, 0, 0}));
        void *dib = LlegeixFitxerBMPaDIB(Nom("sencer.bmp").c_str(), GMEM_MOVEABLE);
        ASSERT_NE(nullptr, dib);
        EXPECT_EQ(8u, BytesPixelsDIB(dib));
        AlliberaGlobal(dib);
        const std::string c0 = mida == 16 ? "000001" : "000000";
        EXPECT_EQ("2x2 300000 " + c0 + " " + c0 + " 300000", PixelsBitmap("sencer.bmp"));
        EXPECT_TRUE(Caixes().empty());
    }
}
// Headers of 16 to 39 bytes (OS/2 2.x headers cut short) are read; the copy written from such a
// DIB carries the 40-byte information header instead, with the table and rows byte for byte, and
// Pillow (which reads none of those short headers) reads it as the image we read.
TEST_F(DIBLayout, ShortHeadersAreWrittenAsTheInformationHeader)
{
    struct CAS
    {
        uint32_t mida;
        uint32_t compressio;
        uint32_t colors; // entries of the table our reader sizes
    };
    // With 36 bytes the colours used (16) count, and the important colours, past the header, do
    // not: they would be read from the first entry (green 255: 256 colours).
    const CAS casos[] = {{16, BI_RGB, 256}, {20, BI_RGB, 256}, {24, BI_RGB, 256},
                         {36, BI_RGB, 16},  {39, BI_RGB, 256}, {20, BI_RLE8, 256}};
    std::vector<std::string> copies, esperats;
    for (const CAS &c : casos)
    {
        const std::string nom = std::to_string(c.mida) + (c.compressio ? "_rle8" : "");
        SCOPED_TRACE(nom);
        const std::string copia = "copia_" + nom + ".bmp";
        const uint32_t costat = 64;
        std::vector<uint8_t> d(c.mida, 0);
        auto Camp = [&](uint32_t desp, uint32_t v)
        {
            if (desp + 4 <= c.mida) EscriuDWordDIB(d.data(), desp, v);
        };
        EscriuDWordDIB(d.data(), 0, c.mida);
        EscriuDWordDIB(d.data(), 4, costat);
        EscriuDWordDIB(d.data(), 8, costat);
        EscriuWordDIB(d.data(), 12, 1);
        EscriuWordDIB(d.data(), 14, 8);
        Camp(16, c.compressio);
        Camp(24, 2835);
        Camp(28, 2835);
        if (c.colors < 256) Camp(32, c.colors);
        std::vector<uint8_t> taula;
        for (uint32_t i = 0; i < c.colors; i++)
            for (uint8_t b : {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                              static_cast<uint8_t>(i * 7), uint8_t{0}})
                taula.push_back(b);
        // Rows bottom first; index (x + 3 y) within the table. Run-length coded: one run a row.
        std::vector<uint8_t> pixels;
        std::vector<uint8_t> index(costat * costat);
        for (uint32_t y = 0; y < costat; y++)
            for (uint32_t x = 0; x < costat; x++)
                index[y * costat + x] =
                    static_cast<uint8_t>(c.compressio == BI_RLE8 ? y * 5 % c.colors : (x + 3 * y) % c.colors);
        if (c.compressio == BI_RLE8)
        {
            for (uint32_t y = 0; y < costat; y++)
                for (uint8_t b : {static_cast<uint8_t>(costat), index[y * costat], uint8_t{0}, uint8_t{0}})
                    pixels.push_back(b);
            pixels.back() = 1;
        }
        else
            pixels = index;
        d.insert(d.end(), taula.begin(), taula.end());
        d.insert(d.end(), pixels.begin(), pixels.end());
        EscriuBMP("curta.bmp", d);

        void *dib = LlegeixFitxerBMPaDIB(Nom("curta.bmp").c_str(), GMEM_MOVEABLE);
        ASSERT_NE(nullptr, dib);
        EXPECT_EQ(c.colors, NombreColorsPaletaDIB(dib));
        ASSERT_EQ(0, EscriuDIBaBMP(Nom(copia).c_str(), dib));
        AlliberaGlobal(dib);
        EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());

        const std::vector<uint8_t> escrit = Bytes(copia);
        const uint32_t desp = 14 + 40 + 4 * c.colors;
        ASSERT_EQ(desp + pixels.size(), escrit.size());
        EXPECT_EQ(escrit.size(), LlegeixDWordDIB(escrit.data(), 2));
        EXPECT_EQ(desp, LlegeixDWordDIB(escrit.data(), 10));
        const uint8_t *cap = escrit.data() + 14;
        EXPECT_EQ(40u, LlegeixDWordDIB(cap, 0));
        EXPECT_EQ(0, memcmp(cap + 4, d.data() + 4, 12));
        EXPECT_EQ(c.compressio, LlegeixDWordDIB(cap, 16));
        EXPECT_EQ(c.compressio == BI_RLE8 ? pixels.size() : 0u, LlegeixDWordDIB(cap, 20));
        EXPECT_EQ(c.mida >= 28 ? 2835u : 0u, LlegeixDWordDIB(cap, 24));
        EXPECT_EQ(std::vector<uint8_t>(d.begin() + c.mida, d.end()),
                  std::vector<uint8_t>(escrit.begin() + 54, escrit.end()));

        // The image Pillow reads from the copy: top row first, "rrggbb" a pixel.
        std::string esperat = std::to_string(costat) + " " + std::to_string(costat) + " ";
        char buf[8];
        for (uint32_t y = costat; y-- > 0;)
            for (uint32_t x = 0; x < costat; x++)
            {
                const uint8_t *e = &taula[4 * index[y * costat + x]];
                snprintf(buf, sizeof buf, "%02x%02x%02x", e[2], e[1], e[0]);
                esperat += buf;
            }
        copies.push_back(copia);
        esperats.push_back(esperat + "\n");
        // Read back, the copy is the same DIB under the longer header.
        void *altra = LlegeixFitxerBMPaDIB(Nom(copia).c_str(), GMEM_MOVEABLE);
        ASSERT_NE(nullptr, altra);
        EXPECT_EQ(c.colors, NombreColorsPaletaDIB(altra));
        AlliberaGlobal(altra);
    }
    EXPECT_EQ(0u, KxNombreBlocsGlobals());
    // All the copies read by one Python run.
    EXPECT_EQ(esperats, PixelsPillow(copies));
}
} // namespace
