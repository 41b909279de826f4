// The layer-wide values of a raster record recomputed from its bands: the value most bands share,
// ties to the earlier band, reals equal within a relative tolerance, and the total envelope.
#include "helpers/rel_fixture.h"

#include "docrel/band_description.h"
#include "docrel/quality_trees.h"
#include "general/dates.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "odbc/table_handle.h"
#include "rel/band_summary.h"
#include "rel/metadata_record.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace kxrel;

namespace
{
char *Txt(const char *t)
{
    return t ? strdup(t) : nullptr;
}

const TIPUS_DADA_RASTER *Tipus(int8_t codi)
{
    const TIPUS_DADA_RASTER *t = nullptr;
    DonaTipusDadaDeCodi(&t, codi);
    return t;
}

class ResumBandes : public RelTest
{
  protected:
    METADADES_CAPA *md = nullptr;
    CONJUNT_BANDES *c = nullptr;

    void SetUp() override
    {
        RelTest::SetUp();
        md = CreaMetaDades();
        ASSERT_NE(nullptr, md);
        md->DescripcioGeneral.objects = 'I';
    }
    void TearDown() override
    {
        AlliberaMetaDades(md);
        RelTest::TearDown();
    }

    // n bands of 10 x 5 cells of 10 over (0, 100, 0, 50), in files b<i>.img.
    void Bandes(uint32_t n)
    {
        c = CreaTaulaBDBandes(&md->TaulaBD);
        ASSERT_NE(nullptr, c);
        c->bandes = CreaBandes(n);
        ASSERT_NE(nullptr, c->bandes);
        c->n_bandes = n;
        for (uint32_t i = 0; i < n; i++)
        {
            BANDA_RASTER &b = c->bandes[i];
            b.NomFitxer = Txt(("b" + std::to_string(i) + ".img").c_str());
            b.columns = 10;
            b.rows = 5;
            b.CellX = b.CellY = 10;
            b.ambit.EXTENT = {0, 100, 0, 50};
            b.TipusCompressio = Tipus(1);
        }
    }
    BANDA_RASTER &B(uint32_t i) { return c->bandes[i]; }
};
} // namespace

