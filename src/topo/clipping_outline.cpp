// The clipping outline: its rings read from the clipping layers, the loader's tests and the
// clipping step of the conversion.
#include "topo/clipping_outline.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "dbf/table_handle_types.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/paths.h"
#include "general/strings.h"
#include "odbc/table_handle.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "topo/label_points.h"
#include "topo/lines_to_arcs_run.h"
#include "topo/polygon_building.h"
#include "vector/layer_replacement.h"
#include "vector/node_files.h"
#include "vector/tolerance_geometry.h"
#include "vector/topology_writing.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "odbc/condition_sets.h"
#include "rel/selected_graphic_ids.h"
#include "vector/multilevel_envelopes.h"
#include "vector/plane_geometry.h"
#include "vector/polygon_rings.h"
#include "vector/topology_records.h"
#include "vector/vec_ascii.h"
#include "vector/vector_header.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Rings are held end to end: vertexs has the vertices of ring 0, then those of ring 1 and so on,
// and n has the vertex count of each ring. A ring's start is not stored; it is the sum of the
// counts before it. PreparaContornRetall copies both arrays as they are into the store's outline,
// so the two must grow together.
struct ANELLS
{
    std::vector<PUNT_2D> vertexs;
    std::vector<uint32_t> n;
    void Afegeix(const PUNT_2D *v, const uint32_t *nv, uint32_t n_anells)
    {
        uint64_t o = 0;
        // The offset advances by the count of the ring just copied, before r moves on. With counts
        // 5 and 4, ring 0 takes vertices 0 to 4 and ring 1 takes 5 to 8.
        for (uint32_t r = 0; r < n_anells; o += nv[r], r++)
        {
            vertexs.insert(vertexs.end(), v + o, v + o + nv[r]);
            n.push_back(nv[r]);
        }
    }
};

// Closes its file when it goes out of scope, so the readers below can return from any point. It
// has to be passed by reference: a copy would close the same file a second time.
struct FITXER
{
    FILE *f = nullptr;
    ~FITXER()
    {
        if (f) fclose(f);
    }
};

double Tolerancia(const MAGATZEM_LINIES *m)
{
    return m->tolerancies.precisio * FACTOR_TOLERANCIA_CONTORN;
}

// The caller makes sure there is an outline, since the address of its first vertex is taken here
// without a test. The vertices are handed over as a plain run of doubles, so PUNT_2D must stay an
// x followed by a y.
int ClassificaPunt(const MAGATZEM_LINIES *m, double x, double y)
{
    double p[2] = {x, y};
    return EsPuntDinsPoligon(&m->contorn->x, m->n_vertexs_contorn, m->n_anells_contorn, p,
                             &m->envolupants_contorn, Tolerancia(m));
}

// The lines of a ".vec" text, as rings.
bool AnellsVec(const CAPA_ENTRADA_LINIES *capa, ANELLS *a)
{
    std::string nom = std::string(capa->nom) + ".vec";
    FITXER f;
    f.f = ObreFitxer(nom.c_str(), "rb");
    if (!f.f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom.c_str());
        return false;
    }
    PUNT_2D *v = nullptr;
    uint32_t *nv = nullptr, n = 0;
    // The outline is plane: heights are not read.
    int r = LlegeixLiniesVec(&v, nullptr, &nv, &n, nullptr, nullptr, f.f, "*", nullptr, LLEGEIX_VEC_LINIES);
    // Rings are added only after a complete read, so a text that fails halfway leaves the outline
    // being gathered as it was.
    if (r == LLEGEIX_VEC_FET && v && nv) a->Afegeix(v, nv, n);
    // The two buffers come from different allocators: the vertices go back through AlliberaGlobal
    // and the counts through free.
    if (v) AlliberaGlobal(v);
    free(nv);
    return r == LLEGEIX_VEC_FET;
}

