#include "img/img_rows.h"

#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/windows_wrappers.h"
#include "img/img_cell_values.h"
#include "img/img_row_index.h"
#include "img/rle_rows.h"
#include "messages/general.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/types.h>
#include <type_traits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace
{
constexpr bool LITTLE_ENDIAN_HOST = std::endian::native == std::endian::little;

struct AlliberaMalloc
{
    void operator()(void *p) const { free(p); }
};
template <class T> using BlocTemporal = std::unique_ptr<T, AlliberaMalloc>;

template <class T> BlocTemporal<T> NouBloc(size_t bytes)
{
    return BlocTemporal<T>(static_cast<T *>(malloc(bytes ? bytes : 1)));
}

bool EsCodiPla(int codi)
{
    return codi == 1 || codi == 2 || codi == 3 || codi == 4 || codi == 5 || codi == 8;
}

int32_t Error(uint16_t numero)
{
    MostraErrorMissatge(numero);
    return 1;
}

// Checks the arguments shared by the row functions: the size of one value (0 for bit rows), or
// -1 after message 165 or 480. A negative `bytes_fila_bit` or `bytes_valor` is not checked.
int ValidaTipus(int8_t codi, int32_t columnes, int64_t bytes_fila_bit, int bytes_valor)
{
    if (codi == 10)
    {
        MostraErrorMissatge(msg_general::Funcio_no_implementada_bit_format_antic);
        return -1;
    }
    const int s = MidaValorCodiIMG(codi);
    bool ok = columnes >= 1;
    if (codi == 0)
        ok = ok && (bytes_fila_bit < 0 || bytes_fila_bit >= (static_cast<int64_t>(columnes) + 7) / 8);
    else if (EsCodiPla(codi))
        ok = ok && (bytes_valor < 0 || bytes_valor == s);
    else if (EsCodiRLEFila(codi))
        ok = ok && (bytes_valor < 0 || bytes_valor == s || bytes_valor == 0);
    else
        ok = false;
    if (!ok)
    {
        MostraErrorMissatge(msg_general::Cas_no_previst);
        return -1;
    }
    return s;
}

int64_t Posicio(FILE *f)
{
    return static_cast<int64_t>(ftello(f));
}

int Situa(FILE *f, int64_t posicio, int origen = SEEK_SET)
{
    return fseeko(f, static_cast<off_t>(posicio), origen);
}

// A write of `n` bytes at the current position must end within signed 32-bit offsets.
bool CapEnFitxerIMG(FILE *f, uint64_t n)
{
    int64_t p = Posicio(f);
    if (p >= 0 && static_cast<uint64_t>(p) + n > static_cast<uint64_t>(INT32_MAX))
    {
        MostraErrorFitxerMassaGran();
        return false;
    }
    return true;
}

int32_t EscriuBytes(FILE *f, const void *p, size_t n)
{
    if (!CapEnFitxerIMG(f, n)) return 1;
    if (n && fwrite(p, 1, n, f) != n) return Error(msg_general::Error_escriptura_Disc_ple);
    return 0;
}

bool LlegeixBytes(FILE *f, void *p, size_t n)
{
    return n == 0 || fread(p, 1, n, f) == n;
}

// n copies of one value of S bytes, with copies of a size the compiler knows.
template <size_t S> void Replica(uint8_t *p, const uint8_t *valor, int32_t n)
{
    for (int32_t i = 0; i < n; i++, p += S)
        memcpy(p, valor, S);
}

// Cells decoded into a row of the file's own type.
struct DestiPropi
{
    uint8_t *sortida;
    size_t s;
    void Repeteix(const uint8_t *valor, int32_t n, int32_t primera)
    {
        uint8_t *p = sortida + s * static_cast<size_t>(primera);
        switch (s)
        {
        case 1:
            memset(p, valor[0], static_cast<size_t>(n));
            break;
        case 2:
            Replica<2>(p, valor, n);
            break;
        case 4:
            Replica<4>(p, valor, n);
            break;
        default:
            Replica<8>(p, valor, n);
            break;
        }
    }
    void Copia(const uint8_t *valors, int32_t m, int32_t primera)
    {
        memcpy(sortida + s * static_cast<size_t>(primera), valors, s * static_cast<size_t>(m));
    }
};

// Cells decoded as doubles.
struct DestiDouble
{
    double *sortida;
    int codi;
    int s;
    void Repeteix(const uint8_t *valor, int32_t n, int32_t primera)
    {
        const double d = ValorCellaIMG(codi, valor);
        for (int32_t i = 0; i < n; i++)
            sortida[primera + i] = d;
    }
    void Copia(const uint8_t *valors, int32_t m, int32_t primera)
    {
        for (int32_t i = 0; i < m; i++)
            sortida[primera + i] = ValorCellaIMG(codi, valors + static_cast<size_t>(i) * s);
    }
};

template <class Desti>
int32_t LlegeixFilaRLEGrups(FILE *f, Desti &desti, int32_t columnes, int s, bool farciment)
{
    FONT_RLE_FITXER font{f};
    if (DescodificaFilaRLE(font, desti, columnes, s, farciment) != FILA_RLE_CORRECTA)
        return Error(msg_general::Error_lectura_fitxer);
    return 0;
}

// Walks `n` run-length rows from the current position `inici`, calling fi(r, end of row r).
// False after message 19 for a short, damaged or overlong row (no valid row is longer than
// (s + 1) x columns bytes), or 8135 for a row that ends past 2 GiB.
template <class Fi> bool RecorreFilesRLE(FILE *f, int64_t inici, int32_t columnes, int s, int32_t n, Fi fi)
{
    const uint64_t maxim_fila = static_cast<uint64_t>(s + 1) * static_cast<uint64_t>(columnes);
    FONT_RLE_FITXER font{f};
    DESTI_RLE_CAP cap;
    int64_t posicio = inici;
    for (int32_t r = 0; r < n; r++)
    {
        font.llegits = 0;
        if (DescodificaFilaRLE(font, cap, columnes, s, false) != FILA_RLE_CORRECTA ||
            font.llegits > maxim_fila)
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer);
            return false;
        }
        posicio += static_cast<int64_t>(font.llegits);
        if (posicio > INT32_MAX)
        {
            MostraErrorFitxerMassaGran();
            return false;
        }
        fi(r, posicio);
    }
    return true;
}

