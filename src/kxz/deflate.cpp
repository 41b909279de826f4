/*
 * Compresses an input file into a raw Deflate stream. ComprimeixMembreDeflate prepares the shared
 * engine g_MotorKXZ, whose window, hash tables, buffers and counters a COMPRESSOR then works on.
 * OmpleFinestra reads input into a sliding window, and one of two loops, chosen by level, looks
 * for earlier copies of the coming bytes through hash chains. Each literal or match is noted by
 * Anota; when a block is full, BuidaBloc builds its Huffman trees, picks the cheapest of three
 * encodings and sends the bits to the output buffer. Write errors stop the loops, while a read
 * error ends the input and is reported at the end.
 */
#include "kxz/deflate.h"
#include "general/message_boxes.h"
#include "messages/general.h"

#include <bit>
#include <cstring>

namespace
{
const unsigned kMidaMeitat = 32768;          // half of the window, the reach of the history
const unsigned kMascaraFinestra = kMidaMeitat - 1;
const unsigned kMinCoincidencia = 3;
const unsigned kMaxCoincidencia = 258;
// Room for the longest match plus the three bytes that hash the position after it. While this much
// lookahead is present, neither the search nor the insertions run out of input.
const unsigned kMinAnticipacio = kMaxCoincidencia + kMinCoincidencia + 1; // 262
// Stopping short of 32768 is what lets OmpleFinestra slide at position 32768 + 32506 = 65274: the
// position becomes 32506, and everything a match may still reach lies at 0 or above.
const unsigned kMaxDistancia = kMidaMeitat - kMinAnticipacio;             // 32506
const unsigned kMascaraHash = 0x7FFF;
// Three shifts of 5 push a byte out of the 15-bit mask, so the rolling hash depends on just the
// last three bytes, the shortest match. Changing the shift or the mask alone breaks this.
const unsigned kDesplHash = 5;
const unsigned kMassaLluny = 4096; // a match of 3 farther than this is not worth it

const unsigned kMidaLiterals = 32768;   // symbols of a block
const unsigned kMidaDistancies = 32768; // matches of a block

const int kCodisLongitud = 29;
const int kCodisLiterals = 256 + 1 + kCodisLongitud; // 286
const int kCodisDistancia = 30;
const int kCodisLongituds = 19;
// Up to 286 leaves and 285 inner nodes, plus slot 0, which the heap leaves empty because it counts
// from 1.
const int kMidaMunt = 2 * kCodisLiterals + 1; // 573
const int kMaxBits = 15;
const int kMaxBitsLongituds = 7;
const int kFinalBloc = 256;
const int kRep3_6 = 16;
const int kRepZeros3_10 = 17;
const int kRepZeros11_138 = 18;

const uint8_t kExtraLongitud[kCodisLongitud] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint8_t kExtraDistancia[kCodisDistancia] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                  6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const uint8_t kExtraLongituds[kCodisLongituds] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
// The order in which Deflate sends the lengths of the bit-length codes. The seldom used ones come
// last, so a tail of zeros can be left out.
const uint8_t kOrdreLongituds[kCodisLongituds] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// `bona` is the previous match length from which the chain search is cut to a quarter, `bonica`
// the length that ends a search at once and `cadena` the number of candidates tried. `mandra`
// differs by loop: the lazy one skips the search after a match that long, the fast one indexes the
// inside of matches only up to that length.
struct NIVELL
{
    uint16_t bona, mandra, bonica, cadena;
};
// Indexed by level; entry 0 is not reached, as levels below 1 are refused. At level 6, for
// example, a previous match of 8 or more lowers the candidates from 128 to 32, and one of 16 or
// more stops the search.
const NIVELL kNivells[10] = {{0, 0, 0, 0},       {4, 4, 8, 4},       {4, 5, 16, 8},     {4, 6, 32, 32},
                             {4, 4, 16, 16},     {8, 16, 32, 32},    {8, 16, 128, 128}, {8, 32, 128, 256},
                             {32, 128, 258, 1024}, {32, 258, 258, 4096}};

// Constant tables of the codes, built once.
struct TAULES_FIXES
{
    uint8_t codi_longitud[256]; // match length - 3 -> length code
    // Indexed by distance - 1: the first half directly for values below 256, the second half by
    // the value divided by 128, as from there on each code spans whole groups of 128.
    uint8_t codi_distancia[512];
    int base_longitud[kCodisLongitud];
    int base_distancia[kCodisDistancia];
    uint16_t codi_lit_fix[kCodisLiterals + 2];
    uint8_t long_lit_fix[kCodisLiterals + 2];
    uint16_t codi_dist_fix[kCodisDistancia];
    uint8_t long_dist_fix[kCodisDistancia];
    TAULES_FIXES();
};

// Deflate sends Huffman codes from their highest bit, while EnviaBits packs from the lowest, so
// codes are stored reversed: 011 in three bits becomes 110.
unsigned InverteixBits(unsigned codi, int n)
{
    unsigned r = 0;
    while (n-- > 0)
    {
        r = (r << 1) | (codi & 1);
        codi >>= 1;
    }
    return r;
}

// Canonical codes from code lengths.
void GeneraCodis(const uint8_t *longituds, uint16_t *codis, int max_codi, const uint16_t *recompte_bits)
{
    uint16_t seguent[kMaxBits + 1];
    unsigned codi = 0;
    for (int bits = 1; bits <= kMaxBits; ++bits)
    {
        // First code of each length. Lengths 1, 2, 2 give `seguent[1]` = 0 and `seguent[2]` = (0 +
        // 1) << 1 = 2, hence the codes 0, 10 and 11. `recompte_bits[0]` must be 0, or every code
        // would shift.
        codi = (codi + recompte_bits[bits - 1]) << 1;
        seguent[bits] = static_cast<uint16_t>(codi);
    }
    for (int n = 0; n <= max_codi; ++n)
    {
        // Symbols of length 0 do not occur in the block and get no code; their entry in `codis`
        // keeps its old value and must not be sent.
        int l = longituds[n];
        if (l == 0) continue;
        codis[n] = static_cast<uint16_t>(InverteixBits(seguent[l]++, l));
    }
}

TAULES_FIXES::TAULES_FIXES()
{
    int longitud = 0;
    int codi;
    // The first 28 codes fill exactly the 256 entries, which leaves `longitud` at 256 and the
    // entry of length 258 at index 255.
    for (codi = 0; codi < kCodisLongitud - 1; ++codi)
    {
        base_longitud[codi] = longitud;
        for (int n = 0; n < (1 << kExtraLongitud[codi]); ++n) codi_longitud[longitud++] = static_cast<uint8_t>(codi);
    }
    base_longitud[kCodisLongitud - 1] = 0;
    // Length 258 has its own code 285 rather than 284 with all extra bits set.
    codi_longitud[longitud - 1] = static_cast<uint8_t>(codi);

    int dist = 0;
    for (codi = 0; codi < 16; ++codi)
    {
        base_distancia[codi] = dist;
        for (int n = 0; n < (1 << kExtraDistancia[codi]); ++n) codi_distancia[dist++] = static_cast<uint8_t>(codi);
    }
    // The first 16 codes cover 256 distances, so `dist` goes from 256 to 2, now counted in groups
    // of 128. Slots 256 and 257 stay unused, since CodiDistancia goes to the second half only with
    // 256 or more.
    dist >>= 7;
    for (; codi < kCodisDistancia; ++codi)
    {
        base_distancia[codi] = dist << 7;
        for (int n = 0; n < (1 << (kExtraDistancia[codi] - 7)); ++n)
            codi_distancia[256 + dist++] = static_cast<uint8_t>(codi);
    }

    uint16_t recompte[kMaxBits + 1] = {0};
    int n = 0;
    while (n <= 143) long_lit_fix[n++] = 8, recompte[8]++;
    while (n <= 255) long_lit_fix[n++] = 9, recompte[9]++;
    while (n <= 279) long_lit_fix[n++] = 7, recompte[7]++;
    while (n <= 287) long_lit_fix[n++] = 8, recompte[8]++;
    // Symbols 286 and 287 are never sent but must be counted: with 24 codes of 7 bits and 152 of
    // 8, the 9-bit codes start at (48 + 152) << 1 = 400. Without those two they would start at
    // 396.
    GeneraCodis(long_lit_fix, codi_lit_fix, kCodisLiterals + 1, recompte);
    for (n = 0; n < kCodisDistancia; ++n)
    {
        long_dist_fix[n] = 5;
        codi_dist_fix[n] = static_cast<uint16_t>(InverteixBits(n, 5));
    }
}

// Built at start-up rather than on first use, so that the hot loops test no guard.
const TAULES_FIXES g_fixes;

inline const TAULES_FIXES &Fixes()
{
    return g_fixes;
}

// Takes the distance minus 1. For a distance of 301 the value is 300, slot 256 + 2, which gives
// code 16 with base 256, and 44 is left for its extra bits.
inline unsigned CodiDistancia(unsigned dist)
{
    return dist < 256 ? Fixes().codi_distancia[dist] : Fixes().codi_distancia[256 + (dist >> 7)];
}

// Bytes that a and b share from offset 2 (their first two are known equal), up to the longest
// match; eight at a time where the machine's byte order lets the first difference be counted.
inline unsigned LongitudComuna(const uint8_t *a, const uint8_t *b)
{
    // From 2 to 258 there are exactly 32 groups of eight, so the last group ends at the longest
    // match. The comparison knows nothing of where the input ends; the caller must cut the result
    // to the lookahead.
    unsigned l = 2;
    if constexpr (std::endian::native == std::endian::little)
    {
        for (; l + 8 <= kMaxCoincidencia; l += 8)
        {
            uint64_t x, y;
            memcpy(&x, a + l, 8);
            memcpy(&y, b + l, 8);
            if (x != y) return l + static_cast<unsigned>(std::countr_zero(x ^ y)) / 8;
        }
    }
    while (l < kMaxCoincidencia && a[l] == b[l]) ++l;
    return l;
}

// A Huffman tree being built: leaves first, then the inner nodes.
struct ARBRE
{
    // Leaves use the indices of their symbols, and inner nodes those from the descriptor's
    // `elements` on, so comparing an index with `max_codi` tells them apart.
    uint32_t freq[kMidaMunt];
    uint8_t longitud[kMidaMunt + 1];
    uint16_t codi[kMidaMunt];
    uint16_t pare[kMidaMunt];
};

struct DESCRIPCIO_ARBRE
{
    ARBRE *arbre;
    // Set by ConstrueixArbre to the highest symbol in use; the tree scans and the counts in the
    // block header rely on it.
    int max_codi;
    const uint8_t *long_fix; // null for the bit-length tree
    const uint8_t *extra;
    // First symbol that carries extra bits; `extra` is indexed from it. It is 257 for the literal
    // tree, where lengths follow the 256 bytes and the end mark.
    int base_extra;
    int elements;
    int max_longitud;
};

class COMPRESSOR
{
  public:
    int64_t Comprimeix(int nivell);

