// Work files of the raster-to-vector conversion: what the tracing learns arc by arc and node by
// node goes to files beside the output instead of arrays of the whole band, and comes back in
// order (FITXER_TREBALL_RV); records that are wanted in another order are sorted a block at a
// time and merged from the file (ORDENACIO_EXTERNA_RV).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

class FITXER_TREBALL_RV
{
  public:
    FITXER_TREBALL_RV() = default;
    FITXER_TREBALL_RV(const FITXER_TREBALL_RV &) = delete;
    FITXER_TREBALL_RV &operator=(const FITXER_TREBALL_RV &) = delete;
    ~FITXER_TREBALL_RV() { Descarta(); }

    // Created empty beside `desti`, its name ending in `terminacio` (in the temporary folder
    // without a destination), written through a buffer of `memoria` bytes. 0, or 1 after message
    // 51 or 264.
    int Crea(const char *desti, const char *terminacio, size_t memoria = size_t{1} << 20);
    bool Obert() const { return f_ != nullptr; }
    const char *Nom() const { return nom_.c_str(); }
    // Bytes written so far.
    uint64_t Mida() const { return mida_; }
    // False after the message of a full disk, naming the file.
    bool Escriu(const void *p, size_t n);
    template <typename T> bool Escriu(const T &v) { return Escriu(&v, sizeof v); }
    // The next n bytes from where the file stands; false after message 20.
    bool Llegeix(void *p, size_t n);
    template <typename T> bool Llegeix(T *v) { return Llegeix(v, sizeof *v); }
    // Writes what the buffer holds and stands at `posicio` to read from there; false after the
    // message.
    bool Situa(uint64_t posicio);
    // The n bytes at `posicio` read, or written over what the file holds there, through a second
    // stream without a buffer: where the file stands does not change, and its large buffer is not
    // filled again for a few bytes elsewhere. False after message 20 or that of a full disk.
    bool LlegeixA(uint64_t posicio, void *p, size_t n);
    bool EscriuA(uint64_t posicio, const void *p, size_t n);
    // Closed and removed.
    void Descarta();

  private:
    // The second stream, made when first asked for; false after a message.
    bool ObreDirecte();
    FILE *f_ = nullptr;
    FILE *directe_ = nullptr;
    std::string nom_;
    char *memoria_ = nullptr;
    uint64_t mida_ = 0;
    uint64_t posicio_ = 0; // where the stream stands, as seen from here
    bool escrivint_ = true;
};

// Reads of a work file at positions that mostly move forward, through a few blocks kept from one
// read to the next. The file must not be written while it is read this way.
class LECTOR_BLOCS_TREBALL_RV
{
  public:
    explicit LECTOR_BLOCS_TREBALL_RV(FITXER_TREBALL_RV *f, size_t mida_bloc = size_t{1} << 16,
                                     size_t n_blocs = 8)
        : f_(f), mida_bloc_(mida_bloc), blocs_(n_blocs)
    {
    }
    // The n bytes at `posicio`; false after message 20 (or 264).
    bool Llegeix(uint64_t posicio, void *p, size_t n);

  private:
    struct BLOC
    {
        uint64_t inici = UINT64_MAX;
        uint64_t us = 0;
        std::vector<char> dades;
    };
    FITXER_TREBALL_RV *f_;
    size_t mida_bloc_;
    std::vector<BLOC> blocs_;
    uint64_t rellotge_ = 0;
};

