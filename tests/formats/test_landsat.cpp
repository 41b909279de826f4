// The Landsat metadata imports: MTL files of the older and the newer key names giving the same
// record (coefficients checked against Python's reading of the formulas and a Collection 1 file's
// own rescaling), the time file, GDAL's reading of the same MTL, NLAPS headers composed from the
// position rules, and the band-file list of a product folder.
#include "formats_fixture.h"

#include "docrel/band_description.h"
#include "docrel/platform_catalogue.h"
#include "formats/landsat_metadata.h"
#include "formats/landsat_tables.h"
#include "img/image_metadata.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "rel/metadata_record.h"
#include "rel/platform_instrument.h"

#include <cmath>
#include <functional>

using namespace kxformats;

namespace
{
// An ETM+ scene written with the key names used before 2012...
const char *const MTLAntic = R"(GROUP = L1_METADATA_FILE
  GROUP = METADATA_FILE_INFO
    PRODUCT_CREATION_TIME = "2008-04-01T12:00:00Z"
  END_GROUP = METADATA_FILE_INFO
  GROUP = PRODUCT_METADATA
    PROCESSING_SOFTWARE = "LPGS_9.0"
    PRODUCT_TYPE = "L1T"
    SPACECRAFT_ID = "Landsat7"
    SENSOR_ID = "ETM+"
    ACQUISITION_DATE = 2000-09-21
    SCENE_CENTER_SCAN_TIME = 09:43:12.1234567Z
    WRS_PATH = 181
    STARTING_ROW = 68
    BAND1_FILE_NAME = "L71181068_06820000921_B10.TIF"
    BAND62_FILE_NAME = "L72181068_06820000921_B62.TIF"
  END_GROUP = PRODUCT_METADATA
  GROUP = MIN_MAX_RADIANCE
    LMAX_BAND1 = 293.700
    LMIN_BAND1 = -6.200
    LMAX_BAND62 = 12.650
    LMIN_BAND62 = 3.200
  END_GROUP = MIN_MAX_RADIANCE
  GROUP = PRODUCT_PARAMETERS
    BAND1_GAIN = "L"
    BAND6_GAIN2 = "H"
    SUN_AZIMUTH = 100.5
    SUN_ELEVATION = 50.25
  END_GROUP = PRODUCT_PARAMETERS
  GROUP = PROJECTION_PARAMETERS
    SUN_AZIMUTH = 999
    WRS_PATH = 999
    LMAX_BAND1 = 999
  END_GROUP = PROJECTION_PARAMETERS
END_GROUP = L1_METADATA_FILE
END
)";

// ... and with the names used from 2012 to 2021, holding the same values.
const char *const MTLNou = R"(GROUP = L1_METADATA_FILE
  GROUP = METADATA_FILE_INFO
    PRODUCT_CREATION_TIME = "2008-04-01T12:00:00Z"
  END_GROUP = METADATA_FILE_INFO
  GROUP = PRODUCT_METADATA
    PROCESSING_SOFTWARE = "LPGS_9.0"
    SPACECRAFT_ID = "LANDSAT_7"
    SENSOR_ID = "ETM"
    WRS_PATH = 181
    WRS_ROW = 68
    DATE_ACQUIRED = 2000-09-21
    SCENE_CENTER_TIME = "09:43:12.1234567Z"
    FILE_NAME_BAND_1 = "LE07_L1TP_181068_20000921_20170209_01_T1_B1.TIF"
    FILE_NAME_BAND_6_VCID_2 = "LE07_L1TP_181068_20000921_20170209_01_T1_B6_VCID_2.TIF"
  END_GROUP = PRODUCT_METADATA
  GROUP = IMAGE_ATTRIBUTES
    CLOUD_COVER = 5.00
    SUN_AZIMUTH = 100.5
    SUN_ELEVATION = 50.25
  END_GROUP = IMAGE_ATTRIBUTES
  GROUP = MIN_MAX_RADIANCE
    RADIANCE_MAXIMUM_BAND_1 = 293.700
    RADIANCE_MINIMUM_BAND_1 = -6.200
    RADIANCE_MAXIMUM_BAND_6_VCID_2 = 12.650
    RADIANCE_MINIMUM_BAND_6_VCID_2 = 3.200
  END_GROUP = MIN_MAX_RADIANCE
  GROUP = PRODUCT_PARAMETERS
    GAIN_BAND_1 = "L"
    GAIN_BAND_6_VCID_2 = "H"
  END_GROUP = PRODUCT_PARAMETERS
END_GROUP = L1_METADATA_FILE
END
)";

// A Landsat 8 Collection 1 file with its own rescaling of band 10; FILE_NAME_BAND_10 comes before
// FILE_NAME_BAND_1.
const char *const MTLOLI = R"(GROUP = L1_METADATA_FILE
  GROUP = PRODUCT_METADATA
    SPACECRAFT_ID = "LANDSAT_8"
    SENSOR_ID = "OLI_TIRS"
    WRS_PATH = 198
    WRS_ROW = 31
    DATE_ACQUIRED = 2015-07-04
    SCENE_CENTER_TIME = "10:35:40.5000000Z"
    FILE_NAME_BAND_10 = "LC08_L1TP_198031_20150704_20170407_01_T1_B10.TIF"
    FILE_NAME_BAND_1 = "LC08_L1TP_198031_20150704_20170407_01_T1_B1.TIF"
    FILE_NAME_BAND_QUALITY = "LC08_L1TP_198031_20150704_20170407_01_T1_BQA.TIF"
  END_GROUP = PRODUCT_METADATA
  GROUP = MIN_MAX_RADIANCE
    RADIANCE_MAXIMUM_BAND_1 = 764.38177
    RADIANCE_MINIMUM_BAND_1 = -63.12245
    RADIANCE_MAXIMUM_BAND_10 = 22.00180
    RADIANCE_MINIMUM_BAND_10 = 0.10033
  END_GROUP = MIN_MAX_RADIANCE
  GROUP = RADIOMETRIC_RESCALING
    RADIANCE_MULT_BAND_1 = 1.2627E-02
    RADIANCE_ADD_BAND_1 = -63.13508
    RADIANCE_MULT_BAND_10 = 3.3420E-04
    RADIANCE_ADD_BAND_10 = 0.10000
  END_GROUP = RADIOMETRIC_RESCALING
