#include "edit/arc_append.h"

#include "dbf/dbf_descriptors.h"
#include "edit/arc_ends.h"
#include "edit/edit_files.h"
#include "edit/edit_layer.h"
#include "edit/element_records.h"
#include "edit/kept_arrays.h"
#include "edit/layer_records.h"
#include "edit/layout_plan.h"
#include "edit/topological_fields.h"
#include "docrel/vector_doc.h"
#include "general/areas.h"
#include "general/file_system.h"
#include "general/growable_array.h"
#include "general/little_endian.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "refsys/ellipsoidal_measures.h"
#include "refsys/transformations.h"
#include "rel/metadata_versions.h"
#include "rel/rel_names.h"
#include "vector/height_lists.h"
#include "vector/layer_extents.h"
#include "vector/record_bytes.h"
#include "vector/topology_index.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace
{
// Blocks kept in file order (`o`, by `ini` and `mida`) go to a file plan as runs of blocks that
// follow one another, each block's new offset that of its run plus its place in it: one piece a
// block made the plan hold two entries for every arc or node of the layer.
struct TRAMS
{
    std::deque<uint64_t> nous;
    std::vector<uint64_t> inicis;

    template <typename I, typename M>
    void Conserva(PLA_FITXER &pla, std::span<const uint32_t> o, I ini, M mida)
    {
        for (size_t q = 0; q < o.size();)
        {
            const uint64_t a = ini(o[q]);
            uint64_t fi = a + mida(o[q]);
            size_t r = q + 1;
            while (r < o.size() && ini(o[r]) == fi)
                fi += mida(o[r++]);
            nous.push_back(0);
            inicis.push_back(a);
            pla.Conserva(a, fi - a, &nous.back());
            q = r;
        }
    }
    // After the plan's Calcula: the new offset of each block into `desti`.
    template <typename I, typename M>
    void Offsets(std::span<const uint32_t> o, I ini, M mida, std::vector<uint64_t> &desti) const
    {
        size_t k = 0;
        for (size_t q = 0; q < o.size(); k++)
        {
            uint64_t fi = ini(o[q]);
            do
            {
                desti[o[q]] = nous[k] + (ini(o[q]) - inicis[k]);
                fi += mida(o[q]);
                q++;
            } while (q < o.size() && ini(o[q]) == fi);
        }
    }
};

// True when the n blocks (by `ini` and `mida`) follow one another in number order, as every
// writer lays them out: they move as one run, with no file order, work array or offsets array.
template <typename I, typename M> bool BlocsSeguits(uint32_t n, I ini, M mida)
{
    for (uint32_t j = 1; j < n; j++)
        if (ini(j) != ini(j - 1) + mida(j - 1)) return false;
    return true;
}

// The n blocks of a file (by `ini` and `mida`, read from the index before it changes) kept in a
// file plan: one run when they follow one another, else runs in file order, with the file order
// and the new offsets in the thread's kept arrays.
template <typename I, typename M> class BLOCS_CONSERVATS
{
  public:
    BLOCS_CONSERVATS(uint32_t n, I ini, M mida, std::vector<uint32_t> &reserva_ordre,
                     std::vector<uint64_t> &reserva_off)
        : n_(n), ini_(ini), mida_(mida), seguits_(BlocsSeguits(n, ini, mida)), inici_(n ? ini(0) : 0),
          pr_ordre_(ordre_, reserva_ordre), pr_off_(off_, reserva_off)
    {
    }
    // Into the plan; the end of the blocks, at least `fi`.
    uint64_t Conserva(PLA_FITXER &pla, uint64_t fi)
    {
        if (seguits_)
        {
            if (n_)
            {
                fi = std::max<uint64_t>(fi, ini_(n_ - 1) + mida_(n_ - 1));
                pla.Conserva(inici_, ini_(n_ - 1) + mida_(n_ - 1) - inici_, &nou_);
            }
            return fi;
        }
        ReservaPerCreixer(ordre_, n_);
        ordre_.resize(n_);
        std::iota(ordre_.begin(), ordre_.end(), 0u);
        auto per_inici = [&](uint32_t a, uint32_t b) { return ini_(a) < ini_(b); };
        if (!std::is_sorted(ordre_.begin(), ordre_.end(), per_inici))
            std::stable_sort(ordre_.begin(), ordre_.end(), per_inici);
        ReservaPerCreixer(off_, n_);
        off_.resize(n_);
        trams_.Conserva(pla, ordre_, ini_, mida_);
        for (uint32_t j : ordre_)
            fi = std::max<uint64_t>(fi, ini_(j) + mida_(j));
        return fi;
    }
    // After the plan's Calcula.
    void Offsets()
    {
        if (!seguits_) trams_.Offsets(ordre_, ini_, mida_, off_);
    }
    uint32_t Offset(uint32_t j) const
    {
        return static_cast<uint32_t>(seguits_ ? nou_ + (ini_(j) - inici_) : off_[j]);
    }

  private:
    uint32_t n_;
    I ini_;
    M mida_;
    bool seguits_;
    uint64_t inici_, nou_ = 0;
    std::vector<uint32_t> ordre_;
    std::vector<uint64_t> off_;
    PRESTEC<uint32_t> pr_ordre_;
    PRESTEC<uint64_t> pr_off_;
    TRAMS trams_;
};

// Serialised records of `R` bytes appended to `b` in batches (one insertion a record cost more
// than composing it).
template <size_t R, typename F> void ComposaRegistres(std::vector<uint8_t> &b, uint32_t n, F posa)
{
    uint8_t bloc[R * 128];
    for (uint32_t j = 0; j < n;)
    {
        const uint32_t k = std::min<uint32_t>(128, n - j);
        for (uint32_t q = 0; q < k; q++)
            posa(&bloc[R * q], j + q);
        b.insert(b.end(), bloc, bloc + R * k);
        j += k;
    }
}

// The append's whole-file arrays (file order, offsets, serialised record tables), kept by the
// thread.
struct RESERVA_AFEGEIX
{
    std::vector<uint32_t> ordre, z_ordre;
    std::vector<uint64_t> off, off_z;
    std::vector<uint8_t> regs, regs_3d;
};

// The node writers' whole-file arrays (records, their file order, offsets, serialised records),
// kept by the thread as the append's are: taken fresh at every call, a large layer's pages were
// faulted in and zeroed again for each node an insertion makes or grows.
struct RESERVA_NODES
{
    std::vector<REGISTRE_NODE> r;
    std::vector<uint32_t> ordre;
    std::vector<uint64_t> off;
    std::vector<uint8_t> regs;
};

// The layer's extent in its metadata after the header's envelope grew. The extent is kept where
// the metadata readers take it from: the ".rel" when it names its metadata version (4 or later),
// else the old description file. A ".rel" without that version and without a description file
// keeps no extent a reader uses, so there is nothing to keep in step: the append succeeds without a
// message and the ".rel" stays as it was (before, it failed with "no metadata" after every file
// had been written). 0 done or nothing to do, 1 after the message.
int ActualitzaAmbitMetadades(const ENVOLUPANT &env, const char *cami)
{
    char abs[MIDA_CAMI];
    if (!DonaCamiAbsolut(abs, cami)) CopiaCadenaLimitada(abs, cami, sizeof abs);
    const std::string rel = DonaNomFitxerRel(abs, nullptr, false);
    const int rel4 = !rel.empty() && ComprovaAccesFitxer(rel.c_str(), 0) == 0
                         ? EstatVersMetaDadesAlmenys4(rel.c_str())
                         : 1;
    // A version that could not be read (reported) is no older layout.
    if (rel4 < 0) return 1;
    if (rel4 == 0)
    {
        char tipus[MIDA_CAMI];
        const char *ext = DonaExtensioDocVectorDeTipus(DonaExtensio(tipus, sizeof tipus, abs));
        char base[MIDA_CAMI];
        CopiaCamiSenseExtensio(base, sizeof base, abs);
        if (!ext || ComprovaAccesFitxer((std::string(base) + ext).c_str(), 0) != 0) return 0;
    }
    return ActualitzaEnvolupantRelVector(&env, cami);
}

const double SENSE_VALOR = 2.9e301;

// Room for one more record after the n of an index array. The room grows by doubling and is kept
// with the array it was counted for; an array replaced since counts only its n records. False
// after message 264, the array whole.
template <typename T> bool CreixArray(T *&v, uint32_t n, RESERVA_INDEX &reserva)
{
    uint32_t capacitat = v && reserva.array == v && reserva.capacitat >= n ? reserva.capacitat : n;
    if (!AmpliaVector(v, capacitat, static_cast<size_t>(n) + 1)) return false;
    reserva = {v, capacitat};
    return true;
}

bool EnvolupantBuit(const ENVOLUPANT &e)
{
    return e.MinX > e.MaxX || e.MinY > e.MaxY;
}

// The envelope grown to hold `nou` (taken whole when empty); true when it changed.
bool AmpliaEnvolupant(ENVOLUPANT &env, const ENVOLUPANT &nou, bool buit)
{
    ENVOLUPANT abans = env;
    if (buit || EnvolupantBuit(env))
        env = nou;
    else
    {
        env.MinX = std::min(env.MinX, nou.MinX);
        env.MaxX = std::max(env.MaxX, nou.MaxX);
        env.MinY = std::min(env.MinY, nou.MinY);
        env.MaxY = std::max(env.MaxY, nou.MaxY);
    }
    return memcmp(&abans, &env, sizeof env) != 0;
}

void PosaCapcaleraVector(std::vector<uint8_t> &b, const ENVOLUPANT &env, uint32_t n)
{
    kxle::PosaF64(&b[8], env.MinX);
    kxle::PosaF64(&b[16], env.MaxX);
    kxle::PosaF64(&b[24], env.MinY);
    kxle::PosaF64(&b[32], env.MaxY);
    kxle::PosaU32(&b[40], n);
}

std::string NomNod(const char *cami_arc)
{
    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, cami_arc);
    return std::string(base) + ".nod";
}

