/*
 * Joins two arc layers into a third one: geometry, node lists, tables and metadata. The elements
 * of the second layer go after those of the first, so its arc numbers move on by the first layer's
 * arc count and its node numbers by the node count; the arc records, the node lists and the tables
 * must all use these same shifts. Both layers are loaded and compared before anything is written.
 * Then come the ".arc" and ".nod" files, the two tables and, last, the metadata, which name a
 * table only if it exists by then. Layers that cannot be joined give a result different from that
 * of an error.
 */
#include "topogen/extract_arc_sources.h"

#include "topogen/extract_nodes.h"
#include "topogen/extract_table_layout.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_rel_description.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "vector/height_section.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The header of the joined file: the first layer's flags, both layers' envelope.
CAPCALERA_VECTOR CapcaleraUnida(const char *tipus, const CAPCALERA_VECTOR &a, const CAPCALERA_VECTOR &b,
                                uint32_t n)
{
    CAPCALERA_VECTOR cap;
    InicialitzaCapcaleraVector(&cap);
    strcpy(cap.tipus, tipus);
    // The first layer's flags can stand for both as far as heights go, because UneixCapesArcs
    // refuses a pair in which only one layer has them.
    cap.indicadors = a.indicadors;
    cap.n_elements = n;
    cap.envolupant = a.envolupant;
    AmpliaEnvolupantCapaAmbArc(&cap.envolupant, &b.envolupant);
    return cap;
}

// The geometry of one of the two arc layers, read whole but for its vertices.
struct CAPA_ARCS
{
    std::string base;
    FILE *arc = nullptr, *nod = nullptr;
    CAPCALERA_VECTOR cap_arc{}, cap_nod{};
    REGISTRE_ARC *arcs = nullptr;
    REGISTRE_NODE *nodes = nullptr;
    REGISTRE_3D *z = nullptr;

    // Also runs for a layer whose reading stopped halfway, with the later pointers still null:
    // free accepts null, but fclose does not, hence the tests.
    ~CAPA_ARCS()
    {
        if (arc) fclose(arc);
        if (nod) fclose(nod);
        free(arcs);
        free(nodes);
        free(z);
    }
    // Depends on the header read by Llegeix; before that the flags are zero and the answer is
    // false.
    bool Alcades() const { return (cap_arc.indicadors & INDICADOR_SECCIO_3D) != 0; }
};

// Leaves both files open on purpose: EscriuArcs later takes the vertices and heights from the
// ".arc", and EscriuNodes the arc lists from the ".nod". CAPA_ARCS closes them.
bool Llegeix(CAPA_ARCS *c)
{
    const std::string nom_arc = c->base + ".arc", nom_nod = c->base + ".nod";
    if (!(c->arc = ObreFitxer(nom_arc.c_str(), "rb")) || !(c->nod = ObreFitxer(nom_nod.c_str(), "rb")))
    {
        // If the ".arc" did open, the one that failed is the ".nod".
        MostraErrorMissatge(msg_general::No_puc_obrir_s, (c->arc ? nom_nod : nom_arc).c_str());
        return false;
    }
    if (LlegeixCapcaleraVectorV11(c->arc, ".arc", &c->cap_arc, nom_arc.c_str()) != 0 ||
        LlegeixCapcaleraVectorV11(c->nod, ".nod", &c->cap_nod, nom_nod.c_str()) != 0)
        return false;
    c->arcs = LlegeixRegistresArcs(c->arc, c->cap_arc.n_elements, nom_arc.c_str(), true);
    // The nodes stay null when the arcs could not be read, so the single test below covers both
    // readings.
    c->nodes =
        c->arcs ? LlegeixRegistresNodes(c->nod, c->cap_nod.n_elements, nom_nod.c_str(), true) : nullptr;
    if (!c->nodes) return false;
    // A layer without heights succeeds here with z left null; z may be used only when Alcades() is
    // true.
    return !c->Alcades() ||
           (c->z = LlegeixRegistres3DArcs(c->arc, c->arcs, c->cap_arc.n_elements, nullptr, nullptr));
}

