// Message boxes and the user-interface backends behind them.
//
// A backend is chosen at first use: the test recorder when a test installs it; the script
// backend when KX_SCRIPT names a file of answers; the console backend when standard input and
// standard error are terminals; otherwise every box takes its default button. KX_UI=console,
// script or none forces a choice. Boxes may be raised from any thread.
#pragma once

#include "win32/types.h"

#include <string>
#include <vector>

int MessageBox(HWND owner, const char *text, const char *caption, UINT style);
BOOL MessageBeep(UINT type);
HWND GetActiveWindow();
HWND SetActiveWindow(HWND window);

enum KX_UI_BACKEND
{
    KX_UI_DEFECTE = 0,  // no user: the default button
    KX_UI_CONSOLA = 1,  // a terminal
    KX_UI_GUIO = 2,     // answers read from the script file
    KX_UI_GRAVADORA = 3 // the recorder of the tests
};

// Button that a box with this style takes when nobody answers (MB_DEFBUTTONn of its buttons).
int KxBotoPerDefecte(UINT style);

// Chooses the backend now; KX_UI_GUIO reads `fitxer_guio` (or $KX_SCRIPT when null).
void KxTriaBackendUI(KX_UI_BACKEND backend, const char *fitxer_guio = nullptr);
KX_UI_BACKEND KxDonaBackendUI();

// The script: one command a line; '#' starts a comment line. Each box takes the next line that
// begins with "box" ("box IDYES", "box 7", "box default"). Other kinds of lines belong to other
// consumers (dialogs); KxGuioSeguent hands over the next line when its first word is `tipus`.
bool KxGuioSeguent(const char *tipus, std::string &resta);
// The next line of the script without taking it; false at the end of the script.
bool KxGuioMira(std::string &linia);
// Takes the next line of the script.
void KxGuioAvanca();

// The recorder: every box and beep is kept; answers are taken from a queue, else the default.
struct KX_CAIXA_GRAVADA
{
    HWND propietari;
    std::string text;
    std::string titol;
    UINT estil;
    int resultat;
};
void KxGravadoraInicia();               // installs the recorder and empties it
void KxGravadoraResposta(int resultat); // queues the answer of a future box
std::vector<KX_CAIXA_GRAVADA> KxGravadoraCaixes();
std::vector<UINT> KxGravadoraSons();
void KxGravadoraBuida(); // forgets recorded boxes, beeps and queued answers
