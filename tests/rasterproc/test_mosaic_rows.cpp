// The row kernels of a composite and the input lists of a request.
#include "general/message_boxes.h"
#include "helpers/message_fixture.h"

#include "dbf/table_handle_types.h"
#include "img/palettes.h"
#include "img/raster_bands.h"
#include "img/row_nodata.h"
#include "rasterproc/mosaic_request.h"
#include "rasterproc/mosaic_rows.h"
#include "rel/metadata_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace kxmosaic_rows
{
using kxsuport::ENTORN_PROVA;
using kxsuport::ProvaAmbMissatges;

// Checks the kernels that lay an input's row over the composite's row, the conversion of doubles
// to RGB planes, and the reading of an input list from a text file. A kernel that writes a cell
// also stores the input's index in the origin row; a skipped cell keeps its old value and origin.
// The conversion works on an entry instead, built by ENTRADA_PROVA, and goes from its row of
// doubles to its three planes. The list tests run in a fixture that can reset the mosaic's
// process-wide state.
typedef std::array<uint8_t, 4> RGBA;

TEST(MosaicRows, BlendRGBAPinnedTriples)
{
    struct CAS
    {
        // Alpha is mixed with the same weights as the colours. For 128 over an opaque 255, a
        // colour gives (0 * 128 + 255 * 127) / 255 = 127 and alpha gives (128 * 128 + 255 * 127) /
        // 255 = 191, so an opaque cell loses some opacity.
        RGBA sota, sobre, esperat;
        bool origen;
    } casos[] = {
        {{255, 255, 255, 0}, {10, 20, 30, 255}, {10, 20, 30, 255}, true},   // opaque replaces
        {{255, 255, 255, 0}, {10, 20, 30, 0}, {255, 255, 255, 0}, false},   // transparent leaves
        {{255, 255, 255, 255}, {0, 0, 0, 128}, {127, 127, 127, 191}, true}, // half over opaque
        {{0, 0, 0, 255}, {255, 255, 255, 1}, {1, 1, 1, 254}, true},         // a = 1 records
    };
    for (const CAS &c : casos)
    {
        RGBA comp = c.sota;
        uint32_t origen = SENSE_ORIGEN_MOSAIC;
        BarrejaFilaRGBA(comp.data(), &origen, 7, c.sobre.data(), 1);
        EXPECT_EQ(c.esperat, comp) << int(c.sobre[3]);
        // An alpha of 1 is enough to record the input; an alpha of 0 leaves the origin unset.
        EXPECT_EQ(c.origen ? 7u : SENSE_ORIGEN_MOSAIC, origen);
    }
    // no source row and a zero count touch nothing
    RGBA comp = {1, 2, 3, 4};
    const RGBA sobre = {9, 9, 9, 255};
    BarrejaFilaRGBA(comp.data(), nullptr, 0, sobre.data(), 0);
    EXPECT_EQ((RGBA{1, 2, 3, 4}), comp);
}

TEST(MosaicRows, ByteKernelsCopyAndRecord)
{
    std::vector<uint8_t> comp = {1, 1, 1, 1};
    std::vector<uint32_t> origen(4, SENSE_ORIGEN_MOSAIC);
    const std::vector<uint8_t> entrada = {255, 0, 9, 0};
    // The last argument is the transparent value. Cells 1 and 3 of the input hold 0, so they keep
    // the 1 below and get no origin.
    CopiaFilaBytesNoTransparent(comp.data(), origen.data(), 3, entrada.data(), 4, 0);
    EXPECT_EQ((std::vector<uint8_t>{255, 1, 9, 1}), comp);
    EXPECT_EQ((std::vector<uint32_t>{3, SENSE_ORIGEN_MOSAIC, 3, SENSE_ORIGEN_MOSAIC}), origen);

    // the plain copy covers the whole footprint, background cells included
    CopiaFilaBytes(comp.data() + 1, origen.data() + 1, 5, entrada.data(), 2);
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 0, 1}), comp);
    EXPECT_EQ((std::vector<uint32_t>{3, 5, 5, SENSE_ORIGEN_MOSAIC}), origen);
    CopiaFilaBytes(comp.data(), nullptr, 5, entrada.data(), 0);
    EXPECT_EQ(255, comp[0]);
}

TEST(MosaicRows, DoublesSkipOnlyTheNoValue)
{
    const double nd = ValorNoDadaRaster;
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> comp(6, 5.0);
    std::vector<uint32_t> origen(6, SENSE_ORIGEN_MOSAIC);
    // The first value is off the no-value by one part in 1e9 and is still skipped, like the exact
    // one in cell 3.
    const std::vector<double> entrada = {nd * (1 + 1e-9), 0.0, -3.5, nd, inf, std::nan("")};
    CopiaFilaDoublesAmbDades(comp.data(), origen.data(), 2, entrada.data(), 6);
    EXPECT_EQ(5.0, comp[0]);
    EXPECT_EQ(0.0, comp[1]);
    EXPECT_EQ(-3.5, comp[2]);
    EXPECT_EQ(5.0, comp[3]);
    EXPECT_EQ(inf, comp[4]); // an infinity is never the no-value
    // A NaN is copied as data. It needs isnan because a NaN is not equal even to itself.
    EXPECT_TRUE(std::isnan(comp[5]));
    EXPECT_EQ((std::vector<uint32_t>{SENSE_ORIGEN_MOSAIC, 2, 2, SENSE_ORIGEN_MOSAIC, 2, 2}), origen);
    // The comparison has a relative tolerance: a difference of 1e-7 is still the no-value, one of
    // 1e-5 is data.
    EXPECT_TRUE(EsNoDadaMosaic(nd * (1 - 1e-7)));
    EXPECT_FALSE(EsNoDadaMosaic(nd * (1 - 1e-5)));
}

