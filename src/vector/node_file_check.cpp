/*
 * Checks a layer's node file against the nodes that the arc records imply, and repairs it. The arc
 * ends are sorted into expected nodes, which are compared with the stored node count, arc counts,
 * types and arc lists. A missing file, a structural difference or node numbers that are not
 * consecutive from 0 lead to a full rebuild, which may also renumber the arcs and create absent
 * metadata and table files. When only the types differ, their bytes are corrected in place. The
 * node file is written before the arcs are renumbered, and whole files are replaced through a
 * substitute that takes the name only when complete.
 */
#include "vector/node_file_check.h"

#include "docrel/process_registration.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "messages/general.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "vector/layer_tables.h"
#include "vector/topology_records.h"
#include "vector/vector_bytes.h"
#include "vector/vector_header.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using kxvec::PosaU16;
using kxvec::PosaU32;
using kxvec::Posiciona;

namespace
{
// One end of an arc as its record states it.
struct EXTREM_NODE
{
    // Position of the arc record in the file, from 0; this is the number stored in the node's arc
    // list.
    uint32_t arc;
    uint32_t node;
    uint8_t extrem; // 0 initial, 1 final
};

// Compares instead of subtracting, because an unsigned difference such as 0 - 1 wraps to a large
// value and gives the wrong sign.
int Compara(uint32_t a, uint32_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

int ComparaExtremsNodePerNode(const EXTREM_NODE &a, const EXTREM_NODE &b)
{
    return Compara(a.node, b.node);
}
int ComparaExtremsNodePerArc(const EXTREM_NODE &a, const EXTREM_NODE &b)
{
    return Compara(a.arc, b.arc);
}
// Orders the two ends of a closed arc, which agree in both node and arc, so that the sorted order
// is fully determined.
int ComparaExtremsNodePerArcIExtrem(const EXTREM_NODE &a, const EXTREM_NODE &b)
{
    int c = ComparaExtremsNodePerArc(a, b);
    return c ? c : Compara(a.extrem, b.extrem);
}

// Closes the file when the scope ends, which covers the early returns. Code that closes the file
// itself must set f to null, or it would be closed twice.
struct TANCA_FITXER
{
    FILE *f = nullptr;
    ~TANCA_FITXER()
    {
        if (f) fclose(f);
    }
};

// The nodes the arc records call for: one per distinct node number, in ascending order.
struct NODE_ESPERAT
{
    uint32_t numero;            // as the arcs give it
    std::vector<uint32_t> arcs; // distinct, ascending
    // Counts ends, not arcs: a closed arc adds 2 here but appears once in the arc list, and
    // TipusNode relies on that difference.
    uint32_t n_extrems;
    REGISTRE_NODE registre;
};

// Two ends are told apart by their arcs: two arcs meeting give NODE_LINIA, while one arc closing
// on itself gives NODE_ANELL. From three ends on the arc count no longer matters, and a single end
// gives NODE_FINAL.
uint8_t TipusNode(uint32_t n_extrems, size_t n_arcs)
{
    if (n_extrems >= 3) return NODE_TIPIC;
    if (n_extrems == 2) return n_arcs == 2 ? NODE_LINIA : NODE_ANELL;
    return NODE_FINAL;
}

// Bytes of an arc list at 4 per arc, rounded up to a multiple of 8: one or two arcs take 8 bytes,
// three take 16.
uint32_t MidaLlista(size_t n_arcs)
{
    return static_cast<uint32_t>((4 * n_arcs + 7) & ~size_t{7});
}

// Turns every arc into two ends, sorts them and groups them by node number. The result depends on
// the arc records alone, so it serves both as the reference for the check and as the content of a
// rebuilt file.
std::vector<NODE_ESPERAT> NodesEsperats(const REGISTRE_ARC *arcs, uint32_t n_arcs)
{
    std::vector<EXTREM_NODE> extrems;
    extrems.reserve(2 * static_cast<size_t>(n_arcs));
    for (uint32_t i = 0; i < n_arcs; i++)
    {
        extrems.push_back({i, arcs[i].node_ini, 0});
        extrems.push_back({i, arcs[i].node_fi, 1});
    }
    // Sorting by node, then arc, then end puts equal nodes side by side and, within a node, equal
    // arcs side by side, so the loop below needs to look only at the last element added.
    std::sort(extrems.begin(), extrems.end(),
              [](const EXTREM_NODE &a, const EXTREM_NODE &b)
              {
                  int c = ComparaExtremsNodePerNode(a, b);
                  return c ? c < 0 : ComparaExtremsNodePerArcIExtrem(a, b) < 0;
              });
    std::vector<NODE_ESPERAT> nodes;
    for (const EXTREM_NODE &e : extrems)
    {
        if (nodes.empty() || nodes.back().numero != e.node) nodes.push_back({e.node, {}, 0, {}});
        NODE_ESPERAT &n = nodes.back();
        // The second end of a closed arc finds its arc already at the back and is not listed
        // again, though it still counts as an end.
        if (n.arcs.empty() || n.arcs.back() != e.arc) n.arcs.push_back(e.arc);
        n.n_extrems++;
    }
    // The lists come after the header and all the fixed records, each starting where the padded
    // list before it ends. EscriuFitxerNodes must write them in this same order and size for the
    // offsets to hold.
    uint32_t offset = MIDA_CAPCALERA_VECTOR + MIDA_REGISTRE_NODE * static_cast<uint32_t>(nodes.size());
    for (NODE_ESPERAT &n : nodes)
    {
        n.registre.n_arcs = static_cast<uint16_t>(n.arcs.size());
        n.registre.tipus_node = TipusNode(n.n_extrems, n.arcs.size());
        n.registre.reservat = 0;
        n.registre.offset_arcs = offset;
        offset += MidaLlista(n.arcs.size());
    }
    return nodes;
}

// The envelope of the first and last vertices of every arc. False on a failed read.
bool EnvolupantExtrems(FILE *f, const REGISTRE_ARC *arcs, uint32_t n, ENVOLUPANT *env)
{
    LECTOR_VECTOR_LOCAL l(f);
    InicialitzaEnvolupantBuit(env);
    for (uint32_t i = 0; i < n; i++)
    {
        // An arc without vertices has no ends to read, and n_vertexs - 1 would wrap around.
        if (arcs[i].n_vertexs == 0) continue;
        // With a single vertex both positions are the same, and reading it twice does not change
        // the envelope.
        uint64_t posicions[2] = {arcs[i].offset_vertexs,
                                 arcs[i].offset_vertexs + uint64_t{MIDA_VERTEX} * (arcs[i].n_vertexs - 1)};
        for (uint64_t p : posicions)
        {
            PUNT_2D punt;
            if (!LlegeixVertexsArcLector(&l.l, p, 1, &punt)) return false;
            AmpliaEnvolupantAmbVertex(&punt, env);
        }
    }
    return true;
}

// The node file written anew from the expected nodes, put in place only once complete.
bool EscriuFitxerNodes(const std::string &nom_nod, const std::vector<NODE_ESPERAT> &nodes,
                       const ENVOLUPANT *env, uint8_t indicadors)
{
    // Each early return leaves the substitution unconfirmed; the new file takes the name only
    // through the confirmation at the end.
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, nom_nod.c_str(), "wb");
    if (!f) return false;
    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    strcpy(cap.tipus, ".nod");
    cap.indicadors = indicadors;
    cap.envolupant = *env;
    cap.n_elements = static_cast<uint32_t>(nodes.size());
    if (EscriuCapcaleraVector(f, &cap) != 0) return false;
    for (const NODE_ESPERAT &n : nodes)
    {
        // The record is laid out byte by byte, apart from the padding of any struct: arc count at
        // 0, type at 2, a zero at 3 and the list offset at 4.
        uint8_t b[MIDA_REGISTRE_NODE];
        PosaU16(b, n.registre.n_arcs);
        b[2] = n.registre.tipus_node;
        b[3] = 0;
        PosaU32(b + 4, n.registre.offset_arcs);
        if (fwrite(b, sizeof b, 1, f) != 1) return false;
    }
    std::vector<uint8_t> llista;
    for (const NODE_ESPERAT &n : nodes)
    {
        // Filling with zeros also sets the padding: three arcs give 12 bytes of numbers followed
        // by 4 zero bytes.
        llista.assign(MidaLlista(n.arcs.size()), 0);
        for (size_t k = 0; k < n.arcs.size(); k++)
            PosaU32(llista.data() + 4 * k, n.arcs[k]);
        if (!llista.empty() && fwrite(llista.data(), llista.size(), 1, f) != 1) return false;
    }
    return ConfirmaSubstitucioFitxer(&s);
}

// The arc file with the node numbers of its records replaced, through a complete copy.
bool EscriuNodesArcs(const std::string &nom_arc, TANCA_FITXER *font, const REGISTRE_ARC *arcs, uint32_t n)
{
    FILE *original = font->f;
    // The header and the fixed arc records are held in memory together; what follows them is
    // copied without interpretation.
    uint64_t mida_registres = MIDA_CAPCALERA_VECTOR + uint64_t{MIDA_REGISTRE_ARC} * n;
    std::vector<uint8_t> cap(mida_registres);
    // Earlier reads moved the file position, so the copy has to go back to the start.
    if (!Posiciona(original, 0) || fread(cap.data(), cap.size(), 1, original) != 1) return false;
    for (uint32_t i = 0; i < n; i++)
    {
        // The initial and final node numbers lie at bytes 40 and 44 of an arc record; its other
        // bytes keep their original values.
        PosaU32(cap.data() + MIDA_CAPCALERA_VECTOR + MIDA_REGISTRE_ARC * i + 40, arcs[i].node_ini);
        PosaU32(cap.data() + MIDA_CAPCALERA_VECTOR + MIDA_REGISTRE_ARC * i + 44, arcs[i].node_fi);
    }
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, nom_arc.c_str(), "wb");
    if (!f) return false;
    if (fwrite(cap.data(), cap.size(), 1, f) != 1) return false;
    // Copying goes on from the end of the records, where the read above left the original, in
    // pieces of 64 KiB.
    uint8_t b[1 << 16];
    for (size_t llegits; (llegits = fread(b, 1, sizeof b, original)) > 0;)
        if (fwrite(b, 1, llegits, f) != llegits) return false;
    // A read of 0 bytes means either the end or an error; only ferror tells them apart, and an
    // error must not let a shortened copy replace the file.
    if (ferror(original)) return false;
    // The file read is closed before the new one takes its name.
    fclose(original);
    // Ownership ends here, so the caller's TANCA_FITXER does not close the file again.
    font->f = nullptr;
    return ConfirmaSubstitucioFitxer(&s);
}

