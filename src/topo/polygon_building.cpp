#include "topo/polygon_building.h"

#include "general/file_operations.h"
#include "general/file_protection.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/ini_cache.h"
#include "general/paths.h"
#include "general/strings.h"
#include "win32/codepages.h"
#include "win32/file_mapping.h"
#include "win32/global_memory.h"
#include "win32/memory_advice.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "messages/general.h"
#include "rel/metadata_copy.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/polygon_arc_source.h"
#include "vector/layer_families.h"
#include "vector/vector_header.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
void *NouBlocGlobal(size_t mida, UINT opcions = GHND)
{
    HGLOBAL h = GlobalAlloc(opcions, mida ? mida : 1);
    if (!h) return nullptr;
    void *p = GlobalLock(h);
    if (!p) GlobalFree(h);
    return p;
}

// The ring store and its pools hand out items that are written whole before they are read: their
// blocks, sized for the worst case and mostly never touched, are not cleared.
void *NouBlocGlobalSenseZeros(size_t mida)
{
    return NouBlocGlobal(mida, GMEM_MOVEABLE);
}

// The path without the extension of its file name, on the heap.
char *CopiaSenseExtensio(const char *cami)
{
    std::string s = cami ? cami : "";
    size_t barra = s.find_last_of("\\/");
    size_t punt = s.rfind('.');
    if (punt != std::string::npos && (barra == std::string::npos || punt > barra)) s.erase(punt);
    return strdup(s.c_str());
}

const uint32_t ESTALVI_RESERVA[] = {10, 5, 2, 1};
} // namespace

uint64_t VertexsCapaArcs(const REGISTRE_ARC *arcs, uint32_t n_arcs)
{
    if (!arcs || n_arcs == 0) return 0;
    const REGISTRE_ARC &u = arcs[n_arcs - 1];
    if (u.offset_vertexs < arcs[0].offset_vertexs) return 0;
    return (u.offset_vertexs - arcs[0].offset_vertexs) / MIDA_VERTEX + static_cast<uint64_t>(u.n_vertexs);
}

// ---- Vertex reader

int SituaVertexsMemoria(VERTEXS_ARCS *l, uint32_t offset)
{
    if (!l->bloc || offset < l->offset_base) return 1;
    uint64_t i = (offset - l->offset_base) / MIDA_VERTEX;
    if (i > l->n_bloc) return 1;
    l->posicio = l->bloc + i;
    return 0;
}

int SituaVertexsFitxer(VERTEXS_ARCS *l, uint32_t offset)
{
    if (!l->fitxer) return 1;
    return fseeko(l->fitxer, static_cast<off_t>(offset), SEEK_SET) != 0 ? 1 : 0;
}

int LlegeixVertexsMemoria(PUNT_2D *desti, uint32_t n, VERTEXS_ARCS *l)
{
    if (!l->posicio || static_cast<uint64_t>(l->posicio - l->bloc) + n > l->n_bloc) return 1;
    memcpy(desti, l->posicio, static_cast<size_t>(n) * sizeof(PUNT_2D));
    l->posicio += n;
    return 0;
}

int LlegeixVertexsFitxer(PUNT_2D *desti, uint32_t n, VERTEXS_ARCS *l)
{
    if (!l->fitxer) return 1;
    // Read in blocks: a call of the C library per vertex costs more than the copy.
    const uint32_t BLOC = 4096;
    uint8_t b[BLOC * MIDA_VERTEX];
    for (uint32_t i = 0; i < n;)
    {
        uint32_t m = std::min(BLOC, n - i);
        if (fread(b, MIDA_VERTEX, m, l->fitxer) != m) return 1;
        for (uint32_t k = 0; k < m; k++, i++)
        {
            memcpy(&desti[i].x, b + k * MIDA_VERTEX, 8);
            memcpy(&desti[i].y, b + k * MIDA_VERTEX + 8, 8);
        }
    }
    return 0;
}

void PreparaLectorVertexs(VERTEXS_ARCS *l, FILE *f, const REGISTRE_ARC *arcs, uint32_t n_arcs)
{
    *l = VERTEXS_ARCS{};
    l->fitxer = f;
    uint64_t v = VertexsCapaArcs(arcs, n_arcs);
    if (v && static_cast<unsigned __int128>(v) * sizeof(PUNT_2D) <= SIZE_MAX / 2)
    {
        PUNT_2D *bloc = static_cast<PUNT_2D *>(NouBlocGlobal(static_cast<size_t>(v) * sizeof(PUNT_2D)));
        if (bloc)
        {
            KxAconsellaBlocGran(bloc, static_cast<size_t>(v) * sizeof(PUNT_2D));
            l->offset_base = arcs[0].offset_vertexs;
            l->bloc = bloc;
            l->n_bloc = v;
            if (SituaVertexsFitxer(l, l->offset_base) == 0 &&
                LlegeixVertexsFitxer(bloc, static_cast<uint32_t>(v), l) == 0)
            {
                l->situa = SituaVertexsMemoria;
                l->llegeix = LlegeixVertexsMemoria;
                return;
            }
            // A block that cannot be filled leaves the reader on the file, whose reads then fail
            // where the data is missing.
            AlliberaGlobal(bloc);
            l->bloc = nullptr;
            l->n_bloc = 0;
        }
    }
    l->offset_base = 0;
    l->situa = SituaVertexsFitxer;
    l->llegeix = LlegeixVertexsFitxer;
}

void AlliberaLectorVertexs(VERTEXS_ARCS *l)
{
    if (!l->bloc_mapat) AlliberaBlocGlobal(l->bloc);
    l->bloc_mapat = 0;
    l->bloc = nullptr;
    l->n_bloc = 0;
    l->posicio = nullptr;
}

