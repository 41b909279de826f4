// Index: opening an input layer (ObreCapaEntradaLinies); the shared loading steps; loading the
// point, node and arc files (and the arcs of polygon layers); the sides of the arcs of a polygon
// file; heights from a field; CarregaCapesEntradaLinies.
#include "topo/line_loading.h"

#include "topo/clipping_outline.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_open.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "refsys/ellipsoidal_measures.h"
#include "refsys/refsys_object.h"
#include "refsys/refsys_units.h"
#include "refsys/transformations.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/polygon_arc_source.h"
#include "topo/line_loading_intern.h"
#include "topo/result_table.h"
#include "topo/result_writer.h"
#include "topo/sweep_points.h"
#include "vector/graphic_element_records.h"
#include "vector/height_lists.h"
#include "vector/height_section.h"
#include "vector/layer_tables.h"
#include "vector/node_geometry.h"
#include "vector/tolerance_geometry.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"
#include "win32/codepages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace kxtopo
{
// The old line count becomes the new index, so inserting there is an append. UINT32_MAX reports
// that the insertion failed, and callers must test for it before they use the result as an index.
uint32_t NovaLinia(MAGATZEM_LINIES *m)
{
    uint32_t k = m->n_linies;
    if (InsereixLiniaMagatzem(m, k)) return UINT32_MAX;
    m->linies[k].num_carrega = k;
    return k;
}

// The heights array is created on the first request, so a load without heights keeps a null
// pointer. Later calls return at once. After a failure the pointer is still null, which is how
// AfegeixAlcadaDesDeCamp tells running out of memory from having nothing to do.
bool AsseguraAlcades(MAGATZEM_LINIES *m)
{
    if (m->alcades) return true;
    m->alcades = static_cast<double *>(malloc(CAPACITAT_INICIAL_ALCADES * sizeof(double)));
    if (!m->alcades)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    // Capacity and count are set only once the allocation has succeeded, so they do not describe
    // an array that is not there.
    m->capacitat_alcades = CAPACITAT_INICIAL_ALCADES;
    m->n_alcades = 0;
    return true;
}

namespace
{
// The line takes the n vertices from `primer` on, its heights, and its envelopes.
bool CompletaVertexsLinia(MAGATZEM_LINIES *m, uint32_t linia, uint32_t primer, uint32_t n,
                          const std::vector<double> &z, uint32_t k)
{
    LINIA_MAGATZEM *l = &m->linies[linia];
    l->vertexs = primer;
    l->n_vertexs = n;
    // Both conditions matter: k can be set while z is empty, and such a line must keep its height
    // fields as they were.
    if (k && !z.empty())
    {
        if (!AsseguraAlcades(m)) return false;
        // The start is kept as an index into the shared array, taken before the append. With 10
        // heights stored, a line of 3 vertices and k = 2 gets index 10 and takes places 10 to 15.
        // An index still holds if the array is moved.
        uint32_t pz = m->n_alcades;
        if (!AfegeixAlcadesMagatzem(m, static_cast<uint32_t>(z.size()), z.data())) return false;
        l->alcades = pz;
        l->alcades_per_vertex = k;
    }
    // The envelopes come last because they are computed from the vertex range set above.
    return CalculaEnvolupantsLinia(m, l) == 0;
}
} // namespace

// Appends v to the shared vertex array and points the line at the block. The start is read before
// the append: with 100 vertices stored, a line of 4 takes 100 to 103. z must hold k values per
// vertex, in vertex order.
bool PosaVertexsLinia(MAGATZEM_LINIES *m, uint32_t linia, const std::vector<PUNT_2D> &v,
                      const std::vector<double> &z, uint32_t k)
{
    uint32_t n = static_cast<uint32_t>(v.size());
    uint32_t primer = m->n_vertexs;
    if (!AfegeixVertexsMagatzem(m, n, v.data())) return false;
    return CompletaVertexsLinia(m, linia, primer, n, z, k);
}

// First half of a two-step append that avoids an intermediate vector: it returns room for n
// vertices after the used ones but does not count them. The caller writes there and then calls
// PosaVertexsEnLloc with the number written. Nothing else may add vertices in between, or both
// would use the same place.
PUNT_2D *LlocVertexsNous(MAGATZEM_LINIES *m, uint32_t n)
{
    // The sum is done in 64 bits because in 32 it could wrap: 4,000,000,000 + 500,000,000 would
    // give 205,032,704 and look as if it fitted. The null test covers n = 0 on a store that has no
    // array yet, where the size comparison alone would pass.
    if (static_cast<uint64_t>(m->n_vertexs) + n > m->capacitat_vertexs || !m->vertexs)
        if (!AmpliaVertexsMagatzem(m, n)) return nullptr;
    return m->vertexs + m->n_vertexs;
}

// Second half of the append begun by LlocVertexsNous: the vertices are already written after the
// used ones, so here they are only counted and given to the line. n may be lower than the number
// reserved, but not higher.
bool PosaVertexsEnLloc(MAGATZEM_LINIES *m, uint32_t linia, uint32_t n, const std::vector<double> &z, uint32_t k)
{
    uint32_t primer = m->n_vertexs;
    m->n_vertexs += n;
    return CompletaVertexsLinia(m, linia, primer, n, z, k);
}

// A point is a line without vertices: its position is kept in the envelope, with minimum and
// maximum equal. Point (3, 7) gives {3, 3, 7, 7}. The k heights, if there are some, belong to that
// single position.
bool PosaPuntLinia(MAGATZEM_LINIES *m, uint32_t linia, const PUNT_2D &p, const double *z, uint32_t k)
{
    LINIA_MAGATZEM *l = &m->linies[linia];
    l->envolupant = ENVOLUPANT{p.x, p.x, p.y, p.y};
    if (!z || !k) return true;
    if (!AsseguraAlcades(m)) return false;
    uint32_t pz = m->n_alcades;
    if (!AfegeixAlcadesMagatzem(m, k, z)) return false;
    // The line is looked up again after the append, so nothing here depends on the earlier
    // pointer.
    l = &m->linies[linia];
    l->alcades = pz;
    l->alcades_per_vertex = k;
    return true;
}

// The origins of a line lie together in the shared array, as a start index and a count. An empty
// list leaves the line untouched and still succeeds, which is the normal case when loading without
// attributes.
bool PosaOrigensLinia(MAGATZEM_LINIES *m, uint32_t linia, const std::vector<ORIGEN_LINIA> &origens)
{
    if (origens.empty()) return true;
    uint32_t primer = m->n_origens;
    if (!AfegeixOrigensMagatzem(m, static_cast<uint32_t>(origens.size()), origens.data())) return false;
    m->linies[linia].origens = primer;
    m->linies[linia].n_origens = static_cast<uint32_t>(origens.size());
    return true;
}

// Makes room for n lines beyond those in use, growing to exactly that size and not at all if they
// already fit. With 100 lines, capacity 256 and n = 200, the array grows to 300 entries and the 44
// new ones are cleared.
bool ReservaLinies(MAGATZEM_LINIES *m, uint32_t n)
{
    uint64_t cal = static_cast<uint64_t>(m->n_linies) + n;
    if (cal <= m->capacitat_linies) return true;
    // A total that does not fit the 32-bit line index is handled like a failed allocation. In both
    // cases m->linies is left alone, and since a failed realloc keeps the old block, the store
    // stays usable.
    auto *nou = cal > UINT32_MAX
                    ? nullptr
                    : static_cast<LINIA_MAGATZEM *>(realloc(m->linies, cal * sizeof(LINIA_MAGATZEM)));
    if (!nou)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    // realloc leaves the added part undefined. Clearing it gives those entries the same state as
    // the calloc in PreparaMagatzem.
    memset(nou + m->capacitat_linies, 0, (cal - m->capacitat_linies) * sizeof(LINIA_MAGATZEM));
    m->linies = nou;
    m->capacitat_linies = static_cast<uint32_t>(cal);
    return true;
}

// Reserves vertices in one go before a layer is read, to spare repeated growth. The number is an
// upper bound, because CarregaArcs adds up all arcs before selection, clipping and repeated
// vertices reduce them.
bool ReservaVertexs(MAGATZEM_LINIES *m, uint64_t n)
{
    if (n == 0 || static_cast<uint64_t>(m->capacitat_vertexs) - m->n_vertexs >= n) return true;
    // A request beyond the 32-bit vertex index is cut to what is left of it instead of refused,
    // since the vertices finally kept may be far fewer than the number asked for.
    if (n > UINT32_MAX - m->n_vertexs) n = UINT32_MAX - m->n_vertexs;
    return AmpliaVertexsMagatzem(m, static_cast<uint32_t>(n));
}

// With no selection list all elements count as selected. Otherwise the list must be in ascending
// order, because it is searched by halves; in an unsorted one, selected arcs could be missed.
bool EstaSeleccionat(const CAPA_ENTRADA_LINIES *capa, uint32_t element)
{
    if (capa->n_arcs_seleccionats == 0 || !capa->arcs_seleccionats) return true;
    return std::binary_search(capa->arcs_seleccionats, capa->arcs_seleccionats + capa->n_arcs_seleccionats,
                              element);
}

// Layers with retall equal to 1 are the clipping layers, so they are not themselves tested against
// the outline.
bool ForaContorn(const MAGATZEM_LINIES *m, const CAPA_ENTRADA_LINIES *capa, const PUNT_2D &p)
{
    return capa->retall != 1 && PuntForaContorn(m, p);
}

// Same exemption as ForaContorn, but for a whole envelope, so an arc can be discarded before its
// vertices are read.
bool EnvolupantForaContorn(const MAGATZEM_LINIES *m, const CAPA_ENTRADA_LINIES *capa, const ENVOLUPANT &e)
{
    return capa->retall != 1 && EnvolupantForaContorn(m, e);
}

// Works on the caller's vector and returns that same vector. For a layer that does not clip, an
// empty list stays empty and PosaOrigensLinia then does nothing.
std::vector<ORIGEN_LINIA> &OrigenRetall(CAPA_ENTRADA_LINIES *capa, std::vector<ORIGEN_LINIA> &o)
{
    // Without attributes a clipping layer's line still says where it came from.
    if (o.empty() && capa->retall == 1) o.push_back({0, capa});
    return o;
}

// Decides when two vertices count as one, always with the store's precision as tolerance. With
// OPCIO_LINIES_PARELLES it is a plain distance test; otherwise it is the point comparison of the
// sweep, so that loading and sweep agree on which points are equal.
bool SonVertexsRepetits(const MAGATZEM_LINIES *m, const PUNT_2D &a, const PUNT_2D &b)
{
    double tol = m->tolerancies.precisio;
    if (m->opcions & OPCIO_LINIES_PARELLES) return EsDistanciaMenorTol(a.x, a.y, b.x, b.y, tol) != 0;
    // The comparison gets a copy, so the caller's vertex stays as it was whatever happens to the
    // first argument.
    PUNT_2D c = a;
    return ComparaPuntsEscombrat(&c, &b, false, tol) == 0;
}

// Each vertex is compared with the last one kept, not with its neighbour in v, so a run of short
// steps does not vanish whole. With the distance test, tolerance 1 and x = 0, 0.6, 1.2, 5, only
// 0.6 goes: 1.2 is measured from 0. The result may be a single vertex, which the caller must
// handle. vs and zs must not be the input vectors, as they are emptied first.
void TreuVertexsRepetits(const MAGATZEM_LINIES *m, const std::vector<PUNT_2D> &v,
                         const std::vector<double> &z, uint32_t k, std::vector<PUNT_2D> *vs,
                         std::vector<double> *zs)
{
    vs->clear();
    zs->clear();
    size_t n = v.size();
    // Keeps vertex i together with its k heights, which sit at i*k to (i+1)*k - 1, so vs and zs
    // stay in step.
    auto Guarda = [&](size_t i)
    {
        vs->push_back(v[i]);
        if (k) zs->insert(zs->end(), z.begin() + i * k, z.begin() + (i + 1) * k);
    };
    for (size_t i = 0; i < n; i++)
    {
        if (i == 0)
        {
            Guarda(i);
            continue;
        }
        bool repeteix = SonVertexsRepetits(m, v[i], vs->back());
        if (i + 1 < n)
        {
            if (!repeteix) Guarda(i);
            continue;
        }
        // The last vertex is special. If it repeats the last one kept, it takes its place: with
        // tolerance 1 and x = 0, 5, 5.4, the result is 0, 5.4. It is dropped when only one vertex
        // has been kept, or when it would also repeat the one before.
        if (!repeteix)
            Guarda(i);
        else if (vs->size() >= 2 && !SonVertexsRepetits(m, v[i], (*vs)[vs->size() - 2]))
        {
            // The line still ends at its own end.
            vs->back() = v[i];
            // The heights move with the vertex: the last k values are overwritten with those of
            // the line's true end.
            if (k) std::copy(z.begin() + i * k, z.begin() + (i + 1) * k, zs->end() - k);
        }
    }
}
} // namespace kxtopo

