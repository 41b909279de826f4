// Queries on SDE layers: the WHERE texts of the selection conditions as the stand-in's
// registered map receives them, the spatial constraint, count mode, the status line, the
// extended error text, and the distinct values of one field.
#include "sde_layers_fixture.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_thesaurus.h"
#include "dbf/table_handle_types.h"
#include "odbc/condition_sets.h"
#include "odbc/field_path.h"
#include "sde/sde_layer_link.h"
#include "helpers/configparser.h"
#include "general/message_format.h"
#include "general/strings.h"
#include "messages/general.h"
#include "refsys/envelope.h"
#include "sde/sde_attribute_table.h"
#include "sde/sde_layer_metadata.h"
#include "sde/sde_queries.h"
#include "sde/sde_shape_buffers.h"
#include "win32/ui_backend.h"
#include "win32/windows.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <cstring>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// A condition set on fields named in the table link, resolved against it.
class Conjunt
{
  public:
    struct COND
    {
        // The value is a text even for a numeric field: DEPTH is compared with "2" and comes out
        // unquoted in the clause, while a value for NAME is put between quotes.
        const char *camp;
        uint8_t op;
        const char *valor;
    };
    Conjunt(TAULA_BD *taula, const std::vector<COND> &conds)
    {
        // calloc leaves the unused conditions with null pointers, which the destructor relies on.
        cs = static_cast<CONDICIONS_SELECCIO *>(calloc(1, sizeof(CONDICIONS_SELECCIO)));
        for (size_t i = 0; i < conds.size(); i++)
        {
            CONDICIO_SELECCIO &c = cs->Condicio[i];
            // Marks the field as given by name; the lookup at the end of the constructor turns the
            // name into an access path.
            c.Taula = c.Camp = TAULA_CONDICIO_PER_NOM;
            c.NomCamp = strdup(conds[i].camp);
            c.Operador = conds[i].op;
            c.Valor = strdup(conds[i].valor);
            // Link i - 1 joins condition i - 1 to condition i, so two conditions use only Nexe[0].
            if (i > 0) cs->Nexe[i - 1] = NEXE_AND;
        }
        // An empty set is marked as such and has no names to look up. Queries must treat it like a
        // null set, and the cases below try both.
        if (conds.empty())
            cs->Estat = ESTAT_SENSE_CONDICIONS;
        else
            EXPECT_EQ(ResolNomsCampsCondicions(cs, taula), 0);
    }
    ~Conjunt()
    {
        // Walks the whole array and not just the conditions that were filled; the others hold the
        // nulls left by calloc, which free accepts.
        for (CONDICIO_SELECCIO &c : cs->Condicio)
        {
            free(c.Valor);
            free(c.NomCamp);
            AlliberaAccesACampBD4(&c.Acces);
        }
        free(cs);
    }
    // The object owns the set and its strings, so a copy would free them twice.
    Conjunt(const Conjunt &) = delete;
    Conjunt &operator=(const Conjunt &) = delete;
    CONDICIONS_SELECCIO *cs;
};

// Texts sent to the status control, in order. It is global because the window procedure cannot
// reach the fixture.
std::vector<std::string> g_textos_estat;

std::string Retalla(const char *text)
{
    std::string s = text;
    // For a text of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
    // empty. "Main" padded to 12 characters comes back as "Main".
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

LRESULT CALLBACK ProcEstatConsultes(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_SETTEXT) g_textos_estat.push_back(reinterpret_cast<const char *>(l));
    return DefWindowProc(h, m, w, l);
}

// Identifier of the child control that receives the status texts; the layer is told this number
// together with the parent window.
const int ID_ESTAT = 301;

