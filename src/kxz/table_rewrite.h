// Rewritten copy of a table: record by record, every character value passed through the
// reference callback, a field widened in the middle of the copy when a new reference does not
// fit it.
#pragma once

#include "kxz/document_rewrite.h"

// Writes the copy of table `font` into `desti` (a new file, later renamed by the caller). 0, or
// 1 after a message; the caller discards `desti` on failure.
int CopiaTaulaReescrita(const char *desti, const char *font, const char *document,
                        const void *carpeta_o_taula, EXTENSIO_DIRECTORI_KXZ *variables,
                        void *argument_interactiu, FUNCIO_INTERACTIVA_KXZ interactiu,
                        FUNCIO_REUBICA_REFERENCIA reubica);