TEST_F(ResumBandes, OneBandGivesItsValuesToTheLayer)
{
    Bandes(1);
    BANDA_RASTER &b = B(0);
    b.UbicacioAlternativa = Txt("http://example.invalid/x");
    b.ResolucioEscanneig_DPI = 300;
    b.BytesFila = 10;
    b.TractamentVariable = TRACTAMENT_QUANTITATIU_CONTINU;
    strcpy(b.unitats, "m");
    b.MostrarUnitats = 1;
    b.TeNODATA = 1;
    b.TextNODATA = Txt("-9999");
    b.ValorNODATA = -9999;
    strcpy(b.NODATADef, "fora");
    b.resolution = 20;
    strcpy(b.ResolutionUnits, "m");
    b.EquivalentScaleDenominator = 5000;
    ASSERT_EQ(0, AfegeixMesuraQualitat(&b.QualitatHoritzontal, "P", "I", "M", 'N', "2", "m", 0, 0, false));
    b.ambit.toler_env = 0.5;
    for (int k = 0; k < N_TRANSFORMACIONS_AMBIT; k++)
        b.ambit.transformacio[k] = k + 1;
    b.IluminationElevationAngle = 45;
    b.DescripcioBanda = CreaDescripcioBanda();
    ASSERT_NE(nullptr, b.DescripcioBanda);
    strcpy(b.DescripcioBanda->unitatsWavelength, "nm");
    b.DescripcioBanda->BitsPerValue = 12;
    b.DescripcioBanda->ToneGradation = 4096;
    b.DescripcioBanda->CalibRadiom = 1;
    INTERVAL_DATES data{};
    data.inici.any = 2020;
    size_t nd = 0;
    ASSERT_EQ(0, CopiaIntervalsDates(&b.ambit.ContentDate, &nd, &data, 1));
    b.ambit.nContentDate = static_cast<uint32_t>(nd);

    ActualitzaMDDesDeBandes(md);

    const ASPECTES_TECNICS_MD &a = md->DescripcioGeneral.AspectesTecnics;
    ASSERT_NE(nullptr, a.UbicacioAlternativa);
    EXPECT_STREQ("http://example.invalid/x", a.UbicacioAlternativa);
    EXPECT_NE(b.UbicacioAlternativa, a.UbicacioAlternativa); // a copy
    EXPECT_EQ(nullptr, a.BaseAlternativa);
    EXPECT_EQ(10, a.columns);
    EXPECT_EQ(5, a.rows);
    EXPECT_EQ(10, a.CellX);
    EXPECT_EQ(100, md->Ambit.EXTENT.MaxX);
    EXPECT_EQ(300, a.ResolucioEscanneig_DPI);
    EXPECT_EQ(Tipus(1), c->TipusCompressio);
    EXPECT_EQ(10u, c->BytesFila);
    EXPECT_STREQ("m", c->unitats);
    EXPECT_EQ(1, c->TeNODATA);
    EXPECT_STREQ("-9999", c->TextNODATA);
    EXPECT_NE(b.TextNODATA, c->TextNODATA);
    EXPECT_EQ(-9999, c->ValorNODATA);
    EXPECT_STREQ("fora", c->NODATADef);
    const SIST_REF_HORITZONTAL &s = md->SistRefHoritzontal;
    EXPECT_EQ(20, s.resolution);
    EXPECT_STREQ("m", s.ResolutionUnits);
    EXPECT_EQ(5000, s.EquivalentScaleDenominator);
    EXPECT_EQ(1, SonIgualsQualitats(&s.qualitat, &b.QualitatHoritzontal));
    EXPECT_EQ(0.5, md->Ambit.toler_env);
    for (int k = 0; k < N_TRANSFORMACIONS_AMBIT; k++)
        EXPECT_EQ(k + 1, md->Ambit.transformacio[k]) << k;
    EXPECT_EQ(45, c->IluminationElevationAngle);
    EXPECT_STREQ("nm", c->unitatsWavelength);
    EXPECT_EQ(12, c->BitsPerValue);
    EXPECT_EQ(4096, c->ToneGradation);
    EXPECT_EQ(1, c->CalibRadiom);
    ASSERT_EQ(1u, md->Ambit.nContentDate);
    EXPECT_EQ(2020, md->Ambit.ContentDate[0].inici.any);
    EXPECT_NE(b.ambit.ContentDate, md->Ambit.ContentDate);
}

TEST_F(ResumBandes, TheMostSharedValueWinsAndTiesKeepTheEarlierBand)
{
    Bandes(4);
    // Cell widths 30, 30 + 1e-13 and 60 (and 60): the first two are one value, shared by two,
    // the same as 60, and the earlier value wins the tie.
    const double amples[] = {30, 30 + 1e-13, 60, 60};
    const char *unitats[] = {"A", "B", "A", "B"};
    const double dpi[] = {100, 200, 200, 300};
    for (uint32_t i = 0; i < 4; i++)
    {
        B(i).CellX = amples[i];
        strcpy(B(i).ResolutionUnits, unitats[i]);
        B(i).ResolucioEscanneig_DPI = dpi[i];
    }
    ActualitzaMDDesDeBandes(md);
    EXPECT_EQ(30, md->DescripcioGeneral.AspectesTecnics.CellX);
    EXPECT_STREQ("A", md->SistRefHoritzontal.ResolutionUnits);
    EXPECT_EQ(200, md->DescripcioGeneral.AspectesTecnics.ResolucioEscanneig_DPI);
}

TEST_F(ResumBandes, TheLayerGridIsOneKeyOfExtentCellsAndSize)
{
    Bandes(3);
    // Bands 1 and 2 share a grid that differs from band 0's only by the rows: the grid of the
    // two wins whole, not a mixture.
    B(1).rows = B(2).rows = 6;
    B(1).ambit.EXTENT.MaxY = B(2).ambit.EXTENT.MaxY = 60;
    ActualitzaMDDesDeBandes(md);
    const ASPECTES_TECNICS_MD &a = md->DescripcioGeneral.AspectesTecnics;
    EXPECT_EQ(6, a.rows);
    EXPECT_EQ(60, md->Ambit.EXTENT.MaxY);
    EXPECT_EQ(10, a.columns);
}

