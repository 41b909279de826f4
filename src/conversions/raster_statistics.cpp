// Index: the pairs, the comparison; the new fields and the aggregation entries; the scan over the
// raster; the result table record by record; the metadata of the result; the two entries.
#include "conversions/raster_statistics.h"
#include "conversions/raster_zones.h"

#include "dbf/dbf_descriptors.h"
#include "dbf/dbf_fields.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_open.h"
#include "dbf/dbf_settings.h"
#include "dbf/dbf_structure.h"
#include "docrel/doc_from_metadata.h"
#include "docrel/process_registration.h"
#include "docrel/raster_doc.h"
#include "docrel/vector_doc.h"
#include "general/aggregation.h"
#include "general/file_operations.h"
#include "general/file_system.h"
#include "general/folders.h"
#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/message_format.h"
#include "general/paths.h"
#include "general/sorting.h"
#include "general/strings.h"
#include "general/units.h"
#include "general/value_measures.h"
#include "img/band_set_operations.h"
#include "img/img_rows.h"
#include "img/raster_bands.h"
#include "img/row_nodata.h"
#include "messages/general.h"
#include "odbc/table_handle.h"
#include "rasterproc/row_scan_context.h"
#include "rasterproc/row_scan_open.h"
#include "rasterproc/row_scan_rows.h"
#include "rasterproc/row_scan_setup.h"
#include "rasterproc/row_scan_zonal.h"
#include "rel/arc_cycles.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "rel/polygon_arc_source.h"
#include "rel/rel_names.h"
#include "rel/rel_table_open.h"
#include "vector/layer_tables.h"
#include "win32/codepages.h"
#include "win32/global_memory.h"
#include "win32/gcc_diagnostics.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// One new field: its aggregation entry, name, description, width, decimals and whether the entry
// is written as an integer.
struct CAMP_ESTADISTIC
{
    // Index into EXECUCIO::taula, where the computed value of this statistic is read back.
    uint32_t operacio;
    const char *nom;
    // A message number; the text is fetched when the field is added to the table.
    uint16_t descripcio;
    uint32_t amplada;
    uint8_t decimals;
    // Selects the entry's type flag in the aggregation table and, except for the median, printing
    // without decimals.
    bool enter;
};

// Decides whether the value-like fields keep decimals: they do for the codes listed, while any
// other code is treated as an integer band.
bool EsTipusFlotant(int32_t codi)
{
    switch (codi)
    {
    case 4:
    case 8:
    case 40:
    case 50:
    case -4:
    case -8:
        return true;
    default:
        return false;
    }
}

// A dot counts only after the last separator, so "C:\dades.v1\mapa" stays whole while
// "C:\dades\mapa.img" loses ".img". Null gives an empty string.
std::string SenseExtensio(const char *cami)
{
    std::string s = cami ? cami : "";
    const size_t barra = s.find_last_of("/\\");
    const size_t punt = s.find_last_of('.');
    if (punt != std::string::npos && (barra == std::string::npos || punt > barra)) s.erase(punt);
    return s;
}

// The extension comes back without its dot, and empty for a null path.
std::string Extensio(const char *cami)
{
    char ext[16] = "";
    if (cami) DonaExtensio(ext, sizeof ext, cami);
    return ext;
}

std::string NomFitxer(const std::string &cami)
{
    const size_t barra = cami.find_last_of("/\\");
    return barra == std::string::npos ? cami : cami.substr(barra + 1);
}

