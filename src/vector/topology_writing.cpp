/*
 * Builds arc and polygon files whose record count is known only at the end. Vertices or arc lists
 * are written first, from a provisional offset, while offsets and sums gather in memory arrays.
 * Closing a file computes where that data must start, moves it there unless the caller says it is
 * already in place, corrects the stored offsets, and then fills the space before it with the
 * header, any arc-to-polygon table and the records. The rest estimates, allocates and grows the
 * global memory blocks holding those arrays. The int functions that can fail return 1, or 0 after
 * a message.
 */
#include "vector/topology_writing.h"
#include "vector/record_bytes.h"

#include "general/byte_moves.h"
#include "general/file_system.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/windows_wrappers.h"
#include "messages/general.h"
#include "vector/vector_bytes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

using namespace kxvec;

namespace
{
// Records handled per fwrite. It also sizes stack buffers: 1024 polygon records of 64 bytes take
// 64 KiB, so raising it raises stack use in several functions.
const uint32_t REGISTRES_PER_ESCRIPTURA = 1024;

// Message 40 naming the file with its extension, 24 without a name.
void MostraErrorEscripturaAmbExtensio(const char *nom, const char *extensio)
{
    // The temporary string lives until the call ends, so its c_str() pointer is valid only inside
    // this expression.
    MostraErrorEscriptura(nom ? (std::string(nom) + (extensio ? extensio : "")).c_str() : nullptr);
}

// False (after the message) when n more bytes at the current position would pass 4 GiB.
bool CapAlFitxer(FILE *f, uint64_t n)
{
    // A negative position means the stream could not tell its place. That is shown as a write
    // error, not as a file too large.
    int64_t p = Posicio(f);
    if (p >= 0 && CapEnFitxerVector(static_cast<uint64_t>(p), n)) return true;
    if (p < 0)
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
    else
        MostraErrorFitxerMassaGran();
    return false;
}

// Writes n records of `mida` bytes, each composed by `posa`.
template <typename R, typename F>
bool EscriuRegistres(FILE *f, const R *registres, uint32_t n, size_t mida, F posa)
{
    // Sized for the largest record, so `mida` must not pass 64. Arc records of 56 bytes are packed
    // at 56-byte steps and leave the end of the buffer unused.
    uint8_t b[REGISTRES_PER_ESCRIPTURA * MIDA_REGISTRE_POLIGON];
    for (uint32_t fet = 0; fet < n;)
    {
        // With n = 2500 the batches are 1024, 1024 and 452; with n = 0 the loop is skipped and the
        // result is true.
        uint32_t m = n - fet < REGISTRES_PER_ESCRIPTURA ? n - fet : REGISTRES_PER_ESCRIPTURA;
        for (uint32_t i = 0; i < m; i++)
            posa(b + i * mida, registres[fet + i]);
        if (fwrite(b, mida, m, f) != m) return false;
        fet += m;
    }
    return true;
}

// The data from `inici` to the end of the file moves to `base`; each offset that `offset(i)`
// gives for the elements from `primer` on moves with it. False after the message; nothing is
// changed when an offset or the file would pass what the format or the move can hold.
template <typename F>
bool SituaDades(FILE *f, const char *nom, uint32_t inici, uint64_t base, uint32_t primer, uint32_t n,
                F offset)
{
    int64_t fi = MidaStream(f);
    if (fi < 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return false;
    }
    // Signed, because the data may move either way. With `inici` 48 and ten arcs, `base` is 608
    // and delta 560, so an offset of 48 becomes 608; if more room was reserved than needed, delta
    // is negative.
    int64_t delta = static_cast<int64_t>(base) - static_cast<int64_t>(inici);
    // A file that ends at or before `inici` holds no data yet and counts as zero bytes to move.
    int64_t dades = fi > static_cast<int64_t>(inici) ? fi - static_cast<int64_t>(inici) : 0;
    bool cap = base + static_cast<uint64_t>(dades) <= MIDA_MAXIMA_FITXER_VECTOR;
    // Every offset is tested before the second loop changes the first one, so a refusal leaves the
    // caller's array as it was.
    for (uint32_t i = primer; cap && i < n; i++)
    {
        int64_t o = static_cast<int64_t>(offset(i)) + delta;
        cap = o >= 0 && o < static_cast<int64_t>(MIDA_MAXIMA_FITXER_VECTOR);
    }
    if (!cap)
    {
        MostraErrorFitxerMassaGran();
        return false;
    }
    for (uint32_t i = primer; i < n; i++)
        offset(i) = static_cast<uint32_t>(static_cast<int64_t>(offset(i)) + delta);
    // The offsets are unsigned 32-bit: a file past 2 GiB is moved with 64-bit offsets.
    if (base + static_cast<uint64_t>(dades) > INT32_MAX || inici > INT32_MAX)
        return MouCuaFitxer64(f, static_cast<int64_t>(base), inici, nom) == 0;
    return MouCuaFitxer(f, static_cast<int32_t>(base), static_cast<int32_t>(inici), nom) == 0;
}

// The header of a finished file, written at 0; false after message 24.
bool EscriuCapcaleraFinal(FILE *f, const char *nom, const char *extensio, uint32_t n, uint8_t indicadors,
                          const ENVOLUPANT *env)
{
    CAPCALERA_VECTOR c;
    InicialitzaCapcaleraVector(&c);
    char ext[6] = "";
    // The type comes from the given extension, or from that of `nom` when none is given, or is
    // empty when there is no name either.
    const char *tipus = extensio && *extensio ? extensio : (nom ? DonaExtensio(ext, sizeof ext, nom) : "");
    CopiaCadenaLimitada(c.tipus, tipus, sizeof c.tipus);
    c.indicadors = indicadors;
    if (env) c.envolupant = *env;
    c.n_elements = n;
    return EscriuCapcaleraVector(f, &c) == 0;
}

// A zero-filled locked global block of `bytes`; null for 0 bytes or when it cannot be had.
void *NouBloc(uint64_t bytes)
{
    if (bytes == 0 || bytes > SIZE_MAX) return nullptr;
    // GHND gives a movable, zero-filled block. Only the locked pointer is kept by callers; the
    // handle is found again from it with GlobalHandle.
    HGLOBAL h = GlobalAlloc(GHND, static_cast<size_t>(bytes));
    if (!h) return nullptr;
    void *p = GlobalLock(h);
    if (!p) GlobalFree(h);
    return p;
}

// Grows (or makes) a locked global block to `bytes`, the growth zero-filled; on failure the old
// block stays where it was, still locked.
bool CreixBloc(void **bloc, uint64_t bytes)
{
    if (bytes > SIZE_MAX) return false;
    if (!*bloc)
    {
        *bloc = NouBloc(bytes);
        // Asking for zero bytes with no block counts as success and leaves the pointer null.
        return *bloc != nullptr || bytes == 0;
    }
    void *nou = ReassignaGlobal(*bloc, static_cast<size_t>(bytes), GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (!nou)
    {
        // Locked again so that the pointer the caller still holds stays valid after the failed
        // growth.
        if (HGLOBAL h = GlobalHandle(*bloc)) GlobalLock(h);
        return false;
    }
    *bloc = nou;
    return true;
}

// Works on a `void *` copy because a `T **` cannot be passed as `void **`. The copy is stored back
// in both cases: on failure it still holds the old block. The product is computed in 64 bits, so
// CreixBloc sees the true size.
template <typename T> bool Creix(T **bloc, uint64_t elements, size_t mida)
{
    void *p = *bloc;
    bool ok = CreixBloc(&p, elements * mida);
    *bloc = static_cast<T *>(p);
    return ok;
}

// Accepts null, so blocks that were never made need no test by the caller.
void Allibera(void *bloc)
{
    if (bloc) AlliberaGlobal(bloc);
}
} // namespace

// Same as the version below with the stream's default buffer.
int ObreNouFitxerTopologic(FILE **f, const char *nom, uint32_t reservat)
{
    return ObreNouFitxerTopologicAmbMemoria(f, nom, reservat, nullptr, 0);
}

// Mode "w+b" empties an existing file and also allows reading, which closing needs in order to
// move data already written. `memoria` becomes the stream's buffer, so it must outlive the stream,
// until fclose.
int ObreNouFitxerTopologicAmbMemoria(FILE **f, const char *nom, uint32_t reservat, char *memoria, size_t mida)
{
    *f = nom ? ObreFitxer(nom, "w+b") : nullptr;
    // setvbuf has to come before any other operation on the stream, hence before the positioning
    // below.
    if (*f && memoria && mida) setvbuf(*f, memoria, _IOFBF, mida);
    // Positioned even at 0: a stream never positioned asks the system for its place at every
    // ftello, and the writers check the place before each vertex or list entry.
    if (*f && !Posiciona(*f, reservat))
    {
        fclose(*f);
        *f = nullptr;
    }
    // Failing to open and failing to position end here alike, with `*f` null and a single message.
    if (!*f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom);
        return 0;
    }
    return 1;
}

