/*
 * Turns the fixed-size records of arc, node and polygon files into structs and back, and reads or
 * builds the lists of arcs that nodes and polygons point to. A table read decodes records in
 * batches, then checks that the run each one points to lies inside the file and, for arcs, that
 * the vertices are finite. A step that refuses the array frees it and gives null, so the caller
 * ends with either an array to free or nothing. Each Posa function and its Treu counterpart must
 * keep the same byte positions.
 */
#include "vector/topology_records.h"
#include "vector/record_bytes.h"
#include "vector/record_blocks.h"

#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/windows_wrappers.h"
#include "messages/general.h"
#include "rel/polygon_arc_source.h"
#include "vector/vector_bytes.h"
#include "vector/vector_header.h"
#include "win32/codepages.h"
#include "win32/memory_advice.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace kxvec;

namespace
{
// How many records are decoded from one read.
const uint32_t REGISTRES_PER_LECTURA = 1024;

// A zeroed array of n records (one at least, so that null only means failure).
void *DemanaRegistres(uint64_t n, size_t mida, bool mostra)
{
    void *p = calloc(n ? n : 1, mida);
    if (!p && mostra) MostraErrorMissatge(msg_general::No_mem);
    if (p) KxAconsellaBlocGran(p, n * mida);
    return p;
}

// A new array of the n records of `mida` bytes at `posicio`, each decoded with `treu`; the file
// must hold them all. Null after the messages. A given block (`bloc`, `bytes_bloc`) is the call's:
// the records go into it when it holds them all (every one is written, so it needs no clearing),
// otherwise it is freed.
template <typename R, typename F>
R *LlegeixTaula(LECTOR_VECTOR *l, uint64_t posicio, uint32_t n, size_t mida, F treu, const char *nom,
                bool mostra, void *bloc = nullptr, size_t bytes_bloc = 0)
{
    R *registres = nullptr;
    // bytes_bloc counts memory for decoded structs, so it is compared with sizeof(R) and not with
    // `mida`, the size of a record in the file.
    if (bloc && n > 0 && bytes_bloc >= static_cast<uint64_t>(n) * sizeof(R))
        registres = static_cast<R *>(bloc);
    else
        free(bloc);
    // Comes before the allocation, so a count larger than the file can hold ends as a read error
    // and not as a huge request for memory.
    if (!DinsLectorVector(l, posicio, static_cast<uint64_t>(n) * mida))
    {
        if (mostra) MostraErrorLectura(nom, true);
        free(registres);
        return nullptr;
    }
    if (!registres) registres = static_cast<R *>(DemanaRegistres(n, sizeof(R), mostra));
    if (!registres) return nullptr;
    bool ok = true;
    // Sized by the polygon record, the longest of the tables read here; a longer record type would
    // need a larger buffer.
    uint8_t b[REGISTRES_PER_LECTURA * MIDA_REGISTRE_POLIGON];
    for (uint32_t fet = 0; ok && fet < n;)
    {
        uint32_t m = n - fet < REGISTRES_PER_LECTURA ? n - fet : REGISTRES_PER_LECTURA;
        ok = LlegeixLectorVector(l, posicio + static_cast<uint64_t>(fet) * mida, b, m * mida);
        for (uint32_t i = 0; ok && i < m; i++)
            treu(b + i * mida, &registres[fet + i]);
        fet += m;
    }
    if (!ok)
    {
        if (mostra) MostraErrorLectura(nom, true);
        free(registres);
        return nullptr;
    }
    return registres;
}

// Keeps the records when every list or vertex run they point to lies inside the file; else frees
// them and gives null after the message.
template <typename R, typename F>
R *ComprovaOffsets(R *registres, uint32_t n, F dins, const char *nom, bool mostra)
{
    // A null comes from a table read that has already dealt with its message, so it passes through
    // without a second one.
    if (!registres) return nullptr;
    for (uint32_t i = 0; i < n; i++)
        if (!dins(registres[i]))
        {
            if (mostra) MostraErrorLectura(nom, true);
            free(registres);
            return nullptr;
        }
    return registres;
}

// Keeps the arcs when every vertex they point to is a finite number; else frees them and gives
// null after the message naming the first such arc. A vertex that is not a number would keep the
// pairwise steps of the tools that read the layer from ending, so the layer is refused as it is
// read. The vertex runs lie inside the file as it was at the opening (checked before).
REGISTRE_ARC *ComprovaVertexsFinits(LECTOR_VECTOR *l, REGISTRE_ARC *arcs, uint32_t n, const char *nom,
                                    bool mostra)
{
    if (!arcs) return nullptr;
    constexpr uint32_t VERTEXS_PER_LECTURA = 1024;
    PUNT_2D v[VERTEXS_PER_LECTURA];
    for (uint32_t i = 0; i < n; i++)
    {
        const REGISTRE_ARC &a = arcs[i];
        for (uint32_t fet = 0; fet < a.n_vertexs;)
        {
            const uint32_t m = std::min(a.n_vertexs - fet, VERTEXS_PER_LECTURA);
            // Vertices that cannot be read now (a file cut while open) are refused by whoever
            // reads them, with the message of a damaged file.
            if (!LlegeixVertexsArcLector(l, a.offset_vertexs + uint64_t{fet} * MIDA_VERTEX, m, v))
                return arcs;
            for (uint32_t k = 0; k < m; k++)
                if (!std::isfinite(v[k].x) || !std::isfinite(v[k].y))
                {
                    if (mostra)
                        MostraErrorMissatge(msg_general::Coordenada_no_finita_element_lu_s,
                                            static_cast<unsigned long>(i) + 1, nom);
                    free(arcs);
                    return nullptr;
                }
            fet += m;
        }
    }
    return arcs;
}

ENVOLUPANT TreuEnvolupant(const uint8_t *b)
{
    // The braces fill the fields in their declared order, so ENVOLUPANT has to declare MinX, MaxX,
    // MinY, MaxY to match what PosaCapRegistre writes.
    return ENVOLUPANT{TreuF64(b), TreuF64(b + 8), TreuF64(b + 16), TreuF64(b + 24)};
}

// Arc and polygon records begin alike: the envelope, four 32-bit values and a double.
void PosaCapRegistre(uint8_t *b, const ENVOLUPANT &env, const uint32_t (&valors)[4], double mesura)
{
    PosaF64(b, env.MinX);
    PosaF64(b + 8, env.MaxX);
    PosaF64(b + 16, env.MinY);
    PosaF64(b + 24, env.MaxY);
    // The four values take bytes 32 to 47: for an arc, node_ini has i = 2 and lands at byte 40.
    for (int i = 0; i < 4; i++)
        PosaU32(b + 32 + 4 * i, valors[i]);
    PosaF64(b + 48, mesura);
}

// The pointers must come in the order in which the matching Posa function lists its values; a
// swapped pair would still compile and exchange two fields.
void TreuCapRegistre(const uint8_t *b, ENVOLUPANT *env, uint32_t *const (&valors)[4], double *mesura)
{
    *env = TreuEnvolupant(b);
    for (int i = 0; i < 4; i++)
        *valors[i] = TreuU32(b + 32 + 4 * i);
    *mesura = TreuF64(b + 48);
}

// True when a run of `n` items of `mida` bytes at `offset` lies inside a file of `total` bytes.
bool DinsFitxer(uint32_t offset, uint64_t n, uint64_t mida, int64_t total)
{
    // A run may end exactly at the end of the file: 3 items of 4 bytes at offset 100 need 112
    // bytes. The sum is made in 64 bits, since in 32 an offset near 4294967295 would wrap. An
    // empty run fits wherever its offset points.
    return n == 0 || static_cast<uint64_t>(offset) + n * mida <= static_cast<uint64_t>(total);
}

// The records with the list or vertex run each points to (offset, count of items of
// `mida_item` bytes) checked against the file's size.
template <typename R, typename N>
R *LlegeixRegistresAmbLlistes(LECTOR_VECTOR *l, uint64_t posicio, uint32_t n, size_t mida,
                              void (*treu)(const uint8_t *, R *), uint32_t R::*offset, N R::*n_items,
                              uint64_t mida_item, const char *nom, bool mostra, void *bloc, size_t bytes_bloc)
{
    R *registres = LlegeixTaula<R>(l, posicio, n, mida, treu, nom, mostra, bloc, bytes_bloc);
    const int64_t total = MidaLectorVector(l);
    return ComprovaOffsets(
        registres, n, [&](const R &r) { return DinsFitxer(r.*offset, r.*n_items, mida_item, total); }, nom,
        mostra);
}

uint64_t MidaLlistaPoligon(uint32_t n_arcs)
{
    // Rounds the list up to a multiple of 8: at 5 bytes an entry, 3 arcs take 15, and 15 + 7 = 22
    // with its low three bits cleared is 16. No arcs take no bytes.
    return (static_cast<uint64_t>(n_arcs) * MIDA_ENTRADA_LLISTA_ARCS + 7) & ~static_cast<uint64_t>(7);
}
} // namespace

