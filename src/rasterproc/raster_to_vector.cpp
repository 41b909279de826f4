// The driver of the raster-to-vector conversion: reads the bands row by row into two row blocks
// framed by no-data, traces every line between two rows, then writes the arc and node files and
// the polygons (gathered while tracing where they can be, else built from the arc layer).
#include "rasterproc/raster_to_vector.h"
#include "rasterproc/raster_polygon_stream.h"

#include "dbf/table_handle_types.h"
#include "general/file_protection.h"
#include "general/file_replacement.h"
#include "general/file_system.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "img/band_set_operations.h"
#include "img/img_rows.h"
#include "img/raster_bands.h"
#include "img/row_nodata.h"
#include "messages/general.h"
#include "rel/metadata_reader.h"
#include "rel/metadata_record.h"
#include "refsys/ellipsoidal_measures.h"
#include "refsys/refsys_object.h"
#include "refsys/refsys_units.h"
#include "refsys/transformations.h"
#include "vector/layer_replacement.h"
#include "topo/polygon_building.h"
#include "topogen/layer_generalisation.h"
#include "topogen/micro_polygons.h"
#include "vector/layer_families.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{
void AlliberaMesuresEllipsoidals(CONTEXT_RASTER_A_VECTOR *ctx)
{
    AlliberaTransformacioSistRef(ctx->transformacio);
    AlliberaSistemaReferencia(ctx->sr);
    ctx->transformacio = nullptr;
    ctx->sr = nullptr;
}

std::string SenseExtensio(const char *nom)
{
    std::string s = nom ? nom : "";
    const size_t barra = s.find_last_of("/\\");
    const size_t punt = s.find_last_of('.');
    if (punt != std::string::npos && (barra == std::string::npos || punt > barra)) s.erase(punt);
    return s;
}

const BANDA_RASTER *Banda(const CONTEXT_RASTER_A_VECTOR *ctx, uint32_t k)
{
    const METADADES_CAPA *md = ctx->metadades ? ctx->metadades[k] : nullptr;
    if (!md || md->TaulaBD.tipus != TAULA_BD_BANDES || !md->TaulaBD.taula) return nullptr;
    const CONJUNT_BANDES *c = static_cast<const CONJUNT_BANDES *>(md->TaulaBD.taula);
    const uint32_t i = ctx->i_bandes ? ctx->i_bandes[k] : 0;
    return i < c->n_bandes ? &c->bandes[i] : nullptr;
}

double MidaCella(double cella, double min, double max, int32_t n)
{
    return cella > 0 ? cella : (max - min) / n;
}

// Reads raster row r of every band into `files` from element 1 and marks their no-data.
int LlegeixFila(CONTEXT_RASTER_A_VECTOR *ctx, double **files)
{
    for (uint32_t k = 0; k < ctx->n_bandes; k++)
    {
        const BANDA_RASTER *b = Banda(ctx, k);
        FILE *f = ctx->f_raster;
        std::string nom;
        if (ctx->n_bandes > 1)
        {
            nom = std::string(ctx->noms_raster[k]) + ".img";
            f = ObreFitxer(nom.c_str(), "rb");
            if (!f || fseek(f, ctx->posicions[k], SEEK_SET))
            {
                if (f) fclose(f);
                MostraErrorMissatge(msg_general::No_puc_obrir_s, nom.c_str());
                return 1;
            }
        }
        const int32_t r = LlegeixFilaIMGDouble(f, files[k] + 1, b->columns, b->TipusCompressio->codi,
                                               static_cast<int32_t>(b->BytesFila));
        if (ctx->n_bandes > 1)
        {
            ctx->posicions[k] = ftell(f);
            fclose(f);
        }
        if (r) return 1;
        MarcaNoDataFilaBanda(b, files[k] + 1);
    }
    return 0;
}

