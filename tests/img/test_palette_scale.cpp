/*
 * Checks how a raster band's values are mapped onto palette entries, and how the colour and legend
 * settings of one ".rel" are copied into another. The first part builds a record in memory for
 * each row of a table and compares the returned scale and offset. The second part writes small
 * ".rel" files in sibling folders, runs a copy and reads the destination back through Python's
 * configparser, so the result is judged by a reader other than the library. Folders differ on
 * purpose, because palette and series paths are stored relative to the file that holds them.
 * Within a test the steps build on each other: later copies often start from the files that
 * earlier ones left.
 */
#include "img/img_fixture.h"

#include "general/library_state.h"
#include "img/palette_scale.h"
#include "img/raster_bands.h"
#include "img/raster_data_types.h"
#include "messages/general.h"
#include "rel/metadata_record.h"
#include "refsys/refsys_tables.h"
#include "rel/rel_creation_parameters.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace kximg;

class EscalaPaletaTest : public ImgTest
{
};

// A result of 1 means that value * scale + offset gives the palette position; 0 means that the
// value is itself the index, reported as scale 1 and offset 0. Whole-number ranges count both
// ends: -10 to 10 has 21 values, so 1000 colours give 1000/21, and the offset 10 * 1000/21 brings
// -10 to entry 0. Real ranges use the plain difference: 1 to 5 over 10 colours gives 10/4 with
// offset -10/4.
TEST_F(EscalaPaletaTest, BandValuesOntoPaletteEntries)
{
    struct CAS
    {
        // The row's name goes into the failure trace. A minimum above the maximum stands for a
        // band without statistics. A NODATA value outside the range takes one more place, so 0 to
        // 255 with NODATA 300 is spread over 257 values instead of 256, while NODATA 255 is
        // already counted and changes nothing.
        const char *nom;
        int8_t tipus;
        double minim, maxim;
        bool te_nodata;
        double nodata;
        uint32_t colors;
        int resultat;
        double escala, desplacament;
    } casos[] = {
        {"byte 0-255, 256 colours", 1, 0, 255, false, 0, 256, 0, 1, 0},
        {"byte 0-255, 16 colours", 1, 0, 255, false, 0, 16, 1, 16.0 / 256, 0},
        {"real 0-1, 100 colours", 4, 0, 1, false, 0, 100, 1, 100, 0},
        {"NODATA inside the range", 1, 0, 255, true, 255, 256, 0, 1, 0},
        {"NODATA outside the range", 1, 0, 255, true, 300, 256, 1, 256.0 / 257, 0},
        {"negative minimum", 2, -10, 10, false, 0, 1000, 1, 1000.0 / 21, 10 * 1000.0 / 21},
        {"no statistics", 1, 2.9e+301, -2.9e+301, false, 0, 256, 0, 1, 0},
        {"maximum above the colours", 5, 0, 300, false, 0, 256, 1, 256.0 / 301, 0},
        {"double band, indexed like whole numbers", 8, 1, 5, false, 0, 10, 0, 1, 0},
        {"real band, shifted", -4, 1, 5, false, 0, 10, 1, 10.0 / 4, -10.0 / 4},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        METADADES_CAPA *md = CreaMetaDades();
        ASSERT_NE(nullptr, md);
        CONJUNT_BANDES *conjunt = CreaTaulaBDBandes(&md->TaulaBD);
        ASSERT_NE(nullptr, conjunt);
        // Two bands are made and only the second is filled in, so a calculation that looked at
        // band 0 instead of the index asked for would not give the expected figures. Index 2 is
        // then the first one past the end.
        conjunt->bandes = CreaBandes(2);
        ASSERT_NE(nullptr, conjunt->bandes);
        conjunt->n_bandes = 2;
        BANDA_RASTER &b = conjunt->bandes[1];
        b.TipusCompressio = Tipus(c.tipus);
        ASSERT_NE(nullptr, b.TipusCompressio);
        b.estadistiques.minim = c.minim;
        b.estadistiques.maxim = c.maxim;
        b.TeNODATA = c.te_nodata ? 1 : 0;
        b.ValorNODATA = c.nodata;
        // No row expects -1 for either figure, so the rows with result 0 also prove that the
        // function writes 1 and 0 itself instead of leaving the caller's variables alone.
        double escala = -1, desplacament = -1;
        EXPECT_EQ(c.resultat, CalculaEscalaPaletaBanda(&escala, &desplacament, md, 1, c.colors));
        EXPECT_DOUBLE_EQ(c.escala, escala);
        EXPECT_DOUBLE_EQ(c.desplacament, desplacament);
        // A band that the record does not hold indexes directly.
        EXPECT_EQ(0, CalculaEscalaPaletaBanda(&escala, &desplacament, md, 2, c.colors));
        AlliberaMetaDades(md);
    }
    double escala, desplacament;
    // Without a record the answer is still direct indexing, not an error. Only the return value is
    // looked at here.
    EXPECT_EQ(0, CalculaEscalaPaletaBanda(&escala, &desplacament, nullptr, 0, 10));
}