void PosaRegistreArc(uint8_t *b, const REGISTRE_ARC &a)
{
    PosaCapRegistre(b, a.envolupant, {a.n_vertexs, a.offset_vertexs, a.node_ini, a.node_fi}, a.longitud);
}

void TreuRegistreArc(const uint8_t *b, REGISTRE_ARC *a)
{
    TreuCapRegistre(b, &a->envolupant, {&a->n_vertexs, &a->offset_vertexs, &a->node_ini, &a->node_fi},
                    &a->longitud);
}

void PosaRegistreNode(uint8_t *b, const REGISTRE_NODE &r)
{
    // The count is stored in 16 bits, so a node record can describe at most 65535 arcs.
    PosaU16(b, r.n_arcs);
    b[2] = r.tipus_node;
    b[3] = r.reservat;
    PosaU32(b + 4, r.offset_arcs);
}

void TreuRegistreNode(const uint8_t *b, REGISTRE_NODE *r)
{
    r->n_arcs = TreuU16(b);
    r->tipus_node = b[2];
    r->reservat = b[3];
    r->offset_arcs = TreuU32(b + 4);
}

void PosaRegistrePoligon(uint8_t *b, const REGISTRE_POLIGON &p)
{
    PosaCapRegistre(b, p.envolupant, {p.n_arcs, p.n_parts, p.n_anells_exteriors, p.offset_arcs}, p.perimetre);
    PosaF64(b + 56, p.area);
}

