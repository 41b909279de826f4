// Moving and duplicating blocks of fields, copying their values to the clipboard and pasting
// clipboard lines into a field. Results are re-read by Python's dbfread; a write failure must
// leave the table as it was.
#include "dbf_rewrite_support.h"

#include "rel/table_field_moves.h"
#include "general/memory_blocks.h"
#include "messages/general.h"

using namespace kxdbf;

namespace
{
// Checks the calls that move, duplicate, copy out and paste in blocks of fields of a DBF table.
// The calls get the file name, so state passes between steps through the table on disk, the
// clipboard and the recorded message boxes. A test writes a table, runs calls in sequence and
// compares what DbfRead() gives, or the raw bytes kept from before, with the expected result.
// Field positions count from 0 in the table as the previous call left it. An answer to a question
// has to be queued before the call that asks it.
class DbfMoveFieldsTest : public DbfReescripturaTest
{
  protected:
    // "t.dbf": A C(2), B C(3), C N(4,1), D D(8), E L(1); two records.
    void Taula()
    {
        BASE_DADES_XP *bd = CreaTaula(
            {{"A", 'C', 2, 0}, {"B", 'C', 3, 0}, {"C", 'N', 4, 1}, {"D", 'D', 8, 0}, {"E", 'L', 1, 0}});
        // A record is the deletion mark plus the field widths, 1+2+3+4+8+1 = 19 characters, so
        // each literal needs exactly that length; the second has eight blanks for its empty date.
        ASSERT_TRUE(EscriuTaula(bd, Nom("t.dbf"), {" a1abc 1.520190725T", " a2de -2.0        F"}));
        AlliberaBDXP(bd);
    }
    static std::string Portaretalls()
    {
        void *bloc = nullptr;
        size_t mida = 0;
        EXPECT_EQ(1, LlegeixTextPortaretalls(&bloc, &mida));
        if (!bloc) return "<buit>";
        // The size counts the terminating null, so expected texts end in an explicit '\0'. The
        // block belongs to the caller and is released once its bytes are in t.
        std::string t(static_cast<const char *>(bloc), mida);
        AlliberaGlobal(bloc);
        return t;
    }
    static void PosaPortaretalls(const std::string &t)
    {
        // The size passed includes the terminator. A fatal assertion here leaves just this helper,
        // not the test that called it.
        ASSERT_EQ(1, CopiaTextAPortaretalls(t.c_str(), t.size() + 1));
    }
    void TearDown() override
    {
        // What the clipboard holds belongs to it until it is emptied.
        if (OpenClipboard(nullptr))
        {
            EmptyClipboard();
            CloseClipboard();
        }
        DbfReescripturaTest::TearDown();
    }
};
} // namespace

TEST_F(DbfMoveFieldsTest, MovingBlocksBothWays)
{
    Taula();
    // The numbers are the first field, how many, the field to go after and the check flag. Field 3
    // (D) goes after field 0, so A B C D E becomes A D B C E.
    ASSERT_EQ(1, MouCampsDBF(Nom("t.dbf").c_str(), 3, 1, 0, 1));
    EXPECT_EQ("AC2.0;DD8.0;BC3.0;CN4.1;EL1.0\na1|20190725|abc| 1.5|T\na2|        |de |-2.0|F\n", DbfRead());
    // The first two after the last.
    ASSERT_EQ(1, MouCampsDBF(Nom("t.dbf").c_str(), 0, 2, 4, 1));
    // From A D B C E, fields 0 and 1 went after field 4, a position counted before the block is
    // taken out, which gives B C E A D.
    EXPECT_EQ("BC3.0;CN4.1;EL1.0;AC2.0;DD8.0\nabc| 1.5|T|a1|20190725\nde |-2.0|F|a2|        \n", DbfRead());
    // Before the first one.
    ASSERT_EQ(1, MouCampsDBF(Nom("t.dbf").c_str(), 4, 1, -1, 1));
    EXPECT_EQ("DD8.0;BC3.0;CN4.1;EL1.0;AC2.0\n20190725|abc| 1.5|T|a1\n        |de |-2.0|F|a2\n", DbfRead());
    // Where it is already: nothing rewritten.
    std::string abans = Llegeix(dir / "t.dbf");
    ASSERT_EQ(1, MouCampsDBF(Nom("t.dbf").c_str(), 2, 1, 1, 1));
    EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
    EXPECT_TRUE(Caixes().empty()) << Caixes().at(0);
}

