// Messages shown by the package code.
#pragma once

#include <cstdint>
#include <string>

// Shows message `n` of the tables as an error.
void MostraErrorKXZ(uint16_t n);
// Shows message `n`, whose text holds one "%s", filled with `text`.
void MostraErrorKXZText(uint16_t n, const char *text);
// The text of message `n` with its one "%s" filled with `text`.
std::string FormataMissatgeKXZ(uint16_t n, const char *text);
// Messages 104 and 105 joined by a new line: a package that ends before its data.
void MostraPaquetTruncatKXZ();
// Message 20 with the package, followed by "\n(error %d, minizip %s()" with the error number and
// the minizip function that failed.
void MostraErrorMinizipKXZ(const char *paquet, int error, const char *funcio);
