/*
 * Exercises the helpers for edit boxes, list views, radio buttons, multilingual texts, window
 * styles, display data and the clipboard. Tests that need controls hand a lambda to DinsDialeg,
 * which opens a real dialog; its procedure runs the lambda during WM_INITDIALOG and closes the
 * dialog at once, so no user input is needed. The lambda and the observed messages pass through
 * two globals, because a dialog procedure is a plain function. Tests of system services change the
 * simulated display or the registered system functions instead, and the recorded boxes show which
 * failures were reported.
 */
#include "general/dialog_helpers.h"
#include "rel/multilingual_controls.h"

#include "general/memory_blocks.h"
#include "general_ui_fixture.h"
#include "win32/library_loading.h"
#include "messages/general.h"

#include <climits>
#include <cstring>
#include <functional>

using namespace kxui;

namespace
{
const DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
// Box 106 is multiline because the whole-text and log tests need line breaks, and the two radio
// buttons form one group, opened by WS_GROUP on 400 and closed by the one on the OK button.
const KX_CONTROL_DIALEG kControls[] = {
    {100, "EDIT", "", kEdit, 10, 20, 40, 12},
    {106, "EDIT", "", kEdit | ES_MULTILINE, 10, 40, 100, 40},
    {200, WC_LISTVIEW, "", WS_VISIBLE | LVS_REPORT, 10, 90, 100, 50},
    {300, "STATIC", "", WS_VISIBLE, 10, 150, 100, 10},
    {400, "BUTTON", "A", WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP, 10, 165, 30, 10},
    {401, "BUTTON", "B", WS_VISIBLE | BS_AUTORADIOBUTTON, 50, 165, 30, 10},
    {1, "BUTTON", "OK", WS_VISIBLE | BS_DEFPUSHBUTTON | WS_GROUP, 10, 180, 40, 14},
};
const KX_PLANTILLA_DIALEG kPlantilla = {"DialegAjudes",
                                        0,
                                        "Ajudes",
                                        WS_CAPTION,
                                        0,
                                        0,
                                        200,
                                        200,
                                        kControls,
                                        sizeof kControls / sizeof kControls[0]};

// Holds the body of the running test between DinsDialeg and Proc, so it must be set before the
// dialog opens.
std::function<void(HWND)> g_cos;
std::vector<UINT> g_missatges;

// WM_USER is recorded before the early return, so it is noticed even when it arrives while the
// body is still running inside WM_INITDIALOG. Ending the dialog with 1 lets DinsDialeg tell that
// the body was reached.
INT_PTR CALLBACK Proc(HWND dlg, UINT m, WPARAM, LPARAM)
{
    if (m == WM_USER) g_missatges.push_back(m);
    if (m != WM_INITDIALOG) return FALSE;
    g_cos(dlg);
    EndDialog(dlg, 1);
    return TRUE;
}

class Ajudes : public GeneralUiTest
{
  protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, with the state of the dialog
        // helpers reset inside it on both sides.
        GeneralUiTest::SetUp();
        ReiniciaAjudesDialeg();
        KxRegistraPlantillaDialeg(&kPlantilla);
        g_missatges.clear();
    }
    void TearDown() override
    {
        ReiniciaAjudesDialeg();
        GeneralUiTest::TearDown();
    }
    // Runs `cos` inside the dialog, as a procedure would.
    static void DinsDialeg(std::function<void(HWND)> cos)
    {
        g_cos = std::move(cos);
        // An ASSERT inside the body leaves just the lambda, so the dialog still closes and returns
        // 1 after such a failure.
        ASSERT_EQ(DialogBoxParam(nullptr, "DialegAjudes", nullptr, Proc, 0), 1);
    }
    static std::string Error8042(const char *etiqueta)
    {
        char buf[512];
        // The label is given as it should appear in the message: callers pass \"&Valor\" with its
        // accelerator mark, and the box must show Valor.
        snprintf(buf, sizeof buf, Msg(msg_general::Parametre_s_incorrecte).c_str(), etiqueta);
        return buf;
    }
};
} // namespace

