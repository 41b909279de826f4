// REL1 associated tables: the "[ASSOCIAT]" sections, the relational index, reading cells through
// a link, the release of the links and the re-reading of a changed table that has them.
#include "dbf_fixture.h"

#include "dbf/dbf_key_lookup.h"
#include "dbf/dbf_rel1.h"
#include "messages/general.h"

#include <algorithm>

using namespace kxdbf;

namespace
{
// Tests how "[ASSOCIAT]" sections turn fields of a main table into links to other tables. SetUp()
// writes the main table and two tables to link to, and a test adds a ".rel" with EscriuRel().
// Obre() gives a plain descriptor, on which ObreTaulesAssociadesBDXP() then builds the links and
// their sorted indexes. Cella() reads an associated cell through a link. Linked tables can share a
// file and an index, so much of the checking is about which link owns them and in what order they
// are released.
class DbfRel1Test : public DbfTest
{
  protected:
    // "t.dbf": ID N(3), MUN C(5), CODI N(4), NOM C(10); three records.
    // "mun.dbf": CLAU C(5), NOMMUN C(12), POB N(6), DATA D(8); keys B, A, C.
    // "cod.dbf": NUM N(4), TEXT C(8); keys 12, blank, 3.
    void SetUp() override
    {
        DbfTest::SetUp();
        // A record is written as raw bytes: a blank deletion mark, then the fields padded to their
        // widths, here 1+3+5+4+10 = 23. MUN holds two keys present in "mun.dbf" and an "X" that is
        // not, and CODI ends with a blank key.
        EscriuTaulaDefinida("t.dbf",
                            {{"ID", 'N', 3, 0}, {"MUN", 'C', 5, 0}, {"CODI", 'N', 4, 0}, {"NOM", 'C', 10, 0}},
                            {" "
                             "  1"
                             "A    "
                             "  12"
                             "primer    ",
                             " "
                             "  2"
                             "C    "
                             "   3"
                             "segon     ",
                             " "
                             "  3"
                             "X    "
                             "    "
                             "tercer    "});
        // The keys are out of order on purpose, so that a sorted index differs from the record
        // order. "C" also has a blank date.
        EscriuTaulaDefinida(
            "mun.dbf", {{"CLAU", 'C', 5, 0}, {"NOMMUN", 'C', 12, 0}, {"POB", 'N', 6, 0}, {"DATA", 'D', 8, 0}},
            {" "
             "B    "
             "Berga       "
             "  1700"
             "20240131",
             " "
             "A    "
             "Alella      "
             "   900"
             "19991231",
             " "
             "C    "
             "Cadaques    "
             "  2900"
             "        "});
        EscriuTaulaDefinida("cod.dbf", {{"NUM", 'N', 4, 0}, {"TEXT", 'C', 8, 0}},
                            {" "
                             "  12"
                             "dotze   ",
                             " "
                             "    "
                             "cap     ",
                             " "
                             "   3"
                             "tres    "});
    }

    // The cache reset must stay with the writing: a test that writes several ".rel" texts in a row
    // would otherwise risk reading the sections of an earlier one.
    void EscriuRel(const std::string &text)
    {
        EscriuTextWindows(dir / "t.rel", text);
        ReiniciaCacheINI(); // rewritten within the same second
    }

    // The main table without its ".rel" reading, so that only the associated sections count.
    BASE_DADES_XP *Obre() { return ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL); }

    // Opens the files, reads one cell through the link and closes them again, so calls do not
    // depend on each other. A failure comes back as "<no obert>" or "<error>", which keeps it
    // apart from the empty text of a key with no partner.
    static std::string Cella(BASE_DADES_XP *bd, uint32_t link, uint32_t camp, uint32_t registre)
    {
        // The "?" shows up in the result if the reading succeeds without writing a value.
        char valor[64] = "?";
        if (ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0) return "<no obert>";
        int r = LlegeixCellaEnllacDBF(bd, link, camp, registre, valor);
        TancaTotsFitxersBDXP(bd);
        return r ? valor : "<error>";
    }

    // The lower-case "mun" must still find the field MUN, NOMMUN gets the separator, and ";" hides
    // POB while keeping its description.
    static const char *Seccio()
    {
        return "[ASSOCIAT]\nNomFitxer=mun.dbf\nAssociatRel=CLAU\nPrincipalRel=mun\n"
               "-SEPARA-=Municipi\nNOMMUN=Nom del municipi\n;POB=Poblaci\xF3\n";
    }
};
} // namespace

