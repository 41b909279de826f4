/*
 * Tests searches in sorted arrays, ordered insertion, removal of repeats, reversal, intersection,
 * selection of the k-th value and the comparison functions behind them. Search results are judged
 * against std::lower_bound by ResultatValid, over many sizes, keys and starting hints, since a
 * hint may change the cost but not the validity of the answer. The cost is measured by passing a
 * counting comparator, whose global counter has to be zeroed before each search. The comparators
 * take two untyped pointers and answer by sign, so the same functions serve the searches and the C
 * library's qsort.
 */
#include "general/sorting.h"

#include "core_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
using kxcore::NucliTest;

// Adds nothing of its own: it gives these tests the set-up of NucliTest under their own suite
// name.
class Ordenacio : public NucliTest
{
};

// A global because a comparison function receives just the two elements and has no argument
// through which to pass a counter.
int g_comparacions = 0;

// Gives the same order as ComparaEnter, so counting does not alter the path of the search.
int ComparaIntComptant(const void *a, const void *b)
{
    g_comparacions++;
    return ComparaEnter(a, b);
}

// What the searches must give: an index of an equal element, else of the last smaller one.
bool ResultatValid(const std::vector<int32_t> &v, int32_t clau, size_t r)
{
    auto primer_no_menor = std::lower_bound(v.begin(), v.end(), clau);
    // With repeats, the index of any equal element is accepted. The range is tested before v[r] is
    // read, so a not-found result fails the check instead of reading outside the vector.
    if (primer_no_menor != v.end() && *primer_no_menor == clau) return r < v.size() && v[r] == clau;
    // In {1, 3, 5, 7}, key 4 has its first element not smaller at index 2, so 1 is expected; key 9
    // reaches the end and gives 3. Key 0 stops at the beginning, where subtracting 1 would wrap
    // around, hence the separate case.
    size_t esperat =
        primer_no_menor == v.begin() ? KX_INDEX_NO_TROBAT : size_t(primer_no_menor - v.begin()) - 1;
    return r == esperat;
}

TEST_F(Ordenacio, CercaDesDePistaCasosDeReferencia)
{
    const int32_t v[] = {1, 3, 5, 7};
    auto cerca = [&](int32_t clau, size_t pista)
    { return CercaBinariaDesDePista(&clau, v, 4, sizeof(int32_t), ComparaEnter, pista); };
    EXPECT_EQ(1u, cerca(4, 0));
    // Hints 4 and 99 are outside the array and KX_INDEX_NO_TROBAT stands for no hint; the three
    // keys lie before, inside and after the values.
    for (size_t pista :
         {KX_INDEX_NO_TROBAT, size_t(0), size_t(1), size_t(2), size_t(3), size_t(4), size_t(99)})
    {
        EXPECT_EQ(KX_INDEX_NO_TROBAT, cerca(0, pista)) << pista;
        EXPECT_EQ(2u, cerca(5, pista)) << pista;
        EXPECT_EQ(3u, cerca(9, pista)) << pista;
    }
    EXPECT_EQ(KX_INDEX_NO_TROBAT, CercaPosicioOrdenada(v, v, 0, sizeof(int32_t), ComparaEnter));
    EXPECT_EQ(KX_INDEX_NO_TROBAT, CercaBinariaDesDePista(v, v, 0, sizeof(int32_t), ComparaEnter, 0));
}

TEST_F(Ordenacio, CercaDesDePistaContraCercaLineal)
{
    std::mt19937 gen(7);
    for (size_t n : {1u, 2u, 3u, 7u, 16u, 33u, 100u})
    {
        std::vector<int32_t> v(n);
        // Values go from 0 to 2n - 1, so the keys -1 and 2n of the loop below are sure to lie
        // outside them on either side.
        for (int32_t &x : v)
            x = static_cast<int32_t>(gen() % (2 * n)); // repeats included
        std::sort(v.begin(), v.end());
        for (int32_t clau = -1; clau <= static_cast<int32_t>(2 * n); clau++)
        {
            size_t r = CercaPosicioOrdenada(&clau, v.data(), n, sizeof(int32_t), ComparaEnter);
            ASSERT_TRUE(ResultatValid(v, clau, r)) << "n " << n << " key " << clau << " no hint";
            // Goes on to n + 1 to cover hints just past the end.
            for (size_t pista = 0; pista <= n + 1; pista++)
            {
                r = CercaBinariaDesDePista(&clau, v.data(), n, sizeof(int32_t), ComparaEnter, pista);
                ASSERT_TRUE(ResultatValid(v, clau, r)) << "n " << n << " key " << clau << " hint " << pista;
            }
        }
    }
}