  private:
    MOTOR_KXZ &m = g_MotorKXZ;
    uint8_t *const finestra = g_MotorKXZ.finestra;
    uint16_t *const cadena = g_MotorKXZ.cadena;
    uint16_t *const cap = g_MotorKXZ.cap;
    // The engine's input buffer is free here, because input is read straight into the window, so
    // it holds the block's bytes and match lengths.
    uint8_t *const literals = g_MotorKXZ.entrada;
    uint16_t *const distancies = g_MotorKXZ.distancies;

    NIVELL param{};
    int nivell = 0;
    bool final_entrada = false;
    bool error_lectura = false;
    unsigned hash = 0;
    unsigned pos = 0;      // current position in the window
    long inici_bloc = 0;   // start of the current block; negative once it left the window
    unsigned anticipacio = 0;
    unsigned inici_coincidencia = 0;
    // Starting at 2 means that a search has to find at least 3 bytes to count as a match.
    unsigned long_coincidencia = kMinCoincidencia - 1;
    unsigned long_anterior = kMinCoincidencia - 1;
    unsigned coincidencia_anterior = 0;
    bool pendent = false; // a literal waits for the lazy decision

    // Block buffers.
    uint8_t banderes[kMidaLiterals / 8];
    unsigned n_literals = 0, n_distancies = 0, n_banderes = 0;
    uint8_t bandera = 0, bit_bandera = 1;