// ---- Mapped arc file

namespace
{
// The file's records and vertices are the in-memory ones byte for byte: little-endian fields in the
// order and at the offsets of REGISTRE_ARC and PUNT_2D.
constexpr bool ArcsComMemoria()
{
    return std::endian::native == std::endian::little && sizeof(REGISTRE_ARC) == MIDA_REGISTRE_ARC &&
           offsetof(REGISTRE_ARC, envolupant) == 0 && offsetof(REGISTRE_ARC, n_vertexs) == 32 &&
           offsetof(REGISTRE_ARC, offset_vertexs) == 36 && offsetof(REGISTRE_ARC, node_ini) == 40 &&
           offsetof(REGISTRE_ARC, node_fi) == 44 && offsetof(REGISTRE_ARC, longitud) == 48 &&
           sizeof(ENVOLUPANT) == 32 && sizeof(PUNT_2D) == MIDA_VERTEX && offsetof(PUNT_2D, y) == 8;
}

// Steps of a pass between two releases of the mapped pages: a few megabytes stay resident.
constexpr uint32_t PASSOS_MAPA_ARCS = 16384;

void PreparaLectorVertexsMapa(CONTEXT_CICLAT *ctx)
{
    VERTEXS_ARCS *l = &ctx->lector_vertexs;
    *l = VERTEXS_ARCS{};
    l->fitxer = ctx->f_arcs;
    l->offset_base = ctx->arcs[0].offset_vertexs;
    l->bloc = reinterpret_cast<PUNT_2D *>(static_cast<char *>(ctx->mapa_arcs) + l->offset_base);
    l->n_bloc = VertexsCapaArcs(ctx->arcs, ctx->n_arcs);
    l->bloc_mapat = 1;
    l->situa = SituaVertexsMemoria;
    l->llegeix = LlegeixVertexsMemoria;
}
} // namespace

void MapaArcsCiclat(CONTEXT_CICLAT *ctx)
{
    if (!ArcsComMemoria() || ctx->mapa_arcs || !ctx->f_arcs || !ctx->arcs || ctx->n_arcs == 0) return;
    // The vertices must follow one another from the first arc's to the end of the last arc's, as
    // the vertex block holds them, and lie within the file.
    const uint64_t v = VertexsCapaArcs(ctx->arcs, ctx->n_arcs);
    const uint64_t inici = ctx->arcs[0].offset_vertexs;
    for (uint32_t a = 0; a < ctx->n_arcs; a++)
        if (ctx->arcs[a].offset_vertexs < inici ||
            ctx->arcs[a].offset_vertexs + static_cast<uint64_t>(ctx->arcs[a].n_vertexs) * MIDA_VERTEX >
                inici + v * MIDA_VERTEX)
            return;
    const uint64_t fi_registres =
        MIDA_CAPCALERA_VECTOR + static_cast<uint64_t>(ctx->n_arcs) * MIDA_REGISTRE_ARC;
    const uint64_t fi = std::max(fi_registres, inici + v * MIDA_VERTEX);
    if (MIDA_CAPCALERA_VECTOR % alignof(REGISTRE_ARC) != 0 || inici % alignof(PUNT_2D) != 0 || fi > SIZE_MAX)
        return;
    const off_t abans = ftello(ctx->f_arcs);
    if (fseeko(ctx->f_arcs, 0, SEEK_END) != 0) return;
    const off_t mida = ftello(ctx->f_arcs);
    if (fseeko(ctx->f_arcs, abans, SEEK_SET) != 0 || mida < 0 || static_cast<uint64_t>(mida) < fi) return;
    void *mapa = KxMapaFitxerLectura(ctx->f_arcs, static_cast<size_t>(fi));
    if (!mapa) return;
    const auto *registres =
        reinterpret_cast<const REGISTRE_ARC *>(static_cast<const char *>(mapa) + MIDA_CAPCALERA_VECTOR);
    // A file cut under the run shows as a cut mapping; otherwise its bytes are the records read.
    if (KxMapaFitxerTallat(mapa))
    {
        KxDesfesMapaFitxer(mapa, static_cast<size_t>(fi));
        return;
    }
    free(ctx->arcs);
    ctx->arcs = const_cast<REGISTRE_ARC *>(registres);
    ctx->mapa_arcs = mapa;
    ctx->mida_mapa_arcs = static_cast<size_t>(fi);
    ctx->passos_mapa_arcs = 0;
    DeixaMapaArcsCiclat(ctx);
}

