// Windows of MrSID and JPEG 2000 images fitted to the library's resolution levels: DIBs and the
// values at a point.
#include "formats/mrsid_images.h"
#include "formats/mrsid_library.h"

#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "img/dib_layout.h"
#include "messages/general.h"
#include "win32/windows.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Equality with a relative tolerance of 25 epsilons, about 5.6e-15 of the larger value.
// Coordinates that should fall on a cell edge miss it by rounding, and an exact comparison would
// add or lose a cell.
bool Iguals(double a, double b)
{
    const double eps = 25 * DBL_EPSILON;
    if (a == 0 && b == 0) return true;
    // Near zero the relative test is too strict: 1e-16 against 0 would differ by its whole size.
    // Both values below the tolerance therefore count as equal.
    if (std::fabs(a) <= eps && std::fabs(b) <= eps) return true;
    return std::fabs(a - b) <= std::max(std::fabs(a), std::fabs(b)) * eps;
}

// True when the base-2 logarithm is whole, as for 0.25 or 4 but not for 0.3. It expects a positive
// number.
bool EsPotenciaDeDos(double m)
{
    const double l = std::log2(m);
    return l == std::floor(l);
}

// The magnification along one axis for `n_demanat` cells over [v0, v1] of an image axis that
// starts at `inici`, ends at `fi` and has cells of `res`.
double MagnificacioEix(double v0, double v1, double inici, double fi, double res, int32_t n_demanat)
{
    // Position of the window's end, counted in full-resolution cells from the start of the axis.
    const double a = (v1 - inici) / res;
    double n = std::ceil(a) - std::floor((v0 - inici) / res);
    // An end lying exactly on a cell edge also touches the next cell, unless it is the image's own
    // end, where there is none. With cells of 10, a window from 0 to 100 inside a longer axis
    // counts 11 cells, not 10.
    if (Iguals(a, std::ceil(a)) && !Iguals(v1, fi)) n += 1;
    if (n < 1) n = 1;
    double m = n_demanat / n;
    // Rounds up to a power of two, so the level chosen is the finer neighbour: 5 cells asked over
    // 11 give 0.45, which becomes 0.5.
    if (!EsPotenciaDeDos(m)) m = std::exp2(std::ceil(std::log2(m)));
    // Doubles the magnification until the window holds the cells asked. For 4 cells over 5 to 15
    // with cells of 10, m starts at 2 and yields 3 cells at most, so it goes to 4. The bound ends
    // the loop even if the condition is never met.
    for (int i = 0; i < 2100; i++)
    {
        const double d = (v1 - v0) / (res / m);
        if (n_demanat <= std::ceil(d) + (Iguals(d, std::ceil(d)) ? 1 : 0)) break;
        m = std::exp2(std::log2(m) + 1);
    }
    return m;
}

// Reads sample `i` as a double, whatever the stored type; an unknown type gives 0. `i` is not
// checked against the buffer's size.
double Mostra(const void *buffer, uint32_t tipus, size_t i)
{
    switch (tipus)
    {
    case LTIC_DATATYPE_UINT8: return static_cast<const uint8_t *>(buffer)[i];
    case LTIC_DATATYPE_SINT8: return static_cast<const int8_t *>(buffer)[i];
    case LTIC_DATATYPE_UINT16: return static_cast<const uint16_t *>(buffer)[i];
    case LTIC_DATATYPE_SINT16: return static_cast<const int16_t *>(buffer)[i];
    case LTIC_DATATYPE_UINT32: return static_cast<const uint32_t *>(buffer)[i];
    case LTIC_DATATYPE_SINT32: return static_cast<const int32_t *>(buffer)[i];
    case LTIC_DATATYPE_FLOAT32: return static_cast<const float *>(buffer)[i];
    case LTIC_DATATYPE_FLOAT64: return static_cast<const double *>(buffer)[i];
    default: return 0;
    }
}

