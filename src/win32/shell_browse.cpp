/*
 * Provides the shell's folder browser as a dialog answered in text, together with the item lists
 * that stand for paths. A path is made full, cut into a root and names, and packed into a list;
 * reading a list goes the other way and checks each item. `SHBrowseForFolder` keeps the state in
 * one local `Navegador`, shared by the answer loop and by the window that receives the caller's
 * BFFM_ messages. Both ways of changing the selection pass through `Motiu` and then `Selecciona`,
 * which notifies the caller's callback. Each step is also noted in the dialog's record.
 */
#include "win32/shell_browse.h"

#include "win32/codepages.h"
#include "win32/common_dialogs.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/find.h"
#include "win32/notices.h"
#include "win32/paths.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Kinds of items: the drive or share that a path starts from, and a name below it.
const BYTE kItemArrel = 'R';
const BYTE kItemNom = 'N';
// More items than a path of MAX_PATH characters can have: the list is not one of ours.
const size_t kMaximItems = MAX_PATH;

const char kClasseNavegador[] = "KxNavegadorCarpetes";

bool EsSeparador(char c)
{
    return c == '\\' || c == '/';
}

// The drive or share of a full path, with its final separator, and the names below it.
bool Parts(const std::string &complet, std::vector<std::string> &parts)
{
    // "C:\a\\b" gives "C:\", "a", "b"; "\\srv\share\x" gives "\\srv\share\", "x". A path with
    // neither a drive nor a server and share fails.
    parts.clear();
    size_t inici;
    if (complet.size() >= 2 && complet[1] == ':')
        inici = 2;
    else if (complet.size() > 2 && EsSeparador(complet[0]) && EsSeparador(complet[1]))
    {
        size_t servidor = complet.find_first_of("\\/", 2);
        if (servidor == std::string::npos) return false;
        inici = complet.find_first_of("\\/", servidor + 1);
        if (inici == std::string::npos) inici = complet.size();
    }
    else
        return false;
    std::string arrel = complet.substr(0, inici) + "\\";
    parts.push_back(arrel);
    size_t i = inici;
    while (i < complet.size())
    {
        // Skipping runs of separators means that doubled or final ones yield no empty names.
        while (i < complet.size() && EsSeparador(complet[i]))
            ++i;
        size_t j = complet.find_first_of("\\/", i);
        if (j == std::string::npos) j = complet.size();
        if (j > i) parts.push_back(complet.substr(i, j - i));
        i = j;
    }
    return true;
}

std::string Uneix(const std::vector<std::string> &parts)
{
    std::string r;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        // The root part already ends in its separator, so one is added only from the third part
        // on.
        if (i > 1) r += '\\';
        r += parts[i];
    }
    return r;
}

// Each item is a 2-byte size, a kind byte and the text with its NUL; a zero size ends the list.
// "C:\dades" takes 7 + 9 + 2 = 18 bytes. No parts gives just the end mark, which is the root of
// the namespace. The block comes from `calloc` and is released with `ILFree`.
LPITEMIDLIST CreaLlista(const std::vector<std::string> &parts)
{
    size_t mida = 2;
    for (const std::string &p : parts)
        mida += 2 + 1 + p.size() + 1;
    BYTE *b = static_cast<BYTE *>(calloc(1, mida));
    if (!b) return nullptr;
    BYTE *q = b;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        WORD cb = static_cast<WORD>(2 + 1 + parts[i].size() + 1);
        memcpy(q, &cb, 2);
        q[2] = i == 0 ? kItemArrel : kItemNom;
        memcpy(q + 3, parts[i].c_str(), parts[i].size() + 1);
        q += cb;
    }
    return reinterpret_cast<LPITEMIDLIST>(b); // the final empty item is already zero
}

// The path of a list ("" for the root of the namespace); false for a list that is not ours.
bool CamiDeLlista(LPCITEMIDLIST llista, std::string &cami)
{
    if (!llista) return false;
    const BYTE *q = reinterpret_cast<const BYTE *>(llista);
    std::vector<std::string> parts;
    for (;;)
    {
        WORD cb;
        // Item sizes can be odd, so the size may lie unaligned and is copied out, not read through
        // a WORD pointer.
        memcpy(&cb, q, 2);
        if (cb == 0) break;
        // Four bytes is the least an item can have: size, kind and NUL. Requiring the last byte to
        // be NUL keeps the string read below from running past its item.
        if (cb < 4 || parts.size() >= kMaximItems || q[cb - 1] != '\0') return false;
        // The first item must be a root and the later ones names, the order that `CreaLlista`
        // writes.
        if (q[2] != (parts.empty() ? kItemArrel : kItemNom)) return false;
        parts.emplace_back(reinterpret_cast<const char *>(q + 3));
        q += cb;
    }
    cami = Uneix(parts);
    return true;
}

