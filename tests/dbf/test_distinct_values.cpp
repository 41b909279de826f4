/*
 * Exercises the reduction of a column of values to its distinct ones, first on blocks built in
 * memory and then on fields read from real tables. The direct tests hand DepuraValorsDiferents a
 * number block or a text matrix and expect the n distinct values in front, in ascending order,
 * with the slots of the repeats marked behind them. Other tests turn numbers into fixed width
 * texts and build lists of trimmed entries that the caller frees. The field tests write a table
 * through Python, open it and run the whole path with DonaValorsDiferentsCampDBF. Blocks that
 * stand for a selection go back through AlliberaSeleccio, which also sets the caller's pointer to
 * null.
 */
#include "odbc/distinct_values.h"
#include "dbf/dbf_thesaurus.h"
#include "dbf/dbf_rel1.h"
#include "dbf_fixture.h"
#include "general/arrays.h"
#include "general/memory_blocks.h"
#include "win32/global_memory.h"
#include "messages/general.h"

#include <cstring>
#include <string>
#include <vector>

using namespace kxdbf;

namespace
{

class DistinctTest : public DbfTest
{
};

// Returns only the locked pointer of a movable global block, so whoever releases it has to work
// from that address. An empty list still gets room for one double, because a movable block of size
// zero has no memory to lock.
double *BlocNumeros(const std::vector<double> &valors)
{
    HGLOBAL h =
        GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(double) * (valors.size() ? valors.size() : 1));
    double *p = static_cast<double *>(GlobalLock(h));
    for (size_t i = 0; i < valors.size(); i++)
        p[i] = valors[i];
    return p;
}

// Builds rows of amplada + 1 bytes, filled with blanks as a DBF character field is: "B" with width
// 3 becomes "B", two blanks and the terminator.
char **MatriuTextos(const std::vector<std::string> &valors, uint32_t amplada)
{
    char **files = reinterpret_cast<char **>(AssignaMatriu2DGlobalZero(valors.size(), amplada + 1));
    for (size_t i = 0; i < valors.size(); i++)
    {
        memset(files[i], ' ', amplada);
        // A longer text is cut at the width, so the copy cannot reach the byte kept for the
        // terminator.
        memcpy(files[i], valors[i].data(), std::min<size_t>(valors[i].size(), amplada));
        files[i][amplada] = '\0';
    }
    return files;
}

} // namespace

TEST_F(DistinctTest, NumbersSortedRepeatsRemovedNotNumbersLeftAtTheEnd)
{
    // 3, 1, 3 read as numbers and one blank: the blank's slot stays 0 at the end.
    double *numeros = BlocNumeros({3, 1, 3, 0});
    // Starts at a value that cannot be the answer, so a call that left n untouched would fail the
    // check.
    uint32_t n = 99;
    // Four slots with one that is not a number leave 4 - 1 = 3 values to sort: 3, 1, 3 become 1, 3
    // and one mark for the repeat.
    DepuraValorsDiferents(nullptr, numeros, &n, 4, 1, 'N', 0);
    EXPECT_EQ(2u, n);
    EXPECT_EQ(1.0, numeros[0]);
    EXPECT_EQ(3.0, numeros[1]);
    EXPECT_EQ(VALOR_DIFERENT_ELIMINAT, numeros[2]);
    EXPECT_EQ(0.0, numeros[3]);
    AlliberaSeleccio(nullptr, &numeros);
    EXPECT_EQ(nullptr, numeros);
}

TEST_F(DistinctTest, RealValueEqualToTheRemovedMarkStaysDistinct)
{
    // The mark sorts after -2 and 5, so the real value ends in slot 2, just before the three slots
    // freed by one repeated -2 and two repeated 5s. Its content equals theirs, and only n = 3
    // tells that it counts as a value.
    double *numeros = BlocNumeros({VALOR_DIFERENT_ELIMINAT, -2, -2, 5, 5, 5});
    uint32_t n = 0;
    DepuraValorsDiferents(nullptr, numeros, &n, 6, 0, 'N', 0);
    ASSERT_EQ(3u, n);
    EXPECT_EQ(-2.0, numeros[0]);
    EXPECT_EQ(5.0, numeros[1]);
    EXPECT_EQ(VALOR_DIFERENT_ELIMINAT, numeros[2]);
    AlliberaSeleccio(nullptr, &numeros);
}

