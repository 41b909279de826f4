// Saving the selected elements of a layer: the placing of the elements and the writing.
//
//   EscriuRegistre, ColocaPunt, ColocaArc, ColocaPoligon  a record and an element written out
//   LlegeixComSortida, CopiaRegistresExistents, CopiaRegistre  records copied as the output's
//   LlegeixElement, PoligonEntrada, Entrades  the selected elements placed in selection order
//   AcabaTaula, Acaba   the table's end and count; the headers, nodes and polygons finished
//   NumeraCampsTaula    the identifier and node numbers written, fields widened for them
#include "topogen/selection_extract_internal.h"

#include "topogen/extract_polygons.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_open.h"
#include "general/byte_moves.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "vector/node_geometry.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kxdesat
{
namespace
{
// Writes the selected elements and their table records to the output, then closes and numbers the
// result. Entrades walks the selection, gives each placed element the number in seguent, and hands
// its geometry to the ColocaPunt, ColocaArc or ColocaPoligon step and its records to
// CopiaRegistre. Arcs and polygons also gather in memory lists that Acaba turns into the finished
// layer. EscriuRegistre notes the element of every row, and NumeraCampsTaula relies on that list
// to rewrite the numbers once they are final. The preparation must have run first, and Acaba must
// come after Entrades because it closes the files.
const char MODUL[] = "topogen/selection_extract_writing.cpp";
} // namespace

// Rows are written one after another at the current position of f_taula, so nothing else may move
// that position between calls. A row counts only once its bytes are accepted.
bool DESAT_SELECCIO::EscriuRegistre(const unsigned char *r, uint32_t element)
{
    if (!EscriuBlocFitxer(f_taula, r, mida_reg_sortida))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_fitxer_desti);
        return false;
    }
    // Entry i of this list is the element of row i in the table; NumeraCampsTaula finds each row's
    // element by that index, so a row written by another route would shift all the later ones.
    elements_registres.push_back(element);
    n_registres++;
    return true;
}

// Grows the vertex buffer shared through ctx to hold n vertices and never shrinks it, so one
// allocation serves many arcs.
bool DESAT_SELECCIO::CreixVertexs(uint32_t n)
{
    if (n <= ctx->capacitat_vertexs) return true;
    // The result goes to a separate pointer because a failed realloc leaves the old block
    // allocated: ctx->vertexs and its capacity then still agree.
    void *nou = realloc(ctx->vertexs, size_t(n) * sizeof(PUNT_2D));
    if (!nou)
    {
        MostraSenseMemoria();
        return false;
    }
    ctx->vertexs = static_cast<double *>(nou);
    ctx->capacitat_vertexs = n;
    return true;
}

// Appends one point at the current position of f_sortida, so points end up in the order of their
// numbers. The heights, if any, come from r3d and are read from f_z_font.
bool DESAT_SELECCIO::ColocaPunt(const PUNT_2D &p, FILE *f_z_font, const REGISTRE_3D *r3d)
{
    if (!EscriuBlocFitxer(f_sortida, &p, sizeof p))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_fitxer_desti);
        return false;
    }
    AmpliaEnvolupantAmbVertex(&p, &env_capa);
    if (alcades)
    {
        REGISTRE_3D r;
        // The record starts out as one without heights and stays so when r3d is null. It is pushed
        // in either case, so that z_sortida keeps one entry per point, at the point's own number.
        InicialitzaRegistre3D(&r, OFFSET_Z_SENSE_VALORS, 0);
        if (r3d && (LlegeixValorsZElement(&z, &capacitat_z, r3d, 1, f_z_font) != 0 ||
                    EscriuValorsZElement(&r, z, r3d->codi_nz, 1, f_z) != 0))
            return false;
        z_sortida.push_back(r);
    }
    return true;
}

