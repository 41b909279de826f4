// Texts at the ODBC boundary. The library's texts are Windows-1252; the driver manager and its
// drivers take and give UTF-8 on this platform, and paths in POSIX form. Connection attributes
// are built from keys and values, never by splitting a text, and a password never reaches a
// message.
#pragma once

#include <cstddef>
#include <string>

// A text given to ODBC: the internal-to-Windows hook, then UTF-8.
std::string TextAODBC(const char *text);
// A text read from ODBC, converted in place (it never grows): UTF-8 to Windows-1252, then the
// Windows-to-internal hook. Returns the text; null stays null.
char *TextDesDeODBC(char *text);
// A new owned copy of a text read from ODBC, converted; null after message 264.
char *CopiaTextDesDeODBC(const char *text);
// A path given to ODBC: the POSIX form (UTF-8) of a library path. False when it cannot be mapped.
bool CamiAODBC(const char *cami, std::string &posix);

// A value that the driver manager would split (';') or that would break a line of a ".dsn"
// file (CR, LF) cannot be carried safely by any quoting here: the driver manager rebuilds the
// connection text without braces before the driver reads it.
bool EsValorAtributODBCSegur(const std::string &valor);
// The value between ODBC braces (a '}' inside doubled) when it holds a character that has a
// meaning in a connection text, or blanks at its ends; otherwise unchanged.
std::string CitaValorAtributODBC(const std::string &valor);
// Appends "key=value;" (the value quoted as above). A value that is not safe is refused with
// message 9535 naming the key: 1; else 0.
int AfegeixAtributConnexioODBC(std::string &text, const char *clau, const std::string &valor, bool cita);

// The text with the value of every PWD attribute replaced by "***", for anything shown.
std::string EmmascaraContrasenyesODBC(const char *text);
// Where a braced attribute value that opens at `obertura` ('{') ends: after the single '}' that
// closes it ("}}" stands for one inside it), or the end of the text when none does.
size_t FiValorClaudatorsODBC(const std::string &text, size_t obertura);

// Makes a folder current for its own life and then restores the folder that was current, when
// that could be read. A null or empty folder changes nothing.
class DIRECTORI_ACTUAL_ODBC
{
  public:
    explicit DIRECTORI_ACTUAL_ODBC(const char *carpeta);
    ~DIRECTORI_ACTUAL_ODBC();
    DIRECTORI_ACTUAL_ODBC(const DIRECTORI_ACTUAL_ODBC &) = delete;
    DIRECTORI_ACTUAL_ODBC &operator=(const DIRECTORI_ACTUAL_ODBC &) = delete;

  private:
    char anterior[260];
    bool restaura;
};
