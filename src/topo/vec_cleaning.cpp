/*
 * Cleans a ".vec" file of lines or polygons and writes the result to a new file or over the input.
 * UnificaVec settles the object type and the number of decimals, then hands over to the line or
 * the polygon road. Lines are loaded into a store, cleaned and written as text straight from it.
 * Polygons pass through layers in a temporary folder: arcs, polygons, polygons rebuilt with a GT
 * field, and then the export. The functions with a uint32_t result return 0 for success, and an
 * empty output name means that the input is the target.
 */
#include "topo/vec_cleaning.h"

#include "dbf/dbf_add_fields.h"
#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fill.h"
#include "dbf/dbf_open.h"
#include "docrel/doc_from_metadata.h"
#include "docrel/vector_doc.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "general/strings.h"
#include "general/units.h"
#include "general/work_folders.h"
#include "messages/general.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "rel/spatial_reference_sections.h"
#include "topo/cleaning_steps.h"
#include "topo/input_checks.h"
#include "topo/line_loading.h"
#include "topo/line_store.h"
#include "topo/lines_to_arcs_run.h"
#include "topo/polygon_building.h"
#include "topo/result_writer.h"
#include "topo/vec_export.h"
#include "vector/layer_families.h"
#include "vector/vec_ascii.h"
#include "win32/codepages.h"

#include <cstdlib>
#include <cstring>
#include <string>

uint32_t AfegeixCampGTPoligons(const char *poligons)
{
    // For "camps.pol" the table is "campsP.dbf".
    std::string taula = DonaCamiSenseExtensio(poligons ? poligons : "") + std::string("P.dbf");
    BASE_DADES_XP *bd = ObreDBF(taula.c_str(), OBRE_DBF_SENSE_REL);
    if (!bd) return 1;
    // The table is opened only for its field count and closed before it is changed. The count then
    // serves as the index of the new field: with 5 fields, CreaCamp gets 4, the last existing one,
    // and the fill gets 5.
    uint32_t n = bd->ncamps;
    AlliberaBDXP(bd);
    CAMP_BD_XP camp;
    InicialitzaCampBDXP(&camp);
    if (!AssignaCampBDXP(&camp, "GT", "gt", 'C', 1, 0, 1))
    {
        AlliberaCampBDXP(&camp);
        return 1;
    }
    int creat = CreaCamp(taula.c_str(), 1, static_cast<int32_t>(n) - 1, &camp, 1, 1, 1, 0, 0);
    AlliberaCampBDXP(&camp);
    if (!creat) return 1;
    // The result is turned round: the fill gives nonzero for success, while this function gives 0.
    return OmpleCampDBFAmbValor(taula.c_str(), n, "6", 1, OMPLE_FINS_DARRER_REGISTRE, nullptr) ? 0 : 1;
}

namespace
{
bool TeExtensio(const char *cami, const char *ext)
{
    char e[8];
    DonaExtensio(e, 7, cami ? cami : "");
    // A null path has no extension that matches, and the comparison ignores case, so "A.VEC"
    // passes as "vec".
    return cami && KxIgualsSenseCas1252(e, ext);
}

void MostraExtensio(const char *cami, uint8_t mostra)
{
    char e[8];
    DonaExtensio(e, 7, cami ? cami : "");
    if (mostra) MostraErrorMissatge(msg_general::Extensio_fitxer_incorrecta_s, e);
}

// The one input layer of both line runs: the ".vec" with the one-field table of a ".vec".
uint32_t PreparaCapaVec(MAGATZEM_LINIES *m, const char *vec)
{
    // The layer array belongs to the store from here on, so the caller releases the store even
    // when this function fails.
    m->capes = static_cast<CAPA_ENTRADA_LINIES *>(calloc(1, sizeof(CAPA_ENTRADA_LINIES)));
    if (!m->capes)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    m->n_capes = 1;
    m->capes[0].geometria = GEOMETRIA_LINIES;
    return ObreCapaEntradaLinies(&m->capes[0], vec, 1);
}

bool SonGraus(const MAGATZEM_LINIES *m)
{
    // Without a known unit the answer is false, and the caller then takes the tolerance for units
    // other than degrees.
    const char *u = DonaUnitatsSistRefMD(nullptr, m->md_resultat, nullptr);
    return u && SonUnitatsLongitudEquivalents(u, "\xB0");
}
} // namespace

