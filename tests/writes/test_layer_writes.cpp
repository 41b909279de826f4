// The units that put new files in the place of a layer's, with one write failed in turn (one
// failed write, or a full disk from that write on): the layer takes its new files all together
// and says so, or fails and is as it was, nothing left beside it. Every round of the replacement
// is walked, and a spread of the emancipation's (in place and into other names), which also takes
// the process killed and the power cut.
#include "topo/polygon_fixture.h"
#include "writes/write_rounds.h"

#include "kx_test_lock_holder.h"

#include "general/file_protection.h"
#include "topo/polygon_emancipation.h"
#include "vector/layer_replacement.h"
#include "win32/paths.h"

#include <cstring>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using namespace kxescriptures;
using namespace kxtopo_prova;

namespace
{
class EscripturesFallidesCapes : public kxtopo_prova::TopoTest,
                                 public ::testing::WithParamInterface<MODE_FALLADA_ESCRIPTURA>
{
  protected:
    void TearDown() override
    {
        KxFallaEscriptura(-1);
        KxFiltreEscriptures(nullptr);
        for (const auto &e : fs::directory_iterator(dir))
            fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
        TopoTest::TearDown();
    }

    void NomesLectura(const char *prefix)
    {
        for (const auto &e : fs::directory_iterator(dir))
            if (e.is_regular_file() && e.path().filename().string().rfind(prefix, 0) == 0)
                fs::permissions(e.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                fs::perm_options::remove);
    }
};

class EscripturesFallidesSubstitucio : public EscripturesFallidesCapes
{
  protected:
    // The files of a point layer `base` (a path without extension), each marked.
    static void Posa(const std::string &base, const char *marca)
    {
        Escriu(base + ".pnt", std::string("pnt ") + marca);
        Escriu(base + "T.dbf", std::string("dbf ") + marca);
        Escriu(base + "T.rel", std::string("[ETIQUETES]\r\nmarca=") + marca + "\r\n");
        Escriu(base + ".dvt", std::string("doc ") + marca);
    }

