#include "topogen/boundary_rings.h"

#include "shp/selection_records.h"
#include "vector/vector_header.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_stream_blocks.h"
#include "general/areas.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "win32/codepages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
const double DOS_PI = 6.283185307179586;

bool Llegeix(FILE *f, uint64_t offset, void *desti, size_t mida)
{
    return f && fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && fread(desti, 1, mida, f) == mida;
}

bool LlegeixArc(FILE *f, uint32_t arc, REGISTRE_ARC *r)
{
    return Llegeix(f, MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * arc, r, MIDA_REGISTRE_ARC);
}

uint64_t OffsetVertexsAngle(bool des_de_inici, const REGISTRE_ARC &r)
{
    return r.offset_vertexs + (des_de_inici ? 0 : uint64_t(MIDA_VERTEX) * (r.n_vertexs - 2));
}

double AngleSegment(bool des_de_inici, const PUNT_2D v[2])
{
    double dx = des_de_inici ? v[1].x - v[0].x : v[0].x - v[1].x;
    double dy = des_de_inici ? v[1].y - v[0].y : v[0].y - v[1].y;
    if (dx == 0 && dy == 0)
        return 0;
    double a = atan2(dy, dx);
    return a < 0 ? a + DOS_PI : a;
}
} // namespace

bool EsSlotLliure(const ENTRADA_ARC_POLIGON_MEMORIA *slot)
{
    return slot->poligon == ESLOT_LLIURE || slot->poligon == 0xFFFFFFFFu;
}

uint32_t CercaArcInicialAnell(FILE *f_arc, uint8_t *invers, const ENTRADA_ARC_POLIGON_MEMORIA *slots,
                              uint32_t n_arcs)
{
    uint32_t millor = 0xFFFFFFFFu;
    double max_y = -2.9e301;
    *invers = 0;
    for (uint32_t j = 0; j < n_arcs; j++)
    {
        bool lliure0 = EsSlotLliure(&slots[2 * size_t(j)]), lliure1 = EsSlotLliure(&slots[2 * size_t(j) + 1]);
        if (lliure0 == lliure1)
            continue;
        const ENTRADA_ARC_POLIGON_MEMORIA &usat = slots[2 * size_t(j) + (lliure0 ? 1 : 0)];
        REGISTRE_ARC r;
        if (!LlegeixArc(f_arc, j, &r))
            return 0xFFFFFFFFu;
        if (r.envolupant.MaxY > max_y)
        {
            max_y = r.envolupant.MaxY;
            millor = j;
            *invers = (usat.indicadors & ARC_INVERTIT) ? 0 : 1;
        }
    }
    return millor;
}

double DonaAngleArcANode(bool des_de_inici, uint32_t arc, const CONTEXT_SELECCIO *ctx)
{
    REGISTRE_ARC r;
    if (!LlegeixArc(ctx->f_arcs, arc, &r) || r.n_vertexs < 2)
        return 0;
    PUNT_2D v[2];
    if (!Llegeix(ctx->f_arcs, OffsetVertexsAngle(des_de_inici, r), v, sizeof v))
        return 0;
    return AngleSegment(des_de_inici, v);
}

