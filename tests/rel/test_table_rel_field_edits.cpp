// Field edits carried into a table's ".rel": REL 1 files rewritten byte for byte through their
// block image (checked against golden texts and read by Python's configparser), a failed rewrite
// leaving the file as it was, and the REL 4 keys and sections checked one by one.

#include "table_rel_fixture.h"

#include "kx_test_full_disk.h"

#include "general/ini.h"
#include "rel/table_rel_field_edits.h"

namespace kxrel
{
namespace
{
class EdicioCampsRelTest : public TaulaRelTest
{
  protected:
    std::string taula;

    void SetUp() override
    {
        TaulaRelTest::SetUp();
        taula = Nom("T.dbf");
    }

    // T.dbf with the fields given as names of character fields.
    void CreaTaula(const std::vector<std::string> &noms)
    {
        std::vector<std::string> camps;
        for (const std::string &n : noms)
        {
            camps.push_back("-s");
            camps.push_back(n);
            camps.push_back("8");
        }
        CreaDBF("T.dbf", camps);
    }

    // Writes T.rel byte for byte (no line-end conversion).
    void EscriuBytes(const std::string &text) const
    {
        std::ofstream(dir / "T.rel", std::ios::binary) << text;
    }
    std::string Rel() const { return Llegeix("T.rel"); }

