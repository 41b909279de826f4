// Rewritten copies of documents: a map, a ".rel", a table whose character fields hold paths, an
// old documentation file (".dvp", ".dva") or an HTML page is copied with every file reference
// passed through a callback that decides its new text, so that the references still hold after
// the document is packed on one machine and unpacked on another.
//
// The copy is written beside the destination and renamed over it only when complete, with the
// source's dates and attributes; a failure leaves the destination as it was (and, when source
// and destination are the same file, the source untouched).
#pragma once

#include "kxz/directory.h"
#include "kxz/unpack.h"

#include <cstdint>

// Decides the new text of one reference: writes into `sortida` (MIDA_REFERENCIA_KXZ bytes) the
// text to write, and returns non-zero when it is a new reference, 0 when the reference stays.
// `carpeta_o_taula` is the reference folder (const char *) or the location table
// (const TAULA_UBICACIONS *), as the callback expects.
typedef int (*FUNCIO_REUBICA_REFERENCIA)(char *sortida, const char *referencia, const char *document,
                                         const void *carpeta_o_taula, EXTENSIO_DIRECTORI_KXZ *variables,
                                         void *argument_interactiu, FUNCIO_INTERACTIVA_KXZ interactiu);

// 0 written, 1 failure (reported), -1 not a kind of document that is rewritten (nothing
// written). Kinds by the source's extension: "kxm", "rel", "dbf", "dvp", "dva", "htm", "html".
// Maps, ".rel" and documentation files hand the callback only the document and the folder or
// table; tables and HTML pages hand it everything.
int RecullFitxersDocument(const char *desti, const char *font, const char *document,
                          const void *carpeta_o_taula, EXTENSIO_DIRECTORI_KXZ *variables,
                          void *argument_interactiu, FUNCIO_INTERACTIVA_KXZ interactiu,
                          FUNCIO_REUBICA_REFERENCIA reubica);

// The symbolisation key (with its "=") that the line begins with, or null; null as well when the
// value begins with "<Automatic>".
const char *DonaClauSimbolitzacioLinia(const char *linia);

// The number of cycled polygon files kept in a repaired ".dva", or -1 (reported). Lines naming
// polygon files that no longer exist are dropped and the rest renumbered.
int ReescriuCiclatsDVA(const char *dva);

// Rewrites in place the references of an unpacked document, and repairs an unpacked ".dva": the
// two steps that unpacking a package installs (EstableixReescripturaDocumentsKXZ). 0 done.
int ReescriuDocumentDesempaquetat(const char *cami_extret, const TAULA_UBICACIONS *ubicacions,
                                  EXTENSIO_DIRECTORI_KXZ *variables, void *argument_interactiu,
                                  FUNCIO_INTERACTIVA_KXZ interactiu);
int ReparaDVADesempaquetat(const char *cami_extret);
