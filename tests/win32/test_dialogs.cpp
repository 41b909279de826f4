/*
 * Runs modal dialogs from templates built in memory and checks what their procedures receive, what
 * they return and what the recorder keeps. A test queues command lines, or picks another source of
 * answers with KxTriaBackendUI, and then calls DialogBoxParam, which returns only when the dialog
 * has ended. Meanwhile the dialog procedure writes what it sees into the global g_t, and
 * afterwards the test compares g_t, the result and the recorded dialogs. The fixture resets all
 * this state around each test, so commands and flags must be set inside the test and before
 * DialogBoxParam.
 */
#include "win32/dialogs.h"
#include "win32/notices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const DWORD kVisible = WS_VISIBLE | WS_TABSTOP;
// The tests rely on these ids and styles. 703 lacks WS_VISIBLE and so starts hidden, and the
// WS_GROUP on 631 and on 703 bounds the radio pair 631 and 632.
const KX_CONTROL_DIALEG kControls[] = {
    {650, "STATIC", "Pregunta", WS_VISIBLE, 5, 5, 100, 10},
    {604, "EDIT", "", kVisible | WS_BORDER | ES_AUTOHSCROLL, 5, 20, 100, 12},
    {710, "BUTTON", "&Fitxers", kVisible | BS_AUTOCHECKBOX, 5, 35, 100, 10},
    {711, "BUTTON", "&Configuraci\xF3", kVisible | BS_AUTOCHECKBOX, 5, 47, 100, 10},
    {631, "BUTTON", "&Servidor", kVisible | BS_AUTORADIOBUTTON | WS_GROUP, 5, 60, 60, 10},
    {632, "BUTTON", "&Local", kVisible | BS_AUTORADIOBUTTON, 70, 60, 60, 10},
    {703, "BUTTON", "&Actualitza", WS_TABSTOP | BS_PUSHBUTTON | WS_GROUP, 5, 75, 50, 14},
    {1, "BUTTON", "&Accepta", kVisible | BS_DEFPUSHBUTTON | WS_GROUP, 60, 75, 50, 14},
    {2, "BUTTON", "&Cancel\xB7la", kVisible | BS_PUSHBUTTON, 115, 75, 50, 14},
};
const KX_PLANTILLA_DIALEG kProva = {
    "DialegProva", 0,  "Prova",   DS_MODALFRAME | WS_CAPTION | WS_SYSMENU, 0, 0,
    170,           95, kControls, sizeof kControls / sizeof kControls[0]};
const KX_CONTROL_DIALEG kControlsFill[] = {
    {1, "BUTTON", "OK", kVisible | BS_DEFPUSHBUTTON, 5, 5, 40, 14},
    {2, "BUTTON", "Cancel", kVisible, 50, 5, 40, 14},
};
// With a null name the template is known by its number: it is opened with MAKEINTRESOURCE(120),
// and command lines and records call it "#120". The last field must equal the number of entries in
// kControlsFill.
const KX_PLANTILLA_DIALEG kFill = {nullptr, 120, "Fill", WS_CAPTION, 0, 0, 100, 30, kControlsFill, 2};

// What the dialog procedures and the tests tell each other. The flags go in before the dialog
// opens and change how ProcProva reacts; the other fields come out. Nested dialogs share the one
// instance.
struct Traca
{
    std::vector<std::string> missatges;
    std::string text_ok;
    LPARAM parametre = 0;
    bool ignora_ok = false, ignora_cancel = false, pregunta = false, ok_desactivat = false;
    INT_PTR resultat_fill = 0;
};
Traca g_t;