TEST_F(Ajudes, TypedReadersOfEditBoxes)
{
    enum Tipus
    {
        DOUBLE,
        LONG,
        SHORT,
        INT,
        DOUBLE_OPC,
        INT_OPC
    };
    // One row fits the six readers because double holds their int32_t, int16_t and int results
    // exactly.
    struct Cas
    {
        Tipus tipus;
        const char *text;
        int flags;
        int resultat;
        double valor;
        int missatge; // 0 none, else the message number shown
    } casos[] = {
        {DOUBLE, "3,5", 0, 0, 3.5, 0},
        {DOUBLE, " -1.25e2 ", 0, 0, -125.0, 0},
        {DOUBLE, "lletres", 0, 1, 0, msg_general::Parametre_s_incorrecte},
        {DOUBLE, "3.5x", 0, 1, 0, msg_general::Parametre_s_incorrecte},
        {DOUBLE, "", 0, 0, 7.0, 0}, // the default
        {DOUBLE, "  ", 1, 1, 0, msg_general::Parametre_s_incorrecte},
        {LONG, "2147483647", 0, 0, 2147483647.0, 0},
        {LONG, "2147483648", 0, 1, 0, msg_general::Parametre_s_incorrecte},
        {LONG, "3.5", 0, 1, 0, msg_general::Parametre_s_incorrecte},
        {SHORT, "70000", 0, 1, 0, msg_general::Parametre_s_incorrecte},
        {SHORT, "-32768", 0, 0, -32768.0, 0},
        {SHORT, "", 0, 0, 7.0, 0},
        {INT, " 12 ", 0, 0, 12.0, 0},
        {INT, "", 1, 1, 0, msg_general::Parametre_s_incorrecte},
        {DOUBLE_OPC, "", 0, 0, -2.9e+301, 0},
        {DOUBLE_OPC, "", 1, 1, 0, msg_general::Queden_caselles_buides},
        {DOUBLE_OPC, "2,5kg", 0, 0, 2.5, 0}, // whatever "%lf" reads
        {INT_OPC, "", 0, 0, static_cast<double>(INT_MIN), 0},
        {INT_OPC, "12abc", 0, 0, 12.0, 0},
        {INT_OPC, "abc", 0, 1, 0, msg_general::Parametre_s_incorrecte},
    };
    DinsDialeg(
        [&](HWND dlg)
        {
            for (const Cas &c : casos)
            {
                KxGravadoraBuida();
                SetDlgItemText(dlg, 100, c.text);
                // -99 and -1 are results that no row expects, so a reader that forgets to write
                // its value or is never called shows up.
                double v = -99;
                int r = -1;
                switch (c.tipus)
                {
                case DOUBLE:
                    r = LlegeixDoubleEdit(dlg, 100, &v, 7.0, "&Valor", c.flags);
                    break;
                case LONG:
                {
                    int32_t x = -99;
                    r = LlegeixLongEdit(dlg, 100, &x, 7, "&Valor", c.flags);
                    v = x;
                    break;
                }
                case SHORT:
                {
                    int16_t x = -99;
                    r = LlegeixShortEdit(dlg, 100, &x, 7, "&Valor", c.flags);
                    v = x;
                    break;
                }
                case INT:
                {
                    int x = -99;
                    r = LlegeixIntEdit(dlg, 100, &x, 7, "&Valor", c.flags);
                    v = x;
                    break;
                }
                case DOUBLE_OPC:
                    r = LlegeixDoubleOpcionalEdit(dlg, 100, &v, "&Valor", c.flags);
                    break;
                case INT_OPC:
                {
                    int x = -99;
                    r = LlegeixIntOpcionalEdit(dlg, 100, &x, "&Valor", c.flags);
                    v = x;
                    break;
                }
                }
                EXPECT_EQ(r, c.resultat) << c.text;
                // The value is compared only after success; what a failed read leaves in the
                // variable is not fixed here.
                if (c.resultat == 0)
                {
                    EXPECT_EQ(v, c.valor) << c.text;
                }
                std::vector<std::string> esperat;
                if (c.missatge == msg_general::Parametre_s_incorrecte) esperat.push_back(Error8042("Valor"));
                if (c.missatge == msg_general::Queden_caselles_buides)
                    esperat.push_back(Msg(msg_general::Queden_caselles_buides));
                // Comparing whole lists also proves that a successful read shows no box and a
                // failed one shows exactly one.
                EXPECT_EQ(Caixes(), esperat) << c.text;
            }
        });
}

