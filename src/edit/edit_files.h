// File access shared by the editing operations: the extension check, a stream that closes itself
// and reports the failure to open, reads and writes at absolute offsets with their messages, and
// the limit of files edited by moving their tails.
#pragma once

#include "refsys/envelope.h"

#include <cstdint>
#include <cstdio>
#include <vector>

// True when the extension of `cami` (at most 6 characters) is `extensio`, without regard to case;
// else message 49 with the path.
bool ComprovaExtensioEdicio(const char *cami, const char *extensio);

// A file opened with the library's opener; message 3 with the path when it cannot be opened
// (unless `mostra` is false). Closed at the end of the object unless taken.
class FITXER_EDICIO
{
  public:
    FITXER_EDICIO(const char *nom, const char *mode, bool mostra = true);
    ~FITXER_EDICIO() { Tanca(); }
    FITXER_EDICIO(const FITXER_EDICIO &) = delete;
    FITXER_EDICIO &operator=(const FITXER_EDICIO &) = delete;
    operator FILE *() const { return f_; }
    explicit operator bool() const { return f_ != nullptr; }
    // 0 closed (or nothing open), 1 after message 40 when the close failed.
    int Tanca();

  private:
    FILE *f_;
    const char *nom_;
};

// Reads or writes n bytes at `offset`. False after message 20 (read) or 40 (write) with `nom`.
bool LlegeixAEdicio(FILE *f, const char *nom, uint64_t offset, void *dades, size_t n);
bool EscriuAEdicio(FILE *f, const char *nom, uint64_t offset, const void *dades, size_t n);
// The n vertices (16 bytes each) at `offset` into `v`. False after message 256 or 20.
bool LlegeixVertexsEdicio(FILE *f, const char *nom, uint64_t offset, uint32_t n, std::vector<PUNT_2D> &v);
// Writes the vertices (x then y, little-endian doubles).
bool EscriuVertexsEdicio(FILE *f, const char *nom, uint64_t offset, const PUNT_2D *v, uint32_t n);

// Length of the open file; false after message 20 with `nom`.
bool DonaMidaEdicio(FILE *f, const char *nom, uint64_t *mida);
// The same for a polygon file, rounded up to 8 bytes: a file written before its last arc list was
// padded lacks those zero bytes at its end; they count as there (a plan keeping them writes zeros).
bool DonaMidaPolEdicio(FILE *f, const char *nom, uint64_t *mida);
// The tail moves of the general library take signed 32-bit offsets: a file that would grow past
// 2 GiB - 1 is refused before anything is written. True when `mida + creixement` fits; else
// false after message 8962.
bool CapDinsLimitEdicio(uint64_t mida, uint64_t creixement);

// The unit's name that internal errors of the editing units give (ErrorIntern).
inline constexpr char MODUL_EDICIO[] = "GiraArc";
