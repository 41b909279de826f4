// The names of what an interrupted run leaves: the temporary files of the library's copies and
// the setup program's temporary packages, and nothing else of a folder.
#include "inst_kxr_fixture.h"

#include "inst_kxr/leftovers.h"

#include "general/file_operations.h"
#include "general/file_replacement.h"
#include "general/paths.h"
#include "win32/system_info.h"

namespace insttest
{
TEST_F(InstKxrTest, OnlyTheNamesOfInterruptedCopiesAndPackagesAreLeftovers)
{
    const std::pair<const char *, bool> copies[] = {
        {"~kx3f2a_1.tmp", true},  {"~KX3F2A_1B.TMP", true}, {"~kxfffffff_fffff.tmp", true},
        {"~kx1234.tmp", false},   {"~kx_1.tmp", false},     {"~kx123456789_1.tmp", false},
        {"~kx1_123456.tmp", false}, {"~kxzz_1.tmp", false}, {"a~kx1_1.tmp", false},
        {"~kx1_1.tmp.bak", false},
    };
    for (const auto &[nom, es] : copies)
        EXPECT_EQ(es, EsNomRestaCopia(nom)) << nom;
    const std::pair<const char *, bool> paquets[] = {
        {"TMP0000.KXZ", true},  {"tmp0012.kxz", true},   {"TMP00001.KXZ", false},
        {"TMPabcd.KXZ", false}, {"TMP0000.KXZX", false},
    };
    for (const auto &[nom, es] : paquets)
        EXPECT_EQ(es, EsNomPaquetTemporal(nom)) << nom;

    // The library's own sibling files are of that form and carry the whole process number.
    fs::create_directories(dir / "c" / "KeraXon");
    const std::string germa = CreaFitxerTemporalGerma("C:\\KeraXon\\DO32.exe");
    ASSERT_FALSE(germa.empty());
    DWORD proces = 0;
    EXPECT_TRUE(EsNomRestaCopia(DonaNomFitxerDeCami(germa.c_str()), &proces)) << germa;
    EXPECT_EQ(GetCurrentProcessId(), proces);

    // Only the leftovers of processes that no longer run go from a folder: not the copy under
    // way of this process, nor the file of another running process (process 1 always runs).
    for (const char *f : {"~kxfffffff_2.tmp", "~kx1_2.tmp", "TMP0003.KXZ", "DO32.exe", "~kx.tmp", "TMP.KXZ"})
        EscriuFitxer(dir / "c" / "KeraXon" / f, "x");
    EXPECT_FALSE(EsRestaCopiaAbandonada(DonaNomFitxerDeCami(germa.c_str())));
    EXPECT_FALSE(EsRestaCopiaAbandonada("~kx1_2.tmp"));
    EXPECT_TRUE(EsRestaCopiaAbandonada("~kxfffffff_2.tmp"));
    EXPECT_EQ(1, EsborraRestesCopies("C:\\KeraXon"));
    EXPECT_EQ(1, EsborraPaquetsTemporals("C:\\KeraXon"));
    std::vector<std::string> queden = {"DO32.exe", "TMP.KXZ", DonaNomFitxerDeCami(germa.c_str()), "~kx.tmp",
                                       "~kx1_2.tmp"};
    std::sort(queden.begin(), queden.end());
    EXPECT_EQ(queden, Fitxers(dir / "c" / "KeraXon"));
}

// In a folder so deep that the usual temporary name would not fit, a file whose own name fits is
// still copied, through a shorter temporary name that leaves nothing behind.
TEST_F(InstKxrTest, AShortNamedFileIsCopiedWhereverItsNameFits)
{
    EscriuFitxer(dir / "font.txt", "dades");
    const std::string font = Windows(dir / "font.txt");
    const std::string primera(240, 'L');
    for (const std::string &segona : {std::string(10, 'M'), std::string(13, 'N')})
    {
        // "a.b" in the first (258 characters), "x" in the second (259, one character to spare).
        const std::string nom = segona.size() == 10 ? "a.b" : "x";
        const fs::path carpeta = dir / "c" / primera / segona;
        fs::create_directories(carpeta);
        const std::string desti = "C:\\" + primera + "\\" + segona + "\\" + nom;
        ASSERT_LT(desti.size(), static_cast<size_t>(MIDA_CAMI)) << desti;
        EXPECT_EQ(0, CopiaFitxerAmbDates(desti.c_str(), font.c_str(), true)) << desti;
        const Bytes copiat = LlegeixFitxer(carpeta / nom);
        EXPECT_EQ("dades", std::string(copiat.begin(), copiat.end()));
        // Copied again over itself: the replacement, then nothing but the file.
        EXPECT_EQ(0, CopiaFitxerAmbDates(desti.c_str(), font.c_str(), true)) << desti;
        EXPECT_EQ(std::vector<std::string>{nom}, Fitxers(carpeta));
    }
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}
} // namespace insttest
