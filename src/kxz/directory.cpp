/*
 * Reads and writes the directory of a package: a short header, a chain of entries linked by file
 * offsets, and up to three optional sections. Reading walks the chain twice: ComptaEntrades checks
 * the links against the file size and counts, then LlegeixDirectoriKXZ allocates that many
 * entries, fills them and adds the sections. EscriuCapcaleraIDirectoriKXZ puts the directory after
 * the data and fills in each link once the next place is known. Offsets take 64 bits in the file
 * but 32 in memory, with OFFSET_NUL_KXZ as the end mark. The directory owns its texts and arrays
 * until AlliberaDirectoriKXZ.
 */
#include "kxz/directory.h"

#include "kxz/binary_io.h"

#include "general/charsets.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "win32/time.h"
#include "win32/ui.h"
#include "messages/general.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace kxz;

namespace
{
// A package that ends before its data.
void MostraPaquetTruncat()
{
    MostraErrorFormat("%s\n%s", DonaTextMissatge(msg_general::No_trobo_final_fitxer_Truncat).c_str(),
                      DonaTextMissatge(msg_general::Repeteix_descarrega_consulta_web).c_str());
}

// Reads n bytes into a new terminated text, converted from code page 850 when asked.
char *LlegeixText(FILE *f, uint32_t n, bool des_de_oem, bool &sense_memoria)
{
    // Reset on each call, so that after a null result the caller can tell a lack of memory from a
    // failed read.
    sense_memoria = false;
    char *t = static_cast<char *>(malloc(static_cast<size_t>(n) + 1));
    if (!t)
    {
        sense_memoria = true;
        return nullptr;
    }
    if (!LlegeixBytes(f, t, n))
    {
        free(t);
        return nullptr;
    }
    t[n] = '\0';
    if (des_de_oem) TaulaConversioJocCaracters[CONV_JC_OEM_A_INTERN].text(t);
    return t;
}

// Counts the chain of entries and checks it against the file; the size goes to `mida`.
int32_t ComptaEntrades(FILE *f, int64_t &mida)
{
    mida = MidaFitxer(f);
    if (mida < 0)
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_comprimit);
        return -1;
    }
    if (mida < 8)
    {
        MostraPaquetTruncat();
        return -1;
    }
    uint32_t offset, alt;
    if (!Posiciona(f, 8) || !LlegeixU32(f, offset) || !LlegeixU32(f, alt))
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_comprimit);
        return -1;
    }
    if (offset == OFFSET_NUL_KXZ) return 0;
    if (alt != 0)
    {
        MostraPaquetTruncat();
        return -1;
    }
    // Every entry takes at least 60 bytes: a longer chain leads back into itself.
    const int64_t max_entrades = mida / MIDA_FIXA_ENTRADA_KXZ;
    int32_t n = 0;
    for (;;)
    {
        // Summed in 64 bits: in 32 an offset near 4 GiB would wrap round and pass the test.
        if (static_cast<int64_t>(offset) + MIDA_FIXA_ENTRADA_KXZ > mida)
        {
            MostraPaquetTruncat();
            return -1;
        }
        // The entry's fixed part, read at once (it lies inside the file).
        uint8_t b[MIDA_FIXA_ENTRADA_KXZ];
        if (!PosicionaLectura(f, offset) || !LlegeixBytes(f, b, sizeof b) ||
            !EsEtiquetaKXZ(reinterpret_cast<const char *>(b)))
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer_comprimit);
            return -1;
        }
        const uint32_t seguent = U32(b + 4), seguent_alt = U32(b + 8), dades = U32(b + 12), dades_alt = U32(b + 16),
                       comprimida = U32(b + 36), comprimida_alt = U32(b + 40), mida_desc_alt = U32(b + 48);
        // A high word that is not zero cannot come from a package of at most 4 GiB.
        if (seguent_alt != 0 || dades_alt != 0 || comprimida_alt != 0 ||
            static_cast<int64_t>(dades) + comprimida > mida)
        {
            MostraPaquetTruncat();
            return -1;
        }
        // n is raised for this entry before the comparison. In a file of 600 bytes the limit is
        // 10, so an eleventh entry proves a loop.
        if (mida_desc_alt != 0 || ++n > max_entrades)
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer_comprimit);
            return -1;
        }
        if (seguent == OFFSET_NUL_KXZ) return n;
        offset = seguent;
    }
}

enum
{
    ENTRADA_OK,
    ENTRADA_ERROR_LECTURA,
    ENTRADA_TRUNCADA,
    ENTRADA_SENSE_MEMORIA
};

