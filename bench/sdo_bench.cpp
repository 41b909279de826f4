// Oracle Spatial conversion through the real driver manager, the SQLite ODBC driver and the SQL
// road of the tests (tests/helpers/sql_translator.cpp): a layer of sdo_point points with two attribute
// fields, and a layer of polygons of one 20-vertex ring, converted by ConverteixCapaSDO into a
// ".pnt" or a ".pol" with their tables; against sqlite3 running the same translated queries with
// their output discarded. Sizes: 250,000 and 1,000,000 points, 25,000 and 100,000 polygons; and
// 10,000 polygons of which one has a null geometry. The counter "sentencies" gives the statements
// that the conversion issued.
#include "general/library_state.h"
#include "general/message_format.h"
#include "general/messages.h"
#include "messages/general.h"
#include "general/strings.h"
#include "odbc/sql_text_hook.h"
#include "rel/layer_descriptor_sdo.h"
#include "conversions/sdo_conversion.h"
#include "sdo/sdo_layer_link.h"
#include "helpers/sql_translator.h"
#include "win32/paths.h"
#include "win32/ui.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

using kxbench::W;

// The run's folder: the databases of each size, the outputs and the scripts, removed when the
// program ends (a run leaves some hundred megabytes).
fs::path Carpeta()
{
    struct CARPETA
    {
        fs::path cami = kxbench::CarpetaDelProces("kx_sdo_bench_");
        ~CARPETA()
        {
            std::error_code ec;
            fs::remove_all(cami, ec);
        }
    };
    static CARPETA c;
    return c.cami;
}

std::string DriverSQLite()
{
    for (const char *carpeta : {"/usr/lib", "/usr/local/lib"})
    {
        std::error_code ec;
        for (const fs::directory_entry &e : fs::directory_iterator(carpeta, ec))
            if (fs::exists(e.path() / "odbc" / "libsqlite3odbc.so")) return (e.path() / "odbc" / "libsqlite3odbc.so").string();
        if (fs::exists(fs::path(carpeta) / "odbc" / "libsqlite3odbc.so"))
            return (fs::path(carpeta) / "odbc" / "libsqlite3odbc.so").string();
    }
    return "";
}

void Escriu(const fs::path &p, const std::string &s)
{
    std::ofstream f(p, std::ios::binary);
    f << s;
}

// The dictionary rows of a layer of the fixture's road.
std::string Diccionari(const std::string &t, const std::string &extra_col)
{
    return "INSERT INTO ALL_CONSTRAINTS VALUES('KX', 'PK_" + t + "', 'P', '" + t + "');\n"
           "INSERT INTO ALL_CONS_COLUMNS VALUES('KX', 'PK_" + t + "', '" + t + "', 'ID', 1);\n"
           "INSERT INTO ALL_TAB_COLUMNS VALUES('KX', '" + t + "', 'ID', 'NUMBER', '0', '22');\n"
           "INSERT INTO ALL_TAB_COLUMNS VALUES('KX', '" + t + "', 'NAME', 'VARCHAR2', '', '12');\n" + extra_col +
           "INSERT INTO ALL_TAB_COLUMNS VALUES('KX', '" + t + "', 'GEOM', 'SDO_GEOMETRY', '', '1');\n"
           "INSERT INTO USER_SDO_GEOM_METADATA VALUES('KX', '" + t + "', 'GEOM', '');\n"
           "INSERT INTO ALL_SDO_GEOM_METADATA VALUES('KX', '" + t + "', 'GEOM', '');\n"
           "INSERT INTO SDO_DIMINFO VALUES('KX', '" + t + "', 'X', '0', '100000');\n"
           "INSERT INTO SDO_DIMINFO VALUES('KX', '" + t + "', 'Y', '0', '100000');\n";
}