namespace
{
// Copies the formatted value over the field, at most its width.
void CopiaSobreCamp(unsigned char *desti, uint32_t amplada, const std::string &text)
{
    memcpy(desti, text.data(), text.size() < amplada ? text.size() : amplada);
}

std::string Enter(uint32_t amplada, uint32_t valor)
{
    char b[64];
    snprintf(b, sizeof b, "%*lu", int(amplada < 40 ? amplada : 40), static_cast<unsigned long>(valor));
    return b;
}

std::string Real(uint32_t amplada, uint8_t decimals, double valor)
{
    char b[512];
    snprintf(b, sizeof b, "%*.*f", int(amplada < 40 ? amplada : 40), int(decimals < 30 ? decimals : 30), valor);
    return b;
}

// EscriuRegistrePoligonContorn with the area of the rings already summed.
int EscriuRegistreContorn(const CONTEXT_SELECCIO *ctx, POLIGON_SELECCIO *poligons, uint32_t index,
                          unsigned char *registre, uint32_t mida_registre, uint32_t amplada_id,
                          uint32_t offset_id, FILE *f_taula, double area, uint32_t n_vertexs)
{
    REGISTRE_POLIGON &p = poligons[index].poligon;
    p.n_parts = 0;
    p.area = area;
    // The word at +40 and N_POLIG count outer rings. Polygon 0 is the outside of the others: its
    // rings bound the selection (their entries carry no 0x01) and none is an outer ring of its
    // own, as polygon building writes polygon 0.
    p.n_anells_exteriors = 0;

    const BASE_DADES_XP *bd = ctx->taula;
    for (uint32_t i = 0; bd && i < bd->ncamps; i++)
    {
        const CAMP_BD_XP &c = bd->Camp[i];
        if (c.BytesAcumulats + uint64_t(c.BytesPerCamp) > mida_registre)
            continue;
        unsigned char *camp = registre + c.BytesAcumulats;
        const std::string nom = c.NomCamp;
        if (!strchr("NCDL", c.TipusCamp))
            memset(camp, 0, c.BytesPerCamp);
        else if (KxIgualsSenseCas1252(nom, "PERIMETRE"))
            CopiaSobreCamp(camp, c.BytesPerCamp, Real(c.BytesPerCamp, c.decimals, p.perimetre));
        else if (KxIgualsSenseCas1252(nom, "AREA"))
            CopiaSobreCamp(camp, c.BytesPerCamp, Real(c.BytesPerCamp, c.decimals, p.area));
        else if (KxIgualsSenseCas1252(nom, "N_VERTEXS"))
            CopiaSobreCamp(camp, c.BytesPerCamp, Enter(c.BytesPerCamp, n_vertexs));
        else if (KxIgualsSenseCas1252(nom, "N_POLIG"))
            CopiaSobreCamp(camp, c.BytesPerCamp, Enter(c.BytesPerCamp, p.n_anells_exteriors));
        else if (KxIgualsSenseCas1252(nom, "N_ARCS"))
            CopiaSobreCamp(camp, c.BytesPerCamp, Enter(c.BytesPerCamp, p.n_arcs));
        else
            memset(camp, ' ', c.BytesPerCamp);
    }
    if (offset_id + uint64_t(amplada_id) <= mida_registre)
        CopiaSobreCamp(registre + offset_id, amplada_id, Enter(amplada_id, 0));

    // Record 0 is the blank record written first; the table stays where it was.
    if (!bd) return 0; // no table described: no record to place
    off_t on = ftello(f_taula);
    bool ok = on >= 0 && fseeko(f_taula, bd->OffsetPrimerRegistre, SEEK_SET) == 0 &&
              fwrite(registre, 1, mida_registre, f_taula) == mida_registre;
    if (on >= 0 && fseeko(f_taula, on, SEEK_SET) != 0) ok = false;
    if (!ok)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_fitxer_desti);
        return 1;
    }
    return 0;
}
} // namespace

int EscriuRegistrePoligonContorn(const CONTEXT_SELECCIO *ctx, POLIGON_SELECCIO *poligons, uint32_t index,
                                 unsigned char *registre, uint32_t mida_registre, uint32_t amplada_id,
                                 uint32_t offset_id, FILE *f_taula, uint32_t n_anells,
                                 const uint32_t *n_vertexs_anells, uint32_t n_vertexs)
{
    return EscriuRegistreContorn(ctx, poligons, index, registre, mida_registre, amplada_id, offset_id,
                                 f_taula, CalculaAreaAnells(ctx->vertexs, n_vertexs_anells, n_anells),
                                 n_vertexs);
}

