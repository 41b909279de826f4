// Index: the output file and the vertex writer (ObreFitxerSortidaLinies, EscriuVertexsIRegistresArcs,
// TallaLiniesIEscriuArcs); the height section; the result records (OmpleRegistreTaulaResultat,
// EscriuTaulaResultat); the final writer (EscriuArcsINodesResultat) with its metadata.
#include "topo/result_writer.h"
#include "vector/record_bytes.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_field_values.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "docrel/process_registration.h"
#include "general/areas.h"
#include "general/block_release.h"
#include "general/byte_moves.h"
#include "general/file_system.h"
#include "general/growable_array.h"
#include "general/internal_error.h"
#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "refsys/ellipsoidal_measures.h"
#include "refsys/refsys_object.h"
#include "refsys/transformations.h"
#include "rel/metadata_reader_support.h"
#include "rel/metadata_record.h"
#include "rel/metadata_setters.h"
#include "rel/metadata_writer.h"
#include "rel/technical_comments.h"
#include "topo/line_cutting.h"
#include "topo/result_table.h"
#include "vector/height_lists.h"
#include "vector/height_section.h"
#include "vector/layer_replacement.h"
#include "vector/layer_tables.h"
#include "vector/node_files.h"
#include "vector/vec_ascii.h"
#include "vector/vector_header.h"
#include "win32/codepages.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace
{
const char MODUL_ARCS[] = "include\\topo\\linarcf";
const char MODUL_ESCRIPTURA[] = "linarc2";
// Envelopes start inside out, with the minima at this value and the maxima at its negative, so
// that the first vertex or envelope added sets the four sides.
constexpr double MAXIM_EXTENSIO = 1.7e308;

// The same test as in result_table.cpp, and the two must agree: the fields of the table are chosen
// there and the records and geometry that fill them here.
bool ResultatArcs(const MAGATZEM_LINIES *m)
{
    return (m->opcions & (OPCIO_LINIES_ARCS | OPCIO_LINIES_ARCS_SENSE_RETALL)) != 0;
}

// Must accept the same modes as the test that adds LONG_ARCE to the table, since this one decides
// whether the array that feeds the field is allocated.
bool AmbLongitudsEllipsoidals(const MAGATZEM_LINIES *m)
{
    return m->mode_longitud_ellipsoidal <= 2;
}

// The file the result is being written to, under its temporary name when it has one.
std::string NomEscriptura(const MAGATZEM_LINIES *m, const char *sufix)
{
    return std::string(m->nom_temporal ? m->nom_temporal : m->nom_sortida ? m->nom_sortida : "") + sufix;
}

// The name the result will bear at the end. Messages and metadata use it while the bytes go to the
// file of NomEscriptura.
std::string NomSortida(const MAGATZEM_LINIES *m, const char *sufix)
{
    return std::string(m->nom_sortida ? m->nom_sortida : "") + sufix;
}

// EscriuVertexsFitxer writes arrays of PUNT_2D as they lie in memory, so the struct may have no
// padding.
static_assert(sizeof(PUNT_2D) == MIDA_VERTEX);


// The record goes through a byte buffer, so that padding in the struct does not reach the file. It
// is a single item for fwrite, and a partial write therefore counts as a failure.
bool EscriuRegistreArc(FILE *f, const REGISTRE_ARC &a)
{
    uint8_t b[MIDA_REGISTRE_ARC];
    PosaRegistreArc(b, a);
    return fwrite(b, sizeof b, 1, f) == 1;
}

bool EscriuRegistre3D(FILE *f, const REGISTRE_3D &r)
{
    uint8_t b[MIDA_REGISTRE_3D];
    PosaRegistre3D(b, r);
    return fwrite(b, sizeof b, 1, f) == 1;
}

// A null file counts as a failed move, so callers may pass a file that was not opened and handle
// both cases as one error.
bool Posiciona(FILE *f, uint64_t p)
{
    return f && fseeko(f, static_cast<off_t>(p), SEEK_SET) == 0;
}

void ErrorEscriptura()
{
    MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
}

// The points of a point result, in the order they are written: a line's own point, or each of its
// vertices with option 0x20 (a line of two or more). `f(k, punt, alcades, k_alcades)`.
template <typename F> bool PerCadaPunt(const MAGATZEM_LINIES *m, F f)
{
    // The vertex writer, the header and the height section walk the points through this one
    // function, which keeps their order and count equal. EscriuTaulaResultat repeats the rule for
    // the number of points by itself and must follow a change made here. The walk stops at the
    // first false that f returns.
    const bool per_vertex = (m->opcions & OPCIO_LINIES_PUNT_PER_VERTEX) != 0;
    for (uint32_t k = 0; k < m->n_linies; k++)
    {
        const LINIA_MAGATZEM *l = &m->linies[k];
        const double *z = DonaAlcadesLinia(m, l);
        // The heights of a line lie vertex after vertex: with 3 heights per vertex, those of
        // vertex 2 start at z + 6. A line of fewer than two vertices gives one point, read from
        // the minimum corner of its envelope.
        if (per_vertex && l->n_vertexs >= 2 && m->vertexs)
        {
            const PUNT_2D *v = DonaVertexsLinia(m, l);
            for (uint32_t i = 0; i < l->n_vertexs; i++)
                if (!f(k, v[i], z ? z + static_cast<size_t>(i) * l->alcades_per_vertex : nullptr,
                       l->alcades_per_vertex))
                    return false;
        }
        else if (!f(k, PUNT_2D{l->envolupant.MinX, l->envolupant.MinY}, z, l->alcades_per_vertex))
            return false;
    }
    return true;
}

// Right-aligned number texts written into a field of a record; a field of width 0 is left alone.
void EscriuTextDreta(char *registre, const CAMP_BD_XP &c, const char *text)
{
    if (c.BytesPerCamp == 0) return;
    size_t n = strlen(text), w = c.BytesPerCamp;
    char *desti = registre + c.BytesAcumulats;
    memset(desti, ' ', w);
    // A text wider than the field keeps its last characters: 12345 in a width of 3 leaves 345, and
    // 42 in a width of 5 gets three spaces before it. No terminator is written, since the next
    // field may start right behind.
    if (n >= w)
        memcpy(desti, text + (n - w), w);
    else
        memcpy(desti + (w - n), text, n);
}

void EscriuEnter(char *registre, const CAMP_BD_XP &c, uint64_t v)
{
    // The digits alone: right-aligned by EscriuTextDreta as a padded text would be.
    char t[32];
    *std::to_chars(t, t + sizeof t - 1, v).ptr = '\0';
    EscriuTextDreta(registre, c, t);
}

void EscriuReal(char *registre, const CAMP_BD_XP &c, double v)
{
    char t[400];
    FormataCampNumericDecimals(t, sizeof t, static_cast<int>(c.BytesPerCamp), static_cast<int>(c.decimals),
                               v);
    EscriuTextDreta(registre, c, t);
}

// The negative of the no-data value is refused besides what EsZValida refuses. The height section
// relies on this to keep the range of an element without heights out of the range of the layer.
bool AlcadaValida(double z)
{
    return EsZValida(z, FLT_EPSILON) && !SonIgualsZ(z, -VALOR_Z_NO_DEFINIT, FLT_EPSILON);
}

// Zero bytes count as blanks like spaces, and a field of width 0 is blank.
bool EsBlanc(const char *text, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (text[i] != ' ' && text[i] != '\0') return false;
    return true;
}

// The topological fields the writer fills, by name (any case); CAMP_DADES for the others.
enum CAMP_RESULTAT : uint8_t
{
    CAMP_DADES,
    CAMP_ID_GRAFIC,
    CAMP_N_VERTEXS,
    CAMP_LONG_ARC,
    CAMP_LONG_ARCE,
    CAMP_NODE_INI,
    CAMP_NODE_FI
};

CAMP_RESULTAT TipusCampResultat(const char *nom)
{
    // The names follow the order of CAMP_RESULTAT after CAMP_DADES, because the index plus one is
    // the value returned: LONG_ARC is at index 2 and gives 3. A name added to one list must go to
    // the same place in the other.
    static const char *const NOMS[] = {"ID_GRAFIC", "N_VERTEXS", "LONG_ARC",
                                       "LONG_ARCE", "NODE_INI",  "NODE_FI"};
    for (size_t i = 0; i < std::size(NOMS); i++)
        if (KxIgualsSenseCas1252(nom, NOMS[i])) return static_cast<CAMP_RESULTAT>(i + 1);
    return CAMP_DADES;
}

// The kind of each field of the result table, told once for a whole table rather than per record.
std::vector<CAMP_RESULTAT> TipusCampsResultat(const BASE_DADES_XP *r)
{
    std::vector<CAMP_RESULTAT> tipus(r->ncamps);
    for (uint32_t i = 0; i < r->ncamps; i++)
        tipus[i] = TipusCampResultat(r->Camp[i].NomCamp);
    return tipus;
}

// The table file of an input layer: its ".vec" text, a shapefile's ".dbf", else the kind's table.
std::string NomTaulaCapa(const CAPA_ENTRADA_LINIES *capa)
{
    std::string base = capa->nom ? capa->nom : "";
    if (capa->tipus == TIPUS_CAPA_VEC) return base + ".vec";
    if (capa->tipus == TIPUS_CAPA_SHP) return base + ".dbf";
    return base + DonaNomTaulaCapa(capa->tipus);
}

// The attribute record of origin o into the layer's record buffer. False after a message.
bool LlegeixRegistreOrigen(CAPA_ENTRADA_LINIES *capa, uint32_t posicio)
{
    const BASE_DADES_XP *t = capa->taula;
    // Layers with a table file have their whole record read from the byte offset posicio. A text
    // layer has no such record, so the code further down makes one out of the header line of the
    // element.
    if (capa->tipus != TIPUS_CAPA_VEC)
    {
        size_t n = t->BytesPerRegistre;
        if (!Posiciona(capa->fitxer, posicio) || fread(capa->registre, 1, n, capa->fitxer) != n)
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, NomTaulaCapa(capa).c_str());
            return false;
        }
        // The values are brought to the internal code page in place. EscriuTaulaResultat converts
        // them to the code page of the result when it writes, so merged layers may come in
        // different code pages.
        int pagina = DonaPaginaCodisBDXP(t);
        for (uint32_t i = 0; i < t->ncamps; i++)
            if (t->Camp[i].TipusCamp == 'C')
                ConverteixValorDBFAIntern(capa->registre + t->Camp[i].BytesAcumulats, t->Camp[i].BytesPerCamp,
                                          pagina);
        return true;
    }
    kxvec::LINIA linia;
    if (!Posiciona(capa->fitxer, posicio) || !linia.Llegeix(capa->fitxer))
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, NomTaulaCapa(capa).c_str());
        return false;
    }
    LlegeixCapcaleraElementVec(linia.text, true);
    char *etiqueta = TreuBlancsEsquerra(linia.text);
    const CAMP_BD_XP &c = t->Camp[0];
    int w = static_cast<int>(c.BytesPerCamp);
    if (c.TipusCamp == 'N')
    {
        // Numeric fields take a decimal point. With a width of 6 the label 12,5 becomes 12.5 and
        // is stored after three spaces: one for the byte before the field and two of padding.
        for (char *p = etiqueta; *p; p++)
            if (*p == ',') *p = '.';
        // The first space fills the deletion byte of the record, which puts the label at byte 1.
        // The precision cuts a label longer than the field, and the buffer needs one byte beyond
        // the record for the terminator.
        snprintf(capa->registre, t->BytesPerRegistre + 1, " %*.*s", w, w, etiqueta);
    }
    else
        snprintf(capa->registre, t->BytesPerRegistre + 1, " %-*.*s", w, w, etiqueta);
    return true;
}
} // namespace

