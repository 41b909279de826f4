#include "edit/vertex_move.h"

#include "dbf/dbf_descriptors.h"
#include "edit/arc_append.h"
#include "edit/arc_ends.h"
#include "edit/arc_removal.h"
#include "edit/arc_split.h"
#include "edit/edit_files.h"
#include "edit/edit_layer.h"
#include "edit/edit_names.h"
#include "edit/edit_support.h"
#include "edit/element_records.h"
#include "edit/index_writers.h"
#include "edit/insertion_line.h"
#include "edit/layer_records.h"
#include "edit/line_insertion.h"
#include "edit/node_merge.h"
#include "edit/polygon_support.h"
#include "edit/topological_fields.h"
#include "edit/undo_records.h"
#include "edit/vertex_insertion.h"
#include "edit/vertex_rewrite.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"
#include "vector/graphic_element_records.h"
#include "vector/topology_index.h"
#include "vector/vector_header.h"
#include "win32/global_memory.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{
// An arc whose course changed, with its saved data for the cut.
struct ARC_CANVIAT
{
    uint32_t arc;
    uint8_t col_lapse;
    std::vector<PUNT_2D> v;
    std::vector<double> z;
    int32_t codi_nz = 0;
    char **registres = nullptr;
    uint32_t n_registres = 0;
};

std::string CamiNod(const char *cami_arc)
{
    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, cami_arc);
    return std::string(base) + ".nod";
}

// The whole state of one move.
struct MOVIMENT
{
    const char *cami_pol, *cami_arc;
    std::string cami_nod;
    INDEX_TOPOLOGIC *index;
    FILE *f_arc = nullptr;
    FILE *f_nod = nullptr;
    BASE_DADES_XP *taula_arcs = nullptr;
    uint32_t i_ini = 0, i_fi = 0, i_la = 0, i_lae = 0;
    const TRANSFORMACIO_SR *transformacio = nullptr;
    CONJUNT_U32 protegits{};
    std::vector<ARC_CANVIAT> canviats{};
    ENVOLUPANT env_arc{}, env_nod{};
    bool canvi = false;
    bool tallar = false;
    // Arcs whose records changed; with `estructura` the node lists or the numbering changed too.
    std::vector<uint32_t> tocats{};
    bool estructura = false;
    // The headers as read; the end node E and the node T it goes to (found there when `enganxa`).
    CAPCALERA_VECTOR cap{}, cap_nod{};
    uint32_t E = NUMERO_EDICIO_FALLIT, T = 0;
    bool enganxa = false;
    uint32_t arc_col_lapsat = NUMERO_EDICIO_FALLIT;
    bool bucle_eliminat = false;

