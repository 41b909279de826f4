/*
 * Gives pseudo-random integers, reals, texts and Gaussian deviates from separate generators.
 * Integers, doubles and texts draw on one 64-bit static state, set by FixaLlavorAtzar. The two
 * float generators keep part of their state in the caller's seed and part in a static table, so
 * the caller must pass the same variable back unchanged; a seed of 0 or below restarts them. The
 * Gaussian draws on the first of these, and their sequences mix if used together.
 */
#include "general/random.h"

#include "win32/system_info.h"
#include "win32/time.h"

#include <cmath>
#include <ctime>

// The last result of InicialitzaAtzarUnic, added to the next seed so that two calls within one
// millisecond can still differ.
uint32_t LLAVOR_ATZAR_GUARDADA = 0;

namespace
{
const uint64_t MULTIPLICADOR_ATZAR = (346ull << 32) + 20021ull;
uint64_t g_estat_atzar = 1;

// The next draw of the standard generator, from 0 to 2^31 - 1.
int32_t DonaTiradaAtzar()
{
    // The product is meant to wrap modulo 2^64. The draw comes from the upper half because the low
    // bits of such a generator repeat with short periods. From state 1 the first draw is 346.
    g_estat_atzar = g_estat_atzar * MULTIPLICADOR_ATZAR + 1;
    return static_cast<int32_t>((g_estat_atzar >> 32) & 0x7FFFFFFFu);
}

ESTAT_ATZAR_MINIM g_minim = {};
ESTAT_ATZAR_LECUYER g_lecuyer = {123456789, {}, 0};
ESTAT_ATZAR_GAUSSIANA g_gaussiana = {};

const int32_t N_TAULA = 32;

// Schrage's step: a * s mod m without overflow, for m = a * q + r with r < q.
inline int32_t PasSchrage(int32_t s, int32_t a, int32_t m, int32_t q, int32_t r)
{
    // With s = 200000, a = 16807 and m = 2147483647, k is 1 and the result 16807 * 72227 - 2836 =
    // 1213916353, while the direct product would not fit in 32 bits.
    int32_t k = s / q;
    s = a * (s - k * q) - r * k;
    if (s < 0) s += m;
    return s;
}

// The start value of a restart from a seed of 0 or below: its magnitude, at least 1. A
// magnitude that is a multiple of the modulus would keep the generator at 0, and the most
// negative seed has no magnitude in 32 bits: both are taken modulo m.
int32_t LlavorInicial(int32_t llavor, int32_t m)
{
    int64_t s = -static_cast<int64_t>(llavor);
    // Also taken by a positive seed, which DonaUniformeAtzar passes while its table is empty: that
    // sequence starts from 1.
    if (s < 1) return 1;
    if (s >= m)
    {
        s %= m;
        if (s == 0) s = 1;
    }
    return static_cast<int32_t>(s);
}

// Results above 0.99999988 are given as the float just below 1.
float Limita(float t)
{
    // Keeps the result below 1 when the conversion to float rounds up.
    return static_cast<double>(t) > 0.99999988 ? 0.9999998807907104f : t;
}
} // namespace

void FixaLlavorAtzar(uint32_t llavor)
{
    g_estat_atzar = llavor;
}

void InicialitzaAtzar()
{
    FixaLlavorAtzar(static_cast<uint32_t>(KxTempsActual()));
}

uint32_t InicialitzaAtzarUnic(uint32_t extra)
{
    SYSTEMTIME ara;
    GetSystemTime(&ara);
    uint32_t llavor = GetCurrentProcessId() +
                      ((static_cast<uint32_t>(ara.wMinute) << 24) +
                       (static_cast<uint32_t>(ara.wSecond) << 16) + ara.wMilliseconds) +
                      LLAVOR_ATZAR_GUARDADA + extra;
    FixaLlavorAtzar(llavor);
    // The first draw becomes the new seed; the next one is saved and returned.
    FixaLlavorAtzar(static_cast<uint32_t>(DonaEnterAtzar(0x7FFFFFFF)));
    LLAVOR_ATZAR_GUARDADA = static_cast<uint32_t>(DonaEnterAtzar(0x7FFFFFFF));
    return LLAVOR_ATZAR_GUARDADA;
}

int32_t DonaEnterAtzar(int32_t n)
{
    // Avoids a division by zero and leaves the state unmoved. For a positive n the result goes
    // from 0 to n - 1.
    if (n == 0) return 0;
    return DonaTiradaAtzar() % n;
}

double DonaDoubleAtzar(double a, double b)
{
    // r is at most 2147483646, so the fraction starts at 0 and stays just under 1 before rounding.
    int32_t r = DonaEnterAtzar(0x7FFFFFFF);
    const long double factor = 1.0L / 2147483647.0L;
    return static_cast<double>(a + r * (b - a) * factor);
}

