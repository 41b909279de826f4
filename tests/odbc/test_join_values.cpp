// Field values through joins: pair lists over a tree of DBF tables written by shapelib's
// dbfcreate and dbfadd and over the same rows in SQLite read through the driver, compared with
// each other and with the joins that sqlite3 computes; the documented cases as a table; ranges,
// distinct values, the identifier index and tables in memory.
#include "dbf/dbf_open.h"
#include "general/arrays.h"
#include "messages/general.h"
#include "odbc/associated_tables.h"
#include "odbc/join_values.h"
#include "odbc/sql_source.h"
#include "sql_fixture.h"
#include "helpers/layer_tables.h"
#include "odbc/table_handle.h"

#include <cstdlib>

namespace kxodbc
{
namespace
{
struct FILA_PROVA
{
    std::vector<std::string> valors; // "" for an empty value
};

// main: ID, PROV (texts); prov: CODI, NOM, PAIS; pais: ID, NOMPAIS. The first field of each
// associated table is its key.
const std::vector<std::vector<std::string>> kMain = {{"1", "10"}, {"2", "9"}, {"", "10"}, {"4", "99"},
                                                     {"5", ""},   {"6", "8"}, {"7", "7"}, {"0", "9"}};
// Code 8 appears twice, so one record of main can reach two rows. Code 7 has no name but does have
// a country, and countries 3 and 9 are missing from pais. No record of main reaches code 11.
const std::vector<std::vector<std::string>> kProv = {{"10", "Deu", "1"},   {"9", "Nou", "2"},
                                                     {"8", "Vuit-a", "1"}, {"8", "Vuit-b", "3"},
                                                     {"7", "", "2"},       {"11", "Onze", "9"}};
const std::vector<std::vector<std::string>> kPais = {{"1", "Andorra"}, {"2", "Franca"}};

class ValorsJoins : public SqlTest
{
  protected:
    // Both start zeroed so that TearDown does not hand garbage to the release when a test stops
    // before filling them.
    TAULA_BD dbf{}, odbc{};

    void TearDown() override
    {
        // The trees are released while what the base fixture set up still stands. Only the two
        // roots are named, since the other tables hang from their fields.
        AlliberaTaulaBD(&dbf);
        AlliberaTaulaBD(&odbc);
        SqlTest::TearDown();
    }

    // A DBF file written by dbfcreate and dbfadd.
    fs::path DBF(const std::string &nom, const std::vector<std::string> &camps,
                 const std::vector<std::vector<std::string>> &files)
    {
        fs::path p = dir / (nom + ".dbf");
        kxsuport::CreaTaulaShapelib(p, camps, files);
        return p;
    }

    static TAULA_BD NovaDBF(const fs::path &p)
    {
        TAULA_BD t;
        BASE_DADES_XP *bd = ObreDBF(W(p).c_str(), 0);
        EXPECT_NE(nullptr, bd);
        InicialitzaTaulaBD(&t, TAULA_BD_DBF, bd, RELACIO_N_1);
        return t;
    }

    // Opens a data source of its own for each table, then selects the table and counts its
    // records, so the ODBC tree spans three sources, each starting with one query.
    BD_ODBC *FontTaula(const char *taula)
    {
        BD_ODBC *bd = ObreFont(dir / "dades" / "prova.dsn");
        EXPECT_NE(nullptr, bd);
        EXPECT_NE(nullptr, ObreTaulaOSelectODBC(bd, 0, 0, 0, nullptr, taula, 0));
        EXPECT_EQ(0, ComptaRegistresConsultaODBC(bd, 0, 0));
        return bd;
    }

    // The cast does not look at the kind of table, so t must be a DBF one; CampO is its
    // counterpart for ODBC tables and reads the first query.
    static CAMP_BD_XP *Camp(TAULA_BD *t, uint32_t i)
    {
        return &static_cast<BASE_DADES_XP *>(t->taula)->Camp[i];
    }
    static CAMP_ODBC *CampO(TAULA_BD *t, uint32_t i)
    {
        return &static_cast<BD_ODBC *>(t->taula)->ConsultaSQL[0].taula_odbc->Camp[i];
    }

