/*
 * Finds the SQLite driver, writes the driver manager's two configuration files and points the
 * environment at them. PreparaFontsODBC must come first, since it sets the folder and driver path
 * the other members use; TreuFontsODBC deletes the folder but leaves the environment variables
 * set.
 */
#include "helpers/odbc_source.h"

#include "kx_test_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace kxsuport
{
std::string LlibreriaDriverSQLite()
{
    for (const char *carpeta : {"/usr/lib", "/usr/local/lib"})
    {
        std::error_code ec;
        // With the error code, a missing folder gives an empty loop instead of an exception.
        // Subfolders such as /usr/lib/x86_64-linux-gnu are tried before /usr/lib/odbc itself.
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

void CreaBaseDadesSQLite(const fs::path &cami, const std::string &sql)
{
    // Starts as a failure, so an exit code that is never filled in does not pass for success.
    int codi = -1;
    KxExecutaOrdreProva({"sqlite3", cami.string(), sql}, &codi);
    ASSERT_EQ(0, codi) << sql;
}

bool FontsODBCProva::PreparaFontsODBC()
{
    const char *arrel = getenv("KX_TEST_TMP");
    const fs::path base = arrel && *arrel ? fs::path(arrel) : fs::temp_directory_path();
    config = base / ("kx_odbc_config_" + std::to_string(getpid()));
    fs::create_directories(config);
    driver = LlibreriaDriverSQLite();
    // The environment is still untouched here, but the folder exists and TreuFontsODBC can remove
    // it.
    if (driver.empty()) return false;
    setenv("ODBCSYSINI", config.c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", (config / "odbc.ini").c_str(), 1);
    EscriuOdbcinst(DriverSQLite("SQLite3", "2", "*.db,*.sqlite3"));
    EscriuOdbcIni("");
    return true;
}

void FontsODBCProva::TreuFontsODBC()
{
    std::error_code ec;
    // An empty path means the preparation never got as far as choosing a folder.
    if (!config.empty()) fs::remove_all(config, ec);
}

std::string FontsODBCProva::DriverSQLite(const std::string &nom, const std::string &us,
                                         const std::string &extensions) const
{
    std::string s = "[" + nom + "]\nDescription=SQLite3 ODBC Driver\nDriver=" + driver + "\n";
    if (!us.empty()) s += "FileUsage=" + us + "\n";
    if (!extensions.empty()) s += "FileExtns=" + extensions + "\n";
    return s + "APILevel=1\n";
}

void FontsODBCProva::EscriuOdbcinst(const std::string &contingut) const
{
    EscriuConfig(config / "odbcinst.ini", contingut);
}

void FontsODBCProva::EscriuOdbcIni(const std::string &contingut) const
{
    EscriuConfig(config / "odbc.ini", contingut);
}

void FontsODBCProva::EscriuConfig(const fs::path &p, const std::string &contingut)
{
    static int vegada = 0;
    std::ofstream(p, std::ios::binary) << contingut;
    // The counter is shared by both files and grows with each write: the first is stamped 2
    // seconds ahead, the third 6, so writes within the same second still differ.
    fs::last_write_time(p, fs::file_time_type::clock::now() + std::chrono::seconds(2 * ++vegada));
}
} // namespace kxsuport