// Reads the entry at the current position and shows no message itself. The entry must come filled
// with zeros: on failure it is left half read, and the caller releases whatever pointers were set.
int LlegeixEntrada(FILE *f, int64_t mida, ENTRADA_DIRECTORI_KXZ &e)
{
    const int64_t inici = Posicio(f);
    // The fixed part at once: tag, next entry, data, date, time, attributes, method, flags, CRC,
    // sizes, the texts' lengths and the block's.
    uint8_t b[MIDA_FIXA_ENTRADA_KXZ];
    if (!LlegeixBytes(f, b, sizeof b) || !EsEtiquetaKXZ(reinterpret_cast<const char *>(b)))
        return ENTRADA_ERROR_LECTURA;
    e.OffsetSeguent = U32(b + 4);
    e.OffsetDades = U32(b + 12);
    e.Data = static_cast<int32_t>(U32(b + 20));
    e.Hora = b[24];
    e.Minut = b[25];
    e.SegonsMeitat = b[26];
    e.Atributs = b[27];
    e.Metode = b[28];
    e.DocumentPrincipal = b[29];
    e.ModeCami = b[30];
    e.CRC = U32(b + 32);
    e.MidaComprimida = U32(b + 36);
    e.MidaDescomprimida = U32(b + 44);
    // The lengths decide how far the entry reaches: at offset 1000, with a name of 12 bytes and
    // nothing more, it ends at 1072, and a smaller file counts as truncated.
    const uint16_t n_nom = U16(b + 52), n_text2 = U16(b + 54);
    e.MidaBloc = U32(b + 56);
    // The texts must lie inside the file before anything is allocated for them.
    if (inici < 0 || inici + MIDA_FIXA_ENTRADA_KXZ + n_nom + n_text2 + static_cast<int64_t>(e.MidaBloc) > mida)
        return ENTRADA_TRUNCADA;
    bool sense_memoria = false;
    e.NomDesat = LlegeixText(f, n_nom, true, sense_memoria);
    if (!e.NomDesat) return sense_memoria ? ENTRADA_SENSE_MEMORIA : ENTRADA_ERROR_LECTURA;
    // Both fields point to the same block here; AlliberaEntradaKXZ compares them so as not to free
    // it twice.
    e.CamiExtret = e.NomDesat;
    if (n_text2)
    {
        // Unlike the name, this text is kept byte for byte, and EscriuEntrada writes it back
        // without conversion.
        e.Text2 = LlegeixText(f, n_text2, false, sense_memoria);
        if (!e.Text2) return sense_memoria ? ENTRADA_SENSE_MEMORIA : ENTRADA_ERROR_LECTURA;
    }
    if (e.MidaBloc)
    {
        e.Bloc = static_cast<uint8_t *>(malloc(e.MidaBloc));
        if (!e.Bloc) return ENTRADA_SENSE_MEMORIA;
        if (!LlegeixBytes(f, e.Bloc, e.MidaBloc)) return ENTRADA_ERROR_LECTURA;
    }
    return ENTRADA_OK;
}

bool LlegeixEtiqueta(FILE *f)
{
    char etiqueta[4];
    return LlegeixBytes(f, etiqueta, 4) && EsEtiquetaKXZ(etiqueta);
}

// Reads the low word of a 64-bit offset; false when it cannot be read or its high word is set.
bool LlegeixOffset64(FILE *f, uint32_t &offset, bool &danyat)
{
    // A high word that is set still gives true and is told through danyat, so that callers can
    // report a truncated package and not a read error.
    uint32_t alt;
    danyat = false;
    if (!LlegeixU32(f, offset) || !LlegeixU32(f, alt)) return false;
    if (alt != 0) danyat = true;
    return true;
}

enum
{
    SECCIO_OK,
    SECCIO_ERROR_LECTURA,
    SECCIO_SENSE_MEMORIA
};

