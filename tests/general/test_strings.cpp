/*
 * Runs the string routines over tables of input and expected output, most of them editing a char
 * buffer in place. The text of a case is usually copied into a Buffer, the routine works on p(),
 * and the test then compares the text and checks the guard bytes behind the stated size. Sizes are
 * often chosen to fit the result exactly, so a single byte too many is seen. The heap tests also
 * pin down who frees what, and the out-of-memory tests read the message boxes that were shown
 * through Caixes().
 */
#include "general/strings.h"

#include "general/memory_blocks.h"
#include "general/text_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Adds nothing to its base; it gives these tests their own suite name.
class Cadenes : public TextAmbMissatges
{
};

// Runs an in-place operation on a copy of `entrada` inside a buffer with guard bytes after
// `mida` bytes, and checks that the guard is untouched.
struct Buffer
{
    // Holds the usable `mida` bytes followed by 16 guard bytes. Everything starts as 0x5A, so
    // usable bytes that the text does not reach are not NUL either.
    std::vector<char> bytes;
    size_t mida;
    Buffer(const char *entrada, size_t mida_) : bytes(mida_ + 16, '\x5A'), mida(mida_)
    {
        // Counts the NUL, which is copied only if it fits. Buffer("abcdef", 6) therefore holds six
        // letters and no terminator, a state that some tests below need.
        size_t n = strlen(entrada) + 1;
        memcpy(bytes.data(), entrada, n < mida_ ? n : mida_);
    }
    char *p() { return bytes.data(); }
    bool GuardaIntacta() const
    {
        for (size_t i = mida; i < bytes.size(); i++)
            if (bytes[i] != '\x5A')
                return false;
        return true;
    }
};

typedef char *(*OperacioText)(char *);

// One row for an operation that needs nothing but the text, so that different functions can share
// one loop.
struct CasText
{
    OperacioText op;
    const char *entrada;
    const char *esperat;
};

TEST_F(Cadenes, OperacionsEnLlocQueNoCreixen)
{
    // Rules that are easy to break: only a CR directly before an LF is dropped; the opening quote
    // decides whether quotes are removed, so abc" stays whole; InterpretaEscapesC handles just n,
    // t and r and steps over a doubled backslash as a pair, so the n after it does not become a
    // newline; InterpretaTotsEscapesC drops the backslash of an unknown escape such as \q, and
    // also a final one unless it is the whole text.
    const CasText casos[] = {
        {TreuBlancsExtrems, " \t a b \t", "a b"},
        {TreuBlancsExtrems, " \t \t", ""},
        {TreuBlancsExtrems, "", ""},
        {TreuBlancsEsquerra, "\t x ", "x "},
        {TreuBlancsDreta, " x \t ", " x"},
        {TreuDarreraParaula, "un dos  tres  ", "un dos"},
        {TreuDarreraParaula, "  sola ", ""},
        {NormalitzaBlancs, "a\t   b  c", "a b c"},
        {NormalitzaBlancs, "\t\t", " "},
        {ConverteixCRLFaLF, "a\r\nb\r\rc\n", "a\nb\r\rc\n"},
        {TreuCometesDobles, "\"abc\"", "abc"},
        {TreuCometesDobles, "\"abc", "abc"},
        {TreuCometesDobles, "abc\"", "abc\""},
        {TreuCometesDobles, "\"", "\""},
        {TreuCometesDobles, "\"\"", ""},
        {TreuCometesSimples, "'x'", "x"},
        {InterpretaEscapesC, "a\\nb\\tc\\rd", "a\nb\tc\rd"},
        {InterpretaEscapesC, "\\a\\\\n\\\"", "\\a\\\\n\\\""},
        {InterpretaEscapesC, "x\\", "x\\"},
        {InterpretaEscapesC, "\\", "\\"},
        {InterpretaTotsEscapesC, "\\a\\b\\f\\n\\r\\t\\\\\\\"\\q", "\a\b\f\n\r\t\\\"q"},
        {InterpretaTotsEscapesC, "ab\\", "ab"},
        {InterpretaTotsEscapesC, "\\", "\\"},
    };
    for (const CasText &c : casos)
    {
        // The size is exactly the input and its NUL, so an operation that lengthens the text even
        // for a moment damages the guard.
        Buffer b(c.entrada, strlen(c.entrada) + 1);
        // The start of the buffer must come back. TreuBlancsEsquerra therefore has to move the
        // text down instead of returning a pointer past the blanks.
        EXPECT_EQ(c.op(b.p()), b.p());
        EXPECT_STREQ(b.p(), c.esperat) << "input [" << c.entrada << "]";
        EXPECT_TRUE(b.GuardaIntacta()) << c.entrada;
    }
    EXPECT_EQ(TreuBlancsEsquerra(nullptr), nullptr);
    EXPECT_EQ(TreuBlancsDreta(nullptr), nullptr);
}

