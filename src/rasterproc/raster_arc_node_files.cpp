// The arc and node files of the raster-to-vector conversion: after the tracing the arc file
// holds only the vertices of the arcs in the order they were completed; here the node file is
// written whole, the arcs are smoothed in place when asked, the arc file gets its header and
// records in front of the vertices, and the arc and node tables are written.
#include "rasterproc/raster_to_vector.h"
#include "rasterproc/raster_trace_internal.h"
#include "rasterproc/raster_work_files.h"

#include "dbf/dbf_open.h"
#include "docrel/process_registration.h"
#include "general/areas.h"
#include "general/charsets.h"
#include "general/message_format.h"
#include "general/byte_moves.h"
#include "general/file_system.h"
#include "general/units.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "messages/general.h"
#include "refsys/ellipsoidal_measures.h"
#include "refsys/transformations.h"
#include "odbc/table_handle.h"
#include "rel/metadata_copy.h"
#include "rel/metadata_record.h"
#include "rel/metadata_writer.h"
#include "topogen/line_generalisation.h"
#include "vector/layer_tables.h"
#include "vector/topology_writing.h"
#include "vector/vector_header.h"
#include "win32/stdio.h"
#include "win32/gcc_diagnostics.h"
#include "win32/memory_advice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char MODUL[] = "FitxersArcsNodesRaster";

// The node file from the tracing's node records, read twice in order: the records with the
// offsets of their lists, then the lists. The node records are also kept where the smoothing
// wants them. 0, or 1 after a message; the largest arc count of a node in *max_arcs.
int EscriuNodes(CONTEXT_RASTER_A_VECTOR *ctx, const std::string &nom, bool guarda, uint16_t *max_arcs)
{
    FILE *f = ObreFitxer(nom.c_str(), "w+b");
    if (!f)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom.c_str());
        return 1;
    }
    auto falla = [&](int missatge)
    {
        if (missatge == 486)
            ErrorIntern(__LINE__, MODUL);
        else if (missatge)
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom.c_str());
        fclose(f);
        return 1;
    };
    CAPCALERA_VECTOR c;
    InicialitzaCapcaleraVector(&c);
    memcpy(c.tipus, "NOD", 4);
    c.indicadors = 3;
    c.envolupant = ctx->env_nodes;
    c.n_elements = ctx->n_nodes;
    if (EscriuCapcaleraVector(f, &c)) return falla(40);
    free(ctx->registres_nodes);
    ctx->registres_nodes = nullptr;
    if (guarda)
    {
        ctx->registres_nodes =
            static_cast<REGISTRE_NODE *>(calloc(ctx->n_nodes ? ctx->n_nodes : 1, sizeof(REGISTRE_NODE)));
        if (!ctx->registres_nodes)
        {
            fclose(f);
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
    }
    *max_arcs = 0;
    const uint64_t inici_llistes =
        static_cast<uint64_t>(ctx->n_nodes) * MIDA_REGISTRE_NODE + MIDA_CAPCALERA_VECTOR;
    uint64_t offset = inici_llistes;
    if (RebobinaNodesTracats(ctx)) return falla(0);
    for (uint32_t i = 0; i < ctx->n_nodes; i++)
    {
        NODE_TRACAT n;
        if (LlegeixNodeTracat(ctx, &n)) return falla(0);
        if (offset > 0xFFFFFFF0u) return falla(40);
        REGISTRE_NODE r{};
        r.n_arcs = static_cast<uint16_t>(n.n_arcs);
        r.tipus_node = n.n_arcs == 1 ? NODE_ANELL : NODE_TIPIC;
        r.offset_arcs = static_cast<uint32_t>(offset);
        if (guarda) ctx->registres_nodes[i] = r;
        *max_arcs = std::max(*max_arcs, r.n_arcs);
        offset += 4ull * n.n_arcs;
        offset += (8 - offset % 8) % 8;
        uint8_t b[MIDA_REGISTRE_NODE];
        memcpy(b, &r.n_arcs, 2);
        b[2] = r.tipus_node;
        b[3] = 0;
        memcpy(b + 4, &r.offset_arcs, 4);
        if (fwrite(b, 1, sizeof b, f) != sizeof b) return falla(40);
    }
    static const uint8_t zeros[8] = {};
    offset = inici_llistes;
    if (RebobinaNodesTracats(ctx)) return falla(0);
    for (uint32_t i = 0; i < ctx->n_nodes; i++)
    {
        NODE_TRACAT n;
        if (LlegeixNodeTracat(ctx, &n)) return falla(0);
        if (fwrite(n.arcs, sizeof(uint32_t), n.n_arcs, f) != n.n_arcs) return falla(40);
        offset += 4ull * n.n_arcs;
        const uint32_t farciment = static_cast<uint32_t>((8 - offset % 8) % 8);
        if (farciment && fwrite(zeros, 1, farciment, f) != farciment) return falla(40);
        offset += farciment;
    }
    if (fclose(f))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom.c_str());
        return 1;
    }
    return 0;
}
} // namespace

