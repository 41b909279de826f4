// The data-source object, connections through ".dsn" files, statements, transactions,
// disconnection and release, against the real driver manager and the SQLite driver.
#include "messages/general.h"
#include "helpers/odbc_fixture.h"

namespace kxodbc
{
namespace
{
using Connexions = OdbcTest;

TEST_F(Connexions, ADsnWithARelativeDatabaseOpensAgainstItsOwnFolderAndRestoresTheCurrentOne)
{
    fs::path dsn = CreaFontDades();
    fs::create_directories(dir / "altre");
    // The current folder is one without a database, so the opening succeeds only if the name is
    // resolved beside the ".dsn".
    fs::current_path(dir / "altre");
    BD_ODBC *bd = ObreFont(dsn);
    ASSERT_NE(nullptr, bd);
    EXPECT_EQ(fs::canonical(dir / "altre"), fs::canonical(fs::current_path()));
    ASSERT_EQ(1, bd->Num_Connec);
    CONNEXIO_ODBC &con = bd->Connexio[0];
    EXPECT_NE(nullptr, con.hdbc);
    EXPECT_EQ(W(dsn), con.szNomFitxerDSN);
    ASSERT_NE(nullptr, con.DBMS_Nom);
    EXPECT_STREQ("SQLite", con.DBMS_Nom);
    EXPECT_EQ('"', con.DelimitadorCampSQL);
    EXPECT_EQ(0u, con.FileUsage);
    EXPECT_EQ(3u, con.Versio_ODBC_suportada);
    // The opening also creates the first statement, which Consulta uses below as statement 0.
    ASSERT_EQ(1, con.NSentencies);
    ASSERT_NE(nullptr, con.hstmt[0]);
    // The relative name found the database beside the ".dsn", not one in the current folder.
    EXPECT_EQ("2", Consulta(bd, 0, 0, "select count(*) from t"));
    EXPECT_FALSE(fs::exists(dir / "altre" / "prova.db"));
    // A driver the suite does not list is accepted after naming its DBMS.
    EXPECT_TRUE(HiHaCaixa(MsgS(msg_general::Driver_ODBC_de_s_no_provat, "SQLite")));
    EXPECT_STREQ(W(dsn).c_str(), DonaNomBDODBC(bd));
    AlliberaBDODBC(bd);
}

TEST_F(Connexions, ARelativeDsnPathIsMadeAbsoluteFirst)
{
    CreaFontDades();
    fs::current_path(dir);
    BD_ODBC *bd = nullptr;
    // ObreFontDadesODBC returns 0 on success, while CreaBDODBC, ConnectaODBC and CreaSentenciaODBC
    // return 1. The path is written with a backslash and relative to the current folder.
    ASSERT_EQ(0, ObreFontDadesODBC(&bd, "dades\\font.dsn", nullptr, nullptr, nullptr, 0, nullptr));
    // The absolute path is what the connection stores, so it stays valid if the current folder
    // changes later.
    EXPECT_EQ(W(dir / "dades" / "font.dsn"), bd->Connexio[0].szNomFitxerDSN);
    EXPECT_EQ("2", Consulta(bd, 0, 0, "select count(*) from t"));
    AlliberaBDODBC(bd);
}

TEST_F(Connexions, AFailedOpeningReleasesTheObjectShowsTheDiagnosticsAndCreatesNothing)
{
    fs::create_directories(dir / "dades");
    fs::path dsn = dir / "dades" / "falta.dsn";
    Escriu(dsn, "[ODBC]\nDriver={SQLite3}\nDatabase=falta.db\nNoCreat=1\n");
    BD_ODBC *bd = nullptr;
    // On failure the result is 1 and the pointer is null again, so the caller has nothing to
    // release.
    EXPECT_EQ(1, ObreFontDadesODBC(&bd, W(dsn).c_str(), nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(nullptr, bd);
    EXPECT_FALSE(fs::exists(dir / "dades" / "falta.db"));
    // A diagnostic box is a new line, the SQLSTATE, an arrow and the driver's message.
    EXPECT_TRUE(HiHaCaixa("\nHY000 -> [SQLite]connect failed"));
    EXPECT_EQ(fs::canonical(cwd_inicial), fs::canonical(fs::current_path()));
}

TEST_F(Connexions, AMissingDsnFileIsReportedByTheDriverManager)
{
    BD_ODBC *bd = nullptr;
    EXPECT_EQ(1, ObreFontDadesODBC(&bd, W(dir / "cap.dsn").c_str(), nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(nullptr, bd);
    // Just the SQLSTATE is compared, since the rest of the text is worded by the driver manager.
    EXPECT_TRUE(HiHaCaixaQueConte("IM002 -> ")) << ::testing::PrintToString(Caixes());
}

TEST_F(Connexions, AnExistingObjectIsNotReplaced)
{
    BD_ODBC *bd = nullptr;
    ASSERT_EQ(1, CreaBDODBC(&bd));
    BD_ODBC *abans = bd;
    EXPECT_EQ(0, CreaBDODBC(&bd));
    // A pointer that is not null is refused before anything is opened. The object stays as it was
    // and still belongs to the caller, unlike after a failed connection, where it is released.
    EXPECT_EQ(1, ObreFontDadesODBC(&bd, W(CreaFontDades()).c_str(), nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(abans, bd);
    EXPECT_EQ(2u, KxGravadoraCaixes().size());
    EXPECT_TRUE(HiHaCaixa(Msg(msg_general::BD_ODBC_ja_existent)));
    AlliberaBDODBC(bd);
}

TEST_F(Connexions, ConnectingNeedsAnObjectWithAnEnvironment)
{
    fs::path dsn = CreaFontDades();
    EXPECT_EQ(0, ConnectaODBC(nullptr, W(dsn).c_str(), nullptr, nullptr, nullptr, 0, nullptr));
    // A zeroed object has no environment handle. It lives on the stack and comes to own nothing,
    // so it is not released.
    BD_ODBC sense_entorn;
    memset(&sense_entorn, 0, sizeof sense_entorn);
    EXPECT_EQ(0, ConnectaODBC(&sense_entorn, W(dsn).c_str(), nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(0, sense_entorn.Num_Connec);
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Error_intern_objecte_ODBC), Msg(msg_general::BD_ODBC_sense_entorn)}), Caixes());
}

TEST_F(Connexions, AskingForTheCompletedTextWithATextAlreadyThereIsAnInternalErrorAndAddsNoConnection)
{
    fs::path dsn = CreaFontDades();
    BD_ODBC *bd = nullptr;
    ASSERT_EQ(1, CreaBDODBC(&bd));
    char *ja = strdup("x");
    // The flag at 1 asks for the completed text, which the function allocates itself; the pointer
    // must be null on entry or the text it holds would be lost.
    EXPECT_EQ(0, ConnectaODBC(bd, W(dsn).c_str(), nullptr, nullptr, &ja, 1, nullptr));
    // The check comes before a slot is taken, unlike a failure of the driver, which leaves its
    // record in the array.
    EXPECT_EQ(0, bd->Num_Connec);
    EXPECT_TRUE(HiHaCaixaQueConte("2669"));
    EXPECT_TRUE(HiHaCaixaQueConte("'odbc_c'"));
    free(ja);
    AlliberaBDODBC(bd);
}

TEST_F(Connexions, TheCompletedTextComesBackWhole)
{
    fs::path dsn = CreaFontDades();
    BD_ODBC *bd = nullptr;
    char *completa = nullptr;
    ASSERT_EQ(0, ObreFontDadesODBC(&bd, W(dsn).c_str(), nullptr, nullptr, &completa, 1, nullptr));
    ASSERT_NE(nullptr, completa);
    std::string text = completa;
    // Position 0: the text starts with the absolute path of the ".dsn", and the driver's
    // attributes, such as NoCreat, come after it.
    EXPECT_EQ(0u, text.find("FILEDSN=" + fs::absolute(dsn).string() + ";"));
    EXPECT_NE(std::string::npos, text.find("NoCreat=1"));
    // The completed text is the caller's to free; it does not go with the object.
    free(completa);
    AlliberaBDODBC(bd);
}

// The driver echoes the data source's attributes; the database path is padded with slashes
// until the completed text is exactly as long as the first buffer.
TEST_F(Connexions, ACompletedTextOfExactly513CharactersMakesTheConnectionRunAgainWithARoomierBuffer)
{
    CreaFontDades();
    fs::path dsn = dir / "dades" / "llarg.dsn";
    // Repeated slashes in a path count as one, so the text grows by one character per slash while
    // the same database is opened.
    auto escriu_dsn = [&](size_t barres)
    {
        std::string db = (dir / "dades").string() + std::string(barres, '/') + "prova.db";
        Escriu(dsn, "[ODBC]\nDriver={SQLite3}\nDatabase=" + db + "\n");
    };
    // A first opening with one slash measures how long the rest of the text is, which depends on
    // the temporary folder.
    escriu_dsn(1);
    BD_ODBC *bd = nullptr;
    char *completa = nullptr;
    ASSERT_EQ(0, ObreFontDadesODBC(&bd, W(dsn).c_str(), nullptr, nullptr, &completa, 1, nullptr));
    size_t base = strlen(completa);
    free(completa);
    completa = nullptr;
    AlliberaBDODBC(bd);
    bd = nullptr;
    // The subtraction below is unsigned, so a base longer than 513 has to stop the test here.
    ASSERT_LT(base, 513u);
    // With a base of 120, for example, this writes 1 + 513 - 120 = 394 slashes, 393 more than
    // before, and 120 + 393 = 513.
    escriu_dsn(1 + 513 - base);
    // The ".dsn" has been rewritten under the same path; contents kept from the first reading
    // would still give the short text.
    ReiniciaCacheINI();
    ASSERT_EQ(0, ObreFontDadesODBC(&bd, W(dsn).c_str(), nullptr, nullptr, &completa, 1, nullptr));
    EXPECT_EQ(513u, strlen(completa));
    // Running the connection again reuses the same record and does not add a second one.
    EXPECT_EQ(1, bd->Num_Connec);
    EXPECT_EQ("2", Consulta(bd, 0, 0, "select count(*) from t"));
    free(completa);
    AlliberaBDODBC(bd);
}

TEST_F(Connexions, UserAndPasswordReachTheDriverButNoBoxAndNoValueThatWouldAddAnAttribute)
{
    fs::path dsn = CreaFontDades();
    BD_ODBC *bd = nullptr;
    char *completa = nullptr;
    ASSERT_EQ(0, ObreFontDadesODBC(&bd, W(dsn).c_str(), "usuari", "se}cret", &completa, 1, nullptr));
    // Braced by the connection text, unbraced again by the driver manager.
    EXPECT_NE(std::string::npos, std::string(completa).find("PWD=se}cret"));
    // The opening does show a box about the driver, so this loop has texts to look through.
    for (const std::string &t : Caixes())
        EXPECT_EQ(std::string::npos, t.find("se}cret"));
    free(completa);
    AlliberaBDODBC(bd);
    bd = nullptr;
    KxGravadoraBuida();

    // A semicolon would end the password and start another attribute. The opening is refused, and
    // the box names the attribute PWD without its value.
    EXPECT_EQ(1, ObreFontDadesODBC(&bd, W(dsn).c_str(), nullptr, "x;LoadExt=mal", nullptr, 0, nullptr));
    EXPECT_EQ(nullptr, bd);
    EXPECT_EQ((std::vector<std::string>{MsgS(msg_general::Atribut_connexio_s_amb_punt_i_coma, "PWD")}), Caixes());
}

TEST_F(Connexions, StatementsAreAppendedDroppedAndAllocatedAgainInTheirSlot)
{
    BD_ODBC *bd = ObreFont(CreaFontDades());
    ASSERT_NE(nullptr, bd);
    CONNEXIO_ODBC &con = bd->Connexio[0];
    KxGravadoraBuida();
    uint16_t nou = 99;
    // An index equal to the number of statements appends, and so does -1; the position used comes
    // back in nou.
    ASSERT_EQ(1, CreaSentenciaODBC(bd, 0, 1, &nou)); // the count: appended
    EXPECT_EQ(1, nou);
    ASSERT_EQ(1, CreaSentenciaODBC(bd, 0, -1, &nou));
    EXPECT_EQ(2, nou);
    EXPECT_EQ(3, con.NSentencies);
    // Every statement gets the driver's static cursor.
    SQLULEN cursor = 99;
    SQLGetStmtAttr(con.hstmt[2], SQL_ATTR_CURSOR_TYPE, &cursor, 0, nullptr);
    EXPECT_EQ(static_cast<SQLULEN>(SQL_CURSOR_STATIC), cursor);

    // Dropping empties the slot but keeps the count at 3, so the indices of the statements after
    // it do not move.
    EXPECT_EQ(1, AlliberaSentenciaODBC(bd, 0, 1, 1));
    EXPECT_EQ(nullptr, con.hstmt[1]);
    EXPECT_EQ(3, con.NSentencies);
    EXPECT_EQ(1, AlliberaSentenciaODBC(bd, 0, 1, 1)); // an empty slot is accepted
    // An empty slot inside the range can be filled again under its old index.
    EXPECT_EQ(1, CreaSentenciaODBC(bd, 0, 1, &nou));
    EXPECT_EQ(1, nou);
    EXPECT_NE(nullptr, con.hstmt[1]);
    EXPECT_EQ("1", Consulta(bd, 0, 1, "select min(id) from t"));
    // SQL_CLOSE closes the cursor and leaves the statement allocated, unlike the 1 used above. The
    // statement is found by its handle instead of its index.
    EXPECT_EQ(1, AlliberaSentenciaODBCPerHandle(bd, 0, con.hstmt[2], SQL_CLOSE));
    EXPECT_TRUE(Caixes().empty());

    EXPECT_EQ(0, CreaSentenciaODBC(bd, 0, 0, nullptr)); // in use
    EXPECT_EQ(0, CreaSentenciaODBC(bd, 0, 5, nullptr));
    EXPECT_EQ(0, CreaSentenciaODBC(bd, 3, -1, nullptr));
    EXPECT_EQ(0, AlliberaSentenciaODBC(bd, 0, 3, 1));
    EXPECT_EQ(0, AlliberaSentenciaODBC(bd, 1, 0, 1));
    // The address of a local variable serves as a handle that matches no slot; it is compared, and
    // the call ends with an index error.
    EXPECT_EQ(0, AlliberaSentenciaODBCPerHandle(bd, 0, reinterpret_cast<SQLHSTMT>(&nou), 1));
    // The boxes follow the order of the six calls. A connection out of range has one message when
    // creating a statement and another when releasing one.
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Sentencia_ODBC_incorrecta), Msg(msg_general::Index_sentencia_ODBC_fora_rang), Msg(msg_general::Connexio_ODBC_inexistent), Msg(msg_general::Index_sentencia_ODBC_fora_rang), Msg(msg_general::Index_connexio_ODBC_fora_rang), Msg(msg_general::Index_sentencia_ODBC_fora_rang)}),
              Caixes());
    EXPECT_EQ(3, con.NSentencies);
    AlliberaBDODBC(bd);
}

TEST_F(Connexions, IndexZeroOnAConnectionWithoutStatementsAppendsStatementZero)
{
    fs::path dsn = CreaFontDades();
    BD_ODBC *bd = nullptr;
    ASSERT_EQ(1, CreaBDODBC(&bd));
    {
        // ConnectaODBC is called here without ObreFontDadesODBC, so the test itself moves to the
        // folder where the relative database name is valid. The block limits that to the
        // connecting.
        DIRECTORI_ACTUAL_ODBC carpeta(W(dir / "dades").c_str());
        ASSERT_EQ(1, ConnectaODBC(bd, W(dsn).c_str(), nullptr, nullptr, nullptr, 0, nullptr));
    }
    // ConnectaODBC alone makes no statement; the first one comes with the opening of the source.
    EXPECT_EQ(0, bd->Connexio[0].NSentencies);
    KxGravadoraBuida();
    // Index 2 is beyond the count of 0 and is refused, whereas 0 equals the count and appends.
    EXPECT_EQ(0, CreaSentenciaODBC(bd, 0, 2, nullptr));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Index_sentencia_ODBC_fora_rang)}), Caixes());
    EXPECT_EQ(1, CreaSentenciaODBC(bd, 0, 0, nullptr));
    EXPECT_EQ(1, bd->Connexio[0].NSentencies);
    AlliberaBDODBC(bd);
}