// Writes at the present position of the file. Zero vertices count as success.
bool EscriuVertexsFitxer(FILE *f, const PUNT_2D *v, uint32_t n)
{
    // On a little-endian machine the vertices in memory are the bytes of the file.
    if constexpr (std::endian::native == std::endian::little)
        return n == 0 || fwrite(v, MIDA_VERTEX, n, f) == n;
    uint8_t b[MIDA_VERTEX];
    for (uint32_t i = 0; i < n; i++)
    {
        kxle::PosaF64(b, v[i].x);
        kxle::PosaF64(b + 8, v[i].y);
        if (fwrite(b, sizeof b, 1, f) != 1) return false;
    }
    return true;
}

uint32_t ObreFitxerSortidaLinies(MAGATZEM_LINIES *m)
{
    const char *tipus = m->tipus_sortida ? m->tipus_sortida : ".arc";
    // A second call starts over: the file is closed before its temporary layer is discarded,
    // because Windows does not normally delete a file that is open.
    if (m->fitxer_sortida) fclose(m->fitxer_sortida);
    m->fitxer_sortida = nullptr;
    if (m->nom_temporal) DescartaCapaTemporal(m->nom_temporal);
    free(m->nom_temporal);
    m->nom_temporal = CreaCapaTemporal(m->nom_sortida, tipus);
    if (!m->nom_temporal) return 1;
    std::string nom = NomEscriptura(m, tipus);
    // Opened for reading too, since EscriuResultatArcs may have to move the vertices along inside
    // this same file.
    m->fitxer_sortida = ObreFitxer(nom.c_str(), "w+b");
    if (!m->fitxer_sortida)
    {
        // The message shows the final name, the one the user asked for, and not the temporary one.
        MostraErrorMissatge(msg_general::No_puc_crear_s, NomSortida(m, tipus).c_str());
        return 1;
    }
    return 0;
}

