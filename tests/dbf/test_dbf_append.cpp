// Appending the records of one table to another: equal structures, a missing destination,
// widening on either side (the source file never changes), the refusals, and a write failure
// that must leave the destination as it was. Results are re-read by Python's dbfread.
#include "dbf_rewrite_support.h"

#include "dbf/dbf_append.h"
#include "messages/general.h"

using namespace kxdbf;

namespace
{
class DbfAppendTest : public DbfReescripturaTest
{
  protected:
    // A table of NOM C(amplada) and VAL N(5,1) with the records given (name, value text).
    void Taula(const char *fitxer, uint32_t amplada,
               const std::vector<std::pair<std::string, std::string>> &regs, uint8_t joc = 0x58,
               uint8_t decimals = 1)
    {
        // A record takes 1 + amplada + 5 bytes, that is 16 for the usual width of 10.
        BASE_DADES_XP *bd = CreaTaula({{"NOM", 'C', amplada, 0}, {"VAL", 'N', 5, decimals}});
        bd->JocCaracters = joc;
        std::vector<std::string> r;
        for (const auto &p : regs)
        {
            std::string nom = p.first;
            // This pads a short name with blanks and would cut one longer than the field.
            nom.resize(amplada, ' ');
            // The value may have at most 5 characters. A longer one would make the subtraction
            // wrap round to a huge count.
            std::string val = std::string(5 - p.second.size(), ' ') + p.second;
            r.push_back(" " + nom + val);
        }
        ASSERT_TRUE(EscriuTaula(bd, Nom(fitxer), r));
        AlliberaBDXP(bd);
    }
    // True when nothing is left in the tmp folder of the test directory. The folder must exist,
    // because iterating over a missing one throws.
    bool TemporalsBuits() const
    {
        for (const auto &e : fs::directory_iterator(dir / "tmp"))
            (void)e;
        return fs::is_empty(dir / "tmp");
    }
};
} // namespace

TEST_F(DbfAppendTest, AppendsEveryRecordByteForByte)
{
    // The empty value of "c" is stored as five blanks, which must arrive as blanks and not as a
    // zero.
    Taula("font.dbf", 10, {{"a", "1.5"}, {"b", "-2.0"}, {"c", ""}});
    Taula("desti.dbf", 10, {{"v", "1.0"}, {"w", "2.0"}, {"x", "3.0"}, {"y", "4.0"}, {"z", "5.0"}});
    std::string font = Llegeix(dir / "font.dbf");
    std::string desti = Llegeix(dir / "desti.dbf");
    ASSERT_EQ(1, FusionaTaulesDBF(Nom("font.dbf").c_str(), Nom("desti.dbf").c_str(), 0));
    EXPECT_TRUE(Caixes().empty()) << Caixes().at(0);
    EXPECT_EQ(font, Llegeix(dir / "font.dbf"));
    std::string nou = Llegeix(dir / "desti.dbf");
    // Header of a table with two fields: 97 bytes. The records start there in both files, as their
    // structures are equal.
    const size_t h = 32 + 2 * 32 + 1;
    // Five records and three more, 16 bytes each: 97 + 128 = 225.
    ASSERT_EQ(h + 8 * 16, nou.size());
    // The first 80 bytes of data are the old records unchanged, and the next 48 are those of the
    // source, in its order.
    EXPECT_EQ(desti.substr(h, 5 * 16), nou.substr(h, 5 * 16));
    EXPECT_EQ(font.substr(h, 3 * 16), nou.substr(h + 5 * 16, 3 * 16));
    // Byte 4 is the low byte of the record count in the header, which must agree with the data.
    EXPECT_EQ(8, nou[4]);
    EXPECT_EQ("NOMC10.0;VALN5.1\nv         |  1.0\nw         |  2.0\nx         |  3.0\ny         |  4.0\n"
              "z         |  5.0\na         |  1.5\nb         | -2.0\nc         |     \n",
              DbfRead("desti.dbf"));
    EXPECT_TRUE(TemporalsBuits());
}