void TreuRegistrePoligon(const uint8_t *b, REGISTRE_POLIGON *p)
{
    TreuCapRegistre(b, &p->envolupant, {&p->n_arcs, &p->n_parts, &p->n_anells_exteriors, &p->offset_arcs},
                    &p->perimetre);
    p->area = TreuF64(b + 56);
}

void InicialitzaRegistreArc(REGISTRE_ARC *arc)
{
    // Must come first, as it would wipe the empty envelope set next. All-zero limits would
    // describe the point (0, 0) rather than nothing.
    memset(arc, 0, sizeof *arc);
    InicialitzaEnvolupantBuit(&arc->envolupant);
}

void InicialitzaRegistrePoligon(REGISTRE_POLIGON *poligon)
{
    memset(poligon, 0, sizeof *poligon);
    InicialitzaEnvolupantBuit(&poligon->envolupant);
    // Starts at 0xFFFFFFFF, so a count has to be assigned: adding 1 to it would wrap to 0.
    poligon->n_parts = 0xFFFFFFFFu;
}

void OmpleRegistrePoligon(REGISTRE_POLIGON *poligon, const ENVOLUPANT *env, uint32_t n_arcs, uint32_t n_parts,
                          uint32_t n_anells_exteriors, uint32_t offset_arcs, double perimetre, double area)
{
    if (env != &poligon->envolupant) poligon->envolupant = *env;
    poligon->n_arcs = n_arcs;
    poligon->n_parts = n_parts;
    poligon->n_anells_exteriors = n_anells_exteriors;
    poligon->offset_arcs = offset_arcs;
    poligon->perimetre = perimetre;
    poligon->area = area;
}