TEST_F(Cadenes, TestsDeBlancsIParaules)
{
    // Blank means space or tab here, not newline. An empty text passes both the blank and the
    // digit test, because no character in it breaks the rule.
    EXPECT_TRUE(EsCadenaEnBlanc(""));
    EXPECT_TRUE(EsCadenaEnBlanc(" \t "));
    EXPECT_FALSE(EsCadenaEnBlanc(" \n"));
    EXPECT_TRUE(EsCadenaDigits(""));
    EXPECT_TRUE(EsCadenaDigits("0189"));
    EXPECT_FALSE(EsCadenaDigits("12a"));
    EXPECT_TRUE(ComencaOAcabaEnBlanc(" a"));
    EXPECT_TRUE(ComencaOAcabaEnBlanc("ab\t"));
    EXPECT_TRUE(ComencaOAcabaEnBlanc(" "));
    EXPECT_FALSE(ComencaOAcabaEnBlanc("a b"));
    // Unlike EsCadenaEnBlanc, this is false for an empty text, which has no first or last
    // character to look at.
    EXPECT_FALSE(ComencaOAcabaEnBlanc(""));
    EXPECT_FALSE(ComencaOAcabaEnBlanc(nullptr));
    EXPECT_EQ(ComptaParaules("  un\tdos  tres "), 3);
    EXPECT_EQ(ComptaParaules(" \t"), 0);
    EXPECT_EQ(ComptaParaules(nullptr), 0);
}

TEST_F(Cadenes, TreuBlancsAmbLongitud)
{
    char a[] = "  abcdef";
    // The length counts the leading blanks and also cuts the text: the first 5 characters are two
    // blanks and abc, so def is lost. The next case shows that there is no cut when no blank is
    // skipped.
    EXPECT_STREQ(TreuBlancsEsquerraN(a, 5), "abc");
    char b[] = "abcdef";
    EXPECT_STREQ(TreuBlancsEsquerraN(b, 3), "abcdef"); // nothing skipped: unchanged
    char c[] = "   ";
    // The length may exceed the text; the scan has to stop at the NUL after 3 blanks.
    EXPECT_STREQ(TreuBlancsEsquerraN(c, 10), "");
    char d[] = "ab  cd";
    // Only the first 4 characters count, so the blanks at positions 2 and 3 are at the end and cd
    // goes with them.
    EXPECT_STREQ(TreuBlancsDretaN(d, 4), "ab");
    EXPECT_EQ(TreuBlancsEsquerraN(nullptr, 3), nullptr);
}

TEST_F(Cadenes, SaltsDeLinia)
{
    char a[] = "abc\r\n\n";
    // The result tells whether something was removed, hence false for the second call on the same
    // text.
    EXPECT_TRUE(TreuSaltsLiniaFinals(a));
    EXPECT_STREQ(a, "abc");
    EXPECT_FALSE(TreuSaltsLiniaFinals(a));
    char b[] = "ab\ncd\r";
    EXPECT_FALSE(TreuSaltsLiniaFinalsN(b, 0));
    // With length 3 the text is taken to end at the LF in position 2, so the cut falls there and
    // cd is dropped too. Length 0 leaves nothing to remove.
    EXPECT_TRUE(TreuSaltsLiniaFinalsN(b, 3));
    EXPECT_STREQ(b, "ab");

    Buffer c("a\nb\r\nc\n", 12);
    // The return value counts the NUL: 7 characters plus one CR for each of the 3 LFs plus the NUL
    // make 11, and an empty text gives 1. An LF that already has a CR gets another, so text with
    // CRLF ends must not be passed twice.
    EXPECT_EQ(ConverteixLFaCRLF(c.p()), 11);
    EXPECT_STREQ(c.p(), "a\r\nb\r\r\nc\r\n");
    EXPECT_TRUE(c.GuardaIntacta());
    char d[] = "";
    EXPECT_EQ(ConverteixLFaCRLF(d), 1);
}

