/*
 * Prepares the context of a row scan: the layer's documentation decides the object and operation
 * kinds, and a zeroed raster description takes the layer's extent. The two variants run that same
 * opening first and then lay a ready grid over the description, so a failure in the grid step
 * leaves a context that is already partly filled. The frames and the fitting to objects work later
 * on that description and need it to exist. The context owns what is made here until the closing
 * function releases it.
 */
#include "rasterproc/row_scan_open.h"

#include "dbf/table_handle_types.h"
#include "docrel/doc_from_metadata.h"
#include "docrel/doc_utilities.h"
#include "docrel/metadata_doc_texts.h"
#include "general/file_system.h"
#include "general/strings.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "img/raster_bands.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/rel_names.h"
#include "win32/codepages.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// PosaTipusCapa tells the kinds apart by the address of these arrays, not by their text, so
// extensio_capa must point at one of them and not at a copy.
const char EXT_PNT[] = ".pnt";
const char EXT_NOD[] = ".nod";
const char EXT_ARC[] = ".arc";
const char EXT_POL[] = ".pol";
const char EXT_VEC[] = ".vec";

// The documentation record of a layer, through its metadata (its ".rel"); `doc` names the old
// documentation file in the message when there is neither.
int LlegeixDocMetaDades(CONTEXT_TIRAFILA *ctx, const char *extensio, const char *doc)
{
    std::string cami = std::string(ctx->nom_capa) + extensio;
    METADADES_CAPA *md = nullptr;
    void *docs = nullptr;
    uint32_t r = LlegeixMetaDades(cami.c_str(), &md, &docs, 0);
    // The type letter and the number of documents are taken before the metadata is freed, because
    // the release of the documents below still needs both.
    const bool raster = md && md->DescripcioGeneral.objects == 'I';
    const uint32_t n_docs = md ? NombreDocsMD(md) : 1;
    if (md) AlliberaMetaDades(md);
    if ((r & MD_LLEGIDA_NO_USABLE) || raster)
    {
        if (docs) AlliberaDocsDeMD(docs, n_docs, raster ? 'I' : 'A');
        if (raster)
            MostraErrorMissatge(msg_general::No_puc_obrir_s, (std::string(ctx->nom_capa) + doc).c_str());
        return 1;
    }
    if (!docs)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, (std::string(ctx->nom_capa) + doc).c_str());
        return 1;
    }
    ctx->doc_vector = static_cast<DOC_VECTOR *>(docs);
    return 0;
}

// The documentation record of a binary layer: its old documentation file when it has one, else
// its ".rel", which is all that the current writers leave beside a layer.
int LlegeixDocBinaria(CONTEXT_TIRAFILA *ctx, const char *extensio)
{
    const std::string doc = std::string(ctx->nom_capa) + DonaExtensioDoc(extensio);
    const std::string rel = std::string(ctx->nom_capa) + DonaSufixRelDeExtensio(extensio);
    // The metadata way is taken only when the old file is absent and the ".rel" is present. With
    // neither on disk the old reader is still called, so that a failure is reported under the old
    // file's name.
    if (ComprovaAccesFitxer(doc.c_str(), 0) != 0 && ComprovaAccesFitxer(rel.c_str(), 0) == 0)
        return LlegeixDocMetaDades(ctx, extensio, DonaExtensioDoc(extensio));
    ctx->doc_vector = LlegeixDocVector(ctx->nom_capa, extensio, 0);
    if (!ctx->doc_vector)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, doc.c_str());
        return 1;
    }
    return 0;
}

int PosaTipusCapa(CONTEXT_TIRAFILA *ctx)
{
    const char *e = ctx->extensio_capa;
    if (e == EXT_PNT)
        ctx->tipus_objecte = OBJ_TIRAFILA_PNT, ctx->operacio = TIRAFILA_VERTEXS;
    else if (e == EXT_NOD)
        ctx->tipus_objecte = OBJ_TIRAFILA_NOD, ctx->operacio = TIRAFILA_VERTEXS;
    else if (e == EXT_ARC)
        ctx->tipus_objecte = OBJ_TIRAFILA_ARC, ctx->operacio = TIRAFILA_LINIES;
    else if (e == EXT_POL)
    {
        ctx->tipus_objecte = OBJ_TIRAFILA_POL;
        // A zonal operation chosen before the opening survives for ".pol" layers; the other
        // branches overwrite the operation.
        if (ctx->operacio != TIRAFILA_ZONAL_POLIGONS) ctx->operacio = TIRAFILA_POLIGONS;
    }
    else
    {
        // Only here is the documentation needed to tell the kind, so doc_vector has to be loaded
        // before this function runs.
        const std::string tipus = ctx->doc_vector->object_type;
        if (KxIgualsSenseCas1252(tipus, "point") || KxIgualsSenseCas1252(tipus, "node"))
            ctx->tipus_objecte = OBJ_TIRAFILA_VEC_PUNTS, ctx->operacio = TIRAFILA_VERTEXS;
        else if (KxIgualsSenseCas1252(tipus, "line") || KxIgualsSenseCas1252(tipus, "arc"))
            ctx->tipus_objecte = OBJ_TIRAFILA_VEC_LINIES, ctx->operacio = TIRAFILA_LINIES;
        else if (KxIgualsSenseCas1252(tipus, "polygon"))
            ctx->tipus_objecte = OBJ_TIRAFILA_VEC_POLIGONS, ctx->operacio = TIRAFILA_POLIGONS;
        else
        {
            MostraErrorMissatge(msg_general::Tipus_objecte_incorrecte_doc_vector);
            return 1;
        }
    }
    return 0;
}

