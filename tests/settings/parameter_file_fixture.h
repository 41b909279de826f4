// Common ground of the tests of the parameter file, its corporate configuration and the language
// tables: the shared ground of helpers/message_fixture.h (without a temporary folder of its own)
// with a program folder ("prog", holding the installed reference-system tables), drive C: of its
// own (helpers/drives.h), and every process-wide value these units keep reset. Parameter files are written by
// Python's configparser and tables by Python's dbf package.
#pragma once

#include "helpers/drives.h"
#include "helpers/configparser.h"
#include "helpers/layer_tables.h"
#include "helpers/message_fixture.h"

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
#include "rel/rel_creation_parameters.h"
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

class ParametresTest : public kxsuport::ProvaAmbMissatges
{
  protected:
    fs::path prog;
    PARAMETRES_GENERALS p{};
    bool iniciat = false;
    kxsuport::UnitatsProva unitats;

    ParametresTest() : ProvaAmbMissatges({.prefix = "kx_par_", .temporal = false}) {}

    void PreparaEntornProva() override
    {
        prog = dir / "prog";
        fs::create_directories(prog);
        unitats.Unitat('C', dir / "c");
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void ReiniciaEstatProva() override { ReiniciaTot(); }

    void SetUp() override
    {
        ProvaAmbMissatges::SetUp();
        if (HasFatalFailure()) return;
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
        ProvaAmbMissatges::TearDown();
        unitats.Treu({"KX_DISPLAY"});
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

    static std::string Windows(const fs::path &p) { return W(p); }

    static std::string Literal(const std::string &s) { return kxsuport::LiteralPython(s); }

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
        return kxsuport::CreaTaulaDbfPython(dir, fitxer, camps, ", codepage='cp1252'",
                                            "for r in " + files + ":\n    t.append(r)\n");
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

};
} // namespace kxpar
