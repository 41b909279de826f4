// The extract of a selection, new, replacing an earlier layer, or appended to one, with one write
// failed in turn (one failed write, or a full disk from that write on): a call that fails says so
// and leaves the folder as it was, the earlier layer whole; one that succeeds leaves what a run
// without failure leaves; nothing stays beside the layer nor in the temporary folder. Every round
// with KX_TOTES_LES_RONDES=1 (kx_test_rounds.h).
#include "allocations/shapefiles.h"
#include "helpers/topo_fixture.h"
#include "writes/write_rounds.h"

#include "conversions/extract_entry.h"
#include "general/file_locks.h"
#include "general/memory_blocks.h"
#include "odbc/condition_sets.h"
#include "shp/selection_records.h"

#include <csignal>
#include <cstring>
#include <stdexcept>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace kxescriptures;
using kxassignacions::EscriuShapefileProva;
using kxassignacions::FORMA_PROVA;

namespace
{
// One extract and what its folder holds before: the shapefile of the input, the extract that
// makes the earlier layer (none for a new one), then the extract walked.
struct CAS_EXTRACTE
{
    const char *nom;
    int tipus; // shapelib's shape type
    std::vector<FORMA_PROVA> formes;
    const char *sortida;
    // The earlier layer: the records whose K is `previ` (none when null), extracted with
    // `opcions_previ`; then the records of `condicio` `valor` with `opcions`.
    const char *previ;
    uint32_t opcions_previ;
    uint8_t condicio;
    const char *valor;
    uint32_t opcions;
};

struct CAS_RONDES
{
    CAS_EXTRACTE cas;
    MODE_FALLADA_ESCRIPTURA mode;
};

std::ostream &operator<<(std::ostream &o, const CAS_RONDES &c)
{
    std::string mode = NomMode(c.mode);
    for (char &ch : mode)
        if (ch == ' ') ch = '_';
    return o << c.cas.nom << "_" << mode;
}

// Extracts of the shapefile s.shp by the value of its field K.
class ExtractesProva : public kxtopo_prova::TopoTest
{
  protected:
    void TearDown() override
    {
        KxFallaEscriptura(-1);
        KxFiltreEscriptures(nullptr);
        AlliberaCondicions(&s_.condicions, 1);
        TopoTest::TearDown();
    }

    void Condicio(uint8_t operador, const char *valor)
    {
        AlliberaCondicions(&s_.condicions, 1);
        s_ = SELECCIO_OBJECTES{};
        CONDICIO_SELECCIO &c = s_.condicions.Condicio[0];
        c.Taula = TAULA_CONDICIO_PER_NOM;
        c.Camp = TAULA_CONDICIO_PER_NOM;
        c.NomCamp = strdup("K");
        c.Valor = strdup(valor);
        c.Operador = operador;
    }

    int Extreu(const CAS_EXTRACTE &c, uint8_t operador, const char *valor, uint32_t opcions)
    {
        Condicio(operador, valor);
        const int r = DesaSeleccioComVectorEstructurat(Nom(c.sortida).c_str(), Nom("s.shp").c_str(), &s_, 1,
                                                       nullptr, 0, opcions);
        AlliberaGlobal(s_.llista);
        s_.llista = nullptr;
        return r;
    }

    // The input of `c` and its earlier layer.
    void Prepara(const CAS_EXTRACTE &c)
    {
        ASSERT_TRUE(EscriuShapefileProva(dir / "s", c.tipus, c.formes, false));
        if (c.previ)
        {
            ASSERT_EQ(0, Extreu(c, EQ, c.previ, c.opcions_previ)) << TextCaixes();
            DesaCacheINI();
        }
        KxGravadoraBuida();
    }

    // The extract walked, 0 done or 1 failed.
    std::function<int()> Walked(const CAS_EXTRACTE &c)
    {
        return [this, &c] { return Extreu(c, c.condicio, c.valor, c.opcions) == 0 ? 0 : 1; };
    }

