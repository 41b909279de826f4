#include "topo/shapefile_line_arcs.h"

#include "dbf/dbf_settings.h"
#include "general/areas.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/strings.h"
#include "general/windows_wrappers.h"
#include "messages/general.h"
#include "refsys/ellipsoidal_measures.h"
#include "refsys/refsys_object.h"
#include "refsys/refsys_units.h"
#include "refsys/transformations.h"
#include "shp/shapefile_prj.h"
#include "rel/arc_cycles.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "shp/shapefile_import.h"
#include "shp/shapefile_import_internal.h"
#include "shp/selection_records.h"
#include "vector/height_section.h"
#include "vector/layer_replacement.h"
#include "vector/layer_tables.h"
#include "vector/node_files.h"
#include "vector/tolerance_geometry.h"
#include "vector/topology_records.h"
#include "vector/topology_writing.h"
#include "vector/vector_bytes.h"
#include "win32/memory_advice.h"
#include "vector/shapefile_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using namespace shp_importacio;

namespace
{
const size_t MIDA_MEMORIA_ESCRIPTURA = size_t{1} << 18;
}

namespace
{
// The storage of the large arrays of a conversion, filled whole once sized: blocks from 2 MiB up
// are whole multiples of 2 MiB aligned to it, so that the large pages the system may give (few
// page faults) cover them whole.
template <typename T> struct MEMORIA_GRAN
{
    using value_type = T;
    static constexpr size_t PAGINA_GRAN = size_t{2} << 20;
    MEMORIA_GRAN() = default;
    template <typename U> MEMORIA_GRAN(const MEMORIA_GRAN<U> &) {}
    T *allocate(size_t n)
    {
        if (n > SIZE_MAX / sizeof(T) - PAGINA_GRAN) throw std::bad_array_new_length();
        const size_t bytes = n * sizeof(T);
        void *p;
        if (bytes < PAGINA_GRAN)
            p = malloc(bytes ? bytes : 1);
        else
        {
            const size_t arrodonit = (bytes + PAGINA_GRAN - 1) / PAGINA_GRAN * PAGINA_GRAN;
            p = aligned_alloc(PAGINA_GRAN, arrodonit);
            if (p) KxAconsellaBlocGran(p, arrodonit);
        }
        if (!p) throw std::bad_alloc();
        return static_cast<T *>(p);
    }
    void deallocate(T *p, size_t) { free(p); }
    template <typename U> bool operator==(const MEMORIA_GRAN<U> &) const { return true; }
};
template <typename T> using VECTOR_GRAN = std::vector<T, MEMORIA_GRAN<T>>;
} // namespace

// The running state of a line or polygon conversion.
struct CONVERSIO_ARCS_SHAPE
{
    bool poligons = false;
    VECTOR_GRAN<REGISTRE_ARC> arcs;
    VECTOR_GRAN<EXTREM_ARC> extrems;
    std::vector<PARELLA_ELEMENT_SHAPE> parelles; // (arc, shape) of each arc of a line layer
    VECTOR_GRAN<uint32_t> poligons_arcs;         // (0, polygon) per arc
    std::vector<REGISTRE_3D> arcs_3d;
    VECTOR_GRAN<REGISTRE_POLIGON> pols;
    VECTOR_GRAN<MESURES_POLIGON> totals;
    FILE *f_arc = nullptr;
    FILE *f_pol = nullptr;
    FILE *f_z = nullptr;
    std::string nom_arc, nom_pol; // temporary bases joined with the extension, for messages
    std::vector<char> memoria_arc, memoria_pol; // the streams' buffers, outliving them
    char *nom_z = nullptr;
    std::string esborrat_z; // the deletion of `nom_z`, made ready when it was made
    uint32_t base_vertexs = 0;   // where the arc file's vertices start as they are written
    uint32_t offset_vertexs = 0; // running, from base_vertexs on
    uint32_t base_llistes = 0;   // where the polygon file's arc lists start as they are written
    uint32_t offset_z = 0;
    uint32_t mida_llistes = 0; // running size of the arc lists
    ENVOLUPANT envolupant{};
    bool amb_z = false;
    bool mes_forats = false; // some shape has more than one ring that is not clockwise
    std::vector<PUNT_2D> vertexs;
    std::vector<double> z;
    // Ellipsoidal measures, when the reference system gives them.
    SISTEMA_REFERENCIA *sist_ref = nullptr;
    TRANSFORMACIO_SR *transformacio = nullptr;
    std::vector<double> longituds_e;
    std::vector<double> geo;

    ~CONVERSIO_ARCS_SHAPE()
    {
        if (f_arc) fclose(f_arc);
        if (f_pol) fclose(f_pol);
        if (f_z) fclose(f_z);
        // The name is the library's (a drive path): removed through the library's own file layer,
        // which may run out of memory itself; nothing is thrown out of a destructor.
        try
        {
            EsborraAlcades(esborrat_z, nom_z);
        }
        catch (const std::bad_alloc &)
        {
            MostraSenseMemoria();
        }
        free(nom_z);
        AlliberaTransformacioSistRef(transformacio);
        AlliberaSistemaReferencia(sist_ref);
    }
};

