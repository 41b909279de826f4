/*
 * Checks the text that places a layer on the globe, and the conversion to longitude and latitude
 * beneath it. Each test builds metadata with Capa, asks for a text or a converted point, and
 * compares it with a literal or with what the external cs2cs program answers. Returned texts and
 * metadata are held in owning pointers, so a failed assertion doesn't leak them. The reference
 * system tables come from the SistRefTest fixture, and one test closes them first to see whether
 * they get opened again.
 */
#include "rel/geographic_description.h"

#include "refsys/refsys_fixture.h"
#include "rel/reference_system_choices.h"
#include "refsys/refsys_tables.h"
#include "messages/general.h"

#include <cstdio>

using namespace kxsr;

namespace
{
struct MetaDadesDeleter
{
    void operator()(METADADES_CAPA *md) const { AlliberaMetaDades(md); }
};
using MD = std::unique_ptr<METADADES_CAPA, MetaDadesDeleter>;

// The texts come back as malloc memory that the caller owns, so they need free; the default
// deleter of unique_ptr would call delete.
struct TextDeleter
{
    void operator()(char *t) const { free(t); }
};
using Propi = std::unique_ptr<char, TextDeleter>;

// Builds the smallest layer the tests need: a horizontal system and an extent. The extent goes in
// as min x, max x, min y, max y, not as two corners, and an identifier too long for its array is
// cut short by snprintf.
MD Capa(const char *id, double min_x, double max_x, double min_y, double max_y,
        uint8_t definicio = SIST_REF_CARTOGRAFIC)
{
    MD md(CreaMetaDades());
    md->SistRefHoritzontal.HorizontalSystemDefinition = definicio;
    snprintf(md->SistRefHoritzontal.HorizontalSystemIdentifier,
             sizeof md->SistRefHoritzontal.HorizontalSystemIdentifier, "%s", id);
    md->Ambit.EXTENT = {min_x, max_x, min_y, max_y};
    return md;
}

// Building a std::string from a null pointer is undefined, so a missing text becomes a visible
// word that can be compared and printed.
std::string S(const Propi &t)
{
    return t ? std::string(t.get()) : std::string("<null>");
}

// cs2cs's longitude and latitude of UTM 31N ETRS89 points, as decimal degrees and as its
// degrees-minutes-seconds words.
struct RespostaCs2cs
{
    double longitud, latitud;
    // First index: 0 for longitude, 1 for latitude. Second index: degrees, minutes, seconds.
    double gms[2][3];
};

// Runs cs2cs twice on the same point, once for decimal degrees and once for sexagesimal words. It
// returns false if a pipe can't be opened or either answer can't be parsed in full, and r may then
// be partly filled.
bool Cs2cs(double x, double y, RespostaCs2cs &r)
{
    const char *sistema = "+proj=utm +zone=31 +ellps=GRS80 +to +proj=longlat +ellps=GRS80";
    char ordre[512];
    // The doubled percent sign survives snprintf as a single one, so cs2cs receives %.12f as its
    // own output format.
    snprintf(ordre, sizeof ordre, "echo '%.6f %.6f' | cs2cs -f %%.12f %s", x, y, sistema);
    FILE *p = popen(ordre, "r");
    if (!p) return false;
    bool ok = fscanf(p, "%lf %lf", &r.longitud, &r.latitud) == 2;
    pclose(p);
    snprintf(ordre, sizeof ordre, "echo '%.6f %.6f' | cs2cs -W6 %s", x, y, sistema);
    p = popen(ordre, "r");
    if (!p) return false;
    // Room for one hemisphere letter and its terminator. The letter is matched but not kept, so
    // gms holds unsigned values; that is enough for points east of Greenwich and north of the
    // equator.
    char h[2];
    ok = ok && fscanf(p, "%lfd%lf'%lf\"%1[EW] %lfd%lf'%lf\"%1[NS]", &r.gms[0][0], &r.gms[0][1], &r.gms[0][2],
                      h, &r.gms[1][0], &r.gms[1][1], &r.gms[1][2], h) == 8;
    pclose(p);
    return ok;
}
} // namespace

class DescripcioGeografica : public SistRefTest
{
};

