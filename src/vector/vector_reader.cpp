#include "vector/vector_reader.h"

#include "general/growable_array.h"
#include "vector/vector_bytes.h"

#include <cstdlib>
#include <cstring>

using namespace kxvec;

namespace
{
// Straight from the file into the destination, past the buffer.
bool LlegeixDirecte(LECTOR_VECTOR *l, uint64_t posicio, void *desti, size_t n)
{
    return Posiciona(l->f, posicio) && fread(desti, 1, n, l->f) == n;
}

// Fills the buffer from `posicio` with at least `minim` bytes. False when the buffer cannot be had
// (the caller reads straight) or the bytes cannot be read (the buffer is then empty).
bool Omple(LECTOR_VECTOR *l, uint64_t posicio, size_t minim, bool *sense_buffer)
{
    *sense_buffer = false;
    if (!l->buffer)
    {
        l->buffer = static_cast<uint8_t *>(malloc(MIDA_BUFFER_LECTOR_VECTOR));
        if (!l->buffer)
        {
            *sense_buffer = true;
            return false;
        }
        l->capacitat = MIDA_BUFFER_LECTOR_VECTOR;
    }
    // Reading on from where the buffer ends (or from inside it) is a sequential walk: read further
    // ahead each time; anywhere else starts small again.
    const bool seguit = l->ple > 0 && posicio >= l->inici && posicio <= l->inici + l->ple;
    if (!seguit)
        l->lectura = l->salt ? l->salt : MIDA_MINIMA_LECTURA_VECTOR;
    else if (l->lectura < l->capacitat)
        l->lectura = l->lectura * 2 < l->capacitat ? l->lectura * 2 : l->capacitat;
    uint64_t n = l->lectura > minim ? l->lectura : minim;
    const uint64_t resta = static_cast<uint64_t>(l->mida) - posicio;
    if (n > resta) n = resta;
    l->ple = 0;
    if (!Posiciona(l->f, posicio)) return false;
    const size_t llegits = fread(l->buffer, 1, static_cast<size_t>(n), l->f);
    l->inici = posicio;
    l->ple = static_cast<uint32_t>(llegits);
    return llegits >= minim;
}
} // namespace

int ObreLectorVector(LECTOR_VECTOR *l, FILE *f)
{
    memset(l, 0, sizeof *l);
    l->f = f;
    l->lectura = MIDA_MINIMA_LECTURA_VECTOR;
    l->salt = MIDA_MINIMA_LECTURA_VECTOR;
    l->mida = f ? MidaStream(f) : -1;
    return l->mida >= 0 ? 1 : 0;
}

void TancaLectorVector(LECTOR_VECTOR *l)
{
    AlliberaVector(l->buffer, l->ple, l->capacitat);
}

int RefrescaLectorVector(LECTOR_VECTOR *l)
{
    l->ple = 0;
    l->lectura = l->salt ? l->salt : MIDA_MINIMA_LECTURA_VECTOR;
    l->mida = l->f ? MidaStream(l->f) : -1;
    return l->mida >= 0 ? 1 : 0;
}

int CarregaTramLectorVector(LECTOR_VECTOR *l, uint64_t posicio, uint64_t n)
{
    if (!DinsLectorVector(l, posicio, n) || n == 0 || n > UINT32_MAX) return 0;
    if (l->capacitat < n)
    {
        uint8_t *b = static_cast<uint8_t *>(malloc(static_cast<size_t>(n)));
        if (!b) return 0;
        free(l->buffer);
        l->buffer = b;
        l->capacitat = static_cast<uint32_t>(n);
    }
    l->ple = 0;
    if (!Posiciona(l->f, posicio) || fread(l->buffer, 1, static_cast<size_t>(n), l->f) != n) return 0;
    l->inici = posicio;
    l->ple = static_cast<uint32_t>(n);
    return 1;
}

bool LlegeixLectorVector(LECTOR_VECTOR *l, uint64_t posicio, void *desti, size_t n)
{
    if (!DinsLectorVector(l, posicio, n)) return false;
    if (n == 0) return true;
    if (posicio >= l->inici && posicio - l->inici <= l->ple && n <= l->ple - (posicio - l->inici))
    {
        memcpy(desti, l->buffer + (posicio - l->inici), n);
        return true;
    }
    // Large runs go straight to their destination: copying them through the buffer gains nothing.
    if (n >= MIDA_BUFFER_LECTOR_VECTOR / 2) return LlegeixDirecte(l, posicio, desti, n);
    bool sense_buffer;
    if (Omple(l, posicio, n, &sense_buffer))
    {
        memcpy(desti, l->buffer, n);
        return true;
    }
    return sense_buffer && LlegeixDirecte(l, posicio, desti, n);
}
