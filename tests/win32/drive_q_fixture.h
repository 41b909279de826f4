// A private folder of the test mapped as drive Q:, for the units that take Windows paths.
#pragma once

#include "helpers/drives.h"
#include "kx_test_folder.h"
#include "kx_test_records.h"
#include "win32/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class Win32Test : public ::testing::Test
{
  protected:
    std::filesystem::path dir;
    kxsuport::UnitatsProva unitats;
    void SetUp() override
    {
        dir = KxCarpetaPrivadaProva("kx_win32_");
        unitats.Unitat('Q', dir);
    }
    void TearDown() override
    {
        unitats.Treu();
        std::filesystem::remove_all(dir);
    }
    std::string Llegeix(const std::filesystem::path &p) { return KxLlegeixFitxerProva(p); }
};