// Logs each change and click as "id change" or "id click" before acting on it, so the log also
// shows answers that were then ignored. OK ends the dialog with 1 and Cancel with 2, unless a flag
// in g_t keeps it open. It also serves template 120, which has none of the edit or check boxes
// touched at the start.
INT_PTR CALLBACK ProcProva(HWND dlg, UINT m, WPARAM w, LPARAM l)
{
    switch (m)
    {
    case WM_INITDIALOG:
        g_t.parametre = l;
        g_t.missatges.push_back("init");
        SetDlgItemText(dlg, 604, "C:\\KeraXon"); // notifies EN_CHANGE, as Windows does
        CheckDlgButton(dlg, 710, BST_CHECKED);
        CheckDlgButton(dlg, 711, BST_CHECKED);
        CheckRadioButton(dlg, 631, 632, 631);
        SetDlgItemText(dlg, 999, "no hi \xE9s"); // the template lacks it: nothing happens
        if (g_t.ok_desactivat) EnableWindow(GetDlgItem(dlg, IDOK), FALSE);
        return TRUE;
    case WM_COMMAND:
    {
        int id = LOWORD(w), codi = HIWORD(w);
        if (codi == EN_CHANGE || codi == BN_CLICKED)
            g_t.missatges.push_back(std::to_string(id) + (codi == EN_CHANGE ? " change" : " click"));
        if (id == 710 && codi == BN_CLICKED)
        {
            // The automatic check box has already toggled when its click arrives, so this reads
            // the new state: the first click after the start finds it unchecked.
            bool marcat = IsDlgButtonChecked(dlg, 710) == BST_CHECKED;
            if (!marcat) CheckDlgButton(dlg, 711, BST_UNCHECKED);
            EnableWindow(GetDlgItem(dlg, 711), marcat);
        }
        // The child runs its own modal loop inside this message, so the outer dialog handles
        // nothing more until the child ends. The child's WM_INITDIALOG also overwrites
        // g_t.parametre, with 0.
        if (id == 703) g_t.resultat_fill = DialogBoxParam(nullptr, MAKEINTRESOURCE(120), dlg, ProcProva, 0);
        if (id == IDOK && !g_t.ignora_ok)
        {
            char buf[64];
            GetDlgItemText(dlg, 604, buf, sizeof buf);
            g_t.text_ok = buf;
            // Any answer but Yes returns without EndDialog, so the dialog stays open and needs
            // another command.
            if (g_t.pregunta && MessageBox(dlg, "Segur?", "Prova", MB_YESNO) != IDYES) return TRUE;
            EndDialog(dlg, 1);
        }
        if (id == IDCANCEL && !g_t.ignora_cancel) EndDialog(dlg, 2);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

class Dialegs : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        KxReiniciaFinestres();
        KxReiniciaDialegs();
        KxGravadoraInicia();
        KxRegistraPlantillaDialeg(&kProva);
        KxRegistraPlantillaDialeg(&kFill);
        // Clears flags and messages left by the test before; a test sets its flags after this
        // point.
        g_t = Traca();
    }
    void TearDown() override
    {
        KxReiniciaFinestres();
        KxReiniciaDialegs();
        KxGravadoraInicia();
    }
    static void Ordres(std::initializer_list<const char *> linies)
    {
        for (const char *l : linies)
            KxGravadoraDialeg(l);
    }
    // The pointer goes into the caller's vector, so the tests keep the recorded dialogs in a local
    // variable while they use it. Null means that no control has that id.
    static const KX_CONTROL_GRAVAT *Control(const std::vector<KX_CONTROL_GRAVAT> &v, int id)
    {
        for (const auto &c : v)
            if (c.id == id) return &c;
        return nullptr;
    }
};
} // namespace

TEST_F(Dialegs, CommandsReachTheProcedureAsAUserWould)
{
    // The dialog line is written in lower case on purpose: it must still match the template
    // "DialegProva".
    Ordres({"dialog dialegprova", "set 604 to D:\\Dades", "click 710", "click 632", "click 1"});
    EXPECT_EQ(DialogBoxParam(nullptr, "DialegProva", nullptr, ProcProva, 77), 1);
    EXPECT_EQ(g_t.parametre, 77);
    EXPECT_EQ(g_t.text_ok, "D:\\Dades");
    // The first "604 change" comes from the text set in WM_INITDIALOG, the second from the user's
    // "set 604".
    EXPECT_EQ(g_t.missatges, (std::vector<std::string>{"init", "604 change", "604 change", "710 click",
                                                       "632 click", "1 click"}));
    auto d = KxGravadoraDialegs();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].plantilla, "DialegProva");
    EXPECT_EQ(d[0].titol, "Prova");
    EXPECT_EQ(d[0].resultat, 1);
    EXPECT_FALSE(d[0].sense_resposta);
    // What the user saw first: the texts set by WM_INITDIALOG, the hidden button.
    const KX_CONTROL_GRAVAT *e = Control(d[0].inicial, 604);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text, "C:\\KeraXon");
    EXPECT_FALSE(Control(d[0].inicial, 703)->visible);
    EXPECT_EQ(Control(d[0].inicial, 631)->marcat, static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(Control(d[0].inicial, 999), nullptr);
    // And at the end: 710 unchecked 711 and disabled it; the radio group moved to 632.
    EXPECT_EQ(Control(d[0].final, 711)->marcat, static_cast<UINT>(BST_UNCHECKED));
    EXPECT_FALSE(Control(d[0].final, 711)->habilitat);
    EXPECT_EQ(Control(d[0].final, 631)->marcat, static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(Control(d[0].final, 632)->marcat, static_cast<UINT>(BST_CHECKED));
}

TEST_F(Dialegs, DisabledAndHiddenControlsRefuseTheUser)
{
    // Box 710 starts checked, so the first click unchecks it and disables 711; 703 is hidden from
    // the start. A refused line is used up and the dialog goes on to the next, which is how "click
    // 1" still ends it.
    Ordres({"dialog DialegProva", "click 710", "click 711", "set 711 to x", "click 703", "click 1"});
    EXPECT_EQ(DialogBoxParam(nullptr, "DialegProva", nullptr, ProcProva, 0), 1);
    auto d = KxGravadoraDialegs();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].accions,
              (std::vector<std::string>{"click 710", "refused: click 711", "refused: set 711 to x",
                                        "refused: click 703", "click 1"}));
}