// The polygons of a polygon layer (those its conditions choose), as rings; with conditions, the
// layer's arc selection too.
// The arc and polygon records of a polygon layer read whole, and the buffers of one polygon's rings.
struct POLIGONS_LLEGITS
{
    REGISTRE_ARC *arcs = nullptr;
    REGISTRE_POLIGON *poligons = nullptr;
    uint32_t n_arcs = 0;
    PUNT_2D *v = nullptr;
    uint32_t *nv = nullptr, n = 0, cv = 0, ca = 0;
    ~POLIGONS_LLEGITS()
    {
        free(arcs);
        free(poligons);
        // One set of buffers serves polygon after polygon: LlegeixAnells passes the same pointers
        // and sizes back on each call, and they are released once, here.
        AlliberaVertexsElement(&v, &nv, &n, nullptr, nullptr, nullptr, &cv, &ca);
    }
    // False when the records could not be read (after the message).
    bool Llegeix(const FITXER &fp, const FITXER &fa, const CAPCALERA_VECTOR &cp,
                 const CAPCALERA_VECTOR &c_arcs, const std::string &pol, const std::string &arc)
    {
        n_arcs = c_arcs.n_elements;
        arcs = LlegeixRegistresArcs(fa.f, n_arcs, arc.c_str(), true);
        poligons = LlegeixRegistresPoligons(fp.f, cp.n_elements, n_arcs, pol.c_str(), true);
        // A null array means failure only when there were records to read; a file with 0 arcs or 0
        // polygons gives null and still passes.
        return (arcs || !n_arcs) && (poligons || !cp.n_elements);
    }
    // Polygon k's rings into v, nv and n; false after the message.
    bool LlegeixAnells(const FITXER &fp, const FITXER &fa, uint32_t k, const std::string &pol)
    {
        // The reader returns non-zero on failure, hence the negation. The rings in v and nv last
        // only until the next call, so callers copy what they want to keep.
        return !LlegeixVertexsElement(&v, &nv, &n, nullptr, nullptr, nullptr, nullptr, &cv, &ca, fp.f, fa.f,
                                      arcs, n_arcs, nullptr, poligons, k, false, 0, pol.c_str());
    }
};

// The polygon numbers are settled first, from the conditions or as the full range from 1 up, and
// only then are the arc file and the records read. Polygon 0 is left out on both paths. The arc
// selection is made last because it needs the polygon records and the polygon file still open.
bool AnellsPoligons(CAPA_ENTRADA_LINIES *capa, ANELLS *a)
{
    std::string pol = std::string(capa->nom_poligons) + ".pol";
    std::string arc = std::string(capa->nom) + TIPUS_CAPA_ARC;
    FITXER fp, fa;
    fp.f = ObreFitxer(pol.c_str(), "rb");
    if (!fp.f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, pol.c_str());
        return false;
    }
    CAPCALERA_VECTOR cp{}, ca{};
    if (LlegeixCapcaleraVectorV11(fp.f, ".pol", &cp, pol.c_str())) return false;
    std::vector<uint32_t> triats;
    if (capa->condicions)
    {
        std::string rel = std::string(capa->nom_poligons) + "P.rel";
        uint32_t n = 0, *ids = nullptr;
        if (SeleccionaIdGraficsCondicio(rel.c_str(), cp.n_elements, capa->condicions, &n, &ids)) return false;
        for (uint32_t k = 0; k < n; k++)
            if (ids[k] > 0 && ids[k] < cp.n_elements) triats.push_back(ids[k]);
        free(ids);
        // A condition that chooses nothing has to stop here with a message. An empty set of rings
        // would pass through PreparaContornRetall as "no outline", and RetallaLiniesAlContorn
        // would then keep the lines unclipped.
        if (triats.empty())
        {
            MostraErrorMissatge(msg_general::No_genera_marc_retall_s, pol.c_str());
            return false;
        }
    }
    else
        for (uint32_t k = 1; k < cp.n_elements; k++)
            triats.push_back(k);
    fa.f = ObreFitxer(arc.c_str(), "rb");
    if (!fa.f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, arc.c_str());
        return false;
    }
    if (LlegeixCapcaleraVectorV11(fa.f, ".arc", &ca, arc.c_str())) return false;
    POLIGONS_LLEGITS al;
    if (!al.Llegeix(fp, fa, cp, ca, pol, arc)) return false;
    for (uint32_t k : triats)
    {
        if (!al.LlegeixAnells(fp, fa, k, pol)) return false;
        a->Afegeix(al.v, al.nv, al.n);
    }
    if (capa->condicions)
    {
        // A list left from an earlier preparation is released first, because the call below sets
        // the pointer to null before filling it.
        free(capa->arcs_seleccionats);
        capa->arcs_seleccionats = nullptr;
        capa->n_arcs_seleccionats = 0;
        if (LlistaArcsPoligonsSeleccionats(&capa->n_arcs_seleccionats, &capa->arcs_seleccionats, fp.f,
                                           al.poligons, static_cast<uint32_t>(triats.size()), triats.data()))
            return false;
        if (capa->n_arcs_seleccionats == 0) return ErrorIntern(__LINE__, "linarc2") == 0;
    }
    return true;
}
} // namespace

