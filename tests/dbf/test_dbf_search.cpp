// Searching the records of a table by a field's value, on tables written by Python's dbf package.
#include "dbf_fixture.h"

#include "dbf/dbf_search.h"
#include "messages/general.h"

#include <cstdlib>

using namespace kxdbf;

namespace
{
// Cerca runs one search without positions and hands back the record indices as a vector, so that a
// test can compare them in one line. Tests that need the positions call CercaRegistresValorCampDBF
// themselves and release both arrays.
class DbfSearchTest : public DbfTest
{
  protected:
    // The records found, or {999} after a failure.
    std::vector<uint32_t> Cerca(const char *fitxer, uint32_t camp, const char *valor, uint8_t flexible,
                                uint8_t com_text = 0)
    {
        // The list must start as null, since the search refuses a pointer that already holds
        // something.
        uint32_t n = 0, *llista = nullptr;
        if (CercaRegistresValorCampDBF(Nom(fitxer).c_str(), camp, valor, &n, &llista, nullptr, 0, com_text,
                                       flexible, 1, 0) != 1)
            return {999};
        // When nothing is found n is 0 and the range is empty, even with a null list. The indices
        // are copied so that the array can be released here.
        std::vector<uint32_t> r(llista, llista + n);
        free(llista);
        return r;
    }
};
using V = std::vector<uint32_t>;
} // namespace