TEST_F(Ordenacio, CercaDesDePistaCostaSegonsLaDistancia)
{
    std::vector<int32_t> v(4096);
    // Even values leave a gap between neighbours, so an odd key is always absent.
    for (size_t i = 0; i < v.size(); i++)
        v[i] = static_cast<int32_t>(2 * i);
    const size_t pista = 2000;
    // Distances are 0, 1, 2, 4 and so on up to 1024, which keeps 2000 plus or minus d inside the
    // 4096 elements.
    for (size_t d = 0; d < 2000; d = d ? 2 * d : 1)
        for (int signe : {-1, 1})
        {
            // d % 2 is 1 just for distance 1, where the key is 4003 or 3999, between two elements;
            // at the other distances the key is present. The cast to a signed type lets signe turn
            // the offset negative.
            int32_t clau = v[pista + signe * static_cast<ptrdiff_t>(d)] + (d % 2); // equal or between
            g_comparacions = 0;
            size_t r =
                CercaBinariaDesDePista(&clau, v.data(), v.size(), sizeof(int32_t), ComparaIntComptant, pista);
            ASSERT_TRUE(ResultatValid(v, clau, r));
            // Allows two comparisons for each doubling of the distance plus four: 4 at distance 0,
            // 6 at distance 1 and 24 at distance 1024. The cost must depend on how far the key is
            // from the hint, not on the length of the array.
            EXPECT_LE(g_comparacions, 2 * static_cast<int>(std::log2(d + 1)) + 4) << "distance " << d;
        }
}

struct Registre
{
    int32_t id;
    char nom[8]; // not terminated when full
};

TEST_F(Ordenacio, CercaSobreUnCampDeRegistres)
{
    // "DELTADEL" fills the eight bytes and leaves no terminator, while the shorter names are
    // padded with zeros.
    Registre r[] = {{1, {'A', 'L', 'F', 'A'}},
                    {2, {'B', 'E', 'T', 'A'}},
                    {3, {'D', 'E', 'L', 'T', 'A', 'D', 'E', 'L'}},
                    {4, {'G', 'A', 'M', 'M', 'A'}}};
    size_t abans = KxNombreBlocsGlobals();
    auto cerca = [&](const char *clau, size_t pista)
    {
        // The size and offset of the field are passed apart from the size of the record, so
        // ComparaCadenes receives the name and not the start of the record.
        return CercaBinariaCampDesDePista(clau, r, 4, sizeof(Registre), 8, offsetof(Registre, nom),
                                          ComparaCadenes, pista);
    };
    EXPECT_EQ(1u, cerca("BETA", KX_INDEX_NO_TROBAT));
    EXPECT_EQ(2u, cerca("DELTADEL", 0)) << "a full field compared as a terminated copy";
    // "CHI" falls between "BETA" and "DELTADEL", so the answer is the record before it.
    EXPECT_EQ(1u, cerca("CHI", 3));
    EXPECT_EQ(KX_INDEX_NO_TROBAT, cerca("AA", 2));
    EXPECT_EQ(3u, cerca("ZETA", 1));
    EXPECT_EQ(abans, KxNombreBlocsGlobals()) << "the work block is released";
    EXPECT_TRUE(Caixes().empty());

    // One free byte is too little for a terminated copy of the name, so the search reports not
    // found although "BETA" is there, and leaves one message.
    KxFixaLimitMemoriaGlobal(KxBytesBlocsGlobals() + 1);
    EXPECT_EQ(KX_INDEX_NO_TROBAT, cerca("BETA", 1));
    EXPECT_EQ(UnaSenseMemoria(), Caixes());
}

