// The comment lines that carry a record's lineage into an old documentation record, the topology
// parameter lines, and the world file of an image band written from its metadata (read back by
// gdalinfo).
#include "rel/metadata_reader_fixture.h"

#include "docrel/doc_from_metadata.h"
#include "docrel/doc_comments_lineage.h"
#include "docrel/doc_topology_lines.h"
#include "docrel/lineage.h"
#include "messages/general.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace kxrel
{
namespace
{
// Splits at line feeds. A null comment gives an empty list, and the newline that ends the last
// record does not add an empty item, so the size is the number of records.
std::vector<std::string> Linies(const char *comentari)
{
    std::vector<std::string> linies;
    std::istringstream s(comentari ? comentari : "");
    for (std::string l; std::getline(s, l);)
        linies.push_back(l);
    return linies;
}

const std::string PREFIX = "comment     : ";

class ComentarisLlinatgeTest : public LectorMDTest
{
  protected:
    // The lineage is built by hand in C memory. AlliberaLlinatge releases it in TearDown, so the
    // helpers below use realloc and strdup, not new.
    LLINATGE llinatge{};
    // Owned by the fixture and released with free. The function under test receives its address
    // and may replace the pointer.
    char *comentari = nullptr;

    void TearDown() override
    {
        AlliberaLlinatge(&llinatge);
        free(comentari);
        LectorMDTest::TearDown();
    }
    // Appends a process and returns a reference into the array. The next call may move that array,
    // so tolerances have to be added to a process before another one is appended.
    PROCES_LLINATGE &Afegeix(const char *historia, int16_t any_inici, int16_t any_fi = 0)
    {
        NIVELL_LLINATGE &n = llinatge.nivell;
        n.proces = static_cast<PROCES_LLINATGE *>(realloc(n.proces, (n.nProcessos + 1) * sizeof(PROCES_LLINATGE)));
        PROCES_LLINATGE &p = n.proces[n.nProcessos++];
        // Memory from realloc is not initialised. Zeroing gives a tolerance count of 0 and a null
        // pointer, which the first realloc in Tolerancia needs.
        memset(&p, 0, sizeof p);
        p.history = historia ? strdup(historia) : nullptr;
        p.date.inici.any = any_inici;
        // The start is 5 March of the year given, so 2024 is written as 20240305. Month and day
        // are set even when the year is 0.
        p.date.inici.mes = 3;
        p.date.inici.dia = 5;
        p.date.fi.any = any_fi;
        // Without an end year the end date stays entirely zero; with 2025 it is 1 June 2025.
        p.date.fi.mes = any_fi ? 6 : 0;
        p.date.fi.dia = any_fi ? 1 : 0;
        return p;
    }
    static void Tolerancia(PROCES_LLINATGE &p, const char *nom, double valor)
    {
        p.tolerancia =
            static_cast<TOLERANCIA_PROCES *>(realloc(p.tolerancia, (p.nTolerancies + 1) * sizeof(TOLERANCIA_PROCES)));
        TOLERANCIA_PROCES &t = p.tolerancia[p.nTolerancies++];
        memset(&t, 0, sizeof t);
        // The name has to fit the fixed array of the tolerance, as its length is not checked.
        strcpy(t.nom, nom);
        t.valor = valor;
    }
    // The label right-aligned so that its colon is the 40th character.
    static std::string Parametre(uint16_t missatge, const char *valor)
    {
        std::string etiqueta = Msg(missatge);
        // The message text has no colon of its own here. A label of 8 characters gets 31 blanks,
        // so that blanks and label fill 39 characters and the colon comes next. A label longer
        // than 39 would wrap the unsigned count.
        return PREFIX + std::string(39 - etiqueta.size(), ' ') + etiqueta + ": " + valor;
    }
};

TEST_F(ComentarisLlinatgeTest, TextLinesThenDatedProcessesWithTheirParameters)
{
    Afegeix(nullptr, 2020);                       // no history: nothing
    PROCES_LLINATGE &linarc = Afegeix("LINARC.EXE rius.arc 0.5", 2024);
    // Tolerance names are matched without regard to case: this entry and the later "precision" are
    // one parameter and give a single line, with 0.250000.
    Tolerancia(linarc, "PRECISION", 0.5);
    Tolerancia(linarc, "Dangle", 2);
    Tolerancia(linarc, "precision", 0.25); // the later one counts
    Afegeix("UNKNOWN.EXE", 9999);               // unknown date: nothing
    Afegeix("VECPNT.EXE a b", 0, 2025);         // only an end date
    // Both "\r\n" and "\n" end a line of the text, and the empty line between them is kept as a
    // record without a value.
    ASSERT_EQ(0, AfegeixComentarisLlinatgeDoc(&comentari, "first line\r\n\nthird", &llinatge));
    // The parameters come before the command they belong to, as in the files of the old topology
    // programs. The process has no time set, so its heading shows the date alone.
    std::vector<std::string> esperat = {
        PREFIX + "first line",
        PREFIX,
        PREFIX + "third",
        PREFIX + Msg(msg_general::El_programa_ha_usat) + ":",
        Parametre(msg_general::Precisio, "0.250000"),
        Parametre(msg_general::Longitud_dangle, "2.000000"),
        PREFIX + Msg(msg_general::Comanda) + " 20240305 :",
        PREFIX + "   -> LINARC.EXE rius.arc 0.5",
    };
    std::vector<std::string> linies = Linies(comentari);
    // This has to be fatal, because the range built in the next check would otherwise run past the
    // end of a shorter list.
    ASSERT_GE(linies.size(), esperat.size()) << comentari;
    EXPECT_EQ(esperat, std::vector<std::string>(linies.begin(), linies.begin() + esperat.size())) << comentari;
    // A process dated only by its end has an empty start: the date text is blank and no line
    // is written for it.
    EXPECT_EQ(esperat.size(), linies.size()) << comentari;
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ComentarisLlinatgeTest, LongHistoriesAndLongTextLinesAreCut)
{
    Afegeix(std::string(300, 'h').c_str(), 2023);
    std::string text = std::string(600, 'x') + "\n" + std::string(100, 'y');
    ASSERT_EQ(0, AfegeixComentarisLlinatgeDoc(&comentari, text.c_str(), &llinatge));
    std::vector<std::string> linies = Linies(comentari);
    // Two pieces of the long line, the line of y, the command heading and the command. There are
    // no parameter lines, as the process has no tolerances.
    ASSERT_EQ(5u, linies.size()) << comentari;
    // 511 characters, then the 89 left: each one a line of the comment, cut as such a line is.
    EXPECT_EQ(PREFIX + std::string(251, 'x') + "...", linies[0]);
    EXPECT_EQ(PREFIX + std::string(89, 'x'), linies[1]);
    EXPECT_EQ(PREFIX + std::string(100, 'y'), linies[2]);
    // A value is cut to 254 characters including the three dots: 6 for the arrow, 245 of the
    // history and 3 dots. For the text line above it is 251 plus 3.
    std::string historia = "   -> " + std::string(245, 'h') + "...";
    EXPECT_EQ(254u, historia.size());
    EXPECT_EQ(PREFIX + historia, linies[4]);
}

TEST_F(ComentarisLlinatgeTest, NothingToAddLeavesTheCommentAlone)
{
    // The string comes from strdup because the function may reallocate it and TearDown releases it
    // with free.
    comentari = strdup("comment     : kept\n");
    ASSERT_EQ(0, AfegeixComentarisLlinatgeDoc(&comentari, nullptr, nullptr));
    EXPECT_STREQ("comment     : kept\n", comentari);
    // An empty history counts as no history, so not even the heading of the command is written.
    Afegeix("", 2024);
    ASSERT_EQ(0, AfegeixComentarisLlinatgeDoc(&comentari, nullptr, &llinatge));
    EXPECT_STREQ("comment     : kept\n", comentari);
}

TEST_F(ComentarisLlinatgeTest, TopologyParameterLinesListThePrecisionAndTheOtherNonzeroValues)
{
    // Starting from null, the function returns a new string, which the fixture releases. The
    // precision is listed even at 0, while the other zero values are left out. 1.5 and 0.125 are
    // exact as floats, so their six decimals are too.
    comentari = AfegeixParametresTopologiaDoc(nullptr, 0, 0, 1.5f, 0, 0.125f, 0);
    ASSERT_NE(nullptr, comentari);
    std::vector<std::string> esperat = {
        PREFIX + Msg(msg_general::El_programa_ha_usat) + ":",
        Parametre(msg_general::Precisio, "0.000000"),
        Parametre(msg_general::Tolerancia_arc_snap, "1.500000"),
        Parametre(msg_general::Tolerancia_node_snap, "0.125000"),
    };
    EXPECT_EQ(esperat, Linies(comentari));
    // The layout the comment reader relies on: colon at 40, blank at 41, value from 42.
    std::string p = Linies(comentari)[2].substr(PREFIX.size());
    EXPECT_EQ(':', p[39]);
    EXPECT_EQ(' ', p[40]);
    EXPECT_EQ("1.500000", p.substr(41));
}

class FitxerMonBandaTest : public LectorMDTest
{
};

TEST_F(FitxerMonBandaTest, TheWorldFileOfTheBandStoredInTheImageIsReadByGdal)
{
    // Starts as a failure code, so a run that does not set it cannot pass for a success.
    int codi = -1;
    KxExecutaOrdreProva({"convert", "-size", "200x100", "xc:gray", "BMP3:" + (dir / "orto.bmp").string()}, &codi);
    ASSERT_EQ(0, codi);
    // The record is tied to the image by its name, ortoB.rel beside orto.bmp, and by the band's
    // NomFitxer. The extent is 1000 by 500 units over 200 by 100 pixels, which makes square pixels
    // of 5 units.
    EscriuRel("ortoB.rel", Versio() + "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=200\nrows=100\n"
                                      "[EXTENT]\nMinX=400000\nMaxX=401000\nMinY=4600000\nMaxY=4600500\n"
                                      "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\n"
                                      "HorizontalSystemIdentifier=UTM-31N-ETRS89\n"
                                      "[ATTRIBUTE_DATA]\nNomFitxer=orto.bmp\nTipusCompressio=byte\n"
                                      "IndexsNomsCamps=1\nNomCamp_1=gris\n");
    // With a null suffix the name comes from the image's own extension: .bmp gives .BPW.
    const char *nom = DesaFitxerMonDeBanda(Nom("orto.bmp").c_str(), nullptr);
    ASSERT_NE(nullptr, nom) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(Nom("orto.BPW"), nom);
    ASSERT_TRUE(fs::exists(dir / "orto.BPW"));
    std::string sortida = KxExecutaOrdreProva({"gdalinfo", (dir / "orto.bmp").string()}, &codi);
    ASSERT_EQ(0, codi) << sortida;
    // GDAL reports the outer corner of the first pixel, while a world file stores its centre. The
    // corner comes out right only if the file holds 400002.5 and 4600497.5, half a pixel inwards.
    EXPECT_NE(std::string::npos, sortida.find("Origin = (400000.000000000000000,4600500.000000000000000)"))
        << sortida;
    // The vertical size is negative because rows run from north to south while Y grows to the
    // north.
    EXPECT_NE(std::string::npos, sortida.find("Pixel Size = (5.000000000000000,-5.000000000000000)")) << sortida;

    // The suffix given names the file.
    nom = DesaFitxerMonDeBanda(Nom("orto.bmp").c_str(), ".wld");
    ASSERT_NE(nullptr, nom);
    EXPECT_EQ(Nom("orto.wld"), nom);
}

TEST_F(FitxerMonBandaTest, NoWorldFileWithoutABandOfThatFile)
{
    // The record and the image both exist, but the only band names another file, so there is no
    // band to take the georeference from.
    EscriuRel("fonsB.rel", Versio() + "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=20\nrows=10\n"
                                      "[ATTRIBUTE_DATA]\nNomFitxer=altre.bmp\nTipusCompressio=byte\n"
                                      "IndexsNomsCamps=1\nNomCamp_1=b\n");
    Toca("fons.bmp");
    EXPECT_EQ(nullptr, DesaFitxerMonDeBanda(Nom("fons.bmp").c_str(), nullptr));
    EXPECT_FALSE(fs::exists(dir / "fons.BPW"));
    // No metadata at all.
    EXPECT_EQ(nullptr, DesaFitxerMonDeBanda(Nom("cap.bmp").c_str(), nullptr));
    EXPECT_FALSE(fs::exists(dir / "cap.BPW"));
}
} // namespace
} // namespace kxrel

