// Saving the selected elements of a layer as a new structured layer or appended to one.
//
//   file helpers      existence, types, whole writes and reads, a layer's files
//   DESAT_SELECCIO    names and checks, the new or extended output, placing points, arcs and
//                     polygons, record copies (laid out anew for an existing table of other
//                     widths), the joined arcs of converted polygons, node numbering, the index of
//                     existing elements, the finishing and the release
//   DesaVectorEstructuratFruitSeleccio  the entry point
#include "topogen/selection_extract.h"

#include "topogen/extract_arc_sources.h"
#include "topogen/extract_metadata.h"
#include "topogen/extract_nodes.h"
#include "topogen/extract_polygons.h"
#include "topogen/extract_protection.h"
#include "topogen/extract_table_layout.h"
#include "topogen/selection_elements.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_field_changes.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "dbf/dbf_stream_blocks.h"
#include "docrel/doc_utilities.h"
#include "dbf/dbf_rel_description.h"
#include "general/byte_moves.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/ini.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "rel/metadata_record.h"
#include "rel/metadata_versions.h"
#include "rel/polygon_arc_source.h"
#include "rel/rel_names.h"
#include "rel/technical_comments.h"
#include "topo/polygon_emancipation.h"
#include "vector/graphic_element_records.h"
#include "vector/height_section.h"
#include "vector/layer_families.h"
#include "vector/layer_tables.h"
#include "vector/node_geometry.h"
#include "vector/topology_records.h"
#include "vector/vector_header.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
const char MODUL[] = "topogen/selection_extract.cpp";

bool EsTipus(const char *tipus, const char *ext)
{
    return tipus && strcmp(tipus, ext) == 0;
}

// The files of an output layer of kind `k` with base `b`.
std::vector<std::string> FitxersCapa(const std::string &b, const char *k)
{
    std::vector<int> families;
    if (EsTipus(k, ".pnt"))
        families = {FAMILIA_PUNTS};
    else if (EsTipus(k, ".arc"))
        families = {FAMILIA_ARCS, FAMILIA_NODES};
    else
        families = {FAMILIA_POLIGONS};
    std::vector<std::string> v;
    for (int f : families)
    {
        const FAMILIA_CAPA_VECTOR &fa = FAMILIES_CAPA_VECTOR[f];
        for (const char *s : {fa.geometria, fa.taula, fa.metadades, fa.documentacio})
            v.push_back(b + s);
    }
    return v;
}

void EsborraCapa(const std::string &b, const char *k)
{
    if (EsTipus(k, ".pnt"))
        EsborraFitxersCapaPnt((b + ".pnt").c_str());
    else if (EsTipus(k, ".arc"))
        EsborraFitxersCapaArcs((b + ".arc").c_str(), ESBORRA_ARCS_I_NODES);
    else
        EsborraFitxersCapaPol((b + ".pol").c_str());
}

class DESAT_SELECCIO
{
  public:
    DESAT_SELECCIO(CONTEXT_SELECCIO *c, SELECCIO_OBJECTES *s) : ctx(c), sel(s) {}
    ~DESAT_SELECCIO()
    {
        Allibera();
        RestauraFontArcs();
    }
    int Executa();
    // After an exception out of Executa: the output as it was.
    void Desfes()
    {
        if (sortida_decidida)
            Falla();
        else
            proteccio.Restaura();
        RestauraFontArcs();
    }

  private:
    CONTEXT_SELECCIO *ctx;
    SELECCIO_OBJECTES *sel;
    std::string B, nom_vec, nom_taula, nom_rel, nom_doc, nom_nod, nom_taula_nod;
    const char *K = nullptr;
    bool punts = false, arcs = false, poligons = false, de_nodes = false;
    bool afegeix = false;
    // Whether the output is known to be appended to or new: from then on a failure also deletes
    // what was written.
    bool sortida_decidida = false;
    uint32_t primer = 0;
    COPIES_PROTECCIO proteccio;

    FILE *f_sortida = nullptr, *f_taula = nullptr;
    BASE_DADES_XP *bd_sortida = nullptr;
    bool taula_entrada_oberta = false;
    // The selected records, read in ascending order through blocks of the input table.
    std::optional<LECTOR_BLOCS_STREAM> lector_taula;
    // The buffers of the output streams, written a record or a list at a time: a few hundred
    // writes of a large output instead of one every 4 KiB. They outlive the streams.
    std::vector<char> memoria_sortida, memoria_taula;
    std::vector<unsigned char> registre, registre2;
    // The input table's header and record length and its identifier field.
    uint32_t mida_cap_entrada = 0, mida_reg_entrada = 0, offset_id_entrada = 0, amplada_id_entrada = 0;
    // The output table's: the input's layout, but when appending to a table of the same fields at
    // other widths.
    uint32_t mida_cap_sortida = 0, mida_reg_sortida = 0, offset_id_sortida = 0, amplada_id_sortida = 0;
    // The layouts of the input's, the existing and the output table, and whether records change
    // layout on their way (with `registre_font` to read them into).
    DISPOSICIO_TAULA disp_entrada, disp_existent, disp_sortida;
    bool reformata = false;
    uint32_t mida_cap_existent = 0, offset_id_existent = 0, amplada_id_existent = 0;
    std::vector<unsigned char> registre_font;
    std::vector<bool> renumerats; // fields whose values are written anew: identifier and nodes
    uint32_t n_registres = 0, seguent = 0;
    // NODE_INI and NODE_FI of an arc table, fields camps_nodes of the input's, where they lie in
    // the output's records (width 0 when absent).
    uint32_t offset_nodes_sortida[2] = {0, 0}, amplada_nodes_sortida[2] = {0, 0};
    uint32_t camps_nodes[2] = {UINT32_MAX, UINT32_MAX};
    // The element of each record written to the output table, in order; nodes of the arc output.
    std::vector<uint32_t> elements_registres;
    uint32_t n_nodes_sortida = 0;
    ENVOLUPANT env_capa{}, env_nodes{};
    uint8_t indicadors_entrada = 0;

    bool alcades = false;
    REGISTRE_3D *z_entrada = nullptr;
    std::vector<REGISTRE_3D> z_sortida;
    FILE *f_z = nullptr;
    char *nom_z = nullptr;
    double *z = nullptr;
    uint32_t capacitat_z = 0;

    REGISTRE_ARC *arcs_entrada = nullptr;
    REGISTRE_NODE *nodes_entrada = nullptr;
    // The records of the selected polygons only, by ascending number.
    std::vector<uint32_t> poligons_triats;
    std::vector<REGISTRE_POLIGON> registres_poligons_triats;
    const REGISTRE_POLIGON &PoligonEntrada(uint32_t element) const;

    // Placed elements (arcs and polygons; points are written as they are placed).
    std::vector<ARC_SELECCIO> llista_arcs;
    std::vector<POLIGON_SELECCIO> llista_poligons;
    // The existing elements of an appended layer, in their order, with their new numbers.
    std::vector<PUNT_SELECCIO> existents_punts;
    std::vector<ARC_SELECCIO> existents_arcs;
    std::vector<POLIGON_SELECCIO> existents_poligons;
    LLISTA_ITEMS_ARCS items;
    uint32_t n_items = 0;
    // The arc lists of the input's polygons and of the existing ones, each read through blocks of
    // a stream of its own, which no other read moves.
    FILE *f_llistes = nullptr, *f_llistes_existents = nullptr;
    std::optional<LECTOR_BLOCS_STREAM> lector_llistes, lector_llistes_existents;
    uint64_t offset_vertexs = 0;

