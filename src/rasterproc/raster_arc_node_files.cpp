// The arc and node files of the raster-to-vector conversion: after the tracing the arc file
// holds only the vertices of the arcs in the order they were completed; here the node file is
// written whole, the arcs are smoothed in place when asked, the arc file gets its header and
// records in front of the vertices, and the arc and node tables are written.
#include "rasterproc/raster_to_vector.h"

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

int EscriuNodes(CONTEXT_RASTER_A_VECTOR *ctx, const std::string &nom)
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
        else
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
    ctx->registres_nodes =
        static_cast<REGISTRE_NODE *>(calloc(ctx->n_nodes ? ctx->n_nodes : 1, sizeof(REGISTRE_NODE)));
    if (!ctx->registres_nodes)
    {
        fclose(f);
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    // Filled whole, node after node: large pages spare most of its page faults.
    KxAconsellaBlocGran(ctx->registres_nodes, static_cast<size_t>(ctx->n_nodes) * sizeof(REGISTRE_NODE));
    uint64_t offset = static_cast<uint64_t>(ctx->n_nodes) * MIDA_REGISTRE_NODE + MIDA_CAPCALERA_VECTOR;
    if (fseek(f, static_cast<long>(offset), SEEK_SET)) return falla(40);
    static const uint8_t zeros[8] = {};
    for (uint32_t i = 0; i < ctx->n_nodes; i++)
    {
        NODE_TRACAT &n = ctx->nodes[i];
        std::sort(n.arcs, n.arcs + n.n_arcs);
        for (uint32_t k = 1; k < n.n_arcs; k++)
            if (n.arcs[k] == n.arcs[k - 1]) return falla(486);
        if (offset > 0xFFFFFFF0u) return falla(40);
        REGISTRE_NODE &r = ctx->registres_nodes[i];
        r.n_arcs = static_cast<uint16_t>(n.n_arcs);
        r.tipus_node = n.n_arcs == 1 ? NODE_ANELL : NODE_TIPIC;
        r.reservat = 0;
        r.offset_arcs = static_cast<uint32_t>(offset);
        if (fwrite(n.arcs, sizeof(uint32_t), n.n_arcs, f) != n.n_arcs) return falla(40);
        offset += 4ull * n.n_arcs;
        const uint32_t farciment = static_cast<uint32_t>((8 - offset % 8) % 8);
        if (farciment && fwrite(zeros, 1, farciment, f) != farciment) return falla(40);
        offset += farciment;
    }
    if (fseek(f, MIDA_CAPCALERA_VECTOR, SEEK_SET)) return falla(40);
    for (uint32_t i = 0; i < ctx->n_nodes; i++)
    {
        const REGISTRE_NODE &r = ctx->registres_nodes[i];
        uint8_t b[MIDA_REGISTRE_NODE];
        memcpy(b, &r.n_arcs, 2);
        b[2] = r.tipus_node;
        b[3] = 0;
        memcpy(b + 4, &r.offset_arcs, 4);
        if (fwrite(b, 1, sizeof b, f) != sizeof b) return falla(40);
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
// The arcs' work file written out and read again from its start: false after message 20 or 40.
bool RebobinaArcsTracats(CONTEXT_RASTER_A_VECTOR *ctx)
{
    const char *nom = ctx->nom_arcs ? ctx->nom_arcs : "";
    if (fflush(ctx->f_arcs))
    {
        MostraErrorMissatge(msg_general::Error_escriptura_s_Disc_ple, nom);
        return false;
    }
    if (fseeko(ctx->f_arcs, 0, SEEK_SET))
    {
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom);
        return false;
    }
    return true;
}

// The vertices of one arc after another, read from where a stream stands into one buffer.
struct VERTEXS_ARC
{
    std::vector<PUNT_2D> v;
    // The n vertices that follow in `f`; null after message 20 or 264.
    const PUNT_2D *Llegeix(FILE *f, uint32_t n, const char *nom)
    {
        try
        {
            if (v.size() < n) v.resize(n);
        }
        catch (const std::bad_alloc &)
        {
            MostraErrorMissatge(msg_general::No_mem);
            return nullptr;
        }
        if (fread(v.data(), sizeof(PUNT_2D), n, f) == n) return v.data();
        MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom);
        return nullptr;
    }
};