TEST_F(DbfMoveFieldsTest, RefusedMovesChangeNothing)
{
    Taula();
    BASE_DADES_XP *bd = CreaTaula({{"SOL", 'C', 3, 0}});
    ASSERT_TRUE(EscriuTaula(bd, Nom("u.dbf"), {" abc"}));
    AlliberaBDXP(bd);
    std::string abans = Llegeix(dir / "t.dbf");
    // The first two rows put the destination inside the block itself (1 lies in 1..2, 2 lies in
    // 1..3), the third asks for fields 3..5 when the last is 4, and the fourth starts at field 7.
    // Then come destinations past either end: 5 is one beyond the last field and -2 is below the
    // front position -1.
    struct CAS
    {
        const char *fitxer;
        uint32_t primer, n;
        int32_t despres;
        std::string missatge;
    } casos[] = {
        {"t.dbf", 1, 2, 1, Msg(msg_general::No_es_poden_moure_quants_camps)},
        {"t.dbf", 1, 3, 2, Msg(msg_general::No_es_poden_moure_quants_camps)},
        {"t.dbf", 3, 3, 0, Msg(msg_general::No_es_poden_moure_quants_camps)},
        {"t.dbf", 7, 1, 0, Msg(msg_general::Parametre_curent_erroni)},
        {"t.dbf", 0, 1, 5, "Fields cannot be moved after field n: 5"},
        {"t.dbf", 0, 1, -2, Msg(msg_general::Parametre_after_menor_menys_1)},
        {"u.dbf", 0, 2, -1, "Fields cannot be moved after field n: 1"},
    };
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        EXPECT_EQ(0, MouCampsDBF(Nom(c.fitxer).c_str(), c.primer, c.n, c.despres, 1)) << c.missatge;
        ASSERT_EQ(1u, Caixes().size()) << c.missatge;
        EXPECT_EQ(c.missatge, Caixes()[0]);
    }
    EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
}

TEST_F(DbfMoveFieldsTest, AWriteFailureKeepsTheTable)
{
    Taula();
    std::string abans = Llegeix(dir / "t.dbf");
    // Five bytes less than the present table, so neither rewrite fits: moving fields keeps the
    // file size and duplicating one makes it larger.
    LimitaMida(abans.size() - 5);
    EXPECT_EQ(0, MouCampsDBF(Nom("t.dbf").c_str(), 0, 1, 4, 1));
    EXPECT_EQ(0, CopiaCampsDBF(Nom("t.dbf").c_str(), 0, 1, 0, 1, 0));
    TreuLimit();
    EXPECT_TRUE(HiHaCaixaQueComenca(Msg(msg_general::Error_escriptura_Disc_ple)));
    EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
    EXPECT_FALSE(TemporalQueda());
}

TEST_F(DbfMoveFieldsTest, DuplicatesTakeUniqueNamesAndTheValues)
{
    BASE_DADES_XP *bd = CreaTaula({{"AREA", 'N', 5, 1}, {"AREA_1", 'C', 2, 0}, {"NOM", 'C', 3, 0}});
    ASSERT_TRUE(EscriuTaula(bd, Nom("t.dbf"), {"  12.5xxabc", "  -1.0yyde "}));
    AlliberaBDXP(bd);
    // AREA_1 is already the name of another field, so the copy of AREA placed after field 2 has to
    // become AREA_2.
    ASSERT_EQ(1, CopiaCampsDBF(Nom("t.dbf").c_str(), 0, 1, 2, 1, 0));
    EXPECT_EQ("AREAN5.1;AREA_1C2.0;NOMC3.0;AREA_2N5.1\n 12.5|xx|abc| 12.5\n -1.0|yy|de | -1.0\n", DbfRead());
    // A block of two copied first, then the last field repeated twice right after itself.
    ASSERT_EQ(1, CopiaCampsDBF(Nom("t.dbf").c_str(), 1, 2, -1, 1, 0));
    // The two copies at the front leave AREA_2 at position 5. The expected order AREA_2, AREA_2_2,
    // AREA_2_1 is that of each new copy going right after field 5 and pushing the earlier one
    // along.
    ASSERT_EQ(1, RepeteixCopiaCampsDBF(Nom("t.dbf").c_str(), 5, 1, 2, 1, 0));
    EXPECT_EQ("AREA_1_1C2.0;NOM_1C3.0;AREAN5.1;AREA_1C2.0;NOMC3.0;AREA_2N5.1;AREA_2_2N5.1;AREA_2_1N5.1\n"
              "xx|abc| 12.5|xx|abc| 12.5| 12.5| 12.5\n"
              "yy|de | -1.0|yy|de | -1.0| -1.0| -1.0\n",
              DbfRead());
    EXPECT_TRUE(Caixes().empty()) << Caixes().at(0);
}