TEST_F(DbfRel1Test, TextKeyIndexIsSortedAndItsFirstEntryHoldsTheValueBlock)
{
    EscriuRel(Seccio());
    BASE_DADES_XP *bd = Obre();
    ASSERT_NE(nullptr, bd);
    ASSERT_EQ(0, ObreTaulesAssociadesBDXP(bd));
    const CAMP_BD_XP &l = bd->Camp[1];
    // The same member that says whether a field is shown also marks it as a link.
    ASSERT_EQ(CAMP_DBF_LINK_REL1, l.visible);
    const TAULA_ASSOCIADA_REL1 &t = l.TaulaAssociadaREL1;
    EXPECT_EQ(W(dir / "mun.dbf"), t.NomFitxer);
    EXPECT_EQ(nullptr, t.pf); // closed after the reading
    EXPECT_EQ(MAX_TIPUS_NUMERADOR_CAMP_DBF, t.CampQueTeFitxerObert);
    EXPECT_EQ(1, t.PucFerCercaBinaria);
    EXPECT_EQ(3u, t.nregistres);
    EXPECT_EQ(4u, t.ncamps);
    EXPECT_EQ(0u, t.CampClau);
    auto *e = static_cast<const ENTRADA_INDEX_RELACIONAL_TEXT *>(t.IndexRelacional);
    ASSERT_NE(nullptr, e);
    // Sorted by key, A, B and C come from records 1, 0 and 2 of "mun.dbf".
    const uint32_t registres[] = {1, 0, 2};
    // Keys keep their padding to the field width of 5.
    const char *valors[] = {"A    ", "B    ", "C    "};
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(registres[i], e[i].registre);
        EXPECT_STREQ(valors[i], e[i].valor);
    }
    // Entry 0 has to hold the lowest address, the start of the block. If values were laid out in
    // record order, sorting alone would break this: "A" comes from record 1 and would point past
    // "B".
    EXPECT_LT(e[0].valor, e[1].valor);
    EXPECT_LT(e[0].valor, e[2].valor);
    // The associated fields take the description lines; the others stay hidden.
    EXPECT_EQ(CAMP_DBF_VISIBLE, t.Camp[1].visible);
    EXPECT_STREQ("Nom del municipi", t.Camp[1].descripcio[0]);
    ASSERT_NE(nullptr, t.Camp[1].separador.text[0]);
    // Unlike a separator under [PRINCIPAL], this one gets no CR LF added.
    EXPECT_STREQ("Municipi", t.Camp[1].separador.text[0]);
    EXPECT_EQ(CAMP_DBF_OCULT, t.Camp[2].visible);
    EXPECT_STREQ("Poblaci\xF3", t.Camp[2].descripcio[0]);
    // DATA has no line in the section, which is enough to hide it.
    EXPECT_EQ(CAMP_DBF_OCULT, t.Camp[3].visible);
    // Offsets count from the start of the record, where the deletion mark takes byte 0: CLAU
    // starts at 1 and NOMMUN at 1+5 = 6.
    EXPECT_EQ(1u, t.Camp[0].BytesAcumulats);
    EXPECT_EQ(6u, t.Camp[1].BytesAcumulats);
    // Cells through the link: found, found, a key with no associated record.
    EXPECT_EQ("Alella      ", Cella(bd, 1, 1, 0));
    // Record 1 has MUN "C", which leads to record 2 of "mun.dbf". A hidden associated field can
    // still be read.
    EXPECT_EQ("  2900", Cella(bd, 1, 2, 1));
    // A key with no partner counts as a successful reading of an empty cell; otherwise Cella()
    // would return "<error>".
    EXPECT_EQ("", Cella(bd, 1, 1, 2));
    EXPECT_TRUE(Caixes().empty());
    AlliberaBDXPAmbAssociades(bd);
}

