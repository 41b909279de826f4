// Writing arc and polygon files: both roads reproduce the independent generator's files, the
// finishing move, list padding, the 4 GiB bound, write failures, lengths and areas checked with
// shapely, and the memory of a topology being built.
#include "vector/topology_writing.h"

#include "general/memory_blocks.h"
#include "vector_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>

using namespace kxvect;

namespace
{
struct Allibera
{
    void operator()(void *p) const { free(p); }
};
template <typename T> using Taula = std::unique_ptr<T, Allibera>;

typedef std::vector<PUNT_2D> LINIA;

// What the caller must decide about an arc; the length, envelope and offset are worked out while
// it is written.
struct ARC_CAPA
{
    LINIA vertexs;
    uint32_t node_ini, node_fi;
};

// A closed ring, counter-clockwise, whose first vertex is repeated at the end: 5 vertices, length
// 40 and area 100.
const LINIA QUADRAT = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};

class EscripturaTest : public VectorTest
{
  protected:
    void SetUp() override
    {
        VectorTest::SetUp();
        ASSERT_TRUE(GeneraFixtures());
    }

    // An arc file of the arcs: reserved space (vertices in place), or vertices first from 0.
    std::vector<REGISTRE_ARC> EscriuArcs(const char *nom, const std::vector<ARC_CAPA> &capa, bool reservat,
                                         REGISTRE_POLIGON *poligon = nullptr)
    {
        uint32_t n = static_cast<uint32_t>(capa.size());
        // With reserved space the vertices go straight to their final place, behind the header and
        // 56 bytes for each arc. Otherwise they start at 0 and the close has to move them.
        uint32_t base = reservat ? 48 + 56 * n : 0;
        std::string fitxer = Nom(nom);
        FILE *f = nullptr;
        EXPECT_EQ(1, ObreNouFitxerTopologic(&f, fitxer.c_str(), base));
        std::vector<REGISTRE_ARC> arcs(n);
        ENVOLUPANT env;
        InicialitzaEnvolupantBuit(&env);
        // This follows the place of the next vertex in the file, so each arc's offset is known
        // before its vertices are written. It must grow by exactly what was written.
        uint32_t posicio = base;
        for (uint32_t i = 0; i < n; i++)
        {
            REGISTRE_ARC &a = arcs[i];
            InicialitzaRegistreArc(&a);
            const LINIA &v = capa[i].vertexs;
            // The record must have its vertex count before the envelope and the vertices below,
            // which are sized by it.
            a.n_vertexs = static_cast<uint32_t>(v.size());
            a.offset_vertexs = posicio;
            a.node_ini = capa[i].node_ini;
            a.node_fi = capa[i].node_fi;
            EXPECT_EQ(0, CalculaEnvolupantVertexs(v.data(), a.n_vertexs, &a.envolupant));
            EXPECT_EQ(1, EscriuVertexs(f, v.data(), a.n_vertexs));
            // Each call adds one segment, from vertex j - 1 to vertex j, to the length of the arc.
            // The polygon may be null when just the length is wanted.
            for (size_t j = 1; j < v.size(); j++)
                AcumulaLongitudIArea(poligon, &a, &v[j - 1], &v[j]);
            AmpliaEnvolupantCapaAmbArc(&env, &a.envolupant);
            // A vertex is two doubles, 16 bytes.
            posicio += 16 * a.n_vertexs;
        }
        // When nothing was reserved, the close moves the vertices behind the records and corrects
        // the offsets in this same array. The vector returned to the caller therefore holds the
        // final offsets in both cases.
        EXPECT_EQ(1, TancaFitxerArcs(f, arcs.data(), fitxer.c_str(), reservat ? ".arc" : nullptr, 0, n, 0,
                                     &env, reservat));
        // Closing the topology completes the contents of the file but leaves the stream open, so
        // the caller still has to close it.
        EXPECT_EQ(0, fclose(f));
        return arcs;
    }

