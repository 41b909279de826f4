// Index: the per-arc steps (snapping, vertex removal, writing the vertices, the records, the
// heights); the ".vec" and arc-layer roads; the final moves (vertex data behind the records, the
// height section) and the result table.
#include "topo/direct_arc_writer.h"

#include "dbf/dbf_descriptors.h"
#include "general/areas.h"
#include "general/block_release.h"
#include "general/byte_moves.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"
#include "refsys/ellipsoidal_measures.h"
#include "refsys/transformations.h"
#include "topo/line_loading_intern.h"
#include "topo/result_table.h"
#include "topo/result_writer.h"
#include "topo/vertex_index.h"
#include "vector/height_section.h"
#include "vector/tolerance_geometry.h"
#include "vector/topology_index.h"
#include "vector/topology_records.h"
#include "vector/vec_ascii.h"
#include "vector/vector_header.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace kxtopo;

// Closes the gap left by vertex i, and by its k heights when there are any. With n = 5, i = 1 and
// k = 2, three vertices move down one place and six heights move from index 4 to index 2. The
// arrays keep their size, so the caller must lower its own count.
void EliminaVertexIAlcades(PUNT_2D *vertexs, double *alcades, uint32_t n, int32_t k, uint32_t i)
{
    if (!vertexs || i >= n) return;
    memmove(vertexs + i, vertexs + i + 1, (n - i - 1) * sizeof(PUNT_2D));
    if (!alcades || k <= 0) return;
    size_t ku = static_cast<size_t>(k);
    memmove(alcades + i * ku, alcades + (i + 1) * ku, (n - i - 1) * ku * sizeof(double));
}

namespace
{
// The state of one direct write.
struct ESCRIPTURA_DIRECTA
{
    MAGATZEM_LINIES *m;
    float precisio;
    // Until CompletaEscripturaDirecta shifts them, the vertex offsets in these records count from
    // the start of the vertex data, not from the start of the finished file.
    std::vector<REGISTRE_ARC> arcs;
    // Two per arc, start then end, so those of arc a are at 2a and 2a + 1.
    std::vector<EXTREM_ARC> extrems;
    // Either empty or one value per arc, in arc order.
    std::vector<double> longituds_e;
    // When amb_z is set, one per arc, including arcs of layers without heights.
    std::vector<REGISTRE_3D> registres_3d;
    uint64_t mida_vertexs = 0; // bytes of vertex data written from offset 0
    FILE *f_z = nullptr;       // the heights while the arcs are written
    std::string nom_z;
    bool amb_z = false;
    std::vector<PUNT_2D> geo;

    // Runs on every way out of CarregaLiniesComArcs, so the temporary height file goes on failure
    // as well as on success. It is closed before it is deleted, because Windows does not normally
    // delete an open file.
    ~ESCRIPTURA_DIRECTA()
    {
        if (f_z) fclose(f_z);
        if (!nom_z.empty()) EsborraFitxer(nom_z.c_str());
    }

    // Snaps a line end to the index: an earlier point within Precision takes its place. False after
    // message 264.
    bool Ajusta(PUNT_2D *p)
    {
        uint32_t posicio = 0;
        uint32_t r = CercaOInsereixVertex(p, &posicio, &m->index_vertexs, &precisio);
        if (r == 2) return false;
        if (r == 1) *p = m->index_vertexs.punts[posicio];
        return true;
    }
    bool Proper(const PUNT_2D &a, const PUNT_2D &b) const
    {
        return EsDistanciaMenorTol(a.x, a.y, b.x, b.y, precisio) != 0;
    }

