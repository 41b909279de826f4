// The reference system of a shapefile from its ".prj" (ESRI well-known text). The text is not
// parsed as a whole: a small fixed set of projections and datums is recognised by fragments
// (without regard to case), and from them the identifier of one of the suite's reference systems
// is composed. The whole file is read (at most 64 KB; a larger one is not a ".prj", message 128)
// with its line breaks taken out, and every fragment is looked for over the whole text, so that
// pretty-printed and folded text is classified as a single line would be.
#pragma once

#include <cstddef>

// Size of the identifier buffers of this unit.
#define MIDA_ID_SIST_REF_PRJ 80

// 1 when an identifier was composed into `id` (MIDA_ID_SIST_REF_PRJ bytes); 0 otherwise: a missing
// file (no message), a file that does not open (message 3), an unrecognised projection or datum,
// a file over 64 KB (message 128), a UTM zone that cannot be found, or a Mercator datum other than WGS84 and
// ED50.
int DonaSistRefDePrj(const char *prj, char *id);
// The identifier from the ".prj" beside the shapefile (its path less extension plus ".prj"): 0
// when one was composed, 1 when the path is blank or nothing was composed.
int DonaSistRefShapefile(const char *shp, char *id);

// The projection kind ("UTM", "LCC", "Lambert_Azimuthal_Equal_Area", "MERCATOR", "lat/long" or
// "TransverseMercator-Greece") and the datum ("ED50", "ETRS89", "GGRS87", "WGS84", "ANDORRA", or
// empty) that the text names; each buffer holds MIDA_ID_SIST_REF_PRJ bytes. 1 when a datum was
// recognised; the kind is always written.
int ClassificaProjeccioDatumWKT(char *tipus, char *datum, const char *text);
// The n characters (2 or 3) of a UTM zone after `prefix` in `text`, continued into `seguent` when
// the text ends first (line breaks are passed over); `zona` holds 4 bytes. 1 found, 0 not (also
// when the two chunks hold fewer than n characters after the prefix).
int ExtreuZonaUTM(const char *text, const char *seguent, int n, const char *prefix, char *zona);
// The value of PARAMETER["nom", value] anywhere in the ".prj". 1 found, 0 not (message 3 when the
// file does not open).
int CercaParametrePrj(const char *prj, const char *nom, char *valor, size_t mida);
// The value of PARAMETER["nom", value] in the text, blanks trimmed. 1 found, 0 not (the value
// emptied).
int ExtreuParametreWKT(const char *text, const char *nom, char *valor, size_t mida);
