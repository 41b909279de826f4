// The selection engine over DBF tables, compared with an evaluator written here from the rules
// (one boolean per record and condition, joined through the links in the order of their
// priorities), over fixed and generated condition sets; link fields through REL1 tables; the
// hit count; and the messages of a selection that cannot run.
#include "dbf_fixture.h"

#include "odbc/condition_sets.h"
#include "dbf/dbf_rel1.h"
#include "messages/general.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <tuple>

using namespace kxdbf;

namespace
{
// t.dbf: ID N(4), POB N(20,4), NOM C(12), DATA D(8), MUN C(5) (REL1 link to mun.dbf), ACT L(1).
enum
{
    // These numbers index Camp of the open t.dbf, TIPUS_T and the switch in CellaFila, so their
    // order must be the field order that SetUp writes. C_MUN also serves as COND::taula for
    // conditions that go through the link.
    C_ID,
    C_POB,
    C_NOM,
    C_DATA,
    C_MUN,
    C_ACT
};
struct FILA
{
    // Unpadded values in the order of the enum; CellaFila adds the padding that the file holds.
    const char *id, *pob, *nom, *data, *mun, *act;
};
// Position in this array is the record number, from 0, so inserting a row shifts the numbers
// expected by the tests that list records. Records 3 and 5 have keys ("X" and blank) with no row
// in mun.dbf. In record 9 the literal is split because a "d" right after \xE9 would be read as one
// more hexadecimal digit.
const FILA FILES[] = {
    {"1", "1000", "BANANA", "20240131", "A", "T"},
    {"1", "1000.01", "D", "19991231", "B", "F"},
    {"2", "", "DA", "", "C", "T"},
    {"3", "1", "\xC0vila", "20240101", "X", " "},
    {"4", "1.0000000000000004", "avila", "20230615", "A", "F"},
    {"5", "1.0001", "", "20240131", "", "T"},
    {"6", "-5", "  x", "20000101", "B", "T"},
    {"7", "10", "Berga gran", "20100505", "C", "F"},
    {"8", "20", "bERGA", "20100506", "A", "T"},
    {"9", "15.5",
     "c\xE9"
     "dula",
     "20240201", "B", "F"},
    {"10", "0", "BANANA", "20240131", "C", " "},
    {"11", "-2.9e+301", "D\tx", "        ", "B", "T"},
    {"12", "20.0000000000000", "Zeta", "20240131", "A", "F"},
};
const size_t N_FILES = sizeof FILES / sizeof FILES[0];
// mun.dbf: CLAU C(5), NOMMUN C(12), POB N(6).
struct MUNICIPI
{
    const char *clau, *nom, *pob;
};
// The keys are not in alphabetical order, and C has a blank population, which gives a blank
// numeric cell reached through the link.
const MUNICIPI MUNICIPIS[] = {{"B", "Berga", "1700"}, {"A", "Alella", "900"}, {"C", "Cadaqu\xE9s", ""}};

struct COND
{
    // Table -1 is t.dbf itself; any other value is the number of the link field in t.dbf, and camp
    // then counts the fields of the associated table. {C_MUN, 1} is therefore NOMMUN.
    int32_t taula, camp;
    uint8_t op;
    // Intervals are written "low,high" and lists "a,b,c", all in this one text.
    std::string valor;
};
struct JOC
{
    std::vector<COND> conds;
    // Link i stands between conditions i and i+1, so a well-formed set has one link fewer than
    // conditions.
    std::vector<uint8_t> nexes;       // one per link
    std::vector<uint16_t> prioritats; // from 1, one per link
};

// Translates a JOC into the engine's own structure on the C heap. The caller owns the result and
// gives it back through DestrueixJoc.
CONDICIONS_SELECCIO *CreaJoc(const JOC &j)
{
    // Zeroed memory leaves every entry beyond the given conditions and links, and TeSeleccio, at
    // zero.
    auto *c = static_cast<CONDICIONS_SELECCIO *>(calloc(1, sizeof(CONDICIONS_SELECCIO)));
    for (size_t i = 0; i < j.conds.size(); i++)
    {
        c->Condicio[i].Taula = j.conds[i].taula;
        c->Condicio[i].Camp = j.conds[i].camp;
        c->Condicio[i].Operador = j.conds[i].op;
        // Each value is a separate heap copy because evaluation edits the texts in place, as the
        // test on trimming shows.
        c->Condicio[i].Valor = strdup(j.conds[i].valor.c_str());
    }
    for (size_t i = 0; i < j.nexes.size(); i++)
    {
        c->Nexe[i] = j.nexes[i];
        // The engine's priorities count from 0 while those of JOC count from 1: {2, 1} is stored
        // as {1, 0}.
        c->Prioritat[i] = static_cast<uint16_t>(j.prioritats[i] - 1);
    }
    return c;
}

// The contents go first, while the structure that points to them still exists; the structure
// itself came from calloc and is freed here.
void DestrueixJoc(CONDICIONS_SELECCIO *c)
{
    AlliberaCondicions(c, 1);
    free(c);
}

// ---- the evaluator of the rules, independent of the engine ----

const double SENSE_VALOR = 2.9e+301;
// An empty text counts as blank too, since the search then finds nothing either.
bool Blanc(const std::string &s)
{
    return s.find_first_not_of(" \t") == std::string::npos;
}
// Leading blanks stay, so the cell "  x" keeps its two and differs from "x".
std::string TreuDreta(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}
// Equality with a relative tolerance of 25 * 2^-52, about 5.6e-15. 1 and 1.0000000000000004 differ
// by about 4.4e-16 and are equal; 1 and 1.0001 are not. Around zero the margin shrinks to nothing,
// so 0 equals only 0.
bool Iguals(double x, double v)
{
    return std::fabs(x - v) <= 25 * std::ldexp(1.0, -52) * std::max(std::fabs(x), std::fabs(v));
}
// Both signs of SENSE_VALOR count as no value, which keeps record 11 (-2.9e+301) out of ordered
// comparisons such as LT "0".
bool Valid(double x)
{
    return std::isfinite(x) && !Iguals(x, SENSE_VALOR) && !Iguals(x, -SENSE_VALOR);
}
// A blank cell becomes SENSE_VALOR, so that two blanks compare equal through Iguals. strtod skips
// the blanks on the left of a right-aligned cell.
double Nombre(const std::string &s)
{
    return Blanc(s) ? SENSE_VALOR : std::strtod(s.c_str(), nullptr);
}
// Windows-1252 capitals, and capitals without accents, for the letters of the fixtures.
std::string Majuscules(std::string s)
{
    for (char &c : s)
    {
        // Where plain char is signed, accented letters are negative and would miss the ranges
        // below.
        unsigned char u = static_cast<unsigned char>(c);
        // Lower-case letters lie 0x20 above their capitals: 0xE9 becomes 0xC9. 0xF7 is the
        // division sign, not a letter, and 0xFF is left out because its capital is not 0x20 below
        // it.
        if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) c = static_cast<char>(u - 0x20);
    }
    return s;
}
std::string Plana(std::string s)
{
    // Capitals first, so that the ranges below need to cover only the accented capitals: 0xE0
    // becomes 0xC0 and then 'A'.
    s = Majuscules(s);
    for (char &c : s)
    {
        // The tests read this copy, not c, so a replacement made by one line cannot trigger a
        // later one.
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0xC0 && u <= 0xC5) c = 'A';
        if (u >= 0xC8 && u <= 0xCB) c = 'E';
        if (u >= 0xCC && u <= 0xCF) c = 'I';
        if (u >= 0xD2 && u <= 0xD6) c = 'O';
        if (u >= 0xD9 && u <= 0xDC) c = 'U';
    }
    return s;
}
// Byte order, with bytes taken as unsigned: "\xC0vila" sorts after "Zeta", and capitals sort
// before small letters.
int Compara(const std::string &a, const std::string &b)
{
    return std::strcmp(a.c_str(), b.c_str());
}

