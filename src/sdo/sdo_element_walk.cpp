/*
 * Checks the element triplets of a geometry against its vertices, then walks them and builds one
 * arc for each simple element or subelement that suits the kind of layer asked for. The checks
 * come first because the limits of an element are computed from the offsets and then index the
 * vertex array. For polygons a last pass over the finished arcs sets their turning sense and flag
 * byte. The measuring function works from the arcs alone and relies on their ring-closing mark to
 * know where a ring ends.
 */
#include "sdo/sdo_element_walk.h"

#include "general/areas.h"
#include "sdo/sdo_vertex_runs.h"
#include "vector/plane_geometry.h"

#include <cmath>
#include <cstdlib>

namespace
{
// Owns the buffers that the vertex helpers grow through the addresses of its members; the
// destructor releases them on each early return of FesArc. A copy would free the same pointers
// twice.
struct RUN
{
    double *v = nullptr, *z = nullptr;
    uint32_t n = 0, cap = 0;
    ~RUN()
    {
        free(v);
        free(z);
    }
};

bool EsTipusCompost(int64_t t)
{
    return t == 4 || t == 5 || t == 1005 || t == 2005;
}

bool EsTipusAnell(int64_t t)
{
    return t == 3 || t == 1003 || t == 2003;
}

// The vertices [inici, fi) made by the interpretation into `arc`. Empty text: done; else why not.
std::string FesArc(const double *vertexs, const double *z, uint32_t inici, uint32_t fi, int64_t interp, bool anell,
                   bool amb_z, const char *unitats, ARC_ELEMENT_SDO *arc)
{
    const uint32_t n = fi - inici;
    const double *v = vertexs + 2 * (size_t)inici;
    const double *zz = amb_z ? z + inici : nullptr;
    RUN r;
    int err;
    switch (interp)
    {
    case 1:
        err = AfegeixVertexsSDO(v, zz, n, &r.v, &r.z, &r.n, &r.cap, amb_z);
        break;
    case 2:
        err = DensificaArcsCircularsSDO(v, zz, n, &r.v, &r.z, &r.n, &r.cap, amb_z, 0, unitats);
        break;
    case 3:
        // Subelements of a compound arrive with `anell` false, so a rectangle or a circle inside
        // one is refused as well.
        if (!anell) return "interpretation 3 outside a ring";
        err = GeneraRectangleSDO(v, zz, n, &r.v, &r.z, &r.n, &r.cap, amb_z);
        break;
    case 4:
        if (!anell || n != 3) return "a circle not given by three points";
        err = DensificaArcsCircularsSDO(v, zz, n, &r.v, &r.z, &r.n, &r.cap, amb_z, 1, unitats);
        break;
    default:
        return "interpretation " + std::to_string(interp);
    }
    if (err != 0) return "vertices that do not make the element";
    if (r.n < 2) return "an arc of fewer than two vertices";
    arc->vertexs.assign(r.v, r.v + 2 * (size_t)r.n);
    if (amb_z) arc->z.assign(r.z, r.z + r.n);
    return "";
}
} // namespace

