// Banded JPEG rasters and JPEG facts: files written here split through their index by
// jpeg_split.py and decoded strip by strip by djpeg; plain JPEGs made by cjpeg, ImageMagick and
// Pillow read as djpeg and identify read them; damaged files and a full disk.
#include "formats_fixture.h"

#include "formats/image_size.h"
#include "formats/jpeg_banded.h"
#include "formats/jpeg_metadata.h"
#include "general/file_system.h"
#include "img/image_adapters.h"
#include "img/img_row_index.h"
#include "img/raster_bands.h"
#include "kx_test_full_disk.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kxformats
{
namespace
{
struct PNM
{
    uint32_t amplada = 0, alcada = 0, components = 0;
    std::string pixels;
};

class JpegTest : public FormatsTest
{
  protected:
    std::string Bytes(const std::string &fitxer) const { return KxLlegeixFitxerProva(dir / fitxer); }
    void EscriuBytes(const std::string &fitxer, const std::string &bytes) const
    {
        std::ofstream(dir / fitxer, std::ios::binary) << bytes;
    }

    // A smooth pattern (JPEG keeps it close), interleaved, of 1 or 3 components.
    static std::string Patro(uint32_t w, uint32_t h, int comps)
    {
        std::string s;
        for (uint32_t y = 0; y < h; y++)
            for (uint32_t x = 0; x < w; x++)
                for (int c = 0; c < comps; c++)
                {
                    const uint32_t v = (x * 9 + y * 5 + c * 70) % 510;
                    s.push_back(static_cast<char>(v > 255 ? 510 - v : v));
                }
        return s;
    }

    // Writes a banded file of the pattern through the writer; the close's result.
    int EscriuFranges(const std::string &fitxer, int comps, uint32_t w, uint32_t h, uint32_t r,
                      const char *previ = nullptr, uint16_t qualitat = 90)
    {
        const std::string nom = Nom(fitxer);
        FILE *f = ObreFitxer(nom.c_str(), "wb");
        EXPECT_NE(nullptr, f);
        if (!f) return 1;
        const std::string prev = previ ? Nom(previ) : std::string();
        ESCRIPTOR_JPEG_FRANGES *e = ObreEscripturaJPEGFranges(f, nom.c_str(), comps, qualitat, w, h, r,
                                                              previ ? prev.c_str() : nullptr);
        EXPECT_NE(nullptr, e);
        int resultat = 1;
        if (e)
        {
            const std::string px = Patro(w, h, comps);
            std::vector<uint8_t> p0(w), p1(w), p2(w);
            uint8_t *plans[3] = {p0.data(), p1.data(), p2.data()};
            for (uint32_t y = 0; y < h; y++)
            {
                DesentrellacaFilaJPEG(plans, reinterpret_cast<const uint8_t *>(px.data()) + y * w * comps, w,
                                      comps);
                EXPECT_EQ(0, EscriuFilaJPEGFranges(e, plans));
            }
            resultat = TancaEscripturaJPEGFranges(e);
        }
        fclose(f);
        return resultat;
    }

    // The rows in the order given (-1: the next), interleaved and concatenated; empty on failure.
    std::string Llegeix(const std::string &fitxer, std::vector<int32_t> ordre = {}, int *comps = nullptr)
    {
        const std::string nom = Nom(fitxer);
        FILE *f = ObreFitxer(nom.c_str(), "rb");
        EXPECT_NE(nullptr, f);
        if (!f) return {};
        std::string files;
        LECTOR_JPEG_FRANGES *l = ObreLecturaJPEGFranges(f, nom.c_str());
        if (l)
        {
            const int n = DonaComponentsJPEGFranges(l);
            if (comps) *comps = n;
            if (ordre.empty())
                for (int32_t i = 0; i < l->total_files; i++)
                    ordre.push_back(i);
            const uint32_t w = l->info.output_width;
            std::vector<uint8_t> p0(w, 0xEE), p1(w, 0xEE), p2(w, 0xEE), fila(w * 3);
            uint8_t *plans[3] = {p0.data(), p1.data(), p2.data()};
            for (int32_t r : ordre)
            {
                if (LlegeixFilaJPEGFranges(l, plans, r) != 0)
                {
                    files.clear();
                    break;
                }
                EntrellacaFilaJPEG(fila.data(), plans, w, n);
                files.append(reinterpret_cast<const char *>(fila.data()), w * n);
            }
            if (n == 1)
            {
                EXPECT_EQ(std::vector<uint8_t>(w, 0xEE), p1) << "grey touches plane 1";
            }
            TancaLecturaJPEGFranges(l);
        }
        fclose(f);
        return files;
    }

    // As Llegeix, through the reader's interleaved rows; empty on failure.
    std::string LlegeixEntrellacat(const std::string &fitxer, std::vector<int32_t> ordre = {})
    {
        const std::string nom = Nom(fitxer);
        FILE *f = ObreFitxer(nom.c_str(), "rb");
        EXPECT_NE(nullptr, f);
        if (!f) return {};
        std::string files;
        LECTOR_JPEG_FRANGES *l = ObreLecturaJPEGFranges(f, nom.c_str());
        if (l)
        {
            if (ordre.empty())
                for (int32_t i = 0; i < l->total_files; i++)
                    ordre.push_back(i);
            const size_t mida = static_cast<size_t>(l->info.output_width) * DonaComponentsJPEGFranges(l);
            // A byte past the row shows a read that writes beyond it.
            std::vector<uint8_t> fila(mida + 1, 0xEE);
            for (int32_t r : ordre)
            {
                if (LlegeixFilaEntrellacadaJPEGFranges(l, fila.data(), r) != 0)
                {
                    files.clear();
                    break;
                }
                EXPECT_EQ(0xEE, fila[mida]);
                files.append(reinterpret_cast<const char *>(fila.data()), mida);
            }
            TancaLecturaJPEGFranges(l);
        }
        fclose(f);
        return files;
    }

    static PNM LlegeixPNM(const std::string &bytes)
    {
        PNM p;
        std::istringstream in(bytes);
        std::string magic;
        unsigned maxval = 0;
        in >> magic >> p.amplada >> p.alcada >> maxval;
        in.get();
        p.components = magic == "P5" ? 1 : 3;
        p.pixels = bytes.substr(static_cast<size_t>(in.tellg()));
        return p;
    }
    PNM Djpeg(const std::string &fitxer) const { return LlegeixPNM(Eina({"djpeg", "-pnm", P(fitxer)})); }

    // "width rows per_strip offsets..." of jpeg_split.py; the strips' pixels in prefix.raw.
    std::vector<uint64_t> Divideix(const std::string &fitxer) const
    {
        std::istringstream in(Eina({"/usr/bin/python3", KX_SOURCE_DIR "/tests/formats/jpeg_split.py",
                                    P(fitxer), P(fitxer + ".strip")}));
        std::vector<uint64_t> v;
        for (uint64_t x; in >> x;)
            v.push_back(x);
        return v;
    }
};

TEST_F(JpegTest, BandedFilesSplitThroughTheirIndexDecodeAsOurRows)
{
    struct CAS
    {
        uint32_t files, per_franja;
        int comps;
        size_t franges;
    };
    const CAS casos[] = {{10, 4, 3, 3}, {8, 4, 1, 2}, {3, 4, 3, 1}, {10, 1, 1, 10}, {17, 5, 3, 4}};
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(testing::Message() << c.files << " rows by " << c.per_franja);
        const std::string nom = "b" + std::to_string(c.files) + "_" + std::to_string(c.per_franja) + ".jpg";
        ASSERT_EQ(0, EscriuFranges(nom, c.comps, 13, c.files, c.per_franja));
        const std::vector<uint64_t> index = Divideix(nom);
        ASSERT_EQ(3 + c.franges, index.size());
        EXPECT_EQ(index.back() < 255 ? 1u : 2u, index[0]);
        // One row per strip records neither count.
        EXPECT_EQ(c.per_franja > 1 ? c.files : 0u, index[1]);
        EXPECT_EQ(c.per_franja > 1 ? c.per_franja : 0u, index[2]);
        EXPECT_EQ(0u, index[3]);
        const std::string nostres = Llegeix(nom);
        EXPECT_EQ(Bytes(nom + ".strip.raw"), nostres);
        EXPECT_EQ(13u * c.files * c.comps, nostres.size());
        uint32_t col = 0, fil = 0, ban = 0;
        double dx = -1, dy = -1;
        ASSERT_EQ(0, DonaMidaImatgeJPEG(Nom(nom).c_str(), &col, &fil, &ban, &dx, &dy));
        EXPECT_EQ(13u, col);
        EXPECT_EQ(c.files, fil);
        EXPECT_EQ(static_cast<uint32_t>(c.comps), ban);
        EXPECT_EQ(0.0, dx);
    }
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}

TEST_F(JpegTest, ASingleStreamIsAPlainJfifFileOthersRead)
{
    ASSERT_EQ(0, EscriuFranges("pla.jpg", 3, 21, 11, 0));
    const std::string bytes = Bytes("pla.jpg");
    EXPECT_EQ(std::string::npos, bytes.find("IMG 1.0"));
    EXPECT_EQ("\xFF\xD9", bytes.substr(bytes.size() - 2));
    EXPECT_EQ("21 11 sRGB\n", Eina({"identify", "-format", "%w %h %[colorspace]\\n", P("pla.jpg")}));
    EXPECT_EQ("RGB 21 11\n",
              Eina({"/usr/bin/python3", "-c",
                    "import sys; from PIL import Image; i = Image.open(sys.argv[1]); i.load(); "
                    "print(i.mode, *i.size)",
                    P("pla.jpg")}));
    const PNM d = Djpeg("pla.jpg");
    EXPECT_EQ(d.pixels, Llegeix("pla.jpg"));
    // The coding loss of quality 90 on a smooth pattern stays small.
    const std::string original = Patro(21, 11, 3);
    int maxim = 0;
    for (size_t i = 0; i < original.size(); i++)
        maxim =
            std::max(maxim, std::abs(static_cast<uint8_t>(original[i]) - static_cast<uint8_t>(d.pixels[i])));
    EXPECT_LT(maxim, 40);
}

TEST_F(JpegTest, RowsInAnyOrderAreTheRowsReadInOrder)
{
    ASSERT_EQ(0, EscriuFranges("o.jpg", 3, 9, 10, 4));
    ASSERT_EQ(0, EscriuFranges("u.jpg", 1, 9, 7, 0));
    for (const char *fitxer : {"o.jpg", "u.jpg"})
    {
        SCOPED_TRACE(fitxer);
        const std::string tot = Llegeix(fitxer);
        ASSERT_FALSE(tot.empty());
        const size_t mida = tot.size() / (std::string(fitxer) == "o.jpg" ? 10 : 7);
        auto fila = [&](int32_t r) { return tot.substr(static_cast<size_t>(r) * mida, mida); };
        const std::vector<int32_t> ordre = {0, 1, 2, 1, -1, 6, 5, 4, -1, 0, 3, 3};
        const std::vector<int32_t> esperat = {0, 1, 2, 1, 2, 6, 5, 4, 5, 0, 3, 3};
        std::string sortida = Llegeix(fitxer, ordre), previst;
        for (int32_t r : esperat)
            previst += fila(r);
        EXPECT_EQ(previst, sortida);
        // Row -1 from the start is row 0, then 1...
        EXPECT_EQ(fila(0) + fila(1) + fila(2), Llegeix(fitxer, {-1, -1, -1}));
    }
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
    // A row at or beyond the total: 1 with a message.
    KxGravadoraBuida();
    EXPECT_EQ("", Llegeix("o.jpg", {2, 10}));
    EXPECT_EQ(1u, Caixes().size());
}

TEST_F(JpegTest, ALeadingFileMovesTheStripsAndTheEntryWidthFollowsTheLastOffset)
{
    struct CAS
    {
        size_t previ;
        uint64_t amplada;
    };
    for (const CAS &c : {CAS{254, 1}, CAS{255, 2}, CAS{65534, 2}, CAS{65535, 4}, CAS{1000, 2}})
    {
        SCOPED_TRACE(c.previ);
        EscriuBytes("previ.bin", std::string(c.previ, 'x'));
        ASSERT_EQ(0, EscriuFranges("p.jpg", 1, 8, 3, 4, "previ.bin"));
        const std::vector<uint64_t> index = Divideix("p.jpg");
        ASSERT_EQ(4u, index.size());
        EXPECT_EQ(c.amplada, index[0]);
        EXPECT_EQ(c.previ, index[3]);
        EXPECT_EQ(std::string(c.previ, 'x'), Bytes("p.jpg").substr(0, c.previ));
        EXPECT_EQ(Bytes("p.jpg.strip.raw"), Llegeix("p.jpg"));
    }
    // Two strips after a leading file: the last offset chooses the width.
    EscriuBytes("previ.bin", std::string(200, 'x'));
    ASSERT_EQ(0, EscriuFranges("q.jpg", 3, 16, 20, 10, "previ.bin"));
    const std::vector<uint64_t> index = Divideix("q.jpg");
    ASSERT_EQ(5u, index.size());
    EXPECT_EQ(index[4] < 255 ? 1u : 2u, index[0]);
    EXPECT_EQ(Bytes("q.jpg.strip.raw"), Llegeix("q.jpg"));
    // A leading file that cannot be opened: message 3, no writer.
    FILE *f = ObreFitxer(Nom("r.jpg").c_str(), "wb");
    KxGravadoraBuida();
    EXPECT_EQ(nullptr, ObreEscripturaJPEGFranges(f, "r.jpg", 1, 75, 8, 8, 4, Nom("cap.bin").c_str()));
    fclose(f);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::No_puc_obrir_s, Nom("cap.bin")), Caixes()[0]);
}