    // The ends snapped, middle vertices within Precision of the last kept one dropped, the last
    // vertex kept at the line's end. Heights (k per vertex, k > 0) follow their vertices. The count
    // left; below 2 the line is skipped. 0 after message 264 (UINT32_MAX).
    uint32_t Depura(std::vector<PUNT_2D> &v, std::vector<double> &z, int32_t k)
    {
        uint32_t n = static_cast<uint32_t>(v.size());
        if (n == 0) return 0;
        double *pz = z.empty() ? nullptr : z.data();
        // The start is snapped before the loop, so the middle vertices are measured from its final
        // position.
        if (!Ajusta(&v[0])) return UINT32_MAX;
        if (n == 1) return 1;
        uint32_t i = 1;
        // After a removal i stays, because the next vertex has moved into its place. The distance
        // is taken from the last kept vertex: with Precision 1 and x = 0, 0.6, 1.2, 5, the vertex
        // at 0.6 goes and 1.2 stays, being 1.2 away from 0. The last vertex is left out of the
        // loop.
        while (i + 1 < n)
            if (Proper(v[i], v[i - 1]))
            {
                EliminaVertexIAlcades(v.data(), pz, n, k, i);
                n--;
            }
            else
                i++;
        // Snapping can bring the end closer to the vertex before it, so that pair is compared only
        // afterwards. The loop leaves both ends in place, so n is at least 2 here.
        if (!Ajusta(&v[n - 1])) return UINT32_MAX;
        // With Precision 1, x = 0, 3, 3.5 loses the 3 and becomes 0, 3.5. A line of two vertices
        // at 0 and 0.5 loses its end, and Afegeix then skips it.
        if (Proper(v[n - 1], v[n - 2]))
        {
            // The last vertex takes the place of the last kept one when that leaves the line
            // longer than Precision at its end; otherwise it goes.
            uint32_t treu = n >= 3 && !Proper(v[n - 1], v[n - 3]) ? n - 2 : n - 1;
            EliminaVertexIAlcades(v.data(), pz, n, k, treu);
            n--;
        }
        v.resize(n);
        if (pz && k > 0) z.resize(static_cast<size_t>(n) * static_cast<size_t>(k));
        return n;
    }

    // One arc: its vertices to the output, its records and ends, its heights. False after a
    // message.
    bool Escriu(std::vector<PUNT_2D> &v, const std::vector<double> &z, int32_t k,
                const std::vector<ORIGEN_LINIA> &origens)
    {
        // Needs at least one vertex, as v[0] is read without a test; Afegeix lets through only
        // lines of two or more.
        uint32_t n = static_cast<uint32_t>(v.size());
        uint32_t num = static_cast<uint32_t>(arcs.size());
        // Offsets in the arc records have 32 bits, so the vertex data is refused before it would
        // pass that range.
        if (mida_vertexs + static_cast<uint64_t>(n) * MIDA_VERTEX > UINT32_MAX)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            return false;
        }
        REGISTRE_ARC a;
        InicialitzaRegistreArc(&a);
        a.n_vertexs = n;
        a.offset_vertexs = static_cast<uint32_t>(mida_vertexs);
        // The envelope starts as the first vertex alone, so no starting extremes are needed and
        // the loop only widens it.
        a.envolupant = ENVOLUPANT{v[0].x, v[0].x, v[0].y, v[0].y};
        for (const PUNT_2D &p : v)
            AmpliaEnvolupantAmbVertex(&p, &a.envolupant);
        double longitud = 0.0;
        CalculaLongitudPolilinia(&v[0].x, n, &longitud);
        a.longitud = longitud;
        if (!EscriuVertexsFitxer(m->fitxer_sortida, v.data(), n))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            return false;
        }
        // Raised only after the vertices are written, it is the offset of the next arc: after a
        // first arc of 3 vertices, the second starts at 3 * MIDA_VERTEX.
        mida_vertexs += static_cast<uint64_t>(n) * MIDA_VERTEX;
        arcs.push_back(a);
        EXTREM_ARC e0, e1;
        OmpleExtremArc(&e0, v[0].x, v[0].y, 0, num, 0xFFFFFFFFu);
        OmpleExtremArc(&e1, v[n - 1].x, v[n - 1].y, 1, num, 0xFFFFFFFFu);
        extrems.push_back(e0);
        extrems.push_back(e1);
        // Without a transformation the length stored is 0, which keeps longituds_e in step with
        // arcs.
        if (m->mode_longitud_ellipsoidal <= 2)
        {
            double le = 0.0;
            if (m->transformacio)
            {
                // The transformation overwrites its points, so it works on a copy and v keeps its
                // coordinates. The cast below needs PUNT_2D and PUNT_GEO_MESURES to have the same
                // layout.
                geo = v;
                TransformaPuntsSistRef(m->transformacio, &geo[0].x, &n, 1);
                le = CalculaLongitudEllipsoidal(reinterpret_cast<const PUNT_GEO_MESURES *>(geo.data()), n);
            }
            longituds_e.push_back(le);
        }
        if (amb_z)
        {
            // An arc without heights keeps the record as set here, with OFFSET_Z_SENSE_VALORS;
            // otherwise its values go to the temporary file.
            REGISTRE_3D r;
            InicialitzaRegistre3D(&r, OFFSET_Z_SENSE_VALORS, 0);
            if (!z.empty() && k != 0 && EscriuValorsZElement(&r, z.data(), k, n, f_z)) return false;
            registres_3d.push_back(r);
        }
        // The store gets a line for the arc with its count, envelope, length and origins, but no
        // vertices, which are already in the output.
        uint32_t l = NovaLinia(m);
        if (l == UINT32_MAX) return false;
        m->linies[l].n_vertexs = n;
        m->linies[l].envolupant = a.envolupant;
        m->linies[l].longitud = a.longitud;
        return PosaOrigensLinia(m, l, origens);
    }

    // The path of every line from both kinds of layer: cleaned, then written. A line left with
    // fewer than two vertices is skipped and still returns true, so loading goes on; false means a
    // failure.
    bool Afegeix(std::vector<PUNT_2D> &v, std::vector<double> &z, int32_t k, const std::vector<ORIGEN_LINIA> &o)
    {
        uint32_t n = Depura(v, z, k);
        if (n == UINT32_MAX) return false;
        if (n < 2) return true;
        return Escriu(v, z, k, o);
    }
};

