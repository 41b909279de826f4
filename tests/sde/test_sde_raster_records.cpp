#include "helpers/sde_fixture.h"

#include "img/raster_data_types.h"
#include "sde/sde_raster_records.h"

#include <cstdlib>
#include <cstring>

namespace
{
class RegistresRasterSDE : public ProvaSDE
{
  protected:
    // A fatal assertion here keeps the test body from running, so no test calls through a library
    // that failed to load.
    void SetUp() override
    {
        ProvaSDE::SetUp();
        UsaStandin();
        ASSERT_EQ(CarregaDLLSDE(), 0);
    }

    void *Handle(int32_t tipus) { return Funcio<PFN_sdestub_new_handle>("sdestub_new_handle")(tipus); }

    // A column with its handles and `n` bands of the stand-in.
    COLUMNA_RASTER_SDE *Columna(int32_t n)
    {
        // The caller owns this block: AlliberaColumnaRasterSDE releases what the record holds, and
        // the record itself still needs free().
        auto *c = static_cast<COLUMNA_RASTER_SDE *>(calloc(1, sizeof(COLUMNA_RASTER_SDE)));
        InicialitzaColumnaRasterSDE(c);
        c->IdColumnaRaster = 7;
        strcpy(c->DescripcioColumna, "orthophotos");
        c->InfoColumna = Handle(SDESTUB_RASCOLINFO);
        c->Raster.IdRaster = 3;
        strcpy(c->Raster.DescripcioRaster, "2024 flight");
        c->Raster.Nivell = 1;
        c->Raster.InfoRaster = Handle(SDESTUB_RASTERINFO);
        c->Raster.NBandes = n;
        c->Raster.Bandes = static_cast<BANDA_RASTER_SDE *>(calloc(static_cast<size_t>(n), sizeof(BANDA_RASTER_SDE)));
        for (int32_t i = 0; i < n; i++)
        {
            BANDA_RASTER_SDE &b = c->Raster.Bandes[i];
            b.InfoBanda = Handle(SDESTUB_RASBANDINFO);
            b.IdBanda = 100 + i;
            b.NumeroBanda = i + 1;
            snprintf(b.NomBanda, sizeof b.NomBanda, "band %d", i + 1);
            // A minimum above the maximum stands for an empty range, the case the comparison test
            // alters.
            b.Minim = 2.9e+301;
            b.Maxim = -2.9e+301;
            b.Columnes = 1001;
            b.Files = 500;
            b.CodiPixel = SE_PIXEL_TYPE_16BIT_U;
            b.Ambit = {400000.5, 4500000.5, 401000.5, 4500499.5};
            // The extent joins cell centres, so the divisor is one less than the columns: 1000 /
            // (1001 - 1) gives a cell of 1. The rows agree, 499 / (500 - 1).
            b.MidaCella = (b.Ambit.maxx - b.Ambit.minx) / (b.Columnes - 1);
            b.Temps1.tm_year = 124;
            b.Temps1.tm_mon = 5;
        }
        return c;
    }

