/*
 * Reads the shapes of an SDE stream one by one into buffers that grow as needed, and checks them
 * before the caller sees them. ReservaLecturaFormesSDE sets the first sizes, LlegeixFormaSDE is
 * then called until it reports the end or a failure, and TancaStreamSDE and
 * AlliberaMemoriaFormaSDE give back the stream and the memory. LECTURA_FORMES_SDE carries the
 * state between calls: capacities, growth steps, addresses of the caller's buffer pointers, and
 * whether the second pass has been made. A capacity is raised only after its buffers have been
 * resized.
 */
#include "sde/sde_shape_buffers.h"

#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "sde/sde_connection.h"
#include "sde/sde_library.h"
#include "sde/sde_queries.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
// A block of n elements of `mida` bytes: new or resized with its contents kept, the bytes added
// zero-filled. The count is worked out in 64 bits and refused when it cannot be a size.
template <typename T> bool Dimensiona(T **p, int64_t n)
{
    // A null address means the caller does not want this buffer, which counts as success; a null
    // pointer at a valid address means it is still to be allocated.
    if (!p) return true;
    // A count of zero still gets one element, so success on a wanted buffer leaves a pointer that
    // can be used.
    if (n < 1) n = 1;
    const uint64_t bytes = static_cast<uint64_t>(n) * sizeof(T);
    // Dividing back reveals a product that wrapped around in 64 bits, and the second test keeps
    // the size within half of what size_t can express.
    if (bytes / sizeof(T) != static_cast<uint64_t>(n) || bytes > SIZE_MAX / 2) return false;
    if (!*p)
    {
        // A movable block is known by its handle, and GlobalLock gives the address that the
        // callers keep. If locking fails, the handle is freed here because nobody else would have
        // it.
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<size_t>(bytes));
        void *q = h ? GlobalLock(h) : nullptr;
        if (!q)
        {
            if (h) GlobalFree(h);
            return false;
        }
        *p = static_cast<T *>(q);
        return true;
    }
    void *q = ReassignaGlobal(*p, static_cast<size_t>(bytes), GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (!q)
    {
        // The old block stays where it was, locked again for its owner.
        GlobalLock(GlobalHandle(*p));
        return false;
    }
    *p = static_cast<T *>(q);
    return true;
}

template <typename T> void Allibera(T **p)
{
    if (!p || !*p) return;
    AlliberaGlobal(*p);
    *p = nullptr;
}

bool CapacitatValida(int64_t n)
{
    return n >= 0 && n <= INT32_MAX;
}
} // namespace

// Takes the first buffers, or resizes existing ones. On failure the buffers already obtained stay
// in the caller's pointers, to be released with AlliberaMemoriaFormaSDE, and the capacities are
// not written.
int ReservaMemoriaFormaSDE(int32_t parts, int32_t *cap_parts, int32_t subparts, int32_t *cap_subparts,
                           int32_t punts, int32_t *cap_punts, int32_t **off_parts, int32_t **off_subparts,
                           SE_POINT **punts_xy, double **x, double **y, double **z, double **mesures,
                           SE_POINT **punts2, double **extra)
{
    // One entry more than the count leaves room for the closing offset that
    // ComprovaOffsetsFormaSDE writes. The sum is done in 64 bits, so a count of INT32_MAX is
    // refused instead of overflowing.
    const int64_t np = static_cast<int64_t>(parts) + 1, ns = static_cast<int64_t>(subparts) + 1;
    const bool ok = parts >= 0 && subparts >= 0 && punts >= 0 && CapacitatValida(np) && CapacitatValida(ns) &&
                    Dimensiona(off_parts, np) && Dimensiona(off_subparts, ns) &&
                    Dimensiona(punts_xy, punts) && Dimensiona(x, punts) && Dimensiona(y, punts) &&
                    Dimensiona(z, punts) && Dimensiona(mesures, punts) && Dimensiona(punts2, punts) &&
                    Dimensiona(extra, punts);
    if (!ok)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    if (cap_parts) *cap_parts = static_cast<int32_t>(np);
    if (cap_subparts) *cap_subparts = static_cast<int32_t>(ns);
    if (cap_punts) *cap_punts = punts;
    return 0;
}

