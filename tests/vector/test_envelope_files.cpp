// ENV files built over lists of layers and read back (also by an independent reader), their
// range search, currency and damaged files; symbol envelopes; rectangles as ".vec" text.
#include "vector_fixture.h"

#include "kx_test_full_disk.h"

#include "docrel/vector_doc.h"
#include "general/file_operations.h"
#include "general/memory_blocks.h"
#include "vector/envelope_files.h"
#include "vector/layer_extents.h"
#include "vector/vec_ascii.h"
#include "vector/vector_header.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

using namespace kxvect;

namespace
{
// The members of a list: arc layers whose ".rel" gives their extent.
class EnvTest : public VectorDocTest
{
  protected:
    // Envelope k belongs to member k in list order. FesLlista refills this vector, so it describes
    // the last list made.
    std::vector<ENVOLUPANT> extents;

    // A list of n members; some share their minimum y; member k lies in "capes/".
    std::string FesLlista(const char *nom, int n)
    {
        fs::create_directories(dir / "capes");
        std::string llista;
        extents.clear();
        // A fixed seed gives the same members on every run, so a failure can be repeated.
        uint32_t llavor = 12345;
        auto atzar = [&llavor](int m)
        {
            // Unsigned arithmetic wraps by definition, so the product may overflow. The low 8 bits
            // are dropped below because they repeat after short cycles in such a generator.
            llavor = llavor * 1103515245u + 12345u;
            return static_cast<int>((llavor >> 8) % static_cast<uint32_t>(m));
        };
        for (int k = 0; k < n; k++)
        {
            // Members 3, 10, 17 and so on get y = 500, which produces the ties in MinY. The values
            // are whole numbers and the sizes at least 1, so no envelope is degenerate and the
            // text comparisons can rely on a plain ".0" ending.
            double x = atzar(1000), y = (k % 7 == 3) ? 500 : atzar(1000), w = 1 + atzar(40),
                   h = 1 + atzar(60);
            ENVOLUPANT e = {x, x + w, y, y + h};
            extents.push_back(e);
            std::ostringstream rel;
            // 17 significant digits bring any double back unchanged from text.
            rel.precision(17);
            rel << "[VERSIO]\r\nVersMetaDades=4\r\n[EXTENT]\r\nMinX=" << e.MinX << "\r\nMaxX=" << e.MaxX
                << "\r\nMinY=" << e.MinY << "\r\nMaxY=" << e.MaxY << "\r\n";
            std::string m = "m" + std::to_string(k);
            // The member's ".rel" is the one file written for it; the ".arc" named in the list
            // does not exist here. The extents must therefore come from the metadata.
            Escriu(dir / "capes" / (m + "A.rel"), rel.str());
            llista += "capes\\" + m + ".arc\r\n";
        }
        Escriu(dir / nom, llista);
        return Nom(nom);
    }
    // The full path that the readers return, whereas the list and the ENV file store the relative
    // form with a backslash.
    std::string Membre(int k) const { return Nom(("capes/m" + std::to_string(k) + ".arc").c_str()); }

    // Runs the independent reader on an ENV file: the header, then one line per element in the
    // layer's order: position, envelope and stored name.
    std::string LectorPython(const fs::path &env) const
    {
        // The script reads a 48-byte header, n envelopes of 32 bytes, n running maxima of 8, the
        // name width w, n names of w bytes and n positions of 4. For n = 150 and w = 15 that makes
        // 52 + 44 x 150 + 15 x 150 = 8902 bytes. Envelopes are sorted by ymin, and maxims[k] is
        // the greatest ymax up to k; neither sequence decreases, so both ends of a y range can be
        // searched for. pos[k] gives the place in the layer of sorted element k.
        return Python(R"(
import struct, sys
d = open(sys.argv[1], 'rb').read()
tipus, versio, flags = d[0:3], d[3:7], d[7]
xmin, xmax, ymin, ymax = struct.unpack_from('<4d', d, 8)
n, = struct.unpack_from('<I', d, 40)
envs = [struct.unpack_from('<4d', d, 48 + 32 * k) for k in range(n)]
maxims = struct.unpack_from('<%dd' % n, d, 48 + 32 * n)
w, = struct.unpack_from('<I', d, 48 + 40 * n)
noms = [d[52 + 40 * n + w * k: 52 + 40 * n + w * (k + 1)].split(b'\0')[0].decode('cp1252') for k in range(n)]
pos = struct.unpack_from('<%dI' % n, d, 52 + 40 * n + w * n)
assert len(d) == 52 + 44 * n + w * n
assert all(envs[k][2] <= envs[k + 1][2] for k in range(n - 1)), 'sorted by ymin'
m = None
for k in range(n):
    m = envs[k][3] if m is None else max(m, envs[k][3])
    assert maxims[k] == m, 'running maximum'
assert sorted(pos) == list(range(n))
assert (xmin, xmax, ymin, ymax) == (min(e[0] for e in envs), max(e[1] for e in envs), min(e[2] for e in envs), max(e[3] for e in envs))
print(tipus.decode(), versio.decode(), flags, n, w)
for p, k in sorted((p, k) for k, p in enumerate(pos)):
    print(p, '%r %r %r %r' % envs[k], noms[k])
)",
                      {env.string()});
    }

