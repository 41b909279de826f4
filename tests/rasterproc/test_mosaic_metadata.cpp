// The composite's record merged from the records of the inputs that gave cells, in memory.
#include "mosaic_fixture.h"

#include "dbf/table_handle_types.h"
#include "docrel/band_description.h"
#include "img/image_metadata.h"
#include "img/raster_bands.h"
#include "rasterproc/mosaic_metadata.h"
#include "rel/metadata_languages.h"

#include <gtest/gtest.h>

namespace kxmosaic
{
// Builds input records in memory, marks them as having given cells and checks what
// CompletaMetaDadesMosaic merges from them into the output record. Entrada makes a record of one
// band, Idiomes sets the languages of its slots, and Completa puts the records into a request,
// runs the merge and frees them. The merged record stays in p.MDSortida for the checks. A test
// that merges again calls AlliberaPeticio first and builds new input records, as the old ones are
// gone.
class MetaDadesMosaic : public MosaicTest
{
  protected:
    // Storage for the entries that Completa hands to the merge; p itself does not point at it.
    std::vector<ENTRADA_MOSAIC> entrades;

    // Needs a record whose band table exists and has a band, as CreaMDImatge makes here. The
    // reference is good only while the record lives.
    static BANDA_RASTER &Banda(METADADES_CAPA *md)
    {
        return static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula)->bandes[0];
    }
    // An input record of one band named `nom`, its resolution and extent description.
    METADADES_CAPA *Entrada(const char *nom, double resolucio, const char *ambit, double longitud_ona)
    {
        METADADES_CAPA *md = CreaMDImatge(1, "plane", "m", 1, nullptr, 2, 2, 0, 1, nullptr);
        BANDA_RASTER &b = Banda(md);
        // The name is a heap string of the record, so the default one is freed before it is
        // replaced.
        free(b.NomCamp);
        b.NomCamp = strdup(nom);
        b.resolution = resolucio;
        md->Ambit.description.text[0] = ambit ? strdup(ambit) : nullptr;
        b.DescripcioBanda = CreaDescripcioBanda();
        // The wavelength is what makes two band descriptions equal or different in these cases.
        b.DescripcioBanda->CenterWavelength = longitud_ona;
        return md;
    }
    // Languages of a record's slots, from slot 0.
    static void Idiomes(METADADES_CAPA *md, const std::vector<const char *> &codis)
    {
        IDIOMES_MD &id = md->MetaMetaDades.MDIdiom;
        // Writes every slot, with an empty code past the end of codis, so no language set at
        // creation stays behind.
        for (int i = 0; i < N_SLOTS_IDIOMA_MD; i++)
            snprintf(id.idioma[i].codi, sizeof id.idioma[i].codi, "%s",
                     i < static_cast<int>(codis.size()) ? codis[i] : "");
    }
    // Takes over the input records and frees them before it returns. The checks run after that, so
    // the output must hold its own copies of the merged texts.
    int Completa(const std::vector<METADADES_CAPA *> &mds,
                 const std::vector<const char *> &idiomes_sortida = {})
    {
        entrades.assign(mds.size(), ENTRADA_MOSAIC{});
        for (size_t i = 0; i < mds.size(); i++)
        {
            entrades[i].MD = mds[i];
            // Both flags are set so that each record takes part in the merge.
            entrades[i].Estat = ESTAT_ENTRADA_USABLE | ESTAT_ENTRADA_HA_DONAT;
        }
        p.Entrades = nullptr;
        p.NEntradesAcceptades = static_cast<uint32_t>(mds.size());
        p.Opcions = MOSAIC_SENSE_IMATGE;
        p.MDSortida = CreaMDImatge(1, "plane", "m", 1, nullptr, 2, 2, 0, 1, nullptr);
        free(Banda(p.MDSortida).NomCamp);
        // The output band starts without a name, so a name found afterwards can only come from the
        // merge.
        Banda(p.MDSortida).NomCamp = nullptr;
        if (!idiomes_sortida.empty()) Idiomes(p.MDSortida, idiomes_sortida);
        // The entries go only into this copy, so p never refers to the vector's memory. MDSortida
        // is the same pointer in both, which is how the merged record is reached through p. The
        // copy must come after the fields above are set.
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
        // The lists run in parallel with one value for each input, and the length of noms gives
        // the number of inputs.
        std::vector<const char *> noms;
        std::vector<double> resolucions, ones;
        std::vector<const char *> ambits;
        const char *nom;
        double resolucio;
        // Tells only whether the output keeps a band description, not what it contains.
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
        // In the first case the empty third value does not replace 30. In the third case the 30 of
        // the input with the other name still counts, but the 90 after it does not, because
        // merging of that band has stopped; the extents go on to "A, B, C".
        EXPECT_EQ(c.resolucio, b.resolution);
        EXPECT_EQ(c.espectral, b.DescripcioBanda != nullptr) << c.noms.size();
        const char *ambit = p.MDSortida->Ambit.description.text[0];
        // A null description and an empty one count as the same here.
        EXPECT_STREQ(c.ambit ? c.ambit : "", ambit ? ambit : "");
    }
}

