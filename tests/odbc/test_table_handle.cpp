// The table handle: its accessors by kind, the kinds it does not serve, copies of arrays of
// handles, the comparison and its texts, trees of associated tables with their data files, and
// the REL4 lists of DBF fields copied, compared and released through the handle.
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "messages/general.h"
#include "odbc/associated_tables.h"
#include "odbc/band_set_operations.h"
#include "odbc/table_handle.h"
#include "helpers/fixed_clock.h"
#include "helpers/odbc_fixture.h"
#include "odbc_tables_fixture.h"

#include <functional>

namespace kxodbc
{
namespace
{
// A kind that no accessor serves.
constexpr uint8_t kTipusNoServit = 9;
// The tests build their handles by hand on the stack: InicialitzaTaulaBD ties a handle to a table,
// and AlliberaTaulaBD later releases both what the handle holds and the table. The boxes an
// accessor raises are recorded and read with Caixes, so a test calls KxGravadoraBuida before a
// step whose boxes it counts from zero.
class TaulaBD : public OdbcTest
{
  protected:
    // The box of an accessor given a kind it does not serve.
    static bool EsErrorIntern(const std::string &text)
    {
        // The line number in the box moves with every edit of the module, so only the fixed start
        // and the module name are compared.
        return text.rfind("Unexpected error in line ", 0) == 0 &&
               text.find("module 'odbc_dbf'") != std::string::npos;
    }

    // A DBF file of two fields and no records written by the table engine.
    fs::path CreaDBF(const char *nom)
    {
        fs::path p = dir / nom;
        BASE_DADES_XP *bd = NovaBDXP({{"CODI", 'N', 5, 0}, {"NOM", 'C', 20, 0}});
        EXPECT_EQ(1, CreaNouFitxerDBF(bd, W(p).c_str(), 0));
        // The file is closed and its description released before the path is returned, so each
        // test opens the file afresh from disk.
        TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        AlliberaBDXP(bd);
        return p;
    }

