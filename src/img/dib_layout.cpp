#include "img/dib_layout.h"

#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/little_endian.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "win32/dib_bitmaps.h"
#include "win32/ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <cstdlib>

namespace
{
constexpr size_t PECA_LECTURA = 32768;
// The allocation question is asked at most this many times: when boxes are silenced it is
// answered Yes, and the retries must come to an end.
constexpr int MAX_PREGUNTES_MEMORIA = 3;
// Run-length images larger than this are not made into bitmaps.
constexpr uint64_t MAX_BYTES_RLE_BITMAP = uint64_t{1} << 28;

const uint8_t *B(const void *p)
{
    return static_cast<const uint8_t *>(p);
}

// What a header declares, in 64-bit numbers.
struct FormaDIB
{
    uint32_t mida_capcalera = 0;
    bool core = false;
    int64_t amplada = 0;
    int64_t alcada = 0; // negative: rows stored top-down
    uint32_t bits = 0;
    uint32_t compressio = 0;
    uint64_t colors = 0;
    uint64_t bytes_taula = 0;
    uint64_t bytes_fila = 0;
};

uint64_t AmpladaFila64(uint64_t columnes, uint32_t bits)
{
    uint64_t b;
    switch (bits)
    {
    case 1:
        b = (columnes + 7) / 8;
        break;
    case 4:
        b = (columnes + 1) / 2;
        break;
    case 8:
        b = columnes;
        break;
    case 24:
        b = 3 * columnes;
        break;
    default:
        return 0;
    }
    return (b + 3) / 4 * 4;
}

uint64_t Colors64(const void *cap)
{
    return KxColorsTaulaDIB(cap);
}

// The shape of the header, without checking it against any size.
bool LlegeixForma(const void *dib, FormaDIB *f)
{
    f->mida_capcalera = LlegeixDWordDIB(dib, 0);
    if (f->mida_capcalera == MIDA_CAPCALERA_CORE)
    {
        f->core = true;
        f->amplada = LlegeixWordDIB(dib, 4);
        f->alcada = LlegeixWordDIB(dib, 6);
        f->bits = LlegeixWordDIB(dib, 10);
        f->compressio = BI_RGB;
        f->colors = Colors64(dib);
        f->bytes_taula = 3 * f->colors;
    }
    else if (f->mida_capcalera >= 16)
    {
        f->amplada = static_cast<int32_t>(LlegeixDWordDIB(dib, 4));
        f->alcada = static_cast<int32_t>(LlegeixDWordDIB(dib, 8));
        f->bits = LlegeixWordDIB(dib, 14);
        f->compressio = KxCompressioDIB(dib);
        f->colors = Colors64(dib);
        f->bytes_taula = 4 * f->colors;
    }
    else
        return false;
    f->bytes_fila = f->amplada > 0 ? AmpladaFila64(static_cast<uint64_t>(f->amplada), f->bits) : 0;
    return true;
}

// Rows stored one after another: uncompressed, a core header's, and those of a 1-bit DIB marked
// run-length (which the conversions read so).
bool FilesGuardades(const FormaDIB &f)
{
    return f.core || f.compressio == BI_RGB || (f.compressio == BI_RLE8 && f.bits == 1);
}

// Bytes of run-length codes from their start up to the end of the image: its end code, or the
// end of the row that completes it (with an end code right after); the decoders read no further.
// A code cut short by the end of the `n` bytes gives all of them.
uint64_t LongitudCodisRLE(const uint8_t *p, uint64_t n, uint64_t files, bool rle4)
{
    uint64_t i = 0, y = 0;
    while (y < files)
    {
        if (i + 2 > n) return n;
        const uint8_t a = p[i], b = p[i + 1];
        i += 2;
        if (a != 0) continue; // a run
        if (b == 0)
            ++y;
        else if (b == 1)
            return i;
        else if (b == 2)
        {
            if (i + 2 > n) return n;
            y += p[i + 1];
            i += 2;
        }
        else
        {
            // A literal group, padded to a whole 16-bit word.
            const uint64_t bytes = rle4 ? (b + 1u) / 2 : b;
            i += (bytes + 1) & ~uint64_t{1};
            if (i > n) return n;
        }
    }
    if (i + 2 <= n && p[i] == 0 && p[i + 1] == 1) i += 2;
    return i;
}

// The header and what it declares fit in `mida` bytes and are of a kind this library reads.
bool FormaCoherent(const void *dib, uint64_t mida, FormaDIB *f)
{
    if (mida < 4) return false;
    uint32_t mida_cap = LlegeixDWordDIB(dib, 0);
    // No field past the header's own end is read: a shorter header lacks them.
    if (mida_cap < MIDA_CAPCALERA_CORE || (mida_cap > MIDA_CAPCALERA_CORE && mida_cap < 16) ||
        mida < mida_cap)
        return false;
    if (!LlegeixForma(dib, f)) return false;
    if (f->amplada <= 0 || f->alcada == 0) return false;
    if (f->bits != 1 && f->bits != 4 && f->bits != 8 && f->bits != 24) return false;
    if (f->bits <= 8 ? f->colors > (uint64_t{1} << f->bits) : f->colors > 0xFFFF) return false;
    uint64_t inici_pixels = f->mida_capcalera + f->bytes_taula;
    if (inici_pixels > mida) return false;
    uint64_t files = static_cast<uint64_t>(std::llabs(f->alcada));
    if (FilesGuardades(*f)) return f->bytes_fila * files <= mida - inici_pixels;
    switch (f->compressio)
    {
    case BI_RLE8:
        // Run-length rows have no fixed size: the decoder keeps inside the block.
        return f->bits == 8 && f->alcada > 0;
    case BI_RLE4:
        return f->bits == 4 && f->alcada > 0;
    default:
        return false;
    }
}

// What a ".bmp" file of a DIB holds: its 14-byte file header and the DIB's header as written,
// then the colour table and the pixel bytes from where they lie.
struct ESCRIPTURA_BMP
{
    FormaDIB forma;
    uint32_t mida_escrita = 0; // of the header written
    uint64_t bytes_pixels = 0;
    std::vector<uint8_t> inici;
};

// A header of 16 to 39 bytes (an OS/2 2.x header cut short: the fields it lacks are 0) as the
// 40-byte information header that every other DIB is written with. Only whole fields are taken,
// and the colours-used count keeps the table the reader sized from the short header.
void CapcaleraInfoCompleta(const void *cap, uint32_t mida_cap, uint64_t colors, uint8_t *desti)
{
    memset(desti, 0, MIDA_CAPCALERA_INFO);
    memcpy(desti, cap, mida_cap / 4 * 4);
    EscriuDWordDIB(desti, 0, MIDA_CAPCALERA_INFO);
    if (Colors64(desti) != colors) EscriuDWordDIB(desti, 32, static_cast<uint32_t>(colors));
}

// Bytes of the compressed rows written. Their size field may be 0 or smaller than the codes that
// the reader took: within a block the codes are measured, and the field is kept only when it
// covers them and the block holds it. Outside a block the field is all there is, and a field of 0
// (or none, in a header shorter than 24 bytes) gives no length: false.
bool MidaCodisEscrits(const void *cap, const void *pixels, const FormaDIB &f, uint64_t *bytes)
{
    const uint64_t camp = f.mida_capcalera >= 24 ? LlegeixDWordDIB(cap, 20) : 0;
    const uint64_t abans = pixels ? 0 : f.mida_capcalera + f.bytes_taula;
    const uint64_t bloc = MidaBlocDIB(pixels ? pixels : cap);
    if (bloc == 0)
    {
        *bytes = camp;
        return camp != 0;
    }
    if (bloc < abans) return false;
    const uint64_t hi_ha = bloc - abans;
    if (f.compressio != BI_RLE8 && f.compressio != BI_RLE4)
    {
        *bytes = camp ? camp : hi_ha;
        return true;
    }
    const uint8_t *codis = pixels ? B(pixels) : B(cap) + abans;
    const uint64_t codificats =
        LongitudCodisRLE(codis, hi_ha, static_cast<uint64_t>(std::llabs(f.alcada)), f.compressio == BI_RLE4);
    *bytes = camp >= codificats && camp <= hi_ha ? camp : codificats;
    return true;
}

// The sizes of what is written; false when the header is not one that can be written. `pixels`
// is where the rows lie when apart from the header.
bool PreparaEscriptura(const void *cap, const void *pixels, ESCRIPTURA_BMP *e)
{
    FormaDIB &f = e->forma;
    const uint32_t mida_cap = LlegeixDWordDIB(cap, 0);
    if (mida_cap < MIDA_CAPCALERA_CORE || (mida_cap > MIDA_CAPCALERA_CORE && mida_cap < 16)) return false;
    if (!LlegeixForma(cap, &f)) return false;
    if (f.colors > 0xFFFF) return false;
    const uint64_t files = static_cast<uint64_t>(std::llabs(f.alcada));
    // Stored rows are all written whatever the size field says (a smaller one would cut them).
    if (FilesGuardades(f))
        e->bytes_pixels = f.bytes_fila * files;
    else if (!MidaCodisEscrits(cap, pixels, f, &e->bytes_pixels))
        return false;
    e->mida_escrita = !f.core && mida_cap < MIDA_CAPCALERA_INFO ? MIDA_CAPCALERA_INFO : mida_cap;
    return MIDA_CAPCALERA_FITXER + uint64_t{e->mida_escrita} + f.bytes_taula + e->bytes_pixels <= 0xFFFFFFFFu;
}

// The file header and the DIB's header as written, from a header known to lie whole in memory.
void ComposaInici(const void *cap, ESCRIPTURA_BMP *e)
{
    const FormaDIB &f = e->forma;
    const uint64_t desp = MIDA_CAPCALERA_FITXER + uint64_t{e->mida_escrita} + f.bytes_taula;
    e->inici.assign(MIDA_CAPCALERA_FITXER + e->mida_escrita, 0);
    uint8_t *fitxer = e->inici.data();
    uint8_t *escrita = fitxer + MIDA_CAPCALERA_FITXER;
    if (e->mida_escrita != f.mida_capcalera)
        CapcaleraInfoCompleta(cap, f.mida_capcalera, f.colors, escrita);
    else
        memcpy(escrita, cap, f.mida_capcalera);
    // A size field of stored rows that is not 0 is written as the rows written; run-length rows
    // get the byte count of the codes written.
    constexpr size_t CAMP_MIDA = 20;
    if (!f.core && e->mida_escrita >= CAMP_MIDA + 4 &&
        (!FilesGuardades(f) || LlegeixDWordDIB(escrita, CAMP_MIDA) != 0))
        EscriuDWordDIB(escrita, CAMP_MIDA, static_cast<uint32_t>(e->bytes_pixels));
    fitxer[0] = 'B';
    fitxer[1] = 'M';
    kxle::PosaU32(fitxer + 2, static_cast<uint32_t>(desp + e->bytes_pixels));
    kxle::PosaU32(fitxer + 10, static_cast<uint32_t>(desp));
}

bool Escriu(FILE *f, const void *p, uint64_t n)
{
    return n == 0 || fwrite(p, 1, static_cast<size_t>(n), f) == n;
}

// Writes header, table and pixels (from `pixels`, or following the table when null).
int32_t EscriuBMP(const char *cami, const void *cap, const void *pixels)
{
    if (!cami || !cap) return 1;
    ESCRIPTURA_BMP e;
    if (!PreparaEscriptura(cap, pixels, &e))
    {
        MostraErrorMissatge(msg_general::No_es_imatge_BMP);
        return 1;
    }
    // A block known to the allocator must hold what is written from it.
    const uint64_t bytes_cap_taula = e.forma.mida_capcalera + e.forma.bytes_taula;
    uint64_t bloc = MidaBlocDIB(cap);
    uint64_t de_cap = pixels ? bytes_cap_taula : bytes_cap_taula + e.bytes_pixels;
    if (bloc && de_cap > bloc)
    {
        MostraErrorMissatge(msg_general::No_es_imatge_BMP);
        return 1;
    }
    uint64_t bloc_pixels = pixels ? MidaBlocDIB(pixels) : 0;
    if (bloc_pixels && e.bytes_pixels > bloc_pixels)
    {
        MostraErrorMissatge(msg_general::No_es_imatge_BMP);
        return 1;
    }
    ComposaInici(cap, &e);
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, cami, "wb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
        return 1;
    }
    // File header with the DIB's header, then the table (and the rows that follow it).
    const uint8_t *taula = B(cap) + e.forma.mida_capcalera;
    bool ok = Escriu(f, e.inici.data(), e.inici.size()) &&
              Escriu(f, taula, pixels ? e.forma.bytes_taula : e.forma.bytes_taula + e.bytes_pixels) &&
              (!pixels || Escriu(f, pixels, e.bytes_pixels));
    if (!ok)
    {
        DescartaSubstitucioFitxer(&s);
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, cami);
        return 1;
    }
    if (!ConfirmaSubstitucioFitxer(&s))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, cami);
        return 1;
    }
    return 0;
}

