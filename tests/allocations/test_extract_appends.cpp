// Appending to an extract with each allocation failing in turn: parcels extracted from a polygon
// shapefile into "x.pol" (a layer made self-contained, over arcs of its own), then another parcel
// appended from the same shapefile (over a join of the two arc layers). Whatever allocation fails,
// every file of the folder is byte for byte as it was before the append (the call says it failed)
// or as a run without failures leaves it (the call says it succeeded). What other units leave in
// the temporary folder, and exceptions that cross the entry from the units before the append
// (the shapefile import), are counted apart: they touch no file of the layer.
//
// The suite runs a spread of the rounds, in slices over the whole run. By hand, with
// build/dev/tests/allocations/test_allocations --gtest_filter='*AfegitSenseMemoria*/S' (slice S
// of 0..3, one process each to run them side by side), the environment chooses the rounds:
// KX_TOTES_LES_RONDES=1 walks every round of the slice, KX_RONDES=N a spread of N rounds over the
// whole run, KX_RONDA=K round K alone (in slice 0); each then prints what it walked.
#include "allocations/failing_allocations.h"
#include "kx_test_rounds.h"
#include "topogen/topogen_fixture.h"

#include "conversions/extract_entry.h"
#include "general/ini_cache.h"
#include "general/memory_blocks.h"
#include "odbc/condition_sets.h"
#include "shp/selection_records.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <regex>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

using FITXERS = std::map<std::string, std::string>;

// Rounds in the spread the suite runs, and the slices it is cut into (one test each).
const int64_t RONDES = 12;
const int TALLS = 4;
// The result of an append that an exception ended.
const int EXCEPCIO = -2;

// The states the rounds compare with, made once a process: the folder before the append (the
// shapefile and the extract of PA = 2) and the layer after an append without failures.
struct ESTATS
{
    FITXERS abans, despres;
    int64_t assignacions = 0;
};

class AfegitSenseMemoria : public kxtopogen::GeneracioAmbTaulesTest, public ::testing::WithParamInterface<int>
{
  protected:
    void TearDown() override
    {
        KxFallaAssignacio(-1);
        AlliberaCondicions(&s.condicions, 1);
        GeneracioAmbTaulesTest::TearDown();
    }

    // Three parcels (PA = 2, 5, 7) in a projected system.
    void Parcel_les()
    {
        int codi = -1;
        std::string out =
            Python("import shapefile\n"
                   "w = shapefile.Writer(r'" +
                       (dir / "parc").string() +
                       "', shapeType=shapefile.POLYGON)\n"
                       "w.field('PA', 'N', 4)\nw.field('PNAME', 'C', 12)\n"
                       "for pa, c, dx, n in ((2, 180, 0, 'Can Roca'), (5, 100, 1000, 'Mas Nou'), "
                       "(7, 260, 2000, 'El Pla')):\n"
                       "    x, y = 400000 + dx, 4600000\n"
                       "    w.poly([[[x, y], [x, y + c], [x + c, y + c], [x + c, y], [x, y]]])\n"
                       "    w.record(pa, n)\n"
                       "w.close()\n",
                   &codi);
        ASSERT_EQ(0, codi) << out;
        Escriu(dir / "parc.prj",
               Executa({"projinfo", "-q", "--single-line", "-o", "WKT1_ESRI", "EPSG:25831"}));
    }

    // The extract into "x.pol" of the parcel PA = `pa`; the call's result.
    int Extreu(const char *pa)
    {
        AlliberaCondicions(&s.condicions, 1);
        s = SELECCIO_OBJECTES{};
        CONDICIO_SELECCIO &c = s.condicions.Condicio[0];
        c.Taula = TAULA_CONDICIO_PER_NOM;
        c.Camp = TAULA_CONDICIO_PER_NOM;
        c.NomCamp = strdup("PA");
        c.Valor = strdup(pa);
        c.Operador = EQ;
        int r = DesaSeleccioComVectorEstructurat(Nom("x.pol").c_str(), Nom("parc.shp").c_str(), &s, 1,
                                                 nullptr, 0, 0);
        AlliberaGlobal(s.llista);
        s.llista = nullptr;
        return r;
    }

    // Every file of the folder with its bytes, the folder's own name, which differs from test to
    // test, marked.
    FITXERS Fitxers()
    {
        FITXERS m;
        for (const auto &e : fs::directory_iterator(dir))
            if (e.is_regular_file())
            {
                std::string bytes = Llegeix(e.path());
                Substitueix(bytes, W(dir), CARPETA);
                m[fs::relative(e.path(), dir).string()] = bytes;
            }
        return m;
    }

    // The files with the times of the descriptions, which differ from run to run, masked.
    static FITXERS SenseHores(FITXERS f)
    {
        static const std::regex hora("(dateStamp|date|CreationDate)=[^\r]*\r");
        for (auto &[nom, bytes] : f)
            bytes = std::regex_replace(bytes, hora, "$1=#\r");
        return f;
    }

