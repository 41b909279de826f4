/*
 * Follows message descriptors, written as STB# and a name, from the plain text lookup through
 * menus and dialog templates to the message tables behind them. The first tests use the general
 * messages already loaded; the last ones write small private message sets into the test folder and
 * ask for their numbers through a program path. Expected texts come from the same general tables,
 * by number, so they do not depend on the wording. Recorded boxes show whether a failed lookup was
 * reported or kept silent.
 */
#include "general/descriptor_texts.h"

#include "general_ui_fixture.h"
#include "messages/general.h"

#include <cstring>

using namespace kxui;

namespace
{
class TextsSTB : public GeneralUiTest
{
  protected:
    // A private message set "NOM.DST"/"NOM.STB" in the test folder.
    void EscriuConjunt(const char *nom, const char *descriptor, int numero, const char *text)
    {
        // The two files work as a pair: the .DST line ties the name to its number and the .STB
        // line ties the same name to its text. Finding a text by number needs both.
        Escriu(dir / (std::string(nom) + ".DST"),
               "#define " + std::string(descriptor) + " " + std::to_string(numero) + "\r\n");
        Escriu(dir / (std::string(nom) + ".STB"), std::string(descriptor) + ", \"" + text + "\"\r\n");
    }
};

// The controls cover an upper case prefix, a text without a prefix that must stay as it is, and a
// lower case prefix. Number 2 is IDCANCEL, which the dialog procedure below uses to close.
const KX_CONTROL_DIALEG kControls[] = {
    {650, "STATIC", "STB#No_mem", WS_VISIBLE, 5, 5, 100, 10},
    {651, "STATIC", "Sense descriptor", WS_VISIBLE, 5, 20, 100, 10},
    {2, "BUTTON", "stb#Path_file_missing", WS_VISIBLE | WS_TABSTOP, 5, 35, 50, 14},
};
const KX_PLANTILLA_DIALEG kPlantilla = {"DialegSTB", 0,   "STB#No_mem", WS_CAPTION, 0,
                                        0,           120, 60,           kControls,  3};
} // namespace

TEST_F(TextsSTB, DescriptorTextsShowTheirMessage)
{
    struct Cas
    {
        const char *text;
        std::string esperat;
        size_t caixes;
    } casos[] = {
        {"STB#No_mem", Msg(msg_general::No_mem), 0},
        {"stb#No_mem", Msg(msg_general::No_mem), 0},
        {"STB#Pl_Desconeguda", Msg(msg_general::Pl_Desconeguda), 0},
        {"STB#Pl_Inexistent", "Pl_Inexistent", 1}, // the descriptor lookup reports it
        {"Text normal", "Text normal", 0},
        {"STB", "STB", 0},
    };
    for (const Cas &c : casos)
    {
        // Emptied for each case, so the count of boxes belongs to this text alone.
        KxGravadoraBuida();
        // The text is released through AlliberaTextSTB and not free, because it can be the shared
        // empty text, which must survive the release.
        char *t = DonaTextSTB(c.text);
        EXPECT_EQ(std::string(t), c.esperat) << c.text;
        EXPECT_EQ(Caixes().size(), c.caixes) << c.text;
        AlliberaTextSTB(t);
    }
    char *buit = DonaTextSTB(nullptr);
    EXPECT_STREQ(buit, "");
    EXPECT_EQ(DonaTextSTB(nullptr), buit); // the shared empty text
    AlliberaTextSTB(buit);
    // Releasing null must do nothing, and releasing the shared text must leave it readable for the
    // next caller, as the last check confirms.
    AlliberaTextSTB(nullptr);
    EXPECT_STREQ(DonaTextSTB(nullptr), "");
}

TEST_F(TextsSTB, MenusAreTranslatedWithTheirSubmenus)
{
    HMENU barra = CreateMenu();
    HMENU sub = CreatePopupMenu();
    // One known and one unknown descriptor sit in the submenu, so the translation has to descend
    // into it.
    AppendMenu(sub, MF_STRING, 11, "STB#Path_file_missing");
    AppendMenu(sub, MF_SEPARATOR, 0, nullptr);
    AppendMenu(sub, MF_STRING, 12, "STB#Desconegut_del_tot");
    AppendMenu(barra, MF_STRING, 1, "STB#No_mem");
    AppendMenu(barra, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "&Menu");
    AppendMenu(barra, MF_STRING, 2, nullptr); // an item without text
    EXPECT_EQ(TradueixMenuSTB(barra), 0);
    char buf[256];
    GetMenuString(barra, 1, buf, sizeof buf, MF_BYCOMMAND);
    EXPECT_EQ(std::string(buf), Msg(msg_general::No_mem));
    // A search by command also looks through submenus, so items 11 and 12 are found from the bar.
    GetMenuString(barra, 11, buf, sizeof buf, MF_BYCOMMAND);
    EXPECT_EQ(std::string(buf), Msg(msg_general::Path_file_missing));
    GetMenuString(barra, 12, buf, sizeof buf, MF_BYCOMMAND);
    EXPECT_STREQ(buf, "STB#Desconegut_del_tot"); // unknown: kept, and reported by the lookup
    EXPECT_EQ(Caixes().size(), 1u);
    GetMenuString(barra, 1, buf, sizeof buf, MF_BYPOSITION);
    EXPECT_STREQ(buf, "&Menu");
    // The separator has no text to look up, and rewriting it as a string item would lose its type.
    // cbSize must be set before the call, or Windows refuses the structure.
    MENUITEMINFO mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_TYPE;
    ASSERT_TRUE(GetMenuItemInfo(sub, 1, TRUE, &mii));
    EXPECT_EQ(mii.fType, MFT_SEPARATOR);
    // Destroying the bar also destroys the submenu attached to it, so sub needs no call of its
    // own.
    DestroyMenu(barra);
    EXPECT_EQ(TradueixMenuSTB(barra), 1); // no longer a menu
}