    // The names share one block that starts at noms[0], so two calls release them: one for the
    // block and one for the array of pointers.
    static void Allibera(ENVOLUPANT *e, char **noms)
    {
        free(e);
        if (noms) free(noms[0]);
        free(noms);
    }
};

// The tests' own intersection rule, kept apart from the code under test. Touching edges count as
// meeting.
bool Talla(const ENVOLUPANT &a, const ENVOLUPANT &q)
{
    return a.MinX <= q.MaxX && q.MinX <= a.MaxX && a.MinY <= q.MaxY && q.MinY <= a.MaxY;
}
} // namespace

TEST_F(EnvTest, NameOfTheEnvFile)
{
    // The last character of the name becomes "{". An empty name, a null one and one that already
    // ends in "{" give null. The caller frees the result.
    char *n = DonaNomFitxerEnv("c:\\maps\\tiles.txt");
    EXPECT_STREQ("c:\\maps\\tiles.tx{", n);
    free(n);
    EXPECT_EQ(nullptr, DonaNomFitxerEnv(""));
    EXPECT_EQ(nullptr, DonaNomFitxerEnv("a.tx{"));
    EXPECT_EQ(nullptr, DonaNomFitxerEnv(nullptr));
}

TEST_F(EnvTest, BuiltFileMatchesAnIndependentReader)
{
    std::string llista = FesLlista("tiles.txt", 150);
    char **noms = nullptr;
    uint32_t n = 0;
    ENVOLUPANT *e = ConstrueixFitxerEnv(llista.c_str(), &noms, &n);
    ASSERT_NE(nullptr, e);
    ASSERT_EQ(150u, n);
    for (uint32_t k = 0; k < n; k++)
    {
        // The arrays come back in list order although the file is sorted by MinY. The other three
        // sides are compared through the script's output below.
        EXPECT_EQ(extents[k].MinY, e[k].MinY);
        EXPECT_EQ(Membre(static_cast<int>(k)), noms[k]);
    }
    Allibera(e, noms);

    std::istringstream sortida(LectorPython(dir / "tiles.tx{"));
    std::string linia;
    std::getline(sortida, linia);
    // The version field is " 2.1" with its leading space, hence the two spaces. The width is that
    // of the longest name with its terminator, 14 + 1 = 15.
    EXPECT_EQ("ENV  2.1 0 150 " + std::to_string(std::string("capes\\m149.arc").size() + 1), linia);
    for (int k = 0; k < 150; k++)
    {
        ASSERT_TRUE(std::getline(sortida, linia));
        std::ostringstream esperat;
        // Python prints a whole double as 500.0 and the stream as 500, so the ending is added by
        // hand.
        esperat << k << " " << extents[k].MinX << ".0 " << extents[k].MaxX << ".0 " << extents[k].MinY
                << ".0 " << extents[k].MaxY << ".0 capes\\m" << k << ".arc";
        EXPECT_EQ(esperat.str(), linia);
    }
    // The list's times: the file is current.
    ENVOLUPANT total;
    ASSERT_EQ(0, LlegeixEnvolupantFitxerEnv(&total, llista.c_str()));
    ENVOLUPANT unio;
    CalculaEnvolupantEnvolupants(&unio, extents.data(), static_cast<uint32_t>(extents.size()));
    // The header's envelope must equal the union of the members bit for bit.
    EXPECT_EQ(0, memcmp(&unio, &total, sizeof unio));
    ASSERT_EQ(0, LlegeixEnvolupantLlistaFitxers(&total, llista.c_str()));
    EXPECT_EQ(unio.MaxY, total.MaxY);
    EXPECT_TRUE(Caixes().empty());
}

