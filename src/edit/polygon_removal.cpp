/*
 * Removes polygons, or single rings, from a layer, keeping the ".pol", the index in memory and the
 * table in step. The entry for a polygon with its arcs checks both files and then either passes
 * one ring on to the ring removal or removes the polygon's arcs one at a time and finally its
 * record. Each arc removal lowers the greater arc numbers, so the lists held in memory are
 * corrected after each step. The ring removal measures the ring while its arcs still exist and
 * afterwards adjusts the polygon's record and table cells by those amounts.
 */
#include "edit/polygon_removal.h"

#include "dbf/dbf_cells.h"
#include "edit/arc_ends.h"
#include "edit/arc_removal.h"
#include "edit/edit_files.h"
#include "edit/edit_layer.h"
#include "edit/layer_records.h"
#include "edit/layout_plan.h"
#include "edit/polygon_records.h"
#include "edit/polygon_support.h"
#include "edit/topological_fields.h"
#include "edit/undo_records.h"
#include "general/areas.h"
#include "general/byte_moves.h"
#include "general/little_endian.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "refsys/ellipsoidal_measures.h"
#include "refsys/transformations.h"
#include "rel/polygon_arc_source.h"
#include "vector/record_bytes.h"
#include "vector/topology_index.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
// Adds `delta` to a numeric cell of record `registre` that reads as a number.
int SumaCella(BASE_DADES_XP *bd, uint32_t camp, uint32_t registre, double delta)
{
    // An index past the last field stands for a field the table lacks; there is nothing to add to,
    // and that is not an error.
    if (camp >= bd->ncamps) return 0;
    // The buffer is zeroed and longer than the field, so the text read is terminated for strtod.
    std::vector<char> valor(bd->Camp[camp].BytesPerCamp + 2, 0);
    LlegeixCellaDBF(bd, camp, registre, valor.data());
    char *fi = nullptr;
    const double v = strtod(valor.data(), &fi);
    // strtod consumed nothing: the cell is blank or not a number and is left alone rather than
    // turned into delta.
    if (fi == valor.data()) return 0;
    return EscriuRealCellaEdicio(bd, camp, registre, v + delta);
}
} // namespace

// Takes out the record, the arc list and the table records of polygon i. The arcs aren't touched:
// a side that still names i keeps that value here, so sides should have been cleared of it
// beforehand.
int EsborraPoligon(const char *cami_pol, uint32_t i, BASE_DADES_XP *taula_pol, INDEX_TOPOLOGIC *index)
{
    if (!cami_pol || !index)
    {
        ErrorIntern(__LINE__, MODUL_POLIGONS);
        return 1;
    }
    if (!ComprovaExtensioEdicio(cami_pol, "pol")) return 1;
    FITXER_EDICIO f(cami_pol, "r+b");
    if (!f) return 1;
    CAPCALERA_VECTOR cap{};
    if (!ComprovaPolEdicio(f, cami_pol, index, false, &cap)) return 1;
    if (i >= cap.n_elements)
    {
        MostraErrorElementForaRang();
        return 1;
    }
    uint64_t mida = 0;
    if (!DonaMidaPolEdicio(f, cami_pol, &mida)) return 1;
    TAULA_EDICIO t(cami_pol, taula_pol, nullptr);
    // The table is opened before the ".pol" changes, so a table that can't be used stops the
    // removal with the layer intact.
    if (!t.ObreDadesAmbIdGrafic()) return 1;

    const uint32_t N = index->n_arcs, P = index->n_poligons;
    FITXERS_CANVIATS canviats;
    if (!canviats.Afegeix(cami_pol)) return canviats.Falla();
    // The last polygon takes the whole body of the file with it, sides included, so the file is
    // cut to its 48-byte header and no plan is needed.
    if (P == 1)
    {
        // Nothing but the header is left.
        free(index->poligons);
        index->poligons = nullptr;
        if (CanviaMidaFitxerObert(f, 48) != 0)
        {
            MostraErrorEscriptura(cami_pol);
            return canviats.Falla();
        }
    }
    else
    {
        std::vector<uint32_t> costats(2ull * N);
        if (N && !LlegeixU32Edicio(f, cami_pol, 48, costats.data(), costats.size())) return canviats.Falla();
        // Numbers above i move down by one; with i = 3, side 5 becomes 4 and side 2 stays. The two
        // highest 32-bit values are kept out of the shift.
        for (uint32_t &c : costats)
            if (c > i && c < 0xFFFFFFFEu) c--;
        const REGISTRE_POLIGON treta = index->poligons[i];
        const uint64_t m = MidaLlistaPol(treta.n_arcs);
        std::vector<REGISTRE_POLIGON> regs;
        for (uint32_t k = 0; k < P; k++)
        {
            if (k == i) continue;
            REGISTRE_POLIGON p = index->poligons[k];
            // Each list moves up by the 64 bytes of the missing record, and those after the
            // removed list by its size as well. With a list of 24 bytes removed, one behind it at
            // 2000 goes to 2000 - 64 - 24 = 1912.
            p.offset_arcs -= 64;
            if (index->poligons[k].offset_arcs > treta.offset_arcs) p.offset_arcs -= static_cast<uint32_t>(m);
            regs.push_back(p);
        }
        PLA_FITXER pla;
        PlaCapPolSenseUnPoligon(pla, N, P, costats, regs);
        const uint64_t llistes = 48 + 8ull * N + 64ull * P;
        // The removed list must lie between the end of the old records and the end of the file;
        // otherwise the index does not describe this file and the plan would cut elsewhere.
        if (treta.offset_arcs < llistes || treta.offset_arcs + m > mida)
        {
            MostraErrorIndexNoCoincideix(cami_pol);
            return canviats.Falla();
        }
        if (treta.offset_arcs > llistes) pla.Conserva(llistes, treta.offset_arcs - llistes);
        // The list is replaced by zero bytes; the stretches before and after it are kept.
        pla.Substitueix(treta.offset_arcs, m, 0);
        if (mida > treta.offset_arcs + m) pla.Conserva(treta.offset_arcs + m, mida - treta.offset_arcs - m);
        pla.Calcula();
        if (!pla.Executa(f, cami_pol)) return canviats.Falla();
        // One record fewer than before, so the existing array has room for them.
        std::copy(regs.begin(), regs.end(), index->poligons);
    }
    if (!TancaPolAmbPoligons(f, cami_pol, cap, index, P - 1)) return canviats.Falla();
    if (!canviats.Afegeix(t.bd()->NomFitxer) || EsborraRegistresElementTaula(t.bd(), i) != 0)
        return canviats.Falla();
    return t.TancaDades() == 0 ? 0 : 1;
}

