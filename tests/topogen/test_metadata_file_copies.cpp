// Copies of ".rel" files with their file references rebased into another folder, the copy of the
// sections that do not describe the table, and a raster band copied with a ".rel" of its own.
#include "topogen_fixture.h"

#include "dbf/table_handle_types.h"
#include "helpers/configparser.h"

#include "general/ini_cache.h"
#include "general/message_format.h"
#include "img/band_set_operations.h"
#include "img/raster_bands.h"
#include "messages/general.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/rel_creation_parameters.h"
#include "topogen/metadata_file_copies.h"

#include <cstring>

namespace kxtopogen
{
namespace
{
// A raster layer of two bands, one a file.
const char CAPA_BANDES[] =
    "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=5\r\nSubVersMetaDades=0\r\n"
    "[METADADES]\r\nFileIdentifier=capa_00001\r\n"
    "[OVERVIEW:ASPECTES_TECNICS]\r\ncolumns=4\r\nrows=2\r\n"
    "[EXTENT]\r\nMinX=0\r\nMaxX=4\r\nMinY=0\r\nMaxY=2\r\n"
    "[ATTRIBUTE_DATA]\r\nTipusCompressio=byte\r\nIndexsNomsCamps=1,2\r\nNomCamp_1=a\r\n"
    "NomCamp_2=b\r\n[ATTRIBUTE_DATA:a]\r\nNomFitxer=a.img\r\n[ATTRIBUTE_DATA:b]\r\n"
    "NomFitxer=b.img\r\n";

class CopiesRelTest : public GeneracioTest
{
  protected:
    void SetUp() override
    {
        GeneracioTest::SetUp();
        fs::create_directories(dir / "font" / "pal");
        fs::create_directories(dir / "nova");
    }
    void TearDown() override
    {
        // The cache and the creation parameters outlive a test, so they are reset here to keep one
        // test's files and settings from reaching the next.
        ReiniciaCacheINI();
        ReiniciaParametresCreacioREL();
        GeneracioTest::TearDown();
    }
};

// Checks which references are rebased in the old layout, and that a copy that fails leaves the
// target file as it was.
TEST_F(CopiesRelTest, Rel1CopyIntoAnotherFolder)
{
    VersioNous(1);
    // The keys look alike on purpose. Section and exact spelling decide: NomFitxer in PRINCIPAL is
    // rebased, but nomfitxer and NomFitxerX in COLOR_TEXT are not, and Altre keeps the very path
    // that is rebased under Paleta. The absolute path in TaulaSimbols comes out relative to the
    // new folder.
    Escriu(dir / "font" / "capaP.rel",
           "; made by hand\r\n[PRINCIPAL]\r\nIdGrafic=ID_GRAFIC\r\nNomFitxer=capa.dbf\r\n"
           "[COLOR_TEXT]\r\nPaleta=pal\\gris.pal\r\nnomfitxer=capa.dbf\r\n"
           "NomFitxerX=capa.dbf\r\nTaulaSimbols=" +
               Nom("font/simb.dbf") + "\r\nAltre=pal\\gris.pal\r\n");
    const std::string font = Nom("font/capaP.rel"), nou = Nom("nova/copiaP.rel");
    // An existing target with other content, so that the comparison below also proves it is
    // replaced.
    Escriu(dir / "nova" / "copiaP.rel", "old");
    ASSERT_EQ(0, CopiaRELRebasant(nou.c_str(), font.c_str(), 0));
    EXPECT_EQ(
        kxsuport::AmbCRLF("; made by hand\n[PRINCIPAL]\nIdGrafic=ID_GRAFIC\nNomFitxer=..\\font\\capa.dbf\n"
                          "[COLOR_TEXT]\nPaleta=..\\font\\pal\\gris.pal\nnomfitxer=capa.dbf\n"
                          "NomFitxerX=capa.dbf\nTaulaSimbols=..\\font\\simb.dbf\nAltre=pal\\gris.pal\n"),
        Llegeix(dir / "nova" / "copiaP.rel"));
    EXPECT_TRUE(Caixes().empty());

    // A source that is not there: message 3, and the earlier copy stays whole.
    EXPECT_EQ(1, CopiaRELRebasant(nou.c_str(), Nom("font/capaA.rel").c_str(), 0));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::No_puc_obrir_s, Nom("font/capaA.rel")), Caixes()[0]);
    // This key exists only in the first, successful copy, so finding it shows that the failed call
    // neither emptied nor replaced the file.
    EXPECT_NE(std::string::npos, Llegeix(dir / "nova" / "copiaP.rel").find("TaulaSimbols="));

