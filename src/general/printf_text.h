// A text made from a printf format written in the code, of whatever length it needs.
#pragma once

#include <string>

__attribute__((format(printf, 1, 2))) std::string FormataTextPrintf(const char *format, ...);
