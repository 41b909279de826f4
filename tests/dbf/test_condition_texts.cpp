// Texts of condition sets: descriptions for people, the parentheses that the link priorities
// ask for, SQL WHERE texts with safe literals and names, and WHERE texts that, run by SQLite
// through its ODBC driver over the same rows, select what the selection engine and a
// brute-force evaluation select.
#include "dbf_fixture.h"

#include "odbc/condition_texts.h"
#include "odbc/condition_sets.h"
#include "dbf/dbf_rel1.h"
#include "general/memory_blocks.h"
#include "helpers/odbc_source.h"
#include "odbc/odbc_api.h"
#include "messages/general.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numeric>
#include <set>

using namespace kxdbf;

namespace
{
// `taula` is -1 for the table itself, or the index of a link field whose associated table holds
// `camp`. The value is borrowed here, and Conjunt duplicates it.
struct COND
{
    int32_t taula;
    int32_t camp;
    uint8_t op;
    const char *valor; // null: no value text
};

// Link i joins conditions i and i + 1, so a set of n conditions takes n - 1 of these.
struct NEXE
{
    uint8_t nexe;
    uint16_t prioritat; // counted from 1, as users give it
};

// A condition set that owns its texts.
class Conjunt
{
  public:
    // Conditions and links go to the same index in the set. Links that are not given stay 0, which
    // ends the set after its last condition.
    Conjunt(const std::vector<COND> &conds, const std::vector<NEXE> &nexes = {})
    {
        cs = static_cast<CONDICIONS_SELECCIO *>(calloc(1, sizeof(CONDICIONS_SELECCIO)));
        cs->Estat = 0;
        for (size_t i = 0; i < conds.size(); i++)
        {
            CONDICIO_SELECCIO &c = cs->Condicio[i];
            c.Taula = conds[i].taula;
            c.Camp = conds[i].camp;
            c.Operador = conds[i].op;
            c.Valor = conds[i].valor ? strdup(conds[i].valor) : nullptr;
        }
        for (size_t i = 0; i < nexes.size(); i++)
        {
            cs->Nexe[i] = nexes[i].nexe;
            // The set counts priorities from 0. A 0 given here would wrap to 65535 and make that
            // link the last to be joined.
            cs->Prioritat[i] = static_cast<uint16_t>(nexes[i].prioritat - 1);
        }
    }
    ~Conjunt()
    {
        // Walks the whole array and not the counted conditions, since a test may mark the set as
        // empty or have its links cut short while later conditions still own texts. Freeing a null
        // pointer does nothing.
        for (CONDICIO_SELECCIO &c : cs->Condicio)
        {
            free(c.Valor);
            free(c.NomCamp);
        }
        free(cs);
    }
    // A copy would hold the same pointers, and both destructors would free them.
    Conjunt(const Conjunt &) = delete;
    Conjunt &operator=(const Conjunt &) = delete;
    // Turns condition i into one whose field is given by name. The previous NomCamp is overwritten
    // without being freed, so this is meant to be called once per condition.
    void PerNom(size_t i, const char *nom)
    {
        cs->Condicio[i].Taula = cs->Condicio[i].Camp = TAULA_CONDICIO_PER_NOM;
        cs->Condicio[i].NomCamp = strdup(nom);
    }
    CONDICIONS_SELECCIO *cs;
};

// Tells a null result, which is a failure, from the empty text that an empty set gives.
const char NUL[] = "<null>";

// The text of a set in a style, or NUL.
std::string Text(CONDICIONS_SELECCIO *cs, BASE_DADES_XP *bd, uint32_t estil, const char *text1 = nullptr,
                 const char *text2 = nullptr)
{
    // A null block with capacity 0 makes the builder allocate one. The caller then owns it and
    // gives it back with AlliberaGlobal.
    char *text = nullptr;
    uint32_t capacitat = 0;
    char *r = ConstrueixWhereSQLCondicions(&text, &capacitat, cs, bd, nullptr, text1, text2, estil);
    std::string s = r ? std::string(r) : NUL;
    if (r)
    {
        // On success the result is the caller's own block, not a second one, and its capacity
        // covers the terminator.
        EXPECT_EQ(text, r);
        EXPECT_GE(capacitat, s.size() + 1);
    }
    // Tests the block and not the result, because a failed build may still have left a block
    // behind.
    if (text) AlliberaGlobal(text);
    return s;
}

const uint32_t COMPACTE = ESTIL_CONDICIONS_COMPACTE;
const uint32_t VERBAL = ESTIL_CONDICIONS_VERBAL;
const uint32_t MARCADORS = ESTIL_CONDICIONS_MARCADORS;
// This one modifies a style and is none by itself: alone it gives the "not implemented" message,
// as a test below shows.
const uint32_t HTML = ESTIL_CONDICIONS_HTML;
const uint32_t SQL_ODBC = ESTIL_CONDICIONS_SQL_ODBC;
const uint32_t SQL_SDE = ESTIL_CONDICIONS_SQL_SDE;

// Fields of the in-memory table of the text tests.
enum
{
    // The order must follow the field list in SetUp, because these values are used as indices into
    // bd->Camp.
    F_ID,
    F_NOM,
    F_POB,
    F_DATA,
    F_ACTIU
};

class DbfConditionTextsTest : public DbfTest
{
  protected:
    BASE_DADES_XP *bd = nullptr;

    void SetUp() override
    {
        DbfTest::SetUp();
        bd = CreaTaula({{"ID", 'N', 4, 0},
                        {"NOM", 'C', 12, 0},
                        {"POB", 'N', 9, 2},
                        {"DATA", 'D', 8, 0},
                        {"ACTIU", 'L', 1, 0}});
        ASSERT_NE(nullptr, bd);
        // The table is never written to disk. The ODBC style takes its qualifier from this path,
        // without folder and extension: MUNI.
        CopiaCadenaLimitada(bd->NomFitxer, "C:\\dades\\MUNI.dbf", sizeof bd->NomFitxer);
    }
    void TearDown() override
    {
        AlliberaBDXP(bd);
        DbfTest::TearDown();
    }
    // Describes a single condition on the table itself. A refused value or operator comes back as
    // NUL, and its message is left in Caixes().
    std::string Unica(uint32_t estil, int32_t camp, uint8_t op, const char *valor,
                      const char *text1 = nullptr, const char *text2 = nullptr)
    {
        Conjunt c({{TAULA_CONDICIO_PROPIA, camp, op, valor}});
        return Text(c.cs, bd, estil, text1, text2);
    }
    std::string MissatgeIntern() const
    {
        // The message is formatted with line number 0 and cut at the first "0", which leaves the
        // fixed start. Callers compare with rfind(prefix, 0), which gives 0 when the message
        // begins with it.
        char t[512];
        snprintf(t, sizeof t, stb(1, msg_general::Error_incontrolat_linia_ld_modul_s, 3), 0L, "f_dbf");
        std::string s = t;
        return s.substr(0, s.find("0")); // the line number varies
    }
};
} // namespace

// ---------------------------------------------------------------- descriptions