TEST_F(DistinctTest, TextsSortedByUnsignedBytesRepeatsMarked)
{
    // As a signed char 0xE0 would be negative and come before "A"; as an unsigned byte it is 224
    // and goes after "b", which is 98. Six texts with two repeats give n = 4 and two marked rows.
    char **textos = MatriuTextos({"B", "A", "B", "A", "\xE0", "b"}, 3);
    uint32_t n = 0;
    // The last argument is the size of a whole row, the width of 3 plus the terminator, and not
    // the width alone.
    DepuraValorsDiferents(textos, nullptr, &n, 6, 0, 'C', 4);
    ASSERT_EQ(4u, n);
    EXPECT_STREQ("A  ", textos[0]);
    EXPECT_STREQ("B  ", textos[1]);
    EXPECT_STREQ("b  ", textos[2]);
    EXPECT_STREQ("\xE0  ", textos[3]);
    // A removed text is recognised by 0xFF in its first byte, which is why the rows past n are not
    // compared as strings.
    EXPECT_EQ(0xFF, static_cast<unsigned char>(textos[4][0]));
    EXPECT_EQ(0xFF, static_cast<unsigned char>(textos[5][0]));
    AlliberaSeleccio(&textos, nullptr);
    EXPECT_EQ(nullptr, textos);
}

TEST_F(DistinctTest, TextStartingWithFFIsKeptAmongDistinctValues)
{
    // Both "\xFFZ" values and the repeated "A" must give 2 distinct values: the real 0xFF
    // value stays in the first n rows.
    char **textos = MatriuTextos({"\xFFZ", "A", "A", "\xFFZ", "A"}, 2);
    // The escape stops at Z, which is no hexadecimal digit, so each such text is two bytes long
    // and fills the width. Since it begins like a removed row, readers must trust n and not the
    // first byte.
    uint32_t n = 0;
    DepuraValorsDiferents(textos, nullptr, &n, 5, 0, 'C', 3);
    ASSERT_EQ(2u, n);
    EXPECT_STREQ("A ", textos[0]);
    EXPECT_STREQ("\xFFZ", textos[1]);
    AlliberaSeleccio(&textos, nullptr);
}

TEST_F(DistinctTest, WidthZeroAndEmptyInputs)
{
    // With width 0 a row is just its terminator, so the three rows are equal and count as one
    // value.
    char **textos = MatriuTextos({"", "", ""}, 0);
    uint32_t n = 0;
    DepuraValorsDiferents(textos, nullptr, &n, 3, 0, 'C', 1);
    EXPECT_EQ(1u, n);
    // With no rows, n must be written as 0, replacing the 1 left by the call before.
    DepuraValorsDiferents(textos, nullptr, &n, 0, 0, 'C', 1);
    EXPECT_EQ(0u, n);
    AlliberaSeleccio(&textos, nullptr);

    double *numeros = BlocNumeros({0, 0});
    n = 7;
    // Both slots are declared as not numbers, so 2 - 2 = 0 values remain and the old 7 in n must
    // be overwritten.
    DepuraValorsDiferents(nullptr, numeros, &n, 2, 2, 'N', 0);
    EXPECT_EQ(0u, n);
    AlliberaSeleccio(nullptr, &numeros);
    // Releasing must accept null for both arguments and raise no message box.
    AlliberaSeleccio(nullptr, nullptr);
    EXPECT_TRUE(KxGravadoraCaixes().empty());
}

