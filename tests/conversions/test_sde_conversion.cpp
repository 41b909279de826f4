// The conversion of SDE layers: the temporary link of a descriptor without one (present during
// the call only, whatever happens), raster layers turned away, the structure-only mode and the
// final-name mode (built by topology or copied), read back with `struct`.
#include "sde/sde_layers_fixture.h"

#include "general/strings.h"
#include "refsys/envelope.h"
#include "conversions/sde_conversion.h"
#include "sde/sde_layer_link.h"
#include "win32/ui.h"
#include "win32/ui_backend.h"
#include "win32/windows.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// A path of the library (drive Z: is the root) as the system names it.
fs::path UnixConversio(std::string s)
{
    // Any drive letter is dropped, not just Z, so "Z:\tmp\a" becomes "/tmp/a". A path that already
    // has the system's form comes out unchanged.
    if (s.size() > 1 && s[1] == ':') s = s.substr(2);
    for (char &c : s)
        if (c == '\\') c = '/';
    return s;
}

// What the temporary folder holds each time the status line changes.
std::vector<std::string> g_vistos;
// A global because the window procedure below is a plain function with no access to the fixture.
// SetUp gives it its value before a test body runs.
fs::path g_tmp;

LRESULT CALLBACK ProcEstatConversio(HWND h, UINT m, WPARAM w, LPARAM l)
{
    // The listing is taken while the conversion is still running. It is how a test sees files that
    // are deleted before the call returns.
    if (m == WM_SETTEXT)
        for (const auto &e : fs::directory_iterator(g_tmp))
            g_vistos.push_back(e.path().filename().string());
    return DefWindowProc(h, m, w, l);
}

