// Resizing fields with every record rewritten: text fields widened and cut, numbers narrowed
// (decimals may go, integer digits never), numbers reformatted, the questions, and write
// failures that must leave the user's table as it was. Results are re-read by Python's dbfread.
#include "dbf_rewrite_support.h"
#include "helpers/fixed_clock.h"

#include "dbf/dbf_field_changes.h"
#include "messages/general.h"

using namespace kxdbf;

namespace
{
// Exercises the operations that change a table's fields: resizing, removing and renaming. Most
// tests write the same three-record table with Taula, run an operation on an open handle or by
// file name, and compare dbfread's view, the file size or the raw bytes. The handle calls
// CanviaMidaCampDBF and EsborraCampsBDXP return 0 on success and 1 on a write failure, while the
// calls that take a file name return 1 on success and 0 on refusal. Message boxes are recorded and
// given prepared answers, so tests can check what was asked. Those that expect a refusal or
// failure also check that the file's bytes are unchanged.
class DbfFieldChangesTest : public DbfReescripturaTest
{
  protected:
    // "t.dbf": NOM C(10), NUM N(9,2), DIA D(8); three records.
    void Taula()
    {
        BASE_DADES_XP *bd = CreaTaula({{"NOM", 'C', 10, 0}, {"NUM", 'N', 9, 2}, {"DIA", 'D', 8, 0}});
        // Each record is 28 bytes: a blank deletion mark, then 10, 9 and 8 bytes of values. The
        // second has an empty date, so the tests also see how blanks are carried over.
        ASSERT_TRUE(EscriuTaula(bd, Nom("t.dbf"),
                                {" alfa         123.4520190725", " beta           7.00        ",
                                 " gamma        -12.50"
                                 "20201231"}));
        AlliberaBDXP(bd);
    }
    // Header length: 32 fixed bytes, 32 for each of the three fields and one terminator, 129 in
    // all. File sizes and write limits below are counted from it.
    static constexpr uint64_t H = 32 + 3 * 32 + 1;
};
} // namespace

TEST_F(DbfFieldChangesTest, WideningATextFieldPadsEveryValueInBothAccessModes)
{
    for (uint32_t mode : {0u, 1u})
    {
        // Rebuilt on each pass, because the previous one leaves NOM cut to 3.
        Taula();
        BASE_DADES_XP *bd = ObreEnMode(mode);
        ASSERT_NE(nullptr, bd);
        ASSERT_EQ(0, CanviaMidaCampDBF(bd, 0, 20, 0, 1, MIDA_CAMP_MANTE_DIGITS)) << mode;
        // 28 bytes plus the 10 added to NOM.
        EXPECT_EQ(38u, bd->BytesPerRegistre);
        // NUM now starts after the deletion mark and the 20 bytes of NOM: 1 + 20.
        EXPECT_EQ(21u, bd->Camp[1].BytesAcumulats);
        EXPECT_EQ(H + 3 * 38, fs::file_size(dir / "t.dbf"));
        // The caller's handle still reads the table.
        char v[32] = {};
        ASSERT_EQ(1, LlegeixCellaDBF(bd, 1, 2, v)) << mode;
        EXPECT_EQ("   -12.50", std::string(v, 9));
        // The handle is closed before Python reads the file and before the next change opens it by
        // name.
        TancaIAlliberaBDXP(bd, nullptr, 0);
        EXPECT_EQ("NOMC20.0;NUMN9.2;DIAD8.0\n"
                  "alfa                |   123.45|20190725\n"
                  "beta                |     7.00|        \n"
                  "gamma               |   -12.50|20201231\n",
                  DbfRead())
            << mode;
        // Cut back to 3: values lose their ends, as asked.
        ASSERT_EQ(1, CanviaMidaCampDBFObrintFitxer(Nom("t.dbf").c_str(), 0, 3, 0, 1, 0, 0));
        EXPECT_EQ("NOMC3.0;NUMN9.2;DIAD8.0\nalf|   123.45|20190725\nbet|     7.00|        \ngam|   "
                  "-12.50|20201231\n",
                  DbfRead());
    }
    EXPECT_TRUE(Caixes().empty());
}

