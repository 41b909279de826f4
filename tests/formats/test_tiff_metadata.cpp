// The raster record of a TIFF without ".rel" checked against gdalinfo; the georeference from the
// pixel scale and tie point, the model transformation and the world file; reference systems and
// units from the geokeys; data types, sizes and dots per inch; and the roads of the metadata
// reader, the band reader and the layer extents that now take their answers from the TIFF.
#include "formats_fixture.h"

#include "formats/image_size.h"
#include "formats/tiff_georeference.h"
#include "formats/tiff_metadata.h"
#include "general/units.h"
#include "img/image_adapters.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "messages/general.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "vector/layer_extents.h"

#include <chrono>
#include <cmath>

using namespace kxformats;

namespace
{
// Holds one metadata record at a time. Importa replaces it, the small accessors read it and
// TearDown releases the last one. The accessors do not check rec, so a test has to assert that the
// import gave 0 before it calls them.
class TIFFMetadataTest : public FormatsTest
{
  protected:
    // Owned by the fixture. It is null before the first import and after one that fails, so a
    // refused file can be told by it.
    METADADES_CAPA *rec = nullptr;

    void TearDown() override
    {
        // Some tests end with rec still null, so this release is called with null as well as with
        // a record. The base class comes last, once the record has gone.
        AlliberaMetaDades(rec);
        rec = nullptr;
        FormatsTest::TearDown();
    }
    // The cast is unchecked: it relies on rec being a raster record, whose table is a set of
    // bands. The pointer dies with rec, so it has to be taken again after another Importa.
    CONJUNT_BANDES *Bandes() const { return static_cast<CONJUNT_BANDES *>(rec->TaulaBD.taula); }
    // There is no bounds check, so i has to stay below n_bandes. The GeoTIFF test asserts 3 bands
    // before it runs i from 0 to 2.
    BANDA_RASTER *B(uint32_t i) const { return &Bandes()->bandes[i]; }
    // Gives MinX, MaxX, MinY, MaxY, the order the expected lists are written in. The tests compare
    // whole vectors with ==, so the figures must agree exactly, and a NaN in the extent could not
    // match.
    std::vector<double> Ambit(uint32_t i = 0) const
    {
        const ENVOLUPANT &e = B(i)->ambit.EXTENT;
        return {e.MinX, e.MaxX, e.MinY, e.MaxY};
    }
    std::string Comentari() const
    {
        // A record without a comment has a null text here. Turning it into an empty string lets
        // the tests call find on the result and compare it without a check of their own.
        const char *t = rec->DescripcioGeneral.AspectesTecnics.comment.text[0];
        return t ? t : "";
    }
    // Replaces rec with the record read from the file and gives the reader's own result, 0 when it
    // succeeds. The old record is released and rec set to null before the read, so that a failed
    // read leaves no pointer to freed memory for TearDown or the accessors.
    int Importa(const std::string &fitxer)
    {
        Fes();
        // Emptying the recorder before the read makes Caixes() afterwards list the messages of
        // this import and none left from an earlier one.
        KxGravadoraBuida();
        AlliberaMetaDades(rec);
        rec = nullptr;
        return LlegeixMDImatgeTIFF(Nom(fitxer).c_str(), &rec);
    }
    // A value of gdalinfo -json, by a Python path into the document.
    std::string GdalInfo(const std::string &fitxer, const std::string &expressio) const
    {
        // The expression is placed inside print(...), so several values separated by commas come
        // out on one line with blanks between them, ready to be read with >>.
        return Python("import json, subprocess\nj = json.loads(subprocess.run(['gdalinfo', '-json', " +
                      Literal(P(fitxer)) + "], capture_output=True).stdout)\nprint(" + expressio + ")\n");
    }
};

TEST_F(TIFFMetadataTest, AGeoTIFFBecomesTheRecordGdalinfoDescribes)
{
    // The corners span 3000 by 6000 units over 100 columns and 200 rows, which gives square cells
    // of 30. The resolution unit 3 means dots per centimetre, so the record's dots per inch have
    // to be converted.
    GdalCrea("rgb.tif",
             {"-outsize", "100", "200", "-bands", "3", "-ot", "Byte", "-a_srs", "EPSG:25831", "-a_ullr", "500000",
              "4600000", "503000", "4594000", "-a_nodata", "0", "-mo", "TIFFTAG_XRESOLUTION=300", "-mo",
              "TIFFTAG_YRESOLUTION=150", "-mo", "TIFFTAG_RESOLUTIONUNIT=3", "-mo",
              "TIFFTAG_IMAGEDESCRIPTION=Vol 2008", "-mo", "TIFFTAG_DATETIME=2008:05:17 10:31:02"});
    ASSERT_EQ(0, Importa("rgb.tif"));
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    // Asserted rather than expected, because the loop below indexes bands 0 to 2 without a check.
    ASSERT_EQ(3u, Bandes()->n_bandes);
    // Corners and geotransform as gdalinfo gives them; identifier from its EPSG code.
    std::istringstream g(GdalInfo("rgb.tif", "j['cornerCoordinates']['upperLeft'][0], j['cornerCoordinates']"
                                             "['lowerRight'][0], j['cornerCoordinates']['lowerRight'][1], "
                                             "j['cornerCoordinates']['upperLeft'][1], j['geoTransform'][1], "
                                             "j['coordinateSystem']['wkt'].split('ID[\"EPSG\",')[-1].split(']')[0]"));
    // These are read in the order the expression prints them: left, right, bottom, top, cell width
    // and code. The WKT is cut after its last EPSG identifier, which belongs to the whole
    // reference system; earlier ones belong to its parts.
    double minx, maxx, miny, maxy, cella;
    std::string epsg;
    g >> minx >> maxx >> miny >> maxy >> cella >> epsg;
    for (uint32_t i = 0; i < 3; i++)
    {
        SCOPED_TRACE(i);
        // Bands are numbered from 1 in the record while the array starts at 0, so the band at i =
        // 0 carries "1" both as index and as field name.
        EXPECT_EQ(std::to_string(i + 1), B(i)->index);
        EXPECT_EQ(std::to_string(i + 1), B(i)->NomCamp);
        EXPECT_EQ(15, B(i)->TipusCompressio->codi);
        EXPECT_EQ((std::vector<double>{minx, maxx, miny, maxy}), Ambit(i));
        EXPECT_DOUBLE_EQ(cella, B(i)->CellX);
        EXPECT_DOUBLE_EQ(cella, B(i)->CellY);
        EXPECT_EQ(1, B(i)->TeNODATA);
        EXPECT_STREQ("0", B(i)->TextNODATA);
        EXPECT_STREQ(Msg(msg_general::T_NoData_GDAL).c_str(), B(i)->NODATADef);
        // 300 dots per centimetre times 2.54 is 762 dots per inch across, and 150 times 2.54 is
        // 381 down. The two directions differ so that a swap would show.
        EXPECT_DOUBLE_EQ(762, B(i)->ResolucioEscanneig_DPI);
        EXPECT_DOUBLE_EQ(381, B(i)->ResolucioEscanneig_Y_DPI);
    }
    EXPECT_EQ("25831", epsg);
    char id[80];
    // DonaIdGeodesOficial rewrites the buffer in place, which is why the code is first printed
    // into an array with room for a longer identifier. The record must hold the same result.
    snprintf(id, sizeof id, "EPSG:%s", epsg.c_str());
    DonaIdGeodesOficial(id, sizeof id, nullptr, 0);
    EXPECT_STREQ(id, rec->SistRefHoritzontal.HorizontalSystemIdentifier);
    EXPECT_DOUBLE_EQ(30, B(0)->resolution);
    EXPECT_EQ(Msg(msg_general::T_Descripcio_imatge) + " = Vol 2008\r\n", Comentari());
    ASSERT_EQ(1u, rec->Ambit.nContentDate);
    // The TIFF text 2008:05:17 10:31:02 is split into its six numbers. That format has no fraction
    // of a second, so the hundredths are expected to be marked as not fixed instead of being 0.
    const DATA_HORA &dh = rec->Ambit.ContentDate[0].inici;
    EXPECT_EQ((std::vector<int>{2008, 5, 17, 10, 31, 2, TIPUS_DH_UTC, DH_CENTESIMES_NO_FIXADES}),
              (std::vector<int>{dh.any, dh.mes, dh.dia, dh.hora, dh.minut, dh.segon, dh.tipus, dh.centesimes}));
}

TEST_F(TIFFMetadataTest, TiePointsTransformationsAndWorldFiles)
{
    // The options read tag, type, count and values. Here tag 33550, the pixel scale, holds three
    // doubles (type 12): 30 across, 30 down and 0 in height.
    const std::string escala = "tag=33550:12:3:30,30,0";
    // The first three numbers are a raster position and the last three its model coordinates, so
    // cell corner (0, 0) lies at (500000, 4600000).
    const std::string punt = "tag=33922:12:6:0,0,0,500000,4600000,0";
    // The first four shorts are the geokey header, whose last number says one key follows. That
    // key, 3072, has its value 25831 written in place.
    const std::string projectat = "tag=34735:3:8:1,1,0,1,3072,0,1,25831";
    struct CAS
    {
        const char *nom;
        std::vector<std::string> tags;
        std::vector<double> ambit;
        // When set, a world file with the image's stem is written beside it. Its extent differs
        // from the one the tags would give, so the test can see which source was used.
        bool amb_mon;
    };
    // With 100 columns, 200 rows and cells of 30, the plain case spans 3000 by 6000. A point
    // raster moves half a cell left and up: 500000 - 15 = 499985 and 4600000 + 15 = 4600015. In
    // ij.tif the corner is worked back from the tie point: 500300 - 10 * 30 = 500000 and 4599400 +
    // 20 * 30 = 4600000. With no georeference at all, the extent is the size in pixels.
    const CAS casos[] = {
        {"area.tif", {escala, punt, projectat}, {500000, 503000, 4594000, 4600000}, false},
        {"point.tif", {escala, punt, "tag=34735:3:12:1,1,0,2,1025,0,1,2,3072,0,1,25831"},
         {499985, 502985, 4594015, 4600015}, false},
        // The tie point stands for raster position (10, 20).
        {"ij.tif", {escala, "tag=33922:12:6:10,20,0,500300,4599400,0", projectat}, {500000, 503000, 4594000, 4600000},
         false},
        {"transf.tif", {"tag=34264:12:16:30,0,0,500000,0,-30,0,4600000,0,0,0,0,0,0,0,1"},
         {500000, 503000, 4594000, 4600000}, false},
        // A pixel scale without tie point falls back to the transformation.
        {"scale_transf.tif", {escala, "tag=34264:12:16:10,0,0,0,0,-10,0,2000,0,0,0,0,0,0,0,1", projectat},
         {0, 1000, 0, 2000}, false},
        // Rotation terms and a positive Y scale: the world file.
        {"rotated.tif", {"tag=34264:12:16:30,1,0,500000,1,-30,0,4600000,0,0,0,0,0,0,0,1"}, {100, 300, 400, 800}, true},
        {"up.tif", {"tag=34264:12:16:30,0,0,500000,0,30,0,4600000,0,0,0,0,0,0,0,1"}, {100, 300, 400, 800}, true},
        {"bare.tif", {}, {0, 100, 0, 200}, false},
    };
    for (const CAS &c : casos)
    {
        std::vector<std::string> opcions = {"shape=200,100"};
        opcions.insert(opcions.end(), c.tags.begin(), c.tags.end());
        Escriu(c.nom, opcions);
        // The world file gives the centre of the first cell, so the corner is half a cell away:
        // 101 - 1 = 100 and 799 + 1 = 800. The other sides follow from the size: 100 + 100 * 2 =
        // 300 and 800 - 200 * 2 = 400.
        if (c.amb_mon)
            // Cells of 2 by 2, upper-left centre (101, 799).
            kxrel::RelTest::Escriu(fs::path(c.nom).stem().string() + ".tfw", "2\n0\n0\n-2\n101\n799\n");
    }
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        ASSERT_EQ(0, Importa(c.nom));
        EXPECT_EQ(c.ambit, Ambit());
        const bool rotat = std::string(c.nom) == "rotated.tif";
        // A find result of 0 means that the comment starts with the rotation message. It is
        // expected for rotated.tif alone: up.tif also falls back to its world file but leaves no
        // such message.
        EXPECT_EQ(rotat, Comentari().find(Msg(msg_general::TIFF_transformacio_amb_rotacio) + "\r\n") == 0)
            << Comentari();
    }
}