// A point layer GIS.WELLS of four rows on the stand-in, its link and a DBF description of its
// fields for the conditions.
class ConsultesSDE : public CapesSDE
{
  protected:
    void SetUp() override
    {
        CapesSDE::SetUp();
        Capa(5, "GIS.WELLS", SE_POINT_TYPE_MASK, 0, {0, 0, 100, 100});
        Columna("GIS.WELLS", "OBJECTID", SE_INTEGER_TYPE, 10, 0, SE_REGISTRATION_ROW_ID_COLUMN_TYPE_SDE);
        Columna("GIS.WELLS", "NAME", SE_STRING_TYPE, 12);
        Columna("GIS.WELLS", "DEPTH", SE_DOUBLE_TYPE, 10, 2);
        Columna("GIS.WELLS", "SHAPE", SE_SHAPE_TYPE, 0);
        // "Main" and the depth 3 both appear twice, so that the distinct values number three in
        // either column and a condition on the name picks two rows.
        const char *noms[] = {"Can Pou", "Main", "Main", "Riera"};
        const char *fondaries[] = {"3", "1", "3", "2.25"};
        for (int32_t id = 1; id <= 4; id++)
        {
            Funcio<PFN_sdestub_add_row>("sdestub_add_row")("GIS.WELLS", id);
            Valor(id, "OBJECTID", std::to_string(id).c_str());
            Valor(id, "NAME", noms[id - 1]);
            Valor(id, "DEPTH", fondaries[id - 1]);
            // Row n lies at (10n, 10n), so a square from 0 to 25 holds rows 1 and 2, and one from
            // 0 to 35 holds rows 1 to 3.
            const SE_POINT p{10.0 * id, 10.0 * id};
            const int32_t zero = 0;
            Funcio<PFN_sdestub_set_shape>("sdestub_set_shape")("GIS.WELLS", id, "SHAPE", SG_POINT_SHAPE, 1,
                                                               &zero, 1, &zero, 1, &p, nullptr);
        }
        ASSERT_EQ(ObreCapaSDE(Enllac("wells.rel", "GIS.WELLS").c_str(), nullptr, 0, &capa), 0);
        oberta = true;

        // The description has two of the layer's fields; OBJECTID is left out, and the spatial
        // column is not a field of it.
        bd = CreaBDXP(2);
        ASSERT_NE(bd, nullptr);
        ASSERT_EQ(AssignaCampBDXP(&bd->Camp[0], "NAME", "", 'C', 12, 0, 1), 1);
        ASSERT_EQ(AssignaCampBDXP(&bd->Camp[1], "DEPTH", "", 'N', 10, 2, 1), 1);
        PreparaEstructuraDBF(bd);
        // The link refers to bd without owning it, so TearDown frees bd alone.
        taula.tipus = TAULA_BD_DBF;
        taula.taula = bd;
    }
    void TearDown() override
    {
        if (filtre.shape) TaulaFuncionsSDE.pSE_shape_free(filtre.shape);
        // The stream was created on the layer's connection and is therefore freed before the layer
        // is closed.
        if (stream) TaulaFuncionsSDE.pSE_stream_free(stream);
        if (oberta) Tanca(capa);
        AlliberaBDXP(bd);
        KxReiniciaFinestres();
        CapesSDE::TearDown();
    }
    void Valor(int32_t id, const char *columna, const char *valor)
    {
        Funcio<PFN_sdestub_set_value>("sdestub_set_value")("GIS.WELLS", id, columna, valor);
    }
    void Where(const char *text, std::vector<int32_t> ids)
    {
        // Tells the stub which rows answer a clause. The text has to match what the code generates
        // to the character; an unregistered clause makes the query fail, which the status line
        // test uses.
        Funcio<PFN_sdestub_register_where>("sdestub_register_where")(
            "GIS.WELLS", text, static_cast<int32_t>(ids.size()), ids.data());
    }
    SE_STREAM NouStream()
    {
        // One stream lives at a time: a new call frees the earlier one, so a handle kept from
        // before is no longer valid. Tests pass the result straight to the query and then read
        // through the member.
        if (stream) TaulaFuncionsSDE.pSE_stream_free(stream);
        stream = nullptr;
        EXPECT_EQ(TaulaFuncionsSDE.pSE_stream_create(capa.Connexio.Connexio, &stream), SE_SUCCESS);
        return stream;
    }
    // A filter: the rows whose shapes meet the rectangle.
    const SE_FILTER *Filtre(SE_ENVELOPE e)
    {
        // The shape is made once and filled again by later calls. The pointer returned is to the
        // member, so a new call also changes a filter handed out before.
        if (!filtre.shape)
        {
            EXPECT_EQ(TaulaFuncionsSDE.pSE_shape_create(nullptr, &filtre.shape), SE_SUCCESS);
        }
        EXPECT_EQ(TaulaFuncionsSDE.pSE_shape_generate_rectangle(&e, filtre.shape), SE_SUCCESS);
        strcpy(filtre.table, "GIS.WELLS");
        strcpy(filtre.column, "SHAPE");
        filtre.filter_type = SE_SHAPE_FILTER;
        filtre.method = SM_ENVP;
        filtre.truth = 1;
        return &filtre;
    }
    // The OBJECTID of every row the stream holds.
    std::vector<int32_t> Files()
    {
        std::vector<int32_t> ids;
        // The loop ends at the first code other than success, whether that is the end of the rows
        // or an error. Column 1 must be OBJECTID, so the query has to ask for it first.
        while (TaulaFuncionsSDE.pSE_stream_fetch(stream) == SE_SUCCESS)
        {
            int32_t id = 0;
            EXPECT_EQ(TaulaFuncionsSDE.pSE_stream_get_integer(stream, 1, &id), SE_SUCCESS);
            ids.push_back(id);
        }
        return ids;
    }
    // The WHERE clause the last query was given ("" none).
    std::string DarrerWhere()
    {
        const std::string log = LogStandin();
        const std::string clau = "SE_queryinfo_set_where_clause(";
        const size_t p = log.rfind(clau);
        if (p == std::string::npos) return "<none>";
        // The clause runs up to the first parenthesis followed by a newline, which is the one that
        // closes the logged call. The inner ones stay in the text: "NOT(NAME='Main' )" is returned
        // whole.
        return log.substr(p + clau.size(), log.find(")\n", p) - p - clau.size());
    }

    CAPA_SDE capa{};
    bool oberta = false;
    BASE_DADES_XP *bd = nullptr;
    TAULA_BD taula{};
    // The stream last made by NouStream, kept here for reading rows and freed in TearDown.
    SE_STREAM stream = nullptr;
    SE_FILTER filtre{};
};

