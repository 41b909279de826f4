// The undoable entry points: scripted editing sessions with a stack of blocks of three entries;
// each saved record against its call, the snapshot folders against the layer's files before their
// entry, and the layer restored from a snapshot and replayed through the workers (the test plays
// the editing program) against the layer after the session. Then the cases that save nothing and
// the marking of failures.
#include "edit_fixture.h"
#include "helpers/fixed_clock.h"

#include "dbf/dbf_open.h"
#include "edit/arc_split.h"
#include "edit/empty_layer.h"
#include "edit/line_insertion.h"
#include "edit/point_edit.h"
#include "edit/point_index.h"
#include "edit/undo_entry_points.h"
#include "edit/vertex_deletion.h"
#include "edit/vertex_insertion.h"
#include "edit/vertex_move.h"
#include "edit/arc_removal.h"
#include "vector/graphic_element_records.h"
#include "vector/topology_index.h"
#include "win32/paths.h"

#include <cstring>
#include <functional>

using namespace kxedit;

namespace
{
// A code of the test's own for the point removals it saves itself (no library operation uses 1).
const uint32_t CODI_PROVA_ESBORRA_PUNT = 1;
} // namespace

class EntradesDesferTest : public EditTest
{
  protected:
    ESTAT_DESFER estat{};
    INDEX_PUNTS idx{};
    INDEX_TOPOLOGIC topo{};
    void TearDown() override
    {
        AlliberaEstatDesfer(&estat);
        AlliberaIndexPunts(&idx);
        AlliberaIndexTopologic(&topo);
        EditTest::TearDown();
    }
    std::string CapaPunts()
    {
        fs::create_directories(dir / "capa");
        std::string base = (dir / "capa" / "llocs").string();
        Python("import sys\nsys.path.insert(0, r'" KX_SOURCE_DIR "/tests/vector')\n"
               "sys.path.insert(0, r'" KX_SOURCE_DIR "/tests/edit')\n"
               "import make_vector_fixtures as mv, make_edit_layers as me\n"
               "p = [(0, 0), (1, 1), (2, 2), (3, 3)]\n"
               "h = [(-1, [float(i)]) for i in range(4)]\n"
               "open(r'" + base + ".pnt', 'wb').write(mv.point_file(p, 0x11, h))\n"
               "me.table(r'" + base + "T.dbf', [('-n', 'ID_GRAFIC', 5, 0), ('-s', 'NOM', 4, 0)], "
               "[(0, 'a'), (1, 'b'), (2, 'c'), (3, 'd')])\n"
               "me.rel(r'" + base + "T.rel', 'llocsT.dbf')\n");
        return Nom(fs::path("capa") / "llocs.pnt");
    }
    static fs::path Posix(const char *windows)
    {
        std::string p;
        EXPECT_TRUE(KxRutaAPosix(windows, p)) << windows;
        return p;
    }
    // The files of a snapshot folder, by name.
    static std::map<std::string, std::string> Carpeta(const fs::path &p)
    {
        std::map<std::string, std::string> r;
        for (const auto &e : fs::directory_iterator(p))
            r[e.path().filename().string()] = Llegeix(e.path());
        return r;
    }
    // n blank records of the table, each named in field `camp` after `nom` and its number; their
    // bytes as given go to `donats`.
    static char **Registres(const BASE_DADES_XP *taula, uint32_t camp, uint32_t n, const std::string &nom,
                            std::vector<std::string> &donats)
    {
        char **regs = CreaLlistaBuffers(n, taula->BytesPerRegistre, LLISTA_BUFFERS_BLANCS);
        donats.clear();
        for (uint32_t j = 0; regs && j < n; j++)
        {
            std::string text = nom + std::to_string(j);
            memcpy(regs[j] + taula->Camp[camp].BytesAcumulats, text.data(), text.size());
            donats.emplace_back(regs[j], taula->BytesPerRegistre);
        }
        return regs;
    }
    // The kept list holds its own copy of each record given, as long as the table's records.
    static void ComprovaCopia(char *const *copia, uint32_t n_copia, const std::vector<std::string> &donats,
                              const char *slot)
    {
        SCOPED_TRACE(slot);
        ASSERT_EQ(donats.size(), n_copia);
        if (donats.empty())
        {
            EXPECT_EQ(nullptr, copia);
            return;
        }
        ASSERT_NE(nullptr, copia);
        for (size_t j = 0; j < donats.size(); j++)
            EXPECT_EQ(donats[j], std::string(copia[j], donats[j].size())) << j;
    }
    // Puts the snapshot of entry k back as the layer.
    void Restaura(uint32_t k)
    {
        fs::path p = Posix(estat.entrades[k].carpeta);
        for (const auto &e : fs::directory_iterator(p))
            fs::copy_file(e.path(), dir / "capa" / e.path().filename(), fs::copy_options::overwrite_existing);
    }
};