namespace
{
bool EsTipusPoligon(int t)
{
    return t == SHPT_POLYGON || t == SHPT_POLYGONZ || t == SHPT_POLYGONM || t == SHPT_MULTIPATCH;
}

bool EsTipusZ(int t)
{
    return t == SHPT_ARCZ || t == SHPT_POLYGONZ || t == SHPT_MULTIPATCH;
}

bool EsTipusM(int t)
{
    return t == SHPT_ARCZ || t == SHPT_POLYGONZ || t == SHPT_ARCM || t == SHPT_POLYGONM ||
           t == SHPT_MULTIPATCH;
}

// The parts must start in order inside the vertices; anything else is a damaged file.
bool PartsValides(const SHPObject *o)
{
    if (o->nParts < 0 || o->nVertices < 0) return false;
    for (int p = 0; p < o->nParts; p++)
    {
        int inici = o->panPartStart[p];
        int fi = p + 1 < o->nParts ? o->panPartStart[p + 1] : o->nVertices;
        if (inici < 0 || inici > fi || fi > o->nVertices) return false;
    }
    return o->nParts == 0 || o->panPartStart[0] == 0;
}

// What a first look at the selected records foresees: the arcs (parts with vertices), the
// polygons (shapes that are not null) and the vertices, so that every array is sized once and the
// arc vertices and polygon lists are written straight to their final places. Only a forecast:
// the conversion itself still checks every shape, and a count that turns out otherwise only
// costs the move of the data behind the records.
struct PREVISIO_SHAPES
{
    uint32_t arcs = 0;
    uint32_t shapes = 0; // shapes with at least one part
    uint64_t vertexs = 0;
};

// The records of the selected shapes read in blocks from the shapefile's own stream. False when
// a record cannot be read or does not look as the conversion will find it: no forecast then.
bool PreveuArcs(CAPA_SHAPEFILE *capa, const SELECCIO_OBJECTES *seleccio, PREVISIO_SHAPES *p)
{
    SHPHandle h = capa->shp;
    if (!h || !h->panRecOffset || !h->panRecSize) return false;
    const size_t MIDA_BLOC = 1u << 18;
    std::vector<uint8_t> bloc(MIDA_BLOC);
    uint64_t inici_bloc = 0, fi_bloc = 0; // the file's bytes now in the block
    // The bytes [posicio, posicio + n) of the file in the block, reading what is missing.
    auto Bytes = [&](uint64_t posicio, size_t n) -> const uint8_t * {
        if (posicio >= inici_bloc && posicio + n <= fi_bloc) return bloc.data() + (posicio - inici_bloc);
        if (n > (64u << 20)) return nullptr;
        if (bloc.size() < n) bloc.resize(std::max(n, MIDA_BLOC));
        size_t guardats = 0;
        if (posicio >= inici_bloc && posicio < fi_bloc)
        {
            guardats = static_cast<size_t>(fi_bloc - posicio);
            memmove(bloc.data(), bloc.data() + (posicio - inici_bloc), guardats);
        }
        else
        {
            if (h->sHooks.FSeek(h->fpSHP, static_cast<SAOffset>(posicio), SEEK_SET) != 0) return nullptr;
        }
        inici_bloc = posicio;
        fi_bloc = posicio + guardats;
        while (fi_bloc < posicio + n)
        {
            SAOffset r = h->sHooks.FRead(bloc.data() + guardats, 1, bloc.size() - guardats, h->fpSHP);
            if (r == 0) return nullptr;
            guardats += static_cast<size_t>(r);
            fi_bloc += r;
        }
        return bloc.data();
    };
    const uint32_t n = NombreAConvertir(capa, seleccio);
    for (uint32_t i = 0; i < n; i++)
    {
        uint32_t s = ShapeNumero(seleccio, i);
        if (static_cast<int>(s) >= h->nRecords) return false;
        uint64_t posicio = h->panRecOffset[s];
        uint32_t mida = h->panRecSize[s];
        if (mida < 4) continue; // read as a null shape or refused by the conversion
        // A record past the end of the file is the conversion's to refuse: nothing read for it.
        if (posicio + 8 + mida > h->nFileSize) return false;
        const uint8_t *r = Bytes(posicio + 8, 4);
        if (!r) return false;
        int32_t tipus = static_cast<int32_t>(kxle::TreuU32(r));
        if (tipus == SHPT_NULL) continue;
        if (tipus != capa->tipus || mida < 44) return false;
        r = Bytes(posicio + 8, 44);
        if (!r) return false;
        int32_t n_parts = static_cast<int32_t>(kxle::TreuU32(r + 36));
        int32_t n_vertexs = static_cast<int32_t>(kxle::TreuU32(r + 40));
        if (n_parts < 0 || n_vertexs < 0 || 44 + 4 * static_cast<uint64_t>(n_parts) > mida) return false;
        if (n_parts == 0) continue;
        r = Bytes(posicio + 8 + 44, 4 * static_cast<size_t>(n_parts));
        if (!r) return false;
        for (int32_t k = 0; k < n_parts; k++)
        {
            int32_t a = static_cast<int32_t>(kxle::TreuU32(r + 4 * k));
            int32_t b = k + 1 < n_parts ? static_cast<int32_t>(kxle::TreuU32(r + 4 * (k + 1))) : n_vertexs;
            if (b > a) p->arcs++;
        }
        p->shapes++;
        p->vertexs += static_cast<uint64_t>(n_vertexs);
        if (p->arcs > UINT32_MAX / 2) return false;
    }
    return true;
}

// A shape whose length, perimeter or area overflows, refused as a coordinate that is not finite.
int MesuraNoFinita(int shape, const CAPA_SHAPEFILE *capa)
{
    MostraErrorMissatge(msg_general::Coordenada_no_finita_element_lu_s, static_cast<unsigned long>(shape) + 1,
                        capa->nom_shapefile ? capa->nom_shapefile : "");
    return 1;
}

// The kept vertices of the part, in one write.
bool EscriuVertexsPart(CONVERSIO_ARCS_SHAPE *e)
{
    static_assert(sizeof(PUNT_2D) == 2 * sizeof(double));
    if (!kxvec::EscriuDoubles(e->f_arc, &e->vertexs[0].x, 2 * e->vertexs.size()))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, e->nom_arc.c_str());
        return false;
    }
    return true;
}
} // namespace

