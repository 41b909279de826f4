// Adding fields to a table, first, in the middle or last, with every record rewritten (under a
// temporary name renamed over the table), and the checks of field names.
#pragma once

#include "dbf/dbf_descriptors.h"

#include <cstdint>
#include <functional>

// `despres` of CreaCamp and AfegeixCampsDBF: after the last field.
#define DESPRES_DARRER_CAMP 0x7FFFFFFF

// Adds n fields after field `despres` (-1 first) of the table named, which is created when the
// file does not exist. With `descriu` (and not `silencios`) the new fields are described in the
// table's ".rel", as hidden with `ocult`, before the table changes: a table that cannot be
// rewritten has its ".rel" put back as it was. 1 done, 0 failed (reported).
int CreaCamp(const char *nom, uint32_t n, int32_t despres, const CAMP_BD_XP *camps, uint8_t comprova,
             uint8_t omple, uint8_t descriu, uint8_t ocult, uint8_t silencios);
// The same on a described table; its descriptor follows the new layout. 0 done, 1 failed.
int AfegeixCampsDBF(BASE_DADES_XP *bd, uint32_t n, int32_t despres, const CAMP_BD_XP *camps, uint8_t comprova,
                    uint8_t omple, uint8_t descriu, uint8_t ocult, uint8_t silencios);

// Writes the new fields of record `registre` (from 0) over `camps`, their bytes in the new record
// one after another, blank until then.
using OMPLE_CAMPS_NOUS_DBF = std::function<void(uint32_t registre, char *camps)>;
// CreaCamp of n fields after the last one, filled by `valors` as the records are rewritten: one pass
// over the table where CreaCamp and a writing of every value would take two.
int CreaCampOmplert(const char *nom, uint32_t n, const CAMP_BD_XP *camps, uint8_t descriu,
                    const OMPLE_CAMPS_NOUS_DBF &valors);

// 1 when a field has the name, ignoring case; else 0.
int HiHaNomCampDBF(const BASE_DADES_XP *bd, const char *nom);
// 1 when a field's name or classic name is the name, ignoring case; else 0.
int HiHaNomCampOClassicDBF(const BASE_DADES_XP *bd, const char *nom);
// A new heap text of at most mida - 1 characters: the base, "_" and the number, the base cut so
// that the suffix fits. Null (message 264) when no memory.
char *CreaNomAmbSufixNumeric(const char *base, uint32_t numero, uint32_t mida);
