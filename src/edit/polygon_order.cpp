/*
 * Renumbers the polygons of a ".pol" layer and splits a polygon of several parts. The core is a
 * swap of two numbers, done in one pass over the sides, the records and the arc lists of the file,
 * then in the index in memory, and last in the table. A move to another place is a chain of swaps
 * between neighbours. The separation of parts changes no file here: it picks the outer rings out
 * of the arc list and hands them one by one to the split. Both entries end by refreshing the
 * caller's summaries from the index.
 */
#include "edit/polygon_order.h"

#include "edit/arc_ends.h"
#include "edit/edit_files.h"
#include "edit/edit_layer.h"
#include "edit/layer_records.h"
#include "edit/layout_plan.h"
#include "edit/polygon_split.h"
#include "edit/polygon_support.h"
#include "edit/topological_fields.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "vector/record_bytes.h"
#include "vector/topology_index.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// The number is right-aligned with blanks to the width of the field and copied without a
// terminator, since the next cell starts right after it: 42 in a field of 6 becomes four blanks
// and "42".
void PosaIdRegistre(const BASE_DADES_XP *bd, uint8_t *r, uint32_t id)
{
    const CAMP_BD_XP &c = bd->Camp[bd->IdGrafic];
    char text[64];
    snprintf(text, sizeof text, "%*" PRIu32, static_cast<int>(c.BytesPerCamp), id);
    std::copy(text, text + c.BytesPerCamp, r + c.BytesAcumulats);
}

// The table's runs of polygons lo and hi change places with their identifiers.
bool PermutaRegistres(BASE_DADES_XP *bd, uint32_t lo, uint32_t hi)
{
    // Works on the whole table in memory and counts on the records being sorted by identifier,
    // with lo < hi. A polygon may have several records or none.
    const uint64_t L = bd->BytesPerRegistre, H = bd->OffsetPrimerRegistre, n = bd->nregistres;
    if (n == 0) return true;
    std::vector<uint8_t> tot(n * L);
    OblidaLecturaStreamBDXP(bd);
    if (!LlegeixAEdicio(bd->pf, bd->NomFitxer, H, tot.data(), tot.size())) return false;
    // Each bound is the first record that passes its test, and n when none does. Identifiers 0 1 1
    // 2 3 with lo 1 and hi 3 give a = 1, b = 3, c = 4, d = 5. For a polygon without records both
    // bounds coincide and its run is empty.
    uint64_t a = n, b = n, c = n, d = n; // lo's run [a, b), hi's run [c, d)
    for (uint64_t k = 0; k < n; k++)
    {
        const uint32_t id = IdGraficRegistre(bd, &tot[k * L]);
        if (id >= lo && a == n) a = k;
        if (id > lo && b == n) b = k;
        if (id >= hi && c == n) c = k;
        if (id > hi && d == n) d = k;
    }
    // The stretch [a, d) in its new order: hi's run renumbered as lo, the records between
    // untouched, lo's run renumbered as hi. The order by identifier is kept, and the length too,
    // so the stretch can be written back over itself.
    std::vector<uint8_t> mig;
    mig.reserve((d - a) * L);
    auto afegeix = [&](uint64_t de, uint64_t fins, bool canvia, uint32_t id)
    {
        for (uint64_t k = de; k < fins; k++)
        {
            mig.insert(mig.end(), &tot[k * L], &tot[k * L] + L);
            if (canvia) PosaIdRegistre(bd, &mig[mig.size() - L], id);
        }
    };
    afegeix(c, d, true, lo);
    afegeix(b, c, false, 0);
    afegeix(a, b, true, hi);
    // Neither polygon has records and there are none between them, so the table stays as it is.
    if (mig.empty()) return true;
    OblidaLecturaStreamBDXP(bd);
    return EscriuAEdicio(bd->pf, bd->NomFitxer, H + a * L, mig.data(), mig.size());
}

