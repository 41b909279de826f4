/*
 * Finishes an extracted arc layer and carries over its node table. AcabaCapaArcsExtracte groups
 * the ends of the placed arcs into new nodes, writes the ".nod", then puts header and records
 * before the vertices of the ".arc". DesaTaulaNodesExtracte needs both files finished: it takes
 * the place of a new node from them, looks it up among the sorted arc ends of the existing layer,
 * then of the input, and copies the records found under the new number. That lookup compares
 * coordinates exactly, so vertices must reach the output bit for bit.
 */
#include "topogen/extract_nodes.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_field_changes.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_rel_description.h"
#include "topogen/extract_table_layout.h"
#include "general/file_operations.h"
#include "general/byte_moves.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "vector/graphic_element_records.h"
#include "vector/height_section.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <string>
#include <vector>

namespace
{
const char MODUL[] = "topogen/extract_nodes.cpp";

// Set in the flag byte of every vector file an extract writes.
const uint8_t INDICADOR_EXTRACTE = 0x02;

// Little-endian fields of a byte block.
uint32_t U32(const unsigned char *p)
{
    // Built by shifts, so the result does not depend on the byte order or alignment of the host:
    // bytes 2C 01 00 00 give 0x012C, that is 300.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t U16(const unsigned char *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

double F64(const unsigned char *p)
{
    // Starts at the highest byte and shifts it up, which leaves byte 0 lowest; memcpy then moves
    // the bit pattern into the double without converting it.
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--)
        v = v << 8 | p[i];
    double d;
    memcpy(&d, &v, sizeof d);
    return d;
}

bool LlegeixVertex(FILE *f, uint64_t offset, PUNT_2D *p)
{
    unsigned char b[MIDA_VERTEX];
    if (!LlegeixBlocFitxer(f, offset, b, sizeof b)) return false;
    p->x = F64(b);
    p->y = F64(b + 8);
    return true;
}

// The fields of an arc record that say where its vertices are and which nodes it joins.
struct ARC_LLEGIT
{
    uint32_t n_vertexs, offset_vertexs, node_ini, node_fi;
};

bool LlegeixArc(FILE *f, uint32_t arc, ARC_LLEGIT *a)
{
    // Only bytes 32 to 47 of the record are decoded. An arc without vertices is reported as a
    // failed read because the callers find the last vertex at `n_vertexs - 1`, which would wrap
    // round for 0.
    unsigned char b[MIDA_REGISTRE_ARC];
    if (!LlegeixBlocFitxer(f, MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * arc, b, sizeof b))
        return false;
    a->n_vertexs = U32(b + 32);
    a->offset_vertexs = U32(b + 36);
    a->node_ini = U32(b + 40);
    a->node_fi = U32(b + 44);
    return a->n_vertexs > 0;
}

// Length of a DBF header as its structure counts it, or 0 when it cannot be read.
uint32_t LongitudCapcaleraDBF(const unsigned char *cap)
{
    // With 0x90 in the first byte the length has 32 bits, its high half at byte 30. Otherwise it
    // is rounded down to whole 32-byte blocks plus one: 129 stays 129 (header, three descriptors,
    // end mark), and 130 also gives 129. Zero is answered apart because `longitud - 1` would wrap.
    uint32_t longitud = U16(cap + 8);
    if (cap[0] == 0x90)
        return longitud | uint32_t(U16(cap + 30)) << 16;
    return longitud == 0 ? 0 : (longitud - 1) / 32 * 32 + 1;
}
} // namespace

int ComparaPuntsXY(const void *a, const void *b)
{
    // Orders by x, then y, with exact comparison and no tolerance. LlegeixExtremsArcs sorts with
    // it and CercaNodeDePunt searches with it, so a change here reaches both; the node number
    // takes no part, and ends at one place compare equal.
    const EXTREM_ARC_PUNT *p = static_cast<const EXTREM_ARC_PUNT *>(a);
    const EXTREM_ARC_PUNT *q = static_cast<const EXTREM_ARC_PUNT *>(b);
    if (p->x != q->x)
        return p->x < q->x ? -1 : 1;
    if (p->y != q->y)
        return p->y < q->y ? -1 : 1;
    return 0;
}

EXTREM_ARC_PUNT *LlegeixExtremsArcs(FILE *f_arc, uint32_t *n)
{
    *n = 0;
    CAPCALERA_VECTOR cap;
    if (fseek(f_arc, 0, SEEK_SET) != 0 || LlegeixCapcaleraVectorV11(f_arc, ".arc", &cap) != 0)
        return nullptr;
    // Every arc needs its 56-byte record: a count the file cannot hold is refused before allocating.
    if (fseeko(f_arc, 0, SEEK_END) != 0)
        return nullptr;
    off_t mida = ftello(f_arc);
    if (mida < 0 || uint64_t(cap.n_elements) * MIDA_REGISTRE_ARC > uint64_t(mida))
        return nullptr;
    // One element more than needed, so that a layer without arcs still gets a block and a null
    // result means failure alone. The caller releases the block with free.
    EXTREM_ARC_PUNT *extrems =
        static_cast<EXTREM_ARC_PUNT *>(malloc(sizeof(EXTREM_ARC_PUNT) * (2 * size_t(cap.n_elements) + 1)));
    if (!extrems)
        return nullptr;
    for (uint32_t i = 0; i < cap.n_elements; i++)
    {
        ARC_LLEGIT a;
        PUNT_2D p0, p1;
        // The offset of the last vertex is worked out in 64 bits, since a 32-bit sum could wrap
        // and read another arc's vertex.
        if (!LlegeixArc(f_arc, i, &a) || !LlegeixVertex(f_arc, a.offset_vertexs, &p0) ||
            !LlegeixVertex(f_arc, a.offset_vertexs + uint64_t(MIDA_VERTEX) * (a.n_vertexs - 1), &p1))
        {
            free(extrems);
            return nullptr;
        }
        // Arc `i` fills places 2i and 2i + 1 with its first and last vertex. The sort below breaks
        // up these pairs, which is why every end carries its own node number.
        extrems[2 * i] = {p0.x, p0.y, a.node_ini};
        extrems[2 * i + 1] = {p1.x, p1.y, a.node_fi};
    }
    *n = 2 * cap.n_elements;
    qsort(extrems, *n, sizeof(EXTREM_ARC_PUNT), ComparaPuntsXY);
    return extrems;
}