// Several fields changed in one rewrite make the table that changing them one after another makes;
// a change refused anywhere in the list leaves the table as it was, the changes before it too.
TEST_F(DbfFieldChangesTest, SeveralFieldsInOneRewriteAsOneAfterAnother)
{
    // Both roads date the table they rewrite: one day for both.
    const kxsuport::DataFixa data;
    Taula();
    // Both roads start from identical bytes, so the results can be compared byte for byte.
    fs::copy_file(dir / "t.dbf", dir / "u.dbf");
    // Listed out of field order, NUM before NOM, so the result must not depend on the list being
    // sorted.
    const CANVI_MIDA_CAMP canvis[] = {{1, 12, 2}, {0, 14, 0}};
    ASSERT_EQ(1, CanviaMidesCampsDBFObrintFitxer(Nom("t.dbf").c_str(), canvis, 2, MIDA_CAMP_MANTE_DIGITS_2));
    for (const CANVI_MIDA_CAMP &c : canvis)
        ASSERT_EQ(1, CanviaMidaCampDBFObrintFitxer(Nom("u.dbf").c_str(), c.camp, c.amplada, c.decimals, 0, 0,
                                                   MIDA_CAMP_MANTE_DIGITS_2));
    const std::string fet = Llegeix(dir / "t.dbf");
    EXPECT_EQ(Llegeix(dir / "u.dbf"), fet);
    EXPECT_EQ("NOMC14.0;NUMN12.2;DIAD8.0\n"
              "alfa          |      123.45|20190725\n"
              "beta          |        7.00|        \n"
              "gamma         |      -12.50|20201231\n",
              DbfRead());

    // The first change would be accepted alone. The second asks for a date of width 10, which is
    // refused, and must take the first down with it.
    const CANVI_MIDA_CAMP refusats[] = {{0, 16, 0}, {2, 10, 0}};
    EXPECT_EQ(0,
              CanviaMidesCampsDBFObrintFitxer(Nom("t.dbf").c_str(), refusats, 2, MIDA_CAMP_MANTE_DIGITS_2));
    EXPECT_EQ(fet, Llegeix(dir / "t.dbf"));
    ASSERT_EQ(1u, Caixes().size());
    // The box names the type of the field that stopped the change.
    EXPECT_NE(std::string::npos, Caixes()[0].find("'D'")) << Caixes()[0];
    EXPECT_FALSE(TemporalQueda());
}

TEST_F(DbfFieldChangesTest, NarrowingNumbersDropsOnlyDecimals)
{
    Taula();
    // "123.45" and "-12.50" take exactly 6 characters, so only leading blanks go.
    ASSERT_EQ(1, CanviaMidaCampDBFObrintFitxer(Nom("t.dbf").c_str(), 1, 6, 2, 1, 0, 2));
    EXPECT_EQ("NOMC10.0;NUMN6.2;DIAD8.0\nalfa      |123.45|20190725\nbeta      |  7.00|        \n"
              "gamma     |-12.50|20201231\n",
              DbfRead());
    // At width 5 the last decimal goes where needed: 123.45 becomes 123.4, cut and not rounded,
    // while 7.00 only loses blanks. The field still declares 2 decimals.
    ASSERT_EQ(1, CanviaMidaCampDBFObrintFitxer(Nom("t.dbf").c_str(), 1, 5, 2, 1, 0, 2));
    EXPECT_EQ("NOMC10.0;NUMN5.2;DIAD8.0\nalfa      |123.4|20190725\nbeta      | 7.00|        \n"
              "gamma     |-12.5|20201231\n",
              DbfRead());
    // Width 2 would keep "12" of 123.4: refused, nothing changed.
    std::string abans = Llegeix(dir / "t.dbf");
    EXPECT_EQ(0, CanviaMidaCampDBFObrintFitxer(Nom("t.dbf").c_str(), 1, 2, 0, 1, 0, 2));
    EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
    ASSERT_EQ(1u, Caixes().size());
    // The message quotes the value that does not fit, as it stood after the previous narrowing.
    EXPECT_NE(std::string::npos, Caixes()[0].find("123.4")) << Caixes()[0];
    EXPECT_FALSE(TemporalQueda());
}

