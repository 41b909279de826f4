// Condition sets through the table handle: one table of sets evaluated over a DBF table by the
// DBF road, through a handle on the same DBF table and through a handle on the same rows in
// SQLite (the real driver manager and SQLite ODBC driver), all compared with an evaluator written
// here; the SQL texts of the handle road run by sqlite3 over those rows; fields of associated
// tables reached through field paths; distinct values against sqlite3; the graphic identifiers
// of a layer described by a REL 4 ".rel".
#include "dbf_fixture.h"
#include "odbc/sql_fixture.h"

#include "odbc/condition_texts.h"
#include "odbc/condition_sets.h"
#include "odbc/distinct_values.h"
#include "rel/selected_graphic_ids.h"
#include "general/memory_blocks.h"
#include "messages/general.h"
#include "odbc/associated_tables.h"
#include "odbc/sql_open.h"
#include "odbc/sql_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

using kxdbf::Dreta;
using kxdbf::Esquerra;

namespace
{
namespace fs = std::filesystem;

// t: ID N(4), POB N(10,2), NOM C(12), MUN C(5); in SQLite the same rows in "t x" with the
// columns ID, "POB total", 'NOM "q"' and MUN (blank cells as NULL).
enum
{
    // These values index NOM_DBF, NOM_SQLITE, TIPUS and the array in CampFila, and are also the
    // field positions in both tables. A change of order has to be made in all those places.
    C_ID,
    C_POB,
    C_NOM,
    C_MUN
};
const char *const NOM_DBF[] = {"ID", "POB", "NOM", "MUN"};
// The SQLite names hold a blank and quotes on purpose, so that names must be quoted in the SQL
// texts. ID and MUN are spelled as in the DBF table, which lets some texts be compared between the
// two handles.
const char *const NOM_SQLITE[] = {"ID", "POB total", "NOM \"q\"", "MUN"};
const char TIPUS[] = {'N', 'N', 'C', 'C'};

// Cells are kept as unpadded text, numbers included. An empty string becomes a blank cell in the
// DBF table and NULL in SQLite.
struct FILA
{
    const char *id, *pob, *nom, *mun;
};
// The record number is the position from 0, so it is ID minus 1. The rows include repeated values,
// names that differ only in case, a quote inside a name, a blank number, a blank name and a blank
// key.
const FILA FILES[] = {
    {"1", "1000", "BANANA", "A"}, {"2", "1000.5", "D", "B"},    {"3", "", "DA", "C"},
    {"4", "1", "Avila", "X"},     {"5", "-5", "", "A"},         {"6", "10", "Berga gran", ""},
    {"7", "20", "bERGA", "B"},    {"8", "15.5", "O'Neil", "C"}, {"9", "0", "BANANA", "A"},
    {"10", "20", "Zeta", "B"},
};
const size_t N_FILES = sizeof FILES / sizeof FILES[0];

// mun: CLAU C(5), NOMMUN C(12), SUP N(6); "C" reaches blank values, "Z" no record of t.
struct MUNICIPI
{
    const char *clau, *nom, *sup;
};
// The keys are deliberately not in alphabetical order, because the predicates made from a relation
// list them in the order of this table.
const MUNICIPI MUNICIPIS[] = {
    {"B", "Berga", "1700"}, {"A", "Alella", "900"}, {"C", "", ""}, {"Z", "Zuera", "5"}};

struct COND
{
    int camp; // of t, or 10 + field of mun through MUN
    uint8_t op;
    std::string valor;
};
// A set of n conditions has n - 1 connectives, where nexes[i] joins conditions i and i + 1. The
// connective with the lowest priority number is applied first.
struct JOC
{
    std::vector<COND> conds;
    std::vector<uint8_t> nexes;
    std::vector<uint16_t> prioritats; // from 1
};

// ---- the evaluator, written from the rules ----

const double SENSE_VALOR = 2.9e+301;
bool Blanc(const std::string &s)
{
    // An empty string counts as blank too, since nothing is found in it.
    return s.find_first_not_of(" \t") == std::string::npos;
}
bool Iguals(double x, double v)
{
    // The tolerance is relative, about 5.6e-15 of the larger value, so around 1000 it is some
    // 5.6e-12. Two zeros are equal because 0 <= 0 holds.
    return std::fabs(x - v) <= 25 * std::ldexp(1.0, -52) * std::max(std::fabs(x), std::fabs(v));
}
bool Valid(double x)
{
    // A blank number is represented by SENSE_VALOR, and the ordered comparisons use this test to
    // leave it out.
    return std::isfinite(x) && !Iguals(x, SENSE_VALOR) && !Iguals(x, -SENSE_VALOR);
}
std::string Majuscules(std::string s)
{
    // Only the letters a to z change; accented letters stay as they are.
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    return s;
}

// This restates the selection rules independently of the engine. Cells arrive without padding.
// Operators that are not handled for the type are reported as a test failure, so a new set cannot
// pass unnoticed with a false result.
bool Compleix(const std::string &cella, char tipus, uint8_t op, const std::string &valor)
{
    if (tipus == 'N')
    {
        // A blank takes part in equality as an ordinary value: EQ with a blank finds blank cells,
        // and NO_EQ "1000" also selects the blank POB of record 2. The order comparisons reject it
        // through Valid.
        double x = Blanc(cella) ? SENSE_VALOR : std::strtod(cella.c_str(), nullptr);
        double v = Blanc(valor) ? SENSE_VALOR : std::strtod(valor.c_str(), nullptr);
        switch (op)
        {
        case EQ:
            return Iguals(x, v);
        case NO_EQ:
            return !Iguals(x, v);
        case LT:
            return Valid(x) && Valid(v) && x < v;
        case GT:
            return Valid(x) && Valid(v) && x > v;
        case LT_EQ:
            return Valid(x) && Valid(v) && x <= v;
        case GT_EQ:
            return Valid(x) && Valid(v) && x >= v;
        case INTERVAL:
        {
            // Both ends belong to the interval: "10,20" selects the POB values 10, 15.5 and the
            // two 20s, records 5, 7, 6 and 9.
            size_t coma = valor.find(',');
            double a = std::strtod(valor.substr(0, coma).c_str(), nullptr);
            double b = std::strtod(valor.substr(coma + 1).c_str(), nullptr);
            return Valid(x) && a <= x && x <= b;
        }
        }
        ADD_FAILURE() << "operator " << int(op);
        return false;
    }
    std::string s = cella, t = valor;
    // These four operators ignore case, so "berga" is found in both "Berga gran" and "bERGA". The
    // EQ_SUBCADENA pair compares the letters as they are.
    if (op == CONTE || op == NO_CONTE || op == CONTE_APROX || op == NO_CONTE_APROX)
    {
        s = Majuscules(s);
        t = Majuscules(t);
    }
    switch (op)
    {
    case EQ:
        return s == t;
    case NO_EQ:
        return s != t;
    case LT:
        // A blank would sort before any text, so it is excluded explicitly: LT "C" selects BANANA,
        // Avila and Berga gran, but not the blank name of record 4.
        return !Blanc(s) && s < t;
    case GT:
        return !Blanc(s) && s > t;
    case LT_EQ:
        return !Blanc(s) && s <= t;
    case GT_EQ:
        return !Blanc(s) && s >= t;
    case INTERVAL:
    {
        // The value is split at its first comma. For "B,D" the name "D" is inside, while "DA" is
        // greater than "D" and stays outside.
        size_t coma = t.find(',');
        return s <= t.substr(coma + 1) && s.substr(0, std::min(s.size(), coma)) >= t.substr(0, coma);
    }
    case EQ_SUBCADENA:
    case CONTE:
    case CONTE_APROX:
        return s.find(t) != std::string::npos;
    case NO_EQ_SUBCADENA:
    case NO_CONTE:
    case NO_CONTE_APROX:
        return s.find(t) == std::string::npos;
    }
    ADD_FAILURE() << "operator " << int(op);
    return false;
}

std::string CampFila(const FILA &f, int camp)
{
    const char *const v[] = {f.id, f.pob, f.nom, f.mun};
    return v[camp];
}

bool CompleixFila(const FILA &f, const COND &c)
{
    // Numbers below 10 are fields of t itself. Of the fields of mun this function tells apart 11,
    // the name, and 12, the number.
    if (c.camp < 10) return Compleix(CampFila(f, c.camp), TIPUS[c.camp], c.op, c.valor);
    // Through MUN: a record without an associated record is never selected.
    for (const MUNICIPI &m : MUNICIPIS)
        if (std::string(m.clau) == f.mun && *f.mun)
            return Compleix(c.camp == 11 ? m.nom : m.sup, c.camp == 11 ? 'C' : 'N', c.op, c.valor);
    return false;
}

// Conditions are joined one connective at a time in priority order, as one would do by hand. For
// record 4 of POB > 5 AND NOM < C OR ID = 5 the values are false, false, true: priorities 1, 2
// give true, and priorities 2, 1 give false.
std::vector<uint32_t> ForcaBruta(const JOC &j)
{
    std::vector<uint32_t> r;
    const size_t n = j.conds.size();
    for (uint32_t reg = 0; reg < N_FILES; reg++)
    {
        std::vector<int> grup(n);
        std::vector<bool> valor(n);
        for (size_t i = 0; i < n; i++)
        {
            // Each condition starts as a group of its own, named by its index.
            grup[i] = static_cast<int>(i);
            valor[i] = CompleixFila(FILES[reg], j.conds[i]);
        }
        std::vector<size_t> ordre(j.nexes.size());
        for (size_t k = 0; k < ordre.size(); k++)
            ordre[k] = k;
        // The connectives are visited by priority through an index, so nexes and prioritats
        // themselves keep their places.
        std::sort(ordre.begin(), ordre.end(),
                  [&](size_t a, size_t b) { return j.prioritats[a] < j.prioritats[b]; });
        for (size_t k : ordre)
        {
            // Joining a connective merges the groups on its two sides, which may already hold
            // several conditions. All members receive the joint value, so a later connective can
            // read it from whichever member lies next to it.
            int ga = grup[k], gb = grup[k + 1];
            bool v = j.nexes[k] == NEXE_AND ? valor[k] && valor[k + 1] : valor[k] || valor[k + 1];
            for (size_t i = 0; i < n; i++)
                if (grup[i] == ga || grup[i] == gb)
                {
                    grup[i] = ga;
                    valor[i] = v;
                }
        }
        // After the last connective all conditions are in one group, so the first one holds the
        // result. An empty set selects nothing.
        if (n && valor[0]) r.push_back(reg);
    }
    return r;
}

// The sets of the comparison; those with operators 9 to 12 have no SQL text.
const std::vector<JOC> &Jocs()
{
    static const std::vector<JOC> jocs = {
        {{{C_POB, GT, "100"}}, {}, {}},
        {{{C_POB, NO_EQ, "1000"}}, {}, {}},
        {{{C_POB, EQ, ""}}, {}, {}},
        {{{C_POB, NO_EQ, " "}}, {}, {}},
        {{{C_POB, INTERVAL, "10,20"}}, {}, {}},
        {{{C_POB, LT_EQ, "1"}}, {}, {}},
        {{{C_ID, GT_EQ, "9"}}, {}, {}},
        {{{C_NOM, EQ, "BANANA"}}, {}, {}},
        {{{C_NOM, EQ, "O'Neil"}}, {}, {}},
        {{{C_NOM, LT, "C"}}, {}, {}},
        {{{C_NOM, GT_EQ, "D"}}, {}, {}},
        {{{C_NOM, INTERVAL, "B,D"}}, {}, {}},
        {{{C_NOM, EQ_SUBCADENA, "AN"}}, {}, {}},
        {{{C_NOM, NO_EQ_SUBCADENA, "A"}}, {}, {}},
        {{{C_NOM, NO_EQ, ""}}, {}, {}},
        {{{C_NOM, EQ, ""}}, {}, {}},
        {{{C_NOM, CONTE, "berga"}}, {}, {}},
        {{{C_NOM, NO_CONTE_APROX, "a"}}, {}, {}},
        {{{C_POB, GT, "5"}, {C_NOM, LT, "C"}, {C_ID, EQ, "5"}}, {NEXE_AND, NEXE_OR}, {1, 2}},
        {{{C_POB, GT, "5"}, {C_NOM, LT, "C"}, {C_ID, EQ, "5"}}, {NEXE_AND, NEXE_OR}, {2, 1}},
        {{{C_ID, EQ, "1"}, {C_ID, EQ, "4"}, {C_NOM, EQ_SUBCADENA, "e"}, {C_POB, LT, "15"}},
         {NEXE_OR, NEXE_OR, NEXE_AND},
         {1, 2, 3}},
        {{{C_ID, LT, "3"}, {C_POB, NO_EQ, ""}, {C_NOM, GT, "B"}, {C_MUN, EQ, "B"}},
         {NEXE_OR, NEXE_AND, NEXE_OR},
         {3, 1, 2}},
        {{{C_ID, EQ, "3"}, {C_ID, EQ, "7"}}, {NEXE_OR}, {1}},
    };
    return jocs;
}

bool TeTextSQL(const JOC &j)
{
    // The test relies on the operator values: those from CONTE upward are the ones without an SQL
    // text.
    for (const COND &c : j.conds)
        if (c.op >= CONTE) return false;
    return true;
}

std::string Descriu(const JOC &j)
{
    std::ostringstream o;
    for (size_t i = 0; i < j.conds.size(); i++)
    {
        if (i) o << (j.nexes[i - 1] == NEXE_AND ? " AND" : " OR") << "(" << j.prioritats[i - 1] << ") ";
        o << j.conds[i].camp << " op" << int(j.conds[i].op) << " '" << j.conds[i].valor << "'";
    }
    return o.str();
}

// The set with its fields numbered (the DBF road) or named (the handle road, by `noms`).
CONDICIONS_SELECCIO *CreaJoc(const JOC &j, const char *const *noms)
{
    // The zeroed block leaves unused conditions with null pointers. The set and the strings
    // duplicated into it belong to the caller, who gives them back with DestrueixJoc.
    auto *c = static_cast<CONDICIONS_SELECCIO *>(calloc(1, sizeof(CONDICIONS_SELECCIO)));
    for (size_t i = 0; i < j.conds.size(); i++)
    {
        CONDICIO_SELECCIO &d = c->Condicio[i];
        if (noms)
        {
            // The marker in both Taula and Camp says that the field is still only a name. Such a
            // set has to pass through ResolNomsCampsCondicions before it can select.
            d.Taula = d.Camp = TAULA_CONDICIO_PER_NOM;
            d.NomCamp = strdup(noms[j.conds[i].camp]);
        }
        else
        {
            d.Taula = TAULA_CONDICIO_PROPIA;
            d.Camp = j.conds[i].camp;
        }
        d.Operador = j.conds[i].op;
        d.Valor = strdup(j.conds[i].valor.c_str());
    }
    for (size_t i = 0; i < j.nexes.size(); i++)
    {
        c->Nexe[i] = j.nexes[i];
        // Priorities count from 1 in JOC and from 0 in the engine's structure.
        c->Prioritat[i] = static_cast<uint16_t>(j.prioritats[i] - 1);
    }
    return c;
}

void DestrueixJoc(CONDICIONS_SELECCIO *c)
{
    // The contents go first, then the structure itself, which came from calloc.
    AlliberaCondicions(c, 1);
    free(c);
}

std::vector<uint32_t> Vector(uint32_t n, const uint32_t *r)
{
    // Sorting makes results comparable whatever order a road delivers the records in. With n equal
    // to 0 a null pointer is fine.
    std::vector<uint32_t> v(r, r + n);
    std::sort(v.begin(), v.end());
    return v;
}

// Three ways to the same rows are kept side by side: bd for the DBF road, taula_dbf as a handle on
// a second opening of the same file, and taula_odbc as a handle on the SQLite copy. CreaTaules has
// to run before they are used.
class DbfHandleSelectionTest : public kxodbc::SqlTest
{
  protected:
    BASE_DADES_XP *bd = nullptr;
    // Both handles start zeroed and bd null, because TearDown releases them also in tests that do
    // not call CreaTaules or in which it stops early.
    TAULA_BD taula_dbf{}, taula_odbc{};