// The fields of the run, in operation order, from the band's record, treatment and units.
std::vector<CAMP_ESTADISTIC> DefineixCamps(const DOC_RASTER *doc, bool quantitatiu, int32_t decimals_demanats)
{
    const bool flotant = EsTipusFlotant(doc->type_code);
    // A negative request means automatic: 10 decimals for units equivalent to degrees, 4 for
    // others. Larger requests are capped at 20. The width calculation below receives the address
    // of `d` and may adjust it, so the later widths must be derived after that call.
    uint8_t d = decimals_demanats >= 0 ? static_cast<uint8_t>(decimals_demanats > 20 ? 20 : decimals_demanats)
                : SonUnitatsEquivalents(doc->ref_units, "deg") ? 10
                                                                : 4;
    const uint32_t w = CalculaAmpladaCampNumeric(doc->min_value, doc->max_value, &d);
    // Spread and sum fields leave 15 places beside the decimals, up to 20 in all: 4 decimals give
    // 19, while 6 would give 21 and are held at 20.
    const uint32_t v = d + 15 > 20 ? 20 : d + 15u;
    const uint8_t dv = flotant ? d : 0; // decimals of the value-like fields
    // The count field is sized by the cells of the whole raster: 1000 columns by 2000 rows make
    // 2000000 cells, hence 7 digits. Negative dimensions count as zero.
    const uint32_t n_celles = DonaNXifres64(static_cast<uint64_t>(doc->columns > 0 ? doc->columns : 0) *
                                            static_cast<uint64_t>(doc->rows > 0 ? doc->rows : 0));
    std::vector<CAMP_ESTADISTIC> c;
    // This field must stay first: AfegeixCamps gives entry 0 the pixel units and the heading of
    // the whole group.
    c.push_back({AGREGACIO_REGISTRES_AMB_DADES, "NREG_DADES", msg_general::T_Total, n_celles, 0, true});
    if (quantitatiu)
    {
        c.push_back({AGREGACIO_MITJANA, "MITJANA", msg_general::T_Mitjana, w, d, false});
        c.push_back({AGREGACIO_DESVIACIO_ESTANDARD, "DESV_EST", msg_general::T_Desv_est, v, d, false});
        c.push_back({AGREGACIO_VARIANCIA, "VARIANCIA", msg_general::T_Variancia, v, d, false});
        // An integer band needs no decimals in its sum, so their places are taken off the width:
        // with `d` at 4, 19 becomes 15.
        c.push_back({AGREGACIO_SUMATORI, "SUMATORI", msg_general::T_Sumatori, flotant ? v : v - d, dv, !flotant});
    }
    else
    {
        c.push_back({AGREGACIO_MODA, "MODA", msg_general::T_Moda, w, dv, !flotant});
        // Three characters are enough for the largest percentage, 100.
        c.push_back({AGREGACIO_PERCENT_MODA, "PCNT_MODA", msg_general::T_percent_Moda, 3, 0, false});
        c.push_back({AGREGACIO_SHANNON, "I_SHANNON", msg_general::T_Shannon, v, 0, false});
    }
    c.push_back({AGREGACIO_MINIM, "MIN", msg_general::T_Minim, w, dv, !flotant});
    c.push_back({AGREGACIO_MAXIM, "MAX", msg_general::T_Maxim, w, dv, !flotant});
    if (quantitatiu) c.push_back({AGREGACIO_RANG, "RANG", msg_general::T_Rang, w, dv, !flotant});
    c.push_back({AGREGACIO_PRIMER_QUARTIL, "QUARTIL_1", msg_general::T_Primer_quartil, w, dv, !flotant});
    c.push_back({AGREGACIO_MEDIANA, "MEDIANA", msg_general::T_Mediana, w, dv, !flotant});
    c.push_back({AGREGACIO_TERCER_QUARTIL, "QUARTIL_3", msg_general::T_Tercer_quartil, w, dv, !flotant});
    return c;
}

// Everything one statistics run holds, released in one place.
struct EXECUCIO
{
    // Borrowed from the caller: the destructor puts its band record and raster name back but does
    // not free the context itself.
    CONTEXT_TIRAFILA *ctx;
    DOC_RASTER *banda = nullptr; // the caller's record
    char *nom_raster = nullptr;
    // Set once the context takes over the vector's documentation; from then on the destructor has
    // to release the scan and close the vector.
    bool vector_obert = false;
    FILE *f_raster = nullptr;
    double *fila = nullptr;
    METADADES_CAPA *md = nullptr;
    TAULA_BD entrada{};
    bool entrada_oberta = false;
    BASE_DADES_XP *resultat = nullptr;
    bool resultat_obert = false;
    // The output's files made so far, removed unless the run got to its end.
    std::vector<std::string> creats;
    // Set when the output is complete. Until then the destructor deletes the files listed in
    // `creats`, so each name is listed before its file is written.
    bool acabat = false;
    FILE *f_entrada = nullptr;
    char *registre = nullptr;
    double *valors = nullptr;
    ENTRADA_AGREGACIO taula[N_OPERACIONS_AGREGACIO]{};

    // Runs on every way out of the run. The result table is closed before the files are deleted,
    // because Windows normally refuses to delete a file that is still open, and the scan is
    // released before the row buffer it uses.
    ~EXECUCIO()
    {
        AlliberaBlocGlobal(valors);
        AlliberaTextosAgregacions(taula, 1);
        free(registre);
        if (f_entrada) fclose(f_entrada);
        if (resultat)
        {
            if (resultat_obert) TancaFitxerBDXP(resultat, MAX_TIPUS_NUMERADOR_CAMP_DBF);
            AlliberaBDXP(resultat);
        }
        if (entrada_oberta) AlliberaTaulaBD(&entrada);
        if (!acabat)
            for (const std::string &f : creats)
                EsborraFitxer(f.c_str());
        if (md) AlliberaMetaDades(md);
        if (f_raster) fclose(f_raster);
        // The row window of the nearest-cell scan is the row itself: released with the scan.
        if (vector_obert)
        {
            AlliberaTiraFila(ctx);
            TancaVectorTiraFila(ctx);
        }
        // The context outlives this object, so it must not keep a pointer to the buffer freed on
        // the next line.
        if (ctx->fila == fila) ctx->fila = nullptr;
        free(fila);
        // The caller's band record and raster name go back into the context.
        ctx->doc_raster = banda;
        ctx->nom_raster = nom_raster;
    }
};