uint32_t ConverteixVecEnArcs(const char *arcs, const char *vec, uint8_t mostra)
{
    if (!TeExtensio(vec, "vec"))
    {
        MostraExtensio(vec, mostra);
        return 1;
    }
    if (!TeExtensio(arcs, "arc"))
    {
        MostraExtensio(arcs, mostra);
        return 1;
    }
    MAGATZEM_LINIES m{};
    m.nom_sortida = strdup(DonaCamiSenseExtensio(arcs));
    m.tipus_sortida = TIPUS_CAPA_ARC;
    m.opcions = OPCIO_LINIES_ARCS;
    m.substitueix_ambit = 1;
    m.mostra_missatges = mostra;
    m.tolerancies = TOLERANCIES_LINIES{-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, TOLERANCIES_UN_AJUST};
    // The result stays 1 until the last step has succeeded, so any step that stops the chain
    // leaves a failure.
    uint32_t r = 1;
    if (!m.nom_sortida)
        MostraErrorMissatge(msg_general::No_mem);
    else if (PreparaCapaVec(&m, vec) == 0 && ComparaSistRefCapesEntrada(&m, PROPOSIT_LINIES_ORDINARI, 0) == 0)
    {
        // The units come from md_resultat, which is null in a fresh store, so this waits until the
        // layer is open and its reference system has been compared.
        ComprovaToleranciesLinies(&m.tolerancies, DonaUnitatsSistRefMD(nullptr, m.md_resultat, nullptr));
        if (ObreFitxerSortidaLinies(&m) == 0 && CarregaCapesEntradaLinies(&m, CARREGA_AMB_ATRIBUTS) == 0)
        {
            // An input without lines counts as a failure even when the message is not shown.
            if (!m.n_linies)
            {
                if (mostra) MostraErrorMissatge(msg_general::No_hi_ha_linies);
            }
            else if (ConverteixLiniesEnArcs(&m) == 0 && EscriuArcsINodesResultat(&m, 0) == 0)
                r = 0;
        }
    }
    // Every road past the extension checks comes through here, so the store is released once,
    // whether the steps succeeded or not.
    AlliberaMagatzemLinies(&m);
    return r;
}

uint32_t UnificaLiniesVec(const char *sortida, const char *entrada, const char *etiqueta, int32_t decimals,
                          uint8_t mostra)
{
    const bool propia = sortida && *sortida;
    // With no output name the input is also the target. It is read in full into the store before
    // the replacement file is opened.
    const char *desti = propia ? sortida : entrada;
    MAGATZEM_LINIES m{};
    m.nom_sortida = strdup(DonaCamiSenseExtensio(desti ? desti : ""));
    m.tipus_sortida = TIPUS_CAPA_ARC;
    m.opcions = OPCIO_LINIES_ARCS;
    m.mostra_missatges = mostra;
    uint32_t r = 1;
    // The destructor releases the store at each of the returns below, so a new early return needs
    // no release of its own.
    struct ALLIBERA
    {
        MAGATZEM_LINIES *m;
        ~ALLIBERA() { AlliberaMagatzemLinies(m); }
    } allibera{&m};
    if (!m.nom_sortida)
    {
        if (mostra) MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    if (PreparaCapaVec(&m, entrada)) return 1;
    // The load reads geometry only: the field stays blank.
    m.capes[0].taula->Camp[0].TipusCamp = ' ';
    if (ComparaSistRefCapesEntrada(&m, PROPOSIT_LINIES_IMPORTACIO, 0)) return 1;
    // The value for degrees is about 111,137 times smaller than the other one, since a degree
    // covers a much longer distance than a linear unit.
    const float tolerancia = SonGraus(&m) ? 8.997940382504015e-11f : 1e-5f;
    m.tolerancies = TOLERANCIES_LINIES{tolerancia, tolerancia, tolerancia, tolerancia, tolerancia, tolerancia, 0};
    if (CarregaCapesEntradaLinies(&m, CARREGA_NOMES_GEOMETRIA)) return 1;
    if (!m.n_linies)
    {
        MostraErrorMissatge(msg_general::No_hi_ha_linies);
        return 1;
    }
    // The option is joined to the others after the load and before the conversion, so only the
    // conversion works with it set.
    m.opcions |= OPCIO_LINIES_SENSE_ARCS;
    if (ConverteixLiniesNetesEnArcs(&m)) return 1;

    // The new text goes beside its target and takes its place only when complete.
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, desti, "wt");
    if (!f)
    {
        if (mostra) MostraErrorMissatge(msg_general::No_puc_escriure_a_s, desti);
        return 1;
    }
    const char *e = etiqueta ? etiqueta : "";
    bool ok = true;
    for (uint32_t k = 0; ok && k < m.n_linies; k++)
    {
        const LINIA_MAGATZEM *l = &m.linies[k];
        // A line needs two vertices to have any length; shorter ones are left out of the text
        // without an error.
        if (l->n_vertexs < 2) continue;
        // Each line starts with its label and vertex count: label "A" with 3 vertices gives "A 3",
        // followed by three coordinate lines.
        ok = fprintf(f, "%s %lu\n", e, static_cast<unsigned long>(l->n_vertexs)) >= 0;
        const PUNT_2D *v = DonaVertexsLinia(&m, l);
        for (uint32_t i = 0; ok && i < l->n_vertexs; i++)
            ok = EscriuLiniaVertexVec(f, v[i].x, v[i].y, nullptr, decimals, "\n") >= 0;
    }
    // "0 0" closes the text. The tests run in order, so the replacement is confirmed only when
    // every write before it succeeded.
    if (!ok || fputs("0 0\n", f) < 0 || !ConfirmaSubstitucioFitxer(&s))
    {
        if (mostra) MostraErrorMissatge(msg_general::No_puc_escriure_a_s, desti);
        return 1;
    }
    // When the input itself was replaced, no documentation is written and the run ends here.
    if (!propia) return 0;
    // A new text gets its documentation from the run's metadata.
    DOC_VECTOR *doc = static_cast<DOC_VECTOR *>(ConverteixMDADoc(m.md_resultat, sortida));
    if (!doc) return 1;
    CopiaCadenaLimitada(doc->object_type, "line", sizeof doc->object_type);
    CopiaCadenaLimitada(doc->id_type, "string", sizeof doc->id_type);
    doc->id_type_code = 0;
    doc->file_type = 2;
    // The polygon road differs: it starts from the input's own documentation, while here the
    // object and id types are set by hand.
    r = EscriuDocVector(doc, sortida, ".dvc") == 0 ? 0 : 1;
    AlliberaDocVector(doc);
    return r;
}

