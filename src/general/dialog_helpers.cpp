/*
 * Reads and validates edit boxes, and wraps list view, window, display and clipboard calls for
 * dialogs. The numeric readers take the text through TextCaixa and parse it with LlegeixReal or
 * LlegeixEnter; an empty box gives a default or a marker value unless LLEGEIX_EDIT_NO_BUIT is set.
 * They store a result only on success, and a null result pointer makes them just validate. The
 * state kept between calls is the display size, the buffer for composing lines and the pointer
 * that records that window ghosting was disabled.
 */
#include "general/dialog_helpers.h"

#include "general/memory_blocks.h"
#include "general/message_boxes.h"
#include "general/messages.h"
#include "general/strings.h"
#include "general/windows_wrappers.h"
#include "messages/general.h"
#include "win32/library_loading.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int32_t PIXELS_PANTALLA_X = 800;
int32_t PIXELS_PANTALLA_Y = 600;

namespace
{
char g_text[512]; // shared buffer to compose a line before it goes to a control
void (*g_desactiva_fantasma)() = nullptr;

// Stored by LlegeixDoubleOpcionalEdit for an empty box, so that callers can tell it from a typed
// zero.
const double kSenseValor = -2.9e+301;

// The parameter's label without its first '&'.
std::string Etiqueta(const char *etiqueta)
{
    std::string e(etiqueta ? etiqueta : "");
    size_t amp = e.find('&');
    // Only one '&' goes: "&Width" becomes "Width" and "A&&B" becomes "A&B".
    if (amp != std::string::npos) e.erase(amp, 1);
    return e;
}

// The message comes first and the focus moves after it, so the user returns to the box with its
// whole text selected, ready to be typed over.
void ErrorParametre(HWND dialeg, int control, const char *etiqueta, bool selecciona)
{
    MostraErrorMissatge(msg_general::Parametre_s_incorrecte, Etiqueta(etiqueta));
    if (selecciona)
    {
        SendDlgItemMessage(dialeg, control, EM_SETSEL, 0, -1);
        SetFocus(GetDlgItem(dialeg, control));
    }
}

// The box's text (at most 39 characters), blanks around it removed, a decimal comma made a point.
std::string TextCaixa(HWND dialeg, int control)
{
    // Room for 39 characters and the final zero; a longer text is cut here, before it is parsed.
    char text[40];
    GetDlgItemText(dialeg, control, text, sizeof text);
    TreuBlancsExtrems(text);
    for (char *p = text; *p; ++p)
        if (*p == ',') *p = '.';
    return text;
}

// Completes a number with zeros up to 17 significant digits before it is read.
std::string Completa(std::string s)
{
    // Without a decimal point an added zero would multiply the number by ten, and after an
    // exponent it would change the exponent, so both kinds stay as typed.
    if (s.find('.') == std::string::npos || s.find_first_of("eE") != std::string::npos) return s;
    int significatives = 0;
    bool inici = false;
    for (char c : s)
        if (c >= '0' && c <= '9')
        {
            // Leading zeros are not significant: "0.05" counts one digit and receives 16 zeros,
            // while "1.5" counts two and receives 15.
            inici = inici || c != '0';
            if (inici) ++significatives;
        }
    // The length limit ends the padding early for long texts.
    while (significatives < 17 && s.size() < 39)
    {
        s += '0';
        ++significatives;
    }
    return s;
}

// With `sencer` the number must fill the whole text; without it, what follows the number is
// ignored. "12abc" fails in the first case and gives 12 in the second.
bool LlegeixReal(const std::string &s, double &v, bool sencer)
{
    std::string c = Completa(s);
    int n = 0;
    if (sscanf(c.c_str(), "%lf%n", &v, &n) != 1) return false;
    // The count is compared with the completed text, since that is the text sscanf read.
    return !sencer || static_cast<size_t>(n) == c.size();
}

// Accepts a decimal integer between `minim` and `maxim`, both included. `v` may be written even
// when the result is false, so callers must not use it then. As TextCaixa turns commas into
// points, "3,7" fails with `sencer` and gives 3 without it.
bool LlegeixEnter(const std::string &s, long long minim, long long maxim, long long &v, bool sencer)
{
    if (s.empty()) return false;
    // strtoll sets errno on overflow but does not clear it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    char *fi;
    v = strtoll(s.c_str(), &fi, 10);
    // `fi` still at the start means that no digit was read.
    if (fi == s.c_str() || errno == ERANGE || v < minim || v > maxim) return false;
    return !sencer || *fi == '\0';
}

// Common road of the integer readers.
int LlegeixEnterEdit(HWND dialeg, int control, long long &valor, long long defecte, long long minim,
                     long long maxim, const char *etiqueta, int flags)
{
    std::string s = TextCaixa(dialeg, control);
    if (s.empty())
    {
        if (flags & LLEGEIX_EDIT_NO_BUIT)
        {
            ErrorParametre(dialeg, control, etiqueta, flags & LLEGEIX_EDIT_SELECCIONA);
            return 1;
        }
        // The default is not checked against the range; the callers pass one of their own result
        // type.
        valor = defecte;
        return 0;
    }
    if (!LlegeixEnter(s, minim, maxim, valor, true))
    {
        ErrorParametre(dialeg, control, etiqueta, flags & LLEGEIX_EDIT_SELECCIONA);
        return 1;
    }
    return 0;
}

} // namespace

