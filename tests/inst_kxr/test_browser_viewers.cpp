// Browser viewers: "iexplore.ini" of the Windows folder and Netscape's settings file and keys.
#include "inst_kxr_fixture.h"

#include "inst_kxr/browser_viewers.h"

#include "general/ini.h"

#include <sys/stat.h>

namespace
{
using namespace insttest;

// Calls the two viewer registrations directly, without the association step, on settings files and
// keys inside the test's own folder. The tests place the browser's file or key first, because its
// presence decides whether anything is written, then read the entries back through the INI
// functions, as raw bytes or from the current user's keys. AssociaKxz has to run before a Netscape
// registration that should succeed, since the viewer command is taken from the program associated
// with the extension.
class VisorsNavegador : public InstKxrTest
{
  protected:
    // The underscore keeps this apart from Windows(), which turns a path of the host into a
    // Windows one. A member with that same name would hide it inside the tests.
    fs::path Windows_() const { return dir / "c" / "WINDOWS"; }

    // The suite's three types, in the order the association step registers them.
    void RegistraIExplore(const char *carpeta = "C:\\KeraXon")
    {
        // A nonzero result is expected even when iexplore.ini does not exist, so it does not tell
        // whether something was written.
        EXPECT_NE(
            0, RegistraVisorsIExplore(carpeta, "KXZ: KeraXon file (compressed)", "kxz", "application/x-kxz"));
        EXPECT_NE(0, RegistraVisorsIExplore(carpeta, "KXZX: Compressed map", "kxzx", "application/x-kxzx"));
        EXPECT_NE(0, RegistraVisorsIExplore(carpeta, "KXM: KeraXon Map", "kxm", "application/x-kxm"));
    }

    // Gives the raw contents, so that a comparison also notices changes in line ends, blanks or
    // order that the INI functions would pass over.
    static std::string Text(const fs::path &p)
    {
        Bytes b = LlegeixFitxer(p);
        return std::string(b.begin(), b.end());
    }

    // The ".kxz" type opened by the main program, as the association step leaves it.
    void AssociaKxz()
    {
        EscriuFitxer(dir / "c" / "KeraXon" / "do32.exe", std::string("MZ"));
        HKEY h;
        ASSERT_EQ(ERROR_SUCCESS, RegSetValue(HKEY_CLASSES_ROOT, ".kxz", REG_SZ, "KeraXon.MapaComprimit", 0));
        // An array and not a pointer, so that sizeof counts the closing zero, which belongs to the
        // size of a REG_SZ value.
        const char ordre[] = "C:\\KeraXon\\do32.exe \"%1\"";
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKey(HKEY_CLASSES_ROOT, "KeraXon.MapaComprimit\\shell\\open\\command", &h));
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValueEx(h, "", 0, REG_SZ, reinterpret_cast<const BYTE *>(ordre), sizeof ordre));
        RegCloseKey(h);
    }

    // Keeps a missing key apart from a key without the value, so a test can tell whether the
    // browser's section was created at all.
    static std::string ValorHkcu(const std::string &clau, const char *nom)
    {
        HKEY h;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, clau.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
            return "<no key>";
        char valor[512] = "";
        // Holds the size of the buffer on entry and the bytes read on return.
        DWORD mida = sizeof valor;
        LONG r = RegQueryValueEx(h, nom, nullptr, nullptr, reinterpret_cast<BYTE *>(valor), &mida);
        RegCloseKey(h);
        return r == ERROR_SUCCESS ? std::string(valor) : "<absent>";
    }
};

// Both spellings are checked because on a case-sensitive disk they are two different files.
TEST_F(VisorsNavegador, WithoutIExploreIniNothingIsWritten)
{
    RegistraIExplore();
    EXPECT_FALSE(fs::exists(Windows_() / "iexplore.ini"));
    EXPECT_FALSE(fs::exists(Windows_() / "IEXPLORE.INI"));
}

TEST_F(VisorsNavegador, IExploreTypesAddedOnceInOrder)
{
    // Number 0 is already taken by another type, so the suite's types must follow from TYPE1
    // without touching it.
    EscriuFitxer(Windows_() / "iexplore.ini",
                 std::string("[Viewers]\r\nTYPE0=image/png\r\nimage/png=view.exe\r\n"));
    RegistraIExplore();
    const std::string ini = Windows(Windows_() / "iexplore.ini");
    char v[MIDA_CAMI];
    const std::pair<const char *, const char *> tipus[] = {{"TYPE0", "image/png"},
                                                           {"TYPE1", "application/x-kxz"},
                                                           {"TYPE2", "application/x-kxzx"},
                                                           {"TYPE3", "application/x-kxm"},
                                                           {"TYPE4", "*"}};
    for (const auto &[clau, esperat] : tipus)
    {
        // The default "*" marks a free number: TYPE4 reads as "*" because the three new types end
        // at TYPE3.
        LlegeixCadenaINI("Viewers", clau, "*", v, sizeof v, ini.c_str());
        EXPECT_STREQ(esperat, v) << clau;
    }
    LlegeixCadenaINI("Viewers", "application/x-kxm", "", v, sizeof v, ini.c_str());
    EXPECT_STREQ("C:\\KeraXon\\do32.exe", v);
    // Here the suffix is stored with its dot, while the Netscape registration below stores it
    // without one.
    LlegeixCadenaINI("Suffixes", "application/x-kxzx", "", v, sizeof v, ini.c_str());
    EXPECT_STREQ(".kxzx", v);
    LlegeixCadenaINI("Encodings", "application/x-kxz", "", v, sizeof v, ini.c_str());
    EXPECT_STREQ("8bit", v);
    LlegeixCadenaINI("MIME Descriptions", "application/x-kxm", "", v, sizeof v, ini.c_str());
    EXPECT_STREQ("KXM: KeraXon Map", v);
    EXPECT_TRUE(ExisteixClauINI("SDI_Viewers", "application/x-kxz", ini.c_str()));
    // As with WritePrivateProfileString, three nulls name no entry and ask for held changes to be
    // written out. It comes before the file is read directly as bytes.
    EscriuCadenaINI(nullptr, nullptr, nullptr, ini.c_str());

    // A second installation changes nothing; a type already there under another case neither.
    std::string abans = Text(Windows_() / "iexplore.ini");
    RegistraIExplore();
    EXPECT_EQ(abans, Text(Windows_() / "iexplore.ini"));
    // "IMAGE/PNG" matches the "image/png" in TYPE0 because case is ignored, so no TYPE4 is added.
    EXPECT_NE(0, RegistraVisorsIExplore("C:\\KeraXon", "x", "png", "IMAGE/PNG"));
    LlegeixCadenaINI("Viewers", "TYPE4", "*", v, sizeof v, ini.c_str());
    EXPECT_STREQ("*", v);
}