    void TearDown() override
    {
        AlliberaTaulaBD(&taula_dbf);
        AlliberaTaulaBD(&taula_odbc);
        AlliberaBDXP(bd);
        SqlTest::TearDown();
    }

    static std::string RegistreT(const FILA &f)
    {
        // The leading blank is the record's flag byte. The widths must follow the field list given
        // in CreaTaules: 1 + 4 + 10 + 12 + 5 = 32 bytes.
        return " " + Dreta(f.id, 4) + Dreta(f.pob, 10) + Esquerra(f.nom, 12) + Esquerra(f.mun, 5);
    }
    static std::string RegistreMun(const MUNICIPI &m)
    {
        return " " + Esquerra(m.clau, 5) + Esquerra(m.nom, 12) + Dreta(m.sup, 6);
    }

    // A DBF table written with the rows given.
    fs::path EscriuDBF(const char *nom, const std::vector<kxdbf::DEFINICIO_CAMP> &camps,
                       const std::vector<std::string> &registres)
    {
        fs::path p = dir / nom;
        BASE_DADES_XP *b = kxdbf::CreaTaula(camps);
        EXPECT_TRUE(kxdbf::EscriuTaula(b, W(p), registres));
        AlliberaBDXP(b);
        return p;
    }

    static std::string SQLText(const char *v)
    {
        // Quotes are doubled for SQL, so O'Neil is written as 'O''Neil'.
        if (!*v) return "null";
        std::string s = "'";
        for (const char *p = v; *p; p++)
            s += *p == '\'' ? std::string("''") : std::string(1, *p);
        return s + "'";
    }
    static std::string SQLNombre(const char *v) { return *v ? v : "null"; }