// The ".nod" of the layer, opened for update, its header read and its count checked against the
// index. False after the message (`linia` for the internal error of a count that differs).
bool ObreNodes(const std::string &nom, FITXER_EDICIO &f, CAPCALERA_VECTOR &cap,
               std::vector<uint8_t> &cap_bytes, const INDEX_TOPOLOGIC *index, long linia)
{
    if (!f) return false;
    if (!LlegeixCapcaleraEdicio(f, "nod", nom.c_str(), &cap)) return false;
    cap_bytes.resize(48);
    if (!LlegeixAEdicio(f, nom.c_str(), 0, cap_bytes.data(), 48)) return false;
    if (index && index->n_nodes != cap.n_elements)
    {
        ErrorIntern(linia, MODUL_EDICIO);
        return false;
    }
    return true;
}

// The node records: the index's, or read from the file.
bool RegistresNodes(FILE *f, const std::string &nom, uint32_t m, const INDEX_TOPOLOGIC *index,
                    std::vector<REGISTRE_NODE> &r)
{
    if (index)
    {
        r.assign(index->nodes, index->nodes + m);
        return true;
    }
    if (m == 0) return true;
    REGISTRE_NODE *x = LlegeixRegistresNodes(f, m, nom.c_str(), true);
    if (!x) return false;
    r.assign(x, x + m);
    free(x);
    return true;
}

