// Writing a band set into the raster keys of a ".rel": [ATTRIBUTE_DATA], the band list and each
// band's sections. A key is left out exactly where the reader would take the same value as its
// default, and written empty where a band must not inherit a value of the set or the layer.
#pragma once

#include <cstdint>

struct BANDA_RASTER;
struct CONJUNT_BANDES;
struct METADADES_CAPA;

// Result of EscriuConjuntBandesREL after a write failure.
#define ESCRIU_BANDES_ERROR 0x100u

// 0, or ESCRIU_BANDES_ERROR after message 40. The layer's table must be the set (its bands are
// written through it); a set without bands leaves the old band list as it was.
uint32_t EscriuConjuntBandesREL(CONJUNT_BANDES *conjunt, const char *rel, METADADES_CAPA *md,
                                uint32_t opcions);
// Another name for the same writer.
inline uint32_t EscriuBandesREL(CONJUNT_BANDES *conjunt, const char *rel, METADADES_CAPA *md,
                                uint32_t opcions)
{
    return EscriuConjuntBandesREL(conjunt, rel, md, opcions);
}

// One band into its section; the band must be in the band set of the layer's table (else
// message 486). 1, or 0 after a failure (message 40).
int EscriuBandaREL(const char *seccio, void *banda, const char *rel, METADADES_CAPA *md, uint32_t opcions);

// The scan resolutions that differ from the layer's. 0, or 1 after a write failure.
int EscriuResolucioEscanneigBanda(const char *rel, const char *seccio, const BANDA_RASTER *banda,
                                  const METADADES_CAPA *md);