// Every envelope that meets a query comes back (the caller then tests each one itself): above
// 100 elements through the range search, at or below 100 all of them.
TEST_F(EnvTest, QueriesReturnEveryEnvelopeThatMeetsThem)
{
    for (int n : {100, 101, 150})
    {
        SCOPED_TRACE(n);
        std::string llista = FesLlista("q.txt", n);
        ASSERT_EQ(0, ActualitzaFitxerEnv(llista.c_str()));
        // Members lie within y 0..1059, since y is at most 999 and the height at most 60. The
        // queries cover a middle band, one below and one above everything, the single line y = 500
        // where many MinY coincide, the top edge, the full range, and a last one narrow in x as
        // well.
        const ENVOLUPANT consultes[] = {
            {0, 2000, 200, 300},  {100, 200, -50, -10}, {0, 2000, 5000, 6000}, {0, 2000, 500, 500},
            {0, 2000, 990, 1100}, {0, 2000, -1e9, 1e9}, {400, 600, 0, 40},
        };
        for (const ENVOLUPANT &q : consultes)
        {
            char **noms = nullptr;
            uint32_t m = 0;
            ENVOLUPANT *e = LlegeixFitxerEnv(llista.c_str(), &noms, &m, &q);
            // A query that meets nothing, such as y 5000..6000, must still return a block; null
            // means failure.
            ASSERT_NE(nullptr, e);
            std::set<std::string> tornats(noms, noms + m);
            if (n <= MAX_ELEMENTS_ENV_SENSE_CERCA)
            {
                EXPECT_EQ(static_cast<uint32_t>(n), m);
            }
            for (int k = 0; k < n; k++)
            {
                // The check goes one way: an envelope that does not meet the query may also come
                // back, but one that does must not be missing.
                if (Talla(extents[k], q))
                {
                    EXPECT_TRUE(tornats.count(Membre(k))) << k;
                }
            }
            // Returned in the layer's order.
            for (uint32_t i = 1; i < m; i++)
                EXPECT_LT(std::stoi(std::string(noms[i - 1]).substr(Membre(0).size() - 5)),
                          std::stoi(std::string(noms[i]).substr(Membre(0).size() - 5)));
            Allibera(e, noms);
        }
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(EnvTest, Version20FilesComeInSortedOrder)
{
    std::string llista = FesLlista("v.txt", 120);
    // The 2.1 file built here is turned into a 2.0 one by cutting the positions off its end, 4 x
    // 120 = 480 bytes. The script copies the list's times last, because its own write would
    // otherwise leave the file out of date.
    ASSERT_EQ(0, ActualitzaFitxerEnv(llista.c_str()));
    // The same file as 2.0: minor version 0, without the positions, times as the list's.
    Python(R"(
import os, struct, sys
p, llista = sys.argv[1], sys.argv[2]
d = bytearray(open(p, 'rb').read())
n, = struct.unpack_from('<I', d, 40)
d[3:7] = b' 2.0'
open(p, 'wb').write(bytes(d[:len(d) - 4 * n]))
s = os.stat(llista)
os.utime(p, ns=(s.st_atime_ns, s.st_mtime_ns))
)",
           {(dir / "v.tx{").string(), (dir / "v.txt").string()});
    // Without the positions the order of the list cannot be recovered, so the elements arrive as
    // they are stored.
    char **noms = nullptr;
    uint32_t m = 0;
    ENVOLUPANT *e = LlegeixFitxerEnv(llista.c_str(), &noms, &m, nullptr);
    ASSERT_NE(nullptr, e);
    ASSERT_EQ(120u, m);
    for (uint32_t i = 1; i < m; i++)
        EXPECT_LE(e[i - 1].MinY, e[i].MinY);
    // 120 different names show that no element was lost or returned twice.
    std::set<std::string> tots(noms, noms + m);
    EXPECT_EQ(120u, tots.size());
    Allibera(e, noms);
}

TEST_F(EnvTest, StaleFilesAreRebuiltAndStamped)
{
    std::string llista = FesLlista("s.txt", 30);
    ASSERT_EQ(0, ActualitzaFitxerEnv(llista.c_str()));
    // The new time is counted from the list's own, not from the ENV file's, so successive shifts
    // do not add up.
    const std::string desfasa = R"(
import os, sys
s = os.stat(sys.argv[2])
os.utime(sys.argv[1], ns=(s.st_atime_ns, s.st_mtime_ns + int(sys.argv[3]) * 10**9))
)";
    // Up to 59 seconds of difference in either direction still counts as current; 60 seconds does
    // not.
    for (const char *segons : {"59", "-59"})
    {
        Python(desfasa, {(dir / "s.tx{").string(), (dir / "s.txt").string(), segons});
        ENVOLUPANT t;
        EXPECT_EQ(0, LlegeixEnvolupantFitxerEnv(&t, llista.c_str())) << segons;
    }
    Python(desfasa, {(dir / "s.tx{").string(), (dir / "s.txt").string(), "-60"});
    char **noms = nullptr;
    uint32_t m = 0;
    EXPECT_EQ(nullptr, LlegeixFitxerEnv(llista.c_str(), &noms, &m, nullptr));
    EXPECT_EQ(nullptr, noms);
    // The dispatcher builds again and stamps the file with the list's times.
    ENVOLUPANT *e = ObteEnvolupantsCapa(llista.c_str(), &noms, &m, nullptr, 1, 1);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(30u, m);
    Allibera(e, noms);
    // The direct reader refuses stale files, so its success here proves that the rebuilt one
    // carries acceptable times.
    e = LlegeixFitxerEnv(llista.c_str(), &noms, &m, nullptr);
    ASSERT_NE(nullptr, e);
    Allibera(e, noms);
}

