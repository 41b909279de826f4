// A private folder of the test mapped as drive Q:, for the units that take Windows paths.
#pragma once

#include "kx_test_records.h"
#include "win32/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class Win32Test : public ::testing::Test
{
  protected:
    std::filesystem::path dir;
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("kx_win32_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        setenv("KX_DRIVE_Q", dir.c_str(), 1);
        KxReiniciaUnitats();
    }
    void TearDown() override
    {
        unsetenv("KX_DRIVE_Q");
        std::filesystem::remove_all(dir);
    }
    std::string Llegeix(const std::filesystem::path &p) { return KxLlegeixFitxerProva(p); }
};