namespace
{
// The arc records taken where they lie in the mapped ".arc", without a copy: they pass the checks
// of the ordinary reading (records and vertex runs inside the file, finite vertices, the nodes of
// the node file) and those of the mapping (the vertices in one run from the first arc's to the end
// of the last arc's). The checks read the file through one small buffer: touching the mapping
// would fault in every page of it only to give them back. The vertices are checked as one run,
// those between the arcs' runs included. False leaves nothing behind: the records are then read
// the ordinary way, which reports what is wrong with them.
bool MapaArcsSenseCopia(CONTEXT_CICLAT *ctx)
{
    if (!ArcsComMemoria() || ctx->mapa_arcs || ctx->arcs || !ctx->f_arcs || ctx->n_arcs == 0) return false;
    FILE *f = ctx->f_arcs;
    const off_t abans = ftello(f);
    if (abans < 0 || fseeko(f, 0, SEEK_END) != 0) return false;
    const off_t mida_fitxer = ftello(f);
    if (mida_fitxer < 0) return false;
    const uint64_t mida = static_cast<uint64_t>(mida_fitxer);
    const uint64_t fi_registres =
        MIDA_CAPCALERA_VECTOR + static_cast<uint64_t>(ctx->n_arcs) * MIDA_REGISTRE_ARC;
    if (mida < fi_registres || mida > SIZE_MAX || MIDA_CAPCALERA_VECTOR % alignof(REGISTRE_ARC) != 0)
    {
        fseeko(f, abans, SEEK_SET);
        return false;
    }
    // The span of the vertices as the vertex reader takes it: whole vertices from the first arc's
    // to the end of the last arc's.
    REGISTRE_ARC extrems[2];
    bool ok = fseeko(f, MIDA_CAPCALERA_VECTOR, SEEK_SET) == 0 &&
              fread(&extrems[0], MIDA_REGISTRE_ARC, 1, f) == 1 &&
              fseeko(f, static_cast<off_t>(fi_registres - MIDA_REGISTRE_ARC), SEEK_SET) == 0 &&
              fread(&extrems[1], MIDA_REGISTRE_ARC, 1, f) == 1 &&
              extrems[1].offset_vertexs >= extrems[0].offset_vertexs;
    const uint64_t inici = extrems[0].offset_vertexs;
    const uint64_t fi_vertexs =
        ok ? inici + ((extrems[1].offset_vertexs - inici) / MIDA_VERTEX + extrems[1].n_vertexs) * MIDA_VERTEX
           : 0;
    ok = ok && fi_vertexs <= mida && inici % alignof(PUNT_2D) == 0 &&
         fseeko(f, MIDA_CAPCALERA_VECTOR, SEEK_SET) == 0;
    constexpr uint32_t REGISTRES_BLOC = 16384;
    std::vector<REGISTRE_ARC> bloc(REGISTRES_BLOC);
    for (uint32_t fet = 0; ok && fet < ctx->n_arcs;)
    {
        const uint32_t m = std::min(REGISTRES_BLOC, ctx->n_arcs - fet);
        ok = fread(bloc.data(), MIDA_REGISTRE_ARC, m, f) == m;
        for (uint32_t i = 0; ok && i < m; i++)
        {
            const REGISTRE_ARC &r = bloc[i];
            ok = r.node_ini < ctx->n_nodes && r.node_fi < ctx->n_nodes && r.offset_vertexs >= inici &&
                 r.offset_vertexs + uint64_t{r.n_vertexs} * MIDA_VERTEX <= fi_vertexs;
        }
        fet += m;
    }
    // Every vertex of the span, those between the arcs' runs included.
    auto *vertexs = reinterpret_cast<PUNT_2D *>(bloc.data());
    const uint64_t per_bloc = bloc.size() * sizeof(REGISTRE_ARC) / sizeof(PUNT_2D);
    if (ok && fseeko(f, static_cast<off_t>(inici), SEEK_SET) != 0) ok = false;
    for (uint64_t fet = 0, n = (fi_vertexs - inici) / MIDA_VERTEX; ok && fet < n;)
    {
        const size_t m = static_cast<size_t>(std::min(per_bloc, n - fet));
        ok = fread(vertexs, MIDA_VERTEX, m, f) == m;
        for (size_t k = 0; ok && k < m; k++)
            ok = std::isfinite(vertexs[k].x) && std::isfinite(vertexs[k].y);
        fet += m;
    }
    if (fseeko(f, abans, SEEK_SET) != 0 || !ok) return false;
    void *mapa = KxMapaFitxerLectura(f, static_cast<size_t>(mida));
    if (!mapa) return false;
    if (KxMapaFitxerTallat(mapa))
    {
        KxDesfesMapaFitxer(mapa, static_cast<size_t>(mida));
        return false;
    }
    ctx->arcs = reinterpret_cast<REGISTRE_ARC *>(static_cast<char *>(mapa) + MIDA_CAPCALERA_VECTOR);
    ctx->mapa_arcs = mapa;
    ctx->mida_mapa_arcs = static_cast<size_t>(mida);
    ctx->passos_mapa_arcs = 0;
    return true;
}
} // namespace

void PasMapaArcsCiclat(CONTEXT_CICLAT *ctx)
{
    if (ctx->mapa_arcs && ++ctx->passos_mapa_arcs % PASSOS_MAPA_ARCS == 0) DeixaMapaArcsCiclat(ctx);
}

void DeixaMapaArcsCiclat(CONTEXT_CICLAT *ctx)
{
    if (ctx->mapa_arcs) KxAlliberaPaginesMapa(ctx->mapa_arcs, ctx->mida_mapa_arcs);
}

// ---- Ring store

