// Index: loading the point side, the arc side and the polygon side (polygon files and shapefiles);
// points in polygons; arcs and polygons; neighbouring polygons; completion; the checks and the
// dispatch of CalculaRelacionsCapes. The proximity searches are in proximity_relations.cpp.
#include "topogen/layer_relations.h"
#include "topogen/layer_relations_internal.h"

#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/messages.h"
#include "general/strings.h"
#include "general/units.h"
#include "messages/general.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/polygon_arc_source.h"
#include "rel/spatial_reference_sections.h"
#include "shp/shapefile_layers.h"
#include "topogen/relation_order.h"
#include "vector/multilevel_envelopes.h"
#include "vector/node_geometry.h"
#include "vector/plane_geometry.h"
#include "vector/polygon_rings.h"
#include "vector/tolerance_geometry.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"
#include "vector/vector_reader.h"
#include "win32/codepages.h"

#include "vector/shapefile_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
namespace kxrelacions
{
// Returns 1 after a message when the file does not open and 9 when its header is not accepted;
// callers pass either code straight up. On 9 the open handle stays in fx, so fx must outlive
// whatever the caller still does with the file.
int ObreCapa(FITXER *fx, const std::string &nom, const char *tipus, CAPCALERA_VECTOR *cap)
{
    fx->f = ObreFitxer(nom.c_str(), "rb");
    if (!fx->f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom.c_str());
        return 1;
    }
    return LlegeixCapcaleraVectorV11(fx->f, tipus, cap, nom.c_str()) ? 9 : 0;
}

// A point file gives its coordinates directly; with any other extension the base name is taken as
// a node layer and the positions are worked out from its nodes and arcs. The index in c->p is the
// element number in the file, which the relations then use, so no element may be dropped from the
// array: one without a position is only marked in c->valid.
int CarregaPunts(COSTAT_PUNTS *c, const char *nom, const char *ext)
{
    std::string base(nom ? nom : "");
    if (EsExt(ext, "pnt"))
    {
        FITXER fx;
        CAPCALERA_VECTOR cap;
        std::string cami = base + ".pnt";
        if (int r = ObreCapa(&fx, cami, "pnt", &cap)) return r;
        try
        {
            c->p.resize(cap.n_elements);
            c->valid.assign(cap.n_elements, 1);
        }
        catch (const std::bad_alloc &)
        {
            MostraSenseMemoria();
            return 9;
        }
        // Room for 1024 points of 16 bytes, two little-endian doubles each. A file of 2500 points
        // is read in blocks of 1024, 1024 and 452; a short read is reported as corruption.
        std::vector<uint8_t> b(16 * 1024);
        for (uint32_t i = 0; i < cap.n_elements;)
        {
            uint32_t m = std::min<uint32_t>(1024, cap.n_elements - i);
            if (fread(b.data(), 16, m, fx.f) != m)
            {
                MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, cami.c_str());
                return 9;
            }
            for (uint32_t k = 0; k < m; k++)
                c->p[i + k] = PUNT_2D{kxle::TreuF64(&b[16 * k]), kxle::TreuF64(&b[16 * k + 8])};
            i += m;
        }
        return 0;
    }
    // A node's coordinates are read through its arcs, so both files of the layer must open even
    // though only the nodes become points.
    FITXER fn, fa;
    CAPCALERA_VECTOR cn, ca;
    if (int r = ObreCapa(&fn, base + ".nod", "nod", &cn)) return r;
    if (int r = ObreCapa(&fa, base + ".arc", "arc", &ca)) return r;
    REGISTRE_NODE *nodes = LlegeixRegistresNodes(fn.f, cn.n_elements, (base + ".nod").c_str(), true);
    REGISTRE_ARC *arcs =
        nodes ? LlegeixRegistresArcs(fa.f, ca.n_elements, (base + ".arc").c_str(), true) : nullptr;
    int r = 0;
    // A null arc table is accepted when the header counts no arcs. The arcs are not read at all if
    // the nodes failed, which is why the node table is tested first.
    if (!nodes || (!arcs && ca.n_elements))
        r = 1;
    else
        try
        {
            c->p.assign(cn.n_elements, PUNT_2D{0, 0});
            c->valid.assign(cn.n_elements, 0);
            for (uint32_t i = 0; i < cn.n_elements && !r; i++)
            {
                // A node without arcs has nowhere to take a position from: it keeps (0, 0) with
                // valid at 0, so that false origin does not stretch the envelope computed in
                // PuntsEnPoligons.
                if (nodes[i].n_arcs == 0) continue;
                if (LlegeixCoordenadesNode(&c->p[i], nullptr, i, nodes, cn.n_elements, fn.f, arcs, nullptr,
                                           ca.n_elements, fa.f, 0))
                    r = 9;
                else
                    c->valid[i] = 1;
            }
        }
        catch (const std::bad_alloc &)
        {
            MostraSenseMemoria();
            r = 9;
        }
    // Failures after the tables are read set r instead of returning, so that both tables are freed
    // here on every outcome; free accepts the null ones.
    free(nodes);
    free(arcs);
    return r;
}
} // namespace kxrelacions

