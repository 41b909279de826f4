#include "vector/polygon_rings.h"

#include "general/areas.h"
#include "general/block_release.h"
#include "general/file_system.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "messages/general.h"
#include "rel/polygon_arc_source.h"
#include "vector/plane_geometry.h"
#include "vector/record_blocks.h"
#include "vector/topology_index.h"
#include "vector/vector_bytes.h"
#include "vector/vector_header.h"
#include "win32/codepages.h"
#include "win32/global_memory.h"
#include "win32/memory_advice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace kxvec;

namespace
{
uint32_t capacitat_vertexs_unitat = 0;
uint32_t capacitat_anells_unitat = 0;

// Elements of `mida` bytes the locked global block at `p` holds (0 for none).
size_t ElementsBloc(const void *p, size_t mida)
{
    if (!p) return 0;
    HGLOBAL h = GlobalHandle(p);
    return h ? GlobalSize(h) / mida : 0;
}

// The block at *p holds at least n elements of `mida` bytes afterwards (new bytes zeroed), still
// locked. False when memory is short, the block as it was.
bool Assegura(void **p, uint64_t n, size_t mida)
{
    if (ElementsBloc(*p, mida) >= n) return true;
    uint64_t bytes = n * mida;
    if (bytes > SIZE_MAX) return false;
    if (!*p)
    {
        HGLOBAL h = GlobalAlloc(GHND, static_cast<SIZE_T>(bytes));
        if (!h) return false;
        *p = GlobalLock(h);
        if (!*p) GlobalFree(h);
        return *p != nullptr;
    }
    HGLOBAL h = GlobalHandle(*p);
    GlobalUnlock(h);
    HGLOBAL nou = GlobalReAlloc(h, static_cast<SIZE_T>(bytes), GMEM_MOVEABLE | GMEM_ZEROINIT);
    *p = GlobalLock(nou ? nou : h);
    return nou != nullptr && *p != nullptr;
}

template <typename T> bool Assegura(T **p, uint64_t n)
{
    void *v = *p;
    bool ok = Assegura(&v, n, sizeof(T));
    *p = static_cast<T *>(v);
    return ok;
}

template <typename T> void Allibera(T **p)
{
    if (p && *p)
    {
        AlliberaGlobal(*p);
        *p = nullptr;
    }
}

// The arrays of one call and where the gathering stands.
struct RECOLLIDA
{
    PUNT_2D **vertexs;
    uint32_t **mides;
    double **z;
    INFO_ANELL **info;
    ORIGEN_VERTEX **origens;
    uint64_t capacitat_vertexs = 0;
    uint64_t capacitat_anells = 0;
};

// Vertex arrays for n vertices (exactly n when they must grow). False when memory is short.
bool CapacitatVertexs(RECOLLIDA &r, uint64_t n)
{
    if (!r.vertexs) return true;
    if (n <= r.capacitat_vertexs) return true;
    if (!Assegura(r.vertexs, n)) return false;
    if (r.z && !Assegura(r.z, n)) return false;
    if (r.origens && !Assegura(r.origens, n)) return false;
    r.capacitat_vertexs = n;
    return true;
}

bool CapacitatAnells(RECOLLIDA &r, uint64_t n)
{
    if (n <= r.capacitat_anells) return true;
    if (!Assegura(r.mides, n)) return false;
    if (r.info && !Assegura(r.info, n)) return false;
    r.capacitat_anells = n;
    return true;
}

// The polygon's arc-list count and offset. False when the record cannot be read.
bool DadesPoligon(LECTOR_VECTOR *pol, const REGISTRE_POLIGON *poligons, uint32_t i, uint32_t *n_arcs,
                  uint32_t *offset)
{
    if (poligons)
    {
        *n_arcs = poligons[i].n_arcs;
        *offset = poligons[i].offset_arcs;
        return true;
    }
    uint8_t b[MIDA_REGISTRE_POLIGON];
    if (!LlegeixLectorVector(pol, MIDA_CAPCALERA_VECTOR + static_cast<uint64_t>(MIDA_REGISTRE_POLIGON) * i, b,
                             MIDA_REGISTRE_POLIGON))
        return false;
    *n_arcs = TreuU32(b + 32);
    *offset = TreuU32(b + 44);
    return true;
}

// The arc's vertex count and offset. False when the record cannot be read.
bool DadesArc(LECTOR_VECTOR *arc, const REGISTRE_ARC *arcs, uint32_t i, uint32_t *n_vertexs, uint32_t *offset)
{
    if (arcs)
    {
        *n_vertexs = arcs[i].n_vertexs;
        *offset = arcs[i].offset_vertexs;
        return true;
    }
    uint8_t b[8];
    if (!LlegeixLectorVector(arc, MIDA_CAPCALERA_VECTOR + static_cast<uint64_t>(MIDA_REGISTRE_ARC) * i + 32,
                             b, 8))
        return false;
    *n_vertexs = TreuU32(b);
    *offset = TreuU32(b + 4);
    return true;
}

template <typename T> void Inverteix(T *v, uint32_t n)
{
    std::reverse(v, v + n);
}

// For each inner ring from `primer`, the first outer ring from `primer` that does not leave its
// first vertex outside. False when memory is short.
bool CercaContenidors(const PUNT_2D *vertexs, const uint32_t *mides, INFO_ANELL *info, uint32_t primer,
                      uint32_t n_anells, uint64_t inici_primer)
{
    if (n_anells <= primer) return true;
    uint64_t *inici = static_cast<uint64_t *>(calloc(n_anells - primer, sizeof(uint64_t)));
    if (!inici) return false;
    uint64_t posicio = inici_primer;
    for (uint32_t i = primer; i < n_anells; i++)
    {
        inici[i - primer] = posicio;
        posicio += mides[i];
    }
    for (uint32_t i = primer; i < n_anells; i++)
    {
        info[i].contenidor = SENSE_CONTENIDOR;
        if (info[i].exterior || mides[i] == 0) continue;
        const double *punt = &vertexs[inici[i - primer]].x;
        for (uint32_t j = primer; j < n_anells; j++)
        {
            if (!info[j].exterior) continue;
            if (EsPuntDinsPoligon(&vertexs[inici[j - primer]].x, &mides[j], 1, punt, nullptr,
                                  TOLERANCIA_CONTENIDOR_ANELL) != PUNT_FORA)
            {
                info[i].contenidor = j;
                break;
            }
        }
    }
    free(inici);
    return true;
}

// Gathers the rings of one polygon after the `*n_anells` rings already held, whose vertices end at
// `posicio`; the capacities of `r` are those of its arrays. 0 done, 1 after message 264 or 20.
int RecullAnells(RECOLLIDA &r, uint32_t *n_anells, uint32_t *n_anells_exteriors, uint64_t posicio,
                 LECTOR_VECTOR *pol, LECTOR_VECTOR *arc, const REGISTRE_ARC *arcs, uint32_t n_arcs,
                 const REGISTRE_3D *arcs_3d, const REGISTRE_POLIGON *poligons, uint32_t i_poligon,
                 uint8_t mode_z, const char *nom)
{
    const uint32_t primer_anell = *n_anells;
    const uint64_t inici_primer_anell = posicio;
    int resultat = 0;
    auto sense_memoria = [&]()
    {
        MostraErrorMissatge(msg_general::No_mem);
        resultat = 1;
    };
    auto corromput = [&]()
    {
        MostraErrorLectura(nom, true);
        resultat = 1;
    };

    if (!CapacitatAnells(r, std::max<uint64_t>(r.capacitat_anells, CAPACITAT_INICIAL_ANELLS)) ||
        !CapacitatVertexs(r, std::max<uint64_t>(r.capacitat_vertexs, CAPACITAT_INICIAL_VERTEXS_ANELLS)))
        sense_memoria();

    uint32_t n_entrades = 0, offset_entrades = 0;
    int64_t mida_pol = -1, mida_arc = -1;
    if (resultat == 0)
    {
        if (!DadesPoligon(pol, poligons, i_poligon, &n_entrades, &offset_entrades) ||
            (mida_pol = MidaLectorVector(pol)) < 0 ||
            static_cast<uint64_t>(offset_entrades) +
                    static_cast<uint64_t>(n_entrades) * MIDA_ENTRADA_LLISTA_ARCS >
                static_cast<uint64_t>(mida_pol))
            corromput();
        else if (r.vertexs && (mida_arc = MidaLectorVector(arc)) < 0)
            corromput();
    }

    uint64_t inici_anell = posicio;
    bool primer_arc_anell = true;
    for (uint32_t e = 0; resultat == 0 && e < n_entrades; e++)
    {
        uint8_t b[MIDA_ENTRADA_LLISTA_ARCS];
        if (!LlegeixLectorVector(pol, offset_entrades + static_cast<uint64_t>(e) * MIDA_ENTRADA_LLISTA_ARCS,
                                 b, MIDA_ENTRADA_LLISTA_ARCS))
        {
            corromput();
            break;
        }
        const uint8_t indicadors = b[0];
        const uint32_t a = TreuU32(b + 1);
        const bool invertit = (indicadors & ARC_INVERTIT) != 0;
        uint32_t n = 0, offset = 0;
        // The arc number comes from the file: it indexes the records only once it is known to be
        // one of the layer's arcs.
        if (a >= n_arcs || !DadesArc(arc, arcs, a, &n, &offset) || n == 0 || posicio + n > UINT32_MAX)
        {
            corromput();
            break;
        }
        if (r.vertexs)
        {
            // The file must hold the vertices before memory is asked for them.
            if (static_cast<uint64_t>(offset) + static_cast<uint64_t>(n) * MIDA_VERTEX >
                static_cast<uint64_t>(mida_arc))
            {
                corromput();
                break;
            }
            if (!CapacitatVertexs(r, posicio + n))
            {
                sense_memoria();
                break;
            }
            PUNT_2D *v = *r.vertexs + posicio;
            // The first vertex overwrites the previous arc's last one: keep where that walk ended.
            ORIGEN_VERTEX anterior{};
            if (r.origens) anterior = (*r.origens)[posicio];
            if (!LlegeixVertexsArcLector(arc, offset, n, v))
            {
                corromput();
                break;
            }
            if (invertit) Inverteix(v, n);
            if (r.z)
            {
                double *zv = *r.z + posicio;
                if (arcs_3d)
                {
                    if (LlegeixZPerVertex(zv, arc->f, n, &arcs_3d[a], mode_z) != 0)
                    {
                        corromput();
                        break;
                    }
                }
                else
                    std::fill(zv, zv + n, ALTURA_ABSENT);
                if (invertit) Inverteix(zv, n);
            }
            if (r.origens)
            {
                ORIGEN_VERTEX *o = *r.origens + posicio;
                for (uint32_t k = 0; k < n; k++)
                {
                    o[k].arc_posterior = a;
                    o[k].index_posterior = invertit ? n - 1 - k : k;
                    o[k].arc_anterior = SENSE_ORIGEN;
                    o[k].index_anterior = SENSE_ORIGEN;
                    o[k].indicadors = invertit ? ORIGEN_ARC_INVERTIT : 0;
                }
                if (!primer_arc_anell)
                {
                    o[0].arc_anterior = anterior.arc_posterior;
                    o[0].index_anterior = anterior.index_posterior;
                }
            }
        }
        if (!(indicadors & ARC_TANCA_ANELL))
        {
            posicio += n - 1;
            primer_arc_anell = false;
            continue;
        }
        posicio += n;
        const bool exterior = (indicadors & ARC_ANELL_EXTERIOR) != 0;
        if (r.origens)
        {
            // The ring's last vertex is its first again: the walk goes on as from the first, and
            // the first is where the closing arc's walk ends.
            ORIGEN_VERTEX &primer = (*r.origens)[inici_anell];
            ORIGEN_VERTEX &darrer = (*r.origens)[posicio - 1];
            darrer.arc_anterior = darrer.arc_posterior;
            darrer.index_anterior = darrer.index_posterior;
            darrer.arc_posterior = primer.arc_posterior;
            darrer.index_posterior = primer.index_posterior;
            darrer.indicadors = primer.indicadors;
            primer.arc_anterior = darrer.arc_anterior;
            primer.index_anterior = darrer.index_anterior;
            if (exterior)
                for (uint64_t k = inici_anell; k < posicio; k++)
                    (*r.origens)[k].indicadors |= ORIGEN_ANELL_EXTERIOR;
        }
        if (*n_anells >= r.capacitat_anells && !CapacitatAnells(r, r.capacitat_anells + PAS_CAPACITAT_ANELLS))
        {
            sense_memoria();
            break;
        }
        (*r.mides)[*n_anells] = static_cast<uint32_t>(posicio - inici_anell);
        if (r.info)
        {
            (*r.info)[*n_anells].exterior = exterior ? 1 : 0;
            (*r.info)[*n_anells].contenidor = SENSE_CONTENIDOR;
        }
        (*n_anells)++;
        if (n_anells_exteriors && exterior) (*n_anells_exteriors)++;
        inici_anell = posicio;
        primer_arc_anell = true;
    }

    if (resultat == 0 && r.vertexs && r.info &&
        !CercaContenidors(*r.vertexs, *r.mides, *r.info, primer_anell, *n_anells, inici_primer_anell))
        sense_memoria();

    return resultat;
}
} // namespace

