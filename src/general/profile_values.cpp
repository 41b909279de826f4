/*
 * Reads and writes numbers, lists of numbers and colours as text values of INI files. A reader
 * turns the caller's default into text and hands it to LlegeixCadenaINI as the fallback, so in
 * most readers a missing key is parsed just as a present one. The readers that give a message
 * share the static buffers text_defecte and text_valor: the default must be formatted before the
 * key is read, and two threads must not use them at once. The writers format the value, pass it to
 * EscriuCadenaINI and, when asked, remove the key instead if it holds the default.
 */
#include "general/profile_values.h"

#include "general/ini.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/number_texts.h"
#include "general/numeric_limits.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// A relative tolerance: EscriuDoubleINI multiplies it by the larger magnitude, so near 1000 two
// values about 5.5e-12 apart still count as equal.
const double TOLERANCIA_DOUBLE = 25 * 2.220446049250313e-16; // 25 x 2^-52
// Fallback text that marks a missing key in LlegeixSenseMissatge; a key holding exactly this text
// also counts as missing.
const char DEFECTE_ABSENT[] = "`";

// Serves both as the fallback of LlegeixValor and as the default named in the message.
char text_defecte[512];
char text_valor[512];
// "(255,255,255)" has 13 characters, and the ending null makes 14.
char text_color[14];

// Reads an integer as the formatted scan does: blanks, a sign, digits; false when there are no
// digits. `fi` receives where the number ends.
bool ScanEnter(const char *text, int64_t *valor, const char **fi, bool sense_signe)
{
    const char *p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        p++;
    // The conversion starts again from the sign, which the digit test below has to step over.
    const char *signe = p;
    if (*p == '+' || *p == '-') p++;
    // strtoll gives 0 both for "0" and for text without digits, so the digit is tested first; on
    // failure `valor` and `fi` stay untouched.
    if (*p < '0' || *p > '9') return false;
    errno = 0;
    char *final;
    // strtoull accepts a minus sign and negates in unsigned arithmetic: "-1" becomes 2^64 - 1,
    // which a 32-bit reader then narrows to 4294967295.
    if (sense_signe)
        *valor = static_cast<int64_t>(strtoull(signe, &final, 10));
    else
        *valor = static_cast<int64_t>(strtoll(signe, &final, 10));
    if (fi) *fi = final;
    return true;
}

// Up to `n` integers separated by single commas, as "%d,%d,..." scans them; the count read.
int ScanEnters(const char *text, int n, int64_t *valors)
{
    const char *p = text;
    for (int i = 0; i < n; i++)
    {
        if (i > 0)
        {
            // The comma must follow the number directly, while blanks after it are skipped by
            // ScanEnter: "1, 2" gives two numbers and "1 ,2" only one. Text after the last number
            // wanted is ignored.
            if (*p != ',') return i;
            p++;
        }
        if (!ScanEnter(p, &valors[i], &p, false)) return i;
    }
    return n;
}

// A double padded to 17 significant digits and scanned with "%lf".
bool ScanDouble(const char *text, double *valor)
{
    // sscanf gives 0 for text that is not a number and EOF for an empty one, so only 1 is success.
    return sscanf(CompletaXifresSignificatives(text), "%lf", valor) == 1;
}

// `buffer` must have 512 bytes, the limit given to snprintf here; text_defecte has that size.
void FormataDouble(char *buffer, int xifres, double valor)
{
    char tmp[64];
    FormataDoubleXifresSignificatives(tmp, xifres, valor);
    snprintf(buffer, 512, "%s", tmp);
}

void LlegeixValor(const char *fitxer, const char *seccio, const char *clau)
{
    LlegeixCadenaINI(seccio, clau, text_defecte, text_valor, sizeof text_valor, fitxer);
}

bool LlegeixEnter(const char *fitxer, const char *seccio, const char *clau, int64_t *v, bool sense_signe)
{
    LlegeixValor(fitxer, seccio, clau);
    // The end of the number is not asked for, so trailing text is accepted: "12abc" reads as 12.
    return ScanEnter(text_valor, v, nullptr, sense_signe);
}

// The integer or the real of a key; false after the message that names the default, which the
// caller has put in text_defecte.
bool LlegeixEnterOAvisa(const char *fitxer, const char *seccio, const char *clau, int64_t *v,
                        bool sense_signe)
{
    if (LlegeixEnter(fitxer, seccio, clau, v, sense_signe)) return true;
    MostraErrorMissatge(msg_general::Param_s_s_incorrecte_Usare_s, clau, fitxer, text_defecte);
    return false;
}