TEST_F(DescripcioGeografica, CentreTextIsBuiltNumberByNumber)
{
    // Centre (2.5, 41.25).
    MD md = Capa("lat/long-WGS84", 2.0, 3.0, 41.0, 41.5);
    EXPECT_EQ(S(Propi(DonaTextLatLongCentreMD(md.get(), false, 1))),
              "long: 2\xB0 30' 0'' lat: 41\xB0 15' 0''");
    // The qualifier names the datum group of the system.
    EXPECT_EQ(S(Propi(DonaTextLatLongCentreMD(md.get(), true, 1))),
              "long: 2\xB0 30' 0'' lat: 41\xB0 15' 0'' (" + Text(msg_general::T_Sistema_referencia) +
                  ": lat/long-WGS 1984)");
    // Fractions keep their digits only; a negative latitude above -1 carries its sign in the minutes.
    md->Ambit.EXTENT = {2.5125, 2.5125, -0.5, -0.5};
    // 2.5125 leaves 0.5125 x 60 = 30.75 minutes, hence 30' and 0.75 x 60 = 45''. For -0.5 the
    // whole degrees are 0, which can't show a sign.
    EXPECT_EQ(S(Propi(DonaTextLatLongCentreMD(md.get(), false, 1))),
              "long: 2\xB0 30' 45'' lat: 0\xB0 -30' 0''");
    // With whole degrees other than zero the sign stays there and the minutes are positive.
    // 41.2525 gives 15.15 minutes, hence 15' 9''.
    md->Ambit.EXTENT = {-10.75, -10.75, 41.2525, 41.2525};
    EXPECT_EQ(S(Propi(DonaTextLatLongCentreMD(md.get(), false, 1))),
              "long: -10\xB0 45' 0'' lat: 41\xB0 15' 9''");
}

TEST_F(DescripcioGeografica, CasesWithoutTextTellUnplaceableLayersApart)
{
    const double buit = VALOR_ENVOLUPANT_BUIT;
    struct Cas
    {
        const char *nom;
        const char *id;
        ENVOLUPANT env;
        uint8_t definicio;
        // 1 when the system itself can't be placed on the globe, 0 when the system is usable and
        // only the extent is at fault.
        int no_situable;
    } casos[] = {
        {"local", "", {0, 10, 0, 10}, SIST_REF_LOCAL, 1},
        {"graphic", "", {0, 10, 0, 10}, SIST_REF_GRAFIC, 1},
        {"unknown identifier", "Nowhere-1", {0, 10, 0, 10}, SIST_REF_CARTOGRAFIC, 1},
        {"empty extent", "UTM-31N-ETRS89", {buit, -buit, buit, -buit}, SIST_REF_CARTOGRAFIC, 0},
        {"near the no-value", "UTM-31N-ETRS89", {buit * (1 - 1e-15), 10, 0, 10}, SIST_REF_CARTOGRAFIC, 0},
        {"infinite", "UTM-31N-ETRS89", {0, INFINITY, 0, 10}, SIST_REF_CARTOGRAFIC, 0},
        {"not a number", "UTM-31N-ETRS89", {0, 10, NAN, 10}, SIST_REF_CARTOGRAFIC, 0},
    };
    for (const Cas &c : casos)
    {
        MD md = Capa(c.id, c.env.MinX, c.env.MaxX, c.env.MinY, c.env.MaxY, c.definicio);
        PUNT_3D p{5, 5, 0};
        // Starts at a value that is neither 0 nor 1, so the check also fails if the function
        // leaves the output unwritten.
        int no_situable = 7;
        EXPECT_EQ(DonaTextLatLongMD(md.get(), &p, false, 1, &no_situable), nullptr) << c.nom;
        EXPECT_EQ(no_situable, c.no_situable) << c.nom;
    }
    int no_situable = 7;
    PUNT_3D p{0, 0, 0};
    EXPECT_EQ(DonaTextLatLongMD(nullptr, &p, false, 1, &no_situable), nullptr);
    EXPECT_EQ(no_situable, 0);
}

TEST_F(DescripcioGeografica, EmptyExtentDoesNotOpenTheTables)
{
    // Closed first, because tables already open would hide whether the call opens them. The null
    // pointers checked afterwards show that an empty extent is rejected before any table is
    // needed.
    TancaTaulesSistRef();
    MD md = Capa("UTM-31N-ETRS89", VALOR_ENVOLUPANT_BUIT, -VALOR_ENVOLUPANT_BUIT, VALOR_ENVOLUPANT_BUIT,
                 -VALOR_ENVOLUPANT_BUIT);
    EXPECT_EQ(OmpleDescripcioGeograficaMD(md.get()), nullptr);
    EXPECT_EQ(TAULES_SIST_REF[TAULA_SR_GEODES].CamiMestre, nullptr);
    EXPECT_EQ(TAULES_SIST_REF[TAULA_SR_GEODES].TaulaMestre, nullptr);
    EXPECT_TRUE(TextsCaixes().empty());
}

// The order is code, description, centre of the extent, and finally null. A code or description
// made only of spaces counts as absent, so the next source is tried.
TEST_F(DescripcioGeografica, DescriptionPrecedence)
{
    struct Cas
    {
        const char *codi;
        const char *descripcio;
        bool ambit;
        std::string esperat;
    } casos[] = {
        {"ES-CT", "Catalonia", false, "ES-CT"},
        {"   ", "Catalonia", true, "Catalonia"},
        {"", "  ", true, "long: 2\xB0 30' 0'' lat: 41\xB0 15' 0''"},
        {"", nullptr, true, "long: 2\xB0 30' 0'' lat: 41\xB0 15' 0''"},
        {"", nullptr, false, "<null>"},
    };
    for (const Cas &c : casos)
    {
        MD md = c.ambit ? Capa("lat/long-WGS84", 2.0, 3.0, 41.0, 41.5)
                        : Capa("lat/long-WGS84", VALOR_ENVOLUPANT_BUIT, -VALOR_ENVOLUPANT_BUIT,
                               VALOR_ENVOLUPANT_BUIT, -VALOR_ENVOLUPANT_BUIT);
        snprintf(md->Ambit.GeographicIdentifierCode[0], MIDA_CODI_GEOGRAFIC_AMBIT, "%s", c.codi);
        if (c.descripcio) md->Ambit.description.text[0] = strdup(c.descripcio);
        EXPECT_EQ(S(Propi(OmpleDescripcioGeograficaMD(md.get()))), c.esperat) << c.codi;
    }
}

