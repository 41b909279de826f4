/*
 * Prepares a run over the input layers before their lines are loaded. ComprovaToleranciesLinies
 * fills in unset tolerances and can warn about their order. ComparaSistRefCapesEntrada checks the
 * output type, builds the result's metadata from the reference layer, then reads the documentation
 * of each input, fixes its geometry and compares it with that metadata. The metadata in
 * md_resultat is shared state: comparisons widen its extent and can change its resolution, so
 * later layers are compared with what earlier ones left. Differences in reference system or units
 * stop the run, while those in positional error or resolution are only reported.
 */
#include "topo/input_checks.h"

#include "dbf/dbf_descriptors.h"
#include "docrel/doc_from_metadata.h"
#include "docrel/metadata_doc_texts.h"
#include "docrel/vector_doc.h"
#include "docrel/vector_doc_metadata.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/strings.h"
#include "general/units.h"
#include "messages/general.h"
#include "rel/metadata_copy.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_reader_support.h"
#include "rel/metadata_record.h"
#include "rel/spatial_reference_sections.h"
#include "shp/shapefile_layers.h"
#include "win32/codepages.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
constexpr double TOLERANCIA_DEFECTE = 1e-05;
// Takes the place of the first default when the units are degrees, where 1e-05 would be a far
// longer distance on the ground.
constexpr double TOLERANCIA_DEFECTE_GRAUS = 8.997940382504015e-11;

std::string Cami(const CAPA_ENTRADA_LINIES &c)
{
    return std::string(c.nom ? c.nom : "") + (c.tipus ? c.tipus : "");
}

// Compares pointers, not text, so a layer's tipus must be set to one of the TIPUS_CAPA_ constants
// itself; an equal string stored elsewhere does not match.
bool EsTipus(const CAPA_ENTRADA_LINIES &c, const char *tipus)
{
    return c.tipus == tipus;
}

void Informa(uint16_t missatge)
{
    MostraInformacioFormat("%s\n%s", DonaTextMissatge(missatge).c_str(),
                           DonaTextMissatge(msg_general::Tolerancies_usades_tal_com_son).c_str());
}

// The documentation of an input layer as it is compared: its old documentation record, made from
// its metadata when it has them. Null after a message.
DOC_VECTOR *DocumentacioCapa(const CAPA_ENTRADA_LINIES &c)
{
    // A ".vec" layer has this kind of documentation already; the others go through metadata and a
    // conversion. The caller owns the result and releases it with AlliberaDocVector.
    std::string cami = Cami(c);
    if (EsTipus(c, TIPUS_CAPA_VEC))
    {
        DOC_VECTOR *doc = LlegeixDocVector(cami.c_str(), ".vec", 0);
        if (!doc) MostraErrorMissatge(msg_general::No_puc_obrir_s, cami.c_str());
        return doc;
    }
    METADADES_CAPA *md = nullptr;
    if (EsTipus(c, TIPUS_CAPA_SHP))
    {
        if (ObreShapefilePerTopologia(cami.c_str(), &md, OBRE_SHAPEFILE_SENSE_TAULA)) return nullptr;
    }
    else if (LlegeixMetaDades(cami.c_str(), &md, nullptr, LLEGEIX_MD_SENSE_DATES_NIVELL2) &
             MD_LLEGIDA_NO_USABLE)
    {
        AlliberaMetaDades(md);
        return nullptr;
    }
    auto *doc = static_cast<DOC_VECTOR *>(ConverteixMDADoc(md, cami.c_str()));
    AlliberaMetaDades(md);
    return doc;
}