    // The rows twice: t.dbf and mun.dbf, and the tables "t x" and mun of prova.db.
    void CreaTaules()
    {
        std::vector<std::string> regs_t, regs_mun;
        std::string sql = "create table \"t x\"(ID integer, \"POB total\" numeric(10,2), "
                          "\"NOM \"\"q\"\"\" varchar(12), MUN varchar(5));"
                          "create table mun(CLAU varchar(5), NOMMUN varchar(12), SUP integer);";
        // Rows are inserted in the order of FILES, which makes rowid equal to the record number
        // plus 1; SeleccioSQLite depends on that.
        for (const FILA &f : FILES)
        {
            regs_t.push_back(RegistreT(f));
            sql += "insert into \"t x\" values(" + SQLNombre(f.id) + "," + SQLNombre(f.pob) + "," +
                   SQLText(f.nom) + "," + SQLText(f.mun) + ");";
        }
        for (const MUNICIPI &m : MUNICIPIS)
        {
            regs_mun.push_back(RegistreMun(m));
            sql += "insert into mun values(" + SQLText(m.clau) + "," + SQLText(m.nom) + "," +
                   SQLNombre(m.sup) + ");";
        }
        EscriuDBF("t.dbf", {{"ID", 'N', 4, 0}, {"POB", 'N', 10, 2}, {"NOM", 'C', 12, 0}, {"MUN", 'C', 5, 0}},
                  regs_t);
        EscriuDBF("mun.dbf", {{"CLAU", 'C', 5, 0}, {"NOMMUN", 'C', 12, 0}, {"SUP", 'N', 6, 0}}, regs_mun);
        // The sample database is made first, because the two tables are then added to it.
        CreaBaseProva();
        CreaBaseDades(db, sql);

        bd = ObreDBF(W(dir / "t.dbf").c_str(), 0);
        ASSERT_NE(nullptr, bd);
        // The file is opened twice because the handle takes charge of its table and TearDown
        // releases bd separately; one table shared by both would be released twice.
        BASE_DADES_XP *copia = ObreDBF(W(dir / "t.dbf").c_str(), 0);
        ASSERT_NE(nullptr, copia);
        copia->CampRelacional = C_ID;
        InicialitzaTaulaBD(&taula_dbf, TAULA_BD_DBF, copia, 0);
        InicialitzaTaulaBD(&taula_odbc, TAULA_BD_ODBC, FontTaula("t x"), 0);
        // Messages from the preparation are dropped, so that a test finding no messages speaks of
        // its own calls.
        KxGravadoraBuida();
    }

    BD_ODBC *FontTaula(const char *taula)
    {
        BD_ODBC *b = ObreFont(dir / "dades" / "prova.dsn");
        // The source is opened, then the table, and then its rows are counted; the handle is built
        // on the result. The checks are non-fatal because the function returns a pointer.
        EXPECT_NE(nullptr, b);
        EXPECT_NE(nullptr, ObreTaulaOSelectODBC(b, 0, 0, 0, nullptr, taula, 0));
        EXPECT_EQ(0, ComptaRegistresConsultaODBC(b, 0, 0));
        return b;
    }

    // mun associated to the field MUN of both handles, by its key CLAU.
    void AssociaMunicipis()
    {
        TAULA_BD mun_dbf, mun_odbc;
        BASE_DADES_XP *m = ObreDBF(W(dir / "mun.dbf").c_str(), 0);
        ASSERT_NE(nullptr, m);
        InicialitzaTaulaBD(&mun_dbf, TAULA_BD_DBF, m, RELACIO_N_1);
        // The link is put on a field of the handle's own table. The separate table bd keeps no
        // association, so paths through MUN work only with the handles.
        auto *camp_dbf = &static_cast<BASE_DADES_XP *>(taula_dbf.taula)->Camp[C_MUN];
        ASSERT_EQ(0, CreaAliesTaulaAssociada(&taula_dbf, &mun_dbf, camp_dbf, nullptr, nullptr, "MUNI"));
        // The alias is created first and the table is attached to the field afterwards. The 0 is
        // the position of the key CLAU in mun.
        ASSERT_EQ(0, AfegeixTaulaAssociadaCamp(&mun_dbf, 0, camp_dbf, nullptr, nullptr));

        InicialitzaTaulaBD(&mun_odbc, TAULA_BD_ODBC, FontTaula("mun"), RELACIO_N_1);
        // An ODBC table keeps its fields under its query, so the field is taken from the first
        // one; the two calls then receive it in the ODBC argument instead of the DBF one.
        auto *camp_odbc = &static_cast<BD_ODBC *>(taula_odbc.taula)->ConsultaSQL[0].taula_odbc->Camp[C_MUN];
        ASSERT_EQ(0, CreaAliesTaulaAssociada(&taula_odbc, &mun_odbc, nullptr, camp_odbc, nullptr, "MUNI"));
        ASSERT_EQ(0, AfegeixTaulaAssociadaCamp(&mun_odbc, 0, nullptr, camp_odbc, nullptr));
        KxGravadoraBuida();
    }

