/*
 * Prepares a row scan before its first row is processed. The operation kind and the flags select a
 * row operation, a kernel, a cell writer and a span walker; the grid is then turned or widened if
 * needed, and the vector layer is read into one entry per object that meets the grid and has a
 * value. The output type and the row window's description are settled last, since they depend on
 * the kept objects and the final grid. All steps share the scan context and report failure as
 * non-zero, leaving what they had reserved there for the scan's release.
 */
#include "rasterproc/row_scan_setup.h"

#include "docrel/raster_doc.h"
#include "general/file_system.h"
#include "general/memory_blocks.h"
#include "general/internal_error.h"
#include "general/message_boxes.h"
#include "general/paths.h"
#include "img/row_nodata.h"
#include "rasterproc/row_scan_aliases.h"
#include "rasterproc/row_scan_cells.h"
#include "rasterproc/row_scan_lines.h"
#include "rasterproc/row_scan_open.h"
#include "rasterproc/row_scan_polygons.h"
#include "rasterproc/row_scan_rows.h"
#include "rasterproc/row_scan_samples.h"
#include "rasterproc/row_scan_turned.h"
#include "rasterproc/row_scan_values.h"
#include "rasterproc/row_scan_zonal.h"
#include "rel/polygon_arc_source.h"
#include "vector/height_section.h"
#include "vector/node_geometry.h"
#include "vector/vec_ascii.h"
#include "vector/vector_header.h"
#include "vector/vector_reader.h"
#include "win32/memory_advice.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Row operations by operation kind. A kind without a row here is refused by the set-up.
struct OPERACIO_TIRAFILA
{
    int32_t operacio;
    OPERACIO_FILA_TIRAFILA operacio_fila;
};
// Filling and line operations appear under both burning and zonal kinds: the same row code either
// writes cells or collects their values, depending on the writer and walker that
// InstallaCollectorsTiraFila puts in the context.
const OPERACIO_TIRAFILA TaulaOperacions[] = {
    {TIRAFILA_POLIGONS_I_CONTORNS, OmplePoligonsIContornsFila},
    {TIRAFILA_POLIGONS, OmplePoligonsFila},
    {TIRAFILA_LINIES, RasteritzaLiniesFila},
    {TIRAFILA_VERTEXS, RasteritzaVertexsFila},
    {TIRAFILA_ANELLS, RasteritzaLiniesFila},
    {TIRAFILA_VERTEXS_5, RasteritzaVertexsFila},
    {TIRAFILA_VERTEXS_SENSE_TANCAMENT, RasteritzaVertexsFila},
    {TIRAFILA_MOSTRES_PUNTS, MostrejaPuntsFila},
    {TIRAFILA_MOSTRES_VERTEXS, MostrejaVertexsFila},
    {TIRAFILA_MALLA_GIRADA, TallsFilaGirada},
    {TIRAFILA_ZONAL_POLIGONS, OmplePoligonsFila},
    {TIRAFILA_ZONAL_LINIES, RasteritzaLiniesFila},
    {TIRAFILA_TRIANGLES, OmplePoligonsTriangleFila},
};

// Kernels of the reading kinds, by flag: the lowest set bit decides.
struct NUCLI_TIRAFILA
{
    uint32_t flag;
    FUNCIO_INTERPOLACIO funcio; // null: refused
    // Smallest number of columns, and of rows, that the raster must have for this kernel.
    int32_t mida_minima;
};
// The order of the rows matters, because the search stops at the first flag found: with TF_10000
// and TF_40000 both set, the nearest-neighbour kernel is taken.
const NUCLI_TIRAFILA TaulaNuclis[] = {
    {TF_10000, InterpolaVeiProperDouble, 1},
    {TF_20000, InterpolaBilinealDouble, 2},
    {TF_40000, InterpolaVeinatge4x4Double, 3},
    {TF_80000, InterpolaMetodeMenysUDouble, 2},
    {TF_100000, nullptr, 0},
};

// Span walkers by kind of walk.
const RECORREGUT_TRAMS_TIRAFILA TaulaRecorreguts[] = {OmpleTramsMeitatCella, OmpleTramsMeitatICentre,
                                                      OmpleTramsCentreCella};

constexpr double ANGLE_NUL = 5.551115123125783e-15;
constexpr double MARGE = MARGE_ENVOLUPANT_TIRAFILA;

// Shows the message and gives back 1, so that a caller can report and fail in one return
// statement.
int Falla(uint16_t missatge)
{
    MostraErrorMissatge(missatge);
    return 1;
}

int SenseMemoria(uint64_t bytes)
{
    MostraErrorMissatge(msg_general::No_mem_I64u_bytes, bytes);
    return 1;
}

bool AngleNoNul(double a)
{
    return std::fabs(a) > ANGLE_NUL;
}

// The tolerance is relative to the larger angle, which absorbs the rounding of angles computed by
// different routes, such as atan(0.5) against a stored value.
bool AngleIgual(double a, double c)
{
    return std::fabs(a - c) <= 25 * DBL_EPSILON * std::fmax(std::fabs(a), std::fabs(c));
}

// Both -1 and -32768 stand for no second field; a path to the field counts as having one whatever
// the index holds.
bool TeSegonCamp(const CONTEXT_TIRAFILA *ctx)
{
    return ctx->cami_camp_valor2 || (ctx->camp_valor2 != -1 && ctx->camp_valor2 != -32768);
}