TEST_F(EnvTest, DamagedFilesAreRefused)
{
    std::string llista = FesLlista("d.txt", 130);
    ASSERT_EQ(0, ActualitzaFitxerEnv(llista.c_str()));
    std::string bo = Llegeix(dir / "d.tx{");
    // The string is taken by value, so each case damages its own copy and bo stays intact. The
    // number is stored low byte first, as the file has it.
    auto u32 = [](std::string s, size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            s[at + i] = static_cast<char>(v >> (8 * i));
        return s;
    };
    // With n = 130 and w = 15 the width field is at 48 + 40 x 130 = 5248 and the positions start
    // at 52 + 5200 + 1950 = 7202. Adding 8 reaches the third position.
    const size_t n = 130, w = std::string("capes\\m129.arc").size() + 1;
    // The false count and width are so large that the sizes worked out from them no longer fit in
    // 32 bits. The "short" case keeps the header but ends 12 bytes into the first envelope.
    const std::pair<const char *, std::string> casos[] = {
        {"truncated", bo.substr(0, bo.size() - 1)},           {"count", u32(bo, 40, 0x7fffffff)},
        {"width", u32(bo, 48 + 40 * n, 0x40000000)},          {"zero width", u32(bo, 48 + 40 * n, 0)},
        {"position", u32(bo, 52 + 40 * n + w * n + 8, 5000)}, {"short", bo.substr(0, 60)},
    };
    const ENVOLUPANT q = {0, 2000, 100, 200};
    for (const auto &[que, dades] : casos)
    {
        SCOPED_TRACE(que);
        KxGravadoraBuida();
        Escriu(dir / "d.tx{", dades);
        // Writing the damaged bytes changed the file's time. Without the list's times it would be
        // refused as stale and the damage would not be tested.
        CopiaDatesFitxer(llista.c_str(), Nom("d.tx{").c_str());
        // The cast gives both list elements the same pointer type, which a bare nullptr would not.
        for (const ENVOLUPANT *consulta : {static_cast<const ENVOLUPANT *>(nullptr), &q})
        {
            // A bad position is met only when its element is in the range read.
            if (consulta && std::string(que) == "position") continue;
            char **noms = nullptr;
            uint32_t m = 7;
            EXPECT_EQ(nullptr, LlegeixFitxerEnv(llista.c_str(), &noms, &m, consulta));
            EXPECT_EQ(nullptr, noms);
        }
        EXPECT_FALSE(Caixes().empty());
    }
    // A header envelope without a y span: the whole range is read.
    std::string pla = bo;
    // Bytes 24 and 32 of the header hold the minimum and maximum y. Setting both to 5 leaves a
    // span of zero, and all 130 elements come back although q asks for y 100..200.
    for (size_t at : {24u, 32u})
    {
        double y = 5;
        memcpy(&pla[at], &y, 8);
    }
    Escriu(dir / "d.tx{", pla);
    CopiaDatesFitxer(llista.c_str(), Nom("d.tx{").c_str());
    char **noms = nullptr;
    uint32_t m = 0;
    ENVOLUPANT *e = LlegeixFitxerEnv(llista.c_str(), &noms, &m, &q);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(130u, m);
    Allibera(e, noms);
}