TEST_F(Dialegs, UnansweredDialogIsReportedAndCancelled)
{
    // The queued line is meant for another dialog: this one has no answer, and the line stays.
    Ordres({"dialog #120", "click 2"});
    // The 2 comes from ProcProva itself: the automatic cancel reaches it as IDCANCEL.
    EXPECT_EQ(DialogBoxParam(nullptr, "DialegProva", nullptr, ProcProva, 0), 2);
    EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(120), nullptr, ProcProva, 0), 2);
    auto d = KxGravadoraDialegs();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_TRUE(d[0].sense_resposta);
    EXPECT_EQ(d[0].accions, std::vector<std::string>{"cancel"});
    EXPECT_FALSE(d[1].sense_resposta);
    EXPECT_EQ(d[1].accions, std::vector<std::string>{"click 2"});
    // Commands without the dialog's name line are not taken either.
    Ordres({"click 1"});
    EXPECT_EQ(DialogBoxParam(nullptr, "DialegProva", nullptr, ProcProva, 0), 2);
    EXPECT_TRUE(KxGravadoraDialegs()[2].sense_resposta);
}

TEST_F(Dialegs, SameAnswerOverAndOverEndsTheDialog)
{
    // A procedure that stays open on OK and on Cancel would wait for ever.
    g_t.ignora_ok = g_t.ignora_cancel = true;
    // With both flags set ProcProva does not call EndDialog, so here the IDCANCEL comes from the
    // modal loop, which gives up after KX_MAXIM_RESPOSTES_IGUALS equal answers.
    EXPECT_EQ(DialogBoxParam(nullptr, "DialegProva", nullptr, ProcProva, 0), IDCANCEL);
    auto d = KxGravadoraDialegs();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_TRUE(d[0].sense_resposta);
    EXPECT_TRUE(d[0].aturat);
    EXPECT_EQ(d[0].accions.size(), static_cast<size_t>(KX_MAXIM_RESPOSTES_IGUALS));

    // Without anybody to answer, the default button is pressed, also only so many times.
    KxTriaBackendUI(KX_UI_DEFECTE);
    // Drops the first dialog's messages, so that the count below covers the second one alone.
    g_t.missatges.clear();
    EXPECT_EQ(DialogBoxParam(nullptr, "DialegProva", nullptr, ProcProva, 0), IDCANCEL);
    EXPECT_EQ(std::count(g_t.missatges.begin(), g_t.missatges.end(), "1 click"), KX_MAXIM_RESPOSTES_IGUALS);
}

TEST_F(Dialegs, AnswersThatChangeTheDialogAreNotRepeats)
{
    std::vector<const char *> l = {"dialog DialegProva"};
    // Twice the limit would stop the dialog if only the command text were compared. Each click
    // flips 710 and so changes the dialog, which starts the count of equal answers afresh.
    for (int i = 0; i < 2 * KX_MAXIM_RESPOSTES_IGUALS; ++i)
        l.push_back("click 710"); // toggles each time
    l.push_back("click 1");
    for (const char *x : l)
        KxGravadoraDialeg(x);
    EXPECT_EQ(DialogBoxParam(nullptr, "DialegProva", nullptr, ProcProva, 0), 1);
    EXPECT_FALSE(KxGravadoraDialegs()[0].aturat);
}

