// The user-interface backends behind boxes, dialogs and common dialogs (private to the layer).
//
// Each backend is one table of operations: the console (ui_console.cpp), the script
// (ui_script.cpp), the recorder of the tests (ui_recorder.cpp) and nobody (ui_none.cpp). The
// table is chosen once (ui.cpp); boxes, dialogs and common dialogs only call its operations.
#pragma once

#include "win32/ui.h"

#include <mutex>
#include <string>
#include <vector>

// A dialog waiting for its user's next command.
struct KX_PREGUNTA_DIALEG
{
    HWND dialeg;
    const std::string &plantilla; // the template's name
    bool &anomenat;               // its "dialog NAME" line has been taken
};

// A common dialog waiting for its answer.
struct KX_PREGUNTA_COMUNA
{
    const char *nom;                          // "[Open] open file dialog"
    const std::vector<std::string> &paraules; // first words of the answers it takes, besides "cancel"
    const std::string &descripcio;            // what a user sees of it
    const char *pregunta;                     // the question put at the console
    const char *buida;                        // the answer an empty line gives at the console
};

struct KX_OPERACIONS_UI
{
    KX_UI_BACKEND tipus;
    // On being chosen; `fitxer_guio` as given to KxTriaBackendUI.
    void (*inicia)(const char *fitxer_guio);
    // The button a message box gets.
    int (*caixa)(HWND propietari, const char *text, const char *titol, UINT estil);
    void (*so)(UINT tipus);
    // The next command for a dialog ("ok", "click 1", "set 604 to x"); false when none comes.
    bool (*ordre_dialeg)(KX_PREGUNTA_DIALEG &pregunta, std::string &ordre);
    // The texts of those commands are typed in UTF-8.
    bool ordres_utf8;
    // The next answer to a common dialog, in Windows-1252; false when none comes.
    bool (*resposta_comuna)(const KX_PREGUNTA_COMUNA &pregunta, std::string &resposta);
    // Why nothing answered ("nobody answers it"), for the notice.
    std::string (*sense_resposta)();
    // Dialogs and common dialogs shown are recorded for the tests.
    bool grava;
};

extern const KX_OPERACIONS_UI KX_UI_OPS_DEFECTE;
extern const KX_OPERACIONS_UI KX_UI_OPS_CONSOLA;
extern const KX_OPERACIONS_UI KX_UI_OPS_GUIO;
extern const KX_OPERACIONS_UI KX_UI_OPS_GRAVADORA;

// The backend in use, chosen at first use (ui.cpp).
const KX_OPERACIONS_UI &KxOperacionsUI();
// Serialises the boxes and guards the backends' state.
std::recursive_mutex &KxMutexUI();

// ---- pieces the backends share ----

// Boxes (ui.cpp): the buttons of a style, a button's name, the button a typed word names
// (default: the box's default button), and the notice of a box answered without a user.
std::vector<int> KxBotonsCaixa(UINT estil);
const char *KxNomBoto(int id);
int KxBotoDeText(const std::string &text, UINT estil);
void KxAvisaCaixa(const char *text, const char *titol, int boto);
// Why nothing answered a dialog where no one is asked.
std::string KxNinguNoRespon();

// Dialogs (dialogs.cpp): the next command meant for the dialog from a list of lines (the script
// or the recorder's queue), and a notice about the dialog.
bool KxOrdreDeLinies(KX_PREGUNTA_DIALEG &pregunta, bool (*mira)(std::string &), void (*avanca)(),
                     std::string &ordre);
void KxInformaDialeg(HWND dialeg, const std::string &que);

// Common dialogs (common_dialogs.cpp): whether a line's first word is one the dialog takes, and
// a typed answer in Windows-1252.
bool KxRespostaAcceptada(const std::string &linia, const std::vector<std::string> &paraules);
std::string KxAnsiDeTeclejat(const std::string &text);

// The script (ui_script.cpp): reads the answers of `fitxer` (null: $KX_SCRIPT).
void KxCarregaGuio(const char *fitxer);

// The recorder (ui_recorder.cpp): forgets what it recorded and the answers queued.
void KxBuidaCaixesGravadora();
void KxBuidaOrdresDialegsGravadora();
void KxBuidaRespostesComunesGravadora();
