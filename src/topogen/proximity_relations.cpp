// Index: node creation on the result's arcs; the search from the donors; the search from the
// receptors with the K-nearest lists; Proximitat, the criterion-3 branch of the relations.
#include "topogen/layer_relations_internal.h"

#include "edit/arc_split.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "refsys/ellipsoidal_measures.h"
#include "refsys/refsys_object.h"
#include "refsys/transformations.h"
#include "topogen/relation_order.h"
#include "vector/tolerance_geometry.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"
#include "vector/vector_reader.h"

#include <cstring>

namespace kxrelacions
{
namespace
{
// ---- Criterion 3: proximity.
struct NODES_NOUS
{
    SISTEMA_REFERENCIA *sr = nullptr;
    TRANSFORMACIO_SR *tr = nullptr;
    // The transformation is released before the reference system it was created from.
    ~NODES_NOUS()
    {
        if (tr) AlliberaTransformacioSistRef(tr);
        if (sr) AlliberaSistemaReferencia(sr);
    }
};

// The vertices of `arc` into *v; false after the "corrupt" message naming `nom_arc`.
bool LlegeixVertexsArc(LECTOR_VECTOR *l, const REGISTRE_ARC &arc, std::vector<PUNT_2D> *v,
                       const std::string &nom_arc)
{
    // The vector is sized to this arc, so a caller can reuse one vector for arc after arc without
    // leftover vertices.
    v->resize(arc.n_vertexs);
    if (LlegeixVertexsArcLector(l, arc.offset_vertexs, arc.n_vertexs, v->data())) return true;
    MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom_arc.c_str());
    return false;
}

// Node creation for donor point q, whose search found no receptor or only a made 'V' node (held in
// `e`): at the nearest interior vertex of the result's arcs within the distance, else on the
// nearest segment. 0 (the entry, when it has a receptor, added), or the failure code.
int CreaNode(TRANSFERENCIA_ATRIBUTS *t, LLISTA *ll, RELACIO_ELEMENTS e, const PUNT_2D &q, COSTAT_PUNTS *rec,
             std::vector<uint32_t> *origen)
{
    // The arcs are opened and read anew for each donor, because a node made for an earlier donor
    // has already split one of them.
    std::string nom_arc = std::string(t->NomResultat ? t->NomResultat : "") + ".arc";
    FITXER fx;
    CAPCALERA_VECTOR cap;
    fx.f = ObreFitxer(nom_arc.c_str(), "rb");
    if (!fx.f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_arc.c_str());
        return 1;
    }
    if (LlegeixCapcaleraVectorV11(fx.f, "arc", &cap, nom_arc.c_str())) return 9;
    REGISTRE_ARC *arcs = LlegeixRegistresArcs(fx.f, cap.n_elements, nom_arc.c_str(), true);
    if (!arcs && cap.n_elements) return 9;
    LECTOR_VECTOR l{};
    ObreLectorVector(&l, fx.f);
    std::vector<PUNT_2D> v;
    uint32_t arc_v = VEI_BUIT, idx_v = 0;
    PUNT_2D punt_v{};
    int r = 0;
    for (uint32_t a = 0; a < cap.n_elements && !r; a++)
    {
        if (!LlegeixVertexsArc(&l, arcs[a], &v, nom_arc))
        {
            r = 9;
            break;
        }
        // The first and last vertices are left out: they are the arc's ends, where there is
        // nothing to split.
        for (uint32_t k = 1; k + 1 < arcs[a].n_vertexs; k++)
        {
            // Starts from the distance in `e`, so a vertex wins only if it improves on the made
            // node the donor already has, or on any vertex seen so far.
            double d = e.distancia;
            if (ActualitzaDistanciaMinima(&q, &v[k], &d) && d <= t->DistanciaMaxima)
            {
                e.distancia = d;
                arc_v = a;
                idx_v = k;
                punt_v = v[k];
                e.origen = 'E';
            }
        }
    }
    uint32_t arc_t = VEI_BUIT, idx_t = 0;
    PUNT_2D peu_t{};
    // A segment is cut only as a last resort: when no interior vertex qualified and the donor has
    // no made node within the distance either.
    if (!r && arc_v == VEI_BUIT && e.receptor == VEI_BUIT)
    {
        // The pass over the segments compares the feet only with one another; the maximum distance
        // enters through this tolerance, set before EsPuntSobreSegment is called.
        FixaTolerancies(t->DistanciaMaxima, 1e-05);
        for (uint32_t a = 0; a < cap.n_elements && !r; a++)
        {
            if (!LlegeixVertexsArc(&l, arcs[a], &v, nom_arc))
            {
                r = 9;
                break;
            }
            for (uint32_t k = 0; k + 1 < arcs[a].n_vertexs; k++)
            {
                PUNT_2D peu;
                double d = e.distancia;
                if (EsPuntSobreSegment(&q.x, &v[k].x, &v[k + 1].x, &peu.x) &&
                    ActualitzaDistanciaMinima(&q, &peu, &d))
                {
                    e.distancia = d;
                    arc_t = a;
                    idx_t = k;
                    peu_t = peu;
                }
            }
        }
    }
    // Reader, records and file are released before the split, which works on the same arc file by
    // its name.
    TancaLectorVector(&l);
    free(arcs);
    fclose(fx.f);
    fx.f = nullptr;
    if (r) return r;
    // Nothing better was found: a donor that came with a made node is related to it, and one
    // without a receptor gets no relation, which is not a failure.
    if (arc_v == VEI_BUIT && arc_t == VEI_BUIT) return e.receptor != VEI_BUIT && !ll->Afegeix(e) ? 9 : 0;
    const bool vertex = arc_v != VEI_BUIT;
    // At an existing vertex the arc is split by its index alone; on a segment the foot is passed
    // too, as the point where the new node goes.
    if (ParteixArcEnVertexDesfer(nullptr, nom_arc.c_str(), vertex ? arc_v : arc_t, vertex ? idx_v : idx_t,
                                 vertex ? nullptr : &peu_t, nullptr, nullptr, 0, nullptr, 0xFFFFFFFFu,
                                 nullptr, nullptr, nullptr))
    {
        MostraErrorMissatge(msg_general::Inconsistencia_arc_nod);
        return vertex ? 9 : 1;
    }
    try
    {
        // Points, validity and origin are parallel arrays and must grow together, since
        // CercaDesDeDonants reads all three by the same index.
        rec->p.push_back(vertex ? punt_v : peu_t);
        rec->valid.push_back(1);
        origen->push_back(vertex ? 'V' : 'T');
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return 9;
    }
    // The new node is the last point: with 10 receptors loaded, the first node made gets index 10
    // and NReceptors becomes 11.
    e.receptor = static_cast<uint32_t>(rec->p.size() - 1);
    e.origen = vertex ? 'V' : 'T';
    t->NReceptors = e.receptor + 1;
    return ll->Afegeix(e) ? 0 : 9;
}

