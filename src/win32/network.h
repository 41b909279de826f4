// Network connections, answered from the drive table and the UNC root: a drive is connected to
// the share "\\server\share" when its folder ($KX_DRIVE_X) lies at $KX_UNC_ROOT/server/share or
// below it.
#pragma once

#include "win32/types.h"

#ifndef NO_ERROR
#define NO_ERROR 0L
#endif
#ifndef ERROR_ALREADY_ASSIGNED
#define ERROR_ALREADY_ASSIGNED 85L
#endif

#define UNIVERSAL_NAME_INFO_LEVEL 0x00000001u
#define REMOTE_NAME_INFO_LEVEL 0x00000002u
#define RESOURCETYPE_ANY 0x00000000u
#define RESOURCETYPE_DISK 0x00000001u
#define RESOURCETYPE_PRINT 0x00000002u

typedef struct _UNIVERSAL_NAME_INFOA
{
    LPSTR lpUniversalName;
} UNIVERSAL_NAME_INFO, *LPUNIVERSAL_NAME_INFO;

typedef struct _REMOTE_NAME_INFOA
{
    LPSTR lpUniversalName;
    LPSTR lpConnectionName;
    LPSTR lpRemainingPath;
} REMOTE_NAME_INFO, *LPREMOTE_NAME_INFO;

// The share a drive ("X:") is connected to: ERROR_NOT_CONNECTED for a local or unmapped drive,
// ERROR_BAD_DEVICE for a name that is not a drive, ERROR_MORE_DATA (with the size needed) when
// the buffer is short.
DWORD WNetGetConnection(LPCSTR local_name, LPSTR remote_name, DWORD *length);
// The UNC form of a path on a connected drive; the record is written at the start of the buffer
// and its texts after it. Errors as WNetGetConnection.
DWORD WNetGetUniversalName(LPCSTR local_path, DWORD info_level, void *buffer, DWORD *size);
// Connects a share ("\\server\share", which must exist below the UNC root: else
// ERROR_BAD_NETPATH); with a local drive name the drive is mapped to it for this process
// (ERROR_ALREADY_ASSIGNED when that drive is in use). No share asks for a password here.
DWORD WNetAddConnection(LPCSTR remote_name, LPCSTR password, LPCSTR local_name);
// There is no browsing dialog for network drives: ERROR_NOT_SUPPORTED.
DWORD WNetConnectionDialog(HWND owner, DWORD type);