int ConverteixObjecteArcsShape(CAPA_SHAPEFILE *capa, int shape, CONVERSIO_ARCS_SHAPE *e)
try
{
    const OBJECTE_SHAPEFILE objecte(capa, shape);
    SHPObject *o = objecte.o;
    if (!o) return 1;
    if (o->nSHPType == SHPT_NULL || o->nParts <= 0) return 2;
    if (o->nSHPType != capa->tipus)
    {
        ErrorCasNoPrevist(msg_general::Tipus_elements_diferents_mateix_fitxer);
        return 1;
    }
    if (!PartsValides(o))
    {
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, capa->nom_shapefile);
        return 1;
    }
    if (!ObjecteShapeFinit(o, shape, capa->nom_shapefile)) return 1;
    const uint32_t poligon = static_cast<uint32_t>(e->pols.size());
    ENVOLUPANT env_pol;
    InicialitzaEnvolupantBuit(&env_pol);
    double perimetre = 0, area2 = 0, perimetre_e = 0, area_total_e = 0;
    uint32_t vertexs_pol = 0, no_horaris = 0, horaris = 0;
    const uint64_t offset_llista = static_cast<uint64_t>(e->base_llistes) + e->mida_llistes;
    if (offset_llista > UINT32_MAX)
    {
        MostraErrorFitxerMassaGran();
        return 1;
    }

    for (int p = 0; p < o->nParts; p++)
    {
        int inici = o->panPartStart[p];
        int fi = p + 1 < o->nParts ? o->panPartStart[p + 1] : o->nVertices;
        int n = fi - inici;
        if (n <= 0) continue;
        e->vertexs.clear();
        e->z.clear();
        int descartats = 0;
        for (int i = inici; i < fi; i++)
        {
            PUNT_2D v{o->padfX[i] * capa->escala + capa->offset_x,
                      o->padfY[i] * capa->escala + capa->offset_y};
            double z = e->amb_z && o->padfZ ? o->padfZ[i] : 0.0;
            if (!e->vertexs.empty())
            {
                const PUNT_2D &a = e->vertexs.back();
                double pa[2] = {a.x, a.y}, pv[2] = {v.x, v.y};
                bool igual_z = !e->amb_z || std::fabs(z - e->z.back()) <= 1e-05;
                if (ComparaPuntsEpsilon(pa, pv) && igual_z)
                {
                    // Dropped while the arc keeps at least two vertices; else moved a little.
                    if (n - descartats > 2)
                    {
                        descartats++;
                        continue;
                    }
                    v.x += 5e-06;
                }
            }
            e->vertexs.push_back(v);
            e->z.push_back(z);
        }

        REGISTRE_ARC arc;
        InicialitzaRegistreArc(&arc);
        InicialitzaEnvolupantBuit(&arc.envolupant);
        double area_anell = 0;
        if (!EscriuVertexsPart(e)) return 1;
        for (size_t i = 0; i < e->vertexs.size(); i++)
        {
            const PUNT_2D &v = e->vertexs[i];
            AmpliaEnvolupantAmbVertex(&v, &arc.envolupant);
            if (i > 0)
            {
                const PUNT_2D &a = e->vertexs[i - 1];
                arc.longitud += std::hypot(v.x - a.x, v.y - a.y);
            }
        }
        const uint32_t n_arc = static_cast<uint32_t>(e->arcs.size());
        const uint32_t kept = static_cast<uint32_t>(e->vertexs.size());
        // Twice the signed area, taken from the ring's least x and y so that map coordinates keep
        // their precision.
        if (e->poligons) area_anell = 2 * CalculaAreaAnells(&e->vertexs[0].x, &kept, 1);
        // Finite corners far apart give measures past the largest number: no record may hold them.
        if (!std::isfinite(arc.longitud) || !std::isfinite(area_anell)) return MesuraNoFinita(shape, capa);
        arc.n_vertexs = kept;
        arc.offset_vertexs = e->offset_vertexs;
        arc.node_ini = 2 * static_cast<uint32_t>(shape);
        arc.node_fi = 2 * static_cast<uint32_t>(shape) + 1;
        if (static_cast<uint64_t>(e->offset_vertexs) + 16ull * kept > UINT32_MAX)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, e->nom_arc.c_str());
            return 1;
        }
        e->offset_vertexs += 16 * kept;
        AmpliaEnvolupantCapaAmbArc(&e->envolupant, &arc.envolupant);
        EXTREM_ARC ini{}, fin{};
        OmpleExtremArc(&ini, e->vertexs.front().x, e->vertexs.front().y, 0, n_arc, 0xFFFFFFFFu);
        OmpleExtremArc(&fin, e->vertexs.back().x, e->vertexs.back().y, 1, n_arc, 0xFFFFFFFFu);
        e->extrems.push_back(ini);
        e->extrems.push_back(fin);

        if (e->amb_z)
        {
            REGISTRE_3D r{2.9e+301, -2.9e+301, 1, e->offset_z};
            for (double z : e->z)
            {
                double valor = z;
                if (EsSenseAlcada(z))
                    valor = -1e300;
                else
                {
                    r.z_min = std::min(r.z_min, z);
                    r.z_max = std::max(r.z_max, z);
                }
                if (fwrite(&valor, sizeof valor, 1, e->f_z) != 1)
                {
                    MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, e->nom_z);
                    return 1;
                }
            }
            e->offset_z += 8 * kept;
            e->arcs_3d.push_back(r);
        }
        if (!e->poligons) e->parelles.push_back({n_arc, static_cast<uint32_t>(shape)});
        double longitud_e = 0, area_e = 0;
        if (e->transformacio)
        {
            e->geo.clear();
            for (const PUNT_2D &v : e->vertexs)
            {
                e->geo.push_back(v.x);
                e->geo.push_back(v.y);
            }
            TransformaPuntsSistRef(e->transformacio, e->geo.data(), &kept, 1);
            const auto *g = reinterpret_cast<const PUNT_GEO_MESURES *>(e->geo.data());
            longitud_e = CalculaLongitudEllipsoidal(g, kept);
            if (e->poligons) area_e = CalculaAreaEllipsoidalCopia(g, &kept, 1);
            e->longituds_e.push_back(longitud_e);
        }

        if (e->poligons)
        {
            // Twice the signed area: positive for a clockwise ring.
            bool horari = area_anell > 0;
            e->poligons_arcs.push_back(0);
            e->poligons_arcs.push_back(poligon);
            ENTRADA_LLISTA_ARCS entrada{static_cast<uint8_t>(horari ? 3 : 2), n_arc};
            if (!EscriuEntradaLlistaArcsPol(e->f_pol, &entrada, e->nom_pol.c_str(), nullptr)) return 1;
            (horari ? horaris : no_horaris)++;
            AmpliaEnvolupantCapaAmbArc(&env_pol, &arc.envolupant);
            perimetre += arc.longitud;
            area2 += area_anell;
            perimetre_e += longitud_e;
            area_total_e += area_e;
            vertexs_pol += kept;
        }
        e->arcs.push_back(arc);
    }

    if (e->poligons)
    {
        if (!std::isfinite(perimetre) || !std::isfinite(area2)) return MesuraNoFinita(shape, capa);
        if (no_horaris > 1) e->mes_forats = true;
        uint32_t n_parts = static_cast<uint32_t>(o->nParts);
        REGISTRE_POLIGON pol;
        // The word at +40 (and N_POLIG) counts the outer rings, the clockwise ones.
        OmpleRegistrePoligon(&pol, &env_pol, n_parts, no_horaris, horaris,
                             static_cast<uint32_t>(offset_llista), perimetre, area2 / 2);
        if (!CompletaLlistaArcsPol(e->f_pol, e->nom_pol.c_str(), nullptr, n_parts, &e->mida_llistes))
            return 1;
        e->pols.push_back(pol);
        e->totals.push_back(MESURES_POLIGON{vertexs_pol, perimetre_e, std::fabs(area_total_e), 0});
    }
    return 0;
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return 1;
}

