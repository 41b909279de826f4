// Steps the loaders of the input layers share. Used only by the units of the loader.
#pragma once

#include "general/little_endian.h"
#include "topo/line_store.h"

struct CAMP_BD_XP;

#include <bit>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kxtopo
{
// Position of a stream, or -1.
inline int64_t Posicio(FILE *f)
{
    return f ? static_cast<int64_t>(ftello(f)) : -1;
}
inline bool Posiciona(FILE *f, uint64_t posicio)
{
    return f && posicio <= INT64_MAX && fseeko(f, static_cast<off_t>(posicio), SEEK_SET) == 0;
}
// Size of the stream, or -1; the position is kept.
inline int64_t MidaStream(FILE *f)
{
    int64_t p = Posicio(f);
    if (p < 0 || fseeko(f, 0, SEEK_END) != 0) return -1;
    int64_t m = Posicio(f);
    return fseeko(f, static_cast<off_t>(p), SEEK_SET) == 0 ? m : -1;
}
// n little-endian doubles of the file.
inline bool LlegeixDoubles(FILE *f, double *v, size_t n)
{
    if (n == 0) return true;
    if (!f || fread(v, 8, n, f) != n) return false;
    if constexpr (std::endian::native != std::endian::little)
        for (size_t i = 0; i < n; i++)
            v[i] = kxle::TreuF64(reinterpret_cast<const uint8_t *>(v + i));
    return true;
}

// A new empty line at the end of the store, its load number its index (the record array grows by
// 10000 records when full). Its index, or UINT32_MAX after message 264.
uint32_t NovaLinia(MAGATZEM_LINIES *m);
// The line's vertices (and k heights per vertex) appended to the shared arrays, and its envelopes.
// False after message 264.
bool PosaVertexsLinia(MAGATZEM_LINIES *m, uint32_t linia, const std::vector<PUNT_2D> &v,
                      const std::vector<double> &z, uint32_t k);
// The room behind the last vertex of the shared array for n more vertices, for a loader to write a
// line's vertices in place (taken by PosaVertexsEnLloc). Null after message 264.
PUNT_2D *LlocVertexsNous(MAGATZEM_LINIES *m, uint32_t n);
// As PosaVertexsLinia, for the n vertices already written at LlocVertexsNous.
bool PosaVertexsEnLloc(MAGATZEM_LINIES *m, uint32_t linia, uint32_t n, const std::vector<double> &z, uint32_t k);
// A point: no vertices, the point as envelope, k heights. False after message 264.
bool PosaPuntLinia(MAGATZEM_LINIES *m, uint32_t linia, const PUNT_2D &p, const double *z, uint32_t k);
// The line's origins, appended together so that they stay next to each other. False after 264.
bool PosaOrigensLinia(MAGATZEM_LINIES *m, uint32_t linia, const std::vector<ORIGEN_LINIA> &origens);
// Room in the vertex array for n more vertices at once (the array grows by the request), so that
// a layer whose vertex count is known beforehand does not grow it step by step. False after 264.
bool ReservaVertexs(MAGATZEM_LINIES *m, uint64_t n);
// The record array grown to hold n more lines at once. False after message 264.
bool ReservaLinies(MAGATZEM_LINIES *m, uint32_t n);
// The shared height array, made with room for 20000 values the first time. False after 264.
bool AsseguraAlcades(MAGATZEM_LINIES *m);

// Two consecutive vertices of a line that are one: closer than the precision by the plain distance
// with option 0x8000, else the same point by the sweep's comparison.
bool SonVertexsRepetits(const MAGATZEM_LINIES *m, const PUNT_2D &a, const PUNT_2D &b);
// The vertices of an arc or a ".vec" line without repeats: the first kept, a middle vertex dropped
// when it repeats the last kept one, the last kept (in place of the last kept one when it repeats
// it but not the one before), so that the line still ends at its end. Heights (k per vertex)
// follow their vertices.
void TreuVertexsRepetits(const MAGATZEM_LINIES *m, const std::vector<PUNT_2D> &v,
                         const std::vector<double> &z, uint32_t k, std::vector<PUNT_2D> *v_sortida,
                         std::vector<double> *z_sortida);

// Whether an element (arc or part number) is loaded: always, unless the layer has a list of
// selected arcs that does not hold it.
bool EstaSeleccionat(const CAPA_ENTRADA_LINIES *capa, uint32_t element);
// Against the clipping outline, for an element of a layer that is not a clipping layer: true when
// the point is outside, or the envelope misses the outline's.
bool ForaContorn(const MAGATZEM_LINIES *m, const CAPA_ENTRADA_LINIES *capa, const PUNT_2D &p);
bool EnvolupantForaContorn(const MAGATZEM_LINIES *m, const CAPA_ENTRADA_LINIES *capa, const ENVOLUPANT &e);
// The one origin (position 0) of a clipping layer's element loaded without attributes.
std::vector<ORIGEN_LINIA> &OrigenRetall(CAPA_ENTRADA_LINIES *capa, std::vector<ORIGEN_LINIA> &o);

// The header of the next element of a ".vec" text: its position (the element's origin), its label
// without leading blanks and cut to MAX_ETIQUETA_VEC, and its vertex count (0 at the end). False
// when it cannot be read or starts past 4 GiB (no message).
bool LlegeixCapcaleraElementVec(FILE *f, uint32_t *posicio, std::string *etiqueta, uint32_t *n);

// The widening of a ".vec" layer's one-field table by the labels read.
struct AMPLADA_ETIQUETES
{
    bool caracter = false;
    uint32_t llarga = 0;     // length of the longest label
    int decimals_llarga = 0; // decimals of the (last) longest label
    int decimals = 0;        // the most decimals seen

    void Afegeix(const std::string &etiqueta);
    void Aplica(CAMP_BD_XP *c) const;
};

// Lengths on the ellipsoid when the result's fields carry them and its projection says how (the
// mode, reference system and transformation of the store); otherwise mode 99.
void PreparaLongitudsEllipsoidals(MAGATZEM_LINIES *m);

// One arc as the direct writer takes it: vertices, heights vertex after vertex under their count
// code (none: empty), and the origins. False stops the walk (the callee has shown its message).
typedef std::function<bool(std::vector<PUNT_2D> &v, std::vector<double> &z, int32_t codi_nz,
                           std::vector<ORIGEN_LINIA> &&origens)>
    RECEPTOR_ARC;
// Every arc of an arc layer, or of the arc file under a polygon layer (those with a polygon on both
// sides), that has two vertices or more. 0, or 1 after a message.
uint32_t RecorreArcsCapa(MAGATZEM_LINIES *m, CAPA_ENTRADA_LINIES *capa, bool atributs, const RECEPTOR_ARC &receptor);

uint32_t CarregaCapaVec(MAGATZEM_LINIES *m, CAPA_ENTRADA_LINIES *capa, bool atributs);
uint32_t CarregaCapaShapefile(MAGATZEM_LINIES *m, CAPA_ENTRADA_LINIES *capa, bool atributs);
} // namespace kxtopo
