// The import of an SDE layer through a window or a selection layer: which rows the filter lets
// through (read back from the ".pnt" with the `struct` reader of tests/vector), the output name,
// the status line, and the shapes given back to the library on every way out.
#include "sde/sde_layers_fixture.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/table_handle_types.h"
#include "general/strings.h"
#include "refsys/envelope.h"
#include "odbc/condition_sets.h"
#include "conversions/sde_layer_import.h"
#include "sde/sde_layer_link.h"
#include "conversions/extract_entry.h"
#include "general/memory_blocks.h"
#include "win32/ui.h"
#include "win32/ui_backend.h"
#include "win32/windows.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// A path of the library (drive Z: is the root) as the system names it.
fs::path UnixImportCapa(std::string s)
{
    if (s.size() > 1 && s[1] == ':') s = s.substr(2);
    for (char &c : s)
        if (c == '\\') c = '/';
    return s;
}

std::vector<std::string> g_estat;

LRESULT CALLBACK ProcEstatImportCapa(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_SETTEXT) g_estat.push_back(reinterpret_cast<const char *>(l));
    return DefWindowProc(h, m, w, l);
}

const double B = VALOR_ENVOLUPANT_BUIT;

// A point layer GIS.PTS over (0, 0)-(1000, 1000) with points on the line y = 500, near x = 100
// and on the layer's right edge.
class ImportCapaSDE : public CapesSDE
{
  protected:
    void SetUp() override
    {
        CapesSDE::SetUp();
        Capa(9, "GIS.PTS", SE_POINT_TYPE_MASK, 0, {0, 0, 1000, 1000});
        Columna("GIS.PTS", "OBJECTID", SE_INTEGER_TYPE, 10, 0, SE_REGISTRATION_ROW_ID_COLUMN_TYPE_SDE);
        Columna("GIS.PTS", "SHAPE", SE_SHAPE_TYPE, 0);
        int32_t id = 1;
        for (double x : {99.4, 99.6, 100.1, 100.65, 100.8, 500.0, 1000.0})
        {
            Funcio<PFN_sdestub_add_row>("sdestub_add_row")("GIS.PTS", id);
            Funcio<PFN_sdestub_set_value>("sdestub_set_value")("GIS.PTS", id, "OBJECTID",
                                                               std::to_string(id).c_str());
            const SE_POINT p{x, 500};
            const int32_t zero = 0;
            Funcio<PFN_sdestub_set_shape>("sdestub_set_shape")("GIS.PTS", id, "SHAPE", SG_POINT_SHAPE, 1,
                                                               &zero, 1, &zero, 1, &p, nullptr);
            id++;
        }
        fs::create_directories(dir / "out");
        ASSERT_EQ(ObreCapaSDE(Enllac("pts.rel", "GIS.PTS").c_str(), nullptr, 0, &capa), 0);
        oberta = true;
        uint8_t es_3d = 0;
        char sr[80];
        ASSERT_EQ(LlegeixPropietatsCapaSDE(&capa, &es_3d, sr), 0);
        CopiaCadenaLimitada(capa.NomFitxerSortida, Nom("out/pts").c_str(), sizeof capa.NomFitxerSortida);
    }
    void TearDown() override
    {
        EXPECT_EQ(Creats(SDESTUB_SHAPE), Alliberats(SDESTUB_SHAPE));
        if (oberta) Tanca(capa);
        KxReiniciaFinestres();
        CapesSDE::TearDown();
    }
    int Importa(const ENVOLUPANT *finestra, const char *seleccio = nullptr)
    {
        return ImportaCapaSDE(&capa, finestra, 0, "plane", 0, 0, 0, 0, seleccio, nullptr, nullptr, 0,
                              nullptr);
    }
    // A point 8 at (5, 5), far from the others.
    void PuntVuit()
    {
        Funcio<PFN_sdestub_add_row>("sdestub_add_row")("GIS.PTS", 8);
        Funcio<PFN_sdestub_set_value>("sdestub_set_value")("GIS.PTS", 8, "OBJECTID", "8");
        const SE_POINT p{5, 5};
        const int32_t zero = 0;
        Funcio<PFN_sdestub_set_shape>("sdestub_set_shape")("GIS.PTS", 8, "SHAPE", SG_POINT_SHAPE, 1, &zero, 1,
                                                           &zero, 1, &p, nullptr);
    }
    // The points imported through the selection layer `seleccio` under "OBJECTID <operador> valor",
    // the rows read into a DBF of that one field.
    void ImportaAmbCondicio(const std::string &seleccio, const char *valor, uint8_t operador)
    {
        BASE_DADES_XP *bd = nullptr;
        TAULA_BD taula{};
        ASSERT_NO_FATAL_FAILURE(TaulaObjectID(&bd, &taula));
        CONDICIONS_SELECCIO condicions{};
        CONDICIO_SELECCIO &c = condicions.Condicio[0];
        c.Taula = c.Camp = TAULA_CONDICIO_PER_NOM;
        c.NomCamp = strdup("OBJECTID");
        c.Valor = strdup(valor);
        c.Operador = operador;
        const int r = ImportaCapaSDE(&capa, nullptr, 0, "plane", 0, 0, 0, 0, Nom(seleccio).c_str(), &condicions,
                                     &taula, 0, nullptr);
        AlliberaCondicions(&condicions, 1);
        AlliberaBDXP(bd);
        ASSERT_EQ(r, 0) << ::testing::PrintToString(Caixes());
    }
    // No file of the import's temporary folder starts with `prefix`.
    static void SenseTemporals(const char *prefix)
    {
        char temporal[MIDA_CAMI];
        DonaDirectoriTemporalConfigurat(temporal);
        for (const fs::directory_entry &e : fs::directory_iterator(UnixImportCapa(temporal)))
            EXPECT_EQ(e.path().filename().string().rfind(prefix, 0), std::string::npos) << e.path();
    }
    // The x of every point of the ".pnt", in the file's order.
    std::string Xs(const fs::path &pnt)
    {
        int codi = -1;
        const std::string s =
            Executa({"/usr/bin/python3", KX_SOURCE_DIR "/tests/vector/read_pnt.py", pnt.string()}, &codi);
        EXPECT_EQ(codi, 0) << s;
        std::string xs;
        size_t p = s.find('\n');
        while (p != std::string::npos && p + 1 < s.size())
        {
            const size_t q = s.find('\n', p + 1);
            const std::string l = s.substr(p + 1, q - p - 1); // "POINT (x y)"
            const size_t a = l.find('('), b = l.find(' ', a);
            if (a != std::string::npos) xs += (xs.empty() ? "" : " ") + l.substr(a + 1, b - a - 1);
            p = q;
        }
        return xs;
    }

