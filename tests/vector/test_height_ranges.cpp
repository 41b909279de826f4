// Stored height ranges: layers composed by the independent generator's functions, some with
// damaged ranges, checked and repaired for point, arc, node and polygon layers; a repair must give
// back the generator's own file byte for byte.
#include "vector/height_ranges.h"

#include "vector_fixture.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>

using namespace kxvect;

namespace
{
// Every layer of the tests. Damaged copies patch one f64 of a pristine file: `sec` is the start
// of the height section.
const char GENERADOR[] = R"PY(
import os, struct, sys
sys.path.insert(0, sys.argv[1])
import make_vector_fixtures as g
out = sys.argv[2]

def put(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)

def patch(data, offset, value):
    return data[:offset] + struct.pack("<d", value) + data[offset + 8:]

# One point with the heights 4 and 9.
p = g.point_file([(1.0, 2.0)], 0x10, [(2, [4.0, 9.0])])
sec = 48 + 16
put("p.pnt", p)
put("p_capa.pnt", patch(p, sec + 16, 0.0))        # layer 0..9
put("p_element.pnt", patch(p, sec + 32, 5.0))     # the point's own 5..9
put("p_tots.pnt", patch(patch(p, sec + 16, 0.0), sec + 32 + 8, 8.0))

# Arcs with a gap, one list for all vertices, none, two heights a vertex.
z0 = [(0.0, 0.0), (1.0, 0.0), (2.0, 0.0)]
z1 = [(2.0, 0.0), (2.0, 1.0), (2.0, 2.0), (2.0, 3.0)]
z2 = [(2.0, 3.0), (4.0, 3.0)]
z3 = [(4.0, 3.0), (4.0, 5.0)]
arcs = [(z0, 0, 1), (z1, 1, 2), (z2, 2, 3), (z3, 3, 4)]
z = g.arc_file(arcs, 0x10, [(1, [5.0, g.MISSING, 7.0]), (-1, [10.0]), (0, []), (2, [1.0, 2.0, 3.0, 4.0])])
sec = 48 + 56 * 4 + 16 * 11
put("z.arc", z)
put("z_element.arc", patch(z, sec + 32 + 24 * 3 + 8, 3.5))   # arc 3 up to 3.5
put("z_capa.arc", patch(z, sec + 24, 12.0))                  # layer up to 12

# Heights at the arc ends differ from those inside: 5..7 and 1..4 at the ends, 20 and 60 inside.
n0 = [(0.0, 0.0), (1.0, 0.0), (2.0, 0.0)]
n1 = [(2.0, 0.0), (3.0, 0.0)]
n2 = [(3.0, 0.0), (4.0, 0.0), (5.0, 0.0)]
n = g.arc_file([(n0, 0, 1), (n1, 1, 2), (n2, 2, 3)], 0x10,
               [(1, [5.0, 20.0, 7.0]), (-1, [6.0]), (2, [1.0, 2.0, 50.0, 60.0, 3.0, 4.0])])
put("n.arc", n)

# A ring that bounds polygon 1 (heights 3) and a loose arc (heights 100) that bounds none.
ring = [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 0.0)]
loose = [(5.0, 5.0), (6.0, 6.0)]
a = g.arc_file([(ring, 0, 0), (loose, 1, 2)], 0x10, [(-1, [3.0]), (-1, [100.0])])
sec = 48 + 56 * 2 + 16 * 6
put("a.arc", a)
put("a_element.arc", patch(a, sec + 32 + 8, 4.0))            # the ring's up to 4
env = g.envelope(ring)
# The arcs of z with their vertex offsets counted from the vertex data, as older writers left them.
zr = bytearray(z)
for i in range(4):
    struct.pack_into("<I", zr, 48 + 56 * i + 36, struct.unpack_from("<I", zr, 48 + 56 * i + 36)[0] - (48 + 56 * 4))
put("zr.arc", bytes(zr))
put("zr_element.arc", patch(bytes(zr), 48 + 56 * 4 + 16 * 11 + 32 + 24 * 3 + 8, 3.5))
# The first arc's list said to lie over the descriptors.
zs = 48 + 56 * 4 + 16 * 11
put("z_sobre.arc", z[:zs + 32 + 20] + struct.pack("<I", zs + 32) + z[zs + 32 + 24:])