// ---------------- list views ----------------

void SeleccionaElementLlista(HWND llista, int element)
{
    LVITEM it{};
    it.stateMask = LVIS_SELECTED;
    it.state = LVIS_SELECTED;
    SendMessage(llista, LVM_SETITEMSTATE, static_cast<WPARAM>(element), reinterpret_cast<LPARAM>(&it));
    SendMessage(llista, LVM_ENSUREVISIBLE, static_cast<WPARAM>(element), FALSE);
}

// Asks the items one by one up to `nombre`, which the caller supplies. With nothing selected it
// returns 1 and sets the index to `nombre`, one past the last item.
int DonaPrimerElementSeleccionat(HWND llista, int nombre, int *index)
{
    for (int i = 0; i < nombre; ++i)
        if (SendMessage(llista, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED) & LVIS_SELECTED)
        {
            if (index) *index = i;
            return 0;
        }
    if (index) *index = nombre;
    return 1;
}

// Returns the selected indexes in ascending order in a malloc block that the caller must free. A
// list without items succeeds with a null array; a list with items but no selection gives a block
// with a count of 0.
int DonaElementsSeleccionats(HWND llista, int nombre, int **elements, int *nombre_seleccionats)
{
    if (elements) *elements = nullptr;
    if (nombre_seleccionats) *nombre_seleccionats = 0;
    if (nombre <= 0 || !elements) return 0;
    // Sized for every item being selected, so the loop needs no bounds check.
    int *llista_sel = static_cast<int *>(malloc(static_cast<size_t>(nombre) * sizeof(int)));
    if (!llista_sel)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    int n = 0;
    for (int i = 0; i < nombre; ++i)
        if (SendMessage(llista, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED) & LVIS_SELECTED)
            llista_sel[n++] = i;
    *elements = llista_sel;
    if (nombre_seleccionats) *nombre_seleccionats = n;
    return 0;
}

// Turns a report list into one with a single untitled column and no items. `columnes_velles` must
// be the number of columns present before the call: too small leaves old columns, too large makes
// a deletion fail and returns 1.
int PreparaLlistaUnaColumna(HWND dialeg, int control, int columnes_velles, int amplada, int format)
{
    HWND llista = GetDlgItem(dialeg, control);
    if (!llista) return 1;
    // A zero mask applies the whole style value, so extended styles not named here are switched
    // off.
    SendMessage(llista, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
    LVCOLUMN col{};
    col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    col.fmt = format;
    col.cx = amplada;
    char buit[1] = "";
    col.pszText = buit;
    col.iSubItem = 0;
    // Inserted before the old columns go. With two old columns these move to places 1 and 2, and
    // deleting place 1 twice removes both.
    if (SendMessage(llista, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&col)) == -1) return 1;
    if (!SendMessage(llista, LVM_DELETEALLITEMS, 0, 0)) return 1;
    // The old columns were pushed one place to the right.
    for (int i = 0; i < columnes_velles; ++i)
        if (!SendMessage(llista, LVM_DELETECOLUMN, 1, 0)) return 1;
    return 0;
}