    // The "sq" polygon file: the universal polygon and the square, their lists first from 0 or in
    // reserved space.
    void EscriuPoligonsQuadrat(const char *nom, bool reservat)
    {
        std::string fitxer = Nom(nom);
        REGISTRE_POLIGON p[2];
        InicialitzaRegistrePoligon(&p[0]);
        InicialitzaRegistrePoligon(&p[1]);
        REGISTRE_ARC arc;
        InicialitzaRegistreArc(&arc);
        // The four sides give the arc a length of 40 and leave the signed sum for the area in
        // polygon 1.
        for (size_t j = 1; j < QUADRAT.size(); j++)
            AcumulaLongitudIArea(&p[1], &arc, &QUADRAT[j - 1], &QUADRAT[j]);
        ASSERT_EQ(-200.0, p[1].area); // twice the signed area, counter-clockwise
        ENVOLUPANT env;
        CalculaEnvolupantVertexs(QUADRAT.data(), 5, &env);
        // The universal polygon shares the arc, the envelope, the perimeter and the area of the
        // square, but has no outer ring and 0xFFFFFFFF as its number of parts. The stored area is
        // positive: |-200| / 2 = 100.
        OmpleRegistrePoligon(&p[0], &env, 1, 0xFFFFFFFF, 0, 0, arc.longitud, std::fabs(p[1].area) / 2);
        OmpleRegistrePoligon(&p[1], &env, 1, 1, 1, 0, arc.longitud, std::fabs(p[1].area) / 2);
        // Both polygons use arc 0: the universal one runs along it backwards, and the square takes
        // it as its outer ring.
        ENTRADA_LLISTA_ARCS llistes[2] = {{ARC_TANCA_ANELL | ARC_INVERTIT, 0},
                                          {ARC_ANELL_EXTERIOR | ARC_TANCA_ANELL, 0}};
        uint32_t costats[2] = {0, 1};
        // The lists start at 184: the header, 8 bytes of table for one arc, and two polygon
        // records of 64 bytes.
        uint32_t base = 48 + 8 + 128;
        FILE *f;
        ASSERT_EQ(1, ObreNouFitxerTopologic(&f, fitxer.c_str(), reservat ? base : 0));
        if (reservat)
        {
            // With reserved space the final offsets can be worked out beforehand, 184 and 192,
            // because the number of arcs in each polygon is already set.
            ASSERT_EQ(0, CalculaOffsetsLlistesArcsPol(p, 2, 1));
        }
        uint32_t mida = 0;
        for (int i = 0; i < 2; i++)
        {
            // Without reserved space the offset is the size of the lists so far, 0 and then 8,
            // counted from the start of the lists; the close makes it absolute.
            if (!reservat) p[i].offset_arcs = mida;
            ASSERT_EQ(1, EscriuEntradaLlistaArcsPol(f, &llistes[i], fitxer.c_str(), nullptr));
            // The entry takes 5 bytes and this adds 3 zero bytes and advances the size by 8. It
            // must follow the last entry of each polygon, or the next list would start at the
            // wrong place.
            ASSERT_EQ(1, CompletaLlistaArcsPol(f, fitxer.c_str(), nullptr, 1, &mida));
        }
        EXPECT_EQ(16u, mida);
        // The first of the last two flags includes polygon 0 in the correction of the offsets; the
        // second tells whether the lists are already in place.
        ASSERT_EQ(
            1, TancaFitxerPoligons(f, p, costats, fitxer.c_str(), nullptr, 0, 2, 1, 0, &env, true, reservat));
        ASSERT_EQ(0, fclose(f));
    }

    std::vector<REGISTRE_ARC> LlegeixArcs(const char *nom, uint32_t n)
    {
        FITXER_PROVA f(Nom(nom), "rb");
        // The block from the reader is copied into a vector and released on return. A failed read
        // gives an empty vector, so callers check the size before they index it.
        Taula<REGISTRE_ARC> a(LlegeixRegistresArcs(f, n, nom, true));
        return a ? std::vector<REGISTRE_ARC>(a.get(), a.get() + n) : std::vector<REGISTRE_ARC>();
    }
};

// Three arcs that meet at node 1, at (5,5). The first two alone form the l2 layer, and the third
// has 3 vertices, so the arcs differ in size.
const std::vector<ARC_CAPA> Y3 = {
    {{{0, 0}, {5, 5}}, 0, 1}, {{{5, 5}, {10, 0}}, 1, 2}, {{{5, 5}, {5, 7}, {5, 10}}, 1, 3}};
} // namespace

