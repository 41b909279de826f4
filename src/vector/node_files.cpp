#include "vector/node_files.h"

#include "docrel/process_registration.h"
#include "docrel/vector_doc_metadata.h"
#include "general/byte_moves.h"
#include "general/file_replacement.h"
#include "general/growable_array.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_copy.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_reader_support.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "vector/layer_tables.h"
#include "vector/vector_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

using kxvec::PosaU16;
using kxvec::PosaU32;

namespace
{
// Node entries grow by this many at a time.
constexpr uint32_t PAS_NODES = 1000;
// Runs of ends up to this size find repeated arcs by looking back; longer ones use a set.
constexpr size_t RUN_CURT = 16;

struct NODES_EN_CONSTRUCCIO
{
    REGISTRE_NODE *nodes = nullptr;
    uint32_t n = 0;
    uint32_t capacitat = 0;
    ~NODES_EN_CONSTRUCCIO() { free(nodes); }

    // Room for n records at once; false (nothing changed) without the memory.
    bool Reserva(uint32_t n)
    {
        if (n <= capacitat) return true;
        auto *m = static_cast<REGISTRE_NODE *>(realloc(nodes, static_cast<size_t>(n) * sizeof(REGISTRE_NODE)));
        if (!m) return false;
        nodes = m;
        capacitat = n;
        return true;
    }

