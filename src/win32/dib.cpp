// Device-independent bitmaps.
//
//   - reading a packed DIB: headers, colour tables, bit fields, run-length data
//   - writing a .bmp file

#include "win32/dib.h"

#include "win32/dib_bitmaps.h"

#include <algorithm>
#include <cstdio>

// ================= reading a packed DIB =================

uint64_t KxColorsTaulaDIB(const void *capcalera)
{
    const BYTE *cap = static_cast<const BYTE *>(capcalera);
    auto u32 = [cap](int d)
    {
        // The top byte is widened before its shift, so a length or count with bit 31 set stays a
        // large positive value instead of sign-extending.
        return static_cast<uint64_t>(cap[d] | (cap[d + 1] << 8) | (cap[d + 2] << 16)) |
               (static_cast<uint64_t>(cap[d + 3]) << 24);
    };
    const uint64_t mida = u32(0);
    const unsigned bits = cap[mida == 12 ? 10 : 14] | (cap[mida == 12 ? 11 : 15] << 8);
    // From 32 bits up the power is left at 0, which also makes the important-colours field count
    // for nothing below.
    const uint64_t potencia = bits < 32 ? uint64_t{1} << bits : 0;
    const uint64_t per_defecte = bits == 24 ? 0 : potencia;
    if (mida == 12) return per_defecte;
    // Only fields the header holds whole count: after a shorter header the same bytes are the
    // colour table.
    const uint64_t usats = mida >= 36 ? u32(32) : 0;
    const uint64_t importants = mida >= 40 ? u32(36) : 0;
    // With 8 bits, no colours used and 16 important the table has 16 entries; with both fields 0
    // it falls back to 256.
    const uint64_t n = std::max(usats, std::min(potencia, importants));
    return n ? n : per_defecte;
}

uint32_t KxCompressioDIB(const void *capcalera)
{
    const BYTE *cap = static_cast<const BYTE *>(capcalera);
    auto u32 = [cap](int d)
    { return cap[d] | (cap[d + 1] << 8) | (cap[d + 2] << 16) | (static_cast<uint32_t>(cap[d + 3]) << 24); };
    return u32(0) >= 20 ? u32(16) : static_cast<uint32_t>(BI_RGB);
}