END_GROUP = L1_METADATA_FILE
END
)";

// Only the first occurrence of de is replaced, so a name that stands in both the GROUP and
// END_GROUP lines needs two nested calls. A pattern that is missing marks the test as failed and
// gives the text back unchanged, which shows when an edit to an MTL text has left a test changing
// nothing.
std::string CanviaText(std::string text, const std::string &de, const std::string &a)
{
    size_t p = text.find(de);
    // ADD_FAILURE records the failure without leaving the function; the fatal FAIL() returns void
    // and would not compile in a function that returns a string.
    if (p == std::string::npos) ADD_FAILURE() << "not in the text: " << de;
    return p == std::string::npos ? text : text.replace(p, de.size(), a);
}

// Each test builds a record with NouRegistre, fills it through MTL or a direct call to an import,
// and reads it back through B, Pl, Comentari or Resum. The members are public because the checks
// of the NLAPS cases are free lambdas that reach them through a fixture pointer.
class LandsatTest : public FormatsTest
{
  public:
    // Owned by the fixture: NouRegistre releases it before making another, and TearDown releases
    // the last one. Pointers obtained through B() or Pl() die with it.
    METADADES_CAPA *rec = nullptr;

    void TearDown() override
    {
        AlliberaMetaDades(rec);
        rec = nullptr;
        FormatsTest::TearDown();
    }
    // Replaces the record, so that one test can run several imports from a blank state. Values
    // wanted from the previous record must be copied out first, as the first test does by keeping
    // the string of Resum.
    METADADES_CAPA *NouRegistre(uint32_t bandes = 2)
    {
        AlliberaMetaDades(rec);
        rec = CreaMDImatge(1, nullptr, nullptr, bandes, Nom("scene.tif").c_str(), 4, 4, 1, 15, nullptr);
        EXPECT_NE(nullptr, rec);
        return rec;
    }
    // The path is relative to the test folder, so "p/x" lands in its subfolder p. An import that
    // is to find the file must be given the same name through Nom().
    void EscriuText(const std::string &fitxer, const std::string &text) const
    {
        kxsuport::ProvaAmbMissatges::Escriu(dir / fitxer, text);
    }
    // Runs one import into band k of the current record; a record with several bands is filled by
    // one call per band. The text is written to the same scene_MTL.txt each time, replacing the
    // previous one.
    int MTL(const std::string &text, const std::string &imatge, uint32_t k, int calibratge,
            const char *hores = nullptr)
    {
        EscriuText("scene_MTL.txt", text);
        // Emptied before each import, so Caixes() afterwards holds the messages of the last call
        // alone.
        KxGravadoraBuida();
        // An empty image name is passed on as a null pointer, which is how a test asks for an
        // import without an image file.
        return OmpleMDDesDeMTLLandsat(imatge.empty() ? nullptr : Nom(imatge).c_str(),
                                      Nom("scene_MTL.txt").c_str(), rec, hores, k, calibratge, "B");
    }
    // The cast holds only for a record made by NouRegistre, whose table is a band set. The index
    // given to B() is not checked against n_bandes.
    CONJUNT_BANDES *Bandes() const { return static_cast<CONJUNT_BANDES *>(rec->TaulaBD.taula); }
    BANDA_RASTER *B(uint32_t i) const { return &Bandes()->bandes[i]; }
    // Null until an import has filled it in: a refused MTL leaves it null. Resum dereferences it
    // without a test, so it may be called only after an import that succeeded.
    PLATAFORMA_INSTRUMENT *Pl() const { return rec->DescripcioGeneral.AspectesTecnics.PlataformaInstrument; }
    std::string Comentari() const
    {
        // Only the first text is read. Null becomes an empty string because building a std::string
        // from a null pointer is undefined.
        const char *t = rec->DescripcioGeneral.AspectesTecnics.comment.text[0];
        return t ? t : "";
    }
    // What an import gave, written out for comparison between two records.
    std::string Resum() const
    {
        std::ostringstream s;
        // Seventeen significant digits are enough to tell any two different doubles apart, so
        // equal strings mean equal coefficients and not merely close ones.
        s.precision(17);
        s << rec->Identificacio.DatasetTitle[0] << "|" << Pl()->MissionName << "|" << Pl()->PlatformFullName
          << "|" << Pl()->PlatformSerialIdentifier << "|" << Pl()->InstrumentShortName << "|"
          << Pl()->PathNumber << "|" << Pl()->RowNumber << "|" << Comentari() << "|"
          << rec->DescripcioGeneral.nOrganismes << "\n";
        for (uint32_t i = 0; i < Bandes()->n_bandes; i++)
        {
            const BANDA_RASTER *b = B(i);
            const DESCRIPCIO_BANDA *d = b->DescripcioBanda;
            s << b->NomCamp << "|" << b->index << "|" << b->descriptor[0] << "|" << b->IluminationAzimuthAngle
              << "|" << b->IluminationElevationAngle << "|";
            // A band without a description adds nothing here, so its line is shorter and two
            // records differ if only one of them has it.
            if (d)
                s << d->MinimumWavelength << "|" << d->MaximumWavelength << "|" << d->MinL << "|" << d->MaxL
                  << "|" << d->DN2L_ScaleFactorCoefficient << "|" << d->DN2L_OffsetCoefficient << "|"
                  << int(d->CalibRadiom) << "|" << d->ToneGradation << "|" << d->unitatsL;
            for (uint32_t j = 0; j < b->ambit.nContentDate; j++)
            {
                // Only the start of each interval is written; the end is checked in the scene time
                // test. The int() casts make small integer fields print as numbers and not as
                // characters.
                const DATA_HORA &h = b->ambit.ContentDate[j].inici;
                s << "|" << h.any << "-" << int(h.mes) << "-" << int(h.dia) << " " << int(h.hora) << ":"
                  << int(h.minut) << ":" << int(h.segon) << "." << int(h.centesimes) << " " << int(h.tipus);
            }
            s << "\n";
        }
        return s.str();
    }
};

