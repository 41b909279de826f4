// Line editing: moving a vertex onto a point, closed three-vertex lines, splits, appends, joins, and
// the merging of heights and origins.
#include "store_builder.h"
#include "helpers/topo_fixture.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_open.h"
#include "topo/line_editing.h"
#include "topo/result_table.h"

using namespace kxtopo_prova;

namespace
{
// Small line stores are built in memory, one editing operation is run on them, and the vertices,
// heights, origins and counters left behind are checked. Linia adds a line and returns its index,
// which stops being valid once an operation removes that line. Heights lie in one flat list per
// line, with the same number for every vertex. Most tests finish with
// ComprovaEnvolupantsDesDeZero, since the edits must keep the stored envelopes in step with the
// vertices.
class LineEditingTest : public TopoTest
{
};

// A zigzag between y = 0 and y = 1, so neighbouring vertices never coincide.
std::vector<PUNT_2D> Recta(uint32_t n)
{
    std::vector<PUNT_2D> v;
    for (uint32_t i = 0; i < n; i++)
        v.push_back({double(i), double(i % 2)});
    return v;
}

// Fills the places of a vertex that has fewer heights than the line keeps per vertex.
constexpr double ABSENT = ALCADA_ABSENT;
} // namespace

TEST_F(LineEditingTest, MovingAVertexOntoItsNeighbourDropsIt)
{
    MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 0.01f);
    uint32_t a = p.Linia({{0, 0}, {5, 5}, {10, 0}});
    // The index goes in and out: vertex 1 lands within 0.01 of vertex 0, one of the two is
    // dropped, and the caller gets back 0, where the moved vertex now is.
    uint32_t i = 1;
    PUNT_2D on{0.001, 0};
    EXPECT_EQ(0u, SubstitueixVertexLinia(p.get(), a, &i, &on));
    EXPECT_EQ(0u, i);
    // The moved position survives, not the one the neighbour had.
    EXPECT_EQ((std::vector<PUNT_2D>{{0.001, 0}, {10, 0}}), p.Vertexs(a));
    EXPECT_EQ(0u, p->linies_eliminades);
    ComprovaEnvolupantsDesDeZero(p);

    // A two-vertex line collapses: removed and counted.
    uint32_t b = p.Linia({{20, 0}, {30, 0}});
    i = 1;
    PUNT_2D sobre{20, 0.005};
    // A return of 1 tells the caller that the line is gone and its index must not be used again.
    EXPECT_EQ(1u, SubstitueixVertexLinia(p.get(), b, &i, &sobre));
    EXPECT_EQ(1u, p->n_linies);
    EXPECT_EQ(1u, p->linies_eliminades);

    // Nothing coincides: only the envelopes move with the vertex.
    uint32_t c = p.Linia({{0, 0}, {1, 1}, {2, 0}});
    i = 1;
    PUNT_2D amunt{1, 7};
    EXPECT_EQ(0u, SubstitueixVertexLinia(p.get(), c, &i, &amunt));
    EXPECT_DOUBLE_EQ(7.0, p->linies[c].envolupant.MaxY);
    ComprovaEnvolupantsDesDeZero(p);
}

TEST_F(LineEditingTest, AClosedThreeVertexLineKeepsBothEndsHeights)
{
    MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 0.01f);
    uint32_t a = p.Linia({{0, 0}, {5, 5}, {0.001, 0}}, {10, 20, 30}, 1);
    uint32_t i = 2;
    // The last vertex lies 0.001 from the first, within the 0.01 precision, so A-B-A' becomes A-B
    // and an index that pointed at A' now points at A.
    EXPECT_EQ(REPARA_LINIA_FETA, ReparaLiniaTancadaTresVertexs(p.get(), a, &i));
    EXPECT_EQ(0u, i);
    EXPECT_EQ((std::vector<PUNT_2D>{{0, 0}, {5, 5}}), p.Vertexs(a));
    EXPECT_EQ(2u, p->linies[a].alcades_per_vertex);
    // A takes the heights of both ends, 10 and 30. That makes two heights per vertex, so B's 20 is
    // padded.
    EXPECT_EQ((std::vector<double>{10, 30, 20, ABSENT}), p.Alcades(a));
    // Equal heights at both ends: nothing to add.
    uint32_t b = p.Linia({{0, 0}, {5, 5}, {0.001, 0}}, {10, 20, 10}, 1);
    EXPECT_EQ(REPARA_LINIA_FETA, ReparaLiniaTancadaTresVertexs(p.get(), b, nullptr));
    EXPECT_EQ((std::vector<double>{10, 20}), p.Alcades(b));
    // Not closed: untouched.
    uint32_t c = p.Linia({{0, 0}, {5, 5}, {9, 0}});
    // The result is the same as for a repaired line, so it doesn't tell whether anything changed.
    EXPECT_EQ(REPARA_LINIA_FETA, ReparaLiniaTancadaTresVertexs(p.get(), c, nullptr));
    EXPECT_EQ(3u, p->linies[c].n_vertexs);
    ComprovaEnvolupantsDesDeZero(p);
}