void ReiniciaCapacitatsVertexsElement()
{
    capacitat_vertexs_unitat = 0;
    capacitat_anells_unitat = 0;
}

int LlegeixVertexsElementLector(PUNT_2D **vertexs, uint32_t **n_vertexs_anell, uint32_t *n_anells,
                                uint32_t *n_anells_exteriors, double **z, INFO_ANELL **info_anells,
                                ORIGEN_VERTEX **origens, uint32_t *capacitat_vertexs,
                                uint32_t *capacitat_anells, LECTOR_VECTOR *pol, LECTOR_VECTOR *arc,
                                const REGISTRE_ARC *arcs, uint32_t n_arcs, const REGISTRE_3D *arcs_3d,
                                const REGISTRE_POLIGON *poligons, uint32_t i_poligon, bool afegeix,
                                uint8_t mode_z, const char *nom)
{
    RECOLLIDA r{vertexs, n_vertexs_anell, vertexs ? z : nullptr, info_anells, vertexs ? origens : nullptr};
    if (!afegeix)
    {
        *n_anells = 0;
        if (n_anells_exteriors) *n_anells_exteriors = 0;
    }
    // The blocks say what they hold; only arrays that are wanted and missing are made.
    r.capacitat_anells = ElementsBloc(*r.mides, sizeof(uint32_t));
    if (r.info)
        r.capacitat_anells =
            std::min<uint64_t>(r.capacitat_anells, ElementsBloc(*r.info, sizeof(INFO_ANELL)));
    if (r.vertexs)
    {
        r.capacitat_vertexs = ElementsBloc(*r.vertexs, sizeof(PUNT_2D));
        if (r.z)
            r.capacitat_vertexs = std::min<uint64_t>(r.capacitat_vertexs, ElementsBloc(*r.z, sizeof(double)));
        if (r.origens)
            r.capacitat_vertexs =
                std::min<uint64_t>(r.capacitat_vertexs, ElementsBloc(*r.origens, sizeof(ORIGEN_VERTEX)));
    }
    // Appending counts on the rings held: never more than the sizes array holds.
    const size_t mides_tingudes = ElementsBloc(*r.mides, sizeof(uint32_t));
    if (*n_anells > mides_tingudes) *n_anells = static_cast<uint32_t>(mides_tingudes);
    uint64_t posicio = 0;
    for (uint32_t i = 0; i < *n_anells; i++)
        posicio += (*r.mides)[i];

    const int resultat = RecullAnells(r, n_anells, n_anells_exteriors, posicio, pol, arc, arcs, n_arcs,
                                      arcs_3d, poligons, i_poligon, mode_z, nom);
    capacitat_anells_unitat = static_cast<uint32_t>(std::min<uint64_t>(r.capacitat_anells, UINT32_MAX));
    if (r.vertexs)
        capacitat_vertexs_unitat = static_cast<uint32_t>(std::min<uint64_t>(r.capacitat_vertexs, UINT32_MAX));
    if (capacitat_vertexs) *capacitat_vertexs = capacitat_vertexs_unitat;
    if (capacitat_anells) *capacitat_anells = capacitat_anells_unitat;
    return resultat;
}