int EscriuVertexEnvolupant(FILE *f, const PUNT_2D *vertex, const char *nom, const char *extensio,
                           ENVOLUPANT *env)
{
    if (!CapAlFitxer(f, MIDA_VERTEX)) return 0;
    double xy[2] = {vertex->x, vertex->y};
    if (!EscriuDoubles(f, xy, 2))
    {
        MostraErrorEscripturaAmbExtensio(nom, extensio);
        return 0;
    }
    // Done only after the write succeeds, so a vertex that failed does not widen the envelope.
    AmpliaEnvolupantAmbVertex(vertex, env);
    return 1;
}

int EscriuVertexs(FILE *f, const PUNT_2D *vertexs, uint32_t n)
{
    // Nothing to write is a success, and returning here also avoids taking the address of
    // vertexs[0] in an empty array.
    if (n == 0) return 1;
    if (!CapAlFitxer(f, static_cast<uint64_t>(MIDA_VERTEX) * n)) return 0;
    // With no padding in PUNT_2D, the array can be written as 2n consecutive doubles: 3 vertices
    // are 6 doubles, 48 bytes.
    static_assert(sizeof(PUNT_2D) == MIDA_VERTEX);
    if (!EscriuDoubles(f, &vertexs[0].x, 2 * static_cast<size_t>(n)))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 0;
    }
    return 1;
}

