/*
 * Builds new 24-bit packed DIBs from an existing one: palette expansion, cropping, enlarging,
 * repeating a pattern along a segment and rotating. An operation first has the source header
 * checked and its rows located, then allocates a zeroed result with the source's first 40 header
 * bytes, and finally fills the rows, bottom row first in both. The segment drawing chains
 * conversion, repetition and rotation, passing the angle from the second to the third and freeing
 * the intermediate blocks. Results are locked global memory that the caller must release; the
 * source is only read. There is no shared state between calls.
 */
#include "img/dib_transforms.h"

#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "img/dib_layout.h"
#include "messages/general.h"
#include "win32/dib_bitmaps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Also the offset of the pixels in every result, because a 24-bit DIB made here has no colour
// table.
constexpr uint32_t MIDA_INFO = 40;
// Results larger than this are not attempted: the allocation would fail or exhaust the machine.
constexpr uint64_t MAX_BYTES_RESULTAT = uint64_t{1} << 31;
// Limits the decoded index buffer, one byte a pixel: a few run-length bytes can declare a huge
// image, so the size of the data does not bound it.
constexpr int32_t PIXELS_RLE_MAX = 1 << 28;

// A view into the caller's DIB, not a copy: the pointers last only while that block stays locked.
// The fields can be relied on only after PreparaFont has returned ok.
struct Font
{
    const uint8_t *dib = nullptr;
    uint32_t mida_capcalera = 0;
    int32_t amplada = 0, alcada = 0;
    uint32_t bits = 0, compressio = 0;
    uint32_t colors = 0;
    // Distance between stored rows, padding included; it does not apply to run-length data.
    uint64_t bytes_fila = 0;
    const uint8_t *pixels = nullptr;
    uint64_t bytes_pixels = 0; // available after the colour table
};

// Callers here only compare with ok; both other values end in a null result.
enum class Estat
{
    ok,
    nul,      // null without a message
    missatge, // null, the message shown
};

// Reads a source DIB: an information header, not top-down, coherent with its block when it is
// one, and of the bit count asked for (0: any).
Estat PreparaFont(const void *dib, uint32_t bits_demanats, Font *f)
{
    if (!dib) return Estat::nul;
    f->dib = static_cast<const uint8_t *>(dib);
    f->mida_capcalera = LlegeixDWordDIB(dib, 0);
    // Core headers are refused here because the field offsets read below belong to the information
    // header.
    if (f->mida_capcalera < MIDA_INFO)
    {
        MostraErrorMissatge(msg_general::No_es_imatge_BMP);
        return Estat::missatge;
    }
    f->bits = LlegeixWordDIB(dib, 14);
    // Tested before the height and the block, so a DIB of another bit count gives null without a
    // message even if something else is wrong with it.
    if (bits_demanats && f->bits != bits_demanats) return Estat::nul;
    f->alcada = static_cast<int32_t>(LlegeixDWordDIB(dib, 8));
    // A negative height means the top row is stored first, while the loops in this file take row 0
    // as the bottom one.
    if (f->alcada < 0)
    {
        MostraErrorMissatge(msg_general::Tipus_raster_no_suportat);
        return Estat::missatge;
    }
    uint64_t bloc = MidaBlocDIB(dib);
    f->amplada = static_cast<int32_t>(LlegeixDWordDIB(dib, 4));
    f->compressio = KxCompressioDIB(dib);
    f->colors = NombreColorsPaletaDIB(dib);
    // The clamp keeps a negative width from becoming a huge unsigned one; the coherence test below
    // then rejects it.
    f->bytes_fila =
        AmpladaFilaDIB(static_cast<uint32_t>(std::max(f->amplada, 0)), static_cast<uint8_t>(f->bits));
    uint64_t inici = uint64_t{f->mida_capcalera} + 4ull * f->colors;
    // Without a block there is no byte count to compare with, so only the dimensions are tested
    // and the caller must guarantee that the table and rows are present.
    bool coherent = bloc ? DIBCoherent(dib, bloc) : f->amplada > 0 && f->alcada > 0;
    // The product is taken in 64 bits. 16384 x 16384 is exactly the limit and passes; one more row
    // is refused.
    if (coherent && f->compressio == BI_RLE8 && f->bits == 8 &&
        static_cast<int64_t>(f->amplada) * f->alcada > PIXELS_RLE_MAX)
        coherent = false;
    if (!coherent)
    {
        MostraErrorMissatge(msg_general::No_es_imatge_BMP);
        return Estat::missatge;
    }
    f->pixels = f->dib + inici;
    // DIBCoherent has already required room for header and table, so the subtraction cannot go
    // below zero. UINT64_MAX stands for an unknown length.
    f->bytes_pixels = bloc ? bloc - inici : UINT64_MAX;
    return Estat::ok;
}

