/*
 * Checks which image files a search that starts from a .rel name gives back, and how it rewrites
 * that name, the extension and the message boxes. Each test first lays out files with Toca, Doc or
 * Escriu and then calls Cerca, which runs the search, releases its array and returns sorted names
 * that can be compared whole. The flags decide whether neighbouring files are searched or just the
 * name itself is used. Boxes add up over the calls of a test, so a later check for silence needs
 * the recorder emptied first.
 */
#include "doc_files_fixture.h"

#include "docrel/sibling_bands.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>

using namespace kxdoc;

namespace
{
class SiblingBands : public DocTest
{
  protected:
    // Without cami_rel the name is copied to a local buffer, because the search may rewrite it in
    // place. A test that wants to see the rewritten name passes its own array of MIDA_CAMI
    // characters, and rel is then ignored. A null result becomes the single entry "(null)".
    std::vector<std::string> Cerca(const std::string &rel, uint32_t flags, char *cami_rel = nullptr,
                                   const char **extensio = nullptr)
    {
        char buffer[MIDA_CAMI];
        char *r = cami_rel ? cami_rel : buffer;
        if (!cami_rel) CopiaCadenaLimitada(buffer, Nom(rel).c_str(), sizeof buffer);
        char(*fitxers)[MIDA_CAMI] = nullptr;
        // Starts at a count that no test expects, so the value used by the loop has to come from
        // the search.
        uint32_t n = 99;
        std::vector<std::string> noms;
        char(*res)[MIDA_CAMI] = CercaFitxersBandesImatge(r, extensio, &fitxers, &n, flags);
        if (!res) return {"(null)"};
        // The result and the array stored through fitxers are the same block, so a single free
        // releases both.
        EXPECT_EQ(res, fitxers);
        for (uint32_t i = 0; i < n; i++)
            noms.push_back(fitxers[i]);
        free(fitxers);
        // Sorting keeps the expectations independent of the order in which the folder lists its
        // files.
        std::sort(noms.begin(), noms.end());
        return noms;
    }
    // Only the reference system and the units vary; they are what decides whether a band belongs
    // with the first one.
    void Doc(const std::string &nom, const std::string &sistema, const std::string &unitats = "m")
    {
        Escriu(nom,
               "file title  : t\ndata type   : byte\nfile type   : binary\ncolumns     : 1\nrows        : 1\n"
               "ref. system : " +
                   sistema + "\nref. units  : " + unitats + "\n");
    }
};

TEST_F(SiblingBands, OldImgBandsByPattern)
{
    for (const char *b : {"band1.img", "band2.img", "band3.img", "band.img", "other.img"})
        Toca(b);
    Doc("band1.doc", "UTM-31N-ETRS89");
    Doc("band2.doc", "UTM-31N-ETRS89");
    Doc("band3.doc", "UTM-31N-ETRS89", "M");
    char rel[MIDA_CAMI];
    CopiaCadenaLimitada(rel, Nom("band1I.rel").c_str(), sizeof rel);
    const char *ext = nullptr;
    // band.img has no number and other.img has another stem, so neither joins. band3.img does,
    // although its units are M and not m: units are compared without regard to case.
    EXPECT_EQ((std::vector<std::string>{Nom("band1.img"), Nom("band2.img"), Nom("band3.img")}),
              Cerca("", CERCA_BANDES_GERMANES | CERCA_BANDES_DES_DE_BANDA, rel, &ext));
    // The caller's name loses its band number: band1I.rel becomes bandI.rel.
    EXPECT_EQ(Nom("bandI.rel"), rel);
    EXPECT_STREQ(".img", ext);
    EXPECT_TRUE(Caixes().empty());

    // A fourth band in another reference system is left out, and named when asked.
    Toca("band4.img");
    Doc("band4.doc", "UTM-30N-ETRS89");
    CopiaCadenaLimitada(rel, Nom("band1I.rel").c_str(), sizeof rel);
    EXPECT_EQ((std::vector<std::string>{Nom("band1.img"), Nom("band2.img"), Nom("band3.img")}),
              Cerca("", CERCA_BANDES_GERMANES | CERCA_BANDES_DES_DE_BANDA | CERCA_BANDES_INFORMA, rel));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::Inconsistencia_sist_ref_fitxers, "UTM-31N-ETRS89",
                              "UTM-30N-ETRS89", Nom("band1.doc"), Nom("band4.doc")) +
                  ".\n" + Msg(msg_general::Ignorat),
              Caixes()[0]);
    // Other units are left out too; without the flag nothing is shown.
    KxGravadoraBuida();
    Doc("band4.doc", "UTM-31N-ETRS89", "km");
    CopiaCadenaLimitada(rel, Nom("band1I.rel").c_str(), sizeof rel);
    EXPECT_EQ(3u, Cerca("", CERCA_BANDES_GERMANES | CERCA_BANDES_DES_DE_BANDA, rel).size());
    EXPECT_TRUE(Caixes().empty());
    // Without the flag of the folder search, the single file of the name.
    EXPECT_EQ((std::vector<std::string>{Nom("band1.img")}), Cerca("band1I.rel", 0));
}