    // The existing layer when appending, read from its copies.
    FILE *f_existent = nullptr, *f_taula_existent = nullptr;
    uint32_t n_existents = 0, n_registres_existents = 0, n_nodes_existents = 0;
    INDEX_REGISTRES_ELEMENT *index_existent = nullptr;
    REGISTRE_3D *z_existent = nullptr;
    bool existent_classe_12 = false;
    // Polygons of a converted input appended to a layer over other arcs: both are saved over a
    // join of the two arc layers (`arcs_units`, a temporary layer), the input's arcs numbered
    // after the existing ones; the context names the join until the end.
    std::string arcs_units;
    char *base_arcs_entrada = nullptr;
    uint32_t n_arcs_entrada = 0, n_arcs_existents = 0, desplacament_arcs = 0;
    std::vector<std::vector<unsigned char>> registres_existents; // of the element placed last

    bool PreparaNoms();
    bool ComprovaEntrades();
    bool ProtegeixSortida();
    bool PreparaNova();
    bool PreparaAfegit();
    bool ComprovaTaulaExistent();
    bool ComprovaArcsExistents();
    bool LlegeixExistents(const CAPCALERA_VECTOR &cap);
    bool LlegeixPuntsExistents(bool amb_alcades);
    bool LlegeixArcsExistents(bool amb_alcades);
    bool LlegeixPoligonsExistents(const CAPCALERA_VECTOR &cap);
    bool IndexaTaulaExistent();
    bool PreparaComuna();
    bool Entrades();
    bool ColocaExistentsRestants();
    bool Acaba(bool *taula_nodes_incompleta);
    bool AcabaTaula();
    bool Descriu();
    bool NumeraCampsTaula();
    bool EixamplaTaulaSortida();
    int UneixFontsArcs(const std::string &existents);
    bool ApuntaArcsUnits();
    void RestauraFontArcs();
    void AdoptaDisposicioSortida();
    template <class LLEGEIX>
    bool LlegeixComSortida(const DISPOSICIO_TAULA &d, std::vector<unsigned char> &desti, LLEGEIX llegeix);

    bool ColocaPunt(const PUNT_2D &p, FILE *f_z_font, const REGISTRE_3D *r3d);
    bool ColocaArc(const REGISTRE_ARC &r, const REGISTRE_ARC &vertexs_de, FILE *f_vertexs, const REGISTRE_3D *r3d);
    bool ColocaPoligon(const REGISTRE_POLIGON &r, const REGISTRE_POLIGON &llista_de,
                       LECTOR_BLOCS_STREAM &llistes);
    bool CopiaRegistresExistents(uint32_t k, uint32_t nou);
    bool CopiaRegistre(uint32_t registre_entrada, uint32_t nou, bool coincident);
    bool EscriuRegistre(const unsigned char *r, uint32_t element);
    void CampsNodes();
    bool IgualsLlevatNodes(const unsigned char *a, const unsigned char *b) const;
    uint32_t CercaExistentIgual(const void *element);
    void IndexaExistents();
    // The existing elements by the cell of their place (a point, or the lower corner of the
    // envelope), so that the equal one is looked for among neighbours only; those whose place has
    // no cell are always looked at.
    std::unordered_multimap<uint64_t, uint32_t> cel_les_existents;
    std::vector<uint32_t> existents_sense_cel_la;
    bool LlegeixElement(const OBJECTE_SELECCIONAT &e, PUNT_2D *p);
    bool CreixVertexs(uint32_t n);

    void Tanca();
    void Allibera();
    void Falla();
};

bool DESAT_SELECCIO::PreparaNoms()
{
    K = ctx->tipus_sortida;
    B = ctx->base_sortida;
    punts = EsTipus(K, ".pnt");
    arcs = EsTipus(K, ".arc");
    poligons = EsTipus(K, ".pol");
    de_nodes = EsTipus(ctx->tipus_entrada, ".nod");
    if (!punts && !arcs && !poligons)
    {
        ErrorIntern(__LINE__, MODUL,
                    std::string("\n").append(DonaTextMissatge(msg_general::Programa_avortara)));
        return false;
    }
    nom_vec = B + K;
    nom_taula = B + DonaNomTaulaCapa(K);
    nom_rel = B + DonaSufixRelDeExtensio(K);
    nom_doc = B + DonaExtensioDoc(K);
    nom_nod = B + ".nod";
    nom_taula_nod = B + DonaNomTaulaCapa(".nod");
    return true;
}

// The trailing set, checked whole before anything is written: ascending elements and records,
// each inside the input.
bool DESAT_SELECCIO::ComprovaEntrades()
{
    const uint32_t n = sel->n_objectes;
    const OBJECTE_SELECCIONAT *l = sel->llista;
    primer = n - 1;
    while (primer > 0 && l[primer - 1].conjunt == l[n - 1].conjunt)
        primer--;
    for (uint32_t i = primer; i < n; i++)
    {
        if (i > primer && l[i].element < l[i - 1].element)
        {
            MostraErrorMissatge(msg_general::Objectes_seleccionats_no_ordenats);
            return false;
        }
        if (i > primer && l[i].registre < l[i - 1].registre)
        {
            MostraErrorMissatge(msg_general::Registres_seleccionats_no_ordenats);
            return false;
        }
        if (l[i].element >= ctx->n_elements)
        {
            MostraErrorMissatge(msg_general::Objecte_seleccionat_inexistent);
            return false;
        }
        if (l[i].registre >= ctx->taula->nregistres)
        {
            MostraErrorMissatge(msg_general::Registre_seleccionat_inexistent);
            return false;
        }
    }
    return true;
}

// Every file of the output layer (and, for polygons of a converted input, of the arc layer they
// will stand on, or, replaced with option 0x08, of the arc layer they were built from) is copied
// first, or noted as absent, so that a failure puts the layer back as it was.
bool DESAT_SELECCIO::ProtegeixSortida()
{
    for (const std::string &f : FitxersCapa(B, K))
        if (!proteccio.Protegeix(f)) return false;
    // Polygons of a converted input are made self-contained at the end, in place: their arc layer
    // takes the output's name.
    if (poligons && (ctx->opcions & SELECCIO_ENTRADA_CONVERTIDA))
        for (const std::string &f : FitxersCapa(B, ".arc"))
            if (!proteccio.Protegeix(f)) return false;
    if (ComprovaAccesFitxer(nom_vec.c_str(), 0) != 0 || !(ctx->opcions & SELECCIO_ESBORRA_SORTIDA))
        return true;
    if (poligons && (ctx->opcions & SELECCIO_ENTRADA_CONVERTIDA))
    {
        char arcs_existents[MIDA_CAMI];
        DonaFitxerArcsDePoligons(arcs_existents, nom_vec.c_str());
        std::string base = *arcs_existents ? DonaCamiSenseExtensio(arcs_existents) : "";
        std::string arcs_entrada = std::string(ctx->base_arcs ? ctx->base_arcs : "") + ".arc";
        // Never the arcs the input itself stands on.
        if (!base.empty() && EsMateixFitxer((base + ".arc").c_str(), arcs_entrada.c_str(), false, nullptr) == 0)
        {
            for (const std::string &f : FitxersCapa(base, ".arc"))
                if (!proteccio.Protegeix(f)) return false;
            EsborraFitxersCapaArcs((base + ".arc").c_str(), ESBORRA_ARCS_I_NODES);
        }
    }
    EsborraCapa(B, K);
    return true;
}

