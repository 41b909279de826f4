// Shapefiles made with shapelib's tools and Debian's sample shapefiles: turned into ".vec" by an
// independent script, loaded, written back and compared vertex by vertex; their extents against
// shpdump's bounds.
#include "vector_fixture.h"

#include "general/memory_blocks.h"
#include "vector/shapefile_extent.h"
#include "vector/layer_extents.h"
#include "vector/vec_ascii.h"

#include <cstdlib>
#include <regex>

using namespace kxvect;

namespace
{
// Checks shapefile handling against outside programs. The fixture has a script turn a shapefile
// into text, loads that text element by element, writes it back and lets the script compare the
// result with the original; a second path compares the bounds printed by shpdump with the extent
// read directly. The tests feed it files built in the test's folder, then samples found on disk,
// and last some inputs whose extent cannot be read. Each test ends by checking the message boxes,
// which stay empty except in the last.
const char SCRIPT[] = KX_SOURCE_DIR "/tests/vector/shp_vec.py";

// KX_SAMPLES_DIR wins over XDG_CACHE_HOME, and that over HOME; the first two count as unset when
// empty. With only HOME=/home/u the base is /home/u/.cache/keraxon/samples. The folder may not
// exist, so the caller has to look.
fs::path CarpetaMostres()
{
    const char *m = getenv("KX_SAMPLES_DIR");
    const char *cache = getenv("XDG_CACHE_HOME");
    const char *home = getenv("HOME");
    fs::path base = m && *m           ? fs::path(m)
                    : cache && *cache ? fs::path(cache) / "keraxon" / "samples"
                                      : fs::path(home ? home : "/") / ".cache" / "keraxon" / "samples";
    return base / "r-cran-sf" / "usr" / "lib" / "R" / "site-library" / "sf" / "shape";
}

class ShapefileTest : public VectorTest
{
  protected:
    int Ordre(const std::vector<std::string> &ordre, std::string *sortida = nullptr)
    {
        // Starts at -1 so that a command that never sets its exit code cannot pass for a success.
        int codi = -1;
        std::string s = KxExecutaOrdreProva(ordre, &codi);
        if (sortida) *sortida = s;
        return codi;
    }

    // The shapefile through the script into a ".vec", loaded whole, written back with 17
    // significant digits and compared by the script. Returns the number of parts loaded.
    uint32_t VaIVe(const fs::path &shp, bool anells, bool alcades)
    {
        fs::path vec = dir / (shp.stem().string() + ".vec"),
                 tornat = dir / (shp.stem().string() + "_back.vec");
        EXPECT_EQ(0, Ordre({"/usr/bin/python3", SCRIPT, "tovec", shp.string(), vec.string()}));
        FITXER_PROVA f(W(vec), "rt");
        // Null and zero before the first call; the same variables go into every call, so the parts
        // pile up in the same arrays.
        PUNT_2D *v = nullptr;
        double *z = nullptr;
        uint32_t *n = nullptr, parts = 0, cv = 0, cp = 0;
        char etiqueta[MAX_ETIQUETA_VEC + 1];
        std::vector<std::string> etiquetes;
        // One element per call, to keep each label.
        for (;;)
        {
            // The end of the file also returns LLEGEIX_VEC_FET, so it is recognised by a call that
            // adds no part. Labels and counts share the index p below, which needs exactly one new
            // part per call.
            uint32_t abans = parts;
            int r = LlegeixLiniesVec(&v, alcades ? &z : nullptr, &n, &parts, &cv, &cp, f, nullptr, etiqueta,
                                     anells ? 0 : LLEGEIX_VEC_LINIES);
            // The function returns a value, so ASSERT cannot be used here; the break below leaves
            // the loop after a failure.
            EXPECT_EQ(LLEGEIX_VEC_FET, r);
            if (r != LLEGEIX_VEC_FET || parts == abans) break;
            etiquetes.push_back(etiqueta);
        }
        {
            // The inner block ends g's life before the script opens the same file.
            FITXER_PROVA g(W(tornat), "wt");
            uint32_t inici = 0;
            for (uint32_t p = 0; p < parts; p++)
            {
                fprintf(g, "%s %u\n", etiquetes[p].c_str(), n[p]);
                // The vertices of all parts lie one after another in v: parts of 5, 5 and 5
                // vertices begin at 0, 5 and 10.
                for (uint32_t i = inici; i < inici + n[p]; i++)
                    EscriuLiniaVertexVecXifres(g, v[i].x, v[i].y, z ? &z[i] : nullptr, 17, 17, 17, "\n");
                inici += n[p];
            }
            fprintf(g, "0 0\n");
        }
        // Vertices and heights are released with AlliberaGlobal but the counts with free; the two
        // must not be swapped.
        if (v) AlliberaGlobal(v);
        if (z) AlliberaGlobal(z);
        free(n);
        std::string sortida;
        EXPECT_EQ(0, Ordre({"/usr/bin/python3", SCRIPT, "compare", shp.string(), tornat.string()}, &sortida))
            << sortida;
        return parts;
    }

