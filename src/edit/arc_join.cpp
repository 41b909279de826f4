// Joining a chain of arcs into one, with its undo.
//
//   small helpers     padding, height comparison, renumbering, whole-table reads and writes
//   RESERVA_UNIO      the memory a join holds
//   UNIO and steps    the join's state; reading, the chain, the joined arc, the plans, the writes
//   UneixCadenaArcs   the join: checks, the new arc, nodes, polygons, tables and index
//   UneixCadenaArcsDesfer  the undo of a join
#include "edit/arc_join.h"
#include "edit/kept_arrays.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "edit/arc_chain.h"
#include "edit/arc_ends.h"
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
#include "refsys/ellipsoidal_measures.h"
#include "refsys/transformations.h"
#include "vector/height_lists.h"
#include "vector/record_bytes.h"
#include "vector/topology_index.h"

#include <algorithm>
#include <deque>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace
{
const double Z_BUIDA = -1e300;

uint64_t Pad8(uint64_t n)
{
    return (n + 7) / 8 * 8;
}

// Heights equal under 25 x 2^-23 of the larger; infinite and not-a-number values never are.
bool IgualsZ(double a, double b)
{
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    return std::fabs(a - b) <= std::max(std::fabs(a), std::fabs(b)) * 25.0 / 8388608.0;
}

// Numbers after removing some (sorted): a number drops by the removed numbers below it.
uint32_t Renumera(const std::vector<uint32_t> &trets, uint32_t x)
{
    return x - static_cast<uint32_t>(std::lower_bound(trets.begin(), trets.end(), x) - trets.begin());
}

bool Conte(const std::vector<uint32_t> &v, uint32_t x)
{
    return std::binary_search(v.begin(), v.end(), x);
}

// Every record of the open table's data file, one after another in one buffer. False after the
// message.
bool LlegeixTots(BASE_DADES_XP *bd, std::vector<char> &tot)
{
    const uint64_t L = bd->BytesPerRegistre, H = bd->OffsetPrimerRegistre;
    tot.resize(static_cast<size_t>(L * bd->nregistres));
    OblidaLecturaStreamBDXP(bd);
    return LlegeixAEdicio(bd->pf, bd->NomFitxer, H, tot.data(), tot.size());
}

// The table's records `antics` (as read) replaced by `nous` (the bytes after the records move
// along) and the count written; the records before the first changed byte are not written again.
// False after the message.
bool EscriuTots(BASE_DADES_XP *bd, const std::vector<char> &antics, const std::vector<char> &nous)
{
    const uint64_t L = bd->BytesPerRegistre, H = bd->OffsetPrimerRegistre;
    const uint64_t antic = bd->nregistres, nou = L ? nous.size() / L : 0;
    OblidaLecturaStreamBDXP(bd);
    if (nou > antic && MouCuaFitxer(bd->pf, static_cast<int32_t>(H + nou * L),
                                    static_cast<int32_t>(H + antic * L), bd->NomFitxer) != 0)
        return false;
    size_t d = 0;
    const size_t comuns = std::min(antics.size(), nous.size());
    if (nou == antic)
        while (d < comuns && antics[d] == nous[d])
            d++;
    else
        while (d + L <= comuns && memcmp(&antics[d], &nous[d], L) == 0)
            d += L;
    if (d < nous.size() && !EscriuAEdicio(bd->pf, bd->NomFitxer, H + d, nous.data() + d, nous.size() - d))
        return false;
    if (nou < antic && MouCuaFitxer(bd->pf, static_cast<int32_t>(H + nou * L),
                                    static_cast<int32_t>(H + antic * L), bd->NomFitxer) != 0)
        return false;
    bd->nregistres = static_cast<uint32_t>(nou);
    OblidaLecturaStreamBDXP(bd);
    return EscriuNRegistresDBF(bd) == 1;
}

uint32_t IdRegistre(const BASE_DADES_XP *bd, const char *r)
{
    return LlegeixEnterRegistre(bd, bd->IdGrafic, r);
}

// Lists rewritten one after another in the file go to the plan as one piece, so that a file of many
// lists is written in a few writes.
class TROSSOS
{
  public:
    explicit TROSSOS(PLA_FITXER &pla) : pla_(pla) {}
    // The old bytes [a, a + m) give way to `nous`; `element`'s new offset is known after Calcula.
    void Afegeix(uint32_t element, uint64_t a, uint64_t m, const std::vector<uint8_t> &nous)
    {
        uint8_t *b = AfegeixBuit(element, a, m, nous.size());
        if (!nous.empty()) memcpy(b, nous.data(), nous.size());
    }
    // The same with `mida` zero bytes for the caller to fill at once (the pointer holds until the
    // next call), so that no list needs a buffer of its own.
    uint8_t *AfegeixBuit(uint32_t element, uint64_t a, uint64_t m, size_t mida)
    {
        if (obert_ && a_ + m_ != a) Tanca();
        if (!obert_)
        {
            a_ = a;
            m_ = 0;
            b_.clear();
            obert_ = true;
        }
        if (element != NUMERO_EDICIO_FALLIT) llocs_.push_back({element, inicis_.size(), b_.size()});
        const size_t d = b_.size();
        b_.resize(d + mida, 0);
        m_ += m;
        return b_.data() + d;
    }
    void Tanca()
    {
        if (!obert_) return;
        inicis_.push_back(std::make_unique<uint64_t>(0));
        // The run's bytes go to the plan whole; the next run starts a buffer of its own.
        std::vector<uint8_t> &b = pla_.SubstitueixBuit(a_, m_, b_.size(), inicis_.back().get());
        b = std::move(b_);
        b_ = {};
        obert_ = false;
    }
    // After the plan's Calcula: each element's new offset into `off`.
    void Offsets(std::vector<uint64_t> &off) const
    {
        for (const LLOC &l : llocs_)
            off[l.element] = *inicis_[l.tros] + l.dins;
    }

  private:
    struct LLOC
    {
        uint32_t element;
        size_t tros;
        uint64_t dins;
    };
    PLA_FITXER &pla_;
    uint64_t a_ = 0, m_ = 0;
    std::vector<uint8_t> b_;
    bool obert_ = false;
    std::vector<std::unique_ptr<uint64_t>> inicis_;
    std::vector<LLOC> llocs_;
};

// Kept blocks of a file plan gathered into runs of blocks that follow one another: Conserva notes a
// block (its offset within its run into `off`), Tanca hands the open run to the plan, and after
// the plan's Calcula, Offsets adds each run's new offset to the offsets of its blocks.
class TRAMS_CONSERVATS
{
  public:
    TRAMS_CONSERVATS(PLA_FITXER &pla, uint32_t n) : pla_(pla), tram_(n, UINT32_MAX) {}
    void Conserva(uint32_t element, uint64_t a, uint64_t m, std::vector<uint64_t> &off)
    {
        if (!obert_ || a != fi_)
        {
            Tanca();
            obert_ = true;
            ini_ = fi_ = a;
        }
        tram_[element] = static_cast<uint32_t>(nous_.size());
        off[element] = a - ini_;
        fi_ += m;
    }
    void Tanca()
    {
        if (!obert_) return;
        nous_.push_back(0);
        pla_.Conserva(ini_, fi_ - ini_, &nous_.back());
        obert_ = false;
    }
    void Offsets(std::vector<uint64_t> &off) const
    {
        for (size_t j = 0; j < tram_.size(); j++)
            if (tram_[j] != UINT32_MAX) off[j] += nous_[tram_[j]];
    }

  private:
    PLA_FITXER &pla_;
    std::vector<uint32_t> tram_;
    std::deque<uint64_t> nous_;
    uint64_t ini_ = 0, fi_ = 0;
    bool obert_ = false;
};

// The join's whole-file arrays (records, offsets), kept by the thread from one join to the next.
struct RESERVA_UNIO
{
    std::vector<REGISTRE_ARC> arcs, nous;
    std::vector<REGISTRE_3D> arcs_3d, nous_3d;
    std::vector<uint32_t> vells, ordre;
    std::vector<uint64_t> off, off_z;
};

// The new number of a removed arc in the join's map of old to new arc numbers.
const uint32_t ARC_TRET = UINT32_MAX;

// Releases the chain's arrays at the end of the join.
struct ALLIBERA_CADENA
{
    CADENA_ARCS *c;
    ~ALLIBERA_CADENA() { AlliberaRecursosEdicio(0, nullptr, nullptr, nullptr, nullptr, c, nullptr); }
};

// The join's state, shared by its steps: its inputs, what is read before anything changes, and
// the plans of the new files.
struct UNIO
{
    UNIO(const char *cami_pol, const char *cami_arc, uint32_t A, uint32_t B, BASE_DADES_XP *taula_pol,
         BASE_DADES_XP *taula_arcs, const TRANSFORMACIO_SR *transformacio, INDEX_TOPOLOGIC *index,
         const OPCIONS_EDICIO *opcions)
        : cami_pol(cami_pol), cami_arc(cami_arc), A(A), B(B), taula_pol(taula_pol), taula_arcs(taula_arcs),
          transformacio(transformacio), index(index), opcions(opcions)
    {
    }
    bool Tret(uint32_t x) const { return nou_arc[x] == ARC_TRET; }

    const char *cami_pol, *cami_arc;
    uint32_t A, B;
    BASE_DADES_XP *taula_pol, *taula_arcs;
    const TRANSFORMACIO_SR *transformacio;
    INDEX_TOPOLOGIC *index;
    const OPCIONS_EDICIO *opcions;

    // The arc file; the whole-file arrays are kept from one join to the next.
    std::optional<FITXER_EDICIO> f_arc;
    CAPCALERA_VECTOR cap_arc{};
    uint32_t N = 0;
    bool seccio_3d = false;
    RESERVA_UNIO &rs = ReservaDelFil<RESERVA_UNIO>();
    std::vector<REGISTRE_ARC> arcs;
    std::vector<REGISTRE_3D> arcs_3d;
    PRESTEC<REGISTRE_ARC> pr_arcs{arcs, rs.arcs};
    PRESTEC<REGISTRE_3D> pr_arcs_3d{arcs_3d, rs.arcs_3d};
    std::vector<uint8_t> capcalera_arc;

    // The node file
    std::string cami_nod;
    std::optional<FITXER_EDICIO> f_nod;
    CAPCALERA_VECTOR cap_nod{};
    uint32_t M = 0;
    std::vector<REGISTRE_NODE> regs_nodes;

    // The chain, the arcs and nodes it removes, and the old arc numbers' new ones
    CADENA_ARCS cadena{};
    ALLIBERA_CADENA allibera{&cadena};
    uint32_t n_cadena = 0;
    std::vector<uint32_t> trets, nodes_trets;
    bool a_invertit = false;
    uint32_t A2 = 0;
    std::vector<uint32_t> nou_arc;

    // Node lists: every list one after another in one array
    std::vector<REGISTRE_NODE> nregs;
    std::vector<size_t> ninici;
    std::vector<uint32_t> narcs;

    // The joined arc
    std::vector<PUNT_2D> unit;
    REGISTRE_ARC unio{};
    uint32_t n = 0;
    REGISTRE_3D r3d{};
    std::vector<double> zc;

    // The polygon file
    std::unique_ptr<FITXER_EDICIO> f_pol;
    CAPCALERA_VECTOR cap_pol{};
    std::vector<uint32_t> costats;
    std::vector<REGISTRE_POLIGON> pregs;
    std::vector<ENTRADA_LLISTA_ARCS> pent; // every polygon's list, one after another
    std::vector<size_t> pinici;
    std::vector<uint32_t> pcompte; // entries left in each list
    uint64_t mida_pol = 0;

    // The tables
    std::optional<TAULA_EDICIO> t_arcs;
    uint32_t a_nv = 0, a_ni = 0, a_nf = 0, a_la = 0, a_lae = 0;
    std::optional<TAULA_EDICIO> t_nodes;
    uint32_t n_an = 0, n_tn = 0;
    std::unique_ptr<TAULA_EDICIO> t_pol;
    uint32_t p_narcs = 0;

    // The new arc file
    std::vector<REGISTRE_ARC> nous;
    std::vector<REGISTRE_3D> nous_3d;
    std::vector<uint32_t> vells; // old number of each new arc
    PRESTEC<REGISTRE_ARC> pr_nous{nous, rs.nous};
    PRESTEC<REGISTRE_3D> pr_nous_3d{nous_3d, rs.nous_3d};
    PRESTEC<uint32_t> pr_vells{vells, rs.vells};
    uint32_t N2 = 0;
    PLA_FITXER pla;

    // The new node file
    uint32_t node_anell = NUMERO_EDICIO_FALLIT, node_repetit = NUMERO_EDICIO_FALLIT;
    uint32_t M2 = 0;
    PLA_FITXER pla_n;
    std::vector<REGISTRE_NODE> nous_nodes;

    // The new polygon file
    PLA_FITXER pla_p;
    uint32_t pols_darrer[2] = {SENSE_POLIGON, SENSE_POLIGON};
    uint32_t P = 0;
    double long_e = 0;
};

// The steps below return 0 to go on, else the join's result.

// The arc file opened, its records (the index's when given) and its header read.
uint32_t LlegeixArcsUnio(UNIO &u)
{
    if (!ComprovaExtensioEdicio(u.cami_arc, "arc")) return UNEIX_ERROR;
    FITXER_EDICIO &f_arc = u.f_arc.emplace(u.cami_arc, "r+b");
    if (!f_arc) return UNEIX_ERROR;
    if (!LlegeixCapcaleraEdicio(f_arc, "arc", u.cami_arc, &u.cap_arc)) return UNEIX_ERROR;
    const uint32_t N = u.N = u.cap_arc.n_elements;
    if (u.A >= N || u.B >= N)
    {
        MostraErrorElementForaRang();
        return UNEIX_ERROR;
    }
    const bool seccio_3d = u.seccio_3d = (u.cap_arc.indicadors & INDICADOR_SECCIO_3D) != 0;
    INDEX_TOPOLOGIC *index = u.index;
    if (index && (index->n_arcs != N || (index->arcs_3d != nullptr) != seccio_3d))
    {
        MostraErrorIndexNoCoincideix(u.cami_arc);
        return UNEIX_INDEX_NO_COINCIDEIX;
    }
    if (index)
    {
        u.arcs.assign(index->arcs, index->arcs + N);
        if (seccio_3d) u.arcs_3d.assign(index->arcs_3d, index->arcs_3d + N);
    }
    else
    {
        REGISTRE_ARC *x = LlegeixRegistresArcs(f_arc, N, u.cami_arc, true);
        if (!x) return UNEIX_ERROR;
        u.arcs.assign(x, x + N);
        free(x);
        if (seccio_3d)
        {
            REGISTRE_3D *r = LlegeixRegistres3DArcs(f_arc, u.arcs.data(), N, nullptr, nullptr);
            if (!r) return UNEIX_ERROR;
            u.arcs_3d.assign(r, r + N);
            free(r);
        }
    }
    u.capcalera_arc.resize(48);
    if (!LlegeixAEdicio(f_arc, u.cami_arc, 0, u.capcalera_arc.data(), 48)) return UNEIX_ERROR;
    return 0;
}

// The node file opened and its records read.
uint32_t LlegeixNodesUnio(UNIO &u)
{
    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, u.cami_arc);
    u.cami_nod = std::string(base) + ".nod";
    FITXER_EDICIO &f_nod = u.f_nod.emplace(u.cami_nod.c_str(), "r+b");
    if (!f_nod) return UNEIX_ERROR;
    if (!LlegeixCapcaleraEdicio(f_nod, "nod", u.cami_nod.c_str(), &u.cap_nod)) return UNEIX_ERROR;
    const uint32_t M = u.M = u.cap_nod.n_elements;
    INDEX_TOPOLOGIC *index = u.index;
    if (index && index->n_nodes != M)
    {
        MostraErrorIndexNoCoincideix(u.cami_nod.c_str());
        return UNEIX_INDEX_NO_COINCIDEIX;
    }
    if (index)
        u.regs_nodes.assign(index->nodes, index->nodes + M);
    else if (M)
    {
        REGISTRE_NODE *x = LlegeixRegistresNodes(f_nod, M, u.cami_nod.c_str(), true);
        if (!x) return UNEIX_ERROR;
        u.regs_nodes.assign(x, x + M);
        free(x);
    }
    return 0;
}

