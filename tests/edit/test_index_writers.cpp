// Record arrays of an index written back into their files, the topological-field switches, the
// sets of element numbers that follow renumbering and the numeric field fitted to a number.
#include "edit_fixture.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_open.h"
#include "edit/edit_files.h"
#include "edit/edit_names.h"
#include "edit/index_writers.h"
#include "edit/number_sets.h"
#include "edit/point_index.h"
#include "vector/graphic_element_records.h"
#include "vector/topology_index.h"

#include <cstring>

using namespace kxedit;

namespace
{
// Overwrites n bytes at `offset` of the file with 0xAA.
void Embruta(const fs::path &p, uint64_t offset, size_t n)
{
    FILE *f = fopen(p.string().c_str(), "r+b");
    ASSERT_NE(nullptr, f);
    std::string b(n, '\xAA');
    ASSERT_EQ(0, fseek(f, static_cast<long>(offset), SEEK_SET));
    ASSERT_EQ(n, fwrite(b.data(), 1, n, f));
    fclose(f);
}
} // namespace

// The index starts zeroed, so TearDown can release it even when a test stops before loading it.
class EscriptorsTest : public EditTest
{
  protected:
    INDEX_TOPOLOGIC idx{};
    void TearDown() override
    {
        AlliberaIndexTopologic(&idx);
        EditTest::TearDown();
    }
};

// The writers put back exactly the bytes their records came from: the record areas and the height
// records (after the 32-byte head that follows the last arc's vertices) are spoilt, then written.
TEST_F(EscriptorsTest, ArcAndNodeRecordsBackWhereTheyCameFrom)
{
    for (const char *k : {"", "2", "-1"})
    {
        SCOPED_TRACE(std::string("heights ") + k);
        // The directory is emptied so that no file of the previous round enters the next
        // photograph.
        fs::remove_all(dir / "capa");
        std::string arc = GeneraCapa("deu", "d", k);
        AlliberaIndexTopologic(&idx);
        ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &idx));
        auto abans = Fotografia();
        // From here the index loaded above holds the good copy of these records, so the files can
        // match again only if the writers really write them.
        Embruta(Capa("d.arc"), 48, 56ull * idx.n_arcs);
        Embruta(Capa("d.nod"), 48, 8ull * idx.n_nodes);
        if (idx.arcs_3d)
        {
            const REGISTRE_ARC &u = idx.arcs[idx.n_arcs - 1];
            // The vertices take 16 bytes each. If the last arc had 5 vertices at offset 1000, its
            // heights would start at 1000 + 80 + 32 = 1112, with 24 bytes for each arc.
            Embruta(Capa("d.arc"), u.offset_vertexs + 16ull * u.n_vertexs + 32, 24ull * idx.n_arcs);
        }
        {
            // The inner scope ends the streams' lives before the files are read back for
            // comparison.
            FITXER_EDICIO fa(arc.c_str(), "r+b");
            std::string nod = Nom("capa/d.nod");
            FITXER_EDICIO fn(nod.c_str(), "r+b");
            EXPECT_EQ(0, EscriuRegistresArcsIndex(fa, &idx));
            EXPECT_EQ(0, EscriuRegistresNodesIndex(fn, &idx));
        }
        EXPECT_EQ(abans, Fotografia());
        EXPECT_EQ("OK\n", Comprova("d"));
    }
    EXPECT_TRUE(Caixes().empty());
}

// A stream that cannot be written: 1 after message 24, where the writers used to say 0.
TEST_F(EscriptorsTest, WriteFailureIsReported)
{
    std::string arc = GeneraCapa("deu", "d", "2");
    ASSERT_EQ(0, CarregaIndexTopologic(nullptr, arc.c_str(), &idx));
    auto abans = Fotografia();
    {
        // A stream opened with "rb" makes every write fail. The node writer gets the arc stream
        // too, since the failure is all that matters here.
        FITXER_EDICIO fa(arc.c_str(), "rb");
        EXPECT_EQ(1, EscriuRegistresArcsIndex(fa, &idx));
        EXPECT_EQ(1, EscriuRegistresNodesIndex(fa, &idx));
    }
    EXPECT_EQ(abans, Fotografia());
    // One message from each of the two writers.
    EXPECT_EQ(std::vector<std::string>(2, Msg(msg_general::Error_escriptura_Disc_ple)), Caixes());
}

