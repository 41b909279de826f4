/*
 * These tests check both directions between a raster or vector data file and its ".rel": the name
 * derived from the extension, the extension derived from the suffix letter, and the data files a
 * ".rel" lists. The later tests then search a real folder for the ".rel" that documents a raster,
 * with the message recorder standing for the user. They share a fixture that writes small
 * band-list documents and remembers the suffix the last search gave. Answers to boxes have to be
 * queued before the search that asks, and the recorder emptied before boxes are counted again.
 */
#include "helpers/rel_fixture.h"

#include "img/raster_data_files.h"
#include "messages/general.h"
#include "rel/rel_names.h"

#include <cstdlib>
#include <cstring>

using namespace kxrel;
using namespace msg_general;

namespace
{
class NomsRel : public RelTest
{
  protected:
    // A raster ".rel" whose band list names the given files.
    void EscriuRelBandes(const std::string &rel, const std::vector<std::string> &fitxers)
    {
        // For {"b1.img", "scene.img"} this writes IndexsNomsCamps=1,2, then NomCamp_1=b1 and
        // NomCamp_2=b2, then a section [ATTRIBUTE_DATA:b1] with NomFitxer=b1.img and
        // [ATTRIBUTE_DATA:b2] with NomFitxer=scene.img. The index, the NomCamp_ key and the
        // section name have to agree for a band to be found.
        std::string text = "[ATTRIBUTE_DATA]\nIndexsNomsCamps=";
        for (size_t i = 0; i < fitxers.size(); i++)
            text += (i ? "," : "") + std::to_string(i + 1);
        text += "\n";
        for (size_t i = 0; i < fitxers.size(); i++)
            text += "NomCamp_" + std::to_string(i + 1) + "=b" + std::to_string(i + 1) + "\n";
        for (size_t i = 0; i < fitxers.size(); i++)
            text += "[ATTRIBUTE_DATA:b" + std::to_string(i + 1) + "]\nNomFitxer=" + fitxers[i] + "\n";
        Escriu(rel, text);
    }
    // Runs the search on a file of the test folder and keeps the suffix in sufix_, so a test can
    // check the name and the suffix of one call.
    std::string Cerca(const std::string &fitxer, unsigned opcions = 0)
    {
        const char *sufix = nullptr;
        std::string r = DonaNomFitxerRelAmbCerca(Nom(fitxer).c_str(), &sufix, true, opcions);
        // A null suffix becomes "(null)", which keeps it apart from the empty suffix a refused
        // search gives.
        sufix_ = sufix ? sufix : "(null)";
        return r;
    }
    std::string sufix_;
};
} // namespace

