// Single tables from trees of real DBF tables, compared with the joins that sqlite3 runs over the
// same rows; the result's ".rel" read by configparser; refused output names; the order of field
// paths and the origin recorded in a result's ".rel".
#include "single_table_fixture.h"

#include "general/ini.h"
#include "img/raster_bands.h"
#include "messages/general.h"

namespace kxdbf
{
namespace
{
// The rows are chosen for the joins: CODI 10 appears in two records, and 30 has no counterpart in
// CODIS, which shows what happens to unmatched records.
const TAULA_PROVA PRINCIPAL = {
    "p",
    {{"ID", 'N', 3, 0}, {"NOM", 'C', 8, 0}, {"CODI", 'N', 3, 0}, {"AREA", 'N', 4, 0}},
    {{"1", "Alfa", "10", "100"},
     {"2", "Beta", "20", "200"},
     {"3", "Gama", "30", "300"},
     {"4", "Delta", "10", "400"}}};
// Code 10 appears twice, so joins with all matches and with the first match give different
// results, and 40 belongs to no main record.
const TAULA_PROVA CODIS = {"s",
                           {{"CODI", 'N', 3, 0}, {"DESC", 'C', 8, 0}},
                           {{"10", "deu"}, {"20", "vint"}, {"10", "DEU2"}, {"40", "quaranta"}}};

// Writes p and s before each test. The test then builds a tree with Arrel and Associa, runs
// GeneraTaulaUnica on it and compares the file written with the answer of sqlite3 to the same
// question.
class TaulaUnica : public TaulaUnicaTest
{
  protected:
    void SetUp() override
    {
        TaulaUnicaTest::SetUp();
        EscriuTaulaProva(PRINCIPAL);
        EscriuTaulaProva(CODIS);
    }

