// A file edited in place as a sequence of pieces in the order of the old file: runs of the old
// bytes that stay, and new bytes that replace a run of old bytes (or are inserted where the run is
// empty). The plan computes where every piece lands before anything is written, then carries it
// out with as few tail moves as the size changes need.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

class PLA_FITXER
{
  public:
    // Old bytes [a, a + m) stay; their new offset goes to *nou when given (after Calcula).
    void Conserva(uint64_t a, uint64_t m, uint64_t *nou = nullptr);
    // New bytes (filled in before Executa) replace the old bytes [a, a + m); *nou as above. The
    // returned buffer stays valid until the plan ends.
    std::vector<uint8_t> &Substitueix(uint64_t a, uint64_t m, uint64_t mida_nova, uint64_t *nou = nullptr);
    // The same, the buffer starting empty: the caller gives it its `mida_nova` bytes whole before
    // Executa (no zero-filled block of a large record table made only to be thrown away).
    std::vector<uint8_t> &SubstitueixBuit(uint64_t a, uint64_t m, uint64_t mida_nova,
                                          uint64_t *nou = nullptr);
    // Room for n pieces, when their number is known beforehand.
    void Reserva(size_t n) { subs_.reserve(n); }
    // Sorts the pieces by old offset (stable) and gives each its new offset; the new file size.
    uint64_t Calcula();
    // Carries the plan out on the open file. False after the message of a failed move or write.
    bool Executa(FILE *f, const char *nom) const;

  private:
    struct PECA
    {
        uint64_t a, m, n;
        size_t dades; // index into buffers_ + 1, 0 for kept bytes
        uint64_t *nou;
        uint64_t desti;
        // Kept runs given one after another in file order make one piece; their own offsets and
        // targets are subs_[sub, sub + n_sub).
        size_t sub = 0, n_sub = 0;
    };
    struct SUBPECA
    {
        uint64_t a, m;
        uint64_t *nou;
    };
    void Afegeix(const PECA &p);
    std::vector<PECA> peces_;
    std::vector<SUBPECA> subs_;
    std::vector<std::vector<uint8_t> *> buffers_;
    // True while every piece began at or after the end of the one given before it: the pieces are
    // then in file order already and kept runs may be joined.
    bool en_ordre_ = true;
    uint64_t fi_ = 0;

  public:
    PLA_FITXER() = default;
    PLA_FITXER(const PLA_FITXER &) = delete;
    PLA_FITXER &operator=(const PLA_FITXER &) = delete;
    ~PLA_FITXER();
};