namespace
{
const char MODUL[] = "topogen/boundary_rings.cpp";

uint32_t Slot(uint32_t arc, uint8_t indicadors)
{
    return 2 * arc + ((indicadors & ARC_INVERTIT) ? 0 : 1);
}

// Room for `n` vertices in the context's buffer, grown at least twofold (the rings of a large
// selection are gathered arc after arc); false after message 264.
bool AmpliaVertexs(CONTEXT_SELECCIO *ctx, uint64_t n)
{
    if (n <= ctx->capacitat_vertexs)
        return true;
    if (n <= 0xFFFFFFFFu)
        n = std::min<uint64_t>(std::max<uint64_t>(n, 2 * uint64_t(ctx->capacitat_vertexs)), 0xFFFFFFFFu);
    void *nou = n > 0xFFFFFFFFu ? nullptr : realloc(ctx->vertexs, size_t(n) * sizeof(PUNT_2D));
    if (!nou)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    ctx->vertexs = static_cast<double *>(nou);
    ctx->capacitat_vertexs = uint32_t(n);
    return true;
}

// The tracing reads records, vertices, node records and node lists at scattered places: each
// through a block reader of its own stream, so that they don't take each other's blocks and a
// read inside a block costs no call. The records of the arcs a ring can run along, and of the nodes
// it arrives at with their lists, are read once in file order and kept: in the order of the rings
// they lie anywhere in their files.
struct LECTURES_CONTORN
{
    // The rings are traced from the top of the selection down: the blocks are aligned so that
    // walking back through the files reads each block once.
    LECTURES_CONTORN(FILE *f_arcs, FILE *f_vertexs, FILE *f_nodes, FILE *f_llistes, size_t mida)
        : arcs(f_arcs, mida, true), vertexs(f_vertexs, mida, true), nodes(f_nodes, mida, true),
          llistes(f_llistes, mida, true)
    {
    }

    LECTOR_BLOCS_STREAM arcs, vertexs, nodes, llistes;
    // Kept records by ascending number; a node's list is `n_arcs` numbers from `inici_llista`.
    std::vector<uint32_t> numeros_arcs, numeros_nodes, inici_llista, arcs_llistes;
    std::vector<REGISTRE_ARC> registres_arcs;
    std::vector<REGISTRE_NODE> registres_nodes;

    bool Arc(uint32_t arc, REGISTRE_ARC *r)
    {
        auto i = std::lower_bound(numeros_arcs.begin(), numeros_arcs.end(), arc);
        if (i != numeros_arcs.end() && *i == arc)
        {
            *r = registres_arcs[size_t(i - numeros_arcs.begin())];
            return true;
        }
        return arcs.Llegeix(MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * arc, r, MIDA_REGISTRE_ARC);
    }

    // Reads and keeps the records of `numeros` (ascending) and the lists of those that are not
    // rings closed on one arc. False when one cannot be read.
    bool GuardaNodes(std::vector<uint32_t> numeros)
    {
        numeros_nodes = std::move(numeros);
        registres_nodes.resize(numeros_nodes.size());
        inici_llista.resize(numeros_nodes.size());
        for (size_t k = 0; k < numeros_nodes.size(); k++)
            if (!nodes.Llegeix(MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * numeros_nodes[k],
                               &registres_nodes[k], MIDA_REGISTRE_NODE))
                return false;
        for (size_t k = 0; k < numeros_nodes.size(); k++)
        {
            const REGISTRE_NODE &rn = registres_nodes[k];
            inici_llista[k] = uint32_t(arcs_llistes.size());
            if (rn.tipus_node == NODE_ANELL) continue;
            arcs_llistes.resize(arcs_llistes.size() + rn.n_arcs);
            if (!llistes.Llegeix(rn.offset_arcs, arcs_llistes.data() + inici_llista[k],
                                 4 * size_t(rn.n_arcs)))
                return false;
        }
        return true;
    }

