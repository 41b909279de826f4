// The conversion driver over the point import: structure only, the "ODBCSDO" folder of a blank
// name, the question before replacing (a refusal keeps everything), the final-name mode (the
// topology road, the copy road of an empty layer), a descriptor without link and
// a kind that is not converted. No temporary file is left on any road.
#include "helpers/sdo_fixture.h"

#include "general/memory_blocks.h"
#include "general/strings.h"
#include "odbc/condition_sets.h"
#include "conversions/extract_entry.h"
#include "conversions/sdo_conversion.h"
#include "sdo/sdo_layer_link.h"
#include "sdo/sdo_output_files.h"
#include "win32/paths.h"

namespace kxsdo
{
namespace
{
const char COLUMNES_CIUTATS[] = R"(
INSERT INTO ALL_TAB_COLUMNS VALUES('GIS', 'CITIES', 'CODE', 'VARCHAR2', '', '10');
INSERT INTO ALL_TAB_COLUMNS VALUES('GIS', 'CITIES', 'NAME', 'VARCHAR2', '', '20');
INSERT INTO ALL_TAB_COLUMNS VALUES('GIS', 'CITIES', 'LOC', 'SDO_GEOMETRY', '', '1');
)";

class SdoConversionTest : public CapaSdoTest
{
  protected:
    void Obre(const std::string &mes = "") { LlegeixEnllac("GIS.CITIES", std::string(COLUMNES_CIUTATS) + mes); }
    size_t FitxersSortida() const
    {
        return std::distance(fs::directory_iterator(dir / "sortida"), fs::directory_iterator());
    }
    static fs::path Posix(const std::string &w)
    {
        std::string p;
        EXPECT_TRUE(KxRutaAPosix(w.c_str(), p)) << w;
        return p;
    }
};

TEST_F(SdoConversionTest, StructureOnlyAndABlankName)
{
    Obre();
    capa.AmbitSenseObjectes = ENVOLUPANT{0, 1, 0, 1};
    Sortida("buida");
    // Bits 8 and 16 are ignored with structure only.
    EXPECT_EQ(2, ConverteixCapaSDO(&capa, nullptr, nullptr, nullptr, 1 | 8 | 16, 0, 0))
        << ::testing::PrintToString(CaixesSDO());
    EXPECT_TRUE(fs::exists(dir / "sortida" / "buida.pnt"));
    EXPECT_TRUE(fs::exists(dir / "sortida" / "buidaT.dbf"));

    capa.NomFitxerSortida[0] = '\0';
    ASSERT_EQ(0, ConverteixCapaSDO(&capa, nullptr, nullptr, nullptr, 0, 0, 0))
        << ::testing::PrintToString(CaixesSDO());
    const std::string nom = capa.NomFitxerSortida;
    EXPECT_EQ("punts.pnt", nom.substr(nom.find_last_of('\\') + 1));
    EXPECT_NE(std::string::npos, nom.find("ODBCSDO"));
    EXPECT_TRUE(fs::exists(Posix(nom)));
    EsborraFitxersCapaSDO(&capa);
    EXPECT_EQ(0u, FitxersTemporals());
}

TEST_F(SdoConversionTest, RefusedReplacementKeepsTheOldLayer)
{
    Obre();
    Sortida("ciutats");
    ASSERT_EQ(0, ConverteixCapaSDO(&capa, nullptr, nullptr, nullptr, 0, 0, 0));
    const std::string pnt = Llegeix(dir / "sortida" / "ciutats.pnt");
    fs::resize_file(dir / "sortida" / "ciutats.pnt", 48);
    const std::string tallat = Llegeix(dir / "sortida" / "ciutats.pnt");
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(1, ConverteixCapaSDO(&capa, nullptr, nullptr, nullptr, 16, 0, 0));
    EXPECT_EQ(tallat, Llegeix(dir / "sortida" / "ciutats.pnt"));
    KxGravadoraResposta(IDYES);
    EXPECT_EQ(0, ConverteixCapaSDO(&capa, nullptr, nullptr, nullptr, 16, 0, 0));
    EXPECT_EQ(pnt.size(), Llegeix(dir / "sortida" / "ciutats.pnt").size());
    EXPECT_EQ(3u, FitxersSortida());
}

// A point layer that was read builds its final layer through the overlay of the topology tools:
// result 0, the final layer in place, the work folder gone.
TEST_F(SdoConversionTest, FinalNameModeBuildsPointsThroughTheOverlay)
{
    Obre();
    Sortida("final");
    EXPECT_EQ(0, ConverteixCapaSDO(&capa, nullptr, nullptr, nullptr, 8, 0, 0))
        << ::testing::PrintToString(Caixes());
    EXPECT_TRUE(fs::exists(dir / "sortida" / "final.pnt"));
    EXPECT_EQ(Nom("sortida/final.pnt"), capa.NomFitxerSortida);
    EXPECT_EQ(0u, FitxersTemporals());
}

TEST_F(SdoConversionTest, FinalNameModeCopiesAnEmptyLayer)
{
    Obre();
    Sortida("final");
    const ENVOLUPANT fora{100, 101, 100, 101};
    EXPECT_EQ(2, ConverteixCapaSDO(&capa, nullptr, &fora, nullptr, 8, 0, 0))
        << ::testing::PrintToString(Caixes());
    EXPECT_EQ(Nom("sortida/final.pnt"), capa.NomFitxerSortida);
    EXPECT_TRUE(fs::exists(dir / "sortida" / "final.pnt"));
    EXPECT_TRUE(fs::exists(dir / "sortida" / "finalT.dbf"));
    EXPECT_TRUE(fs::exists(dir / "sortida" / "finalT.rel"));
    EXPECT_EQ(3u, FitxersSortida());
    EXPECT_EQ(0u, FitxersTemporals());
}

// The copy road of an arc layer: an empty line layer (a window outside it) copied to the final
// name with its nodes, tables and metadata; the work folder gone.
TEST_F(SdoConversionTest, FinalNameModeCopiesAnEmptyArcLayer)
{
    const std::string rel = CreaCapa("KX.ROADS");
    ASSERT_EQ(0, LlegeixRELCapaSDO(rel.c_str(), 0, &capa)) << ::testing::PrintToString(CaixesSDO());
    fs::create_directories(dir / "sortida");
    Sortida("vies");
    const ENVOLUPANT fora{1000, 1001, 1000, 1001};
    EXPECT_EQ(2, ConverteixCapaSDO(&capa, nullptr, &fora, nullptr, 8, 0, 0))
        << ::testing::PrintToString(Caixes());
    for (const char *f : {"vies.arc", "vies.nod", "viesA.dbf", "viesA.rel", "viesN.dbf", "viesN.rel"})
        EXPECT_TRUE(fs::exists(dir / "sortida" / f)) << f;
    EXPECT_EQ(0u, FitxersTemporals());
}

// Filled by hand with a data source and a table: a temporary link is written, read and gone
// afterwards.
TEST_F(SdoConversionTest, DescriptorWithoutLinkAndAKindNotConverted)
{
    Obre();
    CAPA_SDO nova{};
    InicialitzaCapaSDO(&nova);
    CopiaCadenaLimitada(nova.NomDSN, Nom("dades/capa.dsn").c_str(), sizeof nova.NomDSN);
    nova.Taula = strdup("GIS.CITIES");
    CopiaCadenaLimitada(nova.NomFitxerSortida, Nom("sortida/manual").c_str(), sizeof nova.NomFitxerSortida);
    EXPECT_EQ(0, ConverteixCapaSDO(&nova, nullptr, nullptr, nullptr, 0, 0, 0))
        << ::testing::PrintToString(CaixesSDO());
    EXPECT_STREQ("", nova.NomRel);
    EXPECT_TRUE(fs::exists(dir / "sortida" / "manual.pnt"));
    TancaCapaSDO(&nova);
    EXPECT_EQ(0u, FitxersTemporals());

    capa.GType = 4;
    Sortida("col");
    EXPECT_EQ(1, ConverteixCapaSDO(&capa, nullptr, nullptr, nullptr, 0, 0, 0));
    EXPECT_TRUE(HiHaCaixa("opci\xF3 no implementada")) << ::testing::PrintToString(Caixes());
}
} // namespace
} // namespace kxsdo