// A pixel scale or tie point that is not a finite number, or that gives an extent beyond the
// doubles, takes the georeference away and the read fails, as an unreadable one does; a model
// transformation of that kind is not used, as one that cannot be read. The extent is never a
// NaN or an infinity.
TEST_F(TIFFMetadataTest, GeoreferencesThatAreNotFiniteNumbers)
{
    // A scale of 1, a tie point at (10, 20) and a projected system are the sound parts. The cases
    // swap in one or more bad values, so the outcome can be put down to those.
    const std::string escala = "tag=33550:12:3:1,1,0";
    const std::string punt = "tag=33922:12:6:0,0,0,10,20,0";
    const std::string claus = "tag=34735:3:8:1,1,0,1,3072,0,1,25831";
    struct CAS
    {
        const char *nom;
        std::vector<std::string> tags;
        std::vector<double> ambit; // empty: the read fails
    };
    // The images have 4 columns and 3 rows. In overflow.tif the right side would be 1e308 + 4 *
    // 1e308, beyond the largest double of about 1.8e308. In point_overflow.tif the half cell alone
    // does it: 1.7e308 + 0.5e308 is too large, though the corner itself fits. large.tif shows that
    // big values are accepted while the sums stay finite. An unusable transformation leaves the
    // pixel extent, 0 to 4 by 0 to 3.
    const CAS casos[] = {
        {"scale_x_nan.tif", {"tag=33550:12:3:nan,1,0", punt, claus}, {}},
        {"scale_y_inf.tif", {"tag=33550:12:3:1,inf,0", punt, claus}, {}},
        {"scale_y_minus_inf.tif", {"tag=33550:12:3:1,-inf,0", punt, claus}, {}},
        {"tie_x_minus_inf.tif", {escala, "tag=33922:12:6:0,0,0,-inf,20,0", claus}, {}},
        {"tie_y_nan.tif", {escala, "tag=33922:12:6:0,0,0,10,nan,0", claus}, {}},
        {"tie_i_nan.tif", {escala, "tag=33922:12:6:nan,0,0,10,20,0", claus}, {}},
        {"overflow.tif", {"tag=33550:12:3:1e308,1e308,0", "tag=33922:12:6:0,0,0,1e308,-1e308,0", claus}, {}},
        {"overflow_ij.tif", {"tag=33550:12:3:1e308,1,0", "tag=33922:12:6:-2,0,0,1e308,20,0", claus}, {}},
        {"point_overflow.tif",
         {"tag=33550:12:3:1,1e308,0", "tag=33922:12:6:0,0,0,10,1.7e308,0",
          "tag=34735:3:12:1,1,0,2,1025,0,1,2,3072,0,1,25831"},
         {}},
        {"large.tif",
         {"tag=33550:12:3:1e300,1e300,0", "tag=33922:12:6:0,0,0,1e300,-1e300,0", claus},
         {1e300, 1e300 + 4 * 1e300, -1e300 - 3 * 1e300, -1e300}},
        {"transf_nan.tif", {"tag=34264:12:16:1,0,0,nan,0,-1,0,20,0,0,0,0,0,0,0,1"}, {0, 4, 0, 3}},
        {"transf_inf.tif", {"tag=34264:12:16:inf,0,0,10,0,-1,0,20,0,0,0,0,0,0,0,1"}, {0, 4, 0, 3}},
        {"transf_overflow.tif", {"tag=34264:12:16:1e308,0,0,1e308,0,-1,0,20,0,0,0,0,0,0,0,1"}, {0, 4, 0, 3}},
        {"transf_large.tif",
         {"tag=34264:12:16:1e300,0,0,1e300,0,-1,0,20,0,0,0,0,0,0,0,1"},
         {1e300, 1e300 + 4 * 1e300, 17, 20}},
    };
    for (const CAS &c : casos)
    {
        std::vector<std::string> opcions = {"shape=3,4"};
        opcions.insert(opcions.end(), c.tags.begin(), c.tags.end());
        Escriu(c.nom, opcions);
    }
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        // The import answers 1 and puts the reader's code in its message, while the direct read of
        // the same file gives the code itself. Both roads are checked because the georeference is
        // refused in the reader.
        if (c.ambit.empty())
        {
            EXPECT_EQ(1, Importa(c.nom));
            EXPECT_EQ(nullptr, rec);
            EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Error_llegint_fitxer_TIFF) + "= -5\n"},
                      Caixes());
            EXPECT_EQ(TIFF_ENTRADA_REFUSADA, ReadImageFileHeader(Nom(c.nom).c_str(), &d));
            // The flags are back at 0 although tags of the georeference were present, so a caller
            // that looks at them does not use the bad values.
            EXPECT_EQ(0u, d.GeoFlags);
            FreeImageFileHeader(&d);
            continue;
        }
        ASSERT_EQ(0, Importa(c.nom));
        EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
        EXPECT_EQ(c.ambit, Ambit());
    }
}

