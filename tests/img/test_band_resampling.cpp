// Band resampling by the linear mapping: copies between identical grids, the fitted output grid,
// empty rows and the output NODATA, the block median, the refusals, and an older output kept
// whenever a run fails.
#include "resampling_fixture.h"

#include "docrel/raster_doc.h"
#include "img/raster_bands.h"
#include "odbc/table_handle.h"
#include "rel/metadata_record.h"

#include <functional>
#include <memory>
#include <sstream>

using namespace kximg;

namespace
{
std::vector<double> Valors(int32_t n, double inici, double salt)
{
    std::vector<double> v;
    for (int32_t i = 0; i < n; i++)
        v.push_back(inici + salt * i);
    return v;
}
} // namespace

// Every kernel and type gives back the source cell at the centre of the cell when the grids are
// the same; nearest neighbour copies the file byte for byte.
TEST_F(RemostreigTest, GraellesIdentiquesCopienLaFont)
{
    struct Cas
    {
        int8_t codi;
        std::vector<double> valors;
    };
    const std::vector<Cas> casos = {
        {1, Valors(12, 0, 21)},
        {2, Valors(12, -30000, 5001)},
        {5, Valors(12, 1, 5900)},
        {3, Valors(12, -2000000000, 360000000)},
        {4, Valors(12, -1.5e7, 2.75e6)},
        {8, Valors(12, 1e6, 12345.678)},
    };
    for (const Cas &c : casos)
    {
        SCOPED_TRACE(static_cast<int>(c.codi));
        EscriuFont(c.codi, 4, 3, c.valors);
        font.max_y = desti.max_y = 3;
        TipusDesti(c.codi, 4);
        ASSERT_EQ(0, Remostreja());
        EXPECT_EQ(Bytes(font.nom), Bytes(desti.nom));
        EXPECT_EQ(0, desti.te_nodata) << "no empty cell";
        for (int32_t m : {1, 2})
        {
            metode = m;
            ASSERT_EQ(0, Remostreja());
            std::vector<double> v = LlegeixDesti(4, 3);
            ASSERT_EQ(c.valors.size(), v.size());
            for (size_t i = 0; i < v.size(); i++)
                EXPECT_DOUBLE_EQ(c.valors[i], v[i]) << "method " << m << " cell " << i;
        }
        metode = 0;
    }
    // A run-length source is decoded; a run-length output is encoded again.
    std::vector<double> v = {7, 7, 7, 7, 1, 2, 3, 4, 9, 9, 0, 0};
    EscriuFont(-1, 4, 3, v);
    TipusDesti(-1, 4);
    ASSERT_EQ(0, Remostreja());
    EXPECT_EQ(v, LlegeixDesti(4, 3));
}

// The output extent holds whole cells from its west and north edges; the linear mapping then
// stretches that extent over the source's.
TEST_F(RemostreigTest, AmbitAjustatALaCellaIEstiratSobreLaFont)
{
    // A 10 x 10 source of cells of 100 over 0-1000; value = 10 x row + column.
    EscriuFont(1, 10, 10, Valors(100, 0, 1));
    font.max_x = font.max_y = 1000;
    font.costat_x = font.costat_y = 100;
    desti.max_x = desti.max_y = 1000;
    desti.costat_x = desti.costat_y = 300;
    TipusDesti(1, 4);
    ASSERT_EQ(0, Remostreja());
    // 4 x 4 cells: the extent became 0-1200 by -200-1000, so the centre of column j (150 + 300 j)
    // lies at 150 + 300 j times 1000 / 1200 in the source (likewise for rows from the north).
    std::vector<double> esperat;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
        {
            int c = static_cast<int>((150 + 300 * j) * 1000.0 / 1200 / 100);
            int r = static_cast<int>((150 + 300 * i) * 1000.0 / 1200 / 100);
            esperat.push_back(10 * r + c);
        }
    EXPECT_EQ(esperat, LlegeixDesti(4, 4));
    EXPECT_EQ((std::vector<double>{11, 13, 16, 18}), std::vector<double>(esperat.begin(), esperat.begin() + 4));

    // The same 4 x 4 grid given as its fitted extent over a source on that grid copies it.
    EscriuFont(1, 4, 4, Valors(16, 3, 3));
    font.min_x = 0, font.max_x = 1200, font.min_y = -200, font.max_y = 1000;
    font.costat_x = font.costat_y = 300;
    ASSERT_EQ(0, Remostreja());
    EXPECT_EQ(Bytes(font.nom), Bytes(desti.nom));
}