uint32_t CercaNodeDePunt(const PUNT_2D *punt, const EXTREM_ARC_PUNT *extrems, uint32_t n)
{
    if (!extrems || n == 0)
        return 0xFFFFFFFFu;
    // The node in the key is a filler that the comparison ignores. When several ends share the
    // place, bsearch may return whichever of them it meets, and with it that end's node number.
    EXTREM_ARC_PUNT clau = {punt->x, punt->y, 0};
    const void *trobat = bsearch(&clau, extrems, n, sizeof(EXTREM_ARC_PUNT), ComparaPuntsXY);
    return trobat ? static_cast<const EXTREM_ARC_PUNT *>(trobat)->node : 0xFFFFFFFFu;
}

PUNT_2D *DonaCoordenadesNodeNou(PUNT_2D *punt, uint32_t node, FILE *f_nod, FILE *f_arc)
{
    // A node record holds no coordinates: its first two bytes count its arcs and the four at byte
    // 4 say where their list starts. The first arc of that list is enough, as one of its ends lies
    // on the node.
    unsigned char b[MIDA_REGISTRE_NODE], c[4];
    if (!LlegeixBlocFitxer(f_nod, MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * node, b, sizeof b) ||
        U16(b) == 0 || !LlegeixBlocFitxer(f_nod, U32(b + 4), c, sizeof c))
        return nullptr;
    ARC_LLEGIT a;
    if (!LlegeixArc(f_arc, U32(c), &a))
        return nullptr;
    uint64_t offset;
    // For a ring both ends name the node and the initial vertex is taken. An arc that names the
    // node at neither end means that the two files do not agree, and the result is null.
    if (a.node_ini == node)
        offset = a.offset_vertexs;
    else if (a.node_fi == node)
        offset = a.offset_vertexs + uint64_t(MIDA_VERTEX) * (a.n_vertexs - 1);
    else
        return nullptr;
    return LlegeixVertex(f_arc, offset, punt) ? punt : nullptr;
}

int SonIgualsEstructuresDBF(FILE *a, FILE *b)
{
    // Compares the first byte, the header lengths and then the descriptors byte by byte, so a
    // differing field name, type or width makes the structures differ. A file that cannot be read
    // also gives 0, not told apart from a difference.
    unsigned char ca[32], cb[32];
    if (!LlegeixBlocFitxer(a, 0, ca, sizeof ca) || !LlegeixBlocFitxer(b, 0, cb, sizeof cb)) return 0;
    if (ca[0] != cb[0] || U16(ca + 8) != U16(cb + 8))
        return 0;
    if (ca[0] == 0x90 && U16(ca + 30) != U16(cb + 30))
        return 0;
    uint32_t longitud = LongitudCapcaleraDBF(ca);
    // Catches the 0 of an unknown length as well as a header too short for the subtraction below.
    if (longitud < 33)
        return 0;
    // Whole descriptors only: a length of 129 gives (129 - 33) / 32 * 32 = 96 bytes, three
    // descriptors.
    size_t mida = size_t((longitud - 33) / 32) * 32;
    std::vector<unsigned char> da(mida), db(mida);
    if (mida > 0 &&
        (!LlegeixBlocFitxer(a, 32, da.data(), mida) || !LlegeixBlocFitxer(b, 32, db.data(), mida)))
        return 0;
    return da == db ? 1 : 0;
}

uint32_t LlegeixNombreRegistresDBF(FILE *f)
{
    // The record count stands in bytes 4 to 7 of the header. 0xFFFFFFFF is kept for a failed read,
    // and callers must test for it before using the count.
    unsigned char b[4];
    return LlegeixBlocFitxer(f, 4, b, sizeof b) ? U32(b) : 0xFFFFFFFFu;
}

int ComparaArcsPerNouIndex(const void *a, const void *b)
{
    // Compared, not subtracted: the difference of two unsigned indexes may not fit the int that
    // qsort expects.
    uint32_t p = static_cast<const ARC_SELECCIO *>(a)->nou, q = static_cast<const ARC_SELECCIO *>(b)->nou;
    return p < q ? -1 : p > q ? 1 : 0;
}

