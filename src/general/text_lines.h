// Reading a text stream line by line, whatever a line's length.
#pragma once

#include <cstdio>
#include <string>

// The next line with its line feed, if it has one (the last line may not); false at the end of
// the file.
bool LlegeixLiniaSencera(FILE *f, std::string *linia);
