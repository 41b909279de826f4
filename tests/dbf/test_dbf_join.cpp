// Physical joins of two tables written by Python's dbf package, results read back by dbfread,
// shapelib's dbfdump and byte by byte; the record lists that follow the output.
#include "dbf_rewrite_support.h"

#include "dbf/dbf_join.h"
#include "general/sorting.h"
#include "messages/general.h"

#include <algorithm>
#include <cstring>

using namespace kxdbf;

namespace
{
class JoinTest : public DbfTest
{
  protected:
    void SetUp() override
    {
        DbfTest::SetUp();
        ReiniciaEstatJoin();
    }

    // dbfread's view: field names, types and widths, then the live records' raw fields.
    std::string DbfRead(const char *fitxer)
    {
        return Python("import sys\nfrom dbfread import DBF\nt = DBF('" + (dir / fitxer).string() +
                      "', raw=True)\n"
                      "print(' '.join('%s:%s%d.%d' % (f.name, f.type, f.length, f.decimal_count) for f in "
                      "t.fields))\n"
                      "for r in t:\n"
                      "    sys.stdout.buffer.write(b'|'.join(r.values()) + b'\\n')\n");
    }

    // The deletion bytes of the records, straight from the file.
    std::string Esborrats(const char *fitxer)
    {
        std::string b = Llegeix(dir / fitxer);
        const uint8_t *h = reinterpret_cast<const uint8_t *>(b.data());
        uint32_t n = LlegeixU32LE(h + 4), cap = LlegeixU16LE(h + 8), reg = LlegeixU16LE(h + 10);
        std::string s;
        for (uint32_t r = 0; r < n && cap + static_cast<size_t>(r) * reg < b.size(); r++)
            s += b[cap + static_cast<size_t>(r) * reg];
        return s;
    }

    struct JOIN_PROVA
    {
        std::string principal = "p.dbf", segona = "s.dbf", sortida = "o.dbf";
        std::vector<uint32_t> claus_p{0}, claus_s{0};
        uint32_t np = 0, ns = 0;
        std::vector<uint32_t> parells;
        uint8_t mode = JOIN_DBF_TOTES_COINCIDENCIES, sense_parella = 0, comprova = 1, nomes_llista = 0;
        LLISTA_REGISTRES *llista = nullptr;
        uint8_t conserva_buida = 0;
    };

    uint32_t Join(const JOIN_PROVA &j)
    {
        return JoinFisicDBFIRP(Nom(j.principal.c_str()).c_str(), Nom(j.segona.c_str()).c_str(),
                               Nom(j.sortida.c_str()).c_str(), static_cast<uint32_t>(j.claus_p.size()),
                               j.claus_p.empty() ? nullptr : j.claus_p.data(),
                               j.claus_s.empty() ? nullptr : j.claus_s.data(), j.np, j.ns,
                               j.parells.empty() ? nullptr : j.parells.data(), j.mode, j.sense_parella,
                               j.comprova, j.nomes_llista, j.llista, j.conserva_buida);
    }

    // main "ID N(3,0); CLAU C(3)": 1 A, 2 B, 3 Z, 4 A; second "CLAU C(3); VAL N(4,0)": A 10, B 20,
    // A 11, A 12. Output: ID, VAL, main CLAU.
    bool TaulesLletres()
    {
        return EscriuTaulaPython("p.dbf", "id N(3,0); clau C(3)",
                                 {"(1, 'A')", "(2, 'B')", "(3, 'Z')", "(4, 'A')"}) &&
               EscriuTaulaPython("s.dbf", "clau C(3); val N(4,0)",
                                 {"('A', 10)", "('B', 20)", "('A', 11)", "('A', 12)"});
    }
    static JOIN_PROVA JoinLletres()
    {
        JOIN_PROVA j;
        j.claus_p = {1};
        j.claus_s = {0};
        j.np = 2;
        j.ns = 1;
        j.parells = {0, 0, 1, 2, 1, 1};
        return j;
    }
    // The second field of the main table against the first of the second one; the output takes
    // the first field of each.
    static JOIN_PROVA JoinSegonCamp()
    {
        JOIN_PROVA j;
        j.claus_p = {1};
        j.claus_s = {0};
        j.np = 1;
        j.ns = 1;
        j.parells = {0, 0, 1, 1};
        return j;
    }
};
} // namespace