std::vector<uint8_t> LlistaBytes(const std::vector<uint32_t> &arcs)
{
    std::vector<uint8_t> b((4 * arcs.size() + 7) / 8 * 8, 0);
    for (size_t i = 0; i < arcs.size(); i++)
        kxle::PosaU32(&b[4 * i], arcs[i]);
    return b;
}

// The node table of the layer, checked before anything changes.
bool TaulaNodesPreparada(TAULA_EDICIO &t)
{
    uint32_t an = 0, tn = 0;
    return t.bd() && DonaCampsTopologicsNode(t.handle(), &an, &tn) == 0 && t.ObreDades() &&
           t.TancaDades() == 0;
}

// The new arc's record, and its heights compacted (with `z`) into `zc` with their record.
void ConstrueixArcNou(const PUNT_2D *vertexs, uint32_t n, uint32_t node_ini, uint32_t node_fi,
                      const double *z, int32_t codi_nz, REGISTRE_ARC &nou, REGISTRE_3D &r3d,
                      std::vector<double> &zc)
{
    nou.n_vertexs = n;
    nou.node_ini = node_ini;
    nou.node_fi = node_fi;
    CalculaEnvolupantVertexs(vertexs, n, &nou.envolupant);
    {
        std::vector<double> xy(2 * static_cast<size_t>(n));
        for (uint32_t i = 0; i < n; i++)
        {
            xy[2 * i] = vertexs[i].x;
            xy[2 * i + 1] = vertexs[i].y;
        }
        CalculaLongitudPolilinia(xy.data(), n, &nou.longitud);
    }
    if (z && codi_nz != 0)
    {
        zc.resize(static_cast<size_t>(NombreValorsZ(codi_nz, n)));
        r3d.codi_nz = CompactaValorsZ(zc.data(), z, codi_nz, n);
        zc.resize(static_cast<size_t>(NombreValorsZ(r3d.codi_nz, n)));
        CalculaRangZ(&r3d.z_min, &r3d.z_max, z, codi_nz, n, false);
    }
}