// Does the stored cell satisfy the condition? Null: the record has no value (no associated
// record) and is never selected.
bool Compleix(const std::string &cella_guardada, char tipus, uint8_t op, const std::string &valor_original)
{
    // Numbers are compared as values, not as texts, and this branch returns by itself; the code
    // after it sees only C, D and L cells.
    if (tipus == 'N')
    {
        double x = Nombre(cella_guardada);
        double v = Blanc(valor_original) ? SENSE_VALOR : std::strtod(valor_original.c_str(), nullptr);
        switch (op)
        {
        case EQ:
            // Blank against blank is SENSE_VALOR against itself, so EQ "" selects record 2, while
            // record 11 holds the negative value and stays out.
            return Iguals(x, v);
        case NO_EQ:
            // There is no Valid test here: a blank cell does differ from "1000" and is selected.
            return !Iguals(x, v);
        case LT:
            // Both sides need a value. LT "" therefore selects nothing, and LT "0" selects record
            // 6 (-5) but not the blank record 2.
            return Valid(x) && Valid(v) && x < v;
        case GT:
            return Valid(x) && Valid(v) && x > v;
        case LT_EQ:
            return Valid(x) && Valid(v) && x <= v;
        case GT_EQ:
            return Valid(x) && Valid(v) && x >= v;
        case INTERVAL:
        {
            // strtod ignores the blanks around each bound, so " -10 , 1 " gives -10 and 1.
            size_t coma = valor_original.find(',');
            double a = std::strtod(valor_original.substr(0, coma).c_str(), nullptr);
            double b = std::strtod(valor_original.substr(coma + 1).c_str(), nullptr);
            // Both ends are included but without the tolerance of Iguals: with "-10,1" record 3
            // (1) is in and record 4 (1.0000000000000004) is out. Bounds in the wrong order, as in
            // "1000,1", select nothing.
            return Valid(x) && a <= x && x <= b;
        }
        case EQ_LLISTA:
        case NO_EQ_LLISTA:
        {
            bool hi_es = false;
            size_t p = 0;
            // Walks the items between commas. For "1,20,-5" p takes the values 0, 2 and 5; at the
            // last item q is npos, substr takes the rest and p becomes npos, which ends the loop.
            while (p != std::string::npos)
            {
                size_t q = valor_original.find(',', p);
                hi_es = hi_es || Iguals(x, std::strtod(valor_original.substr(p, q - p).c_str(), nullptr));
                p = q == std::string::npos ? q : q + 1;
            }
            // The two operators are not exact opposites for every cell: a cell without a value
            // never satisfies EQ_LLISTA but does satisfy NO_EQ_LLISTA unless the list matches it.
            return op == EQ_LLISTA ? Valid(x) && hi_es : !hi_es;
        }
        }
        // Reached by an operator with no numeric rule, such as CONTE; the test fails instead of
        // silently treating the condition as false.
        ADD_FAILURE() << "operator " << int(op);
        return false;
    }
    std::string s = cella_guardada, t = valor_original;
    if (tipus == 'C')
    {
        // The padding of a C cell is not part of its text, and the value is trimmed alike: "BANANA
        // " matches the cell "BANANA      ". Cells of type L are not trimmed, so a stored " " does
        // not equal "".
        s = TreuDreta(s);
        t = TreuDreta(t);
    }
    if (tipus == 'D')
    {
        // A date of eight blanks counts as empty, so EQ "" finds records 2 and 11.
        if (Blanc(s)) s = "";
        if (Blanc(t)) t = "";
    }
    if (op == CONTE || op == NO_CONTE)
    {
        // Both sides are folded, so case differences in either one disappear: "berga" is found in
        // "bERGA".
        s = Majuscules(s);
        t = Majuscules(t);
    }
    if (op == CONTE_APROX || op == NO_CONTE_APROX)
    {
        // Folds case and accents on both sides: the value "avila" finds "\xC0vila" as well as
        // "avila".
        s = Plana(s);
        t = Plana(t);
    }
    switch (op)
    {
    case EQ:
        return s == t;
    case NO_EQ:
        return s != t;
    case LT:
        // In plain byte order an empty text comes before "D"; the Blanc test keeps blank cells
        // such as NOM of record 5 out of all four ordered operators.
        return !Blanc(s) && Compara(s, t) < 0;
    case GT:
        return !Blanc(s) && Compara(s, t) > 0;
    case LT_EQ:
        return !Blanc(s) && Compara(s, t) <= 0;
    case GT_EQ:
        return !Blanc(s) && Compara(s, t) >= 0;
    case INTERVAL:
    {
        size_t coma = t.find(',');
        // A text interval without a comma, such as "BD", selects nothing. Numeric ones are refused
        // with a message instead, as a later test checks.
        if (coma == std::string::npos) return false;
        std::string baix = t.substr(0, coma), alt = t.substr(coma + 1);
        // The low bound is as long as coma, so it is compared with that many leading characters of
        // the cell. For "B,D", "BANANA" passes ("B" >= "B", "BANANA" <= "D"), while "DA" fails
        // because it sorts after "D".
        return Compara(s, alt) <= 0 && Compara(s.substr(0, std::min(s.size(), coma)), baix) >= 0;
    }
    case EQ_SUBCADENA:
    case CONTE:
    case CONTE_APROX:
        // An empty text is found in any cell, blank ones included, so EQ_SUBCADENA "" selects
        // every record.
        return s.find(t) != std::string::npos;
    case NO_EQ_SUBCADENA:
    case NO_CONTE:
    case NO_CONTE_APROX:
        return s.find(t) == std::string::npos;
    }
    ADD_FAILURE() << "operator " << int(op);
    return false;
}

