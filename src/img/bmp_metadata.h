// The metadata record of a Windows or OS/2 bitmap that has no ".rel": built from its headers
// (size, data type and bands, scanning resolution) and the world file beside it. The headers
// are outside input: every read is checked and impossible sizes are refused.
#pragma once

struct METADADES_CAPA;

// 0 with the new record in `*md` (the caller releases it with AlliberaMetaDades); 1 after the
// message of the failure, `*md` untouched. Null arguments give 1 without a message.
int ImportaMetaDadesBMP(const char *cami, METADADES_CAPA **md);
// The image reader of the metadata reader for bitmaps: the same as ImportaMetaDadesBMP.
int LlegeixMDImatgeBMP(const char *cami, METADADES_CAPA **md);