    CAPA_SDE capa{};
    bool oberta = false;
};

TEST_F(ImportCapaSDE, TheWindowDecidesWhichRowsAreImported)
{
    struct Cas
    {
        const char *que;
        bool amb_finestra;
        ENVOLUPANT finestra;
        int resultat;
        const char *xs; // null: no file
    };
    const std::vector<Cas> casos = {
        {"no window", false, {}, 0, "99.4 99.6 100.1 100.65 100.8 500 1000"},
        {"a window of no values", true, {B, -B, B, -B}, 0, "99.4 99.6 100.1 100.65 100.8 500 1000"},
        // 0.2 wide and high: 1.2 by 1.2 around it.
        {"a thin window", true, {100.0, 100.2, 499.9, 500.1}, 0, "99.6 100.1 100.65"},
        {"a window beside the layer", true, {1001, 1100, 0, 1000}, 2, nullptr},
        // Clipped to the layer's edge x = 1000: only the point on that edge, not the whole layer.
        {"a window touching the right edge", true, {1000, 1005, 0, 1000}, 0, "1000"},
        {"an undefined maximum", true, {10, -B, 10, -B}, 2, nullptr},
        {"an inverted window", true, {600, 400, 0, 1000}, 2, nullptr},
    };
    for (const Cas &c : casos)
    {
        SCOPED_TRACE(c.que);
        CopiaCadenaLimitada(capa.NomFitxerSortida, Nom("out/pts").c_str(), sizeof capa.NomFitxerSortida);
        fs::remove(dir / "out/pts.pnt");
        EXPECT_EQ(Importa(c.amb_finestra ? &c.finestra : nullptr), c.resultat)
            << ::testing::PrintToString(Caixes());
        if (c.xs)
        {
            EXPECT_EQ(std::string(capa.NomFitxerSortida), Nom("out/pts.pnt"));
            EXPECT_EQ(Xs(dir / "out/pts.pnt"), c.xs);
        }
        else
        {
            EXPECT_EQ(std::string(capa.NomFitxerSortida), Nom("out/pts"));
            EXPECT_FALSE(fs::exists(dir / "out/pts.pnt"));
        }
    }
    // The name given was used as it stands: no folder was made.
    size_t n = 0;
    for ([[maybe_unused]] const auto &e : fs::directory_iterator(dir / "out"))
        n += e.is_directory();
    EXPECT_EQ(n, 0u);
}