// Fixed-size records sorted by `MENOR` (records of equal keys come in no set order): they are
// taken a block at a time, each block sorted in place and written as a run to a work file, and the
// runs merged as the records are asked for. Only the block, or a buffer for each run, is held.
template <typename T, typename MENOR> class ORDENACIO_EXTERNA_RV
{
  public:
    ORDENACIO_EXTERNA_RV(size_t bytes_bloc, MENOR menor = MENOR())
        : capacitat_(std::max<size_t>(bytes_bloc / sizeof(T), 1)), menor_(menor)
    {
    }
    // The runs' work file beside `desti`. 0, or 1 after a message.
    int Crea(const char *desti, const char *terminacio) { return runs_.Crea(desti, terminacio); }
    // False after message 264 or that of a full disk.
    bool Afegeix(const T &v)
    {
        if (bloc_.size() == capacitat_ && !BuidaBloc()) return false;
        if (bloc_.capacity() < capacitat_)
        {
            try
            {
                bloc_.reserve(capacitat_);
            }
            catch (...)
            {
                return SenseMemoria();
            }
        }
        bloc_.push_back(v);
        n_++;
        return true;
    }
    uint64_t N() const { return n_; }
    // After the last record: the merge is prepared. False after a message.
    bool Acaba()
    {
        if (inicis_.empty())
        {
            // One block: sorted where it is, nothing written.
            std::sort(bloc_.begin(), bloc_.end(), menor_);
            lloc_bloc_ = 0;
            return true;
        }
        if (!bloc_.empty() && !BuidaBloc()) return false;
        std::vector<T>().swap(bloc_);
        const size_t n = inicis_.size();
        const size_t per_run = std::max<size_t>(1, (size_t{1} << 16) / sizeof(T));
        try
        {
            lectures_.resize(n);
            for (size_t r = 0; r < n; r++)
            {
                lectures_[r].seguent = inicis_[r];
                lectures_[r].final = r + 1 < n ? inicis_[r + 1] : runs_.Mida();
                lectures_[r].buffer.resize(per_run);
                if (!OmpleRun(r)) return false;
            }
        }
        catch (...)
        {
            return SenseMemoria();
        }
        return true;
    }
    // The next record in order into *v; false at the end (*error set after a message).
    bool Seguent(T *v, bool *error)
    {
        *error = false;
        if (lectures_.empty())
        {
            if (lloc_bloc_ >= bloc_.size()) return false;
            *v = bloc_[lloc_bloc_++];
            return true;
        }
        size_t millor = SIZE_MAX;
        for (size_t r = 0; r < lectures_.size(); r++)
        {
            const LECTURA &l = lectures_[r];
            if (l.cap == l.n) continue;
            if (millor == SIZE_MAX ||
                menor_(l.buffer[l.cap], lectures_[millor].buffer[lectures_[millor].cap]))
                millor = r;
        }
        if (millor == SIZE_MAX) return false;
        LECTURA &l = lectures_[millor];
        *v = l.buffer[l.cap++];
        if (l.cap == l.n && !OmpleRun(millor))
        {
            *error = true;
            return false;
        }
        return true;
    }

  private:
    struct LECTURA
    {
        uint64_t seguent, final;
        std::vector<T> buffer;
        size_t cap = 0, n = 0;
    };
    bool SenseMemoria();
    bool BuidaBloc()
    {
        std::sort(bloc_.begin(), bloc_.end(), menor_);
        inicis_.push_back(runs_.Mida());
        const bool ok = runs_.Escriu(bloc_.data(), bloc_.size() * sizeof(T));
        bloc_.clear();
        return ok;
    }
    bool OmpleRun(size_t r)
    {
        LECTURA &l = lectures_[r];
        const uint64_t resta = (l.final - l.seguent) / sizeof(T);
        l.n = static_cast<size_t>(std::min<uint64_t>(resta, l.buffer.size()));
        l.cap = 0;
        if (l.n == 0) return true;
        if (!runs_.LlegeixA(l.seguent, l.buffer.data(), l.n * sizeof(T))) return false;
        l.seguent += l.n * sizeof(T);
        return true;
    }

    size_t capacitat_;
    MENOR menor_;
    FITXER_TREBALL_RV runs_;
    std::vector<T> bloc_;
    std::vector<uint64_t> inicis_;
    std::vector<LECTURA> lectures_;
    size_t lloc_bloc_ = 0;
    uint64_t n_ = 0;
};

// Message 264 for the sort (outside the template, so that the header names no message table).
bool SenseMemoriaOrdenacioRV();
template <typename T, typename MENOR> bool ORDENACIO_EXTERNA_RV<T, MENOR>::SenseMemoria()
{
    return SenseMemoriaOrdenacioRV();
}