using namespace kxtopo;

namespace
{
bool Es(const char *a, const char *b)
{
    return KxIgualsSenseCas1252(a, b);
}

// The one-field table of a ".vec" text: a numeric field without name at byte 1 of a 276-byte record,
// widened by the labels while the text is read.
constexpr uint32_t MIDA_REGISTRE_VEC = 276;

// Shows no message of its own; ObreCapaEntradaLinies does that when it gets null.
BASE_DADES_XP *TaulaVec()
{
    BASE_DADES_XP *bd = CreaBDXP(1);
    if (!bd) return nullptr;
    CAMP_BD_XP *c = &bd->Camp[0];
    c->NomCamp[0] = '\0';
    c->TipusCamp = 'N';
    c->BytesPerCamp = 0;
    c->decimals = 0;
    c->BytesAcumulats = 1;
    c->visible = CAMP_DBF_VISIBLE;
    bd->BytesPerRegistre = MIDA_REGISTRE_VEC;
    // An index equal to the number of fields means there is no graphic identifier field, the same
    // condition that ObreCapaTopologica tests with IdGrafic >= ncamps.
    bd->IdGrafic = bd->ncamps;
    return bd;
}

// The table description of a topological layer, from its metadata. Null after a message.
BASE_DADES_XP *TaulaDeMetaDades(const char *fitxer)
{
    if (ComprovaFitxerLlegible(fitxer, true) != 0) return nullptr;
    METADADES_CAPA *md = nullptr;
    uint32_t r = LlegeixMetaDades(fitxer, &md, nullptr, LLEGEIX_MD_SENSE_DATES_NIVELL2);
    // The record and the copy are freed on every way out, memory running out in the copy included.
    const std::unique_ptr<METADADES_CAPA, void (*)(METADADES_CAPA *)> allibera_md(md, AlliberaMetaDades);
    // The status is looked at only after md has its owner, so a record returned along with a bad
    // status is freed too.
    if (r & MD_LLEGIDA_NO_USABLE) return nullptr;
    if (!md || md->TaulaBD.tipus != TAULA_BD_DBF || !md->TaulaBD.taula)
    {
        MostraErrorMissatge(msg_general::Taula_principal_ha_de_ser_DBF);
        return nullptr;
    }
    // The structure starts zeroed so that DestrueixBDXP finds null pointers, not garbage, if the
    // copy stops halfway.
    std::unique_ptr<BASE_DADES_XP, void (*)(BASE_DADES_XP *)> bd(
        static_cast<BASE_DADES_XP *>(calloc(1, sizeof(BASE_DADES_XP))), DestrueixBDXP);
    if (!bd)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return nullptr;
    }
    // The description has to outlive md, which is released when this function returns; hence a
    // copy, handed to the caller by release().
    if (CopiaBDXP(bd.get(), static_cast<const BASE_DADES_XP *>(md->TaulaBD.taula))) return nullptr;
    return bd.release();
}

