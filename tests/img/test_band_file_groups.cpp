// The bands of a raster record taken file by file: counting files, reducing a record to one
// file, removing one file's bands and appending another record's bands under unique names.
#include "alloc_failures.h"
#include "img_fixture.h"

#include "img/band_file_groups.h"
#include "rel/metadata_record.h"

#include <vector>

using namespace kximg;

namespace
{
// One row of the table that Registre turns into a band. nom and index may be null as well as
// fitxer: Registre then leaves that member as CreaBandes made it.
struct DadesBanda
{
    const char *fitxer; // in the test folder; null for none
    uint32_t canal;
    const char *nom;
    const char *index;
};

// Fixture that builds small raster records and turns their bands into one line of text, so that a
// test can compare a whole set of bands, order included, with a literal.
class GrupsFitxers : public ImgTest
{
  protected:
    // Owns each record made by Registre. A test must not release one itself; records made inside
    // loops pile up here until TearDown.
    std::vector<METADADES_CAPA *> mds;

    void TearDown() override
    {
        // Ends the allocation counting first, so that a test left halfway cannot make the releases
        // below run with allocations still failing.
        KxAcabaComptaAssignacions();
        for (METADADES_CAPA *md : mds)
            AlliberaMetaDades(md);
        ImgTest::TearDown();
    }

    // A raster record whose bands are described by the table; their data files exist.
    METADADES_CAPA *Registre(const std::vector<DadesBanda> &dades)
    {
        METADADES_CAPA *md = CreaMetaDades();
        // EXPECT and not ASSERT, because Google Test's ASSERT returns without a value and this
        // method returns the record.
        EXPECT_NE(nullptr, md);
        // Stored before it is filled, so that TearDown releases the record even if a later step
        // throws.
        mds.push_back(md);
        CONJUNT_BANDES *c = CreaTaulaBDBandes(&md->TaulaBD);
        EXPECT_NE(nullptr, c);
        c->n_bandes = static_cast<uint32_t>(dades.size());
        c->bandes = CreaBandes(c->n_bandes);
        for (size_t i = 0; i < dades.size(); i++)
        {
            BANDA_RASTER &b = c->bandes[i];
            if (dades[i].fitxer)
            {
                Toca(dades[i].fitxer);
                // The band holds the path inside the test folder, not the bare name of the table;
                // Bandes takes the folder off again.
                b.NomFitxer = Txt(Nom(dades[i].fitxer));
            }
            b.canal = dades[i].canal;
            if (dades[i].nom) b.NomCamp = Txt(dades[i].nom);
            if (dades[i].index) b.index = Txt(dades[i].index);
        }
        // A fixed identifier that lets the tests see whether a call kept it or wrote a new one.
        strcpy(md->FileIdentifier, "original_00001");
        return md;
    }

    static CONJUNT_BANDES *Conj(const METADADES_CAPA *md)
    {
        // The cast holds because Registre fills TaulaBD through CreaTaulaBDBandes.
        return static_cast<CONJUNT_BANDES *>(md->TaulaBD.taula);
    }

    // "name@file:channel" of each band, with the folder left out of the file.
    std::string Bandes(const METADADES_CAPA *md) const
    {
        std::string s;
        const CONJUNT_BANDES *c = Conj(md);
        for (uint32_t i = 0; i < c->n_bandes; i++)
        {
            const BANDA_RASTER &b = c->bandes[i];
            std::string fitxer = b.NomFitxer ? b.NomFitxer : "-";
            // rfind with position 0 tests for a prefix only: a path that does not start with the
            // test folder is left whole.
            if (fitxer.rfind(Nom(""), 0) == 0) fitxer = fitxer.substr(Nom("").size());
            s += std::string(i ? " " : "") + (b.index ? b.index : "-") + "/" + (b.NomCamp ? b.NomCamp : "-") +
                 "@" + fitxer + ":" + std::to_string(b.canal);
        }
        return s;
    }
};
} // namespace

// Repeated files count once even when other bands lie between them: a, b, a, c makes 3.
TEST_F(GrupsFitxers, DistinctFilesAreCounted)
{
    struct Cas
    {
        std::vector<DadesBanda> bandes;
        uint32_t fitxers;
    } casos[] = {
        {{}, 0},
        {{{"a.img", 0, "A", "1"}}, 1},
        {{{"a.img", 0, "A", "1"}, {"b.img", 0, "B", "2"}, {"a.img", 1, "C", "3"}, {"c.img", 0, "D", "4"}}, 3},
        // Another letter case names the same file.
        {{{"a.img", 0, "A", "1"}, {"A.IMG", 1, "B", "2"}}, 1},
        // A band without a file shares it with none.
        {{{nullptr, 0, "A", "1"}, {nullptr, 0, "B", "2"}, {"a.img", 0, "C", "3"}}, 3},
    };
    for (const Cas &cas : casos)
        EXPECT_EQ(cas.fitxers, ComptaFitxersBandes(Conj(Registre(cas.bandes)))) << cas.bandes.size();
    EXPECT_EQ(0u, ComptaFitxersBandes(nullptr));
}

