// The IMG source modules driven as the conversions drive them: start, one call a row, finish.
#include "formats_fixture.h"

#include "formats/img_source_modules.h"
#include "formats/jpeg_errors.h"
#include "general/file_system.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "messages/general.h"

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <fstream>

using namespace kxformats;

namespace
{
struct BandaProva
{
    int codi;
    int32_t columnes, files;
    double minim, maxim;
    bool te_nodata;
    double nodata;
};

class ImgSourceTest : public FormatsTest
{
  protected:
    void TearDown() override
    {
        if (md) AlliberaMetaDades(md);
        FormatsTest::TearDown();
    }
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
            ASSERT_EQ(1, DonaTipusDadaDeCodi(&b.TipusCompressio, static_cast<int8_t>(p.codi)));
            b.columns = p.columnes;
            b.rows = p.files;
            b.BytesFila = static_cast<uint32_t>(p.columnes) * b.TipusCompressio->BytesPerValor;
            b.estadistiques.minim = p.minim;
            b.estadistiques.maxim = p.maxim;
            b.TeNODATA = p.te_nodata;
            b.ValorNODATA = p.nodata;
            b.NomFitxer = strdup(Nom("b" + std::to_string(i) + ".img").c_str());
        }
    }
    // A compress structure armed for recovery.
    struct Compressio
    {
        jpeg_compress_struct info{};
        GESTOR_ERRORS_JPEG gestor{};
        jmp_buf salt;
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
        const size_t n = c.info.image_width * static_cast<size_t>(c.info.input_components);
        for (JDIMENSION f = 0; f < c.info.image_height; f++)
        {
            if (m->llegeix_files(&c.info, m) != 1) break;
            r.emplace_back(m->buffer[0], m->buffer[0] + n);
        }
        (*m->acaba)(&c.info, m);
        return r;
    }
    template <typename T> FILE *Img(int i, const std::vector<T> &valors)
    {
        const std::string nom = Nom("b" + std::to_string(i) + ".img");
        std::ofstream(dir / ("b" + std::to_string(i) + ".img"), std::ios::binary)
            .write(reinterpret_cast<const char *>(valors.data()), static_cast<std::streamsize>(valors.size() * sizeof(T)));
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

TEST_F(ImgSourceTest, MemoryBandMapsThroughTheGreyRampScaledOrNot)
{
    const std::vector<uint8_t> valors = {0, 100, 255, 44};
    struct Cas
    {
        bool te_nodata;
        double nodata;
        bool index;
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
        ASSERT_EQ(0, setjmp(c.salt));
        JSAMPARRAY mapa = nullptr;
        int n = 0;
        uint8_t nodata = 0;
        FONT_BANDA *f = CreaModulFontBanda(&c.info, nullptr, valors.data(), md, 0, 0.0, cas.index ? &mapa : nullptr,
                                           &n, &nodata);
        ASSERT_NE(nullptr, f);
        (*f->pub.inicia)(&c.info, &f->pub);
        EXPECT_EQ(256, n);
        EXPECT_EQ(255, nodata);
        EXPECT_EQ(cas.index ? 1 : 3, c.info.input_components);
        const auto files = Files(c, &f->pub);
        ASSERT_EQ(1u, files.size());
        std::vector<uint8_t> indexs;
        for (size_t i = 0; i < 4; i++)
            indexs.push_back(files[0][cas.index ? i : 3 * i]);
        EXPECT_EQ(cas.esperat, indexs) << cas.nodata << " " << cas.index;
        if (cas.index)
        {
            EXPECT_EQ(mapa[1][7], 7);
        }
    }
}

TEST_F(ImgSourceTest, SingleIMGBandIsScaledOntoThePalette)
{
    // A 16-bit band 0..1000 (gain 256/1001) and a real band 0..200 with NODATA -1 outside its
    // range (gain 256/201; real bands are always scaled); a NaN cell takes the NODATA colour.
    Registre({{2, 3, 2, 0, 1000, false, 0}, {4, 3, 2, 0, 200, true, -1}});
    Img<int16_t>(0, {0, 500, 1000, 999, 3, 1});
    Img<float>(1, {0, 100, 200, -1, NAN, 50});
    struct Cas
    {
        uint32_t banda;
        std::vector<uint8_t> esperat;
    } casos[] = {{0, {0, 127, 254, 254, 0, 0}}, {1, {0, 127, 254, 255, 255, 63}}};
    for (const Cas &cas : casos)
    {
        Compressio c;
        ASSERT_EQ(0, setjmp(c.salt));
        FILE *fit = oberts[cas.banda];
        FONT_IMG *f = CreaModulFontIMG(&c.info, nullptr, fit, cas.banda, nullptr, 0, nullptr, 0, md, 0.0, nullptr,
                                       nullptr, nullptr);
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

TEST_F(ImgSourceTest, TextPaletteReservesItsLastColourAndDensityFollowsThePrintScale)
{
    std::string text;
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
    EXPECT_EQ(100, c.info.X_density);
    EXPECT_EQ(100, c.info.Y_density);
    const auto files = Files(c, &f->pub);
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ((std::vector<uint8_t>{0, 3, 14, 14}), files[0]);
}

TEST_F(ImgSourceTest, CompositeInterleavesByteBandsAndRefusesAnyOther)
{
    Registre({{1, 2, 2, 0, 255, false, 0}, {-1, 2, 2, 0, 255, false, 0}, {1, 2, 2, 0, 255, false, 0},
              {2, 2, 2, 0, 255, false, 0}});
    Img<uint8_t>(0, {1, 2, 3, 4});
    // A run-length byte band: one run of 2 cells of 9, a literal group of 2 cells (1, 8).
    Img<uint8_t>(1, {2, 9, 0, 2, 1, 8});
    Img<uint8_t>(2, {5, 6, 7, 8});
    {
        Compressio c;
        ASSERT_EQ(0, setjmp(c.salt));
        FONT_IMG *f = CreaModulFontIMG(&c.info, nullptr, oberts[0], 0, oberts[1], 1, oberts[2], 2, md, 0.0, nullptr,
                                       nullptr, nullptr);
        ASSERT_NE(nullptr, f);
        (*f->pub.inicia)(&c.info, &f->pub);
        const auto files = Files(c, &f->pub);
        ASSERT_EQ(2u, files.size());
        EXPECT_EQ((std::vector<uint8_t>{1, 9, 5, 2, 9, 6}), files[0]);
        EXPECT_EQ((std::vector<uint8_t>{3, 1, 7, 4, 8, 8}), files[1]);
    }
    // A 16-bit third band: message 150 with its file, then the caller's recovery point.
    KxGravadoraBuida();
    Img<int16_t>(3, {0, 0, 0, 0});
    {
        Compressio c;
        FONT_IMG *f = CreaModulFontIMG(&c.info, nullptr, oberts[0], 0, oberts[2], 2, oberts[3], 3, md, 0.0, nullptr,
                                       nullptr, nullptr);
        ASSERT_NE(nullptr, f);
        bool recuperat = false;
        if (setjmp(c.salt) == 0)
            (*f->pub.inicia)(&c.info, &f->pub);
        else
            recuperat = true;
        EXPECT_TRUE(recuperat);
        ASSERT_EQ(1u, Caixes().size());
        EXPECT_EQ(FormataMissatge(msg_general::Banda_no_byte_composicio) + "\n (" + Nom("b3.img") + ")", Caixes()[0]);
    }
    // A band index the record lacks is refused before anything starts.
    KxGravadoraBuida();
    Compressio c;
    EXPECT_EQ(nullptr, CreaModulFontIMG(&c.info, nullptr, oberts[0], 0, oberts[2], 2, oberts[3], 9, md, 0.0, nullptr,
                                        nullptr, nullptr));
    EXPECT_EQ(1u, Caixes().size());
    TancaFitxers();
}
} // namespace