TEST_F(NomsRel, NamesFromDataFiles)
{
    struct Cas
    {
        const char *fitxer;
        const char *rel;
    } casos[] = {
        {"c:\\maps\\roads.ARC", "c:\\maps\\roadsA.rel"}, {"c:\\maps\\photo.JPEG", "c:\\maps\\photoJ.rel"},
        {"c:\\maps\\map.tif", "c:\\maps\\mapF.rel"},     {"c:\\maps\\map.tiff", "c:\\maps\\mapF.rel"},
        {"c:\\maps\\x.bmp", "c:\\maps\\xB.rel"},         {"c:\\maps\\x.vec", "c:\\maps\\xV.rel"},
        {"c:\\maps\\p.pnt", "c:\\maps\\pT.rel"},         {"c:\\maps\\n.nod", "c:\\maps\\nN.rel"},
        {"c:\\maps\\q.pol", "c:\\maps\\qP.rel"},         {"c:\\maps\\w.ecw", "c:\\maps\\wW.rel"},
        {"c:\\maps\\k.jpc", "c:\\maps\\kC.rel"},         {"c:\\maps\\s.sid", "c:\\maps\\sS.rel"},
    };
    // The names are not on disk: the suffix comes from the extension alone, with letter case
    // ignored, and replaces the extension, so "roads.ARC" gives "roadsA.rel".
    for (const Cas &c : casos)
        EXPECT_STREQ(c.rel, DonaNomFitxerRel(c.fitxer, nullptr, true)) << c.fitxer;

    const char *sufix = nullptr;
    // The last argument decides whether an unknown extension is reported. The result is empty
    // either way, and the suffix, null before the call, is set to an empty string.
    EXPECT_STREQ("", DonaNomFitxerRel("c:\\maps\\x.dat", &sufix, false));
    EXPECT_STREQ("", sufix);
    EXPECT_TRUE(Caixes().empty());
    EXPECT_STREQ("", DonaNomFitxerRel("c:\\maps\\x.dat", &sufix, true));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(No_REL_associat_extensio_s, "c:\\maps\\x.dat"), Caixes()[0]);

    // This lookup knows fewer extensions than DonaNomFitxerRel, which gives "xB.rel" and "xV.rel"
    // for the same two types. The leading dot is optional and case does not count, as "arc" and
    // ".TIFF" show.
    EXPECT_STREQ("", DonaSufixRelDeExtensio(".bmp"));
    EXPECT_STREQ("", DonaSufixRelDeExtensio("vec"));
    EXPECT_STREQ("A.rel", DonaSufixRelDeExtensio("arc"));
    EXPECT_STREQ("F.rel", DonaSufixRelDeExtensio(".TIFF"));
    EXPECT_STREQ("", DonaSufixRelDeExtensio("dat"));
}

TEST_F(NomsRel, ExtensionsAndSuffixesFromRelNames)
{
    Toca("imgC.rel");
    struct Cas
    {
        const char *rel;
        const char *sufix;
        const char *extensio;
    } casos[] = {
        {"mapF.rel", "F.rel", ".tiff"}, {"roadsa.rel", "A.rel", ".arc"}, {"xI.rel", "I.rel", ".img"},
        {"xJ.rel", "J.rel", ".jpg"},    {"x2.rel", "2.rel", ".jp2"},     {"imgC.rel", "C.rel", ".jpc"},
        {"xV.rel", "V.rel", ".vec"},
    };
    for (const Cas &c : casos)
    {
        // The suffix comes back in its canonical form, so "roadsa.rel" gives "A.rel" with a
        // capital letter. Apart from imgC.rel the names in the table have no file behind them.
        EXPECT_STREQ(c.sufix, DonaSufixRelDeFitxerRel(Nom(c.rel).c_str(), true)) << c.rel;
        EXPECT_STREQ(c.extensio, DonaExtensioDeFitxerRel(Nom(c.rel).c_str(), true)) << c.rel;
    }
    // The C suffix stands for more than one extension. With no data file present the answer was
    // ".jpc"; once img.j2c exists beside the ".rel", its extension is the one returned.
    Toca("img.j2c");
    EXPECT_STREQ(".j2c", DonaExtensioDeFitxerRel(Nom("imgC.rel").c_str(), true));
    EXPECT_TRUE(Caixes().empty());

    // A point layer from a table is a point layer whatever its letter; a geodatabase layer has none.
    Escriu("tablaI.rel", "[METADADES]\nhierarchyLevelName=##CapaFullPntDeTaula##\n");
    EXPECT_STREQ("T.rel", DonaSufixRelDeFitxerRel(Nom("tablaI.rel").c_str(), true));
    EXPECT_STREQ(".pnt", DonaExtensioDeFitxerRel(Nom("tablaI.rel").c_str(), true));
    Escriu("geoA.rel", "[METADADES]\nhierarchyLevelName=##CapaFullDeGeoDatabase##\n");
    // Here the content wins over the name: the A would give "A.rel", but the document's level
    // yields null, and without a message even though messages are enabled.
    EXPECT_EQ(nullptr, DonaSufixRelDeFitxerRel(Nom("geoA.rel").c_str(), true));
    EXPECT_TRUE(Caixes().empty());

    // An unknown letter gives null. The box appears when the last argument is true, so the silent
    // call has to come first for the count of one below to hold.
    EXPECT_EQ(nullptr, DonaSufixRelDeFitxerRel(Nom("xQ.rel").c_str(), false));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(nullptr, DonaExtensioDeFitxerRel(Nom("xQ.rel").c_str(), true));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(No_interpreto_s_nom_valid, Nom("xQ.rel")), Caixes()[0]);
    EXPECT_EQ(nullptr, DonaSufixRelDeFitxerRel("", false));
}