namespace kxrel
{
namespace
{
// The lines written for a record's lineage read back by the comment reader of old documentation.
TEST_F(ComentarisLlinatgeTest, TheCommentReaderTakesTheLinesBack)
{
    PROCES_LLINATGE &p = Afegeix("LINARC.EXE rius.arc", 2024);
    // With a local date and time the command heading carries the hour too, and the reader still
    // has to find the date in it.
    p.date.inici.tipus = TIPUS_DH_LOCAL;
    p.date.inici.hora = 10;
    p.date.inici.minut = 30;
    Tolerancia(p, "Precision", 0.5);
    Tolerancia(p, "Dangle", 2);
    ASSERT_EQ(0, AfegeixComentarisLlinatgeDoc(&comentari, "surveyed in spring", &llinatge));

    METADADES_CAPA *md = CreaMetaDades();
    ASSERT_NE(nullptr, md);
    md->DescripcioGeneral.objects = 'A';
    // The tolerance is 0, so the expected process can only come from the logged command: a layer
    // without commands and without a tolerance gets none.
    LlegeixComentarisDoc(md, comentari, 0, "\n", nullptr);
    const NIVELL_LLINATGE &n = md->Qualitat.llinatge.nivell;
    ASSERT_EQ(1u, n.nProcessos) << comentari;
    EXPECT_STREQ("LINARC.EXE rius.arc", n.proces[0].history);
    EXPECT_EQ(2024, n.proces[0].date.inici.any);
    EXPECT_EQ(3, n.proces[0].date.inici.mes);
    EXPECT_EQ(5, n.proces[0].date.inici.dia);
    // A map makes the comparison independent of the order in which the reader stores the
    // tolerances.
    std::map<std::string, double> tolerancies;
    for (uint32_t i = 0; i < n.proces[0].nTolerancies; i++)
        tolerancies[n.proces[0].tolerancia[i].nom] = n.proces[0].tolerancia[i].valor;
    std::map<std::string, double> esperat = {{"Precision", 0.5}, {"Dangle", 2}};
    EXPECT_EQ(esperat, tolerancies) << comentari;
    ASSERT_NE(nullptr, md->DescripcioGeneral.AspectesTecnics.comment.text[0]);
    // Only the presence of the text is required, whatever other lines the reader keeps as
    // comments.
    EXPECT_NE(nullptr, strstr(md->DescripcioGeneral.AspectesTecnics.comment.text[0], "surveyed in spring"));
    AlliberaMetaDades(md);
}
} // namespace
} // namespace kxrel