// Swaps the numbers p and q. Everything is read and checked before the first write, the index
// takes the new records once the ".pol" is written and closed, and the table follows last.
int Permuta(const char *cami_pol, uint32_t p, uint32_t q, BASE_DADES_XP *taula_pol, INDEX_TOPOLOGIC *index)
{
    if (!cami_pol || !index) return 1;
    if (!ComprovaExtensioEdicio(cami_pol, "pol")) return 1;
    FITXER_EDICIO f(cami_pol, "r+b");
    if (!f) return 1;
    CAPCALERA_VECTOR cap{};
    if (!ComprovaPolEdicio(f, cami_pol, index, true, &cap)) return 1;
    // Equal numbers are a success, but only after the file has been checked against the index.
    if (p == q) return 0;
    const uint32_t P = index->n_poligons, N = index->n_arcs;
    if (p >= P || q >= P)
    {
        MostraErrorElementForaRang();
        return 1;
    }
    TAULA_EDICIO t(cami_pol, taula_pol, nullptr);
    if (!t.bd()) return 1;
    // The table's records are found by their identifier, so a table without that field is refused
    // while the ".pol" is still untouched.
    if (t.bd()->IdGrafic >= t.bd()->ncamps)
    {
        MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
        return 1;
    }
    uint64_t mida = 0;
    if (!DonaMidaPolEdicio(f, cami_pol, &mida)) return 1;
    const uint32_t lo = std::min(p, q), hi = std::max(p, q);
    const REGISTRE_POLIGON rl = index->poligons[lo], rh = index->poligons[hi];
    const uint64_t ml = MidaLlistaPol(rl.n_arcs), mh = MidaLlistaPol(rh.n_arcs);
    // a: the list that comes first in the file.
    const bool lo_primer = rl.offset_arcs <= rh.offset_arcs;
    // From here there are two orders: lo and hi by number, a and b by position in the file. The
    // lists need not lie in the order of the numbers, hence lo_primer.
    const REGISTRE_POLIGON &ra = lo_primer ? rl : rh, &rb = lo_primer ? rh : rl;
    const uint64_t ma = lo_primer ? ml : mh, mb = lo_primer ? mh : ml;
    // The plan below needs list a to start after the sides (8 bytes per arc) and the records (64
    // per polygon), to end before b starts, and b to end within the file.
    if (ra.offset_arcs + ma > rb.offset_arcs || rb.offset_arcs + mb > mida ||
        ra.offset_arcs < 48 + 8ull * N + 64ull * P)
    {
        MostraErrorIndexNoCoincideix(cami_pol);
        return 1;
    }
    std::vector<uint8_t> la(ma), lb(mb);
    std::vector<uint32_t> costats(2ull * N);
    // The entries only: the padding is zeros, and the last list's may be missing.
    if ((ma && !LlegeixAEdicio(f, cami_pol, ra.offset_arcs, la.data(), 5ull * ra.n_arcs)) ||
        (mb && !LlegeixAEdicio(f, cami_pol, rb.offset_arcs, lb.data(), 5ull * rb.n_arcs)) ||
        (N && !LlegeixU32Edicio(f, cami_pol, 48, costats.data(), costats.size())))
        return 1;
    // Both replacements are made in one expression: done one after the other, the second would
    // turn the sides just changed from p to q back into p.
    for (uint32_t &c : costats)
        c = c == p ? q : c == q ? p : c;

    // Each record keeps the list offset of its place; the lists between the two move by the
    // difference of their sizes.
    const int64_t d = static_cast<int64_t>(mb) - static_cast<int64_t>(ma);
    // With a of 40 bytes at 1000 and b of 24 at 1100, d is -16: a list between them at 1040 goes
    // to 1024, and the second place starts at 1084. It ends at 1084 + 40 = 1124, as before, so
    // nothing after b moves.
    std::vector<REGISTRE_POLIGON> regs(index->poligons, index->poligons + P);
    for (uint32_t k = 0; k < P; k++)
        if (regs[k].offset_arcs > ra.offset_arcs && regs[k].offset_arcs < rb.offset_arcs)
            regs[k].offset_arcs = static_cast<uint32_t>(regs[k].offset_arcs + d);
    const uint32_t off_lo = regs[lo].offset_arcs, off_hi = regs[hi].offset_arcs;
    // The swap carries the list offsets along with the records, so they are set again: the lower
    // number keeps the place in the file it had, now filled with the other polygon's list, and
    // only the place that comes second is shifted by d.
    std::swap(regs[lo], regs[hi]);
    regs[lo].offset_arcs = lo_primer ? off_lo : static_cast<uint32_t>(off_lo + d);
    regs[hi].offset_arcs = lo_primer ? static_cast<uint32_t>(off_hi + d) : off_hi;

    // The pieces are given in file order and without gaps, from the header to the tail; a
    // replacement takes the old offset, the old size and the new size.
    PLA_FITXER pla;
    pla.Conserva(0, 48);
    auto &bc = pla.Substitueix(48, 8ull * N, 8ull * N);
    for (size_t k = 0; k < costats.size(); k++)
        kxle::PosaU32(&bc[4 * k], costats[k]);
    auto &br = pla.Substitueix(48 + 8ull * N, 64ull * P, 64ull * P);
    for (uint32_t k = 0; k < P; k++)
        PosaRegistrePoligon(&br[64ull * k], regs[k]);
    const uint64_t ini = 48 + 8ull * N + 64ull * P;
    if (ra.offset_arcs > ini) pla.Conserva(ini, ra.offset_arcs - ini);
    // b's list goes into a's place, and below a's into b's; the sizes cross over accordingly.
    pla.Substitueix(ra.offset_arcs, ma, mb) = lb;
    if (rb.offset_arcs > ra.offset_arcs + ma)
        pla.Conserva(ra.offset_arcs + ma, rb.offset_arcs - ra.offset_arcs - ma);
    pla.Substitueix(rb.offset_arcs, mb, ma) = la;
    if (mida > rb.offset_arcs + mb) pla.Conserva(rb.offset_arcs + mb, mida - rb.offset_arcs - mb);
    pla.Calcula();
    FITXERS_CANVIATS canviats;
    if (!canviats.Afegeix(cami_pol) || !pla.Executa(f, cami_pol) || f.Tanca() != 0) return canviats.Falla();
    // The index changes only now, when the file already holds the same records.
    std::copy(regs.begin(), regs.end(), index->poligons);
    if (!canviats.Afegeix(t.bd()->NomFitxer) || !t.ObreDades() || !PermutaRegistres(t.bd(), lo, hi))
        return canviats.Falla();
    return t.TancaDades() == 0 ? 0 : 1;
}
} // namespace