// Two arc records are taken: r supplies the attributes to keep, vertexs_de the geometry, which is
// read from f_vertexs. They differ when an existing arc is replaced by an equal selected one.
bool DESAT_SELECCIO::ColocaArc(const REGISTRE_ARC &r, const REGISTRE_ARC &vertexs_de, FILE *f_vertexs,
                               const REGISTRE_3D *r3d)
{
    const uint32_t nv = vertexs_de.n_vertexs;
    // An arc needs a first and a last vertex of its own, and both are used below for the extent of
    // the nodes.
    if (nv < 2)
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
        return false;
    }
    if (!CreixVertexs(nv)) return false;
    if (!LlegeixBlocFitxer(f_vertexs, vertexs_de.offset_vertexs, ctx->vertexs, size_t(nv) * MIDA_VERTEX))
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
        return false;
    }
    // The place is sought explicitly from offset_vertexs, the running end of the vertices written
    // so far, rather than trusting the stream's position.
    if (fseeko(f_sortida, off_t(offset_vertexs), SEEK_SET) != 0 ||
        !EscriuBlocFitxer(f_sortida, ctx->vertexs, size_t(nv) * MIDA_VERTEX))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_fitxer_desti);
        return false;
    }
    // The arc is stored with its new number, its place in the output and the vertex count actually
    // written, replacing those three values whatever r held.
    ARC_SELECCIO a = {r, seguent};
    a.arc.offset_vertexs = uint32_t(offset_vertexs);
    a.arc.n_vertexs = nv;
    llista_arcs.push_back(a);
    const PUNT_2D *v = reinterpret_cast<const PUNT_2D *>(ctx->vertexs);
    // Only the two end vertices widen env_nodes, since nodes lie at the ends of arcs.
    AmpliaEnvolupantAmbVertex(&v[0], &env_nodes);
    AmpliaEnvolupantAmbVertex(&v[nv - 1], &env_nodes);
    offset_vertexs += uint64_t(MIDA_VERTEX) * nv;
    // Arc records hold the vertex offset in 32 bits. Checking the end of this arc ensures that the
    // next one's start still fits when it is narrowed above.
    if (offset_vertexs > 0xFFFFFFFFu)
    {
        MostraErrorEscriptura(nom_vec.c_str());
        return false;
    }
    if (alcades)
    {
        // As with points, an entry is pushed even without heights, so z_sortida stays in step with
        // llista_arcs.
        REGISTRE_3D z3;
        InicialitzaRegistre3D(&z3, OFFSET_Z_SENSE_VALORS, 0);
        if (r3d && (LlegeixValorsZElement(&z, &capacitat_z, r3d, nv, f_vertexs) != 0 ||
                    EscriuValorsZElement(&z3, z, r3d->codi_nz, nv, f_z) != 0))
            return false;
        z_sortida.push_back(z3);
    }
    return true;
}

// Keeps the attributes of r but takes the arc list, and so the arc count, from llista_de, whose
// items are read through llistes.
bool DESAT_SELECCIO::ColocaPoligon(const REGISTRE_POLIGON &r, const REGISTRE_POLIGON &llista_de,
                                   LECTOR_BLOCS_STREAM &llistes)
{
    POLIGON_SELECCIO p = {r, seguent};
    p.poligon.n_arcs = llista_de.n_arcs;
    llista_poligons.push_back(p);
    // Remembers where this polygon's items begin, because the reader advances n_items and only the
    // new ones may be shifted below.
    const uint32_t primer_item = n_items;
    if (!LlegeixLlistaPoligonExtracte(llistes, llista_de, seguent, ctx->n_arcs, items, &n_items))
        return false;
    // Over joined arc layers the input's arcs follow the existing ones.
    if (&llistes == &*lector_llistes)
        for (uint32_t i = primer_item; i < n_items; i++)
            items[i].arc += desplacament_arcs;
    return true;
}

// A record laid out as `d`, read by `llegeix` (given where to put it; false after its message),
// in `desti` laid out as the output's: read into `desti` itself when the layouts agree.
template <class LLEGEIX>
bool DESAT_SELECCIO::LlegeixComSortida(const DISPOSICIO_TAULA &d, std::vector<unsigned char> &desti,
                                       LLEGEIX llegeix)
{
    // With equal layouts the record goes straight into desti. Otherwise it passes through
    // registre_font, which each call overwrites, and is rearranged field by field into the output
    // layout.
    if (!reformata) return llegeix(desti.data());
    if (!llegeix(registre_font.data())) return false;
    if (!CanviaDisposicioRegistre(registre_font.data(), d, desti.data(), disp_sortida, renumerats))
    {
        ErrorIntern(__LINE__, MODUL);
        return false;
    }
    return true;
}