// Each test writes its own files, and the two helpers below report what a ".rel" holds after the
// copy.
class SimbolitzacioTest : public ImgTest
{
  protected:
    // A key of a ".rel" as Python's configparser reads it; "<absent>" when missing.
    std::string Clau(const std::string &rel, const std::string &seccio, const std::string &clau)
    {
        // The raw parser does no interpolation, so a "%" in a value is harmless, and strict=False
        // accepts repeated sections and keys. Setting optionxform to str keeps the case of the key
        // names, which configparser would otherwise turn to lower case. The path goes in a raw
        // Python string because of its backslashes.
        std::string s = Python("import configparser\n"
                               "c = configparser.RawConfigParser(strict=False)\n"
                               "c.optionxform = str\n"
                               "c.read(r'" +
                               (dir / rel).string() +
                               "', encoding='cp1252')\n"
                               "print(c.get('" +
                               seccio + "', '" + clau + "', fallback='<absent>'))\n");
        // Python's print ends the value with a line break, which would spoil the comparison with
        // the expected text.
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        return s;
    }
    bool Seccio(const std::string &rel, const std::string &seccio)
    {
        // Section names keep their case in configparser, so optionxform is not needed here.
        return Python("import configparser\n"
                      "c = configparser.RawConfigParser(strict=False)\n"
                      "c.read(r'" +
                      (dir / rel).string() +
                      "', encoding='cp1252')\n"
                      "print(c.has_section('" +
                      seccio + "'))\n") == "True\n";
    }
};