// A new zero-filled 24-bit DIB with the source's header; null after message 264.
uint8_t *NouDIB24(const Font &font, UINT flags, uint64_t amplada, uint64_t alcada, uint64_t *bytes_fila)
{
    *bytes_fila = (3 * amplada + 3) / 4 * 4;
    uint64_t bytes = *bytes_fila * alcada;
    // The product above may have wrapped for enormous dimensions, but those are refused by the
    // first two tests; with both sides below 2^31 it fits in 64 bits and the last test sees the
    // true size.
    if (amplada > 0x7FFFFFFF || alcada > 0x7FFFFFFF || MIDA_INFO + bytes > MAX_BYTES_RESULTAT)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    // The caller's flags choose the kind of block. The lock taken next is kept, since the result
    // is handed over as a pointer.
    HGLOBAL h = GlobalAlloc(flags, static_cast<SIZE_T>(MIDA_INFO + bytes));
    uint8_t *r = h ? static_cast<uint8_t *>(GlobalLock(h)) : nullptr;
    if (!r)
    {
        if (h) GlobalFree(h);
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    // Clearing first leaves the row padding at zero, as the operations write only pixel bytes.
    memset(r, 0, static_cast<size_t>(MIDA_INFO + bytes));
    // Only 40 bytes are taken even from a longer header, hence the size rewritten below. The
    // resolution fields come along unchanged.
    memcpy(r, font.dib, MIDA_INFO);
    EscriuDWordDIB(r, 0, MIDA_INFO);
    EscriuDWordDIB(r, 4, static_cast<uint32_t>(amplada));
    EscriuDWordDIB(r, 8, static_cast<uint32_t>(alcada));
    EscriuWordDIB(r, 14, 24);
    EscriuDWordDIB(r, 16, BI_RGB);
    EscriuDWordDIB(r, 20, bytes < 0xFFFFFFFFull ? static_cast<uint32_t>(bytes) : 0);
    // The colour counts of a paletted source would announce a table that the result does not have.
    EscriuDWordDIB(r, 32, 0);
    EscriuDWordDIB(r, 36, 0);
    return r;
}

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
double Arrodoneix(double v)
{
    return v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
}

// Decodes run-length 8-bit rows into one index a pixel, bottom row first. Literal groups are
// followed by a padding byte when odd; 0 0 ends a row, 0 1 the image, 0 2 moves by the next two
// bytes. Nothing is written outside the image and nothing read past the data; false when the
// data end before the image is complete and no end code was met.
bool DescodificaRLE8(const Font &f, std::vector<uint8_t> *index)
{
    const uint64_t w = static_cast<uint64_t>(f.amplada), h = static_cast<uint64_t>(f.alcada);
    // Pixels that the codes skip, by a move or a row ended early, keep index 0.
    index->assign(static_cast<size_t>(w * h), 0);
    const uint8_t *p = f.pixels;
    const uint64_t n = f.bytes_pixels;
    uint64_t i = 0, x = 0, y = 0;
    auto posa = [&](uint8_t v)
    {
        // x goes on counting past the right edge, so the excess of a long run is dropped instead
        // of spilling into the next row.
        if (x < w && y < h) (*index)[static_cast<size_t>(y * w + x)] = v;
        ++x;
    };
    // Ending the last row is enough to finish; the 0 1 code is not required.
    while (y < h)
    {
        if (i + 2 > n) return false;
        uint8_t a = p[i], b = p[i + 1];
        i += 2;
        // A non-zero first byte is a run: 3 5 stores index 5 three times.
        if (a)
        {
            for (int k = 0; k < a; ++k)
                posa(b);
        }
        else if (b == 0)
            x = 0, ++y;
        else if (b == 1)
            break;
        else if (b == 2)
        {
            if (i + 2 > n) return false;
            x += p[i];
            y += p[i + 1];
            i += 2;
        }
        else
        {
            if (i + b > n) return false;
            for (int k = 0; k < b; ++k)
                posa(p[i + k]);
            // Skips the padding: 3 literals advance 4 bytes, 4 literals also 4. The test above
            // covers only the literals, and the next pass checks the position again.
            i += (b + 1u) & ~1u;
        }
    }
    return true;
}
} // namespace