// The elements of a ".vec" text, each header line's position its origin. 0, or 1 after a message.
uint32_t EscriuArcsVec(ESCRIPTURA_DIRECTA *d, CAPA_ENTRADA_LINIES *capa)
{
    std::string nom = std::string(capa->nom) + ".vec";
    capa->fitxer = ObreFitxer(nom.c_str(), "rb");
    if (!capa->fitxer)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom.c_str());
        return 1;
    }
    FILE *f = capa->fitxer;
    AMPLADA_ETIQUETES amplada;
    std::vector<PUNT_2D> v;
    std::vector<double> z;
    kxvec::LINIA linia;
    uint32_t resultat = 0;
    for (;;)
    {
        uint32_t posicio = 0, n = 0;
        std::string etiqueta;
        if (!LlegeixCapcaleraElementVec(f, &posicio, &etiqueta, &n))
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
            resultat = 1;
            break;
        }
        // An element of no vertices marks the end of the text.
        if (n == 0) break;
        v.clear();
        z.clear();
        bool ok = true;
        for (uint32_t i = 0; ok && i < n; i++)
        {
            // The height starts as no-data, and the parser is given a place for it only when the
            // layer has heights, so z holds one value per vertex or nothing at all.
            double x = 0, y = 0, h = VALOR_NODATA_Z;
            ok = linia.Llegeix(f) && LlegeixLiniaPuntVec(linia.text, &x, &y, capa->te_alcades ? &h : nullptr);
            v.push_back(PUNT_2D{x, y});
            if (capa->te_alcades) z.push_back(h);
        }
        if (!ok)
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
            resultat = 1;
            break;
        }
        // Labels are measured for every element read, including those Afegeix then skips as too
        // short.
        amplada.Afegeix(etiqueta);
        if (!d->Afegeix(v, z, capa->te_alcades ? 1 : 0, {{posicio, capa}}))
        {
            resultat = 1;
            break;
        }
    }
    // Every way out of the loop comes through here, so the file is closed after a failure too.
    fclose(capa->fitxer);
    capa->fitxer = nullptr;
    // The first field of the table takes the gathered widths only once the whole text has been
    // read.
    if (resultat == 0 && capa->taula && capa->taula->ncamps) amplada.Aplica(&capa->taula->Camp[0]);
    return resultat;
}

// The heights flag of a layer before anything is written. 0, or 1 after a message.
uint32_t LlegeixTeAlcades(CAPA_ENTRADA_LINIES *capa)
{
    if (capa->tipus == TIPUS_CAPA_VEC)
    {
        std::string nom = std::string(capa->nom) + ".vec";
        capa->te_alcades = EsVector3D(nom.c_str(), false) ? 1 : 0;
        return 0;
    }
    // For layers other than ".vec" texts, tipus also serves as the file extension.
    std::string nom = std::string(capa->nom) + capa->tipus;
    FILE *f = ObreFitxer(nom.c_str(), "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom.c_str());
        return 1;
    }
    CAPCALERA_VECTOR cap;
    int r = LlegeixCapcaleraVectorV11(f, capa->tipus, &cap, nom.c_str());
    fclose(f);
    if (r) return 1;
    capa->te_alcades = (cap.indicadors & INDICADOR_SECCIO_3D) ? 1 : 0;
    return 0;
}