namespace kxsdo
{
namespace
{
// A selection of rows of an Oracle Spatial layer saved as a layer of the suite: the rows the
// conditions select in the database, converted into a temporary layer, extracted; the converted
// files gone.
TEST_F(SdoConversionTest, ASelectionOfTheLayerSavedAsAnExtract)
{
    const std::string rel = CreaCapa("GIS.CITIES", COLUMNES_CIUTATS);
    fs::create_directories(dir / "sortida");
    SELECCIO_OBJECTES sel{};
    CONDICIO_SELECCIO &c = sel.condicions.Condicio[0];
    c.Taula = c.Camp = TAULA_CONDICIO_PER_NOM;
    c.NomCamp = strdup("NAME");
    c.Valor = strdup("Girona");
    c.Operador = EQ;
    const int r =
        DesaSeleccioComVectorEstructurat(Nom("sortida/sel.pnt").c_str(), rel.c_str(), &sel, 1, nullptr, 0, 0);
    AlliberaCondicions(&sel.condicions, 1);
    if (sel.llista) AlliberaGlobal(sel.llista);
    ASSERT_EQ(r, 0) << ::testing::PrintToString(CaixesSDO());
    int codi = -1;
    const std::string punts = Executa(
        {"/usr/bin/python3", KX_SOURCE_DIR "/tests/vector/read_pnt.py", (dir / "sortida/sel.pnt").string()},
        &codi);
    ASSERT_EQ(codi, 0) << punts;
    EXPECT_NE(punts.find("POINT (2.82 41.98"), std::string::npos) << punts;
    EXPECT_EQ(punts.find("2.17"), std::string::npos) << punts;
    const std::string taula = Executa({"dbfdump", (dir / "sortida/selT.dbf").string()}, &codi);
    ASSERT_EQ(codi, 0) << taula;
    EXPECT_NE(taula.find("Girona"), std::string::npos) << taula;
    EXPECT_EQ(taula.find("Barcelona"), std::string::npos) << taula;
    EXPECT_EQ(0u, FitxersTemporals());
}
} // namespace
} // namespace kxsdo