struct CasLinies
{
    const char *text;
    int linies;
    // Length of the longest line without its line end; it is 0 when the lines consist of line ends
    // alone.
    int mes_llarga;
    std::vector<std::string> contingut; // each line with its line end
};

TEST_F(Cadenes, DivideixTextEnLinies)
{
    // CR, LF and CRLF each end one line, so \r\r\n is two lines: a lone CR, then a CRLF. A last
    // line without an end counts, but nothing is counted after a final line end.
    const CasLinies casos[] = {
        {"a\rbb\nc", 3, 2, {"a\r", "bb\n", "c"}},
        {"una\r\ndues\r\n", 2, 4, {"una\r\n", "dues\r\n"}},
        {"\n\nxyz", 3, 3, {"\n", "\n", "xyz"}},
        {"\r\r\n", 2, 0, {"\r", "\r\n"}},
        {"", 0, 0, {}},
        {"sola", 1, 4, {"sola"}},
    };
    for (const CasLinies &c : casos)
    {
        std::string text = c.text;
        char **linies = nullptr;
        // A value that no case expects, so a length left unwritten is noticed, even for the empty
        // text, where 0 is expected.
        int llarga = -1;
        int n = DivideixTextEnLinies(text.data(), &linies, &llarga);
        EXPECT_EQ(n, c.linies) << c.text;
        EXPECT_EQ(llarga, c.mes_llarga) << c.text;
        // A table is returned even for an empty text. It then holds just the end pointer, which
        // equals the start of the text.
        ASSERT_NE(linies, nullptr);
        EXPECT_EQ(linies[0], text.data());
        // Line i runs from linies[i] up to linies[i + 1]. The text itself is not cut with NULs, so
        // the table needs n + 1 entries, the last one pointing at the final NUL.
        for (int i = 0; i < n && i < (int)c.contingut.size(); i++)
            EXPECT_EQ(std::string(linies[i], linies[i + 1]), c.contingut[(size_t)i]) << c.text;
        EXPECT_EQ(linies[n], text.data() + text.size());
        EXPECT_EQ(AlliberaGlobal(linies), nullptr);

        // A null table pointer asks for the counts alone and must give the same figures.
        int sense_taula = DivideixTextEnLinies(text.data(), nullptr, &llarga);
        EXPECT_EQ(sense_taula, c.linies);
        EXPECT_EQ(llarga, c.mes_llarga);
    }
    // Every table was released with AlliberaGlobal, so no global block may be left.
    EXPECT_EQ(KxNombreBlocsGlobals(), 0u);
}

TEST_F(Cadenes, DivideixTextEnLiniesCreixLaTaula)
{
    std::string text;
    // Every seventh line is the 12-character one. 69999 % 7 is 6, so the last line is the short
    // one, and it can be compared as a C string because the text ends there.
    for (int i = 0; i < 70000; i++)
        text += i % 7 == 0 ? "linia llarga\n" : "x\n";
    char **linies = nullptr;
    int llarga = 0;
    ASSERT_EQ(DivideixTextEnLinies(text.data(), &linies, &llarga), 70000);
    EXPECT_EQ(llarga, 12);
    EXPECT_STREQ(linies[69999], "x\n");
    EXPECT_EQ(linies[70000], text.data() + text.size());
    AlliberaGlobal(linies);
}

