// The INI layer with memory running out: a run of edits and the write-back, with each allocation
// failing in turn. Either some step says so (a refused write, a failed write-back, or the count of
// memory failures) or the file is the one a run without failures writes; in every case no comment
// line that the edits keep is lost and no byte reaches it that neither version holds.
#include "../img/alloc_failures.h"
#include "general/ini.h"
#include "general/ini_cache.h"
#include "general/ini_lists.h"

#include "test_ini_support.h"

#include <bitset>
#include <string>
#include <vector>

namespace
{
using kxini::AmbCRLF;
using kxini::IniTest;
using kxini::LlegeixBinari;
namespace fs = std::filesystem;

const char ORIGINAL[] = "; header comment\n"
                        "[A]\n"
                        "; about x\n"
                        "x=1\n"
                        "y=2\n"
                        "\n"
                        "; about section B\n"
                        "[B]\n"
                        "k=v\n"
                        "; about dup\n"
                        "dup=first\n"
                        "; about the repeated dup\n"
                        "dup=second\n"
                        "\n"
                        "[C]\n"
                        "z=3\n"
                        "[A]\n"
                        "w=4\n"
                        "; trailing comment\n";

class IniSenseMemoria : public IniTest
{
  protected:
    void TearDown() override
    {
        KxAcabaComptaAssignacions();
        IniTest::TearDown();
    }

    // The edits and the write-back; whether any step reported a failure.
    bool Edita(const std::string &f)
    {
        const char *p = f.c_str();
        bool ok = EscriuCadenaINI("A", "x", "changed", p) != 0;
        ok = EscriuCadenaINI("A", "new", "added value", p) != 0 && ok;
        ok = EscriuCadenaINI("D", "key", "in a new section", p) != 0 && ok;
        ok = EscriuCadenaINI("B", "dup", nullptr, p) != 0 && ok;
        ok = EscriuCadenaINI("B", nullptr, nullptr, p) != 0 && ok;
        ok = EscriuCadenaINI("A", "x", nullptr, p) != 0 && ok;
        ok = DesaEscripturesIOblidaFitxerINI(p) == 0 && ok;
        return ok && DonaFalladesINI() == 0;
    }

    std::string Prepara()
    {
        ReiniciaCacheINI();
        kxini::EscriuBinari(dir / "t.ini", AmbCRLF(ORIGINAL));
        KxGravadoraBuida();
        return Nom("t.ini");
    }
};

TEST_F(IniSenseMemoria, EditsAndWriteBackEitherReportOrWriteTheFullFile)
{
    const std::string f = Prepara();
    KxIniciaComptaAssignacions(-1);
    ASSERT_TRUE(Edita(f));
    const int64_t n = KxAcabaComptaAssignacions();
    const std::string complet = LlegeixBinari(dir / "t.ini");
    ASSERT_NE(std::string::npos, complet.find("new=added value"));
    ASSERT_EQ(std::string::npos, complet.find("dup="));

    std::bitset<256> permesos;
    for (unsigned char c : complet + AmbCRLF(ORIGINAL))
        permesos.set(c);
    // Comment lines that outlive the edits (those inside the deleted section go with it).
    const std::vector<std::string> comentaris = {"; header comment", "; about x", "; about section B",
                                                 "; trailing comment"};
    int informades = 0;
    for (int64_t k = 0; k < n; k++)
    {
        Prepara();
        KxIniciaComptaAssignacions(k);
        const bool ok = Edita(f);
        KxAcabaComptaAssignacions();
        const std::string escrit = LlegeixBinari(dir / "t.ini");
        const std::string cas = "failing allocation " + std::to_string(k) + " of " + std::to_string(n);
        if (ok)
            EXPECT_EQ(complet, escrit) << cas;
        else
            informades++;
        for (const std::string &c : comentaris)
            EXPECT_NE(std::string::npos, escrit.find(c)) << cas << ": " << c << "\n" << escrit;
        for (size_t i = 0; i < escrit.size(); i++)
            if (!permesos.test(static_cast<unsigned char>(escrit[i])))
            {
                ADD_FAILURE() << cas << ": byte " << static_cast<int>(static_cast<unsigned char>(escrit[i]))
                              << " at " << i;
                break;
            }
    }
    EXPECT_GT(informades, 0);
}
TEST_F(IniSenseMemoria, ARenameThatRunsOutOfMemoryKeepsTheOldSectionWhole)
{
    // Each allocation of the rename fails in turn: either it is done (the keys under the new
    // name, the old section gone) or it reports a failure and the old section is whole.
    for (int64_t k = 0;; k++)
    {
        const std::string f = Prepara();
        ASSERT_TRUE(ExisteixSeccioINI("C", f.c_str())); // loaded before the count starts
        KxIniciaComptaAssignacions(k);
        const int r = CanviaNomSeccioINI("E", "A", f.c_str());
        const int64_t n = KxAcabaComptaAssignacions();
        const std::string cas = "failing allocation " + std::to_string(k);
        auto valor = [&](const char *seccio, const char *clau)
        {
            char v[32];
            LlegeixCadenaINI(seccio, clau, "-", v, sizeof v, f.c_str());
            return std::string(v);
        };
        const char *seccio = r == 0 ? "E" : "A";
        EXPECT_EQ("1", valor(seccio, "x")) << cas;
        EXPECT_EQ("2", valor(seccio, "y")) << cas;
        EXPECT_EQ("4", valor(seccio, "w")) << cas;
        if (r == 0)
        {
            EXPECT_FALSE(ExisteixSeccioINI("A", f.c_str())) << cas;
        }
        if (k >= n)
        {
            EXPECT_EQ(0, r);
            break;
        }
    }
}
} // namespace

// A read that runs out of memory says so: a present key is found or the read failed, an absent
// key or file is absent or the read failed; never the one taken for the other.
TEST_F(IniSenseMemoria, AFailedReadIsNoMissingKey)
{
    const std::string f = Prepara();
    const std::string absent = Nom("absent.ini");
    struct
    {
        const char *seccio, *clau, *valor;
        const std::string *fitxer;
    } casos[] = {
        {"B", "k", "v", &f}, {"C", "z", "3", &f}, {"C", "q", nullptr, &f}, {"A", "x", nullptr, &absent}};
    for (const auto &c : casos)
    {
        SCOPED_TRACE(std::string(c.seccio) + " " + c.clau);
        for (int64_t k = 0;; k++)
        {
            ReiniciaCacheINI();
            std::string valor;
            KxIniciaComptaAssignacions(k);
            const LECTURA_INI r = LlegeixValorINI(c.seccio, c.clau, &valor, c.fitxer->c_str());
            const int64_t n = KxAcabaComptaAssignacions();
            const LECTURA_INI esperat = c.valor ? LECTURA_INI_TROBADA : LECTURA_INI_ABSENT;
            if (k >= n)
            {
                EXPECT_EQ(esperat, r);
                EXPECT_EQ(0u, DonaFalladesINI());
                if (c.valor)
                {
                    EXPECT_EQ(c.valor, valor);
                }
                break;
            }
            EXPECT_TRUE(r == esperat || r == LECTURA_INI_FALLIDA) << k << ": " << r;
            EXPECT_EQ(r == LECTURA_INI_FALLIDA, DonaFalladesINI() != 0) << k;
            if (r == LECTURA_INI_TROBADA)
            {
                EXPECT_EQ(c.valor, valor) << k;
            }
        }
    }
}