TEST_F(ImportCapaSDE, StatusLineTellsTheStartAndTheWrittenLayer)
{
    ASSERT_NO_FATAL_FAILURE(LiniaEstat(capa, "estatimport", ProcEstatImportCapa));
    g_estat.clear();
    ASSERT_EQ(Importa(nullptr), 0);
    ASSERT_GE(g_estat.size(), 2u);
    EXPECT_EQ(g_estat.front(), "Importing the SDE layer... [GIS.PTS]\n");
    EXPECT_EQ(g_estat.back(), "Layer " + Nom("out/pts.pnt") + " generated\n");

    // A window beside the layer clears the line.
    g_estat.clear();
    const ENVOLUPANT fora{-100, -50, 0, 10};
    EXPECT_EQ(Importa(&fora), 2);
    ASSERT_FALSE(g_estat.empty());
    EXPECT_EQ(g_estat.back(), "");
    capa.hDlgEstat = nullptr;
}

TEST_F(ImportCapaSDE, ABlankNameGetsATemporaryFolderThatTheLayerDeletionRemoves)
{
    capa.NomFitxerSortida[0] = '\0';
    ASSERT_EQ(Importa(nullptr), 0) << ::testing::PrintToString(Caixes());
    const fs::path sortida = UnixImportCapa(capa.NomFitxerSortida);
    EXPECT_EQ(sortida.filename(), "punts.pnt");
    EXPECT_EQ(sortida.parent_path().filename().string().rfind("SDETop", 0), 0u);
    EXPECT_EQ(Xs(sortida), "99.4 99.6 100.1 100.65 100.8 500 1000");
    EXPECT_EQ(EsborraFitxersCapaSDE(&capa), 0);
    EXPECT_FALSE(fs::exists(sortida.parent_path()));
}

TEST_F(ImportCapaSDE, ASelectionLayerFiltersByItsElementsAndNotByTheWindow)
{
    int codi = -1;
    const std::string s = Executa(
        {"/usr/bin/python3", KX_SOURCE_DIR "/tests/sde/make_filter_fixtures.py", dir.string()}, &codi);
    ASSERT_EQ(codi, 0) << s;
    PuntVuit();
    // The square (0, 0)-(10, 10) holds only the new point; the window would take others.
    const ENVOLUPANT f{99, 101, 499, 501};
    ASSERT_EQ(Importa(&f, Nom("sq.pol").c_str()), 0) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(Xs(dir / "out/pts.pnt"), "5");
}