TEST_F(Ajudes, ErrorSelectsTheBoxWhenAsked)
{
    DinsDialeg(
        [&](HWND dlg)
        {
            // The focus starts on the OK button, so a move to the edit box can be told from no
            // move at all.
            SetFocus(GetDlgItem(dlg, 1));
            SetDlgItemText(dlg, 100, "x,y");
            double v;
            EXPECT_EQ(LlegeixDoubleEdit(dlg, 100, &v, 0, "Escala", 0), 1);
            EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 1)); // without bit 1 the focus stays
            EXPECT_EQ(LlegeixDoubleEdit(dlg, 100, &v, 0, "Escala", LLEGEIX_EDIT_SELECCIONA), 1);
            EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 100));
            // The 9s must be overwritten by the selection, which runs from 0 to 3, the whole of
            // \"x,y\".
            DWORD a = 9, b = 9;
            SendDlgItemMessage(dlg, 100, EM_GETSEL, reinterpret_cast<WPARAM>(&a),
                               reinterpret_cast<LPARAM>(&b));
            EXPECT_EQ(a, 0u);
            EXPECT_EQ(b, 3u);
            // The optional readers do not select.
            SetFocus(GetDlgItem(dlg, 1));
            int n;
            SetDlgItemText(dlg, 100, "abc");
            EXPECT_EQ(LlegeixIntOpcionalEdit(dlg, 100, &n, "Escala", LLEGEIX_EDIT_SELECCIONA), 1);
            EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 1));
        });
    // Three failed reads, two of a double and one of an integer, each show the same message,
    // whether or not they select the box.
    EXPECT_EQ(Caixes(), std::vector<std::string>(3, Error8042("Escala")));
}

TEST_F(Ajudes, WholeTextOfABox)
{
    DinsDialeg(
        [&](HWND dlg)
        {
            SetDlgItemText(dlg, 106, "  hola\r\nm\xF3n  ");
            // The pointer starts on heap memory because the reader replaces it with a text that is
            // later released with free.
            char *text = strdup("vell");
            EXPECT_EQ(LlegeixTextEdit(dlg, 106, &text, "Text", 0), 0);
            EXPECT_STREQ(text, "  hola\r\nm\xF3n  ");
            EXPECT_TRUE(Caixes().empty());
            EXPECT_EQ(LlegeixTextEdit(dlg, 106, &text, "Text", LLEGEIX_EDIT_NETEJA), 0);
            // Cleaning turns the carriage return and the line feed into one space each, hence two
            // spaces before the last word. Trailing blanks go but leading ones stay, and the box
            // tells the user that line breaks were replaced.
            EXPECT_STREQ(text, "  hola  m\xF3n");
            EXPECT_EQ(Caixes(), std::vector<std::string>{Msg(msg_general::No_retorn_substitucio_espai)});
            // Without a pointer the clean text goes back into the box.
            EXPECT_EQ(LlegeixTextEdit(dlg, 106, nullptr, "Text", LLEGEIX_EDIT_NETEJA), 0);
            char buf[64];
            GetDlgItemText(dlg, 106, buf, sizeof buf);
            EXPECT_STREQ(buf, "  hola  m\xF3n");
            // Once cleaned, a blank text is not an error by itself: the call returns 0 and leaves
            // a null pointer. LLEGEIX_EDIT_NO_BUIT below makes an empty box fail.
            SetDlgItemText(dlg, 106, "   ");
            EXPECT_EQ(LlegeixTextEdit(dlg, 106, &text, "Text", LLEGEIX_EDIT_NETEJA), 0);
            EXPECT_EQ(text, nullptr); // blank
            SetDlgItemText(dlg, 106, "");
            KxGravadoraBuida();
            EXPECT_EQ(LlegeixTextEdit(dlg, 106, &text, "&Text", LLEGEIX_EDIT_NO_BUIT), 1);
            EXPECT_EQ(Caixes(), std::vector<std::string>{Error8042("Text")});
            free(text);
        });
}

