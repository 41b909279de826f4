// Values of one field: checked and formatted per type, written into record buffers, copied
// between fields of other types, and written into the stored records of a table once or over
// consecutive records, in both access modes, re-read by Python's dbfread.
#include "dbf_fixture.h"

#include "dbf/dbf_field_values.h"
#include "messages/general.h"

#include <cstring>

using namespace kxdbf;

namespace
{
// Checks how a value is turned into the fixed-width text of a field and how that text reaches a
// record. The cases go from pure formatting, through record buffers in memory, to tables on disk
// that an independent reader prints back. The disk tests build the same five-record table once per
// access mode, write through the open structure, free it and only then compare. Consecutive writes
// keep their progress outside the table structure, so the fixture resets it around each test.
// Message boxes are recorded and accumulate until they are emptied.
class DbfFieldValuesTest : public DbfTest
{
  protected:
    void SetUp() override
    {
        DbfTest::SetUp();
        // The reset takes no table, so the state of a consecutive write is shared by the whole
        // process. A test that stops at a failed ASSERT halfway through a run would otherwise hand
        // its unfinished run to the next one.
        ReiniciaEscripturaSequencialDBF();
    }
    void TearDown() override
    {
        ReiniciaEscripturaSequencialDBF();
        DbfTest::TearDown();
    }
    // The default offset is 1 because byte 0 of a record holds the deletion mark, so the first
    // field starts right after it.
    static CAMP_BD_XP Camp(char tipus, uint32_t amplada, uint8_t decimals = 0, uint32_t offset = 1)
    {
        CAMP_BD_XP c;
        InicialitzaCampBDXP(&c);
        c.TipusCamp = tipus;
        c.BytesPerCamp = amplada;
        c.decimals = decimals;
        c.BytesAcumulats = offset;
        return c;
    }
    // "v.dbf": NOM C(4), NUM N(4), OK L(1); five records.
    BASE_DADES_XP *Taula(uint32_t mode)
    {
        // Each record string below is 10 bytes: the deletion mark, 4 for NOM, 4 for NUM aligned to
        // the right and 1 for OK.
        BASE_DADES_XP *bd = CreaTaula({{"NOM", 'C', 4, 0}, {"NUM", 'N', 4, 0}, {"OK", 'L', 1, 0}});
        EXPECT_TRUE(EscriuTaula(bd, Nom("v.dbf"),
                                {" a      1T", " b      2F", " c      3T", " d      4F", " e      5T"}));
        // The table is freed and opened again so that the tests work on a structure read from the
        // file, not on the one that created it. The caller owns the result and must free it; it is
        // null when the file can't be opened.
        AlliberaBDXP(bd);
        bd = ObreDBF(Nom("v.dbf").c_str(), OBRE_DBF_SENSE_REL);
        if (bd) bd->ModeAcces = mode;
        return bd;
    }
    std::string DbfRead()
    {
        // dbfread strips the padding of texts and gives None for a blank number or logical, so a
        // blanked field shows up as "None" in the expected strings.
        return Python("from dbfread import DBF\n"
                      "for r in DBF('" +
                      (dir / "v.dbf").string() +
                      "'):\n"
                      "    print('%s/%s/%s' % (r['NOM'], r['NUM'], r['OK']))\n");
    }
};
} // namespace

