// The raster window: one band seen as a grid of cells in the map (size, position, cell sides,
// NODATA) and, when they are held in memory, its cells. The interpolation kernels read windows;
// this unit fills them, reads a whole IMG band into memory to serve as their cells, stores a
// double as one cell of a type, and gives the value of the cell under a point straight from an
// IMG file.
//
// Pixel coordinates: u = (X - minimum X) / cell width, v = rows - (Y - minimum Y) / cell height;
// cell (row r, column c) covers [c, c + 1) x [r, r + 1), row 0 being the northern one.
#pragma once

#include <cstdint>
#include <cstdio>

// Owns nothing: cells, NODATA and work array belong to whoever filled it.
struct FINESTRA_RASTER
{
    void *valors; // rows x columns cells of the band's type, row 0 first; null for a bare grid
    int32_t columnes;
    int32_t files;
    uint8_t TeNoData;
    const void *NoData; // one value of the cells' type
    double CostatX;     // the block median kernel reads both sides as its block size in cells
    double CostatY;
    double MinX;                // west edge of column 0
    double MinY;                // south edge of the last row
    double *treball;            // scratch of the block median kernel: one block
    uint32_t IndicadorsMediana; // options the block median kernel passes to its median
};

// Sets the first nine fields; the work array and the median options stay as they were.
void OmpleFinestraRaster(FINESTRA_RASTER *finestra, void *valors, int32_t columnes, int32_t files,
                         uint8_t te_nodata, const void *nodata, double costat_x, double costat_y,
                         double min_x, double min_y);

// The whole band in its own type in a new heap block (free), read from the start of the file:
// bit rows stay packed (bytes of a bit row each), run-length rows are decoded group by group.
// Null after message 8135 (2^32 bytes or more, before any allocation), 256 (the block), 508
// (a code other than bit, the plain and the run-length codes) or 19 (a read, after the row
// reader's own message).
void *LlegeixImatgeIMGSencera(int32_t files, int32_t columnes, int32_t bytes_fila_bit, int8_t codi,
                              uint8_t bytes_valor, FILE *f);

// Stores the value as one cell of the type: double as is, real rounded to the nearest float,
// integer types truncated toward zero keeping their low 32, 16 or 8 bits (NaN and infinities
// store 0). 0, or 1 for the codes without a value type (bit included), nothing stored.
int32_t ConverteixDoubleATipus(int8_t codi, void *cella, double valor);

// The value of the cell under the point (map coordinates when `mapa` is 1, else column and row),
// read from the IMG file, or `per_defecte` when the point lies outside, the row cannot be read
// or the value is the NODATA.
double DonaValorPuntIMG(const double punt[2], uint8_t mapa, int32_t columnes, int32_t files,
                        uint8_t te_nodata, double nodata, double costat_x, double costat_y, double min_x,
                        double min_y, int8_t codi, int32_t bytes_fila_bit, uint8_t bytes_valor, FILE *f,
                        double per_defecte);