    SELECCIO_OBJECTES s_{};
};

class EscripturesFallidesExtracte : public ExtractesProva, public ::testing::WithParamInterface<CAS_RONDES>
{
};

TEST_P(EscripturesFallidesExtracte, TheLayerIsAsItWasOrComplete)
{
    const CAS_EXTRACTE &c = GetParam().cas;
    Prepara(c);
    if (HasFatalFailure()) return;
    // The polygons' runs cost several times the others', their appends most: fewer rounds keep
    // each walk short (the first write and the last among them; the wider walks are run by hand).
    const bool afegit = c.previ && c.opcions != SELECCIO_ESBORRA_SORTIDA;
    int64_t rondes = c.tipus == SHPT_POLYGON ? (afegit ? 2 : 3) : afegit ? 3 : 6;
    // A round that forks costs more: the first, the last and one between.
    if (EsModeFinal(GetParam().mode)) rondes = 3;
    CaminaEscriptures(dir, GetParam().mode, rondes, Walked(c));
}

const std::vector<FORMA_PROVA> LINIES = {{{{{0, 0}, {10, 0}}}, 1},
                                         {{{{10, 0}, {15, 2}, {20, 0}}}, 2},
                                         {{{{10, 0}, {10, 10}}}, 3},
                                         {{{{20, 0}, {30, 0}, {30, 5}}, {{40, 0}, {50, 0}}}, 4}};

const std::vector<FORMA_PROVA> POLIGONS = {
    {{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}}, 1},
    {{{{10, 0}, {10, 10}, {20, 10}, {20, 0}, {10, 0}}, {{12, 2}, {18, 2}, {18, 8}, {12, 8}, {12, 2}}}, 2},
    {{{{30, 0}, {30, 10}, {40, 10}, {30, 0}}}, 3}};

std::vector<FORMA_PROVA> Punts()
{
    std::vector<FORMA_PROVA> p;
    for (int i = 0; i < 6; i++)
        p.push_back({{{{10.0 * i, 100.0 + i}}}, i});
    return p;
}

// Five apart lines (K = 1) and two stars of five and three lines (K = 2): their complete topology
// numbers thirteen arcs and twenty nodes, so an append of the stars to the lines widens the
// identifier and node fields.
std::vector<FORMA_PROVA> LiniesIEstels()
{
    std::vector<FORMA_PROVA> l;
    for (int i = 0; i < 5; i++)
        l.push_back({{{{100, 10.0 * i}, {110, 10.0 * i}}}, 1});
    const double estels[][3] = {{0, 5, 0}, {0, 0, 5},  {0, -5, 0}, {0, 0, -5},
                                {0, 4, 4}, {20, 5, 0}, {20, 0, 5}, {20, -5, 0}};
    for (const auto &e : estels)
        l.push_back({{{{50 + e[0], 50}, {50 + e[0] + e[1], 50 + e[2]}}}, 2});
    return l;
}

// Twelve squares apart (K = 1 ... 12): an append of eleven to one widens the identifier field.
std::vector<FORMA_PROVA> Quadrats()
{
    std::vector<FORMA_PROVA> q;
    for (int k = 1; k <= 12; k++)
    {
        const double x = 20.0 * k;
        q.push_back({{{{x, 0}, {x, 10}, {x + 10, 10}, {x + 10, 0}, {x, 0}}}, k});
    }
    return q;
}

// Three parcels apart (K = 2, 5, 7).
const std::vector<FORMA_PROVA> PARCEL_LES = {
    {{{{400000, 4600000}, {400000, 4600180}, {400180, 4600180}, {400180, 4600000}, {400000, 4600000}}}, 2},
    {{{{401000, 4600000}, {401000, 4600100}, {401100, 4600100}, {401100, 4600000}, {401000, 4600000}}}, 5},
    {{{{402000, 4600000}, {402000, 4600260}, {402260, 4600260}, {402260, 4600000}, {402000, 4600000}}}, 7}};

const std::vector<CAS_EXTRACTE> &Extractes()
{
    static const std::vector<CAS_EXTRACTE> extractes = {
        {"points_new", SHPT_POINT, Punts(), "x.pnt", nullptr, 0, GT_EQ, "2", 0},
        {"lines_new", SHPT_ARC, LINIES, "x.arc", nullptr, 0, GT_EQ, "2", 0},
        {"polygons_new", SHPT_POLYGON, POLIGONS, "x.pol", nullptr, 0, GT_EQ, "2", 0},
        {"points_replacing", SHPT_POINT, Punts(), "x.pnt", "1", 0, GT_EQ, "2", SELECCIO_ESBORRA_SORTIDA},
        {"lines_replacing", SHPT_ARC, LINIES, "x.arc", "1", 0, GT_EQ, "2", SELECCIO_ESBORRA_SORTIDA},
        {"polygons_replacing", SHPT_POLYGON, POLIGONS, "x.pol", "1", 0, GT_EQ, "2", SELECCIO_ESBORRA_SORTIDA},
        {"arcs_appended_widening", SHPT_ARC, LiniesIEstels(), "x.arc", "1", SELECCIO_TOPOLOGIA_COMPLETA, EQ,
         "2", SELECCIO_TOPOLOGIA_COMPLETA},
        {"polygons_appended_over_joined_arcs", SHPT_POLYGON, PARCEL_LES, "x.pol", "2", 0, EQ, "7", 0},
        {"polygons_appended_widening", SHPT_POLYGON, Quadrats(), "x.pol", "1", 0, GT, "1", 0},
    };
    return extractes;
}

