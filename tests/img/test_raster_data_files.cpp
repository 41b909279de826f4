// Which band of a ".rel" a data file holds, and the numbers with which raster processing names
// the bands.
#include "img_fixture.h"

#include "img/raster_data_files.h"
#include "rel/metadata_record.h"
#include "rel/platform_instrument.h"

#include <cstdlib>
#include <cstring>

using namespace kximg;

namespace
{
class FitxersDades : public ImgTest
{
};

const char *const kRelTresBandes = "[ATTRIBUTE_DATA]\n"
                                   "NomFitxer=comu.img\n"
                                   "IndexsNomsCamps=1, 2 ,3\n"
                                   "NomCamp_1=vermell\n"
                                   "NomCamp_2=verd\n"
                                   "NomCamp_3=blau\n"
                                   "[ATTRIBUTE_DATA:vermell]\n"
                                   "NomFitxer=r.img\n"
                                   "[ATTRIBUTE_DATA:verd]\n"
                                   "NomFitxer=sub\\g.img\n";
} // namespace

TEST_F(FitxersDades, BandOfAFileFollowsTheListAndTheSetDefault)
{
    Escriu("tI.rel", kRelTresBandes);
    struct Cas
    {
        std::string fitxer;
        const char *banda;
    } casos[] = {
        {Nom("r.img"), "vermell"},
        {Nom("sub/g.img"), "verd"},
        // The third band takes the file of the set, resolved against the folder of the ".rel".
        {Nom("comu.img"), "blau"},
        {Nom("altre.img"), ""},
    };
    for (const Cas &c : casos)
    {
        uint32_t n = 99;
        EXPECT_EQ(c.banda, DonaBandaDeFitxerREL(&n, c.fitxer.c_str(), Nom("tI.rel").c_str())) << c.fitxer;
        EXPECT_EQ(3u, n);
    }
    // The count is optional, and a relative name denotes the same file.
    EXPECT_EQ("vermell", DonaBandaDeFitxerREL(nullptr, Nom("sub/../r.img").c_str(), Nom("tI.rel").c_str()));
}

TEST_F(FitxersDades, BandWithoutAFileAnswersForAnyFile)
{
    // The first band has no file at all: it is the band of every file asked, even of the second
    // band's own file, because it comes first in the list.
    Escriu("uI.rel", "[ATTRIBUTE_DATA]\nIndexsNomsCamps=a,b\nNomCamp_a=primera\nNomCamp_b=segona\n"
                     "[ATTRIBUTE_DATA:segona]\nNomFitxer=s.img\n");
    uint32_t n = 0;
    EXPECT_EQ("primera", DonaBandaDeFitxerREL(&n, Nom("s.img").c_str(), Nom("uI.rel").c_str()));
    EXPECT_EQ(2u, n);
    EXPECT_EQ("primera", DonaBandaDeFitxerREL(&n, Nom("qualsevol.jpg").c_str(), Nom("uI.rel").c_str()));

    // No list: no band, count 0, nothing shown.
    Escriu("vI.rel", "[ATTRIBUTE_DATA]\nNomFitxer=v.img\n");
    KxGravadoraBuida();
    EXPECT_EQ("", DonaBandaDeFitxerREL(&n, Nom("v.img").c_str(), Nom("vI.rel").c_str()));
    EXPECT_EQ(0u, n);
    EXPECT_TRUE(Caixes().empty());
}

// A band name far longer than any fixed slot comes back whole.
TEST_F(FitxersDades, LongBandNameIsReturnedWhole)
{
    std::string llarg(400, 'n');
    Escriu("wI.rel", "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1\nNomCamp_1=" + llarg +
                         "\n[ATTRIBUTE_DATA:" + llarg + "]\nNomFitxer=w.img\n");
    EXPECT_EQ(llarg, DonaBandaDeFitxerREL(nullptr, Nom("w.img").c_str(), Nom("wI.rel").c_str()));
}

