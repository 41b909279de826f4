// The splash bitmap's helpers: reading packed DIB headers, loading ".bmp" files and filling the
// splash palette.
#include "inst_kxr_fixture.h"

namespace insttest
{
namespace
{
// A packed DIB: a header of `capcalera` bytes (12 is the core header), then `taula` bytes of
// colour table and `pixels` bytes.
Bytes DIB(uint32_t capcalera, uint32_t amplada, int32_t alcada, uint32_t bits, uint32_t usats,
          uint32_t importants, size_t taula = 0, size_t pixels = 0)
{
    // The bytes are written in the order of the Windows structures, so the tests can break one
    // field at a time and leave the rest valid.
    Bytes b;
    Posa32(b, capcalera);
    if (capcalera == 12)
    {
        // The core header keeps width and height in 16 bits: 4 + 2 + 2 + 2 + 2 gives the 12 bytes.
        Posa16(b, amplada);
        Posa16(b, static_cast<uint32_t>(alcada));
        Posa16(b, 1);
        Posa16(b, bits);
    }
    else
    {
        Posa32(b, amplada);
        Posa32(b, static_cast<uint32_t>(alcada));
        Posa16(b, 1);
        Posa16(b, bits);
        // Compression, image size and the two resolutions stay zero; the two colour counts land at
        // offsets 32 and 36, which completes 40 bytes.
        const uint32_t camps[] = {0, 0, 0, 0, usats, importants};
        for (uint32_t c : camps)
            Posa32(b, c);
        // Cuts or zero-pads what was written to the requested size. A 16-byte header ends just
        // after the bit count and so loses both colour counts, 124 gains zeros, and 13 to 15 cut
        // into the planes or bit count fields.
        b.resize(std::max<size_t>(capcalera, 16));
        b.resize(capcalera);
    }
    // Each table byte holds its own index (modulo 256), so a palette entry's expected colours
    // follow from its offset.
    for (size_t i = 0; i < taula; ++i)
        b.push_back(static_cast<uint8_t>(i));
    b.resize(b.size() + pixels, 0x5A);
    return b;
}

// A ".bmp" file of a DIB: the file header with the DIB's size.
Bytes FitxerBMP(const Bytes &dib, uint32_t mida_declarada = 0)
{
    Bytes b = {'B', 'M'};
    // A nonzero `mida_declarada` makes the header lie about the size; zero writes the true one.
    Posa32(b, mida_declarada ? mida_declarada : static_cast<uint32_t>(14 + dib.size()));
    Posa32(b, 0);
    // The offset of the pixels is left at zero, and such files are still expected to load.
    Posa32(b, 0);
    b.insert(b.end(), dib.begin(), dib.end());
    return b;
}

class InstKxrPortadaTest : public InstKxrTest
{
  protected:
    // Returns null for a refused file; otherwise the caller releases the result with AlliberaDIB.
    // Each call overwrites the same file.
    uint8_t *Carrega(const Bytes &fitxer)
    {
        EscriuFitxer(dir / "prova.bmp", fitxer);
        return CarregaDIB(Windows(dir / "prova.bmp").c_str());
    }
};
} // namespace

TEST_F(InstKxrPortadaTest, HeaderFieldsAreReadFromTheCoreOrTheInformationHeader)
{
    struct CAS
    {
        const char *nom;
        Bytes dib;
        uint32_t amplada, alcada, bits, colors;
        size_t inici_pixels;
    };
    // The last column is header plus table. The important count, when nonzero, sets the number of
    // colours, but the table's length follows the used count: with 10 used and 30 important there
    // are 30 colours, yet the pixels start at 40 + 4 * 10 = 80.
    const CAS casos[] = {
        {"core 8 bits", DIB(12, 10, 7, 8, 0, 0), 10, 7, 8, 256, 12 + 3 * 256},
        {"core 24 bits", DIB(12, 10, 7, 24, 0, 0), 10, 7, 24, 0, 12},
        {"8 bits, no colours used", DIB(40, 300, 120, 8, 0, 0), 300, 120, 8, 256, 40 + 4 * 256},
        {"4 bits, 5 colours used", DIB(40, 3, 2, 4, 5, 0), 3, 2, 4, 5, 40 + 4 * 5},
        {"8 bits, 20 important only", DIB(40, 3, 2, 8, 0, 20), 3, 2, 8, 20, 40 + 4 * 256},
        {"8 bits, 10 used, 30 important", DIB(40, 3, 2, 8, 10, 30), 3, 2, 8, 30, 40 + 4 * 10},
        {"24 bits", DIB(40, 529, 296, 24, 0, 0), 529, 296, 24, 0, 40},
        {"32 bits: no colour table", DIB(40, 5, 5, 32, 0, 0), 5, 5, 32, 0, 40},
        {"short information header, 1 bit", DIB(16, 9, 4, 1, 0, 0), 9, 4, 1, 2, 16 + 4 * 2},
        {"larger header", DIB(124, 9, 4, 8, 3, 0), 9, 4, 8, 3, 124 + 4 * 3},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        Bytes dib = c.dib;
        // These DIBs carry no table, so the padding keeps reads past a short header, and the
        // computed pixel start (at most 1064), inside the buffer.
        dib.resize(dib.size() + 4096);
        EXPECT_EQ(c.dib.size() > 12 ? Llegeix32(dib, 0) : 12u, MidaCapcaleraDIB(dib.data()));
        EXPECT_EQ(c.amplada, AmpladaDIB(dib.data()));
        EXPECT_EQ(c.alcada, AlcadaDIB(dib.data()));
        EXPECT_EQ(c.bits, BitsPerPixelDIB(dib.data()));
        EXPECT_EQ(c.colors, NColorsDIB(dib.data()));
        EXPECT_EQ(c.inici_pixels, static_cast<size_t>(BitsDIB(dib.data()) - dib.data()));
    }
}

TEST_F(InstKxrPortadaTest, ABitmapFileLoadsAsItsDIB)
{
    // The last two have exactly the table and rows they need: 256 * 3 = 768 and 2 * 4 = 8 table
    // bytes, then two rows padded to 4 bytes.
    for (const Bytes &fitxer : {BMP8Bits(31, 7), BMP24Bits(17, 5), FitxerBMP(DIB(12, 4, 2, 8, 0, 0, 768, 8)),
                                FitxerBMP(DIB(16, 4, 2, 1, 0, 0, 8, 8))})
    {
        uint8_t *dib = Carrega(fitxer);
        ASSERT_NE(nullptr, dib);
        EXPECT_EQ(0, memcmp(dib, fitxer.data() + 14, fitxer.size() - 14));
        AlliberaDIB(dib);
    }
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

TEST_F(InstKxrPortadaTest, WhatIsNotAWholeBitmapIsRefusedSilently)
{
    struct CAS
    {
        const char *nom;
        Bytes fitxer;
    };
    Bytes sense_bm = BMP8Bits(8, 8);
    sense_bm[1] = 'A';
    Bytes curt = BMP8Bits(8, 8);
    curt.resize(curt.size() - 10);
    // Each case has one defect. The 13 to 15 byte headers come with a full table and rows, while
    // 100 x 100 at 8 bits needs 10000 pixel bytes and gets 1000. A declared size of 20 leaves 6
    // bytes after the file header.
    const CAS casos[] = {
        {"no BM", sense_bm},
        {"header of 13 bytes", FitxerBMP(DIB(13, 2, 2, 8, 0, 0, 1024, 8))},
        {"header of 14 bytes", FitxerBMP(DIB(14, 2, 2, 8, 0, 0, 1024, 8))},
        {"header of 15 bytes", FitxerBMP(DIB(15, 2, 2, 8, 0, 0, 1024, 8))},
        {"file shorter than it says", curt},
        {"rows missing", FitxerBMP(DIB(40, 100, 100, 8, 0, 0, 1024, 1000))},
        {"colour table missing", FitxerBMP(DIB(40, 1, 1, 8, 0, 0, 16, 4))},
        {"size too small for a header", FitxerBMP(DIB(40, 1, 1, 24, 0, 0, 0, 4), 20)},
        {"shorter than a file header", Bytes{'B', 'M', 1, 0}},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(nullptr, Carrega(c.fitxer));
    }
    EXPECT_EQ(nullptr, CarregaDIB(Windows(dir / "absent.bmp").c_str()));
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

TEST_F(InstKxrPortadaTest, ThePaletteComesFromTheColourTableOrIsAGreyRamp)
{
    // CreaPaletaDIB leaves its colours in this global, so it must be allocated before the first
    // call.
    PaletaPortada = static_cast<LOGPALETTE *>(calloc(1, MIDA_PALETA_PORTADA));
    ASSERT_NE(nullptr, PaletaPortada);

    EXPECT_EQ(nullptr, CreaPaletaDIB(nullptr));
    ASSERT_EQ(256, PaletaPortada->palNumEntries);
    EXPECT_EQ(77, PaletaPortada->palPalEntry[77].peRed);
    EXPECT_EQ(77, PaletaPortada->palPalEntry[77].peGreen);
    EXPECT_EQ(77, PaletaPortada->palPalEntry[77].peBlue);

    // A core table of 16 three-byte entries (blue, green, red).
    Bytes core = DIB(12, 2, 2, 4, 0, 0, 48, 8);
    // Entry 1 starts at table byte 3, so its blue, green and red are 3, 4 and 5.
    EXPECT_EQ(core.data(), CreaPaletaDIB(core.data()));
    ASSERT_EQ(16, PaletaPortada->palNumEntries);
    EXPECT_EQ(5, PaletaPortada->palPalEntry[1].peRed);
    EXPECT_EQ(4, PaletaPortada->palPalEntry[1].peGreen);
    EXPECT_EQ(3, PaletaPortada->palPalEntry[1].peBlue);
    EXPECT_EQ(0, PaletaPortada->palPalEntry[1].peFlags);

    // An information table of four-byte entries (blue, green, red, reserved).
    Bytes info = DIB(40, 2, 2, 8, 3, 0, 12, 8);
    // Entry 2 starts at byte 2 * 4 = 8, giving 8, 9 and 10.
    CreaPaletaDIB(info.data());
    ASSERT_EQ(3, PaletaPortada->palNumEntries);
    EXPECT_EQ(10, PaletaPortada->palPalEntry[2].peRed);
    EXPECT_EQ(9, PaletaPortada->palPalEntry[2].peGreen);
    EXPECT_EQ(8, PaletaPortada->palPalEntry[2].peBlue);

    // True colour fills nothing.
    Bytes rgb = DIB(40, 2, 2, 24, 0, 0, 0, 16);
    CreaPaletaDIB(rgb.data());
    // The count is still that of the previous call, so this check depends on the order of the
    // steps.
    EXPECT_EQ(3, PaletaPortada->palNumEntries);
}
} // namespace insttest
