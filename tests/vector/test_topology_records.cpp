// Arc, node and polygon files: the records read from files made by the independent generator,
// lists and their padding, files that lie about their contents, and the vertex file of a layer.
#include "vector/topology_records.h"

#include "vector/vector_header.h"
#include "vector_fixture.h"

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace kxvect;

namespace
{
// The tests own the blocks the readers return and release them with free, so a default unique_ptr,
// which uses delete, would not do.
struct Allibera
{
    void operator()(void *p) const { free(p); }
};
template <typename T> using Taula = std::unique_ptr<T, Allibera>;

uint32_t U32(const std::string &b, size_t o)
{
    // The bytes are copied because the offsets can be unaligned: 193, used below for an arc
    // number, is not a multiple of 4.
    uint32_t v;
    memcpy(&v, b.data() + o, 4);
    return v;
}

void PosaU32(std::string &b, size_t o, uint32_t v)
{
    memcpy(&b[o], &v, 4);
}

class RegistresTest : public VectorTest
{
  protected:
    void SetUp() override
    {
        VectorTest::SetUp();
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against
        // reference files that were not made.
        ASSERT_TRUE(GeneraFixtures());
    }
    std::string Esperat(const char *nom) const { return W(dir / "esperat" / nom); }
};
} // namespace