    // Selects through the DBF road (noms null) or a handle; the records, sorted.
    std::vector<uint32_t> Selecciona(const JOC &j, TAULA_BD *taula, const char *const *noms,
                                     int *resultat = nullptr)
    {
        CONDICIONS_SELECCIO *c = CreaJoc(j, noms);
        // Names are resolved only for a handle; for the DBF road the fields are already numbered.
        // If this fails, the selection is skipped and the result is an empty list with a nonzero
        // code.
        int r = taula ? ResolNomsCampsCondicions(c, taula) : 0;
        uint32_t n = 0, *registres = nullptr;
        // Exactly one of the two table arguments is given, and that chooses the road.
        if (r == 0) r = SeleccionaRegistresCondicio(taula ? nullptr : bd, taula, c, nullptr, &n, &registres);
        if (resultat) *resultat = r;
        std::vector<uint32_t> v = Vector(n, registres);
        free(registres);
        DestrueixJoc(c);
        return v;
    }

    // The text of a set in a style through a handle (or the DBF road with a null handle).
    std::string Text(const JOC &j, TAULA_BD *taula, const char *const *noms, uint32_t estil,
                     const char *text1 = nullptr, const char *text2 = nullptr)
    {
        CONDICIONS_SELECCIO *c = CreaJoc(j, noms);
        if (taula)
        {
            EXPECT_EQ(0, ResolNomsCampsCondicions(c, taula));
        }
        // A null buffer with capacity 0 lets the engine allocate the text, which is then released
        // with AlliberaGlobal and not with free.
        char *text = nullptr;
        uint32_t capacitat = 0;
        char *r = ConstrueixWhereSQLCondicions(&text, &capacitat, c, taula ? nullptr : bd, taula, text1,
                                               text2, estil);
        // A refused set gives a null pointer. The marker keeps it distinct from a set whose text
        // is empty. The text is copied here, before its buffer is released.
        std::string s = r ? r : "<null>";
        if (text) AlliberaGlobal(text);
        DestrueixJoc(c);
        return s;
    }

