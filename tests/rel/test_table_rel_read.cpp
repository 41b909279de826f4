// Reading table descriptions from ".rel" files written by hand over DBF tables made with
// shapelib: defaults, versions, hyperlink rules, join lists, geotopological fields and the
// joins that lead back to themselves or to a missing ".rel".

#include "table_rel_fixture.h"

#include "rel/rel_table_open.h"
#include "rel/table_rel_read.h"

namespace kxrel
{
namespace
{
// Opens hand-written ".rel" texts over small DBF tables and checks what comes out: the handle's
// fields and joins, and the message boxes recorded on the way. SetUp builds RIUS.dbf and
// TIPUS.dbf, Obre writes a text and opens it, and Camp reaches a field by its column number. Any
// answer to a question or dialog has to be queued before the open, because the reader asks while
// ObreTaulaDeREL runs. The recorder is shared state, so a test that opens more than once empties
// it between rounds. Handles opened with success end in AlliberaTaulaBD.
class TaulaRelLecturaTest : public TaulaRelTest
{
  protected:
    void SetUp() override
    {
        // The base fixture is set up first, then the tables. Column order matters to the whole
        // class: in RIUS.dbf field 0 is ID_GRAFIC, 1 is NOM and 2 is CODI, and in TIPUS.dbf 0 is
        // CODI and 1 is DESC. The tests use these bare indexes, so a column added in the middle
        // would shift their checks.
        TaulaRelTest::SetUp();
        CreaDBF("RIUS.dbf", {"-n", "ID_GRAFIC", "10", "0", "-s", "NOM", "20", "-n", "CODI", "5", "0"},
                {{"1", "Ter", "1"}});
        CreaDBF("TIPUS.dbf", {"-n", "CODI", "5", "0", "-s", "DESC", "20"}, {{"1", "Permanent"}});
    }
    // Opens the table of a ".rel" written from `text`; the result of ObreTaulaDeREL.
    int Obre(const std::string &rel, const std::string &text, TAULA_BD *t, uint32_t flags = 0,
             const char *unitats = nullptr)
    {
        // Tests write the same ".rel" name again with another text, so each round keeps this
        // order: Bolca on the path, the new text, then the open.
        Bolca(Nom(rel));
        Escriu(rel, text);
        return ObreTaulaDeREL(Nom(rel).c_str(), t, unitats, flags);
    }
    static CAMP_BD_XP &Camp(TAULA_BD *t, uint32_t i) { return BD(t)->Camp[i]; }
};

// The description has neither NomFitxer nor TipusRelacio nor AssociatRel. The table is then found
// from the name of the ".rel" itself (RIUS.rel gives RIUS.dbf), the relation is one to many with a
// dictionary, and the alias is the section name without "TAULA_".
TEST_F(TaulaRelLecturaTest, DefaultsOpenTheDbfOfTheSameNameAsAOneToManyDictionary)
{
    TAULA_BD t;
    ASSERT_EQ(0,
              Obre("RIUS.rel", "[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n", &t));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(TAULA_BD_DBF, t.tipus);
    EXPECT_EQ(RELACIO_1_N_DICC, t.TipusRelacio);
    EXPECT_STREQ("PRINCIPAL", t.alies);
    EXPECT_NE(std::string::npos, std::string(BD(&t)->NomFitxer).find("RIUS.dbf"));
    EXPECT_EQ(0u, BD(&t)->IdGrafic);
    // With no AssociatRel key the relational field is the same as IdGrafic, here column 0.
    EXPECT_EQ(0u, BD(&t)->CampRelacional);
    AlliberaTaulaBD(&t);
}

// Each case appends one bad key to a description that is otherwise good. The open must still
// return 0 with exactly one box, and the field or table keeps the value it would have had without
// the key.
TEST_F(TaulaRelLecturaTest, WrongValuesAreReportedAndGiveTheDefault)
{
    // The value "relacio_1_1" is refused although RELACIO_1_1 is accepted in the join list test,
    // so this value is matched with its case. The second case asks for a hyperlink on CODI, a
    // numeric field.
    struct CAS
    {
        const char *claus; // keys of [TAULA_PRINCIPAL] or of the field NOM
        uint16_t missatge; // the box expected
        const char *valor; // what the handle must hold
    } casos[] = {
        {"[TAULA_PRINCIPAL]\nTipusRelacio=relacio_1_1\n", msg_general::Param_s_s_s_incorrecte_Usare_s,
         "relacio"},
        {"[TAULA_PRINCIPAL:CODI]\nEsHipervincle=1\n",
         msg_general::Parametre_s_seccio_s_fitxer_s_erroni_ignorat, "link"},
        {"[TAULA_PRINCIPAL:NOM]\nTractamentVariable=Nominal\n", 0, "tractament"},
    };
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        TAULA_BD t;
        ASSERT_EQ(0,
                  Obre("RIUS.rel",
                       std::string("[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n") +
                           c.claus,
                       &t))
            << c.claus;
        ASSERT_EQ(1u, Caixes().size()) << c.claus;
        // A zero message number means that the box is not compared with the catalogue here; its
        // text is checked in the "tractament" branch. For the others a prefix of ten characters is
        // enough, since the box shows the message with its arguments filled in.
        if (c.missatge)
        {
            EXPECT_NE(std::string::npos, Caixes()[0].find(Msg(c.missatge).substr(0, 10))) << Caixes()[0];
        }
        // The string is a label that picks which check applies to the case, not a value to compare
        // with the handle.
        std::string v = c.valor;
        if (v == "relacio")
        {
            EXPECT_EQ(RELACIO_1_N_DICC, t.TipusRelacio);
        }
        if (v == "link")
        {
            EXPECT_EQ(0u, Camp(&t, 2).EsLink);
        }
        if (v == "tractament")
        {
            EXPECT_NE(std::string::npos, Caixes()[0].find("TractamentVariable must be")) << Caixes()[0];
            EXPECT_EQ(1, Camp(&t, 1).TractamentVariable);
        }
        AlliberaTaulaBD(&t);
    }
}

// Vers=6 is refused outright with a box asking for a newer program. Vers=5 with SubVers=1 is a
// question instead: No gives -1 and Yes opens the table as usual.
TEST_F(TaulaRelLecturaTest, VersionGateRefusesVersSixAndAsksForFiveOne)
{
    TAULA_BD t;
    EXPECT_EQ(-1, Obre("RIUS.rel", "[VERSIO]\nVers=6\n[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n", &t));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find(Msg(msg_general::Cal_actualitzar_programa)));
    // A refused open leaves the handle marked as empty, which is why the failed attempts here are
    // not followed by AlliberaTaulaBD and the same variable can be used again.
    EXPECT_EQ(TAULA_BD_BUIDA, t.tipus);

