// Common ground of the Oracle Spatial tests: the ground of the ODBC tests (helpers/odbc_fixture.h:
// the box recorder, the real driver manager with the SQLite ODBC driver, the ODBC units reset),
// a database built by sqlite3 from the fixture schema of tests/data/sdo/oracle.sql in the test's
// own folder, the link ".rel" and ".dsn" of a layer beside it, and the translator of the SQL
// road installed as the library's SQL text hook. The database's dump must be the same after the
// test: nothing here writes to the server.
#pragma once

#include "helpers/odbc_fixture.h"
#include "helpers/sql_translator.h"

#include "general/ini_cache.h"
#include "general/library_state.h"
#include "general/message_format.h"
#include "general/strings.h"
#include "messages/general.h"
#include "odbc/odbc_cursors.h"
#include "odbc/sql_dialog.h"
#include "odbc/sql_fetch.h"
#include "odbc/sql_open.h"
#include "odbc/sql_text_hook.h"
#include "refsys/refsys_tables.h"
#include "refsys/refsys_units.h"
#include "rel/layer_descriptor_sdo.h"
#include "sdo/sdo_layer_link.h"
#include "win32/dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kxsdo
{
namespace fs = std::filesystem;

class SdoTest : public kxodbc::OdbcTest
{
  protected:
    TraductorSQLSDO sql;
    std::string dump_inicial;

    SdoTest() : OdbcTest({"kx_sdo_"}) {}

    void SetUp() override
    {
        OdbcTest::SetUp();
        UsaTaulesSistRef(KX_DATA_DIR);
    }
    // The folder whose "m_" tables serve as the installed reference-system tables.
    void UsaTaulesSistRef(const fs::path &carpeta)
    {
        TancaTaulesSistRef();
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = strdup(W(carpeta).c_str());
    }
    void TearDown() override
    {
        TancaTaulesSistRef();
        ReiniciaUnitatsSistRef();
        ReiniciaGanxoTextSQLODBC();
        if (!dump_inicial.empty())
        {
            EXPECT_EQ(dump_inicial, Dump()) << "the fixture database changed";
        }
        OdbcTest::TearDown();
    }

    static std::string SQLFixture()
    {
        // The text goes to sqlite3 as an argument: its comment lines would read as options.
        std::ifstream f(std::string(KX_TEST_DATA) + "/sdo/oracle.sql");
        std::string sql, linia;
        while (std::getline(f, linia))
            if (linia.rfind("--", 0) != 0) sql += linia + "\n";
        return sql;
    }

    fs::path BaseDades() const { return dir / "dades" / "oracle.db"; }
    std::string Dump() const { return Executa({"sqlite3", BaseDades().string(), ".dump"}); }

    // The database (the fixture and `mes`), the ".dsn" and the link ".rel" of `taula`; the
    // translator installed. The ".rel" path in Windows form.
    std::string CreaCapa(const std::string &taula, const std::string &mes = "",
                         const std::string &rel_mes = "")
    {
        fs::create_directories(dir / "dades");
        if (!fs::exists(BaseDades())) kxsuport::CreaBaseDadesSQLite(BaseDades(), SQLFixture() + mes);
        dump_inicial = Dump();
        Escriu(dir / "dades" / "capa.dsn", "[ODBC]\nDriver={SQLite3}\nDatabase=oracle.db\nNoCreat=1\n");
        EscriuTextWindows(dir / "dades" / "capa.rel",
                          "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n"
                          "[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n"
                          "[TAULA_PRINCIPAL]\nvia=ODBC_SDO\nNomFitxer=capa.dsn\nTaula=" +
                              taula + "\n" + rel_mes);
        sql.Installa();
        return Nom("dades/capa.rel");
    }

    static std::string Msg(uint16_t n) { return DonaTextMissatge(n); }
    // The boxes but the ODBC layer's note on a driver it has not been tested with.
    static std::vector<std::string> CaixesSDO()
    {
        std::vector<std::string> t;
        const std::string nota = FormataMissatge(msg_general::Driver_ODBC_de_s_no_provat, "SQLite");
        for (const std::string &c : Caixes())
            if (c != nota) t.push_back(c);
        return t;
    }
    static bool HiHaCaixaQueConte(const std::string &part)
    {
        for (const std::string &t : Caixes())
            if (t.find(part) != std::string::npos) return true;
        return false;
    }
};

// A layer descriptor of the fixture's database, initialised for each test and closed after it.
class CapaSdoTest : public SdoTest
{
  protected:
    CAPA_SDO capa{};
    void SetUp() override
    {
        SdoTest::SetUp();
        InicialitzaCapaSDO(&capa);
    }
    void TearDown() override
    {
        TancaCapaSDO(&capa);
        SdoTest::TearDown();
    }
    // Reads the link of `taula` (columns and rows of `mes` added to the fixture, keys of `rel_mes`
    // added to the link) into `capa`, with an empty folder "sortida" for the files written.
    void LlegeixEnllac(const std::string &taula, const std::string &mes = "", const std::string &rel_mes = "")
    {
        const std::string rel = CreaCapa(taula, mes, rel_mes);
        ASSERT_EQ(0, LlegeixRELCapaSDO(rel.c_str(), 0, &capa)) << ::testing::PrintToString(CaixesSDO());
        fs::create_directories(dir / "sortida");
    }
    // The layer's output named `nom` in the folder "sortida".
    void Sortida(const std::string &nom)
    {
        CopiaCadenaLimitada(capa.NomFitxerSortida, Nom("sortida/" + nom).c_str(), sizeof capa.NomFitxerSortida);
    }
};
} // namespace kxsdo
