// Separating data files from a multiband raster layer: chosen files get their own ".rel", the
// layer's ".rel" keeps the others or, when at most one file is left, the layer is dissolved; the
// name conflicts, the refused overwrite, the questions and the image tool.
#include "multiband_layer_fixture.h"

#include "general/library_state.h"
#include "kx_test_process.h"
#include "img/multiband_emancipation.h"
#include "messages/general.h"
#include "win32/common_dialogs.h"

#include <chrono>
#include <fstream>
#include <thread>

using namespace kximg;

namespace
{
class Emancipacio : public CapaMultibandaTest
{
  protected:
    void TearDown() override
    {
        KxReiniciaDialegsComuns();
        CapaMultibandaTest::TearDown();
    }

    // Separates the files of the bands given from the layer read from `rel`; the boxes take the
    // answers given, in turn.
    int Separa(const std::string &rel, std::vector<uint32_t> bandes, HWND propietari = nullptr,
               bool pregunta = false, std::vector<int> respostes = {}, uint32_t versio = 0)
    {
        LlegeixCapa(rel);
        KxGravadoraBuida();
        for (int r : respostes)
            KxGravadoraResposta(r);
        return EmancipaBandesMultibanda(propietari, &md, Nom(rel).c_str(), static_cast<uint32_t>(bandes.size()),
                                        bandes.data(), versio, pregunta, "Separa");
    }

    static std::string Text(uint16_t n, const std::string &a)
    {
        return FormataMissatge(n, a);
    }
};

const std::vector<std::string> QUATRE = {"b1.img", "b2.img", "b3.img", "b4.img"};
const std::vector<std::string> TRES = {"b1.img", "b2.img", "b3.img"};
const HWND PROPIETARI = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x51));
} // namespace

TEST_F(Emancipacio, ChosenFilesLeaveTheLayerOrDissolveIt)
{
    struct Cas
    {
        const char *nom;
        std::vector<std::string> fitxers;
        std::vector<uint32_t> bandes;
        const char *disc;
        const char *registre;
    } casos[] = {
        {"un de quatre", QUATRE, {1}, "b2I.rel[b2.img] capaI.rel[b1.img b3.img b4.img]", "b1.img b3.img b4.img"},
        {"dos de quatre", QUATRE, {3, 1},
         "b2I.rel[b2.img] b4I.rel[b4.img] capaI.rel[b1.img b3.img]", "b1.img b3.img"},
        // Every file but one: the one not chosen keeps the record and gets its own ".rel".
        {"dissol", TRES, {0, 2}, "b1I.rel[b1.img] b2I.rel[b2.img] b3I.rel[b3.img]", "b2.img"},
        // Every file: the first band's file stays.
        {"tots", TRES, {2, 1, 0}, "b1I.rel[b1.img] b2I.rel[b2.img] b3I.rel[b3.img]", "b1.img"},
        // One file named twice is one choice, which does not dissolve the layer.
        {"repetit", QUATRE, {1, 1, 1}, "b2I.rel[b2.img] capaI.rel[b1.img b3.img b4.img]",
         "b1.img b3.img b4.img"},
    };
    for (const Cas &cas : casos)
    {
        const std::string rel = std::string(cas.nom) + "/capaI.rel";
        Capa(rel, cas.fitxers);
        ASSERT_EQ(0, Separa(rel, cas.bandes)) << cas.nom;
        EXPECT_EQ(cas.disc, Descripcions(cas.nom)) << cas.nom;
        EXPECT_EQ(cas.registre, FitxersRegistre(md)) << cas.nom;
        EXPECT_TRUE(Caixes().empty()) << cas.nom << ::testing::PrintToString(Caixes());
    }
}

TEST_F(Emancipacio, TheRecordThatRemainsIsTheLayerOnDisk)
{
    Capa("c/capaI.rel", QUATRE);
    ASSERT_EQ(0, Separa("c/capaI.rel", {1}));
    METADADES_CAPA *resta = md;
    md = nullptr;
    LlegeixCapa("c/capaI.rel");
    EXPECT_EQ(0, ComparaConjuntBandes(Conj(resta), Conj(md), 0));
    AlliberaMetaDades(resta);

    // The separated file reads as a layer of its own.
    LlegeixCapa("c/b2I.rel");
    EXPECT_EQ("b2.img", FitxersRegistre(md));
    EXPECT_EQ(4, md->DescripcioGeneral.AspectesTecnics.columns);
    EXPECT_STREQ("UTM-31N-ETRS89", md->SistRefHoritzontal.HorizontalSystemIdentifier);
}