    // The record of a node kept by GuardaNodes, with its list (null for a ring closed on one arc).
    const REGISTRE_NODE *Node(uint32_t node, const uint32_t **llista) const
    {
        auto i = std::lower_bound(numeros_nodes.begin(), numeros_nodes.end(), node);
        if (i == numeros_nodes.end() || *i != node) return nullptr;
        const size_t k = size_t(i - numeros_nodes.begin());
        *llista =
            registres_nodes[k].tipus_node == NODE_ANELL ? nullptr : arcs_llistes.data() + inici_llista[k];
        return &registres_nodes[k];
    }

    // DonaAngleArcANode through the readers.
    double Angle(bool des_de_inici, uint32_t arc)
    {
        REGISTRE_ARC r;
        PUNT_2D v[2];
        if (!Arc(arc, &r) || r.n_vertexs < 2 || !vertexs.Llegeix(OffsetVertexsAngle(des_de_inici, r), v, sizeof v))
            return 0;
        return AngleSegment(des_de_inici, v);
    }
};

// One tracing of the boundary: the slots of the source's arcs, the arcs a ring may start at, and
// the rings gathered as the universal polygon's arc list and measures.
class CICLE_CONTORN
{
  public:
    CICLE_CONTORN(CONTEXT_SELECCIO *c, POLIGON_SELECCIO &universal, uint32_t *n,
                  ENTRADA_ARC_POLIGON_MEMORIA *it, const uint32_t *costats_arcs, LECTURES_CONTORN &lectures)
        : ctx(c), u(universal), n_items(n), items(it), costats(costats_arcs), l(lectures), n_arcs(c->n_arcs),
          max_items(2 * uint64_t(c->n_arcs)), slots(max_items)
    {
    }

    bool OmpleSlots(std::vector<uint32_t> *arcs_items);
    bool PreparaInicis(std::vector<uint32_t> arcs_items);
    bool CiclaAnells();

    uint32_t n_anells = 0;
    // The area of the rings traced, summed ring after ring as CalculaAreaAnells sums them: only
    // the ring being traced is held in the context's vertex buffer.
    double area = 0;
    uint64_t n_vertexs = 0;

  private:
    CONTEXT_SELECCIO *ctx;
    POLIGON_SELECCIO &u;
    uint32_t *n_items;
    ENTRADA_ARC_POLIGON_MEMORIA *items;
    const uint32_t *costats;
    LECTURES_CONTORN &l;
    const uint32_t n_arcs;
    const uint64_t max_items;
    // Each slot names the item that runs its arc in its direction (1 + its index), 0 while none
    // does: a slot is always its item as it stands, and the slots of the arcs that no item names,
    // most of a large layer's, are never touched.
    std::vector<uint32_t, ASSIGNADOR_ZEROS<uint32_t>> slots;
    // The arcs a ring may start at, by greatest ymax and then by number; the first that may still
    // start one.
    std::vector<std::pair<double, uint32_t>> candidats;
    size_t primer_candidat = 0;
    uint32_t n_items_u = 0;
    std::vector<PUNT_2D> v;

