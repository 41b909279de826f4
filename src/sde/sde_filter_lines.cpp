/*
 * Builds a polygon filter from the lines of a vector file. The lines are loaded into a store,
 * their vertices are counted to size the two output blocks, and the points are then copied while
 * the envelope grows around them. The store lives only during the call, whereas the blocks pass to
 * the caller.
 */
#include "sde/sde_filter_shapes.h"

#include "general/message_boxes.h"
#include "messages/general.h"
#include "refsys/envelope.h"
#include "sde/sde_library.h"
#include "topo/line_loading.h"
#include "topo/line_store.h"

#include <cstdlib>

int FormaSDEDeVec(const char *cami, SE_SHAPE forma, int32_t *n_punts, int32_t *n_parts, int32_t **offsets,
                  SE_POINT **punts)
{
    if (!cami || !forma || !n_punts || !n_parts || !offsets || !punts) return 0;
    *n_punts = *n_parts = 0;
    *offsets = nullptr;
    *punts = nullptr;
    if (CarregaDLLSDE() != 0) return 0;
    MAGATZEM_LINIES m{};
    // Frees the store on each return below, including those after a half-finished load.
    struct Allibera
    {
        MAGATZEM_LINIES *m;
        ~Allibera() { AlliberaMagatzemLinies(m); }
    } allibera{&m};
    m.capes = static_cast<CAPA_ENTRADA_LINIES *>(calloc(1, sizeof(CAPA_ENTRADA_LINIES)));
    if (!m.capes)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 0;
    }
    m.n_capes = 1;
    m.capes[0].camp_alcada = SENSE_CAMP_ALCADA;
    if (ObreCapaEntradaLinies(&m.capes[0], cami, 1) != 0) return 0;
    m.capes[0].geometria = GEOMETRIA_LINIES;
    if (CarregaCapesEntradaLinies(&m, CARREGA_NOMES_GEOMETRIA) != 0) return 0;
    // Summed in 64 bits so that the limit check sees the true total and not a wrapped one.
    uint64_t total = 0;
    for (uint32_t i = 0; i < m.n_linies; i++)
        total += m.linies[i].n_vertexs;
    if (m.n_linies == 0 || m.n_linies > INT32_MAX || total > INT32_MAX) return 0;
    if (!(*offsets = NouBlocOffsetsSDE(m.n_linies)) || !(*punts = NouBlocPuntsSDE(total))) return 0;
    ENVOLUPANT env;
    InicialitzaEnvolupantBuit(&env);
    uint64_t n = 0;
    // Lines of 4 and 5 vertices give offsets 0 and 4, with 2 parts and 9 points.
    for (uint32_t i = 0; i < m.n_linies; i++)
    {
        (*offsets)[i] = static_cast<int32_t>(n);
        const PUNT_2D *v = DonaVertexsLinia(&m, &m.linies[i]);
        for (uint32_t k = 0; v && k < m.linies[i].n_vertexs; k++, n++)
        {
            (*punts)[n] = {v[k].x, v[k].y};
            AmpliaEnvolupantAmbVertex(&v[k], &env);
        }
    }
    *n_parts = static_cast<int32_t>(m.n_linies);
    *n_punts = static_cast<int32_t>(n);
    return GeneraPoligonFiltreSDE(*n_punts, *n_parts, *offsets, *punts, env, forma);
}
