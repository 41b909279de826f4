// Versions of a ".rel" ([VERSIO]: the layout version "Vers" and "SubVers", above 3 the REL 4
// layout; the metadata content version), read from its keys alone. The creation parameters
// (rel/rel_creation_parameters.h) choose among the creation versions.
#pragma once

#include <cstdint>

// A version triple, stored under a key prefix as "<prefix>Vers", "<prefix>SubVers" and, when
// the variant is not 0, "<prefix>variant".
struct VERSIO_REL
{
    uint8_t versio;
    uint8_t subversio;
    char variant; // 0 none
};

// Creation versions.
#define VERSIO_CREAR_REL_DOC 1     // the old documentation files, for the kinds that have them
#define VERSIO_CREAR_REL_4_I_DOC 3 // both, for IMG rasters
#define VERSIO_CREAR_REL_4 4

// 1 when [VERSIO] "Vers" is present and its leading number is above 3, else 0 (also for a
// missing file or key). "Vers" and "SubVers" values that begin with '*' count as absent.
int EsREL4(const char *rel);
// As EsREL4, telling a read that failed (already reported) apart: 1, 0, or -1 failed.
int EstatREL4(const char *rel);
// "Vers" as an unsigned number: 1 when absent (a REL 1 file), 0 when not a number.
uint32_t LlegeixVersREL(const char *rel);
// "SubVers": 0 when absent or not a number.
uint32_t LlegeixSubVersREL(const char *rel);
// Reads the three prefixed keys; the triple's values are the defaults. The result of the
// variant read (its length).
int LlegeixVersSubVersVariant(const char *rel, const char *seccio, const char *prefix, VERSIO_REL *versio);
// 1 done, 0 write failure. The variant key is written only for a variant (never deleted).
int EscriuVersSubVersVariant(const char *rel, const char *seccio, const char *prefix,
                             const VERSIO_REL *versio);
// -1, 0 or 1: by version, subversion, then variant (as a signed character).
int ComparaVersSubVersVariant(const VERSIO_REL *a, const VERSIO_REL *b);
