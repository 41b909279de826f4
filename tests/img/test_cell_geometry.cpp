/*
 * Checks the geometry of raster cells: deriving their sides from an extent and a raster size,
 * comparing two sides within tolerances that depend on the units, warning about cells that are not
 * square, and widening an extent to whole cells. Extents go as minimum X, maximum X, minimum Y,
 * maximum Y. Warnings land in a recorder, whose answer has to be set before the call that asks.
 */
#include "helpers/rel_fixture.h"

#include "img/cell_geometry.h"
#include "img/grid_alignment.h"
#include "messages/general.h"

#include <cmath>

using namespace kxrel;

namespace
{
class CellGeometry : public RelTest
{
};

TEST_F(CellGeometry, SquareCellsFromExtentAndSize)
{
    const double env[4] = {0, 100, 0, 50};
    double ample = -1, alt = -1;
    EXPECT_EQ(0, CalculaCostatCella(&ample, &alt, env, 10, 5, "m", nullptr, "band.img"));
    EXPECT_DOUBLE_EQ(10, ample);
    EXPECT_DOUBLE_EQ(10, alt);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(CellGeometry, NoColumnsOrRowsWritesNothing)
{
    const double env[4] = {0, 100, 0, 50};
    // No cell side can be -1, so finding it afterwards shows that neither output was written.
    double ample = -1, alt = -1;
    EXPECT_EQ(1, CalculaCostatCella(&ample, &alt, env, 0, 5, "m", nullptr, ""));
    EXPECT_EQ(1, CalculaCostatCella(&ample, &alt, env, 10, 0, "m", nullptr, ""));
    EXPECT_EQ(-1, ample);
    EXPECT_EQ(-1, alt);
    EXPECT_TRUE(Caixes().empty());
}

// The two tolerances in the units of the layer: metres, kilometres, degrees, unknown.
TEST_F(CellGeometry, ToleranceFollowsTheUnits)
{
    // CostatsCellaIguals is the strict test and CostatsCellaSemblants the loose one. In metres a
    // difference of 5e-7 passes both, 2e-6 only the loose one and 2e-4 neither. The strict limit
    // is smaller for kilometres, where 2e-9 fails, and for degrees, where 2e-8 does. Unknown or
    // null units give the results of metres.
    struct
    {
        double a, b;
        const char *unitats;
        bool iguals, semblants;
    } casos[] = {
        {10, 10.0000005, "m", true, true},     {10, 10.000002, "m", false, true},
        {10, 10.0002, "m", false, false},      {1, 1 + 5e-10, "km", true, true},
        {1, 1 + 2e-9, "km", false, true},      {1, 1 + 8e-9, "deg", true, true},
        {1, 1 + 2e-8, "deg", false, true},     {1, 1 + 2e-6, "deg", false, false},
        {10, 10.0000005, "?", true, true},     {10, 10.000002, "furlongs?", false, true},
        {10, 10.000002, nullptr, false, true}, {-5, -5.0000002, "m", true, true},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(std::to_string(c.b) + " " + (c.unitats ? c.unitats : "(null)"));
        EXPECT_EQ(c.iguals, CostatsCellaIguals(c.a, c.b, c.unitats));
        EXPECT_EQ(c.semblants, CostatsCellaSemblants(c.a, c.b, c.unitats));
    }
}

TEST_F(CellGeometry, NonSquareCellsWarnOnlyWithAName)
{
    const double env[4] = {0, 100, 0, 60};
    double ample = 0, alt = 0;
    // The sides are 100 / 10 = 10 and 60 / 5 = 12. The height is written although 1 is returned; a
    // null name holds the warning back, while an empty one lets it through without a heading.
    EXPECT_EQ(1, CalculaCostatCella(&ample, &alt, env, 10, 5, "m", nullptr, nullptr));
    EXPECT_DOUBLE_EQ(12, alt);
    EXPECT_TRUE(Caixes().empty());

    KxGravadoraResposta(IDOK);
    uint32_t indicadors = 0;
    EXPECT_EQ(1, CalculaCostatCella(&ample, &alt, env, 10, 5, "m", &indicadors, ""));
    ASSERT_EQ(1u, Caixes().size());
    std::string esperat = FormataMissatge(msg_general::Mida_pixel_X_Y_Continuar, 8, 10.0, 8, 12.0);
    EXPECT_EQ(esperat, Caixes()[0]);
    EXPECT_NE(std::string::npos, esperat.find("10.00000000"));
    EXPECT_NE(std::string::npos, esperat.find("12.00000000"));
    EXPECT_EQ(0u, indicadors);

    KxGravadoraBuida();
    KxGravadoraResposta(IDCANCEL);
    EXPECT_EQ(1, CalculaCostatCella(&ample, &alt, env, 10, 5, "m", &indicadors, "band.img"));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ("band.img\n\n" + esperat, Caixes()[0]);
    EXPECT_EQ(CELLA_NO_QUADRADA_CANCELLADA, indicadors);
}

TEST_F(CellGeometry, SilencedWarningMarksTheLayerNotRead)
{
    const double env[4] = {0, 100, 0, 60};
    double ample, alt;
    // The bit already set must survive: the cancel flag is added to it.
    uint32_t indicadors = 0x1;
    SENSE_MISSATGES = 1;
    EXPECT_EQ(1, CalculaCostatCella(&ample, &alt, env, 10, 5, "m", &indicadors, "x"));
    // The switch is global, so it is put back before the check.
    SENSE_MISSATGES = 0;
    EXPECT_EQ(0x1u | CELLA_NO_QUADRADA_CANCELLADA, indicadors);
}

TEST_F(CellGeometry, ExtentWidenedToWholeCells)
{
    // With side 10, 3 goes down to 0 and 27 up to 30, giving 3 columns; limits already on the grid
    // stay. 0.1 * 3 and 0.1 * 7 come out slightly above 0.3 and 0.7 in binary, and this noise must
    // not add a fifth column.
    struct
    {
        double env[4], cx, cy;
        double esperat[4];
        int32_t columnes, files;
    } casos[] = {
        {{3, 27, 3, 27}, 10, 10, {0, 30, 0, 30}, 3, 3},
        {{-3, 7, -25, -5}, 10, 5, {-10, 10, -25, -5}, 2, 4},
        {{0.1 * 3, 0.1 * 7, 0, 1}, 0.1, 0.5, {0.3, 0.7, 0, 1}, 4, 2},
        {{0, 100, 0, 100}, 25, 25, {0, 100, 0, 100}, 4, 4},
    };
    for (const auto &c : casos)
    {
        double e[4] = {c.env[0], c.env[1], c.env[2], c.env[3]};
        int32_t col = -1, fil = -1;
        ASSERT_EQ(
            0, AjustaAmbitAMalla(&e[0], &e[1], &e[2], &e[3], c.cx, c.cy, &col, &fil, AJUST_MALLA_CAP_FORA));
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(c.esperat[i], e[i], 1e-9) << i;
        EXPECT_EQ(c.columnes, col);
        EXPECT_EQ(c.files, fil);
    }
    double e[4] = {3, 27, 3, 27};
    int32_t col = 7, fil = 7;
    EXPECT_EQ(1, AjustaAmbitAMalla(&e[0], &e[1], &e[2], &e[3], 0, 10, &col, &fil, AJUST_MALLA_CAP_FORA));
    EXPECT_EQ(3, e[0]);
    EXPECT_EQ(7, col);
    // X is fitted before Y fails, and stays so.
    EXPECT_EQ(1, AjustaAmbitAMalla(&e[0], &e[1], &e[2], &e[3], 10, 1e-17, &col, &fil, AJUST_MALLA_CAP_FORA));
    EXPECT_EQ(0, e[0]);
    EXPECT_EQ(30, e[1]);
    EXPECT_EQ(3, col);
    // 24 / 1e-17 is 2.4e18 rows, more than an int32_t can hold; Y and its count keep their old
    // values.
    EXPECT_EQ(3, e[2]);
    EXPECT_EQ(7, fil);
}
} // namespace
