// Extents of layers from the metadata that accompanies their files: vector files and rasters
// or images from their ".rel" (or older documentation), maps from their views or their layers,
// and the dispatcher that picks the reader by the file's extension. No reader converts between
// reference systems: every extent is in the coordinates its metadata states.
#pragma once

#include "refsys/envelope.h"

#include <cstdint>

// The reader of JPEG 2000 images: 1 (from start-up) the ECW library, anything else MrSID.
extern uint8_t UsaECWPerJPEG2000;
void ReiniciaUsaECWPerJPEG2000();

// A number read from a settings file is defined when finite and neither the no-value number nor
// its negative (relative tolerance 25 x DBL_EPSILON).
bool EsValorDefinit(double valor);

// ".pnt", ".arc", ".pol", ".nod", ".vec": the EXTENT keys of its ".rel" (Global keys first), or
// its older documentation. 0, or 1 with the empty extent when that documentation is unreadable
// (message 4).
int LlegeixEnvolupantVector(ENVOLUPANT *env, const char *cami);
// Rasters and images: the EXTENT keys of the ".rel", with 0, "columns" and "rows" as fallbacks,
// else the older documentation (".img", ".gif" and other extensions). 0, or 1 with the empty
// extent (message 4).
int LlegeixEnvolupantRaster(ENVOLUPANT *env, const char *cami);
// Stores the extent of a vector file in its ".rel" (removing the Global keys) or its older
// documentation. 0, or 1 after message 4, 53 or 40 (the ".rel" could not be written).
int ActualitzaEnvolupantRelVector(const ENVOLUPANT *env, const char *cami);

// A map's "VISTA_GENERAL" when complete, else merged with its first raster (or colour
// composite) and its numbered vector layers. Always 0.
int LlegeixEnvolupantMapa(ENVOLUPANT *env, const char *cami);
// Writes "VISTA" and "VISTA_GENERAL" (either may be null) with 15 significant digits and writes
// the map back. 0, or 1 after message 40 when the map could not be written.
int EscriuEnvolupantMapa(const ENVOLUPANT *vista, const ENVOLUPANT *vista_general, const char *cami);

// The reader of a package's extent lives with the packages, a floor above; it registers here when
// it is part of the program (null: packages are not measured, 508).
typedef int (*FUNCIO_ENVOLUPANT_PAQUET)(ENVOLUPANT *env, const char *cami);
void RegistraLectorEnvolupantPaquet(FUNCIO_ENVOLUPANT_PAQUET lector);

// The extent of a layer of any kind, by the extension of its file: package, map, vector file,
// shapefile, else raster or image. The reader's result.
int LlegeixEnvolupantCapa(ENVOLUPANT *env, const char *cami);
