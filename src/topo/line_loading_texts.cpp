// Loading the input layers that are not topological files: ".vec" texts (whose labels widen the
// layer's one-field table) and shapefiles read through shapelib.
#include "dbf/dbf_descriptors.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/number_texts.h"
#include "general/strings.h"
#include "messages/general.h"
#include "vector/shapefile_hooks.h"
#include "shp/shapefile_layers.h"
#include "topo/line_loading_intern.h"
#include "vector/tolerance_geometry.h"
#include "vector/topology_records.h"
#include "vector/vec_ascii.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// The z of a shapefile vertex as a height: values below -1e38 and the 1e308 of "no value" are the
// missing height.
double AlcadaShape(double z)
{
    // Written as a negation so that a NaN, which fails every comparison, also counts as a missing
    // height.
    if (!(z >= -1e38)) return ALCADA_ABSENT;
    // The tolerance is relative, about 3e-6 of the larger value, so a 1e308 that lost digits in
    // the file is still recognised. Plus infinity passes the test too, since both sides become
    // infinite.
    if (fabs(z - 1e308) <= 25.0 * 1.1920928955078125e-07 * std::max(fabs(z), 1e308)) return ALCADA_ABSENT;
    return z;
}

// Owner of one shape read by shapelib. Declared inside the loop over the shapes, it releases the
// shape at the end of each turn, also when the turn ends by `continue` or by an error return.
struct OBJECTE_SHP
{
    SHPObject *o = nullptr;
    ~OBJECTE_SHP()
    {
        if (o) SHPDestroyObject(o);
    }
};
} // namespace