// Expands 1-bit and 8-bit images, the latter also run-length coded. A source that already has 24
// bits gives null without a message, so callers must test for that case first.
void *ConverteixDIBa24Bits(const void *dib, UINT flags)
{
    if (!dib || (LlegeixDWordDIB(dib, 0) >= MIDA_INFO && LlegeixWordDIB(dib, 14) == 24)) return nullptr;
    const uint16_t bits = LlegeixWordDIB(dib, 14);
    const uint32_t compressio = KxCompressioDIB(dib);
    // Checked ahead of PreparaFont so that an unsupported format gets its own message rather than
    // "not a BMP". Core headers and negative heights are left for PreparaFont to report.
    if (LlegeixDWordDIB(dib, 0) >= MIDA_INFO && static_cast<int32_t>(LlegeixDWordDIB(dib, 8)) >= 0 &&
        ((bits != 1 && bits != 8) || (compressio != BI_RGB && compressio != BI_RLE8)))
    {
        MostraErrorMissatge(msg_general::Encara_no_implementat);
        return nullptr;
    }
    Font f;
    if (PreparaFont(dib, 0, &f) != Estat::ok) return nullptr;
    if ((f.bits != 1 && f.bits != 8) || (f.compressio != BI_RGB && f.compressio != BI_RLE8))
    {
        MostraErrorMissatge(msg_general::Encara_no_implementat);
        return nullptr;
    }
    std::vector<uint8_t> rle;
    const bool comprimit = f.bits == 8 && f.compressio == BI_RLE8;
    if (comprimit && !DescodificaRLE8(f, &rle))
    {
        MostraErrorMissatge(msg_general::No_es_imatge_BMP);
        return nullptr;
    }
    uint64_t bytes_fila;
    uint8_t *r =
        NouDIB24(f, flags, static_cast<uint64_t>(f.amplada), static_cast<uint64_t>(f.alcada), &bytes_fila);
    if (!r) return nullptr;
    // Table entries are blue, green, red and a reserved byte, so their first three bytes are
    // already a 24-bit pixel.
    const uint8_t *taula = f.dib + f.mida_capcalera;
    const uint32_t w = static_cast<uint32_t>(f.amplada);
    for (uint32_t y = 0; y < static_cast<uint32_t>(f.alcada); ++y)
    {
        uint8_t *desti = r + MIDA_INFO + y * bytes_fila;
        // Decoded rows lie w bytes apart with no padding, unlike stored ones.
        const uint8_t *font = comprimit ? rle.data() + uint64_t{y} * w : f.pixels + y * f.bytes_fila;
        for (uint32_t x = 0; x < w; ++x)
        {
            // The leftmost pixel is the high bit: x = 10 reads byte 1 shifted right by 5.
            uint32_t idx = f.bits == 1 ? (font[x >> 3] >> (7 - (x & 7))) & 1 : font[x];
            // An index beyond the table gives a white pixel instead of reading past the table.
            if (idx < f.colors)
                memcpy(desti + 3 * x, taula + 4 * idx, 3);
            else
                memset(desti + 3 * x, 255, 3);
        }
    }
    return r;
}