// Sends the geometry to the output and keeps in memory what the final writer needs later: for
// arcs, the arc records, the two ends of each line for the node search, and the ellipsoidal
// lengths. The vertex array is released at the end of the arc branch, so anything that needs
// coordinates must come before that.
uint32_t EscriuVertexsIRegistresArcs(MAGATZEM_LINIES *m)
{
    if (!ResultatArcs(m))
    {
        if (!m->nom_sortida) return 0;
        // The points start right behind the room of the header, which EscriuResultatPunts fills in
        // at the end, when the envelope and the count are known.
        if (!Posiciona(m->fitxer_sortida, MIDA_CAPCALERA_VECTOR))
        {
            ErrorEscriptura();
            return 1;
        }
        bool ok = PerCadaPunt(m, [&](uint32_t, const PUNT_2D &p, const double *, uint32_t)
                              { return EscriuVertexsFitxer(m->fitxer_sortida, &p, 1); });
        if (!ok)
        {
            ErrorEscriptura();
            return 1;
        }
        return 0;
    }

    uint32_t n = m->n_linies;
    free(m->arcs);
    free(m->extrems);
    free(m->longituds_ellipsoidals);
    m->longituds_ellipsoidals = nullptr;
    // At least one element is asked for because calloc may return null for zero elements, and the
    // test below would take that for a lack of memory.
    m->arcs = static_cast<REGISTRE_ARC *>(calloc(n ? n : 1, sizeof(REGISTRE_ARC)));
    m->extrems = static_cast<EXTREM_ARC *>(calloc(2 * static_cast<size_t>(n ? n : 1), sizeof(EXTREM_ARC)));
    if (AmbLongitudsEllipsoidals(m))
        m->longituds_ellipsoidals = static_cast<double *>(calloc(n ? n : 1, sizeof(double)));
    if (!m->arcs || !m->extrems || (AmbLongitudsEllipsoidals(m) && !m->longituds_ellipsoidals))
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    // Written from a freshly opened output, the vertices go straight behind the room of the header
    // and the records, so that the writer need not move them there.
    uint64_t base = 0;
    // Tells EscriuResultatArcs whether the vertices are already in their final place. While it is
    // 0 the offsets count from the start of the file and are shifted there.
    m->vertexs_situats = 0;
    if (m->nom_sortida && m->fitxer_sortida && ftello(m->fitxer_sortida) == 0)
    {
        base = MIDA_CAPCALERA_VECTOR + static_cast<uint64_t>(n) * MIDA_REGISTRE_ARC;
        if (!Posiciona(m->fitxer_sortida, base))
        {
            ErrorEscriptura();
            return 1;
        }
        m->vertexs_situats = 1;
    }
    // Lines whose vertices follow each other in the shared array (as the loader and the cut leave
    // them) go out in one write, unless the ellipsoidal lengths transform them line by line.
    bool seguits = m->nom_sortida && !(m->longituds_ellipsoidals && m->transformacio);
    // v is the sum of the vertex counts so far: lines of 3, 2 and 4 vertices must start at 0, 3
    // and 5. One line out of place sends the whole result to the line by line writes.
    for (uint64_t k = 0, v = 0; seguits && k < n; v += m->linies[k].n_vertexs, k++)
        seguits = m->linies[k].vertexs == v;
    uint64_t escrits = 0;
    for (uint32_t k = 0; k < n; k++)
    {
        LINIA_MAGATZEM *l = &m->linies[k];
        // An arc needs a first and a last vertex of its own, as the two ends taken below show.
        if (l->n_vertexs < 2)
        {
            ErrorIntern(__LINE__, MODUL_ESCRIPTURA);
            return 1;
        }
        PUNT_2D *v = DonaVertexsLinia(m, l);
        OmpleExtremArc(&m->extrems[2 * k], v[0].x, v[0].y, 0, k, 0xFFFFFFFFu);
        OmpleExtremArc(&m->extrems[2 * k + 1], v[l->n_vertexs - 1].x, v[l->n_vertexs - 1].y, 1, k,
                       0xFFFFFFFFu);
        REGISTRE_ARC &a = m->arcs[k];
        InicialitzaRegistreArc(&a);
        a.n_vertexs = l->n_vertexs;
        // Offsets are 32-bit: the vertices must end within 4 GiB.
        if (base + (escrits + l->n_vertexs) * MIDA_VERTEX > UINT32_MAX)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            return 1;
        }
        // Counted from the vertices of the earlier lines, whether or not they have been written
        // yet. With a base of 0 and a first line of 3 vertices of 16 bytes, the second line starts
        // at 48.
        a.offset_vertexs = static_cast<uint32_t>(base + escrits * MIDA_VERTEX);
        a.envolupant = l->envolupant;
        a.longitud = l->longitud;
        // This write must stay ahead of the transformation, which changes the vertices in place:
        // the file takes the map coordinates and the ellipsoidal length the transformed ones.
        if (m->nom_sortida && !seguits && !EscriuVertexsFitxer(m->fitxer_sortida, v, l->n_vertexs))
        {
            ErrorEscriptura();
            return 1;
        }
        if (m->longituds_ellipsoidals && m->transformacio)
        {
            uint32_t nv = l->n_vertexs;
            TransformaPuntsSistRef(m->transformacio, &v[0].x, &nv, 1);
            m->longituds_ellipsoidals[k] =
                CalculaLongitudEllipsoidal(reinterpret_cast<const PUNT_GEO_MESURES *>(v), nv);
        }
        escrits += l->n_vertexs;
    }
    // The count fits in 32 bits because the offset check in the loop has already kept 16 bytes per
    // vertex within 4 GiB, which is at most 268435455 vertices.
    if (seguits && escrits && !EscriuVertexsFitxer(m->fitxer_sortida, m->vertexs, static_cast<uint32_t>(escrits)))
    {
        ErrorEscriptura();
        return 1;
    }
    if (ComprovaReservaEnvolupants(m))
    {
        ErrorIntern(__LINE__, MODUL_ESCRIPTURA);
        return 1;
    }
    AlliberaReservaEnvolupants(&m->reserva);
    // The lines keep their vertex counts (the height section needs them) but no vertices.
    AlliberaVector(m->vertexs, m->n_vertexs, m->capacitat_vertexs);
    return 0;
}

