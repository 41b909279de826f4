// Numbered messages shown through the one helper: directives of a run-time text filled from typed
// arguments, whatever the message file says, and the generated message numbers by descriptor.
#include "general_ui_fixture.h"

#include "messages/general.h"

#include <climits>
#include <cstdint>

using namespace kxui;

namespace
{
class FormatMissatges : public GeneralUiTest
{
};
} // namespace

TEST(FormataText, DirectivesTakeTheirArgumentsWhateverTheirWidth)
{
    const int64_t gran = INT64_C(5000000000);
    const uint32_t tot_u32 = UINT32_MAX;
    const char *nul = nullptr;
    const struct
    {
        std::string obtingut;
        const char *esperat;
    } casos[] = {
        {FormataText("%s and %s", "a", std::string("b")), "a and b"},
        {FormataText("[%s]", nul), "[]"},
        {FormataText("%d %u %ld %lu", -3, 7u, -4L, 8UL), "-3 7 -4 8"},
        {FormataText("%I64u bytes", gran), "5000000000 bytes"},
        {FormataText("%I64d/%I32u/%Iu", -gran, tot_u32, size_t{9}), "-5000000000/4294967295/9"},
        {FormataText("%u", -1), "4294967295"},
        {FormataText("%d", tot_u32), "-1"},
        {FormataText("%hu", 65537), "1"},
        {FormataText("%5.2f|%-4d|%04x|%c", 3.14159, 7, 255, 'Z'), " 3.14|7   |00ff|Z"},
        {FormataText("%*d|%.*s", 4, 2, 3, "abcdef"), "   2|abc"},
        {FormataText("100%% sure"), "100% sure"},
        {FormataText("%d%%", 50), "50%"},
        {FormataText("%g", 2.5f), "2.5"},
        // A long double keeps its range and precision.
        {FormataText("%LE|%E", 1e400L, 1e400L), "1.000000E+400|1.000000E+400"},
        {FormataText("%.20Lf", 0.1L), "0.10000000000000000000"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(c.obtingut, c.esperat);
}

TEST(FormataText, AMessageTextThatDoesNotMatchItsArgumentsNeverReadsPastThem)
{
    int dada = 0;
    const struct
    {
        std::string obtingut;
        const char *esperat;
    } casos[] = {
        // Missing arguments print as empty or zero.
        {FormataText("%s (%s) %d"), " () 0"},
        {FormataText("%s and %s", "only"), "only and "},
        // A number where a text is expected prints the number, and the reverse the text.
        {FormataText("file %s", 42), "file 42"},
        {FormataText("line %ld of %s", "x", "m"), "line x of m"},
        // %n never writes; an unknown directive stays as written, a lone '%' at the end too.
        {FormataText("a%nb", &dada), "ab"},
        {FormataText("50%y"), "50%y"},
        {FormataText("end %"), "end %"},
        // Extra arguments are ignored.
        {FormataText("plain", 1, "two"), "plain"},
        // A width far beyond any message is held.
        {FormataText("%999999999d", 1).size() <= 4097 ? "ok" : "too wide", "ok"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(c.obtingut, c.esperat);
    EXPECT_EQ(dada, 0);
}

TEST_F(FormatMissatges, ANumberedMessageIsShownWithItsArgumentsAndADescriptorNamesIt)
{
    // 256 carries the Windows-only 64-bit form in the message file.
    EXPECT_EQ(msg_general::No_mem, 264);
    std::string format = DonaTextMissatge(msg_general::No_mem_I64u_bytes);
    ASSERT_NE(format.find("%I64u"), std::string::npos);
    MostraErrorMissatge(msg_general::No_mem_I64u_bytes, UINT64_C(6000000000));
    MostraInformacioMissatge(msg_general::No_mem);
    std::vector<KX_CAIXA_GRAVADA> c = KxGravadoraCaixes();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_NE(c[0].text.find("6000000000"), std::string::npos) << c[0].text;
    EXPECT_EQ(c[0].estil, static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_EQ(c[1].text, "Out of memory");
    EXPECT_EQ(c[1].estil, static_cast<UINT>(MB_ICONASTERISK));
}

TEST_F(FormatMissatges, AnArgumentHeldInAResultSlotSurvivesTheLookup)
{
    // The argument is the text of slot 0; the helper's own lookup must not overwrite it.
    const char *argument = stb(0, msg_general::No_mem, 3);
    std::string esperat = FormataText(DonaTextMissatge(msg_general::Error_escriptura_s_Disc_ple).c_str(), "Out of memory");
    MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, argument);
    ASSERT_EQ(KxGravadoraCaixes().size(), 1u);
    EXPECT_EQ(KxGravadoraCaixes()[0].text, esperat);
}

TEST_F(FormatMissatges, TextsOfTheCodeAreFormattedAtAnyLength)
{
    std::string llarg(3000, 'x');
    MostraErrorFormat("%s (%s).", llarg.c_str(), "CreaCamp");
    MostraInformacioFormat("%d of %d", 3, 4);
    std::vector<KX_CAIXA_GRAVADA> c = KxGravadoraCaixes();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].text, llarg + " (CreaCamp).");
    EXPECT_EQ(c[1].text, "3 of 4");
}