// Ellipsoidal lengths when the fields carry them and the first layer's projection says how;
// a system or transformation that cannot be built leaves the conversion without them.
void PreparaMesuresEllipsoidals(CONTEXT_RASTER_A_VECTOR *ctx)
{
    ctx->sr = nullptr;
    ctx->transformacio = nullptr;
    if (ctx->propietat_equidistant == RV_SENSE_MESURES_ELLIPSOIDALS || !EsCampsAmbMesuresEllipsoidals())
    {
        ctx->propietat_equidistant = RV_SENSE_MESURES_ELLIPSOIDALS;
        return;
    }
    const char *id = ctx->metadades[0]->SistRefHoritzontal.HorizontalSystemIdentifier;
    const int propietat = DonaPropietatProjeccio(id, PROPIETAT_PRJ_EQUIDISTANT);
    ctx->propietat_equidistant = RV_SENSE_MESURES_ELLIPSOIDALS;
    if (propietat < 0 || propietat > 2) return;
    const std::string rel = std::string(ctx->noms_raster[0]) + "I.rel";
    ctx->sr = CreaSistemaReferencia(id, nullptr, rel.c_str(), 1);
    if (ctx->sr)
        ctx->transformacio =
            CreaTransformacioSistRef(ctx->sr, nullptr, TRANSF_SR_DIRECTA | TRANSF_SR_NOMES_GEOGRAFIQUES);
    if (!ctx->sr || !ctx->transformacio || FixaEllipsoideMesures(ctx->sr) != 0)
    {
        AlliberaMesuresEllipsoidals(ctx);
        return;
    }
    ctx->propietat_equidistant = propietat;
}

// The traced layer smoothed and simplified with the window of the cell width w: the arcs of the
// outer boundary stay, displacements up to w, simplification to 0.1 w. No caller names a final
// layer, so the output is generalised where it stands; the generalisation changes the layer's
// files together at the end and leaves them as they were when it fails.
int SuavitzaCapaResultat(CONTEXT_RASTER_A_VECTOR *ctx)
{
    const double w = ctx->cella_x;
    PARAMETRES_GENERALITZACIO p{};
    p.LiniesCurtes = 0;
    p.Suavitza = 1;
    p.TolDesplacament = w;
    p.SenseControlDesplacament = 0;
    p.Simplifica = 1;
    p.TolSimplificacio = 0.1 * w;
    p.Opcions = GENERALITZA_CAPA_MANTE_CONTORN;
    p.TipusPesos = PESOS_DISTANCIA;
    p.Pesos = nullptr;
    p.NPesos = 3;
    const std::string pol = std::string(ctx->nom_sortida) + ".pol";
    return GeneralitzaFitxersVector(pol.c_str(), pol.c_str(), &p, GENERALITZA_POLIGONS_LLOC, 0) ? 1 : 0;
}

// The work file of the side values, beside the polygon file: 0, or 1 after message 51 or 264.
int ObreValorsCostats(CONTEXT_RASTER_A_VECTOR *ctx, const char *sortida)
{
    // Large writes: one arc's values are a few bytes.
    constexpr size_t MIDA_MEMORIA_VALORS = 1u << 20;
    const std::string pol = std::string(sortida) + ".pol";
    const std::string nom = CreaFitxerTemporalGermaAmbTerminacio(pol.c_str(), ".val");
    if (!nom.empty())
    {
        ctx->nom_valors = strdup(nom.c_str());
        if (!ctx->nom_valors)
        {
            DescartaFitxerTemporal(nom.c_str());
            MostraErrorMissatge(msg_general::No_mem);
            return 1;
        }
        ctx->f_valors = ObreFitxer(nom.c_str(), "wb");
    }
    if (!ctx->f_valors)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, pol.c_str());
        return 1;
    }
    ctx->memoria_valors = static_cast<char *>(malloc(MIDA_MEMORIA_VALORS));
    if (!ctx->memoria_valors)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    setvbuf(ctx->f_valors, ctx->memoria_valors, _IOFBF, MIDA_MEMORIA_VALORS);
    return 0;
}

