// Common ground of the tests of paths, file wrappers, folders and file operations: the drives
// and private folders of the Windows-layer fixture, the real general message tables in English
// with the box recorder (helpers/message_fixture.h), and every process-wide value of these units
// reset.
#pragma once

#include "kx_test_records.h"

#include "win32/files_fixture.h"

#include "helpers/message_fixture.h"

#include "general/charsets.h"
#include "general/ini_cache.h"
#include "general/library_state.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/paths.h"
#include "win32/library_loading.h"
#include "win32/shell_files.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kxfitxers
{
class FitxersTest : public EntornFitxers
{
  protected:
    void SetUp() override
    {
        EntornFitxers::SetUp();
        ReiniciaMissatges();
        ReiniciaCaixesMissatge();
        ReiniciaTaulesJocCaracters();
        ReiniciaCacheINI();
        ReiniciaNomsUnics();
        OblidaDirectoriTemporal();
        KxReiniciaFuncionsSistema();
        KxBuidaNotificacionsShell();
        kxsuport::IniciaMissatgesProva();
    }

    void TearDown() override
    {
        ReiniciaCacheINI();
        OblidaDirectoriTemporal();
        FinalitzaStb();
        ReiniciaTaulesJocCaracters();
        EntornFitxers::TearDown();
    }

    std::vector<std::string> Caixes() const
    {
        return KxTextsCaixesProva();
    }

    // Windows name of a path below the test folder.
    static std::string W(const fs::path &p) { return KxRutaAWindows(p.string()); }
};

// Output of a Python program run by the system's interpreter (an independent check).
inline std::string Python(const std::string &programa)
{
    std::string ordre = "/usr/bin/python3 -c '" + programa + "'";
    FILE *p = popen(ordre.c_str(), "r");
    if (!p) return std::string();
    std::string r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.append(buf, n);
    pclose(p);
    return r;
}
} // namespace kxfitxers