// Fills the members from the header, refuses what Pixel cannot decode, then reads the colour table
// and at last the row window. colors_ is appended to and never cleared, so a reader takes one DIB.
// Unless the data is run-length encoded, `bits` is kept by pointer and must outlive the calls to
// Pixel.
bool LectorDib::Prepara(const BITMAPINFO *info, const void *bits, UINT us_color,
                        const std::vector<PALETTEENTRY> *paleta, UINT linia_inicial, UINT linies)
{
    if (!info || !bits) return false;
    const BYTE *cap = reinterpret_cast<const BYTE *>(info);
    DWORD mida = Llegeix32(cap);
    const BYTE *taula;
    int n_taula;
    // A core header holds unsigned 16-bit sizes, so it is never top-down, and its table entries
    // have three bytes instead of four.
    if (mida == 12)
    {
        amplada_ = Llegeix16(cap + 4);
        alcada_ = Llegeix16(cap + 6);
        bits_ = Llegeix16(cap + 10);
        compressio_ = BI_RGB;
        taula = cap + 12;
        n_taula = static_cast<int>(std::min<uint64_t>(KxColorsTaulaDIB(cap), 256));
        mida_entrada_ = 3;
    }
    else if (mida >= 16)
    {
        amplada_ = static_cast<int32_t>(Llegeix32(cap + 4));
        int32_t a = static_cast<int32_t>(Llegeix32(cap + 8));
        // A negative height marks a top-down DIB: -48 gives 48 rows with invertit_ set.
        invertit_ = a < 0;
        alcada_ = a < 0 ? -a : a;
        bits_ = Llegeix16(cap + 14);
        compressio_ = KxCompressioDIB(cap);
        // The table is sized as the library lays its DIBs out and checks them, so that no entry
        // is read beyond it.
        n_taula = static_cast<int>(std::min<uint64_t>(KxColorsTaulaDIB(cap), 256));
        taula = cap + mida;
        mida_entrada_ = 4;
        if (compressio_ == BI_BITFIELDS)
        {
            // The three masks follow a plain information header; larger headers hold them.
            const BYTE *m = mida >= 52 ? cap + 40 : cap + mida;
            mascares_[0] = Llegeix32(m);
            mascares_[1] = Llegeix32(m + 4);
            mascares_[2] = Llegeix32(m + 8);
            // The masks stand between a 40-byte header and its table, so the table starts at byte
            // 52.
            if (mida < 52) taula += 12;
        }
    }
    else
        return false;
    if (amplada_ <= 0 || alcada_ <= 0) return false;
    if (bits_ != 1 && bits_ != 4 && bits_ != 8 && bits_ != 16 && bits_ != 24 && bits_ != 32) return false;
    if (compressio_ == BI_BITFIELDS && bits_ != 16 && bits_ != 32) return false;
    if ((compressio_ == BI_RLE8 && bits_ != 8) || (compressio_ == BI_RLE4 && bits_ != 4)) return false;
    if (compressio_ > BI_BITFIELDS) return false;
    if (n_taula > 256) n_taula = 256;
    // Deeper pixels carry their own colour, so colors_ stays empty for them.
    for (int i = 0; i < n_taula && bits_ <= 8; ++i)
    {
        if (us_color == DIB_PAL_COLORS)
        {
            // Here the table is a list of 16-bit palette indices, two bytes apart whatever the
            // header; an index outside the palette, or no palette, gives black.
            WORD idx = Llegeix16(taula + 2 * i);
            PALETTEENTRY e{0, 0, 0, 0};
            if (paleta && idx < paleta->size()) e = (*paleta)[idx];
            colors_.push_back(RGB(e.peRed, e.peGreen, e.peBlue));
        }
        else
        {
            // Entries are stored blue, green, red.
            const BYTE *e = taula + mida_entrada_ * i;
            colors_.push_back(RGB(e[2], e[1], e[0]));
        }
    }
    pixels_ = static_cast<const BYTE *>(bits);
    // Rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, 16
    // bytes.
    pas_ = ((amplada_ * bits_ + 31) / 32) * 4;
    // Pixel adds these two as ints, so their sum must fit one; CreateDIBitmap's 0 and 0x7FFFFFFF
    // just do.
    primera_ = static_cast<int>(linia_inicial);
    linies_ = static_cast<int>(linies);
    if (compressio_ == BI_RLE8 || compressio_ == BI_RLE4) return DescomprimeixRle();
    return true;
}
bool LectorDib::Pixel(int x, int fila, COLORREF &c) const
{
    // A pixel outside the image or the row window leaves `c` untouched, and callers rely on that
    // to keep their background.
    if (x < 0 || x >= amplada_ || fila < primera_ || fila >= primera_ + linies_ || fila >= alcada_)
        return false;
    // `bits` begins at row linia_inicial, not at row 0.
    int r = fila - primera_;
    // Expanded run-length data has one byte a pixel whatever bits_ says, so it must be caught
    // before the switch.
    if (!rle_.empty())
    {
        unsigned idx = rle_[static_cast<size_t>(r) * amplada_ + x];
        c = idx < colors_.size() ? colors_[idx] : 0;
        return true;
    }
    const BYTE *p = pixels_ + static_cast<size_t>(r) * pas_;
    switch (bits_)
    {
    case 1:
        // The leftmost pixel is the high bit: x = 10 is byte 1, shifted by 5.
        return Index((p[x >> 3] >> (7 - (x & 7))) & 1, c);
    case 4:
        // The even pixel is the high half of the byte: x = 5 is the low half of byte 2.
        return Index((p[x >> 1] >> ((x & 1) ? 0 : 4)) & 15, c);
    case 8:
        return Index(p[x], c);
    case 16:
    {
        unsigned v = p[2 * x] | (p[2 * x + 1] << 8);
        // Without masks the layout is 5-5-5, each channel scaled from 0-31 to 0-255: 16 becomes
        // 131.
        if (compressio_ == BI_BITFIELDS)
            c = RGB(Mascara(v, mascares_[0]), Mascara(v, mascares_[1]), Mascara(v, mascares_[2]));
        else
            c = RGB(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
        return true;
    }
    case 24:
        c = RGB(p[3 * x + 2], p[3 * x + 1], p[3 * x]);
        return true;
    default:
    {
        uint32_t v = Llegeix32(p + 4 * x);
        if (compressio_ == BI_BITFIELDS)
            c = RGB(Mascara(v, mascares_[0]), Mascara(v, mascares_[1]), Mascara(v, mascares_[2]));
        else
            c = RGB(p[4 * x + 2], p[4 * x + 1], p[4 * x]);
        return true;
    }
    }
}

DWORD LectorDib::Llegeix32(const BYTE *p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
}
WORD LectorDib::Llegeix16(const BYTE *p)
{
    return static_cast<WORD>(p[0] | (p[1] << 8));
}
// Moves the masked field down to bit 0 and scales it by its largest value. With mask 0x07E0, v =
// 0x0400 gives 32 of 63, so 129.
BYTE LectorDib::Mascara(uint32_t v, uint32_t m)
{
    // A zero mask has no lowest set bit for the loop to find.
    if (!m) return 0;
    int des = 0;
    while (!((m >> des) & 1))
        ++des;
    uint32_t max = m >> des;
    return static_cast<BYTE>(((v & m) >> des) * 255 / max);
}
bool LectorDib::Index(unsigned i, COLORREF &c) const
{
    // An index past a short table reads as black and still counts as a pixel, hence the constant
    // true.
    c = i < colors_.size() ? colors_[i] : 0;
    return true;
}
bool LectorDib::DescomprimeixRle()
{
    // Pixels that the codes skip or never reach keep index 0.
    rle_.assign(static_cast<size_t>(amplada_) * alcada_, 0);
    int x = 0, y = 0;
    const BYTE *p = pixels_;
    // Callers hand at least this many bytes (zero-filled past the coded data); no code is read
    // beyond them, whatever the counts say.
    const size_t limit = static_cast<size_t>(amplada_ + 4) * alcada_ * 4 + 1024;
    size_t i = 0;
    // Positions come from the data, so each write is checked here and the loops may run past the
    // right edge.
    auto posa = [&](int xx, int yy, unsigned v)
    {
        if (xx >= 0 && xx < amplada_ && yy >= 0 && yy < alcada_)
            rle_[static_cast<size_t>(yy) * amplada_ + xx] = static_cast<BYTE>(v);
    };
    while (i + 2 <= limit && y < alcada_)
    {
        BYTE n = p[i], v = p[i + 1];
        i += 2;
        if (n)
        {
            // With 4 bits a run alternates the two halves of its byte: count 3 and value 0x12 give
            // 1, 2, 1.
            for (int k = 0; k < n && x < amplada_; ++k, ++x)
                posa(x, y, bits_ == 8 ? v : (k & 1 ? v & 15 : v >> 4));
            continue;
        }
        // After a zero count the second byte is an escape: 0 ends the row, 1 the bitmap, 2 moves
        // the position, and 3 or more is the length of a literal run.
        if (v == 0)
        {
            x = 0;
            ++y;
        }
        else if (v == 1)
            break;
        else if (v == 2)
        {
            if (i + 2 > limit) break;
            x += p[i];
            y += p[i + 1];
            i += 2;
        }
        else
        {
            // A literal run: its bytes, padded to a whole word, must lie inside the data.
            size_t bytes = bits_ == 8 ? v : (v + 1) / 2;
            if (i + bytes > limit) break;
            for (int k = 0; k < v; ++k, ++x)
                posa(x, y, bits_ == 8 ? p[i + k] : (k & 1 ? p[i + k / 2] & 15 : p[i + k / 2] >> 4));
            // Five 4-bit literals take 3 bytes, so 4 are passed over.
            i += (bytes + 1) & ~static_cast<size_t>(1);
        }
    }
    // The whole image has been expanded, so the caller's row window no longer applies.
    primera_ = 0;
    linies_ = alcada_;
    return true;
}

// ================= writing a .bmp file =================

namespace
{
// Writes the low n bytes of v, lowest first, so the file does not depend on the machine's byte
// order.
void EscriuLE(FILE *f, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        fputc(static_cast<int>((v >> (8 * i)) & 0xFF), f);
}
} // namespace

// `px` must hold at least w * h colours, as nothing here checks its size.
bool KxEscriuBmp(const char *posix, int w, int h, const std::vector<COLORREF> &px)
{
    FILE *f = fopen(posix, "wb");
    if (!f) return false;
    // Rows are padded to four bytes: w = 5 gives 15 bytes of colour and a step of 16.
    uint32_t pas = static_cast<uint32_t>((w * 3 + 3) & ~3);
    uint32_t imatge = pas * static_cast<uint32_t>(h);
    fputc('B', f);
    fputc('M', f);
    EscriuLE(f, 14 + 40 + imatge, 4);
    EscriuLE(f, 0, 4);
    EscriuLE(f, 14 + 40, 4);
    EscriuLE(f, 40, 4);
    EscriuLE(f, static_cast<uint32_t>(w), 4);
    // A positive height declares the rows bottom-up, which is why the loop below starts from the
    // last one.
    EscriuLE(f, static_cast<uint32_t>(h), 4);
    EscriuLE(f, 1, 2);
    EscriuLE(f, 24, 2);
    EscriuLE(f, BI_RGB, 4);
    EscriuLE(f, imatge, 4);
    EscriuLE(f, 3780, 4); // 96 dpi
    EscriuLE(f, 3780, 4);
    EscriuLE(f, 0, 4);
    EscriuLE(f, 0, 4);
    for (int y = h - 1; y >= 0; --y)
    {
        for (int x = 0; x < w; ++x)
        {
            COLORREF c = px[static_cast<size_t>(y) * w + x];
            fputc(GetBValue(c), f);
            fputc(GetGValue(c), f);
            fputc(GetRValue(c), f);
        }
        for (uint32_t k = static_cast<uint32_t>(w) * 3; k < pas; ++k)
            fputc(0, f);
    }
    // The error flag is read while the stream is still open. fclose comes first in the next test
    // so that it runs even after an error, and its own result counts because it flushes the last
    // bytes.
    bool ok = !ferror(f);
    return fclose(f) == 0 && ok;
}