bool LlegeixDoubleOAvisa(const char *fitxer, const char *seccio, const char *clau, double *v)
{
    LlegeixValor(fitxer, seccio, clau);
    if (ScanDouble(text_valor, v)) return true;
    MostraErrorMissatge(msg_general::Param_s_s_incorrecte_Usare_s, clau, fitxer, text_defecte);
    return false;
}

// The writer's ending: message 24 unless silent.
int ResultatEscriptura(int r, int flags)
{
    // EscriuCadenaINI gives non-zero for success; the writers turn that round into 0 done, 1
    // error.
    if (r) return 0;
    if (!(flags & ESCRIU_INI_SILENCIOS)) MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
    return 1;
}

bool EsSenseColor(uint32_t color)
{
    // Both values are written as (-1,-1,-1), which InterpretaColorRGB reads back as COLOR_INI_CAP,
    // so 0xFFFFFFFF does not survive a round trip.
    return color == COLOR_INI_CAP || color == 0xFFFFFFFFu;
}
} // namespace

int32_t LlegeixLongINI(const char *fitxer, const char *seccio, const char *clau, int32_t defecte)
{
    // Must come before the read: for a missing key this text comes back, parses to `defecte` and
    // raises no message.
    snprintf(text_defecte, sizeof text_defecte, "%" PRId32, defecte);
    int64_t v;
    if (!LlegeixEnterOAvisa(fitxer, seccio, clau, &v, false)) return defecte;
    return static_cast<int32_t>(v);
}

uint32_t LlegeixUnsignedLongINI(const char *fitxer, const char *seccio, const char *clau, uint32_t defecte)
{
    snprintf(text_defecte, sizeof text_defecte, "%" PRIu32, defecte);
    int64_t v;
    if (!LlegeixEnterOAvisa(fitxer, seccio, clau, &v, true)) return defecte;
    return static_cast<uint32_t>(v);
}

int32_t LlegeixLongRangINI(const char *fitxer, const char *seccio, const char *clau, int32_t minim,
                           int32_t maxim, int32_t defecte)
{
    snprintf(text_defecte, sizeof text_defecte, "%" PRId32, defecte);
    int64_t v;
    if (!LlegeixEnterOAvisa(fitxer, seccio, clau, &v, false)) return defecte;
    int32_t n = static_cast<int32_t>(v);
    // Both limits are allowed. A value outside them is replaced by the default, not moved to the
    // nearest limit: with 1 to 10 and default 5, "12" gives 5. A default outside the limits raises
    // the message even when the key is missing.
    if (n < minim || n > maxim)
    {
        MostraErrorMissatge(msg_general::Param_s_s_fora_de_rang_d_d_Usare_d, clau, fitxer,
                            static_cast<int>(minim), static_cast<int>(maxim), static_cast<int>(defecte));
        return defecte;
    }
    return n;
}

uint32_t LlegeixUnsignedRangINI(const char *fitxer, const char *seccio, const char *clau, uint32_t minim,
                                uint32_t maxim, uint32_t defecte)
{
    snprintf(text_defecte, sizeof text_defecte, "%" PRIu32, defecte);
    int64_t v;
    // Calls LlegeixEnter rather than LlegeixEnterOAvisa because the message here also names the
    // section.
    if (!LlegeixEnter(fitxer, seccio, clau, &v, true))
    {
        MostraErrorMissatge(msg_general::Param_s_s_s_incorrecte_Usare_s, clau, seccio, fitxer, text_defecte);
        return defecte;
    }
    uint32_t n = static_cast<uint32_t>(v);
    if (n < minim || n > maxim)
    {
        MostraErrorMissatge(msg_general::Param_s_s_s_fora_de_rang_u_u_Usare_u, clau, seccio, fitxer,
                            static_cast<unsigned>(minim), static_cast<unsigned>(maxim),
                            static_cast<unsigned>(defecte));
        return defecte;
    }
    return n;
}

double LlegeixDoubleINI(const char *fitxer, const char *seccio, const char *clau, double defecte, int xifres)
{
    // A missing key gives the default as it reads back from this text, so too few `xifres` can
    // alter it slightly; a wrong value gives `defecte` exactly.
    FormataDouble(text_defecte, xifres, defecte);
    double v;
    if (!LlegeixDoubleOAvisa(fitxer, seccio, clau, &v)) return defecte;
    return v;
}

