// A ".rel" about to describe a set of data files: the check of the files the one on disk also
// describes, the dialog that names another one, and the rewrite beside the target that leaves it
// whole when anything fails.
#include "rel/metadata_writer_fixture.h"

#include "kx_test_full_disk.h"

#include "general/file_system.h"
#include "messages/general.h"
#include "rel/rel_other_files.h"
#include "rel/rel_replacement.h"
#include "win32/common_dialogs.h"
#include "win32/ui.h"

using namespace kxrel;

namespace
{
// Adds to the metadata writer fixture a folder listing, to detect files left behind, and a ready
// ".rel" that describes two rasters, the smallest case in which a rewrite could lose one.
class AltresFitxersTest : public EscriptorMDTest
{
  protected:
    // The names of the folder's entries, sorted.
    std::vector<std::string> Entrades() const
    {
        std::vector<std::string> n;
        for (const auto &e : fs::directory_iterator(dir))
            n.push_back(e.path().filename().string());
        // The order of directory_iterator is unspecified. Sorting lets two listings be compared as
        // they are, before and after a failed write.
        std::sort(n.begin(), n.end());
        return n;
    }

    // cI.rel describing c1.img and c2.img, written by the library's writer.
    void RelDeDosFitxers()
    {
        for (const char *f : {"c1.img", "c2.img"})
            Toca(f);
        METADADES_CAPA *r = Raster({"c1.img", "c2.img"});
        ASSERT_NE(nullptr, r);
        r->TaulaBD.NoEscriureAlREL = 0;
        ASSERT_EQ(0u, DesaMetaDades(Nom("c1.img").c_str(), r, nullptr, nullptr, 0));
        AlliberaMetaDades(r);
        // Forgets the cached INI content, so the tests read the document from disk, and empties
        // the boxes, so they count their own alone.
        ReiniciaCacheINI();
        KxGravadoraBuida();
    }
};
} // namespace

TEST_F(AltresFitxersTest, AnExistingRelMayBeReplacedOnlyWhenItDescribesNoOtherFile)
{
    RelDeDosFitxers();
    Escriu("nota.rel", "this is not an INI file\n");
    // The lists below hold bare pointers into these strings, which therefore have to outlive the
    // calls.
    const std::string c1 = Nom("c1.img"), c2 = Nom("c2.img"), c9 = Nom("c9.img");
    const std::string c1_majuscules = Nom("C1.IMG");
    // Covers both described files in another order, with one in capitals and with c9.img, which
    // the document does not mention. None of that matters: the check asks whether a described file
    // is missing from the list.
    const char *dos[] = {c2.c_str(), c1_majuscules.c_str(), c9.c_str()};
    const char *un[] = {c1.c_str()};
    // With c1.img alone, c2.img would lose its description, so the answer is not to write. An
    // absent file and one that is not an INI document have nothing to lose and may be written.
    // Another mode, an empty list and a null list are argument errors, distinct from a refusal.
    struct Cas
    {
        std::string rel;
        int mode;
        const char *const *noms;
        uint32_t n;
        int resultat;
    } casos[] = {
        {Nom("cI.rel"), 2, dos, 3, REL_ALTRES_CONTINUA},
        {Nom("cI.rel"), 2, un, 1, REL_ALTRES_NO_ESCRIURE},
        {Nom("absentI.rel"), 2, un, 1, REL_ALTRES_CONTINUA},
        {Nom("nota.rel"), 2, un, 1, REL_ALTRES_CONTINUA},
        {Nom("cI.rel"), 1, un, 1, REL_ALTRES_ARGUMENTS},
        {Nom("cI.rel"), 2, un, 0, REL_ALTRES_ARGUMENTS},
        {Nom("cI.rel"), 2, nullptr, 1, REL_ALTRES_ARGUMENTS},
    };
    // The last argument is false, so the refusal comes back as a result without a question.
    for (const Cas &c : casos)
        EXPECT_EQ(c.resultat, ComprovaRELAltresFitxers(c.rel.c_str(), c.mode, c.noms, c.n, false))
            << c.rel << " " << c.mode << " " << c.n;
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(AltresFitxersTest, WithTheQuestionTheUserDecidesAfterTheListOfTheOtherFiles)
{
    RelDeDosFitxers();
    const std::string c1 = Nom("c1.img");
    const char *un[] = {c1.c_str()};
    // The list holds c2.img alone, since c1.img is among the files about to be written.
    const std::string pregunta = Msg(msg_general::Bandes_no_descrites_a_escriure) + " " +
                                 Msg(msg_general::Informacio_bandes_es_perdra) + ":\n\n    " + Nom("c2.img") +
                                 "\n\n" + Msg(msg_general::Segur_q_vols_continuar);
    for (int resposta : {IDYES, IDNO})
    {
        KxGravadoraBuida();
        KxGravadoraResposta(resposta);
        EXPECT_EQ(resposta == IDYES ? REL_ALTRES_CONTINUA : REL_ALTRES_NO_ESCRIURE,
                  ComprovaRELAltresFitxers(Nom("cI.rel").c_str(), 2, un, 1, true));
        const auto caixes = KxGravadoraCaixes();
        ASSERT_EQ(1u, caixes.size());
        EXPECT_EQ(pregunta, caixes[0].text);
        EXPECT_EQ(std::string(TITOL_PROGRAMA), caixes[0].titol);
        // "No" is the default button, so the description of the other file is not lost by pressing
        // Enter.
        EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2), caixes[0].estil);
    }
}

