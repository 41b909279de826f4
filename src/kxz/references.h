// File references read from documents (map keys, ".rel" keys, table cells, HTML links): the
// small operations that turn one into a path and back. A reference may carry a sign written by
// packing ("*" relative to the package, "?" absolute), an anchor ("page.htm#part2"), a record
// switch ("a.dbf /R12") or an argument tag ("<ARG=...>") that are not part of the file name.
#pragma once

#include "kxz/dependencies.h"

#include <cstddef>

// Size of a reference buffer: a path and its terminator.
#define MIDA_REFERENCIA_KXZ 261

// 1 when every character may stand in a path (no '"', '<', '>', '|' and nothing below 32); the
// empty text gives 1.
int EsTextCami(const char *text);

// Removes a packing sign, line breaks, surrounding blanks and tabs and every double quote, and
// resolves the reference against the folder of `document` unless it carried a sign. 0 accepted,
// 1 refused (blank, a URL, or a resolution that fails or passes 260 characters).
int NormalitzaReferenciaFitxer(char *referencia, const char *document);

// Trims the reference, takes away what follows the file name and turns "/" into "\". Without a
// base, 0. With one, the reference must have an extension, be normalised against the base and
// name a readable file (through the location table): 0 usable, 1 not usable. A URL is never
// usable.
int PreparaReferenciaFitxer(char *referencia, const char *base, const TAULA_UBICACIONS *ubicacions);

// The extension of the file a reference names (at most 5 characters), leaving out an anchor and
// a record switch; empty when there is none.
const char *DonaExtensioReferencia(char *desti, size_t mida, const char *referencia);

// Takes away an anchor of a page ("htm", "html"), the record switch of a table ("dbf") and, in
// every case, the HTML markup of the reference. Returns the buffer.
char *TreuSufixReferencia(char *referencia, const char *extensio);

// Puts back on `sortida` (a reference buffer) what followed the file name in `referencia`: the
// anchor of a page, the record switch of a table, an argument tag. Returns `sortida`.
char *RestauraSufixReferencia(char *sortida, const char *referencia, const char *extensio);

// 1 when `cami` lies in `carpeta`: the folder is a prefix of the path without regard to case,
// and either the folder ends in a separator or the path has one right after the prefix.
int EsCamiDinsDirectori(const char *cami, const char *carpeta);

// True when `text` begins with `prefix`, letters compared without regard to case.
bool ComencaSenseCasKXZ(const char *text, const char *prefix);
// Line breaks, surrounding blanks and tabs and every double quote taken away, in place.
char *NetejaValorReferencia(char *text);