// ---------------- buttons and edit boxes ----------------

void MarcaBotoRadio(HWND dialeg, int control_focus, int boto_marca, int boto_desmarca)
{
    // The focus moves before the checks are set, so the final state of both buttons is the one set
    // here, whatever the focus change triggers.
    SetFocus(GetDlgItem(dialeg, control_focus));
    SendDlgItemMessage(dialeg, boto_desmarca, BM_SETCHECK, 0, 0);
    SendDlgItemMessage(dialeg, boto_marca, BM_SETCHECK, 1, 0);
}

// Returns the control's own reply, taken before the queue is emptied. The loop handles waiting
// messages of the dialog and its child windows, user input included, so their handlers can run
// inside this call and callers must be ready for that.
LRESULT EnviaMissatgeControlIBuidaCua(HWND dialeg, int control, UINT missatge, WPARAM wparam, LPARAM lparam)
{
    LRESULT r = SendDlgItemMessage(dialeg, control, missatge, wparam, lparam);
    // The control repaints at once, also during long work.
    MSG msg;
    while (PeekMessage(&msg, dialeg, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return r;
}

void AfegeixLiniaEdit(HWND dialeg, int control, const char *text)
{
    // Selecting everything and then dropping the selection with a start of -1 leaves the caret at
    // the end, so the replacement below inserts there instead of overwriting earlier lines.
    EnviaMissatgeControlIBuidaCua(dialeg, control, EM_SETSEL, 0, -1);
    EnviaMissatgeControlIBuidaCua(dialeg, control, EM_SETSEL, static_cast<WPARAM>(-1), -1);
    // The buffer holds 511 characters, line end included; a longer line is cut.
    snprintf(g_text, sizeof g_text, "%s\r\n", text ? text : "");
    EnviaMissatgeControlIBuidaCua(dialeg, control, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(g_text));
    EnviaMissatgeControlIBuidaCua(dialeg, control, EM_SCROLLCARET, 0, 0);
}

// ---------------- typed reading ----------------

int LlegeixDoubleEdit(HWND dialeg, int control, double *valor, double defecte, const char *etiqueta,
                      int flags)
{
    std::string s = TextCaixa(dialeg, control);
    double v;
    if (s.empty())
    {
        if (flags & LLEGEIX_EDIT_NO_BUIT)
        {
            ErrorParametre(dialeg, control, etiqueta, flags & LLEGEIX_EDIT_SELECCIONA);
            return 1;
        }
        if (valor) *valor = defecte;
        return 0;
    }
    if (!LlegeixReal(s, v, true))
    {
        ErrorParametre(dialeg, control, etiqueta, flags & LLEGEIX_EDIT_SELECCIONA);
        return 1;
    }
    if (valor) *valor = v;
    return 0;
}

// The limits passed on make the narrowing cast exact, and a failure leaves `*valor` untouched. The
// short and int readers work the same way: 40000 is an error in LlegeixShortEdit and is accepted
// here.
int LlegeixLongEdit(HWND dialeg, int control, int32_t *valor, int32_t defecte, const char *etiqueta,
                    int flags)
{
    long long v;
    if (LlegeixEnterEdit(dialeg, control, v, defecte, INT32_MIN, INT32_MAX, etiqueta, flags)) return 1;
    if (valor) *valor = static_cast<int32_t>(v);
    return 0;
}

int LlegeixShortEdit(HWND dialeg, int control, int16_t *valor, int16_t defecte, const char *etiqueta,
                     int flags)
{
    long long v;
    if (LlegeixEnterEdit(dialeg, control, v, defecte, INT16_MIN, INT16_MAX, etiqueta, flags)) return 1;
    if (valor) *valor = static_cast<int16_t>(v);
    return 0;
}

int LlegeixIntEdit(HWND dialeg, int control, int *valor, int defecte, const char *etiqueta, int flags)
{
    long long v;
    if (LlegeixEnterEdit(dialeg, control, v, defecte, INT_MIN, INT_MAX, etiqueta, flags)) return 1;
    if (valor) *valor = static_cast<int>(v);
    return 0;
}

// For boxes that may stay empty: an empty one stores kSenseValor. Unlike LlegeixDoubleEdit, it
// accepts text after the number, so "12 m" gives 12, and it does not select the box on error.
int LlegeixDoubleOpcionalEdit(HWND dialeg, int control, double *valor, const char *etiqueta, int flags)
{
    std::string s = TextCaixa(dialeg, control);
    if (s.empty())
    {
        if (flags & LLEGEIX_EDIT_NO_BUIT)
        {
            MostraErrorMissatge(msg_general::Queden_caselles_buides);
            return 1;
        }
        if (valor) *valor = kSenseValor;
        return 0;
    }
    double v;
    if (!LlegeixReal(s, v, false))
    {
        ErrorParametre(dialeg, control, etiqueta, false);
        return 1;
    }
    if (valor) *valor = v;
    return 0;
}

int LlegeixIntOpcionalEdit(HWND dialeg, int control, int *valor, const char *etiqueta, int flags)
{
    std::string s = TextCaixa(dialeg, control);
    if (s.empty())
    {
        if (flags & LLEGEIX_EDIT_NO_BUIT)
        {
            MostraErrorMissatge(msg_general::Queden_caselles_buides);
            return 1;
        }
        // INT_MIN marks the empty box here, as kSenseValor does for doubles.
        if (valor) *valor = INT_MIN;
        return 0;
    }
    long long v;
    if (!LlegeixEnter(s, INT_MIN, INT_MAX, v, false))
    {
        ErrorParametre(dialeg, control, etiqueta, false);
        return 1;
    }
    if (valor) *valor = static_cast<int>(v);
    return 0;
}

// Reads the box without the 39-character limit of TextCaixa. On success the caller owns the new
// `*text` and must free it; on error the previous text stays in place.
int LlegeixTextEdit(HWND dialeg, int control, char **text, const char *etiqueta, int flags)
{
    HWND c = GetDlgItem(dialeg, control);
    int n = c ? static_cast<int>(SendMessage(c, WM_GETTEXTLENGTH, 0, 0)) : 0;
    char *buf = static_cast<char *>(malloc(static_cast<size_t>(n) + 1));
    if (!buf)
    {
        MostraErrorMissatge(msg_general::No_mem);
        return 1;
    }
    GetDlgItemText(dialeg, control, buf, n + 1);
    // Tested on the raw text, before any cleaning, so a box holding only blanks counts as filled.
    if ((flags & LLEGEIX_EDIT_NO_BUIT) && !buf[0])
    {
        free(buf);
        ErrorParametre(dialeg, control, etiqueta, flags & LLEGEIX_EDIT_SELECCIONA);
        return 1;
    }
    if (flags & LLEGEIX_EDIT_NETEJA)
    {
        TreuBlancsDreta(buf);
        if (strpbrk(buf, "\r\n"))
        {
            MostraInformacioMissatge(msg_general::No_retorn_substitucio_espai);
            // Each character is replaced separately, so a "\r\n" pair becomes two spaces and the
            // length does not change.
            for (char *p = buf; *p; ++p)
                if (*p == '\r' || *p == '\n') *p = ' ';
        }
        if (!text)
        {
            SetDlgItemText(dialeg, control, buf);
            free(buf);
            return 0;
        }
        // After cleaning, a blank text is stored as null, so callers that pass LLEGEIX_EDIT_NETEJA
        // must expect a null `*text` on success.
        if (EsCadenaEnBlanc(buf))
        {
            free(buf);
            buf = nullptr;
        }
    }
    if (!text)
    {
        free(buf);
        return 0;
    }
    // Freed only now that nothing can fail any more; `*text` must therefore be null or come from
    // malloc, never uninitialised.
    free(*text);
    *text = buf;
    return 0;
}

// ---------------- geometry and windows ----------------

void DonaRectangleControl(HWND dialeg, int control, RECT *rectangle, int marge)
{
    if (!rectangle) return;
    // -1 stands for the dialog itself. Its frame lies outside the client area, so left and top can
    // then be negative.
    HWND h = control == -1 ? dialeg : GetDlgItem(dialeg, control);
    *rectangle = RECT{0, 0, 0, 0};
    // On failure the caller receives the all-zero rectangle, without the margin.
    if (!GetWindowRect(h, rectangle)) return;
    // The rectangle is passed as two points, its corners, going from screen to dialog client
    // coordinates.
    MapWindowPoints(nullptr, dialeg, reinterpret_cast<POINT *>(rectangle), 2);
    // A positive margin grows the rectangle on all four sides and a negative one shrinks it.
    InflateRect(rectangle, marge, marge);
}

void MouControlCantoInferiorDret(HWND dialeg, int control)
{
    RECT r, client;
    DonaRectangleControl(dialeg, control, &r, 0);
    GetClientRect(dialeg, &client);
    int w = r.right - r.left, h = r.bottom - r.top;
    // The client area starts at 0,0, so its right and bottom are its size: a 16 x 16 control in a
    // 400 x 300 area goes to 384,284.
    MoveWindow(GetDlgItem(dialeg, control), client.right - w, client.bottom - h, w, h, TRUE);
}

void IniciaControlsComuns(DWORD classes)
{
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), classes};
    InitCommonControlsEx(&icc);
}