namespace
{
// One end of a placed arc and the group (new node) it falls in.
struct EXTREM_NODE
{
    uint32_t clau; // group, in the order the new nodes are numbered
    uint32_t arc;  // index of the arc among the sorted placed arcs
    uint8_t final; // 0 its initial end, 1 its final end
};

uint32_t Arrel(std::vector<uint32_t> &pare, uint32_t i)
{
    // Follows the parents up to the root, making every end it visits point to its grandparent so
    // that later searches are shorter. For a chain 0, 1, 2, 3 with root 3, a search from 0 leaves
    // 0 pointing to 2 and returns 3.
    while (pare[i] != i)
        i = pare[i] = pare[pare[i]];
    return i;
}

// Groups by place: ends within the node tolerance are one node; the groups are ordered by the
// smallest node number among their ends, then by their first end. False after a read failure.
bool AgrupaPerPosicio(const ARC_SELECCIO *arcs, FILE *f_arc, std::vector<EXTREM_NODE> &extrems)
{
    // Joining is transitive: ends at x = 0, 0.8e-5 and 1.6e-5 on one line become one node,
    // although the outer two are farther apart than the tolerance.
    const double tol = 1e-5, tol2 = tol * tol;
    size_t n = extrems.size();
    std::vector<PUNT_2D> punts(n);
    for (size_t e = 0; e < n; e++)
    {
        const REGISTRE_ARC &a = arcs[extrems[e].arc].arc;
        // These offsets still count from the start of `f_arc` as it stands, so this must run
        // before AcabaCapaArcs moves the vertices behind the records.
        uint64_t offset = a.offset_vertexs + (extrems[e].final ? uint64_t(MIDA_VERTEX) * (a.n_vertexs - 1) : 0);
        if (a.n_vertexs == 0 || !LlegeixVertex(f_arc, offset, &punts[e]))
            return false;
    }
    std::vector<uint32_t> ordre(n), pare(n);
    std::iota(ordre.begin(), ordre.end(), 0u);
    std::iota(pare.begin(), pare.end(), 0u);
    // Sorted by x, the inner loop below can stop at the first end that is a full tolerance away in
    // x, instead of comparing each end with all the others.
    std::sort(ordre.begin(), ordre.end(), [&](uint32_t a, uint32_t b) { return punts[a].x < punts[b].x; });
    for (size_t i = 0; i < n; i++)
        for (size_t j = i + 1; j < n && punts[ordre[j]].x - punts[ordre[i]].x < tol; j++)
        {
            double dx = punts[ordre[j]].x - punts[ordre[i]].x, dy = punts[ordre[j]].y - punts[ordre[i]].y;
            if (dx * dx + dy * dy < tol2)
                pare[Arrel(pare, ordre[i])] = Arrel(pare, ordre[j]);
        }
    // Smallest node number and first end of every group.
    std::vector<uint32_t> minim(n, 0xFFFFFFFFu), primer(n, 0xFFFFFFFFu);
    // An end's index is twice its arc's position plus one for the final end, as `extrems` has not
    // been sorted yet. The smallest index in a group therefore belongs to its first arc in the new
    // order.
    for (uint32_t e = 0; e < n; e++)
    {
        uint32_t r = Arrel(pare, e);
        const REGISTRE_ARC &a = arcs[extrems[e].arc].arc;
        minim[r] = std::min(minim[r], extrems[e].final ? a.node_fi : a.node_ini);
        primer[r] = std::min(primer[r], e);
    }
    std::vector<uint32_t> arrels;
    for (uint32_t e = 0; e < n; e++)
        if (pare[e] == e)
            arrels.push_back(e);
    // Groups whose smallest old numbers are 7 and 3 are ranked with the 3 first. Two groups can
    // share the smallest number when one old node falls apart into several places; their first
    // ends then settle the order, so it is the same on every run.
    std::sort(arrels.begin(), arrels.end(), [&](uint32_t a, uint32_t b) {
        return minim[a] != minim[b] ? minim[a] < minim[b] : primer[a] < primer[b];
    });
    std::vector<uint32_t> rang(n);
    for (uint32_t k = 0; k < arrels.size(); k++)
        rang[arrels[k]] = k;
    // Replaces the old node number that `clau` held until now by the group's rank.
    for (uint32_t e = 0; e < n; e++)
        extrems[e].clau = rang[Arrel(pare, e)];
    return true;
}

int AcabaCapaArcs(ARC_SELECCIO *arcs, uint32_t n_arcs, FILE *f_arc, const char *nom_arc, const char *nom_nod,
                  uint8_t indicadors, ENVOLUPANT *env_capa, const ENVOLUPANT *env_nodes, AGRUPACIO_NODES agrupacio,
                  const ALCADES_EXTRACTE *alcades, uint32_t *n_nodes_sortida)
{
    // From here position `i` in `arcs` is the order of the records in the ".arc", and `extrems`
    // refers to arcs by that position.
    qsort(arcs, n_arcs, sizeof(ARC_SELECCIO), ComparaArcsPerNouIndex);
    for (uint32_t i = 0; i < n_arcs; i++)
        AmpliaEnvolupantCapaAmbArc(env_capa, &arcs[i].arc.envolupant);

    std::vector<EXTREM_NODE> extrems(2 * size_t(n_arcs));
    for (uint32_t i = 0; i < n_arcs; i++)
    {
        // The old node number is the starting key. Unless grouping by place replaces it, ends with
        // the same old number become one new node, and new nodes follow the order of the old ones.
        extrems[2 * i] = {arcs[i].arc.node_ini, i, 0};
        extrems[2 * i + 1] = {arcs[i].arc.node_fi, i, 1};
    }
    if (agrupacio == AGRUPACIO_NODES::PER_POSICIO && !AgrupaPerPosicio(arcs, f_arc, extrems))
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
        return 1;
    }
    // Puts the ends of a node side by side, and within it both ends of a ring arc next to each
    // other; the removal of repeated arcs below relies on that.
    std::sort(extrems.begin(), extrems.end(), [](const EXTREM_NODE &a, const EXTREM_NODE &b) {
        if (a.clau != b.clau)
            return a.clau < b.clau;
        if (a.arc != b.arc)
            return a.arc < b.arc;
        return a.final < b.final;
    });