TEST_F(Emancipacio, ADissolvedLayerWhoseRelIsTheOwnOneOfTheFileThatStaysKeepsIt)
{
    Capa("c/b1I.rel", TRES);
    ASSERT_EQ(0, Separa("c/b1I.rel", {1, 2}));
    EXPECT_EQ("b1I.rel[b1.img] b2I.rel[b2.img] b3I.rel[b3.img]", Descripcions("c"));
}

TEST_F(Emancipacio, ANameThatIsTheLayersOwnRelGetsACounterOrIsAskedFor)
{
    // Without an owner window the name gets a counter.
    Capa("sense/b2I.rel", QUATRE);
    ASSERT_EQ(0, Separa("sense/b2I.rel", {1}));
    EXPECT_EQ("b20000.I.rel[b2.img] b2I.rel[b1.img b3.img b4.img]", Descripcions("sense"));
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());

    // With one, the user is told and names it.
    Capa("amb/b2I.rel", QUATRE);
    KxGravadoraDialegComu(("file " + Nom("amb/novaI.rel")).c_str());
    ASSERT_EQ(0, Separa("amb/b2I.rel", {1}, PROPIETARI));
    EXPECT_EQ("b2I.rel[b1.img b3.img b4.img] novaI.rel[b2.img]", Descripcions("amb"));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::REL_propi_s_es_capa_multibanda_s, "b2.img", "b2I.rel"), Caixes()[0]);
    ASSERT_EQ(1u, KxGravadoraDialegsComuns().size());
    EXPECT_EQ("save", KxGravadoraDialegsComuns()[0].tipus);

    // Cancelled: the file stays in the layer, which is left as it was.
    Capa("cancel/b2I.rel", QUATRE);
    const auto abans = Fitxers("cancel");
    KxGravadoraDialegComu("cancel");
    ASSERT_EQ(0, Separa("cancel/b2I.rel", {1}, PROPIETARI));
    EXPECT_EQ(abans, Fitxers("cancel"));
    EXPECT_EQ("b1.img b2.img b3.img b4.img", FitxersRegistre(md));
    ASSERT_EQ(2u, Caixes().size());
    EXPECT_EQ(Text(msg_general::No_puc_emancipar_s, Nom("cancel/b2.img")), Caixes()[1]);
    EXPECT_EQ(MB_ICONINFORMATION, KxGravadoraCaixes()[1].estil & 0xF0u);
}

TEST_F(Emancipacio, ARefusedOverwriteStopsWithTheLayerRewrittenWithoutWhatLeft)
{
    // b2 goes first (files are taken from the last chosen), then b3's ".rel" is not overwritten.
    Capa("c/capaI.rel", QUATRE);
    Escriu("c/b3I.rel", "[ALTRA]\nClau=1\n");
    ASSERT_EQ(0, Separa("c/capaI.rel", {2, 1}, nullptr, false, {IDNO}));
    EXPECT_EQ("[ALTRA]\r\nClau=1\r\n", Llegeix("c/b3I.rel"));
    // b3I.rel describes nothing and reads as such; no data file is described twice.
    EXPECT_EQ("b2I.rel[b2.img] b3I.rel[ERROR NoSectionError] capaI.rel[b1.img b3.img b4.img]", Descripcions("c"));
    EXPECT_EQ("b1.img b3.img b4.img", FitxersRegistre(md));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::Sobreescriure_s, Nom("c/b3I.rel")), Caixes()[0]);

    // Agreed: the old file is replaced.
    Capa("d/capaI.rel", QUATRE);
    Escriu("d/b3I.rel", "[ALTRA]\nClau=1\n");
    ASSERT_EQ(0, Separa("d/capaI.rel", {2, 1}, nullptr, false, {IDYES}));
    EXPECT_EQ("b2I.rel[b2.img] b3I.rel[b3.img] capaI.rel[b1.img b4.img]", Descripcions("d"));
}