int CaminaElementsSDO(const TRIPLET_SDO *t, uint32_t n, const double *vertexs, const double *z, uint32_t nv,
                      uint32_t d, uint8_t poligons, uint8_t amb_z, const char *unitats,
                      std::vector<ARC_ELEMENT_SDO> *arcs, std::string *error)
{
    if (arcs == nullptr) return 1;
    arcs->clear();
    auto refusa = [&](const std::string &motiu)
    {
        if (error) *error = motiu;
        arcs->clear();
        return 1;
    };
    if ((d != 2 && d != 3) || (n > 0 && t == nullptr) || (nv > 0 && vertexs == nullptr) ||
        (amb_z && nv > 0 && z == nullptr))
        return refusa("arguments");
    for (uint32_t i = 0; i < 2 * (size_t)nv; i++)
        if (!std::isfinite(vertexs[i])) return refusa("a coordinate that is not a number");
    for (uint32_t k = 0; k < n; k++)
    {
        const int64_t o = t[k].offset;
        // With d = 3 the offsets 1, 4 and 7 start vertices 0, 1 and 2, while 5 falls inside a
        // vertex and is refused. Equal offsets may follow one another; a decreasing one would put
        // an element's end before its start.
        if (o < 1 || (o - 1) % d != 0 || (k > 0 && o < t[k - 1].offset) || (uint64_t)(o - 1) / d > nv)
            return refusa("element offset " + std::to_string(o));
    }
    auto inici = [&](uint32_t k) { return static_cast<uint32_t>((t[k].offset - 1) / d); };
    auto fi = [&](uint32_t k) { return k + 1 < n ? inici(k + 1) : nv; };

    uint32_t k = 0;
    while (k < n)
    {
        const int64_t tipus = t[k].tipus, interp = t[k].interpretacio;
        if (tipus == 0 || tipus == 1)
        {
            k++;
            continue;
        }
        if (EsTipusCompost(tipus))
        {
            // The header's interpretation is its number of subelements and must fit in the
            // triplets left: with n = 4 and k = 1 at most 2 are accepted.
            if (interp < 1 || interp > (int64_t)(n - k - 1)) return refusa("compound count " + std::to_string(interp));
            const uint32_t n_sub = static_cast<uint32_t>(interp);
            // A compound of the other kind of layer is passed over with its subelements.
            const bool pren = poligons ? tipus != 4 : tipus == 4;
            for (uint32_t j = 1; j <= n_sub; j++)
            {
                const uint32_t s = k + j;
                if (t[s].tipus != 2) return refusa("subelement type " + std::to_string(t[s].tipus));
                if (!pren) continue;
                const uint32_t a = inici(s);
                // The extra vertex is the next subelement's first: subelements starting at
                // vertices 0 and 4 in a compound ending at 7 become [0, 5) and [4, 7). If the next
                // one starts at `nv` that vertex does not exist, which the following test catches.
                const uint32_t b = j < n_sub ? inici(s + 1) + 1 : fi(s);
                if (b > nv || b < a + 2) return refusa("a subelement of fewer than two vertices");
                ARC_ELEMENT_SDO arc{};
                const std::string e =
                    FesArc(vertexs, z, a, b, t[s].interpretacio, false, amb_z, unitats, &arc);
                if (!e.empty()) return refusa(e);
                arc.interior = tipus == 2005;
                arc.tanca_anell = poligons && j == n_sub;
                arcs->push_back(std::move(arc));
            }
            k += n_sub + 1;
            continue;
        }
        if (tipus == 2 || EsTipusAnell(tipus))
        {
            const bool anell = EsTipusAnell(tipus);
            if (anell != (poligons != 0))
            {
                k++;
                continue;
            }
            const uint32_t a = inici(k), b = fi(k);
            if (b < a + 2) return refusa("an element of fewer than two vertices");
            ARC_ELEMENT_SDO arc{};
            const std::string e = FesArc(vertexs, z, a, b, interp, anell, amb_z, unitats, &arc);
            if (!e.empty()) return refusa(e);
            arc.interior = tipus == 2003;
            arc.tanca_anell = anell;
            arcs->push_back(std::move(arc));
            k++;
            continue;
        }
        return refusa("element type " + std::to_string(tipus));
    }
    if (poligons)
        for (ARC_ELEMENT_SDO &arc : *arcs)
        {
            arc.sentit = static_cast<uint8_t>(
                EsAnellAntihorari(arc.vertexs.data(), static_cast<uint32_t>(arc.vertexs.size() / 2), unitats));
            // A closing outer arc gets 2 + 1 = 3 when clockwise and 2 + 5 = 7 when
            // counter-clockwise; a closing inner one gets 6 and 2.
            const uint8_t part = arc.sentit == 0 ? (arc.interior ? 4 : 1) : (arc.interior ? 0 : 5);
            arc.indicadors = static_cast<uint8_t>((arc.tanca_anell ? 2 : 0) + part);
        }
    return 0;
}

MESURA_POLIGON_SDO MesuraPoligonSDO(const std::vector<ARC_ELEMENT_SDO> &arcs)
{
    MESURA_POLIGON_SDO m{0, 0, 0, 0};
    double suma = 0;
    // The vertices of the ring being walked (a compound ring has several arcs): its signed area
    // is taken from its least x and y, so that map coordinates keep the precision of small rings.
    std::vector<double> anell;
    // Adds twice the signed area of the collected ring, which is why the final sum is halved, and
    // empties the buffer for the next ring.
    auto AreaAnell = [&]()
    {
        const uint32_t n = static_cast<uint32_t>(anell.size() / 2);
        if (n > 0) suma += 2 * CalculaAreaAnells(anell.data(), &n, 1);
        anell.clear();
    };
    for (const ARC_ELEMENT_SDO &arc : arcs)
    {
        const std::vector<double> &v = arc.vertexs;
        for (size_t i = 2; i + 1 < v.size(); i += 2)
            m.perimetre += hypot(v[i] - v[i - 2], v[i + 1] - v[i - 1]);
        // The vertex where two arcs of a compound ring meet is stored twice here; the zero-length
        // side adds no area.
        anell.insert(anell.end(), v.begin(), v.begin() + (v.size() & ~size_t(1)));
        if (arc.tanca_anell)
        {
            AreaAnell();
            m.anells++;
            if (!arc.interior) m.anells_exteriors++;
        }
    }
    // Takes in the vertices left when the last arc did not close its ring; they count for the area
    // but not as a ring.
    AreaAnell();
    m.area = fabs(suma * 0.5);
    return m;
}
