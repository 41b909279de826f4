// Units of reference systems and of their projections, projection properties, and the measuring
// settings of the parameter file.
#include "messages/general.h"
#include "refsys_fixture.h"

using namespace kxsr;

TEST_F(SistRefTest, UnitatsDelSistemaODeLaSevaProjeccio)
{
    struct
    {
        const char *id;
        const char *unitats;
    } casos[] = {
        {"UTM-31N-ETRS89-km", "km"}, {"utm-31n-etrs89-KM", "km"}, {"UTM-31N-ETRS89", "m"},
        {"lat/long-Sphere", "deg"},  {"Unknown-System", "?"},
    };
    for (auto &c : casos)
    {
        char u[66] = "brossa";
        EXPECT_STREQ(c.unitats, DonaUnitatsSistRef(u, sizeof u, c.id, nullptr)) << c.id;
        EXPECT_STREQ(c.unitats, DonaUnitatsSistRefEstatic(c.id, nullptr)) << c.id;
    }
    char curt[2];
    EXPECT_STREQ("k", DonaUnitatsSistRef(curt, sizeof curt, "UTM-31N-ETRS89-km", nullptr));
    EXPECT_STREQ("m", DonaUnitatsProjeccio("UTM-31N-ETRS89-km"));
    EXPECT_STREQ("deg", DonaUnitatsProjeccio("lat/long-WGS84"));
    EXPECT_EQ(nullptr, DonaUnitatsProjeccio("Unknown-System"));
    EXPECT_EQ(nullptr, DonaUnitatsProjeccio(nullptr));
    std::string rel = EscriuRel("capaI.rel", "geodes.UNITATS=ft\n");
    EXPECT_STREQ("ft", DonaUnitatsSistRefEstatic("Unknown-System", rel.c_str()));
    EXPECT_TRUE(TextsCaixes().empty());
    UsaTaulesProves();
    EXPECT_EQ(nullptr, DonaUnitatsProjeccio("NoPrj"));
    EXPECT_EQ(nullptr, DonaUnitatsProjeccio("BadPrj")) << "a projection without a row";
}

TEST_F(SistRefTest, UnitatsSenseTaules)
{
    UsaTaules(dir / "cap");
    char u[66] = "brossa";
    std::string noms = std::string("m_geodes.dbf ") + Text(msg_general::T_o) + " u_geodes.dbf";
    for (int i = 0; i < 2; i++)
    {
        KxGravadoraBuida();
        EXPECT_STREQ("", DonaUnitatsSistRef(u, sizeof u, "UTM-31N-ETRS89", nullptr));
        std::vector<std::string> caixes = TextsCaixes();
        ASSERT_FALSE(caixes.empty());
        EXPECT_EQ(Format(msg_general::No_puc_obrir_s, noms.c_str()), caixes.back()) << "every time it is asked";
    }
    // A .rel is enough.
    std::string rel = EscriuRel("capaI.rel", "geodes.UNITATS=km\n");
    KxGravadoraBuida();
    EXPECT_STREQ("km", DonaUnitatsSistRef(u, sizeof u, "x", rel.c_str()));
}

TEST_F(SistRefTest, PropietatsDeLaProjeccio)
{
    EXPECT_EQ(3, DonaPropietatProjeccio("UTM-31N-ETRS89", PROPIETAT_PRJ_CONFORME));
    EXPECT_EQ(0, DonaPropietatProjeccio("UTM-31N-ETRS89", PROPIETAT_PRJ_EQUIVALENT));
    EXPECT_EQ(3, DonaPropietatProjeccio("Lambert_Azimuthal_Equal_Area-ETRS89", PROPIETAT_PRJ_EQUIVALENT));
    EXPECT_EQ(1, DonaPropietatProjeccio("Sinusoidal-Sphere", PROPIETAT_PRJ_EQUIDISTANT));
    EXPECT_EQ(99, DonaPropietatProjeccio("Unknown-System", PROPIETAT_PRJ_CONFORME));
    EXPECT_EQ(99, DonaPropietatProjeccio(nullptr, PROPIETAT_PRJ_CONFORME));
    // Property 4 reads no table at all: no message even without tables.
    UsaTaules(dir / "cap");
    EXPECT_EQ(99, DonaPropietatProjeccio("UTM-31N-ETRS89", 4));
    EXPECT_EQ(99, DonaPropietatProjeccio("UTM-31N-ETRS89", 0));
    EXPECT_TRUE(TextsCaixes().empty());
}

TEST_F(SistRefTest, SistemaDeReferenciaDeLaMetrica)
{
    char sr[MIDA_SIST_REF_METRICA], u[MIDA_UNITATS_METRICA];
    DonaSistRefMetricaPerDefecte(sr, u);
    EXPECT_STREQ("UTM-31N-ETRS89", sr);
    EXPECT_STREQ("m", u);
    EscriuText(dir / "KeraXon.par", "[Metrica]\nRefSystem=lat/long-WGS84\n");
    FITXER_PARAMETRES = strdup(Windows(dir / "KeraXon.par").c_str());
    DonaSistRefMetricaPerDefecte(sr, u);
    EXPECT_STREQ("lat/long-WGS84", sr);
    EXPECT_STREQ("m", u);
}

TEST_F(SistRefTest, CampsAmbMesuresEllipsoidals)
{
    EXPECT_TRUE(EsCampsAmbMesuresEllipsoidals()) << "no parameter file: the default";
    ReiniciaUnitatsSistRef();
    EscriuText(dir / "KeraXon.par", "[KSA]\nCampsAmbMesuresEllipsoidals=0\n");
    FITXER_PARAMETRES = strdup(Windows(dir / "KeraXon.par").c_str());
    EXPECT_FALSE(EsCampsAmbMesuresEllipsoidals());
    EXPECT_EQ(0, CAMPS_MESURES_ELLIPSOIDALS);
    // Read once per process.
    EscriuText(dir / "KeraXon.par", "[KSA]\nCampsAmbMesuresEllipsoidals=1\n");
    EXPECT_FALSE(EsCampsAmbMesuresEllipsoidals());
    ReiniciaUnitatsSistRef();
    EscriuText(dir / "Altre.par", "[KSA]\nAltres=0\n");
    free(FITXER_PARAMETRES);
    FITXER_PARAMETRES = strdup(Windows(dir / "Altre.par").c_str());
    EXPECT_TRUE(EsCampsAmbMesuresEllipsoidals()) << "absent: true";
}
