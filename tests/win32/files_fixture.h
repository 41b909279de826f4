// A private folder on the test disk with drives Q: and C:, a UNC root, a registry file and a
// temporary folder of its own, all put back after the test.
#pragma once

#include "kx_test_records.h"

#include "win32/paths.h"
#include "win32/registry.h"
#include "win32/ui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace kxfitxers
{
namespace fs = std::filesystem;

inline fs::path CarpetaProves(const char *prefix)
{
    const char *arrel = getenv("KX_TEST_TMP");
    fs::path base = arrel && *arrel ? fs::path(arrel) : fs::temp_directory_path();
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string nom =
        std::string(prefix) + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name();
    for (char &c : nom)
        if (c == '/') c = '_';
    return base / nom;
}

inline std::string Llegeix(const fs::path &p)
{
    return KxLlegeixFitxerProva(p);
}

inline void Escriu(const fs::path &p, const std::string &text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class EntornFitxers : public ::testing::Test
{
  protected:
    fs::path dir, q, c, unc, tmp;
    std::string cwd_inicial;

    void SetUp() override
    {
        char cwd[4096];
        cwd_inicial = getcwd(cwd, sizeof cwd) ? cwd : "/";
        dir = CarpetaProves("kx_files_");
        fs::remove_all(dir);
        q = dir / "q";
        c = dir / "c";
        unc = dir / "unc";
        tmp = dir / "tmp";
        for (const fs::path &p : {q, c, unc, tmp})
            fs::create_directories(p);
        setenv("KX_DRIVE_Q", q.c_str(), 1);
        setenv("KX_DRIVE_C", c.c_str(), 1);
        setenv("KX_UNC_ROOT", unc.c_str(), 1);
        setenv("KX_REGISTRY", (dir / "registry.reg").c_str(), 1);
        setenv("TMPDIR", tmp.c_str(), 1);
        unsetenv("KX_REGISTRY_HKLM_READONLY");
        KxReiniciaUnitats();
        KxReiniciaRegistre();
        KxGravadoraInicia();
    }

    void TearDown() override
    {
        if (chdir(cwd_inicial.c_str()) != 0) ADD_FAILURE() << "cannot return to " << cwd_inicial;
        for (const char *v : {"KX_DRIVE_Q", "KX_DRIVE_C", "KX_DRIVE_N", "KX_DRIVE_R", "KX_UNC_ROOT",
                              "KX_REGISTRY", "TMPDIR", "KX_WINDOWS_VERSION"})
            unsetenv(v);
        KxReiniciaUnitats();
        KxReiniciaRegistre();
        KxGravadoraBuida();
        // Read-only files and folders must not stop the clean-up.
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dir, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (!it->is_symlink())
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
};
} // namespace kxfitxers