// Reads the arc list of each chosen polygon from the polygon file and returns the arc numbers
// sorted and without repeats. The numbers in triats must be valid places in poligons, as they are
// not tested. The caller owns the array and releases it with free. With no polygons, or polygons
// without arcs, the result is 0 with a null array and a count of 0.
uint32_t LlistaArcsPoligonsSeleccionats(uint32_t *n, uint32_t **arcs, FILE *pol,
                                        const REGISTRE_POLIGON *poligons, uint32_t n_triats,
                                        const uint32_t *triats)
{
    *n = 0;
    *arcs = nullptr;
    if (n_triats == 0) return 0;
    std::vector<uint32_t> v;
    std::vector<uint8_t> b;
    try
    {
        v.reserve(std::max<size_t>(2 * static_cast<size_t>(n_triats), 256));
        for (uint32_t k = 0; k < n_triats; k++)
        {
            const REGISTRE_POLIGON &p = poligons[triats[k]];
            b.resize(static_cast<size_t>(p.n_arcs) * MIDA_ENTRADA_LLISTA_ARCS);
            // A polygon without arcs is skipped before the seek, so its offset is not used.
            if (!b.empty() && (fseeko(pol, static_cast<off_t>(p.offset_arcs), SEEK_SET) != 0 ||
                               fread(b.data(), 1, b.size(), pol) != b.size()))
            {
                MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, "");
                return 1;
            }
            for (uint32_t i = 0; i < p.n_arcs; i++)
            {
                uint32_t a;
                // The arc number takes bytes 1 to 4 of a 5-byte entry: for i = 2 the entry starts
                // at byte 10 and the number at byte 11. It is copied with memcpy because that
                // address need not be aligned. The 5 written here has to agree with
                // MIDA_ENTRADA_LLISTA_ARCS, which sizes the buffer.
                memcpy(&a, &b[5 * i + 1], 4);
                v.push_back(a);
            }
        }
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    std::sort(v.begin(), v.end());
    // An arc between two chosen polygons is in both lists. Lists 7, 3 and 3, 9 sort to 3, 3, 7, 9
    // and leave 3, 7, 9; unique removes only neighbouring repeats, so the sort must come first.
    v.erase(std::unique(v.begin(), v.end()), v.end());
    if (v.empty()) return 0;
    *arcs = static_cast<uint32_t *>(malloc(v.size() * sizeof(uint32_t)));
    if (!*arcs)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    memcpy(*arcs, v.data(), v.size() * sizeof(uint32_t));
    *n = static_cast<uint32_t>(v.size());
    return 0;
}