// The grid's type fields from the data type text.
int AssignaTipus(DOC_RASTER *doc)
{
    return AssignaTipusDadesDocRaster(doc) ? ErrorIntern(__LINE__, "row_scan_open.cpp") : 0;
}
} // namespace

int32_t DonaBytesFilaDocTiraFila(const DOC_RASTER *doc)
{
    // Eight cells share a byte and a begun byte counts whole: 10 columns give 1.25, so 2 bytes.
    if (doc->type_code == 0) return static_cast<int32_t>(std::ceil(doc->columns * 0.125));
    if (doc->type_code < 0) return 0;
    return doc->columns * doc->value_bytes;
}

int ObreVectorTiraFila(CONTEXT_TIRAFILA *ctx, const char *cami)
{
    char ext[6];
    if (!cami || !DonaExtensio(ext, sizeof ext, cami) || !ext[0])
    {
        MostraErrorMissatge(msg_general::Fitxer_sense_extensio_valida);
        return 1;
    }
    static const char *const extensions[] = {EXT_PNT, EXT_NOD, EXT_ARC, EXT_POL, EXT_VEC};
    const char *extensio = nullptr;
    // The table's entries start with a dot and ext does not, hence e + 1. The match keeps the
    // table's own pointer, which PosaTipusCapa relies on.
    for (const char *e : extensions)
        if (KxIgualsSenseCas1252(ext, e + 1)) extensio = e;
    if (!extensio)
    {
        MostraErrorMissatge(msg_general::No_interpreto_s_nom_valid, cami);
        return 1;
    }
    ctx->extensio_capa = extensio;
    free(ctx->nom_capa);
    // The context holds its own copy of the path without extension; the one from an earlier
    // opening was freed just above.
    ctx->nom_capa = strdup(DonaCamiSenseExtensio(cami));
    if (!ctx->nom_capa)
    {
        MostraSenseMemoria();
        return 1;
    }
    // Cleared before the new reading, so that a failed one leaves null here and the closing
    // function does not free the old record twice.
    if (ctx->doc_vector) AlliberaDocVector(ctx->doc_vector), ctx->doc_vector = nullptr;
    if (extensio == EXT_VEC ? LlegeixDocMetaDades(ctx, EXT_VEC, ".dvc") : LlegeixDocBinaria(ctx, extensio))
        return 1;
    if (PosaTipusCapa(ctx)) return 1;
    // The flags are assigned, not added to, so heights mode has to be switched on after the
    // opening.
    ctx->flags = TF_80000 | TF_SOBREESCRIU;
    ctx->nom_raster = nullptr;

    if (ctx->doc_raster) AlliberaDocRaster(ctx->doc_raster);
    // Zeroed memory means that columns, rows and cell sizes are 0 until a grid is supplied.
    ctx->doc_raster = static_cast<DOC_RASTER *>(calloc(1, sizeof(DOC_RASTER)));
    if (!ctx->doc_raster)
    {
        MostraSenseMemoria();
        return 1;
    }
    DOC_RASTER *d = ctx->doc_raster;
    const DOC_VECTOR *v = ctx->doc_vector;
    d->file_type = 1;
    CopiaCadenaLimitada(d->ref_system, v->ref_system, sizeof d->ref_system);
    CopiaCadenaLimitada(d->ref_units, v->ref_units, sizeof d->ref_units);
    d->unit_dist = 1.0f;
    d->min_X = v->min_X;
    d->max_X = v->max_X;
    d->min_Y = v->min_Y;
    d->max_Y = v->max_Y;
    CopiaCadenaLimitada(d->posn_error, v->posn_error, sizeof d->posn_error);
    CopiaCadenaLimitada(d->value_units, "unknown", sizeof d->value_units);
    CopiaCadenaLimitada(d->value_error, "unknown", sizeof d->value_error);
    CopiaCadenaLimitada(d->flag_value, "none", sizeof d->flag_value);
    d->flag_defined = 0;

    // A margin or an angle has to be set after the opening, and the fitting to objects refuses
    // both.
    ctx->marge = 0;
    ctx->semicostat_punt = 0.0;
    ctx->angle = 0.0;
    return 0;
}