// Opens a file of the layer and reads its version 1.1 header. 0, or 1 after the message.
uint32_t ObreFitxerCapa(FILE **f, const std::string &nom, const char *tipus, CAPCALERA_VECTOR *cap)
{
    *f = ObreFitxer(nom.c_str(), "rb");
    if (!*f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom.c_str());
        return 1;
    }
    // If the header is refused the file stays open. Callers pass a member of FITXERS_CAPA, whose
    // destructor closes it.
    return LlegeixCapcaleraVectorV11(*f, tipus, cap, nom.c_str()) ? 1 : 0;
}

// The files a topological layer is read from; closed when the loader leaves.
struct FITXERS_CAPA
{
    // Borrowed: it is the same stream as capa->fitxer, so the destructor leaves it open.
    // CarregaCapesEntradaLinies closes it through the layer; closing it here as well would close
    // it twice.
    FILE *f = nullptr;
    FILE *f_arc = nullptr;
    FILE *f_pol = nullptr;
    REGISTRE_ARC *arcs = nullptr;
    REGISTRE_NODE *nodes = nullptr;
    REGISTRE_3D *registres_3d = nullptr;
    // Two polygon numbers per arc, at 2*e and 2*e + 1. Null when the layer is not a polygon layer,
    // which the loaders use as their test.
    uint32_t *costats = nullptr;
    // One entry per element with the offset and number of its records. Null when loading without
    // attributes.
    INDEX_REGISTRES_ELEMENT *index = nullptr;
    // Buffer reused from one element to the next: its contents hold only until the next
    // LlegeixValorsZElement.
    double *z = nullptr;
    uint32_t capacitat_z = 0;
    ~FITXERS_CAPA()
    {
        if (f_arc) fclose(f_arc);
        if (f_pol) fclose(f_pol);
        free(arcs);
        free(nodes);
        free(registres_3d);
        free(costats);
        free(index);
        free(z);
    }
};

// The element count of a header against the size of the file, so that nothing is allocated for
// counts the file cannot hold.
bool CapElements(FILE *f, uint32_t n, uint32_t mida_registre)
{
    // A negative size counts as not fitting. The product is done in 64 bits, since a large count
    // times the record size could wrap in 32 and pass the check.
    int64_t mida = MidaStream(f);
    return mida >= 0 &&
           static_cast<uint64_t>(mida) >= MIDA_CAPCALERA_VECTOR + static_cast<uint64_t>(n) * mida_registre;
}

// The origins of element e: one per record of it.
std::vector<ORIGEN_LINIA> OrigensElement(CAPA_ENTRADA_LINIES *capa, const INDEX_REGISTRES_ELEMENT *index,
                                         uint32_t e)
{
    std::vector<ORIGEN_LINIA> o;
    // No index means no attributes were asked for. Only a clipping layer then gets an origin, from
    // OrigenRetall.
    if (!index) return OrigenRetall(capa, o);
    // The records of one element follow each other in the table, so the first offset is enough.
    // With offset 1000, 50 bytes per record and n = 3, the origins are 1000, 1050 and 1100. An
    // element without records gives an empty list.
    for (uint32_t r = 0; r < index[e].n; r++)
        o.push_back({index[e].offset + r * capa->taula->BytesPerRegistre, capa});
    return o;
}

// Steps 1 to 4 of a topological layer: its file, header and record index. 0, or 1 after a message.
uint32_t ObreCapaTopologica(MAGATZEM_LINIES *m, CAPA_ENTRADA_LINIES *capa, bool atributs, FITXERS_CAPA *fc,
                            CAPCALERA_VECTOR *cap)
{
    std::string nom = std::string(capa->nom) + capa->tipus;
    capa->fitxer = ObreFitxer(nom.c_str(), "rb");
    if (!capa->fitxer)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom.c_str());
        return 1;
    }
    fc->f = capa->fitxer;
    std::string nom_taula = std::string(capa->nom) + DonaNomTaulaCapa(capa->tipus);
    // Attributes are joined to elements through the graphic identifier field, so a table without
    // one cannot be used. Without attributes the table is not consulted here.
    if (atributs && capa->taula->IdGrafic >= capa->taula->ncamps)
    {
        MostraErrorFormat("%s%s", FormataMissatge(msg_general::FormatIncorrecte_s, nom_taula).c_str(),
                          DonaTextMissatge(msg_general::Camp_IdGrafic_no_trobat).c_str());
        return 1;
    }
    if (LlegeixCapcaleraVectorV11(fc->f, capa->tipus, cap, nom.c_str())) return 1;
    // An empty layer is an error only when its attributes are wanted; otherwise it simply adds no
    // lines.
    if (atributs && cap->n_elements == 0)
    {
        MostraErrorMissatge(msg_general::Fitxer_vectorial_sense_elements);
        return 1;
    }
    if ((m->opcions & OPCIO_LINIES_EXIGEIX_NETS) && !(cap->indicadors & 0x01))
    {
        MostraErrorFormat("%s\n%s", DonaTextMissatge(msg_general::No_es_pot_continuar).c_str(),
                          DonaTextMissatge(msg_general::Arcs_sense_estructura_topologica).c_str());
        return 1;
    }
    // Chooses whether the loaders read the 3D records. CarregaCapesEntradaLinies looks at it again
    // after the load to switch on OPCIO_LINIES_AMB_Z.
    capa->te_alcades = (cap->indicadors & INDICADOR_SECCIO_3D) ? 1 : 0;
    // The option is set on the store, not on the layer, so it stays in force for the layers loaded
    // afterwards.
    if ((m->opcions & OPCIO_LINIES_NETEJA_SI_BRUT) && !(cap->indicadors & 0x01))
        m->opcions |= OPCIO_LINIES_SENSE_INTERSECCIO;
    // Types other than points and nodes are measured as arcs, including the arc file under a
    // polygon layer.
    uint32_t mida = capa->tipus == TIPUS_CAPA_PNT   ? MIDA_VERTEX
                    : capa->tipus == TIPUS_CAPA_NOD ? MIDA_REGISTRE_NODE
                                                    : MIDA_REGISTRE_ARC;
    if (!CapElements(fc->f, cap->n_elements, mida))
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom.c_str());
        return 1;
    }
    // One line per element is the most these loaders add, so the whole layer is reserved at once.
    // This must follow the size check, which is what makes the count believable.
    if (!ReservaLinies(m, cap->n_elements)) return 1;
    if (atributs)
    {
        FILE *t = ObreFitxer(nom_taula.c_str(), "rb");
        if (!t)
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_taula.c_str());
            return 1;
        }
        const BASE_DADES_XP *bd = capa->taula;
        const CAMP_BD_XP &id = bd->Camp[bd->IdGrafic];
        // The index ties each element to its records and is all that OrigensElement needs, so the
        // table file can be closed straight after, whether or not the index was built.
        fc->index = IndexaRegistresPerIdGrafic(t, cap->n_elements, bd->nregistres, bd->OffsetPrimerRegistre,
                                               bd->BytesPerRegistre, id.BytesAcumulats, id.BytesPerCamp);
        fclose(t);
        if (!fc->index)
        {
            MostraErrorFormat("%s (%s)",
                              DonaTextMissatge(msg_general::No_puc_indexar_registres_per_id_grafic).c_str(),
                              nom_taula.c_str());
            return 1;
        }
    }
    return 0;
}

