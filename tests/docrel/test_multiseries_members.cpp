// The check of a multiseries member against the three tables and its own metadata, and the
// report of the problems found.

#include "multiseries_fixture.h"

#include "docrel/multiseries_members.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace kxms;

// The values follow the table's column order, not that of the parameters: the cut comes first,
// then file, theme, date and sheet. Serie below likewise moves the theme ahead of the file.
std::vector<std::string> Membre(const std::string &fitxer, const std::string &tema, const std::string &data,
                                const std::string &full, const std::string &tall)
{
    return {tall, fitxer, tema, data, full};
}
std::vector<std::string> Serie(const std::string &fitxer, const std::string &tema, const std::string &data)
{
    return {tema, fitxer, data};
}

// One aggregation section of a member's ".rel".
std::string Agregacio(int n, const std::string &fitxer, int associacio, int marca = 1)
{
    // Agregacio(1, "..\\fulls\\f1.rel", 2) gives section AGGREGATION_INFO1 with that file,
    // associationType=2 and EsRelDeSerie=1. In a member that agrees, association 2 leads to the
    // sheet and 3 to the series.
    return "[IDENTIFICATION:AGGREGATION_INFO" + std::to_string(n) +
           "]\naggregateDatasetIdentifierFile=" + fitxer + "\nassociationType=" + std::to_string(associacio) +
           "\nEsRelDeSerie=" + std::to_string(marca) + "\n";
}

// Lines of a text ended by CR LF.
std::vector<std::string> Linies(const std::string &text)
{
    std::vector<std::string> linies;
    // The piece after the last CR LF is kept even when empty: "a\r\n" gives "a" and "". A report
    // that ended in a line break would therefore fail the tests that compare the number of lines.
    size_t inici = 0, p;
    while ((p = text.find("\r\n", inici)) != std::string::npos)
    {
        linies.push_back(text.substr(inici, p - inici));
        inici = p + 2;
    }
    linies.push_back(text.substr(inici));
    return linies;
}

// Tables and ".rel" files are written by separate methods, so that a test can spoil one group and
// restore it without the other.
class MembreMultiserieTest : public MultiserieTest
{
  protected:
    // A multiseries where member capes/a.img agrees with everything: theme USOS at 2000 on
    // sheet F1 cut T1; the series ".rel" identified by FileIdentifier, the sheet's by code.
    void CreaConjunt()
    {
        CreaTaules();
        EscriuRels();
    }
    void CreaTaules() const
    {
        EscriuRelMultiserie();
        CreaFulls({{"fulls\\f1.rel", "F1", "T1", ""}, {"fulls\\f2.rel", "F2", "T1", ""}});
        CreaSeries({Serie("series\\u2000.rel", "USOS", "2000"), Serie("series\\u2010.rel", "USOS", "2010")});
        // b.img comes first, so the search has to pass a record of another layer. The lower case
        // of "usos" and "f1" differs from the other tables; the zero mask expected for this set
        // shows that the joins ignore case.
        CreaMembres({Membre("capes\\b.img", "USOS", "2010", "F2", "T1"),
                     Membre("capes\\a.img", "usos", "2000", "f1", "T1")});
        Toca("capes/a.img");
    }
    void EscriuRels() const
    {
        Escriu("fulls/f1.rel", "[IDENTIFICATION]\ncode=F1_T1\n");
        Escriu("fulls/f2.rel", "[IDENTIFICATION]\ncode=F2_T1\n");
        Escriu("series/u2000.rel", "[METADADES]\nFileIdentifier=USOS_2000\n");
        Escriu("series/u2010.rel", "[METADADES]\nFileIdentifier=USOS_2010\n");
        // The member goes last because EscriuMembre ends by resetting the INI cache, which then
        // covers the four files written above too.
        EscriuMembre(Agregacio(1, "..\\fulls\\f1.rel", 2) + Agregacio(2, "..\\series\\u2000.rel", 3));
    }
    void EscriuMembre(const std::string &agregacions, const std::string &pare = "..\\ms.rel") const
    {
        // An empty pare leaves parentIdentifierFile1 without a value, which makes a member without
        // parent. The text of agregacions is appended as it is, so it must be empty or start with
        // a section header.
        Escriu("capes/aI.rel",
               "[ATTRIBUTE_DATA]\nIndexsNomsCamps=1\nNomCamp_1=a\n[METADADES]\nparentIdentifierFile1=" +
                   pare + "\n" + agregacions);
        ReiniciaCacheINI();
    }
    uint32_t Comprova(uint8_t mostra = 1) const
    {
        return ComprovaTaulesMultiserie(Nom("capes/a.img").c_str(), mostra);
    }
};