namespace
{
struct DADES_CAMPS_ARCS
{
    const REGISTRE_ARC *arcs;
    const double *longituds_e;
    uint32_t n_arcs, n_nodes;
    const char *unitats;
};

uint32_t CreaCampsArcs(BASE_DADES_XP *bd, void *d)
{
    auto *a = static_cast<DADES_CAMPS_ARCS *>(d);
    bool e = a->longituds_e != nullptr;
    return CreaCampsTaulaArcs(bd, a->arcs, a->longituds_e, a->n_arcs, a->n_nodes, e, e, 6, a->unitats);
}

struct DADES_CAMPS_POLIGONS
{
    const REGISTRE_POLIGON *pols;
    const MESURES_POLIGON *totals;
    uint32_t n;
    int mode;
    const char *unitats;
};

uint32_t CreaCampsPoligons(BASE_DADES_XP *bd, void *d)
{
    auto *a = static_cast<DADES_CAMPS_POLIGONS *>(d);
    return CreaCampsTaulaPoligons(bd, a->pols, a->totals, a->n, a->mode, 6, a->unitats);
}

void VisibleSiCal(BASE_DADES_XP *bd, const char *nom)
{
    for (uint32_t i = 0; i < bd->ncamps; i++)
        if (strcmp(bd->Camp[i].NomCamp, nom) == 0 && bd->Camp[i].visible == 0) bd->Camp[i].visible = 1;
}
} // namespace

