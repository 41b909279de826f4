// The option flags of the ".rel" writer and reader, one road each: the second level left out, the
// band check on a ".rel" path, every candidate ".rel" listed, the first language slot's suffix,
// the expected name without search; band files by name pattern, REL 1 links that cannot be
// opened, expression fields left as they are.
#include "rel/metadata_writer_fixture.h"

#include "dbf/dbf_descriptors.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "win32/ui.h"

using namespace kxrel;

namespace
{
class OpcionsRELTest : public EscriptorMDTest
{
  protected:
    // The keys of a section of a written file, "key=value" in file order.
    std::vector<std::string> Seccio(const std::string &fitxer, const std::string &seccio)
    {
        std::vector<std::string> claus;
        for (const auto &kv : DeSeccio(Claus(fitxer), seccio))
            claus.push_back(kv.first + "=" + kv.second);
        return claus;
    }
};

TEST_F(OpcionsRELTest, WriterWithoutTheSecondLevel)
{
    md->DescripcioGeneral.objects = 'A';
    md->DescripcioGeneral.purpose.text[0] = strdup("Roads of the county");
    for (uint32_t flags : {0u, static_cast<uint32_t>(DESA_MD_SENSE_NIVELL2)})
    {
        ReiniciaCacheINI();
        Escriu("roadsA.rel", Versio() + "[OVERVIEW]\nContentDate=19990101\n");
        ASSERT_EQ(0u, DesaMetaDades(Nom("roads.arc").c_str(), md, nullptr, nullptr, flags)) << flags;
        const auto overview = DeSeccio(Claus("roadsA.rel"), "OVERVIEW");
        if (flags)
        {
            // Neither written nor deleted: the second level stays as the file had it.
            EXPECT_EQ(0u, overview.count("purpose"));
            EXPECT_EQ("19990101", overview.at("ContentDate"));
        }
        else
        {
            EXPECT_EQ("Roads of the county", overview.at("purpose"));
            EXPECT_EQ(0u, overview.count("ContentDate"));
        }
    }
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
}

TEST_F(OpcionsRELTest, WriterBandCheckOnARelPath)
{
    for (const char *f : {"b1.img", "b2.img", "b3.img"})
        Toca(f);
    METADADES_CAPA *tres = Raster({"b1.img", "b2.img", "b3.img"});
    METADADES_CAPA *dues = Raster({"b1.img", "b2.img"});
    ASSERT_TRUE(tres && dues);
    tres->TaulaBD.NoEscriureAlREL = dues->TaulaBD.NoEscriureAlREL = 0;
    ASSERT_EQ(0u, DesaMetaDades(Nom("b1.img").c_str(), tres, nullptr, nullptr, 0));
    const std::string abans = RelTest::Llegeix("bI.rel");
    ASSERT_NE(std::string::npos, abans.find("b3.img"));

    // Given the ".rel" itself, the bands it would lose are asked about only with the flag.
    KxGravadoraBuida();
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(static_cast<uint32_t>(BANDES_MD_NO_ESCRIURE),
              DesaMetaDades(Nom("bI.rel").c_str(), dues, nullptr, nullptr, DESA_MD_COMPROVA_BANDES_REL));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find(Nom("b3.img")));
    EXPECT_EQ(abans, RelTest::Llegeix("bI.rel"));

    KxGravadoraBuida();
    EXPECT_EQ(0u, DesaMetaDades(Nom("bI.rel").c_str(), dues, nullptr, nullptr, 0));
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    EXPECT_EQ(std::string::npos, RelTest::Llegeix("bI.rel").find("b3.img"));
    AlliberaMetaDades(tres);
    AlliberaMetaDades(dues);
}