uint32_t CreaReservesAnells(RESERVES_ANELLS *r, uint32_t n)
{
    *r = RESERVES_ANELLS{};
    uint32_t base = std::max<uint32_t>(n, 1);
    for (uint32_t f : ESTALVI_RESERVA)
    {
        uint64_t c = static_cast<uint64_t>(base) * f;
        if (c > UINT32_MAX) continue;
        r->base[0] = static_cast<ENVOLUPANT_PUNTERS *>(NouBlocGlobalSenseZeros(c * sizeof(ENVOLUPANT_PUNTERS)));
        if (r->base[0])
        {
            r->capacitat[0] = static_cast<uint32_t>(c);
            break;
        }
    }
    r->capacitat[1] = base / 3 + 1;
    r->capacitat[2] = base / 8 + 1;
    r->increment[0] = static_cast<uint32_t>(std::min<uint64_t>(5ull * base, UINT32_MAX / 2));
    r->increment[1] = std::max<uint32_t>(base / 2, 1);
    r->increment[2] = std::max<uint32_t>(base / 4, 1);
    if (r->base[0])
    {
        r->base[1] =
            static_cast<ENVOLUPANT_PUNTERS *>(NouBlocGlobalSenseZeros(r->capacitat[1] * sizeof(ENVOLUPANT_PUNTERS)));
        r->base[2] =
            static_cast<ENVOLUPANT_PUNTERS *>(NouBlocGlobalSenseZeros(r->capacitat[2] * sizeof(ENVOLUPANT_PUNTERS)));
    }
    if (!r->base[0] || !r->base[1] || !r->base[2])
    {
        AlliberaReservesAnells(r);
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    return 0;
}

void BuidaReservesAnells(RESERVES_ANELLS *r)
{
    for (uint32_t &u : r->usades)
        u = 0;
}

void AlliberaReservesAnells(RESERVES_ANELLS *r)
{
    for (ENVOLUPANT_PUNTERS *b : r->base)
        AlliberaBlocGlobal(b);
    *r = RESERVES_ANELLS{};
}

uint32_t CreaMagatzemAnells(MAGATZEM_ANELLS *m, uint32_t n_arcs, uint64_t n_vertexs)
{
    *m = MAGATZEM_ANELLS{};
    m->capacitat_anells = 2ull * n_arcs;
    m->capacitat_punters = 2ull * n_vertexs;
    m->anells = static_cast<ANELL_CICLAT *>(NouBlocGlobalSenseZeros(m->capacitat_anells * sizeof(ANELL_CICLAT)));
    if (m->anells)
        m->punters =
            static_cast<const PUNT_2D **>(NouBlocGlobalSenseZeros(m->capacitat_punters * sizeof(PUNT_2D *)));
    if (!m->anells || !m->punters)
    {
        AlliberaMagatzemAnells(m);
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    // Filled from the start as rings close; the part never reached takes no memory.
    KxAconsellaBlocGran(m->anells, m->capacitat_anells * sizeof(ANELL_CICLAT));
    KxAconsellaBlocGran(m->punters, m->capacitat_punters * sizeof(PUNT_2D *));
    if (CreaReservesAnells(&m->reserves, n_arcs))
    {
        AlliberaMagatzemAnells(m);
        return 1;
    }
    BuidaMagatzemAnells(m);
    return 0;
}

void BuidaMagatzemAnells(MAGATZEM_ANELLS *m)
{
    m->anell_lliure = m->anells;
    m->punter_lliure = m->punters;
    BuidaReservesAnells(&m->reserves);
}

void AlliberaMagatzemAnells(MAGATZEM_ANELLS *m)
{
    AlliberaBlocGlobal(m->anells);
    AlliberaBlocGlobal(m->punters);
    AlliberaReservesAnells(&m->reserves);
    *m = MAGATZEM_ANELLS{};
}

// ---- Node tables

uint32_t CreaTaulesNodesCiclat(CONTEXT_CICLAT *ctx)
{
    uint32_t m = 0;
    for (uint32_t i = 0; i < ctx->n_nodes; i++)
        m = std::max<uint32_t>(m, ctx->nodes[i].n_arcs);
    // A closed arc gives two entries at its node.
    ctx->capacitat_direccions = 2 * std::max<uint32_t>(m, 1);
    ctx->direccions_node =
        static_cast<DIRECCIO_ARC_NODE *>(calloc(ctx->capacitat_direccions, sizeof(DIRECCIO_ARC_NODE)));
    ctx->seguents_node = static_cast<int32_t *>(NouBlocGlobal(8ull * ctx->n_arcs));
    if (ctx->mode_penjants == 2)
        ctx->anteriors_node = static_cast<int32_t *>(NouBlocGlobal(8ull * ctx->n_arcs));
    if (!ctx->direccions_node || !ctx->seguents_node || (ctx->mode_penjants == 2 && !ctx->anteriors_node))
    {
        AlliberaTaulesNodesCiclat(ctx);
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    // Filled whole by the ordering of the arcs at the nodes: large pages spare most page faults.
    KxAconsellaBlocGran(ctx->seguents_node, 8ull * ctx->n_arcs);
    KxAconsellaBlocGran(ctx->anteriors_node, 8ull * ctx->n_arcs);
    return 0;
}

void AlliberaTaulesNodesCiclat(CONTEXT_CICLAT *ctx)
{
    free(ctx->direccions_node);
    ctx->direccions_node = nullptr;
    ctx->capacitat_direccions = 0;
    AlliberaBlocGlobal(ctx->seguents_node);
    AlliberaBlocGlobal(ctx->anteriors_node);
    ctx->seguents_node = ctx->anteriors_node = nullptr;
}

// ---- Preparation

void IniciaCostatsCiclat(CONTEXT_CICLAT *ctx, int32_t p)
{
    BuidaMagatzemAnells(&ctx->magatzem_anells);
    ctx->n_arcs_actius = p == COSTAT_FORA ? 0 : ctx->n_arcs;
    for (uint32_t a = 0; a < ctx->n_arcs; a++)
    {
        ctx->costats[2 * a] = ctx->costats[2 * a + 1] = p;
        ctx->costats_anell[2 * a] = COSTAT_ARC{0, 0, COSTAT_SENSE_ASSIGNAR};
        ctx->costats_anell[2 * a + 1] = COSTAT_ARC{0, 0, COSTAT_SENSE_ASSIGNAR};
    }
}

uint32_t PreparaCiclat(CONTEXT_CICLAT *ctx)
{
    ctx->n_arcs_amb_costats = ctx->n_arcs;
    ctx->n_costats = 2 * ctx->n_arcs;
    const size_t mida_costats = static_cast<size_t>(ctx->n_costats) * sizeof(int32_t);
    const size_t mida_anell = static_cast<size_t>(ctx->n_costats) * sizeof(COSTAT_ARC);
    ctx->costats = static_cast<int32_t *>(NouBlocGlobal(mida_costats));
    ctx->costats_anell = static_cast<COSTAT_ARC *>(NouBlocGlobal(mida_anell));
    if (!ctx->costats || !ctx->costats_anell)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    // Both are filled whole at once: large pages spare most of their page faults.
    KxAconsellaBlocGran(ctx->costats, mida_costats);
    KxAconsellaBlocGran(ctx->costats_anell, mida_anell);
    if (ctx->mapa_arcs)
        PreparaLectorVertexsMapa(ctx);
    else
        PreparaLectorVertexs(&ctx->lector_vertexs, ctx->f_arcs, ctx->arcs,
                             ctx->vertexs_en_ciclar ? 0 : ctx->n_arcs);
    // The ring structures point into the vertex block: without it they could not be built.
    if (!ctx->lector_vertexs.bloc && ctx->n_arcs && !ctx->vertexs_en_ciclar)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    ctx->envolupant = ENVOLUPANT{2.9e301, -2.9e301, 2.9e301, -2.9e301};

    std::string nom = std::string(ctx->nom_arcs ? ctx->nom_arcs : "") + ".arc";
    METADADES_CAPA *md = nullptr;
    uint32_t r = LlegeixMetaDades(nom.c_str(), &md, nullptr, 3);
    if (r & MD_LLEGIDA_NO_USABLE)
    {
        if (md) AlliberaMetaDades(md);
        return 1;
    }
    ctx->metadades = DuplicaMetaDades(md, 0x2000000);
    AlliberaMetaDades(md);
    if (!ctx->metadades) return 1;

    ctx->capacitat_poligons = std::max<uint32_t>(ctx->n_costats, 2);
    ctx->increment_poligons = ctx->capacitat_poligons;
    ctx->envolupants_poligons =
        static_cast<ENVOLUPANT *>(calloc(ctx->capacitat_poligons, sizeof(ENVOLUPANT)));
    ctx->mesures_poligons =
        static_cast<MESURES_POLIGON *>(calloc(ctx->capacitat_poligons, sizeof(MESURES_POLIGON)));
    ctx->llistes_anells =
        static_cast<ANELLS_POLIGON *>(calloc(ctx->capacitat_poligons, sizeof(ANELLS_POLIGON)));
    if (!ctx->envolupants_poligons || !ctx->mesures_poligons || !ctx->llistes_anells)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    // Filled from the start as polygons close: large pages spare most of their page faults.
    KxAconsellaBlocGran(ctx->envolupants_poligons, ctx->capacitat_poligons * sizeof(ENVOLUPANT));
    KxAconsellaBlocGran(ctx->mesures_poligons, ctx->capacitat_poligons * sizeof(MESURES_POLIGON));
    KxAconsellaBlocGran(ctx->llistes_anells, ctx->capacitat_poligons * sizeof(ANELLS_POLIGON));
    if (CreaMagatzemAnells(&ctx->magatzem_anells, ctx->n_arcs, VertexsCapaArcs(ctx->arcs, ctx->n_arcs)))
        return 1;
    ctx->magatzem_anells.mapa = ctx->mapa_arcs;
    ctx->magatzem_anells.mida_mapa = ctx->mida_mapa_arcs;
    if (CreaTaulesNodesCiclat(ctx)) return 1;
    IniciaCostatsCiclat(ctx, COSTAT_SENSE_ASSIGNAR);
    return 0;
}

void AlliberaCiclat(CONTEXT_CICLAT *ctx)
{
    AlliberaTaulesNodesCiclat(ctx);
    AlliberaBlocGlobal(ctx->costats);
    AlliberaBlocGlobal(ctx->costats_anell);
    ctx->costats = nullptr;
    ctx->costats_anell = nullptr;
    free(ctx->mesures_poligons);
    free(ctx->llistes_anells);
    free(ctx->envolupants_poligons);
    ctx->mesures_poligons = nullptr;
    ctx->llistes_anells = nullptr;
    ctx->envolupants_poligons = nullptr;
    AlliberaRegistresApartatsCiclat(ctx);
    AlliberaMagatzemAnells(&ctx->magatzem_anells);
    AlliberaLectorVertexs(&ctx->lector_vertexs);
    if (ctx->metadades) AlliberaMetaDades(ctx->metadades);
    ctx->metadades = nullptr;
    for (LLISTA_REGISTRES_CICLAT *l : {&ctx->registres_sortida, &ctx->registres_a, &ctx->registres_b})
        AlliberaLlistaBuffers(&l->n, &l->buffers);
    if (EsCiclatRefet(ctx->tipus_ciclat)) AlliberaPoligonsOrigen(ctx);
    if (ctx->tipus_ciclat == CICLAT_ATRIBUT_ARCS || ctx->tipus_ciclat == CICLAT_GRUPS)
        AlliberaAtributArcsCiclat(ctx);
}

// ---- Whole run from an arc layer

// What the caller of the steps owns: names, records, files.
void AlliberaPropietatRun(CONTEXT_CICLAT *ctx)
{
    AlliberaCiclat(ctx);
    free(ctx->nom_arcs);
    free(ctx->nom_poligons);
    free(ctx->nom_poligons_origen);
    free(ctx->poligons);
    if (ctx->mapa_arcs)
        KxDesfesMapaFitxer(ctx->mapa_arcs, ctx->mida_mapa_arcs);
    else
        free(ctx->arcs);
    free(ctx->nodes);
    if (ctx->f_arcs) fclose(ctx->f_arcs);
    if (ctx->f_nodes) fclose(ctx->f_nodes);
    *ctx = CONTEXT_CICLAT{};
}
// Opens the ".nod" and ".arc" of nom_arcs and reads their records. 0, or 1 after a message.
uint32_t ObreArcsINodesCiclat(CONTEXT_CICLAT *ctx)
{
    std::string nom_nod = std::string(ctx->nom_arcs) + ".nod", nom_arc = std::string(ctx->nom_arcs) + ".arc";
    ctx->f_nodes = ObreFitxer(nom_nod.c_str(), "rb");
    if (!ctx->f_nodes)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_nod.c_str());
        return 1;
    }
    ctx->f_arcs = ObreFitxer(nom_arc.c_str(), "rb");
    if (!ctx->f_arcs)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_arc.c_str());
        return 1;
    }
    CAPCALERA_VECTOR cap_nod, cap_arc;
    if (LlegeixCapcaleraVectorV11(ctx->f_nodes, ".nod", &cap_nod, nom_nod.c_str()) ||
        LlegeixCapcaleraVectorV11(ctx->f_arcs, ".arc", &cap_arc, nom_arc.c_str()))
    {
        return 1;
    }
    ctx->n_arcs = cap_arc.n_elements;
    ctx->n_nodes = cap_nod.n_elements;
    // Asked for the mapping, the records are checked where they lie rather than copied whole and
    // dropped for it.
    const bool mapats = ctx->mapa_arcs_demanat && MapaArcsSenseCopia(ctx);
    if (!mapats)
        ctx->arcs =
            ctx->n_arcs ? LlegeixRegistresArcs(ctx->f_arcs, ctx->n_arcs, nom_arc.c_str(), true) : nullptr;
    ctx->nodes =
        ctx->n_nodes ? LlegeixRegistresNodes(ctx->f_nodes, ctx->n_nodes, nom_nod.c_str(), true) : nullptr;
    if ((ctx->n_arcs && !ctx->arcs) || (ctx->n_nodes && !ctx->nodes))
    {
        return 1;
    }
    if (mapats) return 0;
    // Every arc must end at nodes of the node file before anything indexes the nodes with them.
    for (uint32_t a = 0; a < ctx->n_arcs; a++)
        if (ctx->arcs[a].node_ini >= ctx->n_nodes || ctx->arcs[a].node_fi >= ctx->n_nodes)
        {
            MostraErrorFormat("%s%s", DonaTextMissatge(msg_general::Inconsistencia_arc_nod).c_str(),
                              FormataMissatge(msg_general::Arc_I32u_node_I32u, a,
                                              std::max(ctx->arcs[a].node_ini, ctx->arcs[a].node_fi))
                                  .c_str());
            return 1;
        }
    if (ctx->mapa_arcs_demanat) MapaArcsCiclat(ctx);
    return 0;
}

