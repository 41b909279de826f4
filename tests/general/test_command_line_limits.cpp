// Command lines at their limits: a quoted switch value taken into the smallest value buffers,
// and arguments holding line ends, which quoting and splitting must give back whole.
#include "general/switches.h"

#include "general_ui_fixture.h"
#include "win32/process.h"

#include <cstdlib>
#include <cstring>

using namespace kxui;

namespace
{
class LimitsLiniaOrdres : public GeneralUiTest
{
};
} // namespace

TEST_F(LimitsLiniaOrdres, AQuotedValueFitsTheBufferItIsGiven)
{
    struct Cas
    {
        int mida;
        const char *valor;
    } casos[] = {{1, ""}, {2, "\""}, {3, "\"\""}, {4, "\"a\""}, {6, "\"abc\""}, {64, "\"abc\""}};
    for (const Cas &c : casos)
    {
        char linia[] = "p /X=\"abc\" q";
        // Exactly the size given, so that a byte written past it is caught.
        char *valor = static_cast<char *>(malloc(static_cast<size_t>(c.mida)));
        ASSERT_NE(nullptr, valor);
        EXPECT_EQ(1, ExtreuOpcioLiniaOrdres(linia, "/X=", 0, 1, valor, c.mida, 0)) << c.mida;
        EXPECT_STREQ(c.valor, valor) << c.mida;
        EXPECT_EQ(strlen("p /X=\"abc\" q"), strlen(linia));
        free(valor);
    }
}

TEST_F(LimitsLiniaOrdres, QuotedAndSplitArgumentsComeBackWhole)
{
    const std::vector<std::string> arguments = {"a\rb",           "\r", "linia\r\n", "x\ny",    "\v",
                                                "tab\tdins",      "",   "cometa\"",  "barra\\", "\\\\\"",
                                                "C:\\les dades\\"};
    std::string linia;
    for (const std::string &a : arguments)
        linia += (linia.empty() ? "" : " ") + KxCometesArgumentWindows(a);
    EXPECT_EQ(arguments, KxSeparaLiniaOrdresWindows(linia));
    // Only blanks and tabs separate, as for the C runtime of Windows.
    EXPECT_EQ((std::vector<std::string>{"a\rb", "c\nd", "e"}), KxSeparaLiniaOrdresWindows(" a\rb\tc\nd  e "));
}