TEST_F(JpegTest, PatchedTailsAndIndexesAreReadAsPlainStreamsOrRefused)
{
    ASSERT_EQ(0, EscriuFranges("t.jpg", 1, 8, 10, 4));
    const std::string bo = Bytes("t.jpg");
    const std::string primera = Llegeix("t.jpg").substr(0, 8 * 4);
    const size_t cua = bo.size() - 32;
    uint32_t bloc;
    memcpy(&bloc, bo.data() + cua + 24, 4);
    auto pedac = [&](size_t pos, const std::string &b)
    {
        std::string s = bo;
        s.replace(pos, b.size(), b);
        return s;
    };
    struct CAS
    {
        const char *nom;
        std::string bytes;
        int32_t files; // rows the reader finds, 0 when it refuses the file
        std::string missatge;
    };
    const std::string u32_5("\x05\x00\x00\x00", 4), u32_big("\x00\x00\x00\x7F", 4);
    const std::vector<CAS> casos = {
        // The high word of the tail's offset: 8962, then a plain stream (the first strip).
        {"alt.jpg", pedac(cua + 28, std::string("\x01\x00\x00\x00", 4)), 4,
         FormataMissatge(msg_general::Fitxer_tamany_superior_2_gb_no_suportat)},
        // Another version: no index, silently.
        {"versio.jpg", pedac(cua + 20, "2"), 4, ""},
        // Entries that go back, or lie beyond the block: refused as a damaged file.
        {"enrere.jpg", pedac(bloc + 34, std::string("\x00\x00", 2)), 0,
         FormataMissatge(msg_general::Error_lectura_s_Corromput, Nom("enrere.jpg"))},
        {"fora.jpg", pedac(bloc + 35, std::string("\xFF", 1)), 0,
         FormataMissatge(msg_general::Error_lectura_s_Corromput, Nom("fora.jpg"))},
        // More rows than the entries can hold.
        {"files.jpg", pedac(bloc + 16, u32_big), 0,
         FormataMissatge(msg_general::Error_lectura_s_Corromput, Nom("files.jpg"))},
        // Strips that are not the recorded height.
        {"alcada.jpg", pedac(bloc + 20, u32_5), 0,
         FormataMissatge(msg_general::Error_lectura_s_Corromput, Nom("alcada.jpg"))},
    };
    // Entries of 8 bytes (one strip of 3 rows at offset 0): read as 64 bits, refused beyond 2 GiB.
    ASSERT_EQ(0, EscriuFranges("u.jpg", 1, 8, 3, 4));
    const std::string u = Bytes("u.jpg");
    uint32_t bloc_u;
    memcpy(&bloc_u, u.data() + u.size() - 8, 4);
    auto vuit = [&](const std::string &entrada)
    {
        std::string s = u.substr(0, bloc_u + 32) + entrada + u.substr(u.size() - 32);
        s[bloc_u + 12] = 8;
        return s;
    };
    const std::vector<CAS> vuits = {
        {"vuit.jpg", vuit(std::string(8, '\0')), 3, ""},
        {"vuit_gran.jpg", vuit(std::string("\0\0\0\0\x01\0\0\0", 8)), 0,
         FormataMissatge(msg_general::Fitxer_tamany_superior_2_gb_no_suportat)},
    };
    std::vector<CAS> tots = casos;
    tots.insert(tots.end(), vuits.begin(), vuits.end());
    for (const CAS &c : tots)
    {
        SCOPED_TRACE(c.nom);
        EscriuBytes(c.nom, c.bytes);
        KxGravadoraBuida();
        const std::string nom = Nom(c.nom);
        FILE *f = ObreFitxer(nom.c_str(), "rb");
        LECTOR_JPEG_FRANGES *l = ObreLecturaJPEGFranges(f, nom.c_str());
        if (c.files == 0)
        {
            EXPECT_EQ(nullptr, l);
            TancaLecturaJPEGFranges(l);
        }
        else
        {
            ASSERT_NE(nullptr, l);
            EXPECT_EQ(c.files, l->total_files);
            const bool vuit_bytes = std::string(c.nom) == "vuit.jpg";
            EXPECT_EQ(vuit_bytes ? 4 : 0, l->files_franja);
            TancaLecturaJPEGFranges(l);
            if (vuit_bytes)
                EXPECT_EQ(Llegeix("u.jpg"), Llegeix(c.nom));
            else
                EXPECT_EQ(primera, Llegeix(c.nom).substr(0, 8 * 4));
        }
        fclose(f);
        if (c.missatge.empty())
            EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
        else
        {
            ASSERT_FALSE(Caixes().empty());
            EXPECT_EQ(c.missatge, Caixes()[0]);
        }
    }
}

