/*
 * Takes one arc out of a layer and keeps its node file, arc file, optional polygon file, attribute
 * tables and in-memory index in step. Elements are known by their position, so whatever is removed
 * lowers the greater numbers wherever they are stored. EsborraArc drives the work: end nodes
 * first, then the arc numbers in the node lists, then the arc's own record, vertices and heights,
 * and at the end the polygon lists. The steps share one INDEX_TOPOLOGIC, which each leaves changed
 * for the next, so their order matters. On request, nodes left joining two arcs are then dissolved
 * by merging those arcs.
 */
#include "edit/arc_removal.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "edit/arc_chain.h"
#include "edit/arc_ends.h"
#include "edit/arc_join.h"
#include "edit/arc_split.h"
#include "edit/insertion_line.h"
#include "edit/undo_records.h"
#include "general/memory_blocks.h"
#include "win32/global_memory.h"
#include "edit/edit_files.h"
#include "edit/edit_layer.h"
#include "edit/element_records.h"
#include "edit/layer_records.h"
#include "edit/layout_plan.h"
#include "edit/topological_fields.h"
#include "general/byte_moves.h"
#include "general/little_endian.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "vector/height_lists.h"
#include "vector/record_bytes.h"
#include "vector/topology_index.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
uint64_t Pad8(uint64_t n)
{
    // Adding 7 and clearing the low three bits rounds up to a multiple of 8: 12 gives 16, 16 stays
    // 16 and 0 stays 0.
    return (n + 7) & ~uint64_t{7};
}

std::string CamiNodes(const char *cami_arc)
{
    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, cami_arc);
    return std::string(base) + ".nod";
}

// The header of an opened ".arc" or ".nod" whose element count must be the index's.
bool CapcaleraAlPas(FILE *f, const char *tipus, const char *nom, const char *nom_error, uint32_t n,
                    CAPCALERA_VECTOR *cap)
{
    if (!LlegeixCapcaleraEdicio(f, tipus, nom, cap)) return false;
    // The index is used by position against this file, so a different count would make its offsets
    // and numbers refer to other elements.
    if (cap->n_elements == n) return true;
    MostraErrorIndexNoCoincideix(nom_error);
    return false;
}

uint32_t LlegeixEnterCella(const BASE_DADES_XP *bd, uint32_t camp, const uint8_t *registre)
{
    return LlegeixEnterRegistre(bd, camp, reinterpret_cast<const char *>(registre));
}

// The number right-aligned in its cell; a number wider than the cell leaves it as it was.
void PosaEnterCella(const BASE_DADES_XP *bd, uint32_t camp, uint8_t *registre, uint32_t valor)
{
    // A field number at or past ncamps stands for a field the table lacks, and is passed over.
    // RenumeraNodesArcs relies on this when the table has just one of the two node fields.
    if (camp >= bd->ncamps) return;
    const CAMP_BD_XP &c = bd->Camp[camp];
    char xifres[20];
    // The digits come units first, so digit k goes k places left of the cell's last byte: 120 in a
    // cell of 5 bytes becomes two spaces and then 120.
    const uint32_t n = XifresDesDeLaDarrera(valor, xifres);
    if (n > c.BytesPerCamp) return;
    uint8_t *p = registre + c.BytesAcumulats;
    memset(p, ' ', c.BytesPerCamp - n);
    for (uint32_t k = 0; k < n; k++)
        p[c.BytesPerCamp - 1 - k] = static_cast<uint8_t>(xifres[k]);
}

// n bytes of the open data file from `offset` to its end, into `b`.
bool LlegeixCua(BASE_DADES_XP *bd, uint64_t offset, std::vector<uint8_t> &b)
{
    uint64_t mida = 0;
    OblidaLecturaStreamBDXP(bd);
    if (!DonaMidaEdicio(bd->pf, bd->NomFitxer, &mida)) return false;
    try
    {
        // An offset at or past the end of the file gives an empty buffer and no error; the callers
        // find a short file by comparing the size with what the records need.
        b.resize(mida > offset ? static_cast<size_t>(mida - offset) : 0);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes, static_cast<uint64_t>(mida - offset));
        return false;
    }
    return LlegeixAEdicio(bd->pf, bd->NomFitxer, offset, b.data(), b.size());
}

// Records of a list of node records: the bytes of all of them.
std::vector<uint8_t> BytesNodes(const REGISTRE_NODE *nodes, uint32_t n)
{
    std::vector<uint8_t> b(8ull * n);
    for (uint32_t i = 0; i < n; i++)
        PosaRegistreNode(&b[8ull * i], nodes[i]);
    return b;
}

} // namespace

