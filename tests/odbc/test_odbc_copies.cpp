// Copies and comparisons of ODBC objects: a copy of a live source holds no handle and can be
// released apart, the structure flags, the report boxes, and associated tables inside fields.
#include "odbc/odbc_copies.h"
#include "odbc/table_handle.h"
#include "helpers/odbc_fixture.h"
#include "odbc_tables_fixture.h"

namespace kxodbc
{
namespace
{
using CopiesODBC = OdbcTest;

// The statement and catalog calls of this test answer 1 for success, whereas the copy calls answer
// 0, and the comparison answers 0 for equal objects and 1 for different ones.
TEST_F(CopiesODBC, ACopyOfAnOpenSourceHoldsNoHandleAndReleasesApart)
{
    BD_ODBC *bd = ObreFont(CreaFontDades());
    ASSERT_NE(nullptr, bd);
    KxGravadoraBuida(); // the notice of a driver not tested with the suite
    uint16_t s = 0;
    ASSERT_EQ(1, CreaSentenciaODBC(bd, 0, -1, &s));
    ASSERT_EQ(1, LlegeixTaulesODBC(bd, 0, s, 0));
    ASSERT_EQ(1u, bd->Connexio[0].NTaulesCataleg);
    // The catalog must be read first: the last index picks table 0 of the list that the call
    // before has filled.
    ASSERT_EQ(1, LlegeixCampsTaulaODBC(bd, 0, 0, 0));
    ASSERT_EQ(1, PreparaConsultaODBC(bd, 0));
    bd->ConsultaSQL[0].taula_odbc = NovaTaulaODBC("SELECT * from t", {{"id", SQL_INTEGER, 11}});
    // This pointer leads into the catalog array of the connection, not to a table of its own. A
    // copy that kept it would point into memory of the source, which is why null is expected in
    // the copy.
    bd->ConsultaSQL[0].taula_odbc_ori = &bd->Connexio[0].TaulaCataleg[0];

    auto *copia = static_cast<BD_ODBC *>(calloc(1, sizeof(BD_ODBC)));
    ASSERT_EQ(0, CopiaBDODBC(copia, bd));
    // Environment, connection and statement handles stay with the source. If the copy held the
    // same ones, releasing it would close them under the source.
    EXPECT_EQ(nullptr, copia->henv);
    ASSERT_EQ(1u, copia->Num_Connec);
    EXPECT_EQ(nullptr, copia->Connexio[0].hdbc);
    EXPECT_EQ(0u, copia->Connexio[0].NSentencies);
    EXPECT_EQ(nullptr, copia->Connexio[0].hstmt);
    EXPECT_EQ(nullptr, copia->ConsultaSQL[0].taula_odbc_ori);
    // The catalog is duplicated in depth: another array, but with equal names in it.
    EXPECT_NE(bd->Connexio[0].TaulaCataleg, copia->Connexio[0].TaulaCataleg);
    EXPECT_STREQ("t", copia->Connexio[0].TaulaCataleg[0].taula);
    EXPECT_STREQ(bd->Connexio[0].DBMS_Nom, copia->Connexio[0].DBMS_Nom);
    // The result is 0 although handles, statement count and table of origin differ, so none of
    // these takes part in the comparison.
    EXPECT_EQ(0, ComparaBDODBC(bd, copia, COMPARA_ODBC_INFORMA));
    // The copy goes first on purpose: had its release freed something shared, the query through
    // the source or the source's own release would run into it.
    AlliberaBDODBC(copia);
    // The source still queries through its own handles.
    EXPECT_EQ("2", Consulta(bd, 0, 0, "select count(*) from t"));
    AlliberaBDODBC(bd);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(CopiesODBC, ObjectsWithDifferentConnectionsQueriesOrDriversDiffer)
{
    BD_ODBC *a = NovaBDODBC(NovaTaulaODBC("SELECT a FROM t", {{"a", SQL_INTEGER, 11}}));
    auto *b = static_cast<BD_ODBC *>(calloc(1, sizeof(BD_ODBC)));
    ASSERT_EQ(0, CopiaBDODBC(b, a));
    EXPECT_EQ(0, ComparaBDODBC(a, b, 0));
    // Two null objects count as equal, a null against an object as different.
    EXPECT_EQ(0, ComparaBDODBC(nullptr, nullptr, 0));
    EXPECT_EQ(1, ComparaBDODBC(a, nullptr, 0));

    // One and two connections, equal in the first.
    auto *c = static_cast<CONNEXIO_ODBC *>(realloc(b->Connexio, 2 * sizeof(CONNEXIO_ODBC)));
    ASSERT_NE(nullptr, c);
    // The block may have moved, so the new address must be stored before the array is used again.
    b->Connexio = c;
    // The slot added by realloc has undefined content. Zeroed, it holds no pointers that a
    // comparison or a release could follow.
    memset(&b->Connexio[1], 0, sizeof b->Connexio[1]);
    b->Num_Connec = 2;
    EXPECT_EQ(1, ComparaBDODBC(a, b, 0));
    // Back to one connection, the objects are equal again, which shows that the count alone made
    // the difference. The slot left out owns nothing, so nothing is lost on release.
    b->Num_Connec = 1;
    EXPECT_EQ(0, ComparaBDODBC(a, b, 0));

    // The lambdas capture nothing and so convert to a plain function pointer. The text names the
    // failing case in the test output.
    struct Cas
    {
        const char *que;
        void (*canvia)(BD_ODBC *);
    };
    const Cas casos[] = {
        {"DSN", [](BD_ODBC *x) { x->Connexio[0].szNomFitxerDSN[0] = 'd'; }},
        {"delimiter", [](BD_ODBC *x) { x->Connexio[0].DelimitadorCampSQL = '`'; }},
        {"DBMS", [](BD_ODBC *x) { x->Connexio[0].DBMS_Nom = strdup("SQLite"); }},
        {"decimal separator", [](BD_ODBC *x) { x->Connexio[0].SeparadorDecimal = strdup(","); }},
        {"query", [](BD_ODBC *x) { x->ConsultaSQL[0].taula_odbc->Camp[0].Display_Size = 5; }},
        {"no query result",
         [](BD_ODBC *x)
         {
             // The release empties the table but leaves the structure itself, which needs its own
             // free. The pointer must then become null, because both the comparison and the
             // release of the whole object still look at it.
             AlliberaTaulaODBC(x->ConsultaSQL[0].taula_odbc);
             free(x->ConsultaSQL[0].taula_odbc);
             x->ConsultaSQL[0].taula_odbc = nullptr;
         }},
    };
    for (const Cas &cas : casos)
    {
        auto *d = static_cast<BD_ODBC *>(calloc(1, sizeof(BD_ODBC)));
        // Each case starts from a fresh copy, so one change alone has to account for the
        // difference.
        ASSERT_EQ(0, CopiaBDODBC(d, a));
        cas.canvia(d);
        EXPECT_EQ(1, ComparaBDODBC(a, d, 0)) << cas.que;
        AlliberaBDODBC(d);
    }
    AlliberaBDODBC(a);
    AlliberaBDODBC(b);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(CopiesODBC, StructureFlagsLimitWhatCounts)
{
    TAULA_ODBC *a = NovaTaulaODBC("SELECT a, b FROM t", {{"a", SQL_INTEGER, 11}, {"b", SQL_VARCHAR, 20}});
    TAULA_ODBC b;
    // The target comes in uninitialised, so the copy has to set every field and must not free what
    // it finds there.
    ASSERT_EQ(0, CopiaTaulaODBC(&b, a));
    // The table owns its texts on the heap: the old one is freed before another takes its place,
    // and the new one goes with the table.
    free(b.remarks);
    b.remarks = strdup("SELECT a, b FROM t WHERE a > 1");
    free(b.Camp[1].descripcio.text[0]);
    b.Camp[1].descripcio.text[0] = strdup("Second");
    EXPECT_EQ(1, ComparaTaulaODBC(a, &b, 0));
    // Remark and description both differ at this point, and the plain structure flag passes over
    // both.
    EXPECT_EQ(0, ComparaTaulaODBC(a, &b, COMPARA_ODBC_ESTRUCTURA));
    EXPECT_EQ(1, ComparaTaulaODBC(a, &b, COMPARA_ODBC_ESTRUCTURA_LAXA)); // the description still counts
    free(b.Camp[1].descripcio.text[0]);
    b.Camp[1].descripcio.text[0] = strdup("b");
    // With the description equal again the remark still differs, so the lax flag ignores the
    // remark too.
    EXPECT_EQ(0, ComparaTaulaODBC(a, &b, COMPARA_ODBC_ESTRUCTURA_LAXA));
    // Widths of what was fetched count only for the full comparison.
    b.Camp[1].AmpladaReal = 7;
    EXPECT_EQ(0, ComparaTaulaODBC(a, &b, COMPARA_ODBC_ESTRUCTURA_LAXA));
    b.remarks[0] = 's';
    EXPECT_EQ(1, ComparaTaulaODBC(a, &b, 0));
    AlliberaTaulaODBC(a);
    free(a);
    // This table lives on the stack: its contents are released, but the structure is not freed as
    // the one from NovaTaulaODBC is.
    AlliberaTaulaODBC(&b);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(CopiesODBC, TheReportNamesTheFieldAndTheReason)
{
    TAULA_ODBC *a = NovaTaulaODBC("SELECT * FROM t",
                                  {{"a", SQL_INTEGER, 11}, {"b", SQL_VARCHAR, 20}, {"c", SQL_VARCHAR, 30}});
    TAULA_ODBC *b = NovaTaulaODBC("SELECT * FROM u",
                                  {{"a", SQL_INTEGER, 11}, {"b", SQL_VARCHAR, 20}, {"c", SQL_VARCHAR, 31}});
    // The remarks differ as well, so the structure flag is needed to get as far as the fields.
    // There only the third differs, 30 against 31 in Display_Size, reported as field 2 because the
    // index counts from 0.
    EXPECT_EQ(1, ComparaTaulaODBC(a, b, COMPARA_ODBC_ESTRUCTURA | COMPARA_ODBC_INFORMA));
    // The boxes come from the inside out: first the field's reason, then the table's with both
    // remarks and the index.
    EXPECT_EQ(
        (std::vector<std::string>{"Different Display_Size",
                                  "Comparing\n\tSELECT * FROM t\nand\n\tSELECT * FROM u\n\n-> Different "
                                  "field (2)"}),
        Caixes());
    KxGravadoraBuida();
    EXPECT_EQ(1, ComparaTaulaODBC(a, nullptr, COMPARA_ODBC_INFORMA));
    EXPECT_EQ((std::vector<std::string>{"Comparing\n\tSELECT * FROM t\nand\n\tNULL\n\n-> Null pointer"}),
              Caixes());
    KxGravadoraBuida();
    // Without the structure flag the remark is found first and ends the comparison, so the field
    // that also differs gets no box.
    EXPECT_EQ(1, ComparaTaulaODBC(a, b, COMPARA_ODBC_INFORMA));
    EXPECT_EQ((std::vector<std::string>{
                  "Comparing\n\tSELECT * FROM t\nand\n\tSELECT * FROM u\n\n-> Different remark"}),
              Caixes());

    // A field that differs only in its SQL type differs without a word.
    KxGravadoraBuida();
    CAMP_ODBC x;
    ASSERT_EQ(0, CopiaCampODBC(&x, &a->Camp[1]));
    x.TipusDadaSQL = SQL_CHAR;
    EXPECT_EQ(1, ComparaCampODBC(&a->Camp[1], &x, COMPARA_ODBC_INFORMA));
    EXPECT_TRUE(Caixes().empty());
    // The SQL type is put back so that the original type is the one difference left: null in the
    // table's field, a text in the copy.
    x.TipusDadaSQL = a->Camp[1].TipusDadaSQL;
    x.TipusOriginal = strdup("VARCHAR");
    EXPECT_EQ(1, ComparaCampODBC(&a->Camp[1], &x, COMPARA_ODBC_INFORMA));
    EXPECT_EQ((std::vector<std::string>{"Null original type pointer"}), Caixes());
    AlliberaCampODBC(&x);
    for (TAULA_ODBC *t : {a, b})
    {
        AlliberaTaulaODBC(t);
        free(t);
    }
}

// A field of a result with associated tables: the copy gets its own tables, the comparison goes
// down into them, and releasing either leaves the other whole.
TEST_F(CopiesODBC, AssociatedTablesOfAFieldAreCopiedComparedAndReleased)
{
    TAULA_ODBC *a = NovaTaulaODBC("SELECT * FROM t", {{"codi", SQL_INTEGER, 11}});
    CAMP_ODBC &camp = a->Camp[0];
    camp.visible = 3;
    camp.NTaulesAssociades = 2;
    // The array must have as many elements as NTaulesAssociades says. It belongs to the field from
    // here on and is released with the table.
    camp.TaulaAssociada = static_cast<TAULA_BD *>(calloc(2, sizeof(TAULA_BD)));
    // The associated table takes over the object it is given; the test never releases that object
    // by itself.
    InicialitzaTaulaBD(&camp.TaulaAssociada[0], TAULA_BD_DBF, NovaBDXP({{"CODI", 'N', 5, 0}}), RELACIO_N_1);
    camp.TaulaAssociada[0].NomRel = strdup("c:\\dades\\codisT.rel");
    InicialitzaTaulaBD(&camp.TaulaAssociada[1], TAULA_BD_ODBC,
                       NovaBDODBC(NovaTaulaODBC("SELECT * FROM noms", {{"nom", SQL_VARCHAR, 40}})),
                       RELACIO_1_1);
    camp.descripcio.text[1] = strdup("Codi");

    TAULA_ODBC b;
    ASSERT_EQ(0, CopiaTaulaODBC(&b, a));
    ASSERT_EQ(2u, b.Camp[0].NTaulesAssociades);
    // Separate arrays would not be enough: the database objects that the elements point to must be
    // separate too, or both releases would free them.
    EXPECT_NE(camp.TaulaAssociada, b.Camp[0].TaulaAssociada);
    EXPECT_NE(camp.TaulaAssociada[0].taula, b.Camp[0].TaulaAssociada[0].taula);
    EXPECT_NE(camp.TaulaAssociada[1].taula, b.Camp[0].TaulaAssociada[1].taula);
    EXPECT_STREQ("c:\\dades\\codisT.rel", b.Camp[0].TaulaAssociada[0].NomRel);
    EXPECT_EQ(0, ComparaTaulaODBC(a, &b, COMPARA_ODBC_INFORMA));

    // Position 10 is the "o" of "codisT", so the copy now says "cXdisT.rel" while the source keeps
    // its name.
    b.Camp[0].TaulaAssociada[0].NomRel[10] = 'X';
    EXPECT_EQ(1, ComparaTaulaODBC(a, &b, COMPARA_ODBC_INFORMA));
    ASSERT_EQ(2u, Caixes().size());
    EXPECT_EQ("Different REL name", Caixes()[0]);
    EXPECT_NE(std::string::npos, Caixes()[1].find("-> Different field (0)"));
    // Under the structure flag the name of an associated REL file does not count.
    EXPECT_EQ(0, ComparaTaulaODBC(a, &b, COMPARA_ODBC_ESTRUCTURA));

    AlliberaTaulaODBC(&b);
    // The reference still leads into the source, whose name must have neither the X nor been
    // freed. The field count then goes through the second associated object to show that it is
    // alive.
    EXPECT_STREQ("c:\\dades\\codisT.rel", camp.TaulaAssociada[0].NomRel);
    EXPECT_EQ(1u, DonaNCampsBD(&camp.TaulaAssociada[1]));
    AlliberaTaulaODBC(a);
    free(a);
}

TEST_F(CopiesODBC, DriversAndQueryRecords)
{
    DRIVER_ODBC d;
    memset(&d, 0, sizeof d);
    d.Descripcio = strdup("SQLite3");
    d.FileExtns = strdup("*.db");
    DRIVER_ODBC c;
    ASSERT_EQ(0, CopiaDriverODBC(&c, &d));
    EXPECT_NE(d.Descripcio, c.Descripcio);
    EXPECT_EQ(0, ComparaDriverODBC(&d, &c));
    // A missing text differs from a present one, and further down "*.DB" differs from "*.db": the
    // comparison respects case.
    free(c.FileExtns);
    c.FileExtns = nullptr;
    EXPECT_EQ(1, ComparaDriverODBC(&d, &c));
    c.FileExtns = strdup("*.DB");
    EXPECT_EQ(1, ComparaDriverODBC(&d, &c));
    AlliberaDriverODBC(&c);
    AlliberaDriverODBC(&d);

    // Rows, row status and the table of origin stay with the live query.
    CONSULTA_SQL q;
    memset(&q, 0, sizeof q);
    q.taula_odbc = NovaTaulaODBC("SELECT * FROM t", {{"a", SQL_INTEGER, 11}});
    q.fila = static_cast<char **>(malloc(sizeof(char *)));
    q.fila[0] = static_cast<char *>(calloc(16, 1));
    q.NFilesLlegides = 1;
    q.BytesTextFila = 12;
    q.EstatFila = static_cast<uint16_t *>(calloc(1, sizeof(uint16_t)));
    TAULA_ODBC origen;
    memset(&origen, 0, sizeof origen);
    // The table of origin is on the stack here, so releasing the query must leave it alone;
    // freeing it would be an error.
    q.taula_odbc_ori = &origen;
    CONSULTA_SQL r;
    ASSERT_EQ(0, CopiaConsultaODBC(&r, &q));
    EXPECT_EQ(nullptr, r.fila);
    EXPECT_EQ(nullptr, r.EstatFila);
    EXPECT_EQ(nullptr, r.taula_odbc_ori);
    EXPECT_EQ(0u, r.NFilesLlegides);
    ASSERT_NE(nullptr, r.taula_odbc);
    // Equal although one side has a row read and the other none: fetched data does not count.
    EXPECT_EQ(0, ComparaConsultaODBC(&q, &r, 0));
    AlliberaConsultaODBC(&r);
    // The released record is compared once more, so the release has to leave its pointers null and
    // not dangling. A query with a table then differs from one without.
    EXPECT_EQ(1, ComparaConsultaODBC(&q, &r, 0));
    AlliberaConsultaODBC(&q);
    EXPECT_TRUE(Caixes().empty());
}
} // namespace
} // namespace kxodbc