uint32_t TallaLiniesIEscriuArcs(MAGATZEM_LINIES *m, uint32_t maxim)
{
    // A piece has at least one segment, so a limit below two vertices cannot be met.
    if (maxim < 2)
    {
        ErrorIntern(__LINE__, MODUL_ESCRIPTURA);
        return 1;
    }
    // The final writer reads this option to learn that the vertices are in the output file. It
    // decides there on moving them, on a flag of the header and on appending the height section of
    // an arc result.
    m->opcions |= OPCIO_LINIES_VERTEXS_ESCRITS;
    if (TallaLiniesMaximVertexs(m, maxim)) return 1;
    for (uint32_t i = 0; i < m->n_linies; i++)
    {
        LINIA_MAGATZEM *l = &m->linies[i];
        // The cut shares a line out among several pieces, so the lengths are measured again before
        // they are copied into the arc records. A line that cannot be measured keeps the length it
        // had.
        double longitud = 0.0;
        if (l->n_vertexs &&
            CalculaLongitudPolilinia(&DonaVertexsLinia(m, l)->x, l->n_vertexs, &longitud) == 0)
            l->longitud = longitud;
    }
    return EscriuVertexsIRegistresArcs(m);
}

// Appends the section at the end of the output: a 32-byte header, one descriptor per element, then
// the heights. The heights are written first, past the room of the other two, because the
// descriptors are filled in while they are written; header and descriptors follow in a second
// pass.
uint32_t EscriuSeccio3DResultat(MAGATZEM_LINIES *m)
{
    FILE *f = m->fitxer_sortida;
    if (!f || fseeko(f, 0, SEEK_END) != 0)
    {
        ErrorEscriptura();
        return 1;
    }
    // The section begins where the file ends now, so the vertices have to be in the file before
    // this call.
    int64_t inici = ftello(f);
    // The descriptors of the elements in the order they were written.
    struct ELEMENT
    {
        const double *z;
        uint32_t k;
        uint32_t nv;
    };
    std::vector<ELEMENT> elements;
    // An arc is one element with the heights of its vertices; in a point result each point is an
    // element with a single vertex.
    if (ResultatArcs(m))
        for (uint32_t k = 0; k < m->n_linies; k++)
        {
            const LINIA_MAGATZEM *l = &m->linies[k];
            elements.push_back({DonaAlcadesLinia(m, l), l->alcades_per_vertex, l->n_vertexs});
        }
    else
        PerCadaPunt(m,
                    [&](uint32_t, const PUNT_2D &, const double *z, uint32_t k)
                    {
                        elements.push_back({z, k, 1});
                        return true;
                    });
    std::vector<REGISTRE_3D> registres(elements.size());
    // With 10 elements the heights start 32 bytes plus 10 descriptors after the start of the
    // section, exactly where the second pass stops writing.
    if (inici < 0 || !Posiciona(f, static_cast<uint64_t>(inici) + elements.size() * MIDA_REGISTRE_3D + 32))
    {
        ErrorEscriptura();
        return 1;
    }
    double minim = HUGE_VAL, maxim = -HUGE_VAL;
    for (size_t e = 0; e < elements.size(); e++)
    {
        const ELEMENT &el = elements[e];
        // Missing heights, or zero heights per vertex, give code 0. Such an element still gets its
        // descriptor, so the descriptors stay in step with the elements.
        int32_t codi = el.z && el.k ? static_cast<int32_t>(el.k) : 0;
        if (EscriuValorsZElement(&registres[e], el.z, codi, el.nv, f)) return 1;
        // A descriptor without heights has no range to add to that of the layer.
        if (registres[e].codi_nz == 0) continue;
        // An element whose heights are all missing keeps the empty range of its descriptor.
        if (AlcadaValida(registres[e].z_min)) minim = std::min(minim, registres[e].z_min);
        if (AlcadaValida(registres[e].z_max)) maxim = std::max(maxim, registres[e].z_max);
    }
    uint8_t cap[32] = {};
    kxle::PosaF64(cap + 16, minim);
    kxle::PosaF64(cap + 24, maxim);
    bool ok = Posiciona(f, static_cast<uint64_t>(inici)) && fwrite(cap, sizeof cap, 1, f) == 1;
    for (size_t e = 0; ok && e < registres.size(); e++)
        ok = EscriuRegistre3D(f, registres[e]);
    if (!ok)
    {
        ErrorEscriptura();
        return 1;
    }
    return 0;
}

bool ObreTaulaCapaEntrada(CAPA_ENTRADA_LINIES *capa, bool mostra)
{
    // A table that is already open keeps its handle and its position. That does no harm because
    // LlegeixRegistreOrigen moves to the record before it reads.
    if (capa->fitxer) return true;
    std::string nom = NomTaulaCapa(capa);
    capa->fitxer = ObreFitxer(nom.c_str(), "rb");
    if (!capa->fitxer && mostra) MostraErrorMissatge(msg_general::No_puc_obrir_s, nom.c_str());
    return capa->fitxer != nullptr;
}

void TancaTaulaCapaEntrada(CAPA_ENTRADA_LINIES *capa)
{
    // Accepts a null layer and a table that is not open, so callers close without asking first.
    if (capa && capa->fitxer)
    {
        fclose(capa->fitxer);
        capa->fitxer = nullptr;
    }
}