TEST_F(MembreMultiserieTest, AMemberThatAgreesWithEverythingHasNoProblem)
{
    CreaConjunt();
    EXPECT_EQ(0u, Comprova());
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(MembreMultiserieTest, AMemberWithoutParentIsNotChecked)
{
    CreaConjunt();
    EscriuMembre("", "");
    // Without the members table, a check that went on to the tables would report a problem; the 0
    // shows that the empty parent ends it before that.
    std::filesystem::remove(dir / "membres.dbf");
    EXPECT_EQ(0u, Comprova());
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(MembreMultiserieTest, TheReportOfAMissingRecordAndMissingLinksHasFourLines)
{
    CreaConjunt();
    // Only a.img2 is listed: a.img is no prefix of it.
    CreaMembres({Membre("capes\\a.img2", "USOS", "2000", "F1", "T1")});
    // No sheet bit is expected, unlike for a member with a record but no links: without a record
    // there is no sheet to compare.
    EscriuMembre("");
    EXPECT_EQ(ERR_MULTISERIE_CAPA_SENSE_REGISTRE | ERR_MULTISERIE_SENSE_AGREGACIO, Comprova());
    ASSERT_EQ(1u, Caixes().size());
    std::vector<std::string> esperat = {
        "Error check on tables describing Multiseries structure for the layer \"a.img\"",
        "",
        "- No associated record on Multiseries Table.",
        "- Layer metadata does not contain any Aggregation Information describing the Series and/or the "
        "Sheet.",
    };
    EXPECT_EQ(esperat, Linies(Caixes()[0]));
}

TEST_F(MembreMultiserieTest, ProblemsFoundAlongTheCheckGatherInTheMask)
{
    struct Cas
    {
        const char *nom;
        std::function<void()> prepara;
        // The whole mask is compared, so an extra bit fails too. A wrong identifier in u2000.rel
        // sets two bits, since table and link lead to the same file; a link to u2010.rel sets the
        // link's identifier bit but not the table's, as u2000.rel still holds USOS_2000.
        uint32_t esperat;
        // Set when prepara rewrites a table. The loop restores the ".rel" files before each case
        // but the tables only on this flag, so a case that left it out would pass its tables on to
        // the next.
        bool canvia_taules = false;
    } casos[] = {
        {"listed twice",
         [this]()
         {
             // Both spellings count as the same file. The second record's ALTRE and X are in no
             // other table, yet no further bit is expected: the check goes on with the first
             // record.
             CreaMembres({Membre("capes\\A.IMG", "USOS", "2000", "F1", "T1"),
                          Membre("capes\\a.img", "ALTRE", "1", "X", "Y")});
         },
         ERR_MULTISERIE_CAPA_MULTIREGISTRE, true},
        {"listed by its absolute path",
         [this]() { CreaMembres({Membre(Nom("capes/a.img"), "USOS", "2000", "F1", "T1")}); }, 0, true},
        {"series listed twice",
         [this]() {
             // The blank in " 2000" does not count, so both records stand for the same theme and
             // date.
             CreaSeries(
                 {Serie("series\\u2000.rel", "USOS", "2000"), Serie("series\\u2010.rel", "USOS", " 2000")});
         },
         ERR_MULTISERIE_SERIE_MULTIREGISTRE, true},
        {"series identifier wrong",
         [this]() { Escriu("series/u2000.rel", "[IDENTIFICATION]\ncode=USOS_1999\n"); },
         ERR_MULTISERIE_ID_SERIE_TAULA | ERR_MULTISERIE_ID_SERIE_AGREGACIO},
        {"sheet identifier wrong",
         [this]() { Escriu("fulls/f1.rel", "[METADADES]\nFileIdentifier=F1_T2\n"); },
         ERR_MULTISERIE_ID_FULL_TAULA | ERR_MULTISERIE_ID_FULL_AGREGACIO},
        {"links to another series",
         [this]()
         { EscriuMembre(Agregacio(1, "..\\fulls\\f1.rel", 2) + Agregacio(2, "..\\series\\u2010.rel", 3)); },
         ERR_MULTISERIE_SERIE_DIFERENT | ERR_MULTISERIE_ID_SERIE_AGREGACIO},
        {"links to another sheet",
         [this]()
         { EscriuMembre(Agregacio(1, "..\\fulls\\f2.rel", 2) + Agregacio(2, "..\\series\\u2000.rel", 3)); },
         ERR_MULTISERIE_FULL_DIFERENT | ERR_MULTISERIE_ID_FULL_AGREGACIO},
        {"a link without its flag",
         [this]() {
             // Flag 0 takes the sheet's link out: one link is too few, and the sheet has nothing
             // to be compared with. The next case gets the same mask because association 3 on both
             // links leaves none for the sheet.
             EscriuMembre(Agregacio(1, "..\\fulls\\f1.rel", 2, 0) + Agregacio(2, "..\\series\\u2000.rel", 3));
         },
         ERR_MULTISERIE_SENSE_AGREGACIO | ERR_MULTISERIE_FULL_DIFERENT},
        {"two links of one association",
         [this]()
         { EscriuMembre(Agregacio(1, "..\\fulls\\f1.rel", 3) + Agregacio(2, "..\\series\\u2000.rel", 3)); },
         ERR_MULTISERIE_SENSE_AGREGACIO | ERR_MULTISERIE_FULL_DIFERENT},
    };
    CreaConjunt();
    for (const Cas &c : casos)
    {
        KxGravadoraBuida();
        EscriuRels();
        c.prepara();
        // A prepara that calls Escriu changes a ".rel" after the last reset of the cache, so
        // another is needed before the check reads it.
        ReiniciaCacheINI();
        uint32_t resultat = Comprova(0);
        EXPECT_EQ(c.esperat, resultat) << c.nom;
        EXPECT_TRUE(Caixes().empty()) << c.nom;
        if (c.canvia_taules) CreaTaules();
    }
}

TEST_F(MembreMultiserieTest, LinksWithoutTheirFlagDropOutAndTwoAgreeingLinksRemain)
{
    CreaConjunt();
    // This wrong identifier keeps the expected mask from being 0: its aggregation bit shows that
    // the series link is still followed when a third link is present.
    Escriu("series/u2000.rel", "[METADADES]\nFileIdentifier=ALTRE\n");
    EscriuMembre(Agregacio(1, "..\\fulls\\f1.rel", 2) + Agregacio(2, "..\\series\\u2000.rel", 3) +
                 Agregacio(3, "..\\series\\u2010.rel", 1));
    // The crossReference link carries no flag: two flagged links remain and agree.
    EXPECT_EQ(ERR_MULTISERIE_ID_SERIE_TAULA | ERR_MULTISERIE_ID_SERIE_AGREGACIO, Comprova(0));

    EscriuMembre(Agregacio(1, "..\\fulls\\f1.rel", 2) + Agregacio(2, "..\\series\\u2000.rel", 3) +
                 Agregacio(3, "..\\series\\u2010.rel", 3));
    // A second flagged link of one association loses its flag, as the reader leaves it.
    EXPECT_EQ(ERR_MULTISERIE_ID_SERIE_TAULA | ERR_MULTISERIE_ID_SERIE_AGREGACIO, Comprova(0));
}

TEST_F(MembreMultiserieTest, WithoutLinksTheSheetCannotBeMatchedButTheTablesAreStillChecked)
{
    CreaConjunt();
    Escriu("series/u2000.rel", "[METADADES]\nFileIdentifier=ALTRE\n");
    EscriuMembre(Agregacio(1, "..\\fulls\\f1.rel", 2) + Agregacio(2, "..\\series\\u2000.rel", 3) +
                 Agregacio(3, "..\\fulls\\f2.rel", 3));
    EXPECT_EQ(ERR_MULTISERIE_ID_SERIE_TAULA | ERR_MULTISERIE_ID_SERIE_AGREGACIO, Comprova(0));
    // With no links the aggregation bit goes, but the Series Table still leads to u2000.rel and
    // its wrong identifier. Of the two comparisons between table and link, the sheet's is the one
    // reported.
    EscriuMembre("");
    EXPECT_EQ(ERR_MULTISERIE_SENSE_AGREGACIO | ERR_MULTISERIE_FULL_DIFERENT | ERR_MULTISERIE_ID_SERIE_TAULA,
              Comprova(0));
}

TEST_F(MembreMultiserieTest, ABlockingProblemNamesItsTableRelativeToTheMember)
{
    CreaConjunt();
    // Neither record matches on both fields: the first has another date, and the second a theme
    // that merely begins with USOS.
    CreaSeries({Serie("series\\u2010.rel", "USOS", "2010"), Serie("series\\u2000.rel", "USOSX", "2000")});
    EXPECT_EQ(ERR_MULTISERIE_SERIE_SENSE_REGISTRE, Comprova());
    ASSERT_EQ(1u, Caixes().size());
    std::vector<std::string> linies = Linies(Caixes()[0]);
    ASSERT_EQ(3u, linies.size());
    EXPECT_EQ("- No associated record on Series Table: \"..\\series.dbf\".", linies[2]);
}

TEST_F(MembreMultiserieTest, TablesThatCannotBeReadOrUsedStopTheCheck)
{
    CreaConjunt();
    std::filesystem::remove(dir / "fulls.dbf");
    EXPECT_EQ(ERR_MULTISERIE_NO_LLEGIBLE, Comprova());
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ("- " + FormataMissatge(msg_general::No_puc_obrir_s, "..\\fulls.dbf") + ".",
              Linies(Caixes()[0])[2]);

    KxGravadoraBuida();
    // This table lacks the date, sheet and cut columns. fulls.dbf is still gone from the step
    // above, yet the format bit comes alone: the members table stops the check before the missing
    // one counts.
    CreaDBF("membres.dbf", {"-s", "FITXER", "40", "-s", "ID_TEMA", "10"}, {{"capes\\a.img", "USOS"}});
    EXPECT_EQ(ERR_MULTISERIE_FORMAT, Comprova());
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ("- " + FormataMissatge(msg_general::FormatIncorrecte_s, "..\\membres.dbf") + ".",
              Linies(Caixes()[0])[2]);
}

TEST_F(MembreMultiserieTest, ATableThatNothingJoinsIsReportedWithoutAName)
{
    CreaConjunt();
    // The theme joins no table: there is no Series Table to name.
    std::string rel = Llegeix("ms.rel");
    // 18 is the length of "JoinTaula_1=SERIES", so the key stays, with no value. If the text were
    // not found, replace would throw on npos and the test would fail.
    rel.replace(rel.find("JoinTaula_1=SERIES"), 18, "JoinTaula_1=");
    std::ofstream(dir / "ms.rel", std::ios::binary) << rel;
    ReiniciaCacheINI();
    EXPECT_EQ(ERR_MULTISERIE_NO_LLEGIBLE, Comprova());
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ("- " + Msg(msg_general::No_puc_obrir_fitxer_demanat) + ".", Linies(Caixes()[0])[2]);
}

TEST_F(MembreMultiserieTest, AnUnreadableMemberIsReportedWithoutAFurtherLook)
{
    EXPECT_EQ(ERR_MULTISERIE_NO_LLEGIBLE, ComprovaTaulesMultiserie(Nom("capes/absent.img").c_str(), 1));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ("- " + FormataMissatge(msg_general::No_puc_obrir_s, "absent.img") + ".",
              Linies(Caixes()[0])[2]);
    KxGravadoraBuida();
    // A null path gives the same mask as an absent file, but with no name to show: the title gets
    // an empty one and the problem uses the general message.
    EXPECT_EQ(ERR_MULTISERIE_NO_LLEGIBLE, ComprovaTaulesMultiserie(nullptr, 1));
    ASSERT_EQ(1u, Caixes().size());
    std::vector<std::string> linies = Linies(Caixes()[0]);
    EXPECT_EQ(FormataMissatge(msg_general::Comprovacio_taules_multiserie_capa_s, ""), linies[0]);
    EXPECT_EQ("- " + DonaTextMissatge(msg_general::No_puc_obrir_fitxer_demanat) + ".", linies[2]);
}

TEST_F(MembreMultiserieTest, TheReportListsEveryBitInOrderAndShowsNothingWhenSilent)
{
    // The mask comes back as it was given. Two things keep the report from being shown: mostra at
    // 0, here, and a mask without bits, in the next call.
    EXPECT_EQ(0x8004u, InformaErrorsMultiserie(0x8004u, 0, "C:\\m\\a.img", nullptr));
    EXPECT_EQ(0u, InformaErrorsMultiserie(0, 1, "C:\\m\\a.img", nullptr));
    EXPECT_TRUE(Caixes().empty());

    EXPECT_EQ(0xFFFFu, InformaErrorsMultiserie(0xFFFFu, 1, "C:\\m\\a.img", nullptr));
    ASSERT_EQ(1u, Caixes().size());
    std::vector<std::string> linies = Linies(Caixes()[0]);
    // Sixteen bits give sixteen items, after the title and a blank line: 16 + 2 = 18.
    ASSERT_EQ(18u, linies.size());
    const std::string sense = Msg(msg_general::Registre_no_associat);
    std::vector<std::string> items = {
        Msg(msg_general::No_mem),
        Msg(msg_general::No_puc_obrir_fitxer_demanat),
        // Without a name.
        "Wrong file format found in ",
        sense + " " + Msg(msg_general::a_taula_multiserie),
        Msg(msg_general::Multiregistre_taula_multiserie),
        sense + " " + Msg(msg_general::a_taula_series),
        Msg(msg_general::Multiregistre_taula_series),
        sense + " " + Msg(msg_general::a_taula_fulls),
        Msg(msg_general::Multiregistre_taula_fulls),
        Msg(msg_general::Identificador_REL_serie_taula_series_incoherent),
        Msg(msg_general::Identificador_REL_full_taula_fulls_incoherent),
        Msg(msg_general::Metadades_capa_sense_agregacio_serie_full),
        Msg(msg_general::Identificador_REL_serie_agregacio_incoherent),
        Msg(msg_general::Identificador_REL_full_agregacio_incoherent),
        Msg(msg_general::REL_serie_taula_series_diferent_agregacio),
        Msg(msg_general::REL_full_taula_fulls_diferent_agregacio),
    };
    for (size_t i = 0; i < items.size(); i++)
        EXPECT_EQ("- " + items[i] + ".", linies[i + 2]) << i;
}
} // namespace