    // Field 0 of the handle's table becomes a REL4 field with `n` associated tables.
    static void PosaLlistaREL4(CAMP_BD_XP *camp, uint32_t n, const std::function<void(TAULA_BD *)> &omple)
    {
        // The field must have no list yet, since the pointer is overwritten without releasing what
        // it held. From here the array and its tables belong to the field and go when the field or
        // its table is released.
        camp->visible = CAMP_DBF_LINK_REL4;
        camp->NTaulesAssociades = n;
        // Zeroed memory, so each handle reaches omple with null pointers and not with garbage.
        camp->TaulaAssociada = static_cast<TAULA_BD *>(calloc(n, sizeof(TAULA_BD)));
        for (uint32_t j = 0; j < n; j++)
            omple(&camp->TaulaAssociada[j]);
    }
};

TEST_F(TaulaBD, DBFAccessors)
{
    BASE_DADES_XP *bd = NovaBDXP({{"CODI", 'N', 5, 0}, {"NOM", 'C', 20, 0}, {"ALT", 'N', 8, 2}});
    bd->nregistres = 12;
    bd->CampRelacional = 1;
    bd->IdGrafic = 0;
    strcpy(bd->Camp[2].descripcio[2], "Height");
    strcpy(bd->Camp[2].unitats, "m");
    bd->Camp[2].MostrarUnitats = 1;
    TAULA_BD t;
    InicialitzaTaulaBD(&t, TAULA_BD_DBF, bd, RELACIO_1_N);

    EXPECT_EQ(3u, DonaNCampsBD(&t));
    EXPECT_EQ(12u, DonaNRegistresBD(&t));
    // A DBF record begins with the one-byte deletion mark, so its length is 34, while the sum of
    // the field widths just below is 33.
    EXPECT_EQ(1u + 5 + 20 + 8, DonaLongitudRegistreBD(&t));
    EXPECT_EQ(33u, DonaSumaAmpladesCampsBD(&t));
    EXPECT_EQ(1u, DonaCampRelacionalBD(&t));
    EXPECT_EQ(0u, DonaCampIdGraficBD(&t));
    EXPECT_EQ(bd, DonaBDXPDeTaulaBD(&t));
    EXPECT_STREQ("NOM", DonaNomCampBD(&t, 1, false));
    EXPECT_EQ('N', DonaTipusCampBD(&t, 0, 2));
    EXPECT_EQ(8u, DonaAmpladaCampBD(&t, 2));
    EXPECT_EQ(20u, DonaAmpladaMaximaCampsBD(&t));
    EXPECT_EQ(2, DonaDecimalsCampBD(&t, 2));
    EXPECT_EQ(3, DonaTractamentVariableEfectiuCampBD(&t, 0, 2));
    EXPECT_EQ(1, DonaTractamentVariableEfectiuCampBD(&t, 0, 1));
    // An index outside the fields names none: an off-by-one never reaches field 0.
    EXPECT_EQ(&bd->Camp[2], DonaPunterCampBD(&t, 2));
    EXPECT_EQ(nullptr, DonaPunterCampBD(&t, 3));
    EXPECT_EQ(nullptr, DonaPunterCampBD(&t, 0xFFFFFFFFu));
    // A DBF field has no original type to tell; the answer is an empty string and not a null
    // pointer, so callers can use it without a check.
    EXPECT_STREQ("", DonaTipusOriginalCampBD(&t, 0));
    EXPECT_STREQ("c:\\dades\\t.dbf", DonaNomFontDadesBD(&t));
    EXPECT_STREQ("t.dbf", DonaNomOrigenTaulaBD(&t));
    char text[64];
    EXPECT_STREQ("c:\\dades\\t.dbf", DonaTextTaulaBD(&t, text, sizeof text));
    EXPECT_STREQ("c:\\dades\\t.dbf", DonaNomTaulaOrigenCampBD(&t, 0));
    strcpy(bd->Camp[0].TaulaOrigen, "c:\\altres\\u.dbf");
    // With this option the field's own TaulaOrigen is given in place of the source of the whole
    // table, which was the answer a few lines above.
    t.opcions = OPCIO_TAULA_BD_CAMPS_AMB_ORIGEN;
    EXPECT_STREQ("c:\\altres\\u.dbf", DonaNomTaulaOrigenCampBD(&t, 0));

    // Descriptions with units: shown units that are known, and never through a link field.
    EXPECT_STREQ("Height (m)", DonaDescripcioIUnitatsCampBD(&t, MAX_TIPUS_NUMERADOR_CAMP_DBF, 2, false, 2));
    // The last argument is the index into descripcio. Only entry 2 was filled, so entry 0 falls
    // back to the field name, and the strict accessor on the next line gives the empty text
    // instead.
    EXPECT_STREQ("ALT (m)", DonaDescripcioIUnitatsCampBD(&t, MAX_TIPUS_NUMERADOR_CAMP_DBF, 2, false, 0));
    EXPECT_STREQ("", DonaDescripcioEstrictaCampBD(&t, MAX_TIPUS_NUMERADOR_CAMP_DBF, 2, false, 0));
    EXPECT_STREQ("", DonaDescripcioIUnitatsCampBD(&t, 0, 2, false, 2));
    // Three cases drop the parenthesis: a unit of "?", an empty unit, and a known unit whose
    // MostrarUnitats is 0. The unit is set back to "m" before the third, so that the flag alone
    // decides it.
    strcpy(bd->Camp[2].unitats, "?");
    EXPECT_STREQ("Height", DonaDescripcioIUnitatsCampBD(&t, MAX_TIPUS_NUMERADOR_CAMP_DBF, 2, false, 2));
    bd->Camp[2].unitats[0] = '\0';
    EXPECT_STREQ("Height", DonaDescripcioIUnitatsCampBD(&t, MAX_TIPUS_NUMERADOR_CAMP_DBF, 2, false, 2));
    strcpy(bd->Camp[2].unitats, "m");
    bd->Camp[2].MostrarUnitats = 0;
    EXPECT_STREQ("Height", DonaDescripcioIUnitatsCampBD(&t, MAX_TIPUS_NUMERADOR_CAMP_DBF, 2, false, 2));

    // The hyperlink description field keeps the whole index.
    EXPECT_EQ(1, AssignaCampDescHipervincleCampBD(&t, 1, -1));
    EXPECT_EQ(-1, DonaCampDescHipervincleCampBD(&t, 1));
    // 300 does not fit in eight bits: an index narrowed to a byte would come back as 44 (300 -
    // 256).
    EXPECT_EQ(1, AssignaCampDescHipervincleCampBD(&t, 1, 300));
    EXPECT_EQ(300, DonaCampDescHipervincleCampBD(&t, 1));
    // The table has three fields, so index 7 is refused with 0 and nothing is assigned.
    EXPECT_EQ(0, AssignaCampDescHipervincleCampBD(&t, 7, 1));

    BASE_DADES_XP *sortida_bd = nullptr;
    // A value that is not null, so that finding nullptr afterwards proves the call wrote to the
    // output that does not apply to a DBF table.
    BD_ODBC *sortida_odbc = reinterpret_cast<BD_ODBC *>(1);
    EXPECT_EQ(1, DonaBDXP_O_BDODBC(&t, &sortida_bd, &sortida_odbc));
    EXPECT_EQ(bd, sortida_bd);
    EXPECT_EQ(nullptr, sortida_odbc);
    EXPECT_TRUE(Caixes().empty());
    // Releasing puts the kind and the relation back to empty but leaves opcions as it was, so a
    // handle that is used again keeps its old options unless they are set.
    AlliberaTaulaBD(&t);
    EXPECT_EQ(TAULA_BD_BUIDA, t.tipus);
    EXPECT_EQ(0, t.TipusRelacio);
    EXPECT_EQ(OPCIO_TAULA_BD_CAMPS_AMB_ORIGEN, t.opcions);
}

// One query with three columns stands behind the handle. The accessors go through the BD_ODBC to
// its first query, and the test changes that query between calls to show which values are read
// anew and which are kept.
TEST_F(TaulaBD, ODBCAccessorsReadTheFirstQuery)
{
    TAULA_ODBC *r =
        NovaTaulaODBC("SELECT codi, nom FROM \"carrers\"",
                      {{"codi", SQL_INTEGER, 11}, {"nom", SQL_VARCHAR, 40}, {"foto", SQL_LONGVARBINARY, 0}});
    r->Camp[0].AmpladaReal = 4;
    // 0x103 is 259, and the accessor gives 3, its low byte.
    r->Camp[1].Escala = 0x103;
    // A heap copy, because the field owns this text and it is freed with the table.
    r->Camp[1].TipusOriginal = strdup("VARCHAR");
    r->nregistres = 9;
    BD_ODBC *bd = NovaBDODBC(r);
    TAULA_BD t;
    InicialitzaTaulaBD(&t, TAULA_BD_ODBC, bd, 0);
    t.NomRel = strdup("c:\\dades\\carrersT.rel");

    EXPECT_EQ(3u, DonaNCampsBD(&t));
    EXPECT_EQ(9u, DonaNRegistresBD(&t));
    // For an ODBC handle this is the table of the first query, not the BD_ODBC that the handle
    // points to.
    EXPECT_EQ(r, DonaBDXPDeTaulaBD(&t));
    EXPECT_EQ('N', DonaTipusCampBD(&t, 0, 0));
    EXPECT_EQ('-', DonaTipusCampBD(&t, 0, 2));
    EXPECT_EQ(4u, DonaAmpladaCampBD(&t, 0)); // the real width once rows were fetched
    EXPECT_EQ(40u, DonaAmpladaCampBD(&t, 1));
    EXPECT_EQ(3, DonaDecimalsCampBD(&t, 1));
    EXPECT_STREQ("VARCHAR", DonaTipusOriginalCampBD(&t, 1));
    // The last argument is a minimum: "VARCHAR" has 7 letters, so a minimum of 3 gives 7 and a
    // minimum of 9 gives 9.
    EXPECT_EQ(7u, DonaLongitudMaximaTipusOriginalBD(&t, 3));
    EXPECT_EQ(9u, DonaLongitudMaximaTipusOriginalBD(&t, 9));
    EXPECT_STREQ("", DonaNomCampBD(&t, 5, false));
    EXPECT_EQ(0x58, DonaJocCaracBD(&t));
    EXPECT_STREQ("SELECT codi, nom FROM \"carrers\"", DonaSQLBDODBC(&t));

    // The record length is the sum of the widths, worked out once and kept.
    EXPECT_EQ(44u, DonaLongitudRegistreBD(&t));
    EXPECT_EQ(44u, r->BytesPerRegistre);
    // The kept 44 is 4 (real width) + 40 + 0. With this change a new sum would give 54, so the
    // unchanged answer shows that BytesPerRegistre is read back. Code that alters a width after
    // the first call must not expect the length to follow.
    r->Camp[1].Display_Size = 50;
    EXPECT_EQ(44u, DonaLongitudRegistreBD(&t));

    // Without an origin table the query text takes the place of the table name, after the name of
    // the DSN file without its folder.
    EXPECT_STREQ("font.dsn, SELECT codi, nom FROM \"carrers\"", DonaNomOrigenTaulaBD(&t));
    TAULA_ODBC origen;
    memset(&origen, 0, sizeof origen);
    origen.taula = const_cast<char *>("carrers");
    bd->ConsultaSQL[0].taula_odbc_ori = &origen;
    EXPECT_STREQ("font.dsn, carrers", DonaNomOrigenTaulaBD(&t));
    EXPECT_STREQ("carrers", DonaNomTaulaBD(&t));
    char text[40];
    EXPECT_STREQ("c:\\dades\\carrersT.rel (carrers)", DonaTextTaulaBD(&t, text, sizeof text));
    // Room for 11 characters and the terminator: the text is cut to fit and still ends in a null.
    char curt[12];
    EXPECT_STREQ("c:\\dades\\ca", DonaTextTaulaBD(&t, curt, sizeof curt));
    EXPECT_STREQ("c:\\dades\\font.dsn", DonaNomFontDadesBD(&t));
    // The origin table lives on this function's stack and its name is a literal, so it is detached
    // before the handle is released.
    bd->ConsultaSQL[0].taula_odbc_ori = nullptr;
    EXPECT_TRUE(Caixes().empty());

    // Direct file access is for DBF tables only.
    EXPECT_EQ(nullptr, DonaFitxerTaulaBD(&t));
    EXPECT_EQ(0u, DonaLongitudCapcaleraBD(&t));
    std::string guarda = "Direct file access not allowed for ODBC. Please contact technical support.";
    EXPECT_EQ((std::vector<std::string>{guarda, guarda}), Caixes());

    // The origin of a source of two connections cannot be told.
    KxGravadoraBuida();
    // Only the count changes, no second connection is made, so it goes back to 1 before the handle
    // is used again.
    bd->Num_Connec = 2;
    EXPECT_STREQ("", DonaNomOrigenTaulaBD(&t));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Encara_no_implementat) +
                                        " --> [Num_Connec!=1 || NConsultesSQL!=1]"}),
              Caixes());
    bd->Num_Connec = 1;
    KxGravadoraBuida();
    // A source without a DSN file name still gives a text, with nothing before the comma, but a
    // box is raised as well.
    bd->Connexio[0].szNomFitxerDSN[0] = '\0';
    EXPECT_STREQ(", SELECT codi, nom FROM \"carrers\"", DonaNomOrigenTaulaBD(&t));
    EXPECT_EQ(1u, Caixes().size());
    AlliberaTaulaBD(&t);
}

