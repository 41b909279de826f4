/*
 * Checks how a file extension leads to its program, arguments, icon and content type, using a
 * registry file and a WIN.INI written afresh for each test. A program is looked for in the user's
 * own choice, then in the class of the extension, and last in WIN.INI. Other tests split command
 * lines directly, or change settings through the registry and profile calls and read the files
 * back to see what was stored.
 */
#include "general/associations.h"

#include "general_ui_fixture.h"
#include "win32/profile.h"

#include <cstring>

using namespace kxui;

namespace
{
// Each extension exercises one path. `.kxm` goes through a class with its own default verb and
// `.nocls` has an empty class, so its command hangs from the extension itself. `.usr` names a
// class with no key here and resolves only through the user's choice. Backslashes and quotes are
// escaped once for the registry format and again for C++.
const char kRegistre[] =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\.kxm]\r\n"
    "@=\"KeraXon.Mapa\"\r\n"
    "\"Content Type\"=\"application/x-kxm\"\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\KeraXon.Mapa\\shell]\r\n"
    "@=\"obre\"\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\KeraXon.Mapa\\shell\\obre\\command]\r\n"
    "@=\"\\\"C:\\\\Program Files\\\\KeraXon\\\\DO32.exe\\\" \\\"%1\\\" /x\"\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\KeraXon.Mapa\\DefaultIcon]\r\n"
    "@=\"\\\"C:\\\\KeraXon\\\\DO32.exe\\\", -3\"\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\.txt]\r\n"
    "@=\"txtfile\"\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\txtfile\\shell\\open\\command]\r\n"
    // "%SystemRoot%\system32\NOTEPAD.EXE %1" as REG_EXPAND_SZ
    "@=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,25,\\\r\n"
    "  00,5c,00,73,00,79,00,73,00,74,00,65,00,6d,00,33,00,32,00,5c,00,4e,00,4f,00,\\\r\n"
    "  54,00,45,00,50,00,41,00,44,00,2e,00,45,00,58,00,45,00,20,00,25,00,31,00,00,00\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\.nocls]\r\n"
    "@=\"\"\r\n"
    "\"Content Type\"=\"\"\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\.nocls\\shell\\open\\command]\r\n"
    "@=\"\\\"C:\\\\v w\\\\viewer\\\" %1\"\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\.nocls\\DefaultIcon]\r\n"
    "@=\"C:\\\\icons\\\\doc.ico\"\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\.usr]\r\n"
    "@=\"Visor\"\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\Applications\\User.exe\\shell\\open\\command]\r\n"
    "@=\"C:\\\\U\\\\User.exe %1\"\r\n\r\n"
    "[HKEY_CLASSES_ROOT\\mailto\\shell\\open\\command]\r\n"
    "@=\"\\\"C:\\\\Mail\\\\mail.exe\\\" -compose \\\"%1\\\"\"\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.kxm]\r\n"
    "\"Application\"=\"Altre.exe\"\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.usr]\r\n"
    "\"Application\"=\"User.exe\"\r\n\r\n";

class Associacions : public GeneralUiTest
{
  protected:
    void SetUp() override
    {
        GeneralUiTest::SetUp();
        Escriu(dir / "registry.reg", kRegistre);
        // The profile test compares this whole file after its changes, so an edit here must be
        // repeated there. The empty `load` entry is there for that test to delete.
        Escriu(dir / "c" / "WINDOWS" / "WIN.INI",
               "[windows]\r\nload=\r\n\r\n[Extensions]\r\nkxw=notepad.exe ^.kxw\r\n");
    }
};
} // namespace

