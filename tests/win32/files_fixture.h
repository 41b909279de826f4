// A private folder on the test disk with drives Q: and C:, a UNC root, a registry file and a
// temporary folder of its own (helpers/drives.h), all put back after the test.
#pragma once

#include "helpers/drives.h"
#include "kx_test_folder.h"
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
    kxsuport::UnitatsProva unitats;

    void SetUp() override
    {
        char cwd[4096];
        cwd_inicial = getcwd(cwd, sizeof cwd) ? cwd : "/";
        dir = KxCarpetaPrivadaProva("kx_files_");
        q = dir / "q";
        c = dir / "c";
        unc = dir / "unc";
        tmp = dir / "tmp";
        unitats.Unitat('Q', q);
        unitats.Unitat('C', c);
        unitats.ArrelUNC(unc);
        unitats.Registre(dir / "registry.reg");
        unitats.TemporalSistema(tmp);
        KxGravadoraInicia();
    }

    void TearDown() override
    {
        if (chdir(cwd_inicial.c_str()) != 0) ADD_FAILURE() << "cannot return to " << cwd_inicial;
        unitats.Treu({"KX_DRIVE_N", "KX_DRIVE_R", "KX_WINDOWS_VERSION"});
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