// Makes room for one shape and adds a step on top, so that slightly larger shapes later on need no
// new resize. It shows no message on failure; LlegeixFormaSDE does that.
int AmpliaMemoriaFormaSDE(int32_t parts, int32_t pas_parts, int32_t *cap_parts, int32_t subparts,
                          int32_t pas_subparts, int32_t *cap_subparts, int32_t punts, int32_t punts2,
                          int32_t pas_punts, int32_t *cap_punts, int32_t *cap_punts2, int32_t **off_parts,
                          int32_t **off_subparts, SE_POINT **punts_xy, double **x, double **y, double **z,
                          double **mesures, SE_POINT **punts_2, double **extra)
{
    if (!cap_parts || !cap_subparts || !cap_punts || !cap_punts2 || parts < 0 || subparts < 0 || punts < 0 ||
        punts2 < 0 || pas_parts < 0 || pas_subparts < 0 || pas_punts < 0)
        return 1;
    // The closing offset counts towards the need. With a capacity of 11 and a step of 10, a shape
    // of 9 parts fits as it is (10 < 11), while one of 10 parts raises the capacity to 10 + 10 + 1
    // = 21.
    if (static_cast<int64_t>(parts) + 1 >= *cap_parts)
    {
        const int64_t n = static_cast<int64_t>(parts) + pas_parts + 1;
        if (!CapacitatValida(n) || !Dimensiona(off_parts, n)) return 1;
        *cap_parts = static_cast<int32_t>(n);
    }
    if (static_cast<int64_t>(subparts) + 1 >= *cap_subparts)
    {
        const int64_t n = static_cast<int64_t>(subparts) + pas_subparts + 1;
        if (!CapacitatValida(n) || !Dimensiona(off_subparts, n)) return 1;
        *cap_subparts = static_cast<int32_t>(n);
    }
    // Points have no closing entry, so the count alone is compared: 500 points against a capacity
    // of 500 with a step of 200 give 700.
    if (punts >= *cap_punts)
    {
        const int64_t n = static_cast<int64_t>(punts) + pas_punts;
        // The capacity rises only when every point buffer has the new size.
        if (!CapacitatValida(n) || !Dimensiona(punts_xy, n) || !Dimensiona(x, n) || !Dimensiona(y, n) ||
            !Dimensiona(z, n) || !Dimensiona(mesures, n) || !Dimensiona(extra, n))
            return 1;
        *cap_punts = static_cast<int32_t>(n);
    }
    // This buffer has its own count and capacity, so it can grow apart from the other point
    // buffers.
    if (punts2 >= *cap_punts2)
    {
        const int64_t n = static_cast<int64_t>(punts2) + pas_punts;
        if (!CapacitatValida(n) || !Dimensiona(punts_2, n)) return 1;
        *cap_punts2 = static_cast<int32_t>(n);
    }
    return 0;
}

// Null addresses and null pointers are skipped and each freed pointer is cleared, so this also
// serves after a reservation that stopped halfway, or when called twice.
void AlliberaMemoriaFormaSDE(int32_t **off_parts, int32_t **off_subparts, SE_POINT **punts_xy, double **x,
                             double **y, double **z, double **mesures, SE_POINT **punts2, double **extra)
{
    Allibera(off_parts);
    Allibera(off_subparts);
    Allibera(punts_xy);
    Allibera(x);
    Allibera(y);
    Allibera(z);
    Allibera(mesures);
    Allibera(punts2);
    Allibera(extra);
}

// Both outputs must already have room for n values; LlegeixFormaSDE sees to that by growing the
// buffers first.
void SeparaPuntsSDE(const SE_POINT *punts, double *x, double *y, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
    {
        x[i] = punts[i].x;
        y[i] = punts[i].y;
    }
}

