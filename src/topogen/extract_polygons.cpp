/*
 * Finishes the polygon file of an extract: gathers the arc lists, then writes header, side table,
 * polygon records and lists. LlegeixLlistaPoligonExtracte first appends a polygon's list to the
 * shared item array under its new number; AcabaCapaPoligonsExtracte then takes the polygons and
 * items together. It puts the universal polygon at number 0, traced or empty, and sorts polygons
 * so that number equals index. The lists go out from offset 0 and are moved back to make room,
 * after which header, side table and records fill the front.
 */
#include "topogen/extract_polygons.h"

#include "topogen/boundary_rings.h"
#include "shp/selection_records.h"

#include "general/file_operations.h"
#include "general/byte_moves.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "vector/vector_header.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace
{
const char MODUL[] = "topogen/extract_polygons.cpp";

// The empty universal polygon: no arcs, an empty envelope; its record gets ID_GRAFIC 0, written
// where the table stands and the table left where it was. False after the message when that
// write failed.
bool AfegeixUniversalBuit(std::vector<POLIGON_SELECCIO> &poligons, const ACABAMENT_POLIGONS &a)
{
    POLIGON_SELECCIO u;
    memset(&u, 0, sizeof u);
    // The limits are inverted, so this envelope covers nothing.
    u.poligon.envolupant = {2.9e301, -2.9e301, 2.9e301, -2.9e301};
    u.nou = 0;
    poligons.push_back(u);
    char b[64];
    // A width of 6 gives five spaces and a 0; a width of 0 makes `n` 0 and nothing is written. The
    // cap of 40 keeps the text inside `b`.
    snprintf(b, sizeof b, "%*lu", int(a.amplada_id < 40 ? a.amplada_id : 40), 0ul);
    const size_t n = strlen(b) < a.amplada_id ? strlen(b) : a.amplada_id;
    const off_t on = ftello(a.f_taula);
    bool ok = on >= 0 && fseeko(a.f_taula, off_t(a.mida_capcalera_taula) + a.offset_id, SEEK_SET) == 0 &&
              fwrite(b, 1, n, a.f_taula) == n;
    if (on >= 0 && fseeko(a.f_taula, on, SEEK_SET) != 0) ok = false;
    if (!ok) MostraErrorMissatge(msg_general::Error_escriptura_fitxer_desti);
    return ok;
}

int Acaba(CONTEXT_SELECCIO *ctx, std::vector<POLIGON_SELECCIO> &poligons, LLISTA_ITEMS_ARCS &items,
          uint32_t n_items, const ACABAMENT_POLIGONS &a)
{
    CAPCALERA_VECTOR cap_entrada;
    if (fseeko(ctx->f_principal, 0, SEEK_SET) != 0 ||
        LlegeixCapcaleraVectorV11(ctx->f_principal, ".pol", &cap_entrada) != 0)
        return 1;
    const uint8_t classe = ClassificaIndicadorsCapcalera(cap_entrada.indicadors);
    const bool sense_universal_opcio = (ctx->opcions & SELECCIO_SORTIDA_SENSE_UNIVERSAL) != 0;
    const bool entrada_20 = a.nova && (cap_entrada.indicadors & 0x20);
    // Any of these conditions skips the trace, but number 0 still has to exist, so an empty
    // universal polygon is added further down.
    const bool sense_universal = classe != 0 || sense_universal_opcio || entrada_20 || (!a.nova && a.existent_classe_12);
    const uint32_t n_arcs = ctx->n_arcs;

    // The universal polygon.
    bool tracat = false;
    if (!sense_universal)
    {
        uint32_t n_pol = uint32_t(poligons.size()), n_registres = 0;
        // A spare slot for the trace to fill; `n_pol` still holds the count without it, so
        // afterwards it equals the size only if a polygon was produced.
        poligons.emplace_back();
        if (CiclaContornSeleccio(ctx, poligons.data(), &n_pol, &n_items, items.data(), &n_registres, a.registre,
                                 a.mida_registre, a.amplada_id, a.offset_id, a.f_taula))
            return 1;
        tracat = n_pol == poligons.size();
        if (!tracat) poligons.pop_back();
    }
    if (!tracat && !AfegeixUniversalBuit(poligons, a)) return 1;

    std::sort(poligons.begin(), poligons.end(),
              [](const POLIGON_SELECCIO &x, const POLIGON_SELECCIO &y) { return x.nou < y.nou; });
    // The numbers must run 0, 1, 2... without gaps or duplicates, because list entries and the
    // side table use them as indices into `poligons`.
    for (size_t i = 0; i < poligons.size(); i++)
        if (poligons[i].nou != i) return ErrorIntern(__LINE__, MODUL);
    // A traced universal polygon supplies the layer envelope by itself; otherwise it is widened by
    // the others, skipping the empty one at index 0.
    if (tracat)
        *a.env_capa = poligons[0].poligon.envolupant;
    else
        for (size_t i = 1; i < poligons.size(); i++)
            AmpliaEnvolupantCapaAmbArc(a.env_capa, &poligons[i].poligon.envolupant);

    // The arc lists, polygon after polygon: outer-ring entries first, each stretch in read order.
    std::vector<ENTRADA_ARC_POLIGON_MEMORIA> escrits(items.begin(), items.begin() + n_items);
    // For one polygon, an inner entry at position 0 and outer ones at 1 and 2 come out as 1, 2, 0.
    std::stable_sort(escrits.begin(), escrits.end(),
                     [](const ENTRADA_ARC_POLIGON_MEMORIA &x, const ENTRADA_ARC_POLIGON_MEMORIA &y) {
                         if (x.poligon != y.poligon) return x.poligon < y.poligon;
                         bool ex = x.indicadors & ARC_ANELL_EXTERIOR, ey = y.indicadors & ARC_ANELL_EXTERIOR;
                         if (ex != ey) return ex;
                         return x.posicio < y.posicio;
                     });
    for (const ENTRADA_ARC_POLIGON_MEMORIA &e : escrits)
        if (e.poligon >= poligons.size() || e.arc >= n_arcs) return ErrorIntern(__LINE__, MODUL);

    if (fseeko(a.f_pol, 0, SEEK_SET) != 0) return ErrorIntern(__LINE__, MODUL);
    uint64_t offset = 0;
    static const unsigned char zeros[8] = {};
    bool ok = true;
    for (POLIGON_SELECCIO &p : poligons)
        p.poligon.offset_arcs = 0;
    for (size_t i = 0; ok && i < escrits.size(); i++)
    {
        ENTRADA_ARC_POLIGON_MEMORIA &e = escrits[i];
        if (i > 0 && e.poligon != escrits[i - 1].poligon)
        {
            // At offset 20 this gives 4 bytes, at offset 24 none; the outer remainder turns a full
            // 8 into 0.
            size_t farciment = size_t((8 - offset % 8) % 8);
            ok = EscriuBlocFitxer(a.f_pol, zeros, farciment);
            offset += farciment;
        }
        // Counted from the start of the lists for now. A polygon without entries keeps 0.
        if (i == 0 || e.poligon != escrits[i - 1].poligon) poligons[e.poligon].poligon.offset_arcs = uint32_t(offset);
        ENTRADA_LLISTA_ARCS d = {e.indicadors, e.arc};
        ok = ok && EscriuBlocFitxer(a.f_pol, &d, MIDA_ENTRADA_LLISTA_ARCS);
        offset += MIDA_ENTRADA_LLISTA_ARCS;
        e.sequencia = uint32_t(i + 1);
        if (offset > 0x7FFFFFFFu) ok = false;
    }
    // The last list is padded like the others: the file ends on the 8-byte boundary.
    if (ok && offset % 8)
    {
        size_t farciment = size_t(8 - offset % 8);
        ok = EscriuBlocFitxer(a.f_pol, zeros, farciment);
        offset += farciment;
    }
    if (!ok)
    {
        MostraErrorEscriptura(a.nom_pol);
        return 1;
    }

    // The side table: per arc, the polygon that runs it from its final node, then the one that runs
    // it from its initial node.
    const bool taula_zeros = classe == 2 && !entrada_20;
    std::vector<uint32_t> costats(2 * size_t(n_arcs), SENSE_POLIGON);
    if (!taula_zeros)
    {
        std::vector<uint8_t> n_per_arc(n_arcs, 0);
        for (const ENTRADA_ARC_POLIGON_MEMORIA &e : escrits)
        {
            // Arc 3 owns slots 6 and 7: an inverted entry takes 6, a direct one 7. A slot taken
            // twice means two polygons claim the same side, which is an internal error.
            size_t slot = 2 * size_t(e.arc) + ((e.indicadors & ARC_INVERTIT) ? 0 : 1);
            if (costats[slot] != SENSE_POLIGON || n_per_arc[e.arc] >= 2) return ErrorIntern(__LINE__, MODUL);
            costats[slot] = e.poligon;
            n_per_arc[e.arc]++;
        }
        const bool un_costat = classe == 1 || entrada_20 || sense_universal_opcio;
        for (uint32_t u = 0; u < n_arcs; u++)
        {
            // Arcs with two polygons are complete, and those with none keep SENSE_POLIGON on both
            // sides.
            if (n_per_arc[u] != 1) continue;
            // A traced universal polygon should already have filled the open sides, so a gap here
            // is an error unless one-sided arcs are expected.
            if (!un_costat && tracat) return ErrorIntern(__LINE__, MODUL);
            // The universal polygon lies on the other side.
            uint32_t &altre = costats[2 * size_t(u)] == SENSE_POLIGON ? costats[2 * size_t(u)] : costats[2 * size_t(u) + 1];
            altre = 0;
        }
    }
    else
        std::fill(costats.begin(), costats.end(), 0u);

    // Where the lists will start: header, two 4-byte polygon numbers per arc, then the records. It
    // must match what is written in front of them below.
    const uint64_t inici = MIDA_CAPCALERA_VECTOR + 8 * uint64_t(n_arcs) + uint64_t(MIDA_REGISTRE_POLIGON) * poligons.size();
    if (inici + offset > 0xFFFFFFFFu || inici > INT32_MAX) return ErrorIntern(__LINE__, MODUL);
    if (fflush(a.f_pol) != 0 || MouCuaFitxer(a.f_pol, int32_t(inici), 0, a.nom_pol) != 0) return 1;
    // Follows the move: with `inici` 1000, a list at 24 is now at 1024.
    for (POLIGON_SELECCIO &p : poligons)
        p.poligon.offset_arcs = uint32_t(p.poligon.offset_arcs + inici);

    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    strcpy(cap.tipus, "POL");
    // The input's flags are kept and bits added, so 0x01 becomes 0x4B in the middle branch; only
    // class 2 clears a bit.
    uint8_t f = cap_entrada.indicadors;
    if (classe == 2)
        f = uint8_t((f | 0x08 | 0x02) & ~0x01);
    else if (classe == 1 || sense_universal_opcio)
        f = uint8_t(f | 0x40 | 0x08 | 0x02);
    else
        f = uint8_t(f | 0x02);
    cap.indicadors = f;
    cap.n_elements = uint32_t(poligons.size());
    cap.envolupant = *a.env_capa;
    ok = EscriuCapcaleraVector(a.f_pol, &cap) == 0 &&
         EscriuBlocFitxer(a.f_pol, costats.data(), 4 * costats.size());
    for (size_t i = 0; ok && i < poligons.size(); i++)
        ok = EscriuBlocFitxer(a.f_pol, &poligons[i].poligon, MIDA_REGISTRE_POLIGON);
    if (!ok)
    {
        MostraErrorEscriptura(a.nom_pol);
        return 1;
    }
    return 0;
}
} // namespace

