// Condition sets: operator and link names, counting, reading from a settings file, copy and
// release.
#include "dbf_fixture.h"

#include "odbc/condition_sets.h"
#include "general/ini.h"

using namespace kxdbf;

namespace
{
// Every test starts with a zero-filled set in c. TearDown hands its texts and paths to
// AlliberaCondicions, so whatever a test hangs on c must come from malloc or strdup.
class DbfConditionsTest : public DbfTest
{
  protected:
    CONDICIONS_SELECCIO *c = nullptr;

    void SetUp() override
    {
        DbfTest::SetUp();
        // The zeros matter: they give null texts, no links, no selection and the state in which
        // conditions are counted. The counting test relies on them before it sets anything.
        c = static_cast<CONDICIONS_SELECCIO *>(calloc(1, sizeof(CONDICIONS_SELECCIO)));
    }
    void TearDown() override
    {
        // Texts and paths go first, because the block freed next holds the only pointers to them.
        // A test that has already released c is fine here, since a set marked as empty is left
        // alone.
        AlliberaCondicions(c, 1);
        free(c);
        DbfTest::TearDown();
    }

    void EscriuIni(const std::string &text)
    {
        EscriuTextWindows(dir / "sel.ini", text);
        // Tests rewrite the same sel.ini several times, so the settings cache is reset after each
        // write and before the next read.
        ReiniciaCacheINI();
    }
    uint16_t Llegeix(const char *sufix = "_X")
    {
        return LlegeixCondicionsINI(c, sufix, "SEL", Nom("sel.ini").c_str());
    }

    // Builds a two-step path: field `camp`, then field 1 marked as the last step. The steps are
    // heap memory that passes to the condition receiving the path. Two steps also tell these paths
    // from the one-step paths that name resolution makes.
    static ACCES_A_CAMP_BD4 Cami(uint32_t camp)
    {
        ACCES_A_CAMP_BD4 a{2, static_cast<PAS_ACCES_A_CAMP_BD4 *>(malloc(2 * sizeof(PAS_ACCES_A_CAMP_BD4)))};
        a.passos[0] = {camp, 0};
        a.passos[1] = {1, ALIES_DARRER_PAS_BD4};
        return a;
    }
    // Three conditions A AND B OR C with owned texts and paths.
    void Omple(CONDICIONS_SELECCIO *s)
    {
        const char *noms[] = {"POB", "NOM", "DATA"};
        for (int i = 0; i < 3; i++)
        {
            // The marker in both members says that the field is given by NomCamp and not by
            // number.
            s->Condicio[i].Taula = s->Condicio[i].Camp = TAULA_CONDICIO_PER_NOM;
            s->Condicio[i].NomCamp = strdup(noms[i]);
            s->Condicio[i].Valor = strdup(std::to_string(i).c_str());
            s->Condicio[i].Operador = static_cast<uint8_t>(i);
            s->Condicio[i].Acces = Cami(static_cast<uint32_t>(i));
        }
        s->Nexe[0] = NEXE_AND;
        s->Nexe[1] = NEXE_OR;
        // Stored priorities count from 0 and the lower one joins first, so 1 and 0 here mean A AND
        // (B OR C).
        s->Prioritat[0] = 1;
        s->Prioritat[1] = 0;
    }
};
} // namespace