TEST_F(RegistresTest, CapaQuadrada)
{
    FITXER_PROVA arc(Esperat("sq.arc"), "rb"), nod(Esperat("sq.nod"), "rb"), pol(Esperat("sq.pol"), "rb");
    CAPCALERA_VECTOR c;
    // The extension is given as "arc", ".nod" and "POL" in this test, so the dot and the case make
    // no difference. The same header variable is refilled for each file, so its count must be used
    // before the next read.
    ASSERT_EQ(0, LlegeixCapcaleraVector(arc, "arc", &c));
    ASSERT_EQ(1u, c.n_elements);
    Taula<REGISTRE_ARC> arcs(LlegeixRegistresArcs(arc, 1, "sq.arc", true));
    ASSERT_TRUE(arcs);
    const REGISTRE_ARC &a = arcs.get()[0];
    EXPECT_EQ(5u, a.n_vertexs);
    // The vertices start behind the 48-byte header and the single 56-byte arc record, at 104.
    EXPECT_EQ(48u + 56u, a.offset_vertexs);
    EXPECT_EQ(0u, a.node_ini);
    EXPECT_EQ(0u, a.node_fi);
    EXPECT_EQ(40.0, a.longitud);
    EXPECT_EQ(10.0, a.envolupant.MaxY);

    ASSERT_EQ(0, LlegeixCapcaleraVector(nod, ".nod", &c));
    Taula<REGISTRE_NODE> nodes(LlegeixRegistresNodes(nod, c.n_elements, "sq.nod", true));
    ASSERT_TRUE(nodes);
    EXPECT_EQ(1, nodes.get()[0].n_arcs);
    EXPECT_EQ(NODE_ANELL, nodes.get()[0].tipus_node);
    // One 8-byte node record follows the 48-byte header, so the first arc list starts at 56.
    EXPECT_EQ(56u, nodes.get()[0].offset_arcs);

    ASSERT_EQ(0, LlegeixCapcaleraVector(pol, "POL", &c));
    ASSERT_EQ(2u, c.n_elements);
    // The table holds two polygon numbers for each arc and lies between the header and the polygon
    // records. Arc 0 separates polygon 0 from polygon 1.
    Taula<uint32_t> costats(LlegeixPoligonsDeCadaArc(pol, 1, "sq.pol", true));
    ASSERT_TRUE(costats);
    EXPECT_EQ(0u, costats.get()[0]);
    EXPECT_EQ(1u, costats.get()[1]);
    Taula<REGISTRE_POLIGON> poligons(LlegeixRegistresPoligons(pol, 2, 1, "sq.pol", true));
    ASSERT_TRUE(poligons);
    const REGISTRE_POLIGON *p = poligons.get();
    // Polygon 0 carries 0xFFFFFFFF as its number of parts, not a real count.
    EXPECT_EQ(0xFFFFFFFFu, p[0].n_parts);
    EXPECT_EQ(184u, p[0].offset_arcs); // 48 + 8 x 1 arc + 64 x 2 polygons
    EXPECT_EQ(192u, p[1].offset_arcs); // one entry takes 8 bytes
    EXPECT_EQ(1u, p[1].n_anells_exteriors);
    EXPECT_EQ(100.0, p[1].area);
    // The chosen records alone, the same as those of the whole table.
    for (const std::vector<uint32_t> &triats : {std::vector<uint32_t>{1}, std::vector<uint32_t>{0, 1}, {0}})
    {
        std::vector<REGISTRE_POLIGON> t(triats.size());
        ASSERT_TRUE(LlegeixRegistresPoligonsTriats(pol, 2, 1, triats.data(), triats.size(), t.data(),
                                                   "sq.pol", true));
        for (size_t i = 0; i < triats.size(); i++)
            EXPECT_EQ(0, memcmp(&p[triats[i]], &t[i], sizeof t[i])) << triats.size() << " " << i;
    }
    // Every record handed on in order, the same as those of the whole table.
    std::vector<REGISTRE_POLIGON> recorreguts;
    ASSERT_TRUE(RecorreRegistresPoligons(pol, 2, 1, "sq.pol", true,
                                         [&](uint32_t i, const REGISTRE_POLIGON &r)
                                         {
                                             // The index must equal the number of records already
                                             // collected, so a skipped, repeated or misplaced
                                             // record fails here.
                                             EXPECT_EQ(recorreguts.size(), i);
                                             recorreguts.push_back(r);
                                         }));
    ASSERT_EQ(2u, recorreguts.size());
    for (size_t i = 0; i < 2; i++)
        EXPECT_EQ(0, memcmp(&p[i], &recorreguts[i], sizeof p[i])) << i;
    // The entry of polygon 1: an outer ring closed by its only arc.
    std::string b = Fixture("sq.pol");
    // The last list starts at 192 and takes 8 bytes, which gives 200. Stopping here on another
    // size keeps the indexes below inside the string.
    ASSERT_EQ(200u, b.size());
    // An entry is one byte of flags at 192 and a 4-byte arc number at 193; the zero bytes 197 to
    // 199 complete the 8.
    EXPECT_EQ(ARC_ANELL_EXTERIOR | ARC_TANCA_ANELL, b[192]);
    EXPECT_EQ(0u, U32(b, 193));
    EXPECT_EQ(std::string(3, '\0'), b.substr(197));
    // Polygon 0 uses the same arc in the opposite direction, and its ring is not marked as an
    // outer one.
    EXPECT_EQ(ARC_TANCA_ANELL | ARC_INVERTIT, b[184]);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(RegistresTest, LlistesDeNodesOmplertesAVuit)
{
    // Three arcs at a typical node: 12 bytes of list and 4 zero bytes; the end nodes 4 and 4.
    FITXER_PROVA y3(Esperat("y3.nod"), "rb");
    Taula<REGISTRE_NODE> nodes(LlegeixRegistresNodes(y3, 4, nullptr, true));
    ASSERT_TRUE(nodes);
    const REGISTRE_NODE *n = nodes.get();
    // Four 8-byte records after the header put the first list at 48 + 32 = 80. One arc takes 4
    // bytes, filled up to 8, so the next starts at 88; three arcs take 12, filled up to 16, which
    // gives 104, and then 112.
    uint32_t offsets[] = {80, 88, 104, 112};
    uint8_t tipus[] = {NODE_FINAL, NODE_TIPIC, NODE_FINAL, NODE_FINAL};
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(offsets[i], n[i].offset_arcs) << i;
        EXPECT_EQ(tipus[i], n[i].tipus_node) << i;
    }
    std::string b = Fixture("y3.nod");
    EXPECT_EQ(3, n[1].n_arcs);
    // The list of node 1 starts at 88, so 92 and 96 hold its second and third arcs, and 100 is the
    // filling.
    EXPECT_EQ(1u, U32(b, 92));
    EXPECT_EQ(2u, U32(b, 96));
    EXPECT_EQ(0u, U32(b, 100));
    // Two arcs at a line node take exactly 8 bytes.
    FITXER_PROVA l2(Esperat("l2.nod"), "rb");
    Taula<REGISTRE_NODE> linia(LlegeixRegistresNodes(l2, 3, nullptr, true));
    ASSERT_TRUE(linia);
    EXPECT_EQ(NODE_LINIA, linia.get()[1].tipus_node);
    // Three node records end at 48 + 24 = 72, and the one-arc list of node 0 takes 8 bytes. The
    // two arcs here fill 80 to 88 with nothing added.
    EXPECT_EQ(72u + 8u, linia.get()[1].offset_arcs);
    EXPECT_EQ(88u, linia.get()[2].offset_arcs);
    EXPECT_EQ(96u, Fixture("l2.nod").size());
}

