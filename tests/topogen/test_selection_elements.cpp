// Equality of an existing element and a selected one when a selection is appended to a layer.
#include "topogen_fixture.h"

#include "general/file_system.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_open.h"
#include "topogen/boundary_rings.h"
#include "topogen/selection_elements.h"
#include "shp/selection_records.h"
#include "vector/vector_header.h"

#include <cmath>

#include <cstring>

namespace kxtopogen
{
namespace
{
// Compares records built in memory with blocks written to scratch files, then drives the tracing
// of a selection's outline over small hand-made topologies. Each fixture extends the one before:
// raw blocks and arc records first, then a whole arc file with its headers, then arcs, nodes and
// side table with the context the tracing takes. Expected values are small enough to work out by
// hand from the coordinates.
class ElementsIgualsTest : public GeneracioTest
{
  protected:
    // A file of raw blocks: what lies at each offset is all the comparison reads.
    FILE *Fitxer(const char *nom, const std::vector<unsigned char> &bytes)
    {
        // "w+b" empties a file of the same name and leaves it readable, so a loop can reuse
        // "n.bin" provided it closes the previous handle first.
        FILE *f = ObreFitxer(Nom(nom).c_str(), "w+b");
        fwrite(bytes.data(), 1, bytes.size(), f);
        // An update stream needs a flush or a seek between writing and reading, and the comparison
        // reads through this same handle.
        fflush(f);
        return f;
    }

    static std::vector<unsigned char> Vertexs(const std::vector<PUNT_2D> &v)
    {
        // Copied as raw memory, so a PUNT_2D must take exactly MIDA_VERTEX bytes. An empty list
        // gives an empty block.
        std::vector<unsigned char> b(v.size() * MIDA_VERTEX);
        memcpy(b.data(), v.data(), b.size());
        return b;
    }