int LlegeixVertexsElement(PUNT_2D **vertexs, uint32_t **n_vertexs_anell, uint32_t *n_anells,
                          uint32_t *n_anells_exteriors, double **z, INFO_ANELL **info_anells,
                          ORIGEN_VERTEX **origens, uint32_t *capacitat_vertexs, uint32_t *capacitat_anells,
                          FILE *pol, FILE *arc, const REGISTRE_ARC *arcs, uint32_t n_arcs,
                          const REGISTRE_3D *arcs_3d, const REGISTRE_POLIGON *poligons, uint32_t i_poligon,
                          bool afegeix, uint8_t mode_z, const char *nom)
{
    LECTOR_VECTOR_LOCAL l_pol(pol), l_arc(arc);
    return LlegeixVertexsElementLector(vertexs, n_vertexs_anell, n_anells, n_anells_exteriors, z, info_anells,
                                       origens, capacitat_vertexs, capacitat_anells, &l_pol.l, &l_arc.l, arcs,
                                       n_arcs, arcs_3d, poligons, i_poligon, afegeix, mode_z, nom);
}

void AlliberaVertexsElement(PUNT_2D **vertexs, uint32_t **n_vertexs_anell, uint32_t *n_anells, double **z,
                            INFO_ANELL **info_anells, ORIGEN_VERTEX **origens, uint32_t *capacitat_vertexs,
                            uint32_t *capacitat_anells)
{
    Allibera(vertexs);
    Allibera(n_vertexs_anell);
    Allibera(z);
    Allibera(info_anells);
    Allibera(origens);
    if (n_anells) *n_anells = 0;
    if (vertexs) capacitat_vertexs_unitat = 0;
    if (n_vertexs_anell) capacitat_anells_unitat = 0;
    if (capacitat_vertexs) *capacitat_vertexs = 0;
    if (capacitat_anells) *capacitat_anells = 0;
}