    // The runs: one node each, with its distinct arcs.
    std::vector<REGISTRE_NODE> nodes;
    std::vector<std::vector<uint32_t>> llistes;
    // Takes one run of equal keys at a time. The run's place in the sequence is the new node
    // number, written at once into the arcs that end there.
    for (size_t i = 0; i < extrems.size();)
    {
        size_t j = i;
        while (j < extrems.size() && extrems[j].clau == extrems[i].clau)
            j++;
        uint32_t k = uint32_t(nodes.size());
        std::vector<uint32_t> llista;
        for (size_t e = i; e < j; e++)
        {
            ARC_SELECCIO &a = arcs[extrems[e].arc];
            // Looking at the last entry is enough, since a repeated arc can only come straight
            // after itself.
            if (llista.empty() || llista.back() != a.nou)
                llista.push_back(a.nou);
            if (extrems[e].final)
                a.arc.node_fi = k;
            else
                a.arc.node_ini = k;
        }
        // Ends and distinct arcs are counted apart because a ring gives two ends but one arc. A
        // ring alone is NODE_ANELL, with 2 ends and 1 arc; a ring touched by another arc has 3
        // ends and 2 arcs and is NODE_TIPIC.
        size_t extrems_run = j - i, diferents = llista.size();
        uint8_t tipus;
        if (extrems_run >= 3)
            tipus = NODE_TIPIC;
        else if (extrems_run == 2 && diferents == 2)
            tipus = NODE_LINIA;
        else if (extrems_run == 2 && diferents == 1)
            tipus = NODE_ANELL;
        else if (extrems_run == 1 && diferents == 1)
            tipus = NODE_FINAL;
        else
            tipus = 0xFF;
        // The record keeps the number of arcs in 16 bits, so a node with more than 65535 distinct
        // arcs cannot be written.
        if (tipus == 0xFF || diferents > 0xFFFF)
        {
            ErrorIntern(__LINE__, MODUL);
            return 1;
        }
        nodes.push_back({uint16_t(diferents), tipus, 0, 0});
        llistes.push_back(std::move(llista));
        i = j;
    }
    uint32_t n_nodes = uint32_t(nodes.size());
    // The arc lists follow the node records, each filled up to a multiple of 8 bytes: three arcs
    // take 12 bytes and occupy (12 + 7) / 8 * 8 = 16.
    uint64_t offset = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * n_nodes;
    for (uint32_t k = 0; k < n_nodes; k++)
    {
        nodes[k].offset_arcs = uint32_t(offset);
        offset += (4 * uint64_t(llistes[k].size()) + 7) / 8 * 8;
    }
    // The stored offsets have 32 bits. The running total is kept in 64, so an excess shows here,
    // before the ".nod" is created.
    if (offset > 0xFFFFFFFFu)
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }

    FILE *f_nod = ObreFitxer(nom_nod, "w+b");
    if (!f_nod)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_nod);
        return 1;
    }
    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    strcpy(cap.tipus, "NOD");
    cap.indicadors = uint8_t(indicadors | INDICADOR_EXTRACTE);
    cap.n_elements = n_nodes;
    cap.envolupant = *env_nodes;
    bool ok = EscriuCapcaleraVector(f_nod, &cap) == 0 &&
              EscriuBlocFitxer(f_nod, nodes.data(), MIDA_REGISTRE_NODE * nodes.size());
    static const unsigned char zeros[8] = {};
    for (uint32_t k = 0; ok && k < n_nodes; k++)
    {
        // The filling must match the step used for the offsets above: 12 bytes are followed by 4
        // zeros, 16 by none. If the two differed, every later list would be read from the wrong
        // place.
        size_t mida = 4 * llistes[k].size();
        ok = EscriuBlocFitxer(f_nod, llistes[k].data(), mida) &&
             EscriuBlocFitxer(f_nod, zeros, (8 - mida % 8) % 8);
    }
    // The close is tested first so that it happens even after a failed write, and an error that
    // only appears on closing still counts.
    if (fclose(f_nod) != 0 || !ok)
    {
        MostraErrorEscriptura(nom_nod);
        return 1;
    }
    *n_nodes_sortida = n_nodes;

    // The vertex data goes behind the records.
    uint64_t base = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n_arcs;
    if (base > INT32_MAX || MouCuaFitxer(f_arc, int32_t(base), 0, nom_arc) != 0)
        return 1;
    InicialitzaCapcaleraVector(&cap);
    strcpy(cap.tipus, "ARC");
    cap.indicadors = uint8_t(indicadors | INDICADOR_EXTRACTE);
    // The heights given decide this flag, whatever `indicadors` brought, so that the header agrees
    // with whether a height section is written at the end.
    if (alcades)
        cap.indicadors |= INDICADOR_SECCIO_3D;
    else
        cap.indicadors &= uint8_t(~INDICADOR_SECCIO_3D);
    cap.n_elements = n_arcs;
    cap.envolupant = *env_capa;
    ok = EscriuCapcaleraVector(f_arc, &cap) == 0;
    for (uint32_t i = 0; ok && i < n_arcs; i++)
    {
        // Works on a copy, so `arcs` keeps offsets without `base`. The sum is made in 64 bits and
        // an arc whose vertices lie beyond the 32-bit range stops the writing instead of wrapping.
        REGISTRE_ARC r = arcs[i].arc;
        uint64_t o = r.offset_vertexs + base;
        ok = o <= 0xFFFFFFFFu;
        r.offset_vertexs = uint32_t(o);
        ok = ok && EscriuBlocFitxer(f_arc, &r, MIDA_REGISTRE_ARC);
    }
    if (!ok)
    {
        MostraErrorEscriptura(nom_arc);
        return 1;
    }
    if (alcades)
    {
        // The height section goes behind the vertices, so the stream has to leave the end of the
        // records, where the loop left it.
        if (fseek(f_arc, 0, SEEK_END) != 0 ||
            EscriuSeccio3D(f_arc, alcades->f, nom_arc, alcades->nom, alcades->registres, -1, n_arcs) != 0)
            return 1;
    }
    return 0;
}
} // namespace

