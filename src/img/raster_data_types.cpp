/*
 * Describes the cell types of rasters and derives row sizes, significant digits and text widths
 * from them. The lookups scan one constant table, whereas the other functions switch on the code
 * by themselves, so a new type needs its table row and a case in each switch that should know it.
 * The width of a band's values is computed from its limits and NODATA rather than from its type.
 * Nothing here allocates or keeps state.
 */
#include "img/raster_data_types.h"

#include "general/numeric_limits.h"
#include "img/raster_bands.h"

#include <cmath>
#include <cstring>

// Codes 30 and 82-85 keep the byte counts that their rows have always had (4); they are not the
// size of a sample, which the resampling kernels take from the value type of the code.
const TIPUS_DADA_RASTER TaulaTipusDadaRaster[N_TIPUS_DADA_RASTER] = {
    {127, "string", 0, 0},
    {0, "bit", 0, 0},
    {10, "bit", 0, 0},
    {1, "byte", 1, 1},
    {-1, "byte-RLE", 1, -1},
    {2, "integer", 2, 2},
    {-2, "integer-RLE", 2, -2},
    {5, "uinteger", 2, 2},
    {-5, "uinteger-RLE", 2, -2},
    {3, "long", 4, 4},
    {-3, "long-RLE", 4, -4},
    {30, "integer", 4, 2},
    {4, "real", 4, 4},
    {-4, "real-RLE", 4, -4},
    {8, "double", 8, 8},
    {-8, "double-RLE", 8, -8},
    {40, "real", 4, 4},
    {50, "double", 8, 8},
    {11, "byte-JPEG", 1, 1},
    {12, "byte-JPEG2000", 1, 1},
    {13, "byte-MrSID", 1, 1},
    {14, "byte-ECW", 1, 1},
    {15, "byte-TIFF", 1, 1},
    {22, "integer-JPEG2000", 2, 2},
    {23, "integer-MrSID", 2, 2},
    {24, "integer-ECW", 2, 2},
    {25, "integer-TIFF", 2, 2},
    {52, "uinteger-JPEG2000", 2, 2},
    {53, "uinteger-MrSID", 2, 2},
    {54, "uinteger-ECW", 2, 2},
    {55, "uinteger-TIFF", 2, 2},
    {32, "long-JPEG2000", 4, 4},
    {33, "long-MrSID", 4, 4},
    {34, "long-ECW", 4, 4},
    {35, "long-TIFF", 4, 4},
    {42, "real-JPEG2000", 4, 4},
    {43, "real-MrSID", 4, 4},
    {44, "real-ECW", 4, 4},
    {45, "real-TIFF", 4, 4},
    {82, "double-JPEG2000", 4, 8},
    {83, "double-MrSID", 4, 8},
    {84, "double-ECW", 4, 8},
    {85, "double-TIFF", 4, 8},
    {20, "4 bits", 0, 20},
    {-20, "4 bits-RLE", 0, -20},
};

namespace
{
// Marks, with either sign, a limit that the caller does not supply; DonaAmpladaValorsBanda then
// uses the band's statistics.
const double NO_VALOR = 2.9e+301;

bool SonIguals(double a, double b)
{
    return SonDiferentsRelatiuDouble(a, b) == 0;
}

// Digits of the integer part of a value: its logarithm (0 for zero), plus one for the sign.
double XifresValor(double v)
{
    // The logarithm of zero would be minus infinity, hence the test. The result is one short of
    // the digit count: 250 gives 2.398 and -250 gives 3.398. The caller adds the missing one.
    double xifres = SonIguals(v, 0.0) ? 0.0 : std::log10(std::fabs(v));
    return v < 0 ? xifres + 1 : xifres;
}

bool EsLimitValid(double v)
{
    return std::isfinite(v) && !SonIguals(v, NO_VALOR) && !SonIguals(v, -NO_VALOR);
}
} // namespace

// The pointer handed out refers to the constant table and must not be freed. It may be omitted to
// test only whether the code exists, and stays untouched when it does not.
int DonaTipusDadaDeCodi(const TIPUS_DADA_RASTER **tipus, int8_t codi)
{
    for (const TIPUS_DADA_RASTER &t : TaulaTipusDadaRaster)
        if (t.codi == codi)
        {
            if (tipus) *tipus = &t;
            return 1;
        }
    return 0;
}

// Some names occur twice and the first row wins, so the table order matters: "integer" gives code
// 2 and not 30, "real" 4 and not 40, "double" 8 and not 50. Case must match.
int DonaTipusDadaDeNom(const TIPUS_DADA_RASTER **tipus, const char *nom)
{
    if (!nom) return 0;
    for (const TIPUS_DADA_RASTER &t : TaulaTipusDadaRaster)
        if (strcmp(t.nom, nom) == 0)
        {
            if (tipus) *tipus = &t;
            return 1;
        }
    return 0;
}

int EsTipusRLE(int8_t codi)
{
    switch (codi)
    {
    case -1:
    case -2:
    case -3:
    case -4:
    case -5:
    case -8:
    case -20:
        return 1;
    default:
        return 0;
    }
}