TEST_F(Cadenes, DivideixTextEnLiniesSenseMemoria)
{
    std::string text = "a\nb\n";
    KxFixaLimitMemoriaGlobal(1024);
    // A pointer that is neither null nor valid, to prove that the failure path sets it to null.
    // The length starts at 5 for the same reason and must come back as 0.
    char **linies = (char **)1;
    int llarga = 5;
    EXPECT_EQ(DivideixTextEnLinies(text.data(), &linies, &llarga), 0);
    EXPECT_EQ(llarga, 0);
    EXPECT_EQ(linies, nullptr);
    EXPECT_EQ(Caixes(), std::vector<std::string>{"Out of memory"});
}

TEST_F(Cadenes, CaractersISubcadenes)
{
    char a[] = "a.b.c";
    EXPECT_STREQ(CanviaCaracter(a, '.', '/'), "a/b/c");
    char b[] = "a.b.c";
    CanviaCaracter(b, '.', '\0');
    // Compares 6 bytes because the replacement is a NUL. The scan must not take the NUL it has
    // just written for the end, or the second dot would survive.
    EXPECT_EQ(memcmp(b, "a\0b\0c", 6), 0);
    EXPECT_EQ(DonaPosicioCaracter("abcb", 'b'), 1);
    EXPECT_EQ(DonaPosicioCaracter("abc", 'z'), -1);
    EXPECT_EQ(ComptaCaracter("abcb", 'b'), 2);
    // Matches are counted without overlap: aaaa holds aa at 0 and 2. An empty pattern counts as 0
    // here, although the searches below find it at the start.
    EXPECT_EQ(ComptaSubcadena("aaaa", "aa"), 2);
    EXPECT_EQ(ComptaSubcadena("abc", "x"), 0);
    EXPECT_EQ(ComptaSubcadena("abc", ""), 0);

    const char *t = "Fitxer.TXT.txt";
    EXPECT_EQ(CercaSubcadenaInsensible(t, "txt"), t + 7);
    EXPECT_EQ(CercaSubcadenaInsensible(t, ""), t);
    EXPECT_EQ(CercaSubcadenaInsensible(t, "doc"), nullptr);
    const char *aaa = "aaa";
    // The last match may overlap an earlier one: aa is found at 0 and 1, and 1 wins. The empty
    // pattern gives the start of the text, not its end.
    EXPECT_EQ(CercaDarreraSubcadena(aaa, "aa"), aaa + 1);
    EXPECT_EQ(CercaDarreraSubcadena(aaa, ""), aaa);
    EXPECT_EQ(CercaDarreraSubcadena(aaa, "b"), nullptr);
    EXPECT_EQ(CercaSufix(t, ".txt"), t + 10);
    EXPECT_EQ(CercaSufix(t, ".TXT"), nullptr);
    EXPECT_EQ(CercaSufixInsensible(t, ".TXT"), t + 10);
    // The suffix is longer than the text, so the comparison must not begin before the start of the
    // text.
    EXPECT_EQ(CercaSufix(t, "llarg.Fitxer.TXT.txt"), nullptr);
    EXPECT_EQ(CercaSufix(nullptr, "x"), nullptr);
    EXPECT_EQ(CercaSufix(t, nullptr), nullptr);

    char c[] = "a::b::c";
    // The rest is returned as a pointer into the same array, past the separator, so it lives no
    // longer than c. Only the first separator is cut; the second stays in the rest.
    char *resta = TallaCadenaASubcadena(c, "::");
    EXPECT_STREQ(c, "a");
    EXPECT_STREQ(resta, "b::c");
    EXPECT_EQ(TallaCadenaASubcadena(c, "::"), nullptr);
    char d[] = "clau=valor=x";
    EXPECT_STREQ(TallaCadenaAlCaracter(d, '='), "valor=x");
    EXPECT_STREQ(d, "clau");
    EXPECT_EQ(TallaCadenaAlCaracter(d, '='), nullptr);

    char e[] = "cami\\";
    EXPECT_STREQ(TreuCaracterFinal(e, '\\'), "cami");
    EXPECT_STREQ(TreuCaracterFinal(e, '\\'), "cami");
    char out[32];
    EXPECT_STREQ(CopiaSenseCaracterFinal(out, "dir/", '/'), "dir");
    EXPECT_STREQ(CopiaSenseCaracterFinal(out, "dir", '/'), "dir");
    // Exactly three final dots are removed; two are left alone.
    EXPECT_STREQ(CopiaSensePuntsSuspensius(out, "Obre..."), "Obre");
    EXPECT_STREQ(CopiaSensePuntsSuspensius(out, "..."), "");
    EXPECT_STREQ(CopiaSensePuntsSuspensius(out, ".."), "..");
    // A single & is dropped, while && is copied unchanged as two characters and not reduced to
    // one.
    EXPECT_STREQ(TreuMarcaMenu(out, "&Fitxer && més"), "Fitxer && més");
    EXPECT_STREQ(TreuMarcaMenu(out, " \t"), "");
    EXPECT_STREQ(TreuMarcaMenu(out, "Sense"), "Sense");
    EXPECT_EQ(XorCaracters("AB"), 'A' ^ 'B');
    EXPECT_EQ(XorCaracters(""), 0);
    EXPECT_EQ(LlegeixParellHex("7f"), 0x7F);
    EXPECT_EQ(LlegeixParellHex("A0"), 0xA0);
}