// The height section's part of an append's plan: the section's head and records, the kept height
// blocks (one run when they follow one another in arc order, else runs in file order) and the new
// heights after the last block. Its arrays are borrowed from the thread's reserve.
struct ALCADES_AFEGEIX
{
    ALCADES_AFEGEIX(const REGISTRE_ARC *arcs, const REGISTRE_3D *arcs_3d, uint32_t N, RESERVA_AFEGEIX &rs)
        : arcs(arcs), arcs_3d(arcs_3d), N(N), rs(rs), pr_off_z(off_z, rs.off_z),
          pr_z_ordre(z_ordre, rs.z_ordre)
    {
    }
    bool AmbZ(uint32_t j) const
    {
        return arcs_3d[j].codi_nz != 0 && arcs_3d[j].offset_z != OFFSET_Z_SENSE_VALORS;
    }
    uint64_t IniZ(uint32_t j) const { return arcs_3d[j].offset_z; }
    uint64_t MidaZ(uint32_t j) const { return 8ull * NombreValorsZ(arcs_3d[j].codi_nz, arcs[j].n_vertexs); }
    // After the plan's Calcula: the kept blocks' new offsets, and the new offset of arc j's.
    void Offsets()
    {
        if (!seguits)
            trams.Offsets(
                z_ordre, [&](uint32_t j) { return IniZ(j); }, [&](uint32_t j) { return MidaZ(j); }, off_z);
    }
    uint32_t Offset(uint32_t j) const
    {
        return static_cast<uint32_t>(seguits ? nou + (IniZ(j) - ini) : off_z[j]);
    }

    const REGISTRE_ARC *arcs;
    const REGISTRE_3D *arcs_3d;
    uint32_t N;
    RESERVA_AFEGEIX &rs;
    std::vector<uint64_t> off_z;
    PRESTEC<uint64_t> pr_off_z;
    std::vector<uint32_t> z_ordre;
    PRESTEC<uint32_t> pr_z_ordre;
    std::vector<uint8_t> *b_cap3d = nullptr, *b_regs3d = nullptr;
    std::optional<PRESTEC<uint8_t>> pr_regs_3d;
    TRAMS trams;
    // The first height block and the end of the last when the blocks follow one another in arc order.
    bool seguits = false;
    uint64_t ini = 0, fi = 0;
    uint64_t nou = 0, nou_arc = 0;
};

// The height section planned after the vertices (ending at `fi_vertexs`): the layer's range takes
// in the new heights `zc` (range in `r3d`). False after the message of a failed read.
bool PlanificaAlcadesAfegeix(ALCADES_AFEGEIX &az, PLA_FITXER &pla, FILE *f, const char *cami_arc,
                             uint64_t fi_vertexs, const REGISTRE_3D &r3d, const std::vector<double> &zc)
{
    const uint32_t N = az.N;
    std::vector<uint8_t> cap_3d(32);
    double zmin = r3d.z_min, zmax = r3d.z_max;
    if (N)
    {
        if (!LlegeixAEdicio(f, cami_arc, fi_vertexs, cap_3d.data(), 32)) return false;
        // The layer's range takes in the new heights.
        double amin = kxle::TreuF64(&cap_3d[16]), amax = kxle::TreuF64(&cap_3d[24]);
        if (!zc.empty())
        {
            zmin = std::min(amin, zmin);
            zmax = std::max(amax, zmax);
        }
        else
        {
            zmin = amin;
            zmax = amax;
        }
    }
    az.b_cap3d = &pla.Substitueix(fi_vertexs, N ? 32 : 0, 32);
    std::fill(az.b_cap3d->begin(), az.b_cap3d->begin() + 16, 0);
    kxle::PosaF64(&(*az.b_cap3d)[16], zmin);
    kxle::PosaF64(&(*az.b_cap3d)[24], zmax);
    az.b_regs3d = &pla.SubstitueixBuit(fi_vertexs + (N ? 32 : 0), 24ull * N, 24ull * (N + 1));
    az.pr_regs_3d.emplace(*az.b_regs3d, az.rs.regs_3d);
    ReservaPerCreixer(*az.b_regs3d, 24ull * (N + 1));
    auto ini_z = [&](uint32_t j) { return az.IniZ(j); };
    auto mida_z = [&](uint32_t j) { return az.MidaZ(j); };
    az.seguits = true;
    bool primer = true;
    for (uint32_t j = 0; j < N && az.seguits; j++)
    {
        if (!az.AmbZ(j)) continue;
        if (!primer && ini_z(j) != az.fi) az.seguits = false;
        if (primer) az.ini = ini_z(j);
        primer = false;
        az.fi = ini_z(j) + mida_z(j);
    }
    uint64_t fi_z = N ? fi_vertexs + 32 + 24ull * N : fi_vertexs;
    if (az.seguits)
    {
        if (az.fi > az.ini) pla.Conserva(az.ini, az.fi - az.ini, &az.nou);
        fi_z = std::max(fi_z, az.fi);
    }
    else
    {
        std::vector<uint32_t> &z_ordre = az.z_ordre;
        ReservaPerCreixer(z_ordre, N);
        for (uint32_t j = 0; j < N; j++)
            if (az.AmbZ(j)) z_ordre.push_back(j);
        auto per_z = [&](uint32_t a, uint32_t b) { return ini_z(a) < ini_z(b); };
        if (!std::is_sorted(z_ordre.begin(), z_ordre.end(), per_z))
            std::stable_sort(z_ordre.begin(), z_ordre.end(), per_z);
        ReservaPerCreixer(az.off_z, N);
        az.off_z.resize(N);
        az.trams.Conserva(pla, z_ordre, ini_z, mida_z);
        for (uint32_t j : z_ordre)
            fi_z = std::max<uint64_t>(fi_z, ini_z(j) + mida_z(j));
    }
    if (!zc.empty())
    {
        auto &b_z = pla.Substitueix(fi_z, 0, 8 * zc.size(), &az.nou_arc);
        for (size_t i = 0; i < zc.size(); i++)
            kxle::PosaF64(&b_z[8 * i], zc[i]);
    }
    return true;
}
} // namespace

