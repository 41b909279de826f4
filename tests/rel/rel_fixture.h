// Common ground of the metadata tests: every process-wide value reset, the real general and
// metadata message tables in English, the box recorder, a private folder that also holds the
// temporary folder, and helpers to write ".rel" files and read boxes and files back.
#pragma once

#include "kx_test_folder.h"
#include "kx_test_process.h"
#include "kx_test_records.h"

#include "dbf/dbf_memory_table.h"
#include "dbf/dbf_settings.h"
#include "general/charsets.h"
#include "general/file_state.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/messages.h"
#include "general/paths.h"
#include "general/random.h"
#include "rel/metadata_reader_support.h"
#include "rel/rel_versions.h"
#include "rel/sde_layer.h"
#include "win32/paths.h"
#include "win32/ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kxrel
{
namespace fs = std::filesystem;

inline void ReiniciaTot()
{
    ReiniciaCacheINI();
    ReiniciaMissatges();
    ReiniciaCaixesMissatge();
    ReiniciaEstatBiblioteca();
    ReiniciaTaulesJocCaracters();
    ReiniciaEstatFitxers();
    ReiniciaNomsUnics();
    ReiniciaEstatAtzar();
    ReiniciaIdentificadorMD();
    ReiniciaParametresCreacioREL();
    ReiniciaPoolConnexionsSDE();
    ReiniciaConfiguracioDBF();
    ReiniciaDBFEnMemoria();
    IDIOMA_ACTUAL_STB = IDIOMA_CAP;
}

class RelTest : public ::testing::Test
{
  protected:
    fs::path dir;

    void SetUp() override
    {
        dir = KxCarpetaPrivadaProva("kx_rel_");
        fs::create_directories(dir / "tmp");
        KxReiniciaUnitats();
        ReiniciaTot();
        KxGravadoraInicia();
        std::string programa = KxRutaAWindows(KX_DATA_DIR "/kx_test.exe");
        ASSERT_EQ(0, IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2 | 8));
        FixaDirectoriTemporal(W(dir / "tmp").c_str());
        KxGravadoraBuida();
    }

    void TearDown() override
    {
        OblidaDirectoriTemporal();
        FinalitzaStb();
        ReiniciaTot();
        KxGravadoraBuida();
        fs::remove_all(dir);
    }

    // Windows form of a path, as the library takes it.
    static std::string W(const fs::path &p) { return KxRutaAWindows(fs::absolute(p).string()); }
    std::string Nom(const std::string &fitxer) const { return W(dir / fitxer); }

    // A Windows text file (".rel", ".ini"): CR LF line ends.
    void Escriu(const std::string &fitxer, const std::string &text) const
    {
        std::string s;
        for (char c : text)
        {
            if (c == '\n') s += '\r';
            s += c;
        }
        fs::create_directories((dir / fitxer).parent_path());
        std::ofstream(dir / fitxer, std::ios::binary) << s;
    }
    void Toca(const std::string &fitxer) const { Escriu(fitxer, ""); }
    std::string Llegeix(const std::string &fitxer) const { return KxLlegeixFitxerProva(dir / fitxer); }

    static std::vector<std::string> Caixes() { return KxTextsCaixesProva(); }
    static std::string Msg(uint16_t n) { return DonaTextMissatge(n); }

    // Runs a Python program given as text with Debian's interpreter; its standard output.
    std::string Python(const std::string &programa, int *codi = nullptr) const
    {
        fs::path script = dir / "script.py";
        std::ofstream(script, std::ios::binary) << programa;
        return KxExecutaOrdreProva({"/usr/bin/python3", script.string()}, codi);
    }
};
} // namespace kxrel