// The ".arc" of the join: records, vertices and, when both layers have them, heights.
bool EscriuArcs(const CAPA_ARCS *capes, const std::string &nom)
{
    // Works in two passes over both layers: first all the arc records, with vertex offsets
    // computed in advance, then the vertices themselves. The two passes must visit the arcs in the
    // same order, or the offsets would point to the vertices of other arcs.
    const uint32_t na = capes[0].cap_arc.n_elements, n = na + capes[1].cap_arc.n_elements;
    FILE *f = ObreFitxer(nom.c_str(), "w+b");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom.c_str());
        return false;
    }
    // Holds the temporary file where the heights wait until the vertices are written, and one
    // buffer of values used for arc after arc. The destructor closes and deletes the file on every
    // return, successful or not.
    struct ALCADES
    {
        FILE *f = nullptr;
        char *nom = nullptr;
        double *z = nullptr;
        uint32_t capacitat = 0;
        ~ALCADES()
        {
            if (f) TancaIEsborraFitxerTemporal(f, nom);
            free(z);
        }
    } alcades;
    const bool amb_z = capes[0].Alcades();
    std::vector<REGISTRE_3D> registres_z;
    bool ok = !amb_z || ObreNouFitxerTopologic3D(&alcades.f, &alcades.nom, nullptr, nullptr, nullptr);
    CAPCALERA_VECTOR cap = CapcaleraUnida("ARC", capes[0].cap_arc, capes[1].cap_arc, n);
    ok = ok && EscriuCapcaleraVector(f, &cap) == 0;
    // The records first, their vertices then in the same order.
    uint64_t offset = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_ARC) * n;
    // The first vertex goes right after the header and the n records. An arc of 4 vertices moves
    // the offset of the next one on by 4 x MIDA_VERTEX.
    for (int c = 0; ok && c < 2; c++)
        for (uint32_t i = 0; ok && i < capes[c].cap_arc.n_elements; i++)
        {
            REGISTRE_ARC r = capes[c].arcs[i];
            if (c == 1)
            {
                // If the first layer has 10 nodes, node 0 of the second becomes node 10.
                r.node_ini += capes[0].cap_nod.n_elements;
                r.node_fi += capes[0].cap_nod.n_elements;
            }
            // The record keeps its offset in 32 bits, so an arc that would start beyond that range
            // stops the writing.
            ok = offset <= 0xFFFFFFFFu;
            r.offset_vertexs = uint32_t(offset);
            offset += uint64_t(MIDA_VERTEX) * r.n_vertexs;
            ok = ok && EscriuBlocFitxer(f, &r, MIDA_REGISTRE_ARC);
        }
    std::vector<unsigned char> vertexs;
    for (int c = 0; ok && c < 2; c++)
        for (uint32_t i = 0; ok && i < capes[c].cap_arc.n_elements; i++)
        {
            // This is the record as loaded, whose offset still refers to the source file; the
            // moved one was changed only in the copy of the first pass.
            const REGISTRE_ARC &r = capes[c].arcs[i];
            vertexs.resize(size_t(r.n_vertexs) * MIDA_VERTEX);
            if (!LlegeixBlocFitxer(capes[c].arc, r.offset_vertexs, vertexs.data(), vertexs.size()))
            {
                // Returns at once because the failure is in the source: falling through to the
                // common exit would add a write error message for the new file.
                MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
                fclose(f);
                return false;
            }
            if (fseeko(f, 0, SEEK_END) != 0 || !EscriuBlocFitxer(f, vertexs.data(), vertexs.size()))
                ok = false;
            else if (amb_z)
            {
                REGISTRE_3D z;
                InicialitzaRegistre3D(&z, OFFSET_Z_SENSE_VALORS, 0);
                const REGISTRE_3D &font = capes[c].z[i];
                if (LlegeixValorsZElement(&alcades.z, &alcades.capacitat, &font, r.n_vertexs, capes[c].arc) !=
                        0 ||
                    EscriuValorsZElement(&z, alcades.z, font.codi_nz, r.n_vertexs, alcades.f) != 0)
                {
                    fclose(f);
                    return false;
                }
                // Collected in the order of the joined arcs, one for each, because EscriuSeccio3D
                // receives them as an array of n.
                registres_z.push_back(z);
            }
        }
    if (!ok)
    {
        fclose(f);
        MostraErrorEscriptura(nom.c_str());
        return false;
    }
    // The section of heights goes at the end of the file, so it can be written only once the
    // vertices of both layers are in place.
    if (amb_z && (fseeko(f, 0, SEEK_END) != 0 ||
                  EscriuSeccio3D(f, alcades.f, nom.c_str(), alcades.nom, registres_z.data(), -1, n) != 0))
    {
        fclose(f);
        return false;
    }
    // Buffered data may fail to reach the disk only at the close, so its result counts as part of
    // the writing.
    if (fclose(f) != 0)
    {
        MostraErrorEscriptura(nom.c_str());
        return false;
    }
    return true;
}