char *OmpleCadenaAtzar(char *cadena, int32_t n)
{
    int32_t i = 0;
    for (; i < n; i++)
    {
        // 30 to 55 give the letters A to Z and 0 to 29 the digits, three values for each: 37 gives
        // H and 17 gives 7. `cadena` needs n + 1 bytes.
        int32_t k = DonaEnterAtzar(56);
        cadena[i] = k >= 30 ? static_cast<char>('A' + (k - 30)) : static_cast<char>('0' + k % 10);
    }
    cadena[i] = '\0';
    return cadena;
}

float DonaUniformeAtzar(int32_t *llavor)
{
    const int32_t IA = 16807, IM = 2147483647, IQ = 127773, IR = 2836, NDIV = 67108864;
    // iy is 0 only while the table is empty. The restart makes 40 steps: the first 8 are discarded
    // and the other 32 fill the table.
    if (*llavor <= 0 || g_minim.iy == 0)
    {
        *llavor = LlavorInicial(*llavor, IM);
        for (int32_t j = N_TAULA + 7; j >= 0; j--)
        {
            *llavor = PasSchrage(*llavor, IA, IM, IQ, IR);
            if (j < N_TAULA) g_minim.taula[j] = *llavor;
        }
        g_minim.iy = g_minim.taula[0];
    }
    *llavor = PasSchrage(*llavor, IA, IM, IQ, IR);
    // The previous output picks the entry to give now, and the new step replaces it. iy is below
    // 2^31 and NDIV is 2^26, so j stays within 0 to 31.
    int32_t j = g_minim.iy / NDIV;
    g_minim.iy = g_minim.taula[j];
    g_minim.taula[j] = *llavor;
    return Limita(4.656612873077393e-10f * static_cast<float>(g_minim.iy));
}

float DonaUniformeAtzarLEcuyer(int32_t *llavor)
{
    const int32_t IM1 = 2147483563, IM2 = 2147483399, IMM1 = IM1 - 1;
    const int32_t IA1 = 40014, IA2 = 40692, IQ1 = 53668, IQ2 = 52774, IR1 = 12211, IR2 = 3791;
    const int32_t NDIV = 67108862;
    // Only a seed of 0 or below fills the table, so a sequence has to begin with one.
    if (*llavor <= 0)
    {
        *llavor = LlavorInicial(*llavor, IM1);
        g_lecuyer.segon = *llavor;
        for (int32_t j = N_TAULA + 7; j >= 0; j--)
        {
            *llavor = PasSchrage(*llavor, IA1, IM1, IQ1, IR1);
            if (j < N_TAULA) g_lecuyer.taula[j] = *llavor;
        }
        g_lecuyer.iy = g_lecuyer.taula[0];
    }
    *llavor = PasSchrage(*llavor, IA1, IM1, IQ1, IR1);
    g_lecuyer.segon = PasSchrage(g_lecuyer.segon, IA2, IM2, IQ2, IR2);
    int32_t j = g_lecuyer.iy / NDIV;
    g_lecuyer.iy = g_lecuyer.taula[j] - g_lecuyer.segon;
    g_lecuyer.taula[j] = *llavor;
    // Brings the difference of the two generators back to 1 to IMM1, which keeps the next j within
    // 0 to 31.
    if (g_lecuyer.iy < 1) g_lecuyer.iy += IMM1;
    return Limita(static_cast<float>(4.656613057391769e-10 * g_lecuyer.iy));
}

double DonaGaussianaAtzar(int32_t *llavor)
{
    // A restart of the uniform generator also drops a deviate computed from the old sequence.
    if (*llavor <= 0) g_gaussiana.hi_ha_desviacio = 0;
    // Every second call returns the kept deviate without advancing the seed.
    if (g_gaussiana.hi_ha_desviacio)
    {
        g_gaussiana.hi_ha_desviacio = 0;
        return g_gaussiana.desviacio;
    }
    float x1, x2, s;
    // Draws points until one falls inside the unit circle and off its centre, where the logarithm
    // and the division would fail.
    do
    {
        x1 = 2.0f * DonaUniformeAtzar(llavor) - 1.0f;
        x2 = 2.0f * DonaUniformeAtzar(llavor) - 1.0f;
        s = x1 * x1 + x2 * x2;
    } while (!(s > 0.0f && s < 1.0f));
    double f = std::sqrt(-2.0 * std::log(static_cast<double>(s)) / s);
    g_gaussiana.desviacio = static_cast<float>(x1 * f);
    g_gaussiana.hi_ha_desviacio = 1;
    return x2 * f;
}

void ReiniciaEstatAtzar()
{
    // The zeroed iy of g_minim makes the next DonaUniformeAtzar refill its table; seeds held by
    // callers are not touched.
    g_estat_atzar = 1;
    LLAVOR_ATZAR_GUARDADA = 0;
    g_minim = {};
    g_lecuyer = {};
    g_lecuyer.segon = 123456789;
    g_gaussiana = {};
}