// Cells as stored in the files (padded as the writer pads them).
std::string CellaFila(const FILA &f, int camp)
{
    // The widths must equal those declared in SetUp, because SetUp joins these cells into the
    // record text. Esquerra cuts a text that is too long but Dreta does not, so a number wider
    // than its field would shift the fields after it.
    switch (camp)
    {
    case C_ID:
        return Dreta(f.id, 4);
    case C_POB:
        return Dreta(f.pob, 20);
    case C_NOM:
        return Esquerra(f.nom, 12);
    case C_DATA:
        return Esquerra(f.data, 8);
    case C_MUN:
        return Esquerra(f.mun, 5);
    default:
        return Esquerra(f.act, 1);
    }
}
// Indexed by the enum above; TIPUS_MUN is indexed by the field numbers of mun.dbf, 0 to 2.
const char TIPUS_T[] = {'N', 'N', 'C', 'D', 'C', 'L'};
const char TIPUS_MUN[] = {'C', 'C', 'N'};

bool CompleixFila(const FILA &f, const COND &c)
{
    if (c.taula == -1) return Compleix(CellaFila(f, c.camp), TIPUS_T[c.camp], c.op, c.valor);
    // Through the link MUN: the associated record with the same key.
    for (const MUNICIPI &m : MUNICIPIS)
    {
        // Keys are compared padded to the field width, as they are stored. The blank key of record
        // 5 matches no municipality.
        if (Esquerra(m.clau, 5) != Esquerra(f.mun, 5)) continue;
        std::string cella = c.camp == 0   ? Esquerra(m.clau, 5)
                            : c.camp == 1 ? Esquerra(m.nom, 12)
                                          : Dreta(m.pob, 6);
        return Compleix(cella, TIPUS_MUN[c.camp], c.op, c.valor);
    }
    // Without an associated record even the negative operators fail: NOMMUN NO_EQ "Berga" leaves
    // out records 3 and 5.
    return false;
}

// Returns the record numbers in ascending order, the same form in which the engine's result is
// compared.
std::vector<uint32_t> ForcaBruta(const JOC &j)
{
    std::vector<uint32_t> r;
    const size_t n = j.conds.size();
    for (uint32_t reg = 0; reg < N_FILES; reg++)
    {
        // Each condition starts as a group of its own; a link joins the groups of its two
        // sides, the lowest priority first.
        std::vector<int> grup(n);
        // Every condition of a group holds the value of the whole group, so valor[k] and valor[k +
        // 1] can stand for the groups on the two sides of link k.
        std::vector<bool> valor(n);
        for (size_t i = 0; i < n; i++)
        {
            grup[i] = static_cast<int>(i);
            valor[i] = CompleixFila(FILES[reg], j.conds[i]);
        }
        std::vector<size_t> ordre(j.nexes.size());
        for (size_t k = 0; k < ordre.size(); k++)
            ordre[k] = k;
        // Sorts the numbers of the links, not the priorities, because a link's number tells which
        // conditions it joins.
        std::sort(ordre.begin(), ordre.end(),
                  [&](size_t a, size_t b) { return j.prioritats[a] < j.prioritats[b]; });
        for (size_t k : ordre)
        {
            // The group numbers and the joined value are taken before the loop, which overwrites
            // grup and valor. Record 11 with AND, OR and the values false, false, true: priorities
            // {1, 2} give (false AND false) OR true, selected; {2, 1} give false AND (false OR
            // true), not selected.
            int ga = grup[k], gb = grup[k + 1];
            bool v = j.nexes[k] == NEXE_AND ? valor[k] && valor[k + 1] : valor[k] || valor[k + 1];
            for (size_t i = 0; i < n; i++)
                if (grup[i] == ga || grup[i] == gb)
                {
                    grup[i] = ga;
                    valor[i] = v;
                }
        }
        // Once all links are applied there is a single group, so the first condition holds the
        // result of the set. A set without conditions selects nothing.
        if (n && valor[0]) r.push_back(reg);
    }
    return r;
}

class DbfSelectionTest : public DbfTest
{
  protected:
    // Owned by the fixture and released in TearDown; a test that replaces it must release the old
    // one first.
    BASE_DADES_XP *bd = nullptr;