// The ".nod" of the join: every node with its list of arcs, those of the second layer moved on.
bool EscriuNodes(const CAPA_ARCS *capes, const std::string &nom)
{
    // Gathers all the records and lists in memory before creating the file. The offsets are then
    // known when the records are written, and a failed read of a source leaves no new ".nod"
    // behind.
    const uint32_t n = capes[0].cap_nod.n_elements + capes[1].cap_nod.n_elements;
    std::vector<REGISTRE_NODE> nodes;
    std::vector<uint32_t> llistes;
    uint64_t offset = MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_REGISTRE_NODE) * n;
    for (int c = 0; c < 2; c++)
        for (uint32_t i = 0; i < capes[c].cap_nod.n_elements; i++)
        {
            REGISTRE_NODE r = capes[c].nodes[i];
            std::vector<uint32_t> llista(r.n_arcs);
            if (!LlegeixBlocFitxer(capes[c].nod, r.offset_arcs, llista.data(), 4 * llista.size()))
            {
                MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
                return false;
            }
            for (uint32_t &a : llista)
                if (c == 1) a += capes[0].cap_arc.n_elements;
            // Each list padded with zeros to a multiple of 8 bytes.
            llista.resize((llista.size() + 1) / 2 * 2, 0);
            if (offset > 0xFFFFFFFFu)
            {
                MostraErrorEscriptura(nom.c_str());
                return false;
            }
            // The record keeps its true number of arcs; only the offset counts the padding. A list
            // of 3 arcs is stored as 4 numbers, so the next list starts 16 bytes further on.
            r.offset_arcs = uint32_t(offset);
            offset += 4 * uint64_t(llista.size());
            nodes.push_back(r);
            llistes.insert(llistes.end(), llista.begin(), llista.end());
        }
    FILE *f = ObreFitxer(nom.c_str(), "w+b");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom.c_str());
        return false;
    }
    CAPCALERA_VECTOR cap = CapcaleraUnida("NOD", capes[0].cap_nod, capes[1].cap_nod, n);
    // Header, records and lists must go out in this order, without gaps, since the offsets were
    // computed for that layout.
    bool ok = EscriuCapcaleraVector(f, &cap) == 0 &&
              EscriuBlocFitxer(f, nodes.data(), MIDA_REGISTRE_NODE * nodes.size()) &&
              EscriuBlocFitxer(f, llistes.data(), 4 * llistes.size());
    // The close comes first in the condition so that the file is closed even when the writing has
    // failed.
    if (fclose(f) != 0 || !ok)
    {
        MostraErrorEscriptura(nom.c_str());
        return false;
    }
    return true;
}

// A number the field holds, or false when it holds none.
bool Numero(const unsigned char *registre, const DISPOSICIO_TAULA::CAMP &c, uint64_t *v)
{
    // Copied to a string because the field has no terminator of its own and the number would run
    // on into the next field.
    std::string text(reinterpret_cast<const char *>(registre) + c.offset, c.amplada);
    size_t inici = text.find_first_not_of(' ');
    // A blank field is not taken as 0; its callers then leave it blank instead of giving it a
    // moved number.
    if (inici == std::string::npos) return false;
    char *fi = nullptr;
    unsigned long long n = strtoull(text.c_str() + inici, &fi, 10);
    if (fi == text.c_str() + inici) return false;
    *v = n;
    return true;
}

