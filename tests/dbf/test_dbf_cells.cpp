// Cells and records in place in the data file: positions, code pages, blank records, short
// reads, runs of records, values placed into record buffers and logical values.
#include "dbf_fixture.h"

#include "general/strings.h"
#include "messages/general.h"

#include <cstring>

using namespace kxdbf;

namespace
{
// Builds a small two-field table on disk for each test and checks how cells and records are read
// and written in it, comparing both the values handed back and the raw bytes of the file. Fields
// and records count from 0, and a record starts at header length + record number * record length,
// its first byte standing before the first field. Cell and record calls without ObrintFitxer in
// their name run between ObreFitxerBDXP and TancaFitxerBDXP, while the ObrintFitxer ones open and
// close the file themselves. Recorded message boxes tell quiet successes from reported failures.
class DbfCellsTest : public DbfTest
{
  protected:
    // "c.dbf": NOM C(6), QT N(4); records alfa/1, beta/22, gamma/333, delta/4, epsilon/55.
    BASE_DADES_XP *Taula(uint8_t driver = 20)
    {
        BASE_DADES_XP *bd = CreaTaula({{"NOM", 'C', 6, 0}, {"QT", 'N', 4, 0}});
        bd->JocCaracters = driver;
        // Each string is a whole record: 1 leading byte + 6 for NOM + 4 for QT = 11 bytes. With a
        // header of 32 + 2 * 32 + 1 = 97 bytes, the file takes 97 + 5 * 11 = 152 bytes.
        EXPECT_TRUE(EscriuTaula(bd, Nom("c.dbf"),
                                {" alfa     1", " beta    22", " gamma  333", " delta    4", " epsil   55"}));
        // The structure used for writing is freed and the table opened again, so tests work from
        // what the file's header says.
        AlliberaBDXP(bd);
        return ObreDBF(Nom("c.dbf").c_str(), OBRE_DBF_SENSE_REL);
    }
};
} // namespace