using namespace kxrelacions;

namespace
{
const char MODUL[] = "topogen/layer_relations.cpp";
// Margin for arcs against polygons, used both to widen the envelope test and as the tolerance of
// the vertex classification. Points in polygons are classified with tolerance 0 instead.
const double MARGE_ARC = 1e-05;

void Ordena(TRANSFERENCIA_ATRIBUTS *t, int (*compara)(const void *, const void *))
{
    // An empty or single-element list is already sorted, and the test also keeps a null Relacions
    // away from qsort.
    if (t->NRelacions > 1) qsort(t->Relacions, t->NRelacions, sizeof(RELACIO_ELEMENTS), compara);
}

// ---- The arc side: the records, and the vertices read from the file when needed.
struct COSTAT_ARCS
{
    FITXER fx;
    LECTOR_VECTOR l{};
    std::string nom;
    REGISTRE_ARC *arcs = nullptr;
    uint32_t n = 0;
    // The body of a destructor runs before the members are destroyed, so the reader is closed
    // while fx still holds the file it reads from.
    ~COSTAT_ARCS()
    {
        TancaLectorVector(&l);
        free(arcs);
    }
};

// The reader is attached last, once the records are in memory. An empty layer succeeds with a null
// table, so arcs may be indexed only below n.
int CarregaArcs(COSTAT_ARCS *c, const std::string &base)
{
    CAPCALERA_VECTOR cap;
    c->nom = base + ".arc";
    if (int r = ObreCapa(&c->fx, c->nom, "arc", &cap)) return r;
    c->n = cap.n_elements;
    c->arcs = LlegeixRegistresArcs(c->fx.f, c->n, c->nom.c_str(), true);
    if (!c->arcs && c->n) return 1;
    ObreLectorVector(&c->l, c->fx.f);
    return 0;
}

// ---- The polygon side: a polygon file with its arc file, or a polygon shapefile.
struct COSTAT_POLIGONS
{
    // Chooses which representation is live: v, nva and na for a polygon file, vs and nvs for a
    // shapefile. Code outside the loader should go through Vertexs, Mides and Anells, which hide
    // the difference.
    bool shp = false;
    std::string nom;
    SHPHandle h = nullptr;
    int tipus_shp = 0;
    FITXER fpol, farc;
    REGISTRE_ARC *arcs = nullptr;
    uint32_t n_arcs = 0;
    REGISTRE_POLIGON *poligons = nullptr;
    uint32_t n = 0; // polygons, the universal one included
    // Rings of the current polygon.
    PUNT_2D *v = nullptr;
    uint32_t *nva = nullptr;
    uint32_t na = 0, capv = 0, capa = 0;
    std::vector<PUNT_2D> vs;
    std::vector<uint32_t> nvs;
    // Describes the polygon last loaded with success. After CarregaAnells returns -1 it must not
    // be used, since the envelopes were not rebuilt for that shape.
    ENVOLUPANTS_MULTINIVELL env{};

