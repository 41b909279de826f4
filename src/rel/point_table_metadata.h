// The metadata of a point layer built from the rows of a table: its "T.rel" lends the metadata
// of the table's ".rel" ([DONA_METADADES] with TipusDonaMetaDades "Tipus_BDPNT_f"), and the
// record read from the donor is turned into the point layer's record.
#pragma once

#include <cstdint>

struct METADADES_CAPA;
struct LLINATGE;

// Result bits besides those of the reader's mask.
#define MD_PUNTS_SENSE_REGISTRE 0x200u

// Turns the donor's record into the record of the point layer of `rel`: objects, file type,
// extent, creation dates, main table and lineage. Result in the reader's terms: 0 done; 4 not a
// "T.rel" or a reversed extent (message 153 or 152); 0x200 no record; 0xC the main table could
// not be opened; 1 out of memory; 0x10 a wrong creation date (the rest is still read).
uint32_t LlegeixMDPuntsDeTaula(const char *rel, METADADES_CAPA *md, uint32_t flags);
// Sets the origin mark of every process and source of the lineage, at every level.
void MarcaOrigenLlinatge(LLINATGE *llinatge, uint8_t marca);
