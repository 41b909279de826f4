#include "docrel/secret_masking.h"

#include "general/strings.h"
#include "odbc/odbc_texts.h"
#include "win32/codepages.h"

#include <cstring>

namespace
{
// Parts of switch names that tell a password, compared without case.
const char *const PARTS_SECRETES[] = {"PWD", "PASSW", "CONTRASENY", "CONTRASE\xD1", "SECRET"};

bool ComencaArgument(const std::string &s, size_t i)
{
    return i == 0 || EsBlanc(s[i - 1]) || s[i - 1] == '"';
}
} // namespace

int EsIdentificadorSecret(const char *identificador)
{
    if (!identificador) return 0;
    std::string nom = identificador[0] == '/' ? identificador + 1 : identificador;
    for (char &c : nom)
        c = static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(c)));
    for (const char *part : PARTS_SECRETES)
        if (nom.find(part) != std::string::npos) return 1;
    return 0;
}

std::string EmmascaraSecretsLiniaOrdres(const char *text)
{
    std::string s = text ? text : "";
    std::string resultat;
    size_t i = 0;
    while (i < s.size())
    {
        if (s[i] == '/' && ComencaArgument(s, i))
        {
            size_t igual = i + 1;
            while (igual < s.size() && s[igual] != '=' && !EsBlanc(s[igual]) && s[igual] != '"' &&
                   s[igual] != '/')
                igual++;
            if (igual < s.size() && s[igual] == '=' &&
                EsIdentificadorSecret(s.substr(i + 1, igual - i - 1).c_str()))
            {
                resultat.append(s, i, igual + 1 - i);
                size_t j = igual + 1;
                if (i > 0 && s[i - 1] == '"')
                {
                    // The whole argument is quoted: the value runs to the closing quote.
                    size_t tanca = s.find('"', j);
                    j = tanca == std::string::npos ? s.size() : tanca;
                }
                else if (j < s.size() && s[j] == '"')
                {
                    // A quoted value ends at its closing quote.
                    size_t tanca = s.find('"', j + 1);
                    j = tanca == std::string::npos ? s.size() : tanca + 1;
                }
                else
                    while (j < s.size() && !EsBlanc(s[j]) && s[j] != '"')
                        j++;
                resultat += MASCARA_SECRET;
                i = j;
                continue;
            }
        }
        // "PWD=" of a connection text given as a switch's value ("/CONNEXIO=DSN=x;PWD=y"); a
        // braced value ("/CONNEXIO=PWD={a b};DSN=x") runs to its closing brace.
        if (i > 0 && s[i - 1] == '=' && s.size() - i > 4 && KxIgualsSenseCas1252(s.substr(i, 4), "PWD="))
        {
            resultat.append(s, i, 4);
            size_t j = i + 4;
            if (s[j] == '{')
                j = FiValorClaudatorsODBC(s, j);
            else
                while (j < s.size() && s[j] != ';' && !EsBlanc(s[j]) && s[j] != '"')
                    j++;
            resultat += MASCARA_SECRET;
            i = j;
            continue;
        }
        resultat += s[i++];
    }
    // Connection texts given in any argument (also braced values).
    return EmmascaraContrasenyesODBC(resultat.c_str());
}

std::string EmmascaraSecretsValor(const char *valor)
{
    // The value read as it stands after a switch that carries no password.
    const std::string amb_clau = std::string("/V=") + (valor ? valor : "");
    return EmmascaraSecretsLiniaOrdres(amb_clau.c_str()).substr(3);
}
