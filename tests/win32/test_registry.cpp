/*
 * Drives the registry functions through their public calls and checks both the returned codes and
 * the text file in which the keys and values are kept. A test usually creates or opens a key, sets
 * values through it, and then compares the file, whose text changes with each accepted call and
 * does not wait for the key to be closed. The file is read at the first registry call, so text put
 * there beforehand is picked up; after that, KxReiniciaRegistre() is needed before the file or a
 * changed environment variable is looked at anew. The fixture gives each test its own folder, and
 * the small helpers in it turn C strings into registry data and back.
 */
#include "helpers/drives.h"
#include "kx_test_folder.h"
#include "kx_test_records.h"
#include "win32/notices.h"
#include "win32/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Values set in one test must not be seen by the next, so the path in fitxer points into a folder
// made in SetUp() and deleted in TearDown(). A test may replace the file with Escriu() before its
// first registry call; later than that it must also restart the registry.
class Registre : public ::testing::Test
{
  protected:
    fs::path dir;
    fs::path fitxer;
    kxsuport::UnitatsProva unitats;
    void SetUp() override
    {
        dir = KxCarpetaPrivadaProva("kx_reg_");
        fitxer = dir / "registry.reg";
        unitats.Registre(fitxer);
    }
    void TearDown() override
    {
        // The test of the read-only machine part sets this variable and does not clear it itself.
        // Left set, it would have writes under HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT refused in
        // tests that run later in the same process.
        unitats.Treu({"KX_REGISTRY_HKLM_READONLY"});
        fs::remove_all(dir);
    }
    static std::string Llegeix(const fs::path &p) { return KxLlegeixFitxerProva(p); }
    // The stream is a temporary, so it is flushed and closed when the statement ends and the next
    // line can already read the file. Binary mode matters because the tests compare exact \r\n
    // pairs and raw bytes.
    static void Escriu(const fs::path &p, const std::string &s) { std::ofstream(p, std::ios::binary) << s; }
    // The length includes the closing NUL, as registry text is stored with it: "1" goes in as 2
    // bytes. As strlen() stops at the first NUL, a REG_MULTI_SZ list cannot pass through here and
    // is set with RegSetValueEx directly. A null or empty nom means the default value of the key.
    static LONG PosaText(HKEY k, const char *nom, const char *text, DWORD tipus = REG_SZ)
    {
        return RegSetValueEx(k, nom, 0, tipus, reinterpret_cast<const BYTE *>(text),
                             static_cast<DWORD>(strlen(text) + 1));
    }
    // Takes the last byte off as the closing NUL, so it suits text values only; data of zero
    // length gives an empty string. Every error gives "<absent>", including a missing right or
    // data above 512 bytes, so that result alone does not prove that the value is missing.
    static std::string DonaText(HKEY k, const char *nom, DWORD *tipus = nullptr)
    {
        char buf[512];
        DWORD n = sizeof buf;
        if (RegQueryValueEx(k, nom, nullptr, tipus, reinterpret_cast<BYTE *>(buf), &n) != ERROR_SUCCESS)
            return "<absent>";
        return std::string(buf, n ? n - 1 : 0);
    }
    // A failure is recorded but does not stop the test, so callers that go on to use the key may
    // check it for null first. The caller must close the handle. Full access is requested, which
    // is refused wherever the registry is read-only, even for a key that exists.
    static HKEY Crea(HKEY arrel, const char *cami)
    {
        HKEY k = nullptr;
        EXPECT_EQ(RegCreateKeyEx(arrel, cami, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        return k;
    }
};

const char kExportat[] = "Windows Registry Editor Version 5.00\r\n"
                         "\r\n"
                         "[HKEY_LOCAL_MACHINE\\Software]\r\n"
                         "\r\n"
                         "[HKEY_LOCAL_MACHINE\\Software\\Classes]\r\n"
                         "\r\n"
                         "[HKEY_LOCAL_MACHINE\\Software\\Classes\\.kxm]\r\n"
                         "@=\"KeraXon.Mapa\"\r\n"
                         "\"Content Type\"=\"application/x-kxm\"\r\n"
                         "\r\n"
                         "[HKEY_CURRENT_USER\\Software]\r\n"
                         "\r\n"
                         "[HKEY_CURRENT_USER\\Software\\Prova]\r\n"
                         "\"Cam\\u00ed\"=\"C:\\\\Dades\\\\\\\"x\\\"\"\r\n"
                         "\"EditFlags\"=dword:00010000\r\n"
                         "\"Bin\"=hex:00,ff,10\r\n"
                         "\"Exp\"=hex(2):25,00,54,00,4d,00,50,00,25,00,00,00\r\n"
                         "\"Llista\"=hex(7):61,00,00,00,62,00,63,00,00,00,00,00\r\n"
                         "\r\n";
} // namespace

// Makes the keys and values of kExportat through the API and compares the whole file. The key made
// under HKEY_CLASSES_ROOT has to come out under HKEY_LOCAL_MACHINE\\Software\\Classes.
TEST_F(Registre, ValuesOfEveryTypeAreWrittenInExportForm)
{
    HKEY k = Crea(HKEY_CLASSES_ROOT, ".kxm");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(PosaText(k, nullptr, "KeraXon.Mapa"), ERROR_SUCCESS);
    EXPECT_EQ(PosaText(k, "Content Type", "application/x-kxm"), ERROR_SUCCESS);
    RegCloseKey(k);
    k = Crea(HKEY_CURRENT_USER, "Software\\Prova");
    EXPECT_EQ(PosaText(k, "Cam\xED", "C:\\Dades\\\"x\""), ERROR_SUCCESS);
    // In memory this number is the bytes 00 00 01 00 on a little-endian machine, while the file
    // shows it as the number dword:00010000.
    DWORD flags = 0x10000;
    EXPECT_EQ(RegSetValueEx(k, "EditFlags", 0, REG_DWORD, reinterpret_cast<BYTE *>(&flags), 4),
              ERROR_SUCCESS);
    const BYTE bin[] = {0x00, 0xFF, 0x10};
    EXPECT_EQ(RegSetValueEx(k, "Bin", 0, REG_BINARY, bin, 3), ERROR_SUCCESS);
    EXPECT_EQ(PosaText(k, "Exp", "%TMP%", REG_EXPAND_SZ), ERROR_SUCCESS);
    // The sixth byte is the NUL that the compiler adds to the literal. It is the second of the two
    // zeros that end a list: a, 0, b, c, 0, 0.
    EXPECT_EQ(RegSetValueEx(k, "Llista", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE *>("a\0bc\0"), 6),
              ERROR_SUCCESS);
    RegCloseKey(k);
    std::string esperat(kExportat);
    // The accented name travels as UTF-8.
    esperat.replace(esperat.find("\\u00ed"), 6, "\xC3\xAD");
    EXPECT_EQ(Llegeix(fitxer), esperat);
}

TEST_F(Registre, FileSurvivesReloadByteForByte)
{
    std::string text(kExportat);
    text.replace(text.find("\\u00ed"), 6, "\xC3\xAD");
    Escriu(fitxer, text);
    // Read it, change something and change it back: the file comes out as it was.
    HKEY k;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software\\PROVA", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    // CD is the capital of ED in Windows-1252, so matching without case must go beyond ASCII. The
    // answer also shows that C3 AD in the file was turned into the single byte ED when it was
    // read.
    EXPECT_EQ(DonaText(k, "CAM\xCD"), "C:\\Dades\\\"x\"");
    EXPECT_EQ(PosaText(k, "Temporal", "x"), ERROR_SUCCESS);
    // The key is still open here: a change reaches the file with the call itself, not with
    // RegCloseKey().
    EXPECT_NE(Llegeix(fitxer), text);
    EXPECT_EQ(RegDeleteValue(k, "temporal"), ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_EQ(Llegeix(fitxer), text);

    // Every value comes back with its type and bytes after a fresh reading.
    KxReiniciaRegistre();
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Prova", 0, KEY_READ, &k), ERROR_SUCCESS);
    DWORD tipus, n;
    BYTE buf[64];
    n = sizeof buf;
    ASSERT_EQ(RegQueryValueEx(k, "EditFlags", nullptr, &tipus, buf, &n), ERROR_SUCCESS);
    EXPECT_EQ(tipus, REG_DWORD);
    EXPECT_EQ(n, 4u);
    // The stored bytes are 00 00 01 00, so the one bit set in 0x10000 is found in the third byte.
    EXPECT_EQ(buf[2], 1);
    n = sizeof buf;
    ASSERT_EQ(RegQueryValueEx(k, "Bin", nullptr, &tipus, buf, &n), ERROR_SUCCESS);
    EXPECT_EQ(tipus, REG_BINARY);
    EXPECT_EQ(std::vector<BYTE>(buf, buf + n), (std::vector<BYTE>{0x00, 0xFF, 0x10}));
    EXPECT_EQ(DonaText(k, "Exp", &tipus), "%TMP%");
    EXPECT_EQ(tipus, REG_EXPAND_SZ);
    n = sizeof buf;
    ASSERT_EQ(RegQueryValueEx(k, "Llista", nullptr, &tipus, buf, &n), ERROR_SUCCESS);
    EXPECT_EQ(tipus, REG_MULTI_SZ);
    // The explicit length 6 is needed on both sides, since a plain C string would end after the
    // "a" and hide the rest of the list.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), n), std::string("a\0bc\0\0", 6));
    RegCloseKey(k);
}

// The five bytes Windows-1252 leaves undefined are no '?' once the file is rewritten: written as
// the control characters of the same value, they come back as the bytes they were, and the rest
// of the file stays UTF-8.
TEST_F(Registre, BytesWindows1252LeavesUndefinedSurviveTheFile)
{
    const std::string nom_clau = "Clau\x81\x8D", nom_valor = "Valor\x8F\xE9";
    // The literal is split before the "b" because a hex escape takes in every hex digit after it,
    // and \xE0b would be read as one number. The bytes 80 and E0 do have characters in
    // Windows-1252 and must become the euro sign (E2 82 AC) and an accented a (C3 A0), whereas 81
    // becomes C2 81.
    const std::string text = "a\x81\x8D\x8F\x90\x9D\x80\xE0"
                             "b";
    HKEY k = Crea(HKEY_CURRENT_USER, ("Software\\" + nom_clau).c_str());
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(PosaText(k, nom_valor.c_str(), text.c_str()), ERROR_SUCCESS);
    EXPECT_EQ(PosaText(k, "Exp", "%\x90%", REG_EXPAND_SZ), ERROR_SUCCESS);
    RegCloseKey(k);
    const std::string escrit = Llegeix(fitxer);
    EXPECT_NE(std::string::npos, escrit.find("[HKEY_CURRENT_USER\\Software\\Clau\xC2\x81\xC2\x8D]"));
    EXPECT_NE(std::string::npos,
              escrit.find("\"Valor\xC2\x8F\xC3\xA9\"=\"a\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"
                          "\xE2\x82\xAC\xC3\xA0"
                          "b\""))
        << escrit;
    // A question mark is the usual substitute for a character that cannot be converted, and none
    // of the names or texts set here contains one.
    EXPECT_EQ(std::string::npos, escrit.find('?'));

    // Read again from the file: the same bytes.
    KxReiniciaRegistre();
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, ("Software\\" + nom_clau).c_str(), 0, KEY_ALL_ACCESS, &k),
              ERROR_SUCCESS);
    EXPECT_EQ(DonaText(k, nom_valor.c_str()), text);
    EXPECT_EQ(DonaText(k, "Exp"), "%\x90%");
    // A change elsewhere rewrites the file without touching them.
    EXPECT_EQ(PosaText(k, "Altre", "x"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(k, "Altre"), ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_EQ(escrit, Llegeix(fitxer));
}

// The text writes its key under HKEY_CLASSES_ROOT and is read through HKEY_LOCAL_MACHINE, so the
// two paths must meet while the file is being read too. Its last section removes a key that the
// text never made, which must not spoil what came before it.
TEST_F(Registre, ReadsRegeditExportsInUtf16WithWrappedLines)
{
    // What regedit writes: UTF-16LE with a BOM, hex data wrapped with a backslash.
    std::string u8 = "Windows Registry Editor Version 5.00\r\n\r\n"
                     "[HKEY_CLASSES_ROOT\\.Kxz]\r\n"
                     "@=\"KeraXon.Paquet\"\r\n"
                     "\"Llarg\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
                     "  16,17\r\n"
                     "\"Text\"=\"Catal\xC3\xA0\"\r\n\r\n"
                     "[-HKEY_CURRENT_USER\\Res]\r\n";
    // FF FE is the mark of little-endian UTF-16. The loop below is no general converter: it
    // handles ASCII and the one pair C3 A0, dropping C3 and turning A0 into E0, then adds a zero
    // high byte. Any other accented letter put in the text above would need its own case.
    std::string u16 = "\xFF\xFE";
    for (unsigned char c : u8)
    {
        if (c == 0xC3) continue;
        u16 += static_cast<char>(c == 0xA0 ? 0xE0 : c);
        u16 += '\0';
    }
    Escriu(fitxer, u16);
    HKEY k;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\CLASSES\\.KXZ", 0, KEY_READ, &k), ERROR_SUCCESS);
    EXPECT_EQ(DonaText(k, ""), "KeraXon.Paquet");
    EXPECT_EQ(DonaText(k, "Text"), "Catal\xE0");
    BYTE buf[64];
    DWORD n = sizeof buf;
    ASSERT_EQ(RegQueryValueEx(k, "Llarg", nullptr, nullptr, buf, &n), ERROR_SUCCESS);
    // There are 21 bytes before the backslash (01 to 15 in hex) and 2 on the continued line.
    // Reading only the first line would give 21.
    EXPECT_EQ(n, 23u);
    EXPECT_EQ(buf[22], 0x17);
    RegCloseKey(k);
}

// Keys are created in the order Zeta, alfa, Mig and listed as alfa, Mig, Zeta, that is, sorted
// without regard to case; a plain byte order would put alfa last. Values are not sorted: they are
// listed in the order in which they were first set.
TEST_F(Registre, NamesIgnoreCaseAndKeepTheirOwn)
{
    HKEY k = Crea(HKEY_CURRENT_USER, "Software\\KeraXon\\Zeta");
    RegCloseKey(k);
    RegCloseKey(Crea(HKEY_CURRENT_USER, "software\\keraxon\\alfa"));
    RegCloseKey(Crea(HKEY_CURRENT_USER, "SOFTWARE\\KERAXON\\Mig"));
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "sOfTwArE\\keraXON", 0, KEY_READ, &k), ERROR_SUCCESS);
    std::vector<std::string> noms;
    char nom[64];
    for (DWORD i = 0;; ++i)
    {
        // The length is both input and output: it goes in as the size of the buffer and comes back
        // as the length of the name without its NUL. Without this reset, a short name would leave
        // too little room for a longer one in the next round.
        DWORD n = sizeof nom;
        LONG r = RegEnumKeyEx(k, i, nom, &n, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(r, ERROR_SUCCESS);
        EXPECT_EQ(n, strlen(nom));
        noms.push_back(nom);
    }
    EXPECT_EQ(noms, (std::vector<std::string>{"alfa", "Mig", "Zeta"}));
    RegCloseKey(k);

    k = Crea(HKEY_CURRENT_USER, "Software\\KeraXon");
    EXPECT_EQ(PosaText(k, "Valor", "1"), ERROR_SUCCESS);
    EXPECT_EQ(PosaText(k, "VALOR", "2"), ERROR_SUCCESS); // the same value
    EXPECT_EQ(PosaText(k, "", "defecte"), ERROR_SUCCESS);
    DWORD n = sizeof nom, tipus;
    BYTE dades[16];
    DWORD nd = sizeof dades;
    // The second write changed the data but not the name: the spelling that came first stays, and
    // no second value appears.
    ASSERT_EQ(RegEnumValue(k, 0, nom, &n, nullptr, &tipus, dades, &nd), ERROR_SUCCESS);
    EXPECT_STREQ(nom, "Valor");
    EXPECT_STREQ(reinterpret_cast<char *>(dades), "2");
    n = sizeof nom;
    ASSERT_EQ(RegEnumValue(k, 1, nom, &n, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(nom, ""); // the default value
    n = sizeof nom;
    EXPECT_EQ(RegEnumValue(k, 2, nom, &n, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(k);
    // The key was created as software\\keraxon\\alfa, yet its parents keep the spelling they were
    // first created with.
    EXPECT_NE(Llegeix(fitxer).find("[HKEY_CURRENT_USER\\Software\\KeraXon\\alfa]"), std::string::npos);
}

TEST_F(Registre, ErrorCodesAsWindowsGivesThem)
{
    HKEY k = Crea(HKEY_CURRENT_USER, "Software\\E\\Filla");
    RegCloseKey(k);
    HKEY e;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\E", 0, KEY_ALL_ACCESS, &e), ERROR_SUCCESS);
    EXPECT_EQ(PosaText(e, "Llarg", "0123456789"), ERROR_SUCCESS);

    HKEY x;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\No", 0, KEY_READ, &x), ERROR_FILE_NOT_FOUND);
    // A failed open must clear the handle, so the caller is not left with an old or uninitialised
    // one.
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(DonaText(e, "Absent"), "<absent>");
    char petit[4];
    DWORD n = sizeof petit;
    EXPECT_EQ(RegQueryValueEx(e, "Llarg", nullptr, nullptr, reinterpret_cast<BYTE *>(petit), &n),
              ERROR_MORE_DATA);
    EXPECT_EQ(n, 11u); // the size needed, NUL included
    // Without a buffer the call is a question about size, so it succeeds even though the size
    // given is 0. With a buffer that is too small, as above, the same size comes back with
    // ERROR_MORE_DATA.
    n = 0;
    EXPECT_EQ(RegQueryValueEx(e, "Llarg", nullptr, nullptr, nullptr, &n), ERROR_SUCCESS);
    EXPECT_EQ(n, 11u);
    EXPECT_EQ(RegQueryValueEx(e, "Absent", nullptr, nullptr, nullptr, &n), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValue(e, "Absent"), ERROR_FILE_NOT_FOUND);

    // A key with subkeys is not deleted; a leaf is; its open handle then reports the deletion.
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\E"), ERROR_ACCESS_DENIED);
    // This handle has to be opened before the key is deleted, because the later checks need one
    // that outlives its key.
    ASSERT_EQ(RegOpenKeyEx(e, "filla", 0, KEY_READ, &x), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(e, "FILLA"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(e, "Filla"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueEx(x, "", nullptr, nullptr, nullptr, &n), ERROR_KEY_DELETED);
    // The handle of a deleted key is still valid and must still be closed. Only after this does
    // its use change from ERROR_KEY_DELETED to ERROR_INVALID_HANDLE.
    RegCloseKey(x);
    EXPECT_EQ(RegQueryValueEx(x, "", nullptr, nullptr, nullptr, &n), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(x), ERROR_INVALID_HANDLE);

    // Rights of the handle.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\E", 0, KEY_READ, &x), ERROR_SUCCESS);
    EXPECT_EQ(PosaText(x, "a", "b"), ERROR_ACCESS_DENIED);
    RegCloseKey(x);
    // The right to set values does not bring the right to read them, so even a query for the size
    // alone is refused.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\E", 0, KEY_SET_VALUE, &x), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueEx(x, "Llarg", nullptr, nullptr, nullptr, &n), ERROR_ACCESS_DENIED);
    RegCloseKey(x);
    RegCloseKey(e);
    // The path is a\\b with two backslashes in a row, which leaves an empty name between them.
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "a\\\\b", 0, nullptr, 0, KEY_READ, nullptr, &x, nullptr),
              ERROR_BADKEY);
}

// The second call spells the key in capitals, so it must find the key of the first call and report
// it as existing. KEY_READ is enough for creating: the access asked for governs the handle, not
// the making of the key.
TEST_F(Registre, CreateReportsItsDisposition)
{
    HKEY k;
    DWORD disp = 0;
    ASSERT_EQ(
        RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Nova", 0, nullptr, 0, KEY_READ, nullptr, &k, &disp),
        ERROR_SUCCESS);
    EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
    RegCloseKey(k);
    ASSERT_EQ(
        RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\NOVA", 0, nullptr, 0, KEY_READ, nullptr, &k, &disp),
        ERROR_SUCCESS);
    EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
    RegCloseKey(k);
}

TEST_F(Registre, ClassesRootIsAViewOfTheMachineClasses)
{
    HKEY k;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Classes\\KeraXon.Mapa\\shell\\open\\command", 0,
                             nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(PosaText(k, nullptr, "\"C:\\KeraXon\\DO32.exe\" \"%1\""), ERROR_SUCCESS);
    RegCloseKey(k);
    char buf[260];
    LONG n = sizeof buf;
    ASSERT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, "keraxon.mapa\\SHELL\\open\\command", buf, &n), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "\"C:\\KeraXon\\DO32.exe\" \"%1\"");
    // The older function gives the empty text for a key without default value.
    n = sizeof buf;
    ASSERT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, "KeraXon.Mapa\\shell", buf, &n), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "");
    // The length counts the NUL, so empty text has length 1, not 0.
    EXPECT_EQ(n, 1);
    n = sizeof buf;
    EXPECT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, "Cap", buf, &n), ERROR_FILE_NOT_FOUND);
    // Creates the key and its default value in one call. The length passed is 0, yet the check
    // below expects the whole text, so the text is measured by its NUL and not by that argument.
    EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, ".kxm", REG_SZ, "KeraXon.Mapa", 0), ERROR_SUCCESS);
    EXPECT_NE(Llegeix(fitxer).find("[HKEY_LOCAL_MACHINE\\Software\\Classes\\.kxm]\r\n@=\"KeraXon.Mapa\""),
              std::string::npos);
}