TEST_F(DbfAppendTest, CreatesAMissingDestination)
{
    Taula("font.dbf", 10, {{"a", "1.5"}, {"b", "-2.0"}});
    ASSERT_EQ(1, FusionaTaulesDBF(Nom("font.dbf").c_str(), Nom("nova.dbf").c_str(), 0));
    // The new table takes its fields from the source as well as its records.
    EXPECT_EQ("NOMC10.0;VALN5.1\na         |  1.5\nb         | -2.0\n", DbfRead("nova.dbf"));
    EXPECT_TRUE(Caixes().empty()) << Caixes().at(0);
}

TEST_F(DbfAppendTest, WideningOnEitherSide)
{
    // A narrower source is widened on a copy: the source file stays as it is.
    Taula("font.dbf", 10, {{"abcdefghij", "1.5"}});
    Taula("desti.dbf", 12, {{"destinacio12", "2.0"}});
    std::string font = Llegeix(dir / "font.dbf");
    std::string desti = Llegeix(dir / "desti.dbf");
    // Without the widening option, 10 against 12 characters is already a different structure and
    // nothing is written.
    EXPECT_EQ(0, FusionaTaulesDBF(Nom("font.dbf").c_str(), Nom("desti.dbf").c_str(), 0));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Taules_fusionar_estructura_diferent), Caixes()[0]);
    EXPECT_EQ(desti, Llegeix(dir / "desti.dbf"));
    KxGravadoraBuida();
    // The same call with the option succeeds. The name of 10 characters gains two blanks to fill
    // the 12 of the destination.
    ASSERT_EQ(1, FusionaTaulesDBF(Nom("font.dbf").c_str(), Nom("desti.dbf").c_str(), FUSIONA_ESTIRA_CAMPS));
    EXPECT_TRUE(Caixes().empty()) << Caixes().at(0);
    EXPECT_EQ(font, Llegeix(dir / "font.dbf"));
    EXPECT_EQ("NOMC12.0;VALN5.1\ndestinacio12|  2.0\nabcdefghij  |  1.5\n", DbfRead("desti.dbf"));
    EXPECT_TRUE(TemporalsBuits());
    // A narrower destination is widened in place.
    Taula("estreta.dbf", 8, {{"estreta", "3.0"}});
    // The roles change: desti.dbf, now with two records of width 12, is the source, and the table
    // of width 8 grows to 12 before receiving them. Its own record stays first.
    ASSERT_EQ(1,
              FusionaTaulesDBF(Nom("desti.dbf").c_str(), Nom("estreta.dbf").c_str(), FUSIONA_ESTIRA_CAMPS));
    EXPECT_EQ("NOMC12.0;VALN5.1\nestreta     |  3.0\ndestinacio12|  2.0\nabcdefghij  |  1.5\n",
              DbfRead("estreta.dbf"));
    EXPECT_TRUE(Caixes().empty()) << Caixes().at(0);
}

