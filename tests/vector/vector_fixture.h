// Common ground of the vector-file tests: every process-wide value reset, the real general
// message tables in English, the box recorder, a private folder that also holds the temporary
// folder, the fixture files made by the independent generator, and helpers to read files back.
#pragma once

#include "kx_test_folder.h"
#include "kx_test_process.h"
#include "kx_test_records.h"

#include "general/charsets.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "messages/general.h"
#include "refsys/refsys_tables.h"
#include "win32/global_memory.h"
#include "win32/paths.h"
#include "win32/ui.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kxvect
{
namespace fs = std::filesystem;

inline void ReiniciaTot()
{
    ReiniciaCacheINI();
    ReiniciaMissatges();
    ReiniciaCaixesMissatge();
    ReiniciaEstatBiblioteca();
    ReiniciaTaulesJocCaracters();
}

class VectorTest : public ::testing::Test
{
  protected:
    fs::path dir;

    void SetUp() override
    {
        dir = KxCarpetaPrivadaProva("kx_vec_");
        fs::create_directories(dir / "tmp");
        ReiniciaTot();
        KxGravadoraInicia();
        std::string programa = KxRutaAWindows(KX_DATA_DIR "/kx_test.exe");
        ASSERT_EQ(0, IniciaStb(programa.c_str(), MANTENIR_MISSATGES_EN_MEMORIA | 2));
        FixaDirectoriTemporal(W(dir / "tmp").c_str());
        KxGravadoraBuida();
    }

    void TearDown() override
    {
        EscriuCadenaINI(nullptr, nullptr, nullptr, nullptr);
        OblidaDirectoriTemporal();
        FinalitzaStb();
        ReiniciaTot();
        KxGravadoraBuida();
        KxReiniciaMemoriaGlobal();
        fs::remove_all(dir);
    }

    // Windows form of a path, as the library takes it.
    static std::string W(const fs::path &p) { return KxRutaAWindows(fs::absolute(p).string()); }
    std::string Nom(const char *fitxer) const { return W(dir / fitxer); }

    static std::string Llegeix(const fs::path &p) { return KxLlegeixFitxerProva(p); }
    static void Escriu(const fs::path &p, const std::string &s) { std::ofstream(p, std::ios::binary) << s; }

    static std::vector<std::string> Caixes() { return KxTextsCaixesProva(); }
    // The text of message n filled with its arguments, as a box shows it.
    template <typename... A> static std::string Msg(uint16_t n, const A &...a)
    {
        return FormataMissatge(n, a...);
    }

    // Runs a Python program given as text with Debian's interpreter; its standard output.
    std::string Python(const std::string &programa, const std::vector<std::string> &args = {},
                       int *codi = nullptr) const
    {
        fs::path script = dir / "script.py";
        Escriu(script, programa);
        std::vector<std::string> ordre = {"/usr/bin/python3", script.string()};
        ordre.insert(ordre.end(), args.begin(), args.end());
        return KxExecutaOrdreProva(ordre, codi);
    }

    // Writes the fixture files of the independent generator into `carpeta` (relative to the
    // test's folder); false when the generator failed.
    bool GeneraFixtures(const char *carpeta = "esperat") const
    {
        fs::create_directories(dir / carpeta);
        int codi = -1;
        KxExecutaOrdreProva({"/usr/bin/python3", KX_SOURCE_DIR "/tests/vector/make_vector_fixtures.py",
                             (dir / carpeta).string()},
                            &codi);
        return codi == 0;
    }
    std::string Fixture(const char *nom, const char *carpeta = "esperat") const
    {
        return Llegeix(dir / carpeta / nom);
    }
};

// For tests whose files get documentation written: the reference-system tables of data/ serve as
// the installed ones (the documentation writer looks identifiers up in them).
class VectorDocTest : public VectorTest
{
  protected:
    void SetUp() override
    {
        VectorTest::SetUp();
        TancaTaulesSistRef();
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = strdup(W(KX_DATA_DIR).c_str());
    }
    void TearDown() override
    {
        TancaTaulesSistRef();
        VectorTest::TearDown();
    }
};

// Opens a file of the test's folder through the library, closing it at the end of the scope.
struct FITXER_PROVA
{
    FILE *f = nullptr;
    FITXER_PROVA(const std::string &nom, const char *mode) { f = ObreFitxer(nom.c_str(), mode); }
    ~FITXER_PROVA()
    {
        if (f) fclose(f);
    }
    operator FILE *() const { return f; }
};
} // namespace kxvect
