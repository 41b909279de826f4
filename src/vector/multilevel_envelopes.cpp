/*
 * Builds three levels of block envelopes over the vertices of each part, and the total above them.
 * A build first adds up the entries that all parts need, then makes the arrays large enough, fills
 * them part after part and joins level 3 into the total. Each level is made from the one below, so
 * only level 1 reads vertices. The per-line functions run the same build once for each line, as a
 * single part, over an array of zeroed records. Readers must step through the arrays with the same
 * per-part entry counts as the build.
 */
#include "vector/multilevel_envelopes.h"

#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "vector/geometry_support.h"
#include "win32/global_memory.h"

#include <cstring>

namespace
{
// Entries needed at each level, in 64 bits because the sum over many parts can exceed what the
// 32-bit capacities hold.
struct NECESSITATS
{
    uint64_t n1, n2, n3;
};

// Rounds up part by part, since no block spans two parts: parts of 30 and 50 vertices need 2 + 3 =
// 5 entries at level 1, where 80 vertices in one part would need 4.
NECESSITATS Necessitats(const uint32_t *n_vertexs_part, uint32_t n_parts)
{
    NECESSITATS n{0, 0, 0};
    for (uint32_t p = 0; p < n_parts; p++)
    {
        n.n1 += EntradesNivell1(n_vertexs_part[p]);
        n.n2 += EntradesNivell2(n_vertexs_part[p]);
        n.n3 += EntradesNivell3(n_vertexs_part[p]);
    }
    return n;
}

// GHND asks for movable, zeroed memory, so the handle has to be locked to obtain an address; the
// array is later released through AlliberaGlobal.
ENVOLUPANT *NouBlocEnvolupants(uint64_t n)
{
    HGLOBAL h = GlobalAlloc(GHND, (SIZE_T)(n * sizeof(ENVOLUPANT)));
    if (h == nullptr) return nullptr;
    return static_cast<ENVOLUPANT *>(GlobalLock(h));
}

// The array ends at exactly `necessitat` entries when it had fewer; its content is rebuilt by
// the caller, so growing needs no copy. false after message 256 (the array is then gone).
bool AsseguraCapacitat(ENVOLUPANT **nivell, uint32_t *capacitat, uint64_t necessitat)
{
    // A larger array is kept as it is, so entries beyond the present need may hold values of an
    // earlier build. A need of 0 is met even by a null array.
    if (necessitat <= *capacitat && (*nivell != nullptr || necessitat == 0)) return true;
    // The old array goes before the new one is asked for, so both never occupy memory together;
    // pointer and capacity are cleared at once so that a failure leaves a record that can be
    // released.
    if (*nivell != nullptr) AlliberaGlobal(*nivell);
    *nivell = nullptr;
    *capacitat = 0;
    // The capacity field has 32 bits, so a larger need is refused before any allocation.
    if (necessitat > UINT32_MAX || (*nivell = NouBlocEnvolupants(necessitat)) == nullptr)
    {
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes, (uint64_t)(necessitat * sizeof(ENVOLUPANT)));
        return false;
    }
    *capacitat = (uint32_t)necessitat;
    return true;
}

// Fills the entries of one part of c vertices. With c = 45 there are 2 full blocks: entry 0 covers
// vertices 0 to 20, entry 1 covers 20 to 40, and entry 2 the remaining 40 to 44. With c = 40 the
// second block is the last and stops at vertex 39. A part without vertices writes nothing.
void OmplePart(const double *vertexs, uint32_t c, ENVOLUPANT *n1, ENVOLUPANT *n2, ENVOLUPANT *n3)
{
    const uint32_t e1 = EntradesNivell1(c), e2 = EntradesNivell2(c), e3 = EntradesNivell3(c);
    const uint32_t plens = c / SEGMENTS_BLOC_NIVELL1;
    for (uint32_t j = 0; j < plens; j++)
    {
        // 21 vertices, so that the block's last segment is inside it; 20 at the very end.
        uint64_t n = (j + 1 == plens && c % SEGMENTS_BLOC_NIVELL1 == 0) ? SEGMENTS_BLOC_NIVELL1
                                                                         : SEGMENTS_BLOC_NIVELL1 + 1;
        kxgeo::EnvolupantVertexs(kxgeo::Vertex(vertexs, (uint64_t)j * SEGMENTS_BLOC_NIVELL1), n, &n1[j]);
    }
    if (c % SEGMENTS_BLOC_NIVELL1 != 0)
        kxgeo::EnvolupantVertexs(kxgeo::Vertex(vertexs, (uint64_t)plens * SEGMENTS_BLOC_NIVELL1),
                                 c % SEGMENTS_BLOC_NIVELL1, &n1[plens]);
    // The unions below only widen, and a reused array holds old envelopes, so each entry is
    // emptied first.
    for (uint32_t m = 0; m < e2; m++)
        InicialitzaEnvolupantBuit(&n2[m]);
    // Twenty entries of 20 segments make one of 400, and twenty of those one of 8000, hence k / 20
    // at both levels.
    for (uint32_t k = 0; k < e1; k++)
        kxgeo::AmpliaAmbEnvolupant(&n2[k / 20], &n1[k]);
    for (uint32_t m = 0; m < e3; m++)
        InicialitzaEnvolupantBuit(&n3[m]);
    for (uint32_t k = 0; k < e2; k++)
        kxgeo::AmpliaAmbEnvolupant(&n3[k / 20], &n2[k]);
}
} // namespace