    ~MOVIMENT()
    {
        if (f_arc) fclose(f_arc);
        if (f_nod) fclose(f_nod);
        AlliberaConjuntU32(&protegits);
        for (ARC_CANVIAT &c : canviats)
            AlliberaLlistaBuffers(&c.n_registres, &c.registres);
    }
    // Both streams written out before another unit opens the files.
    bool Buida()
    {
        if ((f_arc && fflush(f_arc) != 0) || (f_nod && fflush(f_nod) != 0))
        {
            MostraErrorEscriptura(cami_arc);
            return false;
        }
        return true;
    }
    void Protegeix(uint32_t node)
    {
        if (node < index->n_nodes && index->nodes[node].tipus_node == NODE_LINIA)
            AfegeixConjuntU32(&protegits, node);
    }
    bool Vertex(uint32_t i, PUNT_2D *v)
    {
        const REGISTRE_ARC &r = index->arcs[i];
        return LlegeixDoublesEdicio(f_arc, cami_arc, r.offset_vertexs, &v[0].x, 2) &&
               LlegeixDoublesEdicio(f_arc, cami_arc, r.offset_vertexs + 16ull * (r.n_vertexs - 1), &v[1].x,
                                    2);
    }
    int Canvia(uint32_t a, uint32_t v, const PUNT_2D *p, const double *z, uint32_t n_z, uint8_t canvia_node,
               uint32_t node, uint8_t inici, uint8_t *tall, uint8_t *col, const PUNT_2D *p1,
               const PUNT_2D *p2)
    {
        tocats.push_back(a);
        return CanviaVertexArc(cami_pol, cami_arc, f_arc, a, v, p, z, n_z, transformacio, index, &env_arc,
                               taula_arcs, i_la, i_lae, i_ini, i_fi, canvia_node, node, inici, tall, col, p1,
                               p2);
    }
    void Canviat(uint32_t a, uint8_t col)
    {
        if (!tallar) return;
        for (ARC_CANVIAT &c : canviats)
            if (c.arc == a)
            {
                c.col_lapse |= col;
                return;
            }
        ARC_CANVIAT c;
        c.arc = a;
        c.col_lapse = col;
        canviats.push_back(std::move(c));
    }
    // The node's list as the ".nod" holds it.
    bool Llista(uint32_t node, std::vector<uint32_t> &l)
    {
        l.assign(index->nodes[node].n_arcs, 0);
        return LlegeixU32Edicio(f_nod, cami_nod.c_str(), index->nodes[node].offset_arcs, l.data(), l.size());
    }
    // The node's type and N.dbf fields after the arcs at it changed without its list changing.
    bool RetipusNode(uint32_t node)
    {
        std::vector<uint32_t> l;
        if (!Llista(node, l)) return false;
        index->nodes[node].tipus_node = TipusNodeLlista(index, l.data(), static_cast<uint32_t>(l.size()));
        TAULA_EDICIO t(cami_nod.c_str(), nullptr, nullptr);
        return t.bd() && ActualitzaRegistresNodeTaula(t.handle(), node, index->nodes[node].n_arcs,
                                                      index->nodes[node].tipus_node) == 0;
    }
    // Arc `a`'s node at one end set to `node` in its A.dbf records (the field widened when needed).
    bool EscriuNodeTaula(uint32_t a, bool inici, uint32_t node)
    {
        TAULA_EDICIO t(cami_arc, taula_arcs, nullptr);
        return t.EscriuEnterElement(a, inici ? i_ini : i_fi, node);
    }
    bool ReobreNod()
    {
        if (f_nod) return true;
        f_nod = ObreFitxer(cami_nod.c_str(), "r+b");
        if (!f_nod) MostraErrorMissatge(msg_general::No_puc_obrir_s, cami_nod.c_str());
        return f_nod != nullptr;
    }
};

// The arc leaves node e at one end (`inici`) for node t (a new one when `nou`): e's list loses
// it unless it still ends there, t's list gains it.
bool DeixaNode(MOVIMENT &m, uint32_t arc, uint32_t e, uint32_t *t, bool nou, bool inici, const PUNT_2D &p,
               uint8_t *col)
{
    INDEX_TOPOLOGIC *index = m.index;
    m.estructura = true;
    if (!m.Buida()) return false;
    if (nou)
    {
        fclose(m.f_nod);
        m.f_nod = nullptr;
        if (AfegeixNodeCapa(m.cami_arc, &p, NODE_FINAL, arc, index) != 0 || !m.ReobreNod()) return false;
        *t = index->n_nodes - 1;
        (inici ? index->arcs[arc].node_ini : index->arcs[arc].node_fi) = *t;
        if (!m.EscriuNodeTaula(arc, inici, *t)) return false;
    }
    const REGISTRE_ARC &ra = index->arcs[arc];
    if (ra.node_ini != e && ra.node_fi != e)
    {
        if (index->nodes[e].n_arcs <= 1)
        {
            ErrorIntern(__LINE__, "GiraArc");
            return false;
        }
        fclose(m.f_nod);
        m.f_nod = nullptr;
        if (TreuArcDeNode(m.cami_arc, e, arc, index) != 0 || !m.ReobreNod()) return false;
    }
    else if (!m.RetipusNode(e))
        return false;
    if (!nou && AfegeixArcsANode(m.cami_arc, m.cami_nod.c_str(), index, e, *t, m.f_nod, &arc, nullptr,
                                 m.taula_arcs, nullptr, 0, col, nullptr, nullptr, &m.protegits, nullptr) != 0)
        return false;
    return true;
}