// Two ways of having no table are told apart: an empty or null handle counts as zero without a
// word in the accessors that count, while a kind that is not served is mostly an internal error.
TEST_F(TaulaBD, EmptyHandlesAndKindsNotServed)
{
    TAULA_BD buida;
    InicialitzaTaulaBD(&buida, TAULA_BD_BUIDA, nullptr, 0);
    EXPECT_EQ(0u, DonaNCampsBD(&buida));
    EXPECT_EQ(0u, DonaNRegistresBD(&buida));
    EXPECT_STREQ("", DonaNomOrigenTaulaBD(&buida));
    EXPECT_EQ(0u, DonaNTaulesBD(&buida));
    EXPECT_EQ(0u, DonaNCampsBD(nullptr));
    EXPECT_TRUE(Caixes().empty());
    // The relational field is different from the counts above: asking an empty handle for it is
    // reported, though the value is still 0.
    EXPECT_EQ(0u, DonaCampRelacionalBD(&buida));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_TRUE(EsErrorIntern(Caixes()[0])) << Caixes()[0];

    // A kind the accessors do not serve: the internal error and the neutral value, and no copy.
    KxGravadoraBuida();
    // The address of a plain int stands in for a table. It must never be read as one, so the
    // accessors have to look at the kind before they touch the pointer.
    int qualsevol = 0;
    TAULA_BD bandes;
    InicialitzaTaulaBD(&bandes, kTipusNoServit, &qualsevol, 0);
    EXPECT_EQ(0u, DonaNCampsBD(&bandes));
    EXPECT_EQ('C', DonaTipusCampBD(&bandes, 0, 0));
    EXPECT_STREQ("", DonaNomCampBD(&bandes, 0, false));
    EXPECT_EQ(nullptr, DonaTaulaAssociadaCampBD(&bandes, 0, 0));
    EXPECT_EQ(-1, DonaCampDescHipervincleCampBD(&bandes, 0));
    EXPECT_EQ(nullptr, DonaBDXPDeTaulaBD(&bandes));
    // Six calls but five boxes: not every accessor reports a kind it does not serve, even when it
    // gives the neutral value.
    EXPECT_EQ(5u, Caixes().size());
    for (const std::string &c : Caixes())
        EXPECT_TRUE(EsErrorIntern(c)) << c;
    KxGravadoraBuida();
    // What other kinds give without a word.
    EXPECT_STREQ("", DonaDescripcioEstrictaCampBD(&bandes, MAX_TIPUS_NUMERADOR_CAMP_DBF, 0, false, 0));
    EXPECT_STREQ("", DonaUnitatsCampBD(&bandes, 0));
    EXPECT_EQ(0, DonaMostrarUnitatsCampBD(&bandes, 0));
    EXPECT_EQ(nullptr, DonaSeparadorsCampBD(&bandes, 0));
    EXPECT_EQ(nullptr, DonaPunterNivellJerarquicCampBD(&bandes, 0));
    EXPECT_EQ(0, AssignaCampDescHipervincleCampBD(&bandes, 0, 3));
    // Both calls fail with 1; the second argument decides whether the failure is also said in a
    // box.
    EXPECT_EQ(1, ObreFitxerTaulaBD(&bandes, 0));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(1, ObreFitxerTaulaBD(&bandes, 1));
    EXPECT_EQ((std::vector<std::string>{Msg(msg_general::Encara_no_implementat) + " (ODBC a [PRINCIPAL])"}),
              Caixes());
    KxGravadoraBuida();
    TAULA_BD copia;
    EXPECT_EQ(1, CopiaTaulaBD(&copia, &bandes));
    // A copy that fails leaves a null table in the destination, so the caller can release it like
    // any other handle. The single box counted below comes from the copy, not from the release.
    EXPECT_EQ(nullptr, copia.taula);
    AlliberaTaulaBD(&copia);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_TRUE(EsErrorIntern(Caixes()[0]));
}

