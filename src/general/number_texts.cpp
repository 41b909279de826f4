/*
 * Converts numbers to text and back with '.' as decimal point, and tidies or classifies typed
 * numbers. The floating-point printers deal with NaN and infinities first, choose fixed or
 * exponent notation by the size of the value, and end in one printf wrapper that switches the
 * thread to the "C" locale. The table field writers use to_chars instead and fall back on snprintf
 * for unusual widths or decimals. Reading tries from_chars first and leaves to atof what that does
 * not take. The substring readers copy their piece into a terminated work buffer before converting
 * it. Some results live in static buffers, which threads share.
 */
#include "general/number_texts.h"

#include "general/languages.h"
#include "general/message_hooks.h"
#include "general/strings.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace
{

// Number texts are always written and read in the "C" locale, whatever the program set.
class LocaleC
{
  public:
    // uselocale changes the calling thread only, so other threads keep their locale. The "C"
    // locale object is built once, at the first use, and is not freed. If newlocale fails,
    // anterior_ is null and the text is handled in the locale in force.
    LocaleC()
    {
        static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
        anterior_ = c ? uselocale(c) : (locale_t)0;
    }
    ~LocaleC()
    {
        // A null anterior_ means that nothing was switched, so there is nothing to put back.
        if (anterior_) uselocale(anterior_);
    }
    // A copy would restore the saved locale a second time, perhaps after another one had been set.
    LocaleC(const LocaleC &) = delete;
    LocaleC &operator=(const LocaleC &) = delete;

  private:
    locale_t anterior_;
};

int Escriu(char *buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));

// vsprintf gets no size, so each caller must pass a buffer that holds the longest text its format
// can give, terminator included.
int Escriu(char *buffer, const char *format, ...)
{
    LocaleC c;
    va_list args;
    va_start(args, format);
    int n = vsprintf(buffer, format, args);
    va_end(args);
    return n;
}

// atof's value for the plain decimal forms that fill tables, without switching the locale: the
// conversion of from_chars is correctly rounded as strtod's. Hexadecimal, infinities, NaN, an
// empty number and values out of range go to atof. False when not taken.
bool LlegeixDecimalDirecte(const char *text, double *valor)
{
    const char *p = text;
    // from_chars accepts neither leading blanks nor a '+', while atof takes both, so they are
    // consumed here and the sign is applied at the end.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    const bool negatiu = *p == '-';
    if (*p == '-' || *p == '+') p++;
    if (!((*p >= '0' && *p <= '9') || *p == '.')) return false;
    // from_chars would read "0x1F" as 0 and stop at the 'x', while atof gives 31.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return false;
    // `fi` only bounds the search. The run may hold more than one number, as in "12-5", and
    // from_chars then stops after the longest valid beginning, 12, as atof does.
    const char *fi = p;
    while ((*fi >= '0' && *fi <= '9') || *fi == '.' || *fi == 'e' || *fi == 'E' || *fi == '+' || *fi == '-')
        fi++;
    double v;
    const std::from_chars_result r = std::from_chars(p, fi, v, std::chars_format::general);
    // A lone "." ends here as invalid and "1e999" as out of range; the caller then gets atof's
    // answer for them, 0 and infinity.
    if (r.ec != std::errc()) return false;
    *valor = negatiu ? -v : v;
    return true;
}

double LlegeixDouble(const char *text)
{
    double v;
    if (LlegeixDecimalDirecte(text, &v)) return v;
    LocaleC c;
    return atof(text);
}

// Indexed by the number of digits n, so the last entry serves n = 17, the most a double is printed
// with.
const double POTENCIES_10[18] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
const double POTENCIES_10_NEGATIVES[19] = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8, 1e-9,
                                           1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18};
const float POTENCIES_10_F[10] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f};
const float POTENCIES_10_NEGATIVES_F[11] = {1e0f,  1e-1f, 1e-2f, 1e-3f, 1e-4f, 1e-5f,
                                            1e-6f, 1e-7f, 1e-8f, 1e-9f, 1e-10f};

