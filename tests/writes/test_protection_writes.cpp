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
  protected:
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

TEST_P(EscripturesFallidesProteccio, TheFilesAreAsTheyWereOrComplete)
{
    std::ofstream(dir / "x.arc", std::ios::binary) << std::string(8000, 'a');
    std::ofstream(dir / "xA.dbf", std::ios::binary) << "old table";
    std::ofstream(dir / "other.txt", std::ios::binary) << "another layer";
    // Every round of a failing write; a kill or a power cut costs a process a round: a spread.
    CaminaEscriptures(dir, GetParam(), EsModeFinal(GetParam()) ? 8 : 1000, [&] { return Operacio(); });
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