// Coordinates read from a layer's file: one that is not a finite number is refused with the
// element (from 1) and the file named.
bool CoordenadesFinites(const double *c, size_t n, uint32_t element, const std::string &nom)
{
    // n counts doubles, not points: callers pass two per vertex and rely on x and y lying next to
    // each other in PUNT_2D.
    for (size_t i = 0; i < n; i++)
        if (!std::isfinite(c[i]))
        {
            MostraErrorMissatge(msg_general::Coordenada_no_finita_element_lu_s,
                                static_cast<unsigned long>(element) + 1, nom.c_str());
            return false;
        }
    return true;
}

// Points of a ".pnt" file. 0, or 1 after a message.
uint32_t CarregaPunts(MAGATZEM_LINIES *m, CAPA_ENTRADA_LINIES *capa, FITXERS_CAPA *fc,
                      const CAPCALERA_VECTOR &cap)
{
    std::string nom = std::string(capa->nom) + capa->tipus;
    if (capa->te_alcades)
    {
        fc->registres_3d = LlegeixRegistres3DPunts(fc->f, cap.n_elements, nullptr, nullptr);
        if (!fc->registres_3d) return 1;
    }
    for (uint32_t e = 0; e < cap.n_elements; e++)
    {
        double xy[2];
        // Each point is located by its number because reading the heights of the previous one
        // moves the position in this same file.
        if (!Posiciona(fc->f, MIDA_CAPCALERA_VECTOR + static_cast<uint64_t>(MIDA_VERTEX) * e) ||
            !LlegeixDoubles(fc->f, xy, 2))
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom.c_str());
            return 1;
        }
        if (!CoordenadesFinites(xy, 2, e, nom)) return 1;
        // Clipping comes before NovaLinia, so a rejected point uses no line. Line numbers can
        // therefore differ from element numbers, and the origins must be looked up with e, not k.
        if (ForaContorn(m, capa, PUNT_2D{xy[0], xy[1]})) continue;
        uint32_t k = NovaLinia(m);
        if (k == UINT32_MAX) return 1;
        const double *z = nullptr;
        uint32_t nz = 0;
        // A code of 0 marks a point without heights. z and nz then stay empty and PosaPuntLinia
        // stores only the position.
        if (fc->registres_3d && fc->registres_3d[e].codi_nz != 0)
        {
            if (LlegeixValorsZElement(&fc->z, &fc->capacitat_z, &fc->registres_3d[e], 1, fc->f)) return 1;
            z = fc->z;
            nz = static_cast<uint32_t>(NombreValorsZ(fc->registres_3d[e].codi_nz, 1));
        }
        if (!PosaPuntLinia(m, k, PUNT_2D{xy[0], xy[1]}, z, nz) ||
            !PosaOrigensLinia(m, k, OrigensElement(capa, fc->index, e)))
            return 1;
    }
    return 0;
}

// Nodes of a ".nod" file, at the ends of their arcs. 0, or 1 after a message.
uint32_t CarregaNodes(MAGATZEM_LINIES *m, CAPA_ENTRADA_LINIES *capa, FITXERS_CAPA *fc,
                      const CAPCALERA_VECTOR &cap)
{
    // A node's position is worked out from the arcs that meet at it, so the arc file of the same
    // name has to be opened as well and its records held in memory.
    std::string nom_nod = std::string(capa->nom) + ".nod", nom_arc = std::string(capa->nom) + ".arc";
    CAPCALERA_VECTOR cap_arc;
    if (ObreFitxerCapa(&fc->f_arc, nom_arc, ".arc", &cap_arc)) return 1;
    fc->arcs = LlegeixRegistresArcs(fc->f_arc, cap_arc.n_elements, nom_arc.c_str(), true);
    // Null is a failure only when there was something to read; an arc file with no arcs may give
    // null too.
    if (!fc->arcs && cap_arc.n_elements) return 1;
    if (!Posiciona(fc->f, MIDA_CAPCALERA_VECTOR))
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom_nod.c_str());
        return 1;
    }
    fc->nodes = LlegeixRegistresNodes(fc->f, cap.n_elements, nom_nod.c_str(), true);
    if (!fc->nodes && cap.n_elements) return 1;
    // Nodes are stored without heights whatever their header says. Were the flag left on,
    // CarregaCapesEntradaLinies would mark the whole store as having them.
    capa->te_alcades = 0;
    for (uint32_t e = 0; e < cap.n_elements; e++)
    {
        PUNT_2D p;
        if (LlegeixCoordenadesNode(&p, nullptr, e, fc->nodes, cap.n_elements, fc->f, fc->arcs, nullptr,
                                   cap_arc.n_elements, fc->f_arc, 0))
            return 1;
        if (!CoordenadesFinites(&p.x, 2, e, nom_nod)) return 1;
        if (ForaContorn(m, capa, p)) continue;
        uint32_t k = NovaLinia(m);
        if (k == UINT32_MAX || !PosaPuntLinia(m, k, p, nullptr, 0) ||
            !PosaOrigensLinia(m, k, OrigensElement(capa, fc->index, e)))
            return 1;
    }
    return 0;
}

// The polygon file under the arcs of a polygon layer, and the sides of every arc. 0, or 1 after
// a message.
uint32_t LlegeixCostats(CAPA_ENTRADA_LINIES *capa, FITXERS_CAPA *fc, uint32_t n_arcs, uint8_t *indicadors)
{
    std::string nom = std::string(capa->nom_poligons) + ".pol";
    CAPCALERA_VECTOR cap;
    if (ObreFitxerCapa(&fc->f_pol, nom, ".pol", &cap)) return 1;
    *indicadors = cap.indicadors;
    // The result belongs to fc, which frees it. The header flags also go back to the caller,
    // because CarregaArcs needs bit 0x20 to interpret the sides.
    fc->costats = LlegeixCostatsArcsPoligons(fc->f_pol, n_arcs, nullptr, cap.n_elements, cap.indicadors);
    if (!fc->costats)
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom.c_str());
        return 1;
    }
    return 0;
}