bool EnvolupantsMultinivellCobreixen(const ENVOLUPANTS_MULTINIVELL *env, const uint32_t *n_vertexs_part,
                                     uint32_t n_parts)
{
    // Compares pointers and capacities only; it cannot tell whether the contents were built from
    // these vertices.
    if (env == nullptr || n_vertexs_part == nullptr) return false;
    NECESSITATS n = Necessitats(n_vertexs_part, n_parts);
    return (n.n1 == 0 || (env->nivell1 != nullptr && n.n1 <= env->capacitat1)) &&
           (n.n2 == 0 || (env->nivell2 != nullptr && n.n2 <= env->capacitat2)) &&
           (n.n3 == 0 || (env->nivell3 != nullptr && n.n3 <= env->capacitat3));
}

ENVOLUPANTS_MULTINIVELL *CreaEnvolupantsMultinivell(ENVOLUPANTS_MULTINIVELL *env, const double *vertexs,
                                                    const uint32_t *n_vertexs_part, uint32_t n_parts)
{
    if (env == nullptr) return nullptr;
    if (n_parts == 0 || n_vertexs_part == nullptr) return env;
    if (vertexs == nullptr)
    {
        // Nothing to cover: no block can meet anything.
        InicialitzaEnvolupantBuit(&env->total);
        return env;
    }

    NECESSITATS n = Necessitats(n_vertexs_part, n_parts);
    // Stops at the first level that fails; the levels already secured stay in the record for
    // AlliberaEnvolupantsMultinivell.
    if (!AsseguraCapacitat(&env->nivell1, &env->capacitat1, n.n1) ||
        !AsseguraCapacitat(&env->nivell2, &env->capacitat2, n.n2) ||
        !AsseguraCapacitat(&env->nivell3, &env->capacitat3, n.n3))
        return nullptr;

    // v counts vertices and i1 to i3 count entries; all four advance together so that each part
    // begins where the last one ended.
    uint64_t v = 0, i1 = 0, i2 = 0, i3 = 0;
    for (uint32_t p = 0; p < n_parts; p++)
    {
        const uint32_t c = n_vertexs_part[p];
        OmplePart(kxgeo::Vertex(vertexs, v), c, env->nivell1 + i1, env->nivell2 + i2, env->nivell3 + i3);
        v += c;
        i1 += EntradesNivell1(c);
        i2 += EntradesNivell2(c);
        i3 += EntradesNivell3(c);
    }
    // Level 3 covers every vertex, so joining it is enough; when all parts are empty the total
    // stays empty.
    InicialitzaEnvolupantBuit(&env->total);
    for (uint64_t k = 0; k < n.n3; k++)
        kxgeo::AmpliaAmbEnvolupant(&env->total, &env->nivell3[k]);
    return env;
}

void AlliberaEnvolupantsMultinivell(ENVOLUPANTS_MULTINIVELL *env)
{
    if (env == nullptr) return;
    if (env->nivell1 != nullptr) AlliberaGlobal(env->nivell1);
    if (env->nivell2 != nullptr) AlliberaGlobal(env->nivell2);
    if (env->nivell3 != nullptr) AlliberaGlobal(env->nivell3);
    // Clearing pointers and capacities lets the record be built again, and a second release finds
    // nothing to free.
    memset(env, 0, sizeof(*env));
}

int CreaEnvolupantsMultinivellLinies(ENVOLUPANTS_MULTINIVELL **envolupants, const double *vertexs,
                                     const uint32_t *n_vertexs_linia, uint32_t n_linies)
{
    if (envolupants == nullptr) return 1;
    *envolupants = nullptr;
    if (n_linies == 0) return 0;
    if (n_vertexs_linia == nullptr) return 1;

    const uint64_t bytes = (uint64_t)n_linies * sizeof(ENVOLUPANTS_MULTINIVELL);
    // The zeroed memory from GHND is what makes each record valid for its first build.
    HGLOBAL h = GlobalAlloc(GHND, (SIZE_T)bytes);
    ENVOLUPANTS_MULTINIVELL *registres = h ? static_cast<ENVOLUPANTS_MULTINIVELL *>(GlobalLock(h)) : nullptr;
    if (registres == nullptr)
    {
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes, bytes);
        return 1;
    }
    uint64_t v = 0;
    for (uint32_t k = 0; k < n_linies; k++)
    {
        // Without vertices the null is passed on, and each line gets an empty total and no levels.
        if (CreaEnvolupantsMultinivell(&registres[k], vertexs ? kxgeo::Vertex(vertexs, v) : nullptr,
                                       &n_vertexs_linia[k], 1) == nullptr)
        {
            // The whole array can be released although later lines were not built, because their
            // records are still zero and hold no arrays.
            AlliberaEnvolupantsMultinivellLinies(registres, n_linies);
            return 1;
        }
        v += n_vertexs_linia[k];
    }
    *envolupants = registres;
    return 0;
}

void AlliberaEnvolupantsMultinivellLinies(ENVOLUPANTS_MULTINIVELL *envolupants, uint32_t n_linies)
{
    // n_linies must be the count the array was created with, since the array does not store it.
    if (envolupants == nullptr) return;
    for (uint32_t k = 0; k < n_linies; k++)
        AlliberaEnvolupantsMultinivell(&envolupants[k]);
    AlliberaGlobal(envolupants);
}
