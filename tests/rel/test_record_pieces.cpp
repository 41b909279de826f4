/*
 * Exercises the pieces of a layer's metadata, mainly through one cycle: fill a structure that owns
 * heap memory, copy it, compare the two, change one side, release both. A copy must have equal
 * contents at different addresses and stay readable after its source is released. The Compara
 * functions give 0 for equal and 1 for different, while SonIgualsQualitats gives 1 for equal.
 * Releases are often repeated, because a release must leave its structure fit for a second call.
 * The SDE connection pool is shared state outside the descriptors.
 */
#include "helpers/rel_fixture.h"

#include "dbf/dbf_descriptors.h"
#include "img/extent.h"
#include "img/raster_bands.h"
#include "odbc/odbc_catalog.h"
#include "odbc/odbc_types.h"
#include "odbc/table_handle.h"
#include "rel/envelope_compare.h"
#include "general/multilingual_text.h"
#include "rel/layer_descriptor_sde.h"
#include "rel/layer_descriptor_sdo.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace kxrel;

namespace
{
class Peces : public RelTest
{
};

// Builds a quality tree of one parameter, one indicator and one measure with the value given. It
// is returned by value, so its nodes pass to the structure it is assigned to, which has to release
// them.
ARBRE_QUALITAT Arbre(const char *valor)
{
    ARBRE_QUALITAT a{};
    AfegeixMesuraQualitat(&a, "Positional accuracy", "Absolute horizontal accuracy", "RMS", 'F', valor, "m",
                          0, 0, false);
    return a;
}

// Each slot gets its own heap copy, to be released with AlliberaCadenaMultiidioma. Null stays null
// and does not become "", because the comparison tells the two apart; strdup cannot take null
// anyway.
CADENA_MULTIIDIOMA Cadena(const char *a, const char *b, const char *c, const char *d)
{
    CADENA_MULTIIDIOMA r{};
    const char *t[] = {a, b, c, d};
    for (int i = 0; i < 4; i++)
        r.text[i] = t[i] ? strdup(t[i]) : nullptr;
    return r;
}
} // namespace

TEST_F(Peces, MultilingualTexts)
{
    CADENA_MULTIIDIOMA a = Cadena("u", nullptr, "three", ""), b{};
    ASSERT_EQ(0, DuplicaCadenaMultiidioma(&b, &a));
    EXPECT_EQ(0, ComparaCadenaMultiidioma(&a, &b));
    EXPECT_NE(a.text[0], b.text[0]);
    EXPECT_EQ(nullptr, b.text[1]);
    // A slot whose source slot is null keeps what it held.
    CADENA_MULTIIDIOMA c = Cadena(nullptr, "kept", nullptr, nullptr);
    ASSERT_EQ(0, DuplicaCadenaMultiidioma(&c, &a));
    EXPECT_STREQ("u", c.text[0]);
    EXPECT_STREQ("kept", c.text[1]);
    // The copy into c is not equal to its source: slot 1 of a is null, so "kept" survives there.
    // DuplicaCadenaMultiidioma gives an equal copy only when the slots null in the source are null
    // in the target too.
    EXPECT_EQ(1, ComparaCadenaMultiidioma(&a, &c));
    AlliberaCadenaMultiidioma(&c);

    struct Cas
    {
        CADENA_MULTIIDIOMA x;
        int diferent;
    } casos[] = {
        {Cadena("u", nullptr, "three", ""), 0},
        {Cadena("U", nullptr, "three", ""), 1},
        {Cadena("u", "", "three", ""), 1},
        {Cadena("u", nullptr, "three", nullptr), 1},
    };
    for (Cas &cas : casos)
    {
        EXPECT_EQ(cas.diferent, ComparaCadenaMultiidioma(&a, &cas.x));
        AlliberaCadenaMultiidioma(&cas.x);
    }
    EXPECT_EQ(0, ComparaCadenaMultiidioma(nullptr, nullptr));
    EXPECT_EQ(1, ComparaCadenaMultiidioma(&a, nullptr));
    AlliberaCadenaMultiidioma(&a);
    AlliberaCadenaMultiidioma(&b);
    AlliberaCadenaMultiidioma(&b);
    AlliberaCadenaMultiidioma(nullptr);
}