TEST_F(DbfConditionsTest, OperatorAndLinkNamesAndCodes)
{
    const char *noms[] = {
        "EQ",           "NO_EQ",           "LT",    "GT",       "LT_EQ",       "GT_EQ",          "INTERVAL",
        "EQ_SUBCADENA", "NO_EQ_SUBCADENA", "CONTE", "NO_CONTE", "CONTE_APROX", "NO_CONTE_APROX", "EQ_LLISTA",
        "NO_EQ_LLISTA"};
    // All 15 names give their code, but the way back stops at code 8: CONTE gives 9, while 9 gives
    // the empty text.
    for (uint8_t i = 0; i < 15; i++)
    {
        EXPECT_EQ(i, DonaOperadorCondicio(noms[i]));
        EXPECT_STREQ(i <= 8 ? noms[i] : "", DonaNomOperadorCondicio(i));
    }
    // Names must match exactly: another case, a trailing blank or an extra letter, as in
    // INTERVALS, all give the unknown operator.
    for (const char *dolent : {"eq", "EQ ", "", "AND", "INTERVALS"})
        EXPECT_EQ(OPERADOR_DESCONEGUT, DonaOperadorCondicio(dolent)) << dolent;
    EXPECT_EQ(OPERADOR_DESCONEGUT, DonaOperadorCondicio(nullptr));
    EXPECT_STREQ("", DonaNomOperadorCondicio(99));

    EXPECT_EQ(NEXE_AND, DonaNexeCondicio("AND"));
    EXPECT_EQ(NEXE_OR, DonaNexeCondicio("OR"));
    EXPECT_EQ(NEXE_CAP, DonaNexeCondicio("and"));
    EXPECT_EQ(NEXE_CAP, DonaNexeCondicio("CAP"));
    EXPECT_STREQ("AND", DonaNomNexe(1));
    EXPECT_STREQ("OR", DonaNomNexe(2));
    EXPECT_STREQ("CAP", DonaNomNexe(0));
    // A code beyond the known links falls back to the texts of no link, here 3 and below 7.
    EXPECT_STREQ("CAP", DonaNomNexe(3));
    EXPECT_STREQ("and", DonaTextNexe(1));
    EXPECT_STREQ("or", DonaTextNexe(2));
    EXPECT_STREQ("none", DonaTextNexe(7));

    // Symbols exist for codes 0 to 8, and 9 and 10 give the empty text. The HTML form changes the
    // less-than sign and leaves the greater-than sign as it is.
    const char *simbols[] = {"=", "=/=", "<", ">", "<=", ">=", "[a,b]", "with", "wout", "", ""};
    const char *html[] = {"=", "=/=", "&lt;", ">", "&lt;=", ">=", "[a,b]", "with", "wout", "", ""};
    for (uint8_t i = 0; i < 11; i++)
    {
        EXPECT_STREQ(simbols[i], DonaSimbolOperadorCondicio(i, 0)) << int(i);
        EXPECT_STREQ(html[i], DonaSimbolOperadorCondicio(i, 1)) << int(i);
    }
    EXPECT_STREQ("", DonaSimbolOperadorCondicio(99, 1));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfConditionsTest, CountingFollowsTheLinksAndAnEmptyFirstConditionCountsNone)
{
    EXPECT_EQ(0, DonaNCondicions(nullptr, 0));
    EXPECT_EQ(0, DonaNNexesCondicions(nullptr));
    // Zeroed: condition 0 has no value.
    EXPECT_EQ(0, DonaNCondicions(c, 0));
    // Empty forms of condition 0 in a set without links.
    struct CAS
    {
        // Each row sets table, field, presence of a name and operator, then the expected count.
        // Pairs 0,0, -1,-1 and -4,-4 count as empty with EQ or the unknown 99. Operator GT, a
        // field that differs from the table, a name, or the pair 3,3 turns the same blank value
        // into one condition.
        int32_t taula, camp;
        bool nom;
        uint8_t op;
        uint16_t n;
    } casos[] = {{0, 0, false, EQ, 0},   {-1, -1, false, EQ, 0}, {-4, -4, false, 99, 0},
                 {-1, -1, false, GT, 1}, {-1, 0, false, EQ, 1},  {-4, -4, true, EQ, 1},
                 {3, 3, false, EQ, 1}};
    // The value is blank but not null, so the rows below are decided by the other members.
    c->Condicio[0].Valor = strdup("");
    for (const CAS &k : casos)
    {
        c->Condicio[0].Taula = k.taula;
        c->Condicio[0].Camp = k.camp;
        c->Condicio[0].NomCamp = k.nom ? strdup("X") : nullptr;
        c->Condicio[0].Operador = k.op;
        EXPECT_EQ(k.n, DonaNCondicions(c, 0)) << k.taula << " " << k.camp << " " << k.nom << " " << int(k.op);
        free(c->Condicio[0].NomCamp);
        // The pointer is cleared with the text, so that TearDown cannot free the last name again.
        c->Condicio[0].NomCamp = nullptr;
    }
    // A resolved path makes it a condition too.
    c->Condicio[0].Taula = c->Condicio[0].Camp = -1;
    c->Condicio[0].Operador = EQ;
    c->Condicio[0].Acces = Cami(0);
    EXPECT_EQ(1, DonaNCondicions(c, 0));
    AlliberaAccesACampBD4(&c->Condicio[0].Acces);

    // Links: the leading non-zero bytes; what lies beyond the first zero is ignored.
    c->Nexe[0] = NEXE_OR;
    // Together with the line before, the links are OR, AND, 0, AND. The zero at index 2 stops the
    // walk at 2 links, hence 3 conditions, although condition 0 has gone back to a form that
    // counts 0 without links.
    c->Nexe[1] = NEXE_AND;
    c->Nexe[3] = NEXE_AND;
    EXPECT_EQ(2, DonaNNexesCondicions(c));
    EXPECT_EQ(3, DonaNCondicions(c, 0));
    EXPECT_EQ(0, DonaNCondicions(c, 1)); // nothing selected last time
    c->TeSeleccio = 1;
    EXPECT_EQ(3, DonaNCondicions(c, 1));
    // This state overrides the links, which are still in place. Setting it back to 0 makes them
    // count again.
    c->Estat = ESTAT_SENSE_CONDICIONS;
    EXPECT_EQ(0, DonaNCondicions(c, 0));
    EXPECT_EQ(0, DonaNNexesCondicions(c));
    c->Estat = 0;
    // With no zero left among the links, the count has to stop at the end of the array: 99 links
    // join 100 conditions.
    memset(c->Nexe, NEXE_AND, sizeof c->Nexe);
    EXPECT_EQ(99, DonaNNexesCondicions(c));
    EXPECT_EQ(100, DonaNCondicions(c, 0));
    memset(c->Nexe, 0, sizeof c->Nexe);
}