void OmpleNoDades(double *v, size_t n)
{
    for (size_t i = 0; i < n; i++)
        v[i] = ValorNoDadaRaster;
}

// The names of the layer under the output's name, when it has a file: a folder that holds one of
// them is no file to keep (the writer that meets it fails).
std::vector<std::string> FitxersCapaAnterior(const CONTEXT_RASTER_A_VECTOR *ctx)
{
    const std::string base = ctx->nom_sortida;
    std::vector<std::string> noms = FitxersCapaVectorial(base, ".arc"), fitxers;
    for (const std::string &f : FitxersCapaVectorial(base, ".pol"))
        noms.push_back(f);
    bool algun = false;
    for (const std::string &f : noms)
    {
        const DWORD atributs = DonaAtributsFitxer(f.c_str());
        if (atributs != static_cast<DWORD>(-1) && (atributs & FA_DIREC)) continue;
        algun = algun || atributs != static_cast<DWORD>(-1);
        fitxers.push_back(f);
    }
    return algun ? fitxers : std::vector<std::string>();
}
} // namespace

uint8_t IndicadorsRefaPoligonsRaster(uint32_t opcions)
{
    uint8_t indicadors = 0x02 | 0x10;
    if (!(opcions & RV_SENSE_INDICADOR_8)) indicadors |= 0x08;
    if (opcions & RV_OPCIO_POLIGONS_4) indicadors |= 0x04;
    return indicadors;
}