TEST_F(DbfRel1Test, NumericKeysSortBlankLastAndABlankKeyFindsOnlyTheNoValueEntry)
{
    EscriuRel("[ASSOCIAT]\nNomFitxer=cod.dbf\nAssociatRel=NUM\nPrincipalRel=CODI\nTEXT=Text\n");
    BASE_DADES_XP *bd = Obre();
    ASSERT_NE(nullptr, bd);
    ASSERT_EQ(0, ObreTaulesAssociadesBDXP(bd));
    const TAULA_ASSOCIADA_REL1 &t = bd->Camp[2].TaulaAssociadaREL1;
    auto *e = static_cast<const ENTRADA_INDEX_RELACIONAL_NUMERIC *>(t.IndexRelacional);
    ASSERT_NE(nullptr, e);
    // The expected order is 3 (record 2), 12 (record 0) and the blank key (record 1).
    EXPECT_EQ(2u, e[0].registre);
    EXPECT_EQ(3.0, e[0].valor);
    EXPECT_EQ(0u, e[1].registre);
    EXPECT_EQ(1u, e[2].registre);
    // A blank numeric key is stored as this huge number, which places it after the real keys and
    // keeps it from being taken for 0.
    EXPECT_EQ(2.9e+301, e[2].valor);
    EXPECT_EQ(1u, RegistreOnEsValorRelacional(bd, 2, "    "));
    EXPECT_EQ(0u, RegistreOnEsValorRelacional(bd, 2, "  12"));
    EXPECT_EQ(2u, RegistreOnEsValorRelacional(bd, 2, "   3"));
    // 13 falls between 12 and the blank entry, so the search must not settle for a neighbour.
    EXPECT_EQ(REGISTRE_NO_TROBAT, RegistreOnEsValorRelacional(bd, 2, "  13"));
    EXPECT_EQ("dotze   ", Cella(bd, 2, 1, 0));
    EXPECT_EQ("tres    ", Cella(bd, 2, 1, 1));
    // A field that is no REL1 link has no lookup.
    EXPECT_EQ(REGISTRE_NO_TROBAT, RegistreOnEsValorRelacional(bd, 0, "1"));
    // The failed lookup on a field that is no link also shows a message, unlike a key that is
    // merely absent.
    EXPECT_TRUE(HiHaCaixaQueComenca("Should implement REL4 structures in RegistreOnEsValorRelacional()."));
    AlliberaBDXPAmbAssociades(bd);
}

// The second link borrows what the first one opened, so both must work while only one of them may
// release it.
TEST_F(DbfRel1Test, TwoLinksToOneFileByOneKeyShareTheFileAndTheIndex)
{
    EscriuTaulaDefinida("t.dbf", {{"MUN", 'C', 5, 0}, {"MUN2", 'C', 5, 0}},
                        {" "
                         "A    "
                         "B    "});
    // Seccio() is wrapped in std::string because two C strings cannot be joined with "+". Its
    // "mun" must match MUN and not MUN2.
    EscriuRel(std::string(Seccio()) + "[ASSOCIAT]\nNomFitxer=mun.dbf\nAssociatRel=CLAU\nPrincipalRel=MUN2\n");
    BASE_DADES_XP *bd = Obre();
    ASSERT_NE(nullptr, bd);
    ASSERT_EQ(0, ObreTaulesAssociadesBDXP(bd));
    const TAULA_ASSOCIADA_REL1 &a = bd->Camp[0].TaulaAssociadaREL1, &b = bd->Camp[1].TaulaAssociadaREL1;
    EXPECT_EQ(CAMP_DBF_LINK_REL1, bd->Camp[1].visible);
    // This value marks the link that owns its file and index. A borrowing link holds the index of
    // the owner's field instead, here 0.
    EXPECT_EQ(MAX_TIPUS_NUMERADOR_CAMP_DBF, a.CampQueTeFitxerObert);
    EXPECT_EQ(0u, b.CampQueTeFitxerObert);
    EXPECT_EQ(a.IndexRelacional, b.IndexRelacional);
    EXPECT_EQ(1, b.PucFerCercaBinaria);
    // The index is shared but the key is read from each link's own field: "A" through MUN and "B"
    // through MUN2.
    EXPECT_EQ("Alella      ", Cella(bd, 0, 1, 0));
    EXPECT_EQ("Berga       ", Cella(bd, 1, 1, 0));
    // Released once, through the owner (the sanitizer sees a double free otherwise).
    AlliberaTaulesAssociadesREL1(bd);
    // Releasing the links turns the fields back into ordinary visible ones and clears the borrowed
    // pointer too, so plain AlliberaBDXP() is enough afterwards.
    EXPECT_EQ(CAMP_DBF_VISIBLE, bd->Camp[0].visible);
    EXPECT_EQ(CAMP_DBF_VISIBLE, bd->Camp[1].visible);
    EXPECT_EQ(nullptr, bd->Camp[1].TaulaAssociadaREL1.IndexRelacional);
    AlliberaBDXP(bd);
}