TEST_F(Peces, EnvelopeComparison)
{
    // Infinities, NaN and values of about nv in size count as one class, equal to each other
    // whatever the sign: inf equals NaN and nv equals -nv. A member of that class differs from an
    // ordinary number, and 1e300 is still ordinary.
    const double inf = INFINITY, nan = NAN, eps = DBL_EPSILON, nv = 2.9e+301;
    struct Cas
    {
        double a, b;
        int diferent;
    } casos[] = {
        {1.0, 1.0 + 20 * eps, 0},
        {1.0, 1.0 + 30 * eps, 1},
        {nv, -nv, 0},
        {nv, nv * (1 + 10 * eps), 0},
        {inf, nan, 0},
        {-inf, nv, 0},
        {1e300, 1e300, 0},
        {1e300, -1e300, 1},
        {1e300, nv, 1},
        {0.0, 1e-300, 1},
        {0.0, -0.0, 0},
        {nan, 5.0, 1},
    };
    for (const Cas &c : casos)
    {
        ENVOLUPANT a{0, 1, 0, c.a}, b{0, 1, 0, c.b};
        EXPECT_EQ(c.diferent, ComparaEnvolupantsMD(&a, &b)) << c.a << " " << c.b;
        double ra[2] = {5, c.a}, rb[2] = {5, c.b};
        EXPECT_EQ(c.diferent, ComparaMinMaxMD(ra, rb)) << c.a << " " << c.b;
    }
    ENVOLUPANT buit;
    InicialitzaEnvolupantBuit(&buit);
    EXPECT_EQ(0, ComparaEnvolupantsMD(nullptr, nullptr));
    EXPECT_EQ(1, ComparaEnvolupantsMD(&buit, nullptr));
    EXPECT_EQ(0, ComparaEnvolupantsMD(&buit, &buit));
}

// Each member counts on its own, the first that differs decides, and the tolerance is relative
// with its bound included.
TEST_F(Peces, EnvelopeMembersAndToleranceBound)
{
    const double eps = DBL_EPSILON, nv = 2.9e+301;
    const ENVOLUPANT base{-10, 10, 100, 200};
    for (int membre = 0; membre < 4; membre++)
    {
        ENVOLUPANT b = base;
        // Steps through MinX, MaxX, MinY and MaxY by pointer, which needs them to stay consecutive
        // doubles in that order.
        double *v = &b.MinX + membre;
        *v += 1;
        EXPECT_EQ(1, ComparaEnvolupantsMD(&base, &b)) << membre;
        EXPECT_EQ(1, ComparaEnvolupantsMD(&b, &base)) << membre;
        *v = nv;
        EXPECT_EQ(1, ComparaEnvolupantsMD(&base, &b)) << membre;
        *v = (&base.MinX)[membre] * (1 + 10 * eps);
        // For MaxY the change is 200 * 10 * eps, about 2000 eps, yet it passes, since the
        // tolerance of 25 eps is scaled by the value.
        EXPECT_EQ(0, ComparaEnvolupantsMD(&base, &b)) << membre;
    }
    // Near 1 a gap of 25 eps is equal and one of 26 eps is not, with the same limit for negative
    // numbers. At 1e-300 a relative gap of 24 eps still passes.
    struct Cas
    {
        double a, b;
        int diferent;
    } casos[] = {
        {1.0, 1.0 + 25 * eps, 0},
        {1.0, 1.0 + 26 * eps, 1},
        {-1.0, -1.0 - 25 * eps, 0},
        {-1.0, -1.0 - 26 * eps, 1},
        {1e-300, 1e-300 * (1 + 24 * eps), 0},
        {-nv, NAN, 0},
        {-INFINITY, INFINITY, 0},
        {nv * (1 - 10 * eps), -nv, 0},
        {2.8e301, nv, 1},
    };
    for (const Cas &c : casos)
    {
        double ra[2] = {c.a, 0}, rb[2] = {c.b, 0};
        EXPECT_EQ(c.diferent, ComparaMinMaxMD(ra, rb)) << c.a << " " << c.b;
        EXPECT_EQ(c.diferent, ComparaMinMaxMD(rb, ra)) << c.a << " " << c.b;
    }
    double r[2] = {0, 1};
    EXPECT_EQ(0, ComparaMinMaxMD(nullptr, nullptr));
    EXPECT_EQ(1, ComparaMinMaxMD(r, nullptr));
    EXPECT_EQ(1, ComparaMinMaxMD(nullptr, r));
    double buit[2] = {nv, -nv}, altre_buit[2] = {NAN, INFINITY};
    EXPECT_EQ(0, ComparaMinMaxMD(buit, altre_buit));
    EXPECT_EQ(1, ComparaMinMaxMD(buit, r));
}

