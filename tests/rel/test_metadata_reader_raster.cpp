// The metadata reader on rasters: IMG rasters of one and three bands whose size comes from the
// keys (the extent defaulting to the cell grid, the cell size), wrong sizes, JPEG quality and
// scan resolutions, and a bitmap measured from its own file.
#include "rel/metadata_reader_fixture.h"

#include "img/raster_bands.h"
#include "messages/general.h"
#include "odbc/table_handle.h"

using namespace kxrel;

namespace
{
class LectorRasterTest : public LectorMDTest
{
  protected:
    // Builds the box expected for a bad key: the value as written in the ".rel", the key and the
    // full path. The section is fixed, so it serves only keys of OVERVIEW:ASPECTES_TECNICS.
    std::string Wrong(const char *valor, const char *clau, const std::string &rel) const
    {
        return FormataMissatge(msg_general::Valor_incorrec_s_clau_s_seccio_s_fitxer_s, valor, clau,
                               "OVERVIEW:ASPECTES_TECNICS", Nom(rel));
    }
};

// The file name stands in the general section and b1 names none of its own, so the band has to
// inherit it.
const char *const UNA_BANDA = "[ATTRIBUTE_DATA]\nNomFitxer=fons.img\nTipusCompressio=byte\nIndexsNomsCamps=1\n"
                              "NomCamp_1=b1\n[ATTRIBUTE_DATA:b1]\ndescriptor=Banda u\n";
// The opposite arrangement: no general file name, and one for each band in its own section. The
// order of the bands is that of IndexsNomsCamps.
const char *const TRES_BANDES = "[ATTRIBUTE_DATA]\nTipusCompressio=byte\nIndexsNomsCamps=1,2,3\n"
                                "NomCamp_1=vermell\nNomCamp_2=verd\nNomCamp_3=blau\n"
                                "[ATTRIBUTE_DATA:vermell]\nNomFitxer=color_r.img\n"
                                "[ATTRIBUTE_DATA:verd]\nNomFitxer=color_g.img\n"
                                "[ATTRIBUTE_DATA:blau]\nNomFitxer=color_b.img\n";
// Just the identifier is given. The units are not written, so the "m" checked in the three-band
// test has to be derived from the system.
const char *const SIST_REF = "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-31N-ETRS89\n";

TEST_F(LectorRasterTest, OneBandRasterWithoutExtentCoversItsCells)
{
    // There is no EXTENT section, so the extent falls back to the cell grid, 0 to 500 and 0 to
    // 400, and each cell measures 500 / 500 = 1 by 400 / 400 = 1.
    EscriuRel("fonsI.rel", Versio() + "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=500\nrows=400\n"
                                      "ResolucioEscanneig_DPI=300\n" +
                               SIST_REF + UNA_BANDA);
    // No image is written to disk: with tables left out, the keys alone are enough for a clean
    // result.
    ASSERT_EQ(0u, Llegeix("fons.img", LLEGEIX_MD_SENSE_TAULES)) << ::testing::PrintToString(Caixes());
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    EXPECT_EQ('I', llegit->DescripcioGeneral.objects);
    const ASPECTES_TECNICS_MD &a = llegit->DescripcioGeneral.AspectesTecnics;
    EXPECT_EQ(500, a.columns);
    EXPECT_EQ(400, a.rows);
    EXPECT_EQ(300, a.ResolucioEscanneig_DPI);
    // Absent, the Y resolution is the X one.
    EXPECT_EQ(300, a.ResolucioEscanneig_Y_DPI);
    // Zero means the quality is unknown, as no key gives it.
    EXPECT_EQ(0, a.QualitatJPEG);
    const ENVOLUPANT &e = llegit->Ambit.EXTENT;
    EXPECT_EQ(0, e.MinX);
    EXPECT_EQ(500, e.MaxX);
    EXPECT_EQ(0, e.MinY);
    EXPECT_EQ(400, e.MaxY);
    EXPECT_EQ(1, a.CellX);
    EXPECT_EQ(1, a.CellY);
}

TEST_F(LectorRasterTest, ThreeBandRasterTakesItsExtentAndCellSize)
{
    EscriuRel("colorI.rel", Versio() + "[METADADES]\nFileIdentifier=color_1\n"
                                       "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=200\nrows=100\n"
                                       "ResolucioEscanneig_DPI=600\nResolucioEscanneig_Y_DPI=1200\n"
                                       "[EXTENT]\nMinX=400000\nMaxX=401000\nMinY=4600000\nMaxY=4600500\n" +
                                SIST_REF + TRES_BANDES);
    // The layer is opened by its ".rel" here instead of by an image, as its bands are spread over
    // three files.
    ASSERT_EQ(0u, Llegeix("colorI.rel", LLEGEIX_MD_SENSE_TAULES)) << ::testing::PrintToString(Caixes());
    EXPECT_STREQ("color_1", llegit->FileIdentifier);
    const ASPECTES_TECNICS_MD &a = llegit->DescripcioGeneral.AspectesTecnics;
    EXPECT_EQ(200, a.columns);
    EXPECT_EQ(100, a.rows);
    EXPECT_EQ(600, a.ResolucioEscanneig_DPI);
    // A Y resolution of its own is kept and not replaced by the X one, as happens when it is
    // absent.
    EXPECT_EQ(1200, a.ResolucioEscanneig_Y_DPI);
    // Cell size is the extent over the cells: 1000 / 200 = 5 across and 500 / 100 = 5 down.
    EXPECT_EQ(5, a.CellX);
    EXPECT_EQ(5, a.CellY);
    EXPECT_EQ(400000, llegit->Ambit.EXTENT.MinX);
    EXPECT_EQ(4600500, llegit->Ambit.EXTENT.MaxY);
    EXPECT_STREQ("m", llegit->SistRefHoritzontal.unitats);
}

TEST_F(LectorRasterTest, TheBandsAreReadIntoTheRecordsBandSet)
{
    // The names and files of a case run in parallel, in band order, because the loop below
    // compares both by the same index.
    struct CAS
    {
        const char *rel;
        const char *bandes;
        std::vector<std::string> noms;
        std::vector<std::string> fitxers;
    } casos[] = {
        {"fonsI.rel", UNA_BANDA, {"b1"}, {"fons.img"}},
        {"colorI.rel", TRES_BANDES, {"vermell", "verd", "blau"}, {"color_r.img", "color_g.img", "color_b.img"}},
    };
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        EscriuRel(c.rel, Versio() + "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=4\nrows=2\n" + SIST_REF + c.bandes);
        // Eight bytes fill 4 columns by 2 rows at one byte per cell, the size the keys declare.
        for (const std::string &f : c.fitxers)
            Escriu(f, std::string(8, '\0'));
        // Tables are not excluded, so this reading goes on to fill the band set that the other
        // tests on IMG rasters leave out.
        ASSERT_EQ(0u, Llegeix(c.rel)) << c.rel << ::testing::PrintToString(Caixes());
        EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
        ASSERT_EQ(TAULA_BD_BANDES, llegit->TaulaBD.tipus) << c.rel;
        const CONJUNT_BANDES *conjunt = static_cast<const CONJUNT_BANDES *>(llegit->TaulaBD.taula);
        ASSERT_NE(nullptr, conjunt);
        // The count must match before the loop, or indexing the bands by the expected names could
        // run past the end.
        ASSERT_EQ(c.noms.size(), conjunt->n_bandes) << c.rel;
        for (size_t i = 0; i < c.noms.size(); i++)
        {
            EXPECT_STREQ(c.noms[i].c_str(), conjunt->bandes[i].NomCamp);
            // The key holds a bare name, while the band is expected to carry the full path.
            EXPECT_EQ(Nom(c.fitxers[i]), conjunt->bandes[i].NomFitxer);
        }
        EXPECT_EQ(4, llegit->DescripcioGeneral.AspectesTecnics.columns);
    }
}