// The row index of a run-length file when it can serve these readers: it holds the rows and its
// first entry is 0, where the first row begins (the file has no header), so that a row is found
// at one place whether the index or a walk finds it. Its entry width with the file at its first
// entry, else 0.
int32_t IndexFilesUtil(FILE *f, int32_t files)
{
    const int32_t w = TrobaIndexFilesIMG(f, files, nullptr, nullptr);
    if (w == 0) return 0;
    const int64_t entrades = Posicio(f);
    uint32_t primera = 1;
    if (entrades < 0 || !LlegeixEntradesIndexFilesIMG(f, w, &primera, 1, INT64_MAX) || primera != 0 ||
        Situa(f, entrades) != 0)
        return 0;
    return w;
}

// The offset of row `fila` from the row index; -1 after message 19. The index was found with
// width `w` and the file stands at its first entry.
int64_t OffsetDesDeIndex(FILE *f, int32_t w, int32_t fila)
{
    const int64_t bloc = Posicio(f) - 32;
    uint32_t offset = 0;
    if (bloc < 0 || Situa(f, static_cast<int64_t>(w) * fila, SEEK_CUR) != 0 ||
        !LlegeixEntradesIndexFilesIMG(f, w, &offset, 1, bloc))
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer);
        return -1;
    }
    return offset;
}
} // namespace

int32_t TeIndexFilesIMG(FILE *f, int32_t files, int8_t codi)
{
    if (codi == 0 || EsCodiPla(codi)) return 0;
    if (codi == 10) return Error(msg_general::Funcio_no_implementada_bit_format_antic);
    if (!EsCodiRLEFila(codi)) return Error(msg_general::Cas_no_previst);
    return files > 0 && IndexFilesUtil(f, files) != 0 ? 0 : 1;
}

