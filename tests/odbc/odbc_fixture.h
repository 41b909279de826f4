// Common ground of the ODBC tests: the real driver manager with a configuration of its own (an
// odbcinst.ini that declares the SQLite ODBC driver by its library path, and an odbc.ini), SQLite
// databases built with the sqlite3 tool, the real general message tables in English, the box and
// dialog recorder, and a private folder that also holds the library's temporary folder.
//
// The driver manager reads ODBCSYSINI once per process, so the configuration folder depends on
// the process only; its files are written again for every test. It also keeps the answers of
// its configuration look-ups for a while: each test case runs in a process of its own (as CTest
// runs them), and no test changes the configuration after its first connection.
#pragma once

#include "kx_test_records.h"

#include "general/charsets.h"
#include "general/ini_cache.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "odbc/odbc_c.h"
#include "odbc/odbc_sql.h"
#include "odbc/odbc_texts.h"
#include "odbc/sql_fetch.h"
#include "win32/dialogs.h"
#include "win32/paths.h"
#include "win32/ui.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "kx_test_process.h"

namespace kxodbc
{
namespace fs = std::filesystem;

inline fs::path BaseTemporal()
{
    const char *arrel = getenv("KX_TEST_TMP");
    return arrel && *arrel ? fs::path(arrel) : fs::temp_directory_path();
}

// The library of the SQLite 3 ODBC driver, wherever the multiarch folder puts it.
inline std::string LlibreriaDriverSQLite()
{
    for (const char *carpeta : {"/usr/lib", "/usr/local/lib"})
    {
        std::error_code ec;
        for (const fs::directory_entry &e : fs::directory_iterator(carpeta, ec))
        {
            fs::path candidat = e.path() / "odbc" / "libsqlite3odbc.so";
            if (fs::exists(candidat)) return candidat.string();
        }
        if (fs::exists(fs::path(carpeta) / "odbc" / "libsqlite3odbc.so"))
            return (fs::path(carpeta) / "odbc" / "libsqlite3odbc.so").string();
    }
    return "";
}

class OdbcTest : public ::testing::Test
{
  protected:
    fs::path dir;
    fs::path config;
    std::string driver;
    std::string cwd_inicial;

    void SetUp() override
    {
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string nom = std::string("kx_odbc_") + std::to_string(getpid()) + "_" + info->test_suite_name() +
                          "_" + info->name();
        for (char &c : nom)
            if (c == '/') c = '_';
        dir = BaseTemporal() / nom;
        config = BaseTemporal() / ("kx_odbc_config_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "tmp");
        fs::create_directories(config);
        driver = LlibreriaDriverSQLite();
        ASSERT_FALSE(driver.empty()) << "the SQLite ODBC driver (libsqliteodbc) is not installed";
        setenv("ODBCSYSINI", config.c_str(), 1);
        setenv("ODBCINSTINI", "odbcinst.ini", 1);
        setenv("ODBCINI", (config / "odbc.ini").c_str(), 1);
        EscriuOdbcinst(DriverSQLite("SQLite3", "2", "*.db,*.sqlite3"));
        EscriuOdbcIni("");
        cwd_inicial = fs::current_path().string();

        KxReiniciaUnitats();
        KxReiniciaDialegs();
        ReiniciaCacheINI();
        ReiniciaMissatges();
        ReiniciaCaixesMissatge();
        ReiniciaEstatBiblioteca();
        ReiniciaTaulesJocCaracters();
        ReiniciaAvisCursorODBC();
        ReiniciaObreTaulaODBC();
        ReiniciaFilesODBC();
        ReiniciaTriaTaula_o_SQL();
        KxGravadoraInicia();
        std::string programa = KxRutaAWindows(KX_DATA_DIR "/kx_test.exe");
        ASSERT_EQ(0, IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2));
        FixaDirectoriTemporal(W(dir / "tmp").c_str());
        KxGravadoraBuida();
    }

    void TearDown() override
    {
        fs::current_path(cwd_inicial);
        OblidaDirectoriTemporal();
        FinalitzaStb();
        ReiniciaCacheINI();
        ReiniciaCaixesMissatge();
        ReiniciaEstatBiblioteca();
        ReiniciaAvisCursorODBC();
        ReiniciaObreTaulaODBC();
        ReiniciaFilesODBC();
        ReiniciaTriaTaula_o_SQL();
        KxReiniciaDialegs();
        KxGravadoraBuida();
        KxReiniciaUnitats();
        fs::remove_all(dir);
        fs::remove_all(config);
    }

