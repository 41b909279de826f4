// The old documentation of a raster band: the ".doc" file beside an ".img" (and IDRISI's own
// ".rdc"), held in memory as one DOC_RASTER record; its table of data types, reader, writer,
// copy, release and setters.
#pragma once

#include <cstdint>

struct DOC_RASTER
{
    char file_title[255];
    char data_type[18];
    int16_t cell_bytes;  // 1, 2 or 4; negative for run-length and other compressed types; 0 for bit
    uint8_t value_bytes; // 0 for bit, else 1, 2 or 4
    int8_t type_code;
    int16_t file_type; // 1 binary, 2 ascii, 3 packed binary (the writer takes 0 as binary)
    int32_t columns;
    int32_t row_bytes; // 0 when rows have no fixed size
    int32_t rows;
    char ref_system[80];
    char ref_units[66];
    float unit_dist;
    double min_X;
    double max_X;
    double min_Y;
    double max_Y;
    double cell_X;
    double cell_Y;
    char posn_error[20];
    char resolution[20];
    double min_value;
    double max_value;
    char value_units[66];
    char value_error[25];
    char flag_value[25];
    uint8_t flag_defined; // 1 when flag_value is a number
    char flag_defn[66];
    int32_t legend_cats;
    char **categories; // at least 256 slots, null when legend_cats is 0
    char *comment;     // comment lines, each ended by a line feed
};

// Type code of a "bit" band whose data file packs its bits without padding the rows.
#define TIPUS_DOC_BIT_EMPAQUETAT 10

// The type fields from data_type (names compared exactly): 0 known, 1 unknown (unchanged).
int AssignaTipusDadesDocRaster(DOC_RASTER *doc);
// data_type from type_code: 0 named, 1 for any other code (0 and 10 included; unchanged).
int DonaNomTipusDadesDocRaster(DOC_RASTER *doc);

// A new record from the band's documentation (the path of the band, of its ".doc", ".rdc" or
// ".rst"); null after a message, or silently when the file cannot be opened. `flags` has no
// effect.
DOC_RASTER *LlegeixDocRaster(const char *cami, uint8_t flags);
// Writes the ".doc" of the path (or, for an extension other than "doc", "gif" and "img", the
// path itself); the previous file stays until the new one is complete. 0 written, 1 empty path,
// 3 the file cannot be created, 4 write error or unknown file type. Adds the trace lines to the
// record's comment and fills an empty resolution with the cell size.
int EscriuDocRaster(DOC_RASTER *doc, const char *cami);
DOC_RASTER *DuplicaDocRaster(const DOC_RASTER *doc);
void AlliberaCategoriesDocRaster(DOC_RASTER *doc);
void AlliberaComentariDocRaster(DOC_RASTER *doc);
void AlliberaDocRaster(DOC_RASTER *doc);

// 0 done, 1 negative index, 2 out of memory (message 264). Flag bit 0 joins a different name to
// a non-blank one already there as "new / old".
int PosaNomCategoriaDoc(DOC_RASTER *doc, const char *nom, int32_t index, uint32_t flags);
// A text of 255 or more characters is cut to 251 and "...".
void PosaTitolDocRaster(DOC_RASTER *doc, const char *text);
// 0, or 1 after message 264 (the comment is then null).
int AfegeixComentariDocRaster(DOC_RASTER *doc, const char *text);

// Gives the record a NODATA: the value as its NODATA text (9 significant digits for the real and
// double types, else the whole number toward zero) and the flag set. 0.
int PosaNoDataDocRaster(DOC_RASTER *doc, double valor);
