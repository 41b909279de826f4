// The vector branch's own steps: the option word, the frame layer and the title of the result.
#include "mosaic_fixture.h"

#include "helpers/configparser.h"
#include "rasterproc/vector_overlay_steps.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kxmosaic
{
TEST(PassosSuperposicio, OptionWord)
{
    // In these rows 0x20000 is set when OPCIO_2 is absent; with OPCIO_2 the word gets 0x8000 if
    // OPCIO_1 is set too, else 0x10000. The rows without OPCIO_3 add 0x40000, and SENSE_RASTER
    // turns the conversion flag to 0.
    struct CAS
    {
        uint32_t opcions, esperat;
        uint8_t conversio;
    } casos[] = {
        {0, 0x20000 | 0x40000, 1},
        {MOSAIC_VECTOR_OPCIO_1 | MOSAIC_VECTOR_OPCIO_2, 0x8000 | 0x40000, 1},
        {MOSAIC_VECTOR_OPCIO_2 | MOSAIC_VECTOR_OPCIO_3, 0x10000, 1},
        {MOSAIC_VECTOR_SENSE_RASTER | MOSAIC_VECTOR_OPCIO_3, 0x20000, 0},
    };
    for (const CAS &c : casos)
    {
        // Starts at 9, which no row expects, so a call that leaves the flag unwritten fails.
        uint8_t conversio = 9;
        EXPECT_EQ(c.esperat, DonaOpcionsSuperposicioMosaic(c.opcions, &conversio)) << c.opcions;
        EXPECT_EQ(c.conversio, conversio);
    }
}

class PassosSuperposicioCapes : public MosaicTest
{
};

TEST_F(PassosSuperposicioCapes, FrameInTheFirstInputsSystemAndTheTitle)
{
    struct CAS
    {
        const char *sist, *esperat;
    } casos[] = {{"UTM-31N-ETRS89", "UTM-31N-ETRS89"}, {"plane", "plane"}};
    for (const CAS &c : casos)
    {
        RASTER_PROVA a{"a.img", 2, 2, 0, 0, 1};
        a.sist_ref = c.sist;
        EscriuRaster(a);
        AlliberaPeticio();
        Peticio("res.pol", {0, 2, 0, 2});
        // The order is x min, x max, y min, y max: {1, 5, 2, 7} must give the closed ring 1 2, 1
        // 7, 5 7, 5 2, 1 2 below, five vertices with the first repeated.
        p.AmbitSortida = {1, 5, 2, 7};
        Entrades({"a.img"});
        char *marc = nullptr;
        ASSERT_EQ(0, EscriuMarcSuperposicio(&p, &marc)) << ::testing::PrintToString(Caixes());
        ASSERT_NE(nullptr, marc);
        const std::string nom = std::string(marc).substr(std::string(marc).find_last_of('\\') + 1);
        EXPECT_EQ(0u, nom.rfind("MARC", 0));
        EXPECT_EQ(Nom(nom), marc);
        EXPECT_EQ(kxsuport::AmbCRLF("0 5\n1.000000 2.000000\n1.000000 7.000000\n5.000000 7.000000\n5.000000 "
                                    "2.000000\n1.000000 2.000000\n0 0\n"),
                  Llegeix(dir / nom));
        // The .dvc shares the first eight characters of the frame's name and must carry the system
        // of the input raster.
        const std::string dvc = Llegeix(dir / (nom.substr(0, 8) + ".dvc"));
        EXPECT_NE(std::string::npos, dvc.find(c.esperat)) << dvc;
        EsborraMarcSuperposicio(marc);
        EXPECT_FALSE(std::filesystem::exists(dir / nom));
        EXPECT_FALSE(std::filesystem::exists(dir / (nom.substr(0, 8) + ".dvc")));
    }

    // the title written back into the result's record; no record: 1
    AlliberaPeticio();
    // Reuses the a.img written by the loop; its record is aI.rel.
    Peticio("a.img", {0, 2, 0, 2});
    p.TitolResultat = "Overlay";
    ASSERT_EQ(0, PosaTitolResultatMosaic(&p));
    ReiniciaCacheINI();
    EXPECT_EQ("Overlay", kxsuport::ClausConfigparser(dir, dir / "aI.rel").at("[IDENTIFICATION]DatasetTitle"));
    AlliberaPeticio();
    // Nothing in this test writes none.pol, so there is no record to take the title.
    Peticio("none.pol", {0, 2, 0, 2});
    EXPECT_EQ(1, PosaTitolResultatMosaic(&p));
}
} // namespace kxmosaic