int32_t SituaFilaIMG(FILE *f, int32_t columnes, int32_t files, int8_t codi, int32_t bytes_fila_bit,
                     uint8_t bytes_valor, int32_t fila, const uint32_t *offsets)
{
    const int s = ValidaTipus(codi, columnes, bytes_fila_bit, offsets ? -1 : bytes_valor);
    if (s < 0) return 1;
    if (!f || fila < 0 || fila >= files) return Error(msg_general::Cas_no_previst);
    if (offsets) return Situa(f, offsets[fila]);
    if (codi == 0) return Situa(f, static_cast<int64_t>(fila) * bytes_fila_bit);
    if (EsCodiPla(codi)) return Situa(f, static_cast<int64_t>(columnes) * fila * s);
    if (fila == 0) return Situa(f, 0);
    int32_t w = IndexFilesUtil(f, files);
    if (w != 0)
    {
        int64_t offset = OffsetDesDeIndex(f, w, fila);
        if (offset < 0) return 1;
        return Situa(f, offset);
    }
    if (Situa(f, 0, SEEK_END) != 0 || Posicio(f) < 0 || Situa(f, 0) != 0)
        return Error(msg_general::Error_lectura_fitxer);
    int64_t posicio = 0;
    if (!RecorreFilesRLE(f, 0, columnes, s, fila, [&](int32_t, int64_t fi) { posicio = fi; })) return 1;
    return Situa(f, posicio);
}

int32_t LlegeixFilaIMG(FILE *f, void *fila, int32_t columnes, int8_t codi, int32_t n_bytes,
                       uint8_t bytes_valor, int32_t farciment)
{
    const int s = ValidaTipus(codi, columnes, codi == 0 ? n_bytes : -1, bytes_valor);
    if (s < 0) return 1;
    if (!f || !fila) return Error(msg_general::Cas_no_previst);
    if (codi == 0 || EsCodiPla(codi))
    {
        size_t n = codi == 0 ? static_cast<size_t>(n_bytes) : static_cast<size_t>(columnes) * s;
        return LlegeixBytes(f, fila, n) ? 0 : Error(msg_general::Error_lectura_fitxer);
    }
    DestiPropi desti{static_cast<uint8_t *>(fila), static_cast<size_t>(s)};
    if (n_bytes <= 0) return LlegeixFilaRLEGrups(f, desti, columnes, s, farciment != 0 && codi == -1);

    const int64_t inici = Posicio(f);
    BlocTemporal<uint8_t> bloc = NouBloc<uint8_t>(static_cast<size_t>(n_bytes));
    if (!bloc)
        MostraErrorMissatge(msg_general::No_mem);
    else if (LlegeixBytes(f, bloc.get(), static_cast<size_t>(n_bytes)))
    {
        FONT_RLE_MEMORIA font{bloc.get(), bloc.get() + n_bytes};
        RESULTAT_FILA_RLE r = DescodificaFilaRLE(font, desti, columnes, s, farciment != 0);
        if (r == FILA_RLE_CORRECTA) return 0;
        if (r == FILA_RLE_MALMESA) return Error(msg_general::Error_lectura_fitxer);
    }
    // A short block (the file or the count ends before the row does): the row again from its
    // start, group by group, never from wherever the block read left the file.
    if (inici < 0 || Situa(f, inici) != 0) return Error(msg_general::Error_lectura_fitxer);
    return LlegeixFilaRLEGrups(f, desti, columnes, s, bloc ? farciment != 0 : (farciment != 0 && codi == -1));
}

int32_t LlegeixFilaIMGDouble(FILE *f, double *fila, int32_t columnes, int8_t codi, int32_t bytes_fila_bit)
{
    const int s = ValidaTipus(codi, columnes, bytes_fila_bit, -1);
    if (s < 0) return 1;
    if (!f || !fila) return Error(msg_general::Cas_no_previst);
    if (EsCodiRLEFila(codi))
    {
        DestiDouble desti{fila, codi, s};
        return LlegeixFilaRLEGrups(f, desti, columnes, s, false);
    }
    if (codi == 8 && LITTLE_ENDIAN_HOST)
        return LlegeixBytes(f, fila, static_cast<size_t>(columnes) * 8)
                   ? 0
                   : Error(msg_general::Error_lectura_fitxer);
    const size_t n = codi == 0 ? static_cast<size_t>(bytes_fila_bit) : static_cast<size_t>(columnes) * s;
    BlocTemporal<uint8_t> b = NouBloc<uint8_t>(n);
    if (!b) return Error(msg_general::No_mem);
    if (!LlegeixBytes(f, b.get(), n)) return Error(msg_general::Error_lectura_fitxer);
    const uint8_t *p = b.get();
    if (codi == 0)
    {
        for (int32_t k = 0; k < columnes; k++)
            fila[k] = (p[k >> 3] >> (k & 7)) & 1 ? 1.0 : 0.0;
        return 0;
    }
    switch (codi)
    {
    case 1:
        for (int32_t k = 0; k < columnes; k++)
            fila[k] = p[k];
        break;
    default:
        for (int32_t k = 0; k < columnes; k++)
            fila[k] = ValorCellaIMG(codi, p + static_cast<size_t>(k) * s);
        break;
    }
    return 0;
}