int AcabaCapaArcsExtracte(ARC_SELECCIO *arcs, uint32_t n_arcs, FILE *f_arc, const char *nom_arc,
                          const char *nom_nod, uint8_t indicadors, ENVOLUPANT *env_capa,
                          const ENVOLUPANT *env_nodes, AGRUPACIO_NODES agrupacio,
                          const ALCADES_EXTRACTE *alcades, uint32_t *n_nodes)
{
    *n_nodes = 0;
    // `arcs` comes back sorted by new index and with new node numbers, and `f_arc` stays open for
    // the caller. The node lists are filled before the ".nod" is opened, so running out of memory
    // on them leaves no stream behind.
    try
    {
        return AcabaCapaArcs(arcs, n_arcs, f_arc, nom_arc, nom_nod, indicadors, env_capa, env_nodes, agrupacio,
                             alcades, n_nodes);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
}

namespace
{
// A field of the node table: its number, offset in the record and width; width 0 when the table
// has none.
struct CAMP_NODE
{
    uint32_t camp = 0, offset = 0, amplada = 0;
};

bool PosaValorCamp(unsigned char *registre, const CAMP_NODE &camp, uint32_t valor)
{
    return PosaNumeroCamp(registre, camp.offset, camp.amplada, valor);
}

// The numbered fields of the node table written (identifier, node type, arcs at the node) and the
// three values of every record, kept for when a value did not fit: an appended layer can outgrow
// the widths its table was made with.
struct NUMEROS_NODES
{
    // Position 0 is the identifier, 1 the node type and 2 the arcs at the node. `valors` holds the
    // same three per record, in the order written: those of record i start at 3i.
    CAMP_NODE camps[3];
    std::vector<uint32_t> valors;
    bool desbordat = false;
};

// Widens every field of the written table too narrow for its values and writes them all again.
bool EixamplaCampsNodes(const char *nom_taula, const NUMEROS_NODES &numeros)
{
    // Finds the largest value of each of the three columns, as it is the one that sets the width
    // needed.
    uint32_t max[3] = {};
    for (size_t i = 0; i < numeros.valors.size(); i++)
        max[i % 3] = std::max(max[i % 3], numeros.valors[i]);
    // Indexed by field number of the table, not by position in `numeros.camps`; fields in between
    // that are not numbered stay at 0.
    std::vector<uint32_t> amplades;
    for (int k = 0; k < 3; k++)
    {
        const CAMP_NODE &c = numeros.camps[k];
        if (c.amplada == 0) continue;
        if (amplades.size() <= c.camp) amplades.resize(size_t(c.camp) + 1, 0);
        amplades[c.camp] = DonaNXifres(max[k]);
    }
    if (!EixamplaCampsTaula(nom_taula, amplades)) return false;
    // Opened again because widening a field moves those behind it and lengthens the record: the
    // offsets kept in `numeros` no longer hold.
    BASE_DADES_XP *bd = ObreDBF(nom_taula, OBRE_DBF_SENSE_REL);
    if (!bd)
        return false;
    CAMP_NODE camps[3];
    bool ok = true;
    for (int k = 0; k < 3; k++)
        if (numeros.camps[k].amplada != 0)
        {
            const uint32_t i = numeros.camps[k].camp;
            camps[k] = {i, bd->Camp[i].BytesAcumulats, DonaAmpladaCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, i)};
            // The values are written straight into a buffer of one record, so a field that overran
            // it would write past its end.
            ok = ok && uint64_t(camps[k].offset) + camps[k].amplada <= bd->BytesPerRegistre;
        }
    const uint32_t mida = bd->BytesPerRegistre, cap = bd->OffsetPrimerRegistre;
    AlliberaBDXP(bd);
    if (!ok)
    {
        ErrorIntern(__LINE__, MODUL);
        return false;
    }
    FILE *f = ObreFitxer(nom_taula, "r+b");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_taula);
        return false;
    }
    std::vector<unsigned char> r(mida);
    // All records are rewritten, not just those that overflowed, each with the three values at its
    // own position. This relies on `valors` having one triple per record written, in file order.
    for (size_t i = 0; ok && i < numeros.valors.size() / 3; i++)
    {
        const uint64_t o = uint64_t(cap) + uint64_t(i) * mida;
        if (!LlegeixBlocFitxer(f, o, r.data(), mida))
        {
            MostraErrorLectura(nom_taula);
            ok = false;
            break;
        }
        for (int k = 0; k < 3; k++)
            PosaValorCamp(r.data(), camps[k], numeros.valors[3 * i + k]);
        // The read left the stream behind the record; going back puts the write over it, and a
        // stream open for update needs a seek between reading and writing.
        if (fseeko(f, off_t(o), SEEK_SET) != 0 || !EscriuBlocFitxer(f, r.data(), mida))
        {
            MostraErrorEscriptura(nom_taula);
            ok = false;
        }
    }
    if (fclose(f) != 0 && ok)
    {
        MostraErrorEscriptura(nom_taula);
        ok = false;
    }
    return ok;
}

// The records of one layer's nodes found by place: its table, its index and its sorted ends.
struct FONT_NODES
{
    // The stream is borrowed and is closed by whoever opened it; only `index` and `extrems` belong
    // to this record. `n_nodes` must be set before PreparaFontNodes, which sizes the index with
    // it.
    FILE *taula = nullptr;
    DISPOSICIO_TAULA disposicio;
    uint32_t mida_capcalera = 0;
    INDEX_REGISTRES_ELEMENT *index = nullptr;
    uint32_t n_nodes = 0;
    EXTREM_ARC_PUNT *extrems = nullptr;
    uint32_t n_extrems = 0;

    ~FONT_NODES()
    {
        free(index);
        free(extrems);
    }
};

// Ends and records index of a layer; false after a message.
bool PreparaFontNodes(FONT_NODES *font, FILE *taula, const char *nom_arc, uint32_t n_registres,
                      const BASE_DADES_XP *bd, uint32_t camp_id)
{
    font->taula = taula;
    font->disposicio = DisposicioTaula(bd);
    const DISPOSICIO_TAULA::CAMP &id = font->disposicio.camps[camp_id];
    FILE *f = ObreFitxer(nom_arc, "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_arc);
        return false;
    }
    font->extrems = LlegeixExtremsArcs(f, &font->n_extrems);
    fclose(f);
    if (!font->extrems)
        return false;
    // With no nodes or no records there is nothing to index. `index` stays null, which
    // CopiaRegistresNode takes as a source without records.
    if (font->n_nodes == 0 || n_registres == 0)
        return true;
    font->index = IndexaRegistresPerIdGrafic(taula, font->n_nodes, n_registres, bd->OffsetPrimerRegistre,
                                             bd->BytesPerRegistre, id.offset, id.amplada);
    return font->index != nullptr;
}

uint32_t LlegeixNombreNodes(const char *nom_nod)
{
    FILE *f = ObreFitxer(nom_nod, "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_nod);
        return 0xFFFFFFFFu;
    }
    unsigned char b[4];
    // The element count stands at byte 40 of the vector header. 0xFFFFFFFF means failure, so
    // callers must not use it as a count.
    uint32_t n = LlegeixBlocFitxer(f, 40, b, 4) ? U32(b) : 0xFFFFFFFFu;
    fclose(f);
    if (n == 0xFFFFFFFFu)
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
    return n;
}