// Gathers the rings of the layers whose retall is 1, in layer order, into one outline with its
// envelopes. Returns 0 on success and also when there are no rings, in which case n_anells_contorn
// tells the later steps there is nothing to clip; 1 on failure. The old outline is emptied first,
// so a repeated call replaces it instead of adding to it.
uint32_t PreparaContornRetall(MAGATZEM_LINIES *m)
{
    BuidaAnellsContornRetall(m);
    ANELLS a;
    try
    {
        for (uint32_t i = 0; i < m->n_capes; i++)
        {
            CAPA_ENTRADA_LINIES *capa = &m->capes[i];
            if (capa->retall != 1) continue;
            bool ok = capa->tipus == TIPUS_CAPA_VEC ? AnellsVec(capa, &a)
                      : capa->nom_poligons          ? AnellsPoligons(capa, &a)
                                                    : ErrorIntern(__LINE__, "linarc2") == 0;
            if (!ok) return 1;
        }
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    if (a.n.empty()) return 0;
    // At least one vertex is asked for, since malloc of 0 bytes may return null and would be taken
    // for lack of memory.
    m->contorn = static_cast<PUNT_2D *>(malloc(std::max<size_t>(a.vertexs.size(), 1) * sizeof(PUNT_2D)));
    m->n_vertexs_contorn = static_cast<uint32_t *>(malloc(a.n.size() * sizeof(uint32_t)));
    if (!m->contorn || !m->n_vertexs_contorn)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    if (!a.vertexs.empty()) memcpy(m->contorn, a.vertexs.data(), a.vertexs.size() * sizeof(PUNT_2D));
    memcpy(m->n_vertexs_contorn, a.n.data(), a.n.size() * sizeof(uint32_t));
    // The ring count is set only once both arrays are filled, because a non-zero count is what the
    // other functions take as "there is an outline".
    m->n_anells_contorn = static_cast<uint32_t>(a.n.size());
    if (!CreaEnvolupantsMultinivell(&m->envolupants_contorn, &m->contorn->x, m->n_vertexs_contorn,
                                    m->n_anells_contorn))
        return 1;
    return 0;
}

void AlliberaContornRetall(MAGATZEM_LINIES *m)
{
    BuidaAnellsContornRetall(m);
    for (uint32_t i = 0; i < m->n_capes; i++)
    {
        CAPA_ENTRADA_LINIES *capa = &m->capes[i];
        // Only clipping polygon layers with conditions are touched, the same ones for which
        // AnellsPoligons builds a selection. Pointer and count are cleared together, so a second
        // call finds nothing to release.
        if (capa->retall != 1 || capa->tipus == TIPUS_CAPA_VEC || !capa->condicions) continue;
        free(capa->arcs_seleccionats);
        capa->arcs_seleccionats = nullptr;
        capa->n_arcs_seleccionats = 0;
    }
}

bool PuntForaContorn(const MAGATZEM_LINIES *m, const PUNT_2D &p)
{
    // Without an outline no point is outside. A point classed as anything but PUNT_FORA, such as
    // one on the border, is not outside either.
    return m->n_anells_contorn && ClassificaPunt(m, p.x, p.y) == PUNT_FORA;
}

// A quick rejection by boxes alone: true means the line's box lies clear of the outline's box,
// while false says only that the boxes meet and the vertices still need testing.
bool EnvolupantForaContorn(const MAGATZEM_LINIES *m, const ENVOLUPANT &e)
{
    if (!m->n_anells_contorn) return false;
    const ENVOLUPANT &c = m->envolupants_contorn.total;
    const double t = m->tolerancies.precisio;
    // The boxes are widened by the precision and compared strictly. With an outline ending at x =
    // 100 and a precision of 0.5, a line starting at 100.4 still meets it, while one starting at
    // 100.5 is outside.
    return !(c.MaxX + t > e.MinX && e.MaxX + t > c.MinX && c.MaxY + t > e.MinY && e.MaxY + t > c.MinY);
}

namespace
{
bool DeRetall(const MAGATZEM_LINIES *m, const LINIA_MAGATZEM *l)
{
    const ORIGEN_LINIA *o = DonaOrigensLinia(m, l);
    // One clipping origin among several is enough, so a line merged from a clipping layer and an
    // ordinary one counts as outline. An origin may have no layer, hence the null test.
    for (uint32_t k = 0; k < l->n_origens; k++)
        if (o[k].capa && o[k].capa->retall == 1) return true;
    return false;
}

// The temporary arc table: its five fields and its records.
BASE_DADES_XP *TaulaArcsTemporal(uint32_t n)
{
    BASE_DADES_XP *bd = CreaBDXP(5);
    if (!bd) return nullptr;
    char t[16];
    // The column width is the number of digits of 2n, which holds the largest provisional node
    // number, 2n - 1, as well as the arc numbers. For n = 50 the text is "100" and the width 3;
    // for n = 5 it is "10" and the width 2.
    uint32_t xifres = static_cast<uint32_t>(snprintf(t, sizeof t, "%" PRIu32, n ? 2 * n : 1));
    bool ok = AssignaCampBDXP(&bd->Camp[0], "ID_GRAFIC", "", 'N', xifres, 0, 1) &&
              AssignaCampBDXP(&bd->Camp[1], "N_VERTEXS", "", 'N', 10, 0, 1) &&
              AssignaCampBDXP(&bd->Camp[2], "LONG_ARC", "", 'N', 24, 6, 1) &&
              AssignaCampBDXP(&bd->Camp[3], "NODE_INI", "", 'N', xifres, 0, 1) &&
              AssignaCampBDXP(&bd->Camp[4], "NODE_FI", "", 'N', xifres, 0, 1);
    if (!ok)
    {
        AlliberaBDXP(bd);
        return nullptr;
    }
    bd->IdGrafic = 0;
    return bd;
}
} // namespace

// Writes the outline's lines as a temporary arc layer with its table, nodes and metadata, and
// returns how many arcs it has. 0 means either that the store has no such lines or that a step
// failed; after a failure the partial layer has been discarded. The steps depend on each other:
// vertices and table rows first, then the nodes, then the arc records and the table's node
// columns, which need the final node numbers.
uint32_t EscriuArcsContornTemporals(MAGATZEM_LINIES *m, const char *cami)
{
    std::vector<uint32_t> triades;
    // Lines of fewer than 2 vertices are left out, as an arc needs two separate ends.
    for (uint32_t i = 0; i < m->n_linies; i++)
        if (m->linies[i].n_vertexs > 1 && DeRetall(m, &m->linies[i])) triades.push_back(i);
    const uint32_t n = static_cast<uint32_t>(triades.size());
    if (n == 0) return 0;
    const std::string base = DonaCamiSenseExtensio(cami);
    const std::string nom_arc = base + ".arc", nom_dbf = base + "A.dbf";
    bool ok = false;
    FILE *f = nullptr;
    BASE_DADES_XP *bd = nullptr;
    METADADES_CAPA *md = nullptr;
    std::vector<REGISTRE_ARC> arcs(n);
    std::vector<EXTREM_ARC> extrems(2 * static_cast<size_t>(n));
    do
    {
        bd = TaulaArcsTemporal(n);
        if (!bd)
        {
            MostraErrorMissatge(msg_general::No_mem);
            break;
        }
        PreparaEstructuraDBF(bd);
        CopiaCadenaLimitada(bd->ModeLectura, "w+b", sizeof bd->ModeLectura);
        if (!CreaNouFitxerDBF(bd, nom_dbf.c_str(), 0)) break;
        // The table is created with "w+b" and then reopened with "r+b", which opens an existing
        // file without emptying it.
        CopiaCadenaLimitada(bd->ModeLectura, "r+b", sizeof bd->ModeLectura);
        bd->ModeAcces = 0;
        if (ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0 ||
            fseeko(bd->pf, static_cast<off_t>(bd->OffsetPrimerRegistre), SEEK_SET) != 0)
            break;
        // Vertices start after the header and the n arc records, so n must be final by now. The
        // offset is kept in 64 bits and compared with the 32-bit limit before each narrowing;
        // otherwise a large layer would wrap round to a small, wrong offset.
        uint64_t offset = MIDA_CAPCALERA_VECTOR + static_cast<uint64_t>(MIDA_REGISTRE_ARC) * n;
        if (offset > 0xFFFFFFFFu ||
            !ObreNouFitxerTopologic(&f, nom_arc.c_str(), static_cast<uint32_t>(offset)))
            break;
        // The limits start reversed, minimum at plus infinity and maximum at minus infinity, so
        // the first vertex sets all four.
        ENVOLUPANT env{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
        bool escrit = true;
        std::vector<char> r(bd->BytesPerRegistre + 128);
        for (uint32_t k = 0; k < n && escrit; k++)
        {
            const LINIA_MAGATZEM *l = &m->linies[triades[k]];
            const PUNT_2D *v = DonaVertexsLinia(m, l);
            REGISTRE_ARC &a = arcs[k];
            InicialitzaRegistreArc(&a);
            a.envolupant = ENVOLUPANT{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
            for (uint32_t i = 0; i < l->n_vertexs; i++)
            {
                a.envolupant.MinX = std::min(a.envolupant.MinX, v[i].x);
                a.envolupant.MaxX = std::max(a.envolupant.MaxX, v[i].x);
                a.envolupant.MinY = std::min(a.envolupant.MinY, v[i].y);
                a.envolupant.MaxY = std::max(a.envolupant.MaxY, v[i].y);
                if (i) a.longitud += std::hypot(v[i].x - v[i - 1].x, v[i].y - v[i - 1].y);
            }
            env.MinX = std::min(env.MinX, a.envolupant.MinX);
            env.MaxX = std::max(env.MaxX, a.envolupant.MaxX);
            env.MinY = std::min(env.MinY, a.envolupant.MinY);
            env.MaxY = std::max(env.MaxY, a.envolupant.MaxY);
            a.n_vertexs = l->n_vertexs;
            a.offset_vertexs = static_cast<uint32_t>(offset);
            // Each end starts with a node of its own: arc 3 gets nodes 6 and 7. These are
            // provisional and take no account of ends that meet; GeneraFitxerNodes receives the
            // arcs and ends to settle the numbers.
            a.node_ini = 2 * k;
            a.node_fi = 2 * k + 1;
            offset += static_cast<uint64_t>(MIDA_VERTEX) * l->n_vertexs;
            // The offset already stands past this line's vertices, so the test also covers the end
            // of the last line.
            if (offset > 0xFFFFFFFFu || !EscriuVertexs(f, v, l->n_vertexs))
            {
                escrit = false;
                break;
            }
            OmpleExtremArc(&extrems[2 * k], v[0].x, v[0].y, 0, k, 0xFFFFFFFFu);
            OmpleExtremArc(&extrems[2 * k + 1], v[l->n_vertexs - 1].x, v[l->n_vertexs - 1].y, 1, k,
                           0xFFFFFFFFu);
            const CAMP_BD_XP *c = bd->Camp;
            // The leading space is the DBF mark of a record that is not deleted. Each value is
            // then right-aligned to its column's width, so the columns follow one another without
            // separators.
            int e = snprintf(r.data(), r.size(), " %*" PRIu32 "%*" PRIu32 "%*.*f%*" PRIu32 "%*" PRIu32,
                             static_cast<int>(c[0].BytesPerCamp), k, static_cast<int>(c[1].BytesPerCamp),
                             a.n_vertexs, static_cast<int>(c[2].BytesPerCamp),
                             static_cast<int>(c[2].decimals), a.longitud, static_cast<int>(c[3].BytesPerCamp),
                             a.node_ini, static_cast<int>(c[4].BytesPerCamp), a.node_fi);
            if (e < 0 || static_cast<size_t>(e) > r.size()) e = 0;
            // The fill also overwrites the zero that snprintf puts at the end, which must not
            // reach the file.
            std::fill(r.begin() + e, r.end(), ' ');
            if (fwrite(r.data(), 1, bd->BytesPerRegistre, bd->pf) != bd->BytesPerRegistre) escrit = false;
        }
        if (!escrit) break;
        bd->nregistres = n;
        if (fflush(bd->pf) != 0 || !EscriuNRegistresDBF(bd)) break;
        // The records and the count are only sure once the table closes well.
        if (TancaTaulaEscritaBDXP(bd, nom_dbf.c_str()) != 1) break;
        md = CreaMetaDades();
        if (!md) break;
        if (m->md_resultat)
            CopiaCadenaLimitada(md->SistRefHoritzontal.unitats, m->md_resultat->SistRefHoritzontal.unitats,
                                sizeof md->SistRefHoritzontal.unitats);
        md->Ambit.EXTENT = env;
        md->DescripcioGeneral.objects = 'A';
        uint32_t n_nodes = 0;
        // Has to run before TancaFitxerArcs, which writes the arc records, and before the table's
        // node columns are rewritten: both take the node numbers from arcs.
        if (GeneraFitxerNodes(nom_arc.c_str(), arcs.data(), &n_nodes, extrems.data(), n, nullptr, md, nullptr,
                              0, true, 1e-5f, 1e-5f, 0, 0, 0, 0, 0, true))
            break;
        if (!TancaFitxerArcs(f, arcs.data(), nom_arc.c_str(), ".arc", 0, n, 0, &env, true) || fflush(f) != 0)
            break;
        // The table's node numbers are those of the node file now.
        bool numerat = true;
        for (uint32_t k = 0; k < n && numerat; k++)
        {
            const CAMP_BD_XP *c = bd->Camp;
            char t[64];
            // The place is the start of record k plus that of the NODE_INI column. NODE_FI follows
            // it directly, so a single write of both widths replaces the two provisional numbers.
            uint64_t o = bd->OffsetPrimerRegistre + static_cast<uint64_t>(k) * bd->BytesPerRegistre;
            snprintf(t, sizeof t, "%*" PRIu32 "%*" PRIu32, static_cast<int>(c[3].BytesPerCamp),
                     arcs[k].node_ini, static_cast<int>(c[4].BytesPerCamp), arcs[k].node_fi);
            // A number not written fails the outline, as any other write of it.
            numerat = ObreFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF) == 0 &&
                      fseeko(bd->pf, static_cast<off_t>(o + c[3].BytesAcumulats), SEEK_SET) == 0 &&
                      fwrite(t, 1, c[3].BytesPerCamp + c[4].BytesPerCamp, bd->pf) ==
                          c[3].BytesPerCamp + c[4].BytesPerCamp;
        }
        if (!numerat)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom_dbf.c_str());
            break;
        }
        // So are they once the table closes well.
        if (TancaTaulaEscritaBDXP(bd, nom_dbf.c_str()) != 1) break;
        InicialitzaTaulaBD(&md->TaulaBD, TAULA_BD_DBF, bd, 0);
        // The table now belongs to the metadata; clearing bd keeps the common exit from closing
        // and releasing it as well.
        bd = nullptr;
        uint32_t d = DesaMetaDades(nom_arc.c_str(), md, nullptr, nullptr, 0);
        // A result with only the DESA_MD_AVIS bit is a warning and still counts as success; any
        // other bit is a failure.
        ok = !(d & ~DESA_MD_AVIS);
    } while (false);
    // The files are closed before the layer is discarded, as some platforms do not delete an open
    // file.
    if (f) fclose(f);
    if (bd) TancaIAlliberaBDXP(bd, nullptr, 0);
    if (md) AlliberaMetaDades(md);
    if (!ok)
    {
        DescartaCapaTemporal(base.c_str());
        return 0;
    }
    return n;
}

