// Small changes that importers and raster and vector tools make to a metadata record in place:
// the NODATA value of a band, the horizontal reference system, the vertical units, the list of
// polygon files cycled from an arc file; and two queries on a record.
#pragma once

#include "rel/metadata_record.h"

#include <cstdint>

// The NODATA of band `banda` (from 0) of a raster record. The flag is stored first; with flag 0
// the band's text is freed and NODATADef emptied. Otherwise the value is clamped into the range
// of the band's data type and stored, its text printed as that type prints values, and a given
// `definicio` copied into NODATADef. 0 done; 1 a data type without NODATA (message 480; the band
// keeps its old text, value and definition), no such band, or out of memory (message 264).
int AssignaNoDataBanda(METADADES_CAPA *md, uint32_t banda, uint8_t te_nodata, double valor,
                       const char *definicio);
// The same from a text: "nan" in any case stands for the largest single-precision value (real
// and double bands then keep that number printed, other bands the text as given); any other
// text must read as a number and is kept unchanged. 0 done; 1 a data type without NODATA
// (message 480; value 0); 2 no text, not a number or no such band. Whenever the flag ends as 0
// the band's text is freed and NODATADef emptied.
int AssignaNoDataBandaDeText(METADADES_CAPA *md, uint32_t banda, uint8_t te_nodata, const char *text,
                             const char *definicio);
// The NODATA a band of data type `codi` takes when its image states none, and in `*text` a new
// heap text of it (the previous one freed). 0 done; 1 a type without NODATA (nothing changed) or
// out of memory (message 264).
int DonaNoDataMaximTipus(int8_t codi, double *valor, char **text);

// The horizontal reference system of the record from a system name: graphic for
// "Grafic-KeraXon", cartographic (units from the system tables, factor 1) for a known projection,
// local otherwise.
void AssignaSistRefMD(METADADES_CAPA *md, const char *nom);
void AssignaUnitatsVerticalsMD(METADADES_CAPA *md, const char *unitats);

// Removes entry `index` of the record's list of cycled polygon files (the later ones move down),
// or all of them with -1; the array is freed once the list is empty. An index outside the list
// changes nothing. 0.
int EsborraCiclatMD(METADADES_CAPA *md, int32_t index);

// 1 when the identification holds anything: a code, a title in slot `idioma` (in any slot for a
// number outside 0 to 3), an alternative title, a topic category, a language or an aggregation
// that names something. 0 otherwise and for null.
int TeIdentificacioMD(const IDENTIFICACIO_MD *identificacio, int idioma);

// 1 when the record is of a polygon layer with a DBF main table, the vector file's header has
// flag 0x10, the table has the number-of-vertices and number-of-polygons fields, and every polygon
// after the first has 4 vertices and at most 1 polygon (values that do not read as numbers are
// passed over). 0 otherwise; out of memory shows message 264 and gives 0.
int EsPoligonsQuadrilatersMD(METADADES_CAPA *md, const char *poligons);
