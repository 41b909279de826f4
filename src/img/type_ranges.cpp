/*
 * Fits computed doubles to the raster cell types and works out the scalings, valid ranges, types
 * and NODATA values that go with them. A type code is first reduced to a family, ignoring the
 * sign, and the family selects one row of bounds. Functions that go through FamiliaAcceptada
 * report an unsupported code to the user, while the range query, the filter and the two choosers
 * stay silent. The AjustaValorTipus functions take no code and work from fixed bounds. No state is
 * kept between calls.
 */
#include "img/type_ranges.h"

#include "general/message_boxes.h"
#include "messages/general.h"

#include <cfloat>
#include <cmath>

namespace
{
// The enumerator's value is the row index in RangComplet, so a new family needs its row at the
// same position there.
enum class Familia
{
    cap,
    bit,
    byte,
    uinteger,
    integer,
    llarg,
    real
};

Familia FamiliaDeCodi(int32_t codi)
{
    // By the code's absolute value; codes 1 to 5 and their run-length forms, 0 and 10 for bits.
    static const Familia PER_CODI[] = {Familia::bit,   Familia::byte, Familia::integer,
                                       Familia::llarg, Familia::real, Familia::uinteger};
    if (codi == 10) return Familia::bit;
    if (codi < -5 || codi > 5) return Familia::cap;
    // The check above keeps the index within 0 to 5. The table follows the code numbers, not the
    // order of Familia: 5 and -5 both reach uinteger, its last entry.
    return PER_CODI[codi < 0 ? -codi : codi];
}

// The family, or cap after message 251.
Familia FamiliaAcceptada(int32_t codi)
{
    Familia f = FamiliaDeCodi(codi);
    if (f == Familia::cap) MostraErrorMissatge(msg_general::Tipus_raster_no_suportat);
    return f;
}

void RangComplet(Familia f, double *minim, double *maxim)
{
    // In the order of Familia.
    static const double RANGS[][2] = {{0, 0},
                                      {0, 1},
                                      {MinimTipusByte, MaximTipusByte},
                                      {MinimTipusUInteger, MaximTipusUInteger},
                                      {MinimTipusInteger, MaximTipusInteger},
                                      {MinimTipusLong, MaximTipusLong},
                                      {MinimTipusReal, MaximTipusReal}};
    *minim = RANGS[static_cast<int>(f)][0];
    *maxim = RANGS[static_cast<int>(f)][1];
}

// The range that the type's default NODATA leaves free.
void RangSenseNoData(Familia f, double *minim, double *maxim)
{
    RangComplet(f, minim, maxim);
    // The end where the default NODATA sits is given up: byte becomes 0 to 254, integer -32767 to
    // 32767. Bit keeps both its values.
    switch (f)
    {
    case Familia::byte:
    case Familia::uinteger:
        *maxim -= 1;
        break;
    case Familia::integer:
    case Familia::llarg:
        *minim += 1;
        break;
    case Familia::real:
        *minim = MinimTipusRealSenseNoData;
        break;
    default:
        break;
    }
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The value must already be within the
// int32_t range, as the cast is undefined beyond it; callers check the bounds first.
double Arrodoneix(double v)
{
    return static_cast<double>(v >= 0 ? static_cast<int32_t>(v + 0.5) : static_cast<int32_t>(v - 0.5));
}

int32_t Retalla(double *valor, int32_t codi, bool sense_nodata)
{
    if (!valor) return 1;
    Familia f = FamiliaAcceptada(codi);
    if (f == Familia::cap) return 1;
    double mn = 0, mx = 0;
    if (sense_nodata)
        RangSenseNoData(f, &mn, &mx);
    else
        RangComplet(f, &mn, &mx);
    double &v = *valor;
    if (f == Familia::bit)
        v = v != 0 ? 1 : 0;
    else if (f == Familia::real)
    {
        // NaN fails both tests and stays NaN, whereas the negated test of the integer types below
        // sends it to the minimum.
        if (v < mn)
            v = mn;
        else if (v > mx)
            v = mx;
        if (v > -FLT_MIN && v < FLT_MIN) v = 0;
    }
    else if (!(v >= mn))
        v = mn;
    else if (v > mx)
        v = mx;
    else
        v = Arrodoneix(v);
    return 0;
}

// The tolerance is relative to the larger magnitude, so 0 matches only 0 here; values close to
// zero need EsZero.
bool IgualsTolerancia(double a, double b, double epsilon)
{
    return std::fabs(a - b) <= 25 * epsilon * std::fmax(std::fabs(a), std::fabs(b));
}
bool EsZero(double a)
{
    return a >= -1e-9 && a <= 1e-9 && std::fabs(a) <= 25 * DBL_EPSILON;
}
bool Iguals(double a, double b)
{
    return IgualsTolerancia(a, b, DBL_EPSILON);
}

// Types whose range starts at 0.
double AjustaDesDeZero(double v, double n, double maxim)
{
    if (EsZero(v)) return EsZero(n) ? n : 0;
    if (Iguals(v, ValorNoDadaRaster)) return n;
    if (EsZero(n))
    {
        // With NODATA 0 and a maximum of 255, -3 becomes 1, 300 becomes 255 and 0.4 stays.
        if (v > 0 && v < maxim) return v;
        return v >= maxim ? maxim : 1;
    }
    if (Iguals(n, maxim))
    {
        // With NODATA 255 at the top, 255 and 300 both become 254, and -3 becomes 0.
        if (v > 0 && v < maxim) return v;
        return v >= maxim ? maxim - 1 : 0;
    }
    // The NODATA is at neither end here. A value matching it comes back as exactly n, even when n
    // is out of range, as -9999 is for a byte.
    if (Iguals(v, n)) return n;
    if (v >= maxim) return maxim;
    if (v > 0) return v;
    return 0;
}

// Each clamp checks the NODATA at its own end: for integer, 40000 gives 32767, or 32766 when the
// NODATA is 32767. Values strictly inside are not compared with the NODATA.
double AjustaAmbSigne(double v, double n, double minim, double maxim)
{
    if (EsZero(v)) return EsZero(n) ? n : 0;
    if (Iguals(v, ValorNoDadaRaster)) return n;
    if (v >= maxim) return Iguals(n, maxim) ? maxim - 1 : maxim;
    if (v > minim) return v;
    return Iguals(n, minim) ? minim + 1 : minim;
}

bool Cap(double v, double mn, double mx)
{
    return mn <= v && v <= mx;
}
} // namespace

int32_t RetallaValorATipus(double *valor, int32_t codi)
{
    return Retalla(valor, codi, false);
}

int32_t RetallaValorATipusSenseNoData(double *valor, int32_t codi)
{
    return Retalla(valor, codi, true);
}

int32_t ValidaValorATipus(double *valor, int32_t codi)
{
    if (!valor) return 1;
    Familia f = FamiliaAcceptada(codi);
    if (f == Familia::cap) return 1;
    double &v = *valor;
    if (f == Familia::bit)
    {
        v = v != 0 ? 1 : 0;
        return 0;
    }
    double mn = 0, mx = 0;
    RangComplet(f, &mn, &mx);
    // Bounds are checked before rounding, so 255.3 is refused for a byte although it would round
    // to 255.
    if (!Cap(v, mn, mx)) return 1;
    if (f != Familia::real) v = Arrodoneix(v);
    return 0;
}

int32_t CalculaGuanyOffset(double *guany, double *offset, double y1, double y2, double x1, double x2)
{
    if (!guany || !offset) return 1;
    // The two x must differ by more than about 3e-6 of the larger magnitude. Two zeros fail as
    // well, so the division never meets a zero difference.
    if (std::fabs(x1 - x2) > 25 * FLT_EPSILON * std::fmax(std::fabs(x1), std::fabs(x2)))
    {
        *guany = (y2 - y1) / (x2 - x1);
        *offset = y1 - *guany * x1;
        return 0;
    }
    *guany = 1;
    *offset = 0;
    return 1;
}

int32_t CalculaGuanyOffsetATipus(double *guany, double *offset, int32_t codi, double minim, double maxim)
{
    if (!guany || !offset) return 1;
    Familia f = FamiliaAcceptada(codi);
    switch (f)
    {
    case Familia::cap:
        return 1;
    case Familia::bit:
    case Familia::real:
        *guany = 1;
        *offset = 0;
        return 0;
    case Familia::llarg:
        if (std::fabs(maxim - minim) > 25 * FLT_EPSILON * std::fmax(std::fabs(maxim), std::fabs(minim)))
        {
            *guany = 4294967295.0 / (maxim - minim);
            *offset = MinimTipusLong - *guany * minim;
            return 0;
        }
        *guany = 1;
        *offset = 0;
        return 1;
    default:
    {
        double mn = 0, mx = 0;
        RangComplet(f, &mn, &mx);
        // The maxima form the first point. For a byte and 100 to 200, the gain is (0 - 255) / (100
        // - 200) = 2.55 and the offset 255 - 2.55 * 200 = -255, so 100 maps to 0.
        return CalculaGuanyOffset(guany, offset, mx, mn, maxim, minim);
    }
    }
}

void AplicaGuanyOffset(double *valor, double guany, double offset)
{
    if (valor) *valor = guany * *valor + offset;
}

bool DonaRangValorsTipus(int8_t codi, double *minim, double *maxim)
{
    // Code 10 is ruled out before the lookup, which would accept it as a bit.
    const Familia f = codi >= 10 ? Familia::cap : FamiliaDeCodi(codi);
    if (f == Familia::cap) return false;
    if (f == Familia::real)
        *minim = MinimTipusFloat, *maxim = MaximTipusFloat;
    else
        RangComplet(f, minim, maxim);
    return true;
}

int32_t DonaRangValidTipus(int8_t codi, uint8_t te_nodata, double nodata, double *minim, double *maxim,
                           double *nodata_sortida)
{
    if (!minim || !maxim || !nodata_sortida) return 1;
    Familia f = FamiliaAcceptada(codi);
    if (f == Familia::cap) return 1;
    double mn = 0, mx = 0;
    RangComplet(f, &mn, &mx);
    if (te_nodata)
    {
        switch (f)
        {
        case Familia::bit:
            if (!(nodata > 0 && nodata < 1))
            {
                nodata = 0;
                mn = 1;
            }
            break;
        case Familia::byte:
        case Familia::uinteger:
            // A NODATA of 255, or one a byte cannot hold such as -9999, becomes 255 with range 0
            // to 254. One strictly inside leaves the range whole, so the range still contains it.
            if (nodata < mn || nodata >= mx)
            {
                nodata = mx;
                mx -= 1;
            }
            else if (nodata == mn)
                mn += 1;
            break;
        case Familia::integer:
        case Familia::llarg:
            // A NODATA at the top moves to the bottom: for integer, 32767 becomes -32768 and the
            // range starts at -32767.
            if (nodata < mn || nodata >= mx)
                nodata = mn, mn += 1;
            else if (nodata == mn)
                mn += 1;
            break;
        case Familia::real:
            if (nodata < mn || nodata >= mx || nodata == mn)
            {
                nodata = mn;
                // mn is negative, so this raises it toward zero. The step is relative because
                // adding 1 would not change a double of this size.
                mn = mn - 5 * FLT_EPSILON * mn;
            }
            break;
        case Familia::cap:
            break;
        }
    }
    *minim = mn;
    *maxim = mx;
    *nodata_sortida = nodata;
    return 0;
}

double AjustaValorTipusBit(double v, double n)
{
    return AjustaDesDeZero(v, n, 1);
}
double AjustaValorTipusByte(double v, double n)
{
    return AjustaDesDeZero(v, n, MaximTipusByte);
}
double AjustaValorTipusUInteger(double v, double n)
{
    return AjustaDesDeZero(v, n, MaximTipusUInteger);
}
double AjustaValorTipusInteger(double v, double n)
{
    return AjustaAmbSigne(v, n, MinimTipusInteger, MaximTipusInteger);
}
double AjustaValorTipusLong(double v, double n)
{
    return AjustaAmbSigne(v, n, MinimTipusLong, MaximTipusLong);
}

double AjustaValorTipusReal(double v, double n)
{
    // A step of a few FLT_EPSILON vanishes next to FM in double arithmetic: the clamp goes to the
    // neighbouring float instead, so that it never equals a NODATA of ±FM.
    const double dins = std::nextafter(static_cast<float>(MaximTipusReal), 0.0f);
    // Matched exactly, without the tolerance of the other fitters, and before the clamps can act
    // on it.
    if (v == ValorNoDadaRaster) return n;
    if (v >= MaximTipusReal) return Iguals(n, MaximTipusReal) ? dins : MaximTipusReal;
    if (v > MinimTipusReal) return v;
    return Iguals(n, MinimTipusReal) ? -dins : MinimTipusReal;
}

double FiltraValorTipus(double valor, int32_t codi)
{
    if (codi == 8 || codi == -8)
        return std::isfinite(valor) && !Iguals(valor, ValorNoDadaRaster) ? valor : ValorNoDadaRaster;
    // Code 10 keeps bits as code 0 does, but is no type of a value.
    const Familia f = codi == 10 ? Familia::cap : FamiliaDeCodi(codi);
    if (f == Familia::cap) return ValorNoDadaRaster;
    double minim, maxim;
    RangComplet(f, &minim, &maxim);
    // A value out of range takes the type's own no-value: the top of the unsigned types, else the
    // bottom.
    const bool sense_signe = f == Familia::byte || f == Familia::uinteger;
    // Nothing is rounded: for a byte, 3.7 stays, while 300 and NaN give 255.
    return Cap(valor, minim, maxim) ? valor : (sense_signe ? maxim : minim);
}

int8_t TriaTipusRLEPerRang(double minim, double maxim, int32_t flotant, const double *nodata)
{
    auto caben = [&](double mn, double mx)
    { return Cap(minim, mn, mx) && Cap(maxim, mn, mx) && (!nodata || Cap(*nodata, mn, mx)); };
    if (flotant > 0) return caben(MinimTipusReal, MaximTipusReal) ? -4 : -8;
    if (minim == 0 && maxim == 1 && (!nodata || *nodata == 0 || *nodata == 1)) return 0;
    // From here the narrower types come first, and signed 16-bit before unsigned: 0 to 300 gives
    // -2, 0 to 40000 gives -5, -1 to 40000 gives -3. Fractions are not detected, so real data must
    // be declared through flotant.
    if (caben(MinimTipusByte, MaximTipusByte)) return -1;
    if (caben(MinimTipusInteger, MaximTipusInteger)) return -2;
    if (caben(MinimTipusUInteger, MaximTipusUInteger)) return -5;
    if (caben(MinimTipusLong, MaximTipusLong)) return -3;
    return -8;
}

double TriaNoDataPerRang(double minim, double maxim, int8_t codi, double *nodata, int8_t *codi_sortida)
{
    double triat;
    int8_t tipus = codi;
    const int8_t signe = codi < 0 ? -1 : 1;
    // Types from 0 try their top value first, signed types their bottom one.
    auto des_de_zero = [&](double mx, double ample, int8_t codi_ample)
    {
        // Strict comparisons keep the chosen end out of the data. For code 1, 0 to 200 gives 255,
        // 1 to 255 gives 0, and 0 to 255 has no free end, so it moves to code 2 with 32767.
        if (maxim < mx)
            triat = mx;
        else if (minim > 0)
            triat = 0;
        else
            triat = ample, tipus = codi_ample;
    };
    auto amb_signe = [&](double mn, double mx, double ample, int8_t codi_ample)
    {
        if (minim > mn)
            triat = mn;
        else if (maxim < mx)
            triat = mx;
        else
            triat = ample, tipus = codi_ample;
    };
    switch (codi)
    {
    case 0:
        des_de_zero(1, MaximTipusByte, 1);
        break;
    case 1:
    case -1:
        // The sign carries over to the wider type: -1 widens to -2, and 1 to 2.
        des_de_zero(MaximTipusByte, MaximTipusInteger, static_cast<int8_t>(2 * signe));
        break;
    case 5:
    case -5:
        des_de_zero(MaximTipusUInteger, MaximTipusLong, static_cast<int8_t>(3 * signe));
        break;
    case 2:
    case -2:
        amb_signe(MinimTipusInteger, MaximTipusInteger, MaximTipusLong, static_cast<int8_t>(3 * signe));
        break;
    case 3:
    case -3:
        amb_signe(MinimTipusLong, MaximTipusLong, MaximTipusReal, static_cast<int8_t>(4 * signe));
        break;
    case 4:
    case -4:
        amb_signe(MinimTipusReal, MaximTipusReal, ValorNoDadaRaster, static_cast<int8_t>(8 * signe));
        break;
    default:
        amb_signe(ValorNoDadaRaster, -ValorNoDadaRaster, ValorNoDadaRaster, 8);
        break;
    }
    if (nodata) *nodata = triat;
    if (codi_sortida) *codi_sortida = tipus;
    return triat;
}
