// What a table's ".rel" adds to its fields: REL4 sections, REL1 "[PRINCIPAL]" lines, separators
// and the topological fields.
#include "dbf_fixture.h"

#include "dbf/dbf_rel_description.h"
#include "messages/general.h"

using namespace kxdbf;

namespace
{
// Starts from a "t.dbf" written with no records, since field descriptions are all that gets
// checked. A test writes its ".rel" first and then calls Obre(), which reads the table and the
// ".rel" beside it into one descriptor. The checks then look at that descriptor's Camp array and
// at the messages collected in Caixes(), and the test releases the descriptor with AlliberaBDXP().
class DbfRelTest : public DbfTest
{
  protected:
    // "t.dbf": ID_GRAFIC N(5), NOM C(10), AREA N(10,2), MAPX N(10,2), POB N(6).
    void SetUp() override
    {
        DbfTest::SetUp();
        BASE_DADES_XP *bd = CreaTaula({{"ID_GRAFIC", 'N', 5, 0},
                                       {"NOM", 'C', 10, 0},
                                       {"AREA", 'N', 10, 2},
                                       {"MAPX", 'N', 10, 2},
                                       {"POB", 'N', 6, 0}});
        ASSERT_TRUE(EscriuTaula(bd, Nom("t.dbf"), {}));
        AlliberaBDXP(bd);
    }

    // The ".rel" is a Windows text file: CR LF line ends.
    void EscriuRel(const std::string &text) { EscriuTextWindows(dir / "t.rel", text); }

    BASE_DADES_XP *Obre() { return ObreDBFAmbREL(Nom("t.dbf").c_str()); }
};
} // namespace