TEST_F(Connexions, DisconnectingTwiceFindsAnEmptyRecordTheSecondTime)
{
    BD_ODBC *bd = ObreFont(CreaFontDades());
    ASSERT_NE(nullptr, bd);
    KxGravadoraBuida();
    EXPECT_EQ(1, DesconnectaODBC(bd, 0));
    EXPECT_EQ(nullptr, bd->Connexio[0].hdbc);
    EXPECT_EQ(nullptr, bd->Connexio[0].hstmt);
    EXPECT_EQ(nullptr, bd->Connexio[0].DBMS_Nom);
    EXPECT_EQ(0, bd->Connexio[0].NSentencies);
    EXPECT_EQ(1, bd->Num_Connec); // the slot stays
    // An emptied record counts as already disconnected: success and no box, while index 1 was
    // never connected and is an error.
    EXPECT_EQ(1, DesconnectaODBC(bd, 0));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(0, DesconnectaODBC(bd, 1));
    // The index is in range, but the record no longer has a connection handle to allocate from.
    EXPECT_EQ(0, CreaSentenciaODBC(bd, 0, -1, nullptr)); // no handle any more
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Index_connexio_ODBC_fora_rang), Msg(msg_general::Connexio_ODBC_inexistent)}), Caixes());
    AlliberaBDODBC(bd);
}