TEST_F(SiblingBands, CurrentRelNamesItsBands)
{
    // The three named images are never created, while layer1.img and layer2.img exist and fit the
    // name. The result is still red, green and blue, so the names come from the sections and not
    // from the folder.
    Escriu("layerI.rel", "[VERSIO]\nVers=4\nSubVers=3\n[ATTRIBUTE_DATA]\nIndexsNomsCamps=1,2,3\n"
                         "NomCamp_1=r\nNomCamp_2=g\nNomCamp_3=b\n[ATTRIBUTE_DATA:r]\nNomFitxer=red.img\n"
                         "[ATTRIBUTE_DATA:g]\nNomFitxer=green.img\n[ATTRIBUTE_DATA:b]\nNomFitxer=blue.img\n");
    for (const char *b : {"layer1.img", "layer2.img"})
        Toca(b);
    EXPECT_EQ((std::vector<std::string>{Nom("blue.img"), Nom("green.img"), Nom("red.img")}),
              Cerca("layerI.rel", CERCA_BANDES_GERMANES | CERCA_BANDES_DES_DE_BANDA));
    // A REL 4 file that names no band is not searched around.
    Escriu("emptyI.rel", "[VERSIO]\nVers=4\nSubVers=3\n");
    Toca("empty1.img");
    // The answer is the name derived from emptyI.rel, although no empty.img exists; empty1.img is
    // present and ignored.
    EXPECT_EQ((std::vector<std::string>{Nom("empty.img")}), Cerca("emptyI.rel", CERCA_BANDES_GERMANES));
}

TEST_F(SiblingBands, OtherLayers)
{
    EXPECT_EQ((std::vector<std::string>{Nom("roads.arc")}), Cerca("roadsA.rel", CERCA_BANDES_GERMANES));
    EXPECT_EQ((std::vector<std::string>{Nom("scan.tiff")}), Cerca("scanF.rel", 0));
    // Non-IMG siblings are all taken.
    Toca("photo_a.jpg");
    Toca("photo_b.jpg");
    EXPECT_EQ((std::vector<std::string>{Nom("photo_a.jpg"), Nom("photo_b.jpg")}),
              Cerca("photo_J.rel", CERCA_BANDES_GERMANES));
    // A starting value other than the expected one shows that a failed search resets the extension
    // to an empty text.
    const char *ext = "x";
    EXPECT_EQ((std::vector<std::string>{"(null)"}), Cerca("roadsQ.rel", 0, nullptr, &ext));
    EXPECT_STREQ("", ext);
    ASSERT_EQ(1u, Caixes().size());
    // find returns 0 just when the box begins with those ten characters, so the rest of the
    // message is left unchecked.
    EXPECT_EQ(0u, Caixes()[0].find(Msg(msg_general::No_interpreto_s_nom_valid).substr(0, 10)));
}
} // namespace