    ARBRE arbre_lit, arbre_dist, arbre_long;
    DESCRIPCIO_ARBRE desc_lit{&arbre_lit, 0, Fixes().long_lit_fix, kExtraLongitud, 257, kCodisLiterals, kMaxBits};
    DESCRIPCIO_ARBRE desc_dist{&arbre_dist, 0, Fixes().long_dist_fix, kExtraDistancia, 0, kCodisDistancia, kMaxBits};
    DESCRIPCIO_ARBRE desc_long{&arbre_long, 0, nullptr, kExtraLongituds, 0, kCodisLongituds, kMaxBitsLongituds};
    uint16_t recompte_bits[kMaxBits + 1];
    int munt[kMidaMunt];
    int n_munt = 0, max_munt = 0;
    uint8_t profunditat[kMidaMunt];
    // Sizes in bits of the block with its own trees and with the fixed ones, gathered while the
    // trees are built.
    uint64_t long_optima = 0, long_fixa = 0;

    // Output bits.
    uint64_t acumulador = 0;
    // Stays below 32 between calls of EnviaBits, so the 64-bit accumulator has room for the next
    // value.
    unsigned n_bits = 0;

    // Input.
    unsigned LlegeixEntrada(uint8_t *desti, unsigned mida);
    void OmpleFinestra();
    void ActualitzaHash(uint8_t c) { hash = ((hash << kDesplHash) ^ c) & kMascaraHash; }
    // Puts position `p` at the head of its chain and gives the previous head. The hash must
    // already hold the bytes at `p` and `p` + 1, so positions are inserted one after another or
    // the hash is started again. 0 means an empty chain, and position 0 is therefore never offered
    // as a match.
    unsigned InsereixCadena(unsigned p)
    {
        ActualitzaHash(finestra[p + kMinCoincidencia - 1]);
        unsigned cap_cadena = cap[hash];
        cadena[p & kMascaraFinestra] = static_cast<uint16_t>(cap_cadena);
        cap[hash] = static_cast<uint16_t>(p);
        return cap_cadena;
    }
    unsigned CoincidenciaMesLlarga(unsigned candidat);

    void ComprimeixRapid();
    void ComprimeixMandros();

    // Blocks.
    void IniciaBloc();
    bool Anota(unsigned dist, unsigned lc);
    void TancaBloc(bool darrer);
    void BuidaBloc(const uint8_t *dades, uint32_t mida, bool darrer);
    void ConstrueixArbre(DESCRIPCIO_ARBRE &d);
    void EnfonsaMunt(ARBRE &a, int k);
    // Equal frequencies are settled by the smaller depth, which keeps the tree shallow and makes
    // over-long codes rarer.
    bool MesPetit(const ARBRE &a, int n, int mm) const
    {
        return a.freq[n] < a.freq[mm] || (a.freq[n] == a.freq[mm] && profunditat[n] <= profunditat[mm]);
    }
    void GeneraLongituds(DESCRIPCIO_ARBRE &d);
    void ExploraArbre(ARBRE &a, int max_codi);
    void EnviaArbre(ARBRE &a, int max_codi);
    int ConstrueixArbreLongituds();
    void EnviaArbres(int lcodis, int dcodis, int blcodis);
    void ComprimeixBloc(const uint8_t *long_lit, const uint16_t *codi_lit, const uint8_t *long_dist,
                        const uint16_t *codi_dist);

