// Common ground of the tests of the parameter file, its corporate configuration and the language
// tables: the real general message tables in English, the recorder of boxes, a private folder
// with a program folder ("prog", holding the installed reference-system tables), drive C: of
// its own, and every process-wide value these units keep reset. Parameter files are written by
// Python's configparser and tables by Python's dbf package.
#pragma once

#include "kx_test_folder.h"
#include "kx_test_process.h"
#include "kx_test_records.h"

#include "general/charsets.h"
#include "settings/corporate_settings.h"
#include "general/dialog_helpers.h"
#include "general/ini_cache.h"
#include "settings/language_tables.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "settings/parameter_file.h"
#include "general/paths.h"
#include "messages/general.h"
#include "refsys/refsys_tables.h"
#include "refsys/refsys_units.h"
#include "rel/rel_versions.h"
#include "general/windows_wrappers.h"
#include "win32/accounts.h"
#include "win32/paths.h"
#include "win32/ui.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace kxpar
{
namespace fs = std::filesystem;

// Sections in file order, each with its keys in order.
using INI = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

class ParametresTest : public ::testing::Test
{
  protected:
    fs::path dir;
    fs::path prog;
    PARAMETRES_GENERALS p{};
    bool iniciat = false;

    void SetUp() override
    {
        dir = KxCarpetaPrivadaProva("kx_par_");
        prog = dir / "prog";
        fs::create_directories(prog);
        fs::create_directories(dir / "c");
        setenv("KX_DRIVE_C", (dir / "c").c_str(), 1);
        setenv("TZ", "UTC", 1);
        tzset();
        KxReiniciaUnitats();
        ReiniciaTot();
        KxGravadoraInicia();
        std::string programa = KxRutaAWindows(KX_DATA_DIR "/kx_test.exe");
        ASSERT_EQ(0, IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2));
        for (const fs::directory_entry &e : fs::directory_iterator(KX_DATA_DIR))
            if (e.path().filename().string().rfind("m_", 0) == 0)
                fs::copy_file(e.path(), prog / e.path().filename());
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = strdup(Windows(prog).c_str());
        free(DIRECTORI_TREBALL);
        DIRECTORI_TREBALL = strdup(Windows(dir).c_str());
        KxGravadoraBuida();
    }

    void TearDown() override
    {
        if (iniciat) AlliberaParametresGenerals(&p);
        FinalitzaStb();
        ReiniciaTot();
        KxGravadoraBuida();
        unsetenv("KX_DRIVE_C");
        unsetenv("KX_DISPLAY");
        KxReiniciaUnitats();
        fs::remove_all(dir);
    }

    static void ReiniciaTot()
    {
        ReiniciaCacheINI();
        TancaTaulesSistRef();
        TancaTaulesIdioma();
        ReiniciaUnitatsSistRef();
        ReiniciaParametresCreacioREL();
        ReiniciaConfiguracioCorporativa();
        ReiniciaParametresGenerals();
        ReiniciaAjudesDialeg();
        KxReiniciaFinestres();
        ReiniciaMissatges();
        ReiniciaCaixesMissatge();
        ReiniciaEstatBiblioteca();
        ReiniciaTaulesJocCaracters();
    }

    static std::string Windows(const fs::path &p) { return KxRutaAWindows(fs::absolute(p).string()); }
    std::string Nom(const fs::path &relatiu) const { return Windows(dir / relatiu); }

    // Runs a Python program with Debian's interpreter; its standard output.
    std::string Python(const std::string &programa, int *codi = nullptr) const
    {
        fs::path script = dir / "script.py";
        std::ofstream(script, std::ios::binary) << programa;
        return KxExecutaOrdreProva({"/usr/bin/python3", script.string()}, codi);
    }

    static std::string Literal(const std::string &s)
    {
        std::string r = "'";
        for (char c : s)
        {
            if (c == '\\' || c == '\'') r += '\\';
            r += c;
        }
        return r + "'";
    }

    // Writes an INI file with configparser (keys keep their case); values are raw, without
    // interpolation.
    void EscriuINI(const fs::path &fitxer, const INI &ini) const
    {
        std::string py = "import configparser\n"
                         "c = configparser.RawConfigParser()\n"
                         "c.optionxform = str\n";
        for (const auto &s : ini)
        {
            py += "c.add_section(" + Literal(s.first) + ")\n";
            for (const auto &kv : s.second)
                py += "c.set(" + Literal(s.first) + ", " + Literal(kv.first) + ", " + Literal(kv.second) +
                      ")\n";
        }
        py += "with open(" + Literal(fitxer.string()) +
              ", 'w', encoding='cp1252', newline='\\r\\n') as f:\n"
              "    c.write(f)\n";
        int codi = -1;
        Python(py, &codi);
        ASSERT_EQ(0, codi) << "configparser could not write " << fitxer;
    }

    // A DBF table with Python's dbf package; `files` a Python list of tuples.
    bool EscriuTaula(const fs::path &fitxer, const std::string &camps, const std::string &files) const
    {
        int codi = -1;
        Python("import dbf\n"
               "t = dbf.Table(" +
                   Literal(fitxer.string()) + ", " + Literal(camps) +
                   ", dbf_type='db3', codepage='cp1252')\n"
                   "t.open(mode=dbf.READ_WRITE)\n"
                   "for r in " +
                   files +
                   ":\n"
                   "    t.append(r)\n"
                   "t.close()\n",
               &codi);
        return codi == 0;
    }

    // The account the process runs under, as the corporate table names it.
    static std::string Usuari()
    {
        char nom[MIDA_NOM_USUARI_CORPORATIU] = "";
        DWORD mida = sizeof nom;
        GetUserName(nom, &mida);
        return nom;
    }

    void Inicia()
    {
        ASSERT_EQ(1, IniciaParametresGenerals(&p));
        iniciat = true;
    }

    int Llegeix(const fs::path &fitxer, int part = PART_PARAMETRES_TOTS, uint32_t windows = VERSIO_WIN7)
    {
        const std::string f = Windows(fitxer);
        return LlegeixFitxerParametres(f.c_str(), &p, part, 0, windows);
    }

    static std::vector<std::string> Caixes() { return KxTextsCaixesProva(); }
};
} // namespace kxpar
