// The IMG source modules driven as the conversions drive them: start, one call a row, finish.
#include "formats_fixture.h"

#include "formats/gif_conversion.h"
#include "formats/img_source_modules.h"
#include "formats/jpeg_errors.h"
#include "general/file_system.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "kx_test_full_disk.h"
#include "messages/general.h"

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <limits>

using namespace kxformats;

namespace
{
// One band as a test describes it; Registre copies these fields into a BANDA_RASTER. The tests
// pair codi 1 with uint8_t cells, 2 with int16_t, 4 with float and -1 with run-length coded bytes.
struct BandaProva
{
    int codi;
    int32_t columnes, files;
    double minim, maxim;
    bool te_nodata;
    double nodata;
};

// Holds the metadata record and the open band files of one test. TearDown releases only the
// record, so a test that calls Img ends with TancaFitxers.
class ImgSourceTest : public FormatsTest
{
  protected:
    void TearDown() override
    {
        if (md) AlliberaMetaDades(md);
        FormatsTest::TearDown();
    }
    // Builds md from scratch and overwrites the pointer, so a test that registers again in a loop
    // must release the previous record first. A failed ASSERT here leaves only this helper, not
    // the calling test.
    void Registre(const std::vector<BandaProva> &bandes)
    {
        md = CreaMetaDades();
        ASSERT_NE(nullptr, md);
        CONJUNT_BANDES *c = CreaTaulaBDBandes(&md->TaulaBD);
        ASSERT_NE(nullptr, c);
        c->bandes = CreaBandes(static_cast<uint32_t>(bandes.size()));
        c->n_bandes = static_cast<uint32_t>(bandes.size());
        for (size_t i = 0; i < bandes.size(); i++)
        {
            BANDA_RASTER &b = c->bandes[i];
            const BandaProva &p = bandes[i];
            // The type has to be resolved first, because the row size below reads BytesPerValor
            // through it.
            ASSERT_EQ(1, DonaTipusDadaDeCodi(&b.TipusCompressio, static_cast<int8_t>(p.codi)));
            b.columns = p.columnes;
            b.rows = p.files;
            // Uncompressed row size: 3 columns of 2-byte cells give 6 bytes.
            b.BytesFila = static_cast<uint32_t>(p.columnes) * b.TipusCompressio->BytesPerValor;
            b.estadistiques.minim = p.minim;
            b.estadistiques.maxim = p.maxim;
            b.TeNODATA = p.te_nodata;
            b.ValorNODATA = p.nodata;
            // The record needs its own copy, as the string from Nom dies with this statement. The
            // name is the one Img(i) writes, which lets a test predict a message that quotes the
            // band's file.
            b.NomFitxer = strdup(Nom("b" + std::to_string(i) + ".img").c_str());
        }
    }
    // A compress structure armed for recovery.
    struct Compressio
    {
        jpeg_compress_struct info{};
        GESTOR_ERRORS_JPEG gestor{};
        jmp_buf salt;
        // The error manager goes in before jpeg_create_compress, since libjpeg reports failures
        // through info.err even while creating. Only the address of salt is stored: the buffer is
        // valid once the test has called setjmp on it, so that must come before any step expected
        // to jump.
        Compressio()
        {
            info.err = IniciaGestorErrorsJPEG(&gestor, "prova");
            gestor.salt = &salt;
            jpeg_create_compress(&info);
        }
        ~Compressio() { jpeg_destroy_compress(&info); }
    };
    // Every row of a started module.
    static std::vector<std::vector<uint8_t>> Files(Compressio &c, MODUL_FONT *m)
    {
        std::vector<std::vector<uint8_t>> r;
        // Bytes in a row: 4 pixels take 4 bytes as palette indices and 12 as colour triples.
        const size_t n = c.info.image_width * static_cast<size_t>(c.info.input_components);
        for (JDIMENSION f = 0; f < c.info.image_height; f++)
        {
            // A row that is not delivered ends the loop early, and the caller sees it as a wrong
            // number of rows.
            if (m->llegeix_files(&c.info, m) != 1) break;
            // The row is copied out because buffer[0] is read again after every call.
            r.emplace_back(m->buffer[0], m->buffer[0] + n);
        }
        (*m->acaba)(&c.info, m);
        return r;
    }
    // Writes the values as raw bytes in the machine's own order and opens the file for reading.
    // Handles are stored in order of opening, so oberts[i] is band i only while tests create their
    // files in band order from 0.
    template <typename T> FILE *Img(int i, const std::vector<T> &valors)
    {
        const std::string nom = Nom("b" + std::to_string(i) + ".img");
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the file is opened for reading.
        std::ofstream(dir / ("b" + std::to_string(i) + ".img"), std::ios::binary)
            .write(reinterpret_cast<const char *>(valors.data()),
                   static_cast<std::streamsize>(valors.size() * sizeof(T)));
        FILE *f = ObreFitxer(nom.c_str(), "rb");
        oberts.push_back(f);
        return f;
    }
    void TancaFitxers()
    {
        for (FILE *f : oberts)
            fclose(f);
        oberts.clear();
    }
    METADADES_CAPA *md = nullptr;
    std::vector<FILE *> oberts;
};

// Nothing the loop holds is read after the decoder's error exit comes back to setjmp.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wclobbered"
#endif
// Runs the module in its two output forms: with a place for the colour map it yields one index a
// pixel, without it three colour samples.
TEST_F(ImgSourceTest, MemoryBandMapsThroughTheGreyRampScaledOrNot)
{
    // 44 is here because it equals the low 8 bits of 300, the NODATA of two of the cases.
    const std::vector<uint8_t> valors = {0, 100, 255, 44};
    struct Cas
    {
        bool te_nodata;
        double nodata;
        bool index;
        // With the gain 256/257, 100 becomes 99.6 and 44 becomes 43.8, and the fraction is
        // dropped: 99 and 43.
        std::vector<uint8_t> esperat;
    } casos[] = {
        // 255 is the ramp's NODATA colour: the data stop at 254.
        {false, 0, true, {0, 100, 254, 44}},
        // NODATA 300 lies outside 0..255: one more colour, gain 256/257. The index form compares
        // the NODATA as a real, the colour form its low 8 bits (300 -> 44).
        {true, 300, true, {0, 99, 254, 43}},
        {true, 300, false, {0, 99, 254, 255}},
        {true, 100, true, {0, 255, 254, 44}},
    };
    for (const Cas &cas : casos)
    {
        if (md) AlliberaMetaDades(md);
        Registre({{1, 4, 1, 0, 255, cas.te_nodata, cas.nodata}});
        Compressio c;
        // A libjpeg error in the steps below comes back here with a non-zero value, so it fails
        // the test instead of ending the process.
        ASSERT_EQ(0, setjmp(c.salt));
        JSAMPARRAY mapa = nullptr;
        int n = 0;
        uint8_t nodata = 0;
        // A null map address is what selects the three-sample form; the colour count and the
        // NODATA index are returned in both.
        FONT_BANDA *f = CreaModulFontBanda(&c.info, nullptr, valors.data(), md, 0, 0.0,
                                           cas.index ? &mapa : nullptr, &n, &nodata);
        ASSERT_NE(nullptr, f);
        (*f->pub.inicia)(&c.info, &f->pub);
        EXPECT_EQ(256, n);
        EXPECT_EQ(255, nodata);
        EXPECT_EQ(cas.index ? 1 : 3, c.info.input_components);
        const auto files = Files(c, &f->pub);
        ASSERT_EQ(1u, files.size());
        std::vector<uint8_t> indexs;
        // In the colour form the first sample of each triple is enough, as the ramp is grey and
        // sample and index coincide.
        for (size_t i = 0; i < 4; i++)
            indexs.push_back(files[0][cas.index ? i : 3 * i]);
        EXPECT_EQ(cas.esperat, indexs) << cas.nodata << " " << cas.index;
        if (cas.index)
        {
            // The map is addressed by component and then by colour: entry 7 of the grey ramp has 7
            // in its second component.
            EXPECT_EQ(mapa[1][7], 7);
        }
    }
}
#pragma GCC diagnostic pop

TEST_F(ImgSourceTest, SingleIMGBandIsScaledOntoThePalette)
{
    // A 16-bit band 0..1000 (gain 256/1001) and a real band 0..200 with NODATA -1 outside its
    // range (gain 256/201; real bands are always scaled); a NaN cell takes the NODATA colour.
    Registre({{2, 3, 2, 0, 1000, false, 0}, {4, 3, 2, 0, 200, true, -1}});
    // 500 x 256/1001 is 127.9, stored as 127. 1000 and 999 both give 255 and a fraction, and are
    // held at 254 because 255 is the NODATA colour.
    Img<int16_t>(0, {0, 500, 1000, 999, 3, 1});
    // 100 x 256/201 gives 127, 200 gives 254 and 50 gives 63 once truncated; -1 and NaN go to 255.
    Img<float>(1, {0, 100, 200, -1, NAN, 50});
    struct Cas
    {
        // Selects both the band in the record and its open file, which match because the files
        // were created in band order.
        uint32_t banda;
        std::vector<uint8_t> esperat;
    } casos[] = {{0, {0, 127, 254, 254, 0, 0}}, {1, {0, 127, 254, 255, 255, 63}}};
    for (const Cas &cas : casos)
    {
        Compressio c;
        ASSERT_EQ(0, setjmp(c.salt));
        FILE *fit = oberts[cas.banda];
        // Null second and third files ask for a single band, and the null map arguments for colour
        // samples.
        FONT_IMG *f = CreaModulFontIMG(&c.info, nullptr, fit, cas.banda, nullptr, 0, nullptr, 0, md, 0.0,
                                       nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, f);
        (*f->pub.inicia)(&c.info, &f->pub);
        ASSERT_EQ(3, c.info.input_components);
        const auto files = Files(c, &f->pub);
        ASSERT_EQ(2u, files.size());
        std::vector<uint8_t> grisos;
        for (const auto &fila : files)
            for (size_t i = 0; i < 3; i++)
            {
                EXPECT_EQ(fila[3 * i], fila[3 * i + 1]);
                grisos.push_back(fila[3 * i]);
            }
        EXPECT_EQ(cas.esperat, grisos) << cas.banda;
    }
    TancaFitxers();
}

// The band has no NODATA, yet the last of the 16 colours stays reserved: value 15 is drawn with
// colour 14.
TEST_F(ImgSourceTest, TextPaletteReservesItsLastColourAndDensityFollowsThePrintScale)
{
    std::string text;
    // Line i holds the index, 10i, 255 - i and 7, so entry 3 is 30, 252, 7 and a swap of
    // components would show.
    for (int i = 0; i < 16; i++)
        text += std::to_string(i) + " " + std::to_string(i * 10) + " " + std::to_string(255 - i) + " 7\r\n";
    std::ofstream(dir / "p16.p25", std::ios::binary) << text;
    Registre({{1, 4, 1, 0, 15, false, 0}});
    md->DescripcioGeneral.AspectesTecnics.CellX = 2.0;
    std::strcpy(md->SistRefHoritzontal.unitats, "m");
    const std::vector<uint8_t> valors = {0, 3, 14, 15};
    const std::string paleta = Nom("p16.p25");
    Compressio c;
    ASSERT_EQ(0, setjmp(c.salt));
    JSAMPARRAY mapa = nullptr;
    int n = 0;
    uint8_t nodata = 0;
    FONT_BANDA *f =
        CreaModulFontBanda(&c.info, paleta.c_str(), valors.data(), md, 0, 0.5, &mapa, &n, &nodata);
    ASSERT_NE(nullptr, f);
    (*f->pub.inicia)(&c.info, &f->pub);
    EXPECT_EQ(16, n);
    EXPECT_EQ(15, nodata);
    EXPECT_EQ(30, mapa[0][3]);
    EXPECT_EQ(252, mapa[1][3]);
    // 2 m cells at a print scale of 0.5: 100 dots a centimetre.
    EXPECT_EQ(2, c.info.density_unit);
    // Density unit 2 is dots per centimetre in JFIF, so both densities are read in that unit.
    EXPECT_EQ(100, c.info.X_density);
    EXPECT_EQ(100, c.info.Y_density);
    const auto files = Files(c, &f->pub);
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ((std::vector<uint8_t>{0, 3, 14, 14}), files[0]);
}

TEST_F(ImgSourceTest, CompositeInterleavesByteBandsAndRefusesAnyOther)
{
    Registre({{1, 2, 2, 0, 255, false, 0},
              {-1, 2, 2, 0, 255, false, 0},
              {1, 2, 2, 0, 255, false, 0},
              {2, 2, 2, 0, 255, false, 0}});
    Img<uint8_t>(0, {1, 2, 3, 4});
    // A run-length byte band: one run of 2 cells of 9, a literal group of 2 cells (1, 8).
    Img<uint8_t>(1, {2, 9, 0, 2, 1, 8});
    Img<uint8_t>(2, {5, 6, 7, 8});
    {
        Compressio c;
        ASSERT_EQ(0, setjmp(c.salt));
        // Each file is followed by the index of its band in the record; the order of the three
        // pairs is the order of the samples in a pixel.
        FONT_IMG *f = CreaModulFontIMG(&c.info, nullptr, oberts[0], 0, oberts[1], 1, oberts[2], 2, md, 0.0,
                                       nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, f);
        (*f->pub.inicia)(&c.info, &f->pub);
        const auto files = Files(c, &f->pub);
        ASSERT_EQ(2u, files.size());
        // Row 0 takes 1 2 from the first band, the run 9 9 from the second and 5 6 from the third,
        // joined pixel by pixel.
        EXPECT_EQ((std::vector<uint8_t>{1, 9, 5, 2, 9, 6}), files[0]);
        EXPECT_EQ((std::vector<uint8_t>{3, 1, 7, 4, 8, 8}), files[1]);
    }
    // A 16-bit third band: message 150 with its file, then the caller's recovery point.
    KxGravadoraBuida();
    Img<int16_t>(3, {0, 0, 0, 0});
    {
        Compressio c;
        // Creation accepts the 16-bit band; the refusal comes only when the module is started.
        FONT_IMG *f = CreaModulFontIMG(&c.info, nullptr, oberts[0], 0, oberts[2], 2, oberts[3], 3, md, 0.0,
                                       nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, f);
        // Assigned only after the jump has landed, so its value is well defined although it is not
        // volatile.
        bool recuperat = false;
        if (setjmp(c.salt) == 0)
            (*f->pub.inicia)(&c.info, &f->pub);
        else
            recuperat = true;
        EXPECT_TRUE(recuperat);
        ASSERT_EQ(1u, Caixes().size());
        EXPECT_EQ(FormataMissatge(msg_general::Banda_no_byte_composicio) + "\n (" + Nom("b3.img") + ")",
                  Caixes()[0]);
    }
    // A band index the record lacks is refused before anything starts.
    KxGravadoraBuida();
    // No setjmp is needed for this structure: the refusal is a null return, not a jump.
    Compressio c;
    EXPECT_EQ(nullptr, CreaModulFontIMG(&c.info, nullptr, oberts[0], 0, oberts[2], 2, oberts[3], 9, md, 0.0,
                                        nullptr, nullptr, nullptr));
    EXPECT_EQ(1u, Caixes().size());
    TancaFitxers();
}

// A band in memory into GIF: the palette's colours as Pillow decodes them, the NODATA index
// transparent in a GIF89a, a GIF87a without NODATA.
TEST_F(ImgSourceTest, MemoryBandIntoGifReadByPillow)
{
    std::string text;
    for (int i = 0; i < 16; i++)
        text += std::to_string(i) + " " + std::to_string(i * 10) + " " + std::to_string(255 - i) + " 7\r\n";
    std::ofstream(dir / "p16.p25", std::ios::binary) << text;
    const std::string paleta = Nom("p16.p25");
    // Twelve cells for 4 x 3. None is 15, the value that would lose its own colour to the reserved
    // last one; 9 is NODATA in the first case and plain data in the second.
    const std::vector<uint8_t> valors = {0, 3, 14, 9, 1, 2, 5, 7, 8, 11, 12, 13};
    struct Cas
    {
        const char *fitxer;
        bool te_nodata;
        const char *versio;
    } casos[] = {{"amb.gif", true, "GIF89a"}, {"sense.GIF", false, "GIF87a"}};
    for (const Cas &cas : casos)
    {
        if (md) AlliberaMetaDades(md);
        Registre({{1, 4, 3, 0, 15, cas.te_nodata, 9}});
        const std::string nom = Nom(cas.fitxer);
        // The limits of -2.9e+301 and 2.9e+301 are the no-value numbers, so the band keeps its own
        // range 0..15.
        ASSERT_EQ(0, ConverteixBandaIMGAGIF(nom.c_str(), valors.data(), paleta.c_str(), md, 0, -2.9e+301,
                                            2.9e+301, 0, 0.0, nullptr, 0))
            << cas.fitxer;
        const std::string bytes = KxLlegeixFitxerProva(dir / cas.fitxer);
        EXPECT_EQ(cas.versio, bytes.substr(0, 6)) << cas.fitxer;
        Eina({"/usr/bin/python3", KX_SOURCE_DIR "/tests/formats/gif_craft.py", "dump", P(cas.fitxer),
              P("pil")});
        // -2 is neither a colour index nor the -1 expected when there is no transparency, so a
        // dump that could not be read is not taken for a result.
        int transparent = -2, amplada = 0, alcada = 0;
        std::istringstream(KxLlegeixFitxerProva(dir / "pil.txt")) >> transparent >> amplada >> alcada;
        EXPECT_EQ(4, amplada);
        EXPECT_EQ(3, alcada);
        const std::string index = KxLlegeixFitxerProva(dir / "pil.idx");
        const std::string pal = KxLlegeixFitxerProva(dir / "pil.pal");
        ASSERT_EQ(12u, index.size());
        for (size_t i = 0; i < valors.size(); i++)
        {
            // Cast through uint8_t because char may be signed and an index above 127 would turn
            // negative. Colours are compared through the index, so the numbering of the GIF's
            // palette is left free.
            const int k = static_cast<uint8_t>(index[i]);
            if (cas.te_nodata && valors[i] == 9)
            {
                EXPECT_EQ(transparent, k) << cas.fitxer;
                continue;
            }
            // Each value keeps its own palette colour.
            ASSERT_LT(static_cast<size_t>(k) * 3 + 2, pal.size());
            EXPECT_EQ(valors[i] * 10, static_cast<uint8_t>(pal[k * 3])) << cas.fitxer << " " << i;
            EXPECT_EQ(255 - valors[i], static_cast<uint8_t>(pal[k * 3 + 1])) << cas.fitxer << " " << i;
        }
        if (!cas.te_nodata)
        {
            EXPECT_EQ(-1, transparent);
        }
    }
}

// Refusals come before any file: a wrong extension (416), a missing band or missing values leave
// an existing output as it was and create nothing.
TEST_F(ImgSourceTest, GifConversionRefusalsTouchNoFile)
{
    Registre({{1, 2, 2, 0, 255, false, 0}});
    const std::vector<uint8_t> valors = {1, 2, 3, 4};
    // Known old content, so that truncating or replacing the file would be noticed.
    std::ofstream(dir / "vell.gif", std::ios::binary) << "abans";
    const std::string jpg = Nom("sortida.jpg"), vell = Nom("vell.gif");
    EXPECT_EQ(1, ConverteixBandaIMGAGIF(jpg.c_str(), valors.data(), nullptr, md, 0, 0, 0, 0, 0, nullptr, 0));
    EXPECT_FALSE(fs::exists(dir / "sortida.jpg"));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::Sortida_no_gif), Caixes()[0]);
    // Band 3 of a record with a single band; the next call has a valid band but null values.
    EXPECT_EQ(1, ConverteixBandaIMGAGIF(vell.c_str(), valors.data(), nullptr, md, 3, 0, 0, 0, 0, nullptr, 0));
    EXPECT_EQ(1, ConverteixBandaIMGAGIF(vell.c_str(), nullptr, nullptr, md, 0, 0, 0, 0, 0, nullptr, 0));
    EXPECT_EQ("abans", KxLlegeixFitxerProva(dir / "vell.gif"));
    // The recorder is not emptied between the three refusals, so this counts one message for each.
    EXPECT_EQ(3u, Caixes().size());
    // Compares the whole listing, not just the expected names, so a temporary file left under any
    // name also fails.
    EXPECT_EQ(std::vector<std::string>{"vell.gif"},
              [this]
              {
                  std::vector<std::string> n;
                  for (const auto &e : fs::directory_iterator(dir))
                      if (e.is_regular_file() && e.path().extension() != ".p25")
                          n.push_back(e.path().filename().string());
                  return n;
              }());
    // A full disk: the GIF's write error, the old file kept and no half-written file left.
    if (md) AlliberaMetaDades(md);
    Registre({{1, 200, 200, 0, 255, false, 0}});
    // Scrambled values compress poorly, which keeps the 40,000-cell GIF too large for the space
    // simulated below.
    std::vector<uint8_t> gran(200 * 200);
    for (size_t i = 0; i < gran.size(); i++)
        gran[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    KxGravadoraBuida();
    int res = 0;
    {
        // The simulated full disk lasts only for this block; res is declared outside so that the
        // checks run after it has ended.
        KxDiscPle disc(2000);
        ASSERT_TRUE(disc.Actiu());
        res = ConverteixBandaIMGAGIF(vell.c_str(), gran.data(), nullptr, md, 0, 0, 0, 0, 0, nullptr, 0);
    }
    EXPECT_EQ(1, res);
    EXPECT_EQ(1u, Caixes().size());
    EXPECT_EQ("abans", KxLlegeixFitxerProva(dir / "vell.gif"));
    size_t n_fitxers = 0;
    for (const auto &e : fs::directory_iterator(dir))
        n_fitxers += e.is_regular_file() && e.path().extension() != ".p25";
    EXPECT_EQ(1u, n_fitxers);
}

