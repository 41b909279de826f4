// Statistics of raster cells per polygon or arc: the enriched copy of the layer, its new fields
// (names, widths, decimals, as dbfdump reads them), the values per object (a table of objects
// over an integer band, a categorical band, an arc layer), the blank records, the failures, and a
// float band cross-checked against gdal_rasterize and Python's statistics.
#include "topogen/transfer_fixture.h"

#include "general/aggregation.h"
#include "general/memory_blocks.h"
#include "general/value_measures.h"
#include "docrel/doc_from_metadata.h"
#include "rasterproc/row_scan_zonal.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "win32/ui_backend.h"
#include "conversions/raster_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace kxtopogen
{
namespace
{
const double SENSE = -9999; // the NODATA of the test bands

class EstadistiquesRasterTest : public TransferenciaTest
{
  protected:
    void ReiniciaEstatProva() override
    {
        TransferenciaTest::ReiniciaEstatProva();
        ReiniciaEstatMesures();
        ReiniciaRegistresExaminats();
    }

    // A band "nom.img" over (0,0)-(2,2) of rows x columns cells (row 0 north) of `tipus` ("byte",
    // "integer" or "real"), NODATA -9999 (0 for bytes), with its "nomI.rel".
    void Raster(const std::string &nom, const std::vector<std::vector<double>> &files, const char *tipus,
                const char *tractament = nullptr, double minim = 0, double maxim = 10)
    {
        const int cols = static_cast<int>(files[0].size()), rows = static_cast<int>(files.size());
        std::string dades;
        const bool byte = strcmp(tipus, "byte") == 0, real = strcmp(tipus, "real") == 0;
        for (const auto &f : files)
            for (double v : f)
            {
                if (byte)
                    dades.push_back(static_cast<char>(v == SENSE ? 0 : v));
                else if (real)
                {
                    float x = static_cast<float>(v);
                    char b[4];
                    memcpy(b, &x, 4);
                    dades.append(b, 4);
                }
                else
                {
                    int16_t x = static_cast<int16_t>(v);
                    dades.push_back(static_cast<char>(x & 0xff));
                    dades.push_back(static_cast<char>((x >> 8) & 0xff));
                }
            }
        Escriu(dir / (nom + ".img"), dades);
        std::ostringstream rel;
        rel << "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n[METADADES]\n"
               "FileIdentifier=raster_00001\n[IDENTIFICATION]\ncode=" << nom << "\n"
            << "[OVERVIEW:ASPECTES_TECNICS]\ncolumns=" << cols << "\nrows=" << rows
            << "\n[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\nHorizontalSystemIdentifier=plane\nunitats=m\n"
               "[EXTENT]\nMinX=0\nMaxX=2\nMinY=0\nMaxY=2\n[ATTRIBUTE_DATA]\nTipusCompressio="
            << tipus << "\nIndexsNomsCamps=1\nNomCamp_1=valor\n[ATTRIBUTE_DATA:valor]\nNomFitxer=" << nom
            << ".img\nNODATA=" << (byte ? 0 : SENSE) << "\nmin=" << minim << "\nmax=" << maxim << "\n";
        if (tractament) rel << "TractamentVariable=" << tractament << "\n";
        EscriuTextWindows(dir / (nom + "I.rel"), rel.str());
    }

    // The 2 x 2 squares with a table of records for the given objects (polygon 0 universal).
    void Poligons(const std::vector<uint32_t> &ids)
    {
        CapaPoligons("v", GRAELLA_TRANSFER);
        std::vector<std::pair<uint32_t, std::vector<std::string>>> files;
        for (uint32_t id : ids)
            files.push_back({id, {"e" + std::to_string(id)}});
        Taula("v", "P.rel", {{"NOM", 'C', 6, 0}}, files);
        FontArcs("v");
    }

    static std::vector<std::vector<double>> Blanc(int n)
    {
        return std::vector<std::vector<double>>(n, std::vector<double>(n, SENSE));
    }
    // The 3 x 3 cells of square `p` (1 south-west, 2 south-east, 3 north-east, 4 north-west) of a
    // 6 x 6 grid, filled in row order with the values (the rest without data).
    static void Omple(std::vector<std::vector<double>> &g, int p, const std::vector<double> &v)
    {
        const int f0 = p <= 2 ? 3 : 0, c0 = (p == 2 || p == 3) ? 3 : 0;
        for (size_t k = 0; k < v.size(); k++)
            g[f0 + k / 3][c0 + k % 3] = v[k];
    }

    int Enriqueix(const char *vector = "v.pol", const char *raster = "r.img", const char *sortida = "res.pol")
    {
        return EnriqueixVectorAmbEstadistiquesRaster(Nom(vector).c_str(), Nom(raster).c_str(), Nom(sortida).c_str());
    }

    // Boxes other than the reference-system and units warnings.
    std::vector<std::string> Errors()
    {
        std::vector<std::string> r;
        for (const std::string &c : Caixes())
            if (c.find("inconsistence") == std::string::npos) r.push_back(c);
        return r;
    }
};

TEST_F(EstadistiquesRasterTest, IntegerBandPerPolygonWithQuartileAlternation)
{
    auto g = Blanc(6);
    Omple(g, 1, {10, 3, 4, 9, 4});
    Omple(g, 2, {3, 4, 4, 9});
    Omple(g, 3, {9, 4, 3, 4});
    Raster("r", g, "integer");
    // Polygon 2 has two records in a row; polygon 4 covers no cell with data; there is no polygon 9.
    Poligons({0, 1, 2, 2, 3, 4, 9});
    ASSERT_EQ(0, Enriqueix()) << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ(std::vector<std::string>{}, Errors());
    EXPECT_EQ("ID_GRAFIC|NOM|NREG_DADES|MITJANA|DESV_EST|VARIANCIA|SUMATORI|MIN|MAX|RANG|QUARTIL_1|MEDIANA|"
              "QUARTIL_3\n"
              "0|e0|||||||||||\n"
              "1|e1|5|6.000000|2.898275|8.400000|30|3|10|8|3|4|9\n"
              // The first object of even count takes the upper values, the next the lower ones.
              "2|e2|4|5.000000|2.345208|5.500000|20|3|9|7|4|4|9\n"
              "2|e2|4|5.000000|2.345208|5.500000|20|3|9|7|4|4|9\n"
              "3|e3|4|5.000000|2.345208|5.500000|20|3|9|7|3|4|4\n"
              "4|e4|||||||||||\n"
              "9|e9|||||||||||\n",
              Files("resP.dbf"));
    EXPECT_TRUE(fs::exists(dir / "res.pol"));
    if (TeEina("dbfdump"))
    {
        const std::string h = Executa({"dbfdump", "-h", "-m", (dir / "resP.dbf").string()});
        // 36 cells: two digits; the value range 0-10 with 6 decimals: 9; v = 6 + 15 = 20 (14 for
        // the integer sum).
        for (const char *c :
             {"Title=`NREG_DADES', Width=2, Decimals=0", "Title=`MITJANA', Width=9, Decimals=6",
              "Title=`DESV_EST', Width=20, Decimals=6", "Title=`VARIANCIA', Width=20, Decimals=6",
              "Title=`SUMATORI', Width=14, Decimals=0", "Title=`MIN', Width=9, Decimals=0",
              "Title=`RANG', Width=9, Decimals=0", "Title=`QUARTIL_3', Width=9, Decimals=0"})
            EXPECT_NE(std::string::npos, h.find(c)) << c << "\n" << h;
    }
    // The result's description: the new fields after the input's, the title after both layers.
    const std::string rel = Llegeix(dir / "resP.rel");
    EXPECT_NE(std::string::npos, rel.find("enriched with statistical fields calculated from")) << rel;
    EXPECT_NE(std::string::npos, rel.find("Statistics fields:")) << rel;
    EXPECT_NE(std::string::npos, rel.find("pixels")) << rel;
    // The new polygon layer is one of those built on the arcs.
    const std::string arcs = Llegeix(dir / "vA.rel");
    EXPECT_NE(std::string::npos, arcs.find("res.pol")) << arcs;
}

TEST_F(EstadistiquesRasterTest, CategoricalBand)
{
    auto g = Blanc(6);
    Omple(g, 1, {1, 1, 2, 2});
    Omple(g, 3, {7, 7, 7, 5});
    Raster("r", g, "byte", "Categoric", 0, 255);
    Poligons({0, 1, 2, 3, 4});
    ASSERT_EQ(0, Enriqueix()) << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ(std::vector<std::string>{}, Errors());
    EXPECT_EQ("ID_GRAFIC|NOM|NREG_DADES|MODA|PCNT_MODA|I_SHANNON|MIN|MAX|QUARTIL_1|MEDIANA|QUARTIL_3\n"
              "0|e0|||||||||\n"
              "1|e1|4|1|50|1|1|2|1|2|2\n"
              "2|e2|||||||||\n"
              "3|e3|4|7|75|1|5|7|7|7|7\n"
              "4|e4|||||||||\n",
              Files("resP.dbf"));
}

TEST_F(EstadistiquesRasterTest, ArcZeroGetsStatistics)
{
    auto g = Blanc(6);
    for (int c = 0; c < 6; c++)
        g[0][c] = 7;
    g[5][2] = 3;
    g[4][2] = 5;
    Raster("r", g, "integer");
    // Arc 0 along the centres of the north row, arc 1 down the centres of column 2; the cell of an
    // arc's first vertex is left to the arc that ends there.
    CapaArcs("v", "arcs = [([(0.1,11/6),(1.9,11/6)],0,1), ([(5/6,1.1),(5/6,0.1)],2,3)]\n"
                  "nodes = [(0,[0]),(0,[0]),(0,[1]),(0,[1])]\n"
                  "punts = [(0.1,11/6),(1.9,11/6),(5/6,1.1),(5/6,0.1)]\n");
    ASSERT_EQ(0, Enriqueix("v.arc", "r.img", "res.arc")) << (Caixes().empty() ? "" : Caixes().back());
    EXPECT_EQ(std::vector<std::string>{}, Errors());
    const std::string t = Files("resA.dbf");
    std::istringstream s(t);
    std::string l;
    std::getline(s, l);
    std::getline(s, l);
    EXPECT_EQ("0|e0|5|7.000000|0.000000|0.000000|35|7|7|1|7|7|7", l) << t;
    std::getline(s, l);
    EXPECT_EQ("1|e1|2|4.000000|1.000000|1.000000|8|3|5|3|5|5|5", l) << t;
}

TEST_F(EstadistiquesRasterTest, FailuresLeaveNoOutput)
{
    auto g = Blanc(6);
    Omple(g, 1, {1, 2});
    Raster("r", g, "integer");
    Poligons({0, 1, 2, 3, 4});
    // The same file as input and output.
    EXPECT_EQ(1, Enriqueix("v.pol", "r.img", "v.pol"));
    EXPECT_EQ(std::vector<std::string>{"Input and output file names must be different."}, Caixes());
    KxBuidaCaixesGravadora();
    METADADES_CAPA *md = nullptr;
    ASSERT_EQ(0u, LlegeixMetaDades(Nom("r.img").c_str(), &md, nullptr, 0) & MD_LLEGIDA_NO_USABLE);
    void *docs = ConverteixMDADoc(md, Nom("r.img").c_str());
    ASSERT_NE(nullptr, docs);
    DOC_RASTER *doc = static_cast<DOC_RASTER *>(docs);
    struct CAS
    {
        const char *vector, *sortida;
        int32_t mode;
        int resultat;
        std::vector<std::string> caixes;
    } casos[] = {
        {"v.pol", "v.pol", CREUA_RASTER_ESTADISTIQUES, 1, {"Still not implemented."}},
        {"v.pol", "x.pol", CREUA_RASTER_RESERVAT, 0, {"Still not implemented."}},
        {"v.pol", "x.pol", 7, 0, {}},
        {"v.nod", "x.nod", CREUA_RASTER_ESTADISTIQUES, 1, {"Unsupported vector format. " + Nom("v.nod")}},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.vector + std::string(" ") + std::to_string(c.mode));
        KxBuidaCaixesGravadora();
        EXPECT_EQ(c.resultat, CreuaRasterAmbVector(Nom(c.sortida).c_str(), Nom("r.img").c_str(), md, 0, doc,
                                                   Nom(c.vector).c_str(), nullptr, 0, c.mode, 6, MESURA_ALTERNA));
        EXPECT_EQ(c.caixes, Errors());
        EXPECT_FALSE(fs::exists(dir / "x.pol"));
        EXPECT_FALSE(fs::exists(dir / "xP.dbf"));
    }
    // A band that is not binary.
    KxBuidaCaixesGravadora();
    doc->file_type = 2;
    EXPECT_EQ(1, CreuaRasterAmbVector(Nom("x.pol").c_str(), Nom("r.img").c_str(), md, 0, doc, Nom("v.pol").c_str(),
                                      nullptr, 0, CREUA_RASTER_ESTADISTIQUES, 6, MESURA_ALTERNA));
    EXPECT_EQ(std::vector<std::string>{"It must be a binary file"}, Caixes());
    AlliberaDocsDeMD(docs, NombreDocsMD(md), 'I');
    AlliberaMetaDades(md);
    // A failure after the layer was copied takes the copy away.
    KxBuidaCaixesGravadora();
    fs::rename(dir / "vP.dbf", dir / "vP.bak");
    EXPECT_EQ(1, Enriqueix("v.pol", "r.img", "x.pol"));
    ASSERT_FALSE(Caixes().empty());
    EXPECT_NE(std::string::npos, Caixes()[0].find("vP.dbf")) << Caixes()[0];
    EXPECT_FALSE(fs::exists(dir / "x.pol"));
    EXPECT_FALSE(fs::exists(dir / "xP.dbf"));
    fs::rename(dir / "vP.bak", dir / "vP.dbf");
    // A raster named by its description, which is no band's file.
    KxBuidaCaixesGravadora();
    EXPECT_EQ(1, Enriqueix("v.pol", "rI.rel", "x.pol"));
    EXPECT_EQ(std::vector<std::string>{"Error reading original metadata file.\nCannot continue."}, Caixes());
    EXPECT_FALSE(fs::exists(dir / "x.pol"));
}

// A float band with cells without data, against the cells that gdal_rasterize assigns to the same
// squares written as a shapefile and Python's statistics; quartiles by their positions, the
// floating ones averaged. The process-wide choice of the even-count median flips twice per object
// (the median, then the deviation about the median), so that each such median takes the upper value.
TEST_F(EstadistiquesRasterTest, FloatBandAsGdalAndPythonStatistics)
{
    if (!TeEina("gdal_rasterize")) GTEST_SKIP() << "gdal-bin missing";
    auto g = Blanc(6);
    for (int f = 0; f < 6; f++)
        for (int c = 0; c < 6; c++)
            if ((f * 7 + c * 3) % 5 != 0) g[f][c] = std::round((0.37 * f * f - 1.3 * c + 0.11 * f * c) * 64) / 64;
    Raster("r", g, "real", nullptr, -20, 20);
    Poligons({0, 1, 2, 3, 4});
    ASSERT_EQ(0, Enriqueix()) << (Caixes().empty() ? "" : Caixes().back());
    const std::string esperat = Python(
        "import shapefile, subprocess, statistics, numpy as np\n"
        "d = r'" + dir.string() + "'\n"
        "w = shapefile.Writer(d + '/q', shapeType=shapefile.POLYGON)\n"
        "w.field('ID', 'N', 5, 0)\n"
        "for i, (x, y) in enumerate([(0, 0), (1, 0), (1, 1), (0, 1)], 1):\n"
        "    w.poly([[(x, y), (x, y + 1), (x + 1, y + 1), (x + 1, y), (x, y)]]); w.record(i)\n"
        "w.close()\n"
        "subprocess.run(['gdal_rasterize', '-q', '-a', 'ID', '-te', '0', '0', '2', '2', '-ts', '6', '6', '-ot',"
        " 'Int16', '-of', 'ENVI', d + '/q.shp', d + '/zones.bin'], check=True)\n"
        "z = np.fromfile(d + '/zones.bin', '<i2').reshape(6, 6)\n"
        "v = np.fromfile(d + '/r.img', '<f4').reshape(6, 6).astype(float)\n"
        "g = 0\n"
        "def q(s, k):\n"
        "    if len(s) % 2 == 1 or k + 1 >= len(s) or s[k] == s[k + 1]: return s[k]\n"
        "    return (s[k] + s[k + 1]) / 2\n"
        "for i in range(1, 5):\n"
        "    s = sorted(v[(z == i) & (v != -9999)].tolist()); n = len(s)\n"
        "    if n % 2 == 0: g = 1 - g\n"
        "    m = s[(n + 1) // 2 - 1 + (g if n % 2 == 0 else 0)]\n"
        "    if n % 2 == 0: g = 1 - g\n"
        "    print(n, statistics.fmean(s), statistics.pstdev(s), statistics.pvariance(s), statistics.fsum(s),\n"
        "          min(s), max(s), max(s) - min(s), q(s, max((n + 1) // 4 - 1, 0)), m, q(s, 3 * (n + 1) // 4 - 1))\n");
    std::istringstream e(esperat), t(Files("resP.dbf"));
    std::string l;
    std::getline(t, l);
    std::getline(t, l);
    EXPECT_EQ("0|e0|||||||||||", l);
    for (int p = 1; p <= 4; p++)
    {
        SCOPED_TRACE(p);
        ASSERT_TRUE(std::getline(t, l));
        std::replace(l.begin(), l.end(), '|', ' ');
        std::istringstream r(l);
        std::string id, nom;
        r >> id >> nom;
        for (int k = 0; k < 11; k++)
        {
            double a = 0, b = 0;
            ASSERT_TRUE(e >> a) << esperat;
            ASSERT_TRUE(r >> b) << l;
            EXPECT_NEAR(a, b, 1e-6) << "field " << k;
        }
    }
}

TEST_F(EstadistiquesRasterTest, ReferenceSystemAndUnitsWarningsLetTheRunGoOn)
{
    auto g = Blanc(6);
    Omple(g, 1, {1, 2});
    Raster("r", g, "integer");
    std::string rel = Llegeix(dir / "rI.rel");
    rel.replace(rel.find("=plane"), 6, "=UTM-31N-ETRS89");
    Escriu(dir / "rI.rel", rel);
    Poligons({0, 1});
    ASSERT_EQ(0, Enriqueix());
    const std::vector<std::string> c = Caixes();
    ASSERT_EQ(2u, c.size()) << (c.empty() ? "" : c[0]);
    EXPECT_EQ(0u, c[0].find("Reference systems inconsistence (UTM-31N-ETRS89 and ")) << c[0];
    EXPECT_NE(std::string::npos, c[0].find("\nbetween input raster and vector files")) << c[0];
    EXPECT_EQ(0u, c[1].find("Units inconsistence (m and ")) << c[1];
    EXPECT_NE(std::string::npos, Files("resP.dbf").find("1|e1|2|1.500000"));
}

TEST(ParellsRepetits, ExpandedInOrderAndNothingForNoPair)
{
    const CLASSE_TIRAFILA p[] = {{7, 2}, {3.5, 1}, {9, 0}, {-1, 3}};
    uint32_t n = 99;
    double *v = nullptr;
    ASSERT_EQ(1, ExpandeixParellsRepetits(4, p, &n, &v));
    ASSERT_EQ(6u, n);
    EXPECT_EQ((std::vector<double>{7, 7, 3.5, -1, -1, -1}), std::vector<double>(v, v + n));
    AlliberaBlocGlobal(v);
    EXPECT_EQ(nullptr, v);
    n = 5;
    EXPECT_EQ(1, ExpandeixParellsRepetits(0, p, &n, &v));
    EXPECT_EQ(1, ExpandeixParellsRepetits(2, nullptr, &n, &v));
    EXPECT_EQ(5u, n);
    EXPECT_EQ(nullptr, v);
}
} // namespace
} // namespace kxtopogen
