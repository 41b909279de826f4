#include "kxz/inflate.h"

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
    DESC_ERROR_ESCRIPTURA = 5
};

const uint32_t kMidaHistoria = 32768;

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

enum : uint8_t
{
    E_LITERAL = 0,
    E_FINAL_BLOC = 1,
    E_BASE = 2,
    E_SUBTAULA = 3,
    E_INVALID = 4
};

// One entry of a decoding table: what the code means and how many bits it takes. A subtable
// entry takes the first-level bits; `extra` is then the width of the subtable at `valor`.
struct ENTRADA_HUFFMAN
{
    uint8_t tipus;
    uint8_t bits;
    uint8_t extra;
    uint16_t valor;
};

struct TAULA_HUFFMAN
{
    ENTRADA_HUFFMAN *e = nullptr; // null: a code set with no codes
    unsigned bits_arrel = 0;
    ~TAULA_HUFFMAN() { free(e); }
};

enum TIPUS_CODIS
{
    CODIS_LITERALS,
    CODIS_DISTANCIES,
    CODIS_LONGITUDS
};

ENTRADA_HUFFMAN EntradaSimbol(TIPUS_CODIS tipus, unsigned s)
{
    ENTRADA_HUFFMAN v{E_INVALID, 0, 0, 0};
    if (tipus == CODIS_LONGITUDS)
        v = {E_LITERAL, 0, 0, static_cast<uint16_t>(s)};
    else if (tipus == CODIS_DISTANCIES)
    {
        if (s < 30) v = {E_BASE, 0, kExtraDistancia[s], kBaseDistancia[s]};
    }
    else if (s < 256)
        v = {E_LITERAL, 0, 0, static_cast<uint16_t>(s)};
    else if (s == 256)
        v = {E_FINAL_BLOC, 0, 0, 0};
    else if (s < 286)
        v = {E_BASE, 0, kExtraLongitud[s - 257], kBaseLongitud[s - 257]};
    return v;
}

unsigned InverteixBits(unsigned codi, unsigned n)
{
    unsigned r = 0;
    while (n--)
    {
        r = (r << 1) | (codi & 1);
        codi >>= 1;
    }
    return r;
}

// Builds the decoding table of a set of canonical Huffman code lengths (at most 288 codes of at
// most 15 bits). 0 built (no table for a set without codes), 1 incomplete, 2 over-subscribed,
// 3 no memory.
int ConstrueixTaula(const uint8_t *longituds, unsigned n, TIPUS_CODIS tipus, unsigned max_arrel,
                    TAULA_HUFFMAN &t)
{
    unsigned recompte[16] = {0};
    for (unsigned i = 0; i < n; ++i) recompte[longituds[i]]++;
    recompte[0] = 0;
    unsigned max = 15;
    while (max > 0 && recompte[max] == 0) --max;
    free(t.e);
    t.e = nullptr;
    t.bits_arrel = 0;
    if (max == 0) return 0;

    int queden = 1;
    for (unsigned l = 1; l <= 15; ++l)
    {
        queden = (queden << 1) - static_cast<int>(recompte[l]);
        if (queden < 0) return 2;
    }
    if (queden > 0 && max != 1) return 1;

    const unsigned arrel = std::min(max_arrel, max);
    const unsigned mida_arrel = 1u << arrel;
    unsigned codi_seguent[16];
    unsigned codi = 0;
    for (unsigned l = 1; l <= 15; ++l)
    {
        codi = (codi + recompte[l - 1]) << 1;
        codi_seguent[l] = codi;
    }
    uint16_t invers[288];
    uint8_t bits_sub[512] = {0};
    for (unsigned s = 0; s < n; ++s)
    {
        unsigned l = longituds[s];
        if (l == 0) continue;
        invers[s] = static_cast<uint16_t>(InverteixBits(codi_seguent[l]++, l));
        if (l > arrel)
        {
            unsigned p = invers[s] & (mida_arrel - 1);
            bits_sub[p] = static_cast<uint8_t>(std::max<unsigned>(bits_sub[p], l - arrel));
        }
    }
    size_t total = mida_arrel;
    for (unsigned p = 0; p < mida_arrel; ++p)
        if (bits_sub[p]) total += size_t{1} << bits_sub[p];
    ENTRADA_HUFFMAN *e = static_cast<ENTRADA_HUFFMAN *>(malloc(total * sizeof(ENTRADA_HUFFMAN)));
    if (!e) return 3;
    for (size_t i = 0; i < total; ++i) e[i] = {E_INVALID, 0, 0, 0};
    size_t seguent = mida_arrel;
    for (unsigned p = 0; p < mida_arrel; ++p)
        if (bits_sub[p])
        {
            e[p] = {E_SUBTAULA, static_cast<uint8_t>(arrel), bits_sub[p], static_cast<uint16_t>(seguent)};
            seguent += size_t{1} << bits_sub[p];
        }
    for (unsigned s = 0; s < n; ++s)
    {
        unsigned l = longituds[s];
        if (l == 0) continue;
        ENTRADA_HUFFMAN v = EntradaSimbol(tipus, s);
        unsigned r = invers[s];
        if (l <= arrel)
        {
            v.bits = static_cast<uint8_t>(l);
            for (unsigned i = r; i < mida_arrel; i += 1u << l) e[i] = v;
        }
        else
        {
            const ENTRADA_HUFFMAN &sub = e[r & (mida_arrel - 1)];
            v.bits = static_cast<uint8_t>(l - arrel);
            for (unsigned i = r >> arrel; i < (1u << sub.extra); i += 1u << (l - arrel)) e[sub.valor + i] = v;
        }
    }
    t.e = e;
    t.bits_arrel = arrel;
    return 0;
}