uint32_t CreaPoligonsContorn(const char *arcs, const char *poligons)
{
    std::string pol = std::string(poligons) + ".pol";
    // Dangling arcs are removed; a file that cannot be opened fails the run.
    return CreaPoligonsDesDeArcs(pol.c_str(), arcs, 0);
}

// Rebuilds the outline from its own lines after they have been converted to arcs that meet at
// nodes: polygons are built from those arcs, and the ones inside the current outline become the
// new one. Nothing is returned, because on failure the current outline stays in use. The temporary
// layer at cami is taken over and discarded here.
void RefaContornRetall(MAGATZEM_LINIES *m, const char *cami)
{
    const std::string primer = DonaCamiSenseExtensio(cami);
    char *segon_nom = CreaNomFitxerTemporal("ARC_RETALLA", ".arc");
    if (!segon_nom)
    {
        DescartaCapaTemporal(primer.c_str());
        return;
    }
    const std::string segon = DonaCamiSenseExtensio(segon_nom);
    free(segon_nom);
    // The nested run sets the process-wide tolerances to its own precision: this run's come back.
    const double coincidencia = g_ToleranciaCoincidencia, alineacio = g_ToleranciaAlineacio;
    uint32_t r = ConverteixFitxerArcs((primer + ".arc").c_str(), (segon + ".arc").c_str());
    // The tolerances come back before the result is looked at, so a failed nested run does not
    // leave its own in force.
    FixaTolerancies(coincidencia, alineacio);
    DescartaCapaTemporal(primer.c_str());
    if (r || CreaPoligonsContorn(segon.c_str(), segon.c_str()))
    {
        DescartaCapaTemporal(segon.c_str());
        return;
    }
    ANELLS nous;
    bool ok = false;
    do
    {
        std::string pol = segon + ".pol", arc = segon + ".arc";
        // Declared inside the block so that both files are closed by the time the second temporary
        // layer is discarded after it.
        FITXER fp, fa;
        fp.f = ObreFitxer(pol.c_str(), "rb");
        fa.f = ObreFitxer(arc.c_str(), "rb");
        if (!fp.f || !fa.f)
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, (!fp.f ? pol : arc).c_str());
            break;
        }
        CAPCALERA_VECTOR cp{}, ca{};
        if (LlegeixCapcaleraVectorV11(fp.f, ".pol", &cp, pol.c_str()) ||
            LlegeixCapcaleraVectorV11(fa.f, ".arc", &ca, arc.c_str()))
            break;
        POLIGONS_LLEGITS al;
        // The limits buffer is kept from one label point to the next; the destructor releases it,
        // and calls AlliberaTallsEtiqueta, whichever way the block is left.
        struct LIMITS_ETIQUETA
        {
            double *limits = nullptr;
            uint32_t n_limits = 0;
            ~LIMITS_ETIQUETA()
            {
                free(limits);
                AlliberaTallsEtiqueta();
            }
        } et;
        if (!al.Llegeix(fp, fa, cp, ca, pol, arc)) break;
        bool fallada = false;
        std::vector<std::pair<uint32_t, ANELLS>> guardats;
        // Goes down from the last polygon to 1 and leaves out 0: with 4 elements k takes the
        // values 3, 2 and 1. With 0 elements the test fails at once and the body does not run.
        for (uint32_t k = cp.n_elements; k-- > 1 && !fallada;)
        {
            if (!al.LlegeixAnells(fp, fa, k, pol))
            {
                fallada = true;
                break;
            }
            if (al.n == 0) continue;
            uint64_t nv = 0;
            for (uint32_t a = 0; a < al.n; a++)
                nv += al.nv[a];
            double ymin = HUGE_VAL, ymax = -HUGE_VAL;
            for (uint64_t i = 0; i < nv; i++)
            {
                ymin = std::min(ymin, al.v[i].y);
                ymax = std::max(ymax, al.v[i].y);
            }
            PUNT_2D punt;
            // One label point decides for the whole polygon. That holds because the arcs come from
            // the outline's own lines, so a polygon between them is not expected to lie partly in
            // and partly out. The height range worked out above is what the search needs.
            if (CalculaPuntEtiqueta(&punt, al.v, al.nv, al.n, ymin, ymax, &et.limits, &et.n_limits, 0.0f, 1))
            {
                fallada = true;
                break;
            }
            double p[2] = {punt.x, punt.y};
            // The test is against the current outline, which therefore has to stay whole until the
            // loop ends. It uses a tolerance of 0 instead of Tolerancia, and only a point classed
            // as outside drops the polygon, such as one filling a hole.
            if (EsPuntDinsPoligon(&m->contorn->x, m->n_vertexs_contorn, m->n_anells_contorn, p,
                                  &m->envolupants_contorn, 0.0) == PUNT_FORA)
                continue;
            ANELLS a;
            a.Afegeix(al.v, al.nv, al.n);
            guardats.emplace_back(k, std::move(a));
        }
        if (fallada) break;
        // In polygon order, as a reading of the kept polygons would give them.
        for (size_t i = guardats.size(); i-- > 0;)
        {
            nous.vertexs.insert(nous.vertexs.end(), guardats[i].second.vertexs.begin(),
                                guardats[i].second.vertexs.end());
            nous.n.insert(nous.n.end(), guardats[i].second.n.begin(), guardats[i].second.n.end());
        }
        ok = true;
    } while (false);
    DescartaCapaTemporal(segon.c_str());
    // If no polygon was kept, the current outline stays; an empty one would turn the clipping off.
    if (!ok || nous.n.empty()) return;
    PUNT_2D *v = static_cast<PUNT_2D *>(malloc(nous.vertexs.size() * sizeof(PUNT_2D)));
    uint32_t *n = static_cast<uint32_t *>(malloc(nous.n.size() * sizeof(uint32_t)));
    ENVOLUPANTS_MULTINIVELL env{};
    if (!v || !n ||
        !CreaEnvolupantsMultinivell(&env, &nous.vertexs[0].x, nous.n.data(),
                                    static_cast<uint32_t>(nous.n.size())))
    {
        if (!v || !n) MostraErrorMissatge(msg_general::No_mem);
        free(v);
        free(n);
        AlliberaEnvolupantsMultinivell(&env);
        return;
    }
    memcpy(v, nous.vertexs.data(), nous.vertexs.size() * sizeof(PUNT_2D));
    memcpy(n, nous.n.data(), nous.n.size() * sizeof(uint32_t));
    // From here nothing can fail: the old arrays and envelopes are released and the new ones, with
    // their count, take their place together.
    free(m->contorn);
    free(m->n_vertexs_contorn);
    AlliberaEnvolupantsMultinivell(&m->envolupants_contorn);
    m->contorn = v;
    m->n_vertexs_contorn = n;
    m->n_anells_contorn = static_cast<uint32_t>(nous.n.size());
    m->envolupants_contorn = env;
}