// Whether the objects' values come from the layer's attributes or labels.
bool CalenValors(const CONTEXT_TIRAFILA *ctx)
{
    const int32_t op = ctx->operacio;
    if (EsOperacioLecturaTiraFila(op) || op == TIRAFILA_TRIANGLES) return false;
    if (ctx->flags & TF_ALCADES) return false;
    // A constant first value does not spare reading the table when a second value still has to
    // come from a field.
    if ((ctx->flags & TF_VALOR_CONSTANT) && !TeSegonCamp(ctx)) return false;
    return true;
}

bool EsEnter32(double v)
{
    // The range is tested before the conversion, since converting a double that does not fit an
    // int32_t is undefined. NaN fails the first comparison, and 2.5 fails the last one because it
    // comes back as 2.
    return v >= -2147483648.0 && v < 2147483648.0 && static_cast<double>(static_cast<int32_t>(v)) == v;
}

// Whether the object lies wholly outside the grid's extent. On the west and south edges the set-up
// follows the burners: a vertex lying on x0 or y0 is burnt into the first column or the last row,
// and so is a line drawn along x0 or y0 (the line burner takes x0 into column 0 and a level segment
// on a row's lower edge into that row); such objects must not be dropped here. A point grown into
// a square keeps the margin: the square burner leaves out one that only touches the edge.
bool EsFora(const CONTEXT_TIRAFILA *ctx, const ENVOLUPANT &e)
{
    const DOC_RASTER *d = ctx->doc_raster;
    const int32_t op = ctx->operacio;
    // An envelope without width or height is a bare vertex; a point grown by a half side no longer
    // matches and falls to the margin test at the end.
    const bool vertex =
        (op == TIRAFILA_VERTEXS || op == TIRAFILA_VERTEXS_5 || op == TIRAFILA_VERTEXS_SENSE_TANCAMENT) &&
        e.MinX == e.MaxX && e.MinY == e.MaxY;
    const bool linia = op == TIRAFILA_LINIES || op == TIRAFILA_ANELLS || op == TIRAFILA_ZONAL_LINIES;
    // On the east and north edges all kinds share one rule: with max_X at 100, an object starting
    // at 99.999995 is already outside, as 99.99999 is not greater than it.
    if (d->max_X - MARGE <= e.MinX || d->max_Y - MARGE <= e.MinY) return true;
    if (vertex || linia)
        return !MenorOIgualTiraFila(d->min_X, e.MaxX) || !MenorOIgualTiraFila(d->min_Y, e.MaxY);
    return e.MaxX - MARGE <= d->min_X || e.MaxY - MARGE <= d->min_Y;
}

bool EixFrontera(double g0, double g1, double o0, double o1)
{
    // The first half finds an object over the upper edge of the axis, the second one over the
    // lower edge. For a grid from 0 to 100, an object from 90 to 110 matches the first; one from
    // -10 to 110 matches neither, because it covers the whole axis.
    return (o0 - MARGE <= g1 && g1 <= o1 + MARGE && g0 < o0 - MARGE) ||
           (o0 - MARGE <= g0 && g0 <= o1 + MARGE && o1 + MARGE < g1);
}

bool EsFrontera(const DOC_RASTER *d, const ENVOLUPANT &e)
{
    return EixFrontera(d->min_X, d->max_X, e.MinX, e.MaxX) || EixFrontera(d->min_Y, d->max_Y, e.MinY, e.MaxY);
}

// The fixed values of an object kept: heights mode, constants.
void PosaValorsObjecte(const CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj)
{
    if ((ctx->flags & TF_ALCADES) || ctx->operacio == TIRAFILA_TRIANGLES)
    {
        // The values will come from the heights of the vertices, so the entry starts with the
        // marks for no value.
        obj->valor = ValorNoDadaRaster;
        obj->valor2 = VALOR_SENSE_VALOR_TIRAFILA;
        return;
    }
    // Applied after the table or labels were read, so a constant replaces whatever they gave.
    if (ctx->flags & TF_VALOR_CONSTANT) obj->valor = ctx->valor_constant;
    if (ctx->flags & TF_VALOR2_CONSTANT) obj->valor2 = ctx->valor2_constant;
}

// Keeps the entry being made when it meets the grid and has a value; the counters follow.
// `valor` gives the entry its value from the layer's table or labels: 0 kept, 1 dropped without
// value, 2 failed, 3 dropped (counted already). 0, or 1 when the set-up fails.
template <typename F> int ConservaObjecte(CONTEXT_TIRAFILA *ctx, OBJECTE_TIRAFILA *obj, int64_t referencia, F valor)
{
    // The caller leaves the envelope inside the entry, so it is saved before the entry is cleared.
    // Clearing is needed because a dropped object leaves its slot to the next one.
    const ENVOLUPANT env = obj->envolupants.total;
    memset(obj, 0, sizeof *obj);
    obj->envolupants.total = env;
    if (EsFora(ctx, env))
    {
        ctx->n_fora++;
        return 0;
    }
    if (!EsOperacioLecturaTiraFila(ctx->operacio))
    {
        if (CalenValors(ctx) && !(ctx->flags & TF_ALCADES) && ctx->operacio != TIRAFILA_TRIANGLES)
        {
            const int r = valor(obj);
            if (r == 2) return 1;
            if (r == 1) ctx->n_sense_valor++;
            if (r)
            {
                memset(obj, 0, sizeof *obj);
                return 0;
            }
        }
        PosaValorsObjecte(ctx, obj);
    }
    else if (ctx->operacio == TIRAFILA_ZONAL_LINIES && (ctx->flags & TF_ALCADES))
        // The values along the line go to the object's own list; the value fields are free
        // for the running height range.
        PosaValorsObjecte(ctx, obj);
    // The way back to the object in the layer: its index for topological and point layers, or the
    // file position of its header line for text layers.
    obj->referencia = referencia;
    if (EsFrontera(ctx->doc_raster, env)) ctx->n_frontera++;
    // Advancing the count is what keeps the entry; on the earlier returns the caller's next object
    // writes over the same slot.
    ctx->n_objectes++;
    return 0;
}

