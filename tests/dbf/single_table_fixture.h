// Trees of real DBF tables for the single-table tests: each table is written once as a DBF file
// and once into an SQLite database, so that the join that the sqlite3 tool runs over the same
// rows is the reference; the result is read back with python3-dbfread, its ".rel" with
// configparser.
#pragma once

#include "dbf_fixture.h"

#include "helpers/configparser.h"

#include "rel/single_table.h"
#include "odbc/associated_tables.h"

#include <map>

namespace kxdbf
{
// A table of the fixture: its fields and its rows as texts (numbers written right-aligned).
struct TAULA_PROVA
{
    std::string nom; // file name without extension; also the SQLite table's name
    std::vector<DEFINICIO_CAMP> camps;
    std::vector<std::vector<std::string>> files;
};

class TaulaUnicaTest : public DbfTest
{
  protected:
    TAULA_BD arrel{};
    std::string sql_taules;

    void TearDown() override
    {
        AlliberaTaulaBD(&arrel);
        DbfTest::TearDown();
    }

    // Writes the DBF file and keeps the SQL that loads the same rows.
    void EscriuTaulaProva(const TAULA_PROVA &t)
    {
        std::vector<std::string> registres;
        std::string sql = "create table " + t.nom + "(";
        for (size_t c = 0; c < t.camps.size(); c++)
            sql +=
                std::string(c ? "," : "") + t.camps[c].nom + (t.camps[c].tipus == 'N' ? " integer" : " text");
        sql += ");";
        for (const auto &f : t.files)
        {
            std::string r = " ";
            sql += "insert into " + t.nom + " values(";
            for (size_t c = 0; c < t.camps.size(); c++)
            {
                const DEFINICIO_CAMP &d = t.camps[c];
                r += d.tipus == 'N' ? Dreta(f[c], d.amplada) : Esquerra(f[c], d.amplada);
                sql += std::string(c ? "," : "") + (d.tipus == 'N' ? f[c] : "'" + f[c] + "'");
            }
            sql += ");";
            registres.push_back(r);
        }
        sql_taules += sql;
        EscriuTaulaDefinida((t.nom + ".dbf").c_str(), t.camps, registres);
    }

    BASE_DADES_XP *ObreProva(const std::string &nom)
    {
        return ObreDBF(Nom((nom + ".dbf").c_str()).c_str(), OBRE_DBF_SENSE_REL);
    }

    void Arrel(const std::string &nom, uint8_t relacio = RELACIO_1_1)
    {
        BASE_DADES_XP *bd = ObreProva(nom);
        ASSERT_NE(nullptr, bd);
        InicialitzaTaulaBD(&arrel, TAULA_BD_DBF, bd, relacio);
    }

    // Joins the table `nom` to field `camp` of `pare` by its field `clau`.
    TAULA_BD *Associa(TAULA_BD *pare, uint32_t camp, const std::string &nom, uint32_t clau, uint8_t relacio)
    {
        TAULA_BD nova;
        BASE_DADES_XP *bd = ObreProva(nom);
        EXPECT_NE(nullptr, bd);
        InicialitzaTaulaBD(&nova, TAULA_BD_DBF, bd, relacio);
        CAMP_BD_XP *c = &static_cast<BASE_DADES_XP *>(pare->taula)->Camp[camp];
        EXPECT_EQ(0, CreaAliesTaulaAssociada(&arrel, &nova, c, nullptr, nullptr, nullptr));
        EXPECT_EQ(0, AfegeixTaulaAssociadaCamp(&nova, clau, c, nullptr, nullptr));
        return &c->TaulaAssociada[c->NTaulesAssociades - 1];
    }

    // The rows of a query run by sqlite3 over the fixture's tables, '|' between values.
    std::string Sqlite(const std::string &consulta)
    {
        const fs::path db = dir / "referencia.db";
        fs::remove(db);
        int codi = -1;
        std::string s = Executa({"sqlite3", db.string(), sql_taules + consulta}, &codi);
        EXPECT_EQ(0, codi) << s;
        return s;
    }

    // dbfread's view of a result: the field names, then each record's values without blanks.
    std::string Dbfread(const fs::path &fitxer) const
    {
        int codi = -1;
        std::string s = Python("from dbfread import DBF\n"
                               "t = DBF(r'" +
                                   fitxer.string() +
                                   "', raw=True)\n"
                                   "print('|'.join(t.field_names))\n"
                                   "for r in t:\n"
                                   "    print('|'.join(v.decode('latin-1').strip() for v in r.values()))\n",
                               &codi);
        EXPECT_EQ(0, codi) << s;
        return s;
    }

    // [TAULA_PRINCIPAL] and [VERSIO] of a ".rel" as configparser reads them, "key=value" lines.
    std::string RelConfigparser(const fs::path &rel) const
    {
        int codi = -1;
        std::string s = kxsuport::ConsultaConfigparser(dir, rel,
                                                       "for s in ('VERSIO', 'TAULA_PRINCIPAL'):\n"
                                                       "    for k, v in sorted(c[s].items()):\n"
                                                       "        print(s + '.' + k + '=' + v)\n",
                                                       true, &codi);
        EXPECT_EQ(0, codi) << s;
        return s;
    }

    // The names left in the temporary folder.
    std::vector<std::string> Temporals() const
    {
        std::vector<std::string> v;
        for (const auto &e : fs::directory_iterator(dir / "tmp"))
            v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
};
} // namespace kxdbf