// Meant for repeated calls, as from mouse moves: the flag keeps the request from being made again
// while one is pending. The system drops the request once it has sent WM_MOUSELEAVE, so the caller
// must set the flag back to true then.
void ActivaSeguimentSortidaRatoli(HWND finestra, bool *cal_activar)
{
    if (!cal_activar || !*cal_activar) return;
    TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_LEAVE, finestra, HOVER_DEFAULT};
    TrackMouseEvent(&t);
    *cal_activar = false;
}

// Replaces the whole style instead of adding bits, so `estil` must include the bits to keep.
// Returns the previous style; zero is reported as a failure.
LONG CanviaEstilFinestra(HWND finestra, LONG estil)
{
    LONG abans = SetWindowLong(finestra, GWL_STYLE, estil);
    if (abans == 0) MostraError("Could not change window style");
    return abans;
}

// Stops Windows from replacing unresponsive windows of this process with ghost copies. The
// function is looked up at run time, and its pointer then only marks the work as done; after a
// failure it stays null, so the next call tries again.
void DesactivaFantasmaFinestres()
{
    if (g_desactiva_fantasma) return;
    char error[300];
    HMODULE lib = LoadLibrary("user32.dll");
    if (!lib)
    {
        // Fetched before the message is composed, because later system calls can replace the last
        // error. A nonzero result means there is no text to show.
        if (DonaTextDarrerErrorSistema(error, sizeof error)) error[0] = '\0';
        MostraErrorFormat("%s\n%s", FormataMissatge(msg_general::No_puc_obrir_s, "user32.dll").c_str(),
                          error);
        return;
    }
    FARPROC f = GetProcAddress(lib, "DisableProcessWindowsGhosting");
    if (!f)
    {
        if (DonaTextDarrerErrorSistema(error, sizeof error)) error[0] = '\0';
        MostraErrorFormat("%s:\n%s", "GetProcAddress(hLib, DisableProcessWindowsGhosting)", error);
        FreeLibrary(lib);
        return;
    }
    g_desactiva_fantasma = reinterpret_cast<void (*)()>(f);
    g_desactiva_fantasma();
    // Releases only the reference taken by LoadLibrary above; the stored pointer is not called
    // again.
    FreeLibrary(lib);
}

