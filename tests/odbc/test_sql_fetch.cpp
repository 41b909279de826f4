// Fetching rows: the row layout, each reader's rows against isql and sqlite3 (accented bytes
// through iconv), NULLs, real widths, the orientation codes and the re-read of a short rowset,
// rows beyond a capacity, fetches that keep failing, and the refusals.
#include "../img/alloc_failures.h"
#include "messages/general.h"
#include "sql_fixture.h"

namespace kxodbc
{
namespace
{
class FilesSQL : public SqlTest
{
  protected:
    BD_ODBC *bd = nullptr;

    void SetUp() override
    {
        SqlTest::SetUp();
        bd = ObreProva();
        ASSERT_NE(nullptr, bd);
    }

    void TearDown() override
    {
        AlliberaBDODBC(bd);
        SqlTest::TearDown();
    }

    // Query 0 opened on a statement; asserts it opened.
    SQLHSTMT Obre(const char *sql)
    {
        SQLHSTMT h = ObreTaulaOSelectODBC(bd, 0, 0, 0, sql, nullptr, 0);
        EXPECT_NE(nullptr, h) << sql;
        return h;
    }
    TAULA_ODBC *Resultat() { return bd->ConsultaSQL[0].taula_odbc; }
    CONSULTA_SQL &Q() { return bd->ConsultaSQL[0]; }

    static int32_t Indicador(const char *fila, uint32_t T, uint32_t k)
    {
        int32_t v;
        memcpy(&v, fila + T + 4 * k, sizeof v);
        return v;
    }

