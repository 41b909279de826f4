// The platform and instrument of an image in its ".rel" ([OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO]
// with the sub-sections of the reference systems of the instrument's position and of the
// principal point): reading with its checks, writing without the keys that hold defaults, and
// comparison of two records.
#pragma once

#include "rel/metadata_record.h"

#include <cstdint>

#define SECCIO_PLATAFORMA_INSTRUMENT "OVERVIEW:ASPECTES_TECNICS:PLAT_INSTR_INFO"

// Results of LlegeixPlataformaInstrumentREL (bits).
#define PLATAFORMA_REL_SENSE_MEMORIA 0x01
#define PLATAFORMA_REL_VALOR_CORREGIT 0x10

// Requirements of CopiaSistRefCapaARef.
#define SIST_REF_CAPA_HA_DE_SER_LOCAL 1
#define SIST_REF_CAPA_HA_DE_SER_CARTOGRAFIC 2

// Replaces the record's platform by the one of the section; a file without the section leaves
// it as it was. Wrong values are reported one by one, corrected and marked 0x10.
uint32_t LlegeixPlataformaInstrumentREL(const char *rel, METADADES_CAPA *md);
// 0 done, 1 when a key could not be written or removed (the rest is still written). A record
// without platform removes the section and its sub-sections.
int EscriuPlataformaInstrumentREL(const char *rel, const METADADES_CAPA *md);
// 1 different, 0 equal; two nulls are equal.
int ComparaPlataformaInstrument(const PLATAFORMA_INSTRUMENT *a, const PLATAFORMA_INSTRUMENT *b);

// 1 when any of the numbers is set (not the no-value number).
int HiHaAlgunValorTriple(const double *valors);
int HiHaAlgunAngleTriple(const double *angles);
int HiHaAlgunValorDoble(const double *valors);
// The layer's own horizontal system into the triple when it meets the requirement. 0 copied, 1
// not (null arguments or requirement not met).
int CopiaSistRefCapaARef(const METADADES_CAPA *md, SIST_REF_TRIPLET_MD *triplet, uint32_t requisit);