    void SetUp() override
    {
        DbfTest::SetUp();
        std::vector<std::string> regs;
        for (const FILA &f : FILES)
        {
            // The leading blank is the deletion byte of a record that is not deleted.
            std::string r = " ";
            for (int c = C_ID; c <= C_ACT; c++)
                r += CellaFila(f, c);
            regs.push_back(r);
        }
        // The fields follow the enum. The language driver says ANSI because the accented letters
        // of FILES are Windows-1252 bytes.
        EscriuTaulaDefinida("t.dbf",
                            {{"ID", 'N', 4, 0},
                             {"POB", 'N', 20, 4},
                             {"NOM", 'C', 12, 0},
                             {"DATA", 'D', 8, 0},
                             {"MUN", 'C', 5, 0},
                             {"ACT", 'L', 1, 0}},
                            regs, DRIVER_IDIOMA_DBF_ANSI);
        std::vector<std::string> muns;
        for (const MUNICIPI &m : MUNICIPIS)
            muns.push_back(" " + Esquerra(m.clau, 5) + Esquerra(m.nom, 12) + Dreta(m.pob, 6));
        EscriuTaulaDefinida("mun.dbf", {{"CLAU", 'C', 5, 0}, {"NOMMUN", 'C', 12, 0}, {"POB", 'N', 6, 0}},
                            muns, DRIVER_IDIOMA_DBF_ANSI);
        // The ".rel" must be in place before the associated tables are opened, since it names
        // mun.dbf and ties MUN to CLAU.
        EscriuRel("[ASSOCIAT]\nNomFitxer=mun.dbf\nAssociatRel=CLAU\nPrincipalRel=MUN\n");
        bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
        ASSERT_NE(nullptr, bd);
        ASSERT_EQ(0, ObreTaulesAssociadesBDXP(bd));
        // Conditions with table C_MUN depend on this field having become a link; checking it here
        // stops a broken link from showing up as wrong selections.
        ASSERT_EQ(CAMP_DBF_LINK_REL1, bd->Camp[C_MUN].visible);
        // Drops whatever was recorded during the setup, so that the tests count only their own
        // message boxes.
        KxGravadoraBuida();
    }

    void TearDown() override
    {
        AlliberaBDXPAmbAssociades(bd);
        DbfTest::TearDown();
    }

    void EscriuRel(const std::string &text)
    {
        // INI files are cached in the process; without the reset a rewritten t.rel could still be
        // read with its old contents.
        EscriuTextWindows(dir / "t.rel", text);
        ReiniciaCacheINI();
    }

    // Runs the engine; the records, or {UINT32_MAX} after a failure.
    std::vector<uint32_t> Selecciona(CONDICIONS_SELECCIO *c, uint32_t *encerts = nullptr)
    {
        // Deliberately wrong starting values: the checks after a failure then prove that the
        // engine itself set the count to 0 and the pointer to null. The pointer must not be
        // followed or freed as it stands.
        uint32_t n = 77, *registres = reinterpret_cast<uint32_t *>(1);
        if (SeleccionaRegistresCondicio(bd, nullptr, c, encerts, &n, &registres) != 0)
        {
            EXPECT_EQ(0u, n);
            EXPECT_EQ(nullptr, registres);
            // Cannot be mistaken for a selection, since the record numbers of these tables are
            // tiny.
            return {UINT32_MAX};
        }
        // The array belongs to the caller, so it is copied and freed here.
        std::vector<uint32_t> r(registres, registres + n);
        free(registres);
        return r;
    }
    // For tests that do not look at the set afterwards; those that check its values or TeSeleccio
    // build it themselves and use the overload above.
    std::vector<uint32_t> Selecciona(const JOC &j, uint32_t *encerts = nullptr)
    {
        CONDICIONS_SELECCIO *c = CreaJoc(j);
        std::vector<uint32_t> r = Selecciona(c, encerts);
        DestrueixJoc(c);
        return r;
    }
};

std::string Descriu(const JOC &j)
{
    std::string s;
    for (size_t i = 0; i < j.conds.size(); i++)
    {
        const COND &c = j.conds[i];
        // The operator is shown by name and number, so that even a code such as 15 can be told
        // apart in a failure text.
        s += "(" + std::to_string(c.taula) + ":" + std::to_string(c.camp) + " " +
             DonaNomOperadorCondicio(c.op) + "#" + std::to_string(c.op) + " '" + c.valor + "')";
        if (i < j.nexes.size())
            s += std::string(" ") + DonaNomNexe(j.nexes[i]) + "/" + std::to_string(j.prioritats[i]) + " ";
    }
    return s;
}
} // namespace

