// Windows, the message loop, painting, menus, the clipboard and the display.
//
// One message queue serves the process, as for a program with one user-interface thread.
// GetMessage and PeekMessage hand out sent-free queued messages in Win32's order: posted
// messages first, then the quit request, then WM_PAINT for a visible window that needs it.
// Each top-level window paints into an in-memory bitmap of its client area (32-bit RGB);
// child windows paint into their top-level window's bitmap, which a test can read or save as
// a BMP file. The display is described by KX_DISPLAY ("1024x768x32@96": width, height, bits
// per pixel and dots per inch; "none": no display) and can be set by tests.
#pragma once

#include "win32/types.h"
#include "win32/ui.h"

#include <string>
#include <vector>

#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef WINAPI
#define WINAPI
#endif

// Gives portable code the Win32 user-interface vocabulary: opaque handles, plain records, the
// numeric constants and the functions that use them. A program registers a class, creates a window
// of it and loops over GetMessage, TranslateMessage and DispatchMessage, which lead to the class's
// window procedure; drawing goes through an HDC obtained in that procedure. The windows, queue,
// GDI objects, menus and clipboard behind these calls live in the one EstatFinestres record of
// windows_state.h, so calls affect each other through it. The Kx functions at the end are not
// Win32: they let tests read pixels, set the display and reset that record, and give the controls
// a private pointer per window.
typedef uintptr_t ULONG_PTR;
typedef WORD ATOM;
typedef DWORD COLORREF;
// The struct named here is left incomplete, so a handle cannot be dereferenced through this
// header, and the compiler rejects an HDC where an HMENU is wanted.
typedef struct HDC__ *HDC;
typedef struct HMENU__ *HMENU;
typedef struct HICON__ *HICON;
typedef HICON HCURSOR;
typedef struct HGDIOBJ__ *HGDIOBJ;
// Brushes, palettes, bitmaps, fonts and pens are one and the same pointer type, so the compiler
// does not catch a palette passed as a brush. At run time ObjGdi::tipus tells the kind.
typedef HGDIOBJ HBRUSH;
typedef HGDIOBJ HPALETTE;
typedef HGDIOBJ HBITMAP;
typedef HGDIOBJ HFONT;
typedef HGDIOBJ HPEN;
typedef LRESULT(CALLBACK *WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL(CALLBACK *WNDENUMPROC)(HWND, LPARAM);

typedef struct tagPOINT
{
    LONG x;
    LONG y;
} POINT, *LPPOINT;

// What WM_GETMINMAXINFO asks a window to fill.
typedef struct tagMINMAXINFO
{
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
} MINMAXINFO, *LPMINMAXINFO;

typedef struct tagSIZE
{
    LONG cx;
    LONG cy;
} SIZE;

// The right and bottom edges lie just outside the rectangle, so sizes are plain differences: {10,
// 20, 110, 70} is 100 wide and 50 high.
typedef struct tagRECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *LPRECT;
typedef const RECT *LPCRECT;

typedef struct tagMSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

typedef struct tagWNDCLASSA
{
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    // Bytes reserved for each window of the class, kept in Finestra::extra. GetWindowLongPtr
    // reaches them with offsets from 0 up, while the negative GWL and GWLP indexes name fixed
    // fields.
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    // Either a brush handle or a system colour index plus one. COLOR_WINDOW is 5 and is passed as
    // 6; without the added one, colour index 0 would look like no brush at all.
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASS, WNDCLASSA;

typedef struct tagWNDCLASSEXA
{
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
} WNDCLASSEX, WNDCLASSEXA;

typedef struct tagCREATESTRUCTA
{
    void *lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    // Height comes before width and y before x, the reverse of CreateWindowEx's parameters, so
    // fill or read these fields by name and not by position.
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCT, CREATESTRUCTA, *LPCREATESTRUCT;

typedef struct tagPAINTSTRUCT
{
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

// Device-independent bitmaps, as stored in files: these records are read and written field by
// field, never as a block.
typedef struct tagBITMAPCOREHEADER
{
    // The leading size tells the two header kinds apart: 4 + 4 * 2 = 12 bytes here, 40 for
    // BITMAPINFOHEADER. A reader must look at it before it interprets the next field, since width
    // is a WORD here and a LONG there.
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
} BITMAPCOREHEADER;

typedef struct tagBITMAPINFOHEADER
{
    DWORD biSize;
    LONG biWidth;
    // In the DIB format a positive height means the bottom row is stored first and a negative one
    // the top row. Each row is padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes
    // and occupy 16.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // Zero does not mean an empty colour table: for depths up to 8 bits it stands for the full
    // table, so an 8-bit image with 0 here has 256 entries.
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER;

// Blue comes first, whereas a COLORREF holds red in its lowest byte. Copying the four bytes across
// as a little-endian DWORD would swap the two: pure red, 00 00 FF 00, would read as 0x00FF0000,
// which is blue.
typedef struct tagRGBQUAD
{
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

typedef struct tagRGBTRIPLE
{
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
} RGBTRIPLE;

typedef struct tagBITMAPINFO
{
    BITMAPINFOHEADER bmiHeader;
    // Only the first entry is declared, the rest follow it in memory. Size the allocation by the
    // real count: 256 colours need 40 + 256 * 4 = 1064 bytes, not sizeof(BITMAPINFO).
    RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO;

// Red comes first here, unlike RGBQUAD, so a DIB colour table has to be converted entry by entry.
typedef struct tagPALETTEENTRY
{
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
} PALETTEENTRY;

typedef struct tagLOGPALETTE
{
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
} LOGPALETTE;

typedef struct tagMENUITEMINFOA
{
    UINT cbSize;
    // The MIIM bits set here choose which of the other fields take part in a get or a set; a field
    // whose bit is missing is not meaningful, whatever it contains.
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    UINT_PTR dwItemData;
    LPSTR dwTypeData;
    // When text is fetched, this is the capacity of dwTypeData on entry and the text length on
    // return, so it must be set again before the record is reused for another item.
    UINT cch;
    HBITMAP hbmpItem;
} MENUITEMINFO, MENUITEMINFOA, *LPMENUITEMINFO;
typedef const MENUITEMINFO *LPCMENUITEMINFO;

typedef struct tagTRACKMOUSEEVENT
{
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
} TRACKMOUSEEVENT, *LPTRACKMOUSEEVENT;

typedef struct tagINITCOMMONCONTROLSEX
{
    DWORD dwSize;
    DWORD dwICC;
} INITCOMMONCONTROLSEX;

#define MAKEWORD(a, b) ((WORD)(((BYTE)((a)&0xff)) | ((WORD)((BYTE)((b)&0xff))) << 8))
// The high half becomes a DWORD before the shift, so a set top bit is not shifted into the sign of
// an int. MAKELONG(640, 480) is 0x01E00280.
#define MAKELONG(a, b) ((LONG)(((WORD)((a)&0xffff)) | ((DWORD)((WORD)((b)&0xffff))) << 16))
// The result is unsigned. A coordinate of -5 packed in an LPARAM comes back as 65531 and needs a
// cast to a signed 16-bit type before it is used.
#define LOWORD(l) ((WORD)((DWORD)(l)&0xffff))
#define HIWORD(l) ((WORD)(((DWORD)(l) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)((w)&0xff))
// The DWORD cast in the middle stops sign extension where WPARAM has 64 bits: a high word of
// 0x8000 gives 0x80000000, not 0xFFFFFFFF80000000.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKEINTRESOURCE(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
// Tells a number packed by MAKEINTRESOURCE from a real string pointer by finding nothing above the
// low 16 bits. A null pointer passes the test too, so check for null separately where it matters.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#define MAKEINTATOM(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
// Each channel is cut to a byte first, so 256 becomes 0 instead of spilling into its neighbour.
// RGB(255, 128, 0) is 0x000080FF.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

// Window messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
// Comes from a window's pending invalid area, so a handler must clear that area with BeginPaint or
// ValidateRect; otherwise the message is due again at once and the loop never rests.
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_GETMINMAXINFO 0x0024
#define WM_NEXTDLGCTL 0x0028
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NOTIFY 0x004E
#define WM_NCCREATE 0x0081
// The last message a window receives, hence the place to free data attached to it; freeing at
// WM_DESTROY is too early, because messages can still follow.
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_GETDLGCODE 0x0087
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_INITDIALOG 0x0110
// The low word of wParam is the item or control number and the high word the notification code;
// lParam is the control's handle, or zero when a menu sent it.
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_MOUSELEAVE 0x02A3
// Numbers from here to 0x7FFF are private to a window class, so the same value may mean different
// things to two controls. Application-wide messages start at WM_APP.
#define WM_USER 0x0400
#define WM_APP 0x8000

// Window styles.
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
// This is WS_BORDER and WS_DLGFRAME together, so a test for a caption must compare (style &
// WS_CAPTION) with WS_CAPTION; a nonzero result alone may be just a border.
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
// This bit and the next are also WS_MINIMIZEBOX and WS_MAXIMIZEBOX. They mean grouping and tab
// stops on a control, and caption buttons on a framed window.
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_OVERLAPPEDWINDOW                                                                                  \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_CONTROLPARENT 0x00010000u
// The lowest int, -2147483648, which no real position or size uses.
#define CW_USEDEFAULT ((int)0x80000000)

// Class styles.
#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u
#define CS_OWNDC 0x0020u
#define CS_GLOBALCLASS 0x4000u

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// SetWindowPos.
#define HWND_TOP ((HWND)0)
// These are markers, not windows. The handle counter in EstatFinestres starts at 0x10010 and the
// desktop is 0x10004, both above HWND_BROADCAST's 0xffff.
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)
#define HWND_MESSAGE ((HWND)-3)
#define HWND_BROADCAST ((HWND)0xffff)
// The SWP_NO flags switch parts of the call off, so flags of 0 move, resize and reorder the
// window. Give SWP_NOZORDER when the second argument is not meant to count.
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_FRAMECHANGED 0x0020u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u

// Window data.
#define GWL_WNDPROC (-4)
#define GWL_HINSTANCE (-6)
#define GWL_HWNDPARENT (-8)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWL_ID (-12)
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_USERDATA (-21)
#define GWLP_ID (-12)

// GetWindow.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

// PeekMessage.
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define PM_NOYIELD 0x0002u

// WM_ACTIVATE, WM_SYSCOMMAND.
#define WA_INACTIVE 0
#define WA_ACTIVE 1
// The system uses the low four bits of WM_SYSCOMMAND's wParam itself, so mask it with 0xFFF0
// before comparing.
#define SC_CLOSE 0xF060

// Virtual keys.
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20

// System colours and stock objects.
#define COLOR_WINDOW 5
#define COLOR_WINDOWTEXT 8
#define COLOR_BTNFACE 15
#define COLOR_3DFACE COLOR_BTNFACE
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
// The highest stock object number defined here. EstatFinestres::stock has 20 slots, so a number of
// 20 or more would need a larger array.
#define DEFAULT_PALETTE 15

// Device capabilities.
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
// Layouts made for 96 dots per inch scale by this value over 96: 100 pixels become 125 at 120.
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define RC_PALETTE 0x0100
#define DT_RASDISPLAY 1

// System metrics.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXSMICON 49
#define SM_CYSMICON 50

// DIBs and stretching.
#define BI_RGB 0
#define BI_RLE8 1
#define BI_RLE4 2
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0
// With this the colour table holds 16-bit indexes into the selected palette in place of RGBQUAD
// values, so its entries take 2 bytes and not 4.
#define DIB_PAL_COLORS 1
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define SRCCOPY 0x00CC0020u
#define GDI_ERROR 0xFFFFFFFFu
// Its top byte is set, which RGB never produces, so it cannot be mistaken for a colour.
#define CLR_INVALID 0xFFFFFFFFu

// Menus.
#define MF_BYCOMMAND 0x00000000u
// Zero, so it cannot be tested for: an item argument is a command number unless MF_BYPOSITION is
// present.
#define MF_BYPOSITION 0x00000400u
#define MF_STRING 0x00000000u
#define MF_ENABLED 0x00000000u
#define MF_GRAYED 0x00000001u
#define MF_DISABLED 0x00000002u
#define MF_UNCHECKED 0x00000000u
#define MF_CHECKED 0x00000008u
#define MF_POPUP 0x00000010u
#define MF_SEPARATOR 0x00000800u
#define MFT_STRING MF_STRING
#define MFT_BITMAP 0x00000004u
#define MFT_OWNERDRAW 0x00000100u
#define MFT_SEPARATOR MF_SEPARATOR
#define MFS_GRAYED 0x00000003u
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_ENABLED MF_ENABLED
#define MIIM_STATE 0x00000001u
#define MIIM_ID 0x00000002u
#define MIIM_SUBMENU 0x00000004u
#define MIIM_CHECKMARKS 0x00000008u
#define MIIM_TYPE 0x00000010u
#define MIIM_DATA 0x00000020u
#define MIIM_STRING 0x00000040u
#define MIIM_BITMAP 0x00000080u
#define MIIM_FTYPE 0x00000100u

// Clipboard formats.
#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_DIB 8
#define CF_UNICODETEXT 13

// Mouse tracking and common controls.
#define TME_HOVER 0x00000001u
#define TME_LEAVE 0x00000002u
#define TME_CANCEL 0x80000000u
#define HOVER_DEFAULT 0xFFFFFFFFu
#define ICC_LISTVIEW_CLASSES 0x00000001u
#define ICC_TREEVIEW_CLASSES 0x00000002u
#define ICC_BAR_CLASSES 0x00000004u
#define ICC_TAB_CLASSES 0x00000008u
#define ICC_UPDOWN_CLASS 0x00000010u
#define ICC_PROGRESS_CLASS 0x00000020u
#define ICC_STANDARD_CLASSES 0x00004000u
// Covers the six class bits from 0x01 to 0x20 above but not ICC_STANDARD_CLASSES, which must be
// added separately.
#define ICC_WIN95_CLASSES 0x000000FFu

// Cursors and icons that the system provides.
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
// The same number as IDC_ARROW; only the choice of LoadIcon or LoadCursor decides which is meant.
#define IDI_APPLICATION MAKEINTRESOURCE(32512)

#ifndef ERROR_INVALID_PARAMETER
// The guards let a definition from an earlier header stand, avoiding a redefinition.
#define ERROR_INVALID_PARAMETER 87L
#endif
#ifndef ERROR_INVALID_WINDOW_HANDLE
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#endif
#ifndef ERROR_INVALID_MENU_HANDLE
#define ERROR_INVALID_MENU_HANDLE 1401L
#endif
#ifndef ERROR_CLASS_ALREADY_EXISTS
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#endif
#ifndef ERROR_CLASS_DOES_NOT_EXIST
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#endif
#ifndef ERROR_CLIPBOARD_NOT_OPEN
#define ERROR_CLIPBOARD_NOT_OPEN 1418L
#endif

// Classes and windows.
ATOM RegisterClass(const WNDCLASS *wc);
ATOM RegisterClassEx(const WNDCLASSEX *wc);
BOOL UnregisterClass(LPCSTR name, HINSTANCE instance);
BOOL GetClassInfo(HINSTANCE instance, LPCSTR name, WNDCLASS *wc);
// The window procedure already runs during this call, for WM_NCCREATE and WM_CREATE, before the
// caller has the handle. For a child window the menu argument carries the control number instead
// of a menu.
HWND CreateWindowEx(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, void *param);
#define CreateWindow(c, t, s, x, y, w, h, p, m, i, a) CreateWindowEx(0, c, t, s, x, y, w, h, p, m, i, a)
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wparam, LPARAM lparam);
int GetClassName(HWND window, LPSTR buffer, int size);
HWND FindWindow(LPCSTR class_name, LPCSTR title);
HWND GetParent(HWND window);
HWND GetWindow(HWND window, UINT relation);
BOOL IsChild(HWND parent, HWND window);
HWND GetDesktopWindow();
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lparam);
BOOL EnumThreadWindows(DWORD thread, WNDENUMPROC proc, LPARAM lparam);
DWORD GetWindowThreadProcessId(HWND window, DWORD *process);
LONG GetWindowLong(HWND window, int index);
LONG SetWindowLong(HWND window, int index, LONG value);
LONG_PTR GetWindowLongPtr(HWND window, int index);
// Use this and not SetWindowLong for procedures and pointers: a LONG narrower than a pointer would
// cut off the upper half.
LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value);
int GetDlgCtrlID(HWND window);

// Text, state and place.
BOOL SetWindowText(HWND window, LPCSTR text);
int GetWindowText(HWND window, LPSTR buffer, int size);
int GetWindowTextLength(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
HWND SetFocus(HWND window);
HWND GetFocus();
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND window);
BOOL GetWindowRect(HWND window, LPRECT rect);
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags);
BOOL ScreenToClient(HWND window, LPPOINT point);
BOOL ClientToScreen(HWND window, LPPOINT point);
// A null window stands for the screen. A RECT can be converted as two points, with a count of 2.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD ex_style);
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL InflateRect(LPRECT rect, int dx, int dy);
BOOL OffsetRect(LPRECT rect, int dx, int dy);
BOOL IsRectEmpty(const RECT *rect);

// Messages.
BOOL PostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT SendMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Has three outcomes despite its type: zero for the quit request, -1 for an error and another
// value for a message, so a loop that tests only for nonzero also runs on an error. First and last
// both zero mean no filter.
BOOL GetMessage(LPMSG msg, HWND window, UINT first, UINT last);
BOOL PeekMessage(LPMSG msg, HWND window, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG *msg);
LRESULT DispatchMessage(const MSG *msg);
void PostQuitMessage(int exit_code);
// The same name gives the same number each time, through missatges_registrats; the value is known
// only at run time, so it cannot be a case label.
UINT RegisterWindowMessage(LPCSTR name);

// Painting.
BOOL InvalidateRect(HWND window, const RECT *rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT *rect);
BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
BOOL UpdateWindow(HWND window);
// Clears the invalid area as it hands out the context, so call it only for WM_PAINT and pair it
// with EndPaint, using the same record. A context from GetDC goes to ReleaseDC instead.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT *paint);
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void *init);
HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR output, const void *init);
BOOL DeleteDC(HDC dc);
int GetDeviceCaps(HDC dc, int index);
int GetSystemMetrics(int index);
HGDIOBJ GetStockObject(int object);
HBRUSH CreateSolidBrush(COLORREF colour);
HBRUSH GetSysColorBrush(int index);
DWORD GetSysColor(int index);
BOOL DeleteObject(HGDIOBJ object);
// Returns the object that was selected before; keep it and select it again before deleting the new
// one.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
int FillRect(HDC dc, const RECT *rect, HBRUSH brush);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
COLORREF GetPixel(HDC dc, int x, int y);
HPALETTE CreatePalette(const LOGPALETTE *palette);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL background);
UINT RealizePalette(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int SetDIBitsToDevice(HDC dc, int x_dest, int y_dest, DWORD width, DWORD height, int x_src, int y_src,
                      UINT start_scan, UINT lines, const void *bits, const BITMAPINFO *info, UINT colour_use);
int StretchDIBits(HDC dc, int x_dest, int y_dest, int width_dest, int height_dest, int x_src, int y_src,
                  int width_src, int height_src, const void *bits, const BITMAPINFO *info, UINT colour_use,
                  DWORD rop);
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
HICON LoadIcon(HINSTANCE instance, LPCSTR name);
HCURSOR SetCursor(HCURSOR cursor);

// Menus.
HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
// With MF_POPUP the id argument is the submenu's handle, which is why it is as wide as a pointer.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
BOOL InsertMenuItem(HMENU menu, UINT item, BOOL by_position, LPCMENUITEMINFO info);
int GetMenuItemCount(HMENU menu);
BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL by_position, LPMENUITEMINFO info);
BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL by_position, LPCMENUITEMINFO info);
HMENU GetSubMenu(HMENU menu, int position);
UINT GetMenuItemID(HMENU menu, int position);
int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
HMENU GetMenu(HWND window);
BOOL SetMenu(HWND window, HMENU menu);
BOOL DrawMenuBar(HWND window);

