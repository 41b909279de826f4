/*
 * Turns ".vec" texts into topological layers. Lines go as the single input layer of a line store,
 * whose engine loads them as arcs and writes the arcs and nodes. Polygons go ring by ring: empty
 * arc and polygon layers are created first, then the text is read once and each group of rings is
 * added through a topology index that stays loaded throughout. The label of an element becomes the
 * value of the one field taken from the text. A small check on a polygon file and an undoable join
 * of two ".vec" elements complete the set.
 */
#include "topo/vec_layers.h"

#include "dbf/dbf_add_fields.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_field_values.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_open.h"
#include "docrel/vector_doc.h"
#include "edit/empty_layer.h"
#include "edit/empty_polygon_file.h"
#include "edit/polygon_from_rings.h"
#include "edit/undo_records.h"
#include "general/file_system.h"
#include "general/little_endian.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "messages/general.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_setters.h"
#include "rel/metadata_writer.h"
#include "rel/spatial_reference_sections.h"
#include "rel/metadata_record.h"
#include "topo/direct_arc_writer.h"
#include "topo/input_checks.h"
#include "topo/line_store.h"
#include "topo/result_writer.h"
#include "topo/vec_export.h"
#include "vector/plane_geometry.h"
#include "vector/topology_index.h"
#include "vector/vec_ascii.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The record of a ".vec" layer's one-field table: the label at byte 1 of 276.
constexpr uint32_t MIDA_REGISTRE_VEC = 276;
} // namespace

// Builds a line store by hand with one ".vec" layer and a one-field table, then runs it in the
// order the store needs: reference system, tolerances, output files, load, write. Returns 0 only
// if arcs were really written.
uint32_t CreaArcsDesDeVec(const char *vec, const char *arcs, const char *camp, const char *descripcio)
{
    char nom_camp[MIDA_NOM_CAMP_DBF];
    // The name is checked by correcting a copy and comparing: a difference means that it was not
    // valid. A name too long for the buffer is cut by the copy and so is refused as well.
    CopiaCadenaLimitada(nom_camp, camp ? camp : "", sizeof nom_camp);
    CorregeixNomCampDBF(nom_camp);
    if (strcmp(nom_camp, camp ? camp : "") != 0)
    {
        MostraErrorFormat("%s\n%s", DonaTextMissatge(msg_general::Nom_camp_DBF_invalid).c_str(), camp ? camp : "");
        return 1;
    }
    MAGATZEM_LINIES m{};
    // Each allocation hangs from m at once, so AlliberaMagatzemLinies releases everything from
    // whichever point is reached.
    m.capes = static_cast<CAPA_ENTRADA_LINIES *>(calloc(1, sizeof(CAPA_ENTRADA_LINIES)));
    m.nom_sortida = strdup(DonaCamiSenseExtensio(arcs ? arcs : ""));
    CAPA_ENTRADA_LINIES *capa = m.capes;
    if (capa)
    {
        m.n_capes = 1;
        capa->nom = strdup(DonaCamiSenseExtensio(vec ? vec : ""));
        capa->tipus = TIPUS_CAPA_VEC;
        capa->principal = 1;
        capa->geometria = GEOMETRIA_LINIES;
        capa->camp_alcada = SENSE_CAMP_ALCADA;
        capa->taula = CreaBDXP(1);
        capa->mapa_camps = static_cast<uint32_t *>(malloc(sizeof(uint32_t)));
        capa->registre = static_cast<char *>(calloc(MIDA_REGISTRE_VEC + 1, 1));
    }
    // One test for all the allocations; a null capa is found first, before its members are looked
    // at.
    if (!capa || !m.nom_sortida || !capa->nom || !capa->taula || !capa->mapa_camps || !capa->registre)
    {
        MostraErrorMissatge(msg_general::No_mem);
        AlliberaMagatzemLinies(&m);
        return 1;
    }
    CAMP_BD_XP *c = &capa->taula->Camp[0];
    CopiaCadenaLimitada(c->NomCamp, nom_camp, sizeof c->NomCamp);
    CopiaCadenaLimitada(c->descripcio[0], descripcio ? descripcio : "", sizeof c->descripcio[0]);
    c->TipusCamp = 'N';
    c->BytesPerCamp = 0;
    c->decimals = 0;
    // The label starts at byte 1 because byte 0 of a DBF record is the deletion mark.
    c->BytesAcumulats = 1;
    c->visible = CAMP_DBF_VISIBLE;
    capa->taula->BytesPerRegistre = MIDA_REGISTRE_VEC;
    // An index equal to the number of fields, here 1, is outside the range and means that the
    // table has no graphic identifier.
    capa->taula->IdGrafic = capa->taula->ncamps;
    capa->mapa_camps[0] = CAMP_NO_TRANSFERIT;

    m.tipus_sortida = TIPUS_CAPA_ARC;
    m.opcions = OPCIO_LINIES_AUTOMATIC | OPCIO_LINIES_ARCS;
    m.mostra_missatges = 0;
    m.substitueix_ambit = 1;
    m.tolerancies = TOLERANCIES_LINIES{-1.0f, -1.0f, 0.0f, -1.0f, -1.0f, -1.0f,
                                       TOLERANCIES_UN_AJUST | TOLERANCIES_AVISA_ORDRE};
    // Failure is assumed, and only the last step of the chain sets 0.
    uint32_t r = 1;
    if (ComparaSistRefCapesEntrada(&m, PROPOSIT_LINIES_ORDINARI, 0) == 0)
    {
        // The units come from m.md_resultat, which is still null before the comparison of
        // reference systems; the order of the two calls matters.
        ComprovaToleranciesLinies(&m.tolerancies, DonaUnitatsSistRefMD(nullptr, m.md_resultat, nullptr));
        if (ObreFitxerSortidaLinies(&m) == 0 && CarregaLiniesComArcs(&m) == 0)
        {
            // A text without usable lines is reported and counts as a failure.
            if (m.n_linies == 0)
                MostraErrorMissatge(msg_general::Cap_linia_carregada_com_arc);
            else if (EscriuArcsINodesResultat(&m, 0) == 0)
                r = 0;
        }
    }
    AlliberaMagatzemLinies(&m);
    return r;
}

