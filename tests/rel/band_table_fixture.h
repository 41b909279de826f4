// A raster record of one band whose first joined table is a DBF made by shapelib: the ground of
// the tests of category labels and band legends.
#pragma once

#include "rel/table_rel_fixture.h"

#include "img/raster_bands.h"
#include "rel/metadata_record.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace kxrel
{
class TaulaBandaTest : public TaulaRelTest
{
  protected:
    METADADES_CAPA *md = nullptr;

    void TearDown() override
    {
        AlliberaMetaDades(md);
        TaulaRelTest::TearDown();
    }

    // The table's fields as dbfcreate takes them, its rows, then the relational field (or none).
    void Prepara(const std::vector<std::string> &camps, const std::vector<std::vector<std::string>> &files,
                 int32_t relacional)
    {
        CreaDBF("cat.dbf", camps, files);
        md = CreaMetaDades();
        ASSERT_NE(nullptr, md);
        CONJUNT_BANDES *c = CreaTaulaBDBandes(&md->TaulaBD);
        ASSERT_NE(nullptr, c);
        c->bandes = CreaBandes(1);
        ASSERT_NE(nullptr, c->bandes);
        c->n_bandes = 1;
        BANDA_RASTER &b = c->bandes[0];
        b.visible = BANDA_AMB_TAULES_JOIN;
        b.JoinTaules = static_cast<TAULA_BD *>(calloc(1, sizeof(TAULA_BD)));
        ASSERT_NE(nullptr, b.JoinTaules);
        b.NJoinTaules = 1;
        HandleDBF(b.JoinTaules, Nom("cat.dbf"), 1);
        BASE_DADES_XP *bd = BD(b.JoinTaules);
        bd->CampRelacional = relacional < 0 ? bd->ncamps : static_cast<uint32_t>(relacional);
    }
    BANDA_RASTER &Banda() { return static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula)->bandes[0]; }
    CAMP_BD_XP &Camp(uint32_t i) { return BD(Banda().JoinTaules)->Camp[i]; }
};
} // namespace kxrel