// Smooths every arc of the vertex-only arc file in place (never more vertices than before, so the
// writes never overtake the reads) and cuts the file. 0, or 1 after message 20, 40 or 264.
// With a transformation the ellipsoidal lengths are measured again on the smoothed arcs.
int SuavitzaArcsFitxer(FILE **f, const char *nom, REGISTRE_ARC *arcs, uint32_t n_arcs,
                       const REGISTRE_NODE *nodes, double costat, const TRANSFORMACIO_SR *transformacio,
                       double *longituds_ellipsoidals)
{
    uint32_t maxim = 0;
    for (uint32_t i = 0; i < n_arcs; i++)
        maxim = std::max(maxim, arcs[i].n_vertexs);
    std::vector<PUNT_2D> entrada, sortida;
    std::vector<uint32_t> treball;
    try
    {
        entrada.resize(maxim);
        sortida.resize(maxim);
        treball.resize(maxim);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    uint64_t escriptura = n_arcs ? arcs[0].offset_vertexs : 0;
    for (uint32_t i = 0; i < n_arcs; i++)
    {
        REGISTRE_ARC &a = arcs[i];
        if (fseeko(*f, static_cast<off_t>(a.offset_vertexs), SEEK_SET) ||
            fread(entrada.data(), sizeof(PUNT_2D), a.n_vertexs, *f) != a.n_vertexs)
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom);
            return 1;
        }
        uint32_t n = a.n_vertexs;
        SuavitzaArc(&sortida[0].x, &entrada[0].x, &n, treball.data(), costat,
                    nodes[a.node_ini].tipus_node == NODE_ANELL);
        if (n > a.n_vertexs) return ErrorIntern(__LINE__, MODUL);
        if (fseeko(*f, static_cast<off_t>(escriptura), SEEK_SET) ||
            fwrite(sortida.data(), sizeof(PUNT_2D), n, *f) != n)
        {
            MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom);
            return 1;
        }
        a.n_vertexs = n;
        a.offset_vertexs = static_cast<uint32_t>(escriptura);
        CalculaEnvolupantVertexs(sortida.data(), n, &a.envolupant);
        CalculaLongitudPolilinia(&sortida[0].x, n, &a.longitud);
        if (transformacio && longituds_ellipsoidals)
        {
            entrada.assign(sortida.begin(), sortida.begin() + n);
            uint32_t nv = n;
            TransformaPuntsSistRef(transformacio, &entrada[0].x, &nv, 1);
            longituds_ellipsoidals[i] =
                CalculaLongitudEllipsoidal(reinterpret_cast<const PUNT_GEO_MESURES *>(entrada.data()), nv);
            entrada.resize(maxim);
        }
        escriptura += static_cast<uint64_t>(n) * sizeof(PUNT_2D);
    }
    // Files past 2 GiB (their offsets are unsigned 32-bit) are cut through a 64-bit length.
    FILE *g = escriptura <= INT32_MAX ? AjustaMidaFitxerObert(*f, static_cast<int32_t>(escriptura))
              : fflush(*f) == 0 && _chsize_s(_fileno(*f), static_cast<int64_t>(escriptura)) == 0 ? *f
                                                                                              : nullptr;
    if (!g)
    {
        *f = nullptr;
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom);
        return 1;
    }
    *f = g;
    return 0;
}

