// The choice of the user-interface backend and the message boxes that go through it.
//
//   - the choice: once, at first use or by KxTriaBackendUI
//   - message boxes and beeps
//   - what the backends share about boxes: buttons, their names, the notice without a user

#include "win32/ui.h"

#include "win32/codepages.h"
#include "win32/notices.h"
#include "win32/ui_backend.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
// Set by the first choice. Like g_ops it is read and written with KxMutexUI held.
bool g_triat = false;
const KX_OPERACIONS_UI *g_ops = &KX_UI_OPS_DEFECTE;

// In the order of KX_UI_BACKEND.
const KX_OPERACIONS_UI *const kTaules[] = {&KX_UI_OPS_DEFECTE, &KX_UI_OPS_CONSOLA, &KX_UI_OPS_GUIO,
                                           &KX_UI_OPS_GRAVADORA};

struct NomBoto
{
    const char *nom;
    int id;
};
// The ID names must stay ahead of the short ones: KxNomBoto returns the first match, and the
// console takes the character after "ID" as the button's letter. KxBotoDeText accepts both forms.
const NomBoto kBotons[] = {{"IDOK", IDOK},       {"IDCANCEL", IDCANCEL},     {"IDABORT", IDABORT},
                           {"IDRETRY", IDRETRY}, {"IDIGNORE", IDIGNORE},     {"IDYES", IDYES},
                           {"IDNO", IDNO},       {"IDTRYAGAIN", IDTRYAGAIN}, {"IDCONTINUE", IDCONTINUE},
                           {"OK", IDOK},         {"CANCEL", IDCANCEL},       {"ABORT", IDABORT},
                           {"RETRY", IDRETRY},   {"IGNORE", IDIGNORE},       {"YES", IDYES},
                           {"NO", IDNO}};

// The caller holds KxMutexUI, and `backend` must be one of the enumerators because it indexes
// kTaules unchecked. The choice is recorded before inicia runs, so a call to KxOperacionsUI from
// there would not choose again.
void Tria(KX_UI_BACKEND backend, const char *fitxer_guio)
{
    g_triat = true;
    g_ops = kTaules[backend];
    g_ops->inicia(fitxer_guio);
}

// KX_UI is looked at before KX_SCRIPT: with KX_UI=console a script file is ignored. An unknown
// KX_UI value counts as unset.
void TriaSiCal()
{
    if (g_triat) return;
    const char *forcat = getenv("KX_UI");
    const char *guio = getenv("KX_SCRIPT");
    if (forcat && strcmp(forcat, "none") == 0)
        Tria(KX_UI_DEFECTE, nullptr);
    else if (forcat && strcmp(forcat, "console") == 0)
        Tria(KX_UI_CONSOLA, nullptr);
    else if ((forcat && strcmp(forcat, "script") == 0) || (guio && *guio))
        Tria(KX_UI_GUIO, nullptr);
    else if (isatty(0) && isatty(2))
        Tria(KX_UI_CONSOLA, nullptr);
    else
        Tria(KX_UI_DEFECTE, nullptr);
}
} // namespace

// Recursive because MessageBox holds it while KxOperacionsUI locks it again. Being local, it is
// built at first use, even during static initialisation.
std::recursive_mutex &KxMutexUI()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// The reference stays valid after the lock is released, since it names one of the constant tables.
const KX_OPERACIONS_UI &KxOperacionsUI()
{
    std::lock_guard<std::recursive_mutex> lock(KxMutexUI());
    TriaSiCal();
    return *g_ops;
}

// Replaces an earlier choice too, and runs inicia each time, so choosing the script again reloads
// it.
void KxTriaBackendUI(KX_UI_BACKEND backend, const char *fitxer_guio)
{
    std::lock_guard<std::recursive_mutex> lock(KxMutexUI());
    Tria(backend, fitxer_guio);
}

KX_UI_BACKEND KxDonaBackendUI()
{
    return KxOperacionsUI().tipus;
}

int MessageBox(HWND owner, const char *text, const char *caption, UINT style)
{
    // Held until the box is answered: a second thread's box waits for the first.
    std::lock_guard<std::recursive_mutex> lock(KxMutexUI());
    return KxOperacionsUI().caixa(owner, text, caption, style);
}

BOOL MessageBeep(UINT type)
{
    std::lock_guard<std::recursive_mutex> lock(KxMutexUI());
    KxOperacionsUI().so(type);
    return TRUE;
}

int KxBotoPerDefecte(UINT style)
{
    std::vector<int> botons = KxBotonsCaixa(style);
    // Turns the MB_DEFBUTTONn bits into an index from 0. MB_YESNO with MB_DEFBUTTON2 gives 1,
    // hence IDNO; an index past the last button falls back to the first.
    size_t n = (style & MB_DEFMASK) >> 8;
    if (n >= botons.size()) n = 0;
    return botons[n];
}

// The list is never empty, which KxBotoPerDefecte relies on when it takes element 0.
std::vector<int> KxBotonsCaixa(UINT estil)
{
    switch (estil & MB_TYPEMASK)
    {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
        return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default:
        return {IDOK};
    }
}

const char *KxNomBoto(int id)
{
    for (const NomBoto &b : kBotons)
        if (b.id == id) return b.nom;
    return "?";
}

int KxBotoDeText(const std::string &text, UINT estil)
{
    std::string w = text;
    size_t i = w.find_first_of(" \t");
    if (i != std::string::npos) w = w.substr(0, i);
    // Only the first word counts; names are tried before numbers. "yes" gives IDYES and "7" gives
    // 7, which is not checked against the buttons of the box; "7x" gives the default.
    if (w.empty() || w == "default") return KxBotoPerDefecte(estil);
    for (const NomBoto &b : kBotons)
        if (KxIgualsSenseCas1252(b.nom, w)) return b.id;
    char *fi;
    long v = strtol(w.c_str(), &fi, 10);
    if (*fi == '\0' && v > 0) return static_cast<int>(v);
    return KxBotoPerDefecte(estil);
}

void KxAvisaCaixa(const char *text, const char *titol, int boto)
{
    KxAvisa("[%s] %s -> %s\n", titol ? titol : "", text ? text : "", KxNomBoto(boto));
}

std::string KxNinguNoRespon()
{
    return "nobody answers it";
}