// The files opened and checked, the arc table's fields found and the node table checked before
// anything changes. False after the message.
bool PreparaMoviment(MOVIMENT &m, uint32_t arc, uint32_t vertex, const PUNT_2D *p, uint8_t o0,
                     std::vector<uint32_t> &amplades)
{
    INDEX_TOPOLOGIC *index = m.index;
    m.f_arc = ObreFitxer(m.cami_arc, "r+b");
    if (!m.f_arc)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, m.cami_arc);
        return false;
    }
    if (!ComprovaArcVertexEdicio(m.f_arc, m.cami_arc, arc, index, &m.cap)) return false;
    if (vertex >= index->arcs[arc].n_vertexs)
    {
        MostraErrorElementForaRang();
        return false;
    }
    m.tallar = (o0 & OPCIO_EDICIO_TALLA_LINIA) && p;
    if (p)
    {
        TAULA_EDICIO t(m.cami_arc, m.taula_arcs, nullptr);
        if (!t.bd()) return false;
        if (DonaCampsTopologicsArc(t.handle(), nullptr, &m.i_ini, &m.i_fi, &m.i_la, &m.i_lae) != 0)
            return false;
        if (!m.transformacio) m.i_lae = t.bd()->ncamps;
        if (!t.ObreDades()) return false;
        amplades = AmpladesCamps(t.bd());
    }
    if (!m.ReobreNod()) return false;
    if (!LlegeixCapcaleraEdicio(m.f_nod, "nod", m.cami_nod.c_str(), &m.cap_nod)) return false;
    if (m.cap_nod.n_elements != index->n_nodes)
    {
        MostraErrorIndexNoCoincideix(m.cami_nod.c_str());
        return false;
    }
    {
        // The node table is checked before anything changes.
        TAULA_EDICIO tn(m.cami_nod.c_str(), nullptr, nullptr);
        uint32_t an = 0, tn_ = 0;
        if (p && (!tn.bd() || DonaCampsTopologicsNode(tn.handle(), &an, &tn_) != 0)) return false;
    }
    InicialitzaEnvolupantBuit(&m.env_arc);
    m.env_arc = m.cap.envolupant;
    m.env_nod = m.cap_nod.envolupant;
    return true;
}

// The loop left at the node collapsed: the arc and its degenerate node removed (through the
// polygon removal when there are polygons), the files reopened. False after the message.
bool EliminaBucleMoviment(MOVIMENT &m, uint32_t arc, BASE_DADES_XP *taula_pol)
{
    INDEX_TOPOLOGIC *index = m.index;
    const char *cami_arc = m.cami_arc;
    CAPCALERA_VECTOR ca = m.cap, cn = m.cap_nod;
    if (!m.Buida() || EscriuRegistresArcsIndex(m.f_arc, index) != 0 ||
        EscriuRegistresNodesIndex(m.f_nod, index) != 0 || !m.Buida())
        return false;
    if (m.cami_pol && index->n_poligons)
    {
        // With a polygon file the removal must keep its side table in step too.
        fclose(m.f_nod);
        m.f_nod = nullptr;
        OPCIONS_EDICIO o{};
        if (EsborraArc(m.cami_pol, cami_arc, arc, taula_pol, m.taula_arcs, m.transformacio, nullptr, nullptr,
                       index, &o, &m.protegits, 0) != 0 ||
            !m.ReobreNod())
            return false;
    }
    else if (EliminaArcINodeDegenerats(cami_arc, m.cami_nod.c_str(), index, m.T, m.f_nod, arc, m.taula_arcs,
                                       &ca, &cn, &m.protegits) != 0)
        return false;
    // The files were rewritten by other units: the stream starts afresh.
    fclose(m.f_arc);
    m.f_arc = ObreFitxer(cami_arc, "r+b");
    if (!m.f_arc)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami_arc);
        return false;
    }
    m.bucle_eliminat = true;
    m.canviats.clear();
    if (m.E != NUMERO_EDICIO_FALLIT && m.E > m.T) m.E--;
    m.T = NUMERO_EDICIO_FALLIT;
    return true;
}

