// Points as text in degrees, minutes and seconds, or in X and Y.
#include "docrel/point_text.h"

#include "general/number_texts.h"
#include "general/rounding.h"
#include "general/strings.h"
#include "general/units.h"
#include "refsys/refsys_tables.h"
#include "refsys/refsys_units.h"
#include "rel/metadata_record.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
const char GRAU = '\xB0';
const size_t MIDA_NOM_SIST_REF = 40;
const size_t MAX_XIFRA = 40;

// Degrees, minutes and seconds as printed: seconds that would print as 60 carry into the
// minutes, and those into the degrees; the sign goes on the first part that is not zero.
std::string GrausMinutsSegons(double angle, const char *format_graus)
{
    double g = 0, m = 0, s = 0;
    const double a = std::fabs(angle);
    ConverteixGrausAGMS(a, &g, &m, &s);
    g = std::fabs(g);
    m = std::fabs(m);
    // The split passes the minutes through six decimals, too few for seconds printed with four:
    // the seconds are taken again from what the degrees and minutes leave.
    s = ((a - g) * 60 - m) * 60;
    if (s < 0) s = 0;
    s = std::round(s * 1e4) / 1e4;
    if (s >= 60)
    {
        s -= 60;
        m += 1;
    }
    if (m >= 60)
    {
        m -= 60;
        g += 1;
    }
    if (angle < 0)
    {
        if (g != 0)
            g = -g;
        else if (m != 0)
            m = -m;
        else if (s != 0)
            s = -s;
    }
    char graus[32], minuts[32], segons[32];
    snprintf(graus, sizeof graus, format_graus, g);
    snprintf(minuts, sizeof minuts, "%c %2.0lf", GRAU, m);
    snprintf(segons, sizeof segons, "%7.4lf", s);
    TreuZerosFinalsNombre(segons);
    return std::string(graus) + minuts + "' " + segons + "''";
}

std::string TextNombre(double valor)
{
    char text[64];
    FormataDoubleXifresSignificatives(text, 15, valor);
    TreuZerosFinalsNombre(text);
    return text;
}

// The number of the text between `inici` and `fi` (leading blanks skipped, at most 40
// characters).
bool LlegeixNombre(const std::string &text, size_t inici, size_t fi, double *valor)
{
    if (fi < inici) return false;
    std::string tros = text.substr(inici, fi - inici);
    const size_t primer = tros.find_first_not_of(" \t");
    if (primer == std::string::npos) return false;
    tros = tros.substr(primer, MAX_XIFRA);
    char sobra;
    return sscanf(tros.c_str(), "%lf %c", valor, &sobra) == 1;
}

// One angle "<degrees>°<blank><minutes>'<blank><seconds>''" from `pos`; `pos` moves past it.
bool LlegeixAngle(const std::string &text, size_t &pos, double *angle)
{
    const size_t grau = text.find(GRAU, pos);
    if (grau == std::string::npos) return false;
    const size_t apostrof = text.find('\'', grau + 2);
    if (apostrof == std::string::npos) return false;
    const size_t dos = text.find("''", apostrof + 2);
    if (dos == std::string::npos) return false;
    double g, m, s;
    if (!LlegeixNombre(text, pos, grau, &g) || !LlegeixNombre(text, grau + 2, apostrof, &m) ||
        !LlegeixNombre(text, apostrof + 2, dos, &s))
        return false;
    if (ConverteixGMSAGraus(angle, &g, &m, &s) != 0) return false;
    pos = dos + 2;
    return true;
}
} // namespace

int EscriuCoordenadesPuntText(char *text, size_t mida, const double *y, const double *x, const char *sist_ref)
{
    if (text && mida > 0) text[0] = '\0';
    if (!text || mida == 0 || !y || !x || !sist_ref) return 1;
    char sistema[MIDA_ID_SIST_REF_MD];
    CopiaCadenaLimitada(sistema, sist_ref, MIDA_NOM_SIST_REF + 1);
    bool geografic = false;
    // The tables' own identifiers count as known too, not only their aliases.
    if (DonaIdGeodesOficial(sistema, sizeof sistema, nullptr, 1) == 1)
    {
        const char *unitats = DonaUnitatsProjeccio(sistema);
        geografic = unitats && SonUnitatsEquivalents(unitats, "deg");
    }
    std::string linia;
    if (geografic)
        linia = "long: " + GrausMinutsSegons(*x, "%4.0lf") + " lat: " + GrausMinutsSegons(*y, "%3.0lf");
    else
        linia = "X: " + TextNombre(*x) + " Y: " + TextNombre(*y);
    linia += std::string(" (") + sistema + ")";
    if (linia.size() >= mida) return 1;
    memcpy(text, linia.c_str(), linia.size() + 1);
    return 0;
}

int LlegeixCoordenadesPuntText(const char *text, double *x, double *y, char *sist_ref, size_t mida)
{
    if (!text || !x || !y || !sist_ref || mida == 0) return 1;
    std::string t(text);
    t.erase(0, t.find_first_not_of(" \t") == std::string::npos ? t.size() : t.find_first_not_of(" \t"));
    *x = *y = VALOR_SENSE_MD;
    size_t pos;
    if (t.compare(0, 6, "long: ") == 0)
    {
        pos = 6;
        if (!LlegeixAngle(t, pos, x)) return 1;
        const size_t lat = t.find("lat: ", pos);
        if (lat == std::string::npos) return 1;
        pos = lat + 5;
        if (!LlegeixAngle(t, pos, y)) return 1;
    }
    else if (t.compare(0, 3, "X: ") == 0)
    {
        const size_t fi_x = t.find(' ', 3);
        if (fi_x == std::string::npos || !LlegeixNombre(t, 3, fi_x, x)) return 1;
        const size_t ye = t.find("Y: ", fi_x);
        if (ye == std::string::npos) return 1;
        const size_t fi_y = t.find(' ', ye + 3);
        if (fi_y == std::string::npos || !LlegeixNombre(t, ye + 3, fi_y, y)) return 1;
        pos = fi_y;
    }
    else
        return 1;
    const size_t obre = t.find('(', pos);
    if (obre == std::string::npos) return 1;
    const size_t tanca = t.find(')', obre + 1);
    if (tanca == std::string::npos) return 1;
    CopiaCadenaLimitada(sist_ref, t.substr(obre + 1, tanca - obre - 1).c_str(), mida);
    return 0;
}