// Relates each valid donor to its nearest receptor within the maximum distance, or hands it to
// CreaNode when nodes may be made. `rec` and `origen` grow during the loop, so the result depends
// on the order of the donors. Returns 0, 9, or CreaNode's code.
int CercaDesDeDonants(TRANSFERENCIA_ATRIBUTS *t, LLISTA *ll, const COSTAT_PUNTS &don, COSTAT_PUNTS *rec,
                      std::vector<uint32_t> *origen)
{
    const uint32_t n_inicial = t->NReceptorsInicial;
    REIXA reixa;
    std::vector<uint32_t> candidats;
    try
    {
        // The grid holds only the receptors loaded at the start; nodes made later are not in it
        // and are added to the candidates one by one.
        reixa.Construeix(*rec, n_inicial, t->DistanciaMaxima);
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return 9;
    }
    for (uint32_t i = 0; i < don.p.size(); i++)
    {
        if (!don.valid[i]) continue;
        RELACIO_ELEMENTS e{i, VEI_BUIT, SENSE_DISTANCIA, 'E'};
        // The existing receptors near the donor, then the nodes made for earlier donors.
        reixa.Candidats(don.p[i], &candidats);
        for (uint32_t j = n_inicial; j < rec->p.size(); j++)
            candidats.push_back(j);
        for (uint32_t j : candidats)
        {
            if (!rec->valid[j]) continue;
            if (t->CreacioNodes && j >= n_inicial)
            {
                // A node made on a segment serves only the donor it was made for; one made at a
                // vertex ('V') can be shared by later donors.
                if ((*origen)[j] == 'T') continue;
                // A loaded receptor closer than the limit is preferred to a made node, even a
                // nearer one. This relies on the grid's candidates coming before the made nodes in
                // the list.
                if (e.receptor != VEI_BUIT && e.origen == 'E' && e.distancia < t->DistanciaMaxima) continue;
            }
            double d = e.distancia;
            if (ActualitzaDistanciaMinima(&don.p[i], &rec->p[j], &d))
            {
                // The distance is lowered even beyond the limit, but the receptor is set only
                // within it: with a limit of 5 and a receptor at 7, `e` ends with distance 7 and
                // no receptor.
                e.distancia = d;
                if (d <= t->DistanciaMaxima)
                {
                    e.receptor = j;
                    e.origen = (*origen)[j];
                }
            }
        }
        if (e.receptor != VEI_BUIT && e.origen == 'E')
        {
            if (!ll->Afegeix(e)) return 9;
        }
        else if (t->CreacioNodes)
        {
            // Drops the distance of a receptor that was out of reach, so that CreaNode starts
            // unbounded; with a made node the distance is kept as the one to beat.
            if (e.receptor == VEI_BUIT) e.distancia = SENSE_DISTANCIA;
            if (int r = CreaNode(t, ll, e, don.p[i], rec, origen)) return r;
        }
    }
    return 0;
}