// Works on the part of the table from the element's first record to the end of the file: read
// once, compacted in memory, written back and the file cut. The records before that point stay
// untouched, which is right because the table is ordered by identifier. With identifiers 0, 1, 1,
// 2, 3 and element 1, the part read is 1, 1, 2, 3 and 1, 2 is written, leaving 0, 1, 2.
int EsborraRegistresElementTaula(BASE_DADES_XP *bd, uint32_t element)
{
    if (bd->IdGrafic >= bd->ncamps)
    {
        MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
        return 1;
    }
    uint32_t primer = 0, n = 0;
    if (CercaRegistresElement(bd, element, &primer, &n) != 0) return 1;
    // Without records of the element every greater identifier still drops: from the first record.
    const uint32_t p0 = n ? primer : 0;
    const uint64_t L = bd->BytesPerRegistre, H = bd->OffsetPrimerRegistre;
    std::vector<uint8_t> cua;
    if (!LlegeixCua(bd, H + p0 * L, cua)) return 1;
    const uint64_t n_regs = bd->nregistres > p0 ? bd->nregistres - p0 : 0;
    // The record count held in memory may promise more than the file has; this is found here,
    // before anything is written.
    if (cua.size() < n_regs * L)
    {
        MostraErrorLectura(bd->NomFitxer);
        return 1;
    }
    // The element's own records (first of the run) dropped and the others lowered in the one buffer
    // read, moved down in place; the bytes after the records follow them.
    uint64_t desti = 0;
    // Starting at n skips the element's own records, which open the part read. When n is 0 the
    // loop starts at the first record of the table and drops nothing.
    for (uint64_t r = n; r < n_regs; r++)
    {
        uint8_t *reg = &cua[r * L];
        uint32_t id = LlegeixEnterCella(bd, bd->IdGrafic, reg);
        if (id > element) PosaEnterCella(bd, bd->IdGrafic, reg, id - 1);
        // The destination is never beyond the source, so moving a record down cannot overwrite one
        // still to be visited. With n = 0 both positions stay equal and nothing is moved.
        if (desti != r * L) memmove(&cua[desti], reg, L);
        desti += L;
    }
    // What follows the last record, such as the end mark of a DBF file, is carried down behind the
    // records that stay.
    const uint64_t resta = cua.size() - n_regs * L;
    if (resta && desti != n_regs * L) memmove(&cua[desti], &cua[n_regs * L], resta);
    const uint64_t mida_nova = desti + resta;
    OblidaLecturaStreamBDXP(bd);
    if (!EscriuAEdicio(bd->pf, bd->NomFitxer, H + p0 * L, cua.data(), mida_nova)) return 1;
    // The new tail is n records shorter than the old one, so without the cut the old last bytes
    // would remain after it. With no record dropped the size is the same and no cut is needed.
    if (n && CanviaMidaFitxerObert(bd->pf, static_cast<int32_t>(H + p0 * L + mida_nova)) != 0)
    {
        MostraErrorEscriptura(bd->NomFitxer);
        return 1;
    }
    // The count is lowered in memory after the data is in place, and then written to the header
    // from there.
    bd->nregistres -= n;
    OblidaLecturaStreamBDXP(bd);
    return EscriuNRegistresDBF(bd) == 1 ? 0 : 1;
}

// Rebuilds the node file without the node's 8-byte record and without its list of arcs, then drops
// the node from the node table. The file is a 48-byte header, one record per node and the lists of
// arc numbers, so taking out a node moves the lists for two reasons: a shorter record area and a
// missing list. The arcs' own references to nodes are left to RenumeraNodesArcs.
int EsborraNode(const char *cami_arc, uint32_t node, INDEX_TOPOLOGIC *index)
{
    const std::string cami_nod = CamiNodes(cami_arc);
    FITXER_EDICIO f(cami_nod.c_str(), "r+b");
    if (!f) return 1;
    CAPCALERA_VECTOR cap{};
    if (!CapcaleraAlPas(f, "nod", cami_nod.c_str(), cami_arc, index->n_nodes, &cap)) return 1;
    if (node >= index->n_nodes)
    {
        ErrorIntern(__LINE__, MODUL_EDICIO);
        return 1;
    }
    uint64_t mida = 0;
    if (!DonaMidaEdicio(f, cami_nod.c_str(), &mida)) return 1;
    std::vector<uint8_t> cap_bytes(48);
    if (!LlegeixAEdicio(f, cami_nod.c_str(), 0, cap_bytes.data(), 48)) return 1;
    TAULA_EDICIO t(cami_nod.c_str(), nullptr, nullptr);
    // The table is opened before the index or the node file changes, so a table that cannot be
    // opened stops the step with both intact.
    if (!t.ObreDadesAmbIdGrafic()) return 1;

    const uint32_t N = index->n_nodes;
    REGISTRE_NODE *nodes = index->nodes;
    // Offset and length are copied now because the memmove below overwrites this record. The
    // length is the padded one: 3 arcs take 12 bytes and occupy 16.
    const uint64_t off = nodes[node].offset_arcs;
    const uint64_t L = nodes[node].n_arcs ? Pad8(4ull * nodes[node].n_arcs) : 0;
    PLA_FITXER pla;
    // The header's place in the plan is reserved first, but its bytes are filled in further down,
    // once the index holds the new node count.
    auto &b_cap = pla.Substitueix(0, 48, 48);
    // With the last node gone the file is reduced to its header with a count of 0, and the index
    // keeps no node array.
    if (N == 1)
    {
        free(index->nodes);
        index->nodes = nullptr;
        index->n_nodes = 0;
    }
    else
    {
        const uint64_t ini_llistes = 48 + 8ull * N;
        // Lists lying after the removed one move down by its length. This has to run before the
        // records are shifted, while `node` still names the removed one.
        for (uint32_t i = 0; i < N; i++)
            if (i != node && L && nodes[i].offset_arcs > off)
                nodes[i].offset_arcs -= static_cast<uint32_t>(L);
        memmove(nodes + node, nodes + node + 1, sizeof(REGISTRE_NODE) * (N - 1 - node));
        index->n_nodes = N - 1;
        // The lists come after the record area, which loses 8 bytes. With 5 nodes the lists start
        // at 88; if the removed node's list takes 8 bytes at 96, a list at 104 goes to 96 in the
        // loop above and to 88 here, while one at 88 goes to 80, where the area now starts.
        for (uint32_t i = 0; i < N - 1; i++)
            nodes[i].offset_arcs -= 8;
        std::vector<uint8_t> regs = BytesNodes(nodes, N - 1);
        pla.Substitueix(48, 8ull * N, regs.size()) = regs;
        if (L && off >= ini_llistes && off + L <= mida)
        {
            pla.Conserva(ini_llistes, off - ini_llistes);
            pla.Conserva(off + L, mida - (off + L));
        }
        else
            pla.Conserva(ini_llistes, mida > ini_llistes ? mida - ini_llistes : 0);
    }
    // The header is kept as it was read except for the element count, the 4 bytes at position 40.
    kxle::PosaU32(&cap_bytes[40], index->n_nodes);
    b_cap = cap_bytes;
    pla.Calcula();
    if (!pla.Executa(f, cami_nod.c_str()) || f.Tanca() != 0) return 1;
    return EsborraRegistresElementTaula(t.bd(), node) != 0 || t.TancaDades() != 0 ? 1 : 0;
}

