/*
 * Packs the arc, node and height records of an in-memory index into one byte buffer per array and
 * writes each buffer to an already open layer file. The public writers only choose the array, its
 * offset, the record size and the packing function. The shared template allocates, seeks, writes
 * and flushes, and shows the message when one of these steps fails.
 */
#include "edit/index_writers.h"

#include "edit/point_index.h"
#include "dbf/dbf_io.h"
#include "general/message_boxes.h"
#include "vector/record_bytes.h"
#include "vector/topology_index.h"

#include <new>
#include <vector>

namespace
{
// n records of `mida` bytes put by `posa` into one buffer and written at `offset`.
template <typename T, typename F>
int EscriuRegistres(FILE *f, uint64_t offset, const T *registres, uint32_t n, size_t mida, F posa)
{
    // An empty array succeeds before `f` is looked at, so a null file is an error only when there
    // are records to write.
    if (n == 0) return 0;
    std::vector<uint8_t> b;
    try
    {
        b.resize(mida * n);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    for (uint32_t i = 0; i < n; i++)
        posa(&b[mida * i], registres[i]);
    // The flush belongs to the test: fwrite may only fill the stream's buffer, and a full disk
    // would then show up after success had been returned.
    if (!f || !PosicionaStream(f, offset) || fwrite(b.data(), 1, b.size(), f) != b.size() || fflush(f) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 1;
    }
    return 0;
}
} // namespace

int EscriuRegistresArcsIndex(FILE *f_arc, const INDEX_TOPOLOGIC *index)
{
    uint32_t n = index->n_arcs;
    if (index->arcs_3d && n > 0)
    {
        // Needs n > 0, tested above: with n = 0 the index n - 1 would wrap to 4294967295.
        const REGISTRE_ARC &ultim = index->arcs[n - 1];
        // Computed in 64 bits so that it cannot wrap. Last vertices at 1000 and 3 of them: 1000 +
        // 48 + 32 = 1080.
        uint64_t offset = static_cast<uint64_t>(ultim.offset_vertexs) + 16ull * ultim.n_vertexs + 32;
        if (EscriuRegistres(f_arc, offset, index->arcs_3d, n, 24,
                            [](uint8_t *b, const REGISTRE_3D &r) { PosaRegistre3D(b, r); }) != 0)
            return 1;
    }
    return EscriuRegistres(f_arc, 48, index->arcs, n, MIDA_REGISTRE_ARC,
                           [](uint8_t *b, const REGISTRE_ARC &a) { PosaRegistreArc(b, a); });
}

int EscriuRegistresNodesIndex(FILE *f_nod, const INDEX_TOPOLOGIC *index)
{
    return EscriuRegistres(f_nod, 48, index->nodes, index->n_nodes, MIDA_REGISTRE_NODE,
                           [](uint8_t *b, const REGISTRE_NODE &r) { PosaRegistreNode(b, r); });
}

int EscriuRegistres3DPunts(FILE *f_pnt, const INDEX_PUNTS *index)
{
    if (!index->punts_3d) return 0;
    uint32_t n = index->n_punts;
    return EscriuRegistres(f_pnt, 48 + 16ull * n + 32, index->punts_3d, n, 24,
                           [](uint8_t *b, const REGISTRE_3D &r) { PosaRegistre3D(b, r); });
}

int AlgunCampTopoActiu(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, uint32_t c5, uint32_t c6,
                       uint32_t c7)
{
    return c1 || c2 || c3 || c4 || c5 || c6 || c7 ? 1 : 0;
}