TEST_F(RegistresTest, PoligonsSenseArcsDesDe48)
{
    std::string b = Fixture("sq.pol");
    // The record of polygon 1 starts at 120, behind the header, 8 bytes of arc table and the
    // record of polygon 0.
    std::string registre = b.substr(56 + 64, 64);
    // The number of arcs follows the four doubles of the envelope. The record keeps its old list
    // offset, 192, although the new file has only 112 bytes; with no arcs the reader must accept
    // it.
    PosaU32(registre, 32, 0); // no arc list
    // With 0 arcs there is no arc table, so the records start right behind the header.
    Escriu(dir / "zero.pol", b.substr(0, 48) + registre);
    FITXER_PROVA f(Nom("zero.pol"), "rb");
    Taula<REGISTRE_POLIGON> p(LlegeixRegistresPoligons(f, 1, 0, nullptr, true));
    ASSERT_TRUE(p);
    EXPECT_EQ(40.0, p.get()[0].perimetre);
    EXPECT_EQ(1u, p.get()[0].n_anells_exteriors);
}

TEST_F(RegistresTest, FitxersQueMenteixenOSonCurts)
{
    // The sizes that the damaged values are measured against are 328 bytes for y3.arc, 120 for
    // y3.nod and 200 for sq.pol.
    std::string arc = Fixture("y3.arc"), nod = Fixture("y3.nod"), pol = Fixture("sq.pol");
    enum Tipus
    {
        ARCS,
        NODES,
        POLIGONS,
        POLIGONS_TRIATS, // only polygon 0 chosen: a damaged record elsewhere still fails the read
        POLIGONS_RECORREGUTS,
        COSTATS
    };
    // The string is taken by value, so each case damages its own copy and the fixtures stay intact
    // for the next.
    auto canvia = [](std::string b, size_t o, uint32_t v)
    {
        PosaU32(b, o, v);
        return b;
    };
    struct
    {
        const char *descripcio;
        Tipus tipus;
        // In the polygon cases, a list at 198 needs 5 bytes and would end at 203 of 200. Cutting
        // at 156 leaves record 0 whole and 36 of the 64 bytes of record 1.
        std::string bytes;
        // Among the arc cases, 3 vertices at 288 would end at 336 of 328. A count of 0x40000000
        // times 16 bytes is 0 in 32 bits, and 0xFFFFFFF0 plus 32 is 16, so both would look valid
        // without wider arithmetic.
        uint32_t n;
    } casos[] = {
        {"arc records cut short", ARCS, arc.substr(0, 48 + 56 * 2 + 10), 3},
        {"an arc count far beyond the file", ARCS, arc, 0xFFFFFFFFu},
        {"vertices beyond the end", ARCS,
         canvia(arc, 48 + 56 * 2 + 36, static_cast<uint32_t>(arc.size()) - 40), 3},
        {"a vertex count beyond the end", ARCS, canvia(arc, 48 + 32, 0x40000000u), 3},
        {"an offset that wraps", ARCS, canvia(arc, 48 + 36, 0xFFFFFFF0u), 3},
        {"node list beyond the end", NODES, canvia(nod, 48 + 8 + 4, static_cast<uint32_t>(nod.size()) - 8),
         4},
        {"node count beyond the file", NODES, nod, 1000},
        {"polygon list beyond the end", POLIGONS, canvia(pol, 56 + 64 + 44, 198), 2},
        {"polygon records cut short", POLIGONS, pol.substr(0, 56 + 100), 2},
        {"unchosen polygon list beyond the end", POLIGONS_TRIATS, canvia(pol, 56 + 64 + 44, 198), 2},
        {"polygon records cut short after the chosen one", POLIGONS_TRIATS, pol.substr(0, 56 + 100), 2},
        {"polygon list beyond the end, records handed on", POLIGONS_RECORREGUTS,
         canvia(pol, 56 + 64 + 44, 198), 2},
        {"polygon records cut short, records handed on", POLIGONS_RECORREGUTS, pol.substr(0, 56 + 100), 2},
        {"arc-to-polygon table beyond the file", COSTATS, pol, 100},
    };
    for (auto &c : casos)
    {
        Escriu(dir / "x.bin", c.bytes);
        // The message has two forms, one that names the file and one for callers that give no
        // name.
        for (bool amb_nom : {true, false})
        {
            // The recorder is emptied before each read, so the comparison below also proves that
            // exactly one message was shown.
            KxGravadoraBuida();
            FITXER_PROVA f(Nom("x.bin"), "rb");
            const char *nom = amb_nom ? "x.bin" : nullptr;
            void *r = nullptr;
            switch (c.tipus)
            {
            case ARCS:
                r = LlegeixRegistresArcs(f, c.n, nom, true);
                break;
            case NODES:
                r = LlegeixRegistresNodes(f, c.n, nom, true);
                break;
            case POLIGONS:
                r = LlegeixRegistresPoligons(f, c.n, 1, nom, true);
                break;
            case POLIGONS_TRIATS:
            {
                const uint32_t triat = 0;
                REGISTRE_POLIGON p;
                // This reader gives a yes or no and not a block. A success is turned into a small
                // block so that the common null check below can report it.
                if (LlegeixRegistresPoligonsTriats(f, c.n, 1, &triat, 1, &p, nom, true)) r = malloc(1);
                break;
            }
            case POLIGONS_RECORREGUTS:
                if (RecorreRegistresPoligons(f, c.n, 1, nom, true, [](uint32_t, const REGISTRE_POLIGON &) {}))
                    r = malloc(1);
                break;
            case COSTATS:
                r = LlegeixPoligonsDeCadaArc(f, c.n, nom, true);
                break;
            }
            EXPECT_EQ(nullptr, r) << c.descripcio;
            free(r);
            std::string missatge = amb_nom ? Msg(msg_general::Error_lectura_s_Corromput, "x.bin")
                                           : Msg(msg_general::Error_lectura_Corromput);
            EXPECT_EQ(std::vector<std::string>{missatge}, Caixes()) << c.descripcio;
        }
        // Silent when not asked to show.
        KxGravadoraBuida();
        FITXER_PROVA f(Nom("x.bin"), "rb");
        // Only the arc cases call a reader here; for the other kinds the pointer is null from the
        // start.
        void *r =
            c.tipus == ARCS ? static_cast<void *>(LlegeixRegistresArcs(f, c.n, "x.bin", false)) : nullptr;
        EXPECT_EQ(nullptr, r);
        EXPECT_TRUE(Caixes().empty());
    }
}