    // s and then s2 (CODI, NOM, ZONA) joined to CODI of p; ZONA of s2 leads on to z (ZONA, REGIO).
    void ArbreNiat()
    {
        EscriuTaulaProva({"s2",
                          {{"CODI", 'N', 3, 0}, {"NOM", 'C', 6, 0}, {"ZONA", 'N', 2, 0}},
                          {{"10", "deu", "1"}, {"20", "vint", "2"}, {"30", "trenta", "1"}}});
        EscriuTaulaProva({"z", {{"ZONA", 'N', 2, 0}, {"REGIO", 'C', 5, 0}}, {{"1", "nord"}, {"2", "sud"}}});
        // The root comes first, because Associa hangs tables on fields of a table already in the
        // tree.
        Arrel("p", RELACIO_1_1);
        Associa(&arrel, 2, "s", 0, RELACIO_N_1);
        // This is the second table on field 2 of p, so paths reach it as table 1, with s as table
        // 0. The pointer returned is the parent for z.
        TAULA_BD *s2 = Associa(&arrel, 2, "s2", 0, RELACIO_N_1);
        Associa(s2, 2, "z", 0, RELACIO_N_1);
    }
};

// One kind of join with its expected outcome. The SQL text is a tail: the test puts the selection
// of the first three fields of p before it.
struct CAS_JOIN
{
    uint8_t relacio; // of the associated table
    uint8_t flags;
    const char *sql;
    const char *tipus; // TipusRelacio of the result
};

class TaulaUnicaPerTipus : public TaulaUnica, public ::testing::WithParamInterface<CAS_JOIN>
{
};

TEST_P(TaulaUnicaPerTipus, JoinsAsSqliteJoinsTheSameRows)
{
    const CAS_JOIN &c = GetParam();
    Arrel("p", RELACIO_1_1);
    Associa(&arrel, 2, "s", 0, c.relacio);
    // A copy, because the call also writes its outcome into the flags.
    uint8_t flags = c.flags;
    ASSERT_EQ(0u, GeneraTaulaUnica(&arrel, nullptr, 0, nullptr, nullptr, Nom("u.dbf").c_str(), nullptr,
                                   &flags, nullptr, nullptr))
        << ::testing::PrintToString(Caixes());
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(0, flags & TAULA_UNICA_INCOMPLETA);
    // The key of s is not repeated. DESC lands right after CODI, the field that links to it, and
    // AREA moves along.
    EXPECT_EQ("ID|NOM|CODI|DESC|AREA\n" + Sqlite(std::string("select p.ID,p.NOM,p.CODI,") + c.sql),
              Dbfread(dir / "u.dbf"));
    EXPECT_EQ("VERSIO.SubVers=0\nVERSIO.SubVersMetaDades=0\nVERSIO.Vers=5\nVERSIO.VersMetaDades=5\n"
              "TAULA_PRINCIPAL.NomFitxer=u.dbf\nTAULA_PRINCIPAL.TaulaPrincipal=" +
                  Nom("p.dbf") + "\nTAULA_PRINCIPAL.TipusRelacio=" + c.tipus + "\n",
              RelConfigparser(dir / "u.rel"));
    // Nothing is left in the temporary folder, and the tree is as it was.
    EXPECT_TRUE(Temporals().empty()) << ::testing::PrintToString(Temporals());
    EXPECT_EQ(3u, static_cast<BASE_DADES_XP *>(arrel.taula)->Camp[2].visible);
}

// With these rows the four cases give 5, 6, 3 and 4 records. Alfa and Delta match two rows of s,
// Beta one and Gama none. The last case alone gives one result record for each main record, which
// is why its relation is recorded as 1-1.
INSTANTIATE_TEST_SUITE_P(
    Tipus, TaulaUnicaPerTipus,
    ::testing::Values(
        // All matches (1-N): inner and outer joins; the main records are multiplied.
        CAS_JOIN{RELACIO_1_N, 0, "s.DESC,p.AREA from p join s on s.CODI=p.CODI order by p.rowid,s.rowid;",
                 "RELACIO_1_N"},
        CAS_JOIN{RELACIO_1_N, TAULA_UNICA_CONSERVA_SENSE_PARELLA,
                 "s.DESC,p.AREA from p left join s on s.CODI=p.CODI order by p.rowid,s.rowid;",
                 "RELACIO_1_N"},
        // First match (N-1): one record per main record when the unmatched ones are kept.
        CAS_JOIN{RELACIO_N_1, 0,
                 "(select DESC from s where s.CODI=p.CODI order by rowid limit 1),p.AREA from p "
                 "where exists(select 1 from s where s.CODI=p.CODI) order by p.rowid;",
                 "RELACIO_1_N"},
        CAS_JOIN{
            RELACIO_N_1, TAULA_UNICA_CONSERVA_SENSE_PARELLA,
            "(select DESC from s where s.CODI=p.CODI order by rowid limit 1),p.AREA from p order by p.rowid;",
            "RELACIO_1_1"}));

TEST_F(TaulaUnica, ShapelibReadsTheResult)
{
    if (!TeEina("dbfdump")) GTEST_SKIP() << "shapelib's dbfdump is not installed";
    Arrel("p", RELACIO_1_1);
    Associa(&arrel, 2, "s", 0, RELACIO_N_1);
    uint8_t flags = TAULA_UNICA_CONSERVA_SENSE_PARELLA;
    ASSERT_EQ(0u, GeneraTaulaUnica(&arrel, nullptr, 0, nullptr, nullptr, Nom("u.dbf").c_str(), nullptr,
                                   &flags, nullptr, nullptr));
    int codi = -1;
    const std::string d = Executa({"dbfdump", (dir / "u.dbf").string()}, &codi);
    EXPECT_EQ(0, codi);
    // Code 10 takes the first match, "deu", and not "DEU2". Gama is kept without a match, so its
    // DESC is blank and dbfdump prints it as (NULL).
    EXPECT_EQ(" ID NOM      CODI DESC     AREA \n"
              "  1 Alfa      10  deu       100 \n"
              "  2 Beta      20  vint      200 \n"
              "  3 Gama      30  (NULL)    300 \n"
              "  4 Delta     10  deu       400 \n",
              d);
}

TEST_F(TaulaUnica, ResultHandleListAndTemporaryName)
{
    Arrel("p", RELACIO_1_1);
    Associa(&arrel, 2, "s", 0, RELACIO_1_N);
    uint8_t flags = TAULA_UNICA_CONSERVA_SENSE_PARELLA;
    LLISTA_REGISTRES llista{};
    TAULA_BD r{};
    std::vector<uint32_t> progres;
    // The lambda captures nothing, so it converts to a plain function pointer. The vector reaches
    // it through the context argument, the last one of the call.
    auto anota = [](void *c, uint32_t p) { static_cast<std::vector<uint32_t> *>(c)->push_back(p); };
    // Without TAULA_UNICA_SELECCIO the list only receives data. Records 0 and 3 appear twice in it
    // because their code 10 matches two rows of s.
    ASSERT_EQ(0u,
              GeneraTaulaUnica(&arrel, nullptr, 0, nullptr, &r, nullptr, &llista, &flags, anota, &progres));
    // The list gives, for each result record, the main record it comes from.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 1, 2, 3, 3}),
              std::vector<uint32_t>(llista.registres, llista.registres + llista.n));
    BuidaLlistaRegistres(&llista);
    // One associated table: two steps.
    EXPECT_EQ((std::vector<uint32_t>{0, 50, 100}), progres);
    ASSERT_EQ(TAULA_BD_DBF, r.tipus);
    EXPECT_EQ(RELACIO_1_N, r.TipusRelacio);
    EXPECT_EQ(OPCIO_TAULA_BD_CAMPS_AMB_ORIGEN, r.opcions & OPCIO_TAULA_BD_CAMPS_AMB_ORIGEN);
    auto *bd = static_cast<BASE_DADES_XP *>(r.taula);
    EXPECT_EQ(6u, bd->nregistres);
    // Four fields of p plus DESC; the key of s is left out.
    ASSERT_EQ(5u, bd->ncamps);
    EXPECT_STREQ("DESC", bd->Camp[3].NomCamp);
    EXPECT_EQ(CAMP_DBF_VISIBLE, bd->Camp[2].visible); // the link field took its key's kind
    // Without an output name the result is "JOIN" + the main table's name in the temporary folder.
    EXPECT_EQ(W(dir / "tmp" / "JOINp.dbf"), std::string(bd->NomFitxer));
    EXPECT_EQ((std::vector<std::string>{"JOINp.dbf", "JOINp.rel"}), Temporals());
    // With a handle the relation kind is not written to the ".rel".
    EXPECT_EQ(std::string::npos, RelConfigparser(dir / "tmp" / "JOINp.rel").find("TipusRelacio"));
    // Releases the handle only: the files stay in the temporary folder, as the count at the end
    // shows.
    AlliberaTaulaBD(&r);
    // A second run does not overwrite the first result.
    flags = 0;
    ASSERT_EQ(0u,
              GeneraTaulaUnica(&arrel, nullptr, 0, nullptr, &r, nullptr, nullptr, &flags, nullptr, nullptr));
    EXPECT_NE(W(dir / "tmp" / "JOINp.dbf"), std::string(static_cast<BASE_DADES_XP *>(r.taula)->NomFitxer));
    AlliberaTaulaBD(&r);
    // Two runs, each with a ".dbf" and a ".rel".
    EXPECT_EQ(4u, Temporals().size());
}

TEST_F(TaulaUnica, NothingToDoWritesNothing)
{
    Arrel("p", RELACIO_1_1);
    uint8_t flags = 0;
    TAULA_BD r{};
    // No associated table, no chosen paths and no output name: the call succeeds and the handle
    // still gives a table with the four fields of p, but no file is written.
    ASSERT_EQ(0u,
              GeneraTaulaUnica(&arrel, nullptr, 0, nullptr, &r, nullptr, nullptr, &flags, nullptr, nullptr));
    EXPECT_TRUE(Temporals().empty());
    ASSERT_EQ(TAULA_BD_DBF, r.tipus);
    EXPECT_EQ(0, r.opcions & OPCIO_TAULA_BD_CAMPS_AMB_ORIGEN);
    EXPECT_EQ(4u, static_cast<BASE_DADES_XP *>(r.taula)->ncamps);
    AlliberaTaulaBD(&r);
}

TEST_F(TaulaUnica, NestedLinksTwoTablesOnOneFieldAndARepeatedName)
{
    ArbreNiat();
    uint8_t flags = TAULA_UNICA_CONSERVA_SENSE_PARELLA;
    // No handle is requested here, so the result is checked through its files alone.
    ASSERT_EQ(0u, GeneraTaulaUnica(&arrel, nullptr, 0, nullptr, nullptr, Nom("u.dbf").c_str(), nullptr,
                                   &flags, nullptr, nullptr))
        << ::testing::PrintToString(Caixes());
    // The last table of the list first (s then lands right after CODI), the nested table after
    // its link field; the NOM of s2 is renamed.
    const std::string sql =
        "select p.ID,p.NOM,p.CODI,"
        "(select DESC from s where s.CODI=p.CODI order by rowid limit 1),"
        "s2.NOM,s2.ZONA,(select REGIO from z where z.ZONA=s2.ZONA order by rowid limit 1),p.AREA "
        "from p left join s2 on s2.CODI=p.CODI order by p.rowid;";
    // Joining s2 first puts NOM2 and ZONA after CODI; joining s next puts DESC between CODI and
    // them. The plain left join for s2 in the SQL matches a first-match join, since its codes are
    // not repeated.
    EXPECT_EQ("ID|NOM|CODI|DESC|NOM2|ZONA|REGIO|AREA\n" + Sqlite(sql), Dbfread(dir / "u.dbf"));
    // First matches with the unmatched records kept give one result record for each main one,
    // hence 1-1 even with three joins.
    EXPECT_NE(std::string::npos, Llegeix(dir / "u.rel").find("TipusRelacio=RELACIO_1_1\r\n"));
    EXPECT_TRUE(Temporals().empty()) << ::testing::PrintToString(Temporals());
}

TEST_F(TaulaUnica, AnEmptyResultIsKeptOnlyWhenAskedFor)
{
    EscriuTaulaProva({"x", {{"CODI", 'N', 3, 0}, {"DESC", 'C', 8, 0}}, {{"99", "cap"}}});
    Arrel("p", RELACIO_1_1);
    Associa(&arrel, 2, "x", 0, RELACIO_N_1);
    uint8_t flags = 0;
    // The only code in x is 99, which p does not have, and unmatched records are not kept, so no
    // record is left. The call then fails with one box and writes no table.
    EXPECT_EQ(1u, GeneraTaulaUnica(&arrel, nullptr, 0, nullptr, nullptr, Nom("u.dbf").c_str(), nullptr,
                                   &flags, nullptr, nullptr));
    EXPECT_EQ(1u, Caixes().size());
    EXPECT_FALSE(fs::exists(dir / "u.dbf"));
    // The flags are assigned afresh, since the first call may have changed them. With this flag
    // the same empty result counts as success and is written with its fields and no records.
    flags = TAULA_UNICA_CONSERVA_BUIDA;
    ASSERT_EQ(0u, GeneraTaulaUnica(&arrel, nullptr, 0, nullptr, nullptr, Nom("u.dbf").c_str(), nullptr,
                                   &flags, nullptr, nullptr));
    EXPECT_EQ("ID|NOM|CODI|DESC|AREA\n", Dbfread(dir / "u.dbf"));
    EXPECT_TRUE(Temporals().empty()) << ::testing::PrintToString(Temporals());
}

TEST_F(TaulaUnica, ASingleFieldTableIsNotJoinedAndTheLinkStays)
{
    EscriuTaulaProva({"u1", {{"CODI", 'N', 3, 0}}, {{"10"}, {"20"}}});
    Arrel("p", RELACIO_1_1);
    Associa(&arrel, 2, "u1", 0, RELACIO_N_1);
    uint8_t flags = 0;
    TAULA_BD r{};
    // The call returns 0 although the join was skipped, so a caller learns of it from the flags,
    // not from the return value.
    ASSERT_EQ(0u, GeneraTaulaUnica(&arrel, nullptr, 0, nullptr, &r, Nom("u.dbf").c_str(), nullptr, &flags,
                                   nullptr, nullptr));
    EXPECT_EQ(TAULA_UNICA_INCOMPLETA, flags & TAULA_UNICA_INCOMPLETA);
    EXPECT_EQ(
        (std::vector<std::string>{"Trying to join a table with a single field? If you really need such a "
                                  "singular case, please contact KeraXon technical support."}),
        Caixes());
    auto *bd = static_cast<BASE_DADES_XP *>(r.taula);
    ASSERT_EQ(4u, bd->ncamps);
    EXPECT_EQ(CAMP_DBF_LINK_REL4, bd->Camp[2].visible);
    EXPECT_EQ(1u, bd->Camp[2].NTaulesAssociades);
    AlliberaTaulaBD(&r);
    // All four records of p are here. An inner join with u1 would have dropped Gama, whose code 30
    // is not in it.
    EXPECT_EQ("ID|NOM|CODI|AREA\n" + Sqlite("select * from p;"), Dbfread(dir / "u.dbf"));
}

TEST_F(TaulaUnica, ATreeOfMoreFieldsThanAJoinCanHoldIsJoinedIncompletely)
{
    // A field linked to a band set that counts more bands than a join can hold fields (it holds
    // no band records: only their number counts here).
    Arrel("p", RELACIO_1_1);
    // The link is put together by hand, because what hangs from the field is a set of bands and
    // not a table written by the fixture.
    CAMP_BD_XP *c = &static_cast<BASE_DADES_XP *>(arrel.taula)->Camp[2];
    c->TaulaAssociada = static_cast<TAULA_BD *>(calloc(1, sizeof(TAULA_BD)));
    ASSERT_NE(nullptr, c->TaulaAssociada);
    CONJUNT_BANDES *bandes = CreaConjuntBandes();
    ASSERT_NE(nullptr, bandes);
    // The band count alone reaches the limit, so together with the fields of p the total goes over
    // it.
    bandes->n_bandes = MAX_CAMPS_JOIN_DBF;
    InicialitzaTaulaBD(c->TaulaAssociada, TAULA_BD_BANDES, bandes, RELACIO_N_1);
    c->NTaulesAssociades = 1;
    c->visible = CAMP_DBF_LINK_REL4;
    KxGravadoraBuida();

    // The flag for chosen fields is set on entry although no paths are passed; the call has to
    // clear it.
    uint8_t flags = TAULA_UNICA_CAMPS_TRIATS;
    GeneraTaulaUnica(&arrel, nullptr, 0, nullptr, nullptr, Nom("u.dbf").c_str(), nullptr, &flags, nullptr,
                     nullptr);
    EXPECT_EQ(TAULA_UNICA_INCOMPLETA, flags & TAULA_UNICA_INCOMPLETA);
    EXPECT_EQ(0, flags & TAULA_UNICA_CAMPS_TRIATS);
    ASSERT_FALSE(Caixes().empty());
    // Only the first box is compared, since others may follow it.
    EXPECT_EQ(Msg(msg_general::Taula_unica_incompleta), Caixes()[0]);
}

TEST_F(TaulaUnica, SelectionOfMainRecords)
{
    // With a join the first join takes only the listed records; without one the copy keeps them.
    for (bool amb_join : {true, false})
    {
        SCOPED_TRACE(amb_join);
        // Releases the tree of the previous turn before the new one is built in the same variable.
        AlliberaTaulaBD(&arrel);
        Arrel("p", RELACIO_1_1);
        if (amb_join) Associa(&arrel, 2, "s", 0, RELACIO_1_N);
        LLISTA_REGISTRES llista{};
        llista.n = 3;
        ASSERT_EQ(1u, AmpliaLlistaRegistres(&llista, 3));
        // Set again after the growth, so that the three entries count whatever the call leaves in
        // n.
        llista.n = 3;
        // Indices start at 0, so entries 1 and 3 are the records with ID 2 and 4.
        llista.registres[0] = 1;
        llista.registres[1] = 3;
        llista.registres[2] = 9; // past the end: ignored
        uint8_t flags = TAULA_UNICA_SELECCIO | TAULA_UNICA_CONSERVA_SENSE_PARELLA;
        // The list works both ways here: it names the main records to use, and on return it gives
        // the main record behind each result record.
        ASSERT_EQ(0u, GeneraTaulaUnica(&arrel, nullptr, 0, nullptr, nullptr, Nom("u.dbf").c_str(), &llista,
                                       &flags, nullptr, nullptr))
            << ::testing::PrintToString(Caixes());
        const std::string sql = amb_join ? "select p.ID,p.NOM,p.CODI,s.DESC,p.AREA from p left join s on "
                                           "s.CODI=p.CODI where p.ID in (2,4) order by p.rowid,s.rowid;"
                                         : "select * from p where ID in (2,4);";
        EXPECT_EQ((amb_join ? "ID|NOM|CODI|DESC|AREA\n" : "ID|NOM|CODI|AREA\n") + Sqlite(sql),
                  Dbfread(dir / "u.dbf"));
        // Record 3 has code 10, which matches two rows of s, so the join lists it twice. Index 9
        // has disappeared in both turns.
        EXPECT_EQ(amb_join ? (std::vector<uint32_t>{1, 3, 3}) : (std::vector<uint32_t>{1, 3}),
                  std::vector<uint32_t>(llista.registres, llista.registres + llista.n));
        BuidaLlistaRegistres(&llista);
        EXPECT_TRUE(Temporals().empty()) << ::testing::PrintToString(Temporals());
    }
}

TEST_F(TaulaUnica, ChosenPathsKeepTheirFieldsAndGiveTheirPositions)
{
    Arrel("p", RELACIO_1_1);
    Associa(&arrel, 2, "s", 0, RELACIO_N_1);
    // The caller's order: DESC of s (through field 2, table 0), ID, CODI of s (its key).
    std::vector<std::vector<PAS_ACCES_A_CAMP_BD4>> passos = {{{2, 0}, {1, -1}}, {{0, -1}}, {{2, 0}, {0, -1}}};
    // These entries point into the vectors of passos, so passos must outlive them and keep its
    // size. The loop takes its elements by reference for the same reason: a copy would be gone
    // after each turn.
    std::vector<ACCES_A_CAMP_BD4> triats;
    for (auto &p : passos)
        triats.push_back({static_cast<uint16_t>(p.size()), p.data()});
    // Filled with 99, which is no valid index here, so that a slot left unwritten shows.
    uint32_t posicions[3] = {99, 99, 99};
    uint8_t flags = TAULA_UNICA_CONSERVA_SENSE_PARELLA;
    TAULA_BD r{};
    ASSERT_EQ(0u, GeneraTaulaUnica(&arrel, triats.data(), 3, posicions, &r, Nom("u.dbf").c_str(), nullptr,
                                   &flags, nullptr, nullptr))
        << ::testing::PrintToString(Caixes());
    // The flag was not set on entry; the call sets it because the paths were used.
    EXPECT_EQ(TAULA_UNICA_CAMPS_TRIATS, flags & TAULA_UNICA_CAMPS_TRIATS);
    // Indexed by result field, not by path: each slot gives the caller's path behind that field.
    // The result is ID, CODI2, DESC, which were paths 1, 2 and 0. Reading it the other way round
    // would give 2, 0, 1.
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 0}), std::vector<uint32_t>(posicions, posicions + 3));
    auto *bd = static_cast<BASE_DADES_XP *>(r.taula);
    // CODI of p carries the join but was not chosen, so it is absent from the result. The key of s
    // is present because a path asks for it, under the name CODI2.
    ASSERT_EQ(3u, bd->ncamps);
    AlliberaTaulaBD(&r);
    EXPECT_EQ(
        "ID|CODI2|DESC\n" +
            Sqlite(
                "select p.ID,(select CODI from s where s.CODI=p.CODI order by rowid limit 1),"
                "(select DESC from s where s.CODI=p.CODI order by rowid limit 1) from p order by p.rowid;"),
        Dbfread(dir / "u.dbf"));
    // The caller's paths are untouched.
    EXPECT_EQ(2u, triats[0].n_passos);
    EXPECT_EQ(2u, triats[0].passos[0].camp);
    EXPECT_TRUE(Temporals().empty()) << ::testing::PrintToString(Temporals());
}

