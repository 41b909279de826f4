#include "helpers/process_folder.h"

#include "win32/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace kxsuport
{
namespace
{
namespace fs = std::filesystem;

// Names the process's folder for a death test's child, which starts the program again.
const char VARIABLE_CARPETA[] = "KX_TEST_PROCESS_DIR";

std::string Entorn(const char *variable)
{
    const char *v = getenv(variable);
    return v ? v : "";
}

// Every test starts with the process's HOME and TMPDIR, whatever an earlier test left set.
class EntornProces : public ::testing::EmptyTestEventListener
{
  public:
    EntornProces(std::string home, std::string temporal)
        : home_(std::move(home)), temporal_(std::move(temporal))
    {
    }

    void OnTestStart(const ::testing::TestInfo &) override
    {
        bool canvi = false;
        for (const auto &[variable, valor] :
             {std::pair<const char *, const std::string &>{"HOME", home_},
              std::pair<const char *, const std::string &>{"TMPDIR", temporal_}})
        {
            if (Entorn(variable) == valor) continue;
            setenv(variable, valor.c_str(), 1);
            canvi = true;
        }
        // Drive C: lies below HOME.
        if (canvi) KxReiniciaUnitats();
    }

  private:
    std::string home_, temporal_;
};

// The sample shapefiles stay where the user's cache has them (tools/install-deps.sh test).
void ConservaMostres()
{
    if (!Entorn("KX_SAMPLES_DIR").empty()) return;
    const std::string cache = Entorn("XDG_CACHE_HOME"), home = Entorn("HOME");
    if (!cache.empty())
        setenv("KX_SAMPLES_DIR", (fs::path(cache) / "keraxon" / "samples").c_str(), 1);
    else if (!home.empty())
        setenv("KX_SAMPLES_DIR", (fs::path(home) / ".cache" / "keraxon" / "samples").c_str(), 1);
}

// Nothing of the user's own mappings is used: every drive, the UNC root and the registry file
// take their defaults below the process's HOME, and so do the tools' caches and settings.
void OblidaEntornUsuari()
{
    for (char lletra = 'A'; lletra <= 'Z'; ++lletra)
        unsetenv((std::string("KX_DRIVE_") + lletra).c_str());
    for (const char *v : {"KX_UNC_ROOT", "KX_REGISTRY", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                          "XDG_STATE_HOME"})
        unsetenv(v);
}
} // namespace

CarpetaProcesProva::CarpetaProcesProva()
{
    if (GTEST_FLAG_GET(list_tests)) return;
    if (!GTEST_FLAG_GET(internal_run_death_test).empty())
    {
        // The folder of the process that started this one, which removes it.
        const std::string pare = Entorn(VARIABLE_CARPETA);
        if (pare.empty()) return;
        setenv("KX_TEST_TMP", pare.c_str(), 1);
        ::testing::UnitTest::GetInstance()->listeners().Append(
            new EntornProces((fs::path(pare) / "home").string(), (fs::path(pare) / "tmp").string()));
        return;
    }
    std::string arrel = Entorn("KX_TEST_TMP");
    if (arrel.empty()) arrel = Entorn("TMPDIR");
    if (arrel.empty()) arrel = "/tmp";
    carpeta_ = fs::path(arrel) / ("kx_proces_" + std::to_string(getpid()));
    std::error_code ec;
    fs::remove_all(carpeta_, ec);
    const fs::path home = carpeta_ / "home", temporal = carpeta_ / "tmp";
    fs::create_directories(home, ec);
    fs::create_directories(temporal, ec);
    ConservaMostres();
    OblidaEntornUsuari();
    setenv("HOME", home.c_str(), 1);
    setenv("TMPDIR", temporal.c_str(), 1);
    setenv(VARIABLE_CARPETA, carpeta_.c_str(), 1);
    KxReiniciaUnitats();
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new EntornProces(home.string(), temporal.string()));
}

CarpetaProcesProva::~CarpetaProcesProva()
{
    if (carpeta_.empty()) return;
    std::error_code ec;
    fs::remove_all(carpeta_, ec);
}
} // namespace kxsuport
