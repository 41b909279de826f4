// The records of the table of ten fields that the table benchmarks write (bench/dbf_bench and
// bench/dbf_add_field): record `i` formatted at `p`, its `mida` bytes and the terminating zero.
#pragma once

#include <cstdint>
#include <cstdio>

inline char *EscriuRegistreTaulaBench(char *p, size_t mida, uint32_t i)
{
    char nom[24], codi[8], descripcio[48];
    snprintf(nom, sizeof nom, "Registre %u", i);
    snprintf(codi, sizeof codi, "C%u", i % 997);
    snprintf(descripcio, sizeof descripcio, "Descripcio del registre %u", i);
    return p + snprintf(p, mida + 1, " %-20s%12.3f%04u%02u%02u%-6s%8u%14.6f%c%-40s%10.2f%04u%02u%02u", nom,
                        i * 0.125, 1900 + i % 120, 1 + i % 12, 1 + i % 28, codi, i % 100000, i / 7.0,
                        i % 3 ? 'T' : 'F', descripcio, (i % 5000) * 1.5, 1950 + i % 70, 1 + i % 12, 1 + i % 28);
}
