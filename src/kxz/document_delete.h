// Deleting a document together with the files it depends on, as the gathering finds them.
#pragma once

// Deletes the document and its files (every file but the maps when `mante_mapes`), each with its
// folders as they empty. Files in the suite's settings folders (palettes, symbols, patterns,
// templates, favourite collections) and under the folder of a path variable of the parameter
// file are kept: other documents use them. 0, or 1 when the gathering failed (nothing deleted).
int EsborraDocumentIDependencies(const char *document, bool mante_mapes);
