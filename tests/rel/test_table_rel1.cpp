// Table descriptions in the REL 1 layout: a rewrite against a golden text that Python's
// configparser also reads and the DBF layer reads back; the symbolisation keys converted
// between field numbers and names.

#include "table_rel_fixture.h"

#include "dbf/dbf_fields.h"
#include "dbf/dbf_rel1.h"
#include "rel/table_rel1.h"

namespace kxrel
{
namespace
{
// Each test builds small DBF tables in the test's own directory, runs the REL 1 writer or a key
// converter on a ".rel" beside them, and checks the file together with the message boxes recorded
// on the way. TaulaRius fills a main table and its joined table in memory, and its descriptions
// feed both the REL 1 rewrite and the default-layout test. The rewrite test goes full circle:
// memory to file, file to memory through the DBF layer, and back to the same bytes. The conversion
// test works on a single section, in one direction and then the other.
class TaulaREL1Test : public TaulaRelTest
{
  protected:
    // RIUS: ID_GRAFIC, a hidden CODI described as Codi with a separator, and TIPUS joined to
    // the dictionary TIPUS.dbf (whose DESC is hidden).
    void TaulaRius(TAULA_BD *t)
    {
        // In these lists "-n" takes a name, a width and decimals, while "-s" takes a name and a
        // width. The order fixes the field numbers used below: ID_GRAFIC 0, CODI 1, TIPUS 2.
        CreaDBF("RIUS.dbf", {"-n", "ID_GRAFIC", "10", "0", "-s", "CODI", "8", "-n", "TIPUS", "5", "0"},
                {{"1", "T1", "1"}, {"2", "T2", "2"}});
        CreaDBF("TIPUS.dbf", {"-n", "TIPUS", "5", "0", "-s", "DESC", "30", "-s", "NOTA", "10"},
                {{"1", "Permanent", "a"}, {"2", "Temporal", "b"}});
        HandleDBF(t, Nom("RIUS.dbf"), RELACIO_1_N_DICC);
        BASE_DADES_XP *bd = BD(t);
        bd->IdGrafic = 0;
        strcpy(bd->Camp[0].descripcio[0], "Identificador");
        strcpy(bd->Camp[1].descripcio[0], "Codi");
        bd->Camp[1].visible = CAMP_DBF_OCULT;
        // This separator carries its own CR LF and the one for NOTA has none, yet the golden text
        // expects exactly one line end after each.
        bd->Camp[1].separador.text[0] = strdup("Dades\r\n");
        strcpy(bd->Camp[2].descripcio[0], "Tipus de riu \xE0");
        CAMP_BD_XP &tipus = bd->Camp[2];
        // The link starts as the REL 4 kind although the table is written as REL 1, so the writer
        // has to accept it. Reading the file back gives CAMP_DBF_LINK_REL1 instead.
        tipus.visible = CAMP_DBF_LINK_REL4;
        tipus.NTaulesAssociades = 1;
        tipus.TaulaAssociada = static_cast<TAULA_BD *>(calloc(1, sizeof(TAULA_BD)));
        HandleDBF(tipus.TaulaAssociada, Nom("TIPUS.dbf"), RELACIO_N_1_DICC);
        BASE_DADES_XP *a = BD(tipus.TaulaAssociada);
        // Field 0 of TIPUS.dbf is the joined side and gives AssociatRel. PrincipalRel comes from
        // the main table's field that holds the link. Both happen to be called TIPUS here.
        a->CampRelacional = 0;
        strcpy(a->Camp[0].descripcio[0], "Tipus");
        strcpy(a->Camp[1].descripcio[0], "Descripcio");
        a->Camp[1].visible = CAMP_DBF_OCULT;
        strcpy(a->Camp[2].descripcio[0], "Nota");
        a->Camp[2].separador.text[0] = strdup("Altres");
    }
};

TEST_F(TaulaREL1Test, RewriteKeepsSymbolisationSectionsAndReadsBack)
{
    TAULA_BD t;
    TaulaRius(&t);
    const std::string rel = Nom("RIUS.rel");
    // An older REL 1 description with a commented remain of an associated table, a section the
    // layout keeps and one it drops.
    Escriu("RIUS.rel", "[PRINCIPAL]\nIdGrafic=ID_GRAFIC\nID_GRAFIC=Vell\n;CODI=Vell\n"
                       "\n;[ASSOCIAT]\n;NomFitxer=X.dbf\n\n"
                       "[COLOR_TEXT]\nCampTextOQueIndexaColor=1\nTextPunt=1\n\n"
                       "[METADADES]\nFileIdentifier=RIUS\n");
    // Success is 0 for this writer. The old "Vell" descriptions must give way to those in memory,
    // and the commented [ASSOCIAT] must not survive beside the new one.
    ASSERT_EQ(0, EscriuTaulaAlREL(rel.c_str(), &t, REL_TAULA_SEMPRE_REL1, nullptr));
    // The streamed Caixes()[0] is evaluated only when the expectation fails, so an empty list is
    // never indexed.
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    // A hidden field is written as a commented line (";CODI="), and a separator becomes a
    // "-SEPARA-" line just before its field.
    const std::string esperat = "[PRINCIPAL]\r\n"
                                "IdGrafic=ID_GRAFIC\r\n"
                                "ID_GRAFIC=Identificador\r\n"
                                "-SEPARA-=Dades\r\n"
                                ";CODI=Codi\r\n"
                                "TIPUS=Tipus de riu \xE0\r\n"
                                "\r\n"
                                "[ASSOCIAT]\r\n"
                                "NomFitxer=TIPUS.dbf\r\n"
                                "AssociatRel=TIPUS\r\n"
                                "PrincipalRel=TIPUS\r\n"
                                "TIPUS=Tipus\r\n"
                                ";DESC=Descripcio\r\n"
                                "-SEPARA-=Altres\r\n"
                                "NOTA=Nota\r\n"
                                "\r\n"
                                "[COLOR_TEXT]\r\n"
                                "CampTextOQueIndexaColor=1\r\n"
                                "TextPunt=1\r\n";
    EXPECT_EQ(esperat, Llegeix("RIUS.rel"));
    // Commented hidden fields are plain comments to configparser. The cp1252 encoding is needed
    // because the lone byte \xE0 is not valid UTF-8.
    EXPECT_EQ("PRINCIPAL,ASSOCIAT,COLOR_TEXT|1\n",
              Python("import configparser\n"
                     "c = configparser.ConfigParser(strict=False, interpolation=None)\n"
                     "c.optionxform = str\n"
                     "c.read(r'" +
                     (dir / "RIUS.rel").string() +
                     "', encoding='cp1252')\n"
                     "print(','.join(c.sections()) + '|' + c['COLOR_TEXT']['TextPunt'])\n"));

    // The DBF layer reads the description back: the hidden field, the link and its fields.
    BASE_DADES_XP *llegida = ObreDBFAmbREL(Nom("RIUS.dbf").c_str());
    ASSERT_NE(nullptr, llegida);
    ASSERT_EQ(0, ObreTaulesAssociadesBDXP(llegida));
    EXPECT_EQ(0u, llegida->IdGrafic);
    EXPECT_EQ(CAMP_DBF_OCULT, llegida->Camp[1].visible);
    EXPECT_STREQ("Codi", llegida->Camp[1].descripcio[0]);
    EXPECT_EQ(CAMP_DBF_LINK_REL1, llegida->Camp[2].visible);
    // An assertion, not an expectation, because the next lines index this array.
    ASSERT_NE(nullptr, llegida->Camp[2].TaulaAssociadaREL1.Camp);
    EXPECT_STREQ("Nota", llegida->Camp[2].TaulaAssociadaREL1.Camp[2].descripcio[0]);
    EXPECT_EQ(CAMP_DBF_OCULT, llegida->Camp[2].TaulaAssociadaREL1.Camp[1].visible);
    AlliberaBDXPAmbAssociades(llegida);
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];

