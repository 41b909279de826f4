// GIF rows: GIFs written here read back by Pillow and giflib's giftext, GIFs made by Pillow and
// gifsicle (interlaced, local tables, extensions, transparency) read as Pillow reads them,
// damaged files and a full disk.
#include "formats_fixture.h"

#include "formats/gif_access.h"
#include "formats/gif_reader.h"
#include "formats/jpeg_errors.h"
#include "general/file_system.h"
#include "img/image_adapters.h"
#include "img/raster_bands.h"
#include "kx_test_full_disk.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"

#include <array>

#include <cstring>
#include <fstream>

namespace kxformats
{
namespace
{
class GifTest : public FormatsTest
{
  protected:
    void GifLot(const std::vector<std::vector<std::string>> &ordres) const
    {
        std::string text;
        for (const auto &o : ordres)
        {
            std::string linia;
            for (const std::string &a : o)
                linia += (linia.empty() ? "" : "\t") + a;
            text += linia + "\n";
        }
        std::ofstream(dir / "gif.txt", std::ios::binary) << text;
        Eina({"/usr/bin/python3", KX_SOURCE_DIR "/tests/formats/gif_craft.py", "batch", P("gif.txt")});
    }
    std::string Bytes(const std::string &fitxer) const { return KxLlegeixFitxerProva(dir / fitxer); }
    void EscriuBytes(const std::string &fitxer, const std::string &bytes) const
    {
        std::ofstream(dir / fitxer, std::ios::binary) << bytes;
    }