TEST_F(Peces, ExtentCopyComparisonAndRelease)
{
    AMBIT a{};
    a.EXTENT = {0, 10, 0, 20};
    a.toler_env = 0.5;
    a.transformacio[3] = 2;
    strcpy(a.GeographicIdentifierCode[1], "ES-CT");
    a.description = Cadena("extent", nullptr, nullptr, "alt");
    strcpy(a.CentreEscenaNominal, "centre");
    for (double &v : a.CartographicPrincipalPointOfSymmetry)
        v = 2.9e+301;
    InicialitzaEnvolupantBuit(&a.AmbitGlobal);
    a.nContentDate = 2;
    // The second element is the one filled, and later changed, so a copy or a comparison that
    // stopped after the first date would be caught. nContentDate must match the length allocated
    // here.
    a.ContentDate = static_cast<INTERVAL_DATES *>(calloc(2, sizeof(INTERVAL_DATES)));
    a.ContentDate[1].inici.any = 2020;
    a.QualitatTemporal = Arbre("1");
    a.NivellJerarquicQualitatTemporal = 3;

    AMBIT b{};
    ASSERT_EQ(0, CopiaAmbit(&b, &a));
    EXPECT_EQ(0, ComparaAmbits(&a, &b));
    EXPECT_NE(a.ContentDate, b.ContentDate);
    EXPECT_NE(a.description.text[0], b.description.text[0]);
    // The last level byte takes no part.
    b.NivellJerarquicQualitatTemporal = 0;
    EXPECT_EQ(0, ComparaAmbits(&a, &b));

    // Each function changes a single member of a fresh copy, so a result of 1 proves that this
    // member takes part in ComparaAmbits.
    struct Cas
    {
        const char *descripcio;
        void (*canvia)(AMBIT &);
    } casos[] = {
        {"envelope", [](AMBIT &x) { x.EXTENT.MaxY = 21; }},
        {"tolerance", [](AMBIT &x) { x.toler_env = 0.6; }},
        {"transform", [](AMBIT &x) { x.transformacio[7] = 1; }},
        {"code", [](AMBIT &x) { x.GeographicIdentifierCode[1][0] = 'F'; }},
        {"principal point", [](AMBIT &x) { x.CartographicPrincipalPointOfSymmetry[2] = 3; }},
        {"content dates", [](AMBIT &x) { x.ContentDate[1].inici.any = 2021; }},
        {"content date level", [](AMBIT &x) { x.NivellJerarquicContentDate = 1; }},
        {"quality", [](AMBIT &x) { x.QualitatTemporal.parametre[0].indicador[0].mesura[0].valor[0] = '2'; }},
    };
    for (const Cas &c : casos)
    {
        AMBIT d{};
        ASSERT_EQ(0, CopiaAmbit(&d, &a));
        c.canvia(d);
        EXPECT_EQ(1, ComparaAmbits(&a, &d)) << c.descripcio;
        AlliberaAmbit(&d);
    }
    EXPECT_EQ(1, ComparaAmbits(&a, nullptr));

    // Release resets the envelope to its empty value, zeroes the count and nulls the texts, while
    // plain values such as toler_env remain. The second call below therefore finds nothing to
    // free, and b, a deep copy, keeps its description.
    AlliberaAmbit(&a);
    EXPECT_EQ(2.9e+301, a.EXTENT.MinX);
    EXPECT_EQ(0u, a.nContentDate);
    EXPECT_EQ(nullptr, a.description.text[0]);
    EXPECT_EQ(0.5, a.toler_env); // what it does not own stays
    AlliberaAmbit(&a);
    EXPECT_STREQ("extent", b.description.text[0]);
    AlliberaAmbit(&b);
}