// An end vertex moved alone: the arc leaves its node for the node found there or a new one.
// False after the message.
bool MouExtremArc(MOVIMENT &m, uint32_t arc, uint32_t vertex, const PUNT_2D *p, const double *z, uint32_t n_z,
                  const PUNT_2D *extrems, BASE_DADES_XP *taula_pol)
{
    INDEX_TOPOLOGIC *index = m.index;
    REGISTRE_ARC &ra = index->arcs[arc];
    const uint32_t n = ra.n_vertexs;
    const bool tancat = ra.node_ini == ra.node_fi;
    uint8_t tall = 0, col = 0;
    // A node whose only arc goes wholly to the target (a loop alone snapping) goes with it.
    const bool penjant =
        index->nodes[m.E].tipus_node == NODE_FINAL || (m.enganxa && index->nodes[m.E].n_arcs == 1);
    const bool inici = vertex == 0;
    const PUNT_2D *altre = tancat ? nullptr : &extrems[inici ? 1 : 0];
    if (!tancat) m.Protegeix(inici ? ra.node_fi : ra.node_ini);
    if (!m.enganxa)
    {
        if (m.Canvia(arc, vertex, p, z, n_z, 0, 0, 0, &tall, &col, altre, nullptr) != 0) return false;
    }
    else
    {
        // A loop moves both its ends onto the node.
        uint8_t t1 = 0, c1 = 0;
        const bool ini = ra.node_ini == m.E, fi = ra.node_fi == m.E;
        if (ini && m.Canvia(arc, 0, p, z, n_z, 1, m.T, 1, &tall, &col, altre, nullptr) != 0) return false;
        if (fi && m.Canvia(arc, n - 1, p, z, n_z, 1, m.T, 0, &t1, &c1, altre, nullptr) != 0) return false;
        tall |= t1;
        col |= c1;
    }
    if (tall) m.Canviat(arc, col), m.canvi = true;
    if (!p) return true;
    uint8_t col_node = 0;
    if (!penjant)
    {
        if (!DeixaNode(m, arc, m.E, &m.T, !m.enganxa, inici, *p, &col_node)) return false;
    }
    else if (m.enganxa)
    {
        const uint32_t llista[] = {arc};
        m.estructura = true;
        if (!m.Buida() || AfegeixArcsANode(m.cami_arc, m.cami_nod.c_str(), index, m.E, m.T, m.f_nod, nullptr,
                                           llista, m.taula_arcs, &m.cap_nod, 1, &col_node, nullptr, nullptr,
                                           &m.protegits, nullptr) != 0)
            return false;
        if (m.E < m.T) m.T--;
        m.E = NUMERO_EDICIO_FALLIT;
    }
    AmpliaEnvolupantAmbVertex(p, &m.env_nod);
    if (col_node && !EliminaBucleMoviment(m, arc, taula_pol)) return false;
    return true;
}

// Node mode: every arc at the node follows it. False after the message.
bool MouNodeSencer(MOVIMENT &m, uint32_t arc, const PUNT_2D *p, const double *z, uint32_t n_z)
{
    INDEX_TOPOLOGIC *index = m.index;
    std::vector<uint32_t> llista;
    if (!m.Llista(m.E, llista)) return false;
    for (uint32_t a : llista)
    {
        const REGISTRE_ARC &r = index->arcs[a];
        const bool ini = r.node_ini == m.E, fi = r.node_fi == m.E;
        PUNT_2D ex[2];
        if (!m.Vertex(a, ex)) return false;
        const PUNT_2D *lluny = ini && fi ? nullptr : &ex[ini ? 1 : 0];
        if (!(ini && fi)) m.Protegeix(ini ? r.node_fi : r.node_ini);
        uint8_t t0 = 0, c0 = 0, t1 = 0, c1 = 0;
        if (ini && m.Canvia(a, 0, p, z, n_z, m.enganxa, m.T, 1, &t0, &c0, lluny, nullptr) != 0) return false;
        if (fi && m.Canvia(a, index->arcs[a].n_vertexs - 1, p, z, n_z, m.enganxa, m.T, 0, &t1, &c1, lluny,
                           nullptr) != 0)
            return false;
        if (t0 || t1)
        {
            m.Canviat(a, c0 | c1);
            if (a != arc) m.canvi = true;
        }
    }
    std::sort(m.canviats.begin(), m.canviats.end(),
              [](const ARC_CANVIAT &x, const ARC_CANVIAT &y) { return x.arc < y.arc; });
    if (m.enganxa)
    {
        m.estructura = true;
        if (!m.Buida() || AfegeixArcsANode(m.cami_arc, m.cami_nod.c_str(), index, m.E, m.T, m.f_nod, nullptr,
                                           llista.data(), m.taula_arcs, &m.cap_nod, 1, nullptr, nullptr,
                                           nullptr, &m.protegits, &m.arc_col_lapsat) != 0)
            return false;
        if (m.E < m.T) m.T--;
        m.E = NUMERO_EDICIO_FALLIT;
    }
    if (p) AmpliaEnvolupantAmbVertex(p, &m.env_nod);
    return true;
}

