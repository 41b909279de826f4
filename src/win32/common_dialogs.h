// The common dialogs that choose a file to open or to save.
//
// No dialog is drawn: the user answers through the backend of win32/ui.h.
// - console: the dialog is described on the terminal and a file name is read (an empty line
//   cancels);
// - script: the next line of the script answers it: "file NAME", "file filter N NAME" (N chooses
//   the file type, counting from 1) or "cancel"; a dialog that finds another kind of line is
//   reported and cancelled;
// - the recorder of the tests: answers of the same form queued with KxGravadoraDialegComu; every
//   dialog is recorded;
// - no user: the dialog is cancelled.
// NAME may be relative to the folder the dialog starts in (lpstrInitialDir, else the folder of
// the name in lpstrFile, else the current folder). An answer that the real dialog would not take
// (a name with wildcards or other characters that names cannot hold, a path of MAX_PATH
// characters or more, a file or folder missing that the flags require) is reported and the next
// answer is taken; a folder given as the name becomes the folder of the dialog, as opening it
// would. With OFN_OVERWRITEPROMPT an existing file is confirmed in a message box (Yes replaces
// it, No takes the next answer). Flags not named here change nothing.
#pragma once

#include "win32/windows.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

typedef UINT_PTR(CALLBACK *LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFNA
{
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter; // pairs of description and patterns, ended by an empty text
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex; // from 1
    LPSTR lpstrFile;    // in: the name proposed; out: the full path chosen
    DWORD nMaxFile;
    LPSTR lpstrFileTitle; // out: the name without its folder
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
    void *pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
} OPENFILENAME, OPENFILENAMEA, *LPOPENFILENAME;

// The record without the members added in Windows 2000. lStructSize may also hold the sizes
// that the two layouts have in 32-bit programs (76 and 88).
#define OPENFILENAME_SIZE_VERSION_400 offsetof(OPENFILENAME, pvReserved)

#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_SHOWHELP 0x00000010u
#define OFN_ENABLEHOOK 0x00000020u
#define OFN_ENABLETEMPLATE 0x00000040u
#define OFN_ENABLETEMPLATEHANDLE 0x00000080u
#define OFN_NOVALIDATE 0x00000100u
#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_EXTENSIONDIFFERENT 0x00000400u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_CREATEPROMPT 0x00002000u
#define OFN_SHAREAWARE 0x00004000u
#define OFN_NOREADONLYRETURN 0x00008000u
#define OFN_NOTESTFILECREATE 0x00010000u
#define OFN_NONETWORKBUTTON 0x00020000u
#define OFN_NOLONGNAMES 0x00040000u
#define OFN_EXPLORER 0x00080000u
#define OFN_NODEREFERENCELINKS 0x00100000u
#define OFN_LONGNAMES 0x00200000u
#define OFN_ENABLESIZING 0x00800000u
#define OFN_DONTADDTORECENT 0x02000000u
#define OFN_FORCESHOWHIDDEN 0x10000000u

// CommDlgExtendedError codes.
#define CDERR_DIALOGFAILURE 0xFFFFu
#define CDERR_STRUCTSIZE 0x0001u
#define CDERR_INITIALIZATION 0x0002u
#define CDERR_NOTEMPLATE 0x0003u
#define CDERR_NOHINSTANCE 0x0004u
#define CDERR_MEMALLOCFAILURE 0x0009u
#define CDERR_NOHOOK 0x000Bu
#define FNERR_SUBCLASSFAILURE 0x3001u
#define FNERR_INVALIDFILENAME 0x3002u
#define FNERR_BUFFERTOOSMALL 0x3003u

// Non-zero when the user chose a file: its full path is in lpstrFile (nFileOffset and
// nFileExtension index its name and extension), its name in lpstrFileTitle (cut to
// nMaxFileTitle), the file type in nFilterIndex; a name typed without extension gets the first
// three characters of lpstrDefExt, and OFN_EXTENSIONDIFFERENT tells whether the extension differs
// from lpstrDefExt. Zero when the user cancelled (CommDlgExtendedError 0) or on an error (its
// code): a bad lStructSize, no file buffer, a hook or template asked for (this layer serves
// neither), several files asked for (OFN_ALLOWMULTISELECT), or a buffer too small for the path
// (FNERR_BUFFERTOOSMALL, the size needed in the first two bytes of lpstrFile).
BOOL GetOpenFileName(LPOPENFILENAME ofn);
BOOL GetSaveFileName(LPOPENFILENAME ofn);
// The error of the last common dialog; 0 after a choice or a cancel.
DWORD CommDlgExtendedError();

// ---- the recorder of the tests, shared with the folder browser (win32/shell_browse.h) ----

struct KX_DIALEG_COMU_GRAVAT
{
    std::string tipus;                // "open", "save" or "folder"
    std::string titol;                // as given (empty: the dialog's own)
    std::string inicial;              // the name proposed, or the folder selected at the start
    std::string carpeta;              // the folder the dialog starts in (file dialogs)
    std::vector<std::string> filtres; // description, patterns, description, patterns...
    DWORD index_filtre = 0;           // the file type shown at the start
    DWORD flags = 0;
    std::vector<std::string> estats;    // folder browser: the status texts shown
    std::vector<std::string> respostes; // the answers taken, "refused: ..." when not accepted
    std::string resultat;               // the path chosen, empty when cancelled
    bool acceptat = false;
    bool sense_resposta = false; // cancelled: nobody answered it
};

// Queues one answer ("file C:\\data\\a.rel", "file filter 2 b.dbf", "folder C:\\data", "ok",
// "cancel").
void KxGravadoraDialegComu(const char *linia);
std::vector<KX_DIALEG_COMU_GRAVAT> KxGravadoraDialegsComuns();
// Forgets the queued answers, the recorded dialogs and the last error (tests).
void KxReiniciaDialegsComuns();

// For the common dialogs of this layer: the next answer whose first word is one of `paraules`
// (or "cancel"), from the current backend; `descripcio` and `pregunta` are shown on a console.
// A console line that starts with none of the words is taken as `paraules[0]` followed by the
// line; an empty one as `buida`. False when nobody answers (reported on standard error with
// `nom`). Texts from a script or a terminal come as UTF-8 and are given in Windows-1252.
bool KxRespostaDialegComu(const char *nom, const std::vector<std::string> &paraules,
                          const std::string &descripcio, const char *pregunta, const char *buida,
                          std::string &resposta);
// Records a dialog when the recorder is the backend; the index of its record, else -1.
int KxGravaDialegComu(const KX_DIALEG_COMU_GRAVAT &dialeg);
// Changes the record `index` (nothing for -1).
void KxActualitzaDialegComu(int index, const std::function<void(KX_DIALEG_COMU_GRAVAT &)> &canvi);