TEST_F(Connexions, AFailedConnectionStaysInTheArrayUntilTheObjectIsReleased)
{
    fs::path dsn = CreaFontDades();
    Escriu(dir / "dades" / "falta.dsn", "[ODBC]\nDriver={SQLite3}\nDatabase=falta.db\nNoCreat=1\n");
    BD_ODBC *bd = nullptr;
    ASSERT_EQ(1, CreaBDODBC(&bd));
    DIRECTORI_ACTUAL_ODBC carpeta(W(dir / "dades").c_str());
    // The failed attempt keeps slot 0 with its handle, so the good connection that follows gets
    // index 1 and its statements must be asked for there.
    EXPECT_EQ(
        0, ConnectaODBC(bd, W(dir / "dades" / "falta.dsn").c_str(), nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(1, bd->Num_Connec);
    EXPECT_NE(nullptr, bd->Connexio[0].hdbc);
    EXPECT_EQ(1, ConnectaODBC(bd, W(dsn).c_str(), nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(2, bd->Num_Connec);
    EXPECT_EQ(1, CreaSentenciaODBC(bd, 1, -1, nullptr));
    EXPECT_EQ("2", Consulta(bd, 1, 0, "select count(*) from t"));
    AlliberaBDODBC(bd);
}

TEST_F(Connexions, ConnectionInformationAndFunctions)
{
    BD_ODBC *bd = ObreFont(CreaFontDades());
    ASSERT_NE(nullptr, bd);
    KxGravadoraBuida();
    char nom[64] = {0};
    int16_t longitud = 0;
    EXPECT_EQ(1, DonaInfoConnexioODBC(bd, 0, SQL_DBMS_NAME, nom, sizeof nom, &longitud));
    EXPECT_STREQ("SQLite", nom);
    // The length leaves out the terminator: "SQLite" is 6.
    EXPECT_EQ(6, longitud);
    char cometa = 0;
    // A buffer of one byte receives the quote character alone, without a terminator, and the
    // length may be null.
    EXPECT_EQ(1, DonaInfoConnexioODBC(bd, 0, SQL_IDENTIFIER_QUOTE_CHAR, &cometa, 1, nullptr));
    EXPECT_EQ('"', cometa);
    EXPECT_EQ(0, DonaInfoConnexioODBC(bd, 1, SQL_DBMS_NAME, nom, sizeof nom, nullptr));
    EXPECT_EQ(0, DonaInfoConnexioODBC(nullptr, 0, SQL_DBMS_NAME, nom, sizeof nom, nullptr));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Index_connexio_ODBC_fora_rang), Msg(msg_general::Error_intern_objecte_ODBC)}), Caixes());
    KxGravadoraBuida();

    uint16_t *funcions = nullptr;
    // Asked about one function, the answer is in element 0. The array is allocated by the call, so
    // the pointer must be null before it and is freed by the caller.
    ASSERT_EQ(1, DonaFuncionsODBC(bd, 0, SQL_API_SQLFETCHSCROLL, &funcions));
    EXPECT_EQ(SQL_TRUE, funcions[0]);
    EXPECT_EQ(0, DonaFuncionsODBC(bd, 0, SQL_API_SQLFETCH, &funcions)); // the array is there
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Error_intern_objecte_ODBC)}), Caixes());
    free(funcions);
    funcions = nullptr;
    ASSERT_EQ(1, DonaFuncionsODBC(bd, 0, SQL_API_ALL_FUNCTIONS, &funcions));
    // Asked about the whole set, the array is indexed by the function's own number.
    EXPECT_EQ(SQL_TRUE, funcions[SQL_API_SQLEXECDIRECT]);
    free(funcions);
    funcions = nullptr;
    // The ODBC 3 bitmap takes 250 entries: the buffer must hold them all.
    ASSERT_EQ(1, DonaFuncionsODBC(bd, 0, SQL_API_ODBC3_ALL_FUNCTIONS, &funcions));
    EXPECT_TRUE(SQL_FUNC_EXISTS(funcions, SQL_API_SQLFETCHSCROLL));
    free(funcions);
    AlliberaBDODBC(bd);
}

