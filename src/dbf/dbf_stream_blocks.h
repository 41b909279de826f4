// Reads at scattered, mostly ascending positions of a stream through a block of the file held in
// memory: a read that falls inside the block costs no call at all, one that does not costs one
// seek and one read of a whole block. Nothing else may move the stream between two reads. Tables and topology files are read this way where one small
// piece of every record or list is wanted, since a seek of the C library always asks the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// Records written to a table's stream in blocks: they gather in `pendents` and reach the stream in
// one write once they pass this size, so that a table of many records costs a few hundred writes.
#define MIDA_BLOC_REGISTRES_DBF (size_t{1} << 18)

// Adds one record of `mida` bytes, writing the block when it is full. False after the disc-full
// message naming `nom`.
bool AfegeixRegistrePendent(FILE *f, std::vector<char> &pendents, const char *registre, size_t mida,
                            const char *nom);
// Writes what is gathered and empties it. False after the disc-full message naming `nom`.
bool EscriuRegistresPendents(FILE *f, std::vector<char> &pendents, const char *nom);

struct BASE_DADES_XP;
// The end of a table written record after record through its stream: the records still gathered
// written, the stream flushed, the count `n` written into the header and the file closed, each
// result read, since the records or the count written last are lost with a write, a flush or a
// close that fails. The file is closed in every case. False after the message (the disc-full one
// naming `nom`, the table's final name).
bool AcabaTaulaRegistresDBF(BASE_DADES_XP *bd, std::vector<char> &pendents, uint32_t n, const char *nom);

class LECTOR_BLOCS_STREAM
{
  public:
    // `mida_bloc` bytes are read at a time (at least the size of the read asked for). With
    // `alineats` a block starts at a multiple of its size (unless the read would cross its end):
    // reads that walk back through the file then find their bytes in the block as often as those
    // that walk forward.
    explicit LECTOR_BLOCS_STREAM(FILE *f, size_t mida_bloc = 1u << 18, bool alineats = false)
        : f_(f), mida_bloc_(mida_bloc), alineats_(alineats)
    {
    }

    // The n bytes at `posicio`; false when the file has fewer or cannot be read (or on no memory).
    bool Llegeix(uint64_t posicio, void *buffer, size_t n);

    // Leaves the stream just after the last bytes read, as a seek and a read of them would, so
    // that a caller reading on without a seek finds what it used to. False when the seek fails.
    bool DeixaStreamDespresDarrera();

  private:
    FILE *f_;
    size_t mida_bloc_;
    bool alineats_;
    std::vector<char> bloc_;
    uint64_t inici_ = 0;     // file offset of the block's first byte
    size_t n_ = 0;           // bytes of the block that hold data
    uint64_t posicio_stream_ = UINT64_MAX; // where the stream stands after the last block read
    uint64_t final_darrera_ = UINT64_MAX;  // the end of the last bytes handed out
};
