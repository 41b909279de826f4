// The stand-in's rasters: raster columns by id, the rasters of a column and their bands, with the
// band facts the raster records keep.
#include "standin/standin_state.h"

#include <algorithm>
#include <cstring>

using namespace sdestub;

const ColumnaRaster *sdestub::ColumnaDeTaula(const std::string &taula)
{
    for (const ColumnaRaster &c : E().columnes)
        if (c.taula == taula) return &c;
    return nullptr;
}

namespace
{
const ColumnaRaster *ColumnaDe(int32_t id)
{
    for (const ColumnaRaster &c : E().columnes)
        if (c.id == id) return &c;
    return nullptr;
}

template <typename T, typename F>
int32_t BandaGetter(const char *nom, SE_RASBANDINFO info, T *valor, F llegeix)
{
    if (int32_t f = Crida(nom)) return f;
    Handle *h = H(info, SDESTUB_RASBANDINFO);
    if (!h || !valor) return SE_FAILURE;
    llegeix(h->banda, valor);
    return SE_SUCCESS;
}
} // namespace

// ---- control ----

EXPORTA void sdestub_set_raster_column_srid(int32_t column_id, int32_t srid)
{
    for (ColumnaRaster &c : E().columnes)
        if (c.id == column_id) c.srid = srid;
}

EXPORTA void sdestub_add_raster(int32_t column_id, int32_t raster_id, const char *description)
{
    E().rasters.push_back({column_id, raster_id, Text(description)});
}

EXPORTA void sdestub_add_band(int32_t raster_id, int32_t band_id, int32_t number, const char *name,
                              int32_t pixel_type, int32_t width, int32_t height, int32_t tile_width,
                              int32_t tile_height, int32_t max_level, const SE_ENVELOPE *extent,
                              int32_t has_stats, double minimum, double maximum)
{
    E().bandes.push_back({raster_id, band_id, number, Text(name), pixel_type, width, height, tile_width,
                          tile_height, max_level, extent ? *extent : SE_ENVELOPE{}, has_stats, minimum,
                          maximum});
}

// ---- raster columns ----