TEST_F(LineEditingTest, TheRepairSnapsTheMiddleVertexToTheIndex)
{
    MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 0.01f);
    ASSERT_EQ(0u, IniciaIndexVertexs(&p->index_vertexs));
    uint32_t pos;
    PUNT_2D guardat{0.005, 0};
    // B, at 0.012, is too far from A to coincide with it, but it is 0.007 from this indexed point
    // and moves to 0.005, which does coincide with A.
    ASSERT_EQ(0u, CercaOInsereixVertex(&guardat, &pos, &p->index_vertexs, &p->tolerancies.precisio));
    // B snaps onto a point that coincides with A: the line collapses and is counted once.
    p.Linia({{0, 0}, {0.012, 0}, {0.001, 0}});
    EXPECT_EQ(REPARA_LINIA_ELIMINADA, ReparaLiniaTancadaTresVertexs(p.get(), 0, nullptr));
    EXPECT_EQ(0u, p->n_linies);
    EXPECT_EQ(1u, p->linies_eliminades);
    // Over the whole store: every closed three-vertex line repaired, the others left.
    p.Linia({{0, 0}, {5, 5}, {0.001, 0}});
    p.Linia({{10, 0}, {15, 5}, {10, 0.001}});
    p.Linia({{20, 0}, {25, 5}, {30, 0}});
    EXPECT_EQ(0u, ReparaLiniesTancadesTresVertexs(p.get()));
    EXPECT_EQ(2u, p->linies[0].n_vertexs);
    EXPECT_EQ(2u, p->linies[1].n_vertexs);
    EXPECT_EQ(3u, p->linies[2].n_vertexs);
}

TEST_F(LineEditingTest, SplittingAtAVertexOrAtAPointOfASegment)
{
    MAGATZEM_PROVA p;
    ORIGEN_LINIA o{1234, nullptr};
    std::vector<double> z;
    for (int i = 0; i < 10; i++)
        z.push_back(i * 10.0);
    uint32_t a = p.Linia(Recta(10), z, 1, {o});
    p->linies[a].indicadors = LINIA_COSTAT_2;
    // With no point given, vertex 4 ends the first piece and also starts the second, so 10
    // vertices become 5 + 6.
    ASSERT_EQ(uint32_t(PARTEIX_LINIA_FETA), ParteixLinia(p.get(), a, 4, nullptr));
    ASSERT_EQ(2u, p->n_linies);
    EXPECT_EQ(5u, p->linies[0].n_vertexs);
    EXPECT_EQ(6u, p->linies[1].n_vertexs);
    EXPECT_TRUE(p.Vertexs(0).back() == p.Vertexs(1).front());
    // The second piece starts with the height of the shared vertex, 40, and gets its own copy of
    // the origins and flags.
    EXPECT_EQ((std::vector<double>{40, 50, 60, 70, 80, 90}), p.Alcades(1));
    EXPECT_EQ(1u, p->linies[1].n_origens);
    EXPECT_EQ(1234u, DonaOrigensLinia(p.get(), &p->linies[1])[0].posicio);
    EXPECT_EQ(LINIA_COSTAT_2, p->linies[1].indicadors);

    MAGATZEM_PROVA q;
    uint32_t b = q.Linia(Recta(10), z, 1);
    PUNT_2D mig{4.5, 0.5};
    // The point lies between vertices 4 and 5 and is added to both pieces: 0..4 and the point,
    // then the point and 5..9, six vertices each.
    ASSERT_EQ(uint32_t(PARTEIX_LINIA_FETA), ParteixLinia(q.get(), b, 4, &mig));
    EXPECT_EQ(6u, q->linies[0].n_vertexs);
    EXPECT_EQ(6u, q->linies[1].n_vertexs);
    EXPECT_TRUE(q.Vertexs(0).back() == mig);
    EXPECT_TRUE(q.Vertexs(1).front() == mig);
    EXPECT_DOUBLE_EQ(45.0, q.Alcades(0).back()) << "the height interpolated at the point";
    EXPECT_DOUBLE_EQ(45.0, q.Alcades(1).front());
    ComprovaEnvolupantsDesDeZero(p);
    ComprovaEnvolupantsDesDeZero(q);
}