// The chain: from A forward, else from A's other end.
uint32_t CercaCadenaUnio(UNIO &u)
{
    const uint8_t ellipsoidal = 1;
    CADENA_ARCS &cadena = u.cadena;
    auto segueix = [&](uint32_t invertit)
    {
        AlliberaRecursosEdicio(0, nullptr, nullptr, nullptr, nullptr, &cadena, nullptr);
        if (!AfegeixParellCadena(&cadena, u.A, invertit, NUMERO_EDICIO_FALLIT))
            return static_cast<int>(CADENA_ERROR);
        return SegueixCadenaArcs(&cadena, u.arcs.data(), u.N, u.B, u.cami_arc, u.regs_nodes.data(), u.M,
                                 *u.f_nod, u.opcions, u.taula_arcs, u.transformacio ? &ellipsoidal : nullptr);
    };
    int r1 = segueix(0);
    if (r1 == CADENA_NODE_DOS_ARCS || r1 == CADENA_ATRIBUTS_DIFERENTS || r1 == CADENA_ERROR)
        return static_cast<uint32_t>(r1);
    if (r1 != 0)
    {
        int r2 = segueix(1);
        if (r2 == CADENA_NODE_MULTIPLE)
            return r1 == CADENA_NODE_MULTIPLE    ? UNEIX_DUES_CRUILLES
                   : r1 == CADENA_EXTREM_O_ANELL ? static_cast<uint32_t>(CADENA_NODE_MULTIPLE)
                                                 : static_cast<uint32_t>(r1);
        if (r2 != 0) return static_cast<uint32_t>(r1);
    }
    return 0;
}

