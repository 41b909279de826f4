// Thin wrappers through which the library hands file names to the file system.
#pragma once

#include <cstdio>

// Opens a stream as fopen does, on a Windows path in the internal character set.
FILE *ObreFitxer(const char *nom, const char *mode);