REGISTRE_ARC *LlegeixRegistresArcsLector(LECTOR_VECTOR *l, uint32_t n, const char *nom, bool mostra)
{
    return LlegeixRegistresArcsEnBloc(l, n, nom, mostra, nullptr, 0);
}

// Takes over `bloc`: whatever the outcome, it is either the array returned or already freed. The
// last step reads the vertices of the whole layer, so the cost follows the number of vertices and
// not just of arcs.
REGISTRE_ARC *LlegeixRegistresArcsEnBloc(LECTOR_VECTOR *l, uint32_t n, const char *nom, bool mostra,
                                         void *bloc, size_t bytes_bloc)
{
    REGISTRE_ARC *arcs = LlegeixRegistresAmbLlistes(
        l, MIDA_CAPCALERA_VECTOR, n, MIDA_REGISTRE_ARC, TreuRegistreArc, &REGISTRE_ARC::offset_vertexs,
        &REGISTRE_ARC::n_vertexs, MIDA_VERTEX, nom, mostra, bloc, bytes_bloc);
    return ComprovaVertexsFinits(l, arcs, n, nom, mostra);
}

REGISTRE_NODE *LlegeixRegistresNodesLector(LECTOR_VECTOR *l, uint32_t n, const char *nom, bool mostra)
{
    return LlegeixRegistresNodesEnBloc(l, n, nom, mostra, nullptr, 0);
}

// Checks only that the lists, of 4 bytes per arc number, lie inside the file. The numbers in them
// are compared with the arc count when the index is loaded, in ComprovaLlistesNodes.
REGISTRE_NODE *LlegeixRegistresNodesEnBloc(LECTOR_VECTOR *l, uint32_t n, const char *nom, bool mostra,
                                           void *bloc, size_t bytes_bloc)
{
    return LlegeixRegistresAmbLlistes(l, MIDA_CAPCALERA_VECTOR, n, MIDA_REGISTRE_NODE, TreuRegistreNode,
                                      &REGISTRE_NODE::offset_arcs, &REGISTRE_NODE::n_arcs, 4, nom, mostra,
                                      bloc, bytes_bloc);
}

REGISTRE_POLIGON *LlegeixRegistresPoligonsLector(LECTOR_VECTOR *l, uint32_t n_poligons, uint32_t n_arcs,
                                                 const char *nom, bool mostra)
{
    return LlegeixRegistresPoligonsEnBloc(l, n_poligons, n_arcs, nom, mostra, nullptr, 0);
}

REGISTRE_POLIGON *LlegeixRegistresPoligonsEnBloc(LECTOR_VECTOR *l, uint32_t n_poligons, uint32_t n_arcs,
                                                 const char *nom, bool mostra, void *bloc, size_t bytes_bloc)
{
    // The table of polygons on each arc comes first, 8 bytes per arc: with 1000 arcs the records
    // start 8000 bytes after the header. A different n_arcs would make other bytes be decoded as
    // records.
    uint64_t inici = MIDA_CAPCALERA_VECTOR + 8 * static_cast<uint64_t>(n_arcs);
    return LlegeixRegistresAmbLlistes(l, inici, n_poligons, MIDA_REGISTRE_POLIGON, TreuRegistrePoligon,
                                      &REGISTRE_POLIGON::offset_arcs, &REGISTRE_POLIGON::n_arcs,
                                      MIDA_ENTRADA_LLISTA_ARCS, nom, mostra, bloc, bytes_bloc);
}

uint32_t *LlegeixPoligonsDeCadaArcLector(LECTOR_VECTOR *l, uint32_t n_arcs, const char *nom, bool mostra)
{
    struct PARELL
    {
        uint32_t costat[2];
    };
    PARELL *parells = LlegeixTaula<PARELL>(
        l, MIDA_CAPCALERA_VECTOR, n_arcs, 8,
        [](const uint8_t *b, PARELL *p)
        {
            p->costat[0] = TreuU32(b);
            p->costat[1] = TreuU32(b + 4);
        },
        nom, mostra);
    // A PARELL is just two adjacent 32-bit values, so the array is handed over as a flat one of 2
    // * n_arcs numbers: those of arc i are at 2i and 2i + 1. The caller frees it.
    return reinterpret_cast<uint32_t *>(parells);
}