TEST_F(Associacions, ProgramOfAnExtension)
{
    // A null `ordre` means the buffer is not compared. "EXE" and "cmd" have no key at all, yet
    // succeed with an empty command, unlike the unknown "cap", which returns 0.
    struct Cas
    {
        const char *extensio;
        int resultat;
        const char *ordre;
        const char *arguments; // null: none
    } casos[] = {
        {"kxm", 1, "C:\\Program Files\\KeraXon\\DO32.exe", "/x"}, // the default verb "obre"
        {"KXM", 1, "C:\\Program Files\\KeraXon\\DO32.exe", "/x"},
        {"txt", 1, "%SystemRoot%\\system32\\NOTEPAD.EXE", nullptr},
        {"nocls", 1, "\"C:\\v w\\viewer\"", nullptr}, // no executable extension: up to the quote
        {"usr", 1, "C:\\U\\User.exe", nullptr},       // the user's own choice
        {"mailto", 1, "C:\\Mail\\mail.exe", "-compose"},
        {"kxw", 1, "notepad.exe", "^.kxw"}, // WIN.INI, the last resort
        {"EXE", 1, "", nullptr},
        {"cmd", 1, "", nullptr},
        {"cap", 0, nullptr, nullptr},
    };
    for (const Cas &c : casos)
    {
        char ordre[260] = "intacte";
        // An impossible pointer proves that the call sets the output to null when there are no
        // arguments, also when it fails. Left as it is, it would reach free() below.
        char *arguments = reinterpret_cast<char *>(1);
        EXPECT_EQ(DonaProgramaAssociat(ordre, c.extensio, &arguments), c.resultat) << c.extensio;
        if (c.ordre)
        {
            EXPECT_STREQ(ordre, c.ordre) << c.extensio;
        }
        if (c.arguments)
        {
            ASSERT_NE(arguments, nullptr) << c.extensio;
            EXPECT_STREQ(arguments, c.arguments) << c.extensio;
        }
        else
            EXPECT_EQ(arguments, nullptr) << c.extensio;
        // The arguments are a separate allocation that the caller releases; freeing null does
        // nothing.
        free(arguments);
    }
    char ordre[260];
    // This lookup stops at the user's choice, so it fails for "kxm", while the full lookup above
    // falls back to the class and finds DO32.exe. Passing null says the arguments are not wanted.
    EXPECT_EQ(DonaProgramaAssociatUsuari(ordre, "kxm", nullptr), 0); // Altre.exe has no command
    EXPECT_EQ(DonaProgramaAssociatUsuari(ordre, "usr", nullptr), 1);
    EXPECT_STREQ(ordre, "C:\\U\\User.exe");
    // Reading changed nothing in the registry file.
    EXPECT_EQ(Llegeix(dir / "registry.reg"), kRegistre);
}

TEST_F(Associacions, CleaningCommands)
{
    // The command is cut down to the program, the file placeholders are dropped and the rest
    // becomes the arguments: `"C:\a b\p.exe" "%1" "%2" /z` gives `C:\a b\p.exe` and `/z`. Quotes
    // go when the program has an executable extension and stay when it has none, as with `viewer`.
    // A null `neta` leaves the buffer unchecked after a failure.
    struct Cas
    {
        const char *ordre;
        int resultat;
        const char *neta;
        const char *arguments;
    } casos[] = {
        {"\"C:\\a b\\p.exe\" \"%1\"", 1, "C:\\a b\\p.exe", nullptr},
        {"\"C:\\a b\\p.exe\" \"%1\" \"%2\" /z", 1, "C:\\a b\\p.exe", "/z"},
        {"C:\\p.exe %1 %2 -q", 1, "C:\\p.exe", "-q"},
        {"notepad.exe ^.txt", 1, "notepad.exe", "^.txt"},
        {"C:\\x.COM /a", 1, "C:\\x.COM", "/a"},
        {"C:\\x.bat", 1, "C:\\x.bat", nullptr},
        {"viewer %1", 1, "viewer", nullptr},
        {"viewer", 1, "viewer", nullptr},
        {"\"C:\\v w\\viewer\" %1", 1, "\"C:\\v w\\viewer\"", nullptr},
        {"\"unclosed", 0, nullptr, nullptr},
        {"", 0, "", nullptr},
    };
    for (const Cas &c : casos)
    {
        char ordre[260];
        // The function rewrites the text in place, so each case needs a writable copy.
        strcpy(ordre, c.ordre);
        char *arguments = nullptr;
        EXPECT_EQ(NetejaOrdreAssociada(ordre, &arguments), c.resultat) << c.ordre;
        if (c.neta)
        {
            EXPECT_STREQ(ordre, c.neta) << c.ordre;
        }
        if (c.arguments)
        {
            ASSERT_NE(arguments, nullptr) << c.ordre;
            EXPECT_STREQ(arguments, c.arguments) << c.ordre;
        }
        else
            EXPECT_EQ(arguments, nullptr) << c.ordre;
        free(arguments);
    }
}

TEST_F(Associacions, IconsAndMimeTypes)
{
    char icona[260];
    int index = 99;
    ASSERT_EQ(DonaIconaAssociada(icona, &index, "kxm"), 1);
    EXPECT_STREQ(icona, "C:\\KeraXon\\DO32.exe");
    // The index is the number after the comma that follows the quoted path, with its sign kept.
    EXPECT_EQ(index, -3);
    ASSERT_EQ(DonaIconaAssociada(icona, &index, "nocls"), 1);
    EXPECT_STREQ(icona, "C:\\icons\\doc.ico");
    // This icon has no index, so the call must write 0 over the -3 left by the previous one.
    EXPECT_EQ(index, 0);
    EXPECT_EQ(DonaIconaAssociada(icona, &index, "txt"), 0); // no DefaultIcon
    EXPECT_EQ(DonaIconaAssociada(icona, &index, "cap"), 0);

    char tipus[64] = "intacte";
    ASSERT_EQ(DonaTipusContingut(tipus, sizeof tipus, "kxm"), 1);
    EXPECT_STREQ(tipus, "application/x-kxm");
    strcpy(tipus, "x");
    // The extension may come with its dot and in any case. The buffer was changed just before, so
    // the answer cannot be left over from the first call.
    ASSERT_EQ(DonaTipusContingut(tipus, sizeof tipus, ".KXM"), 1);
    EXPECT_STREQ(tipus, "application/x-kxm");
    EXPECT_EQ(DonaTipusContingut(tipus, sizeof tipus, "nocls"), 0);
    EXPECT_STREQ(tipus, ""); // an empty type empties the text
    strcpy(tipus, "intacte");
    EXPECT_EQ(DonaTipusContingut(tipus, sizeof tipus, "cap"), 0);
    EXPECT_STREQ(tipus, "intacte"); // no key: left as it was
}