TEST_F(EscripturaTest, CapesComElGenerador)
{
    // The second pass writes over the files of the first, so both ways of writing must give the
    // same bytes as the reference.
    for (bool reservat : {true, false})
    {
        EscriuArcs("sq.arc", {{QUADRAT, 0, 0}}, reservat);
        EXPECT_EQ(Fixture("sq.arc"), Llegeix(dir / "sq.arc")) << reservat;
        EscriuPoligonsQuadrat("sq.pol", reservat);
        EXPECT_EQ(Fixture("sq.pol"), Llegeix(dir / "sq.pol")) << reservat;
        EscriuArcs("y3.arc", Y3, reservat);
        EXPECT_EQ(Fixture("y3.arc"), Llegeix(dir / "y3.arc")) << reservat;
        EscriuArcs("l2.arc", {Y3[0], Y3[1]}, reservat);
        EXPECT_EQ(Fixture("l2.arc"), Llegeix(dir / "l2.arc")) << reservat;
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(EscripturaTest, DadesMogudesDarreraElsRegistres)
{
    // Two arcs written vertices first from 0: the relative offset 32 becomes 48 + 112 + 32.
    std::vector<REGISTRE_ARC> escrits = EscriuArcs("dos.arc", {Y3[0], Y3[1]}, false);
    // The two records end at 48 + 112 = 160, which is where the first arc's offset 0 must be
    // moved.
    EXPECT_EQ(160u, escrits[0].offset_vertexs);
    EXPECT_EQ(192u, escrits[1].offset_vertexs);
    std::vector<REGISTRE_ARC> llegits = LlegeixArcs("dos.arc", 2);
    ASSERT_EQ(2u, llegits.size());
    EXPECT_EQ(192u, llegits[1].offset_vertexs);
    // These bytes are also the model for the file closed by blocks below.
    std::string b = Llegeix(dir / "dos.arc");
    double x;
    // The second arc starts at (5,5), so the double at 192 shows that the vertices themselves
    // moved and not just the offsets that point to them.
    memcpy(&x, b.data() + 192, 8);
    EXPECT_EQ(5.0, x);

    // The same file closed with its records asked for a block at a time: the offsets have moved
    // through `offset` before the first is asked for; a block that cannot be made fails the close.
    for (bool falla : {false, true})
    {
        std::string nom = Nom("blocs.arc");
        FILE *f;
        ASSERT_EQ(1, ObreNouFitxerTopologic(&f, nom.c_str(), 0));
        ASSERT_EQ(1, EscriuVertexs(f, Y3[0].vertexs.data(), 2));
        ASSERT_EQ(1, EscriuVertexs(f, Y3[1].vertexs.data(), 2));
        // The offsets are kept apart from the records here: the first arc has 2 vertices, 32
        // bytes, so the second starts at 32.
        uint32_t offsets[2] = {0, 32};
        ENVOLUPANT env;
        InicialitzaEnvolupantBuit(&env);
        // The layer envelope goes into the file as well, so it must be rebuilt from the same arcs
        // for the bytes to match.
        for (const REGISTRE_ARC &a : escrits)
            AmpliaEnvolupantCapaAmbArc(&env, &a.envolupant);
        std::vector<uint32_t> vistos;
        // The first function returns a reference, which lets the close correct the offsets in the
        // caller's own storage. The second is then asked to fill m records starting at a given
        // arc, and its false return stops the close.
        const int r = TancaFitxerArcsPerBlocs(
            f, nom.c_str(), nullptr, 0, 2, 0, &env, [&](uint32_t i) -> uint32_t & { return offsets[i]; },
            [&](uint32_t primer, uint32_t m, REGISTRE_ARC *bloc)
            {
                for (uint32_t j = 0; j < m; j++)
                {
                    vistos.push_back(offsets[primer + j]);
                    // These records come from the finished file and already hold 160 and 192. What
                    // proves that the offsets were moved in time is the list of values seen in the
                    // line above.
                    bloc[j] = escrits[primer + j];
                }
                return !falla;
            });
        fclose(f);
        // The values are noted before the callback returns, so they are the same whether or not it
        // reports a failure.
        EXPECT_EQ((std::vector<uint32_t>{160, 192}), vistos) << falla;
        if (falla)
            EXPECT_EQ(0, r);
        else
        {
            EXPECT_EQ(1, r);
            EXPECT_EQ(b, Llegeix(dir / "blocs.arc"));
        }
    }

    // Vertex data longer than the records it moves behind: the move overlaps itself.
    LINIA llarga;
    // The 3000 vertices take 48000 bytes and move by just 160, so most of the destination lies
    // over data not yet moved. Copying forwards from the start would overwrite vertices before
    // they were read.
    for (int i = 0; i < 3000; i++)
        llarga.push_back({i * 0.5, std::sin(i * 0.01) * 100});
    EscriuArcs("llarga1.arc", {{llarga, 0, 1}, Y3[2]}, true);
    EscriuArcs("llarga2.arc", {{llarga, 0, 1}, Y3[2]}, false);
    // The count 3003 is the long arc plus the 3 vertices of the short one.
    EXPECT_EQ(48u + 112 + 16 * 3003, fs::file_size(dir / "llarga2.arc"));
    EXPECT_EQ(Llegeix(dir / "llarga1.arc"), Llegeix(dir / "llarga2.arc"));

    // Space reserved too large: the vertices move down and the file shrinks.
    std::string fitxer = Nom("llarg.arc");
    FILE *f;
    ASSERT_EQ(1, ObreNouFitxerTopologic(&f, fitxer.c_str(), 1000));
    REGISTRE_ARC a;
    InicialitzaRegistreArc(&a);
    a.n_vertexs = 5;
    // The offset is absolute here, counted with the 1000 reserved bytes.
    a.offset_vertexs = 1000;
    ASSERT_EQ(1, EscriuVertexs(f, QUADRAT.data(), 5));
    ENVOLUPANT env{0, 10, 0, 10};
    a.envolupant = env;
    a.longitud = 40;
    // The same 1000 tells the close where the vertices start now. One record needs 104 bytes, so
    // they move down by 896 and the offset becomes 104.
    ASSERT_EQ(1, TancaFitxerArcs(f, &a, fitxer.c_str(), nullptr, 1000, 1, 0, &env, false));
    fclose(f);
    EXPECT_EQ(104u, a.offset_vertexs);
    // Equality with the reference also proves that the file was cut: 1080 bytes before the close
    // and 184 after it.
    EXPECT_EQ(Fixture("sq.arc"), Llegeix(dir / "llarg.arc"));
}

TEST_F(EscripturaTest, PoligonZeroSenseIncloure)
{
    std::string fitxer = Nom("p.pol");
    REGISTRE_POLIGON p[3];
    // Two polygon numbers for each of the 2 arcs.
    uint32_t costats[4] = {1, 2, 2, 0};
    for (auto &r : p)
        InicialitzaRegistrePoligon(&r);
    p[0].offset_arcs = 777; // the universal polygon's offset as the caller gives it
    FILE *f;
    ASSERT_EQ(1, ObreNouFitxerTopologic(&f, fitxer.c_str(), 0));
    uint32_t mida = 0;
    for (int i = 1; i < 3; i++)
    {
        // The offsets count from the start of the lists, so polygon 1 gets 0 and polygon 2 gets
        // 16.
        p[i].offset_arcs = mida;
        // Polygon 1 has 3 arcs and polygon 2 has 4, two lengths that need different filling.
        p[i].n_arcs = static_cast<uint32_t>(i + 2);
        for (uint32_t e = 0; e < p[i].n_arcs; e++)
        {
            // Only the last entry of each list closes the ring.
            ENTRADA_LLISTA_ARCS entrada{static_cast<uint8_t>(e + 1 == p[i].n_arcs ? ARC_TANCA_ANELL : 0), e};
            ASSERT_EQ(1, EscriuEntradaLlistaArcsPol(f, &entrada, fitxer.c_str(), nullptr));
        }
        ASSERT_EQ(1, CompletaLlistaArcsPol(f, fitxer.c_str(), nullptr, p[i].n_arcs, &mida));
    }
    EXPECT_EQ(16u + 24u, mida); // 15 + 1, 20 + 4
    ENVOLUPANT env{0, 1, 0, 1};
    // With polygon 0 left out, its offset must pass through untouched while those of polygons 1
    // and 2 move. The value 0x49 is given for the indicators of the header, to be read back below.
    ASSERT_EQ(1,
              TancaFitxerPoligons(f, p, costats, fitxer.c_str(), ".pol", 0, 3, 2, 0x49, &env, false, false));
    fclose(f);
    FITXER_PROVA l(fitxer, "rb");
    CAPCALERA_VECTOR c;
    ASSERT_EQ(0, LlegeixCapcaleraVector(l, "pol", &c));
    EXPECT_EQ(0x49, c.indicadors);
    EXPECT_EQ(3u, c.n_elements);
    Taula<uint32_t> t(LlegeixPoligonsDeCadaArc(l, 2, nullptr, true));
    ASSERT_TRUE(t);
    // The last of the four numbers shows that the table was written to its end.
    EXPECT_EQ(0u, t.get()[3]);
    p[0].n_arcs = 0;
    // The offset 777 lies beyond the 296 bytes of the file, yet the read succeeds because polygon
    // 0 has no arcs and so no list to check.
    Taula<REGISTRE_POLIGON> r(LlegeixRegistresPoligons(l, 3, 2, nullptr, true));
    ASSERT_TRUE(r);
    // The header, 16 bytes of arc table and three records of 64 bytes give 256, so the lists of
    // polygons 1 and 2 start at 256 and 272.
    uint32_t base = 48 + 16 + 192;
    EXPECT_EQ(777u, r.get()[0].offset_arcs);
    EXPECT_EQ(base, r.get()[1].offset_arcs);
    EXPECT_EQ(base + 16, r.get()[2].offset_arcs);
    std::string b = Llegeix(dir / "p.pol");
    ASSERT_EQ(base + 40, b.size());
    EXPECT_EQ(std::string(1, '\0'), b.substr(base + 15, 1)); // 3 entries: one zero byte
    EXPECT_EQ(std::string(4, '\0'), b.substr(base + 16 + 20));
}

TEST_F(EscripturaTest, CompletarLlistesSenseFitxer)
{
    struct
    {
        uint32_t abans, entrades, despres;
    } casos[] = {{0, 3, 16}, {0, 8, 40}, {0, 1, 8}, {8, 2, 24}, {16, 0, 16}, {40, 16, 120}};
    for (auto &c : casos)
    {
        // Without a file only the size is worked out, and nothing is written. From 8, two entries
        // take 10 bytes, filled up to 16, which gives 24; from 40, sixteen take exactly 80, which
        // gives 120; no entries leave the size as it was.
        uint32_t mida = c.abans;
        EXPECT_EQ(1, CompletaLlistaArcsPol(nullptr, nullptr, nullptr, c.entrades, &mida));
        EXPECT_EQ(c.despres, mida);
    }
    uint32_t mida = 0xFFFFFFF0u;
    // Four entries take 20 bytes, filled up to 24, and 0xFFFFFFF0 has just 16 left below 4 GiB.
    // The size must keep its old value when the call fails.
    EXPECT_EQ(0, CompletaLlistaArcsPol(nullptr, nullptr, nullptr, 4, &mida));
    EXPECT_EQ(0xFFFFFFF0u, mida);
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Prog_compilat_sense_suport_fitx_grans)}, Caixes());
}