namespace
{
// The arrays that one polygon at a time is gathered into, freed at the end of the loading.
struct TREBALL_ANELLS
{
    PUNT_2D *vertexs = nullptr;
    uint32_t *mides = nullptr;
    uint32_t n_anells = 0;
    ~TREBALL_ANELLS()
    {
        AlliberaVertexsElement(&vertexs, &mides, &n_anells, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
};

bool EsExtensioPol(const char *nom)
{
    char ext[MIDA_CAMI];
    return KxIgualsSenseCas1252(DonaExtensio(ext, sizeof ext, nom), "pol");
}

// The blocks of a loaded layer and how many elements each holds.
struct BLOCS_CAPA
{
    POLIGON_CAPA *poligons = nullptr;
    uint64_t n_poligons = 0;
    uint32_t *mides = nullptr;
    uint64_t n_mides = 0;
    ENTRADA_LLISTA_ARCS *entrades = nullptr;
    uint64_t n_entrades = 0;
    PUNT_2D *vertexs = nullptr;
    uint64_t n_vertexs = 0;
};

void AlliberaBlocs(BLOCS_CAPA *b)
{
    free(b->poligons);
    free(b->mides);
    free(b->entrades);
    free(b->vertexs);
    *b = {};
}

// The layer the last load gave out, to know the size of its blocks when it is given back.
BLOCS_CAPA g_lliurada{};
// Blocks of a layer given back with AlliberaCapaPoligonsCarregada, waiting for the next load.
BLOCS_CAPA g_guardada{};
// The index arrays of the last load that followed a giving back, for the next load.
INDEX_TOPOLOGIC g_index_guardat{};

// A kept block for n elements when it holds between half and all of what they need (taken: null in
// the store afterwards); a kept block that does not fit is freed. Null when there is none to take.
template <typename T> T *PrenGuardat(T **guardat, uint64_t *capacitat, uint64_t n)
{
    T *b = *guardat;
    const uint64_t c = *capacitat;
    *guardat = nullptr;
    *capacitat = 0;
    if (!b) return nullptr;
    if (n == 0 || n > c || n < c / 2)
    {
        free(b);
        return nullptr;
    }
    return b;
}

// An array of n elements (one at least): a kept block when one fits (its old contents left, for
// arrays that are written whole), else new zeroed memory advised as large.
template <typename T> T *DemanaBloc(T **guardat, uint64_t *capacitat, uint64_t n)
{
    if (T *b = PrenGuardat(guardat, capacitat, n)) return b;
    T *b = static_cast<T *>(calloc(n ? n : 1, sizeof(T)));
    if (b) KxAconsellaBlocGran(b, n * sizeof(T));
    return b;
}

bool TeBlocsGuardats()
{
    return g_guardada.poligons || g_guardada.mides || g_guardada.entrades || g_guardada.vertexs ||
           g_index_guardat.arcs || g_index_guardat.nodes || g_index_guardat.poligons;
}

} // namespace

int CarregaCapaPoligons(const char *nom, CAPA_POLIGONS *capa, bool nomes_comptes)
{
    memset(capa, 0, sizeof *capa);
    if (!nom) return 0;
    FILE *prova = ObreFitxer(nom, "rb");
    if (!prova) return 0;
    fclose(prova);
    if (!EsExtensioPol(nom))
    {
        MostraErrorMissatge(msg_general::Extensio_fitxer_incorrecta_s, nom);
        return 0;
    }
    char nom_arcs[MIDA_CAMI];
    DonaFitxerArcsDePoligons(nom_arcs, nom);
    if (!nom_arcs[0]) return 0;
    FILE *arc = ObreFitxer(nom_arcs, "rb");
    CAPCALERA_VECTOR capcalera;
    if (!arc) return 0;
    if (LlegeixCapcaleraVector(arc, ".arc", &capcalera) != 0)
    {
        fclose(arc);
        return 0;
    }
    INDEX_TOPOLOGIC index{};
    // A caller that gave a layer back loads layer after layer: this load's index arrays are then
    // kept for the next one too.
    const bool guarda_index = TeBlocsGuardats();
    INDEX_TOPOLOGIC blocs_index = g_index_guardat;
    g_index_guardat = {};
    FILE *pol = nullptr;
    // One reader on each file for the whole load: each size is taken once, each buffer kept.
    LECTOR_VECTOR l_pol{}, l_arc{};
    ObreLectorVector(&l_arc, arc);
    int resultat = 0;
    auto acaba = [&]()
    {
        TancaLectorVector(&l_pol);
        TancaLectorVector(&l_arc);
        if (pol) fclose(pol);
        fclose(arc);
        AlliberaIndexTopologic(&blocs_index);
        if (resultat && guarda_index)
            g_index_guardat = index;
        else
            AlliberaIndexTopologic(&index);
        if (!resultat) AlliberaCapaPoligons(capa);
        return resultat;
    };
    if (CarregaIndexTopologicEnBlocs(nom, nom_arcs, &index, &blocs_index) != 0) return acaba();
    pol = ObreFitxer(nom, "rb");
    if (!pol || LlegeixCapcaleraVector(pol, ".pol", &capcalera) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom);
        return acaba();
    }
    ObreLectorVector(&l_pol, pol);
    const uint32_t n = capcalera.n_elements;
    if (n == 0)
    {
        resultat = 1;
        return acaba();
    }
    // The index holds the polygon records the file's header counts.
    if (index.n_poligons != n || !index.poligons)
    {
        MostraErrorLectura(nom, true);
        return acaba();
    }
    // Every field of every polygon is written below: a kept block needs no clearing.
    capa->poligons = DemanaBloc(&g_guardada.poligons, &g_guardada.n_poligons, n);
    if (!capa->poligons)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return acaba();
    }
    capa->n_poligons = n;