// ---- Polygon layers from ".vec" rings

namespace
{
// The heights are one per vertex for a 3D text, and the list is empty otherwise.
struct ANELL_VEC
{
    std::vector<PUNT_2D> punts;
    std::vector<double> z;
};

// Ring r of the polygon is a hole when an odd number of the polygon's other rings hold its first
// vertex, so that parts side by side stay parts and a ring inside another is its hole.
std::vector<uint8_t> AnellsExteriors(const std::vector<ANELL_VEC> &anells)
{
    // With three rings nested one in another the counts are 0, 1 and 2, so they come out as
    // exterior, hole and exterior. Only the first vertex is tested, which decides correctly as
    // long as the rings do not cross, and each ring must have at least one vertex.
    std::vector<uint8_t> exteriors(anells.size(), 1);
    for (size_t r = 0; r < anells.size(); r++)
    {
        uint32_t dins = 0;
        for (size_t s = 0; s < anells.size(); s++)
        {
            if (s == r) continue;
            uint32_t n = static_cast<uint32_t>(anells[s].punts.size());
            if (EsPuntDinsPoligon(&anells[s].punts[0].x, &n, 1, &anells[r].punts[0].x, nullptr, 0.0) == PUNT_DINS)
                dins++;
        }
        exteriors[r] = (dins % 2) == 0;
    }
    return exteriors;
}

// One conversion from start to end. Prepara must succeed before Executa, which creates the field
// at the first ring and then writes the polygons; the destructor releases the document, the index
// and the table at any exit.
struct POLIGONS_VEC
{
    std::string vec, pol, arc;
    DOC_VECTOR *doc = nullptr;
    INDEX_TOPOLOGIC index{};
    BASE_DADES_XP *taula = nullptr;
    // A single record buffer, blanked and filled again for each polygon.
    std::vector<char> registre;
    uint32_t camp = 0;
    uint32_t n_poligons = 0;
    bool alcades = false;

