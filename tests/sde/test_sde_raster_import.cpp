// The import of an SDE raster into IMG bands, against stand-in rasters whose tiles numpy made:
// the band files read back with numpy and compared with the array numpy assembles from the same
// tiles (masked cells at the NODATA value), the tile ranges of a window, a point and the whole
// raster, the ".rel" files read with configparser, the progress texts, and no file left behind.
#include "sde_layers_fixture.h"

#include "helpers/configparser.h"
#include "sde/sde_layer_link.h"
#include "sde/sde_raster_import.h"
#include "sde/sde_raster_records.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace
{
std::vector<std::string> g_estat_raster;

LRESULT CALLBACK ProcEstatRaster(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_SETTEXT) g_estat_raster.push_back(reinterpret_cast<const char *>(l));
    return DefWindowProc(h, m, w, l);
}

std::vector<uint8_t> BytesFitxer(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A raster 3 of column 7 (table GIS.ORTHO) with bands of W x H cells in tiles of TW x TH, cell
// centres from (0, 0) with cells cx by cy; its tiles made by numpy and served by the stand-in.
class ImportRasterSDE : public CapesSDE
{
  protected:
    int32_t W = 30, H = 10, TW = 8, TH = 4;
    double cx = 2, cy = 2;

    void Raster(int32_t pixel, int32_t n_bandes, int32_t bits, const std::string &mascares,
                const std::string &buida, const char *descripcio = "2024 survey")
    {
        Funcio<PFN_sdestub_add_raster_column>("sdestub_add_raster_column")(7, "GIS.ORTHO", "RASTER",
                                                                           "orthophotos");
        Funcio<PFN_sdestub_set_raster_column_srid>("sdestub_set_raster_column_srid")(7, 25831);
        Funcio<PFN_sdestub_add_raster>("sdestub_add_raster")(7, 3, descripcio);
        const SE_ENVELOPE e{0, 0, (W - 1) * cx, (H - 1) * cy};
        for (int32_t b = 0; b < n_bandes; b++)
            Funcio<PFN_sdestub_add_band>("sdestub_add_band")(3, 30 + b, b + 1, "b", pixel, W, H, TW, TH, 0, &e,
                                                             0, 0, 0);
        int codi = -1;
        const std::string sortida =
            Executa({"/usr/bin/python3", KX_SOURCE_DIR "/tests/sde/raster_tiles.py", "gen", (dir / "np").string(),
                     std::to_string(W), std::to_string(H), std::to_string(TW), std::to_string(TH),
                     std::to_string(bits), std::to_string(n_bandes), "7", mascares, buida},
                    &codi);
        ASSERT_EQ(codi, 0) << sortida;
        const int32_t nr = (H + TH - 1) / TH, nc = (W + TW - 1) / TW;
        for (int32_t b = 0; b < n_bandes; b++)
            for (int32_t r = 0; r < nr; r++)
                for (int32_t c = 0; c < nc; c++)
                {
                    const std::string base = std::to_string(b) + "_" + std::to_string(r) + "_" + std::to_string(c);
                    const std::vector<uint8_t> dades = BytesFitxer(dir / "np" / "tiles" / (base + ".dat"));
                    const std::vector<uint8_t> mascara = fs::exists(dir / "np" / "tiles" / (base + ".msk"))
                                                             ? BytesFitxer(dir / "np" / "tiles" / (base + ".msk"))
                                                             : std::vector<uint8_t>{};
                    Funcio<PFN_sdestub_set_tile>("sdestub_set_tile")(
                        30 + b, 0, r, c, dades.data(), static_cast<int32_t>(dades.size()),
                        mascara.empty() ? nullptr : mascara.data(), static_cast<int32_t>(mascara.size()));
                }
        fs::remove_all(dir / "np" / "tiles");
        fs::create_directories(dir / "out");
        ASSERT_EQ(ObreCapaSDE(EnllacRaster("o.rel", "GIS.ORTHO", "RasterId=3\n").c_str(), nullptr, 0, &capa), 0)
            << ::testing::PrintToString(Caixes());
        strcpy(capa.NomFitxerSortida, Nom("out/orto.img").c_str());
    }

    // The band file compared by numpy with the cells [y0, y0 + ny) x [x0, x0 + nx) of the tiles.
    std::string Compara(int32_t b, int32_t x0, int32_t y0, int32_t nx, int32_t ny, int32_t bits,
                        const std::string &nodata, const std::string &nomes = "-")
    {
        int codi = -1;
        std::string s = Executa({"/usr/bin/python3", KX_SOURCE_DIR "/tests/sde/raster_tiles.py", "check",
                                 (dir / "np").string(), (dir / "out" / "orto").string(), std::to_string(b),
                                 std::to_string(x0), std::to_string(y0), std::to_string(nx), std::to_string(ny),
                                 std::to_string(bits), nodata, nomes, std::to_string(TW), std::to_string(TH)},
                                &codi);
        return codi == 0 ? s : "exit " + std::to_string(codi) + ": " + s;
    }

    std::set<std::string> FitxersSortida()
    {
        std::set<std::string> s;
        for (const fs::directory_entry &e : fs::directory_iterator(dir / "out"))
            s.insert(e.path().filename().string());
        return s;
    }

    std::map<std::string, std::string> Rel(const char *nom) { return kxsuport::ClausConfigparser(dir, dir / "out" / nom); }

    void TearDown() override
    {
        Tanca(capa);
        // Nothing of the import is left in the temporary folder.
        char temporal[MIDA_CAMI];
        DonaDirectoriTemporalConfigurat(temporal);
        for (const fs::directory_entry &e : fs::directory_iterator(UnixRaster(temporal)))
            EXPECT_EQ(e.path().filename().string().rfind("RSDE", 0), std::string::npos) << e.path();
        for (int32_t t : {SDESTUB_RASCONSTRAINT, SDESTUB_RASTILEINFO, SDESTUB_RASTERATTR, SDESTUB_QUERYINFO})
            EXPECT_EQ(Creats(t), Alliberats(t)) << "kind " << t;
        CapesSDE::TearDown();
    }

    static std::string UnixRaster(std::string s)
    {
        if (s.size() > 1 && s[1] == ':') s = s.substr(2);
        for (char &c : s)
            if (c == '\\') c = '/';
        return s;
    }

    CAPA_SDE capa{};
};

TEST_F(ImportRasterSDE, WholeRasterBandsEqualTheTilesAssembledByNumpy)
{
    // Band 0: two tiles with masks and an empty one; band 1 without masks.
    Raster(SE_PIXEL_TYPE_8BIT_U, 2, 8, "0:0:1,0:2:3", "0:1:2");
    WNDCLASS wc{};
    wc.lpfnWndProc = ProcEstatRaster;
    wc.lpszClassName = "estatraster";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND pare = CreateWindow("estatraster", "", WS_OVERLAPPED, 0, 0, 100, 40, nullptr, nullptr, nullptr, nullptr);
    CreateWindow("estatraster", "", WS_CHILD, 0, 0, 100, 20, pare, reinterpret_cast<HMENU>(static_cast<intptr_t>(7)),
                 nullptr, nullptr);
    capa.hDlgEstat = pare;
    capa.IdCtrlEstat = 7;
    g_estat_raster.clear();

    ASSERT_EQ(ImportaRasterSDE(&capa, nullptr, nullptr, nullptr, 0), 0) << ::testing::PrintToString(Caixes());
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    // Band 0 has masks and its values fill the bytes: it is widened to hold its NODATA; band 1 has
    // none and keeps its type without NODATA. The layer lists both under the raster's description.
    const auto rel = Rel("ortoI.rel");
    EXPECT_EQ(rel.at("[ATTRIBUTE_DATA]IndexsNomsCamps"), "1,2");
    EXPECT_EQ(rel.at("[ATTRIBUTE_DATA:1]NomFitxer"), "orto_0.img");
    EXPECT_EQ(rel.at("[ATTRIBUTE_DATA]TipusCompressio"), "integer");
    EXPECT_EQ(rel.at("[ATTRIBUTE_DATA]NODATA"), "32767");
    EXPECT_EQ(rel.at("[ATTRIBUTE_DATA:orto_1]NomFitxer"), "orto_1.img");
    EXPECT_EQ(rel.at("[ATTRIBUTE_DATA:orto_1]TipusCompressio"), "byte");
    EXPECT_EQ(rel.at("[ATTRIBUTE_DATA:orto_1]NODATA"), "");
    EXPECT_EQ(rel.at("[IDENTIFICATION]DatasetTitle"), "2024 survey");
    // The import is the last process of the lineage.
    const std::string procesos = rel.at("[QUALITY:LINEAGE]processes");
    const std::string darrer = procesos.substr(procesos.rfind(',') + 1);
    std::string descripcio;
    for (const auto &[k, v] : rel)
        if (k.rfind("[QUALITY:LINEAGE:PROCESS" + darrer + "]", 0) == 0 && v == "Imported from SDE") descripcio = k;
    EXPECT_FALSE(descripcio.empty()) << ::testing::PrintToString(rel);
    EXPECT_EQ(rel.at("[EXTENT]MinX") + " " + rel.at("[EXTENT]MaxX") + " " + rel.at("[EXTENT]MinY") + " " +
                  rel.at("[EXTENT]MaxY"),
              "-1 59 -1 19");
    EXPECT_EQ(Compara(0, 0, 0, W, H, 16, "32767"), "ok\n");
    EXPECT_EQ(Compara(1, 0, 0, W, H, 8, "-"), "ok\n");
    EXPECT_EQ(FitxersSortida(), (std::set<std::string>{"orto_0.img", "orto_1.img", "ortoI.rel"}));

    std::vector<std::string> progres;
    bool capcalera = false;
    for (const std::string &s : g_estat_raster)
    {
        if (s.rfind("iy:", 0) == 0) progres.push_back(s);
        capcalera |= s == "Importing the SDE layer. Table: GIS.ORTHO. Level: 0";
    }
    EXPECT_TRUE(capcalera) << ::testing::PrintToString(g_estat_raster);
    ASSERT_EQ(progres.size(), 24u);
    EXPECT_EQ(progres.front(), "iy: 0/3, ix: 0/4, i: 0/12");
    EXPECT_EQ(progres[11], "iy: 2/3, ix: 3/4, i: 11/12");
    EXPECT_EQ(g_estat_raster.back(), "");
    capa.hDlgEstat = nullptr;
}
} // namespace