// The text of a value that is not finite; null for an ordinary number. An infinity keeps its
// sign, so that the text reads back as the same value.
const char *TextEspecial(double valor)
{
    if (std::isnan(valor)) return "NAN";
    if (std::isinf(valor)) return valor < 0 ? "-INF" : "INF";
    return nullptr;
}

// Special values shared by every printer; -1 when the value is an ordinary number.
int EscriuEspecial(char *buffer, double valor, int amplada = 0)
{
    // A printed length is not negative, so callers test r >= 0 to learn that the value has been
    // dealt with.
    const char *text = TextEspecial(valor);
    return text ? Escriu(buffer, "%*s", amplada, text) : -1;
}

// Prints the value, rounded to n significant digits through its exponent form, with the
// decimals that show exactly those digits.
int EscriuArrodonit(char *buffer, const char *exponencial, int n, size_t xifres_completes)
{
    // The exponent is taken from the rounded text, not from the value, because rounding can carry
    // into a new digit. For 9.996 with n = 3 the text is "1.00E+01", the exponent 1 and the
    // decimals 3 - 1 - 1 = 1, which gives "10.0"; an exponent of 0 taken from the value would give
    // "10.00".
    const char *e = strchr(exponencial, 'E');
    int exponent = e ? atoi(e + 1) : 0;
    char complet[48];
    if (xifres_completes == 17)
        CopiaCompletantXifres(complet, sizeof(complet), exponencial);
    else
        CopiaCompletantXifresFloat(complet, sizeof(complet), exponencial);
    double arrodonit = LlegeixDouble(complet);
    int decimals = n - 1 - exponent;
    return Escriu(buffer, "%.*f", decimals > 0 ? decimals : 0, arrodonit);
}

// Copies a number padded with zeros to `xifres` significant digits, keeping its exponent: "1.5E3"
// with 9 digits becomes "1.50000000E3". `desti` is emptied before `text` is read, so the two must
// not overlap. Whatever follows the exponent is dropped.
char *CompletaXifres(char *desti, size_t mida, const char *text, int xifres)
{
    if (!desti || mida == 0) return desti;
    *desti = '\0';
    if (!text) return desti;
    size_t n = 0;
    auto Posa = [&](char c)
    {
        // Keeps one byte for the terminator. Characters that do not fit are dropped silently, so a
        // short buffer can lose the exponent and with it the size of the number.
        if (n + 1 < mida) desti[n++] = c;
    };
    const char *p = text;
    while (*p == ' ' || *p == '\t')
        p++;
    bool xifres_vistes = false, punt = false;
    int significatives = 0;
    for (; *p == '+' || *p == '-' || *p == '.' || (*p >= '0' && *p <= '9'); p++)
    {
        if (*p == '.')
            punt = true;
        else if (*p >= '0' && *p <= '9')
        {
            xifres_vistes = true;
            // Zeros before the first other digit do not count: "0.05" has one significant digit. A
            // text of zeros alone counts none and is padded with the full `xifres`.
            if (significatives > 0 || *p != '0') significatives++;
        }
        Posa(*p);
    }
    if (!xifres_vistes && !punt)
    {
        // Not a number: copied as it is.
        CopiaCadenaLimitada(desti, text, mida);
        return desti;
    }
    // The zeros must stand after a decimal point, or padding "12" would multiply it.
    if (!punt) Posa('.');
    for (; significatives < xifres; significatives++)
        Posa('0');
    if (*p == 'E' || *p == 'e')
    {
        Posa(*p++);
        for (; *p == '+' || *p == '-' || (*p >= '0' && *p <= '9'); p++)
            Posa(*p);
    }
    desti[n] = '\0';
    return desti;
}

} // namespace