TEST_F(Peces, FieldDescriptorsCopyCompareAndReleaseTheirQuality)
{
    CAMP_BD_XP a, b, c;
    InicialitzaCampBDXP(&a);
    AssignaCampBDXP(&a, "HEIGHT", "Height", 'N', 8, 2, 1);
    a.ParametresQualitat = Arbre("0.25");
    InicialitzaCampBDXP(&b);
    ASSERT_EQ(0, CopiaCampBDXP(&b, &a));
    EXPECT_NE(a.ParametresQualitat.parametre, b.ParametresQualitat.parametre);
    // Equal trees at different addresses are equal; a different value is not.
    EXPECT_EQ(0, ComparaCampBDXP(&a, &b, 0));
    InicialitzaCampBDXP(&c);
    ASSERT_EQ(0, CopiaCampBDXP(&c, &a));
    strcpy(c.ParametresQualitat.parametre[0].indicador[0].mesura[0].valor, "0.5");
    EXPECT_EQ(1, ComparaCampBDXP(&a, &c, 0));
    EXPECT_EQ(0, ComparaCampBDXP(&a, &c, COMPARA_BDXP_ESTRUCTURA));
    AlliberaCampBDXP(&a);
    EXPECT_EQ(0u, a.ParametresQualitat.nParametres);
    AlliberaCampBDXP(&c);
    EXPECT_STREQ("0.25", b.ParametresQualitat.parametre[0].indicador[0].mesura[0].valor);
    BuidaCampBDXP(&b);
    EXPECT_EQ(0u, b.ParametresQualitat.nParametres);

    // A table whose fields carry trees, copied through the table handle.
    BASE_DADES_XP *bd = CreaBDXP(2);
    bd->Camp[1].ParametresQualitat = Arbre("7");
    TAULA_BD t, copia;
    // The handle takes over bd, which is not released on its own afterwards; AlliberaTaulaBD does
    // it through t.
    InicialitzaTaulaBD(&t, TAULA_BD_DBF, bd, RELACIO_N_1);
    t.alies = strdup("alias");
    // copia has not been initialised, so CopiaTaulaBD must not read or release what its target
    // holds.
    ASSERT_EQ(0, CopiaTaulaBD(&copia, &t));
    EXPECT_EQ(0, ComparaTaulaBD(&t, &copia, 0));
    ASSERT_NE(nullptr, DonaParametresQualitatCampBD(&copia, 1));
    EXPECT_EQ(
        1, SonIgualsQualitats(DonaParametresQualitatCampBD(&t, 1), DonaParametresQualitatCampBD(&copia, 1)));
    AlliberaTaulaBD(&t);
    EXPECT_EQ(TAULA_BD_BUIDA, t.tipus);
    EXPECT_EQ(nullptr, t.alies);
    AlliberaTaulaBD(&t);
    AlliberaTaulaBD(&copia);
}

TEST_F(Peces, ODBCFieldsReleaseTheirQuality)
{
    TAULA_ODBC t{};
    t.ncamps = 2;
    // calloc leaves unset members null or zero, so the first field, which has a name but no tree
    // or description, checks that release copes with fields partly filled.
    t.Camp = static_cast<CAMP_ODBC *>(calloc(2, sizeof(CAMP_ODBC)));
    t.Camp[0].nom = strdup("ID");
    t.Camp[1].nom = strdup("VALUE");
    t.Camp[1].ParametresQualitat = Arbre("3");
    t.Camp[1].descripcio.text[0] = strdup("value");
    AlliberaTaulaODBC(&t);
    EXPECT_EQ(nullptr, t.Camp);
}