TEST_F(Ajudes, ListViewsAndButtons)
{
    DinsDialeg(
        [&](HWND dlg)
        {
            HWND llista = GetDlgItem(dlg, 200);
            // Two columns and an old row are put in first, so that the preparation has something
            // to clear before it leaves a single column of width 120.
            LVCOLUMN col{};
            col.mask = LVCF_WIDTH;
            col.cx = 50;
            SendMessage(llista, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&col));
            SendMessage(llista, LVM_INSERTCOLUMN, 1, reinterpret_cast<LPARAM>(&col));
            LVITEM it{};
            it.mask = LVIF_TEXT;
            char vell[] = "vell";
            it.pszText = vell;
            SendMessage(llista, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it));
            ASSERT_EQ(PreparaLlistaUnaColumna(dlg, 200, 2, 120, LVCFMT_LEFT), 0);
            EXPECT_EQ(SendMessage(llista, LVM_GETITEMCOUNT, 0, 0), 0);
            EXPECT_EQ(SendMessage(llista, LVM_GETCOLUMNWIDTH, 0, 0), 120);
            EXPECT_EQ(SendMessage(llista, LVM_GETCOLUMNWIDTH, 1, 0), 0); // only one column
            EXPECT_EQ(SendMessage(llista, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0),
                      static_cast<LRESULT>(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP));
            // No control has the number 999, so the helper must return 1 instead of preparing a
            // list.
            EXPECT_EQ(PreparaLlistaUnaColumna(dlg, 999, 0, 120, LVCFMT_LEFT), 1);
            for (int i = 0; i < 6; ++i)
            {
                it.iItem = i;
                SendMessage(llista, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it));
            }
            int index = -1;
            // With nothing selected the result is 1 and the index equals the number of items, 6,
            // one past the last valid row.
            EXPECT_EQ(DonaPrimerElementSeleccionat(llista, 6, &index), 1);
            EXPECT_EQ(index, 6);
            // Row 4 is selected before row 2 to show that the selection adds up and that results
            // follow the row order, not the order of selecting.
            SeleccionaElementLlista(llista, 4);
            SeleccionaElementLlista(llista, 2);
            EXPECT_EQ(DonaPrimerElementSeleccionat(llista, 6, &index), 0);
            EXPECT_EQ(index, 2);
            int *sel = nullptr, n = 0;
            // The array of row numbers belongs to the caller, who releases it with free. An empty
            // list still succeeds but gives a null pointer.
            ASSERT_EQ(DonaElementsSeleccionats(llista, 6, &sel, &n), 0);
            ASSERT_EQ(n, 2);
            EXPECT_EQ(sel[0], 2);
            EXPECT_EQ(sel[1], 4);
            free(sel);
            EXPECT_EQ(DonaElementsSeleccionats(llista, 0, &sel, &n), 0);
            EXPECT_EQ(sel, nullptr);

            MarcaBotoRadio(dlg, 401, 401, 400);
            EXPECT_EQ(IsDlgButtonChecked(dlg, 401), static_cast<UINT>(BST_CHECKED));
            EXPECT_EQ(IsDlgButtonChecked(dlg, 400), static_cast<UINT>(BST_UNCHECKED));
            // Checking the button also moves the focus to it.
            EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 401));

            // The log box: lines at the end; waiting messages are dispatched at once.
            PostMessage(dlg, WM_USER, 0, 0);
            AfegeixLiniaEdit(dlg, 106, "u");
            // The message was posted, not sent, so Proc can have seen it only if AfegeixLiniaEdit
            // dispatched the queue itself. This keeps a window responsive during long work that
            // writes to the log.
            EXPECT_EQ(g_missatges, std::vector<UINT>{WM_USER});
            // The caret is put at the start to prove that the next line still goes to the end of
            // the text.
            SendDlgItemMessage(dlg, 106, EM_SETSEL, 0, 0);
            AfegeixLiniaEdit(dlg, 106, "dos");
            char buf[64];
            GetDlgItemText(dlg, 106, buf, sizeof buf);
            EXPECT_STREQ(buf, "u\r\ndos\r\n");
        });
}