// The end column and end row are exclusive, and rows count from the bottom. Ends past the image
// are cut back: columns 90 to 200 of a 100-wide image give 10 columns. An empty range gives null
// without a message.
void *RetallaDIB24(const void *dib, UINT flags, uint32_t primera_columna, uint32_t fi_columna,
                   uint32_t primera_fila, uint32_t fi_fila)
{
    Font f;
    if (PreparaFont(dib, 24, &f) != Estat::ok) return nullptr;
    fi_columna = std::min(fi_columna, static_cast<uint32_t>(f.amplada));
    fi_fila = std::min(fi_fila, static_cast<uint32_t>(f.alcada));
    if (fi_columna <= primera_columna || fi_fila <= primera_fila) return nullptr;
    const uint32_t w = fi_columna - primera_columna, h = fi_fila - primera_fila;
    uint64_t bytes_fila;
    uint8_t *r = NouDIB24(f, flags, w, h, &bytes_fila);
    if (!r) return nullptr;
    // Rows are copied one by one because source and result generally have different row lengths.
    for (uint32_t y = 0; y < h; ++y)
        memcpy(r + MIDA_INFO + y * bytes_fila,
               f.pixels + (primera_fila + y) * f.bytes_fila + 3ull * primera_columna, 3ull * w);
    return r;
}

// Enlarges by a whole factor, each pixel becoming a factor x factor square. A factor below 1 gives
// null without a message.
void *AmpliaDIB24(const void *dib, UINT flags, int32_t factor)
{
    Font f;
    if (PreparaFont(dib, 24, &f) != Estat::ok) return nullptr;
    if (factor < 1) return nullptr;
    const uint64_t k = static_cast<uint64_t>(factor);
    uint64_t bytes_fila;
    // The products are 64-bit, so NouDIB24 judges the real size and not a wrapped one.
    uint8_t *r = NouDIB24(f, flags, k * static_cast<uint64_t>(f.amplada), k * static_cast<uint64_t>(f.alcada),
                          &bytes_fila);
    if (!r) return nullptr;
    for (uint64_t y = 0; y < static_cast<uint64_t>(f.alcada); ++y)
    {
        uint8_t *desti = r + MIDA_INFO + y * k * bytes_fila;
        const uint8_t *font = f.pixels + y * f.bytes_fila;
        for (uint64_t x = 0; x < static_cast<uint64_t>(f.amplada); ++x)
            for (uint64_t c = 0; c < k; ++c)
                memcpy(desti + 3 * (x * k + c), font + 3 * x, 3);
        // The first of the k equal rows is complete by now; the others are copies of it.
        for (uint64_t c = 1; c < k; ++c)
            memcpy(desti + c * bytes_fila, desti, static_cast<size_t>(bytes_fila));
    }
    // Dividing the resolution by the factor keeps the physical size of the image, apart from
    // truncation: 11811 pixels per metre enlarged twice becomes 5905.
    EscriuDWordDIB(r, 24, static_cast<uint32_t>(static_cast<int32_t>(LlegeixDWordDIB(r, 24)) / factor));
    EscriuDWordDIB(r, 28, static_cast<uint32_t>(static_cast<int32_t>(LlegeixDWordDIB(r, 28)) / factor));
    return r;
}