int AfegeixArcCapa(const char *cami_arc, PUNT_2D *vertexs, uint32_t n, const double *z, int32_t codi_nz,
                   uint32_t node_ini, uint32_t node_fi, TAULA_BD *taula, uint32_t n_registres,
                   char **registres, const TRANSFORMACIO_SR *transformacio, INDEX_TOPOLOGIC *index,
                   CAMPS_AMPLIATS *ampliats, CONJUNT_ORDENAT_U32 *conjunt)
{
    if (!index || !vertexs || n < 2)
    {
        ErrorIntern(__LINE__, MODUL_EDICIO);
        return 1;
    }
    const uint32_t N = index->n_arcs;
    // Room in the index first: nothing written yet when it cannot grow.
    if (!CreixArray(index->arcs, N, index->reserva_arcs)) return 1;
    if (!ComprovaExtensioEdicio(cami_arc, "arc")) return 1;
    FITXER_EDICIO f(cami_arc, "r+b");
    if (!f) return 1;
    CAPCALERA_VECTOR cap;
    if (!LlegeixCapcaleraEdicio(f, "arc", cami_arc, &cap)) return 1;
    const bool seccio_3d = (cap.indicadors & INDICADOR_SECCIO_3D) != 0;
    if (cap.n_elements != N || (N && (index->arcs_3d != nullptr) != seccio_3d))
    {
        MostraErrorIndexNoCoincideix(cami_arc);
        return 1;
    }
    if (seccio_3d && !CreixArray(index->arcs_3d, N, index->reserva_arcs_3d)) return 1;
    std::vector<uint8_t> capcalera(48);
    uint64_t mida = 0;
    if (!LlegeixAEdicio(f, cami_arc, 0, capcalera.data(), 48) || !DonaMidaEdicio(f, cami_arc, &mida))
        return 1;

    // The new arc.
    REGISTRE_ARC nou{};
    REGISTRE_3D r3d{SENSE_VALOR, -SENSE_VALOR, 0, OFFSET_Z_SENSE_VALORS};
    std::vector<double> zc;
    ConstrueixArcNou(vertexs, n, node_ini, node_fi, seccio_3d ? z : nullptr, codi_nz, nou, r3d, zc);

    // Where everything goes: the records grow by one, the new vertices follow the last block, and
    // with heights the section's head, its records and the new heights after the last block.
    // The index's records are read where they are and change only once the file is written: a
    // copy of them was two more passes over the layer's records at every append. The whole-file
    // arrays are kept from one append to the next.
    RESERVA_AFEGEIX &rs = ReservaDelFil<RESERVA_AFEGEIX>();
    const REGISTRE_ARC *arcs = index->arcs;
    const REGISTRE_3D *arcs_3d = index->arcs_3d;
    PLA_FITXER pla;
    pla.Reserva(16);
    auto &b_cap = pla.Substitueix(0, 48, 48);
    auto &b_regs = pla.SubstitueixBuit(48, 56ull * N, 56ull * (N + 1));
    PRESTEC<uint8_t> pr_regs(b_regs, rs.regs);
    ReservaPerCreixer(b_regs, 56ull * (N + 1));
    // The kept blocks: one run when they follow one another in arc order, else runs in file order.
    auto ini_v = [&](uint32_t j) { return static_cast<uint64_t>(arcs[j].offset_vertexs); };
    auto mida_v = [&](uint32_t j) { return 16ull * arcs[j].n_vertexs; };
    BLOCS_CONSERVATS blocs_v(N, ini_v, mida_v, rs.ordre, rs.off);
    uint64_t nou_v_arc = 0;
    uint64_t fi_vertexs = blocs_v.Conserva(pla, 48 + 56ull * N);
    auto &b_v = pla.Substitueix(fi_vertexs, 0, 16ull * n, &nou_v_arc);
    for (uint32_t i = 0; i < n; i++)
    {
        kxle::PosaF64(&b_v[16 * i], vertexs[i].x);
        kxle::PosaF64(&b_v[16 * i + 8], vertexs[i].y);
    }
    ALCADES_AFEGEIX az(arcs, arcs_3d, N, rs);
    if (seccio_3d && !PlanificaAlcadesAfegeix(az, pla, f, cami_arc, fi_vertexs, r3d, zc)) return 1;
    if (!CapDinsLimitEdicio(pla.Calcula(), 0) || !CapDinsLimitEdicio(mida, 0)) return 1;
    blocs_v.Offsets();
    if (seccio_3d) az.Offsets();

    // The records as they will be, composed one after another (every byte of each is written:
    // no zeroing pass first).
    nou.offset_vertexs = static_cast<uint32_t>(nou_v_arc);
    ComposaRegistres<56>(b_regs, N + 1,
                         [&](uint8_t *r, uint32_t j)
                         {
                             REGISTRE_ARC a = j < N ? arcs[j] : nou;
                             if (j < N) a.offset_vertexs = blocs_v.Offset(j);
                             PosaRegistreArc(r, a);
                         });
    r3d.offset_z = zc.empty() ? OFFSET_Z_SENSE_VALORS : static_cast<uint32_t>(az.nou_arc);
    if (seccio_3d)
        ComposaRegistres<24>(*az.b_regs3d, N + 1,
                             [&](uint8_t *r, uint32_t j)
                             {
                                 REGISTRE_3D a = j < N ? arcs_3d[j] : r3d;
                                 if (j < N && az.AmbZ(j)) a.offset_z = az.Offset(j);
                                 PosaRegistre3D(r, a);
                             });
    ENVOLUPANT env = cap.envolupant;
    const bool env_canviat = AmpliaEnvolupant(env, nou.envolupant, N == 0);
    b_cap = capcalera;
    PosaCapcaleraVector(b_cap, env, N + 1);

    // The table, found and checked before the first write.
    TAULA_EDICIO t(cami_arc, nullptr, taula);
    if (!t.bd()) return 1;
    if (t.bd()->IdGrafic >= t.bd()->ncamps)
    {
        MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
        return 1;
    }
    if (!t.ObreDades() || t.TancaDades() != 0) return 1;
    if (AfegeixConjuntOrdenat(conjunt, N) != 0) return 1;

    FITXERS_CANVIATS canviats;
    if (!canviats.Afegeix(cami_arc) || !pla.Executa(f, cami_arc) || f.Tanca() != 0)
    {
        TreuConjuntOrdenat(conjunt, N);
        return canviats.Falla();
    }
    // Only the offsets of the records already there change.
    for (uint32_t j = 0; j < N; j++)
        index->arcs[j].offset_vertexs = blocs_v.Offset(j);
    index->arcs[N] = nou;
    if (seccio_3d)
    {
        for (uint32_t j = 0; j < N; j++)
            if (az.AmbZ(j)) index->arcs_3d[j].offset_z = az.Offset(j);
        index->arcs_3d[N] = r3d;
    }
    index->n_arcs = N + 1;

    double long_e = 0;
    if (transformacio)
    {
        TransformaPuntsSistRef(transformacio, &vertexs[0].x, &n, 1);
        long_e = CalculaLongitudEllipsoidal(reinterpret_cast<const PUNT_GEO_MESURES *>(vertexs), n);
    }
    // A metadata extent that cannot be rewritten is reported; the table still gets its records.
    const bool ambit_ok = !env_canviat || ActualitzaAmbitMetadades(env, cami_arc) == 0;
    if (!canviats.Afegeix(t.bd()->NomFitxer) ||
        AfegeixRegistresElement(cami_arc, t.handle(), n_registres, registres, transformacio != nullptr, N + 1,
                                &index->arcs[N], nullptr, long_e, 0, 0, ampliats, 1) != 0)
        return canviats.Falla();
    return ambit_ok ? 0 : 1;
}

