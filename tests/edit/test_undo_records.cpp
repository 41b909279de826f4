// Undo records: entries added in blocks with a snapshot of the layer at the first entry of each
// block, deep copies of the slots each operation code uses, and the wrapper contract.
#include "edit_fixture.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_open.h"
#include "edit/arc_reversal.h"
#include "vector/graphic_element_records.h"
#include "win32/paths.h"
#include "win32/ui.h"

#include <algorithm>
#include <set>

using namespace kxedit;

// Drives the undo stack directly through DesaEstatDesfer and through one wrapper,
// GiraSentitArcDesfer, then reads the saved entries back from estat. FixaEstatDesferActual must
// make estat current before a save, since the saves name no state themselves. The tests compare
// snapshot folders on disk, the ownership of copied slots, and the failure marks and switch left
// after a save or a worker fails.
class DesferTest : public EditTest
{
  protected:
    ESTAT_DESFER estat{};
    void TearDown() override
    {
        // The entries own global memory blocks. Releasing them here covers tests that an ASSERT
        // ends early, because TearDown still runs.
        AlliberaEstatDesfer(&estat);
        EditTest::TearDown();
    }
    // Returns names only, as a set, so the order in which the directory is listed cannot affect a
    // comparison.
    static std::set<std::string> Fitxers(const fs::path &carpeta)
    {
        std::set<std::string> r;
        for (const auto &e : fs::directory_iterator(carpeta))
            r.insert(e.path().filename().string());
        return r;
    }
    // Entries keep their folder as a Windows path, which std::filesystem cannot open on a POSIX
    // host. A failed conversion is reported with EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    static fs::path Posix(const char *windows)
    {
        std::string p;
        EXPECT_TRUE(KxRutaAPosix(windows, p)) << windows;
        return p;
    }
};