    // A section of odbcinst.ini that declares the SQLite driver under a name of our choice.
    std::string DriverSQLite(const std::string &nom, const std::string &us,
                             const std::string &extensions) const
    {
        std::string s = "[" + nom + "]\nDescription=SQLite3 ODBC Driver\nDriver=" + driver + "\n";
        if (!us.empty()) s += "FileUsage=" + us + "\n";
        if (!extensions.empty()) s += "FileExtns=" + extensions + "\n";
        return s + "APILevel=1\n";
    }
    void EscriuOdbcinst(const std::string &contingut) const
    {
        EscriuConfig(config / "odbcinst.ini", contingut);
    }
    void EscriuOdbcIni(const std::string &contingut) const { EscriuConfig(config / "odbc.ini", contingut); }
    // The driver manager keeps what it read of a file until its time stamp changes: every write
    // gets a time of its own.
    static void EscriuConfig(const fs::path &p, const std::string &contingut)
    {
        static int vegada = 0;
        Escriu(p, contingut);
        fs::last_write_time(p, fs::file_time_type::clock::now() + std::chrono::seconds(2 * ++vegada));
    }

    // Windows form of a path, as the library takes it.
    static std::string W(const fs::path &p) { return KxRutaAWindows(fs::absolute(p).string()); }

    static std::string Llegeix(const fs::path &p) { return KxLlegeixFitxerProva(p); }
    static void Escriu(const fs::path &p, const std::string &s) { std::ofstream(p, std::ios::binary) << s; }

    // Runs a command (an argument vector, no shell); its standard output, and the exit code.
    static std::string Executa(const std::vector<std::string> &args, int *codi = nullptr)
    {
        return KxExecutaOrdreProva(args, codi);
    }

    // A database built by the sqlite3 tool from SQL.
    static void CreaBaseDades(const fs::path &cami, const std::string &sql)
    {
        int codi = -1;
        Executa({"sqlite3", cami.string(), sql}, &codi);
        ASSERT_EQ(0, codi) << sql;
    }

    // A database with one small table t, and a ".dsn" beside it naming it by a relative path.
    fs::path CreaFontDades(const std::string &nom_dsn = "font.dsn")
    {
        fs::create_directories(dir / "dades");
        CreaBaseDades(dir / "dades" / "prova.db",
                      "create table t(id integer primary key, nom varchar(20));"
                      "insert into t values(1,'u');insert into t values(2,'dos');");
        fs::path dsn = dir / "dades" / nom_dsn;
        Escriu(dsn, "[ODBC]\nDriver={SQLite3}\nDatabase=prova.db\nNoCreat=1\n");
        return dsn;
    }

    // A data source opened through a ".dsn" (asserts it opened).
    BD_ODBC *ObreFont(const fs::path &dsn)
    {
        BD_ODBC *bd = nullptr;
        EXPECT_EQ(0, ObreFontDadesODBC(&bd, W(dsn).c_str(), nullptr, nullptr, nullptr, 0, nullptr));
        return bd;
    }

    // Runs SQL on a statement of the data source; the first column of the first row as text.
    static std::string Consulta(BD_ODBC *bd, uint16_t i_con, uint16_t i_sent, const char *sql)
    {
        SQLHSTMT s = bd->Connexio[i_con].hstmt[i_sent];
        std::string resultat;
        if (!SQL_SUCCEEDED(SQLExecDirect(s, reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql)), SQL_NTS)))
            return "<error>";
        char valor[256] = {0};
        SQLLEN l = 0;
        if (SQLFetch(s) == SQL_SUCCESS &&
            SQL_SUCCEEDED(SQLGetData(s, 1, SQL_C_CHAR, valor, sizeof valor, &l)))
            resultat = l > 0 ? valor : "";
        SQLFreeStmt(s, SQL_CLOSE);
        return resultat;
    }

    static std::vector<std::string> Caixes() { return KxTextsCaixesProva(); }
    static bool HiHaCaixa(const std::string &text)
    {
        for (const std::string &t : Caixes())
            if (t == text) return true;
        return false;
    }
    static bool HiHaCaixaQueConte(const std::string &part)
    {
        for (const std::string &t : Caixes())
            if (t.find(part) != std::string::npos) return true;
        return false;
    }
    // The text of message `n` as the tables give it.
    static std::string Msg(uint16_t n) { return DonaTextMissatge(n); }
    // Message n filled with one or two text arguments.
    static std::string MsgS(uint16_t n, const std::string &a, const std::string &b = "")
    {
        return FormataMissatge(n, a, b);
    }
    // The files left in the library's temporary folder.
    size_t FitxersTemporals() const
    {
        size_t n = 0;
        for (const fs::directory_entry &e : fs::directory_iterator(dir / "tmp"))
        {
            (void)e;
            n++;
        }
        return n;
    }
};
} // namespace kxodbc