TEST_F(EntradesDesferTest, PointSessionSnapshotsRecordsAndReplay)
{
    std::string pnt = CapaPunts();
    NEntradesBlocDesfer = 3;
    FixaEstatDesferActual(0, CAPA_DESFER_PUNTS, pnt.c_str(), nullptr, &estat, 1);
    ASSERT_EQ(0, CarregaIndexPunts(pnt.c_str(), &idx));
    OPCIONS_EDICIO pla{{0, 0, 0}}, unic{{OPCIO_EDICIO_PUNT_UNIC, 0, 0}};

    // The session: twenty edits; the snapshot expected for each entry is the layer before it.
    std::vector<std::map<std::string, std::string>> abans;
    std::vector<std::function<void()>> edicions;
    auto afegeix = [&](double x, double y, std::vector<double> z, const OPCIONS_EDICIO *o, int esperat)
    {
        edicions.push_back(
            [=, this]
            {
                PUNT_2D p{x, y};
                EXPECT_EQ(esperat, AfegeixPuntDesfer(pnt.c_str(), &p, z.empty() ? nullptr : z.data(),
                                                     static_cast<uint32_t>(z.size()), nullptr, 0, nullptr, &idx, o));
            });
    };
    auto mou = [&](uint32_t i, double x, double y, std::vector<double> z, const OPCIONS_EDICIO *o, int esperat)
    {
        edicions.push_back(
            [=, this]
            {
                PUNT_2D p{x, y};
                EXPECT_EQ(esperat, MouPuntDesfer(pnt.c_str(), i, std::isnan(x) ? nullptr : &p,
                                                 z.empty() ? nullptr : z.data(), static_cast<uint32_t>(z.size()),
                                                 nullptr, &idx, o));
            });
    };
    auto esborra = [&](uint32_t i)
    {
        edicions.push_back(
            [=, this]
            {
                // The editing program saves its own entry for a removal.
                REGISTRE_DESFER r{};
                r.codi = CODI_PROVA_ESBORRA_PUNT;
                r.index_element = i;
                ASSERT_EQ(0, DesaEstatDesfer(&r, &pla));
                EXPECT_EQ(0, EsborraPuntDesfer(pnt.c_str(), i, nullptr, &idx, &pla));
            });
    };
    const double NP = std::nan("");
    afegeix(5, 5, {50}, &pla, 0);
    afegeix(6, 6, {60, 61}, &unic, 0);
    afegeix(6, 6, {62}, &unic, 1);
    mou(0, 7, 7, {}, &pla, 0);
    mou(1, 2, 2, {}, &unic, 1);
    mou(2, NP, NP, {9, 8, 7}, &pla, 0);
    esborra(0);
    afegeix(8, 1, {}, &pla, 0);
    mou(3, 9, 9, {90}, &unic, 0);
    mou(4, 5, 5, {55}, &unic, 1);
    afegeix(1, 8, {18}, &pla, 0);
    esborra(2);
    mou(0, 0.5, 0.5, {}, &pla, 0);
    afegeix(2, 9, {29, 30}, &unic, 0);
    mou(1, NP, NP, {1, 2}, &unic, 1);
    afegeix(3, 9, {}, &pla, 0);
    mou(5, 3, 9, {}, &unic, 1);
    esborra(1);
    afegeix(4, 4, {44}, &pla, 0);
    mou(99, 1, 1, {}, &pla, 2);
    ASSERT_EQ(20u, edicions.size());
    for (auto &e : edicions)
    {
        abans.push_back(Fotografia());
        e();
    }
    ASSERT_EQ(20u, estat.n_entrades);
    EXPECT_EQ(1, estat.desfer_actiu);
    const auto despres = Fotografia();

    // Records as the rows give them; the last one (a point beyond the count) marked failed.
    const REGISTRE_DESFER &a1 = estat.entrades[1].registre;
    EXPECT_EQ(0u, a1.codi);
    EXPECT_EQ(6.0, a1.punt[0]);
    EXPECT_EQ(-2, a1.codi_nz);
    ASSERT_NE(nullptr, a1.valors_z);
    EXPECT_EQ(61.0, a1.valors_z[1]);
    EXPECT_EQ(OPCIO_EDICIO_PUNT_UNIC, estat.entrades[1].opcions[0]);
    EXPECT_EQ(1, estat.entrades[2].fallada); // a duplicate refused: the worker's 1
    const REGISTRE_DESFER &m5 = estat.entrades[5].registre;
    EXPECT_EQ(6u, m5.codi);
    EXPECT_EQ(2u, m5.index_element);
    EXPECT_EQ(2.9e301, m5.punt[0]);
    EXPECT_EQ(-3, m5.codi_nz);
    EXPECT_EQ(0, estat.entrades[4].fallada); // a merge (1) is no failure
    EXPECT_EQ(1, estat.entrades[19].fallada);
    for (uint32_t k = 0; k < 19; k++)
        if (k != 2)
        {
            EXPECT_EQ(0, estat.entrades[k].fallada) << k;
        }

    // The snapshots: the layer as it stood before the first entry of each block.
    for (uint32_t k = 0; k < 20; k++)
    {
        if (k % 3 != 0)
        {
            EXPECT_STREQ("", estat.entrades[k].carpeta);
            continue;
        }
        EXPECT_EQ(abans[k], Carpeta(Posix(estat.entrades[k].carpeta))) << k;
    }

    // Restored from the snapshot of entry 12 and replayed: the layer after the session.
    Restaura(12);
    AlliberaIndexPunts(&idx);
    ASSERT_EQ(0, CarregaIndexPunts(pnt.c_str(), &idx));
    EstatDesferActual = nullptr;
    for (uint32_t k = 12; k < 20; k++)
    {
        const ENTRADA_DESFER &e = estat.entrades[k];
        const REGISTRE_DESFER &r = e.registre;
        OPCIONS_EDICIO o{{e.opcions[0], e.opcions[1], e.opcions[2]}};
        uint32_t m = static_cast<uint32_t>(r.codi_nz < 0 ? -r.codi_nz : r.codi_nz);
        PUNT_2D p{r.punt[0], r.punt[1]};
        if (r.codi == 0)
            AfegeixPunt(pnt.c_str(), &p, r.valors_z, m, nullptr, 0, nullptr, &idx, &o);
        else if (r.codi == 6)
            MouPunt(pnt.c_str(), r.index_element, r.punt[0] == 2.9e301 ? nullptr : &p, r.valors_z, m, nullptr,
                    &idx, &o);
        else if (r.codi == CODI_PROVA_ESBORRA_PUNT)
            EsborraPunt(pnt.c_str(), r.index_element, nullptr, &idx);
    }
    EXPECT_EQ(despres, Fotografia());
}

