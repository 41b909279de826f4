// The row index at the end of a run-length IMG file (and of the banded JPEG files): one or more
// "IMG 1.0" blocks of row start offsets, then the 32-byte tail that points to the first block.
//
// Block: magic "IMG 1.0" and NUL; u32 type (2 = row index); u32 entry width (1, 2 or 4 written;
// 8 also read); u32 rows and u32 rows per group (both 0 in a per-row index); u32 next block
// (0 ends the chain); u32 reserved (0 per row, 2 grouped); then the entries, each the low bytes
// of one offset. Tail: 16 zero bytes, the magic, u32 offset of the first block, u32 0. All
// little-endian. Offsets are signed 32-bit file positions: these files stay below 2 GiB.
//
// Every offset array of these functions and of the row functions is of `uint32_t`, whose values
// lie below 2^31.
#pragma once

#include <cstdint>
#include <cstdio>

// Entries of an index of `files` rows in groups of `files_per_grup` (0 or 1: one per row).
int32_t NombreEntradesIndexFilesIMG(int32_t files, int32_t files_per_grup);

// Appends one row-index block at the end of the file: the offset where it begins, or -1. A
// failed write shows message 24; an index that would take the file past 2 GiB (or an offset of
// 2^31 or more among the entries) is refused with message 8135 before anything is written;
// fewer than 1 row or no offsets is message 480. The entry width follows the last entry: below
// 255 one byte, below 65535 two, else four.
int32_t EscriuBlocIndexFilesIMG(FILE *f, int32_t files, int32_t files_per_grup, const uint32_t *offsets,
                                uint32_t seguent);

// Appends the 32-byte tail that points to the block at `primer`: 0, or -1 after message 24 (or
// 8135 when the tail would take the file past 2 GiB, nothing written).
int32_t EscriuCuaIMG(FILE *f, uint32_t primer);

// The block and then the tail: 0, or 1 when either failed (its message shown; no tail is
// written after a failed block).
int32_t EscriuIndexFilesIMG(FILE *f, int32_t files, int32_t files_per_grup, const uint32_t *offsets);

// Looks for a usable row index: its entry width (1, 2, 4 or 8) with the file positioned at the
// first entry, or 0 (silently, but for message 8962 when the tail's high offset word is not 0).
// With `files` > 0 the index must hold that many entries inside the file and the out-parameters
// are left alone; with 0 they receive the block's rows and rows-per-group words when given. A
// chain that comes back to a block already seen, or leaves the file, gives 0.
int32_t TrobaIndexFilesIMG(FILE *f, int32_t files, uint32_t *n_files, uint32_t *files_per_grup);

// Reads `n` entries of width `amplada` at the current position into `offsets` as unsigned
// numbers; false on a short read or an entry of 2^31 or more or not below `limit` (rows begin
// before the index block), nothing shown.
bool LlegeixEntradesIndexFilesIMG(FILE *f, int32_t amplada, uint32_t *offsets, int32_t n, int64_t limit);