TEST_F(JpegTest, PlainJpegsOfOtherMakersGiveTheRowsOfDjpeg)
{
    EscriuBytes("c.ppm", "P6\n23 9\n255\n" + Patro(23, 9, 3));
    EscriuBytes("g.pgm", "P5\n23 9\n255\n" + Patro(23, 9, 1));
    Eina({"cjpeg", "-outfile", P("grey.jpg"), P("g.pgm")});
    Eina({"cjpeg", "-outfile", P("colour.jpg"), P("c.ppm")});
    Eina({"cjpeg", "-arithmetic", "-outfile", P("arith.jpg"), P("c.ppm")});
    Eina({"cjpeg", "-progressive", "-outfile", P("prog.jpg"), P("c.ppm")});
    Eina({"cjpeg", "-rgb", "-outfile", P("rgb.jpg"), P("c.ppm")});
    for (const char *fitxer : {"grey.jpg", "colour.jpg", "arith.jpg", "prog.jpg", "rgb.jpg"})
    {
        SCOPED_TRACE(fitxer);
        const PNM d = Djpeg(fitxer);
        int comps = 0;
        EXPECT_EQ(d.pixels, Llegeix(fitxer, {}, &comps));
        EXPECT_EQ(static_cast<int>(d.components), comps);
        uint32_t col = 0, fil = 0, ban = 0;
        ASSERT_EQ(0, DonaMidaImatgeJPEG(Nom(fitxer).c_str(), &col, &fil, &ban, nullptr, nullptr));
        EXPECT_EQ(Eina({"identify", "-format", "%w %h", P(fitxer)}),
                  std::to_string(col) + " " + std::to_string(fil));
        EXPECT_EQ(d.components, ban);
        EXPECT_NE(std::string::npos,
                  Eina({"rdjpgcom", "-verbose", P(fitxer)})
                      .find("JPEG image is " + std::to_string(col) + "w * " + std::to_string(fil) + "h, " +
                            std::to_string(ban) + " color components, 8 bits per sample"));
        EXPECT_EQ(d.components == 1 ? 8 : 24, DonaBitsPixelJPEG(Nom(fitxer).c_str()));
        // The whole image into planes, one after the other.
        FILE *f = ObreFitxer(Nom(fitxer).c_str(), "rb");
        uint8_t *bloc = LlegeixImatgeJPEG(f, Nom(fitxer).c_str(), nullptr);
        fclose(f);
        ASSERT_NE(nullptr, bloc);
        const size_t pla = static_cast<size_t>(col) * fil;
        for (size_t i = 0; i < pla * d.components; i++)
            ASSERT_EQ(static_cast<uint8_t>(d.pixels[(i % pla) * d.components + i / pla]), bloc[i]) << i;
        free(bloc);
    }
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}