TEST_F(DbfConditionsTest, ReadsANamedSetWithItsLinksPrioritiesAndALongValue)
{
    // Far longer than the other values, so a value cut to a short buffer would fail the comparison
    // below.
    std::string llarg(700, 'v');
    EscriuIni("[SEL]\n"
              "COND1_CAMP_X=POB\nCOND1_OP_X=GT\nCOND1_VALOR_X=1000\nCOND1_PRIOR=2\nCOND1_NEXE=AND\n"
              "COND2_CAMP_X=NOM\nCOND2_OP_X=CONTE\nCOND2_VALOR_X=\nCOND2_PRIOR=1\nCOND2_NEXE=OR\n"
              "COND3_CAMP_X=DATA\nCOND3_OP_X=EQ\nCOND3_VALOR_X=" +
              llarg + "\nCOND3_NEXE=AND\n");
    ASSERT_EQ(3, Llegeix());
    EXPECT_EQ(0, c->Estat);
    const char *noms[] = {"POB", "NOM", "DATA"};
    const uint8_t ops[] = {GT, CONTE, EQ};
    const std::string valors[] = {"1000", "", llarg};
    for (int i = 0; i < 3; i++)
    {
        const CONDICIO_SELECCIO &k = c->Condicio[i];
        EXPECT_EQ(TAULA_CONDICIO_PER_NOM, k.Taula);
        EXPECT_EQ(TAULA_CONDICIO_PER_NOM, k.Camp);
        ASSERT_NE(nullptr, k.NomCamp);
        EXPECT_STREQ(noms[i], k.NomCamp);
        EXPECT_EQ(ops[i], k.Operador);
        ASSERT_NE(nullptr, k.Valor);
        EXPECT_EQ(valors[i], k.Valor);
        // Reading stores names only. Paths stay empty until ResolNomsCampsCondicions is given a
        // table.
        EXPECT_EQ(0, k.Acces.n_passos);
    }
    EXPECT_EQ(NEXE_AND, c->Nexe[0]);
    EXPECT_EQ(NEXE_OR, c->Nexe[1]);
    EXPECT_EQ(NEXE_CAP, c->Nexe[2]); // no priority: the set ends after condition 3
    // The settings file counts priorities from 1 and the set from 0: 2 becomes 1, and 1 becomes 0.
    EXPECT_EQ(1, c->Prioritat[0]);
    EXPECT_EQ(0, c->Prioritat[1]);
    EXPECT_EQ(3, DonaNCondicions(c, 0));
}