TEST_F(ResumBandes, NodataOfTheSetFollowsTheBandsThatHaveIt)
{
    Bandes(3);
    B(0).TeNODATA = 1;
    B(0).TextNODATA = Txt("0");
    c->TeNODATA = 1;
    c->TextNODATA = Txt("7");
    c->ValorNODATA = 7;
    strcpy(c->NODATADef, "vell");
    ActualitzaMDDesDeBandes(md);
    EXPECT_EQ(0, c->TeNODATA);
    EXPECT_EQ(nullptr, c->TextNODATA);
    EXPECT_EQ(0, c->ValorNODATA);
    EXPECT_STREQ("", c->NODATADef);

    // Flags 1, 1, 0 with values 5, -1: only the bands with NODATA take part, the earlier wins.
    B(1).TeNODATA = 1;
    B(1).TextNODATA = Txt("-1");
    B(0).ValorNODATA = 5;
    B(1).ValorNODATA = -1;
    B(2).ValorNODATA = -1; // not counted: the band has no NODATA
    ActualitzaMDDesDeBandes(md);
    EXPECT_EQ(1, c->TeNODATA);
    EXPECT_EQ(5, c->ValorNODATA);
    EXPECT_STREQ("0", c->TextNODATA);
}

TEST_F(ResumBandes, UnitsComeFromQuantitativeBandsOnly)
{
    Bandes(3);
    B(0).TractamentVariable = TRACTAMENT_CATEGORIC;
    strcpy(B(0).unitats, "x");
    B(1).TractamentVariable = B(2).TractamentVariable = TRACTAMENT_QUANTITATIU_CONTINU;
    strcpy(B(1).unitats, "kg");
    strcpy(B(2).unitats, "kg");
    ActualitzaMDDesDeBandes(md);
    EXPECT_EQ(TRACTAMENT_QUANTITATIU_CONTINU, c->TractamentVariable);
    EXPECT_STREQ("kg", c->unitats);
}

TEST_F(ResumBandes, TypesFollowTheExtensionsOfTheBandFiles)
{
    Bandes(6);
    struct Cas
    {
        const char *fitxer;
        int8_t codi;    // type before; 0: none
        int8_t esperat; // type after; 0: none
    } casos[] = {
        {"a.JPEG", 1, 11},                                    // JPEG always, whatever the band had
        {"a.jp2", 0, 12},  {"a.TIF", 0, 15}, {"a.ecw", 1, 1}, // a band with a named type keeps it
        {"a.sid", 0, 13},  {"a.xyz", 0, 0},                   // unknown: left alone
    };
    for (uint32_t i = 0; i < 6; i++)
    {
        free(B(i).NomFitxer);
        B(i).NomFitxer = Txt(casos[i].fitxer);
        B(i).TipusCompressio = casos[i].codi ? Tipus(casos[i].codi) : nullptr;
    }
    ActualitzaMDDesDeBandes(md);
    for (uint32_t i = 0; i < 6; i++)
        EXPECT_EQ(casos[i].esperat ? Tipus(casos[i].esperat) : nullptr, B(i).TipusCompressio)
            << casos[i].fitxer;
}

TEST_F(ResumBandes, SpectralDefaultsCountBandsWithoutDescription)
{
    Bandes(3);
    B(0).DescripcioBanda = CreaDescripcioBanda();
    ASSERT_NE(nullptr, B(0).DescripcioBanda);
    strcpy(B(0).DescripcioBanda->unitatsL, "W");
    B(0).DescripcioBanda->BitsPerValue = 8;
    // Two bands without description outnumber the one with.
    ActualitzaMDDesDeBandes(md);
    EXPECT_STREQ("", c->unitatsL);
    EXPECT_STREQ("", c->unitatsWavelength);
    EXPECT_EQ(0, c->BitsPerValue);
    EXPECT_EQ(-1, c->ToneGradation);
    EXPECT_EQ(0, c->CalibRadiom);
}

TEST_F(ResumBandes, TotalEnvelopeIsTheUnionOfTheBands)
{
    Bandes(2);
    B(1).ambit.EXTENT = {-20, 50, 10, 80};
    ActualitzaMDDesDeBandes(md);
    const ENVOLUPANT &t = md->Ambit.AmbitGlobal;
    EXPECT_EQ(-20, t.MinX);
    EXPECT_EQ(100, t.MaxX);
    EXPECT_EQ(0, t.MinY);
    EXPECT_EQ(80, t.MaxY);

    // Another kind of layer: the total envelope is its own extent.
    md->DescripcioGeneral.objects = 'P';
    md->Ambit.EXTENT = {1, 2, 3, 4};
    ActualitzaEnvolupantTotalMD(md);
    EXPECT_EQ(3, md->Ambit.AmbitGlobal.MinY);
    EXPECT_EQ(4, md->Ambit.AmbitGlobal.MaxY);
}