// The arcs and nodes the chain removes, and each old arc number's new one.
void NumeraTretsUnio(UNIO &u)
{
    const CADENA_ARCS &cadena = u.cadena;
    const uint32_t n_cadena = u.n_cadena = cadena.n_parells;
    u.nodes_trets.assign(cadena.nodes, cadena.nodes + cadena.n_nodes);
    for (uint32_t j = 1; j < n_cadena; j++)
        u.trets.push_back(cadena.parells[2 * j]);
    std::sort(u.trets.begin(), u.trets.end());
    std::sort(u.nodes_trets.begin(), u.nodes_trets.end());
    u.a_invertit = cadena.parells[1] != 0;
    u.A2 = Renumera(u.trets, u.A);
    // Old arc number to new in one array (removed arcs ARC_TRET): lists are renumbered by lookup.
    const std::vector<uint32_t> &trets = u.trets;
    const uint32_t N = u.N;
    u.nou_arc.resize(N);
    for (uint32_t j = 0, t = 0; j < N; j++)
    {
        while (t < trets.size() && trets[t] < j)
            t++;
        u.nou_arc[j] = t < trets.size() && trets[t] == j ? ARC_TRET : j - t;
    }
}

// Node lists, checked before anything changes: every list one after another in one array.
uint32_t LlegeixLlistesNodesUnio(UNIO &u)
{
    const std::vector<REGISTRE_NODE> &regs_nodes = u.regs_nodes;
    const uint32_t M = u.M, N = u.N;
    u.nregs = regs_nodes;
    u.ninici.assign(static_cast<size_t>(M) + 1, 0);
    std::vector<size_t> &ninici = u.ninici;
    for (uint32_t m = 0; m < M; m++)
        ninici[m + 1] = ninici[m] + regs_nodes[m].n_arcs;
    u.narcs.resize(ninici[M]);
    uint64_t inici_llistes = UINT64_MAX, fi_llistes = 0;
    for (const REGISTRE_NODE &x : regs_nodes)
    {
        inici_llistes = std::min<uint64_t>(inici_llistes, x.offset_arcs);
        fi_llistes = std::max<uint64_t>(fi_llistes, x.offset_arcs + 4ull * x.n_arcs);
    }
    std::vector<uint8_t> llistes(M ? static_cast<size_t>(fi_llistes - inici_llistes) : 0);
    if (!LlegeixAEdicio(*u.f_nod, u.cami_nod.c_str(), M ? inici_llistes : 0, llistes.data(), llistes.size()))
        return UNEIX_ERROR;
    for (uint32_t m = 0; m < M; m++)
    {
        const bool node_tret = Conte(u.nodes_trets, m);
        const uint8_t *l = &llistes[regs_nodes[m].offset_arcs - inici_llistes];
        for (uint32_t q = 0; q < regs_nodes[m].n_arcs; q++)
        {
            const uint32_t x = kxle::TreuU32(l + 4ull * q);
            if (x >= N || (!node_tret && x != u.B && u.Tret(x)))
            {
                MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
                return UNEIX_ERROR;
            }
            u.narcs[ninici[m] + q] = x;
        }
    }
    return 0;
}