TEST_F(EntradesDesferTest, NothingSavedWithoutOptionsStackOrSwitch)
{
    std::string pnt = CapaPunts();
    ASSERT_EQ(0, CarregaIndexPunts(pnt.c_str(), &idx));
    OPCIONS_EDICIO o{{0, 0, 0}}, sense{{0, OPCIO_EDICIO_SENSE_DESFER, 0}};
    PUNT_2D p{10, 10};
    // No stack: the worker runs.
    ASSERT_EQ(0, AfegeixPuntDesfer(pnt.c_str(), &p, nullptr, 0, nullptr, 0, nullptr, &idx, &o));
    FixaEstatDesferActual(0, CAPA_DESFER_PUNTS, pnt.c_str(), nullptr, &estat, 1);
    p = {11, 11};
    ASSERT_EQ(0, AfegeixPuntDesfer(pnt.c_str(), &p, nullptr, 0, nullptr, 0, nullptr, &idx, nullptr));
    p = {12, 12};
    ASSERT_EQ(0, AfegeixPuntDesfer(pnt.c_str(), &p, nullptr, 0, nullptr, 0, nullptr, &idx, &sense));
    EXPECT_EQ(0u, estat.n_entrades);
    EXPECT_EQ(7u, idx.n_punts);
    // One entry, then failures that save nothing mark nothing.
    p = {13, 13};
    ASSERT_EQ(0, AfegeixPuntDesfer(pnt.c_str(), &p, nullptr, 0, nullptr, 0, nullptr, &idx, &o));
    ASSERT_EQ(1u, estat.n_entrades);
    EXPECT_EQ(2, MouPuntDesfer(pnt.c_str(), 99, &p, nullptr, 0, nullptr, &idx, nullptr));
    EXPECT_EQ(2, MouPuntDesfer(pnt.c_str(), 99, &p, nullptr, 0, nullptr, &idx, &sense));
    // The point removal saves nothing and never marks the newest entry, which is not its own.
    EXPECT_EQ(1, EsborraPuntDesfer(pnt.c_str(), 99, nullptr, &idx, &o));
    EXPECT_EQ(1u, estat.n_entrades);
    EXPECT_EQ(0, estat.entrades[0].fallada);
    // Switch off: nothing saved.
    estat.desfer_actiu = 0;
    p = {14, 14};
    ASSERT_EQ(0, AfegeixPuntDesfer(pnt.c_str(), &p, nullptr, 0, nullptr, 0, nullptr, &idx, &o));
    EXPECT_EQ(1u, estat.n_entrades);
}