// The clipboard of the process. Data set with SetClipboardData belongs to the clipboard.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
HANDLE SetClipboardData(UINT format, HANDLE data);
// The handle stays the clipboard's: copy the data before CloseClipboard and do not free it.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);

// Mouse and common controls. No pointer ever rests on a window here, so a request for
// WM_MOUSELEAVE is answered at once, as Windows does when the pointer is outside the window.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track);
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *init);
void InitCommonControls();
void DisableProcessWindowsGhosting();

// ---- Support of this layer ----

// Client-area bitmap of a top-level window (or of the top-level window of a child): width,
// height and pixels as COLORREF values, top row first. False for a window without one.
bool KxBitmapFinestra(HWND window, int &width, int &height, std::vector<COLORREF> &pixels);
// Saves that bitmap as a 24-bit BMP file at a POSIX path.
bool KxDesaBitmapFinestra(HWND window, const char *posix_path);
// Sets the display (bits 0 = no display) until the next reset.
void KxFixaPantalla(int width, int height, int bits_per_pixel, int dpi);
// Destroys every window, menu, GDI object and class, empties the queue and the clipboard, and
// takes the display from KX_DISPLAY again (tests).
void KxReiniciaFinestres();

// For the dialog manager and the controls: the private data pointer of a window, and the
// text kept by DefWindowProc.
void *KxDadesPrivadesFinestra(HWND window);
// Finestra keeps this as a bare void pointer, so dropping the window's record frees nothing behind
// it.
void KxPosaDadesPrivadesFinestra(HWND window, void *data);
// Gives a pointer and not a copy, so finish with it before anything that can change the text or
// destroy the window.
const std::string *KxTextFinestra(HWND window);
// Registers the predefined classes (buttons, edits, statics, lists, dialogs) once.
void KxRegistraClassesSistema();
// True the first time it is asked after a reset: the predefined classes are to be registered.
bool KxMarcaClassesSistema();