// GIS.PTS (points), GIS.LIN (two crossing lines) and GIS.BUIDA (areas, no row).
class ConversioSDE : public CapesSDE
{
  protected:
    void SetUp() override
    {
        CapesSDE::SetUp();
        Capa(9, "GIS.PTS", SE_POINT_TYPE_MASK, 0, {0, 0, 100, 100});
        Capa(21, "GIS.LIN", SE_LINE_TYPE_MASK, 0, {0, 0, 100, 100});
        Capa(22, "GIS.BUIDA", SE_AREA_TYPE_MASK, 0, {0, 0, 100, 100});
        for (const char *t : {"GIS.PTS", "GIS.LIN", "GIS.BUIDA"})
        {
            Columna(t, "OBJECTID", SE_INTEGER_TYPE, 10, 0, SE_REGISTRATION_ROW_ID_COLUMN_TYPE_SDE);
            Columna(t, "SHAPE", SE_SHAPE_TYPE, 0);
        }
        const int32_t zero = 0;
        for (int32_t id : {1, 2})
        {
            Funcio<PFN_sdestub_add_row>("sdestub_add_row")("GIS.PTS", id);
            Funcio<PFN_sdestub_set_value>("sdestub_set_value")("GIS.PTS", id, "OBJECTID",
                                                               std::to_string(id).c_str());
            const SE_POINT p{10.0 * id, 10.0 * id};
            Funcio<PFN_sdestub_set_shape>("sdestub_set_shape")("GIS.PTS", id, "SHAPE", SG_POINT_SHAPE, 1, &zero,
                                                               1, &zero, 1, &p, nullptr);
            Funcio<PFN_sdestub_add_row>("sdestub_add_row")("GIS.LIN", id);
            Funcio<PFN_sdestub_set_value>("sdestub_set_value")("GIS.LIN", id, "OBJECTID",
                                                               std::to_string(id).c_str());
            const SE_POINT l[2] = {{0, id == 1 ? 0.0 : 100.0}, {100, id == 1 ? 100.0 : 0.0}};
            Funcio<PFN_sdestub_set_shape>("sdestub_set_shape")("GIS.LIN", id, "SHAPE", SG_LINE_SHAPE, 1, &zero,
                                                               1, &zero, 2, l, nullptr);
        }
        fs::create_directories(dir / "out");
        // Nothing is created here: directory_iterator throws on a missing folder, so this one must
        // already exist when it is listed.
        g_tmp = dir / "tmp";
    }
    void TearDown() override
    {
        // The flag is raised after a successful open, so a test that failed earlier does not close
        // a descriptor that was never opened.
        if (oberta) Tanca(capa);
        KxReiniciaFinestres();
        CapesSDE::TearDown();
    }
    void Obre(const char *taula, const char *sortida = "out/capa")
    {
        // The link names its key column. The test of the temporary link blanks that field later to
        // force the column to be looked up in the table.
        ASSERT_EQ(ObreCapaSDE(Enllac("l.rel", taula, "AssociatRel=OBJECTID\n").c_str(), nullptr, 0, &capa), 0);
        oberta = true;
        // The name goes in without an extension and the conversion adds it: "out/capa" is read
        // back as "out/capa.pnt" for points. A null name leaves the field blank.
        CopiaCadenaLimitada(capa.NomFitxerSortida, sortida ? Nom(sortida).c_str() : "",
                            sizeof capa.NomFitxerSortida);
    }
    // Results the tests rely on: 0 for a layer written, 1 for a failure or a refused replacement,
    // 2 for a layer without rows, 4 for a raster layer.
    int Converteix(uint8_t opcions, const ENVOLUPANT *finestra = nullptr)
    {
        return ConverteixCapaSDE(&capa, finestra, nullptr, nullptr, nullptr, 0, nullptr, nullptr, opcions);
    }
    std::vector<std::string> Temporals()
    {
        std::vector<std::string> v;
        for (const auto &e : fs::directory_iterator(g_tmp))
            v.push_back(e.path().filename().string());
        return v;
    }
    // The record count at byte 40 of a topological vector file's header.
    std::string Registres(const std::string &fitxer)
    {
        // Converting to fs::path selects the other overload, so this call does not recurse.
        return Registres(UnixConversio(fitxer));
    }
    std::string Registres(const fs::path &fitxer)
    {
        // The count is read as a little-endian unsigned 32-bit integer. Python's print ends it
        // with a line break, hence expected values such as "2\n".
        return Python("import struct,sys\nprint(struct.unpack_from('<I', open(sys.argv[1],'rb').read(), 40)[0])\n",
                      {fitxer.string()});
    }
    void FinestraEstat() { ASSERT_NO_FATAL_FAILURE(LiniaEstat(capa, "estatconversio", ProcEstatConversio)); }

    CAPA_SDE capa{};
    bool oberta = false;
};

