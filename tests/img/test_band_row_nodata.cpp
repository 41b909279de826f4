// Putting NODATA back into a row of doubles for a band of a layer's metadata record.
#include "img_rows_fixture.h"

#include "img/img_fixture.h"
#include "img/raster_bands.h"
#include "img/row_nodata.h"
#include "messages/general.h"
#include "rel/metadata_record.h"

#include <cstring>
#include <vector>

namespace
{
using namespace kximg;

// Holds the metadata record of the current case in md and releases it after the test. Banda
// overwrites md, so a test that calls it again must release the previous record first.
class BandRowNoData : public FilesIMGTest
{
  protected:
    void TearDown() override
    {
        // The tests that loop over cases can end with md null, so this release has to accept a
        // null record.
        AlliberaMetaDades(md);
        FilesIMGTest::TearDown();
    }

    // A record of two bands of three columns; band 1 has type `codi` (no type when 0).
    BANDA_RASTER *Banda(int8_t codi)
    {
        md = CreaMetaDades();
        // EXPECT and not ASSERT: the fatal GoogleTest macros only compile in functions that return
        // void.
        EXPECT_NE(nullptr, md);
        CONJUNT_BANDES *conjunt = CreaTaulaBDBandes(&md->TaulaBD);
        EXPECT_NE(nullptr, conjunt);
        conjunt->bandes = CreaBandes(2);
        conjunt->n_bandes = 2;
        BANDA_RASTER *b = &conjunt->bandes[1];
        b->columns = 3;
        b->TipusCompressio = codi ? Tipus(codi) : nullptr;
        return b;
    }

    METADADES_CAPA *md = nullptr;
};

TEST_F(BandRowNoData, DefaultAssignedOnceAndKeptForLaterRows)
{
    // A null text means that the exact wording is not checked, only that the band received some
    // text.
    struct
    {
        int8_t codi;
        double nodata;
        const char *text;
    } casos[] = {
        {1, 255, "255"},
        {-2, -32768, "-32768"},
        {5, 65535, "65535"},
        {13, 255, "255"},
        {34, -2147483648.0, "-2147483648"},
        {4, static_cast<double>(ValorNoDadaRasterFloat), nullptr},
        {-8, ValorNoDadaRaster, nullptr},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(int(c.codi));
        BANDA_RASTER *b = Banda(c.codi);
        ASSERT_NE(nullptr, b->TipusCompressio);
        // The third cell is off the no-value by one part in ten million and must still be
        // replaced, so an exact comparison would not be enough.
        std::vector<double> v = {7, ValorNoDadaRaster, ValorNoDadaRaster * (1 + 1e-7)};
        // The result separates three outcomes: 1 when a default has just been stored in the band,
        // 0 when none had to be, 2 on failure.
        EXPECT_EQ(1, PosaNoDataPerDefecteFila(md, 1, v.data()));
        EXPECT_EQ(1, b->TeNODATA);
        EXPECT_EQ(c.nodata, b->ValorNODATA);
        EXPECT_STREQ("NODATA", b->NODATADef);
        ASSERT_NE(nullptr, b->TextNODATA);
        if (c.text)
        {
            EXPECT_STREQ(c.text, b->TextNODATA);
        }
        EXPECT_EQ((std::vector<double>{7, c.nodata, c.nodata}), v);
        // Band 0 untouched.
        auto *conjunt = static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
        EXPECT_EQ(0, conjunt->bandes[0].TeNODATA);

        // The next row uses the NODATA now stored in the band.
        v = {ValorNoDadaRaster, 1, 2};
        EXPECT_EQ(0, PosaNoDataPerDefecteFila(md, 1, v.data()));
        EXPECT_EQ(c.nodata, v[0]);
        AlliberaMetaDades(md);
        // Without this, TearDown would release the last case's record a second time.
        md = nullptr;
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(BandRowNoData, ExistingNoDataAndRowsWithoutNoValue)
{
    BANDA_RASTER *b = Banda(2);
    b->TeNODATA = 1;
    b->ValorNODATA = -9;
    std::vector<double> v = {ValorNoDadaRaster, 4, ValorNoDadaRaster};
    // The band already has -9, so both no-value cells become -9, no default is assigned and
    // TextNODATA stays null.
    EXPECT_EQ(0, PosaNoDataPerDefecteFila(md, 1, v.data()));
    EXPECT_EQ((std::vector<double>{-9, 4, -9}), v);
    EXPECT_EQ(nullptr, b->TextNODATA);

    // No no-value cell: a band without NODATA stays without one.
    b->TeNODATA = 0;
    v = {1, 2, 3};
    EXPECT_EQ(0, PosaNoDataPerDefecteFila(md, 1, v.data()));
    EXPECT_EQ(0, b->TeNODATA);
    EXPECT_EQ((std::vector<double>{1, 2, 3}), v);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(BandRowNoData, NoDefaultOrNoBandGives480)
{
    struct
    {
        int8_t codi; // 0: the band has no type
        // Type 11 has no default. The last two cases use type 1, which has one (255), so only the
        // index makes them fail: the record has bands 0 and 1, and 2 and -1 fall outside.
        int32_t banda;
    } casos[] = {{11, 1}, {0, 1}, {1, 2}, {1, -1}};
    for (const auto &c : casos)
    {
        SCOPED_TRACE(int(c.codi));
        SCOPED_TRACE(c.banda);
        BANDA_RASTER *b = Banda(c.codi);
        std::vector<double> v = {5, ValorNoDadaRaster, ValorNoDadaRaster};
        EXPECT_EQ(2, PosaNoDataPerDefecteFila(md, c.banda, v.data()));
        EXPECT_EQ(0, b->TeNODATA);
        EXPECT_EQ(5, v[0]);
        EXPECT_EQ(ValorNoDadaRaster, v[1]);
        EsperaMissatges({msg_general::Cas_no_previst});
        AlliberaMetaDades(md);
        md = nullptr;
    }
    std::vector<double> v = {ValorNoDadaRaster};
    EXPECT_EQ(2, PosaNoDataPerDefecteFila(nullptr, 0, v.data()));
    EsperaMissatges({msg_general::Cas_no_previst});
}
} // namespace