TEST_F(DbfFieldChangesTest, NarrowingKeepsNumbersWrittenFlushLeft)
{
    // Other writers may leave a number flush left with blanks after it.
    BASE_DADES_XP *bd = CreaTaula({{"NUM", 'N', 8, 1}});
    ASSERT_TRUE(EscriuTaula(bd, Nom("t.dbf"), {" 12.5    ", "     -3.0", "         "}));
    AlliberaBDXP(bd);
    // Keeping the last 5 bytes of "12.5    " would leave "5" and blanks. The number itself has to
    // be found and set flush right, and the blank value must stay blank rather than become 0.
    ASSERT_EQ(1, CanviaMidaCampDBFObrintFitxer(Nom("t.dbf").c_str(), 0, 5, 1, 1, 0, 2));
    EXPECT_EQ("NUMN5.1\n 12.5\n -3.0\n     \n", DbfRead());
    EXPECT_TRUE(Caixes().empty()) << Caixes().at(0);
}

TEST_F(DbfFieldChangesTest, ChangingDecimalsAsksOnceAndReformatsOnYes)
{
    for (int resposta : {IDYES, IDNO})
    {
        Taula();
        // Emptied on each pass, so that the single box counted below belongs to this answer.
        KxGravadoraBuida();
        KxGravadoraResposta(resposta);
        // The width stays at 9 and only the decimals go from 2 to 0, so the box can only be about
        // reformatting.
        ASSERT_EQ(1, CanviaMidaCampDBFObrintFitxer(Nom("t.dbf").c_str(), 1, 9, 0, 1, 0, MIDA_CAMP_PREGUNTA));
        ASSERT_EQ(1u, Caixes().size());
        EXPECT_EQ(Msg(msg_general::Reformatar_numeros_decimals), Caixes()[0]);
        // Both answers carry out the change. Yes rewrites the values without decimals, -12.50
        // giving -12; No changes only the declared decimals and leaves the text 123.45 in an
        // N(9,0) field.
        EXPECT_EQ(resposta == IDYES ? "NOMC10.0;NUMN9.0;DIAD8.0\nalfa      |      123|20190725\n"
                                      "beta      |        7|        \ngamma     |      -12|20201231\n"
                                    : "NOMC10.0;NUMN9.0;DIAD8.0\nalfa      |   123.45|20190725\n"
                                      "beta      |     7.00|        \ngamma     |   -12.50|20201231\n",
                  DbfRead());
    }
}

TEST_F(DbfFieldChangesTest, RefusalsLeaveTheTableUntouched)
{
    Taula();
    std::string abans = Llegeix(dir / "t.dbf");
    struct CAS
    {
        uint32_t camp, amplada;
        uint8_t decimals;
        // In order: a date cannot be resized, 22 is too wide for a number, 4 decimals do not fit
        // in width 5, a text field cannot have width 0, and field 7 does not exist in a table of
        // three.
        uint16_t missatge;
    } casos[] = {{2, 10, 0, msg_general::Mida_tipus_camp_no_modificable},
                 {1, 22, 0, msg_general::Mida_camp_no_permesa},
                 {1, 5, 4, msg_general::Decimals_fora_interval},
                 {0, 0, 0, msg_general::Mida_camp_no_permesa},
                 {7, 5, 0, msg_general::Camps_no_modificables_despres_n}};
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        EXPECT_EQ(
            0, CanviaMidaCampDBFObrintFitxer(Nom("t.dbf").c_str(), c.camp, c.amplada, c.decimals, 1, 0, 0));
        ASSERT_EQ(1u, Caixes().size()) << c.missatge;
        // Only the first 12 characters are compared, because some messages have values filled in
        // further on.
        std::string inici = Msg(c.missatge).substr(0, 12);
        EXPECT_EQ(0u, Caixes()[0].find(inici)) << c.missatge << ": " << Caixes()[0];
        EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
    }
    // Narrowing asks first; Cancel changes nothing.
    KxGravadoraBuida();
    KxGravadoraResposta(IDCANCEL);
    // The sixth argument, 1 here, turns the question on. The earlier cut to width 3 passes 0 and
    // goes ahead without a box.
    EXPECT_EQ(0, CanviaMidaCampDBFObrintFitxer(Nom("t.dbf").c_str(), 0, 4, 0, 1, 1, 0));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Mida_camp_canviara), Caixes()[0]);
    EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
    // Growing the decimals within the growth of the width asks nothing.
    KxGravadoraBuida();
    // From N(9,2) to N(10,3) the room before the point stays the same: 9 - 2 - 1 and 10 - 3 - 1
    // are both 6. No value can lose anything, so there is nothing to ask.
    EXPECT_EQ(1, CanviaMidaCampDBFObrintFitxer(Nom("t.dbf").c_str(), 1, 10, 3, 1, 1, 0));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfFieldChangesTest, AWriteFailureKeepsTheOriginalTable)
{
    for (uint32_t mode : {0u, 1u})
    {
        Taula();
        std::string abans = Llegeix(dir / "t.dbf");
        BASE_DADES_XP *bd = ObreEnMode(mode);
        ASSERT_NE(nullptr, bd);
        KxGravadoraBuida();
        // Widening NOM to 30 makes records of 48 bytes. The limit leaves 40 after the header, so
        // writing fails before the first record is complete.
        LimitaMida(H + 40);
        EXPECT_EQ(1, CanviaMidaCampDBF(bd, 0, 30, 0, 1, 0)) << mode;
        // The limit is lifted before the checks, so it cannot disturb anything that follows.
        TreuLimit();
        EXPECT_TRUE(HiHaCaixaQueComenca(Msg(msg_general::Error_escriptura_Disc_ple))) << mode;
        EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
        // The handle must go back to the old layout too. With the new width it would read the
        // unchanged file at wrong offsets.
        EXPECT_EQ(10u, bd->Camp[0].BytesPerCamp);
        char v[32] = {};
        ASSERT_EQ(1, LlegeixCellaDBF(bd, 0, 2, v)) << mode;
        EXPECT_EQ("gamma     ", std::string(v, 10));
        TancaIAlliberaBDXP(bd, nullptr, 0);
        EXPECT_FALSE(TemporalQueda());
    }
}

