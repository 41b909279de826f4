// Associated tables: appending and removing them, their aliases, the searches of a tree, its
// counts and the univocal-relations test.
#include "table_tree_fixture.h"

#include "img/raster_bands.h"

namespace kxodbc
{
namespace
{
// The tests grow small trees of tables in memory through the library's own association calls, then
// check the aliases, counters, searches and relation types that result. The root `arrel` belongs
// to the fixture, whose TearDown frees it, while a handle that never joins a tree is freed by the
// test that made it. Handles returned by Associa point into the array of the holding field or
// band, so a later association to the same holder can leave them stale. An empty list of boxes
// shows that the calls before it raised no message.
class TaulesAssociades : public ArbreTest
{
  protected:
    // The search from position 0 accepts the prefix only at the start of the text. The line number
    // after it is left open, so the check survives edits of the library source.
    static bool EsErrorIntern(const std::string &text)
    {
        return text.rfind("Unexpected error in line ", 0) == 0 &&
               text.find("'odbc_dbf'") != std::string::npos;
    }
};

TEST_F(TaulesAssociades, AppendingGivesTheKeyTheHoldersDescriptionsUnlessTheTableHasItsOwnRel)
{
    CreaArrel({{"CODI", 'N', 5, 0}, {"NOM", 'C', 10, 0}});
    CAMP_BD_XP *codi = CampDBF(&arrel, 0);
    // The descriptions must be in place before the association, because appending is what passes
    // them to the key field of the new table.
    strcpy(codi->descripcio[0], "Codi de la provincia");
    strcpy(codi->descripcio[2], "Province code");
    EXPECT_EQ(1, codi->visible);
    // Key index 1 is CP, so the descriptions must land in Camp[1] while NOMP, at index 0, stays
    // empty.
    TAULA_BD *a = Associa(&arrel, 0, {{"NOMP", 'C', 20, 0}, {"CP", 'N', 5, 0}}, "c:\\dades\\prov.dbf", 1);
    EXPECT_EQ(3, codi->visible);
    EXPECT_EQ(1u, codi->NTaulesAssociades);
    auto *bd = static_cast<BASE_DADES_XP *>(a->taula);
    EXPECT_EQ(1u, bd->CampRelacional);
    EXPECT_STREQ("Codi de la provincia", bd->Camp[1].descripcio[0]);
    EXPECT_STREQ("Province code", bd->Camp[1].descripcio[2]);
    EXPECT_STREQ("", bd->Camp[0].descripcio[2]);

    // This table is built by hand because Associa would append it before NomRel could be set, and
    // the append looks at that name.
    TAULA_BD amb_rel;
    InicialitzaTaulaBD(&amb_rel, TAULA_BD_DBF, NovaBDXP({{"K", 'N', 5, 0}}, "c:\\dades\\k.dbf"), RELACIO_N_1);
    amb_rel.NomRel = strdup("c:\\dades\\kT.rel");
    ASSERT_EQ(0, AfegeixTaulaAssociadaCamp(&amb_rel, 0, codi, nullptr, nullptr));
    EXPECT_EQ(2u, codi->NTaulesAssociades);
    // The key description stays empty although the holding field still has its texts: a table with
    // its own .rel inherits none.
    EXPECT_STREQ("", static_cast<BASE_DADES_XP *>(codi->TaulaAssociada[1].taula)->Camp[0].descripcio[0]);
    EXPECT_EQ(0u, static_cast<BASE_DADES_XP *>(codi->TaulaAssociada[1].taula)->CampRelacional);
}

TEST_F(TaulesAssociades, AliasesAreMadeUniqueAmongSiblingsAndInTheTree)
{
    CreaArrel({{"CODI", 'N', 5, 0}, {"ALTRE", 'C', 10, 0}});
    TAULA_BD *x = Associa(&arrel, 1, {{"K", 'N', 5, 0}}, "c:\\x.dbf", 0, "CODI_PROV_DBF");
    EXPECT_STREQ("CODI_PROV_DBF", x->alies_join);
    EXPECT_STREQ("CODI_PROV_DBF", x->alies);
    // A repeated base takes the suffix _2 in both aliases: x is a sibling under the same field and
    // is also in the tree.
    TAULA_BD *y = Associa(&arrel, 1, {{"K", 'N', 5, 0}}, "c:\\y.dbf", 0, "CODI_PROV_DBF");
    EXPECT_STREQ("CODI_PROV_DBF_2", y->alies_join);
    EXPECT_STREQ("CODI_PROV_DBF_2", y->alies);
    // Another field: no sibling has the base, but the tree has it twice.
    TAULA_BD *p = Associa(&arrel, 0, {{"K", 'N', 5, 0}}, "c:\\dades\\prov.dbf");
    // The field and file names give CODI_PROV_DBF. Field 0 has no other table, so alies_join keeps
    // the base, but alies must be unique in the whole tree, where the base and _2 are taken, hence
    // _3.
    EXPECT_STREQ("CODI_PROV_DBF", p->alies_join);
    EXPECT_STREQ("CODI_PROV_DBF_3", p->alies);
    // Characters other than ASCII letters and digits become underscores, after the upper case.
    TAULA_BD *q = Associa(&arrel, 0, {{"K", 'N', 5, 0}}, "c:\\q.dbf", 0, "dades externes-\xC0rea.1");
    // The hyphen and the byte C0 each give an underscore, so two stand together: runs are not
    // merged.
    EXPECT_STREQ("DADES_EXTERNES__REA_1", q->alies);
    TAULA_BD *r = Associa(&arrel, 0, {{"K", 'N', 5, 0}}, "c:\\dades\\municipis amb nom llarg.dbf");
    EXPECT_STREQ("CODI_2_MUNICIPIS_AMB_NOM_LLARG_DBF", r->alies);
    EXPECT_TRUE(Caixes().empty());

    TAULA_BD t;
    InicialitzaTaulaBD(&t, TAULA_BD_DBF, NovaBDXP({{"K", 'N', 5, 0}}), 0);
    // Without a field or band to hold the table, or without a tree, the call returns 1. The table
    // was never appended, so the test frees it.
    EXPECT_EQ(1, CreaAliesTaulaAssociada(&arrel, &t, nullptr, nullptr, nullptr, "A"));
    EXPECT_EQ(1, CreaAliesTaulaAssociada(nullptr, &t, CampDBF(&arrel, 0), nullptr, nullptr, "A"));
    AlliberaTaulaBD(&t);
}

TEST_F(TaulesAssociades, ABandWithoutNameGivesItsFileName)
{
    CONJUNT_BANDES *c = CreaConjuntBandes();
    c->bandes = CreaBandes(1);
    c->n_bandes = 1;
    c->bandes[0].NomFitxer = strdup("c:\\dades\\altituds.img");
    TAULA_BD bandes;
    InicialitzaTaulaBD(&bandes, TAULA_BD_BANDES, c, 0);
    TAULA_BD t;
    InicialitzaTaulaBD(&t, TAULA_BD_DBF,
                       NovaBDXP({{"K", 'N', 5, 0}, {"CLASSE", 'C', 10, 0}}, "c:\\dades\\cat.dbf"), 0);
    // The band has no NomCamp yet, so the alias starts with its file name without folder or
    // extension: ALTITUDS, then CAT_DBF.
    ASSERT_EQ(0, CreaAliesTaulaAssociada(&bandes, &t, nullptr, nullptr, &c->bandes[0], nullptr));
    EXPECT_STREQ("ALTITUDS_CAT_DBF", t.alies);
    ASSERT_EQ(0, AfegeixTaulaAssociadaCamp(&t, 0, nullptr, nullptr, &c->bandes[0]));
    EXPECT_EQ(BANDA_AMB_TAULES_JOIN, c->bandes[0].visible);
    // The band set itself counts as one table and the joined DBF as the other.
    EXPECT_EQ(2u, DonaNTaulesBD(&bandes));
    // The name is given only now, so that the path below can start with it; the alias already made
    // does not change.
    c->bandes[0].NomCamp = strdup("ALT");
    ACCES_A_CAMP_BD4 a;
    // The path reads field, alias, field. Success is 1 here, not 0 as in the neighbouring calls,
    // and the lower case names still find ALT and CLASSE.
    ASSERT_EQ(1, Cadena_a_AccesACampBD4(&bandes, &a, "alt`ALTITUDS_CAT_DBF`classe", ESTIL_ACCES_ALIES, 1));
    EXPECT_STREQ("CLASSE", DonaNomCampAccesBD4(&bandes, &a, true));
    AlliberaAccesACampBD4(&a);
    // The handle to remove is the element in the band's array, not the local `t` that was
    // appended.
    EXPECT_EQ(0, TreuTaulaAssociada(&bandes, &c->bandes[0].JoinTaules[0]));
    EXPECT_EQ(0u, c->bandes[0].NJoinTaules);
    EXPECT_EQ(1, c->bandes[0].visible);
    EXPECT_TRUE(Caixes().empty());
    AlliberaTaulaBD(&bandes);
}

TEST_F(TaulesAssociades, AnAliasUsedOnlyBelowATableWithItsOwnRelIsFree)
{
    CreaArrel({{"CODI", 'N', 5, 0}});
    TAULA_BD *t1 = Associa(&arrel, 0, {{"K", 'N', 5, 0}}, "c:\\t1.dbf");
    // Setting NomRel on the element already in the tree is what hides everything below it from the
    // alias search.
    t1->NomRel = strdup("c:\\t1T.rel");
    Associa(t1, 0, {{"K", 'N', 5, 0}}, "c:\\t2.dbf", 0, "AMAGAT");
    EXPECT_EQ(0, ExisteixAliesTaulaBD(&arrel, "AMAGAT"));
    EXPECT_EQ(1, ExisteixAliesTaulaBD(&arrel, "CODI_T1_DBF"));
    EXPECT_EQ(0, ExisteixAliesTaulaBD(&arrel, "codi_t1_dbf")); // case counts
    // A null alias, or a tree without a table, is reported as already existing.
    EXPECT_EQ(1, ExisteixAliesTaulaBD(&arrel, nullptr));
    TAULA_BD buida{};
    EXPECT_EQ(1, ExisteixAliesTaulaBD(&buida, "X"));
    EXPECT_EQ(1, ExisteixAliesEntreGermans(CampDBF(&arrel, 0), nullptr, nullptr, "CODI_T1_DBF"));
    EXPECT_EQ(0, ExisteixAliesEntreGermans(CampDBF(&arrel, 0), nullptr, nullptr, "AMAGAT"));
    EXPECT_EQ(1, ExisteixAliesEntreGermans(CampDBF(&arrel, 0), nullptr, nullptr, nullptr));
    // With no holder there are no siblings, so the answer is 0, unlike the null alias above.
    EXPECT_EQ(0, ExisteixAliesEntreGermans(nullptr, nullptr, nullptr, "X"));
}

TEST_F(TaulesAssociades, RemovingTables)
{
    CreaArrel({{"CODI", 'N', 5, 0}, {"NOM", 'C', 10, 0}});
    Associa(&arrel, 0, {{"K", 'N', 5, 0}}, "c:\\a.dbf");
    Associa(&arrel, 0, {{"K", 'N', 5, 0}}, "c:\\b.dbf");
    Associa(&arrel, 0, {{"K", 'N', 5, 0}}, "c:\\c.dbf");
    TAULA_BD *unica = Associa(&arrel, 1, {{"K", 'N', 5, 0}}, "c:\\d.dbf");
    CAMP_BD_XP *codi = CampDBF(&arrel, 0);
    EXPECT_EQ(5u, DonaNTaulesBD(&arrel));

    // The root has no holder to be taken from: the call returns 2 and leaves the tree as it was.
    EXPECT_EQ(2, TreuTaulaAssociada(&arrel, &arrel));
    // Removing the middle table closes the gap: c.dbf moves from index 2 to 1. The field keeps
    // visible at 3 while tables remain, and only the last removal takes it back to 1.
    EXPECT_EQ(0, TreuTaulaAssociada(&arrel, &codi->TaulaAssociada[1]));
    ASSERT_EQ(2u, codi->NTaulesAssociades);
    EXPECT_STREQ("c:\\a.dbf", static_cast<BASE_DADES_XP *>(codi->TaulaAssociada[0].taula)->NomFitxer);
    EXPECT_STREQ("c:\\c.dbf", static_cast<BASE_DADES_XP *>(codi->TaulaAssociada[1].taula)->NomFitxer);
    EXPECT_EQ(3, codi->visible);

    EXPECT_EQ(0, TreuTaulaAssociada(&arrel, unica));
    EXPECT_EQ(1, CampDBF(&arrel, 1)->visible);
    EXPECT_EQ(0u, CampDBF(&arrel, 1)->NTaulesAssociades);
    EXPECT_EQ(nullptr, CampDBF(&arrel, 1)->TaulaAssociada);
    EXPECT_EQ(3u, DonaNTaulesBD(&arrel));
    // Checked before the failing call, so that the single box counted later can only come from it.
    EXPECT_TRUE(Caixes().empty());

    // A handle that the tree does not hold.
    TAULA_BD fora;
    InicialitzaTaulaBD(&fora, TAULA_BD_DBF, NovaBDXP({{"K", 'N', 5, 0}}), 0);
    EXPECT_EQ(1, TreuTaulaAssociada(&arrel, &fora));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_TRUE(EsErrorIntern(Caixes()[0])) << Caixes()[0];
    AlliberaTaulaBD(&fora);
}

TEST_F(TaulesAssociades, CountsAndSearchesOfATree)
{
    CreaArrel({{"CODI", 'N', 5, 0}, {"NOM", 'C', 10, 0}});
    TAULA_BD *a = Associa(&arrel, 0, {{"K", 'N', 5, 0}, {"V", 'C', 5, 0}}, "c:\\dades\\a.dbf");
    TAULA_BD *b =
        Associa(&arrel, 0, {{"K", 'N', 5, 0}, {"W", 'C', 5, 0}, {"Z", 'C', 5, 0}}, "c:\\dades\\b.dbf");
    // Taken again because appending b to the same field may have moved the array.
    a = &CampDBF(&arrel, 0)->TaulaAssociada[0];
    EXPECT_EQ(3u, DonaNTaulesBD(&arrel));
    // Two fields of the root, two of a and three of b.
    EXPECT_EQ(7u, DonaNCampsTotalsBD(&arrel));

    EXPECT_EQ(b, CercaTaulaBDPerNom(&arrel, "C:\\DADES\\B.DBF"));
    EXPECT_EQ(&arrel, CercaTaulaBDPerNom(&arrel, "c:\\dades\\arrel.dbf"));
    EXPECT_EQ(nullptr, CercaTaulaBDPerNom(&arrel, "c:\\dades\\c.dbf"));

    // The result is the table descriptor that owns the field, not the TAULA_BD handle around it.
    EXPECT_EQ(b->taula, CercaTaulaDeCamp(&arrel, CampDBF(b, 2)));
    EXPECT_EQ(arrel.taula, CercaTaulaDeCamp(&arrel, CampDBF(&arrel, 1)));
    CAMP_BD_XP fora{};
    EXPECT_EQ(nullptr, CercaTaulaDeCamp(&arrel, &fora));

    uint8_t tipus = 0;
    EXPECT_EQ(CampDBF(&arrel, 0), CercaCampAmbTaulaAssociada(&arrel, a->taula, &tipus));
    EXPECT_EQ(PORTADOR_CAMP_DBF, tipus);
    // Nothing holds the root, so the result is null, and `tipus`, still set by the previous call,
    // must be put back to 0.
    EXPECT_EQ(nullptr, CercaCampAmbTaulaAssociada(&arrel, arrel.taula, &tipus));
    EXPECT_EQ(0, tipus);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(TaulesAssociades, UnivocalRelations)
{
    CreaArrel({{"CODI", 'N', 5, 0}, {"NOM", 'C', 10, 0}});
    EXPECT_EQ(1, EsArbreDeRelacionsUnivoques(&arrel));
    TAULA_BD *a = Associa(&arrel, 0, {{"K", 'N', 5, 0}}, "c:\\a.dbf", 0, nullptr, RELACIO_N_1);
    Associa(a, 0, {{"K", 'N', 5, 0}}, "c:\\b.dbf", 0, nullptr, RELACIO_1_1_DICC);
    Associa(&arrel, 1, {{"K", 'N', 5, 0}}, "c:\\c.dbf", 0, nullptr, RELACIO_N_1_DICC);
    EXPECT_EQ(1, EsArbreDeRelacionsUnivoques(&arrel));
    a = &CampDBF(&arrel, 0)->TaulaAssociada[0];
    // One RELACIO_1_N two levels down, beside a univocal sibling, is enough to make the whole tree
    // fail.
    Associa(a, 0, {{"K", 'N', 5, 0}}, "c:\\d.dbf", 0, nullptr, RELACIO_1_N);
    EXPECT_EQ(0, EsArbreDeRelacionsUnivoques(&arrel));
    // A null or empty tree has no relation to break the rule, so it counts as univocal.
    EXPECT_EQ(1, EsArbreDeRelacionsUnivoques(nullptr));
    TAULA_BD buida{};
    EXPECT_EQ(1, EsArbreDeRelacionsUnivoques(&buida));
    EXPECT_TRUE(Caixes().empty());
}
} // namespace
} // namespace kxodbc
