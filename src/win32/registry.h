// The registry: Windows' ANSI registry functions over one text file in the ".reg" export format.
//
// The file is $KX_REGISTRY, by default $HOME/.keraxon/registry.reg. It is read at first use and
// rewritten after every change (a temporary file in the same folder renamed over it), so that
// another program started afterwards sees the change. Key and value names are compared without
// regard to case and keep the case they were created with. HKEY_CLASSES_ROOT is a view of
// HKEY_LOCAL_MACHINE\Software\Classes. With KX_REGISTRY_HKLM_READONLY set to a non-empty value
// other than "0", HKEY_LOCAL_MACHINE can be read but not changed, as for a user without rights.
#pragma once

#include "win32/types.h"

#include <string>

typedef struct HKEY__ *HKEY;
typedef HKEY *PHKEY;
typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;
typedef DWORD *LPDWORD;
typedef BYTE *LPBYTE;
typedef const BYTE *LPCBYTE;
struct _FILETIME;
struct _SECURITY_ATTRIBUTES;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))
typedef uintptr_t ULONG_PTR;

// Value types.
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

// Access rights.
#ifndef DELETE
#define DELETE 0x00010000u
#endif
#define READ_CONTROL 0x00020000u
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x00020019u
#define KEY_EXECUTE KEY_READ
#define KEY_WRITE 0x00020006u
#define KEY_ALL_ACCESS 0x000F003Fu

// Options and dispositions of RegCreateKeyEx.
#define REG_OPTION_RESERVED 0x0000u
#define REG_OPTION_NON_VOLATILE 0x0000u
#define REG_OPTION_VOLATILE 0x0001u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

// Results besides those of win32/types.h.
#ifndef ERROR_INVALID_DATA
#define ERROR_INVALID_DATA 13L
#endif
#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87L
#endif
#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234L
#endif
#ifndef ERROR_NO_MORE_ITEMS
#define ERROR_NO_MORE_ITEMS 259L
#endif
#ifndef ERROR_BADDB
#define ERROR_BADDB 1009L
#endif
#ifndef ERROR_BADKEY
#define ERROR_BADKEY 1010L
#endif
#ifndef ERROR_CANTREAD
#define ERROR_CANTREAD 1012L
#endif
#ifndef ERROR_CANTWRITE
#define ERROR_CANTWRITE 1013L
#endif
#ifndef ERROR_KEY_DELETED
#define ERROR_KEY_DELETED 1018L
#endif

// Every function returns ERROR_SUCCESS or a Windows error code, as the registry does.
LONG RegOpenKeyEx(HKEY key, LPCSTR subkey, DWORD options, REGSAM desired, PHKEY result);
LONG RegOpenKey(HKEY key, LPCSTR subkey, PHKEY result);
LONG RegCreateKeyEx(HKEY key, LPCSTR subkey, DWORD reserved, LPSTR class_name, DWORD options, REGSAM desired,
                    const struct _SECURITY_ATTRIBUTES *security, PHKEY result, LPDWORD disposition);
LONG RegCreateKey(HKEY key, LPCSTR subkey, PHKEY result);
LONG RegCloseKey(HKEY key);
LONG RegSetValueEx(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE *data, DWORD size);
LONG RegQueryValueEx(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
// The default value of `subkey` as text; a key without a default value gives the empty text.
LONG RegQueryValue(HKEY key, LPCSTR subkey, LPSTR data, LONG *size);
// Sets the default value of `subkey` (created when missing) to the REG_SZ `data`.
LONG RegSetValue(HKEY key, LPCSTR subkey, DWORD type, LPCSTR data, DWORD size);
LONG RegDeleteValue(HKEY key, LPCSTR name);
// Deletes a key without subkeys (a key that has some is refused with ERROR_ACCESS_DENIED).
LONG RegDeleteKey(HKEY key, LPCSTR subkey);
// Subkeys come in the order of their names without regard to case, as Windows keeps them.
// The last-write time is not kept: `last_write` is left as it was.
LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD reserved, LPSTR class_name,
                  LPDWORD class_size, struct _FILETIME *last_write);
// Values come in the order they were created; the default value, when set, is named "".
LONG RegEnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD reserved, LPDWORD type,
                  LPBYTE data, LPDWORD size);
LONG RegFlushKey(HKEY key);

// POSIX path of the registry file in use.
std::string KxFitxerRegistre();
// Forgets the registry held in memory and every open handle; the next call reads the file
// again, taking KX_REGISTRY and the read-only switch anew (tests).
void KxReiniciaRegistre();