TEST_F(Cadenes, Substitucions)
{
    // The replacement must not be searched again: a to aa turns aaa into six letters and stops,
    // and yx for x must not match its own x.
    struct
    {
        const char *text, *patro, *substitut, *esperat;
    } casos[] = {
        {"a%1b%1", "%1", "xyz", "axyzbxyz"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"abcabc", "abc", "", ""},
        {"xx", "x", "yx", "yxyx"},
        {"res", "z", "q", "res"},
    };
    for (auto &c : casos)
    {
        size_t llargada = LongitudDespresSubstituir(c.text, c.patro, c.substitut);
        EXPECT_EQ(llargada, strlen(c.esperat)) << c.text;
        // The input and the result must both fit, so the larger one sets the size: abcabc needs 7
        // bytes although its result needs 1.
        Buffer b(c.text, llargada + 1 > strlen(c.text) + 1 ? llargada + 1 : strlen(c.text) + 1);
        EXPECT_STREQ(SubstitueixSubcadena(b.p(), c.patro, c.substitut), c.esperat);
        EXPECT_TRUE(b.GuardaIntacta()) << c.text;
    }
    Buffer d("v12.3-b7", 20);
    // A run of digits is replaced as one unit: 12 gives a single mark, not two.
    EXPECT_STREQ(SubstitueixXifres(d.p(), "#"), "v#.#-b#");
    Buffer e("1a22", 20);
    EXPECT_STREQ(SubstitueixXifres(e.p(), "<n>"), "<n>a<n>");
}

TEST_F(Cadenes, Cometes)
{
    // A blank calls for quotes only at either end, not inside. PosaCometesSiComencaCometa also
    // reacts to a first quote, which stays single inside the added pair, and ignores a last one.
    struct
    {
        char *(*op)(char *);
        const char *entrada, *esperat;
    } casos[] = {
        {PosaCometesSiBlancExtrem, " a", "\" a\""},
        {PosaCometesSiBlancExtrem, "a b", "a b"},
        {PosaCometesSiBlancExtrem, "a\t", "\"a\t\""},
        {PosaCometesSiComencaCometa, "\"a", "\"\"a\""},
        {PosaCometesSiComencaCometa, "a\"", "a\""},
        {PosaCometesSiComencaCometa, "b ", "\"b \""},
    };
    for (auto &c : casos)
    {
        // Room for the text, two quotes and the NUL, and no more.
        Buffer b(c.entrada, strlen(c.entrada) + 3);
        EXPECT_STREQ(c.op(b.p()), c.esperat);
        EXPECT_TRUE(b.GuardaIntacta());
    }
    // There is no NUL within these 6 bytes, so the length argument must be relied on. The result
    // needs 3 letters, 2 quotes and the NUL, exactly 6.
    Buffer d("abcdef", 6);
    EXPECT_STREQ(PosaCometesDobles(d.p(), 3), "\"abc\"");
    EXPECT_TRUE(d.GuardaIntacta());

    // The block from strdup has 3 bytes and the quoted text needs 5. The pointer is passed by
    // address so that it can follow the block if it moves, and the caller still frees it.
    char *heap = strdup(" x");
    EXPECT_STREQ(PosaCometesSiBlancExtremHeap(&heap), "\" x\"");
    EXPECT_STREQ(heap, "\" x\"");
    free(heap);
    heap = strdup("\"y");
    EXPECT_STREQ(PosaCometesSiComencaCometaHeap(&heap), "\"\"y\"");
    free(heap);
    heap = strdup("z");
    EXPECT_EQ(PosaCometesSiComencaCometaHeap(&heap), heap);
    EXPECT_STREQ(heap, "z");
    free(heap);

    char out[64];
    const char *especials = " \t()&|<>^@";
    for (const char *p = especials; *p; p++)
    {
        // Tries each special character by itself between two letters, so one missing from the
        // function's set cannot hide behind another.
        std::string arg = std::string("a") + *p + "b";
        EXPECT_EQ(std::string(PosaCometesArgument(out, arg.c_str())), "\"" + arg + "\"");
    }
    EXPECT_STREQ(PosaCometesArgument(out, "c:\\dir\\f.txt"), "c:\\dir\\f.txt");
}

