// Streams opened as the Windows C runtime opens them.
#pragma once

#include <cstdio>

// Opens the Windows path `nom` with an fopen mode. Without 'b' in the mode the stream is a text
// stream with the Windows runtime's rules: '\n' is written as CR LF, CR LF is read as '\n' and a
// Ctrl-Z ends the reading. Folders are not opened. Returns null with errno set on failure.
FILE *KxObreFitxerWindows(const char *nom, const char *mode);

// The same on a POSIX path (UTF-8), for the layer's own files.
FILE *KxObreFitxerPosix(const char *posix, const char *mode);