    // The length is taken as given, not computed from the vertices, so a case can make the two
    // disagree.
    static REGISTRE_ARC Arc(const std::vector<PUNT_2D> &v, double longitud)
    {
        REGISTRE_ARC a;
        InicialitzaRegistreArc(&a);
        CalculaEnvolupantVertexs(v.data(), uint32_t(v.size()), &a.envolupant);
        a.n_vertexs = uint32_t(v.size());
        // Right for a file that holds nothing but vertices. Arcs() replaces it, because there the
        // vertices follow the header and the records.
        a.offset_vertexs = 0;
        a.longitud = longitud;
        return a;
    }
};

TEST_F(ElementsIgualsTest, Points)
{
    // A point is compared by the coordinates in its record, hence the null files. The cases
    // bracket the tolerance per coordinate: 5e-6 apart is still equal, 2e-5 is not.
    PUNT_SELECCIO e = {100, 200, ELEMENT_NO_COL_LOCAT};
    struct
    {
        PUNT_2D p;
        int igual;
    } casos[] = {{{100, 200}, 1}, {{100 + 5e-6, 200 - 5e-6}, 1}, {{100 + 2e-5, 200}, 0}, {{100, 201}, 0}};
    for (const auto &c : casos)
        EXPECT_EQ(c.igual, SonIgualsElementsSeleccio(&e, &c.p, nullptr, nullptr, ".pnt")) << c.p.x << " " << c.p.y;
    // The same pair that was equal as ".pnt" is unequal as ".nod": the extension decides whether
    // there is any comparison to make.
    EXPECT_EQ(0, SonIgualsElementsSeleccio(&e, &casos[0].p, nullptr, nullptr, ".nod"));
}

TEST_F(ElementsIgualsTest, ArcsByCountsLengthEnvelopeAndEveryVertex)
{
    std::vector<PUNT_2D> v = {{0, 0}, {5, 3}, {10, 0}};
    FILE *fe = Fitxer("e.bin", Vertexs(v));
    // 11.66 rounds the true length, 2 * sqrt(34) = 11.6619. That does no harm, as the comparison
    // sees the stored lengths.
    ARC_SELECCIO e = {Arc(v, 11.66), ELEMENT_NO_COL_LOCAT};
    // Each unequal case leaves as much as possible alike. Moving the middle vertex to x = 5.001
    // keeps count, length and envelope (0..10, 0..3), so only reading the vertices finds it. The
    // repeated vertex (5, 3) changes the count alone, and the reversed arc changes nothing but the
    // order.
    struct
    {
        const char *cas;
        std::vector<PUNT_2D> v;
        double longitud;
        int igual;
    } casos[] = {
        {"same", v, 11.66, 1},
        {"a middle vertex within the tolerance", {{0, 0}, {5 + 4e-6, 3}, {10, 0}}, 11.66, 1},
        {"a middle vertex moved", {{0, 0}, {5.001, 3}, {10, 0}}, 11.66, 0},
        {"length apart", v, 11.66 + 2e-5, 0},
        {"one vertex more", {{0, 0}, {5, 3}, {5, 3}, {10, 0}}, 11.66, 0},
        {"reversed", {{10, 0}, {5, 3}, {0, 0}}, 11.66, 0},
    };
    for (const auto &c : casos)
    {
        FILE *fn = Fitxer("n.bin", Vertexs(c.v));
        REGISTRE_ARC n = Arc(c.v, c.longitud);
        EXPECT_EQ(c.igual, SonIgualsElementsSeleccio(&e, &n, fe, fn, ".arc")) << c.cas;
        fclose(fn);
    }
    // Vertices that cannot be read: not equal.
    FILE *buit = Fitxer("buit.bin", {});
    // The record agrees with the existing one in every field and promises three vertices at offset
    // 0, so the outcome rests on the failed read.
    REGISTRE_ARC n = Arc(v, 11.66);
    EXPECT_EQ(0, SonIgualsElementsSeleccio(&e, &n, fe, buit, ".arc"));
    fclose(buit);
    fclose(fe);
}

TEST_F(ElementsIgualsTest, PolygonsByRecordAndArcList)
{
    // Arc lists at offset 8 of each file (5 bytes an entry).
    std::vector<unsigned char> llista = {0, 0, 0, 0, 0, 0, 0, 0, 0x03, 1, 0, 0, 0, 0x06, 2, 0, 0, 0};
    FILE *fe = Fitxer("e.bin", llista);
    REGISTRE_POLIGON p;
    ENVOLUPANT env = {0, 10, 0, 10};
    // Two arcs, whose list starts at offset 8. The area is the last argument, and the loop below
    // varies it together with the parts and the envelope.
    OmpleRegistrePoligon(&p, &env, 2, 1, 1, 8, 40, 100);
    POLIGON_SELECCIO e = {p, ELEMENT_NO_COL_LOCAT};
    struct
    {
        const char *cas;
        double area;
        uint32_t n_parts;
        double max_x;
        unsigned char flag;
        int igual;
    } casos[] = {{"same", 100, 1, 10, 0x06, 1},
                 {"area within", 100 + 5e-6, 1, 10, 0x06, 1},
                 {"area apart", 100.01, 1, 10, 0x06, 0},
                 {"parts", 100, 2, 10, 0x06, 0},
                 {"envelope apart", 100, 1, 10 + 1.5e-5, 0x06, 0},
                 {"arc list flag", 100, 1, 10, 0x02, 0}};
    for (const auto &c : casos)
    {
        std::vector<unsigned char> l = llista;
        // Byte 13 is the flag of the second entry: 8 bytes of lead, then 5 for the first entry (a
        // flag and a four-byte arc number). Going from 0x06 to 0x02 drops the reversed bit and
        // leaves the arc numbers alike.
        l[13] = c.flag;
        FILE *fn = Fitxer("n.bin", l);
        REGISTRE_POLIGON n;
        // An envelope is given as MinX, MaxX, MinY, MaxY, so max_x goes second.
        ENVOLUPANT en = {0, c.max_x, 0, 10};
        OmpleRegistrePoligon(&n, &en, 2, c.n_parts, 1, 8, 40, c.area);
        EXPECT_EQ(c.igual, SonIgualsElementsSeleccio(&e, &n, fe, fn, ".pol")) << c.cas;
        fclose(fn);
    }
    fclose(fe);
}
class AnellsContornTest : public ElementsIgualsTest
{
  protected:
    // An arc file: records then vertices.
    FILE *Arcs(const std::vector<std::vector<PUNT_2D>> &arcs)
    {
        FILE *f = ObreFitxer(Nom("c.arc").c_str(), "w+b");
        CAPCALERA_VECTOR cap;
        InicialitzaCapcaleraVector(&cap);
        strcpy(cap.tipus, "ARC");
        cap.n_elements = uint32_t(arcs.size());
        EscriuCapcaleraVector(f, &cap);
        // Vertices start after the header and all the records. With a 48-byte header, 56-byte
        // records and 16-byte vertices, three arcs of 4, 2 and 2 vertices get offsets 216, 280 and
        // 312.
        uint32_t offset = MIDA_CAPCALERA_VECTOR + MIDA_REGISTRE_ARC * uint32_t(arcs.size());
        for (const auto &v : arcs)
        {
            double longitud = 0;
            // Starts at the second vertex, so an arc of one vertex or none has length 0. The
            // lengths must be real here: the traced polygon's perimeter is the sum of those in the
            // records.
            for (size_t k = 1; k < v.size(); k++)
                longitud += std::hypot(v[k].x - v[k - 1].x, v[k].y - v[k - 1].y);
            REGISTRE_ARC a = Arc(v, longitud);
            a.offset_vertexs = offset;
            fwrite(&a, MIDA_REGISTRE_ARC, 1, f);
            offset += MIDA_VERTEX * uint32_t(v.size());
        }
        // Same order as the records above, or the offsets stored in them would point at another
        // arc's vertices.
        for (const auto &v : arcs)
            fwrite(v.data(), MIDA_VERTEX, v.size(), f);
        fflush(f);
        return f;
    }