TEST_F(TaulaUnica, ChosenPathsThroughNestedLinks)
{
    // In the first path below, {2, 1} goes from CODI of p to its second table, s2; {2, 0} goes
    // from ZONA to z; and {1, -1} ends at REGIO, with -1 meaning that no further table is entered.
    ArbreNiat();
    // REGIO of z through s2, DESC of s, AREA and NOM of p.
    std::vector<std::vector<PAS_ACCES_A_CAMP_BD4>> passos = {
        {{2, 1}, {2, 0}, {1, -1}}, {{2, 0}, {1, -1}}, {{3, -1}}, {{1, -1}}};
    std::vector<ACCES_A_CAMP_BD4> triats;
    for (auto &p : passos)
        triats.push_back({static_cast<uint16_t>(p.size()), p.data()});
    uint32_t posicions[4] = {99, 99, 99, 99};
    uint8_t flags = TAULA_UNICA_CONSERVA_SENSE_PARELLA;
    ASSERT_EQ(0u, GeneraTaulaUnica(&arrel, triats.data(), 4, posicions, nullptr, Nom("u.dbf").c_str(),
                                   nullptr, &flags, nullptr, nullptr))
        << ::testing::PrintToString(Caixes());
    // The result is NOM, DESC, REGIO, AREA, in the order of the tree. Those were paths 3, 1, 0 and
    // 2 of the caller.
    EXPECT_EQ((std::vector<uint32_t>{3, 1, 0, 2}), std::vector<uint32_t>(posicions, posicions + 4));
    // Nothing of s2 appears, although its ZONA is needed to reach z.
    EXPECT_EQ("NOM|DESC|REGIO|AREA\n" +
                  Sqlite("select p.NOM,(select DESC from s where s.CODI=p.CODI order by rowid limit 1),"
                         "(select REGIO from z where z.ZONA=(select ZONA from s2 where s2.CODI=p.CODI "
                         "order by rowid limit 1) order by rowid limit 1),p.AREA from p order by p.rowid;"),
              Dbfread(dir / "u.dbf"));
    EXPECT_TRUE(Temporals().empty()) << ::testing::PrintToString(Temporals());
}