TEST_F(Registre, MachineCanBeMadeReadOnly)
{
    // Both keys must be made while the machine part still accepts changes; the rest of the test
    // needs existing keys to open, write to and delete.
    RegCloseKey(Crea(HKEY_LOCAL_MACHINE, "Software\\Existent"));
    RegCloseKey(Crea(HKEY_CLASSES_ROOT, ".txt"));
    std::string abans = Llegeix(fitxer);
    setenv("KX_REGISTRY_HKLM_READONLY", "1", 1);
    KxReiniciaRegistre();

    HKEY k;
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Nova", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                             nullptr),
              ERROR_ACCESS_DENIED);
    // The refusal comes when write access is requested, before any write is tried. The create call
    // that follows succeeds because the key exists and only reading is asked for.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Existent", 0, KEY_WRITE, &k), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Existent", 0, nullptr, 0, KEY_READ, nullptr, &k,
                             nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
    // The older function opens with what is allowed; writing through it is refused.
    ASSERT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, ".txt", &k), ERROR_SUCCESS);
    EXPECT_EQ(PosaText(k, "Content Type", "text/plain"), ERROR_ACCESS_DENIED);
    RegCloseKey(k);
    // A predefined root needs no opening, so there is no moment at which its access could be
    // refused. The refusal has to come from the write itself.
    EXPECT_EQ(PosaText(HKEY_LOCAL_MACHINE, "x", "y"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "Software\\Existent"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, ".kxm", REG_SZ, "x", 0), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Llegeix(fitxer), abans);
    // The user's own part stays writable.
    k = Crea(HKEY_CURRENT_USER, "Software\\Meu");
    EXPECT_EQ(PosaText(k, "a", "b"), ERROR_SUCCESS);
    RegCloseKey(k);
}