TEST_F(EntradesDesferTest, FailedSaveTurnsTheSwitchOffAndTheEditRuns)
{
    std::string pnt = CapaPunts();
    ASSERT_EQ(0, CarregaIndexPunts(pnt.c_str(), &idx));
    // The snapshot of a layer whose files are missing cannot be made.
    std::string falta = Nom("capa/falta.pnt");
    FixaEstatDesferActual(0, CAPA_DESFER_PUNTS, falta.c_str(), nullptr, &estat, 1);
    OPCIONS_EDICIO o{{0, 0, 0}};
    PUNT_2D p{10, 10};
    auto abans = Llegeix(Capa("llocs.pnt"));
    ASSERT_EQ(0, AfegeixPuntDesfer(pnt.c_str(), &p, nullptr, 0, nullptr, 0, nullptr, &idx, &o));
    EXPECT_NE(abans, Llegeix(Capa("llocs.pnt")));
    EXPECT_EQ(0, estat.desfer_actiu);
    ASSERT_EQ(1u, estat.n_entrades);
    EXPECT_EQ(1, estat.entrades[0].fallada);
    // A worker failure afterwards marks nothing more and saves nothing.
    EXPECT_EQ(2, MouPuntDesfer(pnt.c_str(), 99, &p, nullptr, 0, nullptr, &idx, &o));
    EXPECT_EQ(1u, estat.n_entrades);
}