    void HandlesAlliberats()
    {
        for (int32_t t : {SDESTUB_RASCOLINFO, SDESTUB_RASTERINFO, SDESTUB_RASBANDINFO})
            EXPECT_EQ(Creats(t), Alliberats(t)) << "kind " << t;
    }
};

TEST_F(RegistresRasterSDE, CopiesFreeEachHandleOnce)
{
    for (uint8_t mou : {0, 1})
    {
        SCOPED_TRACE(mou ? "moved" : "copied");
        COLUMNA_RASTER_SDE *font = Columna(3);
        COLUMNA_RASTER_SDE desti;
        InicialitzaColumnaRasterSDE(&desti);
        ASSERT_EQ(CopiaColumnaRasterSDE(&desti, font, mou), 0);
        // Equal in both modes: a move takes the handles out of the source but leaves its values
        // and bands in place.
        EXPECT_EQ(ComparaColumnaRasterSDE(&desti, font), 0);
        EXPECT_STREQ(desti.Raster.Bandes[2].NomBanda, "band 3");
        EXPECT_EQ(desti.InfoColumna != nullptr, mou == 1);
        EXPECT_EQ(font->InfoColumna == nullptr, mou == 1);
        EXPECT_EQ(desti.Raster.Bandes[1].InfoBanda != nullptr, mou == 1);
        // A second copy into the same record releases what it held first.
        if (mou)
        {
            // desti already owns the handles of three bands. If the copy overwrote them
            // unreleased, the final balance would be short by those handles.
            COLUMNA_RASTER_SDE *altra = Columna(1);
            ASSERT_EQ(CopiaColumnaRasterSDE(&desti, altra, 1), 0);
            AlliberaColumnaRasterSDE(altra);
            free(altra);
        }
        AlliberaColumnaRasterSDE(font);
        // The repeated release must find nothing left, or the freed count would pass the created
        // one.
        AlliberaColumnaRasterSDE(font);
        free(font);
        AlliberaColumnaRasterSDE(&desti);
        EXPECT_EQ(desti.Raster.Bandes, nullptr);
        HandlesAlliberats();
    }
    AlliberaColumnaRasterSDE(nullptr);
    AlliberaRasterSDE(nullptr);
    AlliberaBandaRasterSDE(nullptr);
    AlliberaLlistaRastersSDE(nullptr);
    EXPECT_EQ(CopiaColumnaRasterSDE(nullptr, nullptr, 0), 1);
}

TEST_F(RegistresRasterSDE, TheListOfAColumnsRasters)
{
    LLISTA_RASTERS_SDE l{};
    l.InfoColumna = Handle(SDESTUB_RASCOLINFO);
    l.NRastersReservats = 10;
    // Ten places are reserved and two filled, so NRasters and NRastersReservats differ, and the
    // zeroed rest holds no handles.
    l.Rasters = static_cast<RASTER_SDE *>(calloc(10, sizeof(RASTER_SDE)));
    l.NRasters = 2;
    for (int i = 0; i < 2; i++)
    {
        l.Rasters[i].InfoRaster = Handle(SDESTUB_RASTERINFO);
        l.Rasters[i].NBandes = 1;
        l.Rasters[i].Bandes = static_cast<BANDA_RASTER_SDE *>(calloc(1, sizeof(BANDA_RASTER_SDE)));
        l.Rasters[i].Bandes[0].InfoBanda = Handle(SDESTUB_RASBANDINFO);
    }
    AlliberaLlistaRastersSDE(&l);
    EXPECT_EQ(l.Rasters, nullptr);
    EXPECT_EQ(l.NRasters, 0);
    EXPECT_EQ(l.NRastersReservats, 0);
    HandlesAlliberats();
}

TEST_F(RegistresRasterSDE, ComparisonTolerance)
{
    COLUMNA_RASTER_SDE *a = Columna(2);
    // canvi is applied to a fresh copy of a; esperat is 0 for equal and 1 for different. Scaling
    // maxy by 1 + 1e-10 moves 4500499.5 by about 0.00045, which already counts as different.
    struct CAS
    {
        const char *nom;
        void (*canvi)(COLUMNA_RASTER_SDE *);
        int esperat;
    } casos[] = {
        {"nothing", [](COLUMNA_RASTER_SDE *) {}, 0},
        {"cell size 1e-20 relative", [](COLUMNA_RASTER_SDE *c) { c->Raster.Bandes[1].MidaCella *= 1 + 1e-20; }, 0},
        {"cell size 1e-10 relative", [](COLUMNA_RASTER_SDE *c) { c->Raster.Bandes[1].MidaCella *= 1 + 1e-10; }, 1},
        {"extent 1e-20 relative", [](COLUMNA_RASTER_SDE *c) { c->Raster.Bandes[0].Ambit.maxy *= 1 + 1e-20; }, 0},
        {"extent 1e-10 relative", [](COLUMNA_RASTER_SDE *c) { c->Raster.Bandes[0].Ambit.maxy *= 1 + 1e-10; }, 1},
        {"minimum of an empty range", [](COLUMNA_RASTER_SDE *c) { c->Raster.Bandes[0].Minim = 2.9e+300; }, 1},
        {"a band's name", [](COLUMNA_RASTER_SDE *c) { c->Raster.Bandes[1].NomBanda[0] = 'B'; }, 1},
        {"a band time", [](COLUMNA_RASTER_SDE *c) { c->Raster.Bandes[1].Temps2.tm_mday = 3; }, 1},
        {"the level", [](COLUMNA_RASTER_SDE *c) { c->Raster.Nivell = 2; }, 1},
        {"the description", [](COLUMNA_RASTER_SDE *c) { strcpy(c->DescripcioColumna, "Orthophotos"); }, 1},
        {"the handles", [](COLUMNA_RASTER_SDE *c) { c->InfoColumna = nullptr; }, 0},
    };
    for (const CAS &c : casos)
    {
        COLUMNA_RASTER_SDE b;
        InicialitzaColumnaRasterSDE(&b);
        // Copied without handles, b lacks what a still holds, so an expected 0 also shows that
        // handles are left out of the comparison.
        ASSERT_EQ(CopiaColumnaRasterSDE(&b, a, 0), 0);
        c.canvi(&b);
        EXPECT_EQ(ComparaColumnaRasterSDE(a, &b), c.esperat) << c.nom;
        EXPECT_EQ(ComparaColumnaRasterSDE(&b, a), c.esperat) << c.nom;
        AlliberaColumnaRasterSDE(&b);
    }
    // Bands on one side only; a null record.
    COLUMNA_RASTER_SDE sense;
    InicialitzaColumnaRasterSDE(&sense);
    COLUMNA_RASTER_SDE *zero = Columna(0);
    // calloc of zero elements may return a non-null pointer. Freeing it and storing null gives a
    // record that surely has no band array.
    free(zero->Raster.Bandes);
    zero->Raster.Bandes = nullptr;
    EXPECT_EQ(ComparaColumnaRasterSDE(a, nullptr), 1);
    EXPECT_EQ(ComparaColumnaRasterSDE(zero, a), 1);
    AlliberaColumnaRasterSDE(zero);
    free(zero);
    AlliberaColumnaRasterSDE(a);
    free(a);
    HandlesAlliberats();
}

TEST_F(RegistresRasterSDE, PixelTypes)
{
    // codi starts at 99, so 99 in a refused case means the output was left alone. bytes is still
    // filled for known but unsupported types, such as 4 for 32-bit unsigned.
    struct CAS
    {
        int32_t tipus;
        int resultat;
        uint8_t codi, bytes;
    } casos[] = {
        {SE_PIXEL_TYPE_1BIT, 0, 0, 1},    {SE_PIXEL_TYPE_4BIT, 1, 99, 1},      {SE_PIXEL_TYPE_8BIT_U, 0, 1, 1},
        {SE_PIXEL_TYPE_8BIT_S, 1, 99, 1}, {SE_PIXEL_TYPE_16BIT_U, 0, 5, 2},    {SE_PIXEL_TYPE_16BIT_S, 0, 2, 2},
        {SE_PIXEL_TYPE_32BIT_U, 1, 99, 4}, {SE_PIXEL_TYPE_32BIT_S, 0, 3, 4},   {SE_PIXEL_TYPE_32BIT_REAL, 0, 4, 4},
        {SE_PIXEL_TYPE_64BIT_REAL, 0, 8, 8}, {12345, 1, 99, 0}, {0, 1, 99, 0},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.tipus);
        KxGravadoraBuida();
        uint8_t codi = 99, bytes = 0;
        EXPECT_EQ(DonaCodiTipusPixelSDE(c.tipus, &codi, &bytes), c.resultat);
        EXPECT_EQ(codi, c.codi);
        EXPECT_EQ(bytes, c.bytes);
        ASSERT_EQ(Caixes().size(), c.resultat ? 1u : 0u);
        if (c.resultat)
        {
            EXPECT_EQ(Caixes()[0], "Unsupported raster file type.");
        }
        // Called after the box count is checked, so a box from this second lookup can't disturb
        // it. Both lookups must give the same code.
        const TIPUS_DADA_RASTER *t = nullptr;
        EXPECT_EQ(DonaTipusDadaBandaSDE(&t, c.tipus), c.resultat);
        if (!c.resultat)
        {
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->codi, c.codi);
        }
    }
    EXPECT_EQ(DonaCodiTipusPixelSDE(SE_PIXEL_TYPE_8BIT_U, nullptr, nullptr), 1);
}