TEST_F(Ajudes, MultilingualTexts)
{
    IDIOMES_MD idiomes{};
    strcpy(idiomes.idioma[0].nom, "Catal\xE0");
    strcpy(idiomes.idioma[1].nom, "Espa\xF1ol");
    strcpy(idiomes.idioma[2].nom, "English");
    // Language 0 is the one to show. Its text is blank and the one of language 1 is null, so the
    // search goes on to English and names that language in the label.
    idiomes.IdiomaMostrar = 0;
    char angles[] = "Text", catala[] = "Text catal\xE0", blanc[] = "  ";
    CADENA_MULTIIDIOMA t{{blanc, nullptr, angles, nullptr}};
    struct Cas
    {
        int tipus;
        std::string esperat;
    } casos[] = {
        {0, "[English]: Text"},
        {1, "[" + Msg(msg_general::T_Full) + "; English]: Text"},
        {2, "[" + Msg(msg_general::T_Serie) + "; English]: Text"},
        {3, "[" + Msg(msg_general::T_Multiserie) + "; English]: Text"},
        {9, "[" + Msg(msg_general::T_REL_propi) + "; English]: Text"},
    };
    for (const Cas &c : casos)
    {
        char *r = DonaTextMultilingueEtiquetat(&t, c.tipus, &idiomes, "T");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(std::string(r), c.esperat) << c.tipus;
        // Each call returns a new text that the caller has to free.
        free(r);
    }
    // When the wanted language has its own text its name is left out, so kind 0 shows no brackets
    // and kind 1 shows just the kind.
    t.text[0] = catala;
    char *r = DonaTextMultilingueEtiquetat(&t, 0, &idiomes, "T");
    EXPECT_STREQ(r, "Text catal\xE0");
    free(r);
    r = DonaTextMultilingueEtiquetat(&t, 1, &idiomes, "T");
    EXPECT_EQ(std::string(r), "[" + Msg(msg_general::T_Full) + "]: Text catal\xE0");
    free(r);
    // A blank language name ends the search.
    t.text[0] = nullptr;
    // Language 1 now has no name, so the search stops there and never reaches the English text in
    // slot 2. The result is an empty text, not null, and the name is restored afterwards for the
    // checks that follow.
    idiomes.idioma[1].nom[0] = '\0';
    r = DonaTextMultilingueEtiquetat(&t, 0, &idiomes, "T");
    EXPECT_STREQ(r, "");
    free(r);
    strcpy(idiomes.idioma[1].nom, "Espa\xF1ol");

    // The same for fixed-width slots of a table, in a control; a long text as well.
    std::vector<char> taula(4 * 600, '\0');
    std::string llarg(550, 'x');
    // Slot 2 starts at byte 2 * 600 = 1200. The 550 letters leave zeros behind them in the slot,
    // which end the text.
    memcpy(&taula[2 * 600], llarg.data(), llarg.size());
    DinsDialeg(
        [&](HWND dlg)
        {
            PosaTextMultilingueTaulaDlgItem(dlg, 300, taula.data(), 600, 4, &idiomes, "T");
            char buf[700];
            GetDlgItemText(dlg, 300, buf, sizeof buf);
            EXPECT_EQ(std::string(buf), "[" + Msg(msg_general::T_Tall) + "; English]: " + llarg);
            t.text[2] = angles;
            PosaTextMultilingueDlgItem(dlg, 300, &t, 0, &idiomes, "T");
            GetDlgItemText(dlg, 300, buf, sizeof buf);
            EXPECT_STREQ(buf, "[English]: Text");
        });
}

