// Inflate of one member. Index:
//   tables      decoding tables in fixed arrays; the fixed-code tables built once
//   DESCOMPRESSOR
//     bits      64-bit bit buffer over the engine's input buffer; zero "ghost" bits past the end
//     output    the engine's 64 kB window: 32 kB of history, then 32 kB of output written out
//               (CRC, file, progress) whenever it fills and at the end
//     blocks    stored blocks copied with memcpy; coded blocks through a fast loop while at
//               least 8 input bytes and 274 bytes of window remain, else symbol by symbol
//
// What a stream gives (bytes, CRC, the points at which output is written and progress told) and
// how a damaged one fails (message 89 for a stream that ends early, 199 for invalid data, and
// which comes first) are those of the symbol-by-symbol decoder; the fast loop runs only where
// every bit it needs is a real one.
#include "kxz/inflate.h"

#include "kxz/binary_io.h"

#include "general/message_boxes.h"
#include "messages/general.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
// Decoder results.
enum
{
    DESC_OK = 0,
    DESC_DADES_INVALIDES = 1,
    DESC_SOBRESUBSCRIT = 2,
    DESC_SENSE_MEMORIA = 3,
    DESC_ENTRADA_CURTA = 4,
    DESC_ERROR_ESCRIPTURA = 5,
    DESC_SEGUEIX = 6 // the fast loop left the rest to the symbol-by-symbol decoder
};

const uint32_t kMidaHistoria = 32768;
// The window: history in [0, 32 kB), output in [32 kB, 64 kB).
const uint32_t kFiFinestra = 2 * kMidaHistoria;
static_assert(MIDA_FINESTRA_KXZ >= kFiFinestra, "the window holds history and output");
// Room the fast loop needs in the window: the longest match and the overrun of word copies.
const uint32_t kMargeRapid = 258 + 16;