TEST_F(Emancipacio, QuestionsComeOnlyWhenAsked)
{
    // Cancel at the first question: nothing happens.
    Capa("c/capaI.rel", QUATRE);
    const auto abans = Fitxers("c");
    ASSERT_EQ(0, Separa("c/capaI.rel", {1}, nullptr, true, {IDCANCEL}));
    EXPECT_EQ(abans, Fitxers("c"));
    ASSERT_EQ(1u, KxGravadoraCaixes().size());
    EXPECT_EQ(Msg(msg_general::Emancipar_fitxers_bandes_multibanda), Caixes()[0]);
    EXPECT_EQ(MB_OKCANCEL | MB_ICONINFORMATION, KxGravadoraCaixes()[0].estil);
    EXPECT_EQ("Separa", KxGravadoraCaixes()[0].titol);

    // Dissolving is announced with the number of files; each new layer is offered to the image
    // tool (No by default).
    Capa("d/capaI.rel", TRES);
    ASSERT_EQ(0, Separa("d/capaI.rel", {1, 2}, nullptr, true, {IDOK, IDOK, IDNO, IDNO}));
    EXPECT_EQ("b1I.rel[b1.img] b2I.rel[b2.img] b3I.rel[b3.img]", Descripcions("d"));
    const std::vector<std::string> esperat = {
        Msg(msg_general::Emancipar_fitxers_bandes_multibanda),
        FormataMissatge(msg_general::Capa_multibanda_es_dissol_u, 3u),
        Text(msg_general::Obrir_s_eina_imatges, Nom("d/b3.img")),
        Text(msg_general::Obrir_s_eina_imatges, Nom("d/b2.img")),
    };
    EXPECT_EQ(esperat, Caixes());
    EXPECT_EQ(MB_YESNO | MB_ICONQUESTION, KxGravadoraCaixes()[2].estil);
}

TEST_F(Emancipacio, TheImageToolGetsTheNewRelAsOneArgument)
{
    CarpetaPrograma("programa");
    const fs::path arguments = dir / "arguments.txt";
    std::ofstream(dir / "programa" / PROGRAMA_EINA_IMATGES)
        << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << arguments.string()
        << ".part'\nmv '" << arguments.string() << ".part' '" << arguments.string() << "'\n";
    fs::permissions(dir / "programa" / PROGRAMA_EINA_IMATGES, fs::perms::owner_all);

    Capa("amb blancs/capaI.rel", QUATRE);
    ASSERT_EQ(0, Separa("amb blancs/capaI.rel", {1}, nullptr, true, {IDOK, IDYES}));
    for (int i = 0; i < 200 && !fs::exists(arguments); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Nom("amb blancs/b2I.rel") + "\n", KxLlegeixFitxerProva(arguments));
    EXPECT_EQ(2u, Caixes().size()) << ::testing::PrintToString(Caixes());
}

TEST_F(Emancipacio, AMissingImageToolIsReportedAndTheSeparationGoesOn)
{
    CarpetaPrograma("buit");
    Capa("c/capaI.rel", QUATRE);
    ASSERT_EQ(0, Separa("c/capaI.rel", {1, 3}, nullptr, true, {IDOK, IDYES, IDYES}));
    EXPECT_EQ("b2I.rel[b2.img] b4I.rel[b4.img] capaI.rel[b1.img b3.img]", Descripcions("c"));
    const std::string programa = W(dir / "buit" / PROGRAMA_EINA_IMATGES);
    const std::string error = FormataMissatge(msg_general::Executable_s_invalid_o_inexistent,
                                              programa + " " + Nom("c/b4I.rel")) +
                              "\n" + FormataMissatge(msg_general::Codi_error_d, 2);
    ASSERT_EQ(5u, Caixes().size()) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(error, Caixes()[2]);
    EXPECT_EQ("Separa", KxGravadoraCaixes()[2].titol);
}

TEST_F(Emancipacio, FromTheRelByFileNames)
{
    struct Cas
    {
        const char *nom;
        uint32_t n;
        std::vector<std::string> noms; // in the layer's folder
        const char *disc;
        std::vector<std::string> caixes; // 1701 for these names
    } casos[] = {
        {"un", 1, {"B2.IMG"}, "b2I.rel[b2.img] capaI.rel[b1.img b3.img b4.img]", {}},
        {"absent", 2, {"cap.img", "b3.img"}, "b3I.rel[b3.img] capaI.rel[b1.img b2.img b4.img]", {"cap.img"}},
        {"tots", EMANCIPA_TOTS_FITXERS, {}, "b1I.rel[b1.img] b2I.rel[b2.img] b3I.rel[b3.img] b4I.rel[b4.img]", {}},
        {"cap", 1, {"cap.img"}, "capaI.rel[b1.img b2.img b3.img b4.img]", {"cap.img"}},
    };
    for (const Cas &cas : casos)
    {
        const std::string carpeta = cas.nom;
        Capa(carpeta + "/capaI.rel", QUATRE);
        ReiniciaCacheINI();
        KxGravadoraBuida();
        std::vector<std::string> noms;
        std::vector<const char *> punters;
        for (const std::string &n : cas.noms)
            noms.push_back(Nom(carpeta + "/" + n));
        for (const std::string &n : noms)
            punters.push_back(n.c_str());
        const std::string rel = Nom(carpeta + "/capaI.rel");
        ASSERT_EQ(0, EmancipaBandesRELMultibanda(rel.c_str(), cas.n, punters.empty() ? nullptr : punters.data()))
            << cas.nom;
        EXPECT_EQ(cas.disc, Descripcions(carpeta)) << cas.nom;
        std::vector<std::string> caixes;
        for (const std::string &n : cas.caixes)
            caixes.push_back(FormataMissatge(msg_general::Fitxer_s_no_es_banda_capa_s, Nom(carpeta + "/" + n), rel));
        EXPECT_EQ(caixes, Caixes()) << cas.nom;
    }
}

