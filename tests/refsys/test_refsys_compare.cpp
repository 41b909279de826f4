// Comparison of reference-system objects and of their parts.
#include "refsys/refsys_compare.h"
#include "refsys/transformations.h"
#include "refsys_fixture.h"

#include <cmath>

using namespace kxsr;

namespace
{
// The target is zeroed by calloc before the copy, so it starts with null pointers, and the
// returned SR takes over its release. EXPECT is used because the ASSERT macros need a function
// returning void.
SR Copia(const SISTEMA_REFERENCIA *font)
{
    SISTEMA_REFERENCIA *c = static_cast<SISTEMA_REFERENCIA *>(calloc(1, sizeof(SISTEMA_REFERENCIA)));
    EXPECT_EQ(0, CopiaSistemaReferencia(c, font));
    return SR(c);
}
} // namespace

// The comparison answers 0 for equal and 1 for different, with no order between systems. Two null
// pointers count as equal, and a null on either side alone counts as different.
TEST_F(SistRefTest, CopiesIConstruccionsIgualsSonIguals)
{
    SR a = Crea("UTM-30N-PS"), b = Crea("UTM-30N-PS");
    EXPECT_EQ(0, ComparaSistemesReferencia(a.get(), b.get()));
    SR c = Copia(a.get());
    EXPECT_EQ(0, ComparaSistemesReferencia(a.get(), c.get()));
    EXPECT_EQ(0, ComparaSistemesReferencia(nullptr, nullptr));
    EXPECT_EQ(1, ComparaSistemesReferencia(a.get(), nullptr));
    EXPECT_EQ(1, ComparaSistemesReferencia(nullptr, a.get()));
    // With and without the UTM rewrite they differ.
    SR tm = Crea("UTM-30N-PS", CREA_SR_UTM_COM_TRANSVERSA);
    EXPECT_EQ(1, ComparaSistemesReferencia(a.get(), tm.get()));
    // The rewrite replaces the projection and leaves the datum alone, so the difference found
    // above must come from the projection part.
    EXPECT_EQ(1, ComparaProjeccionsSR(&a->projeccio, &tm->projeccio));
    EXPECT_EQ(0, ComparaDatumsSR(&a->datum, &tm->datum));
    // Another identifier spelling is another system.
    SR minuscules = Crea("utm-30n-ps");
    // Table lookup ignores case, but the object keeps the identifier as it was given, and that
    // spelling is compared exactly.
    EXPECT_EQ(1, ComparaSistemesReferencia(a.get(), minuscules.get()));
    // A copy whose datum has an ellipsoid of its own compares equal too.
    UsaTaulesProves();
    SR alt = Crea("TM-3E-WGS84-GRS80");
    SR alt_copia = Copia(alt.get());
    // Here the datum points at a separate ellipsoid, which the copy duplicates at another address.
    // Equality therefore has to follow the pointer and compare contents.
    EXPECT_EQ(0, ComparaSistemesReferencia(alt.get(), alt_copia.get()));
}

TEST_F(SistRefTest, ToleranciaDelsNombres)
{
    SR a = Crea("UTM-31N-ETRS89");
    SR b = Copia(a.get());
    // One representable step at 6378137 is about 1e-9 m, which the tolerance must absorb.
    b->ellipsoide.a = std::nextafter(a->ellipsoide.a, 7e6);
    EXPECT_EQ(0, ComparaEllipsoidesSR(&a->ellipsoide, &b->ellipsoide));
    EXPECT_EQ(0, ComparaSistemesReferencia(a.get(), b.get()));
    // A relative change of 1e-6 is about 6.4 m on the semi-major axis, far beyond rounding.
    b->ellipsoide.a = a->ellipsoide.a * (1 + 1e-6);
    EXPECT_EQ(1, ComparaEllipsoidesSR(&a->ellipsoide, &b->ellipsoide));
    EXPECT_EQ(1, ComparaSistemesReferencia(a.get(), b.get()));
    EXPECT_EQ(1, ComparaEllipsoidesSR(&a->ellipsoide, nullptr));
}