TEST_F(Ajudes, ControlsInDialogCoordinates)
{
    DinsDialeg(
        [&](HWND dlg)
        {
            RECT r;
            // Horizontally 10 * 6 / 4 = 15 and (10 + 40) * 6 / 4 = 75; vertically 20 * 13 / 8 =
            // 32.5, cut to 32, and (20 + 12) * 13 / 8 = 52. The margin of 2 then widens the
            // rectangle on each side.
            DonaRectangleControl(dlg, 100, &r, 2);
            // 10,20 and 40 x 12 dialog units: 6 x 13 pixels per 4 x 8 units.
            EXPECT_EQ(r.left, 15 - 2);
            EXPECT_EQ(r.top, 32 - 2);
            EXPECT_EQ(r.right, 75 + 2);
            EXPECT_EQ(r.bottom, 52 + 2);
            MouControlCantoInferiorDret(dlg, 100);
            RECT client, nou;
            GetClientRect(dlg, &client);
            DonaRectangleControl(dlg, 100, &nou, 0);
            EXPECT_EQ(nou.right, client.right);
            EXPECT_EQ(nou.bottom, client.bottom);
            // Moving must not resize: the width stays 40 * 6 / 4 = 60 pixels.
            EXPECT_EQ(nou.right - nou.left, 60);
            DonaRectangleControl(dlg, -1, &r, 0);
            EXPECT_LT(r.left, 0); // the dialog's frame lies outside its client area
        });
}