// The ring is named by the arc that closes it; another arc of the same ring isn't matched. The
// work goes in a fixed order: measure, find the table fields, remove the arcs, then correct the
// record and the table.
int EsborraAnellPoligon(const char *cami_pol, const char *cami_arc, uint32_t poligon, uint32_t arc,
                        BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs,
                        const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums, uint32_t *n_arcs_sortida,
                        RESUM_POLIGON **resums_pol, INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions)
{
    if (!index || !cami_pol || !cami_arc)
    {
        ErrorIntern(__LINE__, MODUL_POLIGONS);
        return 1;
    }
    if (!ComprovaExtensioEdicio(cami_pol, "pol")) return 1;
    std::vector<ENTRADA_LLISTA_ARCS> llista;
    if (!LlegeixLlistaPoligonEdicio(cami_pol, index, false, poligon, nullptr, llista)) return 1;

    // The ring: the entries after the previous ring end (the list's start included) up to the
    // last ring end that names the arc.
    int64_t fi = -1;
    for (int64_t j = static_cast<int64_t>(llista.size()) - 1; j >= 0; j--)
        if ((llista[j].indicadors & ARC_TANCA_ANELL) && llista[j].arc == arc)
        {
            fi = j;
            break;
        }
    // No ring ends with that arc: nothing is removed and the result is still success.
    if (fi < 0) return RefrescaResumsPoligons(resums_pol, nullptr, index) ? 0 : 1;
    // Walks back to the entry after the previous ring end. In a list 3 4 7 9 with ring ends at 4,
    // 7 and 9, arc 4 gives the entries 0 to 1 and arc 7 just entry 2.
    int64_t ini = fi;
    while (ini > 0 && !(llista[ini - 1].indicadors & ARC_TANCA_ANELL))
        ini--;
    // A copy, because its arc numbers are changed during the removal.
    std::vector<ENTRADA_LLISTA_ARCS> anell(llista.begin() + ini, llista.begin() + fi + 1);
    const bool exterior = (anell.back().indicadors & ARC_ANELL_EXTERIOR) != 0;

    // Its length and area before its arcs go.
    double longitud = 0, longitud_e = 0, area = 0;
    // The ring's points as the rings count them, each shared node once and the closing point
    // included; the table's vertex count goes down by this.
    uint32_t vertexs_anell = 0;
    {
        FITXER_EDICIO fa(cami_arc, "rb");
        if (!fa) return 1;
        for (const ENTRADA_LLISTA_ARCS &e : anell)
        {
            // Checked before any arc record is used as a source of lengths or vertices.
            if (e.arc >= index->n_arcs)
            {
                MostraErrorIndexNoCoincideix(cami_pol);
                return 1;
            }
            longitud += index->arcs[e.arc].longitud;
            // The ellipsoidal length needs the vertices, so they are read again for each arc and
            // transformed in place in a private vector.
            if (transformacio)
            {
                std::vector<PUNT_2D> v;
                const REGISTRE_ARC &a = index->arcs[e.arc];
                if (!LlegeixVertexsEdicio(fa, cami_arc, a.offset_vertexs, a.n_vertexs, v)) return 1;
                uint32_t n = a.n_vertexs;
                TransformaPuntsSistRef(transformacio, &v[0].x, &n, 1);
                longitud_e +=
                    CalculaLongitudEllipsoidal(reinterpret_cast<const PUNT_GEO_MESURES *>(v.data()), n);
            }
        }
        PUNT_2D *p = nullptr;
        uint32_t *na = nullptr, n_anells = 0, cp = 0, ca = 0;
        int r = ConstrueixAnellsLlistaArcs(&p, &na, &n_anells, &cp, &ca, anell.data(),
                                           static_cast<uint32_t>(anell.size()), fa, index->arcs);
        if (r == 0)
        {
            // The sign of the computed area depends on the direction of the ring, so only its size
            // is kept; delta_area then gets its sign from the ring being outer or a hole. A hole
            // of 30 adds 30, a part of 30 takes 30 away.
            area = std::fabs(CalculaAreaAnells(&p[0].x, na, n_anells));
            for (uint32_t k = 0; k < n_anells; k++)
                vertexs_anell += na[k];
        }
        free(p);
        free(na);
        if (r != 0) return 1;
    }
    // A filled hole gives its area back; a part taken away takes its area with it.
    const double delta_area = exterior ? -area : area;

    // The polygon's table is made ready before the first arc goes.
    TAULA_EDICIO t(cami_pol, taula_pol, nullptr);
    if (!t.ObreDadesAmbIdGrafic()) return 1;
    uint32_t c_nv = 0, c_per = 0, c_pere = 0, c_area = 0, c_narcs = 0, c_npolig = 0;
    // The ellipsoidal perimeter is asked for only with a transformation; without one its cell is
    // not written below.
    if (DonaCampsTopologicsPoligon(t.handle(), &c_nv, &c_per, transformacio ? &c_pere : nullptr, &c_area,
                                   nullptr, &c_narcs, &c_npolig) != 0)
        return 1;
    // Closed while the arcs go, since EsborraArc is given the same table to work on.
    t.TancaDades();

    // From the last entry to the first, lowering the numbers still to be used. A ring 5 9 7
    // removes 7, so 9 becomes 8; then 8 goes, 5 is below it and stays, and 5 goes last.
    for (size_t q = anell.size(); q-- > 0;)
    {
        const uint32_t a = anell[q].arc;
        if (EsborraArc(cami_pol, cami_arc, a, taula_pol, taula_arcs, transformacio, resums, n_arcs_sortida,
                       index, opcions, nullptr, 0) != 0)
            return 1;
        for (size_t k = 0; k < q; k++)
            if (anell[k].arc > a) anell[k].arc--;
    }

    // Taken after the loop, so that the corrections start from the record as the arc removals
    // leave it in the index.
    REGISTRE_POLIGON &p = index->poligons[poligon];
    if (exterior && p.n_anells_exteriors > 0) p.n_anells_exteriors--;
    p.perimetre -= longitud;
    p.area += delta_area;

    if (!t.ObreDadesAmbIdGrafic()) return 1;
    uint32_t primer = 0, n = 0;
    if (CercaRegistresElement(t.bd(), poligon, &primer, &n) != 0) return 1;
    // The first of the polygon's records gets the corrections; a polygon without records is
    // skipped. Measures and the vertex count are changed by a difference, while the arc and ring
    // counts are copied from the index.
    if (n && (SumaCella(t.bd(), c_per, primer, -longitud) != 0 ||
              (transformacio && SumaCella(t.bd(), c_pere, primer, -longitud_e) != 0) ||
              SumaCella(t.bd(), c_area, primer, delta_area) != 0 ||
              // The counts follow the record: stale ones would contradict the ".pol".
              SumaCella(t.bd(), c_nv, primer, -double(vertexs_anell)) != 0 ||
              EscriuEnterCellaEdicio(t.bd(), c_narcs, primer, p.n_arcs) != 0 ||
              EscriuEnterCellaEdicio(t.bd(), c_npolig, primer, p.n_anells_exteriors) != 0))
        return 1;
    if (t.TancaDades() != 0) return 1;

    FITXER_EDICIO f(cami_pol, "r+b");
    if (!f) return 1;
    // index->n_arcs is read after the removals, so the records are written right behind the
    // shortened sides. All are written, though one polygon was corrected.
    if (!EscriuRegistresPoligonsEdicio(f, cami_pol, 48 + 8ull * index->n_arcs, index->poligons,
                                       index->n_poligons) ||
        f.Tanca() != 0)
        return 1;
    return RefrescaResumsPoligons(resums_pol, nullptr, index) ? 0 : 1;
}