TEST_F(Registre, FailedWriteLeavesNothingChanged)
{
    // A regular file stands where the path of the registry needs a folder, so the registry file
    // can be neither read nor created there.
    Escriu(dir / "fitxer", "no es una carpeta");
    setenv("KX_REGISTRY", (dir / "fitxer" / "registry.reg").c_str(), 1);
    KxReiniciaRegistre();
    HKEY k;
    EXPECT_EQ(
        RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
        ERROR_CANTWRITE);
    // The key that could not be written must not stay in memory either. The same holds for the
    // value below: the state seen by later calls is the one before the failed change.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\X", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(PosaText(HKEY_CURRENT_USER, "v", "1"), ERROR_CANTWRITE);
    EXPECT_EQ(DonaText(HKEY_CURRENT_USER, "v"), "<absent>");
}

TEST_F(Registre, DefaultFileLivesInTheHomeFolder)
{
    unsetenv("KX_REGISTRY");
    // The pointer from getenv() may stop being valid after setenv(), so the text is copied. HOME
    // is put back on the last line; the checks in between are all EXPECT, as an ASSERT that failed
    // would leave the test early with HOME still pointing to a folder about to be deleted.
    std::string home = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", dir.c_str(), 1);
    KxReiniciaRegistre();
    EXPECT_EQ(KxFitxerRegistre(), (dir / ".keraxon" / "registry.reg").string());
    // The folder .keraxon is not made by the test, so this first write has to create it along with
    // the file.
    EXPECT_EQ(PosaText(HKEY_CURRENT_USER, "v", "1"), ERROR_SUCCESS);
    EXPECT_TRUE(fs::exists(dir / ".keraxon" / "registry.reg"));
    setenv("HOME", home.c_str(), 1);
}