TEST_F(TIFFMetadataTest, ReferenceSystemsAndUnitsFromGeoKeys)
{
    // This file supplies the system and unit that user-defined geokeys, value 32767, fall back to.
    // Its values differ from those of the coded cases, so the source of an answer can be told.
    kxrel::RelTest::Escriu("KeraXon.par", "[Metrica]\nRefSystem=UTM-30N-ED50\nRefUnits=km\n");
    struct CAS
    {
        const char *nom;
        std::string claus;
        std::string id;
        std::string unitats;
    };
    // Gives the library's own identifier for a code, so that the expected values follow its table
    // instead of repeating it here.
    auto oficial = [](const char *epsg)
    {
        char id[80];
        snprintf(id, sizeof id, "%s", epsg);
        DonaIdGeodesOficial(id, sizeof id, nullptr, 0);
        return std::string(id);
    };
    // A known code becomes the official identifier, and one the library does not know stays as the
    // bare number, as with 31999. In user4326.tif the user-defined projected system wins over the
    // geographic code beside it, so the identifier comes from the parameter file and not from
    // 4326.
    const CAS casos[] = {
        {"p25831.tif", "tag=34735:3:8:1,1,0,1,3072,0,1,25831", oficial("EPSG:25831"), ""},
        {"unknown.tif", "tag=34735:3:8:1,1,0,1,3072,0,1,31999", "31999", ""},
        {"g4326.tif", "tag=34735:3:8:1,1,0,1,2048,0,1,4326", oficial("EPSG:4326"), ""},
        {"user4326.tif", "tag=34735:3:12:1,1,0,2,2048,0,1,4326,3072,0,1,32767", "UTM-30N-ED50", ""},
        {"u9001.tif", "tag=34735:3:12:1,1,0,2,3072,0,1,32767,3076,0,1,9001", "UTM-30N-ED50", ""},
        {"u9200.tif", "tag=34735:3:12:1,1,0,2,3072,0,1,32767,3076,0,1,9200", "UTM-30N-ED50", ""},
    };
    for (const CAS &c : casos)
        Escriu(c.nom, {"shape=4,5", "tag=33550:12:3:1,1,0", "tag=33922:12:6:0,0,0,10,20,0", c.claus});
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        ASSERT_EQ(0, Importa(c.nom));
        EXPECT_EQ(c.id, rec->SistRefHoritzontal.HorizontalSystemIdentifier);
    }
    // Units: the record's own are kept unless unknown or pixels.
    DESCRIPCIO_TIFF g{};
    // The description is filled by hand and no file is read, so that the geokey rules for units
    // can be tried one key at a time.
    InitImageFileHeader(&g);
    g.ProjectedCSTypeGeoKey = 32767;
    struct UNITATS
    {
        uint16_t clau;
        const char *esperat;
    };
    char epsg9001[66] = "EPSG:9001";
    // The expected text for metres is produced by the library itself, rewritten in place, so the
    // test does not fix how the unit is spelt.
    NormalitzaUnitatLongitud(epsg9001, sizeof epsg9001);
    const UNITATS unitats[] = {{0, "km"}, {9001, epsg9001}, {9200, "9200"}, {9002, "ft"}};
    for (const UNITATS &u : unitats)
    {
        SCOPED_TRACE(u.clau);
        METADADES_CAPA *md = CreaMetaDades();
        strcpy(md->SistRefHoritzontal.HorizontalSystemIdentifier, "EPSG:32631");
        // Starting from pixels leaves the unit open to replacement. With key 0 no unit is coded,
        // so km comes from RefUnits; with 9200, a code without a known name, the number itself is
        // stored. The identifier set above must survive, since a user-defined system does not
        // overwrite one the record already has.
        strcpy(md->SistRefHoritzontal.unitats, "pixels");
        g.ProjLinearUnitsGeoKey = u.clau;
        AssignaSistRefDesDeClausGeoTIFF(&g, md);
        EXPECT_STREQ("EPSG:32631", md->SistRefHoritzontal.HorizontalSystemIdentifier);
        if (u.clau != 9002)
        {
            EXPECT_STREQ(u.esperat, md->SistRefHoritzontal.unitats);
        }
        AlliberaMetaDades(md);
    }
    // Without a parameter file.
    free(FITXER_PARAMETRES);
    // The global is set to null after the free so that later calls find no parameter file instead
    // of a pointer to released memory.
    FITXER_PARAMETRES = nullptr;
    // A new record is needed, because an identifier that is already there would be kept. Without
    // one, and with no parameter file to ask, the user-defined system ends as UTM-31N-ETRS89.
    METADADES_CAPA *md = CreaMetaDades();
    g.ProjLinearUnitsGeoKey = 0;
    AssignaSistRefDesDeClausGeoTIFF(&g, md);
    EXPECT_STREQ("UTM-31N-ETRS89", md->SistRefHoritzontal.HorizontalSystemIdentifier);
    AlliberaMetaDades(md);
}