TEST_F(DbfSelectionTest, FixedSetsSelectWhatTheRulesSay)
{
    const std::vector<JOC> jocs = {
        // One condition per operator and type.
        {{{-1, C_POB, GT, "1000"}}, {}, {}},
        {{{-1, C_POB, NO_EQ, "1000"}}, {}, {}},
        {{{-1, C_POB, EQ, "1"}}, {}, {}},
        {{{-1, C_POB, EQ, ""}}, {}, {}},
        {{{-1, C_POB, NO_EQ, "  "}}, {}, {}},
        {{{-1, C_POB, LT, "0"}}, {}, {}},
        {{{-1, C_POB, LT_EQ, "1"}}, {}, {}},
        {{{-1, C_POB, GT_EQ, "20"}}, {}, {}},
        {{{-1, C_POB, LT, ""}}, {}, {}},
        {{{-1, C_POB, EQ, "-2.9e+301"}}, {}, {}},
        {{{-1, C_POB, INTERVAL, "10,20"}}, {}, {}},
        {{{-1, C_POB, INTERVAL, " -10 , 1 "}}, {}, {}},
        {{{-1, C_POB, EQ_LLISTA, "1,20,-5"}}, {}, {}},
        {{{-1, C_POB, NO_EQ_LLISTA, "1,20,-5"}}, {}, {}},
        {{{-1, C_NOM, EQ, "BANANA   "}}, {}, {}},
        {{{-1, C_NOM, NO_EQ, "BANANA"}}, {}, {}},
        {{{-1, C_NOM, LT, "D"}}, {}, {}},
        {{{-1, C_NOM, GT_EQ, "D"}}, {}, {}},
        {{{-1, C_NOM, INTERVAL, "B,D"}}, {}, {}},
        {{{-1, C_NOM, INTERVAL, "BD"}}, {}, {}},
        {{{-1, C_NOM, EQ_SUBCADENA, "AN"}}, {}, {}},
        {{{-1, C_NOM, EQ_SUBCADENA, ""}}, {}, {}},
        {{{-1, C_NOM, NO_EQ_SUBCADENA, "a"}}, {}, {}},
        {{{-1, C_NOM, CONTE, "berga"}}, {}, {}},
        {{{-1, C_NOM, NO_CONTE, "berga"}}, {}, {}},
        {{{-1, C_NOM, CONTE, "\xE0vila"}}, {}, {}},
        {{{-1, C_NOM, CONTE_APROX, "avila"}}, {}, {}},
        {{{-1, C_NOM, NO_CONTE_APROX, "AVILA"}}, {}, {}},
        {{{-1, C_NOM, CONTE_APROX, "CEDULA"}}, {}, {}},
        {{{-1, C_DATA, EQ, "20240131"}}, {}, {}},
        {{{-1, C_DATA, EQ, ""}}, {}, {}},
        {{{-1, C_DATA, GT, "2024"}}, {}, {}},
        {{{-1, C_DATA, INTERVAL, "20100101,20231231"}}, {}, {}},
        {{{-1, C_DATA, EQ_SUBCADENA, "0505"}}, {}, {}},
        {{{-1, C_ACT, EQ, "T"}}, {}, {}},
        {{{-1, C_ACT, NO_EQ, "T"}}, {}, {}},
        {{{-1, C_ACT, LT, "T"}}, {}, {}},
        // Through the link: a key with no associated record is never selected.
        {{{C_MUN, 1, EQ, "Berga"}}, {}, {}},
        {{{C_MUN, 1, NO_EQ, "Berga"}}, {}, {}},
        {{{C_MUN, 2, LT, "1000"}}, {}, {}},
        {{{C_MUN, 2, EQ, ""}}, {}, {}},
        {{{C_MUN, 1, CONTE_APROX, "cadaques"}}, {}, {}},
        // Links and priorities: (A AND B) OR C, then A AND (B OR C).
        {{{-1, C_POB, GT, "0"}, {-1, C_NOM, EQ, "BANANA"}, {-1, C_ID, EQ, "11"}},
         {NEXE_AND, NEXE_OR},
         {1, 2}},
        {{{-1, C_POB, GT, "0"}, {-1, C_NOM, EQ, "BANANA"}, {-1, C_ID, EQ, "11"}},
         {NEXE_AND, NEXE_OR},
         {2, 1}},
        {{{-1, C_POB, EQ, "1"}, {-1, C_POB, EQ, "20"}}, {NEXE_OR}, {1}},
        {{{-1, C_POB, EQ, "1"}, {-1, C_POB, GT, "0"}}, {NEXE_AND}, {1}},
        {{{-1, C_NOM, EQ, "nobody"}, {-1, C_ID, GT, "5"}}, {NEXE_AND}, {1}},
        {{{-1, C_NOM, EQ, "nobody"}, {-1, C_ID, GT, "5"}}, {NEXE_OR}, {1}},
        {{{C_MUN, 1, EQ, "Alella"}, {-1, C_ACT, EQ, "T"}, {-1, C_POB, NO_EQ, ""}, {C_MUN, 2, GT, "800"}},
         {NEXE_OR, NEXE_AND, NEXE_OR},
         {3, 1, 2}},
    };
    for (const JOC &j : jocs)
    {
        std::vector<uint32_t> r = Selecciona(j);
        // On a mismatch gtest prints the evaluator's records first and the engine's second,
        // followed by the set.
        EXPECT_EQ(ForcaBruta(j), r) << Descriu(j);
        EXPECT_TRUE(std::is_sorted(r.begin(), r.end()));
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfSelectionTest, GeneratedSetsSelectWhatTheBruteForceEvaluatorSelects)
{
    struct POOL
    {
        int32_t taula, camp;
        // Each pool pairs operators with values of a shape that they accept. Numeric intervals and
        // lists have pools of their own, because a value without a comma makes the engine refuse a
        // numeric interval.
        std::vector<uint8_t> ops;
        std::vector<std::string> valors;
    };
    const std::vector<uint8_t> numerics = {EQ, NO_EQ, LT, GT, LT_EQ, GT_EQ};
    const std::vector<uint8_t> texts = {
        EQ,           NO_EQ,           LT,    GT,       LT_EQ,       GT_EQ,         INTERVAL,
        EQ_SUBCADENA, NO_EQ_SUBCADENA, CONTE, NO_CONTE, CONTE_APROX, NO_CONTE_APROX};
    const std::vector<POOL> pools = {
        {-1, C_ID, numerics, {"1", "5", "12", ""}},
        {-1, C_POB, numerics, {"1000", "1", "", "0", "-5", "15.5", "20", "1.0001"}},
        {-1, C_POB, {INTERVAL}, {"10,20", "-10,1", "0,1000", "1000,1"}},
        {-1, C_POB, {EQ_LLISTA, NO_EQ_LLISTA}, {"1,20", "-5", "0,1000.01,15.5"}},
        {-1, C_NOM, texts, {"BANANA", "D", "B,D", "", "AN", "avila", "BERGA", "x", "A,C", "\xC0VILA"}},
        {-1, C_DATA, texts, {"20240131", "", "20200101,20241231", "2024", "0101"}},
        {-1, C_ACT, texts, {"T", "F", ""}},
        {C_MUN, 1, texts, {"Berga", "Alella", "a", "CADAQUES"}},
        {C_MUN, 2, numerics, {"900", "1700", "", "1000"}},
    };
    // The fixed seed makes runs repeatable with one standard library; std::shuffle may use the
    // generator differently in another.
    std::mt19937 gen(20261212);
    // A number from 0 to n - 1; n must not be 0.
    auto tria = [&](size_t n) { return static_cast<size_t>(gen() % n); };
    for (int prova = 0; prova < 400; prova++)
    {
        JOC j;
        size_t n = 1 + tria(5);
        for (size_t i = 0; i < n; i++)
        {
            const POOL &p = pools[tria(pools.size())];
            j.conds.push_back({p.taula, p.camp, p.ops[tria(p.ops.size())], p.valors[tria(p.valors.size())]});
        }
        for (size_t i = 0; i + 1 < n; i++)
        {
            j.nexes.push_back(tria(2) ? NEXE_AND : NEXE_OR);
            // The priorities start as 1 to n - 1 and are then shuffled, so each is used exactly
            // once, as the engine requires.
            j.prioritats.push_back(static_cast<uint16_t>(i + 1));
        }
        std::shuffle(j.prioritats.begin(), j.prioritats.end(), gen);
        std::vector<uint32_t> r = Selecciona(j);
        ASSERT_EQ(ForcaBruta(j), r) << Descriu(j);
        if (n > 1)
        {
            // A record that satisfies several linked conditions must still appear only once.
            EXPECT_TRUE(std::is_sorted(r.begin(), r.end()) &&
                        std::adjacent_find(r.begin(), r.end()) == r.end());
        }
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfSelectionTest, EvaluationTrimsTextValuesAndEmptiesBlankNumericValuesInTheSet)
{
    // The values carry the blanks and tabs that evaluation is expected to remove. The set is kept
    // in a variable because its texts are read after the run.
    CONDICIONS_SELECCIO *c =
        CreaJoc({{{-1, C_NOM, EQ, "BANANA \t "}, {-1, C_POB, EQ, "   "}, {-1, C_DATA, EQ, " "}},
                 {NEXE_OR, NEXE_OR},
                 {1, 2}});
    // NOM gives records 0 and 10, the blank POB gives 2, and the blank DATA gives 2 and 11; record
    // 2 appears once.
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 10, 11}), Selecciona(c));
    EXPECT_STREQ("BANANA", c->Condicio[0].Valor);
    EXPECT_STREQ("", c->Condicio[1].Valor);
    EXPECT_STREQ("", c->Condicio[2].Valor);
    DestrueixJoc(c);
}

