// The DBF-or-ODBC wrappers: the refusals for ODBC, the dispatch by kind letter on real DBF
// files, and the GeoTopo types.
#include "dbf/dbf_open.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "odbc/table_kind_wrappers.h"
#include "odbc/field_enumeration.h"
#include "helpers/odbc_fixture.h"
#include "odbc_tables_fixture.h"

namespace kxodbc
{
namespace
{
// Checks that calls given a kind letter, or a handle carrying one, end in the DBF or the ODBC
// branch. Each test builds its tables in memory or in the test's folder, sends them through the
// wrappers, and compares return values, resulting state and, in some cases, the message boxes
// recorded by the fixture. Tables put into a handle are released through that handle, while loose
// DBF tables and fields are released on their own.
class Embolcalls : public OdbcTest
{
  protected:
    // Builds the expected box text: the general "not implemented" message, then the routine's name
    // in parentheses.
    std::string Refus(const char *rutina)
    {
        return Msg(msg_general::Encara_no_implementat) + " (" + rutina + ")";
    }
};

TEST_F(Embolcalls, OperationsOnFilesRefuseODBC)
{
    // Filled beforehand so that the check after the refusal can tell an untouched buffer from an
    // overwritten one.
    char desti[MIDA_CAMI] = "sense canvis";
    EXPECT_EQ(0, Desa_Nom_DBF_o_TaulaODBC(desti, "c:\\x.dbf", TAULA_BD_ODBC));
    EXPECT_STREQ("sense canvis", desti);
    TAULA_BD odbc{};
    odbc.tipus = TAULA_BD_ODBC;
    EXPECT_EQ(0, Llegeix_Capcalera_BDXP_O_BDODBC(&odbc, "c:\\x.dbf"));
    EXPECT_EQ(nullptr, odbc.taula);
    EXPECT_EQ(0, CreaTaula_BDXP_O_BDODBC(&odbc, nullptr));
    EXPECT_EQ(0, AfegeixCampsTaula_BDXP_O_BDODBC(nullptr, TAULA_BD_ODBC, 2));
    CAMP_BD_XP camp{};
    EXPECT_EQ(0, Crea_Camp_BDXP_O_BDODBC("c:\\x.dbf", &camp, TAULA_BD_ODBC));
    // The whole list is compared, so the refusals must come in call order, one box per call, with
    // no extra box.
    EXPECT_EQ((std::vector<std::string>{Refus("Desa_Nom_DBF_o_TaulaODBC() for ODBC"),
                                        Refus("Llegeix_Capcalera_BDXP_O_BDODBC() for ODBC"),
                                        Refus("CreaTaula_BDXP_O_BDODBC() for ODBC"),
                                        Refus("CreaTaula_BDXP_O_BDODBC() for ODBC"),
                                        Refus("Crea_Camp_BDXP_O_BDODBC() for ODBC")}),
              Caixes());

    // Starts a fresh record, so the last check sees only the boxes of the DBF calls.
    KxGravadoraBuida();
    EXPECT_EQ(1, Desa_Nom_DBF_o_TaulaODBC(desti, "c:\\x.dbf", TAULA_BD_DBF));
    EXPECT_STREQ("c:\\x.dbf", desti);
    // A null table of the DBF kind also gives 0, but with the internal error message instead of
    // the ODBC refusal.
    EXPECT_EQ(0, AfegeixCampsTaula_BDXP_O_BDODBC(nullptr, TAULA_BD_DBF, 2));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Error_intern_programa_avortara)}, Caixes());
}