EXPORTA int32_t SE_rastercolumn_get_info_by_id(SE_CONNECTION connection, int32_t id, SE_RASCOLINFO info)
{
    if (int32_t f = Crida("SE_rastercolumn_get_info_by_id", std::to_string(id))) return f;
    Handle *h = H(info, SDESTUB_RASCOLINFO);
    const ColumnaRaster *c = ColumnaDe(id);
    if (!H(connection, SDESTUB_CONNEXIO) || !h || !c) return SE_FAILURE;
    h->columna = *c;
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rascolinfo_get_coordref(SE_RASCOLINFO info, SE_COORDREF coordref)
{
    if (int32_t f = Crida("SE_rascolinfo_get_coordref")) return f;
    Handle *h = H(info, SDESTUB_RASCOLINFO), *c = H(coordref, SDESTUB_COORDREF);
    if (!h || !c) return SE_FAILURE;
    if (h->columna.srid <= 0) return SE_NO_COORDREF;
    c->srid = h->columna.srid;
    return SE_SUCCESS;
}

// ---- rasters ----

EXPORTA int32_t SE_raster_get_info_by_id(SE_CONNECTION connection, int32_t column_id, int32_t raster_id,
                                         SE_RASTERINFO info)
{
    if (int32_t f =
            Crida("SE_raster_get_info_by_id", std::to_string(column_id) + "," + std::to_string(raster_id)))
        return f;
    Handle *h = H(info, SDESTUB_RASTERINFO);
    if (!H(connection, SDESTUB_CONNEXIO) || !h) return SE_FAILURE;
    for (const Raster &r : E().rasters)
        if (r.columna == column_id && r.id == raster_id)
        {
            h->raster = r;
            return SE_SUCCESS;
        }
    return SE_FAILURE;
}

EXPORTA int32_t SE_rasterinfo_get_description(SE_RASTERINFO info, char *description)
{
    if (int32_t f = Crida("SE_rasterinfo_get_description")) return f;
    Handle *h = H(info, SDESTUB_RASTERINFO);
    if (!h || !description) return SE_FAILURE;
    Copia(description, h->raster.descripcio, SE_MAX_DESCRIPTION_LEN);
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rasterinfo_get_raster_id(SE_RASTERINFO info, int32_t *id)
{
    if (int32_t f = Crida("SE_rasterinfo_get_raster_id")) return f;
    Handle *h = H(info, SDESTUB_RASTERINFO);
    if (!h || !id) return SE_FAILURE;
    *id = h->raster.id;
    return SE_SUCCESS;
}

EXPORTA int32_t SE_raster_get_bands(SE_CONNECTION connection, SE_RASTERINFO info, SE_RASBANDINFO **list,
                                    int32_t *count)
{
    if (int32_t f = Crida("SE_raster_get_bands")) return f;
    Handle *h = H(info, SDESTUB_RASTERINFO);
    if (!H(connection, SDESTUB_CONNEXIO) || !h || !list || !count) return SE_FAILURE;
    std::vector<const Banda *> bandes;
    for (const Banda &b : E().bandes)
        if (b.raster == h->raster.id) bandes.push_back(&b);
    *count = static_cast<int32_t>(bandes.size());
    *list = bandes.empty() ? nullptr : new SE_RASBANDINFO[bandes.size()];
    for (size_t i = 0; i < bandes.size(); i++)
    {
        Handle *b = Nou(SDESTUB_RASBANDINFO);
        b->banda = *bandes[i];
        (*list)[i] = b;
    }
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rasterband_free_info_list(int32_t count, SE_RASBANDINFO *list)
{
    Crida("SE_rasterband_free_info_list");
    for (int32_t i = 0; list && i < count; i++)
        Allibera(list[i], SDESTUB_RASBANDINFO);
    delete[] list;
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rasbandinfo_duplicate(SE_RASBANDINFO source, SE_RASBANDINFO target)
{
    if (int32_t f = Crida("SE_rasbandinfo_duplicate")) return f;
    Handle *a = H(source, SDESTUB_RASBANDINFO), *b = H(target, SDESTUB_RASBANDINFO);
    if (!a || !b) return SE_FAILURE;
    b->banda = a->banda;
    return SE_SUCCESS;
}

// ---- band facts ----

EXPORTA int32_t SE_rasbandinfo_get_id(SE_RASBANDINFO info, int32_t *id)
{
    return BandaGetter("SE_rasbandinfo_get_id", info, id, [](const Banda &b, int32_t *o) { *o = b.id; });
}

EXPORTA int32_t SE_rasbandinfo_get_band_number(SE_RASBANDINFO info, int32_t *number)
{
    return BandaGetter("SE_rasbandinfo_get_band_number", info, number,
                       [](const Banda &b, int32_t *o) { *o = b.numero; });
}

EXPORTA int32_t SE_rasbandinfo_get_band_name(SE_RASBANDINFO info, char *name)
{
    return BandaGetter("SE_rasbandinfo_get_band_name", info, name,
                       [](const Banda &b, char *o) { Copia(o, b.nom, SE_MAX_DESCRIPTION_LEN); });
}

EXPORTA int32_t SE_rasbandinfo_get_pixel_type(SE_RASBANDINFO info, int32_t *type)
{
    return BandaGetter("SE_rasbandinfo_get_pixel_type", info, type,
                       [](const Banda &b, int32_t *o) { *o = b.tipus_pixel; });
}

EXPORTA int32_t SE_rasbandinfo_get_compression_type(SE_RASBANDINFO info, int32_t *type)
{
    return BandaGetter("SE_rasbandinfo_get_compression_type", info, type,
                       [](const Banda &, int32_t *o) { *o = 0; });
}

EXPORTA int32_t SE_rasbandinfo_get_band_size(SE_RASBANDINFO info, int32_t *width, int32_t *height)
{
    if (!height) return SE_FAILURE;
    return BandaGetter("SE_rasbandinfo_get_band_size", info, width,
                       [height](const Banda &b, int32_t *o)
                       {
                           *o = b.columnes;
                           *height = b.files;
                       });
}

EXPORTA int32_t SE_rasbandinfo_get_tile_size(SE_RASBANDINFO info, int32_t *width, int32_t *height)
{
    if (!height) return SE_FAILURE;
    return BandaGetter("SE_rasbandinfo_get_tile_size", info, width,
                       [height](const Banda &b, int32_t *o)
                       {
                           *o = b.columnes_tessela;
                           *height = b.files_tessela;
                       });
}

EXPORTA int32_t SE_rasbandinfo_get_tile_origin(SE_RASBANDINFO info, SE_POINT *origin)
{
    return BandaGetter("SE_rasbandinfo_get_tile_origin", info, origin,
                       [](const Banda &b, SE_POINT *o) {
                           *o = {b.ambit.minx, b.ambit.maxy};
                       });
}

EXPORTA int32_t SE_rasbandinfo_get_extent(SE_RASBANDINFO info, SE_ENVELOPE *extent)
{
    return BandaGetter("SE_rasbandinfo_get_extent", info, extent,
                       [](const Banda &b, SE_ENVELOPE *o) { *o = b.ambit; });
}

EXPORTA int32_t SE_rasbandinfo_get_max_level(SE_RASBANDINFO info, int32_t *level)
{
    return BandaGetter("SE_rasbandinfo_get_max_level", info, level,
                       [](const Banda &b, int32_t *o) { *o = b.nivell_maxim; });
}

EXPORTA int32_t SE_rasbandinfo_get_time(SE_RASBANDINFO info, int32_t, struct tm *time)
{
    return BandaGetter("SE_rasbandinfo_get_time", info, time, [](const Banda &, struct tm *o) { *o = tm{}; });
}

EXPORTA int32_t SE_rasbandinfo_get_stats_min(SE_RASBANDINFO info, double *minimum)
{
    Handle *h = H(info, SDESTUB_RASBANDINFO);
    if (h && !h->banda.te_estadistiques) return SE_FAILURE;
    return BandaGetter("SE_rasbandinfo_get_stats_min", info, minimum,
                       [](const Banda &b, double *o) { *o = b.minim; });
}

EXPORTA int32_t SE_rasbandinfo_get_stats_max(SE_RASBANDINFO info, double *maximum)
{
    Handle *h = H(info, SDESTUB_RASBANDINFO);
    if (h && !h->banda.te_estadistiques) return SE_FAILURE;
    return BandaGetter("SE_rasbandinfo_get_stats_max", info, maximum,
                       [](const Banda &b, double *o) { *o = b.maxim; });
}

EXPORTA int32_t SE_rasbandinfo_has_colormap(SE_RASBANDINFO info)
{
    Crida("SE_rasbandinfo_has_colormap");
    return H(info, SDESTUB_RASBANDINFO) ? 0 : SE_FAILURE;
}

EXPORTA int32_t SE_rasbandinfo_has_stats(SE_RASBANDINFO info)
{
    Crida("SE_rasbandinfo_has_stats");
    Handle *h = H(info, SDESTUB_RASBANDINFO);
    return h && h->banda.te_estadistiques ? 1 : 0;
}

EXPORTA int32_t SE_rasbandinfo_has_transform_list(SE_RASBANDINFO info)
{
    Crida("SE_rasbandinfo_has_transform_list");
    return H(info, SDESTUB_RASBANDINFO) ? 0 : SE_FAILURE;
}

// ---- tiles ----

namespace
{
// Band `numero` of the raster, as a constraint names it.
const Banda *BandaDeRaster(int32_t raster, int32_t numero)
{
    for (const Banda &b : E().bandes)
        if (b.raster == raster && b.numero == numero) return &b;
    return nullptr;
}

const Banda *PrimeraBanda(int32_t raster)
{
    for (const Banda &b : E().bandes)
        if (b.raster == raster) return &b;
    return nullptr;
}

int32_t BytesPixel(int32_t tipus_pixel)
{
    const int32_t bits = tipus_pixel / 8;
    return bits < 8 ? 1 : bits / 8;
}

int32_t Tesseles(int32_t mida, int32_t nivell, int32_t tessela)
{
    const int32_t m = std::max(1, mida >> nivell);
    return tessela > 0 ? (m + tessela - 1) / tessela : 0;
}
} // namespace

EXPORTA void sdestub_set_band_mask(int32_t band_id, int32_t masked)
{
    for (Banda &b : E().bandes)
        if (b.id == band_id) b.amb_mascara = masked;
}

EXPORTA void sdestub_set_tile(int32_t band_id, int32_t level, int32_t row, int32_t column,
                              const uint8_t *data, int32_t length, const uint8_t *mask, int32_t mask_length)
{
    Tessela t;
    t.banda = band_id;
    t.nivell = level;
    t.fila = row;
    t.columna = column;
    if (data && length > 0) t.dades.assign(data, data + length);
    if (mask && mask_length > 0) t.mascara.assign(mask, mask + mask_length);
    E().tesseles_donades[{band_id, level, row, column}] = std::move(t);
}

EXPORTA int32_t SE_rasconstraint_create(SE_RASCONSTRAINT *constraint)
{
    if (int32_t f = Crida("SE_rasconstraint_create")) return f;
    if (!constraint) return SE_FAILURE;
    *constraint = Nou(SDESTUB_RASCONSTRAINT);
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rasconstraint_free(SE_RASCONSTRAINT constraint)
{
    Crida("SE_rasconstraint_free");
    Allibera(constraint, SDESTUB_RASCONSTRAINT);
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rasconstraint_reset(SE_RASCONSTRAINT constraint)
{
    Crida("SE_rasconstraint_reset");
    Handle *h = H(constraint, SDESTUB_RASCONSTRAINT);
    if (!h) return SE_FAILURE;
    h->restriccio = Restriccio{};
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rasconstraint_set_bands(SE_RASCONSTRAINT constraint, int32_t count, const int32_t *bands)
{
    if (int32_t f = Crida("SE_rasconstraint_set_bands")) return f;
    Handle *h = H(constraint, SDESTUB_RASCONSTRAINT);
    if (!h || count < 1 || !bands) return SE_FAILURE;
    h->restriccio.bandes.assign(bands, bands + count);
    return SE_SUCCESS;
}

// Tile rows and columns, both ends included.
EXPORTA int32_t SE_rasconstraint_set_envelope(SE_RASCONSTRAINT constraint, int32_t minx, int32_t miny,
                                              int32_t maxx, int32_t maxy)
{
    if (int32_t f = Crida("SE_rasconstraint_set_envelope")) return f;
    Handle *h = H(constraint, SDESTUB_RASCONSTRAINT);
    if (!h || minx > maxx || miny > maxy || minx < 0 || miny < 0) return SE_FAILURE;
    h->restriccio.columna0 = minx;
    h->restriccio.fila0 = miny;
    h->restriccio.columna1 = maxx;
    h->restriccio.fila1 = maxy;
    h->restriccio.amb_ambit = true;
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rasconstraint_set_level(SE_RASCONSTRAINT constraint, int32_t level)
{
    if (int32_t f = Crida("SE_rasconstraint_set_level")) return f;
    Handle *h = H(constraint, SDESTUB_RASCONSTRAINT);
    if (!h || level < 0) return SE_FAILURE;
    h->restriccio.nivell = level;
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rasconstraint_set_interleave(SE_RASCONSTRAINT constraint, int32_t)
{
    if (int32_t f = Crida("SE_rasconstraint_set_interleave")) return f;
    return H(constraint, SDESTUB_RASCONSTRAINT) ? SE_SUCCESS : SE_FAILURE;
}

EXPORTA int32_t SE_stream_query_raster_tile(SE_STREAM stream, SE_RASCONSTRAINT constraint)
{
    if (int32_t f = Crida("SE_stream_query_raster_tile")) return f;
    Handle *s = H(stream, SDESTUB_STREAM), *c = H(constraint, SDESTUB_RASCONSTRAINT);
    // The raster is the one of the stream's current row.
    if (!s || !c || c->restriccio.bandes.empty() || s->raster_actual < 0) return SE_FAILURE;
    const Restriccio &r = c->restriccio;
    s->tesseles.clear();
    s->tessela = 0;
    for (int32_t numero : r.bandes)
    {
        const Banda *b = BandaDeRaster(s->raster_actual, numero);
        if (!b || r.nivell > b->nivell_maxim) return SE_FAILURE;
        const int32_t id = b->id;
        const int32_t nf = Tesseles(b->files, r.nivell, b->files_tessela);
        const int32_t nc = Tesseles(b->columnes, r.nivell, b->columnes_tessela);
        const int32_t f1 = r.amb_ambit ? std::min(r.fila1, nf - 1) : nf - 1;
        const int32_t c1 = r.amb_ambit ? std::min(r.columna1, nc - 1) : nc - 1;
        const size_t n = static_cast<size_t>(b->columnes_tessela) * static_cast<size_t>(b->files_tessela);
        for (int32_t fila = r.amb_ambit ? r.fila0 : 0; fila <= f1; fila++)
            for (int32_t col = r.amb_ambit ? r.columna0 : 0; col <= c1; col++)
            {
                Tessela t;
                t.banda = id;
                t.nivell = r.nivell;
                t.fila = fila;
                t.columna = col;
                const auto donada = E().tesseles_donades.find({id, r.nivell, fila, col});
                if (donada != E().tesseles_donades.end())
                {
                    t.dades = donada->second.dades;
                    t.mascara = donada->second.mascara;
                    s->tesseles.push_back(std::move(t));
                    continue;
                }
                t.dades.resize(n * static_cast<size_t>(BytesPixel(b->tipus_pixel)));
                for (size_t i = 0; i < t.dades.size(); i++)
                    t.dades[i] = static_cast<uint8_t>(id + 3 * r.nivell + 5 * fila + 7 * col +
                                                      static_cast<int32_t>(i));
                if (b->amb_mascara)
                {
                    t.mascara.assign(static_cast<size_t>((b->columnes_tessela + 7) / 8) *
                                         static_cast<size_t>(b->files_tessela),
                                     0xFF);
                    t.mascara[0] &= 0x7F;
                }
                s->tesseles.push_back(std::move(t));
            }
    }
    return SE_SUCCESS;
}

EXPORTA int32_t SE_stream_get_raster_tile(SE_STREAM stream, SE_RASTILEINFO tile)
{
    if (int32_t f = Crida("SE_stream_get_raster_tile")) return f;
    Handle *s = H(stream, SDESTUB_STREAM), *t = H(tile, SDESTUB_RASTILEINFO);
    if (!s || !t) return SE_FAILURE;
    if (s->tessela >= s->tesseles.size()) return SE_FINISHED;
    t->tesseles = {s->tesseles[s->tessela++]};
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rastileinfo_create(SE_RASTILEINFO *tile)
{
    if (int32_t f = Crida("SE_rastileinfo_create")) return f;
    if (!tile) return SE_FAILURE;
    *tile = Nou(SDESTUB_RASTILEINFO);
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rastileinfo_free(SE_RASTILEINFO tile)
{
    Crida("SE_rastileinfo_free");
    Allibera(tile, SDESTUB_RASTILEINFO);
    return SE_SUCCESS;
}

namespace
{
const Tessela *TesselaDe(SE_RASTILEINFO tile)
{
    Handle *t = H(tile, SDESTUB_RASTILEINFO);
    return t && !t->tesseles.empty() ? &t->tesseles[0] : nullptr;
}
} // namespace

EXPORTA int32_t SE_rastileinfo_get_band_id(SE_RASTILEINFO tile, int32_t *id)
{
    if (int32_t f = Crida("SE_rastileinfo_get_band_id")) return f;
    const Tessela *t = TesselaDe(tile);
    if (!t || !id) return SE_FAILURE;
    *id = t->banda;
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rastileinfo_get_rowcol(SE_RASTILEINFO tile, int32_t *row, int32_t *column)
{
    if (int32_t f = Crida("SE_rastileinfo_get_rowcol")) return f;
    const Tessela *t = TesselaDe(tile);
    if (!t || !row || !column) return SE_FAILURE;
    *row = t->fila;
    *column = t->columna;
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rastileinfo_get_level(SE_RASTILEINFO tile, int32_t *level)
{
    if (int32_t f = Crida("SE_rastileinfo_get_level")) return f;
    const Tessela *t = TesselaDe(tile);
    if (!t || !level) return SE_FAILURE;
    *level = t->nivell;
    return SE_SUCCESS;
}

// The data stay the tile's: valid until the tile handle is freed or filled again.
EXPORTA int32_t SE_rastileinfo_get_pixel_data(SE_RASTILEINFO tile, void **data, int32_t *length,
                                              const uint8_t **mask)
{
    if (int32_t f = Crida("SE_rastileinfo_get_pixel_data")) return f;
    Handle *h = H(tile, SDESTUB_RASTILEINFO);
    if (!h || h->tesseles.empty() || !data || !length) return SE_FAILURE;
    Tessela &t = h->tesseles[0];
    *data = t.dades.data();
    *length = static_cast<int32_t>(t.dades.size());
    if (mask) *mask = t.mascara.empty() ? nullptr : t.mascara.data();
    return SE_SUCCESS;
}

// ---- raster attributes: the raster of a row, filled through a bound output column ----

EXPORTA int32_t SE_rasterattr_create(SE_RASTERATTR *attr, int32_t)
{
    if (int32_t f = Crida("SE_rasterattr_create")) return f;
    if (!attr) return SE_FAILURE;
    Handle *h = Nou(SDESTUB_RASTERATTR);
    h->raster.id = -1;
    *attr = h;
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rasterattr_free(SE_RASTERATTR attr)
{
    Crida("SE_rasterattr_free");
    Allibera(attr, SDESTUB_RASTERATTR);
    return SE_SUCCESS;
}

namespace
{
// The attribute's raster and its first band: null when the attribute holds no raster.
const Banda *BandaAtribut(SE_RASTERATTR attr, Handle **h)
{
    *h = H(attr, SDESTUB_RASTERATTR);
    return *h ? PrimeraBanda((*h)->raster.id) : nullptr;
}
} // namespace

EXPORTA int32_t SE_rasterattr_get_raster_id(SE_RASTERATTR attr, int32_t *id)
{
    if (int32_t f = Crida("SE_rasterattr_get_raster_id")) return f;
    Handle *h = H(attr, SDESTUB_RASTERATTR);
    if (!h || !id) return SE_FAILURE;
    *id = h->raster.id;
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rasterattr_get_max_level(SE_RASTERATTR attr, int32_t *level, int32_t *skip_level1)
{
    if (int32_t f = Crida("SE_rasterattr_get_max_level")) return f;
    Handle *h = nullptr;
    const Banda *b = BandaAtribut(attr, &h);
    if (!b || !level) return SE_FAILURE;
    *level = b->nivell_maxim;
    if (skip_level1) *skip_level1 = 0;
    return SE_SUCCESS;
}

// The extent of the cells of a level; the offsets of its first cell from the tile origin are 0.
EXPORTA int32_t SE_rasterattr_get_extent_by_level(SE_RASTERATTR attr, SE_ENVELOPE *extent, double *offset_x,
                                                  double *offset_y, int32_t level)
{
    if (int32_t f = Crida("SE_rasterattr_get_extent_by_level", std::to_string(level))) return f;
    Handle *h = nullptr;
    const Banda *b = BandaAtribut(attr, &h);
    if (!b || !extent || level < 0 || level > b->nivell_maxim) return SE_FAILURE;
    *extent = b->ambit;
    if (offset_x) *offset_x = 0;
    if (offset_y) *offset_y = 0;
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rasterattr_get_image_size_by_level(SE_RASTERATTR attr, int32_t *width, int32_t *height,
                                                      int32_t *offset_x, int32_t *offset_y,
                                                      int32_t *num_bands, int32_t level)
{
    if (int32_t f = Crida("SE_rasterattr_get_image_size_by_level", std::to_string(level))) return f;
    Handle *h = nullptr;
    const Banda *b = BandaAtribut(attr, &h);
    if (!b || !width || !height || level < 0 || level > b->nivell_maxim) return SE_FAILURE;
    *width = std::max(1, b->columnes >> level);
    *height = std::max(1, b->files >> level);
    if (offset_x) *offset_x = 0;
    if (offset_y) *offset_y = 0;
    if (num_bands)
    {
        *num_bands = 0;
        for (const Banda &x : E().bandes)
            *num_bands += x.raster == h->raster.id;
    }
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rasterattr_get_tile_size(SE_RASTERATTR attr, int32_t *width, int32_t *height)
{
    if (int32_t f = Crida("SE_rasterattr_get_tile_size")) return f;
    Handle *h = nullptr;
    const Banda *b = BandaAtribut(attr, &h);
    if (!b || !width || !height) return SE_FAILURE;
    *width = b->columnes_tessela;
    *height = b->files_tessela;
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rasterattr_get_pixel_type(SE_RASTERATTR attr, int32_t *type)
{
    if (int32_t f = Crida("SE_rasterattr_get_pixel_type")) return f;
    Handle *h = nullptr;
    const Banda *b = BandaAtribut(attr, &h);
    if (!b || !type) return SE_FAILURE;
    *type = b->tipus_pixel;
    return SE_SUCCESS;
}

EXPORTA int32_t SE_rasterattr_get_num_bands(SE_RASTERATTR attr, int32_t *count)
{
    int32_t w = 0, h = 0;
    if (!count) return SE_FAILURE;
    return SE_rasterattr_get_image_size_by_level(attr, &w, &h, nullptr, nullptr, count, 0);
}
