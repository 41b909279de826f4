// The layers of a spatial database (SDE, Oracle Spatial) as the input of an extract: the objects
// that meet the selection's conditions converted into a temporary vector layer of the suite, and
// that layer deleted with its descriptor when the extract is done.
#pragma once

#include "shp/selection_records.h"
#include "win32/types.h"

#include <cstdint>
#include <string>

struct METADADES_CAPA;

// A converted database layer: its metadata (which owns the layer's descriptor) and the path of
// the vector layer it was converted into.
struct CAPA_BD_EXTRACCIO
{
    METADADES_CAPA *md = nullptr;
    std::string capa;
};

// Reads the link `rel`, resolves the selection's conditions against the layer's table and
// converts the objects that meet them (in the final-name mode with option 0x100). 0 done (`capa`
// names the converted layer), 1 failure after a message (the layer closed), -1 nothing to extract.
int ConverteixCapaBDPerExtraccio(const char *rel, SELECCIO_OBJECTES *seleccio, HWND finestra_estat,
                                 int part_estat, uint32_t opcions, CAPA_BD_EXTRACCIO *bd);
// Deletes the converted layer's files and folder and frees the metadata with the descriptor.
void EsborraCapaBDExtraccio(CAPA_BD_EXTRACCIO *bd);