TEST_F(ResumBandes, NothingWithoutBands)
{
    md->DescripcioGeneral.AspectesTecnics.columns = 7;
    ActualitzaMDDesDeBandes(md); // no band set
    c = CreaTaulaBDBandes(&md->TaulaBD);
    ASSERT_NE(nullptr, c);
    ActualitzaMDDesDeBandes(md); // a set without bands
    ActualitzaMDDesDeBandes(nullptr);
    EXPECT_EQ(7, md->DescripcioGeneral.AspectesTecnics.columns);
}

TEST(MesFrequent, SelectorsFollowOneRule)
{
    struct Cas
    {
        std::vector<uint32_t> valors;
        size_t guanyador;
    } casos[] = {
        {{7}, 0},
        {{1, 2, 1, 2}, 0},       // a tie keeps the earlier value
        {{1, 2, 2, 3, 3, 3}, 3}, // a later value shared by more wins
        {{5, 4, 4, 5, 4}, 1},
        {{9, 8, 7, 6}, 0},
    };
    for (const Cas &c : casos)
    {
        const uint32_t *g =
            DonaEnterMesFrequent(c.valors.data(), sizeof(uint32_t), static_cast<uint32_t>(c.valors.size()));
        EXPECT_EQ(c.valors.data() + c.guanyador, g) << c.valors.size();
    }

    // Elements spread through records: the stride picks the field.
    struct REGISTRE
    {
        double x;
        uint8_t o;
    } registres[] = {{30, 1}, {60, 2}, {30 + 1e-13, 2}, {60, 1}, {60, 2}};
    EXPECT_EQ(&registres[1].x, DonaDoubleMesFrequent(&registres[0].x, sizeof(REGISTRE), 5));
    EXPECT_EQ(&registres[1].o, DonaOctetMesFrequent(&registres[0].o, sizeof(REGISTRE), 5));
    EXPECT_EQ(&registres[0].x, DonaDoubleMesFrequent(&registres[0].x, sizeof(REGISTRE), 4));
}

