// The journal that keeps a layer's files, itself walked through every write-side call: an
// operation that keeps three files, changes one in place, sets one aside, replaces one beside it
// and makes a fourth,
// failing once, twice, on a full disk, killed or losing the power after each call. After the
// next use of the folder the files are as they were or complete, and nothing is left.
#include "helpers/topo_fixture.h"
#include "writes/write_rounds.h"

#include "general/file_protection.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/journal_disk.h"
#include "win32/paths.h"
#include "general/message_boxes.h"

#include <fstream>

using namespace kxescriptures;

namespace
{
class ProteccioEscrita : public kxtopo_prova::TopoTest
{
  public:
    void TearDown() override
    {
        KxFallaEscriptura(-1);
        TopoTest::TearDown();
    }

    // Writes `text` to `nom` through the library's streams; false after the message when a write
    // or the close failed.
    static bool Escriu(const std::string &nom, const char *mode, const std::string &text)
    {
        FILE *f = ObreFitxer(nom.c_str(), mode);
        bool ok = f && fwrite(text.data(), 1, text.size(), f) == text.size();
        if (f && fclose(f) != 0) ok = false;
        if (!ok) MostraErrorEscriptura(nom.c_str());
        return ok;
    }

    // Replaces `nom` with `text`, written beside it and renamed over it; false after the message.
    static bool Substitueix(const std::string &nom, const std::string &text)
    {
        SUBSTITUCIO_FITXER s;
        FILE *f = ObreSubstitucioFitxer(&s, nom.c_str(), "wb");
        bool ok = f && fwrite(text.data(), 1, text.size(), f) == text.size();
        ok = f && ConfirmaSubstitucioFitxer(&s) && ok;
        if (!ok) MostraErrorEscriptura(nom.c_str());
        return ok;
    }

