#include "edit/layer_records.h"

#include "edit/edit_files.h"
#include "general/little_endian.h"

#include <vector>

using namespace kxle;

namespace
{
void PosaEnvolupant(uint8_t *b, const ENVOLUPANT &e)
{
    PosaF64(b, e.MinX);
    PosaF64(b + 8, e.MaxX);
    PosaF64(b + 16, e.MinY);
    PosaF64(b + 24, e.MaxY);
}

ENVOLUPANT TreuEnvolupant(const uint8_t *b)
{
    return {TreuF64(b), TreuF64(b + 8), TreuF64(b + 16), TreuF64(b + 24)};
}

template <typename R, typename F>
bool Escriu(FILE *f, const char *nom, uint64_t offset, const R *r, uint64_t n, size_t mida, F posa)
{
    std::vector<uint8_t> b(static_cast<size_t>(n) * mida);
    for (uint64_t i = 0; i < n; i++)
        posa(&b[i * mida], r[i]);
    return EscriuAEdicio(f, nom, offset, b.data(), b.size());
}
} // namespace

bool EscriuRegistresArcsEdicio(FILE *f, const char *nom, uint64_t offset, const REGISTRE_ARC *arcs,
                               uint32_t n)
{
    return Escriu(f, nom, offset, arcs, n, MIDA_REGISTRE_ARC,
                  [](uint8_t *b, const REGISTRE_ARC &a)
                  {
                      PosaEnvolupant(b, a.envolupant);
                      PosaU32(b + 32, a.n_vertexs);
                      PosaU32(b + 36, a.offset_vertexs);
                      PosaU32(b + 40, a.node_ini);
                      PosaU32(b + 44, a.node_fi);
                      PosaF64(b + 48, a.longitud);
                  });
}

bool EscriuRegistresNodesEdicio(FILE *f, const char *nom, uint64_t offset, const REGISTRE_NODE *nodes,
                                uint32_t n)
{
    return Escriu(f, nom, offset, nodes, n, MIDA_REGISTRE_NODE,
                  [](uint8_t *b, const REGISTRE_NODE &r)
                  {
                      PosaU16(b, r.n_arcs);
                      b[2] = r.tipus_node;
                      b[3] = r.reservat;
                      PosaU32(b + 4, r.offset_arcs);
                  });
}

bool EscriuRegistresPoligonsEdicio(FILE *f, const char *nom, uint64_t offset,
                                   const REGISTRE_POLIGON *poligons, uint32_t n)
{
    return Escriu(f, nom, offset, poligons, n, MIDA_REGISTRE_POLIGON,
                  [](uint8_t *b, const REGISTRE_POLIGON &p)
                  {
                      PosaEnvolupant(b, p.envolupant);
                      PosaU32(b + 32, p.n_arcs);
                      PosaU32(b + 36, p.n_parts);
                      PosaU32(b + 40, p.n_anells_exteriors);
                      PosaU32(b + 44, p.offset_arcs);
                      PosaF64(b + 48, p.perimetre);
                      PosaF64(b + 56, p.area);
                  });
}

bool EscriuRegistres3DEdicio(FILE *f, const char *nom, uint64_t offset, const REGISTRE_3D *r, uint32_t n)
{
    return Escriu(f, nom, offset, r, n, MIDA_REGISTRE_3D,
                  [](uint8_t *b, const REGISTRE_3D &z)
                  {
                      PosaF64(b, z.z_min);
                      PosaF64(b + 8, z.z_max);
                      PosaU32(b + 16, static_cast<uint32_t>(z.codi_nz));
                      PosaU32(b + 20, z.offset_z);
                  });
}

bool LlegeixRegistreArcEdicio(FILE *f, const char *nom, uint64_t offset, REGISTRE_ARC *a)
{
    uint8_t b[MIDA_REGISTRE_ARC];
    if (!LlegeixAEdicio(f, nom, offset, b, sizeof b)) return false;
    a->envolupant = TreuEnvolupant(b);
    a->n_vertexs = TreuU32(b + 32);
    a->offset_vertexs = TreuU32(b + 36);
    a->node_ini = TreuU32(b + 40);
    a->node_fi = TreuU32(b + 44);
    a->longitud = TreuF64(b + 48);
    return true;
}

bool LlegeixRegistre3DEdicio(FILE *f, const char *nom, uint64_t offset, REGISTRE_3D *r)
{
    uint8_t b[MIDA_REGISTRE_3D];
    if (!LlegeixAEdicio(f, nom, offset, b, sizeof b)) return false;
    r->z_min = TreuF64(b);
    r->z_max = TreuF64(b + 8);
    r->codi_nz = static_cast<int32_t>(TreuU32(b + 16));
    r->offset_z = TreuU32(b + 20);
    return true;
}

bool LlegeixDoublesEdicio(FILE *f, const char *nom, uint64_t offset, double *v, uint64_t n)
{
    std::vector<uint8_t> b(static_cast<size_t>(n) * 8);
    if (!LlegeixAEdicio(f, nom, offset, b.data(), b.size())) return false;
    for (uint64_t i = 0; i < n; i++)
        v[i] = TreuF64(&b[i * 8]);
    return true;
}

bool EscriuDoublesEdicio(FILE *f, const char *nom, uint64_t offset, const double *v, uint64_t n)
{
    return Escriu(f, nom, offset, v, n, 8, [](uint8_t *b, double d) { PosaF64(b, d); });
}

bool LlegeixU32Edicio(FILE *f, const char *nom, uint64_t offset, uint32_t *v, uint64_t n)
{
    std::vector<uint8_t> b(static_cast<size_t>(n) * 4);
    if (!LlegeixAEdicio(f, nom, offset, b.data(), b.size())) return false;
    for (uint64_t i = 0; i < n; i++)
        v[i] = TreuU32(&b[i * 4]);
    return true;
}

bool EscriuU32Edicio(FILE *f, const char *nom, uint64_t offset, const uint32_t *v, uint64_t n)
{
    return Escriu(f, nom, offset, v, n, 4, [](uint8_t *b, uint32_t x) { PosaU32(b, x); });
}

bool LlegeixEntradesEdicio(FILE *f, const char *nom, uint64_t offset, ENTRADA_LLISTA_ARCS *e, uint32_t n)
{
    std::vector<uint8_t> b(static_cast<size_t>(n) * 5);
    if (!LlegeixAEdicio(f, nom, offset, b.data(), b.size())) return false;
    for (uint32_t i = 0; i < n; i++)
    {
        e[i].indicadors = b[i * 5];
        e[i].arc = TreuU32(&b[i * 5 + 1]);
    }
    return true;
}

bool EscriuEntradesEdicio(FILE *f, const char *nom, uint64_t offset, const ENTRADA_LLISTA_ARCS *e, uint32_t n)
{
    return Escriu(f, nom, offset, e, n, 5,
                  [](uint8_t *b, const ENTRADA_LLISTA_ARCS &x)
                  {
                      b[0] = x.indicadors;
                      PosaU32(b + 1, x.arc);
                  });
}
