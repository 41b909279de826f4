// The camera and GPS items of a TIFF description carried into a record, and the routines of TIFF
// samples (type codes, no data, value ranges), on descriptions filled in the test.
#include "formats_fixture.h"

#include "formats/tiff_exif_metadata.h"
#include "formats/tiff_samples.h"
#include "messages/general.h"
#include "rel/metadata_record.h"
#include "rel/platform_instrument.h"

#include <cmath>
#include <limits>

using namespace kxformats;

namespace
{
// Each test fills a TIFF description by hand, passes it to the conversion or sample routines and
// checks what comes out in a metadata record or in plain variables. The description `d` and the
// record `md` are shared through the fixture, while the table-driven tests that need a record
// create a new one for each case, so that no result leaks into the next.
class TIFFExifTest : public FormatsTest
{
  protected:
    void SetUp() override
    {
        FormatsTest::SetUp();
        // The tests set only the fields they need and rely on this call for the initial state of
        // the others.
        InitImageFileHeader(&d);
    }
    // A comment that was never written reads as an empty string, so tests can compare it without
    // checking for null.
    std::string Comentari() const
    {
        const char *t = md->DescripcioGeneral.AspectesTecnics.comment.text[0];
        return t ? t : "";
    }
    PLATAFORMA_INSTRUMENT *Pl() const { return md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument; }
    // Writes degrees, minutes and seconds as three numerator/denominator pairs, so `v` needs room
    // for six values. A `den_s` of 0 makes the seconds undefined.
    void GPS(uint32_t *v, uint32_t g, uint32_t m, uint32_t s, uint32_t den_s = 1)
    {
        const uint32_t r[6] = {g, 1, m, 1, s, den_s};
        memcpy(v, r, sizeof r);
    }
};

TEST_F(TIFFExifTest, DescriptiveAndExifLines)
{
    d.ImageDescription = strdup("Vol\r\n");
    d.Software = strdup("GDAL");
    strcpy(d.ExifVersion, "0230");
    d.ExposureTimeNumerator = 1;
    d.ExposureTimeDenominator = 250;
    d.FNumberNumerator = 28;
    d.FNumberDenominator = 10;
    d.MeteringMode = 3;
    // Five bytes are the four version bytes plus the literal's terminator. A string copy would
    // stop at the first zero byte.
    memcpy(d.GPSVersionID, "\x02\x02\x00\x00", 5);
    AfegeixTextsTIFFAMD(&d, md);
    ASSERT_EQ(1, AfegeixInfoEXIFGPSAMD(&d, md));
    // The description already ends in a line break and gets no second one, while "GDAL" gets its
    // own. The aperture is divided out, 28/10 giving 2.8, but the exposure stays a fraction,
    // 1/250.
    EXPECT_EQ(Msg(msg_general::T_Descripcio_imatge) + " = Vol\r\n" + Msg(msg_general::T_Programari) + " = GDAL\r\n" +
                  Msg(msg_general::T_Versio_Exif) + " = 0230\r\n" + Msg(msg_general::T_Temps_exposicio) + " = 1/250 " +
                  Msg(msg_general::T_segons_abrev) + "\r\n" + Msg(msg_general::T_Obertura_diafragma) + " = f/2.8\r\n" +
                  Msg(msg_general::T_Mode_mesura_llum) + ": " + Msg(msg_general::T_Mesura_puntual) + "\r\n" +
                  Msg(msg_general::T_Versio_GPS) + " = 2200\r\n",
              Comentari());
    // Without a focal length or GPS position, no platform entry is created.
    EXPECT_EQ(nullptr, Pl());

    // A metering mode outside 1-6 and an exposure numerator of 0 add nothing.
    free(md->DescripcioGeneral.AspectesTecnics.comment.text[0]);
    // Clears the freed pointer, so the second half starts with no comment and cannot read released
    // memory.
    md->DescripcioGeneral.AspectesTecnics.comment.text[0] = nullptr;
    DESCRIPCIO_TIFF e{};
    InitImageFileHeader(&e);
    e.MeteringMode = 255;
    e.ExposureTimeDenominator = 250;
    ASSERT_EQ(1, AfegeixInfoEXIFGPSAMD(&e, md));
    EXPECT_EQ("", Comentari());
}

TEST_F(TIFFExifTest, DateTimeAsContentDate)
{
    struct CAS
    {
        const char *text;
        std::vector<int> esperat; // year, month, day, hour, minute, second
    };
    // Parts of the time missing from the text are expected as 99, since 0 is a valid hour, minute
    // or second.
    const CAS casos[] = {
        {"2008:05:17 10:31:02", {2008, 5, 17, 10, 31, 2}},
        {"2008:05:17", {2008, 5, 17, 99, 99, 99}},
        {"2008:05:17 10:31", {2008, 5, 17, 10, 31, 99}},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.text);
        METADADES_CAPA *r = CreaMetaDades();
        DESCRIPCIO_TIFF e{};
        InitImageFileHeader(&e);
        e.DateTime = strdup(c.text);
        ASSERT_EQ(1, AfegeixInfoEXIFGPSAMD(&e, r));
        ASSERT_EQ(1u, r->Ambit.nContentDate);
        const DATA_HORA &h = r->Ambit.ContentDate[0].inici;
        EXPECT_EQ(c.esperat, (std::vector<int>{h.any, h.mes, h.dia, h.hora, h.minut, h.segon}));
        EXPECT_EQ(TIPUS_DH_UTC, h.tipus);
        // Only the start of the period is filled; the end year stays 0.
        EXPECT_EQ(0, r->Ambit.ContentDate[0].fi.any);
        FreeImageFileHeader(&e);
        AlliberaMetaDades(r);
    }
}