// The arcs' lengths from their vertices, in the order they lie from the file's start as the
// tracing left them, and the layer's envelope of the arcs'; the records are made from them and
// from what the tracing kept when the files are written, a block at a time. 0, or 1 after message
// 20, 40 or 264.
int MesuraArcsTracats(CONTEXT_RASTER_A_VECTOR *ctx, std::vector<double> *longituds)
{
    const uint32_t n = ctx->n_arcs;
    if (!ctx->arcs_tracats || ctx->arcs || !ctx->f_arcs || n == 0) return ErrorIntern(__LINE__, MODUL);
    try
    {
        longituds->reserve(n);
        KxAconsellaBlocGran(longituds->data(), static_cast<size_t>(n) * sizeof(double));
        longituds->resize(n);
    }
    catch (const std::bad_alloc &)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    if (!RebobinaArcsTracats(ctx)) return 1;
    const char *nom = ctx->nom_arcs ? ctx->nom_arcs : "";
    VERTEXS_ARC vertexs;
    uint64_t offset = 0;
    for (uint32_t i = 0; i < n; i++)
    {
        const ARC_TRACAT &t = ctx->arcs_tracats[i];
        if (t.offset_vertexs != offset || t.n_vertexs < 2) return ErrorIntern(__LINE__, MODUL);
        const PUNT_2D *v = vertexs.Llegeix(ctx->f_arcs, t.n_vertexs, nom);
        if (!v) return 1;
        ENVOLUPANT env;
        CalculaEnvolupantVertexs(v, t.n_vertexs, &env);
        CalculaLongitudPolilinia(&v[0].x, t.n_vertexs, &(*longituds)[i]);
        if (i == 0)
            ctx->env_arcs = env;
        else
            AmpliaEnvolupantCapaAmbArc(&ctx->env_arcs, &env);
        offset += static_cast<uint64_t>(t.n_vertexs) * sizeof(PUNT_2D);
    }
    return 0;
}

// The header and records of the arc file in front of its vertices, each record made when its
// block is written (its envelope from its vertices again, read through a stream of their own). 0,
// or 1 after a message.
int TancaArcsTracats(CONTEXT_RASTER_A_VECTOR *ctx, const std::string &nom_arcs, const std::vector<double> &longituds)
{
    struct LECTOR
    {
        FILE *f = nullptr;
        char *memoria = nullptr;
        ~LECTOR()
        {
            if (f) fclose(f);
            free(memoria);
        }
    } lector;
    VERTEXS_ARC vertexs;
    ARC_TRACAT *tracats = ctx->arcs_tracats;
    auto registres = [&](uint32_t primer, uint32_t m, REGISTRE_ARC *bloc)
    {
        if (!lector.f)
        {
            // The vertices have moved behind the records, and the move ends by placing the arc
            // stream, which leaves nothing of them in its buffer; the records written after them
            // never reach them.
            constexpr size_t MIDA_MEMORIA_LECTOR = size_t{1} << 20;
            lector.memoria = static_cast<char *>(malloc(MIDA_MEMORIA_LECTOR));
            if (!lector.memoria)
            {
                MostraErrorMissatge(msg_general::No_mem);
                return false;
            }
            lector.f = ObreFitxer(nom_arcs.c_str(), "rb");
            if (!lector.f || fseeko(lector.f, tracats[0].offset_vertexs, SEEK_SET))
            {
                MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom_arcs.c_str());
                return false;
            }
            setvbuf(lector.f, lector.memoria, _IOFBF, MIDA_MEMORIA_LECTOR);
        }
        for (uint32_t j = 0; j < m; j++)
        {
            const ARC_TRACAT &t = tracats[primer + j];
            const PUNT_2D *v = vertexs.Llegeix(lector.f, t.n_vertexs, nom_arcs.c_str());
            if (!v) return false;
            REGISTRE_ARC r{};
            r.n_vertexs = t.n_vertexs;
            r.offset_vertexs = t.offset_vertexs;
            r.node_ini = t.node_ini;
            r.node_fi = t.node_fi;
            CalculaEnvolupantVertexs(v, t.n_vertexs, &r.envolupant);
            r.longitud = longituds[primer + j];
            bloc[j] = r;
        }
        return true;
    };
    const ENVOLUPANT env = ctx->env_arcs;
    return TancaFitxerArcsPerBlocs(ctx->f_arcs, nom_arcs.c_str(), ".arc", 0, ctx->n_arcs, 3, &env,
                                   [&](uint32_t i) -> uint32_t & { return tracats[i].offset_vertexs; }, registres)
               ? 0
               : 1;
}