// Step 1: the store emptied, with its first line and origin arrays and no vertex array.
uint32_t PreparaMagatzemDirecte(MAGATZEM_LINIES *m)
{
    // What each line owns is released first, while the array that leads to it still exists.
    for (uint32_t i = 0; i < m->n_linies; i++)
        AlliberaLiniaMagatzem(&m->linies[i]);
    free(m->linies);
    free(m->origens);
    AlliberaIAnulla(free, m->vertexs, m->arcs, m->extrems);
    m->n_vertexs = m->capacitat_vertexs = 0;
    m->n_linies = m->n_origens = 0;
    m->linies = static_cast<LINIA_MAGATZEM *>(calloc(CAPACITAT_INICIAL_LINIES, sizeof(LINIA_MAGATZEM)));
    m->origens = static_cast<ORIGEN_LINIA *>(malloc(CAPACITAT_INICIAL_ORIGENS * sizeof(ORIGEN_LINIA)));
    // A failed allocation leaves its capacity at 0, so the store never claims room it does not
    // have.
    m->capacitat_linies = m->linies ? CAPACITAT_INICIAL_LINIES : 0;
    m->capacitat_origens = m->origens ? CAPACITAT_INICIAL_ORIGENS : 0;
    if (!m->linies || !m->origens)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    // The index starts again empty, so line ends are snapped only to points met in this run.
    AlliberaIndexVertexs(&m->index_vertexs);
    return IniciaIndexVertexs(&m->index_vertexs);
}

// Steps 8 to 10: the vertex data behind the header and the records, the height section, the
// records handed to the store. 0, or 1 after a message.
uint32_t CompletaEscripturaDirecta(ESCRIPTURA_DIRECTA *d)
{
    MAGATZEM_LINIES *m = d->m;
    uint32_t n = static_cast<uint32_t>(d->arcs.size());
    // Room for the header and one record per arc, which must come before the vertices. The number
    // of arcs is known only now, which is why the vertices were first written from offset 0.
    uint64_t base = MIDA_CAPCALERA_VECTOR + static_cast<uint64_t>(n) * MIDA_REGISTRE_ARC;
    // The end of the vertex data must fit the 32-bit offsets, and base must fit the signed 32-bit
    // shift that MouCuaFitxer takes.
    if (base + d->mida_vertexs > UINT32_MAX || base > INT32_MAX)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 1;
    }
    std::string nom = m->nom_temporal ? std::string(m->nom_temporal) + ".arc" : std::string(m->nom_sortida) + ".arc";
    // Buffered vertices are flushed before the data is moved up by base. The 64-bit mover is used
    // only when the moved data would end beyond INT32_MAX. The space opened in front is not filled
    // in this function.
    if (fflush(m->fitxer_sortida) != 0 ||
        (base + d->mida_vertexs > INT32_MAX
             ? MouCuaFitxer64(m->fitxer_sortida, static_cast<int64_t>(base), 0, nom.c_str())
             : MouCuaFitxer(m->fitxer_sortida, static_cast<int32_t>(base), 0, nom.c_str())))
        return 1;
    // The offsets now count from the start of the file. The sums cannot wrap, as the end of the
    // data was checked above.
    for (REGISTRE_ARC &a : d->arcs)
        a.offset_vertexs += static_cast<uint32_t>(base);
    // The height section goes at the end of the file, so it has to wait until the vertices are in
    // their final place.
    if (d->amb_z)
    {
        if (fflush(d->f_z) != 0 || fseeko(m->fitxer_sortida, 0, SEEK_END) != 0 ||
            EscriuSeccio3D(m->fitxer_sortida, d->f_z, nom.c_str(), d->nom_z.c_str(), d->registres_3d.data(),
                           static_cast<int64_t>(d->mida_vertexs), n))
            return 1;
    }
    // malloc(0) may return null, which would look like lack of memory, so a run without arcs still
    // asks for one element.
    size_t na = n ? n : 1;
    m->arcs = static_cast<REGISTRE_ARC *>(malloc(na * sizeof(REGISTRE_ARC)));
    m->extrems = static_cast<EXTREM_ARC *>(malloc(2 * na * sizeof(EXTREM_ARC)));
    if (!m->arcs || !m->extrems)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    if (n)
    {
        memcpy(m->arcs, d->arcs.data(), n * sizeof(REGISTRE_ARC));
        memcpy(m->extrems, d->extrems.data(), 2 * static_cast<size_t>(n) * sizeof(EXTREM_ARC));
    }
    // A list that is not empty has one value per arc, so n is at least 1 here.
    if (!d->longituds_e.empty())
    {
        m->longituds_ellipsoidals = static_cast<double *>(malloc(n * sizeof(double)));
        if (!m->longituds_ellipsoidals)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
        memcpy(m->longituds_ellipsoidals, d->longituds_e.data(), n * sizeof(double));
    }
    return 0;
}
} // namespace