// The index is sorted by the first link's key, CLAU, so its order is of no use for searching
// NOMMUN.
TEST_F(DbfRel1Test, OneFileLinkedByTwoKeysGetsNoBinarySearchOnTheSecond)
{
    // NOM is 12 wide here to agree with NOMMUN; keys of different widths are refused, as
    // FormatErrorsFailAndLeaveNoLink checks.
    EscriuTaulaDefinida("t.dbf", {{"MUN", 'C', 5, 0}, {"NOM", 'C', 12, 0}},
                        {" "
                         "A    "
                         "Berga       "});
    EscriuRel(std::string(Seccio()) +
              "[ASSOCIAT]\nNomFitxer=mun.dbf\nAssociatRel=NOMMUN\nPrincipalRel=NOM\n");
    BASE_DADES_XP *bd = Obre();
    ASSERT_NE(nullptr, bd);
    ASSERT_EQ(0, ObreTaulesAssociadesBDXP(bd));
    EXPECT_EQ(CAMP_DBF_LINK_REL1, bd->Camp[1].visible);
    // The second link is still made and a message is shown; it just loses the binary search.
    EXPECT_EQ(0, bd->Camp[1].TaulaAssociadaREL1.PucFerCercaBinaria);
    EXPECT_EQ(1, bd->Camp[0].TaulaAssociadaREL1.PucFerCercaBinaria);
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::ASSOCIAT_mes_d_un_camp)}, Caixes());
    AlliberaBDXPAmbAssociades(bd);
}

TEST_F(DbfRel1Test, HiddenFieldsEmptyTablesAndSecondThesaurusesMakeNoBrokenLinks)
{
    EscriuTaulaDefinida("buida.dbf", {{"CLAU", 'C', 5, 0}, {"T", 'C', 3, 0}}, {});
    BASE_DADES_XP *bd = Obre();
    ASSERT_NE(nullptr, bd);
    // NOM is hidden before linking, so the third section below is skipped whole. Its absent
    // "res.dbf" and its unknown fields CAP and NOCAMP raise no error.
    bd->Camp[3].visible = CAMP_DBF_OCULT;
    // The text also mixes in a comment, a [PRINCIPAL] line, an empty line after a section header
    // and a foreign section at the end, none of which may disturb the reading.
    EscriuRel("; comment\n[PRINCIPAL]\nMUN=x\n[ASSOCIAT]\nNomFitxer=buida.dbf\nAssociatRel=CLAU\n"
              "PrincipalRel=MUN\n[ASSOCIAT]\n\nNomFitxer=mun.dbf\nAssociatRel=CLAU\nPrincipalRel=MUN\n"
              "[ASSOCIAT]\nNomFitxer=res.dbf\nAssociatRel=CAP\nPrincipalRel=NOM\nNOCAMP=x\n[ALTRA]\n");
    ASSERT_EQ(0, ObreTaulesAssociadesBDXP(bd));
    // The empty table is linked with no index; the second section on MUN is ignored.
    const TAULA_ASSOCIADA_REL1 &t = bd->Camp[1].TaulaAssociadaREL1;
    EXPECT_EQ(CAMP_DBF_LINK_REL1, bd->Camp[1].visible);
    // With no records there is nothing to index, so code that uses a link must accept a null index
    // even when PucFerCercaBinaria is 1.
    EXPECT_EQ(nullptr, t.IndexRelacional);
    EXPECT_EQ(1, t.PucFerCercaBinaria);
    EXPECT_EQ(W(dir / "buida.dbf"), t.NomFitxer);
    // Exactly one message is expected, for the second section on MUN; the first section wins.
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Dos_tesaurus_mateix_camp)}, Caixes());
    EXPECT_EQ(CAMP_DBF_OCULT, bd->Camp[3].visible);
    EXPECT_EQ(nullptr, bd->Camp[3].TaulaAssociadaREL1.NomFitxer);
    // A lookup in the empty table ends as "not found", with an empty cell and no error.
    EXPECT_EQ("", Cella(bd, 1, 1, 0));
    AlliberaBDXPAmbAssociades(bd);
}