// Makes a horizontal strip, as high as the pattern and as long as the segment asks, and returns
// the segment's angle for GiraDIB24 to apply. The angle is stored only on success and its pointer
// may be null.
void *RepeteixPatroDIB24(const void *dib, const POINT *p1, const POINT *p2, double *angle, UINT flags,
                         uint16_t opcions)
{
    if (!p1 || !p2) return nullptr;
    Font f;
    if (PreparaFont(dib, 24, &f) != Estat::ok) return nullptr;
    // dy is reversed because the points' y grows downwards while DIB rows go upwards.
    const double dx = static_cast<double>(p2->x) - p1->x, dy = static_cast<double>(p1->y) - p2->y;
    // A non-zero repetition count fixes the length and the segment then gives only the direction;
    // otherwise its length times one of the factors is used.
    const uint32_t k = (opcions & OPCIO_PATRO_REPETICIONS) >> 4;
    static const double factors[4] = {1, 1, 2, 2.5};
    const double llargada =
        k ? static_cast<double>(k) * f.amplada
          : std::sqrt(dx * dx + dy * dy) * factors[(opcions & OPCIO_PATRO_FACTOR_LLARGADA) >> 8];
    // Coincident points have no direction: the strip is then one copy at angle 0, whatever the
    // options ask.
    double a = 0, rao = 1;
    int64_t n = 1;
    if (dx != 0 || dy != 0)
    {
        a = std::atan2(dy, dx);
        rao = llargada / f.amplada;
        n = static_cast<int64_t>(rao);
        if (n > rao && n > 0) --n;
    }
    const double amplada_resultat = Arrodoneix(f.amplada * rao);
    if (!(amplada_resultat >= 1) || amplada_resultat > 0x7FFFFFFF) return nullptr;
    const uint64_t rw = static_cast<uint64_t>(amplada_resultat);
    uint64_t bytes_fila;
    uint8_t *r = NouDIB24(f, flags, rw, static_cast<uint64_t>(f.alcada), &bytes_fila);
    if (!r) return nullptr;
    const uint64_t fila_patro = 3ull * static_cast<uint64_t>(f.amplada);
    // A 10-wide pattern over length 25 gives 2 copies and 15 bytes of a third. The second bound
    // keeps the remainder below from going under zero if rounding made the strip shorter. For
    // points 19 and 5 apart, the length 19.65 rounds to 20 but only 1 copy is counted, so the
    // remainder is a full pattern row.
    const uint64_t copies =
        std::min<uint64_t>(static_cast<uint64_t>(n), rw / static_cast<uint64_t>(f.amplada));
    const uint64_t resta = 3 * (rw - copies * static_cast<uint64_t>(f.amplada));
    for (uint64_t y = 0; y < static_cast<uint64_t>(f.alcada); ++y)
    {
        uint8_t *desti = r + MIDA_INFO + y * bytes_fila;
        const uint8_t *font = f.pixels + y * f.bytes_fila;
        for (uint64_t c = 0; c < copies; ++c, desti += fila_patro)
            memcpy(desti, font, static_cast<size_t>(fila_patro));
        // The last piece is never longer than one pattern row.
        memcpy(desti, font, static_cast<size_t>(std::min(resta, fila_patro)));
    }
    if (angle) *angle = a;
    return r;
}