TEST_F(NomsRel, DataFilesOfARasterRel)
{
    // The result is 0 when the names come from the band list and 1 when a single file stands for
    // the whole ".rel". In fI.rel the general NomFitxer serves three bands, so f.img is listed
    // three times. In hI.rel the band has no file at all, so the name falls back to h.img, derived
    // from hI.rel. A name of "*" and the SDE connection file are returned as written, without the
    // folder.
    struct Cas
    {
        const char *rel;
        const char *text;
        int resultat;
        std::vector<std::string> fitxers;
    } casos[] = {
        {"aI.rel", "", 1, {Nom("a.img")}},
        {"bQ.rel", "", 1, {Nom("bQ")}},
        {"cj.rel", "", 1, {Nom("c.jpeg")}},
        {"dF.rel", "[ATTRIBUTE_DATA]\nvia=sde\nIndexsNomsCamps=1\nNomCamp_1=x\n", 1, {Nom("dF.sds")}},
        {"eI.rel", "[ATTRIBUTE_DATA]\nvia=SDE\nNomFitxer=conn.sds\n", 1, {"conn.sds"}},
        {"fI.rel",
         "[ATTRIBUTE_DATA]\nNomFitxer=f.img\nIndexsNomsCamps=1, 2 "
         ",3\nNomCamp_1=r\nNomCamp_2=g\nNomCamp_3=b\n",
         0,
         {Nom("f.img"), Nom("f.img"), Nom("f.img")}},
        {"gI.rel",
         "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1,2\nNomCamp_1=r\nNomCamp_2=g\n[ATTRIBUTE_DATA:r]\nNomFitxer="
         "sub\\r.img\n"
         "[ATTRIBUTE_DATA:g]\nNomFitxer=*\n",
         0,
         {Nom("sub/r.img"), "*"}},
        {"hI.rel", "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1\nNomCamp_1=r\n", 1, {Nom("h.img")}},
    };
    for (const Cas &c : casos)
    {
        Escriu(c.rel, c.text);
        // The function allocates the array and the caller releases it with free. Each element is a
        // fixed buffer of MIDA_CAMI characters, so a single free is enough.
        char(*fitxers)[MIDA_CAMI] = nullptr;
        uint32_t n = 0;
        EXPECT_EQ(c.resultat, DonaFitxersDadesREL(&fitxers, &n, Nom(c.rel).c_str())) << c.rel;
        // An assertion and not an expectation, because the loop below indexes both lists by the
        // same count.
        ASSERT_EQ(c.fitxers.size(), n) << c.rel;
        for (uint32_t i = 0; i < n; i++)
            EXPECT_EQ(c.fitxers[i], fitxers[i]) << c.rel << " " << i;
        free(fitxers);
    }
    // With the JPEG file present its short extension is taken.
    Toca("c.jpg");
    char(*fitxers)[MIDA_CAMI] = nullptr;
    uint32_t n = 0;
    // cj.rel is still on disk from the loop above, where the same document gave "c.jpeg" because
    // neither file existed.
    EXPECT_EQ(1, DonaFitxersDadesREL(&fitxers, &n, Nom("cj.rel").c_str()));
    EXPECT_EQ(Nom("c.jpg"), fitxers[0]);
    free(fitxers);

    // A band list item without its name key is reported and left out.
    Escriu("kI.rel", "[ATTRIBUTE_DATA]\nNomFitxer=k.img\nIndexsNomsCamps=1,2\nNomCamp_1=r\n");
    KxGravadoraBuida();
    // The previous array has been freed, so the pointer is cleared before it is passed again.
    fitxers = nullptr;
    // The missing NomCamp_2 does not fail the call: it still returns 0, with the one band that
    // could be read.
    EXPECT_EQ(0, DonaFitxersDadesREL(&fitxers, &n, Nom("kI.rel").c_str()));
    EXPECT_EQ(1u, n);
    free(fitxers);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(
        FormataMissatge(No_trobo_clau_s_seccio_s_fitxer_s, "NomCamp_2", "ATTRIBUTE_DATA", Nom("kI.rel")),
        Caixes()[0]);

    // A relative data-file name denotes the listed absolute one.
    Toca("f.img");
    fs::path abans = fs::current_path();
    // The relative name is resolved against the current folder, so the test moves into its own.
    // That folder belongs to the whole process and is put back below; the checks between are
    // expectations, which do not leave the test early.
    fs::current_path(dir);
    EXPECT_EQ(1, EsFitxerDadesREL("f.img", Nom("fI.rel").c_str()));
    EXPECT_EQ(0, EsFitxerDadesREL("g.img", Nom("fI.rel").c_str()));
    fs::current_path(abans);
}

