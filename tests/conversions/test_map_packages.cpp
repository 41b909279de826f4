// Packages of maps: a package and a map merged and packed again, checked with unzip and read
// back; a package whose main member is not a map; the private folder left empty.
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "helpers/configparser.h"
#include "helpers/message_fixture.h"
#include "kxz/package_build.h"
#include "conversions/map_packages.h"

#include <gtest/gtest.h>

namespace kxpaquets
{
using kxsuport::ENTORN_PROVA;
using kxsuport::ProvaAmbMissatges;

class PaquetsMapes : public ProvaAmbMissatges
{
  protected:
    PaquetsMapes() : ProvaAmbMissatges(ENTORN_PROVA{"kx_map_pkg_"}) {}
    PARAMETRES_MOSAIC p{};
    std::vector<std::string> noms;
    std::vector<char *> punters;
    std::string sortida;

    void Entrades(const std::vector<std::string> &n, const std::string &out)
    {
        for (const std::string &x : n)
            noms.push_back(Nom(x));
        for (std::string &x : noms)
            punters.push_back(x.data());
        p.NomsEntrada = punters.data();
        p.NEntrades = static_cast<uint32_t>(punters.size());
        sortida = Nom(out);
        p.NomSortida = sortida.c_str();
    }
    // A map with one raster layer whose file holds `contingut`, in its own folder.
    void Mapa(const std::string &carpeta, const std::string &raster, double x0)
    {
        std::filesystem::create_directories(dir / carpeta);
        Escriu(dir / carpeta / raster, "cells of " + raster);
        EscriuTextWindows(dir / carpeta / "mapa.kxm",
                          "[VERSIO]\nVers=2\n[VISTA]\nordre=RASTER_1\n[VISTA_GENERAL]\nMinX=" +
                              std::to_string(x0) + "\nMaxX=" + std::to_string(x0 + 10) +
                              "\nMinY=0\nMaxY=10\n[RASTER_1]\nFitxer=" + raster + "\n");
        ReiniciaCacheINI();
    }
    std::string Llista(const std::string &paquet)
    {
        int codi = -1;
        const std::string s = Executa({"unzip", "-Z1", (dir / paquet).string()}, &codi);
        return codi == 0 ? s : "ERROR";
    }
};

TEST_F(PaquetsMapes, PackageAndMapMergedIntoOnePackage)
{
    if (!TeEina("unzip")) GTEST_SKIP() << "unzip";
    Mapa("a", "ra.img", 0);
    Mapa("b", "rb.img", 5);
    Mapa("c", "rc.img", 500); // outside the area
    ASSERT_EQ(0, CreaPaquetDocument(Nom("a.kxzx").c_str(), Nom("a/mapa.kxm").c_str(), nullptr, 3, nullptr, 5,
                                    6, nullptr, 0x100, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr))
        << ::testing::PrintToString(Caixes());
    ASSERT_NE(std::string::npos, Llista("a.kxzx").find("ra.img"));
    std::filesystem::remove_all(dir / "a");
    Entrades({"a.kxzx", "b/mapa.kxm", "c/mapa.kxm"}, "out.kxzx");
    p.ModeAmbit = 2;
    p.AmbitDemanat = {0, 20, 0, 20};
    ASSERT_EQ(0, ProcessaMapesIPaquets(&p, Nom("tmp").c_str())) << ::testing::PrintToString(Caixes());
    const std::string llista = Llista("out.kxzx");
    EXPECT_NE(std::string::npos, llista.find("ra.img")) << llista;
    EXPECT_NE(std::string::npos, llista.find("rb.img")) << llista;
    EXPECT_EQ(std::string::npos, llista.find("rc.img")) << llista;
    EXPECT_NE(std::string::npos, llista.find("MAP_0000.KXM")) << llista;
    // unpacked again, the map leads to both rasters
    int codi = -1;
    Executa({"unzip", "-q", "-o", (dir / "out.kxzx").string(), "-d", (dir / "x").string()}, &codi);
    ASSERT_EQ(0, codi);
    std::string mapa;
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir / "x"))
        if (e.path().filename() == "MAP_0000.KXM") mapa = e.path().string();
    ASSERT_FALSE(mapa.empty());
    const auto c = kxsuport::ClausConfigparser(dir, mapa);
    EXPECT_EQ("RASTER_1,RASTER_2", c.at("[VISTA]ordre"));
    // nothing of the run is left in the work folder
    std::string resta;
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir / "tmp"))
        resta += e.path().string() + " ";
    EXPECT_EQ("", resta);
    EXPECT_EQ(0, p.AmbitSortida.MinX);
    EXPECT_EQ(15, p.AmbitSortida.MaxX);
}

