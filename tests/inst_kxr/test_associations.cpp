// Registering the document types in the registry file and taking them back.
#include "associations_fixture.h"

#include "general/associations.h"
#include "general/ini.h"

namespace
{
using namespace insttest;

// Runs the registration of document types against a registry kept in a text file and checks what
// it leaves there, in WIN.INI and in the browsers' settings files. A test first places what other
// programs or an earlier installation would have left, then calls EnllacaExtensions through
// Enllaca, and reads the outcome back as whole sections with Seccions or as single values with
// Classes, Extensions and FileExts. Tests of the removal go on to call DesfaEnllacosExtensions and
// expect the earlier state. KxReiniciaRegistre drops the registry held in memory, so it has to
// follow a change made outside this process or a change of the registry's environment variables.
class Associacions : public DocTypesTest
{
  protected:
    // Another program holds ".kxm" (taken over) and ".shp" (kept, with our open-with verb).
    void AltresProgrames()
    {
        // One command is bare and the other has its program and argument in quotes. Both forms
        // matter later: the bare one must come back as a program path without " %1", the quoted
        // one must keep its quotes.
        PosaClasse("kxm", "Other.Map", "C:\\Other\\mapper.exe %1");
        PosaClasse("shp", "ArcView.Shape", "\"C:\\Program Files\\ArcView\\arcview.exe\" \"%1\"");
    }

    // The defaults give a Win32 registration in a folder without blanks. Tests pass other flags to
    // leave out the MIME values or to act as an earlier installation, and another folder to check
    // the quoting.
    int Enllaca(uint32_t flags = ENLLACA_ES_WIN32, const char *pf = PF)
    {
        return EnllacaExtensions("KeraXon Reader", pf, DD, flags);
    }