    REGISTRE_NODE *Nou()
    {
        if (!AmpliaVector(nodes, capacitat, static_cast<size_t>(n) + 1, PAS_NODES)) return nullptr;
        return &nodes[n++];
    }
};

bool EscriuU32(FILE *f, uint32_t v)
{
    uint8_t b[4];
    PosaU32(b, v);
    return fwrite(b, 4, 1, f) == 1;
}

// The arc numbers of the ends [inici, fi), each arc once, in the order of the ends.
void ArcsDistints(const EXTREM_ARC *extrems, uint32_t inici, uint32_t fi, std::vector<uint32_t> *arcs)
{
    arcs->clear();
    if (fi - inici <= RUN_CURT)
    {
        for (uint32_t i = inici; i < fi; i++)
        {
            bool vist = false;
            for (uint32_t a : *arcs)
                vist = vist || a == extrems[i].num_arc;
            if (!vist) arcs->push_back(extrems[i].num_arc);
        }
        return;
    }
    std::unordered_set<uint32_t> vistos;
    for (uint32_t i = inici; i < fi; i++)
        if (vistos.insert(extrems[i].num_arc).second) arcs->push_back(extrems[i].num_arc);
}

uint8_t TipusNode(uint32_t n_extrems, size_t n_arcs)
{
    if (n_extrems >= 3) return NODE_TIPIC;
    if (n_extrems == 2) return n_arcs == 2 ? NODE_LINIA : NODE_ANELL;
    return NODE_FINAL;
}

void OrdenaEstable(EXTREM_ARC *extrems, uint32_t n, int (*compara)(const void *, const void *))
{
    std::stable_sort(extrems, extrems + n,
                     [compara](const EXTREM_ARC &a, const EXTREM_ARC &b) { return compara(&a, &b) < 0; });
}

// The stable order of ComparaExtremsPerPunt (x, then y), the comparison in line. Ends given in
// the order of their arcs and ends (the i-th is end i % 2 of arc i / 2) and no NaN among the
// points, as writers that make one arc after another give them, sort in place with their arc and
// end deciding ties: the same order without the memory of a stable sort.
void OrdenaEstablePerPunt(EXTREM_ARC *extrems, uint32_t n)
{
    bool en_ordre = true;
    for (uint32_t i = 0; en_ordre && i < n; i++)
        en_ordre = extrems[i].num_arc == i / 2 && extrems[i].extrem == i % 2 && !std::isnan(extrems[i].x) &&
                   !std::isnan(extrems[i].y);
    if (en_ordre)
    {
        std::sort(extrems, extrems + n, [](const EXTREM_ARC &a, const EXTREM_ARC &b) {
            if (a.x != b.x) return a.x < b.x;
            if (a.y != b.y) return a.y < b.y;
            return a.num_arc != b.num_arc ? a.num_arc < b.num_arc : a.extrem < b.extrem;
        });
        return;
    }
    std::stable_sort(extrems, extrems + n, [](const EXTREM_ARC &a, const EXTREM_ARC &b) {
        return a.x < b.x || (!(b.x < a.x) && a.y < b.y);
    });
}

// The stable order by arc, then by end within each arc, placed in place when every arc number is
// below n_arcs and none has more than two ends (so each has exactly two). False, the ends left as
// they were, otherwise.
bool SituaPerArcIExtrem(EXTREM_ARC *extrems, uint32_t n_arcs)
{
    const size_t n_extrems = 2 * static_cast<size_t>(n_arcs);
    if (n_extrems > UINT32_MAX) return false;
    // Per arc: its ends met (bits 0-1) and which of the flags 0 and 1 they bear (bits 2-3).
    std::vector<uint8_t> vistos(n_arcs, 0);
    bool extrems_0_1 = true;
    for (size_t i = 0; i < n_extrems; i++)
    {
        uint32_t a = extrems[i].num_arc;
        if (a >= n_arcs || (vistos[a] & 3) == 2) return false;
        uint8_t e = extrems[i].extrem;
        if (e > 1 || (vistos[a] & (4 << e))) extrems_0_1 = false;
        vistos[a] = static_cast<uint8_t>((vistos[a] + 1) | (e <= 1 ? 4 << e : 0));
    }
    if (extrems_0_1)
    {
        // One end 0 and one end 1 per arc: each goes to 2 x arc + its flag, whatever the order.
        for (size_t i = 0; i < n_extrems; i++)
            for (;;)
            {
                size_t j = 2 * static_cast<size_t>(extrems[i].num_arc) + extrems[i].extrem;
                if (j == i) break;
                std::swap(extrems[i], extrems[j]);
            }
        return true;
    }
    // Where each end goes: the first of its arc's ends met at 2 x arc, the second after it.
    std::fill(vistos.begin(), vistos.end(), 0);
    std::vector<uint32_t> desti(n_extrems);
    for (size_t i = 0; i < n_extrems; i++)
    {
        uint32_t a = extrems[i].num_arc;
        desti[i] = 2 * a + vistos[a]++;
    }
    for (size_t i = 0; i < n_extrems; i++)
        while (desti[i] != i)
        {
            uint32_t j = desti[i];
            std::swap(extrems[i], extrems[j]);
            std::swap(desti[i], desti[j]);
        }
    for (size_t i = 0; i < n_extrems; i += 2)
        if (extrems[i + 1].extrem < extrems[i].extrem) std::swap(extrems[i], extrems[i + 1]);
    return true;
}

bool DinsAmbit(const ENVOLUPANT *env, const ENVOLUPANT *ambit)
{
    return env->MinX >= ambit->MinX && env->MaxX <= ambit->MaxX && env->MinY >= ambit->MinY &&
           env->MaxY <= ambit->MaxY;
}

// Steps 5 to 8: the node file under a temporary name, put in place once complete. 0 ok, 1 after
// the message.
int EscriuFitxerNodes(const char *nom_nod, EXTREM_ARC *extrems, uint32_t n_extrems, bool fusiona,
                      CAPCALERA_VECTOR *capcalera, NODES_EN_CONSTRUCCIO *nodes, ENVOLUPANT *env)
{
    // The arc lists go four bytes at a time: a large buffer (declared first, it outlives the
    // stream) makes few writes of them.
    std::vector<char> memoria(size_t{1} << 18);
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, nom_nod, "w+b");
    if (!f)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_en_s, nom_nod);
        return 1;
    }
    setvbuf(f, memoria.data(), _IOFBF, memoria.size());
    InicialitzaEnvolupantBuit(env);
    if (n_extrems > 0) *env = ENVOLUPANT{extrems[0].x, extrems[0].x, extrems[0].y, extrems[0].y};

    // The nodes counted first: their records reserved and the arc lists written straight to
    // their place behind them.
    uint32_t previstos = 0;
    for (uint32_t inici = 0; inici < n_extrems; previstos++)
    {
        uint32_t fi = inici + 1;
        if (fusiona)
            while (fi < n_extrems && extrems[fi].x == extrems[inici].x && extrems[fi].y == extrems[inici].y)
                fi++;
        inici = fi;
    }
    nodes->Reserva(previstos);
    const uint64_t base_prevista = MIDA_CAPCALERA_VECTOR + static_cast<uint64_t>(MIDA_REGISTRE_NODE) * previstos;
    const uint32_t inici_llistes = base_prevista <= INT32_MAX && kxvec::Posiciona(f, base_prevista)
                                       ? static_cast<uint32_t>(base_prevista)
                                       : 0;

    std::vector<uint32_t> arcs_run;
    uint32_t mida_llistes = 0;
    static const uint8_t ZEROS[8] = {};
    for (uint32_t inici = 0; inici < n_extrems;)
    {
        uint32_t fi = inici + 1;
        if (fusiona)
            while (fi < n_extrems && extrems[fi].x == extrems[inici].x && extrems[fi].y == extrems[inici].y)
                fi++;
        REGISTRE_NODE *node = nodes->Nou();
        if (!node) return 1;
        uint32_t numero = nodes->n - 1;
        PUNT_2D p{extrems[inici].x, extrems[inici].y};
        AmpliaEnvolupantAmbVertex(&p, env);
        for (uint32_t i = inici; i < fi; i++)
            extrems[i].num_node = numero;
        ArcsDistints(extrems, inici, fi, &arcs_run);
        for (uint32_t a : arcs_run)
            if (!EscriuU32(f, a))
            {
                MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
                return 1;
            }
        node->n_arcs = static_cast<uint16_t>(arcs_run.size());
        node->tipus_node = TipusNode(fi - inici, arcs_run.size());
        node->reservat = 0;
        node->offset_arcs = mida_llistes;
        mida_llistes += 4 * static_cast<uint32_t>(arcs_run.size());
        uint32_t farciment = (8 - mida_llistes % 8) % 8;
        if (farciment && fwrite(ZEROS, 1, farciment, f) != farciment)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            return 1;
        }
        mida_llistes += farciment;
        inici = fi;
    }

    uint32_t base = MIDA_CAPCALERA_VECTOR + MIDA_REGISTRE_NODE * nodes->n;
    if (mida_llistes > 0 && inici_llistes != base)
    {
        if (fflush(f) != 0)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            return 1;
        }
        // The move shows its own message.
        if (MouCuaFitxer(f, static_cast<int32_t>(base), static_cast<int32_t>(inici_llistes), nom_nod) != 0)
            return 1;
    }

    strcpy(capcalera->tipus, ".nod");
    capcalera->versio_major = 1;
    capcalera->versio_minor = 1;
    capcalera->envolupant = *env;
    capcalera->n_elements = nodes->n;
    if (fusiona) capcalera->indicadors |= INDICADOR_NODES_FUSIONATS;
    if (EscriuCapcaleraVector(f, capcalera) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
        return 1;
    }
    uint8_t b[MIDA_REGISTRE_NODE];
    for (uint32_t i = 0; i < nodes->n; i++)
    {
        const REGISTRE_NODE &r = nodes->nodes[i];
        PosaU16(b, r.n_arcs);
        b[2] = r.tipus_node;
        b[3] = 0;
        PosaU32(b + 4, r.offset_arcs + base);
        if (fwrite(b, MIDA_REGISTRE_NODE, 1, f) != 1)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_Disc_ple);
            return 1;
        }
    }
    if (!ConfirmaSubstitucioFitxer(&s))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_en_s, nom_nod);
        return 1;
    }
    for (uint32_t i = 0; i < nodes->n; i++)
        nodes->nodes[i].offset_arcs += base;
    return 0;
}

