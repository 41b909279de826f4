// Separating files from a multiband layer when something fails: memory at any allocation, a disk
// that fills up while a file's own ".rel" or the layer's ".rel" is written. Whatever fails, no
// data file is left described by two ".rel" files or by none, and a failure that undoes the call
// leaves the record and every file as they were.
#include "multiband_layer_fixture.h"

#include "img/multiband_emancipation.h"
#include "kx_test_full_disk.h"
#include "messages/general.h"

using namespace kximg;

namespace
{
class EmancipacioFallida : public CapaMultibandaTest
{
  protected:
    METADADES_CAPA *copia = nullptr;

    void TearDown() override
    {
        AlliberaMetaDades(copia);
        CapaMultibandaTest::TearDown();
    }

    // A fresh layer c/capaI.rel of four files, read, with a copy of its record.
    void Prepara(const std::vector<std::string> &fitxers)
    {
        fs::remove_all(dir / "c");
        Capa("c/capaI.rel", fitxers);
        LlegeixCapa("c/capaI.rel");
        AlliberaMetaDades(copia);
        copia = DuplicaMetaDades(md, DUPLICA_MD_MANTE_IDENTIFICADOR);
        ASSERT_NE(nullptr, copia);
        KxGravadoraBuida();
    }

    int Separa(std::vector<uint32_t> bandes)
    {
        return EmancipaBandesMultibanda(nullptr, &md, Nom("c/capaI.rel").c_str(),
                                        static_cast<uint32_t>(bandes.size()), bandes.data(), 0, false, nullptr);
    }

    void SenseMemoria(const std::vector<uint32_t> &bandes, const char *registre, const char *disc);

    bool ComAbans() const
    {
        return ComparaConjuntBandes(Conj(copia), Conj(md), 0) == 0 && FitxersRegistre(md) == FitxersRegistre(copia);
    }
};

const std::vector<std::string> QUATRE = {"b1.img", "b2.img", "b3.img", "b4.img"};
const std::vector<std::string> VUIT = {"b1.img", "b2.img", "b3.img", "b4.img",
                                       "b5.img", "b6.img", "b7.img", "b8.img"};
} // namespace

TEST_F(EmancipacioFallida, AFailedRewriteOfTheLayerTakesBackTheNewRelFiles)
{
    // The sizes a successful separation writes.
    Prepara(VUIT);
    ASSERT_EQ(0, Separa({1, 3}));
    const uintmax_t propi = fs::file_size(dir / "c/b4I.rel");
    ASSERT_LT(propi + 64, fs::file_size(dir / "c/capaI.rel"));

    // Room for each file's own ".rel", none for the layer's.
    Prepara(VUIT);
    const auto abans = Fitxers("c");
    int r = -1;
    {
        KxDiscPle disc(propi + 32);
        ASSERT_TRUE(disc.Actiu());
        r = Separa({1, 3});
    }
    EXPECT_EQ(1, r);
    EXPECT_TRUE(ComAbans());
    EXPECT_EQ(abans, Fitxers("c"));
    EXPECT_FALSE(Caixes().empty());
    EXPECT_EQ("capaI.rel[b1.img b2.img b3.img b4.img b5.img b6.img b7.img b8.img]", Descripcions("c"));
}

TEST_F(EmancipacioFallida, AFileWhoseRelCannotBeWrittenStaysInTheLayer)
{
    Prepara(QUATRE);
    const auto abans = Fitxers("c");
    int r = -1;
    {
        KxDiscPle disc(16);
        ASSERT_TRUE(disc.Actiu());
        r = Separa({1, 2});
    }
    EXPECT_EQ(0, r);
    EXPECT_TRUE(ComAbans());
    EXPECT_EQ(abans, Fitxers("c"));
    const std::vector<std::string> caixes = Caixes();
    ASSERT_FALSE(caixes.empty());
    EXPECT_EQ(FormataMissatge(msg_general::No_puc_emancipar_s, Nom("c/b2.img")), caixes.back());
    EXPECT_EQ("capaI.rel[b1.img b2.img b3.img b4.img]", Descripcions("c"));
}

// The call with memory running out at allocations spread over it: at the first ones (the copy of
// the record), inside each file's step and inside the layer's rewrite.
void EmancipacioFallida::SenseMemoria(const std::vector<uint32_t> &bandes, const char *registre, const char *disc)
{
    Prepara(QUATRE);
    KxIniciaComptaAssignacions(-1);
    ASSERT_EQ(0, Separa(bandes));
    const int64_t total = KxAcabaComptaAssignacions();
    ASSERT_GT(total, 7);
    std::vector<int64_t> fallades = {0, 1, 2};
    for (int64_t j = 1; j < 7; j++)
        fallades.push_back(total * j / 7);
    for (int64_t k : fallades)
    {
        Prepara(QUATRE);
        const auto abans = Fitxers("c");
        KxIniciaComptaAssignacions(k);
        const int r = Separa(bandes);
        KxAcabaComptaAssignacions();
        const auto despres = Fitxers("c");
        for (const auto &f : despres)
            EXPECT_NE('~', f.first[0]) << k << " " << f.first;
        if (r == 1 || despres == abans)
        {
            EXPECT_TRUE(ComAbans()) << k;
            EXPECT_EQ(abans, despres) << k;
            continue;
        }
        // Done in spite of the failure, or in part (a file that failed stays in the layer, after
        // a message): each data file is described by one ".rel" alone, and the record is what one
        // of them describes.
        EXPECT_EQ(0, r) << k;
        if (FitxersRegistre(md) != registre)
        {
            EXPECT_FALSE(Caixes().empty()) << k;
        }
        std::map<std::string, int> vegades;
        bool registre_trobat = false;
        for (const auto &f : despres)
        {
            if (f.first.size() < 4 || f.first.substr(f.first.size() - 4) != ".rel") continue;
            const std::string descrits = FitxersText(f.second);
            for (const std::string &d : QUATRE)
                if ((" " + descrits + " ").find(" " + d + " ") != std::string::npos) vegades[d]++;
            registre_trobat = registre_trobat || descrits == FitxersRegistre(md);
        }
        for (const std::string &d : QUATRE)
            EXPECT_EQ(1, vegades[d]) << k << " " << d << ::testing::PrintToString(despres);
        EXPECT_TRUE(registre_trobat) << k << " " << FitxersRegistre(md);
    }
    // The complete separation, as configparser reads it.
    Prepara(QUATRE);
    ASSERT_EQ(0, Separa(bandes));
    EXPECT_EQ(disc, Descripcions("c"));
}

TEST_F(EmancipacioFallida, MemoryRunningOutWhileOneFileLeaves)
{
    SenseMemoria({1}, "b1.img b3.img b4.img", "b2I.rel[b2.img] capaI.rel[b1.img b3.img b4.img]");
}

TEST_F(EmancipacioFallida, MemoryRunningOutWhileTheLayerIsDissolved)
{
    SenseMemoria({0, 1, 2}, "b4.img", "b1I.rel[b1.img] b2I.rel[b2.img] b3I.rel[b3.img] b4I.rel[b4.img]");
}
