// The standard controls: buttons, edit boxes, static texts, list boxes and list views.

#include "win32/dialogs.h"

#include "win32/codepages.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// What one control remembers between messages. Every window of the five control classes gets its
// own object on WM_NCCREATE, kept as the window's private data and deleted on WM_NCDESTROY. One
// struct serves all kinds, so a button carries empty list vectors and a list box an unused check
// mark. The text shown by buttons, edit boxes and static texts is not here: DefWindowProc keeps it
// with the window, and ProcEdicio reads it back with KxTextFinestra.
struct EstatControl
{
    UINT marcat = BST_UNCHECKED;
    bool premut = false;
    // Edit box selection as byte offsets into the window text, start before end; equal values mean
    // no selection, just a caret.
    DWORD sel_inici = 0, sel_fi = 0;
    // Given back by EM_GETLIMITTEXT. Text that arrives by WM_SETTEXT or EM_REPLACESEL is not cut
    // to it.
    UINT limit = 30000;
    bool modificat = false;
    HANDLE imatge = nullptr;
    // List boxes.
    std::vector<std::string> elements;
    // Runs parallel to elements, as seleccio does: index i is the same item in all three. Code
    // that inserts, erases or clears one vector must do the same to the other two, since the
    // bounds checks look only at the size of elements.
    std::vector<LPARAM> dades;
    std::vector<bool> seleccio;
    // The item last made current, or LB_ERR. Inserting and deleting shift it so that it stays on
    // the same item. A multiple-selection box answers LB_GETCURSEL with it; a single-selection one
    // looks in seleccio instead.
    int actual = LB_ERR;
    // List views.
    struct Columna
    {
        int fmt = LVCFMT_LEFT;
        int cx = 0;
        std::string text;
    };
    struct Element
    {
        // One text per column, where slot 0 is the item's own text. AmpliaTextosElement adds the
        // slots that are lacking, so call it before indexing by subitem.
        std::vector<std::string> textos;
        // LVIS_ bits. Writers change only the bits named in stateMask and leave the others as they
        // were.
        UINT estat = 0;
        LPARAM param = 0;
        int imatge = 0;
    };
    std::vector<Columna> columnes;
    std::vector<Element> files;
    DWORD estil_ext = 0;
};

// The pointer belongs to the window: it is valid from WM_NCCREATE until WM_NCDESTROY, and null
// once the latter has cleared it.
EstatControl *Estat(HWND h)
{
    return static_cast<EstatControl *>(KxDadesPrivadesFinestra(h));
}

// Tells the parent through WM_COMMAND, with the control's id in the low word of wParam, the code
// in the high word and the control's handle in lParam. The WS_CHILD test is needed because
// GetParent gives the owner for a popup window, which is not to be notified. SendMessage returns
// only after the parent has handled it, so the control's state must be up to date before this
// call.
void Notifica(HWND h, WORD codi)
{
    HWND pare = GetParent(h);
    if (pare && (GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD))
        SendMessage(pare, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), codi), reinterpret_cast<LPARAM>(h));
}

// Handles creation and destruction of the state, alike for all the controls. `fet` comes back true
// when the message is finished and the result final; false hands the message on to the control's
// own procedure.
LRESULT Comu(HWND h, UINT m, WPARAM w, LPARAM l, bool &fet)
{
    fet = true;
    switch (m)
    {
    case WM_NCCREATE:
        KxPosaDadesPrivadesFinestra(h, new EstatControl);
        return DefWindowProc(h, m, w, l);
    case WM_NCDESTROY:
        // The pointer is cleared after the delete so that a later lookup on this window finds null
        // and not freed memory.
        delete Estat(h);
        KxPosaDadesPrivadesFinestra(h, nullptr);
        return 0;
    default:
        fet = false;
        return 0;
    }
}

// A control that shows its text repaints when the text changes.
LRESULT PosaTextIRepinta(HWND h, UINT m, WPARAM w, LPARAM l)
{
    DefWindowProc(h, m, w, l);
    InvalidateRect(h, nullptr, TRUE);
    return TRUE;
}

// The kind of button sits in the low bits of the style as a number, not as separate flags, so it
// has to be masked out and compared whole; testing it with & against a BS_ constant would match
// other kinds too.
UINT TipusBoto(HWND h)
{
    return static_cast<UINT>(GetWindowLongPtr(h, GWL_STYLE)) & BS_TYPEMASK;
}