// The arc table from what the tracing kept and the lengths. 0, or 1 after a message.
int EscriuTaulaArcsTracats(const CONTEXT_RASTER_A_VECTOR *ctx, const std::string &base,
                           const std::vector<double> &longituds, bool mostra_ellipsoidal, uint8_t decimals,
                           const char *unitats)
{
    const ARC_TRACAT *tracats = ctx->arcs_tracats;
    const double *ellipsoidals = ctx->longituds_ellipsoidals;
    // The widths follow the values only where the ellipsoidal lengths are there too.
    MAXIMS_ARCS maxims;
    for (uint32_t i = 0; ellipsoidals && i < ctx->n_arcs; i++)
    {
        if (tracats[i].n_vertexs > maxims.n_vertexs) maxims.n_vertexs = tracats[i].n_vertexs;
        if (longituds[i] > maxims.longitud) maxims.longitud = longituds[i];
        if (ellipsoidals[i] > maxims.longitud_ellipsoidal) maxims.longitud_ellipsoidal = ellipsoidals[i];
    }
    auto registres = [&](uint32_t primer, uint32_t m, REGISTRE_ARC *bloc)
    {
        for (uint32_t j = 0; j < m; j++)
        {
            const ARC_TRACAT &t = tracats[primer + j];
            REGISTRE_ARC r{};
            r.n_vertexs = t.n_vertexs;
            r.node_ini = t.node_ini;
            r.node_fi = t.node_fi;
            r.longitud = longituds[primer + j];
            bloc[j] = r;
        }
        return true;
    };
    return EscriuTaulaArcsPerBlocs(base.c_str(), ctx->n_arcs, ctx->n_nodes, ellipsoidals, ellipsoidals != nullptr,
                                   mostra_ellipsoidal, decimals, unitats, ellipsoidals ? &maxims : nullptr,
                                   registres);
}
} // namespace

int CompletaRegistresArcs(CONTEXT_RASTER_A_VECTOR *ctx)
{
    const uint32_t n = ctx->n_arcs;
    if (!ctx->arcs_tracats || ctx->arcs || !ctx->f_arcs || n == 0) return ErrorIntern(__LINE__, MODUL);
    // In place: a record is wider than what was kept of its arc, so the last arc goes first and
    // each one is read before its record covers it.
    REGISTRE_ARC *arcs = static_cast<REGISTRE_ARC *>(realloc(ctx->arcs_tracats, n * sizeof(REGISTRE_ARC)));
    if (!arcs)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    ctx->arcs_tracats = nullptr;
    ctx->arcs = arcs;
    ctx->capacitat_arcs = n;
    const ARC_TRACAT *tracats = reinterpret_cast<const ARC_TRACAT *>(arcs);
    for (uint32_t i = n; i-- > 0;)
    {
        const ARC_TRACAT t = tracats[i];
        REGISTRE_ARC r{};
        r.n_vertexs = t.n_vertexs;
        r.offset_vertexs = t.offset_vertexs;
        r.node_ini = t.node_ini;
        r.node_fi = t.node_fi;
        memcpy(&arcs[i], &r, sizeof r);
    }
    // The vertices follow one another in the order of the arcs from the start of the file.
    if (!RebobinaArcsTracats(ctx)) return 1;
    const char *nom = ctx->nom_arcs ? ctx->nom_arcs : "";
    std::vector<PUNT_2D> v;
    uint64_t offset = 0;
    for (uint32_t i = 0; i < n; i++)
    {
        REGISTRE_ARC &a = arcs[i];
        if (a.offset_vertexs != offset || a.n_vertexs < 2) return ErrorIntern(__LINE__, MODUL);
        if (v.size() < a.n_vertexs)
        {
            try
            {
                v.resize(a.n_vertexs);
            }
            catch (const std::bad_alloc &)
            {
                MostraErrorMissatge(msg_general::No_mem);
                return 1;
            }
        }
        if (fread(v.data(), sizeof(PUNT_2D), a.n_vertexs, ctx->f_arcs) != a.n_vertexs)
        {
            MostraErrorMissatge(msg_general::Error_lectura_s_Corromput, nom);
            return 1;
        }
        CalculaEnvolupantVertexs(v.data(), a.n_vertexs, &a.envolupant);
        CalculaLongitudPolilinia(&v[0].x, a.n_vertexs, &a.longitud);
        if (i == 0)
            ctx->env_arcs = a.envolupant;
        else
            AmpliaEnvolupantCapaAmbArc(&ctx->env_arcs, &a.envolupant);
        offset += static_cast<uint64_t>(a.n_vertexs) * sizeof(PUNT_2D);
    }
    return 0;
}