TEST_F(TIFFExifTest, GpsPositionFocalLengthAndAltitude)
{
    struct CAS
    {
        const char *lon_ref;
        const char *lat_ref;
        uint32_t den_segons;
        uint8_t alt_ref;
        std::vector<double> esperat; // longitude, latitude, altitude
    };
    const double N = VALOR_SENSE_MD;
    // The longitude is 2 + 10/60 + 30/3600 = 2.175, negated for W, and the altitude is 1500/10 =
    // 150, negated when its reference is 1. Reference letters work in either case. An unknown
    // letter loses only its own coordinate, whereas a zero denominator loses the altitude too.
    const CAS casos[] = {
        {"W", "N", 1, 1, {-2.175, 41.5, -150}},
        {"e", "s", 1, 0, {2.175, -41.5, 150}},
        {"X", "N", 1, 0, {N, 41.5, 150}},
        // An incomplete longitude: no position at all.
        {"E", "N", 0, 0, {N, N, N}},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.lon_ref);
        METADADES_CAPA *r = CreaMetaDades();
        DESCRIPCIO_TIFF e{};
        InitImageFileHeader(&e);
        GPS(e.GPSLongitude, 2, 10, 30, c.den_segons);
        GPS(e.GPSLatitude, 41, 30, 0);
        strcpy(e.GPSLongitudeRef, c.lon_ref);
        strcpy(e.GPSLatitudeRef, c.lat_ref);
        e.GPSAltitudeNumerator = 1500;
        e.GPSAltitudeDenominator = 10;
        e.GPSAltitudeRef = c.alt_ref;
        // The focal length is set in every case, so the platform entry exists even when the
        // position is rejected.
        e.FocalLengthNumerator = 35;
        e.FocalLengthDenominator = 1;
        ASSERT_EQ(1, AfegeixInfoEXIFGPSAMD(&e, r));
        const PLATAFORMA_INSTRUMENT *p = r->DescripcioGeneral.AspectesTecnics.PlataformaInstrument;
        ASSERT_NE(nullptr, p);
        EXPECT_DOUBLE_EQ(35, p->FocalLength_mm);
        EXPECT_EQ(TEXT_MULTILINGUE_PROPI, p->font_FocalLength_mm.tipus);
        EXPECT_STREQ(Msg(msg_general::T_MetadadesFitxerOriginal).c_str(), p->font_FocalLength_mm.text);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(c.esperat[i], p->InstrumentPosition[i], 1e-9) << i;
        // The reference system and the source of the position are checked only where a position is
        // expected.
        if (c.den_segons)
        {
            EXPECT_STREQ("lat/long-WGS84", p->InstrumentPosition_SRH.HorizontalSystemIdentifier);
            EXPECT_EQ(TEXT_MULTILINGUE_MISSATGE, p->font_InstrumentPosition.tipus);
            EXPECT_EQ(msg_general::T_GPS, p->font_InstrumentPosition.numero);
        }
        AlliberaMetaDades(r);
    }
}

TEST_F(TIFFExifTest, SampleTypeCodes)
{
    const uint16_t f1[] = {1}, f2[] = {2}, f3[] = {3};
    struct CAS
    {
        uint8_t rle;
        int32_t bytes;
        const uint16_t *format;
        int8_t codi;
    };
    // RLE negates the code. One-byte samples give 1 whatever the format, two bytes give 2 if
    // signed and 5 if unsigned or without format, and four bytes give 4 for floats and 3
    // otherwise.
    const CAS casos[] = {{0, 1, nullptr, 1}, {1, 1, f3, -1}, {0, 2, nullptr, 5}, {0, 2, f1, 5}, {1, 2, f2, -2},
                         {0, 4, f3, 4},      {0, 4, f2, 3},  {1, 4, f1, -3},     {0, 3, nullptr, 8}, {1, 8, f3, -8}};
    for (const CAS &c : casos)
        EXPECT_EQ(c.codi, DonaCodiTipusMostraTIFF(c.rle, c.bytes, c.format)) << int(c.rle) << " " << c.bytes;
}

