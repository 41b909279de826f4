// Common ground of the tests of document references: drives C: and D: mapped into the test's
// folder (so that "C:\work\maps" is a real folder), small writers of text files and DBF tables,
// the reading of tables back with shapelib's dbfdump and Python helpers.
#pragma once

#include "kxz_support.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "general/ini_cache.h"
#include "general/library_state.h"
#include "general/strings.h"
#include "kxz/kxz.h"
#include "win32/paths.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kxztest
{
class ReferenciesKXZ : public KxzTest
{
  protected:
    void SetUp() override
    {
        KxzTest::SetUp();
        unitats.Unitat('C', dir / "c");
        unitats.Unitat('D', dir / "d");
        ReiniciaCacheINI();
        free(FITXER_PARAMETRES);
        FITXER_PARAMETRES = nullptr;
    }

    void TearDown() override
    {
        ReiniciaCacheINI();
        free(FITXER_PARAMETRES);
        FITXER_PARAMETRES = nullptr;
        KxzTest::TearDown();
    }

    // The POSIX place of a Windows path on drive C: or D:.
    fs::path Lloc(const std::string &windows) const
    {
        std::string resta = KxAnsiAUtf8(windows.substr(3));
        for (char &c : resta)
            if (c == '\\') c = '/';
        return dir / std::string(1, static_cast<char>(tolower(windows[0]))) / resta;
    }

    // A text file with CR LF line ends ("\n" in the text).
    void Text(const std::string &windows, const std::string &text) const
    {
        std::string s;
        for (char c : text)
        {
            if (c == '\n') s += '\r';
            s += c;
        }
        EscriuFitxer(Lloc(windows), s);
    }

    std::string Llegeix(const std::string &windows) const
    {
        return kxztest::Text(LlegeixFitxer(Lloc(windows)));
    }

    bool Existeix(const std::string &windows) const { return fs::exists(Lloc(windows)); }

    // A table of 'C' fields (name, width) with the rows given, through the library's writer.
    void Taula(const std::string &windows, const std::vector<std::pair<std::string, uint32_t>> &camps,
               const std::vector<std::vector<std::string>> &files) const
    {
        fs::create_directories(Lloc(windows).parent_path());
        BASE_DADES_XP *bd = CreaBDXP(static_cast<uint32_t>(camps.size()));
        ASSERT_NE(nullptr, bd);
        for (size_t i = 0; i < camps.size(); ++i)
            AssignaCampBDXP(&bd->Camp[i], camps[i].first.c_str(), nullptr, 'C', camps[i].second, 0, 1);
        CopiaCadenaLimitada(bd->ModeLectura, "wb", sizeof bd->ModeLectura);
        ASSERT_EQ(1, CreaNouFitxerDBF(bd, windows.c_str(), 0));
        CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
        ASSERT_EQ(0, ObreFitxerBDXPInteractiu(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0));
        for (size_t r = 0; r < files.size(); ++r)
        {
            std::string registre = " ";
            for (size_t i = 0; i < camps.size(); ++i)
            {
                std::string v = files[r][i];
                v.resize(camps[i].second, ' ');
                registre += v;
            }
            ASSERT_EQ(1, EscriuRegistreDBF(bd, static_cast<uint32_t>(r), registre.data()));
        }
        bd->nregistres = static_cast<uint32_t>(files.size());
        ASSERT_EQ(1, EscriuNRegistresDBF(bd));
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        AlliberaBDXP(bd);
    }

    // dbfdump's view of a table: field name and value of each record, "name=value" joined by
    // "|", records by "\n".
    std::string Dbfdump(const std::string &windows) const
    {
        std::string sortida;
        EXPECT_EQ(0, Executa("dbfdump -m " + Cometes(Lloc(windows)), &sortida)) << sortida;
        std::string r, linia;
        for (char c : sortida)
        {
            if (c != '\n')
            {
                linia += c;
                continue;
            }
            size_t dos = linia.find(':');
            if (linia.rfind("Record:", 0) == 0)
            {
                if (!r.empty()) r += "\n";
            }
            else if (dos != std::string::npos)
            {
                std::string nom = linia.substr(0, dos), valor = linia.substr(dos + 1);
                TreuBlancsExtrems(nom.data());
                nom.resize(strlen(nom.c_str()));
                while (!valor.empty() && valor.front() == ' ')
                    valor.erase(0, 1);
                while (!valor.empty() && valor.back() == ' ')
                    valor.pop_back();
                if (!r.empty() && r.back() != '\n') r += "|";
                r += nom + "=" + valor;
            }
            linia.clear();
        }
        return r;
    }

    // Runs a Python program with /usr/bin/python3; its output.
    std::string Python(const std::string &programa) const
    {
        fs::path script = dir / "prova.py";
        EscriuFitxer(script, programa);
        std::string sortida;
        EXPECT_EQ(0, Executa("/usr/bin/python3 " + Cometes(script), &sortida)) << sortida;
        return sortida;
    }
};
} // namespace kxztest
