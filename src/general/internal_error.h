// The one report of an internal error: a state the code should never reach.
#pragma once

#include <string>

// 486: names the line and the module of the code that met it. Returns `resultat`, so that a
// caller can end with `return ErrorIntern(__LINE__, MODUL);`.
int ErrorIntern(long linia, const std::string &modul, int resultat = 1);
// The same message with `detall` right after it in the one box (the detail brings its own
// separator: a line end, a space).
int ErrorIntern(long linia, const std::string &modul, const std::string &detall, int resultat = 1);