// The records of the existing node table that fit the input's layout only once widened: the output
// table is made with the input's header, empty, and widened where they need it (the numbers the
// records take anew are widened by their values at the end). The output is left open after its
// header, `disposicio` its layout.
bool EixamplaTaulaNodesSortida(const std::string &nom_taula, FILE *&f_sortida,
                               const std::vector<unsigned char> &capcalera, const FONT_NODES &existent,
                               uint32_t n_registres, const std::vector<bool> &renumerats,
                               const DISPOSICIO_TAULA &entrada, DISPOSICIO_TAULA *disposicio)
{
    // Starts from the input's widths, so the result is never narrower than the input's: if the
    // input has a field of 8 and the existing records need 5, 8 stays.
    std::vector<uint32_t> amplades;
    for (const DISPOSICIO_TAULA::CAMP &c : entrada.camps)
        amplades.push_back(c.amplada);
    const DISPOSICIO_TAULA &d = existent.disposicio;
    std::vector<unsigned char> r(d.mida_registre);
    for (uint32_t i = 0; i < n_registres; i++)
    {
        if (!LlegeixBlocFitxer(existent.taula, existent.mida_capcalera + uint64_t(i) * d.mida_registre,
                               r.data(), r.size()))
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
            return false;
        }
        AmpliaAmpladesValors(r.data(), d, &amplades, renumerats);
    }
    // An empty table: no record count to keep.
    std::vector<unsigned char> buida = capcalera;
    // Bytes 4 to 7 still hold the input's record count, but no record follows this header. Left
    // there, it would announce records that the widening could not find.
    if (buida.size() >= 8) memset(buida.data() + 4, 0, 4);
    bool ok = EscriuBlocFitxer(f_sortida, buida.data(), buida.size());
    // The widening works on the file by name, so the header must be on disk first. Nulling the
    // shared pointer keeps DesaTaulaNodesExtracte from closing the same stream again.
    if (fclose(f_sortida) != 0) ok = false;
    f_sortida = nullptr;
    if (!ok)
    {
        MostraErrorEscriptura(nom_taula.c_str());
        return false;
    }
    if (!EixamplaCampsTaula(nom_taula.c_str(), amplades)) return false;
    BASE_DADES_XP *bd = ObreDBF(nom_taula.c_str(), OBRE_DBF_SENSE_REL);
    if (!bd) return false;
    *disposicio = DisposicioTaula(bd);
    const uint32_t cap = bd->OffsetPrimerRegistre;
    AlliberaBDXP(bd);
    // Opened without truncating, as "w+b" would discard the widened header. The seek leaves the
    // stream where the first record goes, since the records are written one after another with no
    // offset.
    f_sortida = ObreFitxer(nom_taula.c_str(), "r+b");
    if (!f_sortida || fseeko(f_sortida, off_t(cap), SEEK_SET) != 0 ||
        disposicio->camps.size() != entrada.camps.size())
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_taula.c_str());
        return false;
    }
    return true;
}

// The writing of an extract's node table: the input's node table and, when appending, the
// existing one, whose records the new nodes take by place.
class DESAT_TAULA_NODES
{
  public:
    DESAT_TAULA_NODES(const char *base_entrada, const char *base_sortida, const NODES_EXISTENTS *e,
                      BASE_DADES_XP *taula_entrada, FILE *&taula_sortida, FILE *&taula_existent,
                      NUMEROS_NODES &n)
        : entrada(base_entrada), sortida(base_sortida), nom_taula(sortida + "N.dbf"), existents(e),
          bd(taula_entrada), f_sortida(taula_sortida), f_existent(taula_existent), numeros(n)
    {
    }
    int Executa();

  private:
    // `sortida` must stay declared before `nom_taula`, which is built from it: members are
    // initialised in the order of declaration.
    const std::string entrada, sortida, nom_taula;
    const NODES_EXISTENTS *existents;
    BASE_DADES_XP *bd;
    // References to the caller's pointers, so that DesaTaulaNodesExtracte can close both streams
    // even when an exception leaves Executa halfway.
    FILE *&f_sortida, *&f_existent;
    NUMEROS_NODES &numeros;
    // The existing node table: the same fields as the input's, maybe of other widths.
    struct TAULA
    {
        BASE_DADES_XP *bd = nullptr;
        ~TAULA() { AlliberaBDXP(bd); }
    } existent;
    uint32_t n_nodes_entrada = 0, n_registres_existents = 0, n_registres = 0;
    // The numbered fields: identifier, node type and arcs at the node.
    uint32_t camps_numerats[3] = {UINT32_MAX, UINT32_MAX, UINT32_MAX};
    std::vector<bool> renumerats;
    FONT_NODES font_entrada, font_existent;
    // The output's layout, and whether it is another than the input's.
    DISPOSICIO_TAULA disposicio;
    bool reformata = false;
    std::vector<unsigned char> bloc, font_registre;

    bool ObreTaules();
    bool TrobaCampsNumerats();
    bool PreparaFonts();
    bool EscriuCapcalera();
    int CopiaRegistresNodes();
    bool CopiaRegistresNode(uint32_t u, const unsigned char *rn, const PUNT_2D &p);
};

// The input's data file and node count, the output table created, the existing table's copy
// opened and its structure checked.
bool DESAT_TAULA_NODES::ObreTaules()
{
    // Read record by record through its stream.
    bd->ModeAcces = 0;
    if (ObreFitxerBDXPInteractiu(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, 1) != 0 || !bd->pf) return false;
    n_nodes_entrada = LlegeixNombreNodes((entrada + ".nod").c_str());
    if (n_nodes_entrada == 0xFFFFFFFFu) return false;
    // Empties any table of that name. When appending, `existents->taula` must therefore be another
    // file than the output's, since it is opened only after this.
    f_sortida = ObreFitxer(nom_taula.c_str(), "w+b");
    if (!f_sortida)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_taula.c_str());
        return false;
    }
    if (!existents) return true;
    f_existent = ObreFitxer(existents->taula, "rb");
    if (!f_existent)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, existents->taula);
        return false;
    }
    existent.bd = ObreDBFDeFitxer(existents->taula);
    // From here a field number found in the input's table serves for the existing one too; widths
    // and offsets may still differ and are handled through the layouts.
    if (!existent.bd || !SonMateixosCampsTaules(existent.bd, bd))
    {
        MostraError((FormataMissatge(msg_general::Fitxers_s_s_estructura_DBF_diferent, sortida.c_str(),
                                     entrada.c_str()) +
                     "\n" + FormataMissatge(msg_general::Diferencies_estructura_fitxer_nodes))
                        .c_str());
        return false;
    }
    return true;
}