TEST_F(Ordenacio, CerquesExactesIRepeticions)
{
    const int32_t v[] = {1, 2, 2, 2, 3};
    // Starts at a value that no search here should give, so a count left unwritten would show.
    size_t n_iguals = 99;
    int32_t clau = 2;
    for (size_t pista : {KX_INDEX_NO_TROBAT, size_t(0), size_t(3), size_t(4)})
    {
        // The hints fall before, inside and after the run of 2s, or are absent. The result is the
        // start of the run in each case, not the element first met.
        EXPECT_EQ(1u, CercaBinariaIguals(&clau, v, 5, sizeof(int32_t), ComparaEnter, pista, &n_iguals));
        EXPECT_EQ(3u, n_iguals);
    }
    clau = 0;
    EXPECT_EQ(KX_INDEX_NO_TROBAT,
              CercaBinariaIguals(&clau, v, 5, sizeof(int32_t), ComparaEnter, 2, &n_iguals));
    EXPECT_EQ(0u, n_iguals);

    const int32_t w[] = {10, 20, 30};
    clau = 25;
    // A search for a position would answer 1, the place of 20. The exact searches give not found
    // instead, as an index or as a null pointer.
    EXPECT_EQ(KX_INDEX_NO_TROBAT, CercaBinariaExacta(&clau, w, 3, sizeof(int32_t), ComparaEnter, 0));
    EXPECT_EQ(nullptr, CercaBinariaPunter(&clau, w, 3, sizeof(int32_t), ComparaEnter, 0));
    EXPECT_EQ(nullptr, CercaBinaria(&clau, w, 3, sizeof(int32_t), ComparaEnter));
    clau = 30;
    EXPECT_EQ(2u, CercaBinariaExacta(&clau, w, 3, sizeof(int32_t), ComparaEnter, 0));
    // The pointer is into the caller's array, not to a copy.
    EXPECT_EQ(&w[2], CercaBinariaPunter(&clau, w, 3, sizeof(int32_t), ComparaEnter, 1));
    EXPECT_EQ(&w[2], CercaBinaria(&clau, w, 3, sizeof(int32_t), ComparaEnter));
    EXPECT_EQ(nullptr, CercaBinaria(&clau, w, 0, sizeof(int32_t), ComparaEnter));
    EXPECT_EQ(KX_INDEX_NO_TROBAT, IndexONoTrobat(KX_INDEX_NO_TROBAT));
    EXPECT_EQ(5u, IndexONoTrobat(5));
}

TEST_F(Ordenacio, InsereixOrdenat)
{
    // Before the call all elements but the one at index are in order. nou_index is where that
    // element must end.
    struct Cas
    {
        std::vector<int32_t> abans;
        size_t index;
        std::vector<int32_t> despres;
        size_t nou_index;
    } casos[] = {
        {{1, 3, 5, 2}, 3, {1, 2, 3, 5}, 1},
        {{4, 1, 2, 3}, 0, {1, 2, 3, 4}, 3},
        {{1, 2, 3}, 1, {1, 2, 3}, 1},
        {{2, 3, 1}, 2, {1, 2, 3}, 0},
        {{1, 9, 3, 5}, 1, {1, 3, 5, 9}, 3},
        {{1, 0, 3, 5}, 1, {0, 1, 3, 5}, 0},
        {{1, 4, 3, 5}, 1, {1, 3, 4, 5}, 2},
        {{7}, 0, {7}, 0},
        // Among equal elements it goes after the one the search meets.
        {{1, 2, 2, 2}, 3, {1, 2, 2, 2}, 2},
    };
    for (Cas &c : casos)
    {
        int32_t temporal;
        // In the first case the 2 at index 3 is taken out, 3 and 5 move one place right and the 2
        // lands at index 1. temporal is room for one element, supplied by the caller.
        void *r = InsereixOrdenat(&c.abans[c.index], &temporal, c.abans.data(), c.abans.size(),
                                  sizeof(int32_t), ComparaEnter);
        EXPECT_EQ(c.despres, c.abans);
        // Among equal numbers the array looks the same wherever the element lands, so just the
        // returned pointer tells the place.
        EXPECT_EQ(&c.abans[c.nou_index], r);
    }
}

