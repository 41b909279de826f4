// Windows paths on a POSIX file system.
//
// Paths inside the library are Windows paths in Windows-1252: drive letters, '\' or '/'
// separators, UNC names, names matched without regard to case. This unit maps them onto the
// POSIX file system (UTF-8 names) and maps POSIX paths back to Windows form.
#pragma once

#include <string>

// Folder that drive letter `letter` stands for: $KX_DRIVE_<letter>; C: defaults to
// $HOME/.keraxon/drive_c (created on first use) and Z: to "/". Empty when the drive is not mapped.
std::string KxCarpetaUnitat(char letter);

// Maps a Windows path (Windows-1252) to the POSIX path (UTF-8) of the file system. Existing
// components are matched without regard to case; missing ones keep the case given. A name ending
// in ".exe" that does not exist is also looked up without that extension, since programs here
// carry none. Returns false when the path names an unmapped drive or is empty.
bool KxRutaAPosix(const char *ruta_windows, std::string &ruta_posix);

// Maps a POSIX path (UTF-8) to its Windows form (Windows-1252): below the drive whose folder
// holds it (the longest match), else below Z:.
std::string KxRutaAWindows(const std::string &ruta_posix);

// Windows-1252 <-> UTF-8 for file names. Bytes that have no character in Windows-1252 pass as
// U+FFFD one way and as '?' the other way.
std::string KxAnsiAUtf8(const std::string &text);
std::string KxUtf8AAnsi(const std::string &text);

// Forgets cached drive folders (tests change the environment between cases).
void KxReiniciaUnitats();
