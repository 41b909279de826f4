/*
 * Runs the Open and Save As file dialogs as a text question and answer, filling the caller's
 * record as Windows would. A call checks the record, prepares title, filters and folder, logs the
 * dialog, then asks through the UI backend until an answer is accepted, cancelled or fails. A
 * refused answer gives its reason and the question comes again. The log is a shared list guarded
 * by a mutex, and each dialog updates its own entry by index. The last error is shared by the
 * whole process and read back with CommDlgExtendedError.
 */
#include "win32/common_dialogs.h"

#include "win32/errors.h"
#include "win32/files.h"
#include "win32/notices.h"
#include "win32/paths.h"
#include "win32/ui.h"
#include "win32/ui_backend.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
// Guards g_gravats. Being recursive, it lets a change function passed to KxActualitzaDialegComu
// call back into the log on the same thread.
std::recursive_mutex g_mutex;
std::vector<KX_DIALEG_COMU_GRAVAT> g_gravats;
std::atomic<DWORD> g_error{0};

// Sizes of the record in 32-bit programs, before and after Windows 2000.
const DWORD kMida32Versio400 = 76;
const DWORD kMida32 = 88;

std::string PrimeraParaula(const std::string &l)
{
    // Without a blank the whole line is the word; a line that starts with a blank gives an empty
    // word.
    return l.substr(0, l.find_first_of(" \t"));
}

// The text after the first word, without the blanks before it.
std::string RestaDe(const std::string &l)
{
    size_t i = l.find_first_of(" \t");
    if (i == std::string::npos) return std::string();
    i = l.find_first_not_of(" \t", i);
    return i == std::string::npos ? std::string() : l.substr(i);
}

// ---- the file dialogs ----

struct Filtre
{
    std::string descripcio, patrons;
};

// The list is NUL-terminated strings in pairs, ended by an empty one: "Text\0*.txt\0\0" gives one
// filter. A null list gives none.
std::vector<Filtre> Filtres(LPCSTR llista)
{
    std::vector<Filtre> r;
    if (!llista) return r;
    for (const char *p = llista; *p;)
    {
        Filtre f;
        f.descripcio = p;
        p += f.descripcio.size() + 1;
        if (!*p) break; // a description without patterns
        f.patrons = p;
        p += f.patrons.size() + 1;
        r.push_back(f);
    }
    return r;
}

bool EsSeparador(char c)
{
    return c == '\\' || c == '/';
}

// Index where the file name begins: 5 for "C:\a\b.txt", 0 without a separator. Cutting the path
// there keeps the separator on the folder part.
size_t IniciNom(const std::string &cami)
{
    size_t i = cami.find_last_of("\\/");
    return i == std::string::npos ? 0 : i + 1;
}

bool EsAbsolut(const std::string &nom)
{
    // "C:x" counts too, so it is not joined to the dialog's folder but left for KxCamiComplet to
    // resolve.
    return (nom.size() >= 2 && nom[1] == ':') || (!nom.empty() && EsSeparador(nom[0]));
}

// The characters that the dialog refuses in a name (wildcards change the file type shown).
bool NomValid(const std::string &nom)
{
    // The control-character test comes first because strchr would find a NUL at the end of its
    // list. Separators and colons pass, since an answer may be a whole path.
    for (unsigned char c : nom)
        if (c < 0x20 || strchr("<>|\"*?", c)) return false;
    return true;
}

