// Joining a chain of arcs into one, with its undo.
//
//   small helpers     padding, height comparison, renumbering, whole-table reads and writes
//   RESERVA_UNIO      the memory a join holds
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

RESERVA_UNIO &ReservaUnio()
{
    thread_local RESERVA_UNIO r;
    return r;
}

// The new number of a removed arc in the join's map of old to new arc numbers.
const uint32_t ARC_TRET = UINT32_MAX;
} // namespace

uint32_t UneixCadenaArcs(const char *cami_pol, const char *cami_arc, uint32_t A, uint32_t B,
                         BASE_DADES_XP *taula_pol, BASE_DADES_XP *taula_arcs,
                         const TRANSFORMACIO_SR *transformacio, RESUM_ARC *resums, uint32_t *n_arcs_sortida,
                         VERTEXS_INICIALS_ARC *inicials, INDEX_TOPOLOGIC *index,
                         const OPCIONS_EDICIO *opcions, CONJUNT_ORDENAT_U32 *conjunt1,
                         CONJUNT_ORDENAT_U32 *conjunt2)
{
    // ---- The arc file ----
    if (!ComprovaExtensioEdicio(cami_arc, "arc")) return UNEIX_ERROR;
    FITXER_EDICIO f_arc(cami_arc, "r+b");
    if (!f_arc) return UNEIX_ERROR;
    CAPCALERA_VECTOR cap_arc;
    if (!LlegeixCapcaleraEdicio(f_arc, "arc", cami_arc, &cap_arc)) return UNEIX_ERROR;
    const uint32_t N = cap_arc.n_elements;
    if (A >= N || B >= N)
    {
        MostraErrorElementForaRang();
        return UNEIX_ERROR;
    }
    const bool seccio_3d = (cap_arc.indicadors & INDICADOR_SECCIO_3D) != 0;
    if (index && (index->n_arcs != N || (index->arcs_3d != nullptr) != seccio_3d))
    {
        MostraErrorIndexNoCoincideix(cami_arc);
        return UNEIX_INDEX_NO_COINCIDEIX;
    }
    // The whole-file arrays are kept from one join to the next.
    RESERVA_UNIO &rs = ReservaUnio();
    std::vector<REGISTRE_ARC> arcs;
    std::vector<REGISTRE_3D> arcs_3d;
    PRESTEC<REGISTRE_ARC> pr_arcs(arcs, rs.arcs);
    PRESTEC<REGISTRE_3D> pr_arcs_3d(arcs_3d, rs.arcs_3d);
    if (index)
    {
        arcs.assign(index->arcs, index->arcs + N);
        if (seccio_3d) arcs_3d.assign(index->arcs_3d, index->arcs_3d + N);
    }
    else
    {
        REGISTRE_ARC *x = LlegeixRegistresArcs(f_arc, N, cami_arc, true);
        if (!x) return UNEIX_ERROR;
        arcs.assign(x, x + N);
        free(x);
        if (seccio_3d)
        {
            REGISTRE_3D *r = LlegeixRegistres3DArcs(f_arc, arcs.data(), N, nullptr, nullptr);
            if (!r) return UNEIX_ERROR;
            arcs_3d.assign(r, r + N);
            free(r);
        }
    }
    std::vector<uint8_t> capcalera_arc(48);
    if (!LlegeixAEdicio(f_arc, cami_arc, 0, capcalera_arc.data(), 48)) return UNEIX_ERROR;

    // ---- The node file ----
    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, cami_arc);
    const std::string cami_nod = std::string(base) + ".nod";
    FITXER_EDICIO f_nod(cami_nod.c_str(), "r+b");
    if (!f_nod) return UNEIX_ERROR;
    CAPCALERA_VECTOR cap_nod;
    if (!LlegeixCapcaleraEdicio(f_nod, "nod", cami_nod.c_str(), &cap_nod)) return UNEIX_ERROR;
    const uint32_t M = cap_nod.n_elements;
    if (index && index->n_nodes != M)
    {
        MostraErrorIndexNoCoincideix(cami_nod.c_str());
        return UNEIX_INDEX_NO_COINCIDEIX;
    }
    std::vector<REGISTRE_NODE> regs_nodes;
    if (index)
        regs_nodes.assign(index->nodes, index->nodes + M);
    else if (M)
    {
        REGISTRE_NODE *x = LlegeixRegistresNodes(f_nod, M, cami_nod.c_str(), true);
        if (!x) return UNEIX_ERROR;
        regs_nodes.assign(x, x + M);
        free(x);
    }

    // ---- The chain: from A forward, else from A's other end ----
    const uint8_t ellipsoidal = 1;
    CADENA_ARCS cadena{};
    struct ALLIBERA_CADENA
    {
        CADENA_ARCS *c;
        ~ALLIBERA_CADENA() { AlliberaRecursosEdicio(0, nullptr, nullptr, nullptr, nullptr, c, nullptr); }
    } allibera{&cadena};
    auto segueix = [&](uint32_t invertit)
    {
        AlliberaRecursosEdicio(0, nullptr, nullptr, nullptr, nullptr, &cadena, nullptr);
        if (!AfegeixParellCadena(&cadena, A, invertit, NUMERO_EDICIO_FALLIT))
            return static_cast<int>(CADENA_ERROR);
        return SegueixCadenaArcs(&cadena, arcs.data(), N, B, cami_arc, regs_nodes.data(), M, f_nod, opcions,
                                 taula_arcs, transformacio ? &ellipsoidal : nullptr);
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
    if (opcions && (opcions->octet[0] & OPCIO_EDICIO_NOMES_COMPROVA)) return 0;

    const uint32_t n_cadena = cadena.n_parells;
    std::vector<uint32_t> trets, nodes_trets(cadena.nodes, cadena.nodes + cadena.n_nodes);
    for (uint32_t j = 1; j < n_cadena; j++)
        trets.push_back(cadena.parells[2 * j]);
    std::sort(trets.begin(), trets.end());
    std::sort(nodes_trets.begin(), nodes_trets.end());
    const bool a_invertit = cadena.parells[1] != 0;
    const uint32_t A2 = Renumera(trets, A);
    // Old arc number to new in one array (removed arcs ARC_TRET): lists are renumbered by lookup.
    std::vector<uint32_t> nou_arc(N);
    for (uint32_t j = 0, t = 0; j < N; j++)
    {
        while (t < trets.size() && trets[t] < j)
            t++;
        nou_arc[j] = t < trets.size() && trets[t] == j ? ARC_TRET : j - t;
    }
    auto tret = [&](uint32_t x) { return nou_arc[x] == ARC_TRET; };

    // Node lists, checked before anything changes: every list one after another in one array.
    std::vector<REGISTRE_NODE> nregs(regs_nodes);
    std::vector<size_t> ninici(static_cast<size_t>(M) + 1, 0);
    for (uint32_t m = 0; m < M; m++)
        ninici[m + 1] = ninici[m] + regs_nodes[m].n_arcs;
    std::vector<uint32_t> narcs(ninici[M]);
    uint64_t inici_llistes = UINT64_MAX, fi_llistes = 0;
    for (const REGISTRE_NODE &x : regs_nodes)
    {
        inici_llistes = std::min<uint64_t>(inici_llistes, x.offset_arcs);
        fi_llistes = std::max<uint64_t>(fi_llistes, x.offset_arcs + 4ull * x.n_arcs);
    }
    std::vector<uint8_t> llistes(M ? static_cast<size_t>(fi_llistes - inici_llistes) : 0);
    if (!LlegeixAEdicio(f_nod, cami_nod.c_str(), M ? inici_llistes : 0, llistes.data(), llistes.size()))
        return UNEIX_ERROR;
    for (uint32_t m = 0; m < M; m++)
    {
        const bool node_tret = Conte(nodes_trets, m);
        const uint8_t *l = &llistes[regs_nodes[m].offset_arcs - inici_llistes];
        for (uint32_t q = 0; q < regs_nodes[m].n_arcs; q++)
        {
            const uint32_t x = kxle::TreuU32(l + 4ull * q);
            if (x >= N || (!node_tret && x != B && tret(x)))
            {
                MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
                return UNEIX_ERROR;
            }
            narcs[ninici[m] + q] = x;
        }
    }

    // ---- The joined arc ----
    std::vector<PUNT_2D> unit;
    std::vector<std::vector<double>> z_vertex;
    REGISTRE_ARC unio = arcs[A];
    unio.longitud = 0;
    bool hi_ha_z = false;
    for (uint32_t j = 0; j < n_cadena; j++)
    {
        const uint32_t a = cadena.parells[2 * j];
        const bool inv = cadena.parells[2 * j + 1] != 0;
        const REGISTRE_ARC &r = arcs[a];
        std::vector<PUNT_2D> v;
        if (!LlegeixVertexsEdicio(f_arc, cami_arc, r.offset_vertexs, r.n_vertexs, v)) return UNEIX_ERROR;
        if (inv) std::reverse(v.begin(), v.end());
        std::vector<std::vector<double>> zl(v.size());
        if (seccio_3d && arcs_3d[a].codi_nz != 0 && arcs_3d[a].offset_z != OFFSET_Z_SENSE_VALORS)
        {
            const int32_t k = arcs_3d[a].codi_nz;
            std::vector<double> z(static_cast<size_t>(NombreValorsZ(k, r.n_vertexs)));
            if (!LlegeixDoublesEdicio(f_arc, cami_arc, arcs_3d[a].offset_z, z.data(), z.size()))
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
    const uint32_t n = static_cast<uint32_t>(unit.size());
    const REGISTRE_ARC &darrer = arcs[cadena.parells[2 * (n_cadena - 1)]];
    unio.node_ini = a_invertit ? arcs[A].node_fi : arcs[A].node_ini;
    unio.node_fi = cadena.parells[2 * (n_cadena - 1) + 1] ? darrer.node_ini : darrer.node_fi;
    unio.n_vertexs = n;
    // Heights: one count for every vertex, missing slots the missing height.
    REGISTRE_3D r3d{};
    std::vector<double> zc;
    if (seccio_3d)
    {
        r3d = arcs_3d[A];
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
            zc.resize(pla.size());
            r3d.codi_nz = CompactaValorsZ(zc.data(), pla.data(), static_cast<int32_t>(K), n);
            zc.resize(static_cast<size_t>(NombreValorsZ(r3d.codi_nz, n)));
            CalculaRangZ(&r3d.z_min, &r3d.z_max, pla.data(), static_cast<int32_t>(K), n, false);
        }
    }

    // ---- The polygon file, read before anything changes ----
    std::unique_ptr<FITXER_EDICIO> f_pol;
    CAPCALERA_VECTOR cap_pol{};
    std::vector<uint32_t> costats;
    std::vector<REGISTRE_POLIGON> pregs;
    std::vector<ENTRADA_LLISTA_ARCS> pent; // every polygon's list, one after another
    std::vector<size_t> pinici;
    std::vector<uint32_t> pcompte; // entries left in each list
    uint64_t mida_pol = 0;
    if (cami_pol)
    {
        if (!ComprovaExtensioEdicio(cami_pol, "pol")) return UNEIX_ERROR;
        f_pol = std::make_unique<FITXER_EDICIO>(cami_pol, "r+b");
        if (!*f_pol || !LlegeixCapcaleraEdicio(*f_pol, "pol", cami_pol, &cap_pol)) return UNEIX_ERROR;
        if ((cap_pol.indicadors & INDICADOR_POL_08) && !(cap_pol.indicadors & INDICADOR_POL_01))
        {
            MostraErrorMissatge(msg_general::Pol_grups_no_topologics);
            return UNEIX_ERROR;
        }
        const uint32_t P = cap_pol.n_elements;
        if (index && index->poligons && index->n_poligons != P)
        {
            MostraErrorIndexNoCoincideix(cami_pol);
            return UNEIX_INDEX_NO_COINCIDEIX;
        }
        costats.resize(2 * static_cast<size_t>(N));
        if (!LlegeixU32Edicio(*f_pol, cami_pol, 48, costats.data(), costats.size())) return UNEIX_ERROR;
        REGISTRE_POLIGON *x = P ? LlegeixRegistresPoligons(*f_pol, P, N, cami_pol, true) : nullptr;
        if (P && !x) return UNEIX_ERROR;
        std::unique_ptr<REGISTRE_POLIGON, void (*)(void *)> guard(x, free);
        pregs.assign(x, x + P);
        pinici.assign(static_cast<size_t>(P) + 1, 0);
        uint64_t ini = UINT64_MAX, fi = 0;
        for (uint32_t k = 0; k < P; k++)
        {
            pinici[k + 1] = pinici[k] + x[k].n_arcs;
            if (x[k].n_arcs == 0) continue;
            ini = std::min<uint64_t>(ini, x[k].offset_arcs);
            fi = std::max<uint64_t>(fi, x[k].offset_arcs + 5ull * x[k].n_arcs);
        }
        pent.resize(pinici[P]);
        pcompte.assign(P, 0);
        if (!DonaMidaEdicio(*f_pol, cami_pol, &mida_pol)) return UNEIX_ERROR;
        // Lists within the file are read in one piece; otherwise list by list, which fails on the
        // first list past the end as before.
        std::vector<uint8_t> b;
        const bool d_un_cop = ini < fi && fi <= mida_pol;
        if (d_un_cop)
        {
            b.resize(static_cast<size_t>(fi - ini));
            if (!LlegeixAEdicio(*f_pol, cami_pol, ini, b.data(), b.size())) return UNEIX_ERROR;
        }
        for (uint32_t k = 0; k < P; k++)
        {
            ENTRADA_LLISTA_ARCS *e = pent.data() + pinici[k];
            const uint32_t n_e = x[k].n_arcs;
            pcompte[k] = n_e;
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
            else if (!LlegeixEntradesEdicio(*f_pol, cami_pol, x[k].offset_arcs, e, n_e))
                return UNEIX_ERROR;
            for (uint32_t i = 0; i < n_e; i++)
                if (e[i].arc >= N)
                {
                    MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
                    return UNEIX_ERROR;
                }
        }
    }

    // ---- The tables, found before anything changes ----
    TAULA_EDICIO t_arcs(cami_arc, taula_arcs, nullptr);
    BASE_DADES_XP *bd_a = t_arcs.bd();
    uint32_t a_nv = 0, a_ni = 0, a_nf = 0, a_la = 0, a_lae = 0;
    if (!bd_a ||
        DonaCampsTopologicsArc(t_arcs.handle(), &a_nv, &a_ni, &a_nf, &a_la,
                               transformacio ? &a_lae : nullptr) != 0 ||
        !t_arcs.ObreDades() || t_arcs.TancaDades() != 0)
        return UNEIX_ERROR;
    if (!transformacio) a_lae = bd_a->ncamps;
    TAULA_EDICIO t_nodes(cami_nod.c_str(), nullptr, nullptr);
    BASE_DADES_XP *bd_n = t_nodes.bd();
    uint32_t n_an = 0, n_tn = 0;
    if (!bd_n || DonaCampsTopologicsNode(t_nodes.handle(), &n_an, &n_tn) != 0 || !t_nodes.ObreDades() ||
        t_nodes.TancaDades() != 0)
        return UNEIX_ERROR;
    std::unique_ptr<TAULA_EDICIO> t_pol;
    uint32_t p_narcs = 0;
    if (cami_pol)
    {
        t_pol = std::make_unique<TAULA_EDICIO>(cami_pol, taula_pol, nullptr);
        if (!t_pol->bd() || DonaCampsTopologicsPoligon(t_pol->handle(), nullptr, nullptr, nullptr, nullptr,
                                                       nullptr, &p_narcs, nullptr) != 0)
            return UNEIX_ERROR;
    }

    // ---- The new arc file ----
    std::vector<REGISTRE_ARC> nous;
    std::vector<REGISTRE_3D> nous_3d;
    std::vector<uint32_t> vells; // old number of each new arc
    PRESTEC<REGISTRE_ARC> pr_nous(nous, rs.nous);
    PRESTEC<REGISTRE_3D> pr_nous_3d(nous_3d, rs.nous_3d);
    PRESTEC<uint32_t> pr_vells(vells, rs.vells);
    vells.reserve(N);
    nous.reserve(N);
    if (seccio_3d) nous_3d.reserve(N);
    for (uint32_t j = 0; j < N; j++)
        if (!tret(j)) vells.push_back(j);
    const uint32_t N2 = static_cast<uint32_t>(vells.size());
    PLA_FITXER pla;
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
        if (tret(j))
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
                kxle::PosaF64(&b[16 * q], unit[q].x);
                kxle::PosaF64(&b[16 * q + 8], unit[q].y);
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
            if (tret(j))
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
    for (uint32_t j : vells)
    {
        REGISTRE_ARC r = j == A ? unio : arcs[j];
        r.offset_vertexs = static_cast<uint32_t>(off[j]);
        r.node_ini = Renumera(nodes_trets, r.node_ini);
        r.node_fi = Renumera(nodes_trets, r.node_fi);
        nous.push_back(r);
        if (seccio_3d)
        {
            REGISTRE_3D z = j == A ? r3d : arcs_3d[j];
            z.offset_z = z.codi_nz == 0 || off_z[j] == OFFSET_Z_SENSE_VALORS
                             ? OFFSET_Z_SENSE_VALORS
                             : static_cast<uint32_t>(off_z[j]);
            nous_3d.push_back(z);
        }
    }
    b_regs = SerialitzaRegistres(nous, MIDA_REGISTRE_ARC, PosaRegistreArc);
    if (seccio_3d) *b_regs3d = SerialitzaRegistres(nous_3d, MIDA_REGISTRE_3D, PosaRegistre3D);
    b_cap = capcalera_arc;
    kxle::PosaU32(&b_cap[40], N2);

    // ---- The new node file ----
    uint32_t node_anell = NUMERO_EDICIO_FALLIT, node_repetit = NUMERO_EDICIO_FALLIT;
    for (uint32_t m = 0; m < M; m++)
    {
        if (Conte(nodes_trets, m)) continue;
        REGISTRE_NODE &nr = nregs[m];
        uint32_t *l = narcs.data() + ninici[m];
        uint32_t k = nr.n_arcs;
        for (uint32_t q = 0; q < k; q++)
            l[q] = l[q] == B ? A2 : nou_arc[l[q]];
        if (k == 2 && nr.tipus_node == NODE_LINIA && l[0] == l[1])
        {
            k = 1;
            nr.tipus_node = NODE_ANELL;
            node_anell = m;
        }
        else if (k > 2 && node_repetit == NUMERO_EDICIO_FALLIT)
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
                node_repetit = m;
            }
        }
        nr.n_arcs = static_cast<uint16_t>(k);
    }
    const uint32_t M2 = M - static_cast<uint32_t>(nodes_trets.size());
    PLA_FITXER pla_n;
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
        if (Conte(nodes_trets, m))
            trossos_n.Afegeix(NUMERO_EDICIO_FALLIT, regs_nodes[m].offset_arcs, antiga, {});
        else
        {
            const uint32_t k = nregs[m].n_arcs;
            uint8_t *b = trossos_n.AfegeixBuit(m, regs_nodes[m].offset_arcs, antiga, Pad8(4ull * k));
            for (uint32_t q = 0; q < k; q++)
                kxle::PosaU32(b + 4ull * q, narcs[ninici[m] + q]);
        }
    }
    trossos_n.Tanca();
    pla_n.Calcula();
    trossos_n.Offsets(off_n);
    std::vector<REGISTRE_NODE> nous_nodes;
    nous_nodes.reserve(M);
    for (uint32_t m = 0; m < M; m++)
        if (!Conte(nodes_trets, m))
        {
            nregs[m].offset_arcs = static_cast<uint32_t>(off_n[m]);
            nous_nodes.push_back(nregs[m]);
        }
    bn_regs = SerialitzaRegistres(nous_nodes, MIDA_REGISTRE_NODE, PosaRegistreNode);
    std::vector<uint8_t> capcalera_nod(48);
    if (!LlegeixAEdicio(f_nod, cami_nod.c_str(), 0, capcalera_nod.data(), 48)) return UNEIX_ERROR;
    bn_cap = capcalera_nod;
    kxle::PosaU32(&bn_cap[40], M2);

    // ---- The new polygon file ----
    PLA_FITXER pla_p;
    uint32_t pols_darrer[2] = {SENSE_POLIGON, SENSE_POLIGON};
    const uint32_t P = cap_pol.n_elements;
    if (cami_pol)
    {
        if (!trets.empty())
        {
            pols_darrer[0] = costats[2 * trets.front()];
            pols_darrer[1] = costats[2 * trets.front() + 1];
        }
        std::vector<uint32_t> nous_costats;
        nous_costats.reserve(2 * vells.size());
        for (uint32_t j : vells)
        {
            uint32_t c0 = costats[2 * j], c1 = costats[2 * j + 1];
            // A joined arc that runs against A's old direction keeps its sides by swapping them.
            if (j == A && a_invertit) std::swap(c0, c1);
            nous_costats.push_back(c0);
            nous_costats.push_back(c1);
        }
        std::vector<uint64_t> antigues(P);
        for (uint32_t k = 0; k < P; k++)
        {
            REGISTRE_POLIGON &pr = pregs[k];
            const uint64_t o = pr.offset_arcs;
            const uint32_t n_e = pcompte[k];
            antigues[k] = std::min<uint64_t>(Pad8(5ull * n_e), mida_pol > o ? mida_pol - o : 0);
            // Filtered in place: the entries kept never run ahead of the ones read.
            ENTRADA_LLISTA_ARCS *e = pent.data() + pinici[k];
            uint32_t w = 0;
            for (uint32_t i = 0; i < n_e; i++)
            {
                const ENTRADA_LLISTA_ARCS x = e[i];
                if (tret(x.arc))
                {
                    pr.n_arcs--;
                    if ((x.indicadors & ARC_ANELL_EXTERIOR) && pr.n_parts != 0xFFFFFFFFu && pr.n_parts != 0)
                        pr.n_parts--;
                    // The end of a ring stays marked, on the entry before it.
                    if ((x.indicadors & ARC_TANCA_ANELL) && w > 0) e[w - 1].indicadors |= ARC_TANCA_ANELL;
                    continue;
                }
                ENTRADA_LLISTA_ARCS y = x;
                if (x.arc == A && a_invertit) y.indicadors ^= ARC_INVERTIT;
                y.arc = nou_arc[x.arc];
                e[w++] = y;
            }
            if (w > 0) e[w - 1].indicadors |= ARC_TANCA_ANELL;
            pcompte[k] = w;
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
        auto per_p = [&](uint32_t x, uint32_t y)
        { return pregs[x].offset_arcs < pregs[y].offset_arcs; };
        if (!std::is_sorted(ordre_p.begin(), ordre_p.end(), per_p))
            std::stable_sort(ordre_p.begin(), ordre_p.end(), per_p);
        std::vector<uint64_t> off_p(P, 0);
        TROSSOS trossos_p(pla_p);
        for (uint32_t k : ordre_p)
        {
            const uint32_t w = pcompte[k];
            uint8_t *b = trossos_p.AfegeixBuit(k, pregs[k].offset_arcs, antigues[k], Pad8(5ull * w));
            const ENTRADA_LLISTA_ARCS *e = pent.data() + pinici[k];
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
    double long_e = 0;
    if (transformacio)
    {
        std::vector<PUNT_2D> t = unit;
        TransformaPuntsSistRef(transformacio, &t[0].x, &n, 1);
        long_e = CalculaLongitudEllipsoidal(reinterpret_cast<const PUNT_GEO_MESURES *>(t.data()), n);
    }

    // ---- The writes ----
    FITXERS_CANVIATS canviats;
    if (!canviats.Afegeix(cami_arc) || !pla.Executa(f_arc, cami_arc) || f_arc.Tanca() != 0)
        return canviats.Falla(), UNEIX_ERROR;

    // The arc table: A's records take the joined arc, the removed arcs' records are carried over
    // into A's block (unless asked not to, or equal to one of A's) and deleted, the others
    // renumbered.
    {
        if (!canviats.Afegeix(bd_a->NomFitxer) ||
            !AsseguraAmpladaCamp(bd_a, a_nv, n, 0, nullptr, nullptr, 0) || !t_arcs.ObreDades())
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
            PosaEnterRegistre(bd_a, a_ni, r, nous[A2].node_ini);
            PosaEnterRegistre(bd_a, a_nf, r, nous[A2].node_fi);
            PosaEnterRegistre(bd_a, a_nv, r, n);
            PosaRealRegistre(bd_a, a_la, r, unio.longitud);
            PosaRealRegistre(bd_a, a_lae, r, long_e);
        };
        auto afegeix = [L](std::vector<char> &v, const char *r) { v.insert(v.end(), r, r + L); };
        std::vector<char> r(L);
        for (size_t q = 0; L && q + L <= regs.size(); q += L)
        {
            const uint32_t id = IdRegistre(bd_a, &regs[q]);
            if (id == A || (id < N && tret(id)))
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
                const uint32_t nou = nou_arc[id];
                if (nou != id) PosaEnterRegistre(bd_a, bd_a->IdGrafic, sr, nou);
                PosaEnterRegistre(bd_a, a_ni, sr, nous[nou].node_ini);
                PosaEnterRegistre(bd_a, a_nf, sr, nous[nou].node_fi);
            }
            if (id < A) despres_menors = sortida.size() / L;
        }
        for (size_t q = 0; q + L <= llista2.size(); q += L)
        {
            bool repetit = false;
            for (size_t u = 0; !repetit && u + L <= llista1.size(); u += L)
                repetit = memcmp(&llista1[u], &llista2[q], L) == 0;
            if (!repetit) afegeix(llista1, &llista2[q]);
        }
        const size_t lloc = lloc_a != SIZE_MAX ? lloc_a : despres_menors;
        sortida.insert(sortida.begin() + static_cast<long>(lloc * L), llista1.begin(), llista1.end());
        if (!EscriuTots(bd_a, regs, sortida) || t_arcs.TancaDades() != 0)
            return canviats.Falla(), UNEIX_ERROR;
    }

    if (!canviats.Afegeix(cami_nod.c_str()) || !pla_n.Executa(f_nod, cami_nod.c_str()) || f_nod.Tanca() != 0)
        return canviats.Falla(), UNEIX_ERROR;
    {
        if (!canviats.Afegeix(bd_n->NomFitxer) || !t_nodes.ObreDades()) return canviats.Falla(), UNEIX_ERROR;
        std::vector<char> regs, sortida;
        if (!LlegeixTots(bd_n, regs)) return canviats.Falla(), UNEIX_ERROR;
        const size_t L = bd_n->BytesPerRegistre;
        sortida.reserve(regs.size());
        for (size_t q = 0; L && q + L <= regs.size(); q += L)
        {
            const uint32_t id = IdRegistre(bd_n, &regs[q]);
            if (Conte(nodes_trets, id)) continue;
            sortida.insert(sortida.end(), regs.begin() + static_cast<long>(q),
                           regs.begin() + static_cast<long>(q + L));
            char *r = &sortida[sortida.size() - L];
            if (id == node_anell)
            {
                PosaEnterRegistre(bd_n, n_an, r, 1);
                PosaEnterRegistre(bd_n, n_tn, r, NODE_ANELL);
            }
            else if (id == node_repetit)
                PosaEnterRegistre(bd_n, n_an, r, nregs[id].n_arcs);
            const uint32_t nou = Renumera(nodes_trets, id);
            if (nou != id) PosaEnterRegistre(bd_n, bd_n->IdGrafic, r, nou);
        }
        if (!EscriuTots(bd_n, regs, sortida) || t_nodes.TancaDades() != 0)
            return canviats.Falla(), UNEIX_ERROR;
    }

    if (cami_pol)
    {
        if (!canviats.Afegeix(cami_pol) || !pla_p.Executa(*f_pol, cami_pol) || f_pol->Tanca() != 0)
            return canviats.Falla(), UNEIX_ERROR;
        BASE_DADES_XP *bd_p = t_pol->bd();
        if (p_narcs < bd_p->ncamps)
        {
            if (!canviats.Afegeix(bd_p->NomFitxer) || !t_pol->ObreDades())
                return canviats.Falla(), UNEIX_ERROR;
            for (int c = 0; c < 2; c++)
            {
                const uint32_t pol = pols_darrer[c];
                if (pol >= P || (c == 1 && pol == pols_darrer[0])) continue;
                uint32_t primer = 0, m = 0;
                if (CercaRegistresElement(bd_p, pol, &primer, &m) != 0) return canviats.Falla(), UNEIX_ERROR;
                for (uint32_t q = 0; q < m; q++)
                    if (EscriuEnterCellaEdicio(bd_p, p_narcs, primer + q, pregs[pol].n_arcs) != 0)
                        return canviats.Falla(), UNEIX_ERROR;
            }
            if (t_pol->TancaDades() != 0) return canviats.Falla(), UNEIX_ERROR;
        }
    }

    // ---- The index and the outputs ----
    if (index)
    {
        std::copy(nous.begin(), nous.end(), index->arcs);
        index->n_arcs = N2;
        if (seccio_3d) std::copy(nous_3d.begin(), nous_3d.end(), index->arcs_3d);
        std::copy(nous_nodes.begin(), nous_nodes.end(), index->nodes);
        index->n_nodes = M2;
        if (cami_pol && index->poligons)
            for (uint32_t k = 0; k < P && k < index->n_poligons; k++)
                index->poligons[k] = pregs[k];
    }
    if (resums)
        for (uint32_t j = 0; j < N2; j++)
            resums[j] = {nous[j].envolupant, nous[j].n_vertexs, nous[j].offset_vertexs};
    if (n_arcs_sortida) *n_arcs_sortida = N2;
    if (inicials)
    {
        inicials->n = std::min(arcs[A].n_vertexs, n);
        inicials->vertexs = static_cast<PUNT_2D *>(malloc(sizeof(PUNT_2D) * (inicials->n + 1ull)));
        if (inicials->vertexs)
            std::copy(unit.begin(), unit.begin() + inicials->n, inicials->vertexs);
        else
        {
            inicials->n = 0;
            MostraErrorMissatge(msg_general::No_mem);
            return UNEIX_ERROR;
        }
    }
    for (auto it = trets.rbegin(); it != trets.rend(); ++it)
    {
        TreuConjuntOrdenat(conjunt1, *it);
        TreuConjuntOrdenat(conjunt2, *it);
    }
    return 0;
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