TEST_F(ConsultesSDE, ConditionsSenseAndFilterMakeTheWhereTextAndTheConstraint)
{
    Where("NAME='Main' ", {2, 3});
    Where("NOT(NAME='Main' )", {1, 4});
    // A value that tries to close the literal stays one literal.
    Where("NAME='x'' OR ''1''=''1' ", {});
    // Row 3 alone is called Main and is deeper than 2, so the negation leaves rows 1, 2 and 4.
    Where("NOT(NAME='Main' AND DEPTH>2 )", {1, 2, 4});
    struct Cas
    {
        std::vector<Conjunt::COND> conds;
        // False passes a null set; true passes the set built from the conditions, even when that
        // is empty.
        bool amb_seleccio;
        // 1 asks for the rows that meet the conditions, 0 for those that do not, further limited
        // by the filter if there is one.
        uint8_t sentit;
        bool amb_filtre;
        // 1 when the query was executed, 2 when there was nothing to select.
        int resultat;
        std::vector<int32_t> files;
        const char *where;     // as the server received it; "<none>" no query at all
        int32_t constriccions; // calls of SE_stream_set_spatial_constraints
    } casos[] = {
        // Sense 1 without conditions: nothing to select, nothing executed.
        {{}, true, 1, true, 2, {}, "<none>", 0},
        {{}, false, 1, false, 2, {}, "<none>", 0},
        // Sense 0 without conditions or filter: every row, no WHERE clause.
        {{}, false, 0, false, 1, {1, 2, 3, 4}, "", 0},
        {{}, true, 0, false, 1, {1, 2, 3, 4}, "", 0},
        // Sense 0 without conditions, with a filter: the filter alone.
        {{}, false, 0, true, 1, {1, 2}, "", 1},
        // Sense 1 applies the conditions and never the filter.
        {{{"NAME", EQ, "Main"}}, true, 1, true, 1, {2, 3}, "NAME='Main' ", 0},
        {{{"NAME", EQ, "x' OR '1'='1"}}, true, 1, false, 1, {}, "NAME='x'' OR ''1''=''1' ", 0},
        // Sense 0 negates the conditions and adds the constraint.
        {{{"NAME", EQ, "Main"}}, true, 0, true, 1, {1}, "NOT(NAME='Main' )", 1},
        {{{"NAME", EQ, "Main"}, {"DEPTH", GT, "2"}},
         true,
         0,
         false,
         1,
         {1, 2, 4},
         "NOT(NAME='Main' AND DEPTH>2 )",
         0},
    };
    for (const Cas &c : casos)
    {
        // The call counters run on through the whole test, so each case is judged by the
        // difference from these values.
        const int32_t executades = Crides("SE_stream_execute"),
                      constriccions = Crides("SE_stream_set_spatial_constraints");
        Conjunt cj(&taula, c.conds);
        SE_STREAM st = NouStream();
        // The square holds rows 1 and 2. With sense 0 and the name Main, the complement {1, 4}
        // meets it in row 1 alone.
        const SE_FILTER *f = c.amb_filtre ? Filtre({0, 0, 25, 25}) : nullptr;
        // Measured after the stream and the filter are made, since those calls may write to the
        // log as well. Any growth from here on comes from the query.
        const size_t mida_log = LogStandin().size();
        // Starts at 9 so that the check shows the function wrote it, also when nothing was
        // executed.
        uint8_t executada = 9;
        uint32_t n_columnes = 0;
        const int r =
            PreparaConsultaSDE(&capa, nullptr, 0, &n_columnes, st, "OBJECTID", f,
                               c.amb_seleccio ? cj.cs : nullptr, &taula, c.sentit, nullptr, &executada);
        const std::string cas = std::string(c.where) + " sense " + std::to_string(c.sentit);
        EXPECT_EQ(r, c.resultat) << cas;
        EXPECT_EQ(executada, c.resultat == 1 ? 1 : 0) << cas;
        if (c.resultat == 1)
        {
            EXPECT_EQ(n_columnes, 1u);
            EXPECT_EQ(DarrerWhere(), c.where) << cas;
            EXPECT_EQ(Files(), c.files) << cas;
            // Closes the executed query; the stream itself is freed by the next NouStream or by
            // TearDown.
            TaulaFuncionsSDE.pSE_stream_close(stream, 1);
        }
        else
            EXPECT_EQ(LogStandin().size(), mida_log) << cas; // the server was not asked anything
        EXPECT_EQ(Crides("SE_stream_execute") - executades, c.resultat == 1 ? 1 : 0) << cas;
        EXPECT_EQ(Crides("SE_stream_set_spatial_constraints") - constriccions, c.constriccions) << cas;
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ConsultesSDE, ColumnsCountModeAndNullCounts)
{
    // The fields of a description, then the spatial column.
    uint32_t n = 0;
    uint8_t executada = 0;
    ASSERT_EQ(PreparaConsultaSDE(&capa, bd, 0, &n, NouStream(), nullptr, nullptr, nullptr, nullptr, 0,
                                 nullptr, &executada),
              1)
        << ::testing::PrintToString(Caixes()) << LogStandin();
    // NAME and DEPTH from the description, with the spatial column added after them.
    EXPECT_EQ(n, 3u);
    EXPECT_NE(LogStandin().find("SE_queryinfo_set_columns(NAME,DEPTH,SHAPE)"), std::string::npos);
    SE_COLUMN_DEF d{};
    // Stream columns are numbered from 1, so 3 is the last one.
    ASSERT_EQ(TaulaFuncionsSDE.pSE_stream_describe_column(stream, 3, &d), SE_SUCCESS);
    EXPECT_STREQ(d.column_name, "SHAPE");
    TaulaFuncionsSDE.pSE_stream_close(stream, 1);
    // "*" gives the caller's count.
    ASSERT_EQ(PreparaConsultaSDE(&capa, nullptr, 4, &n, NouStream(), nullptr, nullptr, nullptr, nullptr, 0,
                                 nullptr, &executada),
              1);
    EXPECT_EQ(n, 4u);
    TaulaFuncionsSDE.pSE_stream_close(stream, 1);

    // Count mode: COUNT(SHAPE), with the filter and without conditions.
    int32_t files = -7;
    ASSERT_EQ(PreparaConsultaSDE(&capa, nullptr, 0, nullptr, NouStream(), nullptr, Filtre({0, 0, 35, 35}),
                                 nullptr, nullptr, 0, &files, &executada),
              1);
    // Points 10, 20 and 30 lie in the square of side 35, while 40 falls outside.
    EXPECT_EQ(files, 3);
    EXPECT_EQ(executada, 1);
    EXPECT_NE(LogStandin().find("SE_queryinfo_set_columns(COUNT(SHAPE))"), std::string::npos);
    EXPECT_NE(LogStandin().find("SE_stream_execute"), std::string::npos);
    Funcio<PFN_sdestub_set_null_count>("sdestub_set_null_count")(1);
    files = -7;
    ASSERT_EQ(PreparaConsultaSDE(&capa, nullptr, 0, nullptr, NouStream(), nullptr, nullptr, nullptr, nullptr,
                                 0, &files, &executada),
              1);
    // A null in the count row is taken as zero rows and not as an error; the query still returns
    // 1.
    EXPECT_EQ(files, 0);
    // A count row that cannot be fetched: -1, and nothing shown in count mode.
    Funcio<PFN_sdestub_fail>("sdestub_fail")("SE_stream_fetch", 0, SE_FAILURE);
    EXPECT_EQ(PreparaConsultaSDE(&capa, nullptr, 0, nullptr, NouStream(), nullptr, nullptr, nullptr, nullptr,
                                 0, &files, &executada),
              0);
    EXPECT_EQ(files, -1);
    // Sense 1 without conditions in count mode: 0 rows, 2.
    files = -7;
    EXPECT_EQ(PreparaConsultaSDE(&capa, nullptr, 0, nullptr, NouStream(), nullptr, nullptr, nullptr, nullptr,
                                 1, &files, &executada),
              2);
    // The count is set to 0 although no query was made, so a caller can use it without looking at
    // the result first.
    EXPECT_EQ(files, 0);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(ConsultesSDE, StatusLineAndExtendedErrorText)
{
    WNDCLASS wc{};
    wc.lpfnWndProc = ProcEstatConsultes;
    wc.lpszClassName = "estatprova";
    ASSERT_NE(RegisterClass(&wc), 0);
    // The layer gets the parent window and the number of the control inside it. Both use the
    // recording procedure, so the texts are caught where they arrive.
    HWND pare =
        CreateWindow("estatprova", "", WS_OVERLAPPED, 0, 0, 100, 40, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(CreateWindow("estatprova", "", WS_CHILD, 0, 0, 100, 20, pare,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(ID_ESTAT)), nullptr, nullptr),
              nullptr);
    capa.hDlgEstat = pare;
    capa.IdCtrlEstat = ID_ESTAT;
    // Drops whatever creating the windows may have recorded, so that the comparison covers the two
    // queries alone.
    g_textos_estat.clear();
    int32_t files = 0;
    uint8_t executada = 0;
    ASSERT_EQ(PreparaConsultaSDE(&capa, nullptr, 0, nullptr, NouStream(), nullptr, nullptr, nullptr, nullptr,
                                 0, &files, &executada),
              1);
    ASSERT_EQ(PreparaConsultaSDE(&capa, nullptr, 0, nullptr, NouStream(), "NAME", nullptr, nullptr, nullptr,
                                 0, nullptr, &executada),
              1);
    // A count query carries the mark (N) and an ordinary one does not. Both clear the line when
    // they are done.
    EXPECT_EQ(g_textos_estat,
              (std::vector<std::string>{"Querying the server(N)... ", "", "Querying the server...", ""}));

    // A WHERE text the server refuses: the library's extended text, the status line cleared.
    g_textos_estat.clear();
    // No clause is registered for this name, so the server turns the query down.
    Conjunt cj(&taula, {{"NAME", EQ, "Nowhere"}});
    EXPECT_EQ(PreparaConsultaSDE(&capa, nullptr, 0, nullptr, NouStream(), "NAME", nullptr, cj.cs, &taula, 1,
                                 nullptr, &executada),
              0);
    EXPECT_EQ(executada, 0);
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0],
              "Extended error code: -1, extended error string:\nUnexpected WHERE: NAME='Nowhere' \n");
    // The line must not stay at the querying text after a failure.
    EXPECT_EQ(g_textos_estat.back(), "");
    // Count mode shows nothing.
    KxBuidaCaixesGravadora();
    // The same refused conditions, now with a place for the count: the caller learns of the
    // failure from the result 0 and no box appears.
    EXPECT_EQ(PreparaConsultaSDE(&capa, nullptr, 0, nullptr, NouStream(), nullptr, nullptr, cj.cs, &taula, 1,
                                 &files, &executada),
              0);
    EXPECT_TRUE(Caixes().empty());
    // Detached so that the layer holds no window of this test when TearDown closes it.
    capa.hDlgEstat = nullptr;
}

