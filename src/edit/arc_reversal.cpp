/*
 * Stores one arc in the opposite direction without changing the size or place of any block, so the
 * offsets on disk and in the index stay valid. GiraSentitArcDesfer saves an undo record and calls
 * GiraSentitArc, which first collects the arc record, vertices, heights, the place of its table
 * records and, through PreparaPoligons, what the polygon files hold about the arc. The writes then
 * run in a fixed order: arc file, table cells, polygon files. Each file is noted in
 * FITXERS_CANVIATS just before its first write, so that Falla can account for it when a write
 * fails.
 */
#include "edit/arc_reversal.h"

#include "dbf/dbf_descriptors.h"
#include "edit/arc_ends.h"
#include "edit/edit_files.h"
#include "edit/edit_layer.h"
#include "edit/layer_records.h"
#include "edit/topological_fields.h"
#include "general/message_boxes.h"
#include "general/sorting.h"
#include "vector/topology_index.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
// One polygon file built on the layer, with what the reversal changes in it.
struct POLIGONS_ARC
{
    std::string nom;
    std::unique_ptr<FITXER_EDICIO> f;
    // The pair as read, before the exchange; GiraSentitArc writes it back swapped.
    uint32_t costats[2];
    std::vector<std::pair<uint64_t, ENTRADA_LLISTA_ARCS>> entrades; // offset of each entry naming the arc
};

// Opens and reads every polygon file built on the layer: the arc's pair of sides and its entries.
bool PreparaPoligons(const char *cami_arc, uint32_t i_arc, uint32_t n_arcs, std::vector<POLIGONS_ARC> &pols)
{
    // The files are opened for update here and stay open in `pols` until they are written, so one
    // that cannot be opened stops the reversal while nothing has changed.
    for (const std::string &nom : DonaPoligonsCiclatsArcs(cami_arc))
    {
        POLIGONS_ARC p;
        p.nom = nom;
        p.f = std::make_unique<FITXER_EDICIO>(nom.c_str(), "r+b");
        if (!*p.f) return false;
        CAPCALERA_VECTOR cap;
        if (!LlegeixCapcaleraEdicio(*p.f, "pol", nom.c_str(), &cap)) return false;
        // The pairs follow the 48-byte header, two 4-byte numbers per arc: the pair of arc 3 lies
        // at 48 + 8 * 3 = 72.
        if (!LlegeixU32Edicio(*p.f, nom.c_str(), 48 + 8ull * i_arc, p.costats, 2)) return false;
        REGISTRE_POLIGON *regs =
            cap.n_elements ? LlegeixRegistresPoligons(*p.f, cap.n_elements, n_arcs, nom.c_str(), true)
                           : nullptr;
        if (cap.n_elements && !regs) return false;
        std::unique_ptr<REGISTRE_POLIGON, void (*)(void *)> guard(regs, free);
        for (uint32_t k = 0; k < cap.n_elements; k++)
        {
            std::vector<ENTRADA_LLISTA_ARCS> e(regs[k].n_arcs);
            if (!LlegeixEntradesEdicio(*p.f, nom.c_str(), regs[k].offset_arcs, e.data(), regs[k].n_arcs))
                return false;
            // A list can name the arc twice, once per direction, and both entries are kept. An
            // entry takes 5 bytes, so entry 2 of a list at 1000 lies at 1010.
            for (uint32_t j = 0; j < regs[k].n_arcs; j++)
                if (e[j].arc == i_arc) p.entrades.push_back({regs[k].offset_arcs + 5ull * j, e[j]});
        }
        pols.push_back(std::move(p));
    }
    return true;
}
} // namespace