FILE *ObreBinari(const std::string &nom)
{
    FILE *f = ObreFitxer(nom.c_str(), "rb");
    if (!f) MostraErrorMissatge(msg_general::No_puc_obrir_s, nom.c_str());
    return f;
}

// The header of a topology file; its element count.
int LlegeixCapcalera(FILE *f, const char *extensio, const std::string &nom, CAPCALERA_VECTOR *c)
{
    return LlegeixCapcaleraVectorV11(f, extensio, c, nom.c_str()) ? 1 : 0;
}

bool AlcadesDemanades(const CONTEXT_TIRAFILA *ctx, bool tambe_triangles)
{
    // Triangles ask for heights just where the caller allows it, which the polygon layers do.
    return (ctx->flags & TF_ALCADES) || (tambe_triangles && ctx->operacio == TIRAFILA_TRIANGLES);
}

// Heights of an arc file, after checking that it has them.
int LlegeixAlcadesArcs(CONTEXT_TIRAFILA *ctx, FILE *f, const CAPCALERA_VECTOR &c, const std::string &nom,
                       uint32_t n)
{
    // Checked before reading the records, because a layer without a height section is an error of
    // the request and gets its own message.
    if (!(c.indicadors & INDICADOR_SECCIO_3D))
    {
        MostraErrorMissatge(msg_general::Fitxer_s_sense_alcades, nom.c_str());
        return 1;
    }
    ctx->registres_3d = LlegeixRegistres3DArcs(f, ctx->arcs, n, nullptr, nullptr);
    return ctx->registres_3d ? 0 : 1;
}

// The arcs file of a polygon or node layer: its header, arc records and, when asked, heights.
int LlegeixFitxerArcs(CONTEXT_TIRAFILA *ctx, bool alcades)
{
    const std::string nom = std::string(ctx->nom_arcs) + ".arc";
    ctx->f_arcs = ObreBinari(nom);
    if (!ctx->f_arcs) return 1;
    CAPCALERA_VECTOR c;
    if (LlegeixCapcalera(ctx->f_arcs, ".arc", nom, &c)) return 1;
    ctx->n_arcs_fitxer = c.n_elements;
    ctx->arcs = LlegeixRegistresArcs(ctx->f_arcs, ctx->n_arcs_fitxer, nom.c_str(), true);
    // A null result is a failure when the file has arcs; with no arcs there is nothing to hold and
    // null is accepted.
    if (!ctx->arcs && ctx->n_arcs_fitxer) return 1;
    if (alcades && LlegeixAlcadesArcs(ctx, ctx->f_arcs, c, nom, ctx->n_arcs_fitxer)) return 1;
    return 0;
}

// Clears the pointer after closing, so a second call does nothing. The set-up relies on this: a
// polygon layer closes its arcs file early and ExecutaTiraFila closes it again at the end.
void TancaFitxer(FILE **f)
{
    if (*f) fclose(*f);
    *f = nullptr;
}