// The layer descriptor releases, copies and compares its raster column and layer information
// through the operations of the raster records.
TEST_F(RegistresRasterSDE, TheLayerDescriptorsRasterColumn)
{
    CAPA_SDE a, b, c;
    InicialitzaCapaSDE(&a);
    InicialitzaCapaSDE(&b);
    InicialitzaCapaSDE(&c);
    a.TipusCapa = 1;
    a.InfoColumnaRaster = Columna(2);
    void *info = nullptr;
    ASSERT_EQ(TaulaFuncionsSDE.pSE_layerinfo_create(nullptr, &info), 0);
    a.InfoCapa = info;
    // Without the move flag b gets its own column record with null handles, and a keeps its own.
    ASSERT_EQ(DuplicaCapaSDE(&b, &a, 0), 0);
    ASSERT_NE(b.InfoColumnaRaster, nullptr);
    EXPECT_NE(b.InfoColumnaRaster, a.InfoColumnaRaster);
    EXPECT_EQ(b.InfoColumnaRaster->InfoColumna, nullptr);
    EXPECT_EQ(b.InfoCapa, nullptr);
    EXPECT_EQ(ComparaCapaSDE(&a, &b), 0);
    b.InfoColumnaRaster->Raster.Bandes[0].Columnes++;
    EXPECT_EQ(ComparaCapaSDE(&a, &b), 1);
    // The move strips the handles from a but leaves it its column record, so a and c can both be
    // closed without freeing a handle twice.
    ASSERT_EQ(CopiaCapaSDE(&c, &a, 1), 0);
    EXPECT_EQ(a.InfoCapa, nullptr);
    EXPECT_EQ(a.InfoColumnaRaster->InfoColumna, nullptr);
    EXPECT_NE(c.InfoColumnaRaster->InfoColumna, nullptr);
    TancaCapaSDE(&a);
    TancaCapaSDE(&b);
    TancaCapaSDE(&c);
    EXPECT_EQ(c.InfoColumnaRaster, nullptr);
    HandlesAlliberats();
    // HandlesAlliberats covers the three raster kinds only, so layer information is balanced here.
    EXPECT_EQ(Creats(SDESTUB_LAYERINFO), Alliberats(SDESTUB_LAYERINFO));
    EXPECT_TRUE(Caixes().empty());
}
} // namespace