TEST_F(EscripturaTest, QuatreGigaoctetsIErrorsDEscriptura)
{
    std::string gran = Msg(msg_general::Prog_compilat_sense_suport_fitx_grans);
    std::string fitxer = Nom("g.arc");
    FILE *f;
    ASSERT_EQ(1, ObreNouFitxerTopologic(&f, fitxer.c_str(), 0));
    // Moving the position writes nothing, so the limit can be tested without a file of 4 GiB. Only
    // 8 bytes are left here and a vertex needs 16.
    ASSERT_EQ(0, fseeko(f, 0xFFFFFFF8ll, SEEK_SET));
    ENVOLUPANT env;
    InicialitzaEnvolupantBuit(&env);
    EXPECT_EQ(0, EscriuVertexs(f, QUADRAT.data(), 1));
    EXPECT_EQ(0, EscriuVertexEnvolupant(f, &QUADRAT[1], fitxer.c_str(), nullptr, &env));
    EXPECT_EQ(VALOR_ENVOLUPANT_BUIT, env.MinX); // untouched
    ENTRADA_LLISTA_ARCS e{2, 7};
    // An entry takes 5 bytes and 4 are left.
    ASSERT_EQ(0, fseeko(f, 0xFFFFFFFCll, SEEK_SET));
    EXPECT_EQ(0, EscriuEntradaLlistaArcsPol(f, &e, fitxer.c_str(), nullptr));
    EXPECT_EQ(std::vector<std::string>(3, gran), Caixes());
    fclose(f);
    // The three refusals came before any byte was written; even a partial write at that position
    // would have made the file huge.
    EXPECT_EQ(0u, fs::file_size(dir / "g.arc"));

    // Finishing data whose offsets would pass 4 GiB behind the records: nothing changes.
    KxGravadoraBuida();
    ASSERT_EQ(1, ObreNouFitxerTopologic(&f, fitxer.c_str(), 0));
    ASSERT_EQ(1, EscriuVertexs(f, QUADRAT.data(), 5));
    REGISTRE_ARC a[2];
    InicialitzaRegistreArc(&a[0]);
    InicialitzaRegistreArc(&a[1]);
    a[0].n_vertexs = 5;
    a[1].offset_vertexs = 0xFFFFFF90u; // relative, beyond what the format can point at once moved
    // The vertices would move by 48 + 112 = 160, and 0xFFFFFF90 is only 112 below 4 GiB. The sum
    // has to be checked for both arcs before either offset is corrected, or the first would
    // already hold 160 when the second fails.
    EXPECT_EQ(0, TancaFitxerArcs(f, a, fitxer.c_str(), nullptr, 0, 2, 0, &env, false));
    EXPECT_EQ(std::vector<std::string>{gran}, Caixes());
    EXPECT_EQ(0u, a[0].offset_vertexs);
    fclose(f);
    // Just the 5 vertices of 16 bytes are in the file: neither the header nor the records were
    // written.
    EXPECT_EQ(80u, fs::file_size(dir / "g.arc"));

    // A stream that cannot be written: message 40 with the name and extension, else 24.
    Escriu(dir / "r.arc", "x");
    // A stream opened only for reading makes each write fail without needing a full disk.
    FITXER_PROVA r(Nom("r.arc"), "rb");
    KxGravadoraBuida();
    // The message joins the name and the extension, "r" and ".arc"; with a null extension, as in
    // the next call, the name stands alone.
    EXPECT_EQ(0, EscriuVertexEnvolupant(r, &QUADRAT[0], Nom("r").c_str(), ".arc", &env));
    EXPECT_EQ(0, EscriuEntradaLlistaArcsPol(r, &e, Nom("r").c_str(), nullptr));
    EXPECT_EQ(0, EscriuVertexs(r, QUADRAT.data(), 2));
    uint32_t mida = 0;
    // One entry needs 3 zero bytes of filling, so there is something to write and the failure can
    // show.
    EXPECT_EQ(0, CompletaLlistaArcsPol(r, nullptr, nullptr, 1, &mida));
    std::vector<std::string> esperat = {Msg(msg_general::Error_escriptura_s_Disc_ple, Nom("r.arc")),
                                        Msg(msg_general::Error_escriptura_s_Disc_ple, Nom("r")),
                                        Msg(msg_general::Error_escriptura_Disc_ple),
                                        Msg(msg_general::Error_escriptura_Disc_ple)};
    EXPECT_EQ(esperat, Caixes());
    KxGravadoraBuida();
    // Even with no arcs there is a header to write, so the close fails. Without a name the
    // extension is not used and the message is the general one.
    EXPECT_EQ(0, TancaFitxerArcs(r, a, nullptr, ".arc", 0, 0, 0, &env, true));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Error_escriptura_Disc_ple)}, Caixes());

    // A file that cannot be created.
    KxGravadoraBuida();
    std::string cap = W(dir / "no" / "x.arc");
    EXPECT_EQ(0, ObreNouFitxerTopologic2(&f, cap.c_str(), 100));
    // On failure the caller's pointer is set to null, so the stream from the earlier blocks is not
    // left in it.
    EXPECT_EQ(nullptr, f);
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::No_puc_crear_s, cap)}, Caixes());
}

