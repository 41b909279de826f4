// The files around a conversion: the link ".rel" (golden bytes, keys in order, refusal, a failed
// write leaving the old link), the temporary link, the "ODBCSDO" output folder and its deletion.
#include "helpers/sdo_fixture.h"

#include "helpers/configparser.h"
#include "general/strings.h"
#include "odbc/table_handle.h"
#include "sdo/sdo_output_files.h"

#include "win32/paths.h"

#include <sys/stat.h>

namespace kxsdo
{
namespace
{
// Runs the functions that write, name and delete the files around a conversion, and looks at the
// disk after each call. The functions take Windows paths, built by Nom, while the checks use POSIX
// paths under dir; Posix converts a name that the code under test chose itself. In the tests of
// output names and of the temporary link, the fixture's capa carries the state: one call or the
// test leaves a name in it, and the deleting call works from that name.
fs::path Posix(const std::string &windows)
{
    std::string p;
    EXPECT_TRUE(KxRutaAPosix(windows.c_str(), p)) << windows;
    return p;
}

class SdoOutputFilesTest : public CapaSdoTest
{
};

TEST_F(SdoOutputFilesTest, LinkEqualsTheGoldenFileWithItsKeysInOrder)
{
    fs::create_directories(dir / "capes");
    const std::string rel = Nom("capes/vies.rel");
    ASSERT_EQ(0, DesaRELCapaSDO(rel.c_str(), Nom("capes/font.dsn").c_str(), "KX.VIES", 0));
    EXPECT_EQ(Llegeix(fs::path(KX_TEST_DATA) / "sdo" / "link_golden.rel"), Llegeix(dir / "capes" / "vies.rel"));
    // The script prints each value with repr, so an empty one shows as '' and a stray blank would
    // be seen; the lines follow the order of the file.
    const std::string ordre = kxsuport::ConsultaConfigparser(
        dir, dir / "capes" / "vies.rel",
        "for s in c.sections():\n    for k in c[s]:\n        print(s, k, repr(c[s][k]))\n", true);
    EXPECT_EQ("VERSIO VersMetaDades '5'\nVERSIO SubVersMetaDades '0'\nVERSIO Vers '5'\nVERSIO SubVers '0'\n"
              "METADADES hierarchyLevelName '##CapaFullDeGeoDatabase##'\n"
              "TAULA_PRINCIPAL via 'ODBC_SDO'\nTAULA_PRINCIPAL NomFitxer 'font.dsn'\n"
              "TAULA_PRINCIPAL Taula 'KX.VIES'\nTAULA_PRINCIPAL AssociatRel ''\n"
              "TAULA_PRINCIPAL TipusRelacio 'RELACIO_1_N'\nTAULA_PRINCIPAL IdEntitat ''\n"
              "COLOR_TEXT Simb_Vers '4'\nCOLOR_TEXT Simb_SubVers '10'\n",
              ordre);
    // A data source in another folder of the same drive is named relative to the link.
    fs::create_directories(dir / "fonts");
    // With 0 as last argument the existing link is replaced without a question. The link lies in
    // capes and the source in fonts, so the stored name climbs one folder: ..\fonts\altra.dsn.
    ASSERT_EQ(0, DesaRELCapaSDO(rel.c_str(), Nom("fonts/altra.dsn").c_str(), "SELECT * FROM T", 0));
    auto claus = kxsuport::ClausConfigparser(dir, dir / "capes" / "vies.rel");
    EXPECT_EQ("..\\fonts\\altra.dsn", claus["[TAULA_PRINCIPAL]NomFitxer"]);
    EXPECT_EQ("SELECT * FROM T", claus["[TAULA_PRINCIPAL]Taula"]);
    // Vers belongs to the section VERSIO, so looking it up under METADADES gives an empty text.
    EXPECT_EQ("", claus["[METADADES]Vers"]);
}

TEST_F(SdoOutputFilesTest, RefusedOrFailedLinkLeavesTheOldOne)
{
    fs::create_directories(dir / "capes");
    const std::string rel = Nom("capes/vies.rel");
    Escriu(dir / "capes" / "vies.rel", "antic\r\n");
    // The answer is set before the call because a last argument of 1 asks before replacing an
    // existing link; No gives 1 and keeps the old bytes.
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(1, DesaRELCapaSDO(rel.c_str(), "font.dsn", "VIES", 1));
    EXPECT_EQ("antic\r\n", Llegeix(dir / "capes" / "vies.rel"));
    // A folder without write rights: message 40, the old link as it was, nothing beside it.
    if (geteuid() != 0)
    {
        // Mode 0555 takes away the right to create files here. Root is not bound by it, hence the
        // check of the user above.
        chmod((dir / "capes").c_str(), 0555);
        EXPECT_EQ(1, DesaRELCapaSDO(rel.c_str(), "font.dsn", "VIES", 0));
        // Rights come back at once, since the last save of this test writes into the same folder.
        chmod((dir / "capes").c_str(), 0755);
        EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Error_escriptura_s_Disc_ple).substr(0, 10)))
            << ::testing::PrintToString(Caixes());
        EXPECT_EQ("antic\r\n", Llegeix(dir / "capes" / "vies.rel"));
        // The one entry is vies.rel itself; a temporary file left by the failed write would make
        // it two.
        EXPECT_EQ(1, std::distance(fs::directory_iterator(dir / "capes"), fs::directory_iterator()));
    }
    // A folder that does not exist: message 40 naming the link, nothing written.
    const std::string absent = Nom("no_hi_es/vies.rel");
    EXPECT_EQ(1, DesaRELCapaSDO(absent.c_str(), "font.dsn", "VIES", 0));
    EXPECT_TRUE(HiHaCaixa(FormataMissatge(msg_general::Error_escriptura_s_Disc_ple, absent)))
        << ::testing::PrintToString(Caixes());
    EXPECT_FALSE(fs::exists(dir / "no_hi_es"));
    KxGravadoraResposta(IDYES);
    EXPECT_EQ(0, DesaRELCapaSDO(rel.c_str(), "font.dsn", "VIES", 1));
    EXPECT_EQ("ODBC_SDO", kxsuport::ClausConfigparser(dir, dir / "capes" / "vies.rel")["[TAULA_PRINCIPAL]via"]);
}