// With K at 0, adds to `ll` one relation per valid receptor, to its nearest donor within the
// limit; a donor may serve several receptors. With K above 0, `ll` is left alone and the result is
// one list of K neighbours per receptor in `t`.
int CercaDesDeReceptors(TRANSFERENCIA_ATRIBUTS *t, LLISTA *ll, const COSTAT_PUNTS &don,
                        const COSTAT_PUNTS &rec, const std::vector<uint32_t> &origen)
{
    const uint32_t K = t->NVeinsPropers, n_rec = static_cast<uint32_t>(rec.p.size());
    if (K > t->NDonants)
    {
        MostraErrorMissatge(msg_general::Punts_mitjana_superen_donant);
        return 9;
    }
    if (K)
    {
        // Zeroed, so that after a failure halfway the lists not yet allocated are null, and
        // NLlistesVeins tells how many pointers there are.
        t->VeinsPropers = static_cast<VEI_PROPER **>(calloc(n_rec ? n_rec : 1, sizeof(VEI_PROPER *)));
        if (!t->VeinsPropers)
        {
            MostraSenseMemoria();
            return 9;
        }
        t->NLlistesVeins = n_rec;
    }
    const double tol = 25 * 1.1920929e-07;
    REIXA reixa;
    std::vector<uint32_t> candidats;
    try
    {
        reixa.Construeix(don, static_cast<uint32_t>(don.p.size()), t->DistanciaMaxima);
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return 9;
    }
    for (uint32_t j = 0; j < n_rec; j++)
    {
        if (rec.valid[j]) reixa.Candidats(rec.p[j], &candidats);
        if (!K)
        {
            if (!rec.valid[j]) continue;
            RELACIO_ELEMENTS e{VEI_BUIT, j, SENSE_DISTANCIA, origen[j]};
            for (uint32_t i : candidats)
            {
                double d = e.distancia;
                if (ActualitzaDistanciaMinima(&don.p[i], &rec.p[j], &d))
                {
                    e.distancia = d;
                    if (d <= t->DistanciaMaxima) e.donant = i;
                }
            }
            if (e.donant != VEI_BUIT && !ll->Afegeix(e)) return 9;
            continue;
        }
        VEI_PROPER *llista = static_cast<VEI_PROPER *>(malloc(sizeof(VEI_PROPER) * K));
        if (!llista)
        {
            MostraSenseMemoria();
            return 9;
        }
        t->VeinsPropers[j] = llista;
        // Filled with empty entries before the validity test, so that an invalid receptor also has
        // a readable list.
        for (uint32_t k = 0; k < K; k++)
            llista[k] = VEI_PROPER{VEI_BUIT, SENSE_DISTANCIA};
        if (!rec.valid[j]) continue;
        uint32_t n = 0;
        for (uint32_t i : candidats)
        {
            if (n < K)
            {
                double d = t->DistanciaMaxima;
                ActualitzaDistanciaMinima(&don.p[i], &rec.p[j], &d);
                // ActualitzaDistanciaMinima's answer is not used here: a `d` still equal to the
                // limit means the donor was not nearer. The margin is relative, about 3e-6: with a
                // limit of 100 it is about 0.0003, so 99.9998 is refused and 99.999 accepted.
                double m = std::max(fabs(t->DistanciaMaxima), fabs(d)) * tol;
                if (fabs(d - t->DistanciaMaxima) > m && d <= t->DistanciaMaxima)
                {
                    llista[n++] = VEI_PROPER{i, d};
                    // Order matters only once the list is full, when its last entry must be the
                    // farthest.
                    if (n == K) qsort(llista, K, sizeof(VEI_PROPER), ComparaVeiPerDistancia);
                }
            }
            else
            {
                // The farthest neighbour gives way to a strictly nearer donor: with K = 3 and
                // distances 2, 5 and 9, a donor at 4 replaces 9 and sorting leaves 2, 4 and 5.
                double ultima = llista[K - 1].distancia, d = ultima;
                if (ActualitzaDistanciaMinima(&don.p[i], &rec.p[j], &d) && d < ultima)
                {
                    llista[K - 1] = VEI_PROPER{i, d};
                    qsort(llista, K, sizeof(VEI_PROPER), ComparaVeiPerDistancia);
                }
            }
        }
        // Unfilled entries (VEI_BUIT) sort last.
        if (n) qsort(llista, K, sizeof(VEI_PROPER), ComparaVeiPerDonant);
    }
    t->NReceptors = n_rec;
    return 0;
}

} // namespace