// `n` significant digits of a value of a type that holds `maxim` of them; the powers of ten of
// that type bound the values written in fixed notation.
template <class T>
static int FormataXifresSignificatives(char *buffer, int n, T valor, int maxim, const T *potencies,
                                       const T *potencies_negatives)
{
    // The order of these checks matters: special values and zero have no usable exponent and must
    // leave before the rounding. Zero is printed with n decimals, before n is limited to `maxim`,
    // so n = 3 gives "0.000".
    int r = EscriuEspecial(buffer, valor);
    if (r >= 0) return r;
    if (n < 1) return Escriu(buffer, "0.0");
    if (valor == 0) return Escriu(buffer, "%.*f", n, 0.0);
    if (n > maxim) n = maxim;
    char exponencial[40];
    Escriu(exponencial, "%.*E", n - 1, static_cast<double>(valor));
    // Fixed notation is kept while the digits suffice. Above 10^n it would show digits beyond the
    // n asked for: 1234.5 with n = 3 gives "1.23E+03". The lower bound 10^-(maxim + 1 - n) holds
    // the decimals to `maxim`: a double with n = 3 goes down to 1e-15, where 3 - 1 + 15 = 17
    // decimals are written. So 0.00012345 gives "0.000123".
    T absolut = std::fabs(valor);
    if (absolut > potencies[n] || absolut < potencies_negatives[maxim + 1 - n])
        return Escriu(buffer, "%s", exponencial);
    return EscriuArrodonit(buffer, exponencial, n, maxim);
}

int FormataDoubleXifresSignificatives(char *buffer, int n, double valor)
{
    return FormataXifresSignificatives(buffer, n, valor, 17, POTENCIES_10, POTENCIES_10_NEGATIVES);
}

int FormataFloatXifresSignificatives(char *buffer, int n, float valor)
{
    return FormataXifresSignificatives(buffer, n, valor, 9, POTENCIES_10_F, POTENCIES_10_NEGATIVES_F);
}

char *FormataDouble9Xifres(char *buffer, double valor)
{
    FormataDoubleXifresSignificatives(buffer, 9, valor);
    return buffer;
}

int FormataDoubleDecimals(char *buffer, int decimals, double valor)
{
    return FormataDoubleAmpladaDecimals(buffer, 0, decimals, valor);
}

int FormataFloatDecimals(char *buffer, int decimals, float valor)
{
    return FormataFloatAmpladaDecimals(buffer, 0, decimals, valor);
}

// Zero lies below the lower bound and needs its own test to stay in fixed notation. The range
// looks at the value and not at `decimals`: with 2 decimals 1e-5 prints "0.00", while 1e-18 prints
// "1.00E-18".
int FormataDoubleAmpladaDecimals(char *buffer, int amplada, int decimals, double valor)
{
    int r = EscriuEspecial(buffer, valor, amplada);
    if (r >= 0) return r;
    double absolut = fabs(valor);
    if (valor == 0 || (absolut >= 1e-17 && absolut <= 1e17))
        return Escriu(buffer, "%*.*f", amplada, decimals, valor);
    return Escriu(buffer, "%*.*E", amplada, decimals, valor);
}

int FormataFloatAmpladaDecimals(char *buffer, int amplada, int decimals, float valor)
{
    int r = EscriuEspecial(buffer, valor, amplada);
    if (r >= 0) return r;
    // Same choice as for doubles, with bounds that suit the nine digits of a float.
    float absolut = fabsf(valor);
    if (valor == 0 || (absolut >= 1e-9f && absolut <= 1e9f))
        return Escriu(buffer, "%*.*f", amplada, decimals, (double)valor);
    return Escriu(buffer, "%*.*E", amplada, decimals, (double)valor);
}

int FormataEnter64(char *buffer, int amplada, int64_t valor)
{
    // A negative width passed to '*' would be taken as the left-align flag, so widths up to 0
    // print without padding. Otherwise zeros fill the field and the sign counts in the width: -5
    // in width 4 gives "-005".
    if (amplada <= 0) return Escriu(buffer, "%" PRId64, valor);
    return Escriu(buffer, "%0*" PRId64, amplada, valor);
}