TEST_F(TaulaUnica, PathsThatNameNoFieldWriteNothing)
{
    Arrel("p", RELACIO_1_1);
    Associa(&arrel, 2, "s", 0, RELACIO_N_1);
    // p has four fields, so index 99 names none of them and no field is left to write.
    std::vector<PAS_ACCES_A_CAMP_BD4> fora = {{99, -1}};
    ACCES_A_CAMP_BD4 triat{1, fora.data()};
    uint8_t flags = 0;
    EXPECT_EQ(1u, GeneraTaulaUnica(&arrel, &triat, 1, nullptr, nullptr, Nom("u.dbf").c_str(), nullptr, &flags,
                                   nullptr, nullptr));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::No_camps_join)}), Caixes());
    EXPECT_FALSE(fs::exists(dir / "u.dbf"));
    EXPECT_TRUE(Temporals().empty()) << ::testing::PrintToString(Temporals());
}

TEST_F(TaulaUnica, LabelledFieldsNameTheirOriginInTheRel)
{
    Arrel("p", RELACIO_1_1);
    Associa(&arrel, 2, "s", 0, RELACIO_N_1);
    uint8_t flags = TAULA_UNICA_ETIQUETA_ORIGEN | TAULA_UNICA_CONSERVA_SENSE_PARELLA;
    TAULA_BD r{};
    ASSERT_EQ(0u, GeneraTaulaUnica(&arrel, nullptr, 0, nullptr, &r, Nom("u.dbf").c_str(), nullptr, &flags,
                                   nullptr, nullptr))
        << ::testing::PrintToString(Caixes());
    auto *bd = static_cast<BASE_DADES_XP *>(r.taula);
    ASSERT_EQ(5u, bd->ncamps);
    // Each field carries the path of the table it came from: p for the fields of the main table, s
    // for the joined DESC.
    EXPECT_EQ(Nom("p.dbf"), bd->Camp[0].TaulaOrigen);
    EXPECT_EQ(Nom("s.dbf"), bd->Camp[3].TaulaOrigen);
    EXPECT_EQ(" (C) (" + Nom("s.dbf") + ")", std::string(bd->Camp[3].descripcio[2]));
    AlliberaTaulaBD(&r);
    int codi = -1;
    // Without interpolation a percent sign in a path is read as it stands, and optionxform = str
    // keeps the case of the keys, which configparser otherwise lowers.
    const std::string d = Python("import configparser\n"
                                 "c = configparser.ConfigParser(interpolation=None)\n"
                                 "c.optionxform = str\n"
                                 "c.read(r'" +
                                     (dir / "u.rel").string() +
                                     "', encoding='cp1252')\n"
                                     "print(c['TAULA_PRINCIPAL:DESC']['descriptor'])\n",
                                 &codi);
    EXPECT_EQ(0, codi) << d;
    // Searched for as a part, because configparser strips the blank at the start of the value.
    EXPECT_NE(std::string::npos, d.find("(C) (" + Nom("s.dbf") + ")")) << d;
}