bool LlegeixLlistaPoligonExtracte(LECTOR_BLOCS_STREAM &llistes, const REGISTRE_POLIGON &p, uint32_t nou,
                                  uint32_t n_arcs, LLISTA_ITEMS_ARCS &items, uint32_t *n_items)
{
    // `items` must be sized beforehand, since entries are stored by index and the array is not
    // grown here. `*n_items` must not exceed its size, or the unsigned subtraction wraps.
    if (p.n_arcs > items.size() - *n_items)
    {
        ErrorIntern(__LINE__, MODUL);
        return false;
    }
    std::vector<ENTRADA_LLISTA_ARCS> llista(p.n_arcs);
    if (!llistes.Llegeix(p.offset_arcs, llista.data(), size_t(MIDA_ENTRADA_LLISTA_ARCS) * p.n_arcs))
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
        return false;
    }
    for (uint32_t i = 0; i < p.n_arcs; i++)
    {
        // Entries stored before a bad arc number stay counted in `*n_items`, so after false the
        // items hold a partial list.
        if (llista[i].arc >= n_arcs)
        {
            ErrorIntern(__LINE__, MODUL);
            return false;
        }
        // The position restarts at 0 for each polygon and later restores the read order within its
        // outer and inner stretches.
        items[(*n_items)++] = {llista[i].arc, llista[i].indicadors, nou, i, 0};
    }
    return true;
}

// Runs Acaba and turns a failed allocation in its vectors into a message and 1. `poligons` is
// changed in place, by the added universal polygon, the sort and the new offsets, and may be left
// half changed on failure.
int AcabaCapaPoligonsExtracte(CONTEXT_SELECCIO *ctx, std::vector<POLIGON_SELECCIO> &poligons,
                              LLISTA_ITEMS_ARCS &items, uint32_t n_items, const ACABAMENT_POLIGONS &a)
{
    try
    {
        return Acaba(ctx, poligons, items, n_items, a);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
}