// FormataValorPerCamp rewrites the value in place, padded to the field width, and returns 1 when
// it accepts it. A refused value normally leaves blanks, but with mode 3 a text that is too long
// is trimmed and cut while the result is still 0: "  abcdef " in C(3) gives "abc".
TEST_F(DbfFieldValuesTest, ValuesAreCheckedAndFormattedPerType)
{
    struct CAS
    {
        char tipus;
        uint32_t amplada;
        const char *entrada;
        uint8_t mode;
        uint32_t resultat;
        const char *valor;
    };
    // Numbers lose their inner spaces and go to the right: "1 234 567.5" becomes 9 characters
    // after 3 blanks in a width of 12. Dates are read as day-month-year and stored as year, month,
    // day, so "12-03-2021" gives "20210312". A blank date is valid, while one extra digit is
    // refused.
    const CAS casos[] = {
        {'C', 6, "ab\r\n", 0, 1, "ab    "},
        {'C', 3, "  abcdef ", 3, 0, "abc"},
        {'C', 3, "abcdef", 0, 0, "   "},
        {'C', 3, "", 3, 1, "   "},
        {'N', 12, "1 234 567.5", 0, 1, "   1234567.5"},
        {'N', 5, "12abc", 0, 0, "     "},
        {'N', 5, "1e2", 3, 1, "1e2"},
        {'L', 1, "y", 0, 1, "Y"},
        {'L', 1, "x", 0, 0, " "},
        {'D', 8, "  12-03-2021", 0, 1, "20210312"},
        {'D', 8, "12-03-2021", 0, 1, "20210312"},
        {'D', 8, "   ", 0, 1, "        "},
        {'D', 8, "12-03-20211", 0, 0, "        "},
    };
    for (const CAS &c : casos)
    {
        CAMP_BD_XP camp = Camp(c.tipus, c.amplada);
        char valor[64];
        snprintf(valor, sizeof valor, "%s", c.entrada);
        char missatge[MIDA_MISSATGE_VALOR_CAMP];
        EXPECT_EQ(c.resultat, FormataValorPerCamp(valor, &camp, missatge, c.mode, 1)) << c.entrada;
        EXPECT_STREQ(c.valor, valor) << c.entrada;
    }
    // The reasons given back to the caller.
    CAMP_BD_XP c3 = Camp('C', 3);
    char valor[64] = "abcdef", missatge[MIDA_MISSATGE_VALOR_CAMP];
    FormataValorPerCamp(valor, &c3, missatge, 0, 1);
    std::string m9360 = Msg(msg_general::Registres_massa_amples_no_copiats);
    char esperat[MIDA_MISSATGE_VALOR_CAMP];
    // The expected text joins the width sentence, what follows the first full stop of the shared
    // message, and the length of the value, here 6.
    snprintf(esperat, sizeof esperat, "This field only admits 3 characters.   %s   (%s: 6)",
             m9360.substr(m9360.find('.') + 1).c_str(), Msg(msg_general::Nombre_caracters).c_str());
    EXPECT_STREQ(esperat, missatge);
    // The value has to be filled in again before each call, because the refused one before it left
    // blanks in the buffer.
    snprintf(valor, sizeof valor, "abcdef");
    FormataValorPerCamp(valor, &c3, missatge, FORMATA_VALOR_PORTA_RETALLS, 1);
    std::string m9359 = Msg(msg_general::Amplada_necessaria_enganxar_porta_retalls);
    char amplada[512];
    // This message is itself a printf format and receives the width that would be needed, 6 for
    // "abcdef".
    snprintf(amplada, sizeof amplada, m9359.c_str(), 6u);
    EXPECT_EQ(std::string("This field only admits 3 characters.   ") + amplada + "   " + m9360, missatge);
    CAMP_BD_XP n = Camp('N', 5);
    snprintf(valor, sizeof valor, "12abc");
    FormataValorPerCamp(valor, &n, missatge, 0, 1);
    EXPECT_EQ(Msg(msg_general::Caracters_invalids_camp_N), missatge);
    CAMP_BD_XP l = Camp('L', 1);
    snprintf(valor, sizeof valor, "x");
    FormataValorPerCamp(valor, &l, missatge, 0, 1);
    EXPECT_EQ(Msg(msg_general::Caracters_invalids_camp_L), missatge);
    CAMP_BD_XP m = Camp('M', 10);
    snprintf(valor, sizeof valor, "text");
    EXPECT_EQ(0u, FormataValorPerCamp(valor, &m, missatge, 0, 1));
    EXPECT_EQ(Msg(msg_general::Programa_no_admet_tipus_camp) + " (M)", missatge);
    // Without reporting, the buffer is left alone.
    snprintf(missatge, sizeof missatge, "intact");
    snprintf(valor, sizeof valor, "12abc");
    FormataValorPerCamp(valor, &n, missatge, 0, 0);
    EXPECT_STREQ("intact", missatge);
}