TEST_F(DbfAppendTest, RefusalsLeaveBothTablesAsTheyWere)
{
    // Each of the next three tables differs from this source in one respect: the character set,
    // the decimals of VAL, or the name of the first field. The widths are equal in all of them.
    Taula("font.dbf", 10, {{"a", "1.5"}});
    Taula("cp850.dbf", 10, {{"b", "2.5"}}, 0x02);
    Taula("decimals.dbf", 10, {{"c", "3"}}, 0x58, 0);
    BASE_DADES_XP *bd = CreaTaula({{"ALTRE", 'C', 10, 0}, {"VAL", 'N', 5, 1}});
    bd->JocCaracters = 0x58;
    ASSERT_TRUE(EscriuTaula(bd, Nom("noms.dbf"), {" d           4.5"}));
    AlliberaBDXP(bd);
    // Copies of the three destinations, in the order of the comparisons after the loop.
    std::string abans[] = {Llegeix(dir / "cp850.dbf"), Llegeix(dir / "decimals.dbf"),
                           Llegeix(dir / "noms.dbf")};
    struct CAS
    {
        const char *desti;
        std::string missatge;
    } casos[] = {{"cp850.dbf", Msg(msg_general::Taules_fusionar_estructura_diferent) + " " +
                                   Msg(msg_general::Jocs_caracters_diferents)},
                 {"decimals.dbf", Msg(msg_general::Taules_fusionar_estructura_diferent)},
                 {"noms.dbf", Msg(msg_general::Taules_fusionar_estructura_diferent)}};
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        // The widening option is given on purpose: it bridges different widths, but not these
        // differences.
        EXPECT_EQ(0, FusionaTaulesDBF(Nom("font.dbf").c_str(), Nom(c.desti).c_str(), FUSIONA_ESTIRA_CAMPS));
        ASSERT_EQ(1u, Caixes().size()) << c.desti;
        EXPECT_EQ(c.missatge, Caixes()[0]);
    }
    EXPECT_EQ(abans[0], Llegeix(dir / "cp850.dbf"));
    EXPECT_EQ(abans[1], Llegeix(dir / "decimals.dbf"));
    EXPECT_EQ(abans[2], Llegeix(dir / "noms.dbf"));
    // The same file twice.
    KxGravadoraBuida();
    std::string font = Llegeix(dir / "font.dbf");
    // Names that differ only in case count as the same table, so this is refused and no second
    // file is filled from the first.
    EXPECT_EQ(0, FusionaTaulesDBF(Nom("font.dbf").c_str(), Nom("FONT.DBF").c_str(), 0));
    ASSERT_EQ(1u, Caixes().size());
    char text[2048];
    // The message quotes both paths as they were given, each with its own case.
    snprintf(text, sizeof text, Msg(msg_general::Taules_no_poden_ser_iguals).c_str(), Nom("font.dbf").c_str(),
             Nom("FONT.DBF").c_str());
    EXPECT_EQ(text, Caixes()[0]);
    EXPECT_EQ(font, Llegeix(dir / "font.dbf"));
    // A source without records: nothing to append, success.
    KxGravadoraBuida();
    Taula("buida.dbf", 10, {});
    // This call succeeds and still shows one message, so a caller cannot take a message as a sign
    // of failure.
    EXPECT_EQ(1, FusionaTaulesDBF(Nom("buida.dbf").c_str(), Nom("font.dbf").c_str(), 0));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::No_hi_ha_registres_fusionar), Caixes()[0]);
    EXPECT_EQ(font, Llegeix(dir / "font.dbf"));
    EXPECT_TRUE(TemporalsBuits());
}

TEST_F(DbfAppendTest, AFailedTransferLeavesTheDestinationAsItWas)
{
    std::vector<std::pair<std::string, std::string>> molts;
    // 200 records of 16 bytes make 3,200 bytes to transfer.
    for (int i = 0; i < 200; i++)
        molts.push_back({"r" + std::to_string(i), "1.0"});
    Taula("font.dbf", 10, molts);
    Taula("desti.dbf", 10, {{"v", "1.0"}, {"w", "2.0"}});
    std::string desti = Llegeix(dir / "desti.dbf");
    // The 100 bytes allowed beyond the present size hold six records and part of a seventh, so the
    // failure comes in the middle of the transfer and not at its start.
    LimitaMida(desti.size() + 100);
    EXPECT_EQ(0, FusionaTaulesDBF(Nom("font.dbf").c_str(), Nom("desti.dbf").c_str(), 0));
    // The limit is lifted before the files are read again and dbfread is started.
    TreuLimit();
    EXPECT_TRUE(HiHaCaixaQueComenca(Msg(msg_general::Error_escriptura_Disc_ple))) << Caixes().at(0);
    // The comparison covers the header too: a record count already raised for the failed transfer
    // would show here.
    EXPECT_EQ(desti, Llegeix(dir / "desti.dbf"));
    EXPECT_EQ("NOMC10.0;VALN5.1\nv         |  1.0\nw         |  2.0\n", DbfRead("desti.dbf"));
    EXPECT_TRUE(TemporalsBuits());
}