// The filtered, text, pointer and pair selectors keep the same rule: filters leave elements out
// both as candidates and when counting, missing values are equal among themselves.
TEST(MesFrequent, FilteredTextAndListSelectors)
{
    struct REGISTRE
    {
        double valor;
        char text[8];
        char *punter;
        uint8_t filtre;
    };
    char a[] = "a", b[] = "b";
    REGISTRE r[] = {{1, "x", nullptr, 0}, {2, "y", a, 1}, {1, "x", nullptr, 0}, {3, "z", b, 1},
                    {3, "z", b, 3},       {2, "y", a, 1}, {1, "x", nullptr, 0}};
    const size_t pas = sizeof(REGISTRE);
    const uint32_t n = 7;
    // Unfiltered: 1 and "x" are the most shared; filtered on 1: 2 and "y"; on 3: the one element.
    EXPECT_EQ(&r[0].valor, DonaDoubleMesFrequent(&r[0].valor, pas, n));
    EXPECT_EQ(&r[1].valor, DonaDoubleMesFrequentFiltre(&r[0].valor, &r[0].filtre, pas, n));
    EXPECT_EQ(r[0].text, DonaTextMesFrequent(r[0].text, pas, n));
    EXPECT_EQ(r[1].text, DonaTextMesFrequentFiltre(r[0].text, &r[0].filtre, pas, n));
    EXPECT_EQ(r[4].text, DonaTextMesFrequentFiltre3(r[0].text, &r[0].filtre, pas, n));
    EXPECT_EQ(&r[4].filtre, DonaOctetMesFrequentFiltre3(&r[0].filtre, &r[0].filtre, pas, n));
    EXPECT_EQ(&r[0].filtre, DonaOctetMesFrequent2(&r[0].filtre, pas, n)); // 0 and 1 tie: the earlier
    // Missing texts count as one value; pointers compare by identity.
    EXPECT_EQ(nullptr, *DonaTextPunterMesFrequent(&r[0].punter, pas, n));
    EXPECT_EQ(&r[1].punter, DonaTextPunterMesFrequentFiltre(&r[0].punter, &r[0].filtre, pas, n));
    EXPECT_EQ(&r[0].punter, DonaPunterMesFrequent(&r[0].punter, pas, n));

    // Arrays of pointers: a null entry is a missing value, and it may win.
    const uint8_t u1 = 1, u2 = 2, u1b = 1;
    const uint8_t *octets[] = {&u2, &u1, nullptr, &u1b};
    EXPECT_EQ(&u1, DonaOctetMesFrequentLlista(octets, 4));
    const uint8_t *buits[] = {&u2, nullptr, nullptr};
    EXPECT_EQ(nullptr, DonaOctetMesFrequentLlista(buits, 3));
    const int32_t e1 = -1, e2 = 7;
    const int32_t *enters[] = {&e2, &e1, &e1};
    EXPECT_EQ(&e1, DonaEnterMesFrequentLlista(enters, 3));
    const char *textos[] = {"nm", nullptr, "um", "um"};
    EXPECT_STREQ("um", DonaTextMesFrequentLlista(textos, 4));

    // Pairs of a count and a list of date intervals, and the grid as one key.
    INTERVAL_DATES d[2] = {};
    d[0].inici.any = 2020;
    d[1].inici.any = 2021;
    struct BANDA
    {
        uint32_t n;
        INTERVAL_DATES *dates;
        ENVOLUPANT env;
        double cx, cy;
        int32_t columnes, files;
    } bandes[] = {{1, &d[1], {0, 10, 0, 10}, 1, 1, 10, 10},
                  {1, &d[0], {0, 20, 0, 20}, 2, 2, 10, 10},
                  {1, &d[0], {0, 20, 0, 20}, 2, 2, 10, 10}};
    uint32_t n_dates = 0;
    const INTERVAL_DATES *dates = nullptr;
    DonaDatesMesFrequents(&bandes[0].n, &bandes[0].dates, &n_dates, &dates, sizeof(BANDA), 3);
    EXPECT_EQ(1u, n_dates);
    EXPECT_EQ(&d[0], dates);
    ENVOLUPANT ambit{};
    ASPECTES_TECNICS_MD tecnics{};
    DonaExtensioMesFrequent(&bandes[0].env, &bandes[0].cx, &bandes[0].cy, &bandes[0].columnes, &bandes[0].files,
                            &ambit, &tecnics, sizeof(BANDA), 3);
    EXPECT_EQ(20, ambit.MaxX);
    EXPECT_EQ(2, tecnics.CellX);
    EXPECT_EQ(10, tecnics.rows);
}

namespace
{
// The rule as the selectors first applied it, comparing every element with the later ones: the
// reference that the grouped count must match, ties and tolerance included.
template <typename COMPTA, typename IGUAL> uint32_t RegleAntiga(uint32_t n, COMPTA compta, IGUAL igual)
{
    if (n < 2) return 0;
    bool hi_ha = false;
    uint32_t guanyador = 0, millor = 0, ultim = 0;
    for (uint32_t i = 0; i < n; i++)
    {
        if (compta(i) && !(hi_ha && igual(i, guanyador)))
        {
            uint32_t vegades = 1;
            for (uint32_t j = i + 1; j < n; j++)
                if (compta(j) && igual(i, j)) vegades++;
            ultim = vegades;
            if (vegades > millor)
            {
                guanyador = i;
                millor = vegades;
                hi_ha = true;
            }
        }
        if (static_cast<uint64_t>(i) + 1 + ultim >= n) break;
    }
    return guanyador;
}

bool IgualsReals(double a, double b)
{
    return std::fabs(a - b) <= 25 * 2.220446e-16 * std::fmax(std::fabs(a), std::fabs(b));
}

// Reals at and around the tolerance, both zeros, infinities and not-a-numbers.
std::vector<double> RealsDificils()
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> v{0.0,    -0.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(),
                          5e-324, 2,    -1,  1e300};
    for (int passes : {1, 12, 23, 24, 25, 26, 48, 50, 51})
    {
        double amunt = 1, avall = 1;
        for (int k = 0; k < passes; k++)
        {
            amunt = std::nextafter(amunt, 2.0);
            avall = std::nextafter(avall, 0.0);
        }
        v.push_back(amunt);
        v.push_back(avall);
        v.push_back(-amunt);
    }
    v.push_back(1);
    return v;
}