TEST_F(ConversioSDE, ARasterLayerIsTurnedAwayWithNothingWritten)
{
    ColumnaRaster();
    ASSERT_EQ(ObreCapaSDE(EnllacRaster("r.rel", "GIS.DEM", "RasterId=3\n[TAULA_PRINCIPAL]\nvia=SDE\nNomFitxer=con.sds\n").c_str(), nullptr, 0, &capa), 0);
    oberta = true;
    CopiaCadenaLimitada(capa.NomFitxerSortida, Nom("out/r").c_str(), sizeof capa.NomFitxerSortida);
    EXPECT_EQ(Converteix(0), 4);
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

TEST_F(ConversioSDE, StructureOnlyIgnoresTheWindow)
{
    Obre("GIS.PTS");
    // The order is minimum x, maximum x, minimum y, maximum y, unlike the extents given to Capa in
    // SetUp, which put both minimums first. The layer ends at 100, well short of 500.
    const ENVOLUPANT fora{500, 600, 500, 600}; // would miss the layer
    EXPECT_EQ(Converteix(CONVERSIO_SDE_NOMES_ESTRUCTURA, &fora), 0) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(Registres(Nom("out/capa.pnt")), "0\n");
    // The same output name is used again without a window: the count going from 0 to 2 shows that
    // the structure-only file was replaced.
    EXPECT_EQ(Converteix(0), 0);
    EXPECT_EQ(Registres(Nom("out/capa.pnt")), "2\n");
}

TEST_F(ConversioSDE, TheTemporaryLinkLivesForTheCallOnly)
{
    Obre("GIS.PTS");
    FinestraEstat();
    // A descriptor filled without a link.
    capa.NomFitxer[0] = '\0';
    // With both names blank the conversion has to write its own link and connection file. The same
    // two fields must be blank again after the call.
    capa.Connexio.NomFitxerSDS[0] = '\0';
    // Taken after the layer and the status window are open, so whatever they left in the folder
    // does not count as a remnant of the conversion.
    const std::vector<std::string> abans = Temporals();
    EXPECT_EQ(Converteix(0), 0) << ::testing::PrintToString(Caixes());
    bool rel = false, sds = false;
    for (const std::string &n : g_vistos)
    {
        // rfind with position 0 tests for a prefix. The length check keeps the subtraction from
        // wrapping round on short names. The flags accumulate because the two files may appear in
        // different listings.
        rel |= n.rfind("SdeRelTmp", 0) == 0 && n.size() > 4 && n.substr(n.size() - 4) == ".rel";
        sds |= n.rfind("SdeRelTmp", 0) == 0 && n.size() > 4 && n.substr(n.size() - 4) == ".sds";
    }
    EXPECT_TRUE(rel && sds) << ::testing::PrintToString(g_vistos);
    EXPECT_EQ(Temporals(), abans);
    EXPECT_EQ(capa.NomFitxer[0], '\0');
    EXPECT_EQ(capa.FitxerTemporal, 0);
    EXPECT_EQ(capa.Connexio.NomFitxerSDS[0], '\0');
    EXPECT_EQ(Registres(Nom("out/capa.pnt")), "2\n");

    // A failure of the import inside: nothing left either.
    fs::remove(dir / "out/capa.pnt");
    // The stub fails a call by its ordinal, so the calls already made are counted first: after 3
    // calls, the failure is set for the 4th.
    const int32_t n = Funcio<PFN_sdestub_calls>("sdestub_calls")("SE_stream_execute");
    Funcio<PFN_sdestub_fail>("sdestub_fail")("SE_stream_execute", n + 1, SE_FAILURE);
    EXPECT_EQ(Converteix(0), 1);
    EXPECT_EQ(Temporals(), abans);
    EXPECT_EQ(capa.NomFitxer[0], '\0');

    // A failure while the link is written (the key column cannot be read): nothing left.
    capa.AssociatRel[0] = '\0';
    // With the key column blank, writing the link has to describe the table, so this failure
    // strikes before the import starts.
    const int32_t d = Funcio<PFN_sdestub_calls>("sdestub_calls")("SE_table_describe");
    Funcio<PFN_sdestub_fail>("sdestub_fail")("SE_table_describe", d + 1, SE_FAILURE);
    EXPECT_EQ(Converteix(0), 1);
    EXPECT_EQ(Temporals(), abans);
    EXPECT_EQ(capa.NomFitxer[0], '\0');
    EXPECT_EQ(capa.FitxerTemporal, 0);
    EXPECT_EQ(capa.Connexio.NomFitxerSDS[0], '\0');
    // The file was removed before the first forced failure, so its absence covers both failed
    // calls.
    EXPECT_FALSE(fs::exists(dir / "out/capa.pnt"));
    // The descriptor lets go of the status window before TearDown closes the layer and resets the
    // windows.
    capa.hDlgEstat = nullptr;
}

TEST_F(ConversioSDE, FinalNameModeBuildsArcsByTopology)
{
    Obre("GIS.LIN", "out/fin");
    EXPECT_EQ(Converteix(CONVERSIO_SDE_NOM_FINAL), 0) << ::testing::PrintToString(Caixes());
    // The descriptor's name is updated with the extension, so the caller can find the layer from
    // it.
    EXPECT_EQ(std::string(capa.NomFitxerSortida), Nom("out/fin.arc"));
    // Two crossing lines cut into four arcs at their crossing.
    EXPECT_EQ(Registres(Nom("out/fin.arc")), "4\n");
    EXPECT_EQ(Temporals(), std::vector<std::string>{});
}

TEST_F(ConversioSDE, FinalNameModeCopiesAnEmptyPolygonLayer)
{
    Obre("GIS.BUIDA", "out/fin");
    // The result 2 reports that there were no rows, yet the polygon file and its arc file are
    // still written.
    EXPECT_EQ(Converteix(CONVERSIO_SDE_NOM_FINAL), 2) << ::testing::PrintToString(Caixes());
    ASSERT_TRUE(fs::exists(dir / "out/fin.pol"));
    ASSERT_TRUE(fs::exists(dir / "out/fin.arc"));
    // The same time, to the 100 ns the file times keep.
    const auto d = fs::last_write_time(dir / "out/fin.pol") - fs::last_write_time(dir / "out/fin.arc");
    // The difference may have either sign, hence the absolute value.
    EXPECT_LT(std::chrono::abs(d), std::chrono::nanoseconds(100));
    EXPECT_EQ(Temporals(), std::vector<std::string>{});
}

TEST_F(ConversioSDE, ABlankFinalNameGivesOneTemporaryFolder)
{
    Obre("GIS.PTS", nullptr);
    EXPECT_EQ(Converteix(CONVERSIO_SDE_NOM_FINAL), 0) << ::testing::PrintToString(Caixes());
    // The caller gave no name, so the one chosen by the conversion is read back from the
    // descriptor.
    const fs::path sortida = UnixConversio(capa.NomFitxerSortida);
    EXPECT_EQ(sortida.filename(), "punts.pnt");
    EXPECT_EQ(Registres(sortida.string()), "2\n");
    std::vector<std::string> carpetes;
    for (const auto &e : fs::directory_iterator(g_tmp))
        if (e.is_directory()) carpetes.push_back(e.path().filename().string());
    // Fatal, because the next checks index the first element.
    ASSERT_EQ(carpetes.size(), 1u);
    EXPECT_EQ(carpetes[0], sortida.parent_path().filename().string());
    EXPECT_EQ(carpetes[0].rfind("SDETop", 0), 0u);
    EXPECT_EQ(EsborraFitxersCapaSDE(&capa), 0);
}

TEST_F(ConversioSDE, TheDefaultConversionIsTheWholeLayer)
{
    Obre("GIS.PTS");
    EXPECT_EQ(ConverteixCapaSDEPerDefecte(&capa, nullptr, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Registres(Nom("out/capa.pnt")), "2\n");
    // The third argument set to 1 asks for the structure alone, so the layer just written is
    // replaced by one with no records.
    EXPECT_EQ(ConverteixCapaSDEPerDefecte(&capa, nullptr, 1, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Registres(Nom("out/capa.pnt")), "0\n");
}
} // namespace

namespace
{
TEST_F(ConversioSDE, ReplacingAFinalLayerIsAskedFirst)
{
    Obre("GIS.PTS", "out/fin");
    Escriu(dir / "out/fin.pnt", "an earlier layer");
    const uint8_t opcions = CONVERSIO_SDE_NOM_FINAL | CONVERSIO_SDE_SUBSTITUEIX;
    // The answer has to be set before the call, which asks its question while it runs. Refusing
    // gives 1 and leaves the earlier file untouched.
    KxGravadoraResposta(IDNO);
    EXPECT_EQ(Converteix(opcions), 1);
    EXPECT_EQ(Llegeix(dir / "out/fin.pnt"), "an earlier layer");
    KxGravadoraResposta(IDYES);
    EXPECT_EQ(Converteix(opcions), 0) << ::testing::PrintToString(Caixes());
    // The placeholder text is too short to hold a count at byte 40, so reading 2 proves that the
    // file was replaced.
    EXPECT_EQ(Registres(Nom("out/fin.pnt")), "2\n");
    EXPECT_EQ(Temporals(), std::vector<std::string>{});
}
} // namespace