TEST_F(DbfConditionsTest, WhatEndsASetWhileReading)
{
    // Condition 1 is complete and has its priority, so in the rows that start with it the count
    // depends on the link and on condition 2.
    const std::string primera = "[SEL]\nCOND1_CAMP_X=POB\nCOND1_OP_X=GT\nCOND1_VALOR_X=1\nCOND1_PRIOR=1\n";
    struct CAS
    {
        std::string text;
        uint16_t n;
    } casos[] = {
        {primera + "COND1_NEXE=AND\nCOND2_CAMP_X=NOM\nCOND2_OP_X=EQUAL\nCOND2_VALOR_X=1\n", 1},
        {primera + "COND1_NEXE=AND\nCOND2_CAMP_X= \nCOND2_OP_X=EQ\nCOND2_VALOR_X=1\n", 1},
        {primera + "COND1_NEXE=AND\nCOND2_CAMP_X=NOM\nCOND2_VALOR_X=1\n", 1},
        {primera + "COND1_NEXE=XOR\nCOND2_CAMP_X=NOM\nCOND2_OP_X=EQ\nCOND2_VALOR_X=1\n", 1},
        {primera + "COND1_NEXE=OR\nCOND2_CAMP_X=NOM\nCOND2_OP_X=EQ\n", 2}, // a missing value is blank
        {"[SEL]\nCOND1_CAMP_X=POB\nCOND1_OP_X=XX\n", 0},
        {"[SEL]\nCOND1_CAMP=POB\nCOND1_OP=GT\nCOND1_VALOR=1\n", 0}, // another suffix
        {"[ALTRA]\nCOND1_CAMP_X=POB\n", 0},
    };
    for (const CAS &k : casos)
    {
        EscriuIni(k.text);
        EXPECT_EQ(k.n, Llegeix()) << k.text;
        EXPECT_EQ(k.n, DonaNCondicions(c, 0)) << k.text;
        EXPECT_EQ(k.n ? 0 : ESTAT_SENSE_CONDICIONS, c->Estat);
        if (k.n)
        {
            // The link that led to a rejected condition must be cleared. In the first row Nexe[0]
            // would otherwise stay AND and DonaNCondicions would give 2 instead of 1.
            EXPECT_EQ(NEXE_CAP, c->Nexe[k.n - 1]);
        }
        AlliberaCondicions(c, 1);
    }
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfConditionsTest, AtMostOneHundredConditionsAreRead)
{
    std::string text = "[SEL]\n";
    // Condition 101 is as complete as the others, so only the capacity of the set can keep it out.
    // The link of condition 100 is dropped with it.
    for (int i = 1; i <= 101; i++)
    {
        std::string n = std::to_string(i);
        text += "COND" + n + "_CAMP_X=F" + n + "\nCOND" + n + "_OP_X=EQ\nCOND" + n + "_VALOR_X=" + n +
                "\nCOND" + n + "_PRIOR=" + n + "\nCOND" + n + "_NEXE=OR\n";
    }
    EscriuIni(text);
    ASSERT_EQ(100, Llegeix());
    EXPECT_EQ(99, DonaNNexesCondicions(c));
    EXPECT_STREQ("F100", c->Condicio[99].NomCamp);
    EXPECT_EQ(98, c->Prioritat[98]);
}

