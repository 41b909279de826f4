// Contraction and expansion of one band of an IMG raster or of a JPEG (grey, or colour when its
// record holds the bands of channels 1 and 2, each cell then R + 256 G + 65536 B) by a whole
// factor. A contraction by k merges every block of k x k cells into one output cell whose value a
// criterion gives (the criteria are those of block_reduction.h); an expansion by f repeats every
// cell f times across and f times down. The output is a new file of the input's kind and type
// (IMG: run-length when the input is, or when asked; JPEG: in strips when asked or when the input
// has them) and its ".rel", whose cells are k times larger or f times smaller so that the output
// lies where the input was. Rows are streamed: a contraction holds k input rows, an expansion
// one, never the whole raster.
#pragma once

#include <cstdint>
#include <cstdio>

struct METADADES_CAPA;

// Flags of ContreuOExpandeixRaster, beside REDUCCIO_EMPAT_NODATA, REDUCCIO_MEITAT_DADES and
// REDUCCIO_EMPAT_MINIM of block_reduction.h.
#define CONTRACCIO_MANTE_NOMES_NODATA 0x40 // a mode output of nothing but NODATA stays
#define CONTRACCIO_SORTIDA_RLE 0x100       // plain input: run-length output with a row index

// Largest contraction size.
#define MAX_CONTRACCIO_RASTER 32767

// Contracts (factor -k, k >= 1; -1 keeps the size) or expands (factor f >= 2) the band of channel
// 0 stored in `entrada`, described by the ".rel" of that file, into `sortida` and its ".rel".
// `criteri`: 'C' central value, 'M' mode, 'm' mean, 'd' median, 'X' maximum, 'i' minimum
// (contraction only). `guia`, or null: an IMG raster whose value at each output cell centre
// breaks the ties of the mode. `opcio_mediana` goes to CalculaMediana. `qualitat_jpeg` and
// `files_franja` belong to the banded JPEG files.
//
// Refused before any file is touched: the same file for input and output (message 88), a GIF or
// PNG input (508), an output named for another kind of file than the input (487), factors 0
// and 1, contraction sizes above 32767 and expansions whose output size does not fit (487), an
// unknown criterion (7595), a band of another type than byte, integer, long, real and uinteger
// or their run-length forms (251), a source whose file is shorter than its rows need or whose row
// index does not match them (20), a contraction size above the columns or the rows (7600), a
// mode without a NODATA that fits beside the band's range (7602). An existing output is replaced
// only by a complete one; a failure leaves it as it was. A mode output of nothing but NODATA is
// deleted (information message) and gives 0, unless CONTRACCIO_MANTE_NOMES_NODATA. 0 done, 1 on
// failure (also when the ".rel" of the output cannot be written).
int32_t ContreuOExpandeixRaster(const char *entrada, const char *sortida, int32_t factor, char criteri,
                                uint16_t qualitat_jpeg, const char *guia, int32_t files_franja,
                                int32_t opcio_mediana, uint32_t flags);

// Reads the next n rows of band `banda` (its columns and type) at the file's position as doubles,
// row i at bloc + i x columns. 0, or 1 after the row reader's message.
int32_t LlegeixFilesIMGDouble(int32_t n, const METADADES_CAPA *md, uint32_t banda, double *bloc, FILE *f);

// Writes a row of `columnes` doubles in the type of band `banda`; with a slot, the row's offset
// is stored there first and the row is written in the run-length form of the type. 0, or 1
// after the row writer's message.
int32_t EscriuFilaIMGBandaDesDeDouble(const METADADES_CAPA *md, uint32_t banda, int32_t columnes,
                                      const double *fila, FILE *f, uint32_t *slot);