// The band sets are the raster library's: without its operations a handle of that kind reports
// each use as an internal error and gives the neutral value, never reading the set.
TEST_F(TaulaBD, BandSetWithoutItsRegisteredOperations)
{
    // The registered operations are shared by the whole program, so they are saved here and put
    // back on the last line. The checks in between are EXPECT and not ASSERT, since an early
    // return would leave the later tests without them.
    const OPERACIONS_CONJUNT_BANDES registrades = DonaOperacionsConjuntBandes();
    RegistraOperacionsConjuntBandes({});
    int qualsevol = 0, altre = 0;
    TAULA_BD a, b;
    InicialitzaTaulaBD(&a, TAULA_BD_BANDES, &qualsevol, 0);
    InicialitzaTaulaBD(&b, TAULA_BD_BANDES, &altre, 0);
    EXPECT_EQ(0u, DonaNCampsBD(&a));
    EXPECT_STREQ("", DonaNomCampBD(&a, 0, false));
    EXPECT_EQ(0, DonaVisibleCampBD(&a, 0));
    EXPECT_STREQ("", DonaNomOrigenTaulaBD(&a));
    EXPECT_EQ(1, ComparaTaulaBD(&a, &b, 0));
    TAULA_BD copia;
    EXPECT_EQ(1, CopiaTaulaBD(&copia, &a));
    EXPECT_EQ(nullptr, copia.taula);
    AlliberaTaulaBD(&copia);
    TAULA_BD nova;
    InicialitzaTaulaBD(&nova, TAULA_BD_BUIDA, nullptr, 0);
    // Adding a raster band as an associated table needs the registered operations too, so it fails
    // with 1 on an otherwise valid empty handle.
    EXPECT_EQ(1, AfegeixTaulaAssociadaCamp(&nova, 0, nullptr, nullptr,
                                           reinterpret_cast<BANDA_RASTER *>(&qualsevol)));
    AlliberaTaulaBD(&a);
    EXPECT_EQ(nullptr, a.taula);
    // One box for each use above, the release of a included. Releasing copia adds none, because it
    // holds no table.
    EXPECT_EQ(8u, Caixes().size());
    for (const std::string &c : Caixes())
        EXPECT_TRUE(c.rfind("Unexpected error in line ", 0) == 0 &&
                    c.find("module 'ConjuntBandes'") != std::string::npos)
            << c;
    RegistraOperacionsConjuntBandes(registrades);
}