// The ".rel" of the arc or node layer: the first raster's record with the new table, the layer
// letter, the run in its lineage and the layer's extent. 0, or 1 after a message.
namespace
{
int EscriuMetaDadesCapa(const CONTEXT_RASTER_A_VECTOR *ctx, const std::string &base, const char *dbf,
                        const char *fitxer, char lletra, const ENVOLUPANT &env)
{
    METADADES_CAPA *md = DuplicaMetaDades(ctx->metadades[0], DUPLICA_MD_INDEPENDENT);
    if (!md) return 1;
    // The table as its writer described it in the ".rel", so the description is kept.
    BASE_DADES_XP *bd = ObreDBFAmbREL((base + dbf).c_str());
    if (!bd)
    {
        AlliberaMetaDades(md);
        return 1;
    }
    AlliberaTaulaBD(&md->TaulaBD);
    InicialitzaTaulaBD(&md->TaulaBD, TAULA_BD_DBF, bd, 0);
    md->DescripcioGeneral.objects = lletra;
    md->FileIdentifier[0] = 0;
    const std::string nom = base + fitxer;
    CompletaMetaDadesCapaResultat(ctx, md);
    md->Ambit.EXTENT = env;
    const uint32_t r = DesaMetaDades(nom.c_str(), md, nullptr, nullptr, 0);
    AlliberaMetaDades(md);
    return (r & ~DESA_MD_AVIS) ? 1 : 0;
}
} // namespace

int CompletaMetaDadesCapaResultat(const CONTEXT_RASTER_A_VECTOR *ctx, METADADES_CAPA *md)
{
    if (ctx->n_bandes != 1 && ctx->canvi_noms == 0)
    {
        // "First, second, ... and last": a blank title is replaced by the raster's name.
        auto titol = [&](uint32_t k, bool sempre_minuscula)
        {
            std::string t = ctx->metadades[k]->Identificacio.DatasetTitle[0];
            if (t.find_first_not_of(" \t") == std::string::npos)
            {
                t = ctx->noms_raster[k];
                const size_t barra = t.find_last_of("/\\");
                if (barra != std::string::npos) t.erase(0, barra + 1);
                return t;
            }
            if (sempre_minuscula || t.size() < 2 || !EsMajusculaANSI(t[1])) t[0] = MinusculaANSI(t[0]);
            return t;
        };
        std::string text = ctx->metadades[0]->Identificacio.DatasetTitle[0];
        for (uint32_t k = 1; k + 1 < ctx->n_bandes && text.size() <= 254; k++)
            text += ", " + titol(k, false);
        if (text.size() < 255)
        {
            KX_INICI_SENSE_AVIS_RESTRICT // GCC 12: no copy here overlaps
            text += " " + DonaTextMissatge(msg_general::conjuncio_i) + " " + titol(ctx->n_bandes - 1, true);
            KX_FI_SENSE_AVIS_RESTRICT
        }
        if (text.size() > 254) text.resize(254);
        snprintf(md->Identificacio.DatasetTitle[0], sizeof md->Identificacio.DatasetTitle[0], "%s",
                 text.c_str());
        md->Identificacio.DocumentalDatasetTitle = 0;
        AlliberaAspectesTecnicsMD(&md->DescripcioGeneral.AspectesTecnics);
    }
    RegistraProcesAlLlinatge(&md->Qualitat.llinatge, nullptr, nullptr, nullptr, nullptr, nullptr);
    return 0;
}