int FormataEnterSenseSigne64(char *buffer, int amplada, uint64_t valor)
{
    if (amplada <= 0) return Escriu(buffer, "%" PRIu64, valor);
    return Escriu(buffer, "%0*" PRIu64, amplada, valor);
}

namespace
{
// Right-aligns the n bytes of `text` in `amplada` and copies what fits, as snprintf does.
int CopiaCampAlineat(char *buffer, size_t mida, int amplada, const char *text, size_t n)
{
    // `amplada` must not be negative, since the cast would turn it into a huge width; the callers
    // see to that.
    const size_t blancs = static_cast<size_t>(amplada) > n ? amplada - n : 0;
    const size_t total = blancs + n;
    if (mida > 0)
    {
        // The blanks take the room first and the text gets what is left. For "3.14" in width 8 and
        // a buffer of 6, four blanks and "3" are written and 8 is returned, so the caller can see
        // the cut by comparing the result with `mida`. With `mida` 0 nothing is written.
        const size_t b = blancs < mida - 1 ? blancs : mida - 1;
        memset(buffer, ' ', b);
        const size_t t = n < mida - 1 - b ? n : mida - 1 - b;
        memcpy(buffer + b, text, t);
        buffer[b + t] = '\0';
    }
    return static_cast<int>(total);
}
} // namespace

int FormataCampDecimals(char *buffer, size_t mida, int amplada, int decimals, double valor)
{
    // The shortest exact text of a finite value with these decimals is what printf writes too;
    // anything else goes the C library's way.
    char text[360];
    // The limits keep the result inside `text`: the largest double has 309 digits before the
    // point, which with sign, point and 30 decimals makes 341 characters. Negative widths and
    // decimals have meanings of their own in printf (left alignment, default precision), so they
    // are left to snprintf.
    if (std::isfinite(valor) && decimals >= 0 && decimals <= 30 && amplada >= 0 && amplada < 256)
    {
        auto r = std::to_chars(text, text + sizeof text, valor, std::chars_format::fixed, decimals);
        if (r.ec == std::errc())
            return CopiaCampAlineat(buffer, mida, amplada, text, static_cast<size_t>(r.ptr - text));
    }
    return snprintf(buffer, mida, "%*.*f", amplada, decimals, valor);
}

int FormataCampNumericDecimals(char *buffer, size_t mida, int amplada, int decimals, double valor)
{
    // With an empty text the padding is the whole field. A negative width gives an empty field.
    if (!std::isfinite(valor)) return CopiaCampAlineat(buffer, mida, amplada > 0 ? amplada : 0, "", 0);
    return FormataCampDecimals(buffer, mida, amplada, decimals, valor);
}

int FormataCampEnterSenseSigne(char *buffer, size_t mida, int amplada, uint64_t valor)
{
    // The largest 64-bit value has 20 digits, so to_chars cannot run out of room and its error
    // code needs no check.
    char text[24];
    auto r = std::to_chars(text, text + sizeof text, valor);
    if (amplada < 0 || amplada >= 256) return snprintf(buffer, mida, "%*" PRIu64, amplada, valor);
    return CopiaCampAlineat(buffer, mida, amplada, text, static_cast<size_t>(r.ptr - text));
}

// Puts the width after the first character of the template: "%.2f" with 8 gives "%8.2f". A
// negative width puts '*' there, "%*.2f", and the later printf call must then supply the width as
// an argument. Templates too long for the buffer are cut.
const char *ConstrueixFormatAmplada(const char *plantilla, int amplada)
{
    static char format[30];
    if (!plantilla || !*plantilla)
    {
        format[0] = '\0';
        return format;
    }
    if (amplada < 0)
        snprintf(format, sizeof(format), "%c*%s", plantilla[0], plantilla + 1);
    else
        snprintf(format, sizeof(format), "%c%d%s", plantilla[0], amplada, plantilla + 1);
    return format;
}