// The older text fills one record and the newer text a second one, and their summaries must be
// identical. The exact values are then checked on the second record, which by that equality also
// vouches for the summarised fields of the first.
TEST_F(LandsatTest, OlderAndNewerKeyNamesGiveTheSameRecord)
{
    // With 1 the radiance limits come from the built-in tables, with 0 from the limits in the MTL.
    // The texts carry the same limits as the tables, so the checks on MinL and MaxL below hold in
    // both rounds.
    for (int calibratge : {1, 0})
    {
        SCOPED_TRACE(calibratge);
        NouRegistre();
        // In the older file names of this sensor the suffix B10 means band 1 and B62 the second,
        // high gain file of band 6. They go to bands 0 and 1 of the record.
        ASSERT_EQ(0, MTL(MTLAntic, "L71181068_06820000921_B10.TIF", 0, calibratge));
        ASSERT_EQ(0, MTL(MTLAntic, "L72181068_06820000921_B62.TIF", 1, calibratge));
        EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
        // Kept as text because the next NouRegistre releases the record it describes.
        std::string antic = Resum();

        NouRegistre();
        ASSERT_EQ(0, MTL(MTLNou, "LE07_L1TP_181068_20000921_20170209_01_T1_B1.TIF", 0, calibratge));
        ASSERT_EQ(0, MTL(MTLNou, "LE07_L1TP_181068_20000921_20170209_01_T1_B6_VCID_2.TIF", 1, calibratge));
        EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
        EXPECT_EQ(antic, Resum());

        // The row is 68 in the file and is written with three digits, 068; the fraction of the
        // seconds is dropped.
        EXPECT_STREQ("Image Landsat-7 ETM+ [21-09-2000 09:43:12 (UTC)] [orbit:181-068]",
                     rec->Identificacio.DatasetTitle[0]);
        EXPECT_STREQ("Landsat-7", Pl()->MissionName);
        EXPECT_STREQ("7", Pl()->PlatformSerialIdentifier);
        EXPECT_STREQ("Enhanced Thematic Mapper Plus", Pl()->InstrumentFullName);
        EXPECT_STREQ("1-B", B(0)->NomCamp);
        // The expected texts hold the micro sign as the single byte B5, not as UTF-8. A hex escape
        // takes in every hexadecimal digit that follows, so it works here because the next letter
        // is m; before a letter from a to f the literal would have to be split.
        EXPECT_STREQ("Band 1 [blue 0.450-0.520 \xB5m]", B(0)->descriptor[0]);
        // The high gain file of band 6 gets a row of its own, numbered 9, so that it does not
        // share a field name with the low gain one.
        EXPECT_STREQ("9-IRt_HG", B(1)->NomCamp);
        EXPECT_STREQ("Band 9 [thermal infrared 10.400-12.500 \xB5m]", B(1)->descriptor[0]);
        // The older text repeats SUN_AZIMUTH, WRS_PATH and LMAX_BAND1 as 999 in
        // PROJECTION_PARAMETERS. A reader that took keys without regard to their group would give
        // 999 here, in the orbit of the title or in MaxL.
        EXPECT_EQ(100.5, B(0)->IluminationAzimuthAngle);
        EXPECT_EQ(50.25, B(0)->IluminationElevationAngle);
        // Band 0 has gain "L" in the file and expects 1; band 1 has gain "H" and expects 2.
        EXPECT_EQ(1, B(0)->DescripcioBanda->CalibRadiom);
        EXPECT_EQ(2, B(1)->DescripcioBanda->CalibRadiom);
        EXPECT_STREQ("W/(m\xB2*sr*\xB5m)", B(0)->DescripcioBanda->unitatsL);
        EXPECT_STREQ("\xB5m", B(0)->DescripcioBanda->unitatsWavelength);
        const DATA_HORA &d = B(0)->ambit.ContentDate[0].inici;
        // The scene time has seven decimals, but the hundredths are expected as not set. Comparing
        // whole vectors makes a failure print all the fields together.
        EXPECT_EQ((std::vector<int>{2000, 9, 21, 9, 43, 12, DH_CENTESIMES_NO_FIXADES, TIPUS_DH_UTC}),
                  (std::vector<int>{d.any, d.mes, d.dia, d.hora, d.minut, d.segon, d.centesimes, d.tipus}));
        // The whole comment is compared, so PRODUCT_TYPE of the older text and CLOUD_COVER of the
        // newer one must not appear in it.
        EXPECT_EQ("Product Creation Time = 2008-04-01T12:00:00Z\r\nProcessing Software = LPGS_9.0\r\n",
                  Comentari());
        ASSERT_EQ(1u, rec->DescripcioGeneral.nOrganismes);
        EXPECT_STREQ("NASA-USGS", rec->DescripcioGeneral.Organismes[0].OrganisationName);
        ASSERT_NE(nullptr, rec->DescripcioGeneral.ContentMaintenance);
        EXPECT_EQ(9, rec->DescripcioGeneral.ContentMaintenance->ContentMaintenanceCode);
        EXPECT_EQ(16, rec->DescripcioGeneral.ContentMaintenance->ContentMaintenancePeriode->dies);
        EXPECT_EQ(2, rec->DescripcioGeneral.CoverageContentType);
        // Tests one bit of a mask, so other topics may be set as well without failing.
        EXPECT_TRUE(rec->Identificacio.topicCategory.presencia & (1u << 9));

        // Coefficients from the formulas, computed apart: tables (low gain band 1, high gain band
        // 6) fitted through digital numbers 1 and 255, or the file's limits over 254 steps.
        std::istringstream py(
            Python("def dos_punts(mn, mx, g=255):\n"
                   "    h = (g + 1) >> 1; m = (mn + mx) * 0.5\n"
                   "    s = ((1 - h) * (mn - m) + (g - h) * (mx - m)) / ((1 - h) ** 2 + (g - h) ** 2)\n"
                   "    return s, mn - s\n"
                   "def limits(lmin, lmax):\n"
                   "    s = (lmax - lmin) / 254\n"
                   "    return s, lmin - s\n"
                   "f = dos_punts if " +
                   std::to_string(calibratge) +
                   " == 1 else limits\n"
                   "for mn, mx in ((-6.2, 293.7), (3.2, 12.65)): print('%.17g %.17g' % f(mn, mx))\n"));
        // Both formulas give the same line here. For band 1 the slope is (293.7 + 6.2) / 254 =
        // 1.1807 and the offset -6.2 - 1.1807 = -7.3807; for the high gain band 6 they are 9.45 /
        // 254 = 0.0372 and 3.2 - 0.0372 = 3.1628.
        for (uint32_t i = 0; i < 2; i++)
        {
            double s, o;
            py >> s >> o;
            const DESCRIPCIO_BANDA *db = B(i)->DescripcioBanda;
            // The slopes of the two bands differ by a factor of about thirty, so their tolerance
            // is relative; the offsets are of order one and take an absolute one.
            EXPECT_NEAR(s, db->DN2L_ScaleFactorCoefficient, 1e-12 * std::fabs(s));
            EXPECT_NEAR(o, db->DN2L_OffsetCoefficient, 1e-9);
        }
        EXPECT_NEAR(-6.2, B(0)->DescripcioBanda->MinL, 1e-9);
        EXPECT_NEAR(293.7, B(0)->DescripcioBanda->MaxL, 1e-9);
    }
}