TEST_F(Dialegs, NoUserPressesTheDefaultButton)
{
    KxTriaBackendUI(KX_UI_DEFECTE);
    EXPECT_EQ(DialogBoxParam(nullptr, "DialegProva", nullptr, ProcProva, 0), 1);
    // Nobody edited 604, so it still holds the text from WM_INITDIALOG.
    EXPECT_EQ(g_t.text_ok, "C:\\KeraXon");
}

TEST_F(Dialegs, DefaultButtonCanMove)
{
    struct P
    {
        static INT_PTR CALLBACK Proc(HWND dlg, UINT m, WPARAM w, LPARAM)
        {
            if (m == WM_INITDIALOG)
            {
                // Moves the default from button 1 to button 2. The "ok" command presses whichever
                // is the default, so the procedure returns 10 + 2 = 12.
                SendMessage(dlg, DM_SETDEFID, 2, 0);
                return TRUE;
            }
            if (m == WM_COMMAND && (LOWORD(w) == 1 || LOWORD(w) == 2)) EndDialog(dlg, 10 + LOWORD(w));
            return FALSE;
        }
    };
    Ordres({"dialog DialegProva", "ok"});
    EXPECT_EQ(DialogBoxParam(nullptr, "DialegProva", nullptr, P::Proc, 0), 12);
    auto d = KxGravadoraDialegs();
    // The recorded styles must follow the move: the old default becomes a plain push button and
    // the new one takes BS_DEFPUSHBUTTON.
    EXPECT_EQ(Control(d[0].inicial, 1)->estil & BS_TYPEMASK, BS_PUSHBUTTON);
    EXPECT_EQ(Control(d[0].inicial, 2)->estil & BS_TYPEMASK, BS_DEFPUSHBUTTON);
}

TEST_F(Dialegs, NestedDialogsTakeTheirOwnLines)
{
    // 703 opens the child dialog; it is hidden in the template, so the procedure shows it.
    struct P
    {
        static INT_PTR CALLBACK Proc(HWND dlg, UINT m, WPARAM w, LPARAM l)
        {
            // Only the outer dialog uses this wrapper; ProcProva opens the child with itself as
            // the procedure.
            if (m == WM_INITDIALOG) ShowWindow(GetDlgItem(dlg, 703), SW_SHOW);
            return ProcProva(dlg, m, w, l);
        }
    };
    // "click 703" opens the child, which takes the next two lines and ends with 1, kept in
    // resultat_fill. The last two lines then go on answering the outer dialog.
    Ordres({"dialog DialegProva", "click 703", "dialog #120", "click 1", "set 604 to X", "click 1"});
    EXPECT_EQ(DialogBoxParam(nullptr, "DialegProva", nullptr, P::Proc, 0), 1);
    EXPECT_EQ(g_t.resultat_fill, 1);
    EXPECT_EQ(g_t.text_ok, "X");
    auto d = KxGravadoraDialegs();
    ASSERT_EQ(d.size(), 2u);
    // Records follow the order of opening, not of closing: the child ended first but is second.
    EXPECT_EQ(d[1].plantilla, "#120");
    EXPECT_EQ(d[1].titol, "Fill");
}

TEST_F(Dialegs, ScriptAnswersDialogsAndBoxesInTurn)
{
    // The process id keeps test runs at the same time from sharing a script.
    fs::path guio = fs::temp_directory_path() / ("kx_guio_dlg_" + std::to_string(getpid()));
    // The first "click 1" asks the question and IDNO leaves the dialog open; the second asks again
    // and IDYES ends it. The temporary stream closes at the end of this statement, so the file is
    // complete before the backend is given its path.
    std::ofstream(guio) << "# installation\n"
                           "dialog DialegProva\n"
                           "set 604 to C:\\Programes\\Cam\xC3\xAD\n"
                           "click 1\n"
                           "box IDNO\n"
                           "click 1\n"
                           "box IDYES\n";
    KxTriaBackendUI(KX_UI_GUIO, guio.c_str());
    g_t.pregunta = true;
    EXPECT_EQ(DialogBoxParam(nullptr, "DialegProva", nullptr, ProcProva, 0), 1);
    EXPECT_EQ(g_t.text_ok, "C:\\Programes\\Cam\xED"); // UTF-8 of the script made Windows-1252
    fs::remove(guio);
}

