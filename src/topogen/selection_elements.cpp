/*
 * Decides whether an element already in a layer equals a new one, by point, arc or polygon.
 * SonIgualsElementsSeleccio picks the comparison from the type text and tests the figures held in
 * the records first; only when those agree are vertices or arc lists read from the two files.
 */
#include "topogen/selection_elements.h"

#include "vector/tolerance_geometry.h"

#include <cstring>
#include <vector>

namespace
{
const double TOLERANCIA = 1e-5;
// The square of TOLERANCIA, for comparing squared distances without taking a root.
const double TOLERANCIA2 = 1e-10;

// Limits included, unlike the strict test below; a NaN difference fails both.
bool DinsTol(double d)
{
    return -TOLERANCIA <= d && d <= TOLERANCIA;
}

bool EstrictamentDinsTol(double d)
{
    return -TOLERANCIA < d && d < TOLERANCIA;
}

bool EnvolupantsIguals(const ENVOLUPANT &a, const ENVOLUPANT &b)
{
    return EstrictamentDinsTol(a.MinX - b.MinX) && EstrictamentDinsTol(a.MinY - b.MinY) &&
           EstrictamentDinsTol(a.MaxX - b.MaxX) && EstrictamentDinsTol(a.MaxY - b.MaxY);
}

bool PuntsIguals(double x1, double y1, double x2, double y2)
{
    const double a[2] = {x1, y1}, b[2] = {x2, y2};
    return EsDistancia2MenorTol2(a, b, &TOLERANCIA2) != 0;
}

bool Llegeix(FILE *f, uint64_t offset, void *desti, size_t mida)
{
    return f && fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && fread(desti, 1, mida, f) == mida;
}

// Vertex lists compared in blocks, so that a long arc needs no buffer of its size.
bool VertexsIguals(const REGISTRE_ARC &a, const REGISTRE_ARC &b, FILE *fa, FILE *fb)
{
    const uint32_t BLOC = 1024;
    std::vector<PUNT_2D> va(BLOC), vb(BLOC);
    for (uint32_t fet = 0; fet < a.n_vertexs;)
    {
        // The last block takes what is left: 2500 vertices are read as 1024, 1024 and 452.
        uint32_t n = a.n_vertexs - fet < BLOC ? a.n_vertexs - fet : BLOC;
        if (!Llegeix(fa, a.offset_vertexs + uint64_t(MIDA_VERTEX) * fet, va.data(), MIDA_VERTEX * size_t(n)) ||
            !Llegeix(fb, b.offset_vertexs + uint64_t(MIDA_VERTEX) * fet, vb.data(), MIDA_VERTEX * size_t(n)))
            return false;
        // Vertices are matched by position, so the same line stored in the opposite direction does
        // not count as equal.
        for (uint32_t i = 0; i < n; i++)
            if (!PuntsIguals(va[i].x, va[i].y, vb[i].x, vb[i].y))
                return false;
        fet += n;
    }
    return true;
}

// Both buffers are sized from a.n_arcs, so the caller must have found the two counts equal. Two
// empty lists are equal without touching the files.
bool LlistesArcsIguals(const REGISTRE_POLIGON &a, const REGISTRE_POLIGON &b, FILE *fa, FILE *fb)
{
    size_t mida = size_t(a.n_arcs) * MIDA_ENTRADA_LLISTA_ARCS;
    std::vector<unsigned char> la(mida), lb(mida);
    return mida == 0 || (Llegeix(fa, a.offset_arcs, la.data(), mida) && Llegeix(fb, b.offset_arcs, lb.data(), mida) &&
                         la == lb);
}
} // namespace

int SonIgualsElementsSeleccio(const void *existent, const void *nou, FILE *f_existent, FILE *f_nou,
                              const char *tipus)
{
    if (!tipus)
        return 0;
    if (strcmp(tipus, ".pnt") == 0)
    {
        const PUNT_SELECCIO *e = static_cast<const PUNT_SELECCIO *>(existent);
        const PUNT_2D *n = static_cast<const PUNT_2D *>(nou);
        return PuntsIguals(e->x, e->y, n->x, n->y) ? 1 : 0;
    }
    if (strcmp(tipus, ".arc") == 0)
    {
        const REGISTRE_ARC &a = static_cast<const ARC_SELECCIO *>(existent)->arc;
        const REGISTRE_ARC &b = *static_cast<const REGISTRE_ARC *>(nou);
        // The order matters: the equal vertex count is what lets VertexsIguals loop on the first
        // arc's count alone, and the cheap tests spare most reads for arcs that differ.
        return a.n_vertexs == b.n_vertexs && DinsTol(a.longitud - b.longitud) &&
                       EnvolupantsIguals(a.envolupant, b.envolupant) && VertexsIguals(a, b, f_existent, f_nou)
                   ? 1
                   : 0;
    }
    if (strcmp(tipus, ".pol") == 0)
    {
        const REGISTRE_POLIGON &a = static_cast<const POLIGON_SELECCIO *>(existent)->poligon;
        const REGISTRE_POLIGON &b = *static_cast<const REGISTRE_POLIGON *>(nou);
        return a.n_arcs == b.n_arcs && a.n_parts == b.n_parts && a.n_anells_exteriors == b.n_anells_exteriors &&
                       DinsTol(a.perimetre - b.perimetre) && DinsTol(a.area - b.area) &&
                       EnvolupantsIguals(a.envolupant, b.envolupant) && LlistesArcsIguals(a, b, f_existent, f_nou)
                   ? 1
                   : 0;
    }
    // A type other than the three above matches nothing.
    return 0;
}