uint32_t ObreArcsPoligonsOrigenCiclat(CONTEXT_CICLAT *ctx, const char *pol_origen, bool comprova, bool mostra)
{
    if (comprova)
    {
        FILE *f = ObreFitxer(pol_origen, "rb");
        if (!f)
        {
            if (mostra) MostraErrorMissatge(msg_general::No_puc_obrir_s, pol_origen);
            return 1;
        }
        fclose(f);
    }
    char arcs[MIDA_CAMI];
    if (!*DonaFitxerArcsDePoligons(arcs, pol_origen)) return 1;
    ctx->nom_arcs = CopiaSenseExtensio(arcs);
    if (!ctx->nom_arcs)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    return ObreArcsINodesCiclat(ctx) || AssignaAtributsPoligons(ctx) || PreparaCiclat(ctx) ? 1 : 0;
}

uint32_t CiclaArcsActiusCiclat(CONTEXT_CICLAT *ctx, bool treu_penjants, bool mostra)
{
    if (ctx->n_arcs_actius == 0 ||
        (treu_penjants && EliminaArcsPenjants(ctx->f_nodes, ctx->n_arcs, ctx->n_nodes, ctx->arcs, ctx->nodes,
                                              ctx->costats, &ctx->n_arcs_actius) != 0) ||
        ctx->n_arcs_actius == 0)
    {
        if (ctx->n_arcs_actius == 0 && mostra) MostraErrorMissatge(msg_general::Cap_arc_per_ciclar);
        return 1;
    }
    uint32_t r = CiclaArcsEnPoligons(ctx);
    free(ctx->nodes);
    ctx->nodes = nullptr;
    fclose(ctx->f_nodes);
    // A reader left on the file road must not keep the closed stream.
    if (ctx->lector_vertexs.fitxer == ctx->f_arcs) ctx->lector_vertexs.fitxer = nullptr;
    fclose(ctx->f_arcs);
    ctx->f_nodes = ctx->f_arcs = nullptr;
    return r;
}

