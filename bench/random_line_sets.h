// Random sets of segments for the checks of node placement (bench/node_precision and
// tools/node_placement): made from a seed, loaded into a line store as a run loads them, the
// modes they are converted in, and the distance of a point to a segment.
#pragma once

#include "topo/line_store.h"
#include "topo/lines_to_arcs_run.h"
#include "topo/sweep_state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace kxlinies_atzar
{
using LINIES = std::vector<std::vector<PUNT_2D>>;

// The three intersection modes a set is converted in, with the names the reports give them.
struct MODE_LINIES
{
    OPCIONS_LINIES opcio;
    const char *nom;
};
inline constexpr MODE_LINIES MODES[] = {{OPCIO_LINIES_ESCOMBRAT, "sweep"},
                                        {OPCIO_LINIES_AUTOMATIC, "automatic"},
                                        {OPCIO_LINIES_PARELLES, "pairwise"}};

inline LINIES Aleatories(uint32_t llavor, uint32_t n, uint32_t costat)
{
    std::mt19937 g(llavor);
    const auto c = [&] { return static_cast<double>(g() % (costat + 1)) / 1000.0; };
    LINIES linies;
    for (uint32_t i = 0; i < n; i++)
    {
        const PUNT_2D a{c(), c()}, b{c(), c()};
        linies.push_back({a, b});
    }
    return linies;
}

inline bool Omple(MAGATZEM_LINIES *m, const LINIES &linies, OPCIONS_LINIES opcions, float precisio,
                  CAPA_ENTRADA_LINIES *capa)
{
    *m = MAGATZEM_LINIES{};
    m->opcions = opcions;
    m->tolerancies.precisio = m->tolerancies.pseudogen = precisio;
    m->mode_longitud_ellipsoidal = SENSE_LONGITUD_ELLIPSOIDAL;
    if (IniciaReservaEnvolupants(&m->reserva, N_RESERVA_ENVOLUPANTS)) return false;
    for (uint32_t k = 0; k < linies.size(); k++)
    {
        const uint32_t i = m->n_linies;
        const ORIGEN_LINIA o{k, capa};
        if (InsereixLiniaMagatzem(m, i)) return false;
        m->linies[i].num_carrega = i;
        m->linies[i].vertexs = m->n_vertexs;
        m->linies[i].origens = m->n_origens;
        if (!AfegeixVertexsMagatzem(m, static_cast<uint32_t>(linies[k].size()), linies[k].data()) ||
            !AfegeixOrigensMagatzem(m, 1, &o))
            return false;
        m->linies[i].n_vertexs = static_cast<uint32_t>(linies[k].size());
        m->linies[i].n_origens = 1;
        if (CalculaEnvolupantsLinia(m, &m->linies[i])) return false;
    }
    return true;
}

inline double Distancia(const PUNT_2D &p, const PUNT_2D &a, const PUNT_2D &b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}
} // namespace kxlinies_atzar