    // A reference longer than any path: refused with message 51, nothing written past a buffer,
    // and the earlier copy stays whole.
    Escriu(dir / "font" / "capaA.rel", "[COLOR]\r\nFitxerSimbol=" + std::string(400, 'x') + ".bmp\r\n");
    EXPECT_EQ(1, CopiaRELRebasant(nou.c_str(), Nom("font/capaA.rel").c_str(), 0));
    ASSERT_EQ(2u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::No_puc_crear_s, nou), Caixes()[1]);
    EXPECT_NE(std::string::npos, Llegeix(dir / "nova" / "copiaP.rel").find("TaulaSimbols="));
    // The copy has to be the only entry in the folder, so a failed call may not leave a partial or
    // temporary file beside it.
    for (const auto &e : fs::directory_iterator(dir / "nova"))
        EXPECT_EQ("copiaP.rel", e.path().filename().string());
}

// With version 4 chosen for new files, the copy must itself be recognised as the version 4 layout,
// and the band's bare a.img must become a path back to the source folder.
TEST_F(CopiesRelTest, CurrentLayoutCopyGoesThroughTheMetadataRecord)
{
    VersioNous(4);
    Escriu(dir / "font" / "bI.rel", CAPA_BANDES);
    // Four columns by two rows of one byte each, which is the size the metadata declares.
    Escriu(dir / "font" / "a.img", std::string(8, 'a'));
    Escriu(dir / "font" / "b.img", std::string(8, 'b'));
    const std::string font = Nom("font/bI.rel"), nou = Nom("nova/copiaI.rel");
    ASSERT_EQ(0, CopiaRELRebasant(nou.c_str(), font.c_str(), 1)) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(1, EsREL4(nou.c_str()));
    ReiniciaCacheINI();
    std::map<std::string, std::string> claus = kxsuport::ClausConfigparser(dir, dir / "nova" / "copiaI.rel");
    EXPECT_EQ("..\\font\\a.img", claus["[ATTRIBUTE_DATA:a]NomFitxer"]);
}

// Keys before the first section and the sections PRINCIPAL, ASSOCIAT and GEOMETRIA_I_TOPOLOGIA are
// left out; COLOR_TEXT and ALTRES are copied with their references rebased. The quotes and blanks
// around the value of Serie_1 disappear, while x=1, which is no reference, passes unchanged.
TEST_F(CopiesRelTest, SectionsThatDoNotDescribeTheTable)
{
    Escriu(
        dir / "font" / "capaP.rel",
        "NomFitxer=before.dbf\r\n[PRINCIPAL]\r\nNomFitxer=capa.dbf\r\n[COLOR_TEXT]\r\nSerie_1= "
        "\"pal\\s.txt\" \r\n"
        "Paleta=gris.pal\r\n[ASSOCIAT]\r\nNomFitxer=a.dbf\r\n[GEOMETRIA_I_TOPOLOGIA]\r\nNomCampArea=AREA\r\n"
        "[ALTRES]\r\nFitxerSimbol=simb.bmp\r\nx=1\r\n");
    const std::string sortida = Nom("nova/copiaP.rel");
    // The caller opens and closes the stream. Binary mode keeps the line ends exactly as the
    // function writes them, which the comparison below needs.
    FILE *f = fopen((dir / "nova" / "copiaP.rel").c_str(), "wb");
    ASSERT_NE(nullptr, f);
    // The path goes along with the stream because references are rebased against the folder of the
    // target, which a FILE pointer does not give.
    EXPECT_EQ(0, CopiaSeccionsRELRebasant(f, sortida.c_str(), Nom("font/capaP.rel").c_str()));
    fclose(f);
    EXPECT_EQ("\n[COLOR_TEXT]\nSerie_1=..\\font\\pal\\s.txt\nPaleta=..\\font\\gris.pal\n"
              "\n[ALTRES]\nFitxerSimbol=..\\font\\simb.bmp\nx=1\n",
              Llegeix(dir / "nova" / "copiaP.rel"));

    // The source missing: a failure the caller sees.
    f = fopen((dir / "nova" / "buit.rel").c_str(), "wb");
    EXPECT_EQ(1, CopiaSeccionsRELRebasant(f, Nom("nova/buit.rel").c_str(), Nom("font/capaA.rel").c_str()));
    fclose(f);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::No_puc_obrir_s, Nom("font/capaA.rel")), Caixes()[0]);
}