// One wrong section makes the whole call fail with a single message, and the links already made by
// earlier sections are undone.
TEST_F(DbfRel1Test, FormatErrorsFailAndLeaveNoLink)
{
    const std::string rel = W(dir / "t.rel");
    const std::string format = MsgS(msg_general::FormatIncorrecte_s, rel);
    // Pairs the faulty section text with the exact message it must produce.
    struct CAS
    {
        const char *seccions;
        std::string missatge;
    } casos[] = {
        {"[ASSOCIAT]\nNomFitxer=mun.dbf\nPrincipalRel=MUN\n", format + "\n\"AssociatRel=\" not found."},
        {"[ASSOCIAT]\nNomFitxer=mun.dbf\nAssociatRel=CLAU\n", format + "\n\"PrincipalRel=\" not found."},
        {"[ASSOCIAT]\nAssociatRel=CLAU\n", format + "\n\"NomFitxer=\" not found."},
        {"[ASSOCIAT]\nNomFitxer=mun.dbf\nAssociatRel=CLAVE\nPrincipalRel=MUN\n",
         format + MsgS(msg_general::Camp_s_no_trobat_ASSOCIAT, "CLAVE")},
        {"[ASSOCIAT]\nNomFitxer=mun.dbf\nAssociatRel=NOMMUN\nPrincipalRel=MUN\n", ""},
        {"[ASSOCIAT]\nNomFitxer=mun.dbf\nAssociatRel=CLAU\nPrincipalRel=CAP\n",
         format + MsgS(msg_general::Camp_s_no_trobat_PRINCIPAL, "CAP")},
        {"[ASSOCIAT]\nNomFitxer=mun.dbf\nAssociatRel=CLAU\nPrincipalRel=MUN\nDESCONEGUT=x\n",
         format + MsgS(msg_general::Camp_s_no_trobat_ASSOCIAT, "DESCONEGUT")},
        {"[ASSOCIAT]\nNomFitxer=no_hi_es.dbf\nAssociatRel=CLAU\nPrincipalRel=MUN\n",
         MsgS(msg_general::No_puc_obrir_s, W(dir / "no_hi_es.dbf"))},
    };
    char tipus[512];
    // This message takes two names, so it is built here. NOMMUN and MUN are both character fields
    // and differ in width, 12 against 5, which is enough to refuse them.
    snprintf(tipus, sizeof tipus, Msg(msg_general::AssociatRel_PrincipalRel_mateix_tipus).c_str(), "NOMMUN",
             "MUN");
    // The index is tied to the position of the case with the empty message; adding or moving cases
    // before it means changing the 4.
    casos[4].missatge = format + tipus;
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.seccions);
        // A good link first, so that the failure must also undo it.
        EscriuRel(std::string("[ASSOCIAT]\nNomFitxer=cod.dbf\nAssociatRel=NUM\nPrincipalRel=CODI\n") +
                  c.seccions);
        // Drops the messages of the previous round, as the whole list is compared below.
        KxGravadoraBuida();
        BASE_DADES_XP *bd = Obre();
        ASSERT_NE(nullptr, bd);
        EXPECT_EQ(1, ObreTaulesAssociadesBDXP(bd));
        EXPECT_EQ(std::vector<std::string>{c.missatge}, Caixes());
        // CODI matters most here: the good section had a claim on it, and it must be an ordinary
        // field again with no table name or fields left.
        for (uint32_t i = 0; i < bd->ncamps; i++)
        {
            EXPECT_EQ(CAMP_DBF_VISIBLE, bd->Camp[i].visible);
            EXPECT_EQ(nullptr, bd->Camp[i].TaulaAssociadaREL1.NomFitxer);
            EXPECT_EQ(nullptr, bd->Camp[i].TaulaAssociadaREL1.Camp);
        }
        // No links remain, so the plain release covers everything.
        AlliberaBDXP(bd);
    }
}

TEST_F(DbfRel1Test, NoRelNoSectionAndRel4)
{
    BASE_DADES_XP *bd = Obre();
    ASSERT_NE(nullptr, bd);
    // A missing ".rel", like one without "[ASSOCIAT]" further down, is a success with nothing to
    // link.
    EXPECT_EQ(0, ObreTaulesAssociadesBDXP(bd));
    EscriuRel("[PRINCIPAL]\nMUN=x\n");
    EXPECT_EQ(0, ObreTaulesAssociadesBDXP(bd));
    EXPECT_TRUE(Caixes().empty());
    EscriuRel("[VERSIO]\nVers=4\n[ASSOCIAT]\nNomFitxer=mun.dbf\nAssociatRel=CLAU\nPrincipalRel=MUN\n");
    // With 0 as second argument the failure is reported by the return value alone; the call
    // without that argument also shows the message.
    EXPECT_EQ(1, ObreTaulesAssociadesBDXPInteractiu(bd, 0));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(1, ObreTaulesAssociadesBDXP(bd));
    EXPECT_EQ(
        std::vector<std::string>{W(dir / "t.rel") + " -> REL4\n" + Msg(msg_general::No_disponible_versio)},
        Caixes());
    EXPECT_EQ(CAMP_DBF_VISIBLE, bd->Camp[1].visible);
    AlliberaBDXP(bd);
}