// An empty path gives the list of the namespace root. Null means that the path has no drive or
// share, or that memory ran out; otherwise the caller owns the list.
LPITEMIDLIST LlistaDeCami(const std::string &cami)
{
    std::vector<std::string> parts;
    if (!cami.empty() && !Parts(cami, parts)) return nullptr;
    return CreaLlista(parts);
}

// `carpeta` is set in either case, to false when nothing exists there.
bool Existeix(const std::string &cami, bool &carpeta)
{
    DWORD a = GetFileAttributes(cami.c_str());
    carpeta = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
    return a != INVALID_FILE_ATTRIBUTES;
}

// The shell names items as their folders hold them: the case of each existing name is taken
// from its folder, and drive letters are capitals.
void NomsReals(std::vector<std::string> &parts)
{
    if (parts.empty()) return;
    if (parts[0].size() >= 2 && parts[0][1] == ':')
        parts[0][0] = static_cast<char>(KxMajuscula1252(static_cast<unsigned char>(parts[0][0])));
    for (size_t i = 1; i < parts.size(); ++i)
    {
        // A wildcard would make `FindFirstFile` return some matching name in place of the one
        // given.
        if (parts[i].find_first_of("*?") != std::string::npos) return;
        std::vector<std::string> fins(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(i + 1));
        WIN32_FIND_DATA dades;
        HANDLE h = FindFirstFile(Uneix(fins).c_str(), &dades);
        // Below a missing name nothing can be looked up, so the rest keeps its spelling:
        // "c:\WORK\new" becomes "C:\Work\new" if only "Work" exists.
        if (h == INVALID_HANDLE_VALUE) return;
        FindClose(h);
        // The corrected name is used in the lookups of the names below it.
        parts[i] = dades.cFileName;
    }
}

// The full path without a final separator, but at a drive's root.
bool Complet(const std::string &cami, std::string &complet)
{
    if (!KxCamiComplet(cami.c_str(), complet)) return false;
    std::vector<std::string> parts;
    if (!Parts(complet, parts)) return false;
    NomsReals(parts);
    complet = Uneix(parts);
    return true;
}

// Whether `cami` is `arrel` or lies below it, without regard to case; an empty root contains
// everything.
bool Dins(const std::string &cami, const std::string &arrel)
{
    if (arrel.empty()) return true;
    if (cami.size() < arrel.size() || !KxIgualsSenseCas1252(cami.substr(0, arrel.size()), arrel))
        return false;
    // A matching prefix must end at a name boundary: "C:\ab" is not inside "C:\a". A root such as
    // "C:\" brings its own separator.
    return cami.size() == arrel.size() || EsSeparador(arrel.back()) || EsSeparador(cami[arrel.size()]);
}

// The last name of the path; a bare root loses its final separator, so "C:\" shows as "C:".
std::string NomVisible(const std::string &cami)
{
    if (cami.empty()) return "Computer";
    std::vector<std::string> parts;
    if (!Parts(cami, parts)) return cami;
    if (parts.size() == 1) return parts[0].substr(0, parts[0].size() - 1);
    return parts.back();
}

// The state of one open browser. `bi` is the caller's structure and is not owned. `gravat`
// identifies the dialog's record and is set before the callback first runs, so that status texts
// reach the right record.
struct Navegador
{
    LPBROWSEINFO bi = nullptr;
    HWND finestra = nullptr;
    std::string arrel;    // "" for the root of the namespace
    std::string seleccio; // likewise
    std::string estat;
    bool ok = true;
    int gravat = -1;

    // Why `cami` (a full path) cannot be selected; empty when it can.
    std::string Motiu(const std::string &cami) const
    {
        // The empty path is the root of the namespace, which can be selected only when the browser
        // is not limited to a lower root.
        if (cami.empty()) return arrel.empty() ? "" : "outside the root of the browser";
        bool carpeta;
        if (!Existeix(cami, carpeta)) return "it does not exist";
        if (!carpeta && !(bi->ulFlags & BIF_BROWSEINCLUDEFILES)) return "not a folder";
        if (!Dins(cami, arrel)) return "outside the root of the browser";
        return "";
    }

    void Selecciona(const std::string &cami)
    {
        // Besides sparing a needless notice, this ends the recursion when a callback answers
        // BFFM_SELCHANGED by selecting the same path again.
        if (cami == seleccio) return;
        seleccio = cami;
        // The root of the namespace is not a file system folder, so BIF_RETURNONLYFSDIRS disables
        // OK there. This is set before the callback runs, so a BFFM_ENABLEOK sent from it has the
        // last word.
        ok = !(bi->ulFlags & BIF_RETURNONLYFSDIRS) || !cami.empty();
        if (!bi->lpfn) return;
        LPITEMIDLIST llista = LlistaDeCami(cami);
        if (!llista) return;
        bi->lpfn(finestra, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(llista), bi->lParam);
        // The list lives only for the duration of the call; a callback that needs it later must
        // copy it.
        ILFree(llista);
    }