// Step 1: the result's metadata from the reference layer. False after a message.
bool MetaDadesReferencia(MAGATZEM_LINIES *m, const CAPA_ENTRADA_LINIES &c)
{
    // The pointer is cleared straight after the release, so that a failure further down does not
    // leave the store holding freed metadata.
    AlliberaMetaDades(m->md_resultat);
    m->md_resultat = nullptr;
    std::string cami = Cami(c);
    if (EsTipus(c, TIPUS_CAPA_SHP)) return ObreShapefilePerTopologia(cami.c_str(), &m->md_resultat, 0) == 0;
    if (EsTipus(c, TIPUS_CAPA_VEC))
    {
        DOC_VECTOR *doc = LlegeixDocVector(cami.c_str(), ".vec", 0);
        if (!doc)
        {
            MostraErrorFormat("%s (%s)", FormataMissatge(msg_general::No_puc_obrir_s, cami).c_str(),
                              DonaTextMissatge(msg_general::T_Metadades).c_str());
            return false;
        }
        m->md_resultat = CreaMDVectorDesDeDoc(doc, 'A', cami.c_str(), "\r\n", nullptr, 0);
        AlliberaDocVector(doc);
        return m->md_resultat != nullptr;
    }
    METADADES_CAPA *md = nullptr;
    if (LlegeixMetaDades(cami.c_str(), &md, nullptr, LLEGEIX_MD_SENSE_DATES_NIVELL2) & MD_LLEGIDA_NO_USABLE)
    {
        AlliberaMetaDades(md);
        return false;
    }
    // The store keeps an independent copy, which lets the metadata just read be released without
    // affecting the result.
    m->md_resultat = DuplicaMetaDades(md, DUPLICA_MD_INDEPENDENT);
    AlliberaMetaDades(md);
    return m->md_resultat != nullptr;
}

// The reference system of the result as the documentation of a layer names it.
std::string TextSistRef(const METADADES_CAPA *md)
{
    // The text has to be spelled as a layer's documentation spells it, because
    // ComparaAmbReferencia compares the two as strings. A local system gives "plane" only when its
    // identifier is blank; otherwise the identifier is used.
    const SIST_REF_HORITZONTAL &s = md->SistRefHoritzontal;
    if (s.HorizontalSystemDefinition == SIST_REF_GRAFIC) return "Grafic-KeraXon";
    if (s.HorizontalSystemDefinition == SIST_REF_LOCAL && EsCadenaEnBlanc(s.HorizontalSystemIdentifier))
        return "plane";
    return s.HorizontalSystemIdentifier;
}

bool Desconegut(const char *text)
{
    // The word for an unknown value in English, Catalan and Spanish, since the documentation can
    // be written in any of them.
    return KxIgualsSenseCas1252(text, "unknown") || KxIgualsSenseCas1252(text, "desconeguda") ||
           KxIgualsSenseCas1252(text, "desconocida");
}