TEST_F(TaulaUnica, AnOutputThatIsATableOfTheTreeIsRefusedAndNothingChanges)
{
    EscriuTaulaProva({"z", {{"CODI", 'N', 3, 0}, {"ZONA", 'C', 4, 0}}, {{"10", "nord"}}});
    // A ".rel" beside p lets the test see that the metadata survives as well as the tables.
    Escriu(dir / "p.rel", "[TAULA_PRINCIPAL]\r\nNomFitxer=p.dbf\r\n");
    Arrel("p", RELACIO_1_1);
    TAULA_BD *s = Associa(&arrel, 2, "s", 0, RELACIO_N_1);
    // z hangs from s and not from p, so the refusal has to look through the whole tree.
    Associa(s, 0, "z", 0, RELACIO_N_1);
    const char *fitxers[] = {"p.dbf", "p.rel", "s.dbf", "z.dbf"};
    // Taken after the tree is built, so that the comparison covers the runs alone.
    std::map<std::string, std::string> abans;
    for (const char *f : fitxers)
        abans[f] = Llegeix(dir / f);
    // The tables themselves, in another case, and a name that takes ".dbf" when written.
    for (const char *sortida : {"p.dbf", "S.DBF", "z.dbf", "p"})
    {
        SCOPED_TRACE(sortida);
        KxGravadoraBuida();
        uint8_t flags = 0;
        EXPECT_EQ(1u, GeneraTaulaUnica(&arrel, nullptr, 0, nullptr, nullptr, Nom(sortida).c_str(), nullptr,
                                       &flags, nullptr, nullptr));
        // One box for each refused name; the recorder is emptied at the start of the turn.
        ASSERT_EQ(1u, Caixes().size());
        EXPECT_NE(std::string::npos, Caixes()[0].find("are the same file")) << Caixes()[0];
        // The four files are compared for each name, not just the one that the name points to.
        for (const char *f : fitxers)
            EXPECT_EQ(abans[f], Llegeix(dir / f)) << f;
        EXPECT_TRUE(Temporals().empty());
    }
}