// Runs over the layers twice: first to learn whether any has heights, then to write the arcs. Only
// afterwards are the vertices moved, the records handed to the store and the result table made.
// Returns 0 when done and nonzero on failure.
uint32_t CarregaLiniesComArcs(MAGATZEM_LINIES *m)
{
    m->opcions |= OPCIO_LINIES_ESCRIPTOR_DIRECTE;
    if (!m->fitxer_sortida || m->n_capes == 0)
    {
        ErrorIntern(__LINE__, "linarcd");
        return 1;
    }
    if (PreparaMagatzemDirecte(m)) return 1;
    PreparaLongitudsEllipsoidals(m);
    ESCRIPTURA_DIRECTA d;
    d.m = m;
    d.precisio = m->tolerancies.precisio;
    // One layer with heights is enough to give every arc a 3D record, so this must be settled
    // before the first arc is written.
    for (uint32_t i = 0; i < m->n_capes; i++)
    {
        if (LlegeixTeAlcades(&m->capes[i])) return 1;
        if (m->capes[i].te_alcades) m->opcions |= OPCIO_LINIES_AMB_Z;
    }
    d.amb_z = (m->opcions & OPCIO_LINIES_AMB_Z) != 0;
    if (d.amb_z)
    {
        // The heights wait beside the output, under a name nobody else holds.
        std::string carpeta = m->nom_sortida ? DonaCamiSenseExtensio(m->nom_sortida) : std::string();
        size_t barra = carpeta.find_last_of("\\/");
        // An output path such as "dades\mapa" gives the folder "dades"; a name without a separator
        // gives the current folder.
        carpeta = barra == std::string::npos ? std::string(".") : carpeta.substr(0, barra);
        char *nom = CreaNomFitxerUnicReservat(carpeta.c_str(), "ARCZ.TMP");
        if (nom)
        {
            // The name is copied before the file is opened, so the destructor deletes the reserved
            // file even if opening fails.
            d.nom_z = nom;
            free(nom);
            // Opened for reading as well as writing, because the height section is later built
            // from this file.
            d.f_z = ObreFitxer(d.nom_z.c_str(), "w+b");
        }
        if (!d.f_z)
        {
            MostraErrorMissatge(msg_general::No_puc_crear_s, d.nom_z.empty() ? "ARCZ.TMP" : d.nom_z.c_str());
            return 1;
        }
    }
    for (uint32_t i = 0; i < m->n_capes; i++)
    {
        CAPA_ENTRADA_LINIES *capa = &m->capes[i];
        uint32_t abans = m->n_linies;
        uint32_t r = 0;
        if (capa->tipus == TIPUS_CAPA_VEC)
            r = EscriuArcsVec(&d, capa);
        else
        {
            bool atributs = capa->taula && capa->taula->ncamps > 0;
            // Each arc goes through the same Afegeix as the ".vec" elements, so ends are snapped
            // across layers of both kinds.
            r = RecorreArcsCapa(m, capa, atributs,
                                [&](std::vector<PUNT_2D> &v, std::vector<double> &z, int32_t k,
                                    std::vector<ORIGEN_LINIA> &&o) { return d.Afegeix(v, z, k, o); });
            // Closed before r is tested, so a failed layer does not leave its file open.
            if (capa->fitxer) fclose(capa->fitxer);
            capa->fitxer = nullptr;
        }
        if (r) return 1;
        // Counts the lines that were stored, not those read: skipped ones add nothing.
        m->n_linies_carregades += m->n_linies - abans;
    }
    // No end is snapped after the last layer, so the index is released before the final moves.
    AlliberaIndexVertexs(&m->index_vertexs);
    if (CompletaEscripturaDirecta(&d)) return 1;
    return CreaTaulaResultatLinies(m);
}