TEST_F(Peces, TableHandles)
{
    // Flags 1 limits the comparison to structure: a changed alias then passes, while the relation
    // type still counts. NoEscriureAlREL is ignored even in the full comparison, and a REL name on
    // one side only is a difference.
    struct Cas
    {
        const char *descripcio;
        void (*canvia)(TAULA_BD &);
        uint8_t flags;
        int diferent;
    } casos[] = {
        {"alias", [](TAULA_BD &t) { t.alies[0] = 'X'; }, 0, 1},
        {"alias, structure only", [](TAULA_BD &t) { t.alies[0] = 'X'; }, 1, 0},
        {"REL name present on one side", [](TAULA_BD &t) { t.NomRel = strdup("x.rel"); }, 0, 1},
        {"relation type, structure only", [](TAULA_BD &t) { t.TipusRelacio = RELACIO_N_N; }, 1, 1},
        {"level byte", [](TAULA_BD &t) { t.NoEscriureAlREL = 2; }, 0, 0},
        {"kind", [](TAULA_BD &t) { t.tipus = TAULA_BD_ODBC; }, 0, 1},
    };
    for (const Cas &c : casos)
    {
        TAULA_BD a, b;
        InicialitzaTaulaBD(&a, TAULA_BD_DBF, CreaBDXP(1), RELACIO_1_1);
        a.alies = strdup("alias");
        ASSERT_EQ(0, CopiaTaulaBD(&b, &a));
        c.canvia(b);
        EXPECT_EQ(c.diferent, ComparaTaulaBD(&a, &b, c.flags)) << c.descripcio;
        // The "kind" case has relabelled a DBF handle as ODBC; the true kind is put back so that
        // the release treats taula as what it is.
        b.tipus = TAULA_BD_DBF;
        AlliberaTaulaBD(&a);
        AlliberaTaulaBD(&b);
    }
    EXPECT_TRUE(Caixes().empty());
    TAULA_BD a{};
    EXPECT_EQ(1, ComparaTaulaBD(&a, nullptr, 8));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ("Null bd_# pointer", Caixes()[0]);
    EXPECT_EQ(0u, DonaNCampsBD(&a));

    // Arrays of associated tables.
    TAULA_BD font[3];
    for (TAULA_BD &t : font)
        InicialitzaTaulaBD(&t, TAULA_BD_DBF, CreaBDXP(1), RELACIO_N_1);
    TAULA_BD *copies = nullptr;
    uint32_t n = 9;
    ASSERT_EQ(0, CopiaTaulesAssociades(&copies, &n, font, 3));
    EXPECT_EQ(3u, n);
    for (uint32_t i = 0; i < 3; i++)
    {
        EXPECT_EQ(0, ComparaTaulaBD(&font[i], &copies[i], 0));
        AlliberaTaulaBD(&copies[i]);
        AlliberaTaulaBD(&font[i]);
    }
    free(copies);
    // A band set is copied by the raster library.
    TAULA_BD bandes{}, desti{};
    ASSERT_NE(nullptr, CreaTaulaBDBandes(&bandes));
    KxGravadoraBuida();
    EXPECT_EQ(0, CopiaTaulaBD(&desti, &bandes));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_NE(bandes.taula, desti.taula);
    EXPECT_EQ(0, ComparaTaulaBD(&desti, &bandes, 0));
    AlliberaTaulaBD(&desti);
    AlliberaTaulaBD(&bandes);
}

TEST_F(Peces, OracleSpatialDescriptors)
{
    Toca("linkA.rel");
    CAPA_SDO a, b;
    InicialitzaCapaSDO(&a);
    EXPECT_EQ(-1, a.NRegistres);
    EXPECT_EQ(-2.9e+301, a.RangZ[1]);
    // FitxerTemporal marks who deletes the ".rel" on closing. DuplicaCapaSDO moves the mark, so a
    // goes from 1 to 0 and b ends with 1; the file then has one owner and closing the other
    // descriptor leaves it alone.
    a.FitxerTemporal = 1;
    strcpy(a.NomRel, Nom("linkA.rel").c_str());
    a.Taula = strdup("ROADS");
    a.NRegistres = 10;
    a.TaulaAtributs = CreaBDXP(2);
    InicialitzaCapaSDO(&b);
    ASSERT_EQ(0, DuplicaCapaSDO(&b, &a, 0));
    EXPECT_EQ(0, a.FitxerTemporal);
    EXPECT_EQ(1, b.FitxerTemporal);
    const uint8_t opcions = COMPARA_SDO_TAULA_ATRIBUTS;
    a.FitxerTemporal = 1;
    EXPECT_EQ(0, ComparaCapaSDO(&a, &b, &opcions));
    b.NRegistres = 11;
    EXPECT_EQ(0, ComparaCapaSDO(&a, &b, &opcions));
    const uint8_t amb_registres = COMPARA_SDO_NREGISTRES;
    EXPECT_EQ(1, ComparaCapaSDO(&a, &b, &amb_registres));
    // The mark was set again on a for the comparison; it is cleared so that only closing b removes
    // linkA.rel.
    a.FitxerTemporal = 0;
    TancaCapaSDO(&a);
    EXPECT_TRUE(fs::exists(dir / "linkA.rel"));
    TancaCapaSDO(&b);
    EXPECT_FALSE(fs::exists(dir / "linkA.rel"));
    TancaCapaSDO(&b);
    EXPECT_EQ(nullptr, b.Taula);
}