int EscriuFitxersArcsNodes(CONTEXT_RASTER_A_VECTOR *ctx)
{
    const std::string base = ctx->nom_sortida;
    if (EscriuNodes(ctx, base + ".nod")) return 1;
    // The node records hold what the writing needs of the nodes: their chain lists go before the
    // arc records are made.
    free(ctx->nodes);
    ctx->nodes = nullptr;
    ctx->capacitat_nodes = 0;
    const std::string nom_arcs = base + ".arc";
    const bool suavitza = (ctx->opcions & RV_NOMES_ARCS_NODES) && !(ctx->opcions & RV_SENSE_SUAVITZAR);
    // Without smoothing no record is held: each is made when the arc file and then the table write
    // it (56 bytes an arc against the 16 the tracing keeps and 8 of its length).
    std::vector<double> longituds;
    if (suavitza ? CompletaRegistresArcs(ctx) : MesuraArcsTracats(ctx, &longituds)) return 1;
    if (suavitza && SuavitzaArcsFitxer(&ctx->f_arcs, nom_arcs.c_str(), ctx->arcs, ctx->n_arcs,
                                       ctx->registres_nodes, ctx->cella_x, ctx->transformacio,
                                       ctx->longituds_ellipsoidals))
        return 1;
    // The envelope of the arcs was kept as their records were made; the smoothing changes them.
    ENVOLUPANT env{1.7e308, -1.7e308, 1.7e308, -1.7e308};
    if (!suavitza && ctx->n_arcs > 0) env = ctx->env_arcs;
    for (uint32_t i = 0; suavitza && i < ctx->n_arcs; i++)
        AmpliaEnvolupantCapaAmbArc(&env, &ctx->arcs[i].envolupant);
    if (suavitza ? !TancaFitxerArcs(ctx->f_arcs, ctx->arcs, nom_arcs.c_str(), ".arc", 0, ctx->n_arcs, 3, &env, false)
                 : TancaArcsTracats(ctx, nom_arcs, longituds))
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
    if ((suavitza ? EscriuTaulaArcsAmbOpcions(base.c_str(), ctx->arcs, ctx->n_arcs, ctx->n_nodes,
                                              ctx->longituds_ellipsoidals, ctx->longituds_ellipsoidals != nullptr,
                                              mostra_ellipsoidal, decimals, unitats, 0)
                  : EscriuTaulaArcsTracats(ctx, base, longituds, mostra_ellipsoidal, decimals, unitats)) ||
        EscriuTaulaNodes(base.c_str(), ctx->registres_nodes, ctx->n_nodes, 0))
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
    free(ctx->arcs_tracats);
    ctx->arcs_tracats = nullptr;
    ctx->capacitat_arcs = 0;
    free(ctx->longituds_ellipsoidals);
    ctx->longituds_ellipsoidals = nullptr;
    return 0;
}