// The scan over the raster: every object's cells gathered.
int RecorreRaster(EXECUCIO *x)
{
    CONTEXT_TIRAFILA *ctx = x->ctx;
    const DOC_RASTER *b = x->banda;
    const std::string img = std::string(x->nom_raster) + ".img";
    x->f_raster = ObreFitxer(img.c_str(), "rb");
    if (!x->f_raster)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, img.c_str());
        return 1;
    }
    // The row holds one double per column whatever the band's type, since the reader converts the
    // cells. A width of zero or less still asks for one element, so that a null result can only
    // mean lack of memory.
    const uint64_t bytes = static_cast<uint64_t>(b->columns > 0 ? b->columns : 1) * sizeof(double);
    x->fila = static_cast<double *>(malloc(bytes));
    if (!x->fila)
    {
        MostraErrorMissatge(msg_general::No_mem_I64u_bytes, bytes);
        return 1;
    }
    ctx->fila = x->fila;
    // The context must have its row buffer and these flags before the scan is started, as the rows
    // are handed over through that buffer.
    ctx->flags = (ctx->flags & ~(TF_20000 | TF_40000 | TF_80000)) | TF_10000;
    if (ExecutaTiraFila(ctx)) return 1;
    // Bit rows packed without padding are read as one bit row of the whole width.
    const int32_t bytes_bit = b->row_bytes > 0 ? b->row_bytes : (b->columns + 7) / 8;
    for (int32_t f = 0; f < ctx->doc_raster->rows; f++)
    {
        // The file is read in sequence with no seek, so each turn must consume exactly one row.
        // Missing cells are marked before the row goes to the scan, which would otherwise gather
        // them as values.
        if (LlegeixFilaIMGDouble(x->f_raster, x->fila, b->columns, b->type_code, bytes_bit)) return 1;
        MarcaNoDataFilaDouble(b, x->fila);
        if (PreparaFilaTiraFila(ctx, f)) return 1;
    }
    fclose(x->f_raster);
    x->f_raster = nullptr;
    return 0;
}

// The output's fields after the input's: 0, or 1 after a message.
int AfegeixCamps(EXECUCIO *x, const std::vector<CAMP_ESTADISTIC> &camps, bool quantitatiu, const char *unitats)
{
    BASE_DADES_XP *bd = x->resultat;
    // The old field count is kept because it is the index of the first new field. Field pointers
    // are taken only after the table has been enlarged.
    const uint32_t n = bd->ncamps;
    if (!CanviaNCampsBDXP(bd, n + static_cast<uint32_t>(camps.size()))) return 1;
    const std::string separador = "\r\n" + DonaTextMissatge(msg_general::T_Camps_estadistics) + ":";
    for (size_t k = 0; k < camps.size(); k++)
    {
        const CAMP_ESTADISTIC &e = camps[k];
        CAMP_BD_XP *c = &bd->Camp[n + k];
        AssignaCampBDXP(c, e.nom, DonaTextMissatge(e.descripcio).c_str(), 'N', e.amplada, e.decimals, 1);
        // The count is in pixels whatever the band measures, and its field carries the heading
        // shown before the group. Band units are put on the other fields only for a quantitative
        // band that has some.
        if (k == 0)
        {
            CopiaCadenaLimitada(c->unitats, DonaTextMissatge(msg_general::T_pixels).c_str(), sizeof c->unitats);
            c->MostrarUnitats = 1;
            c->separador.text[0] = strdup(separador.c_str());
        }
        else if (quantitatiu && unitats && !EsCadenaEnBlanc(unitats))
        {
            CopiaCadenaLimitada(c->unitats, unitats, sizeof c->unitats);
            c->MostrarUnitats = 1;
        }
        // A result of 2 means that no unique name was found for the field. The run stops there,
        // since an input table may already have fields with these names.
        if (FesUnicNomCamp(c, bd, 0, 0) == 2)
        {
            MostraErrorMissatge(msg_general::Camps_no_afegibles_despres_n, bd->ncamps - 1);
            return 1;
        }
        ENTRADA_AGREGACIO &a = x->taula[e.operacio];
        // The type bits are cleared before one of the two types is set, so that the type from the
        // initialisation does not mix with the chosen one.
        a.flags = (a.flags & ~AGREGACIO_MASCARA_TIPUS) | AGREGACIO_SELECCIONADA |
                  (e.enter ? AGREGACIO_TIPUS_2 : AGREGACIO_TIPUS_1);
    }
    PreparaEstructuraDBF(bd);
    return 0;
}

// The statistics of one object's items into the table: false when they cannot be computed (the
// record then stays blank).
bool CalculaObjecte(EXECUCIO *x, const OBJECTE_TIRAFILA *o, bool parells, bool quantitatiu, uint32_t flags)
{
    // The table is shared by the objects of the run, so the previous object's results are reset
    // first.
    ReiniciaTaulaAgregacions(x->taula);
    uint32_t n = o->n_celles;
    double *valors = static_cast<double *>(o->acumulador);
    if (parells)
    {
        // In pair mode `n_celles` counts value and frequency pairs, not cells. They are expanded
        // into one value per cell, and `n` becomes the number of cells.
        if (!ExpandeixParellsRepetits(o->n_celles, static_cast<const CLASSE_TIRAFILA *>(o->acumulador), &n,
                                      &x->valors))
        {
            MostraErrorMissatge(msg_general::No_mem);
            return false;
        }
        valors = x->valors;
    }
    if (!valors || n == 0)
    {
        AlliberaBlocGlobal(x->valors);
        return false;
    }
    // The band's treatment picks the calculation, and it must be the same treatment that
    // DefineixCamps used, or the fields would read entries that were not computed.
    const int r = quantitatiu ? CalculaEstadistiquesQuantitatives(x->taula, 0, n, valors, false, flags)
                              : CalculaEstadistiquesCategoriques(x->taula, 0, n, valors, true, flags);
    // The expanded values are released after each object, so memory use follows the largest object
    // and not the sum of them.
    AlliberaBlocGlobal(x->valors);
    return r == 0;
}