uint32_t CreaPoligonsDesDeArcs(const char *poligons, const char *arcs, uint32_t opcions)
{
    CONTEXT_CICLAT ctx{};
    ctx.tipus_ciclat = CICLAT_ARCS;
    ctx.nom_poligons = CopiaSenseExtensio(poligons);
    ctx.nom_arcs = CopiaSenseExtensio(arcs);
    if (!ctx.nom_poligons || !ctx.nom_arcs)
    {
        MostraErrorMissatge(msg_general::No_mem);
        AlliberaPropietatRun(&ctx);
        return 1;
    }
    ctx.mode_penjants = (opcions & CREA_POL_SENSE_PENJANTS) ? 0 : 2;
    ctx.anells_diferits = (opcions & CREA_POL_ANELLS_DIFERITS) ? 1 : 0;

    // A layer just written by the caller is read from its mapped file rather than held.
    ctx.mapa_arcs_demanat = ctx.anells_diferits;
    if (ObreArcsINodesCiclat(&ctx))
    {
        AlliberaPropietatRun(&ctx);
        return 1;
    }
    // A failed preparation ends the run here with its own message.
    if (PreparaCiclat(&ctx) || LlegeixAtributArcsCiclat(&ctx))
    {
        AlliberaPropietatRun(&ctx);
        return 1;
    }
    if (CiclaArcsActiusCiclat(&ctx, false, true))
    {
        AlliberaPropietatRun(&ctx);
        return 1;
    }
    if (ctx.n_poligons < 2)
    {
        std::string pol = std::string(ctx.nom_poligons) + ".pol";
        EsborraFitxersCapaPol(pol.c_str());
        AlliberaPropietatRun(&ctx);
        return (opcions & CREA_POL_ADMET_BUIT) ? 0 : 1;
    }
    TornaMemoriaLliure();
    uint32_t r = EscriuFitxerPoligonsCiclat(&ctx);
    AlliberaPropietatRun(&ctx);
    return r;
}

