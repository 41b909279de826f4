#include "img_fixture.h"

#include "messages/general.h"

using namespace kximg;

namespace
{
class OperacionsBandes : public ImgTest
{
  protected:
    CONJUNT_BANDES *c = nullptr;

    void TearDown() override
    {
        AlliberaConjuntBandes(c);
        ImgTest::TearDown();
    }

    // A set of plain bands named by the texts (null leaves a band without name).
    void Conjunt(const std::vector<const char *> &noms)
    {
        c = CreaConjuntBandes();
        c->n_bandes = static_cast<uint32_t>(noms.size());
        c->bandes = CreaBandes(c->n_bandes);
        for (size_t i = 0; i < noms.size(); i++)
        {
            if (noms[i]) c->bandes[i].NomCamp = Txt(noms[i]);
            if (noms[i]) c->bandes[i].index = Txt(noms[i]);
        }
    }

    std::string Ordre() const
    {
        std::string s;
        for (uint32_t i = 0; i < c->n_bandes; i++)
            s += c->bandes[i].NomCamp ? c->bandes[i].NomCamp : "-";
        return s;
    }
};
} // namespace

TEST_F(OperacionsBandes, BandsAreFoundByFileAndChannel)
{
    Conjunt({"A", "B", "C", "D"});
    fs::create_directories(dir / "sub");
    Toca("sub/Imatge.img");
    Toca("altra.img");
    c->bandes[0].NomFitxer = Txt(Nom("altra.img"));
    c->bandes[1].NomFitxer = Txt(Nom("sub/Imatge.img"));
    c->bandes[1].canal = 0;
    c->bandes[2].NomFitxer = Txt(Nom("sub/Imatge.img"));
    c->bandes[2].canal = 1;
    // D has no file and never matches.

    // Another letter case, first pass.
    std::string majuscules = Nom("SUB/IMATGE.IMG");
    EXPECT_EQ(1, CercaBandaPerFitxer(c, majuscules.c_str(), 0));
    EXPECT_EQ(2, CercaBandaPerFitxer(c, majuscules.c_str(), 1));
    EXPECT_EQ(-1, CercaBandaPerFitxer(c, majuscules.c_str(), 2));
    EXPECT_EQ(-1, CercaBandaPerFitxer(c, majuscules.c_str(), -1));
    // A relative name, made absolute from the current folder, first pass.
    std::string abans = fs::current_path();
    fs::current_path(dir);
    EXPECT_EQ(2, CercaBandaPerFitxer(c, "sub\\imatge.img", 1));
    // A name with a detour: only the second pass sees that it is the same file.
    EXPECT_EQ(0, CercaBandaPerFitxer(c, Nom("sub/../altra.img").c_str(), 0));
    fs::current_path(abans);
    // A link to the file is the same file too.
    fs::create_symlink(dir / "altra.img", dir / "enllac.img");
    EXPECT_EQ(0, CercaBandaPerFitxer(c, Nom("enllac.img").c_str(), 0));
    EXPECT_EQ(-1, CercaBandaPerFitxer(c, Nom("cap.img").c_str(), 0));
    EXPECT_EQ(-1, CercaBandaPerFitxer(nullptr, Nom("altra.img").c_str(), 0));
    EXPECT_EQ(-1, CercaBandaPerFitxer(c, nullptr, 0));
}