TEST_F(SimbolitzacioTest, PaletteKeyRebasedOrKept)
{
    // The blanks around the path must not reach the destination. The path is relative to folder a,
    // so seen from folder b it becomes "..\a\pal\terreny.dbf".
    Escriu("a/capaI.rel", "[COLOR_TEXT]\nColor_Paleta= pal\\terreny.dbf \nColor_Altre=1\n");
    Escriu("b/copiaI.rel", "[COLOR_TEXT]\nColor_Paleta=vella.dbf\n");
    ASSERT_EQ(0, CopiaPaletaREL(Nom("b/copiaI.rel").c_str(), Nom("a/capaI.rel").c_str()));
    EXPECT_EQ("..\\a\\pal\\terreny.dbf", Clau("b/copiaI.rel", "COLOR_TEXT", "Color_Paleta"));
    // Neither file had these two version keys: the copy writes them together with the palette.
    EXPECT_EQ("4", Clau("b/copiaI.rel", "COLOR_TEXT", "Simb_Vers"));
    EXPECT_EQ("10", Clau("b/copiaI.rel", "COLOR_TEXT", "Simb_SubVers"));
    EXPECT_EQ("<absent>", Clau("b/copiaI.rel", "COLOR_TEXT", "Color_Altre")) << "only the palette key";

    // "<Automatic>" and a data file's name resolved to its ".rel".
    Escriu("a/autoI.rel", "[COLOR_TEXT]\nColor_Paleta=<Automatic>\n");
    // There is no b/novaI.rel yet, so the copy has to derive that name from nova.img and create
    // the file.
    Toca("b/nova.img");
    ASSERT_EQ(0, CopiaPaletaREL(Nom("b/nova.img").c_str(), Nom("a/autoI.rel").c_str()));
    // This value is a keyword, not a file name, and must not get a folder put before it.
    EXPECT_EQ("<Automatic>", Clau("b/novaI.rel", "COLOR_TEXT", "Color_Paleta"));

    // A source without the key leaves the destination's.
    Escriu("a/senseI.rel", "[COLOR_TEXT]\nColor_Const=1\n");
    // The destination still holds the palette from the first copy, and that value has to survive.
    ASSERT_EQ(0, CopiaPaletaREL(Nom("b/copiaI.rel").c_str(), Nom("a/senseI.rel").c_str()));
    EXPECT_EQ("..\\a\\pal\\terreny.dbf", Clau("b/copiaI.rel", "COLOR_TEXT", "Color_Paleta"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(SimbolitzacioTest, PaletteKeyIsNotCopiedForFirstVersionFiles)
{
    Escriu("parametres.ini", "[KSA]\nVersioEnCrearREL=1\n");
    DonaOrganismePerDefecte(Nom("parametres.ini").c_str(), 0);
    // If the version setting had not taken effect, the missing section checked below would prove
    // nothing about first-version files.
    ASSERT_EQ(1, DonaVersioEnCrearREL());
    Escriu("a/capaI.rel", "[COLOR_TEXT]\nColor_Paleta=x.dbf\n");
    Escriu("b/copiaI.rel", "[OVERVIEW]\nx=1\n");
    // Skipping the copy counts as success: the call returns 0 and the destination gets no colour
    // section.
    ASSERT_EQ(0, CopiaPaletaREL(Nom("b/copiaI.rel").c_str(), Nom("a/capaI.rel").c_str()));
    EXPECT_FALSE(Seccio("b/copiaI.rel", "COLOR_TEXT"));
}

TEST_F(SimbolitzacioTest, ColourAndLegendSectionsAreCopied)
{
    Escriu("a/capaI.rel", "[COLOR_TEXT]\nColor_Paleta=pal\\terreny.dbf\nColor_Const=0\n"
                          "[VISU_LLEGENDA]\nVisible=1\nTitol_cat=Llegenda\n"
                          "[COLOR_TEXT:B1]\nColor_Paleta=banda.dbf\n");
    // Color_Const is in both files and must take the donor's 0, whereas Propi is only here and
    // must stay: sections are merged key by key, not replaced whole.
    Escriu("b/copiaI.rel", "[COLOR_TEXT]\nColor_Const=5\nPropi=si\n[OVERVIEW]\nx=1\n");
    // The destination comes first, then the donor. The three flags that follow are, in order, move
    // instead of copy, write the series link, and include the band sections.
    ASSERT_EQ(0, CopiaSimbolitzacioREL(Nom("b/copiaI.rel").c_str(), Nom("a/capaI.rel").c_str(), 0, 0, 0));
    EXPECT_EQ("..\\a\\pal\\terreny.dbf", Clau("b/copiaI.rel", "COLOR_TEXT", "Color_Paleta"));
    EXPECT_EQ("0", Clau("b/copiaI.rel", "COLOR_TEXT", "Color_Const"));
    EXPECT_EQ("si", Clau("b/copiaI.rel", "COLOR_TEXT", "Propi"));
    EXPECT_EQ("Llegenda", Clau("b/copiaI.rel", "VISU_LLEGENDA", "Titol_cat"));
    EXPECT_FALSE(Seccio("b/copiaI.rel", "COLOR_TEXT:B1")) << "band sections only when asked";
    EXPECT_FALSE(Seccio("b/copiaI.rel", "IDENTIFICATION:AGGREGATION_INFO1"));
    EXPECT_TRUE(Seccio("a/capaI.rel", "COLOR_TEXT"));
    EXPECT_TRUE(Caixes().empty());

    // Moving takes the sections away from the donor; a data file names its ".rel".
    Toca("c/moguda.img");
    // The donor's extension is given in capitals although the file was written as capaI.rel; the
    // sections must still disappear from that same file.
    ASSERT_EQ(0, CopiaSimbolitzacioREL(Nom("c/moguda.img").c_str(), Nom("a/capaI.REL").c_str(), 1, 0, 0));
    EXPECT_EQ("Llegenda", Clau("c/mogudaI.rel", "VISU_LLEGENDA", "Titol_cat"));
    EXPECT_FALSE(Seccio("a/capaI.rel", "COLOR_TEXT"));
    EXPECT_FALSE(Seccio("a/capaI.rel", "VISU_LLEGENDA"));
    // The band flag was 0, so the band section was not copied, and a move must not remove what it
    // did not carry over.
    EXPECT_TRUE(Seccio("a/capaI.rel", "COLOR_TEXT:B1"));

    // Moving a layer's symbolisation onto itself keeps it.
    ASSERT_EQ(0, CopiaSimbolitzacioREL(Nom("c/mogudaI.rel").c_str(), Nom("c/moguda.img").c_str(), 1, 0, 0));
    // Both names lead to c/mogudaI.rel, so removing the donor's sections after copying them would
    // have wiped out the only copy.
    EXPECT_EQ("Llegenda", Clau("c/mogudaI.rel", "VISU_LLEGENDA", "Titol_cat"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(SimbolitzacioTest, TheSeriesSymbolisationFollowsTheLayersOwn)
{
    // Of the three aggregation sections only the third is the series link: it has type 003 and
    // EsRelDeSerie=1. The first has another type and the second has the mark at 0. The link's path
    // is relative to folder a and starts with a blank.
    Escriu("a/capaI.rel", "[COLOR_TEXT]\nColor_Paleta=propia.dbf\nColor_Const=0\nNomesCapa=1\n"
                          "[IDENTIFICATION:AGGREGATION_INFO1]\nassociationType=001\n"
                          "[IDENTIFICATION:AGGREGATION_INFO2]\nassociationType=003\nEsRelDeSerie=0\n"
                          "[IDENTIFICATION:AGGREGATION_INFO3]\nassociationType=003\nEsRelDeSerie=1\n"
                          "aggregateDatasetIdentifierFile= ..\\s\\t\\serie.rel\n");
    Escriu("s/t/serie.rel",
           "[COLOR_TEXT]\nColor_Paleta=comuna.dbf\nColor_Const=7\n[VISU_LLEGENDA]\nVisible=0\n");
    Escriu("b/copiaI.rel", "[OVERVIEW]\nx=1\n");
    ASSERT_EQ(0, CopiaSimbolitzacioREL(Nom("b/copiaI.rel").c_str(), Nom("a/capaI.rel").c_str(), 0, 0, 0));
    EXPECT_EQ("003", Clau("b/copiaI.rel", "IDENTIFICATION:AGGREGATION_INFO3", "associationType"));
    EXPECT_EQ("1", Clau("b/copiaI.rel", "IDENTIFICATION:AGGREGATION_INFO3", "EsRelDeSerie"));
    EXPECT_FALSE(Seccio("b/copiaI.rel", "IDENTIFICATION:AGGREGATION_INFO1"));
    // The series' keys overwrite the layer's of the same name, each rebased from its own folder.
    EXPECT_EQ("..\\s\\t\\comuna.dbf", Clau("b/copiaI.rel", "COLOR_TEXT", "Color_Paleta"));
    // The layer's 0 is written first and the series' 7 then replaces it; NomesCapa, which the
    // series lacks, keeps the layer's value.
    EXPECT_EQ("7", Clau("b/copiaI.rel", "COLOR_TEXT", "Color_Const"));
    EXPECT_EQ("1", Clau("b/copiaI.rel", "COLOR_TEXT", "NomesCapa"));
    EXPECT_EQ("0", Clau("b/copiaI.rel", "VISU_LLEGENDA", "Visible"));
    EXPECT_TRUE(Caixes().empty());

    // A key that only the layer has keeps the path the layer's copy gave it.
    ReiniciaCacheINI();
    // The copy above already read serie.rel, which is why the cache is reset before the file is
    // rewritten. This time it has no palette key, so nothing overrides the layer's own.
    Escriu("s/t/serie.rel", "[COLOR_TEXT]\nColor_Const=7\n");
    Escriu("b/copia2I.rel", "[OVERVIEW]\nx=1\n");
    ASSERT_EQ(0, CopiaSimbolitzacioREL(Nom("b/copia2I.rel").c_str(), Nom("a/capaI.rel").c_str(), 0, 0, 0));
    EXPECT_EQ("..\\a\\propia.dbf", Clau("b/copia2I.rel", "COLOR_TEXT", "Color_Paleta"));

    // With the series flag the link itself is written, relative to the destination.
    Escriu("b/sub/enllacI.rel", "[OVERVIEW]\nx=1\n");
    ASSERT_EQ(0,
              CopiaSimbolitzacioREL(Nom("b/sub/enllacI.rel").c_str(), Nom("a/capaI.rel").c_str(), 0, 1, 0));
    // The destination is two folders deep, so the link needs two steps up where the donor's own
    // text had one.
    EXPECT_EQ("..\\..\\s\\t\\serie.rel", Clau("b/sub/enllacI.rel", "IDENTIFICATION:AGGREGATION_INFO3",
                                              "aggregateDatasetIdentifierFile"));
    EXPECT_EQ("1", Clau("b/sub/enllacI.rel", "COLOR_TEXT", "NomesCapa"));
    EXPECT_EQ("..\\..\\a\\propia.dbf", Clau("b/sub/enllacI.rel", "COLOR_TEXT", "Color_Paleta"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(SimbolitzacioTest, ASeriesLoopIsReportedAndEnds)
{
    // a -> s -> a, and a series that names itself.
    Escriu("a/capaI.rel", "[COLOR_TEXT]\nColor_Const=1\n"
                          "[IDENTIFICATION:AGGREGATION_INFO1]\nassociationType=003\nEsRelDeSerie=1\n"
                          "aggregateDatasetIdentifierFile=..\\s\\serie.rel\n");
    // The chain runs layer, series, layer. Both are applied once, leaving the series' 2 over the
    // layer's 1, and the link back to the layer ends the walk with one message.
    Escriu("s/serie.rel", "[COLOR_TEXT]\nColor_Const=2\n"
                          "[IDENTIFICATION:AGGREGATION_INFO1]\nassociationType=003\nEsRelDeSerie=1\n"
                          "aggregateDatasetIdentifierFile=..\\a\\capaI.rel\n");
    Escriu("b/copiaI.rel", "[OVERVIEW]\nx=1\n");
    ASSERT_EQ(0, CopiaSimbolitzacioREL(Nom("b/copiaI.rel").c_str(), Nom("a/capaI.rel").c_str(), 0, 0, 0));
    EXPECT_EQ("2", Clau("b/copiaI.rel", "COLOR_TEXT", "Color_Const"));
    // This has to be an ASSERT, since the first message is read right after it.
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(FormataMissatge(msg_general::Serie_torna_a_s_des_de_s, Nom("s/serie.rel").c_str(),
                              Nom("a/capaI.rel").c_str()),
              Caixes()[0]);
    // The recorder is emptied so that the next count covers the next copy alone.
    KxGravadoraBuida();

    Escriu("s/propia.rel", "[COLOR_TEXT]\nColor_Const=3\n"
                           "[IDENTIFICATION:AGGREGATION_INFO1]\nassociationType=003\nEsRelDeSerie=1\n"
                           "aggregateDatasetIdentifierFile=propia.rel\n");
    ASSERT_EQ(0, CopiaSimbolitzacioREL(Nom("b/copiaI.rel").c_str(), Nom("s/propia.rel").c_str(), 0, 0, 0));
    EXPECT_EQ("3", Clau("b/copiaI.rel", "COLOR_TEXT", "Color_Const"));
    EXPECT_EQ(1u, Caixes().size());
    KxGravadoraBuida();

    // A series that leads to the destination itself is not copied into it.
    Escriu("s/cap_al_desti.rel", "[COLOR_TEXT]\nColor_Const=4\n"
                                 "[IDENTIFICATION:AGGREGATION_INFO1]\nassociationType=003\nEsRelDeSerie=1\n"
                                 "aggregateDatasetIdentifierFile=..\\b\\copiaI.rel\n");
    // The destination holds 3 from the previous step, so finding 4 shows that the donor's own
    // section is copied even though its series link is refused with a message.
    ASSERT_EQ(0,
              CopiaSimbolitzacioREL(Nom("b/copiaI.rel").c_str(), Nom("s/cap_al_desti.rel").c_str(), 0, 0, 0));
    EXPECT_EQ("4", Clau("b/copiaI.rel", "COLOR_TEXT", "Color_Const"));
    EXPECT_EQ(1u, Caixes().size());
}

TEST_F(SimbolitzacioTest, BandSectionsFollowTheDonorsBands)
{
    // A two-band raster donor: each band's sections come along, with their palette rebased; a
    // section of a name that is not one of its bands stays behind. The donor's record is read with
    // the suite's reference-system tables.
    char *programa = DIRECTORI_PROGRAMA;
    // The folder name is duplicated with strdup because the destructor below releases it with
    // free.
    DIRECTORI_PROGRAMA = strdup(W(KX_DATA_DIR).c_str());
    struct Restaura
    {
        char *programa;
        // Being a destructor, this also runs when a failed ASSERT leaves the test early. The
        // tables are closed before the program folder they were opened under is put back, so later
        // tests do not go on with them.
        ~Restaura()
        {
            TancaTaulesSistRef();
            free(DIRECTORI_PROGRAMA);
            DIRECTORI_PROGRAMA = programa;
        }
    } restaura{programa};
    // The bands are the names reached through IndexsNomsCamps: vermell and verd. Each has a
    // section of a different kind, colour for one and legend for the other, while blau has a
    // colour section but is no band.
    Escriu("a/capaI.rel", "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n"
                          "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=10\nrows=10\n"
                          "[ATTRIBUTE_DATA]\nTipusCompressio=byte\nIndexsNomsCamps=1,2\n"
                          "NomCamp_1=vermell\nNomCamp_2=verd\n"
                          "[ATTRIBUTE_DATA:vermell]\nNomFitxer=capa_r.img\n"
                          "[ATTRIBUTE_DATA:verd]\nNomFitxer=capa_v.img\n"
                          "[COLOR_TEXT]\nColor_Const=1\n"
                          "[COLOR_TEXT:vermell]\nColor_Paleta=pal\\r.dbf\n"
                          "[VISU_LLEGENDA:verd]\nVisibleALleg=0\n"
                          "[COLOR_TEXT:blau]\nColor_Const=9\n");
    Escriu("b/copiaI.rel", "[OVERVIEW]\nx=1\n");
    ASSERT_EQ(0, CopiaSimbolitzacioREL(Nom("b/copiaI.rel").c_str(), Nom("a/capaI.rel").c_str(), 0, 0, 1));
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    EXPECT_EQ("1", Clau("b/copiaI.rel", "COLOR_TEXT", "Color_Const"));
    EXPECT_EQ("..\\a\\pal\\r.dbf", Clau("b/copiaI.rel", "COLOR_TEXT:vermell", "Color_Paleta"));
    EXPECT_EQ("0", Clau("b/copiaI.rel", "VISU_LLEGENDA:verd", "VisibleALleg"));
    EXPECT_FALSE(Seccio("b/copiaI.rel", "COLOR_TEXT:blau"));
    // The donor is left whole without the move flag.
    EXPECT_TRUE(Seccio("a/capaI.rel", "COLOR_TEXT:vermell"));

    // A donor that is not a raster has no band sections to give.
    Escriu("a/taula.rel", "[COLOR_TEXT]\nColor_Const=2\n[COLOR_TEXT:vermell]\nColor_Const=7\n");
    // Only the donor differs from the copy above: the band flag is still 1, and the call must
    // succeed with the general section alone.
    Escriu("b/altraI.rel", "[OVERVIEW]\nx=1\n");
    ASSERT_EQ(0, CopiaSimbolitzacioREL(Nom("b/altraI.rel").c_str(), Nom("a/taula.rel").c_str(), 0, 0, 1));
    EXPECT_EQ("2", Clau("b/altraI.rel", "COLOR_TEXT", "Color_Const"));
    EXPECT_FALSE(Seccio("b/altraI.rel", "COLOR_TEXT:vermell"));
}
} // namespace