// Accepts offsets that start at 0 and rise in order, then closes both lists. With 2 parts, 3
// subparts and 12 points, {0, 2} and {0, 5, 9} become {0, 2, 3} and {0, 5, 9, 12}, so the last
// subpart holds points 9 to 11. Offsets {0, 5, 5} pass only with `subparts_buits`, as the middle
// subpart would be empty.
bool ComprovaOffsetsFormaSDE(int32_t *off_parts, int32_t parts, int32_t *off_subparts, int32_t subparts,
                             int32_t punts, bool subparts_buits)
{
    if (parts < 1 || subparts < parts || (!subparts_buits && punts < subparts) || punts < 0 || !off_parts ||
        !off_subparts)
        return false;
    if (off_parts[0] != 0 || off_subparts[0] != 0) return false;
    // Parts must rise strictly even when empty subparts are allowed, so each part has at least one
    // subpart.
    for (int32_t p = 1; p < parts; p++)
        if (off_parts[p] <= off_parts[p - 1] || off_parts[p] >= subparts) return false;
    for (int32_t s = 1; s < subparts; s++)
        if (off_subparts[s] < off_subparts[s - 1] ||
            (!subparts_buits && off_subparts[s] == off_subparts[s - 1]) || off_subparts[s] > punts ||
            (!subparts_buits && off_subparts[s] == punts))
            return false;
    // With the closing entries, the end of element i is always entry i + 1, the last one included.
    // Both arrays therefore need one entry more than their counts.
    off_parts[parts] = subparts;
    off_subparts[subparts] = punts;
    return true;
}

int ReservaLecturaFormesSDE(LECTURA_FORMES_SDE &l, int32_t pas_parts, int32_t pas_subparts, int32_t pas_punts,
                            int32_t **off_parts, int32_t **off_subparts, SE_POINT **punts, double **x,
                            double **y, double **z, double **mesures)
{
    // The addresses of the caller's pointers are kept, not the pointers, so that a later growth
    // updates the caller's variables; these must outlive the reading. The stream, the shape, the
    // query and the limits are not set here and are the caller's to fill in.
    l.pas_parts = pas_parts;
    l.pas_subparts = pas_subparts;
    l.pas_punts = pas_punts;
    l.off_parts = off_parts;
    l.off_subparts = off_subparts;
    l.punts = punts;
    l.x = x;
    l.y = y;
    l.z = z;
    l.mesures = mesures;
    if (ReservaMemoriaFormaSDE(pas_parts, &l.cap_parts, pas_subparts, &l.cap_subparts, pas_punts,
                               &l.cap_punts, off_parts, off_subparts, punts, x, y, z, mesures, nullptr,
                               nullptr))
        return 1;
    // LlegeixFormaSDE passes the same point count for both capacities, so starting them equal
    // makes them grow together.
    l.cap_punts2 = l.cap_punts;
    return 0;
}

namespace
{
bool PuntsFinits(const double *x, const double *y, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return false;
    return true;
}
} // namespace