TEST_F(Registre, LongDataIsWrappedAndReadBack)
{
    std::vector<BYTE> llarg(100);
    // The cast keeps the low 8 bits, so the series wraps: i = 37 gives 259, stored as 3. The 100
    // bytes are all different, and a lost or swapped byte at a line break would show.
    for (size_t i = 0; i < llarg.size(); ++i)
        llarg[i] = static_cast<BYTE>(i * 7);
    ASSERT_EQ(RegSetValueEx(HKEY_CURRENT_USER, "Llarg", 0, REG_BINARY, llarg.data(), 100), ERROR_SUCCESS);
    // Written between quotes, the line break would split the entry over two lines of the file. The
    // hex form holds 5 characters of 2 bytes each, the NUL included.
    ASSERT_EQ(PosaText(HKEY_CURRENT_USER, "Linies", "u\r\nd"), ERROR_SUCCESS); // not one line: hex(1)
    std::string text = Llegeix(fitxer);
    EXPECT_NE(text.find(",\\\r\n  "), std::string::npos);
    EXPECT_NE(text.find("\"Linies\"=hex(1):75,00,0d,00,0a,00,64,00,00,00"), std::string::npos);
    // Here p is the position of a \r\n, and rfind() looks for the end of the line before it. On
    // the first line there is none, and npos + 1 wraps to 0, the start of the text. The difference
    // is the line length without its \r\n; p += 2 then steps over the pair.
    for (size_t p = 0; (p = text.find("\r\n", p)) != std::string::npos; p += 2)
        EXPECT_LE(p - (text.rfind('\n', p - 1) + 1), 80u); // regedit's line width
    KxReiniciaRegistre();
    BYTE buf[128];
    DWORD n = sizeof buf;
    ASSERT_EQ(RegQueryValueEx(HKEY_CURRENT_USER, "llarg", nullptr, nullptr, buf, &n), ERROR_SUCCESS);
    EXPECT_EQ(std::vector<BYTE>(buf, buf + n), llarg);
    EXPECT_EQ(DonaText(HKEY_CURRENT_USER, "Linies"), "u\r\nd");
    // Setting the same value again after the reload must give the same file, so reading and
    // writing change neither the wrapping nor the order.
    ASSERT_EQ(PosaText(HKEY_CURRENT_USER, "Linies", "u\r\nd"), ERROR_SUCCESS);
    EXPECT_EQ(Llegeix(fitxer), text);
}