TEST_F(JoinTest, EveryMatchOrTheFirstOnlyWithUnmatchedRecordsDroppedOrKept)
{
    if (!TaulesLletres()) GTEST_SKIP() << "Python's dbf package is not installed";
    const std::string capcalera = "ID:N3.0 VAL:N4.0 CLAU:C3.0\n";
    struct CAS
    {
        uint8_t mode, sense_parella;
        const char *registres;
    } casos[] = {
        {JOIN_DBF_TOTES_COINCIDENCIES, 0,
         "  1|  10|A  \n  1|  11|A  \n  1|  12|A  \n  2|  20|B  \n  4|  10|A  \n  4|  11|A  \n  4|  12|A  "
         "\n"},
        {JOIN_DBF_TOTES_COINCIDENCIES, 1,
         "  1|  10|A  \n  1|  11|A  \n  1|  12|A  \n  2|  20|B  \n  3|    |Z  \n  4|  10|A  \n  4|  11|A  \n"
         "  4|  12|A  \n"},
        {JOIN_DBF_PRIMERA_COINCIDENCIA, 0, "  1|  10|A  \n  2|  20|B  \n  4|  10|A  \n"},
        {JOIN_DBF_PRIMERA_COINCIDENCIA, 1, "  1|  10|A  \n  2|  20|B  \n  3|    |Z  \n  4|  10|A  \n"},
    };
    for (const CAS &c : casos)
    {
        JOIN_PROVA j = JoinLletres();
        j.mode = c.mode;
        j.sense_parella = c.sense_parella;
        j.sortida = "o"; // ".dbf" is added
        ASSERT_EQ(1u, Join(j)) << ::testing::PrintToString(Caixes());
        EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
        ASSERT_TRUE(fs::exists(dir / "o.dbf"));
        EXPECT_EQ(capcalera + c.registres, DbfRead("o.dbf")) << int(c.mode) << int(c.sense_parella);
    }

    // The header: the main table's version, language driver and date; the file ends with the last
    // record.
    std::string o = Llegeix(dir / "o.dbf"), p = Llegeix(dir / "p.dbf");
    EXPECT_EQ(p.substr(0, 4), o.substr(0, 4));
    EXPECT_EQ(p[29], o[29]);
    EXPECT_EQ(4, static_cast<uint8_t>(o[4]));
    EXPECT_EQ(32u * 3 + 33, LlegeixU16LE(reinterpret_cast<const uint8_t *>(o.data()) + 8));
    EXPECT_EQ(1u + 3 + 4 + 3, LlegeixU16LE(reinterpret_cast<const uint8_t *>(o.data()) + 10));
    EXPECT_EQ(32u * 3 + 33 + 4 * 11, o.size());
    // Only the output is left in the folder: no temporary copy stays behind.
    size_t n = 0;
    for (const auto &e : fs::directory_iterator(dir))
        n += e.path().extension() == ".dbf";
    EXPECT_EQ(3u, n);
    EXPECT_FALSE(TemporalQueda());

    if (TeEina("dbfdump"))
    {
        std::string d = Executa({"dbfdump", (dir / "o.dbf").string()});
        EXPECT_EQ(" ID  VAL CLAU \n  1   10 A    \n  2   20 B    \n  3 (NULL) Z    \n  4   10 A    \n", d);
    }
}