TEST_F(DbfConditionsTest, TheNumberedStyleIsChosenByItsStyleKey)
{
    EscriuIni(
        "[SEL]\nCOND1_CAMP_X=2\nCOND1_OP_X=LT_EQ\nCOND1_VALOR_X=5\nCOND1_PRIOR=1\nCOND1_NEXE=OR\n"
        "COND2_TAULA_X=4\nCOND2_CAMP_X=1\nCOND2_OP_X=EQ\nCOND2_VALOR_X=Berga\nCOND2_PRIOR=1\nCOND2_NEXE=AND\n"
        "COND3_CAMP_X=1\nCOND3_OP_X=EQ\nCOND3_VALOR_X=x\n");
    // The style key, as built with condition 0, is looked up exactly as it is written.
    const std::string fitxer = Nom("sel.ini");
    // Without this key the section would be read in the named style, and the 2 of COND1_CAMP_X
    // would be taken as a field name.
    ASSERT_EQ(1, EscriuCadenaINI("SEL", "/COND0_TAULA_X=", "1", fitxer.c_str()));
    ASSERT_TRUE(ExisteixClauINI("SEL", "/COND0_TAULA_X=", fitxer.c_str()));
    ASSERT_EQ(2, LlegeixCondicionsINI(c, "_X", "SEL", fitxer.c_str()));
    EXPECT_EQ(0, c->Condicio[0].Taula); // blank on the first condition: 0
    EXPECT_EQ(2, c->Condicio[0].Camp);
    EXPECT_EQ(nullptr, c->Condicio[0].NomCamp);
    EXPECT_EQ(LT_EQ, c->Condicio[0].Operador);
    EXPECT_EQ(4, c->Condicio[1].Taula);
    EXPECT_EQ(1, c->Condicio[1].Camp);
    EXPECT_STREQ("Berga", c->Condicio[1].Valor);
    EXPECT_EQ(NEXE_CAP, c->Nexe[1]); // a blank table number ends the set before condition 3
}

TEST_F(DbfConditionsTest, CopyGivesTheDestinationItsOwnTextsAndPaths)
{
    auto *font = static_cast<CONDICIONS_SELECCIO *>(calloc(1, sizeof(CONDICIONS_SELECCIO)));
    Omple(font);
    font->TeSeleccio = 1;
    ASSERT_EQ(1, CopiaCondicions(c, font));
    EXPECT_EQ(3, DonaNCondicions(c, 0));
    EXPECT_EQ(1, c->TeSeleccio);
    for (int i = 0; i < 3; i++)
    {
        CONDICIO_SELECCIO &d = c->Condicio[i], &f = font->Condicio[i];
        // Shared pointers would leave the destination with freed memory once the source is
        // released below.
        EXPECT_NE(f.Valor, d.Valor);
        EXPECT_NE(f.NomCamp, d.NomCamp);
        EXPECT_NE(f.Acces.passos, d.Acces.passos);
        EXPECT_STREQ(f.Valor, d.Valor);
        EXPECT_STREQ(f.NomCamp, d.NomCamp);
        EXPECT_EQ(1, EsIgualAccesACampBD4(&f.Acces, &d.Acces));
        // The value's copy has room for 48 bytes, whatever its length.
        memset(d.Valor, 'w', 47);
        // 47 letters and this terminator fill the 48 bytes exactly, although the copied texts are
        // one digit long.
        d.Valor[47] = '\0';
    }
    EXPECT_EQ(1, c->Prioritat[0]);
    AlliberaCondicions(font, 1);
    EXPECT_EQ(ESTAT_SENSE_CONDICIONS, font->Estat);
    EXPECT_EQ(nullptr, font->Condicio[0].Valor);
    EXPECT_STREQ("NOM", c->Condicio[1].NomCamp); // still there after the source went

    // A null source copies nothing; an empty source is copied as it is.
    EXPECT_EQ(1, CopiaCondicions(c, nullptr));
    EXPECT_STREQ("NOM", c->Condicio[1].NomCamp);
    AlliberaCondicions(c, 1);
    // A stray operator in an otherwise empty set shows that the whole block is copied, not just
    // the counted conditions. The byte comparison works because neither set owns a text or a path
    // at this point.
    font->Condicio[5].Operador = 7;
    EXPECT_EQ(1, CopiaCondicions(c, font));
    EXPECT_EQ(0, memcmp(c, font, sizeof *c));
    free(font);
}