TEST_F(Registre, LinesNotUnderstoodAreToldOnceAndDroppedAtTheNextChange)
{
    Escriu(fitxer, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\A]\r\n\"Bo\"=\"1\"\r\n"
                   "\"Dolent\"=nonsense\r\ngarbage\r\n");
    KxReiniciaAvisosCapa();
    // The capture has to start before the first registry call, since that call reads the file and
    // prints the notice.
    testing::internal::CaptureStderr();
    HKEY k = Crea(HKEY_CURRENT_USER, "Software\\A");
    std::string dit = testing::internal::GetCapturedStderr();
    const std::string avis = fitxer.string() +
                             ": 2 line(s) not understood, the first near line 5; they will be dropped at "
                             "the next change\n";
    EXPECT_EQ(dit, avis);
    EXPECT_EQ(KxAvisosCapa(), std::vector<std::string>{avis});
    EXPECT_EQ(DonaText(k, "Bo"), "1");
    // The first change is what rewrites the file and drops the unread lines. It must not raise the
    // notice again, hence the count of 1 checked afterwards.
    ASSERT_EQ(PosaText(k, "Nou", "2"), ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_EQ(Llegeix(fitxer).find("garbage"), std::string::npos);
    EXPECT_EQ(KxAvisosCapa().size(), 1u) << "read once";
    KxReiniciaAvisosCapa();
}