    // configparser's view of T.rel, section by section, as "[S]k=v;k=v" lines.
    std::string VistaPython() const
    {
        return Python("import configparser\n"
                      "c = configparser.ConfigParser(strict=False, comment_prefixes=(';',), "
                      "interpolation=None)\n"
                      "c.optionxform = str\n"
                      "c.read_file(open(" +
                      std::string("'") + (dir / "T.rel").string() +
                      "', encoding='cp1252', newline=''))\n"
                      "for s in c.sections():\n"
                      "    print('[' + s + ']' + ';'.join(k + '=' + v.strip() for k, v in c[s].items()))\n");
    }
};

// --- REL 1 ---

TEST_F(EdicioCampsRelTest, Rel1RemovalKeepsLookAlikesAndRenumbersColourKey)
{
    CreaTaula({"ID", "NOM", "NOM_2", "NOMBRE"});
    // NOM at position 1: its visible and commented lines and the first table linked through it
    // go; NOM_2, NOMBRE, the second link through NOM and the link through NOM_2 stay. The colour
    // key that named field 3 (NOMBRE) names it as field 2 afterwards.
    EscriuBytes("[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Id\r\n-SEPARA-=Noms\r\nNOM=Nom\r\n;NOM=Nom vell\r\n"
                "NOM_2=Nom 2\r\nNOMBRE=Nombre\r\n\r\n"
                "[ASSOCIAT]\r\nNomFitxer=A.dbf\r\nAssociatRel=K\r\nPrincipalRel=NOM\r\nK=Clau\r\n\r\n"
                ";[ASSOCIAT]\r\n;NomFitxer=B.dbf\r\n;PrincipalRel=NOM\r\n\r\n"
                "[ASSOCIAT]\r\nNomFitxer=C.dbf\r\nAssociatRel=K\r\nPrincipalRel=NOM_2\r\n\r\n"
                "[ASSOCIAT]\r\nNomFitxer=D.dbf\r\nAssociatRel=K\r\nPrincipalRel=NOM\r\n\r\n"
                "[COLOR_TEXT]\r\nCampTextOQueIndexaColor=3\r\nTextPunt=1\r\n");
    ASSERT_EQ(1, EsborraCampDeREL(taula.c_str(), "NOM", 1));
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    EXPECT_EQ("[PRINCIPAL]\r\nIdGrafic=ID\r\nID=Id\r\n-SEPARA-=Noms\r\n"
              "NOM_2=Nom 2\r\nNOMBRE=Nombre\r\n\r\n"
              ";[ASSOCIAT]\r\n;NomFitxer=B.dbf\r\n;PrincipalRel=NOM\r\n\r\n"
              "[ASSOCIAT]\r\nNomFitxer=C.dbf\r\nAssociatRel=K\r\nPrincipalRel=NOM_2\r\n\r\n"
              "[ASSOCIAT]\r\nNomFitxer=D.dbf\r\nAssociatRel=K\r\nPrincipalRel=NOM\r\n\r\n"
              "[COLOR_TEXT]\r\nCampTextOQueIndexaColor=2\r\nTextPunt=1\r\n",
              Rel());
    EXPECT_EQ("[PRINCIPAL]IdGrafic=ID;ID=Id;-SEPARA-=Noms;NOM_2=Nom 2;NOMBRE=Nombre\n"
              "[ASSOCIAT]NomFitxer=D.dbf;AssociatRel=K;PrincipalRel=NOM\n"
              "[COLOR_TEXT]CampTextOQueIndexaColor=2;TextPunt=1\n",
              VistaPython());
}

TEST_F(EdicioCampsRelTest, Rel1EditKeepsKeysWrittenThroughTheIniLayer)
{
    CreaTaula({"ID", "NOM"});
    EscriuBytes("[PRINCIPAL]\r\nID=Id\r\nNOM=Nom\r\n\r\n[METADADES]\r\nTitol=vell\r\n");
    const std::string rel = Nom("T.rel");
    // A key written and not yet flushed: the rewrite must not drop it, nor write the old model
    // back over the new file afterwards.
    ASSERT_EQ(1, EscriuCadenaINI("METADADES", "Titol", "nou", rel.c_str()));
    ASSERT_EQ(1, EsborraCampDeREL(taula.c_str(), "NOM", 1));
    EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str());
    const std::string text = Rel();
    EXPECT_EQ(std::string::npos, text.find("NOM=Nom")) << text;
    EXPECT_NE(std::string::npos, text.find("Titol=nou")) << text;
    EXPECT_EQ(std::string::npos, text.find("vell")) << text;
}

TEST_F(EdicioCampsRelTest, Rel1ColourKeysFollowTheRemovedField)
{
    // The colour section goes with the field it is indexed by; lower numbers stay, a commented
    // key is renumbered the same way, and a value that is not a bare number is left alone.
    const struct
    {
        const char *color;
        const char *esperat; // "" when the section goes
    } casos[] = {
        {"CampTextOQueIndexaColor=1\r\n", ""},
        {";CampTextOQueIndexaColor=1\r\nTextPunt=0\r\n", ""},
        {"CampTextOQueIndexaColor=0\r\nCampQueIndexaGruix=12\n",
         "CampTextOQueIndexaColor=0\r\nCampQueIndexaGruix=11\n"},
        {";CampTextOQueIndexaColor=2\r\n", ";CampTextOQueIndexaColor=1\r\n"},
        {"CampTextOQueIndexaColor=2x\r\nCampQueIndexaRadi= 5\r\n",
         "CampTextOQueIndexaColor=2x\r\nCampQueIndexaRadi= 5\r\n"},
    };
    CreaTaula({"A", "B", "C"});
    for (const auto &c : casos)
    {
        EscriuBytes(std::string("[PRINCIPAL]\r\nA=a\r\nB=b\r\n\r\n[COLOR_TEXT]\r\n") + c.color);
        ASSERT_EQ(1, EsborraCampDeREL(taula.c_str(), "B", 1)) << c.color;
        const std::string esperat =
            std::string("[PRINCIPAL]\r\nA=a\r\n\r\n") + (*c.esperat ? "[COLOR_TEXT]\r\n" : "") + c.esperat;
        EXPECT_EQ(esperat, Rel()) << c.color;
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(EdicioCampsRelTest, Rel1ImageComesBackInTheFixedOrder)
{
    // Text before [PRINCIPAL] and [COLOR_TEXT] after [VERSIO]: [PRINCIPAL], the [ASSOCIAT]
    // sections, [COLOR_TEXT], then the leading text and [VERSIO]. Lines longer than the read
    // buffer are lines all the same (the field's is replaced whole, another one kept), LF line
    // ends come back as they were, and the old last line gets its line end when a block follows.
    CreaTaula({"A"});
    const std::string llarga = std::string(700, 'x');
    EscriuBytes("; capcalera\n\n[VERSIO]\r\nVers=1\r\nNota=" + llarga +
                "[A]\r\n\r\n[COLOR_TEXT]\r\nTextPunt=1\r\n\r\n"
                "[PRINCIPAL]\nA=" +
                llarga + "\r\n\r\n[ASSOCIAT]\r\nNomFitxer=X.dbf\r\nPrincipalRel=A");
    ASSERT_EQ(1, CanviaDescriptorCampAREL(taula.c_str(), 0, "curta"));
    EXPECT_EQ("[PRINCIPAL]\nA=curta\r\n\r\n[ASSOCIAT]\r\nNomFitxer=X.dbf\r\nPrincipalRel=A\r\n"
              "[COLOR_TEXT]\r\nTextPunt=1\r\n\r\n"
              "; capcalera\n\n[VERSIO]\r\nVers=1\r\nNota=" +
                  llarga + "[A]\r\n\r\n",
              Rel());
}

TEST_F(EdicioCampsRelTest, Rel1AddedFieldGoesBeforeOneBlankLine)
{
    CreaTaula({"ID", "COTA"});
    const struct
    {
        const char *descripcio;
        uint8_t ocult;
        const char *linia;
    } casos[] = {
        {"Height", 1, ";COTA=Height\r\n"},
        {"Al\xE7"
         "ada",
         0,
         "COTA=Al\xE7"
         "ada\r\n"},
        {"", 0, "COTA=\r\n"},
        {nullptr, 2, "COTA=\r\n"}, // only exactly 1 hides
    };
    for (const auto &c : casos)
    {
        EscriuBytes("[PRINCIPAL]\r\nID=Id\r\n\r\n\r\n[COLOR_TEXT]\r\nTextPunt=1\r\n");
        ASSERT_EQ(1, AfegeixCampAREL(taula.c_str(), "COTA", c.descripcio, c.ocult)) << c.linia;
        EXPECT_EQ(std::string("[PRINCIPAL]\r\nID=Id\r\n") + c.linia + "\r\n[COLOR_TEXT]\r\nTextPunt=1\r\n",
                  Rel());
    }
    // A [PRINCIPAL] that is only its header line keeps it.
    EscriuBytes("[PRINCIPAL]\r\n");
    ASSERT_EQ(1, AfegeixCampAREL(taula.c_str(), "COTA", "Height", 1));
    EXPECT_EQ("[PRINCIPAL]\r\n;COTA=Height\r\n\r\n", Rel());
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(EdicioCampsRelTest, Rel1RenameTouchesTheFieldLineAndEveryLink)
{
    CreaTaula({"AB", "A"});
    EscriuBytes("[PRINCIPAL]\r\nAB=Altre\r\n;A=Text\r\nA=Segona\r\n\r\n"
                "[ASSOCIAT]\r\nNomFitxer=X.dbf\r\nPrincipalRel=A\r\n\r\n"
                "[ASSOCIAT]\r\nNomFitxer=Y.dbf\r\nPrincipalRel=AB\r\n\r\n"
                "[ASSOCIAT]\r\nNomFitxer=Z.dbf\r\nPrincipalRel=A\n\r\n"
                "[COLOR_TEXT]\r\nCampTextOQueIndexaColor=1\r\n");
    ASSERT_EQ(1, CanviaNomCampAREL(taula.c_str(), 1, "B"));
    EXPECT_EQ("[PRINCIPAL]\r\nAB=Altre\r\n;B=Text\r\nA=Segona\r\n\r\n"
              "[ASSOCIAT]\r\nNomFitxer=X.dbf\r\nPrincipalRel=B\r\n\r\n"
              "[ASSOCIAT]\r\nNomFitxer=Y.dbf\r\nPrincipalRel=AB\r\n\r\n"
              "[ASSOCIAT]\r\nNomFitxer=Z.dbf\r\nPrincipalRel=B\r\n\r\n"
              "[COLOR_TEXT]\r\nCampTextOQueIndexaColor=1\r\n",
              Rel());
    // configparser merges repeated sections, the last value of a key winning.
    EXPECT_EQ("[PRINCIPAL]AB=Altre;A=Segona\n"
              "[ASSOCIAT]NomFitxer=Z.dbf;PrincipalRel=B\n"
              "[COLOR_TEXT]CampTextOQueIndexaColor=1\n",
              VistaPython());
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(EdicioCampsRelTest, Rel1NewDescriptionKeepsHiddenMarkAndNeighbours)
{
    CreaTaula({"ID", "CODI", "NOU"});
    const std::string seguent = "ID=Id \xE0 mida\n";
    EscriuBytes("[PRINCIPAL]\r\n;CODI=Codi\r\n" + seguent + "\r\n");
    ASSERT_EQ(1, CanviaDescriptorCampAREL(taula.c_str(), 1, "Codi \xE9s nou"));
    EXPECT_EQ("[PRINCIPAL]\r\n;CODI=Codi \xE9s nou\r\n" + seguent + "\r\n", Rel());
    // The new line ends in CR LF; a field without a line gets none.
    ASSERT_EQ(1, CanviaDescriptorCampAREL(taula.c_str(), 0, "X"));
    ASSERT_EQ(1, CanviaDescriptorCampAREL(taula.c_str(), 2, "Nou"));
    EXPECT_EQ("[PRINCIPAL]\r\n;CODI=Codi \xE9s nou\r\nID=X\r\n\r\n", Rel());
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(EdicioCampsRelTest, Rel1BadFilesAreLeftAlone)
{
    CreaTaula({"A"});
    const struct
    {
        const char *text;
        uint16_t missatge;
    } casos[] = {
        {"[PRINCIPAL]\r\nA=a\r\n[PRINCIPAL]\r\nA=b\r\n", msg_general::Format_REL_erroni},
        {"[COLOR_TEXT]\r\n[PRINCIPAL]\r\nA=a\r\n;[COLOR_TEXT]\r\n", msg_general::Format_REL_erroni},
        {"[METADADES]\r\n;[PRINCIPAL]\r\nA=a\r\n", msg_general::No_trobo_seccio_PRINCIPAL_REL},
        {"", msg_general::No_trobo_seccio_PRINCIPAL_REL},
    };
    for (const auto &c : casos)
    {
        EscriuBytes(c.text);
        KxGravadoraBuida();
        EXPECT_EQ(0, EsborraCampDeREL(taula.c_str(), "A", 0)) << c.text;
        EXPECT_EQ(0, AfegeixCampAREL(taula.c_str(), "B", "b", 0)) << c.text;
        EXPECT_EQ(c.text, Rel());
        // Each operation refuses it (the INI layer may warn about the file besides).
        EXPECT_EQ(2, CaixesAmb(Msg(c.missatge))) << c.text;
    }
    // Without a ".rel" the table counts as REL 1 and the file cannot be opened.
    fs::remove(dir / "T.rel");
    KxGravadoraBuida();
    EXPECT_EQ(0, CanviaNomCampAREL(taula.c_str(), 0, "B"));
    EXPECT_FALSE(fs::exists(dir / "T.rel"));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::No_puc_obrir_s, Nom("T.rel").c_str()), Caixes()[0]);
    // Removing and adding a description have nothing to update there: done, without a box.
    KxGravadoraBuida();
    EXPECT_EQ(1, EsborraCampDeREL(taula.c_str(), "A", 0));
    EXPECT_EQ(1, AfegeixCampAREL(taula.c_str(), "B", "b", 0));
    EXPECT_FALSE(fs::exists(dir / "T.rel"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(EdicioCampsRelTest, Rel1FailedRewriteLeavesTheFileAsItWas)
{
    CreaTaula({"A", "B"});
    std::string text = "[PRINCIPAL]\r\nA=a\r\nB=b\r\n\r\n[METADADES]\r\n";
    for (int i = 0; i < 200; i++)
        text += "Clau" + std::to_string(i) + "=" + std::string(40, 'v') + "\r\n";
    EscriuBytes(text);
    {
        // The disk fills up half-way through the new file.
        KxDiscPle ple(text.size() / 2);
        ASSERT_TRUE(ple.Actiu());
        EXPECT_EQ(0, EsborraCampDeREL(taula.c_str(), "A", 0));
    }
    EXPECT_EQ(text, Rel());
    std::vector<std::string> fitxers;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.is_regular_file()) fitxers.push_back(e.path().filename().string());
    std::sort(fitxers.begin(), fitxers.end());
    EXPECT_EQ((std::vector<std::string>{"T.dbf", "T.rel"}), fitxers);
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(Msg(msg_general::Error_escriptura_Disc_ple), Caixes().back());
}

TEST_F(EdicioCampsRelTest, Rel1BlockImageOperations)
{
    char *l = CreaLiniaClauValorREL1("K", "v", 1);
    ASSERT_NE(nullptr, l);
    EXPECT_STREQ(";K=v\r\n", l);
    free(l);

    CreaTaula({"A"});
    EscriuBytes("x\r\n[PRINCIPAL]\r\nA=a\r\n[ASSOCIAT]\r\n;[ASSOCIAT]\r\n[COLOR_TEXT]\r\n[VERSIO]\r\n");
    SECCIONS_REL1 *s = LlegeixSeccionsREL1(taula.c_str());
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(Nom("T.rel"), s->NomFitxerREL);
    EXPECT_EQ(nullptr, s->FitxerREL);
    EXPECT_EQ(2, s->nAssociat);
    ASSERT_NE(nullptr, s->ColorText);
    // A second colour block is refused; another block lands among the rest.
    const char bloc[] = "[COLOR_TEXT]\r\n\0";
    EXPECT_EQ(nullptr, ClassificaBlocREL1(s, bloc, sizeof bloc));
    const char altre[] = "[ALTRE]\r\nK=v\r\n\0";
    EXPECT_EQ(s, ClassificaBlocREL1(s, altre, sizeof altre));
    s->NomFitxerREL[0] = '\0';
    KxGravadoraBuida();
    EXPECT_EQ(0, EscriuSeccionsREL1(s));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Nom_de_fitxer_buit)}), Caixes());
    strcpy(s->NomFitxerREL, Nom("T.rel").c_str());
    ASSERT_EQ(1, EscriuSeccionsREL1(s));
    AlliberaSeccionsREL1(s, strdup("loose"));
    EXPECT_EQ("[PRINCIPAL]\r\nA=a\r\n[ASSOCIAT]\r\n;[ASSOCIAT]\r\n[COLOR_TEXT]\r\nx\r\n[VERSIO]\r\n[ALTRE]"
              "\r\nK=v\r\n",
              Rel());
    AlliberaSeccionsREL1(nullptr, nullptr);
}

// --- REL 4 ---

class EdicioCampsRel4Test : public EdicioCampsRelTest
{
  protected:
    void SetUp() override
    {
        EdicioCampsRelTest::SetUp();
        CreaTaula({"ID", "NOM", "COTA"});
        Escriu("T.rel", "[VERSIO]\nVers=4\nSubVers=3\n\n[TAULA_PRINCIPAL]\nIdGrafic=ID\n\n"
                        "[TAULA_PRINCIPAL:NOM]\ndescriptor=Nom\nvisible=0\nAmpleVisualitzacio=20\n\n"
                        "[TAULA_PRINCIPAL:COTA]\ndescriptor=Cota\n");
    }
    std::string Valor(const char *seccio, const char *clau) const
    {
        char v[256] = "";
        LlegeixCadenaINI(seccio, clau, VALOR_CLAU_ABSENT_INI, v, sizeof v, Nom("T.rel").c_str());
        return v;
    }
    bool Seccio(const char *s) const { return ExisteixSeccioINI(s, Nom("T.rel").c_str()); }
};

TEST_F(EdicioCampsRel4Test, RenameMovesTheFieldSection)
{
    ASSERT_EQ(1, CanviaNomCampAREL(taula.c_str(), 1, "NOM_LLARG"));
    Bolca(Nom("T.rel"));
    EXPECT_FALSE(Seccio("TAULA_PRINCIPAL:NOM"));
    EXPECT_EQ("Nom", Valor("TAULA_PRINCIPAL:NOM_LLARG", "descriptor"));
    EXPECT_EQ("0", Valor("TAULA_PRINCIPAL:NOM_LLARG", "visible"));
    EXPECT_EQ("20", Valor("TAULA_PRINCIPAL:NOM_LLARG", "AmpleVisualitzacio"));
    EXPECT_EQ("ID", Valor("TAULA_PRINCIPAL", "IdGrafic"));
    EXPECT_EQ("Cota", Valor("TAULA_PRINCIPAL:COTA", "descriptor"));
    // A change of case only keeps the entries too.
    ASSERT_EQ(1, CanviaNomCampAREL(taula.c_str(), 2, "cota"));
    EXPECT_EQ("Cota", Valor("TAULA_PRINCIPAL:cota", "descriptor"));
    // A field without a section: nothing changes.
    const std::string abans = (Bolca(Nom("T.rel")), Rel());
    ASSERT_EQ(1, CanviaNomCampAREL(taula.c_str(), 0, "CLAU"));
    Bolca(Nom("T.rel"));
    EXPECT_EQ(abans, Rel());
    EXPECT_TRUE(Caixes().empty());
    const std::string vista = VistaPython();
    EXPECT_NE(std::string::npos,
              vista.find("[TAULA_PRINCIPAL:NOM_LLARG]descriptor=Nom;visible=0;AmpleVisualitzacio=20"))
        << vista;
}

TEST_F(EdicioCampsRel4Test, RemovalAdditionAndDescriptionBySection)
{
    ASSERT_EQ(1, EsborraCampDeREL(taula.c_str(), "NOM", 1));
    EXPECT_FALSE(Seccio("TAULA_PRINCIPAL:NOM"));
    EXPECT_TRUE(Seccio("TAULA_PRINCIPAL:COTA"));
    EXPECT_TRUE(Seccio("TAULA_PRINCIPAL"));

    // An empty description writes only the hidden mark, or nothing.
    ASSERT_EQ(1, AfegeixCampAREL(taula.c_str(), "NOU", "", 1));
    EXPECT_EQ(VALOR_CLAU_ABSENT_INI, Valor("TAULA_PRINCIPAL:NOU", "descriptor"));
    EXPECT_EQ("0", Valor("TAULA_PRINCIPAL:NOU", "visible"));
    ASSERT_EQ(1, AfegeixCampAREL(taula.c_str(), "BUIT", nullptr, 0));
    EXPECT_FALSE(Seccio("TAULA_PRINCIPAL:BUIT"));
    ASSERT_EQ(1, AfegeixCampAREL(taula.c_str(), "ALT", "Altura", 0));
    EXPECT_EQ("Altura", Valor("TAULA_PRINCIPAL:ALT", "descriptor"));
    EXPECT_EQ(VALOR_CLAU_ABSENT_INI, Valor("TAULA_PRINCIPAL:ALT", "visible"));

    ASSERT_EQ(1, CanviaDescriptorCampAREL(taula.c_str(), 2, "Cota nova"));
    EXPECT_EQ("Cota nova", Valor("TAULA_PRINCIPAL:COTA", "descriptor"));
    ASSERT_EQ(1, CanviaDescriptorCampAREL(taula.c_str(), 2, ""));
    EXPECT_EQ(VALOR_CLAU_ABSENT_INI, Valor("TAULA_PRINCIPAL:COTA", "descriptor"));

    ASSERT_EQ(1, CanviaAmpleVisualitzacioREL(Nom("T.rel").c_str(), "COTA", 12));
    EXPECT_EQ("12", Valor("TAULA_PRINCIPAL:COTA", "AmpleVisualitzacio"));
    EXPECT_TRUE(Caixes().empty());

    // The block image is not for REL 4 files, nor the display width for REL 1 ones.
    EXPECT_EQ(nullptr, LlegeixSeccionsREL1(taula.c_str()));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Encara_no_implementat) + " (REL4)\n[" + taula + "]", Caixes()[0]);
    Bolca(Nom("T.rel"));
    EscriuBytes("[PRINCIPAL]\r\nCOTA=c\r\n");
    EXPECT_EQ(0, CanviaAmpleVisualitzacioREL(Nom("T.rel").c_str(), "COTA", 12));
    EXPECT_EQ(FormataMissatge(msg_general::Operacio_no_possible_REL1_s, Nom("T.rel").c_str()),
              Caixes().back());
    EXPECT_EQ("[PRINCIPAL]\r\nCOTA=c\r\n", Rel());
}
} // namespace
} // namespace kxrel
