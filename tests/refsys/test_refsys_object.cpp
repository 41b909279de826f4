// Reference-system objects built from the shipped tables, from the fixture tables with faults,
// from user tables and from a ".rel": projections, parameters, datums, ellipsoids, units, the
// UTM rewrite, copies and releases.
#include "messages/general.h"
#include "refsys/geocentric.h"
#include "refsys/projection_formulas.h"
#include "refsys/projection_registry.h"
#include "refsys/transformations.h"
#include "refsys/transverse_mercator.h"
#include "refsys_fixture.h"

#include <set>

using namespace kxsr;

namespace
{
const double PI = 3.14159265358979323846;
// One degree in radians. Angular parameters and points are held in radians, while the tables give
// degrees.
const double G = PI / 180;
// One arc second in radians, about 4.848e-6, for the datum rotations.
const double SEGON = G / 3600;

// Lists the identifiers straight from the master table, so that the test below follows the
// installed rows without a list of its own.
std::vector<std::string> IdentificadorsMestres()
{
    // The table must be open before its entry in TAULES_SIST_REF has rows to read.
    ObreTaulaSistRef(TAULA_SR_GEODES);
    const TAULA_SIST_REF &t = TAULES_SIST_REF[TAULA_SR_GEODES];
    std::vector<std::string> ids;
    // Room for the 40 characters asked for below and the terminating zero.
    char id[41];
    // Without a master table the loop does not run and the list stays empty, which the caller
    // catches by its minimum count.
    for (uint32_t i = 0; t.TaulaMestre && i < t.TaulaMestre->nregistres; i++)
    {
        LlegeixCampRegistreSistRef(t.TaulaMestre, t.RegistresMestre, 0, i, id, 40);
        ids.push_back(id);
    }
    return ids;
}
} // namespace

// Three outcomes are accepted: a projection registered without a set-up function gives no object,
// an ellipsoid-only projection on a sphere gives an object without a forward function, and the
// rest must be complete and silent.
TEST_F(SistRefTest, CadaSistemaInstallatEsConstrueix)
{
    std::vector<std::string> ids = IdentificadorsMestres();
    ASSERT_GT(ids.size(), 30u);
    for (const std::string &id : ids)
    {
        // Boxes accumulate in the recorder, so it is emptied to tie the messages to this one
        // identifier.
        KxGravadoraBuida();
        char id_prj[256];
        // The projection name is read from the table and not from the object, since the object may
        // be null.
        ASSERT_TRUE(LlegeixCampSistRef(id_prj, 255, "ID_PRJ", id.c_str(), -1, TAULA_SR_GEODES, nullptr,
                                       nullptr, CERCA_SR_ID_GEODES));
        const ENTRADA_REGISTRE_PROJECCIO *e = CercaProjeccioRegistre(id_prj);
        ASSERT_NE(nullptr, e) << id;
        SR sr = Crea(id.c_str(), CREA_SR_INFORMA);
        if (!e->PreparaProjeccio)
        {
            // A projection whose unit is not in this build.
            EXPECT_EQ(nullptr, sr.get()) << id;
            EXPECT_EQ(std::vector<std::string>{Format(msg_general::Projeccio_s_desconeguda, id_prj)}, TextsCaixes());
            continue;
        }
        ASSERT_NE(nullptr, sr.get()) << id;
        // An inverse flattening of zero stands for a sphere, because a sphere has no finite 1/f.
        bool esfera = sr->ellipsoide.InvF == 0.0;
        bool nomes_ellipsoide = strcmp(id_prj, "UTM") == 0 || strcmp(id_prj, "Transverse_Mercator") == 0;
        if (esfera && nomes_ellipsoide)
        {
            // The object exists even though it cannot project, so callers have to test
            // ProjeccioDirecta and not just the pointer.
            EXPECT_EQ(nullptr, sr->projeccio.ProjeccioDirecta) << id;
            EXPECT_EQ(std::vector<std::string>{Format(msg_general::Projeccio_s_nomes_ellipsoide, sr->projeccio.DESC_PRJ)}, TextsCaixes()) << id;
            continue;
        }
        EXPECT_TRUE(TextsCaixes().empty()) << id << ": " << (TextsCaixes().empty() ? "" : TextsCaixes()[0]);
        EXPECT_NE(nullptr, sr->projeccio.ProjeccioDirecta) << id;
        EXPECT_NE(nullptr, sr->projeccio.ProjeccioInversa) << id;
        EXPECT_STREQ(id.c_str(), sr->ID_GEODES);
        EXPECT_NE(nullptr, sr->DESCGEODES);
        EXPECT_GT(sr->ellipsoide.a, 6e6) << id;
        // State 0 means that the parameter found its descriptive row, so this also checks the
        // installed parameter table against the code.
        for (uint32_t i = 0; i < sr->projeccio.N_PARAMETRES; i++)
            EXPECT_EQ(0, sr->projeccio.PARAMETRES[i].estat)
                << id << " " << sr->projeccio.PARAMETRES[i].ID_PARPRJ;
    }
}

