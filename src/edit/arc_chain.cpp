/*
 * Walks from arc to arc through two-arc line nodes, adding each arc reached to a growing chain
 * until something stops it. Each turn of the loop takes its position from the last pair stored, so
 * the chain is both the result and the walk's only state, and it must already hold a pair. The far
 * node of that pair decides whether to stop; otherwise its two-entry arc list gives the next arc.
 * The optional comparison of table records comes before the append, so an arc with different
 * attributes never enters the chain.
 */
#include "edit/arc_chain.h"

#include "dbf/dbf_cells.h"
#include "dbf/dbf_descriptors.h"
#include "edit/edit_files.h"
#include "edit/layer_records.h"
#include "edit/topological_fields.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "vector/topology_records.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Capacity counts elements of `per_element` integers, not bytes: a full array of 10 pairs grows to
// 20 pairs, 160 bytes. A capacity of 0 with a null pointer works too, since realloc then
// allocates.
bool Creix(uint32_t **v, uint32_t *capacitat, uint32_t n, uint32_t per_element)
{
    if (n < *capacitat) return true;
    uint64_t nova = static_cast<uint64_t>(*capacitat) + 10;
    uint64_t bytes = nova * per_element * sizeof(uint32_t);
    void *p = nova > UINT32_MAX / 2 ? nullptr : realloc(*v, static_cast<size_t>(bytes));
    // A failed realloc leaves the old block valid, and pointer and capacity are assigned only
    // after this test, so the caller keeps its data.
    if (!p)
    {
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes, bytes);
        return false;
    }
    *v = static_cast<uint32_t *>(p);
    *capacitat = static_cast<uint32_t>(nova);
    return true;
}

std::string NomNod(const char *cami_arc)
{
    char base[MIDA_CAMI];
    CopiaCamiSenseExtensio(base, sizeof base, cami_arc);
    return std::string(base) + ".nod";
}

void FormatIncorrecte(const std::string &nom, const char *afegit = nullptr)
{
    std::string t = FormataMissatge(msg_general::FormatIncorrecte_s, nom);
    if (afegit) t += std::string("\n") + afegit;
    MostraError(t.c_str());
}

// The records of arc `a` with ID_GRAFIC and the topological fields blanked; false (no message)
// when it has none, or after the message of a read failure.
bool RegistresBlanquejats(BASE_DADES_XP *bd, uint32_t a, const std::vector<uint32_t> &camps,
                          std::vector<std::string> &r, bool *error)
{
    uint32_t primer = 0, n = 0;
    if (CercaRegistresElement(bd, a, &primer, &n) != 0)
    {
        *error = true;
        return false;
    }
    if (n == 0) return false;
    r.assign(n, std::string(bd->BytesPerRegistre, ' '));
    for (uint32_t k = 0; k < n; k++)
    {
        if (LlegeixRegistreDBF(bd, primer + k, r[k].data()) != 1)
        {
            *error = true;
            return false;
        }
        // These fields differ between any two arcs, or follow from their geometry, so left in
        // place they would defeat the comparison. An index beyond the field count is skipped.
        for (uint32_t c : camps)
            if (c < bd->ncamps)
                memset(r[k].data() + bd->Camp[c].BytesAcumulats, ' ', bd->Camp[c].BytesPerCamp);
    }
    return true;
}

// 0 same records, CADENA_ATRIBUTS_DIFERENTS, or CADENA_ERROR.
int ComparaAtributs(const char *cami_arc, BASE_DADES_XP *taula, uint32_t a, uint32_t b, bool ellipsoidal)
{
    TAULA_EDICIO t(cami_arc, taula, nullptr);
    BASE_DADES_XP *bd = t.bd();
    if (!bd) return CADENA_ERROR;
    uint32_t nv = 0, ni = 0, nf = 0, la = 0, lae = 0;
    if (DonaCampsTopologicsArc(t.handle(), &nv, &ni, &nf, &la, ellipsoidal ? &lae : nullptr) != 0)
        return CADENA_ERROR;
    if (!t.ObreDades()) return CADENA_ERROR;
    std::vector<uint32_t> camps = {bd->IdGrafic, nv, ni, nf, la};
    // Added only when it was looked up: otherwise `lae` is still 0 and field 0 would be blanked by
    // mistake.
    if (ellipsoidal) camps.push_back(lae);
    std::vector<std::string> ra, rb;
    bool error = false;
    if (!RegistresBlanquejats(bd, a, camps, ra, &error) || !RegistresBlanquejats(bd, b, camps, rb, &error))
        return CADENA_ERROR;
    if (ra.size() != rb.size()) return CADENA_ATRIBUTS_DIFERENTS;
    // Record order does not matter but repetition does. Each record of `b` can be matched once, so
    // X, X against X, Y differs: the second X finds no unused partner.
    std::vector<bool> usat(rb.size(), false);
    for (const std::string &x : ra)
    {
        size_t j = 0;
        while (j < rb.size() && (usat[j] || rb[j] != x))
            j++;
        if (j == rb.size()) return CADENA_ATRIBUTS_DIFERENTS;
        usat[j] = true;
    }
    return t.TancaDades() == 0 ? 0 : CADENA_ERROR;
}
} // namespace