namespace
{
// The inputs checked before anything is written, and the grid of the first band, which every other
// band must share. False after the message.
bool ComprovaEntradesRaster(CONTEXT_RASTER_A_VECTOR *ctx)
{
    if (!ctx || ctx->n_bandes == 0 || !ctx->noms_raster || !ctx->nom_sortida || !ctx->metadades)
    {
        ErrorIntern(__LINE__, "RasterAVector");
        return false;
    }
    // No caller names a final layer: smoothing and polygons go under the output name.
    if (ctx->nom_final && (ctx->opcions & (RV_SENSE_SUAVITZAR | RV_NOMES_ARCS_NODES)))
    {
        ErrorIntern(__LINE__, "RasterAVector");
        return false;
    }
    // In the outline every side value is 1, so the rebuild without flag 8 would join every region
    // to polygon 0 and leave only it: refused before anything is written.
    if ((ctx->opcions & RV_CONTORN_NODATA) && (ctx->opcions & RV_SENSE_INDICADOR_8) &&
        !(ctx->opcions & RV_NOMES_ARCS_NODES) && !ctx->opcions_poligons)
    {
        MostraErrorMissatge(msg_general::Contorn_raster_vector_amb_opcio_16);
        return false;
    }
    const BANDA_RASTER *b0 = Banda(ctx, 0);
    if (!b0 || !b0->TipusCompressio || b0->columns <= 0 || b0->rows <= 0)
    {
        MostraErrorMissatge(msg_general::Error_lectura_MD_original);
        return false;
    }
    const ENVOLUPANT &e0 = b0->ambit.EXTENT;
    ctx->columnes = b0->columns;
    ctx->files = b0->rows;
    ctx->min_x = e0.MinX;
    ctx->min_y = e0.MinY;
    ctx->cella_x = MidaCella(b0->CellX, e0.MinX, e0.MaxX, b0->columns);
    ctx->cella_y = MidaCella(b0->CellY, e0.MinY, e0.MaxY, b0->rows);
    for (uint32_t k = 1; k < ctx->n_bandes; k++)
    {
        const BANDA_RASTER *b = Banda(ctx, k);
        const std::string nom = std::string(ctx->noms_raster[k]) + ".img";
        if (!b || !b->TipusCompressio || b->columns != b0->columns || b->rows != b0->rows ||
            memcmp(&b->ambit.EXTENT, &e0, sizeof e0) != 0)
        {
            MostraErrorMissatge(msg_general::Banda_s_altra_malla, nom.c_str());
            return false;
        }
    }
    return true;
}

// The raster of a single band opened, the temporary arc layer made beside the output `sortida`
// (its base name in `*temporal`) with its ".arc" open, and the polygons' own work: gathered as the
// band is traced where they can be, else built from the arc layer afterwards, and only they read
// the side values. False after the message.
bool ObreSortidesTracat(CONTEXT_RASTER_A_VECTOR *ctx, char *sortida, char **temporal)
{
    if (ctx->n_bandes == 1)
    {
        const std::string nom = std::string(ctx->noms_raster[0]) + ".img";
        ctx->f_raster = ObreFitxer(nom.c_str(), "rb");
        if (!ctx->f_raster)
        {
            MostraErrorMissatge(msg_general::No_puc_obrir_s, nom.c_str());
            return false;
        }
    }
    *temporal = CreaCapaTemporal(sortida, ".arc");
    if (!*temporal) return false;
    const std::string nom_arcs = std::string(*temporal) + ".arc";
    ctx->f_arcs = ObreFitxer(nom_arcs.c_str(), "w+b");
    if (!ctx->f_arcs)
    {
        MostraErrorMissatge(msg_general::No_puc_crear_s, nom_arcs.c_str());
        return false;
    }
    // Written in whole aligned blocks of 2 MiB, the file is cached in large pages: the polygon
    // building maps it and reads it pass after pass, and each fault then maps a large page
    // instead of a few small ones.
    ctx->memoria_arcs = static_cast<char *>(malloc(MIDA_MEMORIA_ARCS));
    if (!ctx->memoria_arcs)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    setvbuf(ctx->f_arcs, ctx->memoria_arcs, _IOFBF, MIDA_MEMORIA_ARCS);
    // Its want of memory is told with the rows'.
    ctx->nom_arcs = strdup(nom_arcs.c_str());
    if (PoligonsEnTracatRaster(ctx)) return CreaPoligonsTracat(ctx) == 0;
    return (ctx->opcions & RV_NOMES_ARCS_NODES) || ObreValorsCostats(ctx, sortida) == 0;
}

// The two row blocks of the bands, framed by no-data, and the tracing started. False after the
// message.
bool PreparaFilesTracat(CONTEXT_RASTER_A_VECTOR *ctx)
{
    const size_t n_fila = static_cast<size_t>(ctx->amplada_fila);
    ctx->bloc_a = static_cast<double *>(malloc(sizeof(double) * n_fila * ctx->n_bandes));
    ctx->bloc_b = static_cast<double *>(malloc(sizeof(double) * n_fila * ctx->n_bandes));
    ctx->files_a = static_cast<double **>(calloc(ctx->n_bandes, sizeof(double *)));
    ctx->files_b = static_cast<double **>(calloc(ctx->n_bandes, sizeof(double *)));
    ctx->posicions = static_cast<long *>(calloc(ctx->n_bandes, sizeof(long)));
    if (!ctx->nom_arcs || !ctx->bloc_a || !ctx->bloc_b || !ctx->files_a || !ctx->files_b || !ctx->posicions)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return false;
    }
    for (uint32_t k = 0; k < ctx->n_bandes; k++)
    {
        ctx->files_a[k] = ctx->bloc_a + k * n_fila;
        ctx->files_b[k] = ctx->bloc_b + k * n_fila;
    }
    OmpleNoDades(ctx->bloc_a, n_fila * ctx->n_bandes);
    OmpleNoDades(ctx->bloc_b, n_fila * ctx->n_bandes);
    if (IniciaTracat(ctx)) return false;
    ctx->fila_anterior = ctx->files_a;
    ctx->fila_actual = ctx->files_b;
    return true;
}