// Follows one ordinary system through the joined tables: system, projection, value set,
// parameters, datum and ellipsoid.
TEST_F(SistRefTest, SistemaUTMDesDeLesTaules)
{
    SR sr = Crea("utm-31n-etrs89");
    ASSERT_NE(nullptr, sr.get());
    EXPECT_STREQ("utm-31n-etrs89", sr->ID_GEODES) << "the identifier as given";
    EXPECT_STREQ("UTM zone 31N, ETRS89", sr->DESCGEODES);
    // A number of 0 says that the description is literal text and not taken from a message.
    EXPECT_EQ(0, sr->NumDESCGEODES);
    const PROJECCIO_SR &p = sr->projeccio;
    EXPECT_STREQ("UTM", p.ID_PRJ);
    EXPECT_STREQ("Universal Transverse Mercator", p.DESC_PRJ);
    EXPECT_STREQ("UTM:31N", p.ID_VALPRJ);
    EXPECT_STREQ("UTM zone 31 north", p.descriptor);
    EXPECT_STREQ("m", p.UnitatsSistema);
    EXPECT_STREQ("m", p.UnitatsProjeccio);
    EXPECT_EQ(PROP_PRJ_CONFORME_2 | PROP_PRJ_ELLIPSOIDAL, p.propietats);
    ASSERT_EQ(3u, p.N_PARAMETRES);
    EXPECT_STREQ("c_tissot", p.PARAMETRES[0].ID_PARPRJ);
    EXPECT_STREQ("Scale factor on the central meridian", p.PARAMETRES[0].DESCPARPRJ);
    EXPECT_STREQ("scaleFactorAtCentralMeridian", p.PARAMETRES[0].N_ISO19115);
    EXPECT_EQ(0.9996, p.PARAMETRES[0].valor);
    EXPECT_EQ(31, p.PARAMETRES[1].valor);
    // Hemisphere 0 is north, in keeping with the value set UTM:31N.
    EXPECT_EQ(0, p.PARAMETRES[2].valor);
    // System and projection are both in metres, so the unit step is the identity and the factor 1.
    EXPECT_EQ(PasIdentitat, p.PasUnitatsEntrada);
    EXPECT_EQ(1.0, p.FACTOR_UNITATS);
    EXPECT_EQ(PROJECCIO_UTM.PreparaProjeccio, p.PreparaProjeccio);
    EXPECT_EQ(ProjeccioDirectaUTM, p.ProjeccioDirecta);
    EXPECT_EQ(12u, p.N_CONSTANTS);
    EXPECT_EQ(VALOR_ENVOLUPANT_BUIT, p.ENV_INTERES.MinX);
    // The datum and its ellipsoid.
    EXPECT_STREQ("ETRS89", sr->datum.ID_DATUM);
    EXPECT_STREQ("ETRS89", sr->datum.ID_GRUP);
    EXPECT_STREQ("European Terrestrial Reference System 1989", sr->datum.DESC_DATUM);
    EXPECT_STREQ("Europe", sr->datum.LLOCS);
    // The datum shares the system's own ellipsoid when both are the same, so it holds a pointer
    // into this object and not a separate block.
    EXPECT_EQ(&sr->ellipsoide, sr->datum.ellipsoide);
    EXPECT_STREQ("GRS 1980", sr->ellipsoide.ID_ELLIP);
    EXPECT_EQ(6378137.0, sr->ellipsoide.a);
    EXPECT_EQ(298.257222101, sr->ellipsoide.InvF);
    // Derived, not read: 6378137 * (1 - 1/298.257222101) = 6356752.314140. Hence the tolerance,
    // while the two values from the table are compared exactly.
    EXPECT_NEAR(6356752.314140, sr->ellipsoide.b, 1e-6);
    EXPECT_NEAR(0.00669438002290, sr->ellipsoide.e2, 1e-14);
    // The second eccentricity squared is obtained from the first, about 0.0067394968 here.
    EXPECT_DOUBLE_EQ(sr->ellipsoide.e2 / (1 - sr->ellipsoide.e2), sr->ellipsoide.ep2);
    EXPECT_STREQ("EPSG:7019", sr->ellipsoide.SRC);
    EXPECT_TRUE(TextsCaixes().empty());
}

