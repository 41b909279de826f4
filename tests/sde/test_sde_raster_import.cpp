// The import of an SDE raster into IMG bands, against stand-in rasters whose tiles numpy made:
// the band files read back with numpy and compared with the array numpy assembles from the same
// tiles (masked cells at the NODATA value), the tile ranges of a window, a point and the whole
// raster, the ".rel" files read with configparser, the progress texts, and no file left behind.
#include "sde_layers_fixture.h"

#include "docrel/process_registration.h"
#include "general/message_format.h"
#include "helpers/configparser.h"
#include "helpers/fixed_clock.h"
#include "messages/general.h"
#include "sde/sde_layer_link.h"
#include "sde/sde_raster_import.h"
#include "sde/sde_raster_records.h"
#include "sde_raster_import_reference.h"
#include "img/raster_bands.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_settings.h"
#include "win32/ui_backend.h"
#include "win32/windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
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
            Funcio<PFN_sdestub_add_band>("sdestub_add_band")(3, 30 + b, b + 1, "b", pixel, W, H, TW, TH, 0,
                                                             &e, 0, 0, 0);
        int codi = -1;
        const std::string sortida = Executa(
            {"/usr/bin/python3", KX_SOURCE_DIR "/tests/sde/raster_tiles.py", "gen", (dir / "np").string(),
             std::to_string(W), std::to_string(H), std::to_string(TW), std::to_string(TH),
             std::to_string(bits), std::to_string(n_bandes), "7", mascares, buida},
            &codi);
        ASSERT_EQ(codi, 0) << sortida;
        const int32_t nr = (H + TH - 1) / TH, nc = (W + TW - 1) / TW;
        for (int32_t b = 0; b < n_bandes; b++)
            for (int32_t r = 0; r < nr; r++)
                for (int32_t c = 0; c < nc; c++)
                {
                    const std::string base =
                        std::to_string(b) + "_" + std::to_string(r) + "_" + std::to_string(c);
                    const std::vector<uint8_t> dades = BytesFitxer(dir / "np" / "tiles" / (base + ".dat"));
                    const std::vector<uint8_t> mascara =
                        fs::exists(dir / "np" / "tiles" / (base + ".msk"))
                            ? BytesFitxer(dir / "np" / "tiles" / (base + ".msk"))
                            : std::vector<uint8_t>{};
                    Funcio<PFN_sdestub_set_tile>("sdestub_set_tile")(
                        30 + b, 0, r, c, dades.data(), static_cast<int32_t>(dades.size()),
                        mascara.empty() ? nullptr : mascara.data(), static_cast<int32_t>(mascara.size()));
                }
        fs::remove_all(dir / "np" / "tiles");
        fs::create_directories(dir / "out");
        ASSERT_EQ(ObreCapaSDE(EnllacRaster("o.rel", "GIS.ORTHO", "RasterId=3\n").c_str(), nullptr, 0, &capa),
                  0)
            << ::testing::PrintToString(Caixes());
        strcpy(capa.NomFitxerSortida, Nom("out/orto.img").c_str());
    }

    // Band files compared by numpy with cells of the tiles: each "b,x0,y0,nx,ny,bits,nodata,only"
    // (the cells [y0, y0 + ny) x [x0, x0 + nx), nodata "-" for none, only the tile "r:c" or "-").
    std::string Compara(const std::vector<std::string> &bandes)
    {
        int codi = -1;
        std::vector<std::string> args = {"/usr/bin/python3",
                                         KX_SOURCE_DIR "/tests/sde/raster_tiles.py",
                                         "check",
                                         (dir / "np").string(),
                                         (dir / "out" / "orto").string(),
                                         std::to_string(TW),
                                         std::to_string(TH)};
        args.insert(args.end(), bandes.begin(), bandes.end());
        std::string s = Executa(args, &codi);
        return codi == 0 ? s : "exit " + std::to_string(codi) + ": " + s;
    }
    static std::string Banda(int32_t b, int32_t x0, int32_t y0, int32_t nx, int32_t ny, int32_t bits,
                             const std::string &nodata, const std::string &nomes = "-")
    {
        return std::to_string(b) + "," + std::to_string(x0) + "," + std::to_string(y0) + "," +
               std::to_string(nx) + "," + std::to_string(ny) + "," + std::to_string(bits) + "," + nodata +
               "," + nomes;
    }

    std::set<std::string> FitxersSortida()
    {
        std::set<std::string> s;
        for (const fs::directory_entry &e : fs::directory_iterator(dir / "out"))
            s.insert(e.path().filename().string());
        return s;
    }

    std::map<std::string, std::string> Rel(const char *nom)
    {
        return kxsuport::ClausConfigparser(dir, dir / "out" / nom);
    }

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
    // Band 0: two tiles with masks and an empty one; band 1 without masks. Cells are 2 wide and 3
    // high.
    cy = 3;
    Raster(SE_PIXEL_TYPE_8BIT_U, 2, 8, "0:0:1,0:2:3", "0:1:2");
    ASSERT_NO_FATAL_FAILURE(LiniaEstat(capa, "estatraster", ProcEstatRaster));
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
        if (k.rfind("[QUALITY:LINEAGE:PROCESS" + darrer + "]", 0) == 0 && v == "Imported from SDE")
            descripcio = k;
    EXPECT_FALSE(descripcio.empty()) << ::testing::PrintToString(rel);
    EXPECT_EQ(rel.at("[EXTENT]MinX") + " " + rel.at("[EXTENT]MaxX") + " " + rel.at("[EXTENT]MinY") + " " +
                  rel.at("[EXTENT]MaxY"),
              "-1 59 -1.5 28.5");
    EXPECT_EQ(Compara({Banda(0, 0, 0, W, H, 16, "32767"), Banda(1, 0, 0, W, H, 8, "-")}), "ok\n");
    EXPECT_EQ(FitxersSortida(), (std::set<std::string>{"orto_0.img", "orto_1.img", "ortoI.rel"}));
    // The layer opens with both bands and their files.
    METADADES_CAPA *md = nullptr;
    const uint32_t lectura = LlegeixMetaDades(Nom("out/ortoI.rel").c_str(), &md, nullptr, 0);
    std::unique_ptr<METADADES_CAPA, void (*)(METADADES_CAPA *)> propietari(md, AlliberaMetaDades);
    ASSERT_EQ(0u, lectura & MD_LLEGIDA_NO_USABLE) << ::testing::PrintToString(Caixes());
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    ASSERT_EQ(TAULA_BD_BANDES, md->TaulaBD.tipus);
    const auto *cs = static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula);
    ASSERT_EQ(2u, cs->n_bandes);
    EXPECT_EQ(Nom("out/orto_0.img"), cs->bandes[0].NomFitxer);
    EXPECT_EQ(Nom("out/orto_1.img"), cs->bandes[1].NomFitxer);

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

