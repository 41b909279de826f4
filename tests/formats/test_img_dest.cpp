// Destination modules: rows of JPEGs made by cjpeg, copied out of the memory destination, against
// djpeg's decoding of the same files.
#include "formats_fixture.h"

#include "formats/img_dest_modules.h"
#include "formats/jpeg_errors.h"
#include "general/file_system.h"
#include "img/img_rows.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "rel/metadata_record.h"

#include <csetjmp>
#include <array>
#include <fstream>

namespace kxformats
{
namespace
{
// JPEGs made by cjpeg are decoded with libjpeg through the memory and IMG destination modules, and
// the results compared byte for byte with djpeg's output for the same options. For IMG bands a
// test calls Registre, then Descomprimeix, which fills both the band files and the shared record
// md, and then FilesIMG, which needs the sizes left in that record to read the files back. The
// memory destination is driven directly by its own test. Errors inside libjpeg come back through
// setjmp, as a return value of 1 in Descomprimeix.
class ImgDestTest : public FormatsTest
{
  protected:
    // An image as djpeg prints it: rows from the top, with the samples of each pixel together, so
    // pixel k of a colour image starts at byte 3k.
    struct PNM
    {
        uint32_t amplada = 0, alcada = 0, components = 0;
        std::string pixels;
    };
    PNM Djpeg(const std::vector<std::string> &opcions, const std::string &fitxer) const
    {
        std::vector<std::string> args = {"djpeg", "-pnm"};
        args.insert(args.end(), opcions.begin(), opcions.end());
        args.push_back(P(fitxer));
        const std::string bytes = Eina(args);
        PNM p;
        std::istringstream in(bytes);
        std::string magic;
        unsigned maxval = 0;
        in >> magic >> p.amplada >> p.alcada >> maxval;
        // Exactly one separator byte stands between the header and the pixels. Skipping white
        // space in general would also swallow first pixels whose value happens to be 10 or 32.
        in.get();
        // djpeg writes P5 for grey; any other mark is taken as three components.
        p.components = magic == "P5" ? 1 : 3;
        p.pixels = bytes.substr(static_cast<size_t>(in.tellg()));
        return p;
    }
    void TearDown() override
    {
        // The record goes before the base class takes down its own part of the fixture.
        if (md) AlliberaMetaDades(md);
        FormatsTest::TearDown();
    }
    // A record of n empty bands, for the destination to fill.
    void Registre(uint32_t n)
    {
        // Tests call this once for each case, so the record of the previous case is released
        // first. References obtained from Banda end here too.
        if (md) AlliberaMetaDades(md);
        md = CreaMetaDades();
        ASSERT_NE(nullptr, md);
        CONJUNT_BANDES *c = CreaTaulaBDBandes(&md->TaulaBD);
        ASSERT_NE(nullptr, c);
        c->bandes = CreaBandes(n);
        // The count has to agree with the array just created, since the bands are walked by it.
        c->n_bandes = n;
    }
    // The index is not checked: it must be below the n given to Registre.
    BANDA_RASTER &Banda(uint32_t i) { return static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula)->bandes[i]; }