TEST_F(NomsRel, ExpectedRelThatDocumentsTheRaster)
{
    EscriuRelBandes("sceneI.rel", {"scene.img"});
    // The expected name exists and lists the raster, so both the plain search and the one that
    // lists all the files end on it without a box.
    EXPECT_EQ(Nom("sceneI.rel"), Cerca("scene.img"));
    EXPECT_EQ("I.rel", sufix_);
    EXPECT_EQ(Nom("sceneI.rel"), Cerca("scene.img", CERCA_REL_LLISTA_TOTS));
    // A GIF shares the ".rel" of its IMG twin.
    EXPECT_EQ(Nom("sceneI.rel"), Cerca("scene.gif"));
    // Not a raster: no search.
    EXPECT_EQ(Nom("linesA.rel"), Cerca("lines.arc"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(NomsRel, ExpectedRelThatDocumentsOtherRastersGetsANewName)
{
    // The expected name is taken, but by a document about another raster. Returning it would lead
    // the caller to overwrite that description, so a number goes between the stem and the suffix:
    // sceneI.rel becomes scene0000I.rel.
    EscriuRelBandes("sceneI.rel", {"other.img"});
    std::string r = Cerca("scene.img");
    ASSERT_EQ(Nom("scene0000I.rel"), r);
    EXPECT_FALSE(fs::exists(dir / "scene0000I.rel")); // named, not created
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(REL_esperat_s_s_documenta_altres_suggerit_s, Nom("scene.img"), "sceneI.rel", r),
              Caixes()[0]);
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION), KxGravadoraCaixes()[0].estil);
    // The expected name alone, without any search.
    KxGravadoraBuida();
    // With this option the name is returned although sceneI.rel documents other.img, and the
    // warning seen above does not appear.
    EXPECT_EQ(Nom("sceneI.rel"), Cerca("scene.img", CERCA_REL_NOM_ESPERAT));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(NomsRel, AnotherRelOfTheFolderDocumentsTheRaster)
{
    // No sceneI.rel exists here, so the search has to read the other documents of the folder. The
    // raster is the second band of multiJ.rel, which shows that the list is read past its first
    // entry.
    EscriuRelBandes("multiJ.rel", {"b1.img", "scene.img"});
    EscriuRelBandes("zzzI.rel", {"unrelated.img"});
    EXPECT_EQ(Nom("multiJ.rel"), Cerca("scene.img"));
    // The suffix is the one that belongs to the raster's own type, not the J of the file that was
    // found.
    EXPECT_EQ("I.rel", sufix_);
    EXPECT_TRUE(Caixes().empty());
    // A ".rel" named by the suffix alone is passed over.
    EscriuRelBandes("I.rel", {"lonely.img"});
    // I.rel does list lonely.img, yet the result is the expected name, which is not on disk.
    EXPECT_EQ(Nom("lonelyI.rel"), Cerca("lonely.img"));
}

TEST_F(NomsRel, SeveralRelFilesDocumentingOneRasterAreReported)
{
    EscriuRelBandes("sceneI.rel", {"scene.img"});
    EscriuRelBandes("copyJ.rel", {"scene.img", "x.img"});
    // The expected ".rel" comes first in the list and is the one named again in the closing
    // question. copyJ.rel counts although it documents a second raster too.
    std::string llista = FormataMissatge(Trobats_diversos_REL_capa_s, Nom("scene.img")) + ":\r\n\r\n     - " +
                         Nom("sceneI.rel") + "\r\n     - " + Nom("copyJ.rel") + "\r\n\r\n" +
                         FormataMissatge(Situacio_inusual_REL_antics_s, Nom("sceneI.rel")) + " " +
                         Msg(Segur_q_vols_continuar);
    KxGravadoraResposta(IDNO);
    // "No" gives up the search: both the name and the suffix come back empty, so a caller can tell
    // it from a ".rel" that was not found, where a name is still given.
    EXPECT_EQ("", Cerca("scene.img", CERCA_REL_LLISTA_TOTS));
    EXPECT_EQ("", sufix_);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(llista, Caixes()[0]);
    // MB_DEFBUTTON2 makes "No" the default button, so pressing Enter does not accept the unusual
    // situation.
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2), KxGravadoraCaixes()[0].estil);

    KxGravadoraBuida();
    KxGravadoraResposta(IDYES);
    EXPECT_EQ(Nom("sceneI.rel"), Cerca("scene.img", CERCA_REL_LLISTA_TOTS));
    EXPECT_EQ(1u, Caixes().size());
    // Silenced boxes answer "No".
    KxGravadoraBuida();
    // A global switch, so it is set back right after the call; the expectation between does not
    // leave the test early.
    SENSE_MISSATGES = 1;
    EXPECT_EQ("", Cerca("scene.img", CERCA_REL_LLISTA_TOTS));
    SENSE_MISSATGES = 0;
}

