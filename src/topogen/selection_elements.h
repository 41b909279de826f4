// The work items of saving a selection as a layer, one per element of the output in placement
// order, and the test that finds an existing element equal to a selected one when a selection is
// appended to a layer.
#pragma once

#include "topogen/extract_nodes.h"
#include "vector/topology_records.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

// Number of an item not placed yet.
#define ELEMENT_NO_COL_LOCAT 0xFFFFFFFFu

struct PUNT_SELECCIO
{
    double x;
    double y;
    uint32_t nou;
};

struct POLIGON_SELECCIO
{
    REGISTRE_POLIGON poligon;
    uint32_t nou;
};

// 1 when the existing item (PUNT_SELECCIO, ARC_SELECCIO or POLIGON_SELECCIO by `tipus`, ".pnt",
// ".arc" or ".pol") equals the new element (a PUNT_2D, REGISTRE_ARC or REGISTRE_POLIGON), else 0.
// With e = 1e-5: points closer than e; arcs with the same vertex count, lengths within e, envelopes
// within e on each side and every vertex closer than e to the one at its place; polygons with the
// same arc, part and outer-ring counts, perimeters and areas within e, envelopes within e and
// byte-equal arc lists. Vertices and arc lists are read at the records' offsets from `f_existent`
// and `f_nou`; a read failure gives 0.
int SonIgualsElementsSeleccio(const void *existent, const void *nou, FILE *f_existent, FILE *f_nou,
                              const char *tipus);

// An arc-list work item of a polygon extract, 17 bytes.
struct __attribute__((packed)) ENTRADA_ARC_POLIGON_MEMORIA
{
    uint32_t arc;
    uint8_t indicadors; // those of the arc-list entry: 0x04 run from its final node, 0x01, 0x02
    uint32_t poligon;   // polygon whose list holds it; 0xFFFFFFFF none
    uint32_t posicio;   // index in its polygon's list
    uint32_t sequencia; // 1 + index in the written order; 0 for side-table items
};
static_assert(sizeof(ENTRADA_ARC_POLIGON_MEMORIA) == 17);

// Memory for a large work list that comes zeroed from calloc, its elements left as they come: the
// system zeroes a page as it is first written, so the items of a small selection of a large layer
// touch only their own pages.
template <class T> struct ASSIGNADOR_ZEROS
{
    using value_type = T;
    ASSIGNADOR_ZEROS() = default;
    template <class U> ASSIGNADOR_ZEROS(const ASSIGNADOR_ZEROS<U> &) {}
    T *allocate(size_t n)
    {
        void *p = calloc(n ? n : 1, sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T *>(p);
    }
    void deallocate(T *p, size_t) { free(p); }
    template <class U> void construct(U *p) { ::new (static_cast<void *>(p)) U; }
    template <class U, class... A> void construct(U *p, A &&...a)
    {
        ::new (static_cast<void *>(p)) U(std::forward<A>(a)...);
    }
    template <class U> bool operator==(const ASSIGNADOR_ZEROS<U> &) const { return true; }
};

// The arc-list items of a polygon extract: room for 2 x the arc count of the source, zeroed.
using LLISTA_ITEMS_ARCS =
    std::vector<ENTRADA_ARC_POLIGON_MEMORIA, ASSIGNADOR_ZEROS<ENTRADA_ARC_POLIGON_MEMORIA>>;

// Polygon of a boundary slot that no polygon runs yet.
#define ESLOT_LLIURE 0xFFFFFFFEu