int AfegeixNodeCapa(const char *cami_arc, const PUNT_2D *punt, uint8_t tipus, uint32_t arc,
                    INDEX_TOPOLOGIC *index)
{
    if (!index)
    {
        ErrorIntern(__LINE__, MODUL_EDICIO);
        return 1;
    }
    const uint32_t M = index->n_nodes;
    if (!CreixArray(index->nodes, M, index->reserva_nodes)) return 1;
    const std::string nom = NomNod(cami_arc);
    FITXER_EDICIO f(nom.c_str(), "r+b");
    CAPCALERA_VECTOR cap;
    std::vector<uint8_t> capcalera;
    if (!ObreNodes(nom, f, cap, capcalera, index, 7730)) return 1;
    TAULA_EDICIO t(nom.c_str(), nullptr, nullptr);
    if (!TaulaNodesPreparada(t)) return 1;

    // The index's records are read where they are, as in the arc append; the lists are one run when
    // they follow one another in node order.
    RESERVA_NODES &rs = ReservaDelFil<RESERVA_NODES>();
    const REGISTRE_NODE *nodes = index->nodes;
    PLA_FITXER pla;
    pla.Reserva(16);
    auto &b_cap = pla.Substitueix(0, 48, 48);
    auto &b_regs = pla.SubstitueixBuit(48, 8ull * M, 8ull * (M + 1));
    PRESTEC<uint8_t> pr_regs(b_regs, rs.regs);
    ReservaPerCreixer(b_regs, 8ull * (M + 1));
    auto ini_l = [&](uint32_t j) { return static_cast<uint64_t>(nodes[j].offset_arcs); };
    auto mida_l = [&](uint32_t j) { return (4ull * nodes[j].n_arcs + 7) / 8 * 8; };
    BLOCS_CONSERVATS llistes(M, ini_l, mida_l, rs.ordre, rs.off);
    uint64_t nou_llista = 0;
    const uint64_t fi = llistes.Conserva(pla, 48 + 8ull * M);
    pla.Substitueix(fi, 0, 8, &nou_llista) = LlistaBytes({arc});
    if (!CapDinsLimitEdicio(pla.Calcula(), 0)) return 1;
    llistes.Offsets();
    const REGISTRE_NODE nou{1, tipus, 0, static_cast<uint32_t>(nou_llista)};
    ComposaRegistres<8>(b_regs, M + 1,
                        [&](uint8_t *r, uint32_t j)
                        {
                            REGISTRE_NODE x = j < M ? nodes[j] : nou;
                            if (j < M) x.offset_arcs = llistes.Offset(j);
                            PosaRegistreNode(r, x);
                        });
    ENVOLUPANT env = cap.envolupant;
    bool env_canviat = false;
    if (punt)
    {
        ENVOLUPANT e{punt->x, punt->x, punt->y, punt->y};
        env_canviat = AmpliaEnvolupant(env, e, M == 0);
    }
    b_cap = capcalera;
    PosaCapcaleraVector(b_cap, env, M + 1);

    FITXERS_CANVIATS canviats;
    if (!canviats.Afegeix(nom.c_str()) || !pla.Executa(f, nom.c_str()) || f.Tanca() != 0)
        return canviats.Falla();
    for (uint32_t j = 0; j < M; j++)
        index->nodes[j].offset_arcs = llistes.Offset(j);
    index->nodes[M] = nou;
    index->n_nodes = M + 1;
    const bool ambit_ok = !env_canviat || ActualitzaAmbitMetadades(env, nom.c_str()) == 0;
    if (!canviats.Afegeix(t.bd()->NomFitxer) || AfegeixRegistreNodeTaula(t.handle(), M, 1, tipus) != 0)
        return canviats.Falla();
    return ambit_ok ? 0 : 1;
}