const CAS_EXTRACTE &Extracte(const std::string &nom)
{
    for (const CAS_EXTRACTE &c : Extractes())
        if (nom == c.nom) return c;
    throw std::invalid_argument(nom);
}

std::vector<CAS_RONDES> Casos()
{
    std::vector<CAS_RONDES> v;
    for (const CAS_EXTRACTE &c : Extractes())
        for (MODE_FALLADA_ESCRIPTURA m :
             {FALLADA_TRANSITORIA, FALLADA_DISC_PLE, FALLADA_DOBLE, FALLADA_MORT, FALLADA_TALL})
            v.push_back({c, m});
    return v;
}

INSTANTIATE_TEST_SUITE_P(NousSubstitutsIAfegits, EscripturesFallidesExtracte, ::testing::ValuesIn(Casos()),
                         [](const ::testing::TestParamInfo<CAS_RONDES> &i)
                         { return ::testing::PrintToString(i.param); });

// The moments a tester found an extract killed, cut off by a power cut, or failed twice, each on
// its smallest case: the writes of the files named walked (a few rounds spread over them), each
// round checked as every walk's (after the next use the folder as it was, or complete; run again
// it completes; nothing left beside the layer nor in the temporary folder).
struct CAS_INFORMAT
{
    const char *nom;
    const char *extracte;
    MODE_FALLADA_ESCRIPTURA mode;
    const char *fitxers; // the writes counted: those on paths holding this text
    int64_t rondes;
};

std::ostream &operator<<(std::ostream &o, const CAS_INFORMAT &c)
{
    return o << c.nom;
}

class ExtractesInterromputs : public ExtractesProva, public ::testing::WithParamInterface<CAS_INFORMAT>
{
};

TEST_P(ExtractesInterromputs, TheLayerIsAsItWasOrComplete)
{
    const CAS_EXTRACTE &c = Extracte(GetParam().extracte);
    Prepara(c);
    if (HasFatalFailure()) return;
    KxFiltreEscriptures(GetParam().fitxers);
    CaminaEscriptures(dir, GetParam().mode, GetParam().rondes, Walked(c));
}

const CAS_INFORMAT INFORMATS[] = {
    // An arc append that widens its identifier fields, killed while its table is written anew.
    {"arc_append_killed_in_its_table", "arcs_appended_widening", FALLADA_MORT, "A.dbf", 3},
    // Killed while the appended layer's arc file is written in place.
    {"arc_append_killed_in_its_arcs", "arcs_appended_widening", FALLADA_MORT, "/x.arc", 3},
    // A polygon append over joined arcs, killed while its description names the joined arcs in
    // the temporary folder, and killed at its end, while the polygons made self-contained wait
    // under a made name.
    {"polygon_append_killed_naming_temporary_arcs", "polygons_appended_over_joined_arcs", FALLADA_MORT,
     "P.rel", 3},
    {"polygon_append_killed_before_taking_its_arcs", "polygons_appended_over_joined_arcs", FALLADA_MORT,
     "/x0", 3},
    {"widening_polygon_append_killed_in_its_description", "polygons_appended_widening", FALLADA_MORT, "P.rel",
     2},
    // New and replacing polygon extracts killed between their first description and the renames
    // that make them self-contained.
    {"new_polygon_extract_killed_before_self_contained", "polygons_new", FALLADA_MORT, "P.rel", 3},
    {"replacing_polygon_extract_killed_before_self_contained", "polygons_replacing", FALLADA_MORT, "/x0", 3},
    // A replacing extract killed while the earlier layer's files go and the new ones are written.
    {"replacing_arc_extract_killed_in_its_files", "lines_replacing", FALLADA_MORT, "/x", 3},
    // A new arc extract killed while its node description is empty.
    {"new_arc_extract_killed_in_its_node_description", "lines_new", FALLADA_MORT, "N.rel", 3},
    // What a killed extract leaves beside the layer and in the temporary folder.
    {"point_extract_killed_in_its_temporary_files", "points_new", FALLADA_MORT, "/tmp/", 3},
    {"point_extract_killed_in_its_replacements", "points_replacing", FALLADA_MORT, "~kx", 3},
    // A power cut: a success only once every new file is on the disk.
    {"replacing_arc_extract_power_cut", "lines_replacing", FALLADA_TALL, "/x", 3},
    {"new_arc_extract_power_cut", "lines_new", FALLADA_TALL, "/x", 3},
    {"new_point_extract_power_cut", "points_new", FALLADA_TALL, "/x", 3},
    // Two failed writes in a row: no copy of a file that never changed is left.
    {"arc_append_two_failed_writes", "arcs_appended_widening", FALLADA_DOBLE, "/x", 6},
};