// Copies the second band of a two-band layer and reads the result back through the metadata
// reader, expecting a layer of one band that refers to the new file.
TEST_F(CopiesRelTest, RasterBandCopiedWithItsOwnRel)
{
    VersioNous(4);
    Escriu(dir / "font" / "bI.rel", CAPA_BANDES);
    Escriu(dir / "font" / "a.img", std::string(8, 'a'));
    Escriu(dir / "font" / "b.img", std::string(8, 'b'));
    // The reference-system tables of the suite are those of the program folder.
    free(DIRECTORI_PROGRAMA);
    // The global owns heap memory: the old string is freed first, and the new one comes from
    // strdup so that it can later be freed in the same way. The folder ends in a backslash.
    DIRECTORI_PROGRAMA = strdup((W(KX_DATA_DIR) + "\\").c_str());
    const std::string nou = Nom("nova/c.img");
    ASSERT_EQ(0, CopiaBandaRasterAmbREL(nou.c_str(), Nom("font/b.img").c_str(), 1));
    ASSERT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(std::string(8, 'b'), Llegeix(dir / "nova" / "c.img"));
    // Drops what was cached during the copy, so that the metadata below is read from the files on
    // disk.
    ReiniciaCacheINI();
    METADADES_CAPA *md = nullptr;
    // The result is a set of bits and only the one for unusable metadata is tested here; other
    // bits may be set without failing the test.
    ASSERT_EQ(0u, LlegeixMetaDades(nou.c_str(), &md, nullptr, 0) & MD_LLEGIDA_NO_USABLE);
    ASSERT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    // The type has to be confirmed before the cast below, since the table pointer itself does not
    // tell what it points to.
    ASSERT_EQ(TAULA_BD_BANDES, md->TaulaBD.tipus);
    const CONJUNT_BANDES *c = static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula);
    EXPECT_EQ(1u, c->n_bandes);
    // Index 0 means that the only band is found under the name of the copied file, not under
    // b.img.
    EXPECT_EQ(0, CercaBandaPerFitxer(c, nou.c_str(), 0));
    AlliberaMetaDades(md);

    // A file whose metadata cannot be read: the data file alone is copied, after the reader's message.
    Escriu(dir / "font" / "z.img", std::string(8, 'z'));
    // Unreadable metadata is not a failure of the copy: the call still returns 0, the eight bytes
    // arrive, and no .rel is made for the new file.
    EXPECT_EQ(0, CopiaBandaRasterAmbREL(Nom("nova/z.img").c_str(), Nom("font/z.img").c_str(), 1));
    EXPECT_EQ(std::string(8, 'z'), Llegeix(dir / "nova" / "z.img"));
    EXPECT_FALSE(fs::exists(dir / "nova" / "zI.rel"));
}
} // namespace
} // namespace kxtopogen