TEST_F(AltresFitxersTest, TheSaveDialogNamesANewRel)
{
    Toca("usat.rel");
    KxReiniciaDialegsComuns();
    // An existing name is confirmed first; No takes the next answer.
    KxGravadoraDialegComu(("file " + Nom("usat.rel")).c_str());
    // Answers the overwrite question raised by the first name. The dialog then stays open and
    // takes the next queued name, which is why one dialog and one box are recorded for the two
    // names.
    KxGravadoraResposta(IDNO);
    KxGravadoraDialegComu(("file " + Nom("nou")).c_str());
    // The name typed was "nou"; the extension is added to the result.
    EXPECT_EQ(Nom("nou.rel"), DemanaNomFitxerREL(nullptr, 2, nullptr));
    auto d = KxGravadoraDialegsComuns();
    ASSERT_EQ(1u, d.size());
    EXPECT_EQ("save", d[0].tipus);
    EXPECT_EQ(Msg(msg_general::Crear_fitxer_REL), d[0].titol);
    ASSERT_EQ(2u, d[0].filtres.size());
    EXPECT_EQ(Msg(msg_general::Filtre_fitxers_REL), d[0].filtres[0]);
    EXPECT_EQ(Msg(msg_general::Patro_rel), d[0].filtres[1]);
    EXPECT_TRUE(d[0].flags & OFN_OVERWRITEPROMPT);
    ASSERT_EQ(1u, Caixes().size());

    KxGravadoraDialegComu("cancel");
    EXPECT_STREQ("", DemanaNomFitxerREL(nullptr, 2, nullptr));
    // Only the save mode is served.
    EXPECT_STREQ("", DemanaNomFitxerREL(nullptr, 1, nullptr));
    // Two dialogs in total, the accepted one and the cancelled one: mode 1 returned an empty
    // string without opening a third.
    EXPECT_EQ(2u, KxGravadoraDialegsComuns().size());
    KxReiniciaDialegsComuns();
}