TEST_F(TIFFMetadataTest, DataTypesSizesAndDotsPerInch)
{
    struct CAS
    {
        const char *dtype;
        int8_t codi;
    };
    // Code 15 is the answer for uint8 and also for uint32, for a null name and for a description
    // without BitsPerSample. Signed, unsigned and floating samples of the same width are told
    // apart: int16 gives 25 and uint16 gives 55.
    const CAS casos[] = {{"uint8", 15},  {"int16", 25},   {"uint16", 55}, {"int32", 35},
                         {"uint32", 15}, {"float32", 45}, {"float64", 85}};
    for (const CAS &c : casos)
        Escriu(std::string(c.dtype) + ".tif", {"shape=3,4", std::string("dtype=") + c.dtype});
    Fes();
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.dtype);
        EXPECT_EQ(c.codi, DonaTipusDadesImatgeTIFF(Nom(std::string(c.dtype) + ".tif").c_str(), 0));
        // Reset on each pass to a value that no case expects, so that an adapter that leaves it
        // alone cannot pass with the previous code.
        int8_t codi = 0;
        // The name is given with an upper-case extension, so the choice of adapter must not depend
        // on its case.
        EXPECT_EQ(0, DonaTipusDadesImatgeAdaptador(Nom(std::string(c.dtype) + ".TIF").c_str(), 0, &codi));
        EXPECT_EQ(c.codi, codi);
    }
    EXPECT_EQ(15, DonaTipusDadesImatgeTIFF(nullptr, 0));
    // Without BitsPerSample the samples are of one bit; one format value stands for every band.
    DESCRIPCIO_TIFF z{};
    InitImageFileHeader(&z);
    EXPECT_EQ(15, DonaTipusDadesDescripcioTIFF(&z, 0));
    // The description borrows these two arrays from the stack, so it must not be handed to
    // FreeImageFileHeader. Sixteen bits with format 2, signed integers, make code 25; band 2 lies
    // beyond the single value given and takes it too.
    uint16_t bits[1] = {16}, format[1] = {2};
    z.BitsPerSample = bits;
    z.BitsPerSampleCount = 1;
    z.SampleFormat = format;
    z.SampleFormatCount = 1;
    EXPECT_EQ(25, DonaTipusDadesDescripcioTIFF(&z, 2));

    uint32_t c = 0, f = 0, b = 0;
    // Both start at -1 so that the 0 expected for an image without resolution has to be written by
    // the call.
    double x = -1, y = -1;
    EXPECT_EQ(0, DonaMidaImatgeTIFF(Nom("int16.tif").c_str(), &c, &f, &b, &x, &y));
    EXPECT_EQ((std::vector<double>{4, 3, 1, 0, 0}), (std::vector<double>{double(c), double(f), double(b), x, y}));
    // Callers may ask for part of the answer: the call has to succeed with null in place of each
    // result.
    EXPECT_EQ(0, DonaMidaImatgeTIFF(Nom("int16.tif").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));

    // A missing file: message 3 alone, at once; a broken one: the reader's code in message 7660.
    KxGravadoraBuida();
    // A steady clock is not moved by changes of the system time. The limit of half a second would
    // expose a wait or repeated attempts to open the file.
    const auto inici = std::chrono::steady_clock::now();
    EXPECT_EQ(1, DonaMidaImatgeTIFF(Nom("absent.tif").c_str(), &c, &f, nullptr, nullptr, nullptr));
    EXPECT_LT(std::chrono::steady_clock::now() - inici, std::chrono::milliseconds(500));
    EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::No_puc_obrir_s, Nom("absent.tif"))}, Caixes());
    // Four letters X are neither of the two byte-order marks a TIFF can start with, so the reader
    // stops at the header, and its code -2 appears in the message.
    kxrel::RelTest::Escriu("broken.tif", "XXXX");
    KxGravadoraBuida();
    EXPECT_EQ(1, DonaMidaImatgeTIFF(Nom("broken.tif").c_str(), &c, &f, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Error_llegint_fitxer_TIFF) + "= -2\n"}, Caixes());
    KxGravadoraBuida();
    EXPECT_EQ(1, LlegeixMDImatgeTIFF(Nom("broken.tif").c_str(), &rec));
    EXPECT_EQ(nullptr, rec);
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Error_llegint_fitxer_TIFF) + "= -2\n"}, Caixes());
}