TEST_F(DbfConditionTextsTest, CompactDescriptionsWriteLabelsSymbolsAndValuesByFieldType)
{
    // A field with a description is labelled by it instead of by its name, which is why POB
    // appears as 'Poblacio total' below.
    CopiaCadenaLimitada(bd->Camp[F_POB].descripcio[0], "Poblacio total", MIDA_DESCRIPCIO_CAMP_DBF);
    struct CAS
    {
        // The field's type decides how the value is written: texts in double quotes, numbers bare,
        // the logical field in single quotes, and dates turned from 20200102 into 02-01-2020.
        int32_t camp;
        // INTERVAL splits numbers and dates at the comma, but a text stays whole: "10,20" gives
        // [10,20], while "B,D" gives one quoted text inside the brackets.
        uint8_t op;
        // A value of blanks only is written as two double quotes, even for a numeric field, so the
        // description does not end at the symbol.
        const char *valor;
        // Added to the compact style. It puts the label in bold and escapes both the symbol and
        // the value.
        uint32_t html;
        const char *esperat;
    } casos[] = {
        {F_NOM, EQ, "Vic", 0, "NOM=\"Vic\""},
        {F_NOM, NO_EQ, "Vic", 0, "NOM=/=\"Vic\""},
        {F_POB, GT, "1000", 0, "'Poblacio total'>1000"}, // a label with a blank in single quotes
        {F_ID, LT_EQ, "7", 0, "ID<=7"},
        {F_ID, LT_EQ, "7", HTML, "<b>ID</b>&lt;=7"},
        {F_DATA, EQ, "20200102", 0, "DATA=02-01-2020"},
        {F_DATA, INTERVAL, "20200101,20201231", 0, "DATA=[01-01-2020,31-12-2020]"},
        {F_ID, INTERVAL, "10,20", 0, "ID=[10,20]"},
        {F_NOM, INTERVAL, "B,D", 0, "NOM=[\"B,D\"]"},
        {F_NOM, EQ_SUBCADENA, "ic", 0, "NOM with \"ic\""},
        {F_NOM, NO_EQ_SUBCADENA, "ic", 0, "NOM wout \"ic\""},
        {F_ACTIU, EQ, "T", 0, "ACTIU='T'"},
        {F_NOM, EQ, "", 0, "NOM=\"\""},
        {F_ID, EQ, "  ", 0, "ID=\"\""},
        {F_NOM, LT, "C", HTML, "<b>NOM</b>&lt;\"C\""},
        // Outside text cannot add markup to an HTML description.
        {F_NOM, EQ, "<i>a&b</i>", HTML, "<b>NOM</b>=\"&lt;i&gt;a&amp;b&lt;/i&gt;\""},
    };
    for (const CAS &c : casos)
        EXPECT_EQ(c.esperat, Unica(COMPACTE | c.html, c.camp, c.op, c.valor)) << c.esperat;
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfConditionTextsTest, VerbalDescriptionsUseTheOperatorWordsAndThePrefix)
{
    EXPECT_EQ("Si NOM equal to Vic", Unica(VERBAL, F_NOM, EQ, "Vic", "Si"));
    EXPECT_EQ("NOM equal to Vic", Unica(VERBAL, F_NOM, EQ, "Vic"));
    EXPECT_EQ("<b>NOM</b> equal to <b>Vic</b>", Unica(VERBAL | HTML, F_NOM, EQ, "Vic"));
    EXPECT_EQ("ID in the interval [10,20]", Unica(VERBAL, F_ID, INTERVAL, "10,20"));
    // In this style values have no quotes, except that a blank one is shown as two of them so that
    // the sentence still has an object.
    EXPECT_EQ("NOM different from \"\"", Unica(VERBAL, F_NOM, NO_EQ, " "));
    // The verbal style wins over the compact one, the compact one over the placeholders.
    EXPECT_EQ("ID less than 3", Unica(VERBAL | COMPACTE | MARCADORS, F_ID, LT, "3"));
    // Styles are tested in a fixed order, so setting several bits is no error and the strongest
    // one decides.
    EXPECT_EQ("ID<3", Unica(COMPACTE | MARCADORS, F_ID, LT, "3"));
    const char *paraules[] = {"equal to",
                              "different from",
                              "less than",
                              "greater than",
                              "less or equal than",
                              "greater or equal than",
                              "in the interval",
                              "containing exactly",
                              "not containing exactly",
                              "containing",
                              "not containing",
                              "containing approximately",
                              "not containing approximately"};
    // The position in the list is the operator code, from EQ at 0 to NO_CONTE_APROX at 12, so the
    // list must keep the order of the codes.
    for (uint8_t op = 0; op <= NO_CONTE_APROX; op++)
    {
        std::string t = Unica(VERBAL, F_NOM, op, "x");
        EXPECT_NE(std::string::npos, t.find(std::string(" ") + paraules[op] + " ")) << t;
    }
    EXPECT_TRUE(Caixes().empty());
    // The list operators follow NO_CONTE_APROX and have no words: the whole text fails with the
    // internal message.
    EXPECT_EQ(NUL, Unica(VERBAL, F_ID, EQ_LLISTA, "1"));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(0u, Caixes()[0].rfind(MissatgeIntern(), 0));
}

TEST_F(DbfConditionTextsTest, LinkWordsSeparatorsAndTheFieldlessAndStylelessCases)
{
    Conjunt c({{-1, F_NOM, EQ, "Vic"}, {-1, F_ID, GT, "1000"}}, {{NEXE_OR, 1}});
    EXPECT_EQ("NOM equal to Vic, or ID greater than 1000", Text(c.cs, bd, VERBAL));
    EXPECT_EQ("NOM=\"Vic\" or ID>1000", Text(c.cs, bd, COMPACTE));
    // Placeholders number the conditions from 1 and show neither field nor value. They leave just
    // the links and the grouping visible.
    EXPECT_EQ("{1} or {2}", Text(c.cs, bd, MARCADORS));
    EXPECT_EQ("{1} <font color=\"#FF3030\" face=\"Arial\" size=3>or</font> {2}",
              Text(c.cs, bd, MARCADORS | HTML));
    // Without a table the label is "Attribute" and the value a number.
    EXPECT_EQ("Attribute=Vic or Attribute>1000", Text(c.cs, nullptr, COMPACTE));
    // A field named by text is looked up among the table's fields.
    Conjunt n({{0, 0, LT, "C"}});
    // The lower-case name finds the field NOM, so the lookup ignores case.
    n.PerNom(0, "nom");
    EXPECT_EQ("NOM<\"C\"", Text(n.cs, bd, COMPACTE));
    EXPECT_TRUE(Caixes().empty());
    // Empty sets give the empty text; no style gives message 508.
    Conjunt sense_valor({{-1, F_ID, EQ, nullptr}});
    // A null value in the only condition makes the set count as empty, which gives an empty text
    // and no message. In the second condition of a linked set it is an error, as a later test
    // shows.
    EXPECT_EQ("", Text(sense_valor.cs, bd, SQL_SDE));
    Conjunt buit({});
    buit.cs->Estat = ESTAT_SENSE_CONDICIONS;
    EXPECT_EQ("", Text(buit.cs, bd, COMPACTE));
    EXPECT_EQ("", Text(nullptr, bd, SQL_SDE));
    EXPECT_EQ("", Text(c.cs, nullptr, SQL_SDE)); // SQL needs a table
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ(NUL, Text(c.cs, bd, HTML));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Encara_no_implementat)}, Caixes());
}

TEST_F(DbfConditionTextsTest, AnUnknownLinkEndsTheChainAfterMessage486)
{
    // Code 7 is no link. The first two conditions are still described, the third is dropped, and
    // the builder writes 0 into the caller's own set, so a later count gives 2 conditions.
    Conjunt c({{-1, F_ID, EQ, "1"}, {-1, F_ID, EQ, "2"}, {-1, F_ID, EQ, "3"}}, {{NEXE_OR, 1}, {7, 2}});
    EXPECT_EQ("{1} or {2}", Text(c.cs, bd, MARCADORS));
    EXPECT_EQ(0, c.cs->Nexe[1]);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(0u, Caixes()[0].rfind(MissatgeIntern(), 0));
}

// ---------------------------------------------------------------- parentheses

