// Reports of failed ODBC calls: diagnostic records of real handles, return-code names and the
// installer library's errors.
#include "messages/general.h"
#include "helpers/odbc_fixture.h"

namespace kxodbc
{
namespace
{
using Diagnostics = OdbcTest;

// Walks a table of codes and expected texts. The first five codes are answered with their own
// names, while SQL_NEED_DATA and SQL_STILL_EXECUTING, though ODBC defines them, get the general
// text for an unknown handle or return code.
TEST_F(Diagnostics, ReturnCodesAreNamedInInformationBoxes)
{
    struct CAS
    {
        int16_t codi;
        std::string text;
    };
    const std::vector<CAS> casos = {{SQL_SUCCESS, "SQL_SUCCESS\n"},
                                    {SQL_SUCCESS_WITH_INFO, "SQL_SUCCESS_WITH_INFO\n"},
                                    {SQL_NO_DATA, "SQL_NO_DATA\n"},
                                    {SQL_ERROR, "SQL_ERROR\n"},
                                    {SQL_INVALID_HANDLE, "SQL_INVALID_HANDLE\n"},
                                    {SQL_NEED_DATA, Msg(msg_general::Handle_o_retorn_ODBC_desconegut)},
                                    {SQL_STILL_EXECUTING, Msg(msg_general::Handle_o_retorn_ODBC_desconegut)}};
    for (const CAS &c : casos)
    {
        // The recorder keeps adding boxes, so it is emptied before each code; otherwise the second
        // case would find two boxes and the count below would stop the test.
        KxGravadoraBuida();
        InformaRetornODBC(c.codi);
        std::vector<KX_CAIXA_GRAVADA> caixes = KxGravadoraCaixes();
        ASSERT_EQ(1u, caixes.size()) << c.codi;
        EXPECT_EQ(c.text, caixes[0].text);
        // The style holds buttons and icon together; the mask leaves only the icon bits to
        // compare.
        EXPECT_EQ(MB_ICONASTERISK, caixes[0].estil & MB_ICONMASK);
    }
}

TEST_F(Diagnostics, WithoutAHandleMessage8041IsShown)
{
    InformaErrorODBC(nullptr, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Handle_o_retorn_ODBC_desconegut)}), Caixes());
}

TEST_F(Diagnostics, AFailingStatementShowsItsRecordAndAHandleWithoutRecordsNothing)
{
    BD_ODBC *bd = ObreFont(CreaFontDades());
    ASSERT_NE(nullptr, bd);
    KxGravadoraBuida();
    // No call has failed on this statement yet, so it has no diagnostic records, and a handle
    // without records must produce no box at all.
    SQLHSTMT s = bd->Connexio[0].hstmt[0];
    // The first handle given is the one reported.
    InformaErrorODBC(nullptr, bd->Connexio[0].hdbc, s);
    EXPECT_TRUE(Caixes().empty());
    // The failed call leaves its record on the statement handle, where the next report reads it.
    // ODBC clears those records at the next call on the same handle, so nothing else may use the
    // statement in between.
    ASSERT_EQ(
        SQL_ERROR,
        SQLExecDirect(s, reinterpret_cast<SQLCHAR *>(const_cast<char *>("select * from cap")), SQL_NTS));
    InformaErrorODBC(nullptr, nullptr, s);
    std::vector<KX_CAIXA_GRAVADA> caixes = KxGravadoraCaixes();
    ASSERT_EQ(1u, caixes.size());
    // The text is a newline, the SQLSTATE, an arrow and the driver's message; the 1 in parentheses
    // is SQLite's generic error code.
    EXPECT_EQ("\nHY000 -> [SQLite]no such table: cap (1)", caixes[0].text);
    EXPECT_EQ(MB_ICONEXCLAMATION, caixes[0].estil & MB_ICONMASK);
    AlliberaBDODBC(bd);
}

