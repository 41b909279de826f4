/*
 * Trims, searches, splits, quotes, escapes and lays out NUL-terminated texts byte by byte, with no
 * state kept between calls. Several routines come in layers, where a simple form measures the text
 * or picks a character or comparison and hands over to a more general one. Routines that lengthen
 * a text in place move its tail first or write from the end backwards, so that no byte is lost
 * before it is read; those that shorten it let a write pointer trail the read pointer. Where an
 * allocation fails, InformaSenseMemoria is called before the failure is returned.
 */
#include "general/strings.h"

#include "general/charsets.h"
#include "general/memory_blocks.h"
#include "general/message_hooks.h"
#include "general/sorting.h"
#include "messages/general.h"
#include "win32/global_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

bool DuplicaText(char **desti, const char *font)
{
    *desti = nullptr;
    if (!font) return true;
    *desti = strdup(font);
    if (!*desti)
    {
        InformaSenseMemoria();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- blanks and trimming

bool EsBlanc(char c)
{
    return c == ' ' || c == '\t';
}

// A null or empty text counts as blank, which lets TreuMarcaMenu use this one test for null, empty
// and blank input.
bool EsCadenaEnBlanc(const char *text)
{
    if (!text) return true;
    for (; *text; text++)
        if (!EsBlanc(*text)) return false;
    return true;
}

// True for a null or empty text as well, so a caller that needs at least one digit has to check
// for that separately. Signs and blanks make it false.
bool EsCadenaDigits(const char *text)
{
    if (!text) return true;
    for (; *text; text++)
        if (*text < '0' || *text > '9') return false;
    return true;
}

// The right end goes first, so the move to the left has fewer bytes to copy. Null passes through
// both calls.
char *TreuBlancsExtrems(char *text)
{
    return TreuBlancsEsquerra(TreuBlancsDreta(text));
}

char *TreuBlancsEsquerra(char *text)
{
    if (!text) return text;
    size_t k = 0;
    // The NUL is not a blank, so the loop stops by itself at the end of an all-blank text, which
    // then becomes empty.
    while (EsBlanc(text[k]))
        k++;
    if (k) memmove(text, text + k, strlen(text + k) + 1);
    return text;
}

// Looks at no more than `n` bytes, so the text may lack a NUL within them. When blanks are
// removed, whatever lay beyond `n` is dropped: "  abcd" with n = 4 gives "ab". With no leading
// blank nothing is written and the text keeps its full length.
char *TreuBlancsEsquerraN(char *text, size_t n)
{
    if (!text) return text;
    size_t m = strnlen(text, n);
    size_t k = 0;
    while (k < m && EsBlanc(text[k]))
        k++;
    if (k)
    {
        memmove(text, text + k, m - k);
        text[m - k] = '\0';
    }
    return text;
}

char *TreuBlancsDreta(char *text)
{
    if (!text) return text;
    return TreuBlancsDretaN(text, strlen(text));
}

// Writes a NUL at the resulting length even when no blank was found, so it also cuts the text at
// `longitud`, and the byte at that index must be writable. "abc  xy" with 5 gives "abc".
char *TreuBlancsDretaN(char *text, size_t longitud)
{
    if (!text) return text;
    while (longitud > 0 && EsBlanc(text[longitud - 1]))
        longitud--;
    text[longitud] = '\0';
    return text;
}

bool ComencaOAcabaEnBlanc(const char *text)
{
    if (!text || !*text) return false;
    if (EsBlanc(text[0])) return true;
    size_t n = strlen(text);
    // A text of one character was already decided by the test of text[0], so the last character
    // matters from two on.
    return n >= 2 && EsBlanc(text[n - 1]);
}

// Counts the changes from blank to non-blank, so runs of blanks and blanks at the ends add
// nothing: " a  bc " gives 2.
int ComptaParaules(const char *text)
{
    if (!text) return 0;
    int n = 0;
    bool dins = false;
    for (; *text; text++)
    {
        if (EsBlanc(*text))
            dins = false;
        else if (!dins)
        {
            dins = true;
            n++;
        }
    }
    return n;
}

// Trailing blanks go first, otherwise the backward search would stop at once and remove no word.
// "one two " becomes "one two", is cut to "one " and trimmed to "one". A single word leaves an
// empty text.
char *TreuDarreraParaula(char *text)
{
    if (!text) return text;
    TreuBlancsDreta(text);
    size_t n = strlen(text);
    while (n > 0 && !EsBlanc(text[n - 1]))
        n--;
    text[n] = '\0';
    return TreuBlancsDreta(text);
}

// A single pass after the tabs have become spaces: a space is skipped when the last byte written
// is also a space. A run at the start or end of the text therefore leaves one space there, so "  a
// b" gives " a b".
char *NormalitzaBlancs(char *text)
{
    if (!text) return text;
    CanviaCaracter(text, '\t', ' ');
    // Halving runs of spaces until nothing changes leaves single spaces.
    char *e = text;
    for (const char *l = text; *l; l++)
        if (!(*l == ' ' && e > text && e[-1] == ' ')) *e++ = *l;
    *e = '\0';
    return text;
}

// ---------------------------------------------------------------- line ends

bool TreuSaltsLiniaFinals(char *text)
{
    if (!text) return false;
    return TreuSaltsLiniaFinalsN(text, strlen(text));
}

// Removes trailing CR and LF characters in whatever order and number they come. True means that
// something was removed; when nothing was, the buffer is not written at all.
bool TreuSaltsLiniaFinalsN(char *text, size_t longitud)
{
    if (!text || longitud == 0) return false;
    size_t n = longitud;
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n'))
        n--;
    if (n == longitud) return false;
    text[n] = '\0';
    return true;
}

// The buffer needs the old length plus one byte for each LF plus the NUL: "a\nb" has 3 characters
// and one LF, so 5 bytes, which is also the value returned. Null gives -1. An LF that already
// follows a CR gets another CR, so the input should hold bare LFs.
int ConverteixLFaCRLF(char *text)
{
    if (!text) return -1;
    size_t n = strlen(text);
    size_t lf = (size_t)ComptaCaracter(text, '\n');
    size_t nou = n + lf;
    // From the end backwards, so that nothing is overwritten before it is moved.
    text[nou] = '\0';
    for (size_t l = n, e = nou; l > 0;)
    {
        char c = text[--l];
        text[--e] = c;
        if (c == '\n') text[--e] = '\r';
    }
    return (int)(nou + 1);
}

char *ConverteixCRLFaLF(char *text)
{
    if (!text) return text;
    char *e = text;
    // Looking at l[1] stays within the text because l[0] is not the NUL there. A CR without an LF
    // after it is kept.
    for (const char *l = text; *l; l++)
        if (!(l[0] == '\r' && l[1] == '\n')) *e++ = *l;
    *e = '\0';
    return text;
}

// The line table is a locked global block that the caller releases; it grows by whole steps.
#define LINIES_PER_BLOC 65536

// Hands out the locked pointer instead of the handle. If the lock fails the block is freed here,
// since the caller would have nothing to free it by.
static char **AssignaTaulaLinies(size_t n)
{
    HGLOBAL bloc = GlobalAlloc(GMEM_MOVEABLE, n * sizeof(char *));
    if (!bloc) return nullptr;
    char **taula = (char **)GlobalLock(bloc);
    if (!taula) GlobalFree(bloc);
    return taula;
}

// The caller still releases the old table when this returns null, so it counts on a failed growth
// leaving that block valid.
static char **CreixTaulaLinies(char **taula, size_t n)
{
    return (char **)ReassignaGlobal(taula, n * sizeof(char *), GMEM_MOVEABLE);
}

// CR LF, a lone CR and a lone LF each end one line. "a\r\nbc" gives 2 lines, a longest length of 2
// and table entries at offsets 0, 3 and 5. The text itself is not changed, so each entry runs on
// through its line end. A result of 0 means a null or empty text or no memory; with `linies`
// given, an empty text still yields a table, while the other two leave it null.
int DivideixTextEnLinies(char *text, char ***linies, int *mes_llarga)
{
    if (mes_llarga) *mes_llarga = 0;
    if (linies) *linies = nullptr;
    if (!text) return 0;
    char **taula = nullptr;
    size_t capacitat = 0;
    if (linies)
    {
        taula = AssignaTaulaLinies(LINIES_PER_BLOC);
        if (!taula)
        {
            InformaSenseMemoria();
            return 0;
        }
        capacitat = LINIES_PER_BLOC;
        taula[0] = text;
    }
    int n = 0, llarga = 0;
    char *inici = text;
    char *p = text;
    // Stores the start of the next line; false when the table cannot grow.
    auto Anota = [&](char *seguent) -> bool
    {
        // `p` stands on the line end at this point, so the length excludes it. This has to come
        // before `inici` moves on.
        int llargada = (int)(p - inici);
        if (llargada > llarga) llarga = llargada;
        n++;
        if (taula)
        {
            // `n` has already been raised and is the index about to be written, so the table must
            // hold n + 1 entries. The line that makes n = 65536 is the first to need a second
            // step.
            if ((size_t)n >= capacitat)
            {
                char **nova = CreixTaulaLinies(taula, capacitat + LINIES_PER_BLOC);
                if (!nova) return false;
                taula = nova;
                capacitat += LINIES_PER_BLOC;
            }
            taula[n] = seguent;
        }
        inici = seguent;
        return true;
    };
    while (*p)
    {
        char *seguent = nullptr;
        if (*p == '\r')
            seguent = p[1] == '\n' ? p + 2 : p + 1;
        else if (*p == '\n')
            seguent = p + 1;
        if (!seguent)
        {
            p++;
            continue;
        }
        if (!Anota(seguent))
        {
            // Anota replaces `taula` only after a successful growth, so this still is the valid
            // old block.
            AlliberaGlobal(taula);
            InformaSenseMemoria();
            if (mes_llarga) *mes_llarga = 0;
            return 0;
        }
        p = seguent;
    }
    // A last line without a line end is counted here. A text that ends in a line end has p equal
    // to `inici`, so no empty line is added.
    if (p > inici && !Anota(p))
    {
        AlliberaGlobal(taula);
        InformaSenseMemoria();
        if (mes_llarga) *mes_llarga = 0;
        return 0;
    }
    if (mes_llarga) *mes_llarga = llarga;
    if (linies) *linies = taula;
    return n;
}

// ---------------------------------------------------------------- characters and substrings

char *CanviaCaracter(char *text, char vell, char nou)
{
    if (!text) return text;
    // The length is taken before the loop, so replacing with a NUL character still reaches every
    // occurrence instead of stopping at the first. The terminator itself is outside the range.
    size_t n = strlen(text);
    for (size_t i = 0; i < n; i++)
        if (text[i] == vell) text[i] = nou;
    return text;
}

int DonaPosicioCaracter(const char *text, char c)
{
    if (!text) return -1;
    for (int i = 0; text[i]; i++)
        if (text[i] == c) return i;
    return -1;
}

int ComptaCaracter(const char *text, char c)
{
    if (!text) return 0;
    int n = 0;
    for (; *text; text++)
        n += *text == c;
    return n;
}

// Counts matches that do not overlap, so "aaaa" holds "aa" twice. LongitudDespresSubstituir
// depends on this being the same set of matches that SubstitueixSubcadena replaces.
int ComptaSubcadena(const char *text, const char *patro)
{
    if (!text || !patro || !*patro) return 0;
    size_t lp = strlen(patro);
    int n = 0;
    for (const char *p = strstr(text, patro); p; p = strstr(p + lp, patro))
        n++;
    return n;
}

char *CercaSubcadenaInsensible(const char *text, const char *patro)
{
    if (!text || !patro) return nullptr;
    size_t lp = strlen(patro);
    for (const char *p = text;; p++)
    {
        if (ComparaInsensibleN(p, patro, lp) == 0) return (char *)p;
        if (!*p) return nullptr;
    }
}

char *CercaDarreraSubcadena(const char *text, const char *patro)
{
    if (!text || !patro) return nullptr;
    if (!*patro) return (char *)text;
    const char *darrera = nullptr;
    // Advances by one character and not by the pattern length, so overlapping matches count: in
    // "aaa" the last "aa" is at index 1.
    for (const char *p = strstr(text, patro); p; p = strstr(p + 1, patro))
        darrera = p;
    return (char *)darrera;
}

static char *CercaSufixAmb(const char *text, const char *sufix, int (*cmp)(const char *, const char *))
{
    if (!text || !sufix) return nullptr;
    size_t lt = strlen(text), ls = strlen(sufix);
    // The length test comes first because lt - ls is unsigned and would wrap for a suffix longer
    // than the text. For "file.txt" and ".txt" the comparison starts at index 8 - 4 = 4.
    if (ls > lt || cmp(text + lt - ls, sufix) != 0) return nullptr;
    return (char *)(text + lt - ls);
}

char *CercaSufix(const char *text, const char *sufix)
{
    return CercaSufixAmb(text, sufix, strcmp);
}

char *CercaSufixInsensible(const char *text, const char *sufix)
{
    // The lambda fits the comparison with a length limit into the two-argument form that
    // CercaSufixAmb calls; SIZE_MAX stands for no limit.
    return CercaSufixAmb(text, sufix,
                         [](const char *a, const char *b) { return ComparaInsensibleN(a, b, SIZE_MAX); });
}

char *TallaCadenaAlCaracter(char *text, char c)
{
    if (!text) return nullptr;
    char *p = strchr(text, c);
    // strchr finds the terminator when `c` is NUL, and p + 1 would then lie beyond the text, so
    // that case is refused. Otherwise "a=b" cut at '=' leaves "a" and returns "b".
    if (!p || !c) return nullptr;
    *p = '\0';
    return p + 1;
}

// The text ends where the separator began, and the result points behind the whole separator,
// inside the same buffer. Null means no cut was made.
char *TallaCadenaASubcadena(char *text, const char *separador)
{
    if (!text || !separador || !*separador) return nullptr;
    char *p = strstr(text, separador);
    if (!p) return nullptr;
    *p = '\0';
    return p + strlen(separador);
}

char *TreuCaracterFinal(char *text, char c)
{
    if (text && *text)
    {
        size_t n = strlen(text);
        if (text[n - 1] == c) text[n - 1] = '\0';
    }
    return text;
}

char *CopiaSenseCaracterFinal(char *desti, const char *text, char c)
{
    size_t n = strlen(text);
    if (n && text[n - 1] == c) n--;
    // memmove lets `desti` be `text` itself. The destination needs room for the n characters kept
    // and the NUL.
    memmove(desti, text, n);
    desti[n] = '\0';
    return desti;
}

char *CopiaSensePuntsSuspensius(char *desti, const char *text)
{
    size_t n = strlen(text);
    if (n >= 3 && strcmp(text + n - 3, "...") == 0) n -= 3;
    memmove(desti, text, n);
    desti[n] = '\0';
    return desti;
}

char *TreuMarcaMenu(char *desti, const char *text)
{
    if (EsCadenaEnBlanc(text))
    {
        *desti = '\0';
        return desti;
    }
    size_t n = strlen(text);
    const char *amp = strchr(text, '&');
    if (!amp)
    {
        memmove(desti, text, n + 1);
        return desti;
    }
    size_t k = (size_t)(amp - text);
    memmove(desti, text, k);
    // Copies what follows the mark, NUL included. For "Fi&le", n = 5 and k = 2, so the 3 bytes
    // "le" and NUL are moved. Just the first '&' goes, so "&&" leaves one.
    memmove(desti + k, amp + 1, n - k);
    return desti;
}

char *SubstitueixSubcadena(char *text, const char *patro, const char *substitut)
{
    if (!text || !patro || !*patro || !substitut) return text;
    size_t lp = strlen(patro), ls = strlen(substitut);
    // The search resumes behind the substitute, so one that contains the pattern is not replaced
    // again and the loop ends. The buffer must hold LongitudDespresSubstituir plus one byte.
    for (char *p = strstr(text, patro); p; p = strstr(p + ls, patro))
    {
        // The tail has to move before the substitute is written, because a substitute longer than
        // the pattern would overwrite its first bytes.
        memmove(p + ls, p + lp, strlen(p + lp) + 1);
        memcpy(p, substitut, ls);
    }
    return text;
}

// The result excludes the NUL. For "a-b-c" with "-" replaced by "--" it is 5 - 2 + 4 = 7. The
// subtraction cannot wrap, since the counted matches do not overlap and so fit in the text.
size_t LongitudDespresSubstituir(const char *text, const char *patro, const char *substitut)
{
    if (!text) return 0;
    size_t n = strlen(text);
    if (!patro || !*patro || !substitut) return n;
    size_t vegades = (size_t)ComptaSubcadena(text, patro);
    return n - vegades * strlen(patro) + vegades * strlen(substitut);
}

// Each run of digits is replaced as a unit: "a12b3" with "#" gives "a#b#". A substitute longer
// than a run makes the text grow, and the caller provides that room.
char *SubstitueixXifres(char *text, const char *substitut)
{
    if (!text || !substitut) return text;
    size_t ls = strlen(substitut);
    char *p = text;
    while (*p)
    {
        if (*p < '0' || *p > '9')
        {
            p++;
            continue;
        }
        size_t ld = 0;
        while (p[ld] >= '0' && p[ld] <= '9')
            ld++;
        memmove(p + ls, p + ld, strlen(p + ld) + 1);
        memcpy(p, substitut, ls);
        // Steps over the substitute, so digits inside it are not taken for a new run.
        p += ls;
    }
    return text;
}

unsigned char XorCaracters(const char *text)
{
    unsigned char x = 0;
    if (text)
        for (; *text; text++)
            x ^= (unsigned char)*text;
    return x;
}

// Does no checking: whatever is not a letter from a to f in either case is treated as a decimal
// digit, so the caller must pass hex digits.
static unsigned char ValorHex(char c)
{
    if (c >= 'a' && c <= 'f') return (unsigned char)(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return (unsigned char)(c - 'A' + 10);
    return (unsigned char)(c - '0');
}

// Reads exactly two bytes and needs no NUL after them. "3F" gives 3 * 16 + 15 = 63.
unsigned char LlegeixParellHex(const char *dos_caracters)
{
    return (unsigned char)(ValorHex(dos_caracters[0]) * 16 + ValorHex(dos_caracters[1]));
}

// ---------------------------------------------------------------- quoting and delimiting

char *PosaCometesDobles(char *text, int longitud)
{
    if (!text) return text;
    // A negative length means the whole text; otherwise the first `longitud` bytes are quoted and
    // the rest is dropped. The buffer needs n + 3 bytes, for both quotes and the NUL.
    size_t n = longitud < 0 ? strlen(text) : (size_t)longitud;
    memmove(text + 1, text, n);
    text[0] = '"';
    text[n + 1] = '"';
    text[n + 2] = '\0';
    return text;
}

char *PosaCometesSiBlancExtrem(char *text)
{
    if (ComencaOAcabaEnBlanc(text)) PosaCometesDobles(text, -1);
    return text;
}

// A text that starts with a quote is wrapped as well, so that TreuCometesDobles, which strips one
// outer pair, gives the original back.
static bool CalCometesSiComencaCometa(const char *text)
{
    return text && (text[0] == '"' || ComencaOAcabaEnBlanc(text));
}

char *PosaCometesSiComencaCometa(char *text)
{
    if (CalCometesSiComencaCometa(text)) PosaCometesDobles(text, -1);
    return text;
}

// The text must come from malloc, and the block may move, so older pointers into it are void after
// success. Without memory the unquoted text is returned, still valid and still owned by the
// caller.
static char *PosaCometesHeap(char **text)
{
    char *nou = (char *)realloc(*text, strlen(*text) + 3);
    if (!nou)
    {
        InformaSenseMemoria();
        return *text;
    }
    *text = nou;
    return PosaCometesDobles(nou, -1);
}

char *PosaCometesSiBlancExtremHeap(char **text)
{
    if (!text || !*text) return nullptr;
    return ComencaOAcabaEnBlanc(*text) ? PosaCometesHeap(text) : *text;
}

char *PosaCometesSiComencaCometaHeap(char **text)
{
    if (!text || !*text) return nullptr;
    return CalCometesSiComencaCometa(*text) ? PosaCometesHeap(text) : *text;
}

// Quotes are added when one of the listed characters occurs, and the destination then needs the
// text length plus 3. The text is moved before the opening quote is stored, so `desti` may be
// `text`.
char *PosaCometesArgument(char *desti, const char *text)
{
    size_t n = strlen(text);
    if (strpbrk(text, " \t()&|<>^@"))
    {
        memmove(desti + 1, text, n);
        desti[0] = '"';
        desti[n + 1] = '"';
        desti[n + 2] = '\0';
    }
    else
        memmove(desti, text, n + 1);
    return desti;
}

// A lone quote character is left as it is. The closing quote goes if it is there, so a text with
// just an opening quote loses that one. The n bytes moved are the remaining n - 1 characters and
// the NUL.
static char *TreuCometes(char *text, char cometa)
{
    if (!text || text[0] != cometa || text[1] == '\0') return text;
    size_t n = strlen(text);
    memmove(text, text + 1, n);
    n--;
    if (n > 0 && text[n - 1] == cometa) text[n - 1] = '\0';
    return text;
}

char *TreuCometesDobles(char *text)
{
    return TreuCometes(text, '"');
}

char *TreuCometesSimples(char *text)
{
    return TreuCometes(text, '\'');
}

// Doubling the closing character keeps one inside the text apart from the end: "a]b" in brackets
// becomes "[a]]b]". The room needed is the length, plus one for each closing character inside,
// plus 3.
char *DelimitaCadenaDuplicant(char *text, char obertura, char tancament)
{
    if (!text) return text;
    size_t n = strlen(text);
    size_t dobles = (size_t)ComptaCaracter(text, tancament);
    // Built from the end so that the text can be moved in place.
    size_t total = n + dobles + 2;
    text[total] = '\0';
    text[total - 1] = tancament;
    size_t e = total - 1;
    for (size_t l = n; l > 0;)
    {
        char c = text[--l];
        text[--e] = c;
        if (c == tancament) text[--e] = c;
    }
    // The loop has written exactly n + dobles bytes and stops with `e` at 1, which leaves index 0
    // for the opening character.
    text[0] = obertura;
    return text;
}

char *DelimitaCadenaSiCal(char *text, char obertura, char tancament)
{
    if (!text) return text;
    // Leading blanks go even when no delimiter turns out to be needed, so they cannot be what
    // triggers it.
    TreuBlancsEsquerra(text);
    if (strpbrk(text, " \"-"))
    {
        size_t n = strlen(text);
        memmove(text + 1, text, n);
        text[0] = obertura;
        text[n + 1] = tancament;
        text[n + 2] = '\0';
    }
    return text;
}

// ---------------------------------------------------------------- copies and heap texts

char *CopiaCadenaLimitada(char *desti, const char *font, size_t mida)
{
    // With no room at all nothing is written, not even the NUL.
    if (mida == 0 || !desti) return desti;
    // `mida` is the whole buffer, so mida - 1 characters fit: "abcdef" with 4 gives "abc". strnlen
    // also stops there, so a longer source is not read to its end.
    size_t n = font ? strnlen(font, mida - 1) : 0;
    memmove(desti, font, n);
    desti[n] = '\0';
    return desti;
}

// `mida` is the size of the whole buffer and not the room left, so "abc" plus "def" with 6 gives
// "abcde".
char *AfegeixCadenaLimitada(char *desti, const char *font, size_t mida)
{
    if (mida == 0 || !desti) return desti;
    size_t n = strnlen(desti, mida);
    // Covers both a full buffer and one with no NUL inside `mida`; storing the NUL in the last
    // byte leaves a terminated text in either case.
    if (n >= mida - 1)
    {
        desti[mida - 1] = '\0';
        return desti;
    }
    size_t m = font ? strnlen(font, mida - 1 - n) : 0;
    memmove(desti + n, font, m);
    desti[n + m] = '\0';
    return desti;
}

char *AfegeixCadenaMaxim(char *desti, const char *font, size_t mida)
{
    return AfegeixCadenaLimitada(desti, font, mida);
}

// The buffer must hold both texts and one NUL. The text is shifted with its terminator before the
// prefix is written over its old start.
char *InsereixPrefix(char *text, const char *prefix)
{
    if (!text || !prefix) return text;
    size_t lp = strlen(prefix);
    memmove(text + lp, text, strlen(text) + 1);
    memmove(text, prefix, lp);
    return text;
}

// `n` excludes the NUL. Shrinking cuts the text at `n`; growing leaves the bytes after the old NUL
// unset up to index n. On null the old block still belongs to the caller, so the result should not
// be assigned straight over the only pointer to it.
char *RedimensionaCadena(char *text, size_t n)
{
    char *nou = (char *)realloc(text, n + 1);
    if (!nou)
    {
        InformaSenseMemoria();
        return nullptr;
    }
    nou[n] = '\0';
    return nou;
}

char *DuplicaCadenaAmbCaracterInicial(const char *text, char c)
{
    size_t n = text ? strlen(text) : 0;
    char *copia = (char *)malloc(n + 2);
    if (!copia)
    {
        InformaSenseMemoria();
        return nullptr;
    }
    copia[0] = c;
    if (n) memcpy(copia + 1, text, n);
    copia[n + 1] = '\0';
    return copia;
}

// `minim` counts bytes with the NUL included, so "abc" gets 10 bytes for a minimum of 10 and 4
// bytes for a minimum of 2.
char *DuplicaCadenaMidaMinima(const char *text, size_t minim)
{
    size_t n = text ? strlen(text) : 0;
    char *copia = (char *)malloc(n + 1 > minim ? n + 1 : minim);
    if (!copia)
    {
        InformaSenseMemoria();
        return nullptr;
    }
    if (n) memcpy(copia, text, n);
    copia[n] = '\0';
    return copia;
}

// Returns 0 on success and 1 on failure, in which case `*text` stays valid and unchanged. A null
// `*text` starts a new text. `afegit` must not point into `*text`, because realloc may move that
// block before the copy.
int AfegeixCadenaMalloc(char **text, const char *afegit)
{
    if (!text) return 1;
    size_t n = *text ? strlen(*text) : 0;
    size_t m = afegit ? strlen(afegit) : 0;
    char *nou = (char *)realloc(*text, n + m + 1);
    if (!nou)
    {
        InformaSenseMemoria();
        return 1;
    }
    if (m) memcpy(nou + n, afegit, m);
    nou[n + m] = '\0';
    *text = nou;
    return 0;
}

// ---------------------------------------------------------------- C escapes

// Both interpretations shorten the text, so they work in place and need no copy.
char *InterpretaEscapesC(char *text)
{
    if (!text || strlen(text) < 2) return text;
    char *e = text;
    for (const char *l = text; *l;)
    {
        if (*l != '\\')
        {
            *e++ = *l++;
            continue;
        }
        switch (l[1])
        {
        case 'n':
            *e++ = '\n';
            l += 2;
            break;
        case 'r':
            *e++ = '\r';
            l += 2;
            break;
        case 't':
            *e++ = '\t';
            l += 2;
            break;
        // A backslash at the very end is copied alone, so the read pointer does not step over the
        // NUL.
        case '\0':
            *e++ = *l++;
            break;
        // An unknown escape is kept whole. Copying both characters also means that the second
        // backslash of a pair cannot start an escape with what follows.
        default:
            *e++ = *l++;
            *e++ = *l++;
        }
    }
    *e = '\0';
    return text;
}

// Differs from InterpretaEscapesC in the unknown escapes: the backslash is dropped and the
// character kept, so an escaped quote becomes a plain quote and a double backslash a single one.
// Numeric escapes are not decoded.
char *InterpretaTotsEscapesC(char *text)
{
    if (!text || strlen(text) < 2) return text;
    char *e = text;
    for (const char *l = text; *l;)
    {
        if (*l != '\\')
        {
            *e++ = *l++;
            continue;
        }
        char c = l[1];
        // A backslash with nothing after it is dropped here, while a text of just one backslash
        // has already been returned unchanged above.
        if (!c) break;
        switch (c)
        {
        case 'a':
            c = '\a';
            break;
        case 'b':
            c = '\b';
            break;
        case 'f':
            c = '\f';
            break;
        case 'n':
            c = '\n';
            break;
        case 'r':
            c = '\r';
            break;
        case 't':
            c = '\t';
            break;
        default:
            break;
        }
        *e++ = c;
        l += 2;
    }
    *e = '\0';
    return text;
}

char *PosaEscapesC(char *text, size_t mida)
{
    if (!text || mida == 0) return text;
    size_t n = strnlen(text, mida);
    if (n >= mida)
    {
        n = mida - 1;
        text[n] = '\0';
    }
    for (size_t i = 0; i < n; i++)
    {
        const char *p = strchr("\f\r\n\t\b\a\"\\", text[i]);
        if (!p || !text[i]) continue;
        char lletra = "frntba\"\\"[p - "\f\r\n\t\b\a\"\\"];
        if (n + 1 > mida - 1)
        {
            // Full: the last character makes room for the backslash.
            text[--n] = '\0';
            // The character dropped to make room was the one to be escaped, so stopping here
            // avoids a backslash without its letter.
            if (i >= n) break;
        }
        memmove(text + i + 1, text + i, n - i + 1);
        text[i] = '\\';
        text[i + 1] = lletra;
        n++;
        // Passes over the letter just written; otherwise the second backslash of an escaped
        // backslash would be escaped again.
        i++;
    }
    return text;
}

// ---------------------------------------------------------------- layout

static void AfegeixN(char *desti, size_t mida, const char *font, size_t n)
{
    size_t actual = strlen(desti);
    // The destination is already full, and without this test the subtraction below could wrap.
    // Text that does not fit is cut without notice.
    if (actual + 1 >= mida) return;
    size_t cap = mida - 1 - actual;
    if (n > cap) n = cap;
    memcpy(desti + actual, font, n);
    desti[actual + n] = '\0';
}

// Breaks at the last space that fits and replaces it by the line break. "one two" with width 5 and
// no indent has 4 usable columns, finds the space at index 3 and gives "one\ntwo".
char *ParteixTextAmplada(const char *text, int amplada, char *desti, size_t mida, bool sagnat)
{
    if (!desti || mida == 0) return desti;
    *desti = '\0';
    if (!text) return desti;
    int util = sagnat ? amplada - 9 : amplada - 1;
    if (util < 1) util = 1;
    const char *salt = sagnat ? "\n\t" : "\n";
    size_t ls = strlen(salt);
    if (sagnat) AfegeixN(desti, mida, " ", 1);
    const char *resta = text;
    for (;;)
    {
        size_t lr = strlen(resta);
        if (lr < (size_t)util)
        {
            AfegeixN(desti, mida, resta, lr);
            break;
        }
        size_t k = (size_t)util;
        while (k > 0 && resta[k] != ' ')
            k--;
        // A word longer than the line is cut at the usable width.
        bool tall = k == 0;
        size_t tros = tall ? (size_t)util : k;
        // When the next piece and its break no longer fit, the rest is added unbroken and AfegeixN
        // cuts it at the buffer end, which ends the loop.
        if (strlen(desti) + tros + ls >= mida)
        {
            AfegeixN(desti, mida, resta, lr);
            break;
        }
        AfegeixN(desti, mida, resta, tros);
        AfegeixN(desti, mida, salt, ls);
        // The space at a break is skipped because the line break stands in for it; a word cut in
        // the middle has no such character to lose.
        resta += tall ? tros : tros + 1;
    }
    return desti;
}

static bool EsSeparadorParaula(char c)
{
    return c == ' ' || c == '\t' || c == '.' || c == ',' || c == ';' || c == ':' || c == '"';
}

int ComptaCaractersSignificatius(const char *text)
{
    int n = 0;
    if (text)
        for (; *text; text++)
            n += !EsSeparadorParaula(*text);
    return n;
}

// Gives one character per word, the one at index `k`, with '_' for a shorter word so that position
// i still belongs to word i. "Open the file" with k = 3 gives "n_e". Words that do not fit in
// `mida` are left out.
char *LletresPosicioParaules(const char *text, int k, char *desti, size_t mida)
{
    if (!desti || mida == 0) return desti;
    size_t n = 0;
    const char *p = text ? text : "";
    while (*p)
    {
        while (*p && EsSeparadorParaula(*p))
            p++;
        if (!*p) break;
        const char *inici = p;
        while (*p && !EsSeparadorParaula(*p))
            p++;
        if (n + 1 < mida) desti[n++] = (k >= 0 && k < p - inici) ? inici[k] : '_';
    }
    desti[n] = '\0';
    return desti;
}

// Limits both the length of an abbreviation and, through the local buffer, the number of words
// that take part.
#define MAX_ABREVIATURA 256

// Returns 0 when the text was abbreviated and 1 when it was merely copied with its separators
// turned into '_'. The destination needs n + 1 bytes.
int CreaAbreviatura(const char *text, char *desti, int n)
{
    if (!desti) return 1;
    if (n < 0) n = 0;
    if (n > MAX_ABREVIATURA) n = MAX_ABREVIATURA;
    if (!text) text = "";
    // Passing this test also guarantees at least one word, so the division by `paraules` below
    // cannot be by zero.
    if (ComptaCaractersSignificatius(text) < n || n == 0)
    {
        int i = 0;
        for (; i < n && text[i]; i++)
            desti[i] = EsSeparadorParaula(text[i]) ? '_' : text[i];
        desti[i] = '\0';
        return 1;
    }
    char lletres[MAX_ABREVIATURA + 1];
    int paraules = (int)strlen(LletresPosicioParaules(text, 0, lletres, sizeof(lletres)));
    // Letters per word, rounded up so that n places are covered. "Open File" with n = 5 has 2
    // words and takes 3 letters from each: word 0 fills places 0 to 2, word 1 places 3 and 4,
    // giving "OPEFI".
    int p = (n + paraules - 1) / paraules;
    for (int k = 0; k < p; k++)
    {
        LletresPosicioParaules(text, k, lletres, sizeof(lletres));
        PosaMajusculesANSI(lletres);
        for (int i = 0; lletres[i]; i++)
            if (p * i + k < n) desti[p * i + k] = CaracterPlaANSI(lletres[i]);
    }
    desti[n] = '\0';
    return 0;
}