    ~COSTAT_POLIGONS()
    {
        // CarregaAnells may have closed the shapefile already; it sets h to null when it does, so
        // the handle is not closed twice.
        if (h) SHPClose(h);
        free(arcs);
        free(poligons);
        AlliberaVertexsElement(&v, &nva, &na, nullptr, nullptr, nullptr, &capv, &capa);
        AlliberaEnvolupantsMultinivell(&env);
    }
    // Presents the points as consecutive x, y doubles. It takes the address of the first vertex,
    // so it may be called only after CarregaAnells has returned 0.
    const double *Vertexs() const { return shp ? &vs[0].x : &v[0].x; }
    const uint32_t *Mides() const { return shp ? nvs.data() : nva; }
    uint32_t Anells() const { return shp ? static_cast<uint32_t>(nvs.size()) : na; }
};

// Loads the polygon side. `arcs_capa`, when given, is the arc layer of the other side, which the
// polygons may have been built from (codes 1 and 2 then).
int CarregaPoligons(COSTAT_POLIGONS *c, TRANSFERENCIA_ATRIBUTS *t, const char *nom, const char *ext,
                    const char *arcs_capa, bool donant_poligons)
{
    c->nom = nom ? nom : "";
    if (EsExt(ext, "shp"))
    {
        c->shp = true;
        c->h = ObreShapefileLectura(c->nom.c_str());
        if (!c->h)
        {
            MostraErrorMissatge(msg_general::FormatIncorrecte_s, c->nom.c_str());
            return 1;
        }
        int n = 0;
        SHPGetInfo(c->h, &n, &c->tipus_shp, nullptr, nullptr);
        // One is added for the universal polygon, which has no shape of its own. With 10 shapes n
        // is 11, the polygons run from 1 to 10, and polygon p is shape p - 1.
        c->n = static_cast<uint32_t>(n) + 1;
        return 0;
    }
    CAPCALERA_VECTOR cap;
    std::string pol = c->nom + ".pol";
    if (int r = ObreCapa(&c->fpol, pol, "pol", &cap)) return r;
    c->n = cap.n_elements;
    char arc_font[260] = "";
    DonaFitxerArcsDePoligons(arc_font, pol.c_str());
    // Without the name of its arc file a polygon file has no geometry to build rings from, so the
    // load ends here.
    if (!*arc_font) return 9;
    // The polygons were built from the very arcs of the other side. The nonzero code leaves
    // through the callers' ordinary early returns, before any relation is added, and reaches the
    // caller of CalculaRelacionsCapes as its result.
    if (arcs_capa && EsMateixFitxer(arcs_capa, arc_font, false, nullptr) == 1)
    {
        uint16_t m = donant_poligons ? msg_general::Etiquetar_arcs_amb_propis_poligons
                                     : msg_general::Etiquetar_poligons_amb_propis_arcs;
        if (t->Reportatge) fprintf(t->Reportatge, "%s\n", stb(100, m, 4));
        return donant_poligons ? RELACIO_ARCS_AMB_SEUS_POLIGONS : RELACIO_POLIGONS_AMB_SEUS_ARCS;
    }
    CAPCALERA_VECTOR ca;
    if (int r = ObreCapa(&c->farc, arc_font, "arc", &ca)) return r;
    c->n_arcs = ca.n_elements;
    c->arcs = LlegeixRegistresArcs(c->farc.f, c->n_arcs, arc_font, true);
    if (!c->arcs && c->n_arcs) return 1;
    c->poligons = LlegeixRegistresPoligons(c->fpol.f, c->n, c->n_arcs, pol.c_str(), true);
    // The || binds tighter than the conditional: a null table counts as success when the header
    // gives no polygons, and as failure 1 otherwise.
    return c->poligons || !c->n ? 0 : 1;
}

// The rings of polygon p (from 1) and their envelopes: 0, -1 a shape that relates to nothing, or
// the failure code.
int CarregaAnells(COSTAT_POLIGONS *c, uint32_t p, long linia_sense_anells)
{
    if (!c->shp)
    {
        // v and nva are reused from one polygon to the next, with capv and capa carrying their
        // allocated sizes, so pointers taken from Vertexs or Mides do not survive the next load.
        if (LlegeixVertexsElement(&c->v, &c->nva, &c->na, nullptr, nullptr, nullptr, nullptr, &c->capv,
                                  &c->capa, c->fpol.f, c->farc.f, c->arcs, c->n_arcs, nullptr, c->poligons, p,
                                  false, 0, (c->nom + ".pol").c_str()))
            return 9;
        // A polygon of a polygon file must have at least one ring, so none is an internal error,
        // reported with the number its caller passed. In a shapefile the same situation is
        // tolerated and gives -1.
        if (c->na == 0)
        {
            ErrorIntern(linia_sense_anells, MODUL);
            return 9;
        }
    }
    else
    {
        SHPObject *o = SHPReadObject(c->h, static_cast<int>(p - 1));
        if (!o)
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, (c->nom + ".shp").c_str());
            // Closed at once and set to null, so that the destructor of COSTAT_POLIGONS does not
            // close it again.
            SHPClose(c->h);
            c->h = nullptr;
            return 1;
        }
        // Guard that destroys the shape on each of the returns below, and also if a vector runs
        // out of memory.
        struct ALLIBERA
        {
            SHPObject *o;
            ~ALLIBERA() { SHPDestroyObject(o); }
        } a{o};
        // A null shape or one without parts is legitimate in a shapefile: the callers skip to the
        // next polygon on a negative code instead of stopping.
        if (o->nSHPType == SHPT_NULL || o->nParts <= 0) return -1;
        if (o->nSHPType != c->tipus_shp)
        {
            std::string text = DonaTextMissatge(msg_general::Tipus_elements_diferents_mateix_fitxer) + ".\n" +
                               DonaTextMissatge(msg_general::Cas_no_previst);
            MostraError(text.c_str());
            return 1;
        }
        if (!ObjecteShapeFinit(o, static_cast<int>(p - 1), (c->nom + ".shp").c_str())) return 1;
        try
        {
            c->vs.clear();
            c->nvs.clear();
            c->vs.reserve(static_cast<size_t>(o->nVertices));
            for (int j = 0; j < o->nParts; j++)
            {
                // A part ends where the next one starts, and the last one at the vertex count.
                // Starts 0 and 5 with 9 vertices give vertices 0 to 4 and 5 to 8. Empty or
                // out-of-range parts are left out by the next test.
                int ini = o->panPartStart[j], fi = j + 1 < o->nParts ? o->panPartStart[j + 1] : o->nVertices;
                if (ini < 0 || fi > o->nVertices || ini >= fi) continue;
                uint32_t n = static_cast<uint32_t>(fi - ini), tretes = 0, posats = 0;
                for (int k = ini; k < fi; k++)
                {
                    PUNT_2D q{o->padfX[k], o->padfY[k]};
                    // Requiring posats to be nonzero keeps the comparison within the ring:
                    // vs.back() could otherwise be the last vertex of the previous part.
                    if (posats && ComparaPuntsEpsilon(&q.x, &c->vs.back().x))
                    {
                        // Repeated vertices are dropped only while more than two would remain. For
                        // a part of 4 equal vertices the second and third go (4 - 0 and 4 - 1
                        // exceed 2), while the fourth is kept and moved 5e-06 in x, so the ring
                        // ends with 2 distinct vertices.
                        if (n - tretes > 2)
                        {
                            tretes++;
                            continue;
                        }
                        q.x += 5e-06;
                    }
                    c->vs.push_back(q);
                    posats++;
                }
                // The count is of the vertices kept, not of those in the part, because the rings
                // lie one after another in vs and are told apart by these sizes alone.
                c->nvs.push_back(posats);
            }
        }
        catch (const std::bad_alloc &)
        {
            MostraSenseMemoria();
            SHPClose(c->h);
            c->h = nullptr;
            return 1;
        }
        // Every part was skipped, so the shape is treated like one without parts.
        if (c->nvs.empty()) return -1;
    }
    // Must come after the rings are complete: the envelopes are computed from them, and both the
    // callers' envelope filters and Classifica depend on the result.
    if (!CreaEnvolupantsMultinivell(&c->env, c->Vertexs(), c->Mides(), c->Anells())) return 9;
    return 0;
}

