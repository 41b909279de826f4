// The synthetic server of the stand-in, as the SDE readers will rely on it: streams over tables
// with registered WHERE texts and spatial filters, shapes, counts, and rasters with their bands.
#include "helpers/sde_fixture.h"

#include <cstring>
#include <vector>

namespace
{
// Builds one connection and a three-row table, GIS.PARCELS, afresh for each test. Row 1 has a
// value in each column, row 2 lacks AREA and SURVEYED and has a holed shape, and row 3 has only
// its OBJECTID. The null answers and selected ids that the tests expect follow from these gaps.
class ServidorSDE : public ProvaSDE
{
  protected:
    void SetUp() override
    {
        ProvaSDE::SetUp();
        UsaStandin();
        ASSERT_EQ(CarregaDLLSDE(), 0);
        SE_ERROR e;
        ASSERT_EQ(f.pSE_connection_create("server", "5151", "", "user", "secret", &e, &connexio), 0);
        auto columna = Funcio<PFN_sdestub_add_column>("sdestub_add_column");
        columna("GIS.PARCELS", "OBJECTID", SE_INTEGER_TYPE, 10, 0, SE_REGISTRATION_ROW_ID_COLUMN_TYPE_SDE);
        columna("GIS.PARCELS", "NAME", SE_STRING_TYPE, 20, 0, SE_REGISTRATION_ROW_ID_COLUMN_TYPE_NONE);
        columna("GIS.PARCELS", "AREA", SE_DOUBLE_TYPE, 15, 3, SE_REGISTRATION_ROW_ID_COLUMN_TYPE_NONE);
        columna("GIS.PARCELS", "SURVEYED", SE_DATE_TYPE, 0, 0, SE_REGISTRATION_ROW_ID_COLUMN_TYPE_NONE);
        columna("GIS.PARCELS", "SHAPE", SE_SHAPE_TYPE, 0, 0, SE_REGISTRATION_ROW_ID_COLUMN_TYPE_NONE);
        auto fila = Funcio<PFN_sdestub_add_row>("sdestub_add_row");
        auto valor = Funcio<PFN_sdestub_set_value>("sdestub_set_value");
        auto forma = Funcio<PFN_sdestub_set_shape>("sdestub_set_shape");
        // Two squares, the second one holed, and a parcel without a shape.
        const int32_t parts[] = {0}, un[] = {0}, dos[] = {0, 5};
        const SE_POINT a[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
        // Two closed rings in one array, each ending on its first point. The offsets in dos, 0 and
        // 5, tell where the square and its hole start.
        const SE_POINT b[] = {{20, 0}, {30, 0}, {30, 10}, {20, 10}, {20, 0}, {22, 2}, {28, 2}, {28, 8}, {22, 8}, {22, 2}};
        const double z[] = {1, 2, 3, 4, 1};
        for (int32_t id : {1, 2, 3})
        {
            fila("GIS.PARCELS", id);
            valor("GIS.PARCELS", id, "OBJECTID", std::to_string(id).c_str());
        }
        valor("GIS.PARCELS", 1, "NAME", "North");
        valor("GIS.PARCELS", 1, "AREA", "100.5");
        valor("GIS.PARCELS", 1, "SURVEYED", "2024-06-30 12:15:00");
        valor("GIS.PARCELS", 2, "NAME", "South");
        forma("GIS.PARCELS", 1, "SHAPE", SG_AREA_SHAPE, 1, parts, 1, un, 5, a, z);
        forma("GIS.PARCELS", 2, "SHAPE", SG_AREA_SHAPE, 1, parts, 2, dos, 10, b, nullptr);
        const int32_t nord[] = {1}, tots[] = {1, 2, 3};
        auto where = Funcio<PFN_sdestub_register_where>("sdestub_register_where");
        where("GIS.PARCELS", "NAME = 'North'", 1, nord);
        where("GIS.PARCELS", "OBJECTID > 0", 3, tots);
    }

    void TearDown() override
    {
        // TearDown also runs when SetUp stopped at a failed load, and then this entry may still be
        // null. The connection goes before the base class tears down the rest.
        if (f.pSE_connection_free) f.pSE_connection_free(connexio);
        ProvaSDE::TearDown();
    }

    // Row ids a query selects, through a fresh stream.
    std::vector<int32_t> Selecciona(const char *where, std::vector<SE_FILTER> filtres = {}, int32_t *r = nullptr)
    {
        // The order is query, then spatial constraints, then execute, then fetch; the filters have
        // to be in place when the query runs.
        SE_STREAM s = nullptr;
        SE_QUERYINFO q = nullptr;
        EXPECT_EQ(f.pSE_stream_create(connexio, &s), 0);
        EXPECT_EQ(f.pSE_queryinfo_create(&q), 0);
        const char *taules[] = {"GIS.PARCELS"}, *columnes[] = {"OBJECTID"};
        f.pSE_queryinfo_set_tables(q, 1, taules, nullptr);
        f.pSE_queryinfo_set_columns(q, 1, columnes);
        f.pSE_queryinfo_set_where_clause(q, where);
        EXPECT_EQ(f.pSE_stream_query_with_info(s, q), 0);
        if (!filtres.empty())
        {
            EXPECT_EQ(f.pSE_stream_set_spatial_constraints(s, 0, 0, static_cast<int16_t>(filtres.size()),
                                                           filtres.data()),
                      0);
        }
        std::vector<int32_t> ids;
        // A failed execute is handed back through r and skips the fetch loop, so the caller gets
        // an empty list with the code.
        int32_t res = f.pSE_stream_execute(s);
        if (r) *r = res;
        while (res == 0 && f.pSE_stream_fetch(s) == 0)
        {
            int32_t id = 0;
            EXPECT_EQ(f.pSE_stream_get_integer(s, 1, &id), 0);
            ids.push_back(id);
        }
        f.pSE_stream_free(s);
        f.pSE_queryinfo_free(q);
        return ids;
    }

    // cert is the truth wanted: 1 keeps the rows whose shape passes the method, 0 those whose
    // shape does not.
    SE_FILTER Filtre(SE_SHAPE forma, int32_t metode, int32_t cert = 1)
    {
        SE_FILTER filtre{};
        strcpy(filtre.table, "GIS.PARCELS");
        strcpy(filtre.column, "SHAPE");
        filtre.filter_type = SE_SHAPE_FILTER;
        filtre.shape = forma;
        filtre.method = metode;
        filtre.truth = cert;
        return filtre;
    }

    // A reference, because the fixture is constructed before SetUp loads the library. A copy taken
    // here would keep the entries as they were before loading.
    const TAULA_FUNCIONS_SDE &f = TaulaFuncionsSDE;
    SE_CONNECTION connexio = nullptr;
};

TEST_F(ServidorSDE, RowsValuesAndShapesThroughAStream)
{
    SE_STREAM s = nullptr;
    SE_QUERYINFO q = nullptr;
    ASSERT_EQ(f.pSE_stream_create(connexio, &s), 0);
    ASSERT_EQ(f.pSE_queryinfo_create(&q), 0);
    // This order fixes the column numbers used below: NAME is 1, AREA 2, SURVEYED 3 and SHAPE 4.
    const char *taules[] = {"GIS.PARCELS"}, *columnes[] = {"NAME", "AREA", "SURVEYED", "SHAPE"};
    ASSERT_EQ(f.pSE_queryinfo_set_tables(q, 1, taules, nullptr), 0);
    ASSERT_EQ(f.pSE_queryinfo_set_columns(q, 4, columnes), 0);
    ASSERT_EQ(f.pSE_queryinfo_set_where_clause(q, "OBJECTID > 0"), 0);
    ASSERT_EQ(f.pSE_stream_query_with_info(s, q), 0);
    ASSERT_EQ(f.pSE_stream_execute(s), 0);
    SE_COLUMN_DEF d{};
    ASSERT_EQ(f.pSE_stream_describe_column(s, 2, &d), 0);
    EXPECT_STREQ(d.column_name, "AREA");
    EXPECT_EQ(d.sde_type, SE_DOUBLE_TYPE);
    EXPECT_EQ(d.decimal_digits, 3);

    ASSERT_EQ(f.pSE_stream_fetch(s), 0);
    char nom[21];
    double area = 0;
    struct tm data{};
    ASSERT_EQ(f.pSE_stream_get_string(s, 1, nom), 0);
    EXPECT_STREQ(nom, "North");
    ASSERT_EQ(f.pSE_stream_get_double(s, 2, &area), 0);
    EXPECT_EQ(area, 100.5);
    ASSERT_EQ(f.pSE_stream_get_date(s, 3, &data), 0);
    EXPECT_EQ(data.tm_year, 124);
    EXPECT_EQ(data.tm_mon, 5);
    EXPECT_EQ(data.tm_min, 15);
    SE_SHAPE forma = nullptr;
    ASSERT_EQ(f.pSE_shape_create(nullptr, &forma), 0);
    ASSERT_EQ(f.pSE_stream_get_shape(s, 4, forma), 0);
    int32_t tipus = 0, parts = 0, subparts = 0, punts = 0;
    f.pSE_shape_get_type(forma, &tipus);
    f.pSE_shape_get_num_parts(forma, &parts, &subparts);
    f.pSE_shape_get_num_points(forma, 0, 0, &punts);
    EXPECT_EQ(tipus, SG_AREA_SHAPE);
    EXPECT_EQ(parts, 1);
    EXPECT_EQ(subparts, 1);
    // This must stop the test on failure: the buffers below hold five points, and the call that
    // fills them is not told their size.
    ASSERT_EQ(punts, 5);
    std::vector<SE_POINT> p(5);
    std::vector<double> z(5);
    int32_t op[1], os[1];
    ASSERT_EQ(f.pSE_shape_get_all_points(forma, 0, op, os, p.data(), z.data(), nullptr), 0);
    EXPECT_EQ(p[2].x, 10);
    EXPECT_EQ(z[3], 4);

    // The second row: a holed area; a null value answers -1004.
    ASSERT_EQ(f.pSE_stream_fetch(s), 0);
    EXPECT_EQ(f.pSE_stream_get_double(s, 2, &area), SE_NULL_VALUE);
    ASSERT_EQ(f.pSE_stream_get_shape(s, 4, forma), 0);
    f.pSE_shape_get_num_parts(forma, &parts, &subparts);
    EXPECT_EQ(subparts, 2);
    ASSERT_EQ(f.pSE_stream_fetch(s), 0);
    // The row itself is fetched without error; only the missing shape answers SE_NULL_VALUE, just
    // as a missing number does.
    EXPECT_EQ(f.pSE_stream_get_shape(s, 4, forma), SE_NULL_VALUE);
    EXPECT_EQ(f.pSE_stream_fetch(s), SE_FINISHED);
    f.pSE_shape_free(forma);
    f.pSE_stream_free(s);
    f.pSE_queryinfo_free(q);
    for (int32_t t : {SDESTUB_STREAM, SDESTUB_SHAPE, SDESTUB_QUERYINFO})
        EXPECT_EQ(Creats(t), Alliberats(t));
    EXPECT_EQ(CridesSenseResposta(), 0);
}

TEST_F(ServidorSDE, WhereTextsAndSpatialFilters)
{
    EXPECT_EQ(Selecciona(""), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Selecciona("NAME = 'North'"), (std::vector<int32_t>{1}));
    int32_t r = 0;
    EXPECT_TRUE(Selecciona("NAME='North'", {}, &r).empty());
    EXPECT_EQ(r, SE_FAILURE);

    // A point in the hole of the second square: inside its envelope, outside its area.
    SE_SHAPE punt = nullptr, rectangle = nullptr, poligon = nullptr;
    f.pSE_shape_create(nullptr, &punt);
    f.pSE_shape_create(nullptr, &rectangle);
    f.pSE_shape_create(nullptr, &poligon);
    const SE_POINT forat = {25, 5};
    ASSERT_EQ(f.pSE_shape_generate_point(1, &forat, nullptr, nullptr, punt), 0);
    // From x 5 to 21 it covers part of the first square and the strip 20 to 21 of the second,
    // which lies left of the hole at 22. Both methods therefore select both rows.
    const SE_ENVELOPE e = {5, 5, 21, 6};
    ASSERT_EQ(f.pSE_shape_generate_rectangle(&e, rectangle), 0);
    // The ring does not return to (0, 0), so no polygon is generated; the handle still has to be
    // freed.
    const SE_POINT obert[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_EQ(f.pSE_shape_generate_polygon(4, 1, nullptr, obert, nullptr, nullptr, poligon), SE_INVALID_POLYGON);
    // The point gives row 2 by envelope and nothing by area. With the truth reversed, the area
    // test gives 1 and 2 but not 3: a row without a shape is not selected by a negated filter
    // either.
    struct
    {
        SE_SHAPE forma;
        int32_t metode, cert;
        std::vector<int32_t> ids;
    } casos[] = {
        {punt, SM_ENVP, 1, {2}},     {punt, SM_AI, 1, {}},       {punt, SM_AI, 0, {1, 2}},
        {rectangle, SM_ENVP, 1, {1, 2}}, {rectangle, SM_AI, 1, {1, 2}},
    };
    for (const auto &c : casos)
        EXPECT_EQ(Selecciona("OBJECTID > 0", {Filtre(c.forma, c.metode, c.cert)}), c.ids);
    f.pSE_shape_free(punt);
    f.pSE_shape_free(rectangle);
    f.pSE_shape_free(poligon);
}

TEST_F(ServidorSDE, CountsFailuresAndGeneratedLayers)
{
    SE_STREAM s = nullptr;
    ASSERT_EQ(f.pSE_stream_create(connexio, &s), 0);
    // The condition after WHERE is the text registered in SetUp, so the count is the three ids
    // listed there. The result is a single row with the number in column 1.
    ASSERT_EQ(f.pSE_stream_prepare_sql(s, "SELECT COUNT(*) FROM GIS.PARCELS WHERE OBJECTID > 0"), 0);
    ASSERT_EQ(f.pSE_stream_execute(s), 0);
    ASSERT_EQ(f.pSE_stream_fetch(s), 0);
    int32_t n = 0;
    ASSERT_EQ(f.pSE_stream_get_integer(s, 1, &n), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(f.pSE_stream_fetch(s), SE_FINISHED);
    f.pSE_stream_close(s, 1);

    Funcio<PFN_sdestub_generate_layer>("sdestub_generate_layer")("GIS.GENERATED", "SHAPE", 2500);
    ASSERT_EQ(f.pSE_stream_prepare_sql(s, "SELECT COUNT(*) FROM GIS.GENERATED"), 0);
    ASSERT_EQ(f.pSE_stream_execute(s), 0);
    ASSERT_EQ(f.pSE_stream_fetch(s), 0);
    ASSERT_EQ(f.pSE_stream_get_integer(s, 1, &n), 0);
    EXPECT_EQ(n, 2500);

    // The second fetch of the next query fails as injected; the stream tells its error.
    Funcio<PFN_sdestub_fail>("sdestub_fail")("SE_stream_fetch", Crides("SE_stream_fetch") + 2, -51);
    f.pSE_stream_close(s, 1);
    // A missing table is reported at execute, not at prepare. No fetch is made here, so the
    // injected failure, set by call number, still waits for the second fetch from now.
    ASSERT_EQ(f.pSE_stream_prepare_sql(s, "SELECT COUNT(*) FROM GIS.NONE"), 0);
    EXPECT_EQ(f.pSE_stream_execute(s), -37);
    SE_ERROR e{};
    ASSERT_EQ(f.pSE_stream_get_ext_error(s, &e), 0);
    EXPECT_STREQ(e.err_msg1, "Table does not exist");
    f.pSE_stream_close(s, 1);
    ASSERT_EQ(f.pSE_stream_prepare_sql(s, "SELECT COUNT(*) FROM GIS.PARCELS"), 0);
    ASSERT_EQ(f.pSE_stream_execute(s), 0);
    // This is fetch number +1 since the injection and the next is +2. Without the injection the
    // second would answer SE_FINISHED, as a count has one row.
    EXPECT_EQ(f.pSE_stream_fetch(s), 0);
    EXPECT_EQ(f.pSE_stream_fetch(s), -51);
    f.pSE_stream_free(s);
}

TEST_F(ServidorSDE, RastersAndTheirBands)
{
    // Ids chain the records: column 7 holds raster 3, which holds band 30. Column 8 gets no SRID,
    // for the case without a coordinate reference.
    Funcio<PFN_sdestub_add_raster_column>("sdestub_add_raster_column")(7, "GIS.DEM", "RASTER", "heights");
    Funcio<PFN_sdestub_set_raster_column_srid>("sdestub_set_raster_column_srid")(7, 25831);
    Funcio<PFN_sdestub_add_raster_column>("sdestub_add_raster_column")(8, "GIS.SCAN", "RASTER", "");
    Funcio<PFN_sdestub_add_raster>("sdestub_add_raster")(7, 3, "2024 survey");
    const SE_ENVELOPE e = {400000, 4500000, 401000, 4500500};
    // The 4 is the highest level, the 1 says that statistics exist, and -2.5 and 912 are their
    // minimum and maximum.
    Funcio<PFN_sdestub_add_band>("sdestub_add_band")(3, 30, 1, "height", SE_PIXEL_TYPE_32BIT_REAL, 1001, 501, 128,
                                                      128, 4, &e, 1, -2.5, 912.0);
    SE_RASCOLINFO col = nullptr;
    SE_COORDREF cr = nullptr;
    ASSERT_EQ(f.pSE_rascolinfo_create(&col), 0);
    ASSERT_EQ(f.pSE_coordref_create(&cr), 0);
    ASSERT_EQ(f.pSE_rastercolumn_get_info_by_id(connexio, 7, col), 0);
    int32_t srid = 0;
    ASSERT_EQ(f.pSE_rascolinfo_get_coordref(col, cr), 0);
    f.pSE_coordref_get_id(cr, &srid);
    EXPECT_EQ(srid, 25831);
    // The same handle is filled again, so loading column 8 must also clear the reference left by
    // column 7.
    ASSERT_EQ(f.pSE_rastercolumn_get_info_by_id(connexio, 8, col), 0);
    EXPECT_EQ(f.pSE_rascolinfo_get_coordref(col, cr), SE_NO_COORDREF);

    SE_RASTERINFO ri = nullptr;
    ASSERT_EQ(f.pSE_rasterinfo_create(&ri), 0);
    ASSERT_EQ(f.pSE_raster_get_info_by_id(connexio, 7, 3, ri), 0);
    char text[SE_MAX_DESCRIPTION_LEN];
    ASSERT_EQ(f.pSE_rasterinfo_get_description(ri, text), 0);
    EXPECT_STREQ(text, "2024 survey");
    SE_RASBANDINFO *bandes = nullptr;
    int32_t n = 0;
    ASSERT_EQ(f.pSE_raster_get_bands(connexio, ri, &bandes, &n), 0);
    ASSERT_EQ(n, 1);
    SE_RASBANDINFO propia = nullptr;
    ASSERT_EQ(f.pSE_rasbandinfo_create(&propia), 0);
    // The list comes from the library and is released as a whole. Duplicating into a handle of the
    // test's own keeps the band readable afterwards.
    ASSERT_EQ(f.pSE_rasbandinfo_duplicate(bandes[0], propia), 0);
    f.pSE_rasterband_free_info_list(n, bandes);
    int32_t tipus = 0, w = 0, h = 0, nivell = 0;
    double maxim = 0;
    SE_ENVELOPE ambit{};
    EXPECT_EQ(f.pSE_rasbandinfo_get_pixel_type(propia, &tipus), 0);
    EXPECT_EQ(tipus, SE_PIXEL_TYPE_32BIT_REAL);
    EXPECT_EQ(f.pSE_rasbandinfo_get_band_size(propia, &w, &h), 0);
    EXPECT_EQ(w * 1000 + h, 1001501);
    EXPECT_EQ(f.pSE_rasbandinfo_get_max_level(propia, &nivell), 0);
    EXPECT_EQ(nivell, 4);
    EXPECT_EQ(f.pSE_rasbandinfo_has_stats(propia), 1);
    EXPECT_EQ(f.pSE_rasbandinfo_get_stats_max(propia, &maxim), 0);
    EXPECT_EQ(maxim, 912.0);
    EXPECT_EQ(f.pSE_rasbandinfo_get_extent(propia, &ambit), 0);
    EXPECT_EQ(ambit.maxy, 4500500);
    f.pSE_rasbandinfo_free(propia);
    f.pSE_rasterinfo_free(ri);
    f.pSE_rascolinfo_free(col);
    f.pSE_coordref_free(cr);
    for (int32_t t : {SDESTUB_RASCOLINFO, SDESTUB_RASTERINFO, SDESTUB_RASBANDINFO, SDESTUB_COORDREF})
        EXPECT_EQ(Creats(t), Alliberats(t));
    EXPECT_EQ(CridesSenseResposta(), 0);
}
} // namespace

namespace
{
TEST_F(ServidorSDE, TilesOfALevelWithAndWithoutMasks)
{
    Funcio<PFN_sdestub_add_raster_column>("sdestub_add_raster_column")(7, "GIS.ORTHO", "RASTER", "");
    Funcio<PFN_sdestub_add_raster>("sdestub_add_raster")(7, 2, "older");
    Funcio<PFN_sdestub_add_raster>("sdestub_add_raster")(7, 3, "newer");
    const SE_ENVELOPE e = {0, 0, 300, 200};
    auto banda = Funcio<PFN_sdestub_add_band>("sdestub_add_band");
    banda(2, 20, 1, "grey", SE_PIXEL_TYPE_8BIT_U, 30, 20, 16, 16, 0, &e, 0, 0, 0);
    banda(3, 30, 1, "red", SE_PIXEL_TYPE_8BIT_U, 300, 200, 64, 64, 2, &e, 0, 0, 0);
    banda(3, 31, 2, "heights", SE_PIXEL_TYPE_16BIT_S, 300, 200, 64, 64, 2, &e, 0, 0, 0);
    Funcio<PFN_sdestub_set_band_mask>("sdestub_set_band_mask")(31, 1);

    // The ids of the column's rasters, bound as integers.
    SE_STREAM s = nullptr;
    ASSERT_EQ(f.pSE_stream_create(connexio, &s), 0);
    ASSERT_EQ(f.pSE_stream_prepare_sql(s, "select RASTER from GIS.ORTHO"), 0);
    int32_t id = 0;
    int16_t indicador = 0;
    // The stream keeps the addresses of id and indicador and writes them on each fetch, so both
    // must outlive the loop.
    ASSERT_EQ(f.pSE_stream_bind_output_column(s, 1, &id, &indicador), 0);
    ASSERT_EQ(f.pSE_stream_execute(s), 0);
    std::vector<int32_t> ids;
    while (f.pSE_stream_fetch(s) == 0)
    {
        EXPECT_EQ(indicador, SE_IS_NOT_NULL_VALUE);
        ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 3}));
    f.pSE_stream_close(s, 1);

    // The raster's attribute through a bound raster column, then its tiles.
    SE_RASTERATTR atribut = nullptr;
    SE_QUERYINFO q = nullptr;
    ASSERT_EQ(f.pSE_rasterattr_create(&atribut, 0), 0);
    ASSERT_EQ(f.pSE_queryinfo_create(&q), 0);
    const char *taules[] = {"GIS.ORTHO"}, *columnes[] = {"RASTER"};
    f.pSE_queryinfo_set_tables(q, 1, taules, nullptr);
    f.pSE_queryinfo_set_columns(q, 1, columnes);
    ASSERT_EQ(f.pSE_stream_query_with_info(s, q), 0);
    // The stream no longer needs the query description once it has been given it.
    f.pSE_queryinfo_free(q);
    // The raster handle itself is bound, not its address; a fetch fills the attribute behind it.
    ASSERT_EQ(f.pSE_stream_bind_output_column(s, 1, atribut, &indicador), 0);
    ASSERT_EQ(f.pSE_stream_execute(s), 0);
    // id still holds 3 from the loop above. Unless it is reset, the next loop ends before its
    // first fetch and the attribute is never filled.
    id = -1;
    // id is tested before the fetch, so the stream stays on the row of raster 3, whose tiles are
    // queried below.
    while (id != 3 && f.pSE_stream_fetch(s) == 0)
        if (indicador == SE_IS_NOT_NULL_VALUE) f.pSE_rasterattr_get_raster_id(atribut, &id);
    ASSERT_EQ(id, 3);
    int32_t maxim = 0, w = 0, h = 0, nb = 0, tw = 0, th = 0, tipus = 0;
    EXPECT_EQ(f.pSE_rasterattr_get_max_level(atribut, &maxim, nullptr), 0);
    EXPECT_EQ(maxim, 2);
    EXPECT_EQ(f.pSE_rasterattr_get_image_size_by_level(atribut, &w, &h, nullptr, nullptr, &nb, 1), 0);
    // Level 1 halves 300 x 200 to 150 x 100, and there are two bands: 150 * 10000 + 100 * 10 + 2 =
    // 1501002.
    EXPECT_EQ(w * 10000 + h * 10 + nb, 1501002);
    EXPECT_EQ(f.pSE_rasterattr_get_tile_size(atribut, &tw, &th), 0);
    EXPECT_EQ(tw * 100 + th, 6464);
    EXPECT_EQ(f.pSE_rasterattr_get_pixel_type(atribut, &tipus), 0);
    EXPECT_EQ(tipus, SE_PIXEL_TYPE_8BIT_U);
    // Nothing is fetched through the bound column from here on, so the attribute can go; the
    // stream stays open on its row for the tiles.
    f.pSE_rasterattr_free(atribut);

    SE_RASCONSTRAINT c = nullptr;
    SE_RASTILEINFO t = nullptr;
    ASSERT_EQ(f.pSE_rasconstraint_create(&c), 0);
    ASSERT_EQ(f.pSE_rastileinfo_create(&t), 0);
    const int32_t bandes[] = {1, 2};
    ASSERT_EQ(f.pSE_rasconstraint_set_bands(c, 2, bandes), 0);
    // Level 1 is 150 x 100: 3 x 2 tiles a band; the envelope keeps the last two columns.
    ASSERT_EQ(f.pSE_rasconstraint_set_level(c, 1), 0);
    // The arguments are lowest column and row, then highest column and row. Columns 1 to 5 and
    // rows 0 to 9 reach past the level and are cut to 1 to 2 and 0 to 1, which leaves four tiles a
    // band.
    ASSERT_EQ(f.pSE_rasconstraint_set_envelope(c, 1, 0, 5, 9), 0);
    ASSERT_EQ(f.pSE_stream_query_raster_tile(s, c), 0);
    // Keeps what is compared by value, in the order of the expected list. The pixel and mask
    // pointers are left out, as t is refilled by the next tile.
    struct VISTA
    {
        int32_t banda, fila, columna, longitud;
        bool mascara;
        uint8_t primer;
        bool operator==(const VISTA &) const = default;
    };
    std::vector<VISTA> vistes;
    while (f.pSE_stream_get_raster_tile(s, t) == 0)
    {
        VISTA v{};
        int32_t nivell = -1;
        void *dades = nullptr;
        const uint8_t *mascara = nullptr;
        f.pSE_rastileinfo_get_band_id(t, &v.banda);
        f.pSE_rastileinfo_get_rowcol(t, &v.fila, &v.columna);
        f.pSE_rastileinfo_get_level(t, &nivell);
        EXPECT_EQ(nivell, 1);
        ASSERT_EQ(f.pSE_rastileinfo_get_pixel_data(t, &dades, &v.longitud, &mascara), 0);
        v.mascara = mascara != nullptr;
        if (mascara)
        {
            EXPECT_EQ(mascara[0], 0x7F);
        }
        v.primer = static_cast<const uint8_t *>(dades)[0];
        vistes.push_back(v);
    }
    // Tiles come by band, then row, then column. An edge tile is still full size: 64 * 64 cells
    // are 4096 bytes, or 8192 at 16 bits. The first byte rises by 7 a column, 5 a row and 1 a
    // band, so a swapped tile shows.
    const std::vector<VISTA> esperat = {
        {30, 0, 1, 4096, false, 40}, {30, 0, 2, 4096, false, 47}, {30, 1, 1, 4096, false, 45},
        {30, 1, 2, 4096, false, 52}, {31, 0, 1, 8192, true, 41},  {31, 0, 2, 8192, true, 48},
        {31, 1, 1, 8192, true, 46},  {31, 1, 2, 8192, true, 53},
    };
    EXPECT_TRUE(vistes == esperat);
    // A level above the band's highest is refused.
    ASSERT_EQ(f.pSE_rasconstraint_set_level(c, 3), 0);
    // set_level accepts 3 although the bands stop at 2; the refusal comes when the tiles are
    // queried.
    EXPECT_EQ(f.pSE_stream_query_raster_tile(s, c), SE_FAILURE);
    f.pSE_rastileinfo_free(t);
    f.pSE_stream_free(s);
    f.pSE_rasconstraint_free(c);
    for (int32_t k : {SDESTUB_RASCONSTRAINT, SDESTUB_RASTILEINFO, SDESTUB_STREAM, SDESTUB_RASTERATTR, SDESTUB_QUERYINFO})
        EXPECT_EQ(Creats(k), Alliberats(k));
    EXPECT_EQ(CridesSenseResposta(), 0);
}
} // namespace