// Every language of the texts is merged, each with its own: inputs whose slots hold the same
// languages in another order give each language its titles, comments, extent descriptions and
// band descriptors; a language one input lacks takes only the others' texts.
TEST_F(MetaDadesMosaic, EveryLanguageMergedOnItsOwn)
{
    struct TEXTOS
    {
        const char *codi, *titol, *comentari, *ambit, *descriptor;
    };
    // The second input has its languages in reverse order and the third has English only, so
    // matching texts by slot number would mix the languages.
    const std::vector<std::vector<TEXTOS>> entrades_idiomes = {
        {{"eng", "Title", "first", "North", "Red"}, {"cat", "Titol", "primer", "Nord", "Vermell"}},
        {{"cat", "Altre", "segon", "Sud", "Vermell"}, {"eng", "Other", "second", "South", "Red"}},
        {{"eng", "Third", "third", "West", "Red"}},
    };
    std::vector<METADADES_CAPA *> mds;
    for (const auto &textos : entrades_idiomes)
    {
        METADADES_CAPA *md = Entrada("b1", 10, nullptr, 500);
        std::vector<const char *> codis;
        for (size_t i = 0; i < textos.size(); i++)
        {
            const TEXTOS &t = textos[i];
            codis.push_back(t.codi);
            snprintf(md->Identificacio.DatasetTitle[i], sizeof md->Identificacio.DatasetTitle[i], "%s",
                     t.titol);
            // Comment and extent are heap strings, so the old one is freed before the copy. Title
            // and descriptor are fixed arrays, which snprintf fills within their size.
            free(md->DescripcioGeneral.AspectesTecnics.comment.text[i]);
            md->DescripcioGeneral.AspectesTecnics.comment.text[i] = strdup(t.comentari);
            free(md->Ambit.description.text[i]);
            md->Ambit.description.text[i] = strdup(t.ambit);
            snprintf(Banda(md).descriptor[i], sizeof Banda(md).descriptor[i], "%s", t.descriptor);
        }
        // codis was filled in slot order, so the language of slot i belongs to the texts written
        // at i.
        Idiomes(md, codis);
        mds.push_back(md);
    }
    ASSERT_EQ(0, Completa(mds, {"eng", "cat"}));
    const METADADES_CAPA *md = p.MDSortida;
    auto text = [](const char *t) { return std::string(t ? t : ""); };
    // Titles are not joined: each language keeps the first one found, although the second input
    // has "Other" and "Altre".
    EXPECT_STREQ("Title", md->Identificacio.DatasetTitle[0]);
    EXPECT_STREQ("Titol", md->Identificacio.DatasetTitle[1]);
    // Comments are joined in input order, each closed by its own line break, while extents get a
    // comma between them.
    EXPECT_EQ("first\r\nsecond\r\nthird\r\n", text(md->DescripcioGeneral.AspectesTecnics.comment.text[0]));
    EXPECT_EQ("primer\r\nsegon\r\n", text(md->DescripcioGeneral.AspectesTecnics.comment.text[1]));
    EXPECT_EQ("North, South, West", text(md->Ambit.description.text[0]));
    EXPECT_EQ("Nord, Sud", text(md->Ambit.description.text[1]));
    // the third input has no Catalan descriptor: the Catalan ones no longer agree
    EXPECT_STREQ("", Banda(p.MDSortida).descriptor[0]);
    EXPECT_STREQ("", Banda(p.MDSortida).descriptor[1]);
    AlliberaPeticio();
    mds.clear();
    // Only the first two inputs are used now. They agree in both languages, though English is in
    // slot 0 of one and slot 1 of the other, so the descriptors survive.
    for (size_t k = 0; k < 2; k++)
    {
        METADADES_CAPA *m = Entrada("b1", 10, nullptr, 500);
        std::vector<const char *> codis;
        for (size_t i = 0; i < entrades_idiomes[k].size(); i++)
        {
            codis.push_back(entrades_idiomes[k][i].codi);
            snprintf(Banda(m).descriptor[i], sizeof Banda(m).descriptor[i], "%s",
                     entrades_idiomes[k][i].descriptor);
        }
        Idiomes(m, codis);
        mds.push_back(m);
    }
    ASSERT_EQ(0, Completa(mds, {"eng", "cat"}));
    EXPECT_STREQ("Red", Banda(p.MDSortida).descriptor[0]);
    EXPECT_STREQ("Vermell", Banda(p.MDSortida).descriptor[1]);
}
} // namespace kxmosaic