// Loads both sets of points, sets the counts in `t` and runs the search from the side that `t`
// asks for. Returns 0 or the failure code of the step that stopped it.
int Proximitat(TRANSFERENCIA_ATRIBUTS *t, LLISTA *ll, const char *id_sist_ref)
{
    COSTAT_PUNTS don, rec;
    if (int r = CarregaPunts(&don, t->NomDonant, t->ExtensioDonant)) return r;
    if (int r = CarregaPunts(&rec, t->NomReceptor, t->ExtensioReceptor)) return r;
    std::vector<uint32_t> origen;
    try
    {
        // Loaded receptors are 'E'; CreaNode appends 'V' or 'T' for the nodes it makes.
        origen.assign(rec.p.size(), 'E');
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return 9;
    }
    t->NDonants = static_cast<uint32_t>(don.p.size());
    // NReceptorsInicial stays fixed as the border between loaded receptors and made nodes, while
    // NReceptors follows each node made.
    t->NReceptors = t->NReceptorsInicial = static_cast<uint32_t>(rec.p.size());
    // This direction makes no nodes, so it leaves before any reference system is created.
    if (t->CercaDesDeReceptors) return CercaDesDeReceptors(t, ll, don, rec, origen);
    // Node creation measures on the donor's system: without it the search goes on.
    NODES_NOUS nn;
    if (t->CreacioNodes)
    {
        // Nodes take their reference system from the arc file of the same base name, other
        // receptors from the ".pnt".
        std::string fitxer = std::string(t->NomReceptor ? t->NomReceptor : "") +
                             (EsExt(t->ExtensioReceptor, "nod") ? ".arc" : ".pnt");
        nn.sr = CreaSistemaReferencia(id_sist_ref, nullptr, fitxer.c_str(), CREA_SR_INFORMA);
        nn.tr = nn.sr ? CreaTransformacioSistRef(nn.sr, nullptr, 5) : nullptr;
        if (!nn.sr || !nn.tr)
            MostraErrorMissatge(msg_general::Parametres_sist_ref_s_no_descrits, id_sist_ref);
        else
            FixaEllipsoideMesures(nn.sr);
    }
    return CercaDesDeDonants(t, ll, don, &rec, &origen);
}
} // namespace kxrelacions
