// Common ground of the multiseries tests: a multiseries ".rel" that joins its Multiseries Table
// to a Sheets Table and a Series Table, all three made with shapelib's dbfcreate/dbfadd, and the
// ".rel" files of the sheets, series and members they name.
#pragma once

#include "rel/table_rel_fixture.h"

#include "refsys/refsys_tables.h"

#include <string>
#include <vector>

namespace kxms
{
using namespace kxrel;

typedef std::vector<std::vector<std::string>> FILES_DBF;

class MultiserieTest : public TaulaRelTest
{
  protected:
    void SetUp() override
    {
        TaulaRelTest::SetUp();
        // The reference-system tables of data/ serve as the installed ones.
        TancaTaulesSistRef();
        free(DIRECTORI_PROGRAMA);
        DIRECTORI_PROGRAMA = strdup(W(KX_DATA_DIR).c_str());
    }
    void TearDown() override
    {
        TancaTaulesSistRef();
        TaulaRelTest::TearDown();
    }

    // The multiseries ".rel": main table membres.dbf, ID_FULL joined to fulls.dbf, ID_TEMA to
    // series.dbf; `mes` is appended.
    void EscriuRelMultiserie(const std::string &mes = "") const
    {
        Escriu("ms.rel", "[METADADES]\n"
                         "hierarchyLevelName=##Multiserie##\n"
                         "[TAULA_PRINCIPAL]\n"
                         "NomFitxer=membres.dbf\n"
                         "[TAULA_PRINCIPAL:ID_FULL]\n"
                         "IndexsJoinTaula=1\n"
                         "JoinTaula_1=FULLS\n"
                         "[TAULA_FULLS]\n"
                         "NomFitxer=fulls.dbf\n"
                         "[TAULA_PRINCIPAL:ID_TEMA]\n"
                         "IndexsJoinTaula=1\n"
                         "JoinTaula_1=SERIES\n"
                         "[TAULA_SERIES]\n"
                         "NomFitxer=series.dbf\n"
                         "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\n"
                         "HorizontalSystemDefinition=Local\n"
                         "HorizontalSystemIdentifier=PLA-OBRA\n"
                         "unitats=m\n" +
                             mes);
    }
    void CreaFulls(const FILES_DBF &files, bool amb_id_tall = true) const
    {
        std::vector<std::string> camps = {"-s", "FITXER", "40", "-s", "ID_FULL", "10"};
        if (amb_id_tall) camps.insert(camps.end(), {"-s", "ID_TALL", "10"});
        camps.insert(camps.end(), {"-s", "NOM", "20"});
        CreaDBF("fulls.dbf", camps, files);
    }
    void CreaSeries(const FILES_DBF &files) const
    {
        CreaDBF("series.dbf", {"-s", "ID_TEMA", "10", "-s", "FITXER", "40", "-s", "ID_DATA", "10"}, files);
    }
    // Fields in a different order from the other tables, to show that the order does not matter;
    // FITXER wide enough for an absolute path.
    void CreaMembres(const FILES_DBF &files) const
    {
        CreaDBF("membres.dbf",
                {"-s", "ID_TALL", "10", "-s", "FITXER", "254", "-s", "ID_TEMA", "10", "-s", "ID_DATA", "10",
                 "-s", "ID_FULL", "10"},
                files);
    }
    // An EXTENT section with the four values as written.
    static std::string Ambit(const std::string &min_x, const std::string &max_x, const std::string &min_y,
                             const std::string &max_y)
    {
        return "[EXTENT]\nMinX=" + min_x + "\nMaxX=" + max_x + "\nMinY=" + min_y + "\nMaxY=" + max_y + "\n";
    }
    static std::string Escales(const std::string &minima, const std::string &maxima)
    {
        return "[COLOR_TEXT]\nEscalaMinima=" + minima + "\nEscalaMaxima=" + maxima + "\n";
    }
};
} // namespace kxms
