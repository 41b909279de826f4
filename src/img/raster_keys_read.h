// Reading the raster keys of a ".rel": the section [ATTRIBUTE_DATA] into a new band set and each
// listed band's sections into its band record, with the inheritance from the set and from the
// layer values that the metadata reader has already put in the record.
#pragma once

#include <cstdint>

struct BANDA_RASTER;
struct CONJUNT_BANDES;
struct METADADES_CAPA;
struct TIPUS_DADA_RASTER;

// Bits of the caller's result mask (added, never cleared) and of a band's own status word.
#define LLEGEIX_BANDES_SENSE_MEMORIA 0x1u
#define LLEGEIX_BANDES_ERROR 0x4u
#define LLEGEIX_BANDES_AVIS 0x10u
#define LLEGEIX_BANDES_BANDA_SDE_ABSENT 0x200u // a band of an SDE column that the column does not list

// Band readers given this option read the join tables through the table reader with it.
#define LLEGEIX_BANDES_JOINS 0x2u

// A new set with its bands, or null (no band could be read, a multiband band without a file, out
// of memory; each reported). The caller releases it with AlliberaConjuntBandes. `md` holds the
// layer values; `resultat` may be null.
CONJUNT_BANDES *LlegeixConjuntBandesREL(const char *rel, METADADES_CAPA *md, uint32_t *resultat,
                                        uint32_t opcions);

// The reader of one band handed to the band-list walker (`conjunt` is the set being read, whose
// values are the defaults). 1 keeps the band; 0 drops it, with nothing left allocated beyond the
// index and name that the walker owns.
int LlegeixBandaREL(const char *seccio, void *banda, void *conjunt, uint8_t flag, const char *rel,
                    METADADES_CAPA *md, uint32_t opcions);

// Bytes of one row of a band of the given type. A bit band whose file holds columns x rows bits
// one after another instead of whole-byte rows becomes a continuous bit stream (code 10). 1; 0
// after message 128 when a bit file has neither size.
int DonaBytesFilaBanda(int32_t *bytes, const TIPUS_DADA_RASTER **tipus, int32_t columnes, int32_t files,
                       const char *fitxer);

// The scan resolutions of a band, the layer's by default. 0; 1 when a negative value was
// reported and replaced by the layer's.
int LlegeixResolucioEscanneigBanda(const char *rel, const char *seccio, BANDA_RASTER *banda,
                                   const METADADES_CAPA *md);

// The class of a band, from the suffix of its data file (at most 6 characters, any case).
enum CLASSE_BANDA_REL
{
    CLASSE_BANDA_IMG,
    CLASSE_BANDA_JPEG,     // "jpg", "jpeg", "png", "gif"
    CLASSE_BANDA_JPEG2000, // "jp2", "j2c", "jpc"
    CLASSE_BANDA_MRSID,
    CLASSE_BANDA_ECW,
    CLASSE_BANDA_TIFF,
    CLASSE_BANDA_BMP,
};
CLASSE_BANDA_REL DonaClasseBandaREL(const char *fitxer);
// Image bands: a channel inside their file; the others hold one band in an IMG-like file.
bool EsClasseBandaImatge(CLASSE_BANDA_REL classe);
// The classes whose scan resolutions the ".rel" keeps.
bool TeResolucioEscanneigREL(CLASSE_BANDA_REL classe);

// Values of the raster keys: a finite number that is not the no-value (either sign).
bool EsNombreValidREL(double valor);