    // The work arrays stay with the load from polygon to polygon, their capacities with them.
    TREBALL_ANELLS t;
    RECOLLIDA r{nullptr, &t.mides, nullptr, nullptr, nullptr};
    auto recull = [&](uint32_t i, uint32_t *n_exteriors)
    {
        t.n_anells = 0;
        if (n_exteriors) *n_exteriors = 0;
        return RecullAnells(r, &t.n_anells, n_exteriors, 0, &l_pol, &l_arc, index.arcs, index.n_arcs,
                            index.arcs_3d, index.poligons, i, 0, nom);
    };
    uint64_t n_anells = 0, n_vertexs = 0, n_entrades = 0;
    for (uint32_t i = 0; i < n; i++)
    {
        uint32_t n_exteriors = 0;
        if (recull(i, &n_exteriors) != 0) return acaba();
        capa->poligons[i] = POLIGON_CAPA{t.n_anells, nullptr, nullptr, nullptr};
        n_anells += t.n_anells;
        for (uint32_t k = 0; k < t.n_anells; k++)
            n_vertexs += t.mides[k];
        n_entrades += index.poligons[i].n_arcs;
        if (i == 0) continue;
        const uint32_t camp = index.poligons[i].n_anells_exteriors;
        if (n_exteriors == 1)
        {
            capa->n_un_anell_exterior++;
            if (camp != 1) capa->n_un_anell_camp_no_1++;
        }
        if (camp != n_exteriors) capa->n_exteriors_diferent++;
    }
    if (nomes_comptes)
    {
        resultat = 1;
        g_lliurada = {capa->poligons, n};
        return acaba();
    }

