// The parents of a layer read through the reader: a Multiseries/Series/Sheet set named by
// AGGREGATION_INFO sections filling the four level slots, the multiseries' language question
// answered both ways, a raster member read alone, a cut with a parent, a parent that cannot be
// read, the parent identifiers, and an arc file taking the reference system of its polygons.

#include "../img/alloc_failures.h"
#include "aggregation_fixture.h"

#include "docrel/hierarchy_levels.h"
#include "rel/metadata_parents.h"
#include "rel/metadata_reader.h"

#include <string>

namespace kxrel
{
namespace
{
class ParesTest : public AgregacioTest
{
  protected:
    METADADES_CAPA *md = nullptr;
    void TearDown() override
    {
        AlliberaMetaDades(md);
        AgregacioTest::TearDown();
    }

    static std::string Nivell(const char *codi, const char *nom)
    {
        return std::string("hierarchyLevel=") + codi + "\nhierarchyLevelName=" + nom + "\n";
    }
    // The multiseries names its series (partOfSeamlessDatabase) and its sheet (largerWork),
    // both flagged; `idioma` its metadata languages.
    void Conjunt(const std::string &idioma_multi = "cat", const std::string &idioma_capa = "cat")
    {
        EscriuRel("multi.rel", "[VERSIO]\nVersMetaDades=5\n[METADADES]\nFileIdentifier=multi_01\nMDIdiom=" +
                                   idioma_multi + "\n" + Nivell("006", "##Multiserie##") +
                                   "[IDENTIFICATION]\ncode=MS\ncodeSpace=ICGC\n"
                                   "[IDENTIFICATION:AGGREGATION_INFO1]\naggregateDatasetIdentifierFile=serie.rel\n"
                                   "associationType=3\nEsRelDeSerie=1\n"
                                   "[IDENTIFICATION:AGGREGATION_INFO2]\naggregateDatasetIdentifierFile=full.rel\n"
                                   "associationType=2\nEsRelDeSerie=1\n");
        EscriuRel("serie.rel", "[VERSIO]\nVersMetaDades=5\n[METADADES]\nFileIdentifier=serie_01\nMDIdiom=" +
                                   idioma_multi + "\n" + Nivell("006", "##Serie##"));
        EscriuRel("full.rel", "[VERSIO]\nVersMetaDades=5\n[METADADES]\nFileIdentifier=full_01\nMDIdiom=" +
                                  idioma_multi + "\n" + Nivell("006", "##Full##"));
        EscriuRel("capaA.rel", "[VERSIO]\nVersMetaDades=5\n[METADADES]\nFileIdentifier=capa_01\nMDIdiom=" +
                                   idioma_capa + "\nparentIdentifierFile1=multi.rel\n" +
                                   Nivell("005", "##CapaFull##") +
                                   "[OVERVIEW]\nobjects=A\n"
                                   "[EXTENT]\nMinX=0\nMaxX=10\nMinY=0\nMaxY=10\n");
    }
    uint32_t LlegeixCapa(const std::string &rel, uint32_t flags)
    {
        return LlegeixMetaDades(Nom(rel).c_str(), &md, nullptr, flags);
    }
};

TEST_F(ParesTest, AMultiseriesSetFillsTheFourSlotsAndMerges)
{
    Conjunt();
    uint32_t r = LlegeixCapa("capaA.rel", LLEGEIX_MD_SENSE_TAULES | LLEGEIX_MD_MANTE_PARES);
    ASSERT_NE(nullptr, md);
    EXPECT_EQ(0u, r & MD_LLEGIDA_NO_USABLE) << r << (Caixes().empty() ? "" : " " + Caixes()[0]);
    ASSERT_NE(nullptr, md->NomsRelPares);
    EXPECT_EQ(Nom("capaA.rel"), md->NomsRelPares[SLOT_NIVELL_CAPA_FULL]);
    EXPECT_EQ(Nom("serie.rel"), md->NomsRelPares[SLOT_NIVELL_SERIE]);
    EXPECT_EQ(Nom("full.rel"), md->NomsRelPares[SLOT_NIVELL_FULL]);
    EXPECT_EQ(Nom("multi.rel"), md->NomsRelPares[SLOT_NIVELL_MULTISERIE]);
    EXPECT_STREQ("capa_01", md->MetaDadesPares[SLOT_NIVELL_CAPA_FULL].FileIdentifier);
    EXPECT_STREQ("serie_01", md->MetaDadesPares[SLOT_NIVELL_SERIE].FileIdentifier);
    EXPECT_STREQ("full_01", md->MetaDadesPares[SLOT_NIVELL_FULL].FileIdentifier);
    EXPECT_STREQ("multi_01", md->MetaDadesPares[SLOT_NIVELL_MULTISERIE].FileIdentifier);
    // The merged record is the layer's, with its parent named.
    EXPECT_STREQ("capa_01", md->FileIdentifier);
    EXPECT_EQ(Nom("multi.rel"), md->parentIdentifierFile);
    EXPECT_STREQ("multi_01", md->parentFileIdentifier);
    EXPECT_STREQ("MS", md->parentCode);
    EXPECT_STREQ("ICGC", md->parentCodeSpace);
    EXPECT_EQ('A', md->DescripcioGeneral.objects);
    AlliberaMetaDades(md);
    md = nullptr;

    // Without 0x4000 the slots go once merged.
    r = LlegeixCapa("capaA.rel", LLEGEIX_MD_SENSE_TAULES);
    ASSERT_NE(nullptr, md);
    EXPECT_EQ(0u, r & MD_LLEGIDA_NO_USABLE);
    EXPECT_EQ(nullptr, md->MetaDadesPares);
    EXPECT_EQ(nullptr, md->NomsRelPares);
    EXPECT_STREQ("capa_01", md->FileIdentifier);
}

TEST_F(ParesTest, TheMultiseriesLanguageQuestionAnsweredBothWays)
{
    Conjunt("spa", "cat");
    // Yes: the record takes the multiseries' languages.
    KxGravadoraResposta(IDYES);
    uint32_t r = LlegeixCapa("capaA.rel", LLEGEIX_MD_SENSE_TAULES);
    ASSERT_NE(nullptr, md);
    EXPECT_EQ(0u, r & MD_LLEGIDA_NO_USABLE) << r;
    EXPECT_STREQ("spa", md->MetaMetaDades.MDIdiom.idioma[0].codi);
    ASSERT_FALSE(KxGravadoraCaixes().empty());
    EXPECT_NE(std::string::npos, KxGravadoraCaixes()[0].text.find(Msg(msg_general::T_CapaFull)));
    AlliberaMetaDades(md);
    md = nullptr;

    // No: the record is released, the caller gets null and 0x6.
    KxGravadoraBuida();
    KxGravadoraResposta(IDNO);
    r = LlegeixCapa("capaA.rel", LLEGEIX_MD_SENSE_TAULES);
    EXPECT_EQ(nullptr, md);
    EXPECT_EQ(MD_LLEGIDA_SENSE_REL | MD_LLEGIDA_NO_USABLE, r & 0x7u);
}

TEST_F(ParesTest, ParentIdentifiersAndParentsThatCannotBeUsed)
{
    Conjunt();
    struct Cas
    {
        const char *nom;
        std::string rel;
        uint32_t flags;
        std::string pare;      // expected parent path ("" none)
        uint16_t missatge;     // first box, 0 none
        bool slots;            // the record holds level slots
    } casos[] = {
        // A ".txt" parent is no parent.
        {"txt", "[METADADES]\nparentIdentifierFile1=multi.txt\n" + Nivell("005", "##CapaFull##"), 0, "", 0, false},
        // With 0x400 the identifiers are read but no slot is made.
        {"sense pares", "[METADADES]\nparentIdentifierFile1=multi.rel\n" + Nivell("005", "##CapaFull##"),
         LLEGEIX_MD_SENSE_PARES, Nom("multi.rel"), 0, false},
        // A cut cannot have a parent.
        {"tall", "[METADADES]\nparentIdentifierFile1=multi.rel\n" + Nivell("005", "##Tall##"), 0, "",
         msg_general::Tall_o_multiserie_amb_pare, false},
        // A parent that is missing is dropped and the reading goes on.
        {"falta", "[METADADES]\nparentIdentifierFile1=falta.rel\n" + Nivell("005", "##CapaFull##"), 0,
         Nom("falta.rel"), msg_general::No_puc_obrir_s, true},
        // A parent of the wrong level is dropped too.
        {"serie", "[METADADES]\nparentIdentifierFile1=serie.rel\n" + Nivell("005", "##CapaFull##"), 0,
         Nom("serie.rel"), msg_general::Nivell_jerarquic_no_valid_s_s, true},
    };
    for (const Cas &c : casos)
    {
        SCOPED_TRACE(c.nom);
        KxGravadoraBuida();
        EscriuRel("provaA.rel", "[VERSIO]\nVersMetaDades=5\n[OVERVIEW]\nobjects=A\n"
                                "[EXTENT]\nMinX=0\nMaxX=10\nMinY=0\nMaxY=10\n" + c.rel);
        uint32_t r = LlegeixCapa("provaA.rel", LLEGEIX_MD_SENSE_TAULES | c.flags);
        ASSERT_NE(nullptr, md);
        EXPECT_EQ(0u, r & MD_LLEGIDA_NO_USABLE) << r;
        EXPECT_EQ(c.pare, md->parentIdentifierFile);
        if (c.pare == Nom("multi.rel"))
        {
            EXPECT_STREQ("multi_01", md->parentFileIdentifier);
            EXPECT_STREQ("MS", md->parentCode);
        }
        EXPECT_EQ(c.slots, md->MetaDadesPares != nullptr);
        if (c.slots)
        {
            EXPECT_STREQ("", md->NomsRelPares[SLOT_NIVELL_MULTISERIE]);
        }
        if (c.missatge)
        {
            ASSERT_FALSE(Caixes().empty());
            EXPECT_EQ(0u, Caixes()[0].find(Msg(c.missatge).substr(0, 12))) << Caixes()[0];
        }
        else
            EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
        AlliberaMetaDades(md);
        md = nullptr;
    }
    // A parent with no code: its identifier stands for it.
    EscriuRel("pare.rel", "[METADADES]\nFileIdentifier=pare_01\n" + Nivell("006", "##Serie##"));
    EscriuRel("provaA.rel", "[VERSIO]\nVersMetaDades=5\n[METADADES]\nparentIdentifierFile1=pare.rel\n");
    md = CreaMetaDades();
    LlegeixCamiPareMD(md, Nom("provaA.rel").c_str());
    EXPECT_STREQ("pare_01", md->parentCode);
    EXPECT_STREQ("", md->parentCodeSpace);
}

// Memory that runs out while the levels are merged: the merge gives up the record, says so (1718)
// and the layer is read again on its own, usable and without parents.
TEST_F(ParesTest, AMergeThatFailsReadsTheLayerAgainAlone)
{
    Conjunt();
    const uint32_t flags = LLEGEIX_MD_SENSE_TAULES;
    KxIniciaComptaAssignacions(-1);
    ASSERT_EQ(0u, LlegeixCapa("capaA.rel", flags) & MD_LLEGIDA_NO_USABLE);
    const int64_t n = KxAcabaComptaAssignacions();
    AlliberaMetaDades(md);
    md = nullptr;
    const std::string avis = FormataMissatge(msg_general::Error_heretant_metadades_s, "capaA.rel");
    // The merge is the reading's last step: its allocations are the last ones.
    bool vist = false;
    for (int64_t k = n - 1; k >= 0 && k >= n - 400 && !vist; k--)
    {
        ReiniciaCacheINI();
        KxGravadoraBuida();
        KxIniciaComptaAssignacions(k);
        const uint32_t r = LlegeixCapa("capaA.rel", flags);
        KxAcabaComptaAssignacions();
        for (const std::string &c : Caixes())
            vist = vist || c == avis;
        if (vist)
        {
            ASSERT_NE(nullptr, md) << k;
            EXPECT_EQ(0u, r & MD_LLEGIDA_NO_USABLE) << k;
            EXPECT_STREQ("capa_01", md->FileIdentifier);
            EXPECT_EQ('A', md->DescripcioGeneral.objects);
            EXPECT_EQ(nullptr, md->MetaDadesPares);
            EXPECT_EQ(nullptr, md->NomsRelPares);
        }
        AlliberaMetaDades(md);
        md = nullptr;
    }
    EXPECT_TRUE(vist);
}

TEST_F(ParesTest, ARasterMemberOfAMultiseriesIsReadAlone)
{
    Conjunt();
    Toca("img.img");
    EscriuRel("imgI.rel", "[VERSIO]\nVersMetaDades=5\n[METADADES]\nFileIdentifier=img_01\nMDIdiom=cat\n"
                          "parentIdentifierFile1=multi.rel\n" + Nivell("005", "##CapaFull##") +
                          "[OVERVIEW]\nobjects=I\n[OVERVIEW:ASPECTES_TECNICS]\ncolumns=2\nrows=2\n"
                          "[EXTENT]\nMinX=0\nMaxX=10\nMinY=0\nMaxY=10\n");
    uint32_t r = LlegeixCapa("imgI.rel", LLEGEIX_MD_SENSE_TAULES | LLEGEIX_MD_MANTE_PARES);
    ASSERT_NE(nullptr, md);
    EXPECT_EQ(0u, r & MD_LLEGIDA_NO_USABLE) << r << (Caixes().empty() ? "" : " " + Caixes()[0]);
    EXPECT_STREQ("img_01", md->FileIdentifier);
    EXPECT_EQ(nullptr, md->MetaDadesPares);
    EXPECT_EQ('I', md->DescripcioGeneral.objects);
    bool vist = false;
    for (const std::string &c : Caixes())
        vist = vist || c == Msg(msg_general::Raster_multiserie_sense_pares);
    EXPECT_TRUE(vist);
}

TEST_F(ParesTest, AnArcFileTakesTheReferenceSystemOfItsPolygons)
{
    // The polygons were built from another arc file, whose ".rel" holds their reference system.
    EscriuRel("topoP.rel", "[VERSIO]\nVersMetaDades=5\n[METADADES]\nparentIdentifierFile1=pare.rel\n"
                           "[OVERVIEW]\nobjects=P\n[OVERVIEW:ASPECTES_TECNICS]\nArcSource=origen.arc\n"
                           "[EXTENT]\nMinX=0\nMaxX=10\nMinY=0\nMaxY=10\n");
    EscriuRel("origenA.rel", "[VERSIO]\nVersMetaDades=5\n[OVERVIEW]\nobjects=A\n"
                             "[EXTENT]\nMinX=0\nMaxX=10\nMinY=0\nMaxY=10\n"
                             "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-31N-ETRS89\n");
    Toca("origen.arc");
    EscriuRel("pare.rel", "[VERSIO]\nVersMetaDades=5\n[METADADES]\n" + Nivell("006", "##Serie##"));
    md = CreaMetaDades();
    md->DescripcioGeneral.objects = 'A';
    md->SistRefHoritzontal.HorizontalSystemDefinition = SIST_REF_LOCAL;
    uint32_t mascara = 0;
    EXPECT_EQ(0, LlegeixSistRefTopologiaMD(md, Nom("topoA.rel").c_str(), &mascara));
    EXPECT_EQ(0u, mascara);
    EXPECT_STREQ("UTM-31N-ETRS89", md->SistRefHoritzontal.HorizontalSystemIdentifier);

    // A node file looks at the arcs first; arcs without a parent leave it to the polygons.
    Toca("topo.arc");
    for (bool arcs_amb_pare : {true, false})
    {
        SCOPED_TRACE(arcs_amb_pare);
        AlliberaMetaDades(md);
        md = CreaMetaDades();
        md->DescripcioGeneral.objects = 'N';
        md->SistRefHoritzontal.HorizontalSystemDefinition = SIST_REF_LOCAL;
        EscriuRel("topoA.rel", std::string("[VERSIO]\nVersMetaDades=5\n[METADADES]\n") +
                                   (arcs_amb_pare ? "parentIdentifierFile1=pare.rel\n" : "") +
                                   "[OVERVIEW]\nobjects=A\n[EXTENT]\nMinX=0\nMaxX=10\nMinY=0\nMaxY=10\n"
                                   "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-30N\n");
        EXPECT_EQ(0, LlegeixSistRefTopologiaMD(md, Nom("topoN.rel").c_str(), &mascara));
        EXPECT_STREQ(arcs_amb_pare ? "UTM-30N" : "UTM-31N-ETRS89", md->SistRefHoritzontal.HorizontalSystemIdentifier);
    }

    // The polygons' ".rel" without a parent gives nothing.
    AlliberaMetaDades(md);
    md = CreaMetaDades();
    md->DescripcioGeneral.objects = 'A';
    md->SistRefHoritzontal.HorizontalSystemDefinition = SIST_REF_LOCAL;
    EscriuRel("topoP.rel", "[VERSIO]\nVersMetaDades=5\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\n"
                           "HorizontalSystemIdentifier=UTM-31N-ETRS89\n");
    EXPECT_EQ(0, LlegeixSistRefTopologiaMD(md, Nom("topoA.rel").c_str(), &mascara));
    EXPECT_STREQ("", md->SistRefHoritzontal.HorizontalSystemIdentifier);

    // A path too short for a kind suffix is an internal error.
    EXPECT_EQ(1, LlegeixSistRefTopologiaMD(md, "a.r", &mascara));
    EXPECT_EQ(MD_LLEGIDA_SENSE_MEMORIA, mascara);
}
} // namespace
} // namespace kxrel
