// Ground of the sweep tests: a two-line store (line 0 dominant) and an empty point tree in the
// sweep's state, with helpers that add points and segments.
#pragma once

#include "helpers/topo_fixture.h"

#include "topo/sweep_state.h"

#include <cstdlib>

namespace kxtopo_prova
{
inline void AlliberaExtrems(ARBRE_RB *t)
{
    for (uint32_t i = 0; i < t->usats; i++)
        free(reinterpret_cast<PUNT_ESCOMBRAT *>(t->elements + i * sizeof(PUNT_ESCOMBRAT))->extrems);
}

class EscombratTest : public TopoTest
{
  protected:
    MAGATZEM_LINIES magatzem{};
    LINIA_MAGATZEM linies[2]{};

    void SetUp() override
    {
        TopoTest::SetUp();
        ReiniciaEstatEscombrat();
        FixaTolerancies(0.01, 0.01);
        linies[0].num_carrega = 0;
        linies[1].num_carrega = 1;
        magatzem.linies = linies;
        magatzem.n_linies = 2;
        Nou();
    }
    void TearDown() override
    {
        Buida();
        ReiniciaEstatEscombrat();
        TopoTest::TearDown();
    }
    void Nou()
    {
        Buida();
        ESTAT_ESCOMBRAT &e = DonaEstatEscombrat();
        e.magatzem = &magatzem;
        e.arbre_punts = CreaArbreRB(4, 4, 0, sizeof(PUNT_ESCOMBRAT));
        e.punt_actual = NIL_RB;
        e.punt_escombrat = {-100, 0};
    }
    void Buida()
    {
        ESTAT_ESCOMBRAT &e = DonaEstatEscombrat();
        if (e.arbre_punts)
        {
            DestrueixArbreRB(e.arbre_punts, AlliberaExtrems);
            AlliberaCapcaleraArbreRB(e.arbre_punts);
            e.arbre_punts = nullptr;
        }
    }
    // The slot of the point at (x, y), inserted when new.
    uint32_t Punt(double x, double y, uint32_t linia = 0)
    {
        PUNT_ESCOMBRAT p{};
        p.x = x;
        p.y = y;
        p.linia = linia;
        ARBRE_RB *t = DonaEstatEscombrat().arbre_punts;
        const uint32_t n = InsereixArbreRB(t, &p, ComparaPuntsAmbAjust, nullptr, nullptr, nullptr);
        return t->llista[n].element;
    }
    // The start end of a new segment of `linia`.
    EXTREM_SEGMENT Seg(uint32_t linia, PUNT_2D a, PUNT_2D b)
    {
        const uint32_t pa = Punt(a.x, a.y, linia), pb = Punt(b.x, b.y, linia);
        EXPECT_EQ(1u, AfegeixSegmentPunts(linia, 0, 1, pa, pb, SENSE_EXTREM));
        const EXTREM_SEGMENT &e = DonaPuntEscombrat(pa)->extrems[DonaPuntEscombrat(pa)->n_extrems - 1];
        return e.tipus == EXTREM_INICI ? e : DonaPuntEscombrat(e.punt_inici)->extrems[e.extrem_inici];
    }
};
} // namespace kxtopo_prova