TEST_F(Cadenes, Delimitacio)
{
    Buffer a("it's o'k", 20);
    EXPECT_STREQ(DelimitaCadenaDuplicant(a.p(), '\'', '\''), "'it''s o''k'");
    Buffer b("a]b[c", 20);
    // With two different delimiters only the closing one is doubled inside the text; the [ stays
    // single.
    EXPECT_STREQ(DelimitaCadenaDuplicant(b.p(), '[', ']'), "[a]]b[c]");
    Buffer c("", 3);
    EXPECT_STREQ(DelimitaCadenaDuplicant(c.p(), '"', '"'), "\"\"");
    EXPECT_TRUE(c.GuardaIntacta());
    Buffer d("  nom camp", 20);
    // Leading blanks go first, and only then is the need for delimiters judged: a blank inside
    // still requires them, but "  nom" ends up bare.
    EXPECT_STREQ(DelimitaCadenaSiCal(d.p(), '[', ']'), "[nom camp]");
    Buffer e("  nom", 20);
    EXPECT_STREQ(DelimitaCadenaSiCal(e.p(), '[', ']'), "nom");
    Buffer f("a-b", 20);
    EXPECT_STREQ(DelimitaCadenaSiCal(f.p(), '"', '"'), "\"a-b\"");
    Buffer g("a\"b", 20);
    EXPECT_STREQ(DelimitaCadenaSiCal(g.p(), '`', '`'), "`a\"b`");
}

TEST_F(Cadenes, CopiesLimitadesNoEscriuenForaDeLaMida)
{
    // `mida` is the whole size of the destination, NUL included: ab plus cdef in 5 bytes gives
    // abcd. For abcdef in 4 bytes the Buffer holds no NUL, and appending must cut it to abc.
    struct
    {
        const char *desti, *font;
        size_t mida;
        const char *esperat;
        bool afegeix;
    } casos[] = {
        {"", "abcdef", 4, "abc", false},
        {"", "ab", 4, "ab", false},
        {"", "abc", 1, "", false},
        {"ab", "cdef", 5, "abcd", true},
        {"ab", "c", 5, "abc", true},
        {"abcdef", "x", 4, "abc", true},
        {"abc", "x", 4, "abc", true},
        {"", "xyz", 2, "x", true},
    };
    for (auto &c : casos)
    {
        Buffer b(c.desti, c.mida);
        char *r = c.afegeix ? AfegeixCadenaLimitada(b.p(), c.font, c.mida)
                            : CopiaCadenaLimitada(b.p(), c.font, c.mida);
        EXPECT_EQ(r, b.p());
        EXPECT_STREQ(b.p(), c.esperat) << c.desti << "+" << c.font << "/" << c.mida;
        EXPECT_TRUE(b.GuardaIntacta()) << c.desti << "+" << c.font << "/" << c.mida;
        if (c.afegeix && c.mida > 0)
        {
            // Appends again with AfegeixCadenaMaxim, on a fresh buffer because b has already been
            // changed; both functions must agree.
            Buffer m(c.desti, c.mida);
            EXPECT_STREQ(AfegeixCadenaMaxim(m.p(), c.font, c.mida), c.esperat);
            EXPECT_TRUE(m.GuardaIntacta());
        }
    }
    // A destination without a NUL inside its size is read only up to the size.
    char sense_nul[8];
    memset(sense_nul, 'q', sizeof(sense_nul));
    AfegeixCadenaLimitada(sense_nul, "z", 4);
    EXPECT_STREQ(sense_nul, "qqq");
    // With size 0 there is no room even for the NUL: nothing is written.
    char zero[2] = {'k', '\0'};
    CopiaCadenaLimitada(zero, "abc", 0);
    AfegeixCadenaLimitada(zero, "abc", 0);
    EXPECT_STREQ(zero, "k");
}

