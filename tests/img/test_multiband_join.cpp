// Joining band files into a multiband layer: the free ".rel" names, the files a layer takes, and
// the joins themselves over IMG files written row by row with their ".rel" written by the
// library: which ".rel" is chosen, what each file brings, what each failure shows, and that the
// disk and the caller's record are as they were whenever the join fails.
#include "alloc_failures.h"
#include "kx_test_full_disk.h"
#include "rel/metadata_writer_fixture.h"

#include "general/file_system.h"
#include "img/band_set_compare.h"
#include "img/img_rows.h"
#include "img/multiband_join.h"
#include "messages/general.h"
#include "rel/metadata_copy.h"

#include <map>

using namespace kxrel;

namespace
{
const char *const SISTEMA = "UTM-31N-ETRS89";

class UnioMultibanda : public EscriptorMDTest
{
  protected:
    std::vector<METADADES_CAPA *> mds;

    void TearDown() override
    {
        KxAcabaComptaAssignacions();
        for (METADADES_CAPA *m : mds)
            AlliberaMetaDades(m);
        EscriptorMDTest::TearDown();
    }

    // An IMG file of 4 x 3 byte cells, and its own ".rel" as the library writes it for the file.
    void IMG(const std::string &nom, const char *sistema = SISTEMA)
    {
        FILE *f = ObreFitxer(Nom(nom).c_str(), "wb");
        ASSERT_NE(nullptr, f);
        const uint8_t fila[4] = {1, 2, 3, 4};
        for (int i = 0; i < 3; i++)
            ASSERT_EQ(0, EscriuFilaIMG(f, fila, 0, 4, 1, 0, 1));
        fclose(f);
        METADADES_CAPA *md =
            CreaMDImatge(SIST_REF_CARTOGRAFIC, sistema, "m", 1, Nom(nom).c_str(), 4, 3, 1, 1, nullptr);
        ASSERT_NE(nullptr, md);
        md->TaulaBD.NoEscriureAlREL = 0;
        EXPECT_EQ(0u, DesaMetaDades(Nom(nom).c_str(), md, nullptr, nullptr, 0));
        AlliberaMetaDades(md);
        ReiniciaCacheINI();
    }

    // A multiband layer of new IMG files, written under the common name of the files.
    void Multibanda(const std::vector<std::string> &fitxers)
    {
        for (const std::string &f : fitxers)
        {
            IMG(f);
            fs::remove(dir / (f.substr(0, f.size() - 4) + "I.rel"));
        }
        METADADES_CAPA *md = Raster(fitxers);
        ASSERT_NE(nullptr, md);
        md->TaulaBD.NoEscriureAlREL = 0;
        EXPECT_EQ(0u, DesaMetaDades(Nom(fitxers[0]).c_str(), md, nullptr, nullptr, 0));
        AlliberaMetaDades(md);
        ReiniciaCacheINI();
        KxGravadoraBuida();
    }

    METADADES_CAPA *Capa(const std::string &fitxer)
    {
        METADADES_CAPA *md = nullptr;
        EXPECT_EQ(0u, LlegeixMetaDades(Nom(fitxer).c_str(), &md, nullptr, LLEGEIX_MD_CREA_SIST_REF) &
                          (MD_LLEGIDA_SENSE_REL | MD_LLEGIDA_NO_USABLE))
            << fitxer;
        mds.push_back(md);
        return md;
    }

    static const CONJUNT_BANDES *Conj(const METADADES_CAPA *md)
    {
        return static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula);
    }

    // "name@file" of each band of a record, files without their folder.
    static std::string Bandes(const METADADES_CAPA *md)
    {
        std::string s;
        const CONJUNT_BANDES *c = Conj(md);
        for (uint32_t i = 0; c && i < c->n_bandes; i++)
            s += std::string(i ? " " : "") + c->bandes[i].NomCamp + "@" +
                 DonaNomFitxerDeCami(c->bandes[i].NomFitxer);
        return s;
    }

    // The bands of a ".rel" as read back; configparser must read the file too.
    std::string BandesRel(const std::string &rel)
    {
        ReiniciaCacheINI();
        METADADES_CAPA *md = nullptr;
        LlegeixMetaDades(Nom(rel).c_str(), &md, nullptr, 0);
        const std::string s = md ? Bandes(md) : "";
        AlliberaMetaDades(md);
        SeccionsPython(rel);
        return s;
    }