namespace
{
// The arc records from the start of their work file, a block at a time, each block's offsets
// moved by `desplacament`: false after a message.
bool LlegeixRegistresArcs(CONTEXT_RASTER_A_VECTOR *ctx, uint32_t primer, uint32_t m, REGISTRE_ARC *bloc,
                          uint64_t desplacament)
{
    if (primer == 0 && !ctx->registres_arcs->Situa(0)) return false;
    if (!ctx->registres_arcs->Llegeix(bloc, static_cast<size_t>(m) * sizeof(REGISTRE_ARC))) return false;
    for (uint32_t j = 0; j < m; j++)
        bloc[j].offset_vertexs = static_cast<uint32_t>(bloc[j].offset_vertexs + desplacament);
    return true;
}

// The header and records of the arc file in front of its vertices, the records read from their
// work file. 0, or 1 after a message.
int TancaArcsTracats(CONTEXT_RASTER_A_VECTOR *ctx, const std::string &nom_arcs)
{
    // The vertices lie from the file's start: the move puts them behind the records, and the
    // records' offsets take the same step as they are written (the move checks that they fit).
    const uint64_t base = MIDA_CAPCALERA_VECTOR + static_cast<uint64_t>(MIDA_REGISTRE_ARC) * ctx->n_arcs;
    uint32_t cap = 0;
    const ENVOLUPANT env = ctx->env_arcs;
    return TancaFitxerArcsPerBlocs(
               ctx->f_arcs, nom_arcs.c_str(), ".arc", 0, ctx->n_arcs, 3, &env,
               [&](uint32_t) -> uint32_t & { return cap = 0; },
               [&](uint32_t primer, uint32_t m, REGISTRE_ARC *bloc)
               { return LlegeixRegistresArcs(ctx, primer, m, bloc, base); })
               ? 0
               : 1;
}

// The arc table from the records' work file. 0, or 1 after a message.
int EscriuTaulaArcsTracats(CONTEXT_RASTER_A_VECTOR *ctx, const std::string &base, bool mostra_ellipsoidal,
                           uint8_t decimals, const char *unitats)
{
    const double *ellipsoidals = ctx->longituds_ellipsoidals;
    // The widths follow the values only where the ellipsoidal lengths are there too.
    MAXIMS_ARCS maxims;
    std::vector<REGISTRE_ARC> bloc(std::min<uint32_t>(ctx->n_arcs, 4096));
    for (uint32_t primer = 0; ellipsoidals && primer < ctx->n_arcs; primer += 4096)
    {
        const uint32_t m = std::min<uint32_t>(4096, ctx->n_arcs - primer);
        if (!LlegeixRegistresArcs(ctx, primer, m, bloc.data(), 0)) return 1;
        for (uint32_t j = 0; j < m; j++)
        {
            const uint32_t i = primer + j;
            if (bloc[j].n_vertexs > maxims.n_vertexs) maxims.n_vertexs = bloc[j].n_vertexs;
            if (bloc[j].longitud > maxims.longitud) maxims.longitud = bloc[j].longitud;
            if (ellipsoidals[i] > maxims.longitud_ellipsoidal) maxims.longitud_ellipsoidal = ellipsoidals[i];
        }
    }
    return EscriuTaulaArcsPerBlocs(base.c_str(), ctx->n_arcs, ctx->n_nodes, ellipsoidals,
                                   ellipsoidals != nullptr, mostra_ellipsoidal, decimals, unitats,
                                   ellipsoidals ? &maxims : nullptr,
                                   [&](uint32_t primer, uint32_t m, REGISTRE_ARC *bloc)
                                   { return LlegeixRegistresArcs(ctx, primer, m, bloc, 0); });
}

// The node table from the tracing's node records. 0, or 1 after a message.
int EscriuTaulaNodesTracats(CONTEXT_RASTER_A_VECTOR *ctx, const std::string &base, uint16_t max_arcs)
{
    return EscriuTaulaNodesPerBlocs(base.c_str(), ctx->n_nodes, &max_arcs,
                                    [&](uint32_t primer, uint32_t m, REGISTRE_NODE *bloc)
                                    {
                                        if (primer == 0 && RebobinaNodesTracats(ctx)) return false;
                                        for (uint32_t j = 0; j < m; j++)
                                        {
                                            NODE_TRACAT n;
                                            if (LlegeixNodeTracat(ctx, &n)) return false;
                                            bloc[j] = REGISTRE_NODE{};
                                            bloc[j].n_arcs = static_cast<uint16_t>(n.n_arcs);
                                            bloc[j].tipus_node = n.n_arcs == 1 ? NODE_ANELL : NODE_TIPIC;
                                        }
                                        return true;
                                    })
               ? 1
               : 0;
}
} // namespace