# An arc of no vertex that still carries a height code, beside one whose ends are at 2 and 8.
e = g.header("ARC", 0x10, (0.0, 1.0, 0.0, 0.0), 2)
e += struct.pack("<4dIIIId", 0.0, 0.0, 0.0, 0.0, 0, 160, 0, 0, 0.0)
e += struct.pack("<4dIIIId", 0.0, 1.0, 0.0, 0.0, 2, 160, 0, 1, 1.0) + struct.pack("<4d", 0.0, 0.0, 1.0, 0.0)
put("sense_vertexs.arc", e + g.height_section(len(e), [(1, []), (1, [2.0, 8.0])]))
put("s.pol", g.polygon_file([(0, 1), (0xFFFFFFFF, 0xFFFFFFFF)],
                            [(env, 0xFFFFFFFF, 0, 3.4, 0.5, [(0x06, 0)]), (env, 1, 1, 3.4, 0.5, [(0x03, 0)])], env))
)PY";

class RangsZTest : public VectorTest
{
  protected:
    void SetUp() override
    {
        VectorTest::SetUp();
        int codi = -1;
        KxExecutaOrdreProva(
            {"/usr/bin/python3", "-c", GENERADOR, KX_SOURCE_DIR "/tests/vector", dir.string()}, &codi);
        ASSERT_EQ(0, codi);
    }

    // The polygon layer's metadata names the arc file it was built on.
    void ArcsDePoligons(const char *pol, const char *arc)
    {
        std::string base(pol, strlen(pol) - 4);
        Escriu(dir / (base + "P.rel"),
               "[VERSIO]\r\nVersMetaDades=4\r\n[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=" + std::string(arc) +
                   "\r\n");
        ReiniciaCacheINI();
    }

    struct RESULTAT
    {
        int r;
        double minim, maxim, minim_desat, maxim_desat;
    };
    RESULTAT Comprova(const char *fitxer, bool repara)
    {
        RESULTAT r{};
        r.r = ComprovaRangsZ(Nom(fitxer).c_str(), &r.minim, &r.maxim, &r.minim_desat, &r.maxim_desat, repara);
        return r;
    }
};
} // namespace

TEST_F(RangsZTest, CheckAndRepairAgainstTheGeneratorsFiles)
{
    ArcsDePoligons("s.pol", "a_element.arc");
    struct
    {
        const char *fitxer;  // the layer file checked
        const char *vertexs; // the file that holds its heights
        const char *pristi;  // what a repair must give back
        int resultat;
        double minim, maxim, minim_desat, maxim_desat;
    } casos[] = {
        {"p.pnt", "p.pnt", "p.pnt", RANGS_Z_CORRECTES, 4, 9, 4, 9},
        {"p_capa.pnt", "p_capa.pnt", "p.pnt", RANGS_Z_CAPA_DIFERENT, 4, 9, 0, 9},
        {"p_element.pnt", "p_element.pnt", "p.pnt", RANGS_Z_ELEMENT_DIFERENT, 4, 9, 4, 9},
        {"p_tots.pnt", "p_tots.pnt", "p.pnt", RANGS_Z_CAPA_DIFERENT, 4, 9, 0, 9},
        {"z.arc", "z.arc", "z.arc", RANGS_Z_CORRECTES, 1, 10, 1, 10},
        {"z_element.arc", "z_element.arc", "z.arc", RANGS_Z_ELEMENT_DIFERENT, 1, 10, 1, 10},
        {"z_capa.arc", "z_capa.arc", "z.arc", RANGS_Z_CAPA_DIFERENT, 1, 10, 1, 12},
        {"n.arc", "n.arc", "n.arc", RANGS_Z_CORRECTES, 1, 60, 1, 60},
        // A node layer: only the heights at the arc ends, never a repair of the arc file.
        {"n.nod", "n.arc", "n.arc", RANGS_Z_CAPA_DIFERENT, 1, 7, 1, 60},
        {"z.nod", "z.arc", "z.arc", RANGS_Z_CORRECTES, 1, 10, 1, 10},
        // A polygon layer: the loose arc is not looked at; the ring's own range is repaired, the
        // layer range of the arc file is not.
        {"s.pol", "a_element.arc", "a.arc", RANGS_Z_CAPA_DIFERENT, 3, 3, 3, 100},
    };
    for (auto &c : casos)
    {
        const std::string abans = Llegeix(dir / c.vertexs);
        for (bool repara : {false, true})
        {
            RESULTAT r = Comprova(c.fitxer, repara);
            EXPECT_EQ(c.resultat, r.r) << c.fitxer << repara;
            EXPECT_EQ(c.minim, r.minim) << c.fitxer << repara;
            EXPECT_EQ(c.maxim, r.maxim) << c.fitxer << repara;
            EXPECT_EQ(c.minim_desat, r.minim_desat) << c.fitxer << repara;
            EXPECT_EQ(c.maxim_desat, r.maxim_desat) << c.fitxer << repara;
            if (!repara)
            {
                EXPECT_EQ(abans, Llegeix(dir / c.vertexs)) << c.fitxer;
            }
        }
        EXPECT_EQ(Llegeix(dir / c.pristi), Llegeix(dir / c.vertexs)) << c.fitxer;
        EXPECT_TRUE(Caixes().empty()) << c.fitxer;
    }
    // Repaired point and arc files check clean.
    for (const char *f : {"p_capa.pnt", "p_element.pnt", "p_tots.pnt", "z_element.arc", "z_capa.arc"})
        EXPECT_EQ(RANGS_Z_CORRECTES, Comprova(f, false).r) << f;
}