bool DESAT_SELECCIO::PreparaNova()
{
    f_sortida = ObreFitxer(nom_vec.c_str(), "w+b");
    if (!f_sortida)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_vec.c_str());
        return false;
    }
    bd_sortida = CreaBDXP(0);
    if (!bd_sortida || CopiaBDXP(bd_sortida, ctx->taula) != 0)
    {
        MostraSenseMemoria();
        return false;
    }
    bd_sortida->nregistres = 0;
    bd_sortida->pf = nullptr;
    bd_sortida->FitxerMemoria = nullptr;
    bd_sortida->ModeAcces = 0;
    if (CreaNouFitxerDBF(bd_sortida, nom_taula.c_str(), g_ModeInteraccio == 1) != 1)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom_taula.c_str());
        return false;
    }
    mida_cap_sortida = bd_sortida->OffsetPrimerRegistre;
    return true;
}

// The existing table holds the input's fields, each maybe at another width: the records of either
// table are laid out as the output's, whose fields widen where the appended values need it.
bool DESAT_SELECCIO::ComprovaTaulaExistent()
{
    BASE_DADES_XP *existent = ObreDBFAmbREL(nom_taula.c_str());
    if (!existent) return false;
    const bool iguals =
        SonMateixosCampsTaules(existent, ctx->taula) && existent->IdGrafic == ctx->taula->IdGrafic;
    mida_cap_sortida = mida_cap_existent = existent->OffsetPrimerRegistre;
    if (iguals)
    {
        disp_existent = DisposicioTaula(existent);
        offset_id_existent = disp_existent.camps[existent->IdGrafic].offset;
        amplada_id_existent = disp_existent.camps[existent->IdGrafic].amplada;
    }
    TancaIAlliberaBDXP(existent, nullptr, 0);
    if (!iguals)
    {
        MostraErrorMissatge(msg_general::Fitxers_s_s_estructura_DBF_diferent, B.c_str(), ctx->base_entrada);
        return false;
    }
    reformata = !SonIgualsDisposicions(disp_existent, disp_entrada);
    return true;
}

// The existing polygons stand on the input's arcs, or on arcs that can be joined with them.
bool DESAT_SELECCIO::ComprovaArcsExistents()
{
    char arcs_existents[MIDA_CAMI];
    DonaFitxerArcsDePoligons(arcs_existents, nom_vec.c_str());
    if (!*arcs_existents) return false;
    const std::string existents = DonaCamiSenseExtensio(arcs_existents);
    std::string a = existents + ".arc";
    std::string b = std::string(ctx->base_arcs ? ctx->base_arcs : "") + ".arc";
    if (EsMateixFitxer(a.c_str(), b.c_str(), false, nullptr) == 1) return true;
    const int unides = UneixFontsArcs(existents);
    if (unides == 2)
        MostraErrorMissatge(msg_general::Font_ARC_fitxers_s_s_diferent, B.c_str(), ctx->base_entrada);
    return unides == 0;
}

bool DESAT_SELECCIO::LlegeixPuntsExistents(bool amb_alcades)
{
    existents_punts.resize(n_existents);
    for (uint32_t k = 0; k < n_existents; k++)
    {
        PUNT_2D p;
        if (fread(&p, 1, sizeof p, f_existent) != sizeof p)
        {
            MostraErrorLectura(nom_vec.c_str());
            return false;
        }
        existents_punts[k] = {p.x, p.y, ELEMENT_NO_COL_LOCAT};
    }
    return !amb_alcades || (z_existent = LlegeixRegistres3DPunts(f_existent, n_existents, nullptr, nullptr));
}

// The existing arcs, and the count of the nodes their numbers run over.
bool DESAT_SELECCIO::LlegeixArcsExistents(bool amb_alcades)
{
    FILE *f_nod = proteccio.NomCopia(nom_nod) ? ObreFitxer(proteccio.NomCopia(nom_nod), "rb") : nullptr;
    CAPCALERA_VECTOR cap_nod;
    bool ok_nod = f_nod && LlegeixCapcaleraVectorV11(f_nod, ".nod", &cap_nod, nom_nod.c_str()) == 0;
    if (f_nod) fclose(f_nod);
    if (!ok_nod)
    {
        if (!f_nod) MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_nod.c_str());
        return false;
    }
    n_nodes_existents = cap_nod.n_elements;
    REGISTRE_ARC *r = LlegeixRegistresArcs(f_existent, n_existents, nom_vec.c_str(), true);
    if (!r) return false;
    existents_arcs.resize(n_existents);
    for (uint32_t k = 0; k < n_existents; k++)
        existents_arcs[k] = {r[k], ELEMENT_NO_COL_LOCAT};
    if (amb_alcades) z_existent = LlegeixRegistres3DArcs(f_existent, r, n_existents, nullptr, nullptr);
    free(r);
    return !amb_alcades || z_existent;
}

// The existing polygons but the universal one, which is traced anew.
bool DESAT_SELECCIO::LlegeixPoligonsExistents(const CAPCALERA_VECTOR &cap)
{
    existent_classe_12 = ClassificaIndicadorsCapcalera(cap.indicadors) != 0;
    if (cap.n_elements == 0)
    {
        MostraErrorLectura(nom_vec.c_str());
        return false;
    }
    n_existents = cap.n_elements - 1;
    REGISTRE_POLIGON *r =
        LlegeixRegistresPoligons(f_existent, cap.n_elements, n_arcs_existents, nom_vec.c_str(), true);
    if (!r) return false;
    existents_poligons.resize(n_existents);
    for (uint32_t k = 0; k < n_existents; k++)
        existents_poligons[k] = {r[k + 1], ELEMENT_NO_COL_LOCAT};
    free(r);
    return true;
}

// The existing layer's elements, after its header `cap`; its heights only when both layers have
// them (either way round a warning says which are left out).
bool DESAT_SELECCIO::LlegeixExistents(const CAPCALERA_VECTOR &cap)
{
    if (poligons) return LlegeixPoligonsExistents(cap);
    n_existents = cap.n_elements;
    const bool existent_3d = (cap.indicadors & INDICADOR_SECCIO_3D) != 0;
    if (!existent_3d && ctx->indicador_3d)
    {
        MostraErrorFormat("%s\n%s", FormataMissatge(msg_general::Fitxer_s_sense_alcades, nom_vec.c_str()).c_str(),
                          DonaTextMissatge(msg_general::Informacio_altimetrica_ignorada).c_str());
        ctx->indicador_3d = 0;
    }
    else if (existent_3d && !ctx->indicador_3d)
        MostraErrorFormat("%s\n%s", FormataMissatge(msg_general::Fitxer_s_amb_alcades, nom_vec.c_str()).c_str(),
                          DonaTextMissatge(msg_general::Informacio_altimetrica_ignorada).c_str());
    const bool amb_alcades = existent_3d && ctx->indicador_3d;
    return punts ? LlegeixPuntsExistents(amb_alcades) : LlegeixArcsExistents(amb_alcades);
}