    bool Lliure(size_t slot) const { return slots[slot] == 0 || EsSlotLliure(&items[slots[slot] - 1]); }
    const ENTRADA_ARC_POLIGON_MEMORIA &Usat(uint32_t arc, bool lliure0) const
    {
        return items[slots[2 * size_t(arc) + (lliure0 ? 1 : 0)] - 1];
    }
    uint32_t ArcInicial(uint8_t *invers);
    bool CiclaAnell(uint32_t a, uint8_t invers);
    void PosaItem(uint32_t a, uint8_t invers);
    bool AfegeixVertexs(uint32_t a, uint8_t invers, uint32_t *vertexs_anell, uint32_t *node);
    bool EscullSeguent(uint32_t a, uint8_t invers, double angle_arribada, uint32_t node, uint32_t *escollit,
                       uint8_t *invers_escollit);
};

// The items of the selected polygons into their slots; the arcs they name in `arcs_items`.
bool CICLE_CONTORN::OmpleSlots(std::vector<uint32_t> *arcs_items)
{
    arcs_items->reserve(*n_items);
    for (uint32_t i = 0; i < *n_items; i++)
    {
        if (items[i].arc >= n_arcs)
        {
            ErrorIntern(__LINE__, MODUL);
            return false;
        }
        const uint32_t arc = items[i].arc; // packed: taken by value
        slots[Slot(arc, items[i].indicadors)] = i + 1;
        arcs_items->push_back(arc);
    }
    return true;
}

// The arcs a ring may start at, as CercaArcInicialAnell takes them: tracing only fills slots, so
// an arc that stops qualifying never qualifies again and the next start is the first arc of the
// list that still does. Only an arc that an item names has a used slot. Each candidate is run
// against its used slot, and so arrives at the same node whenever it is traced: the nodes the
// rings arrive at are read before the first ring.
bool CICLE_CONTORN::PreparaInicis(std::vector<uint32_t> arcs_items)
{
    std::sort(arcs_items.begin(), arcs_items.end());
    arcs_items.erase(std::unique(arcs_items.begin(), arcs_items.end()), arcs_items.end());
    std::vector<uint32_t> nodes_arribada;
    for (uint32_t j : arcs_items)
    {
        bool lliure0 = Lliure(2 * size_t(j)), lliure1 = Lliure(2 * size_t(j) + 1);
        if (lliure0 == lliure1) continue;
        REGISTRE_ARC r;
        if (!l.Arc(j, &r))
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
            return false;
        }
        candidats.push_back({r.envolupant.MaxY, j});
        l.numeros_arcs.push_back(j);
        l.registres_arcs.push_back(r);
        const bool invers = !(Usat(j, lliure0).indicadors & ARC_INVERTIT);
        nodes_arribada.push_back(invers ? r.node_ini : r.node_fi);
    }
    std::sort(nodes_arribada.begin(), nodes_arribada.end());
    nodes_arribada.erase(std::unique(nodes_arribada.begin(), nodes_arribada.end()), nodes_arribada.end());
    if (!l.GuardaNodes(std::move(nodes_arribada)))
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
        return false;
    }
    std::stable_sort(candidats.begin(), candidats.end(),
                     [](const std::pair<double, uint32_t> &x, const std::pair<double, uint32_t> &y) {
                         return x.first > y.first;
                     });
    return true;
}

uint32_t CICLE_CONTORN::ArcInicial(uint8_t *invers)
{
    for (; primer_candidat < candidats.size(); primer_candidat++)
    {
        uint32_t j = candidats[primer_candidat].second;
        bool lliure0 = Lliure(2 * size_t(j)), lliure1 = Lliure(2 * size_t(j) + 1);
        if (lliure0 == lliure1) continue;
        *invers = (Usat(j, lliure0).indicadors & ARC_INVERTIT) ? 0 : 1;
        return j;
    }
    return 0xFFFFFFFFu;
}

// Rings until no arc may start one or the items are full.
bool CICLE_CONTORN::CiclaAnells()
{
    while (*n_items < max_items)
    {
        uint8_t invers;
        uint32_t a = ArcInicial(&invers);
        if (a == 0xFFFFFFFFu) break;
        if (!CiclaAnell(a, invers)) return false;
    }
    return true;
}

// One ring from arc `a`, turning at each node, closed at its last item.
bool CICLE_CONTORN::CiclaAnell(uint32_t a, uint8_t invers)
{
    uint32_t vertexs_anell = 0, darrer = *n_items;
    for (;;)
    {
        darrer = *n_items;
        PosaItem(a, invers);
        const double angle_arribada = l.Angle(invers != 0, a);
        uint32_t node, escollit;
        uint8_t invers_escollit;
        if (!AfegeixVertexs(a, invers, &vertexs_anell, &node) ||
            !EscullSeguent(a, invers, angle_arribada, node, &escollit, &invers_escollit))
            return false;
        (*n_items)++;
        if (escollit == 0xFFFFFFFFu || *n_items >= max_items) break;
        a = escollit;
        invers = invers_escollit;
    }
    n_vertexs++;
    vertexs_anell++;
    AcumulaAreaAnell(&area, ctx->vertexs, vertexs_anell);
    n_anells++;
    items[darrer].indicadors |= ARC_TANCA_ANELL;
    return true;
}