TEST_F(TaulaBD, ComparisonTexts)
{
    // Each table is dated as it is made, and a table of another day compares as another table.
    const kxsuport::DataFixa data;
    // Makes a handle with its own one-field table; a null rel or alies leaves that name unset. The
    // handle is returned by value and whoever receives it must release it.
    auto nova = [](const char *rel, const char *alies, uint8_t relacio)
    {
        TAULA_BD t;
        InicialitzaTaulaBD(&t, TAULA_BD_DBF, NovaBDXP({{"CODI", 'N', 5, 0}}), relacio);
        if (rel) t.NomRel = strdup(rel);
        if (alies) t.alies = strdup(alies);
        return t;
    };
    // One comparison against a: the loop releases b after use, and a null text means that no box
    // is expected.
    struct Cas
    {
        TAULA_BD b;
        uint8_t flags;
        int resultat;
        const char *text;
    };
    TAULA_BD a = nova("a.rel", "x", RELACIO_N_1);
    std::vector<Cas> casos;
    // Flag 8 asks for the difference to be said in a box; equal handles raise none.
    casos.push_back({nova("a.rel", "x", RELACIO_N_1), 8, 0, nullptr});
    casos.push_back({nova("a.rel", "y", RELACIO_N_1), 8, 1, "Different alies name"});
    // Flag 1 leaves the alies out: the same pair that differed in the case above is now equal.
    casos.push_back({nova("a.rel", "y", RELACIO_N_1), 1 | 8, 0, nullptr});
    casos.push_back({nova("a.rel", nullptr, RELACIO_N_1), 8, 1, "Null alies name pointer"});
    casos.push_back({nova("b.rel", "x", RELACIO_N_1), 8, 1, "Different REL name"});
    // The relation still counts under flag 1, and this difference has no text even when flag 8 is
    // given.
    casos.push_back({nova("a.rel", "x", RELACIO_1_1), 1 | 8, 1, nullptr});
    casos.push_back({nova("a.rel", "x", RELACIO_1_1), 2, 1, nullptr});
    for (Cas &c : casos)
    {
        KxGravadoraBuida();
        EXPECT_EQ(c.resultat, ComparaTaulaBD(&a, &c.b, c.flags)) << (c.text ? c.text : "");
        EXPECT_EQ(c.text ? std::vector<std::string>{c.text} : std::vector<std::string>{}, Caixes());
        AlliberaTaulaBD(&c.b);
    }
    KxGravadoraBuida();
    TAULA_BD odbc;
    InicialitzaTaulaBD(&odbc, TAULA_BD_ODBC, nullptr, 0);
    EXPECT_EQ(1, ComparaTaulaBD(&a, &odbc, 8));
    EXPECT_EQ(1, ComparaTaulaBD(&a, nullptr, 8));
    // Two null handles are equal and raise no box, which is why the four comparisons here leave
    // only three texts.
    EXPECT_EQ(0, ComparaTaulaBD(nullptr, nullptr, 8));
    TAULA_BD sense;
    // Kind and relation match those of a, so the comparison gets as far as the missing table. The
    // names are missing as well, but the box speaks of the table because it is checked first.
    InicialitzaTaulaBD(&sense, TAULA_BD_DBF, nullptr, RELACIO_N_1);
    EXPECT_EQ(1, ComparaTaulaBD(&a, &sense, 8));
    EXPECT_EQ((std::vector<std::string>{"Different BD type", "Null bd_# pointer", "Null BD type pointer"}),
              Caixes());
    AlliberaTaulaBD(&a);
}