TEST_F(JoinTest, NumericKeysOfDifferentWidthsAndBlankKeysNeverMatch)
{
    if (!EscriuTaulaPython("p.dbf", "id N(2,0); k N(6,2)", {"(1, 2)", "(2, None)", "(3, 7.5)", "(4, -1)"}) ||
        !EscriuTaulaPython("s.dbf", "k N(4,1); nom C(4)",
                           {"(2, 'dos')", "(None, 'cap')", "(7.5, 'set')", "(-1, 'menu')"}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    JOIN_PROVA j = JoinSegonCamp();
    j.sense_parella = 1;
    j.comprova = 0; // the key widths differ
    ASSERT_EQ(1u, Join(j)) << ::testing::PrintToString(Caixes());
    EXPECT_EQ("ID:N2.0 NOM:C4.0\n 1|dos \n 2|    \n 3|set \n 4|menu\n", DbfRead("o.dbf"));
    EXPECT_TRUE(Caixes().empty());

    // Checked, the same keys are refused.
    j.comprova = 1;
    EXPECT_EQ(0u, Join(j));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Camps_clau_join_diferents)}, Caixes());
}

TEST_F(JoinTest, TextKeysOfDifferentWidths)
{
    if (!EscriuTaulaPython("p.dbf", "id N(1,0); k C(6)",
                           {"(1, 'AB')", "(2, 'ABCDEF')", "(3, 'ABCD')", "(4, 'ABC')"}) ||
        !EscriuTaulaPython("s.dbf", "k C(4); v C(2)", {"('ABCD', 'x')", "('AB', 'y')", "('ABC', 'z')"}) ||
        !EscriuTaulaPython("q.dbf", "id N(1,0); k C(2)", {"(1, 'AB')", "(2, 'A')", "(3, 'B')"}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    JOIN_PROVA j = JoinSegonCamp();
    j.comprova = 0;
    // Wider main keys match when their extra characters are blank.
    ASSERT_EQ(1u, Join(j)) << ::testing::PrintToString(Caixes());
    EXPECT_EQ("ID:N1.0 V:C2.0\n1|y \n3|x \n4|z \n", DbfRead("o.dbf"));
    // Narrower ones are padded with blanks.
    j.principal = "q.dbf";
    ASSERT_EQ(1u, Join(j)) << ::testing::PrintToString(Caixes());
    EXPECT_EQ("ID:N1.0 V:C2.0\n1|y \n", DbfRead("o.dbf"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(JoinTest, SecondTableTextsConvertedToTheMainTablesCodePage)
{
    // "Ça" keys; the second table's "Ñú" value.
    if (!EscriuTaulaPython("p.dbf", "k C(3)", {"('\xC3\x87\x61',)", "('b',)"}, "cp1252") ||
        !EscriuTaulaPython("s.dbf", "k C(3); v C(3); n N(2,0)",
                           {"('\xC3\x87\x61', '\xC3\x91\xC3\xBA', 5)", "('b', 'x', 6)"}, "cp850") ||
        !EscriuTaulaPython("p850.dbf", "k C(3)", {"('\xC3\x87\x61',)"}, "cp850") ||
        !EscriuTaulaPython("s1252.dbf", "k C(3); v C(3); n N(2,0)",
                           {"('\xC3\x87\x61', '\xC3\x91\xC3\xBA', 5)"}, "cp1252"))
        GTEST_SKIP() << "Python's dbf package is not installed";
    JOIN_PROVA j;
    j.np = 1;
    j.ns = 2;
    j.parells = {0, 0, 1, 1, 2, 2};
    ASSERT_EQ(1u, Join(j)) << ::testing::PrintToString(Caixes());
    std::string o = Llegeix(dir / "o.dbf");
    const size_t dades = 32 * 3 + 33;
    ASSERT_EQ(dades + 2 * 9, o.size());
    EXPECT_EQ(std::string(" \xC7"
                          "a \xD1\xFA  5",
                          9),
              o.substr(dades, 9));
    EXPECT_EQ(std::string(" b  x   6", 9), o.substr(dades + 9, 9));
    EXPECT_EQ(0x03, o[29]); // the main table's driver

    // The other way round: the output in code page 850.
    j.principal = "p850.dbf";
    j.segona = "s1252.dbf";
    ASSERT_EQ(1u, Join(j)) << ::testing::PrintToString(Caixes());
    o = Llegeix(dir / "o.dbf");
    ASSERT_EQ(dades + 9, o.size());
    EXPECT_EQ(std::string(" \x80"
                          "a \xA5\xA3  5",
                          9),
              o.substr(dades, 9));
    EXPECT_EQ(0x02, o[29]);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(JoinTest, OutputNamesMadeUniqueAtTheHigherPosition)
{
    if (!EscriuTaulaPython("p.dbf", "k C(1); nom C(2)", {"('a', 'p1')"}) ||
        !EscriuTaulaPython("s.dbf", "k C(1); nom C(3)", {"('a', 's1')"}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    // The second table's name in other letter case.
    std::string s = Llegeix(dir / "s.dbf");
    ASSERT_EQ("NOM", s.substr(64, 3));
    s.replace(64, 3, "Nom");
    Escriu(dir / "s.dbf", s);
    JOIN_PROVA j;
    j.np = 2;
    j.ns = 1;
    // Output: second NOM at 0, main K at 1, main NOM at 2.
    j.parells = {0, 1, 1, 2, 1, 0};
    ASSERT_EQ(1u, Join(j)) << ::testing::PrintToString(Caixes());
    BASE_DADES_XP *o = ObreDBF(Nom("o.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, o);
    ASSERT_EQ(3u, o->ncamps);
    EXPECT_STREQ("Nom", o->Camp[0].NomCamp);
    EXPECT_STREQ("K", o->Camp[1].NomCamp);
    EXPECT_NE(0, ComparaInsensible(o->Camp[2].NomCamp, "NOM"));
    EXPECT_EQ(0, strncmp(o->Camp[2].NomCamp, "NOM", 3));
    EXPECT_EQ(2u, o->Camp[2].BytesPerCamp);
    AlliberaBDXP(o);
    EXPECT_EQ("s1 |a|p1\n", DbfRead("o.dbf").substr(DbfRead("o.dbf").find('\n') + 1));
}

TEST_F(JoinTest, DeletedMainRecordsAndTheRecordListFollowingTheOutput)
{
    if (!TaulesLletres()) GTEST_SKIP() << "Python's dbf package is not installed";
    // Record 3 (key A) of the main table deleted.
    ASSERT_TRUE(EscriuTaulaPython("p.dbf", "id N(3,0); clau C(3)",
                                  {"(1, 'A')", "(2, 'B')", "(3, 'Z')", "(4, 'A')"}, "cp1252", {3}));
    LLISTA_REGISTRES llista{0, 4, nullptr};
    ASSERT_EQ(1u, InicialitzaLlistaRegistres(&llista));
    JOIN_PROVA j = JoinLletres();
    j.sense_parella = 1;
    j.llista = &llista;
    ASSERT_EQ(1u, Join(j)) << ::testing::PrintToString(Caixes());
    EXPECT_EQ("     ***", Esborrats("o.dbf"));
    // One entry per output record: the main record it came from.
    ASSERT_EQ(8u, llista.n);
    EXPECT_GE(llista.capacitat, 8u);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 1, 2, 3, 3, 3}),
              std::vector<uint32_t>(llista.registres, llista.registres + llista.n));

    // Only the listed records (1 and 3), then the list names the main record of each output one.
    llista.n = 2;
    llista.registres[0] = 1;
    llista.registres[1] = 3;
    j.nomes_llista = 1;
    j.sense_parella = 0;
    ASSERT_EQ(1u, Join(j)) << ::testing::PrintToString(Caixes());
    EXPECT_EQ("ID:N3.0 VAL:N4.0 CLAU:C3.0\n  2|  20|B  \n", DbfRead("o.dbf"));
    EXPECT_EQ(" ***", Esborrats("o.dbf"));
    EXPECT_EQ((std::vector<uint32_t>{1, 3, 3, 3}),
              std::vector<uint32_t>(llista.registres, llista.registres + llista.n));

    // Without matches for the unlisted ones, dropped records leave the list too.
    ASSERT_EQ(1u, InicialitzaLlistaRegistres(&llista));
    j.nomes_llista = 0;
    j.mode = JOIN_DBF_PRIMERA_COINCIDENCIA;
    ASSERT_EQ(1u, Join(j));
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 3}),
              std::vector<uint32_t>(llista.registres, llista.registres + llista.n));
    BuidaLlistaRegistres(&llista);
    EXPECT_EQ(nullptr, llista.registres);
    EXPECT_EQ(0u, llista.capacitat);
    EXPECT_EQ(0u, llista.n);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(JoinTest, EmptySecondTableAndEmptyResults)
{
    if (!TaulesLletres() || !EscriuTaulaPython("buida.dbf", "clau C(3); val N(4,0)", {}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    JOIN_PROVA j = JoinLletres();
    j.segona = "buida.dbf";
    j.comprova = 0;
    j.sense_parella = 1;
    ASSERT_EQ(1u, Join(j));
    EXPECT_EQ("ID:N3.0 VAL:N4.0 CLAU:C3.0\n  1|    |A  \n  2|    |B  \n  3|    |Z  \n  4|    |A  \n",
              DbfRead("o.dbf"));

    // Nothing written: the output is deleted, even the one that stood there.
    j.sense_parella = 0;
    KxGravadoraBuida();
    ASSERT_EQ(1u, Join(j));
    EXPECT_EQ(std::vector<std::string>{MsgS(msg_general::Taula_sortida_sense_registres, Nom("o.dbf"))},
              Caixes());
    EXPECT_FALSE(fs::exists(dir / "o.dbf"));
    size_t n = 0;
    for (const auto &e : fs::directory_iterator(dir))
        n += e.path().extension() == ".dbf";
    EXPECT_EQ(3u, n);

    // Kept on request: a header without records.
    j.conserva_buida = 1;
    KxGravadoraBuida();
    ASSERT_EQ(1u, Join(j));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(32u * 3 + 33, fs::file_size(dir / "o.dbf"));
    EXPECT_EQ("ID:N3.0 VAL:N4.0 CLAU:C3.0\n", DbfRead("o.dbf"));

    // Checked, an empty table is refused.
    j.comprova = 1;
    KxGravadoraBuida();
    EXPECT_EQ(0u, Join(j));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::No_hi_ha_registres)}, Caixes());
}

TEST_F(JoinTest, NamesOfTheSameFileAreRefusedBeforeAnythingIsWritten)
{
    if (!TaulesLletres()) GTEST_SKIP() << "Python's dbf package is not installed";
    const std::string p = Llegeix(dir / "p.dbf");
    fs::create_directories(dir / "sub");
    struct CAS
    {
        const char *principal, *segona, *sortida;
    } casos[] = {
        {"p.dbf", "s.dbf", "sub/../P"}, // the main table through another spelling, ".dbf" added
        {"p.dbf", "P.DBF", "o.dbf"},
        {"p.dbf", "s.dbf", "./s.dbf"},
    };
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        JOIN_PROVA j = JoinLletres();
        j.principal = c.principal;
        j.segona = c.segona;
        j.sortida = c.sortida;
        EXPECT_EQ(0u, Join(j)) << c.sortida;
        ASSERT_EQ(1u, Caixes().size());
        EXPECT_EQ(0u, Caixes()[0].find("Tables ")) << Caixes()[0];
        EXPECT_NE(std::string::npos, Caixes()[0].find("cannot be equal."));
    }
    EXPECT_EQ(p, Llegeix(dir / "p.dbf"));
    EXPECT_FALSE(fs::exists(dir / "o.dbf"));
}

TEST_F(JoinTest, KeyAndFieldIndicesAreCheckedWhateverTheFlags)
{
    if (!TaulesLletres()) GTEST_SKIP() << "Python's dbf package is not installed";
    Escriu(dir / "o.dbf", "old output");
    const std::string punter = Msg(msg_general::Punter_invalid) + " (JoinFisicDBFIRP).";
    struct CAS
    {
        std::vector<uint32_t> claus_p, claus_s, parells;
        uint32_t np, ns;
        std::string missatge;
    } casos[] = {
        {{2}, {0}, {0, 0, 1, 2, 1, 1}, 2, 1, Msg(msg_general::Camp_clau_erroni)}, // main key beyond the
                                                                                  // fields
        {{1}, {2}, {0, 0, 1, 2, 1, 1}, 2, 1, Msg(msg_general::Camp_clau_erroni)}, // second key beyond the
                                                                                  // fields
        {{1}, {0}, {2, 0, 1, 2, 1, 1}, 2, 1, Msg(msg_general::Camp_join_erroni)}, // main source beyond the
                                                                                  // fields
        {{1}, {0}, {0, 0, 1, 2, 2, 1}, 2, 1, Msg(msg_general::Camp_join_erroni)}, // second source beyond the
                                                                                  // fields
        {{1}, {0}, {0, 0, 1, 0, 1, 1}, 2, 1, Msg(msg_general::Camp_join_erroni)}, // output position 0 twice,
                                                                                  // 2 unnamed
        {{1}, {0}, {0, 0, 1, 3, 1, 1}, 2, 1, Msg(msg_general::Camp_join_erroni)}, // output position beyond
                                                                                  // the count
        {{1}, {0}, {}, 2, 1, punter},                                             // no pairs
    };
    for (uint8_t comprova : {0, 1})
        for (const CAS &c : casos)
        {
            KxGravadoraBuida();
            JOIN_PROVA j = JoinLletres();
            j.claus_p = c.claus_p;
            j.claus_s = c.claus_s;
            j.parells = c.parells;
            j.np = c.np;
            j.ns = c.ns;
            j.comprova = comprova;
            EXPECT_EQ(0u, Join(j));
            EXPECT_EQ(std::vector<std::string>{c.missatge}, Caixes()) << int(comprova);
        }
    // Null key arrays are refused too.
    KxGravadoraBuida();
    const uint32_t parells[] = {0, 0};
    EXPECT_EQ(0u, JoinFisicDBFIRP(Nom("p.dbf").c_str(), Nom("s.dbf").c_str(), Nom("o.dbf").c_str(), 1,
                                  nullptr, nullptr, 1, 0, parells, 1, 0, 0, 0, nullptr, 0));
    EXPECT_EQ(std::vector<std::string>{punter}, Caixes());
    // Unknown match mode.
    KxGravadoraBuida();
    JOIN_PROVA j = JoinLletres();
    j.mode = 3;
    EXPECT_EQ(0u, Join(j));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find("'tesaurus'"));
    // A damaged header whose field runs past the record: the field is refused, not read beyond.
    std::string t = Llegeix(dir / "s.dbf");
    t[32 + 32 + 16] = 40;
    Escriu(dir / "s.dbf", t);
    KxGravadoraBuida();
    EXPECT_EQ(0u, Join(JoinLletres()));
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(Msg(msg_general::Camp_join_erroni), Caixes().back());
    // The earlier file under the output's name is untouched by every refusal.
    EXPECT_EQ("old output", Llegeix(dir / "o.dbf"));
}

TEST_F(JoinTest, ChecksOfKeysAndFieldsWhenAsked)
{
    if (!TaulesLletres() || !EscriuTaulaPython("d.dbf", "id N(3,0); data D; clau C(3)", {"(1, None, 'A')"}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    // A main key of an unsupported type: a field whose type byte is made 'M'.
    std::string d = Llegeix(dir / "d.dbf");
    d[32 + 32 + 11] = 'M';
    Escriu(dir / "m.dbf", d);
    char tipus[128];
    snprintf(tipus, sizeof tipus, stb(1, msg_general::Tipus_camp_no_suportat, 3), 'M');
    struct CAS
    {
        const char *principal;
        std::vector<uint32_t> claus_p;
        uint32_t np;
        std::string missatge;
    } casos[] = {
        {"m.dbf", {1}, 1, tipus},                                       // a memo key
        {"d.dbf", {0}, 1, Msg(msg_general::Camps_clau_join_diferents)}, // numeric against text
        {"p.dbf", {1}, 0, Msg(msg_general::No_camps_join)},             // no output field at all
    };
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        JOIN_PROVA j = JoinLletres();
        j.principal = c.principal;
        j.claus_p = c.claus_p;
        j.np = c.np;
        j.ns = 0;
        j.parells = {0, 0};
        EXPECT_EQ(0u, Join(j));
        EXPECT_EQ(std::vector<std::string>{c.missatge}, Caixes()) << c.principal;
    }

    // Different versions are told, and the join goes on.
    std::string s = Llegeix(dir / "s.dbf");
    s[0] = static_cast<char>(0x83);
    Escriu(dir / "s.dbf", s);
    KxGravadoraBuida();
    ASSERT_EQ(1u, Join(JoinLletres()));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Versio_dBase_diferent)}, Caixes());
    EXPECT_EQ(3, Llegeix(dir / "o.dbf")[0]);
}