    KxGravadoraBuida();
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(-1,
              Obre("RIUS.rel", "[VERSIO]\nVers=5\nSubVers=1\n[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n", &t));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find(Msg(msg_general::Segur_q_vols_continuar)));

    KxGravadoraBuida();
    KxGravadoraResposta(IDYES);
    EXPECT_EQ(0,
              Obre("RIUS.rel", "[VERSIO]\nVers=5\nSubVers=1\n[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n", &t));
    AlliberaTaulaBD(&t);
}

// Two rules meet here. Up to 4.1, or with SubVers left out, a character field without the key
// counts as a hyperlink; from 4.2 it does not. The pair DESCLINK and LINK is recognised by name
// whatever the version.
TEST_F(TaulaRelLecturaTest, HyperlinksFollowTheVersionAndTheLinkPair)
{
    CreaDBF("WEBS.dbf",
            {"-n", "ID_GRAFIC", "10", "0", "-s", "DESCLINK", "20", "-s", "LINK", "40", "-s", "ALTRE", "10"});
    struct CAS
    {
        const char *versio;
        uint32_t altre; // EsLink of ALTRE, a character field without the key
    } casos[] = {{"Vers=4\nSubVers=1\n", 1}, {"Vers=4\nSubVers=2\n", 0}, {"Vers=4\n", 1}};
    for (const CAS &c : casos)
    {
        TAULA_BD t;
        ASSERT_EQ(0,
                  Obre("WEBS.rel",
                       std::string("[VERSIO]\n") + c.versio + "[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n", &t))
            << c.versio;
        EXPECT_EQ(c.altre, Camp(&t, 3).EsLink) << c.versio;
        EXPECT_EQ(1u, Camp(&t, 2).EsLink) << c.versio;
        // Holds the column number of the describing field: DESCLINK is column 1 and LINK, at 2,
        // points to it.
        EXPECT_EQ(1, Camp(&t, 2).CampDescripcioLink) << c.versio;
        AlliberaTaulaBD(&t);
    }
}