TEST_F(DbfSelectionTest, HitCountCountsEveryMatchOnlyForOrOfDistinctEqualitiesOnOneField)
{
    struct CAS
    {
        JOC joc;
        // The hit count can exceed the number of selected records: "1" and "1.0" each hit records
        // 3 and 4, which makes 4 hits for 2 records.
        uint32_t encerts;
        uint8_t te_seleccio;
    } casos[] = {
        // Two OR-linked EQ on the same field with different values: the hits equal the selection.
        {{{{-1, C_POB, EQ, "1"}, {-1, C_POB, EQ, "20"}}, {NEXE_OR}, {1}}, 4, 1},
        // Two texts of one number: both hit records 3 and 4, counted twice.
        {{{{-1, C_POB, EQ, "1"}, {-1, C_POB, EQ, "1.0"}}, {NEXE_OR}, {1}}, 4, 1},
        // The same value twice: the selected count.
        {{{{-1, C_POB, EQ, "1"}, {-1, C_POB, EQ, "1"}}, {NEXE_OR}, {1}}, 2, 1},
        // AND: the selected count.
        {{{{-1, C_POB, EQ, "1"}, {-1, C_POB, GT, "0"}}, {NEXE_AND}, {1}}, 2, 1},
        // One condition: its hits.
        {{{{-1, C_NOM, EQ, "BANANA"}}, {}, {}}, 2, 1},
        {{{{-1, C_NOM, EQ, "nobody"}}, {}, {}}, 0, 0},
        {{{{-1, C_NOM, EQ, "nobody"}, {-1, C_NOM, EQ, "BANANA"}}, {NEXE_AND}, {1}}, 0, 0},
    };
    for (const CAS &cas : casos)
    {
        CONDICIONS_SELECCIO *c = CreaJoc(cas.joc);
        // Neither 0 nor 1, so the check below fails if the engine leaves the flag alone; 99 does
        // the same for the hit count.
        c->TeSeleccio = 7;
        uint32_t encerts = 99;
        std::vector<uint32_t> r = Selecciona(c, &encerts);
        EXPECT_EQ(ForcaBruta(cas.joc), r) << Descriu(cas.joc);
        EXPECT_EQ(cas.encerts, encerts) << Descriu(cas.joc);
        EXPECT_EQ(cas.te_seleccio, c->TeSeleccio);
        DestrueixJoc(c);
    }
}

TEST_F(DbfSelectionTest, WrongPrioritiesAreReportedWithTheFirstOffendingIndex)
{
    const COND a{-1, C_ID, GT, "0"};
    struct CAS
    {
        std::vector<uint16_t> prioritats;
        uint16_t missatge;
        // The cases show the indexes being checked upwards from 1, each for absence or repetition:
        // {2, 2, 2} reports 1 as missing before the repeated 2 is reached, and {1, 2, 2} passes 1
        // and reports 2 as repeated.
        unsigned index;
    } casos[] = {{{1, 1}, msg_general::Index_prioritat_u_repetit, 1},
                 {{1, 3}, msg_general::Index_prioritat_u_no_assignat, 2},
                 {{2, 2, 2}, msg_general::Index_prioritat_u_no_assignat, 1},
                 {{1, 2, 2}, msg_general::Index_prioritat_u_repetit, 2}};
    for (const CAS &cas : casos)
    {
        KxGravadoraBuida();
        // One condition more than priorities, so only the priorities are wrong in the set.
        JOC j{std::vector<COND>(cas.prioritats.size() + 1, a),
              std::vector<uint8_t>(cas.prioritats.size(), NEXE_AND), cas.prioritats};
        EXPECT_EQ(std::vector<uint32_t>{UINT32_MAX}, Selecciona(j));
        char text[1024];
        snprintf(text, sizeof text, stb(1, cas.missatge, 3), cas.index);
        ASSERT_EQ(1u, Caixes().size());
        // One box holds both texts: the specific message with its index, a line break and the
        // general one.
        EXPECT_EQ(std::string(text) + "\n" + Msg(msg_general::Index_prioritat_correlatius), Caixes()[0]);
    }
}

