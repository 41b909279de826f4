/*
 * Prepares, opens, closes and frees the context that one extract of selected objects works on.
 * Preparing reads the input's vector header, for ".pol" and ".nod" also that of the ".arc" they
 * rest on, then the metadata, and ends with a small vertex buffer. Opening relies on the paths and
 * type that preparing left there. For ".pnt" and ".arc" the input itself is opened as the arc
 * handle and the main handle is not used. A failed preparation frees nothing, so the release
 * function has to follow it too.
 */
#include "shp/selection_records.h"

#include "general/block_release.h"
#include "general/file_system.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "rel/polygon_arc_source.h"
#include "vector/vector_header.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace
{
bool EsTipus(const char *tipus, const char *ext)
{
    return tipus && strcmp(tipus, ext) == 0;
}

bool TeFitxerArcsSeparat(const CONTEXT_SELECCIO *ctx)
{
    return EsTipus(ctx->tipus_entrada, ".pol") || EsTipus(ctx->tipus_entrada, ".nod");
}

// Opens `cami` and reads its header; 0 with the header, 1 after message 3, 62 or 167.
int LlegeixCapcalera(const std::string &cami, const char *tipus, CAPCALERA_VECTOR *capcalera)
{
    FILE *f = ObreFitxer(cami.c_str(), "rb");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_obrir_s, cami.c_str());
        return 1;
    }
    int r = LlegeixCapcaleraVectorV11(f, tipus, capcalera, cami.c_str());
    fclose(f);
    return r == 0 ? 0 : 1;
}

FILE *Obre(const std::string &cami, const char *mode)
{
    FILE *f = ObreFitxer(cami.c_str(), mode);
    if (!f) MostraErrorMissatge(msg_general::No_puc_obrir_s, cami.c_str());
    return f;
}

void Tanca(FILE **f)
{
    // Buffered output may only fail to reach the disk here, hence the check. The handle is cleared
    // even then, since a stream is gone after fclose whatever it returns; a second call does
    // nothing.
    if (*f && fclose(*f) != 0) MostraErrorMissatge(msg_general::Error_en_tancar_fitxer_s, "");
    *f = nullptr;
}
} // namespace

int PreparaContextSeleccio(CONTEXT_SELECCIO *ctx)
try
{
    if (!ctx || !ctx->base_entrada || !ctx->tipus_entrada) return 1;
    // Nodes are extracted as points; the other types keep their own extension.
    ctx->tipus_sortida = EsTipus(ctx->tipus_entrada, ".nod") ? ".pnt" : ctx->tipus_entrada;

    const std::string entrada = std::string(ctx->base_entrada) + ctx->tipus_entrada;
    CAPCALERA_VECTOR capcalera;
    if (LlegeixCapcalera(entrada, ctx->tipus_entrada, &capcalera)) return 1;
    ctx->n_elements = capcalera.n_elements;
    // Keeps the flag bit itself, not 0 or 1, and nodes have it cleared whatever their header says.
    ctx->indicador_3d =
        EsTipus(ctx->tipus_entrada, ".nod") ? 0 : (capcalera.indicadors & INDICADOR_SECCIO_3D);

    if (TeFitxerArcsSeparat(ctx))
    {
        std::string base_arcs;
        // Nodes share the base name of their arcs ("riu.nod" with "riu.arc"), while a polygon file
        // has to be asked which arc file it was built on.
        if (EsTipus(ctx->tipus_entrada, ".nod"))
            base_arcs = ctx->base_entrada;
        else
        {
            char arcs[260];
            DonaFitxerArcsDePoligons(arcs, entrada.c_str());
            if (!*arcs) return 1;
            base_arcs = DonaCamiSenseExtensio(arcs);
        }
        ctx->base_arcs = strdup(base_arcs.c_str());
        if (!ctx->base_arcs)
        {
            MostraSenseMemoria();
            return 1;
        }
        CAPCALERA_VECTOR capcalera_arcs;
        if (LlegeixCapcalera(base_arcs + ".arc", ".arc", &capcalera_arcs)) return 1;
        ctx->n_arcs = capcalera_arcs.n_elements;
    }

    char absolut[260];
    DonaCamiAbsolut(absolut, entrada.c_str());
    // The result is a set of bits: only the unusable one stops the extract, other bits let it go
    // on.
    if (LlegeixMetaDades(absolut, &ctx->md, nullptr, 0) & MD_LLEGIDA_NO_USABLE) return 1;
    // Borrowed from the metadata and valid only as long as they are; null when the main table is
    // not a DBF.
    ctx->taula = ctx->md && ctx->md->TaulaBD.tipus == TAULA_BD_DBF
                     ? static_cast<BASE_DADES_XP *>(ctx->md->TaulaBD.taula)
                     : nullptr;

    ctx->vertexs = static_cast<double *>(malloc(2 * sizeof(double)));
    if (!ctx->vertexs)
    {
        MostraSenseMemoria();
        return 1;
    }
    // Counted in vertices, not doubles: the two doubles above are one x, y pair.
    ctx->capacitat_vertexs = 1;
    return 0;
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return 1;
}

int ObreFitxersContextSeleccio(CONTEXT_SELECCIO *ctx, const char *mode)
try
{
    const std::string entrada = std::string(ctx->base_entrada) + ctx->tipus_entrada;
    if (!TeFitxerArcsSeparat(ctx))
    {
        ctx->f_arcs = Obre(entrada, mode);
        return ctx->f_arcs ? 0 : 1;
    }
    ctx->f_principal = Obre(entrada, mode);
    if (!ctx->f_principal) return 1;
    ctx->f_arcs = Obre(std::string(ctx->base_arcs ? ctx->base_arcs : "") + ".arc", mode);
    if (!ctx->f_arcs)
    {
        // Both files or neither: the caller finds no half-opened context after a failure.
        fclose(ctx->f_principal);
        ctx->f_principal = nullptr;
        return 1;
    }
    return 0;
}
catch (const std::bad_alloc &)
{
    MostraSenseMemoria();
    return 1;
}

void TancaFitxersContextSeleccio(CONTEXT_SELECCIO *ctx)
{
    if (!ctx) return;
    Tanca(&ctx->f_arcs);
    if (TeFitxerArcsSeparat(ctx)) Tanca(&ctx->f_principal);
}

void AlliberaContextSeleccio(CONTEXT_SELECCIO *ctx)
{
    if (!ctx) return;
    if (ctx->md) AlliberaMetaDades(ctx->md);
    ctx->md = nullptr;
    // The table belonged to the metadata just released, so only the pointer is dropped.
    ctx->taula = nullptr;
    AlliberaIAnulla(free, ctx->vertexs, ctx->base_arcs);
    ctx->capacitat_vertexs = 0;
}
