// The shell's special folders and the system folder.
//
// They lie below drive C: as on Windows XP: the profiles in "C:\Documents and Settings" (the
// current user's, named by $USERNAME or else $USER, and "All Users"), "C:\Program Files" and
// "C:\WINDOWS\system32". A folder that does not exist yet is created when it is asked for, as a
// profile holds them from the start; one that cannot be created (a file in its place) is not
// available.
#pragma once

#include "win32/shell_browse.h"
#include "win32/types.h"

#include <string>

#ifndef S_OK
typedef LONG HRESULT;
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#endif

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PROGRAMS 0x0002
#define CSIDL_PERSONAL 0x0005
#define CSIDL_STARTMENU 0x000B
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_COMMON_STARTMENU 0x0016
#define CSIDL_COMMON_PROGRAMS 0x0017
#define CSIDL_COMMON_DESKTOPDIRECTORY 0x0019
#define CSIDL_APPDATA 0x001A
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_FLAG_CREATE 0x8000

// The item list of a special folder (freed with ILFree or CoTaskMemFree). CSIDL_DESKTOP gives the
// desktop folder itself (the file-system folder, as SHGetPathFromIDList would name it).
// E_INVALIDARG for an unknown folder, E_FAIL when it is not available.
HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, LPITEMIDLIST *list);
// The path of a special folder into `path` (MAX_PATH characters); `create` is accepted for the
// interface's sake: the layer always creates a missing folder.
BOOL SHGetSpecialFolderPath(HWND owner, LPSTR path, int csidl, BOOL create);
// "C:\WINDOWS\system32". Returns the length without the NUL, or the size needed (NUL included)
// when `size` is too small.
UINT GetSystemDirectory(LPSTR buffer, UINT size);
// The Windows path that a special folder has or would have, without creating it; empty for an
// unknown one.
std::string KxCamiCarpetaEspecial(int csidl);