TEST_F(DbfFieldChangesTest, DateTextModeWritesTheReadableDate)
{
    Taula();
    BASE_DADES_XP *bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    bd->Camp[2].TipusCamp = 'C'; // as a date field turned into text leaves it
    // Ten characters are needed for the readable form: 20190725 becomes 25-07-2019.
    ASSERT_EQ(0, CanviaMidaCampDBF(bd, 2, 10, 0, 0, MIDA_CAMP_DATA_A_TEXT));
    AlliberaBDXP(bd);
    std::string r = DbfRead();
    EXPECT_NE(std::string::npos, r.find("alfa      |   123.45|25-07-2019")) << r;
    // An empty date gives ten blanks, with no separators left in it.
    EXPECT_NE(std::string::npos, r.find("beta      |     7.00|          ")) << r;
}

TEST_F(DbfFieldChangesTest, RemovingFieldsCutsEveryRecordInBothAccessModes)
{
    for (uint32_t mode : {0u, 1u})
    {
        Taula();
        BASE_DADES_XP *bd = ObreEnMode(mode);
        ASSERT_NE(nullptr, bd);
        // The two numbers are the first and last field to remove, both included, so 1, 1 takes out
        // NUM alone.
        ASSERT_EQ(0, EsborraCampsBDXP(bd, 1, 1, 1, 0)) << mode;
        EXPECT_EQ(2u, bd->ncamps);
        // 28 bytes less the 9 of NUM.
        EXPECT_EQ(19u, bd->BytesPerRegistre);
        // DIA moves up to follow NOM directly: 1 + 10.
        EXPECT_EQ(11u, bd->Camp[1].BytesAcumulats);
        EXPECT_STREQ("DIA", bd->Camp[1].NomCamp);
        EXPECT_EQ(32u + 2 * 32 + 1 + 3 * 19, fs::file_size(dir / "t.dbf"));
        char v[32] = {};
        ASSERT_EQ(1, LlegeixCellaDBF(bd, 1, 2, v)) << mode;
        EXPECT_EQ("20201231", std::string(v, 8));
        TancaIAlliberaBDXP(bd, nullptr, 0);
        EXPECT_EQ("NOMC10.0;DIAD8.0\nalfa      |20190725\nbeta      |        \ngamma     |20201231\n",
                  DbfRead())
            << mode;
    }
    // The first field, by file name.
    ASSERT_EQ(1, EsborraCampsDBF(Nom("t.dbf").c_str(), 0, 0, 1, 0));
    EXPECT_EQ("DIAD8.0\n20190725\n        \n20201231\n", DbfRead());
    // The only field: a table without fields and records, cut after its header.
    ASSERT_EQ(1, EsborraCampsDBF(Nom("t.dbf").c_str(), 0, 0, 1, 0));
    // 32 fixed bytes and the terminator, with no field descriptors and nothing after them. The
    // records go with the last field, so the count read back is 0.
    EXPECT_EQ(33u, fs::file_size(dir / "t.dbf"));
    BASE_DADES_XP *bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ(0u, bd->ncamps);
    EXPECT_EQ(0u, bd->nregistres);
    AlliberaBDXP(bd);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfFieldChangesTest, RemovingTheLastFieldOfTwo)
{
    BASE_DADES_XP *bd = CreaTaula({{"A", 'C', 20, 0}, {"B", 'C', 10, 0}});
    ASSERT_TRUE(EscriuTaula(bd, Nom("t.dbf"),
                            {" uno                 x         ", " dos                 y         ",
                             " tres                z         "}));
    AlliberaBDXP(bd);
    ASSERT_EQ(1, EsborraCampsDBF(Nom("t.dbf").c_str(), 1, 1, 1, 0));
    // Each record shrinks from 31 to 21 bytes, three of them making 63.
    EXPECT_EQ(32u + 32 + 1 + 63, fs::file_size(dir / "t.dbf"));
    EXPECT_EQ("AC20.0\nuno                 \ndos                 \ntres                \n", DbfRead());
}

