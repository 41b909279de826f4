#include "topogen/extract_nodes.h"

#include "vector/topology_records.h"
#include "vector/vector_header.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Little-endian fields of a byte block.
uint32_t U32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t U16(const unsigned char *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

double F64(const unsigned char *p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--)
        v = v << 8 | p[i];
    double d;
    memcpy(&d, &v, sizeof d);
    return d;
}

bool LlegeixA(FILE *f, uint64_t offset, void *desti, size_t mida)
{
    return offset <= INT64_MAX && fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 &&
           fread(desti, 1, mida, f) == mida;
}

bool LlegeixVertex(FILE *f, uint64_t offset, PUNT_2D *p)
{
    unsigned char b[MIDA_VERTEX];
    if (!LlegeixA(f, offset, b, sizeof b))
        return false;
    p->x = F64(b);
    p->y = F64(b + 8);
    return true;
}

// The fields of an arc record that say where its vertices are and which nodes it joins.
struct ARC_LLEGIT
{
    uint32_t n_vertexs, offset_vertexs, node_ini, node_fi;
};

bool LlegeixArc(FILE *f, uint32_t arc, ARC_LLEGIT *a)
{
    unsigned char b[MIDA_REGISTRE_ARC];
    if (!LlegeixA(f, MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * arc, b, sizeof b))
        return false;
    a->n_vertexs = U32(b + 32);
    a->offset_vertexs = U32(b + 36);
    a->node_ini = U32(b + 40);
    a->node_fi = U32(b + 44);
    return a->n_vertexs > 0;
}

// Length of a DBF header as its structure counts it, or 0 when it cannot be read.
uint32_t LongitudCapcaleraDBF(const unsigned char *cap)
{
    uint32_t longitud = U16(cap + 8);
    if (cap[0] == 0x90)
        return longitud | uint32_t(U16(cap + 30)) << 16;
    return longitud == 0 ? 0 : (longitud - 1) / 32 * 32 + 1;
}
} // namespace

int ComparaPuntsXY(const void *a, const void *b)
{
    const EXTREM_ARC_PUNT *p = static_cast<const EXTREM_ARC_PUNT *>(a);
    const EXTREM_ARC_PUNT *q = static_cast<const EXTREM_ARC_PUNT *>(b);
    if (p->x != q->x)
        return p->x < q->x ? -1 : 1;
    if (p->y != q->y)
        return p->y < q->y ? -1 : 1;
    return 0;
}

EXTREM_ARC_PUNT *LlegeixExtremsArcs(FILE *f_arc, uint32_t *n)
{
    *n = 0;
    CAPCALERA_VECTOR cap;
    if (fseek(f_arc, 0, SEEK_SET) != 0 || LlegeixCapcaleraVectorV11(f_arc, ".arc", &cap) != 0)
        return nullptr;
    // Every arc needs its 56-byte record: a count the file cannot hold is refused before allocating.
    if (fseeko(f_arc, 0, SEEK_END) != 0)
        return nullptr;
    off_t mida = ftello(f_arc);
    if (mida < 0 || uint64_t(cap.n_elements) * MIDA_REGISTRE_ARC > uint64_t(mida))
        return nullptr;
    EXTREM_ARC_PUNT *extrems =
        static_cast<EXTREM_ARC_PUNT *>(malloc(sizeof(EXTREM_ARC_PUNT) * (2 * size_t(cap.n_elements) + 1)));
    if (!extrems)
        return nullptr;
    for (uint32_t i = 0; i < cap.n_elements; i++)
    {
        ARC_LLEGIT a;
        PUNT_2D p0, p1;
        if (!LlegeixArc(f_arc, i, &a) || !LlegeixVertex(f_arc, a.offset_vertexs, &p0) ||
            !LlegeixVertex(f_arc, a.offset_vertexs + uint64_t(MIDA_VERTEX) * (a.n_vertexs - 1), &p1))
        {
            free(extrems);
            return nullptr;
        }
        extrems[2 * i] = {p0.x, p0.y, a.node_ini};
        extrems[2 * i + 1] = {p1.x, p1.y, a.node_fi};
    }
    *n = 2 * cap.n_elements;
    qsort(extrems, *n, sizeof(EXTREM_ARC_PUNT), ComparaPuntsXY);
    return extrems;
}

uint32_t CercaNodeDePunt(const PUNT_2D *punt, const EXTREM_ARC_PUNT *extrems, uint32_t n)
{
    if (!extrems || n == 0)
        return 0xFFFFFFFFu;
    EXTREM_ARC_PUNT clau = {punt->x, punt->y, 0};
    const void *trobat = bsearch(&clau, extrems, n, sizeof(EXTREM_ARC_PUNT), ComparaPuntsXY);
    return trobat ? static_cast<const EXTREM_ARC_PUNT *>(trobat)->node : 0xFFFFFFFFu;
}

PUNT_2D *DonaCoordenadesNodeNou(PUNT_2D *punt, uint32_t node, FILE *f_nod, FILE *f_arc)
{
    unsigned char b[MIDA_REGISTRE_NODE], c[4];
    if (!LlegeixA(f_nod, MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * node, b, sizeof b) ||
        U16(b) == 0 || !LlegeixA(f_nod, U32(b + 4), c, sizeof c))
        return nullptr;
    ARC_LLEGIT a;
    if (!LlegeixArc(f_arc, U32(c), &a))
        return nullptr;
    uint64_t offset;
    if (a.node_ini == node)
        offset = a.offset_vertexs;
    else if (a.node_fi == node)
        offset = a.offset_vertexs + uint64_t(MIDA_VERTEX) * (a.n_vertexs - 1);
    else
        return nullptr;
    return LlegeixVertex(f_arc, offset, punt) ? punt : nullptr;
}

int SonIgualsEstructuresDBF(FILE *a, FILE *b)
{
    unsigned char ca[32], cb[32];
    if (!LlegeixA(a, 0, ca, sizeof ca) || !LlegeixA(b, 0, cb, sizeof cb))
        return 0;
    if (ca[0] != cb[0] || U16(ca + 8) != U16(cb + 8))
        return 0;
    if (ca[0] == 0x90 && U16(ca + 30) != U16(cb + 30))
        return 0;
    uint32_t longitud = LongitudCapcaleraDBF(ca);
    if (longitud < 33)
        return 0;
    size_t mida = size_t((longitud - 33) / 32) * 32;
    std::vector<unsigned char> da(mida), db(mida);
    if (mida > 0 && (!LlegeixA(a, 32, da.data(), mida) || !LlegeixA(b, 32, db.data(), mida)))
        return 0;
    return da == db ? 1 : 0;
}

uint32_t LlegeixNombreRegistresDBF(FILE *f)
{
    unsigned char b[4];
    return LlegeixA(f, 4, b, sizeof b) ? U32(b) : 0xFFFFFFFFu;
}