// Writes one document in place (dI.rel) and its twin through the replacement function (eI.rel),
// then compares the bytes once the names and dates that must differ have been evened out.
TEST_F(AltresFitxersTest, ARelRewrittenBesideItsPlaceHoldsWhatWritingInPlaceWould)
{
    for (const char *f : {"d1.img", "d2.img", "e1.img", "e2.img"})
        Toca(f);
    // A section the record does not know survives, as it would in place.
    const std::string altra = "[COMENTARIS]\nnota=keep me\n";
    // Both files start from the same content. They are created before the loop, so the second pass
    // rewrites what the first one left.
    Escriu("dI.rel", altra);
    Escriu("eI.rel", altra);
    for (int versio : {4, 3})
    {
        VersioCreacio(versio == 3 ? "4+doc" : "4");
        METADADES_CAPA *d = Raster({"d1.img", "d2.img"});
        METADADES_CAPA *e = Raster({"e1.img", "e2.img"});
        ASSERT_TRUE(d && e);
        d->TaulaBD.NoEscriureAlREL = e->TaulaBD.NoEscriureAlREL = 0;
        // The version 3 pass needs a second write for the documentation part. In place that is a
        // separate call, while the replacement function takes both sets of flags at once; 0 means
        // there is no second write.
        const uint32_t segona = versio == 3 ? DESA_MD_NOMES_DOC | DESA_MD_SENSE_COMPROVA_BANDES : 0;
        ASSERT_EQ(0u, DesaMetaDades(Nom("dI.rel").c_str(), d, nullptr, nullptr, DESA_MD_NOMES_REL4));
        if (segona)
        {
            ASSERT_EQ(0u, DesaMetaDades(Nom("dI.rel").c_str(), d, nullptr, nullptr, segona));
        }
        EXPECT_EQ(0u, DesaMetaDadesRELSubstituint(Nom("eI.rel").c_str(), e, DESA_MD_NOMES_REL4, segona));
        // The dates come from the clock and the data files' times.
        static const std::regex dates("(dateStamp|CreationDate)=[^\\r]*");
        // The pattern stops at the carriage return, so the line ending stays in the comparison and
        // just the value becomes "#".
        std::string esperat = std::regex_replace(Bytes("dI.rel"), dates, "$1=#");
        // Turns the text of dI.rel into what eI.rel should hold. The inner search restarts from
        // the beginning after each replacement, and ends because no replacement contains the text
        // it replaces.
        for (const auto &[de, a] : {std::pair<std::string, std::string>{"d1.img", "e1.img"},
                                    {"d2.img", "e2.img"},
                                    {"FileIdentifier=dI_", "FileIdentifier=eI_"}})
            for (size_t p; (p = esperat.find(de)) != std::string::npos;)
                esperat.replace(p, de.size(), a);
        EXPECT_EQ(esperat, std::regex_replace(Bytes("eI.rel"), dates, "$1=#")) << versio;
        EXPECT_NE(std::string::npos, Bytes("eI.rel").find("nota=keep me")) << versio;
        SeccionsPython("eI.rel");
        AlliberaMetaDades(d);
        AlliberaMetaDades(e);
    }
    // Nothing is left beside the files.
    for (const std::string &n : Entrades())
        EXPECT_EQ(std::string::npos, n.find("~kx")) << n;
}

TEST_F(AltresFitxersTest, AFailedRewriteLeavesTheTargetAsItWas)
{
    RelDeDosFitxers();
    const std::string abans = RelTest::Llegeix("cI.rel");
    const std::vector<std::string> entrades = Entrades();
    // Describes c1.img alone, so a write that went through would change the document; unchanged
    // bytes therefore mean that the old file was kept.
    METADADES_CAPA *r = Raster({"c1.img"});
    ASSERT_NE(nullptr, r);
    r->TaulaBD.NoEscriureAlREL = 0;
    {
        // The disk fills up while the new file is written.
        KxDiscPle ple(64);
        // Without a working full-disk simulation the write could succeed and the test would prove
        // nothing, so it stops here. The block ends the simulation before the files are read back.
        ASSERT_TRUE(ple.Actiu());
        // The DESA_MD_AVIS bit is masked out, because a result with that bit alone would not count
        // as a failed write.
        EXPECT_NE(0u, DesaMetaDadesRELSubstituint(Nom("cI.rel").c_str(), r, DESA_MD_NOMES_REL4, 0) &
                          ~static_cast<uint32_t>(DESA_MD_AVIS));
    }
    EXPECT_EQ(abans, RelTest::Llegeix("cI.rel"));
    // The same entries as before: the partly written file has been removed as well.
    EXPECT_EQ(entrades, Entrades());
    EXPECT_FALSE(Caixes().empty());
    // Nothing of the failed file stays cached to be written later.
    DesaIOblidaFitxersINI();
    EXPECT_EQ(abans, RelTest::Llegeix("cI.rel"));
    AlliberaMetaDades(r);
}
