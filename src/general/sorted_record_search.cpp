/*
 * Finds a key among sorted records by reading one key at a time from the file. The public
 * functions choose the kind of file and of search and hand over to Cerca, which sets up a
 * LectorClaus and runs one of three searches built on each other: position, exact match, then
 * first match with a count. The records must already be in the order that cmp defines, or the
 * halving goes astray. Inside, a failed read travels up as its own code, and only Resultat merges
 * it with "not found".
 */
#include "general/sorted_record_search.h"

#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "messages/general.h"
#include "win32/global_memory.h"

#include <cstring>

namespace
{
// Reads record keys from a stream or a memory-buffered file and compares them with the search
// key. A failed read ends the search: a stale key would give a wrong answer.
class LectorClaus
{
  public:
    // Keeps only the pointers it is given, so the key and the file must outlive the reader.
    // Prepara must succeed before the first Compara, because the buffer does not exist until then.
    LectorClaus(const void *clau, FILE *fitxer, FITXER_MEMORIA *memoria, uint32_t base,
                uint32_t mida_registre, uint32_t mida_clau, uint32_t posicio_clau, FUNCIO_COMPARACIO cmp)
        : clau_(clau), fitxer_(fitxer), memoria_(memoria), base_(base), mida_registre_(mida_registre),
          mida_clau_(mida_clau), posicio_clau_(posicio_clau), cmp_(cmp)
    {
    }
    ~LectorClaus()
    {
        if (buffer_) AlliberaGlobal(buffer_);
    }

    // False after message 264.
    bool Prepara()
    {
        // One byte more than the key leaves room for the NUL. The test on UINT32_MAX keeps the
        // addition from wrapping to 0 where size_t has 32 bits.
        HGLOBAL h =
            mida_clau_ < UINT32_MAX ? GlobalAlloc(GHND, static_cast<size_t>(mida_clau_) + 1) : nullptr;
        buffer_ = h ? static_cast<char *>(GlobalLock(h)) : nullptr;
        if (!buffer_)
        {
            // The destructor only looks at buffer_, so a block that was allocated but could not be
            // locked has to be freed here.
            if (h) GlobalFree(h);
            MostraSenseMemoria();
            return false;
        }
        return true;
    }

    // Compares the search key with the key of record `index`; false after message 101.
    bool Compara(uint32_t index, int *resultat)
    {
        // With base 100, records of 20 bytes and the key at offset 4, the key of record 3 is read
        // at 100 + 60 + 4 = 164.
        uint32_t desplacament = base_ + index * mida_registre_ + posicio_clau_;
        bool llegit;
        // A memory file takes precedence over the stream. Either way the file position is moved
        // and not put back. A null stream counts as a failed read.
        if (memoria_)
            llegit = PosicionaFitxerMemoria(memoria_, desplacament, 0) == 0 &&
                     LlegeixFitxerMemoria(buffer_, mida_clau_, 1, memoria_) == 1;
        else
            llegit = fitxer_ && fseek(fitxer_, static_cast<long>(desplacament), SEEK_SET) == 0 &&
                     fread(buffer_, 1, mida_clau_, fitxer_) == mida_clau_;
        if (!llegit)
        {
            MostraErrorMissatge(msg_general::Error_lectura_Corromput);
            return false;
        }
        // The read fills exactly mida_clau_ bytes, so this ends the key for comparison functions
        // that work on texts.
        buffer_[mida_clau_] = '\0';
        *resultat = cmp_(clau_, buffer_);
        return true;
    }

