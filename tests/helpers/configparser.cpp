/*
 * Asks Python's configparser about a file by running a small script and returning what it prints.
 * ConsultaConfigparser joins a fixed opening, which loads the file into `c`, to the caller's
 * lines; the other two functions are ready-made queries on top of it. The exit code goes through
 * `codi` untouched, and is what tells a failed run from an empty answer.
 */
#include "helpers/configparser.h"

#include "helpers/message_fixture.h"

#include <sstream>

namespace kxsuport
{
// The text a'b\c becomes 'a\'b\\c'. Line breaks are not escaped, so the text must hold none.
std::string LiteralPython(const std::string &text)
{
    std::string r = "'";
    for (char c : text)
    {
        if (c == '\\' || c == '\'') r += '\\';
        r += c;
    }
    return r + "'";
}

// RawConfigParser.read skips a file it cannot open without raising an error, so a missing file
// shows as zero sections and not as a failing exit code.
std::string ConsultaConfigparser(const fs::path &carpeta, const fs::path &fitxer, const std::string &consulta,
                                 bool estricte, int *codi)
{
    const std::string py = std::string("import configparser\n"
                                       "c = configparser.RawConfigParser(strict=") +
                           (estricte ? "True" : "False") +
                           ", interpolation=None)\n"
                           "c.optionxform = str\n"
                           "c.read(" +
                           LiteralPython(fitxer.string()) + ", encoding='cp1252')\n" + consulta;
    return PythonProva(carpeta, py, {}, codi);
}

std::map<std::string, std::string> ClausConfigparser(const fs::path &carpeta, const fs::path &fitxer,
                                                     int *codi)
{
    std::istringstream sortida(ConsultaConfigparser(carpeta, fitxer,
                                                    "for s in c.sections():\n"
                                                    "    for k, v in c.items(s):\n"
                                                    "        print('[%s]%s=%s' % (s, k, v))\n",
                                                    false, codi));
    std::map<std::string, std::string> claus;
    std::string linia;
    while (std::getline(sortida, linia))
    {
        // The first '=' splits the line: "[A]k=v=w" gives the key "[A]k" and the value "v=w".
        // Lines without '=' are dropped, and a later line with the same key wins.
        const size_t igual = linia.find('=');
        if (igual != std::string::npos) claus[linia.substr(0, igual)] = linia.substr(igual + 1);
    }
    return claus;
}

std::string SeccionsConfigparser(const fs::path &carpeta, const fs::path &fitxer, int *codi)
{
    return ConsultaConfigparser(carpeta, fitxer, "print(len(c.sections()))\n", true, codi);
}
} // namespace kxsuport
