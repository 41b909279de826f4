// The layer's calls on file descriptors: every open, read, write and size change of the layer
// goes through these, so that a signal arriving in the middle never shows as a failure.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

// open(); -1 with errno set on failure.
int KxObreDescriptor(const char *posix, int flags, mode_t mode = 0);

// Reads until `n` bytes have come or the end of the file; `fet` gets the bytes read, also on
// failure. False (errno set) when the system refused.
bool KxLlegeixDescriptor(int fd, void *dades, size_t n, size_t &fet);

// Writes the `n` bytes; `fet` gets the bytes written, also on failure. False (errno set) when the
// system refused.
bool KxEscriuDescriptor(int fd, const void *dades, size_t n, size_t &fet);

// The whole of the file `posix`; false when it cannot be opened. A read that fails midway keeps
// what came before.
bool KxLlegeixFitxerPosix(const char *posix, std::string &contingut);

// Cuts or extends (with zeros) the file to `mida` bytes; false with errno set on failure.
bool KxCanviaMidaDescriptor(int fd, off_t mida);