// Covers the meaning of the suffix B10, which depends on the sensor: band 10 for OLI_TIRS, band 1
// for TM.
TEST_F(LandsatTest, LandsatEightBandsAndTheFilesOwnRescaling)
{
    NouRegistre();
    // B10 goes into band 0 and B1 into band 1, so the place in the record follows the argument k
    // and not the band number.
    ASSERT_EQ(0, MTL(MTLOLI, "LC08_L1TP_198031_20150704_20170407_01_T1_B10.TIF", 0, 0));
    ASSERT_EQ(0, MTL(MTLOLI, "LC08_L1TP_198031_20150704_20170407_01_T1_B1.TIF", 1, 0));
    // B10 is band 10 whatever the order of the keys; B1 is band 1.
    EXPECT_STREQ("10-LWIR1", B(0)->NomCamp);
    EXPECT_STREQ("Band 10 [1 long-wavelength infrared 10.600-11.190 \xB5m] (TIRS)", B(0)->descriptor[0]);
    EXPECT_STREQ("1-CA", B(1)->NomCamp);
    EXPECT_STREQ("Band 1 [coastal/aerosol 0.433-0.453 \xB5m] (OLI)", B(1)->descriptor[0]);
    // Twelve bits give 2^12 - 1 = 4095. This is separate from the 65535 steps over which the
    // radiance limits are spread.
    EXPECT_EQ(4095, B(0)->DescripcioBanda->ToneGradation);
    EXPECT_EQ(12, B(0)->DescripcioBanda->BitsPerValue);
    EXPECT_STREQ("Image Landsat-8 OLI_TIRS [04-07-2015 10:35:40 (UTC)] [orbit:198-031]",
                 rec->Identificacio.DatasetTitle[0]);
    // The file's own rescaling divides by 65534, the import by 65535.
    const struct
    {
        uint32_t banda;
        double mult, add;
    } propis[] = {{0, 3.3420E-04, 0.10000}, {1, 1.2627E-02, -63.13508}};
    // For band 10, (22.00180 - 0.10033) / 65535 = 3.34195E-04 against 3.3420E-04 in the file, a
    // relative difference of 1.5e-5 within the 5e-5 allowed. The offset must lie within 1.05e-4 of
    // 0.10000, so the bare minimum 0.10033 would fail: one step has to be subtracted from it.
    for (const auto &p : propis)
    {
        const DESCRIPCIO_BANDA *d = B(p.banda)->DescripcioBanda;
        EXPECT_NEAR(p.mult, d->DN2L_ScaleFactorCoefficient, 5e-5 * p.mult);
        EXPECT_NEAR(p.add, d->DN2L_OffsetCoefficient, 5e-5 * std::fabs(p.add) + 1e-4);
    }
    // A TM scene's "B10" is its band 1.
    NouRegistre(1);
    // The quotes are part of the pattern, so only the sensor name changes and not some other text
    // with the same letters.
    ASSERT_EQ(0, MTL(CanviaText(CanviaText(MTLAntic, "\"ETM+\"", "\"TM\""), "Landsat7", "Landsat5"),
                     "L51181068_06820000921_B10.TIF", 0, 1));
    EXPECT_STREQ("1-B", B(0)->NomCamp);
    // TM of spacecraft 5 in 2000: the later radiance set.
    EXPECT_DOUBLE_EQ(193.0, B(0)->DescripcioBanda->MaxL);
}

