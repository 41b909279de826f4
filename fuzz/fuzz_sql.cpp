// The forms in which outside text enters the SQL the library builds: table and field names
// delimited (each delimiter pair, with and without a connection's quote), text literals, number
// literals, the statement kind and the statements built around a table name. The input, split at
// its first line feed, is a name or value and a statement. Besides the sanitizers: read back as
// an SQL tokenizer reads it (as a C text, the way it reaches the driver), a delimited name is one
// identifier token holding exactly the name up to its first NUL, a text literal one string token
// holding exactly the value up to its first NUL, a number literal a plain number of the same
// value; nothing of the input ever goes on after the token that holds it.
#include "fuzz_support.h"

#include "odbc/sql_names.h"
#include "odbc/sql_statements.h"

#include <charconv>
#include <cstring>
#include <string>

namespace
{
// The text between the delimiters with each doubled closing delimiter undone; false when the
// token is not one whole delimited token.
bool LlegeixDelimitat(const std::string &token, char obertura, char tancament, std::string &contingut)
{
    if (token.size() < 2 || token.front() != obertura || token.back() != tancament) return false;
    contingut.clear();
    for (size_t i = 1; i + 1 < token.size(); i++)
    {
        if (token[i] == tancament)
        {
            // Inside, a closing delimiter comes only doubled.
            if (i + 2 >= token.size() || token[i + 1] != tancament) return false;
            i++;
        }
        contingut += token[i];
    }
    return true;
}

// The name without leading blanks, as the delimiter takes it.
std::string SenseBlancsInicials(const std::string &nom)
{
    size_t i = 0;
    while (i < nom.size() && (nom[i] == ' ' || nom[i] == '\t'))
        i++;
    return nom.substr(i);
}

void ComprovaNom(const std::string &nom, char obertura, char tancament)
{
    const std::string net = SenseBlancsInicials(nom).c_str();
    const std::string delimitat = DelimitaIdentificadorSQL(nom, obertura, tancament);
    // What the driver gets: the text up to its first NUL.
    const std::string rebut = delimitat.c_str();
    if (EsIdentificadorSQLSimple(net))
    {
        KX_FUZZ_COMPROVA(rebut == net);
        return;
    }
    std::string contingut;
    KX_FUZZ_COMPROVA(LlegeixDelimitat(rebut, obertura, tancament, contingut));
    KX_FUZZ_COMPROVA(contingut == net);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dades, size_t mida)
{
    kxfuzz::Inicia();
    std::string valor, sentencia;
    kxfuzz::Separa(dades, mida, '\n', valor, sentencia);

    ComprovaNom(valor, '"', '"');
    ComprovaNom(valor, '[', ']');
    ComprovaNom(valor, '`', '`');
    // Names given as C texts, as the callers hand them.
    const std::string nom_c = valor.c_str();
    const std::string per_defecte = DelimitaNomSQL(nom_c.c_str(), nullptr);
    KX_FUZZ_COMPROVA(per_defecte == DelimitaIdentificadorSQL(nom_c, '[', ']'));

    const std::string literal = LiteralTextSQL(valor);
    std::string contingut;
    KX_FUZZ_COMPROVA(LlegeixDelimitat(literal, '\'', '\'', contingut));
    KX_FUZZ_COMPROVA(contingut == std::string(valor.c_str()));

    std::string numero;
    if (LiteralNumeroSQL(valor, numero))
    {
        KX_FUZZ_COMPROVA(!numero.empty() && numero.find_first_not_of("0123456789+-.eE") == std::string::npos);
        double a = 0;
        auto r = std::from_chars(numero.data(), numero.data() + numero.size(), a);
        KX_FUZZ_COMPROVA(r.ec == std::errc() && r.ptr == numero.data() + numero.size());
        std::string literal_de_nou;
        KX_FUZZ_COMPROVA(LiteralNumeroSQL(numero, literal_de_nou) && literal_de_nou == numero);
    }

    // Statements built around the name: the name is their last token, whole.
    const std::string select = TextSelectTaulaODBC(nom_c.c_str(), nullptr);
    KX_FUZZ_COMPROVA(select.rfind("SELECT * from ", 0) == 0);
    KX_FUZZ_COMPROVA(select.substr(strlen("SELECT * from ")) == per_defecte);
    TextSelectTaulaAliesODBC(nom_c.c_str(), nullptr);

    std::string s = sentencia.c_str();
    EsSentenciaSELECT(s.c_str());
    for (const char *dbms : {"Microsoft SQL Server", "Oracle", "ACCESS", "SQLite", ""})
        TextComptaRegistresODBC(s.c_str(), dbms);
    std::string tipus = s;
    DonaTipusSentenciaSQL(tipus.data());
    return 0;
}
