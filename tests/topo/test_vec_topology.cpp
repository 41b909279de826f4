// Polygon and arc layers made from ".vec" texts and taken back to ".vec" texts, the cleaning of
// ".vec" texts and the polygon layer rebuilt whole from the arcs of an existing one.
#include "topo/polygon_fixture.h"

#include "topo/vec_cleaning.h"

using namespace kxtopo_prova;

namespace
{
std::pair<uint32_t, uint8_t> CapcaleraPolVec(const fs::path &p)
{
    std::string b = KxLlegeixFitxerProva(p);
    if (b.size() < 48) return {0, 0};
    uint32_t n;
    memcpy(&n, b.data() + 40, 4);
    return {n, static_cast<uint8_t>(b[7])};
}

class VecTopoTest : public TopoTest
{
  protected:
    // The table of a layer as dbfread gives it: field names, then one line a record.
    std::string Taula(const fs::path &dbf)
    {
        int c = -1;
        std::string s = Python("import dbfread\n"
                               "t = dbfread.DBF('" + dbf.string() + "', load=True)\n"
                               "print(','.join(f.name for f in t.fields))\n"
                               "for r in t.records: print('|'.join(str(v).strip() for v in r.values()))\n",
                               &c);
        EXPECT_EQ(c, 0) << s;
        return s;
    }
    std::string PrimeraCaixa() const { return Caixes().empty() ? "" : Caixes()[0]; }
};

// Two squares side by side marked "GT" = 6 merge into one rectangle; a square apart with the same
// mark joins it as a second part; the universal polygon keeps its blank mark.
TEST_F(VecTopoTest, CompleteRebuildDissolvesMarkedNeighbours)
{
    EscriuCapa(dir / "a", Nom("a.arc"),
               FesCapa({{{10, 0}, {10, 10}},
                        {{10, 10}, {0, 10}, {0, 0}, {10, 0}},
                        {{10, 0}, {20, 0}, {20, 10}, {10, 10}},
                        Quadrat(30, 0, 5)}));
    ASSERT_EQ(CreaPoligonsDesDeArcs(Nom("p.pol").c_str(), Nom("a").c_str(), CREA_POL_SENSE_PENJANTS), 0u);
    ASSERT_EQ(CapcaleraPolVec(dir / "p.pol").first, 4u);
    ASSERT_EQ(AfegeixCampGTPoligons(Nom("p.pol").c_str()), 0u) << PrimeraCaixa();
    std::string t = Taula(dir / "pP.dbf");
    EXPECT_NE(t.find(",GT\n"), std::string::npos) << t;
    EXPECT_NE(t.find("\n0|12|80.0|-225.0|3|2|\n"), std::string::npos) << t;

    ASSERT_EQ(CreaPoligonsDesDeArcsComplet(Nom("q.pol").c_str(), Nom("p.pol").c_str(), 1), 0u) << PrimeraCaixa();
    EXPECT_EQ(CapcaleraPolVec(dir / "q.pol").first, 2u);
    t = Taula(dir / "qP.dbf");
    // Measures recomputed from the vertices: the rectangle (60, 200) and the square (20, 25).
    EXPECT_NE(t.find("1|12|80.0|225.0|3|2|6"), std::string::npos) << t;
    EXPECT_TRUE(Caixes().empty()) << PrimeraCaixa();
}

TEST_F(VecTopoTest, CompleteRebuildRefusesWrongNamesAndMissingLayers)
{
    EXPECT_EQ(CreaPoligonsDesDeArcsComplet(Nom("q.arc").c_str(), Nom("p.pol").c_str(), 1), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::Extensio_fitxer_incorrecta_s, "arc")));
    KxGravadoraBuida();
    EXPECT_EQ(CreaPoligonsDesDeArcsComplet(Nom("q.pol").c_str(), Nom("x.pol").c_str(), 1), 1u);
    EXPECT_TRUE(HiHaCaixaQueConte(Msg(msg_general::No_puc_obrir_s, Nom("x.pol"))));
    KxGravadoraBuida();
    // Without messages asked, its own refusals are silent.
    EXPECT_EQ(CreaPoligonsDesDeArcsComplet(Nom("q.pol").c_str(), Nom("x.pol").c_str(), 0), 1u);
    EXPECT_TRUE(Caixes().empty()) << PrimeraCaixa();
}
} // namespace