    // The file can exist under either case on a case-sensitive disk, so the second name is tried
    // when the first gives no bytes. If neither has content the result is an empty string.
    std::string WinIni() const
    {
        Bytes b = LlegeixFitxer(dir / "c" / "WINDOWS" / "win.ini");
        if (b.empty()) b = LlegeixFitxer(dir / "c" / "WINDOWS" / "WIN.INI");
        return std::string(b.begin(), b.end());
    }
};

// Compares complete sections, so an extra value, a missing key or a changed order fails as well as
// a wrong text. It takes a type from each situation: held by another program and taken over, held
// and kept, and free.
TEST_F(Associacions, GoldenRegistryOfSomeTypes)
{
    AltresProgrames();
    EXPECT_EQ(1, Enllaca());
    EXPECT_TRUE(KxGravadoraCaixes().empty());

    // Taken over from another program: the earlier class kept as "KeraXon.bak".
    EXPECT_EQ("[HKEY_LOCAL_MACHINE\\Software\\Classes\\.kxm]\n"
              "@=\"KeraXon.Mapa\"\n"
              "\"KeraXon.bak\"=\"Other.Map\"\n"
              "\"Content Type\"=\"application/x-kxm\"\n",
              Seccions(".kxm"));
    // The text is escaped twice. Four backslashes here are two in the registry file and one in the
    // value, and \\\" is \" in the file and a plain quote in the value. Subkeys of shell appear in
    // alphabetical order without regard to case (Compress, edit, open, print), so a new verb has
    // to be put in its place here. EditFlags is stored low byte first: 00,00,01,00 is 0x10000.
    EXPECT_EQ("[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.Mapa]\n"
              "@=\"KXM: KeraXon Map\"\n"
              "\"AlwaysShowExt\"=\"\"\n"
              "\"EditFlags\"=hex:00,00,01,00\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.Mapa\\DefaultIcon]\n"
              "@=\"C:\\\\KeraXon\\\\do32.exe,0\"\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.Mapa\\shell]\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.Mapa\\shell\\Compress]\n"
              "@=\"Compress\"\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.Mapa\\shell\\Compress\\command]\n"
              "@=\"C:\\\\KeraXon\\\\wkxz.exe /FITXERACOMPRIMIR=\\\"%1\\\"\"\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.Mapa\\shell\\edit]\n"
              "@=\"Edit\"\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.Mapa\\shell\\edit\\command]\n"
              "@=\"notepad.exe %1\"\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.Mapa\\shell\\open]\n"
              "@=\"Open\"\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.Mapa\\shell\\open\\command]\n"
              "@=\"C:\\\\KeraXon\\\\do32.exe /DT=C:\\\\KeraXon\\\\Dades \\\"%1\\\"\"\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.Mapa\\shell\\print]\n"
              "@=\"Print\"\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.Mapa\\shell\\print\\command]\n"
              "@=\"C:\\\\KeraXon\\\\do32.exe /p /DT=C:\\\\KeraXon\\\\Dades \\\"%1\\\"\"\n",
              Seccions("KeraXon.Mapa"));

    // Kept by its program: only the suite's open-with verb is added to its class.
    EXPECT_EQ("[HKEY_LOCAL_MACHINE\\Software\\Classes\\.shp]\n"
              "@=\"ArcView.Shape\"\n",
              Seccions(".shp"));
    // The program's own open command must come through unchanged, quotes included. The added verb
    // takes its key and its label from the name given to EnllacaExtensions: "KeraXon Reader"
    // yields the key "open_KeraXon Reader" and the label "Open with KeraXon Reader".
    EXPECT_EQ("[HKEY_LOCAL_MACHINE\\Software\\Classes\\ArcView.Shape]\n"
              "\"AlwaysShowExt\"=\"\"\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Classes\\ArcView.Shape\\shell]\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Classes\\ArcView.Shape\\shell\\open]\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Classes\\ArcView.Shape\\shell\\open\\command]\n"
              "@=\"\\\"C:\\\\Program Files\\\\ArcView\\\\arcview.exe\\\" \\\"%1\\\"\"\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Classes\\ArcView.Shape\\shell\\open_KeraXon Reader]\n"
              "@=\"Open with KeraXon Reader\"\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Classes\\ArcView.Shape\\shell\\open_KeraXon Reader\\command]\n"
              "@=\"C:\\\\KeraXon\\\\do32.exe %1\"\n",
              Seccions("ArcView.Shape"));

    // Free: the package type with its MIME database entry and the zip package's handlers.
    EXPECT_EQ("[HKEY_LOCAL_MACHINE\\Software\\Classes\\.kxz]\n"
              "@=\"KeraXon.MapaComprimit\"\n"
              "\"Content Type\"=\"application/x-kxz\"\n",
              Seccions(".kxz"));
    // The reverse entry, from content type to extension. It lies outside the extension's own key,
    // so the comparison of ".kxz" does not cover it.
    EXPECT_EQ("[HKEY_LOCAL_MACHINE\\Software\\Classes\\MIME\\Database\\Content Type\\application/x-kxz]\n"
              "\"Extension\"=\".kxz\"\n",
              Seccions("MIME\\Database\\Content Type\\application/x-kxz"));
    // Differs from the plain map in its icon index, 1 instead of 0, and in its verbs: Uncompress
    // takes the place of Compress, and there is no edit verb for Notepad.
    EXPECT_EQ("[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.MapaComprimit]\n"
              "@=\"KXZ: KeraXon file (compressed)\"\n"
              "\"AlwaysShowExt\"=\"\"\n"
              "\"EditFlags\"=hex:00,00,01,00\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.MapaComprimit\\DefaultIcon]\n"
              "@=\"C:\\\\KeraXon\\\\do32.exe,1\"\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.MapaComprimit\\shell]\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.MapaComprimit\\shell\\open]\n"
              "@=\"Open\"\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.MapaComprimit\\shell\\open\\command]\n"
              "@=\"C:\\\\KeraXon\\\\do32.exe /DT=C:\\\\KeraXon\\\\Dades \\\"%1\\\"\"\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.MapaComprimit\\shell\\print]\n"
              "@=\"Print\"\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.MapaComprimit\\shell\\print\\command]\n"
              "@=\"C:\\\\KeraXon\\\\do32.exe /p /DT=C:\\\\KeraXon\\\\Dades \\\"%1\\\"\"\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.MapaComprimit\\shell\\Uncompress]\n"
              "@=\"Uncompress\"\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.MapaComprimit\\shell\\Uncompress\\command]\n"
              "@=\"C:\\\\KeraXon\\\\wkxz.exe /FITXERADESCOMPRIMIR=\\\"%1\\\"\"\n",
              Seccions("KeraXon.MapaComprimit"));
    // No ShellEx keys are expected, because this test places none under ".pptx" to copy from. The
    // section for ".kxz" above did not show this key either, so Seccions matches a whole key name
    // and its subkeys, not a mere prefix.
    EXPECT_EQ("[HKEY_LOCAL_MACHINE\\Software\\Classes\\.kxzx]\n"
              "@=\"KeraXon.MapaComprimitX\"\n"
              "\"Content Type\"=\"application/x-kxzx\"\n"
              "\"PerceivedType\"=\"document\"\n",
              Seccions(".kxzx"));
    EXPECT_EQ("prop:Type;DocAuthor;DocTitle;DocSubject;DocComments;Size;Write",
              Classes("SystemFileAssociations\\.kxzx", "InfoTip"));

    // A table type of KeraVista without a content type of its own verbs.
    EXPECT_EQ(
        "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.FontDeDades]\n"
        "@=\"DSN: Data source name\"\n"
        "\"AlwaysShowExt\"=\"\"\n"
        "\"EditFlags\"=hex:00,00,01,00\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.FontDeDades\\DefaultIcon]\n"
        "@=\"C:\\\\KeraXon\\\\do32.exe,23\"\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.FontDeDades\\shell]\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.FontDeDades\\shell\\open]\n"
        "@=\"Open\"\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.FontDeDades\\shell\\open\\command]\n"
        "@=\"C:\\\\KeraXon\\\\KeraV.exe %1\"\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.FontDeDades\\shell\\Open points in table]\n"
        "@=\"Open points in table\"\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.FontDeDades\\shell\\Open points in table\\command]\n"
        "@=\"C:\\\\KeraXon\\\\do32.exe %1 /DT=C:\\\\KeraXon\\\\Dades \"\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.FontDeDades\\shell\\Open with Notepad]\n"
        "@=\"Open with Notepad\"\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Classes\\KeraXon.FontDeDades\\shell\\Open with Notepad\\command]\n"
        "@=\"notepad.exe %1\"\n",
        Seccions("KeraXon.FontDeDades"));

    // WIN.INI: one line per owned extension.
    EXPECT_EQ("C:\\KeraXon\\do32.exe ^.kxm", Extensions("kxm"));
    // The extension keeps the case it is registered with, here upper case, and the program is the
    // one that opens the type, KeraV.exe instead of do32.exe.
    EXPECT_EQ("C:\\KeraXon\\KeraV.exe ^.DSN", Extensions("DSN"));
    // The type stays with its own program, so the suite must not claim it in WIN.INI, even though
    // it added a verb to the class.
    EXPECT_EQ("<absent>", Extensions("shp"));
}

// Covers three outcomes of the removal: an earlier class put back from "KeraXon.bak", a kept type
// left as it was, and a type without an earlier class left with none.
TEST_F(Associacions, RemovalPutsBackTheEarlierAssociations)
{
    AltresProgrames();
    // The key exists but its class name is empty. That counts as having no class, so after the
    // removal the default value is expected to be gone, not set back to an empty text.
    PosaValor(HKEY_CLASSES_ROOT, ".img", "", "");
    // Taken before the registration, so that the comparison after the removal is with what the
    // other program left and not with something the suite wrote.
    const std::string abans_shp = Seccions(".shp");
    ASSERT_EQ(1, Enllaca());
    ASSERT_EQ("KeraXon.Mapa", Classes(".kxm"));

    EXPECT_EQ(0, DesfaEnllacosExtensions());
    EXPECT_EQ("Other.Map", Classes(".kxm"));
    // The saved name has to go once it is restored. Left behind, it would look like a saved class
    // to a later installation.
    EXPECT_EQ("<absent>", Classes(".kxm", "KeraXon.bak"));
    // The program is asked for through the whole chain from extension to class to open command,
    // and comes back without its arguments: "C:\Other\mapper.exe %1" gives "C:\Other\mapper.exe".
    // The buffer starts empty, so a lookup that writes nothing fails the comparison.
    EXPECT_EQ("C:\\Other\\mapper.exe",
              []
              {
                  char ordre[MIDA_CAMI] = "";
                  DonaProgramaAssociat(ordre, "kxm", nullptr);
                  return std::string(ordre);
              }());
    EXPECT_EQ(abans_shp, Seccions(".shp"));
    // Extensions that had no class lose the suite's; the classes themselves stay.
    EXPECT_EQ("<absent>", Classes(".kxz"));
    // This key was given an empty class name at the start, unlike ".kxz", which had no key at all.
    // Both end without a default value.
    EXPECT_EQ("<absent>", Classes(".img"));
    EXPECT_EQ("KXZ: KeraXon file (compressed)", Classes("KeraXon.MapaComprimit"));
    for (const char *e : {"kxm", "kxz", "dbf", "PAR"})
        EXPECT_EQ("<absent>", Extensions(e)) << e;
}

// The removal may only undo an association that still points to the suite's class. Restoring or
// deleting blindly would break the type for the program that holds it now.
TEST_F(Associacions, RemovalLeavesAClassThatIsNoLongerTheSuites)
{
    ASSERT_EQ(1, Enllaca());
    // Another program took ".tif" over after the installation.
    PosaValor(HKEY_CLASSES_ROOT, ".tif", "", "Photo.Tiff");
    DesfaEnllacosExtensions();
    EXPECT_EQ("Photo.Tiff", Classes(".tif"));
}

// Registering twice must give the same result as registering once, in the registry, in WIN.INI and
// in the browser's file.
TEST_F(Associacions, SecondRegistrationChangesNothing)
{
    AltresProgrames();
    fs::create_directories(dir / "c" / "WINDOWS");
    // Without this file the viewer step writes nothing, and the later comparison would only show
    // that two missing files are equal.
    EscriuFitxer(dir / "c" / "WINDOWS" / "iexplore.ini", std::string("[Viewers]\r\n"));
    ASSERT_EQ(1, Enllaca());
    const std::string registre = TextRegistre(), win_ini = WinIni();
    const Bytes iexplore = LlegeixFitxer(dir / "c" / "WINDOWS" / "iexplore.ini");

    // At this point ".kxm" already belongs to KeraXon.Mapa. Saving the current class again would
    // replace "Other.Map" with the suite's own name, and the removal could no longer give the type
    // back.
    ASSERT_EQ(1, Enllaca());
    EXPECT_EQ(registre, TextRegistre());
    EXPECT_EQ(win_ini, WinIni());
    EXPECT_EQ(iexplore, LlegeixFitxer(dir / "c" / "WINDOWS" / "iexplore.ini"));
    // The earlier class is still the one kept for the removal.
    EXPECT_EQ("Other.Map", Classes(".kxm", "KeraXon.bak"));
}

// Checks that reading the registry file and writing it out again loses nothing: order, escapes and
// binary values must all survive the trip.
TEST_F(Associacions, RegistryFileReloadsByteForByte)
{
    AltresProgrames();
    ASSERT_EQ(1, Enllaca());
    const std::string registre = TextRegistre();
    // Drops the copy in memory, so the next access has to parse the file. Without this the text
    // would be written from the data that produced it, and the parser would go untested.
    KxReiniciaRegistre();
    // A change undone makes the registry held in memory write itself out again.
    HKEY h;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_CLASSES_ROOT, ".kxm\\KxProva", &h));
    RegCloseKey(h);
    // Shows that the file really was rewritten with the extra key. If it had stayed untouched, the
    // last comparison would hold without proving anything.
    ASSERT_NE(registre, TextRegistre());
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKey(HKEY_CLASSES_ROOT, ".kxm\\KxProva"));
    EXPECT_EQ(registre, TextRegistre());
}

