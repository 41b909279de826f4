// The spectral description of a raster band in the ".rel" of the raster: the band's sub-section
// "<band section>:BAND", read with its consistency checks and written without the values that the
// band set already gives to every band.
#pragma once

#include <cstdint>

struct BANDA_RASTER;
struct CONJUNT_BANDES;

#define SUFIX_SECCIO_DESCRIPCIO_BANDA "BAND"
#define DESCRIPCIO_BANDA_REL_INCOHERENT 0x10

// Replaces the band's description by the one of the section (the band's sub-section). Without
// the section the band keeps what it had. Inconsistent values are reported (message 398), kept
// as read and marked 0x10; out of memory gives 0x10 with the band left without description.
uint32_t LlegeixDescripcioBandaREL(BANDA_RASTER *banda, const char *seccio, const char *rel,
                                   const CONJUNT_BANDES *conjunt);
// Writes the band's description into the section, removing unset numbers and the values equal to
// the band set's; a band without description removes the whole section. 0 done, 1 when any write
// or removal failed (the others are still done).
int EscriuDescripcioBandaREL(const BANDA_RASTER *banda, const char *seccio, const char *rel,
                             const CONJUNT_BANDES *conjunt);