// The form of the shift data decides the pair of steps: identity for the hub, translation for
// three parameters, Helmert for seven.
TEST_F(SistRefTest, PassosDeCanviDeDatum)
{
    // WGS 1984: the hub, identity both ways.
    SR wgs = Crea("UTM-31N-WGS84");
    EXPECT_EQ(PasIdentitat, wgs->datum.PasAlHub);
    EXPECT_EQ(PasIdentitat, wgs->datum.PasDesDelHub);
    // An accuracy that is not given has a marker of its own, so it cannot be taken for an accuracy
    // of zero.
    EXPECT_EQ(PRECISIO_DATUM_ABSENT, wgs->datum.AlHub.S_DELTA_X);
    // Translations only; the reverse accuracies are absent.
    SR ed50 = Crea("UTM-31N-ED50");
    const DATUM_SR &d = ed50->datum;
    EXPECT_EQ(PasTranslacioAlHub, d.PasAlHub);
    EXPECT_EQ(PasTranslacioDesDelHub, d.PasDesDelHub);
    EXPECT_EQ(-87, d.AlHub.DELTA_X);
    EXPECT_EQ(-121, d.AlHub.DELTA_Z);
    // With translations alone the scale stays 0 and not 1. It means that no scale was given and
    // must not be used as a factor.
    EXPECT_EQ(0, d.AlHub.ESCALAT);
    EXPECT_EQ(8, d.AlHub.S_DELTA_Y);
    EXPECT_EQ(98, d.DesDelHub.DELTA_Y);
    EXPECT_EQ(PRECISIO_DATUM_ABSENT, d.DesDelHub.S_DELTA_X);
    EXPECT_EQ(85u, d.N_SAT);
    EXPECT_EQ(GeodesiquesAGeocentriques, d.PasGeodesiquesAGeocentriques);
    // Seven parameters: rotations to radians, scale to a factor.
    SR p7 = Crea("UTM-30N-PS");
    const PARAMETRES_DATUM &h = p7->datum.AlHub;
    EXPECT_EQ(PasHelmertAlHub, p7->datum.PasAlHub);
    EXPECT_EQ(PasHelmertDesDelHub, p7->datum.PasDesDelHub);
    // The table gives arc seconds: -1.2 becomes about -5.818e-6 radians.
    EXPECT_DOUBLE_EQ(-1.2 * SEGON, h.OMEGA);
    EXPECT_EQ(0, h.FI);
    EXPECT_DOUBLE_EQ(0.156 * SEGON, h.KAPPA);
    EXPECT_DOUBLE_EQ(1 + 1.2e-6, h.ESCALAT);
    // The reverse scale comes from changing the sign of the 1.2 parts per million, not from
    // dividing 1 by the forward factor. The two differ by about 1.4e-12, which this comparison
    // would notice.
    EXPECT_DOUBLE_EQ(1 - 1.2e-6, p7->datum.DesDelHub.ESCALAT);
    EXPECT_DOUBLE_EQ(1.2 * SEGON, p7->datum.DesDelHub.OMEGA);
}

TEST_F(SistRefTest, EllipsoidesIncompletsOAbsents)
{
    UsaTaulesProves();
    SR sense_eix = Crea("Ellip-NoAxis");
    ASSERT_NE(nullptr, sense_eix.get());
    // The expected figures, 6378388 and 297, are the same as those of International 1924, and no
    // message goes with them.
    EXPECT_EQ(6378388.0, sense_eix->ellipsoide.a);
    EXPECT_EQ(297.0, sense_eix->ellipsoide.InvF);
    // An axis without a flattening is taken as a sphere: b equals a, both eccentricities are zero,
    // and the datum gets the sphere versions of the geocentric steps.
    SR esfera = Crea("Ellip-AxisOnly");
    EXPECT_EQ(6400000.0, esfera->ellipsoide.a);
    EXPECT_EQ(0.0, esfera->ellipsoide.InvF);
    EXPECT_EQ(6400000.0, esfera->ellipsoide.b);
    EXPECT_EQ(0.0, esfera->ellipsoide.e2);
    EXPECT_EQ(0.0, esfera->ellipsoide.ep2);
    EXPECT_EQ(GeodesiquesAGeocentriquesEsfera, esfera->datum.PasGeodesiquesAGeocentriques);
    EXPECT_EQ(GeocentriquesAGeodesiquesEsfera, esfera->datum.PasGeocentriquesAGeodesiques);
    EXPECT_TRUE(TextsCaixes().empty());
    // A row the table lacks: the identifier alone, and the messages.
    SR absent = Crea("Ellip-Missing");
    ASSERT_NE(nullptr, absent.get());
    EXPECT_STREQ("Nowhere 2000", absent->ellipsoide.ID_ELLIP);
    // The object is still returned, with its semi-major axis at zero, so a valid pointer does not
    // mean a known ellipsoid.
    EXPECT_EQ(0.0, absent->ellipsoide.a);
    // Both sentences go into one box joined by a line break, so a single entry is expected in the
    // recorder.
    std::string esperat = Format(msg_general::s_no_trobat_taula_s, Text(msg_general::T_Identificador_ellipsoide).c_str(), "ellip.dbf") + "\n" + Format(msg_general::Reviseu_taula_s, "ellip.dbf");
    EXPECT_EQ(std::vector<std::string>{esperat}, TextsCaixes());
    // The shipped sphere has no flattening in its row.
    UsaTaules(KX_DATA_DIR);
    // Changing the table directory affects the objects created from here on; those already made
    // keep their values.
    SR esfera_instal_lada = Crea("lat/long-Sphere");
    EXPECT_EQ(6371000.0, esfera_instal_lada->ellipsoide.b);
    EXPECT_STREQ("deg", esfera_instal_lada->projeccio.UnitatsSistema) << "blank units: the projection's";
}