TEST_F(TextsSTB, DialogTemplatesShowTheirMessages)
{
    KxRegistraPlantillaDialeg(&kPlantilla);
    struct P
    {
        static INT_PTR CALLBACK Proc(HWND dlg, UINT m, WPARAM w, LPARAM)
        {
            if (m == WM_COMMAND && LOWORD(w) == IDCANCEL) EndDialog(dlg, 2);
            return FALSE;
        }
    };
    // The dialog is modal and blocks until it ends, so the actions are queued beforehand. The
    // click on button 2 reaches Proc as IDCANCEL and becomes the result 2.
    KxGravadoraDialeg("dialog DialegSTB");
    KxGravadoraDialeg("click 2");
    EXPECT_EQ(DialogBoxParam(nullptr, "DialegSTB", nullptr, P::Proc, 0), 2);
    auto d = KxGravadoraDialegs();
    ASSERT_EQ(d.size(), 1u);
    // Proc sets no texts itself, so the translated title and controls must come from the creation
    // of the dialog out of its template.
    EXPECT_EQ(d[0].titol, Msg(msg_general::No_mem));
    ASSERT_EQ(d[0].inicial.size(), 3u);
    EXPECT_EQ(d[0].inicial[0].text, Msg(msg_general::No_mem));
    EXPECT_EQ(d[0].inicial[1].text, "Sense descriptor");
    EXPECT_EQ(d[0].inicial[2].text, Msg(msg_general::Path_file_missing));
}

TEST_F(TextsSTB, WhetherAMessageExists)
{
    EXPECT_EQ(ExisteixMissatgeStb(264), 1);
    EXPECT_EQ(ExisteixMissatgeStb(9998), 0);
    // While no private table is loaded, a private number cannot be ruled out and the answer is 1.
    // Once the set is in memory an unknown number such as 10002 gives 0, as the last test shows.
    EXPECT_EQ(ExisteixMissatgeStb(10001), 1); // the private set is not in memory
}

TEST_F(TextsSTB, MessagesOfAnotherProgram)
{
    EscriuConjunt("altre", "Missatge_altre", 10005, "Text de l'altre programa");
    // No altre.exe is written here; the path serves to find altre.DST and altre.STB beside it.
    std::string altre = Windows(dir / "altre.exe");
    EXPECT_STREQ(stbDeProgramaExtern(0, 10005, altre.c_str(), 0), "Text de l'altre programa");
    EXPECT_EQ(Caixes().size(), 0u);
    // General numbers come from the program's own tables.
    EXPECT_EQ(std::string(stbDeProgramaExtern(1, 264, altre.c_str(), 0)), Msg(msg_general::No_mem));
    // A number the other program lacks, and a program whose files are missing.
    EXPECT_STREQ(stbDeProgramaExtern(0, 10006, altre.c_str(), 1), "");
    std::string absent = Windows(dir / "absent.exe");
    EXPECT_STREQ(stbDeProgramaExtern(0, 10005, absent.c_str(), 1), "");
    EXPECT_EQ(Caixes().size(), 0u);
    EXPECT_STREQ(stbDeProgramaExtern(0, 10005, absent.c_str(), 0), "");
    EXPECT_EQ(Caixes().size(), 1u); // reported without the silent flag
    // A slot that does not exist is reported and slot 1 used.
    KxGravadoraBuida();
    char *r = stbDeProgramaExtern(5, 10005, altre.c_str(), 0);
    EXPECT_STREQ(r, "Text de l'altre programa");
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], "ERROR '10005'. Description is not available due to an internal stb() error. "
                           "Please contact technical "
                           "support");
    // Comparing char pointers compares addresses, so this proves that slot 5 was replaced by slot
    // 1 and that the slot hands out the same buffer again.
    EXPECT_EQ(r, stbDeProgramaExtern(1, 10005, altre.c_str(), 0));
}

TEST_F(TextsSTB, OwnPrivateMessagesComeFromMemory)
{
    // The tables already loaded are dropped first, so that IniciaStb loads the set of prova.exe.
    // The general files are copied beside it, giving the folder both the general and the private
    // set.
    FinalitzaStb();
    for (const char *ext : {"DST", "STB"})
        fs::copy_file(fs::path(KX_DATA_DIR) / (std::string("general.") + ext),
                      dir / (std::string("general.") + ext));
    EscriuConjunt("prova", "Missatge_propi", 10001, "Text propi");
    std::string programa = Windows(dir / "prova.exe");
    ASSERT_EQ(IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA), 0);
    // Without its files: the tables in memory answer.
    fs::remove(dir / "prova.DST");
    fs::remove(dir / "prova.STB");
    EXPECT_STREQ(stbDeProgramaExtern(0, 10001, programa.c_str(), 0), "Text propi");
    EXPECT_EQ(ExisteixMissatgeStb(10001), 1);
    EXPECT_EQ(ExisteixMissatgeStb(10002), 0);
    EXPECT_STREQ(stbDeProgramaExtern(0, 10002, programa.c_str(), 1), "");
    EXPECT_EQ(Caixes().size(), 0u);
}