TEST_F(DistinctTest, NumbersConvertedToFixedWidthTexts)
{
    double *numeros = BlocNumeros({1.5, -12.25, 123456.0});
    char **textos = nullptr;
    // Width 6 with 1 decimal. The final 0 asks to keep the number block, which the next conversion
    // reads again. 123456.0 would need eight characters, so its last two are lost.
    ASSERT_EQ(0u, ConverteixValorsACadenes(&textos, &numeros, 3, 6, 1, 0));
    ASSERT_NE(nullptr, textos);
    EXPECT_STREQ("   1.5", textos[0]);
    EXPECT_STREQ(" -12.2", textos[1]); // an exact tie, rounded to even
    EXPECT_STREQ("123456", textos[2]); // cut at the width
    EXPECT_NE(nullptr, numeros);
    AlliberaSeleccio(&textos, nullptr);

    // Only the first number is converted now: 1.5 without decimals is a tie and goes to the even
    // 2, padded to width 3. The final 1 hands the number block over for release, and the pointer
    // comes back null.
    ASSERT_EQ(0u, ConverteixValorsACadenes(&textos, &numeros, 1, 3, 0, 1));
    EXPECT_STREQ("  2", textos[0]);
    EXPECT_EQ(nullptr, numeros); // released on request
    AlliberaSeleccio(&textos, nullptr);

    EXPECT_EQ(1u, ConverteixValorsACadenes(nullptr, nullptr, 1, 3, 0, 0));
    // An address that is not null and not valid shows that the call with zero values resets the
    // output itself and does not read through it.
    textos = reinterpret_cast<char **>(1);
    double *cap = nullptr;
    EXPECT_EQ(0u, ConverteixValorsACadenes(&textos, &cap, 0, 3, 0, 0));
    EXPECT_EQ(nullptr, textos);
}

TEST_F(DistinctTest, ListOfSeparateEntries)
{
    char **textos = MatriuTextos({" a b ", "\tc", ""}, 5);
    char **llista = nullptr;
    uint32_t n = 0;
    // The final 0 asks for one allocation per entry. The width of 5 covers the blank padding,
    // which is trimmed at both ends together with the tab.
    ASSERT_EQ(0u, CreaLlistaCadenesValors(&llista, &n, textos, nullptr, 3, 5, 0, 0));
    ASSERT_EQ(3u, n);
    EXPECT_STREQ("a b", llista[0]);
    EXPECT_STREQ("c", llista[1]);
    EXPECT_STREQ("", llista[2]);
    // Each entry and then the array of pointers must be freed here, since the list owns copies and
    // the text matrix is released apart.
    for (uint32_t i = 0; i < n; i++)
        free(llista[i]);
    free(llista);
    AlliberaSeleccio(&textos, nullptr);

    double numeros[] = {2.0, -0.5};
    // Numbers are written with width 5 and 2 decimals and keep their leading blank, unlike texts,
    // which are trimmed.
    ASSERT_EQ(0u, CreaLlistaCadenesValors(&llista, &n, nullptr, numeros, 2, 5, 2, 0));
    ASSERT_EQ(2u, n);
    EXPECT_STREQ(" 2.00", llista[0]);
    EXPECT_STREQ("-0.50", llista[1]);
    for (uint32_t i = 0; i < n; i++)
        free(llista[i]);
    free(llista);
}

TEST_F(DistinctTest, ListInOneBlock)
{
    // Entries cut at the width, then trimmed, lying one after another.
    std::vector<char> a = {'x', ' ', 'l', 'o', 'n', 'g', '\0'};
    std::vector<char> b = {' ', 'y', ' ', '\0'};
    // These rows have different lengths and are not one matrix, so the routine has to go through
    // the row pointers. Width 4 cuts "x long" to "x lo".
    char *textos[] = {a.data(), b.data()};
    char **llista = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(0u, CreaLlistaCadenesValors(&llista, &n, textos, nullptr, 2, 4, 0, 1));
    ASSERT_EQ(2u, n);
    EXPECT_STREQ("x lo", llista[0]);
    EXPECT_STREQ("y", llista[1]);
    // "x lo" takes 4 characters and a terminator, so the second entry begins 5 bytes after the
    // first.
    EXPECT_EQ(llista[0] + strlen(llista[0]) + 1, llista[1]);
    // The first entry is the start of the shared block, so this single call frees the texts of the
    // whole list; llista[1] must not be freed.
    free(llista[0]);
    free(llista);

    double numeros[] = {1e300, 7};
    // The width of 3 is only a minimum for a number: 1e300 has 301 digits before the point, so the
    // block must be sized by the written length and not by width times count.
    ASSERT_EQ(0u, CreaLlistaCadenesValors(&llista, &n, nullptr, numeros, 2, 3, 0, 1));
    ASSERT_EQ(2u, n);
    EXPECT_EQ(301u, strlen(llista[0])); // a long number is written whole, not overflowing
    EXPECT_STREQ("  7", llista[1]);
    free(llista[0]);
    free(llista);

    // The pointer still holds the address just freed, so finding null shows that an empty list
    // overwrites it.
    ASSERT_EQ(0u, CreaLlistaCadenesValors(&llista, &n, nullptr, nullptr, 0, 3, 0, 1));
    EXPECT_EQ(nullptr, llista);
    EXPECT_EQ(0u, n);
}