// The records of existing element k under its new number; kept for the comparison with the
// selected records of the element that took its place.
bool DESAT_SELECCIO::CopiaRegistresExistents(uint32_t k, uint32_t nou)
{
    // Cleared before the early return, so an existing element without records leaves nothing from
    // a previous one to compare with.
    registres_existents.clear();
    // Table numbering of polygons counts the universal polygon as 0, while k counts from the first
    // real one: k = 4 is element 5 in the index.
    const uint32_t element = poligons ? k + 1 : k;
    if (!index_existent || index_existent[element].n == 0) return true;
    const INDEX_REGISTRES_ELEMENT &ix = index_existent[element];
    for (uint32_t j = 0; j < ix.n; j++)
    {
        const uint32_t mida = disp_existent.mida_registre;
        // An element's records lie together in the existing table: with ix.offset 500 and records
        // of 40 bytes, the third (j = 2) is read at 580.
        const uint64_t o = uint64_t(ix.offset) + uint64_t(j) * mida;
        if (!LlegeixComSortida(disp_existent, registre2, [&](unsigned char *r) {
                if (LlegeixBlocFitxer(f_taula_existent, o, r, mida)) return true;
                MostraErrorLectura(nom_taula.c_str());
                return false;
            }))
            return false;
        // The result is not checked here: a number too wide for the field is dealt with by
        // NumeraCampsTaula, which widens the field and writes it again.
        PosaNumeroCamp(registre2.data(), offset_id_sortida, amplada_id_sortida, nou);
        if (!EscriuRegistre(registre2.data(), nou)) return false;
        // The copy is kept after the new number is set, so its identifier agrees with that of the
        // selected records compared with it in CopiaRegistre.
        registres_existents.emplace_back(registre2.begin(), registre2.begin() + mida_reg_sortida);
    }
    return true;
}

// Copies input record r, counted from 0, as a record of element nou. When the element matched an
// existing one, a record equal to one already copied from it, node fields aside, is dropped and
// counts as success.
bool DESAT_SELECCIO::CopiaRegistre(uint32_t r, uint32_t nou, bool coincident)
{
    // With a header of 161 bytes and records of 30, record 4 starts at 161 + 4 × 30 = 281.
    const uint64_t o = uint64_t(mida_cap_entrada) + uint64_t(r) * mida_reg_entrada;
    if (!LlegeixComSortida(disp_entrada, registre, [&](unsigned char *desti) {
            if (lector_taula->Llegeix(o, desti, mida_reg_entrada)) return true;
            MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
            return false;
        }))
        return false;
    PosaNumeroCamp(registre.data(), offset_id_sortida, amplada_id_sortida, nou);
    if (coincident)
        for (const std::vector<unsigned char> &e : registres_existents)
            if (IgualsLlevatNodes(e.data(), registre.data())) return true;
    return EscriuRegistre(registre.data(), nou);
}

// Gets the coordinates of a selected point. A node's are worked out from the node and arc records;
// a point's are read directly from its fixed place after the header.
bool DESAT_SELECCIO::LlegeixElement(const OBJECTE_SELECCIONAT &e, PUNT_2D *p)
{
    if (de_nodes)
        return LlegeixCoordenadesNode(p, nullptr, e.element, nodes_entrada, ctx->n_elements, ctx->f_principal,
                                      arcs_entrada, nullptr, ctx->n_arcs, ctx->f_arcs, 0) == 0;
    if (!LlegeixBlocFitxer(ctx->f_arcs, MIDA_CAPCALERA_VECTOR + uint64_t(MIDA_VERTEX) * e.element, p,
                           sizeof *p))
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
        return false;
    }
    return true;
}

// Binary search in poligons_triats, whose positions match those of registres_poligons_triats. The
// element must be one of the chosen ones and the list must be ascending: the result is not checked
// for a miss.
const REGISTRE_POLIGON &DESAT_SELECCIO::PoligonEntrada(uint32_t element) const
{
    auto i = std::lower_bound(poligons_triats.begin(), poligons_triats.end(), element);
    return registres_poligons_triats[size_t(i - poligons_triats.begin())];
}