// Removes a polygon together with its arcs, or one ring of it when `arc` names one.
int EsborraPoligonIArcs(const char *cami_pol, uint32_t poligon, uint32_t arc, BASE_DADES_XP *taula_arcs,
                        BASE_DADES_XP *taula_pol, const TRANSFORMACIO_SR *transformacio, RESUM_ARC **resums,
                        uint32_t *n_arcs_sortida, RESUM_POLIGON **resums_pol, uint32_t *n_poligons,
                        INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions)
{
    // Removing arcs never cuts anything.
    OPCIONS_EDICIO op{};
    // The options are changed in a copy, so the caller's stay as they were; a null pointer means
    // all options off.
    if (opcions) op = *opcions;
    op.octet[0] &= static_cast<uint8_t>(~0x01u);
    if (!cami_pol) return 1;
    if (!ComprovaExtensioEdicio(cami_pol, "pol")) return 1;
    std::vector<ENTRADA_LLISTA_ARCS> llista;
    char cami_arc[MIDA_CAMI];
    {
        FITXER_EDICIO f(cami_pol, "r+b");
        if (!f) return 1;
        CAPCALERA_VECTOR cap{};
        if (!ComprovaPolEdicio(f, cami_pol, index, true, &cap)) return 1;
        if (poligon >= index->n_poligons)
        {
            MostraErrorElementForaRang();
            return 1;
        }
        DonaFitxerArcsDePoligons(cami_arc, cami_pol);
        if (!*cami_arc) return 1;
        // 0xFFFFFFFF asks for the whole polygon; any other value goes to the ring removal.
        if (arc != 0xFFFFFFFFu)
        {
            // Closed first because the ring removal opens the same file for itself.
            f.Tanca();
            return EsborraAnellPoligon(cami_pol, cami_arc, poligon, arc, taula_pol, taula_arcs, transformacio,
                                       resums, n_arcs_sortida, resums_pol, index, &op);
        }
        const REGISTRE_POLIGON &p = index->poligons[poligon];
        // The list is copied to memory here, since the file it comes from is rewritten as the arcs
        // go.
        llista.resize(p.n_arcs);
        if (p.n_arcs && !LlegeixEntradesEdicio(f, cami_pol, p.offset_arcs, llista.data(), p.n_arcs)) return 1;
    }
    {
        if (!ComprovaExtensioEdicio(cami_arc, "arc")) return 1;
        // Opened for writing just to check it; the block's end closes it before the first arc
        // removal. A file that can't be written is found out while nothing has changed.
        FITXER_EDICIO fa(cami_arc, "r+b");
        if (!fa) return 1;
        CAPCALERA_VECTOR cap{};
        if (!LlegeixCapcaleraEdicio(fa, "arc", cami_arc, &cap)) return 1;
        // The arc count and the 3D flag must both agree with the index, or the arc numbers of the
        // list could point at other arcs.
        if (cap.n_elements != index->n_arcs || ((cap.indicadors & 0x10) != 0) != (index->arcs_3d != nullptr))
        {
            MostraErrorIndexNoCoincideix(cami_arc);
            return 1;
        }
    }
    // The same correction as for a ring, but going forward. A list 4 2 6 removes 4, so 6 becomes
    // 5; removes 2, so 5 becomes 4; and then removes 4.
    for (size_t q = 0; q < llista.size(); q++)
    {
        const uint32_t a = llista[q].arc;
        if (EsborraArc(cami_pol, cami_arc, a, taula_pol, taula_arcs, transformacio, resums, n_arcs_sortida,
                       index, &op, nullptr, 0) != 0)
            return 1;
        for (size_t k = q + 1; k < llista.size(); k++)
            if (llista[k].arc > a) llista[k].arc--;
    }
    // The polygon's record goes last, when its arcs no longer exist and no longer name it as a
    // side.
    if (EsborraPoligon(cami_pol, poligon, taula_pol, index) != 0) return 1;
    return RefrescaResumsPoligons(resums_pol, n_poligons, index) ? 0 : 1;
}