// Long rows are copied in blocks, whole where no cell is near the no-value: a no-value (or a
// value just short of it) at a block's first or last cell, or in the odd tail, stays the
// cell rule for every cell around it.
TEST(MosaicRows, LongDoubleRowsFollowTheCellRuleAcrossBlocks)
{
    const double nd = ValorNoDadaRaster;
    const struct
    {
        uint32_t n;
        // Cells that get valor. Places such as 255, 256 and 511 lie next to multiples of 256, and
        // 600 of 601 is the last cell of an odd row.
        std::vector<uint32_t> llocs;
        double valor;
    } casos[] = {
        {600, {}, nd},           {600, {0}, nd},        {600, {255, 256}, nd}, {600, {511}, nd},
        {601, {600}, nd},        {257, {256}, nd},      {3, {1}, nd},          {600, {300}, nd * (1 - 1e-5)},
        {600, {0, 599}, -3e301}, {512, {510, 511}, nd},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(testing::Message()
                     << c.n << " cells, first at " << (c.llocs.empty() ? -1 : int(c.llocs[0])));
        std::vector<double> entrada(c.n);
        for (uint32_t i = 0; i < c.n; i++)
            entrada[i] = static_cast<double>(i % 250) - 7.5;
        for (uint32_t l : c.llocs)
            entrada[l] = c.valor;
        std::vector<double> comp(c.n, 5.0), esperat(c.n, 5.0);
        std::vector<uint32_t> origen(c.n, SENSE_ORIGEN_MOSAIC), origen_esperat(c.n, SENSE_ORIGEN_MOSAIC);
        // The expected rows come from testing each cell alone with EsNoDadaMosaic, so a valor that
        // counts as data is covered by the same loop.
        for (uint32_t i = 0; i < c.n; i++)
            if (!EsNoDadaMosaic(entrada[i]))
            {
                esperat[i] = entrada[i];
                origen_esperat[i] = 3;
            }
        CopiaFilaDoublesAmbDades(comp.data(), origen.data(), 3, entrada.data(), c.n);
        EXPECT_EQ(esperat, comp);
        EXPECT_EQ(origen_esperat, origen);
        // The same row without an origin row must give the same cells.
        std::vector<double> sense_origen(c.n, 5.0);
        CopiaFilaDoublesAmbDades(sense_origen.data(), nullptr, 3, entrada.data(), c.n);
        EXPECT_EQ(esperat, sense_origen);
    }
}

// An entry of one band of `n` columns with its three planes and row of doubles.
struct ENTRADA_PROVA
{
    // Owned by this struct and freed in its destructor. An object must not be copied: the copy
    // would free the same record, and its entry would point into the first object's row and
    // planes.
    METADADES_CAPA *md = CreaMetaDades();
    std::vector<uint8_t> bloc;
    std::array<uint8_t *, 3> plans{};
    std::vector<double> fila;
    ENTRADA_MOSAIC e{};

    explicit ENTRADA_PROVA(const std::vector<double> &valors) : fila(valors)
    {
        const uint32_t n = static_cast<uint32_t>(valors.size());
        CONJUNT_BANDES *c = CreaTaulaBDBandes(&md->TaulaBD);
        c->bandes = CreaBandes(1);
        c->n_bandes = 1;
        // The conversion is given no length, so the row's width has to be found through the entry;
        // it is set here to match the row.
        c->bandes[0].columns = static_cast<int32_t>(n);
        // The planes lie one after another in a single block, plane i starting at i * n. The block
        // gets its final size before the pointers are taken, since resizing could move it.
        bloc.assign(3 * n, 0);
        for (int i = 0; i < 3; i++)
            plans[i] = bloc.data() + i * n;
        e.MD = md;
        e.Format = FORMAT_MOSAIC_JPEG_RGB;
        e.FilaDoubles = fila.data();
        e.Plans = plans.data();
    }
    ~ENTRADA_PROVA() { AlliberaMetaDades(md); }
    std::vector<uint8_t> Pla(int i) const { return std::vector<uint8_t>(plans[i], plans[i] + fila.size()); }
};