TEST_F(EnvTest, AFailedBuildNeverLeavesACurrentFile)
{
    std::string llista = FesLlista("f.txt", 40);
    char **noms = nullptr;
    uint32_t m = 0;
    {
        // The simulated full disk lasts until the end of this block, so that the checks after it
        // work with normal files.
        KxDiscPle ple(100);
        ASSERT_TRUE(ple.Actiu());
        EXPECT_EQ(nullptr, ConstrueixFitxerEnv(llista.c_str(), &noms, &m));
    }
    EXPECT_EQ(nullptr, noms);
    EXPECT_FALSE(fs::exists(dir / "f.tx{"));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Error_escriptura_s_Disc_ple, Nom("f.tx{"))},
              Caixes());
    // No temporary file may remain either. The "capes" directory is not a regular file and is left
    // out of the list.
    std::vector<std::string> resta;
    for (const auto &entrada : fs::directory_iterator(dir))
        if (entrada.is_regular_file()) resta.push_back(entrada.path().filename().string());
    EXPECT_EQ(std::vector<std::string>{"f.txt"}, resta);
}

TEST_F(EnvTest, SymbolsOfAPointLayer)
{
    {
        FITXER_PROVA f(Nom("sites.pnt"), "wb");
        CAPCALERA_VECTOR cap;
        InicialitzaCapcaleraVector(&cap);
        strcpy(cap.tipus, "PNT");
        // The header must announce as many elements as the three x, y pairs written after it.
        cap.n_elements = 3;
        ASSERT_EQ(0, EscriuCapcaleraVector(f, &cap));
        const double punts[6] = {10, 20, -4, 0, 100, 50};
        fwrite(punts, sizeof(double), 6, f);
    }
    fs::create_directories(dir / "sym");
    // The value has spaces around its quotes and a backslash in its path, and must still lead to
    // "sym/flag.img" beside the layer.
    Escriu(dir / "sitesT.rel", "[COLOR_TEXT]\r\nFitxerSimbol= \"sym\\flag.img\" \r\n");
    // The symbol's size comes from this metadata; "flag.img" itself is not created.
    Escriu(dir / "sym" / "flagI.rel", "[OVERVIEW:ASPECTES_TECNICS]\r\ncolumns=16\r\nrows=8\r\n");
    char **noms = nullptr;
    uint32_t n = 0;
    ENVOLUPANT *e = ObteEnvolupantsCapa(Nom("sites.pnt").c_str(), &noms, &n, nullptr, 0.5, 2);
    ASSERT_NE(nullptr, e);
    ASSERT_EQ(3u, n);
    // The symbol is centred on its point: 16 columns x 0.5 = 8 wide gives 10 - 4 to 10 + 4, and 8
    // rows x 2 = 16 high gives 20 - 8 to 20 + 8.
    EXPECT_EQ(std::vector<double>({6, 14, 12, 28}),
              std::vector<double>({e[0].MinX, e[0].MaxX, e[0].MinY, e[0].MaxY}));
    EXPECT_EQ(-8.0, e[1].MinY);
    EXPECT_EQ(Nom("sym/flag.img"), noms[2]);
    free(e);
    free(noms[0]);
    free(noms);
    // The envelopes of a point layer depend on the scale factors passed in, and no ENV file is
    // left behind.
    EXPECT_FALSE(fs::exists(dir / "sites.pn{"));

    struct CAS
    {
        const char *rel;
        std::string caixa;
    };
    // Three symbol settings that give no envelopes: a blank name, a symbol without metadata, and a
    // name taken from a table field, which has its own message.
    const CAS casos[] = {
        {"[COLOR_TEXT]\r\nFitxerSimbol=\"  \"\r\n", Msg(msg_general::FormatIncorrecte_s, Nom("sites.pnt"))},
        {"[COLOR_TEXT]\r\nFitxerSimbol=none.img\r\n", Msg(msg_general::FormatIncorrecte_s, Nom("sites.pnt"))},
        {"[COLOR_TEXT]\r\nTipusSimbols_CampQueIndexaNomSimbol=SYMBOL\r\n",
         DonaTextMissatge(msg_general::Encara_no_implementat) + "\n -> " + Nom("sites.pnt")},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.rel);
        KxGravadoraBuida();
        ReiniciaCacheINI();
        Escriu(dir / "sitesT.rel", c.rel);
        EXPECT_EQ(nullptr, CreaEnvolupantsSimbolsPunts(Nom("sites.pnt").c_str(), &noms, &n, 1, 1));
        EXPECT_EQ(std::vector<std::string>{c.caixa}, Caixes());
    }
}

