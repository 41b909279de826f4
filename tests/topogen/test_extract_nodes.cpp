// The readers the node layer of an extracted arc layer is built with: arc end points sorted and
// searched by place, the place of a node of a new node file, and the DBF header checks.
#include "topogen_fixture.h"

#include "general/file_system.h"
#include "topogen/extract_nodes.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"

#include <cstring>

namespace kxtopogen
{
namespace
{
using kxsuport::CreaTaulaShapelib;

struct ArcProva
{
    std::vector<PUNT_2D> vertexs;
    uint32_t ini, fi;
};

class ExtremsNodesTest : public GeneracioTest
{
  protected:
    // An arc file of the arcs given, records then vertices in turn.
    fs::path EscriuArcs(const std::vector<ArcProva> &arcs, const char *nom = "a.arc")
    {
        fs::path p = dir / nom;
        FILE *f = ObreFitxer(W(p).c_str(), "w+b");
        CAPCALERA_VECTOR cap;
        InicialitzaCapcaleraVector(&cap);
        strcpy(cap.tipus, "ARC");
        cap.n_elements = uint32_t(arcs.size());
        EXPECT_EQ(0, EscriuCapcaleraVector(f, &cap));
        uint32_t offset = MIDA_CAPCALERA_VECTOR + MIDA_REGISTRE_ARC * uint32_t(arcs.size());
        for (const ArcProva &a : arcs)
        {
            REGISTRE_ARC r;
            InicialitzaRegistreArc(&r);
            CalculaEnvolupantVertexs(a.vertexs.data(), uint32_t(a.vertexs.size()), &r.envolupant);
            r.n_vertexs = uint32_t(a.vertexs.size());
            r.offset_vertexs = offset;
            r.node_ini = a.ini;
            r.node_fi = a.fi;
            fwrite(&r, MIDA_REGISTRE_ARC, 1, f);
            offset += MIDA_VERTEX * r.n_vertexs;
        }
        for (const ArcProva &a : arcs)
            fwrite(a.vertexs.data(), MIDA_VERTEX, a.vertexs.size(), f);
        fclose(f);
        return p;
    }

    // A node file whose node k has the arc list given (first arc only matters here).
    fs::path EscriuNodes(const std::vector<std::vector<uint32_t>> &llistes)
    {
        fs::path p = dir / "a.nod";
        FILE *f = ObreFitxer(W(p).c_str(), "w+b");
        CAPCALERA_VECTOR cap;
        InicialitzaCapcaleraVector(&cap);
        strcpy(cap.tipus, "NOD");
        cap.n_elements = uint32_t(llistes.size());
        EscriuCapcaleraVector(f, &cap);
        uint32_t offset = MIDA_CAPCALERA_VECTOR + MIDA_REGISTRE_NODE * uint32_t(llistes.size());
        for (const auto &l : llistes)
        {
            REGISTRE_NODE r = {uint16_t(l.size()), 0, 0, offset};
            fwrite(&r, MIDA_REGISTRE_NODE, 1, f);
            offset += 4 * uint32_t(l.size());
        }
        for (const auto &l : llistes)
            fwrite(l.data(), 4, l.size(), f);
        fclose(f);
        return p;
    }

    FILE *Obre(const fs::path &p)
    {
        FILE *f = ObreFitxer(W(p).c_str(), "rb");
        EXPECT_NE(nullptr, f);
        return f;
    }

