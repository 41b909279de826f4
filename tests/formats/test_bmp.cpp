// BMP rows and colour-map files: BMPs made by netpbm and ImageMagick read as bmptopnm reads them,
// BMPs written here read by bmptopnm, Pillow and identify, damaged headers, and palettes from GIF,
// PPM and text files.
#include "formats_fixture.h"

#include "formats/bmp_access.h"
#include "formats/bmp_modules.h"
#include "formats/gif_access.h"
#include "general/file_system.h"
#include "kx_test_full_disk.h"
#include "messages/general.h"

#include <jerror.h>

#include <array>
#include <csetjmp>
#include <cstring>
#include <fstream>

namespace kxformats
{
namespace
{
// Checks the BMP reader and writer, the 8-bit destination module and the colour-map reader against
// outside tools and hand-computed bytes. The class makes pattern images and reads a BMP whole into
// a plain structure, so a test can compare its pixels with those a tool reports. Refusals are
// judged by the message boxes recorded, which is why tests empty the recorder before provoking
// one. Code that runs under libjpeg's error handling gets a setjmp point first, and files are
// closed by the tests themselves after the reader or writer is done with them.
class BmpTest : public FormatsTest
{
  protected:
    std::string Bytes(const std::string &fitxer) const { return KxLlegeixFitxerProva(dir / fitxer); }
    void EscriuBytes(const std::string &fitxer, const std::string &bytes) const
    {
        std::ofstream(dir / fitxer, std::ios::binary) << bytes;
    }
    // A P6 of a pattern of n colours at most.
    std::string Ppm(const std::string &fitxer, int w, int h, int n) const
    {
        std::string pixels;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
            {
                // Steps of 3 and 5 make neighbouring columns and rows differ, so swapped or
                // shifted rows show in a comparison.
                const int c = (x * 3 + y * 5) % n;
                pixels += static_cast<char>(c * 37);
                pixels += static_cast<char>(255 - c * 11);
                // Blue also takes the parity of x, so one c can give two shades: n = 9 yields up
                // to 18 triples, well within an 8-bit table.
                pixels += static_cast<char>(c * 5 + x % 2);
            }
        EscriuBytes(fitxer, "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + pixels);
        return pixels;
    }
    // The RGB pixels of a P6 written by a tool.
    static std::string PixelsP6(const std::string &ppm)
    {
        std::istringstream in(ppm);
        std::string magia;
        int w = 0, h = 0, maxim = 0;
        in >> magia >> w >> h >> maxim;
        // Takes exactly the one separator after the maximum; skipping all white space could
        // swallow a first pixel whose byte looks like a space.
        in.get();
        std::string resta((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ("P6", magia);
        // Data beyond w x h pixels is dropped, while missing data leaves the text short and makes
        // the caller's comparison fail.
        return resta.substr(0, static_cast<size_t>(w) * h * 3);
    }
    // What a read gave. A refused file keeps the defaults, so obert stays false and rgb empty.
    struct Llegit
    {
        bool obert = false;
        uint32_t amplada = 0, alcada = 0;
        std::string rgb;
        int unitat = 0, dx = 0, dy = 0;
        bool fila_fallida = false;
    };
    // Opens, reads every row and closes, joining the three planes into interleaved triples as in a
    // P6. It leaves the message recorder alone, so the caller decides when to empty it.
    Llegit Llegeix(const std::string &fitxer)
    {
        Llegit r;
        const std::string nom = Nom(fitxer);
        FILE *f = ObreFitxer(nom.c_str(), "rb");
        EXPECT_NE(nullptr, f);
        if (!f) return r;
        // Null means the file was refused; the reason is then in the recorded boxes.
        LECTOR_BMP *l = ObreLecturaBMP(f, nom.c_str());
        if (l)
        {
            r.obert = true;
            r.amplada = l->info.image_width;
            r.alcada = l->info.image_height;
            r.unitat = l->info.density_unit;
            r.dx = l->info.X_density;
            r.dy = l->info.Y_density;
            std::vector<uint8_t> p0(r.amplada), p1(r.amplada), p2(r.amplada);
            uint8_t *plans[3] = {p0.data(), p1.data(), p2.data()};
            for (uint32_t y = 0; y < r.alcada; y++)
            {
                // The first row that fails ends the loop, so rgb holds just the rows before it.
                if (LlegeixFilaBMP(l, plans) != 0)
                {
                    r.fila_fallida = true;
                    break;
                }
                for (uint32_t x = 0; x < r.amplada; x++)
                {
                    r.rgb += static_cast<char>(p0[x]);
                    r.rgb += static_cast<char>(p1[x]);
                    r.rgb += static_cast<char>(p2[x]);
                }
            }
            TancaLecturaBMP(l);
        }
        // The file is closed here in both cases, after the reader that uses it.
        fclose(f);
        return r;
    }
};

TEST_F(BmpTest, FilesOfNetpbmAndImageMagickReadAsBmptopnmReadsThem)
{
    // Width 13 needs padding at both depths: 39 bytes become 40 at 24 bits and 13 become 16 at 8
    // bits. Width 1 pads 3 bytes to 4.
    Ppm("p.ppm", 13, 7, 9);
    Ppm("u.ppm", 1, 3, 2);
    // Each case starts with the tool and ends with the file made; for convert that last word
    // carries the format prefix.
    const std::vector<std::vector<std::string>> fets = {
        {"ppmtobmp", "-windows", "-bpp", "8", "p.ppm", "w8.bmp"},  {"ppmtobmp", "-windows", "-bpp", "24", "p.ppm", "w24.bmp"},
        {"ppmtobmp", "-os2", "-bpp", "8", "p.ppm", "o8.bmp"},      {"ppmtobmp", "-os2", "-bpp", "24", "p.ppm", "o24.bmp"},
        {"ppmtobmp", "-windows", "-bpp", "24", "u.ppm", "u24.bmp"}, {"convert", "p.ppm", "BMP3:m3.bmp"},
        {"convert", "p.ppm", "BMP2:m2.bmp"},                          {"convert", "p.ppm", "-type", "Palette", "-compress", "none", "BMP3:m3p.bmp"},
        {"convert", "p.ppm", "-density", "72", "-units", "PixelsPerInch", "BMP3:dens.bmp"},
    };
    for (const auto &o : fets)
    {
        if (o[0] == "ppmtobmp")
        {
            // ppmtobmp writes the image to its standard output, so the captured text is stored as
            // the file.
            const std::string bmp = Eina({"sh", "-c", "ppmtobmp " + o[1] + " " + o[2] + " " + o[3] + " '" + P(o[4]) + "'"});
            EscriuBytes(o[5], bmp);
        }
        else
        {
            std::vector<std::string> args = {"convert", P(o[1])};
            // Leaves out the tool and source, already placed, and the target, which needs its path
            // put in.
            for (size_t i = 2; i + 1 < o.size(); i++)
                args.push_back(o[i]);
            const std::string &s = o.back();
            // The folder goes between the prefix and the name: "BMP3:m3.bmp" becomes "BMP3:"
            // followed by the full path.
            args.push_back(s.substr(0, s.find(':') + 1) + P(s.substr(s.find(':') + 1)));
            Eina(args);
        }
        // For a name without a colon find gives npos, and npos + 1 wraps to 0, so the whole name
        // is kept.
        const std::string fitxer = o.back().substr(o.back().find(':') + 1);
        const Llegit l = Llegeix(fitxer);
        ASSERT_TRUE(l.obert) << fitxer << testing::PrintToString(Caixes());
        // pnmtoppm turns whatever kind of map bmptopnm gives into the P6 that PixelsP6 expects; if
        // that pipeline fails, bmptopnm's own output is taken.
        const std::string esperat = PixelsP6(Eina({"sh", "-c", "bmptopnm '" + P(fitxer) + "' 2>/dev/null | pnmtoppm 2>/dev/null || bmptopnm '" + P(fitxer) + "'"}));
        EXPECT_EQ(esperat.size(), l.rgb.size()) << fitxer;
        EXPECT_TRUE(esperat == l.rgb) << fitxer;
    }
    // 72 dots per inch are 2835 per metre: 28 per centimetre.
    const Llegit d = Llegeix("dens.bmp");
    // Unit 2 is libjpeg's dots per centimetre, and the fraction of 28.35 is dropped.
    EXPECT_EQ(2, d.unitat);
    EXPECT_EQ(28, d.dx);
    EXPECT_EQ(28, d.dy);
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}

// Writes each size, then checks the length and the pixel offset, three independent readers and the
// project's own reader.
TEST_F(BmpTest, WrittenFilesReadBackThroughBmptopnmPillowAndIdentify)
{
    struct Cas
    {
        const char *fitxer;
        uint32_t w, h;
        size_t mida;
    };
    // Sizes are 54 bytes of headers plus rows padded to 4: 5 pixels take 15 bytes, stored as 16,
    // and 33 take 99, stored as 100.
    const Cas casos[] = {{"un.bmp", 1, 1, 58}, {"cinc.bmp", 5, 3, 54 + 16 * 3}, {"gran.bmp", 33, 20, 54 + 100 * 20}};
    for (const Cas &c : casos)
    {
        std::string rgb;
        FILE *f = ObreFitxer(Nom(c.fitxer).c_str(), "wb");
        ESCRIPTOR_BMP *e = ObreEscripturaBMP(f, c.fitxer, c.w, c.h);
        ASSERT_NE(nullptr, e);
        std::vector<uint8_t> p0(c.w), p1(c.w), p2(c.w);
        uint8_t *plans[3] = {p0.data(), p1.data(), p2.data()};
        for (uint32_t y = 0; y < c.h; y++)
        {
            for (uint32_t x = 0; x < c.w; x++)
            {
                // The three planes follow different rules, so an exchange of colours or of rows
                // cannot go unnoticed in the larger images.
                p0[x] = static_cast<uint8_t>(x * 7 + y);
                p1[x] = static_cast<uint8_t>(200 - y * 9);
                p2[x] = static_cast<uint8_t>(x * y);
                rgb += static_cast<char>(p0[x]);
                rgb += static_cast<char>(p1[x]);
                rgb += static_cast<char>(p2[x]);
            }
            EXPECT_EQ(0, EscriuFilaBMP(e, plans));
        }
        // The writer is closed before the file, as it still needs the open stream to finish.
        EXPECT_EQ(0, TancaEscripturaBMP(e));
        fclose(f);
        const std::string b = Bytes(c.fitxer);
        EXPECT_EQ(c.mida, b.size()) << c.fitxer;
        // The low byte of the pixel offset: 14 bytes of file header plus 40 of information header.
        EXPECT_EQ(54, static_cast<uint8_t>(b[10]));
        EXPECT_TRUE(PixelsP6(Eina({"bmptopnm", P(c.fitxer)})) == rgb) << c.fitxer;
        EXPECT_EQ("BMP3 " + std::to_string(c.w) + " " + std::to_string(c.h),
                  Eina({"identify", "-format", "%m %w %h", P(c.fitxer)}));
        EXPECT_EQ(std::to_string(c.w) + " " + std::to_string(c.h) + " RGB\n",
                  Eina({"/usr/bin/python3", "-c",
                        "import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                        "print(im.size[0], im.size[1], im.mode)",
                        P(c.fitxer)}));
        EXPECT_TRUE(Llegeix(c.fitxer).rgb == rgb);
    }
    // The 1 x 1 file: blue, green, red and a fill byte.
    EXPECT_EQ(std::string("\x00\xc8\x00\x00", 4), Bytes("un.bmp").substr(54));
}

// A decompress structure as container for the destination and the colour-map reader, with its
// recovery point.
struct Contenidor
{
    jpeg_decompress_struct info{};
    GESTOR_ERRORS_JPEG gestor{};
};

// No error exit can come back to setjmp once the file is closed, nor is the loop read after one.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wclobbered"
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
// Drives the destination module by hand for both header kinds, with no JPEG to decode: the fields
// are set as a decompressor with colour quantization would leave them.
TEST_F(BmpTest, EightBitOutputHasItsTableAndItsOffsets)
{
    for (bool os2 : {false, true})
    {
        const std::string nom = os2 ? "o8.bmp" : "w8.bmp";
        FILE *f = ObreFitxer(Nom(nom).c_str(), "wb");
        Contenidor c;
        // The error manager must be in place before jpeg_create_decompress, which can already
        // report errors and keeps this one pointer when it clears the structure.
        c.info.err = IniciaGestorErrorsJPEG(&c.gestor, nom.c_str());
        jmp_buf salt;
        c.gestor.salt = &salt;
        ASSERT_EQ(0, setjmp(salt));
        jpeg_create_decompress(&c.info);
        // These fields are set after the creation because it zeroes them.
        c.info.output_width = 5;
        c.info.output_height = 2;
        c.info.out_color_space = JCS_RGB;
        c.info.out_color_components = 3;
        // One index byte per pixel, although the colours of the table have three components.
        c.info.output_components = 1;
        c.info.quantize_colors = TRUE;
        c.info.density_unit = 2;
        c.info.X_density = 28;
        c.info.Y_density = 28;
        // Taken from the image pool, so destroying the structure frees it. Only 16 of its 256
        // places are filled and declared.
        c.info.colormap = (*c.info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c.info), JPOOL_IMAGE, 256, 3);
        c.info.actual_number_of_colors = 16;
        for (int i = 0; i < 16; i++)
        {
            c.info.colormap[0][i] = static_cast<JSAMPLE>(i * 16);
            c.info.colormap[1][i] = 7;
            c.info.colormap[2][i] = static_cast<JSAMPLE>(255 - i);
        }
        // The module is created before the virtual arrays are realized below, since libjpeg
        // reserves only those already requested, and no row may be given until then.
        MODUL_DESTI *d = CreaModulDestiBMP(&c.info, os2, DESTI_BMP_MIDA_FIXADA);
        d->fitxer_sortida = f;
        (*d->inicia)(&c.info, d);
        (*c.info.mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(&c.info));
        // Each pass gives one row through the module's own buffer: indices 0 to 4, then 5 to 9.
        for (int y = 0; y < 2; y++)
        {
            for (int x = 0; x < 5; x++)
                d->buffer[0][x] = static_cast<JSAMPLE>(x + y * 5);
            (*d->escriu_files)(&c.info, d, 1);
        }
        (*d->acaba)(&c.info, d);
        // The jump point is withdrawn once the module has finished, so nothing can come back into
        // the test from here on.
        c.gestor.salt = nullptr;
        jpeg_destroy_decompress(&c.info);
        fclose(f);
        const std::string b = Bytes(nom);
        // Headers plus a full table of 256 entries: 14 + 12 + 256 * 3 = 794 for OS/2 and 14 + 40 +
        // 256 * 4 = 1078 for Windows.
        const size_t desp = os2 ? 794 : 1078;
        // Two rows of 5 indices, each padded to 8 bytes.
        EXPECT_EQ(desp + 16, b.size());
        EXPECT_EQ(desp, static_cast<uint8_t>(b[10]) | static_cast<uint8_t>(b[11]) << 8);
        if (!os2)
        {
            // 28 dots per centimetre become 2800 per metre, 0x0AF0 with its low byte first, in
            // both directions.
            EXPECT_EQ(std::string("\xf0\x0a\x00\x00\xf0\x0a\x00\x00", 8), b.substr(14 + 24, 8));
        }
        // The first row given is the last in the file.
        EXPECT_EQ(std::string("\x00\x01\x02\x03\x04\x00\x00\x00", 8), b.substr(desp + 8));
        const std::string ppm = PixelsP6(Eina({"bmptopnm", P(nom)}));
        // The second pixel of the top row has index 1, whose colour is 16, 7, 254.
        EXPECT_EQ(std::string("\x10\x07\xfe", 3), ppm.substr(3, 3));
        // Entry 16 is the first past the colours declared and must be black; entries take 3 bytes
        // in OS/2 and 4 in Windows.
        EXPECT_EQ(std::string("\x00\x00\x00", 3), b.substr(14 + (os2 ? 12 : 40) + 16 * (os2 ? 3 : 4), 3));
    }
}
#pragma GCC diagnostic pop

// Each case alters one part of a good file and expects a refusal with a single message, then three
// variants that must be read are tried.
TEST_F(BmpTest, DamagedHeadersFailWithTheirMessage)
{
    Ppm("p.ppm", 6, 4, 5);
    const std::string bo = Eina({"sh", "-c", "ppmtobmp -windows -bpp 24 '" + P("p.ppm") + "'"});
    const std::string bo8 = Eina({"sh", "-c", "ppmtobmp -windows -bpp 8 '" + P("p.ppm") + "'"});
    // Works on its own copy and overwrites as many bytes as it is given, so the length and all
    // other offsets stay as they were.
    const auto Canvia = [](std::string s, size_t desp, const std::string &bytes) {
        s.replace(desp, bytes.size(), bytes);
        return s;
    };
    struct Cas
    {
        const char *fitxer;
        std::string bytes;
        const char *missatge;
    };
    // The offsets are those of the little-endian BMP headers: 10 pixel offset, 14 header length,
    // 18 width, 26 planes, 28 bits, 30 compression, 46 colours used. The values sit just outside
    // what is accepted, such as 257 colours, or are extreme, such as a width of -1.
    const Cas casos[] = {
        {"bn.bmp", Canvia(bo, 0, "BN"), "Not a BMP file"},
        {"cap.bmp", Canvia(bo, 14, std::string("\x0d\x00\x00\x00", 4)), "Invalid BMP file: bad header length"},
        {"cap70.bmp", Canvia(bo, 14, std::string("\x46\x00\x00\x00", 4)), "Invalid BMP file: bad header length"},
        {"bits.bmp", Canvia(bo, 28, std::string("\x10\x00", 2)), "Only 8- and 24-bit"},
        {"plans.bmp", Canvia(bo, 26, std::string("\x02\x00", 2)), "Invalid BMP file: biPlanes"},
        {"rle.bmp", Canvia(bo, 30, std::string("\x01\x00\x00\x00", 4)), "Sorry, compressed BMPs"},
        {"desp.bmp", Canvia(bo, 10, std::string("\x20\x00\x00\x00", 4)), "Invalid BMP file: bad header length"},
        {"ample0.bmp", Canvia(bo, 18, std::string("\x00\x00\x00\x00", 4)), "Invalid BMP file: bad header length"},
        {"amplen.bmp", Canvia(bo, 18, std::string("\xff\xff\xff\xff", 4)), "Invalid BMP file: bad header length"},
        {"enorme.bmp", Canvia(bo, 18, std::string("\xff\xff\xff\x7f", 4)), "Invalid BMP file: bad header length"},
        {"colors.bmp", Canvia(bo8, 46, std::string("\x01\x01\x00\x00", 4)), "Unsupported BMP colormap format"},
        {"curt.bmp", bo.substr(0, bo.size() - 5), "Premature end of input file"},
        {"molt_curt.bmp", bo.substr(0, 20), "Premature end of input file"},
        // Rows far beyond the file, refused before their store is reserved: 65535 x 65535 in a
        // 42-byte OS/2 file, and in a 62-byte one with a table of 2 colours.
        {"os2.bmp",
         std::string("BM\x2a\0\0\0\0\0\0\0\x1a\0\0\0\x0c\0\0\0\xff\xff\xff\xff\x01\0\x18\0", 26) + std::string(16, '\0'),
         "Premature end of input file"},
        {"gran.bmp",
         Canvia(Canvia(Canvia(bo8.substr(0, 54), 10, std::string("\x3e\0\0\0", 4)), 18,
                       std::string("\xff\xff\0\0\xff\xff\0\0", 8)),
                46, std::string("\x02\0\0\0", 4)) +
             std::string(8, '\0'),
         "Premature end of input file"},
    };
    for (const Cas &c : casos)
    {
        EscriuBytes(c.fitxer, c.bytes);
        // Without this the count of one box below would include those of the earlier cases.
        KxGravadoraBuida();
        const Llegit l = Llegeix(c.fitxer);
        // A file cut in its pixels is refused as it opens.
        EXPECT_FALSE(l.obert) << c.fitxer;
        EXPECT_FALSE(l.fila_fallida) << c.fitxer;
        ASSERT_EQ(1u, Caixes().size()) << c.fitxer;
        // Found at position 0, so the box must begin with this text; the full path may come
        // anywhere in it.
        EXPECT_EQ(0u, Caixes()[0].find(c.missatge)) << Caixes()[0];
        EXPECT_NE(std::string::npos, Caixes()[0].find(Nom(c.fitxer))) << Caixes()[0];
    }
    // A top-down bitmap (negative height) reads the same rows.
    std::string avall = bo;
    // A negative height marks rows stored from the top. Its bytes are copied from memory, which
    // suits a little-endian machine like the file format.
    const int32_t h = -4;
    avall.replace(22, 4, std::string(reinterpret_cast<const char *>(&h), 4));
    std::string files = bo.substr(54);
    std::string invers;
    // Rows of 6 pixels take 18 bytes, padded to 20. Taking them from row 3 down to 0 turns the
    // bottom-up order into top-down, so both files show the same picture.
    for (int y = 3; y >= 0; y--)
        invers += files.substr(static_cast<size_t>(y) * 20, 20);
    EscriuBytes("avall.bmp", avall.substr(0, 54) + invers);
    EscriuBytes("bo.bmp", bo);
    KxGravadoraBuida();
    EXPECT_TRUE(Llegeix("avall.bmp").rgb == Llegeix("bo.bmp").rgb);
    // An index beyond a table of 2 reads black.
    std::string curta = bo8;
    // Only the declared number of colours changes; the table and the pixel offset stay, so indices
    // from 2 up now fall outside it.
    curta.replace(46, 4, std::string("\x02\x00\x00\x00", 4));
    EscriuBytes("taula2.bmp", curta);
    const Llegit t = Llegeix("taula2.bmp");
    ASSERT_TRUE(t.obert);
    EXPECT_FALSE(t.fila_fallida);
    // All 4 rows of 6 pixels were delivered, three bytes each.
    EXPECT_EQ(6u * 4 * 3, t.rgb.size());
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}

// The colour map a palette file gives; the messages in Caixes().
std::vector<std::array<int, 3>> MapaDe(const std::string &cami, const char *dbf = nullptr, bool *error = nullptr)
{
    // Filled only after the reader returns, so a failed read gives an empty list and sets error,
    // which a caller can thus tell from a file without colours.
    std::vector<std::array<int, 3>> colors;
    FILE *f = ObreFitxer(cami.c_str(), "rb");
    Contenidor c;
    c.info.err = IniciaGestorErrorsJPEG(&c.gestor, cami.c_str());
    jmp_buf salt;
    c.gestor.salt = &salt;
    // setjmp gives 0 when first called; another value means that libjpeg's error exit jumped back
    // here, and the structure and file are released on this path as well.
    if (setjmp(salt) != 0)
    {
        if (error) *error = true;
        jpeg_destroy_decompress(&c.info);
        fclose(f);
        return colors;
    }
    jpeg_create_decompress(&c.info);
    LlegeixMapaColors(&c.info, f, dbf);
    // The colours are copied out because the map lives in the structure's pools and goes with the
    // destroy below.
    for (int i = 0; i < c.info.actual_number_of_colors; i++)
        colors.push_back({c.info.colormap[0][i], c.info.colormap[1][i], c.info.colormap[2][i]});
    c.gestor.salt = nullptr;
    jpeg_destroy_decompress(&c.info);
    fclose(f);
    return colors;
}

TEST_F(BmpTest, ColourMapsFromGifPpmAndTextFiles)
{
    // A GIF of 16 entries (two of them equal).
    std::vector<JSAMPLE> r(256), g(256), b(256);
    for (int i = 0; i < 16; i++)
    {
        r[i] = static_cast<JSAMPLE>(i * 10);
        g[i] = static_cast<JSAMPLE>(i == 15 ? 0 : i);
        b[i] = 3;
    }
    // With g[15] = 0 this makes entry 15 equal to entry 0, so 15 colours are expected and entry 14
    // keeps its place.
    r[15] = 0;
    JSAMPLE *mapa[3] = {r.data(), g.data(), b.data()};
    FILE *f = ObreFitxer(Nom("pal.gif").c_str(), "wb");
    ESCRIPTOR_GIF *e = ObreEscripturaGIF(f, "pal.gif", mapa, 16, 0, 0, 1, 1);
    std::vector<JSAMPLE> fila(1);
    JSAMPLE *files[1] = {fila.data()};
    EscriuFilaGIF(e, files);
    ASSERT_EQ(0, TancaEscripturaGIF(e));
    fclose(f);
    const auto gif = MapaDe(Nom("pal.gif"));
    ASSERT_EQ(15u, gif.size());
    EXPECT_EQ((std::array<int, 3>{140, 14, 3}), gif[14]);

    // P6 of 256 distinct colours, and of 272 (refused).
    for (int n : {256, 272})
    {
        std::string px;
        for (int i = 0; i < n; i++)
            px += std::string{static_cast<char>(i % 256), static_cast<char>(i / 256), 9};
        EscriuBytes("p" + std::to_string(n) + ".ppm", "P6\n# comment\n16 " + std::to_string(n / 16) + "\n255\n" + px);
    }
    EXPECT_EQ(256u, MapaDe(Nom("p256.ppm")).size());
    KxGravadoraBuida();
    bool error = false;
    MapaDe(Nom("p272.ppm"), nullptr, &error);
    EXPECT_TRUE(error);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(0u, Caixes()[0].find("Cannot quantize to more than 256 colors")) << Caixes()[0];

    // The third pixel repeats the first, so four pixels give three colours in order of first
    // appearance.
    EscriuBytes("p3.ppm", "P3\n2 2 255\n0 0 0  255 0 0\n0 0 0 1 2 3\n");
    EXPECT_EQ((std::vector<std::array<int, 3>>{{0, 0, 0}, {255, 0, 0}, {1, 2, 3}}), MapaDe(Nom("p3.ppm")));
    // Each line is an index and its red, green and blue; entry 2 repeats black and is not added
    // again.
    EscriuBytes("t.txt", "0 0 0 0\n1 255 255 255\n2 0 0 0\n");
    EXPECT_EQ((std::vector<std::array<int, 3>>{{0, 0, 0}, {255, 255, 255}}), MapaDe(Nom("t.txt")));

    struct Dolent
    {
        const char *fitxer, *bytes;
    };
    // The contents are C strings, so each file ends before the first zero byte: sense.gif gets 7
    // bytes. The others lack a value, use an unaccepted kind or maximum, hold a letter for a
    // number, or go over 255.
    const Dolent dolents[] = {
        {"curta.txt", "0 1 2\n"},           {"sense.gif", "GIF87a\x01\x00\x01\x00\x00\x00\x00"},
        {"p3max.ppm", "P3\n1 1 15\n0 0 0"}, {"p5.ppm", "P5\n1 1 255\n\x00"},
        {"lletra.ppm", "P3\n1 x 255\n"},    {"p3gran.ppm", "P3\n1 1 255\n0 0 300\n"},
        {"tgran.txt", "0 1 2 999\n"},
    };
    for (const Dolent &d : dolents)
    {
        EscriuBytes(d.fitxer, d.bytes);
        KxGravadoraBuida();
        // Cleared for each file, since MapaDe sets it on failure and never puts it back to false.
        error = false;
        MapaDe(Nom(d.fitxer), nullptr, &error);
        EXPECT_TRUE(error) << d.fitxer;
        ASSERT_EQ(1u, Caixes().size()) << d.fitxer;
        EXPECT_EQ(0u, Caixes()[0].find("Color map file is invalid")) << Caixes()[0];
    }
    // A DBF palette is not read: 508 and no colours.
    KxGravadoraBuida();
    // The same text file gave two colours above, so the empty map is due to the DBF name.
    EXPECT_TRUE(MapaDe(Nom("t.txt"), "paleta.dbf").empty());
    EXPECT_EQ(std::vector<std::string>{DonaTextMissatge(msg_general::Encara_no_implementat)}, Caixes());
}
} // namespace
} // namespace kxformats

namespace kxformats
{
namespace
{
TEST_F(BmpTest, AFullDiskFailsTheCloseWithItsMessage)
{
    const std::string nom = Nom("ple.bmp");
    FILE *f = ObreFitxer(nom.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    // Without a buffer the writes reach the disk while it is full; buffered ones could wait until
    // the fclose, after the full-disk guard has ended.
    setvbuf(f, nullptr, _IONBF, 0);
    KxGravadoraBuida();
    int res = 0;
    {
        KxDiscPle disc(2000);
        ASSERT_TRUE(disc.Actiu());
        ESCRIPTOR_BMP *e = ObreEscripturaBMP(f, nom.c_str(), 100, 50);
        ASSERT_NE(nullptr, e);
        std::vector<uint8_t> p(100, 7);
        uint8_t *plans[3] = {p.data(), p.data(), p.data()};
        // Rows still report success: the file would need 54 + 50 * 300 = 15054 bytes, and the
        // failure is expected only from the close.
        for (int y = 0; y < 50; y++)
            EXPECT_EQ(0, EscriuFilaBMP(e, plans));
        // Called inside the block, while the full-disk guard still holds.
        res = TancaEscripturaBMP(e);
    }
    fclose(f);
    EXPECT_EQ(1, res);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(0u, Caixes()[0].find("Output file write error")) << Caixes()[0];
}
} // namespace
} // namespace kxformats