TEST_F(Peces, SDEDescriptorsAndThePool)
{
    CAPA_SDE a, b;
    InicialitzaCapaSDE(&a);
    EXPECT_EQ(-1, a.IdCapa);
    strcpy(a.Connexio.Servidor, "srv");
    strcpy(a.Connexio.Usuari, "u");
    ASSERT_EQ(0, CreaLlistaCapesSDE(&a.Connexio, 2));
    strcpy(a.Connexio.Capes[1].NomCapa, "ROADS");
    a.Connexio.Capes[1].Tipus = 2;
    a.Connexio.Connexio = &a; // any handle
    a.FitxerTemporal = 1;
    a.TaulaAtributs = CreaBDXP(1);
    InicialitzaCapaSDE(&b);
    ASSERT_EQ(0, DuplicaCapaSDE(&b, &a, 0));
    EXPECT_EQ(nullptr, b.Connexio.Connexio); // a copy is not connected
    EXPECT_EQ(&a, a.Connexio.Connexio);
    EXPECT_EQ(0, a.FitxerTemporal);
    EXPECT_EQ(1, b.FitxerTemporal);
    EXPECT_STREQ("ROADS", b.Connexio.Capes[1].NomCapa);
    // Copying moved the mark to b, so it is cleared to match a before the comparison. The result 0
    // then also shows that the open handle takes no part, since a has one and b does not.
    b.FitxerTemporal = 0;
    EXPECT_EQ(0, ComparaCapaSDE(&a, &b));
    b.Connexio.Capes[1].Tipus = 3;
    EXPECT_EQ(1, ComparaCapaSDE(&a, &b));

    // The pool gives back the position of the entry: 0 here, then 1 for altra, which differs in
    // Database. The two numbers hold only if the pool was empty before.
    ASSERT_EQ(0, AfegeixConnexioPoolSDE(&a.Connexio));
    // A plain struct copy shares the layer list with a. The pointer and count are cleared so that
    // only a owns the list.
    CONNEXIO_SDE altra = a.Connexio;
    strcpy(altra.Database, "db");
    altra.Capes = nullptr;
    altra.NCapes = 0;
    ASSERT_EQ(1, AfegeixConnexioPoolSDE(&altra));
    // Only entry 1 gets a use. The release through a must act on entry 0 and leave entry 1 at 1;
    // an unsigned counter lowered from 0 would wrap to a huge number.
    IncrementaUsosConnexioPoolSDE(1);
    AlliberaConnexioPoolSDE(&a.Connexio); // its entry has no use: nothing below 0
    EXPECT_EQ(0u, DonaNUsosConnexioPoolSDE(0));
    EXPECT_EQ(1u, DonaNUsosConnexioPoolSDE(1));
    AlliberaConnexioPoolSDE(&altra);
    EXPECT_EQ(0u, DonaNUsosConnexioPoolSDE(1));
    EXPECT_EQ(-1, AfegeixConnexioPoolSDE(nullptr));

    TancaCapaSDE(&a);
    TancaCapaSDE(&b);
    TancaCapaSDE(&b);
    EXPECT_EQ(0, b.Connexio.NCapes);
}
