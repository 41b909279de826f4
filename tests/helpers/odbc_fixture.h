// Common ground of the ODBC tests: the shared ground of helpers/message_fixture.h with the
// dialog recorder and the ODBC units reset, the real driver manager with the SQLite ODBC driver
// and configuration of helpers/odbc_source.h, SQLite databases built with the sqlite3 tool, and a
// small data source.
#pragma once

#include "helpers/message_fixture.h"
#include "helpers/odbc_source.h"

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
#include "odbc/sql_text_hook.h"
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

namespace kxodbc
{
namespace fs = std::filesystem;

class OdbcTest : public kxsuport::ProvaAmbMissatges, protected kxsuport::FontsODBCProva
{
  protected:
    std::string cwd_inicial;

    OdbcTest() : ProvaAmbMissatges({"kx_odbc_"}) {}
    explicit OdbcTest(const kxsuport::ENTORN_PROVA &entorn) : ProvaAmbMissatges(entorn) {}

    void PreparaEntornProva() override
    {
        ASSERT_TRUE(PreparaFontsODBC()) << "the SQLite ODBC driver (libsqliteodbc) is not installed";
        cwd_inicial = fs::current_path().string();
    }
    void ReiniciaEstatProva() override
    {
        KxReiniciaDialegs();
        ReiniciaCacheINI();
        ReiniciaEstatBiblioteca();
        ReiniciaAvisCursorODBC();
        ReiniciaObreTaulaODBC();
        ReiniciaFilesODBC();
        ReiniciaTriaTaula_o_SQL();
        ReiniciaGanxoTextSQLODBC();
    }

    void TearDown() override
    {
        if (!cwd_inicial.empty()) fs::current_path(cwd_inicial);
        ProvaAmbMissatges::TearDown();
        TreuFontsODBC();
    }

    // A database built by the sqlite3 tool from SQL.
    static void CreaBaseDades(const fs::path &cami, const std::string &sql)
    {
        kxsuport::CreaBaseDadesSQLite(cami, sql);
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
