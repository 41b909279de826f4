#include "win32/ui.h"

#include "win32/notices.h"
#include "win32/codepages.h"
#include "win32/common_dialogs.h"

#include "win32/dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <unistd.h>

namespace
{
std::recursive_mutex g_mutex;
bool g_triat = false;
KX_UI_BACKEND g_backend = KX_UI_DEFECTE;

std::deque<std::string> g_guio;
std::vector<KX_CAIXA_GRAVADA> g_caixes;
std::vector<UINT> g_sons;
std::deque<int> g_respostes;

struct NomBoto
{
    const char *nom;
    int id;
};
const NomBoto kBotons[] = {{"IDOK", IDOK},       {"IDCANCEL", IDCANCEL},     {"IDABORT", IDABORT},
                           {"IDRETRY", IDRETRY}, {"IDIGNORE", IDIGNORE},     {"IDYES", IDYES},
                           {"IDNO", IDNO},       {"IDTRYAGAIN", IDTRYAGAIN}, {"IDCONTINUE", IDCONTINUE},
                           {"OK", IDOK},         {"CANCEL", IDCANCEL},       {"ABORT", IDABORT},
                           {"RETRY", IDRETRY},   {"IGNORE", IDIGNORE},       {"YES", IDYES},
                           {"NO", IDNO}};

std::vector<int> Botons(UINT style)
{
    switch (style & MB_TYPEMASK)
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

const char *NomDeBoto(int id)
{
    for (const NomBoto &b : kBotons)
        if (b.id == id) return b.nom;
    return "?";
}

void CarregaGuio(const char *fitxer)
{
    g_guio.clear();
    const char *nom = fitxer ? fitxer : getenv("KX_SCRIPT");
    if (!nom || !*nom) return;
    std::ifstream in(nom);
    std::string linia;
    while (std::getline(in, linia))
    {
        while (!linia.empty() && (linia.back() == '\r' || linia.back() == ' ' || linia.back() == '\t'))
            linia.pop_back();
        size_t i = linia.find_first_not_of(" \t");
        if (i == std::string::npos || linia[i] == '#') continue;
        g_guio.push_back(linia.substr(i));
    }
}

void TriaSiCal()
{
    if (g_triat) return;
    g_triat = true;
    const char *forcat = getenv("KX_UI");
    if (forcat && strcmp(forcat, "none") == 0)
        g_backend = KX_UI_DEFECTE;
    else if (forcat && strcmp(forcat, "console") == 0)
        g_backend = KX_UI_CONSOLA;
    else if ((forcat && strcmp(forcat, "script") == 0) || (getenv("KX_SCRIPT") && *getenv("KX_SCRIPT")))
    {
        g_backend = KX_UI_GUIO;
        CarregaGuio(nullptr);
    }
    else if (isatty(0) && isatty(2))
        g_backend = KX_UI_CONSOLA;
    else
        g_backend = KX_UI_DEFECTE;
}

int ParsejaBoto(const std::string &s, UINT style)
{
    std::string w = s;
    size_t i = w.find_first_of(" \t");
    if (i != std::string::npos) w = w.substr(0, i);
    if (w.empty() || w == "default") return KxBotoPerDefecte(style);
    for (const NomBoto &b : kBotons)
        if (KxIgualsSenseCas1252(b.nom, w)) return b.id;
    char *fi;
    long v = strtol(w.c_str(), &fi, 10);
    if (*fi == '\0' && v > 0) return static_cast<int>(v);
    return KxBotoPerDefecte(style);
}

int PreguntaConsola(const char *text, const char *caption, UINT style)
{
    std::vector<int> botons = Botons(style);
    int defecte = KxBotoPerDefecte(style);
    KxAvisa("\n[%s]\n%s\n", caption ? caption : "", text ? text : "");
    if (botons.size() == 1)
    {
        KxAvisa("(%s)\n", NomDeBoto(botons[0]));
        return botons[0];
    }
    for (;;)
    {
        KxAvisa("Answer");
        for (int b : botons)
            KxAvisa(" %s%s", NomDeBoto(b), b == defecte ? "*" : "");
        KxAvisa(": ");
        char linia[128];
        if (!fgets(linia, sizeof linia, stdin)) return defecte;
        std::string s(linia);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
            s.pop_back();
        if (s.empty()) return defecte;
        int r = ParsejaBoto(s, style);
        for (int b : botons)
            if (b == r) return r;
        // Accept the first letter of a button name as well.
        for (int b : botons)
            if (KxMajuscula1252(static_cast<unsigned char>(s[0])) == NomDeBoto(b)[2]) return b;
    }
}
} // namespace

int KxBotoPerDefecte(UINT style)
{
    std::vector<int> botons = Botons(style);
    size_t n = (style & MB_DEFMASK) >> 8;
    if (n >= botons.size()) n = 0;
    return botons[n];
}

void KxTriaBackendUI(KX_UI_BACKEND backend, const char *fitxer_guio)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_triat = true;
    g_backend = backend;
    if (backend == KX_UI_GUIO) CarregaGuio(fitxer_guio);
}

