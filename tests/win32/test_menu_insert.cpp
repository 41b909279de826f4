/*
 * Checks InsertMenu by comparing whole menus with what is expected of them. One test inserts by
 * position and by command and reads the result as a single string. Another builds the same items
 * with AppendMenu and InsertMenu and compares them field by field. The last passes handles that
 * are not menus. The window state is reset around each test, so no menu carries over.
 */
#include "win32/menu_insert.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class InsereixMenus : public ::testing::Test
{
  protected:
    void SetUp() override { KxReiniciaFinestres(); }
    void TearDown() override { KxReiniciaFinestres(); }

    // "id:text" of each item; a submenu as "[...]" with its items.
    static std::string Descriu(HMENU m)
    {
        std::string r;
        for (int i = 0; i < GetMenuItemCount(m); ++i)
        {
            if (i) r += ' ';
            // A popup's own text and id are left out, so the item "sub" shows only as its
            // bracketed contents.
            if (HMENU sub = GetSubMenu(m, i))
            {
                r += "[" + Descriu(sub) + "]";
                continue;
            }
            char text[32] = "";
            // Starting from an empty buffer, an item without text, such as a separator, reads as
            // "id:" and nothing more.
            GetMenuString(m, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            r += std::to_string(GetMenuItemID(m, i)) + ":" + text;
        }
        return r;
    }

    static MENUITEMINFO Info(HMENU m, int posicio, char *text, UINT mida)
    {
        MENUITEMINFO mi{};
        mi.cbSize = sizeof mi;
        mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        mi.dwTypeData = text;
        // On entry cch is the room in the caller's buffer; on return it is the length of the text,
        // which the comparison of both menus relies on. The buffer must outlive the returned
        // structure, which points to it.
        mi.cch = mida;
        EXPECT_TRUE(GetMenuItemInfo(m, static_cast<UINT>(posicio), TRUE, &mi));
        return mi;
    }
};

TEST_F(InsereixMenus, ByPositionAndByCommand)
{
    HMENU menu = CreateMenu();
    HMENU sub = CreatePopupMenu();
    ASSERT_TRUE(AppendMenu(sub, MF_STRING, 40, "quaranta"));
    ASSERT_TRUE(AppendMenu(sub, MF_STRING, 50, "cinquanta"));
    for (UINT id : {10u, 20u, 30u})
        ASSERT_TRUE(AppendMenu(menu, MF_STRING, id, ("i" + std::to_string(id)).c_str()));
    ASSERT_TRUE(AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "sub"));

    // The menu starts as 10 20 30 [40 50]. Position 1 puts 15 after 10, and position 0 then puts 5
    // in front of everything.
    EXPECT_TRUE(InsertMenu(menu, 1, MF_BYPOSITION | MF_STRING, 15, "i15"));
    EXPECT_TRUE(InsertMenu(menu, 0, MF_BYPOSITION, 5, "i5"));
    // 0xFFFFFFFF as a position means the end.
    EXPECT_TRUE(InsertMenu(menu, 0xFFFFFFFFu, MF_BYPOSITION, 99, "end"));
    // By command, the new item goes just before the one with that id, so 25 lands before 30. The
    // search enters submenus: 50 is found inside the popup, and 45 goes there rather than into the
    // menu that was passed.
    EXPECT_TRUE(InsertMenu(menu, 30, MF_BYCOMMAND, 25, "i25"));
    EXPECT_TRUE(InsertMenu(menu, 50, MF_BYCOMMAND, 45, "in the submenu"));
    // An id that is found nowhere is no failure: the item goes to the end.
    EXPECT_TRUE(InsertMenu(menu, 777, MF_BYCOMMAND, 100, "no such command"));
    EXPECT_EQ("5:i5 10:i10 15:i15 20:i20 25:i25 30:i30 [40:quaranta 45:in the submenu 50:cinquanta] 99:end "
              "100:no such command",
              Descriu(menu));
}

TEST_F(InsereixMenus, ItemsAreTheOnesAppendMenuMakes)
{
    struct Cas
    {
        UINT flags;
        const char *text;
    } casos[] = {
        {MF_STRING, "&Obre"},
        {MF_STRING | MF_GRAYED | MF_CHECKED, "Gris"},
        {MF_STRING | MF_DISABLED, "Inhabilitat"},
        {MF_SEPARATOR, nullptr},
        {MF_STRING, nullptr},
    };
    HMENU afegit = CreateMenu(), inserit = CreateMenu();
    for (const Cas &c : casos)
    {
        ASSERT_TRUE(AppendMenu(afegit, c.flags, 7, c.text));
        // MF_BYPOSITION only says how to read the position and must not show up in the item's type
        // or state.
        ASSERT_TRUE(InsertMenu(inserit, 0xFFFFFFFFu, c.flags | MF_BYPOSITION, 7, c.text));
    }
    HMENU sub1 = CreatePopupMenu(), sub2 = CreatePopupMenu();
    ASSERT_TRUE(AppendMenu(afegit, MF_POPUP, reinterpret_cast<UINT_PTR>(sub1), "Submen\xFA"));
    ASSERT_TRUE(InsertMenu(inserit, 0xFFFFFFFFu, MF_POPUP | MF_BYPOSITION, reinterpret_cast<UINT_PTR>(sub2),
                           "Submen\xFA"));
    ASSERT_EQ(GetMenuItemCount(afegit), GetMenuItemCount(inserit));
    for (int i = 0; i < GetMenuItemCount(afegit); ++i)
    {
        char ta[32] = "", ti[32] = "";
        MENUITEMINFO a = Info(afegit, i, ta, sizeof ta), b = Info(inserit, i, ti, sizeof ti);
        EXPECT_EQ(a.fType, b.fType) << i;
        EXPECT_EQ(a.fState, b.fState) << i;
        EXPECT_EQ(a.wID, b.wID) << i;
        EXPECT_EQ(a.cch, b.cch) << i;
        EXPECT_STREQ(ta, ti) << i;
        // Each menu has its own popup, so the handles cannot be compared directly. Both sides must
        // match their own, and both be false for ordinary items.
        EXPECT_EQ(a.hSubMenu == sub1, b.hSubMenu == sub2) << i;
    }
}

TEST_F(InsereixMenus, Failures)
{
    HMENU menu = CreateMenu();
    ASSERT_TRUE(AppendMenu(menu, MF_STRING, 1, "u"));
    // Cleared first, so the code read below comes from the failed InsertMenu.
    SetLastError(0);
    EXPECT_FALSE(InsertMenu(reinterpret_cast<HMENU>(0x1234), 0, MF_BYPOSITION, 2, "x"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE), GetLastError());
    EXPECT_FALSE(InsertMenu(menu, 0, MF_BYPOSITION | MF_POPUP, 0x4321, "not a menu"));
    // The refused insertion must leave the menu as it was, with its one item.
    EXPECT_EQ(1, GetMenuItemCount(menu));
}
} // namespace