namespace
{
// A 4 by 2 RGB JPEG made by cjpeg.
void FotoJPEG(const fs::path &dir, const std::string &nom)
{
    const fs::path ppm = dir / (nom + ".ppm");
    fs::create_directories(ppm.parent_path());
    std::ofstream(ppm, std::ios::binary) << "P6\n4 2\n255\n" << std::string(4 * 2 * 3, '\x60');
    int codi = -1;
    KxExecutaOrdreProva({"cjpeg", "-outfile", (dir / nom).string(), ppm.string()}, &codi);
    ASSERT_EQ(0, codi);
    fs::remove(ppm);
}
} // namespace

TEST_F(Emancipacio, AJpegFileLeavesWithAllItsChannels)
{
    // A layer of an RGB JPEG file and an IMG file, each file chosen once whatever its bands.
    struct Cas
    {
        const char *nom;
        uint32_t n;
        std::vector<std::string> noms;
        const char *disc;
    } casos[] = {
        {"tots", EMANCIPA_TOTS_FITXERS, {}, "b1I.rel[b1.img] fotoJ.rel[foto.jpg foto.jpg foto.jpg]"},
        {"foto", 1, {"foto.jpg"}, "b1I.rel[b1.img] fotoJ.rel[foto.jpg foto.jpg foto.jpg]"},
        {"b1", 1, {"b1.img"}, "b1I.rel[b1.img] fotoJ.rel[foto.jpg foto.jpg foto.jpg]"},
    };
    for (const Cas &cas : casos)
    {
        const std::string carpeta = cas.nom;
        FotoJPEG(dir, carpeta + "/foto.jpg");
        Escriu(carpeta + "/b1.img", std::string(8, '\0'));
        Escriu(carpeta + "/capaI.rel",
               "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n"
               "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=4\nrows=2\n"
               "[ATTRIBUTE_DATA]\nTipusCompressio=byte\nIndexsNomsCamps=r,g,b,u\n"
               "NomCamp_r=R\nNomCamp_g=G\nNomCamp_b=B\nNomCamp_u=U\n"
               "[ATTRIBUTE_DATA:R]\nNomFitxer=foto.jpg\ncanal=1\n[ATTRIBUTE_DATA:G]\nNomFitxer=foto.jpg\ncanal=2\n"
               "[ATTRIBUTE_DATA:B]\nNomFitxer=foto.jpg\ncanal=3\n[ATTRIBUTE_DATA:U]\nNomFitxer=b1.img\n");
        ReiniciaCacheINI();
        KxGravadoraBuida();
        std::vector<std::string> noms;
        std::vector<const char *> punters;
        for (const std::string &n : cas.noms)
            noms.push_back(Nom(carpeta + "/" + n));
        for (const std::string &n : noms)
            punters.push_back(n.c_str());
        ASSERT_EQ(0, EmancipaBandesRELMultibanda(Nom(carpeta + "/capaI.rel").c_str(), cas.n,
                                                 punters.empty() ? nullptr : punters.data()))
            << cas.nom << ::testing::PrintToString(Caixes()) << Descripcions(carpeta);
        EXPECT_EQ(cas.disc, Descripcions(carpeta)) << cas.nom;
        EXPECT_TRUE(Caixes().empty()) << cas.nom << ::testing::PrintToString(Caixes());
    }
}