// Relies on the selection holding all records of an element in consecutive entries. The first
// entry places the element and the others only add records. With seguent at 10, entries for
// elements 3, 3, 7 give number 10 with two records, then 11 with one.
bool DESAT_SELECCIO::Entrades()
{
    const OBJECTE_SELECCIONAT *l = sel->llista;
    uint32_t nou_previ = 0;
    bool coincident = false;
    // An appended layer's existing points keep the list, placed in order of their new numbers.
    std::vector<PUNT_SELECCIO> punts_col_locats;
    for (uint32_t i = primer; i < sel->n_objectes; i++)
    {
        const OBJECTE_SELECCIONAT &e = l[i];
        // The test against primer keeps the first entry from being compared with one outside the
        // range being saved.
        if (i > primer && e.element == l[i - 1].element)
        {
            if (!CopiaRegistre(e.registre, nou_previ, coincident)) return false;
            continue;
        }
        // The universal polygon is no object of its own.
        if (poligons && e.element == 0)
        {
            registres_existents.clear();
            coincident = false;
            continue;
        }
        PUNT_2D p{};
        const void *element = nullptr;
        if (punts)
        {
            if (!LlegeixElement(e, &p)) return false;
            element = &p;
        }
        else if (arcs)
            element = &arcs_entrada[e.element];
        else
            element = &PoligonEntrada(e.element);

        // Only an appended layer has existing elements to match; otherwise every element counts as
        // new.
        uint32_t k = afegeix ? CercaExistentIgual(element) : ELEMENT_NO_COL_LOCAT;
        coincident = k != ELEMENT_NO_COL_LOCAT;
        const REGISTRE_3D *r3d = z_entrada ? &z_entrada[e.element] : nullptr;
        bool ok;
        if (punts)
            ok = ColocaPunt(p, ctx->f_arcs, r3d);
        else if (arcs)
        {
            // A matched arc keeps the existing record's attributes, but its nodes are set to the
            // input's because its vertices come from there too.
            REGISTRE_ARC r = coincident ? existents_arcs[k].arc : arcs_entrada[e.element];
            r.node_ini = arcs_entrada[e.element].node_ini;
            r.node_fi = arcs_entrada[e.element].node_fi;
            ok = ColocaArc(r, arcs_entrada[e.element], ctx->f_arcs, r3d);
        }
        else
            ok = ColocaPoligon(coincident ? existents_poligons[k].poligon : PoligonEntrada(e.element),
                               PoligonEntrada(e.element), *lector_llistes);
        if (!ok) return false;
        registres_existents.clear();
        if (coincident)
        {
            // Notes the number under which the existing element is now placed, before seguent
            // moves on.
            if (punts) existents_punts[k].nou = seguent;
            if (arcs) existents_arcs[k].nou = seguent;
            if (poligons) existents_poligons[k].nou = seguent;
            // The existing records go out first, since CopiaRegistre compares the selected ones
            // with what this call leaves in registres_existents.
            if (!CopiaRegistresExistents(k, seguent)) return false;
        }
        // seguent advances only now: the placing steps above read it as the number of the current
        // element.
        nou_previ = seguent++;
        if (!CopiaRegistre(e.registre, nou_previ, coincident)) return false;
    }
    return true;
}

// Writes the end mark 0x1A after the last record and the record count at byte 4 of the DBF header.
// With a header of 97 bytes and 3 records of 20, the mark goes at byte 157 and the file is 158
// bytes long.
bool DESAT_SELECCIO::AcabaTaula()
{
    static const unsigned char fi = 0x1A;
    uint32_t n = n_registres;
    // An appended table may have held more bytes than it now does: it ends after its records.
    const uint64_t mida = uint64_t(mida_cap_sortida) + uint64_t(n) * mida_reg_sortida + 1;
    // The buffer is flushed before the file is cut to size, so that no pending bytes are written
    // after the cut. The size is passed as a signed 32-bit number, hence the limit.
    bool ok = fseeko(f_taula, off_t(mida - 1), SEEK_SET) == 0 && EscriuBlocFitxer(f_taula, &fi, 1) &&
              fflush(f_taula) == 0 &&
              (!afegeix || (mida <= INT32_MAX && AjustaMidaFitxerObert(f_taula, int32_t(mida)) != nullptr)) &&
              fseeko(f_taula, 4, SEEK_SET) == 0 && EscriuBlocFitxer(f_taula, &n, 4);
    // Closed even after a failure, and the pointer cleared so that the stream is not used again.
    if (fclose(f_taula) != 0) ok = false;
    f_taula = nullptr;
    if (!ok) MostraErrorEscriptura(nom_taula.c_str());
    return ok;
}