TEST_F(TIFFMetadataTest, TheLibraryRoadsTakeTheirAnswersFromTheTIFF)
{
    // An image of 20 columns, 30 rows and 3 bands with cells of 2 from (100, 900): it spans 100 to
    // 140 and 840 to 900.
    Escriu("scan.tif", {"shape=30,20,3", "dtype=uint16", "tag=33550:12:3:2,2,0", "tag=33922:12:6:0,0,0,100,900,0",
                        "tag=34735:3:8:1,1,0,1,3072,0,1,25831"});
    Escriu("band.tif", {"shape=12,8", "dtype=int16"});
    Escriu("ext.tif", {"shape=30,20"});
    // The sidecar gives MaxX alone, and a value that does not match the image. The extents at the
    // end of the test must show 20, the number of columns, and not this 33.
    Rel("extF.rel", "[EXTENT]\nMaxX=33\n");
    Fes();
    // The metadata reader: a TIFF without ".rel" gives the import's record.
    METADADES_CAPA *llegit = nullptr;
    KxGravadoraBuida();
    // Only the bit for an unusable record is tested; other bits of the result may be set. The
    // messages have to be checked before Importa, which empties the recorder.
    EXPECT_EQ(0u, LlegeixMetaDades(Nom("scan.tif").c_str(), &llegit, nullptr, 0) & MD_LLEGIDA_NO_USABLE);
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    ASSERT_NE(nullptr, llegit);
    ASSERT_EQ(0, Importa("scan.tif"));
    const CONJUNT_BANDES *c = static_cast<CONJUNT_BANDES *>(llegit->TaulaBD.taula);
    ASSERT_EQ(3u, c->n_bandes);
    EXPECT_EQ(55, c->bandes[2].TipusCompressio->codi);
    EXPECT_EQ(Ambit(2), (std::vector<double>{c->bandes[2].ambit.EXTENT.MinX, c->bandes[2].ambit.EXTENT.MaxX,
                                             c->bandes[2].ambit.EXTENT.MinY, c->bandes[2].ambit.EXTENT.MaxY}));
    EXPECT_STREQ(rec->SistRefHoritzontal.HorizontalSystemIdentifier,
                 llegit->SistRefHoritzontal.HorizontalSystemIdentifier);
    // This record belongs to the test and not to the fixture, so it is released here, and the
    // pointer is cleared before it serves as output again.
    AlliberaMetaDades(llegit);
    llegit = nullptr;

    // The band reader and the overview: a ".rel" that names a TIFF band takes its size and type
    // from the file, not from its keys.
    Rel("bandF.rel", "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n[METADADES]\n"
                     "FileIdentifier=banda_1\n[OVERVIEW:ASPECTES_TECNICS]\ncolumns=99\nrows=99\n"
                     "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-31N-ETRS89\n"
                     "[ATTRIBUTE_DATA]\nTipusCompressio=byte\nIndexsNomsCamps=1\nNomCamp_1=u\n"
                     "[ATTRIBUTE_DATA:u]\nNomFitxer=band.tif\ncolumns=99\nrows=99\n");
    KxGravadoraBuida();
    LlegeixMetaDades(Nom("bandF.rel").c_str(), &llegit, nullptr, 0);
    ASSERT_NE(nullptr, llegit);
    const CONJUNT_BANDES *cb = static_cast<CONJUNT_BANDES *>(llegit->TaulaBD.taula);
    ASSERT_EQ(1u, cb->n_bandes);
    // The keys say 99 by 99 and byte. The file has 8 columns, 12 rows and 16-bit signed samples,
    // so these values and code 25 can come only from the image.
    EXPECT_EQ(8, cb->bandes[0].columns);
    EXPECT_EQ(12, cb->bandes[0].rows);
    ASSERT_NE(nullptr, cb->bandes[0].TipusCompressio);
    EXPECT_EQ(25, cb->bandes[0].TipusCompressio->codi);
    EXPECT_EQ(8, llegit->DescripcioGeneral.AspectesTecnics.columns);
    EXPECT_EQ(12, llegit->DescripcioGeneral.AspectesTecnics.rows);
    // Other messages are tolerated here; the loop rules out the one that says a feature is not
    // implemented.
    for (const std::string &caixa : Caixes())
        EXPECT_EQ(std::string::npos, caixa.find(Msg(msg_general::Encara_no_implementat))) << caixa;
    AlliberaMetaDades(llegit);

    // The layer extents: the size of a TIFF whose ".rel" gives none.
    ENVOLUPANT e;
    KxGravadoraBuida();
    EXPECT_EQ(0, LlegeixEnvolupantCapa(&e, Nom("ext.tif").c_str()));
    // Both corners come from the image once it is measured.
    EXPECT_EQ((std::vector<double>{0, 20, 0, 30}), (std::vector<double>{e.MinX, e.MaxX, e.MinY, e.MaxY}));
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());

    // Kinds without an adapter still say so.
    uint32_t col = 0;
    // The test writes no shot.bmp, so this code has to follow from the name and not from a failed
    // attempt to open the file.
    EXPECT_EQ(ADAPTADOR_IMATGE_ABSENT, DonaMidaImatgeFormat(Nom("shot.bmp").c_str(), &col, nullptr, nullptr, nullptr,
                                                              nullptr));
}
} // namespace