TEST_F(EnvTest, RectanglesAndListFrames)
{
    ENVOLUPANT e = {1, 3.5, -2, 4};
    ASSERT_EQ(0, EscriuRectanglesVec(Nom("r.vec").c_str(), &e, nullptr, "line", "UTM-31N", nullptr));
    // Without a name the ring is called "ENV". Its 5 vertices are the four corners, going up the
    // left side first, and the first corner again to close it. The line "0 0" ends the file.
    EXPECT_EQ(
        "ENV 5\r\n1.000000 -2.000000\r\n1.000000 4.000000\r\n3.500000 4.000000\r\n3.500000 -2.000000\r\n"
        "1.000000 -2.000000\r\n0 0\r\n",
        Llegeix(dir / "r.vec"));
    DOC_VECTOR *doc = LlegeixDocVector(Nom("r.vec").c_str(), nullptr, 0);
    ASSERT_NE(nullptr, doc);
    EXPECT_STREQ("line", doc->object_type);
    EXPECT_STREQ("UTM-31N", doc->ref_system);
    // The last argument of the call was null, and the units read "pixels".
    EXPECT_STREQ("pixels", doc->ref_units);
    EXPECT_EQ(3.5, doc->max_X);
    AlliberaDocVector(doc);
    // Read back as a ring.
    FITXER_PROVA f(Nom("r.vec"), "rt");
    PUNT_2D *v = nullptr;
    uint32_t *n = nullptr, parts = 0, cv = 0, cp = 0;
    EXPECT_EQ(LLEGEIX_VEC_FET, LlegeixLiniesVec(&v, nullptr, &n, &parts, &cv, &cp, f, "*", nullptr, 0));
    EXPECT_EQ(1u, parts);
    // The vertices and the counts come from different allocators, so each goes back through its
    // own release function.
    AlliberaGlobal(v);
    free(n);

    std::string llista = FesLlista("a.txt", 3);
    // The output name is built from the list's: "a.txt" gives "a_list.vec" and its document
    // "a_list.dvc".
    ASSERT_EQ(0, EscriuEnvolupantsLlistaVec(llista.c_str()));
    std::string text = Llegeix(dir / "a_list.vec");
    std::ostringstream esperat;
    esperat.setf(std::ios::fixed);
    esperat.precision(6);
    ENVOLUPANT unio;
    CalculaEnvolupantEnvolupants(&unio, extents.data(), 3);
    for (int k = 0; k < 3; k++)
    {
        const ENVOLUPANT &x = extents[k];
        // Here the corners run along the bottom side first, the opposite way round from the single
        // rectangle above, and each ring is headed by the member's full path.
        esperat << Membre(k) << " 5\r\n"
                << x.MinX << " " << x.MinY << "\r\n"
                << x.MaxX << " " << x.MinY << "\r\n"
                << x.MaxX << " " << x.MaxY << "\r\n"
                << x.MinX << " " << x.MaxY << "\r\n"
                << x.MinX << " " << x.MinY << "\r\n";
    }
    // One "0 0" ends the whole file, not each ring.
    EXPECT_EQ(esperat.str() + "0 0\r\n", text);
    doc = LlegeixDocVector(Nom("a_list.vec").c_str(), nullptr, 0);
    ASSERT_NE(nullptr, doc);
    EXPECT_STREQ("polygon", doc->object_type);
    EXPECT_STREQ("plane", doc->ref_system);
    // The document holds the union of the members, not the extent of a single one.
    EXPECT_EQ(unio.MinY, doc->min_Y);
    AlliberaDocVector(doc);
    EXPECT_TRUE(fs::exists(dir / "a_list.dvc"));

    // The directory does not exist, so the file cannot be created: the call returns 1. The list of
    // boxes holds just this message, so the successful calls before it raised none.
    EXPECT_EQ(1, EscriuRectanglesVec(Nom("missing/r.vec").c_str(), &e, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::No_puc_crear_s, Nom("missing/r.vec"))}, Caixes());
}