TEST_F(DbfCellsTest, CellsAreReadAtTheirPositionsInBothAccessModes)
{
    for (uint32_t mode : {0u, 1u})
    {
        BASE_DADES_XP *bd = Taula();
        ASSERT_NE(nullptr, bd);
        bd->ModeAcces = mode;
        // Opening gives 0 on success, whereas the cell and record calls give 1.
        ASSERT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
        char v[7] = {};
        ASSERT_EQ(1, LlegeixCellaDBF(bd, 0, 0, v));
        EXPECT_EQ("alfa  ", std::string(v, 6));
        ASSERT_EQ(1, LlegeixCellaDBF(bd, 1, 2, v));
        EXPECT_EQ(" 333", std::string(v, 4));
        char r[12] = {};
        ASSERT_EQ(1, LlegeixRegistreDBF(bd, 4, r));
        EXPECT_EQ(" epsil   55", std::string(r, 11));
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        AlliberaBDXP(bd);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfCellsTest, ShortReadsFailInsteadOfGivingAValue)
{
    BASE_DADES_XP *bd = Taula();
    ASSERT_NE(nullptr, bd);
    for (uint32_t mode : {0u, 1u})
    {
        // Empties the recorded boxes so that the count of three below holds for each mode
        // separately.
        KxGravadoraBuida();
        bd->ModeAcces = mode;
        ASSERT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
        char v[7] = "xxxxxx";
        // Records run from 0 to 4, so record 5 would start at byte 97 + 55 = 152, just where the
        // file ends.
        EXPECT_EQ(0, LlegeixCellaDBF(bd, 0, 5, v)) << mode;
        EXPECT_EQ(0, LlegeixCellaDBF(bd, 7, 0, v)) << mode;
        char r[12];
        EXPECT_EQ(0, LlegeixRegistreDBF(bd, 5, r)) << mode;
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        std::vector<std::string> c = Caixes();
        ASSERT_EQ(3u, c.size());
        EXPECT_EQ(MsgS(msg_general::Error_lectura_s_Corromput, bd->NomFitxer), c[0]);
        EXPECT_EQ(Msg(msg_general::Error_lectura_fitxer) + " (" + bd->NomFitxer + ")", c[2]);
    }
    AlliberaBDXP(bd);
}

TEST_F(DbfCellsTest, CharacterValuesFollowTheTableCodePage)
{
    for (uint8_t driver : {20, 88})
    {
        BASE_DADES_XP *bd = Taula(driver);
        ASSERT_NE(nullptr, bd);
        char escrit[] = "\xC0gil\xE9 ";
        // The text is converted in place, so the argument must be a writable array, not a literal.
        ASSERT_EQ(1, EscriuCellaDBFObrintFitxer(bd, 0, 1, escrit));
        // The caller's buffer holds the stored text afterwards.
        std::string emmagatzemat = driver == 20 ? "\xB7gil\x82 " : "\xC0gil\xE9 ";
        EXPECT_EQ(emmagatzemat, std::string(escrit, 6));
        std::string b = Llegeix(dir / "c.dbf");
        // Record 1 starts at 97 + 11, and one more byte skips to NOM: offset 109.
        EXPECT_EQ(emmagatzemat, b.substr(97 + 11 + 1, 6));
        char v[7] = {};
        ASSERT_EQ(1, LlegeixCellaDBFObrintFitxer(bd, 0, 1, v));
        EXPECT_EQ("\xC0gil\xE9 ", std::string(v, 6)) << int(driver);
        // Numbers are not converted; whole records are raw.
        char n[] = "\xE9\xE9\xE9\xE9";
        ASSERT_EQ(1, EscriuCellaDBFObrintFitxer(bd, 1, 1, n));
        // Exactly 11 bytes, with no room for a terminator: a raw record read must not add one.
        char r[11];
        ASSERT_EQ(1, LlegeixRegistreDBFObrintFitxer(bd, 1, r));
        EXPECT_EQ(" " + emmagatzemat + "\xE9\xE9\xE9\xE9", std::string(r, 11));
        AlliberaBDXP(bd);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfCellsTest, BlankRecordsAndRunsOfRecords)
{
    BASE_DADES_XP *bd = Taula();
    ASSERT_NE(nullptr, bd);
    // A null record writes blanks over all 11 bytes, the leading one included.
    ASSERT_EQ(1, EscriuRegistreDBFObrintFitxer(bd, 1, nullptr));
    // The table opens for reading by default; the block writes below need the file opened for
    // update.
    CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
    ASSERT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    // A run of zero records succeeds even with null data and leaves the file alone.
    EXPECT_EQ(1, EscriuBlocRegistresDBF(bd, 3, nullptr, 0));
    ASSERT_EQ(1, EscriuBlocRegistresDBF(bd, 3, " AAAAAA1111 BBBBBB2222", 2));
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    std::string b = Llegeix(dir / "c.dbf");
    EXPECT_EQ(std::string(11, ' '), b.substr(97 + 11, 11));
    EXPECT_EQ(" AAAAAA1111 BBBBBB2222", b.substr(97 + 33, 22));
    // Records 3 and 4 are the last two, so the run ends at 97 + 33 + 22 = 152 and the file does
    // not grow.
    EXPECT_EQ(97u + 55, b.size());
    AlliberaBDXP(bd);
}

TEST_F(DbfCellsTest, ValueOfARecordInARunOfRecords)
{
    BASE_DADES_XP *bd = Taula();
    ASSERT_NE(nullptr, bd);
    ASSERT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    char v[8];
    // The last three arguments are the position in the run, its first record and its number of
    // records. A negative position counts from the end: -1 in a run of 5 is record 4.
    EXPECT_STREQ("epsil ", LlegeixCellaDUnIdGrafic_DBF(v, bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0, -1, 0, 5));
    EXPECT_STREQ("beta  ", LlegeixCellaDUnIdGrafic_DBF(v, bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0, 0, 1, 3));
    // Position 2 in a run starting at record 1 is record 3, whose QT is 4.
    EXPECT_STREQ("   4", LlegeixCellaDUnIdGrafic_DBF(v, bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 1, 2, 1, 3));
    // Null answers a position past either end (5 and -6 in a run of 5), an empty run, and field 2
    // of a two-field table.
    EXPECT_EQ(nullptr, LlegeixCellaDUnIdGrafic_DBF(v, bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0, 5, 0, 5));
    EXPECT_EQ(nullptr, LlegeixCellaDUnIdGrafic_DBF(v, bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0, -6, 0, 5));
    EXPECT_EQ(nullptr, LlegeixCellaDUnIdGrafic_DBF(v, bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0, 0, 0, 0));
    EXPECT_EQ(nullptr, LlegeixCellaDUnIdGrafic_DBF(v, bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 2, 0, 0, 1));
    // A run given by its byte position: the header length plays no part.
    EXPECT_STREQ("gamma ", LlegeixCellaDUnIdGrafic_DBF(v, bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0, 2, -97, 3));
    // A negative start is the byte position with its sign changed: 97 + 11 is where record 1
    // begins, so position 2 gives record 3.
    EXPECT_STREQ("delta ",
                 LlegeixCellaDUnIdGrafic_DBF(v, bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0, 2, -(97 + 11), 3));
    EXPECT_EQ(1, LlegeixCellaEnllacDBF(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 1, 1, v));
    EXPECT_STREQ("  22", v);
    // A field that is no REL1 link reaches no associated table.
    EXPECT_EQ(0, LlegeixCellaEnllacDBF(bd, 0, 0, 1, v));
    EXPECT_EQ(nullptr, LlegeixCellaDUnIdGrafic_DBF(v, bd, 0, 0, 0, 0, 1));
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);

    // All-blank values come back empty.
    ASSERT_EQ(1, EscriuRegistreDBFObrintFitxer(bd, 0, nullptr));
    ASSERT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    // Only a wholly blank value is emptied; the padding of "beta  " above was kept.
    EXPECT_STREQ("", LlegeixCellaDUnIdGrafic_DBF(v, bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 1, 0, 0, 1));
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    AlliberaBDXP(bd);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfCellsTest, ValuesPlacedIntoARecordBuffer)
{
    BASE_DADES_XP *bd = CreaTaula({{"C5", 'C', 5, 0}, {"N5", 'N', 5, 0}});
    PreparaEstructuraDBF(bd);
    CopiaCadenaLimitada(bd->NomFitxer, "taula.dbf", sizeof bd->NomFitxer);
    char r[12];
    // The fill shows any byte written outside the fields: positions 0 and 11 must still hold
    // asterisks afterwards.
    memset(r, '*', sizeof r);
    // Field names match whatever their case. Numbers are set against the right of the field and
    // text against the left, both padded with blanks.
    EXPECT_EQ(0, AssignaValorCampRegistreDBF(bd, r, "n5", "12"));
    EXPECT_EQ(0, AssignaValorCampRegistreDBF(bd, r, "C5", "12"));
    EXPECT_EQ("*12      12*", std::string(r, 12));
    EXPECT_EQ(0, AssignaValorCampRegistreDBF(bd, r, "C5", "abcdefg"));
    // A value too long keeps its left end, numbers too: 1234567 becomes 12345 in five places,
    // without a box.
    EXPECT_EQ(0, AssignaValorCampRegistreDBF(bd, r, "N5", "1234567"));
    EXPECT_EQ("*abcde12345*", std::string(r, 12));
    EXPECT_TRUE(Caixes().empty());
    // Here 1 means failure, the reverse of the cell calls.
    EXPECT_EQ(1, AssignaValorCampRegistreDBF(bd, r, "X", "1"));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ("Cannot find the field X in table taula.dbf", Caixes()[0]);
    AlliberaBDXP(bd);
}

TEST_F(DbfCellsTest, LogicalValues)
{
    for (char c : std::string("NnFf0"))
        EXPECT_EQ('F', NormalitzaValorLogic(c, '?')) << c;
    for (char c : std::string("SsYyTtOo1"))
        EXPECT_EQ('T', NormalitzaValorLogic(c, '?')) << c;
    // The second argument is only the answer for characters not recognised, so it does not
    // override a recognised letter.
    EXPECT_EQ('T', NormalitzaValorLogic('y', 'F'));
    EXPECT_EQ('?', NormalitzaValorLogic(' ', '?'));
    EXPECT_EQ('F', NormalitzaValorLogic('X', 'F'));
}

TEST_F(DbfCellsTest, OneCallOpeningsRestoreTheModeAndReportFailures)
{
    BASE_DADES_XP *bd = Taula();
    ASSERT_NE(nullptr, bd);
    char v[7];
    ASSERT_EQ(1, LlegeixCellaDBFObrintFitxer(bd, 0, 3, v));
    EXPECT_STREQ("rb", bd->ModeLectura);
    EXPECT_FALSE(EsFitxerBDXPObert(bd));
    // The structure stays in memory after the file is gone, so the next call fails on opening and
    // must still leave the mode at "rb".
    fs::remove(dir / "c.dbf");
    g_ModeInteraccio = 0;
    EXPECT_EQ(0, LlegeixCellaDBFObrintFitxer(bd, 0, 3, v));
    EXPECT_STREQ("rb", bd->ModeLectura);
    EXPECT_EQ(MsgS(msg_general::No_puc_obrir_s, bd->NomFitxer), Caixes().back());
    AlliberaBDXP(bd);
}