// The heights of an arc of code k as k' values per vertex (one set repeated when k < 0).
std::vector<double> AlcadesPerVertex(const double *z, int32_t codi, uint32_t nv, uint32_t *k)
{
    *k = static_cast<uint32_t>(codi < 0 ? -codi : codi);
    // With code -2, z = {10, 20} and 3 vertices, the result is 10, 20, 10, 20, 10, 20. With code 2
    // the six values are already per vertex and are copied in order. Either way k is 2, so
    // TreuVertexsRepetits can treat both kinds alike.
    std::vector<double> r;
    if (!z || *k == 0) return r;
    r.reserve(static_cast<size_t>(*k) * nv);
    for (uint32_t i = 0; i < nv; i++)
        for (uint32_t j = 0; j < *k; j++)
            r.push_back(codi < 0 ? z[j] : z[static_cast<size_t>(i) * *k + j]);
    return r;
}

// Arcs of an arc file, or of the arc file under a polygon layer. 0, or 1 after a message.
uint32_t CarregaArcs(MAGATZEM_LINIES *m, CAPA_ENTRADA_LINIES *capa, FITXERS_CAPA *fc,
                     const CAPCALERA_VECTOR &cap)
{
    std::string nom = std::string(capa->nom) + capa->tipus;
    uint32_t n = cap.n_elements;
    fc->arcs = LlegeixRegistresArcs(fc->f, n, nom.c_str(), true);
    if (!fc->arcs && n) return 1;
    if (capa->te_alcades)
    {
        fc->registres_3d = LlegeixRegistres3DArcs(fc->f, fc->arcs, n, nullptr, nullptr);
        if (!fc->registres_3d) return 1;
    }
    uint8_t indicadors_pol = 0;
    if (capa->nom_poligons && LlegeixCostats(capa, fc, n, &indicadors_pol)) return 1;
    // Added in 64 bits, as the sum over all arcs may not fit in 32. It is an upper limit, because
    // the loop below can drop arcs and vertices.
    uint64_t total = 0;
    for (uint32_t e = 0; e < n; e++)
        total += fc->arcs[e].n_vertexs;
    if (!ReservaVertexs(m, total)) return 1;
    // Declared outside the loop so their memory is reused from arc to arc.
    std::vector<PUNT_2D> v, vs;
    std::vector<double> z, zs;
    for (uint32_t e = 0; e < n; e++)
    {
        uint32_t c0 = 0, c1 = 0;
        if (fc->costats)
        {
            c0 = fc->costats[2 * e];
            c1 = fc->costats[2 * e + 1];
            // An arc with a side that has no polygon assigned is not part of the polygon layer and
            // is skipped.
            if (c0 == SENSE_POLIGON || c1 == SENSE_POLIGON) continue;
            // With OPCIO_LINIES_VORA_UNIVERSAL only arcs bordering polygon 0 are wanted: sides 3
            // and 5 are skipped, 3 and 0 are kept. Files with bit 0x20 are exempt, because their
            // two sides can hold the same polygon number and the test would discard nearly all
            // their arcs.
            if (!(indicadors_pol & 0x20) && (m->opcions & OPCIO_LINIES_VORA_UNIVERSAL) && c0 != 0 && c1 != 0)
                continue;
        }
        if (!EstaSeleccionat(capa, e)) continue;
        const REGISTRE_ARC &a = fc->arcs[e];
        // Uses the envelope in the arc record, so arcs outside are dropped without reading their
        // heights or vertices.
        if (EnvolupantForaContorn(m, capa, a.envolupant)) continue;
        uint32_t kz = 0;
        z.clear();
        if (fc->registres_3d && fc->registres_3d[e].codi_nz != 0)
        {
            if (LlegeixValorsZElement(&fc->z, &fc->capacitat_z, &fc->registres_3d[e], a.n_vertexs, fc->f))
                return 1;
            z = AlcadesPerVertex(fc->z, fc->registres_3d[e].codi_nz, a.n_vertexs, &kz);
        }
        v.resize(a.n_vertexs);
        // The position is changed only when it is not already right: arcs stored one after another
        // are read straight through, while those after a skipped arc or a height read are sought.
        if ((Posicio(fc->f) != a.offset_vertexs && !Posiciona(fc->f, a.offset_vertexs)) ||
            !LlegeixDoubles(fc->f, &v[0].x, 2 * static_cast<size_t>(a.n_vertexs)))
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom.c_str());
            return 1;
        }
        if (!CoordenadesFinites(&v[0].x, 2 * static_cast<size_t>(a.n_vertexs), e, nom)) return 1;
        TreuVertexsRepetits(m, v, z, kz, &vs, &zs);
        // An arc whose vertices all fall together has no length left and makes no line.
        if (vs.size() < 2) continue;
        uint32_t k = NovaLinia(m);
        if (k == UINT32_MAX || !PosaVertexsLinia(m, k, vs, zs, kz)) return 1;
        if (fc->costats)
        {
            // Marks which side of the arc faces polygon 0. With OPCIO_LINIES_VORA_UNIVERSAL, sides
            // (3, 0) give LINIA_COSTAT_1 and (0, 3) give LINIA_COSTAT_2; with
            // OPCIO_LINIES_TOTS_ARCS_POL it is the reverse. Sides (3, 5) give 0. The first option
            // wins if both are set.
            uint8_t ind = 0;
            if (m->opcions & OPCIO_LINIES_VORA_UNIVERSAL)
                ind = c0 != 0 && c1 == 0 ? LINIA_COSTAT_1 : c0 == 0 ? LINIA_COSTAT_2 : 0;
            else if (m->opcions & OPCIO_LINIES_TOTS_ARCS_POL)
                ind = c0 != 0 && c1 == 0 ? LINIA_COSTAT_2 : c0 == 0 ? LINIA_COSTAT_1 : 0;
            m->linies[k].indicadors = ind;
        }
        if (!PosaOrigensLinia(m, k, OrigensElement(capa, fc->index, e))) return 1;
    }
    return 0;
}

// Opens the layer and passes it to the reader for its type. fc lives in this frame, so its arrays
// and secondary files are released on each return, while capa->fitxer stays open for the caller to
// close.
uint32_t CarregaCapaTopologica(MAGATZEM_LINIES *m, CAPA_ENTRADA_LINIES *capa, bool atributs)
{
    FITXERS_CAPA fc;
    CAPCALERA_VECTOR cap;
    if (ObreCapaTopologica(m, capa, atributs, &fc, &cap)) return 1;
    if (capa->tipus == TIPUS_CAPA_PNT) return CarregaPunts(m, capa, &fc, cap);
    if (capa->tipus == TIPUS_CAPA_NOD) return CarregaNodes(m, capa, &fc, cap);
    return CarregaArcs(m, capa, &fc, cap);
}