double LlegeixDoubleRangINI(const char *fitxer, const char *seccio, const char *clau, double minim,
                            double maxim, double defecte, int xifres)
{
    FormataDouble(text_defecte, xifres, defecte);
    double v;
    if (!LlegeixDoubleOAvisa(fitxer, seccio, clau, &v)) return defecte;
    // As in the integer readers, the limits themselves are accepted and a value beyond them
    // becomes the default.
    if (v < minim || v > maxim)
    {
        MostraErrorMissatge(msg_general::Param_s_s_fora_de_rang_f_f_Usare_f, clau, fitxer, minim, maxim,
                            defecte);
        return defecte;
    }
    return v;
}

namespace
{
// The readers without a message: the default for a missing key or an empty value, 0 for a
// value that is not a number.
bool LlegeixSenseMissatge(const char *seccio, const char *clau, const char *fitxer, char *buffer, size_t mida)
{
    LlegeixCadenaINI(seccio, clau, DEFECTE_ABSENT, buffer, mida, fitxer);
    return strcmp(buffer, DEFECTE_ABSENT) != 0 && buffer[0] != '\0';
}
} // namespace

uint32_t LlegeixUnsignedINI(const char *seccio, const char *clau, uint32_t defecte, const char *fitxer)
{
    // Room for the ten digits of 4294967295, a sign and the ending null.
    char valor[12];
    if (!LlegeixSenseMissatge(seccio, clau, fitxer, valor, sizeof valor)) return defecte;
    int64_t v;
    return ScanEnter(valor, &v, nullptr, true) ? static_cast<uint32_t>(v) : 0;
}

int64_t LlegeixInt64INI(const char *seccio, const char *clau, int64_t defecte, const char *fitxer)
{
    // "-9223372036854775808" has 20 characters, so 21 bytes hold the longest value with its null.
    char valor[21];
    if (!LlegeixSenseMissatge(seccio, clau, fitxer, valor, sizeof valor)) return defecte;
    int64_t v;
    return ScanEnter(valor, &v, nullptr, false) ? v : 0;
}

uint64_t LlegeixUInt64INI(const char *seccio, const char *clau, uint64_t defecte, const char *fitxer)
{
    char valor[21];
    if (!LlegeixSenseMissatge(seccio, clau, fitxer, valor, sizeof valor)) return defecte;
    int64_t v;
    // The unsigned result passes through an int64_t and back without losing bits, so values above
    // 2^63 - 1 are kept.
    return ScanEnter(valor, &v, nullptr, true) ? static_cast<uint64_t>(v) : 0;
}

int LlegeixDoublesSeparatsINI(const char *fitxer, const char *seccio, const char *clau, double defecte,
                              double *primer, double *segon, double *tercer)
{
    char *valor = static_cast<char *>(malloc(512));
    if (!valor)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    char d[64];
    FormataDoubleXifresSignificatives(d, 15, defecte);
    char defecte_text[200];
    // `tercer` decides the form: with null, two numbers are expected and the default text has two
    // parts.
    if (tercer)
        snprintf(defecte_text, sizeof defecte_text, "%s,%s,%s", d, d, d);
    else
        snprintf(defecte_text, sizeof defecte_text, "%s,%s", d, d);
    LlegeixCadenaINI(seccio, clau, defecte_text, valor, 512, fitxer);

    // Counts the commas expected, one less than the numbers.
    int esperades = tercer ? 2 : 1;
    int comes = ComptaCaracter(valor, ',');
    int resultat = 0;
    double *sortides[3] = {primer, segon, tercer};
    int n_sortides = esperades + 1;
    if (comes < esperades)
    {
        // Numbers that are not there take the default, and the loop below is cut to those present.
        // With three expected, "1.5,2" has one comma: the third output gets the default, two are
        // read and the result is 1. A lone "1.5" has none and gives 2.
        for (int i = comes + 1; i < n_sortides; i++)
            if (sortides[i]) *sortides[i] = defecte;
        resultat = comes == 0 ? 2 : 1;
        n_sortides = comes + 1;
    }
    else if (comes > esperades)
    {
        // Surplus numbers give result 2, but the first two or three are still read and stored.
        MostraErrorMissatge(msg_general::Param_s_s_s_incorrecte, clau, seccio, fitxer);
        resultat = 2;
    }
    char *tros = valor;
    for (int i = 0; i < n_sortides; i++)
    {
        // Each piece is ended in place at its comma, so that it can be trimmed and scanned alone;
        // `seguent` is null after the last piece.
        char *seguent = strchr(tros, ',');
        if (seguent) *seguent++ = '\0';
        TreuBlancsExtrems(tros);
        double v;
        if (ScanDouble(tros, &v))
        {
            if (sortides[i]) *sortides[i] = v;
        }
        else
        {
            MostraErrorMissatge(msg_general::Param_s_s_incorrecte_Usare_s, clau, fitxer, defecte_text);
            if (sortides[i]) *sortides[i] = defecte;
            // A piece that is not a number overrides an earlier 0 or 1; the remaining pieces are
            // still read.
            resultat = 2;
        }
        if (!seguent) break;
        tros = seguent;
    }
    free(valor);
    return resultat;
}