// Records and headers: the headers as the files hold them now, with this move's envelopes; both
// files closed. False after the message.
bool EscriuCapcaleresMoviment(MOVIMENT &m, const PUNT_2D *p, bool amb_z)
{
    INDEX_TOPOLOGIC *index = m.index;
    const char *cami_arc = m.cami_arc;
    if (m.estructura)
    {
        if (!m.Buida() || EscriuRegistresNodesIndex(m.f_nod, index) != 0 ||
            EscriuRegistresArcsIndex(m.f_arc, index) != 0)
            return false;
    }
    else
        // New heights may have moved the lists of later arcs: then every height record is written.
        for (uint32_t a : m.tocats)
            if (!EscriuRegistresArcsTram(m.f_arc, cami_arc, index, a, 1, amb_z)) return false;
    if (!LlegeixCapcaleraEdicio(m.f_nod, "nod", m.cami_nod.c_str(), &m.cap_nod)) return false;
    AmpliaEnvolupantCapaAmbArc(&m.cap_nod.envolupant, &m.env_nod);
    if (EscriuCapcaleraVector(m.f_nod, &m.cap_nod) != 0)
    {
        MostraErrorEscriptura(m.cami_nod.c_str());
        return false;
    }
    fclose(m.f_nod);
    m.f_nod = nullptr;
    CAPCALERA_VECTOR &cap = m.cap;
    if (!LlegeixCapcaleraEdicio(m.f_arc, "arc", cami_arc, &cap)) return false;
    if (p && !m.bucle_eliminat) AmpliaEnvolupantCapaAmbArc(&cap.envolupant, &m.env_arc);
    if (p && !m.tallar && m.canvi) cap.indicadors &= static_cast<uint8_t>(~INDICADOR_ARCS_SENSE_TALLS);
    if (EscriuCapcaleraVector(m.f_arc, &cap) != 0)
    {
        MostraErrorEscriptura(cami_arc);
        return false;
    }
    fclose(m.f_arc);
    m.f_arc = nullptr;
    if (m.bucle_eliminat)
    {
        const uint8_t o = 0x01;
        VerificaEnvolupantsCapaArcs(nullptr, cami_arc, &o, nullptr);
    }
    return true;
}

// The changed arcs' vertices, heights and A.dbf records saved before they are removed; the arc
// table stays open for the rest of the cut. False after the message.
bool DesaArcsCanviats(MOVIMENT &m, std::optional<TAULA_EDICIO> &taula)
{
    INDEX_TOPOLOGIC *index = m.index;
    const char *cami_arc = m.cami_arc;
    m.f_arc = ObreFitxer(cami_arc, "rb");
    if (!m.f_arc)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami_arc);
        return false;
    }
    TAULA_EDICIO &t = taula.emplace(cami_arc, m.taula_arcs, nullptr);
    if (!t.bd()) return false;
    for (ARC_CANVIAT &c : m.canviats)
    {
        const REGISTRE_ARC &r = index->arcs[c.arc];
        if (c.col_lapse) continue;
        uint32_t capacitat = 0;
        if (!LlegeixVertexsEdicio(m.f_arc, cami_arc, r.offset_vertexs, r.n_vertexs, c.v) ||
            LlegeixRegistresIdGrafic(t.bd(), c.arc, &c.registres, &c.n_registres, &capacitat) != 0)
            return false;
        if (index->arcs_3d && index->arcs_3d[c.arc].codi_nz != 0)
        {
            const REGISTRE_3D &r3 = index->arcs_3d[c.arc];
            c.codi_nz = r3.codi_nz;
            c.z.resize(static_cast<size_t>(NombreValorsZ(r3.codi_nz, r.n_vertexs)));
            if (!LlegeixDoublesEdicio(m.f_arc, cami_arc, r3.offset_z, c.z.data(), c.z.size())) return false;
        }
    }
    fclose(m.f_arc);
    m.f_arc = nullptr;
    return true;
}