// ---- Rebuild of a polygon layer

namespace
{
// In place: the new ".pol" and "P.dbf" of the temporary layer beside the source take the place of
// the source's once both are complete; the source keeps its "P.rel". A failure leaves the source
// whole, or names the one file that changed.
uint32_t SubstitueixCapaOrigen(const std::string &temporal, const std::string &origen)
{
    std::string pol_t = temporal + ".pol", dbf_t = temporal + "P.dbf", rel_t = temporal + "P.rel";
    std::string pol_o = origen + ".pol", dbf_o = origen + "P.dbf";
    FILE *f = ObreFitxer(dbf_t.c_str(), "rb");
    bool te_dbf = f != nullptr;
    if (f) fclose(f);
    if (!SubstitueixFitxerPerTemporal(pol_t.c_str(), pol_o.c_str()))
    {
        MostraErrorMissatge(msg_general::No_puc_escriure_a_s, pol_o);
        if (te_dbf) DescartaFitxerTemporal(dbf_t.c_str());
        DescartaFitxerTemporal(rel_t.c_str());
        return 1;
    }
    if (te_dbf && !SubstitueixFitxerPerTemporal(dbf_t.c_str(), dbf_o.c_str()))
    {
        // The ".pol" is already the new one: say so, and which table is still the old one.
        MostraErrorFormat("%s\n%s", FormataMissatge(msg_general::No_puc_escriure_a_s, dbf_o).c_str(),
                          pol_o.c_str());
        DescartaFitxerTemporal(rel_t.c_str());
        return 1;
    }
    DescartaFitxerTemporal(rel_t.c_str());
    return 0;
}
} // namespace

void METADADES_ARCS_DESADES::Desa(const std::string &nom_arcs)
{
    for (const char *ext : {"A.rel", ".dva"})
    {
        std::string nom = nom_arcs + ext;
        FILE *f = ObreFitxer(nom.c_str(), "rb");
        if (!f) continue;
        std::string c;
        char b[4096];
        size_t n;
        while ((n = fread(b, 1, sizeof b, f)) > 0)
            c.append(b, n);
        fclose(f);
        fitxers.emplace_back(nom, c);
    }
}

uint32_t METADADES_ARCS_DESADES::Restaura() const
{
    for (const auto &[nom, c] : fitxers)
    {
        // The cached model holds the registrations being undone: it must not be read again nor
        // written back over the restored bytes.
        OblidaFitxerINI(nom.c_str());
        SUBSTITUCIO_FITXER s;
        FILE *f = ObreSubstitucioFitxer(&s, nom.c_str(), "wb");
        if (!f || fwrite(c.data(), 1, c.size(), f) != c.size() || !ConfirmaSubstitucioFitxer(&s))
        {
            MostraErrorMissatge(msg_general::No_puc_escriure_a_s, nom);
            return 1;
        }
    }
    return 0;
}