TEST_F(EntradesDesferTest, ArcSessionRecordsAndReplay)
{
    // The session and its replay date the tables they rewrite: one day for both.
    const kxsuport::DataFixa data;
    std::string arc = GeneraCapa("deu");
    std::string pol = Nom("capa/rius.pol");
    NEntradesBlocDesfer = 3;
    FixaEstatDesferActual(0, CAPA_DESFER_POLIGONS, pol.c_str(), arc.c_str(), &estat, 1);
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &topo));
    OPCIONS_EDICIO o{{0, 0, 0}};
    const uint32_t n_arcs = topo.n_arcs;
    // A free-standing line, far from the layer.
    std::vector<PUNT_2D> linia = {{1000, 1000}, {1010, 1000}, {1010, 1010}};
    auto abans = Fotografia();
    ASSERT_EQ(0, AfegeixLiniaArcsDesfer(pol.c_str(), arc.c_str(), linia.data(), 3, nullptr, 0, nullptr, nullptr, 0,
                                        nullptr, nullptr, nullptr, nullptr, &topo, &o));
    ASSERT_EQ(n_arcs + 1, topo.n_arcs);
    PUNT_2D mig{1010, 1005};
    ASSERT_EQ(0, InsereixVertexArcDesfer(pol.c_str(), arc.c_str(), n_arcs, 1, &mig, nullptr, 0, nullptr, nullptr,
                                         nullptr, nullptr, &topo, &o));
    PUNT_2D nou{1011, 1004};
    ASSERT_EQ(0, MouVertexArcDesfer(pol.c_str(), arc.c_str(), n_arcs, 2, &nou, nullptr, 0, nullptr, nullptr, 0,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, &topo, &o));
    auto abans_3 = Fotografia();
    ASSERT_EQ(0, EsborraVertexArcDesfer(pol.c_str(), arc.c_str(), n_arcs, 1, nullptr, nullptr, 0, nullptr, nullptr,
                                        nullptr, nullptr, &topo, &o));
    // A vertex beyond the arc: the worker fails and the entry is marked.
    EXPECT_EQ(1, MouVertexArcDesfer(pol.c_str(), arc.c_str(), n_arcs, 40, &nou, nullptr, 0, nullptr, nullptr, 0,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, &topo, &o));
    // The new arc has its sides still to be decided: the removal refuses it (7148), and marks.
    EXPECT_EQ(1, EsborraArcDesfer(pol.c_str(), arc.c_str(), n_arcs, nullptr, nullptr, nullptr, nullptr, nullptr, &topo,
                                  &o));
    ASSERT_EQ(6u, estat.n_entrades);
    const auto despres = Fotografia();

    const uint32_t codis[] = {5, 3, 6, 2, 6, 4};
    for (uint32_t k = 0; k < 6; k++)
    {
        EXPECT_EQ(codis[k], estat.entrades[k].registre.codi) << k;
        EXPECT_EQ(k >= 4 ? 1 : 0, estat.entrades[k].fallada) << k;
    }
    const REGISTRE_DESFER &l = estat.entrades[0].registre;
    ASSERT_EQ(3u, l.n_vertexs);
    EXPECT_EQ(1010.0, l.vertexs[2].y);
    EXPECT_EQ(n_arcs, estat.entrades[1].registre.index_element);
    EXPECT_EQ(1u, estat.entrades[1].registre.index_vertex);
    ASSERT_NE(nullptr, estat.entrades[1].registre.vertexs);
    EXPECT_EQ(1005.0, estat.entrades[1].registre.vertexs[0].y);
    EXPECT_EQ(1011.0, estat.entrades[2].registre.punt[0]);
    EXPECT_EQ(2u, estat.entrades[2].registre.index_vertex);
    EXPECT_EQ(1u, estat.entrades[3].registre.index_vertex);
    EXPECT_EQ(n_arcs, estat.entrades[5].registre.index_element);
    EXPECT_EQ(abans, Carpeta(Posix(estat.entrades[0].carpeta)));
    EXPECT_EQ(abans_3, Carpeta(Posix(estat.entrades[3].carpeta)));

    // Replayed from the first snapshot through the workers: the same layer.
    Restaura(0);
    EstatDesferActual = nullptr;
    AlliberaIndexTopologic(&topo);
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &topo));
    for (uint32_t k = 0; k < 6; k++)
    {
        const REGISTRE_DESFER &r = estat.entrades[k].registre;
        PUNT_2D p{r.punt[0], r.punt[1]};
        switch (r.codi)
        {
        case 5:
            AfegeixLiniaArcs(pol.c_str(), arc.c_str(), r.vertexs, r.n_vertexs, nullptr, 0, nullptr, nullptr, 0, nullptr,
                             nullptr, nullptr, nullptr, &topo, &o, 0, nullptr, nullptr, nullptr, nullptr);
            break;
        case 3:
            InsereixVertexArc(pol.c_str(), arc.c_str(), r.index_element, r.index_vertex, r.vertexs, nullptr, 0,
                              nullptr, nullptr, nullptr, nullptr, &topo, &o);
            break;
        case 6:
            MouVertexArc(pol.c_str(), arc.c_str(), r.index_element, r.index_vertex, &p, nullptr, 0, nullptr, nullptr,
                         0, nullptr, nullptr, nullptr, nullptr, nullptr, &topo, &o);
            break;
        case 2:
            EsborraVertexArc(pol.c_str(), arc.c_str(), r.index_element, r.index_vertex, nullptr, nullptr, 0, nullptr,
                             nullptr, nullptr, nullptr, &topo, &o);
            break;
        case 4:
            EsborraArc(pol.c_str(), arc.c_str(), r.index_element, nullptr, nullptr, nullptr, nullptr, nullptr, &topo,
                       &o, nullptr, 1);
            break;
        }
    }
    auto replay = Fotografia();
    // The ".rel" files carry the time of the run in their lineage.
    for (auto *m : {&replay, const_cast<std::map<std::string, std::string> *>(&despres)})
        for (auto it = m->begin(); it != m->end();)
            it = it->first.size() > 4 && it->first.substr(it->first.size() - 4) == ".rel" ? m->erase(it) : ++it;
    EXPECT_EQ(despres, replay);
}