TEST_F(DbfFieldChangesTest, RemovingRefusesBadRangesAndSurvivesWriteFailures)
{
    Taula();
    std::string abans = Llegeix(dir / "t.dbf");
    // A reversed range, one that runs past the last field, and one wholly outside the table.
    const uint32_t rangs[][2] = {{2, 1}, {0, 3}, {5, 5}};
    for (const auto &r : rangs)
    {
        KxGravadoraBuida();
        EXPECT_EQ(0, EsborraCampsDBF(Nom("t.dbf").c_str(), r[0], r[1], 1, 0));
        ASSERT_EQ(1u, Caixes().size());
        EXPECT_EQ(Msg(msg_general::Parametres_camps_erronis), Caixes()[0]);
    }
    EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
    for (uint32_t mode : {0u, 1u})
    {
        // The table is not rebuilt on each pass, since a failed removal must leave it as it was
        // for the next one.
        BASE_DADES_XP *bd = ObreEnMode(mode);
        ASSERT_NE(nullptr, bd);
        KxGravadoraBuida();
        // 89 bytes, less than the 97 that the header of the two remaining fields needs, so the
        // failure comes while the header is being written.
        LimitaMida(H - 40);
        EXPECT_EQ(1, EsborraCampsBDXP(bd, 0, 0, 1, 0)) << mode;
        TreuLimit();
        EXPECT_FALSE(Caixes().empty());
        // The open handle keeps its three fields, in step with the file that was left in place.
        EXPECT_EQ(3u, bd->ncamps);
        EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
        EXPECT_FALSE(TemporalQueda());
        TancaIAlliberaBDXP(bd, nullptr, 0);
    }
}