// Gives a SECCIO_ value, or -1 when the count failed. The chain is counted first, to size the
// array, and then walked again from OffsetSeccioB.
int LlegeixSeccioB(FILE *f, EXTENSIO_DIRECTORI_KXZ *s)
{
    int32_t n = ComptaVariablesPathKXZ(f);
    if (n < 0) return -1;
    if (n == 0) return SECCIO_OK;
    s->VariablesPath = static_cast<VARIABLE_PATH_KXZ *>(calloc(static_cast<size_t>(n), sizeof(VARIABLE_PATH_KXZ)));
    if (!s->VariablesPath) return SECCIO_SENSE_MEMORIA;
    uint32_t offset = s->OffsetSeccioB;
    for (int32_t i = 0; i < n; ++i)
    {
        VARIABLE_PATH_KXZ &v = s->VariablesPath[i];
        // Raised before the record is read, so that the release reaches a record left half filled;
        // the calloc makes its unset pointers null.
        s->nVariablesPath = static_cast<uint32_t>(i + 1);
        uint32_t alt;
        uint16_t l1, l2, nc;
        // A record holds the tag, the next offset in 8 bytes and three u16 values, 18 bytes in
        // all, then the candidate lengths, the name, the description and the candidates. The high
        // word is read only to move past it: the count has already refused to follow links where
        // it is set.
        if (!Posiciona(f, offset) || !LlegeixEtiqueta(f) || !LlegeixU32(f, v.OffsetSeguent) || !LlegeixU32(f, alt) ||
            !LlegeixU16(f, l1) || !LlegeixU16(f, l2) || !LlegeixU16(f, nc))
            return SECCIO_ERROR_LECTURA;
        // One extra element, because malloc of 0 bytes may give null, which would look like a lack
        // of memory when nc is 0.
        uint16_t *longituds = static_cast<uint16_t *>(malloc((nc + 1u) * sizeof(uint16_t)));
        if (!longituds) return SECCIO_SENSE_MEMORIA;
        int r = SECCIO_OK;
        for (uint16_t c = 0; r == SECCIO_OK && c < nc; ++c)
            if (!LlegeixU16(f, longituds[c])) r = SECCIO_ERROR_LECTURA;
        bool sense_memoria = false;
        if (r == SECCIO_OK && (!(v.Nom = LlegeixText(f, l1, true, sense_memoria)) ||
                               !(v.Descripcio = LlegeixText(f, l2, true, sense_memoria))))
            r = sense_memoria ? SECCIO_SENSE_MEMORIA : SECCIO_ERROR_LECTURA;
        if (r == SECCIO_OK && nc && !(v.Candidats = static_cast<char **>(calloc(nc, sizeof(char *)))))
            r = SECCIO_SENSE_MEMORIA;
        for (uint16_t c = 0; r == SECCIO_OK && c < nc; ++c)
        {
            v.nCandidats = c + 1u;
            if (!(v.Candidats[c] = LlegeixText(f, longituds[c], true, sense_memoria)))
                r = sense_memoria ? SECCIO_SENSE_MEMORIA : SECCIO_ERROR_LECTURA;
        }
        free(longituds);
        if (r != SECCIO_OK) return r;
        v.DirectoriProva = static_cast<char *>(calloc(MAX_PATH, 1));
        if (!v.DirectoriProva) return SECCIO_SENSE_MEMORIA;
        offset = v.OffsetSeguent;
    }
    return SECCIO_OK;
}

// Reads the tag, date, two values and number of pairs, then all the lengths as one table of 4
// bytes per pair, and last the texts. Without pairs ParellsC stays null.
int LlegeixSeccioC(FILE *f, EXTENSIO_DIRECTORI_KXZ *s)
{
    uint16_t m;
    if (!Posiciona(f, s->OffsetSeccioC) || !LlegeixEtiqueta(f) || !LlegeixU32(f, s->DataC) ||
        !LlegeixU32(f, s->ValorC1) || !LlegeixU32(f, s->ValorC2) || !LlegeixU16(f, m))
        return SECCIO_ERROR_LECTURA;
    if (m == 0) return SECCIO_OK;
    uint8_t *longituds = static_cast<uint8_t *>(malloc(4u * m));
    if (!longituds) return SECCIO_SENSE_MEMORIA;
    int r = SECCIO_OK;
    if (!LlegeixBytes(f, longituds, 4u * m))
        r = SECCIO_ERROR_LECTURA;
    else if (!(s->ParellsC = static_cast<PARELL_TEXTOS_KXZ *>(calloc(m, sizeof(PARELL_TEXTOS_KXZ)))))
        r = SECCIO_SENSE_MEMORIA;
    for (uint16_t i = 0; r == SECCIO_OK && i < m; ++i)
    {
        s->nParellsC = i + 1u;
        // Each length is two bytes, the low one first: 0x2C and 0x01 give 44 + 256 = 300.
        uint32_t l1 = longituds[4 * i] | (longituds[4 * i + 1] << 8);
        uint32_t l2 = longituds[4 * i + 2] | (longituds[4 * i + 3] << 8);
        bool sense_memoria;
        if (!(s->ParellsC[i].Primer = LlegeixText(f, l1, true, sense_memoria)) ||
            !(s->ParellsC[i].Segon = LlegeixText(f, l2, true, sense_memoria)))
            r = sense_memoria ? SECCIO_SENSE_MEMORIA : SECCIO_ERROR_LECTURA;
    }
    free(longituds);
    return r;
}

bool EscriuZeros(FILE *f, size_t n)
{
    static const uint8_t zeros[8] = {0};
    while (n > 0)
    {
        size_t k = n < sizeof zeros ? n : sizeof zeros;
        if (!EscriuBytes(f, zeros, k)) return false;
        n -= k;
    }
    return true;
}

// Pads with zero bytes up to a multiple of 8; gives the position reached, or -1.
int64_t AlineaA8(FILE *f)
{
    // At position 45 the remainder is 5, so 3 zeros follow and the result is 48; at 48 nothing is
    // written.
    int64_t p = Posicio(f);
    if (p < 0) return -1;
    if (p % 8 && !EscriuZeros(f, static_cast<size_t>(8 - p % 8))) return -1;
    return Posicio(f);
}

// A text in code page 850, with its length checked against a u16 field.
bool TextOEM(const char *text, std::string &oem)
{
    // Null counts as an empty text. The conversion works in place, so the size checked here is the
    // one that the callers write.
    oem = text ? text : "";
    if (oem.size() > 0xFFFF) return false;
    if (!oem.empty()) TaulaConversioJocCaracters[CONV_JC_INTERN_A_OEM].text(oem.data());
    return true;
}