TEST(MosaicRows, DoublesToRGBWithoutAndWithPalette)
{
    PARAMETRES_MOSAIC p{};
    ENTRADA_PROVA sense({300.7, -4, 17.9, ValorNoDadaRaster});
    ConverteixFilaDoubleARGB(&p, &sense.e, 0);
    // Without a palette the value is cut to a whole number and held within 0 to 255: 300.7 gives
    // 255, -4 gives 0 and 17.9 gives 17. The no-value becomes 255 in all three planes, which is
    // white.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ((std::vector<uint8_t>{255, 0, 17, 255}), sense.Pla(i));

    // a palette of 3 colours: below 0 the first, in range its own, beyond the last
    PALETA_COLORS paleta{};
    std::vector<uint8_t> r = {10, 11, 12}, g = {20, 21, 22}, b = {30, 31, 32};
    paleta.n_colors = 3;
    paleta.vermell = r.data();
    paleta.verd = g.data();
    paleta.blau = b.data();
    char *noms_paletes[1] = {nullptr};
    p.PaletesEntrada = noms_paletes;
    ENTRADA_PROVA amb({-1, 1.9, 2, 40, ValorNoDadaRaster});
    amb.e.Paleta = &paleta;
    ConverteixFilaDoubleARGB(&p, &amb.e, 0);
    // The values -1, 1.9, 2 and 40 pick colours 0, 1, 2 and 2. The no-value gives 255 and not a
    // palette colour.
    EXPECT_EQ((std::vector<uint8_t>{10, 11, 12, 12, 255}), amb.Pla(0));
    EXPECT_EQ((std::vector<uint8_t>{20, 21, 22, 22, 255}), amb.Pla(1));
    EXPECT_EQ((std::vector<uint8_t>{30, 31, 32, 32, 255}), amb.Pla(2));

    // only an RGB entry is converted
    ENTRADA_PROVA gris({7});
    gris.e.Format = FORMAT_MOSAIC_JPEG_GRIS;
    ConverteixFilaDoubleARGB(&p, &gris.e, 0);
    // The plane keeps the 0 it was filled with; a conversion would have written 7.
    EXPECT_EQ((std::vector<uint8_t>{0}), gris.Pla(0));
}

class LlistaEntradesMosaic : public ProvaAmbMissatges
{
  protected:
    LlistaEntradesMosaic() : ProvaAmbMissatges(ENTORN_PROVA{"kx_mosaic_list_"}) {}
    // Gives the base fixture the reset for the mosaic's process-wide state, which could otherwise
    // pass from one test to another.
    void ReiniciaEstatProva() override { ReiniciaEstatMosaic(); }
};

TEST_F(LlistaEntradesMosaic, ListFileAndUnreadableList)
{
    // The files need not be real rasters, as the list reader is only asked for their names.
    Escriu(dir / "a.img", "x");
    Escriu(dir / "b.img", "x");
    // A relative name, an empty line and a full path. The empty line is skipped and the relative
    // name is completed with the folder, so 2 names come out.
    EscriuTextWindows(dir / "inputs.txt", "a.img\n\n" + Nom("b.img") + "\n");
    char **noms = nullptr;
    uint32_t n = 0;
    // without an envelope output the name is read as a list file
    EXPECT_EQ(0, LlegeixLlistaEntradesMosaic(&noms, &n, Nom("inputs.txt").c_str(), nullptr, nullptr, 0, 0, 0,
                                             0, 0));
    ASSERT_EQ(2u, n);
    EXPECT_EQ(Nom("a.img"), noms[0]);
    EXPECT_EQ(Nom("b.img"), noms[1]);
    // The caller owns the names and releases them with their count before the same variables are
    // used again.
    AlliberaLlistaEntradesMosaic(noms, n, nullptr, 0);

    // no envelope file: the list file serves, with its envelope output left null
    ENVOLUPANT *env = reinterpret_cast<ENVOLUPANT *>(1);
    EXPECT_EQ(
        0, LlegeixLlistaEntradesMosaic(&noms, &n, Nom("inputs.txt").c_str(), &env, nullptr, 0, 0, 0, 0, 0));
    EXPECT_EQ(nullptr, env);
    EXPECT_EQ(2u, n);
    AlliberaLlistaEntradesMosaic(noms, n, env, 0);

    // A list that cannot be read still returns 0, so a caller learns of it from the zero count and
    // the message. noms held a released pointer before this call, and the null shows that it was
    // overwritten.
    EXPECT_EQ(
        0, LlegeixLlistaEntradesMosaic(&noms, &n, Nom("none.txt").c_str(), nullptr, nullptr, 0, 0, 0, 0, 0));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(nullptr, noms);
    EXPECT_TRUE(HiHaCaixaQueComenca(FormataMissatge(msg_general::FormatIncorrecte_s, Nom("none.txt"))));
}

TEST_F(LlistaEntradesMosaic, TheProcessBytesHaveAReset)
{
    // Both start away from 0, so the zeros below can only come from the reset.
    EntradaForcadaMosaic = 1;
    AvisSaltMosaicMostrat = 1;
    ReiniciaEstatMosaic();
    EXPECT_EQ(0, EntradaForcadaMosaic);
    EXPECT_EQ(0, AvisSaltMosaicMostrat);
}
} // namespace kxmosaic_rows
