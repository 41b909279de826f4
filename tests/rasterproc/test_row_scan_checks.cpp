// The burnt rasters of point, node, arc, polygon and text layers against gdal_rasterize on the
// same coordinates written as shapefiles by pyshp, and against a reference walker of the centre
// rule (tests/rasterproc/burn_check.py).
#include "row_scan_fixture.h"

#include "img/img_rows.h"
#include "rasterproc/row_scan_zonal.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

using namespace kxtira;

namespace
{
// Columns, rows, west edge, south edge and cell size: x 100 to 140, y 200 to 230. The Python
// scripts are not given it as an argument, so a change here has to agree with the extent they work
// on.
const MALLA GRAELLA = {40, 30, 100, 200, 1};

class ComprovaTiraFila : public TiraFilaTest
{
  protected:
    std::vector<PUNT_2D> punts_;
    std::vector<std::vector<PUNT_2D>> linies_, anells_;

    // Each record opens with a tag. P is followed by one point and no count, the others by a count
    // and that many vertices; L goes to the lines, everything else to the rings. The vectors are
    // appended to, not replaced.
    void LlegeixCoordenades()
    {
        std::ifstream f(dir / "coords.txt");
        std::string tipus;
        while (f >> tipus)
        {
            if (tipus == "P")
            {
                PUNT_2D p;
                f >> p.x >> p.y;
                punts_.push_back(p);
                continue;
            }
            size_t n;
            f >> n;
            std::vector<PUNT_2D> l(n);
            for (PUNT_2D &p : l)
                f >> p.x >> p.y;
            (tipus == "L" ? linies_ : anells_).push_back(l);
        }
    }

