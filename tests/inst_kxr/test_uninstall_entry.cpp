// The uninstall entry in the registry file: its values in order, quoting of folders with blanks,
// overwriting, read-only HKEY_LOCAL_MACHINE and removal.
#include "inst_kxr_support.h"

#include "helpers/drives.h"

#include "inst_kxr/uninstall_entry.h"

#include "general/switches.h"
#include "general/paths.h"
#include "win32/registry.h"

#include <utility>

namespace
{
using namespace insttest;

const char *const CLAU = "KeraXon Reader";
const std::string ENTRADA = std::string(CLAU_DESINSTALACIO_PARE) + "\\" + CLAU;

class EntradaDesinstalacio : public ::testing::Test
{
  protected:
    fs::path dir;
    kxsuport::UnitatsProva unitats;

    void SetUp() override
    {
        dir = CarpetaPrivada();
        unitats.Registre(dir / "registry.reg");
    }

    void TearDown() override
    {
        unitats.Treu({"KX_REGISTRY_HKLM_READONLY"});
        if (!HasFailure()) fs::remove_all(dir);
    }

    // The values of a key of HKEY_LOCAL_MACHINE in their stored order; empty when it is absent.
    static std::vector<std::pair<std::string, std::string>> Valors(const std::string &clau)
    {
        std::vector<std::pair<std::string, std::string>> r;
        HKEY h;
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, clau.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return r;
        for (DWORD i = 0;; ++i)
        {
            char nom[256];
            BYTE dades[1024];
            DWORD mida_nom = sizeof nom, mida = sizeof dades, tipus = 0;
            if (RegEnumValue(h, i, nom, &mida_nom, nullptr, &tipus, dades, &mida) != ERROR_SUCCESS) break;
            EXPECT_EQ(REG_SZ, tipus) << nom;
            r.emplace_back(nom, std::string(reinterpret_cast<char *>(dades)));
        }
        RegCloseKey(h);
        return r;
    }

    static bool Existeix(const std::string &clau)
    {
        HKEY h;
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, clau.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
        RegCloseKey(h);
        return true;
    }

    // Reads the file again, as another program started afterwards does.
    static void Rellegeix() { KxReiniciaRegistre(); }
};

TEST_F(EntradaDesinstalacio, ValuesInOrderAfterReload)
{
    ASSERT_EQ(0, CreaEntradaDesinstalacio("KeraXon Map Reader", CLAU, "d:\\Suite", "inst_kxr", "Reader"));
    Rellegeix();
    auto v = Valors(ENTRADA);
    ASSERT_EQ(10u, v.size());
    const std::vector<std::pair<std::string, std::string>> esperats = {
        {"UninstallString", "d:\\Suite\\inst_kxr.exe /DT=d:\\Suite /UNINSTALL"},
        {"DisplayName", "KeraXon Map Reader"},
        {"ModifyPath", "d:\\Suite\\inst_kxr"},
        {"DisplayIcon", "d:\\Suite\\inst_kxr.exe"},
        {"DisplayVersion", "Reader"},
    };
    for (size_t i = 0; i < esperats.size(); ++i)
        EXPECT_EQ(esperats[i], v[i]);
    const char *resta[] = {"URLInfoAbout", "URLUpdateInfo", "HelpLink", "Contact", "Publisher"};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(resta[i], v[5 + i].first);
        EXPECT_FALSE(v[5 + i].second.empty()) << resta[i];
    }
    EXPECT_EQ("KeraXon-BRESK", v[9].second);

    // The file itself holds the key under its full name.
    Bytes b = LlegeixFitxer(dir / "registry.reg");
    std::string text(b.begin(), b.end());
    EXPECT_NE(
        std::string::npos,
        text.find(
            "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KeraXon "
            "Reader]\r\n\"UninstallString\"=\"d:\\\\Suite\\\\inst_kxr.exe /DT=d:\\\\Suite /UNINSTALL\"\r\n"))
        << text;
}

TEST_F(EntradaDesinstalacio, GivenExtensionIsKept)
{
    ASSERT_EQ(0, CreaEntradaDesinstalacio("N", CLAU, "c:\\K", "setup.exe", "Reader"));
    auto v = Valors(ENTRADA);
    ASSERT_EQ(10u, v.size());
    EXPECT_EQ("c:\\K\\setup.exe /DT=c:\\K /UNINSTALL", v[0].second);
    EXPECT_EQ("c:\\K\\setup.exe", v[3].second);
}