    // Output.
    void PosaByte(uint8_t b)
    {
        // The buffer is flushed as soon as it fills, so there is room for one byte on every entry.
        m.sortida[m.pos_sortida++] = b;
        if (m.pos_sortida == MIDA_BUFFER_SORTIDA_KXZ) BuidaSortida();
    }
    // Counts only the bytes written with success, but empties the buffer in either case, so that
    // PosaByte can go on until a loop sees the write error.
    void BuidaSortida()
    {
        if (m.pos_sortida && EscriuBufferMotorKXZ(m.sortida, m.pos_sortida)) m.escrits += m.pos_sortida;
        m.pos_sortida = 0;
    }
    // `valor` must have no bits set above `longitud`, since they would mix with the next value.
    void EnviaBits(unsigned valor, unsigned longitud)
    {
        acumulador |= static_cast<uint64_t>(valor) << n_bits;
        n_bits += longitud;
        if (n_bits >= 32)
        {
            if (m.pos_sortida + 4 < MIDA_BUFFER_SORTIDA_KXZ)
            {
                // Room for the four bytes without filling the buffer: no flush to check.
                uint8_t *o = m.sortida + m.pos_sortida;
                for (int i = 0; i < 4; ++i) o[i] = static_cast<uint8_t>(acumulador >> (8 * i));
                m.pos_sortida += 4;
            }
            else
                for (int i = 0; i < 4; ++i) PosaByte(static_cast<uint8_t>(acumulador >> (8 * i)));
            acumulador >>= 32;
            n_bits -= 32;
        }
    }
    // Fills the last byte with zero bits: 10 pending bits become two bytes. Needed before stored
    // data and at the end of the stream.
    void AlineaByte()
    {
        while (n_bits > 0)
        {
            PosaByte(static_cast<uint8_t>(acumulador));
            acumulador >>= 8;
            n_bits = n_bits > 8 ? n_bits - 8 : 0;
        }
        acumulador = 0;
    }
};

unsigned COMPRESSOR::LlegeixEntrada(uint8_t *desti, unsigned mida)
{
    if (mida == 0) return 0;
    // A short read is not taken as the end; only a read of nothing is, and `ferror` then tells a
    // failure from the true end.
    size_t n = fread(desti, 1, mida, m.fitxer_entrada);
    if (n == 0)
    {
        if (ferror(m.fitxer_entrada)) error_lectura = true;
        final_entrada = true;
        return 0;
    }
    // The CRC and the count cover the uncompressed bytes, each taken once as it enters the window.
    ActualitzaCRC32(desti, static_cast<uint32_t>(n));
    m.llegits += static_cast<uint32_t>(n);
    m.progres(nullptr, m.llegits, m.total, m.dades);
    return static_cast<unsigned>(n);
}

void COMPRESSOR::OmpleFinestra()
{
    do
    {
        unsigned mes = MIDA_FINESTRA_KXZ - anticipacio - pos;
        if (pos >= kMidaMeitat + kMaxDistancia)
        {
            memcpy(finestra, finestra + kMidaMeitat, kMidaMeitat);
            // The lazy loop may still hold the match found at the previous position, so its start
            // moves with the data. `inici_bloc` is signed because a long block may begin before
            // what the window keeps.
            inici_coincidencia -= kMidaMeitat;
            pos -= kMidaMeitat;
            inici_bloc -= kMidaMeitat;
            // Both tables hold window positions and must follow the slide. An entry from the
            // dropped half becomes 0, which ends its chain.
            for (unsigned n = 0; n < MIDA_HASH_KXZ; ++n)
            {
                cap[n] = static_cast<uint16_t>(cap[n] >= kMidaMeitat ? cap[n] - kMidaMeitat : 0);
                cadena[n] = static_cast<uint16_t>(cadena[n] >= kMidaMeitat ? cadena[n] - kMidaMeitat : 0);
            }
            mes += kMidaMeitat;
        }
        if (final_entrada) return;
        // The read may bring less than was asked, so the loop repeats until the minimum lookahead
        // is there or the input ends.
        anticipacio += LlegeixEntrada(finestra + pos + anticipacio, mes);
    } while (anticipacio < kMinAnticipacio && !final_entrada);
}

unsigned COMPRESSOR::CoincidenciaMesLlarga(unsigned candidat)
{
    // Walks the chain from the newest candidate to the oldest and gives the best length. Only one
    // above `long_anterior` replaces it and sets `inici_coincidencia`; otherwise the old length
    // comes back, which the lazy loop reads as no improvement.
    unsigned cadena_restant = param.cadena;
    const uint8_t *cerca = finestra + pos;
    unsigned millor = long_anterior;
    unsigned bonica = param.bonica;
    // Candidates at or below this position end the walk: they are too far or, when it is 0, the
    // chain is over. The slots of `cadena` are reused every 32768 positions, so a link past this
    // point could not be trusted.
    const unsigned limit = pos > kMaxDistancia ? pos - kMaxDistancia : 0;
    if (long_anterior >= param.bona) cadena_restant >>= 2;
    // Nothing longer than the remaining input can be used, so a match that reaches its end already
    // stops the search.
    if (bonica > anticipacio) bonica = anticipacio;
    // The two bytes that end the best match so far and the two that start any match, each pair
    // compared as one 16-bit value.
    auto parell = [](const uint8_t *p)
    {
        uint16_t v;
        memcpy(&v, p, 2);
        return v;
    };
    // To beat `millor`, a candidate must also agree at offsets `millor` - 1 and `millor`; testing
    // these first rejects most candidates without a full comparison.
    uint16_t final = parell(cerca + millor - 1);
    const uint16_t inici = parell(cerca);
    do
    {
        const uint8_t *c = finestra + candidat;
        // The next link is loaded before the comparison, whose outcome the processor cannot
        // foresee: the walk of the chain does not wait for a mispredicted branch.
        const unsigned seguent = cadena[candidat & kMascaraFinestra];
        // The second test also meets LongitudComuna's condition that the first two bytes are
        // equal.
        if (parell(c + millor - 1) == final && parell(c) == inici)
        {
            const unsigned l = LongitudComuna(c, cerca);
            if (l > millor)
            {
                inici_coincidencia = candidat;
                millor = l;
                if (l >= bonica) break;
                final = parell(cerca + millor - 1);
            }
        }
        candidat = seguent;
    } while (candidat > limit && --cadena_restant != 0);
    // Near the end of the input the comparison may have run over old bytes beyond it, so the
    // length is cut to the real lookahead.
    return millor <= anticipacio ? millor : anticipacio;
}

void COMPRESSOR::IniciaBloc()
{
    for (int n = 0; n < kCodisLiterals; ++n) arbre_lit.freq[n] = 0;
    for (int n = 0; n < kCodisDistancia; ++n) arbre_dist.freq[n] = 0;
    for (int n = 0; n < kCodisLongituds; ++n) arbre_long.freq[n] = 0;
    // The end mark is sent once per block and does not pass through Anota, so it is counted here.
    arbre_lit.freq[kFinalBloc] = 1;
    long_optima = long_fixa = 0;
    n_literals = n_distancies = n_banderes = 0;
    bandera = 0;
    bit_bandera = 1;
}

// Tallies a literal (dist 0) or a match (dist, length - 3); true when the block must end.
bool COMPRESSOR::Anota(unsigned dist, unsigned lc)
{
    // For a match `lc` is the length minus 3, so lengths 3 to 258 fit in one byte. A match of
    // length 10 at distance 5 stores 7 and 4, and counts length symbol 264 and distance code 4.
    literals[n_literals++] = static_cast<uint8_t>(lc);
    if (dist == 0)
        arbre_lit.freq[lc]++;
    else
    {
        --dist;
        arbre_lit.freq[Fixes().codi_longitud[lc] + 257]++;
        arbre_dist.freq[CodiDistancia(dist)]++;
        distancies[n_distancies++] = static_cast<uint16_t>(dist);
        bandera |= bit_bandera;
    }
    bit_bandera = static_cast<uint8_t>(bit_bandera << 1);
    if ((n_literals & 7) == 0)
    {
        banderes[n_banderes++] = bandera;
        bandera = 0;
        bit_bandera = 1;
    }
    if (nivell > 2 && (n_literals & 0xFFF) == 0)
    {
        // A block of few matches that already compresses well ends early.
        uint64_t estimat = static_cast<uint64_t>(n_literals) * 8;
        // Tried every 4096 symbols, at 8 bits per symbol plus the cost of the distances. With 1000
        // matches of distance code 20 this gives (32768 + 14000) / 8 = 5846 bytes, so the block
        // ends if it covers 11694 input bytes or more.
        const uint64_t entrada = static_cast<uint64_t>(static_cast<long>(pos) - inici_bloc);
        for (int c = 0; c < kCodisDistancia; ++c) estimat += arbre_dist.freq[c] * (5u + kExtraDistancia[c]);
        estimat >>= 3;
        if (n_distancies < n_literals / 2 && estimat < entrada / 2) return true;
    }
    // Stops one symbol before the buffer is full: 32767 symbols make 4095 whole flag bytes plus a
    // partial one, which BuidaBloc puts in the last slot of `banderes`. One more symbol would push
    // that write past the array.
    return n_literals == kMidaLiterals - 1 || n_distancies == kMidaDistancies;
}

void COMPRESSOR::EnfonsaMunt(ARBRE &a, int k)
{
    // Restores the order of the heap below `k`: the smaller child rises until `v` fits. Children
    // of `k` are at 2`k` and 2`k` + 1, and the least frequent node stays at index 1.
    int v = munt[k];
    int j = k << 1;
    while (j <= n_munt)
    {
        if (j < n_munt && MesPetit(a, munt[j + 1], munt[j])) ++j;
        if (MesPetit(a, v, munt[j])) break;
        munt[k] = munt[j];
        k = j;
        j <<= 1;
    }
    munt[k] = v;
}

// Code lengths of the tree, limited to the descriptor's maximum, and the block sizes.
void COMPRESSOR::GeneraLongituds(DESCRIPCIO_ARBRE &d)
{
    ARBRE &a = *d.arbre;
    for (int b = 0; b <= kMaxBits; ++b) recompte_bits[b] = 0;
    // From `max_munt` up, `munt` lists the nodes from the root down, parents before children, so
    // each length is the parent's plus one. The root gets 0.
    a.longitud[munt[max_munt]] = 0;
    int desbordament = 0;
    int h;
    for (h = max_munt + 1; h < kMidaMunt; ++h)
    {
        int n = munt[h];
        int bits = a.longitud[a.pare[n]] + 1;
        // Inner nodes that go over the limit are counted too, before the test that skips them,
        // because the repair below works on pairs of nodes.
        if (bits > d.max_longitud) bits = d.max_longitud, ++desbordament;
        a.longitud[n] = static_cast<uint8_t>(bits);
        if (n > d.max_codi) continue; // not a leaf
        recompte_bits[bits]++;
        int xbits = n >= d.base_extra ? d.extra[n - d.base_extra] : 0;
        uint64_t f = a.freq[n];
        long_optima += f * static_cast<uint64_t>(bits + xbits);
        if (d.long_fix) long_fixa += f * static_cast<uint64_t>(d.long_fix[n] + xbits);
    }
    if (desbordament == 0) return;
    // Move leaves up from the deepest level until the lengths fit.
    do
    {
        // A leaf from the deepest level above the limit goes one level down, where it makes room
        // for itself and one leaf from the limit. That settles two overflows per turn and keeps
        // the code complete.
        int bits = d.max_longitud - 1;
        while (recompte_bits[bits] == 0) --bits;
        recompte_bits[bits]--;
        recompte_bits[bits + 1] += 2;
        recompte_bits[d.max_longitud]--;
        desbordament -= 2;
    } while (desbordament > 0);
    // Lengths are dealt out again from the least frequent leaf, at the end of `munt`, starting
    // with the longest, so frequent symbols keep the short codes.
    h = kMidaMunt;
    for (int bits = d.max_longitud; bits != 0; --bits)
    {
        int n = recompte_bits[bits];
        while (n != 0)
        {
            int mm = munt[--h];
            if (mm > d.max_codi) continue;
            if (a.longitud[mm] != bits)
            {
                // When the new length is shorter the unsigned difference wraps, but the sum still
                // comes out right modulo 2^64.
                long_optima += (static_cast<uint64_t>(bits) - a.longitud[mm]) * a.freq[mm];
                a.longitud[mm] = static_cast<uint8_t>(bits);
            }
            --n;
        }
    }
}

// Builds the Huffman tree of one alphabet from its frequencies, then its lengths and codes, and
// adds its cost to the block sizes. The frequencies must be complete before the call.
void COMPRESSOR::ConstrueixArbre(DESCRIPCIO_ARBRE &d)
{
    ARBRE &a = *d.arbre;
    int max_codi = -1;
    n_munt = 0;
    max_munt = kMidaMunt;
    for (int n = 0; n < d.elements; ++n)
    {
        if (a.freq[n] != 0)
        {
            munt[++n_munt] = max_codi = n;
            profunditat[n] = 0;
        }
        else
            a.longitud[n] = 0;
    }
    // At least two codes, so that every symbol has a code of at least one bit.
    while (n_munt < 2)
    {
        // A block without matches has no distances, so codes 0 and 1 are added with frequency 1.
        // If only code 5 were in use, code 0 would join it.
        int node = munt[++n_munt] = (max_codi < 2 ? ++max_codi : 0);
        a.freq[node] = 1;
        profunditat[node] = 0;
        // GeneraLongituds will count one bit for this added symbol although it is never sent, so
        // it is taken off beforehand. The counter may wrap below zero for a moment and comes back
        // with that addition.
        long_optima--;
        if (d.long_fix) long_fixa -= d.long_fix[node];
    }
    d.max_codi = max_codi;
    for (int n = n_munt / 2; n >= 1; --n) EnfonsaMunt(a, n);
    int node = d.elements;
    do
    {
        // The two least frequent nodes leave the heap and are joined under a new one, which takes
        // their place at the top. They are stored from the end of `munt` downwards, in the space
        // the shrinking heap gives up, which produces the order GeneraLongituds needs.
        int n = munt[1];
        munt[1] = munt[n_munt--];
        EnfonsaMunt(a, 1);
        int mm = munt[1];
        munt[--max_munt] = n;
        munt[--max_munt] = mm;
        a.freq[node] = a.freq[n] + a.freq[mm];
        profunditat[node] = static_cast<uint8_t>((profunditat[n] >= profunditat[mm] ? profunditat[n] : profunditat[mm]) + 1);
        a.pare[n] = a.pare[mm] = static_cast<uint16_t>(node);
        munt[1] = node++;
        EnfonsaMunt(a, 1);
    } while (n_munt >= 2);
    munt[--max_munt] = munt[1];
    GeneraLongituds(d);
    GeneraCodis(a.longitud, a.codi, max_codi, recompte_bits);
}

// Frequencies of the run-length coded code lengths.
void COMPRESSOR::ExploraArbre(ARBRE &a, int max_codi)
{
    // Counts the symbols that EnviaArbre will send, so both must split runs in the same way. Seven
    // equal non-zero lengths after a different one count as the length once and one repeat of six.
    int anterior = -1;
    int seguent = a.longitud[0];
    int compte = 0;
    int max_compte = 7, min_compte = 4;
    if (seguent == 0) max_compte = 138, min_compte = 3;
    // No length equals 0xFF, so the last run always closes. EnviaArbre reads this same mark and
    // therefore has to run after this method.
    a.longitud[max_codi + 1] = 0xFF; // guard
    for (int n = 0; n <= max_codi; ++n)
    {
        int actual = seguent;
        seguent = a.longitud[n + 1];
        if (++compte < max_compte && actual == seguent) continue;
        if (compte < min_compte)
            arbre_long.freq[actual] += compte;
        else if (actual != 0)
        {
            if (actual != anterior) arbre_long.freq[actual]++;
            arbre_long.freq[kRep3_6]++;
        }
        else if (compte <= 10)
            arbre_long.freq[kRepZeros3_10]++;
        else
            arbre_long.freq[kRepZeros11_138]++;
        compte = 0;
        anterior = actual;
        // The limits depend on what comes next: zeros have their own long repeats, a run that goes
        // on needs no leading length, and a new length must be sent once before it can be
        // repeated.
        if (seguent == 0)
            max_compte = 138, min_compte = 3;
        else if (actual == seguent)
            max_compte = 6, min_compte = 3;
        else
            max_compte = 7, min_compte = 4;
    }
}

// Sends the code lengths with the codes of the bit-length tree. The extra bits hold the count
// above the smallest run: 2 bits for 3 to 6 repeats, 3 bits for 3 to 10 zeros and 7 bits for 11 to
// 138 zeros.
void COMPRESSOR::EnviaArbre(ARBRE &a, int max_codi)
{
    const ARBRE &b = arbre_long;
    int anterior = -1;
    int seguent = a.longitud[0];
    int compte = 0;
    int max_compte = 7, min_compte = 4;
    if (seguent == 0) max_compte = 138, min_compte = 3;
    for (int n = 0; n <= max_codi; ++n)
    {
        int actual = seguent;
        seguent = a.longitud[n + 1];
        if (++compte < max_compte && actual == seguent) continue;
        if (compte < min_compte)
        {
            do EnviaBits(b.codi[actual], b.longitud[actual]);
            while (--compte != 0);
        }
        else if (actual != 0)
        {
            if (actual != anterior)
            {
                EnviaBits(b.codi[actual], b.longitud[actual]);
                // The length just sent stands for one of the run, so the repeat covers the rest.
                --compte;
            }
            EnviaBits(b.codi[kRep3_6], b.longitud[kRep3_6]);
            EnviaBits(compte - 3, 2);
        }
        else if (compte <= 10)
        {
            EnviaBits(b.codi[kRepZeros3_10], b.longitud[kRepZeros3_10]);
            EnviaBits(compte - 3, 3);
        }
        else
        {
            EnviaBits(b.codi[kRepZeros11_138], b.longitud[kRepZeros11_138]);
            EnviaBits(compte - 11, 7);
        }
        compte = 0;
        anterior = actual;
        if (seguent == 0)
            max_compte = 138, min_compte = 3;
        else if (actual == seguent)
            max_compte = 6, min_compte = 3;
        else
            max_compte = 7, min_compte = 4;
    }
}

// Builds the bit-length tree; gives the index in kOrdreLongituds of the last code sent.
int COMPRESSOR::ConstrueixArbreLongituds()
{
    // Both main trees must be built already, as their lengths are the data this third tree
    // encodes.
    ExploraArbre(arbre_lit, desc_lit.max_codi);
    ExploraArbre(arbre_dist, desc_dist.max_codi);
    ConstrueixArbre(desc_long);
    int max_index;
    for (max_index = kCodisLongituds - 1; max_index >= 3; --max_index)
        if (arbre_long.longitud[kOrdreLongituds[max_index]] != 0) break;
    // Adds the header's own cost, 3 bits per length sent and the three counts of 5, 5 and 4 bits,
    // so that BuidaBloc compares full sizes.
    long_optima += 3 * (static_cast<uint64_t>(max_index) + 1) + 5 + 5 + 4;
    return max_index;
}

void COMPRESSOR::EnviaArbres(int lcodis, int dcodis, int blcodis)
{
    // The end mark, symbol 256, is present in every block, so `lcodis` is at least 257 and the
    // difference is never negative.
    EnviaBits(lcodis - 257, 5);
    EnviaBits(dcodis - 1, 5);
    EnviaBits(blcodis - 4, 4);
    for (int r = 0; r < blcodis; ++r) EnviaBits(arbre_long.longitud[kOrdreLongituds[r]], 3);
    EnviaArbre(arbre_lit, lcodis - 1);
    EnviaArbre(arbre_dist, dcodis - 1);
}

void COMPRESSOR::ComprimeixBloc(const uint8_t *long_lit, const uint16_t *codi_lit, const uint8_t *long_dist,
                                const uint16_t *codi_dist)
{
    const TAULES_FIXES &f = Fixes();
    unsigned lx = 0, dx = 0, fx = 0;
    uint8_t flags = 0;
    while (lx < n_literals)
    {
        // Symbols are replayed in the order they were noted, with a new flag byte every eight and
        // a distance taken only for matches.
        if ((lx & 7) == 0) flags = banderes[fx++];
        unsigned lc = literals[lx++];
        if ((flags & 1) == 0)
            EnviaBits(codi_lit[lc], long_lit[lc]);
        else
        {
            unsigned codi = f.codi_longitud[lc];
            EnviaBits(codi_lit[codi + 257], long_lit[codi + 257]);
            // The extra bits give the place within the code's range: a length of 25 is stored as
            // 22, has code 13 with base 20, and sends 2 in two bits.
            if (kExtraLongitud[codi]) EnviaBits(lc - f.base_longitud[codi], kExtraLongitud[codi]);
            unsigned dist = distancies[dx++];
            codi = CodiDistancia(dist);
            EnviaBits(codi_dist[codi], long_dist[codi]);
            if (kExtraDistancia[codi]) EnviaBits(dist - f.base_distancia[codi], kExtraDistancia[codi]);
        }
        flags >>= 1;
    }
    EnviaBits(codi_lit[kFinalBloc], long_lit[kFinalBloc]);
}

void COMPRESSOR::BuidaBloc(const uint8_t *dades, uint32_t mida, bool darrer)
{
    banderes[n_banderes] = bandera; // the flags of the last symbols
    ConstrueixArbre(desc_lit);
    ConstrueixArbre(desc_dist);
    int max_index = ConstrueixArbreLongituds();
    // The 3 bits of the block header are added and the result is rounded up to bytes. On a tie the
    // fixed codes win, as they need no trees.
    uint64_t bytes_optims = (long_optima + 3 + 7) >> 3;
    const uint64_t bytes_fixos = (long_fixa + 3 + 7) >> 3;
    if (bytes_fixos <= bytes_optims) bytes_optims = bytes_fixos;

    // A stored block costs its bytes plus 4 for the length and its complement. It is possible only
    // while the data are still in the window, which a null `dades` denies.
    if (static_cast<uint64_t>(mida) + 4 <= bytes_optims && dades)
    {
        EnviaBits(darrer ? 1 : 0, 3);
        // Deflate wants the stored length and data to start on a byte boundary, so the padding has
        // to follow the header directly.
        AlineaByte();
        PosaByte(static_cast<uint8_t>(mida));
        PosaByte(static_cast<uint8_t>(mida >> 8));
        PosaByte(static_cast<uint8_t>(~mida));
        PosaByte(static_cast<uint8_t>(~mida >> 8));
        for (uint32_t i = 0; i < mida; ++i) PosaByte(dades[i]);
    }
    else if (bytes_fixos == bytes_optims)
    {
        EnviaBits((1 << 1) + (darrer ? 1 : 0), 3);
        const TAULES_FIXES &f = Fixes();
        ComprimeixBloc(f.long_lit_fix, f.codi_lit_fix, f.long_dist_fix, f.codi_dist_fix);
    }
    else
    {
        EnviaBits((2 << 1) + (darrer ? 1 : 0), 3);
        EnviaArbres(desc_lit.max_codi + 1, desc_dist.max_codi + 1, max_index + 1);
        ComprimeixBloc(arbre_lit.longitud, arbre_lit.codi, arbre_dist.longitud, arbre_dist.codi);
    }
    IniciaBloc();
    // Only the last block is padded; the others follow each other bit by bit, and their pending
    // bits stay in the accumulator.
    if (darrer) AlineaByte();
}

void COMPRESSOR::TancaBloc(bool darrer)
{
    // Once the start of the block has slid out of the window, its bytes cannot be stored, so null
    // is passed. The size is still right, because the negative start is subtracted.
    BuidaBloc(inici_bloc >= 0 ? finestra + inici_bloc : nullptr,
              static_cast<uint32_t>(static_cast<long>(pos) - inici_bloc), darrer);
    inici_bloc = pos;
}

// Levels 1-3: a match is taken as soon as it is found.
void COMPRESSOR::ComprimeixRapid()
{
    for (;;)
    {
        if (anticipacio < kMinAnticipacio)
        {
            OmpleFinestra();
            if (anticipacio == 0) break;
        }
        unsigned cap_cadena = 0;
        // With fewer than 3 bytes left there is nothing to hash, and the rest goes out as
        // literals.
        if (anticipacio >= kMinCoincidencia) cap_cadena = InsereixCadena(pos);
        // `long_coincidencia` is below 3 at the start of every pass, so a position without a
        // candidate falls through to the literal branch. `long_anterior` stays at 2 in this loop.
        if (cap_cadena != 0 && pos - cap_cadena <= kMaxDistancia) long_coincidencia = CoincidenciaMesLlarga(cap_cadena);
        bool tanca;
        if (long_coincidencia >= kMinCoincidencia)
        {
            tanca = Anota(pos - inici_coincidencia, long_coincidencia - kMinCoincidencia);
            anticipacio -= long_coincidencia;
            if (long_coincidencia <= param.mandra && anticipacio >= kMinCoincidencia)
            {
                // The first position of the match was inserted above, so a match of 5 inserts the
                // next four and the last increment steps past it.
                --long_coincidencia;
                do
                {
                    ++pos;
                    InsereixCadena(pos);
                } while (--long_coincidencia != 0);
                ++pos;
            }
            else
            {
                pos += long_coincidencia;
                long_coincidencia = 0;
                // A long match is skipped without indexing its inside, which breaks the rolling
                // hash; it is started again from the next two bytes.
                hash = finestra[pos];
                ActualitzaHash(finestra[pos + 1]);
            }
        }
        else
        {
            tanca = Anota(0, finestra[pos]);
            --anticipacio;
            ++pos;
        }
        // `pos` has already moved past the symbol, as TancaBloc takes the block to end there.
        if (tanca) TancaBloc(false);
        if (m.error_escriptura) return;
    }
    TancaBloc(true);
}

// Levels 4-9: a match is kept only when the next position has no longer one.
void COMPRESSOR::ComprimeixMandros()
{
    for (;;)
    {
        if (anticipacio < kMinAnticipacio)
        {
            OmpleFinestra();
            if (anticipacio == 0) break;
        }
        unsigned cap_cadena = 0;
        if (anticipacio >= kMinCoincidencia) cap_cadena = InsereixCadena(pos);
        // The match found one position back is kept aside, and a new search decides whether it is
        // used or gives way to a longer one.
        long_anterior = long_coincidencia;
        coincidencia_anterior = inici_coincidencia;
        long_coincidencia = kMinCoincidencia - 1;
        if (cap_cadena != 0 && long_anterior < param.mandra && pos - cap_cadena <= kMaxDistancia)
        {
            long_coincidencia = CoincidenciaMesLlarga(cap_cadena);
            if (long_coincidencia == kMinCoincidencia && pos - inici_coincidencia > kMassaLluny)
                long_coincidencia = kMinCoincidencia - 1;
        }
        // On a tie the earlier match wins, since it covers one byte more from the start. It began
        // at `pos` - 1, hence the distance computed below.
        if (long_anterior >= kMinCoincidencia && long_coincidencia <= long_anterior)
        {
            // Last position that still has three bytes to hash; beyond it the match is passed over
            // without inserting.
            const unsigned max_insercio = pos + anticipacio - kMinCoincidencia;
            bool tanca = Anota(pos - 1 - coincidencia_anterior, long_anterior - kMinCoincidencia);
            anticipacio -= long_anterior - 1;
            // Positions `pos` - 1 and `pos` are already in the chains. For a match of 5, three
            // more are inserted and the final increment leaves `pos` four ahead, just after the
            // match.
            long_anterior -= 2;
            do
            {
                if (++pos <= max_insercio) InsereixCadena(pos);
            } while (--long_anterior != 0);
            pendent = false;
            long_coincidencia = kMinCoincidencia - 1;
            ++pos;
            if (tanca) TancaBloc(false);
        }
        else if (pendent)
        {
            // The current position did better or there was no match before, so the previous byte
            // goes out as a literal. The block is closed before `pos` advances, because the byte
            // at `pos` is still waiting and belongs to the next block.
            if (Anota(0, finestra[pos - 1])) TancaBloc(false);
            ++pos;
            --anticipacio;
        }
        else
        {
            // Right after a match or at the start there is no earlier byte to decide on; this one
            // waits for the next pass.
            pendent = true;
            ++pos;
            --anticipacio;
        }
        if (m.error_escriptura) return;
    }
    if (pendent)
    {
        // The input ended with a byte still waiting. Anota's answer is ignored because the block
        // is closed next in any case.
        Anota(0, finestra[pos - 1]);
        pendent = false;
    }
    TancaBloc(true);
}

int64_t COMPRESSOR::Comprimeix(int niv)
{
    nivell = niv;
    param = kNivells[niv];
    // Both tables must start at 0, the mark of an empty chain, or old positions would be taken for
    // candidates.
    memset(cap, 0, MIDA_HASH_KXZ * sizeof(uint16_t));
    memset(cadena, 0, MIDA_HASH_KXZ * sizeof(uint16_t));
    IniciaBloc();
    OmpleFinestra();
    if (anticipacio >= 2)
    {
        // InsereixCadena adds only the third byte of a position, so the first two must be in the
        // hash beforehand. With an empty input the loops stop at once and still write a final
        // block.
        hash = finestra[0];
        ActualitzaHash(finestra[1]);
    }
    if (nivell <= 3)
        ComprimeixRapid();
    else
        ComprimeixMandros();
    // The flush comes before the error test because it may itself be the write that fails.
    BuidaSortida();
    if (m.error_escriptura) return -1;
    if (error_lectura)
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer);
        return -1;
    }
    return m.escrits;
}
} // namespace

// Compresses `entrada` into `sortida` and gives the bytes written, or -1 on a bad level or a read
// or write error. In the last case some output may already be in the file.
int64_t ComprimeixMembreDeflate(FILE *entrada, FILE *sortida, int nivell, uint32_t total, void *dades,
                                FUNCIO_PROGRES_KXZ progres)
{
    if (nivell < 1 || nivell > 9)
    {
        MostraErrorMissatge(msg_general::Nivell_compressio_incorrecte);
        return -1;
    }
    // This must come before the COMPRESSOR runs, since its methods take the files, the callback
    // and the counters from the engine.
    ComencaOperacioMotorKXZ(entrada, sortida, total, dades, progres);
    int64_t r;
    {
        COMPRESSOR c;
        r = c.Comprimeix(nivell);
    }
    // CRC-32 ends by inverting its register. The value is set after a failure too, so it means
    // something only when the result is not -1.
    CRCOperacio = g_MotorKXZ.registre_crc ^ 0xFFFFFFFFu;
    return r;
}

// Counts uncompressed bytes, as LlegeixEntrada added them up; the count is kept in the engine and
// so outlives the COMPRESSOR.
uint32_t DonaBytesLlegitsCompressioKXZ() { return g_MotorKXZ.llegits; }