uint32_t RefaPoligonsCapa(const char *resultat, const char *origen, uint8_t opcions)
{
    CONTEXT_CICLAT ctx{};
    ctx.nom_poligons_origen = CopiaSenseExtensio(origen);
    if (!ctx.nom_poligons_origen)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    std::string pol_origen = std::string(ctx.nom_poligons_origen) + ".pol";
    bool in_situ =
        !resultat || !*resultat || EsMateixFitxer(resultat, pol_origen.c_str(), false, nullptr) == 1;
    std::string temporal;
    // In place, the rebuilt layer waits under a name of its own beside the source: a journal names
    // its files, so that a process that dies leaves none of them there.
    std::optional<PROTECCIO_FITXERS> proteccio;
    if (in_situ)
    {
        char carpeta[MIDA_CAMI];
        std::string o = ctx.nom_poligons_origen;
        size_t barra = o.find_last_of("\\/");
        CopiaCadenaLimitada(carpeta, barra == std::string::npos ? "." : o.substr(0, barra).c_str(),
                            sizeof carpeta);
        std::string nom = "TMP" + (barra == std::string::npos ? o : o.substr(barra + 1)) + ".pol";
        char *unic = DonaNomFitxerUnic(carpeta, nom.c_str());
        if (!unic)
        {
            MostraErrorMissatge(msg_general::No_mem);
            AlliberaPropietatRun(&ctx);
            return 1;
        }
        temporal = unic;
        free(unic);
        resultat = temporal.c_str();
        proteccio.emplace();
        proteccio->FixaCapa(pol_origen);
        if (!proteccio->PreparaCarpeta(pol_origen) ||
            !proteccio->NotaNous(FitxersCapaVectorial(DonaCamiSenseExtensio(resultat), ".pol")))
        {
            AlliberaPropietatRun(&ctx);
            return 1;
        }
    }
    ctx.tipus_ciclat = (opcions & 0x08) ? 9 : 4;
    ctx.vertexs_en_ciclar = 1;
    ctx.camp_enllac_dissolucio = ctx.camp_dissolucio = static_cast<uint32_t>(-1);
    ctx.mode_penjants = 0;
    if (opcions & 0x10) ctx.indicadors |= 0x10;
    // The caller's report switch: the messages the run shows only when asked (a source that does
    // not open, no arc left to cycle) are shown; the others always are.
    const bool mostra = (opcions & 0x04) != 0;
    if (mostra) ctx.indicadors |= 0x04;
    ctx.nom_poligons = CopiaSenseExtensio(resultat);
    if (!ctx.nom_poligons)
    {
        MostraErrorMissatge(msg_general::No_mem);
        AlliberaPropietatRun(&ctx);
        return 1;
    }
    std::string pol_nou = std::string(ctx.nom_poligons) + ".pol";
    {
        // Proves that the result can be written before any work.
        FILE *f = ObreFitxer(pol_nou.c_str(), "w+b");
        if (!f)
        {
            MostraErrorMissatge(msg_general::No_puc_crear_s, pol_nou);
            AlliberaPropietatRun(&ctx);
            return 1;
        }
        fclose(f);
        EsborraFitxer(pol_nou.c_str());
    }
    // The arc records are read where they lie in the file instead of held beside the polygons.
    ctx.mapa_arcs_demanat = 1;
    TornaMemoriaLliure();
    if (ObreArcsPoligonsOrigenCiclat(&ctx, pol_origen.c_str(), true, mostra))
    {
        AlliberaPropietatRun(&ctx);
        return 1;
    }
    ctx.indicadors |= 0x01;
    if (opcions & 0x02) ctx.indicadors |= 0x02;
    ctx.aparta_registres = 1;
    if (LlegeixAtributArcsCiclat(&ctx) || CiclaArcsActiusCiclat(&ctx, false, mostra) ||
        EscriuTaulaPoligonsCiclat(&ctx))
    {
        AlliberaPropietatRun(&ctx);
        return 1;
    }
    uint32_t indicadors = ctx.indicadors;
    METADADES_ARCS_DESADES md_arcs;
    if (in_situ) md_arcs.Desa(ctx.nom_arcs);
    TornaMemoriaLliure();
    uint32_t r = EscriuFitxerPoligonsCiclat(&ctx);
    if (in_situ && md_arcs.Restaura()) r = 1;
    std::string origen_base = ctx.nom_poligons_origen, nou_base = ctx.nom_poligons;
    AlliberaPropietatRun(&ctx);
    if (r == 0 && CanviaIndicadorsCapcaleraPol(pol_nou.c_str(), indicadors & 0x20, indicadors & 0x40)) r = 1;
    if (!in_situ) return r;
    if (r)
    {
        // The source stays as it was; the half-written temporary layer goes.
        EsborraFitxersCapaPol(pol_nou.c_str());
        return 1;
    }
    if (SubstitueixCapaOrigen(nou_base, origen_base) != 0) return 1;
    return proteccio->Confirma() ? 0 : 1;
}

// ---- A polygon layer rebuilt whole from the arcs of an existing one

namespace
{
bool TeExtensioPol(const char *cami)
{
    char ext[8];
    DonaExtensio(ext, 7, cami ? cami : "");
    return KxIgualsSenseCas1252(ext, "pol");
}
} // namespace

uint32_t CreaPoligonsDesDeArcsComplet(const char *nou, const char *existent, uint8_t mostra)
{
    for (const char *cami : {nou, existent})
        if (!cami || !TeExtensioPol(cami))
        {
            char ext[8];
            DonaExtensio(ext, 7, cami ? cami : "");
            if (mostra) MostraErrorMissatge(msg_general::Extensio_fitxer_incorrecta_s, ext);
            return 1;
        }
    CONTEXT_CICLAT ctx{};
    ctx.tipus_ciclat = 3;
    // No comparison field: polygons compare by the non-topological fields of their records.
    ctx.camp_enllac_dissolucio = ctx.camp_dissolucio = static_cast<uint32_t>(-4);
    ctx.mode_penjants = 0;
    if (mostra) ctx.indicadors |= 0x04;
    ctx.nom_poligons = CopiaSenseExtensio(nou);
    ctx.nom_poligons_origen = CopiaSenseExtensio(existent);
    if (!ctx.nom_poligons || !ctx.nom_poligons_origen)
    {
        if (mostra) MostraErrorMissatge(msg_general::No_mem);
        AlliberaPropietatRun(&ctx);
        return 1;
    }
    std::string pol_origen = std::string(ctx.nom_poligons_origen) + ".pol";
    std::string pol_nou = std::string(ctx.nom_poligons) + ".pol";
    ctx.aparta_registres = 1;
    if (ObreArcsPoligonsOrigenCiclat(&ctx, pol_origen.c_str(), true, mostra) ||
        LlegeixAtributArcsCiclat(&ctx) || CiclaArcsActiusCiclat(&ctx, false, mostra) ||
        EscriuTaulaPoligonsCiclat(&ctx))
    {
        AlliberaPropietatRun(&ctx);
        return 1;
    }
    uint32_t indicadors = ctx.indicadors;
    uint32_t r = EscriuFitxerPoligonsCiclat(&ctx);
    AlliberaPropietatRun(&ctx);
    if (r == 0 && CanviaIndicadorsCapcaleraPol(pol_nou.c_str(), indicadors & 0x20, indicadors & 0x40)) r = 1;
    if (r == 0 && RecalculaMesuresPoligons(pol_nou.c_str(), static_cast<uint32_t>(-1), nullptr, nullptr))
        r = 1;
    return r;
}