// The database of one size: PTS (points) or POLS (polygons) of n rows, built by sqlite3; with
// `nul`, the polygon of key 2 has a null geometry (no element and no vertex).
fs::path BaseDades(bool poligons, int64_t n, bool nul = false)
{
    const fs::path db =
        Carpeta() / ((poligons ? "pols_" : "pts_") + std::to_string(n) + (nul ? "_nul" : "") + ".db");
    if (fs::exists(db)) return db;
    std::ifstream f(fs::path(KX_SOURCE_DIR) / "tests" / "data" / "sdo" / "oracle.sql");
    std::string sql, linia;
    while (std::getline(f, linia))
        if (linia.rfind("--", 0) != 0) sql += linia + "\n";
    const std::string N = std::to_string(n);
    if (!poligons)
        sql += Diccionari("PTS", "INSERT INTO ALL_TAB_COLUMNS VALUES('KX', 'PTS', 'VAL', 'NUMBER', '3', '12');\n") +
               "CREATE TABLE PTS(ID INTEGER PRIMARY KEY, NAME TEXT, VAL REAL, GEOM_DIMS INTEGER, GEOM_GTYPE INTEGER,"
               " GEOM_PX REAL, GEOM_PY REAL, GEOM_PZ REAL, GEOM_MINX REAL, GEOM_MINY REAL, GEOM_MAXX REAL, GEOM_MAXY REAL);\n"
               "CREATE TABLE PTS_GEOM_ELEMINFO(ID INTEGER, SEQ INTEGER, COLUMN_VALUE INTEGER);\n"
               "CREATE TABLE PTS_GEOM_VERTICES(ID INTEGER, VID INTEGER, X REAL, Y REAL, Z REAL);\n"
               "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < " + N + ")"
               " INSERT INTO PTS SELECT i, 'p' || i, i * 0.125, 2, 1, (i % 1000) * 10.5, (i / 1000) * 7.25, NULL,"
               " 0, 0, 0, 0 FROM s;\n";
    else
        sql += Diccionari("POLS", "") +
               "CREATE TABLE POLS(ID INTEGER PRIMARY KEY, NAME TEXT, GEOM_DIMS INTEGER, GEOM_GTYPE INTEGER,"
               " GEOM_PX REAL, GEOM_PY REAL, GEOM_PZ REAL, GEOM_MINX REAL, GEOM_MINY REAL, GEOM_MAXX REAL, GEOM_MAXY REAL);\n"
               "CREATE TABLE POLS_GEOM_ELEMINFO(ID INTEGER, SEQ INTEGER, COLUMN_VALUE INTEGER);\n"
               "CREATE TABLE POLS_GEOM_VERTICES(ID INTEGER, VID INTEGER, X REAL, Y REAL, Z REAL);\n"
               "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < " + N + ")"
               " INSERT INTO POLS SELECT i, 'p' || i, 2, 3, NULL, NULL, NULL, 0, 0, 0, 0 FROM s;\n"
               "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < " + N + ")"
               " INSERT INTO POLS_GEOM_ELEMINFO SELECT i, 1, 1 FROM s UNION ALL SELECT i, 2, 1003 FROM s"
               " UNION ALL SELECT i, 3, 1 FROM s;\n"
               // A ring of 20 vertices: ten along the bottom of a 9 x 1 rectangle, nine back along
               // its top, and the first again.
               "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < " + N + "),"
               " k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j < 19)"
               " INSERT INTO POLS_GEOM_VERTICES SELECT i, j + 1,"
               " (i % 1000) * 20 + CASE WHEN j < 10 THEN j WHEN j < 19 THEN 9 - (j - 10) ELSE 0 END,"
               " (i / 1000) * 5 + CASE WHEN j < 10 OR j = 19 THEN 0 ELSE 1 END, NULL FROM s, k;\n";
    if (nul)
        sql += "DELETE FROM POLS_GEOM_ELEMINFO WHERE ID = 2;\nDELETE FROM POLS_GEOM_VERTICES WHERE ID = 2;\n";
    const fs::path script = Carpeta() / "crea.sql";
    Escriu(script, sql);
    const std::string ordre = "sqlite3 '" + db.string() + "' < '" + script.string() + "'";
    if (std::system(ordre.c_str()) != 0) return {};
    return db;
}

