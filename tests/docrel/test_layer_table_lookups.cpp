// The tables joined to a layer's main table: the main table, and the tables joined to ID_FULL,
// ID_TEMA and (through the Sheets Table) ID_TALL, with and without following a table ".rel".

#include "helpers/rel_fixture.h"

#include "docrel/layer_table_lookups.h"

#include <string>

namespace
{
using namespace kxrel;

class JoinsCapaTest : public RelTest
{
  protected:
    char seccio[64];
    // The section buffer starts with a non-empty text, so the section a test expects, even an
    // empty one, has to be written by the call under test.
    void SetUp() override
    {
        RelTest::SetUp();
        strcpy(seccio, "brut");
    }
};

// A ".rel" whose ID_FULL lists "2, 5": JoinTaula_2 blank, JoinTaula_5 naming FULLS.
std::string RelAmbFulls(const std::string &nom_fitxer_fulls)
{
    // The blank entry comes first in the list, so a lookup that stopped at index 2 would return
    // nothing instead of reaching index 5.
    return "[TAULA_PRINCIPAL:ID_FULL]\n"
           "IndexsJoinTaula=2, 5\n"
           "JoinTaula_2=\n"
           "JoinTaula_5=FULLS\n"
           "[TAULA_FULLS]\n"
           "NomFitxer=" +
           nom_fitxer_fulls + "\n";
}

TEST_F(JoinsCapaTest, UnBlankItemIsSkippedAndTheDbfOfTheNextIsTheResult)
{
    Escriu("capa.rel", RelAmbFulls("fulls.dbf"));
    // Index 5 names FULLS, which leads to the section TAULA_FULLS. Its NomFitxer is relative and
    // is resolved against the folder of capa.rel.
    EXPECT_EQ(Nom("fulls.dbf"), DonaTaulaJoinIdFull(Nom("capa.rel").c_str(), 1, seccio, sizeof seccio));
    EXPECT_STREQ("TAULA_FULLS", seccio);
}

TEST_F(JoinsCapaTest, ATableRelIsFollowedToItsMainTableOnlyWithTheFlag)
{
    Escriu("capa.rel", RelAmbFulls("taules\\fulls.rel"));
    Escriu("taules/fulls.rel", "[TAULA_PRINCIPAL]\nNomFitxer=dades\\fulls.dbf\n");
    const std::string rel = Nom("capa.rel");

    // Two relative steps add up: taules\fulls.rel is taken from the folder of capa.rel, then
    // dades\fulls.dbf from the folder of fulls.rel, which gives taules/dades/fulls.dbf.
    EXPECT_EQ(Nom("taules/dades/fulls.dbf"), DonaTaulaJoinIdFull(rel.c_str(), 1, seccio, sizeof seccio));
    EXPECT_STREQ("TAULA_PRINCIPAL", seccio);

    // Both calls expect TAULA_PRINCIPAL, so without this reset the second check would pass on the
    // text left by the first.
    strcpy(seccio, "brut");
    EXPECT_EQ(Nom("taules/fulls.rel"), DonaTaulaJoinIdFull(rel.c_str(), 0, seccio, sizeof seccio));
    // Even when the ".rel" is not followed, the section returned is the one to read inside that
    // ".rel", not the TAULA_FULLS that pointed to it.
    EXPECT_STREQ("TAULA_PRINCIPAL", seccio);
}

TEST_F(JoinsCapaTest, AFollowedRelWithoutMainTableGivesWayToTheNextItem)
{
    Escriu("capa.rel", "[TAULA_PRINCIPAL:ID_TEMA]\n"
                       "IndexsJoinTaula=1,2\n"
                       "JoinTaula_1=BUIDA\n"
                       "JoinTaula_2=SERIES\n"
                       "[TAULA_BUIDA]\n"
                       "NomFitxer=buida.REL\n"
                       "[TAULA_SERIES]\n"
                       "NomFitxer=series.dbf\n");
    // The main section exists but has no NomFitxer. The default name buida.dbf is not assumed
    // here, unlike in DonaTaulaPrincipalREL, so the lookup goes on to index 2.
    Escriu("buida.REL", "[TAULA_PRINCIPAL]\nDescripcio=res\n");
    EXPECT_EQ(Nom("series.dbf"), DonaTaulaJoinIdTema(Nom("capa.rel").c_str(), 1));
    // Without following, the ".rel" is the answer (its extension told without case).
    EXPECT_EQ(Nom("buida.REL"), DonaTaulaJoinIdTema(Nom("capa.rel").c_str(), 0));
}

TEST_F(JoinsCapaTest, NothingJoinedGivesTheEmptyTextAndAnEmptySection)
{
    struct Cas
    {
        const char *nom;
        const char *rel;
    } casos[] = {
        {"no list", "[TAULA_PRINCIPAL]\nNomFitxer=c.dbf\n"},
        {"blank list", "[TAULA_PRINCIPAL:ID_FULL]\nIndexsJoinTaula=  \n"},
        {"no table name",
         "[TAULA_PRINCIPAL:ID_FULL]\nIndexsJoinTaula=1\nJoinTaula_1=F\n[TAULA_F]\nNomFitxer=\n"},
    };
    for (const Cas &c : casos)
    {
        Escriu("c.rel", c.rel);
        // The same c.rel is rewritten in each round, so the INI cache is reset before the new
        // content is read.
        ReiniciaCacheINI();
        strcpy(seccio, "brut");
        EXPECT_STREQ("", DonaTaulaJoinIdFull(Nom("c.rel").c_str(), 1, seccio, sizeof seccio)) << c.nom;
        EXPECT_STREQ("", seccio) << c.nom;
    }
    // A missing file also gives an empty text rather than a null pointer, and the section buffer
    // may be left out by passing null with size 0.
    EXPECT_STREQ("", DonaTaulaJoinIdFull(Nom("absent.rel").c_str(), 1, nullptr, 0));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(JoinsCapaTest, TheMainTableDefaultsToTheRelNameWithDbf)
{
    Escriu("capa.rel", "[TAULA_PRINCIPAL]\nDescripcio=x\n");
    EXPECT_EQ(Nom("capa.dbf"), DonaTaulaPrincipalREL(Nom("capa.rel").c_str()));
    Escriu("altra.rel", "[TAULA_PRINCIPAL]\nNomFitxer=t\\membres.dbf\n");
    EXPECT_EQ(Nom("t/membres.dbf"), DonaTaulaPrincipalREL(Nom("altra.rel").c_str()));
}

TEST_F(JoinsCapaTest, TheCutsTableIsReadWhereTheSheetsTableIsDescribed)
{
    // Sheets Table named by its own ".rel": ID_TALL is described there, against its folder.
    Escriu("capa.rel", RelAmbFulls("taules\\fulls.rel"));
    Escriu("taules/fulls.rel", "[TAULA_PRINCIPAL]\nNomFitxer=fulls.dbf\n"
                               "[TAULA_PRINCIPAL:ID_TALL]\nIndexsJoinTaula=1\nJoinTaula_1=TALLS\n"
                               "[TAULA_TALLS]\nNomFitxer=talls.rel\n");
    Escriu("taules/talls.rel", "[TAULA_PRINCIPAL]\nNomFitxer=talls.dbf\n");
    EXPECT_EQ(Nom("taules/talls.dbf"), DonaTaulaJoinIdTall(Nom("capa.rel").c_str(), 1));
    // The flag governs the last step alone: fulls.rel is still opened to find ID_TALL, but
    // talls.rel is returned as it stands.
    EXPECT_EQ(Nom("taules/talls.rel"), DonaTaulaJoinIdTall(Nom("capa.rel").c_str(), 0));

    // Sheets Table given as a DBF: its fields are described in the layer's own ".rel".
    Escriu("capa2.rel", RelAmbFulls("fulls.dbf") +
                            "[TAULA_FULLS:ID_TALL]\nIndexsJoinTaula=3\nJoinTaula_3=TALLS\n"
                            "[TAULA_TALLS]\nNomFitxer=talls2.dbf\n");
    // The field section takes the name of the table, TAULA_FULLS:ID_TALL, because TAULA_PRINCIPAL
    // in this file describes the layer itself. Index 3 then names TALLS, resolved beside
    // capa2.rel.
    EXPECT_EQ(Nom("talls2.dbf"), DonaTaulaJoinIdTall(Nom("capa2.rel").c_str(), 1));
}
} // namespace