// Step 1 of the load: an empty store with its first arrays.
uint32_t PreparaMagatzem(MAGATZEM_LINIES *m)
{
    // Releases what an earlier load left, so the pointers must be null or owned by the store on
    // entry. arcs and extrems are not created again here.
    free(m->arcs);
    free(m->extrems);
    m->arcs = nullptr;
    m->extrems = nullptr;
    // Each line is released before the array that holds it, as afterwards its contents could no
    // longer be reached.
    for (uint32_t i = 0; i < m->n_linies; i++)
        AlliberaLiniaMagatzem(&m->linies[i]);
    free(m->linies);
    free(m->origens);
    free(m->vertexs);
    AlliberaReservaEnvolupants(&m->reserva);
    m->n_linies = m->n_origens = m->n_vertexs = 0;
    m->linies = static_cast<LINIA_MAGATZEM *>(calloc(CAPACITAT_INICIAL_LINIES, sizeof(LINIA_MAGATZEM)));
    m->origens = static_cast<ORIGEN_LINIA *>(malloc(CAPACITAT_INICIAL_ORIGENS * sizeof(ORIGEN_LINIA)));
    m->vertexs = nullptr;
    // A capacity is set only for an array that exists, so a partly failed preparation still leaves
    // a store whose sizes match its pointers.
    m->capacitat_linies = m->linies ? CAPACITAT_INICIAL_LINIES : 0;
    m->capacitat_origens = m->origens ? CAPACITAT_INICIAL_ORIGENS : 0;
    m->capacitat_vertexs = 0;
    bool ok = m->linies && m->origens;
    // Points live in their envelopes, so a load of points alone needs neither the vertex array nor
    // the envelope reserve.
    if (ok && !(m->opcions & OPCIO_LINIES_PUNTS))
    {
        m->vertexs = static_cast<PUNT_2D *>(malloc(CAPACITAT_INICIAL_VERTEXS * sizeof(PUNT_2D)));
        m->capacitat_vertexs = m->vertexs ? CAPACITAT_INICIAL_VERTEXS : 0;
        ok = m->vertexs != nullptr;
        if (ok) return IniciaReservaEnvolupants(&m->reserva, N_RESERVA_ENVOLUPANTS);
    }
    if (!ok)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    return 0;
}

} // namespace

namespace kxtopo
{
// Step 5: lengths on the ellipsoid when the fields carry them and the projection says how.
void PreparaLongitudsEllipsoidals(MAGATZEM_LINIES *m)
{
    // The mode starts as "none" and is raised only at the very end, so each early return leaves
    // ellipsoidal lengths switched off.
    m->mode_longitud_ellipsoidal = SENSE_LONGITUD_ELLIPSOIDAL;
    free(m->longituds_ellipsoidals);
    m->longituds_ellipsoidals = nullptr;
    if (!m->nom_sortida || !(m->opcions & (OPCIO_LINIES_ARCS | OPCIO_LINIES_ARCS_SENSE_RETALL)) ||
        !m->md_resultat || !EsCampsAmbMesuresEllipsoidals())
        return;
    const char *id = m->md_resultat->SistRefHoritzontal.HorizontalSystemIdentifier;
    // The projection's property is itself the mode: 0, 1 and 2 are accepted, while a value such as
    // -1 or 3 leaves the lengths off without a message.
    int mode = DonaPropietatProjeccio(id, PROPIETAT_PRJ_EQUIDISTANT);
    if (mode < 0 || mode > 2) return;
    // Objects from an earlier load go first, the transformation before the reference system it was
    // built from.
    AlliberaTransformacioSistRef(m->transformacio);
    AlliberaSistemaReferencia(m->sist_ref);
    m->transformacio = nullptr;
    m->sist_ref = CreaSistemaReferencia(id, nullptr, nullptr, 1);
    if (m->sist_ref)
        m->transformacio =
            CreaTransformacioSistRef(m->sist_ref, nullptr, TRANSF_SR_DIRECTA | TRANSF_SR_NOMES_GEOGRAFIQUES);
    // All three steps must succeed. Otherwise both objects are released and set to null, so half
    // of the pair is not left behind.
    if (!m->sist_ref || !m->transformacio || FixaEllipsoideMesures(m->sist_ref) != 0)
    {
        AlliberaTransformacioSistRef(m->transformacio);
        AlliberaSistemaReferencia(m->sist_ref);
        m->transformacio = nullptr;
        m->sist_ref = nullptr;
        return;
    }
    // Set last, so an accepted mode goes together with a ready sist_ref and transformacio.
    m->mode_longitud_ellipsoidal = static_cast<uint32_t>(mode);
}

// The arcs of a topological layer for the direct writer: sides, selection, heights and origins as
// CarregaArcs reads them, the vertices given whole to the receiver.
uint32_t RecorreArcsCapa(MAGATZEM_LINIES *m, CAPA_ENTRADA_LINIES *capa, bool atributs, const RECEPTOR_ARC &receptor)
{
    FITXERS_CAPA fc;
    CAPCALERA_VECTOR cap;
    if (ObreCapaTopologica(m, capa, atributs, &fc, &cap)) return 1;
    std::string nom = std::string(capa->nom) + capa->tipus;
    uint32_t n = cap.n_elements;
    fc.arcs = LlegeixRegistresArcs(fc.f, n, nom.c_str(), true);
    if (!fc.arcs && n) return 1;
    if (capa->te_alcades)
    {
        fc.registres_3d = LlegeixRegistres3DArcs(fc.f, fc.arcs, n, nullptr, nullptr);
        if (!fc.registres_3d) return 1;
    }
    uint8_t indicadors_pol = 0;
    if (capa->nom_poligons && LlegeixCostats(capa, &fc, n, &indicadors_pol)) return 1;
    // Unlike CarregaArcs, this loop does not clip, remove repeated vertices or apply the universal
    // edge option, and adds no lines to the store.
    std::vector<PUNT_2D> v;
    std::vector<double> z;
    for (uint32_t e = 0; e < n; e++)
    {
        if (fc.costats && (fc.costats[2 * e] == SENSE_POLIGON || fc.costats[2 * e + 1] == SENSE_POLIGON)) continue;
        if (!EstaSeleccionat(capa, e)) continue;
        const REGISTRE_ARC &a = fc.arcs[e];
        // Arcs too short to be a line are passed over before reading, which also guarantees that
        // v[0] exists below.
        if (a.n_vertexs < 2) continue;
        int32_t codi = 0;
        z.clear();
        if (fc.registres_3d && fc.registres_3d[e].codi_nz != 0)
        {
            if (LlegeixValorsZElement(&fc.z, &fc.capacitat_z, &fc.registres_3d[e], a.n_vertexs, fc.f)) return 1;
            codi = fc.registres_3d[e].codi_nz;
            // Heights go to the receiver as stored, not expanded: for 5 vertices, code -2 gives 2
            // values and code 2 gives 10. The receiver needs codi to tell them apart.
            size_t nz = static_cast<size_t>(codi < 0 ? -codi : codi) * (codi < 0 ? 1 : a.n_vertexs);
            z.assign(fc.z, fc.z + nz);
        }
        v.resize(a.n_vertexs);
        if ((Posicio(fc.f) != a.offset_vertexs && !Posiciona(fc.f, a.offset_vertexs)) ||
            !LlegeixDoubles(fc.f, &v[0].x, 2 * static_cast<size_t>(a.n_vertexs)))
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
            return 1;
        }
        if (!CoordenadesFinites(&v[0].x, 2 * static_cast<size_t>(a.n_vertexs), e, nom)) return 1;
        // A receiver that returns false stops the walk, and this function adds no message of its
        // own.
        if (!receptor(v, z, codi, OrigensElement(capa, fc.index, e))) return 1;
    }
    return 0;
}
} // namespace kxtopo

