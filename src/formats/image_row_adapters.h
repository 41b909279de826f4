// The row access of JPEG and PNG images as the raster library sees it (img/image_adapters.h):
// the banded JPEG reader and writer, and the PNG rows split into and joined from R, G, B and A
// planes.
#pragma once

// Registers both kinds with the raster library (also done once when the program starts).
void RegistraAdaptadorsFilesImatge();