TEST_F(TaulaBD, CopiesOfArrays)
{
    int qualsevol = 0;
    TAULA_BD font[3];
    InicialitzaTaulaBD(&font[0], TAULA_BD_DBF, NovaBDXP({{"A", 'C', 3, 0}}), 0);
    font[0].alies = strdup("primera");
    InicialitzaTaulaBD(&font[1], kTipusNoServit, &qualsevol, 0);
    InicialitzaTaulaBD(&font[2], TAULA_BD_ODBC,
                       NovaBDODBC(NovaTaulaODBC("SELECT 1", {{"x", SQL_INTEGER, 11}})), 0);
    TAULA_BD *copia = nullptr;
    // A value the call could not give by chance, so the check shows that the count is written even
    // when the copy fails.
    uint32_t n = 99;
    // The second handle cannot be copied, so the copy stops there with 1 and keeps what was done:
    // n is 1 and the array is valid up to n. The caller still has to release those handles and
    // free the array.
    EXPECT_EQ(1, CopiaTaulesAssociades(&copia, &n, font, 3));
    EXPECT_EQ(1u, n);
    ASSERT_NE(nullptr, copia);
    EXPECT_STREQ("primera", copia[0].alies);
    AlliberaTaulaBD(&copia[0]);
    free(copia);

    // Without the middle one, everything is copied, the ODBC source without handles.
    copia = nullptr;
    // The swap moves the ownership along with the handles: the ODBC source is now in position 1,
    // and the kind that cannot be copied is in position 2, outside the two copied below.
    std::swap(font[1], font[2]);
    EXPECT_EQ(0, CopiaTaulesAssociades(&copia, &n, font, 2));
    EXPECT_EQ(2u, n);
    EXPECT_EQ(0, ComparaTaulaBD(&font[1], &copia[1], 8));
    EXPECT_EQ(1u, DonaNCampsBD(&copia[1]));
    for (uint32_t i = 0; i < n; i++)
        AlliberaTaulaBD(&copia[i]);
    free(copia);

    // Nothing to copy: the array is left as it was.
    TAULA_BD *intacte = reinterpret_cast<TAULA_BD *>(&qualsevol);
    EXPECT_EQ(0, CopiaTaulesAssociades(&intacte, &n, font, 0));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(0, CopiaTaulesAssociades(&intacte, &n, nullptr, 3));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(reinterpret_cast<TAULA_BD *>(&qualsevol), intacte);
    AlliberaTaulaBD(&font[0]);
    // The third handle is left alone, because after the swap it holds only the address of the
    // local int.
    AlliberaTaulaBD(&font[1]);
}

