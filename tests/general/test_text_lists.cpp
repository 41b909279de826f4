/*
 * Checks lists kept as consecutive NUL-ended texts closed by an empty one, and the pointer arrays
 * made from such lists or from delimited text. Splitting and joining work in place; copies, arrays
 * and wide lists are allocated. Each kind has its own release: free() for a copied list or an
 * array that points into a list, BuidaVectorTokens() for tokens, BuidaVectorCadenes() for
 * separately allocated texts and AlliberaGlobal() for wide lists.
 */
#include "general/text_lists.h"

#include "general/charsets.h"
#include "general/encodings.h"
#include "general/memory_blocks.h"
#include "general/text_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

class LlistesText : public TextAmbMissatges
{
};

// Walks the list as a reader would and stops at the first empty text, so anything stored behind it
// goes unseen.
std::vector<std::string> Textos(const char *llista)
{
    std::vector<std::string> v;
    for (const char *p = llista; *p; p += strlen(p) + 1)
        v.push_back(p);
    return v;
}

TEST_F(LlistesText, LlistaDobleNul)
{
    const char llista[] = "ab\0c\0"; // the literal's own NUL is the final one
    EXPECT_EQ(DonaMidaLlistaDobleNul(llista), 6u);
    EXPECT_EQ(ComptaLlistaDobleNul(llista), 2);
    EXPECT_STREQ(DonaElementLlistaDobleNul(llista, 0), "ab");
    EXPECT_STREQ(DonaElementLlistaDobleNul(llista, 1), "c");
    // Asking for the element just past the last one gives the closing NUL, at offset 5 of the 6
    // bytes.
    EXPECT_EQ(DonaElementLlistaDobleNul(llista, 2), llista + 5);
    EXPECT_EQ(FiLlistaDobleNul(llista), llista + 5);

    const char buida[] = "\0";
    // An empty list still counts two bytes, and its copy must hold both.
    EXPECT_EQ(DonaMidaLlistaDobleNul(buida), 2u);
    EXPECT_EQ(ComptaLlistaDobleNul(buida), 0);
    EXPECT_EQ(FiLlistaDobleNul(buida), buida);

    char *copia = DuplicaLlistaDobleNul(llista);
    ASSERT_NE(copia, nullptr);
    EXPECT_EQ(memcmp(copia, llista, 6), 0);
    free(copia);
    copia = DuplicaLlistaDobleNul(buida);
    EXPECT_EQ(memcmp(copia, "\0\0", 2), 0);
    free(copia);

    int n = -1;
    // The pointers lead into the list itself, so the list must outlive the array and free()
    // releases the array alone.
    char **v = DonaVectorLlistaDobleNul(&n, llista);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(v[0], llista);
    EXPECT_EQ(v[1], llista + 3);
    free(v);
    n = -1;
    EXPECT_EQ(DonaVectorLlistaDobleNul(&n, buida), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(DonaVectorLlistaDobleNul(&n, nullptr), nullptr);
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(LlistesText, ParteixIUneix)
{
    char text[8] = "a;b;c";
    // Splitting writes the second closing NUL one byte beyond the old end of the text. The buffer
    // must have that byte, and the 'x' proves it is written.
    text[6] = 'x'; // the spare byte
    EXPECT_EQ(ParteixALlistaDobleNul(text, ';'), 3);
    EXPECT_EQ(Textos(text), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(text[6], '\0');
    EXPECT_EQ(UneixLlistaDobleNul(text, ';'), 3);
    EXPECT_STREQ(text, "a;b;c");

    // Three pieces are counted but one can be walked, so the count may exceed what a reader finds.
    char buit[5] = "a;;";
    EXPECT_EQ(ParteixALlistaDobleNul(buit, ';'), 3);
    EXPECT_EQ(Textos(buit), std::vector<std::string>{"a"}); // an empty piece ends the list

    char un[5] = "abc";
    EXPECT_EQ(UneixLlistaDobleNul(un, ';'), 1);
    EXPECT_STREQ(un, "abc");
    char cap[2] = "";
    EXPECT_EQ(UneixLlistaDobleNul(cap, ';'), 0);

    char majuscules[] = "ab\0\xE9s\0";
    RecorreLlistaDobleNul(majuscules, [](char *t) { PosaMajusculesANSI(t); });
    EXPECT_EQ(Textos(majuscules), (std::vector<std::string>{"AB", "\xC9S"}));
}

TEST_F(LlistesText, Tokens)
{
    // The delimiter is matched as a whole: were ", " a set of characters, the gap between comma
    // and space would be an empty piece, which makes the result null as in "a,,b". An empty text
    // gives one empty token.
    struct
    {
        const char *text, *delimitadors;
        std::vector<std::string> esperat; // empty: null result
    } casos[] = {
        {"a,b,c", ",", {"a", "b", "c"}},
        {"un", ",", {"un"}},
        {"a, b, c", ", ", {"a", "b", "c"}},
        {"a,,b", ",", {}},
        {",a", ",", {}},
        {"a,b,", ",", {}},
        {"", ",", {""}},
    };
    for (auto &c : casos)
    {
        int n = -1;
        char **v = ParteixEnTokens(&n, c.text, c.delimitadors);
        if (c.esperat.empty())
        {
            EXPECT_EQ(v, nullptr) << c.text;
            EXPECT_EQ(n, 0);
            continue;
        }
        ASSERT_NE(v, nullptr) << c.text;
        ASSERT_EQ(n, (int)c.esperat.size()) << c.text;
        for (int i = 0; i < n; i++)
            EXPECT_EQ(v[i], c.esperat[(size_t)i]);
        EXPECT_NE(v[0], c.text); // a copy owned by element 0
        BuidaVectorTokens(&v, &n);
        EXPECT_EQ(v, nullptr);
        EXPECT_EQ(n, 0);
    }
}

// Allocates each text separately, because sorting drops duplicates and BuidaVectorCadenes()
// releases the rest one by one.
char **VectorHeap(const std::vector<std::string> &textos)
{
    char **v = (char **)malloc(textos.size() * sizeof(char *));
    for (size_t i = 0; i < textos.size(); i++)
        v[i] = strdup(textos[i].c_str());
    return v;
}

TEST_F(LlistesText, OrdenaSenseRepetir)
{
    // The order is by unsigned byte: Z (0x5A), a (0x61), z (0x7A), then 0xE0.
    struct
    {
        std::vector<std::string> entrada, esperat;
    } casos[] = {
        {{"b", "a", "b", "a"}, {"a", "b"}},
        {{"z", "\xE0", "Z", "a"}, {"Z", "a", "z", "\xE0"}},
        {{"x", "x", "x"}, {"x"}},
        {{"u"}, {"u"}},
        {{"c", "b", "a"}, {"a", "b", "c"}},
    };
    for (auto &c : casos)
    {
        char **v = VectorHeap(c.entrada);
        int n = (int)c.entrada.size();
        EXPECT_EQ(OrdenaCadenesSenseRepetir(&v, &n), 1);
        ASSERT_EQ(n, (int)c.esperat.size());
        for (int i = 0; i < n; i++)
            EXPECT_EQ(v[i], c.esperat[(size_t)i]);
        BuidaVectorCadenes(&v, &n); // the sanitizer checks every text is released once
        EXPECT_EQ(v, nullptr);
        EXPECT_EQ(n, 0);
    }
    // Releasing a null array with count 0 must do no harm.
    char **nul = nullptr;
    int zero = 0;
    BuidaVectorCadenes(&nul, &zero);
    BuidaVectorTokens(&nul, &zero);
}

TEST_F(LlistesText, LlistaAWide)
{
    // Byte 0x80 is the euro sign in the ANSI code page, U+20AC. The comparison covers both closing
    // NULs.
    const char llista[] = "ab\0\xE9\x80\0";
    WCHAR *w = ConverteixLlistaDobleNulAWide(llista);
    ASSERT_NE(w, nullptr);
    const char16_t esperat[] = u"ab\0\u00E9\u20AC\0";
    EXPECT_EQ(memcmp(w, esperat, sizeof(esperat)), 0);
    EXPECT_EQ(AlliberaGlobal(w), nullptr);

    // With memory capped the result is null and one message is shown.
    KxFixaLimitMemoriaGlobal(4);
    EXPECT_EQ(ConverteixLlistaDobleNulAWide(llista), nullptr);
    EXPECT_EQ(Caixes(), std::vector<std::string>{"Out of memory"});
}

} // namespace