int ObreVectorTiraFilaAmbDocRaster(CONTEXT_TIRAFILA *ctx, const char *cami, const DOC_RASTER *doc)
{
    if (ObreVectorTiraFila(ctx, cami)) return 1;
    if (!doc) return 0;
    DOC_RASTER *d = ctx->doc_raster;
    d->cell_X = doc->cell_X;
    d->cell_Y = doc->cell_Y;
    CopiaCadenaLimitada(d->data_type, doc->data_type, sizeof d->data_type);
    // The type fields are worked out from the text just copied, so the copy comes first. An
    // unknown type stops here, with the cell size already changed and the extent still the
    // layer's.
    if (AssignaTipus(d)) return 1;
    d->min_X = doc->min_X;
    d->max_X = doc->max_X;
    d->min_Y = doc->min_Y;
    d->max_Y = doc->max_Y;
    d->columns = doc->columns;
    d->rows = doc->rows;
    d->row_bytes = doc->row_bytes;
    CopiaCadenaLimitada(d->resolution, doc->resolution, sizeof d->resolution);
    return 0;
}

int ObreVectorTiraFilaAmbBanda(CONTEXT_TIRAFILA *ctx, const char *cami, const METADADES_CAPA *md,
                               uint32_t banda)
{
    if (ObreVectorTiraFila(ctx, cami)) return 1;
    if (!md) return 0;
    const CONJUNT_BANDES *conjunt = md->TaulaBD.tipus == TAULA_BD_BANDES
                                        ? static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula)
                                        : nullptr;
    // A table of another kind, a band number past the end and a band without a type all stop here,
    // before the type's name is read through its pointer.
    if (!conjunt || banda >= conjunt->n_bandes || !conjunt->bandes[banda].TipusCompressio)
        return ErrorIntern(__LINE__, "row_scan_open.cpp");
    const BANDA_RASTER *b = &conjunt->bandes[banda];
    DOC_RASTER *d = ctx->doc_raster;
    d->cell_X = d->cell_Y = b->CellX;
    CopiaCadenaLimitada(d->data_type, b->TipusCompressio->nom, sizeof d->data_type);
    if (AssignaTipus(d)) return 1;
    d->min_X = b->ambit.EXTENT.MinX;
    d->max_X = b->ambit.EXTENT.MaxX;
    d->min_Y = b->ambit.EXTENT.MinY;
    d->max_Y = b->ambit.EXTENT.MaxY;
    d->columns = b->columns;
    d->rows = b->rows;
    d->row_bytes = static_cast<int32_t>(b->BytesFila);
    CopiaCadenaLimitada(d->resolution, DonaTextResolucio(md, banda), sizeof d->resolution);
    return 0;
}

// Each pointer is set to null after its release, so a second call finds nothing to free.
void TancaVectorTiraFila(CONTEXT_TIRAFILA *ctx)
{
    free(ctx->nom_capa);
    ctx->nom_capa = nullptr;
    if (ctx->doc_vector) AlliberaDocVector(ctx->doc_vector);
    ctx->doc_vector = nullptr;
    if (ctx->doc_raster) AlliberaDocRaster(ctx->doc_raster);
    ctx->doc_raster = nullptr;
    free(ctx->objectes);
    ctx->objectes = nullptr;
    ctx->n_objectes = 0;
}

namespace
{
void OmpleMarc(double *marc, double x0, double x1, double y0, double y1)
{
    // A closed ring of five x, y pairs: up the west side, across the north, down the east and back
    // to the start. The target needs room for 10 doubles.
    const double p[10] = {x0, y0, x0, y1, x1, y1, x1, y0, x0, y0};
    memcpy(marc, p, sizeof p);
}
} // namespace

void CalculaMarcsTiraFila(CONTEXT_TIRAFILA *ctx)
{
    const DOC_RASTER *d = ctx->doc_raster;
    const double s = d->cell_X;
    // With cells of 10, a margin of 2 and min_X 100, m is 20: the inset frame starts at 105, the
    // centre of the first cell, and the margin frame at 80.
    const double m = ctx->marge * s;
    OmpleMarc(ctx->marc, d->min_X, d->max_X, d->min_Y, d->max_Y);
    OmpleMarc(ctx->marc_interior, d->min_X + s / 2, d->max_X - s / 2, d->min_Y + s / 2, d->max_Y - s / 2);
    OmpleMarc(ctx->marc_ampliat, d->min_X - m, d->max_X + m, d->min_Y - m, d->max_Y + m);
}

int AjustaEnvolupantObjectesTiraFila(CONTEXT_TIRAFILA *ctx)
{
    if (ctx->marge != 0 || ctx->angle != 0.0)
    {
        MostraErrorMissatge(msg_general::Encara_no_implementat);
        return 1;
    }
    // With no object kept, the grid and its frames stay as they were, and this counts as success.
    if (ctx->n_objectes == 0) return 0;
    ENVOLUPANT e = ctx->objectes[0].envolupants.total;
    for (uint32_t i = 1; i < ctx->n_objectes; i++)
        AmpliaEnvolupantCapaAmbArc(&e, &ctx->objectes[i].envolupants.total);
    DOC_RASTER *d = ctx->doc_raster;
    d->min_X = e.MinX;
    d->max_X = e.MaxX;
    d->min_Y = e.MinY;
    d->max_Y = e.MaxY;
    // The frames are derived from the extent, so they are made again once it has changed.
    CalculaMarcsTiraFila(ctx);
    d->row_bytes = DonaBytesFilaDocTiraFila(d);
    return 0;
}
