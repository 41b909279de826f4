#include "topogen/raster_point_values.h"

#include "dbf/field_quality_trees.h"
#include "docrel/doc_comments_lineage.h"
#include "docrel/doc_utilities.h"
#include "docrel/raster_doc.h"
#include "docrel/vector_doc.h"
#include "docrel/process_registration.h"
#include "general/file_operations.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/ini_cache.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "img/img_rows.h"
#include "img/row_nodata.h"
#include "messages/general.h"
#include "rasterproc/row_scan_context.h"
#include "rasterproc/row_scan_open.h"
#include "rasterproc/row_scan_rows.h"
#include "rasterproc/row_scan_setup.h"
#include "rasterproc/row_scan_writers.h"
#include "rel/metadata_copy.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "topogen/temporary_layers.h"
#include "vector/layer_tables.h"
#include "win32/codepages.h"
#include "win32/gcc_diagnostics.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A documentation text that reads whole as a number above 0.
bool NombrePositiu(const char *text, double *valor)
{
    char *fi = nullptr;
    *valor = strtod(text, &fi);
    if (fi == text) return false;
    while (*fi == ' ')
        fi++;
    return *fi == '\0' && *valor > 0;
}

// The message of the interpolation chosen in the third byte of the flag word.
uint16_t MissatgeInterpolacio(uint32_t flags)
{
    const uint32_t tria = (flags >> 16) & 0xFF;
    if (tria & 0x1) return msg_general::T_Veinat_mes_proper;
    if (tria & 0x2) return msg_general::T_Bilineal;
    if (tria & 0x4) return msg_general::T_Bicubic;
    if (tria & 0x8) return msg_general::T_Moda_4_veins;
    return msg_general::T_Moda_8_veins;
}

std::string NomFitxer(const std::string &cami)
{
    const size_t p = cami.find_last_of("\\/");
    return p == std::string::npos ? cami : cami.substr(p + 1);
}

// What the call puts in the caller's context, taken back on every way out; the caller's raster
// record and flags are given back.
struct CONTEXT_PRESTAT
{
    CONTEXT_TIRAFILA *ctx;
    DOC_RASTER *doc_raster;
    uint32_t flags;
    FILE *f_raster = nullptr;
    std::vector<double> fila;
    std::string raster, sortida;
    CONTEXT_PRESTAT(CONTEXT_TIRAFILA *c) : ctx(c), doc_raster(c->doc_raster), flags(c->flags)
    {
        ctx->doc_raster = nullptr;
    }
    ~CONTEXT_PRESTAT()
    {
        if (ctx->f_capa) fclose(ctx->f_capa);
        ctx->f_capa = nullptr;
        if (f_raster) fclose(f_raster);
        ctx->f_raster = nullptr;
        ctx->fila = nullptr;
        ctx->nom_raster = nullptr;
        ctx->nom_sortida = nullptr;
        ctx->extensio_sortida = nullptr;
        if (ctx->doc_raster == doc_raster) ctx->doc_raster = nullptr;
        TancaVectorTiraFila(ctx);
        ctx->doc_raster = doc_raster;
        ctx->flags = flags;
    }
};

// The points' positional error in their record: the measure that holds it takes the new value,
// or the measure is added. 0, or 1 after message 264.
int PosaErrorPosicional(METADADES_CAPA *md, const char *valor)
{
    ARBRE_QUALITAT *a = &md->SistRefHoritzontal.qualitat;
    for (uint32_t ip = 0; ip < a->nParametres; ip++)
        for (uint32_t ii = 0; ii < a->parametre[ip].nIndicadors; ii++)
        {
            INDICADOR_QUALITAT *ind = &a->parametre[ip].indicador[ii];
            for (uint32_t im = 0; im < ind->nMesures; im++)
                if (ind->mesura[im].valor[0])
                {
                    snprintf(ind->mesura[im].valor, sizeof ind->mesura[im].valor, "%s", valor);
                    return 0;
                }
        }
    return AfegeixPrecisioPosicional(a, valor, md->SistRefHoritzontal.unitats);
}