// The records of a topological or point layer.
int LlegeixEstructuraCapa(CONTEXT_TIRAFILA *ctx)
{
    const std::string nom = std::string(ctx->nom_capa) + ctx->extensio_capa;
    CAPCALERA_VECTOR c;
    if (LlegeixCapcalera(ctx->f_capa, ctx->extensio_capa, nom, &c)) return 1;
    ctx->n_objectes_fitxer = c.n_elements;
    const uint32_t n = ctx->n_objectes_fitxer;
    switch (ctx->tipus_objecte)
    {
    case OBJ_TIRAFILA_POL:
    {
        if (ClassificaIndicadorsCapcalera(c.indicadors) == 2) ctx->flags |= TF_POLIGON0_NO_USABLE;
        char arcs[MIDA_CAMI];
        DonaFitxerArcsDePoligons(arcs, nom.c_str());
        if (!arcs[0]) return 1;
        // The name lives in a local buffer, so the context takes its own heap copy, without
        // extension, which the scan's release frees.
        ctx->nom_arcs = strdup(DonaCamiSenseExtensio(arcs));
        if (!ctx->nom_arcs) return Falla(msg_general::No_mem);
        if (LlegeixFitxerArcs(ctx, AlcadesDemanades(ctx, true))) return 1;
        // Polygon envelopes are in the polygon records, so the arcs file is no longer needed here.
        // The arc count read from it must be known before the polygon records are read below.
        TancaFitxer(&ctx->f_arcs);
        ctx->poligons = LlegeixRegistresPoligons(ctx->f_capa, n, ctx->n_arcs_fitxer, nom.c_str(), true);
        return ctx->poligons || !n ? 0 : 1;
    }
    case OBJ_TIRAFILA_ARC:
        // An arc layer is its own arcs file, so records and heights are both read from the layer's
        // handle.
        ctx->n_arcs_fitxer = n;
        ctx->arcs = LlegeixRegistresArcs(ctx->f_capa, n, nom.c_str(), true);
        if (!ctx->arcs && n) return 1;
        if (AlcadesDemanades(ctx, false) && LlegeixAlcadesArcs(ctx, ctx->f_capa, c, nom, n)) return 1;
        return 0;
    case OBJ_TIRAFILA_NOD:
        // A node layer shares its base name with its arcs file. That file stays open after this
        // step, since the node coordinates are looked up through it.
        ctx->nom_arcs = strdup(ctx->nom_capa);
        if (!ctx->nom_arcs) return Falla(msg_general::No_mem);
        if (LlegeixFitxerArcs(ctx, AlcadesDemanades(ctx, false))) return 1;
        ctx->nodes = LlegeixRegistresNodes(ctx->f_capa, n, nom.c_str(), true);
        return ctx->nodes || !n ? 0 : 1;
    default:
        if (AlcadesDemanades(ctx, false))
        {
            if (!(c.indicadors & INDICADOR_SECCIO_3D))
            {
                MostraErrorMissatge(msg_general::Fitxer_s_sense_alcades, nom.c_str());
                return 1;
            }
            ctx->registres_3d = LlegeixRegistres3DPunts(ctx->f_capa, n, nullptr, nullptr);
            if (!ctx->registres_3d) return 1;
        }
        return 0;
    }
}

// One entry per object of a topological or point layer that meets the grid.
int LlegeixObjectesCapa(CONTEXT_TIRAFILA *ctx, FONT_VALORS_TIRAFILA *font)
{
    if (CalenValors(ctx) && PreparaValorsTiraFila(ctx, font)) return 1;
    const uint32_t n = ctx->n_objectes_fitxer;
    // Room for all the objects of the file, so the array does not move while entries are added; at
    // least one entry is reserved so that an empty layer is not taken for a failed allocation.
    ctx->objectes = static_cast<OBJECTE_TIRAFILA *>(calloc(n ? n : 1, sizeof(OBJECTE_TIRAFILA)));
    if (!ctx->objectes) return Falla(msg_general::No_mem);
    // Filled whole, entry after entry: large pages spare most of the page faults.
    KxAconsellaBlocGran(ctx->objectes, static_cast<size_t>(n) * sizeof(OBJECTE_TIRAFILA));
    const bool pol = ctx->tipus_objecte == OBJ_TIRAFILA_POL;
    // Polygon 0 is left out unless the scan merely marks presence.
    const uint32_t primer = pol && ctx->mode_valor != MODE_TIRAFILA_PRESENCIA ? 1 : 0;
    const bool angle = AngleNoNul(ctx->angle);
    const double d = ctx->semicostat_punt;
    LECTOR_VECTOR lector;
    const bool punts = ctx->tipus_objecte == OBJ_TIRAFILA_PNT;
    if (punts && !ObreLectorVector(&lector, ctx->f_capa))
        return Falla(msg_general::Error_lectura_fitxer_original);
    // Errors met inside the loop set this instead of returning, so that the point reader opened
    // above is closed on all the ways out of the loop.
    int resultat = 0;
    for (uint32_t i = primer; i < n && !resultat; i++)
    {
        if (CalenValors(ctx) && !ObjecteSeleccionatTiraFila(ctx, font, i))
        {
            ctx->n_sense_valor++;
            continue;
        }
        // The slot after the last kept object. It is taken for good when ConservaObjecte advances
        // the count, so kept entries have no gaps between them.
        OBJECTE_TIRAFILA *obj = &ctx->objectes[ctx->n_objectes];
        ENVOLUPANT &e = obj->envolupants.total;
        switch (ctx->tipus_objecte)
        {
        case OBJ_TIRAFILA_POL:
            e = ctx->poligons[i].envolupant;
            if (i == 0 && ctx->poligons[0].n_arcs == 0) ctx->flags |= TF_POLIGON0_NO_USABLE;
            break;
        case OBJ_TIRAFILA_ARC:
            e = ctx->arcs[i].envolupant;
            break;
        case OBJ_TIRAFILA_NOD:
        {
            PUNT_2D p;
            if (LlegeixCoordenadesNode(&p, nullptr, i, ctx->nodes, n, ctx->f_capa, ctx->arcs, nullptr,
                                       ctx->n_arcs_fitxer, ctx->f_arcs, static_cast<uint8_t>(ctx->mode_z)))
            {
                // A node whose position cannot be obtained is counted with the objects outside the
                // grid and does not stop the scan.
                ctx->n_fora++;
                continue;
            }
            e = {p.x, p.x, p.y, p.y};
            break;
        }
        default:
        {
            PUNT_2D p;
            // Points are pairs of doubles straight after the header, 16 bytes each: point 3 starts
            // 48 bytes past it.
            if (!LlegeixVertexsArcLector(&lector, MIDA_CAPCALERA_VECTOR + 16ull * i, 1, &p))
            {
                resultat = Falla(msg_general::Error_lectura_fitxer_original);
                continue;
            }
            e = {p.x, p.x, p.y, p.y};
            // A half side of 2 turns the point (10, 20) into a square from 8 to 12 and from 18 to
            // 22, which is then tested against the grid as an area.
            if (std::fabs(d) > 2.9802322e-06) e = {p.x - d, p.x + d, p.y - d, p.y + d};
            break;
        }
        }
        // The grid's extent was turned with this same matrix, so the envelope must be turned too
        // before the two can be compared.
        if (angle) GiraEnvolupant(&e, ctx->matriu);
        if (ConservaObjecte(ctx, obj, i,
                            [&](OBJECTE_TIRAFILA *o) { return ValorObjecteTiraFila(ctx, font, o, i); }))
            resultat = 1;
    }
    if (punts) TancaLectorVector(&lector);
    return resultat;
}