// The computed results into their fields of the record.
void EscriuResultats(const EXECUCIO *x, char *registre, const std::vector<CAMP_ESTADISTIC> &camps,
                     uint32_t primer)
{
    char text[512];
    for (size_t k = 0; k < camps.size(); k++)
    {
        const CAMP_ESTADISTIC &e = camps[k];
        const CAMP_BD_XP &c = x->resultat->Camp[primer + k];
        const double v = x->taula[e.operacio].valor;
        // The text is right-aligned to the field width. Integer entries are rounded to no decimals
        // by the format; the median goes through the field's own number of decimals, which is 0
        // for an integer band.
        if (!e.enter || e.operacio == AGREGACIO_MEDIANA)
            snprintf(text, sizeof text, "%*.*f", static_cast<int>(c.BytesPerCamp), static_cast<int>(c.decimals), v);
        else
            snprintf(text, sizeof text, "%*.f", static_cast<int>(c.BytesPerCamp), v);
        size_t l = strlen(text);
        // Only the field's own bytes are copied, without the terminating zero, so a long number
        // cannot run into the next field.
        if (l > c.BytesPerCamp) l = c.BytesPerCamp;
        memcpy(registre + c.BytesAcumulats, text, l);
    }
}

// The title of the result: the vector's, the words of message 680 and the raster's.
void PosaTitol(EXECUCIO *x, const std::string &vector, const METADADES_CAPA *md_raster)
{
    char *titol = x->md->Identificacio.DatasetTitle[0];
    // The new title is built apart because `titol` is both the source and the destination. A blank
    // title falls back to the file name, for the vector as for the raster.
    std::string t = !EsCadenaEnBlanc(titol) ? std::string(titol) + " " : NomFitxer(vector) + " ";
    KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
    t += " " + DonaTextMissatge(msg_general::T_enriquit_amb_camps_estadistics) + " ";
    KX_FI_SENSE_AVIS_RESTRICT
    const char *titol_raster = md_raster ? md_raster->Identificacio.DatasetTitle[0] : x->banda->file_title;
    if (!EsCadenaEnBlanc(titol_raster))
        t += std::string(titol_raster) + " ";
    else
        t += NomFitxer(std::string(x->nom_raster) + ".img");
    if (t.size() > 254) t.resize(254);
    CopiaCadenaLimitada(titol, t.c_str(), sizeof x->md->Identificacio.DatasetTitle[0]);
}

// The vector's metadata and documentation read, and the scan's context laid over the band's grid.
// 0, or 1 after the message.
int PreparaScan(EXECUCIO *x, const std::string &vector, bool arcs)
{
    CONTEXT_TIRAFILA *ctx = x->ctx;
    void *doc_vector = nullptr;
    // The tables are left out of this reading: Executa opens the main table itself and later
    // attaches the new one to this record.
    if ((LlegeixMetaDades(vector.c_str(), &x->md, &doc_vector, LLEGEIX_MD_SENSE_TAULES) & MD_LLEGIDA_NO_USABLE) ||
        !x->md || !doc_vector)
    {
        if (doc_vector) AlliberaDocsDeMD(doc_vector, 1, 'A');
        return 1;
    }
    // Raised before the remaining steps, so that a failure in duplicating the band record still
    // closes the vector.
    x->vector_obert = true;
    ctx->doc_vector = static_cast<DOC_VECTOR *>(doc_vector);
    // The scan gets its own copy of the band record; the caller's one remains in `banda` and
    // returns to the context at the end.
    ctx->doc_raster = DuplicaDocRaster(x->banda);
    if (!ctx->doc_raster) return 1;
    ctx->nom_raster = x->nom_raster;
    ctx->extensio_capa = arcs ? ".arc" : ".pol";
    ctx->operacio = arcs ? TIRAFILA_ZONAL_LINIES : TIRAFILA_ZONAL_POLIGONS;
    ctx->tipus_objecte = arcs ? OBJ_TIRAFILA_ARC : OBJ_TIRAFILA_POL;
    // This replaces the dotless extension that the caller set, which Executa must therefore have
    // read already. A context used for another run needs the dotless form set again.
    ctx->extensio_sortida = ctx->extensio_capa;
    ctx->flags = TF_SOBREESCRIU;
    return 0;
}

// A binary band and an output other than the vector; a reference system or units that differ
// are only a warning. 0, or 1 after the message.
int ComprovaBandaIVector(EXECUCIO *x, const std::string &vector, const std::string &sortida)
{
    if (x->banda->file_type != 1)
    {
        MostraErrorMissatge(msg_general::Ha_de_ser_fitxer_binari);
        return 1;
    }
    // The vector is still read after the output has been created, so both names must lead to
    // different files.
    if (EsMateixFitxer(vector.c_str(), sortida.c_str(), false, nullptr) != 0)
    {
        MostraErrorMissatge(msg_general::Encara_no_implementat);
        return 1;
    }
    const DOC_VECTOR *dv = x->ctx->doc_vector;
    if (strcmp(x->banda->ref_system, dv->ref_system) != 0)
        MostraErrorMissatge(msg_general::Inconsistencia_sistemes_referencia_raster_vector, x->banda->ref_system,
                            dv->ref_system);
    if (!SonUnitatsEquivalents(x->banda->ref_units, dv->ref_units))
        MostraErrorMissatge(msg_general::Inconsistencia_unitats_raster_vector, x->banda->ref_units, dv->ref_units);
    return 0;
}