TEST_F(SdoOutputFilesTest, BlankOutputNameGetsAFolderOfItsOwnThatDeletionRemoves)
{
    for (const char *ext : {".pnt", ".arc", ".pol"})
    {
        SCOPED_TRACE(ext);
        // The same capa serves the three rounds, so the name is blanked each time to ask for a new
        // folder.
        capa.NomFitxerSortida[0] = '\0';
        // Here 1 means success and 0 refusal, the reverse of DesaRELCapaSDO.
        ASSERT_EQ(1, PreparaNomSortidaSDO(&capa, ext));
        const std::string nom = capa.NomFitxerSortida;
        const std::string fitxer = nom.substr(nom.find_last_of('\\') + 1);
        const std::string carpeta = nom.substr(0, nom.find_last_of('\\'));
        // The extension is wrapped in std::string so that the texts are compared and not the
        // pointers.
        EXPECT_EQ(std::string(ext) == ".pnt" ? "punts.pnt" : std::string(ext) == ".arc" ? "arcs.arc" : "poligons.pol",
                  fitxer);
        EXPECT_NE(std::string::npos, carpeta.find("ODBCSDO"));
        const fs::path posix = Posix(carpeta);
        // The folder must exist as soon as the name is prepared, before any layer file is written.
        ASSERT_TRUE(fs::is_directory(posix));
        // The layer's files, then the folder, go.
        Escriu(Posix(nom), "x");
        EXPECT_EQ(0, EsborraFitxersCapaSDO(&capa));
        EXPECT_FALSE(fs::exists(posix));
    }
    // A name keeps its folder and takes the extension; a folder holding other files stays.
    fs::create_directories(dir / "sortida");
    Escriu(dir / "sortida" / "altre.txt", "x");
    // The name goes in without an extension, so vies becomes vies.arc in the same folder.
    CopiaCadenaLimitada(capa.NomFitxerSortida, Nom("sortida/vies").c_str(), sizeof capa.NomFitxerSortida);
    ASSERT_EQ(1, PreparaNomSortidaSDO(&capa, ".arc"));
    EXPECT_EQ(Nom("sortida/vies.arc"), capa.NomFitxerSortida);
    // The result is -1 and not the 0 of the rounds above: altre.txt is no file of the layer and
    // must survive.
    EXPECT_EQ(-1, EsborraFitxersCapaSDO(&capa));
    EXPECT_TRUE(fs::exists(dir / "sortida" / "altre.txt"));
    // An extension outside the three of the loop, or none at all, is refused with 0.
    EXPECT_EQ(0, PreparaNomSortidaSDO(&capa, ".txt"));
    EXPECT_EQ(0, PreparaNomSortidaSDO(&capa, nullptr));
    EXPECT_EQ(0u, FitxersTemporals());
}

TEST_F(SdoOutputFilesTest, TemporaryLinkIsDeletedAndForgotten)
{
    const std::string rel = Nom("SdoRelTmp1.rel");
    ASSERT_EQ(0, DesaRELCapaSDO(rel.c_str(), "font.dsn", "VIES", 0));
    CopiaCadenaLimitada(capa.NomRel, rel.c_str(), sizeof capa.NomRel);
    capa.FitxerTemporal = 1;
    EsborraRELTemporalSDO(&capa);
    EXPECT_FALSE(fs::exists(dir / "SdoRelTmp1.rel"));
    EXPECT_STREQ("", capa.NomRel);
    // Only the name is emptied; the flag set above keeps its value after the deletion.
    EXPECT_EQ(1, capa.FitxerTemporal);
}
} // namespace
} // namespace kxsdo