// One entry per element of a text layer that meets the grid.
int LlegeixObjectesVec(CONTEXT_TIRAFILA *ctx, FONT_VALORS_TIRAFILA *font)
{
    const bool valors = CalenValors(ctx);
    if (valors && PreparaValorsVecTiraFila(ctx, font)) return 1;
    // The number of elements is unknown until the text has been read, so the array starts at 200
    // entries and grows by 100 when full.
    uint32_t capacitat = 200;
    ctx->objectes = static_cast<OBJECTE_TIRAFILA *>(calloc(capacitat, sizeof(OBJECTE_TIRAFILA)));
    if (!ctx->objectes) return Falla(msg_general::No_mem);
    ctx->n_objectes_fitxer = 0;
    rewind(ctx->f_capa);
    const bool angle = AngleNoNul(ctx->angle);
    kxvec::LINIA linia;
    for (;;)
    {
        // Taken before the header line is read, so that the stored reference leads back to the
        // header when the geometry is loaded later.
        const int64_t posicio = ftello(ctx->f_capa);
        if (posicio < 0 || !linia.Llegeix(ctx->f_capa))
            return Falla(msg_general::Error_lectura_fitxer_original);
        const uint32_t n = LlegeixCapcaleraElementVec(linia.text, valors);
        // A header with a count of zero ends the list of elements.
        if (n == 0) break;
        // Copied now, because reading the vertex lines reuses the line buffer and the label would
        // be lost before the value is looked up.
        const std::string etiqueta = valors ? linia.text : "";
        ctx->n_objectes_fitxer++;
        // Starts inside out, with the minima above the maxima, so that the first vertex sets all
        // four sides.
        ENVOLUPANT e = {VALOR_ENVOLUPANT_BUIT, -VALOR_ENVOLUPANT_BUIT, VALOR_ENVOLUPANT_BUIT,
                        -VALOR_ENVOLUPANT_BUIT};
        for (uint32_t k = 0; k < n; k++)
        {
            PUNT_2D p;
            if (!linia.Llegeix(ctx->f_capa) || !LlegeixLiniaPuntVec(linia.text, &p.x, &p.y, nullptr))
                return Falla(msg_general::Error_lectura_fitxer_original);
            AmpliaEnvolupantAmbVertex(&p, &e);
        }
        if (angle) GiraEnvolupant(&e, ctx->matriu);
        // Growth comes before taking the address of the slot, since the array may move.
        if (ctx->n_objectes == capacitat)
        {
            void *nou = ReassignaIZera(ctx->objectes, (capacitat + 100) * sizeof(OBJECTE_TIRAFILA),
                                       capacitat * sizeof(OBJECTE_TIRAFILA));
            if (!nou) return Falla(msg_general::No_mem);
            ctx->objectes = static_cast<OBJECTE_TIRAFILA *>(nou);
            capacitat += 100;
        }
        OBJECTE_TIRAFILA *obj = &ctx->objectes[ctx->n_objectes];
        obj->envolupants.total = e;
        if (ConservaObjecte(ctx, obj, posicio,
                            [&](OBJECTE_TIRAFILA *o) { return ValorElementVecTiraFila(ctx, font, o, etiqueta.c_str()); }))
            return 1;
    }
    ctx->camp_classe = -1;
    return 0;
}

// The output type and the values fitted to it.
int AjustaTipusSortida(CONTEXT_TIRAFILA *ctx)
{
    DOC_RASTER *d = ctx->doc_raster;
    // An automatic type can be chosen only now that the values of the kept objects are known.
    if (strcmp(d->data_type, "auto") == 0)
    {
        const char *tipus = TriaTipusAutoTiraFila(ctx);
        strncpy(d->data_type, tipus, sizeof d->data_type - 1);
        if (AssignaTipusDadesDocRaster(d)) return ErrorIntern(__LINE__, "row_scan_setup.cpp");
        // The row size depends on the type and has to be computed again after the type changes.
        d->row_bytes = DonaBytesFilaDocTiraFila(d);
        return 0;
    }
    // With a fixed type the values are fitted to it here, and a non-zero answer from the fitting
    // function counts the object as one without value.
    if (!ctx->ajusta_valor) return 0;
    for (uint32_t i = 0; i < ctx->n_objectes; i++)
        if (ctx->ajusta_valor(&ctx->objectes[i].valor, d->type_code)) ctx->n_sense_valor++;
    return 0;
}
} // namespace