bool AfegeixParellCadena(CADENA_ARCS *cadena, uint32_t arc, uint32_t invertit, uint32_t node)
{
    // Both arrays get their room before anything is written, so a failure leaves the counts and
    // stored contents as they were.
    if (!Creix(&cadena->parells, &cadena->capacitat_parells, cadena->n_parells, 2)) return false;
    if (node != NUMERO_EDICIO_FALLIT && !Creix(&cadena->nodes, &cadena->capacitat_nodes, cadena->n_nodes, 1))
        return false;
    // Pairs lie flat: with three stored, the new arc goes to slot 6 and its flag to slot 7.
    cadena->parells[2 * cadena->n_parells] = arc;
    cadena->parells[2 * cadena->n_parells + 1] = invertit;
    cadena->n_parells++;
    if (node != NUMERO_EDICIO_FALLIT) cadena->nodes[cadena->n_nodes++] = node;
    return true;
}

int SegueixCadenaArcs(CADENA_ARCS *cadena, const REGISTRE_ARC *arcs, uint32_t n_arcs, uint32_t objectiu,
                      const char *cami_arc, const REGISTRE_NODE *nodes, uint32_t n_nodes, FILE *f_nod,
                      const OPCIONS_EDICIO *opcions, BASE_DADES_XP *taula_arcs, const uint8_t *ellipsoidal)
{
    if (!cadena || cadena->n_parells == 0) return CADENA_ERROR;
    const std::string nod = NomNod(cami_arc);
    const bool compara = opcions && (opcions->octet[0] & OPCIO_EDICIO_COMPARA_ATRIBUTS_1) &&
                         (opcions->octet[0] & OPCIO_EDICIO_COMPARA_ATRIBUTS_2);
    const uint32_t primer = cadena->parells[0];
    for (;;)
    {
        uint32_t a = cadena->parells[2 * (cadena->n_parells - 1)];
        uint32_t r = cadena->parells[2 * (cadena->n_parells - 1) + 1];
        if (a >= n_arcs)
        {
            FormatIncorrecte(cami_arc);
            return CADENA_ERROR;
        }
        // An arc followed in reverse is left through its initial node, otherwise through its final
        // one.
        uint32_t m = r ? arcs[a].node_ini : arcs[a].node_fi;
        if (m >= n_nodes)
        {
            FormatIncorrecte(cami_arc, "i_nod >= n_nod");
            return CADENA_ERROR;
        }
        const REGISTRE_NODE &nd = nodes[m];
        switch (nd.tipus_node)
        {
        case NODE_TIPIC:
            return nd.n_arcs == 2 ? CADENA_NODE_DOS_ARCS : CADENA_NODE_MULTIPLE;
        case NODE_ANELL:
            // A ring node can only be met from the seed arc; reaching one after moving on means
            // the files disagree.
            if (cadena->n_parells == 1) return CADENA_NODE_DOS_ARCS;
            FormatIncorrecte(cami_arc);
            return CADENA_ERROR;
        case NODE_FINAL:
            return CADENA_EXTREM_O_ANELL;
        case NODE_LINIA:
            break;
        default:
            ErrorIntern(__LINE__, MODUL_EDICIO);
            return CADENA_ERROR;
        }
        // Needed before the read below, which takes exactly two entries.
        if (nd.n_arcs != 2)
        {
            std::string t = DonaTextMissatge(msg_general::Node_de_linia) + " & n_arc!=2";
            FormatIncorrecte(nod, t.c_str());
            return CADENA_ERROR;
        }
        uint32_t llista[2];
        if (!LlegeixU32Edicio(f_nod, nod.c_str(), nd.offset_arcs, llista, 2)) return CADENA_ERROR;
        uint32_t b;
        if (llista[0] == a)
            b = llista[1];
        else if (llista[1] == a)
            b = llista[0];
        else
        {
            FormatIncorrecte(nod);
            return CADENA_ERROR;
        }
        // A list naming `a` twice ends up here with b equal to a; going on would follow the same
        // arc again.
        if (b >= n_arcs || b == a)
        {
            FormatIncorrecte(nod);
            return CADENA_ERROR;
        }
        // Tested before comparing and appending, so a closed chain ends without storing its first
        // arc twice.
        if (b == primer) return CADENA_EXTREM_O_ANELL;
        if (compara)
        {
            int c = ComparaAtributs(cami_arc, taula_arcs, a, b, ellipsoidal != nullptr);
            if (c != 0) return c;
        }
        uint32_t flag;
        // The flag tells which end of `b` touches the node. If arc 5 runs 8 to 9 and arc 7 runs 12
        // to 9, leaving arc 5 at node 9 gives arc 7 flag 1, and the next turn continues from node
        // 12.
        if (arcs[b].node_ini == m)
            flag = 0;
        else if (arcs[b].node_fi == m)
            flag = 1;
        else
        {
            FormatIncorrecte(cami_arc);
            return CADENA_ERROR;
        }
        if (!AfegeixParellCadena(cadena, b, flag, m)) return CADENA_ERROR;
        if (b == objectiu) return CADENA_ARRIBA_OBJECTIU;
    }
}
