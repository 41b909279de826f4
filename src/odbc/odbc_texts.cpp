/*
 * Carries text between the program's internal character set and the UTF-8 used with ODBC, passing
 * through the Windows one both ways, and builds and masks connection strings. Quoting and masking
 * share one brace rule: CitaValorAtributODBC doubles a closing brace and FiValorClaudatorsODBC
 * skips doubled ones, so a change to one must be matched in the other. A small scope object also
 * switches the current folder and puts it back.
 */
#include "odbc/odbc_texts.h"

#include "general/charsets.h"
#include "general/encodings.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"
#include "win32/codepages.h"
#include "win32/paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

std::string TextAODBC(const char *text)
{
    if (!text) return std::string();
    std::vector<char> copia(text, text + strlen(text) + 1);
    TaulaConversioJocCaracters[CONV_JC_INTERN_A_WINDOWS].text(copia.data());
    // Four bytes for each character are ample, since a Windows-1252 character takes at most three
    // in UTF-8.
    std::vector<char> utf8(4 * copia.size() + 1);
    ConverteixANSIaUTF8(copia.data(), utf8.data(), utf8.size());
    return std::string(utf8.data());
}

char *TextDesDeODBC(char *text)
{
    if (!text) return text;
    // ASCII is the same in UTF-8 and in Windows-1252: most values (numbers, codes) need no
    // conversion, which costs two passes and a copy for every value read.
    size_t n = 0;
    bool ascii = true;
    for (; text[n]; n++)
        if (static_cast<unsigned char>(text[n]) >= 0x80) ascii = false;
    // The result fits back into the same buffer, because no character is longer in the ANSI page
    // than in UTF-8. The final conversion to the internal set runs for ASCII text too.
    if (!ascii)
    {
        std::vector<char> ansi(n + 1);
        ConverteixUTF8aANSI(text, ansi.data(), n + 1);
        memcpy(text, ansi.data(), strlen(ansi.data()) + 1);
    }
    return TaulaConversioJocCaracters[CONV_JC_WINDOWS_A_INTERN].text(text);
}

// Null becomes an owned empty string, so a null result only means that memory ran out.
char *CopiaTextDesDeODBC(const char *text)
{
    char *copia = strdup(text ? text : "");
    if (!copia)
    {
        MostraSenseMemoria();
        return nullptr;
    }
    return TextDesDeODBC(copia);
}

bool CamiAODBC(const char *cami, std::string &posix)
{
    if (!cami || !*cami) return false;
    std::vector<char> copia(cami, cami + strlen(cami) + 1);
    TaulaConversioJocCaracters[CONV_JC_INTERN_A_WINDOWS].text(copia.data());
    return KxRutaAPosix(copia.data(), posix);
}

bool EsValorAtributODBCSegur(const std::string &valor)
{
    // A ';' would end the attribute and let the rest be read as another one.
    return valor.find_first_of(";\r\n") == std::string::npos && valor.find('\0') == std::string::npos;
}

std::string CitaValorAtributODBC(const std::string &valor)
{
    // An empty value stays unquoted. Otherwise "a}b" becomes "{a}}b}" and " x" becomes "{ x}".
    bool cal = !valor.empty() && (valor.find_first_of("[]{}(),;?*=!@") != std::string::npos ||
                                  EsBlanc(valor.front()) || EsBlanc(valor.back()));
    if (!cal) return valor;
    std::string cita = "{";
    for (char c : valor)
    {
        cita += c;
        if (c == '}') cita += '}';
    }
    return cita + "}";
}

int AfegeixAtributConnexioODBC(std::string &text, const char *clau, const std::string &valor, bool cita)
{
    // Checked before anything is appended, so a refused value leaves the text as it was.
    if (!EsValorAtributODBCSegur(valor))
    {
        MostraErrorMissatge(msg_general::Atribut_connexio_s_amb_punt_i_coma, clau);
        return 1;
    }
    text += clau;
    text += '=';
    text += cita ? CitaValorAtributODBC(valor) : valor;
    text += ';';
    return 0;
}

std::string EmmascaraContrasenyesODBC(const char *text)
{
    std::string s = text ? text : "";
    std::string resultat;
    size_t i = 0;
    while (i < s.size())
    {
        // The key must start the text or follow a ';' or a blank, so "XPWD=" is not taken for it.
        // "UID=a;PWD={x}};y};DSN=z" gives "UID=a;PWD=***;DSN=z".
        bool inici = i == 0 || s[i - 1] == ';' || EsBlanc(s[i - 1]);
        if (inici && s.size() - i >= 4 && KxIgualsSenseCas1252(s.substr(i, 4), "PWD="))
        {
            resultat.append(s, i, 4);
            i += 4;
            if (i < s.size() && s[i] == '{')
                i = FiValorClaudatorsODBC(s, i);
            else
                while (i < s.size() && s[i] != ';')
                    i++;
            resultat += "***";
            continue;
        }
        resultat += s[i++];
    }
    return resultat;
}

size_t FiValorClaudatorsODBC(const std::string &s, size_t obertura)
{
    for (size_t i = obertura + 1; i < s.size(); i++)
    {
        if (s[i] != '}') continue;
        if (i + 1 < s.size() && s[i + 1] == '}')
            i++;
        else
            return i + 1;
    }
    // An unclosed brace runs to the end, so the mask then covers the whole remainder.
    return s.size();
}

DIRECTORI_ACTUAL_ODBC::DIRECTORI_ACTUAL_ODBC(const char *carpeta) : anterior{}, restaura(false)
{
    if (!carpeta || !*carpeta) return;
    DWORD n = DonaDirectoriActual(sizeof anterior, anterior);
    // A previous folder that could not be read whole is emptied, which turns off the restoring.
    if (n == 0 || n >= sizeof anterior) anterior[0] = '\0';
    CanviaDirectoriActual(carpeta);
    restaura = anterior[0] != '\0';
}

DIRECTORI_ACTUAL_ODBC::~DIRECTORI_ACTUAL_ODBC()
{
    if (restaura) CanviaDirectoriActual(anterior);
}
