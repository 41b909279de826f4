// Common ground of the document-type tests: classes of other programs put in the registry, values
// read back, and the sections of the registry file that belong to some keys.
#pragma once

#include "inst_kxr_fixture.h"

#include "inst_kxr/associations.h"
#include "inst_kxr/doc_types.h"

#include "general/ini_cache.h"
#include "win32/profile.h"

#include <sstream>

namespace insttest
{
class DocTypesTest : public InstKxrTest
{
  protected:
    static constexpr const char *PF = "C:\\KeraXon";
    static constexpr const char *DD = "C:\\KeraXon\\Dades";

    void SetUp() override
    {
        InstKxrTest::SetUp();
        ReiniciaCacheINI();
        // The Windows folder, where WIN.INI lies, as on any Windows machine.
        fs::create_directories(dir / "c" / "WINDOWS");
    }

    void TearDown() override
    {
        // Settings files of this test's drive C: must not be taken for those of the next one.
        ReiniciaCacheINI();
        InstKxrTest::TearDown();
    }

    // HKCR ".ext" pointing at `classe`, whose open command is `ordre`.
    static void PosaClasse(const char *extensio, const char *classe, const char *ordre)
    {
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValue(HKEY_CLASSES_ROOT, (std::string(".") + extensio).c_str(), REG_SZ, classe, 0));
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValue(HKEY_CLASSES_ROOT, (std::string(classe) + "\\shell\\open\\command").c_str(),
                              REG_SZ, ordre, 0));
    }

    static void PosaValor(HKEY arrel, const std::string &clau, const char *nom, const std::string &valor)
    {
        HKEY h;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKey(arrel, clau.c_str(), &h));
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValueEx(h, nom, 0, REG_SZ, reinterpret_cast<const BYTE *>(valor.c_str()),
                                static_cast<DWORD>(valor.size() + 1)));
        RegCloseKey(h);
    }

    // A text value, "<no key>" or "<absent>".
    static std::string Valor(HKEY arrel, const std::string &clau, const char *nom = "")
    {
        HKEY h;
        if (RegOpenKeyEx(arrel, clau.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return "<no key>";
        char valor[4096] = "";
        DWORD mida = sizeof valor;
        LONG r = RegQueryValueEx(h, nom, nullptr, nullptr, reinterpret_cast<BYTE *>(valor), &mida);
        RegCloseKey(h);
        return r == ERROR_SUCCESS ? std::string(valor) : "<absent>";
    }

    static std::string Classes(const std::string &clau, const char *nom = "")
    {
        return Valor(HKEY_CLASSES_ROOT, clau, nom);
    }

    static std::string FileExts(const char *extensio, const char *nom)
    {
        return Valor(HKEY_CURRENT_USER,
                     std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.") +
                         extensio,
                     nom);
    }

    static std::string Extensions(const char *extensio)
    {
        char v[MIDA_CAMI];
        GetProfileString("Extensions", extensio, "<absent>", v, sizeof v);
        return v;
    }

    fs::path FitxerRegistre() const { return dir / "registry.reg"; }

    std::string TextRegistre() const
    {
        Bytes b = LlegeixFitxer(FitxerRegistre());
        return std::string(b.begin(), b.end());
    }

    // The sections of the registry file whose key is `clau` or lies below it (lines joined with
    // "\n", CR removed), in file order.
    std::string Seccions(const std::string &clau) const
    {
        return SeccionsCompletes("HKEY_LOCAL_MACHINE\\Software\\Classes\\" + clau);
    }

    std::string SeccionsCompletes(const std::string &clau) const
    {
        std::istringstream in(TextRegistre());
        std::string linia, r;
        bool dins = false;
        const std::string cap = "[" + clau;
        while (std::getline(in, linia))
        {
            if (!linia.empty() && linia.back() == '\r') linia.pop_back();
            if (!linia.empty() && linia[0] == '[')
                dins = linia == cap + "]" || linia.rfind(cap + "\\", 0) == 0;
            if (dins && !linia.empty()) r += linia + "\n";
        }
        return r;
    }
};
} // namespace insttest
