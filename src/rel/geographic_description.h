// One short text that says where a layer lies: its own geographic identifier or extent
// description, else the longitude and latitude of the centre of its extent in degrees, minutes
// and seconds.
#pragma once

#include "rel/metadata_record.h"

struct PUNT_3D;

// The point (in the layer's coordinates) as "long: d° m' s'' lat: d° m' s''", with the
// reference-system qualifier in language `idioma` (0-2) when asked. A new text (the caller frees
// it), or null: `no_situable` (when given) is then 1 for a local or graphic system and for an
// identifier that no table lists, 0 otherwise.
char *DonaTextLatLongMD(const METADADES_CAPA *md, const PUNT_3D *punt, bool qualificador, int idioma,
                        int *no_situable);
// The same for the centre of the record's extent.
char *DonaTextLatLongCentreMD(const METADADES_CAPA *md, bool qualificador, int idioma);
// The geographic identifier (slot 0), else the extent's description (slot 0), else the text of
// the centre without qualifier. A new text or null.
char *OmpleDescripcioGeograficaMD(const METADADES_CAPA *md);