TEST_F(EditTest, PointHeightRecordsAfterTheHeadOfTheHeightSection)
{
    // Writes four points, with heights 0.5 to 3.5 and the flag 0x10, or without heights and with
    // flag 0, and returns the path as the code under test takes it.
    auto punts = [&](bool alcades)
    {
        Python("import sys\nsys.path.insert(0, r'" KX_SOURCE_DIR "/tests/vector')\n"
               "import make_vector_fixtures as mv\n"
               "p = [(3, 1), (1, 2), (2, 2), (1, 1)]\n"
               "h = [(-1, [float(i) + 0.5]) for i in range(len(p))] if " +
               std::string(alcades ? "True" : "False") +
               " else None\n"
               "open(r'" +
               (dir / "p.pnt").string() + "', 'wb').write(mv.point_file(p, 0x10 if h else 0, h))\n");
        return Nom("p.pnt");
    };
    for (bool alcades : {true, false})
    {
        std::string pnt = punts(alcades);
        INDEX_PUNTS idx{};
        ASSERT_EQ(0, CarregaIndexPunts(pnt.c_str(), &idx));
        std::string abans = Llegeix(dir / "p.pnt");
        // Header, four points of 16 bytes and the 32-byte head: 48 + 64 + 32 = 144, where the 96
        // bytes of height records start. Without heights there is nothing to spoil, and the writer
        // must succeed and leave the file unchanged.
        if (alcades) Embruta(dir / "p.pnt", 48 + 16 * 4 + 32, 24 * 4);
        {
            FITXER_EDICIO f(pnt.c_str(), "r+b");
            EXPECT_EQ(0, EscriuRegistres3DPunts(f, &idx));
        }
        EXPECT_EQ(abans, Llegeix(dir / "p.pnt")) << alcades;
        AlliberaIndexPunts(&idx);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST(AlgunCampTopoActiu, AnyOfSeven)
{
    EXPECT_EQ(0, AlgunCampTopoActiu(0, 0, 0, 0, 0, 0, 0));
    for (int i = 0; i < 7; i++)
    {
        uint32_t c[7] = {};
        // The top bit alone must still give exactly 1, so the answer cannot be a plain OR cut down
        // to a narrower type.
        c[i] = 1u << 31;
        EXPECT_EQ(1, AlgunCampTopoActiu(c[0], c[1], c[2], c[3], c[4], c[5], c[6])) << i;
    }
    // Another field in the structure stops the build here, a reminder that the function takes
    // seven separate arguments.
    static_assert(sizeof(CAMPS_TOPO_ACTUALITZAR) == 7 * sizeof(uint32_t));
}

TEST(ConjuntNumeros, FollowsRenumbering)
{
    CONJUNT_NUMEROS c;
    c.capacitat = 99; // whatever was there: initialising does not free
    InicialitzaConjuntNumeros(&c);
    EXPECT_EQ(0u, c.capacitat);
    AlliberaConjuntNumeros(&c); // an empty set stays empty
    EXPECT_EQ(nullptr, c.valors);
    for (uint32_t v : {7u, 3u, 9u, 3u})
        ASSERT_EQ(0, AfegeixNumeroConjunt(&c, v));
    EXPECT_EQ(5u, c.capacitat);
    // The repeated 3 was not stored, so three numbers become six; the sixth does not fit the
    // capacity of five, which grows to ten.
    for (uint32_t v : {1u, 2u, 4u})
        ASSERT_EQ(0, AfegeixNumeroConjunt(&c, v));
    EXPECT_EQ(10u, c.capacitat);
    AlliberaConjuntNumeros(&c);

    // Removing an element number also lowers every greater one by one, as elements are renumbered
    // after a deletion. Taking 5 from {3, 7, 9} finds nothing to remove but still gives {3, 6, 8};
    // taking 10 changes nothing.
    struct
    {
        uint32_t treu;
        std::vector<uint32_t> resultat;
    } casos[] = {{7, {3, 8}}, {5, {3, 6, 8}}, {3, {6, 8}}, {10, {3, 7, 9}}, {0, {2, 6, 8}}};
    for (const auto &cas : casos)
    {
        InicialitzaConjuntNumeros(&c);
        for (uint32_t v : {3u, 7u, 9u})
            ASSERT_EQ(0, AfegeixNumeroConjunt(&c, v));
        TreuNumeroConjunt(&c, cas.treu);
        EXPECT_EQ(cas.resultat, std::vector<uint32_t>(c.valors, c.valors + c.n)) << cas.treu;
        AlliberaConjuntNumeros(&c);
    }
}

TEST_F(EscriptorsTest, ArcsOfUndecidedSide)
{
    std::string arc = GeneraCapa("deu_fe", "d");
    std::string pol = Nom("capa/d.pol");
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &idx));
    CONJUNT_NUMEROS c{};
    ASSERT_EQ(0, AfegeixNumeroConjunt(&c, 2));
    // Success is 1 here, unlike the record writers, which return 0. Arc 7 joins the 2 already in
    // the set.
    EXPECT_EQ(1, AfegeixArcsCostatIndeterminat(pol.c_str(), &c, &idx));
    EXPECT_EQ((std::vector<uint32_t>{2, 7}), std::vector<uint32_t>(c.valors, c.valors + c.n));
    AlliberaConjuntNumeros(&c);
    EXPECT_TRUE(Caixes().empty());

    // Failures: 0 after the message, the set untouched.
    fs::copy_file(Capa("d.arc"), Capa("d.xyz"));
    // Three different failures: a copy of the arc file under a wrong extension, a polygon file
    // that does not exist, and one whose first byte was changed.
    std::string xyz = Nom("capa/d.xyz"), cap = Nom("capa/cap.pol"), mal = Nom("capa/mal.pol");
    {
        std::string b = Llegeix(Capa("d.pol"));
        b[0] = 'X';
        Escriu(Capa("mal.pol"), b);
    }
    EXPECT_EQ(0, AfegeixArcsCostatIndeterminat(xyz.c_str(), &c, &idx));
    EXPECT_EQ(0, AfegeixArcsCostatIndeterminat(cap.c_str(), &c, &idx));
    EXPECT_EQ(0, AfegeixArcsCostatIndeterminat(mal.c_str(), &c, &idx));
    // The set was released above, so it entered these calls empty and must still be empty.
    EXPECT_EQ(0u, c.n);
    auto caixes = Caixes();
    ASSERT_EQ(3u, caixes.size());
    EXPECT_EQ(Msg(msg_general::Extensio_fitxer_incorrecta_s, xyz), caixes[0]);
    EXPECT_EQ(Msg(msg_general::No_puc_obrir_s, cap), caixes[1]);
}