// A folder with a blank is quoted, and the setup program's own reading of its command line gets
// that folder back whole.
TEST_F(EntradaDesinstalacio, FolderWithBlanksIsQuoted)
{
    ASSERT_EQ(0, CreaEntradaDesinstalacio("KeraXon Map Reader", CLAU, "C:\\My Suite", "inst_kxr", "Reader"));
    auto v = Valors(ENTRADA);
    ASSERT_EQ(10u, v.size());
    EXPECT_EQ("\"C:\\My Suite\\inst_kxr.exe\" /DT=\"C:\\My Suite\" /UNINSTALL", v[0].second);
    EXPECT_EQ("\"C:\\My Suite\\inst_kxr\"", v[2].second);
    EXPECT_EQ("C:\\My Suite\\inst_kxr.exe", v[3].second);

    std::string ordre = v[0].second;
    std::vector<char> linia(ordre.begin(), ordre.end());
    linia.push_back('\0');
    char valor[MIDA_CAMI] = "";
    ASSERT_TRUE(ExtreuOpcioLiniaOrdres(linia.data(), "/DT=", 0, 0, valor, sizeof valor, 0));
    TreuCometes(valor);
    EXPECT_STREQ("C:\\My Suite", valor);
}

// A folder given with its final separator gives the same command; a bare root keeps its own.
TEST_F(EntradaDesinstalacio, FinalSeparatorOfTheFolder)
{
    struct Cas
    {
        const char *carpeta, *ordre, *icona;
    } casos[] = {
        {"d:\\Suite\\", "d:\\Suite\\inst_kxr.exe /DT=d:\\Suite /UNINSTALL", "d:\\Suite\\inst_kxr.exe"},
        {"e:\\", "e:\\inst_kxr.exe /DT=e:\\ /UNINSTALL", "e:\\inst_kxr.exe"},
        {"C:\\My Suite\\", "\"C:\\My Suite\\inst_kxr.exe\" /DT=\"C:\\My Suite\" /UNINSTALL",
         "C:\\My Suite\\inst_kxr.exe"},
    };
    for (const Cas &k : casos)
    {
        ASSERT_EQ(0, CreaEntradaDesinstalacio("N", CLAU, k.carpeta, "inst_kxr", "Reader"));
        auto v = Valors(ENTRADA);
        ASSERT_EQ(10u, v.size());
        EXPECT_EQ(k.ordre, v[0].second) << k.carpeta;
        EXPECT_EQ(k.icona, v[3].second) << k.carpeta;
    }
}

TEST_F(EntradaDesinstalacio, SecondInstallOverwritesSameEntry)
{
    ASSERT_EQ(0, CreaEntradaDesinstalacio("KeraXon Map Reader", CLAU, "c:\\Primer", "inst_kxr", "Reader"));
    ASSERT_EQ(0, CreaEntradaDesinstalacio("KeraXon Map Reader", CLAU, "c:\\Segon", "inst_kxr", "Reader"));
    Rellegeix();
    auto v = Valors(ENTRADA);
    ASSERT_EQ(10u, v.size());
    EXPECT_EQ("c:\\Segon\\inst_kxr.exe /DT=c:\\Segon /UNINSTALL", v[0].second);
    HKEY h;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, CLAU_DESINSTALACIO_PARE, 0, KEY_READ, &h));
    char nom[256];
    DWORD mida = sizeof nom;
    EXPECT_EQ(ERROR_SUCCESS, RegEnumKeyEx(h, 0, nom, &mida, nullptr, nullptr, nullptr, nullptr));
    mida = sizeof nom;
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyEx(h, 1, nom, &mida, nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(h);
}

TEST_F(EntradaDesinstalacio, ReadOnlyMachineKeysWriteNothing)
{
    setenv("KX_REGISTRY_HKLM_READONLY", "1", 1);
    KxReiniciaRegistre();
    EXPECT_EQ(1, CreaEntradaDesinstalacio("KeraXon Map Reader", CLAU, "c:\\K", "inst_kxr", "Reader"));
    EXPECT_FALSE(Existeix(ENTRADA));
}