TEST_F(Dialegs, ItemHelpers)
{
    // One reading of a number from the edit. Blanks around it are accepted, but "12a" is refused
    // whole, with value 0. Unsigned, 4294967295 still fits and "-1" is refused; signed, 2147483648
    // is one too many.
    struct Cas
    {
        const char *text;
        BOOL amb_signe;
        BOOL llegit;
        UINT valor;
    } casos[] = {{"  -12 ", TRUE, TRUE, static_cast<UINT>(-12)},
                 {"12a", TRUE, FALSE, 0},
                 {"4294967295", FALSE, TRUE, 4294967295u},
                 {"-1", FALSE, FALSE, 0},
                 {"2147483648", TRUE, FALSE, 0},
                 {"", TRUE, FALSE, 0}};
    // Static because the member functions of a local struct cannot use the automatic variables of
    // the function around it.
    static std::vector<std::string> errors;
    static const Cas *pc;
    static size_t nc;
    pc = casos;
    nc = sizeof casos / sizeof casos[0];
    struct P
    {
        static INT_PTR CALLBACK Proc(HWND dlg, UINT m, WPARAM, LPARAM)
        {
            if (m != WM_INITDIALOG) return FALSE;
            for (size_t i = 0; i < nc; ++i)
            {
                SetDlgItemText(dlg, 604, pc[i].text);
                // Neither TRUE nor FALSE, so a call that leaves the flag untouched shows up as an
                // error.
                BOOL llegit = 7;
                UINT v = GetDlgItemInt(dlg, 604, &llegit, pc[i].amb_signe);
                if (llegit != pc[i].llegit || v != pc[i].valor) errors.push_back(pc[i].text);
            }
            SetDlgItemInt(dlg, 604, static_cast<UINT>(-5), TRUE);
            char buf[8];
            GetDlgItemText(dlg, 604, buf, sizeof buf);
            if (strcmp(buf, "-5") != 0) errors.push_back("SetDlgItemInt");
            // Missing controls: nothing set, nothing read.
            if (SetDlgItemText(dlg, 998, "x") || GetDlgItemText(dlg, 998, buf, sizeof buf) || buf[0] ||
                IsDlgButtonChecked(dlg, 998) || CheckDlgButton(dlg, 998, BST_CHECKED))
                errors.push_back("missing control");
            // An edit's selection and replacement, as a log box uses them.
            SendDlgItemMessage(dlg, 604, EM_SETSEL, 0, -1);
            // The selection covered the whole text; a start of -1 drops it and leaves the caret at
            // the end. The replacement therefore appends to "-5", and the six characters with
            // their terminator fit in buf.
            SendDlgItemMessage(dlg, 604, EM_SETSEL, static_cast<WPARAM>(-1), -1);
            SendDlgItemMessage(dlg, 604, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("ab\r\n"));
            GetDlgItemText(dlg, 604, buf, sizeof buf);
            if (strcmp(buf, "-5ab\r\n") != 0) errors.push_back("EM_REPLACESEL");
            // Ends the dialog from WM_INITDIALOG, so no command has to be queued for it.
            EndDialog(dlg, 3);
            return TRUE;
        }
    };
    EXPECT_EQ(DialogBoxParam(nullptr, "DialegProva", nullptr, P::Proc, 0), 3);
    EXPECT_EQ(errors, std::vector<std::string>{});
}

TEST_F(Dialegs, TemplateTextsPassThroughTheTranslation)
{
    // Both "&Accepta" and "&Actualitza" begin with "&A", so buttons 1 and 703 change while the
    // other texts come back as they were.
    KxPosaTraduccioTextsDialeg([](const char *t)
                               { return strncmp(t, "&A", 2) == 0 ? std::string("&Ok") : std::string(t); });
    Ordres({"dialog DialegProva", "cancel"});
    EXPECT_EQ(DialogBoxParam(nullptr, "DialegProva", nullptr, ProcProva, 0), 2);
    KxPosaTraduccioTextsDialeg(nullptr);
    auto d = KxGravadoraDialegs();
    EXPECT_EQ(Control(d[0].inicial, 1)->text, "&Ok");
    EXPECT_EQ(Control(d[0].inicial, 703)->text, "&Ok");
    EXPECT_EQ(Control(d[0].inicial, 710)->text, "&Fitxers");
}