    // Written again from what was read (now a REL 1 link): the same bytes.
    TAULA_BD t2;
    HandleDBF(&t2, Nom("RIUS.dbf"), RELACIO_1_N_DICC);
    // HandleDBF has already attached a table, which is released before the pointer is replaced by
    // the one read with its description.
    AlliberaBDXP(BD(&t2));
    t2.taula = ObreDBFAmbREL(Nom("RIUS.dbf").c_str());
    ASSERT_NE(nullptr, t2.taula);
    ASSERT_EQ(0, ObreTaulesAssociadesBDXP(BD(&t2)));
    ASSERT_EQ(0, EscriuTaulaAlREL(rel.c_str(), &t2, REL_TAULA_SEMPRE_REL1, nullptr));
    EXPECT_EQ(esperat, Llegeix("RIUS.rel"));
    AlliberaBDXPAmbAssociades(BD(&t2));
    // The table has just been freed along with its associated ones; clearing the pointer keeps
    // AlliberaTaulaBD from freeing it again.
    t2.taula = nullptr;
    AlliberaTaulaBD(&t2);
    AlliberaTaulaBD(&t);
}

TEST_F(TaulaREL1Test, TableOfAnotherKindLeavesFileAsItWas)
{
    const std::string rel = Nom("B.rel");
    Escriu("B.rel", "[PRINCIPAL]\nIdGrafic=\n\n[COLOR_TEXT]\nTextPunt=1\n");
    const std::string abans = Llegeix("B.rel");
    TAULA_BD t;
    InicialitzaTaulaBD(&t, TAULA_BD_BANDES, nullptr, RELACIO_1_N_DICC);
    // A table of bands is refused with -1 and a box that mentions REL 1, and the existing file
    // must keep its content.
    EXPECT_EQ(-1, EscriuTaulaAlREL(rel.c_str(), &t, REL_TAULA_SEMPRE_REL1, nullptr));
    EXPECT_TRUE(CaixaAmb("(REL 1)"));
    EXPECT_EQ(abans, Llegeix("B.rel"));
}

TEST_F(TaulaREL1Test, CurrentLayoutByDefault)
{
    TAULA_BD t;
    TaulaRius(&t);
    const std::string rel = Nom("RIUS.rel");
    ASSERT_EQ(0, CreaRELDeTaula(rel.c_str(), &t, 0));
    Bolca(rel);
    EXPECT_TRUE(ExisteixSeccioINI("TAULA_PRINCIPAL", rel.c_str()));
    EXPECT_FALSE(ExisteixSeccioINI("PRINCIPAL", rel.c_str()));
    EXPECT_NE(nullptr, t.taula); // the table stays the caller's
    AlliberaTaulaBD(&t);
}

TEST_F(TaulaREL1Test, SymbolisationKeysBetweenNumbersAndNames)
{
    // Five fields numbered 0 to 4, so 2 is C, and 7 lies outside the range.
    CreaDBF("S.dbf", {"-s", "A", "5", "-s", "B", "5", "-s", "C", "5", "-s", "D", "5", "-s", "E", "5"});
    TAULA_BD t;
    HandleDBF(&t, Nom("S.dbf"), RELACIO_1_N_DICC);
    const std::string rel = Nom("S.rel");

    // Numbers to names: 2 of 5 fields is the third; 7 and a non-number stay.
    Escriu("S.rel", "[COLOR_TEXT]\nCampQueIndexaRadi=2\nCampQueIndexaGruix=7\n"
                    "CampQueIndexaNomSimbol=2x\n");
    ASSERT_EQ(0, ConverteixIndexsSimbolitzacioANoms(BD(&t), rel.c_str(), "COLOR_TEXT"));
    char v[64];
    const struct
    {
        const char *clau, *valor;
    } noms[] = {{"CampQueIndexaRadi", "C"}, {"CampQueIndexaGruix", "7"}, {"CampQueIndexaNomSimbol", "2x"}};
    for (const auto &c : noms)
    {
        LlegeixCadenaINI("COLOR_TEXT", c.clau, "", v, sizeof v, rel.c_str());
        EXPECT_STREQ(c.valor, v) << c.clau;
    }
    Bolca(rel);

    // Names to numbers: a name of the table (any case) becomes its number; a path through a
    // joined table or an unknown name makes the property constant, with message 420.
    Escriu("S.rel", "[COLOR_TEXT]\nCampQueIndexaRadi=d\nRadiConstant=3\n"
                    "CampQueIndexaGruix=TIPUS`DESC\nGruixConstant_L=2\n"
                    "CampTextOQueIndexaColor=NOHI\nTextPunt=1\nColorConstant_L=5\nN_ClassesLleg=4\n");
    // "d" matches D, field 3, so the radius keeps its index and its constant. Width and colour
    // both fail to resolve, yet the result is 1 and a single box covers the two.
    ASSERT_EQ(1, ConverteixNomsSimbolitzacioAIndexs(&t, rel.c_str(), "COLOR_TEXT"));
    EXPECT_EQ(1, CaixesAmb("aren't from the main table"));
    // "@" stands for a key that is gone: the failed index keys, their "_L" constants and
    // N_ClassesLleg. TextPunt stays but drops from 1 to 0.
    const struct
    {
        const char *clau, *valor;
    } casos[] = {{"CampQueIndexaRadi", "3"},       {"RadiConstant", "3"},
                 {"CampQueIndexaGruix", "@"},      {"GruixConstant_L", "@"},
                 {"CampTextOQueIndexaColor", "@"}, {"TextPunt", "0"},
                 {"ColorConstant_L", "@"},         {"N_ClassesLleg", "@"}};
    for (const auto &c : casos)
    {
        // The default is "@" rather than an empty string, so a removed key can be told from one
        // left with no value.
        LlegeixCadenaINI("COLOR_TEXT", c.clau, "@", v, sizeof v, rel.c_str());
        EXPECT_STREQ(c.valor, v) << c.clau;
    }
    Bolca(rel);

    TAULA_BD odbc;
    InicialitzaTaulaBD(&odbc, TAULA_BD_ODBC, nullptr, RELACIO_1_N_DICC);
    // A main table that is not a DBF gives 2, distinct from the 1 returned above for names that
    // could not be resolved.
    EXPECT_EQ(2, ConverteixNomsSimbolitzacioAIndexs(&odbc, rel.c_str(), "COLOR_TEXT"));
    EXPECT_TRUE(CaixaAmb("Main table has to be a DBF file"));
    AlliberaTaulaBD(&t);
}
} // namespace
} // namespace kxrel