TEST_F(NomsRel, AFolderWithManyImgRelFilesAsksBeforeListing)
{
    EscriuRelBandes("sceneI.rel", {"scene.img"});
    EscriuRelBandes("copyJ.rel", {"scene.img"});
    // These 199 empty files and sceneI.rel make 200 names ending in "I.rel"; with copyJ.rel the
    // folder holds 201 ".rel" files. The question quotes 200.
    for (int i = 0; i < 199; i++)
        Toca("f" + std::to_string(i) + "I.rel");
    std::string pregunta = FormataMissatge(Hi_ha_mes_de_d_REL_directori_s, 200, W(dir) + "\\") + " " +
                           FormataMissatge(Vols_cercar_tots_REL_capa_s, Nom("scene.img"));
    // "No": the plain search, no list and no warning.
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(Nom("sceneI.rel"), Cerca("scene.img", CERCA_REL_LLISTA_TOTS));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(pregunta, Caixes()[0]);
    // "Yes": the list and its warning.
    KxGravadoraBuida();
    // Two answers are queued because two boxes follow: the question about the large folder, then
    // the warning that two files document the raster.
    KxGravadoraResposta(IDYES);
    KxGravadoraResposta(IDYES);
    EXPECT_EQ(Nom("sceneI.rel"), Cerca("scene.img", CERCA_REL_LLISTA_TOTS));
    EXPECT_EQ(2u, Caixes().size());
}