namespace
{
// Fills one record for line k and its origin j in two layers: first the attributes of the origin,
// through mapa_camps, and then the topological fields by their kind in tipus. tipus must have one
// entry per field of the result table. The arc records need their node numbers by now.
uint32_t OmpleRegistre(MAGATZEM_LINIES *m, char *registre, uint32_t k, uint32_t j, const CAMP_RESULTAT *tipus)
{
    const BASE_DADES_XP *r = m->taula_resultat;
    // Spaces mean blank fields and, in byte 0, a DBF record that is not deleted.
    memset(registre, ' ', r->BytesPerRegistre);
    const LINIA_MAGATZEM *l = &m->linies[k];
    // An index past the origins is accepted and gives a record with the topological fields alone;
    // the table writer uses this for a line without origins.
    if (j < l->n_origens)
    {
        const ORIGEN_LINIA &o = DonaOrigensLinia(m, l)[j];
        CAPA_ENTRADA_LINIES *capa = o.capa;
        if (capa && capa->taula && capa->registre && capa->mapa_camps)
        {
            // Remembers whether the table was closed on arrival. What is opened here is closed
            // here, while the tables EscriuTaulaResultat opened ahead stay open for the next
            // record.
            bool obert = capa->fitxer == nullptr;
            if (!ObreTaulaCapaEntrada(capa, true)) return 1;
            bool ok = LlegeixRegistreOrigen(capa, o.posicio);
            if (obert) TancaTaulaCapaEntrada(capa);
            if (!ok) return 1;
            const BASE_DADES_XP *t = capa->taula;
            for (uint32_t c = 0; c < t->ncamps; c++)
            {
                uint32_t desti = capa->mapa_camps[c];
                if (desti == CAMP_NO_TRANSFERIT) continue;
                // A text layer has the single field 0, and a destination must exist in the result.
                // Anything else means that the map and the tables no longer match.
                if ((capa->tipus == TIPUS_CAPA_VEC && c > 0) || desti >= r->ncamps)
                {
                    ErrorIntern(__LINE__, MODUL_ARCS);
                    return 1;
                }
                // A blank value stays blank, whatever the types of the two fields.
                if (EsBlanc(capa->registre + t->Camp[c].BytesAcumulats, t->Camp[c].BytesPerCamp)) continue;
                // Source and destination may differ in type, width and decimals after a merge, so
                // the value is converted and not copied byte by byte.
                if (CopiaValorEntreRegistres(registre, &r->Camp[desti], capa->registre, &t->Camp[c]))
                {
                    MostraErrorMissatge(msg_general::No_mem);
                    return 1;
                }
            }
        }
    }
    // A point result has no arc records, and its arc fields would then be written as zeros.
    const REGISTRE_ARC *a = m->arcs && k < m->n_linies ? &m->arcs[k] : nullptr;
    for (uint32_t i = 0; i < r->ncamps; i++)
    {
        const CAMP_BD_XP &c = r->Camp[i];
        if (c.BytesPerCamp == 0) continue;
        switch (tipus[i])
        {
        case CAMP_ID_GRAFIC: EscriuEnter(registre, c, k); break;
        case CAMP_N_VERTEXS: EscriuEnter(registre, c, a ? a->n_vertexs : 0); break;
        case CAMP_LONG_ARC: EscriuReal(registre, c, a ? a->longitud : 0.0); break;
        case CAMP_LONG_ARCE:
            EscriuReal(registre, c, m->longituds_ellipsoidals ? m->longituds_ellipsoidals[k] : 0.0);
            break;
        case CAMP_NODE_INI: EscriuEnter(registre, c, a ? a->node_ini : 0); break;
        case CAMP_NODE_FI: EscriuEnter(registre, c, a ? a->node_fi : 0); break;
        case CAMP_DADES: break;
        }
    }
    return 0;
}

// Tells whether the origin brought any attribute. The topological fields are left out of the test
// because OmpleRegistre gives them a value in every record: one with identifier 7 and blank
// attributes is empty.
uint32_t EsBuit(const MAGATZEM_LINIES *m, const char *registre, const CAMP_RESULTAT *tipus)
{
    const BASE_DADES_XP *r = m->taula_resultat;
    for (uint32_t i = 0; i < r->ncamps; i++)
    {
        const CAMP_BD_XP &c = r->Camp[i];
        if (tipus[i] != CAMP_DADES) continue;
        for (uint32_t b = 0; b < c.BytesPerCamp; b++)
        {
            char x = registre[c.BytesAcumulats + b];
            if (x != ' ' && x != '\0') return 0;
        }
    }
    return 1;
}
} // namespace

// For a single record: the kinds of the fields are worked out again at each call, which
// EscriuTaulaResultat avoids by keeping them for the whole table.
uint32_t OmpleRegistreTaulaResultat(MAGATZEM_LINIES *m, char *registre, uint32_t k, uint32_t j)
{
    return OmpleRegistre(m, registre, k, j, TipusCampsResultat(m->taula_resultat).data());
}

uint32_t EsRegistreResultatBuit(const MAGATZEM_LINIES *m, const char *registre)
{
    return EsBuit(m, registre, TipusCampsResultat(m->taula_resultat).data());
}