  private:
    const void *clau_;
    FILE *fitxer_;
    FITXER_MEMORIA *memoria_;
    uint32_t base_, mida_registre_, mida_clau_, posicio_clau_;
    FUNCIO_COMPARACIO cmp_;
    char *buffer_ = nullptr;
};

// Differs from -1, which is a valid answer meaning that every record sorts after the key.
const int64_t ERROR_CERCA = -2;

// Works on 1-based positions (position p is record p - 1). The result is a record index, -1,
// or ERROR_CERCA after a failed read.
int64_t CercaPosicio(LectorClaus &lector, uint32_t n, uint32_t pista)
{
    // Throughout, position lo holds a record not after the key and position hi one after it; 0 and
    // n + 1 are imaginary ends that are never read. 64 bits leave room for n + 1 with the largest
    // n.
    int64_t lo, hi;
    int c;
    if (pista == SENSE_PISTA_REGISTRE || pista >= n)
    {
        // Also the path for an empty file: lo = 0 and hi = 1 skip the halving loop and give -1
        // without a read.
        lo = 0;
        hi = static_cast<int64_t>(n) + 1;
    }
    else
    {
        int64_t h = pista;
        if (!lector.Compara(pista, &c)) return ERROR_CERCA;
        if (c < 0)
        {
            if (h == 0) return -1;
            hi = h + 1;
            // Gallops downwards with doubling steps. From hint 10 the positions read are 10, 8 and
            // 4, that is records 9, 7 and 3; the next step would pass the start, so lo becomes 0.
            int64_t candidat = h, pas = 1;
            for (;;)
            {
                if (!lector.Compara(static_cast<uint32_t>(candidat - 1), &c)) return ERROR_CERCA;
                if (c >= 0)
                {
                    lo = candidat;
                    break;
                }
                hi = candidat;
                pas *= 2;
                if (hi <= pas)
                {
                    lo = 0;
                    break;
                }
                candidat = hi - pas;
            }
        }
        else
        {
            if (h + 1 == n) return h;
            lo = h + 1;
            // The same upwards: from hint 0 the positions read are 2, 4, 8 and so on, until a
            // record after the key is met or the step passes n. An equal record does not stop the
            // gallop; it only raises lo.
            int64_t candidat = h + 2, pas = 1;
            for (;;)
            {
                if (!lector.Compara(static_cast<uint32_t>(candidat - 1), &c)) return ERROR_CERCA;
                if (c < 0)
                {
                    hi = candidat;
                    break;
                }
                lo = candidat;
                pas *= 2;
                candidat = lo + pas;
                if (candidat > n)
                {
                    hi = static_cast<int64_t>(n) + 1;
                    break;
                }
            }
        }
    }
    while (hi - lo != 1)
    {
        int64_t mig = (lo + hi) / 2;
        if (!lector.Compara(static_cast<uint32_t>(mig - 1), &c)) return ERROR_CERCA;
        // Any one of several equal records may be hit, so the caller cannot take it for the first.
        if (c == 0) return mig - 1;
        if (c < 0)
            hi = mig;
        else
            lo = mig;
    }
    return lo - 1;
}

int64_t CercaExacta(LectorClaus &lector, uint32_t n, uint32_t pista)
{
    int64_t r = CercaPosicio(lector, n, pista);
    if (r < 0) return r;
    int c;
    // CercaPosicio does not tell an equal record from the last smaller one, so the record is read
    // and compared once more.
    if (!lector.Compara(static_cast<uint32_t>(r), &c)) return ERROR_CERCA;
    return c == 0 ? r : -1;
}

int64_t CercaBinaria(LectorClaus &lector, uint32_t n, uint32_t pista, uint32_t *n_iguals)
{
    if (n_iguals) *n_iguals = 0;
    int64_t r = CercaExacta(lector, n, pista);
    if (r < 0) return r;
    int c;
    // Equal records lie next to each other, so the run is walked one read at a time in both
    // directions. A hit on record 5 with 4 to 6 equal gives primer 4, darrer 7 (one past the end)
    // and the count 3.
    int64_t primer = r;
    while (primer > 0)
    {
        if (!lector.Compara(static_cast<uint32_t>(primer - 1), &c)) return ERROR_CERCA;
        if (c != 0) break;
        --primer;
    }
    int64_t darrer = r + 1;
    while (darrer < n)
    {
        if (!lector.Compara(static_cast<uint32_t>(darrer), &c)) return ERROR_CERCA;
        if (c != 0) break;
        ++darrer;
    }
    if (n_iguals) *n_iguals = static_cast<uint32_t>(darrer - primer);
    return primer;
}

int32_t Resultat(int64_t r)
{
    return r < 0 ? -1 : static_cast<int32_t>(r);
}

enum TipusCerca
{
    CERCA_POSICIO,
    CERCA_EXACTA,
    CERCA_BINARIA
};

// Common path of the public functions, which pass either a stream or a memory file and null for
// the other.
int32_t Cerca(TipusCerca tipus, const void *clau, FILE *fitxer, FITXER_MEMORIA *memoria, uint32_t base,
              uint32_t n, uint32_t mida_registre, uint32_t mida_clau, uint32_t posicio_clau,
              FUNCIO_COMPARACIO cmp, uint32_t pista, uint32_t *n_iguals)
{
    if (n_iguals) *n_iguals = 0;
    if (!cmp) return -1;
    // A local object, so its buffer is released on each of the returns below.
    LectorClaus lector(clau, fitxer, memoria, base, mida_registre, mida_clau, posicio_clau, cmp);
    if (!lector.Prepara()) return -1;
    switch (tipus)
    {
    case CERCA_POSICIO:
        return Resultat(CercaPosicio(lector, n, pista));
    case CERCA_EXACTA:
        return Resultat(CercaExacta(lector, n, pista));
    default:
        return Resultat(CercaBinaria(lector, n, pista, n_iguals));
    }
}
} // namespace