// A DBF field with a REL4 list of a DBF table and an ODBC source: copied with its own list,
// compared table by table, released with everything it holds (the sanitizer build checks).
TEST_F(TaulaBD, REL4ListsOfDBFFields)
{
    BASE_DADES_XP *bd = NovaBDXP({{"CODI", 'N', 5, 0}, {"NOM", 'C', 20, 0}});
    int k = 0;
    PosaLlistaREL4(
        &bd->Camp[0], 2,
        [&](TAULA_BD *t)
        {
            if (k++ == 0)
                InicialitzaTaulaBD(t, TAULA_BD_DBF, NovaBDXP({{"CODI", 'N', 5, 0}, {"DESC", 'C', 30, 0}}),
                                   RELACIO_N_1_DICC);
            else
                InicialitzaTaulaBD(t, TAULA_BD_ODBC,
                                   NovaBDODBC(NovaTaulaODBC("SELECT * FROM m", {{"m", SQL_DOUBLE, 24}})),
                                   RELACIO_1_N);
            // k was already advanced in the condition, so it is 1 during the first call and 2
            // during the second.
            t->alies = strdup(k == 1 ? "dicc" : "mesures");
        });
    TAULA_BD arrel;
    InicialitzaTaulaBD(&arrel, TAULA_BD_DBF, bd, 0);
    // The root counts as a table: 1 + 2 in the list. The fields below add up likewise, 2 + 2 + 1.
    EXPECT_EQ(3u, DonaNTaulesBD(&arrel));
    EXPECT_EQ(3u, DonaNTaulesArbreBD(&arrel));
    EXPECT_EQ(5u, DonaNCampsTotalsBD(&arrel));
    EXPECT_EQ(5u, DonaNCampsArbreBD(&arrel));
    // The DBF records carry the deletion byte and the ODBC one does not: 1 + 5 + 20, then 1 + 5 +
    // 30, then 24, which makes 86.
    EXPECT_EQ(26u + 36 + 24, DonaLongitudRegistreTotalBD(&arrel));
    // The widest field of the root itself is 20; the 30 comes from DESC, so associated tables take
    // part in the maximum.
    EXPECT_EQ(30u, DonaAmpladaMaximaCampsBD(&arrel));
    EXPECT_STREQ("mesures", DonaTaulaAssociadaCampBD(&arrel, 0, 1)->alies);
    EXPECT_EQ(nullptr, DonaTaulaAssociadaCampBD(&arrel, 0, 2));

    CAMP_BD_XP copia;
    ASSERT_EQ(0, CopiaCampBDXP(&copia, &bd->Camp[0]));
    ASSERT_EQ(2u, copia.NTaulesAssociades);
    EXPECT_NE(bd->Camp[0].TaulaAssociada, copia.TaulaAssociada);
    EXPECT_NE(bd->Camp[0].TaulaAssociada[0].taula, copia.TaulaAssociada[0].taula);
    EXPECT_EQ(0, ComparaCampBDXP(&bd->Camp[0], &copia, 8));
    // The copy owns its alies, so the old text is freed before another is put in its place; the
    // original field is not affected.
    free(copia.TaulaAssociada[1].alies);
    copia.TaulaAssociada[1].alies = strdup("altres");
    EXPECT_EQ(1, ComparaCampBDXP(&bd->Camp[0], &copia, 8));
    EXPECT_EQ((std::vector<std::string>{"Different alies name"}), Caixes());
    EXPECT_EQ(0, ComparaCampBDXP(&bd->Camp[0], &copia, 1));
    auto *taula_odbc = static_cast<TAULA_ODBC *>(DonaBDXPDeTaulaBD(&copia.TaulaAssociada[1]));
    taula_odbc->Camp[0].Display_Size = 12;
    EXPECT_EQ(0, ComparaCampBDXP(&bd->Camp[0], &copia, 1)); // the lists are not structure
    EXPECT_EQ(1, ComparaCampBDXP(&bd->Camp[0], &copia, 2));
    AlliberaCampBDXP(&copia);
    // Releasing a field leaves it as a plain visible one with no list, so nothing in it points to
    // freed memory.
    EXPECT_EQ(0u, copia.NTaulesAssociades);
    EXPECT_EQ(nullptr, copia.TaulaAssociada);
    EXPECT_EQ(CAMP_DBF_VISIBLE, copia.visible);

    // The whole table copied through the handle, then emptied field by field.
    TAULA_BD segona;
    ASSERT_EQ(0, CopiaTaulaBD(&segona, &arrel));
    EXPECT_EQ(0, ComparaTaulaBD(&arrel, &segona, 0));
    // Emptying the field drops its list from the second table only. The root keeps its own, and
    // each can then be released once without freeing anything twice.
    BuidaCampBDXP(&static_cast<BASE_DADES_XP *>(segona.taula)->Camp[0]);
    EXPECT_EQ(1u, DonaNTaulesBD(&segona));
    AlliberaTaulaBD(&segona);
    AlliberaTaulaBD(&arrel);
}