// Owns the open tables, so that the many early returns of UneixTaules release them.
struct TAULES
{
    BASE_DADES_XP *a = nullptr, *b = nullptr;
    ~TAULES()
    {
        AlliberaBDXP(a);
        AlliberaBDXP(b);
    }
};

// The table `tm`: the records of `ta`, then those of `tb` with the numbers of the fields of the
// geotopological roles in `renumerats` (as `ta`'s description gives them) moved on by their
// `desplacaments`. Without `tb` only `ta`'s; without `ta` none.
int UneixTaules(const std::string &ta, const std::string &tb, const std::string &tm,
                const std::vector<std::pair<uint8_t, uint32_t>> &renumerats)
{
    if (ComprovaAccesFitxer(ta.c_str(), 0) != 0) return CAPES_ARCS_UNIDES;
    // The result starts as a copy of the first table, so its structure and records are already
    // there and only those of the second have to be added.
    if (CopiaFitxer(ta.c_str(), tm.c_str(), 1) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, tm.c_str());
        return CAPES_ARCS_ERROR;
    }
    if (ComprovaAccesFitxer(tb.c_str(), 0) != 0) return CAPES_ARCS_UNIDES;
    TAULES t;
    // Only the first table needs its description, from which the fields of each role are found.
    // The second is addressed by the same field indexes.
    if (!(t.a = ObreDBFAmbREL(ta.c_str())) || !(t.b = ObreDBF(tb.c_str(), OBRE_DBF_SENSE_REL)))
        return CAPES_ARCS_ERROR;
    // The rest relies on this: one index c designates the same field in the layouts da, db and dm.
    if (!SonMateixosCampsTaules(t.a, t.b)) return CAPES_ARCS_DIFERENTS;
    const DISPOSICIO_TAULA da = DisposicioTaula(t.a), db = DisposicioTaula(t.b);
    std::vector<bool> nous(da.camps.size(), false);
    std::vector<uint32_t> desplacament(da.camps.size(), 0);
    for (const auto &[rol, d] : renumerats)
    {
        uint32_t c = CampGeoTopoTaula(t.a, rol);
        // An index outside the fields is passed over, so nothing is renumbered for it.
        if (c < nous.size()) nous[c] = true, desplacament[c] = d;
    }
    // The widths the records of `tb` need, their numbers moved on.
    std::vector<uint32_t> amplades;
    // Starting from the first table's widths means that a field can only grow, never cut the
    // values already copied.
    for (const DISPOSICIO_TAULA::CAMP &c : da.camps)
        amplades.push_back(c.amplada);
    FILE *fb = ObreFitxer(tb.c_str(), "rb");
    if (!fb)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, tb.c_str());
        return CAPES_ARCS_ERROR;
    }
    // Closes the second table's file on every return from here on; both passes over its records
    // read from it.
    struct TANCA
    {
        FILE *f;
        ~TANCA() { fclose(f); }
    } tanca_b{fb};
    std::vector<unsigned char> r(db.mida_registre);
    const uint32_t n_b = t.b->nregistres, cap_b = t.b->OffsetPrimerRegistre, n_a = t.a->nregistres;
    // This first pass only measures. All the widths must be known before the new table is widened,
    // which is done once, ahead of the appending.
    for (uint32_t k = 0; k < n_b; k++)
    {
        if (!LlegeixBlocFitxer(fb, cap_b + uint64_t(k) * db.mida_registre, r.data(), r.size()))
        {
            MostraErrorLectura(tb.c_str());
            return CAPES_ARCS_ERROR;
        }
        AmpliaAmpladesValors(r.data(), db, &amplades, nous);
        uint64_t v;
        // The width is taken from the moved number: 98 moved on by 5 is 103 and needs 3 digits,
        // although 2 were enough in its own table.
        for (size_t c = 0; c < nous.size(); c++)
            if (nous[c] && Numero(r.data(), db.camps[c], &v))
                amplades[c] = std::max(amplades[c], DonaNXifres64(v + desplacament[c]));
    }
    if (!EixamplaCampsTaula(tm.c_str(), amplades)) return CAPES_ARCS_ERROR;
    TAULES tm_;
    // Opened only after the widening, because the record length and the field offsets may have
    // changed; appending with the layout da could misplace the values.
    if (!(tm_.a = ObreDBF(tm.c_str(), OBRE_DBF_SENSE_REL))) return CAPES_ARCS_ERROR;
    const DISPOSICIO_TAULA dm = DisposicioTaula(tm_.a);
    const uint32_t cap_m = tm_.a->OffsetPrimerRegistre;
    FILE *fm = ObreFitxer(tm.c_str(), "r+b");
    // Stands just after the first table's records. When the second table has none, the loop below
    // does not run and this seek is what puts the end mark in its place.
    if (!fm || fseeko(fm, off_t(cap_m + uint64_t(n_a) * dm.mida_registre), SEEK_SET) != 0)
    {
        if (fm) fclose(fm);
        MostraErrorMissatge(msg_general::No_puc_obrir_s, tm.c_str());
        return CAPES_ARCS_ERROR;
    }
    std::vector<unsigned char> s(dm.mida_registre);
    bool ok = true;
    for (uint32_t k = 0; ok && k < n_b; k++)
    {
        // The second table is read again and each record is rearranged from its own layout to the
        // widened one.
        if (!LlegeixBlocFitxer(fb, cap_b + uint64_t(k) * db.mida_registre, r.data(), r.size()) ||
            !CanviaDisposicioRegistre(r.data(), db, s.data(), dm))
        {
            MostraErrorLectura(tb.c_str());
            fclose(fm);
            return CAPES_ARCS_ERROR;
        }
        uint64_t v;
        // The number is read from the record in its old layout and written, moved on, over the
        // unmoved one that the conversion left in the new layout.
        for (size_t c = 0; c < nous.size(); c++)
            if (nous[c] && Numero(r.data(), db.camps[c], &v) && v + desplacament[c] <= UINT32_MAX)
                PosaNumeroCamp(s.data(), dm.camps[c].offset, dm.camps[c].amplada,
                               uint32_t(v + desplacament[c]));
        ok = fseeko(fm, off_t(cap_m + uint64_t(n_a + k) * dm.mida_registre), SEEK_SET) == 0 &&
             EscriuBlocFitxer(fm, s.data(), s.size());
    }
    const uint32_t n = n_a + n_b;
    // Least significant byte first, whatever the machine: 300 records give 44, 1, 0, 0.
    const unsigned char comptador[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    static const unsigned char fi = 0x1A;
    // The end mark relies on the position left by the last record, so it must be written before
    // the seek back to the count at byte 4.
    ok = ok && EscriuBlocFitxer(fm, &fi, 1) && fseeko(fm, 4, SEEK_SET) == 0 &&
         EscriuBlocFitxer(fm, comptador, 4);
    if (fclose(fm) != 0 || !ok)
    {
        MostraErrorEscriptura(tm.c_str());
        return CAPES_ARCS_ERROR;
    }
    return CAPES_ARCS_UNIDES;
}