// ---------------- display and clipboard ----------------

void LlegeixResolucioPantalla(int mostra)
{
    // An information context is enough to ask for the display's measures without drawing on it.
    HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    if (ic)
    {
        PIXELS_PANTALLA_X = GetDeviceCaps(ic, HORZRES);
        PIXELS_PANTALLA_Y = GetDeviceCaps(ic, VERTRES);
        DeleteDC(ic);
        return;
    }
    PIXELS_PANTALLA_X = 800;
    PIXELS_PANTALLA_Y = 600;
    if (mostra)
    {
        MostraInformacioFormat("%s\n%s", "Cannot get display information context.",
                               "The program will suppose a horizontal resolution of 800 pixels.");
    }
}

// Returns the horizontal scale and, on request, stores the vertical one. 96 dots per inch count as
// 1.0, so 144 give 1.5. Without a screen context both are 1.0.
double DonaFactorEscalaPantalla(double *vertical)
{
    HDC dc = GetDC(nullptr);
    if (!dc)
    {
        if (vertical) *vertical = 1.0;
        return 1.0;
    }
    double x = GetDeviceCaps(dc, LOGPIXELSX) / 96.0;
    if (vertical) *vertical = GetDeviceCaps(dc, LOGPIXELSY) / 96.0;
    ReleaseDC(nullptr, dc);
    return x;
}