// Decoder of one member: bit buffer over the engine's input buffer, output through the first
// 32768 bytes of the engine's window.
class DESCOMPRESSOR
{
  public:
    int Descomprimeix();

  private:
    MOTOR_KXZ &m = g_MotorKXZ;
    uint32_t bb = 0;       // bit buffer, least significant bit first
    unsigned bk = 0;       // bits held
    unsigned fantasma = 0; // zero bits added past the end of the input, at the top of bb
    uint32_t wp = 0;       // position in the window

    bool OmpleEntrada()
    {
        size_t n = 0;
        while (n < MIDA_BUFFER_ENTRADA_KXZ)
        {
            size_t r = fread(m.entrada + n, 1, MIDA_BUFFER_ENTRADA_KXZ - n, m.fitxer_entrada);
            if (r == 0) break;
            n += r;
        }
        m.pos_entrada = 0;
        m.n_entrada = static_cast<uint32_t>(n);
        return n > 0;
    }

    // Makes at least n bits (n <= 24) available. Past the end of the input zero bits are added
    // and counted, so that a short code in the last byte still decodes; consuming one of them is
    // a truncated stream.
    void NecessitaBits(unsigned n)
    {
        while (bk < n)
        {
            uint32_t b = 0;
            if (m.pos_entrada < m.n_entrada || OmpleEntrada())
                b = m.entrada[m.pos_entrada++];
            else
                fantasma += 8;
            bb |= b << bk;
            bk += 8;
        }
    }

    bool TreuBits(unsigned n)
    {
        bb >>= n;
        bk -= n;
        return bk >= fantasma;
    }

    bool Buida()
    {
        if (wp == 0) return true;
        ActualitzaCRC32(m.finestra, wp);
        if (m.fitxer_sortida && !EscriuBufferMotorKXZ(m.finestra, wp)) return false;
        m.escrits += wp;
        wp = 0;
        m.progres(nullptr, m.escrits, m.total, m.dades);
        return true;
    }

    int DecodificaSimbol(const TAULA_HUFFMAN &t, ENTRADA_HUFFMAN &sortida)
    {
        NecessitaBits(t.bits_arrel);
        const ENTRADA_HUFFMAN *e = &t.e[bb & ((1u << t.bits_arrel) - 1)];
        if (e->tipus == E_SUBTAULA)
        {
            if (!TreuBits(t.bits_arrel)) return DESC_ENTRADA_CURTA;
            NecessitaBits(e->extra);
            e = &t.e[e->valor + (bb & ((1u << e->extra) - 1))];
        }
        if (e->tipus == E_INVALID) return DESC_DADES_INVALIDES;
        if (!TreuBits(e->bits)) return DESC_ENTRADA_CURTA;
        sortida = *e;
        return DESC_OK;
    }

    int LlegeixExtra(unsigned n, uint32_t &valor)
    {
        NecessitaBits(n);
        valor = bb & ((1u << n) - 1);
        return TreuBits(n) ? DESC_OK : DESC_ENTRADA_CURTA;
    }

    int BlocEmmagatzemat();
    int BlocFix();
    int BlocDinamic();
    int BlocCodificat(const TAULA_HUFFMAN &tl, const TAULA_HUFFMAN &td);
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
        if (wp == kMidaHistoria && !Buida()) return DESC_ERROR_ESCRIPTURA;
    }
    while (len > 0)
    {
        if (m.pos_entrada == m.n_entrada && !OmpleEntrada()) return DESC_ENTRADA_CURTA;
        uint32_t n = std::min({len, m.n_entrada - m.pos_entrada, kMidaHistoria - wp});
        memcpy(m.finestra + wp, m.entrada + m.pos_entrada, n);
        m.pos_entrada += n;
        wp += n;
        len -= n;
        if (wp == kMidaHistoria && !Buida()) return DESC_ERROR_ESCRIPTURA;
    }
    return DESC_OK;
}