// The list names A, B and C but JoinTaula_B is missing. B costs one box and is skipped, and the
// tables that remain close the gap: A is entry 0 and C becomes entry 1, with a count of 2.
TEST_F(TaulaRelLecturaTest, JoinListKeepsTheTablesWhoseKeysExist)
{
    TAULA_BD t;
    ASSERT_EQ(0, Obre("RIUS.rel",
                      "[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n"
                      "[TAULA_PRINCIPAL:CODI]\nIndexsJoinTaula=A, B ,C\nJoinTaula_A=T1\nJoinTaula_C=T2\n"
                      "[TAULA_T1]\nNomFitxer=TIPUS.dbf\nAssociatRel=codi\n"
                      "[TAULA_T1:DESC]\ndescriptor=Tipus\n"
                      "[TAULA_T2]\nNomFitxer=TIPUS.dbf\nAssociatRel=CODI\nTipusRelacio=RELACIO_1_1\n",
                      &t));
    EXPECT_EQ(1, CaixesAmb(Msg(msg_general::No_trobo_clau_s_seccio_s_fitxer_s).substr(0, 20)));
    CAMP_BD_XP &codi = Camp(&t, 2);
    ASSERT_EQ(2u, codi.NTaulesAssociades);
    EXPECT_EQ(CAMP_DBF_LINK_REL4, codi.visible);
    // alies_join keeps the identifier from the list and alies the section it leads to:
    // JoinTaula_A=T1 gives "A" and "T1".
    EXPECT_STREQ("A", codi.TaulaAssociada[0].alies_join);
    EXPECT_STREQ("T1", codi.TaulaAssociada[0].alies);
    EXPECT_STREQ("C", codi.TaulaAssociada[1].alies_join);
    // A joined table without TipusRelacio defaults to many to many, unlike the main table, whose
    // default is one to many with a dictionary.
    EXPECT_EQ(RELACIO_N_N, codi.TaulaAssociada[0].TipusRelacio);
    EXPECT_EQ(RELACIO_1_1, codi.TaulaAssociada[1].TipusRelacio);
    // "AssociatRel=codi" finds the column CODI, so field names are matched without regard to case.
    EXPECT_EQ(0u, BD(&codi.TaulaAssociada[0])->CampRelacional);
    EXPECT_STREQ("Tipus", BD(&codi.TaulaAssociada[0])->Camp[1].descripcio[0]);
    AlliberaTaulaBD(&t);
}

// TIPUS.dbf has no column CLAU, so the join cannot be made. Only the join is lost: the main table
// opens with result 0 and CODI goes back to an ordinary visible field with no joined tables and a
// null pointer.
TEST_F(TaulaRelLecturaTest, AJoinWhoseKeyFieldIsMissingIsDroppedAndItsFieldStaysPlain)
{
    TAULA_BD t;
    ASSERT_EQ(0, Obre("RIUS.rel",
                      "[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n"
                      "[TAULA_PRINCIPAL:CODI]\nIndexsJoinTaula=1\nJoinTaula_1=T\n"
                      "[TAULA_T]\nNomFitxer=TIPUS.dbf\nAssociatRel=CLAU\n",
                      &t));
    EXPECT_TRUE(CaixaAmb("Key field AssociatRel=CLAU not found in table defined in TAULA_T in file"));
    EXPECT_EQ(0u, Camp(&t, 2).NTaulesAssociades);
    EXPECT_EQ(nullptr, Camp(&t, 2).TaulaAssociada);
    EXPECT_EQ(CAMP_DBF_VISIBLE, Camp(&t, 2).visible);
    AlliberaTaulaBD(&t);
}