// The records of each existing element, found by their identifier field in the existing table.
bool DESAT_SELECCIO::IndexaTaulaExistent()
{
    f_taula_existent = proteccio.ObreCopia(nom_taula, msg_general::No_puc_crear_temporal_s);
    if (!f_taula_existent) return false;
    n_registres_existents = LlegeixNombreRegistresDBF(f_taula_existent);
    if (n_registres_existents == 0xFFFFFFFFu)
    {
        MostraErrorLectura(nom_taula.c_str());
        return false;
    }
    const uint32_t n_index = poligons ? n_existents + 1 : n_existents;
    if (n_index && n_registres_existents)
    {
        index_existent =
            IndexaRegistresPerIdGrafic(f_taula_existent, n_index, n_registres_existents, mida_cap_existent,
                                       disp_existent.mida_registre, offset_id_existent, amplada_id_existent);
        if (!index_existent)
        {
            MostraErrorMissatge(msg_general::No_mem_processar);
            return false;
        }
    }
    return true;
}

// The existing layer, read from its copies, is checked against the input, its elements indexed by
// place and its records by element, and its files are written anew.
bool DESAT_SELECCIO::PreparaAfegit()
{
    if (!ComprovaTaulaExistent()) return false;
    if (poligons && !ComprovaArcsExistents()) return false;
    f_existent = proteccio.ObreCopia(nom_vec, msg_general::No_puc_obrir_s);
    if (!f_existent) return false;
    CAPCALERA_VECTOR cap;
    if (LlegeixCapcaleraVectorV11(f_existent, K, &cap, nom_vec.c_str()) != 0) return false;
    env_capa = cap.envolupant;
    try
    {
        if (!LlegeixExistents(cap)) return false;
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem_processar);
        return false;
    }
    try
    {
        IndexaExistents();
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem_processar);
        return false;
    }
    MostraInformacioMissatge(msg_general::Fitxer_vector_s_existeix_afegir, nom_vec.c_str());
    f_sortida = ObreFitxer(nom_vec.c_str(), "w+b");
    if (!f_sortida)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_vec.c_str());
        return false;
    }
    return IndexaTaulaExistent();
}

// Gives `f`, opened and not used yet, the buffer `memoria`.
void AmpliaMemoriaFlux(FILE *f, std::vector<char> &memoria)
{
    memoria.resize(MIDA_BLOC_REGISTRES_DBF);
    setvbuf(f, memoria.data(), _IOFBF, memoria.size());
}

bool DESAT_SELECCIO::PreparaComuna()
{
    AmpliaMemoriaFlux(f_sortida, memoria_sortida);
    if (ObreFitxerBDXP(ctx->taula, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0 || !ctx->taula->pf)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, ctx->taula->NomFitxer);
        return false;
    }
    taula_entrada_oberta = true;
    if (reformata && !EixamplaTaulaSortida()) return false;
    lector_taula.emplace(ctx->taula->pf);
    f_taula = ObreFitxer(nom_taula.c_str(), "r+b");
    if (f_taula) AmpliaMemoriaFlux(f_taula, memoria_taula);
    if (!f_taula || fseeko(f_taula, off_t(mida_cap_sortida), SEEK_SET) != 0)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_taula.c_str());
        return false;
    }
    if (ObreFitxersContextSeleccio(ctx, "rb")) return false;
    FILE *f_entrada = ctx->f_principal ? ctx->f_principal : ctx->f_arcs;
    CAPCALERA_VECTOR cap;
    if (fseeko(f_entrada, 0, SEEK_SET) != 0 || LlegeixCapcaleraVectorV11(f_entrada, ctx->tipus_entrada, &cap) != 0)
        return false;
    indicadors_entrada = cap.indicadors;
    alcades = ctx->indicador_3d != 0 && !de_nodes;
    if (poligons)
    {
        // Record 0 is the universal polygon's, blank until it is traced.
        std::vector<unsigned char> blanc(mida_reg_sortida, ' ');
        if (!EscriuRegistre(blanc.data(), 0)) return false;
        seguent = 1;
        const std::string nom_pol = std::string(ctx->base_entrada) + ".pol";
        for (uint32_t i = primer; i < sel->n_objectes; i++)
            if (poligons_triats.empty() || poligons_triats.back() != sel->llista[i].element)
                poligons_triats.push_back(sel->llista[i].element);
        registres_poligons_triats.resize(poligons_triats.size());
        if (!LlegeixRegistresPoligonsTriats(ctx->f_principal, ctx->n_elements, n_arcs_entrada,
                                            poligons_triats.data(), poligons_triats.size(),
                                            registres_poligons_triats.data(), nom_pol.c_str(), true))
            return false;
        if (!(f_llistes = ObreFitxer(nom_pol.c_str(), "rb")))
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, nom_pol.c_str());
            return false;
        }
        lector_llistes.emplace(f_llistes);
        if (afegeix)
        {
            if (!(f_llistes_existents = proteccio.ObreCopia(nom_vec, msg_general::No_puc_obrir_s)))
                return false;
            lector_llistes_existents.emplace(f_llistes_existents);
        }
        return true;
    }
    if (de_nodes)
    {
        arcs_entrada = LlegeixRegistresArcs(ctx->f_arcs, ctx->n_arcs, nullptr, true);
        nodes_entrada = arcs_entrada ? LlegeixRegistresNodes(ctx->f_principal, ctx->n_elements, nullptr, true) : nullptr;
        if (!nodes_entrada) return false;
    }
    else if (arcs)
    {
        arcs_entrada = LlegeixRegistresArcs(ctx->f_arcs, ctx->n_elements, nullptr, true);
        if (!arcs_entrada) return false;
    }
    if (alcades)
    {
        z_entrada = punts ? LlegeixRegistres3DPunts(ctx->f_arcs, ctx->n_elements, nullptr, nullptr)
                          : LlegeixRegistres3DArcs(ctx->f_arcs, arcs_entrada, ctx->n_elements, nullptr, nullptr);
        if (!z_entrada) return false;
        if (!ObreNouFitxerTopologic3D(&f_z, &nom_z, nullptr, nullptr, nullptr)) return false;
    }
    // Points follow their header; arc vertices are written from the start and moved at the end.
    if (fseeko(f_sortida, punts ? MIDA_CAPCALERA_VECTOR : 0, SEEK_SET) != 0)
    {
        MostraErrorEscriptura(nom_vec.c_str());
        return false;
    }
    return true;
}

bool DESAT_SELECCIO::EscriuRegistre(const unsigned char *r, uint32_t element)
{
    if (!EscriuBlocFitxer(f_taula, r, mida_reg_sortida))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_fitxer_desti);
        return false;
    }
    elements_registres.push_back(element);
    n_registres++;
    return true;
}

bool DESAT_SELECCIO::CreixVertexs(uint32_t n)
{
    if (n <= ctx->capacitat_vertexs) return true;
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
        InicialitzaRegistre3D(&r, OFFSET_Z_SENSE_VALORS, 0);
        if (r3d && (LlegeixValorsZElement(&z, &capacitat_z, r3d, 1, f_z_font) != 0 ||
                    EscriuValorsZElement(&r, z, r3d->codi_nz, 1, f_z) != 0))
            return false;
        z_sortida.push_back(r);
    }
    return true;
}