int DESCOMPRESSOR::BlocCodificat(const TAULA_HUFFMAN &tl, const TAULA_HUFFMAN &td)
{
    if (!tl.e) return DESC_DADES_INVALIDES;
    uint8_t *const w = m.finestra;
    for (;;)
    {
        ENTRADA_HUFFMAN e;
        int r = DecodificaSimbol(tl, e);
        if (r != DESC_OK) return r;
        if (e.tipus == E_LITERAL)
        {
            w[wp++] = static_cast<uint8_t>(e.valor);
            if (wp == kMidaHistoria && !Buida()) return DESC_ERROR_ESCRIPTURA;
            continue;
        }
        if (e.tipus == E_FINAL_BLOC) return DESC_OK;

        uint32_t longitud = e.valor, extra = 0;
        if (e.extra)
        {
            if ((r = LlegeixExtra(e.extra, extra)) != DESC_OK) return r;
            longitud += extra;
        }
        if (!td.e) return DESC_DADES_INVALIDES;
        if ((r = DecodificaSimbol(td, e)) != DESC_OK) return r;
        uint32_t distancia = e.valor;
        if (e.extra)
        {
            if ((r = LlegeixExtra(e.extra, extra)) != DESC_OK) return r;
            distancia += extra;
        }
        // A distance beyond the output so far has nothing to copy: invalid data.
        if (distancia > static_cast<uint64_t>(m.escrits) + wp) return DESC_DADES_INVALIDES;

        uint32_t origen = (wp - distancia) & (kMidaHistoria - 1);
        if (origen + longitud <= kMidaHistoria && wp + longitud <= kMidaHistoria)
        {
            if (distancia >= longitud)
                memcpy(w + wp, w + origen, longitud);
            else if (distancia >= 8)
            {
                // Overlapping: pieces of the distance never overlap their own source.
                for (uint32_t fet = 0; fet < longitud; fet += distancia)
                    memcpy(w + wp + fet, w + origen + fet, std::min(distancia, longitud - fet));
            }
            else
                for (uint32_t i = 0; i < longitud; ++i) w[wp + i] = w[origen + i];
            wp += longitud;
            if (wp == kMidaHistoria && !Buida()) return DESC_ERROR_ESCRIPTURA;
        }
        else
        {
            while (longitud--)
            {
                w[wp++] = w[origen];
                origen = (origen + 1) & (kMidaHistoria - 1);
                if (wp == kMidaHistoria && !Buida()) return DESC_ERROR_ESCRIPTURA;
            }
        }
    }
}

int DESCOMPRESSOR::BlocFix()
{
    uint8_t l[288];
    for (unsigned i = 0; i < 144; ++i) l[i] = 8;
    for (unsigned i = 144; i < 256; ++i) l[i] = 9;
    for (unsigned i = 256; i < 280; ++i) l[i] = 7;
    for (unsigned i = 280; i < 288; ++i) l[i] = 8;
    TAULA_HUFFMAN tl, td;
    int r = ConstrueixTaula(l, 288, CODIS_LITERALS, 9, tl);
    if (r != DESC_OK) return r;
    // Distance codes 30 and 31 have codes of 5 bits but decode as invalid.
    uint8_t d[32];
    memset(d, 5, sizeof d);
    if ((r = ConstrueixTaula(d, 32, CODIS_DISTANCIES, 6, td)) != DESC_OK) return r;
    return BlocCodificat(tl, td);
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
        TAULA_HUFFMAN tb;
        if ((r = ConstrueixTaula(ll, 19, CODIS_LONGITUDS, 7, tb)) != DESC_OK) return r;
        if (!tb.e) return DESC_DADES_INVALIDES;
        const unsigned n = nlit + ndist;
        unsigned i = 0;
        while (i < n)
        {
            ENTRADA_HUFFMAN e;
            if ((r = DecodificaSimbol(tb, e)) != DESC_OK) return r;
            unsigned simbol = e.valor;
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
    TAULA_HUFFMAN tl, td;
    r = ConstrueixTaula(l, nlit, CODIS_LITERALS, 9, tl);
    if (r == DESC_DADES_INVALIDES) MostraError("incomplete literal tree\n");
    if (r != DESC_OK) return r;
    r = ConstrueixTaula(l + nlit, ndist, CODIS_DISTANCIES, 6, td);
    if (r == DESC_DADES_INVALIDES) MostraError("incomplete distance tree\n");
    if (r != DESC_OK) return r;
    return BlocCodificat(tl, td);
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
            r = BlocFix();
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