TEST_F(FitxersDades, DataFilesOfTheRelAreRecognised)
{
    Escriu("tI.rel", kRelTresBandes);
    Escriu("sdeI.rel", "[ATTRIBUTE_DATA]\nvia=sde\nIndexsNomsCamps=1\nNomCamp_1=x\n");
    struct Cas
    {
        const char *rel;
        std::string fitxer;
        int resultat;
    } casos[] = {
        {"tI.rel", Nom("r.img"), 1},
        {"tI.rel", Nom("sub/g.img"), 1},
        {"tI.rel", Nom("comu.img"), 1},
        {"tI.rel", Nom("t.img"), 0},
        // A database raster is described by its connection file, whatever its bands.
        {"sdeI.rel", Nom("sdeI.sds"), 1},
        {"sdeI.rel", Nom("sde.img"), 0},
    };
    for (const Cas &c : casos)
    {
        EXPECT_EQ(c.resultat, EsFitxerDadesREL(c.fitxer.c_str(), Nom(c.rel).c_str()))
            << c.rel << " " << c.fitxer;
        EXPECT_EQ(c.resultat, DocumentaRELFitxer(c.fitxer.c_str(), Nom(c.rel).c_str()))
            << c.rel << " " << c.fitxer;
    }
}

TEST_F(FitxersDades, BandNumbersFromTheBandName)
{
    struct Cas
    {
        const char *nom;
        uint32_t index;
        uint32_t numero;
    } casos[] = {
        {"12", 0, 12}, {"08.img", 3, 8}, {"B08", 7, 8},       {"00", 2, 0},
        {"8a", 0, 8},  {"banda", 4, 5},  {"3_nir.tif", 0, 3}, {"99999999999999999999", 0, UINT32_MAX},
    };
    for (const Cas &c : casos)
    {
        BANDA_RASTER b{};
        b.NomCamp = const_cast<char *>(c.nom);
        EXPECT_EQ(c.numero, DonaNumeroBandaDeNom(&b, c.index)) << c.nom;
    }
}

TEST_F(FitxersDades, BandEightAOfTheSentinelMsiIsThirteen)
{
    struct Cas
    {
        const char *plataforma, *serie, *instrument;
        const char *nom;
        uint32_t numero;
    } casos[] = {
        {"SENTINEL", "2a", "msi", "8a", 13},  {"Sentinel", "2A", "MSI", "8A.jp2", 13},
        {"Sentinel", "2A", "MSI", "08A", 13}, {"Sentinel", "2B", "MSI", "8a", 8},
        {"Sentinel", "2A", "MSI", "8", 8},    {nullptr, nullptr, nullptr, "8A", 8},
    };
    for (const Cas &c : casos)
    {
        METADADES_CAPA *md = CreaMetaDades();
        ASSERT_NE(nullptr, md);
        CONJUNT_BANDES *conjunt = CreaTaulaBDBandes(&md->TaulaBD);
        ASSERT_NE(nullptr, conjunt);
        conjunt->bandes = CreaBandes(2);
        ASSERT_NE(nullptr, conjunt->bandes);
        conjunt->n_bandes = 2;
        conjunt->bandes[1].NomCamp = Txt(c.nom);
        if (c.plataforma)
        {
            PLATAFORMA_INSTRUMENT *p = CreaPlataformaInstrument();
            ASSERT_NE(nullptr, p);
            snprintf(p->PlatformShortName, sizeof p->PlatformShortName, "%s", c.plataforma);
            snprintf(p->PlatformSerialIdentifier, sizeof p->PlatformSerialIdentifier, "%s", c.serie);
            snprintf(p->InstrumentShortName, sizeof p->InstrumentShortName, "%s", c.instrument);
            md->DescripcioGeneral.AspectesTecnics.PlataformaInstrument = p;
        }
        EXPECT_EQ(c.numero, DonaNumeroBanda(md, 1)) << c.nom;
        // A band outside the set, and a record without a band set, have no number.
        EXPECT_EQ(0u, DonaNumeroBanda(md, 2));
        AlliberaMetaDades(md);
    }
    EXPECT_EQ(0u, DonaNumeroBanda(nullptr, 0));
}