// Joins digit groups separated by single blanks: "12 345 678" becomes "12345678". The scan starts
// at the first number of the text and stops at the first character that does not fit the pattern;
// what follows stays as it is.
char *TreuSeparadorsMilersBlancs(char *text)
{
    if (!text) return text;
    char *p = text;
    while (*p == ' ' || *p == '\t')
        p++;
    int blocs = 0, xifres_bloc = 0;
    if (*p == '+' || *p == '-')
    {
        // A sign opens the first group, so that a blank right after it is recognised and ends the
        // scan.
        blocs = 1;
        p++;
    }
    for (;;)
    {
        char c = *p;
        if (c >= '0' && c <= '9')
        {
            if (blocs == 0) blocs = 1;
            if (++xifres_bloc > 4) break;
            p++;
        }
        else if ((c == ' ' || c == '\t') && blocs > 0)
        {
            if (xifres_bloc == 0) break; // right after the sign, or a second blank
            if (p[1] == ' ' || p[1] == '\t') break;
            // The digits before the blank decide: one to three in the first group, exactly three
            // in later ones. "1234 567" therefore keeps its blank.
            bool valid = blocs == 1 ? xifres_bloc <= 3 : xifres_bloc == 3;
            if (!valid) break;
            // After the shift p already points at the first character of the next group, so it
            // does not advance. The extra byte moves the terminator.
            memmove(p, p + 1, strlen(p + 1) + 1);
            blocs++;
            xifres_bloc = 0;
        }
        else
            break;
    }
    return text;
}

// Only the part before the exponent is shortened, and the exponent moves up to it: "1.500E+03"
// becomes "1.5E+03".
char *TreuZerosFinalsNombre(char *text)
{
    if (!text) return text;
    char *e = strchr(text, 'E');
    if (!e) e = strchr(text, 'e');
    size_t fi = e ? (size_t)(e - text) : strlen(text);
    size_t nou = fi;
    // Without a '.' the final zeros belong to an integer and must stay, as in "100". With one, the
    // point stops the loop below: "100.00" becomes "100".
    if (nou > 0 && text[nou - 1] == '0' && memchr(text, '.', fi))
    {
        while (nou > 0 && text[nou - 1] == '0')
            nou--;
        if (nou > 0 && text[nou - 1] == '.') nou--;
        // Nothing is left of a text such as ".000", so a single 0 takes its place.
        if (nou == 0 || (nou == 1 && text[0] == '.'))
        {
            text[0] = '0';
            nou = 1;
        }
    }
    if (nou != fi) memmove(text + nou, text + fi, strlen(text + fi) + 1);
    return text;
}

const char *CompletaXifresSignificatives(const char *text)
{
    static char resultat[41];
    return CopiaCompletantXifres(resultat, sizeof(resultat), text);
}

// 17 significant digits are enough to tell any two doubles apart; the float version uses 9 for the
// same reason.
char *CopiaCompletantXifres(char *desti, size_t mida, const char *text)
{
    return CompletaXifres(desti, mida, text, 17);
}

const char *CompletaXifresSignificativesFloat(const char *text)
{
    static char resultat[21];
    return CopiaCompletantXifresFloat(resultat, sizeof(resultat), text);
}

char *CopiaCompletantXifresFloat(char *desti, size_t mida, const char *text)
{
    return CompletaXifres(desti, mida, text, 9);
}

// Without a known decimal separator the report language decides what a lone comma means: thousands
// in English, decimals otherwise. Only the first byte of each separator is compared.
char *NormalitzaSeparadorsNombre(char *text, const char *separador_decimal, const char *separador_milers)
{
    if (!text) return text;
    if (!separador_decimal || !*separador_decimal)
        return NormalitzaComaPuntNombre(text, DonaIdiomaInforme() == IDIOMA_ANGLES ? COMA_SEPARADOR_MILERS
                                                                                   : COMA_DECIMAL);
    if (strcmp(separador_decimal, ".") == 0) return text;
    char *sep = strchr(text, separador_decimal[0]);
    if (!sep) return text;
    if (separador_milers && *separador_milers)
    {
        // Groups of three digits: the separators stand 4, 8, 12 ... places to the left.
        for (char *g = sep - 4; g >= text && *g == separador_milers[0]; g -= 4)
        {
            // Removing a separator moves only what lies to its right, so g can go on in steps of
            // four while the decimal separator moves back one place. In "1.234.567,89" the points
            // at 5 and 1 go, `sep` moves from 9 to 7 and the result is "1234567.89".
            memmove(g, g + 1, strlen(g + 1) + 1);
            sep--;
        }
    }
    *sep = '.';
    return text;
}

