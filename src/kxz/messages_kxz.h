// Messages shown by the package code.
#pragma once

#include <cstdint>

// Shows message `n` of the tables as an error.
void MostraErrorKXZ(uint16_t n);
// Shows message `n`, whose text holds one "%s", filled with `text`.
void MostraErrorKXZText(uint16_t n, const char *text);
// Messages 104 and 105 joined by a new line: a package that ends before its data.
void MostraPaquetTruncatKXZ();