TEST_F(DbfFieldValuesTest, RecordBuffersReceiveAndExchangeValues)
{
    char registre[32];
    memset(registre, '.', sizeof registre);
    CAMP_BD_XP n = Camp('N', 6, 2, 1);
    double pi = 3.14159;
    // The value is passed by address and read according to the field type: a double for N, a
    // string for C.
    EscriuValorEnRegistre(registre, &n, &pi);
    EXPECT_EQ("  3.14", std::string(registre + 1, 6));
    // Too wide: decimals go first; integer digits are never cut.
    CAMP_BD_XP n8 = Camp('N', 8, 2, 1);
    // With two decimals the text takes 10 characters and with one it takes 9, so both are dropped
    // for a width of 8 and the number is rounded to 1234568.
    double gran = 1234567.5;
    EscriuValorEnRegistre(registre, &n8, &gran);
    EXPECT_EQ(" 1234568", std::string(registre + 1, 8));
    CAMP_BD_XP n3 = Camp('N', 3, 0, 1);
    // Six integer digits can't fit in 3, so the field is left blank instead of holding a wrong
    // number.
    double massa = 123456;
    EscriuValorEnRegistre(registre, &n3, &massa);
    EXPECT_EQ("   ", std::string(registre + 1, 3));
    CAMP_BD_XP c = Camp('C', 4, 0, 10);
    EscriuValorEnRegistre(registre, &c, "ab");
    EXPECT_EQ("ab  ", std::string(registre + 10, 4));
    // The byte before the first field must survive the writes, since it is the deletion mark in a
    // real record.
    EXPECT_EQ('.', registre[0]);

    struct CAS
    {
        CAMP_BD_XP font;
        const char *valor;
        CAMP_BD_XP desti;
        const char *esperat;
    };
    // Numbers are formatted again with the decimals of their own field when they go to text, and
    // with those of the target when they go to another number: 12.75 becomes 12.8 with one
    // decimal. Text that isn't a number gives a blank numeric field.
    const CAS casos[] = {
        {Camp('N', 10, 2), "      3.5", Camp('C', 6), "3.50  "},
        {Camp('N', 4), "    ", Camp('C', 6), "      "},
        {Camp('C', 5), "abc", Camp('C', 2), "ab"},
        {Camp('C', 3), "abc", Camp('C', 5), "abc  "},
        {Camp('N', 6), " 12.75", Camp('N', 5, 1), " 12.8"},
        {Camp('C', 5), "xyz  ", Camp('N', 5, 1), "     "},
        {Camp('C', 5), "     ", Camp('N', 3), "   "},
        {Camp('D', 8), "20210312", Camp('D', 8), "20210312"},
        {Camp('L', 1), "T", Camp('L', 3), "T  "},
    };
    for (const CAS &k : casos)
    {
        char font[32] = {}, desti[32];
        memcpy(font + 1, k.valor, strlen(k.valor));
        // The '#' filling makes a write past the end of the target field visible in the byte that
        // follows it.
        memset(desti, '#', sizeof desti);
        // Here 0 is the expected result, even when the target ends up blank, unlike the writing
        // functions below, which return 1 on success.
        EXPECT_EQ(0u, CopiaValorEntreRegistres(desti, &k.desti, font, &k.font)) << k.valor;
        EXPECT_EQ(k.esperat, std::string(desti + 1, k.desti.BytesPerCamp)) << k.valor;
        EXPECT_EQ('#', desti[1 + k.desti.BytesPerCamp]) << k.valor;
    }
}