// The item of arc `a` in its direction, in its slot; the universal polygon counts it.
void CICLE_CONTORN::PosaItem(uint32_t a, uint8_t invers)
{
    ENTRADA_ARC_POLIGON_MEMORIA &it = items[*n_items];
    it = {a, uint8_t(invers ? ARC_INVERTIT : 0), 0, n_items_u, 0};
    slots[Slot(a, it.indicadors)] = *n_items + 1;
    if (n_items_u == 0)
    {
        InicialitzaEnvolupantBuit(&u.poligon.envolupant);
        u.nou = 0;
        u.poligon.n_arcs = 0;
        u.poligon.perimetre = 0;
    }
    n_items_u++;
    u.poligon.n_arcs++;
}

// The arc's length and envelope into the universal polygon and its vertices, in the ring's
// direction, after those of the ring in the context's buffer (the shared end vertex once); `node`
// the node the ring arrives at.
bool CICLE_CONTORN::AfegeixVertexs(uint32_t a, uint8_t invers, uint32_t *vertexs_anell, uint32_t *node)
{
    REGISTRE_ARC r;
    if (!l.Arc(a, &r) || r.n_vertexs < 2)
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
        return false;
    }
    u.poligon.perimetre += r.longitud;
    AmpliaEnvolupantPolAmbArc(&u.poligon.envolupant, &r.envolupant);
    if (!AmpliaVertexs(ctx, uint64_t(*vertexs_anell) + r.n_vertexs)) return false;
    v.resize(r.n_vertexs);
    if (!l.vertexs.Llegeix(r.offset_vertexs, v.data(), MIDA_VERTEX * size_t(r.n_vertexs)))
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
        return false;
    }
    for (uint32_t k = 0; k < r.n_vertexs; k++)
    {
        const PUNT_2D &p = v[invers ? r.n_vertexs - 1 - k : k];
        ctx->vertexs[2 * (uint64_t(*vertexs_anell) + k)] = p.x;
        ctx->vertexs[2 * (uint64_t(*vertexs_anell) + k) + 1] = p.y;
    }
    n_vertexs += r.n_vertexs - 1;
    *vertexs_anell += r.n_vertexs - 1;
    *node = invers ? r.node_ini : r.node_fi;
    return true;
}

// The arc the ring goes on along from `node`, where it arrived along `a` at `angle_arribada`:
// among the node's arcs of the source that border some polygon and have the selection on one
// side, the smallest turn; 0xFFFFFFFF at a ring closed on one arc or where none qualifies.
bool CICLE_CONTORN::EscullSeguent(uint32_t a, uint8_t invers, double angle_arribada, uint32_t node,
                                  uint32_t *escollit, uint8_t *invers_escollit)
{
    *escollit = 0xFFFFFFFFu;
    *invers_escollit = 0;
    const uint32_t *llista = nullptr;
    const REGISTRE_NODE *rn = l.Node(node, &llista);
    if (!rn)
    {
        ErrorIntern(__LINE__, MODUL);
        return false;
    }
    if (rn->tipus_node == NODE_ANELL) return true;
    // Where selected polygons touch at a single node the ring goes on around the polygon it came
    // along (rings that touch stay apart); elsewhere one arc qualifies.
    const size_t slot_actual = 2 * size_t(a) + (invers ? 1 : 0);
    const uint32_t poligon_actual = slots[slot_actual] ? items[slots[slot_actual] - 1].poligon : ESLOT_LLIURE;
    double minim = DOS_PI;
    bool mateix_escollit = false;
    for (uint32_t i = 0; i < rn->n_arcs; i++)
    {
        const uint32_t b = llista[i];
        // Only arcs of the source, bordering some polygon, with the selection on one side.
        if (b >= n_arcs || b == a ||
            (costats[2 * size_t(b)] == 0xFFFFFFFFu && costats[2 * size_t(b) + 1] == 0xFFFFFFFFu))
            continue;
        bool lliure0 = Lliure(2 * size_t(b)), lliure1 = Lliure(2 * size_t(b) + 1);
        if (lliure0 == lliure1) continue;
        const ENTRADA_ARC_POLIGON_MEMORIA &usat = Usat(b, lliure0);
        REGISTRE_ARC rb;
        if (!l.Arc(b, &rb))
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
            return false;
        }
        bool a_inici;
        if (rb.node_ini == node && rb.node_fi == node)
            a_inici = (usat.indicadors & ARC_INVERTIT) != 0;
        else
            a_inici = rb.node_ini == node;
        double d = l.Angle(a_inici, b) - angle_arribada;
        if (d < 0) d += DOS_PI;
        const bool mateix = usat.poligon == poligon_actual;
        if (*escollit == 0xFFFFFFFFu || (mateix && !mateix_escollit) ||
            (mateix == mateix_escollit && d < minim))
        {
            minim = d;
            *escollit = b;
            mateix_escollit = mateix;
            *invers_escollit = (usat.indicadors & ARC_INVERTIT) ? 0 : 1;
        }
    }
    return true;
}

