// The arc lists of a polygon file as one array of links: written after the polygon records,
// read back and completed so that every arc has exactly two links.
#include "topogen/topogen_fixture.h"

#include "general/memory_blocks.h"
#include "general/message_format.h"
#include "topo/pol_arc.h"
#include "topo/polygon_building.h"
#include "vector/topology_records.h"

#include <cstring>
#include <unistd.h>

using namespace kxtopogen;

namespace
{
class PolArcTest : public GeneracioTest
{
  protected:
    // Polygons given by their lists of {flag, arc}; offsets laid out from byte 48 + 64 n.
    std::vector<REGISTRE_POLIGON>
    Poligons(const std::vector<std::vector<std::pair<uint8_t, uint32_t>>> &llistes)
    {
        std::vector<REGISTRE_POLIGON> p(llistes.size());
        uint32_t offset = 48 + 64 * static_cast<uint32_t>(llistes.size());
        for (size_t i = 0; i < llistes.size(); i++)
        {
            InicialitzaRegistrePoligon(&p[i]);
            p[i].n_arcs = static_cast<uint32_t>(llistes[i].size());
            p[i].offset_arcs = offset;
            offset += (5 * p[i].n_arcs + 7) / 8 * 8;
        }
        return p;
    }

    std::vector<ENLLAC_POL_ARC>
    Enllacos(const std::vector<std::vector<std::pair<uint8_t, uint32_t>>> &llistes)
    {
        std::vector<ENLLAC_POL_ARC> e;
        for (size_t p = 0; p < llistes.size(); p++)
            for (size_t k = 0; k < llistes[p].size(); k++)
                e.push_back({llistes[p][k].second, llistes[p][k].first, static_cast<uint32_t>(p),
                             static_cast<uint32_t>(k), 0});
        return e;
    }

