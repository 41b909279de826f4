/*
 * Loads the records of an arc file, its node file and optionally a polygon file into one index,
 * and looks up the node lying at a point. A load runs arcs, nodes, polygons in that order, since
 * the node lists are checked against the arc count and the polygon records are located with it.
 * One helper opens a file and reads its header; another fills the array, checks it and closes the
 * file. Both searches test nodes in number order through the same function, so they agree on the
 * first match.
 */
#include "vector/topology_index.h"

#include "general/block_release.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"
#include "vector/node_geometry.h"
#include "vector/record_blocks.h"
#include "vector/vector_bytes.h"
#include "vector/vector_header.h"
#include "win32/codepages.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

using kxvec::TreuU32;

namespace
{
const char MODUL[] = "LibTop";
// A node is found at a point when both coordinates lie this close (absolute, inclusive).
constexpr double TOLERANCIA_CERCA_NODE = 1e-5;
// Arc numbers read from a node list at once.
constexpr uint32_t ARCS_PER_LECTURA = 256;

int Compara(double a, double b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

int Compara(uint32_t a, uint32_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool TeExtensio(const char *nom, const char *extensio)
{
    char ext[8] = "";
    DonaExtensio(ext, sizeof ext, nom);
    return KxIgualsSenseCas1252(ext, extensio);
}

// Opens a file of the index "rb" and reads its header with the version check; null after the
// message.
FILE *ObreFitxerIndex(const char *nom, const char *tipus, CAPCALERA_VECTOR *capcalera)
{
    FILE *f = ObreFitxer(nom, "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom);
        return nullptr;
    }
    // A refused header closes the file at once, because the caller gets only null and has nothing
    // left to close.
    if (LlegeixCapcaleraVectorV11(f, tipus, capcalera) != 0)
    {
        fclose(f);
        return nullptr;
    }
    return f;
}

// Every arc number of every node list must name an arc of the arc file: those who walk the index
// take them as positions in the arc records. 0 ok, 1 after message 486 or 20.
int ComprovaLlistesNodes(LECTOR_VECTOR *l, const char *nom, const REGISTRE_NODE *nodes, uint32_t n_nodes,
                         uint32_t n_arcs)
{
    uint8_t b[4 * ARCS_PER_LECTURA];
    for (uint32_t i = 0; i < n_nodes; i++)
    {
        // A list of 600 arcs is read as 256, 256 and 88 numbers; `fet` counts those already
        // checked. A node without arcs reads nothing.
        for (uint32_t fet = 0; fet < nodes[i].n_arcs;)
        {
            uint32_t m = nodes[i].n_arcs - fet < ARCS_PER_LECTURA ? nodes[i].n_arcs - fet : ARCS_PER_LECTURA;
            if (!LlegeixLectorVector(l, nodes[i].offset_arcs + 4 * static_cast<uint64_t>(fet), b, 4 * m))
            {
                MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom);
                return 1;
            }
            for (uint32_t k = 0; k < m; k++)
                if (TreuU32(b + 4 * k) >= n_arcs)
                {
                    ErrorIntern(__LINE__, MODUL);
                    return 1;
                }
            fet += m;
        }
    }
    return 0;
}

// The block of an earlier load for n records: taken when it holds between half and all of what they
// need (its size in *bytes), freed otherwise; null either way in the earlier index afterwards.
template <typename R> void *PrenBloc(R **bloc, uint32_t capacitat, uint32_t n, size_t *bytes)
{
    *bytes = 0;
    if (!bloc || !*bloc) return nullptr;
    // The block leaves the earlier index before its fate is decided, so releasing that index later
    // cannot free it a second time.
    void *b = *bloc;
    *bloc = nullptr;
    // With room for 100 records, 50 to 100 are taken; 49 would leave too much of it idle and 101
    // would not fit, so both free it.
    if (n == 0 || n > capacitat || n < capacitat / 2)
    {
        free(b);
        return nullptr;
    }
    *bytes = static_cast<size_t>(capacitat) * sizeof(R);
    return b;
}

// The records of one open file of the index, read (`llegeix`) into the block of `blocs` when it
// fits, then checked or completed by `despres` (false: failed, after its message). The file is
// closed. 0, or 1 after the message.
template <class R, class LLEGEIX, class DESPRES>
int CarregaFitxerIndex(FILE *f, uint32_t n, INDEX_TOPOLOGIC *index, INDEX_TOPOLOGIC *blocs,
                       R *INDEX_TOPOLOGIC::*registres, uint32_t INDEX_TOPOLOGIC::*n_registres,
                       LLEGEIX llegeix, DESPRES despres)
{
    bool be = true;
    // With no records nothing is read: the index keeps its null array and 0 count, and an earlier
    // block stays in `blocs` for its owner to free.
    if (n > 0)
    {
        // The reader is local to this inner block so that it is destroyed before fclose closes the
        // file under it.
        LECTOR_VECTOR_LOCAL l(f);
        size_t bytes = 0;
        void *bloc = blocs ? PrenBloc(&(blocs->*registres), blocs->*n_registres, n, &bytes) : nullptr;
        // The block passes to `llegeix`, which either returns it filled or frees it; it must not
        // be touched after this call.
        index->*registres = llegeix(&l.l, bloc, bytes);
        be = index->*registres != nullptr;
        if (be)
        {
            // The count goes in before `despres`, which reads it from the index; if that step
            // fails, the array and its count stay together for AlliberaIndexTopologic.
            index->*n_registres = n;
            be = despres(&l.l);
        }
    }
    fclose(f);
    return be ? 0 : 1;
}

bool IgualsRelatiu(double a, double b)
{
    // The factor is about 5.55e-15, so heights near 1000 may differ by some 5.55e-12. The test
    // includes the bound, which makes two zeros equal.
    return fabs(a - b) <= fmax(fabs(a), fabs(b)) * 25 * DBL_EPSILON;
}
} // namespace

void OmpleExtremArc(EXTREM_ARC *extrem, double x, double y, uint8_t quin_extrem, uint32_t num_arc,
                    uint32_t num_node)
{
    extrem->x = x;
    extrem->y = y;
    extrem->extrem = quin_extrem;
    // 0xFFFFFFFF leaves the field as it was, so a number stored earlier survives and one never
    // stored stays unset.
    if (num_arc != 0xFFFFFFFFu) extrem->num_arc = num_arc;
    if (num_node != 0xFFFFFFFFu) extrem->num_node = num_node;
}

int ComparaExtremsPerPunt(const void *a, const void *b)
{
    const EXTREM_ARC *p = static_cast<const EXTREM_ARC *>(a);
    const EXTREM_ARC *q = static_cast<const EXTREM_ARC *>(b);
    int c = Compara(p->x, q->x);
    // x decides unless equal: (1, 7) sorts before (2, 0) and after (1, 5). Ends at exactly the
    // same point become neighbours.
    return c ? c : Compara(p->y, q->y);
}

int ComparaExtremsPerArc(const void *a, const void *b)
{
    return Compara(static_cast<const EXTREM_ARC *>(a)->num_arc, static_cast<const EXTREM_ARC *>(b)->num_arc);
}

int ComparaExtremsPerExtrem(const void *a, const void *b)
{
    uint8_t p = static_cast<const EXTREM_ARC *>(a)->extrem;
    uint8_t q = static_cast<const EXTREM_ARC *>(b)->extrem;
    return p < q ? -1 : (p > q ? 1 : 0);
}

int CarregaIndexTopologic(const char *nom_pol, const char *nom_arc, INDEX_TOPOLOGIC *index)
{
    return CarregaIndexTopologicEnBlocs(nom_pol, nom_arc, index, nullptr);
}

int CarregaIndexTopologicEnBlocs(const char *nom_pol, const char *nom_arc, INDEX_TOPOLOGIC *index,
                                 INDEX_TOPOLOGIC *blocs)
{
    // Clears without freeing: an index that still holds arrays must be released first, and `index`
    // and `blocs` must be different objects or the earlier blocks would be lost.
    memset(index, 0, sizeof *index);
    if (blocs)
    {
        // Height descriptors are rare: they are not kept.
        free(blocs->arcs_3d);
        blocs->arcs_3d = nullptr;
    }
    if (!nom_arc || !TeExtensio(nom_arc, "arc"))
    {
        MostraErrorMissatge(msg_general::Extensio_fitxer_incorrecta_s, nom_arc);
        return 1;
    }
    CAPCALERA_VECTOR capcalera;
    FILE *f = ObreFitxerIndex(nom_arc, ".arc", &capcalera);
    if (!f) return 1;
    const bool te_3d = (capcalera.indicadors & INDICADOR_SECCIO_3D) != 0;
    if (CarregaFitxerIndex(
            f, capcalera.n_elements, index, blocs, &INDEX_TOPOLOGIC::arcs, &INDEX_TOPOLOGIC::n_arcs,
            [&](LECTOR_VECTOR *l, void *bloc, size_t bytes)
            { return LlegeixRegistresArcsEnBloc(l, capcalera.n_elements, nom_arc, true, bloc, bytes); },
            [&](LECTOR_VECTOR *)
            {
                if (!te_3d) return true;
                // Needs the arcs already in the index, and runs only when there is at least one; a
                // layer without arcs keeps arcs_3d null even when its header announces heights.
                index->arcs_3d = LlegeixRegistres3DArcs(f, index->arcs, index->n_arcs, nullptr, nullptr);
                return index->arcs_3d != nullptr;
            }) != 0)
        return 1;

    char nom_nod[MIDA_CAMI];
    CopiaCamiSenseExtensio(nom_nod, sizeof nom_nod - 4, nom_arc);
    strcat(nom_nod, ".nod");
    f = ObreFitxerIndex(nom_nod, ".nod", &capcalera);
    if (!f) return 1;
    if (CarregaFitxerIndex(
            f, capcalera.n_elements, index, blocs, &INDEX_TOPOLOGIC::nodes, &INDEX_TOPOLOGIC::n_nodes,
            [&](LECTOR_VECTOR *l, void *bloc, size_t bytes)
            { return LlegeixRegistresNodesEnBloc(l, capcalera.n_elements, nom_nod, true, bloc, bytes); },
            [&](LECTOR_VECTOR *l) {
                return ComprovaLlistesNodes(l, nom_nod, index->nodes, index->n_nodes, index->n_arcs) == 0;
            }) != 0)
        return 1;

    if (!nom_pol) return 0;
    if (!TeExtensio(nom_pol, "pol"))
    {
        MostraErrorMissatge(msg_general::Extensio_fitxer_incorrecta_s, nom_pol);
        return 1;
    }
    f = ObreFitxerIndex(nom_pol, ".pol", &capcalera);
    if (!f) return 1;
    return CarregaFitxerIndex(
        f, capcalera.n_elements, index, blocs, &INDEX_TOPOLOGIC::poligons, &INDEX_TOPOLOGIC::n_poligons,
        [&](LECTOR_VECTOR *l, void *bloc, size_t bytes)
        {
            return LlegeixRegistresPoligonsEnBloc(l, capcalera.n_elements, index->n_arcs, nom_pol, true, bloc,
                                                  bytes);
        },
        [](LECTOR_VECTOR *) { return true; });
}

void AlliberaIndexTopologic(INDEX_TOPOLOGIC *index)
{
    AlliberaIAnulla(free, index->nodes, index->arcs, index->arcs_3d, index->poligons);
    index->n_nodes = 0;
    index->n_arcs = 0;
    index->n_poligons = 0;
    index->reserva_nodes = index->reserva_arcs = index->reserva_arcs_3d = {};
}

namespace
{
// The search of CercaNodeProper over node `i` alone: 0 found, 1 not there, 2 unreadable.
int ProvaNodeProper(uint32_t i, const PUNT_2D *punt, const double *z, FILE *f_nod, FILE *f_arc,
                    const INDEX_TOPOLOGIC *index, uint8_t mode)
{
    PUNT_2D p;
    double z_node;
    if (LlegeixCoordenadesNode(&p, z ? &z_node : nullptr, i, index->nodes, index->n_nodes, f_nod, index->arcs,
                               index->arcs_3d, index->n_arcs, f_arc, mode))
        return 2;
    if (fabs(p.x - punt->x) > TOLERANCIA_CERCA_NODE || fabs(p.y - punt->y) > TOLERANCIA_CERCA_NODE) return 1;
    if (z && !IgualsRelatiu(z_node, *z)) return 1;
    return 0;
}
} // namespace

int CercaNodeProper(uint32_t *node, const PUNT_2D *punt, const double *z, FILE *f_nod, FILE *f_arc,
                    const INDEX_TOPOLOGIC *index, uint8_t mode)
{
    for (uint32_t i = 0; i < index->n_nodes; i++)
    {
        int r = ProvaNodeProper(i, punt, z, f_nod, f_arc, index, mode);
        if (r == 1) continue;
        if (r == 0) *node = i;
        // An unreadable node ends the search with 2, even if a later node would match; *node is
        // written only on success.
        return r;
    }
    return 1;
}

int CercaNodeProperEnvolupants(uint32_t *node, const PUNT_2D *punt, const double *z, FILE *f_nod, FILE *f_arc,
                               const INDEX_TOPOLOGIC *index, uint8_t mode)
{
    std::vector<uint32_t> candidats;
    try
    {
        for (uint32_t a = 0; a < index->n_arcs; a++)
        {
            const ENVOLUPANT &e = index->arcs[a].envolupant;
            // The envelope is widened by the tolerance because a node may match from just outside
            // it: with MinX 100, a point at x 99.999995 still counts.
            if (punt->x < e.MinX - TOLERANCIA_CERCA_NODE || punt->x > e.MaxX + TOLERANCIA_CERCA_NODE ||
                punt->y < e.MinY - TOLERANCIA_CERCA_NODE || punt->y > e.MaxY + TOLERANCIA_CERCA_NODE)
                continue;
            candidats.push_back(index->arcs[a].node_ini);
            candidats.push_back(index->arcs[a].node_fi);
        }
        // No envelope leads to a node without arcs, so these are all added as candidates.
        for (uint32_t i = 0; i < index->n_nodes; i++)
            if (index->nodes[i].n_arcs == 0) candidats.push_back(i);
    }
    catch (const std::bad_alloc &)
    {
        return CercaNodeProper(node, punt, z, f_nod, f_arc, index, mode);
    }
    // An arc adds both its nodes, and nodes shared by several arcs repeat. Sorting restores number
    // order, so the first match is the lowest number, and dropping repeats reads each node once.
    std::sort(candidats.begin(), candidats.end());
    candidats.erase(std::unique(candidats.begin(), candidats.end()), candidats.end());
    for (uint32_t i : candidats)
    {
        // Node numbers taken from arcs may exceed the count. In sorted order the first one past
        // the end means the rest are past it too.
        if (i >= index->n_nodes) break;
        int r = ProvaNodeProper(i, punt, z, f_nod, f_arc, index, mode);
        if (r == 1) continue;
        if (r == 0) *node = i;
        return r;
    }
    return 1;
}
