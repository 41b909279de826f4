// The stand-in's tables, queries, streams, shapes and coordinate references: rows selected by
// registered WHERE texts and by spatial filters (envelope overlap, method 0; exact intersection
// of simple shapes, method 6), read column by column.
#include "standin/standin_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace sdestub;

namespace
{
// Looks up without inserting, unlike the operator[] of the control functions, so asking for a
// table that was never set up gives null and leaves it missing. SE_table_describe and
// SE_stream_execute rely on that null to report an unknown table.
Taula *TaulaDe(const std::string &nom)
{
    auto it = E().taules.find(nom);
    return it == E().taules.end() ? nullptr : &it->second;
}

// Linear scan that stops at the first row with the id, so with repeated ids the later rows can't
// be reached this way. The pointer goes into t.files and must not be kept while rows are being
// added.
Fila *FilaDe(Taula &t, int32_t id)
{
    for (Fila &f : t.files)
        if (f.id == id) return &f;
    return nullptr;
}

// Names are compared exactly, case included, and the first matching definition wins. The result
// points into the table's column list; null means the table has no such column.
const SE_COLUMN_DEF *DefinicioDe(const Taula &t, const std::string &nom)
{
    for (const SE_COLUMN_DEF &c : t.columnes)
        if (nom == c.column_name) return &c;
    return nullptr;
}

SE_ENVELOPE AmbitDe(const Forma &f)
{
    // The box starts inside out so that the first point replaces all four limits: points (1,5) and
    // (3,2) give x 1 to 3 and y 2 to 5. A shape with no points keeps the infinite values, and
    // Solapen then finds no overlap between it and a real box.
    SE_ENVELOPE e{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const SE_POINT &p : f.punts)
    {
        e.minx = std::min(e.minx, p.x);
        e.miny = std::min(e.miny, p.y);
        e.maxx = std::max(e.maxx, p.x);
        e.maxy = std::max(e.maxy, p.y);
    }
    return e;
}

// The comparisons include equality, so boxes that merely touch count as overlapping: x 0 to 1
// against x 1 to 2 passes because 1 <= 1.
bool Solapen(const SE_ENVELOPE &a, const SE_ENVELOPE &b)
{
    return a.minx <= b.maxx && b.minx <= a.maxx && a.miny <= b.maxy && b.miny <= a.maxy;
}

bool EsArea(const Forma &f)
{
    return f.tipus == SG_AREA_SHAPE || f.tipus == SG_MULTI_AREA_SHAPE;
}

// Rings or lines of a shape: the points of each subpart.
std::vector<std::vector<SE_POINT>> Trams(const Forma &f)
{
    std::vector<std::vector<SE_POINT>> v;
    // The subparts hold indexes into the points where each run begins; a shape without them is
    // taken as a single run from point 0.
    std::vector<int32_t> inicis = f.subparts.empty() ? std::vector<int32_t>{0} : f.subparts;
    for (size_t i = 0; i < inicis.size(); i++)
    {
        const size_t a = static_cast<size_t>(inicis[i]);
        // A run ends where the next one begins, and the last ends with the points. A generated
        // polygon with a hole has subparts {0, 33} and 38 points, which gives runs of 33 and 5
        // points.
        const size_t b = i + 1 < inicis.size() ? static_cast<size_t>(inicis[i + 1]) : f.punts.size();
        // Empty or out-of-range runs are dropped, a negative start included, since it becomes a
        // huge unsigned number. Callers therefore get runs of at least one point, which DinsArea
        // needs for its r.size() - 1.
        if (a < b && b <= f.punts.size())
            v.emplace_back(f.punts.begin() + static_cast<long>(a), f.punts.begin() + static_cast<long>(b));
    }
    return v;
}

// Even-odd test: a ray runs from the point towards larger x, and each ring edge it crosses flips
// the answer. The rings of one shape share the flag, so a hole cancels its outer ring. In
// generated polygon 10, centred at (100,0), the ray from the centre crosses the hole at x = 101
// and the outer ring at x = 104: two flips, so outside. The strict comparison on both ends counts
// a shared vertex once and skips horizontal edges, so the division never has a zero divisor.
bool DinsArea(const Forma &f, const SE_POINT &p)
{
    bool dins = false;
    for (const std::vector<SE_POINT> &r : Trams(f))
        for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++)
            if ((r[i].y > p.y) != (r[j].y > p.y) &&
                p.x < (r[j].x - r[i].x) * (p.y - r[i].y) / (r[j].y - r[i].y) + r[i].x)
                dins = !dins;
    return dins;
}