TEST_F(DescripcioGeografica, UtmPointsAgreeWithCs2cs)
{
    if (system("command -v cs2cs > /dev/null 2>&1") != 0) GTEST_SKIP() << "cs2cs is not installed";
    MD md = Capa("UTM-31N-ETRS89", 260000, 530000, 4480000, 4750000);
    // All lie within the layer's extent, the second on its lower corner; the last has the easting
    // of the zone's central meridian.
    const PUNT_3D punts[] = {
        {431000, 4581000, 0}, {260000, 4480000, 0}, {529999.5, 4749999.25, 0}, {500000, 4600000, 0}};
    for (const PUNT_3D &p : punts)
    {
        RespostaCs2cs r;
        ASSERT_TRUE(Cs2cs(p.x, p.y, r));
        // The conversion takes a non-const point, so it gets a copy; with a separate output given,
        // that copy must come back unchanged.
        PUNT_3D q = p, geo{};
        ASSERT_EQ(DonaLatLongSistRefHoritzontal(&q, &md->SistRefHoritzontal, &geo, 0), 0);
        // A centimetre.
        EXPECT_NEAR(geo.x, r.longitud, 1e-7) << p.x;
        EXPECT_NEAR(geo.y, r.latitud, 1e-7) << p.y;
        EXPECT_EQ(q.x, p.x); // the input point is left alone
        Propi t(DonaTextLatLongMD(md.get(), &p, false, 1, nullptr));
        ASSERT_TRUE(t);
        double g[2][3];
        ASSERT_EQ(sscanf(t.get(), "long: %lf\xB0 %lf' %lf'' lat: %lf\xB0 %lf' %lf''", &g[0][0], &g[0][1],
                         &g[0][2], &g[1][0], &g[1][1], &g[1][2]),
                  6)
            << t.get();
        for (int i = 0; i < 2; i++)
        {
            // Degrees and minutes are compared exactly, so a new point lying almost on a whole
            // minute could fail here through rounding alone.
            EXPECT_EQ(g[i][0], r.gms[i][0]) << t.get();
            EXPECT_EQ(g[i][1], r.gms[i][1]) << t.get();
            // The split into minutes and seconds keeps tenths of a milli-second.
            EXPECT_NEAR(g[i][2], r.gms[i][2], 2e-4) << t.get();
        }
    }
    // In place, and the qualifier of the system.
    PUNT_3D q{500000, 4600000, 0};
    // With a null output the result overwrites q. Easting 500000 is the central meridian of zone
    // 31, so the longitude must be 3 degrees.
    ASSERT_EQ(DonaLatLongSistRefHoritzontal(&q, &md->SistRefHoritzontal, nullptr, 0), 0);
    EXPECT_NEAR(q.x, 3.0, 1e-12);
    Propi t(DonaTextLatLongCentreMD(md.get(), true, 1));
    ASSERT_TRUE(t);
    // The qualifier names the geographic system of the same datum, not the layer's own UTM
    // identifier, because the figures shown are degrees.
    EXPECT_NE(
        std::string(t.get()).find(" (" + Text(msg_general::T_Sistema_referencia) + ": lat/long-ETRS89)"),
        std::string::npos)
        << t.get();
}

TEST_F(DescripcioGeografica, LatLongNeedsACartographicBlockThatCanBeBuilt)
{
    MD md = Capa("Nowhere-1", 0, 1, 0, 1);
    PUNT_3D p{0, 0, 0};
    EXPECT_EQ(DonaLatLongSistRefHoritzontal(&p, &md->SistRefHoritzontal, nullptr, 0), 1);
    EXPECT_EQ(DonaLatLongSistRefHoritzontal(nullptr, &md->SistRefHoritzontal, nullptr, 0), 1);
    EXPECT_EQ(DonaLatLongSistRefHoritzontal(&p, nullptr, nullptr, 0), 1);
    // The identifier is now a valid one, so the remaining failure can only come from the
    // definition not being cartographic.
    md->SistRefHoritzontal.HorizontalSystemDefinition = SIST_REF_LOCAL;
    snprintf(md->SistRefHoritzontal.HorizontalSystemIdentifier,
             sizeof md->SistRefHoritzontal.HorizontalSystemIdentifier, "%s", "lat/long-WGS84");
    EXPECT_EQ(DonaLatLongSistRefHoritzontal(&p, &md->SistRefHoritzontal, nullptr, 0), 1);
}