// The joined arc: the chain's vertices one after another, each vertex with its heights.
uint32_t ConstrueixArcUnit(UNIO &u)
{
    const std::vector<REGISTRE_ARC> &arcs = u.arcs;
    const std::vector<REGISTRE_3D> &arcs_3d = u.arcs_3d;
    const uint32_t *parells = u.cadena.parells;
    const uint32_t n_cadena = u.n_cadena;
    FITXER_EDICIO &f_arc = *u.f_arc;
    std::vector<PUNT_2D> &unit = u.unit;
    std::vector<std::vector<double>> z_vertex;
    REGISTRE_ARC &unio = u.unio;
    unio = arcs[u.A];
    unio.longitud = 0;
    bool hi_ha_z = false;
    for (uint32_t j = 0; j < n_cadena; j++)
    {
        const uint32_t a = parells[2 * j];
        const bool inv = parells[2 * j + 1] != 0;
        const REGISTRE_ARC &r = arcs[a];
        std::vector<PUNT_2D> v;
        if (!LlegeixVertexsEdicio(f_arc, u.cami_arc, r.offset_vertexs, r.n_vertexs, v)) return UNEIX_ERROR;
        if (inv) std::reverse(v.begin(), v.end());
        std::vector<std::vector<double>> zl(v.size());
        if (u.seccio_3d && arcs_3d[a].codi_nz != 0 && arcs_3d[a].offset_z != OFFSET_Z_SENSE_VALORS)
        {
            const int32_t k = arcs_3d[a].codi_nz;
            std::vector<double> z(static_cast<size_t>(NombreValorsZ(k, r.n_vertexs)));
            if (!LlegeixDoublesEdicio(f_arc, u.cami_arc, arcs_3d[a].offset_z, z.data(), z.size()))
                return UNEIX_ERROR;
            const uint32_t m = static_cast<uint32_t>(std::abs(k));
            std::vector<double> e(static_cast<size_t>(m) * r.n_vertexs);
            ExpandeixValorsZ(e.data(), z.data(), k, r.n_vertexs);
            for (uint32_t q = 0; q < r.n_vertexs; q++)
                zl[q].assign(e.begin() + static_cast<long>(q * m),
                             e.begin() + static_cast<long>((q + 1) * m));
            if (inv && k >= 0) std::reverse(zl.begin(), zl.end());
            hi_ha_z = true;
        }
        if (j == 0)
        {
            unit = v;
            z_vertex = zl;
            unio.envolupant = r.envolupant;
        }
        else
        {
            // The shared vertex takes the further arc's values it lacks.
            for (double x : zl[0])
            {
                std::vector<double> &s = z_vertex.back();
                if (std::any_of(s.begin(), s.end(), [&](double y) { return IgualsZ(x, y); })) continue;
                auto buit = std::find_if(s.begin(), s.end(), [](double y) { return IgualsZ(y, Z_BUIDA); });
                if (buit != s.end())
                    *buit = x;
                else
                    s.push_back(x);
            }
            unit.insert(unit.end(), v.begin() + 1, v.end());
            z_vertex.insert(z_vertex.end(), zl.begin() + 1, zl.end());
            unio.envolupant.MinX = std::min(unio.envolupant.MinX, r.envolupant.MinX);
            unio.envolupant.MaxX = std::max(unio.envolupant.MaxX, r.envolupant.MaxX);
            unio.envolupant.MinY = std::min(unio.envolupant.MinY, r.envolupant.MinY);
            unio.envolupant.MaxY = std::max(unio.envolupant.MaxY, r.envolupant.MaxY);
        }
        unio.longitud += r.longitud;
    }
    const uint32_t n = u.n = static_cast<uint32_t>(unit.size());
    const REGISTRE_ARC &darrer = arcs[parells[2 * (n_cadena - 1)]];
    unio.node_ini = u.a_invertit ? arcs[u.A].node_fi : arcs[u.A].node_ini;
    unio.node_fi = parells[2 * (n_cadena - 1) + 1] ? darrer.node_ini : darrer.node_fi;
    unio.n_vertexs = n;
    // Heights: one count for every vertex, missing slots the missing height.
    if (u.seccio_3d)
    {
        REGISTRE_3D &r3d = u.r3d;
        r3d = arcs_3d[u.A];
        r3d.codi_nz = 0;
        r3d.offset_z = OFFSET_Z_SENSE_VALORS;
        size_t K = 0;
        for (const auto &s : z_vertex)
            K = std::max(K, s.size());
        if (hi_ha_z && K > 0)
        {
            std::vector<double> pla(K * n, Z_BUIDA);
            for (uint32_t q = 0; q < n; q++)
                std::copy(z_vertex[q].begin(), z_vertex[q].end(), pla.begin() + static_cast<long>(q * K));
            std::vector<double> &zc = u.zc;
            zc.resize(pla.size());
            r3d.codi_nz = CompactaValorsZ(zc.data(), pla.data(), static_cast<int32_t>(K), n);
            zc.resize(static_cast<size_t>(NombreValorsZ(r3d.codi_nz, n)));
            CalculaRangZ(&r3d.z_min, &r3d.z_max, pla.data(), static_cast<int32_t>(K), n, false);
        }
    }
    return 0;
}

// The polygon file, read before anything changes: the arcs' sides, the records and every list.
uint32_t LlegeixPoligonsUnio(UNIO &u)
{
    const char *cami_pol = u.cami_pol;
    const uint32_t N = u.N;
    if (!ObrePoligonsEdicio(cami_pol, u.f_pol, &u.cap_pol)) return UNEIX_ERROR;
    FITXER_EDICIO &f_pol = *u.f_pol;
    const uint32_t P = u.cap_pol.n_elements;
    if (u.index && u.index->poligons && u.index->n_poligons != P)
    {
        MostraErrorIndexNoCoincideix(cami_pol);
        return UNEIX_INDEX_NO_COINCIDEIX;
    }
    u.costats.resize(2 * static_cast<size_t>(N));
    if (!LlegeixU32Edicio(f_pol, cami_pol, 48, u.costats.data(), u.costats.size())) return UNEIX_ERROR;
    REGISTRE_POLIGON *x = P ? LlegeixRegistresPoligons(f_pol, P, N, cami_pol, true) : nullptr;
    if (P && !x) return UNEIX_ERROR;
    std::unique_ptr<REGISTRE_POLIGON, void (*)(void *)> guard(x, free);
    u.pregs.assign(x, x + P);
    std::vector<size_t> &pinici = u.pinici;
    pinici.assign(static_cast<size_t>(P) + 1, 0);
    uint64_t ini = UINT64_MAX, fi = 0;
    for (uint32_t k = 0; k < P; k++)
    {
        pinici[k + 1] = pinici[k] + x[k].n_arcs;
        if (x[k].n_arcs == 0) continue;
        ini = std::min<uint64_t>(ini, x[k].offset_arcs);
        fi = std::max<uint64_t>(fi, x[k].offset_arcs + 5ull * x[k].n_arcs);
    }
    u.pent.resize(pinici[P]);
    u.pcompte.assign(P, 0);
    if (!DonaMidaEdicio(f_pol, cami_pol, &u.mida_pol)) return UNEIX_ERROR;
    // Lists within the file are read in one piece; otherwise list by list, which fails on the
    // first list past the end as before.
    std::vector<uint8_t> b;
    const bool d_un_cop = ini < fi && fi <= u.mida_pol;
    if (d_un_cop)
    {
        b.resize(static_cast<size_t>(fi - ini));
        if (!LlegeixAEdicio(f_pol, cami_pol, ini, b.data(), b.size())) return UNEIX_ERROR;
    }
    for (uint32_t k = 0; k < P; k++)
    {
        ENTRADA_LLISTA_ARCS *e = u.pent.data() + pinici[k];
        const uint32_t n_e = x[k].n_arcs;
        u.pcompte[k] = n_e;
        if (n_e == 0) continue;
        if (d_un_cop)
        {
            const uint8_t *q = &b[x[k].offset_arcs - ini];
            for (uint32_t i = 0; i < n_e; i++)
            {
                e[i].indicadors = q[5ull * i];
                e[i].arc = kxle::TreuU32(q + 5ull * i + 1);
            }
        }
        else if (!LlegeixEntradesEdicio(f_pol, cami_pol, x[k].offset_arcs, e, n_e))
            return UNEIX_ERROR;
        for (uint32_t i = 0; i < n_e; i++)
            if (e[i].arc >= N)
            {
                MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
                return UNEIX_ERROR;
            }
    }
    return 0;
}

