// The recorder of the tests: every box, beep and dialog is kept; answers come from queues that
// the test fills beforehand (box buttons, dialog commands, common-dialog answers), else a box
// takes its default button and a dialog is cancelled.

#include "win32/ui_backend.h"

#include "win32/common_dialogs.h"
#include "win32/dialogs.h"

#include <deque>

namespace
{
// The first two containers are records that grow until they are emptied; the other three are
// queues served from the front. KxMutexUI guards them all.
std::vector<KX_CAIXA_GRAVADA> g_caixes;
std::vector<UINT> g_sons;
std::deque<int> g_respostes;
std::deque<std::string> g_ordres_dialegs;
std::deque<std::string> g_respostes_comunes;

// Choosing the recorder does not empty it; KxGravadoraInicia does that itself.
void Inicia(const char *) {}

int Caixa(HWND propietari, const char *text, const char *titol, UINT estil)
{
    std::lock_guard<std::recursive_mutex> lock(KxMutexUI());
    // The default holds only while the queue is empty. With IDNO queued once, two yes/no boxes get
    // IDNO and then IDYES. A queued answer is not checked against the style.
    int r = KxBotoPerDefecte(estil);
    if (!g_respostes.empty())
    {
        r = g_respostes.front();
        g_respostes.pop_front();
    }
    // Keeps copies, so the record outlives the caller's buffers; null texts are stored as empty.
    g_caixes.push_back({propietari, text ? text : "", titol ? titol : "", estil, r});
    return r;
}

void So(UINT tipus)
{
    std::lock_guard<std::recursive_mutex> lock(KxMutexUI());
    g_sons.push_back(tipus);
}

// Copies the front command without taking it, so that KxOrdreDeLinies can inspect a line and leave
// it for another dialog.
bool MiraOrdre(std::string &l)
{
    std::lock_guard<std::recursive_mutex> lock(KxMutexUI());
    if (g_ordres_dialegs.empty()) return false;
    l = g_ordres_dialegs.front();
    return true;
}

// Does nothing on an empty queue, where pop_front would be undefined.
void AvancaOrdre()
{
    std::lock_guard<std::recursive_mutex> lock(KxMutexUI());
    if (!g_ordres_dialegs.empty()) g_ordres_dialegs.pop_front();
}

bool OrdreDialeg(KX_PREGUNTA_DIALEG &p, std::string &ordre)
{
    return KxOrdreDeLinies(p, MiraOrdre, AvancaOrdre, ordre);
}

bool RespostaComuna(const KX_PREGUNTA_COMUNA &p, std::string &resposta)
{
    // One lock spans the test and the removal, so two threads cannot take the same answer. An
    // answer of another kind stays at the front and the dialog gets none.
    std::lock_guard<std::recursive_mutex> lock(KxMutexUI());
    if (g_respostes_comunes.empty() || !KxRespostaAcceptada(g_respostes_comunes.front(), p.paraules))
        return false;
    resposta = g_respostes_comunes.front();
    g_respostes_comunes.pop_front();
    return true;
}
} // namespace

// The only table with grava set.
const KX_OPERACIONS_UI KX_UI_OPS_GRAVADORA = {.tipus = KX_UI_GRAVADORA,
                                              .inicia = Inicia,
                                              .caixa = Caixa,
                                              .so = So,
                                              .ordre_dialeg = OrdreDialeg,
                                              .ordres_utf8 = false,
                                              .resposta_comuna = RespostaComuna,
                                              .sense_resposta = KxNinguNoRespon,
                                              .grava = true};

void KxGravadoraInicia()
{
    {
        // Held over the choice and the emptying, so that no other thread's box falls between them
        // and meets answers left from an earlier test.
        std::lock_guard<std::recursive_mutex> lock(KxMutexUI());
        KxTriaBackendUI(KX_UI_GRAVADORA);
        KxBuidaCaixesGravadora();
        KxGravadoraBuidaDialegs();
    }
    // Outside the lock of the backends: the file dialogs take their own and call back into them.
    KxReiniciaDialegsComuns();
}

// Must be called before the box is raised, since a box never waits for an answer.
void KxGravadoraResposta(int resultat)
{
    std::lock_guard<std::recursive_mutex> lock(KxMutexUI());
    g_respostes.push_back(resultat);
}

// Returns a copy made under the lock; boxes raised later do not appear in it.
std::vector<KX_CAIXA_GRAVADA> KxGravadoraCaixes()
{
    std::lock_guard<std::recursive_mutex> lock(KxMutexUI());
    return g_caixes;
}

std::vector<UINT> KxGravadoraSons()
{
    std::lock_guard<std::recursive_mutex> lock(KxMutexUI());
    return g_sons;
}

// Leaves the chosen backend as it is, unlike KxGravadoraInicia.
void KxGravadoraBuida()
{
    std::lock_guard<std::recursive_mutex> lock(KxMutexUI());
    KxBuidaCaixesGravadora();
    KxGravadoraBuidaDialegs();
}

void KxGravadoraDialeg(const char *linia)
{
    std::lock_guard<std::recursive_mutex> lock(KxMutexUI());
    // A null line is ignored, since a std::string cannot be built from it.
    if (linia) g_ordres_dialegs.push_back(linia);
}

// The answer waits at the front of the queue until a common dialog accepts its first word; those
// behind it wait as well.
void KxGravadoraDialegComu(const char *linia)
{
    std::lock_guard<std::recursive_mutex> lock(KxMutexUI());
    if (linia) g_respostes_comunes.push_back(linia);
}

void KxBuidaCaixesGravadora()
{
    std::lock_guard<std::recursive_mutex> lock(KxMutexUI());
    g_caixes.clear();
    g_sons.clear();
    // Queued answers go along with the records, so a test queues its answers after this call.
    g_respostes.clear();
}

void KxBuidaOrdresDialegsGravadora()
{
    std::lock_guard<std::recursive_mutex> lock(KxMutexUI());
    g_ordres_dialegs.clear();
}

void KxBuidaRespostesComunesGravadora()
{
    std::lock_guard<std::recursive_mutex> lock(KxMutexUI());
    g_respostes_comunes.clear();
}