    // Every ".rel" of the folder with its bytes.
    std::map<std::string, std::string> Rels() const
    {
        std::map<std::string, std::string> r;
        for (const auto &e : fs::directory_iterator(dir))
            if (e.path().extension() == ".rel")
                r[e.path().filename().string()] = RelTest::Llegeix(e.path().filename().string());
        return r;
    }

    std::vector<std::string> Noms(const std::vector<std::string> &fitxers) const
    {
        std::vector<std::string> n;
        for (const std::string &f : fitxers)
            n.push_back(Nom(f));
        return n;
    }

    static std::vector<const char *> Punters(const std::vector<std::string> &noms)
    {
        std::vector<const char *> p;
        for (const std::string &n : noms)
            p.push_back(n.c_str());
        return p;
    }

    int Crea(const char *rel, const std::vector<std::string> &fitxers, uint32_t flags)
    {
        const std::vector<std::string> noms = Noms(fitxers);
        const std::vector<const char *> p = Punters(noms);
        return CreaRELMultibanda(rel, static_cast<uint32_t>(p.size()), p.data(), flags);
    }

    int Afegeix(METADADES_CAPA *md, const std::string &rel, const std::vector<std::string> &fitxers,
                uint32_t versio = 0)
    {
        const std::vector<std::string> noms = Noms(fitxers);
        const std::vector<const char *> p = Punters(noms);
        return AfegeixFitxersMultibanda(md, rel.empty() ? nullptr : Nom(rel).c_str(),
                                        static_cast<uint32_t>(p.size()), p.data(), versio, "Join");
    }
};
} // namespace

TEST_F(UnioMultibanda, AFreeRelNameKeepsTheKindLetterAfterACounter)
{
    struct Cas
    {
        const char *rel;
        std::vector<std::string> existents;
        const char *esperat;
    } casos[] = {
        {"lakeI.rel", {}, "lake0000.I.rel"},
        {"b1_04I.rel", {"b1_04I.rel"}, "b1_040000.I.rel"},
        // A taken counter is passed over.
        {"lakeJ.rel", {"lake0000.J.rel", "lake0001.J.rel"}, "lake0002.J.rel"},
        // A name that already holds a counter gets another one.
        {"b1_040000.I.rel", {}, "b1_0400000000.I.rel"},
    };
    for (const Cas &c : casos)
    {
        ReiniciaNomsUnics();
        for (const std::string &f : c.existents)
            Toca(f);
        char cami[MIDA_CAMI];
        snprintf(cami, sizeof cami, "%s", Nom(c.rel).c_str());
        EXPECT_EQ(0, FesNomRELUnic(cami)) << c.rel;
        EXPECT_EQ(Nom(c.esperat), cami) << c.rel;
        for (const std::string &f : c.existents)
            fs::remove(dir / f);
    }
    EXPECT_TRUE(Caixes().empty());

    // A name without kind letter and extension cannot be made free; the buffer stays.
    char cami[MIDA_CAMI];
    snprintf(cami, sizeof cami, "%s", Nom("lake").c_str());
    EXPECT_EQ(1, FesNomRELUnic(cami));
    EXPECT_EQ(Nom("lake"), cami);
    EXPECT_EQ(1u, Caixes().size());
}

TEST_F(UnioMultibanda, OnlyIMGAndJPEGFilesJoinALayer)
{
    struct Cas
    {
        const char *nom;
        int resultat;
        std::string missatge;
    } casos[] = {
        {"a.img", 1, ""},
        {"a.JPG", 1, ""},
        {"a.Jpeg", 1, ""},
        {"a.bmp", 0, Msg(msg_general::Nomes_IMG_JPEG_multibanda)},
        {"a", 0, Msg(msg_general::Nomes_IMG_JPEG_multibanda)},
        {"aI.REL", 0, FormataMissatge(msg_general::Fitxer_s_es_REL_no_dades, "aI.REL")},
    };
    for (const Cas &c : casos)
    {
        KxGravadoraBuida();
        EXPECT_EQ(c.resultat, ComprovaExtensioFitxerBanda(c.nom, "Join")) << c.nom;
        const auto caixes = KxGravadoraCaixes();
        ASSERT_EQ(c.missatge.empty() ? 0u : 1u, caixes.size()) << c.nom;
        if (caixes.empty()) continue;
        EXPECT_EQ(c.missatge, caixes[0].text);
        EXPECT_EQ("Join", caixes[0].titol);
    }
}

