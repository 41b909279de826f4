// The clipping outline: its rings read from the clipping layers, the loader's tests and the
// clipping step of the conversion.
#include "topo/clipping_outline.h"

#include "general/file_system.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "odbc/dbf_conditions.h"
#include "rel/dbf_graphic_ids.h"
#include "vector/multilevel_envelopes.h"
#include "vector/plane_geometry.h"
// The line store and the polygon ring reader each name a first capacity so; neither is used here.
#undef CAPACITAT_INICIAL_VERTEXS
#include "vector/polygon_rings.h"
#include "vector/topology_records.h"
#include "vector/vec_ascii.h"
#include "vector/vector_header.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct ANELLS
{
    std::vector<PUNT_2D> vertexs;
    std::vector<uint32_t> n;
    void Afegeix(const PUNT_2D *v, const uint32_t *nv, uint32_t n_anells)
    {
        uint64_t o = 0;
        for (uint32_t r = 0; r < n_anells; o += nv[r], r++)
        {
            vertexs.insert(vertexs.end(), v + o, v + o + nv[r]);
            n.push_back(nv[r]);
        }
    }
};

struct FITXER
{
    FILE *f = nullptr;
    ~FITXER()
    {
        if (f) fclose(f);
    }
};

uint32_t Error486(long linia)
{
    MostraErrorMissatge(msg_general::Error_incontrolat_linia_ld_modul_s, linia, "linarc2");
    return 1;
}

double Tolerancia(const MAGATZEM_LINIES *m)
{
    return m->tolerancies.precisio * FACTOR_TOLERANCIA_CONTORN;
}

int ClassificaPunt(const MAGATZEM_LINIES *m, double x, double y)
{
    double p[2] = {x, y};
    return EsPuntDinsPoligon(&m->contorn->x, m->n_vertexs_contorn, m->n_anells_contorn, p, &m->envolupants_contorn,
                             Tolerancia(m));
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
    if (r == LLEGEIX_VEC_FET && v && nv) a->Afegeix(v, nv, n);
    if (v) AlliberaGlobal(v);
    free(nv);
    return r == LLEGEIX_VEC_FET;
}

// The polygons of a polygon layer (those its conditions choose), as rings; with conditions, the
// layer's arc selection too.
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
    REGISTRE_ARC *arcs = LlegeixRegistresArcs(fa.f, ca.n_elements, arc.c_str(), true);
    REGISTRE_POLIGON *poligons = LlegeixRegistresPoligons(fp.f, cp.n_elements, ca.n_elements, pol.c_str(), true);
    struct ALLIBERA
    {
        REGISTRE_ARC *a;
        REGISTRE_POLIGON *p;
        PUNT_2D *v = nullptr;
        uint32_t *nv = nullptr, n = 0, cv = 0, ca = 0;
        ~ALLIBERA()
        {
            free(a);
            free(p);
            AlliberaVertexsElement(&v, &nv, &n, nullptr, nullptr, nullptr, &cv, &ca);
        }
    } al{arcs, poligons};
    if ((!arcs && ca.n_elements) || (!poligons && cp.n_elements)) return false;
    for (uint32_t k : triats)
    {
        if (LlegeixVertexsElement(&al.v, &al.nv, &al.n, nullptr, nullptr, nullptr, nullptr, &al.cv, &al.ca, fp.f,
                                  fa.f, arcs, ca.n_elements, nullptr, poligons, k, false, 0, pol.c_str()))
            return false;
        a->Afegeix(al.v, al.nv, al.n);
    }
    if (capa->condicions)
    {
        free(capa->arcs_seleccionats);
        capa->arcs_seleccionats = nullptr;
        capa->n_arcs_seleccionats = 0;
        if (LlistaArcsPoligonsSeleccionats(&capa->n_arcs_seleccionats, &capa->arcs_seleccionats, fp.f, poligons,
                                           static_cast<uint32_t>(triats.size()), triats.data()))
            return false;
        if (capa->n_arcs_seleccionats == 0) return Error486(__LINE__) == 0;
    }
    return true;
}
} // namespace