// The order matters: the geometry is finished while f_taula is still open, because polygons also
// use the table; then the table is closed, and only then reopened by name for numbering.
bool DESAT_SELECCIO::Acaba()
{
    if (punts)
    {
        CAPCALERA_VECTOR cap;
        InicialitzaCapcaleraVector(&cap);
        strcpy(cap.tipus, "PNT");
        cap.indicadors = uint8_t(indicadors_entrada | 0x02);
        // The 3D flag follows what is being written, not the input's header, whose flag may be set
        // when no heights are saved.
        if (alcades)
            cap.indicadors |= INDICADOR_SECCIO_3D;
        else
            cap.indicadors &= uint8_t(~INDICADOR_SECCIO_3D);
        // Points are numbered from 0, so the next free number is also their count.
        cap.n_elements = seguent;
        cap.envolupant = env_capa;
        if (EscriuCapcaleraVector(f_sortida, &cap) != 0)
        {
            MostraErrorEscriptura(nom_vec.c_str());
            return false;
        }
        if (alcades && EscriuSeccio3D(f_sortida, f_z, nom_vec.c_str(), nom_z, z_sortida.data(), 0, seguent) != 0)
            return false;
    }
    else if (arcs)
    {
        ALCADES_EXTRACTE a = {z_sortida.data(), f_z, nom_z};
        // Besides finishing the layer, this call sets n_nodes_sortida, which NumeraCampsTaula
        // needs for the node field widths. Appended layers group nodes by position, as the two
        // layers number theirs separately.
        if (AcabaCapaArcsExtracte(llista_arcs.data(), uint32_t(llista_arcs.size()), f_sortida,
                                  nom_vec.c_str(), nom_nod.c_str(), indicadors_entrada, &env_capa, &env_nodes,
                                  afegeix ? AGRUPACIO_NODES::PER_POSICIO : AGRUPACIO_NODES::PER_NUMERO,
                                  alcades ? &a : nullptr, &n_nodes_sortida))
            return false;
    }
    else
    {
        // Over joined arcs nothing is traced, as in a new layer of the converted input.
        ACABAMENT_POLIGONS a = {f_sortida,
                                nom_vec.c_str(),
                                f_taula,
                                registre.data(),
                                mida_reg_sortida,
                                amplada_id_sortida,
                                offset_id_sortida,
                                mida_cap_sortida,
                                existent_classe_12,
                                !afegeix || !arcs_units.empty(),
                                &env_capa};
        if (AcabaCapaPoligonsExtracte(ctx, llista_poligons, items, n_items, a)) return false;
    }
    bool ok = fclose(f_sortida) == 0;
    f_sortida = nullptr;
    if (!ok)
    {
        MostraErrorEscriptura(nom_vec.c_str());
        return false;
    }
    if (!AcabaTaula() || !NumeraCampsTaula()) return false;
    if (arcs)
    {
        const char *copia_taula = proteccio.NomCopia(nom_taula_nod), *copia_arcs = proteccio.NomCopia(nom_vec);
        NODES_EXISTENTS existents = {copia_taula, copia_arcs, n_nodes_existents};
        // Existing nodes are taken into account only when both the old node table and the old arcs
        // have a protected copy to read.
        bool amb_existents = afegeix && copia_taula && copia_arcs;
        // A layer without its complete node table is taken back as after any other failure: the
        // table may be half written, and an earlier layer of the name must come back.
        if (DesaTaulaNodesExtracte(ctx->base_entrada, B.c_str(), amb_existents ? &existents : nullptr) != 0)
            return false;
    }
    return true;
}

