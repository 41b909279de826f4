/*
 * Searches, edits and compares vectors of fixed-size elements whose type is known only to the
 * comparison function passed in. The hinted searches share one galloping template that narrows the
 * range and leaves the rest to a bisection; exact, pointer and counting searches are layers over
 * it. The functions that insert, remove repeats or intersect rely on a vector sorted by the same
 * comparison function they are given. The second half holds such functions, for texts, numbers and
 * pointers to texts, many with a descending twin that negates the result. No results are kept
 * between calls.
 */
#include "general/sorting.h"

#include "general/charsets.h"
#include "general/memory_blocks.h"
#include "general/message_hooks.h"
#include "general/number_texts.h"
#include "win32/global_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Offsets are counted in bytes, so mida must be the full distance from one element to the next.
inline const char *Element(const void *base, size_t i, size_t mida)
{
    return static_cast<const char *>(base) + i * mida;
}

inline char *ElementMod(void *base, size_t i, size_t mida)
{
    return static_cast<char *>(base) + i * mida;
}

// Hands the search the element at an index; the field search compares a copy of a field instead.
struct AccesDirecte
{
    const void *base;
    size_t mida;
    const void *operator()(size_t i) const { return Element(base, i, mida); }
};

// Each call overwrites the same copy, so the pointer returned is valid only until the next element
// is asked for. The buffer needs longitud + 1 bytes.
struct AccesCamp
{
    const void *base;
    size_t mida;
    size_t longitud;
    size_t desplacament;
    char *copia;
    const void *operator()(size_t i) const
    {
        memcpy(copia, Element(base, i, mida) + desplacament, longitud);
        copia[longitud] = '\0';
        return copia;
    }
};

// Positions count from 1 (position p holds element p - 1); lo < hi with element lo - 1 <= key <
// element hi - 1, position 0 standing below every key and position n + 1 above.
template <class Acces>
size_t Biseca(const void *clau, const Acces &element, FUNCIO_COMPARACIO cmp, size_t lo, size_t hi)
{
    // With 10, 20, 30, 40, 50 and the key 35, lo = 0 and hi = 6 look at 30 (lo = 3) and then 40
    // (hi = 4); the result is index 2, the last element before the key. An equal element ends the
    // search at once, whichever of its run it is.
    while (hi - lo > 1)
    {
        size_t mig = lo + (hi - lo) / 2;
        int c = cmp(clau, element(mig - 1));
        if (c == 0) return mig - 1;
        if (c < 0)
            hi = mig;
        else
            lo = mig;
    }
    return lo - 1; // 0 - 1 is KX_INDEX_NO_TROBAT
}

// Pays off when the answer lies near the hint, since the range grows from there by doubling steps.
// A wrong hint costs comparisons but does not change whether a key is found; among equal elements
// it can change which one.
template <class Acces>
size_t CercaGalopant(const void *clau, size_t n, FUNCIO_COMPARACIO cmp, size_t pista, const Acces &element)
{
    if (n == 0) return KX_INDEX_NO_TROBAT;
    if (pista == KX_INDEX_NO_TROBAT || pista >= n) return Biseca(clau, element, cmp, 0, n + 1);

    size_t lo, hi;
    if (cmp(clau, element(pista)) < 0)
    {
        if (pista == 0) return KX_INDEX_NO_TROBAT;
        // Downwards: widen the step until an element not after the key is passed.
        hi = pista + 1;
        // From hint 10 the elements compared are 9, 7 and 3, after which lo drops to 0 and needs
        // no comparison.
        lo = pista;
        size_t pas = 1;
        while (lo > 0 && cmp(clau, element(lo - 1)) < 0)
        {
            hi = lo;
            pas *= 2;
            lo = pas >= hi ? 0 : hi - pas;
        }
    }
    else
    {
        if (pista == n - 1) return pista;
        // Upwards, the same way.
        lo = pista + 1;
        hi = pista + 2;
        size_t pas = 1;
        while (hi <= n && cmp(clau, element(hi - 1)) >= 0)
        {
            lo = hi;
            pas *= 2;
            hi = lo + pas;
        }
        // The last step may jump past the end; n + 1 is the highest position Biseca accepts,
        // standing above every key.
        if (hi > n) hi = n + 1;
    }
    return Biseca(clau, element, cmp, lo, hi);
}