TEST_F(DbfFieldValuesTest, StoredFieldsAreWrittenInPlace)
{
    for (uint32_t mode : {0u, 1u})
    {
        BASE_DADES_XP *bd = Taula(mode);
        ASSERT_NE(nullptr, bd);
        EXPECT_EQ(1u, EscriuValorCampDBF(bd, 0, 1, "zz", 0));
        // NUM has no decimals, so 42.6 is stored rounded, as 43.
        EXPECT_EQ(1u, EscriuValorCampDBF(bd, 1, 0, "42.6", 0));
        EXPECT_EQ(1u, EscriuValorCampDBF(bd, 1, 2, " 7 ", 1));
        // Text that isn't a number is no failure for this function: it returns 1, shows no message
        // and leaves the field blank.
        EXPECT_EQ(1u, EscriuValorCampDBF(bd, 1, 3, "abc", 0));
        EXPECT_EQ(1u, EscriuValorCampDBF(bd, 2, 4, "", 0));
        EXPECT_TRUE(Caixes().empty());
        // The table has three fields, so index 3 is the first one out of range.
        EXPECT_EQ(0u, EscriuValorCampDBF(bd, 3, 0, "x", 0));
        ASSERT_EQ(1u, Caixes().size());
        EXPECT_EQ(Msg(msg_general::Index_camp_incorrecte), Caixes()[0]);
        EXPECT_FALSE(EsFitxerBDXPObert(bd));
        EXPECT_EQ(mode, bd->ModeAcces);
        AlliberaBDXP(bd);
        EXPECT_EQ("a/43/True\nzz/2/False\nc/7/True\nd/None/False\ne/5/None\n", DbfRead()) << mode;
        // The recorded boxes are emptied because the next access mode expects none before its own
        // bad index.
        KxGravadoraBuida();
    }
}

TEST_F(DbfFieldValuesTest, OneFieldOfConsecutiveRecordsIsWrittenInPhases)
{
    for (uint32_t mode : {0u, 1u})
    {
        BASE_DADES_XP *bd = Taula(mode);
        ASSERT_NE(nullptr, bd);
        // Start and preparation go together here: the value is formatted once and the writes that
        // follow pass no value. Each write moves on by one record, so the three of them fill
        // records 1 to 3.
        ASSERT_EQ(1u, EscriuValorCampSequencial(bd, 0, 1, "x", 0, ESCRIU_SEQUENCIAL_INICIA_I_PREPARA));
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(1u, EscriuValorCampSequencial(bd, 0, 1, nullptr, 0, ESCRIU_SEQUENCIAL_ESCRIU));
        EXPECT_EQ(1u, EscriuValorCampSequencial(bd, 0, 0, nullptr, 0, ESCRIU_SEQUENCIAL_ACABA));
        EXPECT_FALSE(EsFitxerBDXPObert(bd));
        ASSERT_EQ(1u, EscriuValorCampSequencial(bd, 1, 3, nullptr, 0, ESCRIU_SEQUENCIAL_INICIA));
        // Both calls name record 3, yet "40" lands in record 3 and "50" in record 4: after the
        // start, the run keeps its own position.
        EXPECT_EQ(1u, EscriuValorCampSequencial(bd, 1, 3, "40", 0, ESCRIU_SEQUENCIAL_PREPARA_I_ESCRIU));
        EXPECT_EQ(1u, EscriuValorCampSequencial(bd, 1, 3, "50", 0, ESCRIU_SEQUENCIAL_PREPARA_I_ESCRIU));
        EXPECT_EQ(1u, EscriuValorCampSequencial(bd, 1, 0, nullptr, 0, ESCRIU_SEQUENCIAL_ACABA));
        EXPECT_EQ(0u, EscriuValorCampSequencial(bd, 5, 0, nullptr, 0, ESCRIU_SEQUENCIAL_INICIA));
        // The start with field 5 failed, so there is no run to continue. This write returns 0
        // without a box of its own, which is why a single one is expected.
        EXPECT_EQ(0u, EscriuValorCampSequencial(bd, 1, 0, "1", 0, ESCRIU_SEQUENCIAL_ESCRIU));
        ASSERT_EQ(1u, Caixes().size());
        EXPECT_EQ(Msg(msg_general::Index_camp_incorrecte), Caixes()[0]);
        AlliberaBDXP(bd);
        EXPECT_EQ("a/1/True\nx/2/False\nx/3/True\nx/40/False\ne/50/True\n", DbfRead()) << mode;
        KxGravadoraBuida();
    }
}