// Lowers the node numbers above `node` in the index's arcs, in the arc file's records and in the
// arc table. It goes with EsborraNode, which leaves the arcs with their old node numbers, and must
// run once for each node removed, as a second run would lower them again.
int RenumeraNodesArcs(const char *cami_arc, uint32_t node, BASE_DADES_XP *taula_arcs, INDEX_TOPOLOGIC *index)
{
    if (!ComprovaExtensioEdicio(cami_arc, "arc")) return 1;
    FITXER_EDICIO f(cami_arc, "r+b");
    if (!f) return 1;
    TAULA_EDICIO t(cami_arc, taula_arcs, nullptr);
    if (!t.bd()) return 1;
    BASE_DADES_XP *bd = t.bd();
    uint32_t ni = 0, nf = 0;
    if (DonaCampsTopologicsArc(t.handle(), nullptr, &ni, &nf, nullptr, nullptr) != 0 || !t.ObreDades())
        return 1;
    // With node 4 removed, 3 stays 3 and 7 becomes 6. The number 4 itself is left alone: when
    // EsborraArc calls this, it belongs to the arc being removed, whose record goes in a later
    // step.
    auto baixa = [node](uint32_t x) { return x > node ? x - 1 : x; };
    // The table read and checked whole before anything is written.
    const uint64_t L = bd->BytesPerRegistre, H = bd->OffsetPrimerRegistre;
    std::vector<uint8_t> regs;
    // A table with neither node field, or with no records, needs no change and is not read.
    const bool cal_taula = (ni < bd->ncamps || nf < bd->ncamps) && bd->nregistres > 0;
    if (cal_taula)
    {
        if (!LlegeixCua(bd, H, regs)) return 1;
        if (regs.size() < L * bd->nregistres)
        {
            MostraErrorLectura(bd->NomFitxer);
            return 1;
        }
        // The bytes after the last record are cut from the buffer, so that the later write covers
        // the records alone.
        regs.resize(static_cast<size_t>(L * bd->nregistres));
        for (uint32_t r = 0; r < bd->nregistres; r++)
        {
            uint8_t *reg = &regs[L * r];
            // The node numbers come from the index through the record's own ID_GRAFIC and not from
            // the old cells, so several records of one arc get the same pair.
            uint32_t a = LlegeixEnterCella(bd, bd->IdGrafic, reg);
            // A record of an arc that the layer does not have would index past the arcs.
            if (a >= index->n_arcs)
            {
                ErrorIntern(__LINE__, MODUL_EDICIO);
                return 1;
            }
            // The index still holds the old numbers here, so they are lowered on their way into
            // the cell; the index itself is lowered in the loop after this one. With that loop
            // first, these lines would lower them twice.
            PosaEnterCella(bd, ni, reg, baixa(index->arcs[a].node_ini));
            PosaEnterCella(bd, nf, reg, baixa(index->arcs[a].node_fi));
        }
    }
    for (uint32_t i = 0; i < index->n_arcs; i++)
    {
        index->arcs[i].node_ini = baixa(index->arcs[i].node_ini);
        index->arcs[i].node_fi = baixa(index->arcs[i].node_fi);
    }
    if (!EscriuRegistresArcsEdicio(f, cami_arc, 48, index->arcs, index->n_arcs) || f.Tanca() != 0) return 1;
    if (cal_taula)
    {
        OblidaLecturaStreamBDXP(bd);
        if (!EscriuAEdicio(bd->pf, bd->NomFitxer, H, regs.data(), regs.size())) return 1;
        OblidaLecturaStreamBDXP(bd);
    }
    return t.TancaDades() == 0 ? 0 : 1;
}

// For a node that stays in the layer: its list loses the arc, its count and type are worked out
// again, and the node table is updated to match. The arc must still be in the index under its old
// number, because the list is searched by that number and the arcs left in it are looked up in the
// index.
int TreuArcDeNode(const char *cami_arc, uint32_t node, uint32_t arc, INDEX_TOPOLOGIC *index)
{
    const std::string cami_nod = CamiNodes(cami_arc);
    FITXER_EDICIO f(cami_nod.c_str(), "r+b");
    if (!f) return 1;
    CAPCALERA_VECTOR cap{};
    if (!CapcaleraAlPas(f, "nod", cami_nod.c_str(), cami_nod.c_str(), index->n_nodes, &cap)) return 1;
    if (node >= index->n_nodes)
    {
        ErrorIntern(__LINE__, MODUL_EDICIO);
        return 1;
    }
    REGISTRE_NODE *nodes = index->nodes;
    const uint32_t c = nodes[node].n_arcs;
    const uint64_t off = nodes[node].offset_arcs;
    std::vector<uint32_t> llista;
    try
    {
        llista.resize(c);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes, 4ull * c);
        return 1;
    }
    if (!LlegeixU32Edicio(f, cami_nod.c_str(), off, llista.data(), c)) return 1;
    size_t k = 0;
    while (k < llista.size() && llista[k] != arc)
        k++;
    // A list without the arc means that file and index disagree; the step ends before either is
    // changed.
    if (k == llista.size())
    {
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, cami_nod.c_str());
        return 1;
    }
    uint64_t mida = 0;
    if (!DonaMidaEdicio(f, cami_nod.c_str(), &mida)) return 1;
    TAULA_EDICIO t(cami_nod.c_str(), nullptr, nullptr);
    uint32_t an = 0, tn = 0;
    // Opening and closing the table's data here tries it out, so that a table that cannot be
    // opened is found before the node file is written. The real update of the table comes last.
    if (!t.bd() || DonaCampsTopologicsNode(t.handle(), &an, &tn) != 0 || !t.ObreDades() ||
        t.TancaDades() != 0)
        return 1;

    llista.erase(llista.begin() + static_cast<long>(k));
    // The arc was found in the list, so c is at least 1 and the subtraction cannot wrap round.
    const uint32_t c2 = c - 1;
    const uint64_t L = Pad8(4ull * c), L2 = Pad8(4ull * c2);
    uint8_t tipus = nodes[node].tipus_node;
    // A ring arc starts and ends at the same node. The bounds test keeps a wrong number in the
    // list from reading past the index's arcs.
    auto anell = [&](uint32_t a)
    { return a < index->n_arcs && index->arcs[a].node_ini == index->arcs[a].node_fi; };
    // One arc left gives type 2 if it is a ring and 3 otherwise; two arcs left give 1, or 0 when
    // either is a ring. With any other count the node keeps the type it had.
    if (c2 == 1)
        tipus = anell(llista[0]) ? 2 : 3;
    else if (c2 == 2)
        tipus = anell(llista[0]) || anell(llista[1]) ? 0 : 1;
    nodes[node].n_arcs = static_cast<uint16_t>(c2);
    nodes[node].tipus_node = tipus;
    std::vector<uint8_t> b(static_cast<size_t>(L2), 0);
    for (uint32_t i = 0; i < c2; i++)
        kxle::PosaU32(&b[4ull * i], llista[i]);

    // The padding decides whether the file has to be rebuilt: going from 4 arcs to 3 keeps 16
    // bytes and is written in place, while going from 3 to 2 shrinks the list from 16 bytes to 8
    // and moves what follows.
    if (L2 == L)
    {
        // The padded list keeps its size: only the node's record and its list change.
        uint8_t reg[8];
        PosaRegistreNode(reg, nodes[node]);
        if (!EscriuAEdicio(f, cami_nod.c_str(), 48 + 8ull * node, reg, sizeof reg) ||
            !EscriuAEdicio(f, cami_nod.c_str(), off, b.data(), b.size()) || f.Tanca() != 0)
            return 1;
        return ActualitzaRegistresNodeTaula(t.handle(), node, c2, tipus);
    }
    PLA_FITXER pla;
    const uint64_t ini_llistes = 48 + 8ull * index->n_nodes;
    if (L2 != L)
        for (uint32_t i = 0; i < index->n_nodes; i++)
            if (i != node && nodes[i].offset_arcs > off)
                nodes[i].offset_arcs -= static_cast<uint32_t>(L - L2);
    // The records are turned into bytes after the offsets were lowered, so the file gets the same
    // offsets as the index.
    std::vector<uint8_t> regs = BytesNodes(nodes, index->n_nodes);
    pla.Conserva(0, 48);
    pla.Substitueix(48, regs.size(), regs.size()) = regs;
    pla.Conserva(ini_llistes, off - ini_llistes);
    pla.Substitueix(off, L, L2) = b;
    if (off + L < mida) pla.Conserva(off + L, mida - (off + L));
    pla.Calcula();
    if (!pla.Executa(f, cami_nod.c_str()) || f.Tanca() != 0) return 1;
    return ActualitzaRegistresNodeTaula(t.handle(), node, c2, tipus);
}