// Works on the polygon currently loaded in c and returns PUNT_DINS, PUNT_A_LA_VORA or PUNT_FORA.
int Classifica(const COSTAT_POLIGONS *c, const PUNT_2D &q, double tol)
{
    // The envelope test of the classification is strict: a point on the edge of the polygon's
    // envelope (on its boundary, or out of it) is classified over the rings alone.
    const ENVOLUPANT &e = c->env.total;
    // With tol 0 a point at exactly MinX fails the test and is classified without the envelopes;
    // with 1e-05 the box grows on each side, so a point 5e-06 beyond the edge still uses them.
    bool dins_env = q.x > e.MinX - tol && q.x < e.MaxX + tol && q.y > e.MinY - tol && q.y < e.MaxY + tol;
    return EsPuntDinsPoligon(c->Vertexs(), c->Mides(), c->Anells(), &q.x, dins_env ? &c->env : nullptr, tol);
}

// A grid over one point side. For the proximity searches its cells are at least the maximum
// distance wide, so that every point within that distance of a query lies in the cells around it;
// the candidates come back in ascending order, so that the exhaustive search over them, with its
// same rules, gives the same answer (a point beyond the distance never becomes nor blocks a
// candidate). For the points in polygons, the points whose cells meet a polygon's envelope.
// ---- Criterion 1: points in polygons.
int PuntsEnPoligons(TRANSFERENCIA_ATRIBUTS *t, LLISTA *ll, bool donant_punts)
{
    // One routine serves both directions. Only the names, the counts and the argument order of
    // Afegeix, donor first and receptor second, depend on donant_punts.
    const char *nom_pol = donant_punts ? t->NomReceptor : t->NomDonant;
    const char *ext_pol = donant_punts ? t->ExtensioReceptor : t->ExtensioDonant;
    COSTAT_POLIGONS pol;
    if (int r = CarregaPoligons(&pol, t, nom_pol, ext_pol, nullptr, !donant_punts)) return r;
    COSTAT_PUNTS pts;
    if (int r = CarregaPunts(&pts, donant_punts ? t->NomDonant : t->NomReceptor,
                             donant_punts ? t->ExtensioDonant : t->ExtensioReceptor))
        return r;
    const uint32_t n_punts = static_cast<uint32_t>(pts.p.size());
    t->NReceptors = donant_punts ? pol.n : n_punts;
    t->NDonants = donant_punts ? n_punts : pol.n;

    // The points in a grid of about two a cell, so that each polygon tries only those near its
    // envelope.
    REIXA reixa;
    std::vector<uint32_t> candidats;
    try
    {
        // Starts inverted, with minimums above maximums, so that the first valid point sets all
        // four limits.
        ENVOLUPANT e{VALOR_ENVOLUPANT_BUIT, -VALOR_ENVOLUPANT_BUIT, VALOR_ENVOLUPANT_BUIT,
                     -VALOR_ENVOLUPANT_BUIT};
        for (uint32_t j = 0; j < n_punts; j++)
            if (pts.valid[j])
                e = {std::min(e.MinX, pts.p[j].x), std::max(e.MaxX, pts.p[j].x), std::min(e.MinY, pts.p[j].y),
                     std::max(e.MaxY, pts.p[j].y)};
        // The cell side comes from the longer side of the envelope. For 200 points over 1000 by
        // 400 it is 1000 / (sqrt(100) + 1), about 90.9. The added 1 keeps the divisor above zero
        // when there are no points.
        reixa.Construeix(pts, n_punts,
                         std::max(e.MaxX - e.MinX, e.MaxY - e.MinY) / (sqrt(n_punts / 2.0) + 1));
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        return 9;
    }
    const bool vora = t->Indicadors & TRANSFER_VORA_DINS;
    // Starts at 1 because polygon 0 is the universal one, which is assigned by the completion
    // below and not by geometry.
    for (uint32_t p = 1; p < pol.n; p++)
    {
        int r = CarregaAnells(&pol, p, 877);
        if (r < 0) continue;
        if (r) return r;
        const ENVOLUPANT &e = pol.env.total;
        reixa.CandidatsEnvolupant(e, &candidats);
        for (uint32_t j : candidats)
        {
            const PUNT_2D &q = pts.p[j];
            // The grid answers by whole cells, so candidates can lie outside the envelope. Points
            // exactly on its edge are kept here, because they may be boundary points that the vora
            // flag accepts.
            if (q.x < e.MinX || q.x > e.MaxX || q.y < e.MinY || q.y > e.MaxY) continue;
            int c = Classifica(&pol, q, 0);
            // The search goes on after a match: a point in overlapping polygons, or on a shared
            // boundary with the flag set, gets one relation with each polygon.
            if (c == PUNT_DINS || (c == PUNT_A_LA_VORA && vora))
                if (!(donant_punts ? ll->Afegeix(j, p) : ll->Afegeix(p, j))) return 9;
        }
    }
    // Completion with polygon 0.
    if (donant_punts ? (t->Indicadors & TRANSFER_SENSE_COMPLETAR) : pol.shp) return 0;
    // Marks the points that already have a relation, read back from the list under the side that
    // holds the points. Those left at 0, including nodes without a position, are related to
    // polygon 0.
    std::vector<uint8_t> tingut(n_punts, 0);
    for (uint32_t k = 0; k < t->NRelacions; k++)
        tingut[donant_punts ? t->Relacions[k].donant : t->Relacions[k].receptor] = 1;
    for (uint32_t j = 0; j < n_punts; j++)
        if (!tingut[j] && !(donant_punts ? ll->Afegeix(j, 0) : ll->Afegeix(0, j))) return 9;
    return 0;
}

