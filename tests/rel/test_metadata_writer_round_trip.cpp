// A ".rel" read, written to another folder and read again: the second writing gives the same
// bytes as the first (nothing is lost or invented on the way), and the records read agree on
// what the first file says.
#include "rel/layer_metadata_copy.h"
#include "rel/metadata_writer_fixture.h"

#include "rel/metadata_compare.h"

#include <cstring>

using namespace kxrel;

namespace
{
// Copia chains a read and a write, so that calling it twice carries a record from folder a to b
// and from b to c. It hands back the record it read, not a reading of what it wrote, which is why
// the second call is needed to see the effect of the first writing.
class EscriptorCicleTest : public EscriptorMDTest
{
  protected:
    // Reads `font`, writes it as `desti`; the record read (the caller releases it).
    METADADES_CAPA *Copia(const std::string &font, const std::string &desti, uint32_t flags_lectura)
    {
        METADADES_CAPA *r = nullptr;
        const uint32_t llegit = LlegeixMetaDades(Nom(font).c_str(), &r, nullptr, flags_lectura);
        // Just the bit for an unusable reading counts as a failure; other bits of the mask are let
        // through.
        EXPECT_EQ(0u, llegit & MD_LLEGIDA_NO_USABLE) << font;
        if (!r) return nullptr;
        // The target folder is made here, since the tests give names in folders that may not exist
        // yet.
        fs::create_directories((dir / desti).parent_path());
        // A failed write is recorded but the record is still returned, so the caller has to
        // release it in either case.
        EXPECT_EQ(0u, DesaMetaDades(Nom(desti).c_str(), r, nullptr, nullptr, 0)) << desti;
        return r;
    }
};

// The rows cover an arc layer with titles in two languages and an aggregation, a raster of two
// bands and a series. The hand-written source is never compared byte for byte, as the writer has
// its own layout; the file in b is compared with the one in c.
TEST_F(EscriptorCicleTest, RecordsSurviveAWriteAndAReadUnchanged)
{
    // The bands exist only in folder a. Folders b and c lie beside it at the same depth, so a
    // relative path to a band has the same text from both, as the byte comparison needs.
    Toca("a/b1.img");
    Toca("a/b2.img");
    Escriu("a/full.rel", Versio());
    struct Cas
    {
        // The same base name is used in the three folders, so nothing that depends on the file's
        // name can differ between the writings.
        const char *nom;
        uint32_t flags_lectura; // vector layers here have no table to open
        std::string text;
    } casos[] = {
        {"carreteresA.rel", LLEGEIX_MD_SENSE_TAULES,
         Versio() +
             "[METADADES]\nFileIdentifier=carreteres_00042\nlanguage=cat,eng\nMDIdiom=cat,eng\n"
             "[IDENTIFICATION]\ncode=CARR\ncodeSpace=ICGC\nDatasetTitle=Carreteres\nDatasetTitle_eng=Roads\n"
             "[IDENTIFICATION:AGGREGATION_INFO1]\naggregateDatasetIdentifierFile=full.rel\nassociationType=003\n"
             "EsRelDeSerie=1\ninitiativeType=002\n"
             "[OVERVIEW:ASPECTES_TECNICS]\nCiclat1=illes.pol\ncomment1=Primera línia\ncomment2=Segona\n"
             "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-31N-ETRS89\n"
             "[EXTENT]\nMinX=400000.5\nMaxX=410000\nMinY=4600000\nMaxY=4610000.25\ntoler_env=0.01\n"},
        {"bI.rel", 0,
         Versio() +
             "[METADADES]\nFileIdentifier=b_00007\n"
             "[IDENTIFICATION]\ncode=B\ncodeSpace=\nDatasetTitle=Bandes\n"
             "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=4\nrows=3\nResolucioEscanneig_DPI=300\nQualitatJPEG=75\n"
             "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-31N-ETRS89\n"
             "[EXTENT]\nMinX=0\nMaxX=40\nMinY=0\nMaxY=30\n"
             "[ATTRIBUTE_DATA]\nTipusCompressio=byte\nIndexsNomsCamps=1,2\nNomCamp_1=1\nNomCamp_2=2\n"
             "[ATTRIBUTE_DATA:1]\nNomFitxer=b1.img\n[ATTRIBUTE_DATA:2]\nNomFitxer=b2.img\n"},
        {"serie.rel", LLEGEIX_MD_SENSE_TAULES,
         Versio() +
             "[METADADES]\nFileIdentifier=serie_00001\nhierarchyLevel=006\nhierarchyLevelName=##Serie##\n"
             "[IDENTIFICATION]\ncode=S\ncodeSpace=\nDatasetTitle=Sèrie\n[OVERVIEW]\nobjects=P\n"},
    };
    for (const Cas &c : casos)
    {
        ReiniciaCacheINI();
        Escriu(std::string("a/") + c.nom, c.text);
        METADADES_CAPA *primer = Copia(std::string("a/") + c.nom, std::string("b/") + c.nom, c.flags_lectura);
        METADADES_CAPA *segon = Copia(std::string("b/") + c.nom, std::string("c/") + c.nom, c.flags_lectura);
        // Copia gives null when nothing was read, and everything below follows both pointers.
        ASSERT_TRUE(primer && segon) << c.nom;
        EXPECT_EQ(RelTest::Llegeix(std::string("b/") + c.nom), RelTest::Llegeix(std::string("c/") + c.nom))
            << c.nom;
        // An identifier such as carreteres_00042 has to be carried over, not generated again for
        // the new file.
        EXPECT_STREQ(primer->FileIdentifier, segon->FileIdentifier) << c.nom;
        EXPECT_STREQ(primer->Identificacio.codi.code, segon->Identificacio.codi.code) << c.nom;
        // All the language slots are compared, empty ones included, so a title that moves from one
        // language to another is caught.
        for (int k = 0; k < N_SLOTS_IDIOMA_MD; k++)
            EXPECT_STREQ(primer->Identificacio.DatasetTitle[k], segon->Identificacio.DatasetTitle[k]) << c.nom;
        EXPECT_EQ(primer->Identificacio.nAgregacions, segon->Identificacio.nAgregacions) << c.nom;
        // The extent is compared bit by bit, with no tolerance: coordinates such as 4610000.25
        // must survive being turned into text and back.
        EXPECT_EQ(0, memcmp(&primer->Ambit.EXTENT, &segon->Ambit.EXTENT, sizeof(ENVOLUPANT))) << c.nom;
        // 0.01 has no exact binary form, but both values come from parsing text, so equal text
        // gives equal numbers.
        EXPECT_EQ(primer->Ambit.toler_env, segon->Ambit.toler_env) << c.nom;
        EXPECT_EQ(primer->hierarchyLevel, segon->hierarchyLevel) << c.nom;
        EXPECT_EQ(primer->hierarchyLevelName, segon->hierarchyLevelName) << c.nom;
        EXPECT_EQ(primer->DescripcioGeneral.objects, segon->DescripcioGeneral.objects) << c.nom;
        EXPECT_EQ(primer->DescripcioGeneral.AspectesTecnics.nCiclat, segon->DescripcioGeneral.AspectesTecnics.nCiclat);
        EXPECT_EQ(NBandesProva(primer), NBandesProva(segon)) << c.nom;
        EXPECT_EQ(primer->DescripcioGeneral.AspectesTecnics.QualitatJPEG,
                  segon->DescripcioGeneral.AspectesTecnics.QualitatJPEG)
            << c.nom;
        // Holds only for bI.rel, the one row with bands and with a QualitatJPEG key; the literal
        // 75 guards against a value lost in both readings, which the comparison above would
        // accept.
        if (NBandesProva(primer) > 0)
        {
            // The JPEG quality goes through both writings.
            EXPECT_EQ(75, segon->DescripcioGeneral.AspectesTecnics.QualitatJPEG) << c.nom;
            EXPECT_NE(std::string::npos, RelTest::Llegeix(std::string("c/") + c.nom).find("QualitatJPEG=75"))
                << c.nom;
        }
        // The two readings agree as whole records, except the band files' folders.
        if (NBandesProva(primer) == 0)
        {
            // A result of 0 means no difference, which extends the check to fields not compared
            // one by one above.
            EXPECT_EQ(0, ComparaMetaDades(primer, segon, 0)) << c.nom;
        }
        SeccionsPython(std::string("c/") + c.nom);
        AlliberaMetaDades(primer);
        AlliberaMetaDades(segon);
    }
    // The messages are not emptied between rows, so one look at the end covers them all, and each
    // becomes a failure with its own text.
    for (const std::string &caixa : Caixes()) ADD_FAILURE() << caixa;
}

// Covers a copy that works, then a source that is missing and a target folder that is missing;
// both failures must show in the mask and leave no file.
TEST_F(EscriptorCicleTest, ALayersMetadataCopiedToAnotherFileKeepsItsLayout)
{
    Escriu("a/carreteresA.rel", Versio() +
                                    "[METADADES]\nFileIdentifier=carreteres_00042\n"
                                    "[IDENTIFICATION]\ncode=CARR\ncodeSpace=\nDatasetTitle=Carreteres\n"
                                    "[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=UTM-31N-ETRS89\n"
                                    "[EXTENT]\nMinX=1\nMaxX=2\nMinY=3\nMaxY=4\n");
    fs::create_directories(dir / "b");
    Toca("b/camins.arc");
    // The target comes first and is named by its data file, from which caminsA.rel is derived; the
    // source is given directly as a ".rel".
    EXPECT_EQ(0u, CopiaMetaDadesFitxer(Nom("b/camins.arc").c_str(), Nom("a/carreteresA.rel").c_str(),
                                       LLEGEIX_MD_SENSE_TAULES));
    ASSERT_TRUE(fs::exists(dir / "b/caminsA.rel"));
    EXPECT_FALSE(fs::exists(dir / "b/camins.dva"));
    METADADES_CAPA *a = nullptr, *b = nullptr;
    EXPECT_EQ(0u, LlegeixMetaDades(Nom("a/carreteresA.rel").c_str(), &a, nullptr, LLEGEIX_MD_SENSE_TAULES));
    EXPECT_EQ(0u, LlegeixMetaDades(Nom("b/caminsA.rel").c_str(), &b, nullptr, LLEGEIX_MD_SENSE_TAULES));
    ASSERT_TRUE(a && b);
    // The copy keeps the identity of its source: the file for camins still says carreteres_00042.
    EXPECT_STREQ(a->FileIdentifier, b->FileIdentifier);
    EXPECT_STREQ(a->Identificacio.codi.code, b->Identificacio.codi.code);
    EXPECT_STREQ(a->Identificacio.DatasetTitle[0], b->Identificacio.DatasetTitle[0]);
    // The four limits in the source are 1, 2, 3 and 4, all different, so limits written in each
    // other's place would show.
    EXPECT_EQ(0, memcmp(&a->Ambit.EXTENT, &b->Ambit.EXTENT, sizeof(ENVOLUPANT)));
    AlliberaMetaDades(a);
    AlliberaMetaDades(b);
    // A source that cannot be read gives the reader's mask and writes nothing.
    Toca("b/rius.arc");
    EXPECT_NE(0u, CopiaMetaDadesFitxer(Nom("b/rius.arc").c_str(), Nom("a/absentA.rel").c_str(), 0) &
                      MD_LLEGIDA_NO_USABLE);
    EXPECT_FALSE(fs::exists(dir / "b/riusA.rel"));
    // A target that cannot be written is a failure, not a copy.
    EXPECT_NE(0u, CopiaMetaDadesFitxer(Nom("absent/camins.arc").c_str(), Nom("a/carreteresA.rel").c_str(),
                                       LLEGEIX_MD_SENSE_TAULES));
    EXPECT_FALSE(fs::exists(dir / "absent/caminsA.rel"));
    // Drops whatever messages the two failures provoked above have left.
    KxGravadoraBuida();
}
} // namespace