// Lowers the arc numbers above `arc` in the lists of the nodes. The lists are in the file and not
// in the index, so the whole list area is read, changed in memory and written back. The arc must
// already be out of the lists, because an entry equal to `arc` would stay and then name the next
// arc.
int RenumeraArcsNodes(const char *cami_arc, uint32_t arc, INDEX_TOPOLOGIC *index)
{
    // Removing the layer's last node leaves no list to change.
    if (index->n_nodes == 0) return 0;
    const std::string cami_nod = CamiNodes(cami_arc);
    FITXER_EDICIO f(cami_nod.c_str(), "r+b");
    if (!f) return 1;
    uint64_t mida = 0;
    if (!DonaMidaEdicio(f, cami_nod.c_str(), &mida)) return 1;
    const uint64_t ini = 48 + 8ull * index->n_nodes;
    std::vector<uint8_t> b;
    try
    {
        b.resize(mida > ini ? static_cast<size_t>(mida - ini) : 0);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes, mida - ini);
        return 1;
    }
    if (!LlegeixAEdicio(f, cami_nod.c_str(), ini, b.data(), b.size())) return 1;
    // Only the bytes between the first and the last number lowered are written back.
    uint64_t primer_canvi = b.size(), fi_canvi = 0;
    for (uint32_t i = 0; i < index->n_nodes; i++)
    {
        const REGISTRE_NODE &r = index->nodes[i];
        // The offset is compared with the start of the lists first, because the subtraction after
        // it would wrap round for a smaller one. An offending list stops the step before anything
        // is written.
        if (r.offset_arcs < ini || r.offset_arcs - ini + 4ull * r.n_arcs > b.size())
        {
            MostraErrorLectura(cami_nod.c_str());
            return 1;
        }
        for (uint32_t q = 0; q < r.n_arcs; q++)
        {
            uint8_t *p = &b[r.offset_arcs - ini + 4ull * q];
            uint32_t a = kxle::TreuU32(p);
            if (a > arc)
            {
                kxle::PosaU32(p, a - 1);
                const uint64_t o = static_cast<uint64_t>(p - b.data());
                primer_canvi = std::min(primer_canvi, o);
                fi_canvi = std::max(fi_canvi, o + 4);
            }
        }
    }
    if (fi_canvi > primer_canvi &&
        !EscriuAEdicio(f, cami_nod.c_str(), ini + primer_canvi, &b[primer_canvi], fi_canvi - primer_canvi))
        return 1;
    return f.Tanca() == 0 ? 0 : 1;
}