// ---- Criterion 1: arcs and polygons.
int ArcsIPoligons(TRANSFERENCIA_ATRIBUTS *t, LLISTA *ll, bool donant_poligons)
{
    const char *nom_arcs = donant_poligons ? t->NomReceptor : t->NomDonant;
    std::string cami_arcs = std::string(nom_arcs ? nom_arcs : "") + ".arc";
    COSTAT_POLIGONS pol;
    // Loaded before the arcs, since the load may find that the polygons were built from this same
    // arc layer and end the run with its code. The path is passed with its extension because whole
    // file names are compared.
    if (int r = CarregaPoligons(&pol, t, donant_poligons ? t->NomDonant : t->NomReceptor, "pol",
                                cami_arcs.c_str(), donant_poligons))
        return r;
    COSTAT_ARCS arcs;
    if (int r = CarregaArcs(&arcs, nom_arcs ? nom_arcs : "")) return r;
    t->NReceptors = donant_poligons ? arcs.n : pol.n;
    t->NDonants = donant_poligons ? pol.n : arcs.n;

    const bool vora = t->Indicadors & TRANSFER_VORA_DINS;
    std::vector<PUNT_2D> v;
    // Kept across the whole polygon loop, so that after it an arc still at 0 is known to have
    // matched no polygon.
    std::vector<uint8_t> tingut(arcs.n, 0);
    for (uint32_t p = 1; p < pol.n; p++)
    {
        int r = CarregaAnells(&pol, p, 1110);
        if (r < 0) continue;
        if (r) return r;
        const ENVOLUPANT &e = pol.env.total;
        for (uint32_t a = 0; a < arcs.n; a++)
        {
            const ENVOLUPANT &ea = arcs.arcs[a].envolupant;
            // The margin makes envelopes that merely touch count as meeting: a polygon ending at x
            // = 100 and an arc starting there pass, as 100.00001 > 100. Arcs discarded here cost
            // no file reading.
            if (!(e.MaxX + MARGE_ARC > ea.MinX && ea.MaxX + MARGE_ARC > e.MinX &&
                  e.MaxY + MARGE_ARC > ea.MinY && ea.MaxY + MARGE_ARC > e.MinY))
                continue;
            uint32_t nv = arcs.arcs[a].n_vertexs;
            try
            {
                v.resize(nv);
            }
            catch (const std::bad_alloc &)
            {
                MostraSenseMemoria();
                return 9;
            }
            // Vertices are read again for each polygon whose envelope the arc meets; only the arc
            // records stay in memory.
            if (!LlegeixVertexsArcLector(&arcs.l, arcs.arcs[a].offset_vertexs, nv, v.data()))
            {
                MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, arcs.nom.c_str());
                return 9;
            }
            // The first vertex outside ends the test; the first inside decides; a boundary vertex
            // decides under the flag unless it is an end of the arc.
            int decisio = 0; // 0 undecided, 1 related, -1 not related
            // Vertices are tried in order and the first decisive one wins. An arc whose vertices
            // are boundary, inside, outside is related at the second one, and the third is not
            // looked at. An end on the boundary decides nothing, because an arc outside the
            // polygon can also touch it there.
            for (uint32_t k = 0; k < nv && !decisio; k++)
            {
                int c = Classifica(&pol, v[k], MARGE_ARC);
                if (c == PUNT_FORA)
                    decisio = -1;
                else if (c == PUNT_DINS || (vora && k != 0 && k + 1 != nv))
                    decisio = 1;
            }
            // Along the boundary all the way: the segment midpoints decide.
            for (uint32_t k = 1; k < nv && !decisio; k++)
            {
                // Needed for arcs with no decisive vertex. In a square from 0 to 10, the arc
                // (0,5)-(10,5) has both ends on the boundary, but its midpoint (5,5) is inside and
                // relates it. A midpoint outside does not stop the loop; if none decides, the arc
                // stays unrelated.
                PUNT_2D m{(v[k - 1].x + v[k].x) * 0.5, (v[k - 1].y + v[k].y) * 0.5};
                int c = Classifica(&pol, m, MARGE_ARC);
                if (c == PUNT_DINS || (c == PUNT_A_LA_VORA && vora)) decisio = 1;
            }
            if (decisio == 1)
            {
                tingut[a] = 1;
                if (!(donant_poligons ? ll->Afegeix(p, a) : ll->Afegeix(a, p))) return 9;
            }
        }
    }
    // Arcs that matched nothing go to polygon 0. Unlike the completion for points, this one
    // consults no flag.
    for (uint32_t a = 0; a < arcs.n; a++)
        if (!tingut[a] && !(donant_poligons ? ll->Afegeix(0, a) : ll->Afegeix(a, 0))) return 9;
    return 0;
}

