// The shell's item identifier lists and its folder browser.
//
// An item identifier list names a file or folder as the shell's namespace does: one item for the
// drive or the UNC share ("C:\", "\\server\share\"), then one per folder or file name, ended by
// an empty item. The empty list is the root of the namespace (the computer), which is no file or
// folder. Lists are allocated by the layer and freed with ILFree or CoTaskMemFree.
//
// The folder browser draws nothing: the user answers through the backend of win32/ui.h, as the
// file dialogs do (win32/common_dialogs.h): "folder PATH" selects a folder and presses OK, "ok"
// presses OK on the selection, "cancel" cancels; the recorder takes these answers from
// KxGravadoraDialegComu; on a console a folder name is read (an empty line presses OK); without a
// user the browser is cancelled. PATH may be relative to the folder selected. A folder that does
// not exist, or lies outside pidlRoot, cannot be selected; OK cannot be pressed while it is
// disabled. The browser's window exists while it is shown, and its callback gets
// BFFM_INITIALIZED, then BFFM_SELCHANGED at every change of the selection (the item list of the
// selection in the third argument), and may send the window BFFM_SETSELECTION,
// BFFM_SETSTATUSTEXT and BFFM_ENABLEOK as on Windows. The browser disables OK by itself for a
// selection that is no folder when BIF_RETURNONLYFSDIRS is given, before the callback is told.
#pragma once

#include "win32/windows.h"

#pragma pack(push, 1)
typedef struct _SHITEMID
{
    WORD cb; // size of the item with this field; 0 ends the list
    BYTE abID[1];
} SHITEMID;
#pragma pack(pop)

typedef struct _ITEMIDLIST
{
    SHITEMID mkid;
} ITEMIDLIST, *LPITEMIDLIST;
typedef const ITEMIDLIST *LPCITEMIDLIST;
typedef ITEMIDLIST *PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST *PCIDLIST_ABSOLUTE;

typedef int(CALLBACK *BFFCALLBACK)(HWND window, UINT message, LPARAM lparam, LPARAM data);

typedef struct _browseinfoA
{
    HWND hwndOwner;
    LPCITEMIDLIST pidlRoot; // null: the root of the namespace
    LPSTR pszDisplayName;   // MAX_PATH characters: the name of the folder chosen
    LPCSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
} BROWSEINFO, BROWSEINFOA, *LPBROWSEINFO;

#define BIF_RETURNONLYFSDIRS 0x00000001u
#define BIF_DONTGOBELOWDOMAIN 0x00000002u
#define BIF_STATUSTEXT 0x00000004u
#define BIF_RETURNFSANCESTORS 0x00000008u
#define BIF_EDITBOX 0x00000010u
#define BIF_VALIDATE 0x00000020u
#define BIF_NEWDIALOGSTYLE 0x00000040u
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)
#define BIF_NONEWFOLDERBUTTON 0x00000200u
#define BIF_BROWSEINCLUDEFILES 0x00004000u

// Callback messages and messages to the browser's window.
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_VALIDATEFAILED 3
#define BFFM_SETSTATUSTEXT (WM_USER + 100) // lparam: the text (shown with BIF_STATUSTEXT)
#define BFFM_ENABLEOK (WM_USER + 101)      // lparam: non-zero enables OK
#define BFFM_SETSELECTION (WM_USER + 102)  // wparam TRUE: lparam a path; FALSE: an item list

// The list of an existing file or folder (a path as the layer takes it); null when it does not
// exist.
LPITEMIDLIST ILCreateFromPath(LPCSTR path);
void ILFree(LPITEMIDLIST list);
void CoTaskMemFree(void *block);
// The file-system path of a list into `path` (MAX_PATH characters); FALSE, with an empty text,
// for the root of the namespace, a list that is not one of the layer's, or a path too long.
BOOL SHGetPathFromIDList(LPCITEMIDLIST list, LPSTR path);

// The folder chosen (freed by the caller), or null when the user cancelled.
LPITEMIDLIST SHBrowseForFolder(LPBROWSEINFO info);