int EscriuEntradaLlistaArcsPol(FILE *f, const ENTRADA_LLISTA_ARCS *entrada, const char *nom,
                               const char *extensio)
{
    if (!CapAlFitxer(f, MIDA_ENTRADA_LLISTA_ARCS)) return 0;
    // Composed byte by byte: the flags in byte 0 and the arc number in bytes 1 to 4, which is not
    // an aligned position.
    uint8_t b[MIDA_ENTRADA_LLISTA_ARCS];
    b[0] = entrada->indicadors;
    PosaU32(b + 1, entrada->arc);
    if (!f || fwrite(b, 1, sizeof b, f) != sizeof b)
    {
        MostraErrorEscripturaAmbExtensio(nom, extensio);
        return 0;
    }
    return 1;
}

// `mida` enters as the bytes of all the lists before this one and leaves as the total including
// this list and its padding. The entries themselves must already be written, with the stream just
// after them. With a null `f` only the size is computed. On failure `mida` keeps its old value.
int CompletaLlistaArcsPol(FILE *f, const char *nom, const char *extensio, uint32_t n_entrades, uint32_t *mida)
{
    uint64_t m = *mida + static_cast<uint64_t>(MIDA_ENTRADA_LLISTA_ARCS) * n_entrades;
    // From `mida` 0, 3 entries make 15 bytes, so 1 is missing and the total is 16. A next list of
    // 2 entries gives 26, 6 missing, total 32. The outer modulo turns 8 into 0 when the sum is
    // already a multiple.
    uint32_t falten = static_cast<uint32_t>((8 - m % 8) % 8);
    if (m + falten > UINT32_MAX || (f && falten && !CapAlFitxer(f, falten)))
    {
        // CapAlFitxer has already shown its own message, so one is needed here only for the 32-bit
        // overflow.
        if (m + falten > UINT32_MAX) MostraErrorFitxerMassaGran();
        return 0;
    }
    if (f && falten)
    {
        const uint8_t zeros[8] = {0};
        if (fwrite(zeros, 1, falten, f) != falten)
        {
            MostraErrorEscripturaAmbExtensio(nom, extensio);
            return 0;
        }
    }
    *mida = static_cast<uint32_t>(m + falten);
    return 1;
}

// Adds segment p to q to the arc's length and, unless `poligon` is null, its cross product to the
// area. Around a closed ring the sum is twice the area, positive when clockwise with y upwards:
// (0,0), (0,1), (1,1), (1,0) and back gives 0 + 1 + 1 + 0 = 2 for a unit square. The halving is
// not done here.
void AcumulaLongitudIArea(REGISTRE_POLIGON *poligon, REGISTRE_ARC *arc, const PUNT_2D *p, const PUNT_2D *q)
{
    double dx = q->x - p->x, dy = q->y - p->y;
    arc->longitud += std::sqrt(dx * dx + dy * dy);
    if (poligon) poligon->area += q->x * p->y - p->x * q->y;
}