TEST_F(DbfSelectionTest, SelectionsThatCannotRunFailWithTheirMessageAndTheProcessGoesOn)
{
    char interna[512];
    // The expected text includes the line and module that the engine reports, so it depends on
    // that exact pair; 111L is a long to suit the %ld of the message.
    snprintf(interna, sizeof interna, stb(1, msg_general::Error_incontrolat_linia_ld_modul_s, 3), 111L,
             "fdbf_inc");
    // Covers operators that do not fit the field type, an unknown code, malformed numeric
    // intervals and lists, and negative table or field numbers other than -1. In some cases the
    // bad condition comes second, after a valid one.
    struct CAS
    {
        JOC joc;
        std::string missatge;
    } casos[] = {
        {{{{-1, C_POB, EQ_SUBCADENA, "1"}}, {}, {}}, Msg(msg_general::Error_intern_programa_avortara)},
        {{{{-1, C_NOM, EQ_LLISTA, "1"}}, {}, {}}, Msg(msg_general::Error_intern_programa_avortara)},
        {{{{-1, C_NOM, 15, "1"}}, {}, {}}, Msg(msg_general::Error_intern_programa_avortara)},
        {{{{-1, C_ID, GT, "0"}, {-1, C_POB, CONTE, "1"}}, {NEXE_OR}, {1}},
         Msg(msg_general::Error_intern_programa_avortara)},
        {{{{-1, C_POB, INTERVAL, "10"}}, {}, {}}, MsgS(msg_general::Interval_incorrecte_s, "10")},
        {{{{-1, C_POB, INTERVAL, "10,abc"}}, {}, {}}, MsgS(msg_general::Interval_incorrecte_s, "10,abc")},
        {{{{-1, C_POB, INTERVAL, "a,b"}}, {}, {}}, MsgS(msg_general::Interval_incorrecte_s, "a,b")},
        {{{{-1, C_POB, EQ_LLISTA, "1,,2"}}, {}, {}}, MsgS(msg_general::Interval_incorrecte_s, "1,,2")},
        {{{{-4, C_POB, EQ, "1"}}, {}, {}}, MsgS(msg_general::Operacio_no_possible_REL1_s, bd->NomFitxer)},
        {{{{-1, C_ID, GT, "0"}, {-1, -4, EQ, "1"}}, {NEXE_AND}, {1}},
         MsgS(msg_general::Operacio_no_possible_REL1_s, bd->NomFitxer)},
    };
    for (const CAS &cas : casos)
    {
        KxGravadoraBuida();
        EXPECT_EQ(std::vector<uint32_t>{UINT32_MAX}, Selecciona(cas.joc)) << Descriu(cas.joc);
        ASSERT_EQ(1u, Caixes().size()) << Descriu(cas.joc);
        EXPECT_EQ(cas.missatge, Caixes()[0]);
        // A failure must leave the table as it was found, and here it was closed before the call.
        EXPECT_FALSE(EsFitxerBDXPObert(bd)); // the files are closed again
    }
    // A wrong field number is an internal error, not a crash.
    KxGravadoraBuida();
    // t.dbf has six fields, so 40 does not exist; in the next call NOM exists but is not a link
    // field. Each call adds one box, which gives the two counted below.
    EXPECT_EQ(std::vector<uint32_t>{UINT32_MAX}, Selecciona(JOC{{{-1, 40, EQ, "1"}}, {}, {}}));
    EXPECT_EQ(std::vector<uint32_t>{UINT32_MAX}, Selecciona(JOC{{{C_NOM, 0, EQ, "1"}}, {}, {}}));
    EXPECT_EQ(2u, Caixes().size());

    // Neither source, or both.
    KxGravadoraBuida();
    // The same set serves the three calls below, which differ only in the source of the records.
    CONDICIONS_SELECCIO *c = CreaJoc({{{-1, C_ID, GT, "0"}}, {}, {}});
    uint32_t n = 5, *registres = nullptr;
    EXPECT_EQ(1, SeleccionaRegistresCondicio(nullptr, nullptr, c, nullptr, &n, &registres));
    EXPECT_EQ(0u, n);
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(interna, Caixes()[0]);
    KxGravadoraBuida();
    TAULA_BD taula;
    // The new descriptor is handed to the handle and released with it by AlliberaTaulaBD, so it
    // has no release of its own.
    InicialitzaTaulaBD(&taula, TAULA_BD_DBF, CreaTaula({{"ID", 'N', 4, 0}}), 0);
    EXPECT_EQ(1, SeleccionaRegistresCondicio(bd, &taula, c, nullptr, &n, &registres));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(interna, Caixes()[0]);
    // Through a handle, a condition whose field path is not resolved is an internal error.
    KxGravadoraBuida();
    EXPECT_EQ(1, SeleccionaRegistresCondicio(nullptr, &taula, c, nullptr, &n, &registres));
    EXPECT_EQ(nullptr, registres);
    ASSERT_EQ(1u, Caixes().size());
    // Only the module name is looked for, not the whole text with its line.
    EXPECT_NE(std::string::npos, Caixes()[0].find("fdbf_inc"));
    AlliberaTaulaBD(&taula);
    DestrueixJoc(c);
}

TEST_F(DbfSelectionTest, AnEmptySetSelectsNothingWithoutAMessage)
{
    auto *c = static_cast<CONDICIONS_SELECCIO *>(calloc(1, sizeof(CONDICIONS_SELECCIO)));
    // Starting values other than 0 show that the engine clears the counts even when there is
    // nothing to evaluate; TeSeleccio starts at 1 for the same reason.
    uint32_t n = 5, encerts = 5, *registres = nullptr;
    c->TeSeleccio = 1;
    EXPECT_EQ(0, SeleccionaRegistresCondicio(bd, nullptr, c, &encerts, &n, &registres));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(0u, encerts);
    EXPECT_EQ(nullptr, registres);
    EXPECT_EQ(0, c->TeSeleccio);
    EXPECT_TRUE(Caixes().empty());
    // The set holds no values, so freeing the structure is enough.
    free(c);
}

TEST_F(DbfSelectionTest, ATableFileKeptOpenByTheCallerStaysOpen)
{
    // Opened before the selection, so the engine must close only what it opened itself; compare
    // the failing selections above, which start and end with the file closed.
    ASSERT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    JOC j{{{-1, C_ID, LT, "3"}}, {}, {}};
    EXPECT_EQ(ForcaBruta(j), Selecciona(j));
    EXPECT_TRUE(EsFitxerBDXPObert(bd));
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
}