TEST_F(TaulaUnica, AFailedRunLeavesAnEarlierResultAndNoTemporaryTable)
{
    ArbreNiat();
    // These bytes are no table. They must come back exactly as they are, so a failed run may
    // neither open the output for writing nor delete it.
    Escriu(dir / "u.dbf", "earlier result");
    // A table of the tree vanished: the first, second or third join fails, after 0, 1 or 2
    // intermediate tables were written.
    for (const char *absent : {"s2.dbf", "s.dbf", "z.dbf"})
    {
        SCOPED_TRACE(absent);
        KxGravadoraBuida();
        // The file goes away after the tree was built, so the failure comes during the run and not
        // while the tree is put together.
        fs::rename(dir / absent, dir / "apart");
        uint8_t flags = 0;
        EXPECT_EQ(1u, GeneraTaulaUnica(&arrel, nullptr, 0, nullptr, nullptr, Nom("u.dbf").c_str(), nullptr,
                                       &flags, nullptr, nullptr));
        // Put back before the checks, so that the next turn has a complete tree with a different
        // table absent.
        fs::rename(dir / "apart", dir / absent);
        EXPECT_FALSE(Caixes().empty());
        EXPECT_EQ("earlier result", Llegeix(dir / "u.dbf"));
        EXPECT_FALSE(fs::exists(dir / "u.rel"));
        EXPECT_TRUE(Temporals().empty()) << ::testing::PrintToString(Temporals());
        EXPECT_FALSE(TemporalQueda());
    }
}