TEST_F(GrupsFitxers, ReducingKeepsTheBandsOfOneFileInOrder)
{
    METADADES_CAPA *md = Registre({{"a.img", 0, "A1", "1"}, {"b.img", 0, "B", "2"}, {"a.img", 1, "A2", "3"}});
    // The last argument is the index of a band, not of a file. Band 2 lies in a.img, so band 0
    // stays with it and b.img goes; the null name leaves the file as it is.
    ASSERT_EQ(0, CanviaFitxerMDRaster(md, nullptr, 2));
    EXPECT_EQ("1/A1@a.img:0 3/A2@a.img:1", Bandes(md));
    EXPECT_EQ(std::string("a_"), std::string(md->FileIdentifier).substr(0, 2));
    // Only the prefix and the length are compared: the file's name, an underscore and five more
    // characters, whose value the test leaves open.
    EXPECT_EQ(strlen("a_00000"), strlen(md->FileIdentifier));

    // Pointed at another file: every band follows and the identifier comes from that file.
    md = Registre({{"a.img", 0, "A1", "1"}, {"b.img", 0, "B", "2"}, {"a.img", 1, "A2", "3"}});
    Toca("nou.img");
    ASSERT_EQ(0, CanviaFitxerMDRaster(md, Nom("nou.img").c_str(), 0));
    EXPECT_EQ("1/A1@nou.img:0 3/A2@nou.img:1", Bandes(md));
    EXPECT_EQ(std::string("nou_"), std::string(md->FileIdentifier).substr(0, 4));

    // The new name may be the text of a band that goes away.
    md = Registre({{"a.img", 0, "A", "1"}, {"b.img", 0, "B", "2"}});
    // The argument points into band 1, which this same call drops. If the function released that
    // band before it had finished with the name, it would read freed memory.
    ASSERT_EQ(0, CanviaFitxerMDRaster(md, Conj(md)->bandes[1].NomFitxer, 0));
    EXPECT_EQ("1/A@b.img:0", Bandes(md));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(GrupsFitxers, AOneBandRecordKeepsItsIdentifierOnlyForItsOwnFile)
{
    struct Cas
    {
        const char *nou; // null: no new name
        // True when the identifier must survive the call.
        bool mateix;
    } casos[] = {
        {"a.img", true}, {"A.IMG", true}, {"sub/../a.img", true}, {"b.img", false}, {nullptr, false}};
    // The folder has to exist for "sub/../a.img" to lead to a.img on systems that resolve a path
    // one component at a time.
    fs::create_directories(dir / "sub");
    Toca("b.img");
    for (const Cas &cas : casos)
    {
        METADADES_CAPA *md = Registre({{"a.img", 0, "A", "1"}});
        std::string nou = cas.nou ? Nom(cas.nou) : "";
        ASSERT_EQ(0, CanviaFitxerMDRaster(md, cas.nou ? nou.c_str() : nullptr, 0));
        // Without a new name the identifier is replaced too, although the file does not change.
        EXPECT_EQ(cas.mateix, std::string(md->FileIdentifier) == "original_00001")
            << (cas.nou ? cas.nou : "-");
        // The name is stored as it was given: "sub/../a.img" counts as the same file but is not
        // shortened to "a.img".
        EXPECT_STREQ(cas.nou ? nou.c_str() : Nom("a.img").c_str(), Conj(md)->bandes[0].NomFitxer);
    }
}

TEST_F(GrupsFitxers, RemovingTakesEveryBandOfTheFile)
{
    METADADES_CAPA *md = Registre({{"a.img", 0, "A1", "1"}, {"b.img", 0, "B", "2"}, {"A.img", 1, "A2", "3"}});
    ASSERT_EQ(0, EliminaFitxerMDRaster(md, 0));
    EXPECT_EQ("2/B@b.img:0", Bandes(md));

    md = Registre(
        {{"a.img", 0, "A1", "1"}, {"b.img", 0, "B", "2"}, {"b.img", 1, "B2", "3"}, {"c.img", 0, "C", "4"}});
    // Band 2 is the second one of b.img, so the band before it must go as well.
    ASSERT_EQ(0, EliminaFitxerMDRaster(md, 2));
    EXPECT_EQ("1/A1@a.img:0 4/C@c.img:0", Bandes(md));

    // A band without a file goes alone.
    md = Registre({{nullptr, 0, "X", "1"}, {nullptr, 0, "Y", "2"}});
    ASSERT_EQ(0, EliminaFitxerMDRaster(md, 1));
    EXPECT_EQ("1/X@-:0", Bandes(md));

    md = Registre({{"a.img", 0, "A", "1"}});
    ASSERT_EQ(0, EliminaFitxerMDRaster(md, 0));
    EXPECT_EQ(0u, Conj(md)->n_bandes);
    // When the last file goes, the array is released and left null, not kept with zero bands.
    EXPECT_EQ(nullptr, Conj(md)->bandes);

    // An index out of the set changes nothing.
    md = Registre({{"a.img", 0, "A", "1"}, {"b.img", 0, "B", "2"}});
    EXPECT_EQ(1, EliminaFitxerMDRaster(md, 2));
    EXPECT_EQ(1, CanviaFitxerMDRaster(md, nullptr, 2));
    EXPECT_EQ("1/A@a.img:0 2/B@b.img:0", Bandes(md));
    EXPECT_STREQ("original_00001", md->FileIdentifier);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(GrupsFitxers, AppendedBandsGetUniqueIdentifiersAndNames)
{
    struct Cas
    {
        std::vector<DadesBanda> desti;
        std::vector<DadesBanda> font;
        // The whole destination after the call. In the second case the new band is the third, but
        // "3" is taken and gives "3_2"; its name B1 is taken, and so is img7_1, which gives
        // "img7_1_2".
        std::string esperat;
    } casos[] = {
        {{{"d.img", 0, "B1", "1"}, {"d.img", 1, "B2", "2"}},
         {{"img7.jpg", 0, "B1", "1"}},
         "1/B1@d.img:0 2/B2@d.img:1 3/img7_1@img7.jpg:0"},
        {{{"d.img", 0, "B1", "1"}, {"d.img", 1, "img7_1", "3"}},
         {{"img7.JPEG", 0, "B1", "1"}},
         "1/B1@d.img:0 3/img7_1@d.img:1 3_2/img7_1_2@img7.JPEG:0"},
        // Nothing collides: both kept.
        {{{"d.img", 0, "B1", "1"}}, {{"e.img", 0, "Z", "9"}}, "1/B1@d.img:0 9/Z@e.img:0"},
        // Channels of one JPEG file, and the same for a file of another kind.
        {{{"d.img", 0, "B1", "1"}, {"d.img", 1, "B2", "2"}},
         {{"photo.jpg", 0, "B1", "a"}, {"photo.jpg", 1, "B2", "b"}},
         "1/B1@d.img:0 2/B2@d.img:1 a/photo_1@photo.jpg:0 b/photo_2@photo.jpg:1"},
        {{{"d.img", 0, "B1", "1"}, {"d.img", 1, "B2", "2"}},
         {{"photo.img", 0, "B1", "a"}, {"photo.img", 1, "B2", "b"}},
         "1/B1@d.img:0 2/B2@d.img:1 a/photo@photo.img:0 b/photo_2@photo.img:1"},
        // An empty destination takes the bands as they are.
        {{}, {{"e.img", 0, "Z", "1"}, {"e.img", 1, "Y", "2"}}, "1/Z@e.img:0 2/Y@e.img:1"},
    };
    for (const Cas &cas : casos)
    {
        METADADES_CAPA *desti = Registre(cas.desti);
        METADADES_CAPA *font = Registre(cas.font);
        CONJUNT_BANDES copia{};
        ASSERT_EQ(0, CopiaConjuntBandes(&copia, Conj(font)));
        // Starts away from zero to show that the call adds to the counter instead of setting it.
        uint32_t comptador = 5;
        EXPECT_EQ(static_cast<int32_t>(cas.font.size()),
                  AfegeixBandesMDRaster(desti, font, "Unir", &comptador));
        EXPECT_EQ(5 + cas.font.size(), comptador);
        EXPECT_EQ(cas.esperat, Bandes(desti));
        // The source is only read.
        EXPECT_EQ(0, ComparaConjuntBandes(&copia, Conj(font), 0));
        // The copy is a local set that mds does not hold, so its bands, its array and its two
        // texts are released by hand.
        for (uint32_t i = 0; i < copia.n_bandes; i++)
            AlliberaBanda(&copia.bandes[i]);
        free(copia.bandes);
        free(copia.NomFitxer);
        free(copia.TextNODATA);
    }
    EXPECT_TRUE(Caixes().empty());

    uint32_t comptador = 0;
    METADADES_CAPA *md = Registre({{"a.img", 0, "A", "1"}});
    EXPECT_EQ(-1, AfegeixBandesMDRaster(nullptr, md, nullptr, &comptador));
    EXPECT_EQ(-1, AfegeixBandesMDRaster(md, nullptr, nullptr, &comptador));
    EXPECT_EQ(-1, AfegeixBandesMDRaster(md, md, nullptr, nullptr));
    // Refused calls return -1 and leave the counter alone.
    EXPECT_EQ(0u, comptador);
}

// Memory running out at each allocation in turn: the record holds whole bands only (what the
// result says was appended), the message is "Out of memory", and everything is released once.
TEST_F(GrupsFitxers, RunningOutOfMemoryLeavesWholeBands)
{
    // k is the allocation that fails. The loop ends by itself in the first round where the call
    // makes no more than k allocations, since then none has failed. The records are made anew
    // because each call may change them.
    for (int64_t k = 0;; k++)
    {
        METADADES_CAPA *desti = Registre({{"d.img", 0, "B1", "1"}, {"d.img", 1, "B2", "2"}});
        METADADES_CAPA *font =
            Registre({{"photo.jpg", 0, "B1", "1"}, {"photo.jpg", 1, "B2", "2"}, {"e.img", 0, "Z", "9"}});
        KxGravadoraBuida();
        uint32_t comptador = 0;
        // Armed only after both records exist, so that building them neither fails nor counts.
        KxIniciaComptaAssignacions(k);
        int32_t r = AfegeixBandesMDRaster(desti, font, "Unir", &comptador);
        // Stopped before the checks, whose strings need memory too.
        int64_t fetes = KxAcabaComptaAssignacions();
        if (r == -1)
            EXPECT_EQ(2u, Conj(desti)->n_bandes) << k;
        else
        {
            // A failure after some bands were appended returns how many, so r may be anything from
            // 0 to 3.
            EXPECT_EQ(2u + r, Conj(desti)->n_bandes) << k;
            EXPECT_EQ(static_cast<uint32_t>(r), comptador) << k;
        }
        for (const std::string &c : Caixes())
            EXPECT_EQ(Msg(msg_general::No_mem), c) << k;
        if (k >= fetes)
        {
            EXPECT_EQ(3, r);
            break;
        }
    }
    for (int64_t k = 0;; k++)
    {
        METADADES_CAPA *md =
            Registre({{"a.img", 0, "A1", "1"}, {"b.img", 0, "B", "2"}, {"a.img", 1, "A2", "3"}});
        KxIniciaComptaAssignacions(k);
        int r1 = EliminaFitxerMDRaster(md, 1);
        int64_t fetes = KxAcabaComptaAssignacions();
        if (r1 == 1)
        {
            // A removal that fails must leave the record as it was, with b.img still in it.
            EXPECT_EQ("1/A1@a.img:0 2/B@b.img:0 3/A2@a.img:1", Bandes(md)) << k;
        }
        if (k >= fetes)
        {
            EXPECT_EQ(0, r1);
            EXPECT_EQ("1/A1@a.img:0 3/A2@a.img:1", Bandes(md));
            break;
        }
    }
    Toca("nou.img");
    for (int64_t k = 0;; k++)
    {
        METADADES_CAPA *md =
            Registre({{"a.img", 0, "A1", "1"}, {"b.img", 0, "B", "2"}, {"a.img", 1, "A2", "3"}});
        KxGravadoraBuida();
        KxIniciaComptaAssignacions(k);
        int r = CanviaFitxerMDRaster(md, Nom("nou.img").c_str(), 0);
        int64_t fetes = KxAcabaComptaAssignacions();
        // Whatever fails, the bands point at one file only.
        std::string b = Bandes(md);
        // Three states are accepted: reduced but still on a.img, finished on nou.img, or untouched
        // with its three bands. A mixture of a.img and nou.img is never accepted.
        EXPECT_TRUE(b == "1/A1@a.img:0 3/A2@a.img:1" || b == "1/A1@nou.img:0 3/A2@nou.img:1" ||
                    b == "1/A1@a.img:0 2/B@b.img:0 3/A2@a.img:1")
            << k << " " << b;
        for (const std::string &c : Caixes())
            EXPECT_EQ(Msg(msg_general::No_mem), c) << k;
        if (k >= fetes)
        {
            EXPECT_EQ(0, r);
            EXPECT_EQ("1/A1@nou.img:0 3/A2@nou.img:1", b);
            break;
        }
    }
}