// Blends the four pixels whose centres surround the position, centres lying at half units. x and y
// are in-out: near an edge they are moved together with the block. Invalid arguments leave the
// colour untouched.
void InterpolaBilinealPixelDIB24(double *x, double *y, int32_t amplada, int32_t alcada, const uint8_t *pixels,
                                 int32_t pas, uint8_t bgr[3])
{
    if (!x || !y || !pixels || !bgr || amplada < 1 || alcada < 1) return;
    if (amplada < 2 || alcada < 2)
    {
        // No 2 x 2 block: the nearest pixel.
        int64_t cx = std::clamp<int64_t>(static_cast<int64_t>(std::floor(*x)), 0, amplada - 1);
        int64_t cy = std::clamp<int64_t>(static_cast<int64_t>(std::floor(*y)), 0, alcada - 1);
        memcpy(bgr, pixels + cy * pas + 3 * cx, 3);
        return;
    }
    auto bloc = [](double *v, int32_t mida)
    {
        // Finds the first pixel of the pair: 3.2 lies between centres 2.5 and 3.5 and gives 2,
        // while 3.7 gives 3.
        double fl = std::floor(*v);
        double v0 = *v - fl <= 0.5 ? fl - 1 : fl;
        if (v0 < 0)
        {
            *v += -v0;
            v0 = 0;
        }
        // The pair must end inside the image, so its first pixel is at most mida - 2. Moving the
        // coordinate by the same amount keeps the offset computed later between 0 and 1.
        if (v0 > mida - 2)
        {
            *v -= v0 - (mida - 2);
            v0 = mida - 2;
        }
        return static_cast<int64_t>(v0);
    };
    const int64_t y0 = bloc(y, alcada), x0 = bloc(x, amplada);
    const double dx = *x - x0 - 0.5, dy = *y - y0 - 0.5;
    // f1 is the next stored row, which is the one above in the picture.
    const uint8_t *f0 = pixels + y0 * pas + 3 * x0, *f1 = f0 + pas;
    for (int c = 0; c < 3; ++c)
    {
        const double p00 = f0[c], p10 = f0[3 + c], p01 = f1[c], p11 = f1[3 + c];
        // Flat areas are common in patterns and need no arithmetic.
        if (p00 == p10 && p00 == p01 && p00 == p11)
        {
            bgr[c] = f0[c];
            continue;
        }
        // Offsets 0, 0 give p00 and 1, 1 give p11; with 10, 20, 30 and 40 the middle gives 25.
        double v = p00 + (p10 - p00) * dx + (p01 - p00) * dy + (p00 - p10 - p01 + p11) * dx * dy;
        bgr[c] = static_cast<uint8_t>(std::clamp(Arrodoneix(v), 0.0, 255.0));
    }
}

