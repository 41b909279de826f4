// One dispatcher of the image adapters by file extension (compared without case): the size and
// bands query, the band data type query and the import of an image without ".rel". Each adapter
// adds its row to the table. The dispatcher is registered with the raster library's hooks
// (img/image_adapters.h) when the library starts, so that the metadata reader, the band reader
// and the layer extents, which stand on a lower floor, reach the adapters.
#pragma once

#include <cstdint>

struct METADADES_CAPA;

// ADAPTADOR_IMATGE_ABSENT for an extension without an adapter; otherwise the adapter's answer.
// The extent (four values in ENVOLUPANT order) is given by the kinds that carry their own (ECW,
// MrSID, JPEG 2000) and left as it was by the others.
int DonaMidaImatgeFormat(const char *cami, uint32_t *columnes, uint32_t *files, uint32_t *bandes,
                         double *dpi_x, double *dpi_y, double *envolupant = nullptr);
int DonaTipusDadesImatgeFormat(const char *cami, uint32_t banda, int8_t *codi);
int LlegeixMDImatgeFormat(const char *cami, METADADES_CAPA **md);

// Registers the dispatcher with the raster library (also done once when the program starts).
void RegistraAdaptadorsFormats();