    // The defaults decode at full size into a single band with no palette. Tests name only the
    // members they change, and designated initialisers must keep this order of declaration.
    struct Opcions
    {
        unsigned escala = 1;
        bool gris = false;
        int colors = 0;               // quantisation to that many colours
        const char *paleta = nullptr; // "p.p25" or "p.dbf"
        // Three band files instead of one.
        bool tres = false;
    };
    // Decompresses into b0.img (and b1, b2.img), through the destination; 0, or 1 when libjpeg's
    // error manager gave up.
    int Descomprimeix(const std::string &jpeg, const Opcions &o)
    {
        const std::string nom = Nom(jpeg);
        FILE *f = ObreFitxer(nom.c_str(), "rb");
        EXPECT_NE(nullptr, f);
        // Entries left null tell the module that there is no such band, and the closing loop skips
        // them.
        FILE *b[3] = {};
        for (int i = 0; i < (o.tres ? 3 : 1); i++)
            b[i] = ObreFitxer(Nom("b" + std::to_string(i) + ".img").c_str(), "wb");
        const std::string nom_paleta = o.paleta ? Nom(o.paleta) : "";
        // These are read after the decoder's error exit comes back to setjmp.
        const volatile bool dbf = o.paleta && std::string(o.paleta).ends_with(".dbf");
        // Only the text palette is opened here; a DBF palette is handed over by name alone, with a
        // null FILE.
        FILE *volatile p = o.paleta && !dbf ? ObreFitxer(nom_paleta.c_str(), "wt") : nullptr;
        jpeg_decompress_struct info{};
        GESTOR_ERRORS_JPEG gestor{};
        info.err = IniciaGestorErrorsJPEG(&gestor, nom.c_str());
        jmp_buf salt;
        // The error manager jumps to this buffer instead of ending the process, so it must be set
        // before the first libjpeg call that can fail.
        gestor.salt = &salt;
        // Starts as a failure and becomes 0 only after the last step, so a jump from any point, or
        // a null destination, returns 1. It is volatile because it changes between setjmp and a
        // possible jump.
        volatile int r = 1;
        if (setjmp(salt) == 0)
        {
            jpeg_create_decompress(&info);
            jpeg_stdio_src(&info, f);
            jpeg_read_header(&info, TRUE);
            // jpeg_read_header fills in the default decoding options, so changes come after it,
            // and before jpeg_start_decompress, which fixes them.
            info.scale_num = 1;
            info.scale_denom = o.escala;
            if (o.gris) info.out_color_space = JCS_GRAYSCALE;
            if (o.colors > 0)
            {
                info.quantize_colors = TRUE;
                info.desired_number_of_colors = o.colors;
            }
            // Without dithering each pixel gets the index of its own colour, which is what djpeg
            // does with "-dither none".
            info.dither_mode = JDITHER_NONE;
            // The module is made once the options are final and before decoding starts. The
            // numbers 0, 1 and 2 after the files are the places of the bands in the record md.
            DESTI_IMG *d = CreaModulDestiIMG(&info, p, o.paleta ? nom_paleta.c_str() : nullptr,
                                             dbf ? ".dbf" : (o.paleta ? ".p25" : nullptr), b[0], 0, b[1], 1,
                                             b[2], 2, md);
            if (d)
            {
                jpeg_start_decompress(&info);
                (*d->pub.inicia)(&info, &d->pub);
                // jpeg_read_scanlines advances output_scanline, which ends the loop. Each row must
                // be written before the next read reuses the module's buffer.
                while (info.output_scanline < info.output_height)
                {
                    jpeg_read_scanlines(&info, d->pub.buffer, 1);
                    (*d->pub.escriu_files)(&info, &d->pub, 1);
                }
                (*d->pub.acaba)(&info, &d->pub);
                jpeg_finish_decompress(&info);
                r = 0;
            }
        }
        // Reached both after a normal end and after a jump, so the decoder and the files are
        // released in either case.
        jpeg_destroy_decompress(&info);
        fclose(f);
        // Closing flushes the bands, which FilesIMG then opens again by name.
        for (FILE *x : b)
            if (x) fclose(x);
        if (p) fclose(p);
        return r;
    }
    // The rows of an IMG file of the record's band i, as bytes.
    std::string FilesIMG(uint32_t i)
    {
        const BANDA_RASTER &b = Banda(i);
        // The rows are expected under compression code -1, the same one passed to the row reader
        // below. A band with no compression type counts as 0 and fails here.
        EXPECT_EQ(-1, b.TipusCompressio ? b.TipusCompressio->codi : 0);
        FILE *f = ObreFitxer(Nom("b" + std::to_string(i) + ".img").c_str(), "rb");
        EXPECT_NE(nullptr, f);
        std::string r;
        std::vector<double> fila(static_cast<size_t>(b.columns));
        for (int32_t y = 0; f && y < b.rows; y++)
        {
            EXPECT_EQ(0,
                      LlegeixFilaIMGDouble(f, fila.data(), b.columns, -1, static_cast<int32_t>(b.BytesFila)));
            // Rows arrive as doubles, while the bands hold values from 0 to 255, so each goes back
            // to one byte for comparing with djpeg's.
            for (double v : fila)
                r += static_cast<char>(static_cast<uint8_t>(v));
        }
        if (f)
        {
            // Having read exactly b.rows rows, the file must be at its end; a longer file would
            // mean the record and the data disagree.
            EXPECT_EQ(EOF, fgetc(f)) << "data after the last row";
            fclose(f);
        }
        return r;
    }
    // Owned by the fixture: made in Registre, filled by the destination module and released in
    // TearDown.
    METADADES_CAPA *md = nullptr;