// A list that isn't two different numbers returns 0 at once, without refreshing the summaries.
// Mode 1 swaps; any other value moves.
int CanviaOrdrePoligons(const char *cami_pol, const uint32_t *llista, uint32_t n, uint8_t mode,
                        BASE_DADES_XP *taula_pol, RESUM_POLIGON **resums, uint32_t *n_resums,
                        INDEX_TOPOLOGIC *index)
{
    if (!cami_pol || !index) return 1;
    if (n != 2 || !llista || llista[0] == llista[1]) return 0;
    const uint32_t a = llista[0], b = llista[1];
    if (mode == 1)
    {
        if (Permuta(cami_pol, a, b, taula_pol, index) != 0) return 1;
    }
    else
    {
        // Both ends are checked before the first step; otherwise a target out of range would show
        // up only after several swaps had been written.
        if (a >= index->n_poligons || b >= index->n_poligons)
        {
            MostraErrorElementForaRang();
            return 1;
        }
        // Neighbour swaps keep the relative order of the polygons passed over. Moving 4 to 1 swaps
        // 4-3, 3-2 and 2-1, so the old 4 becomes 1 and the old 1, 2 and 3 become 2, 3 and 4.
        if (a > b)
        {
            for (uint32_t k = a; k > b; k--)
                if (Permuta(cami_pol, k, k - 1, taula_pol, index) != 0) return 1;
        }
        else
            for (uint32_t k = a; k < b; k++)
                if (Permuta(cami_pol, k, k + 1, taula_pol, index) != 0) return 1;
    }
    return RefrescaResumsPoligons(resums, n_resums, index) ? 0 : 1;
}

// The arc list is read once, before the first split, so the loop counts on arc numbers and on the
// polygon's own number staying valid from one split to the next.
int SeparaPartsPoligon(const char *cami_pol, const char *cami_arc, uint32_t poligon, BASE_DADES_XP *taula_pol,
                       const TRANSFORMACIO_SR *transformacio, RESUM_POLIGON **resums, uint32_t *n_resums,
                       INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO * /*opcions*/)
{
    if (!cami_pol || !index) return 1;
    if (!ComprovaExtensioEdicio(cami_pol, "pol")) return 1;
    std::vector<ENTRADA_LLISTA_ARCS> llista;
    bool una_part = false;
    if (!LlegeixLlistaPoligonEdicio(cami_pol, index, true, poligon, &una_part, llista)) return 1;
    if (una_part) return RefrescaResumsPoligons(resums, n_resums, index) ? 0 : 1;
    std::vector<uint32_t> cami;
    bool primer = true;
    for (const ENTRADA_LLISTA_ARCS &e : llista)
    {
        // Entries of holes are skipped, their ring ends included, so the path gathers arcs of
        // outer rings only. With an outer ring 3 4, a hole 7 and an outer ring 9, the split is
        // called once, with 9.
        if (!(e.indicadors & ARC_ANELL_EXTERIOR)) continue;
        cami.push_back(static_cast<uint32_t>(e.arc));
        if (!(e.indicadors & ARC_TANCA_ANELL)) continue;
        if (!primer)
        {
            const uint32_t n = static_cast<uint32_t>(cami.size());
            // The ring's arcs carry the polygon already: the split is asked to accept them.
            if (TallaPoligonAmbArcs(cami_pol, cami_arc, cami.data(), &n, 1, 1, taula_pol, 0, nullptr,
                                    0xFFFFFFFFu, transformacio, index, 0, poligon, 1) != 0)
                return 1;
        }
        // The first outer ring stays with the original polygon; the path is emptied at each ring
        // end so that the next ring starts afresh.
        primer = false;
        cami.clear();
    }
    return RefrescaResumsPoligons(resums, n_resums, index) ? 0 : 1;
}
