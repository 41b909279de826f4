// A layer's metadata copied to another data file through the whole-layer reader and writer.
#pragma once

#include <cstdint>

// Copies a layer's metadata to another data file: the source's record is read (the options
// passed on to the reader) and, when it reads cleanly, written as the target's ".rel" in the
// layout of the source's own file unless the options choose one (0x4 REL 4, 0x8 old
// documentation). The reader's mask, or, when the reading succeeded, the writer's mask without
// its warning bit: 0 only when the target's ".rel" was written.
uint32_t CopiaMetaDadesFitxer(const char *desti, const char *font, uint32_t opcions);