TEST_F(Dialegs, ModalLoopServesTheOwnerAndPassesTheQuitOn)
{
    static int comandes = 0;
    struct P
    {
        static LRESULT CALLBACK Finestra(HWND h, UINT m, WPARAM w, LPARAM l)
        {
            if (m == WM_COMMAND && LOWORD(w) == 100) ++comandes;
            return DefWindowProc(h, m, w, l);
        }
        static INT_PTR CALLBACK Dlg(HWND dlg, UINT m, WPARAM, LPARAM)
        {
            if (m == WM_INITDIALOG)
            {
                // The command waits in the queue until the dialog's own loop dispatches it to the
                // owner. Posted messages are retrieved before WM_QUIT, so it is counted although
                // the quit is requested right after.
                PostMessage(GetParent(dlg), WM_COMMAND, 100, 0);
                PostQuitMessage(4);
            }
            (void)dlg;
            // Nothing here calls EndDialog, so only the quit can end this dialog; the result is
            // then 0.
            return FALSE;
        }
    };
    WNDCLASS wc{};
    wc.lpfnWndProc = P::Finestra;
    wc.lpszClassName = "principal";
    RegisterClass(&wc);
    HWND h = CreateWindow("principal", "", WS_CAPTION | WS_VISIBLE, 50, 50, 535, 321, nullptr, nullptr,
                          nullptr, nullptr);
    EXPECT_EQ(DialogBoxParam(nullptr, "DialegProva", h, P::Dlg, 0), 0);
    EXPECT_EQ(comandes, 1);
    EXPECT_TRUE(IsWindowEnabled(h)); // the owner comes back
    MSG msg;
    // The loop that met the quit must leave it for its caller, with the code 4 intact. PM_REMOVE
    // also keeps it from ending the loops of later dialogs.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 4u);
    // An unknown template gives -1, which tells it from the 0 of a quit.
    EXPECT_EQ(DialogBoxParam(nullptr, "NoExisteix", h, P::Dlg, 0), -1);
}

TEST_F(Dialegs, ConsoleReadsCommandsFromTheTerminal)
{
    // Standard input replaced by a pipe that holds what a user types.
    int tub[2];
    ASSERT_EQ(pipe(tub), 0);
    const char entrada[] = "set 604 to escrit\nclick 99\n\n";
    // The terminating null is left out. The few bytes fit in the pipe, so writing them before
    // anybody reads does not block.
    ASSERT_EQ(write(tub[1], entrada, sizeof entrada - 1), static_cast<ssize_t>(sizeof entrada - 1));
    // With the writing end closed, a reader meets the end of the input after the last line instead
    // of waiting.
    close(tub[1]);
    // Keeps the real standard input, which is put back after the dialog and before the checks.
    int desat = dup(0);
    dup2(tub[0], 0);
    close(tub[0]);
    // stdin may remember an end of file from earlier reads; without this it could refuse to read
    // the pipe.
    clearerr(stdin);
    KxTriaBackendUI(KX_UI_CONSOLA);
    // "click 99" names a control that the template lacks, and the dialog must go on to the next
    // line.
    INT_PTR r = DialogBoxParam(nullptr, "DialegProva", nullptr, ProcProva, 0);
    // An empty line presses the default button; the end of the input cancels.
    dup2(desat, 0);
    close(desat);
    clearerr(stdin);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g_t.text_ok, "escrit");
}