KX_UI_BACKEND KxDonaBackendUI()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    TriaSiCal();
    return g_backend;
}

bool KxGuioSeguent(const char *tipus, std::string &resta)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    TriaSiCal();
    if (g_guio.empty()) return false;
    const std::string &l = g_guio.front();
    size_t n = strlen(tipus);
    if (l.compare(0, n, tipus) != 0 || (l.size() > n && l[n] != ' ' && l[n] != '\t')) return false;
    size_t i = l.find_first_not_of(" \t", n);
    resta = i == std::string::npos ? std::string() : l.substr(i);
    g_guio.pop_front();
    return true;
}

bool KxGuioMira(std::string &linia)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    TriaSiCal();
    if (g_guio.empty()) return false;
    linia = g_guio.front();
    return true;
}

void KxGuioAvanca()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_guio.empty()) g_guio.pop_front();
}

int MessageBox(HWND owner, const char *text, const char *caption, UINT style)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    TriaSiCal();
    int r = KxBotoPerDefecte(style);
    switch (g_backend)
    {
    case KX_UI_GRAVADORA:
        if (!g_respostes.empty())
        {
            r = g_respostes.front();
            g_respostes.pop_front();
        }
        g_caixes.push_back({owner, text ? text : "", caption ? caption : "", style, r});
        break;
    case KX_UI_CONSOLA:
        r = PreguntaConsola(text, caption, style);
        break;
    case KX_UI_GUIO:
    {
        std::string resta;
        if (KxGuioSeguent("box", resta)) r = ParsejaBoto(resta, style);
        KxAvisa("[%s] %s -> %s\n", caption ? caption : "", text ? text : "", NomDeBoto(r));
        break;
    }
    case KX_UI_DEFECTE:
        KxAvisa("[%s] %s -> %s\n", caption ? caption : "", text ? text : "", NomDeBoto(r));
        break;
    }
    return r;
}

BOOL MessageBeep(UINT type)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    TriaSiCal();
    if (g_backend == KX_UI_GRAVADORA) g_sons.push_back(type);
    return TRUE;
}

void KxGravadoraInicia()
{
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        g_triat = true;
        g_backend = KX_UI_GRAVADORA;
        g_caixes.clear();
        g_sons.clear();
        g_respostes.clear();
        KxGravadoraBuidaDialegs();
    }
    // Outside this unit's lock: the file dialogs take their own and call back into this unit.
    KxReiniciaDialegsComuns();
}

void KxGravadoraResposta(int resultat)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_respostes.push_back(resultat);
}

std::vector<KX_CAIXA_GRAVADA> KxGravadoraCaixes()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return g_caixes;
}

std::vector<UINT> KxGravadoraSons()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return g_sons;
}

void KxGravadoraBuida()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_caixes.clear();
    g_sons.clear();
    g_respostes.clear();
    KxGravadoraBuidaDialegs();
}