// The range rule: finite values other than the no-value number replace the band's range.
TEST_F(ImgSourceTest, ValueRangeRuleKeepsTheBandsRangeForNoValueAndInfinities)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Cas
    {
        // Either sign of 2.9e+301 counts as no value at either end, and so does a number a few
        // rounding steps away; 2.9e+300 is an ordinary value and is kept.
        double minim, maxim, esperat_minim, esperat_maxim;
    } casos[] = {
        {-2.9e+301, 2.9e+301, 5, 50},
        {2.9e+301, -2.9e+301, 5, 50},
        {-inf, inf, 5, 50},
        {std::nan(""), 2.9e+301 * (1 + 1e-15), 5, 50},
        {0, 100, 0, 100},
        {-3.5, 2.9e+300, -3.5, 2.9e+300},
    };
    for (const Cas &c : casos)
    {
        if (md) AlliberaMetaDades(md);
        // The record is rebuilt for each case, since the call changes the band's range in place.
        Registre({{1, 2, 2, 5, 50, false, 0}});
        AplicaRangValorsBanda(md, 0, c.minim, c.maxim);
        const BANDA_RASTER &b = static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula)->bandes[0];
        EXPECT_EQ(c.esperat_minim, b.estadistiques.minim) << c.minim;
        EXPECT_EQ(c.esperat_maxim, b.estadistiques.maxim) << c.maxim;
    }
}