namespace
{
TEST_F(ImportRasterSDE, SixteenBitValuesFillingTheirTypeAreWidenedForTheirNodata)
{
    W = 10;
    H = 6;
    Raster(SE_PIXEL_TYPE_16BIT_U, 1, 16, "0:0:0", "-", "");
    // Nothing reads a column's description from the server: the table names the layer.
    ASSERT_EQ(ImportaRasterSDE(&capa, nullptr, nullptr, nullptr, 0), 0) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(Rel("ortoI.rel").at("[IDENTIFICATION]DatasetTitle"), "GIS.ORTHO");
    strcpy(capa.InfoColumnaRaster->DescripcioColumna, "orthophotos");
    ASSERT_EQ(ImportaRasterSDE(&capa, nullptr, nullptr, nullptr, 0), 0) << ::testing::PrintToString(Caixes());
    const auto rel = Rel("ortoI.rel");
    EXPECT_EQ(rel.at("[ATTRIBUTE_DATA]TipusCompressio"), "long");
    EXPECT_EQ(rel.at("[ATTRIBUTE_DATA]NODATA"), "2147483647");
    // Without the raster's description the column's gives the title; the layer was replaced.
    EXPECT_EQ(rel.at("[IDENTIFICATION]DatasetTitle"), "orthophotos");
    EXPECT_EQ(Compara({Banda(0, 0, 0, W, H, 32, "2147483647")}), "ok\n");
    EXPECT_EQ(FitxersSortida(), (std::set<std::string>{"orto_0.img", "ortoI.rel"}));
}

// The tiles a window or a point asks for (of 3 x 4 tiles of 8 x 4 cells of 2 x 2 map units, cell
// centres from (0, 0) to (58, 18)), and the band file that covers the window, or the whole raster
// for a point, where the cells no tile gave are NODATA. (The whole raster's 12 tiles a band are
// the progress test's.)
class IntervalsRasterSDE : public ImportRasterSDE
{
  protected:
    struct CAS
    {
        const char *nom;
        ENVOLUPANT finestra; // MinX < -1e300: none
        double punt[2];      // x < -1e300: none
        int32_t tesseles;    // tiles read for each band
        int32_t x0, y0, nx, ny;
        const char *nomes; // the only tile received, "r:c", or "-"
    };