int CreaTaulaArcsShapefile(const char *base, const char *shapefile, const REGISTRE_ARC *arcs, uint32_t n_arcs,
                           uint32_t n_nodes, const double *longituds_e, const PARELLA_ELEMENT_SHAPE *parelles,
                           uint32_t n_shapes, const char *unitats)
try
{
    TAULA_SHAPEFILE t;
    if (!ObreFont(t, shapefile)) return 1;
    DADES_CAMPS_ARCS d{arcs, longituds_e, n_arcs, n_nodes, unitats};
    const uint32_t n_topologics = longituds_e ? 6 : 5;
    t.bd = CreaEstructuraTaula(t.font, n_topologics, CreaCampsArcs, &d, false);
    if (!t.bd) return 1;
    VisibleSiCal(t.bd, "LONG_ARC");
    if (!ComencaTaulaShapefile(t, base, "A")) return 1;
    const CAMP_BD_XP *c = t.bd->Camp;
    for (uint32_t k = 0; k < n_arcs; k++)
    {
        if (k == 0 || parelles[k].shape != parelles[k - 1].shape)
            if (!LlegeixFontFinsA(t, std::min(parelles[k].shape, n_shapes ? n_shapes - 1 : 0))) return 1;
        memset(t.registre, ' ', t.bd->BytesPerRegistre);
        PosaEnter(t.registre, c[0], k);
        PosaEnter(t.registre, c[1], arcs[k].n_vertexs);
        uint32_t i = 2;
        PosaReal(t.registre, c[i++], arcs[k].longitud);
        if (longituds_e) PosaReal(t.registre, c[i++], longituds_e[k]);
        PosaEnter(t.registre, c[i++], arcs[k].node_ini);
        PosaEnter(t.registre, c[i++], arcs[k].node_fi);
        CopiaCampsFont(t, n_topologics);
        if (!EscriuRegistre(t)) return 1;
    }
    return AcabaTaulaShapefile(t, n_arcs, unitats) ? 0 : 1;
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return 1;
}

int CreaTaulaPoligonsShapefile(const char *base, const char *shapefile, const REGISTRE_POLIGON *poligons,
                               const MESURES_POLIGON *totals, uint32_t n_poligons, const uint8_t *sense_res,
                               uint32_t n_shapes, int mode, const char *unitats, uint8_t identificador_extra)