// A section header that cannot be read owns nothing: the values under it are dropped with a
// notice, never added to the key before it.
TEST_F(Registre, ValuesUnderAnUnreadableHeaderJoinNoOtherKey)
{
    // The first header lacks its closing bracket and the second has one but names an unknown root.
    // In both cases the header and the value under it count, which makes 2 lines.
    const struct
    {
        const char *capcalera;
        size_t linies; // lines not understood: the header (when it is no header) and its value
    } casos[] = {{"[HKEY_CURRENT_USER\\Software\\B", 2}, {"[HKEY_NOWHERE\\Software\\B]", 2}};
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.capcalera);
        Escriu(fitxer,
               std::string("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\A]\r\n"
                           "\"a\"=\"1\"\r\n\r\n") +
                   c.capcalera +
                   "\r\n\"b\"=\"2\"\r\n\r\n[HKEY_CURRENT_USER\\Software\\C]\r\n\"c\"=\"3\"\r\n");
        // From the second round on, the registry still holds the previous round's file, so it must
        // be restarted to read the new text. The notices are cleared as well, or the count of 1
        // would fail.
        KxReiniciaRegistre();
        KxReiniciaAvisosCapa();
        testing::internal::CaptureStderr();
        HKEY a = Crea(HKEY_CURRENT_USER, "Software\\A");
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(KxAvisosCapa().size(), 1u);
        EXPECT_NE(KxAvisosCapa()[0].find(std::to_string(c.linies) +
                                         " line(s) not understood, the first near line 6"),
                  std::string::npos)
            << KxAvisosCapa()[0];
        EXPECT_EQ(DonaText(a, "a"), "1");
        EXPECT_EQ(DonaText(a, "b"), "<absent>");
        HKEY k;
        EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\B", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
        // The next readable header ends the skipping, so the keys after the damaged part are still
        // read.
        HKEY cc = Crea(HKEY_CURRENT_USER, "Software\\C");
        EXPECT_EQ(DonaText(cc, "c"), "3");
        // The next change writes the file without them.
        ASSERT_EQ(PosaText(a, "n", "4"), ERROR_SUCCESS);
        EXPECT_EQ(Llegeix(fitxer).find("\"b\""), std::string::npos);
        RegCloseKey(a);
        RegCloseKey(cc);
    }
    KxReiniciaAvisosCapa();
}