// An existing package of the caller's name is replaced only when the user agrees: declined, it
// stays byte for byte and nothing is left in the work folder; agreed, or with no questions asked,
// it is replaced.
TEST_F(PaquetsMapes, AnExistingPackageIsReplacedOnlyWhenTheUserAgrees)
{
    Mapa("b", "rb.img", 0);
    Entrades({"b/mapa.kxm"}, "out.kxz");
    p.ModeAmbit = 1;
    const struct
    {
        int resposta;
        uint32_t opcions;
        bool pregunta, substituit;
    } casos[] = {{IDNO, 0, true, false}, {IDYES, 0, true, true}, {IDNO, MOSAIC_NO_PREGUNTIS, false, true}};
    for (const auto &c : casos)
    {
        SCOPED_TRACE(::testing::Message() << c.resposta << " " << c.opcions);
        Escriu(dir / "out.kxz", "an older package");
        KxGravadoraBuida();
        KxGravadoraResposta(c.resposta);
        p.Opcions = c.opcions;
        EXPECT_EQ(c.substituit ? 0 : 1, ProcessaMapesIPaquets(&p, Nom("tmp").c_str()))
            << ::testing::PrintToString(Caixes());
        EXPECT_EQ(c.pregunta,
                  !Caixes().empty() &&
                      Caixes()[0] == FormataMissatge(msg_general::Sobreescriure_s, sortida.c_str()))
            << ::testing::PrintToString(Caixes());
        EXPECT_EQ(!c.substituit, Llegeix(dir / "out.kxz") == "an older package");
        EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp"));
    }
}

TEST_F(PaquetsMapes, WrongInputsAndAMainMemberThatIsNoMap)
{
    Escriu(dir / "doc.txt", "text");
    Mapa("b", "rb.img", 0);
    ASSERT_EQ(0, CreaPaquetDocument(Nom("t.kxzx").c_str(), Nom("doc.txt").c_str(), nullptr, 3, nullptr, 5, 6,
                                    nullptr, 0x100, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr));
    Escriu(dir / "x.tif", "tif");
    Entrades({"x.tif", "t.kxzx", "b/mapa.kxm"}, "out.kxzx");
    p.ModeAmbit = 1;
    EXPECT_EQ(1, ProcessaMapesIPaquets(&p, Nom("tmp").c_str()));
    EXPECT_TRUE(HiHaCaixaQueComenca(FormataMissatge(msg_general::Extensio_fitxer_incorrecta_s, "tif")));
    EXPECT_TRUE(
        HiHaCaixaQueComenca(FormataMissatge(msg_general::Paquet_sense_mapa) + " (" + Nom("t.kxzx") + ")"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.kxzx"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp"));
}
TEST_F(PaquetsMapes, AReceivedMapLeadsOnlyIntoItsOwnPackage)
{
    if (!TeEina("unzip")) GTEST_SKIP() << "unzip";
    // a package made elsewhere whose map names a local file of ours and a file of its own
    Escriu(dir / "secret.img", "not to be passed on");
    std::filesystem::create_directories(dir / "m");
    // RASTER_3 climbs from the map's folder (tmp\KXM...\P0\m) to the secret: its components of
    // dots lose them on the way to the file, so its ".." climb higher than the text shows.
    const std::string punts = "a\\...\\...\\...\\..\\..\\..\\..\\..\\secret.img";
    EscriuTextWindows(dir / "m" / "evil.kxm", "[VERSIO]\nVers=2\n[VISTA]\nordre=RASTER_1,RASTER_2,RASTER_3\n"
                                              "[VISTA_GENERAL]\nMinX=0\nMaxX=10\nMinY=0\nMaxY=10\n"
                                              "[RASTER_1]\nFitxer=" +
                                                  Nom("secret.img") + "\n[RASTER_2]\nFitxer=own.img\n"
                                                  "[RASTER_3]\nFitxer=" + punts + "\n");
    Escriu(dir / "m" / "own.img", "own cells");
    int codi = -1;
    Python("import zipfile, sys\nz = zipfile.ZipFile(sys.argv[1], 'w')\n"
           "z.write(sys.argv[2], 'm/evil.kxm')\nz.write(sys.argv[3], 'm/own.img')\nz.close()\n",
           {(dir / "in.kxzx").string(), (dir / "m" / "evil.kxm").string(), (dir / "m" / "own.img").string()},
           &codi);
    std::filesystem::remove_all(dir / "m");
    ASSERT_EQ(0, codi);
    Entrades({"in.kxzx"}, "out.kxzx");
    p.ModeAmbit = 1;
    ASSERT_EQ(0, ProcessaMapesIPaquets(&p, Nom("tmp").c_str())) << ::testing::PrintToString(Caixes());
    const std::string llista = Llista("out.kxzx");
    EXPECT_EQ(std::string::npos, llista.find("secret.img")) << llista;
    EXPECT_NE(std::string::npos, llista.find("own.img")) << llista;
    EXPECT_TRUE(HiHaCaixaQueComenca(
        FormataMissatge(msg_general::Capa_fora_paquet_s_s, "RASTER_1", Nom("secret.img"))))
        << ::testing::PrintToString(Caixes());
    EXPECT_TRUE(HiHaCaixaQueComenca(FormataMissatge(msg_general::Capa_fora_paquet_s_s, "RASTER_3", punts)))
        << ::testing::PrintToString(Caixes());
}
} // namespace kxpaquets