try
{
    TAULA_SHAPEFILE t;
    if (!ObreFont(t, shapefile)) return 1;
    if (t.font->nregistres != n_shapes)
    {
        std::string text = FormataMissatge(msg_general::N_registres_taula_diferent_objectes, shapefile,
                                           static_cast<unsigned long>(t.font->nregistres), shapefile,
                                           static_cast<unsigned long>(n_shapes));
        MostraErrorFormat("%s.\n%s", text.c_str(), DonaTextMissatge(msg_general::Cas_no_previst).c_str());
        return 1;
    }
    bool ellipsoidal = mode == MODE_POLIGONS_ELLIPSOIDAL || mode == MODE_POLIGONS_ELLIPSOIDAL_VISIBLE ||
                       mode == MODE_POLIGONS_PLANIMETRIC_VISIBLE;
    uint32_t n_topologics = ellipsoidal ? 8 : 6;
    DADES_CAMPS_POLIGONS d{poligons, totals, n_poligons, mode, unitats};
    t.bd = CreaEstructuraTaula(t.font, n_topologics, CreaCampsPoligons, &d, identificador_extra != 0);
    if (!t.bd) return 1;
    VisibleSiCal(t.bd, "PERIMETRE");
    VisibleSiCal(t.bd, "AREA");
    if (!ComencaTaulaShapefile(t, base, "P")) return 1;
    const CAMP_BD_XP *c = t.bd->Camp;
    // The universal polygon: ID_GRAFIC 0 and nothing else.
    memset(t.registre, ' ', t.bd->BytesPerRegistre);
    PosaEnter(t.registre, c[0], 0);
    if (!EscriuRegistre(t)) return 1;
    uint32_t escrits = 1;
    for (uint32_t s = 0; s < n_shapes && escrits < n_poligons; s++)
    {
        if (!LlegeixFontFinsA(t, s)) return 1;
        if (sense_res[s]) continue;
        const REGISTRE_POLIGON &p = poligons[escrits];
        memset(t.registre, ' ', t.bd->BytesPerRegistre);
        uint32_t i = 0;
        PosaEnter(t.registre, c[i++], escrits);
        PosaEnter(t.registre, c[i++], totals[escrits].n_vertexs);
        PosaReal(t.registre, c[i++], p.perimetre);
        if (ellipsoidal) PosaReal(t.registre, c[i++], totals[escrits].perimetre_ellipsoidal);
        PosaReal(t.registre, c[i++], std::fabs(p.area));
        if (ellipsoidal) PosaReal(t.registre, c[i++], totals[escrits].area_ellipsoidal);
        PosaEnter(t.registre, c[i++], p.n_arcs);
        PosaEnter(t.registre, c[i++], p.n_anells_exteriors);
        CopiaCampsFont(t, n_topologics);
        if (identificador_extra) PosaEnter(t.registre, c[t.bd->ncamps - 1], escrits);
        if (!EscriuRegistre(t)) return 1;
        escrits++;
    }
    if (escrits != n_poligons)
    {
        ErrorIntern(403L, "include\\shp\\shptop2.cpp");
        return 1;
    }
    return AcabaTaulaShapefile(t, escrits, unitats) ? 0 : 1;
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return 1;
}

namespace
{
// The transformation to geographic coordinates that the arcs' ellipsoidal lengths are measured
// through, when the shapefile's ".prj" names a reference system that asks for them; none else.
void PreparaMesuresEllipsoidals(const CAPA_SHAPEFILE *capa, CONVERSIO_ARCS_SHAPE *e)
{
    char id[MIDA_ID_SIST_REF_PRJ];
    std::string prj = std::string(capa->nom_shapefile) + ".prj";
    if (!DonaSistRefDePrj(prj.c_str(), id) || EsCadenaEnBlanc(id) ||
        (!EsCampsAmbMesuresEllipsoidals() && strncmp(id, "lat/long", 8) == 0))
        return;
    e->sist_ref = CreaSistemaReferencia(id, nullptr, nullptr, 1);
    if (e->sist_ref)
        e->transformacio =
            CreaTransformacioSistRef(e->sist_ref, nullptr, TRANSF_SR_DIRECTA | TRANSF_SR_NOMES_GEOGRAFIQUES);
    if (!e->transformacio || FixaEllipsoideMesures(e->sist_ref) != 0)
    {
        AlliberaTransformacioSistRef(e->transformacio);
        AlliberaSistemaReferencia(e->sist_ref);
        e->transformacio = nullptr;
        e->sist_ref = nullptr;
    }
}
} // namespace

int ConverteixArcsPoligonsShapefile(CAPA_SHAPEFILE *capa, uint8_t identificador_extra, uint8_t poligons,
                                    const SELECCIO_OBJECTES *seleccio)