REGISTRE_ARC *LlegeixRegistresArcs(FILE *f, uint32_t n, const char *nom, bool mostra)
{
    LECTOR_VECTOR_LOCAL l(f);
    return LlegeixRegistresArcsLector(&l.l, n, nom, mostra);
}

REGISTRE_NODE *LlegeixRegistresNodes(FILE *f, uint32_t n, const char *nom, bool mostra)
{
    LECTOR_VECTOR_LOCAL l(f);
    return LlegeixRegistresNodesLector(&l.l, n, nom, mostra);
}

REGISTRE_POLIGON *LlegeixRegistresPoligons(FILE *f, uint32_t n_poligons, uint32_t n_arcs, const char *nom,
                                           bool mostra)
{
    LECTOR_VECTOR_LOCAL l(f);
    return LlegeixRegistresPoligonsLector(&l.l, n_poligons, n_arcs, nom, mostra);
}

// Goes through the table without keeping it, so the record passed to `visita` must be copied to
// outlive the call. A failure can come after some visits: if record 1200 points outside the file,
// 0 to 1199 have been visited, and false means discarding what they gathered.
bool RecorreRegistresPoligons(FILE *f, uint32_t n_poligons, uint32_t n_arcs, const char *nom, bool mostra,
                              const std::function<void(uint32_t, const REGISTRE_POLIGON &)> &visita)
{
    LECTOR_VECTOR_LOCAL l(f);
    const uint64_t inici = MIDA_CAPCALERA_VECTOR + 8 * static_cast<uint64_t>(n_arcs);
    const int64_t total = MidaLectorVector(&l.l);
    bool ok = DinsLectorVector(&l.l, inici, static_cast<uint64_t>(n_poligons) * MIDA_REGISTRE_POLIGON);
    uint8_t b[REGISTRES_PER_LECTURA * MIDA_REGISTRE_POLIGON];
    for (uint32_t fet = 0; ok && fet < n_poligons;)
    {
        const uint32_t m = std::min(n_poligons - fet, REGISTRES_PER_LECTURA);
        ok = LlegeixLectorVector(&l.l, inici + static_cast<uint64_t>(fet) * MIDA_REGISTRE_POLIGON, b,
                                 size_t(m) * MIDA_REGISTRE_POLIGON);
        for (uint32_t i = 0; ok && i < m; i++)
        {
            REGISTRE_POLIGON r;
            TreuRegistrePoligon(b + size_t(i) * MIDA_REGISTRE_POLIGON, &r);
            ok = DinsFitxer(r.offset_arcs, r.n_arcs, MIDA_ENTRADA_LLISTA_ARCS, total);
            if (ok) visita(fet + i, r);
        }
        fet += m;
    }
    if (!ok && mostra) MostraErrorLectura(nom, true);
    return ok;
}

// Picks records in a single pass over the table, so `triats` must be in ascending order; `desti`
// needs room for n_triats records and gets them in that same order.
bool LlegeixRegistresPoligonsTriats(FILE *f, uint32_t n_poligons, uint32_t n_arcs, const uint32_t *triats,
                                    size_t n_triats, REGISTRE_POLIGON *desti, const char *nom, bool mostra)
{
    size_t seguent = 0;
    bool ok = RecorreRegistresPoligons(f, n_poligons, n_arcs, nom, mostra,
                                       [&](uint32_t p, const REGISTRE_POLIGON &r)
                                       {
                                           // A loop rather than a single test, so that repeated
                                           // numbers are all served: {2, 2, 5} fills desti[0] and
                                           // desti[1] at polygon 2 and desti[2] at polygon 5.
                                           for (; seguent < n_triats && triats[seguent] == p; seguent++)
                                               desti[seguent] = r;
                                       });
    // Numbers left over were not met: one beyond the table, or one out of order, as in {5, 2},
    // where 2 has gone by before its turn comes.
    if (ok && seguent < n_triats)
    {
        if (mostra) MostraErrorLectura(nom, true);
        ok = false;
    }
    return ok;
}