namespace kxtopo
{
// Called once per label, with the measures kept for Aplica. The decimal comma is turned into a
// point on a copy, because the classifier gets a writable text and the label itself must stay as
// read. An empty label changes nothing.
void AMPLADA_ETIQUETES::Afegeix(const std::string &etiqueta)
{
    std::string copia = etiqueta;
    for (char &c : copia)
        if (c == ',') c = '.';
    int d = 0;
    int classe = ClassificaTextNumeric(copia.data(), &d);
    uint32_t n = static_cast<uint32_t>(etiqueta.size());
    if (classe == TEXT_BUIT) return;
    // One label that is not a number is enough to make the whole field text; the decimals of the
    // numeric labels are then of no use.
    if (classe == TEXT_NO_NUMERIC)
        caracter = true;
    else if (d > decimals)
        decimals = d;
    // With labels of equal length the last one wins, so decimals_llarga describes that one and not
    // the first.
    if (n >= llarga)
    {
        llarga = n;
        decimals_llarga = classe == TEXT_NO_NUMERIC ? 0 : d;
    }
}

// To be called after the last label, as the width depends on all of them. A text field is as wide
// as the longest label, numeric labels included.
void AMPLADA_ETIQUETES::Aplica(CAMP_BD_XP *c) const
{
    if (caracter)
    {
        c->TipusCamp = 'C';
        c->decimals = 0;
        c->BytesPerCamp = llarga;
        return;
    }
    c->TipusCamp = 'N';
    c->decimals = static_cast<uint8_t>(decimals);
    // The longest label may have fewer decimals than another one, and needs room to be written
    // with the most decimals seen. With "1234.5" and "0.125" the longest has 6 characters and 1
    // decimal, the most decimals are 3, and the width is 6 + 2 = 8, as in "1234.500".
    c->BytesPerCamp = llarga + (decimals > decimals_llarga ? decimals - decimals_llarga : 0);
}

bool LlegeixCapcaleraElementVec(FILE *f, uint32_t *posicio, std::string *etiqueta, uint32_t *n)
{
    // Taken before reading, so that the position is that of the header and not of the first
    // vertex.
    const int64_t p = Posicio(f);
    *n = 0;
    // Origins hold the position in 32 bits, which is why an element starting beyond them is
    // refused instead of being stored with a cut position.
    if (p < 0 || p > UINT32_MAX || !kxvec::LlegeixCapcaleraSencera(f, *etiqueta, n)) return false;
    *posicio = static_cast<uint32_t>(p);
    // A label made only of blanks becomes empty, which AMPLADA_ETIQUETES then passes over.
    const size_t blancs = etiqueta->find_first_not_of(" \t");
    etiqueta->erase(0, blancs == std::string::npos ? etiqueta->size() : blancs);
    if (etiqueta->size() > MAX_ETIQUETA_VEC) etiqueta->resize(MAX_ETIQUETA_VEC);
    return true;
}

// Reads the text element by element until a header with no vertices. Each element is cleaned and
// tested against the clipping outline before a line is made for it, so a rejected element leaves
// nothing to take back from the store. Returns 0, or 1 on failure; lines loaded before a failure
// stay in the store.
uint32_t CarregaCapaVec(MAGATZEM_LINIES *m, CAPA_ENTRADA_LINIES *capa, bool atributs)
{
    std::string nom = std::string(capa->nom) + ".vec";
    // A clipping layer that is not the principal one is read without heights, whatever its file
    // holds; for the others the file decides.
    capa->te_alcades = capa->retall == 1 && capa->principal == 0 ? 0 : EsVector3D(nom.c_str(), false) ? 1 : 0;
    capa->fitxer = ObreFitxer(nom.c_str(), "rb");
    if (!capa->fitxer)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom.c_str());
        return 1;
    }
    // The stream belongs to the layer record and is closed by AlliberaCapaEntradaLinies, so the
    // error returns below leave it open on purpose.
    FILE *f = capa->fitxer;
    bool linies = capa->geometria == GEOMETRIA_LINIES || capa->geometria == GEOMETRIA_POLIGONS;
    AMPLADA_ETIQUETES amplada;
    std::vector<PUNT_2D> v, vs;
    std::vector<double> z, zs;
    kxvec::LINIA linia;
    // Counts elements from 1 and only serves to name the faulty one in the message about
    // coordinates that are not finite.
    uint32_t element_vec = 0;
    for (;;)
    {
        uint32_t posicio = 0, n = 0;
        std::string etiqueta;
        if (!LlegeixCapcaleraElementVec(f, &posicio, &etiqueta, &n))
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom.c_str());
            return 1;
        }
        if (n == 0) break;
        element_vec++;
        // An element of a point layer must have exactly one vertex; the code below relies on it
        // when it takes v[0].
        if (!linies && n != 1)
        {
            MostraErrorFormat("%s != 1", DonaTextMissatge(msg_general::T_Nombre_vertexs).c_str());
            return 1;
        }
        v.clear();
        z.clear();
        for (uint32_t i = 0; i < n; i++)
        {
            // The height starts as missing and is only asked for when the layer has heights;
            // otherwise the reader gets a null pointer for it.
            double x, y, h = ALCADA_ABSENT;
            const bool llegida = linia.Llegeix(f);
            if (!llegida || !LlegeixLiniaPuntVec(linia.text, &x, &y, capa->te_alcades ? &h : nullptr))
            {
                // Numbers that read but are not finite ("nan", "inf") name their element.
                if (llegida && sscanf(linia.text, "%lf %lf", &x, &y) == 2 &&
                    (!std::isfinite(x) || !std::isfinite(y)))
                    MostraErrorMissatge(msg_general::Coordenada_no_finita_element_lu_s,
                                        static_cast<unsigned long>(element_vec), nom.c_str());
                else
                    MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom.c_str());
                return 1;
            }
            v.push_back(PUNT_2D{x, y});
            if (capa->te_alcades) z.push_back(h);
        }
        uint32_t kz = capa->te_alcades ? 1 : 0;
        std::vector<ORIGEN_LINIA> origens;
        if (atributs)
        {
            // The origin is the position of the element in the text, which stands for the record
            // position that a table would give.
            origens.push_back({posicio, capa});
            // Done before the element can be dropped, so labels of elements that are clipped away
            // or too short still count for the width of the field.
            amplada.Afegeix(etiqueta);
        }
        OrigenRetall(capa, origens);
        if (linies)
        {
            TreuVertexsRepetits(m, v, z, kz, &vs, &zs);
            // Dropping repeated vertices can leave a single point, which is no line.
            if (vs.size() < 2) continue;
            // Starts inverted, so that the first vertex sets all four limits.
            ENVOLUPANT env{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
            for (const PUNT_2D &q : vs)
                env = ENVOLUPANT{std::min(env.MinX, q.x), std::max(env.MaxX, q.x), std::min(env.MinY, q.y),
                                 std::max(env.MaxY, q.y)};
            if (EnvolupantForaContorn(m, capa, env)) continue;
            uint32_t k = NovaLinia(m);
            if (k == UINT32_MAX || !PosaVertexsLinia(m, k, vs, zs, kz) || !PosaOrigensLinia(m, k, origens))
                return 1;
        }
        else
        {
            if (ForaContorn(m, capa, v[0])) continue;
            uint32_t k = NovaLinia(m);
            if (k == UINT32_MAX || !PosaPuntLinia(m, k, v[0], kz ? z.data() : nullptr, kz) ||
                !PosaOrigensLinia(m, k, origens))
                return 1;
        }
    }
    // The field gets its type and width only now, when every label has been seen.
    if (atributs) amplada.Aplica(&capa->taula->Camp[0]);
    return 0;
}