// Conditions that the selection layer's polygons cannot meet (the layer has no table): the
// selection tool fails, the layer is imported whole, and the tool's folder is gone.
TEST_F(ImportCapaSDE, PolygonsTheSelectionCannotMeetImportTheWholeLayer)
{
    int codi = -1;
    const std::string s = Executa(
        {"/usr/bin/python3", KX_SOURCE_DIR "/tests/sde/make_filter_fixtures.py", dir.string()}, &codi);
    ASSERT_EQ(codi, 0) << s;
    // The conditions select every row of the server's table.
    const std::vector<int32_t> totes = {1, 2, 3, 4, 5, 6, 7};
    Funcio<PFN_sdestub_register_where>("sdestub_register_where")("GIS.PTS", "OBJECTID>=1 ", 7, totes.data());
    ASSERT_NO_FATAL_FAILURE(ImportaAmbCondicio("sq.pol", "1", GT_EQ));
    EXPECT_EQ(Xs(dir / "out/pts.pnt"), "99.4 99.6 100.1 100.65 100.8 500 1000");
    SenseTemporals("VecSeltmp");
}

// Polygons of a selection layer put through the conditions first: only the polygons that meet
// them filter the points. (The point import takes the rows that meet the conditions, and the rows
// that do not meet them only inside the filter.)
TEST_F(ImportCapaSDE, PolygonsThatMeetTheConditionsFilterThePoints)
{
    // The selection layer: two squares imported from the server, OBJECTID 9 around (5, 5) and
    // OBJECTID 1 around (100, 500).
    Capa(22, "GIS.SQ", SE_AREA_TYPE_MASK, 0, {0, 0, 200, 600});
    Columna("GIS.SQ", "OBJECTID", SE_INTEGER_TYPE, 10, 0, SE_REGISTRATION_ROW_ID_COLUMN_TYPE_SDE);
    Columna("GIS.SQ", "SHAPE", SE_SHAPE_TYPE, 0);
    const std::vector<std::vector<SE_POINT>> quadrats = {
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
        {{99.5, 490}, {110, 490}, {110, 510}, {99.5, 510}, {99.5, 490}}};
    for (int32_t k = 0; k < 2; k++)
    {
        const int32_t id = k == 0 ? 9 : 1;
        Funcio<PFN_sdestub_add_row>("sdestub_add_row")("GIS.SQ", id);
        Funcio<PFN_sdestub_set_value>("sdestub_set_value")("GIS.SQ", id, "OBJECTID",
                                                           std::to_string(id).c_str());
        const std::vector<SE_POINT> &q = quadrats[static_cast<size_t>(k)];
        const int32_t zero = 0;
        Funcio<PFN_sdestub_set_shape>("sdestub_set_shape")("GIS.SQ", id, "SHAPE", SG_AREA_SHAPE, 1, &zero, 1,
                                                           &zero, static_cast<int32_t>(q.size()), q.data(),
                                                           nullptr);
    }
    CAPA_SDE quadrat;
    ASSERT_EQ(ObreCapaSDE(Enllac("sq.rel", "GIS.SQ", "AssociatRel=OBJECTID\n").c_str(), nullptr, 0, &quadrat),
              0);
    CopiaCadenaLimitada(quadrat.NomFitxerSortida, Nom("sel/sq.pol").c_str(), sizeof quadrat.NomFitxerSortida);
    fs::create_directories(dir / "sel");
    const int ri =
        ImportaCapaSDE(&quadrat, nullptr, 0, "plane", 0, 0, 0, 0, nullptr, nullptr, nullptr, 0, nullptr);
    Tanca(quadrat);
    ASSERT_EQ(ri, 0) << ::testing::PrintToString(Caixes());

    // A point 8 inside the square 9; the conditions keep OBJECTID 7 and below.
    PuntVuit();
    const std::vector<int32_t> fins_7 = {1, 2, 3, 4, 5, 6, 7};
    Funcio<PFN_sdestub_register_where>("sdestub_register_where")("GIS.PTS", "OBJECTID<=7 ", 7, fins_7.data());
    const int32_t vuit = 8;
    Funcio<PFN_sdestub_register_where>("sdestub_register_where")("GIS.PTS", "NOT(OBJECTID<=7 )", 1, &vuit);
    ASSERT_NO_FATAL_FAILURE(ImportaAmbCondicio("sel/sq.pol", "7", LT_EQ));
    // Only the square 1 filters: the point 8 at (5, 5) is left out.
    EXPECT_EQ(Xs(dir / "out/pts.pnt"), "99.4 99.6 100.1 100.65 100.8 500 1000");
    SenseTemporals("VecSeltmp");
}