int64_t LongitudFitxer(FILE *f)
{
    if (fseek(f, 0, SEEK_END) != 0) return -1;
    long n = ftell(f);
    return n;
}
} // namespace

uint32_t LlegeixDWordDIB(const void *p, size_t desp)
{
    return kxle::TreuU32(B(p) + desp);
}

uint16_t LlegeixWordDIB(const void *p, size_t desp)
{
    return kxle::TreuU16(B(p) + desp);
}

void EscriuDWordDIB(void *p, size_t desp, uint32_t v)
{
    kxle::PosaU32(static_cast<uint8_t *>(p) + desp, v);
}

void EscriuWordDIB(void *p, size_t desp, uint16_t v)
{
    kxle::PosaU16(static_cast<uint8_t *>(p) + desp, v);
}

uint32_t MidaPaletaDIB(const void *capcalera)
{
    if (!capcalera) return 0;
    uint32_t n = NombreColorsPaletaDIB(capcalera);
    return LlegeixDWordDIB(capcalera, 0) == MIDA_CAPCALERA_CORE ? 3 * n : 4 * n;
}

uint16_t NombreColorsPaletaDIB(const void *capcalera)
{
    if (!capcalera) return 0;
    return static_cast<uint16_t>(Colors64(capcalera));
}

uint32_t AmpladaFilaDIB(uint32_t columnes, uint8_t bits)
{
    uint64_t b = AmpladaFila64(columnes, bits);
    return b > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(b);
}

