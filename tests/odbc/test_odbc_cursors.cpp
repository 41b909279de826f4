// The cursor type and concurrency of new statements: the steps that depend on what a driver
// answers, as tables of masks and version texts, and the whole choice on real SQLite
// statements, with the warning dialog of a driver without a known cursor.
#include "messages/general.h"
#include "helpers/odbc_fixture.h"

#include <map>

namespace kxodbc
{
namespace
{
using Cursors = OdbcTest;

TEST_F(Cursors, DriverVersionTexts)
{
    // The major number alone decides: "03.80.0000" gives 3 just as "03.00" does.
    EXPECT_EQ(3, InterpretaVersioODBCDriver("03.00"));
    EXPECT_EQ(3, InterpretaVersioODBCDriver("03.80.0000"));
    EXPECT_EQ(2, InterpretaVersioODBCDriver("02.50"));
    // Two digits are required before the point, and a major number other than 2 or 3 is not
    // accepted either. Zero stands for a version that could not be told.
    EXPECT_EQ(0, InterpretaVersioODBCDriver("3.0"));
    EXPECT_EQ(0, InterpretaVersioODBCDriver("04.00"));
    EXPECT_EQ(0, InterpretaVersioODBCDriver(""));
    EXPECT_EQ(0, InterpretaVersioODBCDriver(nullptr));
}

TEST_F(Cursors, TheDriverVersionIsAskedOnceAndKept)
{
    BD_ODBC *bd = ObreFont(CreaFontDades());
    ASSERT_NE(nullptr, bd);
    CONNEXIO_ODBC &con = bd->Connexio[0];
    EXPECT_EQ(3u, con.Versio_ODBC_suportada); // SQLite's driver says "03.00"
    // A value the driver would not give: getting 2 back proves that the stored version is used and
    // the driver is not asked again.
    con.Versio_ODBC_suportada = 2;
    EXPECT_EQ(2u, DonaVersioODBCDriver(&con));
    // Zero means not known yet, so the next call asks the driver and stores its answer in the
    // connection.
    con.Versio_ODBC_suportada = 0;
    EXPECT_EQ(3u, DonaVersioODBCDriver(&con));
    EXPECT_EQ(3u, con.Versio_ODBC_suportada);
    AlliberaBDODBC(bd);
}

TEST_F(Cursors, CursorTypeByScrollOptionsFirstMatchWins)
{
    // The bits are tried in the order dynamic, keyset, static, forward only, mixed. Forward only
    // with mixed therefore gives forward only, and mixed counts only when alone, where it gives a
    // keyset cursor.
    const std::vector<std::pair<uint32_t, int>> casos = {
        {SQL_SO_DYNAMIC | SQL_SO_KEYSET_DRIVEN | SQL_SO_STATIC, SQL_CURSOR_DYNAMIC},
        {SQL_SO_KEYSET_DRIVEN | SQL_SO_STATIC | SQL_SO_FORWARD_ONLY, SQL_CURSOR_KEYSET_DRIVEN},
        {SQL_SO_STATIC | SQL_SO_FORWARD_ONLY, SQL_CURSOR_STATIC},
        {SQL_SO_FORWARD_ONLY | SQL_SO_MIXED, SQL_CURSOR_FORWARD_ONLY},
        {SQL_SO_MIXED, SQL_CURSOR_KEYSET_DRIVEN},
        {SQL_SO_FORWARD_ONLY, SQL_CURSOR_FORWARD_ONLY},
    };
    for (const auto &[opcions, tipus] : casos)
        EXPECT_EQ(tipus, TriaTipusCursorSegonsOpcionsODBC(opcions)) << opcions;
    EXPECT_TRUE(KxGravadoraDialegs().empty());
}

TEST_F(Cursors, AnUnknownCursorWarnsUntilTheUserTicksTheBox)
{
    // The answers are queued beforehand because the dialog opens and closes inside the call under
    // test.
    KxGravadoraDialeg("dialog AvisaErrorODBCCursorDesconegutDlgBox");
    KxGravadoraDialeg("ok");
    // A mask without a known bit falls back to forward only, whatever the user answers.
    EXPECT_EQ(SQL_CURSOR_FORWARD_ONLY, TriaTipusCursorSegonsOpcionsODBC(0));
    std::vector<KX_DIALEG_GRAVAT> dialegs = KxGravadoraDialegs();
    ASSERT_EQ(1u, dialegs.size());
    EXPECT_EQ(1, dialegs[0].resultat);
    // The texts are taken from the state of the dialog when it opened and keyed by control, so the
    // order of the controls does not matter.
    std::map<int, std::string> textos;
    for (const KX_CONTROL_GRAVAT &c : dialegs[0].inicial)
        textos[c.id] = c.text;
    EXPECT_EQ(Msg(msg_general::Driver_ODBC_sense_cursor_conegut), textos[101]);
    EXPECT_EQ(Msg(msg_general::No_tornar_a_mostrar_missatge), textos[102]);
    EXPECT_EQ(Msg(msg_general::T__Ok), textos[IDOK]);
    // Closing with OK and the box unticked leaves the warning on for the next time.
    EXPECT_EQ(1, AVIS_CURSOR_ODBC_DESCONEGUT);

    KxGravadoraDialeg("dialog AvisaErrorODBCCursorDesconegutDlgBox");
    // The tick counts even when the dialog is then cancelled: the result is 2, yet the warning is
    // switched off.
    KxGravadoraDialeg("click 102");
    KxGravadoraDialeg("cancel");
    // 32 lies above the five scroll option bits, of which the highest is 16, so it is as unknown
    // as 0.
    EXPECT_EQ(SQL_CURSOR_FORWARD_ONLY, TriaTipusCursorSegonsOpcionsODBC(32));
    dialegs = KxGravadoraDialegs();
    ASSERT_EQ(2u, dialegs.size());
    EXPECT_EQ(2, dialegs[1].resultat);
    EXPECT_EQ(0, AVIS_CURSOR_ODBC_DESCONEGUT);
    EXPECT_EQ(SQL_CURSOR_FORWARD_ONLY, TriaTipusCursorSegonsOpcionsODBC(0));
    // The recorder keeps the earlier dialogs, so a count still at 2 means that the last call
    // opened none.
    EXPECT_EQ(2u, KxGravadoraDialegs().size());
}

TEST_F(Cursors, WithTheFirstSilentFlagNoWarningIsShown)
{
    SENSE_MISSATGES = 1;
    EXPECT_EQ(SQL_CURSOR_FORWARD_ONLY, TriaTipusCursorSegonsOpcionsODBC(0));
    // This is a global flag, so it is cleared before the checks and does not silence what runs
    // afterwards.
    SENSE_MISSATGES = 0;
    EXPECT_TRUE(KxGravadoraDialegs().empty());
    // Silence holds the warning back without switching it off: a later unknown mask can still show
    // it.
    EXPECT_EQ(1, AVIS_CURSOR_ODBC_DESCONEGUT);
}

TEST_F(Cursors, ConcurrencyByMaskFirstKnownBitWins)
{
    // The bits are tried from 8 down to 1. 7 is 4 + 2 + 1, so the 4 wins and gives row versions;
    // 0x11 gives read only, as its 0x10 is ignored. Zero means that no known bit was found.
    const std::vector<std::pair<uint32_t, uint32_t>> casos = {{15, SQL_CONCUR_VALUES},
                                                              {7, SQL_CONCUR_ROWVER},
                                                              {3, SQL_CONCUR_LOCK},
                                                              {1, SQL_CONCUR_READ_ONLY},
                                                              {0x11, SQL_CONCUR_READ_ONLY},
                                                              {0x10, 0},
                                                              {0, 0}};
    for (const auto &[mascara, concurrencia] : casos)
        EXPECT_EQ(concurrencia, TriaConcurrenciaSegonsMascaraODBC(mascara));
}

TEST_F(Cursors, SettingTheConcurrencyOfARealStatement)
{
    BD_ODBC *bd = ObreFont(CreaFontDades());
    ASSERT_NE(nullptr, bd);
    SQLHSTMT s = bd->Connexio[0].hstmt[0];
    KxGravadoraBuida();
    // SQLite keeps its one concurrency and says so; that is not a failure.
    EXPECT_EQ(1, FixaConcurrenciaODBC(s, SQL_CA2_READ_ONLY_CONCURRENCY, 3));
    // In version 3 an empty mask is accepted without a box, while in version 2 the same mask is an
    // error.
    EXPECT_EQ(1, FixaConcurrenciaODBC(s, 0, 3));
    EXPECT_TRUE(Caixes().empty());
    // A mask that is not empty but has no known bit fails in version 3 too, and its box shows the
    // mask in decimal, 256 for 0x100.
    EXPECT_EQ(0, FixaConcurrenciaODBC(s, 0x100, 3));
    EXPECT_EQ(0, FixaConcurrenciaODBC(s, 0, 2));
    EXPECT_EQ(0, FixaConcurrenciaODBC(s, 0x100, 2));
    // The mask is good here; it is the version, neither 2 nor 3, that is refused.
    EXPECT_EQ(0, FixaConcurrenciaODBC(s, 1, 4));
    EXPECT_EQ((std::vector<std::string>{
                  "KX ODBC error 2620: Cursor type module (256)", "KX ODBC error 2678: Cursor type module",
                  "KX ODBC error 2678: Cursor type module", "KX ODBC error 2684: Cursor type module"}),
              Caixes());
    AlliberaBDODBC(bd);
}

TEST_F(Cursors, ConcurrencyMasksAreAskedInTheTermsOfTheDriversVersion)
{
    BD_ODBC *bd = ObreFont(CreaFontDades());
    ASSERT_NE(nullptr, bd);
    SQLHDBC c = bd->Connexio[0].hdbc;
    KxGravadoraBuida();
    struct CAS
    {
        uint32_t versio;
        int tipus;
        SQLUSMALLINT informacio;
    };
    // Version 3 has one information item for each cursor type, version 2 a single one for the
    // scroll concurrency.
    for (const CAS &k : {CAS{3, SQL_CURSOR_FORWARD_ONLY, SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2},
                         CAS{3, SQL_CURSOR_STATIC, SQL_STATIC_CURSOR_ATTRIBUTES2},
                         CAS{3, SQL_CURSOR_KEYSET_DRIVEN, SQL_KEYSET_CURSOR_ATTRIBUTES2},
                         CAS{3, SQL_CURSOR_DYNAMIC, SQL_DYNAMIC_CURSOR_ATTRIBUTES2},
                         CAS{2, SQL_CURSOR_DYNAMIC, SQL_SCROLL_CONCURRENCY}})
    {
        // The two variables start with different values, so a call that wrote nothing into its
        // result could not pass as equal. The driver's direct answer is the reference.
        SQLUINTEGER esperada = 0xFFFF;
        ASSERT_EQ(SQL_SUCCESS, SQLGetInfo(c, k.informacio, &esperada, sizeof esperada, nullptr));
        uint32_t mascara = 0xABCD;
        EXPECT_EQ(1, DonaConcurrenciesCursorODBC(c, &mascara, k.versio, k.tipus));
        EXPECT_EQ(esperada, mascara) << k.versio << " " << k.tipus;
    }
    EXPECT_TRUE(Caixes().empty());
    uint32_t mascara = 0;
    // A cursor type outside the four known ones and a version below 2 fail with separate error
    // numbers.
    EXPECT_EQ(0, DonaConcurrenciesCursorODBC(c, &mascara, 3, 9));
    EXPECT_EQ(0, DonaConcurrenciesCursorODBC(c, &mascara, 1, SQL_CURSOR_STATIC));
    EXPECT_EQ((std::vector<std::string>{"KX ODBC error 2720: Cursor type module",
                                        "KX ODBC error 2752: Cursor type module"}),
              Caixes());
    AlliberaBDODBC(bd);
}

TEST_F(Cursors, OracleAndInformixAlwaysEndStaticAndReadOnly)
{
    for (const char *nom : {"Oracle", "ORACLE", "informix", "Informix"})
        EXPECT_TRUE(EsSGBDCursorEstaticODBC(nom)) << nom;
    // The whole name has to match, without regard to case: "Oracle8" is not taken for Oracle.
    for (const char *nom : {"SQLite", "Microsoft SQL Server", "ACCESS", "Oracle8", ""})
        EXPECT_FALSE(EsSGBDCursorEstaticODBC(nom)) << nom;
    EXPECT_FALSE(EsSGBDCursorEstaticODBC(nullptr));

    // On a real statement the whole choice runs through, with either name.
    BD_ODBC *bd = ObreFont(CreaFontDades());
    ASSERT_NE(nullptr, bd);
    CONNEXIO_ODBC &con = bd->Connexio[0];
    KxGravadoraBuida();
    // The connection owns this name, so the old text is freed and the new one is released with the
    // object. The driver underneath is still SQLite's; only the name steers the choice.
    free(con.DBMS_Nom);
    con.DBMS_Nom = strdup("Oracle");
    ASSERT_EQ(1, TriaTipusCursorODBC(con.hdbc, con.hstmt[0], &con));
    // 99 is no cursor type, so a reading that failed and left the variable alone would show in the
    // check.
    SQLULEN cursor = 99;
    SQLGetStmtAttr(con.hstmt[0], SQL_ATTR_CURSOR_TYPE, &cursor, 0, nullptr);
    EXPECT_EQ(static_cast<SQLULEN>(SQL_CURSOR_STATIC), cursor);
    EXPECT_TRUE(Caixes().empty());
    // The statement must still run a query after its cursor attributes have been set.
    EXPECT_EQ("2", Consulta(bd, 0, 0, "select count(*) from t"));
    AlliberaBDODBC(bd);
}
} // namespace
} // namespace kxodbc