// ---- Criterion 2: neighbouring polygons of the receptor layer.
int PoligonsVeins(TRANSFERENCIA_ATRIBUTS *t, LLISTA *ll)
{
    COSTAT_POLIGONS pol;
    if (int r = CarregaPoligons(&pol, t, t->NomReceptor, "pol", nullptr, false)) return r;
    t->NReceptors = t->NDonants = pol.n;
    // Gives two polygon numbers for each arc, at 2a and 2a + 1. Neighbours are found from this
    // table alone, without loading any ring.
    uint32_t *costats = LlegeixPoligonsDeCadaArc(pol.fpol.f, pol.n_arcs, (pol.nom + ".pol").c_str(), true);
    if (!costats && pol.n_arcs) return 1;
    for (uint32_t a = 0; a < pol.n_arcs; a++)
    {
        uint32_t e = costats[2 * a], d = costats[2 * a + 1];
        // Both sides must be known to make a pair. Polygon 0 is not excluded, so polygons
        // bordering the universal one have it as a neighbour.
        if (e == SENSE_POLIGON || d == SENSE_POLIGON) continue;
        // Added in both directions so that each polygon finds the other when looked up as
        // receptor. Polygons sharing several arcs are added once for each arc, and the repeats are
        // removed below.
        if (!ll->Afegeix(e, d) || !ll->Afegeix(d, e))
        {
            free(costats);
            return 9;
        }
    }
    free(costats);
    // Each pair once: sorted, the repeats of a run marked and cut off.
    Ordena(t, ComparaRelacioPerReceptorIDonant);
    // n is both the number of pairs kept and the next position to write. It never passes k, so
    // compacting in place overwrites nothing still to be read. Sorted pairs (1,2), (1,2), (2,1)
    // end as two. This relies on the sort just before, since only the last kept pair is compared.
    uint32_t n = 0;
    for (uint32_t k = 0; k < t->NRelacions; k++)
        if (n == 0 || t->Relacions[n - 1].donant != t->Relacions[k].donant ||
            t->Relacions[n - 1].receptor != t->Relacions[k].receptor)
            t->Relacions[n++] = t->Relacions[k];
    t->NRelacions = n;
    return 0;
}

// ---- Checks.