// The changed arcs removed from the last to the first; an arc that belongs to polygons stays as
// it is, uncut (`*queda_sense_tallar`). False after the message.
bool TreuArcsCanviats(MOVIMENT &m, BASE_DADES_XP *taula_pol, RESUM_ARC **resums, uint32_t *n_arcs_sortida,
                      const OPCIONS_EDICIO *sense_dissol, bool *queda_sense_tallar)
{
    INDEX_TOPOLOGIC *index = m.index;
    for (size_t k = m.canviats.size(); k-- > 0;)
    {
        ARC_CANVIAT &c = m.canviats[k];
        bool te = false;
        if (!TePoligons(m.cami_pol, c.arc, &te)) return false;
        if (te)
        {
            *queda_sense_tallar = true;
            AlliberaLlistaBuffers(&c.n_registres, &c.registres);
            m.canviats.erase(m.canviats.begin() + static_cast<long>(k));
            continue;
        }
        const REGISTRE_ARC &r = index->arcs[c.arc];
        for (uint32_t nd : {r.node_ini, r.node_fi})
            if (index->nodes[nd].n_arcs == 1)
            {
                if (m.E != NUMERO_EDICIO_FALLIT && nd < m.E) m.E--;
                if (m.T != NUMERO_EDICIO_FALLIT && nd < m.T && m.T < index->n_nodes) m.T--;
            }
        if (EsborraArc(m.cami_pol, m.cami_arc, c.arc, taula_pol, m.taula_arcs, m.transformacio, resums,
                       n_arcs_sortida, index, sense_dissol, &m.protegits, 1) != 0)
            return false;
        if (m.arc_col_lapsat != NUMERO_EDICIO_FALLIT)
        {
            if (m.arc_col_lapsat == c.arc)
                m.arc_col_lapsat = NUMERO_EDICIO_FALLIT;
            else if (m.arc_col_lapsat > c.arc)
                m.arc_col_lapsat--;
        }
    }
    return true;
}

// The removed arcs added again, cut; the saved and the caller's record buffers follow any field
// the additions widened. False after the message.
bool AfegeixArcsTallats(MOVIMENT &m, BASE_DADES_XP *taula_pol, uint32_t n_registres, char **registres,
                        RESUM_ARC **resums, uint32_t *n_arcs_sortida, const OPCIONS_EDICIO *opcions)
{
    OPCIONS_EDICIO amb_tall = opcions ? *opcions : OPCIONS_EDICIO{};
    amb_tall.octet[0] |= OPCIO_EDICIO_TALLA_LINIA;
    for (size_t k = 0; k < m.canviats.size(); k++)
    {
        ARC_CANVIAT &c = m.canviats[k];
        if (c.col_lapse) continue;
        TAULA_EDICIO abans(m.cami_arc, m.taula_arcs, nullptr);
        const std::vector<uint32_t> velles = AmpladesCamps(abans.bd());
        CAMPS_TOPO_ACTUALITZAR camps{};
        if (AfegeixLiniaArcs(m.cami_pol, m.cami_arc, c.v.data(), static_cast<uint32_t>(c.v.size()),
                             c.z.empty() ? nullptr : c.z.data(), c.codi_nz, taula_pol, m.taula_arcs,
                             c.n_registres, c.registres, m.transformacio, resums, n_arcs_sortida, m.index,
                             &amb_tall, 0, &m.protegits, &camps, nullptr, nullptr) != 0)
            return false;
        TAULA_EDICIO despres(m.cami_arc, m.taula_arcs, nullptr);
        if (AmpladesCamps(despres.bd()) != velles)
        {
            for (size_t q = k + 1; q < m.canviats.size(); q++)
                if (!EixamplaBuffers(m.canviats[q].registres, m.canviats[q].n_registres, despres.bd(),
                                     velles))
                    return false;
            if (!EixamplaBuffers(registres, n_registres, despres.bd(), velles)) return false;
        }
        AlliberaLlistaBuffers(&c.n_registres, &c.registres);
    }
    return true;
}

// The arc file's header loses the mark of arcs without cuts. False after the message.
bool TreuMarcaSenseTalls(const char *cami_arc)
{
    FITXER_EDICIO f(cami_arc, "r+b");
    CAPCALERA_VECTOR c;
    if (!f || !LlegeixCapcaleraEdicio(f, "arc", cami_arc, &c)) return false;
    c.indicadors &= static_cast<uint8_t>(~INDICADOR_ARCS_SENSE_TALLS);
    if (EscriuCapcaleraVector(f, &c) != 0)
    {
        MostraErrorEscriptura(cami_arc);
        return false;
    }
    return true;
}

