#include "win32/codepages.h"

#include <gtest/gtest.h>

#include <string>

TEST(PaginesCodi, CaseFoldingCoversEveryWindows1252Letter)
{
    struct Cas
    {
        unsigned char petita, majuscula;
    } casos[] = {{'a', 'A'},   {'z', 'Z'},   {0xE0, 0xC0}, {0xE9, 0xC9}, {0xFE, 0xDE},
                 {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}};
    for (const Cas &c : casos)
    {
        EXPECT_EQ(KxMajuscula1252(c.petita), c.majuscula) << int(c.petita);
        EXPECT_EQ(KxMajuscula1252(c.majuscula), c.majuscula) << int(c.majuscula);
    }
    // Neither the division sign nor the sharp s nor the micro sign has a capital of its own here.
    for (unsigned char c : {0xF7, 0xDF, 0xB5, 0x5B, 0x60, 0x7B})
        EXPECT_EQ(KxMajuscula1252(c), c) << int(c);
    EXPECT_TRUE(KxIgualsSenseCas1252("\x8AKOLA", "\x9Akola"));
    EXPECT_FALSE(KxIgualsSenseCas1252("\x8AKOLA", "\x9Akol"));
    EXPECT_FALSE(KxIgualsSenseCas1252("\xF7", "\xD7"));
}

TEST(PaginesCodi, NamesAreOrderedByTheirUpperCaseCodePoints)
{
    EXPECT_EQ(KxComparaNomsWindows("abc", "ABC"), 0);
    EXPECT_LT(KxComparaNomsWindows("ab", "abc"), 0);
    EXPECT_LT(KxComparaNomsWindows("z", "_"), 0) << "letters are compared as capitals";
    // Š is U+0160: after every letter of Latin-1, although its byte 0x8A comes first.
    EXPECT_GT(KxComparaNomsWindows("\x9A", "\xFE"), 0);
    // A byte without a character sorts as the replacement character, after the rest.
    EXPECT_GT(KxComparaNomsWindows("\x81", "\x80"), 0);
}

TEST(PaginesCodi, CodePointsOfTheBytesBetween0x80And0x9F)
{
    EXPECT_EQ(KxPuntCodi1252(0x41), 0x41);
    EXPECT_EQ(KxPuntCodi1252(0x80), 0x20AC);
    EXPECT_EQ(KxPuntCodi1252(0x9F), 0x0178);
    EXPECT_EQ(KxPuntCodi1252(0xA0), 0xA0);
    for (unsigned char c : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(KxPuntCodi1252(c), -1) << int(c);
    // MultiByteToWideChar keeps those five as the C1 controls of the same value, both ways.
    WCHAR w[2] = {};
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x81\x8A", 2, w, 2), 2);
    EXPECT_EQ(w[0], 0x0081);
    EXPECT_EQ(w[1], 0x0160);
    char s[3] = {};
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, w, 2, s, 2, nullptr, nullptr), 2);
    EXPECT_EQ(std::string(s, 2), "\x81\x8A");
}
