// Dialog boxes and the standard controls.
//
// Dialog templates are tables in code, registered by name (or number) as a program's resources
// would be. DialogBoxParam builds the dialog and its controls, sends WM_INITDIALOG and runs the
// modal loop; the controls notify their dialog with WM_COMMAND (BN_CLICKED, EN_CHANGE, also when
// code sets an edit's text, as Windows does) as the procedures expect.
//
// Whenever the modal loop has nothing left to do, the user answers through the backend of
// win32/ui.h:
// - console: the dialog's controls are listed on the terminal and one command is read;
// - script: commands are read from the script file. A dialog takes the line "dialog NAME" with
//   its template's name, then its commands; a dialog that finds no command meant for it is
//   reported and cancelled;
// - the recorder of the tests: commands queued with KxGravadoraDialeg, in the script's form;
//   every dialog is recorded;
// - no user: the default button is pressed.
// Commands: "set ID to TEXT" (types TEXT into control ID), "click ID" (clicks button ID),
// "select ID N" (selects item N of a list), "dblclick ID N" (double-clicks item N of a list box),
// "ok" or "default" (the default button), "cancel"
// (Esc), "close" (the close box). A dialog answered the same way over and over without any
// change is ended as cancelled instead of waiting for ever.
#pragma once

#include "win32/windows.h"

#include <string>
#include <vector>

typedef intptr_t INT_PTR;
typedef INT_PTR(CALLBACK *DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// A dialog template: controls in dialog units, as a resource script gives them. Styles are
// taken as written (include WS_VISIBLE for a visible control); WS_CHILD is added.
struct KX_CONTROL_DIALEG
{
    int id;
    const char *classe; // "BUTTON", "EDIT", "STATIC", "LISTBOX", "SysListView32"...
    const char *text;
    DWORD estil;
    short x, y, cx, cy;
};

struct KX_PLANTILLA_DIALEG
{
    const char *nom; // name of the template, or null
    WORD numero;     // its number (MAKEINTRESOURCE), or 0
    const char *titol;
    DWORD estil;
    short x, y, cx, cy;
    const KX_CONTROL_DIALEG *controls;
    size_t nombre_controls;
};

// Registers a template (kept by pointer: it must outlive its use). A template with the same
// name or number replaces the earlier one.
void KxRegistraPlantillaDialeg(const KX_PLANTILLA_DIALEG *plantilla);
// Texts of templates pass through this function when a dialog is built (null: as written).
void KxPosaTraduccioTextsDialeg(std::string (*traduccio)(const char *text));

// Dialog styles, data and messages.
#define DS_ABSALIGN 0x01u
#define DS_SYSMODAL 0x02u
#define DS_SETFONT 0x40u
#define DS_MODALFRAME 0x80u
#define DS_NOIDLEMSG 0x100u
#define DS_SETFOREGROUND 0x200u
#define DS_CENTER 0x0800u
#define WC_DIALOG MAKEINTATOM(0x8002)
#define DLGWINDOWEXTRA (3 * sizeof(LONG_PTR))
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC ((int)sizeof(LRESULT))
#define DWLP_USER (DWLP_DLGPROC + (int)sizeof(DLGPROC))
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000
#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif
#ifndef ERROR_CONTROL_ID_NOT_FOUND
#define ERROR_CONTROL_ID_NOT_FOUND 1421L
#endif

// Buttons.
#define BS_PUSHBUTTON 0x0u
#define BS_DEFPUSHBUTTON 0x1u
#define BS_CHECKBOX 0x2u
#define BS_AUTOCHECKBOX 0x3u
#define BS_RADIOBUTTON 0x4u
#define BS_3STATE 0x5u
#define BS_AUTO3STATE 0x6u
#define BS_GROUPBOX 0x7u
#define BS_AUTORADIOBUTTON 0x9u
#define BS_TYPEMASK 0xFu
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0x0
#define BST_CHECKED 0x1
#define BST_INDETERMINATE 0x2
#define BST_FOCUS 0x8
#define BN_CLICKED 0

// Edit boxes.
#define ES_LEFT 0x0000u
#define ES_CENTER 0x0001u
#define ES_RIGHT 0x0002u
#define ES_MULTILINE 0x0004u
#define ES_UPPERCASE 0x0008u
#define ES_LOWERCASE 0x0010u
#define ES_PASSWORD 0x0020u
#define ES_AUTOVSCROLL 0x0040u
#define ES_AUTOHSCROLL 0x0080u
#define ES_READONLY 0x0800u
#define ES_WANTRETURN 0x1000u
#define ES_NUMBER 0x2000u
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_SCROLLCARET 0x00B7
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_REPLACESEL 0x00C2
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_SETREADONLY 0x00CF
#define EM_GETLIMITTEXT 0x00D5
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400

// Static controls.
#define SS_LEFT 0x0u
#define SS_CENTER 0x1u
#define SS_RIGHT 0x2u
#define SS_ICON 0x3u
#define SS_BITMAP 0xEu
#define SS_NOTIFY 0x100u
#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1

// List boxes.
#define LBS_NOTIFY 0x0001u
#define LBS_SORT 0x0002u
#define LBS_MULTIPLESEL 0x0008u
#define LBS_EXTENDEDSEL 0x0800u
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_FINDSTRING 0x018F
#define LB_GETSELCOUNT 0x0190
#define LB_GETSELITEMS 0x0191
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_FINDSTRINGEXACT 0x01A2
#define LB_OKAY 0
#define LB_ERR (-1)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2

// List views (report view of the common controls).
#define WC_LISTVIEW "SysListView32"
#define LVS_ICON 0x0000u
#define LVS_REPORT 0x0001u
#define LVS_SMALLICON 0x0002u
#define LVS_LIST 0x0003u
#define LVS_SINGLESEL 0x0004u
#define LVS_SHOWSELALWAYS 0x0008u
#define LVS_EX_GRIDLINES 0x00000001u
#define LVS_EX_CHECKBOXES 0x00000004u
#define LVS_EX_FULLROWSELECT 0x00000020u
#define LVS_EX_LABELTIP 0x00004000u
#define LVIF_TEXT 0x0001u
#define LVIF_IMAGE 0x0002u
#define LVIF_PARAM 0x0004u
#define LVIF_STATE 0x0008u
#define LVIS_FOCUSED 0x0001u
#define LVIS_SELECTED 0x0002u
#define LVCF_FMT 0x0001u
#define LVCF_WIDTH 0x0002u
#define LVCF_TEXT 0x0004u
#define LVCF_SUBITEM 0x0008u
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
#define LVNI_ALL 0x0000u
#define LVNI_FOCUSED 0x0001u
#define LVNI_SELECTED 0x0002u
#define LVM_FIRST 0x1000
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_GETITEM (LVM_FIRST + 5)
#define LVM_SETITEM (LVM_FIRST + 6)
#define LVM_INSERTITEM (LVM_FIRST + 7)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_GETCOLUMN (LVM_FIRST + 25)
#define LVM_SETCOLUMN (LVM_FIRST + 26)
#define LVM_INSERTCOLUMN (LVM_FIRST + 27)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_GETITEMTEXT (LVM_FIRST + 45)
#define LVM_SETITEMTEXT (LVM_FIRST + 46)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)

typedef struct tagLVITEMA
{
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
    int iIndent;
} LVITEM, LVITEMA, *LPLVITEM;

typedef struct tagLVCOLUMNA
{
    UINT mask;
    int fmt;
    int cx;
    LPSTR pszText;
    int cchTextMax;
    int iSubItem;
} LVCOLUMN, LVCOLUMNA, *LPLVCOLUMN;

// Dialogs.
INT_PTR DialogBoxParam(HINSTANCE instance, LPCSTR template_name, HWND owner, DLGPROC proc, LPARAM param);
#define DialogBox(i, t, o, p) DialogBoxParam(i, t, o, p, 0)
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
BOOL IsDialogMessage(HWND dialog, LPMSG msg);
HWND GetDlgItem(HWND dialog, int id);
BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed);
UINT GetDlgItemInt(HWND dialog, int id, BOOL *translated, BOOL is_signed);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam);
BOOL MapDialogRect(HWND dialog, LPRECT rect);
LONG GetDialogBaseUnits();