TEST_F(EscripturaTest, LongitudsIArees)
{
    // Random star-shaped rings, half of them clockwise, written as arcs with their polygons.
    std::mt19937 gen(4242);
    // The generator has a fixed seed, so a failure can be reproduced with the same library.
    std::uniform_real_distribution<double> u(0, 1);
    const int N = 60;
    std::vector<ARC_CAPA> capa;
    std::vector<REGISTRE_POLIGON> poligons(N);
    std::ostringstream text;
    // With 17 significant digits a double can be read back exactly, so shapely measures the same
    // coordinates that are written to the arc file.
    text.precision(17);
    for (int i = 0; i < N; i++)
    {
        // The number of vertices goes from 3 to 42, before the closing one is added.
        int n = 3 + static_cast<int>(u(gen) * 40);
        std::vector<double> angles(static_cast<size_t>(n));
        for (double &a : angles)
            a = u(gen) * 2 * M_PI;
        // Taking the angles in ascending order goes counter-clockwise round the centre; the odd
        // rings are reversed further down.
        std::sort(angles.begin(), angles.end());
        // The coordinates run into the millions while the radii stay between 10 and 1010, so the
        // area sums have to cope with large, nearly equal products.
        double cx = (u(gen) - 0.5) * 1e6, cy = u(gen) * 5e6;
        LINIA anell;
        for (double a : angles)
        {
            double r = 10 + u(gen) * 1000;
            anell.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        if (i % 2) std::reverse(anell.begin(), anell.end());
        // The ring is closed after the reversal, so that the repeated vertex is the one that now
        // comes first.
        anell.push_back(anell[0]);
        capa.push_back({anell, 0, 0});
        for (const PUNT_2D &p : anell)
            text << p.x << " " << p.y << " ";
        text << "\n";
    }
    // The arcs in one file, each arc's area in its own polygon record.
    std::string fitxer = Nom("anells.arc");
    FILE *f;
    // The space for the 60 records is reserved, 48 + 3360 = 3408 bytes, so the vertices are
    // written in place and the close has nothing to move.
    ASSERT_EQ(1, ObreNouFitxerTopologic(&f, fitxer.c_str(), 48 + 56 * N));
    std::vector<REGISTRE_ARC> arcs(N);
    uint32_t posicio = 48 + 56 * N;
    ENVOLUPANT env;
    InicialitzaEnvolupantBuit(&env);
    for (int i = 0; i < N; i++)
    {
        InicialitzaRegistreArc(&arcs[i]);
        InicialitzaRegistrePoligon(&poligons[i]);
        const LINIA &v = capa[i].vertexs;
        arcs[i].n_vertexs = static_cast<uint32_t>(v.size());
        arcs[i].offset_vertexs = posicio;
        // The variant tested here takes the coordinates in two separate arrays. It receives only
        // the address of the end of each segment and finds the start one position before, so the
        // values must lie one after another and the loop starts at 1.
        std::vector<double> x, y;
        for (const PUNT_2D &p : v)
        {
            // This writes one vertex and widens the arc's envelope in the same step, where the
            // other helper needs a separate pass over the vertices.
            ASSERT_EQ(1, EscriuVertexEnvolupant(f, &p, fitxer.c_str(), nullptr, &arcs[i].envolupant));
            x.push_back(p.x);
            y.push_back(p.y);
        }
        for (size_t j = 1; j < v.size(); j++)
            AcumulaLongitudIAreaXY(&poligons[i], &arcs[i], &x[j], &y[j]);
        posicio += 16 * arcs[i].n_vertexs;
        AmpliaEnvolupantCapaAmbArc(&env, &arcs[i].envolupant);
    }
    ASSERT_EQ(1, TancaFitxerArcs(f, arcs.data(), fitxer.c_str(), nullptr, 0, N, 0, &env, true));
    fclose(f);
    // The lengths are checked as read back from the file, the areas from the polygon records in
    // memory, which are not written.
    std::vector<REGISTRE_ARC> llegits = LlegeixArcs("anells.arc", N);
    ASSERT_EQ(static_cast<size_t>(N), llegits.size());

    Escriu(dir / "anells.txt", text.str());
    // For each ring shapely prints its length, its area without sign, and 1 if it runs
    // counter-clockwise.
    std::string sortida = Python(R"(
import sys
from shapely.geometry import LineString, LinearRing, Polygon
for line in open(sys.argv[1]):
    v = [float(t) for t in line.split()]
    pts = list(zip(v[0::2], v[1::2]))
    print(repr(LineString(pts).length), repr(Polygon(pts).area), int(LinearRing(pts).is_ccw))
)",
                                 {(dir / "anells.txt").string()});
    std::istringstream in(sortida);
    for (int i = 0; i < N; i++)
    {
        double longitud = 0, area = 0;
        int ccw = -1;
        // If Python gave too few lines or an error text, the test stops here and shows the start
        // of what came back.
        ASSERT_TRUE(in >> longitud >> area >> ccw) << "shapely gave: " << sortida.substr(0, 200);
        EXPECT_NEAR(longitud, llegits[i].longitud, longitud * 1e-12) << i;
        // The accumulated value is twice the area and signed. Its tolerance is wider than that of
        // the length because large products cancel out in the sum.
        EXPECT_NEAR(area, std::fabs(poligons[i].area) / 2, area * 1e-9) << i;
        // A negative sum means a counter-clockwise ring, as with the square's -200.
        EXPECT_EQ(ccw == 1, poligons[i].area < 0) << i;
        // This checks the test data: even rings must be the counter-clockwise ones, so both signs
        // are exercised.
        EXPECT_EQ(i % 2 == 0, ccw == 1) << i;
    }
}