TEST_F(Dialegs, WhatNobodyAnswersIsTold)
{
    KxReiniciaAvisosCapa();
    // The only queued lines are for another dialog, so the first call below is cancelled; the
    // second, with no user at all, presses the default button.
    Ordres({"dialog #120", "click 2"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(DialogBoxParam(nullptr, "DialegProva", nullptr, ProcProva, 0), 2);
    KxTriaBackendUI(KX_UI_DEFECTE);
    EXPECT_EQ(DialogBoxParam(nullptr, "DialegProva", nullptr, ProcProva, 0), 1);
    std::string dit = testing::internal::GetCapturedStderr();
    const std::vector<std::string> avisos = {"[Prova] dialog DialegProva: nobody answers it; cancelled\n",
                                             "[Prova] dialog DialegProva: nobody to answer: the default button\n"};
    EXPECT_EQ(KxAvisosCapa(), avisos);
    // Each notice goes both to the list and to standard error, with the same text.
    EXPECT_EQ(dit, avisos[0] + avisos[1]);

    // The script tells which of its lines was not an answer.
    fs::path guio = fs::temp_directory_path() / ("kx_guio_avis_" + std::to_string(getpid()));
    std::ofstream(guio) << "box IDYES\n";
    KxTriaBackendUI(KX_UI_GUIO, guio.c_str());
    KxReiniciaAvisosCapa();
    testing::internal::CaptureStderr();
    EXPECT_EQ(DialogBoxParam(nullptr, "DialegProva", nullptr, ProcProva, 0), 2);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(KxAvisosCapa(), std::vector<std::string>{"[Prova] dialog DialegProva: the script does not answer it "
                                                       "(next line: \"box IDYES\"); cancelled\n"});

    // A line that answers a disabled OK is told as refused for that reason, and the dialog ends
    // for it, not for a missing answer.
    std::ofstream(guio) << "dialog DialegProva\nok\nbox IDYES\n";
    // Choosing the script again makes the backend read the rewritten file from its first line.
    KxTriaBackendUI(KX_UI_GUIO, guio.c_str());
    KxReiniciaAvisosCapa();
    // Makes ProcProva disable OK in WM_INITDIALOG, so the script's "ok" finds its button disabled.
    g_t.ok_desactivat = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(DialogBoxParam(nullptr, "DialegProva", nullptr, ProcProva, 0), 2);
    testing::internal::GetCapturedStderr();
    // Two notices: one for the refused line, and one for the end of the dialog, since the "box"
    // line that follows is no answer to it.
    EXPECT_EQ(KxAvisosCapa(),
              (std::vector<std::string>{
                  "[Prova] dialog DialegProva: cannot do \"ok\": its button \"Accepta\" (1) is disabled\n",
                  "[Prova] dialog DialegProva: the answer \"ok\" was refused: its button \"Accepta\" (1) is "
                  "disabled; cancelled\n"}));
    fs::remove(guio);
    KxReiniciaAvisosCapa();
}

namespace
{
// LBS_NOTIFY is what makes a list box send its selection changes and double clicks to the dialog.
const KX_CONTROL_DIALEG kControlsLlista[] = {
    {121, "LISTBOX", "", WS_VISIBLE | WS_TABSTOP | LBS_NOTIFY, 5, 5, 100, 50},
    {604, "EDIT", "", WS_VISIBLE | WS_TABSTOP, 5, 60, 100, 12},
    {2, "BUTTON", "Cancel", WS_VISIBLE | WS_TABSTOP, 5, 75, 40, 14},
};
const KX_PLANTILLA_DIALEG kLlista = {"DialegLlista",  0, "Llista", WS_CAPTION, 0, 0, 110, 95,
                                     kControlsLlista, 3};

// Fills the list with three items and logs what it tells. A double click ends the dialog with 10
// plus the selected index, so the result shows that the selection moved before the double click
// was told. Any other code from the list is logged as "selchange".
INT_PTR CALLBACK ProcLlista(HWND dlg, UINT m, WPARAM w, LPARAM)
{
    if (m == WM_INITDIALOG)
    {
        for (const char *s : {"u", "dos", "tres"})
            SendDlgItemMessage(dlg, 121, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        return TRUE;
    }
    if (m != WM_COMMAND) return FALSE;
    int codi = HIWORD(w);
    if (LOWORD(w) == 121) g_t.missatges.push_back(codi == LBN_DBLCLK ? "dblclk" : "selchange");
    if (LOWORD(w) == 121 && codi == LBN_DBLCLK)
        EndDialog(dlg, 10 + SendDlgItemMessage(dlg, 121, LB_GETCURSEL, 0, 0));
    if (LOWORD(w) == IDCANCEL) EndDialog(dlg, 2);
    return TRUE;
}
} // namespace

TEST_F(Dialegs, ADoubleClickSelectsTheItemAndTellsTheList)
{
    KxRegistraPlantillaDialeg(&kLlista);
    // The first two lines must leave no message: 604 is not a list, and index 7 is past the three
    // items. "select 121 0" gives one selchange; the last line gives a selchange and then the
    // dblclk, with 10 + 2 = 12 as the result.
    Ordres({"dialog DialegLlista", "dblclick 604 1", "dblclick 121 7", "select 121 0", "dblclick 121 2"});
    EXPECT_EQ(DialogBoxParam(nullptr, "DialegLlista", nullptr, ProcLlista, 0), 12);
    EXPECT_EQ(g_t.missatges, (std::vector<std::string>{"selchange", "selchange", "dblclk"}));
}
