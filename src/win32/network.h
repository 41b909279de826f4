// Network connections, answered from the drive table and the UNC root: a drive is connected to
// the share "\\server\share" when its folder ($KX_DRIVE_X) lies at $KX_UNC_ROOT/server/share or
// below it. The network is there when the UNC root is; a server is a folder below it and a share
// a folder below that. A share whose folder this process may not enter is one that refuses the
// user's credentials.
#pragma once

#include "win32/errors.h"
#include "win32/types.h"

#ifndef NO_ERROR
#define NO_ERROR 0L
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
// Connects a share ("\\server\share", or a folder below it); with a local drive name the drive
// is mapped to it for this process. Failures, as Windows documents them: ERROR_BAD_NET_NAME for a
// name that is no share or a share that the server lacks, ERROR_NO_NET_OR_BAD_PATH for an
// unknown server, ERROR_NO_NETWORK without the UNC root, ERROR_INVALID_PASSWORD for a share that
// refuses this user (no password given here can change that), ERROR_BAD_DEVICE for a local name
// that is no drive and ERROR_ALREADY_ASSIGNED for a drive in use.
DWORD WNetAddConnection(LPCSTR remote_name, LPCSTR password, LPCSTR local_name);
// The "Map Network Drive" dialog (template KX_TEMPLATE_MAP_NETWORK_DRIVE of win32/dialogs.h): the
// user picks a free drive (list 101) and types the share (edit 102); Finish connects them with
// WNetAddConnection and shows the system's text of a failure, the dialog staying open. NO_ERROR
// once a drive is connected, 0xFFFFFFFF when the user cancels, ERROR_NO_NETWORK without a
// network, ERROR_INVALID_PARAMETER for a type other than RESOURCETYPE_DISK and
// ERROR_NOT_ENOUGH_MEMORY when the dialog cannot be built.
#define KX_TEMPLATE_MAP_NETWORK_DRIVE "MapNetworkDrive"
#define KX_ID_DRIVE_MAP_NETWORK 101
#define KX_ID_FOLDER_MAP_NETWORK 102
DWORD WNetConnectionDialog(HWND owner, DWORD type);