// Takes one element out and puts it back at index a, shifting those between by one place: from 4
// to 1, elements 1 to 3 move to 2 to 4. The shifted ranges overlap, hence memmove. temporal needs
// room for one element.
void MouElement(void *base, size_t mida, size_t de, size_t a, void *temporal)
{
    if (de == a) return;
    memcpy(temporal, ElementMod(base, de, mida), mida);
    if (a < de)
        memmove(ElementMod(base, a + 1, mida), ElementMod(base, a, mida), (de - a) * mida);
    else
        memmove(ElementMod(base, de, mida), ElementMod(base, de + 1, mida), (a - de) * mida);
    memcpy(ElementMod(base, a, mida), temporal, mida);
}

// Makes bytes from 0x80 up negative whatever the sign of plain char, so they sort before the ASCII
// characters.
inline int SignatCaracter(char c)
{
    return static_cast<signed char>(c);
}

// Folds only A to Z; accented letters are left as they are.
inline char MinusculaC(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-folded comparison with signed bytes. `inici`: only over the first text's length.
int ComparaPlegat(const char *a, const char *b, char (*majuscula)(char), bool inici)
{
    size_t i = 0;
    for (; a[i] != '\0'; i++)
    {
        if (b[i] == '\0') return 1; // a longer text sorts after its beginning
        int ca = SignatCaracter(majuscula(a[i]));
        int cb = SignatCaracter(majuscula(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // "ab" against "abc" gives 0 when only the beginning counts and -1 otherwise.
    if (inici || b[i] == '\0') return 0;
    return -1;
}

// Looks the function up in the table at each call, so the comparison follows whatever the table
// holds at that moment.
char MajusculaActiva(char c)
{
    return TaulaFuncionsJocCaracters[FUNC_JC_MAJUSCULA].caracter(c);
}

// A text without a readable number gives the absent value, so it still takes a place in the order
// instead of stopping the comparison.
double LlegeixTextNumeric(const char *text)
{
    double valor;
    if (sscanf(CompletaXifresSignificatives(text), "%lf", &valor) != 1) return KX_VALOR_NUMERIC_ABSENT;
    return valor;
}
} // namespace

// Returns the difference of the first unequal bytes, so only its sign has a meaning. Bytes count
// as unsigned here: those from 0x80 up sort after ASCII, the reverse of ComparaPlegat. The
// comparison ends at a common NUL, so a limit of SIZE_MAX means whole texts.
int ComparaInsensibleN(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; i++)
    {
        int ca = static_cast<unsigned char>(MinusculaC(a[i]));
        int cb = static_cast<unsigned char>(MinusculaC(b[i]));
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
    return 0;
}

// Works on the half-open range from lo to hi and finds equal elements only; an empty vector gives
// null. With repeated elements any of them may be returned.
void *CercaBinaria(const void *clau, const void *base, size_t n, size_t mida, FUNCIO_COMPARACIO cmp)
{
    size_t lo = 0, hi = n;
    while (lo < hi)
    {
        size_t mig = lo + (hi - lo) / 2;
        int c = cmp(clau, Element(base, mig, mida));
        if (c == 0) return const_cast<char *>(Element(base, mig, mida));
        if (c < 0)
            hi = mig;
        else
            lo = mig + 1;
    }
    return nullptr;
}

// Gives the index of an equal element, else of the last one before the key. KX_INDEX_NO_TROBAT
// means that the key comes before everything or that the vector is empty.
size_t CercaPosicioOrdenada(const void *clau, const void *base, size_t n, size_t mida, FUNCIO_COMPARACIO cmp)
{
    if (n == 0) return KX_INDEX_NO_TROBAT;
    return Biseca(clau, AccesDirecte{base, mida}, cmp, 0, n + 1);
}

size_t CercaBinariaDesDePista(const void *clau, const void *base, size_t n, size_t mida,
                              FUNCIO_COMPARACIO cmp, size_t pista)
{
    return CercaGalopant(clau, n, cmp, pista, AccesDirecte{base, mida});
}

size_t CercaBinariaCampDesDePista(const void *clau, const void *base, size_t n, size_t mida_registre,
                                  size_t longitud_camp, size_t desplacament_camp, FUNCIO_COMPARACIO cmp,
                                  size_t pista)
{
    // Returns before the allocation, so an empty vector can never cause an out-of-memory report.
    if (n == 0) return KX_INDEX_NO_TROBAT;
    // The field need not end in a NUL inside its record, so it is compared through a terminated
    // copy. A failed allocation is reported and then looks like "not found" to the caller.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, longitud_camp + 1);
    char *copia = h ? static_cast<char *>(GlobalLock(h)) : nullptr;
    if (!copia)
    {
        if (h) GlobalFree(h);
        InformaSenseMemoria();
        return KX_INDEX_NO_TROBAT;
    }
    size_t r = CercaGalopant(clau, n, cmp, pista,
                             AccesCamp{base, mida_registre, longitud_camp, desplacament_camp, copia});
    AlliberaGlobal(copia);
    return r;
}

size_t CercaBinariaExacta(const void *clau, const void *base, size_t n, size_t mida, FUNCIO_COMPARACIO cmp,
                          size_t pista)
{
    size_t i = CercaBinariaDesDePista(clau, base, n, mida, cmp, pista);
    // The galloping search may stop at a smaller neighbour, so one more comparison settles whether
    // the element is equal.
    if (i == KX_INDEX_NO_TROBAT || cmp(clau, Element(base, i, mida)) != 0) return KX_INDEX_NO_TROBAT;
    return i;
}

void *CercaBinariaPunter(const void *clau, const void *base, size_t n, size_t mida, FUNCIO_COMPARACIO cmp,
                         size_t pista)
{
    size_t i = CercaBinariaExacta(clau, base, n, mida, cmp, pista);
    return i == KX_INDEX_NO_TROBAT ? nullptr : const_cast<char *>(Element(base, i, mida));
}

// Widens the hit to its whole run of equal elements, one comparison per step, so long runs cost
// linear time. A hit at 5 with 4 to 6 equal returns 4 and the count 3.
size_t CercaBinariaIguals(const void *clau, const void *base, size_t n, size_t mida, FUNCIO_COMPARACIO cmp,
                          size_t pista, size_t *n_iguals)
{
    size_t i = CercaBinariaExacta(clau, base, n, mida, cmp, pista);
    if (i == KX_INDEX_NO_TROBAT)
    {
        if (n_iguals) *n_iguals = 0;
        return KX_INDEX_NO_TROBAT;
    }
    size_t primer = i, darrer = i;
    while (primer > 0 && cmp(clau, Element(base, primer - 1, mida)) == 0)
        primer--;
    while (darrer + 1 < n && cmp(clau, Element(base, darrer + 1, mida)) == 0)
        darrer++;
    if (n_iguals) *n_iguals = darrer - primer + 1;
    return primer;
}

size_t IndexONoTrobat(size_t index)
{
    return index;
}

// Expects a vector in order except for this one element, which must lie inside it, and returns the
// element's new address. temporal holds one element during the move.
void *InsereixOrdenat(void *element, void *temporal, void *base, size_t n, size_t mida, FUNCIO_COMPARACIO cmp)
{
    size_t i = static_cast<size_t>(static_cast<char *>(element) - static_cast<char *>(base)) / mida;
    if (i > 0)
    {
        // Searches only the part before the element. In {1, 5, 9, 3} the 3 finds 1 at p = 0 and
        // moves to index 1, giving {1, 3, 5, 9}. If p is already the neighbour on the left,
        // nothing has to move that way.
        size_t p = CercaPosicioOrdenada(element, base, i, mida, cmp);
        if (p == KX_INDEX_NO_TROBAT)
        {
            MouElement(base, mida, i, 0, temporal);
            return base;
        }
        if (p != i - 1)
        {
            MouElement(base, mida, i, p + 1, temporal);
            return ElementMod(base, p + 1, mida);
        }
    }
    // Not smaller than everything before it: it may still belong further right.
    if (i + 1 >= n) return element;
    // q counts from i + 1. In {7, 2, 5, 9} the 7 finds 5 at q = 1, which is index 2 of the vector;
    // taking the 7 out shifts 2 and 5 down, so that index is free for it.
    size_t q = CercaPosicioOrdenada(element, ElementMod(base, i + 1, mida), n - i - 1, mida, cmp);
    if (q == KX_INDEX_NO_TROBAT) return element;
    MouElement(base, mida, i, i + q + 1, temporal);
    return ElementMod(base, i + q + 1, mida);
}

// Keeps the first element of each run and closes the gaps: {1, 1, 2, 2, 3} becomes {1, 2, 3} and
// *n becomes 3. The bytes beyond the new count are left as they are.
void EliminaRepetitsOrdenats(void *base, size_t *n, size_t mida, FUNCIO_COMPARACIO cmp)
{
    if (*n < 2) return;
    size_t guardats = 1;
    for (size_t i = 1; i < *n; i++)
    {
        // Compared with the last element kept, not with the previous one, whose place may already
        // have been overwritten.
        if (cmp(Element(base, i, mida), Element(base, guardats - 1, mida)) == 0) continue;
        if (i != guardats) memmove(ElementMod(base, guardats, mida), Element(base, i, mida), mida);
        guardats++;
    }
    *n = guardats;
}

// Swaps from both ends inwards through temporal, which needs room for one element; the middle one
// of an odd number stays put.
void InverteixVector(void *base, size_t mida, size_t n, void *temporal)
{
    if (n < 2) return;
    for (size_t i = 0, j = n - 1; i < j; i++, j--)
    {
        memcpy(temporal, ElementMod(base, i, mida), mida);
        memcpy(ElementMod(base, i, mida), ElementMod(base, j, mida), mida);
        memcpy(ElementMod(base, j, mida), temporal, mida);
    }
}

// Sorts both input vectors in place, so their former order is lost to the caller.
size_t InterseccioOrdenant(void *sortida, size_t mida, void *a, size_t n_a, void *b, size_t n_b,
                           FUNCIO_COMPARACIO cmp)
{
    if (n_a > 1) qsort(a, n_a, mida, cmp);
    if (n_b > 1) qsort(b, n_b, mida, cmp);
    return InterseccioOrdenats(sortida, mida, a, n_a, b, n_b, cmp);
}

size_t InterseccioOrdenats(void *sortida, size_t mida, const void *a, size_t n_a, const void *b, size_t n_b,
                           FUNCIO_COMPARACIO cmp)
{
    // Elements are copied from a, in the order of b. sortida needs room for the smaller of n_a and
    // n_b elements, since the loop ends at either limit.
    size_t trobats = 0;
    for (size_t j = 0; j < n_b && trobats < n_a; j++)
    {
        // With distinct sorted elements, each match found used up one index of a, so the next lies
        // at index trobats or later. That makes the count a good starting hint; it affects speed
        // only.
        const void *p = CercaBinariaPunter(Element(b, j, mida), a, n_a, mida, cmp, std::min(trobats, j));
        if (p) memcpy(ElementMod(sortida, trobats++, mida), p, mida);
    }
    return trobats;
}

// Returns the value that would stand at index k (from 0) if v were sorted, and leaves v reordered.
// An index outside the vector, including any index into an empty one, gives the absent value.
double SeleccionaKEssim(size_t n, double *v, size_t k)
{
    if (k >= n) return KX_VALOR_NUMERIC_ABSENT;
    // Quickselect with a median-of-three pivot; the median leaves sentinels at both ends of the
    // part, and the scans are also bounded by it so that NaN cannot lead them astray.
    ptrdiff_t l = 0, r = static_cast<ptrdiff_t>(n) - 1, kk = static_cast<ptrdiff_t>(k);
    while (r > l + 1)
    {
        ptrdiff_t mig = (l + r) / 2;
        // The middle value becomes the pivot candidate at l + 1, which keeps already sorted input
        // from splitting badly. The three exchanges below leave v[l] <= v[l + 1] <= v[r].
        std::swap(v[mig], v[l + 1]);
        if (v[l] > v[r]) std::swap(v[l], v[r]);
        if (v[l + 1] > v[r]) std::swap(v[l + 1], v[r]);
        if (v[l] > v[l + 1]) std::swap(v[l], v[l + 1]);
        ptrdiff_t i = l + 1, j = r;
        double a = v[l + 1];
        for (;;)
        {
            do
                i++;
            while (i < r && v[i] < a);
            do
                j--;
            while (j > l && v[j] > a);
            if (j < i) break;
            std::swap(v[i], v[j]);
        }
        // j has stopped at the last element not above the pivot, so this exchange puts the pivot
        // in its final place.
        v[l + 1] = v[j];
        v[j] = a;
        // Keeps the side that contains kk. If j is kk itself, both ends move past each other and
        // the loop stops: {5, 1, 4} with k = 1 becomes {1, 4, 5} in one pass and gives 4.
        if (j >= kk) r = j - 1;
        if (j <= kk) l = i;
    }
    // A part of two elements is too short for the median step and is simply put in order.
    if (r == l + 1 && v[r] < v[l]) std::swap(v[l], v[r]);
    return v[k];
}

// Compares neighbours only, so the vector must be sorted for every repetition to be noticed.
int TrobaParellaConsecutiva(const void *base, size_t n, size_t mida, FUNCIO_COMPARACIO cmp)
{
    for (size_t i = 1; i < n; i++)
        if (cmp(Element(base, i, mida), Element(base, i - 1, mida)) == 0) return 1;
    return 0;
}

int TrobaRepeticio(const void *base, size_t n, size_t mida, FUNCIO_COMPARACIO cmp, const void *clau,
                   const void **element, size_t *n_repetits)
{
    for (size_t i = 1; i < n; i++)
    {
        const void *e = Element(base, i, mida);
        // Finds the first equal pair of neighbours, and *element points to the second of the two.
        // Pairs equal to clau are passed over.
        if (cmp(e, Element(base, i - 1, mida)) != 0) continue;
        if (clau && cmp(e, clau) == 0) continue;
        if (element) *element = e;
        if (n_repetits)
        {
            // Counts the whole run, starting with the element before i: in {3, 5, 5, 5, 7} the
            // pair is found at i = 2, j stops at 4, and the count is 3.
            size_t j = i + 1;
            while (j < n && cmp(Element(base, j, mida), Element(base, j - 1, mida)) == 0)
                j++;
            *n_repetits = j - i + 1;
        }
        return 1;
    }
    if (element) *element = nullptr;
    if (n_repetits) *n_repetits = 0;
    return 0;
}

int TrobaRepeticioSenseMida(const void *base, size_t n, size_t mida, FUNCIO_COMPARACIO cmp, const void *clau,
                            const void **element)
{
    return TrobaRepeticio(base, n, mida, cmp, clau, element, nullptr);
}

// Only the length of the first text counts, so the order of the arguments matters: "ab" against
// "abc" gives 0, "abc" against "ab" does not. As a search function it takes the beginning as the
// key, and an empty key matches every text.
int ComparaInici(const void *a, const void *b)
{
    const char *ta = static_cast<const char *>(a);
    return strncmp(ta, static_cast<const char *>(b), strlen(ta));
}

int ComparaIniciDesc(const void *a, const void *b)
{
    return -ComparaInici(a, b);
}

int ComparaIniciInsensible(const void *a, const void *b)
{
    const char *ta = static_cast<const char *>(a);
    return ComparaInsensibleN(ta, static_cast<const char *>(b), strlen(ta));
}

int ComparaIniciInsensibleDesc(const void *a, const void *b)
{
    return -ComparaIniciInsensible(a, b);
}

int ComparaIniciANSI(const void *a, const void *b)
{
    return ComparaPlegat(static_cast<const char *>(a), static_cast<const char *>(b), MajusculaANSI, true);
}

int ComparaIniciANSIDesc(const void *a, const void *b)
{
    return -ComparaIniciANSI(a, b);
}

int ComparaIniciOEM(const void *a, const void *b)
{
    return ComparaPlegat(static_cast<const char *>(a), static_cast<const char *>(b), MajusculaOEM, true);
}

int ComparaIniciOEMDesc(const void *a, const void *b)
{
    return -ComparaIniciOEM(a, b);
}

int ComparaIniciActiu(const void *a, const void *b)
{
    return ComparaPlegat(static_cast<const char *>(a), static_cast<const char *>(b), MajusculaActiva, true);
}

int ComparaIniciActiuDesc(const void *a, const void *b)
{
    return -ComparaIniciActiu(a, b);
}

int ComparaInsensible(const void *a, const void *b)
{
    return ComparaInsensibleN(static_cast<const char *>(a), static_cast<const char *>(b), SIZE_MAX);
}

int ComparaInsensibleDesc(const void *a, const void *b)
{
    return -ComparaInsensible(a, b);
}

int ComparaANSI(const void *a, const void *b)
{
    return ComparaPlegat(static_cast<const char *>(a), static_cast<const char *>(b), MajusculaANSI, false);
}

int ComparaANSIDesc(const void *a, const void *b)
{
    return -ComparaANSI(a, b);
}

int ComparaOEM(const void *a, const void *b)
{
    return ComparaPlegat(static_cast<const char *>(a), static_cast<const char *>(b), MajusculaOEM, false);
}

int ComparaOEMDesc(const void *a, const void *b)
{
    return -ComparaOEM(a, b);
}

// The order depends on the character set active at the time, so a vector sorted under one set may
// not be in order under another.
int ComparaActiu(const void *a, const void *b)
{
    return ComparaPlegat(static_cast<const char *>(a), static_cast<const char *>(b), MajusculaActiva, false);
}

int ComparaActiuDesc(const void *a, const void *b)
{
    return -ComparaActiu(a, b);
}

int ComparaCadenes(const void *a, const void *b)
{
    // Byte by byte as unsigned values, answering exactly -1, 0 or 1.
    const unsigned char *x = static_cast<const unsigned char *>(a);
    const unsigned char *y = static_cast<const unsigned char *>(b);
    while (*x && *x == *y)
    {
        x++;
        y++;
    }
    if (*x == *y) return 0;
    return *x < *y ? -1 : 1;
}

int ComparaCadenesDesc(const void *a, const void *b)
{
    return -ComparaCadenes(a, b);
}

// The elements are pointers to texts, so a search key must also be passed as the address of a
// pointer, not as the text itself.
int ComparaPunterCadenes(const void *a, const void *b)
{
    return strcmp(*static_cast<char *const *>(a), *static_cast<char *const *>(b));
}

int ComparaPunterCadenesInsensible(const void *a, const void *b)
{
    return ComparaInsensibleN(*static_cast<char *const *>(a), *static_cast<char *const *>(b), SIZE_MAX);
}

// Gives a consistent order for all values other than NaN.
int ComparaDouble(const void *a, const void *b)
{
    double x = *static_cast<const double *>(a), y = *static_cast<const double *>(b);
    if (x > y) return 1;
    if (x == y) return 0;
    return -1;
}

int ComparaDoubleDesc(const void *a, const void *b)
{
    return -ComparaDouble(a, b);
}

// Orders by the number read, not by characters: "9" comes before "10". Both texts are parsed again
// at each comparison, which adds up when sorting long vectors.
int ComparaTextNumeric(const void *a, const void *b)
{
    double x = LlegeixTextNumeric(static_cast<const char *>(a));
    double y = LlegeixTextNumeric(static_cast<const char *>(b));
    return ComparaDouble(&x, &y);
}

int ComparaEnter(const void *a, const void *b)
{
    int32_t x = *static_cast<const int32_t *>(a), y = *static_cast<const int32_t *>(b);
    // Compared instead of subtracted, because a difference such as -2000000000 - 2000000000 does
    // not fit in 32 bits.
    return x < y ? -1 : (x > y ? 1 : 0);
}

// 0xFFFFFFFF sorts last here, whereas ComparaEnter reads the same bits as -1 and puts it before 0.
int ComparaEnterSenseSigne(const void *a, const void *b)
{
    uint32_t x = *static_cast<const uint32_t *>(a), y = *static_cast<const uint32_t *>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}