    // Three arcs: 0 from node 0 (0,0) to node 1 (10,0), 1 from node 1 to node 2 (10,10), 2 a loop
    // on node 2.
    std::vector<ArcProva> Tres()
    {
        return {{{{0, 0}, {5, 1}, {10, 0}}, 0, 1},
                {{{10, 0}, {10, 10}}, 1, 2},
                {{{10, 10}, {12, 12}, {8, 12}, {10, 10}}, 2, 2}};
    }
};

TEST_F(ExtremsNodesTest, EndPointsAreSortedAndFoundByExactPlace)
{
    FILE *f = Obre(EscriuArcs(Tres()));
    uint32_t n = 0;
    EXTREM_ARC_PUNT *e = LlegeixExtremsArcs(f, &n);
    fclose(f);
    ASSERT_NE(nullptr, e);
    ASSERT_EQ(6u, n);
    for (uint32_t i = 1; i < n; i++)
        EXPECT_LE(ComparaPuntsXY(&e[i - 1], &e[i]), 0) << i;
    struct
    {
        PUNT_2D p;
        uint32_t node;
    } casos[] = {{{0, 0}, 0}, {{10, 0}, 1}, {{10, 10}, 2}, {{5, 1}, 0xFFFFFFFFu}, {{10, 1e-9}, 0xFFFFFFFFu}};
    for (const auto &c : casos)
        EXPECT_EQ(c.node, CercaNodeDePunt(&c.p, e, n)) << c.p.x << " " << c.p.y;
    free(e);
    PUNT_2D p = {0, 0};
    EXPECT_EQ(0xFFFFFFFFu, CercaNodeDePunt(&p, nullptr, 0));
}

TEST_F(ExtremsNodesTest, EndPointsOfACutOrForeignFileAreRefused)
{
    fs::path p = EscriuArcs(Tres());
    // Records that promise vertices past the end of the file.
    fs::resize_file(p, MIDA_CAPCALERA_VECTOR + 3 * MIDA_REGISTRE_ARC + 16);
    FILE *f = Obre(p);
    uint32_t n = 7;
    EXPECT_EQ(nullptr, LlegeixExtremsArcs(f, &n));
    EXPECT_EQ(0u, n);
    fclose(f);
    // A count the file cannot hold is refused before any allocation.
    fs::path q = EscriuArcs({}, "b.arc");
    FILE *g = ObreFitxer(W(q).c_str(), "r+b");
    uint32_t enorme = 0x7FFFFFFF;
    fseek(g, 40, SEEK_SET);
    fwrite(&enorme, 4, 1, g);
    fclose(g);
    f = Obre(q);
    EXPECT_EQ(nullptr, LlegeixExtremsArcs(f, &n));
    fclose(f);
    // Another kind of file: the header reader's message.
    fs::path r = EscriuNodes({{0}});
    f = Obre(r);
    EXPECT_EQ(nullptr, LlegeixExtremsArcs(f, &n));
    fclose(f);
    EXPECT_FALSE(Caixes().empty());
}

TEST_F(ExtremsNodesTest, NodePlaceFromItsFirstArc)
{
    // Node 0 first arc 0 (initial end), node 1 first arc 1 (its initial), node 2 first arc 1 (its
    // final end), node 3 first arc 0 which ends at neither of its nodes, node 4 an arc that does
    // not exist.
    FILE *a = Obre(EscriuArcs(Tres()));
    FILE *nd = Obre(EscriuNodes({{0}, {1, 0}, {1, 2}, {0}, {9}}));
    struct
    {
        uint32_t node;
        bool trobat;
        PUNT_2D p;
    } casos[] = {{0, true, {0, 0}}, {1, true, {10, 0}}, {2, true, {10, 10}}, {3, false, {}}, {4, false, {}},
                 {5, false, {}}};
    for (const auto &c : casos)
    {
        PUNT_2D p = {-1, -1};
        PUNT_2D *r = DonaCoordenadesNodeNou(&p, c.node, nd, a);
        EXPECT_EQ(c.trobat, r != nullptr) << c.node;
        if (c.trobat && r)
        {
            EXPECT_EQ(c.p.x, p.x) << c.node;
            EXPECT_EQ(c.p.y, p.y) << c.node;
        }
    }
    fclose(a);
    fclose(nd);
}

TEST_F(ExtremsNodesTest, DbfStructuresAndRecordCounts)
{
    fs::path t1 = dir / "t1.dbf", t2 = dir / "t2.dbf", t3 = dir / "t3.dbf";
    CreaTaulaShapelib(t1, {"-n", "ID_GRAFIC", "5", "0", "-s", "NOM", "8"}, {{"0", "a"}, {"1", "b"}});
    CreaTaulaShapelib(t2, {"-n", "ID_GRAFIC", "5", "0", "-s", "NOM", "8"}, {{"3", "zz"}});
    CreaTaulaShapelib(t3, {"-n", "ID_GRAFIC", "5", "0", "-s", "NOM", "9"}, {});
    FILE *a = Obre(t1), *b = Obre(t2), *c = Obre(t3);
    EXPECT_EQ(1, SonIgualsEstructuresDBF(a, b)) << "records differ, structure does not";
    EXPECT_EQ(0, SonIgualsEstructuresDBF(a, c)) << "a field width differs";
    EXPECT_EQ(2u, LlegeixNombreRegistresDBF(a));
    EXPECT_EQ(1u, LlegeixNombreRegistresDBF(b));
    EXPECT_EQ(0u, LlegeixNombreRegistresDBF(c));
    fclose(a);
    fclose(b);
    fclose(c);

    // Version 0x90: the high half of the header length at offset 30 must agree too; other
    // versions ignore it.
    auto Copia = [&](const fs::path &font, const char *nom, uint8_t versio, uint16_t alt) {
        fs::path p = dir / nom;
        fs::copy_file(font, p, fs::copy_options::overwrite_existing);
        FILE *f = ObreFitxer(W(p).c_str(), "r+b");
        fwrite(&versio, 1, 1, f);
        fseek(f, 30, SEEK_SET);
        fwrite(&alt, 2, 1, f);
        fclose(f);
        return p;
    };
    struct
    {
        uint8_t v1;
        uint16_t alt1;
        uint8_t v2;
        uint16_t alt2;
        int igual;
    } casos[] = {{0x90, 0, 0x90, 0, 1}, {0x90, 0, 0x90, 1, 0}, {0x03, 0, 0x03, 1, 1}, {0x03, 0, 0x90, 0, 0}};
    for (const auto &k : casos)
    {
        FILE *x = Obre(Copia(t1, "x.dbf", k.v1, k.alt1));
        FILE *y = Obre(Copia(t2, "y.dbf", k.v2, k.alt2));
        EXPECT_EQ(k.igual, SonIgualsEstructuresDBF(x, y)) << int(k.v1) << " " << k.alt2;
        fclose(x);
        fclose(y);
    }

    // A table cut inside its header: no structure, no count.
    fs::path curt = dir / "curt.dbf";
    fs::copy_file(t1, curt);
    fs::resize_file(curt, 6);
    FILE *k = Obre(curt);
    a = Obre(t1);
    EXPECT_EQ(0, SonIgualsEstructuresDBF(a, k));
    EXPECT_EQ(0xFFFFFFFFu, LlegeixNombreRegistresDBF(k));
    fclose(k);
    fclose(a);
}
} // namespace
} // namespace kxtopogen