    void Comprova(const CAS &c)
    {
        SCOPED_TRACE(c.nom);
        const int32_t abans = Crides("SE_stream_get_raster_tile");
        ASSERT_EQ(ImportaRasterSDE(&capa, c.finestra.MinX < -1e300 ? nullptr : &c.finestra,
                                   c.punt[0] < -1e300 ? nullptr : c.punt, nullptr, 0),
                  0)
            << ::testing::PrintToString(Caixes());
        EXPECT_EQ(Crides("SE_stream_get_raster_tile") - abans, 2 * c.tesseles);
        // Around the point's tile nothing was read: those cells are NODATA.
        const auto rel = Rel("ortoI.rel");
        std::vector<std::string> bandes;
        for (int32_t b = 0; b < 2; b++)
        {
            const std::string seccio = b == 0 ? "[ATTRIBUTE_DATA]" : "[ATTRIBUTE_DATA:orto_1]";
            // A band's own key, else the one all bands share.
            auto clau = [&](const std::string &k, const std::string &defecte)
            {
                return rel.count(seccio + k)               ? rel.at(seccio + k)
                       : rel.count("[ATTRIBUTE_DATA]" + k) ? rel.at("[ATTRIBUTE_DATA]" + k)
                                                           : defecte;
            };
            const std::string nodata = clau("NODATA", ""), tipus = clau("TipusCompressio", "byte");
            EXPECT_EQ(nodata.empty(), strcmp(c.nomes, "-") == 0) << b;
            bandes.push_back(Banda(b, c.x0, c.y0, c.nx, c.ny, tipus == "byte" ? 8 : 16,
                                   nodata.empty() ? "-" : nodata, c.nomes));
        }
        EXPECT_EQ(Compara(bandes), "ok\n");
    }
};

const double N = -2e300;

TEST_F(IntervalsRasterSDE, WindowsReadTheTilesUnderThem)
{
    Raster(SE_PIXEL_TYPE_8BIT_U, 2, 8, "-", "-");
    const CAS casos[] = {
        {"window inside one tile", {19, 27, 5, 9}, {N, N}, 1, 10, 5, 4, 2, "-"},
        {"window over four tiles", {27, 35, 7, 15}, {N, N}, 4, 14, 2, 4, 4, "-"},
    };
    for (const CAS &c : casos)
        Comprova(c);
}

TEST_F(IntervalsRasterSDE, APointReadsOneTileAndTheBandCoversTheRaster)
{
    Raster(SE_PIXEL_TYPE_8BIT_U, 2, 8, "-", "-");
    Comprova({"point", {N, 0, 0, 0}, {40, 8}, 1, 0, 0, 30, 10, "1:2"});
}

TEST_F(ImportRasterSDE, ABandOneColumnWideTakesItsCellWidthFromItsHeight)
{
    W = 1;
    H = 10;
    TW = 4;
    Raster(SE_PIXEL_TYPE_8BIT_U, 1, 8, "-", "-");
    ASSERT_EQ(ImportaRasterSDE(&capa, nullptr, nullptr, nullptr, 0), 0) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(Compara({Banda(0, 0, 0, 1, 10, 8, "-")}), "ok\n");
    const auto rel = Rel("ortoI.rel");
    EXPECT_EQ(rel.at("[EXTENT]MinX") + " " + rel.at("[EXTENT]MaxX"), "-1 1");
}

// Lists of bands in any order and with repeats, and the requests refused before anything is
// written; a failed band leaves an earlier file of that name as it was.
TEST_F(ImportRasterSDE, BandListsLevelsAndFailuresLeaveEarlierFilesAlone)
{
    // 2 x 2 tiles a band.
    W = 16;
    H = 8;
    Raster(SE_PIXEL_TYPE_8BIT_U, 2, 8, "-", "-");
    const int32_t desordenada[] = {1, 0, 1};
    ASSERT_EQ(ImportaRasterSDE(&capa, nullptr, nullptr, desordenada, 3), 0)
        << ::testing::PrintToString(Caixes());
    EXPECT_EQ(Compara({Banda(0, 0, 0, W, H, 8, "-"), Banda(1, 0, 0, W, H, 8, "-")}), "ok\n");
    EXPECT_EQ(Rel("ortoI.rel").at("[ATTRIBUTE_DATA]IndexsNomsCamps"), "1,2");

    const std::vector<uint8_t> abans = BytesFitxer(dir / "out" / "orto_0.img");
    const std::set<std::string> fitxers = FitxersSortida();
    const int32_t fora[] = {0, 2};
    struct CAS
    {
        const char *nom;
        std::function<void()> prepara;
        const int32_t *bandes;
        int32_t n_bandes;
        const char *missatge;
    };
    const std::vector<uint8_t> curta(10, 1);
    const CAS casos[] = {
        {"band past the last", [] {}, fora, 2, "The band 2 is not one of the 2 bands of the raster."},
        {"level above the highest", [&] { capa.InfoColumnaRaster->Raster.Nivell = 1; }, nullptr, 0,
         "The level asked for is above the highest level of the raster."},
        {"short tile",
         [&]
         {
             capa.InfoColumnaRaster->Raster.Nivell = 0;
             Funcio<PFN_sdestub_set_tile>("sdestub_set_tile")(30, 0, 1, 1, curta.data(), 10, nullptr, 0);
         },
         nullptr, 0, "A tile of the raster holds 10 bytes instead of 32: the raster cannot be imported."},
        {"server failure at a tile",
         [&]
         {
             Funcio<PFN_sdestub_set_tile>("sdestub_set_tile")(30, 0, 1, 1, nullptr, 0, nullptr, 0);
             Funcio<PFN_sdestub_fail>("sdestub_fail")("SE_stream_get_raster_tile",
                                                      Crides("SE_stream_get_raster_tile") + 3, SE_FAILURE);
         },
         nullptr, 0, nullptr},
        {"stream ending before the raster",
         [&] {
             Funcio<PFN_sdestub_fail>("sdestub_fail")("SE_stream_fetch", Crides("SE_stream_fetch") + 1,
                                                      SE_FINISHED);
         },
         nullptr, 0, "The raster 3 is not in the table GIS.ORTHO."},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        c.prepara();
        KxBuidaCaixesGravadora();
        const int32_t peticions = Crides("SE_stream_query_raster_tile");
        EXPECT_EQ(ImportaRasterSDE(&capa, nullptr, nullptr, c.bandes, c.n_bandes), 1);
        ASSERT_EQ(Caixes().size(), 1u) << ::testing::PrintToString(Caixes());
        if (c.missatge)
        {
            EXPECT_EQ(Caixes()[0], c.missatge);
        }
        if (c.bandes || !strcmp(c.nom, "level above the highest") ||
            !strcmp(c.nom, "stream ending before the raster"))
        {
            EXPECT_EQ(Crides("SE_stream_query_raster_tile"), peticions);
        }
        EXPECT_EQ(BytesFitxer(dir / "out" / "orto_0.img"), abans);
        EXPECT_EQ(FitxersSortida(), fitxers);
    }
}
// A pixel type the suite cannot hold, or one it does not know, stops the import before the tiles
// are asked for.
class ImportRasterSDETipus : public ImportRasterSDE, public ::testing::WithParamInterface<int32_t>
{
};
TEST_P(ImportRasterSDETipus, AnUnsupportedPixelTypeWritesNothing)
{
    W = 8;
    H = 4;
    Raster(GetParam(), 1, 8, "-", "-");
    EXPECT_EQ(ImportaRasterSDE(&capa, nullptr, nullptr, nullptr, 0), 1);
    ASSERT_EQ(Caixes().size(), 1u) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(Caixes()[0], FormataMissatge(msg_general::Tipus_raster_no_suportat));
    EXPECT_EQ(Crides("SE_stream_query_raster_tile"), 0);
    EXPECT_TRUE(FitxersSortida().empty());
}
INSTANTIATE_TEST_SUITE_P(Types, ImportRasterSDETipus, ::testing::Values(SE_PIXEL_TYPE_32BIT_U, 0x7F));
} // namespace

