// The burnt rasters of point, node, arc, polygon and text layers against gdal_rasterize on the
// same coordinates written as shapefiles by pyshp, and against a reference walker of the centre
// rule (tests/rasterproc/burn_check.py).
#include "row_scan_fixture.h"

#include "img/img_rows.h"

#include <fstream>
#include <sstream>

using namespace kxtira;

namespace
{
const MALLA GRAELLA = {40, 30, 100, 200, 1};

class ComprovaTiraFila : public TiraFilaTest
{
  protected:
    std::vector<PUNT_2D> punts_;
    std::vector<std::vector<PUNT_2D>> linies_, anells_;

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
                             ctx.flags |= flags;
                             if (operacio >= 0) ctx.operacio = operacio;
                         });
        ASSERT_EQ(0, c.resultat) << capa;
        FILE *f = ObreFitxer(Nom(std::string(nom) + ".img").c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::vector<double> fila(GRAELLA.columnes);
        for (int32_t r = 0; r < GRAELLA.files; r++)
        {
            for (int32_t k = 0; k < GRAELLA.columnes; k++)
            {
                const double v = c.celles[static_cast<size_t>(r) * GRAELLA.columnes + k];
                fila[k] = v == ValorNoDadaRaster ? 0 : v;
            }
            ASSERT_EQ(0, EscriuFilaIMGDouble(f, fila.data(), 0, GRAELLA.columnes, 1, 0));
        }
        ASSERT_EQ(0, fclose(f));
    }
};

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
        EscriuPoligons(Nom("rng.pol"), {{{{0x07, 0}}, 1}, {{{0x07, 0}}, 1}}, {{anells_[0], {}}}, "rng.arc");
        EscriuDoc(Nom("rng.pol"));
        EscriuVec(Nom("lin.vec"), linies_, "line");

        CremaIEscriu("pts.pnt", "pts", 0);
        CremaIEscriu("lin.nod", "nod", 0);
        CremaIEscriu("lin.arc", "lin_at", TF_40000);
        CremaIEscriu("lin.arc", "lin", 0);
        CremaIEscriu("lin.vec", "vec_at", TF_40000);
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
            EXPECT_GT(celles, 10) << nom;
            n++;
        }
        EXPECT_EQ(9, n) << sortida;
    }
    EXPECT_TRUE(Caixes().empty());
}
} // namespace