TEST_F(LectorRasterTest, WrongSizesAndResolutionsAreReported)
{
    // A bad size makes the record unusable, whereas a bad resolution is only a warning. Rejected
    // resolutions become 0, but the columns stay as parsed: "abc" gives 0 and -5 stays -5, which
    // makes the extent run from 0 to -5 and brings a second box.
    struct CAS
    {
        const char *claus;
        uint32_t mascara;
        std::vector<std::string> caixes;
        int32_t columnes;
        double resolucio;
    } casos[] = {
        {"columns=0\nrows=10\n", MD_LLEGIDA_NO_USABLE, {Wrong("0", "columns", "fonsI.rel")}, 0, 0},
        // The columns are kept as parsed: the extent they give is inverted.
        {"columns=-5\nrows=10\n",
         MD_LLEGIDA_NO_USABLE,
         {Wrong("-5", "columns", "fonsI.rel"),
          Msg(msg_general::MaxX_menor_igual_MinX_metadades) + " (" + Nom("fonsI.rel") + ")"},
         -5,
         0},
        {"columns=abc\nrows=10\n", MD_LLEGIDA_NO_USABLE, {Wrong("abc", "columns", "fonsI.rel")}, 0, 0},
        {"columns=10\n", MD_LLEGIDA_NO_USABLE, {Wrong("", "rows", "fonsI.rel")}, 10, 0},
        {"columns=10\nrows=10\nResolucioEscanneig_DPI=-300\n", MD_LLEGIDA_AVIS,
         {Wrong("-300", "ResolucioEscanneig_DPI", "fonsI.rel")}, 10, 0},
        {"columns=10\nrows=10\nResolucioEscanneig_DPI=72.5\nResolucioEscanneig_Y_DPI=-0.25\n", MD_LLEGIDA_AVIS,
         {Wrong("-0.25", "ResolucioEscanneig_Y_DPI", "fonsI.rel")}, 10, 72.5},
    };
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        EscriuRel("fonsI.rel", Versio() + "[OVERVIEW:ASPECTES_TECNICS]\n" + c.claus + SIST_REF + UNA_BANDA);
        // The whole mask is compared, so an extra warning or error bit would fail the case as
        // well.
        EXPECT_EQ(c.mascara, Llegeix("fons.img", LLEGEIX_MD_SENSE_TAULES)) << c.claus;
        EXPECT_EQ(c.caixes, Caixes()) << c.claus;
        // Even an unusable result leaves a record, whose fields are checked next.
        ASSERT_NE(nullptr, llegit);
        EXPECT_EQ(c.columnes, llegit->DescripcioGeneral.AspectesTecnics.columns) << c.claus;
        // Exact comparison works because 72.5 has an exact binary form. In that case only the Y
        // value is wrong, so the X one must survive.
        EXPECT_EQ(c.resolucio, llegit->DescripcioGeneral.AspectesTecnics.ResolucioEscanneig_DPI) << c.claus;
        // Covers the rejected Y value of -0.25: whatever replaces it, a negative resolution must
        // not reach the record.
        EXPECT_GE(llegit->DescripcioGeneral.AspectesTecnics.ResolucioEscanneig_Y_DPI, 0) << c.claus;
    }
}