// The other automatic radio buttons of the same group: from the WS_GROUP before this one up
// to the next WS_GROUP.
void DesmarcaGrup(HWND h)
{
    HWND pare = GetParent(h);
    if (!pare) return;
    HWND primer = h;
    for (HWND p = h; p; p = GetWindow(p, GW_HWNDPREV))
    {
        primer = p;
        if (GetWindowLongPtr(p, GWL_STYLE) & WS_GROUP) break;
    }
    for (HWND p = primer; p; p = GetWindow(p, GW_HWNDNEXT))
    {
        // The first button of the group normally has WS_GROUP itself, hence the exception for
        // `primer`; without it the loop would end before clearing anything.
        if (p != primer && (GetWindowLongPtr(p, GWL_STYLE) & WS_GROUP)) break;
        char classe[16];
        GetClassName(p, classe, sizeof classe);
        if (p != h && KxIgualsSenseCas1252(classe, "BUTTON") && TipusBoto(p) == BS_AUTORADIOBUTTON)
            SendMessage(p, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

LRESULT ProcBoto(HWND h, UINT m, WPARAM w, LPARAM l, EstatControl *e)
{
    switch (m)
    {
    case BM_GETCHECK:
        return e->marcat;
    case BM_SETCHECK:
    {
        UINT t = TipusBoto(h);
        if (t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_GROUPBOX) return 0;
        // Only the three-state kinds can hold BST_INDETERMINATE. For the others a value that is
        // not BST_CHECKED counts as unchecked.
        e->marcat = (t == BS_3STATE || t == BS_AUTO3STATE) ? static_cast<UINT>(w) & 3
                                                           : (w == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case BM_GETSTATE:
        return e->marcat | (e->premut ? 0x4 : 0) | (GetFocus() == h ? BST_FOCUS : 0);
    case BM_SETSTATE:
        e->premut = w != 0;
        return 0;
    case BM_SETSTYLE:
    {
        LONG_PTR estil = GetWindowLongPtr(h, GWL_STYLE);
        // Only the low 16 bits, where the BS_ styles live, are replaced. The WS_ bits above them,
        // such as WS_CHILD, WS_VISIBLE and WS_GROUP, must survive, since Notifica and DesmarcaGrup
        // depend on them.
        SetWindowLongPtr(h, GWL_STYLE,
                         (estil & ~static_cast<LONG_PTR>(0xFFFF)) | static_cast<LONG_PTR>(w & 0xFFFF));
        if (l) InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    // The automatic kinds change their mark first and the parent hears BN_CLICKED last, so a
    // handler that asks for BM_GETCHECK sees the new state. BS_AUTO3STATE goes round 0, 1, 2, 0.
    // The non-automatic check and radio kinds only notify, and their mark is left to the program.
    case BM_CLICK:
    {
        // A disabled or hidden button does not take clicks.
        if (!IsWindowEnabled(h) || !IsWindowVisible(h)) return 0;
        UINT t = TipusBoto(h);
        if (t == BS_GROUPBOX) return 0;
        if (t == BS_AUTOCHECKBOX)
            SendMessage(h, BM_SETCHECK, e->marcat == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
        else if (t == BS_AUTO3STATE)
            SendMessage(h, BM_SETCHECK, (e->marcat + 1) % 3, 0);
        else if (t == BS_AUTORADIOBUTTON)
        {
            SendMessage(h, BM_SETCHECK, BST_CHECKED, 0);
            DesmarcaGrup(h);
        }
        SetFocus(h);
        Notifica(h, BN_CLICKED);
        return 0;
    }
    // The dialog manager uses this answer to tell which button is the default one and which
    // controls are radio buttons or plain text.
    case WM_GETDLGCODE:
    {
        UINT t = TipusBoto(h);
        if (t == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (t == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (t == BS_GROUPBOX) return DLGC_STATIC;
        return DLGC_BUTTON;
    }
    case WM_SETTEXT:
        return PosaTextIRepinta(h, m, w, l);
    default:
        return DefWindowProc(h, m, w, l);
    }
}

LRESULT ProcEdicio(HWND h, UINT m, WPARAM w, LPARAM l, EstatControl *e)
{
    DWORD estil = static_cast<DWORD>(GetWindowLongPtr(h, GWL_STYLE));
    const std::string *text = KxTextFinestra(h);
    // Length before the message is handled; the selection messages below clamp against it.
    DWORD n = text ? static_cast<DWORD>(text->size()) : 0;
    switch (m)
    {
    case WM_SETTEXT:
        DefWindowProc(h, m, w, l);
        // New text makes the old offsets meaningless, and text set by the program does not count
        // as an edit by the user.
        e->sel_inici = e->sel_fi = 0;
        e->modificat = false;
        InvalidateRect(h, nullptr, TRUE);
        // A multi-line box does not notify text set this way; a single-line one does.
        if (!(estil & ES_MULTILINE))
        {
            Notifica(h, EN_UPDATE);
            Notifica(h, EN_CHANGE);
        }
        return TRUE;
    case EM_GETSEL:
        // Both pointers are optional. The returned value packs the two offsets in 16 bits each, so
        // offsets above 65535 are held at 65535 there, while the pointers receive them whole.
        if (w) *reinterpret_cast<DWORD *>(w) = e->sel_inici;
        if (l) *reinterpret_cast<DWORD *>(l) = e->sel_fi;
        return MAKELONG(std::min<DWORD>(e->sel_inici, 0xFFFF), std::min<DWORD>(e->sel_fi, 0xFFFF));
    case EM_SETSEL:
    {
        long a = static_cast<long>(static_cast<int>(w)), b = static_cast<long>(static_cast<int>(l));
        if (a == -1)
        {
            // Removes the selection; the caret stays where the selection ended.
            e->sel_inici = e->sel_fi;
            return 0;
        }
        // An end of -1 means the end of the text, so 0 and -1 select everything. The ends may come
        // in either order: with 5 characters, 4 and 2 give the selection 2 to 4.
        if (b == -1 || b > static_cast<long>(n)) b = static_cast<long>(n);
        if (a < 0 || a > static_cast<long>(n)) a = static_cast<long>(n);
        e->sel_inici = static_cast<DWORD>(std::min(a, b));
        e->sel_fi = static_cast<DWORD>(std::max(a, b));
        return 0;
    }
    case EM_REPLACESEL:
    {
        // Edits a copy, because `text` points at the window's own text, which the DefWindowProc
        // call below replaces. With "abcd", selection 1 to 3 and "X", the result is "aXd" and the
        // caret lands at 2.
        std::string nou = text ? *text : std::string();
        DWORD a = std::min(e->sel_inici, n), b = std::min(e->sel_fi, n);
        const char *s = l ? reinterpret_cast<const char *>(l) : "";
        nou.replace(a, b - a, s);
        // Goes straight to DefWindowProc and not through SendMessage: the WM_SETTEXT case above
        // would reset the caret and the modified flag, and would notify the parent a second time.
        DefWindowProc(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(nou.c_str()));
        e->sel_inici = e->sel_fi = a + static_cast<DWORD>(strlen(s));
        e->modificat = true;
        InvalidateRect(h, nullptr, TRUE);
        Notifica(h, EN_UPDATE);
        Notifica(h, EN_CHANGE);
        return 0;
    }
    case EM_SCROLLCARET:
        return TRUE;
    case EM_GETMODIFY:
        return e->modificat;
    case EM_SETMODIFY:
        e->modificat = w != 0;
        return 0;
    case EM_GETLINECOUNT:
    {
        if (!(estil & ES_MULTILINE) || !text) return 1;
        // Counts line breaks, so text that ends in one has an empty last line: "a\r\nb\r\n" gives
        // 3. A single-line box or an empty text gives 1.
        return 1 + std::count(text->begin(), text->end(), '\n');
    }
    case EM_LIMITTEXT:
        // Zero asks for the largest limit, not for a box that takes no text.
        e->limit = w ? static_cast<UINT>(w) : 0x7FFFFFFE;
        return 0;
    case EM_GETLIMITTEXT:
        return e->limit;
    case EM_SETREADONLY:
        SetWindowLongPtr(h, GWL_STYLE, w ? (estil | ES_READONLY) : (estil & ~ES_READONLY));
        return TRUE;
    case WM_GETDLGCODE:
        return DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_SETFOCUS:
        Notifica(h, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        Notifica(h, EN_KILLFOCUS);
        return 0;
    default:
        return DefWindowProc(h, m, w, l);
    }
}

LRESULT ProcEstatic(HWND h, UINT m, WPARAM w, LPARAM l, EstatControl *e)
{
    switch (m)
    {
    case STM_SETICON:
    case STM_SETIMAGE:
    {
        HANDLE abans = e->imatge;
        // STM_SETICON brings the handle in wParam; STM_SETIMAGE brings the image type there and
        // the handle in lParam. The previous handle is returned because the control does not free
        // images: whoever set them still owns them.
        e->imatge = reinterpret_cast<HANDLE>(m == STM_SETICON ? w : static_cast<WPARAM>(l));
        InvalidateRect(h, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(abans);
    }
    case STM_GETICON:
    case STM_GETIMAGE:
        return reinterpret_cast<LRESULT>(e->imatge);
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_SETTEXT:
        return PosaTextIRepinta(h, m, w, l);
    default:
        return DefWindowProc(h, m, w, l);
    }
}

LRESULT ProcLlista(HWND h, UINT m, WPARAM w, LPARAM l, EstatControl *e)
{
    DWORD estil = static_cast<DWORD>(GetWindowLongPtr(h, GWL_STYLE));
    bool multiple = estil & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
    // The count before the message acts. The lambdas below see this same value, so after an
    // insertion or a deletion it is out of date and must not be used as the new size.
    int n = static_cast<int>(e->elements.size());
    // Inserts in the three parallel vectors at once; a position out of range, such as -1, appends.
    // When the current item is at or after the new one it moves along, so current 2 with an
    // insertion at 1 becomes 3. LB_ERR is negative and stays as it is.
    auto insereix = [&](int pos, const char *s)
    {
        if (pos < 0 || pos > n) pos = n;
        e->elements.insert(e->elements.begin() + pos, s ? s : "");
        e->dades.insert(e->dades.begin() + pos, 0);
        e->seleccio.insert(e->seleccio.begin() + pos, false);
        if (e->actual >= pos) ++e->actual;
        InvalidateRect(h, nullptr, TRUE);
        return pos;
    };
    // Looks from the item after `inici` and wraps round, so `inici` itself is tried last: with 3
    // items and a start of 1 the order is 2, 0, 1, and a start of -1 gives 0, 1, 2. Case is
    // ignored, and without `exacte` the start of the item is enough. Callers rule out an empty
    // list first, since the index is taken modulo n.
    auto cerca = [&](int inici, const char *s, bool exacte)
    {
        const std::string buscat = s ? s : "";
        for (int k = 0; k < n; ++k)
        {
            int i = (inici + 1 + k) % n;
            const std::string &t = e->elements[i];
            if (KxIgualsSenseCas1252(exacte ? t : t.substr(0, buscat.size()), buscat)) return i;
        }
        return LB_ERR;
    };
    switch (m)
    {
    case LB_ADDSTRING:
    {
        const char *s = reinterpret_cast<const char *>(l);
        int pos = n;
        // Passes over items that are equal as well as smaller, so equal texts keep the order in
        // which they were added. The scan relies on the list being sorted already; LB_INSERTSTRING
        // places items where it is told and can break that order.
        if (estil & LBS_SORT)
            for (pos = 0; pos < n && KxComparaNomsWindows(e->elements[pos], s ? s : "") <= 0; ++pos)
            {
            }
        return insereix(pos, s);
    }
    case LB_INSERTSTRING:
        return insereix(static_cast<int>(w), reinterpret_cast<const char *>(l));
    case LB_DELETESTRING:
    {
        int i = static_cast<int>(w);
        if (i < 0 || i >= n) return LB_ERR;
        e->elements.erase(e->elements.begin() + i);
        e->dades.erase(e->dades.begin() + i);
        e->seleccio.erase(e->seleccio.begin() + i);
        // Deleting the current item leaves none current; deleting one before it shifts it down,
        // for example from 3 to 2 when item 1 goes.
        if (e->actual == i)
            e->actual = LB_ERR;
        else if (e->actual > i)
            --e->actual;
        InvalidateRect(h, nullptr, TRUE);
        return n - 1;
    }
    case LB_RESETCONTENT:
        e->elements.clear();
        e->dades.clear();
        e->seleccio.clear();
        e->actual = LB_ERR;
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case LB_GETCOUNT:
        return n;
    case LB_GETTEXT:
    {
        int i = static_cast<int>(w);
        if (i < 0 || i >= n || !l) return LB_ERR;
        // The message carries no buffer size, so the caller must supply LB_GETTEXTLEN plus one
        // byte for the terminator.
        memcpy(reinterpret_cast<char *>(l), e->elements[i].c_str(), e->elements[i].size() + 1);
        return static_cast<LRESULT>(e->elements[i].size());
    }
    case LB_GETTEXTLEN:
    {
        int i = static_cast<int>(w);
        return i < 0 || i >= n ? LB_ERR : static_cast<LRESULT>(e->elements[i].size());
    }
    case LB_SETITEMDATA:
    {
        int i = static_cast<int>(w);
        if (i < 0 || i >= n) return LB_ERR;
        e->dades[i] = l;
        return 0;
    }
    case LB_GETITEMDATA:
    {
        int i = static_cast<int>(w);
        // LB_ERR is also what an item whose stored value is -1 would answer, so a caller that
        // stores -1 cannot tell the two apart.
        return i < 0 || i >= n ? LB_ERR : e->dades[i];
    }
    case LB_SETCURSEL:
    {
        if (multiple) return LB_ERR;
        int i = static_cast<int>(w);
        // Clearing all the marks first keeps at most one item selected, which LB_GETCURSEL relies
        // on when it returns the first mark it finds.
        std::fill(e->seleccio.begin(), e->seleccio.end(), false);
        if (i < 0 || i >= n)
        {
            e->actual = LB_ERR;
            return i == -1 ? 0 : LB_ERR;
        }
        e->actual = i;
        e->seleccio[i] = true;
        return i;
    }
    case LB_GETCURSEL:
        if (multiple) return e->actual; // the item with the focus rectangle
        for (int i = 0; i < n; ++i)
            if (e->seleccio[i]) return i;
        return LB_ERR;
    case LB_SETSEL:
    {
        if (!multiple) return LB_ERR;
        // Here the index comes in lParam and the new state in wParam, the reverse of most list box
        // messages. An index of -1 marks or clears every item and leaves the current item alone.
        int i = static_cast<int>(l);
        if (i == -1)
            std::fill(e->seleccio.begin(), e->seleccio.end(), w != 0);
        else if (i < 0 || i >= n)
            return LB_ERR;
        else
        {
            e->seleccio[i] = w != 0;
            e->actual = i;
        }
        return 0;
    }
    case LB_GETSEL:
    {
        int i = static_cast<int>(w);
        return i < 0 || i >= n ? LB_ERR : (e->seleccio[i] ? 1 : 0);
    }
    case LB_GETSELCOUNT:
        if (!multiple) return LB_ERR;
        return std::count(e->seleccio.begin(), e->seleccio.end(), true);
    case LB_GETSELITEMS:
    {
        if (!multiple || !l) return LB_ERR;
        int *out = reinterpret_cast<int *>(l);
        int k = 0;
        // wParam is the room in the caller's array, counted in items; further selected items are
        // left out and the return value is the number written.
        for (int i = 0; i < n && k < static_cast<int>(w); ++i)
            if (e->seleccio[i]) out[k++] = i;
        return k;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        if (n == 0) return LB_ERR;
        return cerca(static_cast<int>(w), reinterpret_cast<const char *>(l), m == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING:
    {
        if (n == 0 || multiple) return LB_ERR;
        int i = cerca(static_cast<int>(w), reinterpret_cast<const char *>(l), false);
        // Selecting through LB_SETCURSEL also clears the earlier selection. When nothing matches,
        // the selection stays as it was.
        if (i != LB_ERR) SendMessage(h, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        return i;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
        return DefWindowProc(h, m, w, l);
    }
}

// Copies as much as fits and always ends the text: "Hello" into 4 bytes gives "Hel" and n = 3.
// With no buffer or no room nothing is written and n is 0.
void CopiaText(const std::string &t, LPSTR buf, int mida, LRESULT &n)
{
    if (!buf || mida <= 0)
    {
        n = 0;
        return;
    }
    size_t k = std::min(t.size(), static_cast<size_t>(mida - 1));
    memcpy(buf, t.data(), k);
    buf[k] = '\0';
    n = static_cast<LRESULT>(k);
}

// Every item has a text slot for each column, and at least one.
void AmpliaTextosElement(const EstatControl *e, EstatControl::Element &el)
{
    if (el.textos.size() < std::max<size_t>(1, e->columnes.size()))
        el.textos.resize(std::max<size_t>(1, e->columnes.size()));
}

// The list view's column messages.
LRESULT ProcColumnesVistaLlista(HWND h, EstatControl *e, UINT m, WPARAM w, LPARAM l)
{
    switch (m)
    {
    case LVM_INSERTCOLUMN:
    {
        auto *c = reinterpret_cast<const LVCOLUMN *>(l);
        if (!c) return -1;
        int nc = static_cast<int>(e->columnes.size());
        int pos = static_cast<int>(w) < 0 || static_cast<int>(w) > nc ? nc : static_cast<int>(w);
        EstatControl::Columna col;
        if (c->mask & LVCF_FMT) col.fmt = c->fmt;
        if (c->mask & LVCF_WIDTH) col.cx = c->cx;
        if ((c->mask & LVCF_TEXT) && c->pszText) col.text = c->pszText;
        e->columnes.insert(e->columnes.begin() + pos, col);
        // The texts of the items move with their columns.
        for (auto &el : e->files)
        {
            // The first column adds no slot: items inserted before it already hold their text in
            // slot 0, and that column takes it over. Later, an item with "a" and "b" becomes "a",
            // "", "b" when a column is inserted at 1.
            if (nc > 0 || pos > 0)
                el.textos.insert(el.textos.begin() + std::min<size_t>(pos, el.textos.size()), std::string());
            AmpliaTextosElement(e, el);
        }
        InvalidateRect(h, nullptr, TRUE);
        return pos;
    }
    case LVM_DELETECOLUMN:
    {
        int i = static_cast<int>(w);
        if (i < 0 || i >= static_cast<int>(e->columnes.size())) return FALSE;
        e->columnes.erase(e->columnes.begin() + i);
        for (auto &el : e->files)
            if (static_cast<size_t>(i) < el.textos.size() && el.textos.size() > 1)
                el.textos.erase(el.textos.begin() + i);
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case LVM_GETCOLUMN:
    case LVM_SETCOLUMN:
    {
        auto *c = reinterpret_cast<LVCOLUMN *>(l);
        int i = static_cast<int>(w);
        if (!c || i < 0 || i >= static_cast<int>(e->columnes.size())) return FALSE;
        EstatControl::Columna &col = e->columnes[i];
        if (m == LVM_SETCOLUMN)
        {
            if (c->mask & LVCF_FMT) col.fmt = c->fmt;
            if (c->mask & LVCF_WIDTH) col.cx = c->cx;
            if (c->mask & LVCF_TEXT) col.text = c->pszText ? c->pszText : "";
            return TRUE;
        }
        LRESULT k;
        if (c->mask & LVCF_FMT) c->fmt = col.fmt;
        if (c->mask & LVCF_WIDTH) c->cx = col.cx;
        if (c->mask & LVCF_TEXT) CopiaText(col.text, c->pszText, c->cchTextMax, k);
        if (c->mask & LVCF_SUBITEM) c->iSubItem = i;
        return TRUE;
    }
    case LVM_GETCOLUMNWIDTH:
    {
        int i = static_cast<int>(w);
        return i < 0 || i >= static_cast<int>(e->columnes.size()) ? 0 : e->columnes[i].cx;
    }
    case LVM_SETCOLUMNWIDTH:
    {
        int i = static_cast<int>(w);
        if (i < 0 || i >= static_cast<int>(e->columnes.size())) return FALSE;
        // The width is a signed 16-bit value in the low word. Without the cast to short a negative
        // width would come out as a large positive one: 0xFFFF is -1, not 65535.
        e->columnes[i].cx = static_cast<int>(static_cast<short>(LOWORD(l)));
        return TRUE;
    }
    default:
        return FALSE;
    }
}

LRESULT ProcVistaLlista(HWND h, UINT m, WPARAM w, LPARAM l, EstatControl *e)
{
    int n = static_cast<int>(e->files.size());
    switch (m)
    {
    case LVM_GETITEMCOUNT:
        return n;
    case LVM_INSERTITEM:
    {
        auto *it = reinterpret_cast<const LVITEM *>(l);
        // Only whole items can be inserted; the texts of the other columns are set afterwards with
        // LVM_SETITEM or LVM_SETITEMTEXT.
        if (!it || it->iSubItem != 0) return -1;
        int pos = it->iItem < 0 || it->iItem > n ? n : it->iItem;
        EstatControl::Element el;
        AmpliaTextosElement(e, el);
        if ((it->mask & LVIF_TEXT) && it->pszText) el.textos[0] = it->pszText;
        if (it->mask & LVIF_PARAM) el.param = it->lParam;
        if (it->mask & LVIF_STATE) el.estat = it->state & it->stateMask;
        if (it->mask & LVIF_IMAGE) el.imatge = it->iImage;
        e->files.insert(e->files.begin() + pos, el);
        InvalidateRect(h, nullptr, TRUE);
        return pos;
    }
    case LVM_SETITEM:
    case LVM_GETITEM:
    {
        auto *it = reinterpret_cast<LVITEM *>(l);
        if (!it || it->iItem < 0 || it->iItem >= n || it->iSubItem < 0) return FALSE;
        EstatControl::Element &el = e->files[it->iItem];
        AmpliaTextosElement(e, el);
        // After the call above there is a slot for each column, so this turns away subitems beyond
        // the last column.
        if (static_cast<size_t>(it->iSubItem) >= el.textos.size()) return FALSE;
        if (m == LVM_SETITEM)
        {
            if ((it->mask & LVIF_TEXT)) el.textos[it->iSubItem] = it->pszText ? it->pszText : "";
            // Parameter, state and image belong to the item as a whole, so they are taken only
            // when the item itself, subitem 0, is being set.
            if (it->iSubItem == 0)
            {
                if (it->mask & LVIF_PARAM) el.param = it->lParam;
                if (it->mask & LVIF_STATE)
                    el.estat = (el.estat & ~it->stateMask) | (it->state & it->stateMask);
                if (it->mask & LVIF_IMAGE) el.imatge = it->iImage;
            }
            InvalidateRect(h, nullptr, TRUE);
            return TRUE;
        }
        LRESULT k;
        if (it->mask & LVIF_TEXT) CopiaText(el.textos[it->iSubItem], it->pszText, it->cchTextMax, k);
        if (it->mask & LVIF_PARAM) it->lParam = el.param;
        if (it->mask & LVIF_STATE) it->state = el.estat & it->stateMask;
        if (it->mask & LVIF_IMAGE) it->iImage = el.imatge;
        return TRUE;
    }
    case LVM_SETITEMTEXT:
    {
        auto *it = reinterpret_cast<const LVITEM *>(l);
        // The item number comes in wParam for the text and state messages; the iItem member of the
        // record is not looked at.
        int i = static_cast<int>(w);
        if (!it || i < 0 || i >= n || it->iSubItem < 0) return FALSE;
        EstatControl::Element &el = e->files[i];
        AmpliaTextosElement(e, el);
        if (static_cast<size_t>(it->iSubItem) >= el.textos.size()) return FALSE;
        el.textos[it->iSubItem] = it->pszText ? it->pszText : "";
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case LVM_GETITEMTEXT:
    {
        auto *it = reinterpret_cast<LVITEM *>(l);
        int i = static_cast<int>(w);
        if (!it || i < 0 || i >= n || it->iSubItem < 0) return 0;
        EstatControl::Element &el = e->files[i];
        AmpliaTextosElement(e, el);
        LRESULT k = 0;
        CopiaText(static_cast<size_t>(it->iSubItem) < el.textos.size() ? el.textos[it->iSubItem]
                                                                       : std::string(),
                  it->pszText, it->cchTextMax, k);
        return k;
    }
    case LVM_SETITEMSTATE:
    {
        auto *it = reinterpret_cast<const LVITEM *>(l);
        int i = static_cast<int>(w);
        if (!it || i < -1 || i >= n) return FALSE;
        // An index of -1 applies the change to every item. Only the masked bits change: state 1
        // with mask 2 and value 2 becomes 3, and with value 0 it stays 1.
        for (int k = (i == -1 ? 0 : i); k < (i == -1 ? n : i + 1); ++k)
            e->files[k].estat = (e->files[k].estat & ~it->stateMask) | (it->state & it->stateMask);
        // A single-selection list keeps one selected item.
        if ((GetWindowLongPtr(h, GWL_STYLE) & LVS_SINGLESEL) && i >= 0 && (it->stateMask & LVIS_SELECTED) &&
            (it->state & LVIS_SELECTED))
            for (int k = 0; k < n; ++k)
                if (k != i) e->files[k].estat &= ~LVIS_SELECTED;
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case LVM_GETITEMSTATE:
    {
        int i = static_cast<int>(w);
        return i < 0 || i >= n ? 0 : static_cast<LRESULT>(e->files[i].estat & static_cast<UINT>(l));
    }
    case LVM_GETNEXTITEM:
    {
        UINT flags = static_cast<UINT>(l) & 0xFF;
        // Starts after the given item, so -1 begins at the first, and passing back each result
        // walks through all the matches until -1. An item must have all the bits asked for; with
        // no bits, the very next item matches.
        for (int i = static_cast<int>(static_cast<int>(w)) + 1; i < n; ++i)
            if ((e->files[i].estat & flags) == flags) return i;
        return -1;
    }
    case LVM_GETSELECTEDCOUNT:
    {
        int k = 0;
        for (auto &el : e->files)
            k += (el.estat & LVIS_SELECTED) ? 1 : 0;
        return k;
    }
    case LVM_DELETEITEM:
    {
        int i = static_cast<int>(w);
        if (i < 0 || i >= n) return FALSE;
        e->files.erase(e->files.begin() + i);
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case LVM_DELETEALLITEMS:
        e->files.clear();
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    case LVM_ENSUREVISIBLE:
        return static_cast<int>(w) >= 0 && static_cast<int>(w) < n;
    case LVM_INSERTCOLUMN:
    case LVM_DELETECOLUMN:
    case LVM_GETCOLUMN:
    case LVM_SETCOLUMN:
    case LVM_GETCOLUMNWIDTH:
    case LVM_SETCOLUMNWIDTH:
        return ProcColumnesVistaLlista(h, e, m, w, l);
    case LVM_SETEXTENDEDLISTVIEWSTYLE:
    {
        DWORD abans = e->estil_ext;
        // A mask of zero means that all the styles are replaced. Otherwise only the masked bits
        // change, so a program can switch one style on without knowing the others.
        DWORD mascara = w ? static_cast<DWORD>(w) : 0xFFFFFFFFu;
        e->estil_ext = (e->estil_ext & ~mascara) | (static_cast<DWORD>(l) & mascara);
        return abans;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return e->estil_ext;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
        return DefWindowProc(h, m, w, l);
    }
}

// A control's procedure, called for what the messages every control answers alike leave.
using ProcControl = LRESULT (*)(HWND, UINT, WPARAM, LPARAM, EstatControl *);

// Makes a window procedure out of a control's procedure: Comu goes first and P gets what it
// leaves, together with the state. Since P is a template argument, each control gets its own
// function with the plain WNDPROC signature that RegisterClass needs. The control procedures use
// `e` without testing it, so messages that touch the state must come between WM_NCCREATE and
// WM_NCDESTROY.
template <ProcControl P> LRESULT CALLBACK AmbComu(HWND h, UINT m, WPARAM w, LPARAM l)
{
    bool fet;
    LRESULT r = Comu(h, m, w, l, fet);
    if (fet) return r;
    return P(h, m, w, l, Estat(h));
}

// A negative color registers the class without a background brush. CS_GLOBALCLASS lets every
// module of the program create these controls, whichever instance handle it passes.
void Registra(const char *nom, WNDPROC proc, int extra, int color)
{
    WNDCLASS wc{};
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = extra;
    wc.hbrBackground = color >= 0 ? GetSysColorBrush(color) : nullptr;
    wc.lpszClassName = nom;
    RegisterClass(&wc);
}
} // namespace

void KxRegistraClassesSistema()
{
    // Nothing is registered when KxMarcaClassesSistema answers false. The classes have to be
    // registered before a window or dialog that uses them is created.
    if (!KxMarcaClassesSistema()) return;
    Registra("BUTTON", AmbComu<ProcBoto>, 0, -1);
    Registra("EDIT", AmbComu<ProcEdicio>, 0, COLOR_WINDOW);
    Registra("STATIC", AmbComu<ProcEstatic>, 0, -1);
    Registra("LISTBOX", AmbComu<ProcLlista>, 0, COLOR_WINDOW);
    Registra(WC_LISTVIEW, AmbComu<ProcVistaLlista>, 0, COLOR_WINDOW);
    // The class of dialog boxes. It does not go through AmbComu, so its windows have no
    // EstatControl; DLGWINDOWEXTRA reserves the extra window bytes that DefDlgProc needs for the
    // dialog's own data.
    Registra("#32770", DefDlgProc, static_cast<int>(DLGWINDOWEXTRA), COLOR_BTNFACE);
}