TEST_F(TaulaRelLecturaTest, JoinsThatLeadBackToThemselvesAreDroppedWithoutABox)
{
    struct CAS
    {
        const char *nom;
        const char *text;
    } casos[] = {
        // The joined table names the layer's own ".rel".
        {"own .rel", "[TAULA_T]\nNomFitxer=RIUS.rel\n"},
        // A joined table whose field joins the same section again.
        {"section", "[TAULA_T]\nNomFitxer=TIPUS.dbf\nAssociatRel=CODI\n"
                    "[TAULA_T:CODI]\nIndexsJoinTaula=1\nJoinTaula_1=T\n"},
    };
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        TAULA_BD t;
        ASSERT_EQ(0, Obre("RIUS.rel",
                          std::string("[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n"
                                      "[TAULA_PRINCIPAL:CODI]\nIndexsJoinTaula=1\nJoinTaula_1=T\n") +
                              c.text,
                          &t))
            << c.nom;
        EXPECT_TRUE(Caixes().empty()) << c.nom;
        // A join to the layer's own ".rel" disappears altogether. When section T joins T again,
        // the first level is kept and the repeated one inside it is dropped, so the CODI field of
        // the joined table has no joins of its own.
        if (std::string(c.nom) == "own .rel")
            EXPECT_EQ(0u, Camp(&t, 2).NTaulesAssociades);
        else
        {
            ASSERT_EQ(1u, Camp(&t, 2).NTaulesAssociades);
            EXPECT_EQ(0u, BD(&Camp(&t, 2).TaulaAssociada[0])->Camp[0].NTaulesAssociades);
        }
        AlliberaTaulaBD(&t);
    }
}

// No TIPUS.rel stands beside RIUS.rel; the only one is in "dicc". Both the Yes to the question and
// the path given by the dialog must be queued before the open. Its NomFitxer starts with "..\"
// because it is resolved from the folder of the ".rel" that was located.
TEST_F(TaulaRelLecturaTest, AMissingJoinedRelIsLocatedThroughTheFileDialog)
{
    Escriu("dicc/TIPUS.rel", "[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nNomFitxer=..\\TIPUS.dbf\n"
                             "AssociatRel=CODI\n[TAULA_PRINCIPAL:DESC]\ndescriptor=Tipus de riu\n");
    KxGravadoraResposta(IDYES);
    KxGravadoraDialegComu(("file " + Nom("dicc/TIPUS.rel")).c_str());
    TAULA_BD t;
    ASSERT_EQ(
        0, Obre("RIUS.rel",
                "[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n"
                "[TAULA_PRINCIPAL:CODI]\nIndexsJoinTaula=1\nJoinTaula_1=T\n[TAULA_T]\nNomFitxer=TIPUS.rel\n",
                &t));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find(Msg(msg_general::Vols_localitzar_lo)));
    auto dialegs = KxGravadoraDialegsComuns();
    ASSERT_EQ(1u, dialegs.size());
    EXPECT_EQ(FormataMissatge(msg_general::Ubicacio_fitxer_s, "TIPUS.rel"), dialegs[0].titol);
    ASSERT_EQ(1u, Camp(&t, 2).NTaulesAssociades);
    TAULA_BD &j = Camp(&t, 2).TaulaAssociada[0];
    // The joined handle remembers the path chosen in the dialog, not the name written in RIUS.rel.
    EXPECT_STREQ(Nom("dicc/TIPUS.rel").c_str(), j.NomRel);
    EXPECT_STREQ("Tipus de riu", BD(&j)->Camp[1].descripcio[0]);
    AlliberaTaulaBD(&t);

    // Declining drops the join.
    KxGravadoraBuida();
    // Dialogs have a reset apart from that of the boxes; the check below that none was opened must
    // count the second open alone.
    KxReiniciaDialegsComuns();
    KxGravadoraResposta(IDNO);
    ASSERT_EQ(
        0, Obre("RIUS.rel",
                "[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n"
                "[TAULA_PRINCIPAL:CODI]\nIndexsJoinTaula=1\nJoinTaula_1=T\n[TAULA_T]\nNomFitxer=ALTRE.rel\n",
                &t));
    EXPECT_TRUE(KxGravadoraDialegsComuns().empty());
    EXPECT_EQ(0u, Camp(&t, 2).NTaulesAssociades);
    AlliberaTaulaBD(&t);
}