// Writes the records one after another from the present position of r->pf, which the caller has
// set to the first record. The count goes to r->nregistres on success, and the caller stores it in
// the file.
uint32_t EscriuTaulaResultat(MAGATZEM_LINIES *m)
{
    BASE_DADES_XP *r = m->taula_resultat;
    std::vector<char> buffer(r->BytesPerRegistre + 1);
    char *registre = buffer.data();
    // The tables of the main layers open ahead, as long as they open.
    for (uint32_t i = 0; i < m->n_capes; i++)
    {
        CAPA_ENTRADA_LINIES *capa = &m->capes[i];
        if (capa->retall == 1 || capa->principal != 1) continue;
        if (!ObreTaulaCapaEntrada(capa, false))
        {
            // When a table does not open, the one before it is closed to give back a file handle.
            // The tables left closed are then opened and closed record by record in OmpleRegistre.
            if (i > 0) TancaTaulaCapaEntrada(&m->capes[i - 1]);
            break;
        }
    }
    int pagina = DonaPaginaCodisBDXP(r);
    uint32_t n_registres = 0;
    const std::vector<CAMP_RESULTAT> tipus = TipusCampsResultat(r);
    // The conversion to the code page of the file is done on this copy, because the same record
    // may be written several times and a second conversion would spoil its text.
    std::vector<char> copia(r->BytesPerRegistre);
    auto Escriu = [&](uint64_t id_grafic, bool canvia_id)
    {
        // A record shared by several points differs in its identifier alone, so just that field is
        // written again.
        if (canvia_id)
            for (uint32_t i = 0; i < r->ncamps; i++)
                if (tipus[i] == CAMP_ID_GRAFIC) EscriuEnter(registre, r->Camp[i], id_grafic);
        std::copy(registre, registre + r->BytesPerRegistre, copia.begin());
        for (uint32_t i = 0; i < r->ncamps; i++)
            if (r->Camp[i].TipusCamp == 'C')
                ConverteixValorInternADBF(copia.data() + r->Camp[i].BytesAcumulats, r->Camp[i].BytesPerCamp,
                                          pagina);
        if (fwrite(copia.data(), 1, r->BytesPerRegistre, r->pf) != r->BytesPerRegistre)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_fitxer_desti);
            return false;
        }
        n_registres++;
        return true;
    };
    bool ok = true;
    if (m->opcions & OPCIO_LINIES_PUNT_PER_VERTEX)
    {
        // Identifiers count points here and not lines: with lines of 3 and 1 vertices, the first
        // takes 0 to 2 and the second takes 3.
        uint64_t punt = 0;
        for (uint32_t k = 0; ok && k < m->n_linies; k++)
        {
            const LINIA_MAGATZEM *l = &m->linies[k];
            // The same rule as in PerCadaPunt; a different number would shift the identifiers
            // against the points in the file.
            uint32_t n_punts = l->n_vertexs >= 2 ? l->n_vertexs : 1;
            if (l->n_origens <= 1)
            {
                // One record built once, written once per point (a line without origins gets its
                // topological fields only).
                if (OmpleRegistre(m, registre, k, 0, tipus.data())) return 1;
                for (uint32_t i = 0; ok && i < n_punts; i++)
                    ok = Escriu(punt++, true);
                continue;
            }
            // The records of one point go together and share its identifier: a line of 2 vertices
            // and 3 origins gives 6 records, three for each of its points.
            for (uint32_t i = 0; ok && i < n_punts; i++, punt++)
                for (uint32_t j = 0; ok && j < l->n_origens; j++)
                {
                    if (OmpleRegistre(m, registre, k, j, tipus.data())) return 1;
                    ok = Escriu(punt, true);
                }
        }
    }
    else
        for (uint32_t k = 0; ok && k < m->n_linies; k++)
        {
            const LINIA_MAGATZEM *l = &m->linies[k];
            bool escrit = false;
            for (uint32_t j = 0; ok && j < l->n_origens; j++)
            {
                const ORIGEN_LINIA &o = DonaOrigensLinia(m, l)[j];
                // Origins from layers that are not main ones have no record of their own in this
                // branch.
                if (!o.capa || o.capa->principal != 1) continue;
                if (OmpleRegistre(m, registre, k, j, tipus.data())) return 1;
                // An origin without attributes is passed over, since its record would add nothing
                // to the topological fields.
                if (EsBuit(m, registre, tipus.data())) continue;
                ok = Escriu(k, false);
                escrit = true;
            }
            // A line whose origins were all passed over still gets one record, so that every line
            // can be found in the table by its identifier.
            if (ok && !escrit)
            {
                if (OmpleRegistre(m, registre, k, 0, tipus.data())) return 1;
                ok = Escriu(k, false);
            }
        }
    for (uint32_t i = 0; i < m->n_capes; i++)
        TancaTaulaCapaEntrada(&m->capes[i]);
    if (!ok) return 1;
    r->nregistres = n_registres;
    return 0;
}