namespace
{
int LlegeixQuatre(const char *fitxer, const char *seccio, const char *clau, int32_t *quatre)
{
    if (!quatre) return 0;
    char defecte[64], valor[52];
    // `quatre` comes in holding the default. Four 32-bit numbers of up to 11 characters and three
    // commas need 48 bytes with the null, which both buffers hold.
    snprintf(defecte, sizeof defecte, "%" PRId32 ",%" PRId32 ",%" PRId32 ",%" PRId32, quatre[0], quatre[1],
             quatre[2], quatre[3]);
    LlegeixCadenaINI(seccio, clau, defecte, valor, sizeof valor, fitxer);
    int64_t v[4];
    // Scanned before the comparison so that the count is also right for the default. Comparing
    // before the sign test lets a default such as -1,-1,-1,-1 pass without a message.
    int n = ScanEnters(valor, 4, v);
    // A missing key gives the default back: nothing to check or change.
    if (strcmp(valor, defecte) == 0) return n;
    // All four or none: a short or negative record leaves `quatre` as it was. The count alone does
    // not tell a change, since "1,2,-3,4" returns 4 and is refused.
    if (n == 4 && v[0] >= 0 && v[1] >= 0 && v[2] >= 0 && v[3] >= 0)
    {
        for (int i = 0; i < 4; i++)
            quatre[i] = static_cast<int32_t>(v[i]);
        return n;
    }
    MostraErrorMissatge(msg_general::Param_s_s_s_incorrecte_Usare_s, clau, seccio, fitxer, defecte);
    return n;
}
} // namespace

int LlegeixQuatreEntersINI(const char *fitxer, const char *seccio, const char *clau, int32_t *quatre)
{
    return LlegeixQuatre(fitxer, seccio, clau, quatre);
}

int LlegeixQuatreLongsINI(const char *fitxer, const char *seccio, const char *clau, int32_t *quatre)
{
    return LlegeixQuatre(fitxer, seccio, clau, quatre);
}

int EscriuLongINI(const char *fitxer, const char *seccio, const char *clau, int32_t valor, int32_t defecte,
                  int flags)
{
    // A null text removes the key, so later reads give whatever default their caller passes.
    if ((flags & ESCRIU_INI_ESBORRA_SI_DEFECTE) && valor == defecte)
        return ResultatEscriptura(EscriuCadenaINI(seccio, clau, nullptr, fitxer), flags);
    char text[16];
    snprintf(text, sizeof text, "%" PRId32, valor);
    return ResultatEscriptura(EscriuCadenaINI(seccio, clau, text, fitxer), flags);
}

int EscriuDoubleINI(const char *fitxer, const char *seccio, const char *clau, double valor, int xifres,
                    double defecte, int flags)
{
    // The comparison needs <= because with both values at 0 the tolerance is 0 too.
    if ((flags & ESCRIU_INI_ESBORRA_SI_DEFECTE) &&
        std::fabs(valor - defecte) <= TOLERANCIA_DOUBLE * MaximDouble(std::fabs(valor), std::fabs(defecte)))
        return ResultatEscriptura(EscriuCadenaINI(seccio, clau, nullptr, fitxer), flags);
    char text[64];
    FormataDoubleXifresSignificatives(text, xifres, valor);
    TreuZerosFinalsNombre(text);
    return ResultatEscriptura(EscriuCadenaINI(seccio, clau, text, fitxer), flags);
}

