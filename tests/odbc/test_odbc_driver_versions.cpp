// The check of the Driver Manager and of known drivers after a connection: the version rules as
// functions of the texts a driver manager and a driver give, and the whole check on SQLite.
#include "messages/general.h"
#include "helpers/odbc_fixture.h"

namespace kxodbc
{
namespace
{
using VersionsDriver = OdbcTest;

TEST_F(VersionsDriver, ADriverManagerOlderThanOdbc3IsRefused)
{
    EXPECT_EQ(1, ComprovaVersioGestorODBC("03.52.0002.0003"));
    EXPECT_EQ(1, ComprovaVersioGestorODBC("04.00"));
    // Checked before the refused version is tried, because that call adds the box expected below.
    EXPECT_TRUE(Caixes().empty());
    // A refusal returns 0 and shows one box that names 03.52 as the version needed.
    EXPECT_EQ(0, ComprovaVersioGestorODBC("02.50.3506"));
    EXPECT_EQ((std::vector<std::string>{MsgS(msg_general::Gestor_ODBC_antic_cal_versio_s, "03.52")}), Caixes());
}

// The result is the row of the driver in the table of known drivers, which
// ComparaVersioDriverConegutODBC takes as its first argument; -1 stands for an unlisted name and
// for a null one.
TEST_F(VersionsDriver, KnownDriversAreFoundWithoutRegardToCase)
{
    EXPECT_EQ(0, CercaDriverConegutODBC("ODBCJT32.DLL"));
    EXPECT_EQ(0, CercaDriverConegutODBC("odbcjt32.dll"));
    EXPECT_EQ(1, CercaDriverConegutODBC("MSORCL32.DLL"));
    EXPECT_EQ(4, CercaDriverConegutODBC("sqlsrv32.dll"));
    EXPECT_EQ(7, CercaDriverConegutODBC("aceodbc.dll"));
    EXPECT_EQ(-1, CercaDriverConegutODBC("sqlite3odbc.so"));
    EXPECT_EQ(-1, CercaDriverConegutODBC(nullptr));
}

TEST_F(VersionsDriver, OnlyTheMajorAndTheTwoCharactersAfterTheFirstPointCount)
{
    struct CAS
    {
        const char *driver;
        const char *versio;
        int acceptat;
        const char *minima;
    };
    // Each refused case carries the full minimum version that the box must show, though only its
    // start decides. For 02.56.0000 against 02.573.3711.00 the majors are equal and 56 is below
    // 57, so it is refused; 05.00 against 04.00 passes on the major alone.
    const std::vector<CAS> casos = {
        {"ODBCJT32.DLL", "04.00.3711", 1, ""}, // the build below 4028 does not count
        {"ODBCJT32.DLL", "03.51.1029", 0, "04.00.4028"},
        {"ODBCJT32.DLL", "05.00.0000", 1, ""},
        {"MSORCL32.DLL", "02.573.9030", 1, ""}, // 573 is not below 57
        {"MSORCL32.DLL", "02.56.0000", 0, "02.573.3711.00"},
        {"SQLSRV32.DLL", "03.70.0001", 1, ""},
        {"SQLSRV32.DLL", "03.60.0001", 0, "03.70.06.23"},
        {"ICLIT09B.DLL", "03.34.00.00001", 1, ""},
        {"aceodbc.dll", "11.00.0000", 0, "12.00.6606.1000"}, // small letters: compared after all
        {"aceodbc.dll", "12.00.0000", 1, ""},
    };
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        int fila = CercaDriverConegutODBC(c.driver);
        // Stops the test when the name is not found, so that -1 is not passed on as a row.
        ASSERT_GE(fila, 0) << c.driver;
        EXPECT_EQ(c.acceptat, ComparaVersioDriverConegutODBC(fila, c.versio)) << c.driver << " " << c.versio;
        if (c.acceptat)
            EXPECT_TRUE(Caixes().empty());
        else
            EXPECT_EQ((std::vector<std::string>{MsgS(msg_general::Driver_ODBC_antic_cal_versio_s, c.minima)}), Caixes());
    }
}

TEST_F(VersionsDriver, ADriverTheSuiteDoesNotListIsAcceptedAfterNamingItsDbms)
{
    fs::path dsn = CreaFontDades();
    BD_ODBC *bd = nullptr;
    ASSERT_EQ(1, CreaBDODBC(&bd));
    {
        // The inner block ends the life of this object as soon as the connection is made, before
        // the checks below.
        DIRECTORI_ACTUAL_ODBC carpeta(W(dsn.parent_path()).c_str());
        ASSERT_EQ(1, ConnectaODBC(bd, W(dsn).c_str(), nullptr, nullptr, nullptr, 0, nullptr));
    }
    // Connecting can show boxes of its own; emptying the recorder leaves only those of the
    // explicit check that follows.
    KxGravadoraBuida();
    // An unlisted driver returns 1, as an accepted one does, and the box is mere information,
    // hence the asterisk icon.
    EXPECT_EQ(1, ComprovaVersioDriverODBC(bd->Connexio[0].hdbc));
    std::vector<KX_CAIXA_GRAVADA> caixes = KxGravadoraCaixes();
    ASSERT_EQ(1u, caixes.size());
    EXPECT_EQ(MsgS(msg_general::Driver_ODBC_de_s_no_provat, "SQLite"), caixes[0].text);
    EXPECT_EQ(MB_ICONASTERISK, caixes[0].estil & MB_ICONMASK);
    KxGravadoraBuida();
    // A null connection is refused with 0 and a message of its own, so callers can tell it from an
    // unlisted driver.
    EXPECT_EQ(0, ComprovaVersioDriverODBC(nullptr));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Connexio_ODBC_inexistent)}), Caixes());
    AlliberaBDODBC(bd);
}
} // namespace
} // namespace kxodbc