// Every point added keeps a copy of the records it was given, past the first block of entries and
// after the caller's lists are gone.
TEST_F(EntradesDesferTest, PointAddsKeepCopiesOfTheirRecords)
{
    std::string pnt = Nom("buida.pnt");
    ASSERT_EQ(0, CreaCapaPuntsBuida(pnt.c_str(), "NOM", 12));
    BASE_DADES_XP *taula = ObreDBF(Nom("buidaT.dbf").c_str(), OBRE_DBF_AMB_REL);
    ASSERT_NE(nullptr, taula);
    NEntradesBlocDesfer = 2;
    FixaEstatDesferActual(0, CAPA_DESFER_PUNTS, pnt.c_str(), nullptr, &estat, 1);
    OPCIONS_EDICIO o{{0, 0, 0}};
    std::vector<std::vector<std::string>> donats(5);
    for (uint32_t k = 0; k < 5; k++)
    {
        char **regs = Registres(taula, 1, 1, "lloc" + std::to_string(k) + "_", donats[k]);
        ASSERT_NE(nullptr, regs);
        PUNT_2D p{double(k), double(2 * k)};
        EXPECT_EQ(0, AfegeixPuntDesfer(pnt.c_str(), &p, nullptr, 0, taula, 1, regs, &idx, &o));
        uint32_t n = 1;
        AlliberaLlistaBuffers(&n, &regs);
    }
    AlliberaBDXP(taula);
    ASSERT_EQ(5u, estat.n_entrades);
    for (uint32_t k = 0; k < 5; k++)
    {
        SCOPED_TRACE(k);
        const REGISTRE_DESFER &r = estat.entrades[k].registre;
        EXPECT_EQ(0u, r.codi);
        EXPECT_EQ(double(k), r.punt[0]);
        EXPECT_EQ(0, estat.entrades[k].fallada);
        ComprovaCopia(r.registres, r.n_registres, donats[k], "registres");
    }
}