// The numbered fields, none that overruns the record.
bool DESAT_TAULA_NODES::TrobaCampsNumerats()
{
    if (bd->IdGrafic >= bd->ncamps)
    {
        ErrorIntern(__LINE__, MODUL);
        return false;
    }
    const uint8_t rols[3] = {GEOTOPO_ID_GRAFIC, GEOTOPO_TIPUS_NODE, GEOTOPO_ARCS_A_NODE};
    renumerats.assign(bd->ncamps, false);
    for (int k = 0; k < 3; k++)
    {
        const uint32_t c = CampGeoTopoTaula(bd, rols[k]);
        // A role the table lacks, or a field that would run past the record, is passed over and
        // its width stays 0, so no value is written for it. A missing identifier is refused later,
        // in EscriuCapcalera.
        if (c >= bd->ncamps ||
            uint64_t(bd->Camp[c].BytesAcumulats) + DonaAmpladaCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, c) >
                bd->BytesPerRegistre)
            continue;
        camps_numerats[k] = c;
        renumerats[c] = true;
    }
    return true;
}

bool DESAT_TAULA_NODES::PreparaFonts()
{
    font_entrada.n_nodes = n_nodes_entrada;
    font_entrada.mida_capcalera = bd->OffsetPrimerRegistre;
    if (!PreparaFontNodes(&font_entrada, bd->pf, (entrada + ".arc").c_str(), bd->nregistres, bd,
                          bd->IdGrafic))
        return false;
    if (!existents) return true;
    font_existent.n_nodes = existents->n_nodes;
    font_existent.mida_capcalera = existent.bd->OffsetPrimerRegistre;
    n_registres_existents = LlegeixNombreRegistresDBF(f_existent);
    if (n_registres_existents == 0xFFFFFFFFu)
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
        return false;
    }
    // The input's identifier field number is used on the existing table, which holds because
    // ObreTaules required the same fields in both.
    return PreparaFontNodes(&font_existent, f_existent, existents->arcs, n_registres_existents, existent.bd,
                            bd->IdGrafic);
}

// The header as the input table has it (widened where the existing records need it); the record
// count is written at the end. The numbered fields as the output lays them out.
bool DESAT_TAULA_NODES::EscriuCapcalera()
{
    // The whole header is copied, the input's record count included; Executa puts the right count
    // in once the records are written.
    std::vector<unsigned char> capcalera(bd->OffsetPrimerRegistre);
    if (!LlegeixBlocFitxer(bd->pf, 0, capcalera.data(), capcalera.size()))
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
        return false;
    }
    disposicio = font_entrada.disposicio;
    // Only the existing table can force another layout. Without one, or with equal layouts, the
    // input's header serves as it is and records are copied byte for byte.
    reformata = existents && !SonIgualsDisposicions(font_existent.disposicio, disposicio);
    if (reformata)
    {
        if (!EixamplaTaulaNodesSortida(nom_taula, f_sortida, capcalera, font_existent, n_registres_existents,
                                       renumerats, font_entrada.disposicio, &disposicio))
            return false;
    }
    else if (!EscriuBlocFitxer(f_sortida, capcalera.data(), capcalera.size()))
    {
        MostraErrorEscriptura(nom_taula.c_str());
        return false;
    }
    // Taken from the output's layout, not the input's, because widening may have moved the fields.
    for (int k = 0; k < 3; k++)
        if (camps_numerats[k] != UINT32_MAX)
            numeros.camps[k] = {camps_numerats[k], disposicio.camps[camps_numerats[k]].offset,
                                disposicio.camps[camps_numerats[k]].amplada};
    if (numeros.camps[0].amplada == 0)
    {
        ErrorIntern(__LINE__, MODUL);
        return false;
    }
    bloc.resize(disposicio.mida_registre);
    return true;
}

// The records of the node at `p` in the existing layer, else in the input, written as those of
// new node `u` (its record `rn`); none for a node found in neither.
bool DESAT_TAULA_NODES::CopiaRegistresNode(uint32_t u, const unsigned char *rn, const PUNT_2D &p)
{
    const FONT_NODES *font = nullptr;
    uint32_t node = 0xFFFFFFFFu;
    // The existing layer goes first, so a node present in both keeps the attributes it already had
    // there and the input's are not added.
    if (existents &&
        (node = CercaNodeDePunt(&p, font_existent.extrems, font_existent.n_extrems)) != 0xFFFFFFFFu)
        font = &font_existent;
    else if ((node = CercaNodeDePunt(&p, font_entrada.extrems, font_entrada.n_extrems)) != 0xFFFFFFFFu)
        font = &font_entrada;
    // A node number past the source's count or its index has no records to carry.
    if (!font || !font->index || node >= font->n_nodes) return true;
    const INDEX_REGISTRES_ELEMENT &ix = font->index[node];
    // A record of another layout than the output's is read aside and laid out anew.
    const DISPOSICIO_TAULA &d = font->disposicio;
    // Judged per source: if only the existing table was narrower, the output can end up with the
    // input's layout, and the input's records are then read straight into `bloc`.
    const bool canvia = reformata && !SonIgualsDisposicions(d, disposicio);
    if (canvia) font_registre.resize(d.mida_registre);
    // The records of one node are read as a consecutive run from `ix.offset`, and all of them are
    // kept: a node with three records gives three in the output, each with the new number. An
    // offset of 0 means none.
    for (uint32_t r = 0; ix.offset != 0 && r < ix.n; r++)
    {
        if (!LlegeixBlocFitxer(font->taula, ix.offset + uint64_t(r) * d.mida_registre,
                               canvia ? font_registre.data() : bloc.data(), d.mida_registre))
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
            return false;
        }
        if (canvia && !CanviaDisposicioRegistre(font_registre.data(), d, bloc.data(), disposicio, renumerats))
        {
            ErrorIntern(__LINE__, MODUL);
            return false;
        }
        // Byte 2 of the node record is its type and the first two bytes its number of arcs, as
        // AcabaCapaArcs wrote them.
        const uint32_t valors[3] = {u, rn[2], U16(rn)};
        // A value that does not fit leaves the field with what the source record had there.
        // Copying goes on, and the flag makes the caller widen the fields and write the kept
        // values afterwards.
        for (int k = 0; k < 3; k++)
            if (!PosaValorCamp(bloc.data(), numeros.camps[k], valors[k])) numeros.desbordat = true;
        numeros.valors.insert(numeros.valors.end(), valors, valors + 3);
        if (!EscriuBlocFitxer(f_sortida, bloc.data(), disposicio.mida_registre))
        {
            MostraErrorEscriptura(nom_taula.c_str());
            return false;
        }
        n_registres++;
    }
    return true;
}