// The kind of a layer's horizontal system. A system named "plane" is the local plane whatever
// kind its ".rel" gives it: a ".rel" that names it without a kind reads as cartographic, while an
// old documentation file gives it as local.
uint8_t TipusSistRef(const SIST_REF_HORITZONTAL &s)
{
    if (KxIgualsSenseCas1252(s.HorizontalSystemIdentifier, NOM_SIST_REF_PLA)) return SIST_REF_LOCAL;
    return s.HorizontalSystemDefinition;
}

// Two layers without any reference system (a shapefile without ".prj" and the layers made from
// it) agree, whatever kind each record gives its empty system.
bool SenseSistRef(const SIST_REF_HORITZONTAL &a, const SIST_REF_HORITZONTAL &b)
{
    return EsCadenaEnBlanc(a.HorizontalSystemIdentifier) && EsCadenaEnBlanc(b.HorizontalSystemIdentifier);
}

// The metadata of both layers: readable, not in degrees for proximity, of one kind of system.
int ComprovaMetaDades(TRANSFERENCIA_ATRIBUTS *t, std::string *id_donant)
{
    std::string donant = std::string(t->NomDonant ? t->NomDonant : "") + "." + t->ExtensioDonant;
    std::string receptor = std::string(t->NomReceptor ? t->NomReceptor : "") + "." + t->ExtensioReceptor;
    METADADES_CAPA *md_d = nullptr, *md_r = nullptr;
    // Only the donor may be a shapefile here, in line with the cases accepted by
    // CalculaRelacionsCapes; the receptor's metadata are read directly.
    if (EsExt(t->ExtensioDonant, "shp"))
    {
        if (ObreShapefilePerTopologia(donant.c_str(), &md_d, OBRE_SHAPEFILE_SENSE_TAULA)) return 9;
    }
    else if (LlegeixMetaDades(donant.c_str(), &md_d, nullptr, 3) & MD_LLEGIDA_NO_USABLE)
    {
        // An unusable reading may still have left a record allocated, so it is released before
        // returning.
        if (md_d) AlliberaMetaDades(md_d);
        return 9;
    }
    int r = 0;
    // Checked before the receptor's metadata are read, so md_r may still be null at the end; this
    // is why both releases are guarded.
    if (t->Criteri == 3 && SonUnitatsEquivalents(md_d->SistRefHoritzontal.unitats, "deg"))
    {
        MostraErrorMissatge(msg_general::Proximitat_nomes_en_metres);
        r = 9;
    }
    else if (LlegeixMetaDades(receptor.c_str(), &md_r, nullptr, 3) & MD_LLEGIDA_NO_USABLE)
        r = 9;
    else if (!SenseSistRef(md_d->SistRefHoritzontal, md_r->SistRefHoritzontal) &&
             TipusSistRef(md_d->SistRefHoritzontal) != TipusSistRef(md_r->SistRefHoritzontal))
    {
        MostraErrorMissatge(
            msg_general::Inconsistencia_sist_ref_s_s_s_s, md_d->SistRefHoritzontal.HorizontalSystemIdentifier,
            md_r->SistRefHoritzontal.HorizontalSystemIdentifier, t->NomDonant, t->NomReceptor);
        r = 9;
    }
    else
        *id_donant = md_d->SistRefHoritzontal.HorizontalSystemIdentifier;
    if (md_d) AlliberaMetaDades(md_d);
    if (md_r) AlliberaMetaDades(md_r);
    return r;
}

// Own topology of an arc layer with its nodes: 3 or 4, or 480 and 9 for another layer.
int TopologiaNodesArcs(TRANSFERENCIA_ATRIBUTS *t, bool donant_nodes)
{
    // Both names are given the arc extension because a node layer and its arcs share one base
    // name; equal arc files therefore mean that the nodes belong to these arcs.
    std::string r = std::string(t->NomReceptor ? t->NomReceptor : "") + ".arc";
    std::string d = std::string(t->NomDonant ? t->NomDonant : "") + ".arc";
    // Any answer other than 1 is refused, so a comparison that could not establish that the files
    // are the same also ends with 9.
    if (EsMateixFitxer(r.c_str(), d.c_str(), false, nullptr) != 1)
    {
        MostraErrorMissatge(msg_general::Cas_no_previst);
        return 9;
    }
    uint16_t m = donant_nodes ? msg_general::Etiquetar_arcs_amb_propis_nodes
                              : msg_general::Etiquetar_nodes_amb_propis_arcs;
    if (t->Reportatge) fprintf(t->Reportatge, "%s\n", stb(100, m, 4));
    return donant_nodes ? RELACIO_ARCS_AMB_SEUS_NODES : RELACIO_NODES_AMB_SEUS_ARCS;
}
} // namespace