TEST_F(DbfConditionTextsTest, PrioritiesPutTheParenthesesWhereTheEngineGroups)
{
    const uint8_t I = NEXE_AND, O = NEXE_OR;
    struct CAS
    {
        // Lower priorities are joined first. With OR 1, AND 3, OR 2, AND 4, conditions 1-2 are
        // joined, then 3-4, then both pairs by the AND. Each of these spans gets its pair of
        // parentheses, and the last AND, which covers everything, gets none.
        std::vector<NEXE> nexes;
        // Links of one kind in a row need no parentheses between them, whatever their priorities,
        // because AND and OR are associative: OR 2, OR 1 gives a flat list.
        const char *esperat;
    } casos[] = {
        {{{I, 1}, {O, 2}}, "({1} and {2}) or {3}"},
        {{{O, 1}, {I, 2}}, "({1} or {2}) and {3}"},
        {{{I, 2}, {O, 1}}, "{1} and ({2} or {3})"},
        {{{I, 1}, {I, 2}}, "{1} and {2} and {3}"},
        {{{O, 2}, {O, 1}}, "{1} or {2} or {3}"},
        // The second OR moves the closing parenthesis of the first; the last link adds none.
        {{{O, 1}, {O, 2}, {I, 3}}, "({1} or {2} or {3}) and {4}"},
        {{{O, 2}, {O, 1}, {I, 3}}, "({1} or {2} or {3}) and {4}"},
        // Every link but the last applied encloses its span.
        {{{O, 1}, {I, 3}, {O, 2}, {I, 4}}, "(({1} or {2}) and ({3} or {4})) and {5}"},
        // Both operands made by links of the same kind share one pair.
        {{{O, 1}, {O, 3}, {O, 2}, {I, 4}}, "({1} or {2} or {3} or {4}) and {5}"},
        {{{I, 1}, {O, 2}, {I, 3}, {O, 4}}, "((({1} and {2}) or {3}) and {4}) or {5}"},
        {{{I, 3}, {O, 1}, {I, 4}, {O, 2}}, "({1} and ({2} or {3})) and ({4} or {5})"},
    };
    for (const CAS &c : casos)
    {
        // One condition more than links. They can all be the same, since placeholders show
        // positions only.
        std::vector<COND> conds(c.nexes.size() + 1, COND{-1, F_ID, EQ, "1"});
        Conjunt s(conds, c.nexes);
        EXPECT_EQ(c.esperat, Text(s.cs, bd, MARCADORS)) << c.esperat;
    }
    // In SQL the parentheses enclose the pieces with their trailing blanks.
    Conjunt s({{-1, F_ID, EQ, "1"}, {-1, F_ID, GT, "2"}, {-1, F_NOM, EQ, "x"}}, {{I, 1}, {O, 2}});
    // Each piece ends in a blank and the closing parenthesis comes after it, so OR follows the
    // parenthesis directly. Tests that compare these texts depend on that exact spacing.
    EXPECT_EQ("(ID='1' AND ID>2 )OR NOM='x' ", Text(s.cs, bd, SQL_SDE));
    EXPECT_TRUE(Caixes().empty());
}

// ---------------------------------------------------------------- SQL texts

TEST_F(DbfConditionTextsTest, SqlPiecesPerOperatorInBothStyles)
{
    struct CAS
    {
        // SQL_ODBC puts the table name before the field and writes dates as {ts ...}. SQL_SDE
        // leaves the field unqualified and writes them as {d ...}.
        uint32_t estil;
        // The type of the field chooses the literal. Orderings on numbers write them without
        // quotes and in a short form, so "+7" becomes 7 and "1e3" becomes 1000 in an equality.
        int32_t camp;
        // NO_EQ and NO_EQ_SUBCADENA add "is null" with OR. In SQL a comparison with null is not
        // true, while the selection engine counts a blank cell as different from any value given.
        uint8_t op;
        // A blank value turns EQ and NO_EQ into null tests. An interval with a single number uses
        // it for both ends: "15" asks for at least 15 and at most 15.
        const char *valor;
        // In a LIKE pattern the wildcards of the value and the escape sign itself get "!" before
        // them: "5%_!" becomes 5!%!_!!. The ESCAPE clause is added just when there is something to
        // escape.
        const char *esperat;
    } casos[] = {
        // Equality quotes every value that is not a date; a number in its canonical form.
        {SQL_ODBC, F_POB, EQ, "5", "MUNI.POB='5' "},
        {SQL_ODBC, F_POB, EQ, " 5.50 ", "MUNI.POB='5.5' "},
        {SQL_SDE, F_POB, EQ, "1e3", "POB='1000' "},
        {SQL_SDE, F_POB, NO_EQ, "5", "(POB<>'5' OR POB is null) "},
        {SQL_SDE, F_NOM, EQ, "", "NOM is null "},
        {SQL_SDE, F_NOM, NO_EQ, "  ", "NOM is not null "},
        {SQL_ODBC, F_POB, EQ, "", "MUNI.POB is null "},
        {SQL_SDE, F_POB, LT, "-2.5", "POB<-2.5 "},
        {SQL_SDE, F_POB, GT, "+7", "POB>7 "},
        {SQL_SDE, F_POB, LT_EQ, "0.1", "POB<=0.1 "},
        {SQL_SDE, F_POB, GT_EQ, "100", "POB>=100 "},
        {SQL_SDE, F_NOM, GT_EQ, "C", "NOM>='C' "},
        {SQL_SDE, F_POB, INTERVAL, "10,20", "(POB>=10 AND POB<=20) "},
        {SQL_SDE, F_POB, INTERVAL, "15", "(POB>=15 AND POB<=15) "},
        {SQL_SDE, F_NOM, INTERVAL, "B,D", "(NOM>='B' AND NOM<='D') "},
        {SQL_ODBC, F_NOM, EQ_SUBCADENA, "ic", "MUNI.NOM LIKE '%ic%' "},
        {SQL_SDE, F_NOM, EQ_SUBCADENA, "ic  ", "NOM LIKE '%ic%' "},
        {SQL_SDE, F_NOM, EQ_SUBCADENA, " ", "NOM LIKE '% %' "},
        {SQL_SDE, F_NOM, NO_EQ_SUBCADENA, "ic", "(NOM NOT LIKE '%ic%' OR NOM is null) "},
        {SQL_ODBC, F_NOM, EQ_SUBCADENA, "5%_!", "MUNI.NOM LIKE '%5!%!_!!%' ESCAPE '!' "},
        {SQL_SDE, F_NOM, NO_EQ_SUBCADENA, "a_b ", "(NOM NOT LIKE '%a!_b%' ESCAPE '!' OR NOM is null) "},
        {SQL_SDE, F_NOM, EQ, "Vic  ", "NOM='Vic' "}, // style 0x20 trims the value
        {SQL_ODBC, F_NOM, EQ, "O'Neil", "MUNI.NOM='O''Neil' "},
        {SQL_SDE, F_ACTIU, EQ, "T", "ACTIU='T' "},
        // Dates: ODBC escapes, validated.
        {SQL_SDE, F_DATA, EQ, "20200102", "DATA={d '2020-01-02'} "},
        {SQL_SDE, F_DATA, INTERVAL, "20200101,20201231",
         "(DATA>={d '2020-01-01'} AND DATA<={d '2020-12-31'}) "},
        {SQL_ODBC, F_DATA, LT, "2020-01-02 10:30:00", "MUNI.DATA<{ts '2020-01-02 10:30:00'} "},
        {SQL_ODBC, F_DATA, GT, "2020-01-02", "MUNI.DATA>{ts '2020-01-02 00:00:00'} "},
        {SQL_ODBC, F_DATA, EQ, "20000229", "MUNI.DATA={ts '2000-02-29 00:00:00'} "},
    };
    for (const CAS &c : casos)
        EXPECT_EQ(c.esperat, Unica(c.estil, c.camp, c.op, c.valor)) << c.esperat;
    EXPECT_TRUE(Caixes().empty());
    // Text 1 replaces the field name and text 2 is an alias, in the style 0x20 only.
    EXPECT_EQ("T.CODI='a' ", Unica(SQL_SDE, F_NOM, EQ, "a", "CODI", "T"));
    // A blank in the replacement name or in the alias brings in the brackets, and each of the two
    // is delimited separately.
    EXPECT_EQ("[ALIES 1].[CAMP X]='a' ", Unica(SQL_SDE, F_NOM, EQ, "a", "CAMP X", "ALIES 1"));
    // The same two texts are ignored in the ODBC style, which keeps its own table and field names.
    EXPECT_EQ("MUNI.NOM='a' ", Unica(SQL_ODBC, F_NOM, EQ, "a", "CODI", "T"));
}