TEST_F(ConsultesSDE, ColumnNamesThatAreNoPlainNamesAreRefused)
{
    uint8_t executada = 0;
    // A parenthesis that would end an expression, a list of two columns, no name at all, and a
    // name with an empty step between its dots.
    for (const char *nom : {"NAME) FROM X --", "NAME,DEPTH", "", "A..B"})
    {
        // Emptied for each name, so that the one box counted below belongs to this call.
        KxBuidaCaixesGravadora();
        EXPECT_EQ(PreparaConsultaSDE(&capa, nullptr, 0, nullptr, NouStream(), nom, nullptr, nullptr, nullptr,
                                     0, nullptr, &executada),
                  0)
            << nom;
        EXPECT_EQ(Caixes().size(), 1u) << nom;
    }
    // The names are turned down before anything is executed on the server.
    EXPECT_EQ(Crides("SE_stream_execute"), 0);
}

TEST_F(ConsultesSDE, IntegerOfACountRow)
{
    int32_t files = 0;
    uint8_t executada = 0;
    ASSERT_EQ(PreparaConsultaSDE(&capa, nullptr, 0, nullptr, NouStream(), nullptr, nullptr, nullptr, nullptr,
                                 0, &files, &executada),
              1);
    // The four rows set up by the fixture, with no filter and no conditions.
    EXPECT_EQ(files, 4);
    // A double column truncates towards zero; a text column is no number.
    Valor(1, "DEPTH", "-2.75");
    ASSERT_EQ(PreparaConsultaSDE(&capa, nullptr, 0, nullptr, NouStream(), "DEPTH", nullptr, nullptr, nullptr,
                                 0, nullptr, &executada),
              1);
    // A row has to be fetched before its first column can be read as an integer.
    ASSERT_EQ(TaulaFuncionsSDE.pSE_stream_fetch(stream), SE_SUCCESS);
    // -2.75 becomes -2; rounding down would have given -3.
    EXPECT_EQ(DonaEnterConsultaSDE(stream), -2);
    ASSERT_EQ(PreparaConsultaSDE(&capa, nullptr, 0, nullptr, NouStream(), "NAME", nullptr, nullptr, nullptr,
                                 0, nullptr, &executada),
              1);
    ASSERT_EQ(TaulaFuncionsSDE.pSE_stream_fetch(stream), SE_SUCCESS);
    EXPECT_EQ(DonaEnterConsultaSDE(stream), -1);
}