// Every new node of the output's ".nod", found by its place.
int DESAT_TAULA_NODES::CopiaRegistresNodes()
{
    // Reads back the finished files of the output, so AcabaCapaArcsExtracte must have ended and
    // its ".arc" must have reached the disk.
    const std::string nom_nod = sortida + ".nod", nom_arc = sortida + ".arc";
    FILE *f_nod = ObreFitxer(nom_nod.c_str(), "rb");
    FILE *f_arc = f_nod ? ObreFitxer(nom_arc.c_str(), "rb") : nullptr;
    if (!f_arc)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, (f_nod ? nom_arc : nom_nod).c_str());
        if (f_nod) fclose(f_nod);
        return 1;
    }
    CAPCALERA_VECTOR cap;
    int resultat = LlegeixCapcaleraVectorV11(f_nod, ".nod", &cap, nom_nod.c_str()) != 0 ? 1 : 0;
    for (uint32_t u = 0; resultat == 0 && u < cap.n_elements; u++)
    {
        unsigned char rn[MIDA_REGISTRE_NODE];
        PUNT_2D p;
        // The place comes from the output's own arcs, and is then sought in the sources by exact
        // equality.
        if (!LlegeixBlocFitxer(f_nod, MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * u, rn,
                               sizeof rn) ||
            !DonaCoordenadesNodeNou(&p, u, f_nod, f_arc))
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
            resultat = 1;
        }
        else if (!CopiaRegistresNode(u, rn, p))
            resultat = 1;
    }
    fclose(f_nod);
    fclose(f_arc);
    return resultat;
}

int DESAT_TAULA_NODES::Executa()
{
    // The order matters: the fields need the tables open, the layouts need the fields, and the
    // header needs both layouts. The first failure stops the chain.
    if (!ObreTaules() || !TrobaCampsNumerats() || !PreparaFonts() || !EscriuCapcalera()) return 1;
    int resultat = CopiaRegistresNodes();
    // The count is written even if the copy failed, so the header tells how many records were
    // completed; the result still reports the failure.
    unsigned char b[4] = {uint8_t(n_registres), uint8_t(n_registres >> 8), uint8_t(n_registres >> 16),
                          uint8_t(n_registres >> 24)};
    if (fseek(f_sortida, 4, SEEK_SET) != 0 || !EscriuBlocFitxer(f_sortida, b, 4))
    {
        MostraErrorEscriptura(nom_taula.c_str());
        resultat = 1;
    }
    return resultat;
}
} // namespace

int DesaTaulaNodesExtracte(const char *base_entrada, const char *base_sortida, const NODES_EXISTENTS *existents)
{
    const std::string nom = std::string(base_entrada) + "N.dbf";
    BASE_DADES_XP *bd = ObreDBFAmbREL(nom.c_str());
    if (!bd)
        return 1;
    FILE *f_sortida = nullptr, *f_existent = nullptr;
    NUMEROS_NODES numeros;
    int resultat;
    try
    {
        // The temporary object ends with this statement, so its indexes and the existing table's
        // description are released before the streams are closed below.
        resultat =
            DESAT_TAULA_NODES(base_entrada, base_sortida, existents, bd, f_sortida, f_existent, numeros)
                .Executa();
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        resultat = 1;
    }
    // Closed before any widening, which opens the table again by name and must find all its
    // records on disk. The close comes before the test of `resultat`, so it also happens after a
    // failure.
    if (f_sortida && fclose(f_sortida) != 0 && resultat == 0)
    {
        MostraErrorEscriptura((std::string(base_sortida) + "N.dbf").c_str());
        resultat = 1;
    }
    if (f_existent)
        fclose(f_existent);
    try
    {
        // Only a complete table is widened. This has its own handler because it allocates too, and
        // `bd` must still be released below if memory runs out.
        if (resultat == 0 && numeros.desbordat &&
            !EixamplaCampsNodes((std::string(base_sortida) + "N.dbf").c_str(), numeros))
            resultat = 1;
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        resultat = 1;
    }
    TancaFitxerBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    AlliberaBDXP(bd);
    return resultat;
}

bool PosaNumeroCamp(unsigned char *registre, uint32_t offset, uint32_t amplada, uint32_t valor)
{
    // Width 0 stands for a field the table does not have, which is no overflow: answering false
    // would set off a widening.
    if (amplada == 0)
        return true;
    // The 16 extra places hold the longest 32-bit number, ten digits, and the closing zero even in
    // a field one wide, so the text is not cut and its true length can be compared.
    std::string text(size_t(amplada) + 16, ' ');
    int n = snprintf(text.data(), text.size(), "%*lu", int(amplada), static_cast<unsigned long>(valor));
    // In a field of 5, 42 is written as three blanks and "42", while 123456 needs 6 and is refused
    // with the record untouched.
    if (n <= 0 || uint32_t(n) > amplada)
        return false;
    // Copies the width only, leaving out the closing zero, which would fall on the first byte of
    // the next field.
    memcpy(registre + offset, text.data(), amplada);
    return true;
}