// An arc without vertices has no heights whatever its code says: nothing of it is read (a node
// layer read its first height from no list at all, a null read found by fuzzing).
TEST_F(RangsZTest, AnArcWithoutVerticesHoldsNoHeights)
{
    for (const char *f : {"sense_vertexs.nod", "sense_vertexs.arc"})
    {
        RESULTAT r = Comprova(f, false);
        EXPECT_EQ(RANGS_Z_CORRECTES, r.r) << f;
        EXPECT_EQ(2, r.minim) << f;
        EXPECT_EQ(8, r.maxim) << f;
        EXPECT_EQ(2, r.minim_desat) << f;
        EXPECT_EQ(8, r.maxim_desat) << f;
    }
    EXPECT_TRUE(Caixes().empty());
}

// A repair writes only where the check read and where no height list lies: records whose vertex
// offsets are counted from the vertex data (the descriptors are read elsewhere than the repair
// would write them) and a list over the descriptors (a repair would change heights it reads) are
// refused before anything is written (found by fuzzing: a repaired file failed its next check).
TEST_F(RangsZTest, ARepairWritesOnlyWhereTheCheckReadAndNoListLies)
{
    for (const char *f : {"zr_element.arc", "z_sobre.arc"})
    {
        KxGravadoraBuida();
        const std::string abans = Llegeix(dir / f);
        EXPECT_EQ(RANGS_Z_NO_LLEGITS, Comprova(f, true).r) << f;
        EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Error_lectura_s_Corromput, Nom(f))}, Caixes()) << f;
        EXPECT_EQ(abans, Llegeix(dir / f)) << f;
    }
}

TEST_F(RangsZTest, OutputsMayBeNull)
{
    EXPECT_EQ(RANGS_Z_CAPA_DIFERENT,
              ComprovaRangsZ(Nom("p_capa.pnt").c_str(), nullptr, nullptr, nullptr, nullptr, false));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(RangsZTest, FilesThatCannotBeRead)
{
    // Only the height section is cut away.
    std::string z = Llegeix(dir / "z.arc");
    Escriu(dir / "corta.arc", z.substr(0, 48 + 56 * 4 + 16 * 11 + 20));
    Escriu(dir / "buit.pnt", "");
    ArcsDePoligons("s.pol", "falta.arc");
    struct
    {
        const char *fitxer;
        std::vector<std::string> caixes;
    } casos[] = {
        {"falta.pnt", {Msg(msg_general::Error_lectura_s_Corromput, Nom("falta.pnt"))}},
        {"falta.nod", {Msg(msg_general::Error_lectura_s_Corromput, Nom("falta.arc"))}},
        {"s.pol", {Msg(msg_general::Error_lectura_s_Corromput, Nom("falta.arc"))}},
        {"corta.arc", {Msg(msg_general::Error_lectura_fitxer)}},
        {"p.txt", {Msg(msg_general::Extensio_fitxer_incorrecta_s, Nom("p.txt"))}},
        {"buit.pnt",
         {Msg(msg_general::Error_lectura_fitxer),
          Msg(msg_general::Error_lectura_s_Corromput, Nom("buit.pnt"))}},
    };
    for (auto &c : casos)
    {
        KxGravadoraBuida();
        RESULTAT r{7, 1, 2, 3, 4};
        r.r = ComprovaRangsZ(Nom(c.fitxer).c_str(), &r.minim, &r.maxim, &r.minim_desat, &r.maxim_desat, true);
        EXPECT_EQ(RANGS_Z_NO_LLEGITS, r.r) << c.fitxer;
        EXPECT_EQ(1, r.minim) << c.fitxer; // the outputs are left alone
        EXPECT_EQ(c.caixes, Caixes()) << c.fitxer;
    }
    EXPECT_EQ(z.substr(0, 48 + 56 * 4 + 16 * 11 + 20), Llegeix(dir / "corta.arc"));

    // A polygon file whose arc-to-polygon table is cut short.
    ArcsDePoligons("s.pol", "a.arc");
    std::string pol = Llegeix(dir / "s.pol");
    Escriu(dir / "s.pol", pol.substr(0, 52));
    KxGravadoraBuida();
    EXPECT_EQ(RANGS_Z_NO_LLEGITS, Comprova("s.pol", false).r);
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Error_lectura_s_Corromput, Nom("s.pol"))}, Caixes());
}

