// The script backend: boxes, dialogs and common dialogs take their answers, in turn, from the
// lines of a file (KX_SCRIPT), and each answer taken is told on standard error.

#include "win32/ui_backend.h"

#include "win32/notices.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>

namespace
{
// Lines still to be used, already trimmed and without comments. The front is the next one, and
// KxMutexUI guards the queue.
std::deque<std::string> g_guio;

void Inicia(const char *fitxer)
{
    KxCarregaGuio(fitxer);
}

int Caixa(HWND, const char *text, const char *titol, UINT estil)
{
    int r = KxBotoPerDefecte(estil);
    std::string resta;
    // A next line of another kind is left in place and the box takes its default. From "box IDNO"
    // the rest "IDNO" goes to KxBotoDeText.
    if (KxGuioSeguent("box", resta)) r = KxBotoDeText(resta, estil);
    KxAvisaCaixa(text, titol, r);
    return r;
}

void So(UINT) {}

bool OrdreDialeg(KX_PREGUNTA_DIALEG &p, std::string &ordre)
{
    // Passes looking and taking as separate functions, so a line not meant for this dialog can
    // stay in the script.
    return KxOrdreDeLinies(p, KxGuioMira, KxGuioAvanca, ordre);
}

bool RespostaComuna(const KX_PREGUNTA_COMUNA &p, std::string &resposta)
{
    std::string l;
    // Looks before taking: a line that this dialog does not accept remains for the next consumer.
    if (!KxGuioMira(l) || !KxRespostaAcceptada(l, p.paraules)) return false;
    KxGuioAvanca();
    resposta = KxAnsiDeTeclejat(l);
    KxAvisa("%s -> %s\n", p.nom, resposta.c_str());
    return true;
}

// Tells a script stuck on a line of another kind from one that has run out, and quotes the line
// that blocks it.
std::string SenseResposta()
{
    std::string seguent;
    if (KxGuioMira(seguent)) return "the script does not answer it (next line: \"" + seguent + "\")";
    return KxNinguNoRespon();
}
} // namespace

const KX_OPERACIONS_UI KX_UI_OPS_GUIO = {.tipus = KX_UI_GUIO,
                                         .inicia = Inicia,
                                         .caixa = Caixa,
                                         .so = So,
                                         .ordre_dialeg = OrdreDialeg,
                                         .ordres_utf8 = true,
                                         .resposta_comuna = RespostaComuna,
                                         .sense_resposta = SenseResposta,
                                         .grava = false};

void KxCarregaGuio(const char *fitxer)
{
    std::lock_guard<std::recursive_mutex> lock(KxMutexUI());
    // Emptied before anything else, so a new choice never mixes two scripts. Without a name, or
    // with a file that cannot be opened, the script stays empty.
    g_guio.clear();
    const char *nom = fitxer ? fitxer : getenv("KX_SCRIPT");
    if (!nom || !*nom) return;
    std::ifstream in(nom);
    std::string linia;
    while (std::getline(in, linia))
    {
        // Dropping the carriage return lets files with Windows line ends work.
        while (!linia.empty() && (linia.back() == '\r' || linia.back() == ' ' || linia.back() == '\t'))
            linia.pop_back();
        size_t i = linia.find_first_not_of(" \t");
        // Tested after the indentation, so an indented '#' starts a comment as well.
        if (i == std::string::npos || linia[i] == '#') continue;
        g_guio.push_back(linia.substr(i));
    }
}

bool KxGuioSeguent(const char *tipus, std::string &resta)
{
    std::lock_guard<std::recursive_mutex> lock(KxMutexUI());
    // Called for its effect: the first use may choose this backend and load the file, and without
    // it the queue would still look empty.
    KxOperacionsUI();
    if (g_guio.empty()) return false;
    const std::string &l = g_guio.front();
    size_t n = strlen(tipus);
    // The word must match whole: "box" accepts "box" and "box 7" but not "boxes".
    if (l.compare(0, n, tipus) != 0 || (l.size() > n && l[n] != ' ' && l[n] != '\t')) return false;
    size_t i = l.find_first_not_of(" \t", n);
    // Copied before pop_front, which destroys the line that `l` refers to.
    resta = i == std::string::npos ? std::string() : l.substr(i);
    g_guio.pop_front();
    return true;
}

bool KxGuioMira(std::string &linia)
{
    std::lock_guard<std::recursive_mutex> lock(KxMutexUI());
    // Makes sure that the backend is chosen, and its file read, before the queue is looked at.
    KxOperacionsUI();
    if (g_guio.empty()) return false;
    linia = g_guio.front();
    return true;
}

// Harmless at the end of the script.
void KxGuioAvanca()
{
    std::lock_guard<std::recursive_mutex> lock(KxMutexUI());
    if (!g_guio.empty()) g_guio.pop_front();
}