    static void Substitueix(std::string &text, const std::string &de, const std::string &a)
    {
        for (size_t i = text.find(de); i != std::string::npos; i = text.find(de, i + a.size()))
            text.replace(i, de.size(), a);
    }

    // The folder as the append finds it, the INI cache empty as in a new process.
    void Restaura(const FITXERS &f)
    {
        ReiniciaCacheINI();
        for (const auto &e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file() && !f.count(fs::relative(e.path(), dir).string())) fs::remove(e.path());
        for (const auto &[nom, bytes] : f)
        {
            std::string b = bytes;
            Substitueix(b, CARPETA, W(dir));
            Escriu(dir / nom, b);
        }
        KxGravadoraBuida();
    }

    // The append of PA = 7 with the allocation `k` failing; its INI writes then flushed, as at
    // the end of a process. `*n`, when given, receives the allocations the append made; an
    // exception out of the entry gives EXCEPCIO, counted in `*excepcions`.
    int Afegeix(int64_t k, int64_t *n = nullptr, int *excepcions = nullptr)
    {
        int r = 1;
        KxFallaAssignacio(k);
        try
        {
            r = Extreu("7");
        }
        catch (const std::bad_alloc &)
        {
            r = EXCEPCIO;
        }
        if (n) *n = KxAssignacionsComptades();
        fallida_ = KxAssignacioFallida();
        if (r == EXCEPCIO && excepcions) ++*excepcions;
        KxFallaAssignacio(-1);
        DesaIOblidaFitxersINI();
        return r;
    }

    const ESTATS &Estats()
    {
        static ESTATS e;
        if (e.assignacions) return e;
        Parcel_les();
        KxGravadoraBuida();
        EXPECT_EQ(0, Extreu("2")) << ::testing::PrintToString(Caixes());
        DesaIOblidaFitxersINI();
        e.abans = Fitxers();
        Restaura(e.abans);
        EXPECT_EQ(0, Afegeix(INT64_MAX, &e.assignacions)) << ::testing::PrintToString(Caixes());
        e.despres = Fitxers();
        return e;
    }

    const std::string CARPETA = "<test folder>";

    SELECCIO_OBJECTES s{};
    bool fallida_ = false;
};

TEST_P(AfegitSenseMemoria, TheLayerIsAsItWasOrComplete)
{
    const ESTATS &e = Estats();
    ASSERT_GT(e.assignacions, 0);
    ASSERT_NE(e.abans.at("xP.dbf"), e.despres.at("xP.dbf"));
    const bool totes = getenv("KX_TOTES_LES_RONDES") && strcmp(getenv("KX_TOTES_LES_RONDES"), "1") == 0;
    const char *quantes = getenv("KX_RONDES"), *una = getenv("KX_RONDA");
    const bool a_ma = totes || quantes || una;
    std::vector<int64_t> rondes = kxrondes::KxRondesRepartides(e.assignacions, totes     ? e.assignacions
                                                                       : quantes ? atoll(quantes)
                                                                                 : RONDES);
    if (una)
    {
        if (GetParam() != 0) return;
        rondes = {atoll(una)};
    }
    int fallides = 0, malmeses = 0, fetes = 0, excepcions = 0, restes = 0;
    for (size_t i = size_t(GetParam()); i < rondes.size(); i += TALLS)
    {
        const int64_t k = rondes[i];
        Restaura(e.abans);
        const int r = Afegeix(k, nullptr, &excepcions);
        fetes++;
        if (!fs::is_empty(dir / "tmp")) restes++;
        // Out of the entry by an exception, the call said nothing: either state will do.
        const FITXERS ara = SenseHores(Fitxers());
        const FITXERS esperat = SenseHores(r == 0 ? e.despres : e.abans);
        if (ara != esperat && (r != EXCEPCIO || ara != SenseHores(e.despres)))
        {
            malmeses++;
            std::string diferents;
            for (const auto &[nom, bytes] : ara)
                if (!esperat.count(nom) || esperat.at(nom) != bytes) diferents += " " + nom;
            for (const auto &[nom, bytes] : esperat)
                if (!ara.count(nom)) diferents += " -" + nom;
            ADD_FAILURE() << "allocation " << k << " of " << e.assignacions
                          << (fallida_ ? "" : " (not reached)") << " failing: result " << r
                          << ", files not as " << (r == 0 ? "after" : "before") << ":" << diferents << "\n"
                          << ::testing::PrintToString(Caixes());
        }
        if (r != 0) fallides++;
    }
    // The hand-run sweep says what it walked.
    if (a_ma)
        printf("slice %d: %d rounds of %lld, %d failed, damaged: %d; exceptions out of the entry %d, "
               "rounds leaving temporary files %d\n",
               GetParam(), fetes, static_cast<long long>(e.assignacions), fallides, malmeses, excepcions,
               restes);
}

INSTANTIATE_TEST_SUITE_P(Talls, AfegitSenseMemoria, ::testing::Range(0, TALLS));
} // namespace