TEST_F(Connexions, TransactionsCommitOrRollBackAndSwitchAutoCommitOnAgain)
{
    BD_ODBC *bd = ObreFont(CreaFontDades());
    ASSERT_NE(nullptr, bd);
    KxGravadoraBuida();
    // The transaction functions return 0 on success and 1 on failure.
    ASSERT_EQ(0, IniciaTransaccioODBC(bd, 0));
    Consulta(bd, 0, 0, "insert into t values(3,'tres')");
    ASSERT_EQ(0, AcabaTransaccioODBC(bd, 0, SQL_ROLLBACK));
    // The inserted row is gone after the rollback, so the count is back at 2.
    EXPECT_EQ("2", Consulta(bd, 0, 0, "select count(*) from t"));
    SQLUINTEGER auto_commit = 99;
    SQLGetConnectAttr(bd->Connexio[0].hdbc, SQL_ATTR_AUTOCOMMIT, &auto_commit, 0, nullptr);
    EXPECT_EQ(static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_ON), auto_commit);
    ASSERT_EQ(0, IniciaTransaccioODBC(bd, 0));
    Consulta(bd, 0, 0, "insert into t values(3,'tres')");
    ASSERT_EQ(0, AcabaTransaccioODBC(bd, 0, SQL_COMMIT));
    EXPECT_TRUE(Caixes().empty());
    AlliberaBDODBC(bd);
    bd = nullptr;
    int codi = -1;
    // Read by a separate process once the object is released, so the third row is seen only if the
    // commit reached the file.
    EXPECT_EQ("3\n",
              Executa({"sqlite3", (dir / "dades" / "prova.db").string(), "select count(*) from t"}, &codi));
    EXPECT_EQ(1, IniciaTransaccioODBC(nullptr, 0));
    EXPECT_EQ(1, AcabaTransaccioODBC(nullptr, 0, SQL_COMMIT));
}