// The lines between every two rows traced, the row after the last one all no-data; then the
// tracing ended and the raster closed. False after the message.
bool TracaFiles(CONTEXT_RASTER_A_VECTOR *ctx)
{
    for (int32_t r = 0; r <= ctx->files; r++)
    {
        if (r < ctx->files)
        {
            if (LlegeixFila(ctx, ctx->fila_actual)) return false;
        }
        else
            for (uint32_t k = 0; k < ctx->n_bandes; k++)
                OmpleNoDades(ctx->fila_actual[k] + 1, static_cast<size_t>(ctx->columnes));
        if (TracaFronteresFila(ctx, r)) return false;
        std::swap(ctx->fila_anterior, ctx->fila_actual);
    }
    if (AcabaTracat(ctx) || (ctx->poligons_tracat && AcabaPoligonsTracat(ctx))) return false;
    if (ctx->f_raster)
    {
        fclose(ctx->f_raster);
        ctx->f_raster = nullptr;
    }
    return true;
}

// The polygons of the output `sortida` once its arcs and nodes are in place: those gathered while
// tracing written, or built from the arcs, smoothed and rebuilt. False after the message.
bool EscriuPoligonsSortida(CONTEXT_RASTER_A_VECTOR *ctx, const char *sortida)
{
    if (ctx->poligons_tracat) return EscriuPoligonsTracats(ctx) == 0;
    if (!(ctx->opcions & RV_NOMES_ARCS_NODES))
    {
        if (CreaPoligonsRaster(ctx)) return false;
        if (!(ctx->opcions & RV_SENSE_SUAVITZAR) && SuavitzaCapaResultat(ctx)) return false;
    }
    AlliberaMesuresEllipsoidals(ctx);
    if (ctx->opcions & RV_NOMES_ARCS_NODES) return true;
    const std::string pol = std::string(sortida) + ".pol";
    if (ctx->opcions_poligons)
        return RefaPoligonsCapaAmbOpcions(pol.c_str(), ctx->opcions_poligons,
                                          IndicadorsRefaPoligonsRaster(ctx->opcions)) == 0;
    return RefaPoligonsCapa(nullptr, pol.c_str(), IndicadorsRefaPoligonsRaster(ctx->opcions)) == 0;
}

// The conversion written under the temporary layer `*temporal` beside the output, which takes the
// output's place only once complete: 0 done, -1 no boundary to trace (after its message), 1 failure
// (after the message).
int ConverteixPerTemporal(CONTEXT_RASTER_A_VECTOR *ctx, char **temporal)
{
    char *const sortida = ctx->nom_sortida;
    if (!ObreSortidesTracat(ctx, sortida, temporal) || !PreparaFilesTracat(ctx) || !TracaFiles(ctx)) return 1;
    if (ctx->n_arcs == 0)
    {
        if (ctx->n_bandes == 1)
            MostraErrorMissatge(msg_general::Raster_s_sense_fronteres,
                                (std::string(ctx->noms_raster[0]) + ".img").c_str());
        else
            MostraErrorMissatge(msg_general::Rasters_sense_fronteres);
        return -1;
    }
    ctx->nom_sortida = *temporal;
    const int escrits = EscriuFitxersArcsNodes(ctx);
    ctx->nom_sortida = sortida;
    if (escrits || SubstitueixCapaPerTemporal(*temporal, sortida, ".arc")) return 1;
    free(*temporal);
    *temporal = nullptr;
    return EscriuPoligonsSortida(ctx, sortida) ? 0 : 1;
}

// Every way out: the work files and the temporary layer gone, then the journal, which puts the
// earlier layer back after a failure. The result, 1 when what was done cannot be confirmed.
int AcabaConversio(CONTEXT_RASTER_A_VECTOR *ctx, char *temporal, std::optional<PROTECCIO_FITXERS> &proteccio,
                   int resultat)
{
    if (ctx->f_arcs) fclose(ctx->f_arcs);
    ctx->f_arcs = nullptr;
    free(ctx->memoria_arcs);
    ctx->memoria_arcs = nullptr;
    if (temporal)
    {
        DescartaCapaTemporal(temporal);
        free(temporal);
    }
    ctx->fila_anterior = ctx->fila_actual = nullptr;
    AlliberaTracat(ctx);
    AlliberaMesuresEllipsoidals(ctx);
    // The journal goes once the work files are gone.
    if (proteccio)
    {
        if (resultat != 0)
            proteccio->Restaura();
        else if (!proteccio->Confirma())
            resultat = 1;
    }
    return resultat;
}
} // namespace