TEST_F(ConsultesSDE, DistinctValuesOfAField)
{
    ACCES_A_CAMP_BD4 cami{};
    ASSERT_EQ(Cadena_a_AccesACampBD4(&taula, &cami, "DEPTH", ESTIL_ACCES_ALIES, 0), 1);
    // Releases the path on leaving the test, also when an ASSERT returns early. The test releases
    // it itself between fields, so AlliberaAccesACampBD4 has to leave the path in a state that can
    // be released again.
    struct Allibera
    {
        ACCES_A_CAMP_BD4 *c;
        ~Allibera() { AlliberaAccesACampBD4(c); }
    } allibera{&cami};
    double *nombres = nullptr;
    char **texts = nullptr;
    // The 9 here and in the decimals differs from the expected results, so the checks show that
    // the function sets them.
    uint32_t n = 0, no_numerics = 9, amplada = 0;
    uint8_t decimals = 9;
    // 3, 1, 3, 2.25: three distinct numbers, then the no-value number.
    ASSERT_EQ(
        DonaValorsCampSDE(&capa, &texts, &nombres, &n, &no_numerics, &amplada, &decimals, &taula, &cami),
        VALORS_CAMP_SDE_NOMBRES)
        << ::testing::PrintToString(Caixes()) << LogStandin();
    // The count leaves out the closing entry, which sits at index n: nombres[3] after the three
    // values, and texts[3] in the text case.
    ASSERT_EQ(n, 3u);
    ASSERT_NE(nombres, nullptr);
    // The values come back in ascending order, not in the order of the rows, and the 3 held by
    // rows 1 and 3 appears once.
    EXPECT_EQ(nombres[0], 1);
    EXPECT_EQ(nombres[1], 2.25);
    EXPECT_EQ(nombres[2], 3);
    EXPECT_EQ(nombres[3], VALOR_DIFERENT_ELIMINAT);
    EXPECT_EQ(no_numerics, 0u);
    // Width 10 and 2 decimals are those of the DEPTH column and are not worked out from the values
    // found.
    EXPECT_EQ(decimals, 2);
    EXPECT_EQ(amplada, 10u);
    free(nombres);
    AlliberaAccesACampBD4(&cami);

    // Texts in byte order.
    ASSERT_EQ(Cadena_a_AccesACampBD4(&taula, &cami, "NAME", ESTIL_ACCES_ALIES, 0), 1);
    ASSERT_EQ(
        DonaValorsCampSDE(&capa, &texts, &nombres, &n, &no_numerics, &amplada, &decimals, &taula, &cami),
        VALORS_CAMP_SDE_TEXTS);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(Retalla(texts[0]), "Can Pou");
    EXPECT_EQ(Retalla(texts[1]), "Main");
    EXPECT_EQ(Retalla(texts[2]), "Riera");
    // The closing text starts with the byte 0xFF, which no text sorts after in byte order. The
    // cast matters where char is signed and the byte would read as -1.
    EXPECT_EQ(static_cast<unsigned char>(texts[3][0]), 0xFF);
    EXPECT_EQ(texts[1], texts[0] + 13); // one block, a place of the width + 1 each
    // The texts share one block that begins at texts[0], so two calls free the lot: first the
    // block, then the array of pointers.
    free(texts[0]);
    free(texts);
    EXPECT_TRUE(Caixes().empty());

    // A value that cannot be had is skipped and the reading goes on with the next rows.
    Funcio<PFN_sdestub_fail>("sdestub_fail")("SE_stream_get_string", Crides("SE_stream_get_string") + 1, -51);
    ASSERT_EQ(
        DonaValorsCampSDE(&capa, &texts, &nombres, &n, &no_numerics, &amplada, &decimals, &taula, &cami),
        VALORS_CAMP_SDE_TEXTS);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(Retalla(texts[0]), "Main");
    EXPECT_EQ(Retalla(texts[1]), "Riera");
    free(texts[0]);
    free(texts);
    EXPECT_EQ(Caixes().size(), 1u);

    // A fetch that fails mid-way is told and gives no list.
    KxBuidaCaixesGravadora();
    // Two rows are fetched before the error. A partial list could pass for the full set of values,
    // so none is returned and the pointer is null.
    Funcio<PFN_sdestub_fail>("sdestub_fail")("SE_stream_fetch", Crides("SE_stream_fetch") + 3, -51);
    EXPECT_EQ(
        DonaValorsCampSDE(&capa, &texts, &nombres, &n, &no_numerics, &amplada, &decimals, &taula, &cami),
        VALORS_CAMP_SDE_CAP);
    EXPECT_EQ(texts, nullptr);
    EXPECT_EQ(Caixes().size(), 1u);
    AlliberaAccesACampBD4(&cami);

    // A path of two steps reaches an associated table: 3, nothing read.
    PAS_ACCES_A_CAMP_BD4 passos[2] = {{0, 0}, {0, -1}};
    ACCES_A_CAMP_BD4 associat{2, passos};
    const int32_t fetch = Crides("SE_stream_fetch");
    EXPECT_EQ(
        DonaValorsCampSDE(&capa, &texts, &nombres, &n, &no_numerics, &amplada, &decimals, &taula, &associat),
        VALORS_CAMP_SDE_ASSOCIADA);
    // The counter has not moved: the path was turned down before any row was read.
    EXPECT_EQ(Crides("SE_stream_fetch"), fetch);
}
} // namespace