// Step 10: the node layer's "N.rel". 0 ok, 1 after the message (or without one when the arc
// file's metadata cannot be read).
int EscriuMetaDadesNodes(const char *nom_sense_ext, const char *nom_nod, METADADES_CAPA *md,
                         const DOC_VECTOR *doc, bool forca_ambit, const ENVOLUPANT *env, const float tol[6],
                         const char *capa_sense_ext)
{
    METADADES_CAPA *nou = nullptr;
    // Freed on every way out, memory running out on the way included (a reading that runs out
    // may have given it already).
    struct REGISTRE
    {
        METADADES_CAPA *&md;
        ~REGISTRE() { AlliberaMetaDades(md); }
    } propi{nou};
    if (md)
    {
        nou = DuplicaMetaDades(md, DUPLICA_MD_SENSE_TAULA);
        // A record not yet saved has no identifier, and its copy's new one would have no name
        // part: the node layer's identifier is made below from the name its ".rel" bears.
        if (nou && EsCadenaEnBlanc(md->FileIdentifier)) nou->FileIdentifier[0] = '\0';
    }
    else if (doc)
        nou = CreaMDVectorDesDeDoc(doc, 'N', nom_nod, "\r\n", nullptr, 0);
    else
    {
        std::string nom_arc = std::string(nom_sense_ext) + ".arc";
        uint32_t r = LlegeixMetaDades(nom_arc.c_str(), &nou, nullptr,
                                      LLEGEIX_MD_SENSE_TAULES | LLEGEIX_MD_SENSE_DATES_NIVELL2);
        if (r & MD_LLEGIDA_NO_USABLE) return 1;
    }
    if (!nou) return 1;

    nou->DescripcioGeneral.objects = 'N';
    CADENA_MULTIIDIOMA *comentari = &nou->DescripcioGeneral.AspectesTecnics.comment;
    AlliberaCadenaMultiidioma(comentari);
    comentari->text[0] = strdup(FormataMissatge(msg_general::Nodes_del_fitxer_arcs_s, capa_sense_ext).c_str());
    if (!comentari->text[0])
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    if (forca_ambit || !DinsAmbit(env, &nou->Ambit.EXTENT)) nou->Ambit.EXTENT = *env;
    // An identifier made from the name the ".rel" will bear, not from a temporary one.
    if (strcmp(capa_sense_ext, nom_sense_ext) != 0 && EsCadenaEnBlanc(nou->FileIdentifier))
    {
        std::string rel = std::string(capa_sense_ext) + "N.rel";
        const char *id = CreaIdentificadorMD(rel.c_str());
        snprintf(nou->FileIdentifier, sizeof nou->FileIdentifier, "%s", id ? id : "");
    }
    if (md || doc)
    {
        std::string capa_nod = std::string(capa_sense_ext) + ".nod";
        if (RegistraProcesAlLlinatge(&nou->Qualitat.llinatge, nullptr, nullptr, nullptr, nullptr,
                                     capa_nod.c_str()) !=
                0 ||
            DesaToleranciesTopologiques(&nou->Qualitat.llinatge, tol[0], tol[1], tol[2], tol[3], tol[4],
                                        tol[5]) != 0)
            return 1;
    }
    uint32_t r = DesaMetaDades(nom_nod, nou, nullptr, nullptr, DESA_MD_SENSE_TAULA);
    return (r & ~DESA_MD_AVIS) ? 1 : 0;
}