// First tries to refit the outline, then removes the lines outside it. The refit is optional:
// without a temporary name, or after a failure in it, the lines are clipped with the outline as it
// was read. The result is 0 on both returns.
uint32_t RetallaLiniesAlContorn(MAGATZEM_LINIES *m)
{
    if (m->n_anells_contorn == 0) return 0;
    char *temporal = CreaNomFitxerTemporal("ARC_RETALLA", ".arc");
    if (temporal)
    {
        m->opcions |= OPCIO_LINIES_REFENT_CONTORN;
        // RefaContornRetall discards the temporary layer itself; the other branch does so when no
        // arcs were written, as the temporary name may already have a file.
        if (EscriuArcsContornTemporals(m, temporal))
            RefaContornRetall(m, temporal);
        else
            DescartaCapaTemporal(DonaCamiSenseExtensio(temporal));
        m->opcions &= ~OPCIO_LINIES_REFENT_CONTORN;
        free(temporal);
    }
    const bool punts = (m->opcions & OPCIO_LINIES_PUNTS) != 0;
    // The index advances only when a line is kept. After a removal the same place is tested again,
    // with the store's reduced count, so the line that takes it is not skipped.
    for (uint32_t i = 0; i < m->n_linies;)
    {
        const LINIA_MAGATZEM *l = &m->linies[i];
        bool queda = !EnvolupantForaContorn(m, l->envolupant);
        // In a run of points the envelope is the point itself, so its minimum corner is used. A
        // point on the border stays, whereas an ordinary line needs some part strictly inside.
        if (queda && punts)
            queda = ClassificaPunt(m, l->envolupant.MinX, l->envolupant.MinY) != PUNT_FORA;
        else if (queda)
        {
            bool de_retall = false;
            const ORIGEN_LINIA *o = DonaOrigensLinia(m, l);
            for (uint32_t k = 0; k < l->n_origens && !de_retall; k++)
                de_retall = o[k].capa && o[k].capa->retall == 1;
            const PUNT_2D *v = DonaVertexsLinia(m, l);
            // Lines of the outline itself stay once their box has passed, since they lie on the
            // border and the inside test below would remove them.
            if (de_retall)
                queda = true;
            else if (l->n_vertexs > 1)
            {
                queda = false;
                // A vertex on the border does not count. A line with both ends on it is settled by
                // the middle points below: one crossing the interior stays and one running along
                // the border goes.
                for (uint32_t k = 0; k < l->n_vertexs && !queda; k++)
                    queda = ClassificaPunt(m, v[k].x, v[k].y) == PUNT_DINS;
                // Lines lying along the outline: the middle points of their segments.
                for (uint32_t k = 1; k < l->n_vertexs && !queda; k++)
                {
                    const PUNT_2D &a = v[k - 1], &b = v[k];
                    double y = (a.y + b.y) * 0.5, x;
                    // A segment that is level to within rounding takes the plain mean of x, since
                    // the other branch would divide by a height difference near 0. Otherwise x is
                    // found at the middle height: from (0, 0) to (4, 2), y = 1 and x = 0 + 1 * 4 /
                    // 2 = 2.
                    if (fabs(a.y - b.y) <= 25 * 2.220446e-16 * std::max(fabs(a.y), fabs(b.y)))
                        x = (a.x + b.x) * 0.5;
                    else
                        x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
                    queda = ClassificaPunt(m, x, y) == PUNT_DINS;
                }
            }
            else
                queda = ClassificaPunt(m, l->envolupant.MinX, l->envolupant.MinY) != PUNT_FORA;
        }
        if (queda)
        {
            i++;
            continue;
        }
        EliminaLiniaMagatzem(m, i);
        m->linies_eliminades++;
    }
    return 0;
}