// GeoTIFFs whose keys geotifcp wrote from listgeo-style dumps: the reader's keys are the ones
// listgeo reads back, and the record follows them.
TEST_F(TIFFMetadataTest, GeotifcpKeysBecomeTheRecordsSystemAndExtent)
{
    kxrel::RelTest::Escriu("KeraXon.par", "[Metrica]\nRefSystem=UTM-30N-ED50\n");
    // A small image without georeference serves as the source of each copy; geotifcp adds the tags
    // and keys to its pixels.
    GdalCrea("plain.tif", {"-outsize", "5", "4", "-bands", "1", "-ot", "Byte"});
    auto oficial = [](const char *epsg)
    {
        char id[80];
        snprintf(id, sizeof id, "%s", epsg);
        DonaIdGeodesOficial(id, sizeof id, nullptr, 0);
        return std::string(id);
    };
    struct CAS
    {
        const char *nom;
        // A null pointer means that the key is left out of the dump. The matching number in claus
        // is then 0, the value the reader leaves for a key it does not find.
        const char *raster, *projectat, *geografic, *unitats;
        std::vector<uint16_t> claus; // model, raster, projected, geographic, linear units
        std::string id;
        std::vector<double> ambit;
    };
    // Cells of 30 from (500000, 4600000); the tie point of a point raster is the centre of the
    // upper-left cell.
    const std::vector<double> area = {500000, 500150, 4599880, 4600000};
    const std::vector<double> punt = {499985, 500135, 4599895, 4600015};
    const CAS casos[] = {
        {"etrs.tif", "RasterPixelIsArea", "Code-25831", nullptr, "Linear_Meter", {1, 1, 25831, 0, 9001},
         oficial("EPSG:25831"), area},
        {"point.tif", "RasterPixelIsPoint", "Code-25831", nullptr, nullptr, {1, 2, 25831, 0, 0},
         oficial("EPSG:25831"), punt},
        // A system of the user's own, even over a known geographic one, is the parameter file's.
        {"user4326.tif", "RasterPixelIsArea", "User-Defined", "GCS_WGS_84", nullptr, {1, 1, 32767, 4326, 0},
         "UTM-30N-ED50", area},
        {"feet.tif", "RasterPixelIsArea", "User-Defined", nullptr, "Linear_Foot", {1, 1, 32767, 0, 9002},
         "UTM-30N-ED50", area},
        {"u9200.tif", "RasterPixelIsPoint", "User-Defined", nullptr, "Code-9200", {1, 2, 32767, 0, 9200},
         "UTM-30N-ED50", punt},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        std::string geo = "Geotiff_Information:\n   Version: 1\n   Key_Revision: 1.0\n   Tagged_Information:\n"
                          "      ModelTiepointTag (2,3):\n         0 0 0\n         500000 4600000 0\n"
                          "      ModelPixelScaleTag (1,3):\n         30 30 0\n      End_Of_Tags.\n"
                          "   Keyed_Information:\n      GTModelTypeGeoKey (Short,1): ModelTypeProjected\n";
        // Adds one line to the dump and skips null values, which is how the cases leave keys out.
        auto clau = [&](const char *nom, const char *valor)
        {
            if (valor) geo += std::string("      ") + nom + " (Short,1): " + valor + "\n";
        };
        clau("GTRasterTypeGeoKey", c.raster);
        clau("ProjectedCSTypeGeoKey", c.projectat);
        clau("GeographicTypeGeoKey", c.geografic);
        clau("ProjLinearUnitsGeoKey", c.unitats);
        geo += "      End_Of_Keys.\n   End_Of_Geotiff.\n";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before geotifcp opens the file.
        std::ofstream(dir / "keys.geo", std::ios::binary) << geo; // geotifcp reads LF lines only
        Eina({"geotifcp", "-g", P("keys.geo"), P("plain.tif"), P(c.nom)});
        // listgeo reads back what was asked for.
        const std::string llistat = Eina({"listgeo", "-no_norm", P(c.nom)});
        EXPECT_NE(std::string::npos, llistat.find(c.raster)) << llistat;

        // The file is read twice: into the description to compare the raw keys, then through the
        // import to see what the record makes of them.
        ASSERT_EQ(0, Llegeix(c.nom));
        EXPECT_EQ(c.claus, (std::vector<uint16_t>{d.GTModelTypeGeoKey, d.GTRasterTypeGeoKey, d.ProjectedCSTypeGeoKey,
                                                  d.GeographicTypeGeoKey, d.ProjLinearUnitsGeoKey}));
        ASSERT_EQ(0, Importa(c.nom));
        EXPECT_EQ(c.id, rec->SistRefHoritzontal.HorizontalSystemIdentifier);
        EXPECT_EQ(c.ambit, Ambit());
        EXPECT_DOUBLE_EQ(30, B(0)->CellX);
    }
}