int GiraSentitArc(const char *cami_arc, uint32_t i_arc, BASE_DADES_XP *taula,
                  QUATRE_PUNTS_EXTREMS *quatre_punts, INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *)
{
    if (!ComprovaExtensioEdicio(cami_arc, "arc")) return 1;
    FITXER_EDICIO f(cami_arc, "r+b");
    if (!f) return 1;
    CAPCALERA_VECTOR cap;
    if (!LlegeixCapcaleraEdicio(f, "arc", cami_arc, &cap)) return 1;
    if (i_arc >= cap.n_elements)
    {
        MostraErrorElementForaRang();
        return 1;
    }
    const bool seccio_3d = (cap.indicadors & INDICADOR_SECCIO_3D) != 0;
    if (index &&
        (index->n_arcs != cap.n_elements || (index->n_arcs && (index->arcs_3d != nullptr) != seccio_3d)))
    {
        MostraErrorIndexNoCoincideix(cami_arc);
        return 1;
    }
    REGISTRE_ARC arc;
    if (index)
        arc = index->arcs[i_arc];
    else if (!LlegeixRegistreArcEdicio(f, cami_arc, 48 + 56ull * i_arc, &arc))
        return 1;
    std::vector<PUNT_2D> v;
    if (!LlegeixVertexsEdicio(f, cami_arc, arc.offset_vertexs, arc.n_vertexs, v)) return 1;

    // The heights: k values per vertex turn around by runs; other codes stay.
    REGISTRE_3D r3d{};
    uint64_t offset_3d = 0;
    std::vector<double> z;
    if (seccio_3d)
    {
        REGISTRE_ARC darrer;
        if (index)
            darrer = index->arcs[cap.n_elements - 1];
        else if (!LlegeixRegistreArcEdicio(f, cami_arc, 48 + 56ull * (cap.n_elements - 1), &darrer))
            return 1;
        // The 3D section is located from the vertices of the highest-numbered arc: a 32-byte
        // header, then 24 bytes per arc. With those vertices at 1000 and 5 of them, the record of
        // arc 2 is at 1000 + 80 + 32 + 48 = 1160.
        offset_3d = darrer.offset_vertexs + 16ull * darrer.n_vertexs + 32 + 24ull * i_arc;
        if (index)
            r3d = index->arcs_3d[i_arc];
        else if (!LlegeixRegistre3DEdicio(f, cami_arc, offset_3d, &r3d))
            return 1;
        if (r3d.codi_nz > 0 && r3d.offset_z != OFFSET_Z_SENSE_VALORS)
        {
            uint64_t m = static_cast<uint64_t>(r3d.codi_nz) * arc.n_vertexs;
            try
            {
                z.resize(static_cast<size_t>(m));
            }
            catch (...)
            {
                MostraErrorMissatge(msg_general::No_mem_I64u_bytes, m * 8);
                return 1;
            }
            if (!LlegeixDoublesEdicio(f, cami_arc, r3d.offset_z, z.data(), m)) return 1;
        }
    }

    // The table: opened, its fields found and the arc's records located before anything changes.
    TAULA_EDICIO t(cami_arc, taula, nullptr);
    BASE_DADES_XP *bd = t.bd();
    if (!bd) return 1;
    uint32_t i_ini = 0, i_fi = 0;
    if (DonaCampsTopologicsArc(t.handle(), nullptr, &i_ini, &i_fi, nullptr, nullptr) != 0) return 1;
    if (!t.ObreDades()) return 1;
    uint32_t primer = 0, n_reg = 0;
    if (CercaRegistresElement(bd, i_arc, &primer, &n_reg) != 0) return 1;

    std::vector<POLIGONS_ARC> pols;
    if (!PreparaPoligons(cami_arc, i_arc, cap.n_elements, pols)) return 1;

    // The writes.
    FITXERS_CANVIATS canviats;
    PUNT_2D temporal;
    InverteixVector(v.data(), sizeof(PUNT_2D), v.size(), &temporal);
    // Short arcs repeat points instead of reading outside the array: two vertices give v0, v1, v0,
    // v1, and a single one fills the four places.
    if (quatre_punts && !v.empty())
    {
        size_t n = v.size();
        quatre_punts->punt[0] = v[0];
        quatre_punts->punt[1] = v[n > 1 ? 1 : 0];
        quatre_punts->punt[2] = v[n > 1 ? n - 2 : 0];
        quatre_punts->punt[3] = v[n - 1];
    }
    if (!canviats.Afegeix(cami_arc)) return canviats.Falla();
    if (!EscriuVertexsEdicio(f, cami_arc, arc.offset_vertexs, v.data(), arc.n_vertexs))
        return canviats.Falla();
    // Swapped only in the local copy; the file, the index and later the table cells take the
    // exchanged nodes from it.
    std::swap(arc.node_ini, arc.node_fi);
    if (!EscriuRegistresArcsEdicio(f, cami_arc, 48 + 56ull * i_arc, &arc, 1)) return canviats.Falla();
    if (index) index->arcs[i_arc] = arc;
    if (!z.empty())
    {
        size_t k = static_cast<size_t>(r3d.codi_nz);
        std::vector<double> girat(z.size());
        // The run of vertex j goes to place n - 1 - j, with the order inside the run kept. With k
        // = 2 and three vertices, a0 a1 b0 b1 c0 c1 becomes c0 c1 b0 b1 a0 a1; reversing the flat
        // array would swap the values within each vertex.
        for (size_t j = 0; j < arc.n_vertexs; j++)
            std::copy(z.begin() + static_cast<long>(j * k), z.begin() + static_cast<long>((j + 1) * k),
                      girat.begin() + static_cast<long>((arc.n_vertexs - 1 - j) * k));
        if (!EscriuDoublesEdicio(f, cami_arc, r3d.offset_z, girat.data(), girat.size()))
            return canviats.Falla();
    }
    if (f.Tanca() != 0) return canviats.Falla();

    if (n_reg && !canviats.Afegeix(bd->NomFitxer)) return canviats.Falla();
    for (uint32_t k = 0; k < n_reg; k++)
        if (EscriuEnterCellaEdicio(bd, i_ini, primer + k, arc.node_ini) != 0 ||
            EscriuEnterCellaEdicio(bd, i_fi, primer + k, arc.node_fi) != 0)
            return canviats.Falla();
    t.TancaDades();

    for (POLIGONS_ARC &p : pols)
    {
        if (!canviats.Afegeix(p.nom.c_str())) return canviats.Falla();
        uint32_t girats[2] = {p.costats[1], p.costats[0]};
        if (!EscriuU32Edicio(*p.f, p.nom.c_str(), 48 + 8ull * i_arc, girats, 2)) return canviats.Falla();
        // Flipping the bit, rather than setting it, also suits an arc listed in both directions by
        // one polygon: the two entries exchange their flags.
        for (auto &e : p.entrades)
        {
            e.second.indicadors ^= ARC_INVERTIT;
            if (!EscriuEntradesEdicio(*p.f, p.nom.c_str(), e.first, &e.second, 1)) return canviats.Falla();
        }
        if (p.f->Tanca() != 0) return canviats.Falla();
    }
    return 0;
}

int GiraSentitArcDesfer(const char *cami_arc, uint32_t i_arc, BASE_DADES_XP *taula,
                        QUATRE_PUNTS_EXTREMS *quatre_punts, INDEX_TOPOLOGIC *index,
                        const OPCIONS_EDICIO *opcions)
{
    REGISTRE_DESFER r{};
    r.codi = CODI_DESFER_GIRA_ARC;
    r.index_element = i_arc;
    r.taula_arcs = taula;
    r.quatre_punts = quatre_punts;
    // The undo record is stored before the layer changes; a failed reversal is then marked on it
    // through the same options.
    DesaDesferOperacio(&r, opcions);
    int resultat = GiraSentitArc(cami_arc, i_arc, taula, quatre_punts, index, opcions) ? 1 : 0;
    if (resultat) MarcaFalladaDesfer(opcions);
    return resultat;
}