    // Samples interleaved by pixel, 60 apart between components, and wrapped at 256: at x = 40, y
    // = 0 the first is 280 & 255 = 24 and the second 340 & 255 = 84. The wraps put sharp edges in
    // the image.
    static std::string Patro(uint32_t w, uint32_t h, int comps)
    {
        std::string s;
        for (uint32_t y = 0; y < h; y++)
            for (uint32_t x = 0; x < w; x++)
                for (int c = 0; c < comps; c++)
                    s += static_cast<char>((x * 7 + y * 5 + static_cast<uint32_t>(c) * 60) & 255);
        return s;
    }
};

// Reads every row in two ways, as three planes and as plain samples, and compares whichever suits
// the number of components djpeg reports.
TEST_F(ImgDestTest, MemoryDestinationGivesDjpegsRowsAsPlanesOrSamples)
{
    std::ofstream(dir / "c.ppm", std::ios::binary) << "P6\n101 75\n255\n" + Patro(101, 75, 3);
    std::ofstream(dir / "g.pgm", std::ios::binary) << "P5\n33 9\n255\n" + Patro(33, 9, 1);
    Eina({"cjpeg", "-outfile", P("colour.jpg"), P("c.ppm")});
    Eina({"cjpeg", "-outfile", P("grey.jpg"), P("g.pgm")});
    struct Cas
    {
        const char *fitxer;
        unsigned escala; // denominator of 1/n
        bool gris;       // grey output asked of the decoder
    } casos[] = {
        {"colour.jpg", 1, false}, {"colour.jpg", 2, false}, {"colour.jpg", 1, true}, {"grey.jpg", 1, false}};
    for (const Cas &cas : casos)
    {
        std::vector<std::string> opcions;
        // djpeg gets the same scale and colour space that are set on the decoder below; otherwise
        // sizes and pixels could not agree.
        if (cas.escala != 1) opcions = {"-scale", "1/" + std::to_string(cas.escala)};
        if (cas.gris) opcions.push_back("-grayscale");
        const PNM esperat = Djpeg(opcions, cas.fitxer);

        const std::string nom = Nom(cas.fitxer);
        FILE *f = ObreFitxer(nom.c_str(), "rb");
        ASSERT_NE(nullptr, f);
        jpeg_decompress_struct info{};
        GESTOR_ERRORS_JPEG gestor{};
        info.err = IniciaGestorErrorsJPEG(&gestor, nom.c_str());
        jmp_buf salt;
        gestor.salt = &salt;
        ASSERT_EQ(0, setjmp(salt));
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, f);
        jpeg_read_header(&info, TRUE);
        info.scale_num = 1;
        info.scale_denom = cas.escala;
        if (cas.gris) info.out_color_space = JCS_GRAYSCALE;
        DESTI_MEMORIA *d = CreaModulDestiMemoria(&info);
        ASSERT_NE(nullptr, d);
        // The output size is read before jpeg_start_decompress, so creating the module must
        // already have worked it out from the scale.
        EXPECT_EQ(esperat.amplada, info.output_width) << cas.fitxer;
        EXPECT_EQ(esperat.alcada, info.output_height) << cas.fitxer;
        jpeg_start_decompress(&info);
        const uint32_t w = info.output_width;
        // Buffers take the scaled width, 51 and not 101 for the half-size case.
        std::vector<uint8_t> r(w), g(w), b(w), un(w);
        uint8_t *plans[3] = {r.data(), g.data(), b.data()};
        std::string rgb, mostres;
        while (info.output_scanline < info.output_height)
        {
            ASSERT_EQ(1u, jpeg_read_scanlines(&info, d->pub.buffer, 1));
            // Both copies come from the row now in the module's buffer, so they are made before
            // the next read.
            CopiaFilaRGBDestiMemoria(&info, d, plans);
            CopiaFilaDestiMemoria(&info, d, un.data());
            for (uint32_t x = 0; x < w; x++)
            {
                rgb += static_cast<char>(r[x]);
                rgb += static_cast<char>(g[x]);
                rgb += static_cast<char>(b[x]);
            }
            mostres.append(reinterpret_cast<const char *>(un.data()), w);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        fclose(f);
        if (esperat.components == 3)
        {
            // Comparing inside EXPECT_TRUE keeps a failure from printing thousands of binary
            // bytes.
            EXPECT_TRUE(rgb == esperat.pixels) << cas.fitxer << " 1/" << cas.escala;
        }
        else
        {
            // A grey row goes to all three planes; the sample copy is the row itself.
            EXPECT_TRUE(mostres == esperat.pixels) << cas.fitxer;
            std::string triplicat;
            for (char c : esperat.pixels)
                triplicat += std::string(3, c);
            EXPECT_TRUE(rgb == triplicat) << cas.fitxer;
        }
    }
    // 101 x 75 at 1/2: libjpeg rounds up.
    EXPECT_EQ(51u, Djpeg({"-scale", "1/2"}, "colour.jpg").amplada);
    EXPECT_TRUE(Caixes().empty());
}
// Covers one and three bands, from grey and colour sources, at full and half scale.
TEST_F(ImgDestTest, IMGBandsGiveDjpegsPixelsAtFullAndHalfScale)
{
    std::ofstream(dir / "c.ppm", std::ios::binary) << "P6\n101 75\n255\n" + Patro(101, 75, 3);
    std::ofstream(dir / "g.pgm", std::ios::binary) << "P5\n33 9\n255\n" + Patro(33, 9, 1);
    Eina({"cjpeg", "-outfile", P("colour.jpg"), P("c.ppm")});
    Eina({"cjpeg", "-outfile", P("grey.jpg"), P("g.pgm")});
    struct Cas
    {
        const char *fitxer;
        Opcions o;
        std::vector<std::string> djpeg;
        // Size expected in the record after scaling: half of 101 x 75 is rounded up to 51 x 38.
        uint32_t amplada, alcada;
    } casos[] = {
        {"grey.jpg", {}, {}, 33, 9},
        {"colour.jpg", {.gris = true}, {"-grayscale"}, 101, 75},
        {"colour.jpg", {.escala = 2, .tres = true}, {"-scale", "1/2"}, 51, 38},
        {"colour.jpg", {.tres = true}, {}, 101, 75},
        {"grey.jpg", {.tres = true}, {}, 33, 9},
    };
    for (const Cas &c : casos)
    {
        // A new record for each case, so no size or statistic of the previous one can satisfy the
        // checks.
        Registre(c.o.tres ? 3 : 1);
        ASSERT_EQ(0, Descomprimeix(c.fitxer, c.o)) << c.fitxer;
        const PNM esperat = Djpeg(c.djpeg, c.fitxer);
        for (uint32_t i = 0; i < (c.o.tres ? 3u : 1u); i++)
        {
            EXPECT_EQ(static_cast<int32_t>(c.amplada), Banda(i).columns) << c.fitxer;
            EXPECT_EQ(static_cast<int32_t>(c.alcada), Banda(i).rows) << c.fitxer;
            // The range expected is the full one of a byte, whatever values the image really
            // contains.
            EXPECT_EQ(0.0, Banda(i).estadistiques.minim);
            EXPECT_EQ(255.0, Banda(i).estadistiques.maxim);
            const std::string files = FilesIMG(i);
            std::string pla;
            // Takes one plane out of djpeg's interleaved samples: for band 1 of a colour image,
            // bytes 1, 4, 7 and so on. A grey image has a single plane, so all three bands must
            // equal it.
            for (size_t k = 0; k < esperat.pixels.size(); k += esperat.components)
                pla += esperat.pixels[k + (esperat.components == 3 ? i : 0)];
            EXPECT_TRUE(files == pla) << c.fitxer << " band " << i;
        }
    }
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}

// Quantised colours: the palette, text or DBF, holds the colours djpeg gives the same pixels.
TEST_F(ImgDestTest, QuantisedBandWithTextOrDbfPaletteGivesDjpegsColours)
{
    std::ofstream(dir / "c.ppm", std::ios::binary) << "P6\n101 75\n255\n" + Patro(101, 75, 3);
    Eina({"cjpeg", "-outfile", P("colour.jpg"), P("c.ppm")});
    // djpeg writes the final colours and not indices, so the band has to be taken through its
    // palette before comparing.
    const PNM esperat = Djpeg({"-colors", "200", "-dither", "none"}, "colour.jpg");
    for (const char *paleta : {"p.p25", "p.dbf"})
    {
        Registre(1);
        ASSERT_EQ(0, Descomprimeix("colour.jpg", {.colors = 200, .paleta = paleta})) << paleta;
        std::vector<std::array<int, 3>> colors;
        if (std::string(paleta) == "p.p25")
        {
            std::istringstream in(KxLlegeixFitxerProva(dir / paleta));
            // Reading stops at the end or at the first thing that is not a number. Each line holds
            // an index and its three components.
            for (int i, r, g, b; in >> i >> r >> g >> b;)
            {
                // Indices must run from 0 without gaps, since the position in this vector is later
                // used as the index.
                EXPECT_EQ(static_cast<int>(colors.size()), i);
                colors.push_back({r, g, b});
            }
        }
        else
        {
            const std::string dump = Eina({"dbfdump", P(paleta)});
            std::istringstream in(dump);
            std::string capcalera;
            // The first line dumped holds the names of the fields and is taken apart from the
            // records.
            std::getline(in, capcalera);
            EXPECT_NE(std::string::npos, capcalera.find("CLAUSIMBOL")) << capcalera;
            EXPECT_NE(std::string::npos, capcalera.find("B_COLOR")) << capcalera;
            for (int i, r, g, b; in >> i >> r >> g >> b;)
            {
                EXPECT_EQ(static_cast<int>(colors.size()), i);
                colors.push_back({r, g, b});
            }
        }
        ASSERT_FALSE(colors.empty()) << paleta;
        // 200 is a ceiling: the quantiser may settle on fewer colours.
        EXPECT_LE(colors.size(), 200u);
        EXPECT_EQ(0.0, Banda(0).estadistiques.minim);
        // For an index band the range ends at the last entry of the palette, for example 199 with
        // 200 colours.
        EXPECT_EQ(static_cast<double>(colors.size() - 1), Banda(0).estadistiques.maxim);
        const std::string index = FilesIMG(0);
        // One index for each pixel, against three samples in djpeg's output.
        ASSERT_EQ(esperat.pixels.size(), index.size() * 3);
        // Mismatches are counted instead of checked one by one, so a wrong palette gives a single
        // figure and not thousands of failures.
        size_t diferents = 0;
        for (size_t k = 0; k < index.size(); k++)
        {
            const uint8_t ix = static_cast<uint8_t>(index[k]);
            // Must stop the test here, because the index is used on the palette in the next lines.
            ASSERT_LT(ix, colors.size());
            for (int c = 0; c < 3; c++)
                diferents += colors[ix][c] != static_cast<uint8_t>(esperat.pixels[k * 3 + c]);
        }
        EXPECT_EQ(0u, diferents) << paleta;
    }
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}

// Three bands cannot hold palette indices: refused through the error manager before any row.
TEST_F(ImgDestTest, ThreeBandsOfQuantisedIndicesAreRefused)
{
    std::ofstream(dir / "c.ppm", std::ios::binary) << "P6\n8 8\n255\n" + Patro(8, 8, 3);
    Eina({"cjpeg", "-outfile", P("colour.jpg"), P("c.ppm")});
    Registre(3);
    // Asks for quantised colours and three bands together, and expects the failure value.
    EXPECT_EQ(1, Descomprimeix("colour.jpg", {.colors = 16, .tres = true}));
    EXPECT_EQ(1u, Caixes().size());
    // The helper creates b0.img when it opens it, so the file exists; a size of 0 shows that no
    // row was written.
    EXPECT_EQ(0, fs::file_size(dir / "b0.img"));
}
} // namespace
} // namespace kxformats