// Bytes of a band's samples: as they are for one-byte types, else scaled by the range.
void AOctets(const void *buffer, uint32_t tipus, size_t n, uint8_t *sortida)
{
    if (tipus == LTIC_DATATYPE_UINT8)
    {
        memcpy(sortida, buffer, n);
        return;
    }
    if (tipus == LTIC_DATATYPE_SINT8)
    {
        // Shifts the signed range onto bytes: -128 becomes 0 and 127 becomes 255.
        for (size_t i = 0; i < n; i++)
            sortida[i] = static_cast<uint8_t>(static_cast<const int8_t *>(buffer)[i] + 128);
        return;
    }
    // The range comes from the samples passed in, not from the whole image, so one cell value can
    // get different greys in different windows. NaN is left out of the range.
    double minim = HUGE_VAL, maxim = -HUGE_VAL;
    for (size_t i = 0; i < n; i++)
    {
        const double v = Mostra(buffer, tipus, i);
        if (std::isnan(v)) continue;
        minim = std::min(minim, v);
        maxim = std::max(maxim, v);
    }
    // A range of 100 to 600 gives 0.51, so 300 becomes 102. When the samples are all equal or all
    // NaN the scale is 0 and every byte is written as 0.
    const double escala = maxim > minim ? 255.0 / (maxim - minim) : 0;
    for (size_t i = 0; i < n; i++)
    {
        const double v = Mostra(buffer, tipus, i);
        sortida[i] = std::isnan(v) || escala == 0 ? 0 : static_cast<uint8_t>(std::lround((v - minim) * escala));
    }
}
} // namespace

// Fits `finestra`, ordered x0, x1, y0, y1, to whole cells of one resolution level and rewrites it
// with the counts, the level and the first cell. Returns 1 for missing arguments or a window
// without area. A return of 0 with a count of zero or less means nothing to show, and then the
// magnification and first cell are not set, so callers must test the counts first.
int AjustaFinestraMrSID(const IMATGE_MRSID *im, double *magnificacio, double *finestra, int32_t *columnes,
                        int32_t *files, int32_t *primera_columna, int32_t *primera_fila)
{
    if (!im || !magnificacio || !finestra || !columnes || !files || !primera_columna || !primera_fila) return 1;
    // References into the caller's array: the assignments at the end change the window passed in.
    double &x0 = finestra[0], &x1 = finestra[1], &y0 = finestra[2], &y1 = finestra[3];
    if (Iguals(x0, x1) || Iguals(y0, y1)) return 1;
    if (x1 < im->min_x || x0 > im->max_x) *columnes = 0;
    if (y1 < im->min_y || y0 > im->max_y) *files = 0;
    if (*columnes <= 0 || *files <= 0) return 0;
    const double rx = im->resolucio_x, ry = im->resolucio_y;
    const double mx = MagnificacioEix(x0, x1, im->min_x, im->max_x, rx, *columnes);
    // The vertical resolution is kept negative, hence the sign change to get a positive cell
    // height.
    const double my = MagnificacioEix(y0, y1, im->min_y, im->max_y, -ry, *files);
    // The larger of both wins, so that neither axis gets fewer cells than asked before the limits
    // apply.
    double m = std::max(mx, my);
    m = std::max(m, FuncionsMrSID.ltic_getMinMagnification(im->handle));
    // A stored maximum of 0 means that none is set, and the library's own limit is used.
    const double maxima =
        im->magnificacio_maxima != 0 ? im->magnificacio_maxima : FuncionsMrSID.ltic_getMaxMagnification(im->handle);
    // Applied last, so the upper limit prevails even over the library's minimum. The fitted window
    // can then have fewer cells than were asked.
    if (maxima <= m) m = maxima;
    const double W = im->columnes, H = im->files;
    // W * m is the width of the level in cells, and E the width of the image in map units.
    const double cx = rx / m, cy = -ry / m, E = W * m * cx;
    // The right edge belongs to the last column. With 1000 columns of 10 units and m = 0.5, an
    // offset of 10000 divides to 500, one past the end, and is taken as 499.
    auto Columna = [&](double u) { return Iguals(u, E) ? static_cast<int32_t>(W * m - 1) : static_cast<int32_t>(u / cx); };
    // Rows count from the top while `v` is measured from the bottom, so v = 0 would give one row
    // too many and is moved to the last one.
    auto Fila = [&](double v) { return Iguals(v, 0) ? static_cast<int32_t>(H * m - 1) : static_cast<int32_t>(H * m - v / cy); };
    // The window is cut to the image before conversion, which keeps the first and last cells
    // inside the level.
    const int32_t c0 = Columna(std::max(x0, im->min_x) - im->min_x);
    const int32_t c1 = Columna(std::min(x1, im->max_x) - im->min_x);
    const int32_t r1 = Fila(std::max(y0, im->min_y) - im->min_y);
    const int32_t r0 = Fila(std::min(y1, im->max_y) - im->min_y);
    // Moves the window outwards to the edges of the cells it touches; the last cell is included,
    // hence the + 1. With level cells of 20, 35 to 95 covers columns 1 to 4 and becomes 20 to 100.
    x0 = im->min_x + c0 * cx;
    x1 = im->min_x + (c1 + 1) * cx;
    y0 = im->min_y + (H * m - (r1 + 1)) * cy;
    y1 = im->min_y + (H * m - r0) * cy;
    *columnes = c1 - c0 + 1;
    *files = r1 - r0 + 1;
    *magnificacio = m;
    *primera_columna = c0;
    *primera_fila = r0;
    return 0;
}