// A registry file that is read-only stays so: every change is refused as without rights and the
// file is left as it is; a file made read-only after it was read is not replaced either, and the
// change that could not be written is not kept.
TEST_F(Registre, AReadOnlyFileStaysReadOnly)
{
    HKEY k = Crea(HKEY_CURRENT_USER, "Software\\A");
    ASSERT_EQ(PosaText(k, "v", "1"), ERROR_SUCCESS);
    RegCloseKey(Crea(HKEY_CLASSES_ROOT, ".txt"));
    RegCloseKey(k);
    const std::string abans = Llegeix(fitxer);
    fs::permissions(fitxer, fs::perms::owner_read | fs::perms::group_read, fs::perm_options::replace);
    KxReiniciaRegistre();

    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Nova", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                             nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\A", 0, KEY_WRITE, &k), ERROR_ACCESS_DENIED);
    // RegOpenKey() takes no access argument and settles for reading here, where RegOpenKeyEx()
    // with KEY_WRITE was refused. Changes through this handle are then refused one by one.
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\A", &k), ERROR_SUCCESS);
    EXPECT_EQ(DonaText(k, "v"), "1");
    EXPECT_EQ(PosaText(k, "v", "2"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValue(k, "v"), ERROR_ACCESS_DENIED);
    RegCloseKey(k);
    EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, ".txt", REG_SZ, "x", 0), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, ".txt"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Llegeix(fitxer), abans);
    EXPECT_EQ(fs::status(fitxer).permissions(), fs::perms::owner_read | fs::perms::group_read);

    // Writable when it was read, read-only when it is to be written.
    fs::permissions(fitxer, fs::perms::owner_write, fs::perm_options::add);
    KxReiniciaRegistre();
    k = Crea(HKEY_CURRENT_USER, "Software\\A");
    // The order matters: the handle was opened with full rights while the file was writable. The
    // write below therefore passes the check of rights and fails only at the file, with
    // ERROR_CANTWRITE instead of ERROR_ACCESS_DENIED.
    fs::permissions(fitxer, fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(PosaText(k, "v", "2"), ERROR_CANTWRITE);
    EXPECT_EQ(DonaText(k, "v"), "1");
    EXPECT_EQ(Llegeix(fitxer), abans);
    // Writable again: the value refused does not come back with the next change.
    fs::permissions(fitxer, fs::perms::owner_write, fs::perm_options::add);
    ASSERT_EQ(PosaText(k, "w", "3"), ERROR_SUCCESS);
    RegCloseKey(k);
    // The two values must stand next to each other: "v" with its old 1 shows that the refused 2
    // was not kept in memory and written along with "w".
    const std::string despres = Llegeix(fitxer);
    EXPECT_NE(despres.find("\"v\"=\"1\"\r\n\"w\"=\"3\"\r\n"), std::string::npos) << despres;
}