struct BANDA_PROVA
{
    ENVOLUPANT env;
    double cx, cy;
    int32_t columnes, files;
    uint8_t filtre;
};

uint32_t ExtensioGuanyadora(const std::vector<BANDA_PROVA> &b)
{
    ENVOLUPANT ambit{};
    ASPECTES_TECNICS_MD tecnics{};
    const auto n = static_cast<uint32_t>(b.size());
    DonaExtensioMesFrequent(&b[0].env, &b[0].cx, &b[0].cy, &b[0].columnes, &b[0].files, &ambit, &tecnics,
                            sizeof(BANDA_PROVA), n);
    // The winner's values are copied: find the first band holding exactly them.
    for (uint32_t i = 0; i < n; i++)
        if (memcmp(&b[i].env, &ambit, sizeof ambit) == 0 && memcmp(&b[i].cx, &tecnics.CellX, 8) == 0 &&
            memcmp(&b[i].cy, &tecnics.CellY, 8) == 0 && b[i].columnes == tecnics.columns &&
            b[i].files == tecnics.rows)
            return i;
    return n;
}

bool IgualsExtensio(const BANDA_PROVA &x, const BANDA_PROVA &y)
{
    return IgualsReals(x.env.MinX, y.env.MinX) && IgualsReals(x.env.MaxX, y.env.MaxX) &&
           IgualsReals(x.env.MinY, y.env.MinY) && IgualsReals(x.env.MaxY, y.env.MaxY) &&
           IgualsReals(x.cx, y.cx) && IgualsReals(x.cy, y.cy) && x.columnes == y.columnes &&
           x.files == y.files;
}

// The first band of the old rule's winner that holds the same bytes (the copy cannot tell them).
uint32_t PrimerIdentic(const std::vector<BANDA_PROVA> &b, uint32_t g)
{
    for (uint32_t i = 0; i < g; i++)
        if (memcmp(&b[i].env, &b[g].env, sizeof b[g].env) == 0 && memcmp(&b[i].cx, &b[g].cx, 8) == 0 &&
            memcmp(&b[i].cy, &b[g].cy, 8) == 0 && b[i].columnes == b[g].columnes && b[i].files == b[g].files)
            return i;
    return g;
}
} // namespace