TEST_F(EscripturaTest, MemoriaDeLaTopologia)
{
    // Each arc takes 106 bytes: its record of 56 and 50 of work space. With the flags off, the 4
    // polygons add nothing.
    EXPECT_EQ(10u * 106, EstimaMemoriaTopologia(4, 10, false, false, false));
    EXPECT_EQ(10u * 106 + 10 * 24 + 10 * 8 + 10 * 8 + 4 * 88,
              EstimaMemoriaTopologia(4, 10, true, true, true));
    // The two capacities come first, then the numbers in use and the step. Only an array that is
    // full grows: 10 arcs of 10 are, 2 polygons of 4 are not. The last flag adds 24 bytes to the
    // 106 of each arc.
    EXPECT_EQ(100u * 130, EstimaAmpliacioTopologia(10, 4, 10, 2, 100, false, false, true));
    EXPECT_EQ(100u * (106 + 8 + 8) + 100 * 88,
              EstimaAmpliacioTopologia(10, 4, 10, 4, 100, true, true, false));
    // With 9 arcs of 10 in use only the polygons have to grow; with 3 polygons of 4 as well, in
    // the next case, nothing does.
    EXPECT_EQ(100u * 88, EstimaAmpliacioTopologia(10, 4, 9, 4, 100, true, true, false));
    EXPECT_EQ(0u, EstimaAmpliacioTopologia(10, 4, 9, 3, 100, true, true, true));

    REGISTRE_POLIGON *pol;
    REGISTRE_ARC *arcs;
    uint32_t *costats;
    void *treball;
    double *valors;
    REGISTRE_3D *pol3d, *arcs3d;
    // The count before the reservation is the reference for finding leaks at the end.
    size_t blocs = KxNombreBlocsGlobals();
    ASSERT_EQ(1,
              ReservaMemoriaTopologia(3, 5, true, &pol, &arcs, &costats, &treball, &valors, &pol3d, &arcs3d));
    // One block for each of the seven arrays asked for.
    EXPECT_EQ(blocs + 7, KxNombreBlocsGlobals());
    EXPECT_EQ(5 * sizeof(REGISTRE_ARC), GlobalSize(GlobalHandle(arcs)));
    EXPECT_EQ(5u * MIDA_REGISTRE_TREBALL_ARC, GlobalSize(GlobalHandle(treball)));
    EXPECT_EQ(3 * sizeof(REGISTRE_POLIGON), GlobalSize(GlobalHandle(pol)));
    // The blocks come zeroed. There are two polygon numbers for each arc, so the last of the five
    // arcs ends at index 9.
    EXPECT_EQ(0u, arcs[4].n_vertexs + costats[9]);
    for (uint32_t i = 0; i < 5; i++)
        arcs[i].node_fi = i + 100;

    // Growth: at capacity the arrays grow by the step, keep their contents and zero the rest.
    uint32_t cap_arcs = 5, cap_pol = 3;
    REGISTRE_ARC *arc = nullptr;
    REGISTRE_POLIGON *poligon = nullptr;
    REGISTRE_3D *poligon3d = nullptr;
    void *treball_arc = nullptr;
    // There are 5 arcs in use of a capacity of 5, 1 polygon of 3, and a step of 4, so only the
    // arrays sized by arcs grow, to 9. The pointers to the current elements must be set again
    // because growing may move the blocks.
    ASSERT_EQ(1, AmpliaMemoriaTopologia(&arcs, &arc, &arcs3d, &costats, &pol, &poligon, &valors, &pol3d,
                                        &poligon3d, &treball, &treball_arc, &cap_arcs, &cap_pol, 5, 1, 4,
                                        true, true));
    EXPECT_EQ(9u, cap_arcs);
    EXPECT_EQ(3u, cap_pol); // not at its capacity
    EXPECT_EQ(arcs + 5, arc);
    // The work space has no type here, so the position is counted in bytes: 5 arcs of 50.
    EXPECT_EQ(static_cast<char *>(treball) + 250, treball_arc);
    // The polygon arrays did not grow, so the pointer to the current polygon is left as it was.
    EXPECT_EQ(nullptr, poligon);
    EXPECT_EQ(104u, arcs[4].node_fi);
    EXPECT_EQ(0u, arcs[8].node_fi);
    EXPECT_EQ(0.0, valors[8]);
    EXPECT_EQ(9 * sizeof(REGISTRE_3D), GlobalSize(GlobalHandle(arcs3d)));
    EXPECT_EQ(9u * 8, GlobalSize(GlobalHandle(costats)));

    // Out of memory halfway: message 264, the capacity kept, the current pointers valid.
    KxFixaLimitMemoriaGlobal(KxBytesBlocsGlobals() + 10 * sizeof(REGISTRE_ARC));
    EXPECT_EQ(0, AmpliaMemoriaTopologia(&arcs, &arc, &arcs3d, &costats, &pol, &poligon, &valors, &pol3d,
                                        &poligon3d, &treball, &treball_arc, &cap_arcs, &cap_pol, 9, 3, 100,
                                        true, true));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::No_mem)}, Caixes());
    // The capacity stays at 9 so that it still describes what the caller can use, and the marks in
    // the old contents remain.
    EXPECT_EQ(9u, cap_arcs);
    EXPECT_EQ(arcs + 9, arc);
    EXPECT_EQ(104u, arcs[4].node_fi);
    // A limit of 0 lifts the restriction; left in force, it would affect the reservations that
    // follow.
    KxFixaLimitMemoriaGlobal(0);
    for (void *p :
         {static_cast<void *>(arcs), treball, static_cast<void *>(costats), static_cast<void *>(valors),
          static_cast<void *>(arcs3d), static_cast<void *>(pol), static_cast<void *>(pol3d)})
        AlliberaGlobal(p);
    EXPECT_EQ(blocs, KxNombreBlocsGlobals());

    // Counts of 0 give no blocks; a failure releases whatever was taken.
    KxGravadoraBuida();
    // A null address means that the array is not wanted, as with the values and the 3D records of
    // the arcs here.
    ASSERT_EQ(1,
              ReservaMemoriaTopologia(0, 0, true, &pol, &arcs, &costats, &treball, nullptr, &pol3d, nullptr));
    EXPECT_EQ(nullptr, arcs);
    EXPECT_EQ(nullptr, pol);
    EXPECT_EQ(blocs, KxNombreBlocsGlobals());
    // The 100 polygon records need 6400 bytes and cannot fit in 1000, although the 280 of the five
    // arc records could.
    KxFixaLimitMemoriaGlobal(KxBytesBlocsGlobals() + 1000);
    EXPECT_EQ(
        0, ReservaMemoriaTopologia(100, 5, true, &pol, &arcs, &costats, &treball, &valors, &pol3d, &arcs3d));
    KxFixaLimitMemoriaGlobal(0);
    // The pointers must come back null, so that the caller does not use or release a block already
    // given back.
    EXPECT_EQ(nullptr, arcs);
    EXPECT_EQ(nullptr, treball);
    EXPECT_EQ(blocs, KxNombreBlocsGlobals());
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::No_mem)}, Caixes());
}
