// Databases for the SQL tests, built with the sqlite3 tool: a typed table with NULLs, accented
// values and long text, an empty table and a table of more rows than a rowset; and the rows as
// the library reads them, as isql and as sqlite3 print them.
#pragma once

#include "helpers/odbc_fixture.h"

#include <string>
#include <vector>

namespace kxodbc
{
class SqlTest : public OdbcTest
{
  protected:
    fs::path db;

    // The database beside a ".dsn" that names it; the ".dsn" path.
    fs::path CreaBaseProva()
    {
        fs::create_directories(dir / "dades");
        db = dir / "dades" / "prova.db";
        CreaBaseDades(
            db, "create table tipus(id integer primary key, nom varchar(20), import numeric(10,2), "
                "alt double, data date, nota text, foto blob);"
                "insert into tipus values(1,'Lleida',12.5,1.25,'2004-07-31','curt',x'00ff');"
                "insert into tipus values(2,'Girona \xC3\xA0',null,null,null,null,null);"
                "insert into tipus values(3,'\xC3\x80ger',7,0.5,'1999-12-31',"
                "replace(hex(zeroblob(1500)),'00','ab'),null);"
                "insert into tipus values(4,null,-3.75,2,'2020-02-29','Castell\xC3\xB3 i \xE2\x82\xAC',null);"
                "create table buida(a integer, b varchar(5));"
                "create table moltes(n integer, t varchar(8));"
                "with recursive c(x) as (select 1 union all select x+1 from c where x<250) "
                "insert into moltes select x, 'fila'||x from c;");
        fs::path dsn = dir / "dades" / "prova.dsn";
        Escriu(dsn, "[ODBC]\nDriver={SQLite3}\nDatabase=prova.db\n");
        // isql reads the same database through a data source name of the configuration.
        EscriuOdbcIni("[prova]\nDriver=SQLite3\nDatabase=" + db.string() + "\n");
        return dsn;
    }

    // A source opened on the test database, the notice of a driver not tested with the suite
    // taken away.
    BD_ODBC *ObreProva()
    {
        BD_ODBC *bd = ObreFont(CreaBaseProva());
        KxGravadoraBuida();
        return bd;
    }

    // The rows held for a result description as the lines "v|v|..." of its known fields
    // (Windows-1252 texts).
    static std::vector<std::string> Files(const TAULA_ODBC *t, char **fila, uint32_t n)
    {
        std::vector<std::string> linies;
        for (uint32_t r = 0; r < n; r++)
        {
            std::string l;
            bool primer = true;
            for (uint32_t i = 0; i < t->ncamps; i++)
            {
                if (!EsTipusCampODBCConegut(t, i)) continue;
                if (!primer) l += "|";
                primer = false;
                l += fila[r] + t->Camp[i].BytesAcumulatsDisplay_SizeAmbBarra0iNomesVisibles;
            }
            linies.push_back(l);
        }
        return linies;
    }
    static std::vector<std::string> Files(const CONSULTA_SQL &q)
    {
        return Files(q.taula_odbc, q.fila, q.NFilesLlegides);
    }

    // Lines of a text.
    static std::vector<std::string> Linies(const std::string &text)
    {
        std::vector<std::string> v;
        size_t i = 0;
        while (i < text.size())
        {
            size_t j = text.find('\n', i);
            if (j == std::string::npos) j = text.size();
            v.push_back(text.substr(i, j - i));
            i = j + 1;
        }
        return v;
    }

    // What isql prints for a statement, one line per row, fields joined by '|' (UTF-8).
    std::vector<std::string> Isql(const std::string &sql)
    {
        fs::path f = dir / "isql.sql";
        Escriu(f, sql + "\n");
        int codi = -1;
        std::string sortida = Executa({"/bin/sh", "-c", "isql -b -d'|' prova < '" + f.string() + "'"}, &codi);
        EXPECT_EQ(0, codi) << sortida;
        return Linies(sortida);
    }

    // What sqlite3 prints (UTF-8).
    std::vector<std::string> Sqlite(const std::string &sql)
    {
        return Linies(Executa({"sqlite3", "-separator", "|", db.string(), sql}));
    }

    // Windows-1252 lines in UTF-8, converted by iconv.
    std::vector<std::string> AUTF8(const std::vector<std::string> &linies)
    {
        fs::path f = dir / "files1252.txt";
        std::string text;
        for (const std::string &l : linies)
            text += l + "\n";
        Escriu(f, text);
        int codi = -1;
        std::string sortida = Executa({"iconv", "-f", "WINDOWS-1252", "-t", "UTF-8", f.string()}, &codi);
        EXPECT_EQ(0, codi);
        return Linies(sortida);
    }
};
} // namespace kxodbc
