/*
 * Keeps a polygon layer's three views in step around an edit: the topological index in memory, the
 * ".pol" on disk and the caller's summaries. The index is the reference for counts and list
 * offsets, so the file's header is checked against it before an arc list is read at the offset it
 * gives. A changed polygon count goes into both index and header, while the summaries copy
 * whatever the index holds, which must therefore be up to date first.
 */
#include "edit/polygon_support.h"

#include "edit/arc_ends.h"
#include "edit/edit_files.h"
#include "edit/edit_layer.h"
#include "edit/layer_records.h"
#include "edit/layout_plan.h"
#include "general/little_endian.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/memory_blocks.h"
#include "vector/record_bytes.h"
#include "vector/topology_index.h"
#include "win32/global_memory.h"

bool RefrescaResumsPoligons(RESUM_POLIGON **resums, uint32_t *n_poligons, const INDEX_TOPOLOGIC *index)
{
    if (n_poligons) *n_poligons = index->n_poligons;
    if (!resums) return true;
    if (!RenovaResums(resums, index->n_poligons)) return false;
    RESUM_POLIGON *r = *resums;
    for (uint32_t k = 0; k < index->n_poligons; k++)
    {
        const REGISTRE_POLIGON &p = index->poligons[k];
        r[k] = {p.envolupant, p.n_arcs, p.n_parts, p.n_anells_exteriors, p.offset_arcs};
    }
    return true;
}

bool ComprovaPolEdicio(FILE *f, const char *cami_pol, const INDEX_TOPOLOGIC *index, bool autonom,
                       CAPCALERA_VECTOR *cap)
{
    if (!index)
    {
        ErrorIntern(__LINE__, MODUL_POLIGONS);
        return false;
    }
    if (!LlegeixCapcaleraEdicio(f, "pol", cami_pol, cap)) return false;
    // A layer without polygons may come with a null record array.
    if (cap->n_elements != index->n_poligons || (index->n_poligons && !index->poligons))
    {
        MostraErrorIndexNoCoincideix(cami_pol);
        return false;
    }
    if (autonom && !(cap->indicadors & 0x20))
    {
        MostraErrorMissatge(msg_general::Opcio_no_valida);
        return false;
    }
    return true;
}

bool LlegeixLlistaPoligonEdicio(const char *cami_pol, const INDEX_TOPOLOGIC *index, bool autonom,
                                uint32_t poligon, bool *una_part, std::vector<ENTRADA_LLISTA_ARCS> &llista)
{
    FITXER_EDICIO f(cami_pol, "r+b");
    if (!f) return false;
    CAPCALERA_VECTOR cap{};
    if (!ComprovaPolEdicio(f, cami_pol, index, autonom, &cap)) return false;
    if (poligon >= index->n_poligons)
    {
        MostraErrorElementForaRang();
        return false;
    }
    const REGISTRE_POLIGON &p = index->poligons[poligon];
    if (una_part) *una_part = p.n_parts < 2;
    // The file has been opened and checked even on this exit, but `llista` keeps its previous
    // contents.
    if (una_part && *una_part) return true;
    llista.resize(p.n_arcs);
    return !p.n_arcs || LlegeixEntradesEdicio(f, cami_pol, p.offset_arcs, llista.data(), p.n_arcs);
}

bool TancaPolAmbPoligons(FITXER_EDICIO &f, const char *cami_pol, CAPCALERA_VECTOR &cap,
                         INDEX_TOPOLOGIC *index, uint32_t n_poligons)
{
    index->n_poligons = n_poligons;
    cap.n_elements = n_poligons;
    if (EscriuCapcaleraVector(f, &cap) != 0)
    {
        MostraErrorEscriptura(cami_pol);
        return false;
    }
    return f.Tanca() == 0;
}

void PlaCapPolSenseUnPoligon(PLA_FITXER &pla, uint32_t N, uint32_t P, const std::vector<uint32_t> &costats,
                             const std::vector<REGISTRE_POLIGON> &regs)
{
    pla.Conserva(0, 48);
    // Two 32-bit values per arc, so `costats` may hold at most 2 * N of them.
    auto &b_costats = pla.Substitueix(48, 8ull * N, 8ull * N);
    for (size_t k = 0; k < costats.size(); k++)
        kxle::PosaU32(&b_costats[4 * k], costats[k]);
    // `P` must be at least 1, since P - 1 is unsigned. With N = 10 and P = 3 the records start at
    // 48 + 80 = 128 and shrink from 192 to 128 bytes.
    auto &b_regs = pla.Substitueix(48 + 8ull * N, 64ull * P, 64ull * (P - 1));
    for (size_t k = 0; k < regs.size(); k++)
        PosaRegistrePoligon(&b_regs[64 * k], regs[k]);
}