TEST_F(Ordenacio, EliminaRepetitsInverteixIInterseccio)
{
    std::vector<int32_t> v = {1, 1, 2, 2, 2, 3};
    size_t n = v.size();
    // n is read as the old count and written with the new one, 6 and then 3. What remains in the
    // array after the first n elements is not checked.
    EliminaRepetitsOrdenats(v.data(), &n, sizeof(int32_t), ComparaEnter);
    ASSERT_EQ(3u, n);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), std::vector<int32_t>(v.begin(), v.begin() + 3));
    // The first of each run stays: the texts compare equal without case.
    char textos[][4] = {"ab", "AB", "Ab", "c", "C"};
    n = 5;
    EliminaRepetitsOrdenats(textos, &n, 4, ComparaInsensible);
    ASSERT_EQ(2u, n);
    EXPECT_STREQ("ab", textos[0]);
    EXPECT_STREQ("c", textos[1]);

    int32_t temporal;
    std::vector<int32_t> w = {1, 2, 3, 4, 5};
    InverteixVector(w.data(), sizeof(int32_t), 5, &temporal);
    EXPECT_EQ((std::vector<int32_t>{5, 4, 3, 2, 1}), w);
    // A count of 4 turns round the first four elements and leaves the last 1 in place.
    InverteixVector(w.data(), sizeof(int32_t), 4, &temporal);
    EXPECT_EQ((std::vector<int32_t>{2, 3, 4, 5, 1}), w);

    int32_t a[] = {9, 4, 7, 1, 3};
    int32_t b[] = {3, 8, 9, 2, 1, 10};
    int32_t sortida[5] = {};
    // Both inputs may be unsorted, as the function sorts them first. The output needs room for the
    // shorter one, here 5 elements.
    EXPECT_EQ(3u, InterseccioOrdenant(sortida, sizeof(int32_t), a, 5, b, 6, ComparaEnter));
    EXPECT_EQ((std::vector<int32_t>{1, 3, 9}), std::vector<int32_t>(sortida, sortida + 3));
    EXPECT_EQ((std::vector<int32_t>{1, 3, 4, 7, 9}), std::vector<int32_t>(a, a + 5)) << "sorted in place";
    // It stops once every element of a has been matched.
    int32_t a2[] = {2, 4};
    int32_t b2[] = {2, 4, 4, 4};
    int32_t sortida2[2] = {};
    // The repeated 4s of b2 must not be written again, since sortida2 has just two places.
    EXPECT_EQ(2u, InterseccioOrdenats(sortida2, sizeof(int32_t), a2, 2, b2, 4, ComparaEnter));
    EXPECT_EQ(0u, InterseccioOrdenats(sortida2, sizeof(int32_t), a2, 0, b2, 4, ComparaEnter));
}

TEST_F(Ordenacio, SeleccionaKEssim)
{
    double v[] = {5, 1, 4, 2, 3};
    // k counts from 0, so k = 2 gives the third smallest value.
    EXPECT_EQ(3.0, SeleccionaKEssim(5, v, 2));
    // A k equal to the count, or an empty array, gives 2.9e+301 instead of an element.
    EXPECT_EQ(2.9e+301, SeleccionaKEssim(5, v, 5));
    EXPECT_EQ(2.9e+301, SeleccionaKEssim(0, v, 0));

    std::mt19937 gen(11);
    for (size_t n = 1; n <= 40; n++)
        for (size_t k = 0; k < n; k++)
        {
            // Each k gets a fresh array, because the selection reorders the one it is given.
            std::vector<double> w(n);
            for (double &x : w)
                x = static_cast<double>(gen() % 10); // repeats included
            std::vector<double> ordenat = w;
            std::sort(ordenat.begin(), ordenat.end());
            ASSERT_EQ(ordenat[k], SeleccionaKEssim(n, w.data(), k)) << n << " " << k;
            std::vector<double> w2 = w;
            std::sort(w2.begin(), w2.end());
            std::sort(w.begin(), w.end());
            ASSERT_EQ(w2, w) << "only reordered";
        }

    // NaN values give no meaningful order, but the selection stays inside the array.
    for (size_t n = 3; n < 30; n++)
    {
        std::vector<double> w(n);
        for (size_t i = 0; i < n; i++)
            w[i] = (gen() % 3 == 0) ? NAN : static_cast<double>(gen() % 100);
        for (size_t k = 0; k < n; k++)
        {
            // No result is checked here: a NaN compares false with everything, so the test just
            // requires that each selection ends without leaving its copy.
            std::vector<double> c = w;
            SeleccionaKEssim(n, c.data(), k);
        }
    }
}