TEST_F(RegistresTest, OffsetsDeLesLlistesDePoligons)
{
    REGISTRE_POLIGON p[4];
    // Entries of 5 bytes are filled up to a multiple of 8: 1 takes 8 bytes, 8 take exactly 40,
    // none take 0 and 3 take 16.
    uint32_t n_arcs[] = {1, 8, 0, 3};
    for (int i = 0; i < 4; i++)
    {
        InicialitzaRegistrePoligon(&p[i]);
        p[i].n_arcs = n_arcs[i];
    }
    // Here 0 means success and 1 failure, the reverse of the functions that write the files.
    ASSERT_EQ(0, CalculaOffsetsLlistesArcsPol(p, 4, 5));
    uint32_t base = 48 + 8 * 5 + 64 * 4;
    // The base is 48 + 40 + 256 = 344, so the offsets are 344, 352, 392 and 392. A polygon without
    // arcs gets the offset where the next list starts.
    uint32_t esperat[] = {base, base + 8, base + 48, base + 48};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(esperat[i], p[i].offset_arcs) << i;

    // Lists that would take the file past 4 GiB: refused, nothing changed.
    p[1].n_arcs = 0x33333333; // 5 bytes each: about 4.3 GB
    // 0x33333333 times 5 is 0xFFFFFFFF, which still fits in 32 bits. The sum goes over once the
    // list is filled up to 8 or its start is added.
    EXPECT_EQ(1, CalculaOffsetsLlistesArcsPol(p, 4, 5));
    EXPECT_EQ(base + 8, p[1].offset_arcs);
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Prog_compilat_sense_suport_fitx_grans)}, Caixes());
}