namespace
{
// A row too long for the count is no known size: callers size buffers from it.
int PosaBytesFila(uint32_t *bytes, uint64_t n)
{
    // Eight-byte cells in 600000000 columns need 4800000000 bytes, above 4294967295, so 0 is
    // returned and the output is left alone.
    if (n > UINT32_MAX) return 0;
    *bytes = static_cast<uint32_t>(n);
    return 1;
}
} // namespace

int DonaBytesFilaTipus(uint32_t *bytes, int8_t codi, uint32_t columnes)
{
    if (!bytes) return 0;
    // Widened before the products below, which could wrap in 32 bits and escape the check in
    // PosaBytesFila.
    const uint64_t n = columnes;
    switch (codi)
    {
    case 0:
        // Eight cells share a byte and a partial byte counts whole: 10 columns give 1.25, hence 2
        // bytes.
        return PosaBytesFila(bytes, static_cast<uint64_t>(std::ceil(n * 0.125)));
    case 1:
        return PosaBytesFila(bytes, n);
    case 2:
    case 5:
        return PosaBytesFila(bytes, 2 * n);
    case 3:
    case 4:
        return PosaBytesFila(bytes, 4 * n);
    case 8:
        return PosaBytesFila(bytes, 8 * n);
    case -1:
    case -2:
    case -3:
    case -4:
    case -5:
    case -8:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 22:
    case 23:
    case 24:
    case 25:
    case 32:
    case 33:
    case 34:
    case 35:
    case 42:
    case 43:
    case 44:
    case 45:
    case 52:
    case 53:
    case 54:
    case 55:
    case 82:
    case 83:
    case 84:
    case 85:
    case 127:
        // Compressed or run-length rows have no fixed size.
        *bytes = 0;
        return 1;
    // Codes without a case, such as 30, 40, 50, 20 and -20, are refused, which differs from the
    // success with 0 bytes above.
    default:
        return 0;
    }
}

// Here 0 means success, and only a null output gives 1. Nine and seventeen significant digits let
// a float and a double be read back unchanged; any other code, even an unknown one, takes the
// default of 15 with zeros removed.
int DonaXifresTipus(int8_t codi, uint32_t *xifres, uint32_t *treu_zeros)
{
    if (!xifres || !treu_zeros) return 1;
    switch (codi)
    {
    case 4:
    case -4:
    case 40:
    case 42:
    case 43:
    case 44:
    case 45:
        *xifres = 9;
        *treu_zeros = 0;
        break;
    case 8:
    case -8:
    case 50:
    case 82:
    case 83:
    case 84:
    case 85:
        *xifres = 17;
        *treu_zeros = 0;
        break;
    default:
        *xifres = 15;
        *treu_zeros = 1;
        break;
    }
    return 0;
}

uint32_t DonaAmpladaCampBanda(const BANDA_RASTER *banda)
{
    if (!banda || !banda->TipusCompressio) return 0;
    switch (banda->TipusCompressio->codi)
    {
    case -8:
    case 8:
    case 82:
    case 83:
    case 84:
    case 85:
        return 40;
    case -4:
    case 4:
    case 42:
    case 43:
    case 44:
    case 45:
        return 20;
    case -3:
    case 3:
    case 32:
    case 33:
    case 34:
    case 35:
        // Room for "-2147483648", sign included; likewise the 6 below holds "-32768" and the 3
        // holds "255".
        return 11;
    case -2:
    case 2:
    case -5:
    case 5:
    case 22:
    case 23:
    case 24:
    case 25:
    case 52:
    case 53:
    case 54:
    case 55:
        return 6;
    case -1:
    case 1:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return 3;
    case 0:
    case 10:
        return 1;
    default:
        return 0;
    }
}

// Takes the widest of minimum, maximum and NODATA as logarithms, then turns it into characters.
// With limits -5 and 250, ValorNODATA 0 and 2 decimals: 1.699 and 2.398 leave 2.398, plus 1 is
// 3.398, plus 3 is 6.398, cut to 6, the length of "250.00".
int DonaAmpladaValorsBanda(const BANDA_RASTER *banda, double minim, double maxim, uint8_t decimals)
{
    if (!banda) return 0;
    double m = EsLimitValid(minim) ? minim : banda->estadistiques.minim;
    double M = EsLimitValid(maxim) ? maxim : banda->estadistiques.maxim;
    double k = std::trunc(M + 1);

    double w = XifresValor(m);
    // No sign is added for the maximum: when it is negative, a minimum not above it is at least as
    // long and already counts the sign.
    w = std::fmax(w, SonIguals(M, 0.0) ? 0.0 : std::log10(std::fabs(M)));
    // Below a maximum of 1 (k - 1 not positive) the logarithm counts as 0, as it does for k 0.
    if (k - 1 > 0) w = std::fmax(w, std::log10(k - 1));
    // The absolute value keeps XifresValor from counting the sign, which the next line adds: -9999
    // gives just under 4 plus 1, and the final 1 makes it 5 characters after cutting.
    double nodata = banda->TeNODATA && k != 0 ? XifresValor(std::fabs(banda->ValorNODATA)) : 0.0;
    if (banda->ValorNODATA < 0) nodata += 1;
    w = std::fmax(w, nodata);

    w += 1;
    // The extra one is the decimal point.
    if (decimals != 0) w += decimals + 1;
    return static_cast<int>(std::fmin(20.0, w));
}
