// The data files of a raster layer, from its ".rel" alone: the band files that its band list
// names, the connection file of a database raster, or the one file that the kind letter of the
// ".rel" name gives; and whether a data file belongs to a ".rel".
#pragma once

#include "general/paths.h"

#include <cstdint>
#include <string>

struct BANDA_RASTER;
struct METADADES_CAPA;

// A heap array of MIDA_CAMI-byte names (the caller frees it) and its count. 0 the names come from
// the band list, 1 one name was derived (connection file or kind letter), 2 out of memory
// (message 264; no array, count 0).
int DonaFitxersDadesREL(char (**fitxers)[MIDA_CAMI], uint32_t *n, const char *rel);
// 1 when the data file is one of the data files of the ".rel", else 0.
int EsFitxerDadesREL(const char *fitxer, const char *rel);
// The same question asked by the search for the ".rel" of a data file.
int DocumentaRELFitxer(const char *fitxer, const char *rel);

// The NomCamp of the first band, in list order, whose file is the given one or that has no file
// at all; empty when none. The name is returned whole, however long. `n`, when given, receives
// the number of bands listed. Reports nothing.
std::string DonaBandaDeFitxerREL(uint32_t *n, const char *fitxer, const char *rel);

// The number with which raster processing names a band's output: the leading decimal digits of
// its NomCamp without extension, else the index + 1; below 1 gives 0.
uint32_t DonaNumeroBandaDeNom(const BANDA_RASTER *banda, uint32_t i_banda);
// As DonaNumeroBandaDeNom for band i of the record's band set (0 when the record holds none),
// except that a band "8a" of a Sentinel-2A MSI record is 13.
uint32_t DonaNumeroBanda(const METADADES_CAPA *md, uint32_t i_banda);

// The reader of one band's file handed to the band-list walker: keeps the band when it names a
// file (resolved against the folder of the ".rel" unless it begins with '*' or '?').
int LlegeixFitxerBanda(const char *seccio, void *element, void *fitxer_defecte, uint8_t flag, const char *rel,
                       METADADES_CAPA *md, uint32_t flags);

// One band of DonaBandaDeFitxerREL: its file (empty when blank) and its name, held whole.
struct FITXER_I_NOM_BANDA
{
    char fitxer[MIDA_CAMI];
    char *NomCamp; // heap; set by the band-list walker
};
// The reader of DonaBandaDeFitxerREL: as LlegeixFitxerBanda, but a band without a file is kept
// with an empty file name.
int LlegeixFitxerINomBanda(const char *seccio, void *element, void *fitxer_defecte, uint8_t flag,
                           const char *rel, METADADES_CAPA *md, uint32_t flags);
