// The journal that keeps a layer's files, itself walked through every write-side call: an
// operation that keeps two files, changes one in place, replaces the other and makes a third,
// failing once, twice, on a full disk, killed or losing the power after each call. After the
// next use of the folder the files are as they were or complete, and nothing is left.
#include "helpers/topo_fixture.h"
#include "writes/write_rounds.h"

#include "general/file_protection.h"
#include "general/file_system.h"
#include "general/message_boxes.h"

#include <fstream>

using namespace kxescriptures;

namespace
{
class EscripturesFallidesProteccio : public kxtopo_prova::TopoTest,
                                     public ::testing::WithParamInterface<MODE_FALLADA_ESCRIPTURA>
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

    int Operacio()
    {
        PROTECCIO_FITXERS p;
        p.FixaCapa(Nom("x.arc"));
        if (!p.Protegeix(std::vector<std::string>{Nom("x.arc"), Nom("x.nod")}) || !p.Aparta(Nom("xA.dbf")))
            return 1;
        const std::string arcs(5000, 'b');
        if (!Escriu(Nom("x.arc"), "r+b", arcs) || !Escriu(Nom("xA.dbf"), "wb", "new table") ||
            !Escriu(Nom("x.nod"), "wb", "new nodes"))
        {
            p.Restaura();
            return 1;
        }
        return p.Confirma() ? 0 : 1;
    }
};

// An operation within another in the same folder, as a polygon append runs the emancipation of
// its polygons: the inner one keeps the file the outer one already changed; a failure inside
// either undoes both.
int OperacioNiuada(const std::function<std::string(const char *)> &nom)
{
    PROTECCIO_FITXERS p;
    p.FixaCapa(nom("x.pol"));
    if (!p.Protegeix(std::vector<std::string>{nom("x.pol"), nom("x.arc"), nom("xP.dbf")})) return 1;
    bool ok = EscripturesFallidesProteccio::Escriu(nom("x.pol"), "ab", "polygons appended");
    if (ok)
    {
        PROTECCIO_FITXERS q;
        ok = q.Protegeix(std::vector<std::string>{nom("x.pol"), nom("xP.dbf")}) &&
             EscripturesFallidesProteccio::Escriu(nom("x.pol"), "wb", "polygons made self-contained") &&
             EscripturesFallidesProteccio::Escriu(nom("xP.dbf"), "wb", "their table");
        if (ok) ok = q.Confirma();
        else q.Restaura();
    }
    ok = ok && EscripturesFallidesProteccio::Escriu(nom("x.arc"), "r+b", "arcs joined");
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
    std::ofstream(dir / "other.txt", std::ios::binary) << "another layer";
    // Every round of a failing write; a kill or a power cut costs a process a round: a spread.
    CaminaEscriptures(dir, GetParam(), EsModeFinal(GetParam()) ? 8 : 1000, [&] { return Operacio(); });
}

// Two failures apart, the second while the first is undone: the confirmation's own steps, and an
// undo within an undo.
class DuesFalladesProteccio : public EscripturesFallidesProteccio
{
};

TEST_F(DuesFalladesProteccio, TwoFailuresApartLeaveTheFilesAsTheyWereOrComplete)
{
    auto prepara = [&]
    {
        std::ofstream(dir / "x.arc", std::ios::binary) << std::string(3000, 'a');
        std::ofstream(dir / "x.pol", std::ios::binary) << "polygons of before";
        std::ofstream(dir / "xP.dbf", std::ios::binary) << "table of before";
    };
    for (int64_t distancia = 1; distancia <= 6; distancia++)
    {
        SCOPED_TRACE(::testing::Message() << "second failure " << distancia << " calls later");
        prepara();
        KxDistanciaSegonaFallada(distancia);
        CaminaEscriptures(dir, FALLADA_DOBLE, 1000, [&] { return Operacio(); });
        CaminaEscriptures(dir, FALLADA_DOBLE, 1000,
                          [&] { return OperacioNiuada([&](const char *n) { return Nom(n); }); });
        if (HasFailure()) break;
    }
    KxDistanciaSegonaFallada(1);
}

// Each mode once more over the operation within another.
TEST_P(EscripturesFallidesProteccio, AnOperationWithinAnotherIsUndoneWhole)
{
    std::ofstream(dir / "x.arc", std::ios::binary) << std::string(3000, 'a');
    std::ofstream(dir / "x.pol", std::ios::binary) << "polygons of before";
    std::ofstream(dir / "xP.dbf", std::ios::binary) << "table of before";
    CaminaEscriptures(dir, GetParam(), EsModeFinal(GetParam()) ? 8 : 1000,
                      [&] { return OperacioNiuada([&](const char *n) { return Nom(n); }); });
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