TEST_F(Ordenacio, ParellesIRepeticions)
{
    const int32_t v[] = {1, 2, 2, 3, 3, 3, 4};
    EXPECT_EQ(1, TrobaParellaConsecutiva(v, 7, sizeof(int32_t), ComparaEnter));
    // With a count of 2 just the 1 and the first 2 are seen, which differ.
    EXPECT_EQ(0, TrobaParellaConsecutiva(v, 2, sizeof(int32_t), ComparaEnter));
    EXPECT_EQ(0, TrobaParellaConsecutiva(v, 0, sizeof(int32_t), ComparaEnter));

    const void *element = nullptr;
    size_t n = 0;
    EXPECT_EQ(1, TrobaRepeticio(v, 7, sizeof(int32_t), ComparaEnter, nullptr, &element, &n));
    // The pointer is to the second element of the run: the 2s are at 1 and 2, and the 3s found
    // further on start at 3 and give &v[4].
    EXPECT_EQ(&v[2], element);
    EXPECT_EQ(2u, n);
    int32_t clau = 2;
    EXPECT_EQ(1, TrobaRepeticio(v, 7, sizeof(int32_t), ComparaEnter, &clau, &element, &n));
    EXPECT_EQ(&v[4], element) << "the run equal to the key is skipped";
    EXPECT_EQ(3u, n);
    clau = 3;
    EXPECT_EQ(1, TrobaRepeticioSenseMida(v, 7, sizeof(int32_t), ComparaEnter, &clau, &element));
    EXPECT_EQ(&v[2], element);

    const int32_t w[] = {1, 2, 3};
    EXPECT_EQ(0, TrobaRepeticio(w, 3, sizeof(int32_t), ComparaEnter, nullptr, &element, &n));
    // A failed search overwrites the pointer and count left by the earlier ones.
    EXPECT_EQ(nullptr, element);
    EXPECT_EQ(0u, n);
}

// A comparison function promises a sign and not a size, so results are reduced to -1, 0 or 1
// before they are compared.
int Signe(int x)
{
    return (x > 0) - (x < 0);
}

TEST_F(Ordenacio, FuncionsDeComparacioDeTextos)
{
    // Some texts are split into two literals because a hex escape takes in every hex digit after
    // it: "\xC0B" would be read as one escape. In the Inici functions the first text is the
    // prefix, so a longer second text still counts as equal.
    struct Cas
    {
        FUNCIO_COMPARACIO f;
        FUNCIO_COMPARACIO desc;
        const char *a;
        const char *b;
        int signe;
    } casos[] = {
        {ComparaANSI, ComparaANSIDesc, "\xC0", "\xE0", 0}, // À and à equal
        {ComparaANSI, ComparaANSIDesc, "\xE0", "A", -1},   // accented letters before ASCII
        {ComparaANSI, ComparaANSIDesc,
         "\xC0"
         "B",
         "AB", -1},
        {ComparaANSI, ComparaANSIDesc, "abc", "ABCD", -1}, // the shorter first
        {ComparaANSI, ComparaANSIDesc,
         "\xF1"
         "and\xFA",
         "\xD1"
         "AND\xDA",
         0},
        {ComparaANSI, ComparaANSIDesc, "b", "A", 1},
        {ComparaIniciANSI, ComparaIniciANSIDesc, "abc", "ABCD", 0},
        {ComparaIniciANSI, ComparaIniciANSIDesc, "abcd", "ABC", 1},
        {ComparaIniciANSI, ComparaIniciANSIDesc, "\xE9", "E", -1},
        {ComparaOEM, ComparaOEMDesc, "\x85", "\xB7", 0}, // à and À in code page 850
        {ComparaOEM, ComparaOEMDesc, "\x85", "a", -1},
        {ComparaIniciOEM, ComparaIniciOEMDesc, "\x82",
         "\x90"
         "S",
         0},
        {ComparaInici, ComparaIniciDesc, "ab", "abc", 0},
        {ComparaInici, ComparaIniciDesc, "ab", "Abc", 1},
        {ComparaInici, ComparaIniciDesc, "", "x", 0},
        {ComparaIniciInsensible, ComparaIniciInsensibleDesc, "aB", "Abc", 0},
        {ComparaIniciInsensible, ComparaIniciInsensibleDesc, "aBd", "Abc", 1},
        {ComparaInsensible, ComparaInsensibleDesc, "ABC", "abc", 0},
        {ComparaInsensible, ComparaInsensibleDesc, "ab", "abc", -1},
        {ComparaInsensible, ComparaInsensibleDesc, "\xE0", "a", 1}, // the C library's rules: unsigned bytes
        {ComparaCadenes, ComparaCadenesDesc, "B", "a", -1},
        {ComparaCadenes, ComparaCadenesDesc, "a", "a", 0},
    };
    for (const Cas &c : casos)
    {
        EXPECT_EQ(c.signe, Signe(c.f(c.a, c.b))) << "'" << c.a << "' '" << c.b << "'";
        // Descending order must negate the result and not swap the arguments. For the prefix
        // functions these differ: "abcd" against "ABC" gives 1, so -1 here, while "ABC" against
        // "abcd" would give 0.
        EXPECT_EQ(-c.signe, Signe(c.desc(c.a, c.b))) << "desc '" << c.a << "' '" << c.b << "'";
    }

    const char *p1 = "Abc", *p2 = "abd", *p3 = "ABC";
    // These two take the address of a pointer, as when sorting an array of char pointers, while
    // the others take the text itself.
    EXPECT_LT(ComparaPunterCadenes(&p1, &p2), 0);
    EXPECT_GT(ComparaPunterCadenes(&p1, &p3), 0);
    EXPECT_EQ(0, ComparaPunterCadenesInsensible(&p1, &p3));
    EXPECT_LT(ComparaPunterCadenesInsensible(&p3, &p2), 0);

    // Sorting with the C library: accented names first, case ignored.
    char noms[][8] = {"bou", "\xC0rea", "Abella", "\xE0nec", "aixeta"};
    qsort(noms, 5, 8, ComparaANSI);
    EXPECT_STREQ("\xE0nec", noms[0]);
    EXPECT_STREQ("\xC0rea", noms[1]);
    EXPECT_STREQ("Abella", noms[2]);
    EXPECT_STREQ("aixeta", noms[3]);
    EXPECT_STREQ("bou", noms[4]);
}

