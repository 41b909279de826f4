// Record-level tools on tables named by their files: a new table holding a chosen list of a
// table's records, and the removal of the records marked as deleted. Both write the new file
// under a temporary name and put it in place only when it is complete, so that a failure never
// leaves a half-written table where a good one stood.
#pragma once

#include <cstdint>

// 1 done (also for an empty list), 0 failure (reported). The target takes the source's
// structure and the listed records in the order of the list, repeated indices repeated.
uint32_t CopiaRegistresDBF(const char *font, const char *desti, uint32_t n, const uint32_t *registres);

// 0 done or nothing to do, 1 failure (reported).
uint32_t CompactaDBF(const char *nom);