TEST_F(JpegTest, FourComponentJpegsAreReadAsRgb)
{
    EscriuBytes("c.ppm", "P6\n16 8\n255\n" + Patro(16, 8, 3));
    Eina({"convert", P("c.ppm"), "-colorspace", "CMYK", "-quality", "95", P("cmyk.jpg")});
    ASSERT_EQ("CMYK", Eina({"identify", "-format", "%[colorspace]", P("cmyk.jpg")}));
    // ImageMagick's own RGB of the file.
    const PNM im = LlegeixPNM(Eina({"convert", P("cmyk.jpg"), "-colorspace", "sRGB", "ppm:-"}));
    int comps = 0;
    const std::string nostres = Llegeix("cmyk.jpg", {}, &comps);
    EXPECT_EQ(3, comps);
    ASSERT_EQ(im.pixels.size(), nostres.size());
    int maxim = 0;
    for (size_t i = 0; i < nostres.size(); i++)
        maxim =
            std::max(maxim, std::abs(static_cast<uint8_t>(im.pixels[i]) - static_cast<uint8_t>(nostres[i])));
    EXPECT_LE(maxim, 2);
    uint32_t ban = 0;
    ASSERT_EQ(0, DonaMidaImatgeJPEG(Nom("cmyk.jpg").c_str(), nullptr, nullptr, &ban, nullptr, nullptr));
    EXPECT_EQ(3u, ban);
}

TEST_F(JpegTest, DotsPerInchFollowTheJfifUnit)
{
    Eina({"/usr/bin/python3", "-c",
          "import sys; from PIL import Image; Image.new('RGB', (6, 4), (9, 9, 9)).save(sys.argv[1], "
          "dpi=(300, 150))",
          P("inch.jpg")});
    const std::string bo = Bytes("inch.jpg");
    ASSERT_EQ("JFIF", bo.substr(6, 4));
    // Units at byte 13, densities at 14 and 16 (big-endian).
    std::string cm = bo, zero = bo;
    cm.replace(13, 5, std::string("\x02\x00\x64\x00\x32", 5));
    zero.replace(13, 1, std::string("\x00", 1));
    EscriuBytes("cm.jpg", cm);
    EscriuBytes("zero.jpg", zero);
    struct CAS
    {
        const char *fitxer;
        double x, y;
    };
    for (const CAS &c :
         {CAS{"inch.jpg", 300.0, 150.0}, CAS{"cm.jpg", 254.0, 127.0}, CAS{"zero.jpg", 0.0, 0.0}})
    {
        SCOPED_TRACE(c.fitxer);
        double x = -1, y = -1;
        ASSERT_EQ(0, DonaMidaImatgeJPEG(Nom(c.fitxer).c_str(), nullptr, nullptr, nullptr, &x, &y));
        EXPECT_NEAR(c.x, x, 1e-9);
        EXPECT_NEAR(c.y, y, 1e-9);
    }
    // identify agrees on the stored densities.
    EXPECT_EQ("100x50 PixelsPerCentimeter", Eina({"identify", "-format", "%xx%y %U", P("cm.jpg")}));
}

TEST_F(JpegTest, DamagedFilesFailWithAMessageAndTheProcessGoesOn)
{
    ASSERT_EQ(0, EscriuFranges("bo.jpg", 3, 40, 30, 0));
    const std::string bo = Bytes("bo.jpg");
    EscriuBytes("tallat.jpg", bo.substr(0, bo.size() * 2 / 3));
    EscriuBytes("gif.jpg", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14));
    EscriuBytes("buit.jpg", "");
    // 12-bit samples: the precision byte of the frame header.
    std::string dotze = bo;
    const size_t sof = dotze.find("\xFF\xC0");
    ASSERT_NE(std::string::npos, sof);
    dotze[sof + 4] = 12;
    EscriuBytes("dotze.jpg", dotze);
    ASSERT_EQ(0, EscriuFranges("franges.jpg", 1, 40, 30, 8));
    const std::string fb = Bytes("franges.jpg");
    // The second strip's stream broken: its rows fail, the first strip still reads.
    std::string dany = fb;
    const size_t segona = fb.find("\xFF\xD8", 10);
    ASSERT_NE(std::string::npos, segona);
    dany[segona + 1] = 'X';
    EscriuBytes("dany.jpg", dany);

    struct CAS
    {
        const char *fitxer;
        bool obre;       // the reader opens
        int32_t fallada; // the first row that fails
        const char *text;
    };
    const CAS casos[] = {
        {"tallat.jpg", true, 0, "Premature end of JPEG file"},
        {"gif.jpg", false, 0, "Not a JPEG file"},
        {"buit.jpg", false, 0, "Empty input file"},
        {"dotze.jpg", false, 0, "Unsupported JPEG data precision 12"},
        {"dany.jpg", true, 8, "Not a JPEG file"},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.fitxer);
        KxGravadoraBuida();
        const std::string nom = Nom(c.fitxer);
        FILE *f = ObreFitxer(nom.c_str(), "rb");
        LECTOR_JPEG_FRANGES *l = ObreLecturaJPEGFranges(f, nom.c_str());
        EXPECT_EQ(c.obre, l != nullptr);
        if (l)
        {
            std::vector<uint8_t> p(120);
            uint8_t *plans[3] = {p.data(), p.data() + 40, p.data() + 80};
            int32_t r = 0;
            for (; r < l->total_files; r++)
                if (LlegeixFilaJPEGFranges(l, plans, r) != 0) break;
            if (std::string(c.fitxer) == "tallat.jpg")
                EXPECT_LT(r, l->total_files);
            else
            {
                EXPECT_GE(r, c.fallada);
                EXPECT_LT(r, l->total_files);
                // Rows before the damage still read after the failure.
                EXPECT_EQ(0, LlegeixFilaJPEGFranges(l, plans, 0));
            }
            TancaLecturaJPEGFranges(l);
        }
        fclose(f);
        ASSERT_FALSE(Caixes().empty());
        EXPECT_NE(std::string::npos, Caixes()[0].find(c.text)) << Caixes()[0];
        EXPECT_NE(std::string::npos, Caixes()[0].find(" (" + nom + ")\n")) << Caixes()[0];
        // The facts fail the same way, without a record.
        METADADES_CAPA *nou = nullptr;
        if (!c.obre)
        {
            EXPECT_EQ(1, LlegeixMDImatgeJPEG(nom.c_str(), &nou));
        }
        EXPECT_EQ(nullptr, nou);
    }
    // A missing file: message 3.
    KxGravadoraBuida();
    EXPECT_EQ(1, DonaMidaImatgeJPEG(Nom("cap.jpg").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(0u, Caixes()[0].find(FormataMissatge(msg_general::No_puc_obrir_s, Nom("cap.jpg"))));
}

TEST_F(JpegTest, AWriteThatCannotCompleteIsReportedByTheClose)
{
    // Fewer rows than declared: libjpeg's complaint, and the close fails.
    const std::string nom = Nom("curt.jpg");
    std::vector<uint8_t> fila(8, 100);
    uint8_t *plans[3] = {fila.data(), nullptr, nullptr};
    // Six rows end inside a strip; four end with a whole strip, which alone would close well.
    for (int escrites : {6, 4})
    {
        FILE *f = ObreFitxer(nom.c_str(), "wb");
        ESCRIPTOR_JPEG_FRANGES *e = ObreEscripturaJPEGFranges(f, nom.c_str(), 1, 75, 8, 10, 4, nullptr);
        ASSERT_NE(nullptr, e);
        for (int i = 0; i < escrites; i++)
            ASSERT_EQ(0, EscriuFilaJPEGFranges(e, plans));
        KxGravadoraBuida();
        EXPECT_EQ(1, TancaEscripturaJPEGFranges(e)) << escrites;
        fclose(f);
        ASSERT_EQ(1u, Caixes().size());
        EXPECT_NE(std::string::npos,
                  Caixes()[0].find("Application transferred too few scanlines (" + nom + ")"));
    }

    // A full disk: the failure stays, later rows do nothing, the close reports it.
    const std::string ple = Nom("ple.jpg");
    FILE *f = ObreFitxer(ple.c_str(), "wb");
    setvbuf(f, nullptr, _IONBF, 0);
    KxGravadoraBuida();
    int fallades = 0, tanca = 0;
    {
        KxDiscPle disc(2000);
        ASSERT_TRUE(disc.Actiu());
        ESCRIPTOR_JPEG_FRANGES *e = ObreEscripturaJPEGFranges(f, ple.c_str(), 3, 100, 64, 64, 8, nullptr);
        ASSERT_NE(nullptr, e);
        const std::string px = Patro(64, 64, 3);
        std::vector<uint8_t> p0(64), p1(64), p2(64);
        uint8_t *pl[3] = {p0.data(), p1.data(), p2.data()};
        for (uint32_t y = 0; y < 64; y++)
        {
            for (uint32_t x = 0; x < 64; x++)
            {
                p0[x] = static_cast<uint8_t>(x * 37 + y * 101);
                p1[x] = static_cast<uint8_t>(x * x + y);
                p2[x] = static_cast<uint8_t>(x ^ (y * 13));
            }
            fallades += EscriuFilaJPEGFranges(e, pl);
        }
        tanca = TancaEscripturaJPEGFranges(e);
    }
    fclose(f);
    EXPECT_GT(fallades, 0);
    EXPECT_EQ(1, tanca);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos,
              Caixes()[0].find("Output file write error --- out of disk space? (" + ple + ")"))
        << Caixes()[0];
}