int Executa(EXECUCIO *x)
{
    CONTEXT_TIRAFILA *ctx = x->ctx;
    // The settings are copied out of the context first, because PreparaScan overwrites some of its
    // fields.
    const std::string vector_base = ctx->nom_capa ? ctx->nom_capa : "";
    const std::string sortida_base = ctx->nom_sortida ? ctx->nom_sortida : "";
    const int32_t decimals = static_cast<int32_t>(ctx->opcio_usuari);
    const uint32_t flags_mediana = ctx->paraula_usuari2;
    const METADADES_CAPA *md_raster = ctx->md_usuari;
    const uint32_t i_banda = ctx->banda_usuari;
    const char *ext = ctx->extensio_sortida;
    if (!ext || (!KxIgualsSenseCas1252(ext, "arc") && !KxIgualsSenseCas1252(ext, "pol")))
    {
        MostraErrorMissatge(msg_general::Format_vector_no_suportat);
        return 1;
    }
    const bool arcs = KxIgualsSenseCas1252(ext, "arc");
    const std::string extensio = arcs ? "arc" : "pol";
    const std::string vector = vector_base + "." + extensio, sortida = sortida_base + "." + extensio;

    // 1: the vector's metadata and documentation; the scan laid over the band's grid.
    if (PreparaScan(x, vector, arcs)) return 1;
    // 2, 3
    if (ComprovaBandaIVector(x, vector, sortida)) return 1;
    // 4, 5
    if (RecorreRaster(x)) return 1;
    // 6
    x->creats.push_back(sortida);
    // The graphic file is copied unchanged; the statistics go only into the table and the metadata
    // written beside it.
    if (CopiaFitxer(vector.c_str(), sortida.c_str(), 1) != 0) return 1;
    // 7: the vector's main table.
    const std::string rel = vector_base + DonaSufixRelDeExtensio(extensio.c_str());
    if (ObreTaulaDeREL(rel.c_str(), &x->entrada, nullptr, 0) < 0) return 1;
    x->entrada_oberta = true;
    if (x->entrada.tipus != TAULA_BD_DBF || !x->entrada.taula)
    {
        MostraErrorMissatge(msg_general::Taula_principal_ha_de_ser_DBF);
        return 1;
    }
    const BASE_DADES_XP *bd_e = static_cast<const BASE_DADES_XP *>(x->entrada.taula);
    // An index outside the fields means that the table has no graphic identifier, and without one
    // no record could be matched to an object.
    if (bd_e->IdGrafic >= bd_e->ncamps)
    {
        MostraErrorMissatge(msg_general::Camp_IdGrafic_no_trobat);
        return 1;
    }
    // 8: the fields.
    const BANDA_RASTER *banda_md = nullptr;
    // The treatment and units come from the band's metadata, if the record holds a band table and
    // the index lies inside it.
    if (md_raster && md_raster->TaulaBD.tipus == TAULA_BD_BANDES && md_raster->TaulaBD.taula)
    {
        const CONJUNT_BANDES *c = static_cast<const CONJUNT_BANDES *>(md_raster->TaulaBD.taula);
        if (i_banda < c->n_bandes) banda_md = &c->bandes[i_banda];
    }
    // A band without metadata, or with any treatment other than continuous quantitative, gets the
    // categorical statistics.
    const bool quantitatiu = banda_md ? banda_md->TractamentVariable == TRACTAMENT_QUANTITATIU_CONTINU : false;
    const std::vector<CAMP_ESTADISTIC> camps = DefineixCamps(x->banda, quantitatiu, decimals);
    x->resultat = CreaBDXPBuida(0);
    if (!x->resultat || CopiaBDXP(x->resultat, bd_e) != 0)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    InicialitzaTaulaAgregacions(x->taula);
    // The entries are deselected here so that only those with a field, selected again by
    // AfegeixCamps, remain marked.
    for (ENTRADA_AGREGACIO &a : x->taula)
        a.flags &= ~AGREGACIO_SELECCIONADA;
    const uint32_t primer = x->resultat->ncamps;
    if (AfegeixCamps(x, camps, quantitatiu, banda_md ? banda_md->unitats : x->banda->value_units)) return 1;
    // 9: the output table.
    BASE_DADES_XP *res = x->resultat;
    snprintf(res->NomFitxer, sizeof res->NomFitxer, "%s%s", sortida_base.c_str(), DonaNomTaulaCapa(extensio.c_str()));
    snprintf(res->ModeLectura, sizeof res->ModeLectura, "wb");
    // The structure was copied from the input table, so its file handle and record count are
    // cleared before it stands for a new file.
    res->pf = nullptr;
    res->nregistres = 0;
    x->creats.push_back(res->NomFitxer);
    // The header goes out with a count of zero; the real number is written once the records are in
    // place.
    if (EscriuCapcaleraDBF(res, CAPCALERA_DBF_CREA, g_ModeInteraccio == 1 ? 1 : 0) != 1) return 1;
    // The new fields follow the input's, so the first `Le` bytes of an output record are an input
    // record unchanged and the rest, up to `L`, is for the statistics.
    const uint32_t L = res->BytesPerRegistre, Le = bd_e->BytesPerRegistre;
    x->registre = static_cast<char *>(malloc(L + 1));
    if (!x->registre)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    x->f_entrada = ObreFitxer(bd_e->NomFitxer, "rb");
    if (!x->f_entrada)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, bd_e->NomFitxer);
        return 1;
    }
    // The file now exists with its header, and opening it again in "wb" mode would empty it.
    snprintf(res->ModeLectura, sizeof res->ModeLectura, "r+b");
    if (ObreFitxerBDXP(res, MAX_TIPUS_NUMERADOR_CAMP_DBF) != 0 || !res->pf) return 1;
    x->resultat_obert = true;
    if (fseek(x->f_entrada, bd_e->OffsetPrimerRegistre, SEEK_SET) != 0 ||
        fseek(res->pf, res->OffsetPrimerRegistre, SEEK_SET) != 0)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, res->NomFitxer);
        return 1;
    }
    // 10: record by record.
    const CAMP_BD_XP &id = bd_e->Camp[bd_e->IdGrafic];
    const bool parells = EsTipusComptatPerClassesTiraFila(ctx->doc_raster->type_code) &&
                         !(ctx->flags & TF_LLISTES_VALORS);
    // Keeps the statistics of the last object, laid out like a whole record, so that consecutive
    // records with the same identifier share one calculation.
    std::vector<char> resultats(L, ' ');
    bool hi_ha_anterior = false, anterior_amb_valors = false;
    unsigned long anterior = 0;
    size_t seguent = 0;
    for (uint32_t r = 0; r < bd_e->nregistres; r++)
    {
        // Blanks are the empty value of the new fields, and they stay for a record whose object
        // has no cells or no results.
        memset(x->registre, ' ', L);
        if (fread(x->registre, 1, Le, x->f_entrada) != Le)
        {
            MostraErrorMissatge(msg_general::Error_lectura_fitxer_original);
            return 1;
        }
        char text_id[64] = "";
        // The last byte of `text_id` is left alone so that the text always ends in a zero, even
        // for a field of 63 characters or more.
        const uint32_t lid = id.BytesPerCamp < sizeof text_id - 1 ? id.BytesPerCamp : sizeof text_id - 1;
        memcpy(text_id, x->registre + id.BytesAcumulats, lid);
        unsigned long ident = 0;
        char sobra = 0;
        // Exactly one conversion means a number followed by nothing but blanks: "12  " is
        // accepted, "12.5" gives two conversions and a blank field gives none.
        const bool llegit = sscanf(text_id, "%lu %c", &ident, &sobra) == 1;
        // Identifiers beyond the layer's objects are ignored. So is 0 in a polygon layer, while in
        // an arc layer it is an ordinary object.
        if (llegit && ident < ctx->n_objectes_fitxer && !(ident == 0 && !arcs))
        {
            if (!(hi_ha_anterior && ident == anterior))
            {
                anterior = ident;
                hi_ha_anterior = true;
                // Cleared before the search, so that an object that is not found cannot inherit
                // the figures of the one before.
                anterior_amb_valors = false;
                const uint32_t clau = static_cast<uint32_t>(ident);
                // Tables usually follow object order, so the search starts just after the last
                // match. The objects must be sorted by identifier for the binary search to work.
                size_t i = seguent < ctx->n_objectes
                               ? CercaBinariaExacta(&clau, ctx->objectes, ctx->n_objectes, sizeof(OBJECTE_TIRAFILA),
                                                    ComparaIdentificadorObjecte, seguent)
                               : KX_INDEX_NO_TROBAT;
                // A record may refer back to an earlier object, so a miss from a later start is
                // tried again from 0 before the object is taken as absent.
                if (i == KX_INDEX_NO_TROBAT && seguent != 0)
                    i = CercaBinariaExacta(&clau, ctx->objectes, ctx->n_objectes, sizeof(OBJECTE_TIRAFILA),
                                           ComparaIdentificadorObjecte, 0);
                if (i == KX_INDEX_NO_TROBAT)
                    seguent = 0;
                else
                {
                    seguent = i + 1 < ctx->n_objectes ? i + 1 : 0;
                    const OBJECTE_TIRAFILA *o = &ctx->objectes[i];
                    if (o->n_celles && CalculaObjecte(x, o, parells, quantitatiu, flags_mediana))
                    {
                        // The buffer is blanked before refilling, since a shorter field text would
                        // leave characters of the previous object behind.
                        std::fill(resultats.begin(), resultats.end(), ' ');
                        EscriuResultats(x, resultats.data(), camps, primer);
                        anterior_amb_valors = true;
                    }
                }
            }
            if (anterior_amb_valors)
            {
                // Only the part from the first new field onwards is copied; what lies before it
                // came from the input record and must stay.
                const uint32_t desde = res->Camp[primer].BytesAcumulats;
                memcpy(x->registre + desde, resultats.data() + desde, L - desde);
            }
        }
        if (fwrite(x->registre, 1, L, res->pf) != L)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, res->NomFitxer);
            return 1;
        }
        res->nregistres++;
    }
    if (EscriuNRegistresDBF(res) != 1)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, res->NomFitxer);
        return 1;
    }
    // 11
    free(x->registre);
    x->registre = nullptr;
    fclose(x->f_entrada);
    x->f_entrada = nullptr;
    // Lowered before closing, so that the destructor does not close the table a second time when
    // the close fails.
    x->resultat_obert = false;
    // The records and the count just written are lost with a close that fails.
    if (TancaTaulaEscritaBDXP(res) != 1) return 1;
    RegistraProcesAlLlinatge(&x->md->Qualitat.llinatge, nullptr, nullptr, nullptr, nullptr, sortida.c_str());
    // 12
    PosaTitol(x, vector, md_raster);
    // 13: the result's metadata with the new table.
    AlliberaTaulaBD(&x->md->TaulaBD);
    InicialitzaTaulaBD(&x->md->TaulaBD, TAULA_BD_DBF, res, x->entrada.TipusRelacio);
    x->md->TaulaBD.opcions = 4;
    x->resultat = nullptr; // now the record's
    const std::string rel_sortida = sortida_base + DonaSufixRelDeExtensio(extensio.c_str());
    x->creats.push_back(rel_sortida);
    const uint32_t d = DesaMetaDades(rel_sortida.c_str(), x->md, nullptr, nullptr,
                                     DESA_MD_NOMES_REL4 | DESA_MD_DONANT_NO_ESCRIT);
    // A warning alone does not spoil the result; any other bit does, and the files made so far are
    // then deleted.
    if (d & ~static_cast<uint32_t>(DESA_MD_AVIS)) return 1;
    // The layer is whole: a failure to list it among the arcs' polygon layers leaves it.
    x->acabat = true;
    if (!arcs)
    {
        char arcs_pol[MIDA_CAMI] = "";
        DonaFitxerArcsDePoligons(arcs_pol, sortida.c_str());
        if (arcs_pol[0] && AfegeixCiclatArcs(arcs_pol, sortida.c_str())) return 1;
    }
    return 0;
}
} // namespace

