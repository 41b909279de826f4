#include "topogen/boundary_rings.h"

#include "topogen/selection_records.h"
#include "vector/vector_header.h"

#include <cmath>

namespace
{
const double DOS_PI = 6.283185307179586;

bool Llegeix(FILE *f, uint64_t offset, void *desti, size_t mida)
{
    return f && fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && fread(desti, 1, mida, f) == mida;
}

bool LlegeixArc(FILE *f, uint32_t arc, REGISTRE_ARC *r)
{
    return Llegeix(f, MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * arc, r, MIDA_REGISTRE_ARC);
}
} // namespace

bool EsSlotLliure(const ENTRADA_ARC_POLIGON_MEMORIA *slot)
{
    return slot->poligon == ESLOT_LLIURE || slot->poligon == 0xFFFFFFFFu;
}

uint32_t CercaArcInicialAnell(FILE *f_arc, uint8_t *invers, const ENTRADA_ARC_POLIGON_MEMORIA *slots,
                              uint32_t n_arcs)
{
    uint32_t millor = 0xFFFFFFFFu;
    double max_y = -2.9e301;
    *invers = 0;
    for (uint32_t j = 0; j < n_arcs; j++)
    {
        bool lliure0 = EsSlotLliure(&slots[2 * size_t(j)]), lliure1 = EsSlotLliure(&slots[2 * size_t(j) + 1]);
        if (lliure0 == lliure1)
            continue;
        const ENTRADA_ARC_POLIGON_MEMORIA &usat = slots[2 * size_t(j) + (lliure0 ? 1 : 0)];
        REGISTRE_ARC r;
        if (!LlegeixArc(f_arc, j, &r))
            return 0xFFFFFFFFu;
        if (r.envolupant.MaxY > max_y)
        {
            max_y = r.envolupant.MaxY;
            millor = j;
            *invers = (usat.indicadors & ARC_INVERTIT) ? 0 : 1;
        }
    }
    return millor;
}

double DonaAngleArcANode(bool des_de_inici, uint32_t arc, const CONTEXT_SELECCIO *ctx)
{
    REGISTRE_ARC r;
    if (!LlegeixArc(ctx->f_arcs, arc, &r) || r.n_vertexs < 2)
        return 0;
    PUNT_2D v[2];
    uint64_t offset = r.offset_vertexs + (des_de_inici ? 0 : uint64_t(MIDA_VERTEX) * (r.n_vertexs - 2));
    if (!Llegeix(ctx->f_arcs, offset, v, sizeof v))
        return 0;
    double dx = des_de_inici ? v[1].x - v[0].x : v[0].x - v[1].x;
    double dy = des_de_inici ? v[1].y - v[0].y : v[0].y - v[1].y;
    if (dx == 0 && dy == 0)
        return 0;
    double a = atan2(dy, dx);
    return a < 0 ? a + DOS_PI : a;
}