RECORREGUT_TRAMS_TIRAFILA DonaRecorregutTiraFila(RECORREGUT_TIRAFILA r)
{
    // The kind serves as the index, so the order of TaulaRecorreguts must follow that of the
    // enumeration.
    return r == RECORREGUT_CAP ? nullptr : TaulaRecorreguts[r];
}

// Decides everything from the operation, the flags and the raster type without touching the
// context, which lets InstallaNucliTiraFila call it again. Gives 0, or the number of the message
// to show, leaving the reporting to the caller.
int TriaInstallacioTiraFila(const CONTEXT_TIRAFILA *ctx, INSTALLACIO_TIRAFILA *inst)
{
    *inst = INSTALLACIO_TIRAFILA{nullptr, nullptr, nullptr, 0, 1, nullptr, RECORREGUT_CAP, COL_LECTOR_CAP};
    const int32_t op = ctx->operacio;
    const uint32_t f = ctx->flags;
    if (op < 0 || op >= TIRAFILA_N_OPERACIONS) return msg_general::Encara_no_implementat;
    // A kind missing from the table leaves the row operation null, and ExecutaTiraFila refuses it.
    for (const OPERACIO_TIRAFILA &o : TaulaOperacions)
        if (o.operacio == op) inst->operacio_fila = o.operacio_fila;

    if (EsOperacioLecturaTiraFila(op))
    {
        inst->files_finestra = FilesFinestraTiraFila(f);
        for (const NUCLI_TIRAFILA &n : TaulaNuclis)
            if (f & n.flag)
            {
                if (!n.funcio) return msg_general::Encara_no_implementat;
                inst->interpola = n.funcio;
                inst->mida_minima_nucli = n.mida_minima;
                break;
            }
        if (op == TIRAFILA_ZONAL_POLIGONS || op == TIRAFILA_ZONAL_LINIES)
            inst->col_lector =
                !(f & TF_LLISTES_VALORS) && EsTipusComptatPerClassesTiraFila(ctx->doc_raster->type_code)
                    ? COL_LECTOR_CLASSES
                    : COL_LECTOR_VALORS;
        return 0;
    }

    // While the type is still automatic there is no range to fit values to, so no fitting function
    // is installed.
    if (strcmp(ctx->doc_raster->data_type, "auto") != 0)
    {
        // Rejecting wins over clipping when both flags are set. Which clipping function is used
        // depends on whether the context names a raster.
        if (f & TF_REBUTJA_FORA_TIPUS)
            inst->ajusta_valor = VerificaRangValorTipus;
        else if ((f & TF_RETALLA_A_TIPUS) && !ctx->nom_raster)
            inst->ajusta_valor = AjustaValorTipusReservantExtrem;
        else if (f & TF_RETALLA_A_TIPUS)
            inst->ajusta_valor = AjustaValorTipusRangComplet;
    }
    inst->escriu_cella = (f & TF_SOBREESCRIU) ? EscriuValorCella : EscriuValorCellaBuida;
    // The tests go from TF_20000 to TF_80000 and then TF_10000, so with several set the first of
    // these decides; with none, the walk is that of TF_80000. In the reading kinds these same bits
    // select a kernel instead.
    if (f & TF_20000)
        inst->recorregut = RECORREGUT_MEITAT_CELLA;
    else if (f & TF_80000)
        inst->recorregut = RECORREGUT_MEITAT_I_CENTRE;
    else if (f & TF_10000)
        inst->recorregut = RECORREGUT_CENTRE_CELLA;
    else
        inst->recorregut = RECORREGUT_MEITAT_I_CENTRE;
    return 0;
}

void InstallaCollectorsTiraFila(CONTEXT_TIRAFILA *ctx, const INSTALLACIO_TIRAFILA *inst)
{
    // Cleared first, so that class counters from an earlier set-up do not remain when another
    // collector is chosen.
    ctx->compta_classe = nullptr;
    ctx->recorre_trams_classes = nullptr;
    switch (inst->col_lector)
    {
    case COL_LECTOR_CLASSES:
        ctx->escriu_cella = nullptr;
        ctx->recorre_trams = nullptr;
        ctx->compta_classe = ComptaValorClasse;
        ctx->recorre_trams_classes = AcumulaFilaClasses;
        break;
    case COL_LECTOR_VALORS:
        ctx->escriu_cella = GuardaValorLlista;
        ctx->recorre_trams = AcumulaFilaValors;
        break;
    default:
        // Sampling and the turned grid use neither a cell writer nor a span walker, so the context
        // is left as it is.
        if (EsOperacioLecturaTiraFila(ctx->operacio)) break;
        ctx->escriu_cella = inst->escriu_cella;
        ctx->recorre_trams = DonaRecorregutTiraFila(inst->recorregut);
        break;
    }
}