TEST_F(OpcionsRELTest, WriterListsEveryRelOfTheRasterOrTakesTheExpectedName)
{
    Toca("scene.img");
    Toca("b1.img");
    const std::string bandes = "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=4\nrows=3\n"
                               "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1,2\nNomCamp_1=1\nNomCamp_2=2\n"
                               "[ATTRIBUTE_DATA:1]\nNomFitxer=b1.img\n[ATTRIBUTE_DATA:2]\nNomFitxer=scene.img\n";
    Escriu("multiI.rel", Versio() + bandes);
    Escriu("copyJ.rel", Versio() + "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=4\nrows=3\n"
                                   "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1\nNomCamp_1=1\n"
                                   "[ATTRIBUTE_DATA:1]\nNomFitxer=scene.img\n");
    METADADES_CAPA *r = Raster({"scene.img"});
    ASSERT_NE(nullptr, r);
    r->TaulaBD.NoEscriureAlREL = 0;
    const std::string multi = RelTest::Llegeix("multiI.rel"), copia = RelTest::Llegeix("copyJ.rel");

    // Every candidate listed: the user is warned that two describe the image, and says No.
    KxGravadoraResposta(IDNO);
    char rel[MIDA_CAMI] = "";
    EXPECT_EQ(static_cast<uint32_t>(DESA_MD_SENSE_NOM | DESA_MD_NO_ESCRIT),
              DesaMetaDades(Nom("scene.img").c_str(), r, nullptr, rel, DESA_MD_LLISTA_RELS));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(0u, Caixes()[0].find(FormataMissatge(msg_general::Trobats_diversos_REL_capa_s, Nom("scene.img"))))
        << Caixes()[0];
    EXPECT_EQ(multi, RelTest::Llegeix("multiI.rel"));
    EXPECT_EQ(copia, RelTest::Llegeix("copyJ.rel"));

    // The expected name, without any search: the image gets a ".rel" of its own.
    KxGravadoraBuida();
    EXPECT_EQ(0u, DesaMetaDades(Nom("scene.img").c_str(), r, nullptr, rel, DESA_MD_NOM_ESPERAT));
    EXPECT_EQ(Nom("sceneI.rel"), rel);
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    EXPECT_NE(std::string::npos, RelTest::Llegeix("sceneI.rel").find("IndexsNomsCamps=1\r\n"));
    EXPECT_EQ(multi, RelTest::Llegeix("multiI.rel"));

    // Without either flag the search finds the multiband ".rel", whose other band would be lost:
    // the user is asked and says No.
    ReiniciaCacheINI();
    fs::remove(dir / "sceneI.rel");
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(static_cast<uint32_t>(BANDES_MD_NO_ESCRIURE),
              DesaMetaDades(Nom("scene.img").c_str(), r, nullptr, rel, 0));
    EXPECT_EQ(Nom("multiI.rel"), rel);
    EXPECT_EQ(multi, RelTest::Llegeix("multiI.rel"));
    AlliberaMetaDades(r);
}

TEST_F(OpcionsRELTest, WriterSuffixOnTheFirstLanguageSlot)
{
    md->DescripcioGeneral.objects = 'A';
    strcpy(md->Identificacio.DatasetTitle[0], "Roads");
    const std::string codi = md->MetaMetaDades.MDIdiom.idioma[0].codi;
    ASSERT_EQ("eng", codi);
    for (uint32_t flags : {0u, static_cast<uint32_t>(DESA_MD_SUFIX_PRIMER)})
    {
        ReiniciaCacheINI();
        fs::remove(dir / "roadsA.rel");
        ASSERT_EQ(0u, DesaMetaDades(Nom("roads.arc").c_str(), md, nullptr, nullptr, flags)) << flags;
        const auto id = DeSeccio(Claus("roadsA.rel"), "IDENTIFICATION");
        EXPECT_EQ(flags ? 0u : 1u, id.count("DatasetTitle")) << flags;
        EXPECT_EQ(flags ? 1u : 0u, id.count("DatasetTitle_eng")) << flags;
    }
}
const char *const DOC_BANDA_ELEVACIONS = "file title  : Elevations\ndata type   : byte\nfile type   : binary\n"
                              "columns     : 4\nrows        : 3\nref. system : plane\nref. units  : m\n"
                              "unit dist.  : 1.000000\nmin. X      : 1000\nmax. X      : 1040\n"
                              "min. Y      : 2000\nmax. Y      : 2030\npos'n error : unknown\n"
                              "resolution  : 10\nmin. value  : 1\nmax. value  : 12\nvalue units : metres\n"
                              "value error : unknown\nflag value  : 0\nflag def'n  : none\nlegend cats : 0\n";