TEST_F(JpegTest, RecordsTakeTheBandsAndTheWorldFile)
{
    ASSERT_EQ(0, EscriuFranges("map.jpg", 3, 20, 10, 4));
    ASSERT_EQ(0, EscriuFranges("grey.JPEG", 1, 8, 4, 0));
    kxrel::RelTest::Escriu("map.jgw", "0.5\n0\n0\n-0.5\n300.25\n209.75\n");
    METADADES_CAPA *nou = nullptr;
    ASSERT_EQ(0, LlegeixMDImatgeAdaptador(Nom("map.jpg").c_str(), &nou));
    ASSERT_NE(nullptr, nou);
    auto *c = static_cast<CONJUNT_BANDES *>(nou->TaulaBD.taula);
    ASSERT_EQ(3u, c->n_bandes);
    EXPECT_EQ(0, nou->DescripcioGeneral.AspectesTecnics.QualitatJPEG);
    const char *ids[] = {"R", "G", "B"};
    for (uint32_t i = 0; i < 3; i++)
    {
        const BANDA_RASTER &b = c->bandes[i];
        EXPECT_STREQ(ids[i], b.index);
        EXPECT_EQ(i, b.canal);
        ASSERT_NE(nullptr, b.TipusCompressio);
        EXPECT_EQ(11, b.TipusCompressio->codi);
        EXPECT_EQ(20, b.columns);
        EXPECT_EQ(10, b.rows);
        EXPECT_DOUBLE_EQ(300.0, b.ambit.EXTENT.MinX);
        EXPECT_DOUBLE_EQ(310.0, b.ambit.EXTENT.MaxX);
        EXPECT_DOUBLE_EQ(205.0, b.ambit.EXTENT.MinY);
        EXPECT_DOUBLE_EQ(0.5, b.CellY);
    }
    EXPECT_EQ(0, AssignaIdICanalBanda(&c->bandes[1], 2, "verd"));
    EXPECT_STREQ("verd", c->bandes[1].index);
    EXPECT_STREQ("verd", c->bandes[1].NomCamp);
    EXPECT_EQ(2u, c->bandes[1].canal);
    AlliberaMetaDades(nou);
    nou = nullptr;
    // The metadata reader takes a JPEG without ".rel" through the same builder.
    ASSERT_EQ(0u, LlegeixMetaDades(Nom("grey.JPEG").c_str(), &nou, nullptr, 0) & MD_LLEGIDA_NO_USABLE);
    ASSERT_NE(nullptr, nou);
    c = static_cast<CONJUNT_BANDES *>(nou->TaulaBD.taula);
    ASSERT_EQ(1u, c->n_bandes);
    EXPECT_EQ(8, c->bandes[0].columns);
    EXPECT_DOUBLE_EQ(4.0, c->bandes[0].ambit.EXTENT.MaxY);
    AlliberaMetaDades(nou);
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());

    // Deletion: the JPEG and its "J.rel"; missing files are no error.
    kxrel::RelTest::Escriu("mapJ.rel", "[x]\n");
    EXPECT_EQ(0, EsborraJPEGIREL(Nom("map.jpg").c_str()));
    EXPECT_FALSE(fs::exists(dir / "map.jpg"));
    EXPECT_FALSE(fs::exists(dir / "mapJ.rel"));
    EXPECT_TRUE(fs::exists(dir / "map.jgw"));
    EXPECT_EQ(0, EsborraJPEGIREL(Nom("map.jpg").c_str()));
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}
} // namespace
} // namespace kxformats

namespace kxformats
{
namespace
{
TEST_F(JpegTest, AddOnMessagesAndOnlyTheFirstWarningOfAHandleAreShown)
{
    // The add-on table through libjpeg's own formatting, with the handle's file name.
    GESTOR_ERRORS_JPEG g{};
    jpeg_decompress_struct d{};
    d.err = IniciaGestorErrorsJPEG(&g, "C:\\a.gif");
    jpeg_create_decompress(&d);
    KxGravadoraBuida();
    g.pub.msg_code = 1017;
    g.pub.msg_parm.i[0] = 3;
    g.pub.msg_parm.i[1] = 2;
    g.pub.msg_parm.i[2] = 8;
    (*g.pub.output_message)(reinterpret_cast<j_common_ptr>(&d));
    g.pub.msg_code = 1016;
    (*g.pub.output_message)(reinterpret_cast<j_common_ptr>(&d));
    jpeg_destroy_decompress(&d);
    EXPECT_EQ((std::vector<std::string>{"3x2x8 GIF image (C:\\a.gif)\n", "Not a GIF file (C:\\a.gif)\n"}),
              Caixes());

    // Entropy data overwritten: libjpeg warns of corrupt data again and again; one box a handle,
    // also across the restarts of its stream.
    ASSERT_EQ(0, EscriuFranges("c.jpg", 3, 64, 32, 0));
    std::string bytes = Bytes("c.jpg");
    const size_t sos = bytes.find("\xFF\xDA");
    ASSERT_NE(std::string::npos, sos);
    for (size_t i = sos + 40; i < bytes.size() - 20; i += 9)
        bytes[i] = '\xFF';
    EscriuBytes("c.jpg", bytes);
    KxGravadoraBuida();
    Llegeix("c.jpg", {0, 31, 0, 31});
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(0u, Caixes()[0].find("Corrupt JPEG data")) << Caixes()[0];
}

TEST_F(JpegTest, AColourSpaceThatGivesNoBandsIsCountedButNotRead)
{
    // Two components of an unknown colour space, written by libjpeg itself.
    const std::string nom = Nom("dos.jpg");
    FILE *f = ObreFitxer(nom.c_str(), "wb");
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = 8;
    c.image_height = 4;
    c.input_components = 2;
    c.in_color_space = JCS_UNKNOWN;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, JCS_UNKNOWN);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> fila(16, 90);
    JSAMPROW files[1] = {fila.data()};
    for (int i = 0; i < 4; i++)
        jpeg_write_scanlines(&c, files, 1);
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    fclose(f);