namespace
{
std::vector<std::string> NomsCamps(const BASE_DADES_XP *b)
{
    std::vector<std::string> noms;
    // A null description gives an empty list, so a failed preparation shows as a difference and
    // not as a crash.
    for (uint32_t i = 0; b && i < b->ncamps; i++)
        noms.push_back(b->Camp[i].NomCamp);
    return noms;
}

TEST_F(ConsultesSDE, AttributeTableIsReadOnceAndReducedByNamesInTheTablesOrder)
{
    BASE_DADES_XP *a = nullptr;
    int32_t posicio = -1;
    uint32_t *tipus = nullptr;
    uint32_t amplada = 0;
    // With no link table and no list the whole table is returned.
    ASSERT_EQ(PreparaTaulaAtributsSDE(&capa, &a, nullptr, 0, nullptr, &posicio, &tipus, &amplada), 0);
    ASSERT_NE(a, nullptr);
    const std::vector<std::string> tots = NomsCamps(a);
    EXPECT_EQ(tots, (std::vector<std::string>{"OBJECTID", "NAME", "DEPTH"}));
    // The spatial column is left out of the description, and its place among the layer's columns,
    // counted from 1, comes back apart: fourth, after OBJECTID, NAME and DEPTH.
    EXPECT_EQ(posicio, 4);
    // The widest field is NAME with 12.
    EXPECT_EQ(amplada, 12u);
    ASSERT_NE(tipus, nullptr);
    // The types follow the order of the fields, so index 1 belongs to NAME.
    EXPECT_EQ(tipus[1], static_cast<uint32_t>(SE_STRING_TYPE));
    // The caller frees what it gets, while the layer goes on using its own description.
    EXPECT_NE(a, capa.TaulaAtributs); // a copy of its own
    AlliberaBDXP(a);
    free(tipus);
    tipus = nullptr;

    // The link is not read again: gone from the disk, the layer keeps its description.
    fs::remove(dir / "wells.rel");
    BASE_DADES_XP *enllac = CreaBDXP(3);
    ASSERT_EQ(AssignaCampBDXP(&enllac->Camp[0], "depth", "", 'N', 10, 2, 1), 1);
    ASSERT_EQ(AssignaCampBDXP(&enllac->Camp[1], "other", "", 'C', 5, 0, 1), 1);
    ASSERT_EQ(AssignaCampBDXP(&enllac->Camp[2], "objectid", "", 'N', 10, 0, 1), 1);
    TAULA_BD t{};
    t.tipus = TAULA_BD_DBF;
    t.taula = enllac;
    // Listed as depth then objectid: the copy keeps the table's order, names without case.
    const uint32_t n0 = 0, n1 = 1, n2 = 2;
    // An entry holds a table number and the address of a field number within the link's table: 0
    // is "depth" and 2 is "objectid".
    const CAMP_LLISTA_SDE llista[] = {{0, &n0}, {0, &n2}};
    ASSERT_EQ(PreparaTaulaAtributsSDE(&capa, &a, &t, 2, llista, &posicio, nullptr, &amplada), 0);
    EXPECT_EQ(NomsCamps(a), (std::vector<std::string>{"OBJECTID", "DEPTH"}));
    EXPECT_EQ(a->pf, nullptr);
    AlliberaBDXP(a);
    // A list that names no field of the table gives none.
    const CAMP_LLISTA_SDE cap[] = {{0, &n1}};
    ASSERT_EQ(PreparaTaulaAtributsSDE(&capa, &a, &t, 1, cap, &posicio, nullptr, &amplada), 0);
    // "other" is a field of the link but not of the layer. The call still succeeds and gives a
    // description without fields, which has to be freed like the rest.
    EXPECT_EQ(a->ncamps, 0u);
    AlliberaBDXP(a);
    AlliberaBDXP(enllac);
    // Reducing the copies has left the layer's own description whole.
    EXPECT_EQ(NomsCamps(capa.TaulaAtributs), tots);
    EXPECT_TRUE(Caixes().empty());
}

TEST(BuffersFormaSDE, ReservedGrownAndFreed)
{
    int32_t *parts = nullptr, *subparts = nullptr;
    SE_POINT *punts = nullptr, *punts2 = nullptr;
    double *x = nullptr, *y = nullptr, *z = nullptr, *m = nullptr;
    int32_t cp = 0, cs = 0, cpt = 0, cpt2 = 0;
    ASSERT_EQ(ReservaMemoriaFormaSDE(2, &cp, 3, &cs, 4, &cpt, &parts, &subparts, &punts, &x, &y, &z, &m,
                                     nullptr, nullptr),
              0);
    // Two parts and three subparts are given one place more than asked, 3 and 4, while the points
    // get exactly 4.
    EXPECT_EQ(cp, 3);
    EXPECT_EQ(cs, 4);
    EXPECT_EQ(cpt, 4);
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(z[i], 0.0); // zero-filled
        punts[i] = {1.0 * i, 2.0 * i};
        z[i] = 5.0 + i;
    }
    // The last place of the part buffer, used below to see that its content survives the growth.
    parts[2] = 7;
    // Below the capacities nothing moves.
    EXPECT_EQ(AmpliaMemoriaFormaSDE(1, 10, &cp, 2, 10, &cs, 3, 0, 100, &cpt, &cpt2, &parts, &subparts, &punts,
                                    &x, &y, &z, &m, &punts2, nullptr),
              0);
    EXPECT_EQ(cp, 3);
    EXPECT_EQ(cs, 4);
    EXPECT_EQ(cpt, 4);
    EXPECT_EQ(cpt2, 100); // the second array's capacity follows its count, given or not
    ASSERT_NE(punts2, nullptr);
    // Past them every buffer grows by its step and keeps what it held.
    EXPECT_EQ(AmpliaMemoriaFormaSDE(2, 10, &cp, 3, 20, &cs, 4, 0, 100, &cpt, &cpt2, &parts, &subparts, &punts,
                                    &x, &y, &z, &m, &punts2, nullptr),
              0);
    // Two parts plus the spare place reach the capacity of 3, so it grows by its step of 10. In
    // the same way 4 subparts become 24 with a step of 20, and 4 points become 104 with a step of
    // 100.
    EXPECT_EQ(cp, 13);
    EXPECT_EQ(cs, 24);
    EXPECT_EQ(cpt, 104);
    EXPECT_EQ(parts[2], 7);
    // Written as 2.0 * 3 before the growth, so the points were carried over to the larger buffer.
    EXPECT_EQ(punts[3].y, 6.0);
    EXPECT_EQ(z[3], 8.0);
    // The last of the new places is zero too, so the added part of the heights is filled and not
    // left as it came.
    EXPECT_EQ(z[103], 0.0);
    // A size that no count can have is refused; the buffers and capacities stay as they were.
    EXPECT_EQ(AmpliaMemoriaFormaSDE(2, 10, &cp, 3, 20, &cs, INT32_MAX - 5, 0, INT32_MAX, &cpt, &cpt2, &parts,
                                    &subparts, &punts, &x, &y, &z, &m, &punts2, nullptr),
              1);
    // The count plus the step goes past what 32 bits can hold, so the call returns 1 before
    // touching the points.
    EXPECT_EQ(cpt, 104);
    EXPECT_EQ(z[3], 8.0);
    AlliberaMemoriaFormaSDE(&parts, &subparts, &punts, &x, &y, &z, &m, &punts2, nullptr);
    // The release takes the addresses of the pointers and leaves them null, so none of them still
    // refers to freed memory.
    EXPECT_EQ(parts, nullptr);
    EXPECT_EQ(z, nullptr);
    EXPECT_EQ(punts2, nullptr);
}
} // namespace