// Cuts up to four byte runs out of the arc file: the arc's 56-byte record, its vertices of 16
// bytes each, its 24-byte height record and its heights. The offsets of the other arcs are
// recalculated to match, and at the end the arc's records leave the arc table. The nodes must have
// been dealt with before, since the arc's end nodes can no longer be read from the index
// afterwards.
int EsborraRegistreArc(const char *cami_arc, uint32_t arc, BASE_DADES_XP *taula_arcs, INDEX_TOPOLOGIC *index)
{
    if (!ComprovaExtensioEdicio(cami_arc, "arc")) return 1;
    FITXER_EDICIO f(cami_arc, "r+b");
    if (!f) return 1;
    CAPCALERA_VECTOR cap{};
    if (!CapcaleraAlPas(f, "arc", cami_arc, cami_arc, index->n_arcs, &cap)) return 1;
    if (arc >= cap.n_elements)
    {
        MostraErrorElementForaRang();
        return 1;
    }
    const bool amb_3d = (cap.indicadors & 0x10) != 0;
    // The header's flag and the index must agree on whether there are heights; otherwise the
    // height section would be left unadjusted, or be looked for where there is none.
    if (amb_3d != (index->arcs_3d != nullptr))
    {
        MostraErrorIndexNoCoincideix(cami_arc);
        return 1;
    }
    uint64_t mida = 0;
    if (!DonaMidaEdicio(f, cami_arc, &mida)) return 1;
    std::vector<uint8_t> cap_bytes(48);
    if (!LlegeixAEdicio(f, cami_arc, 0, cap_bytes.data(), 48)) return 1;
    TAULA_EDICIO t(cami_arc, taula_arcs, nullptr);
    if (!t.ObreDadesAmbIdGrafic()) return 1;

    const uint32_t N = index->n_arcs;
    REGISTRE_ARC *arcs = index->arcs;
    REGISTRE_3D *r3d = index->arcs_3d;
    PLA_FITXER pla;
    // Without its last arc the layer keeps only the header, written with a count of 0 near the end
    // of the function; the index's arrays are freed and set to null.
    if (N == 1)
    {
        free(index->arcs);
        free(index->arcs_3d);
        index->arcs = nullptr;
        index->arcs_3d = nullptr;
        index->n_arcs = 0;
    }
    else
    {
        // The byte runs that go: the record (with the record area), the vertices, the height record
        // (with the height records) and the heights.
        const uint64_t ini_dades = 48 + 56ull * N;
        const uint64_t ov = arcs[arc].offset_vertexs, lv = 16ull * arcs[arc].n_vertexs;
        const REGISTRE_ARC &ultim = arcs[N - 1];
        // The height section starts where the last arc's vertices end: 32 bytes, then 24 for each
        // arc, then the heights themselves. Its position is derived from that arc and not read
        // from the file.
        const uint64_t h0 = static_cast<uint64_t>(ultim.offset_vertexs) + 16ull * ultim.n_vertexs;
        const uint64_t ini_r3d = h0 + 32, fi_r3d = ini_r3d + 24ull * N;
        uint64_t oz = 0, lz = 0;
        // An arc without heights carries a marker instead of an offset; lz then stays 0 and the
        // tests on heights below are passed over.
        if (r3d && r3d[arc].offset_z != OFFSET_Z_SENSE_VALORS)
        {
            oz = r3d[arc].offset_z;
            lz = 8 * NombreValorsZ(r3d[arc].codi_nz, arcs[arc].n_vertexs);
        }
        // Turns an old file offset into the new one by taking off the removed runs that lie before
        // it. With no heights and an arc of 4 vertices removed, an arc stored after it moves down
        // by 56 + 64 = 120 bytes and one stored before it by 56.
        auto nou = [&](uint64_t x)
        {
            uint64_t y = x - 56;
            if (x >= ov + lv) y -= lv;
            if (r3d && x >= fi_r3d) y -= 24;
            if (lz && x >= oz + lz) y -= lz;
            return y;
        };
        // When the arc removed is the last one, the one before it becomes last, and the height
        // section will be looked for at the end of its vertices. If the two are adjacent in the
        // file, that end is ov and h0 is ov + lv, and both map to ov - 56, so the test below
        // holds.
        const uint32_t darrer = arc == N - 1 ? N - 2 : N - 1;
        const uint64_t fi_darrer =
            static_cast<uint64_t>(arcs[darrer].offset_vertexs) + 16ull * arcs[darrer].n_vertexs;
        // The pieces must lie where the records say, and the height section stay where the new last
        // arc's vertices end; anything else is a file this step does not know how to shorten.
        if (ov < ini_dades || ov + lv > mida ||
            (r3d && (ov + lv > h0 || fi_r3d > mida || nou(fi_darrer) != nou(h0))) ||
            (lz && (oz < fi_r3d || oz + lz > mida)))
        {
            MostraErrorIndexNoCoincideix(cami_arc);
            return 1;
        }
        // The offsets are changed while the arrays still have their old positions; shifting the
        // records down comes after. The function `nou` works from copies of the removed runs'
        // limits, so it does not depend on the records being overwritten.
        for (uint32_t i = 0; i < N; i++)
        {
            if (i == arc) continue;
            arcs[i].offset_vertexs = static_cast<uint32_t>(nou(arcs[i].offset_vertexs));
            if (r3d && r3d[i].offset_z != OFFSET_Z_SENSE_VALORS)
                r3d[i].offset_z = static_cast<uint32_t>(nou(r3d[i].offset_z));
        }
        memmove(arcs + arc, arcs + arc + 1, sizeof(REGISTRE_ARC) * (N - 1 - arc));
        if (r3d) memmove(r3d + arc, r3d + arc + 1, sizeof(REGISTRE_3D) * (N - 1 - arc));
        index->n_arcs = N - 1;

        auto &b_cap = pla.Substitueix(0, 48, 48);
        kxle::PosaU32(&cap_bytes[40], N - 1);
        b_cap = cap_bytes;
        auto &b_regs = pla.Substitueix(48, 56ull * N, 56ull * (N - 1));
        b_regs.assign(56ull * (N - 1), 0);
        for (uint32_t i = 0; i + 1 < N; i++)
            PosaRegistreArc(&b_regs[56ull * i], arcs[i]);
        // A run of the old file that is not copied as it stands: `a` is its start, `m` its length,
        // and `b` its replacement, or null when the run just disappears.
        struct TALL
        {
            uint64_t a, m;
            std::vector<uint8_t> *b;
        };
        std::vector<TALL> talls{{ov, lv, nullptr}};
        std::vector<uint8_t> b3d;
        if (r3d)
        {
            b3d.assign(24ull * (N - 1), 0);
            for (uint32_t i = 0; i + 1 < N; i++)
                PosaRegistre3D(&b3d[24ull * i], r3d[i]);
            talls.push_back({ini_r3d, 24ull * N, &b3d});
        }
        if (lz) talls.push_back({oz, lz, nullptr});
        // The loop below goes through the file once from start to end, so the runs have to come in
        // ascending order.
        std::sort(talls.begin(), talls.end(), [](const TALL &x, const TALL &y) { return x.a < y.a; });
        uint64_t cursor = ini_dades;
        for (const TALL &x : talls)
        {
            // Whatever lies between two runs is kept unchanged, including the 32 bytes that open
            // the height section.
            if (x.a > cursor) pla.Conserva(cursor, x.a - cursor);
            if (x.b) pla.Substitueix(x.a, x.m, x.b->size()) = *x.b;
            cursor = x.a + x.m;
        }
        if (mida > cursor) pla.Conserva(cursor, mida - cursor);
    }
    if (N == 1)
    {
        kxle::PosaU32(&cap_bytes[40], 0);
        pla.Substitueix(0, 48, 48) = cap_bytes;
    }
    pla.Calcula();
    if (!pla.Executa(f, cami_arc) || f.Tanca() != 0) return 1;
    // The table is changed after the arc file has been written and closed, so a failure in the
    // file leaves the table as it was.
    return EsborraRegistresElementTaula(t.bd(), arc) != 0 || t.TancaDades() != 0 ? 1 : 0;
}