// Copies `mida` bytes as they stand. CF_TEXT data must end with a zero, so `mida` has to count it.
// Returns 1 on success and 0 after a message, the opposite of the edit readers.
int CopiaTextAPortaretalls(const char *text, size_t mida)
{
    // The clipboard requires a movable block. It is filled before the clipboard is opened, so
    // running out of memory leaves the present contents alone.
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, mida);
    void *p = g ? GlobalLock(g) : nullptr;
    if (!p)
    {
        if (g) GlobalFree(g);
        MostraErrorMissatge(msg_general::No_mem);
        return 0;
    }
    if (text && mida) memcpy(p, text, mida);
    GlobalUnlock(g);
    if (!OpenClipboard(GetFocus()))
    {
        GlobalFree(g);
        MostraErrorMissatge(msg_general::Cannot_open_clipboard);
        return 0;
    }
    EmptyClipboard();
    // From here the system owns the block, which must be neither freed nor written.
    SetClipboardData(CF_TEXT, g);
    CloseClipboard();
    return 1;
}

// Returns 1 with a null block when the clipboard holds no text, and 0 only after an error message.
int LlegeixTextPortaretalls(void **bloc, size_t *mida)
{
    if (bloc) *bloc = nullptr;
    if (mida) *mida = 0;
    if (!OpenClipboard(GetFocus()))
    {
        MostraErrorMissatge(msg_general::Cannot_open_clipboard);
        return 0;
    }
    HANDLE h = GetClipboardData(CF_TEXT);
    if (!h)
    {
        CloseClipboard();
        return 1;
    }
    // This is the size of the memory block, which can exceed the length of the text, so the text's
    // end is its zero and not `*mida`.
    size_t n = GlobalSize(h);
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, n);
    void *p = g ? GlobalLock(g) : nullptr;
    const void *font = GlobalLock(h);
    if (!p || !font)
    {
        if (font) GlobalUnlock(h);
        if (g) GlobalFree(g);
        CloseClipboard();
        MostraErrorMissatge(msg_general::No_mem);
        return 0;
    }
    // Copied while the clipboard is still open, since the handle belongs to the clipboard and may
    // not be used after closing it.
    memcpy(p, font, n);
    GlobalUnlock(h);
    CloseClipboard();
    // The caller gets the pointer of a block that is still locked, and must unlock and release it
    // with the Global functions, not with free.
    if (bloc) *bloc = p;
    if (mida) *mida = n;
    return 1;
}

void ReiniciaAjudesDialeg()
{
    PIXELS_PANTALLA_X = 800;
    PIXELS_PANTALLA_Y = 600;
    g_desactiva_fantasma = nullptr;
}