TEST_F(Cadenes, TextsAlHeap)
{
    Buffer a("nom", 10);
    EXPECT_STREQ(InsereixPrefix(a.p(), "C:\\"), "C:\\nom");
    EXPECT_EQ(InsereixPrefix(nullptr, "x"), nullptr);

    char *t = strdup("abcdef");
    // The pointer must be taken from the result, since the block may move. Shrinking to 3 cuts the
    // text and ends it; growing to 100 keeps it.
    t = RedimensionaCadena(t, 3);
    EXPECT_STREQ(t, "abc");
    t = RedimensionaCadena(t, 100);
    EXPECT_STREQ(t, "abc");
    t[99] = 'x'; // the block holds n + 1 bytes
    free(t);

    char *d = DuplicaCadenaAmbCaracterInicial("abc", '@');
    EXPECT_STREQ(d, "@abc");
    free(d);
    d = DuplicaCadenaAmbCaracterInicial(nullptr, '@');
    EXPECT_STREQ(d, "@");
    free(d);
    d = DuplicaCadenaMidaMinima("ab", 50);
    EXPECT_STREQ(d, "ab");
    // Writes the last of the 50 bytes asked for. When the minimum is smaller than the text, as in
    // the next case, the text's own length wins.
    d[49] = '\0';
    free(d);
    d = DuplicaCadenaMidaMinima("abcdef", 2);
    EXPECT_STREQ(d, "abcdef");
    free(d);

    char *m = nullptr;
    // Starting from null, the first call creates the text and the second extends it; 0 means
    // success.
    EXPECT_EQ(AfegeixCadenaMalloc(&m, "ab"), 0);
    EXPECT_EQ(AfegeixCadenaMalloc(&m, "cd"), 0);
    EXPECT_STREQ(m, "abcd");
    free(m);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(Cadenes, PosaEscapesC)
{
    // An escape is written whole or not at all. abc and a newline need 6 bytes with the NUL, so in
    // 5 the newline is dropped completely, and three newlines in 4 bytes leave one escape and a
    // spare byte. The vertical tab is not escaped.
    struct
    {
        const char *entrada;
        size_t mida;
        const char *esperat;
    } casos[] = {
        {"a\ab", 20, "a\\ab"},
        {"\f\r\n\t\b\a\"\\", 40, "\\f\\r\\n\\t\\b\\a\\\"\\\\"},
        {"v\vx", 20, "v\vx"},
        {"ab\ncd", 7, "ab\\ncd"},
        {"ab\ncd", 6, "ab\\nc"},
        {"abc\n", 5, "abc"},
        {"\n\n\n", 4, "\\n"},
    };
    for (auto &c : casos)
    {
        Buffer b(c.entrada, c.mida);
        EXPECT_STREQ(PosaEscapesC(b.p(), c.mida), c.esperat) << c.entrada;
        EXPECT_LE(strlen(b.p()), c.mida - 1);
        EXPECT_TRUE(b.GuardaIntacta()) << c.entrada;
    }
    // Escaping then interpreting every escape gives the text back.
    Buffer d("ruta \"c:\\x\"\tfi\n", 64);
    PosaEscapesC(d.p(), 64);
    EXPECT_STREQ(InterpretaTotsEscapesC(d.p()), "ruta \"c:\\x\"\tfi\n");
}

TEST_F(Cadenes, ParteixTextAmplada)
{
    char out[128];
    ParteixTextAmplada("un dos tres quatre", 10, out, sizeof(out), false);
    // "un dos tres" would be 11 characters, over the width of 10, so the break replaces the blank
    // before tres.
    EXPECT_STREQ(out, "un dos\ntres\nquatre");
    ParteixTextAmplada("curt", 10, out, sizeof(out), false);
    EXPECT_STREQ(out, "curt");
    ParteixTextAmplada("aaaa bbbb cccc", 14, out, sizeof(out), true);
    // With the flag, the first line starts with a space and later ones with a tab. It also leaves
    // less room for text: " aaaa bbbb" is only 10 characters and still breaks at width 14.
    EXPECT_STREQ(out, " aaaa\n\tbbbb\n\tcccc");
    ParteixTextAmplada("paraulamoltllarga x", 6, out, sizeof(out), false);
    // A word too long for a line is cut into pieces of one less than the width, 5 characters here,
    // and its remainder shares a line with the next word.
    EXPECT_STREQ(out, "parau\nlamol\ntllar\nga x");

    Buffer b("", 12);
    ParteixTextAmplada("un dos tres quatre cinc", 8, b.p(), 12, false);
    // 11 characters and the NUL fill the 12 bytes exactly; the remaining words are dropped.
    EXPECT_STREQ(b.p(), "un dos\ntres");
    EXPECT_TRUE(b.GuardaIntacta());
    Buffer c("", 1);
    ParteixTextAmplada("abc", 8, c.p(), 1, false);
    EXPECT_STREQ(c.p(), "");
    EXPECT_TRUE(c.GuardaIntacta());
}

TEST_F(Cadenes, Abreviatures)
{
    EXPECT_EQ(ComptaCaractersSignificatius("a. b,c;d:\"e \t"), 5);
    char out[300];
    // Takes the letter at a zero-based position from each word, or _ if the word is too short, as
    // de is for position 2 in the next case.
    EXPECT_STREQ(LletresPosicioParaules("Mapa de s\xF2ls", 1, out, sizeof(out)), "ae\xF2");
    EXPECT_STREQ(LletresPosicioParaules("Mapa de s\xF2ls", 2, out, sizeof(out)), "p_l");
    Buffer petit("", 3);
    EXPECT_STREQ(LletresPosicioParaules("a b c d", 0, petit.p(), 3), "ab");
    EXPECT_TRUE(petit.GuardaIntacta());

    EXPECT_EQ(CreaAbreviatura("Mapa de s\xF2ls", out, 6), 0);
    // The 6 letters are shared among three words, two from each, in upper case and without
    // accents. "Mapa de" gives three per word, with _ filling the gap after DE.
    EXPECT_STREQ(out, "MADESO");
    EXPECT_EQ(CreaAbreviatura("Mapa de s\xF2ls", out, 3), 0);
    EXPECT_STREQ(out, "MDS");
    EXPECT_EQ(CreaAbreviatura("\xE0rea", out, 2), 0);
    EXPECT_STREQ(out, "AR");
    EXPECT_EQ(CreaAbreviatura("Mapa de", out, 6), 0);
    EXPECT_STREQ(out, "MAPDE_");
    // Only 3 significant characters are there for the 5 requested, so 1 is returned and the text
    // is copied in its own case with _ for the dot and the blank.
    EXPECT_EQ(CreaAbreviatura("a.b c", out, 5), 1);
    EXPECT_STREQ(out, "a_b_c");
    EXPECT_EQ(CreaAbreviatura("ab", out, 5), 1);
    EXPECT_STREQ(out, "ab");
}

TEST_F(Cadenes, SenseMemoriaMostraElMissatge264)
{
    MostraSenseMemoria();
    EXPECT_EQ(Caixes(), std::vector<std::string>{"Out of memory"});
}

} // namespace