bool EscriuEtiqueta(FILE *f, bool versio4)
{
    const char etiqueta[4] = {'K', 'X', versio4 ? 'z' : 'Z', '\0'};
    return EscriuBytes(f, etiqueta, 4);
}

// The limit itself is excluded, since OFFSET_NUL_KXZ as an offset would read as the end of a
// chain.
bool Cap32(int64_t p) { return p >= 0 && p < static_cast<int64_t>(OFFSET_NUL_KXZ); }

// Appends the sections at the current position, which must be the end of what has been written,
// and only then puts their offsets into the header from byte 16. It also updates the offsets held
// in memory. False on a failed write, a text over 65535 bytes or an offset beyond 32 bits.
bool EscriuSeccions(FILE *f, DIRECTORI_KXZ *d)
{
    EXTENSIO_DIRECTORI_KXZ *s = d->Seccions;
    // The three header places are written even without sections: otherwise a reader would take
    // whatever lies there as offsets.
    if (!s)
    {
        return Posiciona(f, 16) && EscriuU64Baix(f, OFFSET_NUL_KXZ) && EscriuU64Baix(f, OFFSET_NUL_KXZ) &&
               EscriuU64Baix(f, OFFSET_NUL_KXZ);
    }
    std::string oem;
    s->OffsetSeccioA = OFFSET_NUL_KXZ;
    if (s->TextA)
    {
        int64_t p = AlineaA8(f);
        if (!Cap32(p) || !TextOEM(s->TextA, oem)) return false;
        s->OffsetSeccioA = static_cast<uint32_t>(p);
        if (!EscriuEtiqueta(f, true) || !EscriuU16(f, static_cast<uint16_t>(oem.size())) ||
            !EscriuBytes(f, oem.data(), oem.size()))
            return false;
    }
    s->OffsetSeccioB = OFFSET_NUL_KXZ;
    if (s->nVariablesPath && s->VariablesPath)
    {
        int64_t p = AlineaA8(f);
        if (!Cap32(p)) return false;
        s->OffsetSeccioB = static_cast<uint32_t>(p);
        for (uint32_t i = 0; i < s->nVariablesPath; ++i)
        {
            VARIABLE_PATH_KXZ &v = s->VariablesPath[i];
            std::string nom, descripcio;
            if (v.nCandidats > 0xFFFF || !TextOEM(v.Nom, nom) || !TextOEM(v.Descripcio, descripcio)) return false;
            // Place of the next offset, just after the 4 bytes of the tag. It is written as 0 now
            // and corrected once the end of this record is known.
            const int64_t pos_seguent = Posicio(f) + 4;
            if (!EscriuEtiqueta(f, true) || !EscriuU32(f, 0) || !EscriuU32(f, 0) ||
                !EscriuU16(f, static_cast<uint16_t>(nom.size())) ||
                !EscriuU16(f, static_cast<uint16_t>(descripcio.size())) ||
                !EscriuU16(f, static_cast<uint16_t>(v.nCandidats)))
                return false;
            // The lengths go before all the texts, so each candidate is converted twice, here for
            // its size and again below for its characters.
            for (uint32_t c = 0; c < v.nCandidats; ++c)
            {
                if (!TextOEM(v.Candidats ? v.Candidats[c] : nullptr, oem) ||
                    !EscriuU16(f, static_cast<uint16_t>(oem.size())))
                    return false;
            }
            if (!EscriuBytes(f, nom.data(), nom.size()) || !EscriuBytes(f, descripcio.data(), descripcio.size()))
                return false;
            for (uint32_t c = 0; c < v.nCandidats; ++c)
            {
                TextOEM(v.Candidats ? v.Candidats[c] : nullptr, oem);
                if (!EscriuBytes(f, oem.data(), oem.size())) return false;
            }
            uint32_t seguent = OFFSET_NUL_KXZ;
            // The padding comes before the link is set, because the next record starts at the
            // aligned position: if this one ends at 101, seguent is 104. The last record keeps the
            // end mark and gets no padding.
            if (i + 1 < s->nVariablesPath)
            {
                int64_t q = AlineaA8(f);
                if (!Cap32(q)) return false;
                seguent = static_cast<uint32_t>(q);
            }
            v.OffsetSeguent = seguent;
            const int64_t final = Posicio(f);
            if (final < 0 || !Posiciona(f, static_cast<uint64_t>(pos_seguent)) || !EscriuU32(f, seguent) ||
                !Posiciona(f, static_cast<uint64_t>(final)))
                return false;
        }
    }
    s->OffsetSeccioC = OFFSET_NUL_KXZ;
    // The section is also written with no pairs when either value is set. With everything at 0
    // there is no section, and the date is not kept.
    if (s->nParellsC || s->ValorC1 || s->ValorC2)
    {
        if (s->nParellsC > 0xFFFF) return false;
        int64_t p = AlineaA8(f);
        if (!Cap32(p)) return false;
        s->OffsetSeccioC = static_cast<uint32_t>(p);
        // The date read from a package is replaced by that of this writing, as decimal digits:
        // month 3 and day 7 add 307 to the year times 10000.
        SYSTEMTIME avui;
        GetLocalTime(&avui);
        s->DataC = avui.wYear * 10000u + avui.wMonth * 100u + avui.wDay;
        if (!EscriuEtiqueta(f, true) || !EscriuU32(f, s->DataC) || !EscriuU32(f, s->ValorC1) ||
            !EscriuU32(f, s->ValorC2) || !EscriuU16(f, static_cast<uint16_t>(s->nParellsC)))
            return false;
        for (uint32_t i = 0; i < s->nParellsC; ++i)
        {
            std::string a, b;
            if (!TextOEM(s->ParellsC[i].Primer, a) || !TextOEM(s->ParellsC[i].Segon, b) ||
                !EscriuU16(f, static_cast<uint16_t>(a.size())) || !EscriuU16(f, static_cast<uint16_t>(b.size())))
                return false;
        }
        // Second pass, in the order that LlegeixSeccioC expects: the two texts of a pair together,
        // pair after pair. The first pass has checked the sizes, so the results of TextOEM are not
        // looked at.
        for (uint32_t i = 0; i < s->nParellsC; ++i)
        {
            std::string a, b;
            TextOEM(s->ParellsC[i].Primer, a);
            TextOEM(s->ParellsC[i].Segon, b);
            if (!EscriuBytes(f, a.data(), a.size()) || !EscriuBytes(f, b.data(), b.size())) return false;
        }
    }
    return Posiciona(f, 16) && EscriuU64Baix(f, s->OffsetSeccioA) && EscriuU64Baix(f, s->OffsetSeccioB) &&
           EscriuU64Baix(f, s->OffsetSeccioC);
}