// Each case composes a small MTL without a MIN_MAX_RADIANCE group, so the limits can come only
// from the tables, chosen by spacecraft, sensor, date and, for ETM+, gain.
TEST_F(LandsatTest, BandRowsAndRadianceRangesBySensorSpacecraftAndDate)
{
    struct CAS
    {
        // clau is the key of the band's file name, and imatge the image whose suffix goes with it.
        // guany is a whole gain line with its own line end, or empty, which leaves the
        // PRODUCT_PARAMETERS group without keys.
        const char *nau, *sensor, *data, *clau, *imatge, *guany;
        const char *nom;
        // The expected start of the wavelength range and the radiance limits. The three Landsat4
        // TM rows differ only in date: the upper limit is 171.0 in July 1985, 2.9e+301 in
        // September 1985 and 163.0 in 1990, while the lower one stays at -1.52.
        double minim_ona, min_l, max_l;
        int revisita;
    } casos[] = {
        {"Landsat2", "MSS", "1978-06-01", "BAND8_FILE_NAME", "x_B8.TIF", "", "8-IRt2", 10.40, 2.9e+301,
         2.9e+301, 18},
        {"Landsat4", "MSS", "1985-06-01", "BAND4_FILE_NAME", "x_B4.TIF", "", "4-IRp2", 0.80, 2.9e+301,
         2.9e+301, 16},
        {"Landsat5", "TM", "1990-06-01", "BAND1_FILE_NAME", "x_B10.TIF", "", "1-B", 0.45, -1.52, 169.0, 16},
        {"Landsat5", "TM", "1992-06-01", "BAND2_FILE_NAME", "x_B20.TIF", "", "2-G", 0.52, -2.84, 365.0, 16},
        {"Landsat4", "TM", "1985-07-01", "BAND1_FILE_NAME", "x_B1.TIF", "", "1-B", 0.45, -1.52, 171.0, 16},
        {"Landsat4", "TM", "1985-09-01", "BAND1_FILE_NAME", "x_B1.TIF", "", "1-B", 0.45, -1.52, 2.9e+301, 16},
        {"Landsat4", "TM", "1990-09-01", "BAND1_FILE_NAME", "x_B1.TIF", "", "1-B", 0.45, -1.52, 163.0, 16},
        {"Landsat7", "ETM+", "2000-06-01", "BAND61_FILE_NAME", "x_B61.TIF", "BAND6_GAIN1 = \"H\"\n", "6-IRt",
         10.40, 3.2, 12.65, 16},
        {"Landsat7", "ETM+", "2000-06-01", "BAND8_FILE_NAME", "x_B80.TIF", "BAND8_GAIN = \"LOW\"\n", "8-PAN",
         0.52, -4.7, 243.1, 16},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(std::string(c.nau) + " " + c.imatge);
        NouRegistre(1);
        // The file named inside the MTL is x.TIF in each case and differs from the image passed to
        // the import, so the two need not agree for the band to be found.
        std::string mtl =
            std::string("GROUP = L1_METADATA_FILE\nGROUP = PRODUCT_METADATA\nSPACECRAFT_ID = \"") + c.nau +
            "\"\nSENSOR_ID = \"" + c.sensor + "\"\nACQUISITION_DATE = " + c.data +
            "\nSCENE_CENTER_SCAN_TIME = 10:00:00Z\n" + c.clau +
            " = \"x.TIF\"\nEND_GROUP = PRODUCT_METADATA\nGROUP = PRODUCT_PARAMETERS\n" + c.guany +
            "END_GROUP = PRODUCT_PARAMETERS\nEND_GROUP = L1_METADATA_FILE\n";
        ASSERT_EQ(0, MTL(mtl, c.imatge, 0, 1));
        EXPECT_STREQ(c.nom, B(0)->NomCamp);
        const DESCRIPCIO_BANDA *d = B(0)->DescripcioBanda;
        EXPECT_DOUBLE_EQ(c.minim_ona, d->MinimumWavelength);
        EXPECT_DOUBLE_EQ(c.min_l, d->MinL);
        EXPECT_DOUBLE_EQ(c.max_l, d->MaxL);
        // Rows that expect 2.9e+301 as upper limit are left out, since no usable line can be drawn
        // through it. For band 2 of Landsat5 the slope is (365 + 2.84) / 254 = 1.4482 and the
        // offset -2.84 - 1.4482 = -4.2882.
        if (c.max_l < 1e300)
        {
            // 255 grey levels: the line through digital numbers 1 and 255.
            EXPECT_NEAR((c.max_l - c.min_l) / 254, d->DN2L_ScaleFactorCoefficient, 1e-12);
            EXPECT_NEAR(c.min_l - (c.max_l - c.min_l) / 254, d->DN2L_OffsetCoefficient, 1e-9);
        }
        EXPECT_EQ(c.revisita, rec->DescripcioGeneral.ContentMaintenance->ContentMaintenancePeriode->dies);
    }
}

TEST_F(LandsatTest, SceneTimesAndFilesOfAnotherKind)
{
    // The line goes together with its line end, so no blank line is left in the group.
    const std::string sense_hora =
        CanviaText(MTLAntic, "    SCENE_CENTER_SCAN_TIME = 09:43:12.1234567Z\n", "");
    // The time file gives the time.
    NouRegistre(1);
    // The date is a year and a day of the year. 2000 is a leap year and its August ends on day
    // 244, so day 265 is 21 September, the same day as ACQUISITION_DATE.
    EscriuText("scene_time.txt", "start_time = \"2000:265:09:43:12.123\nstop_time = \"2000:265:09:43:40.5\n");
    ASSERT_EQ(0, MTL(sense_hora, "L71181068_06820000921_B10.TIF", 0, 1, Nom("scene_time.txt").c_str()));
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    const INTERVAL_DATES &i = B(0)->ambit.ContentDate[0];
    EXPECT_EQ((std::vector<int>{2000, 9, 21, 9, 43, 12, TIPUS_DH_UTC}),
              (std::vector<int>{i.inici.any, i.inici.mes, i.inici.dia, i.inici.hora, i.inici.minut,
                                i.inici.segon, i.inici.tipus}));
    // The stop time fills the end of the same interval; its 40.5 seconds are cut to 40 and not
    // rounded up.
    EXPECT_EQ((std::vector<int>{2000, 9, 21, 9, 43, 40}),
              (std::vector<int>{i.fi.any, i.fi.mes, i.fi.dia, i.fi.hora, i.fi.minut, i.fi.segon}));

    // Neither: message 7621, and the import goes on.
    NouRegistre(1);
    // The missing time is only a warning: the import still returns 0 and the title leaves out the
    // time and its (UTC).
    EXPECT_EQ(0, MTL(sense_hora, "L71181068_06820000921_B10.TIF", 0, 1));
    EXPECT_EQ(std::vector<std::string>{DonaTextMissatge(msg_general::Hora_captura_no_documentada)}, Caixes());
    EXPECT_STREQ("Image Landsat-7 ETM+ [21-09-2000] [orbit:181-068]", rec->Identificacio.DatasetTitle[0]);

    // A time before any date makes its own date; the time file on a band without dates too.
    NouRegistre(1);
    EXPECT_EQ(0, MTL(CanviaText(MTLAntic, "    ACQUISITION_DATE = 2000-09-21\n", ""), "", 0, 1));
    ASSERT_EQ(1u, B(0)->ambit.nContentDate);
    EXPECT_EQ(43, B(0)->ambit.ContentDate[0].inici.minut);
    NouRegistre(1);
    // Called directly on a record that has had no import. It reads the scene_time.txt written at
    // the start of this test, which is still in the folder.
    EXPECT_EQ(0, LlegeixHoresFitxerMetaLandsat(Nom("scene_time.txt").c_str(), rec));
    EXPECT_EQ(12, B(0)->ambit.ContentDate[0].inici.segon);

    // A Collection 2 file is refused by name; a missing file is reported.
    NouRegistre(1);
    // Two replacements, one for the GROUP line and one for the END_GROUP line, since CanviaText
    // changes one occurrence at a time.
    EXPECT_EQ(1, MTL(CanviaText(CanviaText(MTLAntic, "L1_METADATA_FILE", "LANDSAT_METADATA_FILE"),
                                "L1_METADATA_FILE", "LANDSAT_METADATA_FILE"),
                     "L71181068_06820000921_B10.TIF", 0, 1));
    EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::Fitxer_s_sense_grup_L1_METADATA_FILE,
                                                       Nom("scene_MTL.txt"))},
              Caixes());
    // The refusal comes before anything is stored, so the platform is still null.
    EXPECT_EQ(nullptr, Pl());
    KxGravadoraBuida();
    // Not through MTL(), which would first write the file it names; the recorder therefore has to
    // be emptied by hand.
    EXPECT_EQ(1, OmpleMDDesDeMTLLandsat(nullptr, Nom("cap_MTL.txt").c_str(), rec, nullptr, 0, 1, "B"));
    EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::No_puc_obrir_s, Nom("cap_MTL.txt"))},
              Caixes());
}