// `x` and `y` point at the segment's end and the previous element is its start, so they must not
// point at the first vertex of an array.
void AcumulaLongitudIAreaXY(REGISTRE_POLIGON *poligon, REGISTRE_ARC *arc, const double *x, const double *y)
{
    PUNT_2D p{x[-1], y[-1]}, q{x[0], y[0]};
    AcumulaLongitudIArea(poligon, arc, &p, &q);
}

int TancaFitxerArcs(FILE *f, REGISTRE_ARC *arcs, const char *nom, const char *extensio, uint32_t inici,
                    uint32_t n, uint8_t indicadors, const ENVOLUPANT *env, bool ja_situats)
{
    OFFSET_ARC_ESCRIPTURA offset;
    // Left empty when the vertices are already in their final place, which tells
    // TancaFitxerArcsPerBlocs to move nothing. Otherwise it returns a reference, so the offsets
    // are corrected in the caller's own array.
    if (!ja_situats)
        offset = [&](uint32_t i) -> uint32_t & { return arcs[i].offset_vertexs; };
    return TancaFitxerArcsPerBlocs(f, nom, extensio, inici, n, indicadors, env, offset,
                                   [&](uint32_t primer, uint32_t m, REGISTRE_ARC *bloc)
                                   {
                                       // Copied only after the data has been placed, so the block
                                       // carries the corrected offsets.
                                       memcpy(bloc, arcs + primer, m * sizeof(REGISTRE_ARC));
                                       return true;
                                   });
}

int TancaFitxerArcsPerBlocs(FILE *f, const char *nom, const char *extensio, uint32_t inici, uint32_t n,
                            uint8_t indicadors, const ENVOLUPANT *env, const OFFSET_ARC_ESCRIPTURA &offset,
                            const BLOC_ARCS_ESCRIPTURA &registres)
{
    // Header plus n records: ten arcs give 48 + 560 = 608, where the first vertex must lie.
    uint64_t base = MIDA_CAPCALERA_VECTOR + static_cast<uint64_t>(MIDA_REGISTRE_ARC) * n;
    // The move has to precede the header and records, which would otherwise overwrite vertices
    // lying between `inici` and `base`.
    if (offset && !SituaDades(f, nom, inici, base, 0, n, offset)) return 0;
    // Needed for the case without `offset`, where SituaDades has not checked the size.
    if (base > MIDA_MAXIMA_FITXER_VECTOR)
    {
        MostraErrorFitxerMassaGran();
        return 0;
    }
    if (!EscriuCapcaleraFinal(f, nom, extensio, n, indicadors, env))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 0;
    }
    REGISTRE_ARC bloc[REGISTRES_PER_ESCRIPTURA];
    for (uint32_t fet = 0; fet < n;)
    {
        const uint32_t m = std::min(n - fet, REGISTRES_PER_ESCRIPTURA);
        // The callback has shown its own message when it returns false, so none is added. It is
        // asked for blocks in ascending order, each following the one before.
        if (!registres(fet, m, bloc)) return 0;
        if (!EscriuRegistres(f, bloc, m, MIDA_REGISTRE_ARC, PosaRegistreArc))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            return 0;
        }
        fet += m;
    }
    return 1;
}