    // The text shown with each prompt. It is built anew every time, since an answer or the
    // callback may have changed the selection, the status or OK.
    std::string Descripcio() const
    {
        std::string titol = bi->lpszTitle ? bi->lpszTitle : "";
        std::string d = "[Browse for Folder] " + titol + "\n";
        if (!arrel.empty()) d += "  root: " + arrel + "\n";
        d += "  selection: " + NomVisible(seleccio) + (seleccio.empty() ? "" : " (" + seleccio + ")") + "\n";
        if (!estat.empty()) d += "  status: " + estat + "\n";
        if (!ok) d += "  OK is disabled\n";
        return d;
    }
};

LRESULT CALLBACK ProcNavegador(HWND h, UINT m, WPARAM w, LPARAM l)
{
    Navegador *n = reinterpret_cast<Navegador *>(GetWindowLongPtr(h, GWLP_USERDATA));
    // `CreaFinestra` stores the pointer after the window exists, so messages sent during creation
    // arrive here without one.
    if (!n) return DefWindowProc(h, m, w, l);
    switch (m)
    {
    case BFFM_SETSTATUSTEXT:
        if (n->bi->ulFlags & BIF_STATUSTEXT)
        {
            n->estat = l ? reinterpret_cast<const char *>(l) : "";
            std::string e = n->estat;
            KxActualitzaDialegComu(n->gravat, [&](KX_DIALEG_COMU_GRAVAT &g) { g.estats.push_back(e); });
        }
        return 0;
    case BFFM_ENABLEOK:
        n->ok = l != 0;
        return 0;
    case BFFM_SETSELECTION:
    {
        std::string cami;
        // A nonzero `w` means that `l` is a path string, zero that it is an item list.
        if (w)
        {
            if (!l || !Complet(reinterpret_cast<const char *>(l), cami)) return 0;
        }
        else if (!CamiDeLlista(reinterpret_cast<LPCITEMIDLIST>(l), cami))
            return 0;
        // A selection that is not allowed is dropped silently and the old one stays.
        if (n->Motiu(cami).empty()) n->Selecciona(cami);
        return 0;
    }
    }
    return DefWindowProc(h, m, w, l);
}

HWND CreaFinestra(Navegador &n)
{
    WNDCLASS wc{};
    // The class outlives the window, so a second browser finds it already registered.
    if (!GetClassInfo(nullptr, kClasseNavegador, &wc))
    {
        wc.lpfnWndProc = ProcNavegador;
        wc.lpszClassName = kClasseNavegador;
        if (!RegisterClass(&wc)) return nullptr;
    }
    HWND h = CreateWindowEx(WS_EX_DLGMODALFRAME, kClasseNavegador, "Browse for Folder", WS_POPUP | WS_CAPTION,
                            0, 0, 320, 360, n.bi->hwndOwner, nullptr, nullptr, nullptr);
    // The window keeps the address of the caller's `Navegador`, so it must be destroyed before
    // that object goes.
    if (h) SetWindowLongPtr(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&n));
    return h;
}

// 1 chosen, 0 refused (the browser goes on), -1 cancelled.
int Executa(Navegador &n, const std::string &resposta, std::string &motiu)
{
    // The first word decides: "cancel" ends the browser, "folder" selects and then accepts, and
    // any other word accepts the current selection.
    std::string paraula = resposta.substr(0, resposta.find_first_of(" \t"));
    if (paraula == "cancel") return -1;
    if (paraula == "folder")
    {
        size_t i = resposta.find_first_not_of(" \t", paraula.size());
        std::string nom = i == std::string::npos ? std::string() : resposta.substr(i);
        if (nom.empty())
        {
            motiu = "no folder";
            return 0;
        }
        bool absolut = (nom.size() >= 2 && nom[1] == ':') || EsSeparador(nom[0]);
        // A relative name starts at the selection, or at the current directory when the selection
        // is the namespace root: with "C:\work" selected, "folder sub" means "C:\work\sub".
        std::string base = n.seleccio.empty() ? KxDirectoriActual() : n.seleccio;
        std::string cami;
        if (!Complet(absolut ? nom : base + (EsSeparador(base.back()) ? "" : "\\") + nom, cami))
        {
            motiu = "no such drive or share";
            return 0;
        }
        motiu = n.Motiu(cami);
        if (!motiu.empty()) return 0;
        n.Selecciona(cami);
    }
    // Tested after the selection, because the callback may just have disabled OK. The new
    // selection stays even though the answer is refused.
    if (!n.ok)
    {
        motiu = "OK is disabled";
        return 0;
    }
    return 1;
}
} // namespace