// A program path with blanks has to stand in quotes, or the command line would be split after
// "C:\My". The data folder has no blanks here and stays bare after /DT=.
TEST_F(Associacions, FolderWithBlanksIsQuotedInEveryCommand)
{
    ASSERT_EQ(1, Enllaca(ENLLACA_ES_WIN32, "C:\\My Suite"));
    EXPECT_EQ("\"C:\\My Suite\\do32.exe\" /DT=C:\\KeraXon\\Dades \"%1\"",
              Classes("KeraXon.Mapa\\shell\\open\\command"));
    EXPECT_EQ("\"C:\\My Suite\\do32.exe\" /p /DT=C:\\KeraXon\\Dades \"%1\"",
              Classes("KeraXon.Mapa\\shell\\print\\command"));
    EXPECT_EQ("\"C:\\My Suite\\KeraV.exe\" %1", Classes("KeraXon.Access\\shell\\open\\command"));
    EXPECT_EQ("\"C:\\My Suite\\do32.exe\" /DIGITALITZAR %1", Classes("KeraXon.Arcs\\shell\\edit\\command"));
    // The quoting rule also holds for the line in WIN.INI, where the quotes close before the
    // "^.kxm" part.
    EXPECT_EQ("\"C:\\My Suite\\do32.exe\" ^.kxm", Extensions("kxm"));
    // An icon location is a path followed by a comma and an index, not a command line, so it
    // carries no quotes in spite of the blank.
    EXPECT_EQ("C:\\My Suite\\do32.exe,0", Classes("KeraXon.Mapa\\DefaultIcon"));
    // Every command of every class names the program in double quotes.
    for (const char *c : {"KeraXon.Mapa", "KeraXon.Punts", "KeraXon.Relacions", "KeraXon.Calcul"})
    {
        HKEY h;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegOpenKeyEx(HKEY_CLASSES_ROOT, (std::string(c) + "\\shell").c_str(), 0, KEY_READ, &h));
        char verb[256];
        for (DWORD i = 0;; ++i)
        {
            // RegEnumKeyEx takes the size of the buffer in this variable and returns the length of
            // the name in it, so it must be set again on each turn. Otherwise a name longer than
            // the previous one would not fit, and the loop would end early.
            DWORD n = sizeof verb;
            if (RegEnumKeyEx(h, i, verb, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            std::string ordre = Classes(std::string(c) + "\\shell\\" + verb + "\\command");
            // Notepad is named without a folder, so the rule about the suite's folder does not
            // apply. A result of 0 from rfind with position 0 means that the text starts with the
            // given prefix.
            if (ordre.rfind("notepad.exe", 0) == 0) continue;
            // A verb without a command fails here too, since the marker text that Classes returns
            // does not start with the quoted folder.
            EXPECT_EQ(0u, ordre.rfind("\"C:\\My Suite\\", 0)) << c << " " << verb << ": " << ordre;
        }
        RegCloseKey(h);
    }
}

// With ENLLACA_INSTALACIO_ANTERIOR an existing class keeps its description, its open command and
// its lack of an icon, and gains extra verbs. A type without a class gets a small new one that
// does not open with the suite.
TEST_F(Associacions, EarlierInstallationKeepsExistingClasses)
{
    // An earlier installation owns ".img"; ".jp2" has no class yet.
    PosaClasse("img", "KeraXon.Raster", "C:\\Old\\do32.exe %1");
    PosaValor(HKEY_CLASSES_ROOT, "KeraXon.Raster", "", "Old raster");
    ASSERT_EQ(1, Enllaca(ENLLACA_ES_WIN32 | ENLLACA_INSTALACIO_ANTERIOR));
    EXPECT_EQ("KeraXon.Raster", Classes(".img"));
    EXPECT_EQ("Old raster", Classes("KeraXon.Raster"));
    // "<no key>" stands for a missing key, while "<absent>" further down stands for a key that
    // exists without the value asked for. The two are not interchangeable in these comparisons.
    EXPECT_EQ("<no key>", Classes("KeraXon.Raster\\DefaultIcon"));
    EXPECT_EQ("C:\\Old\\do32.exe %1", Classes("KeraXon.Raster\\shell\\open\\command"));
    EXPECT_EQ("<absent>", Classes(".img", "Content Type"));
    // Only the extra verbs are added.
    EXPECT_EQ("C:\\KeraXon\\DoDE.exe %1 /DT=C:\\KeraXon\\Dades ",
              Classes("KeraXon.Raster\\shell\\Metadata\\command"));
    // The new class has a name of its own instead of joining KeraXon.Raster. Its description is
    // built from the extension, "jp2" giving "jp2 File", and with no open verb there is no line
    // for it in WIN.INI either.
    EXPECT_EQ("KeraXon.RasterJP2", Classes(".jp2"));
    EXPECT_EQ("jp2 File", Classes("KeraXon.RasterJP2"));
    EXPECT_EQ("<no key>", Classes("KeraXon.RasterJP2\\shell\\open"));
    EXPECT_EQ("<absent>", Extensions("jp2"));
    // The package types are owned all the same.
    EXPECT_EQ("application/x-kxz", Classes(".kxz", "Content Type"));
}

// Clearing ENLLACA_ES_WIN32 drops the content types, the MIME database and EditFlags, but the
// class and its description are still written.
TEST_F(Associacions, WithoutWin32NoMimeValues)
{
    ASSERT_EQ(1, Enllaca(0));
    EXPECT_EQ("<absent>", Classes(".kxm", "Content Type"));
    EXPECT_EQ("<absent>", Classes("KeraXon.Mapa", "EditFlags"));
    EXPECT_EQ("<no key>", Classes("MIME\\Database\\Content Type\\application/x-kxz"));
    EXPECT_EQ("KXM: KeraXon Map", Classes("KeraXon.Mapa"));
}

TEST_F(Associacions, EditFlagsKeepOtherBits)
{
    // Bit 0x10000 set for a type with flag 0x100, cleared otherwise; other bits stay.
    HKEY h;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(HKEY_CLASSES_ROOT, "KeraXon.Mapa", &h));
    // Low byte first, these bytes are 0x100, a bit that the registration does not manage and has
    // to carry over.
    const BYTE dades[4] = {0x00, 0x01, 0x00, 0x00};
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(h, "EditFlags", 0, REG_BINARY, dades, 4));
    RegCloseKey(h);
    ASSERT_EQ(1, RegistraExtensio("kxm", "KeraXon.Mapa", "C:\\KeraXon\\do32.exe", "R", nullptr, 0, 0x101, "d",
                                  nullptr, nullptr, nullptr, 0));
    // 0x100 with 0x10000 added is 0x10100, stored as 00,01,01,00. The next call starts from this
    // value, so its result 00,01,00,00 shows that the managed bit is really cleared and the other
    // one kept.
    EXPECT_NE(std::string::npos, Seccions("KeraXon.Mapa").find("\"EditFlags\"=hex:00,01,01,00\n"));
    ASSERT_EQ(1, RegistraExtensio("kxm", "KeraXon.Mapa", "C:\\KeraXon\\do32.exe", "R", nullptr, 0, 0x001, "d",
                                  nullptr, nullptr, nullptr, 0));
    EXPECT_NE(std::string::npos, Seccions("KeraXon.Mapa").find("\"EditFlags\"=hex:00,01,00,00\n"));
    // Absent and not asked for: not written.
    ASSERT_EQ(1, RegistraExtensio("img", "KeraXon.Raster", "C:\\KeraXon\\do32.exe", "R", nullptr, 2, 0x001,
                                  "d", nullptr, nullptr, nullptr, 0));
    EXPECT_EQ("<absent>", Classes("KeraXon.Raster", "EditFlags"));
}