// ImageMagick's smallest depths: a palette of 16 colours in 4 bits, a bilevel image, and 32-bit
// floats compressed with deflate. ImageMagick adds a white point and primary chromaticities,
// which the reader refuses; without them the reader's fields are tiffdump's.
TEST_F(TIFFMetadataTest, ImageMagickPaletteBilevelAndFloatImages)
{
    // One run of convert writes the three (it is slow to start).
    Eina({"/usr/bin/convert", "-respect-parentheses", "(", "-size", "16x16", "gradient:red-blue", "-type", "Palette",
          "-write", P("pal.tif"), ")", "(", "-size", "5x4", "pattern:checkerboard", "-monochrome", "-depth", "1",
          "-write", P("bit.tif"), ")", "(", "-size", "5x4", "gradient:", "-depth", "32", "-define",
          "quantum:format=floating-point", "-compress", "zip", "-write", P("float.tif"), ")", "null:"});
    struct IMATGE_IM
    {
        const char *nom;
        uint32_t amplada, alcada;
        uint16_t bits, fotometria, format;
        int8_t tipus;
        // Tells that ImageMagick wrote tags 318 and 319 in this file. The test first sees the
        // refusal and then removes both.
        bool cromaticitats;
    };
    const IMATGE_IM imatges[] = {
        {"pal.tif", 16, 16, 4, 3, 1, 15, true},
        {"bit.tif", 5, 4, 1, 1, 1, 15, false},
        {"float.tif", 5, 4, 32, 1, 3, 45, true},
    };
    for (const IMATGE_IM &im : imatges)
    {
        SCOPED_TRACE(im.nom);
        if (im.cromaticitats)
        {
            EXPECT_EQ(-5, Llegeix(im.nom));
            Eina({"tiffset", "-u", "318", P(im.nom)});
            Eina({"tiffset", "-u", "319", P(im.nom)});
        }
        // Taken after tiffset has run, because removing the tags rewrites the directory that the
        // dump describes.
        const auto dump = TiffDump(im.nom);
        ASSERT_EQ(0, Llegeix(im.nom));
        EXPECT_EQ(im.amplada, d.ImageWidth);
        EXPECT_EQ(im.alcada, d.ImageLength);
        ASSERT_EQ(1u, d.BitsPerSampleCount);
        EXPECT_EQ(im.bits, d.BitsPerSample[0]);
        EXPECT_EQ(std::to_string(im.bits), dump.at(258).at(0));
        EXPECT_EQ(im.fotometria, d.PhotometricInterpretation);
        EXPECT_EQ(std::to_string(im.fotometria), dump.at(262).at(0));
        // A file may leave SampleFormat out, and TIFF then takes 1, unsigned integers, which is
        // the value used here in its place.
        EXPECT_EQ(im.format, d.SampleFormatCount ? d.SampleFormat[0] : 1);
        EXPECT_EQ(im.tipus, DonaTipusDadesImatgeTIFF(Nom(im.nom).c_str(), 0));
        if (im.fotometria == 3)
        {
            // The colour map as tiffinfo lists it: one line of red, green and blue per entry.
            std::istringstream in(Eina({"tiffinfo", "-c", P(im.nom)}));
            std::string linia;
            uint32_t n = 0;
            ASSERT_NE(nullptr, d.ColorMapRed);
            while (std::getline(in, linia))
            {
                unsigned i, r, g, b;
                // Lines that do not hold an index and three colours are passed over, such as the
                // listing's other fields.
                if (sscanf(linia.c_str(), " %u: %u %u %u", &i, &r, &g, &b) != 4) continue;
                // Asserted because i, read from another program's text, is used next as an index.
                // With 4 bits the map has 1 << 4 = 16 entries.
                ASSERT_LT(i, 1u << im.bits);
                EXPECT_EQ((std::vector<unsigned>{r, g, b}),
                          (std::vector<unsigned>{d.ColorMapRed[i], d.ColorMapGreen[i], d.ColorMapBlue[i]}))
                    << i;
                n++;
            }
            // Requires one line per colour. Without this count, a listing in another format would
            // match no line and the loop would compare nothing.
            EXPECT_EQ(1u << im.bits, n);
        }
        ASSERT_EQ(0, Importa(im.nom));
        EXPECT_EQ(im.tipus, B(0)->TipusCompressio->codi);
        EXPECT_EQ((std::vector<double>{0, static_cast<double>(im.amplada), 0, static_cast<double>(im.alcada)}),
                  Ambit());
    }
}