int EscriuCadenaOpcionsINI(const char *fitxer, const char *seccio, const char *clau, const char *valor,
                           const char *defecte, int flags)
{
    // Tested first, so with this flag a null or blank value leaves the key as it is and counts as
    // done.
    if ((flags & ESCRIU_INI_RES_SI_BLANC) && (!valor || EsCadenaEnBlanc(valor))) return 0;
    if ((flags & ESCRIU_INI_ESBORRA_SI_DEFECTE) && valor && defecte && strcmp(valor, defecte) == 0)
        return ResultatEscriptura(EscriuCadenaINI(seccio, clau, nullptr, fitxer), flags);
    // An empty text is written because a null would remove the key.
    if (!valor) return ResultatEscriptura(EscriuCadenaINI(seccio, clau, "", fitxer), flags);
    size_t lon = strlen(valor);
    // FesCamiRelatiu changes the path in place, so it works on a copy of at least MIDA_CAMI bytes.
    char *copia = static_cast<char *>(malloc(lon < MIDA_CAMI ? MIDA_CAMI : lon + 1));
    if (!copia)
    {
        if (!(flags & ESCRIU_INI_SILENCIOS)) MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    memcpy(copia, valor, lon + 1);
    // The path is made relative to the folder of the INI file; a text too long for MIDA_CAMI is
    // written unchanged.
    if ((flags & ESCRIU_INI_CAMI_RELATIU) && fitxer && lon < MIDA_CAMI)
    {
        char carpeta[MIDA_CAMI];
        CopiaDirectoriDeCami(carpeta, sizeof carpeta, fitxer);
        FesCamiRelatiu(carpeta, copia);
    }
    int r = ResultatEscriptura(EscriuCadenaINI(seccio, clau, copia, fitxer), flags);
    free(copia);
    return r;
}

int InterpretaColorRGB(const char *text, uint32_t *color, bool paleta)
{
    if (!text || !color) return 1;
    // Only the opening parenthesis needs skipping, as the scan stops after the third number.
    if (*text == '(') text++;
    int64_t v[3];
    if (ScanEnters(text, 3, v) != 3) return 1;
    int16_t c[3];
    for (int i = 0; i < 3; i++)
        c[i] = static_cast<int16_t>(v[i]);
    // Only three -1 together mean no colour, and the palette bit is then not added. Otherwise each
    // number keeps its low byte: "255,128,0" gives 0x0080FF, or 0x20080FF with `paleta`, and 300
    // becomes 44.
    if (c[0] == -1 && c[1] == -1 && c[2] == -1)
    {
        *color = COLOR_INI_CAP;
        return 0;
    }
    *color = (static_cast<uint32_t>(c[0]) & 0xFFu) | ((static_cast<uint32_t>(c[1]) & 0xFFu) << 8) |
             ((static_cast<uint32_t>(c[2]) & 0xFFu) << 16) | (paleta ? COLOR_INI_PALETA : 0u);
    return 0;
}

// Has no case for a missing colour: COLOR_INI_CAP comes out as 255,255,255, unlike in
// FormataColorINI.
const char *FormataColorRGB(uint32_t color, bool parentesis)
{
    snprintf(text_color, sizeof text_color, parentesis ? "(%hd,%hd,%hd)" : "%hd,%hd,%hd",
             static_cast<short>(color & 0xFF), static_cast<short>((color >> 8) & 0xFF),
             static_cast<short>((color >> 16) & 0xFF));
    return text_color;
}

char *FormataColorINI(char *buffer, uint32_t color)
{
    // `buffer` needs at least 14 bytes. The palette bit is not written, so the reader must ask for
    // it again with `paleta`.
    if (!buffer) return buffer;
    if (EsSenseColor(color))
        sprintf(buffer, "(%d,%d,%d)", -1, -1, -1);
    else
        sprintf(buffer, "(%hd,%hd,%hd)", static_cast<short>(color & 0xFF),
                static_cast<short>((color >> 8) & 0xFF), static_cast<short>((color >> 16) & 0xFF));
    return buffer;
}

void LlegeixColorINI(const char *seccio, const char *clau, uint32_t *color, const char *fitxer, bool paleta)
{
    if (!color) return;
    char defecte[16], valor[30];
    // The colour passed in is the default and goes through text as well, so after a missing key
    // its palette bit also follows `paleta`.
    FormataColorINI(defecte, *color);
    LlegeixCadenaINI(seccio, clau, defecte, valor, sizeof valor, fitxer);
    const char *p = valor;
    while (*p == ' ' || *p == '\t')
        p++;
    if (*p == '(') p++;
    // The result is ignored: a value that is not three numbers leaves `color` alone, without a
    // message.
    InterpretaColorRGB(p, color, paleta);
}

int EscriuColorINI(const char *seccio, const char *clau, uint32_t color, const char *fitxer)
{
    char text[16];
    // Gives back the result of EscriuCadenaINI itself, non-zero for success, unlike the writers
    // above, and shows no message.
    return EscriuCadenaINI(seccio, clau, FormataColorINI(text, color), fitxer);
}