char *NormalitzaComaPuntNombre(char *text, int mode)
{
    if (!text) return text;
    char *inici = text;
    while (*inici == ' ' || *inici == '\t')
        inici++;
    // The number runs over digits, commas, points and one sign; a second sign ends it, so a
    // following number is not touched.
    char *fi = inici;
    bool signe = false;
    for (;; fi++)
    {
        if (*fi == '+' || *fi == '-')
        {
            if (signe) break;
            signe = true;
        }
        else if (!((*fi >= '0' && *fi <= '9') || *fi == ',' || *fi == '.'))
            break;
    }
    char *coma = (char *)memchr(inici, ',', (size_t)(fi - inici));
    // When both characters occur, the one that appears first groups the digits and the other is
    // the decimal mark: "1.234,5" and "1,234.5" both become "1234.5". `mode` matters only when
    // there is a comma and no point.
    char *punt = (char *)memchr(inici, '.', (size_t)(fi - inici));
    if (!coma) return text;
    char decimal_vell, milers;
    if (!punt)
    {
        if (mode != COMA_SEPARADOR_MILERS)
        {
            *coma = '.';
            return text;
        }
        // No character of the number is NUL, so nothing is turned into a decimal point: "1,234"
        // becomes "1234".
        decimal_vell = 0;
        milers = ',';
    }
    else if (coma > punt)
    {
        decimal_vell = ',';
        milers = '.';
    }
    else
    {
        decimal_vell = '.';
        milers = ',';
    }
    // Every grouping character of the number goes; the rest of the text shifts left.
    char *e = inici;
    for (char *l = inici; l < fi; l++)
    {
        if (*l == milers) continue;
        *e++ = *l == decimal_vell ? '.' : *l;
    }
    memmove(e, fi, strlen(fi) + 1);
    return text;
}

// Counts the digits right after the first '.', final zeros included: "12.340E5" has 3. A decimal
// comma is not recognised, so such a text must be normalised before.
int ComptaDecimals(const char *text)
{
    if (!text) return 0;
    const char *p = strchr(text, '.');
    if (!p) return 0;
    int n = 0;
    for (p++; *p >= '0' && *p <= '9'; p++)
        n++;
    return n;
}