TEST_F(VisorsNavegador, ReadOnlyIExploreIniIsLeftAlone)
{
    const fs::path p = Windows_() / "iexplore.ini";
    EscriuFitxer(p, std::string("[Viewers]\r\n"));
    // With write permission taken away the call still returns 1. The permission is given back
    // before the contents are checked, and the file must hold exactly what was put there.
    fs::permissions(p, fs::perms::owner_read);
    EXPECT_EQ(1, RegistraVisorsIExplore("C:\\KeraXon", "d", "kxz", "application/x-kxz"));
    fs::permissions(p, fs::perms::owner_all);
    EXPECT_EQ("[Viewers]\r\n", Text(p));
}

TEST_F(VisorsNavegador, NetscapeFileAndKeysOnce)
{
    AssociaKxz();
    EscriuFitxer(dir / "c" / "Netscape" / "netscape.ini", std::string("[Viewers]\r\nTYPE0=image/png\r\n"));
    // Netscape is found in two ways, by this entry for its settings file and by the key created
    // below for its registry values. Both are present here, so both are filled in.
    EscriuFitxer(Windows_() / "win.ini", std::string("[Netscape]\r\nini=C:\\Netscape\\netscape.ini\r\n"));
    HKEY h;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_CURRENT_USER, "Software\\Netscape\\Netscape Navigator", &h));
    RegCloseKey(h);

    // The second pass must find the type already listed. Otherwise it would be added again as
    // TYPE2 in the file and TYPE1 in the registry.
    for (int vegada = 0; vegada < 2; ++vegada)
        EXPECT_EQ(0, RegistraVisorsNetscape("kxz", 1, "application/x-kxz"));

    const std::string ini = Windows(dir / "c" / "Netscape" / "netscape.ini");
    char ordre[MIDA_CAMI] = "";
    // The command read here is used again below as the name of an entry, because the list of
    // trusted applications is keyed by the complete command.
    ASSERT_NE(0u, LlegeixCadenaINI("Viewers", "application/x-kxz", "", ordre, sizeof ordre, ini.c_str()));
    EXPECT_NE(nullptr, strstr(ordre, "do32.exe")) << ordre;
    char v[MIDA_CAMI];
    LlegeixCadenaINI("Viewers", "TYPE1", "", v, sizeof v, ini.c_str());
    EXPECT_STREQ("application/x-kxz", v);
    LlegeixCadenaINI("Viewers", "TYPE2", "", v, sizeof v, ini.c_str());
    EXPECT_STREQ("", v);
    LlegeixCadenaINI("Suffixes", "application/x-kxz", "", v, sizeof v, ini.c_str());
    EXPECT_STREQ("kxz", v);
    LlegeixCadenaINI("User Trusted External Applications", ordre, "", v, sizeof v, ini.c_str());
    EXPECT_STREQ("Yes", v);

    const std::string clau = "Software\\Netscape\\Netscape Navigator\\";
    EXPECT_EQ("kxz", ValorHkcu(clau + "Suffixes", "application/x-kxz"));
    EXPECT_EQ(ordre, ValorHkcu(clau + "Viewers", "application/x-kxz"));
    // The numbering in the registry is separate from that in the file: its list was empty, so the
    // type gets number 0 there but number 1 in the file.
    EXPECT_EQ("application/x-kxz", ValorHkcu(clau + "Viewers", "TYPE0"));
    EXPECT_EQ("<absent>", ValorHkcu(clau + "Viewers", "TYPE1"));
    EXPECT_EQ("Yes", ValorHkcu(clau + "User Trusted External Applications", ordre));
}

// Netscape not installed: neither its file nor its keys appear.
TEST_F(VisorsNavegador, NetscapeAbsentLeavesNoTrace)
{
    AssociaKxz();
    EXPECT_EQ(0, RegistraVisorsNetscape("kxz", 1, "application/x-kxz"));
    HKEY h;
    // Even the parent key must be missing, so merely looking for Netscape may not create it.
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Netscape", 0, KEY_READ, &h));
    // No program for the extension: nothing at all, even with the key.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_CURRENT_USER, "Software\\Netscape\\Netscape Navigator", &h));
    RegCloseKey(h);
    // No class exists for this extension, so there is no command to register. The result is 0, as
    // after a successful registration, and the missing Viewers key is what shows that nothing was
    // written.
    EXPECT_EQ(0, RegistraVisorsNetscape("zzq", 1, "application/x-zzq"));
    EXPECT_NE(
        ERROR_SUCCESS,
        RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Netscape\\Netscape Navigator\\Viewers", 0, KEY_READ, &h));
}
} // namespace