// "N.rel" of a layer that has none: a new record with the nodes' extent and this run as the
// process that made them. 0 ok, 1 after the message.
int CreaMetaDadesNodes(const std::string &nom_nod, const ENVOLUPANT *env)
{
    METADADES_CAPA *md = CreaMetaDades();
    if (!md) return 1;
    md->DescripcioGeneral.objects = 'N';
    md->Ambit.EXTENT = *env;
    int r =
        RegistraProcesAlLlinatge(&md->Qualitat.llinatge, nullptr, nullptr, nullptr, nullptr, nom_nod.c_str());
    // Saves only if the process was registered. The warning bit is masked out, so a save that
    // merely warns counts as done.
    if (r == 0) r = (DesaMetaDades(nom_nod.c_str(), md, nullptr, nullptr, 0) & ~DESA_MD_AVIS) ? 1 : 0;
    AlliberaMetaDades(md);
    return r;
}

// The file opened for reading with its header read; false after the message.
bool ObreAmbCapcalera(const std::string &nom, const char *tipus, TANCA_FITXER &fitxer, CAPCALERA_VECTOR *cap)
{
    // The handle is stored in the caller's object at once, so it is closed there even when the
    // header is then rejected.
    fitxer.f = ObreFitxer(nom.c_str(), "rb");
    if (!fitxer.f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom.c_str());
        return false;
    }
    return LlegeixCapcaleraVectorV11(fitxer.f, tipus, cap) == 0;
}