// The new metadata of the result: the point layer's record without its parents, the title that
// says where the values came from and this run in its lineage. 0, or 1 after a message.
int EscriuMetaDadesResultat(const CONTEXT_TIRAFILA *ctx, const char *punts, const std::string &raster,
                            const std::string &sortida_pnt, uint32_t flags, const char *error_posicional)
{
    METADADES_CAPA *md = nullptr;
    if (LlegeixMetaDades(punts, &md, nullptr, 0) & MD_LLEGIDA_NO_USABLE)
    {
        if (md) AlliberaMetaDades(md);
        return 1;
    }
    METADADES_CAPA *nou = DuplicaMetaDades(md, DUPLICA_MD_INDEPENDENT);
    AlliberaMetaDades(md);
    if (!nou)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    std::string titol = nou->Identificacio.DatasetTitle[0];
    if (titol.find_first_not_of(' ') == std::string::npos) titol = NomFitxer(punts);
    std::string titol_raster = ctx->doc_raster->file_title;
    if (titol_raster.find_first_not_of(' ') == std::string::npos) titol_raster = NomFitxer(raster + ".img");
    KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
    titol += " " + DonaTextMissatge(msg_general::T_enriquit_amb_valors_de) + " " + titol_raster + " (" +
             DonaTextMissatge(MissatgeInterpolacio(flags)) + ")";
    KX_FI_SENSE_AVIS_RESTRICT
    snprintf(nou->Identificacio.DatasetTitle[0], sizeof nou->Identificacio.DatasetTitle[0], "%s",
             titol.c_str());
    nou->Identificacio.DocumentalDatasetTitle = 0;
    if (error_posicional && PosaErrorPosicional(nou, error_posicional) != 0)
    {
        AlliberaMetaDades(nou);
        return 1;
    }
    RegistraProcesAlLlinatge(&nou->Qualitat.llinatge, nullptr, nullptr, nullptr, nullptr,
                             sortida_pnt.c_str());
    PosaTitolDocVector(ctx->doc_vector, titol.c_str());
    const uint32_t r = DesaMetaDades(sortida_pnt.c_str(), nou, ctx->doc_vector, nullptr, 0);
    AlliberaMetaDades(nou);
    if (r & ~static_cast<uint32_t>(DESA_MD_AVIS))
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, sortida_pnt.c_str());
        return 1;
    }
    return 0;
}

// The point layer's table, ".rel" and documentation file replaced by those of the temporary
// layer: each new file renamed over its target in one step, so that the old one goes only when
// its replacement is in place. 0, or 1 after message 51 (or that of the new ".rel" not written
// back, before any file moved).
int SubstitueixFitxersPunts(const std::string &base, const std::string &temporal, const char *ext)
{
    std::string taula = DonaNomTaulaCapa(ext), rel = taula.empty() ? "" : taula.substr(0, 1) + ".rel";
    const std::string sufixos[] = {taula, rel, DonaExtensioDoc(ext)};
    const std::string propis[] = {"T.dbf", "T.rel", ".dvt"};
    // The new ".rel" is whole on the disk before any file moves, or given up.
    if (DesaEscripturesIOblidaFitxerINI((temporal + propis[1]).c_str()) != 0)
    {
        OblidaFitxerINI((temporal + propis[1]).c_str());
        return 1;
    }
    for (int k = 0; k < 3; k++)
    {
        if (sufixos[k].empty()) continue;
        const std::string nou = temporal + propis[k], desti = base + sufixos[k];
        if (ComprovaAccesFitxer(nou.c_str(), 0) != 0) continue;
        // The cached copy of the file replaced is forgotten: the file under its name changes.
        OblidaFitxerINI(desti.c_str());
        if (!SubstitueixFitxerPerTemporal(nou.c_str(), desti.c_str()))
        {
            MostraErrorMissatge(msg_general::No_puc_crear_s, desti.c_str());
            return 1;
        }
    }
    return 0;
}
} // namespace

int RecorreFilesRasterTiraFila(CONTEXT_TIRAFILA *ctx)
{
    if (!ctx || !ctx->f_raster || !ctx->fila || !ctx->doc_raster) return 1;
    int r = ExecutaTiraFila(ctx);
    const DOC_RASTER *d = ctx->doc_raster;
    for (int32_t f = 0; r == 0 && f < d->rows; f++)
    {
        if (LlegeixFilaIMGDouble(ctx->f_raster, ctx->fila, d->columns, d->type_code, d->row_bytes) != 0)
            r = 1;
        else
        {
            MarcaNoDataFilaDouble(d, ctx->fila);
            if (PreparaFilaTiraFila(ctx, f) != 0) r = 1;
        }
    }
    AlliberaTiraFila(ctx);
    return r;
}