    uint32_t bandes = 9;
    ASSERT_EQ(0, DonaMidaImatgeJPEG(nom.c_str(), nullptr, nullptr, &bandes, nullptr, nullptr));
    EXPECT_EQ(0u, bandes);
    EXPECT_EQ(0, DonaBitsPixelJPEG(nom.c_str()));
    EXPECT_TRUE(Caixes().empty());
    METADADES_CAPA *nou = nullptr;
    EXPECT_EQ(1, LlegeixMDImatgeJPEG(nom.c_str(), &nou));
    EXPECT_EQ(nullptr, nou);
    EXPECT_EQ(std::vector<std::string>{"Espai de color desconegut en el JPEG."}, Caixes());
    // Rows of such a file are never split as if they had three samples.
    KxGravadoraBuida();
    EXPECT_EQ("", Llegeix("dos.jpg"));
    f = ObreFitxer(nom.c_str(), "rb");
    EXPECT_EQ(nullptr, LlegeixImatgeJPEG(f, nom.c_str(), nullptr));
    fclose(f);
    ASSERT_EQ(2u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::Error_incontrolat_linia_ld_modul_s, 614, "jpeg_kx"), Caixes()[1]);
}
} // namespace
} // namespace kxformats

namespace kxformats
{
namespace
{
TEST_F(JpegTest, StreamsStartedAndFinishedOneByOne)
{
    const std::string nom = Nom("u.jpg");
    FILE *f = ObreFitxer(nom.c_str(), "wb");
    ESCRIPTOR_JPEG_FRANGES e{};
    ASSERT_EQ(&e, IniciaCompressioJPEGFranges(&e, f, nom.c_str(), 1, 80, 8, 2));
    std::vector<uint8_t> fila(8, 77);
    const uint8_t *plans[1] = {fila.data()};
    for (int i = 0; i < 2; i++)
    {
        EntrellacaFilaJPEG(e.fila[0], plans, 8, 1);
        jpeg_write_scanlines(&e.info, e.fila, 1);
    }
    EXPECT_EQ(0, FinalitzaCompressioJPEGFranges(&e));
    // A stream closed before its rows: the message with the name, and the structure destroyed.
    ASSERT_EQ(&e, IniciaCompressioJPEGFranges(&e, f, nom.c_str(), 3, 80, 8, 2));
    KxGravadoraBuida();
    EXPECT_EQ(1, FinalitzaCompressioJPEGFranges(&e));
    EXPECT_EQ(std::vector<std::string>{"Application transferred too few scanlines (" + nom + ")\n"},
              Caixes());
    fclose(f);

    f = ObreFitxer(nom.c_str(), "rb");
    LECTOR_JPEG_FRANGES l{};
    ASSERT_EQ(&l, IniciaDescompressioJPEGFranges(&l, f, nom.c_str()));
    EXPECT_EQ(8u, l.info.output_width);
    EXPECT_EQ(2u, l.info.output_height);
    EXPECT_EQ(JCS_GRAYSCALE, l.info.jpeg_color_space);
    FinalitzaDescompressioJPEGFranges(&l);
    // What follows the first stream is no JPEG.
    KxGravadoraBuida();
    EXPECT_EQ(nullptr, IniciaDescompressioJPEGFranges(&l, f, nom.c_str()));
    EXPECT_EQ(1u, Caixes().size());
    fclose(f);
}
} // namespace
} // namespace kxformats

namespace kxformats
{
namespace
{
TEST(JpegPlans, InterleavingAndSplittingMoveEveryPixelOfAnyWidth)
{
    for (uint32_t n : {1u, 15u, 16u, 17u, 31u, 48u, 100u})
    {
        SCOPED_TRACE(n);
        std::vector<uint8_t> fila(n * 3), r(n), g(n), b(n), tornada(n * 3, 0);
        for (uint32_t i = 0; i < n * 3; i++)
            fila[i] = static_cast<uint8_t>(i * 7 + i / 5);
        uint8_t *plans[3] = {r.data(), g.data(), b.data()};
        DesentrellacaFilaJPEG(plans, fila.data(), n, 3);
        for (uint32_t i = 0; i < n; i++)
        {
            ASSERT_EQ(fila[3 * i], r[i]) << i;
            ASSERT_EQ(fila[3 * i + 1], g[i]) << i;
            ASSERT_EQ(fila[3 * i + 2], b[i]) << i;
        }
        EntrellacaFilaJPEG(tornada.data(), plans, n, 3);
        EXPECT_EQ(fila, tornada);
        // Grey: plane 0 only.
        std::vector<uint8_t> gris(n, 0);
        uint8_t *pg[3] = {gris.data(), nullptr, nullptr};
        DesentrellacaFilaJPEG(pg, fila.data(), n, 1);
        EXPECT_TRUE(std::equal(gris.begin(), gris.end(), fila.begin()));
    }
}
} // namespace
} // namespace kxformats

namespace kxformats
{
namespace
{
TEST_F(JpegTest, AWorldFileInDegreesAsksBeforeTheDefaultSystem)
{
    ASSERT_EQ(0, EscriuFranges("geo.jpg", 1, 8, 4, 0));
    ASSERT_EQ(0, EscriuFranges("utm.jpg", 1, 8, 4, 0));
    kxrel::RelTest::Escriu("geo.jgw", "0.001\n0\n0\n-0.001\n2.1\n41.4\n");
    kxrel::RelTest::Escriu("utm.jgw", "0.5\n0\n0\n-0.5\n300.25\n209.75\n");
    KxGravadoraResposta(IDYES);
    METADADES_CAPA *nou = nullptr;
    ASSERT_EQ(0, LlegeixMDImatgeJPEG(Nom("geo.jpg").c_str(), &nou));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(0u, Caixes()[0].find(DonaTextMissatge(msg_general::Imatge_sense_sist_ref))) << Caixes()[0];
    EXPECT_STREQ("lat/long-WGS84", nou->SistRefHoritzontal.HorizontalSystemIdentifier);
    AlliberaMetaDades(nou);
    // Not in degrees: the default system without a question.
    KxGravadoraBuida();
    nou = nullptr;
    ASSERT_EQ(0, LlegeixMDImatgeJPEG(Nom("utm.jpg").c_str(), &nou));
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
    EXPECT_STRNE("", nou->SistRefHoritzontal.HorizontalSystemIdentifier);
    AlliberaMetaDades(nou);
}
} // namespace
} // namespace kxformats