// The JPEG quality the writer stores is read back; a text that is no quality is reported and
// taken as unknown.
TEST_F(LectorRasterTest, JpegQualityIsReadBack)
{
    // The upper limit is tested on both sides: 100 is accepted and 101 is not. A missing key and a
    // rejected one both end as 0, and only the box and the warning bit tell them apart.
    struct CAS
    {
        const char *clau;
        int16_t qualitat;
        uint32_t mascara;
        std::vector<std::string> caixes;
    } casos[] = {
        {"", 0, 0, {}},
        {"QualitatJPEG=75\n", 75, 0, {}},
        {"QualitatJPEG=100\n", 100, 0, {}},
        {"QualitatJPEG=101\n", 0, MD_LLEGIDA_AVIS, {Wrong("101", "QualitatJPEG", "fonsI.rel")}},
        {"QualitatJPEG=alta\n", 0, MD_LLEGIDA_AVIS, {Wrong("alta", "QualitatJPEG", "fonsI.rel")}},
    };
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        // Size, system and band are all valid, so any box that appears comes from the quality key.
        EscriuRel("fonsI.rel", Versio() + "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=10\nrows=10\n" + c.clau +
                                   SIST_REF + UNA_BANDA);
        EXPECT_EQ(c.mascara, Llegeix("fons.img", LLEGEIX_MD_SENSE_TAULES)) << c.clau;
        EXPECT_EQ(c.caixes, Caixes()) << c.clau;
        ASSERT_NE(nullptr, llegit);
        EXPECT_EQ(c.qualitat, llegit->DescripcioGeneral.AspectesTecnics.QualitatJPEG) << c.clau;
    }
}