int ReservaFinestraTiraFila(CONTEXT_TIRAFILA *ctx)
{
    ctx->retard_finestra = 0;
    if (!EsOperacioLecturaTiraFila(ctx->operacio)) return 0;
    const uint64_t cols = ctx->doc_raster->columns > 0 ? static_cast<uint64_t>(ctx->doc_raster->columns) : 0;
    if (ctx->flags & TF_10000)
    {
        // The window is the current row itself, with no block of its own, so these pointers must
        // not be freed apart from the row buffer.
        ctx->finestra = ctx->inici_finestra = ctx->fila;
        return 0;
    }
    const int32_t k = FilesFinestraTiraFila(ctx->flags);
    if (k == 1) return 0;
    // Computed in 64 bits, and with a negative column count already taken as 0, so the product
    // does not wrap.
    const uint64_t n = cols * static_cast<uint64_t>(k);
    ctx->finestra = static_cast<double *>(calloc(n > 0 ? n : 1, sizeof(double)));
    if (!ctx->finestra) return SenseMemoria(cols * k * sizeof(double));
    ctx->inici_finestra = ctx->finestra;
    // A row is due once the rows below it in the window have been read: one row later for a window
    // of 3, two for a window of 5.
    ctx->retard_finestra = k / 2;
    return 0;
}

void PreparaMallaTiraFila(CONTEXT_TIRAFILA *ctx)
{
    // Other kinds ignore any angle or margin left in the context and keep the grid as it came.
    if (ctx->operacio != TIRAFILA_MALLA_GIRADA)
    {
        ctx->angle = 0.0;
        ctx->marge = 0;
    }
    DOC_RASTER *d = ctx->doc_raster;
    const double a = ctx->angle, s = d->cell_X, m = ctx->marge;
    const bool girat = AngleNoNul(a);
    if (girat) DonaMatriuRotacio(ctx->matriu, a);
    // The margin is given in cells: with 2 cells of size 10, an extent from 0 to 100 becomes -20
    // to 120, and the 10 columns become 14 below.
    ENVOLUPANT g = {d->min_X - m * s, d->max_X + m * s, d->min_Y - m * s, d->max_Y + m * s};
    // Runs while the raster description still has its original extent and size, which are replaced
    // further down.
    CalculaMarcsTiraFila(ctx);
    d->columns += 2 * ctx->marge;
    d->rows += 2 * ctx->marge;
    const double atan_mig = std::atan(0.5), atan_2 = std::atan(2.0);
    if (girat)
    {
        GiraEnvolupant(&g, ctx->matriu);
        // Both sizes are saved because the branches below overwrite them, and a quarter turn
        // exchanges one for the other.
        const int32_t files = d->rows, cols = d->columns;
        if (AngleIgual(a, M_PI / 4) || AngleIgual(a, -M_PI / 4))
        {
            // The cells become smaller so that the new lines pass through the old cells'
            // diagonals: 4 rows by 6 columns of size 10 give 10 by 10 cells of about 7.07, which
            // matches the turned extent of about 70.7.
            d->rows = d->columns = files + cols;
            d->cell_X = d->cell_Y = s * 0.7071067811865476;
        }
        else if (AngleIgual(a, atan_mig) || AngleIgual(a, -atan_mig))
        {
            d->rows = d->columns = cols + 2 * files;
            d->cell_X = d->cell_Y = s / std::sqrt(5.0);
        }
        else if (AngleIgual(a, atan_2) || AngleIgual(a, -atan_2))
        {
            d->rows = d->columns = files + 2 * cols;
            d->cell_X = d->cell_Y = s / std::sqrt(5.0);
        }
        else if (AngleIgual(a, M_PI / 2) || AngleIgual(a, -M_PI / 2))
        {
            d->rows = cols;
            d->columns = files;
        }
        // A frame is five points stored as x, y pairs; all three are turned so that they agree
        // with the turned extent.
        for (double *marc : {ctx->marc, ctx->marc_interior, ctx->marc_ampliat})
            for (int k = 0; k < 5; k++)
                AplicaMatriu2x2Punt(marc + 2 * k, ctx->matriu);
    }
    d->min_X = g.MinX;
    d->max_X = g.MaxX;
    d->min_Y = g.MinY;
    d->max_Y = g.MaxY;
    if (girat)
    {
        // Index 5 is the y of the third point and index 3 that of the second, so the offset is the
        // vertical distance between the outer and inner frames at the corner that suits the sign
        // of the angle.
        if (AngleIgual(a, atan_mig) || AngleIgual(a, atan_2))
            ctx->desplacament_cantonada = ctx->marc[5] - ctx->marc_interior[5];
        else if (AngleIgual(a, -atan_mig) || AngleIgual(a, -atan_2))
            ctx->desplacament_cantonada = ctx->marc[3] - ctx->marc_interior[3];
    }
}

int InstallaNucliTiraFila(CONTEXT_TIRAFILA *ctx)
{
    INSTALLACIO_TIRAFILA inst;
    if (int m = TriaInstallacioTiraFila(ctx, &inst)) return Falla(static_cast<uint16_t>(m));
    if (!inst.interpola) return 0;
    const DOC_RASTER *d = ctx->doc_raster;
    // Measured after the grid was prepared, so an added margin counts. The 4x4 kernel, for
    // example, refuses a raster with 2 columns.
    if (d->columns < inst.mida_minima_nucli || d->rows < inst.mida_minima_nucli)
        return Falla(msg_general::Raster_massa_petit_interpolacio);
    ctx->interpola = inst.interpola;
    return 0;
}