TEST_F(DbfSearchTest, TextsBySubstringOrEquality)
{
    if (!EscriuTaulaPython("t.dbf", "nom C(10)",
                           {"('BARCELONA',)", "('BADALONA',)", "('',)", "('Barcelona',)"}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    EXPECT_EQ((V{0, 1}), Cerca("t.dbf", 0, "BA", 0));
    // The flexible search ignores case, which adds "Barcelona", record 3.
    EXPECT_EQ((V{0, 1, 3}), Cerca("t.dbf", 0, "BA", 1));
    // Ten characters fill the field, so the value is compared with the whole field, padding
    // included.
    EXPECT_EQ((V{0, 3}), Cerca("t.dbf", 0, "barcelona ", 1));
    EXPECT_EQ((V{0}), Cerca("t.dbf", 0, "BARCELONA ", 0));
    EXPECT_EQ((V{}), Cerca("t.dbf", 0, "barcelona ", 0));
    EXPECT_EQ((V{0, 3}), Cerca("t.dbf", 0, "CELO", 1));
    // An empty value finds the empty field. Taken as a substring it would match every record.
    EXPECT_EQ((V{2}), Cerca("t.dbf", 0, "", 0));
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(DbfSearchTest, LogicalSynonymsWithFlexible)
{
    if (!EscriuTaulaPython("t.dbf", "ok C(1); x N(1,0)",
                           {"('T', 1)", "('Y', 2)", "('F', 3)", "('', 4)", "('S', 5)", "('N', 6)"}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    // The package writes no 'L' field as letters of our choice: make the first field logical.
    std::string f = Llegeix(dir / "t.dbf");
    // The type byte is at offset 11 of the first field descriptor, which follows the 32-byte
    // header. The record bytes stay as they are, since both types use one character here.
    f[32 + 11] = 'L';
    Escriu(dir / "t.dbf", f);
    // T, Y and S count as the same answer in either case, and so do F and N below. Without
    // flexible the letter itself must match.
    EXPECT_EQ((V{0, 1, 4}), Cerca("t.dbf", 0, "s", 1));
    EXPECT_EQ((V{2, 5}), Cerca("t.dbf", 0, "N", 1));
    EXPECT_EQ((V{4}), Cerca("t.dbf", 0, "S", 0));
    // The blank is neither true nor false: it is found by an empty value.
    EXPECT_EQ((V{3}), Cerca("t.dbf", 0, "", 1));
    EXPECT_TRUE(Caixes().empty());
    EXPECT_EQ((V{999}), Cerca("t.dbf", 0, "Q", 1));
    ASSERT_EQ(1u, Caixes().size());
    EXPECT_EQ(Msg(msg_general::Caracters_invalids_camp_L), Caixes()[0]);
}

TEST_F(DbfSearchTest, NumbersAndDates)
{
    if (!EscriuTaulaPython(
            "t.dbf", "v N(6,2); d D",
            {"(2.5, datetime.date(1995, 3, 21))", "(None, None)", "(7, datetime.date(2001, 1, 2))"}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    // A second writing of 2.5 with other padding.
    std::string f = Llegeix(dir / "t.dbf");
    // Start of the second record: the header and two descriptors take 32 * 3 bytes, their
    // terminator 1, and the first record 1 + 14, its deletion mark and the fields of 6 and 8. The
    // result is 112, and p + 1 skips the second record's own mark.
    size_t p = 32 * 3 + 1 + 1 + 14;
    f.replace(p + 1, 6, "   2.5");
    Escriu(dir / "t.dbf", f);
    // Record 1 was empty until its bytes were replaced. It now matches because values are compared
    // as numbers, whatever their padding or decimals.
    EXPECT_EQ((V{0, 1}), Cerca("t.dbf", 0, "2.5", 0));
    EXPECT_EQ((V{0, 1}), Cerca("t.dbf", 0, "2.50", 0));
    EXPECT_EQ((V{2}), Cerca("t.dbf", 1, "20010102", 0));
    EXPECT_EQ((V{}), Cerca("t.dbf", 1, "20010103", 0));
    EXPECT_TRUE(Caixes().empty());
    // As text the values are substrings of the field's bytes.
    EXPECT_EQ((V{0}), Cerca("t.dbf", 0, "2.50", 0, 1));

    // An empty text is not a number, so a numeric search refuses it, and the message points to the
    // option of searching numbers as text.
    EXPECT_EQ((V{999}), Cerca("t.dbf", 0, "", 0));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Caracters_invalids_camp_N) + "\n" +
                                       Msg(msg_general::Usa_opcio_numeros_com_caracters)},
              Caixes());
}

TEST_F(DbfSearchTest, PositionsListAndOrder)
{
    if (!EscriuTaulaPython("t.dbf", "nom C(12)", {"('abXabYab',)", "('zz',)", "('ABab',)"}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    uint32_t n = 0, *llista = nullptr, *pos = nullptr;
    ASSERT_EQ(1u,
              CercaRegistresValorCampDBF(Nom("t.dbf").c_str(), 0, "ab", &n, &llista, &pos, 1, 0, 1, 1, 0));
    ASSERT_EQ(2u, n);
    EXPECT_EQ(0u, llista[0]);
    EXPECT_EQ(2u, llista[1]);
    const uint32_t *e = pos;
    // An entry holds the record, the offset of each occurrence, the end mark and then the length
    // of the text without padding: 8 for "abXabYab" in a field of 12.
    EXPECT_EQ((V{0, 0, 3, 6, FI_POSICIONS_CERCA_DBF, 8}), V(e, e + 6));
    // Entries have a fixed size, so the second one starts here however few offsets the first one
    // used.
    e = pos + U32_PER_POSICIO_CERCA_DBF;
    EXPECT_EQ((V{2, 0, 2, FI_POSICIONS_CERCA_DBF, 4}), V(e, e + 5));
    free(llista);
    free(pos);

    // Equality entries: the record, 0 and the end mark.
    n = 0;
    // free leaves the old addresses in the pointers, and the next search needs them null.
    llista = nullptr;
    pos = nullptr;
    ASSERT_EQ(1u, CercaRegistresValorCampDBF(Nom("t.dbf").c_str(), 0, "zz          ", &n, &llista, &pos, 1, 0,
                                             0, 1, 0));
    ASSERT_EQ(1u, n);
    EXPECT_EQ((V{1, 0, FI_POSICIONS_CERCA_DBF}), V(pos, pos + 3));
    free(llista);
    free(pos);
}

TEST_F(DbfSearchTest, ManyOccurrencesStopAt255)
{
    // A field wider than 255 bytes (an extended table) holding 300 occurrences.
    BASE_DADES_XP *bd = CreaTaula({{"NOM", 'C', 300, 0}});
    ASSERT_NE(nullptr, bd);
    // One byte for the deletion mark and 300 for the field; the blank written next marks the
    // record as not deleted.
    std::string registre(301, 'a');
    registre[0] = ' ';
    ASSERT_TRUE(EscriuTaula(bd, Nom("t.dbf"), {registre}));
    AlliberaBDXP(bd);
    uint32_t n = 0, *llista = nullptr, *pos = nullptr;
    ASSERT_EQ(1u, CercaRegistresValorCampDBF(Nom("t.dbf").c_str(), 0, "a", &n, &llista, &pos, 1, 0, 0, 1, 0));
    ASSERT_EQ(1u, n);
    EXPECT_EQ(0u, pos[0]);
    // Slots 1 to 255 hold offsets 0 to 254, and the end mark follows in slot 256. The length after
    // it is still the full 300, although the occurrences stop at 255.
    EXPECT_EQ(254u, pos[255]);
    EXPECT_EQ(FI_POSICIONS_CERCA_DBF, pos[256]);
    EXPECT_EQ(300u, pos[257]);
    free(llista);
    free(pos);
}

TEST_F(DbfSearchTest, CodePage850TextsAreSearchedInWindows1252)
{
    if (!EscriuTaulaPython("t.dbf", "nom C(8)", {"('\u00c0gil',)", "('Pere',)"}, "cp850"))
        GTEST_SKIP() << "Python's dbf package is not installed";
    // The searched text is in Windows-1252, where C0 is the capital accented A. The table stores
    // that letter as another byte, so comparing raw bytes would find nothing.
    EXPECT_EQ((V{0}), Cerca("t.dbf", 0, "\xC0g", 0));
    // Ignoring case covers accented letters too: E0 is the small form of C0.
    EXPECT_EQ((V{0}), Cerca("t.dbf", 0, "\xE0GIL", 1));
}

TEST_F(DbfSearchTest, Refusals)
{
    if (!EscriuTaulaPython("t.dbf", "nom C(4)", {"('a',)"}) ||
        !EscriuTaulaPython("buida.dbf", "nom C(4)", {}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    // The list pointer holds the address of a local variable, so the call must refuse it and this
    // test must not free it.
    uint32_t n = 0, dummy = 0, *llista = &dummy, *pos = nullptr;
    EXPECT_EQ(0u, CercaRegistresValorCampDBF(Nom("t.dbf").c_str(), 0, "a", &n, &llista, &pos, 1, 0, 0, 1, 0));
    EXPECT_EQ(std::vector<std::string>{Msg(msg_general::Punter_invalid)}, Caixes());

    struct CAS
    {
        const char *taula;
        // An index of 4000000000 does not fit a signed 32-bit integer. Compared as signed it would
        // be negative and pass an upper limit.
        uint32_t camp;
        uint16_t missatge;
    } casos[] = {{"t.dbf", 1, msg_general::Camp_indicat_erroni},
                 {"t.dbf", 4000000000u, msg_general::Camp_indicat_erroni},
                 {"buida.dbf", 0, msg_general::No_hi_ha_registres_cercar}};
    for (const CAS &c : casos)
    {
        KxGravadoraBuida();
        EXPECT_EQ(V{999}, Cerca(c.taula, c.camp, "a", 0)) << c.missatge;
        EXPECT_EQ(std::vector<std::string>{Msg(c.missatge)}, Caixes());
    }
    // Without checks an empty table gives an empty result.
    KxGravadoraBuida();
    llista = nullptr;
    // The tenth argument, 0 here, switches the checks off. The same table was refused in the loop
    // above, where Cerca passes 1.
    EXPECT_EQ(1u, CercaRegistresValorCampDBF(Nom("buida.dbf").c_str(), 0, "a", &n, &llista, nullptr, 0, 0, 0,
                                             0, 0));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(nullptr, llista);

    std::string f = Llegeix(dir / "t.dbf");
    f[32 + 11] = 'F';
    Escriu(dir / "t.dbf", f);
    KxGravadoraBuida();
    EXPECT_EQ(V{999}, Cerca("t.dbf", 0, "a", 0));
    char esperat[256];
    // The message is a printf format that takes the type letter, so the expected text is built the
    // same way.
    snprintf(esperat, sizeof esperat, Msg(msg_general::Tipus_camp_no_suportat).c_str(), 'F');
    EXPECT_EQ(std::vector<std::string>{esperat}, Caixes());
}