TEST_F(Ajudes, WindowServices)
{
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "ajudes";
    RegisterClass(&wc);
    HWND h = CreateWindow("ajudes", "", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    // The helper returns the previous style. WS_OVERLAPPED is 0, which cannot be told from a
    // failed change, so the message appears although the style was set; the next call proves it by
    // returning WS_POPUP.
    EXPECT_EQ(CanviaEstilFinestra(h, static_cast<LONG>(WS_POPUP)), 0); // WS_OVERLAPPED is 0
    EXPECT_EQ(Caixes(), std::vector<std::string>{"Could not change window style"});
    EXPECT_EQ(static_cast<DWORD>(CanviaEstilFinestra(h, static_cast<LONG>(WS_CAPTION))), WS_POPUP);
    EXPECT_EQ(Caixes().size(), 1u);

    bool cal = true;
    // The flag is both input and output: tracking is requested while it is true and then it is
    // cleared, so handling many mouse moves asks just once.
    ActivaSeguimentSortidaRatoli(h, &cal);
    EXPECT_FALSE(cal);
    MSG msg;
    // The pointer is not over this window, and Windows then posts WM_MOUSELEAVE at once instead of
    // waiting. The second call finds the flag cleared, so no further message arrives.
    ASSERT_TRUE(PeekMessage(&msg, h, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_MOUSELEAVE));
    ActivaSeguimentSortidaRatoli(h, &cal);
    EXPECT_FALSE(PeekMessage(&msg, h, 0, 0, PM_REMOVE));
    IniciaControlsComuns(ICC_LISTVIEW_CLASSES);
}

TEST_F(Ajudes, GhostWindowsAreTurnedOffOnce)
{
    // A system without user32: the library cannot be loaded.
    KxTreuBibliotecaSistema("user32.dll");
    KxGravadoraBuida();
    DesactivaFantasmaFinestres();
    ASSERT_EQ(Caixes().size(), 1u);
    char buf[300];
    snprintf(buf, sizeof buf, Msg(msg_general::No_puc_obrir_s).c_str(), "user32.dll");
    // Only the start of the box is compared, up to and including the line break, because the rest
    // depends on the system error.
    EXPECT_EQ(Caixes()[0].substr(0, strlen(buf) + 1), std::string(buf) + "\n");
    // The library without the function.
    static int crides = 0;
    struct F
    {
        static void Desactiva() { ++crides; }
    };
    // Registering an unrelated function brings the library back without the one needed, so loading
    // works and the lookup of the address fails.
    KxRegistraFuncioSistema("user32.dll", "AltraFuncio", reinterpret_cast<FARPROC>(&F::Desactiva));
    KxGravadoraBuida();
    DesactivaFantasmaFinestres();
    ASSERT_EQ(Caixes().size(), 1u);
    EXPECT_EQ(Caixes()[0].substr(0, 53), "GetProcAddress(hLib, DisableProcessWindowsGhosting):\n");
    KxRegistraFuncioSistema("user32.dll", "DisableProcessWindowsGhosting",
                            reinterpret_cast<FARPROC>(&F::Desactiva));
    KxGravadoraBuida();
    DesactivaFantasmaFinestres();
    // The second call must not reach the function again, so the counter stays at 1. The two
    // failures above did not count as done, or this call would not have run it at all.
    DesactivaFantasmaFinestres();
    EXPECT_EQ(crides, 1);
    EXPECT_TRUE(Caixes().empty());
    // The registered functions point into this test, so they are withdrawn and the system set is
    // restored for the tests that follow.
    KxRegistraFuncioSistema("user32.dll", "DisableProcessWindowsGhosting", nullptr);
    KxRegistraFuncioSistema("user32.dll", "AltraFuncio", nullptr);
    KxReiniciaFuncionsSistema();
}

TEST_F(Ajudes, GhostWindowsThroughTheLayersOwnUser32)
{
    KxReiniciaFuncionsSistema();
    KxGravadoraBuida();
    DesactivaFantasmaFinestres();
    DesactivaFantasmaFinestres();
    EXPECT_TRUE(Caixes().empty());
}

TEST_F(Ajudes, DisplayAndClipboard)
{
    // 120 dots per inch against the standard 96 gives the scale 120 / 96 = 1.25, which the
    // function both returns and writes through its pointer.
    KxFixaPantalla(1280, 1024, 32, 120);
    LlegeixResolucioPantalla(1);
    EXPECT_EQ(PIXELS_PANTALLA_X, 1280);
    EXPECT_EQ(PIXELS_PANTALLA_Y, 1024);
    double v = 0;
    EXPECT_DOUBLE_EQ(DonaFactorEscalaPantalla(&v), 1.25);
    EXPECT_DOUBLE_EQ(v, 1.25);
    // Zeros stand for a display that cannot be queried. The helper falls back to 800 x 600,
    // silently with 0 and with a message with 1, and the scale falls back to 1.
    KxFixaPantalla(0, 0, 0, 0);
    LlegeixResolucioPantalla(0);
    EXPECT_EQ(PIXELS_PANTALLA_X, 800);
    EXPECT_EQ(PIXELS_PANTALLA_Y, 600);
    EXPECT_TRUE(Caixes().empty());
    LlegeixResolucioPantalla(1);
    EXPECT_EQ(Caixes(),
              std::vector<std::string>{"Cannot get display information context.\nThe program will suppose a "
                                       "horizontal resolution of 800 pixels."});
    EXPECT_DOUBLE_EQ(DonaFactorEscalaPantalla(&v), 1.0);

    // Deliberately wrong starting values, so the check shows that an empty clipboard resets both
    // outputs. It counts as success, with a null block and size 0.
    void *bloc = reinterpret_cast<void *>(1);
    size_t mida = 9;
    EXPECT_EQ(LlegeixTextPortaretalls(&bloc, &mida), 1); // nothing on it
    EXPECT_EQ(bloc, nullptr);
    EXPECT_EQ(mida, 0u);
    // The size includes the closing zero: 17 characters and one more byte make 18.
    ASSERT_EQ(CopiaTextAPortaretalls("C:\\Dades\\mapa.kxm", 18), 1);
    ASSERT_EQ(LlegeixTextPortaretalls(&bloc, &mida), 1);
    EXPECT_EQ(mida, 18u);
    EXPECT_STREQ(static_cast<char *>(bloc), "C:\\Dades\\mapa.kxm");
    // The block handed out by the reader belongs to the caller and is released with
    // AlliberaGlobal, not with free.
    AlliberaGlobal(bloc);
    // Another holder of the clipboard.
    KxGravadoraBuida();
    // While this test holds the clipboard open, copying and reading must both return 0 and report
    // it, which makes two equal messages.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(CopiaTextAPortaretalls("x", 2), 0);
    EXPECT_EQ(LlegeixTextPortaretalls(&bloc, &mida), 0);
    CloseClipboard();
    EXPECT_EQ(Caixes(), std::vector<std::string>(2, Msg(msg_general::Cannot_open_clipboard)));
}