try
{
    if (!SeleccioAscendent(seleccio, capa->n_objectes)) return 1;
    CONVERSIO_ARCS_SHAPE e;
    e.poligons = EsTipusPoligon(capa->tipus);
    e.amb_z = EsTipusZ(capa->tipus) && RangValid(capa->minim[2], capa->maxim[2]);
    if (EsTipusM(capa->tipus) && RangValid(capa->minim[3], capa->maxim[3]))
        MostraInformacioMissatge(msg_general::Fitxer_amb_mesura_per_vertex);
    PreparaMesuresEllipsoidals(capa, &e);
    const bool mesures = e.transformacio != nullptr;

    struct TEMPORAL
    {
        char *nom = nullptr;
        bool acabat = false;
        ~TEMPORAL()
        {
            try
            {
                if (nom && !acabat) DescartaCapaTemporal(nom);
            }
            catch (const std::bad_alloc &)
            {
                MostraSenseMemoria();
            }
            free(nom);
        }
    } temporal;
    // With a forecast whose files stay well inside what their offsets can hold, the records are
    // reserved and the vertices and lists go to their final places as they come.
    PREVISIO_SHAPES previsio;
    bool amb_previsio = PreveuArcs(capa, seleccio, &previsio);
    if (amb_previsio)
    {
        uint64_t base_vertexs = MIDA_CAPCALERA_VECTOR + static_cast<uint64_t>(MIDA_REGISTRE_ARC) * previsio.arcs;
        uint64_t base_llistes = MIDA_CAPCALERA_VECTOR + 8 * static_cast<uint64_t>(previsio.arcs) +
                                static_cast<uint64_t>(MIDA_REGISTRE_POLIGON) * (previsio.shapes + 1ull);
        uint64_t llistes = 8 * (static_cast<uint64_t>(previsio.arcs) + previsio.shapes);
        amb_previsio = base_vertexs + 16 * (previsio.vertexs + 1) < UINT32_MAX &&
                       base_llistes + llistes < UINT32_MAX;
        if (amb_previsio)
        {
            e.base_vertexs = static_cast<uint32_t>(base_vertexs);
            e.offset_vertexs = e.base_vertexs;
            if (e.poligons) e.base_llistes = static_cast<uint32_t>(base_llistes);
        }
    }
    temporal.nom = CreaCapaTemporal(capa->nom_resultat, ".arc");
    if (!temporal.nom) return 1;
    const std::string tmp = temporal.nom;
    e.nom_arc = tmp + ".arc";
    // Vertices and list entries come a few bytes at a time: large buffers make few writes of them.
    e.memoria_arc.resize(MIDA_MEMORIA_ESCRIPTURA);
    if (!ObreNouFitxerTopologicAmbMemoria(&e.f_arc, e.nom_arc.c_str(), e.base_vertexs, e.memoria_arc.data(),
                                          e.memoria_arc.size()))
        return 1;
    if (e.poligons)
    {
        e.nom_pol = tmp + ".pol";
        e.memoria_pol.resize(MIDA_MEMORIA_ESCRIPTURA);
        if (!ObreNouFitxerTopologicAmbMemoria(&e.f_pol, e.nom_pol.c_str(), e.base_llistes, e.memoria_pol.data(),
                                              e.memoria_pol.size()))
            return 1;
        REGISTRE_POLIGON universal{};
        e.pols.push_back(universal);
        e.totals.push_back(MESURES_POLIGON{0, 0.0, 0.0, 0});
    }
    if (e.amb_z && !ObreNouFitxerTopologic3D(&e.f_z, &e.nom_z, nullptr, nullptr, nullptr)) return 1;
    // The heights' file's deletion is made ready now: it never stays in the temporary folder.
    if (e.amb_z && !PreparaEsborratAlcades(e.nom_z, e.esborrat_z)) return 1;
    InicialitzaEnvolupantBuit(&e.envolupant);

    const uint32_t n_shapes = static_cast<uint32_t>(capa->n_objectes);
    std::vector<uint8_t> sense_res(n_shapes, seleccio && seleccio->llista ? 1 : 0);
    uint32_t n = NombreAConvertir(capa, seleccio);
    // Room for the arcs foreseen, else for one arc per shape, at once rather than by doublings.
    const size_t n_arcs_previst = amb_previsio ? previsio.arcs : n;
    const size_t n_pols_previst = (amb_previsio ? previsio.shapes : n) + 1ull;
    e.arcs.reserve(n_arcs_previst);
    e.extrems.reserve(2 * n_arcs_previst);
    if (!e.poligons) e.parelles.reserve(n_arcs_previst); // the line table's record of each arc
    if (e.amb_z) e.arcs_3d.reserve(n_arcs_previst);
    if (mesures) e.longituds_e.reserve(n_arcs_previst);
    if (e.poligons)
    {
        e.poligons_arcs.reserve(2 * n_arcs_previst);
        e.pols.reserve(n_pols_previst);
        e.totals.reserve(n_pols_previst);
    }
    for (uint32_t i = 0; i < n; i++)
    {
        uint32_t s = ShapeNumero(seleccio, i);
        int r = ConverteixObjecteArcsShape(capa, static_cast<int>(s), &e);
        if (r == 1) return 1;
        sense_res[s] = r == 2 ? 1 : 0;
    }

    METADADES_CAPA *md = CreaMetaDadesImportacio(capa, e.envolupant, e.poligons ? 'P' : 'A',
                                                 std::string(capa->nom_resultat) + ".arc");
    if (!md) return 1;
    struct ALLIBERA_MD
    {
        METADADES_CAPA *md;
        ~ALLIBERA_MD() { AlliberaMetaDades(md); }
    } allibera{md};
    const char *unitats = md->SistRefHoritzontal.unitats;

    const uint32_t n_arcs = static_cast<uint32_t>(e.arcs.size());
    uint32_t n_nodes = 0;
    if (n_arcs == 0)
    {
        MostraErrorMissatge(msg_general::No_hi_ha_objectes_importar);
        return 1;
    }
    std::string capa_arc = std::string(capa->nom_resultat) + ".arc";
    if (GeneraFitxerNodes(e.nom_arc.c_str(), e.arcs.data(), &n_nodes, e.extrems.data(), n_arcs, nullptr, md,
                          nullptr, 0, false, 1e-05f, 1e-05f, 0, 0, 0, 0, 0, true, capa_arc.c_str()))
        return 1;

    uint8_t indicadors = e.amb_z ? INDICADOR_SECCIO_3D : 0;
    // Vertices written from a base that is not where the records end move there.
    const bool arcs_situats = amb_previsio && n_arcs == previsio.arcs;
    if (!TancaFitxerArcs(e.f_arc, e.arcs.data(), tmp.c_str(), ".arc", e.base_vertexs, n_arcs, indicadors,
                         &e.envolupant, arcs_situats))
        return 1;
    if (e.amb_z)
    {
        if (EscriuSeccio3D(e.f_arc, e.f_z, e.nom_arc.c_str(), e.nom_z, e.arcs_3d.data(),
                           static_cast<int64_t>(e.offset_vertexs - e.base_vertexs), n_arcs))
            return 1;
        fclose(e.f_z);
        e.f_z = nullptr;
        // Deleted here, where a failure is the conversion's, not only by the state's end.
        EsborraPreparat(e.esborrat_z);
        e.esborrat_z.clear();
        free(e.nom_z);
        e.nom_z = nullptr;
    }
    int tancat = fclose(e.f_arc);
    e.f_arc = nullptr;
    if (tancat != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, e.nom_arc.c_str());
        return 1;
    }

    if (!e.poligons)
    {
        if (CreaTaulaArcsShapefile(tmp.c_str(), capa->nom_shapefile, e.arcs.data(), n_arcs, n_nodes,
                                   mesures ? e.longituds_e.data() : nullptr, e.parelles.data(), n_shapes,
                                   unitats))
            return 1;
        if (!DesaMetaDadesImportacio(md, tmp, capa->nom_resultat, ".arc", "A.rel")) return 1;
        temporal.acabat = true;
        return SubstitueixCapaPerTemporal(tmp.c_str(), capa->nom_resultat, ".arc") ? 1 : 0;
    }

    if (EscriuTaulaArcs(tmp.c_str(), e.arcs.data(), n_arcs, n_nodes, mesures ? e.longituds_e.data() : nullptr,
                        mesures, unitats, 0))
        return 1;
    CopiaCadenaLimitada(md->DescripcioGeneral.AspectesTecnics.ArcSource, capa_arc.c_str(),
                        sizeof md->DescripcioGeneral.AspectesTecnics.ArcSource);
    md->DescripcioGeneral.objects = 'A';
    if (!DesaMetaDadesImportacio(md, tmp, capa->nom_resultat, ".arc", "A.rel")) return 1;

    const uint32_t n_pols = static_cast<uint32_t>(e.pols.size());
    uint8_t ind_pol =
        static_cast<uint8_t>(0x20 | indicadors | ((poligons || e.mes_forats) ? INDICADOR_POL_08 : 0));
    const bool llistes_situades = arcs_situats && n_pols == previsio.shapes + 1;
    if (!TancaFitxerPoligons(e.f_pol, e.pols.data(), e.poligons_arcs.data(), tmp.c_str(), ".pol", e.base_llistes,
                             n_pols, n_arcs, ind_pol, &e.envolupant, false, llistes_situades))
        return 1;
    tancat = fclose(e.f_pol);
    e.f_pol = nullptr;
    if (tancat != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, e.nom_pol.c_str());
        return 1;
    }
    if (CreaTaulaPoligonsShapefile(tmp.c_str(), capa->nom_shapefile, e.pols.data(), e.totals.data(), n_pols,
                                   sense_res.data(), n_shapes,
                                   mesures ? MODE_POLIGONS_ELLIPSOIDAL : MODE_POLIGONS_PLANIMETRIC, unitats,
                                   identificador_extra))
        return 1;
    md->DescripcioGeneral.objects = 'P';
    if (!DesaMetaDadesImportacio(md, tmp, capa->nom_resultat, ".pol", "P.rel")) return 1;
    // The arcs' metadata name the polygons by their final name, relative to the folder both
    // share: written before the files take their places, the metadata reach the disk once.
    const std::string nom_poligons = std::string(capa->nom_resultat) + ".pol";
    if (AfegeixCiclatArcs(e.nom_arc.c_str(), nom_poligons.c_str()) != 0) return 1;
    temporal.acabat = true;
    // The arcs and their polygons take their places together or not at all.
    static const char *const EXTENSIONS[] = {".arc", ".pol"};
    return SubstitueixCapesPerTemporal(tmp.c_str(), capa->nom_resultat, EXTENSIONS, 2) ? 1 : 0;
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return 1;
}