// Rebuilds the caller's summaries from the index instead of adjusting them. Both outputs may be
// null; the arc count is handed over even when the summaries are not wanted or cannot be renewed.
bool RefrescaResums(RESUM_ARC **resums, uint32_t *n_arcs_sortida, const INDEX_TOPOLOGIC *index)
{
    if (n_arcs_sortida) *n_arcs_sortida = index->n_arcs;
    if (!resums) return true;
    if (!RenovaResums(resums, index->n_arcs)) return false;
    RESUM_ARC *r = *resums;
    for (uint32_t j = 0; j < index->n_arcs; j++)
        r[j] = {index->arcs[j].envolupant, index->arcs[j].n_vertexs, index->arcs[j].offset_vertexs};
    return true;
}

namespace
{
// Lowers every number of the caller's node set above `node`.
void BaixaConjuntNodes(CONJUNT_U32 *c, uint32_t node)
{
    if (!c) return;
    for (uint32_t i = 0; i < c->n; i++)
        if (c->elements[i] > node) c->elements[i]--;
}

// The ".pol" side entry of the arc removed and its list entries dropped, greater arc numbers lowered,
// lists and records moved with it: one pass over the file.
bool TreuArcPoligons(FILE *f, const char *cami_pol, uint32_t arc, uint32_t N, INDEX_TOPOLOGIC *index)
{
    // `N` is the arc count from before the removal: the file still has that many side entries,
    // while index->n_arcs has already been lowered by EsborraRegistreArc.
    const uint32_t P = index->n_poligons;
    uint64_t mida = 0;
    if (!DonaMidaPolEdicio(f, cami_pol, &mida)) return false;
    std::vector<std::vector<ENTRADA_LLISTA_ARCS>> llistes(P);
    for (uint32_t k = 0; k < P; k++)
    {
        const REGISTRE_POLIGON &p = index->poligons[k];
        if (p.n_arcs == 0) continue;
        llistes[k].resize(p.n_arcs);
        if (!LlegeixEntradesEdicio(f, cami_pol, p.offset_arcs, llistes[k].data(), p.n_arcs)) return false;
    }
    // After the header come 8 bytes for each arc, the numbers of the polygons on its two sides.
    // The removed arc's pair is taken out, which moves everything after it down by 8.
    std::vector<uint8_t> costats(8ull * N);
    if (!LlegeixAEdicio(f, cami_pol, 48, costats.data(), costats.size())) return false;
    costats.erase(costats.begin() + 8ll * arc, costats.begin() + 8ll * arc + 8);

    PLA_FITXER pla;
    pla.Conserva(0, 48);
    pla.Substitueix(48, 8ull * N, costats.size()) = costats;
    const uint64_t ini_regs = 48 + 8ull * N;
    auto &b_regs = pla.Substitueix(ini_regs, 64ull * P, 64ull * P);
    std::vector<uint64_t> nous(P, 0);
    std::vector<uint32_t> ordre;
    for (uint32_t k = 0; k < P; k++)
        if (index->poligons[k].n_arcs) ordre.push_back(k);
    // The plan is built from the start of the file onwards, but the polygons' lists need not be
    // stored in polygon order, so they are visited by offset.
    std::sort(ordre.begin(), ordre.end(),
              [&](uint32_t x, uint32_t y)
              { return index->poligons[x].offset_arcs < index->poligons[y].offset_arcs; });
    uint64_t cursor = ini_regs + 64ull * P;
    for (uint32_t k : ordre)
    {
        REGISTRE_POLIGON &p = index->poligons[k];
        std::vector<ENTRADA_LLISTA_ARCS> nova;
        for (const ENTRADA_LLISTA_ARCS &e : llistes[k])
        {
            if (e.arc == arc)
            {
                // The word after the arc count counts the outer entries, unless it counts nothing.
                if ((e.indicadors & ARC_ANELL_EXTERIOR) && p.n_parts != 0xFFFFFFFFu && p.n_parts > 0)
                    p.n_parts--;
                continue;
            }
            ENTRADA_LLISTA_ARCS x = e;
            if (x.arc > arc) x.arc--;
            nova.push_back(x);
        }
        // Entries take 5 bytes, a flag byte and a 4-byte arc number, and the list is padded: 3
        // entries fill 15 bytes and take 16, and with one removed the 10 bytes still take 16.
        const uint64_t a = p.offset_arcs, m = Pad8(5ull * p.n_arcs);
        // A list that starts before the end of the previous one or runs past the file cannot be
        // placed in the plan; the file has not been written at this point.
        if (a < cursor || a + m > mida)
        {
            MostraErrorIndexNoCoincideix(cami_pol);
            return false;
        }
        if (a > cursor) pla.Conserva(cursor, a - cursor);
        // The plan stores the list's new offset in nous[k] when Calcula runs, so `nous` got its
        // full size beforehand and must not grow while the plan is in use.
        auto &b = pla.Substitueix(a, m, Pad8(5ull * nova.size()), &nous[k]);
        b.assign(static_cast<size_t>(Pad8(5ull * nova.size())), 0);
        for (size_t q = 0; q < nova.size(); q++)
        {
            b[5 * q] = nova[q].indicadors;
            kxle::PosaU32(&b[5 * q + 1], nova[q].arc);
        }
        p.n_arcs = static_cast<uint32_t>(nova.size());
        cursor = a + m;
    }
    if (mida > cursor) pla.Conserva(cursor, mida - cursor);
    pla.Calcula();
    // The polygon records are filled in only now, because the new offsets exist once Calcula has
    // run; their place in the plan was reserved earlier with the size unchanged.
    b_regs.assign(64ull * P, 0);
    for (uint32_t k = 0; k < P; k++)
    {
        // A polygon may have just lost its last arc, so its count is 0 although its list was in
        // the plan; the list read at the start tells that case apart. A polygon that had no list
        // moves down by the 8 bytes of the missing side entry, if its offset is that large.
        if (index->poligons[k].n_arcs || !llistes[k].empty())
            index->poligons[k].offset_arcs = static_cast<uint32_t>(nous[k]);
        else if (index->poligons[k].offset_arcs >= 8)
            index->poligons[k].offset_arcs -= 8;
        PosaRegistrePoligon(&b_regs[64ull * k], index->poligons[k]);
    }
    return pla.Executa(f, cami_pol);
}
} // namespace