namespace
{
// The header of a result file of type `tipus`: version 1.1, flag 0x02 set.
CAPCALERA_VECTOR CapcaleraResultat(const char *tipus)
{
    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    strcpy(cap.tipus, tipus);
    cap.versio_major = 1;
    cap.versio_minor = 1;
    cap.indicadors = 0x02;
    return cap;
}
// The point header and height section of a point result. 0, or 1 after a message.
uint32_t EscriuResultatPunts(MAGATZEM_LINIES *m)
{
    ENVOLUPANT env{MAXIM_EXTENSIO, -MAXIM_EXTENSIO, MAXIM_EXTENSIO, -MAXIM_EXTENSIO};
    bool alcades = false;
    uint32_t n = 0;
    // The points themselves are already in the file. This walk gathers what the header needs: the
    // envelope, the number of points, and whether at least one has heights.
    PerCadaPunt(m,
                [&](uint32_t, const PUNT_2D &p, const double *z, uint32_t k)
                {
                    AmpliaEnvolupantAmbVertex(&p, &env);
                    alcades = alcades || (z && k);
                    n++;
                    return true;
                });
    CAPCALERA_VECTOR cap = CapcaleraResultat(".pnt");
    if ((m->opcions & OPCIO_LINIES_VERTEXS_ESCRITS) && m->tipus_sortida != TIPUS_CAPA_PNT)
        cap.indicadors |= 0x01;
    if (alcades) cap.indicadors |= INDICADOR_SECCIO_3D;
    cap.envolupant = env;
    cap.n_elements = n;
    if (EscriuCapcaleraVector(m->fitxer_sortida, &cap) != 0)
    {
        ErrorEscriptura();
        return 1;
    }
    // Appended after the header is written, behind the points.
    if (alcades && EscriuSeccio3DResultat(m)) return 1;
    return 0;
}

// Header, arc records and height section of an arc result, after the node file. 0, or 1 after a
// message.
uint32_t EscriuResultatArcs(MAGATZEM_LINIES *m, ENVOLUPANT *env, uint32_t *max_vertexs, double *max_longitud,
                            double *max_longitud_e)
{
    uint32_t n = m->n_linies;
    *env = ENVOLUPANT{MAXIM_EXTENSIO, -MAXIM_EXTENSIO, MAXIM_EXTENSIO, -MAXIM_EXTENSIO};
    // The largest values gathered here become the widths of N_VERTEXS, LONG_ARC and LONG_ARCE in
    // the table, which is why the table is written after the geometry.
    for (uint32_t k = 0; k < n; k++)
    {
        AmpliaEnvolupantCapaAmbArc(env, &m->arcs[k].envolupant);
        *max_vertexs = std::max(*max_vertexs, m->arcs[k].n_vertexs);
        *max_longitud = std::max(*max_longitud, m->arcs[k].longitud);
        if (m->longituds_ellipsoidals)
            *max_longitud_e = std::max(*max_longitud_e, m->longituds_ellipsoidals[k]);
    }
    FILE *f = m->fitxer_sortida;
    // The vertices were written from byte 0, so they must move to leave room for the header and
    // the records, and the offsets must move by the same distance.
    if ((m->opcions & OPCIO_LINIES_VERTEXS_ESCRITS) && !m->vertexs_situats)
    {
        uint64_t base = static_cast<uint64_t>(n) * MIDA_REGISTRE_ARC + MIDA_CAPCALERA_VECTOR;
        // The end of the last arc is the end of the vertices, because the arcs lie in the file in
        // order. Added to the base, it gives the size after the move, which has to stay within
        // 32-bit offsets.
        uint64_t darrer =
            n ? static_cast<uint64_t>(m->arcs[n - 1].offset_vertexs) + 16ull * m->arcs[n - 1].n_vertexs : 0;
        if (base + darrer > UINT32_MAX)
        {
            ErrorEscriptura();
            return 1;
        }
        for (uint32_t k = 0; k < n; k++)
            m->arcs[k].offset_vertexs += static_cast<uint32_t>(base);
        // The pending bytes are flushed before the contents are moved. Sizes beyond 2147483647
        // bytes do not fit the 32-bit mover and take the 64-bit one.
        if (fflush(f) != 0 ||
            (base + darrer > INT32_MAX
                 ? MouCuaFitxer64(f, static_cast<int64_t>(base), 0, NomEscriptura(m, ".arc").c_str())
                 : MouCuaFitxer(f, static_cast<int32_t>(base), 0, NomEscriptura(m, ".arc").c_str())))
            return 1;
    }
    CAPCALERA_VECTOR cap = CapcaleraResultat(".arc");
    if ((m->opcions & OPCIO_LINIES_VERTEXS_ESCRITS) && !(m->opcions & OPCIO_LINIES_SENSE_INTERSECCIO))
        cap.indicadors |= 0x01;
    if (m->opcions & OPCIO_LINIES_AMB_Z) cap.indicadors |= INDICADOR_SECCIO_3D;
    cap.envolupant = *env;
    cap.n_elements = n;
    bool ok = EscriuCapcaleraVector(f, &cap) == 0;
    for (uint32_t k = 0; ok && k < n; k++)
        ok = EscriuRegistreArc(f, m->arcs[k]);
    if (!ok)
    {
        ErrorEscriptura();
        return 1;
    }
    // The height section goes at the end of the file, so it waits until the header, the records
    // and the vertices are in place.
    if ((m->opcions & OPCIO_LINIES_VERTEXS_ESCRITS) && (m->opcions & OPCIO_LINIES_AMB_Z) &&
        EscriuSeccio3DResultat(m))
        return 1;
    return 0;
}

// Step 4 of the final writer: the table under its (temporary) name. 0, or 1 after a message.
uint32_t EscriuTaula(MAGATZEM_LINIES *m, uint32_t max_vertexs, uint32_t n_nodes, double max_longitud,
                     double max_longitud_e)
{
    BASE_DADES_XP *r = m->taula_resultat;
    if (!r) return 0;
    // The type may be the shared constant or another pointer with the same text, hence the two
    // comparisons.
    bool arcs =
        m->tipus_sortida == TIPUS_CAPA_ARC || (m->tipus_sortida && strcmp(m->tipus_sortida, ".arc") == 0);
    std::string nom = NomEscriptura(m, arcs ? "A.dbf" : "T.dbf");
    // Nodes are numbered from 0, so the largest number is one less than the count. Without nodes 0
    // is passed, since 0 - 1 would wrap round to 4294967295 and widen the node fields.
    CompletaCampsTaulaResultat(m, max_vertexs, n_nodes ? n_nodes - 1 : 0, max_longitud, max_longitud_e);
    CopiaCadenaLimitada(r->ModeLectura, "wb", sizeof r->ModeLectura);
    if (!CreaNouFitxerDBF(r, nom.c_str(), g_ModeInteraccio == 1)) return 1;
    // The file exists from here on, and opening it again with the creation mode would empty it.
    CopiaCadenaLimitada(r->ModeLectura, "r+b", sizeof r->ModeLectura);
    r->ModeAcces = 0;
    if (ObreFitxerBDXP(r, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0) return 1;
    if (fseeko(r->pf, static_cast<off_t>(r->OffsetPrimerRegistre), SEEK_SET) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_fitxer_desti);
        TancaFitxerBDXP(r, MAX_TIPUS_NUMERADOR_CAMP_DBF);
        return 1;
    }
    bool ok = EscriuTaulaResultat(m) == 0;
    // The records are flushed before the count is stored, and the count is the one
    // EscriuTaulaResultat left in the table.
    if (ok && (fflush(r->pf) != 0 || !EscriuNRegistresDBF(r)))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_fitxer_desti);
        ok = false;
    }
    // The records and the count are only sure once the table closes well.
    if (!ok)
        TancaFitxerBDXP(r, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    else if (TancaTaulaEscritaBDXP(r, nom.c_str()) != 1)
        ok = false;
    return ok ? 0 : 1;
}