bool Prepara()
{
    static int fet = -1;
    if (fet >= 0) return fet == 1;
    fet = 0;
    fs::create_directories(Carpeta() / "odbc");
    const std::string driver = DriverSQLite();
    if (driver.empty()) return false;
    setenv("ODBCSYSINI", (Carpeta() / "odbc").c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", (Carpeta() / "odbc" / "odbc.ini").c_str(), 1);
    Escriu(Carpeta() / "odbc" / "odbcinst.ini", "[SQLite3]\nDescription=SQLite3\nDriver=" + driver +
                                                    "\nSetup=" + driver + "\nUsageCount=2\n");
    Escriu(Carpeta() / "odbc" / "odbc.ini", "");
    if (!kxbench::IniciaAmbMissatgesDeProva()) return false;
    // SQLite's driver stands for the database's: the library warns that it has not been tested.
    KxGravadoraInicia();
    fet = 1;
    return true;
}

// The link of the layer beside its database, read into the descriptor.
bool ObreCapa(CAPA_SDO *capa, const fs::path &db, const char *taula)
{
    Escriu(db.parent_path() / "capa.dsn", "[ODBC]\nDriver={SQLite3}\nDatabase=" + db.filename().string() +
                                             "\nNoCreat=1\n");
    Escriu(db.parent_path() / (db.stem().string() + ".rel"),
           "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n[METADADES]\r\n"
           "hierarchyLevelName=##CapaFullDeGeoDatabase##\r\n[TAULA_PRINCIPAL]\r\nvia=ODBC_SDO\r\n"
           "NomFitxer=capa.dsn\r\nTaula=KX." + std::string(taula) + "\r\n");
    InicialitzaCapaSDO(capa);
    return LlegeixRELCapaSDO(W(db.parent_path() / (db.stem().string() + ".rel")).c_str(), 0, capa) == 0;
}

void Converteix(benchmark::State &state, bool poligons, bool nul = false)
{
    if (!Prepara())
    {
        state.SkipWithError("no SQLite ODBC driver or message tables");
        return;
    }
    const fs::path db = BaseDades(poligons, state.range(0), nul);
    static kxsdo::TraductorSQLSDO traductor;
    traductor.Installa();
    CAPA_SDO capa{};
    if (db.empty() || !ObreCapa(&capa, db, poligons ? "POLS" : "PTS"))
    {
        state.SkipWithError("the layer cannot be read");
        return;
    }
    const std::string sortida = W(Carpeta() / (poligons ? "sortida_pol" : "sortida_pnt"));
    for (auto _ : state)
    {
        traductor.originals.clear();
        traductor.sentencies.clear();
        traductor.traduits.clear();
        CopiaCadenaLimitada(capa.NomFitxerSortida, sortida.c_str(), sizeof capa.NomFitxerSortida);
        const int r = ConverteixCapaSDO(&capa, nullptr, nullptr, nullptr, 0, 0, 0);
        if (r != 0)
        {
            state.SkipWithError("the conversion failed");
            break;
        }
    }
    ReiniciaGanxoTextSQLODBC();
    kxbench::ComprovaCaixes(state, {FormataMissatge(msg_general::Driver_ODBC_de_s_no_provat, "SQLite").c_str()});
    // Statements of the last conversion: a handful a key range, none a geometry.
    state.counters["sentencies"] = static_cast<double>(traductor.originals.size());
    if (nul)
    {
        TancaCapaSDO(&capa);
        return;
    }
    // The queries of the reading, for sqlite3.
    std::string guio;
    for (const std::string &t : traductor.traduits)
        if (t.rfind("SELECT Max(", 0) != 0 && (t.find("_VERTICES") != std::string::npos ||
                                                t.find("_ELEMINFO") != std::string::npos ||
                                                t.find("_PX") != std::string::npos || t.find("KK.NAME") != std::string::npos))
            guio += t + ";\n";
    Escriu(Carpeta() / ((poligons ? "pols_" : "pts_") + std::to_string(state.range(0)) + ".sql"), guio);
    TancaCapaSDO(&capa);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// sqlite3 running the translated queries of the conversion, its output discarded.
void Sqlite3(benchmark::State &state, bool poligons)
{
    const std::string nom = (poligons ? "pols_" : "pts_") + std::to_string(state.range(0));
    const fs::path db = Carpeta() / (nom + ".db"), guio = Carpeta() / (nom + ".sql");
    if (!fs::exists(guio))
    {
        state.SkipWithError("run the conversion of the same size first");
        return;
    }
    const std::string ordre = "sqlite3 '" + db.string() + "' < '" + guio.string() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(ordre.c_str()) != 0)
        {
            state.SkipWithError("sqlite3 failed");
            break;
        }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ConversioPunts(benchmark::State &state)
{
    Converteix(state, false);
}
void BM_Sqlite3Punts(benchmark::State &state)
{
    Sqlite3(state, false);
}
void BM_ConversioPoligons(benchmark::State &state)
{
    Converteix(state, true);
}
void BM_Sqlite3Poligons(benchmark::State &state)
{
    Sqlite3(state, true);
}
void BM_ConversioPoligonsAmbNul(benchmark::State &state)
{
    Converteix(state, true, true);
}
} // namespace

BENCHMARK(BM_ConversioPunts)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Sqlite3Punts)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ConversioPoligons)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Sqlite3Poligons)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ConversioPoligonsAmbNul)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

KX_BENCHMARK_MAIN()