TEST_F(TIFFExifTest, NoDataOfTheGdalText)
{
    // Starting at 9 shows that both flags are really written, even when the result is 0.
    uint8_t te = 9, segon = 9;
    double valor = 0, defecte = 0;
    // Must be heap memory, because the reader replaces it with the text of the default; the test
    // frees the last one.
    char *text = strdup("old");
    d.NoData = strdup("-9999");
    // The value comes from the description's text, but the default depends on the type code:
    // -32768 for type 2.
    EXPECT_EQ(0, LlegeixNoDataTIFF(&d, 2, &te, &segon, &valor, &defecte, &text));
    EXPECT_EQ(1, te);
    EXPECT_EQ(0, segon);
    EXPECT_EQ(-9999, valor);
    EXPECT_EQ(-32768, defecte);
    EXPECT_STREQ("-32768", text);

    // "nan" is no value, but the default is still given.
    char *nan = strdup("NaN");
    CanviaNoDataTIFF(&d, 1, &nan);
    EXPECT_STREQ("NaN", d.NoData);
    EXPECT_EQ(0, LlegeixNoDataTIFF(&d, 4, &te, &segon, &valor, &defecte, &text));
    EXPECT_EQ(0, te);
    EXPECT_FLOAT_EQ(-5.3e37f, static_cast<float>(defecte));
    CanviaNoDataTIFF(&d, 0, &nan);
    EXPECT_EQ(nullptr, nan);
    // Passing a null text in this direction leaves the description without a no-data text.
    CanviaNoDataTIFF(&d, 1, &nan);
    EXPECT_EQ(nullptr, d.NoData);

    KxGravadoraBuida();
    // An unknown type code returns 1 and shows exactly one message.
    EXPECT_EQ(1, LlegeixNoDataTIFF(&d, 99, &te, &segon, &valor, &defecte, &text));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Tipus_dades_sense_NoData_defecte)}, Caixes());
    free(text);
}

TEST_F(TIFFExifTest, ValueRangesSampleBySample)
{
    uint16_t format[3] = {2, 3, 3};
    d.SampleFormat = format;
    d.SampleFormatCount = 3;
    // Inverted limits let the first accepted sample set both ends. A limit still at 1e300 proves
    // that no sample was taken.
    double minims[3] = {1e300, 1e300, 1e300}, maxims[3] = {-1e300, -1e300, -1e300};
    uint8_t substituit = 0;
    // Signed 16-bit samples with no data -9999: -9999 is left out, -9998 taken.
    for (int16_t v : {int16_t(-9999), int16_t(-9998), int16_t(7)})
        ActualitzaRangMostraTIFF(&d, 0, 2, 1, -9999, &substituit, 0, &v, minims, maxims);
    EXPECT_EQ(-9998, minims[0]);
    EXPECT_EQ(7, maxims[0]);
    // Floats: -9999.01 lies within the tolerance of -9999 and is replaced; -9998 is not.
    float f = -9999.01f;
    ActualitzaRangMostraTIFF(&d, 1, 4, 1, -9999, &substituit, -1, &f, minims, maxims);
    EXPECT_EQ(1, substituit);
    // The replacement is written into the caller's sample, and the range above stays untouched by
    // it.
    EXPECT_EQ(-1.0f, f);
    EXPECT_EQ(1e300, minims[1]);
    // Reset by hand, so that the 0 checked below proves the next call replaced nothing.
    substituit = 0;
    f = -9998;
    ActualitzaRangMostraTIFF(&d, 1, 4, 1, -9999, &substituit, -1, &f, minims, maxims);
    EXPECT_EQ(0, substituit);
    EXPECT_EQ(-9998, minims[1]);
    // Infinities and NaN are replaced also without a no-data value.
    double inf = std::numeric_limits<double>::infinity();
    ActualitzaRangMostraTIFF(&d, 2, 8, 0, 0, &substituit, 5, &inf, minims, maxims);
    EXPECT_EQ(1, substituit);
    EXPECT_EQ(5, inf);
    EXPECT_EQ(1e300, minims[2]);
    // A description without formats counts as unsigned: 65535 is a sample like any other.
    DESCRIPCIO_TIFF sense{};
    InitImageFileHeader(&sense);
    uint16_t u = 65535;
    double mn[1] = {1e300}, mx[1] = {-1e300};
    ActualitzaRangMostraTIFF(&sense, 0, 2, 0, 0, nullptr, 0, &u, mn, mx);
    // Read as signed, the same 16 bits would give -1.
    EXPECT_EQ(65535, mx[0]);
    // The formats live in a local array, so the shared description must let go of them before the
    // test returns.
    d.SampleFormat = nullptr;
    d.SampleFormatCount = 0;
}
} // namespace