TEST_F(DbfFieldChangesTest, RenamingAFieldKeepsEveryValue)
{
    Taula();
    ASSERT_EQ(1, CanviaNomCamp(Nom("t.dbf").c_str(), 1, "IMPORT", 1, 0));
    EXPECT_EQ("NOMC10.0;IMPORTN9.2;DIAD8.0\nalfa      |   123.45|20190725\nbeta      |     7.00|        \n"
              "gamma     |   -12.50|20201231\n",
              DbfRead());
    // Its own name in another case is accepted after the lower-case question.
    KxGravadoraResposta(IDYES);
    ASSERT_EQ(1, CanviaNomCamp(Nom("t.dbf").c_str(), 1, "Import", 1, 0));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(MsgS(msg_general::Nom_camp_minuscules, "Import"), Caixes()[0]);
    EXPECT_EQ(0u, DbfRead().find("NOMC10.0;ImportN9.2;")) << DbfRead();
    std::string abans = Llegeix(dir / "t.dbf");
    // Another field's name, a declined long name, no name, a field that does not exist.
    KxGravadoraBuida();
    // "nom" clashes with NOM: names that differ only in case count as the same.
    EXPECT_EQ(0, CanviaNomCamp(Nom("t.dbf").c_str(), 1, "nom", 1, 0));
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(0, CanviaNomCamp(Nom("t.dbf").c_str(), 1, "Import total", 1, 0));
    EXPECT_EQ(0, CanviaNomCamp(Nom("t.dbf").c_str(), 1, nullptr, 1, 0));
    // Field 3 is one past the last, since fields count from 0.
    EXPECT_EQ(0, CanviaNomCamp(Nom("t.dbf").c_str(), 3, "X", 1, 0));
    std::vector<std::string> c = Caixes();
    // One box for each of the four refusals, in the order of the calls.
    ASSERT_EQ(4u, c.size());
    EXPECT_EQ(Msg(msg_general::Noms_camp_repetits), c[0]);
    EXPECT_EQ(0u, c[1].find(MsgS(msg_general::Nom_camp_no_classic, "Import total"))) << c[1];
    EXPECT_EQ(Msg(msg_general::Punter_invalid) + " (CanviaNomCamp).", c[2]);
    EXPECT_EQ(MsgS(msg_general::Taula_s_sense_camps_valids, Nom("t.dbf")), c[3]);
    // Compared once after all four, so any one of them that touched the file would show here.
    EXPECT_EQ(abans, Llegeix(dir / "t.dbf"));
    // A long name accepted: our reader gets it back with the values.
    KxGravadoraBuida();
    ASSERT_EQ(1, CanviaNomCamp(Nom("t.dbf").c_str(), 1, "Import total", 1, 0));
    BASE_DADES_XP *bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    EXPECT_STREQ("Import total", bd->Camp[1].NomCamp);
    char v[32] = {};
    ASSERT_EQ(1, LlegeixCellaDBFObrintFitxer(bd, 1, 0, v));
    EXPECT_EQ("   123.45", std::string(v, 9));
    ASSERT_EQ(1, LlegeixCellaDBFObrintFitxer(bd, 2, 2, v));
    EXPECT_EQ("20201231", std::string(v, 8));
    AlliberaBDXP(bd);
}

TEST_F(DbfFieldChangesTest, ARenamedFieldGetsAClassicNameOfItsNewName)
{
    Taula();
    // Opens the table anew on each call, so the names come from the file and not from an earlier
    // handle. If it cannot be opened the loop makes no pass and the empty result fails the
    // comparison.
    auto classics = [&]()
    {
        BASE_DADES_XP *bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
        std::string r;
        for (uint32_t i = 0; bd && i < bd->ncamps; i++)
            r += std::string(bd->Camp[i].NomCamp) + "/" + bd->Camp[i].NomCampClassic + ";";
        AlliberaBDXP(bd);
        return r;
    };
    // The old classic name does not stay beside the new long one.
    KxGravadoraResposta(IDYES);
    ASSERT_EQ(1, CanviaNomCamp(Nom("t.dbf").c_str(), 1, "Valor total", 1, 0));
    EXPECT_EQ("NOM/NOM;Valor total/VALOR_TOTA;DIA/DIA;", classics());
    // A name that another field's classic name holds: that one is made anew, so that classic
    // readers never see two fields of one name.
    KxGravadoraBuida();
    // Field 0 takes the very name that field 1 holds as its classic one. The new name wins and
    // field 1 must give way.
    ASSERT_EQ(1, CanviaNomCamp(Nom("t.dbf").c_str(), 0, "VALOR_TOTA", 1, 0));
    std::string c = classics();
    EXPECT_EQ(0u, c.find("VALOR_TOTA/VALOR_TOTA;Valor total/")) << c;
    // The replacement name itself is left open: the test only requires that it differ from the one
    // now taken.
    EXPECT_EQ(std::string::npos, c.find("Valor total/VALOR_TOTA;")) << c;
    EXPECT_TRUE(Caixes().empty()) << Caixes().at(0);
    BASE_DADES_XP *bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    char v[32] = {};
    // Field 1 was given a new classic name without being renamed itself, so its values are checked
    // as well.
    ASSERT_EQ(1, LlegeixCellaDBFObrintFitxer(bd, 1, 2, v));
    EXPECT_EQ("   -12.50", std::string(v, 9));
    AlliberaBDXP(bd);
}