TEST_F(DbfMoveFieldsTest, CopyingToTheClipboard)
{
    Taula();
    std::string abans = Llegeix(dir / "t.dbf");
    // The constant takes the place of the destination field. With several fields a tab follows
    // each cell, the last one included; dates come out as dd-mm-yyyy and an empty one as ten
    // blanks, the width of that form. A single field, as in the next copy, gets no tab.
    ASSERT_EQ(1, CopiaCampsDBF(Nom("t.dbf").c_str(), 1, 3, COPIA_CAMPS_A_PORTARETALLS, 1, 0));
    EXPECT_EQ(std::string("abc\t 1.5\t25-07-2019\t\r\nde \t-2.0\t          \t\r\n") + '\0', Portaretalls());
    ASSERT_EQ(1, CopiaCampsDBF(Nom("t.dbf").c_str(), 0, 1, COPIA_CAMPS_A_PORTARETALLS, 1, 0));
    EXPECT_EQ(std::string("a1\r\na2\r\n") + '\0', Portaretalls());
    EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
    EXPECT_TRUE(Caixes().empty()) << Caixes().at(0);
}

TEST_F(DbfMoveFieldsTest, PastingLinesIntoAField)
{
    Taula();
    // More lines than records: asked, Yes writes the first two.
    PosaPortaretalls("x\r\ny\r\nz\r\n");
    // The answer is queued before the paste, which asks because 3 lines meet 2 records; the line z
    // is dropped.
    KxGravadoraResposta(IDYES);
    ASSERT_EQ(1, CopiaCampsDBF(Nom("t.dbf").c_str(), 1, 1, ENGANXA_CAMP_DE_PORTARETALLS, 1, 0));
    ASSERT_EQ(1u, Caixes().size());
    char text[1024];
    snprintf(text, sizeof text, Msg(msg_general::Portaretalls_mes_linies_registres).c_str(), "3", "2");
    EXPECT_EQ(text, Caixes()[0]);
    EXPECT_EQ("AC2.0;BC3.0;CN4.1;DD8.0;EL1.0\na1|x  | 1.5|20190725|T\na2|y  |-2.0|        |F\n", DbfRead());
    // Fewer lines: No leaves everything as it was and is no failure.
    KxGravadoraBuida();
    std::string abans = Llegeix(dir / "t.dbf");
    PosaPortaretalls(" 7.25\n");
    KxGravadoraResposta(IDNO);
    // Declining returns 1 like a completed paste, whereas a declined move returns 0.
    EXPECT_EQ(1, CopiaCampsDBF(Nom("t.dbf").c_str(), 2, 1, ENGANXA_CAMP_DE_PORTARETALLS, 1, 0));
    snprintf(text, sizeof text, Msg(msg_general::Portaretalls_menys_linies_registres).c_str(), "1", "2");
    EXPECT_EQ(text, Caixes().at(0));
    EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
    // Readable dates become stored ones.
    KxGravadoraBuida();
    // Two lines, the second one empty, match the two records, so nothing is asked. The result is
    // read further down: 01-02-2003 is stored as 20030201 and the empty line as a blank date.
    PosaPortaretalls("01-02-2003\r\n\r\n");
    ASSERT_EQ(1, CopiaCampsDBF(Nom("t.dbf").c_str(), 3, 1, ENGANXA_CAMP_DE_PORTARETALLS, 1, 0));
    EXPECT_TRUE(Caixes().empty()) << Caixes().at(0);
    // A line too long for the field becomes a blank cell after the question.
    PosaPortaretalls("ab\r\nmassa\r\n");
    // The word massa has 5 characters for a field of width 3, the two numbers in the question; ab
    // fits and is padded with a blank.
    KxGravadoraResposta(IDYES);
    ASSERT_EQ(1, CopiaCampsDBF(Nom("t.dbf").c_str(), 1, 1, ENGANXA_CAMP_DE_PORTARETALLS, 1, 0));
    ASSERT_FALSE(Caixes().empty());
    snprintf(text, sizeof text, Msg(msg_general::Linies_portaretalls_massa_llargues).c_str(), "5", "3");
    EXPECT_EQ(std::string(text) + "\n\n" + Msg(msg_general::Segur_q_vols_continuar), Caixes()[0]);
    EXPECT_EQ("AC2.0;BC3.0;CN4.1;DD8.0;EL1.0\na1|ab | 1.5|20030201|T\na2|   |-2.0|        |F\n", DbfRead());
    // An empty clipboard changes nothing.
    KxGravadoraBuida();
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    abans = Llegeix(dir / "t.dbf");
    EXPECT_EQ(1, CopiaCampsDBF(Nom("t.dbf").c_str(), 0, 1, ENGANXA_CAMP_DE_PORTARETALLS, 1, 0));
    EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
    EXPECT_TRUE(Caixes().empty()) << Caixes().at(0);
}