int ConverteixRasterAVectorEstructurat(CONTEXT_RASTER_A_VECTOR *ctx)
{
    if (!ComprovaEntradesRaster(ctx)) return 1;
    PreparaMesuresEllipsoidals(ctx);
    ctx->amplada_fila = ctx->columnes + 2;
    // Over an earlier layer the polygons take the places of its own after the arcs and nodes, each
    // step done on its own: one journal keeps every file of the layer from the first, so that a
    // failure, a kill or a power cut puts it back whole. (Without one, what was written stays.)
    std::optional<PROTECCIO_FITXERS> proteccio;
    const std::vector<std::string> anteriors =
        ctx->opcions & RV_NOMES_ARCS_NODES ? std::vector<std::string>() : FitxersCapaAnterior(ctx);
    const std::string pol_sortida = std::string(ctx->nom_sortida) + ".pol";
    ctx->capa_anterior = !anteriors.empty();
    char *temporal = nullptr;
    int resultat = 1;
    if (ctx->capa_anterior)
    {
        proteccio.emplace();
        proteccio->FixaCapa(pol_sortida);
        if (!proteccio->PreparaCarpeta(pol_sortida) || !proteccio->Protegeix(anteriors))
            return AcabaConversio(ctx, temporal, proteccio, resultat);
    }
    resultat = ConverteixPerTemporal(ctx, &temporal);
    return AcabaConversio(ctx, temporal, proteccio, resultat);
}

int ConverteixBandaAVectorEstructurat(const char *nom_sortida, const char *nom_raster, METADADES_CAPA *md,
                                      uint32_t i_banda, const OPCIONS_REFA_POLIGONS *opcions_poligons,
                                      uint32_t opcions)
{
    std::string raster = SenseExtensio(nom_raster), sortida = SenseExtensio(nom_sortida);
    METADADES_CAPA *propia = nullptr;
    if (!md)
    {
        const std::string img = raster + ".img";
        if (LlegeixMetaDades(img.c_str(), &propia, nullptr, 2) & MD_LLEGIDA_NO_USABLE)
        {
            if (propia) AlliberaMetaDades(propia);
            return 1;
        }
        const CONJUNT_BANDES *c = propia->TaulaBD.tipus == TAULA_BD_BANDES
                                      ? static_cast<const CONJUNT_BANDES *>(propia->TaulaBD.taula)
                                      : nullptr;
        const int32_t i = c ? CercaBandaPerFitxer(c, img.c_str(), 0) : -1;
        if (i < 0)
        {
            MostraError((FormataMissatge(msg_general::Error_lectura_MD_original) + "\n" +
                         FormataMissatge(msg_general::No_es_pot_continuar))
                            .c_str());
            AlliberaMetaDades(propia);
            return 1;
        }
        md = propia;
        i_banda = static_cast<uint32_t>(i);
    }
    char *nom_r = raster.data();
    CONTEXT_RASTER_A_VECTOR ctx{};
    ctx.n_bandes = 1;
    ctx.noms_raster = &nom_r;
    ctx.nom_sortida = sortida.data();
    ctx.metadades = &md;
    ctx.i_bandes = &i_banda;
    ctx.opcions_poligons = opcions_poligons;
    ctx.opcions = opcions;
    const int r = ConverteixRasterAVectorEstructurat(&ctx);
    if (propia) AlliberaMetaDades(propia);
    return r == 0 ? 0 : 1;
}