// Writes each value as many times as its frequency: the pairs (5, 3) and (7, 2) give 5, 5, 5, 7, 7
// and a total of 5. Null arguments or no pairs return 1 and leave the outputs untouched. A 0 means
// that there was no memory or that the total does not fit in 32 bits, with a null block and a
// total of 0.
int ExpandeixParellsRepetits(uint32_t n_parells, const CLASSE_TIRAFILA *parells, uint32_t *n_total, double **bloc)
{
    if (!parells || !n_total || !bloc || n_parells == 0) return 1;
    uint64_t n = 0;
    for (uint32_t i = 0; i < n_parells; i++)
        n += parells[i].n;
    *n_total = 0;
    *bloc = nullptr;
    if (n > UINT32_MAX) return 0;
    // At least one element is requested, because a movable block of zero bytes cannot be locked.
    // The block is returned locked and only by its address, and the caller has to release it as
    // global memory, as CalculaObjecte does.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(n ? n : 1) * sizeof(double));
    double *v = h ? static_cast<double *>(GlobalLock(h)) : nullptr;
    if (!v)
    {
        if (h) GlobalFree(h);
        return 0;
    }
    size_t k = 0;
    for (uint32_t i = 0; i < n_parells; i++)
        for (uint32_t j = 0; j < parells[i].n; j++)
            v[k++] = parells[i].valor;
    *n_total = static_cast<uint32_t>(n);
    *bloc = v;
    return 1;
}