TEST_F(SistRefTest, DescripcionsDeMissatgesALesTaules)
{
    UsaTaulesProves();
    SR sr = Crea("Datum-STB");
    ASSERT_NE(nullptr, sr.get());
    // A description can be given in the tables as a message number. The object then holds the text
    // of the message and, beside it, the number it came from, here 1585.
    EXPECT_EQ(Text(msg_general::Reviseu_taula_s), sr->DESCGEODES);
    EXPECT_EQ(1585, sr->NumDESCGEODES);
    EXPECT_EQ(Text(msg_general::Parametre_s_taula_s_no_projeccio), sr->datum.LLOCS);
    EXPECT_EQ(1583, sr->datum.NumLLOCS);
    EXPECT_STREQ("Fixture", sr->datum.SRC);
    EXPECT_EQ(7u, sr->datum.N_SAT);
}

// Two failures with the same message but different rules. A system without a projection is
// reported on request and named by its own identifier; an unregistered projection is reported in
// any case and named by the projection.
TEST_F(SistRefTest, SistemesSenseProjeccioOAmbUnaDesconeguda)
{
    UsaTaulesProves();
    EXPECT_EQ(nullptr, Crea("NoPrj").get());
    EXPECT_TRUE(TextsCaixes().empty()) << "silent without flag bit 0";
    EXPECT_EQ(nullptr, Crea("NoPrj", CREA_SR_INFORMA).get());
    EXPECT_EQ(std::vector<std::string>{Format(msg_general::Projeccio_s_desconeguda, "NoPrj")}, TextsCaixes());
    // Emptied between cases because each expectation compares the whole list of boxes.
    KxGravadoraBuida();
    EXPECT_EQ(nullptr, Crea("BadPrj").get());
    EXPECT_EQ(std::vector<std::string>{Format(msg_general::Projeccio_s_desconeguda, "Foo")}, TextsCaixes())
        << "shown regardless of the flags";
    KxGravadoraBuida();
    // An identifier absent from the tables ends like a row without a projection, with the
    // identifier in the message.
    EXPECT_EQ(nullptr, Crea("Unknown-System", CREA_SR_INFORMA).get());
    EXPECT_EQ(std::vector<std::string>{Format(msg_general::Projeccio_s_desconeguda, "Unknown-System")}, TextsCaixes());
}

TEST_F(SistRefTest, FilesDeParametresQueSobrenOQueFalten)
{
    UsaTaulesProves();
    SR tm = Crea("TM-3E-ETRS89");
    ASSERT_NE(nullptr, tm.get());
    // The surplus row is reported before the missing one, and the comparison below fixes that
    // order.
    std::string sobra = Format(msg_general::Parametre_s_taula_s_no_projeccio, "k_extra", "parprj.dbf") + "\n" + Format(msg_general::Reviseu_taula_s, "parprj.dbf");
    std::string falta = Format(msg_general::s_no_trobat_taula_s, "fals_nord", "parprj.dbf") + "\n" + Format(msg_general::Reviseu_taula_s, "parprj.dbf");
    EXPECT_EQ((std::vector<std::string>{sobra, falta}), TextsCaixes());
    // The build goes on: values from the value set, the missing row's parameter marked.
    EXPECT_EQ(PARAMETRE_SENSE_FILA_PARPRJ, tm->projeccio.PARAMETRES[PAR_TM_FALS_NORD].estat);
    EXPECT_EQ(nullptr, tm->projeccio.PARAMETRES[PAR_TM_FALS_NORD].DESCPARPRJ);
    EXPECT_EQ(0, tm->projeccio.PARAMETRES[PAR_TM_LAMBDA_0].estat);
    // Values come from the value set, converted from 3 degrees to radians, so a fault in the
    // descriptive rows does not touch them.
    EXPECT_DOUBLE_EQ(3 * G, Parametre(tm.get(), "lambda_0"));
    EXPECT_EQ(500000, Parametre(tm.get(), "fals_est"));
    EXPECT_NE(nullptr, tm->projeccio.ProjeccioDirecta);
    // A default that is not a number leaves the code default, silently.
    KxGravadoraBuida();
    SR utm = Crea("UTM-31N-WGS84");
    // The fixture's default for this parameter cannot be read as a number, so the 0.9996 set in
    // the code remains.
    EXPECT_EQ(0.9996, Parametre(utm.get(), "c_tissot"));
    EXPECT_TRUE(TextsCaixes().empty());
}