bool DESAT_SELECCIO::ColocaArc(const REGISTRE_ARC &r, const REGISTRE_ARC &vertexs_de, FILE *f_vertexs,
                               const REGISTRE_3D *r3d)
{
    const uint32_t nv = vertexs_de.n_vertexs;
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
    if (fseeko(f_sortida, off_t(offset_vertexs), SEEK_SET) != 0 ||
        !EscriuBlocFitxer(f_sortida, ctx->vertexs, size_t(nv) * MIDA_VERTEX))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_fitxer_desti);
        return false;
    }
    ARC_SELECCIO a = {r, seguent};
    a.arc.offset_vertexs = uint32_t(offset_vertexs);
    a.arc.n_vertexs = nv;
    llista_arcs.push_back(a);
    const PUNT_2D *v = reinterpret_cast<const PUNT_2D *>(ctx->vertexs);
    AmpliaEnvolupantAmbVertex(&v[0], &env_nodes);
    AmpliaEnvolupantAmbVertex(&v[nv - 1], &env_nodes);
    offset_vertexs += uint64_t(MIDA_VERTEX) * nv;
    if (offset_vertexs > 0xFFFFFFFFu)
    {
        MostraErrorEscriptura(nom_vec.c_str());
        return false;
    }
    if (alcades)
    {
        REGISTRE_3D z3;
        InicialitzaRegistre3D(&z3, OFFSET_Z_SENSE_VALORS, 0);
        if (r3d && (LlegeixValorsZElement(&z, &capacitat_z, r3d, nv, f_vertexs) != 0 ||
                    EscriuValorsZElement(&z3, z, r3d->codi_nz, nv, f_z) != 0))
            return false;
        z_sortida.push_back(z3);
    }
    return true;
}

bool DESAT_SELECCIO::ColocaPoligon(const REGISTRE_POLIGON &r, const REGISTRE_POLIGON &llista_de,
                                   LECTOR_BLOCS_STREAM &llistes)
{
    POLIGON_SELECCIO p = {r, seguent};
    p.poligon.n_arcs = llista_de.n_arcs;
    llista_poligons.push_back(p);
    const uint32_t primer_item = n_items;
    if (!LlegeixLlistaPoligonExtracte(llistes, llista_de, seguent, ctx->n_arcs, items, &n_items))
        return false;
    // Over joined arc layers the input's arcs follow the existing ones.
    if (&llistes == &*lector_llistes)
        for (uint32_t i = primer_item; i < n_items; i++)
            items[i].arc += desplacament_arcs;
    return true;
}

// The existing polygons stand on `existents`, the input's on other arcs: with a converted input
// (a temporary layer of polygons that share no arcs and trace no universal polygon) both are put
// over a join of the two arc layers, which the output, made self-contained at the end, leaves.
// 0 joined, 1 after a message, 2 the arcs cannot be joined.
int DESAT_SELECCIO::UneixFontsArcs(const std::string &existents)
{
    if (!(ctx->opcions & SELECCIO_ENTRADA_CONVERTIDA) || !ctx->base_arcs) return 2;
    FILE *f = ObreFitxer((std::string(ctx->base_entrada) + ".pol").c_str(), "rb");
    CAPCALERA_VECTOR cap;
    const bool llegida = f && LlegeixCapcaleraVectorV11(f, ".pol", &cap) == 0;
    if (f) fclose(f);
    if (!llegida || (!(cap.indicadors & 0x20) && ClassificaIndicadorsCapcalera(cap.indicadors) == 0))
        return 2;
    char *nom = CreaNomFitxerTemporal("TMP", ".arc");
    if (!nom) return 1;
    arcs_units = DonaCamiSenseExtensio(nom);
    free(nom);
    uint32_t n_a = 0, n = 0;
    const int r = UneixCapesArcs(existents.c_str(), ctx->base_arcs, arcs_units.c_str(), &n_a, &n);
    char *base = r == CAPES_ARCS_UNIDES ? strdup(arcs_units.c_str()) : nullptr;
    if (!base)
    {
        if (r == CAPES_ARCS_UNIDES) MostraSenseMemoria();
        EsborraFitxersCapaArcs((arcs_units + ".arc").c_str(), ESBORRA_ARCS_I_NODES);
        arcs_units.clear();
        return r == CAPES_ARCS_DIFERENTS ? 2 : 1;
    }
    base_arcs_entrada = ctx->base_arcs;
    ctx->base_arcs = base;
    n_arcs_existents = desplacament_arcs = n_a;
    ctx->n_arcs = n;
    items.assign(2 * size_t(n), ENTRADA_ARC_POLIGON_MEMORIA{});
    return 0;
}

// The appended layer's description keeps the arcs it stood on: it names the join instead, which
// the emancipation then reads.
bool DESAT_SELECCIO::ApuntaArcsUnits()
{
    char relatiu[MIDA_CAMI], carpeta[MIDA_CAMI];
    if (!DonaCamiAbsolut(relatiu, (arcs_units + ".arc").c_str()))
        CopiaCadenaLimitada(relatiu, (arcs_units + ".arc").c_str(), sizeof relatiu);
    char absolut[MIDA_CAMI];
    CopiaDirectoriDeCami(carpeta, sizeof carpeta,
                         DonaCamiAbsolut(absolut, nom_vec.c_str()) ? absolut : nom_vec.c_str());
    FesCamiRelatiu(carpeta, relatiu);
    const int rel4 = EstatVersMetaDadesAlmenys4(nom_rel.c_str());
    if (rel4 < 0) return false;
    if (rel4)
    {
        EscriuCadenaINI(nullptr, nullptr, nullptr, nom_rel.c_str());
        const bool escrit =
            EscriuCadenaINI(SECCIO_ASPECTES_TECNICS, "ArcSource", relatiu, nom_rel.c_str()) == 1;
        EscriuCadenaINI(nullptr, nullptr, nullptr, nom_rel.c_str());
        if (escrit) return true;
        MostraErrorEscriptura(nom_rel.c_str());
        return false;
    }
    if (EscriuClauDoc(B.c_str(), ".dvp", "ARC source", relatiu, 1) == 0) return true;
    MostraErrorEscriptura(nom_doc.c_str());
    return false;
}

// The context names the input's own arcs again, and the join goes.
void DESAT_SELECCIO::RestauraFontArcs()
{
    if (base_arcs_entrada)
    {
        free(ctx->base_arcs);
        ctx->base_arcs = base_arcs_entrada;
        ctx->n_arcs = n_arcs_entrada;
        base_arcs_entrada = nullptr;
    }
    if (!arcs_units.empty()) EsborraFitxersCapaArcs((arcs_units + ".arc").c_str(), ESBORRA_ARCS_I_NODES);
    arcs_units.clear();
}