    // The same tree twice: DBF files and SQLite tables.
    void CreaArbres()
    {
        // Builds the inserts in the order of the rows, so that rowid - 1 in SQLite equals the
        // record number in the DBF file. An empty value becomes null, except in the text column of
        // prov, where it stays an empty string: the name of code 7 is '' and the ID of the third
        // record of main is null.
        auto sql = [](const char *taula, const std::vector<std::vector<std::string>> &files,
                      const std::vector<bool> &text)
        {
            std::string s;
            for (const auto &f : files)
            {
                s += std::string("insert into ") + taula + " values(";
                for (size_t i = 0; i < f.size(); i++)
                    s += (i ? "," : "") + (f[i].empty() && !(text[i] && std::string(taula) == "prov")
                                               ? std::string("null")
                                               : (text[i] ? "'" + f[i] + "'" : f[i]));
                s += ");";
            }
            return s;
        };
        CreaBaseProva();
        CreaBaseDades(db, "create table main(id varchar(4), prov varchar(4));"
                          "create table prov(codi integer, nom varchar(20), pais integer);"
                          "create table pais(id integer, nompais varchar(20));" +
                              sql("main", kMain, {true, true}) + sql("prov", kProv, {false, true, false}) +
                              sql("pais", kPais, {false, true}));

        dbf = NovaDBF(DBF("main", {"-s", "ID", "4", "-s", "PROV", "4"}, kMain));
        // Field 0 is ID, whose text comes first in the pairs that the tests expect.
        static_cast<BASE_DADES_XP *>(dbf.taula)->CampRelacional = 0;
        TAULA_BD prov =
            NovaDBF(DBF("prov", {"-n", "CODI", "4", "0", "-s", "NOM", "20", "-n", "PAIS", "3", "0"}, kProv));
        TAULA_BD pais = NovaDBF(DBF("pais", {"-n", "ID", "3", "0", "-s", "NOMPAIS", "20"}, kPais));
        ASSERT_EQ(0, AfegeixTaulaAssociadaCamp(&prov, 0, Camp(&dbf, 1), nullptr, nullptr));
        // The next table must hang from the element stored under PROV, not from the local prov,
        // since the walks start at the root and go through that element.
        TAULA_BD *p = &Camp(&dbf, 1)->TaulaAssociada[0];
        ASSERT_EQ(0, AfegeixTaulaAssociadaCamp(&pais, 0, Camp(p, 2), nullptr, nullptr));

        InicialitzaTaulaBD(&odbc, TAULA_BD_ODBC, FontTaula("main"), 0);
        TAULA_BD oprov, opais;
        InicialitzaTaulaBD(&oprov, TAULA_BD_ODBC, FontTaula("prov"), RELACIO_N_1);
        InicialitzaTaulaBD(&opais, TAULA_BD_ODBC, FontTaula("pais"), RELACIO_N_1);
        // An ODBC parent field goes in the fourth argument with the third null, the reverse of the
        // DBF calls above.
        ASSERT_EQ(0, AfegeixTaulaAssociadaCamp(&oprov, 0, nullptr, CampO(&odbc, 1), nullptr));
        TAULA_BD *op = &CampO(&odbc, 1)->TaulaAssociada[0];
        ASSERT_EQ(0, AfegeixTaulaAssociadaCamp(&opais, 0, nullptr, CampO(op, 2), nullptr));
        KxGravadoraBuida();
    }

    // "key|value|record" with "E" for an empty mark.
    static std::vector<std::string> Text(const PARELLES_VALORS *l)
    {
        std::vector<std::string> v;
        // A null list gives no lines rather than a crash; the record number is kept so that two
        // pairs from one record can be told apart.
        for (uint32_t i = 0; l && i < l->n; i++)
        {
            const PARELLA_VALORS &p = l->parella[i];
            v.push_back((p.PrimerBuit ? std::string("E") : std::string(p.primer)) + "|" +
                        (p.SegonBuit ? std::string("E") : std::string(p.segon)) + "|" +
                        std::to_string(p.registre));
        }
        return v;
    }

