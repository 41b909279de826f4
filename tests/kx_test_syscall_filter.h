// Runs tests of the calling test program again, in a child process whose system calls are refused
// as a container runtime's filter refuses the calls it does not know (helpers/syscall_filter.cpp).
// The folder's CMakeLists.txt makes its program depend on kx_filtre_crides.
#pragma once

#include "kx_test_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Runs the tests named (disabled ones too) in a child whose calls `crides` are refused
// ("CALL=ERRNO" each: openat2, umask), and checks that the child ends with 0 and each test passed
// in it; skips the test where the system takes no system-call filter.
inline void KxProvesAmbCridesRefusades(const std::vector<std::string> &crides,
                                       const std::vector<std::string> &proves)
{
    const std::filesystem::path programa = std::filesystem::canonical("/proc/self/exe");
    std::string filtre;
    for (const std::string &p : proves)
        filtre += (filtre.empty() ? "" : ":") + p;
    std::vector<std::string> args = {
        (programa.parent_path().parent_path() / "helpers" / "kx_filtre_crides").string()};
    args.insert(args.end(), crides.begin(), crides.end());
    args.insert(args.end(),
                {"--", programa.string(), "--gtest_filter=" + filtre, "--gtest_also_run_disabled_tests"});
    int codi = -1;
    const std::string sortida = KxExecutaOrdreProva(args, &codi);
    if (codi == 77) GTEST_SKIP() << "the system takes no system-call filter";
    EXPECT_EQ(0, codi) << sortida;
    for (const std::string &p : proves)
        EXPECT_NE(std::string::npos, sortida.find("[       OK ] " + p + " (")) << p << " did not pass:\n"
                                                                               << sortida;
}

// The calls refused to this process ("CALL=ERRNO,..."), or "" when it runs without the filter.
inline std::string KxCridesRefusadesProva()
{
    const char *text = getenv("KX_CRIDES_REFUSADES");
    return text ? text : "";
}