int32_t CercaPosicioFitxer(const void *clau, FILE *fitxer, uint32_t base, uint32_t n, uint32_t mida_registre,
                           uint32_t mida_clau, uint32_t posicio_clau, FUNCIO_COMPARACIO cmp, uint32_t pista)
{
    return Cerca(CERCA_POSICIO, clau, fitxer, nullptr, base, n, mida_registre, mida_clau, posicio_clau, cmp,
                 pista, nullptr);
}

int32_t CercaPosicioFitxerMemoria(const void *clau, FITXER_MEMORIA *fitxer, uint32_t base, uint32_t n,
                                  uint32_t mida_registre, uint32_t mida_clau, uint32_t posicio_clau,
                                  FUNCIO_COMPARACIO cmp, uint32_t pista)
{
    // LectorClaus takes a null memory file to mean "use the stream", so it is refused here,
    // without a message.
    if (!fitxer) return -1;
    return Cerca(CERCA_POSICIO, clau, nullptr, fitxer, base, n, mida_registre, mida_clau, posicio_clau, cmp,
                 pista, nullptr);
}

int32_t CercaExactaFitxer(const void *clau, FILE *fitxer, uint32_t base, uint32_t n, uint32_t mida_registre,
                          uint32_t mida_clau, uint32_t posicio_clau, FUNCIO_COMPARACIO cmp, uint32_t pista)
{
    return Cerca(CERCA_EXACTA, clau, fitxer, nullptr, base, n, mida_registre, mida_clau, posicio_clau, cmp,
                 pista, nullptr);
}

int32_t CercaExactaFitxerMemoria(const void *clau, FITXER_MEMORIA *fitxer, uint32_t base, uint32_t n,
                                 uint32_t mida_registre, uint32_t mida_clau, uint32_t posicio_clau,
                                 FUNCIO_COMPARACIO cmp, uint32_t pista)
{
    if (!fitxer) return -1;
    return Cerca(CERCA_EXACTA, clau, nullptr, fitxer, base, n, mida_registre, mida_clau, posicio_clau, cmp,
                 pista, nullptr);
}

int32_t CercaBinariaFitxer(const void *clau, FILE *fitxer, uint32_t base, uint32_t n, uint32_t mida_registre,
                           uint32_t mida_clau, uint32_t posicio_clau, FUNCIO_COMPARACIO cmp, uint32_t pista,
                           uint32_t *n_iguals)
{
    return Cerca(CERCA_BINARIA, clau, fitxer, nullptr, base, n, mida_registre, mida_clau, posicio_clau, cmp,
                 pista, n_iguals);
}

int32_t CercaBinariaFitxerMemoria(const void *clau, FITXER_MEMORIA *fitxer, uint32_t base, uint32_t n,
                                  uint32_t mida_registre, uint32_t mida_clau, uint32_t posicio_clau,
                                  FUNCIO_COMPARACIO cmp, uint32_t pista, uint32_t *n_iguals)
{
    // Cleared here as well, since the return on a null file never reaches Cerca.
    if (n_iguals) *n_iguals = 0;
    if (!fitxer) return -1;
    return Cerca(CERCA_BINARIA, clau, nullptr, fitxer, base, n, mida_registre, mida_clau, posicio_clau, cmp,
                 pista, n_iguals);
}