// A user without rights to the machine's keys still gets the result 1, with no partial set of keys
// left behind.
TEST_F(Associacions, ReadOnlyMachineKeysWriteNothing)
{
    setenv("KX_REGISTRY_HKLM_READONLY", "1", 1);
    KxReiniciaRegistre();
    EXPECT_EQ(1, Enllaca());
    // Put back before the checks, which then read a registry loaded in the ordinary way, and so
    // that later tests in the same process do not inherit the setting. The call before it is an
    // EXPECT, so a failure there still reaches this line.
    unsetenv("KX_REGISTRY_HKLM_READONLY");
    KxReiniciaRegistre();
    EXPECT_EQ("<no key>", Classes(".kxm"));
    EXPECT_EQ("<no key>", Classes("KeraXon.Mapa"));
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

// A user's choice under FileExts would win over the class registered for the extension. It is
// therefore moved to "KeraXon.bak" in the same key and moved back by the removal.
TEST_F(Associacions, UserChoiceIsRemovedAndRestored)
{
    const std::string clau = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.tif";
    PosaValor(HKEY_CURRENT_USER, clau, "Application", "viewer.exe");
    // Gives the chosen program an open command of its own, so that the choice names an application
    // the registry knows. RegSetValue creates the missing keys on the path.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValue(HKEY_CLASSES_ROOT, "Applications\\viewer.exe\\shell\\open\\command",
                                         REG_SZ, "C:\\Tools\\viewer.exe %1", 0));
    ASSERT_EQ(1, Enllaca());
    // Without the dialog the user's own choice is taken away, and kept.
    EXPECT_EQ("<absent>", FileExts("tif", "Application"));
    EXPECT_EQ("viewer.exe", FileExts("tif", "KeraXon.bak"));
    DesfaEnllacosExtensions();
    EXPECT_EQ("viewer.exe", FileExts("tif", "Application"));
    EXPECT_EQ("<absent>", FileExts("tif", "KeraXon.bak"));
}

