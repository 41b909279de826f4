// The bytes of one record of the arc, node, polygon and height files as the files hold them
// (little-endian, field by field): every reader and writer of these files composes and takes apart
// its records with these.
#pragma once

#include "vector/height_section.h"
#include "vector/topology_records.h"

#include <cstddef>
#include <cstdint>
#include <vector>

void PosaRegistreArc(uint8_t *b, const REGISTRE_ARC &a);
void TreuRegistreArc(const uint8_t *b, REGISTRE_ARC *a);
void PosaRegistreNode(uint8_t *b, const REGISTRE_NODE &r);
void TreuRegistreNode(const uint8_t *b, REGISTRE_NODE *r);
void PosaRegistrePoligon(uint8_t *b, const REGISTRE_POLIGON &p);
void TreuRegistrePoligon(const uint8_t *b, REGISTRE_POLIGON *p);
// The 24 bytes of a height descriptor.
void PosaRegistre3D(uint8_t *b, const REGISTRE_3D &r);
void TreuRegistre3D(const uint8_t *b, REGISTRE_3D *r);

// Records one after another, `mida` bytes each, composed by `posa`.
template <typename R, typename F>
std::vector<uint8_t> SerialitzaRegistres(const std::vector<R> &v, size_t mida, F posa)
{
    std::vector<uint8_t> b(v.size() * mida);
    for (size_t i = 0; i < v.size(); i++)
        posa(&b[i * mida], v[i]);
    return b;
}
// A node's list of arc numbers and a polygon's list of 5-byte entries as the files hold them,
// padded with zeros to a multiple of 8 bytes.
std::vector<uint8_t> LlistaArcsNodeBytes(const std::vector<uint32_t> &arcs);
std::vector<uint8_t> LlistaArcsPoligonBytes(const std::vector<ENTRADA_LLISTA_ARCS> &e);