TEST_F(LectorRasterTest, RasterWithoutColumnsHasAnEmptyExtent)
{
    EscriuRel("fonsI.rel", Versio() + "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=0\nrows=0\n" + SIST_REF + UNA_BANDA);
    // The mask is not looked at, since zero sizes are covered above; what matters here is the
    // extent left in the record.
    Llegeix("fons.img", LLEGEIX_MD_SENSE_TAULES);
    ASSERT_NE(nullptr, llegit);
    // With no cells to cover, the minimums and maximums take opposite values of the same constant
    // instead of 0 to 0, so an empty extent cannot be mistaken for a point at the origin.
    EXPECT_EQ(VALOR_ENVOLUPANT_BUIT, llegit->Ambit.EXTENT.MinX);
    EXPECT_EQ(-VALOR_ENVOLUPANT_BUIT, llegit->Ambit.EXTENT.MaxX);
    EXPECT_EQ(VALOR_ENVOLUPANT_BUIT, llegit->Ambit.EXTENT.MinY);
    EXPECT_EQ(-VALOR_ENVOLUPANT_BUIT, llegit->Ambit.EXTENT.MaxY);
}

// Python writes the bitmap byte by byte. A row of 3 pixels takes 9 bytes and is padded to 12, as
// the format wants multiples of 4, and the pixels start at 14 + 40 = 54, after both headers.
TEST_F(LectorRasterTest, ABitmapIsMeasuredFromItsFile)
{
    // A 24-bit bitmap of 3 by 2 pixels at 11811 pixels per metre (300 dots per inch).
    const std::string py = "import struct\n"
                           "fila = b'\\0' * 12\n"
                           "dib = struct.pack('<IiiHHIIiiII', 40, 3, 2, 1, 24, 0, len(fila) * 2, 11811, 5906, 0, 0)\n"
                           "cap = struct.pack('<2sIHHI', b'BM', 14 + 40 + len(fila) * 2, 0, 0, 54)\n"
                           "open(" +
                           Literal((dir / "foto.bmp").string()) + ", 'wb').write(cap + dib + fila * 2)\n";
    // Starting from -1 means that a script that never sets its exit code is not taken for a
    // success.
    int codi = -1;
    Python(py, &codi);
    ASSERT_EQ(0, codi);
    // Neither columns nor rows are written, so the sizes checked below can only come from the
    // bitmap's own header.
    EscriuRel("fotoB.rel", Versio() + SIST_REF +
                               "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1\nNomCamp_1=b\n[ATTRIBUTE_DATA:b]\nNomFitxer=foto.bmp\n");
    ASSERT_EQ(0u, Llegeix("foto.bmp", LLEGEIX_MD_SENSE_TAULES)) << ::testing::PrintToString(Caixes());
    const ASPECTES_TECNICS_MD &a = llegit->DescripcioGeneral.AspectesTecnics;
    EXPECT_EQ('I', llegit->DescripcioGeneral.objects);
    EXPECT_EQ(3, a.columns);
    EXPECT_EQ(2, a.rows);
    // The header counts pixels per metre, and an inch is 0.0254 m: 11811 x 0.0254 = 299.9994,
    // hence the tolerance.
    EXPECT_NEAR(300, a.ResolucioEscanneig_DPI, 0.01);
    EXPECT_NEAR(150, a.ResolucioEscanneig_Y_DPI, 0.01);
    // No extent is given either, so the cell grid is used again: 3 columns reach X = 3.
    EXPECT_EQ(3, llegit->Ambit.EXTENT.MaxX);
}
} // namespace