TEST_F(Associacions, FileExtsForTheCurrentUser)
{
    // The result 0 tells that there was no value to take away.
    EXPECT_EQ(0, TreuAplicacioFileExts("kxm", 1));
    EXPECT_EQ(1, DesaAplicacioFileExts("kxm", "C:\\KeraXon\\do32.exe", 1));
    EXPECT_EQ("C:\\KeraXon\\do32.exe", FileExts("kxm", "Application"));
    // There was no earlier choice, so nothing is saved and a later restoration has nothing to put
    // back.
    EXPECT_EQ("<absent>", FileExts("kxm", "KeraXon.bak"));

    PosaValor(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.kxz",
              "Application", "other.exe");
    EXPECT_EQ(1, DesaAplicacioFileExts("kxz", "C:\\KeraXon\\do32.exe", 1));
    // The repeated call finds the suite's own program in "Application". It must not save that as
    // the earlier choice, so the backup still reads "other.exe".
    EXPECT_EQ(1, DesaAplicacioFileExts("kxz", "C:\\KeraXon\\do32.exe", 1));
    EXPECT_EQ("other.exe", FileExts("kxz", "KeraXon.bak"));
    EXPECT_EQ(1, RestauraAplicacioFileExts("kxz"));
    EXPECT_EQ("other.exe", FileExts("kxz", "Application"));
    EXPECT_EQ("<absent>", FileExts("kxz", "KeraXon.bak"));
    // Nothing was saved for this extension, so the result is 0 instead of the 1 returned after a
    // real restoration.
    EXPECT_EQ(0, RestauraAplicacioFileExts("jp2"));
}