TEST_F(Connexions, NamesOfTheSource)
{
    BD_ODBC *bd = ObreFont(CreaFontDades());
    ASSERT_NE(nullptr, bd);
    KxGravadoraBuida();
    char nom[MIDA_CAMI];
    // The single name needs exactly one connection and one query, and there is no query yet. On
    // this failure the reason is written into the name buffer and no box is shown.
    EXPECT_EQ(1, DonaNomFontUnicaODBC(nom, bd));
    EXPECT_EQ(Msg(msg_general::Encara_no_implementat) + " --> [Num_Connec!=1 || NConsultesSQL!=1]", nom);
    ASSERT_EQ(1, PreparaConsultaODBC(bd, 0));
    EXPECT_EQ(0, DonaNomFontUnicaODBC(nom, bd));
    EXPECT_EQ(W(dir / "dades" / "font.dsn"), nom);
    // A ".dsn" name made of blanks counts as empty, and without a database name either there is
    // nothing to return.
    strcpy(bd->Connexio[0].szNomFitxerDSN, "  ");
    EXPECT_EQ(1, DonaNomFontUnicaODBC(nom, bd));
    EXPECT_EQ(Msg(msg_general::Encara_no_implementat) + " --> !DSN && [DB_Nom==NULL && szNomFitxerDSN==\"\"]", nom);
    // Allocated with strdup because the release of the object frees it.
    bd->Connexio[0].DB_Nom = strdup("base");
    EXPECT_EQ(0, DonaNomFontUnicaODBC(nom, bd));
    EXPECT_STREQ("base", nom);
    bd->Connexio[0].szNomFitxerDSN[0] = '\0';
    // With an empty ".dsn" name, DonaNomBDODBC falls back to the database name too.
    EXPECT_STREQ("base", DonaNomBDODBC(bd));
    EXPECT_EQ(1, DonaNomFontUnicaODBC(nullptr, bd));
    EXPECT_TRUE(Caixes().empty());
    AlliberaBDODBC(bd);

    EXPECT_STREQ("", DonaNomBDODBC(nullptr));
    EXPECT_EQ((std::vector<std::string>{"DataBase name not found"}), Caixes());
}