TEST_F(JoinTest, AJoinOnTwoKeysWithRepeatsMatchesBothKeys)
{
    if (!EscriuTaulaPython("p.dbf", "a C(1); b N(2,0)", {"('x', 1)", "('x', 2)", "('y', 1)"}) ||
        !EscriuTaulaPython("s.dbf", "b N(2,0); a C(1); v C(2)",
                           {"(2, 'x', 'x2')", "(1, 'y', 'y1')", "(1, 'x', 'x1')", "(1, 'x', 'X1')"}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    JOIN_PROVA j;
    j.claus_p = {0, 1};
    j.claus_s = {1, 0};
    j.np = 0;
    j.ns = 1;
    j.parells = {2, 0};
    ASSERT_EQ(1u, Join(j)) << ::testing::PrintToString(Caixes());
    EXPECT_EQ("V:C2.0\nx1\nX1\nx2\ny1\n", DbfRead("o.dbf"));
}

TEST_F(JoinTest, RecordListsGrowAndEmpty)
{
    LLISTA_REGISTRES l{0, 3, nullptr};
    ASSERT_EQ(1u, InicialitzaLlistaRegistres(&l));
    EXPECT_EQ(3u, l.capacitat);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), std::vector<uint32_t>(l.registres, l.registres + 3));
    // Capacity 3 grows by 3 x 2 + 50.
    ASSERT_EQ(1u, AmpliaLlistaRegistres(&l, 2));
    EXPECT_EQ(59u, l.capacitat);
    EXPECT_EQ(3u, l.n);
    EXPECT_EQ(2u, l.registres[2]);
    // Never less than asked for.
    BuidaLlistaRegistres(&l);
    ASSERT_EQ(1u, AmpliaLlistaRegistres(&l, 80));
    EXPECT_EQ(80u, l.capacitat);
    // From 100 on the step is 500, from 1000 on 5000.
    l.capacitat = 100;
    ASSERT_EQ(1u, AmpliaLlistaRegistres(&l, 1));
    EXPECT_EQ(700u, l.capacitat);
    l.capacitat = 1000;
    ASSERT_EQ(1u, AmpliaLlistaRegistres(&l, 1));
    EXPECT_EQ(7000u, l.capacitat);
    BuidaLlistaRegistres(&l);
    EXPECT_EQ(nullptr, l.registres);
    EXPECT_EQ(0u, l.capacitat + l.n);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(JoinTest, AFailedWriteLeavesTheEarlierOutputAsItWas)
{
    if (!TaulesLletres()) GTEST_SKIP() << "Python's dbf package is not installed";
    Escriu(dir / "o.dbf", "old output");
    // Files written by this process may not pass the header and two records.
    LimitaMida(32 * 3 + 33 + 2 * 11);
    const uint32_t r = Join(JoinLletres());
    TreuLimit();
    EXPECT_EQ(0u, r);
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(Msg(msg_general::Error_escriptura_Disc_ple), Caixes().back());
    EXPECT_EQ("old output", Llegeix(dir / "o.dbf"));
    std::vector<std::string> noms;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.is_regular_file() && e.path().filename() != "script.py")
            noms.push_back(e.path().filename().string());
    std::sort(noms.begin(), noms.end());
    EXPECT_EQ((std::vector<std::string>{"o.dbf", "p.dbf", "s.dbf"}), noms);
}