// Step 3b and 3c: the layer's kind, or a refusal. False after a message.
bool FixaGeometria(MAGATZEM_LINIES *m, CAPA_ENTRADA_LINIES *c, const DOC_VECTOR *doc, uint32_t proposit)
{
    std::string cami = Cami(*c);
    const bool punts = (m->opcions & OPCIO_LINIES_PUNTS) != 0, arcs = (m->opcions & OPCIO_LINIES_ARCS) != 0;
    // For layers that are neither ".vec" nor shapefiles, the type alone decides the geometry and
    // doc is not consulted.
    if (!EsTipus(*c, TIPUS_CAPA_VEC) && !EsTipus(*c, TIPUS_CAPA_SHP))
    {
        if (EsTipus(*c, TIPUS_CAPA_ARC))
        {
            // An arc layer can clip only when it names its polygons, as lines by themselves
            // enclose no area to clip with.
            if (c->retall == 1 && !c->nom_poligons)
            {
                MostraErrorMissatge(msg_general::Capa_retall_ha_de_ser_poligons);
                return false;
            }
            // A clipping layer is exempt from the points-only option, because it limits the result
            // without supplying points.
            if (c->retall != 1 && punts)
            {
                MostraErrorMissatge(msg_general::Fitxer_s_no_es_de_punts, cami.c_str());
                return false;
            }
            // Arc layers are marked as lines even when they name polygons.
            c->geometria = GEOMETRIA_LINIES;
            return true;
        }
        // What remains here is treated as points, which can neither clip nor be turned into arcs.
        if (c->retall == 1)
        {
            MostraErrorMissatge(msg_general::Punts_no_poden_retallar);
            return false;
        }
        if (arcs)
        {
            MostraErrorMissatge(msg_general::Punts_no_admesos_per_arcs);
            return false;
        }
        c->geometria = GEOMETRIA_PUNTS;
        return true;
    }
    const bool vec = EsTipus(*c, TIPUS_CAPA_VEC);
    if (vec && doc->file_type != 2)
    {
        MostraErrorFormat("%s %s", FormataMissatge(msg_general::FormatIncorrecte_s, cami).c_str(),
                          DonaTextMissatge(msg_general::Ha_de_ser_fitxer_ASCII).c_str());
        return false;
    }
    // The clipping test comes before the others, so the options for points or arcs do not affect a
    // clipping layer; it only has to be of polygons.
    if (c->retall == 1)
    {
        if (!KxIgualsSenseCas1252(doc->object_type, "polygon"))
        {
            MostraErrorMissatge(msg_general::Capa_retall_ha_de_ser_poligons);
            return false;
        }
        c->geometria = GEOMETRIA_POLIGONS;
    }
    else if (KxIgualsSenseCas1252(doc->object_type, "point"))
    {
        if (arcs)
        {
            MostraErrorMissatge(msg_general::Punts_no_admesos_per_arcs);
            return false;
        }
        c->geometria = GEOMETRIA_PUNTS;
    }
    else if (KxIgualsSenseCas1252(doc->object_type, "polygon"))
    {
        if (punts)
        {
            MostraErrorMissatge(msg_general::Fitxer_s_no_es_de_punts, cami.c_str());
            return false;
        }
        // For this purpose ".vec" polygons are refused outright. For others they are accepted,
        // with a notice if messages are on, and still marked as polygons.
        if (vec && proposit == PROPOSIT_LINIES_POLIGONS_GENERATS)
        {
            MostraErrorFormat("%s\n%s", DonaTextMissatge(msg_general::Poligons_vec_no_admesos).c_str(),
                              DonaTextMissatge(msg_general::Converteix_vec_a_poligons_abans).c_str());
            return false;
        }
        if (vec && m->mostra_missatges) MostraInformacioMissatge(msg_general::Poligons_vec_com_a_linies);
        c->geometria = GEOMETRIA_POLIGONS;
    }
    else
    {
        // An object type that is neither point nor polygon is taken as lines, whatever its text
        // says.
        if (punts)
        {
            MostraErrorMissatge(msg_general::Fitxer_s_no_es_de_punts, cami.c_str());
            return false;
        }
        c->geometria = GEOMETRIA_LINIES;
    }
    // The first field is made a character field ('C' in DBF) before the table is used. Layers
    // without a table, or with an empty one, are left alone.
    if (vec && doc->id_type_code == 0 && c->taula && c->taula->ncamps > 0) c->taula->Camp[0].TipusCamp = 'C';
    return true;
}

