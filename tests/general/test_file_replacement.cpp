// Rewriting a file through a sibling replacement: the target is the old file or the whole new
// one, and a replacement that fails or is abandoned leaves nothing behind.
#include "files_support.h"

#include "general/file_replacement.h"

#include <filesystem>
#include <algorithm>
#include <set>

using namespace kxfitxers;

namespace
{
class SubstitucioFitxer : public FitxersTest
{
  protected:
    // The names in folder q, but for `llevat`.
    std::vector<std::string> Noms(const std::string &llevat = "")
    {
        std::vector<std::string> n;
        for (const auto &e : fs::directory_iterator(q))
            if (e.path().filename() != llevat) n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    }
};
} // namespace

TEST_F(SubstitucioFitxer, AConfirmedReplacementTakesTheTargetsPlaceAndLeavesNothingElse)
{
    Escriu(q / "Taula.txt", "old");
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, "Q:\\Taula.txt", "w");
    ASSERT_NE(f, nullptr);
    // Until confirmed, the target is the old file.
    fputs("new\nline\n", f);
    EXPECT_EQ(Llegeix(q / "Taula.txt"), "old");
    EXPECT_EQ(Noms().size(), 2u);
    ASSERT_TRUE(ConfirmaSubstitucioFitxer(&s));
    // Text mode writes CR LF, as the suite's files have.
    EXPECT_EQ(Llegeix(q / "Taula.txt"), "new\r\nline\r\n");
    EXPECT_EQ(Noms(), std::vector<std::string>{"Taula.txt"});
}

TEST_F(SubstitucioFitxer, AnAbandonedOrFailedReplacementLeavesTheTargetAsItWas)
{
    Escriu(q / "a.dbf", "keep");
    {
        SUBSTITUCIO_FITXER s;
        ASSERT_NE(ObreSubstitucioFitxer(&s, "Q:\\a.dbf", "wb"), nullptr);
        fputs("half", s.f);
    } // neither confirmed nor discarded
    EXPECT_EQ(Llegeix(q / "a.dbf"), "keep");
    EXPECT_EQ(Noms(), std::vector<std::string>{"a.dbf"});

    // A target that is a folder cannot be replaced: the temporary file goes, the folder stays.
    fs::create_directories(q / "carpeta");
    Escriu(q / "carpeta" / "x", "inside");
    std::string temporal = CreaFitxerTemporalGerma("Q:\\carpeta");
    ASSERT_FALSE(temporal.empty());
    EXPECT_FALSE(SubstitueixFitxerPerTemporal(temporal.c_str(), "Q:\\carpeta"));
    EXPECT_EQ(Llegeix(q / "carpeta" / "x"), "inside");
    EXPECT_EQ(Noms(), (std::vector<std::string>{"a.dbf", "carpeta"}));
}

TEST_F(SubstitucioFitxer, TemporaryNamesAreNewFilesBesideTheTarget)
{
    std::set<std::string> vistos;
    for (int i = 0; i < 20; ++i)
    {
        std::string t = CreaFitxerTemporalGerma("Q:\\Mapa.rel");
        ASSERT_FALSE(t.empty());
        EXPECT_TRUE(vistos.insert(t).second) << t;
    }
    EXPECT_EQ(Noms().size(), 20u);
    for (const std::string &t : vistos)
        DescartaFitxerTemporal(t.c_str());
    EXPECT_TRUE(Noms().empty());
    // A folder that does not exist gives no name, and nothing to confirm.
    EXPECT_TRUE(CreaFitxerTemporalGerma("Q:\\missing\\x.txt").empty());
    SUBSTITUCIO_FITXER s;
    EXPECT_EQ(ObreSubstitucioFitxer(&s, "Q:\\missing\\x.txt", "wb"), nullptr);
    EXPECT_FALSE(ConfirmaSubstitucioFitxer(&s));
}

// Only names of a temporary layer's files skip the flush before their rename; the layer's files
// are flushed when they take their final names, and every other name always is.
TEST_F(SubstitucioFitxer, OnlyNamesUnderADeclaredScratchBaseAreScratch)
{
    ReiniciaBasesProvisionals();
    EXPECT_FALSE(EsFitxerProvisional("Q:\\~kx1_0A.dbf"));
    DeclaraBaseProvisional("Q:\\~kx1_0");
    const struct
    {
        const char *nom;
        bool provisional;
    } casos[] = {
        {"Q:\\~kx1_0A.dbf", true},   {"q:/~KX1_0.arc", true},   // either separator, either case
        {"Q:\\~kx1_0", false},       {"Q:\\~kx1_0\\x.arc", false}, // the base itself; a folder below it
        {"Q:\\~kx1_1.arc", false},   {"Q:\\resA.dbf", false},     {"R:\\~kx1_0A.dbf", false},
        {"", false},
    };
    for (const auto &c : casos)
        EXPECT_EQ(EsFitxerProvisional(c.nom), c.provisional) << c.nom;

    // A replacement under the base still takes its target's place whole.
    Escriu(q / "~kx1_0A.rel", "old");
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, "Q:\\~kx1_0A.rel", "wb");
    ASSERT_NE(f, nullptr);
    fputs("new", f);
    ASSERT_TRUE(ConfirmaSubstitucioFitxer(&s));
    EXPECT_EQ(Llegeix(q / "~kx1_0A.rel"), "new");
    EXPECT_EQ(Noms(), std::vector<std::string>{"~kx1_0A.rel"});

    RetiraBaseProvisional("q:/~KX1_0");
    EXPECT_FALSE(EsFitxerProvisional("Q:\\~kx1_0A.dbf"));
    ReiniciaBasesProvisionals();
}