// Fills capa from a path: type, base names, table description, field map and record buffer. No
// geometry is read and capa->fitxer stays null until the load. On failure, whatever was already
// allocated stays in capa for its owner to release.
uint32_t ObreCapaEntradaLinies(CAPA_ENTRADA_LINIES *capa, const char *cami, uint8_t principal)
{
    char ext[8];
    DonaExtensio(ext, 7, cami ? cami : "");
    // A path without extension is taken as a ".vec". A polygon file gets the arc type, because its
    // lines are its arcs. A null path also gives an empty extension, hence the separate test of
    // cami below.
    const char *tipus = !*ext || Es(ext, "vec") ? TIPUS_CAPA_VEC
                        : Es(ext, "arc")        ? TIPUS_CAPA_ARC
                        : Es(ext, "pnt")        ? TIPUS_CAPA_PNT
                        : Es(ext, "pol")        ? TIPUS_CAPA_ARC
                        : Es(ext, "shp")        ? TIPUS_CAPA_SHP
                                                : nullptr;
    if (!cami || !tipus)
    {
        MostraErrorMissatge(msg_general::Extensio_fitxer_incorrecta_s, ext);
        return 1;
    }
    capa->tipus = tipus;
    std::string base = DonaCamiSenseExtensio(cami);
    // For polygons nom becomes the base name of the arc file and nom_poligons that of the polygon
    // file. A non-null nom_poligons is what later makes CarregaArcs read the sides.
    if (Es(ext, "pol"))
    {
        char arcs[MIDA_CAMI];
        DonaFitxerArcsDePoligons(arcs, cami);
        if (!*arcs) return 1;
        capa->nom_poligons = strdup(base.c_str());
        capa->nom = strdup(DonaCamiSenseExtensio(arcs));
        if (!capa->nom_poligons || !capa->nom)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
    }
    else if (!(capa->nom = strdup(base.c_str())))
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    // Neutral values: an ordinary layer that does not clip and takes no heights from a field. A
    // caller wanting something else has to set it after this call, or it would be overwritten.
    capa->fitxer = nullptr;
    capa->retall = 0;
    capa->condicions = nullptr;
    capa->principal = principal;
    capa->camp_alcada = SENSE_CAMP_ALCADA;

    // The pointers are compared, not the texts. That works because tipus was taken from these same
    // constants above.
    if (tipus == TIPUS_CAPA_VEC)
    {
        capa->taula = TaulaVec();
        if (!capa->taula)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
    }
    else if (tipus == TIPUS_CAPA_SHP)
    {
        std::string dbf = std::string(capa->nom) + ".dbf";
        capa->taula = ObreDBF(dbf.c_str(), OBRE_DBF_SENSE_REL);
        if (!capa->taula) return 1;
    }
    else
    {
        std::string fitxer = std::string(capa->nom) + tipus;
        capa->taula = TaulaDeMetaDades(fitxer.c_str());
        if (!capa->taula) return 1;
    }
    // At least one entry is requested because malloc(0) may return null, which would be mistaken
    // for lack of memory in a table without fields.
    capa->mapa_camps =
        static_cast<uint32_t *>(malloc(std::max<uint32_t>(capa->taula->ncamps, 1) * sizeof(uint32_t)));
    // The extra zeroed byte leaves a terminator after a full record.
    capa->registre = static_cast<char *>(calloc(capa->taula->BytesPerRegistre + 1, 1));
    if (!capa->mapa_camps || !capa->registre)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    // No field goes to the result until one is mapped; AfegeixAlcadaDesDeCamp skips a height field
    // still in this state.
    for (uint32_t i = 0; i < capa->taula->ncamps; i++)
        capa->mapa_camps[i] = CAMP_NO_TRANSFERIT;
    return 0;
}

// Returns two polygon numbers per arc, in an array the caller frees, or null on failure without a
// message of its own. The flags choose the source: the per-arc table after the header, or the arc
// lists of the polygons. poligons may be null, and the records are then read here.
uint32_t *LlegeixCostatsArcsPoligons(FILE *f, uint32_t n_arcs, const REGISTRE_POLIGON *poligons,
                                     uint32_t n_poligons, uint8_t indicadors)
{
    // Only with bits 0x08 and 0x20 set and 0x01 clear are the polygon lists walked. In the other
    // combinations the sides come directly from the table.
    if (!((indicadors & 0x08) && (indicadors & 0x20) && !(indicadors & 0x01)))
    {
        if (!Posiciona(f, MIDA_CAPCALERA_VECTOR)) return nullptr;
        return LlegeixPoligonsDeCadaArc(f, n_arcs, nullptr, false);
    }
    // Guards the size calculation where size_t has 32 bits: from 536,870,912 arcs on, 8 bytes per
    // arc would no longer fit.
    if (static_cast<uint64_t>(n_arcs) * 2 > SIZE_MAX / sizeof(uint32_t)) return nullptr;
    auto *costats = static_cast<uint32_t *>(
        malloc(std::max<size_t>(2 * static_cast<size_t>(n_arcs), 1) * sizeof(uint32_t)));
    if (!costats) return nullptr;
    // Arcs that appear in no polygon's list keep this value, and the loaders then skip them.
    std::fill(costats, costats + 2 * static_cast<size_t>(n_arcs), SENSE_POLIGON);
    // Set only when the records are read here. Records passed in by the caller are not freed, and
    // free accepts the null left in that case.
    REGISTRE_POLIGON *propis = nullptr;
    if (!poligons)
    {
        // The polygon records come after the header and a block of 8 bytes per arc.
        if (!Posiciona(f, MIDA_CAPCALERA_VECTOR + static_cast<uint64_t>(n_arcs) * 8))
        {
            free(costats);
            return nullptr;
        }
        propis = LlegeixRegistresPoligons(f, n_poligons, n_arcs, nullptr, false);
        if (!propis && n_poligons)
        {
            free(costats);
            return nullptr;
        }
        poligons = propis;
    }
    bool ok = true;
    for (uint32_t p = 0; ok && p < n_poligons; p++)
    {
        if (!Posiciona(f, poligons[p].offset_arcs))
        {
            ok = false;
            break;
        }
        for (uint32_t i = 0; ok && i < poligons[p].n_arcs; i++)
        {
            uint8_t b[MIDA_ENTRADA_LLISTA_ARCS];
            if (fread(b, sizeof b, 1, f) != 1)
            {
                ok = false;
                break;
            }
            // The arc number takes the four bytes after the first byte of the entry, which is not
            // used here.
            uint32_t arc = kxle::TreuU32(b + 1);
            // An arc number from the file is checked before it is used as an index.
            if (arc >= n_arcs)
            {
                ok = false;
                break;
            }
            // The lists do not say which side is meant, so both get the polygon. If polygons 2 and
            // 7 both list arc 4, places 8 and 9 end up as 7, the last one read.
            costats[2 * static_cast<size_t>(arc)] = costats[2 * static_cast<size_t>(arc) + 1] = p;
        }
    }
    free(propis);
    if (!ok)
    {
        free(costats);
        return nullptr;
    }
    return costats;
}