int TancaFitxerPoligons(FILE *f, REGISTRE_POLIGON *poligons, const uint32_t *poligons_arcs, const char *nom,
                        const char *extensio, uint32_t inici, uint32_t n, uint32_t n_arcs, uint8_t indicadors,
                        const ENVOLUPANT *env, bool inclou_poligon_0, bool ja_situats)
{
    // The arc lists start after the header, 8 bytes per arc and 64 per polygon: 10 arcs and 3
    // polygons give 48 + 80 + 192 = 320.
    uint64_t base = MIDA_CAPCALERA_VECTOR + 8 * static_cast<uint64_t>(n_arcs) +
                    static_cast<uint64_t>(MIDA_REGISTRE_POLIGON) * n;
    // Without `inclou_poligon_0`, the offset of polygon 0 is neither checked nor shifted, though
    // its record is still written below with the others.
    if (!ja_situats && !SituaDades(f, nom, inici, base, inclou_poligon_0 ? 0 : 1, n,
                                   [&](uint32_t i) -> uint32_t & { return poligons[i].offset_arcs; }))
        return 0;
    if (base > MIDA_MAXIMA_FITXER_VECTOR)
    {
        MostraErrorFitxerMassaGran();
        return 0;
    }
    bool ok = EscriuCapcaleraFinal(f, nom, extensio, n, indicadors, env);
    for (uint32_t fet = 0; ok && fet < n_arcs;)
    {
        uint8_t b[REGISTRES_PER_ESCRIPTURA * 8];
        uint32_t m = n_arcs - fet < REGISTRES_PER_ESCRIPTURA ? n_arcs - fet : REGISTRES_PER_ESCRIPTURA;
        // Two numbers per arc, so a batch of m arcs takes 2m values. The index is widened to 64
        // bits because twice `fet` can pass 32 bits.
        for (uint32_t i = 0; i < 2 * m; i++)
            PosaU32(b + 4 * i, poligons_arcs[2 * static_cast<uint64_t>(fet) + i]);
        ok = fwrite(b, 8, m, f) == m;
        fet += m;
    }
    // The records follow the table with no positioning between them, so the header, table and
    // records must be written in this order.
    if (!ok || !EscriuRegistres(f, poligons, n, MIDA_REGISTRE_POLIGON, PosaRegistrePoligon))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 0;
    }
    return 1;
}

uint64_t EstimaMemoriaTopologia(uint32_t n_poligons, uint32_t n_arcs, bool amb_poligons, bool amb_valors_8,
                                bool amb_z)
{
    uint64_t a = n_arcs, p = n_poligons;
    // Bytes for the given counts, summed in 64 bits. `amb_z` adds only the 3D records of arcs;
    // those of polygons are counted with `amb_poligons`.
    uint64_t r = a * (MIDA_REGISTRE_ARC + MIDA_REGISTRE_TREBALL_ARC);
    if (amb_z) r += a * MIDA_REGISTRE_3D;
    if (amb_valors_8) r += a * 8;
    if (amb_poligons) r += a * 8 + p * (MIDA_REGISTRE_POLIGON + MIDA_REGISTRE_3D);
    return r;
}

int ReservaMemoriaTopologia(uint32_t n_poligons, uint32_t n_arcs, bool amb_poligons,
                            REGISTRE_POLIGON **poligons, REGISTRE_ARC **arcs, uint32_t **poligons_arcs,
                            void **treball, double **valors_8, REGISTRE_3D **poligons_3d,
                            REGISTRE_3D **arcs_3d)
{
    // One row per block: where its pointer goes, its size and whether it is wanted. A null output
    // pointer means not wanted, and the polygon blocks also need `amb_poligons`.
    struct DEMANDA
    {
        void **bloc;
        uint64_t bytes;
        bool vol;
    } demandes[] = {
        {reinterpret_cast<void **>(arcs), static_cast<uint64_t>(n_arcs) * sizeof(REGISTRE_ARC),
         arcs != nullptr},
        {treball, static_cast<uint64_t>(n_arcs) * MIDA_REGISTRE_TREBALL_ARC, treball != nullptr},
        {reinterpret_cast<void **>(valors_8), static_cast<uint64_t>(n_arcs) * 8, valors_8 != nullptr},
        {reinterpret_cast<void **>(arcs_3d), static_cast<uint64_t>(n_arcs) * sizeof(REGISTRE_3D),
         arcs_3d != nullptr},
        {reinterpret_cast<void **>(poligons_arcs), static_cast<uint64_t>(n_arcs) * 8,
         amb_poligons && poligons_arcs},
        {reinterpret_cast<void **>(poligons), static_cast<uint64_t>(n_poligons) * sizeof(REGISTRE_POLIGON),
         amb_poligons && poligons},
        {reinterpret_cast<void **>(poligons_3d), static_cast<uint64_t>(n_poligons) * sizeof(REGISTRE_3D),
         amb_poligons && poligons_3d},
    };
    // All outputs are cleared first, so the cleanup below frees only blocks made in this call, and
    // blocks not wanted come back null.
    for (DEMANDA &d : demandes)
        if (d.bloc) *d.bloc = nullptr;
    for (DEMANDA &d : demandes)
    {
        // A count of zero is no failure: its pointer simply stays null.
        if (!d.vol || d.bytes == 0) continue;
        *d.bloc = NouBloc(d.bytes);
        if (*d.bloc) continue;
        // All or nothing: one failed block releases those already made.
        for (DEMANDA &e : demandes)
            if (e.bloc && *e.bloc)
            {
                Allibera(*e.bloc);
                *e.bloc = nullptr;
            }
        MostraErrorMissatge(msg_general::No_mem);
        return 0;
    }
    return 1;
}

