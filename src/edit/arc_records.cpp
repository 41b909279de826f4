/*
 * Adds copies of caller-supplied table records to arcs, either to one arc or to the arcs that
 * follow a line of vertices from node to node. The walk looks up a node at successive vertices,
 * finds in the topology index an arc joining each pair of nodes, and hands that arc's number to
 * the routine that edits the table. That routine rewrites the key and topological fields of each
 * record to suit the arc, drops records the arc already has, and inserts the rest in place right
 * after the arc's existing ones, so an arc's records stay contiguous.
 */
#include "edit/arc_records.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_field_values.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_io.h"
#include "edit/edit_files.h"
#include "edit/topological_fields.h"
#include "general/byte_moves.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "odbc/table_handle.h"
#include "vector/topology_index.h"

#include <cstring>
#include <string>
#include <vector>

// Each entry of registres must hold a full record in this table's layout. Returns 0 also when
// nothing needed adding, and 1 on failure.
int AfegeixRegistresArc(const char *cami_arc, TAULA_BD *taula, uint32_t n_registres, char **registres,
                        uint8_t ellipsoidal, uint32_t arc)
{
    TAULA_EDICIO t(cami_arc, nullptr, taula);
    BASE_DADES_XP *bd = t.bd();
    if (!bd) return 1;
    uint32_t camps[5];
    if (DonaCampsTopologicsArc(t.handle(), &camps[0], &camps[1], &camps[2], &camps[3],
                               ellipsoidal ? &camps[4] : nullptr) != 0)
        return 1;
    // A field number equal to ncamps means no field; the copy loop below skips it.
    if (!ellipsoidal) camps[4] = bd->ncamps;
    if (!t.ObreDades()) return 1;
    uint32_t f = 0, m = 0;
    // An arc without records is refused, since its existing ones supply the topological values.
    if (CercaRegistresElement(bd, arc, &f, &m) != 0 || m == 0) return 1;
    size_t L = bd->BytesPerRegistre;
    std::vector<char> existents, nous;
    try
    {
        existents.resize(m * L);
        nous.reserve(static_cast<size_t>(n_registres) * L);
    }
    catch (...)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    // The record calls report success as 1, the reverse of this function's own result.
    for (uint32_t k = 0; k < m; k++)
        if (LlegeixRegistreDBF(bd, f + k, &existents[k * L]) != 1) return 1;
    char clau[64];
    if (!ClauIdGrafic(bd, arc, clau, sizeof clau)) return 1;
    const CAMP_BD_XP &id = bd->Camp[bd->IdGrafic];
    std::vector<char> copia(L);
    for (uint32_t r = 0; r < n_registres; r++)
    {
        bool diferent = true;
        // The key and topological values are overwritten before comparing, so only the remaining
        // fields can make a record new. What is kept after the loop carries the topological values
        // of the arc's last record.
        for (uint32_t k = 0; diferent && k < m; k++)
        {
            memcpy(copia.data(), registres[r], L);
            memcpy(&copia[id.BytesAcumulats], clau, id.BytesPerCamp);
            for (uint32_t c : camps)
                if (c < bd->ncamps)
                    memcpy(&copia[bd->Camp[c].BytesAcumulats], &existents[k * L + bd->Camp[c].BytesAcumulats],
                           bd->Camp[c].BytesPerCamp);
            diferent = memcmp(copia.data(), &existents[k * L], L) != 0;
        }
        if (diferent) nous.insert(nous.end(), copia.begin(), copia.end());
    }
    uint32_t c = static_cast<uint32_t>(nous.size() / L);
    if (c == 0) return 0;
    uint64_t H = bd->OffsetPrimerRegistre;
    uint64_t mida = H + static_cast<uint64_t>(bd->nregistres) * L + 1;
    if (!CapDinsLimitEdicio(mida, c * L)) return 1;
    // Opens the gap before writing: with f = 10, m = 2 and c = 3, the tail from record 12 moves to
    // 15 and the new records fill 12 to 14.
    if (MouCuaFitxer(bd->pf, static_cast<int32_t>(H + (f + m + static_cast<uint64_t>(c)) * L),
                     static_cast<int32_t>(H + (f + static_cast<uint64_t>(m)) * L), bd->NomFitxer) != 0)
        return 1;
    OblidaLecturaStreamBDXP(bd);
    bd->nregistres += c;
    int resultat = 0;
    for (uint32_t k = 0; resultat == 0 && k < c; k++)
        if (EscriuRegistreDBF(bd, f + m + k, &nous[k * L]) != 1) resultat = 1;
    if (EscriuNRegistresDBF(bd) != 1) resultat = 1;
    return resultat;
}

int AssignaRegistresRecorregut(const char *cami_arc, const PUNT_2D *vertexs, uint32_t n, TAULA_BD *taula,
                               uint32_t n_registres, char **registres, uint8_t ellipsoidal,
                               const INDEX_TOPOLOGIC *index)
{
    if (n_registres == 0 || !registres) return 0;
    // Both files are only read here.
    FITXER_EDICIO f_arc(cami_arc, "rb");
    if (!f_arc) return 1;
    char cami_nod[MIDA_CAMI];
    CopiaCamiSenseExtensio(cami_nod, sizeof cami_nod, cami_arc);
    std::string nod = std::string(cami_nod) + ".nod";
    FITXER_EDICIO f_nod(nod.c_str(), "rb");
    if (!f_nod) return 1;
    if (n < 2) return 1;
    // With nodes found at vertices 0, 3 and 7 of 8, the stretches are 0-3 and 3-7. Both the first
    // and the last vertex must match a node, or the result is 1.
    for (uint32_t i = 0; i + 1 < n;)
    {
        uint32_t a = 0, b = 0;
        if (CercaNodeProperEnvolupants(&a, &vertexs[i], nullptr, f_nod, f_arc, index, 0) != 0) return 1;
        uint32_t j = 1;
        while (i + j < n &&
               CercaNodeProperEnvolupants(&b, &vertexs[i + j], nullptr, f_nod, f_arc, index, 0) != 0)
            j++;
        if (i + j >= n) return 1;
        if (a == b) return 0;
        for (uint32_t k = 0; k < index->n_arcs; k++)
        {
            const REGISTRE_ARC &r = index->arcs[k];
            // Either direction of the arc matches, and the first match in index order takes the
            // records.
            if ((r.node_ini == a && r.node_fi == b) || (r.node_ini == b && r.node_fi == a))
            {
                if (AfegeixRegistresArc(cami_arc, taula, n_registres, registres, ellipsoidal, k) != 0)
                    return 1;
                break;
            }
        }
        // A stretch no arc joins is passed over too: the walk goes on from vertex i + j.
        i += j;
    }
    return 0;
}