// Every record names its element, and an arc's record the nodes of its arc as the ".arc" does,
// through the output table's own fields; records are matched by the order they were written in,
// not by the number their identifier field holds. An appended layer may outgrow the widths its
// tables were made with: a field too narrow for the layer's numbers is widened first.
bool DESAT_SELECCIO::NumeraCampsTaula()
{
    const uint32_t id = ctx->taula->IdGrafic;
    struct CAMP_NUMERAT
    {
        uint32_t camp, xifres;
    };
    // Widths are judged by the highest number in use, one less than the count: with seguent at
    // 1001 that is 1000, four digits. The identifier is always entry 0, followed by the node
    // fields present.
    std::vector<CAMP_NUMERAT> camps = {{id, DonaNXifres(seguent ? seguent - 1 : 0)}};
    if (arcs)
        for (uint32_t c : camps_nodes)
            if (c != UINT32_MAX) camps.push_back({c, DonaNXifres(n_nodes_sortida ? n_nodes_sortida - 1 : 0)});
    struct TAULA
    {
        BASE_DADES_XP *bd = nullptr;
        ~TAULA() { AlliberaBDXP(bd); }
    } t;
    if (!(t.bd = ObreDBF(nom_taula.c_str(), OBRE_DBF_SENSE_REL))) return false;
    // One width per table field; 0 stands for a field that receives no numbers here.
    std::vector<uint32_t> necessaries(t.bd->ncamps, 0);
    bool eixamplada = false;
    for (const CAMP_NUMERAT &c : camps)
    {
        if (c.camp >= t.bd->ncamps)
        {
            ErrorIntern(__LINE__, MODUL);
            return false;
        }
        necessaries[c.camp] = c.xifres;
        if (DonaAmpladaCampBDXP(t.bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, c.camp) < c.xifres) eixamplada = true;
    }
    if (eixamplada)
    {
        // The descriptor is released before the table is rewritten and the pointer cleared, so the
        // destructor does not free it twice. It is opened again below because widening moves field
        // offsets and changes the record length.
        AlliberaBDXP(t.bd);
        t.bd = nullptr;
        if (!EixamplaCampsTaula(nom_taula.c_str(), necessaries)) return false;
    }
    // Numbers that fit were written as the records were: only the node fields are left.
    if (!arcs && !eixamplada) return true;
    if (!t.bd && !(t.bd = ObreDBF(nom_taula.c_str(), OBRE_DBF_SENSE_REL))) return false;
    const uint32_t mida = t.bd->BytesPerRegistre, cap = t.bd->OffsetPrimerRegistre;
    // Three places are enough: the identifier and at most two node fields.
    uint32_t offsets[3], amplades[3];
    for (size_t k = 0; k < camps.size(); k++)
    {
        offsets[k] = t.bd->Camp[camps[k].camp].BytesAcumulats;
        amplades[k] = DonaAmpladaCampBDXP(t.bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, camps[k].camp);
        if (uint64_t(offsets[k]) + amplades[k] > mida)
        {
            ErrorIntern(__LINE__, MODUL);
            return false;
        }
    }
    FILE *f = ObreFitxer(nom_taula.c_str(), "r+b");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_taula.c_str());
        return false;
    }
    std::vector<unsigned char> r(mida);
    bool ok = true;
    for (uint32_t i = 0; ok && i < elements_registres.size(); i++)
    {
        const uint32_t e = elements_registres[i];
        const uint64_t o = uint64_t(cap) + uint64_t(i) * mida;
        if (!LlegeixBlocFitxer(f, o, r.data(), mida))
        {
            MostraErrorLectura(nom_taula.c_str());
            ok = false;
            break;
        }
        // From here to the end of the loop body, cap tells whether the numbers fitted, and no
        // longer the header size used for o.
        bool cap = PosaNumeroCamp(r.data(), offsets[0], amplades[0], e);
        if (arcs)
        {
            // The placed arcs are sorted by their new numbers by now.
            auto a = std::lower_bound(llista_arcs.begin(), llista_arcs.end(), e,
                                      [](const ARC_SELECCIO &x, uint32_t v) { return x.nou < v; });
            if (a == llista_arcs.end() || a->nou != e)
            {
                ErrorIntern(__LINE__, MODUL);
                ok = false;
                break;
            }
            // Counts only the node fields that exist, matching how camps was filled: if only the
            // final node has a field, its offset is at index 1, not 2.
            size_t k = 1;
            for (int n = 0; n < 2; n++)
                if (camps_nodes[n] != UINT32_MAX)
                {
                    cap = PosaNumeroCamp(r.data(), offsets[k], amplades[k],
                                         n == 0 ? a->arc.node_ini : a->arc.node_fi) &&
                          cap;
                    k++;
                }
        }
        // The fields were widened for these numbers.
        if (!cap)
        {
            ErrorIntern(__LINE__, MODUL);
            ok = false;
            break;
        }
        // Going back to the start of the record is needed because reading it moved the position,
        // and C requires a seek between reading and writing on the same stream.
        if (fseeko(f, off_t(o), SEEK_SET) != 0 || !EscriuBlocFitxer(f, r.data(), mida))
        {
            MostraErrorEscriptura(nom_taula.c_str());
            ok = false;
        }
    }
    // Buffered writes may fail only at closing, so that result counts too. The file is closed in
    // every case, but a message is shown only if none was before.
    if (fclose(f) != 0 && ok)
    {
        MostraErrorEscriptura(nom_taula.c_str());
        ok = false;
    }
    return ok;
}
} // namespace kxdesat