    std::vector<std::string> Parelles(TAULA_BD *t, const std::vector<PAS_ACCES_A_CAMP_BD4> &passos,
                                      uint8_t multiple, uint8_t buits, uint8_t no_zero = 0)
    {
        // The path borrows the vector's array, so it must not go to AlliberaAccesACampBD4, and the
        // const_cast relies on the call only reading the steps.
        ACCES_A_CAMP_BD4 a{static_cast<uint16_t>(passos.size()),
                           const_cast<PAS_ACCES_A_CAMP_BD4 *>(passos.data())};
        PARELLES_VALORS *l =
            DonaParellesValorsCamps(t, &a, multiple, SENSE_DIFERENTS_ODBC, 0, buits, no_zero);
        EXPECT_NE(nullptr, l);
        std::vector<std::string> v = Text(l);
        AlliberaParellesValors(&l);
        EXPECT_EQ(nullptr, l);
        return v;
    }
};

// The three paths end at PROV of main, at NOM of prov and at NOMPAIS of pais, so they need no
// join, one join and two joins.
const std::vector<PAS_ACCES_A_CAMP_BD4> kCami1 = {{1, -1}};
const std::vector<PAS_ACCES_A_CAMP_BD4> kCami2 = {{1, 0}, {1, -1}};
const std::vector<PAS_ACCES_A_CAMP_BD4> kCami3 = {{1, 0}, {2, 0}, {1, -1}};

TEST_F(ValorsJoins, TheCasesOfOneAndTwoSteps)
{
    CreaArbres();
    using V = std::vector<std::string>;
    struct CAS
    {
        const std::vector<PAS_ACCES_A_CAMP_BD4> *cami;
        // multiple takes all the matching rows instead of the first, buits keeps the records that
        // lack a value, and no_zero drops those with key 0. Record 5 has PROV 8: it gives Vuit-a
        // and Vuit-b with multiple, and Vuit-a alone without it.
        uint8_t multiple, buits, no_zero;
        // An empty key blanks the second value too: record 2 holds PROV 10 but is listed as
        // "E|E|2". It stays under no_zero, which removes record 7 with its key "0". An empty value
        // halfway does no harm: record 6 passes through the nameless code 7 and still reaches
        // Franca.
        V parelles;
    } casos[] = {
        {&kCami1, 0, 0, 0, {"1|10|0", "2|9|1", "4|99|3", "6|8|5", "7|7|6", "0|9|7"}},
        {&kCami1, 0, 1, 0, {"1|10|0", "2|9|1", "E|E|2", "4|99|3", "5|E|4", "6|8|5", "7|7|6", "0|9|7"}},
        {&kCami1, 0, 0, 1, {"1|10|0", "2|9|1", "4|99|3", "6|8|5", "7|7|6"}},
        {&kCami2, 1, 0, 0, {"1|Deu|0", "2|Nou|1", "6|Vuit-a|5", "6|Vuit-b|5", "0|Nou|7"}},
        {&kCami2, 0, 0, 0, {"1|Deu|0", "2|Nou|1", "6|Vuit-a|5", "0|Nou|7"}},
        {&kCami2,
         1,
         1,
         0,
         {"1|Deu|0", "2|Nou|1", "E|E|2", "4|E|3", "5|E|4", "6|Vuit-a|5", "6|Vuit-b|5", "7|E|6", "0|Nou|7"}},
        {&kCami2, 0, 1, 1, {"1|Deu|0", "2|Nou|1", "E|E|2", "4|E|3", "5|E|4", "6|Vuit-a|5", "7|E|6"}},
        // Vuit-b's country is not in the table: that row links nothing and is dropped.
        {&kCami3, 1, 0, 0, {"1|Andorra|0", "2|Franca|1", "6|Andorra|5", "7|Franca|6", "0|Franca|7"}},
        {&kCami3,
         1,
         1,
         0,
         {"1|Andorra|0", "2|Franca|1", "E|E|2", "4|E|3", "5|E|4", "6|Andorra|5", "7|Franca|6", "0|Franca|7"}},
    };
    for (const CAS &c : casos)
        for (TAULA_BD *t : {&dbf, &odbc})
            EXPECT_EQ(c.parelles, Parelles(t, *c.cami, c.multiple, c.buits, c.no_zero))
                << c.cami->size() << " steps, multiple " << int(c.multiple) << ", empties " << int(c.buits)
                << (t == &dbf ? " DBF" : " ODBC");
    EXPECT_TRUE(Caixes().empty());
    // Nothing stays on the data sources.
    EXPECT_EQ(1u, static_cast<BD_ODBC *>(odbc.taula)->NConsultesSQL);
    // The one statement left is that of the table opened by FontTaula; those that the joins needed
    // must be closed by now, even after many lists.
    EXPECT_EQ(1u, static_cast<BD_ODBC *>(odbc.taula)->Connexio[0].NSentencies);
}

TEST_F(ValorsJoins, BothTreesAgreeWithTheJoinOfSqlite)
{
    CreaArbres();
    struct CAS
    {
        const std::vector<PAS_ACCES_A_CAMP_BD4> *cami;
        // PROV of main is text while codi is an integer, hence the cast. Ordering by the rowid of
        // main and then of prov gives the order in which the lists follow the records and their
        // matches.
        std::string sql;
    } casos[] = {
        {&kCami1,
         "SELECT id, prov, rowid-1 FROM main WHERE id IS NOT NULL AND prov IS NOT NULL ORDER BY rowid"},
        {&kCami2, "SELECT m.id, p.nom, m.rowid-1 FROM main m JOIN prov p ON p.codi = CAST(m.prov AS INTEGER) "
                  "WHERE m.id IS NOT NULL AND m.prov IS NOT NULL AND p.nom <> '' ORDER BY m.rowid, p.rowid"},
        {&kCami3,
         "SELECT m.id, s.nompais, m.rowid-1 FROM main m JOIN prov p ON p.codi = CAST(m.prov AS INTEGER) "
         "JOIN pais s ON s.id = p.pais WHERE m.id IS NOT NULL AND m.prov IS NOT NULL AND s.nompais <> '' "
         "ORDER BY m.rowid, p.rowid"},
    };
    for (const CAS &c : casos)
    {
        // An SQL join returns all the matches and the conditions drop the empties, so it can be
        // compared only with multiple at 1 and buits at 0.
        std::vector<std::string> a = Parelles(&dbf, *c.cami, 1, 0), b = Parelles(&odbc, *c.cami, 1, 0);
        EXPECT_EQ(Sqlite(c.sql), a) << c.sql;
        EXPECT_EQ(a, b);
        // The queries do not model the other settings, so for all eight combinations the two trees
        // are checked against each other.
        for (uint8_t multiple : {0, 1})
            for (uint8_t buits : {0, 1})
                for (uint8_t no_zero : {0, 1})
                    EXPECT_EQ(Parelles(&dbf, *c.cami, multiple, buits, no_zero),
                              Parelles(&odbc, *c.cami, multiple, buits, no_zero));
    }
}

TEST_F(ValorsJoins, WidthsTypesAndAnEmptyPath)
{
    CreaArbres();
    ACCES_A_CAMP_BD4 a{3, const_cast<PAS_ACCES_A_CAMP_BD4 *>(kCami3.data())};
    PARELLES_VALORS *l = DonaParellesValorsCamps(&dbf, &a, 1, SENSE_DIFERENTS_ODBC, 0, 0, 0);
    ASSERT_NE(nullptr, l);
    // Widths include the terminator: 4 characters of ID make 5, and 20 of NOMPAIS make 21.
    EXPECT_EQ(5u, l->AmpladaPrimer);
    EXPECT_EQ('C', l->TipusPrimer);
    EXPECT_EQ(21u, l->AmpladaSegon);
    EXPECT_EQ('C', l->TipusSegon);
    // Each pair's texts lie in the block, the first right before the second.
    for (uint32_t i = 0; i < l->n; i++)
    {
        // One pair takes 5 + 21 = 26 bytes. The offset follows the position in the list, not the
        // record number, as dropped records leave no gap in the block.
        EXPECT_EQ(l->text + i * 26, l->parella[i].primer);
        EXPECT_EQ(l->parella[i].primer + 5, l->parella[i].segon);
    }
    char **valors = nullptr;
    uint32_t n = 0;
    // The five pairs hold Andorra twice and Franca three times, which come down to two values. The
    // array is separate from the list and has its own release.
    ASSERT_EQ(1, DonaValorsDiferentsParelles(l, &valors, &n));
    ASSERT_EQ(2u, n);
    EXPECT_STREQ("Andorra", valors[0]);
    EXPECT_STREQ("Franca", valors[1]);
    AlliberaMatriu2D(valors);
    AlliberaParellesValors(&l);

    ACCES_A_CAMP_BD4 buit{0, nullptr};
    EXPECT_EQ(nullptr, DonaParellesValorsCamps(&dbf, &buit, 1, SENSE_DIFERENTS_ODBC, 0, 0, 0));
    AlliberaParellesValors(nullptr);
}

TEST_F(ValorsJoins, RangesThroughJoinsAndOverTheTableAlone)
{
    CreaArbres();
    // Goes through PROV of main to PAIS of prov, a numeric field.
    std::vector<PAS_ACCES_A_CAMP_BD4> pais = {{1, 0}, {2, -1}};
    ACCES_A_CAMP_BD4 a{2, pais.data()};
    for (TAULA_BD *t : {&dbf, &odbc})
    {
        double minim, maxim;
        // The last argument at 1 restricts the range to rows that records of main reach. The 3
        // comes from Vuit-b, the second match of code 8, so all the matches have to be followed.
        EXPECT_EQ(0, DonaRangValorsCampAccesBD4(t, &a, 1, 1, &minim, &maxim, 0, 1));
        EXPECT_EQ(1.0, minim);
        EXPECT_EQ(3.0, maxim);
        EXPECT_EQ(0, DonaRangValorsCampAccesBD4(t, &a, 1, 1, &minim, &maxim, 0, 0));
        EXPECT_EQ(1.0, minim);
        EXPECT_EQ(9.0, maxim); // the table alone holds 9, which no record reaches
        ACCES_A_CAMP_BD4 nom{2, const_cast<PAS_ACCES_A_CAMP_BD4 *>(kCami2.data())};
        // The 5s make sure that the zeros are written by the call: a text field returns 3 and
        // clears both limits.
        minim = maxim = 5;
        EXPECT_EQ(3, DonaRangValorsCampAccesBD4(t, &nom, 1, 1, &minim, &maxim, 0, 1));
        EXPECT_EQ(0.0, minim);
        EXPECT_EQ(0.0, maxim);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ValorsJoins, TablesInMemoryAreTheSameFromDBFAndFromODBC)
{
    CreaArbres();
    TAULA_BD *prov = &Camp(&dbf, 1)->TaulaAssociada[0];
    TAULA_BD *oprov = &CampO(&odbc, 1)->TaulaAssociada[0];
    auto Files = [](const TAULA_BD_MEMORIA &m)
    {
        std::vector<std::string> v;
        for (uint32_t r = 0; r < m.NRegistres; r++)
        {
            std::string l;
            for (uint32_t i = 0; i < m.NCamps; i++)
            {
                std::string valor = m.fila[r] + m.desplacament[i];
                // Leading blanks are removed because numbers may be padded to the field width on
                // one side and not on the other. A value made only of blanks becomes empty, since
                // erasing up to npos clears the string.
                valor.erase(0, valor.find_first_not_of(' '));
                l += (i ? "|" : "") + valor;
            }
            v.push_back(l);
        }
        return v;
    };
    TAULA_BD_MEMORIA a, b;
    ASSERT_EQ(1, CarregaTaulaBDMemoria(prov, &a));
    ASSERT_EQ(1, CarregaTaulaBDMemoria(oprov, &b));
    EXPECT_EQ(3u, a.NCamps);
    EXPECT_EQ(6u, a.NRegistres);
    EXPECT_EQ(Sqlite("SELECT codi, nom, pais FROM prov"), Files(a));
    EXPECT_EQ(Files(a), Files(b));
    // Each field takes its width plus a terminator: CODI has 4 + 1, so NOM starts at 5, and NOM
    // has 20 + 1, so PAIS starts at 26.
    EXPECT_EQ((std::vector<uint32_t>{0, 5, 26}), std::vector<uint32_t>(a.desplacament, a.desplacament + 3));
    EXPECT_EQ(4u + 1 + 20 + 1 + 3 + 1 + 1, a.LongitudFila);
    AlliberaTaulaBDMemoria(&a);
    AlliberaTaulaBDMemoria(&b);
    EXPECT_EQ(nullptr, a.fila);

    ACCES_A_CAMP_BD4 nom{2, const_cast<PAS_ACCES_A_CAMP_BD4 *>(kCami2.data())};
    for (TAULA_BD *t : {&dbf, &odbc})
    {
        char **files = nullptr;
        uint32_t n = 0, amplada = 0;
        ASSERT_EQ(1, CarregaValorsCampAccesBD4(t, &nom, &files, &n, &amplada));
        ASSERT_EQ(6u, n);
        EXPECT_STREQ("Vuit-b", files[3]);
        EXPECT_STREQ("", files[4]);
        // The DBF side reports the declared width of the field, the ODBC side the longest text
        // found, here the 6 characters of "Vuit-a". The rows are those of the whole table in its
        // own order, whether or not main reaches them.
        EXPECT_EQ(t == &dbf ? 20u : 6u, amplada);
        AlliberaMatriu2D(files);
    }

    // The search returns the position within this list, not the field index: NOM is field 1 and
    // sits at position 1, but PAIS is field 2 and sits at position 0. CODI exists in the table and
    // still gives -1, because the list leaves it out.
    uint32_t camps[] = {2, 1};
    LLISTA_CAMPS_BD llista{2, camps};
    EXPECT_EQ(1, CercaCampLlistaPerNom(prov, "nom", &llista));
    EXPECT_EQ(0, CercaCampLlistaPerNom(oprov, "PAIS", &llista));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(-1, CercaCampLlistaPerNom(prov, "CODI", &llista));
    EXPECT_EQ(MsgS(msg_general::No_trobo_camp_s_taula_s, "CODI",
                   static_cast<BASE_DADES_XP *>(prov->taula)->NomFitxer),
              Caixes().back());
    EXPECT_EQ(-1, CercaCampLlistaPerNom(oprov, "CODI", &llista));
    EXPECT_EQ(MsgS(msg_general::No_trobo_camp_s, "CODI"), Caixes().back());
}

TEST(ValorsParelles, ComparisonsForSorting)
{
    struct CAS
    {
        const char *a, *b;
        // As text "9" follows "10", and as a number it comes before. "2.5" and "2.50" are equal
        // only as numbers. When either side is not a number, the numeric result here agrees with
        // the text one.
        int text, numeric;
    } casos[] = {
        {"9", "10", 1, -1},  {"10", "9", -1, 1},  {"10", "10", 0, 0},     {"2.5", "2.50", -1, 0},
        {"abc", "9", 1, -1}, {"9", "abc", -1, 1}, {"abc", "abd", -1, -1}, {"-3", "2", -1, -1},
    };
    for (const CAS &c : casos)
    {
        // The comparisons receive the address of each pointer, as qsort passes them when sorting
        // an array of strings.
        EXPECT_EQ(c.text, ComparaTextos(&c.a, &c.b)) << c.a << " " << c.b;
        EXPECT_EQ(c.numeric, ComparaTextosNumerics(&c.a, &c.b)) << c.a << " " << c.b;
    }
    const char *claus[] = {"10", "9", "100", "1"};
    qsort(claus, 4, sizeof claus[0], ComparaTextosNumerics);
    EXPECT_EQ((std::vector<std::string>{"1", "9", "10", "100"}), std::vector<std::string>(claus, claus + 4));
    qsort(claus, 4, sizeof claus[0], ComparaTextos);
    EXPECT_EQ((std::vector<std::string>{"1", "10", "100", "9"}), std::vector<std::string>(claus, claus + 4));
    // These values catch a comparison done by subtraction: 3 - 4000000000 wraps to 294967299 in 32
    // bits, which would put 3 after the larger number.
    uint32_t x = 3, y = 4000000000u;
    EXPECT_EQ(-1, ComparaU32(&x, &y));
    EXPECT_EQ(1, ComparaU32(&y, &x));
    EXPECT_EQ(0, ComparaU32(&x, &x));
}

// A list made by hand: first values, second values ("" empty).
struct LLISTA_PROVA
{
    std::vector<std::string> text;
    std::vector<PARELLA_VALORS> parelles;
    // The list points into the two vectors above, so an object of this type must not be copied and
    // its list must not go to AlliberaParellesValors.
    PARELLES_VALORS llista{};
    LLISTA_PROVA(const std::vector<std::pair<std::string, std::string>> &p)
    {
        text.reserve(p.size() * 2);
        for (const auto &x : p)
        {
            text.push_back(x.first);
            text.push_back(x.second);
        }
        // Pointers are taken once all the texts are in place. Short strings may keep their
        // characters inside the object, so a vector that moved while growing would leave them
        // dangling.
        for (size_t i = 0; i < p.size(); i++)
            parelles.push_back({uint8_t(p[i].first.empty()), uint8_t(p[i].second.empty()), text[2 * i].data(),
                                text[2 * i + 1].data(), uint32_t(i)});
        llista = {uint32_t(p.size()), parelles.data(), 4, 'N', 8, 'N', nullptr};
    }
};

TEST(ValorsParelles, RangesAndTheIdentifierIndex)
{
    double minim, maxim;
    // "cap" is not a number and the last value is empty, so neither counts. The flag at 0 lets in
    // the 50 of the pair without a key; at 1 that pair is skipped and the maximum falls to 5.
    LLISTA_PROVA l({{"1", "5"}, {"2", "-2"}, {"3", "cap"}, {"", "50"}, {"4", ""}});
    EXPECT_EQ(0, DonaRangValorsParelles(&l.llista, 0, &minim, &maxim));
    EXPECT_EQ(-2.0, minim);
    EXPECT_EQ(50.0, maxim);
    EXPECT_EQ(0, DonaRangValorsParelles(&l.llista, 1, &minim, &maxim));
    EXPECT_EQ(5.0, maxim); // 50 has no key
    LLISTA_PROVA buits({{"1", ""}, {"2", ""}});
    // With pairs but no numeric value the result is 2 and the limits keep their starting values,
    // the minimum above the maximum, so a caller must check the result before using them. A list
    // without pairs gives 1.
    EXPECT_EQ(2, DonaRangValorsParelles(&buits.llista, 0, &minim, &maxim));
    EXPECT_EQ(2.9e+301, minim);
    EXPECT_EQ(-2.9e+301, maxim);
    PARELLES_VALORS cap{};
    EXPECT_EQ(1, DonaRangValorsParelles(&cap, 0, &minim, &maxim));

    LLISTA_PROVA ids({{"3", "a"}, {" 3 ", "b"}, {"12", "c"}, {"", "d"}, {"0", "e"}, {"x", "f"}});
    // The index has entries 0 to 9. Blanks around " 3 " are ignored, so key 3 covers two
    // neighbouring pairs, while 12 lies outside. The empty key and "x" are not taken as 0, which
    // keeps a single pair.
    INDEX_IDENTIFICADOR_PARELLES *index = IndexaIdentificadorsLlista(&ids.llista, 10);
    ASSERT_NE(nullptr, index);
    EXPECT_EQ(0, index[3].PrimeraParella);
    EXPECT_EQ(2u, index[3].NParelles);
    EXPECT_EQ(4, index[0].PrimeraParella);
    EXPECT_EQ(1u, index[0].NParelles);
    for (uint32_t i : {1u, 2u, 4u, 9u})
    {
        // An unused entry holds -1, because 0 is the position of a real pair, as entry 3 shows.
        EXPECT_EQ(-1, index[i].PrimeraParella);
        EXPECT_EQ(0u, index[i].NParelles);
    }
    free(index);
}
} // namespace
} // namespace kxodbc