// The tables and their topological fields, found before anything changes.
uint32_t TrobaTaulesUnio(UNIO &u)
{
    TAULA_EDICIO &t_arcs = u.t_arcs.emplace(u.cami_arc, u.taula_arcs, nullptr);
    BASE_DADES_XP *bd_a = t_arcs.bd();
    if (!bd_a ||
        DonaCampsTopologicsArc(t_arcs.handle(), &u.a_nv, &u.a_ni, &u.a_nf, &u.a_la,
                               u.transformacio ? &u.a_lae : nullptr) != 0 ||
        !t_arcs.ObreDades() || t_arcs.TancaDades() != 0)
        return UNEIX_ERROR;
    if (!u.transformacio) u.a_lae = bd_a->ncamps;
    TAULA_EDICIO &t_nodes = u.t_nodes.emplace(u.cami_nod.c_str(), nullptr, nullptr);
    BASE_DADES_XP *bd_n = t_nodes.bd();
    if (!bd_n || DonaCampsTopologicsNode(t_nodes.handle(), &u.n_an, &u.n_tn) != 0 || !t_nodes.ObreDades() ||
        t_nodes.TancaDades() != 0)
        return UNEIX_ERROR;
    if (u.cami_pol)
    {
        u.t_pol = std::make_unique<TAULA_EDICIO>(u.cami_pol, u.taula_pol, nullptr);
        if (!u.t_pol->bd() || DonaCampsTopologicsPoligon(u.t_pol->handle(), nullptr, nullptr, nullptr,
                                                         nullptr, nullptr, &u.p_narcs, nullptr) != 0)
            return UNEIX_ERROR;
    }
    return 0;
}

// The plan of the new arc file: the removed arcs' vertices and heights go, A's take the joined
// arc's, the records are renumbered.
void PlanificaArcsUnio(UNIO &u)
{
    const std::vector<REGISTRE_ARC> &arcs = u.arcs;
    const std::vector<REGISTRE_3D> &arcs_3d = u.arcs_3d;
    const uint32_t N = u.N, A = u.A, n = u.n;
    const bool seccio_3d = u.seccio_3d;
    const std::vector<double> &zc = u.zc;
    PLA_FITXER &pla = u.pla;
    RESERVA_UNIO &rs = u.rs;
    u.vells.reserve(N);
    u.nous.reserve(N);
    if (seccio_3d) u.nous_3d.reserve(N);
    for (uint32_t j = 0; j < N; j++)
        if (!u.Tret(j)) u.vells.push_back(j);
    const uint32_t N2 = u.N2 = static_cast<uint32_t>(u.vells.size());
    pla.Reserva(64);
    auto &b_cap = pla.Substitueix(0, 48, 48);
    auto &b_regs = pla.SubstitueixBuit(48, 56ull * N, 56ull * N2);
    std::vector<uint32_t> ordre;
    PRESTEC<uint32_t> pr_ordre(ordre, rs.ordre);
    ordre.resize(N);
    std::iota(ordre.begin(), ordre.end(), 0u);
    auto per_v = [&](uint32_t x, uint32_t y) { return arcs[x].offset_vertexs < arcs[y].offset_vertexs; };
    if (!std::is_sorted(ordre.begin(), ordre.end(), per_v))
        std::stable_sort(ordre.begin(), ordre.end(), per_v);
    std::vector<uint64_t> off, off_z;
    PRESTEC<uint64_t> pr_off(off, rs.off), pr_off_z(off_z, rs.off_z);
    off.assign(N, 0);
    off_z.assign(N, OFFSET_Z_SENSE_VALORS);
    uint64_t fi_vertexs = 48 + 56ull * N;
    // Kept blocks that follow one another go to the plan as one run (one piece a block made the
    // plan hold two entries for every arc); each block's offset is its run's plus its place in it.
    TRAMS_CONSERVATS trams_v(pla, N), trams_z(pla, N);
    for (uint32_t j : ordre)
    {
        const uint64_t m = 16ull * arcs[j].n_vertexs;
        fi_vertexs = std::max<uint64_t>(fi_vertexs, arcs[j].offset_vertexs + m);
        if (u.Tret(j))
        {
            trams_v.Tanca();
            pla.Substitueix(arcs[j].offset_vertexs, m, 0);
        }
        else if (j == A)
        {
            trams_v.Tanca();
            auto &b = pla.Substitueix(arcs[j].offset_vertexs, m, 16ull * n, &off[j]);
            for (uint32_t q = 0; q < n; q++)
            {
                kxle::PosaF64(&b[16 * q], u.unit[q].x);
                kxle::PosaF64(&b[16 * q + 8], u.unit[q].y);
            }
        }
        else
            trams_v.Conserva(j, arcs[j].offset_vertexs, m, off);
    }
    trams_v.Tanca();
    std::vector<uint8_t> *b_regs3d = nullptr;
    if (seccio_3d)
    {
        pla.Conserva(fi_vertexs, 32);
        b_regs3d = &pla.SubstitueixBuit(fi_vertexs + 32, 24ull * N, 24ull * N2);
        std::vector<uint32_t> z_ordre;
        for (uint32_t j = 0; j < N; j++)
            if (arcs_3d[j].codi_nz != 0 && arcs_3d[j].offset_z != OFFSET_Z_SENSE_VALORS) z_ordre.push_back(j);
        auto per_z = [&](uint32_t x, uint32_t y) { return arcs_3d[x].offset_z < arcs_3d[y].offset_z; };
        if (!std::is_sorted(z_ordre.begin(), z_ordre.end(), per_z))
            std::stable_sort(z_ordre.begin(), z_ordre.end(), per_z);
        uint64_t fi_z = fi_vertexs + 32 + 24ull * N;
        bool posat = zc.empty() || (arcs_3d[A].codi_nz != 0 && arcs_3d[A].offset_z != OFFSET_Z_SENSE_VALORS);
        auto posa_z = [&](uint64_t a, uint64_t m)
        {
            trams_z.Tanca();
            auto &b = pla.Substitueix(a, m, 8 * zc.size(), &off_z[A]);
            for (size_t q = 0; q < zc.size(); q++)
                kxle::PosaF64(&b[8 * q], zc[q]);
        };
        for (uint32_t j : z_ordre)
        {
            const uint64_t m = 8 * NombreValorsZ(arcs_3d[j].codi_nz, arcs[j].n_vertexs);
            fi_z = std::max<uint64_t>(fi_z, arcs_3d[j].offset_z + m);
            if (!posat && j > A)
            {
                posa_z(arcs_3d[j].offset_z, 0);
                posat = true;
            }
            if (u.Tret(j))
            {
                trams_z.Tanca();
                pla.Substitueix(arcs_3d[j].offset_z, m, 0);
            }
            else if (j == A)
            {
                trams_z.Tanca();
                if (zc.empty())
                    pla.Substitueix(arcs_3d[j].offset_z, m, 0);
                else
                    posa_z(arcs_3d[j].offset_z, m);
            }
            else
                trams_z.Conserva(j, arcs_3d[j].offset_z, m, off_z);
        }
        trams_z.Tanca();
        if (!posat) posa_z(fi_z, 0);
    }
    pla.Calcula();
    trams_v.Offsets(off);
    trams_z.Offsets(off_z);
    for (uint32_t j : u.vells)
    {
        REGISTRE_ARC r = j == A ? u.unio : arcs[j];
        r.offset_vertexs = static_cast<uint32_t>(off[j]);
        r.node_ini = Renumera(u.nodes_trets, r.node_ini);
        r.node_fi = Renumera(u.nodes_trets, r.node_fi);
        u.nous.push_back(r);
        if (seccio_3d)
        {
            REGISTRE_3D z = j == A ? u.r3d : arcs_3d[j];
            z.offset_z = z.codi_nz == 0 || off_z[j] == OFFSET_Z_SENSE_VALORS
                             ? OFFSET_Z_SENSE_VALORS
                             : static_cast<uint32_t>(off_z[j]);
            u.nous_3d.push_back(z);
        }
    }
    b_regs = SerialitzaRegistres(u.nous, MIDA_REGISTRE_ARC, PosaRegistreArc);
    if (seccio_3d) *b_regs3d = SerialitzaRegistres(u.nous_3d, MIDA_REGISTRE_3D, PosaRegistre3D);
    b_cap = u.capcalera_arc;
    kxle::PosaU32(&b_cap[40], N2);
}

