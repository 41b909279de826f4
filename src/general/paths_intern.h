// What the two units of paths share: separators, the ANSI case folding of names, results into
// path buffers and the pieces of a path. Not for use outside them.
#pragma once

#include "general/paths.h"

#include <cstddef>
#include <string>

namespace kxpaths
{
bool EsSep(char c);
// Names compare with the ANSI folding of the library.
bool IgualsSenseCas(const char *a, const char *b);
// Copies a result into a path buffer: false when it does not fit 259 characters.
bool PosaResultat(char *desti, const std::string &text);
// Length of the UNC root ("\\server\share") at the start of a UNC path, or 0.
size_t LongitudArrelUNC(const char *cami);
// Index of the last '\' or '/' (also ':' when asked), or -1.
long DarrerSeparador(const char *cami, bool dos_punts);
// Index of the dot of the extension (after the last separator), or -1.
long PuntExtensio(const char *cami);
std::string Unir(const std::string &base, const std::string &nom);
bool Existeix(const char *cami);
} // namespace kxpaths