int AfegeixValorsRasterAPunts(const char *resultat, const char *punts, const char *raster,
                              CONTEXT_TIRAFILA *ctx)
{
    if (!resultat || !punts || !raster || !ctx || !ctx->doc_raster) return 1;
    char ext[8] = "";
    DonaExtensio(ext, 7, punts);
    if (!ext[0])
    {
        MostraErrorMissatge(msg_general::Fitxer_sense_extensio_valida);
        return 1;
    }
    if (!KxIgualsSenseCas1252(ext, "pnt") && !KxIgualsSenseCas1252(ext, "nod") &&
        !KxIgualsSenseCas1252(ext, "vec"))
    {
        MostraErrorMissatge(msg_general::No_interpreto_s_nom_valid, punts);
        return 1;
    }
    char ext_raster[8] = "";
    DonaExtensio(ext_raster, 7, raster);
    if (ext_raster[0] && !KxIgualsSenseCas1252(ext_raster, "img"))
    {
        MostraErrorMissatge(msg_general::Extensio_fitxer_incorrecta_s, raster);
        return 1;
    }
    CONTEXT_PRESTAT prestat(ctx);
    const DOC_RASTER *doc = prestat.doc_raster;
    if (ObreVectorTiraFilaAmbDocRaster(ctx, punts, doc) != 0) return 1;
    // The scan reads the caller's record: its legend and NODATA too.
    AlliberaDocRaster(ctx->doc_raster);
    ctx->doc_raster = prestat.doc_raster;
    if (ctx->tipus_objecte != OBJ_TIRAFILA_PNT && ctx->tipus_objecte != OBJ_TIRAFILA_NOD &&
        ctx->tipus_objecte != OBJ_TIRAFILA_VEC_PUNTS)
    {
        MostraErrorMissatge(msg_general::Tipus_objecte_incorrecte_doc_vector);
        return 1;
    }
    if (doc->file_type != 1)
    {
        MostraErrorMissatge(msg_general::Ha_de_ser_fitxer_binari);
        return 1;
    }
    // The values reach a point table only from a ".pnt" for now (the writers of the scan answer
    // 508 to the others): refused before anything is written.
    if (ctx->tipus_objecte != OBJ_TIRAFILA_PNT)
    {
        MostraErrorMissatge(msg_general::Encara_no_implementat);
        return 1;
    }
    ctx->operacio = TIRAFILA_MOSTRES_PUNTS;
    ctx->flags = prestat.flags;

    // In place: the values go to a temporary point layer beside the points first.
    const bool mateix = EsMateixFitxer(punts, resultat, false, nullptr) == 1;
    CAPA_TEMPORAL_DRIVER temporal;
    temporal.punts = true;
    if (mateix)
    {
        FILE *f = ObreFitxer(punts, "r+b");
        if (!f)
        {
            MostraErrorMissatge(msg_general::No_puc_escriure_a_s, punts);
            return 1;
        }
        fclose(f);
        if (!temporal.Crea(DonaDirectoriDeCami(punts), "TMP.PNT", "TMP????.PNT")) return 1;
        prestat.sortida = temporal.Base();
    }
    else
        prestat.sortida = DonaCamiSenseExtensio(resultat);
    const std::string sortida_pnt = prestat.sortida + ".pnt";
    ctx->nom_sortida = prestat.sortida.data();
    ctx->extensio_sortida = ".pnt";

    // Reference systems and units of both as texts: a difference is said, the run goes on.
    if (strcmp(doc->ref_system, ctx->doc_vector->ref_system) != 0)
        MostraErrorMissatge(msg_general::Inconsistencia_sistemes_referencia_raster_vector, doc->ref_system,
                            ctx->doc_vector->ref_system);
    if (strcmp(doc->ref_units, ctx->doc_vector->ref_units) != 0)
        MostraErrorMissatge(msg_general::Inconsistencia_unitats_raster_vector, doc->ref_units,
                            ctx->doc_vector->ref_units);
    prestat.raster = DonaCamiSenseExtensio(raster);
    ctx->nom_raster = prestat.raster.data();
    const std::string img = prestat.raster + ".img";
    prestat.f_raster = ObreFitxer(img.c_str(), "rb");
    if (!prestat.f_raster)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, img.c_str());
        return 1;
    }
    ctx->f_raster = prestat.f_raster;
    if (doc->columns <= 0 || doc->rows <= 0)
    {
        MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
        return 1;
    }
    try
    {
        prestat.fila.assign(static_cast<size_t>(doc->columns), 0.0);
    }
    catch (...)
    {
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes,
                            static_cast<uint64_t>(doc->columns) * sizeof(double));
        return 1;
    }
    ctx->fila = prestat.fila.data();
    if (RecorreFilesRasterTiraFila(ctx) != 0) return 1;
    fclose(prestat.f_raster);
    prestat.f_raster = ctx->f_raster = nullptr;

    // Both positional errors known: the points' becomes their sum.
    double e_raster, e_punts;
    const char *error_posicional = nullptr;
    if (NombrePositiu(doc->posn_error, &e_raster) && NombrePositiu(ctx->doc_vector->posn_error, &e_punts))
    {
        snprintf(ctx->doc_vector->posn_error, sizeof ctx->doc_vector->posn_error, "%f", e_raster + e_punts);
        error_posicional = ctx->doc_vector->posn_error;
    }

    const std::string base_punts = DonaCamiSenseExtensio(punts);
    const char *taula = DonaNomTaulaCapa(ext);
    if (*taula)
    {
        const std::string de = base_punts + taula, a = prestat.sortida + "T.dbf";
        if (CopiaFitxer(de.c_str(), a.c_str(), 1) != 0)
        {
            MostraErrorMissatge(msg_general::No_puc_crear_s, a.c_str());
            return 1;
        }
    }
    if (EscriuMetaDadesResultat(ctx, punts, prestat.raster, sortida_pnt, prestat.flags, error_posicional) !=
        0)
        return 1;
    if (!mateix && EscriuPuntsTiraFila(ctx) != 0) return 1;
    if (EscriuValorsRasterPunts(ctx) != 0) return 1;
    if (mateix && SubstitueixFitxersPunts(base_punts, prestat.sortida, ext) != 0) return 1;
    return 0;
}
