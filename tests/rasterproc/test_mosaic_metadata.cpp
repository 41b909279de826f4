// The composite's record merged from the records of the inputs that gave cells, in memory.
#include "mosaic_fixture.h"

#include "dbf/table_handle_types.h"
#include "docrel/band_description.h"
#include "img/image_metadata.h"
#include "img/raster_bands.h"
#include "rasterproc/mosaic_metadata.h"

#include <gtest/gtest.h>

namespace kxmosaic
{
class MetaDadesMosaic : public MosaicTest
{
  protected:
    std::vector<ENTRADA_MOSAIC> entrades;

    static BANDA_RASTER &Banda(METADADES_CAPA *md)
    {
        return static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula)->bandes[0];
    }
    // An input record of one band named `nom`, its resolution and extent description.
    METADADES_CAPA *Entrada(const char *nom, double resolucio, const char *ambit, double longitud_ona)
    {
        METADADES_CAPA *md = CreaMDImatge(1, "plane", "m", 1, nullptr, 2, 2, 0, 1, nullptr);
        BANDA_RASTER &b = Banda(md);
        free(b.NomCamp);
        b.NomCamp = strdup(nom);
        b.resolution = resolucio;
        md->Ambit.description.text[0] = ambit ? strdup(ambit) : nullptr;
        b.DescripcioBanda = CreaDescripcioBanda();
        b.DescripcioBanda->CenterWavelength = longitud_ona;
        return md;
    }
    int Completa(const std::vector<METADADES_CAPA *> &mds)
    {
        entrades.assign(mds.size(), ENTRADA_MOSAIC{});
        for (size_t i = 0; i < mds.size(); i++)
        {
            entrades[i].MD = mds[i];
            entrades[i].Estat = ESTAT_ENTRADA_USABLE | ESTAT_ENTRADA_HA_DONAT;
        }
        p.Entrades = nullptr;
        p.NEntradesAcceptades = static_cast<uint32_t>(mds.size());
        p.Opcions = MOSAIC_SENSE_IMATGE;
        p.MDSortida = CreaMDImatge(1, "plane", "m", 1, nullptr, 2, 2, 0, 1, nullptr);
        free(Banda(p.MDSortida).NomCamp);
        Banda(p.MDSortida).NomCamp = nullptr;
        PARAMETRES_MOSAIC q = p;
        q.Entrades = entrades.data();
        const int r = CompletaMetaDadesMosaic(&q);
        for (METADADES_CAPA *md : mds)
            AlliberaMetaDades(md);
        return r;
    }
};

TEST_F(MetaDadesMosaic, NamesResolutionsDescriptionsAndExtents)
{
    struct CAS
    {
        std::vector<const char *> noms;
        std::vector<double> resolucions, ones;
        std::vector<const char *> ambits;
        const char *nom;
        double resolucio;
        bool espectral;
        const char *ambit;
    } casos[] = {
        // equal names and descriptions; the coarser resolution; A, B and A give "A, B"
        {{"b1", "b1", "b1"},
         {10, 30, VALOR_ENVOLUPANT_BUIT},
         {500, 500, 500},
         {"A", "B", "A"},
         "b1",
         30,
         true,
         "A, B"},
        // one description that differs drops it
        {{"b1", "b1"}, {10, 10}, {500, 600}, {"A", "A"}, "b1", 10, false, "A"},
        // another band name: no name, and nothing more merged from there
        {{"b1", "nir", "b1"}, {10, 30, 90}, {500, 500, 500}, {"A", "B", "C"}, nullptr, 30, true, "A, B, C"},
        // a single input keeps its own
        {{"red"}, {20}, {650}, {nullptr}, "red", 20, true, nullptr},
    };
    for (const CAS &c : casos)
    {
        AlliberaPeticio();
        std::vector<METADADES_CAPA *> mds;
        for (size_t i = 0; i < c.noms.size(); i++)
            mds.push_back(Entrada(c.noms[i], c.resolucions[i], c.ambits[i], c.ones[i]));
        ASSERT_EQ(0, Completa(mds));
        const BANDA_RASTER &b = Banda(p.MDSortida);
        if (c.nom)
            EXPECT_STREQ(c.nom, b.NomCamp);
        else
            EXPECT_EQ(nullptr, b.NomCamp);
        EXPECT_EQ(c.resolucio, b.resolution);
        EXPECT_EQ(c.espectral, b.DescripcioBanda != nullptr) << c.noms.size();
        const char *ambit = p.MDSortida->Ambit.description.text[0];
        EXPECT_STREQ(c.ambit ? c.ambit : "", ambit ? ambit : "");
    }
}
} // namespace kxmosaic