    // Every row of a statement by each of the three readers, as UTF-8 lines.
    std::vector<std::vector<std::string>> PelsTresLectors(const char *sql, uint32_t files_bloc)
    {
        std::vector<std::vector<std::string>> r;
        SQLHSTMT h = Obre(sql);
        EXPECT_EQ(0, ComptaRegistresConsultaODBC(bd, 0, 0));
        uint32_t n = Resultat()->nregistres;
        EXPECT_EQ(1, LlegeixFilesODBC(h, Resultat(), &Q().fila, n, SQL_FETCH_NEXT, 0, &Q().NFilesLlegides,
                                      &Q().EstatFila, &Q().BytesTextFila));
        r.push_back(AUTF8(Files(Q())));

        h = Obre(sql);
        EXPECT_EQ(1, CarregaTotesFilesODBC(h, Resultat(), &Q().fila, n, files_bloc, &Q().NFilesLlegides,
                                           &Q().BytesTextFila));
        r.push_back(AUTF8(Files(Q())));

        h = Obre(sql);
        EXPECT_EQ(
            0, CarregaFilesUnaAUnaODBC(h, Resultat(), &Q().fila, &Q().NFilesLlegides, &Q().BytesTextFila, 0));
        r.push_back(AUTF8(Files(Q())));
        return r;
    }
};

TEST_F(FilesSQL, EachReaderGivesWhatIsqlAndSqlite3Print)
{
    const char *curt = "SELECT id, nom, import, alt, data FROM tipus";
    std::vector<std::string> isql = Isql(curt);
    ASSERT_EQ(4u, isql.size());
    for (const auto &files : PelsTresLectors(curt, 3))
        EXPECT_EQ(isql, files);
    // Long text and accents against sqlite3 (isql cuts long values).
    const char *llarg = "SELECT nom, nota FROM tipus";
    std::vector<std::string> sqlite = Sqlite(llarg);
    EXPECT_EQ(3000u, sqlite[2].size() - sqlite[2].find('|') - 1);
    for (const auto &files : PelsTresLectors(llarg, 2))
        EXPECT_EQ(sqlite, files);
    // More rows than a rowset.
    const char *moltes = "SELECT n, t FROM moltes";
    std::vector<std::string> totes = Isql(moltes);
    ASSERT_EQ(250u, totes.size());
    for (const auto &files : PelsTresLectors(moltes, 16))
        EXPECT_EQ(totes, files);
    // The library's bytes are Windows-1252.
    Obre("SELECT nom, nota FROM tipus WHERE id IN (2, 3, 4) ORDER BY id");
    ASSERT_EQ(1, LlegeixFilesODBC(bd->Connexio[0].hstmt[0], Resultat(), &Q().fila, 3, SQL_FETCH_NEXT, 0,
                                  &Q().NFilesLlegides, nullptr, nullptr));
    std::vector<std::string> b = Files(Q());
    EXPECT_EQ("Girona \xE0|", b[0]);
    EXPECT_EQ("\xC0ger", b[1].substr(0, 4));
    EXPECT_EQ("|Castell\xF3 i \x80", b[2]);
    EXPECT_EQ(8u, Resultat()->Camp[0].AmpladaReal); // "Girona à": eight bytes, not nine
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(FilesSQL, RowLayoutNullsAndRealWidths)
{
    SQLHSTMT h = Obre("SELECT id, foto, nom FROM tipus ORDER BY id");
    TAULA_ODBC *t = Resultat();
    const uint32_t ds_id = t->Camp[0].Display_Size, ds_nom = t->Camp[2].Display_Size;
    EXPECT_EQ(20u, ds_nom);
    uint32_t T = 0;
    ASSERT_EQ(
        1, LlegeixFilesODBC(h, t, &Q().fila, 4, SQL_FETCH_NEXT, 0, &Q().NFilesLlegides, &Q().EstatFila, &T));
    // The binary column has no room; the text of nom follows id's and its indicator id's.
    EXPECT_EQ(ds_id + 1 + ds_nom + 1, T);
    EXPECT_EQ(ds_id + 1, t->Camp[2].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles);
    ASSERT_EQ(4u, Q().NFilesLlegides);
    for (uint32_t r = 1; r < 4; r++)
        EXPECT_EQ(Q().fila[0] + r * (T + 8), Q().fila[r]);
    EXPECT_STREQ("Lleida", Q().fila[0] + ds_id + 1);
    EXPECT_EQ(1, Indicador(Q().fila[0], T, 0));
    EXPECT_EQ(6, Indicador(Q().fila[0], T, 1));
    // NULL: an empty text; the real width does not move.
    EXPECT_STREQ("", Q().fila[3] + ds_id + 1);
    EXPECT_EQ(SQL_NULL_DATA, Indicador(Q().fila[3], T, 1));
    EXPECT_EQ(8u, t->Camp[2].AmpladaReal);
    EXPECT_EQ(1u, t->Camp[0].AmpladaReal);
    // Packed offsets by real widths.
    EXPECT_EQ(1u, t->Camp[1].BytesAcumulats);
    EXPECT_EQ(1u, t->Camp[2].BytesAcumulats);
    EXPECT_EQ(2u, t->Camp[2].BytesAcumulats2);
    ASSERT_NE(nullptr, Q().EstatFila);
    for (uint32_t r = 0; r < 4; r++)
        EXPECT_EQ(SQL_ROW_SUCCESS, Q().EstatFila[r]);
}

TEST_F(FilesSQL, ValuesLongerThanTheirColumnComeBackWhole)
{
    // SQLite keeps whatever a column is given: values far longer than the declared width, one of
    // them longer than a piece of SQLGetData, with accents across a piece's end.
    CreaBaseDades(db, "create table curta(id integer, v varchar(10), w varchar(4));"
                      "insert into curta values(1,'abc','x');"
                      "insert into curta values(2,'abcdefghijkl','y');"
                      "insert into curta values(3,replace(hex(zeroblob(3000)),'00','\xC3\xA0z'),"
                      "'\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9');"
                      "insert into curta values(4,null,'');");
    const char *sql = "SELECT id, v, w FROM curta ORDER BY id";
    std::vector<std::string> sqlite = Sqlite(sql);
    ASSERT_EQ(4u, sqlite.size());
    EXPECT_EQ(1 + 1 + 9000 + 1 + 10u, sqlite[2].size());
    for (uint32_t bloc : {1u, 3u})
        for (const auto &files : PelsTresLectors(sql, bloc))
            EXPECT_EQ(sqlite, files) << "rowsets of " << bloc;

    // The layout and the widths follow the longest values.
    SQLHSTMT h = Obre(sql);
    uint32_t T = 0;
    ASSERT_EQ(1, LlegeixFilesODBC(h, Resultat(), &Q().fila, 4, SQL_FETCH_NEXT, 0, &Q().NFilesLlegides,
                                  nullptr, &T));
    const TAULA_ODBC *t = Resultat();
    EXPECT_EQ(6000u, t->Camp[1].Display_Size);
    EXPECT_EQ(6000u, t->Camp[1].AmpladaReal);
    EXPECT_EQ(5u, t->Camp[2].Display_Size);
    EXPECT_EQ(t->Camp[0].Display_Size + 1 + 6000 + 1 + 5 + 1, T);
    EXPECT_EQ(12, Indicador(Q().fila[1], T, 1));
    EXPECT_EQ(6000, Indicador(Q().fila[2], T, 1));
    EXPECT_EQ(SQL_NULL_DATA, Indicador(Q().fila[3], T, 1));
    EXPECT_STREQ("abcdefghijkl", Q().fila[1] + t->Camp[1].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles);
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

TEST_F(FilesSQL, OrientationsAndTheReReadOfAShortRowset)
{
    SQLHSTMT h = Obre("SELECT n FROM moltes WHERE n <= 25 ORDER BY n");
    auto llegeix = [&](uint16_t codi, int32_t desplacament, uint32_t files = 10)
    {
        int r = LlegeixFilesODBC(h, Resultat(), &Q().fila, files, codi, desplacament, &Q().NFilesLlegides,
                                 &Q().EstatFila, nullptr);
        std::vector<std::string> f = Files(Q());
        return std::make_pair(r, f.empty() ? std::string() : f.front() + ".." + f.back());
    };
    EXPECT_EQ(std::make_pair(1, std::string("1..10")), llegeix(SQL_FETCH_NEXT, 0));
    EXPECT_EQ(std::make_pair(1, std::string("11..20")), llegeix(SQL_FETCH_NEXT, 0));
    // Five remain: the last ten are read instead.
    EXPECT_EQ(std::make_pair(1, std::string("16..25")), llegeix(SQL_FETCH_NEXT, 0));
    EXPECT_EQ(10u, Q().NFilesLlegides);
    EXPECT_EQ(std::make_pair(1, std::string("21..25")), llegeix(SQL_FETCH_ABSOLUTE, 21));
    EXPECT_EQ(5u, Q().NFilesLlegides);
    EXPECT_EQ(std::make_pair(1, std::string("1..10")), llegeix(CODI_FILES_PRIMERES_ODBC, 0));
    EXPECT_EQ(std::make_pair(1, std::string("16..25")), llegeix(SQL_FETCH_LAST, 0));
    EXPECT_TRUE(Caixes().empty());

    // Moves of rowsets of any size keep their ODBC meaning: relative to the current rowset's
    // first row, a previous rowset that begins before the first row is the first rowset.
    EXPECT_EQ(std::make_pair(1, std::string("6..15")), llegeix(SQL_FETCH_ABSOLUTE, 6));
    EXPECT_EQ(std::make_pair(1, std::string("9..18")), llegeix(SQL_FETCH_RELATIVE, 3));
    EXPECT_EQ(std::make_pair(1, std::string("4..8")), llegeix(SQL_FETCH_PRIOR, 0, 5));
    EXPECT_EQ(std::make_pair(1, std::string("1..10")), llegeix(SQL_FETCH_PRIOR, 0));
    EXPECT_EQ(std::make_pair(1, std::string("11..20")), llegeix(SQL_FETCH_NEXT, 0));
    EXPECT_EQ(std::make_pair(1, std::string("19..25")), llegeix(SQL_FETCH_ABSOLUTE, -7, 7));
    EXPECT_EQ(std::make_pair(1, std::string("1..10")), llegeix(SQL_FETCH_RELATIVE, -18));
    EXPECT_TRUE(Caixes().empty());

    // A previous rowset that the result cannot fill (more rows asked than it holds): the first
    // rowset is read again instead, whole.
    EXPECT_EQ(std::make_pair(1, std::string("21..25")), llegeix(SQL_FETCH_ABSOLUTE, 21, 30));
    EXPECT_EQ(std::make_pair(1, std::string("1..25")), llegeix(SQL_FETCH_PRIOR, 0, 30));
    EXPECT_EQ(25u, Q().NFilesLlegides);
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(std::make_pair(1, std::string("16..25")), llegeix(SQL_FETCH_LAST, 0));

    // At the end: code 99 is success with no rows and the previous rows stay; code 1 an error.
    EXPECT_EQ(1, llegeix(CODI_FILES_SEGUENTS_ODBC, 0).first);
    EXPECT_EQ(0u, Q().NFilesLlegides);
    EXPECT_STREQ("16", Q().fila[0]);
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(0, llegeix(SQL_FETCH_NEXT, 0).first);
    EXPECT_EQ((std::vector<std::string>{"SQL_NO_DATA\n"}), Caixes());
    EXPECT_STREQ("16", Q().fila[0]);
}

TEST_F(FilesSQL, AKeptBlockIsReusedAndGrows)
{
    SQLHSTMT h = Obre("SELECT n, t FROM moltes ORDER BY n");
    char **fila = nullptr;
    uint32_t mida = 0, n = 0, T = 0;
    ASSERT_EQ(1, CarregaFilesODBC(h, Resultat(), &fila, 4, SQL_FETCH_NEXT, 0, &n, nullptr, &T, 1, &mida));
    const uint32_t fila_bytes = T + 8;
    EXPECT_EQ(4 * fila_bytes, mida);
    EXPECT_EQ("1|fila1", Files(Resultat(), fila, n)[0]);
    char *bloc = fila[0];
    ASSERT_EQ(1,
              CarregaFilesODBC(h, Resultat(), &fila, 2, SQL_FETCH_NEXT, 0, &n, nullptr, nullptr, 1, &mida));
    EXPECT_EQ(bloc, fila[0]);
    EXPECT_EQ(4 * fila_bytes, mida); // it never shrinks
    EXPECT_EQ((std::vector<std::string>{"5|fila5", "6|fila6"}), Files(Resultat(), fila, n));
    ASSERT_EQ(1,
              CarregaFilesODBC(h, Resultat(), &fila, 8, SQL_FETCH_NEXT, 0, &n, nullptr, nullptr, 1, &mida));
    EXPECT_EQ(8 * fila_bytes, mida);
    EXPECT_EQ("14|fila14", Files(Resultat(), fila, n).back());
    free(fila[0]);
    free(fila);
}

TEST_F(FilesSQL, AllRowsStopAtTheCapacityAndSayWhatWasLeft)
{
    SQLHSTMT h = Obre("SELECT n FROM moltes ORDER BY n");
    ASSERT_EQ(1, CarregaTotesFilesODBC(h, Resultat(), &Q().fila, 200, 16, &Q().NFilesLlegides, nullptr));
    EXPECT_EQ(200u, Q().NFilesLlegides);
    EXPECT_EQ("200", Files(Q()).back());
    EXPECT_EQ((std::vector<std::string>{FormataMissatge(msg_general::Files_ODBC_no_llegides_u_u, 50u, 200u)}),
              Caixes());
    // The cursor stays open after the rowsets; the one-by-one reader closes it.
    h = Obre("SELECT n FROM moltes WHERE n < 4");
    KxGravadoraBuida();
    ASSERT_EQ(0, CarregaFilesUnaAUnaODBC(h, Resultat(), &Q().fila, &Q().NFilesLlegides, nullptr, 1));
    EXPECT_EQ(3u, Q().NFilesLlegides);
    EXPECT_EQ(SQL_SUCCESS,
              SQLExecDirect(h, reinterpret_cast<SQLCHAR *>(const_cast<char *>("SELECT 1")), SQL_NTS));
    SQLFreeStmt(h, SQL_CLOSE);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(FilesSQL, FetchesThatKeepFailingEndTheReading)
{
    SQLHSTMT h = Obre("SELECT n FROM moltes");
    SQLFreeStmt(h, SQL_CLOSE); // nothing left to fetch from: every fetch fails
    ASSERT_EQ(1, CarregaFilesUnaAUnaODBC(h, Resultat(), &Q().fila, &Q().NFilesLlegides, nullptr, 0));
    EXPECT_EQ(0u, Q().NFilesLlegides);
    std::vector<std::string> caixes = Caixes();
    ASSERT_EQ(4u, caixes.size());
    EXPECT_EQ(caixes[0], caixes[1]);
    EXPECT_EQ(caixes[1], caixes[2]);
    EXPECT_EQ(FormataMissatge(msg_general::Lectura_ODBC_aturada_u, 0u), caixes[3]);

    // The rowset reader keeps what it read before a failing fetch and says why it stopped.
    KxGravadoraBuida();
    h = Obre("SELECT n FROM moltes");
    SQLFreeStmt(h, SQL_CLOSE);
    EXPECT_EQ(1, CarregaTotesFilesODBC(h, Resultat(), &Q().fila, 10, 4, &Q().NFilesLlegides, nullptr));
    EXPECT_EQ(0u, Q().NFilesLlegides);
    EXPECT_EQ(1u, Caixes().size());
}

TEST_F(FilesSQL, RefusalsAndStatementsWithoutRows)
{
    SQLHSTMT h = Obre("SELECT n FROM moltes");
    uint32_t n = 7;
    EXPECT_EQ(0, LlegeixFilesODBC(h, Resultat(), &Q().fila, 0, SQL_FETCH_NEXT, 0, &n, nullptr, nullptr));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(0, CarregaTotesFilesODBC(h, Resultat(), &Q().fila, 10, 0, &n, nullptr));
    EXPECT_EQ(0, LlegeixFilesODBC(h, nullptr, &Q().fila, 1, SQL_FETCH_NEXT, 0, &n, nullptr, nullptr));
    char *qualsevol = nullptr;
    char **ocupada = &qualsevol;
    EXPECT_EQ(0, CarregaTotesFilesODBC(h, Resultat(), &ocupada, 10, 4, &n, nullptr));
    EXPECT_EQ(1, CarregaFilesUnaAUnaODBC(h, Resultat(), &ocupada, &n, nullptr, 0));
    TAULA_ODBC buida;
    memset(&buida, 0, sizeof buida);
    buida.tipus_taula = const_cast<char *>("SELECT");
    EXPECT_EQ(0, LlegeixFilesODBC(h, &buida, &Q().fila, 1, SQL_FETCH_NEXT, 0, &n, nullptr, nullptr));
    std::string interna = Msg(msg_general::Error_intern_objecte_ODBC);
    std::string files0 = FormataMissatge(msg_general::Files_bloc_ODBC_incorrectes_I64u, uint64_t{0});
    EXPECT_EQ((std::vector<std::string>{files0, files0, interna, interna, interna, interna}), Caixes());
    EXPECT_EQ("Incorrect number of rows for an ODBC rowset: 0.", files0);

    // An UPDATE has no rows to read: not an error.
    KxGravadoraBuida();
    h = Obre("UPDATE moltes SET t = 'y' WHERE n = 1");
    EXPECT_EQ(1, LlegeixFilesODBC(h, Resultat(), &Q().fila, 5, SQL_FETCH_NEXT, 0, &n, nullptr, nullptr));
    EXPECT_EQ(0u, n);
    EXPECT_EQ((std::vector<std::string>{FormataMissatge(msg_general::Sentencia_SQL_s_sense_files, "UPDATE")}),
              Caixes());
    // The same description read by the other readers (which take a missing kind as a SELECT).
    KxGravadoraBuida();
    EXPECT_EQ(1, CarregaTotesFilesODBC(h, Resultat(), &Q().fila, 5, 5, &n, nullptr));
    EXPECT_EQ(0, CarregaFilesUnaAUnaODBC(h, Resultat(), &Q().fila, &n, nullptr, 0));
    EXPECT_EQ(2u, Caixes().size());
}
TEST_F(FilesSQL, MemoryRunningOutDuringAFetchLosesNothingHeld)
{
    // Each allocation of a reading fails in turn: the reading either succeeds with every row or
    // says "Out of memory" and fails, and the rows held before stay as they were.
    const char *sql = "SELECT n, t FROM moltes WHERE n <= 12 ORDER BY n";
    for (int64_t k = 0;; k++)
    {
        SQLHSTMT h = Obre(sql);
        ASSERT_EQ(1, LlegeixFilesODBC(h, Resultat(), &Q().fila, 3, SQL_FETCH_NEXT, 0, &Q().NFilesLlegides,
                                      &Q().EstatFila, &Q().BytesTextFila));
        const std::vector<std::string> abans = Files(Q());
        KxGravadoraBuida();
        KxIniciaComptaAssignacions(k);
        int r = LlegeixFilesODBC(h, Resultat(), &Q().fila, 4, SQL_FETCH_NEXT, 0, &Q().NFilesLlegides,
                                 &Q().EstatFila, &Q().BytesTextFila);
        const int64_t n = KxAcabaComptaAssignacions();
        if (r == 1)
        {
            EXPECT_EQ((std::vector<std::string>{"4|fila4", "5|fila5", "6|fila6", "7|fila7"}), Files(Q()))
                << "failing allocation " << k;
            EXPECT_TRUE(Caixes().empty()) << k;
        }
        else
        {
            // The count says no row was read; the rows held are those of before.
            EXPECT_EQ((std::vector<std::string>{Msg(msg_general::No_mem)}), Caixes()) << k;
            EXPECT_EQ(abans, Files(Resultat(), Q().fila, 3)) << k;
        }
        if (k >= n)
        {
            EXPECT_EQ(1, r);
            break;
        }
    }

    // Every row at once, rowset by rowset: the same.
    for (int64_t k = 0;; k++)
    {
        SQLHSTMT h = Obre(sql);
        KxGravadoraBuida();
        KxIniciaComptaAssignacions(k);
        int r =
            CarregaTotesFilesODBC(h, Resultat(), &Q().fila, 12, 5, &Q().NFilesLlegides, &Q().BytesTextFila);
        const int64_t n = KxAcabaComptaAssignacions();
        if (r == 1)
            EXPECT_EQ(12u, Files(Q()).size()) << k;
        else
        {
            EXPECT_EQ((std::vector<std::string>{Msg(msg_general::No_mem)}), Caixes()) << k;
            EXPECT_EQ(nullptr, Q().fila) << k;
        }
        if (k >= n)
        {
            EXPECT_EQ(1, r);
            break;
        }
    }
}
} // namespace
} // namespace kxodbc