uint32_t AmpladaFilaBitmap1Bit(uint32_t columnes)
{
    uint64_t b = (uint64_t{columnes} + 7) / 8;
    return static_cast<uint32_t>((b + 1) / 2 * 2);
}

int32_t TruncaMultiple8(int32_t valor)
{
    return valor - valor % 8;
}

uint64_t BytesPixelsDIB(const void *capcalera)
{
    FormaDIB f;
    if (!capcalera || !LlegeixForma(capcalera, &f)) return 0;
    return f.bytes_fila * static_cast<uint64_t>(std::llabs(f.alcada));
}

bool DIBCoherent(const void *dib, uint64_t mida)
{
    FormaDIB f;
    return dib && FormaCoherent(dib, mida, &f);
}

uint64_t MidaBlocDIB(const void *dib)
{
    if (!dib) return 0;
    HGLOBAL h = GlobalHandle(dib);
    return h ? GlobalSize(h) : 0;
}

void *LlegeixFitxerBMPaDIB(const char *cami, UINT flags)
{
    if (!cami) return nullptr;
    ConnectaRecursXarxa(cami);
    FILE *f = ObreFitxer(cami, "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
        return nullptr;
    }
    uint8_t cap[MIDA_CAPCALERA_FITXER];
    if (fread(cap, 1, sizeof cap, f) != sizeof cap || cap[0] != 'B' || cap[1] != 'M')
    {
        fclose(f);
        MostraErrorMissatge(msg_general::No_es_imatge_BMP);
        return nullptr;
    }
    // The length comes from the file itself: the header's file-size field is not trusted.
    void *dib = nullptr;
    uint64_t mida = 0;
    for (int preguntes = 0;;)
    {
        int64_t longitud = LongitudFitxer(f);
        if (longitud < static_cast<int64_t>(MIDA_CAPCALERA_FITXER) ||
            fseek(f, MIDA_CAPCALERA_FITXER, SEEK_SET) != 0)
        {
            fclose(f);
            MostraErrorMissatge(msg_general::No_es_imatge_BMP);
            return nullptr;
        }
        mida = static_cast<uint64_t>(longitud) - MIDA_CAPCALERA_FITXER;
        HGLOBAL h = mida ? GlobalAlloc(flags, mida) : nullptr;
        dib = h ? GlobalLock(h) : nullptr;
        if (!dib && h) GlobalFree(h);
        if (dib) break;
        std::string text =
            FormataMissatge(msg_general::No_mem_carregar_BMP_lu_Reintentar, static_cast<unsigned long>(mida));
        if (++preguntes > MAX_PREGUNTES_MEMORIA ||
            CaixaMissatge(GetActiveWindow(), text.c_str(), TITOL_PROGRAMA, MB_YESNO | MB_ICONQUESTION,
                          IDYES) != IDYES)
        {
            fclose(f);
            return nullptr;
        }
    }
    HCURSOR abans = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    uint8_t *desti = static_cast<uint8_t *>(dib);
    uint64_t falten = mida;
    while (falten > 0)
    {
        size_t peca = falten < PECA_LECTURA ? static_cast<size_t>(falten) : PECA_LECTURA;
        size_t llegits = fread(desti, 1, peca, f);
        falten -= llegits;
        desti += llegits;
        if (llegits != peca) break;
    }
    SetCursor(abans);
    fclose(f);
    if (falten > 0)
    {
        MostraErrorMissatge(msg_general::Error_lectura_falten_lu_bytes, static_cast<unsigned long>(falten));
        AlliberaGlobal(dib);
        return nullptr;
    }
    uint32_t mida_cap = mida >= 4 ? LlegeixDWordDIB(dib, 0) : 0;
    if (mida_cap < MIDA_CAPCALERA_CORE || (mida_cap > MIDA_CAPCALERA_CORE && mida_cap < 16))
    {
        AlliberaGlobal(dib);
        return nullptr;
    }
    if (!DIBCoherent(dib, mida))
    {
        AlliberaGlobal(dib);
        MostraErrorMissatge(msg_general::No_es_imatge_BMP);
        return nullptr;
    }
    return dib;
}