TEST_F(DbfConditionsTest, ReleaseWithoutTheFreeFlagOnlyForgetsTexts)
{
    Omple(c);
    // With flag 0 the release clears the pointers without freeing them, so they are kept here and
    // freed by the test itself.
    char *valors[3], *noms[3];
    PAS_ACCES_A_CAMP_BD4 *passos[3];
    for (int i = 0; i < 3; i++)
    {
        valors[i] = c->Condicio[i].Valor;
        noms[i] = c->Condicio[i].NomCamp;
        passos[i] = c->Condicio[i].Acces.passos;
    }
    c->TeSeleccio = 1;
    AlliberaCondicions(c, 0);
    EXPECT_EQ(ESTAT_SENSE_CONDICIONS, c->Estat);
    EXPECT_EQ(0, c->TeSeleccio);
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(nullptr, c->Condicio[i].Valor);
        EXPECT_EQ(nullptr, c->Condicio[i].NomCamp);
        EXPECT_EQ(nullptr, c->Condicio[i].Acces.passos);
        EXPECT_EQ(0, c->Condicio[i].Acces.n_passos);
        free(valors[i]);
        free(noms[i]);
        free(passos[i]);
    }
    EXPECT_EQ(NEXE_CAP, c->Nexe[0]);
    EXPECT_EQ(NEXE_CAP, c->Nexe[1]);
    // An empty set is left alone.
    c->Condicio[0].Valor = strdup("keep");
    AlliberaCondicions(c, 1);
    EXPECT_STREQ("keep", c->Condicio[0].Valor);
    free(c->Condicio[0].Valor);
    c->Condicio[0].Valor = nullptr;
    AlliberaCondicions(nullptr, 1);
}

TEST_F(DbfConditionsTest, PathsAreGivenBackAndNamesAreResolvedThroughATableHandle)
{
    Omple(c);
    // Only the paths go. The names stay, so the conditions can be resolved again, as happens below
    // with a table.
    EXPECT_EQ(0, AlliberaAccessosCondicions(c));
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(0, c->Condicio[i].Acces.n_passos);
        EXPECT_EQ(nullptr, c->Condicio[i].Acces.passos);
        EXPECT_NE(nullptr, c->Condicio[i].NomCamp);
    }
    EXPECT_EQ(0, AlliberaAccessosCondicions(nullptr));
    // A table with the first two names only: they become one-step paths, the third one stops.
    TAULA_BD taula;
    // The table's field order is the reverse of the first two conditions: POB of condition 0
    // resolves to field 1, NOM of condition 1 to field 0.
    InicialitzaTaulaBD(&taula, TAULA_BD_DBF, CreaTaula({{"NOM", 'C', 8, 0}, {"POB", 'N', 6, 0}}), 0);
    // The result 1 reports the name not found. Paths made before the failure are kept, so the
    // caller still has to release them.
    EXPECT_EQ(1, ResolNomsCampsCondicions(c, &taula));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ("Wrong access to field (DATA)", Caixes()[0]);
    ASSERT_EQ(1, c->Condicio[0].Acces.n_passos);
    EXPECT_EQ(1u, c->Condicio[0].Acces.passos[0].camp);
    ASSERT_EQ(1, c->Condicio[1].Acces.n_passos);
    EXPECT_EQ(0u, c->Condicio[1].Acces.passos[0].camp);
    EXPECT_EQ(0, c->Condicio[2].Acces.n_passos);
    AlliberaCondicions(c, 1);
    EXPECT_EQ(0, ResolNomsCampsCondicions(c, &taula));
    AlliberaTaulaBD(&taula);
}