TEST_F(DbfSelectionTest, WideFieldsAndCodePage850CellsAreComparedWhole)
{
    // A text field far wider than any fixed buffer, in a table whose texts are in code page 850.
    std::string llarg(300, 'q');
    // The same letter is 0x85 in code page 850 and 0xE0 in Windows-1252. The cell is stored in the
    // first and the conditions below are written in the second, so they match only if the cell is
    // converted.
    llarg += "\x85"; // a grave in 850
    // A completely blank cell of the full width, which EQ "" must find.
    std::string res(301, ' ');
    EscriuTaulaDefinida("w.dbf", {{"TEXT", 'C', 301, 0}}, {" " + llarg, " " + res}, DRIVER_IDIOMA_DBF_OEM);
    BASE_DADES_XP *w = ObreDBF(Nom("w.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, w);
    // The texts searched for include the last character of the cell, so a cell cut short would not
    // match any of the first three conditions.
    for (auto [op, valor, esperat] : std::vector<std::tuple<uint8_t, std::string, std::vector<uint32_t>>>{
             {EQ, std::string(300, 'q') + "\xE0", {0}},
             {CONTE, "Q\xC0", {0}},
             {CONTE_APROX, "QA", {0}},
             {EQ, "", {1}}})
    {
        CONDICIONS_SELECCIO *c = CreaJoc({{{-1, 0, op, valor}}, {}, {}});
        uint32_t n = 0, *registres = nullptr;
        ASSERT_EQ(0, SeleccionaRegistresCondicio(w, nullptr, c, nullptr, &n, &registres));
        EXPECT_EQ(esperat, std::vector<uint32_t>(registres, registres + n)) << int(op);
        free(registres);
        DestrueixJoc(c);
    }
    AlliberaBDXP(w);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfSelectionTest, TheCasesWorkedOutByHand)
{
    struct CAS
    {
        JOC joc;
        // Literal record numbers, worked out from FILES without ForcaBruta, so a mistake shared by
        // the engine and the evaluator would show up here.
        std::vector<uint32_t> esperat;
    } casos[] = {
        // Blank cells never satisfy GT and always NO_EQ with a value.
        {{{{-1, C_POB, GT, "1000"}}, {}, {}}, {1}},
        {{{{-1, C_POB, NO_EQ, "1000"}}, {}, {}}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        // 1 and 1 + 4e-16 are equal; 1.0001 is not.
        {{{{-1, C_POB, EQ, "1"}}, {}, {}}, {3, 4}},
        {{{{-1, C_POB, INTERVAL, "10,20"}}, {}, {}}, {7, 8, 9, 12}},
        {{{{-1, C_NOM, INTERVAL, "B,D"}}, {}, {}}, {0, 1, 7, 10}},
        {{{{C_MUN, 1, EQ, "Berga"}}, {}, {}}, {1, 6, 9, 11}},
        {{{{C_MUN, 1, NO_EQ, "Berga"}}, {}, {}}, {0, 2, 4, 7, 8, 10, 12}},
        {{{{-1, C_POB, GT, "0"}, {-1, C_NOM, EQ, "BANANA"}, {-1, C_ID, EQ, "11"}},
          {NEXE_AND, NEXE_OR},
          {1, 2}},
         {0, 11}},
        {{{{-1, C_POB, GT, "0"}, {-1, C_NOM, EQ, "BANANA"}, {-1, C_ID, EQ, "11"}},
          {NEXE_AND, NEXE_OR},
          {2, 1}},
         {0}},
        {{{{-1, C_NOM, CONTE_APROX, "avila"}}, {}, {}}, {3, 4}},
        {{{{-1, C_NOM, CONTE, "avila"}}, {}, {}}, {4}},
    };
    for (const CAS &cas : casos)
        EXPECT_EQ(cas.esperat, Selecciona(cas.joc)) << Descriu(cas.joc);
}

TEST_F(DbfSelectionTest, AnAssociatedTableOnANetworkShareIsOpenedWhereItLies)
{
    // The ".rel" names the associated table by a UNC path; the share is read as it is.
    fs::path share = dir / "unc" / "srv" / "dades";
    fs::create_directories(share);
    // The table is copied and then removed from the test's folder, so the selection can succeed
    // only by reading the share.
    fs::copy_file(dir / "mun.dbf", share / "mun.dbf");
    fs::remove(dir / "mun.dbf");
    // Gives the folder that stands for the root of UNC paths: \\srv\dades\mun.dbf is then
    // unc/srv/dades/mun.dbf in the test's folder.
    setenv("KX_UNC_ROOT", (dir / "unc").c_str(), 1);
    // The descriptor from SetUp already has its link resolved to the local mun.dbf, so it is
    // released and t.dbf is opened again with the new ".rel".
    AlliberaBDXPAmbAssociades(bd);
    EscriuRel("[ASSOCIAT]\nNomFitxer=\\\\srv\\dades\\mun.dbf\nAssociatRel=CLAU\nPrincipalRel=MUN\n");
    bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    ASSERT_EQ(0, ObreTaulesAssociadesBDXP(bd));
    JOC j{{{C_MUN, 1, EQ, "Alella"}}, {}, {}};
    // These are the records with key A, the key of Alella.
    EXPECT_EQ((std::vector<uint32_t>{0, 4, 8, 12}), Selecciona(j));
    EXPECT_EQ(ForcaBruta(j), Selecciona(j));
    EXPECT_TRUE(Caixes().empty());
    // The environment belongs to the whole process, so the variable must not stay set for the
    // tests that follow.
    unsetenv("KX_UNC_ROOT");
}

TEST_F(DbfSelectionTest, ATableKeptOpenInMemoryStaysReadableAfterALinkFieldCondition)
{
    // The access mode has to be set before the file is opened; with 1 the open fills
    // FitxerMemoria, as the next check confirms.
    bd->ModeAcces = 1;
    ASSERT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    ASSERT_NE(nullptr, bd->FitxerMemoria);
    JOC j{{{C_MUN, 1, EQ, "Berga"}}, {}, {}};
    EXPECT_EQ(ForcaBruta(j), Selecciona(j));
    // Closing the associated file must not take the caller's memory-buffered file away.
    EXPECT_EQ(1u, bd->ModeAcces);
    // One byte more than the field width leaves room for a terminator.
    std::vector<char> cella(bd->Camp[C_ID].BytesPerCamp + 1, '\0');
    // Record 2 has ID 2, stored right-aligned in 4 characters; reading it shows that the buffer is
    // still usable after the link condition.
    EXPECT_EQ(1, LlegeixCellaDBF(bd, C_ID, 2, cella.data()));
    EXPECT_EQ("   2", std::string(cella.data(), bd->Camp[C_ID].BytesPerCamp));
    // A second selection, on the table's own field this time, must also work from the file that is
    // still open.
    JOC propi{{{-1, C_ID, LT, "3"}}, {}, {}};
    EXPECT_EQ(ForcaBruta(propi), Selecciona(propi));
    EXPECT_TRUE(Caixes().empty());
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
}