// The key comes first and the table entry second, as the binary search passes them. Both are
// widened to 64 bits and compared, not subtracted, so large identifiers cannot wrap round and
// change the order.
int ComparaIdentificadorObjecte(const void *identificador, const void *entrada)
{
    const int64_t a = *static_cast<const uint32_t *>(identificador);
    const int64_t b = static_cast<const OBJECTE_TIRAFILA *>(entrada)->referencia;
    return a > b ? 1 : a < b ? -1 : 0;
}

// Expects names without extension and an output extension of "arc" or "pol" without its dot. The
// band record and raster name are noted before the run replaces them, and the destructor of `x`
// puts them back on success and failure alike.
int AfegeixEstadistiquesRasterAVector(CONTEXT_TIRAFILA *ctx)
{
    if (!ctx || !ctx->doc_raster || !ctx->nom_raster) return 1;
    EXECUCIO x;
    x.ctx = ctx;
    x.banda = ctx->doc_raster;
    x.nom_raster = ctx->nom_raster;
    return Executa(&x);
}

// Each mode has its own required arguments. The statistics need `doc` but accept a null `md`,
// which leads to the categorical set, and they do not use `condicio` or `ordre`. The zones need
// `md` and not `doc`. An unknown mode does nothing and returns 0.
int CreuaRasterAmbVector(const char *sortida, const char *raster, METADADES_CAPA *md, uint32_t banda,
                         DOC_RASTER *doc, const char *vector, const CONDICIO_POLIGONS *condicio, int32_t ordre,
                         int32_t mode, int32_t decimals, uint32_t flags_mediana)
{
    switch (mode)
    {
    case CREUA_RASTER_ESTADISTIQUES:
        break;
    case CREUA_RASTER_ZONES:
    {
        // One complete topology of the raster's zones and the vector layer.
        if (!sortida || !raster || !md || !vector) return 1;
        const char *rasters[] = {raster}, *vectors[] = {vector};
        METADADES_CAPA *mds[] = {md};
        const uint32_t bandes[] = {banda};
        return CreaTopologiaRasterIVectors(sortida, rasters, mds, bandes, 1, vectors, 1, condicio,
                                           static_cast<uint8_t>(ordre != 0));
    }
    case CREUA_RASTER_RESERVAT:
        MostraErrorMissatge(msg_general::Encara_no_implementat);
        return 0;
    default:
        return 0;
    }
    if (!sortida || !raster || !doc || !vector) return 1;
    CONTEXT_TIRAFILA ctx;
    InicialitzaTiraFila(&ctx);
    // The context only borrows these two buffers, so the strings must live until the run has
    // returned.
    std::string nom_raster = SenseExtensio(raster), nom_sortida = SenseExtensio(sortida);
    ctx.nom_raster = nom_raster.data();
    ctx.md_usuari = md;
    ctx.banda_usuari = banda;
    ctx.doc_raster = doc;
    if (doc->file_type != 1)
    {
        MostraErrorMissatge(msg_general::Ha_de_ser_fitxer_binari);
        return 1;
    }
    const std::string ext = Extensio(vector);
    if (!KxIgualsSenseCas1252(ext.c_str(), "pol") && !KxIgualsSenseCas1252(ext.c_str(), "arc"))
    {
        MostraError((DonaTextMissatge(msg_general::Format_vector_no_suportat) + " " + vector).c_str());
        return 1;
    }
    // Unlike the other names, this one is allocated with malloc memory and is freed by this
    // function after the run.
    ctx.nom_capa = strdup(SenseExtensio(vector).c_str());
    if (!ctx.nom_capa)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    ctx.extensio_sortida = KxIgualsSenseCas1252(ext.c_str(), "arc") ? "arc" : "pol";
    ctx.nom_sortida = nom_sortida.data();
    // A negative number of decimals survives the unsigned field, because Executa converts it back
    // to signed and reads it as the automatic choice.
    ctx.opcio_usuari = static_cast<uint32_t>(decimals);
    ctx.paraula_usuari2 = flags_mediana;
    const int r = AfegeixEstadistiquesRasterAVector(&ctx);
    free(ctx.nom_capa);
    ctx.nom_capa = nullptr;
    return r;
}

