// What the layer tells on standard error by itself: the answers it takes for nobody, the lines
// of its files it cannot read, the questions of the console. Each notice is written to standard
// error and kept, so that a test can read what the layer said.
#pragma once

#include <string>
#include <vector>

// Writes the notice (printf form) on standard error and keeps it.
void KxAvisa(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The notices kept since the last reset, oldest first (the last KX_MAXIM_AVISOS at most).
std::vector<std::string> KxAvisosCapa();
// Forgets the notices kept (tests).
void KxReiniciaAvisosCapa();

constexpr size_t KX_MAXIM_AVISOS = 500;