// A JPEG file named for separation whose bands do not include its first channel is not taken for
// a file of the layer: it is reported and the layer stays as it was.
TEST_F(Emancipacio, AJpegFileWithoutItsFirstChannelIsNoFileOfTheLayer)
{
    FotoJPEG(dir, "j/foto.jpg");
    Escriu("j/b1.img", std::string(8, '\0'));
    Escriu("j/capaI.rel", "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n"
                          "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=4\nrows=2\n"
                          "[ATTRIBUTE_DATA]\nTipusCompressio=byte\nIndexsNomsCamps=g,b,u\n"
                          "NomCamp_g=G\nNomCamp_b=B\nNomCamp_u=U\n"
                          "[ATTRIBUTE_DATA:G]\nNomFitxer=foto.jpg\ncanal=2\n"
                          "[ATTRIBUTE_DATA:B]\nNomFitxer=foto.jpg\ncanal=3\n[ATTRIBUTE_DATA:U]\nNomFitxer=b1.img\n");
    ReiniciaCacheINI();
    KxGravadoraBuida();
    const auto abans = Fitxers("j");
    const std::string foto = Nom("j/foto.jpg"), rel = Nom("j/capaI.rel");
    const char *noms[] = {foto.c_str()};
    ASSERT_EQ(0, EmancipaBandesRELMultibanda(rel.c_str(), 1, noms));
    EXPECT_EQ(abans, Fitxers("j"));
    EXPECT_EQ(std::vector<std::string>{FormataMissatge(msg_general::Fitxer_s_no_es_banda_capa_s, foto, rel)},
              Caixes());
}

// Separation in the REL 1 layout writes the old documentation only: the separated file and the
// files that remain each get their ".doc", the current ".rel" of the layer is not touched, and the
// record keeps the files that remain.
TEST_F(Emancipacio, TheOldLayoutOnly)
{
    Capa("v1/capaI.rel", TRES);
    const auto abans = Fitxers("v1");
    ASSERT_EQ(0, Separa("v1/capaI.rel", {1}, nullptr, false, {}, 1)) << ::testing::PrintToString(Caixes());
    const auto despres = Fitxers("v1");
    EXPECT_EQ(abans.at("capaI.rel"), despres.at("capaI.rel"));
    for (const char *doc : {"b1.doc", "b2.doc", "b3.doc"})
        EXPECT_EQ(1u, despres.count(doc)) << doc;
    EXPECT_EQ(abans.size() + 3, despres.size());
    EXPECT_EQ("b1.img b3.img", FitxersRegistre(md));
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

TEST_F(Emancipacio, TheCurrentLayoutWithTheOldDocumentation)
{
    VersioCrear("4+doc");
    Capa("c/capaI.rel", QUATRE);
    ASSERT_EQ(0, Separa("c/capaI.rel", {1}));
    EXPECT_EQ("b2I.rel[b2.img] capaI.rel[b1.img b3.img b4.img]", Descripcions("c"));
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

TEST_F(Emancipacio, FromTheRelWrongCalls)
{
    EXPECT_EQ(0, EmancipaBandesRELMultibanda(Nom("cap.rel").c_str(), 0, nullptr));
    EXPECT_TRUE(Caixes().empty());

    EXPECT_EQ(1, EmancipaBandesRELMultibanda(Nom("cap.rel").c_str(), 2, nullptr));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find("ZIVeroro"));

    KxGravadoraBuida();
    EXPECT_EQ(1, EmancipaBandesRELMultibanda(Nom("capI.rel").c_str(), EMANCIPA_TOTS_FITXERS, nullptr));
    ASSERT_FALSE(Caixes().empty());
    EXPECT_EQ(FormataMissatge(msg_general::No_puc_obrir_s, Nom("capI.rel")), Caixes().back());

    // A layer of one file has nothing to separate.
    Capa("u/uI.rel", {"u.img"});
    KxGravadoraBuida();
    const auto abans = Fitxers("u");
    EXPECT_EQ(0, EmancipaBandesRELMultibanda(Nom("u/uI.rel").c_str(), EMANCIPA_TOTS_FITXERS, nullptr));
    EXPECT_EQ(abans, Fitxers("u"));
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
}

TEST_F(Emancipacio, BadBandListsChangeNothing)
{
    Capa("c/capaI.rel", QUATRE);
    const auto abans = Fitxers("c");
    EXPECT_EQ(1, Separa("c/capaI.rel", {4}));
    EXPECT_EQ(1, Separa("c/capaI.rel", {0, 1, 2, 3, 0}));
    EXPECT_EQ(0, Separa("c/capaI.rel", {}));
    LlegeixCapa("c/capaI.rel");
    EXPECT_EQ(1, EmancipaBandesMultibanda(nullptr, &md, Nom("c/capaI.rel").c_str(), 1, nullptr, 0, false, nullptr));
    EXPECT_EQ(1, EmancipaBandesMultibanda(nullptr, nullptr, Nom("c/capaI.rel").c_str(), 0, nullptr, 0, false, nullptr));
    EXPECT_EQ(abans, Fitxers("c"));
    EXPECT_EQ("b1.img b2.img b3.img b4.img", FitxersRegistre(md));
}