TEST_F(Diagnostics, ATextFromTheDriverArrivesInTheLibrarysCharacterSet)
{
    BD_ODBC *bd = ObreFont(CreaFontDades());
    ASSERT_NE(nullptr, bd);
    KxGravadoraBuida();
    SQLHSTMT s = bd->Connexio[0].hstmt[0];
    // The table name goes out in UTF-8, where the accented letter takes the two bytes C3 A9.
    // SQLite repeats the name in its error, and the box must hold the letter as the single byte
    // E9.
    SQLExecDirect(s, reinterpret_cast<SQLCHAR *>(const_cast<char *>("select * from \"caf\xC3\xA9\"")),
                  SQL_NTS);
    InformaErrorODBC(nullptr, nullptr, s);
    EXPECT_EQ((std::vector<std::string>{"\nHY000 -> [SQLite]no such table: caf\xE9 (1)"}), Caixes());
    AlliberaBDODBC(bd);
}

TEST_F(Diagnostics, AMessageTooLongForTheBufferEndsTheListingAfterTheNameOfTheReturnCode)
{
    BD_ODBC *bd = ObreFont(CreaFontDades());
    ASSERT_NE(nullptr, bd);
    KxGravadoraBuida();
    SQLHSTMT s = bd->Connexio[0].hstmt[0];
    // The error repeats the table name, so 600 letters give a message of more than 600 characters.
    // A diagnostic cut short by its buffer is returned with SQL_SUCCESS_WITH_INFO, and the box
    // then shows that name in place of the message.
    std::string sql = "select * from " + std::string(600, 'x');
    SQLExecDirect(s, reinterpret_cast<SQLCHAR *>(sql.data()), SQL_NTS);
    InformaErrorODBC(nullptr, nullptr, s);
    EXPECT_EQ((std::vector<std::string>{"SQL_SUCCESS_WITH_INFO\n"}), Caixes());
    AlliberaBDODBC(bd);
}

TEST_F(Diagnostics, APasswordInADiagnosticIsMasked)
{
    BD_ODBC *bd = ObreFont(CreaFontDades());
    ASSERT_NE(nullptr, bd);
    KxGravadoraBuida();
    SQLHSTMT s = bd->Connexio[0].hstmt[0];
    // The double quotes make the whole text one table name, semicolons included, so the driver's
    // error repeats it with the password inside.
    SQLExecDirect(s, reinterpret_cast<SQLCHAR *>(const_cast<char *>("select * from \"a;PWD=secret;b\"")),
                  SQL_NTS);
    InformaErrorODBC(nullptr, nullptr, s);
    // Only the value between "PWD=" and the next semicolon is replaced; the text on both sides
    // must survive.
    EXPECT_EQ((std::vector<std::string>{"\nHY000 -> [SQLite]no such table: a;PWD=***;b (1)"}), Caixes());
    AlliberaBDODBC(bd);
}

TEST_F(Diagnostics, InstallerErrorsAreShownOneBoxEach)
{
    // With no installer error pending the report must stay silent; this also shows that the box
    // counted later comes from the failed write.
    InformaErrorInstalladorODBC();
    EXPECT_TRUE(Caixes().empty());
    // The folder "cap" does not exist, so the write fails and leaves an error with the installer
    // library for the next call to read.
    EXPECT_FALSE(SQLWriteFileDSN((dir / "cap" / "x.dsn").c_str(), "ODBC", "Driver", "x"));
    InformaErrorInstalladorODBC();
    std::vector<std::string> caixes = Caixes();
    ASSERT_EQ(1u, caixes.size());
    // Only the number and the layout before the message are compared exactly. The wording belongs
    // to the installer library, so just the word "path" is looked for in it.
    std::string inici = "\n" + std::to_string(ODBC_ERROR_INVALID_PATH) + " -> ";
    EXPECT_EQ(inici, caixes[0].substr(0, inici.size()));
    EXPECT_NE(std::string::npos, caixes[0].find("path"));
}
} // namespace
} // namespace kxodbc