// Returns at the first usable shape, skipping rows without one. FORMA_SDE_SEGONA_PASSADA brings no
// shape: it tells the caller that the second query is ready and that the next call reads from it.
// FORMA_SDE_FORA_DE_LIMITS comes back without a message from here.
int LlegeixFormaSDE(LECTURA_FORMES_SDE &l, uint64_t fets, int32_t *n_parts, int32_t *n_subparts,
                    int32_t *n_punts)
{
    const TAULA_FUNCIONS_SDE &sde = TaulaFuncionsSDE;
    for (;;)
    {
        int32_t rf = sde.pSE_stream_fetch(l.stream);
        if (rf != SE_SUCCESS)
        {
            // Only the end of the rows ends a pass: any other answer is a failure.
            if (rf != SE_FINISHED)
            {
                MostraErrorSDE(rf);
                return FORMA_SDE_ERROR;
            }
            // Without a selection, or once the second pass has been made, the end of the rows is
            // the end of the reading.
            if (!l.seleccio || l.segona_feta) return FORMA_SDE_FI;
            // The stream is closed before the query is prepared again on it, and the flag is
            // cleared along with it so that a later TancaStreamSDE does not repeat this close.
            if (*l.executada) sde.pSE_stream_close(l.stream, 1);
            *l.executada = 0;
            const int r = PreparaConsultaSDE(l.capa, l.A, l.n_columnes_totes, l.n_columnes, l.stream, nullptr,
                                             l.filtre, l.seleccio, l.taula, 1, nullptr, l.executada);
            if (r == 0) return FORMA_SDE_ERROR;
            if (r == 2) return FORMA_SDE_FI;
            l.segona_feta = true;
            return FORMA_SDE_SEGONA_PASSADA;
        }
        // Counts every row fetched, also those skipped further down.
        l.files++;
        // The shape is taken from the column numbered *l.n_columnes, so the query must have it at
        // that position. A null shape is an ordinary row to skip, not a failure.
        if ((rf = sde.pSE_stream_get_shape(l.stream, static_cast<int16_t>(*l.n_columnes), l.forma)) !=
            SE_SUCCESS)
        {
            if (rf == SE_NULL_VALUE) continue;
            MostraErrorSDE(rf);
            return FORMA_SDE_ERROR;
        }
        int32_t tipus_forma = 0;
        *n_parts = *n_subparts = *n_punts = 0;
        if ((rf = sde.pSE_shape_get_type(l.forma, &tipus_forma)) != SE_SUCCESS)
        {
            MostraErrorSDE(rf);
            return FORMA_SDE_ERROR;
        }
        // The caller's function decides by type: 0 takes the shape, a positive value skips the row
        // and a negative one stops the reading.
        if (const int t = l.TipusForma(tipus_forma); t != 0)
        {
            if (t < 0) return FORMA_SDE_ERROR;
            continue;
        }
        if ((rf = sde.pSE_shape_get_num_parts(l.forma, n_parts, n_subparts)) != SE_SUCCESS ||
            (rf = sde.pSE_shape_get_num_points(l.forma, 0, 0, n_punts)) != SE_SUCCESS)
        {
            MostraErrorSDE(rf);
            return FORMA_SDE_ERROR;
        }
        if (*n_punts <= 0 || *n_parts <= 0) continue;
        // `fets` is the number of subparts the caller already has. The limit itself is excluded:
        // 98 done plus 2 new against a limit of 100 is refused.
        if (*n_subparts < (l.subpart_per_part ? *n_parts : 0) ||
            fets + static_cast<uint64_t>(*n_subparts) >= l.limit_subparts)
            return FORMA_SDE_FORA_DE_LIMITS;
        if (AmpliaMemoriaFormaSDE(*n_parts, l.pas_parts, &l.cap_parts, *n_subparts, l.pas_subparts,
                                  &l.cap_subparts, *n_punts, *n_punts, l.pas_punts, &l.cap_punts,
                                  &l.cap_punts2, l.off_parts, l.off_subparts, l.punts, l.x, l.y, l.z,
                                  l.mesures, nullptr, nullptr))
        {
            MostraErrorMissatge(msg_general::No_mem);
            return FORMA_SDE_ERROR;
        }
        // The library writes straight into these buffers, so the growth has to come first. The
        // pointers are read again through their addresses because a resize may have moved the
        // blocks.
        if ((rf = sde.pSE_shape_get_all_points(l.forma, l.rotacio, *l.off_parts, *l.off_subparts, *l.punts,
                                               *l.z, *l.mesures)) != SE_SUCCESS)
        {
            MostraErrorSDE(rf);
            return FORMA_SDE_ERROR;
        }
        // Offsets come from outside: nothing is read through them before they are checked.
        if (!ComprovaOffsetsFormaSDE(*l.off_parts, *n_parts, *l.off_subparts, *n_subparts, *n_punts,
                                     l.subparts_buits))
            return FORMA_SDE_FORA_DE_LIMITS;
        SeparaPuntsSDE(*l.punts, *l.x, *l.y, *n_punts);
        // Nor is a point that is not a number written anywhere.
        if (!PuntsFinits(*l.x, *l.y, *n_punts)) return FORMA_SDE_FORA_DE_LIMITS;
        return FORMA_SDE_LLEGIDA;
    }
}

// Closes only a stream whose query was executed, but frees it in either case. The handle and the
// flag are cleared even if the release fails, so the caller must not use the stream again after a
// 1.
int TancaStreamSDE(SE_STREAM *stream, uint8_t *executada)
{
    const TAULA_FUNCIONS_SDE &sde = TaulaFuncionsSDE;
    if (*executada) sde.pSE_stream_close(*stream, 1);
    *executada = 0;
    const int32_t r = sde.pSE_stream_free(*stream);
    *stream = nullptr;
    if (r != SE_SUCCESS)
    {
        MostraErrorSDE(r);
        return 1;
    }
    return 0;
}