// Step 6: the metadata of the result, written as its ".rel". 0, or 1 after a message.
uint32_t EscriuMetaDadesResultat(MAGATZEM_LINIES *m, uint32_t i_capa, const ENVOLUPANT &env)
{
    METADADES_CAPA *md = m->md_resultat;
    if (!md) return 0;
    bool arcs = ResultatArcs(m);
    ENVOLUPANT &ambit = md->Ambit.EXTENT;
    // An extent that already contains the result is kept unless its replacement was asked for.
    // With an extent of 0 to 100 on both axes, a result from 10 to 90 leaves it alone and one that
    // reaches 110 replaces it.
    bool conte =
        ambit.MinX <= env.MinX && ambit.MaxX >= env.MaxX && ambit.MinY <= env.MinY && ambit.MaxY >= env.MaxY;
    if (m->substitueix_ambit || !conte) ambit = env;
    if ((m->opcions & OPCIO_LINIES_ARCS) && md->DescripcioGeneral.AspectesTecnics.nCiclat)
        EsborraCiclatMD(md, -1);

    CADENA_MULTIIDIOMA *desc = &md->DescripcioGeneral.AspectesTecnics.comment;
    std::vector<std::string> linies;
    // An index beyond the layers is accepted and leaves out the line that names the source.
    if (i_capa < m->n_capes)
    {
        const CAPA_ENTRADA_LINIES &c = m->capes[i_capa];
        linies.push_back(FormataMissatge(msg_general::Generat_des_del_fitxer_s_s,
                                         std::string(DonaNomFitxerDeCami(c.nom ? c.nom : "")), c.tipus));
    }
    if (arcs) linies.push_back(DonaTextMissatge(msg_general::Linies_tallades_en_arcs_i_nodes));
    bool escrits = (m->opcions & OPCIO_LINIES_VERTEXS_ESCRITS) != 0;
    if (m->opcions & OPCIO_LINIES_ARCS)
        linies.push_back(FormataMissatge(msg_general::Estructura_topologica_nivell_d, escrits ? 2 : 3));
    linies.push_back(DonaTextMissatge(escrits ? msg_general::Arcs_nomes_es_toquen_als_extrems
                                              : msg_general::Arcs_no_intersecats));
    for (const std::string &t : linies)
        if (AfegeixLiniaTextIdioma(desc, t.c_str(), "\r\n", 0)) return 1;

    std::string sortida = NomSortida(m, m->tipus_sortida ? m->tipus_sortida : ".arc");
    if (RegistraProcesAlLlinatge(&md->Qualitat.llinatge, nullptr, nullptr, nullptr, nullptr,
                                 sortida.c_str()) ||
        DesaToleranciesTopologiques(&md->Qualitat.llinatge, m->tolerancies.precisio, m->tolerancies.pseudogen,
                                    m->tolerancies.arc_snap, m->tolerancies.undershoot,
                                    m->tolerancies.node_snap, m->tolerancies.dangle))
        return 1;

    // The result table is about to take the place of the main table of the metadata, so only an
    // empty or a DBF one may be there.
    if (md->TaulaBD.tipus != TAULA_BD_BUIDA && md->TaulaBD.tipus != TAULA_BD_DBF)
    {
        MostraErrorMissatge(msg_general::Taula_principal_ha_de_ser_DBF);
        return 1;
    }
    AlliberaTaulaBD(&md->TaulaBD);
    InicialitzaTaulaBD(&md->TaulaBD, TAULA_BD_DBF, m->taula_resultat, 0);
    // The table now belongs to the metadata. Clearing the pointer leaves it a single owner, and
    // code after this point can no longer reach it through the store.
    m->taula_resultat = nullptr;
    md->DescripcioGeneral.objects = arcs ? 'A' : 'T';
    // An identifier made from the name the ".rel" will bear, not from the temporary one.
    if (EsCadenaEnBlanc(md->FileIdentifier))
    {
        std::string rel = NomSortida(m, arcs ? "A.rel" : "T.rel");
        const char *id = CreaIdentificadorMD(rel.c_str());
        snprintf(md->FileIdentifier, sizeof md->FileIdentifier, "%s", id ? id : "");
    }
    uint32_t r = DesaMetaDades(NomEscriptura(m, arcs ? ".arc" : ".pnt").c_str(), md, nullptr, nullptr, 0);
    // The metadata are released whether or not they could be saved, and the pointer is cleared so
    // that they are not released again.
    AlliberaMetaDades(md);
    m->md_resultat = nullptr;
    // The warning bit alone does not count as a failure.
    return (r & ~DESA_MD_AVIS) ? 1 : 0;
}
} // namespace

// Closes the run in a fixed order: nodes, geometry, table, metadata, and last the replacement of
// the destination. With a temporary name, a failure in the steps before the replacement returns
// without having put the new layer in the place of the old one.
uint32_t EscriuArcsINodesResultat(MAGATZEM_LINIES *m, uint32_t i_capa)
{
    if (m->n_linies == 0) return 0;
    bool arcs = ResultatArcs(m);
    ENVOLUPANT env{};
    uint32_t max_vertexs = 0, n_nodes = 0;
    double max_longitud = 0.0, max_longitud_e = 0.0;
    if (!arcs)
    {
        if (EscriuResultatPunts(m)) return 1;
        // The metadata need the extent of the result, taken here from the envelopes of the lines
        // because a point result has no arc records.
        ENVOLUPANT e{MAXIM_EXTENSIO, -MAXIM_EXTENSIO, MAXIM_EXTENSIO, -MAXIM_EXTENSIO};
        for (uint32_t k = 0; k < m->n_linies; k++)
            AmpliaEnvolupantCapaAmbArc(&e, &m->linies[k].envolupant);
        env = e;
    }
    else
    {
        std::string nom_arc = NomEscriptura(m, ".arc"), capa_arc = NomSortida(m, ".arc");
        CAPCALERA_VECTOR cap_nodes;
        InicialitzaCapcaleraVector(&cap_nodes);
        cap_nodes.indicadors = 0x02;
        const TOLERANCIES_LINIES &t = m->tolerancies;
        // Comes before the arc records are written because it works on those records and on the
        // line ends, and the records and the table carry the node numbers. The node count it
        // returns sets the width of NODE_INI and NODE_FI.
        if (GeneraFitxerNodes(nom_arc.c_str(), m->arcs, &n_nodes, m->extrems, m->n_linies, &cap_nodes,
                              m->md_resultat, nullptr, 0, m->substitueix_ambit != 0, t.precisio, t.pseudogen,
                              t.arc_snap, t.undershoot, t.node_snap, t.dangle, 0, true, capa_arc.c_str()))
            return 1;
        if (EscriuResultatArcs(m, &env, &max_vertexs, &max_longitud, &max_longitud_e)) return 1;
    }
    // Buffered bytes may fail to reach a full disk as late as the close, so its result counts as
    // part of the writing. The file must also be closed before the layer is replaced.
    if (fflush(m->fitxer_sortida) != 0 || fclose(m->fitxer_sortida) != 0)
    {
        m->fitxer_sortida = nullptr;
        ErrorEscriptura();
        return 1;
    }
    m->fitxer_sortida = nullptr;
    if (EscriuTaula(m, max_vertexs, n_nodes, max_longitud, max_longitud_e)) return 1;

    // The table was the last step to read the lines, origins, heights and arcs. The metadata need
    // just the envelope, the input layers, the options and the tolerances, so the large arrays go
    // first.
    AlliberaVector(m->origens, m->n_origens, m->capacitat_origens);
    AlliberaVector(m->linies, m->n_linies, m->capacitat_linies);
    AlliberaVector(m->alcades, m->n_alcades, m->capacitat_alcades);
    AlliberaIAnulla(free, m->arcs, m->extrems, m->longituds_ellipsoidals);
    AlliberaTransformacioSistRef(m->transformacio);
    m->transformacio = nullptr;
    AlliberaSistemaReferencia(m->sist_ref);
    m->sist_ref = nullptr;

    if (EscriuMetaDadesResultat(m, i_capa, env)) return 1;
    if (m->nom_temporal)
    {
        // The last step, once the files of the layer and their metadata are complete under the
        // temporary name.
        uint32_t r = SubstitueixCapaPerTemporal(m->nom_temporal, m->nom_sortida, arcs ? ".arc" : ".pnt");
        free(m->nom_temporal);
        m->nom_temporal = nullptr;
        if (r) return 1;
    }
    return 0;
}