TEST_F(DbfMoveFieldsTest, ACopiedColumnPastesBack)
{
    Taula();
    ASSERT_EQ(1, CopiaCampsDBF(Nom("t.dbf").c_str(), 2, 1, COPIA_CAMPS_A_PORTARETALLS, 1, 0));
    ASSERT_EQ(1, CopiaCampsDBF(Nom("t.dbf").c_str(), 2, 1, 4, 1, 0));
    BASE_DADES_XP *bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    char blanc[] = "    ";
    // Both cells of the duplicate, field 5, are blanked over the full width of 4. Without that it
    // would already hold the values and the paste would prove nothing.
    ASSERT_EQ(1, EscriuCellaDBFObrintFitxer(bd, 5, 0, blanc));
    ASSERT_EQ(1, EscriuCellaDBFObrintFitxer(bd, 5, 1, blanc));
    AlliberaBDXP(bd);
    ASSERT_EQ(1, CopiaCampsDBF(Nom("t.dbf").c_str(), 5, 1, ENGANXA_CAMP_DE_PORTARETALLS, 1, 0));
    EXPECT_EQ(
        "AC2.0;BC3.0;CN4.1;DD8.0;EL1.0;C_1N4.1\na1|abc| 1.5|20190725|T| 1.5\na2|de |-2.0|        |F|-2.0\n",
        DbfRead());
    EXPECT_TRUE(Caixes().empty()) << Caixes().at(0);
}

TEST_F(DbfMoveFieldsTest, MovingAroundTheGraphicIdentifierAsksFirst)
{
    // The table is opened through its ".rel", whose graphic identifier must be a number field.
    BASE_DADES_XP *bd = CreaTaula(
        {{"A", 'N', 2, 0}, {"B", 'C', 3, 0}, {"C", 'N', 4, 1}, {"D", 'D', 8, 0}, {"E", 'L', 1, 0}});
    ASSERT_TRUE(EscriuTaula(bd, Nom("t.dbf"), {" a1abc 1.520190725T", " a2de -2.0        F"}));
    AlliberaBDXP(bd);
    // It shares the base name of the table. Taula() is not used here because its A is a character
    // field.
    Escriu(dir / "t.rel", "[VERSIO]\r\nVers=4\r\n[TAULA_PRINCIPAL]\r\nIdGrafic=A\r\n");
    std::string abans = Llegeix(dir / "t.dbf");
    // The graphic identifier itself, first field, moved: asked; No changes nothing.
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(0, MouCampsDBF(Nom("t.dbf").c_str(), 0, 1, 2, 1));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Moure_ID_GRAFIC_no_recomanat) + ".\n\n" +
                  Msg(msg_general::Segur_q_vols_continuar),
              Caixes()[0]);
    EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
    // A field put before it.
    KxGravadoraBuida();
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(0, MouCampsDBF(Nom("t.dbf").c_str(), 3, 1, -1, 1));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Moure_camps_davant_ID_GRAFIC_no_recomanat) + ".\n\n" +
                  Msg(msg_general::Segur_q_vols_continuar),
              Caixes()[0]);
    EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
    // Yes goes ahead; moves after it ask nothing.
    KxGravadoraBuida();
    KxGravadoraResposta(IDYES);
    // D goes to the front, giving D A B C E; then field 4, E, goes after the identifier, now at
    // position 1, giving D A E B C. One queued answer is enough for both calls.
    ASSERT_EQ(1, MouCampsDBF(Nom("t.dbf").c_str(), 3, 1, -1, 1));
    ASSERT_EQ(1, MouCampsDBF(Nom("t.dbf").c_str(), 4, 1, 1, 1));
    EXPECT_EQ(1u, Caixes().size());
    EXPECT_EQ("DD8.0;AN2.0;EL1.0;BC3.0;CN4.1\n20190725|a1|T|abc| 1.5\n        |a2|F|de |-2.0\n", DbfRead());
    // Without the check flag nothing is asked.
    KxGravadoraBuida();
    // B, now at position 3, goes to the front and so ahead of A, which is the kind of move that
    // asks when the flag is 1.
    ASSERT_EQ(1, MouCampsDBF(Nom("t.dbf").c_str(), 3, 1, -1, 0));
    EXPECT_TRUE(Caixes().empty()) << Caixes().at(0);
    EXPECT_EQ("BC3.0;DD8.0;AN2.0;EL1.0;CN4.1\nabc|20190725|a1|T| 1.5\nde |        |a2|F|-2.0\n", DbfRead());
}
