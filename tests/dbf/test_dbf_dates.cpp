// DBF dates both ways and the names that tie topology files to their tables.
#include "dbf_fixture.h"

#include "dbf/dbf_dates.h"
#include "dbf/dbf_topology_names.h"
#include "messages/general.h"

#include <cstring>

using namespace kxdbf;

namespace
{
class DbfDatesTest : public DbfTest
{
};

// NormalitzaTextData rewrites the text in place, so it gets a writable, zeroed copy; copying at
// most 31 characters keeps the final zero. The buffer is returned even when the text is refused,
// so callers must look at *resultat first.
std::string Normalitza(const std::string &text, int *resultat, uint8_t informa = 0)
{
    char t[32] = {};
    strncpy(t, text.c_str(), sizeof t - 1);
    *resultat = NormalitzaTextData(t, informa);
    return t;
}

std::string Formata(const std::string &text)
{
    char t[32] = {};
    strncpy(t, text.c_str(), sizeof t - 1);
    return FormataDataDBF_a_Normal(t);
}
} // namespace

TEST_F(DbfDatesTest, ReadableTextsBecomeStoredDates)
{
    // Stored dates are eight characters, year first, with spaces for a missing day or month:
    // "3-1995" has no day and gives "199503  ", while "5-3-1995" gets leading zeros and gives
    // "19950305".
    struct Cas
    {
        const char *text;
        const char *esperat;
    } valids[] = {{"1995", "1995    "},       {"3-1995", "199503  "},     {"21/3/1995", "19950321"},
                  {"5-3-1995", "19950305"},   {"29-02-2000", "20000229"}, {"21:03:1995", "19950321"},
                  {"21-  -1995", "1995    "}, {"  -03-1995", "199503  "}, {"  -  -1995", "1995    "},
                  {"", "        "},           {" 1-12-2021", "20211201"}, {"-1995", "1995    "},
                  {"  -  -    ", "        "}, {"31.12.1999", "19991231"}};
    for (const Cas &c : valids)
    {
        int r;
        EXPECT_EQ(c.esperat, Normalitza(c.text, &r)) << c.text;
        EXPECT_EQ(1, r) << c.text;
    }
    // 1900 divides by 100 but not by 400, so it has no 29 February, unlike 2000 above. A day of
    // "00" is refused although a blank day is accepted, and the year needs four digits.
    for (const char *t :
         {"29-02-1900", "32-01-2000", "01-13-2000", "1-1-95", "abc", "21-03-19x5", "00-01-2000"})
    {
        int r;
        Normalitza(t, &r);
        EXPECT_EQ(0, r) << t;
    }
    // Normalitza passes informa as 0 by default, so the refusals above are silent; only the call
    // with 1 shows a box.
    EXPECT_TRUE(Caixes().empty());
    int r;
    Normalitza("29-02-1900", &r, 1);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(MsgS(msg_general::Format_data_incorrecte_s, "29-02-1900"), Caixes()[0]);
}

TEST_F(DbfDatesTest, StoredDatesBecomeReadable)
{
    EXPECT_EQ("21-03-1995", Formata("19950321"));
    EXPECT_EQ("  -03-1995", Formata("199503  "));
    EXPECT_EQ("  -  -1995", Formata("1995    "));
    // Six characters without the padding read the same as the padded "199503  ".
    EXPECT_EQ("  -03-1995", Formata("199503"));
    EXPECT_EQ("", Formata("        "));
    EXPECT_EQ("", Formata(""));

    BASE_DADES_XP *bd = CreaTaula({{"D", 'D', 8, 0}, {"C", 'C', 8, 0}});
    // The readable form takes 10 characters and a zero. The text field must leave t as it is,
    // because the next call starts from the same stored date.
    char t[11] = "20200102";
    EXPECT_STREQ("20200102", FormataDataDBFSiCal(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 1, t));
    EXPECT_STREQ("02-01-2020", FormataDataDBFSiCal(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0, t));
    AlliberaBDXP(bd);
}

TEST_F(DbfDatesTest, ComposedDatesAndSystemTimes)
{
    char d[9];
    // Day and month 0 are accepted as unknown parts, but a year above 9999 would not fit the four
    // digits that d has room for.
    EXPECT_EQ(1, CompostaDataDBF(d, 0, 0, 2000));
    EXPECT_STREQ("20000000", d);
    EXPECT_EQ(1, CompostaDataDBF(d, 31, 12, 9999));
    EXPECT_STREQ("99991231", d);
    EXPECT_EQ(0, CompostaDataDBF(d, 1, 1, 10000));
    EXPECT_STREQ("", d);
    EXPECT_EQ(0, CompostaDataDBF(d, 32, 1, 2000));
    EXPECT_EQ(0, CompostaDataDBF(d, 1, 13, 2000));
    EXPECT_EQ(0, CompostaDataDBF(d, 1, 1, 0xFFFF));

    SYSTEMTIME st;
    ASSERT_NE(nullptr, DonaSystemTimeDeDataDBF(&st, "19950321"));
    EXPECT_EQ(1995, st.wYear);
    EXPECT_EQ(3, st.wMonth);
    EXPECT_EQ(21, st.wDay);
    EXPECT_EQ(0, st.wHour);
    ASSERT_NE(nullptr, DonaSystemTimeDeDataDBF(&st, "199503  "));
    EXPECT_EQ(0, st.wDay);
    EXPECT_EQ(nullptr, DonaSystemTimeDeDataDBF(&st, "        "));
    EXPECT_EQ(nullptr, DonaSystemTimeDeDataDBF(&st, ""));
    // An earlier call left 1995 here, so the zero proves that a refused date clears the year.
    EXPECT_EQ(0, st.wYear);
}

TEST_F(DbfDatesTest, TopologyFilesAndTheirTables)
{
    for (const char *f : {"rius.arc", "rius.pol", "riusA.dbf", "riusP.dbf", "pous.pnt"})
        Escriu(dir / f, "x");
    auto Taula = [&](const char *f) -> std::string
    {
        // The name comes back in a block the caller must free; it is copied first, and a null
        // result becomes "(none)".
        char *r = DonaNomTaulaDeFitxerTopologia(Nom(f).c_str());
        std::string s = r ? r : "(none)";
        free(r);
        return s;
    };
    auto Topologia = [&](const char *f) -> std::string
    {
        char *r = DonaNomFitxerTopologiaDeTaula(Nom(f).c_str());
        std::string s = r ? r : "(none)";
        free(r);
        return s;
    };
    EXPECT_EQ(Nom("riusA.dbf"), Taula("rius.arc"));
    EXPECT_EQ(Nom("riusP.dbf"), Taula("rius.POL"));
    EXPECT_EQ("(none)", Taula("pous.pnt")) << "its table does not exist";
    EXPECT_EQ("(none)", Taula("rius.dbf"));
    EXPECT_EQ(Nom("rius.arc"), Topologia("riusA.dbf"));
    // No riusP.rel was written, so the table's name is enough here and its extension need not be
    // .dbf.
    EXPECT_EQ(Nom("rius.pol"), Topologia("riusP.rel"));
    EXPECT_EQ("(none)", Topologia("riusa.dbf")) << "the kind letter is exact";
    EXPECT_EQ("(none)", Topologia("riusN.dbf"));
    EXPECT_EQ("(none)", Topologia(""));
}
