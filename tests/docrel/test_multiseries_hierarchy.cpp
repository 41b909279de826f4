// The hierarchy of a multiseries built from its three tables, the selection of its members by
// scale and by extent, and its emptying.

#include "multiseries_fixture.h"

#include "docrel/multiseries_hierarchy.h"
#include "general/memory_blocks.h"

#include <string>
#include <vector>

namespace
{
using namespace kxms;

// The cells follow the column order of the table that CreaMembres makes, cut first, which differs
// from the order of the arguments.
std::vector<std::string> Membre(const std::string &fitxer, const std::string &tema, const std::string &data,
                                const std::string &full, const std::string &tall)
{
    return {tall, fitxer, tema, data, full};
}
// Here too the cells are reordered: the theme comes before the file.
std::vector<std::string> Serie(const std::string &fitxer, const std::string &tema, const std::string &data)
{
    return {tema, fitxer, data};
}

// Takes both X limits before both Y limits. The comparison is exact, which holds because the
// expected values are whole numbers or the literal that marks an empty envelope.
void EsperaAmbit(const ENVOLUPANT &env, double min_x, double max_x, double min_y, double max_y,
                 const std::string &que)
{
    EXPECT_EQ(min_x, env.MinX) << que;
    EXPECT_EQ(max_x, env.MaxX) << que;
    EXPECT_EQ(min_y, env.MinY) << que;
    EXPECT_EQ(max_y, env.MaxY) << que;
}

// Keeps the hierarchy and the selection as members so that TearDown releases them even when an
// ASSERT leaves the test early.
class JerarquiaTest : public MultiserieTest
{
  protected:
    JERARQUIA_MULTISERIE j{};
    uint32_t *index = nullptr;
    uint32_t n_index = 0;

    void TearDown() override
    {
        // The selection is a block of its own, not part of the hierarchy, so emptying the
        // hierarchy would not release it.
        if (index) AlliberaGlobal(index);
        BuidaJerarquiaMultiserie(&j);
        MultiserieTest::TearDown();
    }