// Writes one entry at the current position: 60 fixed bytes, name, text and block, in the layout
// that LlegeixEntrada reads. The name comes from NomDesat; CamiExtret is not written. The next
// offset starts as 0 and is corrected at the end, when the length of the entry is known.
bool EscriuEntrada(FILE *f, ENTRADA_DIRECTORI_KXZ &e, bool versio4, bool darrera)
{
    std::string nom;
    if (!TextOEM(e.NomDesat, nom)) return false;
    const size_t n_text2 = e.Text2 ? strlen(e.Text2) : 0;
    if (n_text2 > 0xFFFF) return false;
    // Without a block its length must be 0, or a reader would look for bytes that were never
    // written.
    if (!e.Bloc) e.MidaBloc = 0;
    const int64_t pos_seguent = Posicio(f) + 4;
    if (pos_seguent < 4 || !EscriuEtiqueta(f, versio4) || !EscriuU32(f, 0) || !EscriuU32(f, 0) ||
        !EscriuU64Baix(f, e.OffsetDades) || !EscriuU32(f, static_cast<uint32_t>(e.Data)) || !EscriuU8(f, e.Hora) ||
        !EscriuU8(f, e.Minut) || !EscriuU8(f, e.SegonsMeitat) || !EscriuU8(f, e.Atributs) || !EscriuU8(f, e.Metode) ||
        !EscriuU8(f, e.DocumentPrincipal) || !EscriuU8(f, e.ModeCami) || !EscriuU8(f, 0) || !EscriuU32(f, e.CRC) ||
        !EscriuU64Baix(f, e.MidaComprimida) || !EscriuU64Baix(f, e.MidaDescomprimida) ||
        !EscriuU16(f, static_cast<uint16_t>(nom.size())) || !EscriuU16(f, static_cast<uint16_t>(n_text2)) ||
        !EscriuU32(f, e.MidaBloc) || !EscriuBytes(f, nom.data(), nom.size()) || !EscriuBytes(f, e.Text2, n_text2) ||
        !EscriuBytes(f, e.Bloc, e.MidaBloc))
        return false;
    const int64_t final = Posicio(f);
    // Only an entry with a successor needs its end to fit in 32 bits, for that is where the next
    // one starts, with no padding between.
    if (!darrera && !Cap32(final)) return false;
    e.OffsetSeguent = darrera ? OFFSET_NUL_KXZ : static_cast<uint32_t>(final);
    return Posiciona(f, static_cast<uint64_t>(pos_seguent)) && EscriuU32(f, e.OffsetSeguent) &&
           Posiciona(f, static_cast<uint64_t>(final));
}
} // namespace

// Reads the 8 bytes at the current position, so the file must be at its start. The caller owns the
// result, whose other fields are zeros; null comes after a message.
DIRECTORI_KXZ *LlegeixCapcaleraKXZ(FILE *f)
{
    DIRECTORI_KXZ *d = static_cast<DIRECTORI_KXZ *>(calloc(1, sizeof(DIRECTORI_KXZ)));
    if (!d)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    char capcalera[8];
    if (!LlegeixBytes(f, capcalera, 8) || !EsEtiquetaKXZ(capcalera))
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_comprimit);
        free(d);
        return nullptr;
    }
    // Characters 3 and 4 hold the major version, where atoi skips a leading blank, and 6 the minor
    // one after the dot: KXz 4.1 gives 4 and 1.
    char major[3] = {capcalera[3], capcalera[4], '\0'};
    d->VersioMajor = static_cast<uint8_t>(atoi(major));
    d->VersioMinor = static_cast<uint8_t>(capcalera[6] >= '0' && capcalera[6] <= '9' ? capcalera[6] - '0' : 0);
    d->Reservat = static_cast<uint8_t>(capcalera[7]);
    return d;
}