// UTM is replaced by the Transverse Mercator with the same meaning: its three parameters become
// five, and the functions change with them.
TEST_F(SistRefTest, ReescripturaUTMComTransversaMercator)
{
    SR sr = Crea("UTM-31S-WGS84", CREA_SR_UTM_COM_TRANSVERSA);
    ASSERT_NE(nullptr, sr.get());
    const PROJECCIO_SR &p = sr->projeccio;
    EXPECT_STREQ("Transverse_Mercator", p.ID_PRJ);
    ASSERT_EQ(5u, p.N_PARAMETRES);
    // The central meridian of a zone is 6 * zone - 183 degrees: 6 * 31 - 183 = 3.
    EXPECT_DOUBLE_EQ(3 * G, Parametre(sr.get(), "lambda_0"));
    EXPECT_EQ(0, Parametre(sr.get(), "fi_0"));
    EXPECT_EQ(0.9996, Parametre(sr.get(), "c_tissot"));
    EXPECT_EQ(500000, Parametre(sr.get(), "fals_est"));
    // The southern hemisphere turns into a false northing of ten million metres; a northern zone
    // has 0.
    EXPECT_EQ(10000000, Parametre(sr.get(), "fals_nord"));
    // The texts, units and ISO names come from the parameter rows of the Transverse Mercator,
    // since UTM has no such parameters.
    EXPECT_STREQ("Longitude of the central meridian", p.PARAMETRES[0].DESCPARPRJ);
    EXPECT_STREQ("deg", p.PARAMETRES[0].UNITATS);
    EXPECT_STREQ("falseNorthing", p.PARAMETRES[4].N_ISO19115);
    for (uint32_t i = 0; i < 5; i++)
        EXPECT_EQ(0, p.PARAMETRES[i].estat);
    // Description, units, section and properties stay the UTM row's.
    EXPECT_STREQ("Universal Transverse Mercator", p.DESC_PRJ);
    EXPECT_STREQ("UTM:31S", p.ID_VALPRJ);
    // The set-up and writing functions must change along with the name, or the new parameters
    // would be handled by the code for UTM.
    EXPECT_EQ(PROJECCIO_TRANSVERSA_MERCATOR.PreparaProjeccio, p.PreparaProjeccio);
    EXPECT_EQ(PROJECCIO_TRANSVERSA_MERCATOR.EscriuParametresProjeccio, p.EscriuParametresProjeccio);
    EXPECT_EQ(ProjeccioDirectaTransversaMercator, p.ProjeccioDirecta);
    EXPECT_TRUE(TextsCaixes().empty());

    // Both forms project alike near the central meridian.
    SR utm = Crea("UTM-31S-WGS84");
    // Longitude comes first, then latitude, both in radians. The point lies half a degree from the
    // central meridian and in the south, so the false northing takes part in the check.
    PUNT_3D g = {2.5 * G, -35 * G, 0}, a, b;
    // The destination comes before the source in the arguments.
    utm->projeccio.ProjeccioDirecta(utm.get(), &a, &g);
    sr->projeccio.ProjeccioDirecta(sr.get(), &b, &g);
    // The two systems use different forward functions, so agreement is asked to a millimetre and
    // not exactly.
    EXPECT_NEAR(a.x, b.x, 1e-3);
    EXPECT_NEAR(a.y, b.y, 1e-3);

    // Only the exact name "UTM" is rewritten.
    UsaTaulesProves();
    SR minuscules = Crea("UTM-lower", CREA_SR_UTM_COM_TRANSVERSA);
    ASSERT_NE(nullptr, minuscules.get());
    // The registry finds the projection without regard to case, but the rewrite compares the name
    // exactly, so this system stays UTM with its own set-up.
    EXPECT_STREQ("utm", minuscules->projeccio.ID_PRJ);
    EXPECT_EQ(PROJECCIO_UTM.PreparaProjeccio, minuscules->projeccio.PreparaProjeccio);
}