// Rows that map above the source's grid are empty without any kernel call; an output without
// NODATA then gets its type's default, and the cells hold it.
TEST_F(RemostreigTest, FilesForaDeLaFontSonNoData)
{
    struct Cas
    {
        int8_t codi;
        double nodata;
    };
    for (const Cas &c : std::vector<Cas>{{1, 255}, {2, -32768}, {4, static_cast<double>(ValorNoDadaRasterFloat)}})
    {
        SCOPED_TRACE(static_cast<int>(c.codi));
        EscriuFont(1, 4, 4, Valors(16, 1, 1));
        font.max_y = 6; // two rows of extent above the grid
        desti.max_y = 6;
        desti.te_nodata = 0;
        desti.nodata = 0;
        TipusDesti(c.codi, 4);
        ASSERT_EQ(0, Remostreja());
        EXPECT_EQ(1, desti.te_nodata);
        EXPECT_EQ(c.nodata, desti.nodata);
        std::vector<double> esperat(8, c.nodata);
        for (double v : Valors(16, 1, 1))
            esperat.push_back(v);
        EXPECT_EQ(esperat, LlegeixDesti(4, 6));
    }
    // An output that has a NODATA keeps it.
    desti.te_nodata = 1;
    desti.nodata = 0;
    TipusDesti(1, 4);
    ASSERT_EQ(0, Remostreja());
    EXPECT_EQ(0, desti.nodata);
    EXPECT_EQ(0, LlegeixDesti(4, 6)[0]);
}

// Source cells equal to the source's NODATA give no value to the kernels that read them.
TEST_F(RemostreigTest, NoDataDeLaFontNoEntraAlsNuclis)
{
    EscriuFont(2, 2, 2, {10, -9999, 30, 40});
    font.max_x = font.max_y = 2;
    font.te_nodata = 1;
    font.nodata = -9999;
    desti.max_x = desti.max_y = 2;
    TipusDesti(2, 2);
    ASSERT_EQ(0, Remostreja());
    EXPECT_EQ(1, desti.te_nodata);
    EXPECT_EQ((std::vector<double>{10, -32768, 30, 40}), LlegeixDesti(2, 2));
}

// Method -2 takes the output cell, measured in source cells, as its block: each output cell is
// the median of the source cells under it, as numpy's median gives it (mean of the two middle
// values of an even count).
TEST_F(RemostreigTest, MedianaDeBlocsSotaCadaCella)
{
    std::vector<double> v;
    for (int i = 0; i < 36; i++)
        v.push_back((i * 37 + 11) % 101);
    EscriuFont(1, 6, 6, v);
    font.max_x = font.max_y = 6;
    metode = -2;
    for (int k : {2, 3})
    {
        SCOPED_TRACE(k);
        desti.max_x = desti.max_y = 6;
        desti.costat_x = desti.costat_y = k;
        TipusDesti(8, 6 / k);
        ASSERT_EQ(0, Remostreja());
        std::ostringstream programa;
        programa << "import numpy\nv = numpy.array([";
        for (double x : v)
            programa << x << ",";
        programa << "]).reshape(6, 6)\nk = " << k
                 << "\nb = v.reshape(6 // k, k, 6 // k, k)\n"
                    "print(' '.join(repr(float(x)) for x in numpy.median(b, axis=(1, 3)).ravel()))\n";
        std::istringstream sortida(Python(programa.str()));
        std::vector<double> esperat;
        for (double x; sortida >> x;)
            esperat.push_back(x);
        EXPECT_EQ(esperat, LlegeixDesti(6 / k, 6 / k));
    }
}