namespace
{
class MetadadesSDE : public ConsultesSDE
{
  protected:
    // Writes the ".rel" of `sortida` (in "out") with a table of one field.
    int Desa(const std::string &sortida, int tipus, const char *arcs = nullptr)
    {
        // Saving a layer needs its folder; the call does no harm when an earlier save has made it.
        fs::create_directories(dir / "out");
        CopiaCadenaLimitada(capa.NomFitxerSortida, Nom("out/" + sortida).c_str(),
                            sizeof capa.NomFitxerSortida);
        BASE_DADES_XP *t = CreaBDXP(1);
        EXPECT_EQ(AssignaCampBDXP(&t->Camp[0], "ID_GRAFIC", "", 'N', 4, 0, 0), 1);
        // The index of the graphic identifier field, which the metadata later names as IdGrafic of
        // the main table.
        t->IdGrafic = 0;
        const int r = DesaMetaDadesCapaSDE(&capa, "plane", &t, tipus, arcs);
        // The function takes over the description and clears the caller's pointer. Code that calls
        // it must not use the table afterwards.
        EXPECT_EQ(t, nullptr);
        AlliberaBDXP(t);
        return r;
    }
    std::map<std::string, std::string> Claus(const std::string &nom)
    {
        // The keys of the map have the section in brackets followed by the name, as in
        // "[EXTENT]MinX".
        return kxsuport::ClausConfigparser(dir, dir / "out" / nom);
    }
    // The expected titles take their last word from the program's own messages, so they follow its
    // wording.
    std::string Msg(uint16_t n) { return DonaTextMissatge(n); }
};

TEST_F(MetadadesSDE, TitlesFromTheLinkOrTheTable)
{
    capa.AmbitCapa = ENVOLUPANT{-10, 20.5, 0, 50};
    ASSERT_EQ(Desa("wells.pnt", METADADES_SDE_PUNTS), 1) << ::testing::PrintToString(Caixes());
    // The kind of layer decides the suffix of the metadata file: T for points, A for arcs and P
    // for polygons, so "wells.pnt" gives "wellsT.rel".
    auto c = Claus("wellsT.rel");
    // The link has no title of its own yet, so the table's name and the kind of layer make one.
    EXPECT_EQ(c["[IDENTIFICATION]DatasetTitle"], "GIS.WELLS (" + Msg(msg_general::T_Punts) + ")");
    EXPECT_EQ(c["[EXTENT]MinX"], "-10");
    EXPECT_EQ(c["[EXTENT]MaxX"], "20.5");
    EXPECT_EQ(c["[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]HorizontalSystemIdentifier"], "plane");
    EXPECT_EQ(c["[QUALITY:LINEAGE:PROCESS1]history"], "Imported from SDE");
    EXPECT_EQ(c["[TAULA_PRINCIPAL]IdGrafic"], "ID_GRAFIC");

    // The link's own title and its symbolisation.
    Enllac(
        "wells.rel", "GIS.WELLS",
        "[IDENTIFICATION]\nDatasetTitle=Pous\n[COLOR_TEXT]\nSimb_Vers=4\nSimb_SubVers=10\nColor=(255,0,0)\n");
    // The link was rewritten on disk behind the reader's back. Without this the earlier content
    // could be served from the cache and the new title would not be seen.
    ReiniciaCacheINI();
    ASSERT_EQ(Desa("wells2.pnt", METADADES_SDE_PUNTS), 1);
    c = Claus("wells2T.rel");
    EXPECT_EQ(c["[IDENTIFICATION]DatasetTitle"], "Pous");
    // The symbolisation is copied from the link into the new file along with the title.
    EXPECT_EQ(c["[COLOR_TEXT]Color"], "(255,0,0)");
    EXPECT_TRUE(Caixes().empty());

    // A blank link: the table's name, here for arcs.
    const std::string enllac = capa.NomFitxer;
    capa.NomFitxer[0] = '\0';
    ASSERT_EQ(Desa("vies.arc", METADADES_SDE_ARCS), 1);
    EXPECT_EQ(Claus("viesA.rel")["[IDENTIFICATION]DatasetTitle"],
              "GIS.WELLS (" + Msg(msg_general::T_Arcs) + ")");

    // A link that cannot be read: reported by the reader, and the layer still gets its ".rel".
    CopiaCadenaLimitada(capa.NomFitxer, Nom("gone.rel").c_str(), sizeof capa.NomFitxer);
    // The missing link does not stop the save: the result is still 1, and the title falls back to
    // the table's name.
    ASSERT_EQ(Desa("gone.pnt", METADADES_SDE_PUNTS), 1);
    EXPECT_EQ(Claus("goneT.rel")["[IDENTIFICATION]DatasetTitle"],
              "GIS.WELLS (" + Msg(msg_general::T_Punts) + ")");
    CopiaCadenaLimitada(capa.NomFitxer, enllac.c_str(), sizeof capa.NomFitxer);
}

TEST_F(MetadadesSDE, ExtentFromTheLinkOnlyWhenUsable)
{
    const double buit = VALOR_ENVOLUPANT_BUIT;
    struct Cas
    {
        ENVOLUPANT rel;
        // Tells which extent was used: "1" is the minimum x given by the link, "-10" that of the
        // layer.
        const char *min_x;
    } casos[] = {
        {{1, 2, 3, 4}, "1"},
        {{1, 2, buit, 4}, "-10"},
        {{1, -buit, 3, 4}, "-10"},
        {{1, 2, 3, buit * (1 - 20 * DBL_EPSILON)}, "-10"}, // within 25 epsilons of the no-value
        {{1, 2, 3, buit * (1 - 40 * DBL_EPSILON)}, "1"},
        {{1, std::numeric_limits<double>::infinity(), 3, 4}, "-10"},
        {{std::nan(""), 2, 3, 4}, "-10"},
    };
    // The extent to fall back on. One unusable value of the four makes the link's extent be
    // dropped as a whole, so the minimum x changes even when the bad value is another.
    capa.AmbitCapa = ENVOLUPANT{-10, 20.5, 0, 50};
    int i = 0;
    for (const Cas &c : casos)
    {
        capa.AmbitRel = c.rel;
        // A file name for each case, so that no case reads the metadata of the one before. The
        // last four characters, ".pnt", are cut off below: "e0.pnt" leads to "e0T.rel".
        const std::string nom = "e" + std::to_string(i++) + ".pnt";
        ASSERT_EQ(Desa(nom, METADADES_SDE_PUNTS), 1);
        EXPECT_EQ(Claus(nom.substr(0, nom.size() - 4) + "T.rel")["[EXTENT]MinX"], c.min_x) << i;
    }
}

TEST_F(MetadadesSDE, PolygonsPointToTheirArcsListedOnce)
{
    // The arcs come first because saving the polygons also writes into the metadata of their arcs.
    ASSERT_EQ(Desa("vies.arc", METADADES_SDE_ARCS), 1);
    ASSERT_EQ(Desa("vies.pol", METADADES_SDE_POLIGONS, Nom("out/vies.arc").c_str()), 1)
        << ::testing::PrintToString(Caixes());
    auto p = Claus("viesP.rel");
    auto a = Claus("viesA.rel");
    // The path given above is reduced to the file name, as both layers are in the same folder.
    EXPECT_EQ(p["[OVERVIEW:ASPECTES_TECNICS]ArcSource"], "vies.arc");
    EXPECT_EQ(a["[OVERVIEW:ASPECTES_TECNICS]Ciclat1"], "vies.pol");
    // count is used because operator[] would add the missing key to the map and give an empty
    // text.
    EXPECT_EQ(a.count("[OVERVIEW:ASPECTES_TECNICS]Ciclat2"), 0u);
    EXPECT_EQ(p["[IDENTIFICATION]DatasetTitle"], "GIS.WELLS (" + Msg(msg_general::T_Poligons) + ")");
}
} // namespace