int UneixArcsPseudoNode(const char *cami_pol, const char *cami_arc, uint32_t primer, uint32_t segon,
                        BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs,
                        const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums, uint32_t *n_arcs_sortida,
                        INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions, CONJUNT_ORDENAT_U32 *conjunt1,
                        CONJUNT_ORDENAT_U32 *conjunt2)
{
    uint32_t n = 0;
    // A pseudo-node's two arcs are joined whatever their records say: the bits that ask the chain
    // join to compare attributes (0x02 is also "dissolve pseudo-nodes") are not handed on.
    OPCIONS_EDICIO op{};
    // The options are copied so that clearing the bits does not alter the caller's; null options
    // count as all bits clear.
    if (opcions) op = *opcions;
    op.octet[0] &= static_cast<uint8_t>(~(OPCIO_EDICIO_COMPARA_ATRIBUTS_1 | OPCIO_EDICIO_COMPARA_ATRIBUTS_2));
    uint32_t r = UneixCadenaArcs(cami_pol, cami_arc, primer, segon, taula_pol, taula_arcs, transformacio,
                                 nullptr, &n, nullptr, index, &op, conjunt1, conjunt2);
    if (r == UNEIX_INDEX_NO_COINCIDEIX)
        MostraErrorIndexNoCoincideix(cami_arc);
    else if (r != 0 && r != UNEIX_ERROR && r != UNEIX_ERROR_INTERN)
        ErrorIntern(__LINE__, MODUL_EDICIO); // a pseudo-node's two arcs the chain join refuses
    if (r != 0) return 1;
    // The chain join was given no summaries to update, so they are rebuilt from the index it left.
    return RefrescaResums(resums, n_arcs_sortida, index) ? 0 : 1;
}

bool SegonArcPrimerPseudoNode(const char *cami_pol, const char *cami_arc, uint32_t node, const uint32_t ab[2],
                              BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs,
                              const TRANSFORMACIO_SR *transformacio, INDEX_TOPOLOGIC *index)
{
    // True when the second arc runs into the first. At node 7, with the first arc going 7 to 9 and
    // the second 4 to 7, the second has to come first; with the first going 4 to 7 and the second
    // 7 to 9, the given order stands.
    bool b_primer = index->arcs[ab[1]].node_fi == index->arcs[ab[0]].node_ini;
    if (index->arcs[ab[0]].node_fi != node && index->arcs[ab[1]].node_fi != node)
    {
        // Both arcs leave the node: the chain join starts at the first arc's far end, where a
        // junction stops it, so the order that the join's own check accepts is taken.
        OPCIONS_EDICIO prova{};
        prova.octet[0] = OPCIO_EDICIO_NOMES_COMPROVA;
        uint32_t n = 0;
        // A result other than 0 means that the join refuses the order ab[0], ab[1], and so the
        // second arc is to go first.
        b_primer = UneixCadenaArcs(cami_pol, cami_arc, ab[0], ab[1], taula_pol, taula_arcs, transformacio,
                                   nullptr, &n, nullptr, index, &prova, nullptr, nullptr) != 0;
    }
    return b_primer;
}

// Joins the two arcs at each node of the set that is still of type NODE_LINIA. The set is sorted
// in place, so the caller gets it back in ascending order, and the first failure ends the work
// with the earlier joins already done.
int DissolPseudoNodes(const char *cami_pol, const char *cami_arc, BASE_DADES_XP *taula_pol,
                      BASE_DADES_XP *taula_arcs, const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                      uint32_t *n_arcs_sortida, INDEX_TOPOLOGIC *index, CONJUNT_U32 *nodes,
                      const OPCIONS_EDICIO *opcions, CONJUNT_ORDENAT_U32 *conjunt1,
                      CONJUNT_ORDENAT_U32 *conjunt2)
{
    if (!nodes || nodes->n == 0) return 0;
    std::sort(nodes->elements, nodes->elements + nodes->n);
    {
        // Opening the arc file for update just tests that it can be written; the block closes it
        // again before any join works on the layer.
        FITXER_EDICIO fa(cami_arc, "r+b");
        if (!fa) return 1;
    }
    const std::string cami_nod = CamiNodes(cami_arc);
    // The set is walked from the greatest number down: when a node disappears the numbers above it
    // drop, while the smaller ones still to be visited stay valid.
    for (uint32_t i = nodes->n; i-- > 0;)
    {
        const uint32_t node = nodes->elements[i];
        if (node >= index->n_nodes || index->nodes[node].tipus_node != NODE_LINIA) continue;
        // The node's type promises two arcs and `ab` has room for two, so any other count is an
        // internal error.
        if (index->nodes[node].n_arcs != 2)
        {
            ErrorIntern(__LINE__, MODUL_EDICIO);
            return 1;
        }
        uint32_t ab[2];
        {
            // The node file is open just for this read and is closed at the end of the block,
            // before the join starts.
            FITXER_EDICIO fn(cami_nod.c_str(), "r+b");
            if (!fn || !LlegeixU32Edicio(fn, cami_nod.c_str(), index->nodes[node].offset_arcs, ab, 2))
                return 1;
        }
        if (ab[0] >= index->n_arcs || ab[1] >= index->n_arcs)
        {
            ErrorIntern(__LINE__, MODUL_EDICIO);
            return 1;
        }
        const bool b_primer = SegonArcPrimerPseudoNode(cami_pol, cami_arc, node, ab, taula_pol, taula_arcs,
                                                       transformacio, index);
        // Each join's failure is the whole operation's (its message already shown).
        if (UneixArcsPseudoNode(cami_pol, cami_arc, b_primer ? ab[1] : ab[0], b_primer ? ab[0] : ab[1],
                                taula_pol, taula_arcs, transformacio, resums, n_arcs_sortida, index, opcions,
                                conjunt1, conjunt2) != 0)
            return 1;
    }
    return 0;
}