// Reads a window whose level follows from its size, without fitting it. `finestra` must have
// width, and `buffers` must hold columnes * files samples for each band. Returns 1 after a message
// if decoding fails.
int LlegeixFinestraEnvolupantMrSID(IMATGE_MRSID *im, void **buffers, const double *finestra, int32_t columnes,
                                   int32_t files)
{
    // Cells asked divided by full-resolution cells covered: 100 columns over 2000 units with cells
    // of 10 give 100 / 200 = 0.5.
    const double m = columnes / ((finestra[1] - finestra[0]) / im->resolucio_x);
    const double x = std::trunc((finestra[0] - im->min_x) / im->resolucio_x * m);
    // The row is measured down from the top of the image, and the negative vertical resolution is
    // turned positive.
    const double y = std::trunc((im->max_y - finestra[3]) / -im->resolucio_y * m);
    if (FuncionsMrSID.ltic_decode(im->handle, x, y, columnes, files, m, buffers) != 0)
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer);
        return 1;
    }
    return 0;
}

// Fits the window, decodes it and builds a DIB in locked global memory, which passes to the
// caller. Band 0 of an RGB or RGBK image with three bands or more gives a colour DIB; other
// choices show one band in grey. The window and counts passed in are changed to the fitted ones.
// Null means failure or a window outside the image.
void *CreaDIBMrSID(const IMATGE_MRSID *im, double *finestra, int32_t *columnes, int32_t *files, void *,
                   uint32_t *extra, uint16_t banda)
{
    if (!im || im->tipus_mostra == LTIC_DATATYPE_INVALID || im->tipus_mostra > LTIC_DATATYPE_FLOAT64 || !finestra ||
        !columnes || !files)
        return nullptr;
    const uint32_t espai = im->espai_color;
    if (espai != LTIC_COLOR_RGB && espai != LTIC_COLOR_RGBK && espai != LTIC_COLOR_GRAY &&
        espai != LTIC_COLOR_MULTISPECTRAL)
    {
        MostraErrorMissatge(msg_general::Encara_no_implementat);
        *columnes = 0;
        return nullptr;
    }
    const bool rgb = banda == 0 && (espai == LTIC_COLOR_RGB || espai == LTIC_COLOR_RGBK) && im->bandes >= 3;
    if (!rgb && banda >= im->bandes) return nullptr;
    double m;
    int32_t c0, r0;
    if (AjustaFinestraMrSID(im, &m, finestra, columnes, files, &c0, &r0) != 0 || *columnes <= 0 || *files <= 0)
        return nullptr;
    const uint32_t nc = static_cast<uint32_t>(*columnes), nf = static_cast<uint32_t>(*files);
    const uint32_t amplada = AmpladaFilaDIB(nc, rgb ? 24 : 8);
    const uint64_t mida_imatge = static_cast<uint64_t>(amplada) * nf;
    // The 1024 bytes are the grey palette, 256 entries of 4 bytes, which a 24-bit DIB lacks.
    const uint64_t mida = sizeof(BITMAPINFOHEADER) + (rgb ? 0 : 1024) + mida_imatge;
    // The header's image size field has 32 bits, so a larger image cannot be described.
    if (amplada == 0 || mida_imatge > UINT32_MAX)
    {
        MostraErrorMissatge(msg_general::No_mem_bloc_lu, static_cast<unsigned long>(mida));
        return nullptr;
    }
    void **buffers = CreaBuffersFinestraMrSID(im, nc, nf);
    if (!buffers) return nullptr;
    // GHND zero-fills the block, which leaves the padding at the end of each row at 0.
    auto *dib = static_cast<uint8_t *>(GlobalLock(GlobalAlloc(GHND, mida)));
    if (!dib)
    {
        AlliberaBuffersMrSID(buffers);
        MostraErrorMissatge(msg_general::No_mem_bloc_lu, static_cast<unsigned long>(mida));
        return nullptr;
    }
    BITMAPINFOHEADER cap{};
    cap.biSize = sizeof cap;
    cap.biWidth = static_cast<LONG>(nc);
    cap.biHeight = static_cast<LONG>(nf);
    cap.biPlanes = 1;
    cap.biBitCount = rgb ? 24 : 8;
    cap.biSizeImage = static_cast<DWORD>(mida_imatge);
    memcpy(dib, &cap, sizeof cap);
    if (extra) *extra = 0;
    uint8_t *pixels = dib + sizeof cap;
    if (!rgb)
    {
        // Entry i is the grey i, so a pixel byte is its own grey level.
        for (int i = 0; i < 256; i++)
        {
            pixels[4 * i] = pixels[4 * i + 1] = pixels[4 * i + 2] = static_cast<uint8_t>(i);
            pixels[4 * i + 3] = 0;
        }
        pixels += 1024;
    }
    if (FuncionsMrSID.ltic_decode(im->handle, c0, r0, nc, nf, m, buffers) != 0)
    {
        AlliberaGlobal(dib);
        AlliberaBuffersMrSID(buffers);
        return nullptr;
    }
    const size_t n = static_cast<size_t>(nc) * nf;
    // The bands lie one after another, with red at 0, green at n and blue at 2 * n. Each is
    // converted separately, so wider types are stretched by their own band's range.
    std::vector<uint8_t> octets(n * (rgb ? 3 : 1));
    if (rgb)
        for (int k = 0; k < 3; k++)
            AOctets(buffers[k], im->tipus_mostra, n, octets.data() + k * n);
    else
        AOctets(buffers[banda], im->tipus_mostra, n, octets.data());
    for (uint32_t r = 0; r < nf; r++)
    {
        // Decoding delivers the top row first, but a DIB of positive height stores the bottom row
        // first, so row 0 goes to position nf - 1.
        uint8_t *fila = pixels + static_cast<size_t>(nf - 1 - r) * amplada;
        const size_t inici = static_cast<size_t>(r) * nc;
        for (uint32_t c = 0; c < nc; c++)
            if (rgb)
            {
                // DIB pixels are ordered blue, green, red, hence the planes are taken in reverse.
                fila[3 * c] = octets[2 * n + inici + c];
                fila[3 * c + 1] = octets[n + inici + c];
                fila[3 * c + 2] = octets[inici + c];
            }
            else
                fila[c] = octets[inici + c];
    }
    AlliberaBuffersMrSID(buffers);
    return dib;
}