// Cross product of ab and ac: positive when c lies to the left of the direction a to b, negative
// to the right, zero when the three are in line. For a (0,0), b (2,0) and c (1,3) it is 2 * 3 - 0
// * 1 = 6, so left.
double Costat(const SE_POINT &a, const SE_POINT &b, const SE_POINT &c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool Tallen(const SE_POINT &a, const SE_POINT &b, const SE_POINT &c, const SE_POINT &d)
{
    // d1 and d2 place a and b against the line through c and d; d3 and d4 place c and d against
    // the line through a and b. The segments cross properly when both pairs have strictly opposite
    // signs.
    const double d1 = Costat(c, d, a), d2 = Costat(c, d, b), d3 = Costat(a, b, c), d4 = Costat(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    // Covers the contacts the strict test leaves out: shared ends, an end resting on the other
    // segment, and overlap along one line. A zero product only says the point is on the infinite
    // line; this box check confirms that it lies between the two ends.
    auto sobre = [](const SE_POINT &p, const SE_POINT &q, const SE_POINT &r)
    {
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
               r.y <= std::max(p.y, q.y);
    };
    return (d1 == 0 && sobre(c, d, a)) || (d2 == 0 && sobre(c, d, b)) || (d3 == 0 && sobre(a, b, c)) ||
           (d4 == 0 && sobre(a, b, d));
}

// Exact intersection of the simple shapes of the fixtures: points, lines and areas.
bool Intersequen(const Forma &a, const Forma &b)
{
    // Cheap way out before the pairwise work below, and also the answer for a shape without
    // points, whose inverted box overlaps nothing.
    if (!Solapen(AmbitDe(a), AmbitDe(b))) return false;
    // A shape lying wholly inside an area crosses none of its edges, so the segment tests further
    // down would miss it. Vertices are therefore tried against the area first, in both directions.
    // All of them are tried, as one piece of a shape with several parts may be inside while the
    // others are not.
    for (const SE_POINT &p : a.punts)
        if (EsArea(b) && DinsArea(b, p)) return true;
    for (const SE_POINT &p : b.punts)
        if (EsArea(a) && DinsArea(a, p)) return true;
    for (const std::vector<SE_POINT> &ta : Trams(a))
        for (const std::vector<SE_POINT> &tb : Trams(b))
        {
            // A run of one point has no segment for the general loop to walk, so it is compared by
            // coordinates and then against the segments of the other run.
            if (ta.size() == 1 || tb.size() == 1)
            {
                for (const SE_POINT &p : ta)
                    for (const SE_POINT &q : tb)
                        if (p.x == q.x && p.y == q.y) return true;
                // The point is passed twice, as a segment of zero length. Its products against the
                // other segment are then equal, so the proper crossing cannot occur and Tallen
                // answers through its zero-product branch: true just when the point lies on the
                // segment.
                if (ta.size() == 1)
                    for (size_t j = 1; j < tb.size(); j++)
                        if (Tallen(tb[j - 1], tb[j], ta[0], ta[0])) return true;
                if (tb.size() == 1)
                    for (size_t i = 1; i < ta.size(); i++)
                        if (Tallen(ta[i - 1], ta[i], tb[0], tb[0])) return true;
                continue;
            }
            for (size_t i = 1; i < ta.size(); i++)
                for (size_t j = 1; j < tb.size(); j++)
                    if (Tallen(ta[i - 1], ta[i], tb[j - 1], tb[j])) return true;
        }
    return false;
}

// The filters are joined by AND, and a stream without filters lets the row through. formes_filtres
// runs parallel to filtres: SE_stream_set_spatial_constraints stores the shape of filter i at
// index i, and both lists have to keep that order.
bool PassaFiltres(const Handle &s, const Taula &t, const Fila &f)
{
    for (size_t i = 0; i < s.filtres.size(); i++)
    {
        const SE_FILTER &filtre = s.filtres[i];
        if (!DefinicioDe(t, filtre.column)) return false;
        auto it = f.valors.find(filtre.column);
        // A row without a shape is rejected before truth is looked at, so it is not selected by a
        // negated filter either.
        if (it == f.valors.end() || it->second.nul) return false;
        const Forma &forma = it->second.forma;
        const Forma &ff = s.formes_filtres[i];
        bool toca = filtre.method == SM_ENVP ? Solapen(AmbitDe(forma), AmbitDe(ff)) : Intersequen(forma, ff);
        // truth states which answer the filter wants: nonzero keeps the rows that meet the filter
        // shape, 0 keeps those that don't.
        if (toca != (filtre.truth != 0)) return false;
    }
    return true;
}

void Falla(Handle &s, int32_t codi, const char *text)
{
    // Starts from an empty error so that no detail of an earlier failure remains. The result stays
    // on the stream until the next failure replaces it, and SE_stream_get_ext_error reads it from
    // there.
    s.error = SE_ERROR{};
    s.error.sde_error = codi;
    s.error.ext_error = codi;
    Copia(s.error.err_msg1, text, sizeof s.error.err_msg1);
}

// The value of the stream's current row in its column `columna` (from 1), or null.
const Valor *ValorActual(Handle *s, int16_t columna)
{
    // posicio counts the rows fetched so far: 0 before the first fetch, then the current row is at
    // posicio - 1. The bound on seleccio also stops a count query that selected no rows, whose
    // single fetch still moves posicio to 1.
    if (!s || !s->executat || s->posicio == 0 || s->posicio > s->seleccio.size()) return nullptr;
    if (columna < 1 || static_cast<size_t>(columna) > s->consulta.columnes.size()) return nullptr;
    const Fila *f = s->seleccio[s->posicio - 1];
    const std::string &nom = s->consulta.columnes[static_cast<size_t>(columna - 1)];
    auto it = f->valors.find(nom);
    // A value stored on the row comes before a generated one, even if it is stored as null, so a
    // test can override single cells of a generated table.
    if (it != f->valors.end()) return &it->second;
    const Taula *t = TaulaDe(s->consulta.taules[0]);
    if (!t || !t->atributs_generats) return nullptr;
    // One object is reused for the generated values: the next call that generates one overwrites
    // it, so the returned pointer must be used before ValorActual is called again.
    static Valor generat;
    generat.nul = false;
    // Everything follows from the row id, so a value can be predicted without storing it. Row 1234
    // gives ID "1234", NAME "P234", VAL "617.000000" and CLS "2". They are kept as text because
    // the getters convert from text.
    if (nom == "ID")
        generat.text = std::to_string(f->id);
    else if (nom == "NAME")
        generat.text = "P" + std::to_string(f->id % 1000);
    else if (nom == "VAL")
        generat.text = std::to_string(f->id * 0.5);
    else if (nom == "CLS")
        generat.text = std::to_string(f->id % 7);
    else if (nom == "BUILT")
        generat.text = "2020-01-01 00:00:00";
    else
        return nullptr;
    return &generat;
}

template <typename T, typename F>
int32_t Getter(const char *nom, SE_STREAM stream, int16_t columna, T *valor, F conv)
{
    // A nonzero code from Crida ends the call before the handle or the arguments are looked at,
    // and it is what the caller receives.
    if (int32_t f = Crida(nom, std::to_string(columna))) return f;
    Handle *s = H(stream, SDESTUB_STREAM);
    // Position and column are checked here although ValorActual checks them too, because it
    // answers null in both cases. With these ruled out, a null from it means that the row has no
    // value, and the result is SE_NULL_VALUE instead of SE_FAILURE.
    if (!s || !valor || !s->executat || s->posicio == 0 || s->posicio > s->seleccio.size()) return SE_FAILURE;
    if (columna < 1 || static_cast<size_t>(columna) > s->consulta.columnes.size()) return SE_FAILURE;
    const Valor *v = ValorActual(s, columna);
    // For a null the caller's variable is left untouched; the return code is the sole sign of it.
    if (!v || v->nul) return SE_NULL_VALUE;
    conv(*v, valor);
    return SE_SUCCESS;
}

// Each part gets exactly one subpart, so parts are numbered in step with the offsets: two parts at
// offsets {0, 5} give parts {0, 1} and subparts {0, 5}. Holes therefore can't be expressed through
// this route. A null offsets starts at point 0, and a null z leaves the list empty, meaning no z
// values. n_punts must match the arrays, as that many elements are copied.
Forma FormaGenerada(int32_t tipus, int32_t n_punts, int32_t n_parts, const int32_t *offsets,
                    const SE_POINT *punts, const double *z)
{
    Forma f;
    f.tipus = tipus;
    f.punts.assign(punts, punts + n_punts);
    if (z) f.z.assign(z, z + n_punts);
    for (int32_t i = 0; i < n_parts; i++)
    {
        f.parts.push_back(i);
        f.subparts.push_back(offsets ? offsets[i] : 0);
    }
    return f;
}
// A bound column at the current row: an integer column as a 32-bit integer, the raster column
// of a raster query into the bound raster attribute.
void OmpleLligam(Handle *s, const Handle::Lligam &l)
{
    bool nul = true;
    if (s->mode_raster)
    {
        // The same binding serves two kinds of target: if H accepts the bound pointer as a raster
        // attribute handle, the whole raster is copied into it; otherwise the pointer is taken as
        // a 32-bit integer and gets the raster's id.
        if (Handle *a = H(l.valor, SDESTUB_RASTERATTR))
        {
            // Cleared first so that nothing of the previous row's raster remains if no raster has
            // the current id.
            a->raster = Raster{};
            for (const Raster &r : E().rasters)
                if (r.id == s->raster_actual) a->raster = r;
            nul = false;
        }
        else
        {
            *static_cast<int32_t *>(l.valor) = s->raster_actual;
            nul = false;
        }
    }
    else if (const Valor *v = ValorActual(s, l.columna); v && !v->nul)
    {
        *static_cast<int32_t *>(l.valor) = static_cast<int32_t>(strtol(v->text.c_str(), nullptr, 10));
        nul = false;
    }
    // The indicator is optional. For a null value the bound variable keeps what it held from the
    // previous row, so a caller that passes no indicator can't tell the two apart.
    if (l.indicador) *l.indicador = nul ? SE_IS_NULL_VALUE : SE_IS_NOT_NULL_VALUE;
}
} // namespace

// ---- control ----

EXPORTA void sdestub_add_column(const char *table, const char *name, int32_t type, int32_t size,
                                int32_t digits, int32_t row_id_type)
{
    SE_COLUMN_DEF c{};
    Copia(c.column_name, Text(name), sizeof c.column_name);
    c.sde_type = type;
    c.size = size;
    c.decimal_digits = static_cast<int16_t>(digits);
    c.nulls_allowed = 1;
    c.row_id_type = static_cast<int16_t>(row_id_type);
    // operator[] creates the table on first mention, so no separate creation step exists. The
    // order of these calls is the column order that SE_table_describe reports and that "*" expands
    // to.
    E().taules[Text(table)].columnes.push_back(c);
}

// A row starts with no values. It has to exist before sdestub_set_value or sdestub_set_shape name
// it, since both return silently when they find no such row.
EXPORTA void sdestub_add_row(const char *table, int32_t row_id)
{
    E().taules[Text(table)].files.push_back({row_id, {}});
}

EXPORTA void sdestub_set_value(const char *table, int32_t row_id, const char *column, const char *value)
{
    Taula *t = TaulaDe(Text(table));
    Fila *f = t ? FilaDe(*t, row_id) : nullptr;
    if (!f) return;
    // Creates the cell or rewrites its text in place; a shape already stored in the same cell is
    // left as it was. A null value pointer marks the cell as null, which differs from an empty
    // text.
    Valor &v = f->valors[Text(column)];
    v.nul = value == nullptr;
    v.text = Text(value);
}

EXPORTA void sdestub_set_shape(const char *table, int32_t row_id, const char *column, int32_t type,
                               int32_t num_parts, const int32_t *parts, int32_t num_subparts,
                               const int32_t *subparts, int32_t num_points, const SE_POINT *points,
                               const double *z)
{
    Taula *t = TaulaDe(Text(table));
    Fila *f = t ? FilaDe(*t, row_id) : nullptr;
    if (!f) return;
    Valor &v = f->valors[Text(column)];
    v.nul = false;
    // The old shape is dropped whole, otherwise z values from an earlier shape would remain when
    // this one comes without them.
    v.forma = Forma{};
    v.forma.tipus = type;
    v.forma.parts.assign(parts, parts + num_parts);
    // These are start indexes into the points, as Trams reads them; the arrays are copied, so the
    // caller keeps its own.
    v.forma.subparts.assign(subparts, subparts + num_subparts);
    v.forma.punts.assign(points, points + num_points);
    if (z) v.forma.z.assign(z, z + num_points);
}

// SE_stream_execute looks the text up character by character and does not parse it. A second
// registration of the same text replaces the list, and a count of 0 registers a condition that
// selects no rows. The order of the ids has no effect, since rows come out in table order.
EXPORTA void sdestub_register_where(const char *table, const char *where, int32_t count,
                                    const int32_t *row_ids)
{
    E().taules[Text(table)].wheres[Text(where)].assign(row_ids, row_ids + count);
}

// Adds the definitions and sets a flag; no cell is stored. ValorActual works out the values on
// reading, matching these same names, so a column added here needs a branch there or it reads as
// null.
EXPORTA void sdestub_generate_attributes(const char *table)
{
    Taula &t = E().taules[Text(table)];
    const struct
    {
        const char *nom;
        int32_t tipus, mida, digits, row_id;
    } columnes[] = {{"ID", SE_INTEGER_TYPE, 10, 0, SE_REGISTRATION_ROW_ID_COLUMN_TYPE_SDE},
                    {"NAME", SE_STRING_TYPE, 12, 0, 0},
                    {"VAL", SE_DOUBLE_TYPE, 15, 3, 0},
                    {"CLS", SE_SMALLINT_TYPE, 4, 0, 0},
                    {"BUILT", SE_DATE_TYPE, 0, 0, 0}};
    for (const auto &c : columnes)
        sdestub_add_column(table, c.nom, c.tipus, c.mida, c.digits, c.row_id);
    t.atributs_generats = true;
}

// Makes a count query answer SE_NULL_VALUE in SE_stream_get_integer in place of its number; other
// reads are unaffected.
EXPORTA void sdestub_set_null_count(int32_t null_count)
{
    E().recompte_nul = null_count != 0;
}

EXPORTA void sdestub_generate_layer(const char *table, const char *column, int32_t n)
{
    Taula &t = E().taules[Text(table)];
    // The shape column is defined just if the table lacks it, so a test may declare it beforehand
    // with sdestub_add_column.
    if (!DefinicioDe(t, Text(column)))
    {
        SE_COLUMN_DEF c{};
        Copia(c.column_name, Text(column), sizeof c.column_name);
        c.sde_type = SE_SHAPE_TYPE;
        t.columnes.push_back(c);
    }
    t.files.reserve(t.files.size() + static_cast<size_t>(n));
    // Ids run from 1 to n, whatever rows the table already holds.
    for (int32_t i = 1; i <= n; i++)
    {
        Fila f{i, {}};
        Valor &v = f.valors[Text(column)];
        v.nul = false;
        v.forma.tipus = SG_POINT_SHAPE;
        v.forma.parts = {0};
        v.forma.subparts = {0};
        // Points fill a grid 1000 wide, the second division being an integer one: row 2345 lies at
        // (345, 2). A test can thus work out which rows an envelope should select.
        v.forma.punts = {{static_cast<double>(i % 1000), static_cast<double>(i / 1000)}};
        t.files.push_back(std::move(f));
    }
}

EXPORTA void sdestub_generate_polygons(const char *table, const char *column, int32_t n)
{
    Taula &t = E().taules[Text(table)];
    if (!DefinicioDe(t, Text(column)))
    {
        SE_COLUMN_DEF c{};
        Copia(c.column_name, Text(column), sizeof c.column_name);
        c.sde_type = SE_SHAPE_TYPE;
        t.columnes.push_back(c);
    }
    t.files.reserve(t.files.size() + static_cast<size_t>(n));
    const double pi = 3.14159265358979323846;
    for (int32_t i = 1; i <= n; i++)
    {
        Fila f{i, {}};
        Valor &v = f.valors[Text(column)];
        v.nul = false;
        v.forma.tipus = SG_AREA_SHAPE;
        v.forma.parts = {0};
        v.forma.subparts = {0};
        // Centres are 10 apart and the radius is 4, so neighbouring polygons keep a gap of 2 and
        // never touch. Row 2345 is centred at (3450, 20).
        const double cx = 10.0 * (i % 1000), cy = 10.0 * (i / 1000);
        // A ring of 32 vertices (closed by a 33rd), clockwise; every tenth with a hole.
        for (int k = 0; k <= 32; k++)
        {
            // The modulo gives the 33rd vertex the same angle as the first, so both are equal to
            // the last bit. With the angle of a full turn, rounding could leave the ring open
            // under an exact comparison. The minus sign makes the ring clockwise.
            const double a = -2 * pi * (k % 32) / 32;
            v.forma.punts.push_back({cx + 4 * cos(a), cy + 4 * sin(a)});
        }
        if (i % 10 == 0)
        {
            // The start of the hole is the number of points so far, 33, so it must be recorded
            // before the points are appended. The shape keeps one part and now has two subparts;
            // the hole is a square of side 2 running counterclockwise, opposite to the outer ring.
            v.forma.subparts.push_back(static_cast<int32_t>(v.forma.punts.size()));
            v.forma.punts.insert(
                v.forma.punts.end(),
                {{cx - 1, cy - 1}, {cx + 1, cy - 1}, {cx + 1, cy + 1}, {cx - 1, cy + 1}, {cx - 1, cy - 1}});
        }
        t.files.push_back(std::move(f));
    }
}

// ---- coordinate references and layers ----

EXPORTA int32_t SE_coordref_create(SE_COORDREF *coordref)
{
    if (int32_t f = Crida("SE_coordref_create")) return f;
    if (!coordref) return SE_FAILURE;
    *coordref = Nou(SDESTUB_COORDREF);
    return SE_SUCCESS;
}

EXPORTA int32_t SE_coordref_free(SE_COORDREF coordref)
{
    // The result of Crida is dropped here, as in the other free functions, so a nonzero code does
    // not keep the handle from being released.
    Crida("SE_coordref_free");
    Allibera(coordref, SDESTUB_COORDREF);
    return SE_SUCCESS;
}

EXPORTA int32_t SE_coordref_get_id(SE_COORDREF coordref, int32_t *srid)
{
    if (int32_t f = Crida("SE_coordref_get_id")) return f;
    Handle *h = H(coordref, SDESTUB_COORDREF);
    if (!h || !srid) return SE_FAILURE;
    *srid = h->srid;
    return SE_SUCCESS;
}

// Fills a coordinate reference the caller has already created: the layer's srid is copied into it,
// and later changes to the layer information don't reach it.
EXPORTA int32_t SE_layerinfo_get_coordref(SE_LAYERINFO layer, SE_COORDREF coordref)
{
    if (int32_t f = Crida("SE_layerinfo_get_coordref")) return f;
    Handle *l = H(layer, SDESTUB_LAYERINFO), *c = H(coordref, SDESTUB_COORDREF);
    if (!l || !c) return SE_FAILURE;
    c->srid = l->capa.srid;
    return SE_SUCCESS;
}

// Copies the layer with this id into the caller's layer handle, from which
// SE_layerinfo_get_coordref then reads. For an unknown id the handle keeps its earlier content.
EXPORTA int32_t SE_layer_get_info_by_id(SE_CONNECTION connection, int32_t id, SE_LAYERINFO layer)
{
    if (int32_t f = Crida("SE_layer_get_info_by_id", std::to_string(id))) return f;
    Handle *l = H(layer, SDESTUB_LAYERINFO);
    if (!H(connection, SDESTUB_CONNEXIO) || !l) return SE_FAILURE;
    for (const Capa &c : E().capes)
        if (c.id == id)
        {
            l->capa = c;
            return SE_SUCCESS;
        }
    return SE_FAILURE;
}

EXPORTA int32_t SE_table_describe(SE_CONNECTION connection, const char *table, int16_t *count,
                                  SE_COLUMN_DEF **definitions)
{
    if (int32_t f = Crida("SE_table_describe", Text(table))) return f;
    Taula *t = TaulaDe(Text(table));
    if (!H(connection, SDESTUB_CONNEXIO) || !count || !definitions) return SE_FAILURE;
    // A table the server does not hold has its own answer, as a server gives it: a general
    // failure reads as a broken connection.
    if (!t) return SE_TAULA_INEXISTENT_STANDIN;
    *count = static_cast<int16_t>(t->columnes.size());
    *definitions = new SE_COLUMN_DEF[t->columnes.size() + 1];
    // The caller gets its own array of copies, in column order, and must give it back through
    // SE_table_free_descriptions, whose delete[] pairs with the new[] above.
    std::copy(t->columnes.begin(), t->columnes.end(), *definitions);
    return SE_SUCCESS;
}

EXPORTA int32_t SE_table_free_descriptions(SE_COLUMN_DEF *definitions)
{
    Crida("SE_table_free_descriptions");
    delete[] definitions;
    return SE_SUCCESS;
}

// ---- queries ----

EXPORTA int32_t SE_queryinfo_create(SE_QUERYINFO *query)
{
    if (int32_t f = Crida("SE_queryinfo_create")) return f;
    if (!query) return SE_FAILURE;
    *query = Nou(SDESTUB_QUERYINFO);
    return SE_SUCCESS;
}

EXPORTA int32_t SE_queryinfo_free(SE_QUERYINFO query)
{
    Crida("SE_queryinfo_free");
    Allibera(query, SDESTUB_QUERYINFO);
    return SE_SUCCESS;
}

EXPORTA int32_t SE_queryinfo_set_tables(SE_QUERYINFO query, int32_t num_tables, const char **tables,
                                        const char **)
{
    if (int32_t f = Crida("SE_queryinfo_set_tables")) return f;
    Handle *q = H(query, SDESTUB_QUERYINFO);
    // Checked before the list is cleared, so a refused call leaves the previous tables in place.
    // Several names are stored, but the stream functions work with the first one.
    if (!q || num_tables < 1 || !tables) return SE_FAILURE;
    q->consulta.taules.clear();
    for (int32_t i = 0; i < num_tables; i++)
        q->consulta.taules.push_back(Text(tables[i]));
    return SE_SUCCESS;
}

EXPORTA int32_t SE_queryinfo_set_columns(SE_QUERYINFO query, int32_t num_columns, const char **columns)
{
    // The names are joined before Crida so that it receives them as one text, such as "ID,NAME"; a
    // null array gives an empty text here and is refused further down.
    std::string llista;
    for (int32_t i = 0; columns && i < num_columns; i++)
        llista += (i ? "," : "") + Text(columns[i]);
    if (int32_t f = Crida("SE_queryinfo_set_columns", llista)) return f;
    Handle *q = H(query, SDESTUB_QUERYINFO);
    if (!q || num_columns < 1 || !columns) return SE_FAILURE;
    // Replaces the earlier list. The order matters: column numbers in the getters and bindings
    // count from 1 in this list, not in the table's definition.
    q->consulta.columnes.clear();
    for (int32_t i = 0; i < num_columns; i++)
        q->consulta.columnes.push_back(Text(columns[i]));
    return SE_SUCCESS;
}

// The type itself is ignored; the call just checks that the handle is a query.
EXPORTA int32_t SE_queryinfo_set_query_type(SE_QUERYINFO query, int32_t)
{
    if (int32_t f = Crida("SE_queryinfo_set_query_type")) return f;
    return H(query, SDESTUB_QUERYINFO) ? SE_SUCCESS : SE_FAILURE;
}

EXPORTA int32_t SE_queryinfo_set_where_clause(SE_QUERYINFO query, const char *where)
{
    if (int32_t f = Crida("SE_queryinfo_set_where_clause", Text(where))) return f;
    Handle *q = H(query, SDESTUB_QUERYINFO);
    if (!q) return SE_FAILURE;
    // An empty text means no condition. Any other text must have been registered for the table by
    // the time the stream is executed.
    q->consulta.where = Text(where);
    return SE_SUCCESS;
}

// ---- streams ----

EXPORTA int32_t SE_stream_create(SE_CONNECTION connection, SE_STREAM *stream)
{
    if (int32_t f = Crida("SE_stream_create")) return f;
    if (!H(connection, SDESTUB_CONNEXIO) || !stream) return SE_FAILURE;
    *stream = Nou(SDESTUB_STREAM);
    return SE_SUCCESS;
}

EXPORTA int32_t SE_stream_free(SE_STREAM stream)
{
    Crida("SE_stream_free");
    Allibera(stream, SDESTUB_STREAM);
    return SE_SUCCESS;
}

// Returns the stream to its idle state without releasing the handle. Filters and bindings are
// dropped and must be set again. The query and the last error stay, but recompte goes back to -1,
// so a count query has to be given again before another execute or its "COUNT(...)" would be
// looked up as a column name.
EXPORTA int32_t SE_stream_close(SE_STREAM stream, int32_t)
{
    Crida("SE_stream_close");
    Handle *s = H(stream, SDESTUB_STREAM);
    if (!s) return SE_FAILURE;
    s->executat = false;
    s->seleccio.clear();
    s->filtres.clear();
    s->formes_filtres.clear();
    s->posicio = 0;
    s->recompte = -1;
    s->lligams.clear();
    s->mode_raster = false;
    s->raster_actual = -1;
    return SE_SUCCESS;
}

EXPORTA int32_t SE_stream_get_ext_error(SE_STREAM stream, SE_ERROR *error)
{
    Crida("SE_stream_get_ext_error");
    Handle *s = H(stream, SDESTUB_STREAM);
    if (!s || !error) return SE_FAILURE;
    *error = s->error;
    return SE_SUCCESS;
}

EXPORTA int32_t SE_stream_query_with_info(SE_STREAM stream, SE_QUERYINFO query)
{
    if (int32_t f = Crida("SE_stream_query_with_info")) return f;
    Handle *s = H(stream, SDESTUB_STREAM), *q = H(query, SDESTUB_QUERYINFO);
    if (!s || !q || q->consulta.taules.empty()) return SE_FAILURE;
    // The stream takes a copy, so the query can be changed or freed afterwards without affecting
    // it.
    s->consulta = q->consulta;
    // "*" stands for every column of the table.
    if (s->consulta.columnes == std::vector<std::string>{"*"})
        if (Taula *t = TaulaDe(s->consulta.taules[0]))
        {
            s->consulta.columnes.clear();
            for (const SE_COLUMN_DEF &d : t->columnes)
                s->consulta.columnes.push_back(d.column_name);
        }
    // One column "COUNT(name)" asks for the number of rows.
    const std::vector<std::string> &c = s->consulta.columnes;
    const bool recompte = c.size() == 1 && c[0].compare(0, 6, "COUNT(") == 0 && c[0].back() == ')';
    // recompte serves as both mode and result: -1 marks an ordinary query, 0 or more a count.
    // Execute later stores the number of rows here, and a count of 0 still reads as count mode.
    s->recompte = recompte ? 0 : -1;
    return SE_SUCCESS;
}

// "SELECT COUNT(*) FROM table" with an optional " WHERE text": one row of one column.
EXPORTA int32_t SE_stream_prepare_sql(SE_STREAM stream, const char *sql)
{
    if (int32_t f = Crida("SE_stream_prepare_sql", Text(sql))) return f;
    Handle *s = H(stream, SDESTUB_STREAM);
    const std::string text = Text(sql), inici = "SELECT COUNT(*) FROM ", raster = "select RASTER from ";
    // Both accepted forms are compared literally, case and spaces included. This one names a
    // raster table; whatever follows the prefix is taken as the table name.
    if (s && text.compare(0, raster.size(), raster) == 0)
    {
        s->consulta = Consulta{};
        s->consulta.taules = {text.substr(raster.size())};
        s->consulta.columnes = {"RASTER"};
        s->recompte = -1;
        return SE_SUCCESS;
    }
    if (!s || text.compare(0, inici.size(), inici) != 0) return SE_FAILURE;
    std::string resta = text.substr(inici.size());
    // For "SELECT COUNT(*) FROM T WHERE A=1" the rest is "T WHERE A=1", which splits into table
    // "T" and condition "A=1", the 7 below being the length of " WHERE ". Without a condition find
    // returns npos, and substr(0, npos) takes the whole rest as the table.
    const size_t w = resta.find(" WHERE ");
    s->consulta = Consulta{};
    s->consulta.taules = {resta.substr(0, w)};
    if (w != std::string::npos) s->consulta.where = resta.substr(w + 7);
    s->consulta.columnes = {"COUNT(*)"};
    s->recompte = 0;
    return SE_SUCCESS;
}

EXPORTA int32_t SE_stream_set_spatial_constraints(SE_STREAM stream, int16_t, int32_t, int16_t num_filters,
                                                  const SE_FILTER *filters)
{
    if (int32_t f = Crida("SE_stream_set_spatial_constraints")) return f;
    Handle *s = H(stream, SDESTUB_STREAM);
    if (!s || num_filters < 0 || (num_filters && !filters)) return SE_FAILURE;
    // Replaces the filters of an earlier call; with num_filters 0 it removes them, and a null
    // array is then accepted. The set stays in force over repeated executes until it is replaced
    // or the stream is closed.
    s->filtres.assign(filters, filters + num_filters);
    s->formes_filtres.clear();
    for (const SE_FILTER &filtre : s->filtres)
    {
        Handle *forma = H(filtre.shape, SDESTUB_SHAPE);
        if (!forma || (filtre.method != SM_ENVP && filtre.method != SM_AI)) return SE_FAILURE;
        // The shape is copied at this point, so the caller may free or reuse its handle before the
        // stream is executed.
        s->formes_filtres.push_back(forma->forma);
    }
    return SE_SUCCESS;
}

EXPORTA int32_t SE_stream_execute(SE_STREAM stream)
{
    // The handle is resolved before Crida, unlike in most calls here, so that a nonzero code can
    // also be recorded on the stream for SE_stream_get_ext_error.
    Handle *s = H(stream, SDESTUB_STREAM);
    if (int32_t f = Crida("SE_stream_execute"))
    {
        if (s) Falla(*s, f, "Injected execution failure");
        return f;
    }
    if (!s || s->consulta.taules.empty()) return SE_FAILURE;
    s->mode_raster = false;
    s->raster_actual = -1;
    Taula *t = TaulaDe(s->consulta.taules[0]);
    // A raster table is considered just when no ordinary table has the name, so an ordinary table
    // wins if both exist.
    const ColumnaRaster *cr = t ? nullptr : ColumnaDeTaula(s->consulta.taules[0]);
    if (cr && s->recompte < 0 && s->consulta.columnes == std::vector<std::string>{"RASTER"})
    {
        // A raster column's table: one row for each of its rasters.
        s->mode_raster = true;
        s->rasters_sel.clear();
        for (const Raster &r : E().rasters)
            if (r.columna == cr->id) s->rasters_sel.push_back(r.id);
        s->posicio = 0;
        s->executat = true;
        return SE_SUCCESS;
    }
    if (!t)
    {
        Falla(*s, -37, "Table does not exist");
        return -37;
    }
    const bool recompte = s->recompte >= 0;
    if (recompte && s->consulta.columnes[0] != "COUNT(*)")
    {
        const std::string &c = s->consulta.columnes[0];
        // Takes the name between the brackets: "COUNT(ID)" has 9 characters, so substr(6, 2) gives
        // "ID". "COUNT(*)" was let through above, as it names no column.
        if (!DefinicioDe(*t, c.substr(6, c.size() - 7)))
        {
            Falla(*s, -50, "Invalid column");
            return -50;
        }
    }
    // Skipped for a count, whose one column is an expression and not a column of the table.
    for (size_t i = 0; !recompte && i < s->consulta.columnes.size(); i++)
        if (!DefinicioDe(*t, s->consulta.columnes[i]))
        {
            Falla(*s, -50, "Invalid column");
            return -50;
        }
    std::vector<int32_t> ids;
    const bool amb_where = !s->consulta.where.empty();
    if (amb_where)
    {
        auto it = t->wheres.find(s->consulta.where);
        if (it == t->wheres.end())
        {
            // The tests register each WHERE text they expect, so another text is a fault.
            Falla(*s, -1, ("Unexpected WHERE: " + s->consulta.where).c_str());
            return SE_FAILURE;
        }
        ids = it->second;
    }
    // The selection holds pointers into the table's rows, kept until the next execute or close.
    // Rows must not be added to the table while a stream is still reading, since growing the list
    // can move them.
    s->seleccio.clear();
    // Walks the table and not the id list, so rows come out in the order they were added, and a
    // registered id without a row simply selects nothing.
    for (const Fila &f : t->files)
        if ((!amb_where || std::find(ids.begin(), ids.end(), f.id) != ids.end()) && PassaFiltres(*s, *t, f))
            s->seleccio.push_back(&f);
    // The count is taken after the condition and the filters, so both apply to it.
    if (recompte) s->recompte = static_cast<int64_t>(s->seleccio.size());
    // Starts again before the first row, so executing the same stream twice reads it from the
    // beginning.
    s->posicio = 0;
    s->executat = true;
    return SE_SUCCESS;
}

EXPORTA int32_t SE_stream_fetch(SE_STREAM stream)
{
    if (int32_t f = Crida("SE_stream_fetch")) return f;
    Handle *s = H(stream, SDESTUB_STREAM);
    if (!s || !s->executat) return SE_FAILURE;
    // A count query has exactly one row to fetch, even when the count is 0.
    const size_t n = s->mode_raster ? s->rasters_sel.size() : s->recompte >= 0 ? 1 : s->seleccio.size();
    // posicio does not move past the end: repeated calls keep answering SE_FINISHED, and the last
    // row can still be read.
    if (s->posicio >= n) return SE_FINISHED;
    s->posicio++;
    // Must be set before the bindings are filled, because OmpleLligam takes the raster from
    // raster_actual.
    if (s->mode_raster) s->raster_actual = s->rasters_sel[s->posicio - 1];
    for (const Handle::Lligam &l : s->lligams)
        OmpleLligam(s, l);
    return SE_SUCCESS;
}

// Uses the query alone, so it works before execute and with no row fetched. A count is described
// as an integer column "COUNT(*)" of size 10, whichever name stood in its brackets.
EXPORTA int32_t SE_stream_describe_column(SE_STREAM stream, int16_t column, SE_COLUMN_DEF *definition)
{
    if (int32_t f = Crida("SE_stream_describe_column")) return f;
    Handle *s = H(stream, SDESTUB_STREAM);
    if (!s || !definition || column < 1 || static_cast<size_t>(column) > s->consulta.columnes.size())
        return SE_FAILURE;
    if (s->recompte >= 0)
    {
        *definition = SE_COLUMN_DEF{};
        Copia(definition->column_name, "COUNT(*)", sizeof definition->column_name);
        definition->sde_type = SE_INTEGER_TYPE;
        definition->size = 10;
        return SE_SUCCESS;
    }
    Taula *t = TaulaDe(s->consulta.taules[0]);
    const SE_COLUMN_DEF *d =
        t ? DefinicioDe(*t, s->consulta.columnes[static_cast<size_t>(column - 1)]) : nullptr;
    if (!d) return SE_FAILURE;
    *definition = *d;
    return SE_SUCCESS;
}

// Numbers are parsed from the stored text in base 10. Parsing stops at the first character that
// doesn't fit, so "12.75" gives 12, and a text with no digits at the front gives 0.
EXPORTA int32_t SE_stream_get_smallint(SE_STREAM stream, int16_t column, int16_t *value)
{
    return Getter("SE_stream_get_smallint", stream, column, value,
                  [](const Valor &v, int16_t *o)
                  { *o = static_cast<int16_t>(strtol(v.text.c_str(), nullptr, 10)); });
}

EXPORTA int32_t SE_stream_get_integer(SE_STREAM stream, int16_t column, int32_t *value)
{
    Handle *s = H(stream, SDESTUB_STREAM);
    // A count belongs to no row, so it is answered from recompte and bypasses Getter. It needs
    // column 1 and one successful fetch, which puts posicio at 1.
    if (s && s->recompte >= 0)
    {
        if (int32_t f = Crida("SE_stream_get_integer", std::to_string(column))) return f;
        if (!value || column != 1 || s->posicio != 1) return SE_FAILURE;
        if (E().recompte_nul) return SE_NULL_VALUE;
        *value = static_cast<int32_t>(s->recompte);
        return SE_SUCCESS;
    }
    return Getter("SE_stream_get_integer", stream, column, value,
                  [](const Valor &v, int32_t *o)
                  { *o = static_cast<int32_t>(strtol(v.text.c_str(), nullptr, 10)); });
}

EXPORTA int32_t SE_stream_get_int64(SE_STREAM stream, int16_t column, int64_t *value)
{
    return Getter("SE_stream_get_int64", stream, column, value,
                  [](const Valor &v, int64_t *o) { *o = strtoll(v.text.c_str(), nullptr, 10); });
}

EXPORTA int32_t SE_stream_get_float(SE_STREAM stream, int16_t column, float *value)
{
    return Getter("SE_stream_get_float", stream, column, value,
                  [](const Valor &v, float *o) { *o = strtof(v.text.c_str(), nullptr); });
}

EXPORTA int32_t SE_stream_get_double(SE_STREAM stream, int16_t column, double *value)
{
    return Getter("SE_stream_get_double", stream, column, value,
                  [](const Valor &v, double *o) { *o = strtod(v.text.c_str(), nullptr); });
}

namespace
{
// The declared size of a query column (0 when unknown).
size_t MidaColumna(SE_STREAM stream, int16_t column)
{
    Handle *s = H(stream, SDESTUB_STREAM);
    // Checks the query and the column number itself because the string getters call it before
    // Getter has validated anything.
    if (s && !s->consulta.taules.empty() && column >= 1 &&
        static_cast<size_t>(column) <= s->consulta.columnes.size())
        if (Taula *t = TaulaDe(s->consulta.taules[0]))
            if (const SE_COLUMN_DEF *d =
                    DefinicioDe(*t, s->consulta.columnes[static_cast<size_t>(column - 1)]))
                return d->size > 0 ? static_cast<size_t>(d->size) : 0;
    return 0;
}
} // namespace

// At most the column's size in characters and a terminator, as the server gives them: the
// caller's buffer holds the column's size plus one.
EXPORTA int32_t SE_stream_get_string(SE_STREAM stream, int16_t column, char *value)
{
    // Worked out first because the conversion sees just the value, not the column. A size of 3
    // cuts "ABCDE" to "ABC" plus the terminator; an unknown size counts as 0 and gives an empty
    // string.
    const size_t mida = MidaColumna(stream, column);
    return Getter("SE_stream_get_string", stream, column, value,
                  [mida](const Valor &v, char *o)
                  {
                      const size_t n = std::min(mida, v.text.size());
                      memcpy(o, v.text.data(), n);
                      o[n] = 0;
                  });
}

EXPORTA int32_t SE_stream_get_nstring(SE_STREAM stream, int16_t column, SE_WCHAR *value)
{
    const size_t mida = MidaColumna(stream, column);
    return Getter("SE_stream_get_nstring", stream, column, value,
                  [mida](const Valor &v, SE_WCHAR *o)
                  {
                      size_t i = 0;
                      // Each byte becomes one wide character. Going through unsigned char keeps
                      // bytes above 127 from turning negative and being sign-extended.
                      for (; i < v.text.size() && i < mida; i++)
                          o[i] = static_cast<unsigned char>(v.text[i]);
                      o[i] = 0;
                  });
}

EXPORTA int32_t SE_stream_get_blob(SE_STREAM stream, int16_t column, SE_BLOB_INFO *value)
{
    return Getter("SE_stream_get_blob", stream, column, value,
                  [](const Valor &v, SE_BLOB_INFO *o)
                  {
                      o->blob_length = static_cast<int32_t>(v.text.size());
                      // The buffer is allocated for this call and passes to the caller. The extra
                      // byte keeps the request above zero for an empty value; blob_length doesn't
                      // count it.
                      o->blob_buffer = static_cast<char *>(malloc(v.text.size() + 1));
                      if (o->blob_buffer) memcpy(o->blob_buffer, v.text.data(), v.text.size());
                  });
}

// Dates as "YYYY-MM-DD HH:MM:SS".
EXPORTA int32_t SE_stream_get_date(SE_STREAM stream, int16_t column, struct tm *value)
{
    return Getter("SE_stream_get_date", stream, column, value,
                  [](const Valor &v, struct tm *o)
                  {
                      *o = tm{};
                      // Fields that the text lacks keep the zeros from the reset above, so a date
                      // without a time reads as midnight.
                      sscanf(v.text.c_str(), "%d-%d-%d %d:%d:%d", &o->tm_year, &o->tm_mon, &o->tm_mday,
                             &o->tm_hour, &o->tm_min, &o->tm_sec);
                      // struct tm counts years from 1900 and months from 0: "2020-01-01 00:00:00"
                      // becomes tm_year 120 and tm_mon 0.
                      o->tm_year -= 1900;
                      o->tm_mon -= 1;
                  });
}

EXPORTA int32_t SE_stream_get_shape(SE_STREAM stream, int16_t column, SE_SHAPE shape)
{
    if (int32_t f = Crida("SE_stream_get_shape", std::to_string(column))) return f;
    Handle *s = H(stream, SDESTUB_STREAM), *forma = H(shape, SDESTUB_SHAPE);
    if (!s || !forma) return SE_FAILURE;
    // ValorActual answers null both for a missing value and for a position or column out of range,
    // so here, unlike in Getter, all of these give SE_NULL_VALUE.
    const Valor *v = ValorActual(s, column);
    if (!v || v->nul) return SE_NULL_VALUE;
    // The caller's handle receives a copy, which remains valid after the stream moves on or is
    // closed.
    forma->forma = v->forma;
    return SE_SUCCESS;
}

// A bound column receives its value and its indicator at each fetch.
EXPORTA int32_t SE_stream_bind_output_column(SE_STREAM stream, int16_t column, void *value,
                                             int16_t *indicator)
{
    if (int32_t f = Crida("SE_stream_bind_output_column", std::to_string(column))) return f;
    Handle *s = H(stream, SDESTUB_STREAM);
    // The column number is checked against the current query, so the query has to be set before
    // binding.
    if (!s || !value || column < 1 || static_cast<size_t>(column) > s->consulta.columnes.size())
        return SE_FAILURE;
    // Only the pointers are stored; nothing is written until a fetch. Value and indicator must
    // stay alive until the stream is closed, since each successful fetch writes through them.
    s->lligams.push_back({column, value, indicator});
    return SE_SUCCESS;
}

// ---- shapes ----

EXPORTA int32_t SE_shape_create(SE_COORDREF, SE_SHAPE *shape)
{
    if (int32_t f = Crida("SE_shape_create")) return f;
    if (!shape) return SE_FAILURE;
    *shape = Nou(SDESTUB_SHAPE);
    return SE_SUCCESS;
}

EXPORTA int32_t SE_shape_free(SE_SHAPE shape)
{
    Crida("SE_shape_free");
    Allibera(shape, SDESTUB_SHAPE);
    return SE_SUCCESS;
}

EXPORTA int32_t SE_shape_get_type(SE_SHAPE shape, int32_t *type)
{
    if (int32_t f = Crida("SE_shape_get_type")) return f;
    Handle *h = H(shape, SDESTUB_SHAPE);
    if (!h || !type) return SE_FAILURE;
    *type = h->forma.tipus;
    return SE_SUCCESS;
}

// Gives the sizes a caller needs for the two offset arrays of SE_shape_get_all_points. A polygon
// with one hole reports 1 part and 2 subparts.
EXPORTA int32_t SE_shape_get_num_parts(SE_SHAPE shape, int32_t *parts, int32_t *subparts)
{
    if (int32_t f = Crida("SE_shape_get_num_parts")) return f;
    Handle *h = H(shape, SDESTUB_SHAPE);
    if (!h || !parts || !subparts) return SE_FAILURE;
    *parts = static_cast<int32_t>(h->forma.parts.size());
    *subparts = static_cast<int32_t>(h->forma.subparts.size());
    return SE_SUCCESS;
}

// Part and subpart 0 ask for every point of the shape.
EXPORTA int32_t SE_shape_get_num_points(SE_SHAPE shape, int32_t part, int32_t subpart, int32_t *count)
{
    if (int32_t f = Crida("SE_shape_get_num_points")) return f;
    Handle *h = H(shape, SDESTUB_SHAPE);
    if (!h || !count || part != 0 || subpart != 0) return SE_FAILURE;
    *count = static_cast<int32_t>(h->forma.punts.size());
    return SE_SUCCESS;
}

// The caller's arrays must already be large enough, as no lengths are passed;
// SE_shape_get_num_parts and SE_shape_get_num_points give them. The offset arrays and z may be
// null when they aren't wanted.
EXPORTA int32_t SE_shape_get_all_points(SE_SHAPE shape, int32_t, int32_t *part_offsets,
                                        int32_t *subpart_offsets, SE_POINT *points, double *z, double *)
{
    if (int32_t f = Crida("SE_shape_get_all_points")) return f;
    Handle *h = H(shape, SDESTUB_SHAPE);
    if (!h || !points) return SE_FAILURE;
    const Forma &f = h->forma;
    if (part_offsets) std::copy(f.parts.begin(), f.parts.end(), part_offsets);
    if (subpart_offsets) std::copy(f.subparts.begin(), f.subparts.end(), subpart_offsets);
    std::copy(f.punts.begin(), f.punts.end(), points);
    if (z)
    {
        // A shape without z values still fills the caller's array, with zeros, so it never holds
        // leftovers from another shape.
        if (f.z.empty())
            std::fill(z, z + f.punts.size(), 0.0);
        else
            std::copy(f.z.begin(), f.z.end(), z);
    }
    return SE_SUCCESS;
}

EXPORTA int32_t SE_shape_generate_point(int32_t num_points, const SE_POINT *points, const double *z,
                                        const double *, SE_SHAPE shape)
{
    if (int32_t f = Crida("SE_shape_generate_point")) return f;
    Handle *h = H(shape, SDESTUB_SHAPE);
    if (!h || num_points < 1 || !points) return SE_FAILURE;
    // The number of points decides the type: one makes a point, more make a multipoint, stored as
    // a single part starting at 0.
    h->forma = FormaGenerada(num_points > 1 ? SG_MULTI_POINT_SHAPE : SG_POINT_SHAPE, num_points, 1, nullptr,
                             points, z);
    return SE_SUCCESS;
}

EXPORTA int32_t SE_shape_generate_line(int32_t num_points, int32_t num_parts, const int32_t *offsets,
                                       const SE_POINT *points, const double *z, const double *,
                                       SE_SHAPE shape)
{
    if (int32_t f = Crida("SE_shape_generate_line")) return f;
    Handle *h = H(shape, SDESTUB_SHAPE);
    // The minimum of 2 applies to all the points together, not to each part.
    if (!h || num_points < 2 || num_parts < 1 || !points) return SE_FAILURE;
    h->forma = FormaGenerada(num_parts > 1 ? SG_MULTI_LINE_SHAPE : SG_LINE_SHAPE, num_points, num_parts,
                             offsets, points, z);
    return SE_SUCCESS;
}

// A ring that is not closed or has fewer than four points is refused as an invalid polygon.
EXPORTA int32_t SE_shape_generate_polygon(int32_t num_points, int32_t num_parts, const int32_t *offsets,
                                          const SE_POINT *points, const double *z, const double *,
                                          SE_SHAPE shape)
{
    if (int32_t f = Crida("SE_shape_generate_polygon")) return f;
    Handle *h = H(shape, SDESTUB_SHAPE);
    if (!h || num_parts < 1 || !points) return SE_FAILURE;
    // Built aside and stored after the rings have passed, so a refused polygon leaves the handle
    // with the shape it had.
    Forma f = FormaGenerada(num_parts > 1 ? SG_MULTI_AREA_SHAPE : SG_AREA_SHAPE, num_points, num_parts,
                            offsets, points, z);
    // Four points are the least that close a ring, a triangle with its first vertex repeated.
    // First and last are compared exactly, with no tolerance.
    for (const std::vector<SE_POINT> &r : Trams(f))
        if (r.size() < 4 || r.front().x != r.back().x || r.front().y != r.back().y) return SE_INVALID_POLYGON;
    h->forma = f;
    return SE_SUCCESS;
}

EXPORTA int32_t SE_shape_generate_rectangle(const SE_ENVELOPE *envelope, SE_SHAPE shape)
{
    if (int32_t f = Crida("SE_shape_generate_rectangle")) return f;
    Handle *h = H(shape, SDESTUB_SHAPE);
    // Equal limits are accepted, so an envelope may shrink to a line or a point; reversed ones are
    // refused.
    if (!h || !envelope || envelope->minx > envelope->maxx || envelope->miny > envelope->maxy)
        return SE_FAILURE;
    // Five corners, the first repeated, so that the ring is closed as the polygon check requires
    // of other areas.
    const SE_POINT p[5] = {{envelope->minx, envelope->miny},
                           {envelope->maxx, envelope->miny},
                           {envelope->maxx, envelope->maxy},
                           {envelope->minx, envelope->maxy},
                           {envelope->minx, envelope->miny}};
    h->forma = FormaGenerada(SG_AREA_SHAPE, 5, 1, nullptr, p, nullptr);
    return SE_SUCCESS;
}