HBITMAP CreaBitmapDesDeBMP(HDC dc, const char *cami, UINT flags)
{
    void *dib = LlegeixFitxerBMPaDIB(cami, flags);
    if (!dib) return nullptr;
    const uint8_t *pixels = B(dib) + LlegeixDWordDIB(dib, 0) + MidaPaletaDIB(dib);
    std::vector<uint8_t> copia;
    FormaDIB forma;
    LlegeixForma(dib, &forma);
    if (forma.compressio == BI_RLE8 || forma.compressio == BI_RLE4)
    {
        // Run-length rows carry no size of their own: the bitmap's decoder reads them from a
        // zero-filled copy as long as the longest coding of the image, so it cannot leave it.
        uint64_t llarg =
            static_cast<uint64_t>(forma.amplada + 4) * static_cast<uint64_t>(forma.alcada) * 4 + 1024;
        uint64_t hi_ha = MidaBlocDIB(dib) - static_cast<uint64_t>(pixels - B(dib));
        if (llarg > MAX_BYTES_RLE_BITMAP)
        {
            AlliberaGlobal(dib);
            MostraErrorMissatge(msg_general::No_es_imatge_BMP);
            return nullptr;
        }
        copia.assign(static_cast<size_t>(llarg), 0);
        memcpy(copia.data(), pixels, static_cast<size_t>(std::min(hi_ha, llarg)));
        pixels = copia.data();
    }
    HBITMAP h = CreateDIBitmap(dc, static_cast<const BITMAPINFOHEADER *>(dib), CBM_INIT, pixels,
                               static_cast<const BITMAPINFO *>(dib), DIB_RGB_COLORS);
    AlliberaGlobal(dib);
    return h;
}

