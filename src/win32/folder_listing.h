// Case-insensitive lookup of a name in a folder, with the folder's listing kept in memory.
//
// Mapping a Windows name whose exact case does not exist means finding the one entry of its
// folder that matches without regard to case; reading the whole folder for every such name made
// creating n files in one folder cost n^2. A folder's listing is therefore kept, indexed by its
// Windows-1252 folded names, and kept current by the kernel's notices of every change to the
// folder (inotify), whoever makes it: the answer is always the one a fresh read would give.
// Folders on file systems whose changes may not all be notified (network and user-space file
// systems), folders that cannot be watched, and names that match more than one entry are read
// afresh each time, as before.
#pragma once

#include <string>
#include <sys/stat.h>

// Finds the entry of the POSIX folder `carpeta` ("" for the root) whose name (UTF-8) matches `nom`
// (UTF-8) without regard to case, under the Windows-1252 folding; where several do, the first the
// folder lists. False when none does or the folder cannot be read, and for a name that holds
// '?' or '*' or is not carried whole into Windows-1252: such names have no Windows form of their
// own, and each would match the others. `estat`, when given, is the folder's status taken just
// before (it spares taking it again).
bool KxCercaEntradaSenseCas(const std::string &carpeta, const std::string &nom, std::string &trobat,
                            const struct stat *estat = nullptr);

// The same in the folder open at `fd` (any descriptor of it, O_PATH too), whose listing is kept
// under the name `carpeta`: the answer is always that folder's, whatever `carpeta` names by then.
// `estat`, when given, is the folder's status (fstat of `fd`, taken once for a descriptor kept).
bool KxCercaEntradaSenseCasA(int fd, const std::string &carpeta, const std::string &nom, std::string &trobat,
                             const struct stat *estat = nullptr);

// Forgets every kept listing and stops watching their folders (tests).
void KxOblidaLlistesCarpetes();
// How many folders, and names in all, are kept before the folder used least recently is
// forgotten (tests); 0 gives the default.
void KxLimitaLlistesCarpetes(size_t carpetes, size_t noms);
