// Windows paths on a POSIX file system.
//
// Paths inside the library are Windows paths in Windows-1252: drive letters, '\' or '/'
// separators, UNC names, names matched without regard to case. This unit maps them onto the
// POSIX file system (UTF-8 names) and maps POSIX paths back to Windows form.
#pragma once

#include "win32/codepages.h"

#include <string>
#include <vector>
#include <sys/stat.h>

// Folder that drive letter `letter` stands for: $KX_DRIVE_<letter>; C: defaults to
// $HOME/.keraxon/drive_c (created on first use) and Z: to "/". Empty when the drive is not mapped.
std::string KxCarpetaUnitat(char letter);

// Maps a Windows path (Windows-1252) to the POSIX path (UTF-8) of the file system. Relative,
// drive-relative ("X:name") and rooted ("\name") paths are completed first with the current
// folders (KxCamiComplet); a path that begins with one '/' is a POSIX path. Existing components
// are matched without regard to case; missing ones keep the case given. A name ending in ".exe"
// that does not exist is also looked up without that extension, since programs here carry none.
// Returns false when the path names an unmapped drive, a UNC name without share, or is empty, and
// when a name of it (once "." and ".." are folded) names no POSIX file (KxNomSenseFitxerPosix).
bool KxRutaAPosix(const char *ruta_windows, std::string &ruta_posix);
// Whether a path holds a character that no name the layer maps can hold: '?' and '*', which no
// Windows name holds and which stand in a Windows form for what a POSIX name could not carry
// (KxRutaAWindows), and the bytes without a character in Windows-1252, which would all be one
// name on the POSIX side.
bool KxNomSenseFitxerPosix(const char *ruta);

// What the mapping learnt of the path it gave (without a final separator) when its last look at
// the file system was that path's own lstat: the layer's calls use it rather than ask again.
struct KX_ESTAT_RUTA
{
    bool conegut = false;
    int error = 0; // errno of the lstat, 0 when it succeeded
    struct stat st;
    // Given by the caller: the name is expected to be missing (an exclusive creation), so its
    // own lstat is skipped and the folder's listing answers for it, in any case.
    bool nom_nou = false;
};
bool KxRutaAPosix(const char *ruta_windows, std::string &ruta_posix, KX_ESTAT_RUTA *estat);
// A look the layer takes at the folder of every path it maps, before the path is used: the
// library plays back there the journals of changes that a process left unfinished
// (general/file_protection.h). The hook gets the POSIX path; it sets `canviat` when it changed
// files, so that the path is mapped again, and gives false to refuse the path (having said why).
// It is not called again while it runs on the same thread.
using KX_GANXO_CARPETA = bool (*)(const std::string &ruta_posix, bool &canviat);
void KxFixaGanxoCarpeta(KX_GANXO_CARPETA ganxo);

// lstat and stat of the mapped path, taken again unless the mapping already knows the answer.
int KxLstatRuta(const std::string &ruta_posix, const KX_ESTAT_RUTA &estat, struct stat *st);
int KxStatRuta(const std::string &ruta_posix, const KX_ESTAT_RUTA &estat, struct stat *st);

// The full Windows form of a path, as GetFullPathName gives it: completed with the current
// folder of its drive, '/' made '\', "." and ".." components resolved as text (never above the
// root), trailing dots and blanks of components dropped; a final separator is kept. A POSIX path
// (one leading '/') comes back in Windows form. False for an empty path, an unmapped drive or a
// UNC name without share.
bool KxCamiComplet(const char *cami, std::string &complet);

// Where a path really leads: the deepest part of its POSIX path (KxRutaAPosix) that exists,
// followed through its links (realpath), with the components that do not exist yet after it as
// they would be made ("." and ".." among them folded as text). `existeix` (optional) tells whether
// the whole path exists. False when the path cannot be named or a folder of it cannot be looked at.
bool KxRutaReal(const char *ruta, std::string &real, bool *existeix = nullptr);

// Current folders: one for the process and one per drive, in Windows form without a final
// separator except at a root. The process's folder is taken from its POSIX working folder at
// first use and again whenever that changed behind the layer's back.
std::string KxDirectoriActual();
// Current folder of drive `letter` (its root when none was recorded); false for an unmapped drive.
bool KxDirectoriActualUnitat(char letter, std::string &carpeta);
// Records `complet` (a full Windows path of an existing folder, already made the POSIX working
// folder) as the current folder of the process and of its drive.
void KxFixaDirectoriActual(const std::string &complet);

// True when the POSIX path is the folder of a drive, the UNC root or a share below it.
bool KxEsArrelPosix(const std::string &ruta_posix);

// The non-empty components of a '/'-separated path.
std::vector<std::string> KxComponentsPosix(const std::string &ruta_posix);

// Folder that UNC names map below: $KX_UNC_ROOT, else $HOME/.keraxon/unc.
std::string KxArrelUNC();

// Maps a POSIX path (UTF-8) to its Windows form (Windows-1252): below the drive whose folder
// holds it (the longest match), else below Z:. Each name below the drive's folder stays one name
// (KxNomAWindows): the form has as many names as the path, and a name that cannot be carried
// holds a '?' for what it lost, so that the form leads to no file rather than to another one.
std::string KxRutaAWindows(const std::string &ruta_posix);
// The same; true only when that form leads back to the path (it holds no '?' nor '*'), as the
// paths the layer hands out must: false, the form kept for a message, when a name cannot be
// carried or holds a wildcard.
bool KxRutaAWindowsExacta(const std::string &ruta_posix, std::string &ruta_windows);
// A '/'-separated POSIX text (UTF-8) in Windows form, '\\'-separated, name by name as
// KxNomAWindows gives each.
std::string KxNomsAWindows(const std::string &noms);
// One POSIX name (UTF-8) as a Windows name: "." and ".." as they are; otherwise its characters in
// Windows-1252, with one '?' for each byte that is not well-formed UTF-8, each character that
// Windows-1252 lacks, each '\' (a separator in Windows form) and each dot or blank that ends the
// name (Windows drops them). True when the Windows name leads back to `nom`: it holds no '?' nor
// '*'.
bool KxNomAWindows(const std::string &nom, std::string &windows);

// Windows-1252 <-> UTF-8 for file names. Bytes that have no character in Windows-1252 pass as
// U+FFFD one way; the other way a character that Windows-1252 lacks becomes '?', and so does each
// byte that begins no well-formed UTF-8 sequence (an overlong form, a surrogate, a lead byte
// without its continuation bytes), the bytes after it read on their own.
std::string KxAnsiAUtf8(const std::string &text);
std::string KxUtf8AAnsi(const std::string &text);

// Whether a text is well-formed UTF-8, as KxUtf8AAnsi reads it (an empty or ASCII text is); and
// whether it is so with at least one non-ASCII character (answers typed in a UTF-8 terminal or
// script, to be turned into Windows-1252).
bool KxEsUtf8(const std::string &text);
bool KxEsUtf8NoAscii(const std::string &text);

// Forgets cached drive folders and the current folders (tests change the environment between
// cases).
void KxReiniciaUnitats();
