// The fuzz targets the replay program knows: each one's name and entry point (the table is made by
// the build, one line a target).
#pragma once

#include <cstddef>
#include <cstdint>

struct OBJECTIU_REPLAY
{
    const char *nom;
    int (*entrada)(const uint8_t *dades, size_t mida);
};

// Ends with a line whose name is null.
extern const OBJECTIU_REPLAY kObjectiusReplay[];