TEST_F(LandsatTest, GdalReadsTheSameSatelliteAndTime)
{
    // gdalinfo needs an image it can open, so a real one is made. The MTL shares its name up to
    // the band suffix, which is how GDAL finds it next to the image; the fixed name used by MTL()
    // would not do.
    GdalCrea("L71181068_06820000921_B10.TIF", {"-outsize", "4", "4", "-bands", "1", "-ot", "Byte"});
    EscriuText("L71181068_06820000921_MTL.txt", MTLAntic);
    NouRegistre(1);
    KxGravadoraBuida();
    ASSERT_EQ(0,
              OmpleMDDesDeMTLLandsat(Nom("L71181068_06820000921_B10.TIF").c_str(),
                                     Nom("L71181068_06820000921_MTL.txt").c_str(), rec, nullptr, 0, 1, "B"));
    std::string g = Eina({"gdalinfo", "-mdd", "IMAGERY", P("L71181068_06820000921_B10.TIF")});
    const DATA_HORA &d = B(0)->ambit.ContentDate[0].inici;
    char data[64];
    // The date is written in the form GDAL prints and cut at the whole second, so a fraction after
    // it in GDAL's output does not matter to the substring search.
    snprintf(data, sizeof data, "ACQUISITIONDATETIME=%04d-%02d-%02d %02d:%02d:%02d", d.any, d.mes, d.dia,
             d.hora, d.minut, d.segon);
    EXPECT_NE(std::string::npos, g.find(data)) << g;
    // GDAL names the spacecraft as the file does; the record by platform and serial.
    EXPECT_NE(std::string::npos,
              g.find(std::string("SATELLITEID=") + Pl()->PlatformShortName + Pl()->PlatformSerialIdentifier))
        << g;
}

// An NLAPS header composed from the positions its reader takes.
std::string Capcalera(const std::string &satellit, const std::string &sensor, const std::string &guanys)
{
    // Satellite: the spacecraft in the first nine characters, the sensor 14 places after the ':'
    // found from the eleventh character.
    std::string s = satellit;
    // Pads the spacecraft to ten characters, so "Sensor:" starts at the eleventh. Its ':' is then
    // at offset 16, and thirteen dots put the sensor at offset 30, which is 14 places further on.
    // A longer name would be cut.
    s.resize(10, ' ');
    s += "Sensor:" + std::string(13, '.') + sensor;
    // The gain lines come last and must bring their own line ends; an empty string gives a header
    // without gains.
    return "NLAPS Version: 4.1\n"
           "Satellite: " +
           s +
           "\n"
           "Path/Strip no.: 198 Row:      031.00\n"
           "Sun Elevation: 45.5 Azimuth:        130.25\n"
           "Scene center date: 1988 07 14 Time:  10:21:33.25\n"
           "Completion date: \"2004 02 03\" Completed at: 12:00:00\n" +
           guanys;
}