// The last letter of the file name tells the kind of layer. An arc length is refused in CAPAP, a
// polygon layer, and its field stays at type 0; in CAPAA the same text gives type 5 with the
// layer's units.
TEST_F(TaulaRelLecturaTest, GeotopologicalFieldsFollowTheLayerLetterAndUnits)
{
    CreaDBF("CAPAP.dbf",
            {"-n", "ID_GRAFIC", "10", "0", "-n", "LONG_ARC", "12", "2", "-n", "AREA", "14", "2"});
    CreaDBF("CAPAA.dbf", {"-n", "ID_GRAFIC", "10", "0", "-n", "LONG_ARC", "12", "2"});
    const std::string text = "[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n"
                             "[GEOMETRIA_I_TOPOLOGIA]\nNomCampLongitudArc=LONG_ARC\n";
    TAULA_BD t;
    ASSERT_EQ(0, Obre("CAPAP.rel", text, &t, 0, "m"));
    EXPECT_TRUE(CaixaAmb(FormataMissatge(msg_general::Camp_geotopologic_s_no_permes_capes_s, "LONG_ARC",
                                         Msg(msg_general::T_Poligons).c_str())));
    EXPECT_EQ(0, Camp(&t, 1).TipusCampGeoTopo);
    AlliberaTaulaBD(&t);

    KxGravadoraBuida();
    Bolca(Nom("CAPAA.rel"));
    Escriu("CAPAA.rel", text);
    // The table is opened without its ".rel" so that the geometry and topology reader can be
    // called alone. What a full open would have set beforehand, such as IdGrafic, is filled in by
    // hand.
    BASE_DADES_XP *bd = ObreDBF(Nom("CAPAA.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    bd->IdGrafic = 0;
    LlegeixGeometriaTopologiaREL(bd, TAULA_BD_DBF, Nom("CAPAA.rel").c_str(), nullptr, "m");
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(5, bd->Camp[1].TipusCampGeoTopo);
    EXPECT_EQ(3, bd->Camp[1].TractamentVariable);
    EXPECT_STREQ("m", bd->Camp[1].unitats);
    DestrueixBDXP(bd);

    Bolca(Nom("CAPAP.rel"));
    Escriu("CAPAP.rel", "[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nIdGrafic=ID_GRAFIC\n");
    // This ".rel" has no geometry section, so AREA is recognised by its name. Its units are the
    // layer's with a superscript two, one byte (B2) in the ANSI code page: "deg" gives "deg\xB2".
    struct UNITATS
    {
        const char *capa;
        const char *area;
    } unitats[] = {{"m", "m\xB2"}, {"deg", "deg\xB2"}};
    for (const UNITATS &u : unitats)
    {
        bd = ObreDBF(Nom("CAPAP.dbf").c_str(), OBRE_DBF_SENSE_REL);
        ASSERT_NE(nullptr, bd);
        LlegeixGeometriaTopologiaREL(bd, TAULA_BD_DBF, Nom("CAPAP.rel").c_str(), nullptr, u.capa);
        EXPECT_EQ(13, bd->Camp[2].TipusCampGeoTopo) << u.capa;
        EXPECT_STREQ(u.area, bd->Camp[2].unitats) << u.capa;
        DestrueixBDXP(bd);
    }
}

// There is no SENSE.dbf, so the fields come from the sections alone, in file order: ID, NOM and
// VAL. The section that ends in ":QUALITY" belongs to NOM and does not count as a fourth field.
TEST_F(TaulaRelLecturaTest, StructureOnlyReadBuildsTheFieldsFromTheDescription)
{
    Escriu("SENSE.rel",
           "[VERSIO]\nVers=4\nSubVers=3\n[TAULA_PRINCIPAL]\nDescritaAlREL=1\nIdGrafic=ID\n"
           "[TAULA_PRINCIPAL:ID]\nTipus=N\nMida=8\n[TAULA_PRINCIPAL:NOM]\nMida=30\n"
           "[TAULA_PRINCIPAL:VAL]\nTipus=N\nMida=40\nDecimals=2\n[TAULA_PRINCIPAL:NOM:QUALITY]\n");
    TAULA_BD t;
    ASSERT_EQ(0, ObreTaulaDeREL(Nom("SENSE.rel").c_str(), &t, nullptr, 0x40));
    ASSERT_EQ(3u, BD(&t)->ncamps);
    EXPECT_EQ('N', Camp(&t, 0).TipusCamp);
    EXPECT_EQ(8u, Camp(&t, 0).BytesPerCamp);
    EXPECT_EQ(30u, Camp(&t, 1).BytesPerCamp);
    // A width over the limit of a numeric field is reported and the default kept.
    EXPECT_EQ(21u, Camp(&t, 2).BytesPerCamp);
    // Refusing the width of 40 does not discard the rest of the section: Decimals=2 is still
    // taken.
    EXPECT_EQ(2, Camp(&t, 2).decimals);
    EXPECT_TRUE(CaixaAmb(Msg(msg_general::Ignorat)));
    EXPECT_EQ(0u, BD(&t)->IdGrafic);
    AlliberaTaulaBD(&t);
}
} // namespace
} // namespace kxrel