int32_t EscriuFilaIMG(FILE *f, const void *fila, int32_t opcio_rle, int32_t columnes, int8_t codi,
                      int32_t bytes_fila_bit, uint8_t bytes_valor)
{
    const int s = ValidaTipus(codi, columnes, bytes_fila_bit, bytes_valor);
    if (s < 0) return 1;
    if (!f || !fila) return Error(msg_general::Cas_no_previst);
    if (codi == 0) return EscriuBytes(f, fila, static_cast<size_t>(bytes_fila_bit));
    if (EsCodiPla(codi)) return EscriuBytes(f, fila, static_cast<size_t>(columnes) * s);
    BlocTemporal<uint8_t> sortida = NouBloc<uint8_t>(static_cast<size_t>(s + 1) * columnes);
    if (!sortida) return Error(msg_general::No_mem);
    int32_t n = CodificaFilaRLE(codi, fila, columnes, sortida.get(), opcio_rle);
    return EscriuBytes(f, sortida.get(), static_cast<size_t>(n));
}

namespace
{
// Whether every value of the row is finite and in [0, 256): the range in four independent chains
// (NaN left out of it) and a sum, which any NaN or infinity leaves non-finite.
bool DinsRangByte(const double *fila, int32_t n)
{
#ifdef __SSE2__
    // The same test cell by cell, two cells to a register: a NaN fails both comparisons.
    const __m128d zero = _mm_setzero_pd(), dalt = _mm_set1_pd(256.0);
    __m128d ok0 = _mm_cmpeq_pd(zero, zero), ok1 = ok0;
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128d a = _mm_loadu_pd(fila + i), b = _mm_loadu_pd(fila + i + 2);
        ok0 = _mm_and_pd(ok0, _mm_and_pd(_mm_cmpge_pd(a, zero), _mm_cmplt_pd(a, dalt)));
        ok1 = _mm_and_pd(ok1, _mm_and_pd(_mm_cmpge_pd(b, zero), _mm_cmplt_pd(b, dalt)));
    }
    if (_mm_movemask_pd(_mm_and_pd(ok0, ok1)) != 3) return false;
    for (; i < n; i++)
        if (!(fila[i] >= 0 && fila[i] < 256)) return false;
    return true;
#else
    double mn[4] = {0, 0, 0, 0}, mx[4] = {0, 0, 0, 0}, suma[4] = {0, 0, 0, 0};
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (int j = 0; j < 4; j++)
        {
            const double v = fila[i + j];
            mn[j] = v < mn[j] ? v : mn[j];
            mx[j] = v > mx[j] ? v : mx[j];
            suma[j] += v;
        }
    for (; i < n; i++)
    {
        mn[0] = fila[i] < mn[0] ? fila[i] : mn[0];
        mx[0] = fila[i] > mx[0] ? fila[i] : mx[0];
        suma[0] += fila[i];
    }
    const double s = (suma[0] + suma[1]) + (suma[2] + suma[3]);
    return std::isfinite(s) && std::min({mn[0], mn[1], mn[2], mn[3]}) >= 0 &&
           std::max({mx[0], mx[1], mx[2], mx[3]}) < 256;
#endif
}
} // namespace