    // Three sheets (one with a blank FITXER), two series, three members:
    //  a: theme "usos" (case differs from the table), no EXTENT of its own -> sheet F1
    //  b: its own EXTENT (5, 20, -5, 5); series without scale keys -> defaults
    //  c: no series and no sheet -> defaults and the empty envelope
    void CreaConjunt() const
    {
        EscriuRelMultiserie();
        CreaFulls({{"fulls\\f1.rel", "F1", "T1", "primer"},
                   {"  ", "F3", "T1", "sense fitxer"},
                   {"fulls\\f2.rel", "F2", "T1", "segon"}});
        Escriu("fulls/f1.rel", Ambit("0", "10", "0", "10"));
        Escriu("fulls/f2.rel", Ambit("100", "200", "100", "200"));
        // Both series share a theme and differ in date, so a member has to match on the two keys
        // to get the right scales.
        CreaSeries({Serie("series\\u2000.rel", "USOS", "2000"), Serie("series\\u2010.rel", "USOS", "2010")});
        Escriu("series/u2000.rel", Escales("1000", "50000"));
        // "*" and a value that is no number both leave the defaults, without a message.
        Escriu("series/u2010.rel", "[COLOR_TEXT]\nEscalaMinima=*\nEscalaMaxima=molt\n");
        // Themes, dates and sheets are chosen so that each member takes a different route: a falls
        // back on its sheet, b has its own extent and c finds neither a series nor a sheet.
        CreaMembres({Membre("capes\\a.img", "usos", "2000", "F1", "T1"),
                     Membre("capes\\b.img", "USOS", "2010", "F2", "T1"),
                     Membre("capes\\c.img", "ALTRE", "2000", "F9", "T1")});
        // The ".rel" of the raster b.img is bI.rel. None is written for a or c, and their absence
        // must not raise a message.
        Escriu("capes/bI.rel", Ambit("5", "20", "-5", "5"));
    }
};

TEST_F(JerarquiaTest, BuildsMembersSeriesAndSheetsFromTheThreeTables)
{
    CreaConjunt();
    // The builder returns 1 on success and 0 on failure, the reverse of the selection function,
    // which returns 0 on success.
    ASSERT_EQ(1, ConstrueixJerarquiaMultiserie(Nom("ms.rel").c_str(), &j));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(Nom("ms.rel"), j.cami);

    // The blank FITXER is skipped; the sheets are sorted by ID_FULL.
    ASSERT_EQ(2u, j.n_fulls);
    EXPECT_STREQ("F1", j.fulls[0].ID_FULL);
    EXPECT_EQ(Nom("fulls/f1.rel"), j.fulls[0].fitxer);
    EXPECT_STREQ("F2", j.fulls[1].ID_FULL);
    EsperaAmbit(j.fulls[1].env, 100, 200, 100, 200, "sheet F2");

    ASSERT_EQ(2u, j.n_series);
    EXPECT_EQ(Nom("series/u2000.rel"), j.series[0].fitxer);
    EXPECT_EQ(1000.0, j.series[0].EscalaMinima);
    EXPECT_EQ(50000.0, j.series[0].EscalaMaxima);
    EXPECT_EQ(0.0, j.series[1].EscalaMinima);
    EXPECT_EQ(900000000.0, j.series[1].EscalaMaxima);

    ASSERT_EQ(3u, j.n_capes);
    const CAPA_MULTISERIE &a = j.capes[0], &b = j.capes[1], &c = j.capes[2];
    // The member holds the path of its ".rel", worked out from the image name although that file
    // does not exist here.
    EXPECT_EQ(Nom("capes/aI.rel"), a.fitxer);
    EXPECT_STREQ("usos", a.ID_TEMA);
    EXPECT_STREQ("2000", a.ID_DATA);
    EXPECT_STREQ("F1", a.ID_FULL);
    EXPECT_STREQ("T1", a.ID_TALL);
    // The theme is found without regard to case.
    EXPECT_EQ(1000.0, a.EscalaMinima);
    EXPECT_EQ(50000.0, a.EscalaMaxima);
    EsperaAmbit(a.env, 0, 10, 0, 10, "a takes its sheet's extent");

    EsperaAmbit(b.env, 5, 20, -5, 5, "b's own extent wins over its sheet's");
    EXPECT_EQ(0.0, b.EscalaMinima);
    EXPECT_EQ(900000000.0, b.EscalaMaxima);

    EXPECT_EQ(0.0, c.EscalaMinima);
    EXPECT_EQ(900000000.0, c.EscalaMaxima);
    // The empty envelope is inverted, with its minimum far above its maximum, so joining it to
    // another leaves the other unchanged.
    EsperaAmbit(c.env, 2.9e+301, -2.9e+301, 2.9e+301, -2.9e+301, "c has no extent");

    // c adds nothing to the extent of the whole.
    EsperaAmbit(j.env, 0, 20, -5, 10, "whole");
    // Joining a (0 to 10 on both axes) with b (5 to 20 by -5 to 5) gives 0 to 20 by -5 to 10.
    // Sheet F2, at 100 to 200, does not widen it, because the whole is made from members. The
    // current extent starts out equal to the whole.
    EsperaAmbit(j.env_actual, 0, 20, -5, 10, "current");
    EXPECT_STREQ("PLA-OBRA", j.SistemaReferencia);
    EXPECT_STREQ("m", j.unitats);
}

// Text with 15 digits need not give back the very same double, so the test for a missing value has
// to tolerate rounding. Both members read such an extent; a finds its sheet through F1 and T1,
// while b asks for cut T2 and finds none.
TEST_F(JerarquiaTest, ANoValueThatWentThroughTextCountsAsMissing)
{
    EscriuRelMultiserie();
    CreaFulls({{"f1.rel", "F1", "T1", ""}});
    Escriu("f1.rel", Ambit("0", "10", "0", "10"));
    // A Series Table with no rows is acceptable, unlike one that is absent.
    CreaSeries({});
    CreaMembres({Membre("a.img", "X", "1", "F1", "T1"), Membre("b.img", "X", "1", "F1", "T2")});
    // The no-value printed with 15 significant digits, as a writer leaves it.
    const std::string buit = Ambit("2.90000000000000e+301", "-2.90000000000000e+301", "2.90000000000000e+301",
                                   "-2.90000000000000e+301");
    Escriu("aI.rel", buit);
    Escriu("bI.rel", buit);
    ASSERT_EQ(1, ConstrueixJerarquiaMultiserie(Nom("ms.rel").c_str(), &j));
    ASSERT_EQ(2u, j.n_capes);
    EsperaAmbit(j.capes[0].env, 0, 10, 0, 10, "a: its sheet's");
    // b's cut is not in the Sheets Table: it keeps what it read, and the whole is a's.
    EXPECT_FALSE(EsValorAmbitUsable(j.capes[1].env.MinX));
    EsperaAmbit(j.env, 0, 10, 0, 10, "whole");
}

// One bad limit discards the member's whole extent: the valid 1, 2 and 4 are not mixed with the
// sheet's limits.
TEST_F(JerarquiaTest, AnExtentValueThatIsNoNumberIsReportedAndTheSheetServes)
{
    EscriuRelMultiserie();
    CreaFulls({{"f1.rel", "F1", "T1", ""}});
    Escriu("f1.rel", Ambit("0", "10", "0", "10"));
    CreaSeries({});
    CreaMembres({Membre("a.img", "X", "1", "F1", "T1")});
    Escriu("aI.rel", Ambit("1", "2", "x1", "4"));
    ASSERT_EQ(1, ConstrueixJerarquiaMultiserie(Nom("ms.rel").c_str(), &j));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(0u, Caixes()[0].find("Parameter \"MinY\" from "));
    EsperaAmbit(j.capes[0].env, 0, 10, 0, 10, "the sheet's");
}

TEST_F(JerarquiaTest, TablesThatCannotServeLeaveTheHierarchyEmptyWithoutAMessage)
{
    struct Cas
    {
        const char *nom;
        // When false, the Sheets Table is created without its cut column and its row has one cell
        // fewer.
        bool fulls_amb_tall;
        bool crea_series;
        const char *rel_extra;
    } casos[] = {
        {"Sheets Table without ID_TALL", false, true, ""},
        {"no Series Table", true, false, ""},
    };
    for (const Cas &c : casos)
    {
        // The first case leaves a Series Table in the folder; unless it is removed, the second
        // case would find it and not test its absence.
        std::filesystem::remove(dir / "series.dbf");
        EscriuRelMultiserie(c.rel_extra);
        if (c.fulls_amb_tall)
            CreaFulls({{"f1.rel", "F1", "T1", ""}});
        else
            CreaFulls({{"f1.rel", "F1", ""}}, false);
        if (c.crea_series) CreaSeries({Serie("s.rel", "X", "1")});
        CreaMembres({Membre("a.img", "X", "1", "F1", "T1")});
        // The ".rel" has been rewritten under the same name, so a cached copy must not be used.
        ReiniciaCacheINI();
        EXPECT_EQ(0, ConstrueixJerarquiaMultiserie(Nom("ms.rel").c_str(), &j)) << c.nom;
        // A failure at this stage also clears the path, unlike a ".rel" that cannot be read at
        // all, which leaves the structure as it was.
        EXPECT_STREQ("", j.cami) << c.nom;
        EXPECT_EQ(0u, j.n_fulls) << c.nom;
        EXPECT_EQ(nullptr, j.fulls) << c.nom;
        EXPECT_EQ(0u, j.n_series) << c.nom;
        EXPECT_EQ(0u, j.n_capes) << c.nom;
        EXPECT_TRUE(Caixes().empty()) << c.nom;
    }
}

TEST_F(JerarquiaTest, TheMainTableDefaultsToTheTableOfTheMultiseriesRelsName)
{
    // No NomFitxer: the Multiseries Table is ms.dbf, whose own ".rel" is the multiseries ".rel".
    Escriu("ms.rel", "[TAULA_PRINCIPAL]\n"
                     "[TAULA_PRINCIPAL:ID_FULL]\nIndexsJoinTaula=1\nJoinTaula_1=FULLS\n"
                     "[TAULA_FULLS]\nNomFitxer=fulls.dbf\n"
                     "[TAULA_PRINCIPAL:ID_TEMA]\nIndexsJoinTaula=1\nJoinTaula_1=SERIES\n"
                     "[TAULA_SERIES]\nNomFitxer=series.dbf\n");
    CreaFulls({{"f1.rel", "F1", "T1", ""}});
    CreaSeries({Serie("s.rel", "X", "1")});
    // The table is made directly because it needs this name. Its columns are in a different order
    // from those of Membre, so the row is spelled out to match.
    CreaDBF("ms.dbf",
            {"-s", "FITXER", "40", "-s", "ID_TEMA", "10", "-s", "ID_DATA", "10", "-s", "ID_FULL", "10", "-s",
             "ID_TALL", "10"},
            {{"a.img", "X", "1", "F1", "T1"}});
    ASSERT_EQ(1, ConstrueixJerarquiaMultiserie(Nom("ms.rel").c_str(), &j));
    ASSERT_EQ(1u, j.n_capes);
    EXPECT_EQ(Nom("aI.rel"), j.capes[0].fitxer);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(JerarquiaTest, AnUnreadablePathLeavesTheHierarchyUntouched)
{
    // A marker that a failed call must not erase: the path and both pointers have to be checked
    // before anything is emptied.
    strcpy(j.cami, "previ");
    EXPECT_EQ(0, ConstrueixJerarquiaMultiserie(Nom("absent.rel").c_str(), &j));
    EXPECT_STREQ("previ", j.cami);
    EXPECT_EQ(0, ConstrueixJerarquiaMultiserie(nullptr, &j));
    EXPECT_EQ(0, ConstrueixJerarquiaMultiserie(Nom("absent.rel").c_str(), nullptr));
    EXPECT_STREQ("previ", j.cami);
}

TEST_F(JerarquiaTest, TheExtendedDbfVariantIsRefusedAsAnInternalError)
{
    // Starts from a set that builds correctly, so the changed version byte is the one cause of the
    // refusal.
    CreaConjunt();
    // Version byte 0x90 marks the extended variant.
    std::string bytes = Llegeix("fulls.dbf");
    bytes[0] = static_cast<char>(0x90);
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // the builder opens the table.
    std::ofstream(dir / "fulls.dbf", std::ios::binary) << bytes;
    EXPECT_EQ(0, ConstrueixJerarquiaMultiserie(Nom("ms.rel").c_str(), &j));
    EXPECT_EQ(0u, j.n_capes);
    ASSERT_FALSE(Caixes().empty());
    EXPECT_NE(std::string::npos, Caixes().back().find("mdjerarq"));
}

// Emptied envelopes are plain zeros, not the inverted envelope that stands for no extent. TearDown
// empties the same structure again, so a second call has to be harmless.
TEST_F(JerarquiaTest, EmptyingZeroesBothEnvelopesAndEveryCount)
{
    CreaConjunt();
    ASSERT_EQ(1, ConstrueixJerarquiaMultiserie(Nom("ms.rel").c_str(), &j));
    BuidaJerarquiaMultiserie(&j);
    EsperaAmbit(j.env, 0, 0, 0, 0, "whole");
    EsperaAmbit(j.env_actual, 0, 0, 0, 0, "current");
    EXPECT_EQ(0u, j.n_capes + j.n_fulls + j.n_series);
    EXPECT_EQ(nullptr, j.capes);
    EXPECT_STREQ("", j.cami);
    EXPECT_STREQ("", j.SistemaReferencia);
    EXPECT_STREQ("", j.unitats);
    BuidaJerarquiaMultiserie(nullptr);
}

// Selection over a hierarchy built in memory: the members' extents and scale limits.
class SeleccioTest : public JerarquiaTest
{
  protected:
    // The members go in a global memory block because TearDown hands them to
    // BuidaJerarquiaMultiserie for release. Call it once per test: a second call would overwrite
    // the pointer and lose the first block.
    void Prepara(const std::vector<CAPA_MULTISERIE> &capes)
    {
        j.n_capes = static_cast<uint32_t>(capes.size());
        HGLOBAL h = GlobalAlloc(GHND, capes.size() * sizeof(CAPA_MULTISERIE));
        j.capes = static_cast<CAPA_MULTISERIE *>(GlobalLock(h));
        for (size_t i = 0; i < capes.size(); i++)
            j.capes[i] = capes[i];
    }
    // The default limits equal those the builder gives a member whose series sets no scales.
    static CAPA_MULTISERIE Capa(ENVOLUPANT env, double minima = 0, double maxima = 900000000)
    {
        CAPA_MULTISERIE c{};
        c.env = env;
        c.EscalaMinima = minima;
        c.EscalaMaxima = maxima;
        return c;
    }
    std::vector<uint32_t> Seleccionats() const { return std::vector<uint32_t>(index, index + n_index); }
};

// The window spans 10 to 20 in X. Member 0 ends exactly at 10 and counts, member 1 starts at 21
// and does not, member 2 has no extent and member 3 lies inside.
TEST_F(SeleccioTest, ByExtentATouchingEdgeCountsAndAMemberWithoutExtentNever)
{
    ENVOLUPANT buit;
    InicialitzaEnvolupantBuit(&buit);
    Prepara({Capa({0, 10, 0, 10}), Capa({21, 30, 0, 10}), Capa(buit), Capa({12, 15, 2, 3})});
    ENVOLUPANT finestra = {10, 20, 0, 10};
    ASSERT_EQ(0,
              SeleccionaCapesMultiserie(&j, &index, &n_index, 0, &finestra, SELECCIO_MULTISERIE_PER_AMBIT));
    EXPECT_EQ((std::vector<uint32_t>{0, 3}), Seleccionats());
}

// Both limits are inclusive. Member 1 covers 5000 to 50000 and member 2, given in reverse, 25000
// to 250000, so 25000 selects all three and 250000 drops member 1. The same index variable is
// passed on each turn, which relies on the call freeing the previous selection.
TEST_F(SeleccioTest, ByScaleTheDefaultsAdmitEveryScaleAndLimitsWorkInEitherOrder)
{
    Prepara({Capa({0, 1, 0, 1}), Capa({0, 1, 0, 1}, 5000, 50000), Capa({0, 1, 0, 1}, 250000, 25000)});
    struct Cas
    {
        double escala;
        std::vector<uint32_t> esperat;
    } casos[] = {
        {1000, {0}}, {5000, {0, 1}}, {25000, {0, 1, 2}}, {50000, {0, 1, 2}}, {250000, {0, 2}}, {1e6, {0}},
    };
    for (const Cas &c : casos)
    {
        ASSERT_EQ(0, SeleccionaCapesMultiserie(&j, &index, &n_index, c.escala, nullptr,
                                               SELECCIO_MULTISERIE_PER_ESCALA));
        EXPECT_EQ(c.esperat, Seleccionats()) << c.escala;
    }
}

// At scale 5000, member 1 fails because its range starts at 20000. Member 2 passes on scale, but
// it starts at X 50, beyond the window's 15.
TEST_F(SeleccioTest, BothNeedTheScaleAndTheExtent)
{
    Prepara({Capa({0, 10, 0, 10}, 0, 10000), Capa({0, 10, 0, 10}, 20000, 90000), Capa({50, 60, 0, 10})});
    ENVOLUPANT finestra = {5, 15, 5, 15};
    ASSERT_EQ(0, SeleccionaCapesMultiserie(&j, &index, &n_index, 5000, &finestra,
                                           SELECCIO_MULTISERIE_PER_ESCALA_I_AMBIT));
    EXPECT_EQ((std::vector<uint32_t>{0}), Seleccionats());
}

// An empty window, a null window and a null place for the result are refused quietly with 1; an
// unknown mode is refused with 1 and a message.
TEST_F(SeleccioTest, NothingToSelectByOrAnUnknownModeReturnsOne)
{
    Prepara({Capa({0, 10, 0, 10})});
    ENVOLUPANT buit;
    InicialitzaEnvolupantBuit(&buit);
    EXPECT_EQ(1, SeleccionaCapesMultiserie(&j, &index, &n_index, 0, &buit, SELECCIO_MULTISERIE_PER_AMBIT));
    EXPECT_EQ(0u, n_index);
    EXPECT_EQ(1, SeleccionaCapesMultiserie(&j, &index, &n_index, 0, nullptr, SELECCIO_MULTISERIE_PER_AMBIT));
    EXPECT_EQ(1,
              SeleccionaCapesMultiserie(&j, nullptr, &n_index, 0, nullptr, SELECCIO_MULTISERIE_PER_ESCALA));
    EXPECT_TRUE(Caixes().empty());

    // A selection held in the variable is freed before an unknown mode is refused.
    ASSERT_EQ(0, SeleccionaCapesMultiserie(&j, &index, &n_index, 1, nullptr, SELECCIO_MULTISERIE_PER_ESCALA));
    ASSERT_EQ(1u, n_index);
    EXPECT_EQ(1, SeleccionaCapesMultiserie(&j, &index, &n_index, 1, nullptr, 3));
    EXPECT_EQ(nullptr, index);
    EXPECT_EQ(0u, n_index);
    ASSERT_EQ(1u, Caixes().size());
    // Just the first 20 characters are compared, because the message goes on to give a line number
    // that the 0 here does not match.
    EXPECT_EQ(FormataMissatge(msg_general::Error_incontrolat_linia_ld_modul_s, 0L, "mdjerarq").substr(0, 20),
              Caixes()[0].substr(0, 20));
}

// Finding nothing is a success, told apart from a refusal by the result 0. Scale 1e6 lies outside
// 100 to 200, so no member remains and the index stays null; a hierarchy with no members gives the
// same answer.
TEST_F(SeleccioTest, ASelectionThatKeepsNoneEndsWithCountZeroAndResultZero)
{
    Prepara({Capa({0, 10, 0, 10}, 100, 200)});
    ASSERT_EQ(0,
              SeleccionaCapesMultiserie(&j, &index, &n_index, 1e6, nullptr, SELECCIO_MULTISERIE_PER_ESCALA));
    EXPECT_EQ(0u, n_index);
    EXPECT_EQ(nullptr, index);
    BuidaJerarquiaMultiserie(&j);
    EXPECT_EQ(0, SeleccionaCapesMultiserie(&j, &index, &n_index, 1, nullptr, SELECCIO_MULTISERIE_PER_ESCALA));
    EXPECT_EQ(0u, n_index);
    EXPECT_TRUE(Caixes().empty());
}
} // namespace