uint32_t LlistaArcsPoligonsSeleccionats(uint32_t *n, uint32_t **arcs, FILE *pol, const REGISTRE_POLIGON *poligons,
                                        uint32_t n_triats, const uint32_t *triats)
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
            if (!b.empty() && (fseeko(pol, static_cast<off_t>(p.offset_arcs), SEEK_SET) != 0 ||
                               fread(b.data(), 1, b.size(), pol) != b.size()))
            {
                MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, "");
                return 1;
            }
            for (uint32_t i = 0; i < p.n_arcs; i++)
            {
                uint32_t a;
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

uint32_t PreparaContornRetall(MAGATZEM_LINIES *m)
{
    free(m->contorn);
    free(m->n_vertexs_contorn);
    m->contorn = nullptr;
    m->n_vertexs_contorn = nullptr;
    m->n_anells_contorn = 0;
    AlliberaEnvolupantsMultinivell(&m->envolupants_contorn);
    ANELLS a;
    try
    {
        for (uint32_t i = 0; i < m->n_capes; i++)
        {
            CAPA_ENTRADA_LINIES *capa = &m->capes[i];
            if (capa->retall != 1) continue;
            bool ok = capa->tipus == TIPUS_CAPA_VEC ? AnellsVec(capa, &a)
                      : capa->nom_poligons         ? AnellsPoligons(capa, &a)
                                                   : Error486(__LINE__) == 0;
            if (!ok) return 1;
        }
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    if (a.n.empty()) return 0;
    m->contorn = static_cast<PUNT_2D *>(malloc(std::max<size_t>(a.vertexs.size(), 1) * sizeof(PUNT_2D)));
    m->n_vertexs_contorn = static_cast<uint32_t *>(malloc(a.n.size() * sizeof(uint32_t)));
    if (!m->contorn || !m->n_vertexs_contorn)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    if (!a.vertexs.empty()) memcpy(m->contorn, a.vertexs.data(), a.vertexs.size() * sizeof(PUNT_2D));
    memcpy(m->n_vertexs_contorn, a.n.data(), a.n.size() * sizeof(uint32_t));
    m->n_anells_contorn = static_cast<uint32_t>(a.n.size());
    if (!CreaEnvolupantsMultinivell(&m->envolupants_contorn, &m->contorn->x, m->n_vertexs_contorn,
                                    m->n_anells_contorn))
        return 1;
    return 0;
}

void AlliberaContornRetall(MAGATZEM_LINIES *m)
{
    free(m->contorn);
    free(m->n_vertexs_contorn);
    m->contorn = nullptr;
    m->n_vertexs_contorn = nullptr;
    m->n_anells_contorn = 0;
    AlliberaEnvolupantsMultinivell(&m->envolupants_contorn);
    for (uint32_t i = 0; i < m->n_capes; i++)
    {
        CAPA_ENTRADA_LINIES *capa = &m->capes[i];
        if (capa->retall != 1 || capa->tipus == TIPUS_CAPA_VEC || !capa->condicions) continue;
        free(capa->arcs_seleccionats);
        capa->arcs_seleccionats = nullptr;
        capa->n_arcs_seleccionats = 0;
    }
}

bool PuntForaContorn(const MAGATZEM_LINIES *m, const PUNT_2D &p)
{
    return m->n_anells_contorn && ClassificaPunt(m, p.x, p.y) == PUNT_FORA;
}

bool EnvolupantForaContorn(const MAGATZEM_LINIES *m, const ENVOLUPANT &e)
{
    if (!m->n_anells_contorn) return false;
    const ENVOLUPANT &c = m->envolupants_contorn.total;
    const double t = m->tolerancies.precisio;
    return !(c.MaxX + t > e.MinX && e.MaxX + t > c.MinX && c.MaxY + t > e.MinY && e.MaxY + t > c.MinY);
}

uint32_t RetallaLiniesAlContorn(MAGATZEM_LINIES *m)
{
    if (m->n_anells_contorn == 0) return 0;
    const bool punts = (m->opcions & OPCIO_LINIES_PUNTS) != 0;
    for (uint32_t i = 0; i < m->n_linies;)
    {
        const LINIA_MAGATZEM *l = &m->linies[i];
        bool queda = !EnvolupantForaContorn(m, l->envolupant);
        if (queda && punts)
            queda = ClassificaPunt(m, l->envolupant.MinX, l->envolupant.MinY) != PUNT_FORA;
        else if (queda)
        {
            bool de_retall = false;
            const ORIGEN_LINIA *o = DonaOrigensLinia(m, l);
            for (uint32_t k = 0; k < l->n_origens && !de_retall; k++)
                de_retall = o[k].capa && o[k].capa->retall == 1;
            const PUNT_2D *v = DonaVertexsLinia(m, l);
            if (de_retall)
                queda = true;
            else if (l->n_vertexs > 1)
            {
                queda = false;
                for (uint32_t k = 0; k < l->n_vertexs && !queda; k++)
                    queda = ClassificaPunt(m, v[k].x, v[k].y) == PUNT_DINS;
                // Lines lying along the outline: the middle points of their segments.
                for (uint32_t k = 1; k < l->n_vertexs && !queda; k++)
                {
                    const PUNT_2D &a = v[k - 1], &b = v[k];
                    double y = (a.y + b.y) * 0.5, x;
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