int32_t EscriuFilaIMGDouble(FILE *f, const double *fila, int32_t opcio_rle, int32_t columnes, int8_t codi,
                            int32_t bytes_fila_bit)
{
    const int s = ValidaTipus(codi, columnes, bytes_fila_bit, -1);
    if (s < 0) return 1;
    if (!f || !fila) return Error(msg_general::Cas_no_previst);
    if (codi == 8 && LITTLE_ENDIAN_HOST) return EscriuBytes(f, fila, static_cast<size_t>(columnes) * 8);
    if (EsCodiRLEFila(codi))
    {
        BlocTemporal<uint8_t> sortida = NouBloc<uint8_t>(static_cast<size_t>(s + 1) * columnes);
        if (!sortida) return Error(msg_general::No_mem);
        int32_t n = CodificaFilaRLEDesDeDouble(codi, fila, columnes, sortida.get(), opcio_rle);
        return EscriuBytes(f, sortida.get(), static_cast<size_t>(n));
    }
    const size_t n = codi == 0 ? static_cast<size_t>(bytes_fila_bit) : static_cast<size_t>(columnes) * s;
    BlocTemporal<uint8_t> b = NouBloc<uint8_t>(n);
    if (!b) return Error(msg_general::No_mem);
    uint8_t *p = b.get();
    if (codi == 0)
    {
        // Bytes past the last cell (a longer bit row) are written as zeros.
        memset(p, 0, n);
        for (int32_t k = 0; k < columnes; k++)
            if (fila[k] != 0.0) p[k >> 3] |= static_cast<uint8_t>(1u << (k & 7));
    }
    else
    {
        // One loop a type: the type's switch stays out of the cells.
        auto posa = [&](auto tipus)
        {
            constexpr int c = decltype(tipus)::value;
            for (int32_t k = 0; k < columnes; k++)
                PosaValorCellaIMG(c, p + static_cast<size_t>(k) * s, fila[k]);
        };
        const int c = codi < 0 ? -codi : codi;
        if (c == 1 && DinsRangByte(fila, columnes))
            // Every cell a finite value of the byte range, the rule: the truncation alone, in a
            // loop the compiler turns into vector code.
            for (int32_t k = 0; k < columnes; k++)
                p[k] = static_cast<uint8_t>(static_cast<int32_t>(fila[k]));
        else if (!AmbCodiConstantIMG(c, posa))
            for (int32_t k = 0; k < columnes; k++)
                PosaValorCellaIMG(codi, p + static_cast<size_t>(k) * s, fila[k]);
    }
    return EscriuBytes(f, p, n);
}

uint32_t *CreaTaulaOffsetsFilesIMG(FILE *f, int32_t columnes, int32_t files, int8_t codi,
                                   int32_t bytes_fila_bit, uint8_t bytes_valor)
{
    const int s = ValidaTipus(codi, columnes, bytes_fila_bit, bytes_valor);
    if (s < 0) return nullptr;
    if (!f || files < 1)
    {
        MostraErrorMissatge(msg_general::Cas_no_previst);
        return nullptr;
    }
    const size_t bytes = (static_cast<size_t>(files) + 1) * sizeof(uint32_t);
    HGLOBAL h = GlobalAlloc(GHND, bytes);
    uint32_t *taula = h ? static_cast<uint32_t *>(GlobalLock(h)) : nullptr;
    if (!taula)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    if (codi == 0 || EsCodiPla(codi))
    {
        const int64_t fila = codi == 0 ? bytes_fila_bit : static_cast<int64_t>(columnes) * s;
        if (fila * files > INT32_MAX)
        {
            AlliberaGlobal(taula);
            MostraErrorFitxerMassaGran();
            return nullptr;
        }
        for (int32_t r = 0; r <= files; r++)
            taula[r] = static_cast<uint32_t>(fila * r);
        return taula;
    }
    const int64_t inici = Posicio(f);
    bool ok;
    int32_t w = IndexFilesUtil(f, files);
    if (w != 0)
    {
        ok = LlegeixEntradesIndexFilesIMG(f, w, taula, files, Posicio(f) - 32);
        if (!ok) MostraErrorMissatge(msg_general::Error_lectura_fitxer);
        taula[files] = 0;
    }
    else
    {
        taula[0] = 0;
        ok = Situa(f, 0) == 0;
        if (!ok) MostraErrorMissatge(msg_general::Error_lectura_fitxer);
        ok = ok &&
             RecorreFilesRLE(f, 0, columnes, s, files,
                             [taula](int32_t r, int64_t fi) { taula[r + 1] = static_cast<uint32_t>(fi); });
    }
    if (inici >= 0) Situa(f, inici);
    if (!ok)
    {
        AlliberaGlobal(taula);
        return nullptr;
    }
    return taula;
}
