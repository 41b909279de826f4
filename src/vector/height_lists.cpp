/*
 * Handles height lists as plain arrays of doubles, with the count code deciding how many values
 * there are and how they are laid out. Comparisons rest on the relative tolerance of SonIgualsZ,
 * and EsZValida keeps the two marker numbers out of the real heights. Compaction first finds the
 * code and then keeps the leading values; expansion repeats them for each vertex. No state is kept
 * between calls.
 */
#include "vector/height_lists.h"

#include "general/message_boxes.h"
#include "messages/general.h"
#include "refsys/refsys_types.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
bool ValidaFlt(double z)
{
    return EsZValida(z, FLT_EPSILON);
}

// One height per vertex: every valid value equals every other (the relative tolerance is
// widest between the two ends of the range, and values of opposite signs never agree), and a
// vertex without a valid height matches nobody.
bool CompactableUnaPerVertex(const double *z, uint32_t n)
{
    uint32_t valides = 0;
    double minim = 0, maxim = 0;
    for (uint32_t i = 0; i < n; i++)
    {
        if (!ValidaFlt(z[i])) continue;
        if (valides == 0 || z[i] < minim) minim = z[i];
        if (valides == 0 || z[i] > maxim) maxim = z[i];
        valides++;
    }
    // With no valid height at all, the first vertex's marker can stand for every vertex; a mixture
    // of valid and missing fails the count test below.
    if (valides == 0) return true;
    return valides == n && SonIgualsZ(minim, maxim, FLT_EPSILON);
}

// Some valid value of vertex v equals x.
bool VertexTeValor(const double *z, int32_t k, uint32_t v, double x)
{
    for (int32_t j = 0; j < k; j++)
    {
        double y = z[static_cast<uint64_t>(v) * k + j];
        if (ValidaFlt(y) && SonIgualsZ(x, y, FLT_EPSILON)) return true;
    }
    return false;
}
} // namespace

bool SonIgualsZ(double a, double b, double t)
{
    bool fa = std::isfinite(a), fb = std::isfinite(b);
    if (!fa || !fb) return !fa && !fb;
    // The margin grows with the larger magnitude: under FLT_EPSILON it is about 0.0003 for heights
    // near 100, and zero equals only zero.
    return std::fabs(a - b) <= std::fmax(std::fabs(a), std::fabs(b)) * 25.0 * t;
}

bool EsZValida(double z, double t)
{
    return std::isfinite(z) && !SonIgualsZ(z, ALTURA_ABSENT, t) && !SonIgualsZ(z, VALOR_Z_NO_DEFINIT, t);
}

uint64_t NombreValorsZ(int32_t codi_nz, uint32_t n_vertexs)
{
    if (codi_nz < 0) return static_cast<uint64_t>(-static_cast<int64_t>(codi_nz));
    return static_cast<uint64_t>(codi_nz) * n_vertexs;
}

int32_t CodiCompactatZ(const double *z, int32_t codi_nz, uint32_t n_vertexs)
{
    if (codi_nz == 0) return 0;
    if (codi_nz < 0 || n_vertexs <= 1) return codi_nz;
    if (codi_nz == 1) return CompactableUnaPerVertex(z, n_vertexs) ? -1 : 1;
    // Each valid value is sought in every other vertex, whatever its position there. With k = 2,
    // {1, 5} and {5, 1} give -2, while {1, 5} and {1, 7} give 2 because 5 has no match.
    for (uint32_t u = 0; u < n_vertexs; u++)
        for (int32_t j = 0; j < codi_nz; j++)
        {
            double x = z[static_cast<uint64_t>(u) * codi_nz + j];
            if (!ValidaFlt(x)) continue;
            for (uint32_t v = 0; v < n_vertexs; v++)
                if (v != u && !VertexTeValor(z, codi_nz, v, x)) return codi_nz;
        }
    return -codi_nz;
}

int32_t CompactaValorsZ(double *desti, const double *z, int32_t codi_nz, uint32_t n_vertexs)
{
    int32_t codi = CodiCompactatZ(z, codi_nz, n_vertexs);
    uint64_t m = codi < 0 ? NombreValorsZ(codi, n_vertexs) : NombreValorsZ(codi_nz, n_vertexs);
    // A negative code keeps just the first vertex's list, so {1, 5, 5, 1} becomes {1, 5}. memmove
    // lets desti be z itself.
    if (m) memmove(desti, z, m * sizeof(double));
    return codi;
}

