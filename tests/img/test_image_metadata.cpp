// The record made for an image that has no ".rel" yet: its reference system, its bands named by
// colour or by number in one file, the pixel grid, the identity taken from the file, and the
// dates of files that are not addresses.
#include "alloc_failures.h"
#include "img_fixture.h"

#include "general/library_state.h"
#include "img/image_metadata.h"
#include "messages/general.h"
#include "rel/metadata_record.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace kximg;

namespace
{
// Holds the one record under test. A test that builds several must release md before assigning it
// again; TearDown releases the last one, even when an ASSERT leaves the test early.
class MDImatge : public ImgTest
{
  protected:
    METADADES_CAPA *md = nullptr;

    void SetUp() override
    {
        ImgTest::SetUp();
        // The global owns a heap string, so the old one is freed before strdup replaces it, and
        // the next SetUp can free this one in the same way. The system and units written here are
        // what the reference system test expects when the arguments are null.
        free(FITXER_PARAMETRES);
        FITXER_PARAMETRES = strdup(Nom("KeraXon.par").c_str());
        Escriu("KeraXon.par", "[Metrica]\nRefSystem=UTM-31N-ETRS89\nRefUnits=km\n");
    }
    void TearDown() override
    {
        AlliberaMetaDades(md);
        ImgTest::TearDown();
    }

    // The cast checks nothing at run time, so it holds only while md is not null and TaulaBD.tipus
    // is TAULA_BD_BANDES.
    const CONJUNT_BANDES *Conjunt() const { return static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula); }
};
} // namespace

TEST_F(MDImatge, BandsAreNamedByColourOrByNumber)
{
    Toca("foto.bmp");
    const std::string fitxer = Nom("foto.bmp");
    // Unnumbered bands take R, G, B and K in order and then their number counted from 1, so the
    // fifth is "5". A single unnumbered band is the one case where index and field name differ:
    // "BW" against "B&W".
    struct Cas
    {
        uint32_t n;
        uint8_t numerades;
        std::vector<std::string> index, noms;
    } casos[] = {
        {1, 0, {"BW"}, {"B&W"}},
        {5, 0, {"R", "G", "B", "K", "5"}, {"R", "G", "B", "K", "5"}},
        {3, 1, {"1", "2", "3"}, {"1", "2", "3"}},
        {1, 1, {"1"}, {"1"}},
    };
    for (const Cas &c : casos)
    {
        AlliberaMetaDades(md);
        md = CreaMDImatge(1, nullptr, nullptr, c.n, fitxer.c_str(), 40, 30, c.numerades, 1, nullptr);
        ASSERT_NE(nullptr, md);
        // Checked before the first use of Conjunt(), whose cast depends on it.
        ASSERT_EQ(TAULA_BD_BANDES, md->TaulaBD.tipus);
        ASSERT_EQ(c.n, Conjunt()->n_bandes);
        for (uint32_t i = 0; i < c.n; i++)
        {
            const BANDA_RASTER &b = Conjunt()->bandes[i];
            EXPECT_EQ(c.index[i], b.index) << c.n << "/" << i;
            EXPECT_EQ(c.noms[i], b.NomCamp) << c.n << "/" << i;
            // The channel counts from 0 while the numbered names count from 1: band "1" is channel
            // 0.
            EXPECT_EQ(i, b.canal) << c.n << "/" << i;
            EXPECT_STREQ(fitxer.c_str(), b.NomFitxer);
            EXPECT_EQ(40, b.columns);
            EXPECT_EQ(30, b.rows);
            EXPECT_EQ(BANDA_VISIBLE, b.visible);
            EXPECT_EQ(0, b.estadistiques.minim);
            EXPECT_EQ(255, b.estadistiques.maxim);
            EXPECT_STREQ("DN", b.unitats);
            EXPECT_EQ(Tipus(1), b.TipusCompressio);
            // One byte per pixel: 40 columns make a row of 40 bytes, in keeping with the 0 to 255
            // range above.
            EXPECT_EQ(40u, b.BytesFila);
            EXPECT_EQ(1.0, b.CellX);
            EXPECT_EQ(1.0, b.CellY);
            EXPECT_EQ(0, b.ambit.EXTENT.MinX);
            // With cells of side 1 the extent is the image size in pixels, from 0 to 40 across and
            // 0 to 30 up.
            EXPECT_EQ(40, b.ambit.EXTENT.MaxX);
            EXPECT_EQ(0, b.ambit.EXTENT.MinY);
            EXPECT_EQ(30, b.ambit.EXTENT.MaxY);
        }
    }
}

