// The set-up of a row scan: ExecutaTiraFila turns an opened context into a scan ready to run row
// by row. It installs the operations of the scan from one installation table (row operation by
// operation kind, kernel by flag, cell writer, span walker or collectors), allocates the row
// window of the reading kinds, builds the turned grid of kind 9, reads the layer's records or the
// elements of a text layer, keeps one object entry per object that meets the grid with its
// envelope and values, chooses an "auto" output type and fits the values to the output type.
//
// The steps that the set-up runs in turn are also offered one by one, for the callers that fill
// a context themselves.
#pragma once

#include "rasterproc/row_scan_context.h"

#include <cstdint>

// Span walkers of the burning scans and collectors of the statistics scans, by what they do.
enum RECORREGUT_TIRAFILA : int8_t
{
    RECORREGUT_CAP = -1,
    RECORREGUT_MEITAT_CELLA = 0,    // cells whose half lies inside
    RECORREGUT_MEITAT_I_CENTRE = 1, // half-cell rule, then centre rule
    RECORREGUT_CENTRE_CELLA = 2,    // cells whose centre lies inside
};
enum COL_LECTOR_TIRAFILA : int8_t
{
    COL_LECTOR_CAP = -1,
    COL_LECTOR_CLASSES = 0, // class counts per object (small integer types)
    COL_LECTOR_VALORS = 1,  // value lists per object
};

// What the set-up installs for a context.
struct INSTALLACIO_TIRAFILA
{
    OPERACIO_FILA_TIRAFILA operacio_fila; // null while the kind's row operation is not available
    AJUSTADOR_VALOR_TIRAFILA ajusta_valor;
    FUNCIO_INTERPOLACIO interpola;         // reading kinds; null: the caller's own stays
    int32_t mida_minima_nucli;             // rows and columns that the kernel needs
    int32_t files_finestra;                // 1, 3 or 5
    ESCRIPTOR_CELLA_TIRAFILA escriu_cella; // burning kinds
    RECORREGUT_TIRAFILA recorregut;        // burning kinds
    COL_LECTOR_TIRAFILA col_lector;        // kinds 10 and 11
};

// The installation of the context's operation kind, flags, raster name and output data type.
// 0, or 508 for a kind outside 0 .. 12 or for flag 0x100000 with a reading kind. Shows nothing.
int TriaInstallacioTiraFila(const CONTEXT_TIRAFILA *ctx, INSTALLACIO_TIRAFILA *inst);
// The span walker and the collectors of an installation (null while not available).
RECORREGUT_TRAMS_TIRAFILA DonaRecorregutTiraFila(RECORREGUT_TIRAFILA r);

// 0 ready; 1 after a message. On failure what was made stays for AlliberaTiraFila and
// TancaVectorTiraFila. Scans whose row operation or object values are not available fail with
// message 508 before anything is read.
int ExecutaTiraFila(CONTEXT_TIRAFILA *ctx);

// The steps. Each returns 0, or 1 after its message.
// The cell writer, span walker and class collectors of an installation.
void InstallaCollectorsTiraFila(CONTEXT_TIRAFILA *ctx, const INSTALLACIO_TIRAFILA *inst);
// Row window of the reading kinds (message 256 with the bytes asked for).
int ReservaFinestraTiraFila(CONTEXT_TIRAFILA *ctx);
// The grid grown by the margin and, for a rotation angle, turned: frames, rows, columns, cell size
// and extent of the raster description (kind 9; every other kind has its angle and margin 0).
void PreparaMallaTiraFila(CONTEXT_TIRAFILA *ctx);
// The kernel of a reading kind; message 7409 when the grid is too small for it, 508 for 0x100000.
int InstallaNucliTiraFila(CONTEXT_TIRAFILA *ctx);
// The window description of the reading kinds and the vertex slots of kind 8 (500 per object;
// message 256 with the bytes).
int ReservaDescripcioFinestraTiraFila(CONTEXT_TIRAFILA *ctx);
// The output type for "auto" from the objects' values: "real-RLE", "byte-RLE", "integer-RLE" or
// "long-RLE".
const char *TriaTipusAutoTiraFila(const CONTEXT_TIRAFILA *ctx);