// Works backwards: it sizes the result first, then rotates each result pixel back into the pattern
// to find its colour, so no holes are left.
void *GiraDIB24(const void *dib, const double *angle, UINT flags, uint16_t opcions)
{
    if (!angle) return nullptr;
    Font f;
    if (PreparaFont(dib, 24, &f) != Estat::ok) return nullptr;
    // Rounding to nine decimals turns the tiny cosine of a right angle into an exact 0, which
    // would otherwise disturb the truncated sizes and the edge tests.
    const double c = Arrodoneix(std::cos(*angle) * 1e9) * 1e-9, s = Arrodoneix(std::sin(*angle) * 1e9) * 1e-9;
    const double w = f.amplada, h = f.alcada;
    // Without the whole-width option the size is measured with one pattern height removed from
    // each end. That needs a strip at least three heights long, so that at least one height
    // remains; shorter ones are measured whole.
    if (3 * h > w) opcions |= OPCIO_PATRO_TOTA_AMPLADA;
    const bool tota = opcions & OPCIO_PATRO_TOTA_AMPLADA;
    auto gira = [&](double u, double v, double *gx, double *gy)
    {
        *gx = u * c - v * s;
        *gy = u * s + v * c;
    };
    double min_x, min_y, rw, rh;
    // This choice frames the rotated corners; the other frames only the rotated middle line, so
    // the strip's corners may be cut off.
    if (opcions & OPCIO_PATRO_MIDA_PER_CANTONADES)
    {
        const double u0 = tota ? 0 : h, u1 = tota ? w : w - h;
        const double us[4] = {u0, u0, u1, u1}, vs[4] = {0, h, h, 0};
        double max_x, max_y;
        gira(us[0], vs[0], &min_x, &min_y);
        max_x = min_x, max_y = min_y;
        for (int k = 1; k < 4; ++k)
        {
            double gx, gy;
            gira(us[k], vs[k], &gx, &gy);
            min_x = std::min(min_x, gx), max_x = std::max(max_x, gx);
            min_y = std::min(min_y, gy), max_y = std::max(max_y, gy);
        }
        rw = std::trunc(max_x - min_x);
        rh = std::trunc(max_y - min_y);
    }
    else
    {
        const double v = static_cast<double>(f.alcada / 2);
        double x1, y1, x2, y2;
        gira(tota ? 0 : h, v, &x1, &y1);
        gira(tota ? w : w - h, v, &x2, &y2);
        min_x = std::min(x1, x2), min_y = std::min(y1, y2);
        rw = std::trunc(std::fabs(x2 - x1));
        rh = std::trunc(std::fabs(y2 - y1));
        // A side shorter than the pattern's height keeps the axis centred in a wider one.
        if (rw < h)
        {
            min_x -= static_cast<double>((f.alcada - static_cast<int64_t>(rw)) / 2);
            rw = h;
        }
        if (rh < h)
        {
            min_y -= static_cast<double>((f.alcada - static_cast<int64_t>(rh)) / 2);
            rh = h;
        }
    }
    // Without a 2 x 2 block the work goes to InterpolaBilinealPixelDIB24, whose nearest-pixel
    // branch keeps the position inside the image.
    if (f.amplada < 2 || f.alcada < 2)
        opcions = static_cast<uint16_t>((opcions & ~OPCIO_PATRO_VEI_MES_PROPER) | 0x4);
    if (!(rw >= 1) || !(rh >= 1)) return nullptr;
    uint64_t bytes_fila;
    uint8_t *r = NouDIB24(f, flags, static_cast<uint64_t>(rw), static_cast<uint64_t>(rh), &bytes_fila);
    if (!r) return nullptr;
    const bool proper = opcions & OPCIO_PATRO_VEI_MES_PROPER;
    const int32_t pas = static_cast<int32_t>(f.bytes_fila);
    for (uint64_t j = 0; j < static_cast<uint64_t>(rh); ++j)
    {
        uint8_t *desti = r + MIDA_INFO + j * bytes_fila;
        const double Y = static_cast<double>(j) + min_y + 0.5;
        for (uint64_t i = 0; i < static_cast<uint64_t>(rw); ++i, desti += 3)
        {
            const double X = static_cast<double>(i) + min_x + 0.5;
            // The inverse of gira, applied to the centre of the result pixel.
            double x = X * c + Y * s, y = Y * c - X * s;
            // Outside the pattern the result is white. Passing this test also keeps the direct
            // pixel read below within the rows.
            if (!(x >= 0 && x < w && y >= 0 && y < h))
            {
                memset(desti, 255, 3);
                continue;
            }
            // Matters for interpolation only, as the nearest-pixel read truncates anyway: x = 3
            // picks pixels 2 and 3 with offset 0.5, an even blend.
            if (opcions & OPCIO_PATRO_POSICIONS_ENTERES) x = std::trunc(x), y = std::trunc(y);
            if (proper)
                memcpy(desti,
                       f.pixels + static_cast<uint64_t>(y) * f.bytes_fila + 3 * static_cast<uint64_t>(x), 3);
            else
                InterpolaBilinealPixelDIB24(&x, &y, f.amplada, f.alcada, f.pixels, pas, desti);
        }
    }
    return r;
}

// Draws the pattern along the segment from p1 to p2 in three steps, any of which may give null.
// The caller's DIB is never freed here.
void *CreaDIBPatroSegment(const void *dib, const POINT *p1, const POINT *p2, UINT flags, uint16_t opcions)
{
    if (!dib || !p1 || !p2) return nullptr;
    void *convertit = nullptr;
    const void *font = dib;
    // 24-bit sources must skip the conversion, which answers null for them. A 12-byte header is
    // sent there to be refused with a message.
    if (LlegeixDWordDIB(dib, 0) == 12 || LlegeixWordDIB(dib, 14) != 24)
    {
        convertit = ConverteixDIBa24Bits(dib, flags);
        if (!convertit) return nullptr;
        font = convertit;
    }
    double angle = 0;
    void *tira = RepeteixPatroDIB24(font, p1, p2, &angle, flags, opcions);
    // The strip holds its own copy of the pixels, so the converted image can go before the result
    // is tested, on failure too.
    if (convertit) AlliberaGlobal(convertit);
    if (!tira) return nullptr;
    void *girat = GiraDIB24(tira, &angle, flags, opcions);
    AlliberaGlobal(tira);
    return girat;
}