// The text of the three ends that start at `i` after message 7021, as many as there are.
void MostraExtremsIncoherents(const EXTREM_ARC *extrems, uint32_t i, uint32_t n_extrems)
{
    std::string punts;
    for (uint32_t k = i; k < n_extrems && k < i + 3; k++)
    {
        char b[128];
        snprintf(b, sizeof b, "%s(%f,%f)", k > i ? ", " : "", extrems[k].x, extrems[k].y);
        punts += b;
    }
    MostraErrorFormat("%s\n   [%s]", DonaTextMissatge(msg_general::Mes_d_un_origen_i_final_en_un_arc).c_str(),
                      punts.c_str());
}
} // namespace

int GeneraFitxerNodes(const char *nom, REGISTRE_ARC *arcs, uint32_t *n_nodes, EXTREM_ARC *extrems,
                      uint32_t n_arcs, CAPCALERA_VECTOR *capcalera, METADADES_CAPA *md, const DOC_VECTOR *doc,
                      uint32_t reservat, bool forca_ambit, float precisio, float pseudonode, float arc_snap,
                      float undershoot, float node_snap, float dangle, uint8_t sense_valors, bool fusiona,
                      const char *nom_capa)
{
    (void)reservat;
    CAPCALERA_VECTOR propia{};
    if (!capcalera) capcalera = &propia;
    uint32_t n_extrems = 2 * n_arcs;
    // A stable sort: the arcs of a node are listed in the order the caller gave their ends.
    if (fusiona) OrdenaEstablePerPunt(extrems, n_extrems);

    char nom_sense_ext[MIDA_CAMI];
    CopiaCamiSenseExtensio(nom_sense_ext, sizeof nom_sense_ext - 4, nom);
    std::string nom_nod = std::string(nom_sense_ext) + ".nod";

    NODES_EN_CONSTRUCCIO nodes;
    ENVOLUPANT env;
    if (EscriuFitxerNodes(nom_nod.c_str(), extrems, n_extrems, fusiona, capcalera, &nodes, &env)) return 1;
    *n_nodes = nodes.n;
    if (EscriuTaulaNodes(nom_sense_ext, nodes.nodes, nodes.n, sense_valors)) return 1;

    const float tol[6] = {precisio, pseudonode, arc_snap, undershoot, node_snap, dangle};
    char capa_sense_ext[MIDA_CAMI];
    CopiaCamiSenseExtensio(capa_sense_ext, sizeof capa_sense_ext - 4, nom_capa ? nom_capa : nom);
    if (EscriuMetaDadesNodes(nom_sense_ext, nom_nod.c_str(), md, doc, forca_ambit, &env, tol, capa_sense_ext))
        return 1;

    const bool situats = SituaPerArcIExtrem(extrems, n_arcs);
    if (!situats) OrdenaEstable(extrems, n_extrems, ComparaExtremsPerArc);
    for (uint32_t i = 0; !situats && i < n_extrems;)
    {
        uint32_t fi = i + 1;
        while (fi < n_extrems && extrems[fi].num_arc == extrems[i].num_arc)
            fi++;
        // An arc number beyond the arc records is no arc of the layer either.
        if (fi - i != 2 || extrems[i].num_arc >= n_arcs)
        {
            MostraExtremsIncoherents(extrems, i, n_extrems);
            return 1;
        }
        OrdenaEstable(extrems + i, 2, ComparaExtremsPerExtrem);
        i = fi;
    }
    for (uint32_t i = 0; i < n_extrems; i += 2)
    {
        arcs[extrems[i].num_arc].node_ini = extrems[i].num_node;
        arcs[extrems[i].num_arc].node_fi = extrems[i + 1].num_node;
    }
    return 0;
}