uint64_t EstimaAmpliacioTopologia(uint32_t capacitat_arcs, uint32_t capacitat_poligons, uint32_t arc_actual,
                                  uint32_t poligon_actual, uint32_t pas, bool amb_poligons, bool amb_valors_8,
                                  bool amb_z)
{
    // Counts only the bytes that the next growth would add, not the total. An array contributes
    // only when its current index has reached its capacity; a `pas` of 100 adds 800 bytes for the
    // arc-to-polygon table.
    uint64_t r = 0, s = pas;
    if (capacitat_arcs == arc_actual)
    {
        r += s * (amb_z ? MIDA_REGISTRE_ARC + MIDA_REGISTRE_TREBALL_ARC + MIDA_REGISTRE_3D
                        : MIDA_REGISTRE_ARC + MIDA_REGISTRE_TREBALL_ARC);
        if (amb_poligons) r += s * 8;
        if (amb_valors_8) r += s * 8;
    }
    if (amb_poligons && capacitat_poligons == poligon_actual)
        r += s * (MIDA_REGISTRE_POLIGON + MIDA_REGISTRE_3D);
    return r;
}

int AmpliaMemoriaTopologia(REGISTRE_ARC **arcs, REGISTRE_ARC **arc, REGISTRE_3D **arcs_3d,
                           uint32_t **poligons_arcs, REGISTRE_POLIGON **poligons, REGISTRE_POLIGON **poligon,
                           double **valors_8, REGISTRE_3D **poligons_3d, REGISTRE_3D **poligon_3d,
                           void **treball, void **treball_arc, uint32_t *capacitat_arcs,
                           uint32_t *capacitat_poligons, uint32_t arc_actual, uint32_t poligon_actual,
                           uint32_t pas, bool amb_poligons, bool amb_z)
{
    // `arc_actual` is the index about to be used, so growth is due once it equals the capacity:
    // capacity 1000, index 1000 and `pas` 500 give 1500.
    if (arc_actual >= *capacitat_arcs)
    {
        uint64_t c = static_cast<uint64_t>(*capacitat_arcs) + pas;
        // The sum is made in 64 bits so that passing the 32-bit limit is caught here instead of
        // wrapping.
        bool ok = c <= UINT32_MAX && Creix(arcs, c, sizeof(REGISTRE_ARC));
        if (ok)
        {
            void *t = *treball;
            ok = CreixBloc(&t, c * MIDA_REGISTRE_TREBALL_ARC);
            *treball = t;
        }
        if (ok && amb_z && arcs_3d) ok = Creix(arcs_3d, c, sizeof(REGISTRE_3D));
        if (ok && amb_poligons && poligons_arcs) ok = Creix(poligons_arcs, c, 8);
        if (ok && valors_8) ok = Creix(valors_8, c, 8);
        // The current-record pointers are recomputed even after a failure, because blocks grown
        // before the failing one may have moved.
        if (*arcs && arc) *arc = *arcs + arc_actual;
        if (*treball && treball_arc)
            *treball_arc = static_cast<char *>(*treball) + MIDA_REGISTRE_TREBALL_ARC * arc_actual;
        // The capacity is left at its old value, which remains true of every block, since those
        // already grown are merely larger.
        if (!ok)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 0;
        }
        *capacitat_arcs = static_cast<uint32_t>(c);
    }
    // Arcs and polygons grow independently. If this part fails, the arc arrays keep the growth and
    // capacity gained above.
    if (amb_poligons && poligon_actual >= *capacitat_poligons)
    {
        uint64_t c = static_cast<uint64_t>(*capacitat_poligons) + pas;
        bool ok = c <= UINT32_MAX && Creix(poligons, c, sizeof(REGISTRE_POLIGON));
        if (ok && poligons_3d) ok = Creix(poligons_3d, c, sizeof(REGISTRE_3D));
        if (*poligons && poligon) *poligon = *poligons + poligon_actual;
        if (poligons_3d && *poligons_3d && poligon_3d) *poligon_3d = *poligons_3d + poligon_actual;
        if (!ok)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 0;
        }
        *capacitat_poligons = static_cast<uint32_t>(c);
    }
    return 1;
}
