// The projection registry: names, parameter lists with their code defaults, operations handed
// out, and the reading of parameter values (UTM zone and hemisphere included).
#include "messages/general.h"
#include "refsys/lat_long.h"
#include "refsys/projection_formulas.h"
#include "refsys/projection_registry.h"
#include "refsys/transverse_mercator.h"
#include "refsys_fixture.h"

#include <cmath>

using namespace kxsr;

// The search ignores case but wants the whole name: a prefix such as "Sinus", a name with a suffix
// and the empty string all give null.
TEST(RegistreProjeccions, NomsSenseMajusculesIComplets)
{
    ASSERT_NE(nullptr, CercaProjeccioRegistre("SINUSOIDAL"));
    EXPECT_STREQ("Sinusoidal", CercaProjeccioRegistre("SINUSOIDAL")->nom);
    EXPECT_EQ(nullptr, CercaProjeccioRegistre("Sinus"));
    EXPECT_EQ(nullptr, CercaProjeccioRegistre("Transverse_Mercator_2"));
    EXPECT_EQ(nullptr, CercaProjeccioRegistre(""));
    // Pins positions as well as names. Index 14 is the fifteenth entry, so a projection inserted
    // before it breaks this check.
    EXPECT_STREQ("lat/long", REGISTRE_PROJECCIONS[0]->nom);
    EXPECT_STREQ("Conic_Equidistant", REGISTRE_PROJECCIONS[14]->nom);
}

TEST(RegistreProjeccions, ParametresIValorsPerDefecte)
{
    // Each row gives the expected parameter count, the index to ask for, and the name and code
    // default at that index. A null name marks a projection without parameters.
    struct
    {
        const char *projeccio;
        uint32_t n;
        uint32_t index;
        const char *nom;
        double defecte;
    } casos[] = {
        {"lat/long", 0, 0, nullptr, 0},
        {"Sinusoidal", 1, 0, "lambda_0", 0},
        {"Azimuthal_Equidistant", 4, 1, "fi_1", 90},
        {"Lambert_Azimuthal_Equal_Area", 4, 3, "fals_nord", 0},
        {"Lambert_Conformal_Conic", 6, 3, "fi_2", 45},
        {"UTM", 3, 0, "c_tissot", 0.9996},
        {"UTM", 3, 1, "zone", 31},
        {"Cylindrical_Equidistant", 2, 1, "fi_1", 90},
        {"Cylindrical_Equal_Area", 4, 1, "fi_1", 0},
        {"Goode_Homolosine", 1, 0, "interrup", 1},
        {"Mercator", 4, 2, "fals_est", 0},
        {"Transverse_Mercator", 5, 2, "c_tissot", 1},
        {"Albers_Equal_Area_Conic", 6, 2, "fi_1", 0},
        {"Oblique_Mercator", 6, 2, "azimuth_c", 0},
        {"Geostationary", 1, 0, "lambda_0", 0},
        {"Conic_Equidistant", 6, 2, "fi_1", 33},
    };
    for (auto &c : casos)
    {
        const ENTRADA_REGISTRE_PROJECCIO *e = CercaProjeccioRegistre(c.projeccio);
        ASSERT_NE(nullptr, e) << c.projeccio;
        EXPECT_EQ(c.n, e->DonaNParametresProjeccio()) << c.projeccio;
        // No default in the table is -7, so finding it afterwards proves that the call wrote
        // nothing.
        double defecte = -7;
        const char *nom = e->DonaNomParametreProjeccio(&defecte, c.index);
        // With a count of 0, index 0 is already past the end, so the name is null and there is no
        // default to compare.
        if (!c.nom)
        {
            EXPECT_EQ(nullptr, nom);
            continue;
        }
        EXPECT_STREQ(c.nom, nom) << c.projeccio;
        EXPECT_EQ(c.defecte, defecte) << c.projeccio;
        // Past the count: null, the default untouched.
        defecte = -7;
        EXPECT_EQ(nullptr, e->DonaNomParametreProjeccio(&defecte, c.n)) << c.projeccio;
        EXPECT_EQ(-7, defecte);
    }
}