TEST_F(TaulaBD, TheDataFilesOfATreeOpenUpToFortyTables)
{
    fs::path p = CreaDBF("codis.dbf");
    auto obre = [&]() { return ObreDBF(W(p).c_str(), 0); };
    BASE_DADES_XP *bd = obre();
    ASSERT_NE(nullptr, bd);
    PosaLlistaREL4(&bd->Camp[0], 40,
                   [&](TAULA_BD *t) { InicialitzaTaulaBD(t, TAULA_BD_DBF, obre(), RELACIO_N_1_DICC); });
    // An ODBC handle inside the tree is passed over.
    PosaLlistaREL4(&bd->Camp[1], 1,
                   [&](TAULA_BD *t)
                   {
                       InicialitzaTaulaBD(t, TAULA_BD_ODBC,
                                          NovaBDODBC(NovaTaulaODBC("SELECT 1", {{"x", SQL_INTEGER, 11}})), 0);
                   });
    TAULA_BD arrel;
    InicialitzaTaulaBD(&arrel, TAULA_BD_DBF, bd, 0);
    // Counts the open files of the root and of the first field's list. It follows
    // NTaulesAssociades, so handles dropped from the list later are not looked at.
    auto oberts = [&]()
    {
        int n = EsFitxerBDXPObert(bd) ? 1 : 0;
        for (uint32_t j = 0; j < bd->Camp[0].NTaulesAssociades; j++)
            n += EsFitxerBDXPObert(static_cast<BASE_DADES_XP *>(bd->Camp[0].TaulaAssociada[j].taula)) ? 1 : 0;
        return n;
    };
    // 1 root + 40 in the first list + the ODBC handle. That is over the forty of the limit, so the
    // opening gives 2 and leaves every file closed.
    EXPECT_EQ(42u, DonaNTaulesBD(&arrel));
    EXPECT_EQ(2, ObreFitxersTaulesBD(&arrel, 0));
    EXPECT_EQ(0, oberts());

    // 40 tables in all: every DBF file opens.
    AlliberaTaulaBD(&bd->Camp[1].TaulaAssociada[0]);
    bd->Camp[1].NTaulesAssociades = 0;
    AlliberaTaulaBD(&bd->Camp[0].TaulaAssociada[39]);
    bd->Camp[0].NTaulesAssociades = 39;
    EXPECT_EQ(40u, DonaNTaulesBD(&arrel));
    // A value other than MAX_TIPUS_NUMERADOR_CAMP_DBF is reported, set to that constant and the
    // opening goes on: the result is still 0 and all 40 files are open.
    static_cast<BASE_DADES_XP *>(bd->Camp[0].TaulaAssociada[3].taula)->CampQueTeFitxerObert = 0;
    EXPECT_EQ(0, ObreFitxersTaulesBD(&arrel, 0));
    EXPECT_EQ(40, oberts());
    EXPECT_EQ(MAX_TIPUS_NUMERADOR_CAMP_DBF,
              static_cast<BASE_DADES_XP *>(bd->Camp[0].TaulaAssociada[3].taula)->CampQueTeFitxerObert);
    EXPECT_EQ((std::vector<std::string>{
                  "CampQueTeFitxerObert!=MAX_TIPUS_NUMERADOR_CAMP_DBF not supported for REL4."}),
              Caixes());
    TancaFitxersTaulesBD(&arrel);
    EXPECT_EQ(0, oberts());

    // A file that changed on disk stops the walk: silently, or said when the opening is
    // interactive.
    KxGravadoraBuida();
    // The unnamed stream closes at the end of the statement, so the extra byte is on disk before
    // the next opening. All the tables share this file, yet only one box is expected, because the
    // walk ends at the first failure.
    std::ofstream(p, std::ios::binary | std::ios::app) << ' ';
    EXPECT_EQ(1, ObreFitxersTaulesBD(&arrel, 0));
    EXPECT_EQ(0, oberts());
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(1, ObreFitxersTaulesBD(&arrel, OBRE_TAULES_BD_INTERACTIU));
    EXPECT_EQ(0, oberts());
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find("has changed")) << Caixes()[0];

    // A file that is gone stops the walk.
    KxGravadoraBuida();
    fs::remove(p);
    EXPECT_EQ(1, ObreFitxersTaulesBD(&arrel, 0));
    EXPECT_EQ(0, oberts());
    // Opening the file of a single handle gives the same 1 when the file is missing.
    EXPECT_EQ(1, ObreFitxerTaulaBD(&arrel, 1));
    AlliberaTaulaBD(&arrel);
}
} // namespace
} // namespace kxodbc