// An automatic zone has to be settled before the rewrite, because the Transverse Mercator stores a
// central meridian and a false northing, not a zone.
TEST_F(SistRefTest, ReescripturaUTMAutomaticaResolDeLaRegio)
{
    // The bounds go in the order west, east, south, north. From 2.4 to 3.4 degrees lies within
    // zone 31, which spans 0 to 6, and the latitudes are southern.
    ENVOLUPANT sud = {2.4 * G, 3.4 * G, -41 * G, -39 * G};
    SR sr = Crea("UTM-auto-WGS84", CREA_SR_UTM_COM_TRANSVERSA, nullptr, &sud);
    ASSERT_NE(nullptr, sr.get());
    EXPECT_DOUBLE_EQ(3 * G, Parametre(sr.get(), "lambda_0"));
    EXPECT_EQ(10000000, Parametre(sr.get(), "fals_nord"));
    EXPECT_EQ(sud.MinX, sr->projeccio.ENV_INTERES.MinX);
    // Without a region: zone 31, north, as the UTM set-up decides.
    SR buida = Crea("UTM-auto-WGS84", CREA_SR_UTM_COM_TRANSVERSA);
    EXPECT_DOUBLE_EQ(3 * G, Parametre(buida.get(), "lambda_0"));
    EXPECT_EQ(0, Parametre(buida.get(), "fals_nord"));
    // The same system without the rewrite resolves it in its set-up.
    ENVOLUPANT oest = {-8 * G, -7 * G, 40 * G, 41 * G};
    SR utm = Crea("UTM-auto-WGS84", 0, nullptr, &oest);
    EXPECT_EQ(29, Parametre(utm.get(), "zone"));
    EXPECT_EQ(0, Parametre(utm.get(), "hemisphere"));
    EXPECT_TRUE(TextsCaixes().empty());
}

// The factor is the size of the system unit in projection units, 1000 for kilometres over metres.
// Input is multiplied by it and output divided, so the projection itself works in its own unit.
TEST_F(SistRefTest, UnitatsDelSistemaIDeLaProjeccio)
{
    SR km = Crea("UTM-31N-ETRS89-km");
    ASSERT_NE(nullptr, km.get());
    EXPECT_STREQ("km", km->projeccio.UnitatsSistema);
    EXPECT_STREQ("m", km->projeccio.UnitatsProjeccio);
    EXPECT_EQ(1000.0, km->projeccio.FACTOR_UNITATS);
    EXPECT_EQ(0.001, km->projeccio.INV_FACTOR_UNITATS);
    EXPECT_EQ(PasUnitatsMultiplica, km->projeccio.PasUnitatsEntrada);
    EXPECT_EQ(PasUnitatsDivideix, km->projeccio.PasUnitatsSortida);
    PUNT_3D p = {400, 4600, 0.5}, q;
    km->projeccio.PasUnitatsEntrada(km.get(), &q, &p);
    EXPECT_EQ(400000, q.x);
    EXPECT_EQ(4600000, q.y);
    // The height is scaled along with the plane coordinates: 0.5 becomes 500.
    EXPECT_EQ(500, q.z);
    // Blank units of the row: the projection's.
    SR m = Crea("UTM-31N-ETRS89");
    EXPECT_STREQ("m", m->projeccio.UnitatsSistema);
    EXPECT_EQ(PasIdentitat, m->projeccio.PasUnitatsSortida);
}

// Every part of this system, from the value set to the ellipsoid, comes from the user tables.
TEST_F(SistRefTest, SistemaDeLUsuari)
{
    PosaTaulesUsuari();
    SR sr = Crea("USER-TM");
    ASSERT_NE(nullptr, sr.get());
    EXPECT_DOUBLE_EQ(1.5 * G, Parametre(sr.get(), "lambda_0"));
    EXPECT_EQ(0.9999, Parametre(sr.get(), "c_tissot"));
    EXPECT_EQ(100000, Parametre(sr.get(), "fals_est"));
    EXPECT_STREQ("User value set", sr->projeccio.descriptor);
    EXPECT_STREQ("U-GROUP", sr->datum.ID_GRUP);
    EXPECT_EQ(10, sr->datum.AlHub.DELTA_X);
    EXPECT_EQ(0, sr->datum.DesDelHub.DELTA_X) << "no reverse fields in the user table";
    // Three translations choose the translation step, as with a datum of the master tables.
    EXPECT_EQ(PasTranslacioAlHub, sr->datum.PasAlHub);
    EXPECT_EQ(3u, sr->datum.N_SAT);
    EXPECT_STREQ("U-Ellip", sr->ellipsoide.ID_ELLIP);
    EXPECT_EQ(6378000.0, sr->ellipsoide.a);
    EXPECT_EQ(300.0, sr->ellipsoide.InvF);
    // A key of both files is the master's.
    SR mestre = Crea("UTM-31N-ETRS89");
    EXPECT_STREQ("UTM zone 31N, ETRS89", mestre->DESCGEODES);
    EXPECT_EQ(31, Parametre(mestre.get(), "zone"));
    EXPECT_TRUE(TextsCaixes().empty());
}