// The metadata of `a`'s layer file (suffix ".arc" or ".nod") as that of `m`'s, naming its table.
// False when they could not be read or written whole (reported); a file without metadata has
// none to copy.
bool CopiaMetaDades(const std::string &a, const std::string &m, const char *extensio, const char *taula)
{
    METADADES_CAPA *llegit = nullptr;
    uint32_t r = LlegeixMetaDades((a + extensio).c_str(), &llegit, nullptr, 0);
    // Released on every road out, an exception of the layers below included.
    std::unique_ptr<METADADES_CAPA, void (*)(METADADES_CAPA *)> md(llegit, AlliberaMetaDades);
    if (md && !(r & MD_LLEGIDA_NO_USABLE))
    {
        // The table name is changed only when the new table exists: UneixTaules creates none if
        // the first layer had none. This is why the tables must be joined before the metadata are
        // copied.
        if (md->TaulaBD.tipus == TAULA_BD_DBF && md->TaulaBD.taula &&
            ComprovaAccesFitxer((m + taula).c_str(), 0) == 0)
            CopiaCadenaLimitada(static_cast<BASE_DADES_XP *>(md->TaulaBD.taula)->NomFitxer,
                                (m + taula).c_str(), MIDA_CAMI);
        // The warning bits are masked out, so a save that gives nothing but warnings counts as
        // done.
        return !(DesaMetaDades((m + extensio).c_str(), md.get(), nullptr, nullptr, DESA_MD_DONANT_NO_ESCRIT) &
                 ~DESA_MD_AVIS);
    }
    // Reached when there are no metadata or they are not usable; the join goes on unless the
    // reading reported the lack of memory.
    return !(r & MD_LLEGIDA_SENSE_MEMORIA);
}
} // namespace