TEST_F(RangsZTest, RangeReadersAndWritersInPlace)
{
    double minim = 0, maxim = 0;
    EXPECT_EQ(0, LlegeixRangZFitxer(Nom("z.nod").c_str(), &minim, &maxim));
    EXPECT_EQ(1, minim);
    EXPECT_EQ(10, maxim);
    EXPECT_EQ(0, LlegeixRangZFitxer(Nom("p_capa.pnt").c_str(), &minim, &maxim));
    EXPECT_EQ(0, minim);
    EXPECT_EQ(9, maxim);
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(1, LlegeixRangZFitxer(Nom("falta.arc").c_str(), &minim, &maxim));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Error_lectura_s_Corromput, Nom("falta.arc"))},
              Caixes());
    KxGravadoraBuida();

    // The arc records with their vertex offsets absolute, then counted from the vertex data: the
    // section is found at the same place.
    FITXER_PROVA f(Nom("z_capa.arc"), "r+b");
    ASSERT_NE(nullptr, f.f);
    CAPCALERA_VECTOR cap;
    ASSERT_EQ(0, LlegeixCapcaleraVector(f, "arc", &cap));
    REGISTRE_ARC *arcs = LlegeixRegistresArcs(f, cap.n_elements, nullptr, true);
    ASSERT_NE(nullptr, arcs);
    std::vector<REGISTRE_ARC> relatius(arcs, arcs + cap.n_elements);
    for (REGISTRE_ARC &a : relatius)
        a.offset_vertexs -= 48 + 56 * cap.n_elements;
    for (const REGISTRE_ARC *r :
         {static_cast<const REGISTRE_ARC *>(arcs), static_cast<const REGISTRE_ARC *>(relatius.data())})
    {
        minim = maxim = 0;
        ASSERT_EQ(0, LlegeixRangZCapa(f, &cap, r, &minim, &maxim));
        EXPECT_EQ(1, minim);
        EXPECT_EQ(12, maxim);
    }
    ASSERT_EQ(0, EscriuRangZCapa(f, 1, 10, &cap, relatius.data()));
    REGISTRE_3D d{};
    d.codi_nz = 2;
    d.offset_z = 0x01020304;
    EXPECT_EQ(1, EscriuRegistre3DArc(f, 4, 0, 1, &cap, arcs, &d)); // no arc 4
    EXPECT_EQ(1, LlegeixRangZCapa(f, &cap, nullptr, &minim, &maxim));
    fflush(f);
    EXPECT_EQ(Llegeix(dir / "z.arc"), Llegeix(dir / "z_capa.arc"));
    // One descriptor rewritten, with its code and offset as given.
    ASSERT_EQ(0, EscriuRegistre3DArc(f, 2, -1.5, 2.5, &cap, relatius.data(), &d));
    free(arcs);
    fflush(f);
    std::string b = Llegeix(dir / "z_capa.arc");
    const size_t p = 48 + 56 * 4 + 16 * 11 + 32 + 24 * 2;
    double z[2];
    memcpy(z, b.data() + p, 16);
    EXPECT_EQ(-1.5, z[0]);
    EXPECT_EQ(2.5, z[1]);
    EXPECT_EQ(std::string("\x02\0\0\0\x04\x03\x02\x01", 8), b.substr(p + 16, 8));
    EXPECT_TRUE(Caixes().empty());

    FITXER_PROVA pnt(Nom("p.pnt"), "r+b");
    ASSERT_EQ(0, LlegeixCapcaleraVector(pnt, "pnt", &cap));
    EXPECT_EQ(1, EscriuRegistre3DPunt(pnt, 1, 0, 1, &cap, &d)); // one point only
    EXPECT_EQ(1, LlegeixRangZCapa(nullptr, &cap, nullptr, &minim, &maxim));
}