// Calibration means something else here than in the MTL import: 1 takes the gains of the header, 0
// the tables.
TEST_F(LandsatTest, NlapsHeaders)
{
    // Band 3 has two gain lines with different numbers, so the case that reads it shows which of
    // them is kept.
    const std::string guanys = "Band | Name Gain Offset\n"
                               "3 | gain 0.766 -1.17 \n"
                               "3 | gain 9.999 -9.99 \n"
                               "4 | gain 0.807 -1.51 \n";
    struct CAS
    {
        const char *nom;
        std::string capcalera;
        const char *imatge;
        int calibratge;
        // The lambdas capture nothing and get the fixture as an argument, because the table is
        // built before the record that each of them checks.
        std::function<void(LandsatTest *)> comprova;
    };
    const std::vector<CAS> casos = {
        {"TM, header gains: the first gain line of a band wins", Capcalera("Landsat-5", "TM", guanys),
         "LT5198031_B3.tif", 1,
         [](LandsatTest *t)
         {
             const DESCRIPCIO_BANDA *d = t->B(0)->DescripcioBanda;
             EXPECT_STREQ("3-R", t->B(0)->NomCamp);
             EXPECT_DOUBLE_EQ(0.766, d->DN2L_ScaleFactorCoefficient);
             EXPECT_DOUBLE_EQ(-1.17, d->DN2L_OffsetCoefficient);
             EXPECT_DOUBLE_EQ(-1.17, d->MinL);
             // With gains from the header the line starts at digital number 0, so the minimum is
             // the offset itself and the maximum 255 * 0.766 - 1.17 = 194.16.
             EXPECT_DOUBLE_EQ(255 * 0.766 - 1.17, d->MaxL);
             EXPECT_STREQ("Landsat-5", t->Pl()->MissionName);
             EXPECT_STREQ("TM", t->Pl()->InstrumentShortName);
             EXPECT_STREQ("198", t->Pl()->PathNumber);
             // The header has 031.00; the row is kept as text without its decimals.
             EXPECT_STREQ("031", t->Pl()->RowNumber);
             EXPECT_EQ(45.5, t->B(0)->IluminationElevationAngle);
             EXPECT_EQ(130.25, t->B(0)->IluminationAzimuthAngle);
             // This import puts two spaces before each bracket, unlike the titles of the MTL
             // import.
             EXPECT_STREQ("Image Landsat-5 TM  [14-07-1988 10:21:33 (UTC)]  [orbit:198-031]",
                          t->rec->Identificacio.DatasetTitle[0]);
             EXPECT_EQ("Processing Software = NLAPS Version\r\nProduct Creation Date = 2004-02-03\r\n"
                       "Product Creation Time = 12:00:00\r\n",
                       t->Comentari());
         }},
        {"TM of spacecraft 4, tables", Capcalera("Landsat-4", "TM", guanys), "LT4198031_B4.tif", 0,
         [](LandsatTest *t)
         {
             const DESCRIPCIO_BANDA *d = t->B(0)->DescripcioBanda;
             EXPECT_DOUBLE_EQ(-1.51, d->MinL);
             // The header's gain for band 4 would give 255 * 0.807 - 1.51 = 204.275, so 206.2
             // shows that it was passed over for the tables.
             EXPECT_DOUBLE_EQ(206.2, d->MaxL);
             // The zero-based fit through digital numbers 0 and 255.
             double h = 127, m = (-1.51 + 206.2) / 2;
             // The middle level is 127 and not 127.5, so the fit is slightly uneven: 255 * 103.855
             // / (127 * 127 + 128 * 128) = 0.814537, against 207.71 / 255 = 0.814549 for the plain
             // quotient. The test has to repeat the formula for that reason.
             double s = ((0 - h) * (-1.51 - m) + (255 - h) * (206.2 - m)) / (h * h + (255 - h) * (255 - h));
             EXPECT_DOUBLE_EQ(s, d->DN2L_ScaleFactorCoefficient);
             EXPECT_DOUBLE_EQ(-1.51, d->DN2L_OffsetCoefficient);
         }},
        {"MSS of spacecraft 2, thermal band", Capcalera("Landsat-2", "MSS", ""), "LM2198031_B8.tif", 0,
         [](LandsatTest *t)
         {
             EXPECT_STREQ("8-IRt2", t->B(0)->NomCamp);
             // The NLAPS import gives 10.41 for this band where the MTL import gives 10.40, so the
             // expected values of the two tests cannot be shared.
             EXPECT_DOUBLE_EQ(10.41, t->B(0)->DescripcioBanda->MinimumWavelength);
             EXPECT_EQ(127, t->B(0)->DescripcioBanda->ToneGradation);
             EXPECT_EQ(18, t->rec->DescripcioGeneral.ContentMaintenance->ContentMaintenancePeriode->dies);
         }},
        {"MSS of spacecraft 3, band 5 from the tables", Capcalera("Landsat-3", "MSS", ""), "LM3198031_B5.tif",
         0,
         [](LandsatTest *t)
         {
             EXPECT_STREQ("5-R", t->B(0)->NomCamp);
             EXPECT_DOUBLE_EQ(3, t->B(0)->DescripcioBanda->MinL);
             EXPECT_DOUBLE_EQ(179, t->B(0)->DescripcioBanda->MaxL);
         }},
        {"another satellite", Capcalera("Spot-4", "TM", ""), "X_B1.tif", 2,
         [](LandsatTest *t)
         {
             // An unknown spacecraft is not refused: the serial is taken from its name and the
             // band row from the sensor, TM.
             EXPECT_STREQ("4", t->Pl()->PlatformSerialIdentifier);
             EXPECT_STREQ("1-B", t->B(0)->NomCamp);
         }},
        {"short lines",
         "Satellite: Landsat-5\nPath/Strip no.: 198\nSun Elevation: 4\nScene center date: 1988\n"
         "Completion date: 2004\n1 |\n",
         "LT5_B1.tif", 1, [](LandsatTest *t) { EXPECT_STREQ("Landsat-5", t->Pl()->MissionName); }},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        NouRegistre(1);
        EscriuText("header.txt", c.capcalera);
        KxGravadoraBuida();
        // Success without messages is required of the short lines too, whose text ends before the
        // positions that the reader takes.
        EXPECT_EQ(0, OmpleMDDesDeCapcaleraNLAPS(Nom(c.imatge).c_str(), Nom("header.txt").c_str(), rec, 0,
                                                c.calibratge, "B"));
        EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
        c.comprova(this);
    }
}