TEST_F(DbfRel1Test, AChangedTableIsReReadWithItsLinks)
{
    // The [PRINCIPAL] lines keep MUN described in case the re-reading applies the ".rel": a hidden
    // field would get no link.
    EscriuRel(std::string("[PRINCIPAL]\nIdGrafic=ID\nID=Id\nMUN=Municipi\n") + Seccio());
    BASE_DADES_XP *bd = Obre();
    ASSERT_NE(nullptr, bd);
    ASSERT_EQ(0, ObreTaulesAssociadesBDXP(bd));
    // Another record makes the file longer: the descriptor must be read again.
    BASE_DADES_XP *nova =
        CreaTaula({{"ID", 'N', 3, 0}, {"MUN", 'C', 5, 0}, {"CODI", 'N', 4, 0}, {"NOM", 'C', 10, 0}});
    // A fourth 23-byte record is added, and the MUN values change to B, C, A, A.
    ASSERT_TRUE(EscriuTaula(nova, Nom("t.dbf"),
                            {" "
                             "  1"
                             "B    "
                             "  12"
                             "primer    ",
                             " "
                             "  2"
                             "C    "
                             "   3"
                             "segon     ",
                             " "
                             "  3"
                             "A    "
                             "    "
                             "tercer    ",
                             " "
                             "  4"
                             "A    "
                             "    "
                             "quart     "}));
    AlliberaBDXP(nova);
    // Takes the address of the pointer, so the descriptor may be replaced; references into the old
    // one should not be kept across this call.
    ASSERT_EQ(0, RellegeixBDXPSiHaCanviat(&bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    EXPECT_EQ(4u, bd->nregistres);
    EXPECT_EQ(CAMP_DBF_LINK_REL1, bd->Camp[1].visible);
    char valor[64] = "";
    // Record 3 exists only in the new file, and its "A" leads to "Alella". The cell is read
    // without opening anything first, so the re-reading leaves the files open, and they are closed
    // below.
    EXPECT_EQ(1, LlegeixCellaEnllacDBF(bd, 1, 1, 3, valor));
    EXPECT_STREQ("Alella      ", valor);
    TancaTotsFitxersBDXP(bd);
    AlliberaBDXPAmbAssociades(bd);
}

TEST_F(DbfRel1Test, IndexOfAListTableIsFreedOnlyByItsOwnerAndSeparatorsAreReleased)
{
    EscriuRel(Seccio());
    BASE_DADES_XP *bd = Obre();
    ASSERT_NE(nullptr, bd);
    ASSERT_EQ(0, ObreTaulesAssociadesBDXP(bd));
    // Set by hand so that the main table has a separator as well; the call below must release
    // those of both the main and the associated table.
    bd->Camp[0].separador.text[0] = strdup("; ");
    AlliberaSeparadorsBDXP(bd);
    EXPECT_EQ(nullptr, bd->Camp[0].separador.text[0]);
    EXPECT_EQ(nullptr, bd->Camp[1].TaulaAssociadaREL1.Camp[1].separador.text[0]);
    // A list table that does not own its index keeps it; the owner frees it (the sanitizer
    // reports a leak or a double free otherwise).
    BASE_DADES_XP *taula = CreaBDXPBuida(0);
    ASSERT_NE(nullptr, taula);
    // The list table and the link now hold the same index, which must be freed exactly once.
    taula->IndexRelacional = bd->Camp[1].TaulaAssociadaREL1.IndexRelacional;
    // Any field number other than MAX_TIPUS_NUMERADOR_CAMP_DBF says that the index is borrowed;
    // here it points to field 0.
    taula->CampQueTeFitxerObert = 0;
    AlliberaIndexRelacionalTaula(&bd->Camp[1], taula);
    EXPECT_NE(nullptr, taula->IndexRelacional);
    // Now the table counts as the owner, so the same call frees the index and clears the pointer.
    taula->CampQueTeFitxerObert = MAX_TIPUS_NUMERADOR_CAMP_DBF;
    AlliberaIndexRelacionalTaula(&bd->Camp[1], taula);
    EXPECT_EQ(nullptr, taula->IndexRelacional);
    // The link still points to the index just freed. Without this line the final release would
    // free it a second time.
    bd->Camp[1].TaulaAssociadaREL1.IndexRelacional = nullptr;
    AlliberaBDXP(taula);
    AlliberaBDXPAmbAssociades(bd);
}
