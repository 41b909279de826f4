// Records of classic DBF tables read and written straight through an open file, without the table
// engine, by the generation tools (batch steps: a short read or write ends the process, see
// batch_files.h): the header and its descriptors, the record count and language byte of a header,
// whole records by number or in sequence, the blocks of records of a table sorted by its graphic
// identifier, and single field values out of those blocks or out of a record buffer.
#pragma once

#include "topogen/generated_tables.h"

#include <cstdint>
#include <cstdio>

// The records of one value of the graphic identifier: where the first one starts in the file and
// how many there are.
struct GRUP_REGISTRES
{
    uint32_t offset;
    uint32_t n_registres;
};

// Reads the header from the start of the file: a new array (freed by the caller) of the field
// descriptors, the file left at the first record. A header length that holds no whole descriptors
// shows an information box (messages 362 and 527) and the reading goes on. A header shorter than
// 32 bytes, a header length below 33 or beyond the end of the file, or a short read of the
// descriptors end the process (message 19). `n_camps` is required; the other outputs may be null.
DESCRIPTOR_CAMP_DBF *LlegeixCapcaleraDBFFitxer(FILE *f, uint32_t *n_registres, uint32_t *n_camps,
                                               int16_t *longitud_capcalera, uint16_t *longitud_registre);
// The record count (at offset 4) and the language byte (offset 29, the low byte of `valor`) of a
// header. Their errors show when the file is closed with TancaFitxerOSurt.
void EscriuNRegistresDBFFitxer(FILE *f, uint32_t n_registres);
void EscriuJocCaracDBFFitxer(FILE *f, uint32_t valor);

// One whole record into or out of `registre`: at header length + number x record length, or,
// when `sequencial` is set, at the current position. A short read ends the process with message
// 19, a short write with 24.
void LlegeixRegistreDBFFitxer(FILE *f, uint16_t longitud_registre, int32_t longitud_capcalera,
                              uint32_t n_registre, void *registre, int sequencial);
void EscriuRegistreDBFFitxer(FILE *f, uint16_t longitud_registre, int32_t longitud_capcalera,
                             uint32_t n_registre, const void *registre, int sequencial);

// The blocks of a table sorted by its graphic identifier, the first field of its records (`camp`
// describes it): one per value 0 .. n_blocs - 1, a new array freed by the caller. An identifier
// that is not a number (message 369), a value with no records or a value not below the block count
// (message 322 with the field's name and the values) end the process.
GRUP_REGISTRES *AgrupaRegistresPerIdGrafic(FILE *f, const DESCRIPTOR_CAMP_DBF *camp, uint32_t n_blocs,
                                           uint32_t n_registres, int32_t longitud_capcalera,
                                           uint16_t longitud_registre);
// The text of a field of record `registre_bloc` of block `bloc`, always `amplada` characters (an
// early zero byte turns the rest into blanks), in `buffer` of at least amplada + 1 bytes.
char *LlegeixCampTextGrup(char *buffer, FILE *f, uint32_t bloc, uint16_t longitud_registre,
                          uint16_t offset_camp, uint32_t registre_bloc, uint8_t amplada,
                          const GRUP_REGISTRES *blocs);
// A logical field of a block: 1 true, 0 false, -1 undefined (blank or zero byte) or impossible
// (message 346 with the block, record and letter shown).
int LlegeixCampLogicGrup(FILE *f, uint32_t bloc, uint32_t registre_bloc, uint16_t offset_camp,
                         uint16_t longitud_registre, const GRUP_REGISTRES *blocs);

// Values out of a record buffer, which must reach one byte beyond the field (a buffer of record
// length + 1 bytes); the buffer is left as it was. The integer of a field, or -1 when it holds no
// number, a negative one or one not below `limit`.
int32_t LlegeixEnterCamp(char *registre, uint8_t amplada, uint16_t offset_camp, int32_t limit);
// Two reals: 1 when both fields hold a number, else 0 (the second is read only after the first).
int LlegeixParellRealsCamps(double *valor1, double *valor2, uint16_t offset1, uint16_t offset2,
                            uint8_t amplada1, uint8_t amplada2, char *registre);