TEST_F(LineEditingTest, ASplitLeavingTwoCoincidingVerticesFailsOnItsOwn)
{
    MAGATZEM_PROVA p(OPCIO_LINIES_ARCS, 0.01f);
    p.Linia({{0, 0}, {0.001, 0}, {5, 0}});
    // The first piece would be (0, 0)-(0.001, 0), shorter than the precision. This has its own
    // result code, apart from that of a split done.
    EXPECT_EQ(uint32_t(PARTEIX_LINIA_DEGENERADA), ParteixLinia(p.get(), 0, 1, nullptr));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find("include\\topo\\linarcf"));
    // The position reported is that of the first vertex of the pair; the second would print X as
    // 0.001000.
    EXPECT_NE(std::string::npos, Caixes()[0].find("\nX: 0.000000, Y: 0.000000"));
}

TEST_F(LineEditingTest, AppendingVerticesAndStretchesPadsTheHeights)
{
    MAGATZEM_PROVA p;
    uint32_t a = p.Linia({{0, 0}, {1, 0}}, {1, 2}, 1);
    uint32_t b = p.Linia({{5, 0}, {6, 0}, {7, 0}}, {10, 11, 20, 21, 30, 31}, 2);
    // Line a has one height per vertex and b has two, so a's list is widened, its old vertices
    // padded, before 20 and 21 are added.
    ASSERT_EQ(0u, AfegeixVertexALinia(p.get(), a, b, 1));
    EXPECT_EQ((std::vector<PUNT_2D>{{0, 0}, {1, 0}, {6, 0}}), p.Vertexs(a));
    EXPECT_EQ((std::vector<double>{1, ABSENT, 2, ABSENT, 20, 21}), p.Alcades(a));
    uint32_t c = p.Linia({});
    // Copies b from vertex 1 to its end. The empty line takes b's two heights per vertex, so
    // nothing needs padding.
    ASSERT_EQ(0u, AfegeixTramALinia(p.get(), c, b, 1));
    EXPECT_EQ((std::vector<PUNT_2D>{{6, 0}, {7, 0}}), p.Vertexs(c));
    EXPECT_EQ((std::vector<double>{20, 21, 30, 31}), p.Alcades(c));
    ComprovaEnvolupantsDesDeZero(p);
}