TEST_F(Embolcalls, FilesThroughTheDBFLayer)
{
    // A new table, then a field added after its last one, then read back.
    BASE_DADES_XP *d = NovaBDXP({{"CODI", 'N', 5, 0}});
    fs::path p = dir / "nova.dbf";
    strcpy(d->NomFitxer, W(p).c_str());
    strcpy(d->ModeLectura, "wb");
    TAULA_BD dbf{};
    dbf.tipus = TAULA_BD_DBF;
    EXPECT_EQ(1, CreaTaula_BDXP_O_BDODBC(&dbf, d));
    // The file is closed before the next step, which reaches it again by its path and not through
    // this description.
    TancaFitxerBDXP(d, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    AlliberaBDXP(d);
    CAMP_BD_XP nou{};
    InicialitzaCampBDXP(&nou);
    ASSERT_EQ(1, AssignaCampBDXP(&nou, "NOM", "Nom", 'C', 12, 0, 1));
    EXPECT_EQ(1, Crea_Camp_BDXP_O_BDODBC(W(p).c_str(), &nou, TAULA_BD_DBF));
    TAULA_BD h{};
    ASSERT_EQ(1, Llegeix_Capcalera_BDXP_O_BDODBC(&h, W(p).c_str()));
    // The header was read with the kind still zero; the calls below take their branch from this
    // field, so it must be set first.
    h.tipus = TAULA_BD_DBF;
    ASSERT_EQ(2u, DonaNCampsBD(&h));
    EXPECT_STREQ("NOM", DonaNomCampBD(&h, 1, false));
    // Finding "NOM" by "nom" shows that the search ignores case; an absent name gives -1.
    EXPECT_EQ(1, DonaIndexCampPerNomTaulaBD(&h, "nom"));
    EXPECT_EQ(-1, DonaIndexCampPerNomTaulaBD(&h, "res"));
    // A DBF record opens with a one-byte deletion mark, so NOM starts at 1 + 5 (the width of CODI)
    // = 6.
    EXPECT_EQ(6u, DonaDesplacamentCampBD(&h, 1));
    EXPECT_EQ(6u, DonaDesplacamentCampTaula(h.taula, 1, TAULA_BD_DBF));
    EXPECT_EQ(h.taula, DonaTaulaDescripcioBD(h.taula, TAULA_BD_DBF));
    EXPECT_EQ('C', DonaTipusCampDescriptor(DonaPunterCampBD(&h, 1), TAULA_BD_DBF));
    AlliberaTaulaBD(&h);

    // A field added to a file that does not exist goes first: the table is created with it.
    fs::path q = dir / "cap.dbf";
    // The same field description serves a second time, which is why it is released only after this
    // table is checked.
    EXPECT_EQ(1, Crea_Camp_BDXP_O_BDODBC(W(q).c_str(), &nou, TAULA_BD_DBF));
    BASE_DADES_XP *c = ObreDBF(W(q).c_str(), 0);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(1u, c->ncamps);
    AlliberaBDXP(c);
    AlliberaCampBDXP(&nou);

    TAULA_BD x{};
    EXPECT_EQ(0, Llegeix_Capcalera_BDXP_O_BDODBC(&x, W(dir / "no_hi_es.dbf").c_str()));
    EXPECT_EQ(nullptr, x.taula);

    BASE_DADES_XP *e = NovaBDXP({{"A", 'N', 5, 0}});
    // One existing field plus the two asked for makes three.
    EXPECT_EQ(1, AfegeixCampsTaula_BDXP_O_BDODBC(e, TAULA_BD_DBF, 2));
    EXPECT_EQ(3u, e->ncamps);
    AlliberaBDXP(e);
}

TEST_F(Embolcalls, DispatchByKindLetterOnODBCDescriptions)
{
    TAULA_ODBC *t = NovaTaulaODBC("SELECT * from t", {{"K", SQL_INTEGER, 10}, {"D", SQL_TYPE_DATE, 10}});
    // Set by hand to a value of its own, so the offsets read below must come from this member.
    t->Camp[1].BytesAcumulats = 7;
    TAULA_BD h;
    InicialitzaTaulaBD(&h, TAULA_BD_ODBC, NovaBDODBC(t), 0);
    EXPECT_EQ(1, DonaIndexCampPerNomTaulaBD(&h, "d"));
    EXPECT_EQ(7u, DonaDesplacamentCampBD(&h, 1));
    EXPECT_EQ(7u, DonaDesplacamentCampTaula(h.taula, 1, TAULA_BD_ODBC));
    EXPECT_EQ('D', DonaTipusCampDescriptor(&t->Camp[1], TAULA_BD_ODBC));
    // For ODBC the description is reached from the query entry, whereas for DBF the table pointer
    // itself comes back.
    EXPECT_EQ(t, DonaTaulaDescripcioBD(&static_cast<BD_ODBC *>(h.taula)->ConsultaSQL[0], TAULA_BD_ODBC));

    void *camp = nullptr;
    ASSERT_EQ(1, CreaCampBD(&camp, TAULA_BD_ODBC));
    // The name is a heap copy whose release is left to AlliberaCampBD.
    static_cast<CAMP_ODBC *>(camp)->nom = strdup("nou");
    AlliberaCampBD(camp, TAULA_BD_ODBC);
    ASSERT_EQ(1, CreaCampBD(&camp, TAULA_BD_DBF));
    EXPECT_EQ(0, static_cast<CAMP_BD_XP *>(camp)->NomCamp[0]);
    AlliberaCampBD(camp, TAULA_BD_DBF);
    AlliberaCampBD(nullptr, TAULA_BD_DBF);

    char data[16] = "19950321";
    // Year, month and day without separators become day-month-year.
    EXPECT_STREQ("21-03-1995", FormataDataBD(TAULA_BD_DBF, data, 0));
    AlliberaTaulaBD(&h);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(Embolcalls, GeoTopoTypes)
{
    BASE_DADES_XP *bd = NovaBDXP({{"A", 'N', 5, 0}, {"_B", 'N', 5, 0}, {"C", 'N', 5, 0}});
    bd->IdEntitat = 2;
    TAULA_BD h;
    InicialitzaTaulaBD(&h, TAULA_BD_DBF, bd, 0);
    // Index -1 is accepted but marks no field, as the search that follows shows.
    EXPECT_EQ(1, AssignaTipusGeoTopoCamp(bd, -1, 4, TAULA_BD_DBF));
    EXPECT_EQ(-1, CercaCampPerTipusGeoTopo(4, nullptr, &h));
    AssignaTipusGeoTopoCamp(bd, 1, 4, TAULA_BD_DBF);
    AssignaTipusGeoTopoCamp(bd, 2, 4, TAULA_BD_DBF);
    // Fields 1 and 2 both carry type 4; the lower index wins.
    EXPECT_EQ(1, CercaCampPerTipusGeoTopo(4, nullptr, &h));
    EXPECT_EQ(4, DonaTipusGeoTopoDescriptor(&bd->Camp[2], TAULA_BD_DBF));
    EXPECT_EQ(4, DonaTipusGeoTopoCampTaula(bd, 1, TAULA_BD_DBF));
    EXPECT_EQ(1, EsCampTipusGeoTopoBD(nullptr, &h, 1));
    EXPECT_EQ(0, EsCampTipusGeoTopoBD(nullptr, &h, 0));
    // The first field of that type is "_B", which is not shown.
    EXPECT_EQ(0, EsCampTipusGeoTopoVisibleBD(4, nullptr, &h));
    EXPECT_EQ(0, EsCampTipusGeoTopoVisibleBD(7, nullptr, &h));
    EXPECT_EQ(1, EsCampIdEntitatBD(nullptr, &h, 2));
    EXPECT_EQ(0, EsCampIdEntitatBD(nullptr, &h, 1));

    // A DBF table given is searched instead of the handle.
    BASE_DADES_XP *altra = NovaBDXP({{"X", 'N', 5, 0}, {"Y", 'N', 5, 0}});
    // Differs from the handle's table, where it is 2, so a match on field 0 below can only come
    // from this table.
    altra->IdEntitat = 0;
    AssignaTipusGeoTopoCamp(altra, 1, 4, TAULA_BD_DBF);
    EXPECT_EQ(1, CercaCampPerTipusGeoTopo(4, altra, &h));
    // Field 1 here is "Y", which is shown, while field 1 of the handle's table is "_B"; the result
    // 1 proves which table was searched.
    EXPECT_EQ(1, EsCampTipusGeoTopoVisibleBD(4, altra, &h));
    EXPECT_EQ(1, EsCampIdEntitatBD(altra, &h, 0));

    TAULA_ODBC *t = NovaTaulaODBC("SELECT * from t", {{"K", SQL_INTEGER, 10}, {"G", SQL_INTEGER, 10}});
    TAULA_BD o;
    InicialitzaTaulaBD(&o, TAULA_BD_ODBC, NovaBDODBC(t), 0);
    // The type is set on the table description itself, yet the lookups below start from the handle
    // or its BD_ODBC and must still find it.
    AssignaTipusGeoTopoCamp(t, 1, 9, TAULA_BD_ODBC);
    EXPECT_EQ(1, CercaCampPerTipusGeoTopo(9, nullptr, &o));
    EXPECT_EQ(9, DonaTipusGeoTopoCampTaula(o.taula, 1, TAULA_BD_ODBC));
    EXPECT_EQ(1, EsCampTipusGeoTopoVisibleBD(9, nullptr, &o));
    // No handle holds this table, so it is released directly; bd goes with h.
    AlliberaBDXP(altra);
    AlliberaTaulaBD(&o);
    AlliberaTaulaBD(&h);
    EXPECT_TRUE(Caixes().empty());
}
} // namespace
} // namespace kxodbc