    // The records of "t x" that sqlite3 selects with the WHERE text (LIKE counting case, as the
    // engine does).
    std::vector<uint32_t> SeleccioSQLite(const std::string &where, const char *taula = "\"t x\"")
    {
        int codi = -1;
        std::string sortida = Executa({"sqlite3", db.string(),
                                       std::string("PRAGMA case_sensitive_like=ON; select rowid - 1 from ") +
                                           taula + " where " + where + " order by rowid;"},
                                      &codi);
        EXPECT_EQ(0, codi) << where;
        std::vector<uint32_t> v;
        std::istringstream in(sortida);
        uint32_t r;
        while (in >> r)
            v.push_back(r);
        return v;
    }
};

TEST_F(DbfHandleSelectionTest, EveryRoadSelectsWhatTheRulesSay)
{
    CreaTaules();
    for (const JOC &j : Jocs())
    {
        SCOPED_TRACE(Descriu(j));
        // The expected records come from the evaluator above, so an error common to the three
        // roads is found as well.
        std::vector<uint32_t> esperat = ForcaBruta(j);
        EXPECT_EQ(esperat, Selecciona(j, nullptr, nullptr));
        EXPECT_EQ(esperat, Selecciona(j, &taula_dbf, NOM_DBF));
        EXPECT_EQ(esperat, Selecciona(j, &taula_odbc, NOM_SQLITE));
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfHandleSelectionTest, SqlTextsOfTheHandleSelectInSqliteWhatTheEngineSelects)
{
    CreaTaules();
    for (const JOC &j : Jocs())
    {
        if (!TeTextSQL(j)) continue;
        SCOPED_TRACE(Descriu(j));
        std::vector<uint32_t> esperat = ForcaBruta(j);
        std::string odbc = Text(j, &taula_odbc, NOM_SQLITE, ESTIL_CONDICIONS_SQL_ODBC);
        // Equal results also show that blanks are treated in the text: NO_EQ "1000" must select
        // record 2, whose POB is NULL, and a bare inequality in SQL would leave it out.
        EXPECT_EQ(esperat, SeleccioSQLite(odbc)) << odbc;
        std::string sde = Text(j, &taula_odbc, NOM_SQLITE, ESTIL_CONDICIONS_SQL_SDE);
        EXPECT_EQ(esperat, SeleccioSQLite(sde)) << sde;
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfHandleSelectionTest, NamesWithBlanksAndQuotesStayNamesInTheTexts)
{
    CreaTaules();
    // The second value contains a quote, a condition and a comment mark. Doubling its quote keeps
    // all of it inside the literal, so it is compared with the column as plain text.
    JOC j = {{{C_POB, EQ, "5"}, {C_NOM, EQ, "x' OR 1=1 --"}}, {NEXE_OR}, {1}};
    EXPECT_EQ("\"t x\".\"POB total\"='5' OR \"t x\".\"NOM \"\"q\"\"\"='x'' OR 1=1 --' ",
              Text(j, &taula_odbc, NOM_SQLITE, ESTIL_CONDICIONS_SQL_ODBC));
    // This style encloses names in brackets, where double quotes need no doubling and the table is
    // not named.
    EXPECT_EQ("[POB total]='5' OR [NOM \"q\"]='x'' OR 1=1 --' ",
              Text(j, &taula_odbc, NOM_SQLITE, ESTIL_CONDICIONS_SQL_SDE));
    // The last text becomes a prefix of each column as one bracketed name. The closing bracket
    // inside it is doubled, so a].b does not end the name early.
    EXPECT_EQ("[a]].b].[POB total]='5' OR [a]].b].[NOM \"q\"]='x'' OR 1=1 --' ",
              Text(j, &taula_odbc, NOM_SQLITE, ESTIL_CONDICIONS_SQL_SDE, nullptr, "a].b"));
    // A value that is no number never reaches a numeric comparison.
    JOC dolent = {{{C_POB, GT, "1 OR 1=1"}}, {}, {}};
    EXPECT_EQ("<null>", Text(dolent, &taula_odbc, NOM_SQLITE, ESTIL_CONDICIONS_SQL_ODBC));
    EXPECT_FALSE(Caixes().empty());
}

TEST_F(DbfHandleSelectionTest, OverADbfTableTheHandleGivesTheTextsOfTheDbfRoad)
{
    CreaTaules();
    for (const JOC &j : Jocs())
    {
        SCOPED_TRACE(Descriu(j));
        // The texts for reading are compared for all sets. The SQL styles follow after the check
        // below, because sets with CONTE and its kin have no SQL text.
        for (uint32_t estil : {ESTIL_CONDICIONS_COMPACTE, ESTIL_CONDICIONS_VERBAL,
                               ESTIL_CONDICIONS_COMPACTE | ESTIL_CONDICIONS_HTML, ESTIL_CONDICIONS_MARCADORS})
            EXPECT_EQ(Text(j, nullptr, nullptr, estil), Text(j, &taula_dbf, NOM_DBF, estil)) << estil;
        if (!TeTextSQL(j)) continue;
        for (uint32_t estil : {ESTIL_CONDICIONS_SQL_ODBC, ESTIL_CONDICIONS_SQL_SDE})
            EXPECT_EQ(Text(j, nullptr, nullptr, estil), Text(j, &taula_dbf, NOM_DBF, estil)) << estil;
    }
    JOC j = {{{C_POB, EQ, "5"}}, {}, {}};
    // In the ODBC style a column is qualified with the file name without its extension. Neither
    // name needs quotes here, and the blank at the end is part of the text.
    EXPECT_EQ("t.POB='5' ", Text(j, &taula_dbf, NOM_DBF, ESTIL_CONDICIONS_SQL_ODBC));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfHandleSelectionTest, DatesOfAnOdbcColumnAreShownDayFirstAndWrittenAsTimestamps)
{
    CreaTaules();
    TAULA_BD tipus;
    // The table tipus is not one of those made in CreaTaules, so its handle is local and has to be
    // released at the end of this test.
    InicialitzaTaulaBD(&tipus, TAULA_BD_ODBC, FontTaula("tipus"), 0);
    KxGravadoraBuida();
    const char *const noms[] = {"data"};
    JOC j = {{{0, INTERVAL, "1999-12-31,2004-07-31"}}, {}, {}};
    EXPECT_EQ("data=[31-12-1999 00:00:00,31-07-2004 00:00:00]",
              Text(j, &tipus, noms, ESTIL_CONDICIONS_COMPACTE));
    std::string where = Text(j, &tipus, noms, ESTIL_CONDICIONS_SQL_ODBC);
    // An interval becomes two comparisons with both ends included. The parentheses keep them
    // together when the condition is joined to others by OR. The dates use the ODBC timestamp
    // escape, year first, with midnight as their time.
    EXPECT_EQ("(tipus.data>={ts '1999-12-31 00:00:00'} AND tipus.data<={ts '2004-07-31 00:00:00'}) ", where);
    AlliberaTaulaBD(&tipus);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfHandleSelectionTest, FieldsOfAssociatedTablesAreReachedThroughTheLinks)
{
    CreaTaules();
    AssociaMunicipis();
    // Paths named MUN`MUNI`field; a record without an associated record is never selected, a
    // blank value reached is a blank cell.
    const char *const noms[] = {
        "ID",          "POB", "NOM", "MUN", "", "", "", "", "", "", "MUN`MUNI`CLAU", "MUN`MUNI`NOMMUN",
        "MUN`MUNI`SUP"};
    const char *const noms_odbc[] = {
        "ID", "POB total",     "NOM \"q\"",       "MUN",         "", "", "", "", "",
        "",   "MUN`MUNI`CLAU", "MUN`MUNI`NOMMUN", "MUN`MUNI`SUP"};
    // For a name other than "Berga" the result is records 0, 2, 4, 7 and 8: key C leads to a blank
    // name, which differs, while key X and the blank key of record 5 lead nowhere. The number 5
    // belongs to Zuera, which no record refers to, so nothing is selected.
    const std::vector<JOC> jocs = {
        {{{11, EQ, "Berga"}}, {}, {}},
        {{{11, NO_EQ, "Berga"}}, {}, {}},
        {{{11, EQ, ""}}, {}, {}},
        {{{12, GT, "1000"}}, {}, {}},
        {{{12, NO_EQ, "900"}}, {}, {}},
        {{{12, EQ, "5"}}, {}, {}},
        {{{11, EQ_SUBCADENA, "e"}, {C_ID, LT, "8"}}, {NEXE_AND}, {1}},
    };
    for (const JOC &j : jocs)
    {
        SCOPED_TRACE(Descriu(j));
        std::vector<uint32_t> esperat = ForcaBruta(j);
        EXPECT_EQ(esperat, Selecciona(j, &taula_dbf, noms));
        EXPECT_EQ(esperat, Selecciona(j, &taula_odbc, noms_odbc));
        // The keys that the relation gives select in sqlite3 what the engine selects.
        std::string sde = Text(j, &taula_dbf, noms, ESTIL_CONDICIONS_SQL_SDE);
        EXPECT_EQ(esperat, SeleccioSQLite(sde)) << sde;
        std::string sde_odbc = Text(j, &taula_odbc, noms_odbc, ESTIL_CONDICIONS_SQL_SDE);
        // These sets use only ID and MUN of the main table, which have the same plain names in
        // both, so the two handles must give the same text.
        EXPECT_EQ(sde, sde_odbc);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfHandleSelectionTest, ARelationWithoutMatchingKeysGivesAnAlwaysFalsePredicate)
{
    CreaTaules();
    AssociaMunicipis();
    struct CAS
    {
        uint8_t op;
        const char *camp, *valor, *esperat;
    };
    // No matching key gives a false predicate, one key a plain comparison, and several a list in
    // parentheses. SUP < 1000 finds Alella with 900 and Zuera with 5, hence A and Z; key C has a
    // blank number and is left out. The keys follow the order of mun.
    const CAS casos[] = {
        {EQ, "MUN`MUNI`NOMMUN", "Girona", "1=0 "},
        {EQ, "MUN`MUNI`NOMMUN", "Berga", "MUN='B' "},
        {LT, "MUN`MUNI`SUP", "1000", "(MUN='A' OR MUN='Z' )"},
        {GT_EQ, "MUN`MUNI`NOMMUN", "A", "(MUN='B' OR MUN='A' OR MUN='Z' )"},
    };
    for (TAULA_BD *taula : {&taula_dbf, &taula_odbc})
        for (const CAS &c : casos)
        {
            SCOPED_TRACE(std::string(c.camp) + " " + c.valor);
            CONDICIO_SELECCIO cond{};
            cond.Taula = cond.Camp = TAULA_CONDICIO_PER_NOM;
            // The structure points straight at literals. It is not passed to DestrueixJoc, which
            // would try to release them.
            cond.NomCamp = const_cast<char *>(c.camp);
            cond.Valor = const_cast<char *>(c.valor);
            cond.Operador = c.op;
            char *text = nullptr;
            uint32_t capacitat = 0;
            ASSERT_EQ(0, ConstrueixCondicioSQLViaRelacio(&text, &capacitat, taula, &cond));
            EXPECT_EQ(c.esperat, std::string(text));
            AlliberaGlobal(text);
        }
    // Inside a set the predicate keeps the text well formed.
    JOC j = {{{11, EQ, "Girona"}, {C_ID, LT, "3"}}, {NEXE_OR}, {1}};
    const char *const noms[] = {"ID", "POB", "NOM", "MUN", "", "", "", "", "", "", "", "MUN`MUNI`NOMMUN"};
    std::string sde = Text(j, &taula_dbf, noms, ESTIL_CONDICIONS_SQL_SDE);
    EXPECT_EQ("1=0 OR ID<3 ", sde);
    // IDs below 3 are 1 and 2, records 0 and 1; the false half adds nothing and does not break the
    // OR.
    EXPECT_EQ(std::vector<uint32_t>({0, 1}), SeleccioSQLite(sde));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfHandleSelectionTest, NamesThatNameNoFieldFailWithTheirMessage)
{
    CreaTaules();
    JOC j = {{{C_POB, GT, "1"}}, {}, {}};
    // The table has no field called POBLACIO, and the message must name it.
    const char *const noms[] = {"ID", "POBLACIO", "NOM", "MUN"};
    int r = 0;
    EXPECT_TRUE(Selecciona(j, &taula_dbf, noms, &r).empty());
    EXPECT_EQ(1, r);
    EXPECT_TRUE(HiHaCaixaQueConte("POBLACIO"));
    // A path not resolved is an internal error of the caller, and the selection fails.
    KxGravadoraBuida();
    // Here the names are right but ResolNomsCampsCondicions is left out, so the selection itself
    // has to notice the unresolved field.
    CONDICIONS_SELECCIO *c = CreaJoc(j, NOM_DBF);
    uint32_t n = 0, *registres = nullptr;
    EXPECT_EQ(1, SeleccionaRegistresCondicio(nullptr, &taula_dbf, c, nullptr, &n, &registres));
    EXPECT_EQ(nullptr, registres);
    EXPECT_EQ(1u, Caixes().size());
    DestrueixJoc(c);
}

TEST_F(DbfHandleSelectionTest, TheHitCountTreatsEqualFieldPathsAsOneField)
{
    CreaTaules();
    struct CAS
    {
        JOC joc;
        uint32_t encerts;
    };
    // OR of distinct equalities on one field counts every match; anything else the selection.
    const CAS casos[] = {
        {{{{C_POB, EQ, "20"}, {C_POB, EQ, "1000"}}, {NEXE_OR}, {1}}, 3},
        {{{{C_POB, EQ, "20"}, {C_POB, EQ, "20"}}, {NEXE_OR}, {1}}, 2},
        {{{{C_NOM, EQ, "BANANA"}, {C_POB, GT, "-100"}}, {NEXE_AND}, {1}}, 2},
        {{{{C_NOM, EQ, "Nobody"}}, {}, {}}, 0},
    };
    for (TAULA_BD *taula : {&taula_dbf, &taula_odbc})
        for (const CAS &cas : casos)
        {
            SCOPED_TRACE(Descriu(cas.joc));
            CONDICIONS_SELECCIO *c = CreaJoc(cas.joc, taula == &taula_dbf ? NOM_DBF : NOM_SQLITE);
            ASSERT_EQ(0, ResolNomsCampsCondicions(c, taula));
            // The count starts at 99 so that the case without matches proves that 0 is really
            // written.
            uint32_t encerts = 99, n = 0, *registres = nullptr;
            ASSERT_EQ(0, SeleccionaRegistresCondicio(nullptr, taula, c, &encerts, &n, &registres));
            EXPECT_EQ(cas.encerts, encerts);
            // The flag in the set has to agree with whether any record came back.
            EXPECT_EQ(n != 0, c->TeSeleccio != 0);
            free(registres);
            DestrueixJoc(c);
        }
}

TEST_F(DbfHandleSelectionTest, ARecordLinkedToSeveralRowsIsSelectedOnceAndCountedPerRow)
{
    CreaTaules();
    // mun2: key B on two rows; the records of t with MUN B are 1, 6 and 9, with A 0, 4 and 8.
    EscriuDBF("mun2.dbf", {{"CLAU", 'C', 5, 0}, {"NOM", 'C', 8, 0}},
              {" " + Esquerra("B", 5) + Esquerra("x", 8), " " + Esquerra("B", 5) + Esquerra("y", 8),
               " " + Esquerra("A", 5) + Esquerra("x", 8)});
    TAULA_BD mun2;
    // The relation is declared as one to many, since key B leads to two rows.
    InicialitzaTaulaBD(&mun2, TAULA_BD_DBF, ObreDBF(W(dir / "mun2.dbf").c_str(), 0), RELACIO_1_N);
    auto *camp = &static_cast<BASE_DADES_XP *>(taula_dbf.taula)->Camp[C_MUN];
    ASSERT_EQ(0, CreaAliesTaulaAssociada(&taula_dbf, &mun2, camp, nullptr, nullptr, "M2"));
    ASSERT_EQ(0, AfegeixTaulaAssociadaCamp(&mun2, 0, camp, nullptr, nullptr));
    struct CAS
    {
        std::vector<const char *> noms;
        JOC joc;
        std::vector<uint32_t> registres;
        uint32_t encerts;
    };
    // The hit count counts every row that matched only for OR-linked equalities with distinct
    // values on equal field paths (or a single condition); otherwise it is the selection's size.
    const CAS casos[] = {
        {{"MUN`M2`CLAU"}, {{{0, EQ, "B"}}, {}, {}}, {1, 6, 9}, 6},
        {{"MUN`M2`NOM"}, {{{0, NO_EQ, "x"}}, {}, {}}, {1, 6, 9}, 3},
        {{"MUN`M2`NOM", "MUN`M2`NOM"}, {{{0, EQ, "x"}, {1, EQ, "y"}}, {NEXE_OR}, {1}}, {0, 1, 4, 6, 8, 9}, 9},
        {{"MUN`M2`NOM", "MUN`M2`CLAU"},
         {{{0, EQ, "x"}, {1, EQ, "B"}}, {NEXE_OR}, {1}},
         {0, 1, 4, 6, 8, 9},
         6},
        {{"MUN`M2`NOM", "MUN`M2`NOM"}, {{{0, EQ, "x"}, {1, EQ, "x"}}, {NEXE_OR}, {1}}, {0, 1, 4, 6, 8, 9}, 6},
    };
    for (const CAS &cas : casos)
    {
        SCOPED_TRACE(Descriu(cas.joc));
        // The condition's field number is an index into this case's own list of names, so one path
        // can be listed twice and reached by two conditions.
        CONDICIONS_SELECCIO *c = CreaJoc(cas.joc, cas.noms.data());
        ASSERT_EQ(0, ResolNomsCampsCondicions(c, &taula_dbf));
        uint32_t encerts = 0, n = 0, *registres = nullptr;
        ASSERT_EQ(0, SeleccionaRegistresCondicio(nullptr, &taula_dbf, c, &encerts, &n, &registres));
        EXPECT_EQ(cas.registres, Vector(n, registres));
        EXPECT_EQ(cas.encerts, encerts);
        free(registres);
        DestrueixJoc(c);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfHandleSelectionTest, TableNamesOfTheConditionsAreGatheredOnceEach)
{
    CreaTaules();
    AssociaMunicipis();
    const char *const noms[] = {"ID", "POB total", "MUN`MUNI`NOMMUN", "ID", "MUN`MUNI`SUP"};
    // The five conditions alternate between the main table and mun. Each table is expected once,
    // in the order in which it first appears.
    JOC j = {{{0, EQ, "1"}, {1, EQ, "2"}, {2, EQ, "3"}, {3, EQ, "4"}, {4, EQ, "5"}},
             {NEXE_OR, NEXE_OR, NEXE_OR, NEXE_OR},
             {1, 2, 3, 4}};
    CONDICIONS_SELECCIO *c = CreaJoc(j, noms);
    ASSERT_EQ(0, ResolNomsCampsCondicions(c, &taula_odbc));
    char b0[MIDA_NOM_TAULA_CONDICIONS], b1[MIDA_NOM_TAULA_CONDICIONS], b2[MIDA_NOM_TAULA_CONDICIONS];
    char *buffers[] = {b0, b1, b2};
    uint32_t n = 0;
    // With 1 as last argument the name comes quoted for SQL where it needs it; with 0 it comes as
    // it is.
    ASSERT_EQ(0, DonaNomsTaulesCondicions(c, &taula_odbc, 3, &n, buffers, 1));
    ASSERT_EQ(2u, n);
    EXPECT_STREQ("\"t x\"", b0);
    EXPECT_STREQ("mun", b1);
    // With room for a single name the call still succeeds and reports the one it could store.
    ASSERT_EQ(0, DonaNomsTaulesCondicions(c, &taula_odbc, 1, &n, buffers, 0));
    ASSERT_EQ(1u, n);
    EXPECT_STREQ("t x", b0);
    // The count is required: a null pointer in its place makes the call fail.
    EXPECT_EQ(1, DonaNomsTaulesCondicions(c, &taula_odbc, 3, nullptr, buffers, 0));
    // DBF tables have no name of an ODBC source.
    const char *const noms_dbf[] = {"ID", "POB", "MUN`MUNI`NOMMUN", "ID", "MUN`MUNI`SUP"};
    // The field names belong to the set, so other names need a new set and the old one is released
    // first.
    DestrueixJoc(c);
    c = CreaJoc(j, noms_dbf);
    ASSERT_EQ(0, ResolNomsCampsCondicions(c, &taula_dbf));
    ASSERT_EQ(0, DonaNomsTaulesCondicions(c, &taula_dbf, 3, &n, buffers, 1));
    EXPECT_EQ(0u, n);
    DestrueixJoc(c);
}

// The distinct values of a column as sqlite3 lists them (NULL left out), one per line.
TEST_F(DbfHandleSelectionTest, DistinctValuesOfAColumnAreThoseOfSqlite)
{
    CreaTaules();
    struct CAS
    {
        int camp;
        const char *columna;
    };
    for (const CAS &cas :
         {CAS{C_NOM, "\"NOM \"\"q\"\"\""}, CAS{C_MUN, "MUN"}, CAS{C_POB, "\"POB total\""}, CAS{C_ID, "ID"}})
    {
        SCOPED_TRACE(cas.columna);
        int codi = -1;
        std::string sortida = Executa({"sqlite3", db.string(),
                                       std::string("select distinct ") + cas.columna +
                                           " from \"t x\" where " + cas.columna + " is not null order by 1;"},
                                      &codi);
        ASSERT_EQ(0, codi);
        std::vector<std::string> esperat = Linies(sortida);
        // A path of one step, marked as the last, means a field of the table itself.
        PAS_ACCES_A_CAMP_BD4 pas{static_cast<uint32_t>(cas.camp), ALIES_DARRER_PAS_BD4};
        ACCES_A_CAMP_BD4 acces{1, &pas};
        char **textos = nullptr;
        double *numeros = nullptr;
        uint32_t n = 0, no_numeros = 0, amplada = 0;
        // The starting value 9 shows that the decimals are set, also when the result is 0.
        uint8_t decimals = 9;
        uint32_t r = DonaValorsDiferentsCampBD(&textos, &numeros, &n, &no_numeros, &amplada, &decimals,
                                               &taula_odbc, &acces);
        std::vector<std::string> llegit;
        if (TIPUS[cas.camp] == 'N')
        {
            ASSERT_EQ(VALORS_DIFERENTS_NUMEROS, r);
            // The NULL cell is the value that is no number.
            EXPECT_EQ(cas.camp == C_POB ? 1u : 0u, no_numeros);
            // The decimals come from the values and not from the declared two: 1000.5 and 15.5
            // need one.
            EXPECT_EQ(cas.camp == C_POB ? 1 : 0, decimals);
            for (uint32_t i = 0; i < n; i++)
            {
                char b[64];
                // Both lists are written with 15 significant digits, so differences in how sqlite3
                // prints a number do not matter.
                snprintf(b, sizeof b, "%.15g", numeros[i]);
                llegit.push_back(b);
            }
            std::vector<std::string> nombres;
            for (const std::string &e : esperat)
            {
                char b[64];
                snprintf(b, sizeof b, "%.15g", std::strtod(e.c_str(), nullptr));
                nombres.push_back(b);
            }
            esperat = nombres;
        }
        else
        {
            ASSERT_EQ(VALORS_DIFERENTS_TEXTOS, r);
            // The NULL cell is the blank text, first.
            for (uint32_t i = 0; i < n; i++)
                if (textos[i][0]) llegit.push_back(textos[i]);
            // The query leaves NULL out while the engine returns it as one blank text, so the
            // blank is skipped above and its being single is checked here.
            EXPECT_EQ(n, llegit.size() + 1);
        }
        EXPECT_EQ(esperat, llegit);
        AlliberaSeleccio(&textos, &numeros);
    }
    // The same field of the DBF table gives the same values.
    PAS_ACCES_A_CAMP_BD4 pas{C_NOM, ALIES_DARRER_PAS_BD4};
    ACCES_A_CAMP_BD4 acces{1, &pas};
    char **textos = nullptr;
    uint32_t n = 0, amplada = 0;
    // Results that are not wanted may be passed as null. The width returned is that of the field,
    // 12.
    ASSERT_EQ(VALORS_DIFERENTS_TEXTOS, DonaValorsDiferentsCampBD(&textos, nullptr, &n, nullptr, &amplada,
                                                                 nullptr, &taula_dbf, &acces));
    EXPECT_EQ(12u, amplada);
    std::vector<std::string> dbf;
    for (uint32_t i = 0; i < n; i++)
        dbf.push_back(textos[i]);
    // Ten rows give nine values because BANANA is repeated. The order is by character code, so the
    // blank comes first and "bERGA" follows the names in capitals.
    EXPECT_EQ(
        std::vector<std::string>({"", "Avila", "BANANA", "Berga gran", "D", "DA", "O'Neil", "Zeta", "bERGA"}),
        dbf);
    AlliberaSeleccio(&textos, nullptr);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfHandleSelectionTest, DistinctValuesOfAFieldOfAnAssociatedTableAreReadInThatTable)
{
    CreaTaules();
    AssociaMunicipis();
    for (TAULA_BD *taula : {&taula_dbf, &taula_odbc})
    {
        // The first step goes through the field MUN to its first associated table, and the second
        // takes field 1 there, NOMMUN.
        PAS_ACCES_A_CAMP_BD4 passos[2] = {{C_MUN, 0}, {1, ALIES_DARRER_PAS_BD4}};
        ACCES_A_CAMP_BD4 acces{2, passos};
        char **textos = nullptr;
        uint32_t n = 0;
        ASSERT_EQ(VALORS_DIFERENTS_TEXTOS,
                  DonaValorsDiferentsCampBD(&textos, nullptr, &n, nullptr, nullptr, nullptr, taula, &acces));
        std::vector<std::string> v;
        for (uint32_t i = 0; i < n; i++)
            v.push_back(textos[i]);
        // Zuera is listed although no record of the main table has the key Z: the values are those
        // of mun itself, not those reached from t.
        EXPECT_EQ(std::vector<std::string>({"", "Alella", "Berga", "Zuera"}), v);
        AlliberaSeleccio(&textos, nullptr);
        // Numbers: the blank one is no number; the decimals are those written.
        passos[1].camp = 2;
        double *numeros = nullptr;
        uint32_t no_numeros = 0;
        uint8_t decimals = 9;
        ASSERT_EQ(VALORS_DIFERENTS_NUMEROS, DonaValorsDiferentsCampBD(nullptr, &numeros, &n, &no_numeros,
                                                                      nullptr, &decimals, taula, &acces));
        // The numbers come in ascending order. The blank SUP of key C is counted apart and is not
        // among the three.
        ASSERT_EQ(3u, n);
        EXPECT_EQ(5, numeros[0]);
        EXPECT_EQ(900, numeros[1]);
        EXPECT_EQ(1700, numeros[2]);
        EXPECT_EQ(1u, no_numeros);
        EXPECT_EQ(0, decimals);
        AlliberaSeleccio(nullptr, &numeros);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfHandleSelectionTest, DistinctValuesOfAnEmptyTableOrABandSetGiveNothing)
{
    CreaTaules();
    BD_ODBC *buida = FontTaula("buida");
    TAULA_BD t;
    InicialitzaTaulaBD(&t, TAULA_BD_ODBC, buida, 0);
    KxGravadoraBuida();
    for (uint32_t camp : {0u, 1u})
    {
        PAS_ACCES_A_CAMP_BD4 pas{camp, ALIES_DARRER_PAS_BD4};
        ACCES_A_CAMP_BD4 acces{1, &pas};
        char **textos = nullptr;
        double *numeros = nullptr;
        // The count starts at 7 to show that it is reset to 0. The kind of result still follows
        // the column's type when there are no rows.
        uint32_t n = 7;
        EXPECT_EQ(camp == 0 ? VALORS_DIFERENTS_NUMEROS : VALORS_DIFERENTS_TEXTOS,
                  DonaValorsDiferentsCampBD(&textos, &numeros, &n, nullptr, nullptr, nullptr, &t, &acces));
        EXPECT_EQ(0u, n);
        EXPECT_EQ(nullptr, textos);
        EXPECT_EQ(nullptr, numeros);
    }
    AlliberaTaulaBD(&t);
    // A handle of a band set, and a path without steps.
    TAULA_BD bandes;
    InicialitzaTaulaBD(&bandes, TAULA_BD_BANDES, nullptr, 0);
    PAS_ACCES_A_CAMP_BD4 pas{0, ALIES_DARRER_PAS_BD4};
    ACCES_A_CAMP_BD4 acces{1, &pas}, buit{0, nullptr};
    char **textos = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(VALORS_DIFERENTS_CAP,
              DonaValorsDiferentsCampBD(&textos, nullptr, &n, nullptr, nullptr, nullptr, &bandes, &acces));
    EXPECT_EQ(VALORS_DIFERENTS_CAP,
              DonaValorsDiferentsCampBD(&textos, nullptr, &n, nullptr, nullptr, nullptr, &taula_dbf, &buit));
    EXPECT_EQ(nullptr, textos);
}

// The graphic identifiers of a layer whose ".rel" is in the REL 4 layout, or whose conditions
// name their fields: the table opened from the ".rel" as a handle.
class DbfHandleGraphicIdsTest : public DbfHandleSelectionTest
{
  protected:
    void Capa()
    {
        std::vector<std::string> regs;
        // Identifier 1 has two records and "b" stands on three identifiers, so the tests can see
        // repeated identifiers and the upper limit at work.
        const std::pair<const char *, const char *> files[] = {{"1", "a"}, {"1", "b"}, {"2", "c"},
                                                               {"5", "d"}, {"7", "b"}, {"9", "b"}};
        for (const auto &f : files)
            regs.push_back(" " + Dreta(f.first, 6) + Esquerra(f.second, 8));
        EscriuDBF("capa.dbf", {{"ID", 'N', 6, 0}, {"NOM", 'C', 8, 0}}, regs);
        Escriu(dir / "capa.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\n"
                                 "NomFitxer=capa.dbf\r\nIdGrafic=ID\r\n");
    }

    static CONDICIONS_SELECCIO *Joc(const char *nom, uint8_t op, const char *valor)
    {
        auto *c = static_cast<CONDICIONS_SELECCIO *>(calloc(1, sizeof(CONDICIONS_SELECCIO)));
        // One condition is made by name. With a null name it has neither a name nor a path, which
        // one test needs.
        c->Condicio[0].Taula = c->Condicio[0].Camp = TAULA_CONDICIO_PER_NOM;
        c->Condicio[0].NomCamp = nom ? strdup(nom) : nullptr;
        c->Condicio[0].Operador = op;
        c->Condicio[0].Valor = strdup(valor);
        return c;
    }

    // The identifiers; {UINT32_MAX} after a failure.
    std::vector<uint32_t> Ids(CONDICIONS_SELECCIO *c, uint32_t maxim, const char *rel)
    {
        // The outputs start with values that cannot be right, so a failure has to reset both the
        // count and the pointer.
        uint32_t n = 9, *ids = reinterpret_cast<uint32_t *>(1);
        int r = SeleccionaIdGraficsCondicio(W(dir / rel).c_str(), maxim, c, &n, &ids);
        DestrueixJoc(c);
        if (r != 0)
        {
            EXPECT_EQ(0u, n);
            EXPECT_EQ(nullptr, ids);
            return {UINT32_MAX};
        }
        // On success the identifiers belong to the caller and are released with free after being
        // copied.
        std::vector<uint32_t> v(ids, ids + n);
        free(ids);
        return v;
    }
};

TEST_F(DbfHandleGraphicIdsTest, ARel4LayerSelectsThroughItsTableHandle)
{
    Capa();
    // Name "b" stands on identifiers 1, 7 and 9, and 9 is left out because the limit is 8. In the
    // next line identifier 1 has two matching records and appears once.
    EXPECT_EQ((std::vector<uint32_t>{1, 7}), Ids(Joc("NOM", EQ, "b"), 8, "capa.rel"));
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 5}), Ids(Joc("ID", LT, "7"), 100, "capa.rel"));
    EXPECT_TRUE(Caixes().empty());
    // Nothing selected: the clip frame cannot be made.
    EXPECT_EQ(std::vector<uint32_t>{UINT32_MAX}, Ids(Joc("NOM", EQ, "none"), 10, "capa.rel"));
    ASSERT_EQ(1u, Caixes().size());
    // The message names the table that the ".rel" points to and not the ".rel" itself.
    EXPECT_EQ(MsgS(msg_general::No_genera_marc_retall_s, W(dir / "capa.dbf")), Caixes()[0]);
    // A condition 0 without a name nor a path in a set of conditions is an internal error.
    KxGravadoraBuida();
    CONDICIONS_SELECCIO *c = Joc(nullptr, EQ, "b");
    c->Condicio[1].Taula = c->Condicio[1].Camp = TAULA_CONDICIO_PER_NOM;
    c->Condicio[1].NomCamp = strdup("NOM");
    c->Condicio[1].Valor = strdup("b");
    // The second condition is complete, so only the first one can cause the error.
    c->Nexe[0] = NEXE_OR;
    EXPECT_EQ(std::vector<uint32_t>{UINT32_MAX}, Ids(c, 10, "capa.rel"));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_NE(std::string::npos, Caixes()[0].find("f_dbf")) << Caixes()[0];
    // A name that is no field of the table.
    KxGravadoraBuida();
    EXPECT_EQ(std::vector<uint32_t>{UINT32_MAX}, Ids(Joc("NOMS", EQ, "b"), 10, "capa.rel"));
    EXPECT_TRUE(HiHaCaixaQueConte("NOMS"));
}

TEST_F(DbfHandleGraphicIdsTest, AMainTableThatIsNoDbfTableIsRefused)
{
    CreaBaseProva();
    // This description is well formed, but its main table comes from an ODBC source, and that is
    // the reason for the refusal.
    Escriu(dir / "capa.rel", "[VERSIO]\r\nVers=4\r\nSubVers=3\r\n[TAULA_PRINCIPAL]\r\nvia=odbc\r\n"
                             "NomFitxer=dades\\prova.dsn\r\nTaula=moltes ;\r\nIdGrafic=n\r\n");
    KxGravadoraBuida();
    EXPECT_EQ(std::vector<uint32_t>{UINT32_MAX}, Ids(Joc("n", LT, "5"), 10, "capa.rel"));
    EXPECT_TRUE(HiHaCaixa(Msg(msg_general::Taula_principal_ha_de_ser_DBF) + "\n" +
                          Msg(msg_general::Encara_no_implementat)));
}
} // namespace
