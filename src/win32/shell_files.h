// The shell's file operations (deletion, copy of one file), change notifications and name patterns.
#pragma once

#include "win32/types.h"

#include <string>
#include <vector>

#define FO_MOVE 0x0001u
#define FO_COPY 0x0002u
#define FO_DELETE 0x0003u
#define FO_RENAME 0x0004u

#define FOF_MULTIDESTFILES 0x0001u
#define FOF_SILENT 0x0004u
#define FOF_RENAMEONCOLLISION 0x0008u
#define FOF_NOCONFIRMATION 0x0010u
#define FOF_ALLOWUNDO 0x0040u
#define FOF_FILESONLY 0x0080u
#define FOF_SIMPLEPROGRESS 0x0100u
#define FOF_NOCONFIRMMKDIR 0x0200u
#define FOF_NOERRORUI 0x0400u

typedef WORD FILEOP_FLAGS;

typedef struct _SHFILEOPSTRUCTA
{
    HWND hwnd;
    UINT wFunc;
    LPCSTR pFrom; // double-NUL list
    LPCSTR pTo;
    FILEOP_FLAGS fFlags;
    BOOL fAnyOperationsAborted;
    void *hNameMappings;
    LPCSTR lpszProgressTitle;
} SHFILEOPSTRUCT, SHFILEOPSTRUCTA, *LPSHFILEOPSTRUCT;

// Deletes every path of pFrom (names may hold wildcards): files, and folders with all they hold;
// symbolic links are removed as links, never followed; read-only files are deleted too. Without
// FOF_NOCONFIRMATION the user is asked first (a box, the owner hwnd); an answer No sets
// fAnyOperationsAborted and deletes nothing, with result 0. With FOF_ALLOWUNDO the items go to
// the recycle bin of their drive ("X:\$Recycle.Bin"), where there is one: not on Z: nor on UNC
// names, where they are deleted. FO_COPY copies one file (pFrom and pTo each one name closed by
// two zero bytes) with FOF_NOCONFIRMATION | FOF_SILENT: an existing target is overwritten, no box
// is shown; other copy requests are refused. No other function is served (ERROR_NOT_SUPPORTED).
// Returns 0, or the Windows error code of the first failure (also given to SetLastError); the
// deletion stops there.
int SHFileOperation(LPSHFILEOPSTRUCT operation);

#define SHCNE_RENAMEITEM 0x00000001L
#define SHCNE_CREATE 0x00000002L
#define SHCNE_DELETE 0x00000004L
#define SHCNE_MKDIR 0x00000008L
#define SHCNE_RMDIR 0x00000010L
#define SHCNE_UPDATEDIR 0x00001000L
#define SHCNE_UPDATEITEM 0x00002000L
#define SHCNE_ASSOCCHANGED 0x08000000L
#define SHCNE_ALLEVENTS 0x7FFFFFFFL

#define SHCNF_IDLIST 0x0000u
#define SHCNF_PATHA 0x0001u
#define SHCNF_PRINTERA 0x0002u
#define SHCNF_DWORD 0x0003u
#define SHCNF_PATH SHCNF_PATHA
#define SHCNF_TYPE 0x00FFu
#define SHCNF_FLUSH 0x1000u
#define SHCNF_FLUSHNOWAIT 0x3000u

// No shell watches the folders here: each notification is kept in the order it came, for those
// who want to know what the program told the shell.
void SHChangeNotify(LONG event, UINT flags, const void *item1, const void *item2);
struct KX_NOTIFICACIO_SHELL
{
    LONG event;
    UINT flags;
    std::string element1; // the text of a path item, else empty
};
std::vector<KX_NOTIFICACIO_SHELL> KxNotificacionsShell();
void KxBuidaNotificacionsShell();

// The shell's pattern test: masks separated by ';' (leading blanks skipped), '*' any run of
// characters, '?' exactly one, compared without regard to case; "*.*" alone matches every name.
BOOL PathMatchSpec(LPCSTR name, LPCSTR spec);

// Puts the layer's shell functions in the table of "Shlwapi.dll" (see win32/library_loading.h).
void KxRegistraFuncionsShell();
