// Searches for a key in a file of fixed-length records sorted by a key at a fixed place inside
// each record, without loading the file: from a hint by galloping outwards, then by halving.
// Every search exists for a stream and for a memory-buffered file, with the same results.
//
// The key of record i lies at base + i x record length + key offset (32-bit arithmetic) and is
// handed to cmp(search key, record key) as key-length bytes followed by a NUL. A hint of
// 0xFFFFFFFF, or one not below n, means no hint. When the work buffer cannot be had (message
// 264) or a record cannot be read (message 101) the result is -1.
#pragma once

#include "general/memory_file.h"
#include "general/sorting.h"

#include <cstdint>
#include <cstdio>

#define SENSE_PISTA_REGISTRE 0xFFFFFFFFu

// Index of a record equal to the key, else of the last record that sorts before it, else -1.
int32_t CercaPosicioFitxer(const void *clau, FILE *fitxer, uint32_t base, uint32_t n, uint32_t mida_registre,
                           uint32_t mida_clau, uint32_t posicio_clau, FUNCIO_COMPARACIO cmp, uint32_t pista);
int32_t CercaPosicioFitxerMemoria(const void *clau, FITXER_MEMORIA *fitxer, uint32_t base, uint32_t n,
                                  uint32_t mida_registre, uint32_t mida_clau, uint32_t posicio_clau,
                                  FUNCIO_COMPARACIO cmp, uint32_t pista);
// Index of a record equal to the key, or -1.
int32_t CercaExactaFitxer(const void *clau, FILE *fitxer, uint32_t base, uint32_t n, uint32_t mida_registre,
                          uint32_t mida_clau, uint32_t posicio_clau, FUNCIO_COMPARACIO cmp, uint32_t pista);
int32_t CercaExactaFitxerMemoria(const void *clau, FITXER_MEMORIA *fitxer, uint32_t base, uint32_t n,
                                 uint32_t mida_registre, uint32_t mida_clau, uint32_t posicio_clau,
                                 FUNCIO_COMPARACIO cmp, uint32_t pista);
// Index of the first of the records equal to the key and their number, or -1 and 0.
int32_t CercaBinariaFitxer(const void *clau, FILE *fitxer, uint32_t base, uint32_t n, uint32_t mida_registre,
                           uint32_t mida_clau, uint32_t posicio_clau, FUNCIO_COMPARACIO cmp, uint32_t pista,
                           uint32_t *n_iguals);
int32_t CercaBinariaFitxerMemoria(const void *clau, FITXER_MEMORIA *fitxer, uint32_t base, uint32_t n,
                                  uint32_t mida_registre, uint32_t mida_clau, uint32_t posicio_clau,
                                  FUNCIO_COMPARACIO cmp, uint32_t pista, uint32_t *n_iguals);