namespace
{
// The files of a polygon cleaning, all inside its dated folder, removed on every road.
struct NETEJA_POLIGONS
{
    char carpeta[MIDA_CAMI] = "";
    std::string arcs, poligons, refets;
    ~NETEJA_POLIGONS()
    {
        // An empty folder name means that nothing was created, so there is nothing to remove.
        // Otherwise the layers go first and the folder that holds them last.
        if (!*carpeta) return;
        EsborraFitxersCapaArcs(arcs.c_str(), ESBORRA_ARCS_I_NODES);
        EsborraFitxersCapaPol(poligons.c_str());
        EsborraFitxersCapaPol(refets.c_str());
        EsborraDirectori(carpeta);
    }
};

// The text "0 0" in place of the output. 0, or 1 after a message.
uint32_t EscriuVecBuit(const char *desti, uint8_t mostra)
{
    SUBSTITUCIO_FITXER s;
    FILE *f = ObreSubstitucioFitxer(&s, desti, "wt");
    // A file that could not be opened ends the test at once, so neither the write nor the
    // confirmation gets a null file.
    if (!f || fputs("0 0", f) < 0 || !ConfirmaSubstitucioFitxer(&s))
    {
        if (mostra) MostraErrorMissatge(msg_general::No_puc_escriure_a_s, desti);
        return 1;
    }
    return 0;
}
} // namespace