TEST_F(SistRefTest, SistemaDefinitDinsUnREL)
{
    // Keys have the form table.field, and the values of the value set carry the prefix
    // Parameter0_. Anything not defined here, such as the datum ED50-7P, is still looked up in the
    // tables.
    std::string rel = EscriuRel("capaI.rel", "geodes.ID_GEODES=REL-TM\n"
                                             "geodes.DESCGEODES=Defined in the rel\n"
                                             "geodes.ID_PRJ=Transverse_Mercator\n"
                                             "geodes.ID_VALPRJ=REL\n"
                                             "geodes.ID_DATUM=ED50-7P\n"
                                             "valprj.Parameter0_lambda_0=-4.5\n"
                                             "valprj.Parameter0_c_tissot=0.9998\n"
                                             "valprj.Parameter0_fals_est=250000\n"
                                             "valprj.Parameter0_descriptor=From the rel\n");
    // With a null identifier the system is taken from the file, its name included.
    SR sr = Crea(nullptr, CREA_SR_INFORMA, rel.c_str());
    ASSERT_NE(nullptr, sr.get());
    EXPECT_STREQ("REL-TM", sr->ID_GEODES);
    EXPECT_STREQ("Defined in the rel", sr->DESCGEODES);
    // The value set identifier is put together from the projection name and the file's own
    // ID_VALPRJ.
    EXPECT_STREQ("Transverse_Mercator:REL", sr->projeccio.ID_VALPRJ);
    EXPECT_STREQ("From the rel", sr->projeccio.descriptor);
    EXPECT_DOUBLE_EQ(-4.5 * G, Parametre(sr.get(), "lambda_0"));
    EXPECT_EQ(0.9998, Parametre(sr.get(), "c_tissot"));
    EXPECT_EQ(250000, Parametre(sr.get(), "fals_est"));
    // A parameter the file does not mention keeps its default, here 0.
    EXPECT_EQ(0, Parametre(sr.get(), "fals_nord"));
    EXPECT_STREQ("International 1924", sr->ellipsoide.ID_ELLIP);
    EXPECT_EQ(PasHelmertAlHub, sr->datum.PasAlHub);
    EXPECT_TRUE(TextsCaixes().empty());
    // Without tables and without a .rel: message 3 naming both files.
    UsaTaules(dir / "cap");
    KxGravadoraBuida();
    EXPECT_EQ(nullptr, Crea("UTM-31N-ETRS89", CREA_SR_INFORMA).get());
    std::vector<std::string> caixes = TextsCaixes();
    // An ASSERT, because back() on an empty list is undefined.
    ASSERT_FALSE(caixes.empty());
    std::string noms = std::string("m_geodes.dbf ") + Text(msg_general::T_o) + " u_geodes.dbf";
    // The last box is the one compared, which leaves room for others before it.
    EXPECT_EQ(Format(msg_general::No_puc_obrir_s, noms.c_str()), caixes.back());
}

// A file has one value per key, while a projection's parameters are read as occurrences 0, 1, 2
// and so on until none is left. If the file answered beyond the first occurrence, that walk would
// not end.
TEST_F(SistRefTest, UnRELNoPotAllargarUnRecorregutDeParametres)
{
    // No master rows for Mercator: the .rel's one key answers the first occurrence only.
    UsaTaulesProves();
    std::string rel = EscriuRel("capaI.rel", "parprj.ID_PARPRJ=lambda_0\nparprj.DESCPARPRJ=From the rel\n");
    char b[256];
    ObreTaulaSistRef(TAULA_SR_PARPRJ);
    EXPECT_STREQ("lambda_0", LlegeixCampSistRef(b, 255, "ID_PARPRJ", "Mercator", 0, TAULA_SR_PARPRJ, nullptr,
                                                rel.c_str(), CERCA_SR_MESTRE));
    EXPECT_EQ(nullptr, LlegeixCampSistRef(b, 255, "ID_PARPRJ", "Mercator", 1, TAULA_SR_PARPRJ, nullptr,
                                          rel.c_str(), CERCA_SR_MESTRE));
    // The walk of the parameters ends: its first row named from the .rel, the others reported.
    PROJECCIO_SR prj{};
    strcpy(prj.ID_PRJ, "Mercator");
    const ENTRADA_REGISTRE_PROJECCIO *e = CercaProjeccioRegistre("Mercator");
    // The return is 0 even though rows are missing; the gaps show in the state of the parameters
    // and in the boxes.
    ASSERT_EQ(0, OmpleParametresProjeccio(&prj, e->DonaNParametresProjeccio, e->DonaNomParametreProjeccio,
                                          rel.c_str()));
    ASSERT_EQ(4u, prj.N_PARAMETRES);
    EXPECT_EQ(0, prj.PARAMETRES[0].estat);
    EXPECT_STREQ("From the rel", prj.PARAMETRES[0].DESCPARPRJ);
    EXPECT_EQ(PARAMETRE_SENSE_FILA_PARPRJ, prj.PARAMETRES[1].estat);
    // Four parameters less the one named by the file leave three boxes.
    EXPECT_EQ(3u, TextsCaixes().size());
    // Releases what the structure owns; the structure itself is a local variable.
    AlliberaProjeccioSR(&prj);
}