// A record laid out as `d`, read by `llegeix` (given where to put it; false after its message),
// in `desti` laid out as the output's: read into `desti` itself when the layouts agree.
template <class LLEGEIX>
bool DESAT_SELECCIO::LlegeixComSortida(const DISPOSICIO_TAULA &d, std::vector<unsigned char> &desti,
                                       LLEGEIX llegeix)
{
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
    registres_existents.clear();
    const uint32_t element = poligons ? k + 1 : k;
    if (!index_existent || index_existent[element].n == 0) return true;
    const INDEX_REGISTRES_ELEMENT &ix = index_existent[element];
    for (uint32_t j = 0; j < ix.n; j++)
    {
        const uint32_t mida = disp_existent.mida_registre;
        const uint64_t o = uint64_t(ix.offset) + uint64_t(j) * mida;
        if (!LlegeixComSortida(disp_existent, registre2, [&](unsigned char *r) {
                if (LlegeixBlocFitxer(f_taula_existent, o, r, mida)) return true;
                MostraErrorLectura(nom_taula.c_str());
                return false;
            }))
            return false;
        PosaNumeroCamp(registre2.data(), offset_id_sortida, amplada_id_sortida, nou);
        if (!EscriuRegistre(registre2.data(), nou)) return false;
        registres_existents.emplace_back(registre2.begin(), registre2.begin() + mida_reg_sortida);
    }
    return true;
}

bool DESAT_SELECCIO::CopiaRegistre(uint32_t r, uint32_t nou, bool coincident)
{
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

// The node fields of an arc table, whose values are renumbered at the end.
void DESAT_SELECCIO::CampsNodes()
{
    if (!arcs) return;
    const BASE_DADES_XP *bd = ctx->taula;
    const uint32_t camps[2] = {CampGeoTopoTaula(bd, GEOTOPO_NODE_INI), CampGeoTopoTaula(bd, GEOTOPO_NODE_FI)};
    for (int k = 0; k < 2; k++)
        if (camps[k] < bd->ncamps)
        {
            offset_nodes_sortida[k] = bd->Camp[camps[k]].BytesAcumulats;
            amplada_nodes_sortida[k] = DonaAmpladaCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, camps[k]);
            if (uint64_t(offset_nodes_sortida[k]) + amplada_nodes_sortida[k] > mida_reg_entrada)
                amplada_nodes_sortida[k] = 0;
            else
                camps_nodes[k] = camps[k];
        }
}

// The output table, when appending a table of other widths, widened where the selected records
// need it; the numbers written anew are widened, by their values, at the end.
bool DESAT_SELECCIO::EixamplaTaulaSortida()
{
    std::vector<uint32_t> amplades;
    for (const DISPOSICIO_TAULA::CAMP &c : disp_existent.camps)
        amplades.push_back(c.amplada);
    const OBJECTE_SELECCIONAT *l = sel->llista;
    const uint32_t mida = mida_reg_entrada;
    registre_font.assign(size_t(std::max(mida, disp_existent.mida_registre)) + 1, 0);
    for (uint32_t i = primer; i < sel->n_objectes; i++)
    {
        // The records Entrades copies: all but those of the universal polygon.
        if (poligons && l[i].element == 0 && !(i > primer && l[i].element == l[i - 1].element)) continue;
        if (!LlegeixBlocFitxer(ctx->taula->pf, uint64_t(mida_cap_entrada) + uint64_t(l[i].registre) * mida,
                               registre_font.data(), mida))
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
            return false;
        }
        AmpliaAmpladesValors(registre_font.data(), disp_entrada, &amplades, renumerats);
    }
    if (!EixamplaCampsTaula(nom_taula.c_str(), amplades)) return false;
    BASE_DADES_XP *bd = ObreDBF(nom_taula.c_str(), OBRE_DBF_SENSE_REL);
    if (!bd) return false;
    disp_sortida = DisposicioTaula(bd);
    mida_cap_sortida = bd->OffsetPrimerRegistre;
    AlliberaBDXP(bd);
    if (disp_sortida.camps.size() != disp_entrada.camps.size())
    {
        ErrorIntern(__LINE__, MODUL);
        return false;
    }
    AdoptaDisposicioSortida();
    registre_font.resize(size_t(std::max(mida, disp_existent.mida_registre)) + 1, 0);
    registre.assign(size_t(mida_reg_sortida) + 1, 0);
    registre2.assign(size_t(mida_reg_sortida) + 1, 0);
    return true;
}

// Record length, identifier and node fields of the output's layout.
void DESAT_SELECCIO::AdoptaDisposicioSortida()
{
    mida_reg_sortida = disp_sortida.mida_registre;
    const uint32_t id = ctx->taula->IdGrafic;
    offset_id_sortida = disp_sortida.camps[id].offset;
    amplada_id_sortida = disp_sortida.camps[id].amplada;
    for (int k = 0; k < 2; k++)
        if (camps_nodes[k] != UINT32_MAX)
        {
            offset_nodes_sortida[k] = disp_sortida.camps[camps_nodes[k]].offset;
            amplada_nodes_sortida[k] = disp_sortida.camps[camps_nodes[k]].amplada;
        }
}

// Equal records but for their node fields: an existing record names the nodes of the earlier
// extract, a selected one those of its source, and both are renumbered alike at the end.
bool DESAT_SELECCIO::IgualsLlevatNodes(const unsigned char *a, const unsigned char *b) const
{
    uint32_t ini = 0;
    int ordre[2] = {0, 1};
    if (offset_nodes_sortida[1] < offset_nodes_sortida[0]) std::swap(ordre[0], ordre[1]);
    for (int k : ordre)
    {
        if (amplada_nodes_sortida[k] == 0) continue;
        const uint32_t o = offset_nodes_sortida[k];
        if (o > ini && memcmp(a + ini, b + ini, o - ini) != 0) return false;
        ini = std::max(ini, o + amplada_nodes_sortida[k]);
    }
    return ini >= mida_reg_sortida || memcmp(a + ini, b + ini, mida_reg_sortida - ini) == 0;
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
        AlliberaBDXP(t.bd);
        t.bd = nullptr;
        if (!EixamplaCampsTaula(nom_taula.c_str(), necessaries)) return false;
    }
    // Numbers that fit were written as the records were: only the node fields are left.
    if (!arcs && !eixamplada) return true;
    if (!t.bd && !(t.bd = ObreDBF(nom_taula.c_str(), OBRE_DBF_SENSE_REL))) return false;
    const uint32_t mida = t.bd->BytesPerRegistre, cap = t.bd->OffsetPrimerRegistre;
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
        if (fseeko(f, off_t(o), SEEK_SET) != 0 || !EscriuBlocFitxer(f, r.data(), mida))
        {
            MostraErrorEscriptura(nom_taula.c_str());
            ok = false;
        }
    }
    if (fclose(f) != 0 && ok)
    {
        MostraErrorEscriptura(nom_taula.c_str());
        ok = false;
    }
    return ok;
}

// Side of the cells: twice the tolerance of equal places.
const double CEL_LA = 2e-5;

// The cell of a coordinate, false when it has none (not finite or too far out).
bool Cel_la(double v, int64_t *c)
{
    double q = std::floor(v / CEL_LA);
    if (!std::isfinite(q) || std::fabs(q) > 1e15) return false;
    *c = int64_t(q);
    return true;
}

uint64_t ClauCel_la(int64_t cx, int64_t cy)
{
    return uint64_t(cx) * 0x9E3779B97F4A7C15ull ^ uint64_t(cy);
}