int32_t EscriuDIBaBMP(const char *cami, const void *dib)
{
    return EscriuBMP(cami, dib, nullptr);
}

int32_t EscriuCapcaleraIBitsBMP(const char *cami, const void *capcalera, const void *pixels)
{
    if (!pixels) return 1;
    return EscriuBMP(cami, capcalera, pixels);
}

int32_t LlegeixCapcaleraBMP(const char *cami, uint32_t *columnes, uint32_t *files, double *res_x,
                            double *res_y)
{
    if (!cami) return 1;
    FILE *f = ObreFitxer(cami, "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami);
        return 1;
    }
    uint8_t fitxer[MIDA_CAPCALERA_FITXER];
    uint8_t cap[MIDA_CAPCALERA_INFO] = {};
    if (fread(fitxer, 1, sizeof fitxer, f) != sizeof fitxer)
    {
        fclose(f);
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, cami);
        return 1;
    }
    if (fitxer[0] != 'B' || fitxer[1] != 'M')
    {
        fclose(f);
        MostraErrorMissatge(msg_general::No_es_imatge_BMP);
        return 1;
    }
    size_t llegits = fread(cap, 1, 4, f);
    const uint32_t mida_cap = llegits == 4 ? LlegeixDWordDIB(cap, 0) : 0;
    bool core = mida_cap == MIDA_CAPCALERA_CORE;
    // Only the header's own bytes: the fields a shorter one lacks (a resolution) stay 0, as the
    // bytes after it are its colour table.
    size_t cal = MIDA_CAPCALERA_INFO;
    if (core)
        cal = MIDA_CAPCALERA_CORE;
    else if (mida_cap >= 16 && mida_cap < MIDA_CAPCALERA_INFO)
        cal = mida_cap;
    if (llegits == 4) llegits += fread(cap + 4, 1, cal - 4, f);
    fclose(f);
    if (llegits != cal)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, cami);
        return 1;
    }
    uint32_t c, r;
    double rx = 0, ry = 0;
    if (core)
    {
        c = LlegeixWordDIB(cap, 4);
        r = LlegeixWordDIB(cap, 6);
    }
    else
    {
        c = static_cast<uint32_t>(std::llabs(static_cast<int32_t>(LlegeixDWordDIB(cap, 4))));
        // Rows stored top-down have a negative height: the count is its magnitude.
        r = static_cast<uint32_t>(std::llabs(static_cast<int32_t>(LlegeixDWordDIB(cap, 8))));
        rx = std::round(static_cast<int32_t>(LlegeixDWordDIB(cap, 24)) * 0.0254);
        ry = std::round(static_cast<int32_t>(LlegeixDWordDIB(cap, 28)) * 0.0254);
    }
    if (columnes) *columnes = c;
    if (files) *files = r;
    if (res_x) *res_x = rx;
    if (res_y) *res_y = ry;
    return 0;
}
