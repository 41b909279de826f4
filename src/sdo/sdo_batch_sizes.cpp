/*
 * Keeps the current batch sizes in one shared variable handed out by const reference, so a later
 * set or reset shows through references already held.
 */
#include "sdo/sdo_batch_sizes.h"

#include <algorithm>

namespace
{
constexpr MIDES_LOT_SDO MIDES_SUITE{FILES_LOT_VERTEXS_SDO, FILES_LOT_ATRIBUTS_SDO, FILES_LOT_ELEMENTS_SDO,
                                    GEOMETRIES_RANG_SDO};
MIDES_LOT_SDO g_mides = MIDES_SUITE;
} // namespace

const MIDES_LOT_SDO &DonaMidesLotSDO()
{
    return g_mides;
}

void FixaMidesLotSDO(const MIDES_LOT_SDO &m)
{
    // Each field is clamped on its own: {0, 10, 0, 5} is stored as {1, 10, 1, 5}.
    g_mides = {std::max(m.vertexs, 1u), std::max(m.atributs, 1u), std::max(m.elements, 1u), std::max(m.rang, 1u)};
}

void ReiniciaMidesLotSDO()
{
    g_mides = MIDES_SUITE;
}