TEST_F(EntradaDesinstalacio, RemovalTakesTheEntryOnly)
{
    // Another program's entry beside ours.
    HKEY altre;
    ASSERT_EQ(
        ERROR_SUCCESS,
        RegCreateKey(HKEY_LOCAL_MACHINE, (std::string(CLAU_DESINSTALACIO_PARE) + "\\Altre").c_str(), &altre));
    const char text[] = "x.exe";
    RegSetValueEx(altre, "UninstallString", 0, REG_SZ, reinterpret_cast<const BYTE *>(text), sizeof text);
    RegCloseKey(altre);
    ASSERT_EQ(0, CreaEntradaDesinstalacio("KeraXon Map Reader", CLAU, "c:\\K", "inst_kxr", "Reader"));
    Rellegeix();

    EXPECT_EQ(0, EsborraEntradaDesinstalacio(CLAU));
    Rellegeix();
    EXPECT_FALSE(Existeix(ENTRADA));
    EXPECT_TRUE(Existeix(CLAU_DESINSTALACIO_PARE));
    auto v = Valors(std::string(CLAU_DESINSTALACIO_PARE) + "\\Altre");
    ASSERT_EQ(1u, v.size());
    EXPECT_EQ("x.exe", v[0].second);

    // Absent entry: nothing to do.
    EXPECT_EQ(0, EsborraEntradaDesinstalacio(CLAU));
}

// A value the registry refuses (its file cannot be replaced) makes the entry incomplete: 2, not
// "written". The group recorded is read back only by the entry of the same folder.
TEST_F(EntradaDesinstalacio, RefusedValuesAndTheRecordedGroup)
{
    ASSERT_EQ(0, CreaEntradaDesinstalacio("KeraXon Map Reader", CLAU, "c:\\K", "inst_kxr", "Reader"));
    EXPECT_EQ("", DonaGrupEntradaDesinstalacio(CLAU, "c:\\K", "inst_kxr"));
    ASSERT_EQ(0, DesaGrupEntradaDesinstalacio(CLAU, "C:\\Programs\\Suites\\GIS"));
    KxReiniciaRegistre();
    EXPECT_EQ("C:\\Programs\\Suites\\GIS", DonaGrupEntradaDesinstalacio(CLAU, "c:\\K", "inst_kxr"));
    EXPECT_EQ("", DonaGrupEntradaDesinstalacio(CLAU, "c:\\Other", "inst_kxr"));
    // A new installation writes its entry anew: the group of the earlier one goes with it.
    ASSERT_EQ(0, CreaEntradaDesinstalacio("KeraXon Map Reader", CLAU, "c:\\K", "inst_kxr", "Reader"));
    EXPECT_EQ("", DonaGrupEntradaDesinstalacio(CLAU, "c:\\K", "inst_kxr"));
    EXPECT_EQ(1, DesaGrupEntradaDesinstalacio("Not There", "C:\\G"));

    // The file's folder replaced by a file: the key is known, no value can be stored.
    setenv("KX_REGISTRY", (dir / "reg" / "registry.reg").c_str(), 1);
    KxReiniciaRegistre();
    ASSERT_EQ(0, CreaEntradaDesinstalacio("KeraXon Map Reader", CLAU, "c:\\K", "inst_kxr", "Reader"));
    fs::remove_all(dir / "reg");
    EscriuFitxer(dir / "reg", "not a folder");
    EXPECT_EQ(2, CreaEntradaDesinstalacio("KeraXon Map Reader", CLAU, "c:\\L", "inst_kxr", "Reader"));
    EXPECT_EQ(1, DesaGrupEntradaDesinstalacio(CLAU, "C:\\G"));
}

// An entry that a user without rights cannot delete is reported, not taken as removed.
TEST_F(EntradaDesinstalacio, RemovalWithReadOnlyMachineKeysFails)
{
    ASSERT_EQ(0, CreaEntradaDesinstalacio("KeraXon Map Reader", CLAU, "c:\\K", "inst_kxr", "Reader"));
    setenv("KX_REGISTRY_HKLM_READONLY", "1", 1);
    KxReiniciaRegistre();
    EXPECT_EQ(1, EsborraEntradaDesinstalacio(CLAU));
    EXPECT_EQ(10u, Valors(ENTRADA).size());
}
} // namespace