TEST_F(Connexions, WithoutAFileTheDriverManagersDefaultDataSourceIsUsed)
{
    CreaFontDades();
    // The path is absolute because without a ".dsn" there is no folder to resolve it against.
    EscriuOdbcIni("[Default]\nDriver=SQLite3\nDatabase=" + (dir / "dades" / "prova.db").string() +
                  "\nNoCreat=1\n");
    BD_ODBC *bd = nullptr;
    // Here success is 1, the opposite of ObreFontDadesODBC.
    ASSERT_EQ(1, ObreFontDadesODBCSenseFitxer(&bd));
    ASSERT_NE(nullptr, bd->Connexio[0].DB_Nom);
    // The database name is present but empty, which tells this connection apart from one through a
    // ".dsn", where it is not needed.
    EXPECT_STREQ("", bd->Connexio[0].DB_Nom);
    EXPECT_STREQ("", bd->Connexio[0].szNomFitxerDSN);
    EXPECT_EQ("2", Consulta(bd, 0, 0, "select count(*) from t"));
    AlliberaBDODBC(bd);
}

TEST_F(Connexions, WithoutAFileNorADefaultDataSourceTheObjectIsKeptForTheCaller)
{
    BD_ODBC *bd = nullptr;
    // Failure is 0 and the object is not released, unlike in ObreFontDadesODBC, so the caller has
    // to do it even then.
    EXPECT_EQ(0, ObreFontDadesODBCSenseFitxer(&bd));
    ASSERT_NE(nullptr, bd); // kept for the caller
    EXPECT_TRUE(HiHaCaixaQueConte("IM002 -> ")) << ::testing::PrintToString(Caixes());
    AlliberaBDODBC(bd);
}

