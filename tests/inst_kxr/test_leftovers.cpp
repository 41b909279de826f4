// The names of what an interrupted run leaves: the temporary files of the library's copies and
// the setup program's temporary packages, and nothing else of a folder.
#include "inst_kxr_fixture.h"

#include "inst_kxr/leftovers.h"

#include "general/file_replacement.h"

namespace insttest
{
TEST_F(InstKxrTest, OnlyTheNamesOfInterruptedCopiesAndPackagesAreLeftovers)
{
    const std::pair<const char *, bool> copies[] = {
        {"~kx3f2a_1.tmp", true}, {"~KX3F2A_1B.TMP", true}, {"~kxfffff_fffff.tmp", true},
        {"~kx1234.tmp", false},  {"~kx_1.tmp", false},     {"~kx123456_1.tmp", false},
        {"~kxzz_1.tmp", false},  {"a~kx1_1.tmp", false},   {"~kx1_1.tmp.bak", false},
    };
    for (const auto &[nom, es] : copies)
        EXPECT_EQ(es, EsNomRestaCopia(nom)) << nom;
    const std::pair<const char *, bool> paquets[] = {
        {"TMP0000.KXZ", true},  {"tmp0012.kxz", true},   {"TMP00001.KXZ", false},
        {"TMPabcd.KXZ", false}, {"TMP0000.KXZX", false},
    };
    for (const auto &[nom, es] : paquets)
        EXPECT_EQ(es, EsNomPaquetTemporal(nom)) << nom;

    // The library's own sibling files are of that form (this one is deleted below with the
    // other leftovers).
    fs::create_directories(dir / "c" / "KeraXon");
    const std::string germa = CreaFitxerTemporalGerma("C:\\KeraXon\\DO32.exe");
    ASSERT_FALSE(germa.empty());
    EXPECT_TRUE(EsNomRestaCopia(DonaNomFitxerDeCami(germa.c_str()))) << germa;

    // Only they go from a folder.
    for (const char *f : {"~kx1_2.tmp", "TMP0003.KXZ", "DO32.exe", "~kx.tmp", "TMP.KXZ"})
        EscriuFitxer(dir / "c" / "KeraXon" / f, "x");
    EXPECT_EQ(2, EsborraRestesCopies("C:\\KeraXon"));
    EXPECT_EQ(1, EsborraPaquetsTemporals("C:\\KeraXon"));
    EXPECT_EQ((std::vector<std::string>{"DO32.exe", "TMP.KXZ", "~kx.tmp"}), Fitxers(dir / "c" / "KeraXon"));
}
} // namespace insttest
