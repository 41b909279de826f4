// Buffered, positioned reading of the arc, node and polygon files. A reader sits on an open stream,
// takes the size of the file once when it is opened and keeps its buffer between reads, so that
// records, vertex lists, node lists and polygon arc lists read one after another cost a system
// call per buffer, not per item. Reads that follow each other grow the read-ahead up to the
// buffer's size; a jump elsewhere starts again from a small one, so scattered reads stay cheap.
// Every read is checked against the size taken at the opening: a file that shrinks while open
// gives a failed read, never stale or uninitialised bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Bytes of the buffer a reader grows its read-ahead to.
#define MIDA_BUFFER_LECTOR_VECTOR 0x40000u
// Bytes of the first read-ahead, and of the one after a jump.
#define MIDA_MINIMA_LECTURA_VECTOR 0x1000u

struct LECTOR_VECTOR
{
    FILE *f;
    int64_t mida;       // size of the file at the opening, -1 when it could not be taken
    uint64_t inici;     // file offset of the first byte in the buffer
    uint32_t ple;       // bytes of the buffer that hold file data
    uint32_t lectura;   // bytes the next refill asks for
    uint32_t capacitat; // bytes of the buffer (0 until the first refill)
    uint32_t salt;      // bytes of the first read-ahead and of the one after a jump
    uint8_t *buffer;    // heap; null until needed, or when memory was short (reads then go straight)
};

// Sets the reader on the stream `f` (which stays the caller's) and takes its size. 1 ok; 0 when
// there is no stream or its size cannot be taken (every read then fails).
int ObreLectorVector(LECTOR_VECTOR *l, FILE *f);
// Frees the buffer; the stream stays open. A zeroed reader may be closed too.
void TancaLectorVector(LECTOR_VECTOR *l);
// Forgets what the buffer holds and takes the size again: for a file written meanwhile through the
// same stream. 1 ok, 0 as ObreLectorVector.
int RefrescaLectorVector(LECTOR_VECTOR *l);

// The size taken at the opening (-1 when it could not be taken).
inline int64_t MidaLectorVector(const LECTOR_VECTOR *l)
{
    return l->mida;
}
// True when `n` bytes from `posicio` lie inside the file as it was at the opening.
inline bool DinsLectorVector(const LECTOR_VECTOR *l, uint64_t posicio, uint64_t n)
{
    return l->mida >= 0 && posicio <= static_cast<uint64_t>(l->mida) &&
           n <= static_cast<uint64_t>(l->mida) - posicio;
}

// Reads the `n` bytes from `posicio` into the buffer at once (grown to hold them), so that every
// later read inside them is a copy: for a reader that will jump about a part of the file small
// enough to hold. 1 ok; 0 when they do not lie inside the file or memory or the read fails (no
// message: the reader then goes on reading as before).
int CarregaTramLectorVector(LECTOR_VECTOR *l, uint64_t posicio, uint64_t n);

// Copies `n` bytes from `posicio`. False when they do not lie inside the file or cannot be read
// (the destination may then hold part of them).
bool LlegeixLectorVector(LECTOR_VECTOR *l, uint64_t posicio, void *desti, size_t n);

// A reader for the length of a block: opened on the stream, closed at the end of the scope.
struct LECTOR_VECTOR_LOCAL
{
    LECTOR_VECTOR l;
    explicit LECTOR_VECTOR_LOCAL(FILE *f) { ObreLectorVector(&l, f); }
    ~LECTOR_VECTOR_LOCAL() { TancaLectorVector(&l); }
    LECTOR_VECTOR_LOCAL(const LECTOR_VECTOR_LOCAL &) = delete;
    LECTOR_VECTOR_LOCAL &operator=(const LECTOR_VECTOR_LOCAL &) = delete;
};