    // A writer of the layer "r" as the library's writers go: the folder's journal open first, the
    // new layer written under a temporary name beside it, then put in its place. 0 done.
    int EscriuCapaNova()
    {
        const std::string base = Nom("r");
        PROTECCIO_FITXERS carpeta;
        if (!carpeta.PreparaCarpeta(base + ".pnt")) return 1;
        char *temporal = CreaCapaTemporal(base.c_str(), ".pnt");
        if (!temporal) return 1;
        std::string posix;
        KxRutaAPosix(temporal, posix);
        Posa(posix, "nou");
        const int r = SubstitueixCapaPerTemporal(temporal, base.c_str(), ".pnt");
        free(temporal);
        return r;
    }
};

// A point layer put in the place of an earlier one, writable or read-only: every earlier file is
// set aside through the journal and the new ones renamed in, all or none; an earlier file comes
// back by a rename whatever failed or when the process died, and is never deleted before the new
// one is in place. A failure takes the writer's temporary layer away.
TEST_P(EscripturesFallidesSubstitucio, AReplacedLayerTakesItsNewFilesAllOrNone)
{
    for (bool nomes_lectura : {false, true})
    {
        SCOPED_TRACE(nomes_lectura ? "read-only" : "writable");
        for (const auto &e : fs::directory_iterator(dir))
            if (e.is_regular_file()) fs::remove(e.path());
        Posa((dir / "r").string(), "vell");
        // A kill or a power cut forks a process a round: the first, the last and two between.
        CaminaEscriptures(
            dir, GetParam(), EsModeFinal(GetParam()) ? 4 : 1000, [&] { return EscriuCapaNova(); }, nullptr,
            [&]
            {
                if (nomes_lectura) NomesLectura("r");
            });
        for (const auto &e : fs::directory_iterator(dir))
            fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, EscripturesFallidesSubstitucio,
                         ::testing::Values(FALLADA_TRANSITORIA, FALLADA_DISC_PLE, FALLADA_DOBLE, FALLADA_MORT,
                                           FALLADA_TALL),
                         NomProvaMode);

// While another process changes the layer, a replacement is refused with the box that says so:
// the layer stays as the other writer holds it, and the temporary layer goes.
class SubstitucioCapaTest : public kxtopo_prova::TopoTest
{
  protected:
    // The point layer "r" with its table (`abans`, the folder then), and the temporary layer of a
    // writer that replaces it, its table written (null when it cannot be made).
    char *CapaINova(FITXERS &abans)
    {
        Escriu(dir / "r.pnt", "pnt vell");
        Escriu(dir / "rT.dbf", "dbf vell");
        abans = Fitxers(dir);
        char *temporal = CreaCapaTemporal(Nom("r").c_str(), ".pnt");
        if (!temporal) return nullptr;
        std::string posix;
        KxRutaAPosix(temporal, posix);
        Escriu(posix + "T.dbf", "dbf nou");
        return temporal;
    }
};

TEST_F(SubstitucioCapaTest, AReplacementOfALayerAnotherProcessChangesIsRefused)
{
    FITXERS abans;
    char *temporal = CapaINova(abans);
    ASSERT_NE(nullptr, temporal);
    const std::string base = Nom("r");
    ALTRE_ESCRIPTOR altre(base + "T.dbf");
    ASSERT_TRUE(altre.llest);
    KxGravadoraBuida();
    EXPECT_EQ(1, SubstitueixCapaPerTemporal(temporal, base.c_str(), ".pnt"));
    free(temporal);
    EXPECT_NE(std::string::npos, TextCaixes().find(Msg(msg_general::Capa_s_en_canvi_altre_proces, base + "T.dbf")))
        << TextCaixes();
    EXPECT_TRUE(altre.Allibera());
    DesaCacheINI();
    EXPECT_TRUE(Fitxers(dir) == abans) << Diferents(Fitxers(dir), abans);
}

// A reader of the layer at work (of one of its tables here) is waited for; past the bound the
// replacement is refused with the box, the layer as it was and the temporary layer gone.
TEST_F(SubstitucioCapaTest, AReplacementWaitsForAReaderOfTheLayer)
{
    FITXERS abans;
    char *temporal = CapaINova(abans);
    ASSERT_NE(nullptr, temporal);
    const std::string base = Nom("r");
    {
        KX_PROCES_AMB_BLOQUEIG lector(base + "T.dbf", false);
        FixaEsperesBloqueigsFitxers(50, 50);
        KxGravadoraBuida();
        EXPECT_EQ(1, SubstitueixCapaPerTemporal(temporal, base.c_str(), ".pnt"));
        free(temporal);
        EXPECT_NE(std::string::npos, TextCaixes().find(Msg(msg_general::Capa_s_en_canvi_altre_proces, base + ".pnt")))
            << TextCaixes();
        EXPECT_TRUE(Fitxers(dir) == abans) << Diferents(Fitxers(dir), abans);
    }
    ReiniciaEsperesBloqueigsFitxers();
}

// The polygons' emancipation, in place and into other names, with a write failed, the process
// killed or the power cut in turn.
class EscripturesFallidesEmancipacio : public EscripturesFallidesCapes
{
  protected:
    // Two squares p.pol over an arc layer of their own with an arc they do not use.
    void CapaPoligons()
    {
        CAPA_PROVA c = FesCapa({Quadrat(0, 0, 10), {{20, 0}, {25, 0}}, Quadrat(30, 0, 10)});
        EscriuCapa(dir / "p", Nom("p.arc"), c);
        DescriuTaulaProva(Nom("pA.rel"), "pA.dbf");
        // The arcs serve these polygons alone: in place they take the layer's name with them.
        EscriuCadenaINI("OVERVIEW:ASPECTES_TECNICS", "Ciclat1", "p.pol", Nom("pA.rel").c_str());
        EscriuCadenaINI(nullptr, nullptr, nullptr, Nom("pA.rel").c_str());
        EscriuDBF(dir / "pA.dbf", {{"ID_GRAFIC", 'N', 2, 0}}, {" 0", " 1", " 2"});
        std::vector<std::pair<uint32_t, uint32_t>> costats(3, {SENSE_POLIGON, SENSE_POLIGON});
        costats[0] = {0, 1};
        costats[2] = {0, 2};
        EscriuPoligonsProva(dir / "p", Nom("p.pol"), Nom("p.arc"), costats,
                            {{{0x06, 0}, {0x06, 2}}, {{0x03, 0}}, {{0x03, 2}}},
                            {{"ID_GRAFIC", 'N', 1, 0}, {"NOM", 'C', 4, 0}}, {"0univ", "1A   ", "2B   "},
                            ENVOLUPANT{0, 40, 0, 10});
        DesaCacheINI();
    }

    // Emancipates p in place (`nova` null) or into `nova`: 0 done, 1 failed.
    static int Emancipa(const std::string &capa, const char *nova)
    {
        std::string c = capa, n = nova ? nova : "";
        PARAMETRES_EMANCIPACIO p{c.data(), nullptr, nova ? n.data() : nullptr, nullptr};
        return EmancipaCapaPoligons(&p) == 0 ? 0 : 1;
    }

    // A walk of `maxim` rounds, or of 3 when the process is killed or the power cut (each round
    // a process of its own).
    int64_t Rondes(int64_t maxim) const { return EsModeFinal(GetParam()) ? 3 : maxim; }
};

// In place: the arcs and polygons take their new files together, their arc source written back
// first, or the layer stays as it was; nothing under a made name is left.
TEST_P(EscripturesFallidesEmancipacio, APolygonLayerMadeSelfContainedInPlace)
{
    CapaPoligons();
    const std::string pol = Nom("p");
    auto emancipa = [&] { return Emancipa(pol, nullptr); };
    CaminaEscriptures(dir, GetParam(), Rondes(24), emancipa);
    // Every write of a polygon layer's metadata, the write-back of its arc source among them.
    KxFiltreEscriptures("P.rel");
    CaminaEscriptures(dir, GetParam(), Rondes(1000), emancipa);
    KxFiltreEscriptures(nullptr);
}

// Into other names: new ones are made whole or not at all; an earlier layer of those names (here
// the source layer's files copied under them) is left whole by a failure.
TEST_P(EscripturesFallidesEmancipacio, APolygonLayerMadeSelfContainedIntoOtherNames)
{
    for (bool anterior : {false, true})
    {
        SCOPED_TRACE(anterior ? "over an earlier layer" : "new names");
        for (const auto &e : fs::directory_iterator(dir))
            if (e.is_regular_file()) fs::remove(e.path());
        CapaPoligons();
        if (anterior)
            for (const char *s : {".pol", "P.dbf", "P.rel", ".arc", ".nod", "A.dbf", "A.rel"})
                fs::copy_file(dir / (std::string("p") + s), dir / (std::string("n") + s));
        const std::string pol = Nom("p"), nova = Nom("n");
        CaminaEscriptures(dir, GetParam(), Rondes(24), [&] { return Emancipa(pol, nova.c_str()); });
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, EscripturesFallidesEmancipacio,
                         ::testing::Values(FALLADA_TRANSITORIA, FALLADA_DISC_PLE, FALLADA_DOBLE, FALLADA_MORT,
                                           FALLADA_TALL),
                         NomProvaMode);
} // namespace