bool EsCarpeta(const std::string &cami)
{
    DWORD a = GetFileAttributes(cami.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so a missing path must
    // be ruled out first.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// One object serves one call. Valida must succeed before the other methods run, as they use ofn_
// and its buffer unchecked. The caller's record is written only in Lliura; between answers only
// carpeta_ changes.
class DialegFitxer
{
  public:
    DialegFitxer(LPOPENFILENAME ofn, bool desar) : ofn_(ofn), desar_(desar) {}
    BOOL Mostra();

  private:
    LPOPENFILENAME ofn_;
    bool desar_;
    std::vector<Filtre> filtres_;
    // Counts from 1, as in the record; 0 means there are no filters.
    DWORD index_ = 0;
    std::string titol_, inicial_, carpeta_;
    // Place in the log, or -1 when nothing is recorded; KxActualitzaDialegComu ignores -1.
    int gravat_ = -1;

    DWORD Valida() const;
    void Prepara();
    std::string Descripcio() const;
    // Carries out one "file" answer: 1 chosen, 0 refused (the dialog goes on), -1 error.
    int Executa(const std::string &resta, std::string &motiu);
    int Lliura(const std::string &cami, DWORD index);
    void Anota(const std::string &resposta);
};

DWORD DialegFitxer::Valida() const
{
    if (!ofn_) return CDERR_INITIALIZATION;
    DWORD mida = ofn_->lStructSize;
    if (mida != sizeof(OPENFILENAME) && mida != OPENFILENAME_SIZE_VERSION_400 && mida != kMida32 &&
        mida != kMida32Versio400)
        return CDERR_STRUCTSIZE;
    // A hook is refused either way; the error code only tells whether its function was supplied.
    if (ofn_->Flags & OFN_ENABLEHOOK) return ofn_->lpfnHook ? CDERR_INITIALIZATION : CDERR_NOHOOK;
    if (ofn_->Flags & (OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE | OFN_ALLOWMULTISELECT))
        return CDERR_INITIALIZATION;
    // The buffer both brings the initial name and receives the result, so the dialog can't run
    // without it.
    if (!ofn_->lpstrFile || ofn_->nMaxFile == 0) return CDERR_INITIALIZATION;
    return 0;
}

void DialegFitxer::Prepara()
{
    filtres_ = Filtres(ofn_->lpstrFilter);
    // An index out of range selects the first filter: with two filters, 0 and 3 both become 1.
    index_ = ofn_->nFilterIndex;
    if (filtres_.empty())
        index_ = 0;
    else if (index_ == 0 || index_ > filtres_.size())
        index_ = 1;
    titol_ = ofn_->lpstrTitle && *ofn_->lpstrTitle ? ofn_->lpstrTitle : desar_ ? "Save As" : "Open";
    // The length is bounded by the buffer size, in case the initial text has no NUL.
    inicial_.assign(ofn_->lpstrFile, strnlen(ofn_->lpstrFile, ofn_->nMaxFile));
    std::string carpeta;
    // The explicit folder wins over the one in the initial name; if neither gives a usable path,
    // the current directory is taken.
    if (ofn_->lpstrInitialDir && *ofn_->lpstrInitialDir)
        carpeta = ofn_->lpstrInitialDir;
    else if (IniciNom(inicial_) > 0)
        carpeta = inicial_.substr(0, IniciNom(inicial_));
    if (carpeta.empty() || !KxCamiComplet(carpeta.c_str(), carpeta_)) carpeta_ = KxDirectoriActual();
    // "C:\a\" becomes "C:\a", but "C:\" keeps its separator, without which it would no longer name
    // the root.
    while (carpeta_.size() > 3 && EsSeparador(carpeta_.back()))
        carpeta_.pop_back();
}

std::string DialegFitxer::Descripcio() const
{
    std::string d = "[" + titol_ + "] " + (desar_ ? "save" : "open") + " file dialog, in " + carpeta_ + "\n";
    // The chosen filter carries a star, as in "filter 1* Text (*.txt)"; the numbers are those the
    // "filter N NAME" answer takes.
    for (size_t i = 0; i < filtres_.size(); ++i)
        d += "  filter " + std::to_string(i + 1) + (i + 1 == index_ ? "*" : " ") + " " +
             filtres_[i].descripcio + " (" + filtres_[i].patrons + ")\n";
    if (!inicial_.empty()) d += "  name: " + inicial_ + "\n";
    return d;
}

void DialegFitxer::Anota(const std::string &resposta)
{
    KxActualitzaDialegComu(gravat_, [&](KX_DIALEG_COMU_GRAVAT &g) { g.respostes.push_back(resposta); });
}

// `resta` is the answer without its first word. The path is completed first, then tested as a
// folder, given its extension and checked against the flags, so the later tests see the path that
// is delivered.
int DialegFitxer::Executa(const std::string &resta, std::string &motiu)
{
    std::string nom = resta;
    // A local copy, so a file type picked in a refused answer does not carry over to the next one.
    DWORD index = index_;
    if (PrimeraParaula(nom) == "filter")
    {
        std::string n = RestaDe(nom);
        std::string numero = PrimeraParaula(n);
        char *fi;
        unsigned long v = strtoul(numero.c_str(), &fi, 10);
        // `*fi` refuses trailing text such as "2x". With no filters every number is refused.
        if (numero.empty() || *fi || v == 0 || v > filtres_.size())
        {
            motiu = "no such file type";
            return 0;
        }
        index = static_cast<DWORD>(v);
        nom = RestaDe(n);
    }
    if (nom.empty())
    {
        motiu = "no name";
        return 0;
    }
    if (!(ofn_->Flags & OFN_NOVALIDATE) && !NomValid(nom))
    {
        motiu = "not a valid file name";
        return 0;
    }
    std::string cami;
    std::string nom_complet = nom;
    if (!EsAbsolut(nom))
        nom_complet = carpeta_ + (!carpeta_.empty() && EsSeparador(carpeta_.back()) ? "" : "\\") + nom;
    if (!KxCamiComplet(nom_complet.c_str(), cami))
    {
        motiu = "no such drive or share";
        return 0;
    }
    if (EsCarpeta(cami))
    {
        // Naming a folder moves the dialog there. The result is still 0, so the loop asks again
        // and later relative names start from this folder.
        carpeta_ = cami;
        motiu = "a folder: the dialog now shows it";
        return 0;
    }
    const char *ext = ofn_->lpstrDefExt;
    // The dot is sought only in the name: with "txt", "C:\a.b\c" becomes "C:\a.b\c.txt". At most
    // three characters of the default extension are added.
    if (ext && *ext && cami.find('.', IniciNom(cami)) == std::string::npos)
        cami += "." + std::string(ext, strnlen(ext, 3));
    // MAX_PATH counts the closing NUL, so the longest accepted path is one character shorter.
    if (cami.size() >= MAX_PATH)
    {
        motiu = "the path is too long";
        return 0;
    }
    DWORD mascara = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    // Either flag requires the folder to exist; the file itself is required below, and only when
    // opening.
    if ((ofn_->Flags & mascara) && !EsCarpeta(cami.substr(0, IniciNom(cami))))
    {
        motiu = "the folder does not exist";
        return 0;
    }
    bool existeix = GetFileAttributes(cami.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!desar_ && (ofn_->Flags & OFN_FILEMUSTEXIST) && !existeix)
    {
        motiu = "the file does not exist";
        return 0;
    }
    // Any reply but Yes returns to the dialog, and No is the default button.
    if (desar_ && (ofn_->Flags & OFN_OVERWRITEPROMPT) && existeix)
    {
        std::string pregunta = cami + " already exists.\nDo you want to replace it?";
        if (MessageBox(ofn_->hwndOwner, pregunta.c_str(), titol_.c_str(),
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        {
            motiu = "not replaced";
            return 0;
        }
    }
    return Lliura(cami, index);
}

int DialegFitxer::Lliura(const std::string &cami, DWORD index)
{
    // The size includes the NUL. When the buffer is too small, its first two bytes receive the
    // size needed, low byte first: 260 is stored as 4 and 1. The -1 ends the dialog instead of
    // asking again.
    if (cami.size() + 1 > ofn_->nMaxFile)
    {
        g_error = FNERR_BUFFERTOOSMALL;
        if (ofn_->nMaxFile >= 2)
        {
            WORD cal = static_cast<WORD>(cami.size() + 1);
            ofn_->lpstrFile[0] = static_cast<char>(cal & 0xFF);
            ofn_->lpstrFile[1] = static_cast<char>(cal >> 8);
        }
        return -1;
    }
    memcpy(ofn_->lpstrFile, cami.c_str(), cami.size() + 1);
    size_t inici = IniciNom(cami);
    size_t punt = cami.rfind('.');
    ofn_->nFileOffset = static_cast<WORD>(inici);
    // A dot before the name belongs to a folder. For "C:\a\b.txt" the offsets are 5 and 7; a name
    // without a dot points at the closing NUL, and one ending in a dot gives 0.
    if (punt == std::string::npos || punt < inici)
        ofn_->nFileExtension = static_cast<WORD>(cami.size());
    else
        ofn_->nFileExtension = punt + 1 == cami.size() ? 0 : static_cast<WORD>(punt + 1);
    if (ofn_->lpstrFileTitle && ofn_->nMaxFileTitle > 0)
    {
        // A longer name is cut so that the NUL still fits.
        size_t n = std::min<size_t>(cami.size() - inici, ofn_->nMaxFileTitle - 1);
        memcpy(ofn_->lpstrFileTitle, cami.c_str() + inici, n);
        ofn_->lpstrFileTitle[n] = '\0';
    }
    ofn_->nFilterIndex = index;
    ofn_->Flags &= ~OFN_READONLY;
    const char *ext = ofn_->lpstrDefExt;
    // A missing extension counts as different, and letter case does not: "TXT" matches "txt".
    bool diferent =
        ext && *ext &&
        (punt == std::string::npos || punt < inici || !KxIgualsSenseCas1252(cami.substr(punt + 1), ext));
    if (diferent)
        ofn_->Flags |= OFN_EXTENSIONDIFFERENT;
    else
        ofn_->Flags &= ~OFN_EXTENSIONDIFFERENT;
    return 1;
}

BOOL DialegFitxer::Mostra()
{
    // Set on each call, so after a cancelled dialog the error reads 0, which is how a caller tells
    // cancelling from failing.
    g_error = Valida();
    if (g_error) return FALSE;
    Prepara();

    KX_DIALEG_COMU_GRAVAT g;
    g.tipus = desar_ ? "save" : "open";
    g.titol = ofn_->lpstrTitle ? ofn_->lpstrTitle : "";
    g.inicial = inicial_;
    g.carpeta = carpeta_;
    for (const Filtre &f : filtres_)
    {
        g.filtres.push_back(f.descripcio);
        g.filtres.push_back(f.patrons);
    }
    g.index_filtre = index_;
    g.flags = ofn_->Flags;
    // Logged before the first question, so a dialog that gets no answer still appears. Later
    // changes go through the index, since the list holds its own copy.
    gravat_ = KxGravaDialegComu(g);

    const std::string nom = "[" + titol_ + "] " + (desar_ ? "save" : "open") + " file dialog";
    for (;;)
    {
        std::string resposta;
        // No answer counts as cancelling: the log marks it and the error stays 0.
        if (!KxRespostaDialegComu(nom.c_str(), {"file"}, Descripcio(),
                                  "File name (empty: cancel; \"filter N NAME\" also picks the file type): ",
                                  "cancel", resposta))
        {
            KxActualitzaDialegComu(gravat_, [](KX_DIALEG_COMU_GRAVAT &d) { d.sense_resposta = true; });
            return FALSE;
        }
        if (PrimeraParaula(resposta) == "cancel")
        {
            Anota(resposta);
            return FALSE;
        }
        std::string motiu;
        int r = Executa(RestaDe(resposta), motiu);
        if (r == 0)
        {
            // Logged with a prefix, so the list shows refused attempts beside the final answer.
            Anota("refused: " + resposta);
            KxAvisa("%s: \"%s\" refused: %s\n", nom.c_str(), resposta.c_str(), motiu.c_str());
            continue;
        }
        // Comes before the error return, so the answer that failed is logged too.
        Anota(resposta);
        if (r < 0) return FALSE;
        // Lliura has just put the full path in this buffer.
        std::string cami = ofn_->lpstrFile;
        KxActualitzaDialegComu(gravat_,
                               [&](KX_DIALEG_COMU_GRAVAT &d)
                               {
                                   d.resultat = cami;
                                   d.acceptat = true;
                               });
        return TRUE;
    }
}
} // namespace

BOOL GetOpenFileName(LPOPENFILENAME ofn)
{
    return DialegFitxer(ofn, false).Mostra();
}

BOOL GetSaveFileName(LPOPENFILENAME ofn)
{
    return DialegFitxer(ofn, true).Mostra();
}

DWORD CommDlgExtendedError()
{
    // Reading does not clear the value; it stays until the next file dialog or
    // KxReiniciaDialegsComuns.
    return g_error;
}

// Only the first word counts, matched with its case; "cancel" is accepted whatever the list holds.
bool KxRespostaAcceptada(const std::string &linia, const std::vector<std::string> &paraules)
{
    std::string p = PrimeraParaula(linia);
    if (p == "cancel") return true;
    for (const std::string &q : paraules)
        if (p == q) return true;
    return false;
}

std::string KxAnsiDeTeclejat(const std::string &text)
{
    return KxEsUtf8NoAscii(text) ? KxUtf8AAnsi(text) : text;
}

bool KxRespostaDialegComu(const char *nom, const std::vector<std::string> &paraules,
                          const std::string &descripcio, const char *pregunta, const char *buida,
                          std::string &resposta)
{
    const KX_OPERACIONS_UI &ui = KxOperacionsUI();
    if (ui.resposta_comuna({nom, paraules, descripcio, pregunta, buida}, resposta)) return true;
    KxAvisa("%s: %s; cancelled\n", nom, ui.sense_resposta().c_str());
    return false;
}

int KxGravaDialegComu(const KX_DIALEG_COMU_GRAVAT &dialeg)
{
    // With recording off, the -1 makes the later updates do nothing.
    if (!KxOperacionsUI().grava) return -1;
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_gravats.push_back(dialeg);
    return static_cast<int>(g_gravats.size()) - 1;
}

void KxActualitzaDialegComu(int index, const std::function<void(KX_DIALEG_COMU_GRAVAT &)> &canvi)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // A dialog still open when the log is cleared may hold an index past the end; its update is
    // dropped.
    if (index < 0 || static_cast<size_t>(index) >= g_gravats.size()) return;
    // The change runs with the lock held, so the entry can't move or vanish meanwhile.
    canvi(g_gravats[static_cast<size_t>(index)]);
}

std::vector<KX_DIALEG_COMU_GRAVAT> KxGravadoraDialegsComuns()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // Returns a copy, which the caller can read without the lock.
    return g_gravats;
}

void KxReiniciaDialegsComuns()
{
    {
        // The inner block releases the lock before the recorder's answers are emptied, so that
        // call runs without g_mutex held.
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        g_gravats.clear();
        g_error = 0;
    }
    KxBuidaRespostesComunesGravadora();
}