TEST_F(DesferTest, SnapshotAtTheFirstEntryOfEachBlockForEveryLayerKind)
{
    GeneraCapa("deu");
    // Point and ".vec" layers: files whose content does not matter here.
    for (const char *f : {"llocs.pnt", "llocsT.rel", "llocsT.dbf", "traca.vec", "traca.dvc"})
        Escriu(Capa(f), f);
    // Thirty hours back, so a snapshot file dated at the moment of copying could not pass for one
    // that kept its source's time.
    auto abans =
        std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() - std::chrono::hours(30));
    for (const auto &e : fs::directory_iterator(dir / "capa"))
        fs::last_write_time(e.path(), abans);
    // An arc layer and its node layer share these six files, so either path must produce the same
    // snapshot; a polygon layer adds its own three.
    const std::set<std::string> arcs = {"rius.arc",  "rius.nod",  "riusA.rel",
                                        "riusN.rel", "riusA.dbf", "riusN.dbf"};
    std::set<std::string> poligons = arcs;
    poligons.insert({"rius.pol", "riusP.rel", "riusP.dbf"});
    struct CAS
    {
        uint8_t es_vec, tipus;
        const char *capa;
        std::set<std::string> fitxers;
    } casos[] = {
        {0, CAPA_DESFER_PUNTS, "llocs.pnt", {"llocs.pnt", "llocsT.rel", "llocsT.dbf"}},
        {0, CAPA_DESFER_ARCS, "rius.arc", arcs},
        {0, CAPA_DESFER_NODES, "rius.nod", arcs},
        {0, CAPA_DESFER_POLIGONS, "rius.pol", poligons},
        {1, CAPA_DESFER_ARCS, "traca.vec", {"traca.vec", "traca.dvc"}},
    };
    NEntradesBlocDesfer = 3;
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.capa);
        // Each layer kind needs a fresh state: one already in use keeps its old paths when made
        // current again, and leftover entries would shift the block positions checked below.
        AlliberaEstatDesfer(&estat);
        estat = ESTAT_DESFER{};
        std::string capa = Nom(fs::path("capa") / c.capa), arcs_pol = Nom("capa/rius.arc");
        FixaEstatDesferActual(c.es_vec, c.tipus, capa.c_str(), c.tipus == 2 ? arcs_pol.c_str() : nullptr,
                              &estat, 1);
        REGISTRE_DESFER r{};
        r.codi = 1;
        // Null options do not stop a direct save; skipping the save when there are none is the
        // wrappers' rule.
        for (int i = 0; i < 7; i++)
            ASSERT_EQ(0, DesaEstatDesfer(&r, nullptr));
        ASSERT_EQ(7u, estat.n_entrades);
        // Room grows by whole blocks: seven entries in blocks of three take three blocks, so
        // capacity is 9 and snapshots fall on entries 0, 3 and 6.
        EXPECT_EQ(9u, estat.capacitat);
        for (uint32_t i = 0; i < 7; i++)
        {
            const char *carpeta = estat.entrades[i].carpeta;
            if (i % 3 != 0)
            {
                EXPECT_STREQ("", carpeta);
                continue;
            }
            fs::path p = Posix(carpeta);
            EXPECT_NE(std::string::npos, p.filename().string().find("_giraarc$")) << p;
            EXPECT_EQ(c.fitxers, Fitxers(p));
            for (const std::string &f : c.fitxers)
                EXPECT_EQ(abans, fs::last_write_time(p / f)) << f;
        }
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DesferTest, KeptCopiesOwnTheirBlocksAndFollowTheCode)
{
    GeneraCapa("deu");
    std::string capa = Nom("capa/rius.arc");
    NEntradesBlocDesfer = 5;
    FixaEstatDesferActual(0, CAPA_DESFER_ARCS, capa.c_str(), nullptr, &estat, 1);
    BASE_DADES_XP *bd = ObreDBF(Nom("capa/riusA.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);

    // Allocated with new so that the test can destroy the sources before it reads the entries.
    std::vector<PUNT_2D> *v = new std::vector<PUNT_2D>(10, PUNT_2D{1, 2});
    std::vector<double> *z = new std::vector<double>(30, 7.5);
    char **regs = CreaLlistaBuffers(2, bd->BytesPerRegistre, LLISTA_BUFFERS_BLANCS);
    regs[1][1] = 'Q';
    struct CAS
    {
        uint32_t codi;
        int32_t k;
        // A negative k gives the total number of heights, so -2 keeps 2. A positive k is a number
        // per vertex, so 3 with 10 vertices keeps 30, even for code 3, whose entry drops the
        // vertex count.
        uint32_t n_z; // heights kept
    } casos[] = {{5, -2, 2}, {5, 3, 30}, {3, -2, 2}, {3, 3, 30}, {15, 3, 30}};
    for (const CAS &c : casos)
    {
        // Every case fills the same slots whether or not its code uses them, so the checks can
        // tell what was copied from what was left out.
        REGISTRE_DESFER r{};
        r.codi = c.codi;
        r.n_vertexs = 10;
        r.vertexs = v->data();
        r.codi_nz = c.k;
        r.valors_z = z->data();
        r.taula_arcs = bd;
        r.n_registres = 2;
        r.registres = regs;
        r.index_vertex = 4;
        r.index_element = 3;
        ASSERT_EQ(0, DesaEstatDesfer(&r, nullptr));
    }
    REGISTRE_DESFER sis{};
    sis.codi = 6;
    sis.bits = 0xFF;
    sis.punt[0] = 3;
    sis.punt[1] = 4;
    ASSERT_EQ(0, DesaEstatDesfer(&sis, nullptr));
    // The caller's blocks change and go away: the entries keep their own copies.
    (*v)[0].x = -1;
    (*z)[0] = -1;
    regs[1][1] = 'Z';
    delete v;
    delete z;
    uint32_t n = 2;
    AlliberaLlistaBuffers(&n, &regs);
    AlliberaBDXP(bd);

    ASSERT_EQ(6u, estat.n_entrades);
    for (size_t i = 0; i < 5; i++)
    {
        SCOPED_TRACE(i);
        const REGISTRE_DESFER &c = estat.entrades[i].registre;
        EXPECT_EQ(casos[i].k, c.codi_nz);
        ASSERT_NE(nullptr, c.valors_z);
        EXPECT_EQ(7.5, c.valors_z[0]);
        EXPECT_EQ(7.5, c.valors_z[casos[i].n_z - 1]);
        // GlobalSize may report more than was requested, hence a lower bound: 16 bytes for 2
        // heights, 240 for 30.
        EXPECT_GE(GlobalSize(GlobalHandle(c.valors_z)), casos[i].n_z * 8u);
        ASSERT_NE(nullptr, c.vertexs);
        EXPECT_EQ(1.0, c.vertexs[0].x);
        // Code 3 keeps the vertex index, not the vertex count; 5 and 15 the count, not the index.
        EXPECT_EQ(casos[i].codi == 3 ? 0u : 10u, c.n_vertexs);
        EXPECT_EQ(casos[i].codi == 3 ? 4u : 0u, c.index_vertex);
        EXPECT_EQ(casos[i].codi == 3 ? 3u : 0u, c.index_element);
        ASSERT_NE(nullptr, c.registres);
        EXPECT_EQ('Q', c.registres[1][1]);
        EXPECT_EQ(2u, c.n_registres);
        // These codes do not take the point: the caller's zeros give way to 2.9e301, the value
        // that the point session's replay reads as no point given.
        EXPECT_EQ(2.9e301, c.punt[0]);
        // The caller left conjunt null, yet the entry holds an allocated one with n at zero, so
        // readers of these entries can look at n directly.
        ASSERT_NE(nullptr, c.conjunt);
        EXPECT_EQ(0u, c.conjunt->n);
    }
    const REGISTRE_DESFER &c6 = estat.entrades[5].registre;
    // Of the 0xFF given, code 6 keeps only the low three bits.
    EXPECT_EQ(0x07, c6.bits);
    EXPECT_EQ(3.0, c6.punt[0]);
    EXPECT_EQ(nullptr, c6.valors_z);
    EXPECT_EQ(nullptr, c6.registres);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DesferTest, WrapperRecordsMarksFailuresAndStopsAfterAFailedSave)
{
    std::string arc = GeneraCapa("deu");
    FixaEstatDesferActual(0, CAPA_DESFER_ARCS, arc.c_str(), nullptr, &estat, 1);
    OPCIONS_EDICIO o{};
    ASSERT_EQ(0, GiraSentitArcDesfer(arc.c_str(), 1, nullptr, nullptr, nullptr, &o));
    ASSERT_EQ(1u, estat.n_entrades);
    EXPECT_EQ(7u, estat.entrades[0].registre.codi);
    EXPECT_EQ(1u, estat.entrades[0].registre.index_element);
    EXPECT_EQ(0, estat.entrades[0].fallada);

    // A failed worker marks its entry.
    std::string dolent = Nom("capa/rius.nod");
    // The state still describes the valid arc layer, so the save succeeds and only the worker
    // fails, on the node file.
    EXPECT_EQ(1, GiraSentitArcDesfer(dolent.c_str(), 1, nullptr, nullptr, nullptr, &o));
    ASSERT_EQ(2u, estat.n_entrades);
    EXPECT_EQ(1, estat.entrades[1].fallada);

    // No options, or the "no undo" bit: nothing recorded, nothing marked.
    EXPECT_EQ(1, GiraSentitArcDesfer(dolent.c_str(), 1, nullptr, nullptr, nullptr, nullptr));
    OPCIONS_EDICIO sense{{0, OPCIO_EDICIO_SENSE_DESFER, 0}};
    EXPECT_EQ(1, GiraSentitArcDesfer(dolent.c_str(), 1, nullptr, nullptr, nullptr, &sense));
    EXPECT_EQ(2u, estat.n_entrades);

    // A snapshot that cannot be made: the entry is marked, the switch goes off, the edit still runs.
    AlliberaEstatDesfer(&estat);
    estat = ESTAT_DESFER{};
    std::string falta = Nom("capa/falta.arc");
    FixaEstatDesferActual(0, CAPA_DESFER_ARCS, falta.c_str(), nullptr, &estat, 1);
    // Clears the boxes recorded so far, so the exact list compared below holds only those of the
    // failed save.
    KxGravadoraBuida();
    auto abans = Llegeix(Capa("rius.arc"));
    // The result is the worker's, not the save's: the edit acts on rius.arc while the state points
    // to the missing falta.arc.
    ASSERT_EQ(0, GiraSentitArcDesfer(arc.c_str(), 1, nullptr, nullptr, nullptr, &o));
    EXPECT_NE(abans, Llegeix(Capa("rius.arc")));
    ASSERT_EQ(1u, estat.n_entrades);
    EXPECT_EQ(1, estat.entrades[0].fallada);
    EXPECT_EQ(0, estat.desfer_actiu);
    EXPECT_EQ(
        (std::vector<std::string>{Msg(msg_general::No_puc_restaurar_copia_temporal_s, Nom("capa/falta.arc")),
                                  Msg(msg_general::No_es_podra_desfer)}),
        Caixes());
    // With the switch off, the edit succeeds without a new entry or another attempt at a snapshot.
    ASSERT_EQ(0, GiraSentitArcDesfer(arc.c_str(), 1, nullptr, nullptr, nullptr, &o));
    EXPECT_EQ(1u, estat.n_entrades);

    // Made current again, a state in use keeps its paths and flags.
    FixaEstatDesferActual(1, CAPA_DESFER_PUNTS, arc.c_str(), nullptr, &estat, 1);
    EXPECT_EQ(0, estat.EsVec);
    EXPECT_EQ(falta, estat.cami_capa);
    // The call passed 1 for the switch, but a switch turned off by a failed save stays off.
    EXPECT_EQ(0, estat.desfer_actiu);
}