// A selection of rows of the SDE layer saved as a layer of the suite: the rows the conditions
// select on the server, converted into a temporary layer, extracted; the converted files gone.
TEST_F(ImportCapaSDE, ASelectionOfTheLayerSavedAsAnExtract)
{
    const std::vector<int32_t> ultimes = {6, 7};
    Funcio<PFN_sdestub_register_where>("sdestub_register_where")("GIS.PTS", "OBJECTID>=6 ", 2,
                                                                 ultimes.data());
    SELECCIO_OBJECTES sel{};
    CONDICIO_SELECCIO &c = sel.condicions.Condicio[0];
    c.Taula = c.Camp = TAULA_CONDICIO_PER_NOM;
    c.NomCamp = strdup("OBJECTID");
    c.Valor = strdup("6");
    c.Operador = GT_EQ;
    const int r = DesaSeleccioComVectorEstructurat(Nom("out/sel.pnt").c_str(), Nom("pts.rel").c_str(), &sel,
                                                   1, nullptr, 0, 0);
    AlliberaCondicions(&sel.condicions, 1);
    if (sel.llista) AlliberaGlobal(sel.llista);
    ASSERT_EQ(r, 0) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(Xs(dir / "out/sel.pnt"), "500 1000");
    int codi = -1;
    const std::string taula = Executa({"dbfdump", (dir / "out/selT.dbf").string()}, &codi);
    ASSERT_EQ(codi, 0) << taula;
    EXPECT_NE(taula.find("OBJECTID"), std::string::npos) << taula;
    std::vector<std::string> files;
    for (size_t p = taula.find('\n'); p != std::string::npos && p + 1 < taula.size();
         p = taula.find('\n', p + 1))
        files.push_back(taula.substr(p + 1, taula.find('\n', p + 1) - p - 1));
    ASSERT_EQ(files.size(), 2u) << taula;
    EXPECT_NE(files[0].find(" 6"), std::string::npos) << taula;
    EXPECT_NE(files[1].find(" 7"), std::string::npos) << taula;
    // Nothing of the conversion is left in the temporary folder.
    SenseTemporals("SDETop");
}

TEST_F(ImportCapaSDE, FailuresReleaseTheShapeAndWriteNothing)
{
    // A selection layer that cannot be read, a refused rectangle, a refused shape.
    EXPECT_EQ(Importa(nullptr, Nom("missing.pnt").c_str()), 1);
    const ENVOLUPANT f{100, 200, 100, 200};
    for (const char *funcio : {"SE_shape_generate_rectangle", "SE_shape_create"})
    {
        SCOPED_TRACE(funcio);
        const int32_t n = Funcio<PFN_sdestub_calls>("sdestub_calls")(funcio);
        Funcio<PFN_sdestub_fail>("sdestub_fail")(funcio, n + 1, SE_FAILURE);
        EXPECT_EQ(Importa(&f), 1);
    }
    EXPECT_FALSE(fs::exists(dir / "out/pts.pnt"));
    EXPECT_EQ(std::string(capa.NomFitxerSortida), Nom("out/pts"));
}
} // namespace