// The package handlers are not built in: they are copied as they stand from the keys of ".pptx",
// so the test places two there first. The perceived type and the property lists are written as
// well, although ".pptx" has none here.
TEST_F(Associacions, ZipPackageHandlersCopyThoseOfPptx)
{
    PosaValor(HKEY_CLASSES_ROOT, ".pptx\\ShellEx\\{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1}", "",
              "{C41662BB-1FA0-4CE0-8DC5-9B7F8279FF97}");
    PosaValor(HKEY_CLASSES_ROOT, ".pptx\\ShellEx\\PropertyHandler", "",
              "{993BE281-6695-4BA5-8A2A-7AACBFAAB69E}");
    EXPECT_EQ(0, RegistraGestorsOPC("kxzx"));
    EXPECT_EQ("{C41662BB-1FA0-4CE0-8DC5-9B7F8279FF97}",
              Classes(".kxzx\\ShellEx\\{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1}"));
    EXPECT_EQ("{993BE281-6695-4BA5-8A2A-7AACBFAAB69E}", Classes(".kxzx\\ShellEx\\PropertyHandler"));
    EXPECT_EQ("document", Classes(".kxzx", "PerceivedType"));
    EXPECT_EQ(
        "prop:System.CanonicalType;System.Size;System.DateModified;System.Author;System.OfflineAvailability",
        Classes("SystemFileAssociations\\.kxzx", "ExtendedTileInfo"));
    // Only the start of this long list is compared, and a single entry of the next one, so entries
    // can be added elsewhere without touching the test.
    EXPECT_EQ(0u, Classes("SystemFileAssociations\\.kxzx", "FullDetails")
                      .rfind("prop:System.PropGroup.Description;", 0));
    EXPECT_NE(std::string::npos, Classes("SystemFileAssociations\\.kxzx", "PreviewDetails")
                                     .find(";*System.Document.TotalEditingTime"));
}