INSTANTIATE_TEST_SUITE_P(CasosInformats, ExtractesInterromputs, ::testing::ValuesIn(INFORMATS),
                         [](const ::testing::TestParamInfo<CAS_INFORMAT> &i)
                         { return std::string(i.param.nom); });

// A power cut as an extract tells its success (right after its last write) leaves the layer done:
// every file it made or changed was on the disk before.
class ExtractesTallatsEnAcabar : public ExtractesProva, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(ExtractesTallatsEnAcabar, TheLayerIsComplete)
{
    const CAS_EXTRACTE &c = Extracte(GetParam());
    Prepara(c);
    if (HasFatalFailure()) return;
    const ESTATS_ESCRIPTURES e = EstatsEscriptures(dir, Walked(c), FALLADA_TALL);
    if (HasFailure()) return;
    const fs::path ombra = dir.string() + ".cut";
    KxFixaTall(dir.string().c_str(), ombra.string().c_str());
    fs::create_directories(ombra);
    const RONDA r = FesRonda(e.total - 1, FALLADA_TALL, Walked(c));
    fs::remove_all(ombra);
    ASSERT_EQ(-1, r.resultat) << "the extract was not ended by the cut";
    KxGravadoraBuida();
    UsaCarpetes(dir);
    DesaCacheINI();
    const FITXERS ara = SenseTemporalsRestants(Fitxers(dir), dir, e);
    EXPECT_TRUE(ara == e.complet) << Diferents(ara, e.complet) << "\n" << TextCaixes();
}

INSTANTIATE_TEST_SUITE_P(NousISubstituts, ExtractesTallatsEnAcabar,
                         ::testing::Values("points_new", "lines_new", "lines_replacing"),
                         [](const ::testing::TestParamInfo<const char *> &i)
                         { return std::string(i.param); });

// An extract whose confirmation fails (its journal cannot be removed: here, caught after its last
// write to the layer, a folder stands where the journal was) fails: its layer is put back, never
// told done.
TEST_F(ExtractesProva, AnExtractWhoseConfirmationFailsFails)
{
    const CAS_EXTRACTE &c = Extracte("points_new");
    Prepara(c);
    if (HasFatalFailure()) return;
    KxFiltreEscriptures("/x");
    const int64_t total = KxCompteEscriptures([&] { Extreu(c, c.condicio, c.valor, c.opcions); });
    DesaCacheINI();
    fs::remove_all(dir / "x.pnt");
    fs::remove_all(dir / "xT.dbf");
    fs::remove_all(dir / "xT.rel");
    ASSERT_GT(total, 0);
    fflush(stdout);
    fflush(stderr);
    const pid_t fill = fork();
    if (fill == 0)
    {
        KxAturaEscriptura(total - 1);
        _exit(Extreu(c, c.condicio, c.valor, c.opcions) == 0 ? 0 : 1);
    }
    ASSERT_GT(fill, 0);
    int estat = 0;
    ASSERT_EQ(fill, waitpid(fill, &estat, WUNTRACED));
    ASSERT_TRUE(WIFSTOPPED(estat)) << estat;
    int diaris = 0;
    for (const auto &e : fs::directory_iterator(dir / "~kxjournal"))
        if (e.path().extension() == ".journal")
        {
            fs::remove(e.path());
            fs::create_directory(e.path());
            diaris++;
        }
    kill(fill, SIGCONT);
    ASSERT_EQ(fill, waitpid(fill, &estat, 0));
    KxFiltreEscriptures(nullptr);
    EXPECT_EQ(1, diaris);
    EXPECT_TRUE(WIFEXITED(estat) && WEXITSTATUS(estat) == 1) << "the extract told done: " << estat;
    EXPECT_FALSE(fs::exists(dir / "x.pnt"));
}

