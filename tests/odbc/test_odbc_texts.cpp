// Texts at the ODBC boundary: character sets, quoting of connection attributes and the masking
// of passwords.
#include "messages/general.h"
#include "helpers/odbc_fixture.h"

namespace kxodbc
{
namespace
{
using TextsODBC = OdbcTest;

TEST_F(TextsODBC, TextsCrossInUtf8BothWays)
{
    // The bytes E9 and 80 are é and € in Windows-1252; in UTF-8 they take two and three bytes.
    EXPECT_EQ("Caf\xC3\xA9 \xE2\x82\xAC", TextAODBC("Caf\xE9 \x80"));
    EXPECT_EQ("", TextAODBC(nullptr));
    char text[] = "Caf\xC3\xA9 \xE2\x82\xAC";
    EXPECT_STREQ("Caf\xE9 \x80", TextDesDeODBC(text));
    // Null stays null in this direction, while TextAODBC above turns it into empty text.
    EXPECT_EQ(nullptr, TextDesDeODBC(nullptr));
    char *copia = CopiaTextDesDeODBC("L\xC3\xA0");
    EXPECT_STREQ("L\xE0", copia);
    // The copy is allocated with malloc and belongs to the caller.
    free(copia);
    std::string posix;
    ASSERT_TRUE(CamiAODBC(W(dir / "caf\xC3\xA9.dsn").c_str(), posix));
    EXPECT_EQ(fs::absolute(dir / "caf\xC3\xA9.dsn").string(), posix);
    EXPECT_FALSE(CamiAODBC("", posix));
}

TEST_F(TextsODBC, ValuesAreBracedWhenTheyHoldSpecialCharacters)
{
    // A blank inside the value needs no braces but one at the start does. Within braces each
    // closing brace is doubled: "se}cret" becomes "{se}}cret}".
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"simple", "simple"}, {"/dades/x.db", "/dades/x.db"}, {"", ""},          {"a b", "a b"},
        {" a", "{ a}"},       {"se}cret", "{se}}cret}"},      {"{x}", "{{x}}}"}, {"a=b", "{a=b}"},
        {"x(1)", "{x(1)}"}};
    for (const auto &[valor, cita] : casos)
        EXPECT_EQ(cita, CitaValorAtributODBC(valor)) << valor;
}

TEST_F(TextsODBC, AValueThatWouldAddAnAttributeOrALineIsRefused)
{
    std::string text;
    EXPECT_EQ(0, AfegeixAtributConnexioODBC(text, "UID", "jo", true));
    EXPECT_EQ(0, AfegeixAtributConnexioODBC(text, "PWD", "a}b", true));
    EXPECT_EQ(0, AfegeixAtributConnexioODBC(text, "FILEDSN", "/x/y.dsn", false));
    EXPECT_EQ("UID=jo;PWD={a}}b};FILEDSN=/x/y.dsn;", text);
    for (const char *dolent : {"a;b", "a\nb", "a\rb", ";"})
    {
        KxGravadoraBuida();
        EXPECT_EQ(1, AfegeixAtributConnexioODBC(text, "PWD", dolent, true));
        EXPECT_EQ((std::vector<std::string>{MsgS(msg_general::Atribut_connexio_s_amb_punt_i_coma, "PWD")}), Caixes());
    }
    // The refused values left the text as it was, without even the name of the attribute.
    EXPECT_EQ("UID=jo;PWD={a}}b};FILEDSN=/x/y.dsn;", text);
}

TEST_F(TextsODBC, PasswordsAreMaskedInWhateverIsShown)
{
    // The name must match whole, in any case, so OLDPWD is left alone. In "PWD={se;c}}ret}"
    // neither the semicolon nor the doubled brace ends the value, and all of it is hidden.
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"FILEDSN=/x.dsn;UID=jo;PWD=secret;", "FILEDSN=/x.dsn;UID=jo;PWD=***;"},
        {"PWD=secret", "PWD=***"},
        {"uid=jo; pwd=secret;Database=x", "uid=jo; pwd=***;Database=x"},
        {"PWD={se;c}}ret};UID=jo", "PWD=***;UID=jo"},
        {"OLDPWD=x;NOPWD=y", "OLDPWD=x;NOPWD=y"},
        {"no password here", "no password here"},
        {"", ""}};
    for (const auto &[text, emmascarat] : casos)
        EXPECT_EQ(emmascarat, EmmascaraContrasenyesODBC(text.c_str())) << text;
    EXPECT_EQ("", EmmascaraContrasenyesODBC(nullptr));
}

TEST_F(TextsODBC, TheCurrentFolderIsRestored)
{
    fs::create_directories(dir / "a");
    {
        // The folder changes for the life of the object and comes back at the closing brace. Paths
        // are compared in canonical form, since a symbolic link would make equal folders look
        // different.
        DIRECTORI_ACTUAL_ODBC carpeta(W(dir / "a").c_str());
        EXPECT_EQ(fs::canonical(dir / "a"), fs::canonical(fs::current_path()));
    }
    EXPECT_EQ(fs::canonical(cwd_inicial), fs::canonical(fs::current_path()));
    {
        // Null means no change of folder.
        DIRECTORI_ACTUAL_ODBC res(nullptr);
        EXPECT_EQ(fs::canonical(cwd_inicial), fs::canonical(fs::current_path()));
    }
}
} // namespace
} // namespace kxodbc