// Covers the list in three states: files present, only surface-reflectance files present, and more
// entries than fit.
TEST_F(LandsatTest, TheBandFilesOfAProductFolder)
{
    const std::string prefix = "LC08_L1TP_198031_20150704_20170407_01_T1_";
    // Writes the MTL into the product folder and lists it. The caller owns the list and frees it
    // with the same n that the call returned.
    auto Llista = [&](const std::string &mtl, uint32_t *sensor, uint32_t *trobats, uint32_t *n)
    {
        EscriuText("p/scene_MTL.txt", mtl);
        KxGravadoraBuida();
        return DonaFitxersBandesLandsat(Nom("p/ref.tif").c_str(), Nom("p/scene_MTL.txt").c_str(), trobats, n,
                                        sensor);
    };
    // Every file present, the quality band with two of its products.
    fs::create_directories(dir / "p");
    for (const char *f : {"B10.tif", "B1.tif", "BQA.tif", "pixel_qa.tif", "sr_cloud_qa.tif"})
        EscriuText("p/" + prefix + f, "");
    // 999 is no result the test expects, so it shows whether the call has set the sensor or left
    // it alone.
    uint32_t sensor = 999, trobats = 0, n = 0;
    FITXER_BANDA_LANDSAT *l = Llista(MTLOLI, &sensor, &trobats, &n);
    ASSERT_NE(nullptr, l);
    EXPECT_EQ(INSTRUMENT_OLI_TIRS, sensor);
    EXPECT_STREQ("OLI_TIRS", TaulaInstruments[sensor].nom_curt);
    // The MTL names three files, and the quality band adds an entry for each of its four products:
    // seven entries, of which the five files created above are found.
    ASSERT_EQ(7u, n);
    EXPECT_EQ(5u, trobats);
    // Entries follow the order of the keys in the MTL, so band 10 is first, and the quality
    // products come straight after the quality band. EXPECT_STREQ accepts two null pointers as
    // equal, which the absent files rely on.
    const std::vector<std::pair<int, const char *>> esperats = {
        {FITXER_LANDSAT_EXISTEIX, "B"},          {FITXER_LANDSAT_EXISTEIX, "B"},
        {FITXER_LANDSAT_EXISTEIX, "B"},          {FITXER_LANDSAT_QUALITAT, "pixel_qa"},
        {FITXER_LANDSAT_NO_EXISTEIX, nullptr},   {FITXER_LANDSAT_NO_EXISTEIX, nullptr},
        {FITXER_LANDSAT_QUALITAT, "sr_cloud_qa"}};
    for (uint32_t i = 0; i < n; i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(esperats[i].first, l[i].tipus);
        EXPECT_STREQ(esperats[i].second, l[i].etiqueta);
    }
    // The MTL says .TIF, while the paths are expected with the .tif of the reference image.
    EXPECT_EQ(Nom("p/" + prefix + "B10.tif"), l[0].cami);
    EXPECT_EQ(Nom("p/" + prefix + "pixel_qa.tif"), l[3].cami_trobat);
    AlliberaFitxersBandesLandsat(l, n);

    // Only the surface-reflectance files; names reaching outside the folder are looked for inside.
    fs::remove_all(dir / "p");
    fs::create_directories(dir / "p");
    // Lies beside the product folder, where the "..\" in the MTL points. If the path were
    // followed, this file would be found in place of the one inside.
    EscriuText("secret_B1.tif", "");
    for (const char *f : {"sr_band1.tif", "sr_band10.tif"})
        EscriuText("p/" + prefix + f, "");
    EscriuText("p/secret_sr_band1.tif", "");
    // Renaming the quality key removes that band and its four products, which leaves two entries.
    std::string fora =
        CanviaText(CanviaText(MTLOLI, "FILE_NAME_BAND_QUALITY", "SENSOR_MODE"),
                   "\"LC08_L1TP_198031_20150704_20170407_01_T1_B1.TIF\"", "\"..\\secret_B1.TIF\"");
    fora = CanviaText(fora, "\"LC08_L1TP_198031_20150704_20170407_01_T1_B10.TIF\"",
                      "\"C:\\Windows\\LC08_L1TP_198031_20150704_20170407_01_T1_B10.TIF\"");
    sensor = 999;
    // The first OLI_TIRS in the text is the value of SENSOR_ID. With a sensor that is not in the
    // catalogue the list is still made and the variable keeps its 999.
    l = Llista(CanviaText(fora, "OLI_TIRS", "OTHER"), &sensor, &trobats, &n);
    ASSERT_NE(nullptr, l);
    EXPECT_EQ(999u, sensor);
    ASSERT_EQ(2u, n);
    EXPECT_EQ(2u, trobats);
    EXPECT_EQ(FITXER_LANDSAT_SR, l[0].tipus);
    EXPECT_STREQ("sr_band", l[0].etiqueta);
    EXPECT_EQ(Nom("p/" + prefix + "B10.tif"), l[0].cami);
    // cami keeps the name derived from the MTL, while cami_trobat holds the file that was found in
    // its stead.
    EXPECT_EQ(Nom("p/" + prefix + "sr_band10.tif"), l[0].cami_trobat);
    EXPECT_EQ(Nom("p/secret_B1.tif"), l[1].cami);
    EXPECT_EQ(Nom("p/secret_sr_band1.tif"), l[1].cami_trobat);
    AlliberaFitxersBandesLandsat(l, n);

    // Fifty entries at most: the quality products that no longer fit are reported one by one.
    std::string moltes = "GROUP = L1_METADATA_FILE\nGROUP = PRODUCT_METADATA\n";
    // 47 bands and the quality band make 48 entries, so two of its four products still fit. The
    // other two and the band 2 file after them are reported, which gives the three messages.
    for (int i = 0; i < 47; i++)
        moltes += "FILE_NAME_BAND_1 = \"f" + std::to_string(i) + "_B1.TIF\"\n";
    moltes += "FILE_NAME_BAND_QUALITY = \"q_BQA.TIF\"\nFILE_NAME_BAND_2 = \"g_B2.TIF\"\n"
              "END_GROUP = PRODUCT_METADATA\nEND_GROUP = L1_METADATA_FILE\n";
    l = Llista(moltes, &sensor, &trobats, &n);
    ASSERT_NE(nullptr, l);
    EXPECT_EQ(50u, n);
    EXPECT_EQ(3u, Caixes().size());
    // The band 2 file comes last in the MTL, so its message is the last one: the reading goes on
    // after the list is full.
    EXPECT_EQ(FormataMissatge(msg_general::Fitxer_s_no_afegit_multibanda, "g_B2.tif"), Caixes().back());
    AlliberaFitxersBandesLandsat(l, n);

    // A missing MTL.
    KxGravadoraBuida();
    EXPECT_EQ(nullptr, DonaFitxersBandesLandsat(Nom("p/ref.tif").c_str(), Nom("p/cap.txt").c_str(), &trobats,
                                                &n, &sensor));
    // The count is reset on failure, so n does not keep the 50 of the previous list.
    EXPECT_EQ(0u, n);
    EXPECT_EQ(1u, Caixes().size());
}

// The constants are used as indices into the catalogue, so inserting or moving a row there without
// changing them would give the imports another instrument; this test catches that.
TEST_F(LandsatTest, TheInstrumentRowsOfTheCatalogue)
{
    const std::pair<uint32_t, const char *> files[] = {
        {INSTRUMENT_ETM, "ETM+"},          {INSTRUMENT_MSS, "MSS"}, {INSTRUMENT_TM, "TM"},
        {INSTRUMENT_OLI_TIRS, "OLI_TIRS"}, {INSTRUMENT_OLI, "OLI"}, {INSTRUMENT_TIRS, "TIRS"}};
    // The short names must match exactly, including the plus sign of ETM+.
    for (const auto &[fila, nom] : files)
        EXPECT_STREQ(nom, TaulaInstruments[fila].nom_curt);
}
} // namespace