    struct Llegit
    {
        bool obert = false;
        uint32_t amplada = 0, alcada = 0;
        uint32_t files = 0; // rows given before the first refused one
        std::string index, paleta;
        int n_colors = 0, transparencia = 0, index_transparent = -1;
    };
    // Every row through the reader handle, up to the first it refuses.
    Llegit Llegeix(const std::string &fitxer)
    {
        Llegit r;
        const std::string nom = Nom(fitxer);
        FILE *f = ObreFitxer(nom.c_str(), "rb");
        EXPECT_NE(nullptr, f);
        if (!f) return r;
        LECTOR_GIF *l = ObreLecturaGIF(f, nom.c_str());
        if (l)
        {
            r.obert = true;
            r.amplada = l->info.image_width;
            r.alcada = l->info.image_height;
            r.n_colors = l->n_colors;
            r.transparencia = l->transparencia;
            if (l->transparencia) r.index_transparent = l->index_transparent;
            if (l->mapa_colors)
                for (int i = 0; i < l->n_colors; i++)
                    for (int c = 0; c < 3; c++)
                        r.paleta += static_cast<char>(l->mapa_colors[c][i]);
            std::vector<JSAMPLE> fila(r.amplada);
            JSAMPLE *files[1] = {fila.data()};
            for (; r.files < r.alcada && LlegeixFilaGIF(l, files) == 0; r.files++)
                r.index.append(reinterpret_cast<const char *>(fila.data()), fila.size());
            // Past the last row nothing is read; after a refused row, nothing either.
            EXPECT_EQ(1, LlegeixFilaGIF(l, files));
            TancaLecturaGIF(l);
        }
        fclose(f);
        return r;
    }
    // Pillow's view of a GIF: indices, palette and "transparency W H version".
    Llegit Pillow(const std::string &fitxer)
    {
        GifLot({{"dump", P(fitxer), P(fitxer + ".pil")}});
        Llegit r;
        r.obert = true;
        r.index = Bytes(fitxer + ".pil.idx");
        r.paleta = Bytes(fitxer + ".pil.pal");
        std::istringstream(Bytes(fitxer + ".pil.txt")) >> r.index_transparent >> r.amplada >> r.alcada;
        return r;
    }
    // Writes rows of the given indices with a palette of n colours (entry i = i*3, 255-i, i).
    int Escriu(const std::string &fitxer, uint32_t amplada, uint32_t alcada, uint32_t n, const std::string &index,
               uint32_t transparencia = 0, uint8_t index_transparent = 0)
    {
        std::vector<JSAMPLE> r(256), g(256), b(256);
        for (uint32_t i = 0; i < 256; i++)
        {
            r[i] = static_cast<JSAMPLE>(i * 3);
            g[i] = static_cast<JSAMPLE>(255 - i);
            b[i] = static_cast<JSAMPLE>(i);
        }
        JSAMPLE *mapa[3] = {r.data(), g.data(), b.data()};
        const std::string nom = Nom(fitxer);
        FILE *f = ObreFitxer(nom.c_str(), "wb");
        EXPECT_NE(nullptr, f);
        ESCRIPTOR_GIF *e = ObreEscripturaGIF(f, nom.c_str(), mapa, n, transparencia, index_transparent, amplada, alcada);
        EXPECT_NE(nullptr, e);
        std::vector<JSAMPLE> fila(amplada);
        JSAMPLE *files[1] = {fila.data()};
        for (uint32_t y = 0; y < alcada && e; y++)
        {
            memcpy(fila.data(), index.data() + y * amplada, amplada);
            EXPECT_EQ(0, EscriuFilaGIF(e, files));
        }
        const int res = TancaEscripturaGIF(e);
        fclose(f);
        return res;
    }
    static std::string Patro(uint32_t amplada, uint32_t alcada, uint32_t n, uint32_t llavor = 1)
    {
        std::string s;
        uint32_t x = llavor;
        for (uint32_t i = 0; i < amplada * alcada; i++)
        {
            x = x * 1103515245u + 12345u;
            s += static_cast<char>((x >> 16) % n);
        }
        return s;
    }
};

TEST_F(GifTest, WrittenFilesReadBackThroughPillowGiftextAndOurReader)
{
    struct Cas
    {
        const char *fitxer;
        uint32_t amplada, alcada, n;
        bool aleatori;
        uint32_t transparencia;
        uint8_t index;
        int mida_taula;
    };
    const Cas casos[] = {
        {"dos.gif", 7, 5, 2, true, 0, 0, 2},
        {"dos_cents.gif", 33, 17, 200, true, 0, 0, 256},
        {"tots.gif", 64, 40, 256, true, 1, 77, 256},
        // One colour long enough to fill the code table and start it again.
        {"pla.gif", 300, 300, 16, false, 0, 0, 16},
        {"un.gif", 1, 1, 3, true, 1, 2, 4},
    };
    for (const Cas &c : casos)
    {
        const std::string index =
            c.aleatori ? Patro(c.amplada, c.alcada, c.n) : std::string(c.amplada * c.alcada, '\x05');
        ASSERT_EQ(0, Escriu(c.fitxer, c.amplada, c.alcada, c.n, index, c.transparencia, c.index)) << c.fitxer;
        const Llegit pil = Pillow(c.fitxer);
        EXPECT_EQ(c.amplada, pil.amplada) << c.fitxer;
        EXPECT_EQ(c.alcada, pil.alcada) << c.fitxer;
        EXPECT_TRUE(pil.index == index) << c.fitxer;
        EXPECT_EQ(c.transparencia ? c.index : -1, pil.index_transparent) << c.fitxer;
        ASSERT_EQ(static_cast<size_t>(c.mida_taula) * 3, pil.paleta.size()) << c.fitxer;
        for (int i = 0; i < c.mida_taula; i++)
        {
            const bool valid = static_cast<uint32_t>(i) < c.n;
            EXPECT_EQ(valid ? (i * 3) & 255 : 0, static_cast<uint8_t>(pil.paleta[i * 3])) << c.fitxer << " " << i;
            EXPECT_EQ(valid ? 255 - i : 0, static_cast<uint8_t>(pil.paleta[i * 3 + 1])) << c.fitxer << " " << i;
        }
        const std::string text = Eina({"giftext", P(c.fitxer)});
        EXPECT_NE(std::string::npos, text.find("Image is Non Interlaced")) << text;
        EXPECT_EQ(c.transparencia != 0, text.find("Transparent Index: " + std::to_string(c.index)) != std::string::npos)
            << text;
        EXPECT_EQ(c.transparencia ? "GIF89a" : "GIF87a", Bytes(c.fitxer).substr(0, 6));
        const Llegit nostre = Llegeix(c.fitxer);
        EXPECT_TRUE(nostre.index == index) << c.fitxer;
        EXPECT_EQ(c.mida_taula, nostre.n_colors) << c.fitxer;
    }
    EXPECT_TRUE(Caixes().empty());

    // Two colours: code size 2. A 1 x 1 image: clear, the pixel, end in one sub-block.
    const std::string dos = Bytes("dos.gif");
    EXPECT_EQ(0x80, static_cast<uint8_t>(dos[10]));
    EXPECT_EQ(2, dos[13 + 6 + 10]);
    const std::string un = Bytes("un.gif");
    ASSERT_EQ(13u + 12 + 8 + 10 + 1 + 3 + 2, un.size());
    // Codes of 3 bits: clear 4, pixel 2, end 5 -> 100 010 101 -> 0x54 0x01.
    EXPECT_EQ(std::string("\x02\x54\x01\x00\x3b", 5), un.substr(un.size() - 5));

    // Every sub-block but the last holds 255 bytes.
    const std::string tots = Bytes("tots.gif");
    size_t p = 13 + 768 + 8 + 10 + 1;
    std::vector<int> blocs;
    while (p < tots.size() && tots[p] != 0)
    {
        blocs.push_back(static_cast<uint8_t>(tots[p]));
        p += 1 + blocs.back();
    }
    ASSERT_GT(blocs.size(), 2u);
    for (size_t i = 0; i + 1 < blocs.size(); i++)
        EXPECT_EQ(255, blocs[i]);
    EXPECT_EQ(p + 2, tots.size());
}

TEST_F(GifTest, FilesOfOtherMakersReadAsPillowReadsThem)
{
    GifLot({
        {"make", P("e1.gif"), "6", "1", "5", "interlace"},
        {"make", P("e2.gif"), "6", "2", "5", "interlace"},
        {"make", P("e9.gif"), "5", "9", "7", "interlace"},
        {"make", P("e40.gif"), "37", "40", "256", "interlace"},
        {"make", P("local.gif"), "9", "4", "7", "local"},
        {"make", P("both.gif"), "9", "4", "16", "both"},
        {"make", P("comment.gif"), "20", "11", "3", "comment"},
        {"make", P("twogce.gif"), "8", "8", "6", "twogce", "transparency=2"},
        {"make", P("gran.gif"), "120", "90", "256"},
    });
    Eina({"convert", "-size", "23x19", "gradient:red-blue", "-colors", "20", P("magick.gif")});
    Eina({"convert", "-size", "23x19", "plasma:fractal", "-seed", "4", "-colors", "64", "-interlace", "GIF",
          P("magick_i.gif")});
    const std::vector<std::tuple<std::string, int, int>> casos = {
        {"e1.gif", 8, -1},     {"e2.gif", 8, -1},     {"e9.gif", 8, -1},      {"e40.gif", 256, -1},
        {"local.gif", 8, -1},  {"both.gif", 16, -1},  {"comment.gif", 4, -1}, {"twogce.gif", 8, 3},
        {"gran.gif", 256, -1}, {"magick.gif", 0, -1}, {"magick_i.gif", 0, -1},
    };
    for (const auto &[fitxer, n, transparent] : casos)
    {
        const Llegit pil = Pillow(fitxer);
        const Llegit nostre = Llegeix(fitxer);
        ASSERT_TRUE(nostre.obert) << fitxer;
        EXPECT_EQ(pil.amplada, nostre.amplada) << fitxer;
        EXPECT_EQ(pil.alcada, nostre.alcada) << fitxer;
        EXPECT_TRUE(pil.index == nostre.index) << fitxer;
        EXPECT_EQ(pil.index_transparent, nostre.index_transparent) << fitxer;
        if (n)
        {
            EXPECT_EQ(n, nostre.n_colors) << fitxer;
        }
        // Pillow's palette may be cut to the colours used; ours is the file's table.
        EXPECT_EQ(0u, nostre.paleta.find(pil.paleta.substr(0, std::min(pil.paleta.size(), nostre.paleta.size()))))
            << fitxer;
    }
    EXPECT_EQ(std::string::npos, Bytes("e9.gif").find("NETSCAPE"));
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
}

TEST_F(GifTest, NineInterlacedRowsComeInNaturalOrder)
{
    // Stored rows hold their own natural row number in every pixel.
    const uint8_t natural_de_emmagatzemada[9] = {0, 8, 4, 2, 6, 1, 3, 5, 7};
    std::string index;
    for (uint8_t n : natural_de_emmagatzemada)
        index += std::string(4, static_cast<char>(n));
    ASSERT_EQ(0, Escriu("pla9.gif", 4, 9, 16, index));
    std::string b = Bytes("pla9.gif");
    b[13 + 48 + 9] |= 0x40;
    EscriuBytes("ent9.gif", b);
    const Llegit l = Llegeix("ent9.gif");
    ASSERT_EQ(36u, l.index.size());
    for (int y = 0; y < 9; y++)
        EXPECT_EQ(y, l.index[y * 4]) << y;
    EXPECT_TRUE(Pillow("ent9.gif").index == l.index);
}

// Rows of three pixels from a periodic pattern: the LZW strings grow far longer than a row and
// run on into the next rows, in a plain image and in an interlaced one.
TEST_F(GifTest, CodeStringsLongerThanARowRunIntoTheNextRows)
{
    GifLot({{"make", P("estret.gif"), "3", "200", "2"},
            {"make", P("estret_e.gif"), "3", "200", "2", "interlace"}});
    for (const char *f : {"estret.gif", "estret_e.gif"})
    {
        const Llegit l = Llegeix(f);
        ASSERT_EQ(600u, l.index.size()) << f;
        EXPECT_TRUE(Pillow(f).index == l.index) << f;
    }
}

TEST_F(GifTest, DamagedFilesFailWithTheirMessageOrWarnOnce)
{
    const std::string index = Patro(40, 30, 16);
    ASSERT_EQ(0, Escriu("bo.gif", 40, 30, 16, index));
    const std::string bo = Bytes("bo.gif");
    const size_t codi = 13 + 48 + 10; // the LZW code size byte
    struct Cas
    {
        const char *fitxer;
        std::string bytes;
        const char *missatge; // null: opens, warns once, rows given
        const char *refus = nullptr; // the message of a row refused past the end of the data
    };
    std::string codi12 = bo, codi1 = bo, sense_imatge = bo.substr(0, 13 + 48) + ";";
    codi12[codi] = 12;
    codi1[codi] = 1;
    std::string gix = bo;
    gix[2] = 'X';
    std::string v90 = bo;
    v90[3] = '9';
    v90[4] = '0';
    std::string gce_dolent = bo.substr(0, 13 + 48) + std::string("\x21\xf9\x05\x01\x00\x00\x01\x00\x00", 9) +
                             bo.substr(13 + 48);
    std::string brossa = bo.substr(0, 13 + 48) + "\x07" + bo.substr(13 + 48);
    // Codes naming entries not yet made: 12 bits of ones in every byte.
    std::string codis_dolents = bo.substr(0, codi + 1) + "\xff" + std::string(255, '\xff') + std::string("\x00;", 2);
    // 65535 x 65535 interlaced in 29 bytes: far more pixels than its data can encode, refused
    // before the whole image is held.
    const std::string entrellacat("GIF89a\x01\x00\x01\x00\x00\x00\x00,\x00\x00\x00\x00\xff\xff\xff\xff\x40"
                                  "\x02\x02\x44\x01\x00;",
                                  29);
    const Cas casos[] = {
        {"gix.gif", gix, "Not a GIF file"},
        {"buit.gif", "GIF8", "Not a GIF file"},
        {"codi12.gif", codi12, "Bogus GIF codesize 12"},
        {"codi1.gif", codi1, "Bogus GIF codesize 1"},
        {"sense.gif", sense_imatge, "Too few images in GIF file"},
        {"gce.gif", gce_dolent, "Not a GIF file"},
        {"capcalera.gif", bo.substr(0, 30), "Premature end of input file"},
        {"v90.gif", v90, nullptr},
        {"brossa.gif", brossa, "Bogus char 0x07"},
        {"tallat.gif", bo.substr(0, bo.size() - 200), "Ran out of GIF bits", "Premature end of GIF image"},
        {"dolents.gif", codis_dolents, "Corrupt data in GIF file", "Premature end of GIF image"},
        {"entrellacat.gif", entrellacat, "Unsupported GIF image size 65535x65535"},
    };
    for (const Cas &c : casos)
    {
        EscriuBytes(c.fitxer, c.bytes);
        KxGravadoraBuida();
        const Llegit l = Llegeix(c.fitxer);
        const bool fatal = c.missatge && std::string(c.missatge).find("Bogus char") == std::string::npos &&
                           std::string(c.fitxer) != "tallat.gif" && std::string(c.fitxer) != "dolents.gif";
        EXPECT_EQ(!fatal, l.obert) << c.fitxer;
        if (!c.missatge)
        {
            EXPECT_TRUE(Caixes().empty()) << c.fitxer;
            EXPECT_TRUE(l.index == index);
            continue;
        }
        ASSERT_EQ(c.refus ? 2u : 1u, Caixes().size()) << c.fitxer;
        EXPECT_EQ(0u, Caixes()[0].find(c.missatge)) << Caixes()[0];
        EXPECT_NE(std::string::npos, Caixes()[0].find(Nom(c.fitxer))) << Caixes()[0];
        if (c.refus)
        {
            EXPECT_EQ(0u, Caixes()[1].find(c.refus)) << Caixes()[1];
            EXPECT_NE(std::string::npos, Caixes()[1].find(Nom(c.fitxer))) << Caixes()[1];
            EXPECT_LT(l.files, l.alcada) << c.fitxer;
        }
        else if (l.obert)
        {
            EXPECT_EQ(l.alcada, l.files) << c.fitxer;
        }
        if (std::string(c.fitxer) == "tallat.gif")
        {
            // The rows before the cut are whole; the row the cut falls in is given, then the
            // reader refuses the rest.
            const size_t iguals = std::mismatch(l.index.begin(), l.index.end(), index.begin()).first - l.index.begin();
            EXPECT_GT(iguals, 40u * 10);
            EXPECT_EQ(iguals / 40 + 1, l.files);
        }
    }
}

// 65535 x 65535, not interlaced, in 29 bytes: one pixel of data and the end code. The first row
// is given (the rest of it zeros); the rows after it are refused instead of being made of zeros,
// which for the whole image took minutes.
TEST_F(GifTest, RowsThatBeginPastTheEndOfTheImageDataAreRefused)
{
    EscriuBytes("pla.gif", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00,\x00\x00\x00\x00\xff\xff\xff\xff\x00"
                                       "\x02\x02\x44\x01\x00;",
                                       29));
    const std::string nom = Nom("pla.gif");
    FILE *f = ObreFitxer(nom.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    KxGravadoraBuida();
    LECTOR_GIF *l = ObreLecturaGIF(f, nom.c_str());
    ASSERT_NE(nullptr, l);
    EXPECT_EQ(65535u, l->info.image_height);
    std::vector<JSAMPLE> fila(65535, 7);
    JSAMPLE *files[1] = {fila.data()};
    EXPECT_EQ(0, LlegeixFilaGIF(l, files));
    EXPECT_EQ(65535, std::count(fila.begin(), fila.end(), 0));
    EXPECT_EQ(1, LlegeixFilaGIF(l, files));
    EXPECT_EQ(1, LlegeixFilaGIF(l, files));
    const std::string missatge = "Premature end of GIF image (" + nom + ")\n";
    // The warning of the first row, then the refusal.
    EXPECT_EQ((std::vector<std::string>{missatge, missatge}), Caixes());
    TancaLecturaGIF(l);
    fclose(f);
}

// An interlaced image is held whole within the memory cap of libjpeg's handles: one of
// 65500 x 8300 (544 MB), which the bytes after it could encode, is refused with message 264
// before its store is reserved, and the reader gives no handle.
TEST_F(GifTest, AnInterlacedImageBeyondTheMemoryCapIsRefusedBeforeItsStore)
{
    EscriuBytes("gran.gif",
                std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00,\x00\x00\x00\x00\xdc\xff\x6c\x20\x40"
                            "\x02\x02\x44\x01\x00;",
                            29) +
                    std::string(200000, '\0'));
    const std::string nom = Nom("gran.gif");
    FILE *f = ObreFitxer(nom.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    KxGravadoraBuida();
    LECTOR_GIF *l = ObreLecturaGIF(f, nom.c_str());
    EXPECT_EQ(nullptr, l);
    EXPECT_EQ(std::vector<std::string>{DonaTextMissatge(msg_general::No_mem)}, Caixes());
    if (l) TancaLecturaGIF(l);
    fclose(f);
}

TEST_F(GifTest, SizesAndWriterRefusals)
{
    ASSERT_EQ(0, Escriu("mida.gif", 21, 13, 4, Patro(21, 13, 4)));
    uint32_t c = 0, f = 0, b = 0;
    double x = -1, y = -1;
    EXPECT_EQ(0, DonaMidaImatgeGIF(Nom("mida.gif").c_str(), &c, &f, &b, &x, &y));
    EXPECT_EQ(21u, c);
    EXPECT_EQ(13u, f);
    EXPECT_EQ(1u, b);
    EXPECT_EQ(0.0, x);
    EXPECT_EQ(0.0, y);
    EXPECT_EQ(0, DonaMidaImatgeGIF(Nom("mida.gif").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    c = f = 0;
    std::filesystem::copy_file(dir / "mida.gif", dir / "MAJ.GIF");
    EXPECT_EQ(0, DonaColumnesFilesGIF(Nom("MAJ.GIF").c_str(), &c, &f));
    EXPECT_EQ(13u, f);
    std::filesystem::copy_file(dir / "mida.gif", dir / "mida.png");
    KxGravadoraBuida();
    EXPECT_EQ(1, DonaColumnesFilesGIF(Nom("mida.png").c_str(), &c, &f));
    EXPECT_EQ(1u, Caixes().size());
    KxGravadoraBuida();
    EXPECT_EQ(1, DonaMidaImatgeGIF(Nom("no_hi_es.gif").c_str(), &c, &f, nullptr, nullptr, nullptr));
    EXPECT_EQ(1u, Caixes().size());

    // Sizes that do not fit the 16-bit fields are refused, not cut.
    std::vector<JSAMPLE> r(256);
    JSAMPLE *mapa[3] = {r.data(), r.data(), r.data()};
    FILE *fitxer = ObreFitxer(Nom("gran.gif").c_str(), "wb");
    ASSERT_NE(nullptr, fitxer);
    KxGravadoraBuida();
    EXPECT_EQ(nullptr, ObreEscripturaGIF(fitxer, "gran.gif", mapa, 4, 0, 0, 65536, 2));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(0u, Caixes()[0].find("Unsupported GIF image size 65536x2")) << Caixes()[0];
    fclose(fitxer);

    // Rows missing at the close: the file stays whole and the close says so.
    fitxer = ObreFitxer(Nom("curt.gif").c_str(), "wb");
    ESCRIPTOR_GIF *e = ObreEscripturaGIF(fitxer, "curt.gif", mapa, 4, 0, 0, 5, 4);
    ASSERT_NE(nullptr, e);
    std::vector<JSAMPLE> fila(5, 3);
    JSAMPLE *files[1] = {fila.data()};
    EXPECT_EQ(0, EscriuFilaGIF(e, files));
    EXPECT_EQ(1, TancaEscripturaGIF(e));
    fclose(fitxer);
    EXPECT_TRUE(Pillow("curt.gif").index == std::string(5, '\x03') + std::string(15, '\0'));
}

TEST_F(GifTest, SizeAndFactsComeFromTheHeaderWithoutAnImageStore)
{
    // 65535 x 65535 interlaced in 29 bytes: the size and the record come from the header, the
    // rows are refused by the reader (see the damaged files).
    EscriuBytes("entrellacat.gif",
                std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00,\x00\x00\x00\x00\xff\xff\xff\xff\x40"
                            "\x02\x02\x44\x01\x00;",
                            29));
    KxGravadoraBuida();
    uint32_t c = 0, f = 0, b = 0;
    EXPECT_EQ(0, DonaMidaImatgeGIF(Nom("entrellacat.gif").c_str(), &c, &f, &b, nullptr, nullptr));
    EXPECT_EQ(65535u, c);
    EXPECT_EQ(65535u, f);
    EXPECT_EQ(1u, b);
    c = f = 0;
    EXPECT_EQ(0, DonaColumnesFilesGIF(Nom("entrellacat.gif").c_str(), &c, &f));
    EXPECT_EQ(65535u, c);
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(0, LlegeixMDImatgeGIF(Nom("entrellacat.gif").c_str(), &md));
    const auto *bandes = static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula);
    EXPECT_EQ(65535, bandes->bandes[0].columns);
    EXPECT_EQ(65535, bandes->bandes[0].rows);
    AlliberaMetaDades(md);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(GifTest, AFullDiskFailsTheCloseWithItsMessage)
{
    std::vector<JSAMPLE> r(256);
    JSAMPLE *mapa[3] = {r.data(), r.data(), r.data()};
    const std::string nom = Nom("ple.gif");
    FILE *f = ObreFitxer(nom.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    setvbuf(f, nullptr, _IONBF, 0);
    KxGravadoraBuida();
    int res = 0;
    {
        KxDiscPle disc(2000);
        ASSERT_TRUE(disc.Actiu());
        ESCRIPTOR_GIF *e = ObreEscripturaGIF(f, nom.c_str(), mapa, 256, 0, 0, 200, 200);
        ASSERT_NE(nullptr, e);
        const std::string index = Patro(200, 200, 256);
        std::vector<JSAMPLE> fila(200);
        JSAMPLE *files[1] = {fila.data()};
        for (int y = 0; y < 200; y++)
        {
            memcpy(fila.data(), index.data() + y * 200, 200);
            EXPECT_EQ(0, EscriuFilaGIF(e, files));
        }
        res = TancaEscripturaGIF(e);
    }
    fclose(f);
    EXPECT_EQ(1, res);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(0u, Caixes()[0].find("Output file write error")) << Caixes()[0];
}
} // namespace
} // namespace kxformats

namespace kxformats
{
namespace
{
// A palette from a list of colours.
struct Paleta
{
    std::vector<JSAMPLE> r = std::vector<JSAMPLE>(256), g = std::vector<JSAMPLE>(256), b = std::vector<JSAMPLE>(256);
    JSAMPLE *files[3] = {r.data(), g.data(), b.data()};
    uint32_t n = 0;
    explicit Paleta(const std::vector<std::array<int, 3>> &colors)
    {
        for (const auto &c : colors)
        {
            r[n] = static_cast<JSAMPLE>(c[0]);
            g[n] = static_cast<JSAMPLE>(c[1]);
            b[n] = static_cast<JSAMPLE>(c[2]);
            n++;
        }
    }
    std::array<int, 3> operator[](uint32_t i) const { return {r[i], g[i], b[i]}; }
};

TEST_F(GifTest, PalettesCompareByCountTransparencyAndColours)
{
    const Paleta a({{1, 2, 3}, {4, 5, 6}}), b({{1, 2, 3}, {4, 5, 6}}), c({{1, 2, 3}, {4, 5, 7}}), d({{1, 2, 3}});
    EXPECT_EQ(0, ComparaMapesColors(a.files, 2, 0, 0, b.files, 2, 0, 9));
    EXPECT_EQ(0, ComparaMapesColors(a.files, 2, 1, 1, b.files, 2, 1, 1));
    EXPECT_NE(0, ComparaMapesColors(a.files, 2, 0, 0, c.files, 2, 0, 0));
    EXPECT_EQ(1, ComparaMapesColors(a.files, 2, 0, 0, d.files, 1, 0, 0));
    EXPECT_EQ(1, ComparaMapesColors(a.files, 2, 1, 0, b.files, 2, 0, 0));
    EXPECT_EQ(1, ComparaMapesColors(a.files, 2, 0, 0, b.files, 2, 1, 0));
    EXPECT_EQ(-1, ComparaMapesColors(a.files, 2, 1, 0, b.files, 2, 1, 1));
}

TEST_F(GifTest, ColoursGoToTheNearestTargetColourAndTransparentToTransparent)
{
    // Reader: 6 colours, index 5 transparent.
    const Paleta font({{10, 10, 10}, {200, 0, 0}, {0, 0, 0}, {100, 100, 100}, {40, 0, 0}, {1, 2, 3}});
    std::string index;
    for (int i = 0; i < 6; i++)
        index += static_cast<char>(i);
    index += std::string(2, '\x07'); // beyond the palette
    {
        const std::string nom = Nom("font.gif");
        FILE *f = ObreFitxer(nom.c_str(), "wb");
        ESCRIPTOR_GIF *e = ObreEscripturaGIF(f, nom.c_str(), font.files, 6, 1, 5, 8, 1);
        ASSERT_NE(nullptr, e);
        JSAMPLE *files[1] = {reinterpret_cast<JSAMPLE *>(index.data())};
        EscriuFilaGIF(e, files);
        ASSERT_EQ(0, TancaEscripturaGIF(e));
        fclose(f);
    }
    // Target: 0 black, 1 dark red (sum 10 from 4; sum 30 from 0), 2 grey 110, 3 transparent
    // black, 4 black again, 5 a red whose squared distance to 1 wins over 1.
    const Paleta desti({{0, 0, 0}, {40, 10, 0}, {110, 110, 110}, {200, 0, 0}, {0, 0, 0}, {160, 20, 20}});
    struct Cas
    {
        uint32_t transparencia;
        uint8_t index;
        std::array<int, 8> esperat;
    };
    const Cas casos[] = {
        // 0 (10,10,10): sums 30 to 0 and 40 to 1: 0, kept at 30. 1 (200,0,0): 3 at 0.
        // 3 (100,100,100): sum 30 to 2. 4 (40,0,0): sum 10 to 1. 5 -> target transparent 3.
        {1, 3, {0, 5, 0, 2, 1, 3, 0, 0}},
        // Without a transparent target the transparent colour (1,2,3) goes by colour; 3 is open.
        {0, 0, {0, 3, 0, 2, 1, 0, 0, 0}},
    };
    for (const Cas &c : casos)
    {
        FILE *f = ObreFitxer(Nom("font.gif").c_str(), "rb");
        LECTOR_GIF *l = ObreLecturaGIF(f, "font.gif");
        ASSERT_NE(nullptr, l);
        EXPECT_EQ(0, CreaCorrespondenciaColors(l, desti.files, 6, c.transparencia, c.index));
        std::vector<JSAMPLE> fila(8);
        JSAMPLE *files[1] = {fila.data()};
        ASSERT_EQ(0, LlegeixFilaGIF(l, files));
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(c.esperat[i], fila[i]) << "pixel " << i << " target transparency " << c.transparencia;
        EXPECT_EQ(1, l->transparencia);
        TancaLecturaGIF(l);
        fclose(f);
    }
}

TEST_F(GifTest, ReservedColoursAreAppendedOrPlacedOverNearDuplicates)
{
    const auto Prova = [](const Paleta &p, uint32_t transparencia, uint8_t index, uint32_t n_esperat) {
        JSAMPLE **sortida = nullptr;
        uint32_t n = 0;
        EXPECT_EQ(0, AfegeixColorsReservatsPaleta(&sortida, &n, p.files, p.n, transparencia, index));
        EXPECT_EQ(n_esperat, n);
        Paleta r({});
        for (int c = 0; c < 3; c++)
            memcpy(c == 0 ? r.r.data() : c == 1 ? r.g.data() : r.b.data(), sortida[c], 256);
        r.n = n;
        free(sortida[0]);
        free(sortida);
        return r;
    };
    const auto Reservat = [](int i) {
        return std::array<int, 3>{ColorsReservatsGIF[i][0], ColorsReservatsGIF[i][1], ColorsReservatsGIF[i][2]};
    };
    // 226 colours: all 30 appended.
    std::vector<std::array<int, 3>> colors;
    for (int i = 0; i < 226; i++)
        colors.push_back({i, 3, 7});
    Paleta p226(colors);
    const Paleta r226 = Prova(p226, 0, 0, 256);
    for (int i = 0; i < 30; i++)
        EXPECT_EQ(Reservat(i), r226[226 + i]) << i;
    EXPECT_EQ(p226[225], r226[225]);

    // 227 colours: 29 appended; the 30th (black) has a near match in (0,3,7).
    colors.push_back({226, 3, 7});
    const Paleta r227 = Prova(Paleta(colors), 0, 0, 256);
    EXPECT_EQ(Reservat(28), r227[255]);
    EXPECT_EQ(Paleta(colors)[226], r227[226]);

    // 256 colours, none near a reserved colour apart from those said; entries 2 and 3 equal to 3 bits.
    colors.clear();
    for (int i = 0; i < 256; i++)
        colors.push_back({90 + (i % 16) * 4, 90 + (i / 16) * 2, 100});
    colors[0] = {0, 0, 250}; // near reserved 0
    colors[1] = {1, 1, 1};   // transparent: counts for nothing
    colors[2] = {17, 17, 17};
    colors[3] = {18, 18, 18};
    const Paleta p256(colors);
    const Paleta r256 = Prova(p256, 1, 1, 256);
    EXPECT_EQ(p256[0], r256[0]);          // reserved 0 present
    EXPECT_EQ(p256[1], r256[1]);          // transparent untouched
    EXPECT_EQ(p256[2], r256[2]);
    EXPECT_EQ(Reservat(1), r256[3]);      // reserved 1 over the second of 2 and 3
    // The rest took the places of entries equal at 3 bits and more, in order; none is the transparent.
    int colocats = 0;
    for (int r = 1; r < 30; r++)
        for (uint32_t j = 0; j < 256; j++)
            if (r256[j] == Reservat(r) && !(p256[j] == Reservat(r))) colocats++;
    EXPECT_GT(colocats, 10);
}

TEST_F(GifTest, RecordOfAGifWithoutRelHasOneColourBandAndItsWorldFile)
{
    ASSERT_EQ(0, Escriu("mon.gif", 10, 4, 4, Patro(10, 4, 4)));
    EscriuBytes("mon.gfw", "2\n0\n0\n-2\n101\n209\n");
    METADADES_CAPA *m = nullptr;
    ASSERT_EQ(0, LlegeixMDImatgeGIF(Nom("mon.gif").c_str(), &m));
    ASSERT_NE(nullptr, m);
    auto *c = static_cast<CONJUNT_BANDES *>(m->TaulaBD.taula);
    ASSERT_EQ(1u, c->n_bandes);
    EXPECT_STREQ("COLOR", c->bandes[0].index);
    EXPECT_STREQ("COLOR", c->bandes[0].NomCamp);
    EXPECT_EQ(10, c->bandes[0].columns);
    EXPECT_EQ(4, c->bandes[0].rows);
    EXPECT_EQ(100.0, c->bandes[0].ambit.EXTENT.MinX);
    EXPECT_EQ(120.0, c->bandes[0].ambit.EXTENT.MaxX);
    EXPECT_EQ(202.0, c->bandes[0].ambit.EXTENT.MinY);
    AlliberaMetaDades(m);
    m = nullptr;
    // The metadata reader and the size dispatcher take a GIF without ".rel" through the same road.
    ASSERT_EQ(0u, LlegeixMetaDades(Nom("mon.gif").c_str(), &m, nullptr, 0) & MD_LLEGIDA_NO_USABLE)
        << testing::PrintToString(Caixes());
    ASSERT_NE(nullptr, m);
    c = static_cast<CONJUNT_BANDES *>(m->TaulaBD.taula);
    ASSERT_EQ(1u, c->n_bandes);
    EXPECT_STREQ("COLOR", c->bandes[0].index);
    EXPECT_EQ(120.0, c->bandes[0].ambit.EXTENT.MaxX);
    AlliberaMetaDades(m);
    uint32_t columnes = 0, files = 0, bandes = 0;
    EXPECT_EQ(0, DonaMidaImatgeAdaptador(Nom("mon.gif").c_str(), &columnes, &files, &bandes, nullptr, nullptr));
    EXPECT_EQ((std::vector<uint32_t>{10, 4, 1}), (std::vector<uint32_t>{columnes, files, bandes}));
    int8_t codi = 0;
    EXPECT_EQ(0, DonaTipusDadesImatgeAdaptador(Nom("mon.gif").c_str(), 0, &codi));
    EXPECT_EQ(11, codi);
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
    EsborraFitxersGIF(Nom("mon.xyz").c_str());
    EXPECT_FALSE(std::filesystem::exists(dir / "mon.gif"));
}
} // namespace
} // namespace kxformats

namespace kxformats
{
namespace
{
TEST_F(GifTest, RowsWrittenByDjpegAndByUsDecodeToTheSameIndices)
{
    // A grey JPEG: djpeg writes its GIF over a grey ramp of 256, so indices are grey levels.
    std::string pgm = "P5\n61 37\n255\n";
    for (int y = 0; y < 37; y++)
        for (int x = 0; x < 61; x++)
            pgm += static_cast<char>((x * 4 + y * 3 + (x * y) % 17) & 0xFF);
    EscriuBytes("g.pgm", pgm);
    Eina({"sh", "-c", "cjpeg -grayscale '" + P("g.pgm") + "' > '" + P("g.jpg") + "'"});
    Eina({"sh", "-c", "djpeg -gif '" + P("g.jpg") + "' > '" + P("djpeg.gif") + "'"});
    const std::string decod = Eina({"sh", "-c", "djpeg -pnm '" + P("g.jpg") + "'"});
    const std::string files = decod.substr(decod.size() - 61 * 37);
    std::vector<JSAMPLE> rampa(256);
    for (int i = 0; i < 256; i++)
        rampa[i] = static_cast<JSAMPLE>(i);
    JSAMPLE *mapa[3] = {rampa.data(), rampa.data(), rampa.data()};
    FILE *f = ObreFitxer(Nom("nostre.gif").c_str(), "wb");
    ESCRIPTOR_GIF *e = ObreEscripturaGIF(f, "nostre.gif", mapa, 256, 0, 0, 61, 37);
    ASSERT_NE(nullptr, e);
    std::vector<JSAMPLE> fila(61);
    JSAMPLE *p[1] = {fila.data()};
    for (int y = 0; y < 37; y++)
    {
        memcpy(fila.data(), files.data() + y * 61, 61);
        EscriuFilaGIF(e, p);
    }
    ASSERT_EQ(0, TancaEscripturaGIF(e));
    fclose(f);
    const Llegit seu = Llegeix("djpeg.gif"), nostre = Llegeix("nostre.gif");
    EXPECT_TRUE(seu.index == files);
    EXPECT_TRUE(nostre.index == files);
    EXPECT_TRUE(seu.paleta == nostre.paleta);
    EXPECT_TRUE(Pillow("nostre.gif").index == files);
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
}
// The metadata reader measures GIF data files through the size dispatcher: the overview of a
// ".rel" whose files are all images and each band take the GIF's own size over their keys.
TEST_F(GifTest, OverviewAndBandsOfARelTakeTheGifsSize)
{
    ASSERT_EQ(0, Escriu("a.gif", 12, 5, 4, Patro(12, 5, 4)));
    ASSERT_EQ(0, Escriu("b.gif", 12, 5, 4, Patro(12, 5, 4)));
    EscriuBytes("capaI.rel", "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n"
                             "[METADADES]\nFileIdentifier=capa_00001\n"
                             "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=99\nrows=77\n"
                             "[EXTENT]\nMinX=0\nMaxX=12\nMinY=0\nMaxY=5\n"
                             "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1,2\nNomCamp_1=a\nNomCamp_2=b\n"
                             "[ATTRIBUTE_DATA:a]\nNomFitxer=a.gif\ncolumns=99\nrows=77\n"
                             "[ATTRIBUTE_DATA:b]\nNomFitxer=b.gif\n");
    METADADES_CAPA *m = nullptr;
    ASSERT_EQ(0u, LlegeixMetaDades(Nom("capaI.rel").c_str(), &m, nullptr, 0) & MD_LLEGIDA_NO_USABLE)
        << testing::PrintToString(Caixes());
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(12, m->DescripcioGeneral.AspectesTecnics.columns);
    EXPECT_EQ(5, m->DescripcioGeneral.AspectesTecnics.rows);
    const auto *c = static_cast<const CONJUNT_BANDES *>(m->TaulaBD.taula);
    ASSERT_EQ(2u, c->n_bandes);
    for (uint32_t i = 0; i < 2; i++)
    {
        EXPECT_EQ(12, c->bandes[i].columns) << i;
        EXPECT_EQ(5, c->bandes[i].rows) << i;
    }
    AlliberaMetaDades(m);
    m = nullptr;

    // A file that is not a GIF: its message, and the keys' size stays for its band.
    EscriuBytes("b.gif", "not a GIF at all");
    LlegeixMetaDades(Nom("capaI.rel").c_str(), &m, nullptr, 0);
    EXPECT_FALSE(Caixes().empty());
    if (m) AlliberaMetaDades(m);
}

// The whole image of an interlaced GIF is loaded in one pass that the progress monitor follows
// row by row; a GIF read as it is stored adds no pass.
// Nothing the loop holds is read after the decoder's error exit comes back to setjmp.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wclobbered"
#endif
TEST_F(GifTest, ProgressOfTheInterlacedLoad)
{
    struct PROGRES
    {
        jpeg_progress_mgr pub;
        std::vector<long> comptadors;
        long limit = 0;
    };
    auto Monitor = [](j_common_ptr info) {
        PROGRES *p = reinterpret_cast<PROGRES *>(info->progress);
        p->comptadors.push_back(p->pub.pass_counter);
        p->limit = p->pub.pass_limit;
    };
    const std::string index = Patro(6, 11, 16);
    ASSERT_EQ(0, Escriu("pla.gif", 6, 11, 16, index));
    std::string b = Bytes("pla.gif");
    b[13 + 48 + 9] |= 0x40;
    EscriuBytes("ent.gif", b);
    for (const auto &[fitxer, entrellacada] : {std::pair<std::string, bool>{"ent.gif", true}, {"pla.gif", false}})
    {
        SCOPED_TRACE(fitxer);
        const std::string nom = Nom(fitxer);
        FILE *f = ObreFitxer(nom.c_str(), "rb");
        ASSERT_NE(nullptr, f);
        PROGRES progres{};
        progres.pub.progress_monitor = Monitor;
        jpeg_compress_struct info{};
        GESTOR_ERRORS_JPEG gestor{};
        info.err = IniciaGestorErrorsJPEG(&gestor, nom.c_str());
        jmp_buf salt;
        gestor.salt = &salt;
        std::string llegit;
        if (setjmp(salt) == 0)
        {
            jpeg_create_compress(&info);
            info.progress = &progres.pub;
            JSAMPARRAY mapa = nullptr;
            int n = 0;
            MODUL_FONT *m = CreaModulFontGIF(&info, &mapa, &n, nullptr, nullptr);
            m->fitxer_entrada = f;
            (*m->inicia)(&info, m);
            EXPECT_EQ(entrellacada ? 1 : 0, progres.pub.total_passes);
            (*info.mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(&info));
            for (JDIMENSION y = 0; y < info.image_height; y++)
            {
                EXPECT_EQ(1u, (*m->llegeix_files)(&info, m));
                llegit.append(reinterpret_cast<const char *>(m->buffer[0]), info.image_width);
            }
            (*m->acaba)(&info, m);
        }
        gestor.salt = nullptr;
        jpeg_destroy_compress(&info);
        fclose(f);
        // The interlaced file holds the same stored rows: row s of the file is natural row ordre[s].
        std::string esperat_index = index;
        if (entrellacada)
        {
            std::vector<uint32_t> ordre;
            for (const auto &[inici, pas] : {std::pair<uint32_t, uint32_t>{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (uint32_t y = inici; y < 11; y += pas)
                    ordre.push_back(y);
            for (uint32_t s = 0; s < 11; s++)
                esperat_index.replace(ordre[s] * 6, 6, index, s * 6, 6);
        }
        EXPECT_TRUE(esperat_index == llegit);
        if (entrellacada)
        {
            std::vector<long> esperat(11);
            for (long i = 0; i < 11; i++)
                esperat[i] = i;
            EXPECT_EQ(esperat, progres.comptadors);
            EXPECT_EQ(11, progres.limit);
            EXPECT_EQ(1, progres.pub.completed_passes);
        }
        else
        {
            EXPECT_TRUE(progres.comptadors.empty());
            EXPECT_EQ(0, progres.pub.completed_passes);
        }
    }
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}
#pragma GCC diagnostic pop
} // namespace
} // namespace kxformats