TEST_F(DbfConditionTextsTest, NamesAreDelimitedWithTheirDelimiterDoubled)
{
    // The blank forces delimiters: double quotes in the ODBC style, square brackets in the other.
    CopiaCadenaLimitada(bd->Camp[F_NOM].NomCamp, "NOM CARRER", MIDA_NOM_CAMP_DBF);
    EXPECT_EQ("MUNI.\"NOM CARRER\"='a' ", Unica(SQL_ODBC, F_NOM, EQ, "a"));
    EXPECT_EQ("[NOM CARRER]='a' ", Unica(SQL_SDE, F_NOM, EQ, "a"));
    // Only the closing delimiter of the style has to be doubled. The quote in A"B becomes two
    // inside double quotes and stays single inside brackets.
    CopiaCadenaLimitada(bd->Camp[F_NOM].NomCamp, "A\"B", MIDA_NOM_CAMP_DBF);
    EXPECT_EQ("MUNI.\"A\"\"B\"='a' ", Unica(SQL_ODBC, F_NOM, EQ, "a"));
    EXPECT_EQ("[A\"B]='a' ", Unica(SQL_SDE, F_NOM, EQ, "a"));
    // A name with no blank can still not escape into the statement.
    CopiaCadenaLimitada(bd->Camp[F_NOM].NomCamp, "X;1=1--", MIDA_NOM_CAMP_DBF);
    EXPECT_EQ("MUNI.\"X;1=1--\"='a' ", Unica(SQL_ODBC, F_NOM, EQ, "a"));
    EXPECT_EQ("[X;1=1--]='a' ", Unica(SQL_SDE, F_NOM, EQ, "a"));
    // The opposite case: inside brackets it is "]" that is doubled, so a]b becomes [a]]b].
    EXPECT_EQ("[a]]b]='a' ", Unica(SQL_SDE, F_NOM, EQ, "a", "a]b"));
    // The hyphen would read as a minus sign in SQL, so the table name is delimited too. A plain
    // name such as ID in the same text is left bare.
    CopiaCadenaLimitada(bd->NomFitxer, "C:\\dades\\mun-2020.dbf", sizeof bd->NomFitxer);
    EXPECT_EQ("\"mun-2020\".ID='1' ", Unica(SQL_ODBC, F_ID, EQ, "1"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfConditionTextsTest, ValuesThatAreNotLiteralsOfTheirTypeAreRefused)
{
    struct CAS
    {
        uint32_t estil;
        int32_t camp;
        uint8_t op;
        // A value has to be a literal of its type from end to end. A number followed by more text,
        // "inf", a hexadecimal form or 30 February is refused, and so is the hyphenated date in
        // the style that takes yyyymmdd alone.
        const char *valor;
        uint16_t missatge;
    } casos[] = {
        {SQL_SDE, F_POB, EQ, "5 OR 1=1", msg_general::Caracters_invalids_camp_N},
        {SQL_ODBC, F_POB, LT, "5) OR (1=1", msg_general::Caracters_invalids_camp_N},
        {SQL_SDE, F_POB, GT, "",
         msg_general::Caracters_invalids_camp_N}, // a blank is no number to compare with
        {SQL_SDE, F_POB, INTERVAL, "1,x", msg_general::Caracters_invalids_camp_N},
        {SQL_SDE, F_POB, GT_EQ, "inf", msg_general::Caracters_invalids_camp_N},
        {SQL_SDE, F_POB, LT, "0x10", msg_general::Caracters_invalids_camp_N},
        {SQL_SDE, F_DATA, EQ, "20230230", msg_general::Format_data_incorrecte_s},
        {SQL_SDE, F_DATA, LT, "2020-01-02", msg_general::Format_data_incorrecte_s},
        {SQL_ODBC, F_DATA, EQ, "2020-01-02'} OR 1=1 --", msg_general::Format_data_incorrecte_s},
        {SQL_ODBC, F_DATA, GT, "2020-13-01", msg_general::Format_data_incorrecte_s},
    };
    for (const CAS &c : casos)
    {
        // Empties the recorded messages, so that the size check below counts those of this case
        // alone.
        KxGravadoraBuida();
        EXPECT_EQ(NUL, Unica(c.estil, c.camp, c.op, c.valor)) << c.valor;
        ASSERT_EQ(1u, Caixes().size()) << c.valor;
        // The date message has a text inserted that the table of cases does not hold. It is built
        // here with an empty one, and just the first 30 characters of both are compared.
        std::string esperat = c.missatge == msg_general::Format_data_incorrecte_s
                                  ? MsgS(msg_general::Format_data_incorrecte_s, "")
                                  : Msg(c.missatge);
        EXPECT_EQ(esperat.substr(0, 30), Caixes()[0].substr(0, 30)) << c.valor;
    }
    // Texts are quoted whatever they hold.
    KxGravadoraBuida();
    // Each quote in the value is doubled, so the statement sees one text literal: x' OR '1'='1
    // becomes 'x'' OR ''1''=''1'.
    EXPECT_EQ("NOM='x'' OR ''1''=''1' ", Unica(SQL_SDE, F_NOM, EQ, "x' OR '1'='1"));
    EXPECT_EQ("NOM<'a''); DROP TABLE MUNI; --' ", Unica(SQL_SDE, F_NOM, LT, "a'); DROP TABLE MUNI; --"));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfConditionTextsTest, OperatorsWithoutSqlAndConditionsWithoutValueFailWith486)
{
    // Descriptions have words for the first four of these, but no SQL piece exists for any of the
    // six, so the builder returns null and not a text with a condition left out.
    for (uint8_t op : {CONTE, NO_CONTE, CONTE_APROX, NO_CONTE_APROX, EQ_LLISTA, NO_EQ_LLISTA})
    {
        KxGravadoraBuida();
        EXPECT_EQ(NUL, Unica(SQL_SDE, F_NOM, op, "a"));
        ASSERT_EQ(1u, Caixes().size());
        EXPECT_EQ(0u, Caixes()[0].rfind(MissatgeIntern(), 0));
    }
    KxGravadoraBuida();
    // The first condition is valid, yet no partial text is returned. A WHERE with one condition
    // missing would select other rows.
    Conjunt v({{-1, F_NOM, EQ, "a"}, {-1, F_NOM, EQ, nullptr}}, {{NEXE_OR, 1}});
    EXPECT_EQ(NUL, Text(v.cs, bd, SQL_ODBC));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(0u, Caixes()[0].rfind(MissatgeIntern(), 0));
    // A field path through associated tables needs the table handle.
    KxGravadoraBuida();
    Conjunt n({{0, 0, EQ, "a"}});
    // The name gives a path with steps between backquotes. Following it needs a table handle, and
    // Text passes null for that argument, so the operation is refused with the file name in the
    // message.
    n.PerNom(0, "CODI`0`NOM");
    EXPECT_EQ(NUL, Text(n.cs, bd, SQL_SDE));
    EXPECT_EQ(std::vector<std::string>{MsgS(msg_general::Operacio_no_possible_REL1_s, bd->NomFitxer)},
              Caixes());
}

TEST_F(DbfConditionTextsTest, TheTextBlockGrowsAndIsReusedWhenItIsLargeEnough)
{
    // One hundred conditions is the most a set holds, and the resulting text is far longer than
    // that of the other tests.
    std::vector<COND> conds(100, COND{-1, F_NOM, EQ, "un valor prou llarg"});
    std::vector<NEXE> nexes(99, NEXE{NEXE_AND, 1});
    // Priorities 1 to 99 join the links from left to right.
    for (uint16_t i = 0; i < 99; i++)
        nexes[i].prioritat = static_cast<uint16_t>(i + 1);
    Conjunt c(conds, nexes);
    char *text = nullptr;
    uint32_t capacitat = 0;
    ASSERT_NE(nullptr,
              ConstrueixWhereSQLCondicions(&text, &capacitat, c.cs, bd, nullptr, nullptr, nullptr, SQL_SDE));
    std::string llarg = text;
    // There is one equals sign per condition, since the value holds none: 100 of them show that no
    // condition was lost while the block grew.
    EXPECT_EQ(100u, static_cast<size_t>(std::count(llarg.begin(), llarg.end(), '=')));
    // The block is fitted to the text and its terminator, with nothing spare.
    EXPECT_EQ(llarg.size() + 1, capacitat);
    char *abans = text;
    Conjunt u({{-1, F_ID, EQ, "1"}});
    ASSERT_NE(nullptr,
              ConstrueixWhereSQLCondicions(&text, &capacitat, u.cs, bd, nullptr, nullptr, nullptr, SQL_SDE));
    // The short text is written into the old block: same address, same capacity. Passing both
    // variables back unchanged is what allows this, and the block is then freed once.
    EXPECT_EQ(abans, text);
    EXPECT_STREQ("ID='1' ", text);
    EXPECT_EQ(llarg.size() + 1, capacitat);
    AlliberaGlobal(text);
}

// ---------------------------------------------------------------- the WHERE texts run by SQLite

namespace
{
// A SQLite database reached through unixODBC and the SQLite ODBC driver.
class BaseSQLite
{
  public:
    explicit BaseSQLite(const std::string &fitxer)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        // ODBC wants the version set on the environment before a connection handle can be
        // allocated from it.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        // The driver is found by this name in the driver manager's configuration, so the fixture
        // must have prepared that configuration before an object of this class is made.
        std::string connexio = "DRIVER=SQLite3;Database=" + fitxer + ";";
        SQLCHAR sortida[1024];
        SQLSMALLINT n = 0;
        SQLRETURN r = SQLDriverConnect(dbc, nullptr, (SQLCHAR *)connexio.c_str(), SQL_NTS, sortida,
                                       sizeof sortida, &n, SQL_DRIVER_NOPROMPT);
        // A constructor has no result, so the outcome is kept here. CarregaSQLite asserts it
        // before it runs any statement.
        connectada = SQL_SUCCEEDED(r);
    }
    ~BaseSQLite()
    {
        // The order is fixed by ODBC: disconnect, free the connection, then free the environment
        // it came from.
        if (connectada) SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    bool Executa(const std::string &sql, std::string *error = nullptr)
    {
        SQLHSTMT st;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        SQLRETURN r = SQLExecDirect(st, (SQLCHAR *)sql.c_str(), SQL_NTS);
        // SQL_NO_DATA means that the statement ran but affected no row, which is a success here.
        bool ok = SQL_SUCCEEDED(r) || r == SQL_NO_DATA;
        // The diagnostic belongs to the statement handle and must be read before that handle is
        // freed.
        if (!ok && error) *error = Diagnostic(st);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return ok;
    }
    // The first column of every row, as record numbers; false when the statement fails.
    bool Registres(const std::string &sql, std::vector<uint32_t> &registres, std::string &error)
    {
        registres.clear();
        SQLHSTMT st;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        SQLRETURN r = SQLExecDirect(st, (SQLCHAR *)sql.c_str(), SQL_NTS);
        if (!SQL_SUCCEEDED(r))
        {
            error = Diagnostic(st);
            SQLFreeHandle(SQL_HANDLE_STMT, st);
            return false;
        }
        SQLINTEGER valor = 0;
        SQLLEN ind = 0;
        // The driver writes into `valor` at each fetch, so the variable has to live until the
        // handle is freed. The loop ends at the first fetch that does not succeed, normally the
        // end of the rows.
        SQLBindCol(st, 1, SQL_C_SLONG, &valor, 0, &ind);
        while (SQL_SUCCEEDED(SQLFetch(st)))
            registres.push_back(static_cast<uint32_t>(valor));
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return true;
    }
    bool connectada = false;

  private:
    static std::string Diagnostic(SQLHSTMT st)
    {
        // An SQLSTATE has five characters, and the sixth byte is for the terminator.
        SQLCHAR estat[6], text[512];
        SQLINTEGER natiu;
        SQLSMALLINT n;
        if (SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, st, 1, estat, &natiu, text, sizeof text, &n)))
            return std::string((char *)estat) + " " + (char *)text;
        return "?";
    }
    SQLHENV env = SQL_NULL_HANDLE;
    SQLHDBC dbc = SQL_NULL_HANDLE;
};

// The rows of the comparison table: ID N(4), NOM C(10), POB N(9,2), DATA D(8), CODI C(3); the
// CODI field links to "cod.dbf": CLAU C(3), NOMC C(8), VAL N(5).
struct FILA
{
    // Cells are kept as text, exactly as the DBF file will show them, and an empty one is a blank
    // cell.
    const char *id, *nom, *pob, *data, *codi;
};
// The position of a row is its record number, so ID 1 is record 0. Two rows have key X, which
// cod.dbf lacks, and one has no key. There are also a quote, a leading blank, a lower-case name
// and 1e3, which equals 1000.
const FILA FILES[] = {
    {"1", "Vic", "45000.5", "20200102", "A"},
    {"2", "Berga", "17000", "19991231", "B"},
    {"3", "", "900", "", "C"},
    {"4", "Alella", "", "20200601", "X"},
    {"5", "Banyoles", "20000", "20201231", ""},
    {"6", "D", "10", "20200101", "A"},
    {"7", "DA", "20", "20210315", "B"},
    {"8", "O'Neil", "-5.25", "20200102", "D"},
    {"9", "vicus", "0", "19800229", "C"},
    {"10", " Torre", "1000", "20200615", "D"},
    {"11", "Vic", "1000", "20200102", "A"},
    {"12", "BANANA", "1e3", "20200601", "X"},
};
struct FILA_COD
{
    const char *clau, *nomc, *val;
};
const FILA_COD FILES_COD[] = {
    {"A", "alfa", "1"}, {"B", "beta", "20"}, {"C", "gamma", ""}, {"D", "delta", "300"}};

enum
{
    // These values index TIPUS_MUNI and must follow the field order in which SetUp creates MUNI.
    C_ID,
    C_NOM,
    C_POB,
    C_DATA,
    C_CODI
};
enum
{
    // The same holds for these, TIPUS_COD and the fields of cod.dbf.
    A_CLAU,
    A_NOMC,
    A_VAL
};

// Gives exactly `amplada` characters, since a DBF record has fixed columns and one cell of the
// wrong width would shift the rest. "900" in 9 to the right gets six blanks in front, and a longer
// text is cut.
std::string Ajusta(const char *text, size_t amplada, bool dreta)
{
    std::string t = text;
    if (t.size() >= amplada) return t.substr(0, amplada);
    return dreta ? std::string(amplada - t.size(), ' ') + t : t + std::string(amplada - t.size(), ' ');
}

// The brute-force evaluation of the comparison rules.
const double SENSE_VALOR = 2.9e+301;

bool Iguals(double x, double v)
{
    // The tolerance is relative to the larger number: near 1000 it is about 5.6e-12. Around zero
    // it vanishes, so 0 equals just 0.
    return std::fabs(x - v) <= 25 * DBL_EPSILON * std::max(std::fabs(x), std::fabs(v));
}
bool Valid(double x)
{
    // Keeps blank cells out of the orderings. Without it the blank POB of record 3 would count as
    // greater than 1000, because the mark for blanks is a huge number.
    return std::isfinite(x) && !Iguals(x, SENSE_VALOR) && !Iguals(x, -SENSE_VALOR);
}
std::string SenseBlancsDreta(std::string s)
{
    // Trailing blanks are padding of the column. Leading ones belong to the text, so " Torre"
    // keeps its blank.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}
bool EsBlanca(const std::string &s)
{
    return s.find_first_not_of(" \t") == std::string::npos;
}

bool CompleixNumeric(const std::string &cella, uint8_t op, const std::string &valor)
{
    // A blank cell and a blank value get the same mark, so EQ with a blank value selects the blank
    // cells, and NO_EQ with 1000 selects them as well.
    double x = EsBlanca(cella) ? SENSE_VALOR : atof(cella.c_str());
    if (op == INTERVAL)
    {
        double a = 0, b = 0;
        // Both ends are needed: a value with fewer than two numbers selects nothing.
        if (sscanf(valor.c_str(), "%lf,%lf", &a, &b) != 2) return false;
        return Valid(x) && a <= x && x <= b;
    }
    double v = EsBlanca(valor) ? SENSE_VALOR : atof(valor.c_str());
    switch (op)
    {
    case EQ:
        return Iguals(x, v);
    case NO_EQ:
        return !Iguals(x, v);
    case LT:
        return Valid(x) && x < v;
    case GT:
        return Valid(x) && x > v;
    case LT_EQ:
        return Valid(x) && x <= v;
    case GT_EQ:
        return Valid(x) && x >= v;
    default:
        // An operator without a rule must fail the test and not pass silently as "does not match".
        ADD_FAILURE() << "operator " << int(op);
        return false;
    }
}

bool CompleixText(const std::string &cella_bruta, uint8_t op, const std::string &valor_brut)
{
    std::string cella = SenseBlancsDreta(cella_bruta), valor = SenseBlancsDreta(valor_brut);
    // strcmp compares bytes, so upper case comes before lower case: "vicus" is greater than "D",
    // and "BANANA" comes before "Banyoles".
    int c = strcmp(cella.c_str(), valor.c_str());
    switch (op)
    {
    case EQ:
        return c == 0;
    case NO_EQ:
        return c != 0;
    case LT:
        // As with numbers, a blank cell takes part in no ordering. It can be selected by EQ and
        // NO_EQ.
        return !cella.empty() && c < 0;
    case GT:
        return !cella.empty() && c > 0;
    case LT_EQ:
        return !cella.empty() && c <= 0;
    case GT_EQ:
        return !cella.empty() && c >= 0;
    case INTERVAL:
    {
        size_t coma = valor.find(',');
        if (coma == std::string::npos) return false;
        std::string a = valor.substr(0, coma), b = valor.substr(coma + 1);
        // The upper end compares whole texts, the lower end just as many characters as it has. For
        // "B,D" the names Berga, Banyoles, BANANA and D qualify, while DA is already beyond D.
        return strcmp(cella.c_str(), b.c_str()) <= 0 && strncmp(cella.c_str(), a.c_str(), a.size()) >= 0;
    }
    case EQ_SUBCADENA:
        return cella.find(valor) != std::string::npos;
    case NO_EQ_SUBCADENA:
        return cella.find(valor) == std::string::npos;
    default:
        ADD_FAILURE() << "operator " << int(op);
        return false;
    }
}

// One condition of the comparison sets; `taula` -1 or the link field C_CODI.
struct CONDICIO_PROVA
{
    int32_t taula;
    int32_t camp;
    uint8_t op;
    const char *valor;
};
struct CONJUNT_PROVA
{
    // The brute-force evaluation reads the group of condition k + 1 for link k, so there must be
    // one link fewer than conditions.
    std::vector<CONDICIO_PROVA> conds;
    std::vector<NEXE> nexes;
};

// The date field is not numeric here: as yyyymmdd, the order of the texts is the order of the
// dates.
const char TIPUS_MUNI[] = {'N', 'C', 'N', 'D', 'C'};
const char TIPUS_COD[] = {'C', 'C', 'N'};

bool CompleixFila(const FILA &f, const CONDICIO_PROVA &c)
{
    std::string valor = c.valor;
    if (c.taula == C_CODI)
    {
        // The associated record of the row's key; none selects nothing.
        for (const FILA_COD &a : FILES_COD)
            if (std::string(a.clau) == f.codi && *f.codi)
            {
                const char *cella = c.camp == A_CLAU ? a.clau : c.camp == A_NOMC ? a.nomc : a.val;
                return TIPUS_COD[c.camp] == 'N' ? CompleixNumeric(cella, c.op, valor)
                                                : CompleixText(cella, c.op, valor);
            }
        // Even a "different from" condition fails without an associated record. Records 3 and 11,
        // with key X, and record 4, without a key, are selected by no condition on the associated
        // table.
        return false;
    }
    const char *cella = c.camp == C_ID     ? f.id
                        : c.camp == C_NOM  ? f.nom
                        : c.camp == C_POB  ? f.pob
                        : c.camp == C_DATA ? f.data
                                           : f.codi;
    return TIPUS_MUNI[c.camp] == 'N' ? CompleixNumeric(cella, c.op, valor) : CompleixText(cella, c.op, valor);
}

// The links joined in the order of their priorities, as groups of neighbouring conditions.
std::vector<uint32_t> ForcaBruta(const CONJUNT_PROVA &p)
{
    std::vector<uint32_t> r;
    for (uint32_t i = 0; i < sizeof FILES / sizeof FILES[0]; i++)
    {
        size_t n = p.conds.size();
        std::vector<bool> valor(n);
        // grup[k] is the index of the first condition of the group that k belongs to, and the
        // truth of the group is kept at that index. At the start each condition is its own group.
        std::vector<size_t> grup(n);
        for (size_t k = 0; k < n; k++)
        {
            valor[k] = CompleixFila(FILES[i], p.conds[k]);
            grup[k] = k;
        }
        // Holds link numbers sorted by priority. std::sort does not keep the order of equal
        // elements, so the priorities within a set must differ.
        std::vector<size_t> ordre(p.nexes.size());
        std::iota(ordre.begin(), ordre.end(), 0);
        std::sort(ordre.begin(), ordre.end(),
                  [&](size_t a, size_t b) { return p.nexes[a].prioritat < p.nexes[b].prioritat; });
        for (size_t k : ordre)
        {
            // For A AND B OR C with priorities 2 and 1, the OR joins 1 and 2 first, giving groups
            // 0,1,1. The AND then joins group 0 with group 1, which gives A AND (B OR C).
            size_t e = grup[k], d = grup[k + 1];
            bool v = p.nexes[k].nexe == NEXE_AND ? valor[e] && valor[d] : valor[e] || valor[d];
            for (size_t j = 0; j < n; j++)
                if (grup[j] == d || grup[j] == e) grup[j] = e;
            valor[e] = v;
        }
        // After the last link all conditions are in group 0. A set of one condition has no links
        // and gets here with its own value.
        if (valor[grup[0]]) r.push_back(i);
    }
    return r;
}

// Record numbers as one line of text, such as "0 10 ", so that a failed comparison prints both
// selections in full.
std::string Text(const std::vector<uint32_t> &v)
{
    std::string s;
    for (uint32_t x : v)
        s += std::to_string(x) + " ";
    return s;
}
} // namespace

// The driver manager fixes its configuration folder at its first use in the process: SQLite is
// reached through the tests' own configuration, as the ODBC suites that may run after this one
// in the same process expect.
class DbfConditionTextsSqliteTest : public DbfTest, protected kxsuport::FontsODBCProva
{
  protected:
    BASE_DADES_XP *bd = nullptr;

    void SetUp() override
    {
        DbfTest::SetUp();
        // Must come before the first ODBC call, and an ASSERT is used because nothing below makes
        // sense without the driver.
        ASSERT_TRUE(PreparaFontsODBC()) << "the SQLite ODBC driver (libsqliteodbc) is not installed";
        BASE_DADES_XP *cod = CreaTaula({{"CLAU", 'C', 3, 0}, {"NOMC", 'C', 8, 0}, {"VAL", 'N', 5, 0}});
        std::vector<std::string> rc;
        // The blank before each record is the DBF deletion mark, which says that the record is not
        // deleted. The widths are those of the fields created above.
        for (const FILA_COD &a : FILES_COD)
            rc.push_back(" " + Ajusta(a.clau, 3, false) + Ajusta(a.nomc, 8, false) + Ajusta(a.val, 5, true));
        // The associated table has to be on disk before MUNI is opened with its associations.
        ASSERT_TRUE(EscriuTaula(cod, Nom("cod.dbf"), rc));
        AlliberaBDXP(cod);

        BASE_DADES_XP *muni = CreaTaula({{"ID", 'N', 4, 0},
                                         {"NOM", 'C', 10, 0},
                                         {"POB", 'N', 9, 2},
                                         {"DATA", 'D', 8, 0},
                                         {"CODI", 'C', 3, 0}});
        std::vector<std::string> rm;
        for (const FILA &f : FILES)
            rm.push_back(" " + Ajusta(f.id, 4, true) + Ajusta(f.nom, 10, false) + Ajusta(f.pob, 9, true) +
                         Ajusta(f.data, 8, false) + Ajusta(f.codi, 3, false));
        ASSERT_TRUE(EscriuTaula(muni, Nom("MUNI.dbf"), rm));
        AlliberaBDXP(muni);
        Escriu(dir / "MUNI.rel",
               "[ASSOCIAT]\r\nNomFitxer=cod.dbf\r\nAssociatRel=CLAU\r\nPrincipalRel=CODI\r\n");
        // The .rel file has just been written, so cached settings are dropped before the table
        // looks for it.
        ReiniciaCacheINI();

        bd = ObreDBF(Nom("MUNI.dbf").c_str(), OBRE_DBF_SENSE_REL);
        ASSERT_NE(nullptr, bd);
        ASSERT_EQ(0, ObreTaulesAssociadesBDXP(bd));
        // Confirms that CODI was taken as a link field. Otherwise the conditions on the associated
        // table would not test what they are meant to.
        ASSERT_EQ(CAMP_DBF_LINK_REL1, bd->Camp[C_CODI].visible);
        // Drops any message left by the preparation, since the tests expect an empty list at their
        // end.
        KxGravadoraBuida();
    }
    void TearDown() override
    {
        // An ASSERT in SetUp can stop it before the table is opened, and then there is nothing to
        // free.
        if (bd) AlliberaBDXPAmbAssociades(bd);
        DbfTest::TearDown();
        TreuFontsODBC();
    }

    // The rows loaded into a SQLite table MUNI: blank cells as nulls, texts without their
    // trailing blanks, dates as "yyyy-mm-dd" (with " 00:00:00" for the timestamp style).
    void CarregaSQLite(BaseSQLite &db, bool timestamps)
    {
        ASSERT_TRUE(db.connectada);
        ASSERT_TRUE(
            db.Executa("CREATE TABLE MUNI (R INTEGER, ID REAL, NOM TEXT, POB REAL, DATA TEXT, CODI TEXT)"));
        // A text becomes a literal with its quotes doubled, as in 'O''Neil', and a blank one
        // becomes NULL, which is what the "is null" pieces look for.
        auto text = [](const char *t)
        {
            std::string s = SenseBlancsDreta(t);
            if (s.empty()) return std::string("NULL");
            std::string q = "'";
            for (char c : s)
                q += c == '\'' ? std::string("''") : std::string(1, c);
            return q + "'";
        };
        // Numbers go in without quotes. SQL reads 1e3 as 1000, so that cell can stay as it is.
        auto numero = [](const char *t) { return EsBlanca(t) ? std::string("NULL") : std::string(t); };
        for (uint32_t i = 0; i < sizeof FILES / sizeof FILES[0]; i++)
        {
            const FILA &f = FILES[i];
            std::string data = "NULL";
            if (*f.data)
            {
                std::string d = f.data;
                // 20200102 is stored as '2020-01-02', with the time added for timestamps. SQLite
                // compares this column as text, so the stored form has to be the one that the date
                // literals of the style hold.
                data = "'" + d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) +
                       (timestamps ? " 00:00:00'" : "'");
            }
            // R gets the same zero-based number that the engine and the brute-force evaluation use
            // for the record.
            std::string sql = "INSERT INTO MUNI VALUES (" + std::to_string(i) + "," + numero(f.id) + "," +
                              text(f.nom) + "," + numero(f.pob) + "," + data + "," + text(f.codi) + ")";
            ASSERT_TRUE(db.Executa(sql)) << sql;
        }
        // The engine compares texts case-sensitively.
        ASSERT_TRUE(db.Executa("PRAGMA case_sensitive_like = ON"));
    }

    // The records that the engine selects, or "<failed>".
    std::string Motor(const CONJUNT_PROVA &p)
    {
        std::vector<COND> conds;
        for (const CONDICIO_PROVA &c : p.conds)
            conds.push_back({c.taula, c.camp, c.op, c.valor});
        Conjunt s(conds, p.nexes);
        uint32_t n = 0, *registres = nullptr;
        // Any result other than 0 is a failure. The returned word can equal no list of numbers, so
        // the comparison fails visibly.
        if (SeleccionaRegistresCondicio(bd, nullptr, s.cs, nullptr, &n, &registres) != 0) return "<failed>";
        std::vector<uint32_t> v(registres, registres + n);
        free(registres);
        // Sorted because the other two selections are in ascending order and the texts are
        // compared as a whole.
        std::sort(v.begin(), v.end());
        return Text(v);
    }
};