// ---- the recorder of the tests ----

struct KX_CONTROL_GRAVAT
{
    int id;
    std::string classe;
    std::string text;
    DWORD estil;
    UINT marcat; // BST_ state of buttons
    bool habilitat;
    bool visible;
};

struct KX_DIALEG_GRAVAT
{
    std::string plantilla;
    std::string titol;
    std::vector<KX_CONTROL_GRAVAT> inicial; // as the user first saw it
    std::vector<KX_CONTROL_GRAVAT> final;   // as it was when it ended
    std::vector<std::string> accions;       // the commands carried out
    INT_PTR resultat = 0;
    bool sense_resposta = false; // cancelled: nobody answered it
    bool aturat = false;         // ended: answered the same way too often
};

// Queues one command line for the dialogs ("dialog NAME", "click 700", "set 604 to x").
void KxGravadoraDialeg(const char *linia);
std::vector<KX_DIALEG_GRAVAT> KxGravadoraDialegs();
// Forgets the recorded dialogs and the queued commands (KxGravadoraInicia does it too).
void KxGravadoraBuidaDialegs();

// Times a dialog may be answered the same way, with nothing changing, before it is ended.
#define KX_MAXIM_RESPOSTES_IGUALS 10

// The controls of a dialog as a user sees them (for the console and the tests).
std::vector<KX_CONTROL_GRAVAT> KxEstatDialeg(HWND dialog);
// Forgets the registered templates and the recorder's dialogs (tests); the translation of
// texts stays.
void KxReiniciaDialegs();