// The selectors count by groups of equal values instead of comparing every pair; the winner is the
// old rule's in every case: ties, reals within the tolerance of each other but not of a third,
// both zeros, infinities (equal to every finite real and to each other, not to themselves) and
// not-a-numbers (equal to nothing), filters.
TEST(MesFrequent, GroupedCountsKeepTheWinnerOfThePairwiseRule)
{
    const std::vector<double> dificils = RealsDificils();
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    const double prop = std::nextafter(1.0, 2.0), lluny = 1 + 40 * 2.220446e-16;
    const std::vector<std::vector<double>> taula{
        {nan, nan, nan},
        {inf, inf, 1, inf},
        {inf, -inf, inf, -inf},
        {1, inf, 2, 2},
        {0.0, -0.0, 0.0, 5e-324},
        {1, lluny, prop, lluny, lluny}, // prop is near both, 1 and lluny are not
        {lluny, 1, prop, 1},
        {2, nan, 2, nan, 3, 3},
        {-1, -prop, -lluny, -lluny},
    };
    auto compara = [](const std::vector<double> &v, const std::vector<uint8_t> &filtre)
    {
        const auto n = static_cast<uint32_t>(v.size());
        const uint32_t antic = RegleAntiga(
            n, [](uint32_t) { return true; },
            [&](uint32_t i, uint32_t j) { return IgualsReals(v[i], v[j]); });
        EXPECT_EQ(v.data() + antic, DonaDoubleMesFrequent(v.data(), sizeof(double), n));
        const uint32_t filtrat = RegleAntiga(
            n, [&](uint32_t i) { return filtre[i] == 1; },
            [&](uint32_t i, uint32_t j) { return IgualsReals(v[i], v[j]); });
        // A filter byte at the same stride: the reals and their bytes side by side.
        struct PARELL
        {
            double x;
            uint8_t f;
        };
        std::vector<PARELL> p(n);
        for (uint32_t i = 0; i < n; i++)
            p[i] = {v[i], filtre[i]};
        EXPECT_EQ(&p[filtrat].x, DonaDoubleMesFrequentFiltre(&p[0].x, &p[0].f, sizeof(PARELL), n));
    };
    for (const auto &v : taula)
        compara(v, std::vector<uint8_t>(v.size(), 1));

    // Drawn cases of every selector: few values, so that ties and near values meet often.
    std::mt19937 atzar(123);
    // Half the cases large and mostly of values held once, so that the count goes by groups.
    for (int cas = 0; cas < 200; cas++)
    {
        const bool gran = cas % 2 == 1;
        const uint32_t n = gran ? 100 + atzar() % 100 : 1 + atzar() % 12;
        const uint32_t paleta = 1 + atzar() % 6;
        std::vector<double> triats(paleta);
        for (double &x : triats)
            x = dificils[atzar() % dificils.size()];
        std::vector<double> v(n);
        std::vector<uint8_t> filtre(n);
        std::vector<uint32_t> enters(n);
        std::vector<std::string> textos(n);
        std::vector<const char *> llista(n);
        // A value of its own for element i.
        auto sol = [&](uint32_t i) { return gran && atzar() % 3 != 0 ? 1000.0 + i : -1; };
        auto tria = [&](uint32_t i)
        {
            const double x = sol(i);
            return x >= 0 ? x : triats[atzar() % paleta];
        };
        for (uint32_t i = 0; i < n; i++)
        {
            v[i] = tria(i);
            filtre[i] = static_cast<uint8_t>(atzar() % 3 == 0 ? 0 : 1);
            enters[i] = sol(i) >= 0 ? 1000 + i : atzar() % paleta;
            textos[i] =
                sol(i) >= 0 ? std::to_string(i) : std::string(1, static_cast<char>('a' + atzar() % paleta));
            llista[i] = atzar() % 4 == 0 ? nullptr : textos[i].c_str();
        }
        compara(v, filtre);
        const uint32_t e = RegleAntiga(
            n, [](uint32_t) { return true; }, [&](uint32_t i, uint32_t j) { return enters[i] == enters[j]; });
        EXPECT_EQ(enters.data() + e, DonaEnterMesFrequent(enters.data(), sizeof(uint32_t), n));
        const uint32_t t = RegleAntiga(
            n, [](uint32_t) { return true; },
            [&](uint32_t i, uint32_t j) {
                return !llista[i] || !llista[j] ? !llista[i] && !llista[j]
                                                : strcmp(llista[i], llista[j]) == 0;
            });
        EXPECT_EQ(llista[t], DonaTextMesFrequentLlista(llista.data(), n));

        // Grids: each real field drawn from the palette, sizes from two values.
        std::vector<BANDA_PROVA> b(n);
        for (uint32_t i = 0; i < n; i++)
            b[i] = {{tria(i), triats[atzar() % paleta], triats[atzar() % paleta], 1},
                    triats[atzar() % paleta],
                    1,
                    static_cast<int32_t>(atzar() % 2),
                    5,
                    1};
        const uint32_t g = RegleAntiga(
            n, [](uint32_t) { return true; },
            [&](uint32_t i, uint32_t j) { return IgualsExtensio(b[i], b[j]); });
        EXPECT_EQ(PrimerIdentic(b, g), ExtensioGuanyadora(b)) << cas;
    }
}

// Bands whose grids never compare equal (not a number, or infinite, as a damaged georeference
// gives them) are counted without comparing every pair: tens of thousands of bands take no time.
TEST(MesFrequent, ManyBandsThatMatchNoneAreCountedWithoutComparingEveryPair)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    for (double x : {nan, inf})
    {
        std::vector<BANDA_PROVA> b(15000, BANDA_PROVA{{x, x, x, x}, x, x, 10, 10, 1});
        EXPECT_EQ(0u, ExtensioGuanyadora(b));
        std::vector<double> v(15000, x);
        EXPECT_EQ(v.data(), DonaDoubleMesFrequent(v.data(), sizeof(double), 15000));
    }
}