    // Writes 48 bytes of header room, the records and the lists; the file, open for reading.
    FILE *Escriu(const std::vector<REGISTRE_POLIGON> &p, const std::vector<ENLLAC_POL_ARC> &e)
    {
        std::string nom = (dir / "p.pol").string();
        FILE *f = fopen(nom.c_str(), "w+b");
        static const uint8_t zeros[48] = {};
        fwrite(zeros, 1, 48, f);
        EXPECT_EQ(EscriuPoligonsILlistesArcs(f, e.data(), p.data(), static_cast<uint32_t>(p.size())), 0);
        fflush(f);
        return f;
    }
};

TEST_F(PolArcTest, RoundTripWithPadding)
{
    // Lists of 1, 3 and 8 entries (3, 1 and 0 padding bytes) and an empty polygon between them.
    std::vector<std::vector<std::pair<uint8_t, uint32_t>>> l = {
        {{0x02, 0}},
        {},
        {{0x01, 1}, {0x05, 2}, {0x03, 0}},
        {{0x01, 3}, {0x01, 4}, {0x01, 5}, {0x01, 6}, {0x01, 7}, {0x01, 8}, {0x05, 1}, {0x03, 2}},
        {{0x06, 3}, {0x04, 4}, {0x04, 5}, {0x04, 6}, {0x04, 7}, {0x02, 8}},
    };
    auto p = Poligons(l);
    auto e = Enllacos(l);
    FILE *f = Escriu(p, e);
    std::string bytes = KxLlegeixFitxerProva(dir / "p.pol");
    size_t llistes = 48 + 64 * p.size();
    EXPECT_EQ(bytes.size(), llistes + 8 + 16 + 40 + 32);
    EXPECT_EQ(bytes.substr(llistes + 5, 3), std::string(3, '\0'));
    EXPECT_EQ(bytes.substr(llistes + 8 + 15, 1), std::string(1, '\0'));
    EXPECT_EQ(bytes[llistes + 8], '\x01');

    ENLLAC_POL_ARC *r = Llegeix_pol_arc(f, p.data(), static_cast<uint32_t>(p.size()), 9, 0);
    ASSERT_NE(r, nullptr);
    for (size_t i = 0; i < e.size(); i++)
    {
        EXPECT_EQ(r[i].arc, e[i].arc) << i;
        EXPECT_EQ(r[i].indicador, e[i].indicador) << i;
        EXPECT_EQ(r[i].poligon, e[i].poligon) << i;
        EXPECT_EQ(r[i].posicio, e[i].posicio) << i;
    }
    EXPECT_EQ(e.size(), 18u);
    AlliberaGlobal(r);
    fclose(f);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(PolArcTest, CompletionAndItsFormatErrors)
{
    std::vector<std::vector<std::pair<uint8_t, uint32_t>>> l = {{{0x02, 0}}, {{0x03, 0}}};
    auto p = Poligons(l);
    FILE *f = Escriu(p, Enllacos(l));
    // Arcs 1 and 2 in no list: two links without polygon each, after those read.
    ENLLAC_POL_ARC *r = Llegeix_pol_arc_Heap(f, p.data(), 2, 3, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[2].arc, 1u);
    EXPECT_EQ(r[3].arc, 1u);
    EXPECT_EQ(r[5].arc, 2u);
    EXPECT_EQ(r[5].poligon, SENSE_POLIGON);
    free(r);
    // Partial: the rest left without polygon, arc 0.
    r = Llegeix_pol_arc(f, p.data(), 2, 3, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[4].poligon, SENSE_POLIGON);
    EXPECT_EQ(r[4].arc, 0u);
    AlliberaGlobal(r);
    fclose(f);

    auto error = [](const char *codi, const char *funcio)
    {
        return FormataMissatge(msg_general::FormatIncorrecte_s, ".pol") + "\n" +
               FormataMissatge(msg_general::Error_intern_s_s, codi, funcio);
    };
    struct CAS
    {
        std::vector<std::vector<std::pair<uint8_t, uint32_t>>> l;
        uint32_t n_arcs;
        std::string caixa;
    } casos[] = {
        {{{{0, 0}, {0, 0}, {0, 0}}}, 1, error("1, ", "Llegeix_pol_arc")},
        {{{{0, 0}, {0, 1}}, {{0, 0}}}, 2, error("2, ", "ReompleLaRestaDePolArc")},
        {{{{0, 0}, {0, 0}}, {{0, 0}}}, 2, error("4, ", "ReompleLaRestaDePolArc")},
        {{{{0, 1}}}, 2, error("2, ", "ReompleLaRestaDePolArc")},
        // Arcs 0 and 1 in no list, arc 2 named four times: the surplus is found at arc 0, before
        // the links added for the missing arcs overflow the array.
        {{{{0, 2}, {0, 2}, {0, 2}, {0, 2}}}, 3, error("4, ", "ReompleLaRestaDePolArc")},
        // Arc 0 in no list, arc 1 named once and arc 2 twice: the lone link is found at arc 1.
        {{{{0, 1}, {0, 2}}, {{0, 2}}}, 3, error("2, ", "ReompleLaRestaDePolArc")},
        {{{{0, 5}}}, 2, FormataMissatge(msg_general::Error_lectura_Corromput)},
        {{{{0, 1000000}}}, 10, FormataMissatge(msg_general::Error_lectura_Corromput)},
    };
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        auto q = Poligons(c.l);
        FILE *g = Escriu(q, Enllacos(c.l));
        size_t blocs = KxNombreBlocsGlobals();
        EXPECT_EQ(Llegeix_pol_arc(g, q.data(), static_cast<uint32_t>(q.size()), c.n_arcs, 0), nullptr);
        EXPECT_EQ(KxNombreBlocsGlobals(), blocs);
        // The reader into the sides of polygon building fails as the links' reader does.
        std::vector<COSTAT_ARC> costats(2 * c.n_arcs);
        EXPECT_EQ(Llegeix_pol_arc_Costats(g, q.data(), static_cast<uint32_t>(q.size()), c.n_arcs, 0,
                                          costats.data()),
                  1);
        ASSERT_EQ(Caixes().size(), 2u);
        EXPECT_EQ(Caixes()[0], c.caixa);
        EXPECT_EQ(Caixes()[1], c.caixa);
        fclose(g);
    }
}

// The sides of polygon building read straight from the lists hold what the links hold: arc, flag
// byte and polygon (-1 for none), completed or not, also where the lists span several windows of
// the file and where the file ends inside a list.
TEST_F(PolArcTest, SidesReadAsTheLinks)
{
    // Two polygons naming 70,000 arcs each (350,000 bytes of lists for each), then a short one
    // naming two of the three arcs left: arc 70,002 is completed without polygon.
    const uint32_t n = 70000, n_arcs = n + 3;
    std::vector<std::vector<std::pair<uint8_t, uint32_t>>> l(3);
    for (uint32_t a = 0; a < n; a++)
    {
        l[0].push_back({static_cast<uint8_t>(a & 7), a});
        l[1].push_back({static_cast<uint8_t>(0x80 | (a & 3)), n - 1 - a});
    }
    l[2] = {{0x02, n}, {0x01, n + 1}, {0x03, n}, {0x04, n + 1}};
    auto p = Poligons(l);
    FILE *f = Escriu(p, Enllacos(l));
    for (uint8_t sense_completar : {0, 1})
    {
        ENLLAC_POL_ARC *e = Llegeix_pol_arc_Heap(f, p.data(), 3, n_arcs, sense_completar);
        ASSERT_NE(e, nullptr);
        std::vector<COSTAT_ARC> c(2 * n_arcs, COSTAT_ARC{9, 9, 9});
        ASSERT_EQ(Llegeix_pol_arc_Costats(f, p.data(), 3, n_arcs, sense_completar, c.data()), 0);
        for (uint32_t k = 0; k < 2 * n_arcs; k++)
        {
            ASSERT_EQ(c[k].arc, e[k].arc) << k;
            ASSERT_EQ(c[k].indicadors, e[k].indicador) << k;
            ASSERT_EQ(c[k].poligon, static_cast<int32_t>(e[k].poligon)) << k;
        }
        EXPECT_EQ(c[2 * n_arcs - 1].poligon, -1);
        EXPECT_EQ(c[2 * n_arcs - 1].arc, sense_completar ? 0u : n + 2);
        free(e);
    }
    EXPECT_TRUE(Caixes().empty());

    // The file cut inside the second list: the first entry past its end is a damaged file.
    fflush(f);
    ASSERT_EQ(ftruncate(fileno(f), static_cast<off_t>(p[1].offset_arcs + 5 * 1000 + 2)), 0);
    std::vector<COSTAT_ARC> c(2 * n_arcs);
    EXPECT_EQ(Llegeix_pol_arc_Costats(f, p.data(), 3, n_arcs, 0, c.data()), 1);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0], FormataMissatge(msg_general::Error_lectura_Corromput));
    fclose(f);
}
} // namespace