// The kept nodes' lists renumbered: a node left with the joined arc twice as a line becomes a
// ring, and a junction that holds it twice keeps it once.
uint32_t RenumeraLlistesNodesUnio(UNIO &u)
{
    const uint32_t A2 = u.A2;
    for (uint32_t m = 0; m < u.M; m++)
    {
        if (Conte(u.nodes_trets, m)) continue;
        REGISTRE_NODE &nr = u.nregs[m];
        uint32_t *l = u.narcs.data() + u.ninici[m];
        uint32_t k = nr.n_arcs;
        for (uint32_t q = 0; q < k; q++)
            l[q] = l[q] == u.B ? A2 : u.nou_arc[l[q]];
        if (k == 2 && nr.tipus_node == NODE_LINIA && l[0] == l[1])
        {
            k = 1;
            nr.tipus_node = NODE_ANELL;
            u.node_anell = m;
        }
        else if (k > 2 && u.node_repetit == NUMERO_EDICIO_FALLIT)
        {
            const auto vegades = std::count(l, l + k, A2);
            if (vegades > 2)
            {
                ErrorIntern(6335, MODUL_EDICIO);
                return UNEIX_ERROR_INTERN;
            }
            if (vegades == 2)
            {
                uint32_t *segona = std::find(std::find(l, l + k, A2) + 1, l + k, A2);
                std::copy(segona + 1, l + k, segona);
                k--;
                u.node_repetit = m;
            }
        }
        nr.n_arcs = static_cast<uint16_t>(k);
    }
    return 0;
}

// The plan of the new node file: the removed nodes' records and lists go, the others' lists are
// rewritten in their place.
uint32_t PlanificaNodesUnio(UNIO &u)
{
    const std::vector<REGISTRE_NODE> &regs_nodes = u.regs_nodes;
    const uint32_t M = u.M;
    const uint32_t M2 = u.M2 = M - static_cast<uint32_t>(u.nodes_trets.size());
    PLA_FITXER &pla_n = u.pla_n;
    pla_n.Reserva(static_cast<size_t>(M) + 4);
    auto &bn_cap = pla_n.Substitueix(0, 48, 48);
    auto &bn_regs = pla_n.SubstitueixBuit(48, 8ull * M, 8ull * M2);
    std::vector<uint32_t> ordre_n(M);
    std::iota(ordre_n.begin(), ordre_n.end(), 0u);
    auto per_l = [&](uint32_t x, uint32_t y)
    { return regs_nodes[x].offset_arcs < regs_nodes[y].offset_arcs; };
    if (!std::is_sorted(ordre_n.begin(), ordre_n.end(), per_l))
        std::stable_sort(ordre_n.begin(), ordre_n.end(), per_l);
    std::vector<uint64_t> off_n(M, 0);
    TROSSOS trossos_n(pla_n);
    for (uint32_t m : ordre_n)
    {
        const uint64_t antiga = Pad8(4ull * regs_nodes[m].n_arcs);
        if (Conte(u.nodes_trets, m))
            trossos_n.Afegeix(NUMERO_EDICIO_FALLIT, regs_nodes[m].offset_arcs, antiga, {});
        else
        {
            const uint32_t k = u.nregs[m].n_arcs;
            uint8_t *b = trossos_n.AfegeixBuit(m, regs_nodes[m].offset_arcs, antiga, Pad8(4ull * k));
            for (uint32_t q = 0; q < k; q++)
                kxle::PosaU32(b + 4ull * q, u.narcs[u.ninici[m] + q]);
        }
    }
    trossos_n.Tanca();
    pla_n.Calcula();
    trossos_n.Offsets(off_n);
    u.nous_nodes.reserve(M);
    for (uint32_t m = 0; m < M; m++)
        if (!Conte(u.nodes_trets, m))
        {
            u.nregs[m].offset_arcs = static_cast<uint32_t>(off_n[m]);
            u.nous_nodes.push_back(u.nregs[m]);
        }
    bn_regs = SerialitzaRegistres(u.nous_nodes, MIDA_REGISTRE_NODE, PosaRegistreNode);
    std::vector<uint8_t> capcalera_nod(48);
    if (!LlegeixAEdicio(*u.f_nod, u.cami_nod.c_str(), 0, capcalera_nod.data(), 48)) return UNEIX_ERROR;
    bn_cap = capcalera_nod;
    kxle::PosaU32(&bn_cap[40], M2);
    return 0;
}

// The plan of the new polygon file: the kept arcs' sides, and every list without the removed
// arcs, renumbered.
void PlanificaPoligonsUnio(UNIO &u)
{
    const std::vector<uint32_t> &costats = u.costats;
    const uint32_t A = u.A, N = u.N, N2 = u.N2, P = u.P;
    std::vector<REGISTRE_POLIGON> &pregs = u.pregs;
    PLA_FITXER &pla_p = u.pla_p;
    if (!u.trets.empty())
    {
        u.pols_darrer[0] = costats[2 * u.trets.front()];
        u.pols_darrer[1] = costats[2 * u.trets.front() + 1];
    }
    std::vector<uint32_t> nous_costats;
    nous_costats.reserve(2 * u.vells.size());
    for (uint32_t j : u.vells)
    {
        uint32_t c0 = costats[2 * j], c1 = costats[2 * j + 1];
        // A joined arc that runs against A's old direction keeps its sides by swapping them.
        if (j == A && u.a_invertit) std::swap(c0, c1);
        nous_costats.push_back(c0);
        nous_costats.push_back(c1);
    }
    std::vector<uint64_t> antigues(P);
    for (uint32_t k = 0; k < P; k++)
    {
        REGISTRE_POLIGON &pr = pregs[k];
        const uint64_t o = pr.offset_arcs;
        const uint32_t n_e = u.pcompte[k];
        antigues[k] = std::min<uint64_t>(Pad8(5ull * n_e), u.mida_pol > o ? u.mida_pol - o : 0);
        // Filtered in place: the entries kept never run ahead of the ones read.
        ENTRADA_LLISTA_ARCS *e = u.pent.data() + u.pinici[k];
        uint32_t w = 0;
        for (uint32_t i = 0; i < n_e; i++)
        {
            const ENTRADA_LLISTA_ARCS x = e[i];
            if (u.Tret(x.arc))
            {
                pr.n_arcs--;
                if ((x.indicadors & ARC_ANELL_EXTERIOR) && pr.n_parts != 0xFFFFFFFFu && pr.n_parts != 0)
                    pr.n_parts--;
                // The end of a ring stays marked, on the entry before it.
                if ((x.indicadors & ARC_TANCA_ANELL) && w > 0) e[w - 1].indicadors |= ARC_TANCA_ANELL;
                continue;
            }
            ENTRADA_LLISTA_ARCS y = x;
            if (x.arc == A && u.a_invertit) y.indicadors ^= ARC_INVERTIT;
            y.arc = u.nou_arc[x.arc];
            e[w++] = y;
        }
        if (w > 0) e[w - 1].indicadors |= ARC_TANCA_ANELL;
        u.pcompte[k] = w;
    }
    pla_p.Reserva(static_cast<size_t>(P) + 4);
    pla_p.Conserva(0, 48);
    auto &bp_costats = pla_p.SubstitueixBuit(48, 8ull * N, 8ull * N2);
    bp_costats.assign(nous_costats.size() * 4, 0);
    for (size_t q = 0; q < nous_costats.size(); q++)
        kxle::PosaU32(&bp_costats[4 * q], nous_costats[q]);
    auto &bp_regs = pla_p.SubstitueixBuit(48 + 8ull * N, 64ull * P, 64ull * P);
    std::vector<uint32_t> ordre_p(P);
    std::iota(ordre_p.begin(), ordre_p.end(), 0u);
    auto per_p = [&](uint32_t x, uint32_t y) { return pregs[x].offset_arcs < pregs[y].offset_arcs; };
    if (!std::is_sorted(ordre_p.begin(), ordre_p.end(), per_p))
        std::stable_sort(ordre_p.begin(), ordre_p.end(), per_p);
    std::vector<uint64_t> off_p(P, 0);
    TROSSOS trossos_p(pla_p);
    for (uint32_t k : ordre_p)
    {
        const uint32_t w = u.pcompte[k];
        uint8_t *b = trossos_p.AfegeixBuit(k, pregs[k].offset_arcs, antigues[k], Pad8(5ull * w));
        const ENTRADA_LLISTA_ARCS *e = u.pent.data() + u.pinici[k];
        for (uint32_t i = 0; i < w; i++)
        {
            b[5ull * i] = e[i].indicadors;
            kxle::PosaU32(b + 5ull * i + 1, e[i].arc);
        }
    }
    trossos_p.Tanca();
    pla_p.Calcula();
    trossos_p.Offsets(off_p);
    for (uint32_t k = 0; k < P; k++)
        pregs[k].offset_arcs = static_cast<uint32_t>(off_p[k]);
    bp_regs = SerialitzaRegistres(pregs, MIDA_REGISTRE_POLIGON, PosaRegistrePoligon);
}

