// Writing a raster band the caller holds in memory as a GIF: the band's values go through its
// palette (or a grey ramp) to colour indices, and the GIF takes the palette as its colour table.
#pragma once

#include <cstdint>

struct METADADES_CAPA;

#define CONVERSIO_GIF_FITXER_MON 0x10u // write the world file beside the GIF

// The range rule of the conversions: a finite minimum or maximum that is not the no-value number
// (either sign) replaces the band's statistics range in the record.
void AplicaRangValorsBanda(METADADES_CAPA *md, uint32_t i_banda, double minim, double maxim);

// `valors` holds the band's rows of one byte a cell, row 0 first. A band with NODATA gives a
// GIF89a whose NODATA index is transparent, otherwise a GIF87a. The range rule changes the
// caller's record. An existing output is replaced only by a complete file. 0 done, 1 failure
// after a message; `no_usat` is not read.
int ConverteixBandaIMGAGIF(const char *nom_sortida, const uint8_t *valors, const char *nom_paleta,
                           METADADES_CAPA *md, uint32_t i_banda, double minim, double maxim, uint32_t no_usat,
                           double escala_impressio, const char *extensio_mon, uint32_t opcions);

// An IMG band (through the palette named, or a grey ramp; NODATA transparent) or a GIF (its
// palette and transparency kept) into a GIF: what the JPEG compression does with an output named
// ".gif". Only CONVERSIO_GIF_FITXER_MON of the options is read; a GIF input gives no world file.
int ConverteixImatgeAGIF(const char *nom_sortida, const char *nom_entrada, const char *nom_paleta, double minim,
                         double maxim, const char *extensio_mon, uint32_t opcions);