// Checks the request against index and polygon file first, so that a refusal leaves the layer
// unchanged, and then runs the removal steps in a fixed order. An end node that had just this arc
// is removed whole; any other end node merely loses the arc from its list. From the first writing
// step on, a failing step goes through `canviats`.
int EsborraArc(const char *cami_pol, const char *cami_arc, uint32_t arc, BASE_DADES_XP *taula_pol,
               BASE_DADES_XP *taula_arcs, const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
               uint32_t *n_arcs_sortida, INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions,
               CONJUNT_U32 *nodes, uint8_t refusa)
{
    std::unique_ptr<FITXER_EDICIO> f_pol;
    const uint32_t N = index->n_arcs;
    if (cami_pol)
    {
        CAPCALERA_VECTOR cap{};
        if (!ObrePoligonsEdicio(cami_pol, f_pol, &cap, refusa)) return 1;
        if (cap.n_elements != index->n_poligons || !index->poligons)
        {
            MostraErrorIndexNoCoincideix(cami_pol);
            return 1;
        }
        // With `refusa` set, an arc that has a polygon on either side is refused. The range test
        // proper comes further down, so the number is also checked here before it is used as a
        // file position.
        if (refusa && arc < N)
        {
            uint32_t costats[2];
            if (!LlegeixU32Edicio(*f_pol, cami_pol, 48 + 8ull * arc, costats, 2)) return 1;
            if (costats[0] != SENSE_POLIGON || costats[1] != SENSE_POLIGON)
            {
                MostraErrorMissatge(msg_general::Arc_no_esborrable_cicle);
                return 1;
            }
        }
    }
    if (arc >= N)
    {
        MostraErrorElementForaRang();
        return 1;
    }
    uint32_t s = index->arcs[arc].node_ini, e = index->arcs[arc].node_fi;
    if (s >= index->n_nodes || e >= index->n_nodes)
    {
        MostraErrorIndexNoCoincideix(cami_arc);
        return 1;
    }
    // Both types are read before any change, because removing the start node shifts the node array
    // and can lower the number of the end node.
    const uint8_t ts = index->nodes[s].tipus_node, te = index->nodes[e].tipus_node;
    // A step that fails after others wrote names the files already changed (message 7311).
    FITXERS_CANVIATS canviats;
    const std::string cami_nod = CamiNodes(cami_arc);
    // The file's name is noted before the step that writes it, so a step that fails halfway has
    // its file named too.
    auto toca = [&](const char *nom) { return canviats.Afegeix(nom); };
    auto treu_node = [&](uint32_t node, uint8_t extrem)
    {
        // The arc's end vertex is checked while the node is still in the index. The caller's node
        // set and the arcs' node numbers are lowered only once the node has gone.
        if (ComprovaVertexExtremArc(cami_arc, arc, extrem, index) != 0 || !toca(cami_nod.c_str()) ||
            EsborraNode(cami_arc, node, index) != 0)
            return false;
        BaixaConjuntNodes(nodes, node);
        return toca(cami_arc) && RenumeraNodesArcs(cami_arc, node, taula_arcs, index) == 0;
    };
    auto treu_de_node = [&](uint32_t node)
    { return toca(cami_nod.c_str()) && TreuArcDeNode(cami_arc, node, arc, index) == 0; };
    // A ring arc has one node for both ends, so that node is treated once; a second pass would
    // look for an arc that is no longer in its list.
    if (s == e)
    {
        if (!(ts == NODE_ANELL ? treu_node(s, 0) : treu_de_node(s))) return canviats.Falla();
    }
    else
    {
        if (ts == NODE_FINAL)
        {
            if (!treu_node(s, 0)) return canviats.Falla();
            // The start node has gone, so a greater end node is now one lower: with s = 2 and e =
            // 5 the end node is number 4, as RenumeraNodesArcs has also left it in the index.
            if (s < e) e--;
        }
        else if (!treu_de_node(s))
            return canviats.Falla();
        if (!(te == NODE_FINAL ? treu_node(e, 1) : treu_de_node(e))) return canviats.Falla();
    }
    // By now the arc is in no node list, so lowering the greater numbers leaves no entry for it.
    // Its record goes after that, since the node steps needed its ends and its old number.
    if (!toca(cami_nod.c_str()) || RenumeraArcsNodes(cami_arc, arc, index) != 0 || !toca(cami_arc) ||
        EsborraRegistreArc(cami_arc, arc, taula_arcs, index) != 0)
        return canviats.Falla();
    if (f_pol &&
        (!toca(cami_pol) || !TreuArcPoligons(*f_pol, cami_pol, arc, N, index) || f_pol->Tanca() != 0))
        return canviats.Falla();
    // The polygon file is released before the dissolving step, which is given the same path to
    // work on.
    f_pol.reset();

    if (opcions && (opcions->octet[0] & OPCIO_EDICIO_DISSOL_PSEUDONODES))
    {
        CONJUNT_U32 pseudo{};
        for (uint32_t x : {s, e})
            if (x < index->n_nodes && index->nodes[x].tipus_node == NODE_LINIA &&
                AfegeixConjuntU32(&pseudo, x) != 0)
            {
                AlliberaConjuntU32(&pseudo);
                return 1;
            }
        // No summaries are passed to the joins: they would be rebuilt after each one, while the
        // last line of this function does it once for the final state.
        int r = DissolPseudoNodes(cami_pol, cami_arc, taula_pol, taula_arcs, transformacio, nullptr, nullptr,
                                  index, &pseudo, opcions, nullptr, nullptr);
        AlliberaConjuntU32(&pseudo);
        if (r != 0) return canviats.Falla();
    }
    return RefrescaResums(resums, n_arcs_sortida, index) ? 0 : 1;
}