LPITEMIDLIST ILCreateFromPath(LPCSTR path)
{
    std::string complet;
    bool carpeta;
    // The path must exist, as a file or a folder. A null path, one without a root and a missing
    // one all report the same error.
    if (!path || !Complet(path, complet) || !Existeix(complet, carpeta))
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return LlistaDeCami(complet);
}

void ILFree(LPITEMIDLIST list)
{
    // Lists come from `calloc`, so `free` matches, and null is accepted. `CoTaskMemFree` does the
    // same, so callers may release a list with either.
    free(list);
}

void CoTaskMemFree(void *block)
{
    free(block);
}

BOOL SHGetPathFromIDList(LPCITEMIDLIST list, LPSTR path)
{
    if (!path) return FALSE;
    // Emptied first, so that a failure leaves an empty string. The buffer must have room for
    // MAX_PATH characters, including the NUL.
    path[0] = '\0';
    std::string cami;
    // The root of the namespace is a valid list but has no path, so it fails too.
    if (!CamiDeLlista(list, cami) || cami.empty() || cami.size() >= MAX_PATH) return FALSE;
    memcpy(path, cami.c_str(), cami.size() + 1);
    return TRUE;
}

LPITEMIDLIST SHBrowseForFolder(LPBROWSEINFO info)
{
    if (!info) return nullptr;
    Navegador n;
    n.bi = info;
    if (info->pidlRoot)
    {
        bool carpeta;
        // The list must be readable and its path must exist, unless it is the root of the
        // namespace.
        if (!CamiDeLlista(info->pidlRoot, n.arrel) || (!n.arrel.empty() && !Existeix(n.arrel, carpeta)))
            return nullptr;
    }
    n.seleccio = n.arrel;
    n.ok = !(info->ulFlags & BIF_RETURNONLYFSDIRS) || !n.seleccio.empty();
    n.finestra = CreaFinestra(n);
    if (!n.finestra) return nullptr;

    KX_DIALEG_COMU_GRAVAT g;
    g.tipus = "folder";
    g.titol = info->lpszTitle ? info->lpszTitle : "";
    g.flags = info->ulFlags;
    n.gravat = KxGravaDialegComu(g);
    // Runs once the window and the record exist, since the callback may already send messages that
    // use both.
    if (info->lpfn) info->lpfn(n.finestra, BFFM_INITIALIZED, 0, info->lParam);
    // Read after the callback, which may have moved the selection away from the root.
    std::string inicial = n.seleccio;
    KxActualitzaDialegComu(n.gravat, [&](KX_DIALEG_COMU_GRAVAT &d) { d.inicial = inicial; });

    const std::string nom = "[Browse for Folder] " + g.titol;
    LPITEMIDLIST resultat = nullptr;
    for (;;)
    {
        std::string resposta;
        // Without an answer the loop ends as a cancel does, with a null result, but the record
        // marks the difference.
        if (!KxRespostaDialegComu(nom.c_str(), {"folder", "ok"}, n.Descripcio(),
                                  "Folder (empty: OK on the selection; \"cancel\"): ", "ok", resposta))
        {
            KxActualitzaDialegComu(n.gravat, [](KX_DIALEG_COMU_GRAVAT &d) { d.sense_resposta = true; });
            break;
        }
        std::string motiu;
        int r = Executa(n, resposta, motiu);
        if (r == 0)
        {
            KxActualitzaDialegComu(n.gravat, [&](KX_DIALEG_COMU_GRAVAT &d)
                                   { d.respostes.push_back("refused: " + resposta); });
            KxAvisa("%s: \"%s\" refused: %s\n", nom.c_str(), resposta.c_str(), motiu.c_str());
            // A refusal asks again, and the next prompt describes the state as it now is.
            continue;
        }
        KxActualitzaDialegComu(n.gravat, [&](KX_DIALEG_COMU_GRAVAT &d) { d.respostes.push_back(resposta); });
        if (r < 0) break;
        resultat = LlistaDeCami(n.seleccio);
        if (!resultat) break;
        if (info->pszDisplayName)
        {
            // Cut to MAX_PATH - 1 characters, so that the name and its NUL fit the caller's
            // buffer.
            std::string visible = NomVisible(n.seleccio).substr(0, MAX_PATH - 1);
            memcpy(info->pszDisplayName, visible.c_str(), visible.size() + 1);
        }
        info->iImage = 0;
        std::string triat = n.seleccio;
        KxActualitzaDialegComu(n.gravat,
                               [&](KX_DIALEG_COMU_GRAVAT &d)
                               {
                                   d.resultat = triat;
                                   d.acceptat = true;
                               });
        break;
    }
    // Reached by every way out of the loop, while `n`, whose address the window holds, is still
    // alive. The caller owns the returned list.
    DestroyWindow(n.finestra);
    return resultat;
}