// NLlistesVeins must match the number of lists in VeinsPropers, as it bounds the loop. Pointer and
// count are reset together, so calling it again is harmless.
void AlliberaVeinsPropers(TRANSFERENCIA_ATRIBUTS *t)
{
    if (t->VeinsPropers)
    {
        for (uint32_t j = 0; j < t->NLlistesVeins; j++)
            free(t->VeinsPropers[j]);
        free(t->VeinsPropers);
    }
    t->VeinsPropers = nullptr;
    t->NLlistesVeins = 0;
}

// Releases what the record owns but not the record itself; null is accepted. The pointers are
// cleared, so it can be called twice or after a failed run.
void AlliberaTransferenciaAtributs(TRANSFERENCIA_ATRIBUTS *t)
{
    if (!t) return;
    free(t->Relacions);
    t->Relacions = nullptr;
    t->NRelacions = 0;
    AlliberaVeinsPropers(t);
    // FitxerVincles is freed only when VinclesPropis says the record owns it; otherwise the
    // pointer is left untouched for its owner. The flag is cleared after both tests, which need
    // its value.
    if (t->VinclesPropis) free(t->FitxerVincles);
    if (t->VinclesPropis) t->FitxerVincles = nullptr;
    t->VinclesPropis = false;
    free(t->NomResultat);
    t->NomResultat = nullptr;
}

// The criterion and the two extensions select the case, the metadata are checked, the case fills
// the list, and the list is sorted. Besides 0 and the failure codes, a nonzero result can mean
// that the layers already share their own topology, in which case no relations are listed.
int CalculaRelacionsCapes(TRANSFERENCIA_ATRIBUTS *t)
{
    const char *d = t->ExtensioDonant, *r = t->ExtensioReceptor;
    enum
    {
        CAP,
        PUNTS_A_POLIGONS,
        POLIGONS_A_PUNTS,
        POLIGONS_A_ARCS,
        ARCS_A_POLIGONS,
        VEINS,
        PROXIMITAT
    } cas = CAP;
    if (t->Criteri == 1)
    {
        // The order of the tests matters, as the first match wins. A donor shapefile is examined
        // for its topological type only if its extension is shp, and is accepted for points only
        // when that type is polygons. The two node and arc cases return at once, before the
        // metadata checks.
        if (EsPuntual(d) && EsExt(r, "pol"))
            cas = PUNTS_A_POLIGONS;
        else if ((EsExt(d, "pol") ||
                  (EsExt(d, "shp") &&
                   !strcmp(DonaTipusTopologicShapefile(
                               (std::string(t->NomDonant ? t->NomDonant : "") + ".shp").c_str()),
                           ".pol"))) &&
                 EsPuntual(r))
            cas = POLIGONS_A_PUNTS;
        else if (EsExt(d, "pol") && EsExt(r, "arc"))
            cas = POLIGONS_A_ARCS;
        else if (EsExt(d, "arc") && EsExt(r, "pol"))
            cas = ARCS_A_POLIGONS;
        else if (EsExt(d, "nod") && EsExt(r, "arc"))
            return TopologiaNodesArcs(t, true);
        else if (EsExt(d, "arc") && EsExt(r, "nod"))
            return TopologiaNodesArcs(t, false);
    }
    else if (t->Criteri == 2 && EsExt(d, "pol") && EsExt(r, "pol"))
        cas = VEINS;
    else if (t->Criteri == 3 && EsPuntual(d) && EsPuntual(r))
        cas = PROXIMITAT;
    if (cas == CAP)
    {
        MostraErrorMissatge(msg_general::Cas_no_previst);
        return 9;
    }
    std::string id_sist_ref;
    // Done before any geometry is loaded, so layers in incompatible systems are refused without
    // adding relations. The donor's system identifier it obtains is needed only by the proximity
    // search.
    if (int e = ComprovaMetaDades(t, &id_sist_ref)) return e;

    LLISTA ll{t};
    // An array already in the record is reused, with its count taken as its capacity; without one
    // the list starts from zero.
    ll.capacitat = t->Relacions ? t->NRelacions : 0;
    int res = 0;
    switch (cas)
    {
    case PUNTS_A_POLIGONS:
    case POLIGONS_A_PUNTS:
        res = PuntsEnPoligons(t, &ll, cas == PUNTS_A_POLIGONS);
        break;
    case POLIGONS_A_ARCS:
    case ARCS_A_POLIGONS:
        res = ArcsIPoligons(t, &ll, cas == POLIGONS_A_ARCS);
        break;
    case VEINS:
        res = PoligonsVeins(t, &ll);
        break;
    default:
        res = Proximitat(t, &ll, id_sist_ref.c_str());
        break;
    }
    // Relations added before a failure stay in the record, unsorted, until
    // AlliberaTransferenciaAtributs releases them.
    if (res) return res;
    // The completions append their relations at the end of the list, so the order by receptor and
    // then donor holds only after this sort.
    Ordena(t, ComparaRelacioPerReceptorIDonant);
    return 0;
}