TEST_F(Registre, ARewriteKeepsTheFilesPermissions)
{
    using fs::perms;
    // The modes are 0600, 0660 and 0644. A file newly created under the common umask 022 has 0644,
    // so the first two would fail if a rewrite did not carry the old permissions over.
    const perms modes[] = {perms::owner_read | perms::owner_write,
                           perms::owner_read | perms::owner_write | perms::group_read | perms::group_write,
                           perms::owner_read | perms::owner_write | perms::group_read | perms::others_read};
    // The file has to exist before its permissions can be set in the loop.
    ASSERT_EQ(PosaText(HKEY_CURRENT_USER, "v", "0"), ERROR_SUCCESS);
    int n = 0;
    for (perms m : modes)
    {
        fs::permissions(fitxer, m, fs::perm_options::replace);
        KxReiniciaRegistre();
        ASSERT_EQ(PosaText(HKEY_CURRENT_USER, "v", std::to_string(++n).c_str()), ERROR_SUCCESS);
        EXPECT_EQ(fs::status(fitxer).permissions(), m) << n;
        EXPECT_NE(Llegeix(fitxer).find("\"v\"=\"" + std::to_string(n) + "\""), std::string::npos);
    }
}

namespace
{
// The number of a process of this user that has ended.
pid_t ProcesAcabat()
{
    const pid_t p = fork();
    // The child leaves with _exit() so that it runs no exit handlers and does not write out
    // buffers copied from the test process.
    if (p == 0) _exit(0);
    int estat = 0;
    // Until it is waited for, an ended child keeps its process number and would still look present
    // to kill() with signal 0. After this call the number belongs to no process, until the system
    // hands it out again.
    waitpid(p, &estat, 0);
    return p;
}
} // namespace

TEST_F(Registre, ARewriteRemovesWhatADeadRewriteLeftBesideTheFile)
{
    ASSERT_EQ(PosaText(HKEY_CURRENT_USER, "v", "0"), ERROR_SUCCESS);
    // The leftovers are named after the registry file plus .tmp and a process number, for example
    // registry.reg.tmp1234.
    const std::string prefix = fitxer.filename().string() + ".tmp";
    // A killed process's whole earlier registry; a live process's file being written; a link and a
    // folder under a dead process's name; another file's leftover.
    const fs::path mort = dir / (prefix + std::to_string(ProcesAcabat()));
    // The parent is alive while the test runs and is not the process that does the rewrite, so its
    // file stands for another program in the middle of writing.
    const fs::path viu = dir / (prefix + std::to_string(getppid()));
    const fs::path enllac = dir / (prefix + std::to_string(ProcesAcabat()));
    const fs::path carpeta = dir / (prefix + std::to_string(ProcesAcabat()));
    const fs::path altre = dir / ("altre.reg.tmp" + std::to_string(ProcesAcabat()));
    const fs::path desti = dir / "desti";
    Escriu(mort, Llegeix(fitxer));
    Escriu(viu, "a mig escriure");
    Escriu(desti, "de l'enlla\xE7");
    fs::create_symlink(desti, enllac);
    fs::create_directory(carpeta);
    // The number belongs to an ended process and the folder is the same; only the name before .tmp
    // differs, and that must be enough to keep the file.
    Escriu(altre, "x");
    // This ordinary change sets off the clean-up. Of the five entries with a process number in
    // their name, only the plain file of this registry left by an ended process may go.
    ASSERT_EQ(PosaText(HKEY_CURRENT_USER, "v", "1"), ERROR_SUCCESS);
    // Asks about the entry itself without following links, so a link left under this name would
    // not pass for a missing file.
    EXPECT_FALSE(fs::exists(fs::symlink_status(mort)));
    EXPECT_EQ(Llegeix(viu), "a mig escriure");
    EXPECT_TRUE(fs::is_symlink(enllac));
    EXPECT_EQ(Llegeix(desti), "de l'enlla\xE7");
    EXPECT_TRUE(fs::is_directory(carpeta));
    EXPECT_EQ(Llegeix(altre), "x");
    EXPECT_NE(Llegeix(fitxer).find("\"v\"=\"1\""), std::string::npos);
}