    // The second pass fills the pools whole (what a changed file might leave is cleared after it).
    capa->mides_anells = DemanaBloc(&g_guardada.mides, &g_guardada.n_mides, n_anells);
    capa->entrades = DemanaBloc(&g_guardada.entrades, &g_guardada.n_entrades, n_entrades);
    capa->vertexs = DemanaBloc(&g_guardada.vertexs, &g_guardada.n_vertexs, n_vertexs);
    if (!capa->mides_anells || !capa->entrades || !capa->vertexs)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return acaba();
    }
    r.vertexs = &t.vertexs;
    uint64_t anell = 0, vertex = 0, entrada = 0;
    for (uint32_t i = 0; i < n; i++)
    {
        if (recull(i, nullptr) != 0) return acaba();
        uint64_t v = 0;
        for (uint32_t k = 0; k < t.n_anells; k++)
            v += t.mides[k];
        POLIGON_CAPA &p = capa->poligons[i];
        // The same file read twice gives the same rings; anything else is a file changed meanwhile.
        if (t.n_anells != p.n_anells || anell + t.n_anells > n_anells || vertex + v > n_vertexs)
        {
            MostraErrorLectura(nom, true);
            return acaba();
        }
        p.n_vertexs_anell = capa->mides_anells + anell;
        p.entrades = capa->entrades + entrada;
        p.vertexs = capa->vertexs + vertex;
        const REGISTRE_POLIGON &registre = index.poligons[i];
        if (!LlegeixLlistaArcsPoligonLector(&l_pol, registre.offset_arcs, registre.n_arcs, p.entrades))
        {
            MostraErrorLectura(nom, true);
            return acaba();
        }
        if (t.n_anells) memcpy(p.n_vertexs_anell, t.mides, t.n_anells * sizeof(uint32_t));
        if (v) memcpy(p.vertexs, t.vertexs, v * sizeof(PUNT_2D));
        anell += t.n_anells;
        vertex += v;
        entrada += registre.n_arcs;
    }
    if (anell < n_anells) memset(capa->mides_anells + anell, 0, (n_anells - anell) * sizeof(uint32_t));
    if (entrada < n_entrades)
        memset(static_cast<void *>(capa->entrades + entrada), 0,
               (n_entrades - entrada) * sizeof(ENTRADA_LLISTA_ARCS));
    if (vertex < n_vertexs)
        memset(static_cast<void *>(capa->vertexs + vertex), 0, (n_vertexs - vertex) * sizeof(PUNT_2D));
    g_lliurada = {capa->poligons, n,          capa->mides_anells, n_anells,
                  capa->entrades, n_entrades, capa->vertexs,      n_vertexs};
    resultat = 1;
    return acaba();
}