// The place an element is indexed by.
PUNT_2D LlocElement(const void *e, const char *tipus)
{
    if (EsTipus(tipus, ".pnt"))
    {
        const PUNT_2D *p = static_cast<const PUNT_2D *>(e);
        return *p;
    }
    const ENVOLUPANT &env = EsTipus(tipus, ".arc") ? static_cast<const REGISTRE_ARC *>(e)->envolupant
                                                   : static_cast<const REGISTRE_POLIGON *>(e)->envolupant;
    return {env.MinX, env.MinY};
}

void DESAT_SELECCIO::IndexaExistents()
{
    for (uint32_t k = 0; k < n_existents; k++)
    {
        PUNT_2D p;
        if (punts)
            p = {existents_punts[k].x, existents_punts[k].y};
        else
            p = LlocElement(arcs ? static_cast<const void *>(&existents_arcs[k].arc) : &existents_poligons[k].poligon, K);
        int64_t cx, cy;
        if (Cel_la(p.x, &cx) && Cel_la(p.y, &cy))
            cel_les_existents.emplace(ClauCel_la(cx, cy), k);
        else
            existents_sense_cel_la.push_back(k);
    }
}

// The first existing element, in list order, not placed yet and equal to the selected one.
uint32_t DESAT_SELECCIO::CercaExistentIgual(const void *element)
{
    // Polygons are equal by their arc lists: over joined arcs the input's are other arcs.
    if (poligons && !arcs_units.empty()) return ELEMENT_NO_COL_LOCAT;
    FILE *f_nou = poligons ? ctx->f_principal : ctx->f_arcs;
    uint32_t millor = ELEMENT_NO_COL_LOCAT;
    auto Prova = [&](uint32_t k) {
        if (k >= millor) return;
        const void *existent;
        if (punts)
        {
            if (existents_punts[k].nou != ELEMENT_NO_COL_LOCAT) return;
            existent = &existents_punts[k];
        }
        else if (arcs)
        {
            if (existents_arcs[k].nou != ELEMENT_NO_COL_LOCAT) return;
            existent = &existents_arcs[k];
        }
        else
        {
            if (existents_poligons[k].nou != ELEMENT_NO_COL_LOCAT) return;
            existent = &existents_poligons[k];
        }
        if (SonIgualsElementsSeleccio(existent, element, f_existent, f_nou, K)) millor = k;
    };
    for (uint32_t k : existents_sense_cel_la)
        Prova(k);
    PUNT_2D p = LlocElement(element, K);
    int64_t cx, cy;
    if (Cel_la(p.x, &cx) && Cel_la(p.y, &cy))
        for (int64_t dx = -1; dx <= 1; dx++)
            for (int64_t dy = -1; dy <= 1; dy++)
            {
                auto [i, fi] = cel_les_existents.equal_range(ClauCel_la(cx + dx, cy + dy));
                for (; i != fi; ++i)
                    Prova(i->second);
            }
    else
        for (uint32_t k = 0; k < n_existents; k++)
            Prova(k);
    return millor;
}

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

const REGISTRE_POLIGON &DESAT_SELECCIO::PoligonEntrada(uint32_t element) const
{
    auto i = std::lower_bound(poligons_triats.begin(), poligons_triats.end(), element);
    return registres_poligons_triats[size_t(i - poligons_triats.begin())];
}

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

        uint32_t k = afegeix ? CercaExistentIgual(element) : ELEMENT_NO_COL_LOCAT;
        coincident = k != ELEMENT_NO_COL_LOCAT;
        const REGISTRE_3D *r3d = z_entrada ? &z_entrada[e.element] : nullptr;
        bool ok;
        if (punts)
            ok = ColocaPunt(p, ctx->f_arcs, r3d);
        else if (arcs)
        {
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
            if (punts) existents_punts[k].nou = seguent;
            if (arcs) existents_arcs[k].nou = seguent;
            if (poligons) existents_poligons[k].nou = seguent;
            if (!CopiaRegistresExistents(k, seguent)) return false;
        }
        nou_previ = seguent++;
        if (!CopiaRegistre(e.registre, nou_previ, coincident)) return false;
    }
    return true;
}

bool DESAT_SELECCIO::ColocaExistentsRestants()
{
    for (uint32_t k = 0; k < n_existents; k++)
    {
        bool ok = true;
        const REGISTRE_3D *r3d = z_existent ? &z_existent[k] : nullptr;
        if (punts)
        {
            if (existents_punts[k].nou != ELEMENT_NO_COL_LOCAT) continue;
            PUNT_2D p = {existents_punts[k].x, existents_punts[k].y};
            existents_punts[k].nou = seguent;
            ok = ColocaPunt(p, f_existent, r3d);
        }
        else if (arcs)
        {
            if (existents_arcs[k].nou != ELEMENT_NO_COL_LOCAT) continue;
            existents_arcs[k].nou = seguent;
            const REGISTRE_ARC r = existents_arcs[k].arc;
            ok = ColocaArc(r, r, f_existent, r3d);
        }
        else
        {
            if (existents_poligons[k].nou != ELEMENT_NO_COL_LOCAT) continue;
            existents_poligons[k].nou = seguent;
            const REGISTRE_POLIGON r = existents_poligons[k].poligon;
            ok = ColocaPoligon(r, r, *lector_llistes_existents);
        }
        if (!ok || !CopiaRegistresExistents(k, seguent)) return false;
        seguent++;
    }
    return true;
}

bool DESAT_SELECCIO::AcabaTaula()
{
    static const unsigned char fi = 0x1A;
    uint32_t n = n_registres;
    // An appended table may have held more bytes than it now does: it ends after its records.
    const uint64_t mida = uint64_t(mida_cap_sortida) + uint64_t(n) * mida_reg_sortida + 1;
    bool ok = fseeko(f_taula, off_t(mida - 1), SEEK_SET) == 0 && EscriuBlocFitxer(f_taula, &fi, 1) &&
              fflush(f_taula) == 0 &&
              (!afegeix || (mida <= INT32_MAX && AjustaMidaFitxerObert(f_taula, int32_t(mida)) != nullptr)) &&
              fseeko(f_taula, 4, SEEK_SET) == 0 && EscriuBlocFitxer(f_taula, &n, 4);
    if (fclose(f_taula) != 0) ok = false;
    f_taula = nullptr;
    if (!ok) MostraErrorEscriptura(nom_taula.c_str());
    return ok;
}

bool DESAT_SELECCIO::Acaba(bool *taula_nodes_incompleta)
{
    if (punts)
    {
        CAPCALERA_VECTOR cap;
        InicialitzaCapcaleraVector(&cap);
        strcpy(cap.tipus, "PNT");
        cap.indicadors = uint8_t(indicadors_entrada | 0x02);
        if (alcades)
            cap.indicadors |= INDICADOR_SECCIO_3D;
        else
            cap.indicadors &= uint8_t(~INDICADOR_SECCIO_3D);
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
        bool amb_existents = afegeix && copia_taula && copia_arcs;
        if (DesaTaulaNodesExtracte(ctx->base_entrada, B.c_str(), amb_existents ? &existents : nullptr) != 0)
        {
            // A new layer is finished without its complete node table, and reported as failed.
            if (afegeix) return false;
            *taula_nodes_incompleta = true;
        }
    }
    return true;
}