    // The arguments are not in the order of the fields: the flags come before the polygon in the
    // entry.
    static ENTRADA_ARC_POLIGON_MEMORIA Slot(uint32_t arc, uint32_t poligon, uint8_t indicadors)
    {
        return {arc, indicadors, poligon, 0, 0};
    }
};

TEST_F(AnellsContornTest, AnglesAtBothEnds)
{
    CONTEXT_SELECCIO ctx = {};
    // At the start the angle runs from the first vertex to the second, at the end from the last
    // back to the one before. Arc 0 leaves (0, 0) towards (1, 1), pi / 4, and its end (5, 0) looks
    // up to (5, 5), pi / 2. Arc 2 has no direction and arc 7 lies past the end of the file; both
    // give 0.
    ctx.f_arcs = Arcs({{{0, 0}, {1, 1}, {5, 5}, {5, 0}}, {{0, 0}, {-1, 0}}, {{3, 3}, {3, 3}}});
    const double pi = 3.141592653589793;
    struct
    {
        bool inici;
        uint32_t arc;
        double angle;
    } casos[] = {{true, 0, pi / 4}, {false, 0, pi / 2}, {true, 1, pi}, {false, 1, 0},
                 {true, 2, 0},      {true, 7, 0}};
    for (const auto &c : casos)
    {
        double a = DonaAngleArcANode(c.inici, c.arc, &ctx);
        EXPECT_NEAR(c.angle, a, 1e-12) << c.arc << " " << c.inici;
        EXPECT_GE(a, 0.0);
        EXPECT_LT(a, 2 * pi);
    }
    // Straight down from the start: 3 pi / 2, not a negative angle.
    fclose(ctx.f_arcs);
    ctx.f_arcs = Arcs({{{0, 0}, {0, -2}}});
    EXPECT_NEAR(1.5 * pi, DonaAngleArcANode(true, 0, &ctx), 1e-12);
    fclose(ctx.f_arcs);
}

TEST_F(AnellsContornTest, StartArcHasOneUsedSlotAndTheGreatestTop)
{
    // Arc 0 tops at 5 with both slots used (inside the selection), arc 1 at 4 with one, arc 2 at
    // 9 with none, arc 3 at 4 with one (a later equal: not taken).
    FILE *f = Arcs({{{0, 0}, {0, 5}}, {{0, 0}, {1, 4}}, {{0, 9}, {1, 9}}, {{2, 4}, {3, 0}}});
    // Two slots an arc, at 2 * arc and 2 * arc + 1. A slot is unused when its polygon is
    // ESLOT_LLIURE or 0xFFFFFFFF, as arc 2 shows with one of each.
    std::vector<ENTRADA_ARC_POLIGON_MEMORIA> slots = {
        Slot(0, 1, ARC_INVERTIT), Slot(0, 2, 0),           Slot(1, ESLOT_LLIURE, 0), Slot(1, 3, 0),
        Slot(2, ESLOT_LLIURE, 0), Slot(2, 0xFFFFFFFFu, 0), Slot(3, 4, ARC_INVERTIT), Slot(3, ESLOT_LLIURE, 0)};
    // Neither 0 nor 1, so a direction left unwritten would show.
    uint8_t invers = 9;
    EXPECT_EQ(1u, CercaArcInicialAnell(f, &invers, slots.data(), 4));
    EXPECT_EQ(1, invers) << "its used slot runs it forwards: the ring runs it back";
    // Arc 1 now has no used slot, which leaves arc 3. Its used slot runs it reversed, so the ring
    // runs it forwards.
    slots[3].poligon = ESLOT_LLIURE;
    EXPECT_EQ(3u, CercaArcInicialAnell(f, &invers, slots.data(), 4));
    EXPECT_EQ(0, invers);
    // With no arc left that has exactly one used slot, the search answers 0xFFFFFFFF.
    slots[6].poligon = ESLOT_LLIURE;
    EXPECT_EQ(0xFFFFFFFFu, CercaArcInicialAnell(f, &invers, slots.data(), 4));
    fclose(f);
}
TEST_F(AnellsContornTest, UniversalPolygonRecordOverRecordZero)
{
    fs::path t = dir / "u.dbf";
    // The mixed case of the field names is deliberate: the count of vertices must still reach
    // "n_vertexs". Record 1 holds "keep" to show that the write stays within record 0.
    kxsuport::CreaTaulaShapelib(t,
                                {"-n", "ID_GRAFIC", "4", "0", "-n", "PERIMETRE", "10", "2", "-n", "AREA", "12", "3",
                                 "-n", "n_vertexs", "5", "0", "-n", "N_POLIG", "3", "0", "-n", "N_ARCS", "3", "0",
                                 "-s", "NOM", "4"},
                                {{"", "", "", "", "", "", ""}, {"1", "1", "1", "1", "1", "1", "keep"}});
    BASE_DADES_XP *bd = ObreDBF(W(t).c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    CONTEXT_SELECCIO ctx = {};
    ctx.taula = bd;
    // A clockwise square of side 10 and, inside it, an anticlockwise one of side 2.
    double v[] = {0, 0, 0, 10, 10, 10, 10, 0, 0, 0, 4, 4, 6, 4, 6, 6, 4, 6, 4, 4};
    ctx.vertexs = v;
    // Vertices of each ring, the closing one counted, which is why their total passed below is 10.
    uint32_t anells[] = {5, 5};
    POLIGON_SELECCIO p = {};
    p.poligon.n_arcs = 3;
    // A value that must not survive: the call is expected to set it to 0.
    p.poligon.n_parts = 7;
    p.poligon.perimetre = 48;
    FILE *f = ObreFitxer(W(t).c_str(), "r+b");
    // Record 0 lies in the middle of the file, yet the position must be back at the end
    // afterwards, where further records would be appended.
    fseek(f, 0, SEEK_END);
    long final = ftell(f);
    std::vector<unsigned char> registre(bd->BytesPerRegistre + 1, ' ');
    EXPECT_EQ(0, EscriuRegistrePoligonContorn(&ctx, &p, 0, registre.data(), bd->BytesPerRegistre, 4, 1, f, 2,
                                              anells, 10));
    EXPECT_EQ(final, ftell(f));
    // Closed before dbfdump opens the table, so that buffered bytes are on disk.
    fclose(f);
    EXPECT_EQ(0u, p.poligon.n_parts);
    // Polygon 0 is the outside: none of its rings is an outer ring (N_POLIG 0).
    EXPECT_EQ(0u, p.poligon.n_anells_exteriors);
    EXPECT_DOUBLE_EQ(96.0, p.poligon.area);
    std::string dump = Executa({"dbfdump", t.string()});
    EXPECT_NE(std::string::npos, dump.find("48.00")) << dump;
    EXPECT_NE(std::string::npos, dump.find("96.000")) << dump;
    EXPECT_NE(std::string::npos, dump.find("keep")) << dump;
    // Record 0: ID_GRAFIC, then N_VERTEXS 10, N_POLIG 0 and N_ARCS 3, NOM blank.
    FILE *g = ObreFitxer(W(t).c_str(), "rb");
    std::string r(bd->BytesPerRegistre, '\0');
    fseek(g, bd->OffsetPrimerRegistre, SEEK_SET);
    fread(r.data(), 1, r.size(), g);
    fclose(g);
    EXPECT_EQ("    0", r.substr(0, 5));
    // Skips the deletion mark and the first three fields (4, 10 and 12 wide). What follows is 5 +
    // 3 + 3 characters of numbers and 4 of the blank name.
    EXPECT_EQ("   10  0  3    ", r.substr(1 + 4 + 10 + 12));
    AlliberaBDXP(bd);
}
struct ArcTopo
{
    std::vector<PUNT_2D> v;
    uint32_t ini, fi, esquerra, dreta; // nodes and the polygons on its two sides
};

class ContornSeleccioTest : public AnellsContornTest
{
  protected:
    // Arc source "c" (".arc", ".nod" with its lists and types) and the side table in "c.pol".
    void Topologia(const std::vector<ArcTopo> &arcs, uint32_t n_nodes)
    {
        std::vector<std::vector<PUNT_2D>> vs;
        for (const auto &a : arcs)
            vs.push_back(a.v);
        FILE *f = Arcs(vs);
        // Node numbers into the records already written.
        for (uint32_t i = 0; i < arcs.size(); i++)
        {
            // The node numbers sit 40 bytes into an arc record, after the envelope (32), the
            // number of vertices (4) and their offset (4).
            fseek(f, MIDA_CAPCALERA_VECTOR + MIDA_REGISTRE_ARC * i + 40, SEEK_SET);
            uint32_t n[2] = {arcs[i].ini, arcs[i].fi};
            fwrite(n, 4, 2, f);
        }
        fclose(f);
        std::vector<std::vector<uint32_t>> llistes(n_nodes);
        std::vector<uint32_t> extrems(n_nodes, 0);
        for (uint32_t i = 0; i < arcs.size(); i++)
        {
            for (uint32_t n : {arcs[i].ini, arcs[i].fi})
            {
                extrems[n]++;
                // A loop meets its node twice but is listed once. Arcs are visited in ascending
                // order, so a repeat can only be the last one listed.
                if (llistes[n].empty() || llistes[n].back() != i)
                    llistes[n].push_back(i);
            }
        }
        FILE *g = ObreFitxer(Nom("c.nod").c_str(), "w+b");
        CAPCALERA_VECTOR cap;
        InicialitzaCapcaleraVector(&cap);
        strcpy(cap.tipus, "NOD");
        cap.n_elements = n_nodes;
        EscriuCapcaleraVector(g, &cap);
        uint32_t offset = MIDA_CAPCALERA_VECTOR + MIDA_REGISTRE_NODE * n_nodes;
        for (uint32_t k = 0; k < n_nodes; k++)
        {
            // Ends and listed arcs are counted apart to tell a loop from a pass-through node: both
            // have two ends, but a loop lists one arc. Node 2 of the touching triangles has four
            // ends and is NODE_TIPIC.
            uint8_t tipus = extrems[k] >= 3 ? NODE_TIPIC : extrems[k] == 1 ? NODE_FINAL
                                                       : llistes[k].size() == 1 ? NODE_ANELL
                                                                                : NODE_LINIA;
            REGISTRE_NODE r = {uint16_t(llistes[k].size()), tipus, 0, offset};
            fwrite(&r, MIDA_REGISTRE_NODE, 1, g);
            offset += 4 * uint32_t(llistes[k].size());
        }
        for (const auto &l : llistes)
            fwrite(l.data(), 4, l.size(), g);
        fclose(g);
        FILE *h = ObreFitxer(Nom("c.pol").c_str(), "w+b");
        strcpy(cap.tipus, "POL");
        EscriuCapcaleraVector(h, &cap);
        for (const auto &a : arcs)
        {
            uint32_t c[2] = {a.esquerra, a.dreta};
            fwrite(c, 4, 2, h);
        }
        fclose(h);
        ctx.n_arcs = uint32_t(arcs.size());
        ctx.f_arcs = ObreFitxer(Nom("c.arc").c_str(), "rb");
        ctx.f_principal = ObreFitxer(Nom("c.pol").c_str(), "rb");
        // The context keeps a pointer into this string, so it has to be a member that outlives the
        // call.
        base = Nom("c");
        ctx.base_arcs = base.data();
        // From malloc because TearDown releases it with free. Room for a single vertex makes the
        // tracing start from a buffer smaller than any arc.
        ctx.vertexs = static_cast<double *>(malloc(sizeof(PUNT_2D)));
        ctx.capacitat_vertexs = 1;
    }

    void TearDown() override
    {
        // The context starts zeroed, so a test that stops before the files are open still ends
        // cleanly here.
        if (ctx.f_arcs)
            fclose(ctx.f_arcs);
        if (ctx.f_principal)
            fclose(ctx.f_principal);
        free(ctx.vertexs);
        AnellsContornTest::TearDown();
    }

    // Traces with the items given; the table is a scratch file with one record of 8 bytes.
    int Cicla(std::vector<ENTRADA_ARC_POLIGON_MEMORIA> selec, uint32_t n_selec_poligons)
    {
        items = selec;
        // Room for two entries an arc, one for each side: the outline's entries are added after
        // the selected ones. The triangle fills it exactly, 3 + 3 = 6.
        items.resize(2 * ctx.n_arcs);
        n_items = uint32_t(selec.size());
        // One place more than the selection, since the universal polygon is added after the
        // selected ones, at index n_selec_poligons.
        poligons.assign(n_selec_poligons + 1, {});
        n_poligons = n_selec_poligons;
        FILE *t = ObreFitxer(Nom("t.bin").c_str(), "w+b");
        unsigned char reg[9] = {};
        uint32_t n_reg = 1;
        int r = CiclaContornSeleccio(&ctx, poligons.data(), &n_poligons, &n_items, items.data(), &n_reg, reg, 8, 4,
                                     1, t);
        fclose(t);
        return r;
    }

    CONTEXT_SELECCIO ctx = {};
    std::string base;
    std::vector<ENTRADA_ARC_POLIGON_MEMORIA> items;
    std::vector<POLIGON_SELECCIO> poligons;
    uint32_t n_items = 0, n_poligons = 0;
};

TEST_F(ContornSeleccioTest, OneTriangleGivesOneReversedRing)
{
    // Polygon 1 runs arcs 0, 1, 2 forwards (anticlockwise); the universal polygon is outside.
    Topologia({{{{0, 0}, {10, 0}}, 0, 1, 1, 0xFFFFFFFFu},
               {{{10, 0}, {10, 10}}, 1, 2, 1, 0xFFFFFFFFu},
               {{{10, 10}, {0, 0}}, 2, 0, 1, 0xFFFFFFFFu}},
              3);
    // The flag 0x02 marks the last arc of a ring, here arc 2.
    ASSERT_EQ(0, Cicla({{0, 0x01, 1, 0, 0}, {1, 0x01, 1, 1, 0}, {2, 0x03, 1, 2, 0}}, 1));
    EXPECT_EQ(2u, n_poligons);
    ASSERT_EQ(6u, n_items);
    // Started at the first arc with the greatest top (1), run back: 1, 0, 2, each reversed.
    uint32_t arcs[] = {1, 0, 2};
    for (uint32_t i = 0; i < 3; i++)
    {
        EXPECT_EQ(arcs[i], items[3 + i].arc) << i;
        // 0x04 says reversed, and the third arc adds 0x02 because the ring closes there.
        EXPECT_EQ(i == 2 ? 0x06 : 0x04, items[3 + i].indicadors) << i;
        EXPECT_EQ(0u, items[3 + i].poligon);
        EXPECT_EQ(i, items[3 + i].posicio);
    }
    const REGISTRE_POLIGON &u = poligons[1].poligon;
    EXPECT_EQ(3u, u.n_arcs);
    EXPECT_EQ(0u, u.n_anells_exteriors);
    EXPECT_NEAR(20 + std::sqrt(200.0), u.perimetre, 1e-9) << "lengths of the records";
    EXPECT_EQ(10.0, u.envolupant.MaxY);
    // Compared without its sign, which depends on the direction of the ring.
    EXPECT_DOUBLE_EQ(50.0, std::fabs(u.area));
}

TEST_F(ContornSeleccioTest, EnclosedGapGivesASecondRing)
{
    // Outer square (polygon 1 inside) of four arcs, an inner square hole (polygon 2, unselected)
    // of one loop arc on node 4.
    Topologia({{{{0, 0}, {10, 0}}, 0, 1, 1, 0xFFFFFFFFu},
               {{{10, 0}, {10, 10}}, 1, 2, 1, 0xFFFFFFFFu},
               {{{10, 10}, {0, 10}}, 2, 3, 1, 0xFFFFFFFFu},
               {{{0, 10}, {0, 0}}, 3, 0, 1, 0xFFFFFFFFu},
               {{{4, 4}, {4, 6}, {6, 6}, {6, 4}, {4, 4}}, 4, 4, 2, 1}},
              5);
    ASSERT_EQ(0, Cicla({{0, 0x01, 1, 0, 0},
                        {1, 0x01, 1, 1, 0},
                        {2, 0x01, 1, 2, 0},
                        {3, 0x03, 1, 3, 0},
                        {4, 0x02, 1, 4, 0}},
                       1));
    EXPECT_EQ(2u, n_poligons);
    ASSERT_EQ(10u, n_items);
    const REGISTRE_POLIGON &u = poligons[1].poligon;
    EXPECT_EQ(5u, u.n_arcs);
    EXPECT_EQ(0u, u.n_anells_exteriors) << "two rings, neither an outer ring of polygon 0";
    // The loop ends its own ring at its node.
    EXPECT_EQ(4u, items[9].arc);
    EXPECT_EQ(0x06, items[9].indicadors);
    // The fourth outline arc closes the outer ring, before the loop's entry. The mask leaves out
    // bits this test does not fix.
    EXPECT_EQ(0x06, items[8].indicadors & 0x06);
    // The hole must run against the outer ring: 100 - 4 = 96, where the same direction would give
    // 104.
    EXPECT_DOUBLE_EQ(96.0, std::fabs(u.area));
}
TEST_F(ContornSeleccioTest, PolygonsTouchingAtOneNode)
{
    // Triangles 1 and 2 share only node 2 at (10,10), which has four arcs.
    const uint32_t X = 0xFFFFFFFFu;
    Topologia({{{{0, 0}, {10, 0}}, 0, 1, 1, X},
               {{{10, 0}, {10, 10}}, 1, 2, 1, X},
               {{{10, 10}, {0, 0}}, 2, 0, 1, X},
               {{{10, 10}, {20, 10}}, 2, 3, 2, X},
               {{{20, 10}, {20, 20}}, 3, 4, 2, X},
               {{{20, 20}, {10, 10}}, 4, 2, 2, X}},
              5);
    ASSERT_EQ(0, Cicla({{0, 0x01, 1, 0, 0},
                        {1, 0x01, 1, 1, 0},
                        {2, 0x03, 1, 2, 0},
                        {3, 0x01, 2, 0, 0},
                        {4, 0x01, 2, 1, 0},
                        {5, 0x03, 2, 2, 0}},
                       2));
    EXPECT_EQ(3u, n_poligons);
    ASSERT_EQ(12u, n_items);
    const REGISTRE_POLIGON &u = poligons[2].poligon;
    EXPECT_EQ(6u, u.n_arcs);
    // Each arc is run once, against its polygon; two rings, as the union of two triangles that
    // touch at a point has.
    std::vector<uint32_t> vist(6, 0);
    // Entries 0 to 5 are the selection's own, so the outline's begin at 6. Arcs are counted, not
    // compared in sequence, so the order of the rings is left open.
    for (uint32_t i = 6; i < 12; i++)
    {
        vist[items[i].arc]++;
        EXPECT_EQ(0x04, items[i].indicadors & 0x04) << i;
    }
    EXPECT_EQ(std::vector<uint32_t>(6, 1), vist);
    EXPECT_EQ(0u, u.n_anells_exteriors);
    // Two triangles of 50 each. Both rings run the same way, so their areas add up instead of
    // cancelling.
    EXPECT_DOUBLE_EQ(100.0, std::fabs(u.area));
    EXPECT_EQ(0u, poligons[2].nou);
}
} // namespace
} // namespace kxtopogen