// Runs the whole join and stops at the first step that does not succeed, returning its result. The
// two output counts are set only when everything has been written. A table missing from the first
// layer is no obstacle.
int UneixCapesArcs(const char *a, const char *b, const char *m, uint32_t *n_arcs_a, uint32_t *n_arcs)
{
    try
    {
        CAPA_ARCS capes[2];
        capes[0].base = a;
        capes[1].base = b;
        if (!Llegeix(&capes[0]) || !Llegeix(&capes[1])) return CAPES_ARCS_ERROR;
        // EscriuArcs looks only at the first layer to decide whether to write heights, so both
        // must have them or neither.
        if (capes[0].Alcades() != capes[1].Alcades()) return CAPES_ARCS_DIFERENTS;
        const uint64_t n = uint64_t(capes[0].cap_arc.n_elements) + capes[1].cap_arc.n_elements;
        // Twice the number of arcs must still fit in 32 bits, as two slots per arc (2a and 2a + 1)
        // require. The node count only has to fit by itself. The sums are made in 64 bits so that
        // they cannot wrap before the test.
        if (n > UINT32_MAX / 2 ||
            uint64_t(capes[0].cap_nod.n_elements) + capes[1].cap_nod.n_elements > UINT32_MAX)
            return CAPES_ARCS_DIFERENTS;
        const std::string sm = m;
        if (!EscriuArcs(capes, sm + ".arc") || !EscriuNodes(capes, sm + ".nod")) return CAPES_ARCS_ERROR;
        const uint32_t na = capes[0].cap_arc.n_elements, nna = capes[0].cap_nod.n_elements;
        // In the arc table the identifier moves with the arcs but the two node fields with the
        // nodes, matching the records of the ".arc". In the node table only its own identifier
        // moves.
        int r = UneixTaules(std::string(a) + "A.dbf", std::string(b) + "A.dbf", sm + "A.dbf",
                            {{GEOTOPO_ID_GRAFIC, na}, {GEOTOPO_NODE_INI, nna}, {GEOTOPO_NODE_FI, nna}});
        if (r == CAPES_ARCS_UNIDES)
            r = UneixTaules(std::string(a) + "N.dbf", std::string(b) + "N.dbf", sm + "N.dbf",
                            {{GEOTOPO_ID_GRAFIC, nna}});
        if (r != CAPES_ARCS_UNIDES) return r;
        if (!CopiaMetaDades(a, sm, ".arc", "A.dbf") || !CopiaMetaDades(a, sm, ".nod", "N.dbf"))
            return CAPES_ARCS_ERROR;
        *n_arcs_a = na;
        *n_arcs = uint32_t(n);
        return CAPES_ARCS_UNIDES;
    }
    catch (const std::bad_alloc &)
    {
        // The vectors and strings of the steps above throw when memory runs out; here that becomes
        // an ordinary error result, and the destructor of each layer has already closed its files.
        MostraErrorMissatge(msg_general::No_mem);
        return CAPES_ARCS_ERROR;
    }
}