    // Burns the layer with the constant 1 and writes the byte raster `nom`.img.
    void CremaIEscriu(const std::string &capa, const char *nom, uint32_t flags, int32_t operacio = -1)
    {
        CREMAT c = Crema(Nom(capa), GRAELLA,
                         [&](CONTEXT_TIRAFILA &ctx)
                         {
                             // Added to the flags that opening the layer has set, not put in their
                             // place; an operation of -1 likewise leaves the one chosen by the
                             // opening.
                             ctx.flags |= flags;
                             if (operacio >= 0) ctx.operacio = operacio;
                         });
        // A fatal assertion returns from this helper only, so the calling test carries on with its
        // next burn.
        ASSERT_EQ(0, c.resultat) << capa;
        FILE *f = ObreFitxer(Nom(std::string(nom) + ".img").c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::vector<double> fila(GRAELLA.columnes);
        for (int32_t r = 0; r < GRAELLA.files; r++)
        {
            for (int32_t k = 0; k < GRAELLA.columnes; k++)
            {
                const double v = c.celles[static_cast<size_t>(r) * GRAELLA.columnes + k];
                // Cells that no object reached hold the no-data value; a 0 instead makes the file
                // a mask of 0 and 1 for the comparison.
                fila[k] = v == ValorNoDadaRaster ? 0 : v;
            }
            ASSERT_EQ(0, EscriuFilaIMGDouble(f, fila.data(), 0, GRAELLA.columnes, 1, 0));
        }
        ASSERT_EQ(0, fclose(f));
    }
};

// The script's gen step writes coords.txt, from which the test writes its layers and burns them;
// the check step then works on the same directory and prints a name, a status, the differing cells
// and a cell count for each comparison.
TEST_F(ComprovaTiraFila, SameCellsAsGdalRasterizeAndTheCentreRule)
{
    if (!TeEina("gdal_rasterize")) GTEST_SKIP() << "gdal_rasterize (gdal-bin) is not installed";
    const std::string script = KX_SOURCE_DIR "/tests/rasterproc/burn_check.py";
    for (int llavor : {11})
    {
        SCOPED_TRACE(llavor);
        int codi = -1;
        Executa({"/usr/bin/python3", script, "gen", dir.string(), std::to_string(llavor)}, &codi);
        ASSERT_EQ(0, codi);
        // LlegeixCoordenades appends, so without this a second seed in the list would add its
        // shapes to the first one's and break the counts below.
        punts_.clear(), linies_.clear(), anells_.clear();
        LlegeixCoordenades();
        ASSERT_EQ(80u, punts_.size());
        ASSERT_EQ(1u, anells_.size());

        EscriuPunts(Nom("pts.pnt"), punts_);
        std::vector<ARC_PROVA> arcs;
        for (const auto &l : linies_)
            arcs.push_back({l, {}});
        EscriuArcs(Nom("lin.arc"), arcs);
        EscriuDoc(Nom("lin.arc"));
        EscriuDoc(Nom("lin.nod"));
        EscriuArcs(Nom("rng.arc"), {{anells_[0], {}}});
        // The one ring's polygon is given twice, as the polygon test below repeats its first
        // polygon at the front; each entry pairs a flag byte with an arc index, here 0.
        EscriuPoligons(Nom("rng.pol"), {{{{0x07, 0}}, 1}, {{{0x07, 0}}, 1}}, {{anells_[0], {}}}, "rng.arc");
        EscriuDoc(Nom("rng.pol"));
        EscriuVec(Nom("lin.vec"), linies_, "line");

        CremaIEscriu("pts.pnt", "pts", 0);
        CremaIEscriu("lin.nod", "nod", 0);
        CremaIEscriu("lin.arc", "lin_at", TF_40000);
        CremaIEscriu("lin.arc", "lin", 0);
        CremaIEscriu("lin.vec", "vec_at", TF_40000);
        // Opening a .pol layer selects the polygon operation, so the ring operation has to be
        // passed explicitly.
        CremaIEscriu("rng.pol", "rng_at", TF_40000, TIRAFILA_ANELLS);
        CremaIEscriu("rng.pol", "rng", 0, TIRAFILA_ANELLS);

        const std::string sortida = Executa({"/usr/bin/python3", script, "check", dir.string()}, &codi);
        ASSERT_EQ(0, codi) << sortida;
        std::istringstream s(sortida);
        std::string nom, estat;
        long diferents, celles;
        int n = 0;
        while (s >> nom >> estat >> diferents >> celles)
        {
            EXPECT_EQ("OK", estat) << nom << ": " << diferents << " cells differ";
            // Two empty rasters would agree as well, so a match needs more than ten cells behind
            // it.
            EXPECT_GT(celles, 10) << nom;
            n++;
        }
        // The loop ends quietly on empty or malformed output; the fixed number of results keeps
        // such a run from passing.
        EXPECT_EQ(9, n) << sortida;
    }
    EXPECT_TRUE(Caixes().empty());
}
// Polygons with a hole and an island, sharing an edge, a triangle and a concave one, written by
// the library's arc and polygon writers from tests/rasterproc/polygon_check.py's coordinates.
TEST_F(ComprovaTiraFila, PolygonsAndZonalClassesAsGdalAndNumpy)
{
    if (!TeEina("gdal_rasterize")) GTEST_SKIP() << "gdal_rasterize (gdal-bin) is not installed";
    const std::string script = KX_SOURCE_DIR "/tests/rasterproc/polygon_check.py";
    // One layer in CI; KX_ROWSCAN_LLAVORS=N runs N random layers by hand.
    const char *n_llavors = getenv("KX_ROWSCAN_LLAVORS");
    // Zero, negative and non-numeric settings also give one layer; N=3 runs seeds 5, 6 and 7.
    const int n_capes = n_llavors ? std::max(1, atoi(n_llavors)) : 1;
    for (int llavor = 5; llavor < 5 + n_capes; llavor++)
    {
        SCOPED_TRACE(llavor);
        int codi = -1;
        Executa({"/usr/bin/python3", script, "gen", dir.string(), std::to_string(llavor)}, &codi);
        ASSERT_EQ(0, codi);
        std::ifstream f(dir / "polys.txt");
        std::vector<ARC_PROVA> arcs;
        std::vector<POLIGON_PROVA> pols;
        std::string etiqueta;
        size_t n_anells = 0;
        while (f >> etiqueta >> n_anells)
        {
            ASSERT_EQ("G", etiqueta);
            POLIGON_PROVA p{{}, 1};
            for (size_t k = 0; k < n_anells; k++)
            {
                size_t n;
                f >> etiqueta >> n;
                ARC_PROVA a;
                a.vertexs.resize(n);
                for (PUNT_2D &v : a.vertexs)
                    f >> v.x >> v.y;
                // The index is the size of arcs before the push below, so every ring becomes an
                // arc of its own: a polygon of two rings read after three arcs refers to 3 and 4.
                // The first ring's flag byte differs from that of the later ones.
                p.entrades.push_back({static_cast<uint8_t>(k == 0 ? 0x03 : 0x02), static_cast<uint32_t>(arcs.size())});
                arcs.push_back(a);
            }
            pols.push_back(p);
        }
        ASSERT_EQ(6u, pols.size());
        // Position 0 receives a copy of the first polygon, which moves the six polygons read to
        // positions 1 to 6.
        pols.insert(pols.begin(), pols[0]);
        EscriuArcs(Nom("pol.arc"), arcs);
        EscriuPoligons(Nom("pol.pol"), pols, arcs, "pol.arc");
        EscriuDoc(Nom("pol.pol"));

        CremaIEscriu("pol.pol", "pol_c", TF_10000, TIRAFILA_POLIGONS);
        CremaIEscriu("pol.pol", "pol_d", 0, TIRAFILA_POLIGONS);

        // Class counts per polygon over the raster of polygon_check.py, and the same from value
        // lists (flag 0x400) counted here.
        for (uint32_t llistes : {0u, TF_LLISTES_VALORS})
        {
            CONTEXT_TIRAFILA ctx;
            InicialitzaTiraFila(&ctx);
            DOC_RASTER d = DocMalla(GRAELLA);
            std::vector<double> fila(GRAELLA.columnes);
            ASSERT_EQ(0, ObreVectorTiraFilaAmbDocRaster(&ctx, Nom("pol.pol").c_str(), &d));
            ctx.operacio = TIRAFILA_ZONAL_POLIGONS;
            // Assigned, not added as in CremaIEscriu, so the flags set by the opening are dropped.
            ctx.flags = TF_10000 | llistes;
            // The context keeps this bare pointer: the loop below refills the same buffer before
            // handing over each row, so it must not be resized meanwhile.
            ctx.fila = fila.data();
            ASSERT_EQ(0, ExecutaTiraFila(&ctx));
            for (int32_t r = 0; r < GRAELLA.files; r++)
            {
                // Classes run from 0 to 10; row 2, column 3 gets (21 + 26) % 11 = 3.
                for (int32_t c = 0; c < GRAELLA.columnes; c++)
                    fila[c] = (c * 7 + r * 13) % 11;
                ASSERT_EQ(0, PreparaFilaTiraFila(&ctx, r));
            }
            std::string zonal;
            for (uint32_t i = 0; i < ctx.n_objectes; i++)
            {
                // What n_celles counts depends on the mode: with value lists the accumulator holds
                // one double per cell, otherwise one record per class with its count. Thirty cells
                // in 11 classes give 30 entries or 11, and both have to end in the same map.
                const OBJECTE_TIRAFILA &o = ctx.objectes[i];
                std::map<double, uint32_t> comptes;
                if (llistes)
                    for (uint32_t k = 0; k < o.n_celles; k++)
                        comptes[static_cast<const double *>(o.acumulador)[k]]++;
                else
                    for (uint32_t k = 0; k < o.n_celles; k++)
                    {
                        const CLASSE_TIRAFILA &c = static_cast<const CLASSE_TIRAFILA *>(o.acumulador)[k];
                        comptes[c.valor] += c.n;
                    }
                for (const auto &[v, n] : comptes)
                    zonal += std::to_string(o.referencia) + " " + std::to_string(v) + " " + std::to_string(n) + "\n";
            }
            AlliberaTiraFila(&ctx);
            TancaVectorTiraFila(&ctx);
            EscriuText(Nom(llistes ? "zonal_v.txt" : "zonal.txt"), zonal);
        }

        const std::string sortida = Executa({"/usr/bin/python3", script, "check", dir.string()}, &codi);
        ASSERT_EQ(0, codi) << sortida;
        std::istringstream s(sortida);
        std::string nom, estat;
        long diferents, celles;
        int n = 0;
        while (s >> nom >> estat >> diferents >> celles)
        {
            EXPECT_EQ("OK", estat) << nom << ": " << diferents << " cells differ";
            EXPECT_GT(celles, 100) << nom;
            n++;
        }
        EXPECT_EQ(4, n) << sortida;
    }
    EXPECT_TRUE(Caixes().empty());
}
} // namespace
