// The georeference of a raster record made for an image without a ".rel" of its own (JPEG, PNG,
// GIF): the first band's extent and cell size from the image's world file, the default reference
// system when there is one, the same for every other band.
#pragma once

struct METADADES_CAPA;

// Band 0 placed by its world file (the default reference system assigned when it was read), the
// other bands given its extent and cell sizes (and its scan resolution with `copia_resolucio`),
// then the record brought up to date from its bands.
void GeoreferenciaBandesFitxerMon(METADADES_CAPA *md, bool copia_resolucio);