TEST_F(Associacions, ExplorerShowsOrHidesExtensions)
{
    EXPECT_EQ(EsVisibleExtensioExplorador(), 0);         // no value
    EXPECT_EQ(EstableixVisibleExtensioExplorador(1), 0); // no key to open
    HKEY k;
    // The setter opens the key but does not create it, so it fails until the test makes the key
    // here.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER,
                             "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced", 0, nullptr,
                             0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(EstableixVisibleExtensioExplorador(1), 1);
    // The 7 makes sure that the 0 expected below was really read from the registry.
    DWORD tipus, valor = 7, mida = sizeof valor;
    ASSERT_EQ(RegQueryValueEx(k, "HideFileExt", nullptr, &tipus, reinterpret_cast<BYTE *>(&valor), &mida),
              ERROR_SUCCESS);
    EXPECT_EQ(tipus, REG_DWORD);
    // The stored value has the opposite sense, hide rather than show, so making extensions visible
    // writes 0.
    EXPECT_EQ(valor, 0u);
    EXPECT_EQ(EsVisibleExtensioExplorador(), 1);
    EXPECT_EQ(EstableixVisibleExtensioExplorador(0), 1);
    EXPECT_EQ(EsVisibleExtensioExplorador(), 0);
    // A value of another type counts as hidden.
    EXPECT_EQ(RegSetValueEx(k, "HideFileExt", 0, REG_SZ, reinterpret_cast<const BYTE *>("0"), 2),
              ERROR_SUCCESS);
    // The text "0" does not count as the number 0, which would mean visible.
    EXPECT_EQ(EsVisibleExtensioExplorador(), 0);
    RegCloseKey(k);
    EXPECT_NE(Llegeix(dir / "registry.reg").find("\"HideFileExt\"=\"0\""), std::string::npos);
}

TEST_F(Associacions, WinIniProfileValues)
{
    char buf[64];
    // Section and key are found whatever their case. The result is the length without the closing
    // null: 11 for `notepad.exe`, 1 for the blank and 5 for `^.kxw`.
    EXPECT_EQ(GetProfileString("extensions", "KXW", "", buf, sizeof buf), 17u);
    EXPECT_STREQ(buf, "notepad.exe ^.kxw");
    // The default loses its trailing blanks, so "def  " comes back with length 3.
    EXPECT_EQ(GetProfileString("Extensions", "cap", "def  ", buf, sizeof buf), 3u);
    EXPECT_STREQ(buf, "def");
    // The three writes add a key to an existing section, create a section at the end of the file,
    // and delete a key by passing a null value. The emptied [windows] section keeps its heading.
    ASSERT_TRUE(WriteProfileString("Extensions", "kxz", "wkxz.exe ^.kxz"));
    ASSERT_TRUE(WriteProfileString("Nova", "a", "1"));
    ASSERT_TRUE(WriteProfileString("windows", "load", nullptr));
    EXPECT_EQ(Llegeix(dir / "c" / "WINDOWS" / "WIN.INI"),
              "[windows]\r\n\r\n[Extensions]\r\nkxw=notepad.exe ^.kxw\r\nkxz=wkxz.exe "
              "^.kxz\r\n\r\n[Nova]\r\na=1\r\n");
    char llista[64];
    DWORD n = GetProfileString(nullptr, nullptr, "", llista, sizeof llista);
    // A null section asks for the section names, each closed by a null, with one more null at the
    // end. The returned length leaves out that last one: 8 + 11 + 5 = 24, so 25 characters are
    // compared.
    EXPECT_EQ(std::string(llista, n + 1), std::string("windows\0Extensions\0Nova\0", 25));
    // A null key deletes the whole section. "kxw" was known only there, so its lookup now finds
    // nothing.
    ASSERT_TRUE(WriteProfileString("Extensions", nullptr, nullptr));
    char ordre[260];
    EXPECT_EQ(DonaProgramaAssociat(ordre, "kxw", nullptr), 0);
}