// Two processes appending to one layer at the same moment: the second waits for the first and is
// refused while the first is at work (the first caught in the middle of its writes), or, caught
// before it took the layer, the first appends after the second's append (after it took it and
// confirmed, before); never a success over a layer that lacks its change.
TEST_F(ExtractesProva, TwoAppendsToOneLayerAtOnce)
{
    // The first, stopped, is waited for a short while.
    FixaEsperesBloqueigsFitxers(50, 50);
    struct ESPERES
    {
        ~ESPERES() { ReiniciaEsperesBloqueigsFitxers(); }
    } esperes;
    const CAS_EXTRACTE &c = Extracte("lines_new");
    ASSERT_TRUE(EscriuShapefileProva(dir / "s", c.tipus, c.formes, false));
    ASSERT_EQ(0, Extreu(c, EQ, "1", 0)) << TextCaixes();
    DesaCacheINI();
    auto a = [&] { return Extreu(c, EQ, "2", 0); };
    auto b = [&] { return Extreu(c, EQ, "4", 0); };
    const FITXERS abans_tal = Fitxers(dir, true);
    auto seguits = [&](const std::function<int()> &primer, const std::function<int()> &segon)
    {
        EXPECT_EQ(0, primer());
        EXPECT_EQ(0, segon());
        DesaCacheINI();
        const FITXERS f = Fitxers(dir);
        TornaA(dir, abans_tal);
        return f;
    };
    const FITXERS ab = seguits(a, b), ba = seguits(b, a);
    ASSERT_FALSE(ab == ba);
    // Caught in its temporary files (before it took the layer) and in the layer's files.
    for (const char *fitxers : {"TMP0", "/x"})
    {
        KxFiltreEscriptures(fitxers);
        const int64_t total = KxCompteEscriptures([&] { a(); });
        DesaCacheINI();
        TornaA(dir, abans_tal);
        ASSERT_GT(total, 0);
        for (int64_t n : RondesAProvar(total, 2))
        {
            SCOPED_TRACE(std::string("caught before its write ") + std::to_string(n) + " of " +
                         std::to_string(total) + " on " + fitxers);
            fflush(stdout);
            fflush(stderr);
            const pid_t fill = fork();
            if (fill == 0)
            {
                KxAturaEscriptura(n);
                _exit(a() == 0 ? 0 : 1);
            }
            ASSERT_GT(fill, 0);
            int estat = 0;
            ASSERT_EQ(fill, waitpid(fill, &estat, WUNTRACED));
            ASSERT_TRUE(WIFSTOPPED(estat)) << estat;
            KxGravadoraBuida();
            const int rb = b();
            const std::vector<std::string> caixes = KxTextsCaixesProva();
            DesaCacheINI();
            kill(fill, SIGCONT);
            ASSERT_EQ(fill, waitpid(fill, &estat, 0));
            EXPECT_TRUE(WIFEXITED(estat) && WEXITSTATUS(estat) == 0) << estat;
            if (rb != 0)
            {
                bool refusat = false;
                for (const std::string &t : caixes)
                    refusat = refusat || t.find(Msg(msg_general::Capa_s_en_canvi_altre_proces,
                                                    Nom("x.arc"))) != std::string::npos;
                EXPECT_TRUE(refusat) << TextCaixes();
                // Once the first is done, the second appends after it.
                EXPECT_EQ(0, b()) << TextCaixes();
                DesaCacheINI();
                EXPECT_TRUE(Fitxers(dir) == ab) << Diferents(Fitxers(dir), ab);
            }
            else
                // Caught before it took the layer, the first appends after the second; caught
                // once its change stood (its temporary files going), before it.
                EXPECT_TRUE(Fitxers(dir) == ba || Fitxers(dir) == ab) << Diferents(Fitxers(dir), ba);
            TornaA(dir, abans_tal);
        }
    }
    KxFiltreEscriptures(nullptr);
}
} // namespace
