// The documentation of a raster burnt by a row scan: the flag value's definition after the kind
// of objects burnt, and, after the last row, the legend categories named after the objects' class
// field and the value range of what was burnt.
#pragma once

#include "rasterproc/row_scan_context.h"

// By the object type of the vector documentation ("point" or "node", "arc" or "line",
// "polygon", compared exactly): 0 labelled, 1 any other type (nothing changed).
int PosaDefinicioFlagSegonsObjectes(DOC_RASTER *doc, const DOC_VECTOR *doc_vector);
// 0 done, 1 after a message (the range then left as it was).
int CompletaDocRasterTiraFila(CONTEXT_TIRAFILA *ctx);
