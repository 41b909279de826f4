// The metadata reader with parents: a dataset of a multiseries whose languages differ, the
// question answered both ways (a refusal leaves the caller no record), the parent path read
// without reading parents, and an arc file of a topology taking its polygons' reference system.
#include "rel/metadata_reader_fixture.h"

#include "messages/general.h"
#include "win32/types.h"
#include "win32/ui.h"

using namespace kxrel;

namespace
{
const char *const SIST_REF = "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-31N-ETRS89\n";
const char *const AMBIT = "[EXTENT]\nMinX=0\nMaxX=1\nMinY=0\nMaxY=1\n";

class LectorParesTest : public LectorMDTest
{
  protected:
    void Multiserie()
    {
        EscriuRel("aigues.rel", Versio() + "[METADADES]\nFileIdentifier=aigues_ms\nMDIdiom=spa\n"
                                           "hierarchyLevel=006\nhierarchyLevelName=##Multiserie##\n"
                                           "[IDENTIFICATION]\ncode=AIG\ncodeSpace=kx.example\n"
                                           "DatasetTitle=Aguas\n[OVERVIEW]\nobjects=T\n" +
                                    SIST_REF + AMBIT);
        EscriuRel("riusT.rel", Versio() + "[METADADES]\nFileIdentifier=rius_1\nMDIdiom=cat\n"
                                          "parentIdentifierFile1=aigues.rel\n[IDENTIFICATION]\nDatasetTitle=Rius\n" +
                                   SIST_REF + AMBIT);
    }
};

TEST_F(LectorParesTest, RefusingTheMultiseriesLanguagesLeavesNoRecord)
{
    Multiserie();
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(MD_LLEGIDA_SENSE_REL | MD_LLEGIDA_NO_USABLE, Llegeix("rius.pnt", LLEGEIX_MD_SENSE_TAULES));
    EXPECT_EQ(nullptr, llegit);
    ASSERT_EQ(1u, KxGravadoraCaixes().size()) << ::testing::PrintToString(Caixes());
    EXPECT_NE(std::string::npos, Caixes()[0].find(Msg(msg_general::Idiomes_MD_difereixen_multiserie)));
}

TEST_F(LectorParesTest, AcceptingTheMultiseriesLanguagesMergesTheLevels)
{
    Multiserie();
    KxGravadoraResposta(IDYES);
    const uint32_t mascara = Llegeix("rius.pnt", LLEGEIX_MD_SENSE_TAULES);
    EXPECT_EQ(0u, mascara & MD_LLEGIDA_NO_USABLE) << mascara << ::testing::PrintToString(Caixes());
    ASSERT_NE(nullptr, llegit);
    EXPECT_STREQ("rius_1", llegit->FileIdentifier);
    EXPECT_EQ(Nom("aigues.rel"), llegit->parentIdentifierFile);
    EXPECT_STREQ("aigues_ms", llegit->parentFileIdentifier);
    EXPECT_STREQ("AIG", llegit->parentCode);
    EXPECT_STREQ("spa", llegit->MetaMetaDades.MDIdiom.idioma[0].codi);
    // Without asking to keep them, the level records are released after the merge.
    EXPECT_EQ(nullptr, llegit->MetaDadesPares);
}

TEST_F(LectorParesTest, WithoutParentsThePathAndIdentifiersAreStillRead)
{
    Multiserie();
    EXPECT_EQ(0u, Llegeix("rius.pnt", LLEGEIX_MD_SENSE_TAULES | LLEGEIX_MD_SENSE_PARES));
    EXPECT_TRUE(KxGravadoraCaixes().empty()) << ::testing::PrintToString(Caixes());
    ASSERT_NE(nullptr, llegit);
    EXPECT_EQ(Nom("aigues.rel"), llegit->parentIdentifierFile);
    EXPECT_STREQ("aigues_ms", llegit->parentFileIdentifier);
    EXPECT_EQ(nullptr, llegit->MetaDadesPares);
    EXPECT_STREQ("cat", llegit->MetaMetaDades.MDIdiom.idioma[0].codi);
    EXPECT_STREQ("Rius", llegit->Identificacio.DatasetTitle[0]);
}

TEST_F(LectorParesTest, AnArcFileWithoutReferenceSystemTakesItsPolygonsOne)
{
    // The polygons of the topology are a dataset of a multiseries, which gives them the system.
    EscriuRel("aigues.rel", Versio() + "[METADADES]\nMDIdiom=cat\nhierarchyLevel=006\n"
                                       "hierarchyLevelName=##Multiserie##\n[OVERVIEW]\nobjects=P\n" +
                                SIST_REF + AMBIT);
    EscriuRel("zonesP.rel", Versio() + "[METADADES]\nMDIdiom=cat\nparentIdentifierFile1=aigues.rel\n"
                                       "[OVERVIEW:ASPECTES_TECNICS]\nArcSource=zones.arc\n" +
                                AMBIT);
    EscriuRel("zonesA.rel", Versio() + "[METADADES]\nMDIdiom=cat\n" + AMBIT);
    CreaCapcalera("zones.arc", "ARC", "0, 1, 0, 1");
    ASSERT_EQ(0u, Llegeix("zones.arc", LLEGEIX_MD_SENSE_TAULES)) << ::testing::PrintToString(Caixes());
    EXPECT_EQ('A', llegit->DescripcioGeneral.objects);
    EXPECT_EQ(SIST_REF_CARTOGRAFIC, llegit->SistRefHoritzontal.HorizontalSystemDefinition);
    EXPECT_STREQ("UTM-31N-ETRS89", llegit->SistRefHoritzontal.HorizontalSystemIdentifier);
    // Nodes look at their arcs first, then at the polygons.
    EscriuRel("zonesN.rel", Versio() + "[METADADES]\nMDIdiom=cat\n" + AMBIT);
    ASSERT_EQ(0u, Llegeix("zones.nod", LLEGEIX_MD_SENSE_TAULES)) << ::testing::PrintToString(Caixes());
    EXPECT_STREQ("UTM-31N-ETRS89", llegit->SistRefHoritzontal.HorizontalSystemIdentifier);
}
} // namespace