TEST_F(LineEditingTest, JoiningTwoLinesEndToEnd)
{
    struct
    {
        const char *cas;
        std::vector<PUNT_2D> a, b;
        // Whether each line meets the other at its last vertex (true) or at its first (false). In
        // the second case a must be turned round to end at the junction, and b to start from it.
        bool a_acaba, b_acaba;
        std::vector<PUNT_2D> esperat;
    } casos[] = {
        {"A-B-C + C-D-E",
         {{0, 0}, {1, 0}, {2, 0}},
         {{2, 0}, {3, 0}, {4, 0}},
         true,
         false,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {"A-B-C at A + E-D-A at A",
         {{0, 0}, {1, 0}, {2, 0}},
         {{-2, 0}, {-1, 0}, {0, 0}},
         false,
         true,
         {{2, 0}, {1, 0}, {0, 0}, {-1, 0}, {-2, 0}}},
    };
    for (const auto &c : casos)
    {
        SCOPED_TRACE(c.cas);
        MAGATZEM_PROVA p;
        uint32_t a = p.Linia(c.a), b = p.Linia(c.b);
        // Deliberately not the real lengths: the 5 expected below can only come from adding the
        // two fields, as the joined vertices measure 4.
        p->linies[a].longitud = 2;
        p->linies[b].longitud = 3;
        ASSERT_EQ(0u, JuntaLinies(p.get(), a, b, c.a_acaba, c.b_acaba));
        // Line b is removed, and the junction vertex is kept once: 3 + 3 - 1 = 5 vertices.
        ASSERT_EQ(1u, p->n_linies);
        EXPECT_EQ(c.esperat, p.Vertexs(0));
        EXPECT_DOUBLE_EQ(5.0, p->linies[0].longitud);
        ComprovaEnvolupantsDesDeZero(p);
    }
    // Heights: the junction keeps the distinct heights of both lines.
    MAGATZEM_PROVA p;
    uint32_t a = p.Linia({{0, 0}, {2, 0}}, {1, 7}, 1), b = p.Linia({{2, 0}, {4, 0}}, {8, 9}, 1);
    ASSERT_EQ(0u, JuntaLinies(p.get(), a, b, true, false));
    // The junction holds 7 from a and 8 from b, which takes two heights per vertex; both outer
    // ends are padded.
    EXPECT_EQ((std::vector<double>{1, ABSENT, 7, 8, 9, ABSENT}), p.Alcades(0));
}

TEST_F(LineEditingTest, MergingHeightsOfCoincidentLines)
{
    MAGATZEM_PROVA p;
    uint32_t a = p.Linia({{0, 0}, {1, 0}, {2, 0}}, {1, 2, 3}, 1);
    uint32_t b = p.Linia({{2, 0}, {1, 0}, {0, 0}}, {3, 5, ABSENT}, 1);
    // The last argument says that b runs the other way, so its heights are read from the end.
    // Vertex 0 meets ABSENT and gains nothing, vertex 1 gains 5, and vertex 2 already has 3.
    ASSERT_EQ(0u, FusionaAlcadesLinies(p.get(), a, b, true));
    EXPECT_EQ((std::vector<double>{1, ABSENT, 2, 5, 3, ABSENT}), p.Alcades(a));
    // Nothing new from b: a keeps its list as it is.
    uint32_t c = p.Linia({{0, 0}, {1, 0}, {2, 0}}, {1, 2, 3}, 1);
    uint32_t d = p.Linia({{0, 0}, {1, 0}, {2, 0}}, {1, 2, 3}, 1);
    ASSERT_EQ(0u, FusionaAlcadesLinies(p.get(), c, d, false));
    EXPECT_EQ(1u, p->linies[c].alcades_per_vertex);
    // Different vertex counts: an internal error.
    uint32_t e = p.Linia({{0, 0}, {1, 0}});
    // Line a has three vertices and e two, so their heights can't be paired.
    EXPECT_EQ(1u, FusionaAlcadesLinies(p.get(), a, e, false));
    EXPECT_EQ(1u, Caixes().size());
}

// Origins compared through the records of a real table: two records of the same contents are the
// same origin, whatever their positions.
TEST_F(LineEditingTest, OriginsAreTheSameWhenTheirRecordsAreAlike)
{
    std::string f = (dir / "orig.dbf").string();
    int codi = -1;
    Executa({"/usr/bin/dbfcreate", f, "-s", "NOM", "6"}, &codi);
    ASSERT_EQ(0, codi);
    for (const char *v : {"riu", "riu", "camí"})
    {
        Executa({"/usr/bin/dbfadd", f, v}, &codi);
        ASSERT_EQ(0, codi);
    }
    CAPA_ENTRADA_LINIES capa{};
    // The layer's own memory comes from the heap, as AlliberaCapaEntradaLinies releases the layer
    // at the end.
    capa.nom = strdup(Nom("orig").c_str());
    capa.tipus = TIPUS_CAPA_SHP;
    capa.principal = 1;
    capa.taula = ObreDBF(Nom("orig.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, capa.taula);
    capa.mapa_camps = static_cast<uint32_t *>(malloc(sizeof(uint32_t)));
    capa.registre = static_cast<char *>(calloc(capa.taula->BytesPerRegistre + 1, 1));
    MAGATZEM_PROVA p;
    p->capes = &capa;
    p->n_capes = 1;
    ASSERT_EQ(0u, CreaTaulaResultatLinies(p.get()));
    // An origin's position is the byte offset of its record in the table: h, h + r and h + 2r for
    // the three records added.
    const uint32_t h = capa.taula->OffsetPrimerRegistre, r = capa.taula->BytesPerRegistre;
    uint32_t a = p.Linia({{0, 0}, {1, 0}}, {}, 0, {{h, &capa}});
    uint32_t b = p.Linia({{0, 0}, {1, 0}}, {}, 0, {{h + r, &capa}, {h + 2 * r, &capa}});
    // Records 0 and 1 both hold "riu" and so match at different offsets; b's other origin, "camí",
    // doesn't.
    EXPECT_EQ(1u, SonMateixOrigen(p.get(), a, b, 0, 0));
    EXPECT_EQ(0u, SonMateixOrigen(p.get(), a, b, 0, 1));
    EXPECT_EQ(0u, TenenMateixosOrigens(p.get(), a, b));
    // While the outline is rebuilt, position 0 never matches.
    uint32_t c = p.Linia({{0, 0}, {1, 0}}, {}, 0, {{0, &capa}});
    EXPECT_EQ(1u, SonMateixOrigen(p.get(), c, c, 0, 0));
    p->opcions |= OPCIO_LINIES_REFENT_CONTORN;
    EXPECT_EQ(0u, SonMateixOrigen(p.get(), c, c, 0, 0));
    // Cleared so that the merge below runs under the ordinary rules.
    p->opcions &= ~OPCIO_LINIES_REFENT_CONTORN;

    // Merging: a collects b's other origin, its list kept in one piece.
    uint32_t d = p.Linia({{5, 0}, {6, 0}}, {}, 0, {{h + 2 * r, &capa}});
    // Only "camí" is added, as a already has a "riu". Line d was added after b so that the checks
    // below can show its origins survive when a's list grows.
    ASSERT_EQ(0u, FusionaOrigensLinies(p.get(), a, b));
    ASSERT_EQ(2u, p->linies[a].n_origens);
    EXPECT_EQ(h, DonaOrigensLinia(p.get(), &p->linies[a])[0].posicio);
    EXPECT_EQ(h + 2 * r, DonaOrigensLinia(p.get(), &p->linies[a])[1].posicio);
    EXPECT_EQ(1u, TenenMateixosOrigens(p.get(), a, b));
    EXPECT_EQ(h + 2 * r, DonaOrigensLinia(p.get(), &p->linies[d])[0].posicio);
    EXPECT_EQ(1u, p->linies[d].n_origens);
    EXPECT_TRUE(Caixes().empty());
    // The layer is a local variable about to be released, so the store must let go of it before
    // its own cleanup.
    p->capes = nullptr;
    p->n_capes = 0;
    AlliberaCapaEntradaLinies(&capa);
}

TEST_F(LineEditingTest, ThePreferredOriginStaysWithTheKeptLine)
{
    // Together the cases rank a main cutting layer first, then a main layer that doesn't cut, then
    // an auxiliary cutting layer.
    CAPA_ENTRADA_LINIES principal{}, retall_principal{}, retall_auxiliar{};
    principal.principal = 1;
    retall_principal.retall = retall_principal.principal = 1;
    retall_auxiliar.retall = 1;
    struct
    {
        CAPA_ENTRADA_LINIES *a, *b;
        // Whether a ends up with b's origin. On a tie, as with the same layer twice, a keeps its
        // own.
        bool canvia;
    } casos[] = {{&principal, &retall_principal, true},
                 {&retall_auxiliar, &principal, true},
                 {&principal, &principal, false},
                 {&retall_principal, &retall_auxiliar, false}};
    for (const auto &c : casos)
    {
        MAGATZEM_PROVA p;
        uint32_t a = p.Linia({{0, 0}, {1, 0}}, {}, 0, {{1, c.a}});
        uint32_t b = p.Linia({{0, 0}, {1, 0}}, {}, 0, {{2, c.b}});
        PrioritzaOrigen(p.get(), a, b, 0, 0);
        EXPECT_EQ(c.canvia ? c.b : c.a, DonaOrigensLinia(p.get(), &p->linies[a])[0].capa);
        // Positions 1 and 2 tell the origins apart even when both name the same layer, and show
        // that the position moves together with the layer.
        EXPECT_EQ(c.canvia ? 2u : 1u, DonaOrigensLinia(p.get(), &p->linies[a])[0].posicio);
    }
}