    // The file bounds that shpdump prints, against the extent read.
    void LimitsComShpdump(const fs::path &shp)
    {
        std::string sortida;
        ASSERT_EQ(0, Ordre({"shpdump", "-precision", "17", shp.string()}, &sortida));
        std::smatch m;
        // Captures only x and y from each bracket and skips what follows them. For lines3d.shp
        // that is a minimum of (0, -4) and a maximum of (101, 9).
        ASSERT_TRUE(std::regex_search(
            sortida, m, std::regex(R"(File Bounds: \(([^,]+),([^,]+),[^)]*\)\s*to\s*\(([^,]+),([^,]+),)")))
            << sortida.substr(0, 200);
        ENVOLUPANT e;
        ASSERT_EQ(0, LlegeixEnvolupantCapa(&e, W(shp).c_str()));
        EXPECT_DOUBLE_EQ(std::stod(m[1]), e.MinX);
        EXPECT_DOUBLE_EQ(std::stod(m[2]), e.MinY);
        EXPECT_DOUBLE_EQ(std::stod(m[3]), e.MaxX);
        EXPECT_DOUBLE_EQ(std::stod(m[4]), e.MaxY);
    }
};
} // namespace

TEST_F(ShapefileTest, MadeWithShapelibTools)
{
    fs::path pol = dir / "holes.shp", lin = dir / "lines3d.shp";
    const std::vector<std::vector<std::string>> ordres = {
        {"shpcreate", (dir / "holes").string(), "polygon"},
        {"shpadd", (dir / "holes").string(),
         "0",      "0",
         "0",      "10",
         "10",     "10",
         "10",     "0",
         "0",      "0",
         "+",      "2",
         "2",      "4",
         "2",      "4",
         "4",      "2",
         "4",      "2",
         "2"},
        {"shpadd", (dir / "holes").string(), "-20.125", "5", "-20.125", "7.5", "-15", "7.5", "-15", "5",
         "-20.125", "5"},
        {"shpcreate", (dir / "lines3d").string(), "arcz"},
        {"shpadd", (dir / "lines3d").string(), "-z", "0", "0", "1.5", "5", "5", "2", "5.000001", "5", "2",
         "+", "7", "7", "3", "9", "9", "4"},
        {"shpadd", (dir / "lines3d").string(), "-z", "100.25", "-3", "0", "101", "-4", "-7.75"},
    };
    for (const auto &o : ordres)
        ASSERT_EQ(0, Ordre(o)) << o[0];
    // One shape with an outer ring and a hole ("+" begins a new part), plus a second shape, make 3
    // parts.
    EXPECT_EQ(3u, VaIVe(pol, true, false));
    EXPECT_EQ(3u, VaIVe(lin, false, true));
    // Reads the ".vec" that the call above left in the folder, so it has to come after it.
    EXPECT_EQ(1, EsVector3D(W(dir / "lines3d.vec").c_str(), true));
    LimitsComShpdump(pol);
    LimitsComShpdump(lin);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ShapefileTest, SampleShapefilesOfDebian)
{
    fs::path mostres = CarpetaMostres();
    if (!fs::exists(mostres / "nc.shp"))
        GTEST_SKIP() << "the sample shapefiles of r-cran-sf are not in " << mostres
                     << " (tools/install-deps.sh fetches them; it needs the network)";
    EXPECT_GT(VaIVe(mostres / "nc.shp", true, false), 100u);
    EXPECT_GT(VaIVe(mostres / "olinda1.shp", true, false), 100u);
    EXPECT_GT(VaIVe(mostres / "storms_xyz.shp", false, true), 10u);
    for (const char *nom : {"nc.shp", "olinda1.shp", "storms_xyz.shp"})
        LimitsComShpdump(mostres / nom);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ShapefileTest, ExtentFailures)
{
    ENVOLUPANT e;
    EXPECT_EQ(1, LlegeixEnvolupantCapa(&e, Nom("none.shp").c_str()));
    // A failed read leaves an inverted extent: the minimum and the maximum hold the same value
    // with opposite signs.
    EXPECT_EQ(VALOR_ENVOLUPANT_BUIT, e.MinX);
    EXPECT_EQ(-VALOR_ENVOLUPANT_BUIT, e.MaxY);
    Escriu(dir / "junk.shp", "not a shapefile at all, but long enough to be read as a header........");
    EXPECT_EQ(1, LlegeixEnvolupantCapa(&e, Nom("junk.shp").c_str()));
    EXPECT_EQ(VALOR_ENVOLUPANT_BUIT, e.MinX);
    Escriu(dir / "other.txt", "x");
    // Called directly, this reader fails without a message box, which is why the list below holds
    // only two.
    EXPECT_EQ(1, LlegeixEnvolupantShapefile(Nom("other.txt").c_str(), &e));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::No_puc_obrir_s, Nom("none.shp")),
                                        Msg(msg_general::FormatIncorrecte_s, Nom("junk.shp"))}),
              Caixes());
}
