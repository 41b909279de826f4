/*
 * Checks the byte conversions between Windows-1252 (ANSI) and code page 850 (OEM), the case,
 * letter and plain-form functions of both sets, the DBF language driver lookup, and the tables of
 * function pointers that select among such functions. Many expected values come from Python's
 * codecs and Unicode data: a small script prints them, and the differences that are wanted are
 * listed here by hand and take precedence. The text functions change the caller's buffer in place
 * and return it, so tests that reuse one buffer depend on the order of their calls.
 */
#include "general/charsets.h"

#include "general/python_codecs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace
{

// The function tables are global and a test may overwrite their entries, so they are reset before
// each test to keep the tests independent of their order.
class JocsCaracters : public ::testing::Test
{
  protected:
    void SetUp() override { ReiniciaTaulesJocCaracters(); }
};

std::string A(char *text)
{
    // Copies the text so that the comparison is between contents, not addresses. The pointer must
    // not be null; results expected to be null are compared directly.
    return std::string(text);
}

// Python's codec answer for every byte 128-255: the byte in the other set, -1 when it has none.
std::vector<long long> TaulaPython(const char *de, const char *a)
{
    // Every byte prints exactly one line, with -1 on a decoding or encoding error, so the answer
    // for byte b is always at index b - 128.
    std::string script = "for b in range(128, 256):\n"
                         "    try:\n"
                         "        print(bytes([b]).decode('" +
                         std::string(de) + "').encode('" + a +
                         "')[0])\n"
                         "    except Exception:\n"
                         "        print(-1)\n";
    return EntersDePython(script);
}

TEST_F(JocsCaracters, AnsiAOemSegonsElCodecAmbLesExcepcions)
{
    std::vector<long long> python = TaulaPython("cp1252", "cp850");
    ASSERT_EQ(python.size(), 128u) << "/usr/bin/python3 must be installed";
    // Bytes where the conversion departs from the codec. They cover 0x80 to 0xA0 except 0x83,
    // which follows the codec to 0x9F. Several share a target, such as 0x95 and 0xA0 at 0xFA, so
    // the way back cannot restore them all.
    std::map<int, int> excepcions = {{0x86, 0xFD}, {0x87, 0xFC}, {0x95, 0xFA}, {0xA0, 0xFA},
                                     {0x96, 0xF0}, {0x97, 0xF0}, {0x9F, 0xED}};
    for (int b : {0x80, 0x81, 0x88, 0x8D, 0x8E, 0x8F, 0x90, 0x98, 0x99, 0x9D, 0x9E})
        excepcions[b] = b;
    for (int b : {0x82, 0x84, 0x85, 0x89, 0x8A, 0x8B, 0x8C, 0x91, 0x92, 0x93, 0x94, 0x9A, 0x9B, 0x9C})
        excepcions[b] = 0xCF;
    // A byte listed twice by mistake would overwrite its earlier entry and lower this count.
    ASSERT_EQ(excepcions.size(), 32u);
    for (int b = 128; b < 256; b++)
    {
        char text[2] = {(char)b, 0};
        ConverteixANSIaOEM(text, VARIANT_SUBSTITUCIO_OEM_CAP, '?');
        // An exception wins over Python. A -1 that survives means a byte with neither a codec form
        // nor an exception, which the next check reports before the conversion itself is compared.
        int esperat = excepcions.count(b) ? excepcions[b] : (int)python[b - 128];
        EXPECT_NE(esperat, -1) << "byte " << b << " has no code page 850 form and no exception";
        EXPECT_EQ((unsigned char)text[0], esperat) << "byte 0x" << std::hex << b;
    }
}

TEST_F(JocsCaracters, OemAAnsiSegonsElCodecAmbLesExcepcions)
{
    std::vector<long long> python = TaulaPython("cp850", "cp1252");
    ASSERT_EQ(python.size(), 128u) << "/usr/bin/python3 must be installed";
    // Line-drawing and block characters have no Windows-1252 byte, so they share the substitutes
    // 0xA4 and 0xA6. The no-break space 0xFF goes to 0xB7, where the codec would give 0xA0.
    std::map<int, int> excepcions = {{0xD5, 0xB4}, {0xFF, 0xB7}};
    for (int b : {0xB0, 0xB1, 0xB2, 0xBB, 0xBC, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC8,
                  0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xD9, 0xDA, 0xDB, 0xDC, 0xDF, 0xF2, 0xFE})
        excepcions[b] = 0xA4;
    for (int b : {0xB3, 0xB4, 0xB9, 0xBA, 0xCC})
        excepcions[b] = 0xA6;
    for (int b = 128; b < 256; b++)
    {
        int esperat = excepcions.count(b) ? excepcions[b] : (int)python[b - 128];
        EXPECT_NE(esperat, -1) << "byte " << b << " has no Windows-1252 form and no exception";
        EXPECT_EQ((unsigned char)CaracterOEMaANSI((char)b), esperat) << "byte 0x" << std::hex << b;
    }
}

TEST_F(JocsCaracters, ElsBytesAsciiNoCanvienMai)
{
    char ascii[128];
    for (int i = 1; i < 128; i++)
        ascii[i - 1] = (char)i;
    // The buffer holds the bytes 1 to 127 and then the terminator, so comparing all 128 bytes also
    // shows that the NUL stays in place.
    ascii[127] = 0;
    char copia[128];
    memcpy(copia, ascii, sizeof(ascii));
    ConverteixTextANSIaOEM(copia);
    EXPECT_EQ(memcmp(copia, ascii, 128), 0);
    ConverteixOEMaANSI(copia);
    EXPECT_EQ(memcmp(copia, ascii, 128), 0);
}

TEST_F(JocsCaracters, VariantsDeSubstitucio)
{
    // Bytes of each variant list become the replacement; others keep the table's entry.
    const std::set<int> v1 = {0x80, 0x81, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8C, 0x8D,
                              0x8E, 0x8F, 0x90, 0x97, 0x98, 0x99, 0x9C, 0x9D, 0x9E, 0x9F};
    const std::set<int> v2 = {0x80, 0x81, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B,
                              0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x91, 0x92, 0x95, 0x97, 0x98,
                              0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xA0, 0xD7, 0xF7};
    for (int variant : {0, 1, 2, 3})
    {
        for (int b = 128; b < 256; b++)
        {
            // Variant 0 ignores the replacement character and gives the plain table entry. Calling
            // it between the calls for the tested variant also means that a result left over from
            // another variant or replacement would show up.
            char base = CaracterANSIaOEMVariant((char)b, 0, '?');
            char c = CaracterANSIaOEMVariant((char)b, variant, '#');
            // Variant 3 has no list, so it is expected to behave like variant 0. Byte 0x8A becomes
            // '#' under variant 2 only.
            bool substituit = (variant == 1 && v1.count(b)) || (variant == 2 && v2.count(b));
            EXPECT_EQ(c, substituit ? '#' : base) << "variant " << variant << " byte " << b;
        }
    }
}

TEST_F(JocsCaracters, ElSubstitutEsRespectaEncaraQueLaVariantNoCanvii)
{
    // Only the replacement differs between these two calls, so the second must not return the '#'
    // of the first. The call without a variant then still gives its own 0xCF instead of the last
    // '?'.
    EXPECT_EQ(CaracterANSIaOEMVariant('\x80', 1, '#'), '#');
    EXPECT_EQ(CaracterANSIaOEMVariant('\x80', 1, '?'), '?');
    EXPECT_EQ((unsigned char)CaracterANSIaOEM('\x80'), 0xCF);
}

TEST_F(JocsCaracters, CasosDeLaConversio)
{
    // The literal is split because a hex escape takes every hex digit that follows: in one piece,
    // the 'a' of "and" would become part of the escape.
    char nandu[] = "\xD1" "and\xFA";
    ConverteixTextANSIaOEM(nandu);
    EXPECT_EQ(A(nandu), "\xA5" "and\xA3");
    ConverteixOEMaANSI(nandu);
    EXPECT_EQ(A(nandu), "\xD1" "and\xFA");

    EXPECT_EQ((unsigned char)CaracterANSIaOEM('\x80'), 0xCF);
    // 207 is 0xCF, the substitute seen in the line above, but variant 0 does not use it and leaves
    // 0x80 as it is.
    EXPECT_EQ((unsigned char)CaracterANSIaOEMVariant('\x80', 0, (char)207), 0x80);
    EXPECT_EQ((unsigned char)CaracterANSIaOEM('\xA0'), 0xFA);
    EXPECT_EQ((unsigned char)CaracterANSIaOEM('\x83'), 0x9F);
    EXPECT_EQ((unsigned char)CaracterOEMaANSI('\xFF'), 0xB7);
    // NUL maps to itself, so converting a terminator does no harm.
    EXPECT_EQ(CaracterANSIaOEM('\0'), '\0');
}

TEST_F(JocsCaracters, ConversioPerLongitudPassaElsNul)
{
    char text[] = "\xE0\0\xE8x";
    // With an explicit length the NUL at index 1 does not stop the conversion, so 0xE8 at index 2
    // becomes 0x8A.
    ConverteixTextANSIaOEMN(text, 3);
    EXPECT_EQ((unsigned char)text[0], 0x85);
    EXPECT_EQ(text[1], '\0');
    EXPECT_EQ((unsigned char)text[2], 0x8A);
    // A length of 1 converts the first byte back and leaves 0x8A alone.
    ConverteixOEMaANSIN(text, 1);
    EXPECT_EQ((unsigned char)text[0], 0xE0);
    EXPECT_EQ((unsigned char)text[2], 0x8A);
    // Without a length the conversion ends at index 1. Had it run on, 0x8A would have turned back
    // into 0xE8.
    ConverteixOEMaANSIN(text, LONGITUD_FINS_NUL);  // stops at the NUL
    EXPECT_EQ((unsigned char)text[2], 0x8A);
}

TEST_F(JocsCaracters, ConversionsSegonsLaPaginaDeCodis)
{
    // The input is 0xE0, so an expected "\x85" means converted and "\xE0" means left alone. The
    // first function converts for page 850 only among the pages tried, the second for 1252 and not
    // for 850.
    struct Cas
    {
        char *(*funcio)(char *, int);
        int pagina;
        const char *esperat;
    } casos[] = {
        {ConverteixANSIaOEMSiCal, 850, "\x85"}, {ConverteixANSIaOEMSiCal, 1252, "\xE0"},
        {ConverteixANSIaOEMSiCal, 437, "\xE0"}, {ConverteixANSIaOEMSi1252, 1252, "\x85"},
        {ConverteixANSIaOEMSi1252, 850, "\xE0"},
    };
    for (const Cas &c : casos)
    {
        // The functions write into their argument, so each case needs a fresh buffer.
        char text[] = "\xE0";
        EXPECT_EQ(A(c.funcio(text, c.pagina)), c.esperat) << c.pagina;
    }
    // The same checks in the other direction, with input 0x85: here "\xE0" means converted and
    // "\x85" untouched, also for page 0.
    Cas oem[] = {
        {ConverteixOEMaANSISiCal, 850, "\xE0"}, {ConverteixOEMaANSISiCal, 1252, "\x85"},
        {ConverteixOEMaANSISi1252, 1252, "\xE0"}, {ConverteixOEMaANSISi1252, 850, "\x85"},
        {ConverteixOEMaANSISi1252, 0, "\x85"},
    };
    for (const Cas &c : oem)
    {
        char text[] = "\x85";
        EXPECT_EQ(A(c.funcio(text, c.pagina)), c.esperat) << c.pagina;
    }
}

TEST_F(JocsCaracters, DriversIdiomaDBF)
{
    for (int b = 0; b < 256; b++)
    {
        bool ansi = b == 3 || b == 87 || b == 88 || b == 89;
        bool oem = std::set<int>{2, 10, 14, 16, 18, 20, 22, 26, 29, 37, 55}.count(b) > 0;
        EXPECT_EQ(EsDriverIdiomaANSI((uint8_t)b), ansi) << b;
        EXPECT_EQ(EsDriverIdiomaOEM((uint8_t)b), oem) << b;
        // The second argument is returned only for a driver in neither list; 7 is neither 1252 nor
        // 850, so it cannot be mistaken for a recognised page.
        EXPECT_EQ(DonaPaginaCodisDBF((uint8_t)b, 7), ansi ? 1252 : oem ? 850 : 7) << b;
    }
    EXPECT_EQ(DonaPaginaCodisDBF(0x57, 0), 1252);
    EXPECT_EQ(DonaPaginaCodisDBF(0x64, 437), 437);
    // The drivers given for 1252 and 850 are in the lists above, so looking them up again returns
    // the same page. A page without a driver gives 0.
    EXPECT_EQ(DonaDriverIdiomaDBF(1252), 88);
    EXPECT_EQ(DonaDriverIdiomaDBF(850), 20);
    EXPECT_EQ(DonaDriverIdiomaDBF(437), 0);
}

// Python's case pairs in the set, less those the suite does not fold.
std::map<int, int> ParellsMajusculesPython(const char *joc, const char *exclosos_utf8)
{
    // Prints a lowercase byte and its uppercase byte on each line. An uppercase form that the set
    // lacks raises an error and is skipped. The exclusions are needed for letters such as ß, whose
    // uppercase "SS" would otherwise be cut to 'S' by the [0].
    std::string script = "import sys\n"
                         "excl = '" + std::string(exclosos_utf8) +
                         "'\n"
                         "for b in range(128, 256):\n"
                         "    try:\n"
                         "        c = bytes([b]).decode('" + joc +
                         "')\n"
                         "        u = c.upper()\n"
                         "        if u != c and c not in excl and c.lower() == c:\n"
                         "            print(b, u.encode('" + joc +
                         "')[0])\n"
                         "    except Exception:\n"
                         "        pass\n";
    std::vector<long long> v = EntersDePython(script);
    std::map<int, int> parells;
    // The script's output arrives as one flat list, so it is read two numbers at a time. Empty
    // output gives an empty map, which the callers' size checks turn into a failure.
    for (size_t i = 0; i + 1 < v.size(); i += 2)
        parells[(int)v[i]] = (int)v[i + 1];
    return parells;
}

// One row per character set, so that the same checks run on both families of functions. `nom` only
// labels failures, while `joc` is the codec name passed to Python.
struct FuncionsJoc
{
    const char *nom;
    const char *joc;
    char (*majuscula)(char);
    char (*minuscula)(char);
    bool (*es_majuscula)(char);
    bool (*es_minuscula)(char);
    char *(*posa_majuscules)(char *);
    char *(*posa_minuscules)(char *);
};

const FuncionsJoc JOCS[] = {
    {"1252", "cp1252", MajusculaANSI, MinusculaANSI, EsMajusculaANSI, EsMinusculaANSI,
     PosaMajusculesANSI, PosaMinusculesANSI},
    {"850", "cp850", MajusculaOEM, MinusculaOEM, EsMajusculaOEM, EsMinusculaOEM,
     PosaMajusculesOEM, PosaMinusculesOEM},
};

TEST_F(JocsCaracters, MajusculesIMinusculesSegonsPython)
{
    for (const FuncionsJoc &j : JOCS)
    {
        // Letters without a partner in the suite's tables, and ß, ÿ, ı, µ that have none here.
        std::map<int, int> parells = ParellsMajusculesPython(j.joc, "\u00e6\u00f8\u0161\u0153\u017e\u00ff\u0131\u00fe\u00df\u00b5");
        // The 27 pairs are the accented letters plus ç, ñ and ð, present in both sets. The check
        // also catches a script that did not run.
        ASSERT_EQ(parells.size(), 27u) << j.nom;
        std::map<int, int> inversos;
        for (auto [min, maj] : parells)
            inversos[maj] = min;
        for (int b = 0; b < 256; b++)
        {
            char c = (char)b;
            // ASCII letters are 32 apart; above 127 the pair map decides, and any other byte stays
            // as it is. In the 1252 row 0xE0 becomes 0xC0, while in the 850 row the same letter
            // goes from 0x85 to 0xB7.
            int maj = b >= 'a' && b <= 'z' ? b - 32 : parells.count(b) ? parells[b] : b;
            int min = b >= 'A' && b <= 'Z' ? b + 32 : inversos.count(b) ? inversos[b] : b;
            EXPECT_EQ((unsigned char)j.majuscula(c), maj) << j.nom << " " << b;
            EXPECT_EQ((unsigned char)j.minuscula(c), min) << j.nom << " " << b;
            EXPECT_EQ(j.es_majuscula(c), (b >= 'A' && b <= 'Z') || inversos.count(b) > 0);
            EXPECT_EQ(j.es_minuscula(c), (b >= 'a' && b <= 'z') || parells.count(b) > 0);
        }
        // Holds every byte except NUL, so one call covers the whole set. The text functions are
        // compared with the single-character ones, which have just been checked against Python.
        char text[256];
        for (int b = 1; b < 256; b++)
            text[b - 1] = (char)b;
        text[255] = 0;
        j.posa_majuscules(text);
        for (int b = 1; b < 256; b++)
            EXPECT_EQ(text[b - 1], j.majuscula((char)b)) << j.nom << " " << b;
        // The text was changed in place by the uppercase call, so it is filled again before the
        // lowercase one.
        for (int b = 1; b < 256; b++)
            text[b - 1] = (char)b;
        j.posa_minuscules(text);
        for (int b = 1; b < 256; b++)
            EXPECT_EQ(text[b - 1], j.minuscula((char)b)) << j.nom << " " << b;
    }
}

TEST_F(JocsCaracters, CasosDeMajuscules)
{
    // É is already uppercase and ÿ has no uppercase partner here, so both must come through
    // unchanged.
    char text[] = "\xE0\xC9\xEF\xE7\xF1\xFF";
    EXPECT_EQ(A(PosaMajusculesANSI(text)), "\xC0\xC9\xCF\xC7\xD1\xFF");
    EXPECT_TRUE(EsLletraANSI('\xFF'));
    EXPECT_TRUE(EsLletraOEM('\x98'));
    // ð counts as lowercase but not as a letter in the ANSI set, although its uppercase 0xD0 does.
    // In the OEM set both forms, 0xD0 and 0xD1, are letters.
    EXPECT_FALSE(EsLletraANSI('\xF0'));
    EXPECT_TRUE(EsMinusculaANSI('\xF0'));
    EXPECT_TRUE(EsLletraANSI('\xD0'));
    EXPECT_TRUE(EsLletraOEM('\xD0'));
    EXPECT_TRUE(EsLletraOEM('\xD1'));
    EXPECT_FALSE(EsLletraANSI('\xDF'));
    EXPECT_FALSE(EsLletraANSI('1'));
    EXPECT_TRUE(EsLletraANSI('q'));
}

TEST_F(JocsCaracters, LlistesDeLletres)
{
    int ansi = 0, oem = 0;
    for (int b = 128; b < 256; b++)
    {
        ansi += EsLletraANSI((char)b);
        oem += EsLletraOEM((char)b);
    }
    // The 27 case pairs and ÿ make the 55 OEM letters; the ANSI count is one lower, in line with
    // 0xF0 not being a letter there.
    EXPECT_EQ(ansi, 54);
    EXPECT_EQ(oem, 55);
}

// Python's plain letter of each byte (NFD base), less the letters the suite does not flatten.
std::map<int, int> FormesPlanesPython(const char *joc, const char *exclosos_utf8)
{
    // NFD splits é into 'e' and a combining accent, and the first part is kept when it is an ASCII
    // letter. The letters ð and Ð and the middle dot do not split that way, so the script names
    // their plain forms itself.
    std::string script = "import unicodedata\n"
                         "excl = '" + std::string(exclosos_utf8) +
                         "'\n"
                         "for b in range(128, 256):\n"
                         "    try:\n"
                         "        c = bytes([b]).decode('" + joc +
                         "')\n"
                         "    except Exception:\n"
                         "        continue\n"
                         "    d = unicodedata.normalize('NFD', c)\n"
                         "    if c in excl: continue\n"
                         "    if c in '\u00f0\u00d0': print(b, ord('d' if c == '\u00f0' else 'D'))\n"
                         "    elif c == '\u00b7': print(b, ord('.'))\n"
                         "    elif len(d) > 1 and d[0].isascii() and d[0].isalpha(): print(b, ord(d[0]))\n";
    std::vector<long long> v = EntersDePython(script);
    std::map<int, int> formes;
    for (size_t i = 0; i + 1 < v.size(); i += 2)
        formes[(int)v[i]] = (int)v[i + 1];
    return formes;
}

TEST_F(JocsCaracters, FormaPlanaSegonsPython)
{
    // Š š Ž ž Ÿ have a decomposition but no plain form in the suite; nor has ÿ in code page 850.
    std::map<int, int> ansi = FormesPlanesPython("cp1252", "\u0160\u0161\u017d\u017e\u0178");
    std::map<int, int> oem = FormesPlanesPython("cp850", "\u00ff");
    // The 27 pairs give 54 entries, and ÿ and the middle dot make 56. The OEM map leaves out ÿ,
    // hence 55.
    ASSERT_EQ(ansi.size(), 56u);
    ASSERT_EQ(oem.size(), 55u);
    for (int b = 0; b < 256; b++)
    {
        char c = (char)b;
        // `b` is an int from 0 to 255, as isalnum requires; in the default "C" locale it is false
        // above 127, so those bytes depend on the maps. Whatever is left, '.' and NUL included, is
        // expected to become '_'.
        bool queda = b == ' ' || b == '\t' || isalnum(b) || b == '-' || b == '+';
        int esperat_ansi = queda ? b : ansi.count(b) ? ansi[b] : '_';
        int esperat_oem = queda ? b : oem.count(b) ? oem[b] : '_';
        EXPECT_EQ((unsigned char)CaracterPlaANSI(c), esperat_ansi) << b;
        EXPECT_EQ((unsigned char)CaracterPlaOEM(c), esperat_oem) << b;
    }
}

TEST_F(JocsCaracters, CasosDeFormaPlana)
{
    char col[] = "Col\xB7lecci\xF3 2";
    EXPECT_EQ(A(FormaPlanaANSI(col)), "Col.leccio 2");
    // The general form turns a plain '.' into '_', although a middle dot becomes '.'. The name
    // form below keeps the dot.
    char ab[] = "a.b";
    EXPECT_EQ(A(FormaPlanaANSI(ab)), "a_b");
    char ab_nom[] = "a.b";
    EXPECT_EQ(A(FormaPlanaNomANSI(ab_nom)), "a.b");
    char arbre[] = "l\x92" "arbre";
    EXPECT_EQ(A(FormaPlanaNomANSI(arbre)), "l'arbre");
    // Path separators, the colon, parentheses, comma and semicolon are kept. The six quote and
    // accent marks in a row each become an apostrophe, and '*' and '?' become '_'.
    char cami[] = "C:\\dir/x (1),y;z \xB4`\"\x91\x93\x94\xE9*?";
    EXPECT_EQ(A(FormaPlanaNomANSI(cami)), "C:\\dir/x (1),y;z ''''''e__");
    char oem[] = "Col\xFAlecci\xA2 \x98";
    EXPECT_EQ(A(FormaPlanaOEM(oem)), "Col.leccio _");
    // The acute accent standing alone becomes '_' and not an apostrophe, as in the general form
    // rather than the name form.
    char maj[] = "Pe\xF1" "a d\xB4\xE0vila";
    EXPECT_EQ(A(TreuAccentsIMajuscules(maj)), "PENA D_AVILA");
}

TEST_F(JocsCaracters, InicialMajusculaIMinuscula)
{
    // A leading '&' is skipped and the letter after it changes; a lone "&" and an empty text stay
    // as they are. In "\xC9S" only the first letter is lowered.
    struct
    {
        const char *entrada;
        char *(*funcio)(char *);
        const char *esperat;
    } casos[] = {
        {"\xE0rbre", PosaMajusculaInicialANSI, "\xC0rbre"},
        {"&obre", PosaMajusculaInicialANSI, "&Obre"},
        {"&", PosaMajusculaInicialANSI, "&"},
        {"", PosaMajusculaInicialANSI, ""},
        {"\xC9S", PosaMinusculaInicialANSI, "\xE9S"},
        {"&Tanca", PosaMinusculaInicialANSI, "&tanca"},
    };
    for (auto &c : casos)
    {
        // The functions write in place and the entries are string literals, so each is copied
        // first. The longest has six characters and fits easily.
        char buf[32];
        strcpy(buf, c.entrada);
        EXPECT_EQ(A(c.funcio(buf)), c.esperat);
    }
}

TEST_F(JocsCaracters, MembresInicialsDeLesTaules)
{
    // One buffer goes through the whole sequence, so each result is the next input: 0xE0, 0x85,
    // 0xE0, then unchanged for page 1252, 0x85 and back to 0xE0. A new step in between must leave
    // the byte that the next one expects.
    char text[] = "\xE0";
    // Comparing the pointers shows that the entry returns the caller's buffer itself, not a copy.
    EXPECT_EQ(TaulaConversioJocCaracters[CONV_JC_INTERN_A_TXT].text(text), text);
    EXPECT_EQ(A(text), "\xE0");
    EXPECT_EQ(A(TaulaConversioJocCaracters[CONV_JC_INTERN_A_DBF].text(text)), "\x85");
    EXPECT_EQ(A(TaulaConversioJocCaracters[CONV_JC_DBF_A_INTERN_PAGINA].text_pagina(text, 850)),
              "\xE0");
    EXPECT_EQ(A(TaulaConversioJocCaracters[CONV_JC_INTERN_A_DBF_PAGINA].text_pagina(text, 1252)),
              "\xE0");
    EXPECT_EQ(A(TaulaConversioJocCaracters[CONV_JC_INTERN_A_OEM].text(text)), "\x85");
    EXPECT_EQ(A(TaulaConversioJocCaracters[CONV_JC_OEM_A_INTERN].text(text)), "\xE0");
    EXPECT_EQ((unsigned char)TaulaConversioJocCaracters[CONV_JC_CARACTER_INTERN_A_OEM].caracter('\x80'),
              0xCF);
    EXPECT_EQ(TaulaConversioJocCaracters[CONV_JC_CARACTER_INTERN_A_WINDOWS].caracter('\x80'), '\x80');
    // These five entries leave 0xE0 unchanged, so they can share the buffer in any order.
    for (int s : {CONV_JC_TXT_A_INTERN, CONV_JC_INTERN_A_WINDOWS, CONV_JC_WINDOWS_A_INTERN,
                  CONV_JC_NOM_WINDOWS_A_INTERN, CONV_JC_NOM_INTERN_A_WINDOWS})
        EXPECT_EQ(A(TaulaConversioJocCaracters[s].text(text)), "\xE0") << s;

    EXPECT_EQ(TaulaFuncionsJocCaracters[FUNC_JC_MAJUSCULA].caracter, MajusculaANSI);
    EXPECT_EQ(TaulaFuncionsJocCaracters[FUNC_JC_MINUSCULA].caracter, MinusculaANSI);
    EXPECT_EQ(TaulaFuncionsJocCaracters[FUNC_JC_ES_MAJUSCULA].es, EsMajusculaANSI);
    EXPECT_EQ(TaulaFuncionsJocCaracters[FUNC_JC_ES_MINUSCULA].es, EsMinusculaANSI);
    EXPECT_EQ(TaulaFuncionsJocCaracters[FUNC_JC_POSA_MAJUSCULES].text, PosaMajusculesANSI);
    EXPECT_EQ(TaulaFuncionsJocCaracters[FUNC_JC_POSA_MINUSCULES].text, PosaMinusculesANSI);
    EXPECT_EQ(TaulaFuncionsJocCaracters[FUNC_JC_ES_LLETRA].es, EsLletraANSI);
    EXPECT_EQ(TaulaFuncionsJocCaracters[FUNC_JC_FORMA_PLANA].text, FormaPlanaANSI);
}

TEST_F(JocsCaracters, ElReinicTornaElsMembresInicials)
{
    // One entry of each table is replaced with a function of another kind, so the reset has to
    // restore both tables and not just one.
    TaulaConversioJocCaracters[CONV_JC_INTERN_A_TXT].text = ConverteixTextANSIaOEM;
    TaulaFuncionsJocCaracters[FUNC_JC_MAJUSCULA].caracter = MajusculaOEM;
    ReiniciaTaulesJocCaracters();
    EXPECT_EQ(TaulaConversioJocCaracters[CONV_JC_INTERN_A_TXT].text, TextSenseConversio);
    EXPECT_EQ(TaulaFuncionsJocCaracters[FUNC_JC_MAJUSCULA].caracter, MajusculaANSI);
}

TEST_F(JocsCaracters, TaulaDeTreballEsRefaDespresDAlliberar)
{
    EXPECT_EQ(CaracterANSIaOEMVariant('\x80', 1, '#'), '#');
    // Releasing twice in a row must be accepted. The next conversion then has to work again and
    // give the default 0xCF, not the '#' used before the release.
    AlliberaTaulaANSIaOEM();
    AlliberaTaulaANSIaOEM();
    EXPECT_EQ((unsigned char)CaracterANSIaOEM('\x80'), 0xCF);
    // A null text is accepted and returned as null.
    EXPECT_EQ(ConverteixTextANSIaOEM(nullptr), nullptr);
    EXPECT_EQ(PosaMajusculesANSI(nullptr), nullptr);
}

} // namespace
