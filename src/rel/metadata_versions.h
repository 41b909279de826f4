// The metadata content version of a ".rel" ([VERSIO] "VersMetaDades" and "SubVersMetaDades"),
// apart from the layout version of rel_versions.h, and the tests the reader makes on it.
#pragma once

#include <cstdint>

// 1 when "VersMetaDades" is present and its leading number is 4 or more (5 or more); else 0.
int EsVersMetaDadesAlmenys4(const char *rel);
int EsVersMetaDadesAlmenys5(const char *rel);
// As EsVersMetaDadesAlmenys4, telling a read that failed (already reported) apart: 1, 0, or -1
// failed. Whoever would act on "older" by writing another file, or by replacing the layer, asks
// this.
int EstatVersMetaDadesAlmenys4(const char *rel);
// "VersMetaDades": 1 when absent, 0 when it is not an unsigned number.
uint32_t LlegeixVersMetaDades(const char *rel);
// "SubVersMetaDades": 0 when absent or not an unsigned number.
uint32_t LlegeixSubVersMetaDades(const char *rel);
// 1 for version 5.0.
int EsVersMetaDades50(const char *rel);
// Writes the current metadata version, [VERSIO] "VersMetaDades" = "5" and "SubVersMetaDades" =
// "0", into a ".rel" that a writer is creating or rewriting. 1 written, 0 write failure.
int EscriuVersMetaDades(const char *rel);
