// Writing a layer's record as a named ".rel" so that a failure never leaves a half-written file
// behind: the record is written into a new file beside the target (a copy of the target when it
// exists, so that what the record does not hold is kept as writing in place would keep it), and
// that file is renamed over the target only once every pass has succeeded. The two steps may be
// taken apart, so that several ".rel" files are all written before any of them takes its place.
#pragma once

#include <cstdint>
#include <string>

struct METADADES_CAPA;

// A ".rel" written beside its target, not yet in its place; one neither confirmed nor discarded
// is discarded when it goes.
struct REL_PREPARAT
{
    std::string rel;
    std::string temporal; // empty: nothing prepared

    REL_PREPARAT() = default;
    REL_PREPARAT(const REL_PREPARAT &) = delete;
    REL_PREPARAT &operator=(const REL_PREPARAT &) = delete;
    REL_PREPARAT(REL_PREPARAT &&altre) noexcept;
    REL_PREPARAT &operator=(REL_PREPARAT &&altre) noexcept;
    ~REL_PREPARAT();
};

// Writes `md` beside the ".rel" `rel` with the writer's flags `flags` (rel/metadata_writer.h)
// and, when `flags_segona` is not 0, a second pass with those (the current layout and then the
// old documentation files). 0 done; else the mask of the pass that failed, or
// DESA_MD_ERROR_ESCRIPTURA when the file beside the target cannot be made or filled (message
// shown); nothing is then left beside the target. A mask of DESA_MD_AVIS alone is a warning: the
// file is written. A `preparat` still holding an earlier file is discarded first.
uint32_t PreparaMetaDadesREL(const char *rel, METADADES_CAPA *md, uint32_t flags, uint32_t flags_segona,
                             REL_PREPARAT *preparat);
// Puts the prepared file in the place of its target. False after message 68 when it cannot: the
// target is as it was and the prepared file is gone.
bool ConfirmaMetaDadesREL(REL_PREPARAT *preparat);
// Removes a prepared file that will not take its target's place.
void DescartaMetaDadesREL(REL_PREPARAT *preparat);

// Both steps at once: 0 done (or DESA_MD_AVIS alone), else the mask of the failure, the target
// then being as it was.
uint32_t DesaMetaDadesRELSubstituint(const char *rel, METADADES_CAPA *md, uint32_t flags,
                                     uint32_t flags_segona);