    ~POLIGONS_VEC()
    {
        if (doc) AlliberaDocVector(doc);
        AlliberaIndexTopologic(&index);
        if (taula) AlliberaBDXP(taula);
    }

    // Steps 1 to 4: the empty arc and polygon layers with the metadata's reference system.
    uint32_t Prepara(const char *descripcio)
    {
        // Decided once for the whole layer: it governs the kind of arc file created, the reading
        // of the lines and the arrays passed for each polygon.
        alcades = EsVector3D(vec.c_str(), false) != 0;
        if (CreaCapaArcsBuida(arc.c_str(), "", 6, alcades ? 0x10 : 0, 0)) return 1;
        // The ".dvc" is required, since the object type, the reference system and the kind of the
        // labels come from it.
        doc = LlegeixDocVector(vec.c_str(), ".dvc", 0);
        if (!doc)
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_fitxer_metadades);
            return 1;
        }
        if (!KxIgualsSenseCas1252(doc->object_type, "polygon"))
        {
            MostraErrorMissatge(msg_general::FormatIncorrecte_s, vec);
            return 1;
        }
        // The caller's description is cut to 80 characters; without one, the title of the ".vec"
        // document is used.
        std::string titol = descripcio ? std::string(descripcio).substr(0, 80) : std::string(doc->file_title);
        METADADES_CAPA *md = nullptr;
        uint32_t r = LlegeixMetaDades(arc.c_str(), &md, nullptr, 0);
        if ((r & MD_LLEGIDA_NO_USABLE) || !md)
        {
            if (md) AlliberaMetaDades(md);
            return 1;
        }
        // The reference system is saved in the arc layer before the polygon file is created,
        // because that creation works from the arc layer's name.
        AssignaSistRefMD(md, doc->ref_system);
        r = DesaMetaDades(arc.c_str(), md, nullptr, nullptr, 0);
        AlliberaMetaDades(md);
        // A mere warning on saving is let through; any other bit stops the conversion.
        if (r & ~DESA_MD_AVIS) return 1;
        if (CreaFitxerPoligonsBuit(pol.c_str(), arc.c_str(), titol.c_str(), 6, 0)) return 1;
        return CarregaIndexTopologic(pol.c_str(), arc.c_str(), &index) ? 1 : 0;
    }

    // Step 6: the field "ATRIBUT" by the kind of the labels, from the first label.
    uint32_t CreaCampAtribut(const std::string &primera)
    {
        std::string taula_pol = DonaCamiSenseExtensio(pol.c_str()) + std::string("P.dbf");
        CAMP_BD_XP c;
        InicialitzaCampBDXP(&c);
        std::string descripcio = DonaTextMissatge(msg_general::Atribut);
        if (doc->id_type_code == 0)
            AssignaCampBDXP(&c, "ATRIBUT", descripcio.c_str(), 'C', 254, 0, 1);
        else
        {
            uint8_t decimals = 0;
            // The decimals come from the first label alone: "12.345" has 6 characters and its
            // point at 2, so 3 decimals. A first label without a point gives 10.
            if (doc->id_type_code != 2)
            {
                size_t punt = primera.find('.');
                decimals = punt == std::string::npos ? 10 : static_cast<uint8_t>(primera.size() - punt - 1);
            }
            AssignaCampBDXP(&c, "ATRIBUT", descripcio.c_str(), 'N', 21, decimals, 1);
        }
        // Unlike its neighbours here, this call returns nonzero on success.
        int creat = CreaCamp(taula_pol.c_str(), 1, DESPRES_DARRER_CAMP, &c, 1, 1, 1, 0, 0);
        AlliberaCampBDXP(&c);
        if (!creat) return 1;
        taula = ObreDBFAmbREL(taula_pol.c_str());
        if (!taula) return 1;
        // The field was added after the last one, so it is the last of the table as reopened.
        camp = taula->ncamps - 1;
        registre.assign(taula->BytesPerRegistre + 1, ' ');
        return 0;
    }

    // Step 7: one polygon of the rings with the label. 0, or 1 after a message.
    uint32_t EscriuPoligon(const std::vector<ANELL_VEC> &anells, const std::string &etiqueta)
    {
        // The rings are laid end to end in flat arrays, with n giving the number of vertices of
        // each, which is the form the polygon writer takes.
        std::vector<PUNT_2D> punts;
        std::vector<double> z;
        std::vector<uint32_t> n;
        std::vector<int32_t> codis;
        for (const ANELL_VEC &a : anells)
        {
            punts.insert(punts.end(), a.punts.begin(), a.punts.end());
            z.insert(z.end(), a.z.begin(), a.z.end());
            n.push_back(static_cast<uint32_t>(a.punts.size()));
            codis.push_back(1);
        }
        std::vector<uint8_t> exteriors = AnellsExteriors(anells);
        const CAMP_BD_XP &c = taula->Camp[camp];
        // Blanking first keeps the label of the previous polygon from showing through when this
        // one leaves the field unset.
        memset(registre.data(), ' ', taula->BytesPerRegistre);
        registre[taula->BytesPerRegistre] = '\0';
        if (c.TipusCamp == 'N')
        {
            // A decimal comma is accepted: "12,5" is stored as 12.5. A label from which no number
            // can be read leaves the field blank.
            std::string t = etiqueta;
            for (char &ch : t)
                if (ch == ',') ch = '.';
            char *fi = nullptr;
            double v = strtod(t.c_str(), &fi);
            if (fi != t.c_str()) EscriuValorEnRegistre(registre.data(), &c, &v);
        }
        else
            EscriuValorEnRegistre(registre.data(), &c, etiqueta.c_str());
        char *registres[1] = {registre.data()};
        if (EscriuPoligonDesDeAnells(pol.c_str(), arc.c_str(), punts.data(), n.data(),
                                     static_cast<uint32_t>(n.size()), exteriors.data(), alcades ? z.data() : nullptr,
                                     alcades ? codis.data() : nullptr, taula, 1, registres, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, &index, nullptr))
            return 1;
        n_poligons++;
        return 0;
    }

    // Steps 5 to 8.
    uint32_t Executa(bool per_element)
    {
        FILE *f = ObreFitxer(vec.c_str(), "rt");
        if (!f)
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, vec);
            return 1;
        }
        struct TANCA
        {
            FILE *f;
            ~TANCA() { fclose(f); }
        } tanca{f};
        // Holds the rings of the polygon in progress, all under the label in anterior, until a
        // different header shows that it is complete.
        std::vector<ANELL_VEC> anells;
        std::string anterior;
        kxvec::LINIA linia;
        bool primer = true;
        for (;;)
        {
            std::string etiqueta;
            uint32_t nv = 0;
            if (!kxvec::LlegeixCapcaleraSencera(f, etiqueta, &nv))
            {
                MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, vec);
                return 1;
            }
            // Leading blanks are dropped so that they neither reach the table nor split a group of
            // equal labels.
            size_t blancs = etiqueta.find_first_not_of(" \t");
            etiqueta.erase(0, blancs == std::string::npos ? etiqueta.size() : blancs);
            // Labels A, A, B and the closing header give two polygons: the two A rings together,
            // then B. Only consecutive rings are grouped, so a later A starts a new polygon. This
            // must come before the return for nv = 0, or the last polygon would be lost.
            if (nv == 0 || (!primer && (per_element || etiqueta != anterior)))
            {
                if (!anells.empty() && EscriuPoligon(anells, anterior)) return 1;
                anells.clear();
            }
            if (nv == 0) return 0;
            // A closed ring needs at least 4 vertices: a triangle with its first vertex repeated.
            if (nv < 4)
            {
                MostraErrorMissatge(msg_general::Poligon_lu_definit_per_lu_vertexs, n_poligons, nv);
                return 1;
            }
            ANELL_VEC a;
            for (uint32_t i = 0; i < nv; i++)
            {
                double x, y, h = VALOR_NODATA_Z;
                if (!linia.Llegeix(f) || !LlegeixLiniaPuntVec(linia.text, &x, &y, alcades ? &h : nullptr))
                {
                    MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, vec);
                    return 1;
                }
                a.punts.push_back(PUNT_2D{x, y});
                if (alcades) a.z.push_back(h);
            }
            // The field waits for the first label because its decimals depend on it, and it must
            // exist before EscriuPoligon uses the table. A text with no elements therefore ends
            // without the field.
            if (primer && CreaCampAtribut(etiqueta)) return 1;
            primer = false;
            anells.push_back(std::move(a));
            anterior = etiqueta;
        }
    }
};