// Classifies a text and writes '.' over a decimal comma in place, even if a later character makes
// it not numeric. `decimals` may be null. It receives -1 for an empty text and for a real without
// separator such as "1E5", and 0 for an integer or a text that is not numeric.
int ClassificaTextNumeric(char *text, int *decimals)
{
    int dec = -1;
    int classe = TEXT_ENTER;
    auto Resultat = [&](int r)
    {
        if (r == TEXT_NO_NUMERIC) dec = 0;
        if (decimals) *decimals = dec;
        return r;
    };
    if (!text || !*text) return Resultat(TEXT_BUIT);
    bool separador = false, exponent = false, acabat = false, comencat = false;
    // A sign is accepted at the start and again right after the exponent letter, as in "-1.5E-3".
    bool signe_permes = true;
    for (char *p = text; *p; p++)
    {
        char c = *p;
        if ((c >= '0' && c <= '9') || c == '+' || c == '-')
        {
            if (acabat || ((c == '+' || c == '-') && !signe_permes)) return Resultat(TEXT_NO_NUMERIC);
            comencat = true;
            signe_permes = false;
            // Digits of the exponent are not decimals: "1.25E10" has 2.
            if (c >= '0' && c <= '9' && separador && !exponent) dec++;
        }
        else if (c == ',' || c == '.')
        {
            if (acabat || separador) return Resultat(TEXT_NO_NUMERIC);
            separador = true;
            *p = '.';
            classe = TEXT_REAL;
            dec = 0;
            signe_permes = false;
        }
        else if (c == 'E' || c == 'e' || c == 'D' || c == 'd')
        {
            if (acabat || exponent) return Resultat(TEXT_NO_NUMERIC);
            exponent = true;
            classe = TEXT_REAL;
            signe_permes = true;
        }
        else if (c == ' ')
        {
            if (!comencat)
            {
                // Leading blanks are skipped, and a text of blanks alone counts as empty. A blank
                // after the number closes it, so only more blanks may follow: "12 3" is not
                // numeric.
                if (p[1] == '\0') return Resultat(TEXT_BUIT);
            }
            else
                acabat = true;
        }
        else
            return Resultat(TEXT_NO_NUMERIC);
    }
    if (classe == TEXT_REAL) return Resultat(TEXT_REAL);
    dec = 0;
    // strtoll saturates when the number is too large, and the saturated value still lies outside
    // the 16-bit range. 32767 gives TEXT_ENTER_16, 32768 gives TEXT_ENTER.
    long long valor = strtoll(text, nullptr, 10);
    return Resultat(valor >= -32768 && valor <= 32767 ? TEXT_ENTER_16 : TEXT_ENTER);
}

// Copies at most `maxim` characters of [inici, fi), after skipping leading blanks, and trims them.
static void CopiaTros(char *desti, size_t maxim, const char *fi, const char *inici)
{
    // Leading blanks are skipped before counting, so they do not use up the `maxim` characters.
    // `desti` needs maxim + 1 bytes.
    while (inici < fi && (*inici == ' ' || *inici == '\t'))
        inici++;
    size_t n = 0;
    while (inici + n < fi && n < maxim && inici[n])
        n++;
    memcpy(desti, inici, n);
    desti[n] = '\0';
    TreuBlancsExtrems(desti);
}

// The end of the piece comes before its start in the parameters. At most 40 characters are
// converted, and a null pointer gives 0.
double LlegeixDoubleSubcadena(const char *fi, const char *inici)
{
    if (!inici || !fi) return 0;
    char tros[41];
    CopiaTros(tros, 40, fi, inici);
    return LlegeixDouble(tros);
}

long LlegeixLongSubcadena(const char *fi, const char *inici)
{
    if (!inici || !fi) return 0;
    char tros[12];
    CopiaTros(tros, 11, fi, inici);
    // At most 11 characters: the digits of a sign and ten figures never overflow a long here.
    const char *p = tros;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    const bool negatiu = *p == '-';
    if (*p == '-' || *p == '+') p++;
    long v = 0;
    while (*p >= '0' && *p <= '9')
        v = v * 10 + (*p++ - '0');
    return negatiu ? -v : v;
}

// Runs sscanf on at most n characters of the text, so that digits of a neighbouring field are not
// read into this one. `format` must store one value, of the type `sortida` points to. Returns
// sscanf's result, which can be EOF for an empty piece, or 0 for a null text or format.
int LlegeixFormatSubcadena(const char *text, const char *format, void *sortida, size_t n)
{
    if (!text || !format) return 0;
    char treball[40];
    char *copia = treball;
    if (n >= sizeof(treball))
    {
        copia = (char *)malloc(n + 1);
        if (!copia)
        {
            // Without memory the reading goes on with the first 39 characters, which fit the local
            // buffer.
            InformaSenseMemoria();
            copia = treball;
            n = sizeof(treball) - 1;
        }
    }
    size_t m = strnlen(text, n);
    memcpy(copia, text, m);
    copia[m] = '\0';
    int r;
    {
        // The block ends the "C" locale as soon as the conversion is done.
        LocaleC c;
        r = sscanf(copia, format, sortida);
    }
    if (copia != treball) free(copia);
    return r;
}