TEST_F(TaulaUnica, AnExistingOutputIsReplacedWhenTheResultIsComplete)
{
    Arrel("p", RELACIO_1_1);
    Associa(&arrel, 2, "s", 0, RELACIO_N_1);
    Escriu(dir / "u.dbf", "earlier result");
    Escriu(dir / "u.rel", "[OLD]\r\nkey=1\r\n");
    uint8_t flags = TAULA_UNICA_CONSERVA_SENSE_PARELLA;
    ASSERT_EQ(0u, GeneraTaulaUnica(&arrel, nullptr, 0, nullptr, nullptr, Nom("u.dbf").c_str(), nullptr,
                                   &flags, nullptr, nullptr));
    const std::string d = Dbfread(dir / "u.dbf");
    // One line of field names and four records, so the old bytes have been replaced by a real
    // table.
    EXPECT_EQ(5, std::count(d.begin(), d.end(), '\n')) << d;
    // The ".rel" is the result's own: nothing of the earlier one is left.
    EXPECT_EQ(std::string::npos, Llegeix(dir / "u.rel").find("OLD"));
    EXPECT_FALSE(TemporalQueda());
}

TEST(ComparaAccesCampBD4, OrdersStepByStep)
{
    // A step with table -1 sorts before one that enters a table of the same field. With equal
    // fields the table decides, so {1, 1} comes after {1, 0} whatever follows. The index
    // 0xFFFFFFFF guards against comparing by signed subtraction, which would see it as -1 and put
    // it before 0.
    struct CAS
    {
        std::vector<PAS_ACCES_A_CAMP_BD4> a, b;
        int signe;
    } casos[] = {
        {{{1, -1}}, {{1, -1}}, 0},
        {{{1, -1}}, {{2, -1}}, -1},
        {{{1, -1}}, {{1, 0}, {0, -1}}, -1}, // the field itself before the paths through it
        {{{1, 1}, {0, -1}}, {{1, 0}, {5, -1}}, 1},
        {{{1, 0}}, {{1, 0}, {0, -1}}, 1}, // a runs out first
        {{{1, 0}, {0, -1}}, {{1, 0}}, -1},
        {{{0xFFFFFFFFu, -1}}, {{0, -1}}, 1}, // large indices keep their order
    };
    for (const CAS &c : casos)
    {
        // The cast is needed because the path structure holds a non-const pointer while the cases
        // are read through a const reference.
        ACCES_A_CAMP_BD4 a{static_cast<uint16_t>(c.a.size()), const_cast<PAS_ACCES_A_CAMP_BD4 *>(c.a.data())};
        ACCES_A_CAMP_BD4 b{static_cast<uint16_t>(c.b.size()), const_cast<PAS_ACCES_A_CAMP_BD4 *>(c.b.data())};
        const int32_t r = ComparaAccesCampBD4(&a, &b);
        // Reduces the result to -1, 0 or 1, since just its sign matters to the order.
        EXPECT_EQ(c.signe, (r > 0) - (r < 0));
        // The second function must return the very same value, not merely one with the same sign.
        EXPECT_EQ(r, ComparaPunterAccesCampBD4(&a, &b));
    }
}

TEST_F(TaulaUnica, OriginOfASingleTableIsReadFromItsRel)
{
    // There is no u.dbf here, only its ".rel": the origin is read from the file beside the name
    // given.
    Escriu(dir / "u.rel", "[TAULA_PRINCIPAL]\r\nTaulaPrincipal=c:\\dades\\p.dbf\r\n");
    char *t = DonaTaulaOrigenTaulaUnicaREL(Nom("u.dbf").c_str());
    ASSERT_NE(nullptr, t);
    EXPECT_STREQ("c:\\dades\\p.dbf", t);
    // The string is allocated for the caller, who releases it with free.
    free(t);
    t = DonaTaulaOrigenTaulaUnicaREL(Nom("p.dbf").c_str());
    ASSERT_NE(nullptr, t);
    // Without a recorded origin the result is an empty string and not null, and it has to be
    // released as well.
    EXPECT_STREQ("", t);
    free(t);
}
} // namespace
} // namespace kxdbf