int AfegeixArcANode(const char *cami_arc, uint32_t node, uint8_t tipus_nou, uint32_t arc,
                    INDEX_TOPOLOGIC *index)
{
    const std::string nom = NomNod(cami_arc);
    FITXER_EDICIO f(nom.c_str(), "r+b");
    CAPCALERA_VECTOR cap;
    std::vector<uint8_t> capcalera;
    if (!ObreNodes(nom, f, cap, capcalera, index, 7935)) return 1;
    const uint32_t M = cap.n_elements;
    if (node >= M)
    {
        MostraErrorElementForaRang();
        return 1;
    }
    RESERVA_NODES &rs = ReservaDelFil<RESERVA_NODES>();
    std::vector<REGISTRE_NODE> r;
    PRESTEC<REGISTRE_NODE> pr_r(r, rs.r);
    ReservaPerCreixer(r, M + 1ull);
    if (!RegistresNodes(f, nom, M, index, r)) return 1;
    std::vector<uint32_t> llista(r[node].n_arcs);
    if (!LlegeixU32Edicio(f, nom.c_str(), r[node].offset_arcs, llista.data(), llista.size())) return 1;
    TAULA_EDICIO t(nom.c_str(), nullptr, nullptr);
    if (!TaulaNodesPreparada(t)) return 1;

    // An odd list takes the arc in its pad word; an even one grows by 8 bytes.
    const uint64_t antiga = (4ull * llista.size() + 7) / 8 * 8;
    llista.push_back(arc);
    PLA_FITXER pla;
    pla.Reserva(16);
    pla.Conserva(0, 48);
    auto &b_regs = pla.SubstitueixBuit(48, 8ull * M, 8ull * M);
    PRESTEC<uint8_t> pr_regs(b_regs, rs.regs);
    ReservaPerCreixer(b_regs, 8ull * (M + 1));
    std::vector<uint32_t> ordre;
    PRESTEC<uint32_t> pr_ordre(ordre, rs.ordre);
    ReservaPerCreixer(ordre, M + 1ull);
    ordre.resize(M);
    std::iota(ordre.begin(), ordre.end(), 0u);
    auto per_llista = [&](uint32_t a, uint32_t b) { return r[a].offset_arcs < r[b].offset_arcs; };
    if (!std::is_sorted(ordre.begin(), ordre.end(), per_llista))
        std::stable_sort(ordre.begin(), ordre.end(), per_llista);
    std::vector<uint64_t> off;
    PRESTEC<uint64_t> pr_off(off, rs.off);
    ReservaPerCreixer(off, M + 1ull);
    off.resize(M);
    // The lists before and after the growing one are kept as runs (one plan piece a list made the
    // plan hold an entry for every node of the layer).
    const auto on = std::find(ordre.begin(), ordre.end(), node);
    const std::span<const uint32_t> abans(ordre.begin(), on),
        despres(on == ordre.end() ? on : on + 1, ordre.end());
    auto ini_l = [&](uint32_t j) { return static_cast<uint64_t>(r[j].offset_arcs); };
    auto mida_l = [&](uint32_t j) { return (4ull * r[j].n_arcs + 7) / 8 * 8; };
    TRAMS trams_abans, trams_despres;
    trams_abans.Conserva(pla, abans, ini_l, mida_l);
    pla.Substitueix(r[node].offset_arcs, antiga, (4ull * llista.size() + 7) / 8 * 8, &off[node]) =
        LlistaBytes(llista);
    trams_despres.Conserva(pla, despres, ini_l, mida_l);
    if (!CapDinsLimitEdicio(pla.Calcula(), 0)) return 1;
    trams_abans.Offsets(abans, ini_l, mida_l, off);
    trams_despres.Offsets(despres, ini_l, mida_l, off);
    r[node].n_arcs = static_cast<uint16_t>(llista.size());
    r[node].tipus_node = r[node].tipus_node == NODE_FINAL ? tipus_nou : NODE_TIPIC;
    for (uint32_t j = 0; j < M; j++)
        r[j].offset_arcs = static_cast<uint32_t>(off[j]);
    b_regs.resize(8ull * M);
    for (uint32_t j = 0; j < M; j++)
        PosaRegistreNode(&b_regs[8ull * j], r[j]);

    FITXERS_CANVIATS canviats;
    if (!canviats.Afegeix(nom.c_str()) || !pla.Executa(f, nom.c_str()) || f.Tanca() != 0)
        return canviats.Falla();
    if (index) std::copy(r.begin(), r.end(), index->nodes);
    if (!canviats.Afegeix(t.bd()->NomFitxer) ||
        ActualitzaRegistresNodeTaula(t.handle(), node, r[node].n_arcs, r[node].tipus_node) != 0)
        return canviats.Falla();
    return 0;
}