TEST_F(RegistresTest, FitxerDeVertexs)
{
    // The arc file of q.pol is named in the metadata file qP.rel. The backslash path must come
    // back relative to the folder of the polygon file, with the extension in lower case.
    Escriu(dir / "qP.rel",
           "[VERSIO]\r\nVersMetaDades=4\r\n[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=a\\l.ARC\r\n");
    struct
    {
        const char *nom;
        std::string esperat; // empty: null
        bool punt, nodes, poligons;
    } casos[] = {
        {"a.pnt", Nom("a.pnt"), true, false, false},
        {"a.ARC", Nom("a.ARC"), false, false, false},
        {"a.nod", Nom("a.arc"), false, true, false},
        {"b.Nod", Nom("b.arc"), false, true, false},
        {"q.pol", W(dir / "a" / "l.arc"), false, false, true},
        {"cap.pol", "", false, false, false},
        {"a.shp", "", false, false, false},
    };
    for (auto &c : casos)
    {
        std::string nom = Nom(c.nom);
        // The flags start as true, so one the function leaves unwritten shows up as an error where
        // false is expected.
        bool punt = true, nodes = true, poligons = true;
        const char *r = DonaFitxerVertexs(nom.c_str(), &punt, &nodes, &poligons);
        EXPECT_EQ(c.esperat, r ? r : "") << c.nom;
        EXPECT_EQ(c.punt, punt) << c.nom;
        EXPECT_EQ(c.nodes, nodes) << c.nom;
        EXPECT_EQ(c.poligons, poligons) << c.nom;
        if (r && (c.nodes || c.poligons))
        {
            EXPECT_NE(nom.c_str(), r);
        }
        // For points and arcs the result may be the caller's own pointer, which must not be freed.
        // A derived name is a block of its own that the caller releases.
        if (r && r != nom.c_str()) free(const_cast<char *>(r));
    }
    EXPECT_EQ(Msg(msg_general::Extensio_fitxer_incorrecta_s, Nom("a.shp")), Caixes().back());
    // The flags may be null.
    const char *r = DonaFitxerVertexs(Nom("a.pnt").c_str(), nullptr, nullptr, nullptr);
    EXPECT_NE(nullptr, r);
}

TEST_F(RegistresTest, RegistresInicialsIOrdrePerArc)
{
    REGISTRE_ARC a;
    // A fill other than zero exposes a field that the initialiser skips.
    memset(&a, 0x55, sizeof a);
    InicialitzaRegistreArc(&a);
    // The empty envelope is inside out, with a huge minimum and the opposite maximum, so the first
    // point or box taken in replaces both.
    EXPECT_EQ(VALOR_ENVOLUPANT_BUIT, a.envolupant.MinX);
    EXPECT_EQ(-VALOR_ENVOLUPANT_BUIT, a.envolupant.MaxY);
    EXPECT_EQ(0u, a.n_vertexs + a.offset_vertexs + a.node_ini + a.node_fi);
    EXPECT_EQ(0.0, a.longitud);
    REGISTRE_POLIGON p;
    memset(&p, 0x55, sizeof p);
    InicialitzaRegistrePoligon(&p);
    EXPECT_EQ(0xFFFFFFFFu, p.n_parts);
    EXPECT_EQ(0u, p.n_arcs + p.n_anells_exteriors + p.offset_arcs);
    EXPECT_EQ(0.0, p.perimetre + p.area);
    ENVOLUPANT e{1, 2, 3, 4};
    OmpleRegistrePoligon(&p, &e, 3, 1, 1, 400, 12.5, -8);
    EXPECT_EQ(2.0, p.envolupant.MaxX);
    EXPECT_EQ(400u, p.offset_arcs);
    // Source and destination overlap here, so the envelope must be read before the record is reset
    // or overwritten.
    OmpleRegistrePoligon(&p, &p.envolupant, 3, 1, 1, 400, 12.5, -8); // its own envelope
    EXPECT_EQ(4.0, p.envolupant.MaxY);

    // Arc numbers above 2^31 sort as unsigned numbers.
    ENTRADA_LLISTA_ARCS l[] = {{1, 0x80000001u}, {2, 7}, {4, 0xFFFFFFFFu}, {0, 0}, {6, 7}};
    // Compared as signed numbers, 0x80000001 and 0xFFFFFFFF would be negative and come before 0.
    qsort(l, 5, sizeof l[0], ComparaEntradesPerArc);
    uint32_t ordre[] = {0, 7, 7, 0x80000001u, 0xFFFFFFFFu};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(ordre[i], l[i].arc);
    // The two entries for arc 7 have different flags, 2 and 6, and still compare equal: the flags
    // take no part in the order.
    EXPECT_EQ(0, ComparaEntradesPerArc(&l[1], &l[2]));
}
