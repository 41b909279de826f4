// The SQL road of the Oracle Spatial tests: every text the library hands to the driver is
// recorded as it was sent and rewritten from the server-only forms into SQLite over the fixture
// schema of tests/data/sdo/oracle.sql. A text that still holds such a form after rewriting fails
// the test and is refused, so a test cannot pass on a text the translator does not understand.
#pragma once

#include <string>
#include <vector>

namespace kxsdo
{
class TraductorSQLSDO
{
  public:
    std::vector<std::string> originals; // as the library sent them
    // The same without the ODBC layer's own queries of the longest value of a text column, which
    // wrap a text already sent.
    std::vector<std::string> sentencies;
    std::vector<std::string> traduits; // as the driver got them

    // Installs this translator as the library's SQL text hook; the destructor takes it away.
    void Installa();
    ~TraductorSQLSDO();

    // Rewrites the text; false when a server-only form is left (the test has failed).
    bool Tradueix(std::string &text);
    // The rewriting alone (no record, no check).
    static std::string Reescriu(const std::string &text);
    // The ODBC layer's query of the longest value of a column of `text`, or "" for another.
    static std::string SentenciaEmbolcallada(const std::string &text);
    // The server-only form left in a text, or "".
    static std::string FormaServidor(const std::string &text);
};
} // namespace kxsdo