// Each part of a line or polygon shape becomes a line of its own, and each vertex of a point shape
// a point. All the lines made from one shape share its origin, the record with the same number as
// the shape. Returns 0, or 1 on failure, with the lines made until then still in the store.
uint32_t CarregaCapaShapefile(MAGATZEM_LINIES *m, CAPA_ENTRADA_LINIES *capa, bool atributs)
{
    std::string nom_shp = std::string(capa->nom) + ".shp";
    CAPA_SHAPEFILE info{};
    info.shp = ObreShapefileLectura(capa->nom);
    if (!info.shp)
    {
        MostraErrorMissatge(msg_general::FormatIncorrecte_s, capa->nom);
        return 1;
    }
    // Closes the shapefile on every way out of the function. Shapes are destroyed earlier, as they
    // live inside the loop.
    struct TANCA
    {
        SHPHandle h;
        ~TANCA() { SHPClose(h); }
    } tanca{info.shp};
    SHPGetInfo(info.shp, &info.n_objectes, &info.tipus, info.minim, info.maxim);
    // An empty shapefile is only an error when attributes are wanted; otherwise the loop has no
    // turns and the result is 0.
    if (atributs && info.n_objectes <= 0)
    {
        MostraErrorMissatge(msg_general::Fitxer_vectorial_sense_elements);
        return 1;
    }
    capa->te_alcades = TeZObjecteShape(&info) ? 1 : 0;
    // The change is made in the options of the store, not of this layer, so it stays in force
    // after the function returns.
    if (m->opcions & OPCIO_LINIES_NETEJA_SI_BRUT) m->opcions |= OPCIO_LINIES_SENSE_INTERSECCIO;
    const double escala = 1.0, offset_x = 0.0, offset_y = 0.0;
    const bool linies = capa->geometria == GEOMETRIA_LINIES || capa->geometria == GEOMETRIA_POLIGONS;
    // Room for every shape and, bounded by the size of the file, for every vertex at once.
    if (!ReservaLinies(m, static_cast<uint32_t>(std::max(info.n_objectes, 0))) ||
        (linies && !ReservaVertexs(m, info.shp->nFileSize / MIDA_VERTEX)))
        return 1;
    const bool poligons = capa->geometria == GEOMETRIA_POLIGONS;
    const BASE_DADES_XP *t = capa->taula;
    // Number of the part counted through the whole file, as EstaSeleccionat expects it: polygon
    // parts from 1, line parts from 0.
    uint32_t element = poligons ? 1 : 0;
    std::vector<double> z;
    for (int i = 0; i < info.n_objectes; i++)
    {
        OBJECTE_SHP obj;
        obj.o = SHPReadObject(info.shp, i);
        if (!obj.o)
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom_shp.c_str());
            return 1;
        }
        const SHPObject *o = obj.o;
        // A null shape gives no line and no part number, but the shapes after it keep their own
        // records, because those are found from i.
        if (o->nSHPType == SHPT_NULL) continue;
        if (o->nSHPType != info.tipus)
        {
            MostraErrorFormat("%s.\n%s", DonaTextMissatge(msg_general::Cas_no_previst).c_str(),
                              DonaTextMissatge(msg_general::Tipus_elements_diferents_mateix_fitxer).c_str());
            return 1;
        }
        if (!ObjecteShapeFinit(o, i, nom_shp.c_str())) return 1;
        std::vector<ORIGEN_LINIA> origens;
        // Position in the table file of the record of shape i. With the first record at 65 and 20
        // bytes per record, shape 3 has its record at 65 + 20 x 3 = 125. The product is made in 64
        // bits before it is narrowed.
        if (atributs)
            origens.push_back({static_cast<uint32_t>(t->OffsetPrimerRegistre +
                                                     static_cast<uint64_t>(t->BytesPerRegistre) * i),
                               capa});
        OrigenRetall(capa, origens);
        if (!linies)
        {
            if (o->nParts > 1)
            {
                MostraErrorFormat("%s.\n%s", DonaTextMissatge(msg_general::Cas_no_previst).c_str(),
                                  DonaTextMissatge(msg_general::Punts_en_molts_llocs).c_str());
                return 1;
            }
            for (int j = 0; j < o->nVertices; j++)
            {
                double h = o->padfZ ? AlcadaShape(o->padfZ[j]) : ALCADA_ABSENT;
                PUNT_2D p{o->padfX[j] * escala + offset_x, o->padfY[j] * escala + offset_y};
                if (ForaContorn(m, capa, p)) continue;
                uint32_t k = NovaLinia(m);
                if (k == UINT32_MAX ||
                    !PosaPuntLinia(m, k, p, capa->te_alcades ? &h : nullptr, capa->te_alcades) ||
                    !PosaOrigensLinia(m, k, origens))
                    return 1;
            }
            continue;
        }
        // `element` advances in the loop header, so that parts skipped by `continue` keep their
        // number and the following ones match the selection.
        for (int p = 0; p < o->nParts; p++, element++)
        {
            // The file gives only where each part starts; it ends where the next one starts, and
            // the last one at the end of the shape.
            int inici = o->panPartStart[p], fi = p + 1 < o->nParts ? o->panPartStart[p + 1] : o->nVertices;
            // The starts come from the file and are used as indices into the coordinate arrays, so
            // they are checked first. An empty part passes and is left out below.
            if (inici < 0 || fi > o->nVertices || inici > fi)
            {
                MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom_shp.c_str());
                return 1;
            }
            if (!EstaSeleccionat(capa, element)) continue;
            // The part's vertices are written straight into the free room of the store's vertex
            // array, and taken by the line only when the part is kept.
            z.clear();
            int n = fi - inici, treits = 0;
            PUNT_2D *v = LlocVertexsNous(m, static_cast<uint32_t>(n));
            if (!v) return 1;
            uint32_t nv = 0;
            const bool alcades = capa->te_alcades != 0;
            for (int j = inici; j < fi; j++)
            {
                PUNT_2D q{o->padfX[j] * escala + offset_x, o->padfY[j] * escala + offset_y};
                double h = alcades && o->padfZ ? AlcadaShape(o->padfZ[j]) : ALCADA_ABSENT;
                if (nv)
                {
                    double a[2] = {q.x, q.y}, b[2] = {v[nv - 1].x, v[nv - 1].y};
                    // With heights, two vertices at the same place but more than 1e-5 apart in
                    // height are different vertices and both stay.
                    bool igual = ComparaPuntsEpsilon(a, b) != 0 && (!alcades || fabs(h - z.back()) <= 1e-5);
                    if (igual)
                    {
                        // n - treits is the number of vertices left if no more are dropped, and
                        // must not go below 2. Of three equal vertices the second is dropped (3 >
                        // 2), and the third is kept (2 > 2 fails) and moved, so two remain.
                        if (n - treits > 2)
                        {
                            treits++;
                            continue;
                        }
                        // A part that would be left with fewer than two vertices keeps this one,
                        // moved aside.
                        q.x += 5e-6;
                    }
                }
                v[nv++] = q;
                if (alcades) z.push_back(h);
            }
            // The loop above never leaves fewer than two of a part that had two, so this only
            // drops parts of one vertex or none.
            if (nv < 2) continue;
            // The part's envelope only where a clipping outline can leave it out.
            if (capa->retall != 1 && m->n_anells_contorn)
            {
                ENVOLUPANT env{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
                for (uint32_t i = 0; i < nv; i++)
                    env = ENVOLUPANT{std::min(env.MinX, v[i].x), std::max(env.MaxX, v[i].x),
                                     std::min(env.MinY, v[i].y), std::max(env.MaxY, v[i].y)};
                // Nothing has to be undone: the vertices were never counted, and the next part
                // writes over them.
                if (EnvolupantForaContorn(m, capa, env)) continue;
            }
            uint32_t k = NovaLinia(m);
            if (k == UINT32_MAX) return 1;
            // Takes the nv vertices at the start of the free room. Nothing between LlocVertexsNous
            // and this call may grow or fill the vertex array, or they would no longer be where
            // the line expects them.
            if (!PosaVertexsEnLloc(m, k, nv, z, capa->te_alcades)) return 1;
            // When both options are set, OPCIO_LINIES_VORA_UNIVERSAL wins.
            if (poligons)
                m->linies[k].indicadors = (m->opcions & OPCIO_LINIES_VORA_UNIVERSAL)  ? LINIA_COSTAT_2
                                          : (m->opcions & OPCIO_LINIES_TOTS_ARCS_POL) ? LINIA_COSTAT_1
                                                                                      : 0;
            if (!PosaOrigensLinia(m, k, origens)) return 1;
        }
    }
    return 0;
}
} // namespace kxtopo