// Gives one value per band at a map point. Returns the number of bands, 0 if the point is outside
// the image, or -1 on failure. Only a positive result leaves an array in `*valors`, in locked
// global memory that the caller must release.
int DonaValorsPuntMrSID(const IMATGE_MRSID *im, double x, double y, double **valors)
{
    if (!im || !valors) return -1;
    if (x < im->min_x || y >= im->max_y) return 0;
    // One full-resolution cell with the point at its top left corner. The vertical resolution is
    // negative, so adding it gives the lower edge.
    double finestra[4] = {x, x + im->resolucio_x, y + im->resolucio_y, y};
    int32_t columnes = 1, files = 1, c0, r0;
    double m;
    if (AjustaFinestraMrSID(im, &m, finestra, &columnes, &files, &c0, &r0) != 0) return -1;
    if (columnes <= 0 || files <= 0) return 0;
    void **buffers = CreaBuffersFinestraMrSID(im, 1, 1);
    if (!buffers) return -1;
    // Only the first cell of the fitted window is decoded, which is why buffers of one cell are
    // enough.
    if (FuncionsMrSID.ltic_decode(im->handle, c0, r0, 1, 1, m, buffers) != 0)
    {
        AlliberaBuffersMrSID(buffers);
        return -1;
    }
    *valors = static_cast<double *>(GlobalLock(GlobalAlloc(GHND, sizeof(double) * (im->bandes ? im->bandes : 1))));
    if (!*valors)
    {
        AlliberaBuffersMrSID(buffers);
        MostraSenseMemoria();
        return -1;
    }
    // The samples go out as stored, without the stretching to bytes done for DIBs.
    for (uint16_t k = 0; k < im->bandes; k++)
        (*valors)[k] = Mostra(buffers[k], im->tipus_mostra, 0);
    AlliberaBuffersMrSID(buffers);
    return im->bandes;
}
