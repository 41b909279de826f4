// Streams opened as the Windows C runtime opens them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct _FILETIME;

// Opens the Windows path `nom` with an fopen mode. Without 'b' in the mode the stream is a text
// stream with the Windows runtime's rules: '\n' is written as CR LF, CR LF is read as '\n' and a
// Ctrl-Z ends the reading. Folders are not opened. Returns null with errno set on failure.
FILE *KxObreFitxerWindows(const char *nom, const char *mode);

// The same on a POSIX path (UTF-8), for the layer's own files.
FILE *KxObreFitxerPosix(const char *posix, const char *mode);

// KxObreFitxerWindows that also gives the POSIX path the name was resolved to, so that what is
// done to the file next needs no second resolution of its name.
FILE *KxObreFitxerWindowsRuta(const char *nom, const char *mode, std::string &posix);

// The descriptor of a stream; -1 (errno EINVAL) for null or a stream without one (a text stream
// opened above).
int _fileno(FILE *f);

// Sets the last-write time of the file open on a binary stream (its buffered writes flushed
// first, for a later flush would move the time again); false when the stream has no descriptor
// or the system refused.
bool KxCanviaDataEscripturaStream(FILE *f, const struct _FILETIME &escriptura);

// Cuts or extends (with zeros) the file open on descriptor `fd` to `size` bytes: 0, or the errno
// value (EBADF, EINVAL for a negative size, ENOSPC...) that is also set in errno.
int _chsize_s(int fd, int64_t size);