// No ".rel" is written here, so these are the defaults that the other tests depart from.
TEST_F(DbfRelTest, WithoutRelEverythingStaysVisibleAndNoTopologicalCodes)
{
    BASE_DADES_XP *bd = Obre();
    ASSERT_NE(nullptr, bd);
    for (uint32_t i = 0; i < bd->ncamps; i++)
    {
        EXPECT_EQ(CAMP_DBF_VISIBLE, bd->Camp[i].visible);
        EXPECT_EQ(0, bd->Camp[i].TipusCampGeoTopo);
    }
    // Valid field indices run from 0 to 4, so 5, the field count, stands for "no graphic
    // identifier".
    EXPECT_EQ(5u, bd->IdGrafic);
    // The default follows the field type: 3 for the numeric ID_GRAFIC, 1 for the character NOM.
    EXPECT_EQ(3, bd->Camp[0].TractamentVariable);
    EXPECT_STREQ("?", bd->Camp[0].unitats);
    EXPECT_EQ(1, bd->Camp[1].TractamentVariable);
    AlliberaBDXP(bd);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfRelTest, Rel4DescribesSomeFieldsAndHidesTheOthers)
{
    EscriuRel("[VERSIO]\nVers=4\n"
              "[TAULA_PRINCIPAL]\nIdGrafic=id_grafic\n"
              "[TAULA_PRINCIPAL:NOM]\ndescriptor=Nom del municipi\nvisible=2\n-SEPARA-=Dades\\tgenerals\n"
              "TractamentVariable=categoric\n"
              "[TAULA_PRINCIPAL:AREA]\ndescriptor=\xC0rea\nunitats=m2\nMostrarUnitats=0\n"
              "[TAULA_PRINCIPAL:POB]\nvisible=5\nunitats=\nMostrarUnitats=1\n"
              "[TAULA_PRINCIPAL:MAPX]\nTractamentVariable=Nominal\n");
    BASE_DADES_XP *bd = Obre();
    ASSERT_NE(nullptr, bd);
    // "id_grafic" finds ID_GRAFIC at index 0: REL4 names match without regard to case.
    EXPECT_EQ(0u, bd->IdGrafic);
    const CAMP_BD_XP *c = bd->Camp;
    // ID_GRAFIC has no section of its own, so it is hidden and its units are empty rather than the
    // "?" of a table without a ".rel".
    EXPECT_EQ(CAMP_DBF_OCULT, c[0].visible);
    EXPECT_EQ(3, c[0].TractamentVariable);
    EXPECT_STREQ("", c[0].unitats);
    EXPECT_STREQ("Nom del municipi", c[1].descripcio[0]);
    EXPECT_EQ(CAMP_DBF_VISIBLE, c[1].visible);
    EXPECT_EQ(1, c[1].TractamentVariable);
    ASSERT_NE(nullptr, c[1].separador.text[0]);
    // The ".rel" holds a backslash and a "t", which become one tab, and a plain text separator
    // gets CR LF added at its end.
    EXPECT_STREQ("Dades\tgenerals\r\n", c[1].separador.text[0]);
    // The byte 0xC0 arrives unconverted. The escape ends before "r", which is no hexadecimal
    // digit.
    EXPECT_STREQ("\xC0rea", c[2].descripcio[0]);
    EXPECT_EQ(CAMP_DBF_VISIBLE, c[2].visible);
    EXPECT_STREQ("m2", c[2].unitats);
    EXPECT_EQ(0, c[2].MostrarUnitats);
    EXPECT_EQ(CAMP_DBF_VISIBLE, c[4].visible);
    EXPECT_EQ(0, c[4].MostrarUnitats) << "no units, nothing to show";
    // "Nominal" is not an accepted value, so MAPX keeps the numeric default 3 and a message is
    // shown.
    EXPECT_EQ(3, c[3].TractamentVariable);
    // Topological fields by their default names, the graphic identifier by IdGrafic.
    EXPECT_EQ(GEOTOPO_ID_GRAFIC, c[0].TipusCampGeoTopo);
    // AREA and MAPX get their codes by name alone, as this ".rel" has no [GEOMETRIA_I_TOPOLOGIA]
    // section.
    EXPECT_EQ(GEOTOPO_AREA, c[2].TipusCampGeoTopo);
    EXPECT_EQ(GEOTOPO_COORD_X, c[3].TipusCampGeoTopo);
    AlliberaBDXP(bd);
    // The complaint about "Nominal" comes first, although both sections with a "visible=" line
    // stand earlier in the text. The bad values are reported but the table still opens.
    std::vector<std::string> caixes = Caixes();
    ASSERT_EQ(2u, caixes.size());
    EXPECT_EQ("TractamentVariable must be \"Categoric\", \"Ordinal\" or \"QuantitatiuContinu\". (file " +
                  W(dir / "t.rel") + ")",
              caixes[0]);
    EXPECT_NE(std::string::npos, caixes[1].find("\"visible\"")) << caixes[1];
}

TEST_F(DbfRelTest, TopologicalFieldsNamedByTheRel)
{
    EscriuRel("[VERSIO]\nVers=4\n[GEOMETRIA_I_TOPOLOGIA]\nNomCampCoordX=POB\nNomCampArea=nom\n");
    BASE_DADES_XP *bd = Obre();
    ASSERT_NE(nullptr, bd);
    // A name given in the ".rel" replaces the default one: POB becomes the X coordinate and MAPX,
    // checked below, loses that role.
    EXPECT_EQ(GEOTOPO_COORD_X, bd->Camp[4].TipusCampGeoTopo);
    // "nom" matches NOM in lower case, and a character field is accepted as the area.
    EXPECT_EQ(GEOTOPO_AREA, bd->Camp[1].TipusCampGeoTopo);
    EXPECT_EQ(0, bd->Camp[3].TipusCampGeoTopo);
    EXPECT_EQ(0, bd->Camp[2].TipusCampGeoTopo);
    EXPECT_EQ(0, bd->Camp[0].TipusCampGeoTopo) << "no IdGrafic";
    AlliberaBDXP(bd);
}

