/*
 * Formats a decimal number held as text, working on its digits throughout, so neither length nor
 * precision is limited by a numeric type. The arguments are checked first, then the text is split
 * into sign, integer and fraction, rounded to the decimals asked for, grouped, and given its sign
 * last. The result is measured before it is copied, so a short buffer is left untouched.
 */
#include "win32/number_format.h"
#include "win32/gcc_diagnostics.h"

#include <cstring>
#include <string>

namespace
{

bool EsXifra(char c)
{
    return c >= '0' && c <= '9';
}

// Groups the integer digits from the right by the Grouping rule.
std::string Agrupa(const std::string &enter, UINT agrupament, const char *separador)
{
    if (agrupament == 0 || !separador || !*separador)
        return enter;
    // 32 gives a first group of 3 and then groups of 2, so "1234567" becomes "12,34,567"; 30 gives
    // a second size of 0, which ends the loop after one group: "1234,567".
    UINT primer = agrupament >= 10 ? agrupament / 10 : agrupament;
    UINT resta = agrupament >= 10 ? agrupament % 10 : agrupament;
    std::string r;
    size_t fi = enter.size();
    UINT grup = primer;
    // Strictly greater, so that digits filling a group exactly get no separator before them: "123"
    // stays "123".
    while (fi > grup && grup > 0)
    {
        r = separador + enter.substr(fi - grup, grup) + r;
        fi -= grup;
        grup = resta;
    }
    return enter.substr(0, fi) + r;
}

} // namespace

int GetNumberFormatA(LCID locale, DWORD flags, LPCSTR valor, const NUMBERFMTA *format, LPSTR sortida,
                     int n)
{
    static char punt[] = ".", coma[] = ",";
    static const NUMBERFMTA PER_DEFECTE = {2, 1, 3, punt, coma, 1};
    if (!valor || n < 0 || (n > 0 && !sortida))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((format && flags != 0) || (flags & ~LOCALE_NOUSEROVERRIDE))
    {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // The locale matters only when it has to supply the format; with a format given, any value is
    // accepted.
    if (!format && locale != LOCALE_USER_DEFAULT && locale != LOCALE_SYSTEM_DEFAULT &&
        locale != 0x0409)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const NUMBERFMTA &f = format ? *format : PER_DEFECTE;
    // The bound on NegativeOrder also keeps the index into FORMES within its five rows.
    if (f.NumDigits > 9 || f.LeadingZero > 1 || f.NegativeOrder > 4 || !f.lpDecimalSep ||
        !f.lpThousandSep)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }

    const char *p = valor;
    bool negatiu = *p == '-';
    if (negatiu)
        p++;
    std::string enter, fraccio;
    while (EsXifra(*p))
        enter += *p++;
    if (*p == '.')
        for (p++; EsXifra(*p);)
            fraccio += *p++;
    // The scan must have reached the end: a blank, a '+' or a second '.' stops it early. "5." and
    // ".5" pass, while "-" and "." have no digit and fail.
    if (*p || (enter.empty() && fraccio.empty()))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }

    // Round half up on the digits, then drop leading zeros.
    std::string xifres = enter + fraccio;
    size_t decimals = fraccio.size();
    if (decimals > f.NumDigits)
    {
        // "9.995" to 2 decimals: the digits are 9995 and the one at index 3 is '5', so 999 is
        // raised. Each 9 turns to 0 and carries; the carry left over puts a 1 in front, and 1000
        // is split into "10" and "00".
        bool puja = xifres[enter.size() + f.NumDigits] >= '5';
        xifres.resize(enter.size() + f.NumDigits);
        decimals = f.NumDigits;
        for (size_t i = xifres.size(); puja && i > 0; i--)
        {
            if (xifres[i - 1] == '9')
                xifres[i - 1] = '0';
            else
            {
                xifres[i - 1]++;
                puja = false;
            }
        }
        if (puja)
            xifres.insert(xifres.begin(), '1');
    }
    // From here the last NumDigits digits are the decimals, so the split counts from the right and
    // holds even when a carry added a digit: "1.5" gives 150, then "1" and "50".
    xifres.append(f.NumDigits - decimals, '0');
    std::string part_entera = xifres.substr(0, xifres.size() - f.NumDigits);
    std::string part_decimal = xifres.substr(xifres.size() - f.NumDigits);
    size_t zeros = part_entera.find_first_not_of('0');
    part_entera = zeros == std::string::npos ? "" : part_entera.substr(zeros);
    // Judged after rounding, so that "-0.001" to 2 decimals gives "0.00" without a sign.
    bool zero = part_entera.empty() && part_decimal.find_first_not_of('0') == std::string::npos;
    KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
    if (part_entera.empty() && f.LeadingZero)
        part_entera = "0";
    KX_FI_SENSE_AVIS_RESTRICT

    std::string numero = Agrupa(part_entera, f.Grouping, f.lpThousandSep);
    if (f.NumDigits > 0)
        numero += f.lpDecimalSep + part_decimal;
    if (negatiu && !zero)
    {
        static const char *const FORMES[5][2] = {{"(", ")"}, {"-", ""}, {"- ", ""}, {"", "-"}, {"", " -"}};
        numero = FORMES[f.NegativeOrder][0] + numero + FORMES[f.NegativeOrder][1];
    }
    int necessari = (int)numero.size() + 1;
    if (n == 0)
        return necessari;
    if (n < necessari)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    memcpy(sortida, numero.c_str(), numero.size() + 1);
    return necessari;
}