// Step 3d: a layer against the reference. False after a message.
bool ComparaAmbReferencia(MAGATZEM_LINIES *m, const CAPA_ENTRADA_LINIES &c, const CAPA_ENTRADA_LINIES &ref,
                          const DOC_VECTOR *doc)
{
    METADADES_CAPA *md = m->md_resultat;
    std::string cami = Cami(c), cami_ref = Cami(ref);
    std::string sist = TextSistRef(md);
    // Reference system and units must agree, ignoring case, because coordinates are not converted
    // here. The checks come before the metadata is changed, so a refused layer leaves no trace in
    // it.
    if (!KxIgualsSenseCas1252(sist, doc->ref_system))
    {
        MostraErrorMissatge(msg_general::Inconsistencia_sist_ref_s_s_s_s, sist, doc->ref_system, cami_ref,
                            cami);
        return false;
    }
    std::string unitats = DonaUnitatsSistRefMD(nullptr, md, nullptr);
    if (!KxIgualsSenseCas1252(unitats, doc->ref_units))
    {
        MostraErrorMissatge(msg_general::Inconsistencia_unitats_s_s_s_s, unitats, doc->ref_units, cami_ref,
                            cami);
        return false;
    }
    // A value that differs from the reference's is reported with the second file's value.
    auto diferent = [&](const std::string &primer, const char *segon, uint16_t missatge)
    {
        // Returns true when the values differ, which lets the caller act on the difference as well
        // as report it.
        if (KxIgualsSenseCas1252(primer, segon)) return false;
        MostraInformacioFormat("%s; %s", FormataMissatge(missatge, primer, segon, cami_ref, cami).c_str(),
                               FormataMissatge(msg_general::Valor_segon_fitxer_s, segon).c_str());
        return true;
    };
    diferent(DonaTextQualitatHoritzontal(md, 0), doc->posn_error,
             msg_general::Precisio_posicional_diferent_s_s_s_s);
    std::string resolucio = DonaTextResolucio(md, 0);
    // The coarser value wins: a reference of 5 and a layer of 10 give 10, while a layer of 2
    // leaves 5. If either text says unknown, the result is set to 0.0, since no figure would hold
    // for both.
    if (diferent(resolucio, doc->resolution, msg_general::Resolucio_diferent_s_s_s_s))
    {
        if (Desconegut(resolucio.c_str()) || Desconegut(doc->resolution))
            md->SistRefHoritzontal.resolution = 0.0;
        else
        {
            double r = strtod(doc->resolution, nullptr);
            if (r > md->SistRefHoritzontal.resolution) md->SistRefHoritzontal.resolution = r;
        }
    }
    // The extent grows to cover the layer: a MinX of 100 and a layer starting at 80 give 80. It
    // works on the metadata in place, so the extent builds up over successive calls.
    ENVOLUPANT &a = md->Ambit.EXTENT;
    a.MinX = std::min(a.MinX, doc->min_X);
    a.MaxX = std::max(a.MaxX, doc->max_X);
    a.MinY = std::min(a.MinY, doc->min_Y);
    a.MaxY = std::max(a.MaxY, doc->max_Y);
    return true;
}
} // namespace

uint32_t ComprovaToleranciesLinies(TOLERANCIES_LINIES *t, const char *unitats)
{
    // Without a unit text the units are taken as not being degrees. "\xB0" is the degree sign in
    // code page 1252.
    bool graus =
        unitats && (SonUnitatsLongitudEquivalents(unitats, "deg") || SonUnitatsEquivalents(unitats, "\xB0"));
    const float d = static_cast<float>(graus ? TOLERANCIA_DEFECTE_GRAUS : TOLERANCIA_DEFECTE);
    const float e = 1.0f / 8388608.0f; // 2^-23
    // Slightly below the default, by one float rounding step (2^-23 of it), so that a default that
    // has passed through text or a double is not rejected as too small.
    const float limit = d - e * d;
    // One value drives all the snaps. An arc_snap of 0.5 sets undershoot, node_snap and dangle to
    // 0.5; one below the limit, negative included, turns all four to 0. The precision and
    // pseudogen take the default, whatever they held.
    if (t->indicadors & TOLERANCIES_UN_AJUST)
    {
        if (t->arc_snap < limit)
            t->arc_snap = t->undershoot = t->node_snap = t->dangle = 0.0f;
        else
            t->undershoot = t->node_snap = t->dangle = t->arc_snap;
        t->precisio = t->pseudogen = d;
        return 0;
    }
    // A negative value asks for the default, whereas 0 is kept and has its own meaning:
    // AjustaExtremsITrams, for one, skips a rule whose tolerance is 0.
    if (t->arc_snap < 0) t->arc_snap = d;
    // Unlike the others, the precision cannot be 0: anything below the limit is raised to the
    // default. So 0 becomes 1e-05 here, while an arc_snap of 0 stays 0.
    if (t->precisio < 0 || t->precisio < limit) t->precisio = d;
    if (t->pseudogen < 0) t->pseudogen = d;
    if (t->undershoot < 0) t->undershoot = d;
    if (t->node_snap < 0) t->node_snap = d;
    if (t->dangle < 0) t->dangle = d;
    // The expected order is precisio, pseudogen, arc_snap, undershoot, node_snap, dangle, from
    // small to large. Only neighbours are compared, and a 0 drops out of its pairs: with arc_snap
    // at 0, pseudogen is not checked against undershoot. These are notices only; the values stay
    // as given.
    if (t->indicadors & TOLERANCIES_AVISA_ORDRE)
    {
        if (t->pseudogen != 0 && t->precisio > t->pseudogen)
            Informa(msg_general::Precisio_major_que_pseudogen);
        if (t->pseudogen != 0 && t->arc_snap != 0 && t->pseudogen > t->arc_snap)
            Informa(msg_general::Pseudogen_major_que_arc_snap);
        if (t->arc_snap != 0 && t->undershoot != 0 && t->arc_snap > t->undershoot)
            Informa(msg_general::Arc_snap_major_que_undershoot);
        if (t->undershoot != 0 && t->node_snap != 0 && t->undershoot > t->node_snap)
            Informa(msg_general::Undershoot_major_que_node_snap);
        if (t->node_snap != 0 && t->dangle != 0 && t->node_snap > t->dangle)
            Informa(msg_general::Node_snap_major_que_dangle);
    }
    return 0;
}