// In REL1 one "FIELD=description" line describes a field, and a "-SEPARA-=" line belongs to the
// field line that follows it.
TEST_F(DbfRelTest, Rel1PrincipalLines)
{
    EscriuRel("[VERSIO]\nVers=1\n"
              "[PRINCIPAL]\nIdGrafic=ID_GRAFIC\n"
              "NOM=Name\n"
              ";AREA=Hidden area\n"
              "-SEPARA-=\\tTitle\\n\n"
              "POB=Population\n"
              "area=lower case does not match\n"
              "-SEPARA-=<html>A <BR rel>B\\\"C\\\"\n"
              "MAPX=X\n"
              "-SEPARA-=\n"
              "ID_GRAFIC=Id\n"
              "[ASSOCIAT]\nAREA=ignored\n");
    BASE_DADES_XP *bd = Obre();
    ASSERT_NE(nullptr, bd);
    const CAMP_BD_XP *c = bd->Camp;
    EXPECT_EQ(0u, bd->IdGrafic);
    EXPECT_STREQ("Name", c[1].descripcio[0]);
    EXPECT_EQ(CAMP_DBF_VISIBLE, c[1].visible);
    // The leading ";" hides the field but keeps its description. The AREA line under [ASSOCIAT]
    // does not replace it, as the reading ends with the section.
    EXPECT_STREQ("Hidden area", c[2].descripcio[0]);
    EXPECT_EQ(CAMP_DBF_OCULT, c[2].visible);
    EXPECT_STREQ("Population", c[4].descripcio[0]);
    ASSERT_NE(nullptr, c[4].separador.text[0]);
    // The written "\n" becomes the CR LF, and no second line end is added after it.
    EXPECT_STREQ("\tTitle\r\n", c[4].separador.text[0]);
    ASSERT_NE(nullptr, c[3].separador.text[0]);
    // In a separator starting with "<html>", "<BR rel>" turns into CR LF and takes the blank
    // before it along, "\"" becomes a plain quote, and no line end is added.
    EXPECT_STREQ("<html>A\r\nB\"C\"", c[3].separador.text[0]);
    ASSERT_NE(nullptr, c[0].separador.text[0]);
    // An empty separator still gives a line break.
    EXPECT_STREQ("\r\n", c[0].separador.text[0]);
    EXPECT_EQ(nullptr, c[1].separador.text[0]);
    EXPECT_EQ(CAMP_DBF_VISIBLE, c[0].visible);
    AlliberaBDXP(bd);
    // The lower-case key names no field.
    ASSERT_EQ(1u, Caixes().size()) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(MsgS(msg_general::FormatIncorrecte_s, W(dir / "t.rel")) + "\nField area not found in PRINCIPAL",
              Caixes()[0]);
}

// "Nom llarg" has nine characters, so its length is within ten; its blank and lower-case letters
// are what set it apart from the other names.
TEST_F(DbfRelTest, Rel1StopsAtALongFieldName)
{
    BASE_DADES_XP *bd = CreaTaula({{"Nom llarg", 'C', 10, 0}, {"ID_GRAFIC", 'N', 5, 0}});
    ASSERT_TRUE(EscriuTaula(bd, Nom("t.dbf"), {}));
    AlliberaBDXP(bd);
    // With no [VERSIO] section the file is read as REL1, as the message below shows.
    EscriuRel("[PRINCIPAL]\nIdGrafic=ID_GRAFIC\nID_GRAFIC=Id\n");
    bd = Obre();
    ASSERT_NE(nullptr, bd);
    // The value 2 is the field count, so no identifier was set although the ".rel" names one.
    // ID_GRAFIC also stays undescribed and hidden, while the descriptor itself is still returned.
    EXPECT_EQ(2u, bd->IdGrafic);
    EXPECT_STREQ("", bd->Camp[1].descripcio[0]);
    EXPECT_EQ(CAMP_DBF_OCULT, bd->Camp[1].visible);
    AlliberaBDXP(bd);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Cas_no_previst) + " REL1 " + Msg(msg_general::conjuncio_i) +
                  " (NomCampDBF > 10) [or special characters]",
              Caixes()[0]);
}