// The world file comes from the band's extent in hand and gives gdalinfo its corners.
TEST_F(ImgSourceTest, GifWorldFileFromTheBandsExtent)
{
    Registre({{1, 4, 2, 0, 255, false, 0}});
    // Registre leaves the extent alone, so it is filled in here: 40 x 20 units over 4 x 2 cells
    // make square cells of 10.
    BANDA_RASTER &b = static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula)->bandes[0];
    b.ambit.EXTENT.MinX = 1000;
    b.ambit.EXTENT.MaxX = 1040;
    b.ambit.EXTENT.MinY = 500;
    b.ambit.EXTENT.MaxY = 520;
    const std::vector<uint8_t> valors = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::string nom = Nom("mon.gif");
    ASSERT_EQ(0, ConverteixBandaIMGAGIF(nom.c_str(), valors.data(), nullptr, md, 0, 0, 0, 0, 0, "gfw",
                                        CONVERSIO_GIF_FITXER_MON));
    ASSERT_TRUE(fs::exists(dir / "mon.gfw"));
    const std::string info = Eina({"gdalinfo", P("mon.gif")});
    // A world file stores the centre of the upper left cell, here 1005, 515; gdalinfo takes off
    // half a cell to reach the corner 1000, 520.
    EXPECT_NE(std::string::npos, info.find("Upper Left  (    1000.000,     520.000)")) << info;
    EXPECT_NE(std::string::npos, info.find("Lower Right (    1040.000,     500.000)")) << info;
}
} // namespace