// Shows both ways of finding a place for the verb. Without a key for the extension a class is made
// from its name, "xyz" giving "xyzfile" with the description "xyz File".
TEST_F(Associacions, VerbAddedToAnExtensionWithoutClass)
{
    EXPECT_EQ(1, AfegeixVerbExtensio("xyz", "C:\\KeraXon\\do32.exe %1", "Look"));
    EXPECT_EQ("xyzfile", Classes(".xyz"));
    EXPECT_EQ("xyz File", Classes("xyzfile"));
    EXPECT_EQ("Look", Classes("xyzfile\\shell\\Look"));
    EXPECT_EQ("C:\\KeraXon\\do32.exe %1", Classes("xyzfile\\shell\\Look\\command"));
    // An empty class name uses the extension's own key.
    PosaValor(HKEY_CLASSES_ROOT, ".abc", "", "");
    // The key ".abc" itself acts as the class, so the verb goes under ".abc\shell" and the
    // description "abc File" lands in the default value of that key. No "abcfile" is needed.
    EXPECT_EQ(1, AfegeixVerbExtensio("abc", "x.exe %1", "Go"));
    EXPECT_EQ("x.exe %1", Classes(".abc\\shell\\Go\\command"));
    EXPECT_EQ("abc File", Classes(".abc"));
}