// Makes one change at a time and expects the whole comparison to notice it. A field added to the
// structures needs an entry in this list to be covered.
TEST_F(SistRefTest, CadaCampCompta)
{
    SR a = Crea("UTM-31N-ED50");
    struct
    {
        const char *nom;
        // The lambdas capture nothing, so they convert to plain function pointers.
        void (*canvia)(SISTEMA_REFERENCIA *);
    } canvis[] = {
        {"description", [](SISTEMA_REFERENCIA *s) { s->DESCGEODES[0] = 'X'; }},
        {"description number", [](SISTEMA_REFERENCIA *s) { s->NumDESCGEODES = 3; }},
        {"value set", [](SISTEMA_REFERENCIA *s) { s->projeccio.ID_VALPRJ[0] = 'X'; }},
        {"system units", [](SISTEMA_REFERENCIA *s) { strcpy(s->projeccio.UnitatsSistema, "km"); }},
        {"properties", [](SISTEMA_REFERENCIA *s) { s->projeccio.propietats ^= 1; }},
        {"parameter value", [](SISTEMA_REFERENCIA *s) { s->projeccio.PARAMETRES[1].valor = 30; }},
        {"parameter state", [](SISTEMA_REFERENCIA *s) { s->projeccio.PARAMETRES[2].estat = 65535; }},
        {"parameter ISO name",
         [](SISTEMA_REFERENCIA *s)
         {
             // The string belongs to the copy: it is freed here and the pointer cleared so that
             // the release of the copy does not free it twice.
             free(s->projeccio.PARAMETRES[0].N_ISO19115);
             s->projeccio.PARAMETRES[0].N_ISO19115 = nullptr;
         }},
        {"constant", [](SISTEMA_REFERENCIA *s) { s->projeccio.CONSTANTS[5] *= 1.001; }},
        {"region", [](SISTEMA_REFERENCIA *s) { s->projeccio.ENV_INTERES.MinX = 0.1; }},
        {"forward step", [](SISTEMA_REFERENCIA *s) { s->projeccio.ProjeccioDirecta = PasIdentitat; }},
        {"unit step", [](SISTEMA_REFERENCIA *s) { s->projeccio.PasUnitatsEntrada = PasUnitatsMultiplica; }},
        {"unit factor", [](SISTEMA_REFERENCIA *s) { s->projeccio.FACTOR_UNITATS = 2; }},
        {"group", [](SISTEMA_REFERENCIA *s) { s->datum.ID_GRUP[0] = 'X'; }},
        {"shift", [](SISTEMA_REFERENCIA *s) { s->datum.AlHub.DELTA_Y += 0.001; }},
        {"reverse accuracy", [](SISTEMA_REFERENCIA *s) { s->datum.DesDelHub.S_DELTA_Z = 1; }},
        {"shift step", [](SISTEMA_REFERENCIA *s) { s->datum.PasDesDelHub = PasIdentitat; }},
        {"satellites", [](SISTEMA_REFERENCIA *s) { s->datum.N_SAT++; }},
        {"ellipsoid source",
         [](SISTEMA_REFERENCIA *s)
         {
             // The replacement comes from strdup because the copy will free it as its own.
             free(s->ellipsoide.SRC);
             s->ellipsoide.SRC = strdup("other");
         }},
        {"second eccentricity", [](SISTEMA_REFERENCIA *s) { s->ellipsoide.ep2 *= 1.0001; }},
    };
    for (auto &c : canvis)
    {
        // A fresh copy for each entry keeps changes from adding up, and the check before the
        // change shows that the difference comes from that change.
        SR b = Copia(a.get());
        EXPECT_EQ(0, ComparaSistemesReferencia(a.get(), b.get()));
        c.canvia(b.get());
        EXPECT_EQ(1, ComparaSistemesReferencia(a.get(), b.get())) << c.nom;
    }
    EXPECT_EQ(0, ComparaParametresDatum(&a->datum.AlHub, &a->datum.AlHub));
    // The two directions differ even for a datum with translations only: the reverse accuracies
    // are absent and the forward ones are not.
    EXPECT_EQ(1, ComparaParametresDatum(&a->datum.AlHub, &a->datum.DesDelHub));
    EXPECT_EQ(0, ComparaParametresProjeccio(nullptr, nullptr));
    EXPECT_EQ(1, ComparaParametresProjeccio(&a->projeccio.PARAMETRES[0], &a->projeccio.PARAMETRES[1]));
}

TEST_F(SistRefTest, RegionsBuidesIguals)
{
    SR a = Crea("UTM-31N-ETRS89"), b = Crea("UTM-31N-ETRS89");
    // No region was passed to Crea, so the bounds hold the empty value, and two empty regions must
    // compare equal.
    EXPECT_EQ(VALOR_ENVOLUPANT_BUIT, a->projeccio.ENV_INTERES.MinX);
    EXPECT_EQ(0, ComparaProjeccionsSR(&a->projeccio, &b->projeccio));
    // A no-value bound matches only itself.
    b->projeccio.ENV_INTERES.MaxX = std::nextafter(-VALOR_ENVOLUPANT_BUIT, 0.0);
    // The bound is a single representable step from the negated empty value. A tolerant comparison
    // like that of the axes would accept it, so empty bounds need an exact one.
    EXPECT_EQ(1, ComparaProjeccionsSR(&a->projeccio, &b->projeccio));
}
