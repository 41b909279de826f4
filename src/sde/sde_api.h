// The interface of the SDE client library ("sde.dll", "libsde.so" here) as this project calls it:
// the records, codes and one function-pointer type for each function that the loader looks up.
// The layout is the project's own, written from what the callers rely on; the loader and the
// tests' stand-in library are both built against this header and nothing else.
#pragma once

#include <cstdint>
#include <ctime>

extern "C" {

// Opaque handles.
typedef void *SE_CONNECTION;
// Every handle type in this block is the same void pointer to the compiler, so a stream passed
// where a shape is wanted compiles without a warning. A layer record is made by
// SE_layerinfo_create before SE_layer_get_info or SE_layer_get_info_by_id can fill it, since both
// take the handle itself and not its address; SE_layerinfo_free releases it.
typedef void *SE_LAYERINFO;
// SE_layerinfo_get_coordref and SE_rascolinfo_get_coordref take the handle by value and write into
// it, so one from SE_coordref_create must exist first. SE_layerinfo_create and SE_shape_create
// also take one as their first argument.
typedef void *SE_COORDREF;
// A stream belongs to the connection given to SE_stream_create. A query is set on it first, by
// SE_stream_prepare_sql or SE_stream_query_with_info, then executed, and only then fetched; column
// values are read after a fetch has succeeded. SE_stream_close and SE_stream_free are separate
// calls: the handle remains to be freed after a close.
typedef void *SE_STREAM;
typedef void *SE_SHAPE;
typedef void *SE_QUERYINFO;
typedef void *SE_COLUMNINFO;
// No create function is declared for this type: the handles come as an array from
// SE_metadata_get_info_list and go back together through SE_metadata_free_info_list, which takes
// the count first and the array second, the reverse of the getter.
typedef void *SE_METADATAINFO;
typedef void *SE_RASCOLINFO;
typedef void *SE_RASTERINFO;
// SE_raster_get_bands gives an array of these that SE_rasterband_free_info_list releases at once.
// To keep one band beyond that, make a target with SE_rasbandinfo_create and copy into it with
// SE_rasbandinfo_duplicate, which takes both handles by value.
typedef void *SE_RASBANDINFO;
// This is the handle that a bound raster column receives at each fetch, so the variable given to
// SE_stream_bind_output_column must stay in place as long as rows are fetched.
typedef void *SE_RASTERATTR;
typedef void *SE_RASCONSTRAINT;
// One tile of the answer: SE_stream_get_raster_tile fills a handle made by SE_rastileinfo_create,
// and the SE_rastileinfo_get functions then read band, row, column, level and pixels from it. The
// pixel data and the mask come back through pointers that the call sets, with no buffer passed in
// by the caller.
typedef void *SE_RASTILEINFO;
typedef void *SE_SQL_CONSTRUCT;
typedef void *SE_STATS;

// 16-bit characters (UTF-16) of wide strings.
typedef uint16_t SE_WCHAR;

// The size of err_msg1 in SE_ERROR. SE_error_get_string is given a bare char pointer and no
// length, so the caller must provide a large enough buffer; the callee cannot check it.
#define SE_MAX_MESSAGE_LENGTH 512
// This size and the next one are part of the layout of SE_FILTER, which the library reads as raw
// memory. A change here moves every member after the table name.
#define SE_QUALIFIED_TABLE_NAME 226
#define SE_MAX_COLUMN_LEN 32
#define SE_MAX_DESCRIPTION_LEN 65
#define SE_MAX_SERVER_LEN 80

// Result codes.
#define SE_SUCCESS 0
// Negative like the error codes, yet it is the normal end of a fetch loop: SE_stream_fetch returns
// it when no row is left. Code that treats everything other than SE_SUCCESS as a failure has to
// test for this value first.
#define SE_FINISHED (-4)
#define SE_TOO_MANY_CONNECTIONS (-7)
#define SE_INVALID_USER (-9)
#define SE_FAILURE (-1)
#define SE_SDE_NOT_STARTED (-100)
#define SE_TASKS_EXCEEDED (-102)
#define SE_INVALID_DATABASE (-162)
#define SE_INVALID_POLYGON (-154)
#define SE_INVALID_SHAPE (-155)
#define SE_NO_COORDREF (-278)
// A value getter such as SE_stream_get_integer reports a null column by this return code and not
// through the value it was asked for. It is a different thing from SE_IS_NULL_VALUE, which is
// found in the indicator of a bound column.
#define SE_NULL_VALUE (-1004)

// Shape types.
#define SG_NIL_SHAPE 0
#define SG_POINT_SHAPE 1
#define SG_LINE_SHAPE 2
#define SG_SIMPLE_LINE_SHAPE 4
#define SG_AREA_SHAPE 8
// The multipart codes are the single ones plus 256: 256 + 1 = 257 for points, 256 + 2 = 258 for
// lines, 256 + 4 = 260 for simple lines and 256 + 8 = 264 for areas. Code that accepts a kind of
// shape must list both its codes, as TipusFormaArcs does.
#define SG_MULTI_POINT_SHAPE 257
#define SG_MULTI_LINE_SHAPE 258
#define SG_MULTI_SIMPLE_LINE_SHAPE 260
#define SG_MULTI_AREA_SHAPE 264

// Shape-type mask of a layer.
#define SE_NIL_TYPE_MASK 1
// From here each bit is twice the single shape code: SG_POINT_SHAPE 1 gives 2, SG_AREA_SHAPE 8
// gives 16, while nil, whose code is 0, has bit 1. The bits add up, so a layer that admits lines
// and areas has 4 + 16 = 20, and a kind is tested with & and not with ==.
#define SE_POINT_TYPE_MASK 2
#define SE_LINE_TYPE_MASK 4
#define SE_SIMPLE_LINE_TYPE_MASK 8
#define SE_AREA_TYPE_MASK 16

// Column types.
#define SE_SMALLINT_TYPE 1
#define SE_INTEGER_TYPE 2
#define SE_FLOAT_TYPE 3
#define SE_DOUBLE_TYPE 4
// Text read with SE_stream_get_string into char; SE_NSTRING_TYPE is read with
// SE_stream_get_nstring into SE_WCHAR. The two need different buffers, so the type has to be known
// before the value is asked for.
#define SE_STRING_TYPE 5
#define SE_BLOB_TYPE 6
// Read by SE_stream_get_date into a struct tm, which by the C standard counts months from 0 and
// years from 1900: March 2004 is tm_mon 2 and tm_year 104.
#define SE_DATE_TYPE 7
// The column's geometry comes through SE_stream_get_shape into a shape handle that already exists.
// The 8 here is unrelated to SG_AREA_SHAPE, which has the same number in another list.
#define SE_SHAPE_TYPE 8
#define SE_RASTER_TYPE 9
#define SE_XML_TYPE 10
#define SE_INT64_TYPE 11
#define SE_UUID_TYPE 12
#define SE_CLOB_TYPE 13
#define SE_NSTRING_TYPE 14

// Row-id kinds of a column.
#define SE_REGISTRATION_ROW_ID_COLUMN_TYPE_NONE 0
#define SE_REGISTRATION_ROW_ID_COLUMN_TYPE_SDE 1
#define SE_REGISTRATION_ROW_ID_COLUMN_TYPE_USER 2

// Pixel types: bit depth times 8, plus 1 signed, plus 2 real.
#define SE_PIXEL_TYPE_1BIT 8
#define SE_PIXEL_TYPE_4BIT 32
#define SE_PIXEL_TYPE_8BIT_U 64
// The depth is recovered by dividing by 8, because the addends stay below 8: 65 / 8 = 8 bits, 129
// / 8 = 16 bits, 258 / 8 = 32 bits. Bit 0 tells signed from unsigned, 65 against 64.
#define SE_PIXEL_TYPE_8BIT_S 65
#define SE_PIXEL_TYPE_16BIT_U 128
#define SE_PIXEL_TYPE_16BIT_S 129
#define SE_PIXEL_TYPE_32BIT_U 256
#define SE_PIXEL_TYPE_32BIT_S 257
#define SE_PIXEL_TYPE_32BIT_REAL 258
#define SE_PIXEL_TYPE_64BIT_REAL 512

// Indicators of a bound output column.
#define SE_IS_NULL_VALUE 1
// Neither indicator is 0, so a variable that starts at zero and still holds zero has not been
// written by a fetch.
#define SE_IS_NOT_NULL_VALUE 2

// Spatial filter methods and kinds.
#define SM_ENVP 0
#define SM_AI 6
#define SE_SHAPE_FILTER 1

// Passed by address between the project and the library, so the order of the four doubles is
// fixed: both minimums come first, then both maximums. SE_rasconstraint_set_envelope does not use
// this record but takes four int32_t values in the same order.
struct SE_ENVELOPE
{
    double minx, miny, maxx, maxy;
};

// Two doubles, 16 bytes, with no room for height or measure: the shape functions take those in
// separate z and m arrays that run parallel to the points.
struct SE_POINT
{
    double x, y;
};

// Filled by SE_connection_create and by SE_stream_get_ext_error. The first of them needs it as an
// argument because, when a connection fails, there is no handle yet to ask for details.
struct SE_ERROR
{
    int32_t sde_error;
    // In SDE the extended code is that of the database underneath, so its meaning depends on that
    // database and it cannot be compared with the SE_ codes above.
    int32_t ext_error;
    char err_msg1[SE_MAX_MESSAGE_LENGTH];
};

// No packing is asked for, so the compiler's natural alignment applies: the name takes 32 bytes,
// the two int32_t values reach 40, the three int16_t values reach 46, and the record is padded to
// 48. SE_table_describe returns an array of these, walked with that stride and released by
// SE_table_free_descriptions.
struct SE_COLUMN_DEF
{
    char column_name[SE_MAX_COLUMN_LEN];
    int32_t sde_type;
    int32_t size;
    int16_t decimal_digits;
    int16_t nulls_allowed;
    // Holds one of the SE_REGISTRATION_ROW_ID_COLUMN_TYPE values, which tell whether the column is
    // the row id and who assigns its numbers.
    int16_t row_id_type;
};

// With natural alignment the two names end at 226 + 32 = 258, so two bytes of padding put
// filter_type at 260. In a 64-bit build the shape handle is at 264, method at 272 and truth at
// 276. SE_stream_set_spatial_constraints takes an array of these and its count as an int16_t.
struct SE_FILTER
{
    char table[SE_QUALIFIED_TABLE_NAME];
    char column[SE_MAX_COLUMN_LEN];
    int32_t filter_type;
    // A borrowed handle: the record has no destructor, so whoever created the shape frees it, and
    // not while the filter is still in use.
    SE_SHAPE shape;
    int32_t method;
    int32_t truth;
};

// The length is a signed 32-bit number and travels beside the pointer because a blob may contain
// zero bytes, which rules out finding its end as in a C string.
struct SE_BLOB_INFO
{
    int32_t blob_length;
    char *blob_buffer;
};

// The functions, in the order the loader looks them up: name and parameters. Every function
// returns an int32_t result code. A bound output column (SE_stream_bind_output_column) receives
// its value and indicator at each fetch: a 32-bit integer for an integer column, the raster
// attribute handle for a raster column. SE_rastileinfo_get_pixel_data gives the tile's mask of
// valid pixels (one bit a pixel, first pixel in the high bit, one row of ceil(tile width / 8) bytes
// for each tile row) when asked and the tile has one.
#define SDE_FUNCIONS(X)                                                                              \
    X(SE_stream_prepare_sql, (SE_STREAM stream, const char *sql))                                    \
    X(SE_stream_get_ext_error, (SE_STREAM stream, SE_ERROR *error))                                  \
    X(SE_error_get_string, (int32_t code, char *text))                                               \
    X(SE_connection_create, (const char *server, const char *instance, const char *database,         \
                             const char *user, const char *password, SE_ERROR *error,                \
                             SE_CONNECTION *connection))                                             \
    X(SE_connection_free, (SE_CONNECTION connection))                                                \
    X(SE_database_list, (SE_CONNECTION connection, char ***list, int32_t *count))                    \
    X(SE_database_free_list, (char **list, int32_t count))                                           \
    X(SE_layer_get_info, (SE_CONNECTION connection, const char *table, const char *column,           \
                          SE_LAYERINFO layer))                                                       \
    X(SE_layer_get_info_list, (SE_CONNECTION connection, SE_LAYERINFO **list, int32_t *count))       \
    X(SE_layerinfo_create, (SE_COORDREF coordref, SE_LAYERINFO *layer))                              \
    X(SE_layerinfo_free, (SE_LAYERINFO layer))                                                       \
    X(SE_layerinfo_get_id, (SE_LAYERINFO layer, int32_t *id))                                        \
    X(SE_layerinfo_duplicate, (SE_LAYERINFO source, SE_LAYERINFO target))                            \
    X(SE_layer_free_info_list, (int32_t count, SE_LAYERINFO *list))                                  \
    X(SE_layer_get_info_by_id, (SE_CONNECTION connection, int32_t id, SE_LAYERINFO layer))           \
    X(SE_layerinfo_get_spatial_column, (SE_LAYERINFO layer, char *table, char *column))              \
    X(SE_sql_construct_free, (SE_SQL_CONSTRUCT construct))                                           \
    X(SE_sql_construct_alloc, (int32_t num_tables, SE_SQL_CONSTRUCT *construct))                     \
    X(SE_table_calculate_stats, (SE_CONNECTION connection, const char *table, const char *column,    \
                                 SE_STATS *stats))                                                   \
    X(SE_stream_query_with_info, (SE_STREAM stream, SE_QUERYINFO query))                             \
    X(SE_stream_set_spatial_constraints, (SE_STREAM stream, int16_t search_order, int32_t masks,     \
                                          int16_t num_filters, const SE_FILTER *filters))            \
    X(SE_shape_generate_rectangle, (const SE_ENVELOPE *envelope, SE_SHAPE shape))                    \
    X(SE_shape_generate_polygon, (int32_t num_points, int32_t num_parts, const int32_t *offsets,     \
                                  const SE_POINT *points, const double *z, const double *m,          \
                                  SE_SHAPE shape))                                                   \
    X(SE_shape_generate_line, (int32_t num_points, int32_t num_parts, const int32_t *offsets,        \
                               const SE_POINT *points, const double *z, const double *m,             \
                               SE_SHAPE shape))                                                      \
    X(SE_shape_generate_point, (int32_t num_points, const SE_POINT *points, const double *z,         \
                                const double *m, SE_SHAPE shape))                                    \
    X(SE_shape_generate_circle, (const SE_POINT *centre, double radius, SE_SHAPE shape))             \
    X(SE_stream_execute, (SE_STREAM stream))                                                         \
    X(SE_stream_free, (SE_STREAM stream))                                                            \
    X(SE_stream_close, (SE_STREAM stream, int32_t reset))                                            \
    X(SE_stream_num_result_columns, (SE_STREAM stream, int16_t *count))                              \
    X(SE_stream_create, (SE_CONNECTION connection, SE_STREAM *stream))                               \
    X(SE_stream_describe_column, (SE_STREAM stream, int16_t column, SE_COLUMN_DEF *definition))      \
    X(SE_stream_bind_output_column, (SE_STREAM stream, int16_t column, void *value,                  \
                                     int16_t *indicator))                                            \
    X(SE_stream_fetch, (SE_STREAM stream))                                                           \
    X(SE_layerinfo_get_description, (SE_LAYERINFO layer, char *description))                        \
    X(SE_layerinfo_get_envelope, (SE_LAYERINFO layer, SE_ENVELOPE *envelope))                        \
    X(SE_layerinfo_get_shape_types, (SE_LAYERINFO layer, int32_t *mask))                             \
    X(SE_shape_create, (SE_COORDREF coordref, SE_SHAPE *shape))                                      \
    X(SE_shape_free, (SE_SHAPE shape))                                                               \
    X(SE_shape_get_num_points, (SE_SHAPE shape, int32_t part, int32_t subpart, int32_t *count))      \
    X(SE_shape_get_points, (SE_SHAPE shape, int32_t part, int32_t subpart, SE_POINT *points,         \
                            double *z, double *m))                                                   \
    X(SE_shape_get_all_points, (SE_SHAPE shape, int32_t rotation, int32_t *part_offsets,             \
                                int32_t *subpart_offsets, SE_POINT *points, double *z, double *m))   \
    X(SE_shape_is_point, (SE_SHAPE shape))                                                           \
    X(SE_stream_get_shape, (SE_STREAM stream, int16_t column, SE_SHAPE shape))                       \
    X(SE_shape_get_type, (SE_SHAPE shape, int32_t *type))                                            \
    X(SE_shape_get_num_parts, (SE_SHAPE shape, int32_t *parts, int32_t *subparts))                   \
    X(SE_shape_get_num_subparts, (SE_SHAPE shape, int32_t part, int32_t *subparts))                  \
    X(SE_stream_get_smallint, (SE_STREAM stream, int16_t column, int16_t *value))                    \
    X(SE_stream_get_integer, (SE_STREAM stream, int16_t column, int32_t *value))                     \
    X(SE_stream_get_int64, (SE_STREAM stream, int16_t column, int64_t *value))                       \
    X(SE_stream_get_float, (SE_STREAM stream, int16_t column, float *value))                         \
    X(SE_stream_get_double, (SE_STREAM stream, int16_t column, double *value))                       \
    X(SE_stream_get_string, (SE_STREAM stream, int16_t column, char *value))                         \
    X(SE_stream_get_nstring, (SE_STREAM stream, int16_t column, SE_WCHAR *value))                    \
    X(SE_stream_get_blob, (SE_STREAM stream, int16_t column, SE_BLOB_INFO *value))                   \
    X(SE_stream_get_date, (SE_STREAM stream, int16_t column, struct tm *value))                      \
    X(SE_layerinfo_get_coordref, (SE_LAYERINFO layer, SE_COORDREF coordref))                         \
    X(SE_coordref_create, (SE_COORDREF *coordref))                                                   \
    X(SE_coordref_free, (SE_COORDREF coordref))                                                      \
    X(SE_coordref_get_id, (SE_COORDREF coordref, int32_t *srid))                                     \
    X(SE_columninfo_get_object_id, (SE_COLUMNINFO column, int32_t *id))                              \
    X(SE_columninfo_create, (SE_COLUMNINFO *column))                                                 \
    X(SE_layer_shape_attribute_name, (SE_LAYERINFO layer, int32_t attribute, char *name))            \
    X(SE_metadata_get_info_list, (SE_CONNECTION connection, const char *where,                       \
                                  SE_METADATAINFO **list, int32_t *count))                           \
    X(SE_metadata_free_info_list, (int32_t count, SE_METADATAINFO *list))                            \
    X(SE_metadatainfo_get_classname, (SE_METADATAINFO info, char *name))                             \
    X(SE_metadatainfo_get_object_name, (SE_METADATAINFO info, char *name))                           \
    X(SE_table_parse_qualified_name, (SE_CONNECTION connection, const char *qualified,               \
                                      char *database, char *owner, char *table))                     \
    X(SE_queryinfo_set_by_clause, (SE_QUERYINFO query, const char *clause))                          \
    X(SE_queryinfo_create, (SE_QUERYINFO *query))                                                    \
    X(SE_queryinfo_set_tables, (SE_QUERYINFO query, int32_t num_tables, const char **tables,         \
                                const char **aliases))                                               \
    X(SE_queryinfo_set_columns, (SE_QUERYINFO query, int32_t num_columns, const char **columns))     \
    X(SE_queryinfo_set_query_type, (SE_QUERYINFO query, int32_t type))                               \
    X(SE_shape_intersect, (SE_SHAPE a, SE_SHAPE b, int32_t *count, SE_SHAPE **result))               \
    X(SE_layer_get_statistics, (SE_CONNECTION connection, const char *table, const char *column,     \
                                SE_STATS *stats))                                                    \
    X(SE_queryinfo_free, (SE_QUERYINFO query))                                                       \
    X(SE_queryinfo_set_entity_type, (SE_QUERYINFO query, int32_t type))                              \
    X(SE_queryinfo_set_where_clause, (SE_QUERYINFO query, const char *where))                        \
    X(SE_stream_calculate_table_statistics, (SE_STREAM stream, const char *column, int32_t mask,     \
                                             SE_STATS *stats))                                       \
    X(SE_columninfo_free, (SE_COLUMNINFO column))                                                    \
    X(SE_table_describe, (SE_CONNECTION connection, const char *table, int16_t *count,               \
                          SE_COLUMN_DEF **definitions))                                              \
    X(SE_table_free_descriptions, (SE_COLUMN_DEF * definitions))                                     \
    X(SE_layerinfo_is_3D, (SE_LAYERINFO layer))                                                      \
    X(SE_shape_get_extent, (SE_SHAPE shape, int32_t part, SE_ENVELOPE *envelope))                    \
    X(SE_rastercolumn_get_info_list, (SE_CONNECTION connection, SE_RASCOLINFO **list,                \
                                      int32_t *count))                                               \
    X(SE_rastercolumn_get_info_by_id, (SE_CONNECTION connection, int32_t id, SE_RASCOLINFO info))    \
    X(SE_rastercolumn_get_info_by_name, (SE_CONNECTION connection, const char *table,                \
                                         const char *column, SE_RASCOLINFO info))                    \
    X(SE_rastercolumn_free_info_list, (int32_t count, SE_RASCOLINFO *list))                          \
    X(SE_rascolinfo_create, (SE_RASCOLINFO *info))                                                   \
    X(SE_rascolinfo_free, (SE_RASCOLINFO info))                                                      \
    X(SE_rascolinfo_get_raster_column, (SE_RASCOLINFO info, char *table, char *column))              \
    X(SE_rascolinfo_get_id, (SE_RASCOLINFO info, int32_t *id))                                       \
    X(SE_rascolinfo_get_coordref, (SE_RASCOLINFO info, SE_COORDREF coordref))                        \
    X(SE_rascolinfo_get_description, (SE_RASCOLINFO info, char *description))                       \
    X(SE_rasterinfo_create, (SE_RASTERINFO *info))                                                   \
    X(SE_rasterinfo_free, (SE_RASTERINFO info))                                                      \
    X(SE_rasterinfo_get_description, (SE_RASTERINFO info, char *description))                       \
    X(SE_rasterinfo_get_raster_id, (SE_RASTERINFO info, int32_t *id))                                \
    X(SE_raster_get_info_by_id, (SE_CONNECTION connection, int32_t column_id, int32_t raster_id,     \
                                 SE_RASTERINFO info))                                                \
    X(SE_raster_get_bands, (SE_CONNECTION connection, SE_RASTERINFO info, SE_RASBANDINFO **list,     \
                            int32_t *count))                                                         \
    X(SE_rasterband_free_info_list, (int32_t count, SE_RASBANDINFO *list))                           \
    X(SE_rasbandinfo_create, (SE_RASBANDINFO *info))                                                 \
    X(SE_rasbandinfo_duplicate, (SE_RASBANDINFO source, SE_RASBANDINFO target))                      \
    X(SE_rasbandinfo_free, (SE_RASBANDINFO info))                                                    \
    X(SE_rasbandinfo_get_id, (SE_RASBANDINFO info, int32_t *id))                                     \
    X(SE_rasbandinfo_get_pixel_type, (SE_RASBANDINFO info, int32_t *type))                           \
    X(SE_rasbandinfo_get_compression_type, (SE_RASBANDINFO info, int32_t *type))                     \
    X(SE_rasbandinfo_get_tile_size, (SE_RASBANDINFO info, int32_t *width, int32_t *height))          \
    X(SE_rasbandinfo_get_band_number, (SE_RASBANDINFO info, int32_t *number))                        \
    X(SE_rasbandinfo_get_time, (SE_RASBANDINFO info, int32_t kind, struct tm *time))                 \
    X(SE_rasbandinfo_get_band_size, (SE_RASBANDINFO info, int32_t *width, int32_t *height))          \
    X(SE_rasbandinfo_get_extent, (SE_RASBANDINFO info, SE_ENVELOPE *extent))                         \
    X(SE_rasbandinfo_get_max_level, (SE_RASBANDINFO info, int32_t *level))                           \
    X(SE_rasbandinfo_get_band_name, (SE_RASBANDINFO info, char *name))                               \
    X(SE_rasbandinfo_has_colormap, (SE_RASBANDINFO info))                                            \
    X(SE_rasbandinfo_has_stats, (SE_RASBANDINFO info))                                               \
    X(SE_rasbandinfo_has_transform_list, (SE_RASBANDINFO info))                                      \
    X(SE_rasbandinfo_get_tile_origin, (SE_RASBANDINFO info, SE_POINT *origin))                       \
    X(SE_rasbandinfo_get_stats_min, (SE_RASBANDINFO info, double *minimum))                          \
    X(SE_rasbandinfo_get_stats_max, (SE_RASBANDINFO info, double *maximum))                          \
    X(SE_rasterattr_create, (SE_RASTERATTR *attr, int32_t flags))                                    \
    X(SE_rasterattr_free, (SE_RASTERATTR attr))                                                      \
    X(SE_rasterattr_get_raster_id, (SE_RASTERATTR attr, int32_t *id))                                \
    X(SE_rasterattr_get_image_size_by_level, (SE_RASTERATTR attr, int32_t *width, int32_t *height,   \
                                              int32_t *offset_x, int32_t *offset_y,                  \
                                              int32_t *num_bands, int32_t level))                    \
    X(SE_rasterattr_get_max_level, (SE_RASTERATTR attr, int32_t *level, int32_t *skip_level1))       \
    X(SE_rasterattr_get_extent_by_level, (SE_RASTERATTR attr, SE_ENVELOPE *extent, double *offset_x, \
                                          double *offset_y, int32_t level))                          \
    X(SE_rasterattr_get_tile_size, (SE_RASTERATTR attr, int32_t *width, int32_t *height))            \
    X(SE_rasterattr_get_num_bands, (SE_RASTERATTR attr, int32_t *count))                             \
    X(SE_rasterattr_get_pixel_type, (SE_RASTERATTR attr, int32_t *type))                             \
    X(SE_rasconstraint_create, (SE_RASCONSTRAINT *constraint))                                       \
    X(SE_rasconstraint_free, (SE_RASCONSTRAINT constraint))                                          \
    X(SE_rasconstraint_reset, (SE_RASCONSTRAINT constraint))                                         \
    X(SE_rasconstraint_set_bands, (SE_RASCONSTRAINT constraint, int32_t count,                       \
                                   const int32_t *band_numbers))                                     \
    X(SE_rasconstraint_set_envelope, (SE_RASCONSTRAINT constraint, int32_t minx, int32_t miny,       \
                                      int32_t maxx, int32_t maxy))                                   \
    X(SE_rasconstraint_set_level, (SE_RASCONSTRAINT constraint, int32_t level))                      \
    X(SE_rasconstraint_set_interleave, (SE_RASCONSTRAINT constraint, int32_t interleave))            \
    X(SE_rastileinfo_create, (SE_RASTILEINFO *tile))                                                 \
    X(SE_rastileinfo_free, (SE_RASTILEINFO tile))                                                    \
    X(SE_rastileinfo_get_band_id, (SE_RASTILEINFO tile, int32_t *id))                                \
    X(SE_rastileinfo_get_rowcol, (SE_RASTILEINFO tile, int32_t *row, int32_t *column))               \
    X(SE_rastileinfo_get_level, (SE_RASTILEINFO tile, int32_t *level))                               \
    X(SE_rastileinfo_get_pixel_data, (SE_RASTILEINFO tile, void **data, int32_t *length,             \
                                      const uint8_t **mask))                                         \
    X(SE_stream_set_raster_constraint, (SE_STREAM stream, SE_RASCONSTRAINT constraint))              \
    X(SE_stream_query_raster_tile, (SE_STREAM stream, SE_RASCONSTRAINT constraint))                  \
    X(SE_stream_get_raster_tile, (SE_STREAM stream, SE_RASTILEINFO tile))

// One pointer type for each function: PFN_SE_name.
#define SDE_TIPUS_PUNTER(nom, parametres) typedef int32_t(*PFN_##nom) parametres;
// Each entry of the list becomes one typedef; X(SE_stream_fetch, (SE_STREAM stream)) gives typedef
// int32_t(*PFN_SE_stream_fetch)(SE_STREAM stream). The parentheses around the parameters are part
// of the entry, so their commas do not split it into more macro arguments. A function added to the
// list gets its pointer type here with no further edit.
SDE_FUNCIONS(SDE_TIPUS_PUNTER)
#undef SDE_TIPUS_PUNTER

} // extern "C"
