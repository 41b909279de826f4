// The operations of the upper floors that the floors below them call without including them:
// the message boxes through which the units below the message tables report, the INI cache that
// forgets a file before it is deleted, the band sets that the table handle holds as tables, the
// table handle and the quality trees with the DBF layer, the edits of a table's ".rel" when its
// DBF fields change, the reader of the parameter file's organisation and the corporate reader of
// the measuring settings, the image adapters with the raster library, the band sets, old
// documentation and parents of a layer with the whole-layer reader and writer of the metadata hub,
// the SDE and Oracle Spatial readers with the metadata hub, the package reader with the layer
// extents, the gatherers of a document's files and the translation of dialog texts. The library
// makes this one call itself when a program starts its message tables (IniciaStb, through
// general/library_start.h); a program may make it before that (the test programs do), and the
// start then leaves the registrations as they are. Nothing registers itself from a static
// initialiser, so a program holds every operation whatever else it links.
#pragma once

#include "general/library_start.h"

// Only the first step of that call: the message boxes through which the units below the message
// tables report. For a small command that uses a layer needing nothing else (the GIF and JPEG
// readers), so that it does not hold every subsystem; the library's own start (IniciaStb) still
// makes the whole registration afterwards.
void KxRegistraInformesBiblioteca();
