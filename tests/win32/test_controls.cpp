/*
 * Checks how a sorted list box orders and finds Windows-1252 texts. Five strings go in out of
 * order, are read back by index, and are then looked up with their letters in the other case.
 */
#include "win32/dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> Elements(HWND llista)
{
    std::vector<std::string> v;
    int n = static_cast<int>(SendMessage(llista, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
    {
        // LB_GETTEXT is told no buffer size, so texts added here must stay under 64 bytes.
        char text[64] = {};
        SendMessage(llista, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        v.push_back(text);
    }
    return v;
}
} // namespace

TEST(Controls, ListBoxesSortAndFindWithTheWindows1252Folding)
{
    KxReiniciaFinestres();
    HWND llista =
        CreateWindow("ListBox", "", WS_POPUP | LBS_SORT, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(llista, nullptr);
    for (const char *s : {"\x9Akola", "zebra", "Abella", "_guio", "\xE9s"})
        SendMessage(llista, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    // Letters go as capitals, so '_' comes after them; š (U+0161) after the Latin-1 letters.
    EXPECT_EQ(Elements(llista), (std::vector<std::string>{"Abella", "zebra", "_guio", "\xE9s", "\x9Akola"}));

    // A start index of -1 searches from the first item.
    auto cerca = [&](UINT m, const char *s) {
        return static_cast<int>(SendMessage(llista, m, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(s)));
    };
    // Byte 0x8A is the capital of 0x9A, so this matches "\x9Akola", last at index 4.
    EXPECT_EQ(cerca(LB_FINDSTRING, "\x8AK"), 4) << "a prefix";
    EXPECT_EQ(cerca(LB_FINDSTRINGEXACT, "\xC9S"), 3);
    EXPECT_EQ(cerca(LB_FINDSTRINGEXACT, "\xC9"), LB_ERR) << "the whole text";
    EXPECT_EQ(cerca(LB_FINDSTRING, "ZEB"), 1);
    KxReiniciaFinestres();
}
