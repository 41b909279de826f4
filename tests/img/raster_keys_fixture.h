// A raster layer record with the layer values that band keys default to, and the reading of the
// raster keys of a ".rel" written in the test folder.
#pragma once

#include "img_fixture.h"

#include "img/raster_keys_read.h"
#include "rel/metadata_record.h"

#include <cstring>

namespace kximg
{
class ClausRaster : public ImgTest
{
  protected:
    METADADES_CAPA *md = nullptr;
    uint32_t mascara = 0;

    void SetUp() override
    {
        ImgTest::SetUp();
        md = CreaMetaDades();
        ASSERT_NE(nullptr, md);
        ASPECTES_TECNICS_MD &a = md->DescripcioGeneral.AspectesTecnics;
        a.columns = 10;
        a.rows = 5;
        a.CellX = a.CellY = 10;
        md->Ambit.EXTENT = {0, 100, 0, 50};
        snprintf(md->SistRefHoritzontal.unitats, sizeof md->SistRefHoritzontal.unitats, "m");
        md->SistRefHoritzontal.HorizontalSystemDefinition = 0;
        md->SistRefHoritzontal.resolution = 10;
        snprintf(md->SistRefHoritzontal.ResolutionUnits, sizeof md->SistRefHoritzontal.ResolutionUnits, "m");
    }
    void TearDown() override
    {
        AlliberaMetaDades(md);
        ImgTest::TearDown();
    }

    // Writes the ".rel" and reads its band set (null on failure); the boxes of the read only.
    CONJUNT_BANDES *Llegeix(const std::string &rel, const std::string &text)
    {
        // The same name may be rewritten within a test: forget what the INI layer holds.
        ReiniciaCacheINI();
        Escriu(rel, text);
        KxGravadoraBuida();
        mascara = 0;
        return LlegeixConjuntBandesREL(Nom(rel).c_str(), md, &mascara, 0);
    }
};
} // namespace kximg