TEST_F(DbfConditionTextsSqliteTest, WhereTextsSelectWhatTheEngineAndABruteForceEvaluationSelect)
{
    const uint8_t I = NEXE_AND, O = NEXE_OR;
    const int P = TAULA_CONDICIO_PROPIA;
    // Each set is run in both SQL styles. POB equal to "1e3", for instance, must select records 9,
    // 10 and 11 everywhere, and names in the interval "B,D" records 1, 4, 5 and 11.
    const std::vector<CONJUNT_PROVA> conjunts = {
        // Numbers: blanks, tolerance-free orderings, intervals, canonical forms.
        {{{P, C_POB, EQ, "20000"}}, {}},
        {{{P, C_POB, EQ, "1000"}}, {}},
        {{{P, C_POB, EQ, "1e3"}}, {}},
        {{{P, C_POB, EQ, ""}}, {}},
        {{{P, C_POB, NO_EQ, "1000"}}, {}},
        {{{P, C_POB, NO_EQ, " "}}, {}},
        {{{P, C_POB, LT, "1000"}}, {}},
        {{{P, C_POB, GT, "1000"}}, {}},
        {{{P, C_POB, LT_EQ, "1000"}}, {}},
        {{{P, C_POB, GT_EQ, "-5.25"}}, {}},
        {{{P, C_POB, INTERVAL, "10,20"}}, {}},
        {{{P, C_POB, INTERVAL, "-10,900"}}, {}},
        {{{P, C_POB, EQ, "45000.50"}}, {}},
        {{{P, C_ID, GT, "+6"}}, {}},
        // Texts.
        {{{P, C_NOM, EQ, "Vic"}}, {}},
        {{{P, C_NOM, EQ, ""}}, {}},
        {{{P, C_NOM, NO_EQ, "Vic"}}, {}},
        {{{P, C_NOM, NO_EQ, ""}}, {}},
        {{{P, C_NOM, LT, "C"}}, {}},
        {{{P, C_NOM, GT, "C"}}, {}},
        {{{P, C_NOM, LT_EQ, "D"}}, {}},
        {{{P, C_NOM, GT_EQ, "D"}}, {}},
        {{{P, C_NOM, LT, ""}}, {}},
        {{{P, C_NOM, GT, ""}}, {}},
        {{{P, C_NOM, INTERVAL, "B,D"}}, {}},
        {{{P, C_NOM, EQ_SUBCADENA, "ic"}}, {}},
        {{{P, C_NOM, EQ_SUBCADENA, "Vic"}}, {}},
        {{{P, C_NOM, NO_EQ_SUBCADENA, "ic"}}, {}},
        // A value's wildcards stand for themselves: "A_" is no "AN" of BANANA, "%" no name at all.
        {{{P, C_NOM, EQ_SUBCADENA, "A_"}}, {}},
        {{{P, C_NOM, EQ_SUBCADENA, "%"}}, {}},
        {{{P, C_NOM, NO_EQ_SUBCADENA, "_"}}, {}},
        {{{P, C_NOM, EQ, "O'Neil"}}, {}},
        {{{P, C_NOM, EQ, " Torre"}}, {}},
        // Injection attempts select what the engine selects: nothing more.
        {{{P, C_NOM, EQ, "x' OR '1'='1"}}, {}},
        {{{P, C_NOM, NO_EQ_SUBCADENA, "%' OR 1=1 OR NOM LIKE '"}}, {}},
        // Dates.
        {{{P, C_DATA, EQ, "20200102"}}, {}},
        {{{P, C_DATA, NO_EQ, "20200102"}}, {}},
        {{{P, C_DATA, EQ, ""}}, {}},
        {{{P, C_DATA, NO_EQ, ""}}, {}},
        {{{P, C_DATA, LT, "20200601"}}, {}},
        {{{P, C_DATA, GT, "20200601"}}, {}},
        {{{P, C_DATA, LT_EQ, "20200601"}}, {}},
        {{{P, C_DATA, GT_EQ, "20200601"}}, {}},
        {{{P, C_DATA, INTERVAL, "20200101,20201231"}}, {}},
        {{{P, C_DATA, EQ, "19800229"}}, {}},
        // Links and priorities.
        {{{P, C_POB, GT, "1000"}, {P, C_NOM, LT, "C"}}, {{I, 1}}},
        {{{P, C_POB, GT, "1000"}, {P, C_NOM, LT, "C"}}, {{O, 1}}},
        {{{P, C_NOM, EQ, "Vic"}, {P, C_POB, GT, "1000"}, {P, C_DATA, EQ, "20200601"}}, {{I, 1}, {O, 2}}},
        {{{P, C_NOM, EQ, "Vic"}, {P, C_POB, GT, "1000"}, {P, C_DATA, EQ, "20200601"}}, {{I, 2}, {O, 1}}},
        {{{P, C_ID, EQ, "1"}, {P, C_ID, EQ, "2"}, {P, C_ID, EQ, "3"}, {P, C_DATA, LT, "20200601"}},
         {{O, 1}, {O, 2}, {I, 3}}},
        {{{P, C_ID, LT, "9"},
          {P, C_NOM, GT, "B"},
          {P, C_POB, LT, "100"},
          {P, C_DATA, GT, "20000101"},
          {P, C_ID, EQ, "12"}},
         {{I, 3}, {O, 1}, {I, 4}, {O, 2}}},
        {{{P, C_ID, LT, "9"},
          {P, C_NOM, GT, "B"},
          {P, C_POB, LT, "100"},
          {P, C_DATA, GT, "20000101"},
          {P, C_ID, EQ, "12"}},
         {{O, 2}, {I, 1}, {O, 4}, {I, 3}}},
        {{{P, C_ID, EQ, "1"}, {P, C_ID, EQ, "3"}, {P, C_ID, EQ, "5"}}, {{O, 1}, {O, 2}}},
        // Conditions on the associated table of the link field: key lists, and always false when
        // no associated record qualifies.
        {{{C_CODI, A_NOMC, EQ, "beta"}}, {}},
        {{{C_CODI, A_NOMC, NO_EQ, "beta"}}, {}},
        {{{C_CODI, A_VAL, GT, "10"}}, {}},
        {{{C_CODI, A_VAL, EQ, ""}}, {}},
        {{{C_CODI, A_NOMC, EQ, "omega"}}, {}},
        {{{C_CODI, A_NOMC, EQ, "omega"}, {P, C_ID, LT, "3"}}, {{O, 1}}},
        {{{C_CODI, A_NOMC, EQ_SUBCADENA, "a"}, {P, C_POB, GT, "100"}}, {{I, 1}}},
    };
    fs::path fitxer_sde = dir / "sde.sqlite", fitxer_odbc = dir / "odbc.sqlite";
    // Two databases, because the styles write dates differently and each needs its rows stored in
    // the matching form.
    BaseSQLite sde(fitxer_sde.string()), odbc(fitxer_odbc.string());
    CarregaSQLite(sde, false);
    CarregaSQLite(odbc, true);
    for (const CONJUNT_PROVA &p : conjunts)
    {
        // The brute-force result is the reference: both WHERE texts and the engine are compared
        // with it, so a failure shows which of them departs from the rules.
        std::string forca = Text(ForcaBruta(p));
        std::string motor = Motor(p);
        for (uint32_t estil : {SQL_SDE, SQL_ODBC})
        {
            std::vector<COND> conds;
            for (const CONDICIO_PROVA &c : p.conds)
                conds.push_back({c.taula, c.camp, c.op, c.valor});
            Conjunt s(conds, p.nexes);
            std::string where = Text(s.cs, bd, estil);
            // A null text stops the test here, before it is put into a statement. The first
            // message is shown if there is one.
            ASSERT_NE(NUL, where) << (Caixes().empty() ? "" : Caixes()[0]);
            std::vector<uint32_t> files;
            std::string error;
            BaseSQLite &db = estil == SQL_SDE ? sde : odbc;
            // ORDER BY makes the rows arrive in the ascending order that the comparison expects.
            ASSERT_TRUE(db.Registres("SELECT R FROM MUNI WHERE " + where + " ORDER BY R", files, error))
                << where << ": " << error;
            EXPECT_EQ(forca, Text(files)) << where;
        }
        EXPECT_EQ(forca, motor) << p.conds[0].valor;
    }
    // The index after the expectation is evaluated only when it fails, and then the list has at
    // least one message.
    EXPECT_TRUE(Caixes().empty()) << Caixes()[0];
    // The table is still whole after the injection attempts.
    std::vector<uint32_t> totes;
    std::string error;
    ASSERT_TRUE(sde.Registres("SELECT R FROM MUNI", totes, error));
    EXPECT_EQ(sizeof FILES / sizeof FILES[0], totes.size());
}

