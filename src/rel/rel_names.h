// Names of ".rel" files: the ".rel" of a data file is the data file's path without extension, a
// kind letter and ".rel" (roadsA.rel for roads.arc); the data extension back from the letter; and
// the search, among the ".rel" files of a folder, for the one that documents a band of a
// multiband raster.
#pragma once

// Suffix constants of the kind letters.
extern const char SUFIX_REL_PNT[];  // "T.rel", points
extern const char SUFIX_REL_ARC[];  // "A.rel", arcs
extern const char SUFIX_REL_NOD[];  // "N.rel", nodes
extern const char SUFIX_REL_POL[];  // "P.rel", polygons
extern const char SUFIX_REL_IMG[];  // "I.rel", IMG and GIF rasters
extern const char SUFIX_REL_JPG[];  // "J.rel"
extern const char SUFIX_REL_PNG[];  // "G.rel"
extern const char SUFIX_REL_JP2[];  // "2.rel"
extern const char SUFIX_REL_J2C[];  // "C.rel"
extern const char SUFIX_REL_SID[];  // "S.rel"
extern const char SUFIX_REL_ECW[];  // "W.rel"
extern const char SUFIX_REL_TIFF[]; // "F.rel"
extern const char SUFIX_REL_BMP[];  // "B.rel"
extern const char SUFIX_REL_VEC[];  // "V.rel", ASCII vectors

// Options of DonaNomFitxerRelAmbCerca.
#define CERCA_REL_LLISTA_TOTS 0x01 // list every ".rel" that documents the raster and warn when several do
#define CERCA_REL_NOM_ESPERAT 0x02 // the expected name, without any search

// The suffix of an extension (with or without its point) for ".pnt" to ".tiff" of the kind
// table; the empty text for anything else (".bmp" and ".vec" included).
const char *DonaSufixRelDeExtensio(const char *extensio);
// The ".rel" of a data file in a static 260-byte buffer (valid until the next call); `sufix`
// (or null) receives the suffix. The empty text on failure (message 424 for an extension without
// a ".rel" when `mostra_error`), with an empty suffix.
char *DonaNomFitxerRel(const char *fitxer, const char **sufix, bool mostra_error);
char *DonaNomFitxerRelAmbCerca(const char *fitxer, const char **sufix, bool mostra_error, unsigned opcions);
// The search as the metadata reader asks for it: with `llista_tots`, every candidate is listed.
inline char *DonaNomFitxerRelCercant(const char *fitxer, const char **sufix, bool mostra_error, bool llista_tots)
{
    return DonaNomFitxerRelAmbCerca(fitxer, sufix, mostra_error, llista_tots ? CERCA_REL_LLISTA_TOTS : 0);
}
// The walk of the folder entries that match `patro` (a folder, '\' and "*" plus a raster
// suffix): whether one of them documents the data file. Found names are copied to `trobat`; with
// a list, those other than `esperat` are added to it until 15 are listed. 0 done, 1 out of memory.
int CercaRelMultibandaEnDirectori(const char *carpeta, const char *sufix, const char *fitxer,
                                  const char *esperat, bool llista, char *trobat, bool *hi_ha_trobat,
                                  int *n_llistats, char **text_llista);
// From a ".rel" path: the suffix constant of its kind letter, or the data extension of that
// letter (".tiff" for F; ".j2c" for C when that data file exists, else ".jpc"); null for an
// empty path or an unknown letter (message 41 when `mostra_error`) and for a layer of a
// geodatabase.
const char *DonaSufixRelDeFitxerRel(const char *rel, bool mostra_error);
const char *DonaExtensioDeFitxerRel(const char *rel, bool mostra_error);
// The same under the names the metadata reader uses.
inline const char *DonaSufixDeNomRel(const char *rel, bool mostra_error)
{
    return DonaSufixRelDeFitxerRel(rel, mostra_error);
}
inline const char *DonaExtensioDadesDeRel(const char *rel, bool mostra_error)
{
    return DonaExtensioDeFitxerRel(rel, mostra_error);
}
// `nom` resolved against the folder of the ".rel" `rel`, into `desti` (MIDA_CAMI bytes); `nom` as
// it is when it cannot be resolved.
void ResolNomDesDeREL(char *desti, const char *nom, const char *rel);