// The arc collapsed onto the node removed, unless it belongs to polygons. False after the message.
bool TreuArcColLapsat(MOVIMENT &m, BASE_DADES_XP *taula_pol, RESUM_ARC **resums, uint32_t *n_arcs_sortida,
                      const OPCIONS_EDICIO *sense_dissol)
{
    INDEX_TOPOLOGIC *index = m.index;
    const REGISTRE_ARC &r = index->arcs[m.arc_col_lapsat];
    for (uint32_t nd : {r.node_ini, r.node_fi})
        if (nd < index->n_nodes && index->nodes[nd].n_arcs == 1)
        {
            if (m.E != NUMERO_EDICIO_FALLIT && nd < m.E) m.E--;
            if (m.T != NUMERO_EDICIO_FALLIT && nd < m.T && m.T < index->n_nodes) m.T--;
        }
    bool te = false;
    if (!TePoligons(m.cami_pol, m.arc_col_lapsat, &te)) return false;
    if (!te && EsborraArc(m.cami_pol, m.cami_arc, m.arc_col_lapsat, taula_pol, m.taula_arcs, m.transformacio,
                          resums, n_arcs_sortida, index, sense_dissol, &m.protegits, 1) != 0)
        return false;
    return true;
}

} // namespace

// The field widths of a table, to widen record buffers the way the table itself was widened.
std::vector<uint32_t> AmpladesCamps(const BASE_DADES_XP *bd)
{
    std::vector<uint32_t> w;
    for (uint32_t j = 0; bd && j < bd->ncamps; j++)
        w.push_back(bd->Camp[j].BytesPerCamp);
    return w;
}

// The buffers (laid out by the old widths) brought to the new ones: blanks before a numeric
// field's value, after any other. False after message 264.
bool EixamplaBuffers(char **regs, uint32_t n, const BASE_DADES_XP *bd, const std::vector<uint32_t> &velles)
{
    if (!regs || !n || !bd || velles.size() != bd->ncamps) return true;
    uint32_t mida = 1;
    for (uint32_t w : velles)
        mida += w;
    for (uint32_t r = 0; r < n; r++)
    {
        std::string antic(regs[r], mida), nou;
        nou.push_back(antic[0]);
        size_t pos = 1;
        for (uint32_t j = 0; j < bd->ncamps; j++)
        {
            const uint32_t w0 = velles[j], w1 = bd->Camp[j].BytesPerCamp;
            std::string camp = antic.substr(pos, w0);
            pos += w0;
            if (w1 > w0)
                camp = bd->Camp[j].TipusCamp == 'N' ? std::string(w1 - w0, ' ') + camp
                                                    : camp + std::string(w1 - w0, ' ');
            nou += camp;
        }
        char *b = static_cast<char *>(realloc(regs[r], std::max<size_t>(nou.size(), bd->BytesPerRegistre)));
        if (!b)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return false;
        }
        memcpy(b, nou.data(), nou.size());
        regs[r] = b;
    }
    return true;
}

// Whether arc `arc` has a polygon on either side in the ".pol" (null: none). False after message 3
// or 20.
bool TePoligons(const char *cami_pol, uint32_t arc, bool *te)
{
    *te = false;
    if (!cami_pol) return true;
    FITXER_EDICIO f(cami_pol, "rb");
    uint32_t c[2];
    if (!f || !LlegeixU32Edicio(f, cami_pol, 48 + 8ull * arc, c, 2)) return false;
    *te = c[0] != SENSE_POLIGON || c[1] != SENSE_POLIGON;
    return true;
}