TEST_F(OpcionsRELTest, ReaderBandFilesByNamePattern)
{
    for (const char *b : {"dem1", "dem2"})
    {
        Escriu(std::string(b) + ".doc", DOC_BANDA_ELEVACIONS);
        Escriu(std::string(b) + ".img", std::string(12, '\1'));
    }
    // Only with the flag do the documented bands whose names share the stem make the layer.
    EXPECT_EQ(0u, Llegeix("demI.rel", LLEGEIX_MD_BANDES_PER_PATRO) & MD_LLEGIDA_NO_USABLE)
        << ::testing::PrintToString(Caixes());
    ASSERT_NE(nullptr, llegit);
    EXPECT_EQ(2u, NBandesProva(llegit));
    KxGravadoraBuida();
    EXPECT_NE(0u, Llegeix("demI.rel") & MD_LLEGIDA_NO_USABLE);
    EXPECT_EQ(nullptr, llegit);
}

TEST_F(OpcionsRELTest, ReaderOldTableWhoseLinkCannotBeOpened)
{
    Escriu("rius.dvt", "file title  : Rivers\nref. system : plane\nref. units  : m\nunit dist.  : 1.000000\n"
                       "min. X      : 0\nmax. X      : 10\nmin. Y      : 0\nmax. Y      : 10\n"
                       "pos'n error : 2.5\nresolution  : 10\ntolerance   : 0.5\n");
    CreaCapcalera("rius.pnt", "PNT", "0, 10, 0, 10");
    CreaDBF("riusT.dbf", {"-n", "ID_GRAFIC", "10", "0", "-s", "MUN", "10"}, {{"1", "x"}});
    Escriu("riusT.rel", "[PRINCIPAL]\nIdGrafic=ID_GRAFIC\nMUN=Municipi\n"
                        "[ASSOCIAT]\nNomFitxer=no_hi_es.dbf\nAssociatRel=CLAU\nPrincipalRel=MUN\n");
    // The link that cannot be opened refuses the table, unless the old documentation's option
    // accepts the table without it.
    EXPECT_EQ(MD_LLEGIDA_SENSE_TAULA | MD_LLEGIDA_NO_USABLE,
              Llegeix("rius.pnt") & (MD_LLEGIDA_SENSE_TAULA | MD_LLEGIDA_NO_USABLE));
    KxGravadoraBuida();
    EXPECT_EQ(0u, Llegeix("rius.pnt", LLEGEIX_MD_TAULA_DOC) & MD_LLEGIDA_NO_USABLE)
        << ::testing::PrintToString(Caixes());
    ASSERT_NE(nullptr, llegit);
    EXPECT_EQ(TAULA_BD_DBF, llegit->TaulaBD.tipus);
    EXPECT_EQ(2u, DonaNCampsBD(&llegit->TaulaBD));
}

TEST_F(OpcionsRELTest, ReaderLeavesExpressionFieldsAsTheyAre)
{
    CreaDBF("capa.dbf", {"-n", "ID_GRAFIC", "10", "0", "-s", "DOC", "250"}, {{"1", ""}});
    EscriuRel("capaT.rel", Versio() + "[TAULA_PRINCIPAL]\nNomFitxer=capa.dbf\nIdGrafic=ID_GRAFIC\n"
                                      "[TAULA_PRINCIPAL:DOC]\nEsExpressio=1\n");
    auto doc = [&]() -> const CAMP_BD_XP &
    { return static_cast<const BASE_DADES_XP *>(DonaBDXPDeTaulaBD(&llegit->TaulaBD))->Camp[1]; };
    EXPECT_EQ(0u, Llegeix("capaT.rel") & MD_LLEGIDA_NO_USABLE) << ::testing::PrintToString(Caixes());
    ASSERT_NE(nullptr, llegit);
    EXPECT_EQ(1u, doc().NTaulesAssociades) << "the expressions become a joined table of their results";
    EXPECT_EQ(0u, Llegeix("capaT.rel", LLEGEIX_MD_SENSE_EXPRESSIONS) & MD_LLEGIDA_NO_USABLE);
    ASSERT_NE(nullptr, llegit);
    EXPECT_EQ(1u, doc().EsExpressio);
    EXPECT_EQ(0u, doc().NTaulesAssociades);
}
} // namespace