// The distinct values of a field read from a table written by Python's dbf package.
namespace
{
class DistinctFieldTest : public DbfTest
{
  protected:
    // Gathers the outputs of one call. The result, the counts and the two value pointers start
    // with impossible contents, so an output that is not written shows up in the checks.
    struct RESULTAT
    {
        uint32_t r = 99;
        char **textos = reinterpret_cast<char **>(1);
        double *numeros = reinterpret_cast<double *>(1);
        uint32_t n = 99, no_numeros = 99, amplada = 99, pagina = 0;
        char tipus = '?';
        uint8_t decimals = 99;
        char *etiqueta = nullptr, *cami = nullptr;
        ~RESULTAT()
        {
            // The value pointers are released only after a result that returns values; with
            // another result they may still hold the invalid address 1. Several tests release the
            // table before this runs, so the values must not depend on its handle.
            if (r == VALORS_DIFERENTS_TEXTOS || r == VALORS_DIFERENTS_NUMEROS)
                AlliberaSeleccio(&textos, &numeros);
        }
    };

    // With link -1, camp is a field of the table itself; otherwise link is the index of a linking
    // field and camp counts in its associated table. A false flag passes null in place of that
    // output.
    static void Valors(RESULTAT *v, BASE_DADES_XP *bd, int32_t link, uint32_t camp, bool amb_textos = true,
                       bool amb_numeros = true)
    {
        v->r = DonaValorsDiferentsCampDBF(
            amb_textos ? &v->textos : nullptr, amb_numeros ? &v->numeros : nullptr, &v->n, &v->no_numeros,
            &v->amplada, &v->tipus, &v->decimals, &v->pagina, &v->etiqueta, &v->cami, bd, link, camp);
    }
};
} // namespace