int MouVertexArc(const char *cami_pol, const char *cami_arc, uint32_t arc, uint32_t vertex, const PUNT_2D *p,
                 const double *z, uint32_t n_z, BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs,
                 uint32_t n_registres, char **registres, const TRANSFORMACIO_SR *transformacio,
                 RESUM_ARC **resums, uint32_t *n_arcs_sortida, RESUM_POLIGON **resums_pol,
                 INDEX_TOPOLOGIC *index, const OPCIONS_EDICIO *opcions)
{
    if (!ComprovaExtensioEdicio(cami_arc, "arc")) return 1;
    std::vector<uint32_t> amplades; // of A.dbf's fields, for the caller's record buffers
    MOVIMENT m{cami_pol, cami_arc, CamiNod(cami_arc), index};
    m.taula_arcs = taula_arcs;
    m.transformacio = transformacio;
    const uint8_t o0 = opcions ? opcions->octet[0] : 0;
    const bool mode_node = (o0 & OPCIO_EDICIO_MOU_NODE) != 0;
    if (!PreparaMoviment(m, arc, vertex, p, o0, amplades)) return 1;

    // The end node and the node found at the new place.
    REGISTRE_ARC &ra = index->arcs[arc];
    const uint32_t n = ra.n_vertexs;
    const bool extrem = vertex == 0 || vertex == n - 1;
    m.E = vertex == 0 ? ra.node_ini : vertex == n - 1 ? ra.node_fi : NUMERO_EDICIO_FALLIT;
    m.T = index->n_nodes;
    if (p && extrem)
    {
        uint32_t trobat = 0;
        const int r = CercaNodeProper(&trobat, p, nullptr, m.f_nod, m.f_arc, index, 0);
        if (r == 2) return 1;
        if (r == 0 && trobat != m.E)
        {
            m.T = trobat;
            m.enganxa = true;
        }
    }
    PUNT_2D extrems[2];
    if (!m.Vertex(arc, extrems)) return 1;

    if (mode_node && extrem)
    {
        if (!MouNodeSencer(m, arc, p, z, n_z)) return 1;
    }
    else if (extrem)
    {
        if (!MouExtremArc(m, arc, vertex, p, z, n_z, extrems, taula_pol)) return 1;
    }
    else
    {
        // An interior vertex: the arc's own ends may be touched.
        uint8_t tall = 0, col = 0;
        m.Protegeix(ra.node_ini);
        m.Protegeix(ra.node_fi);
        if (m.Canvia(arc, vertex, p, z, n_z, 0, 0, 0, &tall, &col, &extrems[0], &extrems[1]) != 0) return 1;
        if (tall) m.Canviat(arc, col), m.canvi = true;
    }
    if (!EscriuCapcaleresMoviment(m, p, z && n_z)) return 1;

    // New node numbers may have widened NODE_INI or NODE_FI: the caller's buffers follow.
    if (p)
    {
        TAULA_EDICIO t(cami_arc, taula_arcs, nullptr);
        if (!t.bd()) return 1;
        if (AmpladesCamps(t.bd()) != amplades && !EixamplaBuffers(registres, n_registres, t.bd(), amplades))
            return 1;
    }

    OPCIONS_EDICIO sense_dissol = opcions ? *opcions : OPCIONS_EDICIO{};
    sense_dissol.octet[0] &= static_cast<uint8_t>(~OPCIO_EDICIO_DISSOL_PSEUDONODES);
    if (m.tallar && !m.canviats.empty())
    {
        // The changed arcs saved, removed from the last to the first and added again cut.
        std::optional<TAULA_EDICIO> t;
        bool queda_sense_tallar = false;
        if (!DesaArcsCanviats(m, t) ||
            !TreuArcsCanviats(m, taula_pol, resums, n_arcs_sortida, &sense_dissol, &queda_sense_tallar) ||
            !AfegeixArcsTallats(m, taula_pol, n_registres, registres, resums, n_arcs_sortida, opcions))
            return 1;
        if (queda_sense_tallar && !TreuMarcaSenseTalls(cami_arc)) return 1;
    }
    if (m.tallar && m.arc_col_lapsat != NUMERO_EDICIO_FALLIT && m.arc_col_lapsat < index->n_arcs &&
        !TreuArcColLapsat(m, taula_pol, resums, n_arcs_sortida, &sense_dissol))
        return 1;

    if (opcions && (o0 & OPCIO_EDICIO_DISSOL_PSEUDONODES))
    {
        CONJUNT_U32 pseudo{};
        if (m.enganxa && m.T != NUMERO_EDICIO_FALLIT && m.T < index->n_nodes) AfegeixConjuntU32(&pseudo, m.T);
        if (m.E != NUMERO_EDICIO_FALLIT && m.E < index->n_nodes) AfegeixConjuntU32(&pseudo, m.E);
        const int r = DissolPseudoNodes(cami_pol, cami_arc, taula_pol, taula_arcs, transformacio, nullptr,
                                        nullptr, index, &pseudo, opcions, nullptr, nullptr);
        AlliberaConjuntU32(&pseudo);
        if (r != 0) return 1;
    }
    if (!RefrescaResums(resums, n_arcs_sortida, index)) return 1;
    if (cami_pol && resums_pol && !RefrescaResumsPoligons(resums_pol, nullptr, index)) return 1;
    CopiaDatesPoligonsEnllacats(cami_pol, cami_arc);
    return 0;
}