// The fitting of a numeric field under its other name: the flag is only ever raised.
TEST_F(EditTest, NumericFieldFittedToItsNumber)
{
    GeneraCapa("bucle", "b");
    std::string taula = Nom("capa/bA.dbf");
    BASE_DADES_XP *bd = ObreDBF(taula.c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    char **regs = CreaLlistaBuffers(2, bd->BytesPerRegistre, 0);
    ASSERT_NE(nullptr, regs);
    ASSERT_EQ(1, LlegeixRegistreDBFObrintFitxer(bd, 0, regs[0]));
    ASSERT_EQ(1, LlegeixRegistreDBFObrintFitxer(bd, 1, regs[1]));
    const uint32_t camp = 1; // N_VERTEXS, width 3
    ASSERT_EQ(3u, bd->Camp[camp].BytesPerCamp);
    // The offset stays valid after the widening, because a field that grows moves the fields after
    // it, not its own start.
    uint32_t llarg = bd->BytesPerRegistre, off = bd->Camp[camp].BytesAcumulats;
    std::string vell0(regs[0] + off, 3);

    // Neither 0 nor 1, so the test can tell a flag left alone from one that was written.
    uint32_t eixamplat = 7;
    EXPECT_EQ(1, AjustaCampNumericRegistres(bd, camp, 999, 2, regs, &eixamplat, 0));
    EXPECT_EQ(7u, eixamplat);
    EXPECT_EQ(llarg, bd->BytesPerRegistre);
    EXPECT_EQ(vell0, std::string(regs[0] + off, 3));
    // The last argument decides whether the number is written into the buffers: with 0 the field
    // is only made wide enough, with 1 both records receive 999.
    EXPECT_EQ(1, AjustaCampNumericRegistres(bd, camp, 999, 2, regs, &eixamplat, 1));
    EXPECT_EQ("999", std::string(regs[1] + off, 3));

    eixamplat = 0;
    memcpy(regs[0] + off, " 12", 3);
    // 1000 needs four digits, so the field grows from 3 to 4 and the record by one byte. The old
    // values stay, moved to the right behind a blank: " 12" becomes "  12".
    EXPECT_EQ(1, AjustaCampNumericRegistres(bd, camp, 1000, 2, regs, &eixamplat, 0));
    EXPECT_EQ(1u, eixamplat);
    EXPECT_EQ(4u, bd->Camp[camp].BytesPerCamp);
    EXPECT_EQ(llarg + 1, bd->BytesPerRegistre);
    EXPECT_EQ("  12", std::string(regs[0] + off, 4));
    EXPECT_EQ(" 999", std::string(regs[1] + off, 4));
    // The field is already four wide, so this call just writes the value; it also shows that the
    // flag may be null.
    EXPECT_EQ(1, AjustaCampNumericRegistres(bd, camp, 1000, 2, regs, nullptr, 1));
    EXPECT_EQ("1000", std::string(regs[0] + off, 4));
    // A field number equal to the field count is past the last field, and the call still answers
    // 1.
    EXPECT_EQ(1, AjustaCampNumericRegistres(bd, bd->ncamps, 1000000, 1, regs, &eixamplat, 1));
    uint32_t n = 2;
    AlliberaLlistaBuffers(&n, &regs);
    AlliberaBDXP(bd);
    EXPECT_TRUE(Caixes().empty());
}