void DESAT_SELECCIO::Tanca()
{
    if (f_sortida) fclose(f_sortida);
    f_sortida = nullptr;
    if (f_taula) fclose(f_taula);
    f_taula = nullptr;
    if (f_existent) fclose(f_existent);
    f_existent = nullptr;
    if (f_taula_existent) fclose(f_taula_existent);
    f_taula_existent = nullptr;
    if (f_z) TancaIEsborraFitxerTemporal(f_z, nom_z);
    f_z = nullptr;
    nom_z = nullptr;
    lector_llistes.reset();
    lector_llistes_existents.reset();
    if (f_llistes) fclose(f_llistes);
    if (f_llistes_existents) fclose(f_llistes_existents);
    f_llistes = f_llistes_existents = nullptr;
    lector_taula.reset();
    if (taula_entrada_oberta) TancaFitxerBDXP(ctx->taula, MAX_TIPUS_NUMERADOR_CAMP_DBF);
    taula_entrada_oberta = false;
    TancaFitxersContextSeleccio(ctx);
}

void DESAT_SELECCIO::Allibera()
{
    Tanca();
    if (bd_sortida) AlliberaBDXP(bd_sortida);
    bd_sortida = nullptr;
    free(z_entrada);
    free(z_existent);
    free(z);
    free(arcs_entrada);
    free(nodes_entrada);
    free(index_existent);
    z_entrada = z_existent = nullptr;
    z = nullptr;
    arcs_entrada = nullptr;
    nodes_entrada = nullptr;
    index_existent = nullptr;
}

// The partial output goes and every file it replaced comes back.
void DESAT_SELECCIO::Falla()
{
    Tanca();
    EsborraCapa(B, K);
    proteccio.Restaura();
    RestauraFontArcs();
}

int DESAT_SELECCIO::Executa()
{
    if (!sel || !sel->llista || sel->n_objectes == 0 || !ctx->base_sortida) return 1;
    n_arcs_entrada = n_arcs_existents = ctx->n_arcs;
    if (!ctx->taula)
    {
        MostraErrorMissatge(msg_general::Taula_principal_ha_de_ser_DBF);
        return 1;
    }
    if (!PreparaNoms() || !ComprovaEntrades()) return 1;
    BASE_DADES_XP *bd = ctx->taula;
    mida_reg_entrada = bd->BytesPerRegistre;
    mida_cap_entrada = bd->OffsetPrimerRegistre;
    if (bd->IdGrafic >= bd->ncamps || mida_reg_entrada == 0)
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    amplada_id_entrada = DonaAmpladaCampBDXP(bd, MAX_TIPUS_NUMERADOR_CAMP_DBF, bd->IdGrafic);
    offset_id_entrada = bd->Camp[bd->IdGrafic].BytesAcumulats;
    if (uint64_t(offset_id_entrada) + amplada_id_entrada > mida_reg_entrada)
    {
        ErrorIntern(__LINE__, MODUL);
        return 1;
    }
    // The output's records are laid out as the input's until an appended table of other widths
    // gives them its own.
    mida_reg_sortida = mida_reg_entrada;
    offset_id_sortida = offset_id_entrada;
    amplada_id_sortida = amplada_id_entrada;
    CampsNodes();
    disp_entrada = disp_sortida = DisposicioTaula(bd);
    renumerats.assign(bd->ncamps, false);
    renumerats[bd->IdGrafic] = true;
    for (uint32_t c : camps_nodes)
        if (c != UINT32_MAX) renumerats[c] = true;
    InicialitzaEnvolupantBuit(&env_capa);
    InicialitzaEnvolupantBuit(&env_nodes);

    // A memory failure or an INI read that failed, reported by a step that went on, leaves
    // something out of the layer: the save fails with it.
    const uint64_t fallades_memoria = DonaFalladesMemoria(), fallades_ini = DonaFalladesINI();
    if (!ProtegeixSortida())
    {
        proteccio.Restaura();
        return 1;
    }
    afegeix = !(ctx->opcions & SELECCIO_ESBORRA_SORTIDA) && ComprovaAccesFitxer(nom_vec.c_str(), 0) == 0 &&
              ComprovaAccesFitxer(nom_taula.c_str(), 0) == 0 && ComprovaAccesFitxer(nom_rel.c_str(), 0) == 0;
    if (afegeix)
    {
        // A version that could not be read is no older layout: the layer would be replaced.
        const int rel4 = EstatVersMetaDadesAlmenys4(nom_rel.c_str());
        if (rel4 < 0)
        {
            proteccio.Restaura();
            return 1;
        }
        afegeix = rel4 == 1 || ComprovaAccesFitxer(nom_doc.c_str(), 0) == 0;
    }
    sortida_decidida = true;
    bool taula_nodes_incompleta = false;
    bool ok;
    try
    {
        registre.assign(size_t(mida_reg_sortida) + 1, 0);
        registre2.assign(size_t(mida_reg_sortida) + 1, 0);
        const uint32_t n = sel->n_elements_diferents;
        if (arcs) llista_arcs.reserve(n);
        if (poligons)
        {
            llista_poligons.reserve(size_t(ctx->n_elements) + 1);
            items.resize(2 * size_t(ctx->n_arcs));
        }
        ok = (afegeix ? PreparaAfegit() : PreparaNova()) && PreparaComuna() && Entrades() &&
             ColocaExistentsRestants() && Acaba(&taula_nodes_incompleta);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem_codi_intern_hd_s, short(1), "DesaVectorEstructuratFruitSeleccio");
        ok = false;
    }
    if (ok)
    {
        Allibera();
        try
        {
            ok = Descriu();
        }
        catch (const std::bad_alloc &)
        {
            MostraSenseMemoria();
            ok = false;
        }
    }
    if (ok && (DonaFalladesMemoria() != fallades_memoria || DonaFalladesINI() != fallades_ini)) ok = false;
    // A new layer without its complete node table is kept as it was finished, reported as failed.
    if (!ok && !taula_nodes_incompleta)
    {
        Falla();
        return 1;
    }
    // The layer is complete: the copies go, and then the join that nothing names any more.
    proteccio.Descarta();
    RestauraFontArcs();
    return taula_nodes_incompleta ? 1 : 0;
}

// The description, the join's name and the polygons made self-contained belong to the layer as
// much as its files: the copies are kept until the last of them is written.
bool DESAT_SELECCIO::Descriu()
{
    if (DesaMetaDadesSeleccio(ctx, afegeix ? 0 : 1, &env_capa)) return false;
    if (!arcs_units.empty() && !ApuntaArcsUnits()) return false;
    if (!poligons || !(ctx->opcions & SELECCIO_ENTRADA_CONVERTIDA)) return true;
    char *base = strdup(B.c_str());
    if (!base)
    {
        MostraSenseMemoria();
        return false;
    }
    PARAMETRES_EMANCIPACIO p{};
    p.capa_poligons = base;
    const bool emancipada = EmancipaCapaPoligons(&p) == 0;
    free(base);
    return emancipada;
}
} // namespace

int DesaVectorEstructuratFruitSeleccio(CONTEXT_SELECCIO *ctx, SELECCIO_OBJECTES *seleccio)
{
    if (!ctx) return 1;
    DESAT_SELECCIO d(ctx, seleccio);
    try
    {
        return d.Executa();
    }
    catch (const std::bad_alloc &)
    {
        MostraSenseMemoria();
        d.Desfes();
        return 1;
    }
}