// What is refused: nothing is created, an older output stays as it was, and the message names
// the cause (or the reader tells its own).
TEST_F(RemostreigTest, RefusosDeixenLaSortidaAnterior)
{
    enum QUI
    {
        CAP,    // no message
        FONT,   // the message with the source's name
        SENSE,  // the message without argument
        LECTOR, // the reader's or the writer's own
    };
    struct Cas
    {
        const char *que;
        std::function<void(RemostreigTest &)> prepara;
        QUI qui;
        uint16_t missatge;
    };
    const std::vector<Cas> casos = {
        {"zero cell", [](RemostreigTest &t) { t.desti.costat_x = 0; }, CAP, 0},
        {"bit source", [](RemostreigTest &t) { t.EscriuFont(0, 4, 4, std::vector<double>(16, 1)); }, SENSE,
         msg_general::Metode_compressio_desconegut},
        {"unknown method", [](RemostreigTest &t) { t.metode = 3; }, SENSE, msg_general::Metode_compressio_desconegut},
        {"median of integers",
         [](RemostreigTest &t) {
             t.EscriuFont(2, 4, 4, std::vector<double>(16, 1));
             t.metode = -2;
         },
         SENSE, msg_general::Metode_compressio_desconegut},
        {"missing source", [](RemostreigTest &t) { t.font.nom = "no_such.img"; }, FONT, msg_general::No_puc_obrir_s},
        {"rows beyond the file", [](RemostreigTest &t) { t.font.files = 5; }, FONT,
         msg_general::Error_lectura_s_Corromput},
        {"fewer rows than the file", [](RemostreigTest &t) { t.font.files = 3; }, FONT,
         msg_general::Error_lectura_s_Corromput},
        {"columns beyond the row",
         [](RemostreigTest &t) {
             t.font.columnes = 8;
             t.font.bytes_fila = 8;
         },
         FONT, msg_general::Error_lectura_s_Corromput},
        {"run-length index of fewer rows",
         [](RemostreigTest &t) {
             t.EscriuFont(-1, 4, 4, std::vector<double>(16, 1));
             t.font.files = 6;
         },
         FONT, msg_general::Error_lectura_s_Corromput},
        {"run-length rows too short for the columns",
         [](RemostreigTest &t) {
             t.EscriuFont(-1, 4, 4, std::vector<double>(16, 1));
             t.font.columnes = 4000;
         },
         FONT, msg_general::Error_lectura_s_Corromput},
        {"damaged run-length row",
         [](RemostreigTest &t) {
             t.EscriuFont(-1, 4, 2, std::vector<double>(8, 1));
             t.EscriuBytesFont({4, 1, 9, 1, 4, 1}); // a run of 9 in a row of 4
         },
         LECTOR, 0},
        {"output type without rows", [](RemostreigTest &t) { t.desti.codi = 10; }, LECTOR, 0},
    };
    for (const Cas &c : casos)
    {
        SCOPED_TRACE(c.que);
        font = COSTAT_REMOSTREIG{};
        font.nom = "font.img";
        desti = COSTAT_REMOSTREIG{};
        desti.nom = "desti.img";
        metode = 0;
        EscriuFont(1, 4, 4, std::vector<double>(16, 5));
        Escriu(desti.nom, "an older output");
        c.prepara(*this);
        KxGravadoraBuida();
        EXPECT_EQ(1, Remostreja());
        EXPECT_EQ("an older output", Llegeix(desti.nom));
        switch (c.qui)
        {
        case CAP:
            EXPECT_TRUE(Caixes().empty());
            break;
        case FONT:
            EXPECT_EQ(std::vector<std::string>{FormataMissatge(c.missatge, Nom(font.nom).c_str())}, Caixes());
            break;
        case SENSE:
            EXPECT_EQ(std::vector<std::string>{DonaTextMissatge(c.missatge)}, Caixes());
            break;
        case LECTOR:
            EXPECT_FALSE(Caixes().empty());
            break;
        }
        // No replacement is left beside the output.
        for (const auto &e : fs::directory_iterator(dir))
            EXPECT_NE(0u, e.path().filename().string().rfind("~kx", 0)) << e.path();
    }
    // Without an older output, a refused run creates none.
    font = COSTAT_REMOSTREIG{};
    font.nom = "font.img";
    desti = COSTAT_REMOSTREIG{};
    desti.nom = "nova.img";
    metode = 3;
    EXPECT_EQ(1, Remostreja());
    EXPECT_FALSE(fs::exists(dir / "nova.img"));
}