DIRECTORI_KXZ *LlegeixNomesCapcaleraKXZ(FILE *f)
{
    DIRECTORI_KXZ *d = LlegeixCapcaleraKXZ(f);
    if (d)
    {
        d->OffsetDirectori = 0;
        d->nEntrades = d->nEntradesReservades = 0;
        d->Entrada = nullptr;
    }
    return d;
}

int32_t ComptaEntradesKXZ(FILE *f)
{
    int64_t mida;
    return ComptaEntrades(f, mida);
}

// Gives the whole directory, to be released with AlliberaDirectoriKXZ, or null after a message or
// when the user declines a newer version. The chain is checked before the entries are allocated,
// so their number is bounded by the size of the file.
DIRECTORI_KXZ *LlegeixDirectoriKXZ(FILE *f)
{
    DIRECTORI_KXZ *d = LlegeixCapcaleraKXZ(f);
    if (!d) return nullptr;
    if (d->VersioMajor > 4)
    {
        MostraErrorFormat("%s\n%s", DonaTextMissatge(msg_general::Fitxer_versio_posterior).c_str(),
                          DonaTextMissatge(msg_general::Cal_actualitzar_programa).c_str());
        free(d);
        return nullptr;
    }
    // A later minor version is a matter for the user: 4.1 passes, 4.2 asks with No as the default
    // button, and 5.0 has been refused above.
    if (d->VersioMajor == 4 && d->VersioMinor > 1)
    {
        std::string text = DonaTextMissatge(msg_general::Fitxer_versio_posterior_pot_fallar) + "\n" +
                           DonaTextMissatge(msg_general::Segur_q_vols_continuar);
        if (CaixaMissatge(GetActiveWindow(), text.c_str(), TITOL_PROGRAMA,
                          MB_YESNO | MB_DEFBUTTON2 | MB_ICONEXCLAMATION, IDYES) == IDNO)
        {
            free(d);
            return nullptr;
        }
    }
    if (!Posiciona(f, 8) || !LlegeixU32(f, d->OffsetDirectori))
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_comprimit);
        free(d);
        return nullptr;
    }
    int64_t mida;
    int32_t n = ComptaEntrades(f, mida);
    if (n < 0)
    {
        free(d);
        return nullptr;
    }
    if (n == 0) return d;
    d->Entrada = static_cast<ENTRADA_DIRECTORI_KXZ *>(calloc(static_cast<size_t>(n), sizeof(ENTRADA_DIRECTORI_KXZ)));
    if (!d->Entrada)
    {
        MostraErrorMissatge(msg_general::No_mem);
        free(d);
        return nullptr;
    }
    // Set before the entries are read: after a failure the release goes through all of them, and
    // those not reached are zeros.
    d->nEntrades = d->nEntradesReservades = static_cast<uint32_t>(n);
    uint32_t offset = d->OffsetDirectori;
    for (int32_t i = 0; i < n; ++i)
    {
        ENTRADA_DIRECTORI_KXZ &e = d->Entrada[i];
        int r = PosicionaLectura(f, offset) ? LlegeixEntrada(f, mida, e) : ENTRADA_ERROR_LECTURA;
        if (r != ENTRADA_OK)
        {
            if (r == ENTRADA_TRUNCADA)
                MostraPaquetTruncat();
            else
                MostraErrorMissatge(r == ENTRADA_SENSE_MEMORIA ? msg_general::No_mem
                                                               : msg_general::Error_lectura_fitxer_comprimit);
            AlliberaDirectoriKXZ(d);
            return nullptr;
        }
        offset = e.OffsetSeguent;
    }
    // The result is not looked at: a failure in the sections shows its message but leaves the
    // entries usable.
    LlegeixSeccionsKXZ(f, d);
    return d;
}

// Follows the chain of section B from its place in the header, byte 24, without keeping anything;
// 0 when the section is absent, -1 after a message.
int32_t ComptaVariablesPathKXZ(FILE *f)
{
    const int64_t mida = MidaFitxer(f);
    if (mida < 0)
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_comprimit);
        return -1;
    }
    if (mida < 24)
    {
        MostraPaquetTruncat();
        return -1;
    }
    uint32_t offset;
    bool danyat;
    if (!Posiciona(f, 24) || !LlegeixOffset64(f, offset, danyat))
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_comprimit);
        return -1;
    }
    if (offset == OFFSET_NUL_KXZ) return 0;
    // A record takes at least 18 bytes: a longer chain leads back into itself.
    const int64_t maxim = mida / 18;
    int32_t n = 0;
    for (;;)
    {
        if (danyat || offset > mida)
        {
            MostraPaquetTruncat();
            return -1;
        }
        if (!Posiciona(f, offset) || !LlegeixEtiqueta(f) || !LlegeixOffset64(f, offset, danyat) || ++n > maxim)
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer_comprimit);
            return -1;
        }
        if (offset == OFFSET_NUL_KXZ) return n;
    }
}