// Gives lines one more height per vertex, taken from a field of their layer's table. It goes
// through the result record, so the result table must already exist and the height field must be
// mapped to it.
uint32_t AfegeixAlcadaDesDeCamp(MAGATZEM_LINIES *m)
{
    bool cal = false;
    for (uint32_t i = 0; i < m->n_capes; i++)
        cal = cal || m->capes[i].camp_alcada < SENSE_CAMP_ALCADA;
    if (!cal) return 0;
    // Without a result table or record there is nothing to take heights from, and that is a
    // success. Only a heights array that could not be created returns 1.
    if (!AsseguraAlcades(m) || !m->taula_resultat || !m->registre_a) return m->alcades ? 0 : 1;
    // One input table is open at a time. It is changed only when the layer changes, so successive
    // origins of the same layer share one opening.
    CAPA_ENTRADA_LINIES *oberta = nullptr;
    uint32_t resultat = 0;
    for (uint32_t k = 0; k < m->n_linies && resultat == 0; k++)
        for (uint32_t j = 0; j < m->linies[k].n_origens; j++)
        {
            CAPA_ENTRADA_LINIES *capa = DonaOrigensLinia(m, &m->linies[k])[j].capa;
            // The first limit means that no height field was chosen; the second discards an index
            // beyond the layer's own fields.
            if (!capa || capa->camp_alcada >= SENSE_CAMP_ALCADA || capa->camp_alcada >= capa->taula->ncamps)
                continue;
            uint32_t camp = capa->mapa_camps[capa->camp_alcada];
            if (camp == CAMP_NO_TRANSFERIT || camp >= m->taula_resultat->ncamps) continue;
            if (oberta != capa)
            {
                if (oberta) TancaTaulaCapaEntrada(oberta);
                oberta = nullptr;
                if (!ObreTaulaCapaEntrada(capa, true))
                {
                    // The break leaves only the loop over origins; the outer loop stops because
                    // resultat is no longer 0, and the open table is closed at the end.
                    resultat = 1;
                    break;
                }
                oberta = capa;
            }
            if (OmpleRegistreTaulaResultat(m, m->registre_a, k, j))
            {
                resultat = 1;
                break;
            }
            const CAMP_BD_XP &c = m->taula_resultat->Camp[camp];
            // Fields have a fixed width and no terminator, so the bytes are copied to a string
            // before they are parsed.
            std::string text(m->registre_a + c.BytesAcumulats, c.BytesPerCamp);
            double valor;
            // Blank or non-numeric text adds nothing and is not an error, so lines of one layer
            // can end up with different numbers of heights.
            if (sscanf(text.c_str(), "%lf", &valor) != 1) continue;
            const LINIA_MAGATZEM *l = &m->linies[k];
            // A point has no vertices but does have one position, so it counts as one.
            uint32_t nv = l->n_vertexs ? l->n_vertexs : 1, kz = l->alcades_per_vertex;
            std::vector<double> noves;
            const double *z = DonaAlcadesLinia(m, l);
            // The new value goes after the existing ones of each vertex. Heights {5, 6} with kz =
            // 1 and a field value of 9 become {5, 9, 6, 9} with 2 per vertex.
            for (uint32_t i = 0; i < nv; i++)
            {
                if (z)
                    noves.insert(noves.end(), z + static_cast<size_t>(i) * kz,
                                 z + static_cast<size_t>(i + 1) * kz);
                noves.push_back(valor);
            }
            // Room is asked for while the line still has its old heights, so a failure here leaves
            // it intact. Only then are the old ones removed and the new start noted, before the
            // real append moves n_alcades on.
            if (!AfegeixAlcadesMagatzem(m, static_cast<uint32_t>(noves.size()), nullptr))
            {
                resultat = 1;
                break;
            }
            TreuAlcadesLinia(m, k);
            m->linies[k].alcades = m->n_alcades;
            AfegeixAlcadesMagatzem(m, static_cast<uint32_t>(noves.size()), noves.data());
            // Updated inside the loop over origins, so a line with several origins gains one
            // height for each that gives a number, and the next round starts from the enlarged
            // set.
            m->linies[k].alcades_per_vertex = kz + 1;
        }
    if (oberta) TancaTaulaCapaEntrada(oberta);
    return resultat;
}

// Runs the whole load: empties the store, prepares the clipping outline, reads the layers in order
// and finally, with attributes, builds the result table and adds the heights from fields. It
// returns 1 at the first failure, leaving in the store what was read so far.
uint32_t CarregaCapesEntradaLinies(MAGATZEM_LINIES *m, uint32_t mode)
{
    if (PreparaMagatzem(m) || PreparaContornRetall(m)) return 1;
    // Set before the first layer is read, because repeated vertices are already compared during
    // loading.
    if (!(m->opcions & OPCIO_LINIES_PARELLES))
        FixaTolerancies(m->tolerancies.precisio, m->tolerancies.precisio);
    for (uint32_t i = 0; i < m->n_capes; i++)
    {
        CAPA_ENTRADA_LINIES *capa = &m->capes[i];
        // Clipping layers take part as lines only when arcs are being produced; otherwise they are
        // not loaded here.
        if (!(m->opcions & OPCIO_LINIES_ARCS) && capa->retall == 1) continue;
        // A clipping layer brings its attributes only if it is also the principal one; otherwise
        // its lines carry just the mark that OrigenRetall gives them.
        bool atributs = mode == CARREGA_AMB_ATRIBUTS && (capa->retall != 1 || capa->principal == 1);
        uint32_t abans = m->n_linies;
        uint32_t r = capa->tipus == TIPUS_CAPA_VEC   ? CarregaCapaVec(m, capa, atributs)
                     : capa->tipus == TIPUS_CAPA_SHP ? CarregaCapaShapefile(m, capa, atributs)
                                                     : CarregaCapaTopologica(m, capa, atributs);
        // Closed before the result is examined, so a failed load does not leave the file open. The
        // null stops a later release from closing it again.
        if (capa->fitxer) fclose(capa->fitxer);
        capa->fitxer = nullptr;
        if (r) return 1;
        // Load numbers are set again over all the lines this layer added, whichever loader created
        // them, so they run on from one layer to the next.
        for (uint32_t k = abans; k < m->n_linies; k++)
            m->linies[k].num_carrega = k;
        // Lines of clipping layers are in the store but are left out of this count.
        if (capa->retall != 1) m->n_linies_carregades += m->n_linies - abans;
        // Read after the load because the loaders can change it, as CarregaNodes does.
        if (capa->te_alcades) m->opcions |= OPCIO_LINIES_AMB_Z;
    }
    PreparaLongitudsEllipsoidals(m);
    if (mode != CARREGA_AMB_ATRIBUTS) return 0;
    if (CreaTaulaResultatLinies(m)) return 1;
    // Has to come after CreaTaulaResultatLinies, since it reads the values through the result
    // table.
    return AfegeixAlcadaDesDeCamp(m);
}