uint32_t CreaPoligonsVec(const char *vec, const char *poligons, const char *descripcio, bool per_element)
{
    POLIGONS_VEC p;
    p.vec = vec ? vec : "";
    p.pol = DonaCamiSenseExtensio(poligons ? poligons : "") + std::string(".pol");
    p.arc = DonaCamiSenseExtensio(poligons ? poligons : "") + std::string(".arc");
    if (p.Prepara(descripcio)) return 1;
    return p.Executa(per_element);
}
} // namespace

// Consecutive elements with the same label become the rings of one polygon.
uint32_t CreaPoligonsDesDeVec(const char *vec, const char *poligons, const char *descripcio)
{
    return CreaPoligonsVec(vec, poligons, descripcio, false);
}

// Each element becomes a polygon of its own, even next to another with the same label.
uint32_t CreaPoligonsDesDeVecPerElement(const char *vec, const char *poligons, const char *descripcio)
{
    return CreaPoligonsVec(vec, poligons, descripcio, true);
}

// Reads one 32-bit little-endian number at a fixed place of the file and tells whether it is
// nonzero. A missing argument, unsuitable flags or a failed read also give 0. The file position is
// moved.
uint8_t TeArcsPrimerPoligon(FILE *f, const CAPCALERA_VECTOR *capcalera, const CAPCALERA_VECTOR *capcalera2)
{
    if (!f || !capcalera || !capcalera2) return 0;
    if ((capcalera->indicadors & 0x20) || !(capcalera->indicadors & 0x01)) return 0;
    // With 10 elements in capcalera2 the number is read 56 * 10 + 32 = 592 bytes past the header.
    // The 56ull keeps the product in 64 bits for large counts.
    uint64_t offset = MIDA_CAPCALERA_VECTOR + 56ull * capcalera2->n_elements + 32;
    uint8_t b[4];
    if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0 || fread(b, 1, 4, f) != 4) return 0;
    return kxle::TreuU32(b) != 0 ? 1 : 0;
}

int32_t UneixElementsVecDesfer(const char *vec, uint32_t a, uint32_t b, int32_t xifres_x, int32_t xifres_y,
                               int32_t xifres_z, int32_t decimals, const char *fi_linia, LINIA_UNIDA_VEC *resultat,
                               const OPCIONS_EDICIO *opcions)
{
    // The undo record is saved before the join, while a and b are still the offsets of two
    // separate elements.
    if (CalDesarDesfer(opcions))
    {
        REGISTRE_DESFER r{};
        r.codi = CODI_DESFER_UNEIX;
        r.valor_1 = a;
        r.valor_2 = b;
        DesaDesferOperacio(&r, opcions);
    }
    uint32_t resultat_unio = UneixElementsVec(vec, a, b, xifres_x, xifres_y, xifres_z, decimals, fi_linia, resultat);
    // Any nonzero result marks the operation as failed for the undo, including the 1 of two lines
    // whose ends do not meet.
    if (resultat_unio != 0) MarcaFalladaDesfer(opcions);
    return static_cast<int32_t>(resultat_unio);
}