namespace
{
// The band files and ".rel" files of an import equal those of the road through per-tile files
// joined by the mosaic joiner, byte for byte, with the lineage clocks fixed. Left out are the
// random part of each record's identifier (the two roads draw a different number of them) and the
// dates taken from the files' own times.
struct CAS_DIFERENCIAL
{
    const char *nom;
    int32_t pixel, bits;
    int32_t W, H, TW, TH;
    double cy;
    const char *mascares, *buida;
    ENVOLUPANT finestra; // MinX < -1e300: none
    double punt[2];      // x < -1e300: none
    std::vector<int32_t> bandes;
};

void PrintTo(const CAS_DIFERENCIAL &c, std::ostream *o)
{
    *o << c.nom;
}

class DiferencialRasterSDE : public ImportRasterSDE, public ::testing::WithParamInterface<CAS_DIFERENCIAL>
{
  protected:
    void SetUp() override
    {
        ImportRasterSDE::SetUp();
        FixaRellotgeRegistreProces(kxsuport::RellotgeProvaDataHora);
        FixaRellotgeDataMetaDades(kxsuport::RellotgeProva);
    }
    void TearDown() override
    {
        FixaRellotgeRegistreProces(nullptr);
        FixaRellotgeDataMetaDades(nullptr);
        ImportRasterSDE::TearDown();
    }