uint32_t *LlegeixPoligonsDeCadaArc(FILE *f, uint32_t n_arcs, const char *nom, bool mostra)
{
    LECTOR_VECTOR_LOCAL l(f);
    return LlegeixPoligonsDeCadaArcLector(&l.l, n_arcs, nom, mostra);
}

bool LlegeixVertexsArcLector(LECTOR_VECTOR *l, uint64_t offset, uint32_t n, PUNT_2D *vertexs)
{
    // No vertices lie anywhere: nothing to read, wherever the offset points.
    if (n == 0) return true;
    const size_t bytes = static_cast<size_t>(n) * MIDA_VERTEX;
    // The bytes go straight into the array, which needs PUNT_2D to be x then y with no padding,
    // MIDA_VERTEX bytes in all.
    if (!LlegeixLectorVector(l, offset, vertexs, bytes)) return false;
    if constexpr (std::endian::native != std::endian::little)
        for (uint32_t i = 0; i < n; i++)
        {
            const uint8_t *b = reinterpret_cast<const uint8_t *>(&vertexs[i]);
            // Both numbers are decoded before either is stored, because b points into the very
            // vertex being rewritten.
            const double x = TreuF64(b), y = TreuF64(b + 8);
            vertexs[i].x = x;
            vertexs[i].y = y;
        }
    return true;
}

// `arcs` needs room for node->n_arcs numbers. On a failed read the batches before it are already
// stored, so after false the contents are not to be used.
bool LlegeixLlistaArcsNodeLector(LECTOR_VECTOR *l, const REGISTRE_NODE *node, uint32_t *arcs)
{
    uint8_t b[4 * 256];
    for (uint32_t fet = 0; fet < node->n_arcs;)
    {
        const uint32_t m = node->n_arcs - fet < 256 ? node->n_arcs - fet : 256;
        if (!LlegeixLectorVector(l, node->offset_arcs + 4 * static_cast<uint64_t>(fet), b, 4 * m))
            return false;
        for (uint32_t k = 0; k < m; k++)
            arcs[fet + k] = TreuU32(b + 4 * k);
        fet += m;
    }
    return true;
}

bool LlegeixLlistaArcsPoligonLector(LECTOR_VECTOR *l, uint32_t offset, uint32_t n,
                                    ENTRADA_LLISTA_ARCS *entrades)
{
    uint8_t b[MIDA_ENTRADA_LLISTA_ARCS * 256];
    for (uint32_t fet = 0; fet < n;)
    {
        const uint32_t m = n - fet < 256 ? n - fet : 256;
        if (!LlegeixLectorVector(l, offset + static_cast<uint64_t>(fet) * MIDA_ENTRADA_LLISTA_ARCS, b,
                                 static_cast<size_t>(m) * MIDA_ENTRADA_LLISTA_ARCS))
            return false;
        for (uint32_t k = 0; k < m; k++)
        {
            entrades[fet + k].indicadors = b[MIDA_ENTRADA_LLISTA_ARCS * k];
            // The number begins at byte 1 of its entry, after the flags, so it is not aligned and
            // is decoded from bytes.
            entrades[fet + k].arc = TreuU32(b + MIDA_ENTRADA_LLISTA_ARCS * k + 1);
        }
        fet += m;
    }
    return true;
}

// Needs the final n_arcs of every polygon, since each offset depends on the lists before it. At 5
// bytes an entry, lists of 3 and 1 arcs take 16 and 8 bytes: they start at `base` and base + 16.
int CalculaOffsetsLlistesArcsPol(REGISTRE_POLIGON *poligons, uint32_t n_poligons, uint32_t n_arcs)
{
    uint64_t base = MIDA_CAPCALERA_VECTOR + 8 * static_cast<uint64_t>(n_arcs) +
                    MIDA_REGISTRE_POLIGON * static_cast<uint64_t>(n_poligons);
    uint64_t p = base;
    // The total is measured first, so a file that would be too large is refused with the offsets
    // untouched; the 32-bit cast below relies on this limit.
    for (uint32_t i = 0; i < n_poligons; i++)
        p += MidaLlistaPoligon(poligons[i].n_arcs);
    if (p > MIDA_MAXIMA_FITXER_VECTOR)
    {
        MostraErrorFitxerMassaGran();
        return 1;
    }
    p = base;
    for (uint32_t i = 0; i < n_poligons; i++)
    {
        poligons[i].offset_arcs = static_cast<uint32_t>(p);
        p += MidaLlistaPoligon(poligons[i].n_arcs);
    }
    return 0;
}

