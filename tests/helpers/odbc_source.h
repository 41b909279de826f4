// The real ODBC driver manager with a configuration of the test's own: an odbcinst.ini that
// declares the SQLite 3 ODBC driver by its library path (as "SQLite3"), and an odbc.ini; and SQLite
// databases built with the sqlite3 tool, to be reached through the driver.
//
// The driver manager reads ODBCSYSINI once per process, so the configuration folder depends on
// the process only; its files are written again for every test. It also keeps the answers of
// its configuration look-ups for the life of the process: the suites of a fixture that uses this
// set-up run one process per test under CTest (the test folders' CMake finds them by the names
// of the ODBC fixtures and this header).
#pragma once

#include <filesystem>
#include <string>

namespace kxsuport
{
namespace fs = std::filesystem;

// The library of the SQLite 3 ODBC driver, wherever the multiarch folder puts it; empty when it
// is not installed.
std::string LlibreriaDriverSQLite();

// A database built by the sqlite3 tool from SQL (the test fails when it cannot be built).
void CreaBaseDadesSQLite(const fs::path &cami, const std::string &sql);

class FontsODBCProva
{
  public:
    fs::path config;    // the folder of odbcinst.ini and odbc.ini
    std::string driver; // the library of the SQLite driver

    // Points the driver manager at the configuration folder of the process and writes its files:
    // the SQLite driver declared as "SQLite3", no data source. False when the driver is missing.
    bool PreparaFontsODBC();
    // Removes the configuration folder.
    void TreuFontsODBC();

    // A section of odbcinst.ini that declares the SQLite driver under a name of our choice.
    std::string DriverSQLite(const std::string &nom, const std::string &us,
                             const std::string &extensions) const;
    void EscriuOdbcinst(const std::string &contingut) const;
    void EscriuOdbcIni(const std::string &contingut) const;
    // The driver manager keeps what it read of a file until its time stamp changes: every write
    // gets a time of its own.
    static void EscriuConfig(const fs::path &p, const std::string &contingut);
};
} // namespace kxsuport
