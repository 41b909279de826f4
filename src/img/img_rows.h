// Rows of IMG raster files: positioning at a row, reading a row in its own type or as doubles,
// writing a row from its own type or from doubles, and the table of row start offsets.
//
// An IMG file holds one band: rows from the northern one down, no header, no padding between
// rows, little-endian values. Codes: 0 bit (8 cells a byte, cell k in bit k mod 8 of byte k div
// 8; a row takes the bytes of a bit row, ceil(columns / 8)), 1 byte, 2 signed 16-bit, 3 signed
// 32-bit, 4 float, 5 unsigned 16-bit, 8 double; -1, -2, -3, -4, -5, -8 their run-length rows
// (rle_rows.h), which may be followed by the row index (img_row_index.h). Code 10 (bit files of
// the old format, whose rows do not start on a byte) is refused with message 165 and any other
// code with message 480.
//
// Bytes per value must be that of the code (for run-length codes 0 also stands for it); bit rows
// need at least ceil(columns / 8) bytes and rows at least one column: anything else is message
// 480, for it would make the buffers and the file disagree. File positions are signed 32-bit: a
// write that would take the file past 2 GiB is refused before it starts with message 8135.
#pragma once

#include <cstdint>
#include <cstdio>

// 0 when any row can be reached without scanning (plain codes, or a run-length file with a row
// index of `files` entries whose first entry is 0: the first row begins the file; an index that
// says otherwise is damaged and not used); 1 for a run-length file without one, and 1 after
// message 165 or 480.
// For run-length codes the position moves.
int32_t TeIndexFilesIMG(FILE *f, int32_t files, int8_t codi);

// Positions the file at the first byte of row `fila`, through the offsets table when given, else
// by computation (plain codes), the row index or a walk over the earlier rows (run-length codes).
// 0 on success; the non-zero result of a failed seek; 1 after message 19 (read error, damaged
// row, index entry out of the file), 165, 264 or 480.
int32_t SituaFilaIMG(FILE *f, int32_t columnes, int32_t files, int8_t codi, int32_t bytes_fila_bit,
                     uint8_t bytes_valor, int32_t fila, const uint32_t *offsets);

// Reads the row at the current position into `fila` in its own type (little-endian bytes; bit rows
// packed). `n_bytes` is the bytes of a bit row for code 0; for run-length codes a positive count
// reads that many bytes as one block and decodes them in memory (the file then stands after the
// block), zero or less decodes group by group (the file then stands after the row). `farciment`:
// a padding byte follows each literal group of odd count (group by group only for code -1).
// 0, or 1 after message 19 (short read, or a group covering more cells than remain), 165 or 480.
int32_t LlegeixFilaIMG(FILE *f, void *fila, int32_t columnes, int8_t codi, int32_t n_bytes,
                       uint8_t bytes_valor, int32_t farciment);

// Reads the row at the current position as `columnes` doubles (bit cells 0.0 or 1.0; run-length
// rows group by group, no padding). 0, or 1 after message 19, 264, 165 or 480.
int32_t LlegeixFilaIMGDouble(FILE *f, double *fila, int32_t columnes, int8_t codi, int32_t bytes_fila_bit);

// Writes a row given in its own type at the current position (run-length codes encoded with the
// option). 0, or 1 after message 24, 264, 165, 480 or 8135.
int32_t EscriuFilaIMG(FILE *f, const void *fila, int32_t opcio_rle, int32_t columnes, int8_t codi,
                      int32_t bytes_fila_bit, uint8_t bytes_valor);

// Writes a row of doubles converted to the file's type: bit cells set when not 0.0; integer
// types truncated toward zero keeping the low bits (2.9 -> 2, -1.7 -> -1, 256.0 -> 0 in a byte;
// NaN and infinities store 0); real rounded to the nearest float; double unchanged. 0, or 1
// after message 24, 264, 165, 480 or 8135.
int32_t EscriuFilaIMGDouble(FILE *f, const double *fila, int32_t opcio_rle, int32_t columnes, int8_t codi,
                            int32_t bytes_fila_bit);

// A zero-filled locked global block (AlliberaGlobal) of files + 1 row starts, or null after
// message 19, 165, 264 or 480. Run-length files: from the row index when there is one (the last
// entry then stays 0), else by walking every row (the last entry is the end of the last row); the
// position is the same before and after.
uint32_t *CreaTaulaOffsetsFilesIMG(FILE *f, int32_t columnes, int32_t files, int8_t codi,
                                   int32_t bytes_fila_bit, uint8_t bytes_valor);