// The result is `nom` itself for points and arcs, but a new block for nodes and polygons, which
// the caller must free; de_nodes or de_poligons tells when. Null means failure, and then the three
// flags are false.
const char *DonaFitxerVertexs(const char *nom, bool *es_punt, bool *de_nodes, bool *de_poligons)
{
    if (es_punt) *es_punt = false;
    if (de_nodes) *de_nodes = false;
    if (de_poligons) *de_poligons = false;
    char ext[6] = "";
    if (nom) DonaExtensio(ext, sizeof ext, nom);
    if (KxIgualsSenseCas1252(ext, "pnt"))
    {
        if (es_punt) *es_punt = true;
        return nom;
    }
    if (KxIgualsSenseCas1252(ext, "arc")) return nom;
    if (KxIgualsSenseCas1252(ext, "nod"))
    {
        char *r = static_cast<char *>(malloc(MIDA_CAMI));
        if (!r)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return nullptr;
        }
        CopiaCamiSenseExtensio(r, MIDA_CAMI - 4, nom);
        strcat(r, ".arc");
        if (de_nodes) *de_nodes = true;
        return r;
    }
    if (KxIgualsSenseCas1252(ext, "pol"))
    {
        char *r = static_cast<char *>(malloc(MIDA_CAMI));
        if (!r)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return nullptr;
        }
        // An empty path means that no arc file was obtained, so the block is freed here and the
        // flag stays false.
        if (!*DonaFitxerArcsDePoligons(r, nom))
        {
            free(r);
            return nullptr;
        }
        if (de_poligons) *de_poligons = true;
        return r;
    }
    MostraErrorMissatge(msg_general::Extensio_fitxer_incorrecta_s, nom);
    return nullptr;
}

// Orders by arc number alone: two entries of one arc with different flags compare equal, so their
// relative order after a qsort is not defined.
int ComparaEntradesPerArc(const void *a, const void *b)
{
    uint32_t x = static_cast<const ENTRADA_LLISTA_ARCS *>(a)->arc;
    uint32_t y = static_cast<const ENTRADA_LLISTA_ARCS *>(b)->arc;
    return x > y ? 1 : (x < y ? -1 : 0);
}

std::vector<uint8_t> LlistaArcsNodeBytes(const std::vector<uint32_t> &arcs)
{
    // Whole division rounds the size up to a multiple of 8: 3 arcs take 12 bytes, (12 + 7) / 8 * 8
    // is 16, and the last 4 stay zero.
    std::vector<uint8_t> b((4 * arcs.size() + 7) / 8 * 8, 0);
    for (size_t i = 0; i < arcs.size(); i++)
        kxle::PosaU32(&b[4 * i], arcs[i]);
    return b;
}

std::vector<uint8_t> LlistaArcsPoligonBytes(const std::vector<ENTRADA_LLISTA_ARCS> &e)
{
    // The length must agree with MidaLlistaPoligon, from which the list offsets are computed;
    // otherwise a list would run into the next or leave a gap. One entry of 5 bytes gives 8.
    std::vector<uint8_t> b((MIDA_ENTRADA_LLISTA_ARCS * e.size() + 7) / 8 * 8, 0);
    for (size_t i = 0; i < e.size(); i++)
    {
        b[MIDA_ENTRADA_LLISTA_ARCS * i] = e[i].indicadors;
        kxle::PosaU32(&b[MIDA_ENTRADA_LLISTA_ARCS * i + 1], e[i].arc);
    }
    return b;
}