TEST_F(Associacions, BrowserViewersForThePackagesAndMaps)
{
    fs::create_directories(dir / "c" / "WINDOWS");
    EscriuFitxer(dir / "c" / "WINDOWS" / "iexplore.ini", std::string("[Viewers]\r\n"));
    ASSERT_EQ(1, Enllaca());
    const std::string ini = Windows(dir / "c" / "WINDOWS" / "iexplore.ini");
    char v[MIDA_CAMI];
    // The position in this list is the number of the TYPE entry, so the order in which the types
    // are registered is part of what is checked.
    const char *esperats[] = {"application/x-kxz", "application/x-kxzx", "application/x-kxm"};
    for (int i = 0; i < 3; ++i)
    {
        LlegeixCadenaINI("Viewers", ("TYPE" + std::to_string(i)).c_str(), "*", v, sizeof v, ini.c_str());
        EXPECT_STREQ(esperats[i], v);
    }
    // The default "*" comes back because the entry does not exist, which shows that the list ends
    // after three types.
    LlegeixCadenaINI("Viewers", "TYPE3", "*", v, sizeof v, ini.c_str());
    EXPECT_STREQ("*", v);
}
// The viewer command follows the open command of the class, with the program in quotes and the
// data folder after it, but drops the closing "%1".
TEST_F(Associacions, NetscapeViewerCommandQuotesTheProgram)
{
    EscriuFitxer(dir / "c" / "Netscape" / "netscape.ini", std::string("[Viewers]\r\n"));
    // The entry "ini" in this section of WIN.INI is what leads the registration to Netscape's
    // settings file.
    EscriuFitxer(dir / "c" / "WINDOWS" / "win.ini",
                 std::string("[Netscape]\r\nini=C:\\Netscape\\netscape.ini\r\n"));
    ASSERT_EQ(1, Enllaca(ENLLACA_ES_WIN32, "C:\\My Suite"));
    const std::string ini = Windows(dir / "c" / "Netscape" / "netscape.ini");
    char v[MIDA_CAMI];
    LlegeixCadenaINI("Viewers", "application/x-kxm", "", v, sizeof v, ini.c_str());
    EXPECT_STREQ("\"C:\\My Suite\\do32.exe\" /DT=C:\\KeraXon\\Dades", v);
    // The map is the third type registered, after the two packages, so it takes number 2.
    LlegeixCadenaINI("Viewers", "TYPE2", "", v, sizeof v, ini.c_str());
    EXPECT_STREQ("application/x-kxm", v);
}
// The real program in a sandbox: a typical installation over a map type that another program
// holds, a second installation, and the removal.
TEST_F(Associacions, RealProgramInstallsAgainAndRemoves)
{
    PosaClasse("kxm", "Other.Map", "C:\\Other\\mapper.exe %1");
    // The console shortcuts name cmd.exe: without it the installation would be unfinished.
    EscriuFitxer(dir / "c" / "WINDOWS" / "system32" / "cmd.exe", "MZ");
    // The program runs as a separate process and finds its drive C, its temporary folder and its
    // registry through these variables. KX_REGISTRY names the same file that the test reads, which
    // is how the results are seen here.
    const std::map<std::string, std::string> entorn = {{"KX_DRIVE_C", (dir / "c").string()},
                                                       {"TMPDIR", (dir / "tmp").string()},
                                                       {"KX_REGISTRY", FitxerRegistre().string()},
                                                       {"KX_UI", "none"},
                                                       {"KX_DISPLAY", "1024x768x32@96"},
                                                       {"KX_WINDOWS_VERSION", ""},
                                                       {"HOME", dir.string()}};
    EXECUCIO e = Executa(INST_KXR_EXE, {}, dir, entorn);
    ASSERT_EQ(0, e.codi) << e.errors;
    // The other process changed the file, so the copy held in this one has to be dropped before
    // the checks.
    KxReiniciaRegistre();
    EXPECT_EQ("KeraXon.Mapa", Classes(".kxm"));
    EXPECT_EQ("Other.Map", Classes(".kxm", "KeraXon.bak"));
    // The program's own default folder is written with a small "c:", unlike the folder the other
    // tests pass. Only the start is compared, up to the data folder.
    EXPECT_EQ(0u, Classes("KeraXon.Mapa\\shell\\open\\command").rfind("c:\\KeraXon\\do32.exe /DT=", 0));
    EXPECT_EQ("c:\\KeraXon\\do32.exe ^.kxm", Extensions("kxm"));
    const std::string registre = TextRegistre();

    e = Executa(INST_KXR_EXE, {}, dir, entorn);
    ASSERT_EQ(0, e.codi) << e.errors;
    // The same rule as for two calls in one process, here across two complete runs that share
    // nothing but the files.
    EXPECT_EQ(registre, TextRegistre());

    e = Executa(INST_KXR_EXE, {"/DT=c:\\KeraXon", "/UNINSTALL"}, dir, entorn);
    ASSERT_EQ(0, e.codi) << e.errors;
    KxReiniciaRegistre();
    // After two installations the class given back is still the one from before the first.
    EXPECT_EQ("Other.Map", Classes(".kxm"));
    EXPECT_EQ("<absent>", Classes(".kxm", "KeraXon.bak"));
    EXPECT_EQ("<absent>", Classes(".kxz"));
    EXPECT_EQ("<absent>", Extensions("kxm"));
}
} // namespace