// The arc table: A's records take the joined arc, the removed arcs' records are carried over
// into A's block (unless asked not to, or equal to one of A's) and deleted, the others
// renumbered.
uint32_t EscriuTaulaArcsUnio(UNIO &u, FITXERS_CANVIATS &canviats)
{
    BASE_DADES_XP *bd_a = u.t_arcs->bd();
    const uint32_t A = u.A, A2 = u.A2, N = u.N, n = u.n;
    const OPCIONS_EDICIO *opcions = u.opcions;
    if (!canviats.Afegeix(bd_a->NomFitxer) || !AsseguraAmpladaCamp(bd_a, u.a_nv, n, 0, nullptr, nullptr, 0) ||
        !u.t_arcs->ObreDades())
        return canviats.Falla(), UNEIX_ERROR;
    std::vector<char> regs, sortida, llista1, llista2;
    if (!LlegeixTots(bd_a, regs)) return canviats.Falla(), UNEIX_ERROR;
    const size_t L = bd_a->BytesPerRegistre;
    sortida.reserve(regs.size());
    const bool porta = opcions && !(opcions->octet[0] & OPCIO_EDICIO_SENSE_REGISTRES_TRETS);
    size_t lloc_a = SIZE_MAX, despres_menors = 0;
    auto uneix = [&](char *r)
    {
        PosaEnterRegistre(bd_a, bd_a->IdGrafic, r, A2);
        PosaEnterRegistre(bd_a, u.a_ni, r, u.nous[A2].node_ini);
        PosaEnterRegistre(bd_a, u.a_nf, r, u.nous[A2].node_fi);
        PosaEnterRegistre(bd_a, u.a_nv, r, n);
        PosaRealRegistre(bd_a, u.a_la, r, u.unio.longitud);
        PosaRealRegistre(bd_a, u.a_lae, r, u.long_e);
    };
    auto afegeix = [L](std::vector<char> &v, const char *r) { v.insert(v.end(), r, r + L); };
    std::vector<char> r(L);
    for (size_t q = 0; L && q + L <= regs.size(); q += L)
    {
        const uint32_t id = IdRegistre(bd_a, &regs[q]);
        if (id == A || (id < N && u.Tret(id)))
        {
            if (id != A && !porta) continue;
            memcpy(r.data(), &regs[q], L);
            if (id == A && lloc_a == SIZE_MAX) lloc_a = sortida.size() / L;
            uneix(r.data());
            afegeix(id == A ? llista1 : llista2, r.data());
            continue;
        }
        // A kept record is renumbered where it lands in the output.
        afegeix(sortida, &regs[q]);
        char *sr = &sortida[sortida.size() - L];
        if (id < N)
        {
            const uint32_t nou = u.nou_arc[id];
            if (nou != id) PosaEnterRegistre(bd_a, bd_a->IdGrafic, sr, nou);
            PosaEnterRegistre(bd_a, u.a_ni, sr, u.nous[nou].node_ini);
            PosaEnterRegistre(bd_a, u.a_nf, sr, u.nous[nou].node_fi);
        }
        if (id < A) despres_menors = sortida.size() / L;
    }
    for (size_t q = 0; q + L <= llista2.size(); q += L)
    {
        bool repetit = false;
        for (size_t v = 0; !repetit && v + L <= llista1.size(); v += L)
            repetit = memcmp(&llista1[v], &llista2[q], L) == 0;
        if (!repetit) afegeix(llista1, &llista2[q]);
    }
    const size_t lloc = lloc_a != SIZE_MAX ? lloc_a : despres_menors;
    sortida.insert(sortida.begin() + static_cast<long>(lloc * L), llista1.begin(), llista1.end());
    if (!EscriuTots(bd_a, regs, sortida) || u.t_arcs->TancaDades() != 0) return canviats.Falla(), UNEIX_ERROR;
    return 0;
}

// The node table: the removed nodes' records go, the ring node and the node that held the joined
// arc twice take their new counts, the others are renumbered.
uint32_t EscriuTaulaNodesUnio(UNIO &u, FITXERS_CANVIATS &canviats)
{
    BASE_DADES_XP *bd_n = u.t_nodes->bd();
    if (!canviats.Afegeix(bd_n->NomFitxer) || !u.t_nodes->ObreDades()) return canviats.Falla(), UNEIX_ERROR;
    std::vector<char> regs, sortida;
    if (!LlegeixTots(bd_n, regs)) return canviats.Falla(), UNEIX_ERROR;
    const size_t L = bd_n->BytesPerRegistre;
    sortida.reserve(regs.size());
    for (size_t q = 0; L && q + L <= regs.size(); q += L)
    {
        const uint32_t id = IdRegistre(bd_n, &regs[q]);
        if (Conte(u.nodes_trets, id)) continue;
        sortida.insert(sortida.end(), regs.begin() + static_cast<long>(q),
                       regs.begin() + static_cast<long>(q + L));
        char *r = &sortida[sortida.size() - L];
        if (id == u.node_anell)
        {
            PosaEnterRegistre(bd_n, u.n_an, r, 1);
            PosaEnterRegistre(bd_n, u.n_tn, r, NODE_ANELL);
        }
        else if (id == u.node_repetit)
            PosaEnterRegistre(bd_n, u.n_an, r, u.nregs[id].n_arcs);
        const uint32_t nou = Renumera(u.nodes_trets, id);
        if (nou != id) PosaEnterRegistre(bd_n, bd_n->IdGrafic, r, nou);
    }
    if (!EscriuTots(bd_n, regs, sortida) || u.t_nodes->TancaDades() != 0)
        return canviats.Falla(), UNEIX_ERROR;
    return 0;
}