void AlliberaCapaPoligonsCarregada(CAPA_POLIGONS *capa)
{
    if (!capa) return;
    // Only the blocks of the layer the last load gave out are known in size; any other layer is
    // simply freed.
    if (!capa->poligons || capa->poligons != g_lliurada.poligons || capa->mides_anells != g_lliurada.mides ||
        capa->entrades != g_lliurada.entrades || capa->vertexs != g_lliurada.vertexs)
    {
        AlliberaCapaPoligons(capa);
        return;
    }
    AlliberaBlocs(&g_guardada);
    g_guardada = g_lliurada;
    g_lliurada = {};
    capa->poligons = nullptr;
    capa->mides_anells = nullptr;
    capa->entrades = nullptr;
    capa->vertexs = nullptr;
    capa->n_poligons = 0;
}

void ReiniciaCarregaCapaPoligons()
{
    AlliberaBlocs(&g_guardada);
    AlliberaIndexTopologic(&g_index_guardat);
    g_lliurada = {};
}

void AlliberaCapaPoligons(CAPA_POLIGONS *capa)
{
    if (!capa) return;
    if (capa->poligons && capa->poligons == g_lliurada.poligons) g_lliurada = {};
    AlliberaIAnulla(free, capa->poligons, capa->mides_anells, capa->entrades, capa->vertexs);
    capa->n_poligons = 0;
}

int ResumCapaPoligons(const char *nom, RESUM_CAPA_POLIGONS *resum)
{
    memset(resum, 0, sizeof *resum);
    if (!nom || !EsExtensioPol(nom)) return 1;
    FILE *f = ObreFitxer(nom, "rb");
    CAPCALERA_VECTOR c;
    if (!f || LlegeixCapcaleraVector(f, ".pol", &c) != 0)
    {
        if (f) fclose(f);
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom);
        return 0;
    }
    fclose(f);
    resum->indicador_08 = (c.indicadors & INDICADOR_POL_08) ? 1 : 0;
    CAPA_POLIGONS capa;
    if (!CarregaCapaPoligons(nom, &capa, true)) return 0;
    resum->n_poligons = capa.n_poligons ? capa.n_poligons - 1 : 0;
    resum->n_exteriors_diferent = capa.n_exteriors_diferent;
    resum->n_un_anell_exterior = capa.n_un_anell_exterior;
    resum->n_un_anell_camp_no_1 = capa.n_un_anell_camp_no_1;
    AlliberaCapaPoligons(&capa);
    return 1;
}