TEST_F(OperacionsBandes, MovingAndSwappingKeepTheOtherBandsInOrder)
{
    Conjunt({"A", "B", "C", "D"});
    struct Cas
    {
        uint32_t de, a;
        int resultat;
        const char *ordre;
    };
    const std::vector<Cas> casos = {
        {0, 2, 0, "BCAD"}, {3, 1, 0, "BDCA"}, {2, 2, 0, "BDCA"},
        {4, 0, 1, "BDCA"}, {0, 4, 1, "BDCA"}, {3, 0, 0, "ABDC"},
    };
    for (const Cas &k : casos)
    {
        EXPECT_EQ(k.resultat, MouBanda(c, k.de, k.a)) << k.de << "->" << k.a;
        EXPECT_EQ(k.ordre, Ordre()) << k.de << "->" << k.a;
    }
    EXPECT_EQ(0, IntercanviaBandes(c, 0, 3));
    EXPECT_EQ("CBDA", Ordre());
    EXPECT_EQ(1, IntercanviaBandes(c, 0, 4));
    EXPECT_EQ(1, MouBanda(nullptr, 0, 0));
    EXPECT_EQ(1, IntercanviaBandes(nullptr, 0, 0));
    EXPECT_EQ("CBDA", Ordre());
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(OperacionsBandes, UniqueNamesAndIdentifiers)
{
    Conjunt({"R", "R_2", nullptr, "S"});
    EXPECT_STREQ("R_3", DonaNomCampUnic(c, "R"));
    EXPECT_STREQ("T", DonaNomCampUnic(c, "T"));
    EXPECT_STREQ("r", DonaNomCampUnic(c, "r")); // case counts
    EXPECT_STREQ("R_2_2", DonaNomCampUnic(c, "R_2"));
    EXPECT_STREQ("S_2", DonaIndexBandaUnic(c, "S"));
    // The wished name may be the buffer of an earlier answer.
    EXPECT_STREQ("R_3", DonaNomCampUnic(c, DonaNomCampUnic(c, "R")));

    EXPECT_EQ(0, EsNomCampUnic(c, "S", CAP_BANDA_SALTADA));
    EXPECT_EQ(1, EsNomCampUnic(c, "S", 3));
    EXPECT_EQ(1, EsIndexBandaUnic(c, "X", CAP_BANDA_SALTADA));
    EXPECT_EQ(0, EsIndexBandaUnic(c, "R_2", 0));
    EXPECT_EQ(nullptr, DonaNomCampUnic(c, nullptr));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(OperacionsBandes, WhenEverySuffixIsTakenTheInternalErrorIsShown)
{
    // N and N_2 to N_99999 taken; the bands are left without defaults, which none of this reads.
    const uint32_t n = 99999;
    c = CreaConjuntBandes();
    c->bandes = static_cast<BANDA_RASTER *>(calloc(n, sizeof(BANDA_RASTER)));
    ASSERT_NE(nullptr, c->bandes);
    c->n_bandes = n;
    for (uint32_t i = 0; i < n; i++)
        c->bandes[i].NomCamp = Txt(i == 0 ? std::string("N") : "N_" + std::to_string(n + 1 - i));
    EXPECT_EQ(nullptr, DonaNomCampUnic(c, "N"));
    ASSERT_EQ(1u, Caixes().size());
    const std::string esperat =
        FormataMissatge(msg_general::Error_incontrolat_linia_ld_modul_s, 0, "ZIVeroro");
    EXPECT_EQ(esperat.substr(0, esperat.find('0')), Caixes()[0].substr(0, esperat.find('0')));
    EXPECT_NE(std::string::npos, Caixes()[0].find("'ZIVeroro'"));
    // The identifiers are free: they are looked for apart.
    EXPECT_STREQ("N", DonaIndexBandaUnic(c, "N"));

    // The last suffix, once free, is found.
    free(c->bandes[1].NomCamp);
    c->bandes[1].NomCamp = nullptr;
    EXPECT_STREQ("N_99999", DonaNomCampUnic(c, "N"));
    EXPECT_EQ(1u, Caixes().size());
}

TEST_F(OperacionsBandes, AnAppendedCopyTakesTheNextFreeNameAndItsNewFile)
{
    Conjunt({"1", "2"});
    c->bandes[1].NomFitxer = Txt("vell.img");
    c->bandes[1].canal = 2;
    snprintf(c->bandes[1].descriptor[0], MIDA_DESCRIPTOR_BANDA, "vermell");
    ASSERT_EQ(0, AfegeixCopiaBanda(c, nullptr, "nou.img", 1));
    ASSERT_EQ(3u, c->n_bandes);
    EXPECT_STREQ("3", c->bandes[2].NomCamp);
    EXPECT_STREQ("3", c->bandes[2].index);
    EXPECT_STREQ("nou.img", c->bandes[2].NomFitxer);
    EXPECT_STREQ("vermell", c->bandes[2].descriptor[0]);
    EXPECT_EQ(2u, c->bandes[2].canal);
    EXPECT_STREQ("vell.img", c->bandes[1].NomFitxer);

    // A band already named 4: the next one is 4_2.
    free(c->bandes[0].NomCamp);
    c->bandes[0].NomCamp = Txt("4");
    ASSERT_EQ(0, AfegeixCopiaBanda(c, nullptr, "altre.img", 0));
    EXPECT_STREQ("4_2", c->bandes[3].NomCamp);
    EXPECT_STREQ("4", c->bandes[3].index);

    // A given name is kept, unless a band has it.
    ASSERT_EQ(0, AfegeixCopiaBanda(c, "Infraroig", "ir.img", 0));
    EXPECT_STREQ("Infraroig", c->bandes[4].NomCamp);
    EXPECT_STREQ("5", c->bandes[4].index);
    EXPECT_EQ(1, AfegeixCopiaBanda(c, "Infraroig", "ir2.img", 0));
    EXPECT_EQ(1, AfegeixCopiaBanda(c, nullptr, nullptr, 0));
    EXPECT_EQ(1, AfegeixCopiaBanda(c, nullptr, "x.img", 5));
    EXPECT_EQ(1, AfegeixCopiaBanda(nullptr, nullptr, "x.img", 0));
    EXPECT_EQ(5u, c->n_bandes);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(OperacionsBandes, CaptionsOfBands)
{
    const std::string banda = Msg(msg_general::Banda);
    ASSERT_EQ("Band", banda);
    Conjunt({"B1", ""});
    BANDA_RASTER &b = c->bandes[0];
    snprintf(b.descriptor[2], MIDA_DESCRIPTOR_BANDA, "near infrared");
    EXPECT_EQ("Band B1: near infrared", std::string(DonaTitolBanda(&b, 2)));
    EXPECT_EQ("Band B1", std::string(DonaTitolBanda(&b, 0)));
    EXPECT_EQ("Band B1", std::string(DonaTitolBanda(&b, 7)));
    // A name with a blank is quoted.
    free(b.NomCamp);
    b.NomCamp = Txt("banda 4");
    EXPECT_EQ("Band \"banda 4\": near infrared", std::string(DonaTitolBanda(&b, 2)));
    // Without a name, the file name without its folder.
    BANDA_RASTER &s = c->bandes[1];
    s.NomFitxer = Txt(Nom("imatges/escena.img"));
    EXPECT_EQ("Band escena.img", std::string(DonaTitolBanda(&s, 0)));
    EXPECT_EQ("", std::string(DonaTitolBanda(nullptr, 0)));

    // A name too long to leave room for the description: the name alone, cut to the buffer.
    free(b.NomCamp);
    b.NomCamp = Txt(std::string(600, 'n'));
    std::string t = DonaTitolBanda(&b, 2);
    EXPECT_EQ("Band " + std::string(504, 'n'), t);
    // The longest name that leaves room for the description, and one more character.
    memset(b.descriptor[2], 'd', MIDA_DESCRIPTOR_BANDA - 1);
    b.descriptor[2][MIDA_DESCRIPTOR_BANDA - 1] = '\0';
    free(b.NomCamp);
    b.NomCamp = Txt(std::string(247, 'n'));
    t = DonaTitolBanda(&b, 2);
    EXPECT_EQ("Band " + std::string(247, 'n') + ": " + std::string(255, 'd'), t);
    free(b.NomCamp);
    b.NomCamp = Txt(std::string(248, 'n'));
    EXPECT_EQ("Band " + std::string(248, 'n'), std::string(DonaTitolBanda(&b, 2)));

    ASSERT_EQ(0, CanviaIdiomaStb(IDIOMA_CATALA));
    EXPECT_EQ("Banda " + std::string(248, 'n'), std::string(DonaTitolBanda(&b, 0)));
}
