// Common ground of the table-description tests: the metadata fixture plus the marks of sections
// in progress and the file choosers reset, DBF tables made with shapelib's dbfcreate/dbfadd, and
// table handles built over them.
#pragma once

#include "helpers/rel_fixture.h"

#include "helpers/layer_tables.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_open.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rel/rel_file_choosers.h"
#include "relformat/table_rel_keys.h"
#include "win32/common_dialogs.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kxrel
{
class TaulaRelTest : public RelTest
{
  protected:
    void SetUp() override
    {
        RelTest::SetUp();
        ReiniciaSeccionsRELEnCurs();
        ReiniciaTriaFitxersREL();
        KxReiniciaDialegsComuns();
    }
    void TearDown() override
    {
        ReiniciaSeccionsRELEnCurs();
        ReiniciaTriaFitxersREL();
        KxReiniciaDialegsComuns();
        RelTest::TearDown();
    }

    // A DBF table made by shapelib: `camps` as dbfcreate takes them ("-s", "NOM", "20", "-n",
    // "VAL", "10", "2"...), then one record per row of values.
    void CreaDBF(const std::string &fitxer, const std::vector<std::string> &camps,
                 const std::vector<std::vector<std::string>> &files = {}) const
    {
        kxsuport::CreaTaulaShapelib(dir / fitxer, camps, files);
    }

    // A handle over the DBF table (its own ".rel" not read), IdGrafic none.
    static void HandleDBF(TAULA_BD *t, const std::string &cami, uint8_t relacio)
    {
        BASE_DADES_XP *bd = ObreDBF(cami.c_str(), OBRE_DBF_SENSE_REL);
        ASSERT_NE(nullptr, bd) << cami;
        InicialitzaTaulaBD(t, TAULA_BD_DBF, bd, relacio);
    }
    static BASE_DADES_XP *BD(const TAULA_BD *t) { return static_cast<BASE_DADES_XP *>(t->taula); }

    // Flushes the cached ".rel" so that the bytes on disk are complete.
    static void Bolca(const std::string &rel) { EscriuCadenaINI(nullptr, nullptr, nullptr, rel.c_str()); }

    // True when some box shown so far holds the text.
    static bool CaixaAmb(const std::string &text)
    {
        for (const std::string &c : Caixes())
            if (c.find(text) != std::string::npos) return true;
        return false;
    }
    static int CaixesAmb(const std::string &text)
    {
        int n = 0;
        for (const std::string &c : Caixes())
            if (c.find(text) != std::string::npos) n++;
        return n;
    }
};
} // namespace kxrel