int32_t ExpandeixValorsZ(double *desti, const double *z, int32_t codi_nz, uint32_t n_vertexs)
{
    if (codi_nz >= 0)
    {
        uint64_t m = NombreValorsZ(codi_nz, n_vertexs);
        if (m) memmove(desti, z, m * sizeof(double));
        return codi_nz;
    }
    int32_t k = -codi_nz;
    // Code -2 with 3 vertices writes 6 values: desti needs room for them all and must not overlap
    // z, which is read again on each turn.
    for (uint32_t i = 0; i < n_vertexs; i++)
        memcpy(desti + static_cast<uint64_t>(i) * k, z, static_cast<size_t>(k) * sizeof(double));
    return k;
}

int CalculaRangZ(double *minim, double *maxim, const double *z, int32_t codi_nz, uint32_t n_vertexs,
                 bool amplia)
{
    if (!amplia)
    {
        *minim = VALOR_Z_NO_DEFINIT;
        *maxim = -VALOR_Z_NO_DEFINIT;
    }
    uint64_t m = NombreValorsZ(codi_nz, n_vertexs);
    for (uint64_t i = 0; i < m; i++)
    {
        if (SonIgualsZ(z[i], ALTURA_ABSENT, FLT_EPSILON)) continue;
        // Two separate tests, since the first height to enter an empty range has to set both
        // bounds.
        if (z[i] < *minim) *minim = z[i];
        if (z[i] > *maxim) *maxim = z[i];
    }
    return 0;
}

int SeparaCoordenadesZ(PUNT_2D **xy, double **z, const PUNT_3D *punts, uint32_t n, bool amb_z)
{
    *xy = static_cast<PUNT_2D *>(calloc(n ? n : 1, sizeof(PUNT_2D)));
    if (amb_z) *z = static_cast<double *>(malloc((n ? n : 1) * sizeof(double)));
    if (!*xy || (amb_z && !*z))
    {
        free(*xy);
        *xy = nullptr;
        if (amb_z)
        {
            free(*z);
            *z = nullptr;
        }
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    for (uint32_t i = 0; i < n; i++)
    {
        (*xy)[i].x = punts[i].x;
        (*xy)[i].y = punts[i].y;
        if (amb_z) (*z)[i] = punts[i].z;
    }
    return 0;
}

void AcumulaZSegonsMode(double *acumulat, double z, uint8_t mode)
{
    if (z == ALTURA_ABSENT) return;
    // The missing height doubles as the mark of an empty accumulator, so a reduction has to start
    // from it.
    bool buit = *acumulat == ALTURA_ABSENT;
    if (mode & MODE_Z_MAXIMA)
    {
        if (buit || *acumulat < z) *acumulat = z;
    }
    else if (mode & MODE_Z_MINIMA)
    {
        if (buit || *acumulat > z) *acumulat = z;
    }
    else if (buit)
        *acumulat = z;
}

double ReduccioZSegonsMode(const double *z, uint64_t m, uint8_t mode)
{
    double r = ALTURA_ABSENT;
    // Invalid numbers are dropped here because the accumulator turns away only the exact missing
    // height. For {3, 7}, modes 0x01, 0x02 and 0 give 7, 3 and 3.
    for (uint64_t i = 0; i < m; i++)
        if (EsZValida(z[i], DBL_EPSILON)) AcumulaZSegonsMode(&r, z[i], mode);
    return r;
}

int ComparaValorsZ(const double *a, uint32_t na, const double *b, uint32_t nb)
{
    if (na != nb) return 0;
    for (uint32_t i = 0; i < nb; i++)
    {
        bool trobat = false;
        for (uint32_t j = 0; j < na && !trobat; j++)
            trobat = SonIgualsZ(a[j], b[i], DBL_EPSILON);
        if (!trobat) return 0;
    }
    return 1;
}

double InterpolaZSegment(double za, double zb, const PUNT_2D *a, const PUNT_2D *p, const PUNT_2D *b)
{
    if (SonIgualsZ(za, VALOR_Z_NO_DEFINIT, FLT_EPSILON) || SonIgualsZ(za, ALTURA_ABSENT, FLT_EPSILON) ||
        SonIgualsZ(zb, VALOR_Z_NO_DEFINIT, FLT_EPSILON) || SonIgualsZ(zb, ALTURA_ABSENT, FLT_EPSILON))
        return ALTURA_ABSENT;
    if (SonIgualsZ(za, zb, DBL_EPSILON)) return za;
    // The axis whose ends differ supplies the proportion, x first, so the divisor is not 0.
    // Heights 10 and 20 at x = 0 and 4 give 12.5 at x = 1.
    if (!SonIgualsZ(a->x, b->x, DBL_EPSILON)) return za + (zb - za) * (p->x - a->x) / (b->x - a->x);
    if (!SonIgualsZ(a->y, b->y, DBL_EPSILON)) return za + (zb - za) * (p->y - a->y) / (b->y - a->y);
    return (za + zb) * 0.5;
}
