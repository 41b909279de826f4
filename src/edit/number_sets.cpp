/*
 * Reads the two 32-bit side slots of each indexed arc in one block and adds the arc's number to
 * the caller's set when either slot is undecided. The arc count comes from the index, so index and
 * polygon file must describe the same layer.
 */
#include "edit/number_sets.h"

#include "edit/edit_files.h"
#include "edit/edit_layer.h"
#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "vector/topology_index.h"

#include <new>
#include <vector>

int AfegeixArcsCostatIndeterminat(const char *cami_pol, CONJUNT_NUMEROS *conjunt,
                                  const INDEX_TOPOLOGIC *index)
{
    if (!ComprovaExtensioEdicio(cami_pol, "pol")) return 0;
    FITXER_EDICIO f(cami_pol, "r+b");
    if (!f) return 0;
    CAPCALERA_VECTOR cap{};
    if (!LlegeixCapcaleraEdicio(f, "pol", cami_pol, &cap)) return 0;
    uint32_t n = index ? index->n_arcs : 0;
    std::vector<uint8_t> costats;
    try
    {
        costats.resize(8ull * n);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 0;
    }
    // Eight bytes per arc start at byte 48: arc 3 has its slots at 72 and 76.
    if (!LlegeixAEdicio(f, cami_pol, 48, costats.data(), costats.size())) return 0;
    for (uint32_t i = 0; i < n; i++)
    {
        if (kxle::TreuU32(&costats[8ull * i]) != 0xFFFFFFFEu &&
            kxle::TreuU32(&costats[8ull * i + 4]) != 0xFFFFFFFEu)
            continue;
        if (AfegeixNumeroConjunt(conjunt, i) != 0) return 0;
    }
    return 1;
}