// The polygon table: the arc counts of the polygons on the sides of the removed arcs.
uint32_t EscriuTaulaPoligonsUnio(UNIO &u, FITXERS_CANVIATS &canviats)
{
    BASE_DADES_XP *bd_p = u.t_pol->bd();
    if (u.p_narcs >= bd_p->ncamps) return 0;
    if (!canviats.Afegeix(bd_p->NomFitxer) || !u.t_pol->ObreDades()) return canviats.Falla(), UNEIX_ERROR;
    for (int c = 0; c < 2; c++)
    {
        const uint32_t pol = u.pols_darrer[c];
        if (pol >= u.P || (c == 1 && pol == u.pols_darrer[0])) continue;
        uint32_t primer = 0, m = 0;
        if (CercaRegistresElement(bd_p, pol, &primer, &m) != 0) return canviats.Falla(), UNEIX_ERROR;
        for (uint32_t q = 0; q < m; q++)
            if (EscriuEnterCellaEdicio(bd_p, u.p_narcs, primer + q, u.pregs[pol].n_arcs) != 0)
                return canviats.Falla(), UNEIX_ERROR;
    }
    if (u.t_pol->TancaDades() != 0) return canviats.Falla(), UNEIX_ERROR;
    return 0;
}

// The writes, file by file, each file's table after it.
uint32_t EscriuUnio(UNIO &u)
{
    FITXERS_CANVIATS canviats;
    if (!canviats.Afegeix(u.cami_arc) || !u.pla.Executa(*u.f_arc, u.cami_arc) || u.f_arc->Tanca() != 0)
        return canviats.Falla(), UNEIX_ERROR;
    if (uint32_t r = EscriuTaulaArcsUnio(u, canviats)) return r;
    const char *cami_nod = u.cami_nod.c_str();
    if (!canviats.Afegeix(cami_nod) || !u.pla_n.Executa(*u.f_nod, cami_nod) || u.f_nod->Tanca() != 0)
        return canviats.Falla(), UNEIX_ERROR;
    if (uint32_t r = EscriuTaulaNodesUnio(u, canviats)) return r;
    if (u.cami_pol)
    {
        if (!canviats.Afegeix(u.cami_pol) || !u.pla_p.Executa(*u.f_pol, u.cami_pol) || u.f_pol->Tanca() != 0)
            return canviats.Falla(), UNEIX_ERROR;
        if (uint32_t r = EscriuTaulaPoligonsUnio(u, canviats)) return r;
    }
    return 0;
}

// The index and the caller's outputs.
uint32_t DonaSortidesUnio(UNIO &u, RESUM_ARC *resums, uint32_t *n_arcs_sortida,
                          VERTEXS_INICIALS_ARC *inicials, CONJUNT_ORDENAT_U32 *conjunt1,
                          CONJUNT_ORDENAT_U32 *conjunt2)
{
    const uint32_t N2 = u.N2;
    if (INDEX_TOPOLOGIC *index = u.index)
    {
        std::copy(u.nous.begin(), u.nous.end(), index->arcs);
        index->n_arcs = N2;
        if (u.seccio_3d) std::copy(u.nous_3d.begin(), u.nous_3d.end(), index->arcs_3d);
        std::copy(u.nous_nodes.begin(), u.nous_nodes.end(), index->nodes);
        index->n_nodes = u.M2;
        if (u.cami_pol && index->poligons)
            for (uint32_t k = 0; k < u.P && k < index->n_poligons; k++)
                index->poligons[k] = u.pregs[k];
    }
    if (resums)
        for (uint32_t j = 0; j < N2; j++)
            resums[j] = {u.nous[j].envolupant, u.nous[j].n_vertexs, u.nous[j].offset_vertexs};
    if (n_arcs_sortida) *n_arcs_sortida = N2;
    if (inicials)
    {
        inicials->n = std::min(u.arcs[u.A].n_vertexs, u.n);
        inicials->vertexs = static_cast<PUNT_2D *>(malloc(sizeof(PUNT_2D) * (inicials->n + 1ull)));
        if (inicials->vertexs)
            std::copy(u.unit.begin(), u.unit.begin() + inicials->n, inicials->vertexs);
        else
        {
            inicials->n = 0;
            MostraErrorMissatge(msg_general::No_mem);
            return UNEIX_ERROR;
        }
    }
    for (auto it = u.trets.rbegin(); it != u.trets.rend(); ++it)
    {
        TreuConjuntOrdenat(conjunt1, *it);
        TreuConjuntOrdenat(conjunt2, *it);
    }
    return 0;
}
} // namespace

uint32_t UneixCadenaArcs(const char *cami_pol, const char *cami_arc, uint32_t A, uint32_t B,
                         BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs,
                         const TRANSFORMACIO_SR *transformacio, RESUM_ARC *resums, uint32_t *n_arcs_sortida,
                         VERTEXS_INICIALS_ARC *inicials, INDEX_TOPOLOGIC *index,
                         const OPCIONS_EDICIO *opcions, CONJUNT_ORDENAT_U32 *conjunt1,
                         CONJUNT_ORDENAT_U32 *conjunt2)
{
    UNIO u(cami_pol, cami_arc, A, B, taula_pol, taula_arcs, transformacio, index, opcions);
    if (uint32_t r = LlegeixArcsUnio(u)) return r;
    if (uint32_t r = LlegeixNodesUnio(u)) return r;
    if (uint32_t r = CercaCadenaUnio(u)) return r;
    if (opcions && (opcions->octet[0] & OPCIO_EDICIO_NOMES_COMPROVA)) return 0;
    NumeraTretsUnio(u);
    if (uint32_t r = LlegeixLlistesNodesUnio(u)) return r;
    if (uint32_t r = ConstrueixArcUnit(u)) return r;
    if (cami_pol)
        if (uint32_t r = LlegeixPoligonsUnio(u)) return r;
    if (uint32_t r = TrobaTaulesUnio(u)) return r;
    PlanificaArcsUnio(u);
    if (uint32_t r = RenumeraLlistesNodesUnio(u)) return r;
    if (uint32_t r = PlanificaNodesUnio(u)) return r;
    u.P = u.cap_pol.n_elements;
    if (cami_pol) PlanificaPoligonsUnio(u);
    if (transformacio)
    {
        std::vector<PUNT_2D> t = u.unit;
        TransformaPuntsSistRef(transformacio, &t[0].x, &u.n, 1);
        u.long_e = CalculaLongitudEllipsoidal(reinterpret_cast<const PUNT_GEO_MESURES *>(t.data()), u.n);
    }
    if (uint32_t r = EscriuUnio(u)) return r;
    return DonaSortidesUnio(u, resums, n_arcs_sortida, inicials, conjunt1, conjunt2);
}

uint32_t UneixCadenaArcsDesfer(const char *cami_pol, const char *cami_arc, uint32_t A, uint32_t B,
                               BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs,
                               const TRANSFORMACIO_SR *transformacio, RESUM_ARC *resums, uint32_t *n_arcs,
                               VERTEXS_INICIALS_ARC *inicials, INDEX_TOPOLOGIC *index,
                               const OPCIONS_EDICIO *opcions, CONJUNT_ORDENAT_U32 *conjunt1,
                               CONJUNT_ORDENAT_U32 *conjunt2)
{
    REGISTRE_DESFER r{};
    r.codi = CODI_DESFER_UNEIX;
    r.valor_1 = A;
    r.valor_2 = B;
    r.taula_poligons = taula_pol;
    r.taula_arcs = taula_arcs;
    DesaDesferOperacio(&r, opcions);
    uint32_t resultat = UneixCadenaArcs(cami_pol, cami_arc, A, B, taula_pol, taula_arcs, transformacio,
                                        resums, n_arcs, inicials, index, opcions, conjunt1, conjunt2);
    if (resultat != 0) MarcaFalladaDesfer(opcions);
    return resultat;
}