// The images whose adapters are not in the library are told apart by extension, whatever its
// case; a longer extension or none is an IMG band.
TEST_F(RemostreigTest, ImatgesSenseAdaptadorEsRefusen)
{
    EscriuFont(1, 4, 4, Valors(16, 0, 1));
    // A band named as a GIF is read as a GIF, whatever the case (GIF, JPEG and PNG sources are
    // tested with the adapters): an IMG file so named is refused by the GIF reader.
    for (const char *nom : {"font.Gif", "font.gif"})
    {
        SCOPED_TRACE(nom);
        fs::copy_file(dir / "font.img", dir / nom, fs::copy_options::overwrite_existing);
        font.nom = nom;
        KxGravadoraBuida();
        EXPECT_EQ(1, Remostreja());
        ASSERT_FALSE(Caixes().empty());
        EXPECT_EQ(0u, Caixes()[0].find("Not a GIF file")) << Caixes()[0];
        EXPECT_FALSE(fs::exists(dir / desti.nom));
    }
    for (const char *nom : {"font", "font.pngpng"})
    {
        SCOPED_TRACE(nom);
        fs::copy_file(dir / "font.img", dir / nom, fs::copy_options::overwrite_existing);
        font.nom = nom;
        EXPECT_EQ(0, Remostreja());
        EXPECT_EQ(Bytes("font.img"), Bytes(desti.nom));
    }
    // Messages are shown only when asked for.
    font.nom = "no_hi_es.img";
    indicadors = 0;
    KxGravadoraBuida();
    EXPECT_EQ(1, Remostreja());
    EXPECT_TRUE(Caixes().empty());
}