uint32_t ComparaSistRefCapesEntrada(MAGATZEM_LINIES *m, uint32_t proposit, uint32_t referencia)
{
    // The index is checked before use, which also refuses an empty list of layers.
    if (referencia >= m->n_capes || !m->capes) return 1;
    const char *sortida = m->tipus_sortida ? m->tipus_sortida : "";
    // Output as points needs ".pnt" and output as arcs needs ".arc". The test is made before a
    // file is read, so a wrong type fails early.
    bool vol_punts = (m->opcions & (OPCIO_LINIES_PUNT_PER_VERTEX | OPCIO_LINIES_PUNTS)) != 0;
    if ((vol_punts && strcmp(sortida, ".pnt") != 0) ||
        ((m->opcions & OPCIO_LINIES_ARCS) && strcmp(sortida, ".arc") != 0))
    {
        std::string text = DonaTextMissatge(msg_general::Format_vector_no_suportat);
        // The full stop of the message becomes a colon, because the output name follows it on the
        // same line.
        std::replace(text.begin(), text.end(), '.', ':');
        MostraErrorFormat("%s %s", text.c_str(), m->nom_sortida ? m->nom_sortida : "");
        return 1;
    }
    // Must come before the loop, whose comparisons read and update md_resultat.
    if (!MetaDadesReferencia(m, m->capes[referencia])) return 1;
    for (uint32_t k = 0; k < m->n_capes; k++)
    {
        CAPA_ENTRADA_LINIES *c = &m->capes[k];
        DOC_VECTOR *doc = DocumentacioCapa(*c);
        if (!doc) return 1;
        // The geometry is fixed first, and a refusal there skips the comparison. The result is
        // kept in ok so that doc is released on both paths before returning.
        bool ok = FixaGeometria(m, c, doc, proposit) &&
                  (k == 0 || ComparaAmbReferencia(m, *c, m->capes[referencia], doc));
        AlliberaDocVector(doc);
        if (!ok) return 1;
        std::string cami = Cami(*c);
        FILE *f = ObreFitxer(cami.c_str(), "rb");
        if (f)
            fclose(f);
        else
            MostraErrorMissatge(msg_general::No_puc_obrir_s, cami.c_str());
    }
    bool punts = strcmp(sortida, ".pnt") == 0;
    std::string cami_sortida = std::string(m->nom_sortida ? m->nom_sortida : "") + sortida;
    for (uint32_t k = 0; k < m->n_capes; k++)
    {
        const CAPA_ENTRADA_LINIES &c = m->capes[k];
        // Only a layer of the output's own type could be the same file: point layers for ".pnt",
        // arc layers otherwise. Types are compared by pointer here too.
        if (c.tipus != (punts ? TIPUS_CAPA_PNT : TIPUS_CAPA_ARC)) continue;
        // The result must not be written over one of its own inputs, which are still to be read,
        // so a match refuses the run.
        if (EsMateixFitxer(Cami(c).c_str(), cami_sortida.c_str(), true, nullptr) != 0) return 1;
    }
    return 0;
}