    int Operacio()
    {
        PROTECCIO_FITXERS p;
        p.FixaCapa(Nom("x.arc"));
        if (!p.Protegeix(std::vector<std::string>{Nom("x.arc"), Nom("x.nod"), Nom("x.rel")}) ||
            !p.Aparta(Nom("xA.dbf")))
            return 1;
        const std::string arcs(5000, 'b');
        // The description replaced under the journal: made durable by the confirmation alone.
        if (!Escriu(Nom("x.arc"), "r+b", arcs) || !Escriu(Nom("xA.dbf"), "wb", "new table") ||
            !Escriu(Nom("x.nod"), "wb", "new nodes") || !Substitueix(Nom("x.rel"), "new description"))
        {
            p.Restaura();
            return 1;
        }
        return p.Confirma() ? 0 : 1;
    }
};

class EscripturesFallidesProteccio : public ProteccioEscrita,
                                     public ::testing::WithParamInterface<MODE_FALLADA_ESCRIPTURA>
{
};

// An operation within another in the same folder, as a polygon append runs the emancipation of
// its polygons: the inner one keeps the file the outer one already changed; a failure inside
// either undoes both.
int OperacioNiuada(const std::function<std::string(const char *)> &nom)
{
    PROTECCIO_FITXERS p;
    p.FixaCapa(nom("x.pol"));
    if (!p.Protegeix(std::vector<std::string>{nom("x.pol"), nom("x.arc"), nom("xP.dbf")})) return 1;
    bool ok = ProteccioEscrita::Escriu(nom("x.pol"), "ab", "polygons appended");
    if (ok)
    {
        PROTECCIO_FITXERS q;
        ok = q.Protegeix(std::vector<std::string>{nom("x.pol"), nom("xP.dbf")}) &&
             ProteccioEscrita::Escriu(nom("x.pol"), "wb", "polygons made self-contained") &&
             ProteccioEscrita::Escriu(nom("xP.dbf"), "wb", "their table");
        if (ok) ok = q.Confirma();
        else q.Restaura();
    }
    ok = ok && ProteccioEscrita::Escriu(nom("x.arc"), "r+b", "arcs joined");
    if (!ok)
    {
        p.Restaura();
        return 1;
    }
    return p.Confirma() ? 0 : 1;
}

TEST_P(EscripturesFallidesProteccio, TheFilesAreAsTheyWereOrComplete)
{
    std::ofstream(dir / "x.arc", std::ios::binary) << std::string(8000, 'a');
    std::ofstream(dir / "xA.dbf", std::ios::binary) << "old table";
    std::ofstream(dir / "x.rel", std::ios::binary) << "old description";
    std::ofstream(dir / "other.txt", std::ios::binary) << "another layer";
    // Every round of a failing write; a kill or a power cut costs a process a round: a spread.
    CaminaEscriptures(dir, GetParam(), EsModeFinal(GetParam()) ? 8 : 1000, [&] { return Operacio(); });
}

// Two failures apart, the second while the first is undone: the confirmation's own steps, and an
// undo within an undo. Each distance and operation in three shares of its rounds.
struct DUES_FALLADES
{
    int64_t distancia; // calls from the first failure to the second
    bool niuada;       // the operation within another
    int64_t part;      // the share of the rounds, of PARTS_DUES_FALLADES
};
const int64_t PARTS_DUES_FALLADES = 3;

class DuesFalladesProteccioCas : public ProteccioEscrita, public ::testing::WithParamInterface<DUES_FALLADES>
{
};

TEST_P(DuesFalladesProteccioCas, TwoFailuresApartLeaveTheFilesAsTheyWereOrComplete)
{
    const DUES_FALLADES c = GetParam();
    std::ofstream(dir / "x.arc", std::ios::binary) << std::string(3000, 'a');
    std::ofstream(dir / "x.pol", std::ios::binary) << "polygons of before";
    std::ofstream(dir / "xP.dbf", std::ios::binary) << "table of before";
    KxDistanciaSegonaFallada(c.distancia);
    const PART_RONDES part(c.part, PARTS_DUES_FALLADES);
    if (c.niuada)
        CaminaEscriptures(dir, FALLADA_DOBLE, 1000,
                          [&] { return OperacioNiuada([&](const char *n) { return Nom(n); }); });
    else
        CaminaEscriptures(dir, FALLADA_DOBLE, 1000, [&] { return Operacio(); });
    KxDistanciaSegonaFallada(1);
}

std::vector<DUES_FALLADES> CasosDuesFallades()
{
    std::vector<DUES_FALLADES> v;
    for (int64_t distancia = 1; distancia <= 6; distancia++)
        for (bool niuada : {false, true})
            for (int64_t part = 0; part < PARTS_DUES_FALLADES; part++)
                v.push_back({distancia, niuada, part});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Distancies, DuesFalladesProteccioCas, ::testing::ValuesIn(CasosDuesFallades()),
                         [](const ::testing::TestParamInfo<DUES_FALLADES> &i)
                         {
                             return std::string(i.param.niuada ? "nested_" : "") + "second_" +
                                    std::to_string(i.param.distancia) + "_calls_later_share_" +
                                    std::to_string(i.param.part);
                         });

// Each mode once more over the operation within another.
TEST_P(EscripturesFallidesProteccio, AnOperationWithinAnotherIsUndoneWhole)
{
    std::ofstream(dir / "x.arc", std::ios::binary) << std::string(3000, 'a');
    std::ofstream(dir / "x.pol", std::ios::binary) << "polygons of before";
    std::ofstream(dir / "xP.dbf", std::ios::binary) << "table of before";
    CaminaEscriptures(dir, GetParam(), EsModeFinal(GetParam()) ? 8 : 1000,
                      [&] { return OperacioNiuada([&](const char *n) { return Nom(n); }); });
}

// A recovery of two journals of one process (an operation within another, as a replacing extract
// runs its emancipation: the outer one keeps x.arc and x.nod, the inner one notes them as made)
// walked through its own writes: ended, cut or failed at any of them, the next use leaves the
// earlier layer, however far the interrupted one got.
TEST_P(EscripturesFallidesProteccio, ARecoveryOfTwoJournalsEndsAsTheEarlierLayerWhereverItStops)
{
    const fs::path diaris = dir / "~kxjournal";
    auto diari = [](const std::string &linies) { return std::string("KeraXon journal 2\nP 2147483632 1\n") + linies; };
    const auto planta = [&]
    {
        fs::remove_all(diaris);
        fs::create_directories(diaris / "7ffffff0-1");
        std::ofstream(diaris / "7ffffff0-1.journal", std::ios::binary) << diari("K x.arc\nK x.nod\n");
        std::ofstream(diaris / "7ffffff0-2.journal", std::ios::binary) << diari("N x.arc\nN x.nod\nN xA.dbf\n");
        std::ofstream(diaris / "7ffffff0-1" / "x.arc", std::ios::binary) << "arcs of before";
        std::ofstream(diaris / "7ffffff0-1" / "x.nod", std::ios::binary) << "nodes of before";
        std::ofstream(dir / "x.arc", std::ios::binary) << "arcs of the inner operation";
        std::ofstream(dir / "x.nod", std::ios::binary) << "nodes of the inner operation";
        std::ofstream(dir / "xA.dbf", std::ios::binary) << "table of the inner operation";
    };
    std::ofstream(dir / "other.txt", std::ios::binary) << "another layer";
    CaminaEscriptures(
        dir, GetParam(), EsModeFinal(GetParam()) ? 40 : 1000,
        [&] { return ComprovaAccesFitxer(Nom("other.txt").c_str(), 0) == 0 ? 0 : 1; },
        [&](const RONDA &ronda, const FITXERS &ara, const ESTATS_ESCRIPTURES &e)
        {
            // A failed write of the recovery leaves it to the next use, which finishes it.
            EXPECT_EQ("", ronda.excepcio);
            EXPECT_TRUE(ara == e.complet) << Diferents(ara, e.complet) << "\n" << TextCaixes();
        },
        planta);
    planta();
    UsaCarpetes(dir);
    EXPECT_EQ("arcs of before", KxLlegeixFitxerProva(dir / "x.arc"));
    EXPECT_EQ("nodes of before", KxLlegeixFitxerProva(dir / "x.nod"));
    EXPECT_FALSE(fs::exists(dir / "xA.dbf"));
}

// A journal the process could not remove as its operation ended (a keeping that failed, whose
// journal's deletion failed too): the same process takes it for what it is, a journal no operation
// of its holds, and plays it back at its next use of the folder instead of refusing the file it
// names as one "a file took the name of".
TEST_F(ProteccioEscrita, AJournalItsProcessCouldNotRemoveIsPlayedBackByThatProcess)
{
    // A folder where the file is: its copy fails.
    fs::create_directories(dir / "x.arc");
    const auto intent = [&]
    {
        PROTECCIO_FITXERS p;
        return p.Protegeix(Nom("x.arc"));
    };
    KxFiltreEscriptures(".journal");
    const int64_t n = KxCompteEscriptures([&] { EXPECT_FALSE(intent()); });
    ASSERT_GT(n, 0);
    // Its deletion, the call before its close.
    ASSERT_GT(n, 1);
    KxFallaEscriptura(n - 2);
    EXPECT_FALSE(intent());
    EXPECT_TRUE(KxEscripturaFallida());
    KxFallaEscriptura(-1);
    KxFiltreEscriptures(nullptr);
    size_t diaris = 0;
    for (const auto &e : fs::directory_iterator(dir / "~kxjournal"))
        diaris += e.path().extension() == ".journal" ? 1 : 0;
    ASSERT_EQ(1u, diaris);
    fs::remove(dir / "x.arc");
    std::ofstream(dir / "x.arc", std::ios::binary) << "arcs of before";
    KxGravadoraBuida();
    {
        PROTECCIO_FITXERS p;
        EXPECT_TRUE(p.Protegeix(Nom("x.arc"))) << TextCaixes();
        EXPECT_TRUE(p.Confirma());
    }
    EXPECT_EQ("arcs of before", KxLlegeixFitxerProva(dir / "x.arc"));
    EXPECT_FALSE(fs::exists(dir / "~kxjournal"));
}

// A confirmed operation whose copy could not be deleted as it ended (its journal gone, its changes
// standing): the next use of the folder by the same process removes what it left.
TEST_F(ProteccioEscrita, ACopyAConfirmedOperationLeftGoesWithTheNextUseByItsOwnProcess)
{
    std::ofstream(dir / "x.arc", std::ios::binary) << "arcs of before";
    std::ofstream(dir / "other.txt", std::ios::binary) << "another layer";
    const auto operacio = [&]
    {
        PROTECCIO_FITXERS p;
        return p.Protegeix(Nom("x.arc")) && Escriu(Nom("x.arc"), "wb", "arcs changed") && p.Confirma();
    };
    KxFiltreEscriptures("x.arc");
    const int64_t n = KxCompteEscriptures([&] { EXPECT_TRUE(operacio()); });
    std::ofstream(dir / "x.arc", std::ios::binary) << "arcs of before";
    // The last call on a path of x.arc: the deletion of its copy.
    KxFallaEscriptura(n - 1);
    EXPECT_TRUE(operacio());
    EXPECT_TRUE(KxEscripturaFallida());
    KxFallaEscriptura(-1);
    KxFiltreEscriptures(nullptr);
    EXPECT_EQ("arcs changed", KxLlegeixFitxerProva(dir / "x.arc"));
    ASSERT_TRUE(fs::exists(dir / "~kxjournal"));
    KxGravadoraBuida();
    EXPECT_EQ(0, ComprovaAccesFitxer(Nom("other.txt").c_str(), 0));
    EXPECT_FALSE(fs::exists(dir / "~kxjournal"));
    EXPECT_TRUE(KxTextsCaixesProva().empty()) << TextCaixes();
    EXPECT_EQ("arcs changed", KxLlegeixFitxerProva(dir / "x.arc"));
}

// A file written beside its target outside any operation (a write-back of one file) that could not
// be removed after its write failed, and not at the second try either: named for the next use of the
// temporary folder, which removes it, instead of staying beside the user's file for good.
TEST_F(ProteccioEscrita, ATemporaryBesideAFileThatCouldNotBeRemovedGoesWithTheTemporaryFolder)
{
    std::ofstream(dir / "t.txt", std::ios::binary) << "the user's file";
    char germa[32];
    snprintf(germa, sizeof germa, "~kx%x_7.tmp", static_cast<unsigned>(getpid()));
    std::ofstream(dir / germa, std::ios::binary) << "a new text, half written";
    // Its deletion at the end of the call fails.
    KxFiltreEscriptures(germa);
    KxFallaEscriptura(0);
    AnotaRestaTemporalDiaris((dir / germa).string());
    EXPECT_TRUE(KxEscripturaFallida());
    KxFallaEscriptura(-1);
    KxFiltreEscriptures(nullptr);
    ASSERT_TRUE(fs::exists(dir / germa));
    // The next use of the temporary folder.
    const std::string temporal = CarpetaTemporalsDiaris();
    ASSERT_FALSE(temporal.empty());
    std::ofstream(fs::path(temporal) / "x", std::ios::binary) << "a file of the temporary folder";
    KxGravadoraBuida();
    EXPECT_EQ(0, ComprovaAccesFitxer((KxRutaAWindows(temporal) + "\\x").c_str(), 0));
    EXPECT_FALSE(fs::exists(dir / germa));
    EXPECT_EQ("the user's file", KxLlegeixFitxerProva(dir / "t.txt"));
    EXPECT_TRUE(KxTextsCaixesProva().empty()) << TextCaixes();
}

std::string NomMode(const ::testing::TestParamInfo<MODE_FALLADA_ESCRIPTURA> &i)
{
    static const char *const NOMS[] = {"one_failed_write", "full_disk", "two_failed_writes", "killed", "power_cut"};
    return NOMS[i.param];
}

INSTANTIATE_TEST_SUITE_P(Modes, EscripturesFallidesProteccio,
                         ::testing::Values(FALLADA_TRANSITORIA, FALLADA_DISC_PLE, FALLADA_DOBLE, FALLADA_MORT,
                                           FALLADA_TALL),
                         NomMode);
} // namespace