// The two front ends take the grids, types and NODATA from their records and give back the
// NODATA that the run chose.
TEST_F(RemostreigTest, FrontsDesDeRegistres)
{
    EscriuFont(1, 4, 4, Valors(16, 1, 1));

    DOC_RASTER df{}, dd{};
    df.type_code = dd.type_code = 1;
    df.value_bytes = 1;
    df.columns = dd.columns = 4;
    df.rows = 4;
    dd.rows = 6;
    df.row_bytes = dd.row_bytes = 4;
    df.max_X = dd.max_X = 4;
    df.max_Y = 6; // two rows above the grid
    dd.max_Y = 6;
    df.cell_X = df.cell_Y = dd.cell_X = dd.cell_Y = 1;
    ASSERT_EQ(0, RemostrejaBandaDocRaster(Nom(font.nom).c_str(), &df, Nom(desti.nom).c_str(), &dd, 0, 0));
    EXPECT_EQ(1, dd.flag_defined);
    EXPECT_STREQ("255", dd.flag_value);
    desti.codi = 1;
    EXPECT_EQ(255, LlegeixDesti(4, 6)[0]);
    // A failure writes nothing back.
    DOC_RASTER dd2 = dd;
    dd2.flag_defined = 0;
    dd2.flag_value[0] = 0;
    dd2.cell_X = 0;
    EXPECT_EQ(1, RemostrejaBandaDocRaster(Nom(font.nom).c_str(), &df, Nom("d2.img").c_str(), &dd2, 0, 0));
    EXPECT_EQ(0, dd2.flag_defined);

    // Layers: band 1 of each set.
    auto pmf = std::make_unique<METADADES_CAPA>(), pmd = std::make_unique<METADADES_CAPA>();
    METADADES_CAPA &mf = *pmf, &md = *pmd;
    CONJUNT_BANDES cf{}, cd{};
    BANDA_RASTER bf[2] = {}, bd[2] = {};
    cf.n_bandes = cd.n_bandes = 2;
    cf.bandes = bf;
    cd.bandes = bd;
    mf.TaulaBD.tipus = md.TaulaBD.tipus = TAULA_BD_BANDES;
    mf.TaulaBD.taula = &cf;
    md.TaulaBD.taula = &cd;
    DonaTipusDadaDeCodi(&bf[1].TipusCompressio, 1);
    DonaTipusDadaDeCodi(&bd[1].TipusCompressio, 2);
    bf[1].columns = bf[1].rows = bd[1].columns = 4;
    bd[1].rows = 6;
    bf[1].BytesFila = 4;
    bd[1].BytesFila = 8;
    bf[1].CellX = bf[1].CellY = bd[1].CellX = bd[1].CellY = 1;
    bf[1].ambit.EXTENT = {0, 4, 0, 6};
    bd[1].ambit.EXTENT = {0, 4, 0, 6};
    ASSERT_EQ(0, RemostrejaBandaMetadades(Nom(font.nom).c_str(), &mf, 1, Nom(desti.nom).c_str(), &md, 1, 0, 0));
    EXPECT_EQ(1, bd[1].TeNODATA);
    EXPECT_EQ(-32768, bd[1].ValorNODATA);
    desti.codi = 2;
    std::vector<double> v = LlegeixDesti(4, 6);
    EXPECT_EQ(-32768, v[0]);
    EXPECT_EQ(1, v[8]);
    // A band that is not there.
    indicadors = REMOSTREJA_MOSTRA_MISSATGES;
    KxGravadoraBuida();
    EXPECT_EQ(1, RemostrejaBandaMetadades(Nom(font.nom).c_str(), &mf, 2, Nom(desti.nom).c_str(), &md, 1, 0,
                                          indicadors));
    EXPECT_EQ(std::vector<std::string>{DonaTextMissatge(msg_general::Cas_no_previst)}, Caixes());
}

// The NODATA of a documentation record as its text: whole numbers for the integer types, nine
// significant digits for real and double (whose NODATA has no whole-number form).
TEST(PosaNoDataDocRaster, TextSegonsElTipus)
{
    struct Cas
    {
        int8_t codi;
        double valor;
        const char *text; // null: nine significant digits that read back as the value
    };
    for (const Cas &c : std::vector<Cas>{{1, 255, "255"},
                                         {2, -32768.9, "-32768"},
                                         {-3, -2147483648.0, "-2147483648"},
                                         {5, 65535.99, "65535"},
                                         {4, -5.3e37, nullptr},
                                         {-4, 1.25, nullptr},
                                         {8, -2.9e301, nullptr}})
    {
        SCOPED_TRACE(static_cast<int>(c.codi));
        DOC_RASTER d{};
        d.type_code = c.codi;
        EXPECT_EQ(0, PosaNoDataDocRaster(&d, c.valor));
        EXPECT_EQ(1, d.flag_defined);
        if (c.text)
            EXPECT_STREQ(c.text, d.flag_value);
        else
            EXPECT_NEAR(c.valor, strtod(d.flag_value, nullptr), std::fabs(c.valor) * 1e-9) << d.flag_value;
    }
}