void Anuncia(const std::string &motiu)
{
    MostraInformacioFormat("%s\n%s", motiu.c_str(),
                           DonaTextMissatge(msg_general::Programa_intentara_corregir_problema).c_str());
}

} // namespace

// Returns 0 when the node file agrees, was repaired or there are no arcs, and 1 when a read or
// write fails. `anuncia` governs only the closing notice of a rebuild; the messages about what was
// found appear regardless.
int ComprovaFitxerNodes(const char *nom, bool anuncia)
{
    const std::string nom_arc = std::string(nom) + ".arc";
    const std::string nom_nod = std::string(nom) + ".nod";

    TANCA_FITXER arc;
    CAPCALERA_VECTOR cap;
    if (!ObreAmbCapcalera(nom_arc, ".arc", arc, &cap)) return 1;
    uint32_t n_arcs = cap.n_elements;
    // Without arcs there is nothing to compare with, so the node file is not even opened.
    if (n_arcs == 0) return 0;
    // The records come as a block released with free, hence the explicit deleter.
    std::unique_ptr<REGISTRE_ARC, decltype(&free)> arcs(
        LlegeixRegistresArcs(arc.f, n_arcs, nom_arc.c_str(), true), &free);
    if (!arcs) return 1;

    std::vector<NODE_ESPERAT> nodes = NodesEsperats(arcs.get(), n_arcs);
    // The nodes are distinct and ascending, so they run without gaps from 0 exactly when each
    // number equals its index: 0, 1, 3 fails at index 2.
    bool numeracio_ok = true;
    for (size_t i = 0; i < nodes.size(); i++)
        numeracio_ok = numeracio_ok && nodes[i].numero == i;
    if (!numeracio_ok) MostraErrorMissatge(msg_general::Index_nodes_arcs_consecutius_des_de_0);

    uint32_t n_nodes = static_cast<uint32_t>(nodes.size());
    // Two separate counts because the cures differ: the first forces a rebuild, the second alone
    // only needs the type bytes rewritten.
    uint32_t incoherencies = 0, incoherencies_tipus = 0;
    bool falta = ComprovaAccesFitxer(nom_nod.c_str(), 0) != 0;
    // A node file whose header can be read keeps its flag byte when it is rebuilt; the rebuild
    // otherwise joins every end that bears one node number, as merged nodes.
    uint8_t indicadors = INDICADOR_NODES_FUSIONATS;
    if (!falta)
    {
        TANCA_FITXER nod;
        CAPCALERA_VECTOR cap_nod;
        // A node file that exists but whose header is refused ends the check with 1 and is not
        // rebuilt.
        if (!ObreAmbCapcalera(nom_nod, ".nod", nod, &cap_nod)) return 1;
        indicadors = cap_nod.indicadors;
        // With different counts the records cannot be paired by index, so the finer comparisons
        // are skipped and the rebuild follows.
        if (cap_nod.n_elements != n_nodes)
        {
            MostraErrorMissatge(msg_general::Nombre_nodes_arcs_lu_diferent_capcalera_nodes_lu, n_nodes,
                                cap_nod.n_elements);
            incoherencies++;
        }
        else
        {
            std::unique_ptr<REGISTRE_NODE, decltype(&free)> fitxer(
                LlegeixRegistresNodes(nod.f, n_nodes, nom_nod.c_str(), true), &free);
            // Unreadable records count as one incoherence, enough to bring on the rebuild.
            if (!fitxer)
                incoherencies++;
            else
            {
                bool vist_arcs = false, vist_tipus = false;
                for (uint32_t i = 0; i < n_nodes; i++)
                {
                    if (fitxer.get()[i].n_arcs != nodes[i].registre.n_arcs)
                    {
                        // The message is shown for the first such node only, while the counter
                        // takes in each of them for the later summary.
                        if (!vist_arcs)
                            MostraErrorMissatge(msg_general::Nombre_arcs_node_incoherent_amb_arcs);
                        vist_arcs = true;
                        incoherencies++;
                    }
                    // Types are compared only in files of minor version 1; in others a different
                    // type is not counted.
                    if (cap_nod.versio_minor == 1 &&
                        fitxer.get()[i].tipus_node != nodes[i].registre.tipus_node)
                    {
                        if (!vist_tipus) MostraErrorMissatge(msg_general::Tipus_node_incoherent_amb_arcs);
                        vist_tipus = true;
                        incoherencies_tipus++;
                    }
                }
                bool vist_absent = false;
                std::vector<uint32_t> llista;
                LECTOR_VECTOR_LOCAL lector(nod.f);
                // Lists are read only while no incoherence is known, so the walk ends after the
                // first node with absent arcs.
                for (uint32_t i = 0; incoherencies == 0 && i < n_nodes; i++)
                {
                    // Sized from the stored count before reading, since the reader fills as many
                    // entries as the record states.
                    llista.resize(fitxer.get()[i].n_arcs);
                    bool llegida = LlegeixLlistaArcsNodeLector(&lector.l, &fitxer.get()[i], llista.data());
                    for (uint32_t a : nodes[i].arcs)
                    {
                        bool trobat = false;
                        // A list that could not be read leaves each expected arc absent. The
                        // counts already agree and the expected arcs are distinct, so finding them
                        // all means the list holds nothing else; their order is not checked.
                        for (size_t k = 0; llegida && !trobat && k < llista.size(); k++)
                            trobat = llista[k] == a;
                        if (trobat) continue;
                        if (!vist_absent) MostraErrorMissatge(msg_general::Arc_absent_llista_arcs_node);
                        vist_absent = true;
                        incoherencies++;
                    }
                }
            }
        }
    }

    if (incoherencies > 0 || falta || !numeracio_ok)
    {
        if (falta)
            Anuncia(FormataMissatge(msg_general::No_puc_obrir_s, nom_nod.c_str()));
        else if (incoherencies > 0)
            Anuncia(FormataMissatge(msg_general::Detectades_lu_incoherencies_fitxer_nodes, incoherencies));
        else
            MostraInformacioMissatge(msg_general::Programa_intentara_corregir_problema);
        ENVOLUPANT env;
        // Reads through the arc file still open from the start; the envelope goes into the node
        // header and, if needed, into the new metadata.
        if (!EnvolupantExtrems(arc.f, arcs.get(), n_arcs, &env))
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom_arc.c_str());
            return 1;
        }
        if (!EscriuFitxerNodes(nom_nod, nodes, &env, indicadors))
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom);
            return 1;
        }
        if (!numeracio_ok)
        {
            // The arcs take the numbers of the new node file: their old numbers in ascending order.
            std::vector<uint32_t> vells(n_nodes);
            // The expected nodes are already ascending, so the position of an old number here is
            // its new number.
            for (uint32_t i = 0; i < n_nodes; i++)
                vells[i] = nodes[i].numero;
            // Old numbers 2, 5 and 9 become 0, 1 and 2: the search for 5 stops at index 1. Every
            // number searched came from these same arcs, so it is found.
            auto nou = [&](uint32_t vell) {
                return static_cast<uint32_t>(std::lower_bound(vells.begin(), vells.end(), vell) -
                                             vells.begin());
            };
            REGISTRE_ARC *a = arcs.get();
            for (uint32_t i = 0; i < n_arcs; i++)
            {
                a[i].node_ini = nou(a[i].node_ini);
                a[i].node_fi = nou(a[i].node_fi);
            }
            // The node file just written needs no change, because its lists hold arc numbers and
            // those stay the same.
            if (!EscriuNodesArcs(nom_arc, &arc, a, n_arcs))
            {
                MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom_arc.c_str());
                return 1;
            }
        }
        if (anuncia)
            MostraInformacioMissatge(msg_general::Fitxer_nodes_s_s_reparat, nom, ".nod", nom, "N.dbf", nom,
                                     ".dvn", nom, "N.rel");
        const std::string rel = std::string(nom) + "N.rel";
        // Metadata and table are created only when absent; existing ones are kept as they are.
        if (ComprovaAccesFitxer(rel.c_str(), 0) != 0 && CreaMetaDadesNodes(nom_nod, &env) != 0) return 1;
        const std::string dbf = std::string(nom) + "N.dbf";
        if (ComprovaAccesFitxer(dbf.c_str(), 0) != 0)
        {
            // The table writer takes a plain array of records, so they are copied out of the
            // expected nodes, whose indexes match the file's order.
            std::vector<REGISTRE_NODE> registres(n_nodes);
            for (uint32_t i = 0; i < n_nodes; i++)
                registres[i] = nodes[i].registre;
            if (EscriuTaulaNodes(nom, registres.data(), n_nodes, 0) != 0) return 1;
        }
        return 0;
    }
    if (incoherencies_tipus > 0)
    {
        Anuncia(FormataMissatge(msg_general::Detectades_lu_incoherencies_tipus_node, incoherencies_tipus));
        TANCA_FITXER nod;
        // Opened for update without truncating, since only single bytes change and the rest must
        // remain.
        nod.f = ObreFitxer(nom_nod.c_str(), "r+b");
        bool ok = nod.f != nullptr;
        for (uint32_t i = 0; ok && i < n_nodes; i++)
        {
            uint8_t tipus = nodes[i].registre.tipus_node;
            // The type is byte 2 of each node record, the place where EscriuFitxerNodes puts it.
            // All types are rewritten, the right ones with the same value.
            ok = Posiciona(nod.f, MIDA_CAPCALERA_VECTOR + uint64_t{MIDA_REGISTRE_NODE} * i + 2) &&
                 fwrite(&tipus, 1, 1, nod.f) == 1;
        }
        // Buffered bytes may reach the disk only on closing, so a full disk can show up here first
        // and must count as a failed write.
        if (ok && fclose(nod.f) != 0) ok = false;
        nod.f = nullptr;
        if (!ok)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom);
            return 1;
        }
    }
    return 0;
}
