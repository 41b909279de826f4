/*
 * Makes DBF tables with tools that share no code with the library, so that its readers are tried
 * on foreign files. One function runs shapelib's command-line programs, the other writes and runs
 * a Python script.
 */
#include "helpers/layer_tables.h"

#include "helpers/configparser.h"
#include "helpers/message_fixture.h"

#include <gtest/gtest.h>

namespace kxsuport
{
void CreaTaulaShapelib(const fs::path &taula, const std::vector<std::string> &camps,
                       const std::vector<std::vector<std::string>> &files)
{
    const std::string cami = taula.string();
    std::vector<std::string> ordre = {"dbfcreate", cami};
    ordre.insert(ordre.end(), camps.begin(), camps.end());
    // Starts at a value that counts as failure, so success has to be reported by the run itself.
    int codi = -1;
    KxExecutaOrdreProva(ordre, &codi);
    ASSERT_EQ(0, codi) << taula;
    // Each row is a separate run: {"Rius", "3.5"} becomes "dbfadd <table> Rius 3.5". A failed
    // ASSERT leaves only this function; the caller carries on unless it checks for the failure.
    for (const auto &fila : files)
    {
        std::vector<std::string> afegeix = {"dbfadd", cami};
        afegeix.insert(afegeix.end(), fila.begin(), fila.end());
        KxExecutaOrdreProva(afegeix, &codi);
        ASSERT_EQ(0, codi) << taula;
    }
}

bool CreaTaulaDbfPython(const fs::path &carpeta, const fs::path &taula, const std::string &camps,
                        const std::string &opcions, const std::string &ompliment)
{
    int codi = -1;
    // `opcions` is pasted straight after an argument, so it must begin with a comma, and
    // `ompliment` must end with a line break or "t.close()" would join its last line.
    PythonProva(carpeta,
                "# -*- coding: utf-8 -*-\n"
                "import datetime, dbf\n"
                "t = dbf.Table(" +
                    LiteralPython(taula.string()) + ", " + LiteralPython(camps) + ", dbf_type='db3'" +
                    opcions +
                    ")\n"
                    "t.open(mode=dbf.READ_WRITE)\n" +
                    ompliment + "t.close()\n",
                {}, &codi);
    return codi == 0;
}
} // namespace kxsuport