TEST_F(UnioMultibanda, ThreeOneBandFilesBecomeOneLayerNamedFromTheirCommonBeginning)
{
    for (const char *f : {"b1_043.img", "b1_044.img", "b1_045.img"})
        IMG(f);
    ASSERT_EQ(0, Crea(nullptr, {"b1_043.img", "b1_044.img", "b1_045.img"}, 0));
    EXPECT_EQ("1@b1_043.img b1_044@b1_044.img b1_045@b1_045.img", BandesRel("b1_04I.rel"));
    // The own ".rel" of each file is gone; nothing is left beside the joined one.
    std::vector<std::string> rels;
    for (const auto &[nom, bytes] : Rels())
        rels.push_back(nom);
    EXPECT_EQ(std::vector<std::string>{"b1_04I.rel"}, rels);
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_EQ(std::string::npos, e.path().filename().string().find("~kx")) << e.path();
    EXPECT_TRUE(Caixes().empty());

    // Joining the layer again with a file it holds and a new one: the held one is skipped.
    IMG("b1_046.img");
    ASSERT_EQ(0, Crea(Nom("b1_04I.rel").c_str(), {"b1_044.img", "b1_046.img"},
                      MULTIBANDA_AFEGEIX | MULTIBANDA_SUBSTITUEIX));
    EXPECT_EQ("1@b1_043.img b1_044@b1_044.img b1_045@b1_045.img b1_046@b1_046.img", BandesRel("b1_04I.rel"));
    EXPECT_FALSE(fs::exists(dir / "b1_046I.rel"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(UnioMultibanda, ARelThatDescribesOtherFilesGetsACounterName)
{
    Multibanda({"b1_049.img", "b1_048.img"});
    const auto abans = Rels();
    ASSERT_EQ(1u, abans.count("b1_04I.rel"));
    for (const char *f : {"b1_043.img", "b1_044.img"})
        IMG(f);
    ASSERT_EQ(0, Crea(nullptr, {"b1_043.img", "b1_044.img"}, 0));
    EXPECT_EQ("1@b1_043.img b1_044@b1_044.img", BandesRel("b1_040000.I.rel"));
    EXPECT_EQ(abans.at("b1_04I.rel"), Rels().at("b1_04I.rel"));
}

TEST_F(UnioMultibanda, AFileTakenFromAnotherMultibandLayerLeavesItsRel)
{
    Multibanda({"x1.img", "x2.img", "x3.img"});
    IMG("b1_043.img");
    // The names share nothing: the first file's own ".rel" is the joined one.
    ASSERT_EQ(0, Crea(nullptr, {"b1_043.img", "x2.img"}, 0));
    EXPECT_EQ("1@b1_043.img 2@x2.img", BandesRel("b1_043I.rel"));
    EXPECT_EQ("1@x1.img 3@x3.img", BandesRel("xI.rel"));
    EXPECT_TRUE(Caixes().empty());

    // The ".rel" that describes the first file describes only listed files: the join takes it.
    IMG("y.img");
    ASSERT_EQ(0, Crea(nullptr, {"x3.img", "y.img", "x1.img"}, 0));
    EXPECT_EQ("3@x3.img 1@y.img x1@x1.img", BandesRel("xI.rel"));
    EXPECT_FALSE(fs::exists(dir / "yI.rel"));
    EXPECT_FALSE(fs::exists(dir / "x3I.rel"));

    // Files of two layers, one of them given up whole: that one loses its ".rel".
    Multibanda({"z1.img", "z2.img"});
    ASSERT_EQ(0, Crea(Nom("nouI.rel").c_str(), {"y.img", "z1.img", "z2.img"}, MULTIBANDA_SUBSTITUEIX));
    EXPECT_EQ("3@x3.img x1@x1.img", BandesRel("xI.rel"));
    EXPECT_EQ("1@y.img z1@z1.img 2@z2.img", BandesRel("nouI.rel"));
    EXPECT_FALSE(fs::exists(dir / "zI.rel"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(UnioMultibanda, ReplacingALayerAsksBeforeItLosesFiles)
{
    Multibanda({"p1.img", "p2.img", "p3.img"});
    IMG("p4.img");
    const auto abans = Rels();
    const std::string pregunta = Msg(msg_general::Bandes_no_descrites_a_escriure) + " " +
                                 Msg(msg_general::Informacio_bandes_es_perdra) + ":\n\n    " + Nom("p2.img") +
                                 "\n    " + Nom("p3.img") + "\n\n" + Msg(msg_general::Segur_q_vols_continuar);
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(1, Crea(Nom("pI.rel").c_str(), {"p1.img", "p4.img"}, MULTIBANDA_SUBSTITUEIX));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(pregunta, Caixes()[0]);
    EXPECT_EQ(abans, Rels());

    KxGravadoraBuida();
    KxGravadoraResposta(IDYES);
    EXPECT_EQ(0, Crea(Nom("pI.rel").c_str(), {"p1.img", "p4.img"}, MULTIBANDA_SUBSTITUEIX));
    EXPECT_EQ("1@p1.img p4@p4.img", BandesRel("pI.rel"));
    EXPECT_FALSE(fs::exists(dir / "p4I.rel"));
    // A target that does not exist is a new layer.
    IMG("q1.img");
    IMG("q2.img");
    EXPECT_EQ(0, Crea(Nom("nouI.rel").c_str(), {"q1.img", "q2.img"}, MULTIBANDA_SUBSTITUEIX));
    EXPECT_EQ("1@q1.img q2@q2.img", BandesRel("nouI.rel"));
}

TEST_F(UnioMultibanda, RefusalsChangeNothing)
{
    for (const char *f : {"b1_043.img", "b1_044.img"})
        IMG(f);
    const auto abans = Rels();
    // Flags that say nothing, with a target.
    EXPECT_EQ(1, Crea(Nom("b1_043I.rel").c_str(), {"b1_044.img"}, 0));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::T_Propietat) + ": flags=0. " +
                                       Msg(msg_general::Opcio_no_valida) + " "},
              Caixes());
    // The REL 1 format for new files cannot hold such a layer.
    const std::string rel1 =
        Msg(msg_general::REL1_no_admet_multibanda) + " " + Msg(msg_general::No_es_pot_continuar);
    KxGravadoraBuida();
    VersioCreacio("1");
    EXPECT_EQ(1, Crea(nullptr, {"b1_043.img", "b1_044.img"}, 0));
    EXPECT_EQ(std::vector<std::string>{rel1}, Caixes());
    VersioCreacio("4");
    METADADES_CAPA *r = Capa("b1_043.img");
    const std::string bandes = Bandes(r);
    KxGravadoraBuida();
    EXPECT_EQ(1, Afegeix(r, "b1_043I.rel", {"b1_044.img"}, 1));
    EXPECT_EQ(std::vector<std::string>{rel1}, Caixes());
    EXPECT_EQ(bandes, Bandes(r));
    EXPECT_EQ(abans, Rels());
}

TEST_F(UnioMultibanda, FailedFilesAreReportedAndTheOthersStillJoin)
{
    IMG("base.img");
    IMG("b.img");
    IMG("ed50.img", "UTM-31N-ED50");
    const std::string no_afegit = Msg(msg_general::Nomes_IMG_JPEG_multibanda);
    const std::string sist = FormataMissatge(msg_general::Inconsistencia_sist_ref_fitxers, SISTEMA,
                                             "UTM-31N-ED50", Nom("joinI.rel"), Nom("ed50.img"));
    struct Cas
    {
        std::vector<std::string> fitxers;
        std::vector<std::string> caixes;
        int resultat;
        std::string bandes; // of the joined ".rel"; "" when none is written
    } casos[] = {
        {{"x.bmp", "b.img"},
         {no_afegit, FormataMissatge(msg_general::Fitxer_s_no_afegit_multibanda, Nom("x.bmp"))},
         0,
         "1@base.img b@b.img"},
        {{"x.bmp", "b.img", "ed50.img"},
         {no_afegit, sist,
          FormataMissatge(msg_general::Fitxers_s_no_afegits_multibanda,
                          "\n\n- " + Nom("x.bmp") + "\n- " + Nom("ed50.img"))},
         0,
         "1@base.img b@b.img"},
        {{"ed50.img", "falta.img"},
         // The reader's own message, then this file's.
         {sist, Msg(msg_general::No_puc_obrir_fitxer_metadades) + "\n -> " + Nom("falta.img"),
          FormataMissatge(msg_general::No_puc_obrir_s, Nom("falta.img")),
          Msg(msg_general::Cap_fitxer_afegit_multibanda)},
         1,
         ""},
    };
    for (const Cas &c : casos)
    {
        fs::remove(dir / "joinI.rel");
        IMG("b.img");
        KxGravadoraBuida();
        METADADES_CAPA *r = Capa("base.img");
        EXPECT_EQ(c.resultat, Afegeix(r, "joinI.rel", c.fitxers)) << c.fitxers.size();
        EXPECT_EQ(c.caixes, Caixes()) << c.fitxers.size();
        // The reader's own message has the banner; the join's have the caption given.
        for (const KX_CAIXA_GRAVADA &k : KxGravadoraCaixes())
            EXPECT_EQ(k.text.find(Msg(msg_general::No_puc_obrir_fitxer_metadades)) == 0 ? TITOL_PROGRAMA
                                                                                        : "Join",
                      k.titol);
        EXPECT_EQ(c.bandes, c.bandes.empty() ? "" : BandesRel("joinI.rel")) << c.fitxers.size();
        EXPECT_EQ(c.bandes.empty(), fs::exists(dir / "bI.rel"));
        EXPECT_TRUE(fs::exists(dir / "ed50I.rel"));
        EXPECT_EQ(c.bandes.empty() ? "1@base.img" : c.bandes, Bandes(r));
    }
    // Every file failed: the summary is information, not an error.
    EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), KxGravadoraCaixes().back().estil & MB_ICONMASK);
}

namespace
{
// The join of one file to a one-file layer with a failure injected along the way: an allocation
// that fails at points spread over the whole call, or a disk that fills up while the ".rel" files
// are written.
class UnioAmbFallades : public UnioMultibanda
{
  protected:
    std::map<std::string, std::string> rels;
    METADADES_CAPA *r = nullptr, *copia = nullptr;

    void SetUp() override
    {
        UnioMultibanda::SetUp();
        Multibanda({"m1.img", "m2.img"});
        IMG("base.img");
        IMG("sol.img");
        rels = Rels();
    }

    void Prepara()
    {
        ReiniciaCacheINI();
        for (const auto &[nom, bytes] : Rels())
            if (!rels.count(nom)) fs::remove(dir / nom);
        for (const auto &[nom, bytes] : rels)
            std::ofstream(dir / nom, std::ios::binary) << bytes;
        r = Capa("base.img");
        copia = DuplicaMetaDades(r, DUPLICA_MD_MANTE_IDENTIFICADOR);
        mds.push_back(copia);
        KxGravadoraBuida();
    }

    // Whether the data file has its own ".rel", or some ".rel" of the folder names it.
    bool Descrit(const std::string &fitxer) const
    {
        if (fs::exists(dir / (fitxer.substr(0, fitxer.size() - 4) + "I.rel"))) return true;
        for (const auto &[nom, bytes] : Rels())
            if (bytes.find("NomFitxer=" + fitxer + "\r") != std::string::npos) return true;
        return false;
    }

    void Comprova(const char *fitxer)
    {
        Prepara();
        KxIniciaComptaAssignacions(-1);
        ASSERT_EQ(0, Afegeix(r, "joinI.rel", {fitxer}));
        const int64_t n = KxAcabaComptaAssignacions();
        ASSERT_GT(n, 100);
        int fallides = 0;
        for (int64_t i = 0; i <= 10; i++)
        {
            const int64_t k = i * (n - 1) / 10;
            Prepara();
            KxIniciaComptaAssignacions(k);
            const int resultat = Afegeix(r, "joinI.rel", {fitxer});
            KxAcabaComptaAssignacions();
            const std::string cas = std::string(fitxer) + " at " + std::to_string(k);
            if (resultat == 0)
                EXPECT_EQ(2u, Conj(r)->n_bandes) << cas;
            else
            {
                fallides++;
                Intacte(cas);
            }
            // Whatever happened, no data file lost the ".rel" that describes it.
            for (const char *f : {"base.img", "sol.img", "m1.img", "m2.img"})
                EXPECT_TRUE(Descrit(f)) << cas << " " << f;
        }
        EXPECT_GT(fallides, 0) << fitxer;

        // The disk fills up while a ".rel" is written.
        Prepara();
        {
            KxDiscPle ple(64);
            ASSERT_TRUE(ple.Actiu());
            EXPECT_EQ(1, Afegeix(r, "joinI.rel", {fitxer})) << fitxer;
        }
        Intacte(std::string(fitxer) + " on a full disk");
    }

    void Intacte(const std::string &cas)
    {
        EXPECT_EQ(0, ComparaConjuntBandes(Conj(r), Conj(copia), 0)) << cas;
        EXPECT_EQ(rels, Rels()) << cas;
        for (const auto &e : fs::directory_iterator(dir))
            EXPECT_EQ(std::string::npos, e.path().filename().string().find("~kx")) << cas << e.path();
    }
};
} // namespace

TEST_F(UnioAmbFallades, AFileJoinedAloneLosesNothingWhenAStepFails)
{
    Comprova("sol.img");
}

TEST_F(UnioAmbFallades, AFileTakenFromAnotherLayerLosesNothingWhenAStepFails)
{
    Comprova("m2.img");
}
