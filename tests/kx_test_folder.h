// The private folder of the running test: below $KX_TEST_TMP (else the system's temporary
// folder), named after a prefix, the process and the test, so that tests never share files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// Removes what an earlier run left there and creates the folder empty.
inline std::filesystem::path KxCarpetaPrivadaProva(const std::string &prefix)
{
    namespace fs = std::filesystem;
    const char *arrel = getenv("KX_TEST_TMP");
    fs::path base = arrel && *arrel ? fs::path(arrel) : fs::temp_directory_path();
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string nom = prefix + std::to_string(getpid());
    if (info) nom += std::string("_") + info->test_suite_name() + "_" + info->name();
    for (char &c : nom)
        if (c == '/') c = '_';
    fs::path dir = base / nom;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    return dir;
}