// Checks the files and asks about overwriting before any metadata is read, then finds the raster's
// own band and runs the statistics on it with 6 decimals. A refusal by the user returns 1, as an
// error does.
int EnriqueixVectorAmbEstadistiquesRaster(const char *vector, const char *raster, const char *sortida)
{
    if (!vector || !raster || !sortida) return 1;
    if (ComprovaFitxerLlegible(vector, true) != 0 || ComprovaFitxerLlegible(raster, true) != 0 ||
        ComprovaFitxerEscrivible(sortida, true) != 0)
        return 1;
    if (EsMateixFitxer(vector, sortida, false, nullptr) != 0)
    {
        MostraErrorMissatge(msg_general::Fitxers_entrada_sortida_iguals);
        return 1;
    }
    if (!ComprovaSobreescripturaFitxer(sortida, 2)) return 1;
    METADADES_CAPA *md = nullptr;
    if ((LlegeixMetaDades(raster, &md, nullptr, 0) & MD_LLEGIDA_NO_USABLE) || !md)
    {
        if (md) AlliberaMetaDades(md);
        return 1;
    }
    const CONJUNT_BANDES *c =
        md->TaulaBD.tipus == TAULA_BD_BANDES ? static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula) : nullptr;
    // The raster's metadata may describe several bands, so the one that belongs to this file is
    // looked up; -1 stands for none.
    const int32_t i = c ? CercaBandaPerFitxer(c, raster, 0) : -1;
    DOC_RASTER *docs = nullptr;
    uint32_t n_docs = 0;
    if (i >= 0)
    {
        n_docs = NombreDocsMD(md);
        docs = static_cast<DOC_RASTER *>(ConverteixMDADoc(md, raster));
    }
    // The band index must also lie within the converted documents before it is used on that array.
    if (i < 0 || !docs || static_cast<uint32_t>(i) >= n_docs)
    {
        MostraError((DonaTextMissatge(msg_general::Error_lectura_MD_original) + "\n" +
                     DonaTextMissatge(msg_general::No_es_pot_continuar))
                        .c_str());
        if (docs) AlliberaDocsDeMD(docs, n_docs, 'I');
        AlliberaMetaDades(md);
        return 1;
    }
    // One record is duplicated so that the whole array can be released at once, before the long
    // run.
    DOC_RASTER *doc = DuplicaDocRaster(&docs[i]);
    AlliberaDocsDeMD(docs, n_docs, 'I');
    if (!doc)
    {
        AlliberaMetaDades(md);
        return 1;
    }
    // The run only borrows `md` and `doc`, so both are released here afterwards, whatever it
    // returned.
    const int r = CreuaRasterAmbVector(sortida, raster, md, static_cast<uint32_t>(i), doc, vector, nullptr, 0,
                                       CREUA_RASTER_ESTADISTIQUES, 6, MESURA_ALTERNA);
    AlliberaMetaDades(md);
    AlliberaDocRaster(doc);
    return r;
}
