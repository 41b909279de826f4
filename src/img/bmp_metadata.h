// The metadata record of a Windows or OS/2 bitmap that has no ".rel": built from its headers
// (size, data type and bands, scanning resolution) and the world file beside it. The headers
// are outside input: every read is checked and impossible sizes are refused. Only the fields a
// header holds whole are read (the resolutions from headers of 28 and 32 bytes or more, the
// compression from 20); the bytes after a shorter header are its colour table.
#pragma once

struct METADADES_CAPA;

// 0 with the new record in `*md` (the caller releases it with AlliberaMetaDades); 1 after the
// message of the failure, `*md` untouched. Null arguments give 1 without a message.
int ImportaMetaDadesBMP(const char *cami, METADADES_CAPA **md);
// The image reader of the metadata reader for bitmaps: the same as ImportaMetaDadesBMP.
int LlegeixMDImatgeBMP(const char *cami, METADADES_CAPA **md);
