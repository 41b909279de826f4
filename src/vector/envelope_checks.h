// Envelopes computed from the records of topological vector files rather than from metadata: the
// check (and repair on request) of the envelopes stored for an arc layer, and the clip frame of
// the arcs or polygons whose attribute records meet selection conditions.
#pragma once

#include "odbc/condition_sets.h"
#include "refsys/envelope.h"
#include "vector/topology_index.h"

#include <cstdint>
#include <cstdio>

// Options of the check.
#define OPCIO_ENV_CORREGEIX_ARCS 0x01 // replace wrong arc envelopes in the index; rewrite the headers
#define OPCIO_ENV_CORREGEIX_MD 0x02   // rewrite the metadata extent of the ".arc" and ".nod"

// Status of the check: two bits and a two-bit field (ESTAT_ENV_MD_*) in bits 2-3; the caller's
// other bits are left alone.
#define ESTAT_ENV_ERROR 0x01    // the check failed
#define ESTAT_ENV_DIFERENT 0x02 // an arc record or the ".arc" header differed from the computed one
#define ESTAT_ENV_CAMP_MD 0x0C
#define ESTAT_ENV_MD_IGUAL 0       // the metadata extent agrees with the union of the arcs
#define ESTAT_ENV_MD_DIFERENT 1    // it differed (rewritten with OPCIO_ENV_CORREGEIX_MD)
#define ESTAT_ENV_MD_NO_COMPARAT 2 // not compared
inline uint8_t CampMDEstatEnvolupants(uint8_t estat)
{
    return static_cast<uint8_t>((estat & ESTAT_ENV_CAMP_MD) >> 2);
}

// Envelopes are equal when each coordinate differs by at most max(|a|, |b|) x 25 x DBL_EPSILON.
// Checks arc `i` of the loaded index against its vertices in the open ".arc": ESTAT_ENV_DIFERENT
// when they differ (and, with OPCIO_ENV_CORREGEIX_ARCS, the index record takes the computed
// envelope; the file is never written); ESTAT_ENV_ERROR with the field "not compared" after
// message 256 or 101 (vertices that cannot be read).
void ComprovaEnvolupantArc(FILE *arc, uint32_t i, INDEX_TOPOLOGIC *index, const uint8_t *opcions,
                           uint8_t *estat);
// Checks every arc of the layer `cami_arc` (exactly ".arc"), the envelopes of the ".arc" and ".nod"
// headers against the union of the arcs and the extent of both metadata records; with the options
// the headers (the ".arc" first) and the metadata are rewritten. `cami_pol`, when given, must
// load with the index. Stops at the first failure with ESTAT_ENV_ERROR, after message 3, 62, 264,
// 256, 24 or those of the index and metadata readers (none for another extension).
void ComprovaEnvolupantsCapaArcs(const char *cami_pol, const char *cami_arc, const uint8_t *opcions,
                                 uint8_t *estat);

// The envelope of the records (of an ".arc" or ".pol" file, any case) whose IdGrafic values the
// conditions select through the layer's "A.rel" or "P.rel". Values not below the element count
// name no record and are skipped. 0 done; 1 after message 49 with 508 (another extension), 3, 62,
// 7053 (no record to frame, with the ".rel" path), or after the selection or a record reader
// reported. `env` is written only on success.
int CalculaEnvolupantSeleccio(ENVOLUPANT *env, const char *cami, CONDICIONS_SELECCIO *condicions);