namespace kxformats
{
namespace
{
// A frame far larger than its file: the size and facts come from the header alone, and a row read
// is refused before the decoder asks for the whole image's coefficients (a progressive stream needs
// at least a bit for each block; beyond that, the decoder's memory is bounded).
TEST_F(JpegTest, AHugeProgressiveFrameGivesItsFactsAndRefusesItsRows)
{
    ASSERT_EQ(0, EscriuFranges("petit.jpg", 3, 16, 16, 0));
    std::string bytes = Bytes("petit.jpg");
    const size_t sof = bytes.find("\xFF\xC0");
    ASSERT_NE(std::string::npos, sof);
    bytes[sof + 1] = static_cast<char>(0xC2);
    bytes.replace(sof + 5, 4, "\xFF\xDC\xFF\xDC", 4);
    EscriuBytes("gran.jpg", bytes);
    const std::string nom = Nom("gran.jpg");

    KxGravadoraBuida();
    uint32_t columnes = 0, files = 0, bandes = 0;
    ASSERT_EQ(0, DonaMidaImatgeJPEG(nom.c_str(), &columnes, &files, &bandes, nullptr, nullptr));
    EXPECT_EQ(65500u, columnes);
    EXPECT_EQ(65500u, files);
    EXPECT_EQ(3u, bandes);
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(0, LlegeixMDImatgeJPEG(nom.c_str(), &md));
    AlliberaMetaDades(md);
    EXPECT_TRUE(Caixes().empty());

    FILE *f = ObreFitxer(nom.c_str(), "rb");
    LECTOR_JPEG_FRANGES *l = ObreLecturaJPEGFranges(f, nom.c_str());
    ASSERT_NE(nullptr, l);
    std::vector<uint8_t> p0(65500), p1(65500), p2(65500);
    uint8_t *plans[3] = {p0.data(), p1.data(), p2.data()};
    EXPECT_EQ(1, LlegeixFilaJPEGFranges(l, plans, 0));
    TancaLecturaJPEGFranges(l);
    fclose(f);
    // Its one scan cannot hold a block of the frame in each bit: the stream ends before the image.
    EXPECT_EQ(std::vector<std::string>{"Premature end of input file (" + nom + ")\n"}, Caixes());
}

// Each strip decodes with the tables of its own stream only: strips whose quantization tables
// are defined under other numbers fail in order as they fail alone, and the rows before them
// still read.
TEST_F(JpegTest, AStripNeverUsesTheTablesOfAnotherStrip)
{
    ASSERT_EQ(0, EscriuFranges("franges.jpg", 3, 16, 12, 4));
    std::string bytes = Bytes("franges.jpg");
    const size_t segona = bytes.find("\xFF\xD8", 10);
    ASSERT_NE(std::string::npos, segona);
    int taules = 0;
    for (size_t i = bytes.find("\xFF\xDB", segona); i != std::string::npos; i = bytes.find("\xFF\xDB", i + 1))
    {
        bytes[i + 4] = static_cast<char>(bytes[i + 4] | 2);
        taules++;
    }
    ASSERT_GE(taules, 2);
    EscriuBytes("sense_taules.jpg", bytes);

    const std::string bo = Llegeix("franges.jpg", {0, 1, 2, 3});
    ASSERT_FALSE(bo.empty());
    EXPECT_EQ(bo, Llegeix("sense_taules.jpg", {0, 1, 2, 3}));
    KxGravadoraBuida();
    EXPECT_EQ("", Llegeix("sense_taules.jpg", {0, 1, 2, 3, 4}));
    EXPECT_EQ("", Llegeix("sense_taules.jpg", {4}));
    EXPECT_EQ("", Llegeix("sense_taules.jpg", {8, 0, 4}));
    ASSERT_EQ(3u, Caixes().size());
    for (const std::string &c : Caixes())
        EXPECT_NE(std::string::npos, c.find("Quantization table 0x00 was not defined")) << c;
}
TEST_F(JpegTest, InterleavedRowsAreThePlanesJoined)
{
    ASSERT_EQ(0, EscriuFranges("rgb_franges.jpg", 3, 19, 10, 4));
    ASSERT_EQ(0, EscriuFranges("gris_franges.jpg", 1, 19, 7, 3));
    ASSERT_EQ(0, EscriuFranges("rgb_pla.jpg", 3, 19, 9, 0));
    EscriuBytes("c.ppm", "P6\n16 8\n255\n" + Patro(16, 8, 3));
    Eina({"cjpeg", "-progressive", "-outfile", P("prog.jpg"), P("c.ppm")});
    Eina({"convert", P("c.ppm"), "-colorspace", "CMYK", "-quality", "95", P("cmyk.jpg")});
    const std::vector<int32_t> desordre = {2, 0, 5, -1, 6, 1, 1};
    for (const char *fitxer : {"rgb_franges.jpg", "gris_franges.jpg", "rgb_pla.jpg", "prog.jpg", "cmyk.jpg"})
    {
        SCOPED_TRACE(fitxer);
        const std::string tot = Llegeix(fitxer);
        ASSERT_FALSE(tot.empty());
        EXPECT_EQ(tot, LlegeixEntrellacat(fitxer));
        EXPECT_EQ(Llegeix(fitxer, desordre), LlegeixEntrellacat(fitxer, desordre));
    }
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
    // A row beyond the total: 1 with a message, as for the planes.
    KxGravadoraBuida();
    EXPECT_EQ("", LlegeixEntrellacat("rgb_franges.jpg", {2, 10}));
    EXPECT_EQ(1u, Caixes().size());
}

// Each strip's frame is checked against the strip's own bytes (up to the next strip, or the index
// for the last) before it is decoded: strips whose frames are widened to 65500 columns, which the
// file as a whole could hold but none of the strips can, give no row.
TEST_F(JpegTest, AStripsFrameMustFitInTheStripItself)
{
    ASSERT_EQ(0, EscriuFranges("franges.jpg", 1, 16, 160, 16));
    std::string bytes = Bytes("franges.jpg");
    int franges = 0;
    for (size_t soi = bytes.find("\xFF\xD8"); soi != std::string::npos; soi = bytes.find("\xFF\xD8", soi + 2))
    {
        const size_t sof = bytes.find("\xFF\xC0", soi);
        ASSERT_NE(std::string::npos, sof);
        bytes.replace(sof + 7, 2, "\xFF\xDC", 2);
        franges++;
    }
    ASSERT_EQ(10, franges);
    // 8188 x 2 blocks a strip, in a file that has more bits than that.
    ASSERT_GT(8 * bytes.size(), 8188u * 2);
    EscriuBytes("amples.jpg", bytes);
    for (int32_t fila : {0, 150})
    {
        KxGravadoraBuida();
        EXPECT_TRUE(Llegeix("amples.jpg", {fila}).empty()) << fila;
        EXPECT_EQ(std::vector<std::string>{"Premature end of input file (" + Nom("amples.jpg") + ")\n"},
                  Caixes())
            << fila;
    }
}

// A progressive stream in which a component takes part in more scans than encoders write (64) is
// refused with a message before its scans are decoded; one of exactly that many is read.
TEST_F(JpegTest, AProgressiveStreamOfTooManyScansGivesNoRows)
{
    EscriuBytes("g.pgm", "P5\n16 8\n255\n" + Patro(16, 8, 1));
    std::string coeficients;
    for (int k = 1; k < 64; k++)
        coeficients += "0: " + std::to_string(k) + " " + std::to_string(k) + " 0 0;\n";
    EscriuBytes("64.txt", "0: 0 0 0 0;\n" + coeficients);
    EscriuBytes("65.txt", "0: 0 0 0 1;\n0: 0 0 1 0;\n" + coeficients);
    Eina({"cjpeg", "-scans", P("64.txt"), "-outfile", P("64.jpg"), P("g.pgm")});
    Eina({"cjpeg", "-scans", P("65.txt"), "-outfile", P("65.jpg"), P("g.pgm")});
    KxGravadoraBuida();
    EXPECT_EQ(Djpeg("64.jpg").pixels, Llegeix("64.jpg"));
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
    EXPECT_TRUE(Llegeix("65.jpg", {0}).empty());
    EXPECT_EQ(std::vector<std::string>{"Progressive JPEG of more than 64 scans (" + Nom("65.jpg") + ")\n"},
              Caixes());
    // Counted for each component: colour streams of 66 and 67 scans, the luminance in 64 or 65.
    EscriuBytes("c.ppm", "P6\n16 8\n255\n" + Patro(16, 8, 3));
    std::string croma = "1: 1 63 0 0;\n2: 1 63 0 0;\n";
    EscriuBytes("c64.txt", "0 1 2: 0 0 0 0;\n" + coeficients + croma);
    EscriuBytes("c65.txt", "0 1 2: 0 0 0 1;\n0 1 2: 0 0 1 0;\n" + coeficients + croma);
    Eina({"cjpeg", "-scans", P("c64.txt"), "-outfile", P("c64.jpg"), P("c.ppm")});
    Eina({"cjpeg", "-scans", P("c65.txt"), "-outfile", P("c65.jpg"), P("c.ppm")});
    KxGravadoraBuida();
    EXPECT_EQ(Djpeg("c64.jpg").pixels, Llegeix("c64.jpg"));
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
    EXPECT_TRUE(Llegeix("c65.jpg", {0}).empty());
    EXPECT_EQ(std::vector<std::string>{"Progressive JPEG of more than 64 scans (" + Nom("c65.jpg") + ")\n"},
              Caixes());
}

// A stream of several scans is decoded once per reader: rows asked out of order, in the plain
// stream or inside a strip, are made again from its kept coefficients, so that they come even
// once the file has been emptied; rows in order are djpeg's, also where scans leave coefficients
// unsent (block smoothing).
TEST_F(JpegTest, AStreamOfSeveralScansIsDecodedOncePerReader)
{
    EscriuBytes("c.ppm", "P6\n16 40\n255\n" + Patro(16, 40, 3));
    EscriuBytes("c8.ppm", "P6\n16 8\n255\n" + Patro(16, 8, 3));
    EscriuBytes("parcial.txt", "0 1 2: 0 0 0 0;\n0: 1 5 0 0;\n");
    Eina({"cjpeg", "-progressive", "-outfile", P("prog.jpg"), P("c.ppm")});
    Eina({"cjpeg", "-scans", P("parcial.txt"), "-outfile", P("parcial.jpg"), P("c.ppm")});
    Eina({"cjpeg", "-progressive", "-arithmetic", "-outfile", P("franja.jpg"), P("c8.ppm")});
    // Two progressive strips of 8 rows.
    {
        const std::string franja = Bytes("franja.jpg");
        FILE *f = ObreFitxer(Nom("franges.jpg").c_str(), "wb");
        ASSERT_NE(nullptr, f);
        fwrite(franja.data(), 1, franja.size(), f);
        fwrite(franja.data(), 1, franja.size(), f);
        const uint32_t offsets[2] = {0, static_cast<uint32_t>(franja.size())};
        ASSERT_EQ(0, EscriuIndexFilesIMG(f, 16, 8, offsets));
        fclose(f);
    }
    struct Cas
    {
        const char *fitxer;
        int32_t primera;            // the first row read, which decodes the stream
        std::vector<int32_t> ordre; // then, out of order, in the same stream
    };
    const Cas casos[] = {
        {"prog.jpg", 30, {5, 30, 0, 39, 12, 11}},
        {"parcial.jpg", 17, {3, 17, 16, 0}},
        {"franges.jpg", 14, {9, 15, 8, 8}},
    };
    for (const Cas &c : casos)
    {
        SCOPED_TRACE(c.fitxer);
        const std::string tot = Llegeix(c.fitxer);
        ASSERT_FALSE(tot.empty());
        if (std::string(c.fitxer) != "franges.jpg")
        {
            EXPECT_EQ(Djpeg(c.fitxer).pixels, tot);
        }
        auto fila = [&](int32_t r) { return tot.substr(static_cast<size_t>(r) * 48, 48); };
        const std::string nom = Nom(c.fitxer);
        FILE *f = ObreFitxer(nom.c_str(), "rb");
        ASSERT_NE(nullptr, f);
        LECTOR_JPEG_FRANGES *l = ObreLecturaJPEGFranges(f, nom.c_str());
        ASSERT_NE(nullptr, l);
        std::vector<uint8_t> p0(16), p1(16), p2(16), mostres(48);
        uint8_t *plans[3] = {p0.data(), p1.data(), p2.data()};
        ASSERT_EQ(0, LlegeixFilaJPEGFranges(l, plans, c.primera));
        EntrellacaFilaJPEG(mostres.data(), plans, 16, 3);
        EXPECT_EQ(fila(c.primera), std::string(mostres.begin(), mostres.end()));
        EscriuBytes(c.fitxer, std::string(Bytes(c.fitxer).size(), '\0'));
        for (int32_t r : c.ordre)
        {
            ASSERT_EQ(0, LlegeixFilaJPEGFranges(l, plans, r)) << r;
            EntrellacaFilaJPEG(mostres.data(), plans, 16, 3);
            EXPECT_EQ(fila(r), std::string(mostres.begin(), mostres.end())) << r;
        }
        TancaLecturaJPEGFranges(l);
        fclose(f);
    }
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}

// Zeros that end an arithmetic-coded scan's data are no data of it (the decoder reads zeros past
// its data's end anyway): a frame that only they would carry gives no row, whether they end its
// one scan or the last of several, which are decoded whole before the first row.
TEST_F(JpegTest, ZerosEndingArithmeticScanDataCarryNoRows)
{
    EscriuBytes("g.pgm", "P5\n16 8\n255\n" + Patro(16, 8, 1));
    const std::vector<std::string> casos[] = {{"pla.jpg", "-arithmetic"},
                                              {"progressiu.jpg", "-arithmetic", "-progressive"}};
    for (const std::vector<std::string> &c : casos)
    {
        SCOPED_TRACE(c[0]);
        std::vector<std::string> args = {"cjpeg"};
        args.insert(args.end(), c.begin() + 1, c.end());
        args.insert(args.end(), {"-outfile", P(c[0]), P("g.pgm")});
        Eina(args);
        // 1024 x 1024: 16 384 blocks, which 256 bytes would carry at 64 a byte.
        std::string bytes = Bytes(c[0]);
        const size_t sof = std::min(bytes.find("\xFF\xC9"), bytes.find("\xFF\xCA"));
        ASSERT_NE(std::string::npos, sof);
        bytes.replace(sof + 5, 4, "\x04\x00\x04\x00", 4);
        bytes.insert(bytes.size() - 2, std::string(300, '\0'));
        EscriuBytes(c[0], bytes);
        KxGravadoraBuida();
        EXPECT_EQ("", Llegeix(c[0], {0}));
        EXPECT_EQ(std::vector<std::string>{"Premature end of input file (" + Nom(c[0]) + ")\n"}, Caixes());
    }
}
} // namespace
} // namespace kxformats