TEST_F(DbfConditionTextsSqliteTest, LinkFieldConditionsBecomeKeyListsOrAnAlwaysFalsePredicate)
{
    // One associated record, B, has this name, so the list has one key and needs no parentheses.
    Conjunt u({{C_CODI, A_NOMC, EQ, "beta"}});
    EXPECT_EQ("CODI='B' ", Text(u.cs, bd, SQL_SDE));
    // VAL is 20 for B and 300 for D. C has a blank there, which takes part in no ordering, so two
    // keys are joined by OR and enclosed.
    Conjunt d({{C_CODI, A_VAL, GT, "10"}});
    EXPECT_EQ("(CODI='B' OR CODI='D' )", Text(d.cs, bd, SQL_SDE));
    Conjunt t({{C_CODI, A_NOMC, NO_EQ, "beta"}});
    EXPECT_EQ("(MUNI.CODI='A' OR MUNI.CODI='C' OR MUNI.CODI='D' )", Text(t.cs, bd, SQL_ODBC));
    // No record is called omega. The false predicate 1=0 keeps the place of the condition, so the
    // link after it still has two operands.
    Conjunt cap({{C_CODI, A_NOMC, EQ, "omega"}, {-1, C_ID, EQ, "2"}}, {{NEXE_AND, 1}});
    EXPECT_EQ("1=0 AND ID='2' ", Text(cap.cs, bd, SQL_SDE));
    // Descriptions name the associated field.
    EXPECT_EQ("NOMC=\"beta\"", Text(u.cs, bd, COMPACTE));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfConditionTextsTest, NumericLinkKeysLoseTheirTrailingZeros)
{
    BASE_DADES_XP *cod = CreaTaula({{"NUM", 'N', 6, 2}, {"TEXT", 'C', 6, 0}});
    // Each record is the deletion mark, six characters of number and six of text. Two records
    // share "dotze", so one condition gives two keys.
    ASSERT_TRUE(EscriuTaula(cod, Nom("cod.dbf"), {"  12.00dotze ", "   3.50tres  ", "  40.00dotze "}));
    AlliberaBDXP(cod);
    BASE_DADES_XP *t = CreaTaula({{"CODI", 'N', 6, 2}});
    ASSERT_TRUE(EscriuTaula(t, Nom("t.dbf"), {"  12.00", "   3.50"}));
    AlliberaBDXP(t);
    Escriu(dir / "t.rel", "[ASSOCIAT]\r\nNomFitxer=cod.dbf\r\nAssociatRel=NUM\r\nPrincipalRel=CODI\r\n");
    ReiniciaCacheINI();
    t = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, t);
    ASSERT_EQ(0, ObreTaulesAssociadesBDXP(t));
    // Table 0 is the link field CODI of t.dbf, and field 1 is TEXT in the associated table.
    Conjunt c({{0, 1, EQ, "dotze"}});
    // The keys 12.00 and 40.00 lose their decimals, but the zero of 40 stays because it stands
    // before the point.
    EXPECT_EQ("(CODI='12' OR CODI='40' )", Text(c.cs, t, SQL_SDE));
    Conjunt d({{0, 1, EQ, "tres"}});
    // Here one decimal remains: 3.50 becomes 3.5. The qualifier comes from the file name t.dbf.
    EXPECT_EQ("t.CODI='3.5' ", Text(d.cs, t, SQL_ODBC));
    EXPECT_TRUE(Caixes().empty());
    AlliberaBDXPAmbAssociades(t);
}