int CompletaRegistresArcs(CONTEXT_RASTER_A_VECTOR *ctx)
{
    const uint32_t n = ctx->n_arcs;
    if (!ctx->registres_arcs || ctx->arcs || n == 0) return ErrorIntern(__LINE__, MODUL);
    ctx->arcs = static_cast<REGISTRE_ARC *>(malloc(static_cast<size_t>(n) * sizeof(REGISTRE_ARC)));
    if (!ctx->arcs)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    ctx->capacitat_arcs = n;
    return LlegeixRegistresArcs(ctx, 0, n, ctx->arcs, 0) ? 0 : 1;
}

int EscriuFitxersArcsNodes(CONTEXT_RASTER_A_VECTOR *ctx)
{
    const std::string base = ctx->nom_sortida;
    const bool suavitza = (ctx->opcions & RV_NOMES_ARCS_NODES) && !(ctx->opcions & RV_SENSE_SUAVITZAR);
    uint16_t max_arcs = 0;
    if (EscriuNodes(ctx, base + ".nod", suavitza, &max_arcs)) return 1;
    const std::string nom_arcs = base + ".arc";
    // Only the smoothing holds the records: without it each is read from its work file when the
    // arc file and then the table write it.
    if (suavitza && CompletaRegistresArcs(ctx)) return 1;
    if (suavitza &&
        SuavitzaArcsFitxer(&ctx->f_arcs, nom_arcs.c_str(), ctx->arcs, ctx->n_arcs, ctx->registres_nodes,
                           ctx->cella_x, ctx->transformacio, ctx->longituds_ellipsoidals))
        return 1;
    // The envelope of the arcs was kept as their records were made; the smoothing changes them.
    ENVOLUPANT env{1.7e308, -1.7e308, 1.7e308, -1.7e308};
    if (!suavitza && ctx->n_arcs > 0) env = ctx->env_arcs;
    for (uint32_t i = 0; suavitza && i < ctx->n_arcs; i++)
        AmpliaEnvolupantCapaAmbArc(&env, &ctx->arcs[i].envolupant);
    if (suavitza ? !TancaFitxerArcs(ctx->f_arcs, ctx->arcs, nom_arcs.c_str(), ".arc", 0, ctx->n_arcs, 3, &env,
                                    false)
                 : TancaArcsTracats(ctx, nom_arcs))
        return 1;
    const int tancat = fclose(ctx->f_arcs);
    ctx->f_arcs = nullptr;
    free(ctx->memoria_arcs);
    ctx->memoria_arcs = nullptr;
    if (tancat)
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom_arcs.c_str());
        return 1;
    }
    const char *unitats =
        ctx->metadades && ctx->metadades[0] ? ctx->metadades[0]->SistRefHoritzontal.unitats : "m";
    // Lengths in metres propose 3 decimals, other units 9; with a property of 0 or 1 the
    // ellipsoidal length is the one shown.
    const uint8_t decimals = SonUnitatsEquivalents(unitats, "m") ? 3 : 9;
    const bool mostra_ellipsoidal = ctx->propietat_equidistant == 0 || ctx->propietat_equidistant == 1;
    if ((suavitza ? EscriuTaulaArcsAmbOpcions(
                        base.c_str(), ctx->arcs, ctx->n_arcs, ctx->n_nodes, ctx->longituds_ellipsoidals,
                        ctx->longituds_ellipsoidals != nullptr, mostra_ellipsoidal, decimals, unitats, 0)
                  : EscriuTaulaArcsTracats(ctx, base, mostra_ellipsoidal, decimals, unitats)) ||
        EscriuTaulaNodesTracats(ctx, base, max_arcs))
        return 1;
    if (EscriuMetaDadesCapa(ctx, base, "A.dbf", ".arc", 'A', env) ||
        EscriuMetaDadesCapa(ctx, base, "N.dbf", ".nod", 'N', ctx->env_nodes))
        return 1;
    // The files and tables hold them now: the polygon building reads them back from there, and
    // must not find them held twice.
    free(ctx->registres_nodes);
    ctx->registres_nodes = nullptr;
    free(ctx->arcs);
    ctx->arcs = nullptr;
    ctx->capacitat_arcs = 0;
    free(ctx->longituds_ellipsoidals);
    ctx->longituds_ellipsoidals = nullptr;
    return 0;
}