// Each entry point of the arc and polygon layers that takes records keeps a copy of them in the
// slot its code uses: the arc table's records in the first list (the arc table, given, describes
// a polygon layer's records), the polygon table's in the second; the caller's lists are released
// right after each call.
TEST_F(EntradesDesferTest, ArcAndPolygonEntryPointsKeepCopiesOfTheirRecords)
{
    std::string arc = GeneraCapa("deu");
    std::string pol = Nom("capa/rius.pol");
    BASE_DADES_XP *ta = ObreDBF(Nom("capa/riusA.dbf").c_str(), OBRE_DBF_AMB_REL);
    BASE_DADES_XP *tp = ObreDBF(Nom("capa/riusP.dbf").c_str(), OBRE_DBF_AMB_REL);
    ASSERT_NE(nullptr, ta);
    ASSERT_NE(nullptr, tp);
    ASSERT_NE(ta->BytesPerRegistre, tp->BytesPerRegistre);
    NEntradesBlocDesfer = 4;
    FixaEstatDesferActual(0, CAPA_DESFER_POLIGONS, pol.c_str(), arc.c_str(), &estat, 1);
    ASSERT_EQ(0, CarregaIndexTopologic(pol.c_str(), arc.c_str(), &topo));
    OPCIONS_EDICIO o{{0, 0, 0}};
    const uint32_t nou_arc = topo.n_arcs;
    std::vector<PUNT_2D> linia = {{1000, 1000}, {1010, 1000}, {1010, 1010}, {1000, 1010}};
    std::vector<PUNT_2D> contorn = {{2000, 2000}, {2010, 2000}, {2010, 2010}, {2000, 2010}, {2000, 2000}};
    PUNT_2D lloc{1011, 1004}, tall{1010, 1005};
    uint32_t fusio[] = {1, 2};
    struct CAS
    {
        const char *nom;
        uint32_t codi, n_arcs, n_poligons;
        std::function<int(uint32_t, char **, uint32_t, char **)> crida;
    } casos[] = {
        {"line", 5, 1, 0,
         [&](uint32_t n, char **r, uint32_t, char **)
         {
             return AfegeixLiniaArcsDesfer(pol.c_str(), arc.c_str(), linia.data(), 4, nullptr, 0, tp, ta, n,
                                           r, nullptr, nullptr, nullptr, &topo, &o);
         }},
        {"vertex moved", 6, 1, 0,
         [&](uint32_t n, char **r, uint32_t, char **)
         {
             return MouVertexArcDesfer(pol.c_str(), arc.c_str(), nou_arc, 2, &lloc, nullptr, 0, tp, ta, n, r,
                                       nullptr, nullptr, nullptr, nullptr, &topo, &o);
         }},
        {"arc split", 9, 2, 0,
         [&](uint32_t n, char **r, uint32_t, char **)
         {
             return ParteixArcEnVertexDesfer(pol.c_str(), arc.c_str(), nou_arc, 1, &tall, tp, ta, n, r, 0,
                                             nullptr, &topo, &o);
         }},
        {"vertex deleted", 2, 1, 0,
         [&](uint32_t n, char **r, uint32_t, char **)
         {
             return EsborraVertexArcDesfer(pol.c_str(), arc.c_str(), nou_arc, 1, tp, ta, n, r, nullptr,
                                           nullptr, nullptr, &topo, &o);
         }},
        {"polygons merged", 16, 0, 1,
         [&](uint32_t, char **, uint32_t n, char **r)
         {
             return FusionaLlistaPoligonsDesfer(pol.c_str(), arc.c_str(), fusio, 2, tp, ta, n, r, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, &topo, &o);
         }},
        {"outline", 15, 3, 2,
         [&](uint32_t na, char **ra, uint32_t np, char **rp)
         {
             return AfegeixContornAPoligonsDesfer(pol.c_str(), arc.c_str(), contorn.data(), 5, nullptr, 0, ta,
                                                  na, ra, tp, np, rp, nullptr, nullptr, nullptr, nullptr,
                                                  &topo, &o, nullptr, nullptr, 0);
         }},
    };
    for (const CAS &c : casos)
    {
        SCOPED_TRACE(c.nom);
        std::vector<std::string> donats_a, donats_p;
        char **ra = c.n_arcs ? Registres(ta, 5, c.n_arcs, "a", donats_a) : nullptr;
        char **rp = c.n_poligons ? Registres(tp, 2, c.n_poligons, "p", donats_p) : nullptr;
        const uint32_t abans = estat.n_entrades;
        EXPECT_EQ(0, c.crida(c.n_arcs, ra, c.n_poligons, rp));
        uint32_t n = c.n_arcs;
        if (ra) AlliberaLlistaBuffers(&n, &ra);
        n = c.n_poligons;
        if (rp) AlliberaLlistaBuffers(&n, &rp);
        ASSERT_EQ(abans + 1, estat.n_entrades);
        const REGISTRE_DESFER &r = estat.entrades[abans].registre;
        EXPECT_EQ(c.codi, r.codi);
        ComprovaCopia(r.registres, r.n_registres, donats_a, "registres");
        ComprovaCopia(r.registres_2, r.n_registres_2, donats_p, "registres_2");
    }
    AlliberaBDXP(ta);
    AlliberaBDXP(tp);
    EXPECT_TRUE(Caixes().empty()) << testing::PrintToString(Caixes());
}