TEST_F(Ordenacio, LesComparacionsActivesSegueixenElJocTriat)
{
    // Windows-1252 by default: 0x85 is an ellipsis, not a letter.
    EXPECT_NE(0, ComparaActiu("\x85", "\xB7"));
    // The active comparisons look up their upper-case function in this global table, so the change
    // takes effect on the next call.
    TaulaFuncionsJocCaracters[FUNC_JC_MAJUSCULA].caracter = MajusculaOEM;
    EXPECT_EQ(0, ComparaActiu("\x85", "\xB7"));
    EXPECT_EQ(0, ComparaIniciActiu("\x85", "\xB7XYZ"));
    EXPECT_EQ(0, ComparaActiuDesc("\x85", "\xB7"));
    EXPECT_EQ(0, ComparaIniciActiuDesc("\x85", "\xB7"));
    EXPECT_LT(ComparaActiu("\x85", "A"), 0);
    EXPECT_GT(ComparaActiuDesc("\x85", "A"), 0);
    // Restores the table, which is shared by the whole program, so that later tests find the
    // default character set.
    ReiniciaTaulesJocCaracters();
}

TEST_F(Ordenacio, ComparacionsNumeriques)
{
    double nan = NAN, u = 1.0, d = 2.0;
    EXPECT_EQ(-1, ComparaDouble(&u, &d));
    EXPECT_EQ(1, ComparaDouble(&d, &u));
    EXPECT_EQ(0, ComparaDouble(&u, &u));
    EXPECT_EQ(-1, ComparaDouble(&nan, &u)) << "unordered counts as smaller";
    // Either order of the arguments gives -1, so where a NaN ends up in a sorted array cannot be
    // relied on.
    EXPECT_EQ(-1, ComparaDouble(&u, &nan));
    EXPECT_EQ(1, ComparaDoubleDesc(&nan, &u)) << "and as greater in descending order";
    EXPECT_EQ(1, ComparaDoubleDesc(&u, &d));

    // As text "10" would come before "9"; here the values are compared.
    EXPECT_GT(ComparaTextNumeric("10", "9"), 0);
    EXPECT_LT(ComparaTextNumeric("-1e3", "0.5"), 0);
    EXPECT_EQ(0, ComparaTextNumeric("1.50", "1.5"));
    EXPECT_GT(ComparaTextNumeric("abc", "1e300"), 0) << "unreadable text last";
    EXPECT_EQ(0, ComparaTextNumeric("abc", "?"));
    char textos[][8] = {"100", "x", "9", "-2", "10.5"};
    qsort(textos, 5, 8, ComparaTextNumeric);
    EXPECT_STREQ("-2", textos[0]);
    EXPECT_STREQ("9", textos[1]);
    EXPECT_STREQ("10.5", textos[2]);
    EXPECT_STREQ("100", textos[3]);
    EXPECT_STREQ("x", textos[4]);

    int32_t e1 = -5, e2 = 3;
    EXPECT_EQ(-1, ComparaEnter(&e1, &e2));
    EXPECT_EQ(1, ComparaEnterSenseSigne(&e1, &e2)) << "0xFFFFFFFB as unsigned";
    EXPECT_EQ(0, ComparaEnterSenseSigne(&e2, &e2));
    int32_t minim = INT32_MIN, maxim = INT32_MAX;
    // The result cannot come from a subtraction: the difference of these limits does not fit in 32
    // bits and would wrap to 1, the wrong sign.
    EXPECT_EQ(-1, ComparaEnter(&minim, &maxim));
}
} // namespace