    static std::string SenseAtzar(const std::vector<uint8_t> &bytes)
    {
        static const std::regex identificador("(FileIdentifier=[^\\r\\n]*_)[0-9]{5}");
        static const std::regex data_fitxer("((dateStamp|CreationDate)=)[^\\r\\n]*");
        const std::string s =
            std::regex_replace(std::string(bytes.begin(), bytes.end()), identificador, "$1#####");
        return std::regex_replace(s, data_fitxer, "$1#");
    }
};

TEST_P(DiferencialRasterSDE, BandFilesMatchTheJoinedTiles)
{
    const CAS_DIFERENCIAL &c = GetParam();
    W = c.W;
    H = c.H;
    TW = c.TW;
    TH = c.TH;
    cy = c.cy;
    Raster(c.pixel, 2, c.bits, c.mascares, c.buida);
    const ENVOLUPANT *finestra = c.finestra.MinX < -1e300 ? nullptr : &c.finestra;
    const double *punt = c.punt[0] < -1e300 ? nullptr : c.punt;
    const int32_t *bandes = c.bandes.empty() ? nullptr : c.bandes.data();
    const auto n = static_cast<int32_t>(c.bandes.size());
    fs::create_directories(dir / "ref");
    strcpy(capa.NomFitxerSortida, Nom("ref/orto.img").c_str());
    ASSERT_EQ(ImportaRasterSDEPerUnio(&capa, finestra, punt, bandes, n), 0)
        << ::testing::PrintToString(Caixes());
    strcpy(capa.NomFitxerSortida, Nom("out/orto.img").c_str());
    ASSERT_EQ(ImportaRasterSDE(&capa, finestra, punt, bandes, n), 0) << ::testing::PrintToString(Caixes());
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    std::set<std::string> referencia;
    for (const fs::directory_entry &e : fs::directory_iterator(dir / "ref"))
        referencia.insert(e.path().filename().string());
    ASSERT_EQ(FitxersSortida(), referencia);
    for (const std::string &f : referencia)
    {
        const std::vector<uint8_t> a = BytesFitxer(dir / "ref" / f), b = BytesFitxer(dir / "out" / f);
        if (f.size() > 4 && f.substr(f.size() - 4) == ".rel")
            EXPECT_EQ(SenseAtzar(b), SenseAtzar(a)) << f;
        else
            EXPECT_TRUE(a == b) << f << ": " << b.size() << " bytes against " << a.size();
    }
}

const double SN = -2e300;

// Cells 2 wide and 3 high, tiles cut at the raster's right and bottom edges, masked tiles and a
// tile that holds no data; windows off the tile grid, inside and past the raster's edge; a point;
// a band list. Then 16-bit values filling their type, unsigned and signed.
// clang-format off
const CAS_DIFERENCIAL CASOS_DIFERENCIALS[] = {
    // name, pixel type, bits, W, H, TW, TH, cy, masked tiles, empty tile, window, point, bands
    {"whole_masked", SE_PIXEL_TYPE_8BIT_U, 8, 14, 7, 8, 4, 3, "0:0:1,1:1:0", "0:1:1", {SN, 0, 0, 0}, {SN, SN}, {}},
    {"window_past_raster", SE_PIXEL_TYPE_8BIT_U, 8, 14, 7, 8, 4, 3, "0:0:1,1:1:0", "0:1:1", {13, 45, -7, 14}, {SN, SN}, {}},
    {"window_inside", SE_PIXEL_TYPE_8BIT_U, 8, 14, 7, 8, 4, 3, "0:0:1,1:1:0", "-", {9, 21, 5, 9}, {SN, SN}, {1}},
    {"point", SE_PIXEL_TYPE_8BIT_U, 8, 14, 7, 8, 4, 3, "0:0:1", "0:1:1", {SN, 0, 0, 0}, {20, 16}, {}},
    {"whole_16bit", SE_PIXEL_TYPE_16BIT_U, 16, 13, 7, 7, 4, 2, "-", "-", {SN, 0, 0, 0}, {SN, SN}, {}},
    {"window_16bit", SE_PIXEL_TYPE_16BIT_U, 16, 13, 7, 7, 4, 2, "0:1:1", "-", {-9, 17, 3.5, 31}, {SN, SN}, {0}},
    {"signed_16bit_masked", SE_PIXEL_TYPE_16BIT_S, 16, 13, 7, 7, 4, 3, "0:0:1,1:1:0", "-", {SN, 0, 0, 0}, {SN, SN}, {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Casos, DiferencialRasterSDE, ::testing::ValuesIn(CASOS_DIFERENCIALS),
                         [](const ::testing::TestParamInfo<CAS_DIFERENCIAL> &i)
                         { return std::string(i.param.nom); });
} // namespace
