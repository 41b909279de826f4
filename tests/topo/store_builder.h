// Line stores built by hand for the tests of the store and of line editing, and a check of every
// line's envelopes against a computation from its vertices alone.
#pragma once

#include "topo/line_store.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// Points and envelopes compared and printed by the tests (the types are the library's own).
inline bool operator==(const PUNT_2D &a, const PUNT_2D &b)
{
    return a.x == b.x && a.y == b.y;
}
inline bool operator==(const ENVOLUPANT &a, const ENVOLUPANT &b)
{
    return a.MinX == b.MinX && a.MaxX == b.MaxX && a.MinY == b.MinY && a.MaxY == b.MaxY;
}
inline std::ostream &operator<<(std::ostream &o, const PUNT_2D &p)
{
    return o << "(" << p.x << ", " << p.y << ")";
}

namespace kxtopo_prova
{
// A store as the loader prepares it, for an arc run without ellipsoidal lengths.
struct MAGATZEM_PROVA
{
    MAGATZEM_LINIES m{};
    explicit MAGATZEM_PROVA(OPCIONS_LINIES opcions = OPCIO_LINIES_ARCS, float precisio = 1e-5f)
    {
        m.opcions = opcions;
        m.tolerancies.precisio = precisio;
        m.mode_longitud_ellipsoidal = SENSE_LONGITUD_ELLIPSOIDAL;
        m.linies = static_cast<LINIA_MAGATZEM *>(calloc(CAPACITAT_INICIAL_LINIES, sizeof(LINIA_MAGATZEM)));
        m.capacitat_linies = CAPACITAT_INICIAL_LINIES;
        m.vertexs = static_cast<PUNT_2D *>(malloc(CAPACITAT_INICIAL_VERTEXS * sizeof(PUNT_2D)));
        m.capacitat_vertexs = CAPACITAT_INICIAL_VERTEXS;
        m.origens = static_cast<ORIGEN_LINIA *>(malloc(CAPACITAT_INICIAL_ORIGENS * sizeof(ORIGEN_LINIA)));
        m.capacitat_origens = CAPACITAT_INICIAL_ORIGENS;
        EXPECT_EQ(0u, IniciaReservaEnvolupants(&m.reserva, N_RESERVA_ENVOLUPANTS));
    }
    ~MAGATZEM_PROVA() { AlliberaMagatzemLinies(&m); }
    MAGATZEM_LINIES *operator->() { return &m; }
    MAGATZEM_LINIES *get() { return &m; }

    // A new line at the end with its vertices, k heights per vertex and its origins.
    uint32_t Linia(const std::vector<PUNT_2D> &v, const std::vector<double> &z = {}, uint32_t k = 0,
                   const std::vector<ORIGEN_LINIA> &origens = {})
    {
        uint32_t i = m.n_linies;
        EXPECT_EQ(0u, InsereixLiniaMagatzem(&m, i));
        m.linies[i].num_carrega = i;
        if (!v.empty())
        {
            m.linies[i].vertexs = m.n_vertexs;
            EXPECT_NE(nullptr, AfegeixVertexsMagatzem(&m, static_cast<uint32_t>(v.size()), v.data()));
            m.linies[i].n_vertexs = static_cast<uint32_t>(v.size());
        }
        if (k)
        {
            m.linies[i].alcades = m.n_alcades;
            EXPECT_NE(nullptr, AfegeixAlcadesMagatzem(&m, static_cast<uint32_t>(z.size()), z.data()));
            m.linies[i].alcades_per_vertex = k;
        }
        if (!origens.empty())
        {
            m.linies[i].origens = m.n_origens;
            EXPECT_NE(nullptr,
                      AfegeixOrigensMagatzem(&m, static_cast<uint32_t>(origens.size()), origens.data()));
            m.linies[i].n_origens = static_cast<uint32_t>(origens.size());
        }
        if (!v.empty())
        {
            EXPECT_EQ(0u, CalculaEnvolupantsLinia(&m, &m.linies[i]));
        }
        return i;
    }

    std::vector<PUNT_2D> Vertexs(uint32_t i) const
    {
        const LINIA_MAGATZEM *l = &m.linies[i];
        const PUNT_2D *v = DonaVertexsLinia(&m, l);
        return v ? std::vector<PUNT_2D>(v, v + l->n_vertexs) : std::vector<PUNT_2D>();
    }
    std::vector<double> Alcades(uint32_t i) const
    {
        const LINIA_MAGATZEM *l = &m.linies[i];
        const double *z = DonaAlcadesLinia(&m, l);
        return z ? std::vector<double>(z, z + NombreAlcadesLinia(l)) : std::vector<double>();
    }
};

// The envelope of vertices [a, b] of a line.
inline ENVOLUPANT EnvolupantTram(const std::vector<PUNT_2D> &v, size_t a, size_t b)
{
    ENVOLUPANT e{v[a].x, v[a].x, v[a].y, v[a].y};
    for (size_t i = a + 1; i <= b && i < v.size(); i++)
    {
        e.MinX = std::min(e.MinX, v[i].x);
        e.MaxX = std::max(e.MaxX, v[i].x);
        e.MinY = std::min(e.MinY, v[i].y);
        e.MaxY = std::max(e.MaxY, v[i].y);
    }
    return e;
}

// Every line's whole envelope and level envelopes equal those computed from its vertices alone, and
// the pools hold exactly the lines' entries.
inline void ComprovaEnvolupantsDesDeZero(MAGATZEM_PROVA &p)
{
    EXPECT_EQ(0u, ComprovaReservaEnvolupants(p.get()));
    for (uint32_t i = 0; i < p->n_linies; i++)
    {
        std::vector<PUNT_2D> v = p.Vertexs(i);
        if (v.empty()) continue;
        const LINIA_MAGATZEM *l = &p->linies[i];
        EXPECT_TRUE(EnvolupantTram(v, 0, v.size() - 1) == l->envolupant) << "line " << i;
        uint64_t bloc = SEGMENTS_NIVELL_ENVOLUPANT;
        for (int k = 0; k < NIVELLS_ENVOLUPANTS; k++, bloc *= SEGMENTS_NIVELL_ENVOLUPANT)
        {
            uint32_t c = l->n_nivells[k];
            uint64_t s = v.size() - 1;
            EXPECT_EQ((s + bloc - 1) / bloc, c) << "line " << i << " level " << k;
            for (uint32_t j = 0; c >= 2 && j < c; j++)
                EXPECT_TRUE(EnvolupantTram(v, j * bloc, (j + 1) * bloc) ==
                            *DonaEnvolupantNivell(p.get(), l, k, j))
                    << "line " << i << " level " << k << " entry " << j;
            if (c < 2)
            {
                EXPECT_EQ(&l->envolupant, DonaEnvolupantNivell(p.get(), l, k, 0));
            }
        }
    }
}
} // namespace kxtopo_prova