TEST(RegistreProjeccions, OperacionsLliurades)
{
    PROJECCIO_SR prj{};
    strcpy(prj.ID_PRJ, "transverse_mercator");
    FUNCIO_N_PARAMETRES_PROJECCIO n = nullptr;
    FUNCIO_NOM_PARAMETRE_PROJECCIO nom = nullptr;
    ASSERT_EQ(0, AssignaFuncionsProjeccio(&prj, &n, &nom));
    EXPECT_EQ(PROJECCIO_TRANSVERSA_MERCATOR.PreparaProjeccio, prj.PreparaProjeccio);
    EXPECT_EQ(PROJECCIO_TRANSVERSA_MERCATOR.EscriuParametresProjeccio, prj.EscriuParametresProjeccio);
    EXPECT_EQ(nullptr, prj.ProjeccioDirecta) << "installed by the set-up only";
    // The returned function is called on the next line, so a null one has to stop the test here.
    ASSERT_NE(nullptr, n);
    EXPECT_EQ(5u, n());
    // The same record is used again: a second assignment must replace the operations of Transverse
    // Mercator with those of lat/long.
    strcpy(prj.ID_PRJ, "LAT/LONG");
    ASSERT_EQ(0, AssignaFuncionsProjeccio(&prj, &n, &nom));
    EXPECT_EQ(PROJECCIO_LAT_LONG.PreparaProjeccio, prj.PreparaProjeccio);
    PROJECCIO_SR desconeguda{};
    strcpy(desconeguda.ID_PRJ, "Foo");
    // An unknown identifier returns 1, and the zeroed record still has no set-up operation
    // afterwards.
    EXPECT_EQ(1, AssignaFuncionsProjeccio(&desconeguda, &n, &nom));
    EXPECT_EQ(nullptr, desconeguda.PreparaProjeccio);
}

TEST_F(SistRefTest, ValorsDeParametresDeText)
{
    PROJECCIO_SR utm{};
    // The lower-case identifier must still bring in the UTM rules for zone and hemisphere.
    strcpy(utm.ID_PRJ, "utm");
    PARAMETRE_PROJECCIO fus{}, hemisferi{}, escala{};
    strcpy(fus.ID_PARPRJ, "zone");
    strcpy(hemisferi.ID_PARPRJ, "hemisphere");
    strcpy(escala.ID_PARPRJ, "c_tissot");
    // The columns are the parameter, its text, the expected result, the value afterwards and the
    // name expected in the box. The value starts at 5, so a 5 beside a result of 1 means a refused
    // text left it alone. "AUTO" in either case gives -HUGE_VAL for zone and hemisphere. A bad
    // c_tissot is refused without a box.
    struct
    {
        PARAMETRE_PROJECCIO *parametre;
        const char *text;
        int resultat;
        double valor;
        const char *missatge;
    } casos[] = {
        {&fus, "0", 1, 5, "zone"},
        {&fus, "61", 1, 5, "zone"},
        {&fus, "60", 0, 60, nullptr},
        {&fus, "AUTO", 0, -HUGE_VAL, nullptr},
        {&fus, "0.5", 0, 0.5, nullptr},
        {&fus, "x", 1, 5, "zone"},
        {&hemisferi, "s", 0, 1, nullptr},
        {&hemisferi, "N", 0, 0, nullptr},
        {&hemisferi, "Auto", 0, -HUGE_VAL, nullptr},
        {&hemisferi, "sud", 1, 5, "hemisphere"},
        {&escala, "0.9996", 0, 0.9996, nullptr},
        {&escala, "abc", 1, 5, nullptr},
    };
    for (auto &c : casos)
    {
        // Empties the recorded boxes, so that TextsCaixes below holds only those of this case.
        KxGravadoraBuida();
        double valor = 5;
        EXPECT_EQ(c.resultat, LlegeixValorParametreProjeccio(&valor, c.text, &utm, c.parametre)) << c.text;
        EXPECT_EQ(c.valor, valor) << c.text;
        // Stays empty when no message is expected, so an unwanted box fails the comparison as
        // surely as a missing one.
        std::vector<std::string> esperat;
        if (c.missatge) esperat.push_back(Format(msg_general::Parametre_s_incorrecte, c.missatge));
        EXPECT_EQ(esperat, TextsCaixes()) << c.text;
    }
    // Another projection's "zone" is a plain number.
    PROJECCIO_SR tm{};
    strcpy(tm.ID_PRJ, "Transverse_Mercator");
    double valor = 5;
    // The parameter record is the one used for UTM; only the projection differs. 75 is now
    // accepted although UTM refuses 61, while "auto" is no number here and leaves the 75 in place.
    EXPECT_EQ(0, LlegeixValorParametreProjeccio(&valor, "75", &tm, &fus));
    EXPECT_EQ(75, valor);
    EXPECT_EQ(1, LlegeixValorParametreProjeccio(&valor, "auto", &tm, &fus));
    EXPECT_EQ(75, valor);
}