const uint16_t kBaseLongitud[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kExtraLongitud[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kBaseDistancia[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                     33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                     1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kExtraDistancia[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const uint8_t kOrdreLongituds[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// ---------------------------------------------------------------------------------------------
// Tables. An entry is 32 bits, laid out for the fast loop:
//   literal   bit 31; the byte in bits 16-23; the code's length in bits 0-7 and 8-11
//   base      a length or distance: the base in bits 16-30; the code's length in bits 8-11 and,
//             in bits 0-7, that length and the extra bits that follow, taken together
//   end       bit 13; the code's length in bits 0-7 and 8-11
//   subtable  bit 14; its place in bits 16-30, its width in bits 8-11, the root's width in 0-7
//   invalid   bit 15
enum : uint32_t
{
    E_LITERAL,
    E_FINAL_BLOC,
    E_BASE,
    E_SUBTAULA,
    E_INVALID
};
const uint32_t F_LITERAL = 0x80000000u, F_FINAL = 0x2000, F_SUBTAULA = 0x4000, F_INVALID = 0x8000;

// An entry before its code's length is added (Allarga).
constexpr uint32_t Entrada(uint32_t tipus, uint32_t extra, uint32_t valor)
{
    return tipus == E_LITERAL     ? F_LITERAL | (valor << 16)
           : tipus == E_FINAL_BLOC ? F_FINAL
           : tipus == E_INVALID    ? F_INVALID
                                   : (valor << 16) | extra;
}
inline uint32_t Allarga(uint32_t e, uint32_t longitud) { return e + (longitud << 8) + longitud; }
inline uint32_t EntradaSubtaula(uint32_t arrel, uint32_t amplada, uint32_t lloc)
{
    return F_SUBTAULA | (lloc << 16) | (amplada << 8) | arrel;
}
inline uint32_t Tipus(uint32_t e)
{
    return (e & F_LITERAL)    ? E_LITERAL
           : (e & F_FINAL)    ? E_FINAL_BLOC
           : (e & F_SUBTAULA) ? E_SUBTAULA
           : (e & F_INVALID)  ? E_INVALID
                              : E_BASE;
}
// The code's length.
inline uint32_t Bits(uint32_t e) { return (e >> 8) & 0xF; }
// The extra bits of a base; the width of a subtable.
inline uint32_t Extra(uint32_t e) { return (e & F_SUBTAULA) ? (e >> 8) & 0xF : (e & 0xFF) - Bits(e); }
inline uint32_t Valor(uint32_t e) { return (e & F_LITERAL) ? (e >> 16) & 0xFF : (e >> 16) & 0x7FFF; }
inline uint64_t Mascara(uint32_t n) { return (uint64_t{1} << n) - 1; }

const uint32_t kInvalida = Entrada(E_INVALID, 0, 0);

enum TIPUS_CODIS
{
    CODIS_LITERALS,
    CODIS_DISTANCIES,
    CODIS_LONGITUDS
};

// Root widths, and room for the root and every subtable: a subtable per code longer than the
// root at most, each of at most 2^(15 - root) entries.
const unsigned kArrelLiterals = 10, kArrelDistancies = 8, kArrelLongituds = 7;
const size_t kMidaLiterals = (1u << kArrelLiterals) + 288 * (1u << (15 - kArrelLiterals));
const size_t kMidaDistancies = (1u << kArrelDistancies) + 32 * (1u << (15 - kArrelDistancies));
const size_t kMidaLongituds = 1u << kArrelLongituds;

// The root is always as wide as its kind's width, whatever the codes' lengths (shorter codes fill
// it by repetition), so that the fast loop indexes it with a constant mask.
template <size_t N> struct TAULA_HUFFMAN
{
    // Both set by ConstrueixTaula before any read: no initialiser, so that the dynamic tables
    // cost a program nothing at its start.
    bool buida; // a code set with no codes
    unsigned bits_arrel;
    uint32_t e[N];
};

uint32_t EntradaSimbol(TIPUS_CODIS tipus, unsigned s)
{
    if (tipus == CODIS_LONGITUDS) return Entrada(E_LITERAL, 0, s);
    if (tipus == CODIS_DISTANCIES)
        return s < 30 ? Entrada(E_BASE, kExtraDistancia[s], kBaseDistancia[s]) : kInvalida;
    if (s < 256) return Entrada(E_LITERAL, 0, s);
    if (s == 256) return Entrada(E_FINAL_BLOC, 0, 0);
    if (s < 286) return Entrada(E_BASE, kExtraLongitud[s - 257], kBaseLongitud[s - 257]);
    return kInvalida;
}

// The bytes with their bits in reverse order, for the codes, which the stream sends from their
// most significant bit.
struct TAULA_INVERSOS
{
    uint8_t v[256];
    constexpr TAULA_INVERSOS() : v{}
    {
        for (unsigned i = 0; i < 256; ++i)
            for (unsigned b = 0; b < 8; ++b)
                if (i & (1u << b)) v[i] |= static_cast<uint8_t>(0x80u >> b);
    }
};
constexpr TAULA_INVERSOS kInversos;

// The n low bits of the code in reverse order (n at most 16).
inline unsigned InverteixBits(unsigned codi, unsigned n)
{
    return ((static_cast<unsigned>(kInversos.v[codi & 0xFF]) << 8) | kInversos.v[(codi >> 8) & 0xFF]) >> (16 - n);
}

// Builds the decoding table of a set of canonical Huffman code lengths (at most 288 codes of at
// most 15 bits) with a root of `arrel` bits. 0 built (empty for a set without codes: every root
// entry invalid), 1 incomplete, 2 over-subscribed. An incomplete set is taken only when it is one
// code of one bit; its other half decodes as invalid.
//
// The codes are given in the order of their length, then of their symbol, each the one after the
// previous; a complete set fills every entry of the root and of every subtable, so nothing is
// cleared first. A subtable is as wide as the longest code that shares its root entry: those
// codes follow one another in that order.
template <size_t N>
int ConstrueixTaula(const uint8_t *longituds, unsigned n, TIPUS_CODIS tipus, unsigned arrel,
                    TAULA_HUFFMAN<N> &t)
{
    unsigned recompte[16] = {0};
    for (unsigned i = 0; i < n; ++i) recompte[longituds[i]]++;
    recompte[0] = 0;
    unsigned max = 15;
    while (max > 0 && recompte[max] == 0) --max;
    const unsigned mida_arrel = 1u << arrel;
    t.buida = true;
    t.bits_arrel = arrel;
    if (max == 0)
    {
        // A length met in a block without distances is invalid data.
        std::fill(t.e, t.e + mida_arrel, kInvalida);
        return 0;
    }

    int queden = 1;
    for (unsigned l = 1; l <= 15; ++l)
    {
        queden = (queden << 1) - static_cast<int>(recompte[l]);
        if (queden < 0) return 2;
    }
    if (queden > 0 && max != 1) return 1;

    // The symbols by length, then by value.
    unsigned lloc[16];
    lloc[1] = 0;
    for (unsigned l = 1; l < 15; ++l) lloc[l + 1] = lloc[l] + recompte[l];
    uint16_t ordenats[288];
    for (unsigned s = 0; s < n; ++s)
        if (longituds[s]) ordenats[lloc[longituds[s]]++] = static_cast<uint16_t>(s);
    const unsigned codis = lloc[15];

    if (queden > 0)
    {
        // One code of one bit: code 0; the other half is invalid.
        t.e[0] = Allarga(EntradaSimbol(tipus, ordenats[0]), 1);
        t.e[1] = kInvalida;
        for (unsigned mida = 2; mida < mida_arrel; mida <<= 1) memcpy(t.e + mida, t.e, mida * sizeof(uint32_t));
        t.buida = false;
        return 0;
    }

    // Codes no longer than the root. The table grows from the shortest length to the root's
    // width by doubling: the entries of the codes placed so far repeat in the upper half, as
    // they must (the bits beyond a code are any), and each code of the new length goes in once
    // at its own place, which no shorter code takes.
    unsigned k = 0, codi = 0, l = longituds[ordenats[0]];
    unsigned mida = 1u << std::min(l, arrel);
    for (; k < codis && longituds[ordenats[k]] <= arrel; ++k)
    {
        const unsigned s = ordenats[k];
        if (longituds[s] != l)
        {
            codi <<= longituds[s] - l;
            for (; l < longituds[s]; ++l, mida <<= 1) memcpy(t.e + mida, t.e, mida * sizeof(uint32_t));
        }
        t.e[InverteixBits(codi, l)] = Allarga(EntradaSimbol(tipus, s), l);
        ++codi;
    }
    for (; mida < mida_arrel; mida <<= 1) memcpy(t.e + mida, t.e, mida * sizeof(uint32_t));
    // Longer codes: in subtables after the root, one per root entry, in the order met.
    unsigned pendents[16]; // codes of each length still to place (read above the root only)
    memcpy(pendents, recompte, sizeof pendents);
    size_t seguent = mida_arrel;
    unsigned prefix = ~0u, base = 0, amplada = 0;
    for (; k < codis; ++k)
    {
        const unsigned s = ordenats[k];
        codi <<= longituds[s] - l;
        l = longituds[s];
        const unsigned resta = l - arrel;
        if ((codi >> resta) != prefix)
        {
            // A new subtable, as wide as the codes that follow need to fill it.
            prefix = codi >> resta;
            amplada = resta;
            int lliures = 1 << amplada;
            while (amplada + arrel < max)
            {
                lliures -= static_cast<int>(pendents[amplada + arrel]);
                if (lliures <= 0) break;
                ++amplada;
                lliures <<= 1;
            }
            base = static_cast<unsigned>(seguent);
            t.e[InverteixBits(prefix, arrel)] = EntradaSubtaula(arrel, amplada, base);
            seguent += size_t{1} << amplada;
        }
        const uint32_t v = Allarga(EntradaSimbol(tipus, s), resta);
        for (unsigned i = InverteixBits(codi & ((1u << resta) - 1), resta); i < (1u << amplada); i += 1u << resta)
            t.e[base + i] = v;
        --pendents[l];
        ++codi;
    }
    t.buida = false;
    return 0;
}

typedef TAULA_HUFFMAN<kMidaLiterals> TAULA_LITERALS;
typedef TAULA_HUFFMAN<kMidaDistancies> TAULA_DISTANCIES;
typedef TAULA_HUFFMAN<kMidaLongituds> TAULA_LONGITUDS;

// The two tables of a block of codes.
struct TAULES_BLOC
{
    TAULA_LITERALS literals;
    TAULA_DISTANCIES distancies;
};

struct TAULES_FIXES : TAULES_BLOC
{
    TAULES_FIXES()
    {
        uint8_t l[288];
        for (unsigned i = 0; i < 144; ++i) l[i] = 8;
        for (unsigned i = 144; i < 256; ++i) l[i] = 9;
        for (unsigned i = 256; i < 280; ++i) l[i] = 7;
        for (unsigned i = 280; i < 288; ++i) l[i] = 8;
        ConstrueixTaula(l, 288, CODIS_LITERALS, kArrelLiterals, literals);
        // Distance codes 30 and 31 have codes of 5 bits but decode as invalid.
        uint8_t d[32];
        memset(d, 5, sizeof d);
        ConstrueixTaula(d, 32, CODIS_DISTANCIES, kArrelDistancies, distancies);
    }
};

const TAULES_FIXES &TaulesFixes()
{
    static const TAULES_FIXES t;
    return t;
}

// The tables of dynamic blocks: one decoder runs at a time, as the engine it works on.
struct TAULES_DINAMIQUES
{
    TAULES_BLOC bloc;
    TAULA_LONGITUDS longituds;
};
TAULES_DINAMIQUES g_dinamiques;

// Eight bytes from `o` to `d`, read before they are written.
inline void Copia8(uint8_t *d, const uint8_t *o)
{
    uint64_t v;
    memcpy(&v, o, 8);
    memcpy(d, &v, 8);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KX_INFLATE_BMI2 1
#endif
#if defined(__GNUC__) || defined(__clang__)
#define KX_INFLATE_INLINE __attribute__((always_inline)) inline
#else
#define KX_INFLATE_INLINE inline
#endif

inline uint64_t Llegeix64(const uint8_t *p)
{
    uint64_t v;
    memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// ---------------------------------------------------------------------------------------------
class DESCOMPRESSOR
{
  public:
    int Descomprimeix();

  private:
    MOTOR_KXZ &m = g_MotorKXZ;
    // Bits of the input, least significant first; the bits above `bk` are zero or the next bits
    // of the input, so that a byte loaded again lands on itself.
    uint64_t bb = 0;
    unsigned bk = 0;       // bits held
    unsigned fantasma = 0; // zero bits added past the end of the input, at the top of the held bits
    uint32_t wp = kMidaHistoria; // position in the window
    uint32_t mida_lectura = 2048; // the first reads are short: most members are small

    bool OmpleEntrada()
    {
        const uint32_t demanat = mida_lectura;
        mida_lectura = std::min<uint32_t>(mida_lectura * 2, MIDA_BUFFER_ENTRADA_KXZ);
        size_t n = 0;
        while (n < demanat)
        {
            size_t r = fread(m.entrada + n, 1, demanat - n, m.fitxer_entrada);
            if (r == 0) break;
            n += r;
        }
        m.pos_entrada = 0;
        m.n_entrada = static_cast<uint32_t>(n);
        return n > 0;
    }

    // Fills the bit buffer to at least 56 bits. Past the end of the input zero bits are added and
    // counted, so that a short code in the last byte still decodes; consuming one of them is a
    // truncated stream.
    void Omple()
    {
        // Eight bytes at once while the input buffer has them, as the fast loop reads.
        if (m.n_entrada - m.pos_entrada >= 8)
        {
            bb |= Llegeix64(m.entrada + m.pos_entrada) << bk;
            m.pos_entrada += (63 - bk) >> 3;
            bk |= 56;
            return;
        }
        while (bk < 56)
        {
            if (m.pos_entrada < m.n_entrada || OmpleEntrada())
                bb |= static_cast<uint64_t>(m.entrada[m.pos_entrada++]) << bk;
            else
                fantasma += 8;
            bk += 8;
        }
    }

    void NecessitaBits(unsigned n)
    {
        if (bk < n) Omple();
    }

    bool TreuBits(unsigned n)
    {
        bb >>= n;
        bk -= n;
        return bk >= fantasma;
    }

    // Writes out the output of the window, then keeps it as history.
    bool Buida()
    {
        if (wp == kMidaHistoria) return true;
        const uint32_t n = wp - kMidaHistoria;
        const uint8_t *sortida = m.finestra + kMidaHistoria;
        ActualitzaCRC32(sortida, n);
        if (m.fitxer_sortida && !EscriuBufferMotorKXZ(sortida, n)) return false;
        m.escrits += n;
        if (n == kMidaHistoria) memcpy(m.finestra, sortida, kMidaHistoria);
        wp = kMidaHistoria;
        m.progres(nullptr, m.escrits, m.total, m.dades);
        return true;
    }

    // Bytes of output so far.
    uint64_t Sortida() const { return static_cast<uint64_t>(m.escrits) + (wp - kMidaHistoria); }

    template <size_t N> int DecodificaSimbol(const TAULA_HUFFMAN<N> &t, uint32_t &sortida)
    {
        NecessitaBits(t.bits_arrel);
        uint32_t e = t.e[bb & ((1u << t.bits_arrel) - 1)];
        if (Tipus(e) == E_SUBTAULA)
        {
            if (!TreuBits(t.bits_arrel)) return DESC_ENTRADA_CURTA;
            NecessitaBits(Extra(e));
            e = t.e[Valor(e) + (bb & ((1u << Extra(e)) - 1))];
        }
        if (Tipus(e) == E_INVALID) return DESC_DADES_INVALIDES;
        if (!TreuBits(Bits(e))) return DESC_ENTRADA_CURTA;
        sortida = e;
        return DESC_OK;
    }

    int LlegeixExtra(unsigned n, uint32_t &valor)
    {
        NecessitaBits(n);
        valor = static_cast<uint32_t>(bb & ((1u << n) - 1));
        return TreuBits(n) ? DESC_OK : DESC_ENTRADA_CURTA;
    }

    int BlocEmmagatzemat();
    int BlocDinamic();
    int BlocCodificat(const TAULES_BLOC &t);
    int BucleRapid(const TAULES_BLOC &t);
    KX_INFLATE_INLINE int CosBucleRapid(const TAULES_BLOC &t);
#ifdef KX_INFLATE_BMI2
    // The same loop for processors with BMI2, whose shifts by a variable count are single
    // instructions that leave the flags alone.
    __attribute__((target("bmi2"))) int BucleRapidBMI2(const TAULES_BLOC &t);
#endif
    int Copia(uint32_t longitud, uint32_t distancia);
};

int DESCOMPRESSOR::BlocEmmagatzemat()
{
    if (!TreuBits(bk & 7)) return DESC_ENTRADA_CURTA;
    uint32_t len, nlen;
    int r;
    if ((r = LlegeixExtra(16, len)) != DESC_OK || (r = LlegeixExtra(16, nlen)) != DESC_OK) return r;
    if (len != (~nlen & 0xFFFFu)) return DESC_DADES_INVALIDES;
    // Whole bytes still in the bit buffer come first, then straight from the input buffer.
    while (len > 0 && bk >= 8)
    {
        m.finestra[wp++] = static_cast<uint8_t>(bb);
        if (!TreuBits(8)) return DESC_ENTRADA_CURTA;
        --len;
        if (wp == kFiFinestra && !Buida()) return DESC_ERROR_ESCRIPTURA;
    }
    if (bk == 0)
    {
        // What the buffer held beyond its bits is read straight from the input now.
        bb = 0;
        while (len > 0)
        {
            if (m.pos_entrada == m.n_entrada && !OmpleEntrada()) return DESC_ENTRADA_CURTA;
            uint32_t n = std::min({len, m.n_entrada - m.pos_entrada, kFiFinestra - wp});
            memcpy(m.finestra + wp, m.entrada + m.pos_entrada, n);
            m.pos_entrada += n;
            wp += n;
            len -= n;
            if (wp == kFiFinestra && !Buida()) return DESC_ERROR_ESCRIPTURA;
        }
    }
    return DESC_OK;
}

// Decodes while at least 8 input bytes and kMargeRapid bytes of window remain. The state is
// kept in locals: the window's bytes could otherwise alias it.
//
// After each refill the bit buffer holds 64 bits of the input, of which at least 56 are counted
// as held: enough for a length and its distance with their extra bits (48), or for three
// literals (45). The root entry of the next symbol is looked up as soon as the bits before it are
// consumed, before the byte is stored or the match copied, so that the lookup's wait overlaps
// that work; at least 16 of the 64 bits are still there for it.
int DESCOMPRESSOR::BucleRapid(const TAULES_BLOC &t)
{
#ifdef KX_INFLATE_BMI2
    static const bool bmi2 = __builtin_cpu_supports("bmi2");
    if (bmi2) return BucleRapidBMI2(t);
#endif
    return CosBucleRapid(t);
}

#ifdef KX_INFLATE_BMI2
int DESCOMPRESSOR::BucleRapidBMI2(const TAULES_BLOC &t)
{
    return CosBucleRapid(t);
}
#endif

int DESCOMPRESSOR::CosBucleRapid(const TAULES_BLOC &t)
{
    uint8_t *const w = m.finestra;
    const uint8_t *in = m.entrada + m.pos_entrada;
    const uint8_t *const in_limit = m.entrada + m.n_entrada - 8;
    uint8_t *out = w + wp;
    uint8_t *const out_limit = w + kFiFinestra - kMargeRapid;
    // The first byte a match may copy: the start of the output until the window has been
    // written out once, then the whole history.
    const uint8_t *const origen_minim = m.escrits ? w : w + kMidaHistoria;
    // Both tables through one pointer, their roots through constant masks: fewer registers
    // held across the loop.
    const TAULES_BLOC *const taules = &t;
    auto Literal = [taules](uint64_t bits) { return taules->literals.e[bits & ((1u << kArrelLiterals) - 1)]; };
    auto Distancia = [taules](uint64_t bits) { return taules->distancies.e[bits & ((1u << kArrelDistancies) - 1)]; };
    // An entry's bits 0-5 are all the bits it takes (bits 6 and 7 are 0) and bits 8-13 those of
    // its code (bits 12 and 13 are 0 but in an end-of-block entry); a base's bits 16-31 its
    // value. The count of bits held is right in its bits 0-5 only: whole entries are taken off
    // it, and the shifts by a count read only those bits.
    uint64_t b = bb;
    uint32_t k = bk;
    int r = DESC_SEGUEIX;
    b |= Llegeix64(in) << (k & 63);
    in += 7 - ((k >> 3) & 7);
    k |= 56;
    uint32_t e = Literal(b);
    while (in <= in_limit && out <= out_limit)
    {
        b |= Llegeix64(in) << (k & 63);
        in += 7 - ((k >> 3) & 7);
        k |= 56;

        if (e & F_LITERAL)
        {
            b >>= e & 63;
            k -= e;
            *out++ = static_cast<uint8_t>(e >> 16);
            e = Literal(b);
            if (!(e & F_LITERAL)) continue;
            b >>= e & 63;
            k -= e;
            *out++ = static_cast<uint8_t>(e >> 16);
            e = Literal(b);
            if (!(e & F_LITERAL)) continue;
            b >>= e & 63;
            k -= e;
            *out++ = static_cast<uint8_t>(e >> 16);
            e = Literal(b);
            continue;
        }
        if (e & F_SUBTAULA)
        {
            b >>= kArrelLiterals;
            k -= kArrelLiterals;
            e = taules->literals.e[(e >> 16) + (b & Mascara((e >> 8) & 0xF))];
            if (e & F_LITERAL)
            {
                b >>= e & 63;
                k -= e;
                *out++ = static_cast<uint8_t>(e >> 16);
                e = Literal(b);
                continue;
            }
        }
        if (e & (F_FINAL | F_INVALID))
        {
            b >>= e & 63;
            k -= e;
            r = (e & F_FINAL) ? DESC_OK : DESC_DADES_INVALIDES;
            break;
        }
        // A length: its code and extra bits at once.
        const uint32_t longitud = (e >> 16) + static_cast<uint32_t>((b & Mascara(e & 63)) >> ((e >> 8) & 63));
        b >>= e & 63;
        k -= e;
        e = Distancia(b);
        if (e & F_SUBTAULA)
        {
            b >>= kArrelDistancies;
            k -= kArrelDistancies;
            e = taules->distancies.e[(e >> 16) + (b & Mascara((e >> 8) & 0xF))];
        }
        if (e & F_INVALID)
        {
            r = DESC_DADES_INVALIDES;
            break;
        }
        const uint32_t distancia = (e >> 16) + static_cast<uint32_t>((b & Mascara(e & 63)) >> ((e >> 8) & 63));
        b >>= e & 63;
        k -= e;
        // A distance beyond the output so far has nothing to copy: invalid data.
        if (distancia > static_cast<size_t>(out - origen_minim))
        {
            r = DESC_DADES_INVALIDES;
            break;
        }
        e = Literal(b);
        uint8_t *d = out;
        const uint8_t *o = out - distancia;
        out += longitud;
        if (distancia >= 8)
        {
            // Words of eight bytes, five at once: most matches are that short. A source that
            // overlaps lies at least a word behind.
            Copia8(d, o);
            Copia8(d + 8, o + 8);
            Copia8(d + 16, o + 16);
            Copia8(d + 24, o + 24);
            Copia8(d + 32, o + 32);
            d += 40;
            o += 40;
            while (d < out)
            {
                Copia8(d, o);
                d += 8;
                o += 8;
            }
        }
        else if (distancia == 1)
        {
            const uint64_t v = uint64_t{0x0101010101010101u} * *o;
            do
            {
                memcpy(d, &v, 8);
                d += 8;
            } while (d < out);
        }
        else if (distancia >= 4)
        {
            // Four bytes at a time: a piece never reaches bytes of its own.
            do
            {
                uint32_t v;
                memcpy(&v, o, 4);
                memcpy(d, &v, 4);
                d += 4;
                o += 4;
            } while (d < out);
        }
        else
            for (uint32_t i = 0; i < longitud; ++i) d[i] = o[i];
    }
    bb = b;
    bk = k & 63;
    m.pos_entrada = static_cast<uint32_t>(in - m.entrada);
    wp = static_cast<uint32_t>(out - w);
    return r;
}

// Copies a match that may reach the end of the window, a byte at a time, writing the window out
// where it fills.
int DESCOMPRESSOR::Copia(uint32_t longitud, uint32_t distancia)
{
    uint8_t *const w = m.finestra;
    while (longitud > 0)
    {
        uint32_t n = std::min(longitud, kFiFinestra - wp);
        uint8_t *d = w + wp;
        const uint8_t *o = d - distancia;
        for (uint32_t i = 0; i < n; ++i) d[i] = o[i];
        wp += n;
        longitud -= n;
        if (wp == kFiFinestra && !Buida()) return DESC_ERROR_ESCRIPTURA;
    }
    return DESC_OK;
}

int DESCOMPRESSOR::BlocCodificat(const TAULES_BLOC &t)
{
    const TAULA_LITERALS &tl = t.literals;
    const TAULA_DISTANCIES &td = t.distancies;
    if (tl.buida) return DESC_DADES_INVALIDES;
    uint8_t *const w = m.finestra;
    for (;;)
    {
        // Fast loop: every bit a symbol and its match need is a real one, and the window has room.
        if (m.n_entrada - m.pos_entrada >= 8 && wp <= kFiFinestra - kMargeRapid && fantasma == 0)
        {
            const int r = BucleRapid(t);
            if (r != DESC_SEGUEIX) return r;
        }
        // One symbol at a time.
        uint32_t e;
        int r = DecodificaSimbol(tl, e);
        if (r != DESC_OK) return r;
        if (Tipus(e) == E_LITERAL)
        {
            w[wp++] = static_cast<uint8_t>(Valor(e));
            if (wp == kFiFinestra && !Buida()) return DESC_ERROR_ESCRIPTURA;
            continue;
        }
        if (Tipus(e) == E_FINAL_BLOC) return DESC_OK;

        uint32_t longitud = Valor(e), extra = 0;
        if (Extra(e))
        {
            if ((r = LlegeixExtra(Extra(e), extra)) != DESC_OK) return r;
            longitud += extra;
        }
        if (td.buida) return DESC_DADES_INVALIDES;
        if ((r = DecodificaSimbol(td, e)) != DESC_OK) return r;
        uint32_t distancia = Valor(e);
        if (Extra(e))
        {
            if ((r = LlegeixExtra(Extra(e), extra)) != DESC_OK) return r;
            distancia += extra;
        }
        if (distancia > Sortida()) return DESC_DADES_INVALIDES;
        if ((r = Copia(longitud, distancia)) != DESC_OK) return r;
    }
}

int DESCOMPRESSOR::BlocDinamic()
{
    uint32_t v;
    int r;
    if ((r = LlegeixExtra(5, v)) != DESC_OK) return r;
    const unsigned nlit = v + 257;
    if ((r = LlegeixExtra(5, v)) != DESC_OK) return r;
    const unsigned ndist = v + 1;
    if ((r = LlegeixExtra(4, v)) != DESC_OK) return r;
    const unsigned nlong = v + 4;
    if (nlit > 286 || ndist > 30) return DESC_DADES_INVALIDES;

    uint8_t ll[19] = {0};
    for (unsigned i = 0; i < nlong; ++i)
    {
        if ((r = LlegeixExtra(3, v)) != DESC_OK) return r;
        ll[kOrdreLongituds[i]] = static_cast<uint8_t>(v);
    }
    uint8_t l[286 + 30];
    {
        TAULA_LONGITUDS &tb = g_dinamiques.longituds;
        if ((r = ConstrueixTaula(ll, 19, CODIS_LONGITUDS, kArrelLongituds, tb)) != DESC_OK) return r;
        if (tb.buida) return DESC_DADES_INVALIDES;
        const unsigned n = nlit + ndist;
        unsigned i = 0;
        while (i < n)
        {
            uint32_t e;
            if ((r = DecodificaSimbol(tb, e)) != DESC_OK) return r;
            unsigned simbol = Valor(e);
            if (simbol < 16)
            {
                l[i++] = static_cast<uint8_t>(simbol);
                continue;
            }
            unsigned repeticions;
            uint8_t valor = 0;
            if (simbol == 16)
            {
                if (i == 0) return DESC_DADES_INVALIDES;
                if ((r = LlegeixExtra(2, v)) != DESC_OK) return r;
                repeticions = 3 + v;
                valor = l[i - 1];
            }
            else if (simbol == 17)
            {
                if ((r = LlegeixExtra(3, v)) != DESC_OK) return r;
                repeticions = 3 + v;
            }
            else
            {
                if ((r = LlegeixExtra(7, v)) != DESC_OK) return r;
                repeticions = 11 + v;
            }
            if (i + repeticions > n) return DESC_DADES_INVALIDES;
            while (repeticions--) l[i++] = valor;
        }
    }
    TAULA_LITERALS &tl = g_dinamiques.bloc.literals;
    TAULA_DISTANCIES &td = g_dinamiques.bloc.distancies;
    r = ConstrueixTaula(l, nlit, CODIS_LITERALS, kArrelLiterals, tl);
    if (r == DESC_DADES_INVALIDES) MostraError("incomplete literal tree\n");
    if (r != DESC_OK) return r;
    r = ConstrueixTaula(l + nlit, ndist, CODIS_DISTANCIES, kArrelDistancies, td);
    if (r == DESC_DADES_INVALIDES) MostraError("incomplete distance tree\n");
    if (r != DESC_OK) return r;
    return BlocCodificat(g_dinamiques.bloc);
}

int DESCOMPRESSOR::Descomprimeix()
{
    for (;;)
    {
        uint32_t final, tipus;
        int r;
        if ((r = LlegeixExtra(1, final)) != DESC_OK || (r = LlegeixExtra(2, tipus)) != DESC_OK) return r;
        if (tipus == 0)
            r = BlocEmmagatzemat();
        else if (tipus == 1)
            r = BlocCodificat(TaulesFixes());
        else if (tipus == 2)
            r = BlocDinamic();
        else
            r = DESC_SOBRESUBSCRIT;
        if (r != DESC_OK) return r;
        if (final) break;
    }
    if (!Buida()) return DESC_ERROR_ESCRIPTURA;
    // Whole bytes left in the bit buffer go back to the input.
    uint32_t sobrants = (bk - fantasma) >> 3;
    m.pos_entrada -= std::min(sobrants, m.pos_entrada);
    return DESC_OK;
}
} // namespace

int64_t DescomprimeixMembreDeflate(FILE *entrada, FILE *sortida, uint32_t mida_esperada, void *dades,
                                   FUNCIO_PROGRES_KXZ progres)
{
    ComencaOperacioMotorKXZ(entrada, sortida, mida_esperada, dades, progres);
    int r;
    {
        DESCOMPRESSOR d;
        r = d.Descomprimeix();
    }
    CRCOperacio = g_MotorKXZ.registre_crc ^ 0xFFFFFFFFu;
    // The input read past the member's end may serve the next member (PosicionaEntradaMotorKXZ).
    g_MotorKXZ.fitxer_anticipat = r == DESC_OK ? entrada : nullptr;
    if (r == DESC_OK && entrada) g_MotorKXZ.fi_anticipat = kxz::Posicio(entrada);
    switch (r)
    {
    case DESC_OK:
        return g_MotorKXZ.escrits;
    case DESC_ENTRADA_CURTA:
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_comprimit);
        break;
    case DESC_SENSE_MEMORIA:
        MostraErrorMissatge(msg_general::No_mem);
        break;
    case DESC_ERROR_ESCRIPTURA: // message 90 already shown
        break;
    default:
        MostraErrorMissatge(msg_general::Dades_comprimides_invalides);
        break;
    }
    return -1;
}