TEST_F(SistRefTest, CopiaIndependentAmbEllipsoideDelDatum)
{
    UsaTaulesProves();
    SR font = Crea("TM-3E-WGS84-GRS80");
    ASSERT_NE(nullptr, font.get());
    EXPECT_STREQ("GRS 1980", font->ellipsoide.ID_ELLIP);
    // The projection works on GRS 1980 while the datum has WGS 1984, so the datum needs an
    // ellipsoid block of its own.
    ASSERT_NE(&font->ellipsoide, font->datum.ellipsoide);
    EXPECT_STREQ("WGS 1984", font->datum.ellipsoide->ID_ELLIP);
    SISTEMA_REFERENCIA *copia = static_cast<SISTEMA_REFERENCIA *>(calloc(1, sizeof(SISTEMA_REFERENCIA)));
    ASSERT_EQ(0, CopiaSistemaReferencia(copia, font.get()));
    // Different addresses show that the blocks were duplicated and that the two objects can be
    // released separately.
    EXPECT_NE(font->datum.ellipsoide, copia->datum.ellipsoide);
    EXPECT_NE(font->DESCGEODES, copia->DESCGEODES);
    EXPECT_NE(font->projeccio.PARAMETRES, copia->projeccio.PARAMETRES);
    EXPECT_NE(font->projeccio.CONSTANTS, copia->projeccio.CONSTANTS);
    // The source is released before the copy is used, so memory shared between them would show up
    // in the checks below.
    font.reset();
    // The copy lives on alone, and is not set up again.
    EXPECT_STREQ("WGS 1984", copia->datum.ellipsoide->ID_ELLIP);
    EXPECT_DOUBLE_EQ(3 * G, Parametre(copia, "lambda_0"));
    PUNT_3D g = {3 * G, 0, 0}, p;
    copia->projeccio.ProjeccioDirecta(copia, &p, &g);
    // On the central meridian at the equator the easting is just the false easting, 500000.
    EXPECT_NEAR(500000, p.x, 1e-6);
    AlliberaSistemaReferencia(copia);

    // A system on its own ellipsoid: the copy's datum points at the copy's.
    UsaTaules(KX_DATA_DIR);
    SR simple = Crea("UTM-31N-ETRS89");
    SISTEMA_REFERENCIA *c2 = static_cast<SISTEMA_REFERENCIA *>(calloc(1, sizeof(SISTEMA_REFERENCIA)));
    ASSERT_EQ(0, CopiaSistemaReferencia(c2, simple.get()));
    // Copying the pointer as it stands would leave the datum tied to the source's ellipsoid, which
    // goes away with the source. It has to be redirected to the one inside the copy.
    EXPECT_EQ(&c2->ellipsoide, c2->datum.ellipsoide);
    AlliberaSistemaReferencia(c2);
    // Releasing a null system is allowed and does nothing.
    AlliberaSistemaReferencia(nullptr);
}

// Zero marks an unknown value, and the function fills in through the pointers what the others
// determine.
TEST_F(SistRefTest, CompletaEllipsoide)
{
    double a = 6378137, b = 0, inv_f = 298.257223563;
    CompletaEllipsoide(&a, &b, &inv_f);
    EXPECT_NEAR(6356752.314245, b, 1e-6);
    a = 6378137, b = 6356752.314245, inv_f = 0;
    CompletaEllipsoide(&a, &b, &inv_f);
    // With both axes known, 1/f = a / (a - b) = 6378137 / 21384.685755 = 298.257223563.
    EXPECT_NEAR(298.257223563, inv_f, 1e-6);
    a = 6371000, b = 6371000, inv_f = 0;
    CompletaEllipsoide(&a, &b, &inv_f);
    // Equal axes would make that division one by zero, so the inverse flattening stays at 0, the
    // mark of a sphere.
    EXPECT_EQ(0, inv_f);
    a = 6371000, b = 0, inv_f = 0;
    CompletaEllipsoide(&a, &b, &inv_f);
    // With the semi-major axis alone a sphere is assumed and b takes the same value.
    EXPECT_EQ(6371000, b);
    EXPECT_EQ(0, inv_f);
}