uint32_t UnificaPoligonsVec(const char *sortida, const char *entrada, const char *etiqueta, int32_t decimals,
                            uint8_t mostra)
{
    const bool propia = sortida && *sortida;
    if (!TeExtensio(entrada, "vec"))
    {
        MostraExtensio(entrada, mostra);
        return 1;
    }
    if (propia && !TeExtensio(sortida, "vec"))
    {
        MostraExtensio(sortida, mostra);
        return 1;
    }
    const char *desti = propia ? sortida : entrada;
    const std::string e = etiqueta ? etiqueta : "";
    // A blank label writes no element: the input is not replaced by an empty text.
    if (!propia && e.find_first_not_of(" \t") == std::string::npos)
    {
        MostraErrorMissatge(msg_general::Vec_net_quedaria_buit);
        return 1;
    }
    // From here on each return runs the destructor, which clears the temporary folder. The result
    // must therefore be written outside it before the function ends.
    NETEJA_POLIGONS n;
    char temporal[MIDA_CAMI];
    if (!CreaDirectoriDatatUnic(DonaDirectoriTemporalConfigurat(temporal), n.carpeta))
    {
        // The name is emptied so that the destructor does not try to remove a folder that was not
        // made.
        n.carpeta[0] = '\0';
        MostraErrorMissatge(msg_general::No_puc_crear_s, temporal);
        return 1;
    }
    // The input's base name gives the three layers: "camps.vec" becomes "camps.arc",
    // "campspol.pol" and "campsout.pol" in the temporary folder.
    std::string b = DonaNomFitxerDeCami(DonaCamiSenseExtensio(entrada));
    std::string d = std::string(n.carpeta) + "\\";
    n.arcs = d + b + ".arc";
    n.poligons = d + b + "pol.pol";
    n.refets = d + b + "out.pol";
    // The arcs must exist before polygons can be built from them, and || stops at the first step
    // that returns nonzero.
    if (ConverteixVecEnArcs(n.arcs.c_str(), entrada, mostra) ||
        CreaPoligonsDesDeArcs(n.poligons.c_str(), n.arcs.c_str(), CREA_POL_ADMET_BUIT))
        return 1;
    // CREA_POL_ADMET_BUIT lets the step above succeed without producing polygons, so the presence
    // of the file decides between the empty case and the rebuild.
    if (ComprovaAccesFitxer(n.poligons.c_str(), 0) != 0)
    {
        // No area is enclosed: the union is empty.
        if (!propia)
        {
            MostraErrorMissatge(msg_general::Vec_net_quedaria_buit);
            return 1;
        }
        // Only a separate output may become empty. Replacing the input with an empty text is
        // refused above, as it would lose its contents.
        if (EscriuVecBuit(sortida, mostra)) return 1;
    }
    else if (AfegeixCampGTPoligons(n.poligons.c_str()) ||
             CreaPoligonsDesDeArcsComplet(n.refets.c_str(), n.poligons.c_str(), mostra) ||
             ExportaPoligonsAVec(desti, n.refets.c_str(), -4, -1, nullptr, e.c_str(), 0, decimals, 0, mostra, 0))
        return 1;
    if (!propia) return 0;
    METADADES_CAPA *md = nullptr;
    uint32_t r = LlegeixMetaDades(entrada, &md, nullptr, 0);
    // Other bits in the result do not stop the run; only unusable metadata or a null record does.
    if ((r & MD_LLEGIDA_NO_USABLE) || !md)
    {
        if (md) AlliberaMetaDades(md);
        return 1;
    }
    // The input's documentation, but the labels are the cleaning's: their id type stays the one
    // the export wrote.
    DOC_VECTOR *exportat = LlegeixDocVector(sortida, ".dvc", 0);
    // This save writes the output's documentation again, so the exported one had to be read before
    // it; afterwards its id type could no longer be recovered.
    r = DesaMetaDades(sortida, md, nullptr, nullptr, 0);
    AlliberaMetaDades(md);
    // The warning bit is masked out, so a save that only warned goes on, and any other bit is a
    // failure.
    if (r & ~DESA_MD_AVIS)
    {
        if (exportat) AlliberaDocVector(exportat);
        return 1;
    }
    // Without the exported documentation there is no id type to restore, and the saved metadata
    // stands as it is.
    if (!exportat) return 0;
    DOC_VECTOR *doc = LlegeixDocVector(sortida, ".dvc", 0);
    r = 0;
    if (doc)
    {
        // Only these three fields come from the export; the rest stays as saved from the input.
        CopiaCadenaLimitada(doc->id_type, exportat->id_type, sizeof doc->id_type);
        doc->id_type_code = exportat->id_type_code;
        doc->file_type = exportat->file_type;
        if (EscriuDocVector(doc, sortida, ".dvc") != 0)
        {
            MostraErrorMissatge(msg_general::No_puc_crear_s, std::string(sortida) + ".dvc");
            r = 1;
        }
        AlliberaDocVector(doc);
    }
    AlliberaDocVector(exportat);
    return r;
}

uint32_t UnificaVec(const char *sortida, const char *entrada, const char *tipus, const char *etiqueta,
                    int32_t decimals, uint8_t mostra)
{
    std::string objecte = tipus ? tipus : "";
    // Only a null type is looked up in the input's documentation. An empty string is taken as
    // given and ends in the message at the bottom.
    if (!tipus)
    {
        DOC_VECTOR *doc = LlegeixDocVector(entrada, ".dvc", 0);
        if (!doc)
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_fitxer_metadades);
            return 1;
        }
        // The type is copied into the string before the documentation that holds it is released.
        objecte = doc->object_type;
        AlliberaDocVector(doc);
    }
    if (decimals < 0)
    {
        FILE *f = ObreFitxer(entrada, "rt");
        if (!f)
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, entrada ? entrada : "");
            return 1;
        }
        decimals = DonaDecimalsVec(f);
        // The file is closed before the cleaning starts, since the input may be the very file that
        // gets replaced.
        fclose(f);
        // The caller's own value wins when it is 0 or more. A negative one is replaced by what the
        // file shows, and by 6 if that is negative too.
        if (decimals < 0) decimals = 6;
    }
    // The type is compared without regard to case, so "Polygon" also takes this road; "line" and
    // "arc" share the other one.
    if (KxIgualsSenseCas1252(objecte, "polygon"))
        return UnificaPoligonsVec(sortida, entrada, etiqueta, decimals, mostra);
    if (KxIgualsSenseCas1252(objecte, "line") || KxIgualsSenseCas1252(objecte, "arc"))
        return UnificaLiniesVec(sortida, entrada, etiqueta, decimals, mostra);
    MostraErrorMissatge(msg_general::Opcio_no_disponible);
    return 1;
}