TEST_F(DistinctFieldTest, NumbersSortedWithTheBlankCountedAsNotANumber)
{
    if (!EscriuTaulaPython("t.dbf", "x C(2); v N(5,1)", {"('a', 3)", "('b', 1)", "('c', 3)", "('d', None)"}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    BASE_DADES_XP *bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    RESULTAT v;
    // Field 1 is v. Its four records hold 3, 1, 3 and a blank, which gives two distinct numbers,
    // one mark and one slot left at zero.
    Valors(&v, bd, -1, 1);
    ASSERT_EQ(VALORS_DIFERENTS_NUMEROS, v.r) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(nullptr, v.textos);
    ASSERT_NE(nullptr, v.numeros);
    EXPECT_EQ(2u, v.n);
    EXPECT_EQ(1.0, v.numeros[0]);
    EXPECT_EQ(3.0, v.numeros[1]);
    EXPECT_EQ(VALOR_DIFERENT_ELIMINAT, v.numeros[2]);
    EXPECT_EQ(0.0, v.numeros[3]);
    EXPECT_EQ(1u, v.no_numeros);
    EXPECT_EQ(5u, v.amplada);
    EXPECT_EQ('N', v.tipus);
    EXPECT_EQ(1, v.decimals);
    EXPECT_EQ(1252u, v.pagina);
    EXPECT_STREQ("V", v.etiqueta); // no description: the name
    EXPECT_STREQ(bd->NomFitxer, v.cami);
    // The table had no open file before the call, so the call must not leave one open.
    EXPECT_FALSE(EsFitxerBDXPObert(bd)); // closed again
    EXPECT_TRUE(Caixes().empty());
    AlliberaBDXP(bd);
}

TEST_F(DistinctFieldTest, TextsOfACodePage850TableComeOutInWindows1252)
{
    if (!EscriuTaulaPython(
            "t.dbf", "nom C(6); d D",
            {"('B', None)", "('A   ', None)", "('B', None)", "('\xC3\x87\xC3\xA0', None)", "('A', None)"},
            "cp850"))
        GTEST_SKIP() << "Python's dbf package is not installed";
    // Without this check the conversion test could pass on a file that already held Windows-1252
    // bytes and prove nothing.
    std::string bytes = Llegeix(dir / "t.dbf");
    ASSERT_NE(std::string::npos, bytes.find("\x80\x85")); // stored in code page 850
    BASE_DADES_XP *bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    // A field with a description is labelled by it in place of its name, as checked at the end for
    // etiqueta.
    strcpy(bd->Camp[0].descripcio[0], "Nom del lloc");
    RESULTAT v;
    // "A" with and without padding is the same value, so five records give three distinct texts
    // and two marked rows. The accented pair, 80 85 in the file, must come out as C7 E0.
    Valors(&v, bd, -1, 0);
    ASSERT_EQ(VALORS_DIFERENTS_TEXTOS, v.r) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(nullptr, v.numeros);
    ASSERT_EQ(3u, v.n);
    // Trailing blanks gone, the rest of each row zero.
    EXPECT_EQ(std::string("A\0\0\0\0\0\0", 7), std::string(v.textos[0], 7));
    EXPECT_STREQ("B", v.textos[1]);
    EXPECT_STREQ("\xC7\xE0", v.textos[2]);
    EXPECT_EQ(0xFF, static_cast<unsigned char>(v.textos[3][0]));
    EXPECT_EQ(0xFF, static_cast<unsigned char>(v.textos[4][0]));
    // The width is 6, so one row with its terminator takes 7 bytes.
    EXPECT_EQ(v.textos[0] + 7, v.textos[1]); // rows of width + 1 in one block
    EXPECT_EQ(850u, v.pagina);
    EXPECT_EQ('C', v.tipus);
    EXPECT_EQ(0u, v.no_numeros);
    EXPECT_STREQ("Nom del lloc", v.etiqueta);

    // A date field is not converted and keeps its blanks as missing.
    RESULTAT d;
    Valors(&d, bd, -1, 1);
    ASSERT_EQ(VALORS_DIFERENTS_TEXTOS, d.r);
    // The five blank dates collapse into a single empty text, which counts as a distinct value.
    EXPECT_EQ(1u, d.n);
    EXPECT_STREQ("", d.textos[0]);
    EXPECT_TRUE(Caixes().empty());
    AlliberaBDXP(bd);
}

TEST_F(DistinctFieldTest, TableWithoutRecordsAndRefusedArguments)
{
    if (!EscriuTaulaPython("t.dbf", "nom C(4); v N(3,0)", {}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    BASE_DADES_XP *bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    {
        // The inner scope ends this result before the handle is altered below.
        RESULTAT v;
        Valors(&v, bd, -1, 0);
        EXPECT_EQ(VALORS_DIFERENTS_CAP, v.r);
        EXPECT_EQ(nullptr, v.textos);
        EXPECT_EQ(nullptr, v.numeros);
        EXPECT_EQ(std::vector<std::string>{Msg(msg_general::No_registres_mostrar)}, Caixes());
        EXPECT_FALSE(EsFitxerBDXPObert(bd));
    }
    // Only the count in memory changes. It keeps the message for an empty table from standing in
    // for the refusals tested next.
    bd->nregistres = 1; // refusals come before any reading
    // Only the first 20 characters are compared, so what the message says after them may differ
    // between cases.
    const std::string intern = Msg(msg_general::Error_incontrolat_linia_ld_modul_s).substr(0, 20);
    struct CAS
    {
        int32_t link;
        uint32_t camp;
        bool textos, numeros;
    } casos[] = {
        {-1, 2, true, true},  // no such field
        {0, 0, true, true},   // not a link field
        {7, 0, true, true},   // no such link field
        {-1, 1, true, false}, // a numeric field without the numbers output
        {-1, 0, false, true}, // a text field without the texts output
    };
    for (const CAS &c : casos)
    {
        // Emptied on each pass, so that exactly one message can be demanded of each refused call.
        KxGravadoraBuida();
        RESULTAT v;
        Valors(&v, bd, c.link, c.camp, c.textos, c.numeros);
        EXPECT_EQ(VALORS_DIFERENTS_CAP, v.r) << c.link << " " << c.camp;
        ASSERT_EQ(1u, Caixes().size());
        EXPECT_EQ(intern, Caixes()[0].substr(0, 20));
        EXPECT_FALSE(EsFitxerBDXPObert(bd));
    }
    AlliberaBDXP(bd);
}

TEST_F(DistinctFieldTest, AFileTheCallerKeepsOpenStaysOpenAtItsPlace)
{
    if (!EscriuTaulaPython("t.dbf", "nom C(3)", {"('zz',)", "('aa',)", "('zz',)"}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    BASE_DADES_XP *bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    bd->ModeAcces = 0;
    ASSERT_EQ(0, ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF));
    // Position 7 lies inside the header, where reading the records would hardly leave it, so
    // finding it again shows that the place was restored.
    ASSERT_TRUE(PosicionaFitxerBDXP(bd, 7));
    RESULTAT v;
    Valors(&v, bd, -1, 0);
    ASSERT_EQ(VALORS_DIFERENTS_TEXTOS, v.r);
    ASSERT_EQ(2u, v.n);
    EXPECT_STREQ("aa", v.textos[0]);
    EXPECT_STREQ("zz", v.textos[1]);
    ASSERT_TRUE(EsFitxerBDXPObert(bd));
    uint64_t posicio = 0;
    ASSERT_TRUE(DonaPosicioFitxerBDXP(bd, &posicio));
    EXPECT_EQ(7u, posicio);
    // The file is still open here, so the handle needs the call that closes it too.
    TancaIAlliberaBDXP(bd, nullptr, 0);
}

TEST_F(DistinctFieldTest, FieldOfTheAssociatedTableOfALink)
{
    if (!EscriuTaulaPython("t.dbf", "id N(3,0); mun C(5)", {"(1, 'A')", "(2, 'C')"}) ||
        !EscriuTaulaPython("mun.dbf", "clau C(5); nommun C(12)",
                           {"('B', 'Berga')", "('A', 'Alella')", "('C', 'Cadaques')", "('D', 'Alella')"}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    // Ties MUN of the main table to CLAU of mun.dbf and gives NOMMUN the description later
    // expected as the label.
    Escriu(dir / "t.rel", "[ASSOCIAT]\r\nNomFitxer=mun.dbf\r\nAssociatRel=CLAU\r\nPrincipalRel=MUN\r\n"
                          "NOMMUN=Nom del municipi\r\n");
    BASE_DADES_XP *bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    ASSERT_EQ(0, ObreTaulesAssociadesBDXP(bd));
    ASSERT_EQ(CAMP_DBF_LINK_REL1, bd->Camp[1].visible);
    RESULTAT v;
    // Link 1 is the field MUN of t.dbf and field 1 is NOMMUN of mun.dbf. The whole associated
    // table is read: "Berga" appears although no record of t.dbf has the key B, and the two
    // "Alella" count once.
    Valors(&v, bd, 1, 1);
    ASSERT_EQ(VALORS_DIFERENTS_TEXTOS, v.r) << ::testing::PrintToString(Caixes());
    ASSERT_EQ(3u, v.n);
    EXPECT_STREQ("Alella", v.textos[0]);
    EXPECT_STREQ("Berga", v.textos[1]);
    EXPECT_STREQ("Cadaques", v.textos[2]);
    EXPECT_EQ(12u, v.amplada);
    EXPECT_STREQ("Nom del municipi", v.etiqueta);
    EXPECT_EQ(W(dir / "mun.dbf"), v.cami);
    EXPECT_EQ(nullptr, bd->Camp[1].TaulaAssociadaREL1.pf); // closed again
    EXPECT_TRUE(Caixes().empty());
    // The associated table was opened along with the main one, so both have to be released.
    AlliberaBDXPAmbAssociades(bd);
}

TEST_F(DistinctFieldTest, ACharacterFieldOfWidthZeroHasOneValue)
{
    if (!EscriuTaulaPython("t.dbf", "x C(2); v N(3,0)", {"('a', 1)", "('b', 2)", "('c', 3)"}))
        GTEST_SKIP() << "Python's dbf package is not installed";
    BASE_DADES_XP *bd = ObreDBF(Nom("t.dbf").c_str(), OBRE_DBF_SENSE_REL);
    ASSERT_NE(nullptr, bd);
    // Changed only in the handle; the records on disk keep their two bytes. The values "a", "b"
    // and "c" are then seen as three equal empty texts.
    bd->Camp[0].BytesPerCamp = 0;
    RESULTAT v;
    Valors(&v, bd, -1, 0);
    EXPECT_EQ(VALORS_DIFERENTS_TEXTOS, v.r) << ::testing::PrintToString(Caixes());
    EXPECT_EQ(1u, v.n);
    EXPECT_EQ(0u, v.amplada);
    EXPECT_TRUE(Caixes().empty()) << ::testing::PrintToString(Caixes());
    AlliberaBDXP(bd);
}
