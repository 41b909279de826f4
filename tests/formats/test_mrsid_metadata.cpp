// The record of a MrSID image without ".rel": reference system from its GeoTIFF key, bands, and
// georeference from a world file or the image.
#include "mrsid_fixture.h"

#include "general/message_format.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "refsys/refsys_tables.h"
#include "refsys/refsys_units.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "img/image_adapters.h"
#include "vector/layer_extents.h"

namespace kxformats
{
namespace
{
class MDMrSIDTest : public MrSIDTest
{
  protected:
    void SetUp() override
    {
        MrSIDTest::SetUp();
        UsaStandin();
    }

    static std::vector<double> Ambit(const BANDA_RASTER &b)
    {
        // The order is MinX, MaxX, MinY, MaxY, CellX, CellY, the same as in the ambit lists of the
        // cases.
        return {b.ambit.EXTENT.MinX, b.ambit.EXTENT.MaxX, b.ambit.EXTENT.MinY, b.ambit.EXTENT.MaxY, b.CellX, b.CellY};
    }
};

TEST_F(MDMrSIDTest, ReferenceSystemFromTheProjectedKey)
{
    char oficial[80] = "EPSG:25831", unitats[66] = "";
    // The expected identifier and units come from the reference system tables, so the test does
    // not depend on how they spell EPSG:25831. The cases keep a pointer to this buffer, which has
    // to be filled before they are compared.
    DonaIdGeodesOficial(oficial, sizeof oficial, nullptr, 0);
    DonaUnitatsSistRef(unitats, sizeof unitats, oficial, nullptr);
    struct Cas
    {
        const char *registre;
        // 0 goes with a recognised system and 1 with an empty identifier. The key name matches in
        // either letter case and the number after it may be 3 or 5; with 9, another key name or a
        // failing record the system stays unknown, yet the read still succeeds.
        uint8_t definicio;
        const char *id;
    } casos[] = {
        {"metadata GEOTIFF_NUM::3072::ProjectedCSTypeGeoKey 3 25831\n", 0, oficial},
        {"metadata geotiff_num::3072::projectedcstypegeokey 5 25831\n", 0, oficial},
        {"metadata GEOTIFF_NUM::3072::ProjectedCSTypeGeoKey 9 25831\n", 1, ""},
        {"metadata OTHER 3 25831\n", 1, ""},
        {"metadata GEOTIFF_NUM::3072::ProjectedCSTypeGeoKey 3 25831\nfail record 0 5\n", 1, ""},
    };
    for (const Cas &c : casos)
    {
        KxGravadoraBuida();
        METADADES_CAPA *md = nullptr;
        const std::string cami = Descrita("e.sid", std::string("size 4 3\n") + c.registre);
        ASSERT_EQ(0, LlegeixMDImatgeMrSID(cami.c_str(), 0, &md)) << c.registre;
        ASSERT_NE(nullptr, md);
        EXPECT_EQ(c.definicio, md->SistRefHoritzontal.HorizontalSystemDefinition) << c.registre;
        EXPECT_STREQ(c.id, md->SistRefHoritzontal.HorizontalSystemIdentifier) << c.registre;
        // Units are compared only when a system was found.
        if (c.definicio == 0) { EXPECT_STREQ(unitats, md->SistRefHoritzontal.unitats); }
        AlliberaMetaDades(md);
    }
}

TEST_F(MDMrSIDTest, BandsTypeAndGeoreferenceFromWorldFileOrImage)
{
    struct Cas
    {
        const char *fitxer;
        const char *claus;
        // The world file of d.sid gives a left edge of 0.5 - 0.5 = 0 and a top edge of 1.5 + 0.5 =
        // 2, which for 2 rows is just the pixel extent, so the image's own georeference is used.
        const char *mon; // world file text, or null
        uint32_t bandes;
        // This is the name of the second band, index 1; it is null for images of one band, where
        // that element must not be read.
        const char *nom_banda1;
        int8_t codi;
        // Origins are cell centres: with origin 105 205 and cells of 10 the left edge is 105 - 5 =
        // 100 and the top 205 + 5 = 210, so 4 columns reach 140 and 2 rows go down to 190.
        std::vector<double> ambit;
    } casos[] = {
        {"a.sid", "size 4 2\nbands 3\ncolorspace 1\norigin 105 205\nincrement 10 -10\n", nullptr, 3, "G", 13,
         {100, 140, 190, 210, 10, 10}},
        {"b.jp2", "size 4 2\nbands 2\ncolorspace 8\norigin 105 205\nincrement 10 -10\n", nullptr, 2, "2", 12,
         {100, 140, 190, 210, 10, 10}},
        // The world file wins over the image's own georeference.
        {"c.sid", "size 4 2\norigin 105 205\nincrement 10 -10\n", "2\n0\n0\n-2\n1001\n2001\n", 1, nullptr, 13,
         {1000, 1008, 1998, 2002, 2, 2}},
        // One saying cell 1 and origin 0 counts as absent.
        {"d.sid", "size 4 2\norigin 105 205\nincrement 10 -10\n", "1\n0\n0\n-1\n0.5\n1.5\n", 1, nullptr, 13,
         {100, 140, 190, 210, 10, 10}},
        // No georeference at all: the cells of the image.
        {"e.sid", "size 4 2\n", nullptr, 1, nullptr, 13, {0, 4, 0, 2, 1, 1}},
    };
    for (const Cas &c : casos)
    {
        const std::string cami = Descrita(c.fitxer, c.claus);
        if (c.mon)
        {
            std::string mon = c.fitxer;
            // The last letter tells the formats apart: a name ending in '2' is a .jp2 and takes
            // .j2w, while c.sid takes c.sdw.
            mon = mon.substr(0, mon.size() - 3) + (mon.back() == '2' ? "j2w" : "sdw");
            kxsuport::ProvaAmbMissatges::Escriu(dir / mon, c.mon);
        }
        METADADES_CAPA *md = nullptr;
        ASSERT_EQ(0, LlegeixMDImatgeMrSID(cami.c_str(), 0, &md)) << c.fitxer << ::testing::PrintToString(Caixes());
        const auto *b = static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula);
        // The count is asserted because the next lines index the bands by it.
        ASSERT_EQ(c.bandes, b->n_bandes) << c.fitxer;
        if (c.nom_banda1) { EXPECT_STREQ(c.nom_banda1, b->bandes[1].NomCamp) << c.fitxer; }
        for (uint32_t k = 0; k < b->n_bandes; k++)
        {
            EXPECT_EQ(c.codi, b->bandes[k].TipusCompressio->codi) << c.fitxer;
            EXPECT_EQ(c.ambit, Ambit(b->bandes[k])) << c.fitxer << " " << k;
        }
        EXPECT_DOUBLE_EQ(c.ambit[0], md->Ambit.EXTENT.MinX) << c.fitxer;
        AlliberaMetaDades(md);
    }
}

TEST_F(MDMrSIDTest, UnhandledColourSpaceAndFailedOpen)
{
    // A non-null marker that is not a real record shows whether the call writes to md. An
    // unhandled colour space sets it to null.
    METADADES_CAPA *md = reinterpret_cast<METADADES_CAPA *>(this);
    const std::string cami = Descrita("x.sid", "size 4 3\ncolorspace 3\n");
    EXPECT_EQ(1, LlegeixMDImatgeMrSID(cami.c_str(), 0, &md));
    EXPECT_EQ(nullptr, md);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::FormatIncorrecte_s, cami.c_str()) +
                  DonaTextMissatge(msg_general::Encara_no_implementat),
              Caixes()[0]);
    md = reinterpret_cast<METADADES_CAPA *>(this);
    EXPECT_EQ(1, LlegeixMDImatgeMrSID(Nom("absent.sid").c_str(), 0, &md));
    // When the file cannot be opened md is left as it was, so a caller must rely on the return
    // value and not on the pointer.
    EXPECT_EQ(reinterpret_cast<METADADES_CAPA *>(this), md);
}
TEST_F(MDMrSIDTest, TheRoadsOfImagesWithoutRelTakeSidFilesFromHere)
{
    const std::string cami = Descrita("orto.sid", "size 6 4\nbands 3\ncolorspace 1\norigin 105 205\nincrement 10 -10\n");
    uint32_t columnes = 0, files = 0, bandes = 0;
    ASSERT_EQ(0, DonaMidaImatgeAdaptador(cami.c_str(), &columnes, &files, &bandes, nullptr, nullptr));
    EXPECT_EQ((std::vector<uint32_t>{6, 4, 3}), (std::vector<uint32_t>{columnes, files, bandes}));
    // Asked for, the file's own extent comes with the size (the band reader maps its cells onto
    // it).
    std::vector<double> ambit(4, -1);
    // Cleared so that the 6 left by the previous call cannot satisfy the check.
    columnes = 0;
    ASSERT_EQ(0, DonaMidaImatgeAdaptador(cami.c_str(), &columnes, nullptr, nullptr, nullptr, nullptr,
                                         ambit.data()));
    EXPECT_EQ(6u, columnes);
    // The order is MinX, MaxX, MinY, MaxY: 6 columns of 10 from 100 reach 160, and 4 rows of 10
    // down from 210 reach 170.
    EXPECT_EQ((std::vector<double>{100, 160, 170, 210}), ambit);
    int8_t codi = 0;
    ASSERT_EQ(0, DonaTipusDadesImatgeAdaptador(cami.c_str(), 0, &codi));
    EXPECT_EQ(13, codi);
    METADADES_CAPA *md = nullptr;
    // The result is a set of flags; only the one that marks the record as unusable matters here.
    ASSERT_EQ(0u, LlegeixMetaDades(cami.c_str(), &md, nullptr, 0) & MD_LLEGIDA_NO_USABLE)
        << ::testing::PrintToString(Caixes());
    ASSERT_NE(nullptr, md);
    EXPECT_EQ(3u, static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula)->n_bandes);
    EXPECT_DOUBLE_EQ(100, md->Ambit.EXTENT.MinX);
    EXPECT_DOUBLE_EQ(210, md->Ambit.EXTENT.MaxY);
    AlliberaMetaDades(md);
    // JPEG 2000 files come here only when the ECW library is not their reader.
    const std::string jp2 = Descrita("orto.jp2", "size 6 4\n");
    // This setting is global, so it is put back with ReiniciaUsaECWPerJPEG2000 once the .jp2
    // checks are done.
    UsaECWPerJPEG2000 = 0;
    columnes = 0;
    EXPECT_EQ(0, DonaMidaImatgeAdaptador(jp2.c_str(), &columnes, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(6u, columnes);
    ASSERT_EQ(0, DonaTipusDadesImatgeAdaptador(jp2.c_str(), 0, &codi));
    // A .jp2 reports compression code 12 where the .sid above reports 13.
    EXPECT_EQ(12, codi);
    ReiniciaUsaECWPerJPEG2000();
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}
} // namespace
} // namespace kxformats