int ReservaDescripcioFinestraTiraFila(CONTEXT_TIRAFILA *ctx)
{
    if (!EsOperacioLecturaTiraFila(ctx->operacio)) return 0;
    // A copy made once the grid is final, so that the window can be described apart from the
    // raster being scanned.
    ctx->doc_finestra = DuplicaDocRaster(ctx->doc_raster);
    if (!ctx->doc_finestra) return Falla(msg_general::No_mem);
    if (ctx->operacio != TIRAFILA_MOSTRES_VERTEXS) return 0;
    // The first reservation is 500 slots per kept object, which is why the layer must have been
    // read already. The slot counters have 32 bits, so more than 8589934 objects are refused here.
    const uint64_t n = 500ull * ctx->n_objectes;
    if (n > UINT32_MAX) return SenseMemoria(n * 8);
    ctx->slots_vertexs = static_cast<double *>(calloc(n ? n : 1, sizeof(double)));
    if (!ctx->slots_vertexs) return SenseMemoria(n * 8);
    ctx->n_slots_reservats = static_cast<uint32_t>(n);
    ctx->n_slots_usats = 0;
    return 0;
}

const char *TriaTipusAutoTiraFila(const CONTEXT_TIRAFILA *ctx)
{
    if ((ctx->flags & TF_ALCADES) || ctx->operacio == TIRAFILA_TRIANGLES) return "real-RLE";
    // Starts inside out so that the first value sets both limits. With no objects the limits stay
    // so, and the tests below give the byte type.
    double lo = 5.3e37, hi = -5.3e37;
    bool enters = true;
    auto Afegeix = [&](double v)
    {
        if (!enters) return;
        if (!EsEnter32(v))
        {
            // One value that is not a 32-bit integer settles the type as real, and the remaining
            // values are then skipped.
            enters = false;
            return;
        }
        lo = std::fmin(lo, v);
        hi = std::fmax(hi, v);
    };
    if (ctx->flags & TF_VALOR_CONSTANT)
        Afegeix(ctx->valor_constant);
    else
        for (uint32_t i = 0; i < ctx->n_objectes; i++)
            Afegeix(ctx->objectes[i].valor);
    if (enters && ((ctx->flags & TF_VALOR2_CONSTANT) || TeSegonCamp(ctx)))
    {
        if (ctx->flags & TF_VALOR2_CONSTANT)
            Afegeix(ctx->valor2_constant);
        else
            for (uint32_t i = 0; i < ctx->n_objectes; i++)
                Afegeix(ctx->objectes[i].valor2);
    }
    if (!enters) return "real-RLE";
    // The limits leave out one extreme of each integer type: 0 to 254 gives byte, 0 to 255 gives
    // integer, and a minimum of -32768 moves on to long.
    if (lo >= 0 && hi < 255) return "byte-RLE";
    if (lo > -32768 && hi <= 32767) return "integer-RLE";
    if (lo > -2147483648.0 && hi <= 2147483647.0) return "long-RLE";
    return "real-RLE";
}

int ExecutaTiraFila(CONTEXT_TIRAFILA *ctx)
{
    if (!ctx->doc_raster || !ctx->nom_capa || !ctx->extensio_capa)
        return ErrorIntern(__LINE__, "row_scan_setup.cpp");
    INSTALLACIO_TIRAFILA inst;
    if (int m = TriaInstallacioTiraFila(ctx, &inst)) return Falla(static_cast<uint16_t>(m));
    if (!inst.operacio_fila) return Falla(msg_general::Encara_no_implementat);

    // Must come before the grid is prepared, because the window rows have the width of the raster
    // as given, without the margin.
    if (ReservaFinestraTiraFila(ctx)) return 1;
    ctx->ajusta_valor = inst.ajusta_valor;
    ctx->operacio_fila = inst.operacio_fila;
    PreparaMallaTiraFila(ctx);
    if (InstallaNucliTiraFila(ctx)) return 1;
    InstallaCollectorsTiraFila(ctx, &inst);
    ctx->n_sense_valor = ctx->n_sense_valor2 = ctx->n_fora = ctx->n_frontera = 0;
    ctx->n_amb_celles = ctx->n_anells_oberts = 0;
    ctx->n_objectes = 0;

    const std::string nom = std::string(ctx->nom_capa) + ctx->extensio_capa;
    ctx->f_capa = ObreBinari(nom);
    if (!ctx->f_capa) return 1;
    int r;
    FONT_VALORS_TIRAFILA font;
    // Object kinds up to the point layers have binary records, read in two steps of which the
    // second runs only if the first succeeds; later kinds are text and are read in one pass.
    if (ctx->tipus_objecte <= OBJ_TIRAFILA_PNT)
        r = LlegeixEstructuraCapa(ctx) || LlegeixObjectesCapa(ctx, &font);
    else
        r = LlegeixObjectesVec(ctx, &font);
    // The value source and the files are released before looking at the result, so that a failed
    // reading does not leave them open.
    AlliberaValorsTiraFila(&font);
    TancaFitxer(&ctx->f_arcs);
    TancaFitxer(&ctx->f_capa);
    if (r) return 1;

    if (!EsOperacioLecturaTiraFila(ctx->operacio) && AjustaTipusSortida(ctx)) return 1;
    if (ReservaDescripcioFinestraTiraFila(ctx)) return 1;
    // The crossing lists start out empty, with their reserved counts at zero to match the null
    // pointers.
    ctx->talls = ctx->talls_girats = nullptr;
    ctx->n_talls_reservats = ctx->n_talls_girats_reservats = 0;
    return 0;
}