int Cicla(CONTEXT_SELECCIO *ctx, POLIGON_SELECCIO *poligons, uint32_t *n_poligons, uint32_t *n_items,
          ENTRADA_ARC_POLIGON_MEMORIA *items, unsigned char *registre, uint32_t mida_registre,
          uint32_t amplada_id, uint32_t offset_id, FILE *f_taula, const uint32_t *costats,
          LECTURES_CONTORN &l)
{
    CICLE_CONTORN c(ctx, poligons[*n_poligons], n_items, items, costats, l);
    std::vector<uint32_t> arcs_items;
    if (!c.OmpleSlots(&arcs_items) || !c.PreparaInicis(std::move(arcs_items)) || !c.CiclaAnells()) return 1;
    if (c.n_anells == 0) return 0;
    if (c.n_vertexs > 0xFFFFFFFFu)
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    if (EscriuRegistreContorn(ctx, poligons, *n_poligons, registre, mida_registre, amplada_id, offset_id,
                              f_taula, c.area / 2.0, uint32_t(c.n_vertexs)))
        return 1;
    (*n_poligons)++;
    return 0;
}
} // namespace

int CiclaContornSeleccio(CONTEXT_SELECCIO *ctx, POLIGON_SELECCIO *poligons, uint32_t *n_poligons, uint32_t *n_items,
                         ENTRADA_ARC_POLIGON_MEMORIA *items, uint32_t *n_registres, unsigned char *registre,
                         uint32_t mida_registre, uint32_t amplada_id, uint32_t offset_id, FILE *f_taula)
{
    (void)n_registres; // the universal polygon's record replaces record 0: the count stays
    uint32_t *costats = LlegeixPoligonsDeCadaArc(ctx->f_principal, ctx->n_arcs, nullptr, true);
    if (!costats)
        return 1;
    const std::string base = ctx->base_arcs ? ctx->base_arcs : "";
    // The vertices and the node lists are read through streams of their own.
    const std::string noms[3] = {base + ".arc", base + ".nod", base + ".nod"};
    FILE *f[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3; i++)
        if (!(f[i] = ObreFitxer(noms[i].c_str(), "rb")))
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, noms[i].c_str());
            for (int k = 0; k < i; k++)
                fclose(f[k]);
            free(costats);
            return 1;
        }
    int resultat;
    try
    {
        LECTURES_CONTORN l(ctx->f_arcs, f[0], f[1], f[2], size_t{1} << 18);
        resultat = Cicla(ctx, poligons, n_poligons, n_items, items, registre, mida_registre, amplada_id, offset_id,
                         f_taula, costats, l);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        resultat = 1;
    }
    free(costats);
    for (FILE *g : f)
        fclose(g);
    return resultat;
}