// The Access driver of Windows Vista and 7 wants the driver manager's own cursors; the test
// names a SQLite driver so to make the driver manager load its cursor library.
TEST_F(Connexions, OnWindows7AnAccessDriverGetsTheDriverManagersCursors)
{
    // Both entries lead to SQLite; the second differs in having "Access" in its name, which is
    // what the choice of cursors looks at.
    EscriuOdbcinst(DriverSQLite("SQLite3", "2", "*.db") + DriverSQLite("SQLite3 Access", "2", "*.mdb"));
    fs::path dsn = CreaFontDades();
    Escriu(dsn, "[ODBC]\nDRIVER={SQLite3 Access}\nDatabase=prova.db\n");
    struct VERSIO
    {
        const char *windows;
        SQLULEN cursors;
    };
    // Versions 6.0 and 6.1 get the driver manager's cursors; one newer (10.0) and one older (5.1)
    // keep SQL_CUR_USE_IF_NEEDED with the same driver.
    for (const VERSIO &v :
         {VERSIO{"6.1.7601", SQL_CUR_USE_ODBC}, VERSIO{"6.0.6002", SQL_CUR_USE_ODBC},
          VERSIO{"10.0.19045", SQL_CUR_USE_IF_NEEDED}, VERSIO{"5.1.2600", SQL_CUR_USE_IF_NEEDED}})
    {
        // Set before the opening, because the cursor choice has to be made before the connection
        // is established.
        setenv("KX_WINDOWS_VERSION", v.windows, 1);
        BD_ODBC *bd = ObreFont(dsn);
        ASSERT_NE(nullptr, bd) << v.windows;
        SQLULEN cursors = 99;
        SQLGetConnectAttr(bd->Connexio[0].hdbc, SQL_ATTR_ODBC_CURSORS, &cursors, 0, nullptr);
        EXPECT_EQ(v.cursors, cursors) << v.windows;
        AlliberaBDODBC(bd);
    }
    // The variable belongs to the whole process and would otherwise change the version seen by
    // later tests.
    unsetenv("KX_WINDOWS_VERSION");
}
} // namespace
} // namespace kxodbc