// Gives the sections, which belong to d, or null. Version 1.0 has none, which is no error and
// shows no message.
EXTENSIO_DIRECTORI_KXZ *LlegeixSeccionsKXZ(FILE *f, DIRECTORI_KXZ *d)
{
    if (d->VersioMajor == 1 && d->VersioMinor == 0) return nullptr;
    const int64_t mida = MidaFitxer(f);
    if (mida < 0)
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_comprimit);
        return nullptr;
    }
    EXTENSIO_DIRECTORI_KXZ *s = static_cast<EXTENSIO_DIRECTORI_KXZ *>(calloc(1, sizeof(EXTENSIO_DIRECTORI_KXZ)));
    if (!s)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    bool danyat[3];
    if (!Posiciona(f, 16) || !LlegeixOffset64(f, s->OffsetSeccioA, danyat[0]) ||
        !LlegeixOffset64(f, s->OffsetSeccioB, danyat[1]) || !LlegeixOffset64(f, s->OffsetSeccioC, danyat[2]))
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_comprimit);
        free(s);
        return nullptr;
    }
    // All three offsets are tested before any section is read, while s still owns nothing and a
    // plain free is enough.
    for (int i = 0; i < 3; ++i)
    {
        uint32_t o = i == 0 ? s->OffsetSeccioA : i == 1 ? s->OffsetSeccioB : s->OffsetSeccioC;
        if (danyat[i] || (o != OFFSET_NUL_KXZ && o > mida))
        {
            MostraPaquetTruncat();
            free(s);
            return nullptr;
        }
    }
    // From here the directory owns s, so a failure below that releases it must take it off d
    // first; otherwise AlliberaDirectoriKXZ would free it again.
    d->Seccions = s;
    int r = SECCIO_OK;
    if (s->OffsetSeccioA != OFFSET_NUL_KXZ)
    {
        uint16_t n;
        bool sense_memoria = false;
        if (!Posiciona(f, s->OffsetSeccioA) || !LlegeixEtiqueta(f) || !LlegeixU16(f, n) ||
            !(s->TextA = LlegeixText(f, n, true, sense_memoria)))
            r = sense_memoria ? SECCIO_SENSE_MEMORIA : SECCIO_ERROR_LECTURA;
    }
    if (r == SECCIO_OK && s->OffsetSeccioB != OFFSET_NUL_KXZ)
    {
        r = LlegeixSeccioB(f, s);
        if (r < 0)
        {
            // ComptaVariablesPathKXZ has shown its message.
            d->Seccions = nullptr;
            AlliberaSeccionsKXZ(s);
            return nullptr;
        }
    }
    if (r == SECCIO_OK && s->OffsetSeccioC != OFFSET_NUL_KXZ) r = LlegeixSeccioC(f, s);
    if (r == SECCIO_SENSE_MEMORIA)
        MostraErrorMissatge(msg_general::No_mem);
    else if (r == SECCIO_ERROR_LECTURA)
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_comprimit);
        d->Seccions = nullptr;
        AlliberaSeccionsKXZ(s);
        return nullptr;
    }
    return s;
}

// Releases what the entry owns but not the entry, which may lie in the array of a directory.
// Setting the pointers to null makes a second call do nothing.
void AlliberaEntradaKXZ(ENTRADA_DIRECTORI_KXZ *e)
{
    if (!e) return;
    if (e->CamiExtret != e->NomDesat) free(e->CamiExtret);
    free(e->NomDesat);
    free(e->Text2);
    free(e->Bloc);
    e->CamiExtret = e->NomDesat = e->Text2 = nullptr;
    e->Bloc = nullptr;
}