TEST_F(MDImatge, TheRecordTakesTheCommonValuesAndTheFilesIdentity)
{
    Toca("vol.tif");
    md = CreaMDImatge(1, nullptr, nullptr, 3, Nom("vol.tif").c_str(), 20, 10, 0, 15, "K");
    ASSERT_NE(nullptr, md);
    EXPECT_EQ('I', md->DescripcioGeneral.objects);
    EXPECT_EQ(1, md->DescripcioGeneral.AspectesTecnics.TipusEstructura);
    EXPECT_EQ(20, md->DescripcioGeneral.AspectesTecnics.columns);
    EXPECT_EQ(10, md->DescripcioGeneral.AspectesTecnics.rows);
    EXPECT_EQ(1.0, md->DescripcioGeneral.AspectesTecnics.CellX);
    EXPECT_EQ(20, md->Ambit.EXTENT.MaxX);
    EXPECT_EQ(10, md->Ambit.AmbitGlobal.MaxY);
    // The compression type is kept on the band set here, besides the copy on each band that the
    // previous test reads.
    EXPECT_EQ(Tipus(15), Conjunt()->TipusCompressio);
    EXPECT_STREQ("K", Conjunt()->bandes[2].unitats);
    // The title is the file name without its folder or extension.
    EXPECT_STREQ("vol", md->Identificacio.DatasetTitle[0]);
    // "<title>_<five digits>"
    const std::string id = md->FileIdentifier;
    // Three letters, the underscore and five digits make 9 characters. Only the shape is checked,
    // not which digits come out.
    ASSERT_EQ(9u, id.size()) << id;
    EXPECT_EQ("vol_", id.substr(0, 4));
    EXPECT_EQ(std::string::npos, id.find_first_not_of("0123456789", 4)) << id;
    // A local file: its last write and now.
    EXPECT_GT(md->DescripcioGeneral.CreationDate.inici.any, 2000);
    EXPECT_GT(md->MetaMetaDades.dateStamp.inici.any, 2000);
}

TEST_F(MDImatge, NoFileOrAnAddressGivesNoDates)
{
    // A blank record serves as the baseline: whatever CreaMDImatge has no file to take from must
    // equal what CreaMetaDades sets by itself.
    METADADES_CAPA *defecte = CreaMetaDades();
    ASSERT_NE(nullptr, defecte);
    md = CreaMDImatge(1, nullptr, nullptr, 2, nullptr, 8, 8, 0, 1, nullptr);
    ASSERT_NE(nullptr, md);
    EXPECT_EQ(nullptr, Conjunt()->bandes[0].NomFitxer);
    EXPECT_EQ(nullptr, Conjunt()->bandes[1].NomFitxer);
    EXPECT_STREQ(defecte->FileIdentifier, md->FileIdentifier);
    EXPECT_STREQ(defecte->Identificacio.DatasetTitle[0], md->Identificacio.DatasetTitle[0]);
    EXPECT_EQ(defecte->DescripcioGeneral.CreationDate.inici.any,
              md->DescripcioGeneral.CreationDate.inici.any);
    EXPECT_EQ(defecte->MetaMetaDades.dateStamp.inici.any, md->MetaMetaDades.dateStamp.inici.any);

    AlliberaMetaDades(md);
    // An address still gives a title, "orto" from its last part, and is stored whole as the file
    // name. Only the dates stay at their defaults, as there is no local file to take them from.
    md = CreaMDImatge(1, nullptr, nullptr, 1, "ecwp://example.invalid/imatges/orto.ecw", 8, 8, 0, 1, nullptr);
    ASSERT_NE(nullptr, md);
    EXPECT_STREQ("ecwp://example.invalid/imatges/orto.ecw", Conjunt()->bandes[0].NomFitxer);
    EXPECT_STREQ("orto", md->Identificacio.DatasetTitle[0]);
    EXPECT_EQ(defecte->DescripcioGeneral.CreationDate.inici.any,
              md->DescripcioGeneral.CreationDate.inici.any);
    EXPECT_EQ(defecte->MetaMetaDades.dateStamp.inici.any, md->MetaMetaDades.dateStamp.inici.any);
    AlliberaMetaDades(defecte);
}

