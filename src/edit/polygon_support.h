// What the polygon operations of the editing unit share: their internal error, the check that
// opens a ".pol" for an edit, and the caller's summaries of the polygon records.
#pragma once

#include "refsys/envelope.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"

#include <cstdint>
#include <cstdio>
#include <vector>

struct INDEX_TOPOLOGIC;

// The unit's name that internal errors of the polygon units give (ErrorIntern).
inline constexpr char MODUL_POLIGONS[] = "GiraPol";

// The first 48 bytes of a polygon record, as an editing program keeps them.
struct RESUM_POLIGON
{
    ENVOLUPANT envolupant;
    uint32_t n_arcs;
    uint32_t n_parts;
    uint32_t n_anells_exteriors;
    uint32_t offset_arcs;
};

// The caller's summaries (or null) rebuilt from the index in a movable global block, released and
// left null when no polygon is left; `n_poligons` (or null) receives the count. False after 264.
bool RefrescaResumsPoligons(RESUM_POLIGON **resums, uint32_t *n_poligons, const INDEX_TOPOLOGIC *index);

// Checks of a ".pol" opened for an edit (the caller checks its extension, 49, and opens it, 3):
// header (62, 167), the index's polygon count (125 + 494) and, with `autonom`, flag 0x20 (487).
// False after the message.
bool ComprovaPolEdicio(FILE *f, const char *cami_pol, const INDEX_TOPOLOGIC *index, bool autonom,
                       CAPCALERA_VECTOR *cap);

// The arc list of polygon `poligon` read from the ".pol": opened "r+b" (3), checked as above (with
// `autonom`) and the polygon number below the count (371). With `una_part` (or null), a polygon of
// fewer than two parts sets it and is not read. False after the message.
bool LlegeixLlistaPoligonEdicio(const char *cami_pol, const INDEX_TOPOLOGIC *index, bool autonom,
                                uint32_t poligon, bool *una_part, std::vector<ENTRADA_LLISTA_ARCS> &llista);

class FITXER_EDICIO;
// After a polygon is taken out of the open ".pol": the index and the header count `n_poligons`,
// the header written (message of a failed write) and the file closed. False on a failure.
bool TancaPolAmbPoligons(FITXER_EDICIO &f, const char *cami_pol, CAPCALERA_VECTOR &cap,
                         INDEX_TOPOLOGIC *index, uint32_t n_poligons);

class PLA_FITXER;
// The head of the plan of a ".pol" that loses one of its `P` polygons: the header kept, the side
// table of the `N` arcs rewritten from `costats`, the P records replaced by the P - 1 of `regs`.
void PlaCapPolSenseUnPoligon(PLA_FITXER &pla, uint32_t N, uint32_t P, const std::vector<uint32_t> &costats,
                             const std::vector<REGISTRE_POLIGON> &regs);

// Entries are 5 bytes; each list ends on a multiple of 8.
inline uint64_t MidaLlistaPol(uint32_t n_entrades)
{
    return (5ull * n_entrades + 7) / 8 * 8;
}