int CopiaEntradaKXZ(ENTRADA_DIRECTORI_KXZ *desti, const ENTRADA_DIRECTORI_KXZ *origen)
{
    *desti = *origen;
    // The assignment has copied the pointers of origen too; they are cleared so that a release
    // after a failure cannot free memory that origen still owns.
    desti->CamiExtret = desti->NomDesat = desti->Text2 = nullptr;
    desti->Bloc = nullptr;
    bool ok = true;
    if (origen->CamiExtret) ok = (desti->CamiExtret = strdup(origen->CamiExtret)) != nullptr;
    if (ok && origen->NomDesat)
    {
        // When both fields share a block in origen, they share one in the copy, as
        // AlliberaEntradaKXZ expects.
        if (origen->NomDesat == origen->CamiExtret)
            desti->NomDesat = desti->CamiExtret;
        else
            ok = (desti->NomDesat = strdup(origen->NomDesat)) != nullptr;
    }
    if (ok && origen->Text2) ok = (desti->Text2 = strdup(origen->Text2)) != nullptr;
    if (ok && origen->Bloc && origen->MidaBloc)
    {
        ok = (desti->Bloc = static_cast<uint8_t *>(malloc(origen->MidaBloc))) != nullptr;
        if (ok) memcpy(desti->Bloc, origen->Bloc, origen->MidaBloc);
    }
    if (!ok)
    {
        AlliberaEntradaKXZ(desti);
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    return 0;
}

void AlliberaVariablePathKXZ(VARIABLE_PATH_KXZ *v)
{
    if (!v) return;
    free(v->Nom);
    free(v->DirectoriTrobat);
    free(v->DirectoriProva);
    free(v->Descripcio);
    if (v->Candidats)
        for (uint32_t c = 0; c < v->nCandidats; ++c) free(v->Candidats[c]);
    free(v->Candidats);
    memset(v, 0, sizeof *v);
}

void AlliberaParellTextosKXZ(PARELL_TEXTOS_KXZ *p)
{
    if (!p) return;
    free(p->Primer);
    free(p->Segon);
    p->Primer = p->Segon = nullptr;
}

// Frees the struct as well, unlike the release of an entry or of a variable.
void AlliberaSeccionsKXZ(EXTENSIO_DIRECTORI_KXZ *s)
{
    if (!s) return;
    free(s->TextA);
    if (s->VariablesPath)
        for (uint32_t i = 0; i < s->nVariablesPath; ++i) AlliberaVariablePathKXZ(&s->VariablesPath[i]);
    free(s->VariablesPath);
    if (s->ParellsC)
        for (uint32_t i = 0; i < s->nParellsC; ++i) AlliberaParellTextosKXZ(&s->ParellsC[i]);
    free(s->ParellsC);
    free(s);
}

void AlliberaDirectoriKXZ(DIRECTORI_KXZ *d)
{
    if (!d) return;
    if (d->Entrada)
        for (uint32_t i = 0; i < d->nEntrades; ++i) AlliberaEntradaKXZ(&d->Entrada[i]);
    free(d->Entrada);
    AlliberaSeccionsKXZ(d->Seccions);
    free(d);
}

void EliminaEntradaDirectoriKXZ(DIRECTORI_KXZ *d, uint32_t i)
{
    if (!d || i >= d->nEntrades) return;
    AlliberaEntradaKXZ(&d->Entrada[i]);
    // With 5 entries and i at 1, the 3 that follow move down one place, with their pointers.
    memmove(&d->Entrada[i], &d->Entrada[i + 1], (d->nEntrades - i - 1) * sizeof(ENTRADA_DIRECTORI_KXZ));
    d->nEntrades--;
    // After a move the last slot still holds the pointers of the entry now below it; clearing them
    // leaves each block with a single owner.
    memset(&d->Entrada[d->nEntrades], 0, sizeof(ENTRADA_DIRECTORI_KXZ));
}

// Takes the end of the file as the place of the directory, writes the header with that offset,
// then the entries and, from version 4, the sections. The data of the members must be there
// already. Gives 0, or 1 after a message.
int EscriuCapcaleraIDirectoriKXZ(FILE *f, DIRECTORI_KXZ *d)
{
    const bool versio4 = d->VersioMajor == 4;
    bool ok = true;
    if (d->nEntrades)
    {
        int64_t final = PosicionaFinal(f) ? Posicio(f) : -1;
        // Offsets are kept in 32 bits: a package cannot reach 4 GiB.
        ok = Cap32(final);
        if (ok) d->OffsetDirectori = static_cast<uint32_t>(final);
    }
    else
        d->OffsetDirectori = OFFSET_NUL_KXZ;
    if (ok)
    {
        char capcalera[16];
        // Version 4.1 gives KXz 4.1, 7 characters; the terminator at place 7 is then replaced by
        // Reservat to fill the 8 bytes.
        snprintf(capcalera, sizeof capcalera, "%3.3s%2d.%1d", versio4 ? "KXz" : "KXZ", d->VersioMajor % 100,
                 d->VersioMinor % 10);
        capcalera[7] = static_cast<char>(d->Reservat);
        ok = Posiciona(f, 0) && EscriuBytes(f, capcalera, 8) && EscriuU64Baix(f, d->OffsetDirectori);
    }
    if (ok && d->nEntrades)
    {
        ok = Posiciona(f, d->OffsetDirectori);
        for (uint32_t i = 0; ok && i < d->nEntrades; ++i)
            ok = EscriuEntrada(f, d->Entrada[i], versio4, i + 1 == d->nEntrades);
    }
    else if (ok)
        ok = Posiciona(f, MIDA_CAPCALERA_KXZ_4);
    if (ok && d->VersioMajor >= 4)
    {
        // With entries the sections follow the last one; without them they follow the header,
        // where the file has just been positioned.
        if (d->nEntrades) ok = PosicionaFinal(f);
        ok = ok && EscriuSeccions(f, d);
    }
    if (!ok)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_compressio);
        return 1;
    }
    return 0;
}