TEST_F(MDImatge, ReferenceSystemFromTheArgumentsOrTheSettings)
{
    // With definition 0 each missing value is filled from the settings on its own: a given system
    // with null units keeps the system and takes "km". With 1, missing units become pixels and a
    // missing system stays at the blank record's default.
    struct Cas
    {
        uint8_t definicio;
        const char *sist_ref, *unitats;
        const char *esperat_sist, *esperat_unitats; // null system: the record's default
    } casos[] = {
        {0, nullptr, nullptr, "UTM-31N-ETRS89", "km"},
        {0, "lat/long-WGS84", "deg", "lat/long-WGS84", "deg"},
        {0, "lat/long-WGS84", nullptr, "lat/long-WGS84", "km"},
        {1, nullptr, nullptr, nullptr, "pixels"},
        {1, "meu", "mm", "meu", "mm"},
        {2, nullptr, "cm", nullptr, "cm"},
    };
    METADADES_CAPA *defecte = CreaMetaDades();
    ASSERT_NE(nullptr, defecte);
    for (const Cas &c : casos)
    {
        AlliberaMetaDades(md);
        md = CreaMDImatge(c.definicio, c.sist_ref, c.unitats, 1, nullptr, 4, 4, 0, 1, nullptr);
        ASSERT_NE(nullptr, md);
        const SIST_REF_HORITZONTAL &s = md->SistRefHoritzontal;
        EXPECT_EQ(c.definicio, s.HorizontalSystemDefinition);
        EXPECT_STREQ(c.esperat_sist ? c.esperat_sist : defecte->SistRefHoritzontal.HorizontalSystemIdentifier,
                     s.HorizontalSystemIdentifier)
            << int(c.definicio);
        // "pixels" in the table is a marker, swapped for the library's own message text so that
        // the comparison does not depend on its wording.
        const std::string unitats = strcmp(c.esperat_unitats, "pixels") == 0
                                        ? DonaTextMissatge(msg_general::T_pixels)
                                        : c.esperat_unitats;
        EXPECT_EQ(unitats, s.unitats) << int(c.definicio);
        // The single units argument fills both horizontal axes, while the vertical units stay
        // empty.
        EXPECT_EQ(unitats, s.unitatsY) << int(c.definicio);
        EXPECT_STREQ("", md->SistRefVertical.unitats);
    }
    AlliberaMetaDades(defecte);
}

TEST_F(MDImatge, MemoryRunningOutReleasesThePartialRecord)
{
    Toca("m.bmp");
    const std::string fitxer = Nom("m.bmp");
    // Every run uses the same arguments, so the count taken in the first run can serve as the
    // range of k for the later ones.
    auto crea = [&] { return CreaMDImatge(1, "local", "m", 3, fitxer.c_str(), 6, 4, 0, 1, nullptr); };
    KxIniciaComptaAssignacions(-1);
    // The result stays in a local and md remains null, so TearDown does not release the same
    // record again.
    METADADES_CAPA *r = crea();
    const int64_t n = KxAcabaComptaAssignacions();
    ASSERT_NE(nullptr, r);
    AlliberaMetaDades(r);
    // Guards the loop below: with a count of 0 it would run no pass and check nothing.
    ASSERT_GT(n, 10);
    int64_t nuls = 0;
    for (int64_t k = 0; k < n; k++)
    {
        // Empties the recorded messages so that each pass judges only its own.
        KxGravadoraBuida();
        KxIniciaComptaAssignacions(k);
        r = crea();
        // Counting ends before the checks, whose strings and messages may allocate too.
        KxAcabaComptaAssignacions();
        // A record comes back whole or not at all, and only "Out of memory" is said.
        if (!r)
        {
            nuls++;
            EXPECT_FALSE(Caixes().empty()) << k;
        }
        // Runs for records that did come back as well: a failure may be survived, but no other
        // message may appear.
        for (const std::string &c : Caixes())
            EXPECT_EQ(Msg(msg_general::No_mem), c) << k;
        AlliberaMetaDades(r);
    }
    // Since a pass may survive its failure, this makes sure that at least one really returned
    // null.
    EXPECT_GT(nuls, 0);
}
