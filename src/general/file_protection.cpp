// The rollback journal of a change of a user's files.
//
//   the journals of temporary files   this process's temporary files, named for the next use of
//                                     the temporary folder (not made durable)
//   PROTECCIO_FITXERS                 files kept, put back, confirmed
//   the look at a folder              the hook through which every path plays back hot journals
#include "general/file_protection.h"

#include "general/file_system.h"
#include "general/journal_disk.h"
#include "general/message_hooks.h"
#include "messages/general.h"
#include "win32/files.h"
#include "win32/paths.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <unordered_set>

namespace
{
std::string Uneix(const std::string &carpeta, const std::string &nom)
{
    return carpeta == "/" ? "/" + nom : carpeta + "/" + nom;
}

void Mostra(uint16_t numero, const std::string &a)
{
    MostraMissatgeDiari(numero, true, {a});
}

// ---- The journals of temporary files ----

// The journal of this process's temporary files in the temporary folder: what a process that
// dies leaves there, or beside its targets elsewhere, is deleted by the next use of the folder,
// silently. It is not made durable: a power cut may leave such files, never a user's file changed.
struct DIARI_TEMPORALS
{
    DIARI_OBERT d;
    unsigned linies = 0;
    std::vector<std::string> carpetes_germans; // its "G" and "S" lines
    // Temporary files a failure left, that the operation could not remove (AnotaRestaTemporalDiaris).
    std::vector<CONTINGUT_DIARI::TEMPORAL> restes;
};
std::unique_ptr<DIARI_TEMPORALS> g_temporals;
std::mutex g_mutex_temporals;
// Operations under way in this process (AMBIT_TEMPORALS, PROTECCIO_FITXERS), and those of them
// that change a user's layer (PROTECCIO_FITXERS): while one is, the folders where files beside
// their targets are made are noted durably, so that not even a power cut leaves such a file in a
// user's folder for good. A write-back of one file alone leaves that to chance, at no flush.
std::atomic<int> g_ambits{0};
std::atomic<int> g_proteccions{0};
// The innermost operation under way on this thread; each names the one it runs within.
thread_local PROTECCIO_FITXERS *t_proteccio = nullptr;

// A child made by fork forgets its parent's journal of temporaries too.
void ComprovaProces()
{
    if (!ComprovaProcesDiaris()) return;
    std::lock_guard<std::mutex> t(g_mutex_temporals);
    if (g_temporals) OblidaDiariDisc(g_temporals->d);
    g_temporals.reset();
}

// Past this many lines the journal is written again with the files that are still there.
const unsigned MAXIM_LINIES_TEMPORALS = 256;

void CompactaDiariTemporals(DIARI_TEMPORALS &t)
{
    std::string text;
    CONTINGUT_DIARI c;
    {
        std::lock_guard<std::mutex> b(t.d.mutex);
        if (!KxLlegeixFd(t.d.fd_diari.fd(), text, MAXIM_DIARI)) return;
    }
    if (LlegeixTextDiari(text, t.d.absoluts, c) != TEXT_DIARI_BE) return;
    std::string nou;
    for (const std::string &g : t.carpetes_germans)
        nou += g;
    t.linies = 0;
    for (const CONTINGUT_DIARI::TEMPORAL &tp : c.temporals)
    {
        KX_VERSIO_FITXER v;
        const std::string cami = tp.cami[0] == '/' ? tp.cami : Uneix(t.d.carpeta, tp.cami);
        if (!KxVersioFitxerPosix(cami, v) || v.dispositiu != tp.dispositiu || v.inode != tp.inode) continue;
        nou += LiniaTemporalDiari(tp.dispositiu, tp.inode, tp.cami);
        t.linies++;
    }
    ReescriuDiariDisc(t.d, nou);
}

// The journal of temporaries (made when missing, or again when it went), or null; `primera`, when
// it is made now, is written with its header (`feta` then true). The caller holds
// g_mutex_temporals.
DIARI_TEMPORALS *DiariTemporals(const std::string &primera = std::string(), bool *feta = nullptr)
{
    if (feta) *feta = false;
    const std::string carpeta = CarpetaTemporalsDiaris();
    if (carpeta.empty()) return nullptr;
    if (g_temporals)
    {
        if (g_temporals->d.carpeta == carpeta && DiariViuDisc(g_temporals->d)) return g_temporals.get();
        TancaDiariDisc(g_temporals->d, true);
        g_temporals.reset();
    }
    auto t = std::make_unique<DIARI_TEMPORALS>();
    t->d.carpeta = carpeta;
    t->d.durable = false;
    t->d.temporals = true;
    t->d.absoluts = EsCarpetaTemporalsPropia(carpeta);
    // A folder named only where the journal may name folders elsewhere.
    const std::string linia = t->d.absoluts ? primera : std::string();
    if (!linia.empty()) t->carpetes_germans.push_back(linia);
    if (CreaDiariDisc(t->d, linia, {}, std::string()) != DIARI_FET) return nullptr;
    if (feta) *feta = !linia.empty();
    g_temporals = std::move(t);
    return g_temporals.get();
}

// Whether a "G" or "S" line of `dt` covers `posix`, a file beside its target of this process
// ("~kx<pid>_..."): the playback sweeps such files there, and needs no line of the file itself.
bool GermaCobert(const DIARI_TEMPORALS &dt, const std::string &posix)
{
    char prefix[32];
    snprintf(prefix, sizeof prefix, "~kx%x_", KxIdentitatProces().pid);
    if (KxNomDePosix(posix).compare(0, strlen(prefix), prefix) != 0) return false;
    const std::string carpeta = KxCarpetaDePosix(posix);
    if (carpeta == dt.d.carpeta) return true;
    for (const std::string &l : dt.carpetes_germans)
    {
        const std::string c = l.substr(2, l.size() - 3);
        if (l[0] == 'G' ? c == carpeta
                        : carpeta.compare(0, c.size(), c) == 0 && (carpeta.size() == c.size() || carpeta[c.size()] == '/'))
            return true;
    }
    return false;
}

// How the journal of the folder `carpeta_diari` names the file `posix`: its bare name in its own
// folder; elsewhere its path, in the temporary folder's journal only; else empty.
std::string NomPerDiari(const DIARI_OBERT &d, const std::string &posix)
{
    if (KxCarpetaDePosix(posix) == d.carpeta) return KxNomDePosix(posix);
    return d.absoluts && EsCamiAbsolutDiari(posix) ? posix : std::string();
}
} // namespace

void AnotaTemporalDiaris(const char *nom)
{
    if (!nom || !*nom) return;
    try
    {
        ComprovaProces();
        std::string posix;
        NomAPI n(nom);
        if (KxPreparaRuta(n.c_str(), posix)) AnotaTemporalPosixDiaris(posix);
    }
    catch (const std::bad_alloc &)
    {
    }
}

void AnotaTemporalPosixDiaris(const std::string &posix, const std::string &nom_final)
{
    try
    {
        ComprovaProces();
        KX_VERSIO_FITXER v;
        if (posix.empty() || posix[0] != '/' || posix.find('\n') != std::string::npos ||
            !KxVersioFitxerPosix(posix, v))
            return;
        const std::string carpeta = KxCarpetaDePosix(posix);
        // The journals of operations open in its folder name it: their playback deletes it with
        // the files of its layer.
        for (DIARI_OBERT *d : DiarisPropis())
            if (!d->temporals && d->carpeta == carpeta)
                AfegeixDiariDisc(*d, LiniaTemporalDiari(v.dispositiu, v.inode, KxNomDePosix(posix)), false);
        // And, while an operation is under way, the journal of this process's temporary files.
        if (g_ambits.load() == 0) return;
        std::lock_guard<std::mutex> b(g_mutex_temporals);
        DIARI_TEMPORALS *dt = DiariTemporals();
        if (!dt) return;
        std::string linies;
        const std::string propi = NomPerDiari(dt->d, posix);
        if (!propi.empty() && !GermaCobert(*dt, posix))
            linies = LiniaTemporalDiari(v.dispositiu, v.inode, propi);
        if (!nom_final.empty() && nom_final.find('\n') == std::string::npos &&
            KxCarpetaDePosix(nom_final) == dt->d.carpeta)
            linies += LiniaTemporalDiari(v.dispositiu, v.inode, KxNomDePosix(nom_final));
        if (!linies.empty() && AfegeixDiariDisc(dt->d, linies, false) && ++dt->linies > MAXIM_LINIES_TEMPORALS)
            CompactaDiariTemporals(*dt);
    }
    catch (const std::bad_alloc &)
    {
    }
}

void AnotaTemporalPrevistDiaris(const char *nom)
{
    if (!nom || !*nom) return;
    try
    {
        ComprovaProces();
        std::string posix;
        NomAPI n(nom);
        // A name that something has already is not this process's to name.
        if (!KxPreparaRuta(n.c_str(), posix) || posix.empty() || posix[0] != '/' ||
            posix.find('\n') != std::string::npos || KxExisteixPosix(posix.c_str()))
            return;
        // Without its device and inode, which it has not yet: the playback deletes what has the
        // name then, unless a live journal of the folder names its stem.
        const std::string carpeta = KxCarpetaDePosix(posix);
        for (DIARI_OBERT *d : DiarisPropis())
            if (!d->temporals && d->carpeta == carpeta)
                AfegeixDiariDisc(*d, LiniaTemporalDiari(0, 0, KxNomDePosix(posix)), false);
        if (g_ambits.load() == 0) return;
        std::lock_guard<std::mutex> b(g_mutex_temporals);
        DIARI_TEMPORALS *dt = DiariTemporals();
        const std::string propi = dt ? NomPerDiari(dt->d, posix) : std::string();
        if (!propi.empty() && !GermaCobert(*dt, posix)) AfegeixDiariDisc(dt->d, LiniaTemporalDiari(0, 0, propi), false);
    }
    catch (const std::bad_alloc &)
    {
    }
}

void AnotaRestaTemporalDiaris(const std::string &posix)
{
    try
    {
        ComprovaProces();
        KX_VERSIO_FITXER v;
        if (!KxVersioFitxerPosix(posix, v)) return;
        // Outside an operation the scope is this call's: its end tries the deletion once more and,
        // failing, leaves the file named for the next use of the temporary folder.
        AMBIT_TEMPORALS ambit;
        std::lock_guard<std::mutex> b(g_mutex_temporals);
        if (DIARI_TEMPORALS *dt = DiariTemporals()) dt->restes.push_back({posix, v.dispositiu, v.inode});
    }
    catch (const std::bad_alloc &)
    {
    }
}

void AnotaCarpetaGermansDiaris(const char *desti, bool amb_subcarpetes)
{
    if (g_ambits.load() == 0 || !desti || !*desti) return;
    try
    {
        ComprovaProces();
        std::string posix;
        NomAPI n(desti);
        if (!KxPreparaRuta(n.c_str(), posix) || posix.empty() || posix[0] != '/' ||
            posix.find('\n') != std::string::npos)
            return;
        const std::string carpeta = KxCarpetaDePosix(posix);
        if (!EsCamiAbsolutDiari(carpeta)) return;
        const std::string linia = LiniaCarpetaDiari(amb_subcarpetes ? 'S' : 'G', carpeta);
        if (linia.empty()) return;
        // The temporary folder is swept by its own journal's playback: no line for it.
        if (!amb_subcarpetes && carpeta == CarpetaTemporalsDiaris()) return;
        // Durably only where no journal of this process that reached the disk sweeps the folder:
        // while a layer changes, or a tree is written (an unpacking, whose members' names may reach
        // the disk before their data).
        bool durable = g_proteccions.load() > 0 || amb_subcarpetes;
        for (DIARI_OBERT *d : DiarisPropis())
            if (durable && !d->temporals && d->nom_durable && d->carpeta == carpeta) durable = false;
        std::lock_guard<std::mutex> b(g_mutex_temporals);
        // A journal made now holds the line from the start.
        bool feta = false;
        DIARI_TEMPORALS *dt = DiariTemporals(linia, &feta);
        if (!dt || !dt->d.absoluts) return;
        if (feta || (!amb_subcarpetes && carpeta == dt->d.carpeta) ||
            std::find(dt->carpetes_germans.begin(), dt->carpetes_germans.end(), linia) != dt->carpetes_germans.end())
        {
            if (durable) FesDurableDiariDisc(dt->d);
            return;
        }
        if (AfegeixDiariDisc(dt->d, linia, durable)) dt->carpetes_germans.push_back(linia);
    }
    catch (const std::bad_alloc &)
    {
    }
}

void PreparaDiariTemporals()
{
    if (g_ambits.load() == 0) return;
    try
    {
        ComprovaProces();
        std::lock_guard<std::mutex> b(g_mutex_temporals);
        DiariTemporals();
    }
    catch (const std::bad_alloc &)
    {
    }
}

AMBIT_TEMPORALS::AMBIT_TEMPORALS()
{
    g_ambits++;
}

AMBIT_TEMPORALS::~AMBIT_TEMPORALS()
{
    if (--g_ambits == 0) TancaDiarisTemporals();
}

namespace
{
// Removes the temporary files the operation could not remove after a failure: no operation of the
// process is under way any more. What cannot be removed still is named in the journal (which then
// stays, for the next use of the temporary folder): false.
bool NetejaRestes(DIARI_TEMPORALS &t) noexcept
{
    try
    {
        std::string noves;
        for (const CONTINGUT_DIARI::TEMPORAL &f : t.restes)
        {
            KX_VERSIO_FITXER v;
            if (!KxVersioFitxerPosix(f.cami, v) || v.dispositiu != f.dispositiu || v.inode != f.inode) continue;
            if (KxEsborraFitxerPosix(f.cami) || errno == ENOENT) continue;
            const std::string nom = NomPerDiari(t.d, f.cami);
            if (!nom.empty()) noves += LiniaTemporalDiari(f.dispositiu, f.inode, nom);
        }
        if (noves.empty()) return true;
        AfegeixDiariDisc(t.d, noves, false);
        return false;
    }
    catch (const std::bad_alloc &)
    {
        return false;
    }
}
} // namespace

void TancaDiarisTemporals()
{
    ComprovaProces();
    std::lock_guard<std::mutex> b(g_mutex_temporals);
    if (g_temporals) TancaDiariDisc(g_temporals->d, !NetejaRestes(*g_temporals));
    g_temporals.reset();
}

// ---- The look at a folder ----



bool RecuperaDiarisCarpeta(const std::string &ruta_posix, bool &canviat)
{
    canviat = false;
    // Whether the path was refused, its box shown: what the caller then fails at is not told again.
    REFUS_CAMI refus;
    // The usual case allocates nothing: a look for each journals' folder of this user.
    const size_t n = ruta_posix.size();
    if (n == 0 || ruta_posix[0] != '/' || n >= PATH_MAX - 32) return true;
    // The journals' own folders and what is in them are not a user's files.
    static const char d[] = "/~kxjournal";
    for (size_t p = ruta_posix.find(d); p != std::string::npos; p = ruta_posix.find(d, p + 1))
    {
        size_t fi = p + sizeof d - 1;
        if (fi < n && ruta_posix[fi] == '.')
        {
            size_t k = fi + 1;
            while (k < n && ruta_posix[k] >= '0' && ruta_posix[k] <= '9')
                k++;
            fi = k > fi + 1 ? k : std::string::npos;
        }
        if (fi == n || (fi < n && ruta_posix[fi] == '/')) return true;
    }
    char arrel[PATH_MAX];
    size_t carpeta = n;
    if (ruta_posix[n - 1] != '/')
    {
        carpeta = ruta_posix.rfind('/');
        if (carpeta == std::string::npos || carpeta == 0) carpeta = 1;
    }
    if (carpeta > 1 && ruta_posix[carpeta - 1] == '/') carpeta--;
    if (carpeta >= sizeof arrel - 32) return true;
    ruta_posix.copy(arrel, carpeta);
    arrel[carpeta] = '\0';
    const char *sep = carpeta > 1 ? "/" : "";
    snprintf(arrel + carpeta, sizeof arrel - carpeta, "%s%s", sep, CARPETA_DIARIS);
    bool mirar = KxExisteixPosix(arrel);
    if (!mirar)
    {
        snprintf(arrel + carpeta, sizeof arrel - carpeta, "%s%s.%u", sep, CARPETA_DIARIS, KxUsuariEfectiu());
        mirar = KxExisteixPosix(arrel);
    }
    // Another user's journals matter only for a file that user could have changed.
    if (!mirar && ruta_posix[n - 1] != '/') mirar = KxEsFitxerCompartitPosix(ruta_posix.c_str());
    if (!mirar) return true;
    try
    {
        ComprovaProces();
        const std::string nom_carpeta(ruta_posix, 0, carpeta);
        const std::string nom = ruta_posix.back() == '/' ? std::string() : KxNomDePosix(ruta_posix);
        const bool ok = RecuperaCarpetaDiaris(nom_carpeta, nom, canviat);
        refus.Acaba(!ok);
        return ok;
    }
    catch (const std::bad_alloc &)
    {
        // Nothing played back: the next use tries again.
        return true;
    }
}

// ---- PROTECCIO_FITXERS ----

namespace
{
// Whether the files of a folder are there, judged on the folder itself (a link is an entry like
// any other). The folder last asked about stays open for the next name, which is mostly of the
// same folder.
class MIRADA_CARPETA
{
  public:
    // Whether `nom` of the folder `carpeta` is there; false when it cannot be told (errno set).
    bool Existeix(const std::string &carpeta, const std::string &nom, bool &existeix)
    {
        existeix = false;
        if (!oberta_ || carpeta != carpeta_)
        {
            fd_ = KX_DESCRIPTOR(KxObreCarpetaPosixFd(carpeta));
            error_ = fd_.Valid() ? 0 : errno;
            carpeta_ = carpeta;
            oberta_ = true;
        }
        if (!fd_.Valid())
        {
            errno = error_;
            return error_ == ENOENT;
        }
        KX_ESTAT_ENTRADA e;
        if (KxEstatDinsFd(fd_.fd(), nom.c_str(), e))
        {
            existeix = true;
            return true;
        }
        return errno == ENOENT;
    }
    // Gives the folder's descriptor back: what follows needs every one it can have.
    void Tanca()
    {
        fd_ = KX_DESCRIPTOR();
        oberta_ = false;
    }

  private:
    std::string carpeta_;
    KX_DESCRIPTOR fd_;
    int error_ = 0;
    bool oberta_ = false;
};
} // namespace

PROTECCIO_FITXERS::PROTECCIO_FITXERS() : pid(KxIdentitatProces().pid)
{
    g_proteccions++;
    exterior = t_proteccio;
    t_proteccio = this;
}

PROTECCIO_FITXERS::~PROTECCIO_FITXERS()
{
    g_proteccions--;
    // Taken out of its thread's chain, wherever it stands in it.
    for (PROTECCIO_FITXERS **p = &t_proteccio; *p; p = &(*p)->exterior)
        if (*p == this)
        {
            *p = exterior;
            break;
        }
    // A child made by fork leaves its parent's files and journals alone (and forgets them first).
    ComprovaProces();
    if (KxIdentitatProces().pid != pid)
    {
        for (const auto &d : diaris)
            OblidaDiariDisc(*d);
        fitxers.clear();
        return;
    }
    if (!fitxers.empty()) Restaura();
    TancaDiaris(false);
}

void PROTECCIO_FITXERS::FixaCapa(const std::string &nom)
{
    capa = nom;
}

const PROTECCIO_FITXERS::FITXER *PROTECCIO_FITXERS::Cerca(const std::string &nom) const
{
    for (const FITXER &f : fitxers)
        if (f.nom == nom) return &f;
    return nullptr;
}

DIARI_OBERT *PROTECCIO_FITXERS::DiariDe(const std::string &posix_carpeta) const
{
    for (const auto &d : diaris)
        if (d->carpeta == posix_carpeta) return d.get();
    return nullptr;
}

bool PROTECCIO_FITXERS::Protegeix(const std::string &nom)
{
    return Afegeix({}, {nom});
}

bool PROTECCIO_FITXERS::Protegeix(const std::vector<std::string> &noms)
{
    return Afegeix({}, noms);
}

bool PROTECCIO_FITXERS::Aparta(const std::string &nom)
{
    return Afegeix({nom}, {});
}

bool PROTECCIO_FITXERS::Aparta(const std::vector<std::string> &noms)
{
    return Afegeix(noms, {});
}

bool PROTECCIO_FITXERS::ApartaIProtegeix(const std::vector<std::string> &apartats,
                                         const std::vector<std::string> &protegits)
{
    return Afegeix(apartats, protegits);
}

bool PROTECCIO_FITXERS::NotaNous(const std::vector<std::string> &noms)
{
    return Afegeix({}, noms, true);
}

bool PROTECCIO_FITXERS::DurableAlConfirmar(const std::string &posix) const
{
    if (diaris.empty() || KxIdentitatProces().pid != pid) return false;
    for (const FITXER &f : fitxers)
        if (f.posix_nom == posix) return true;
    return false;
}

bool DurableAlConfirmarOperacio(const std::string &posix)
{
    for (const PROTECCIO_FITXERS *p = t_proteccio; p; p = p->exterior)
        if (p->DurableAlConfirmar(posix)) return true;
    return false;
}

bool PROTECCIO_FITXERS::PreparaCarpeta(const std::string &nom)
{
    try
    {
        NomAPI api(nom.c_str());
        std::string posix;
        if (!KxPreparaRuta(api.c_str(), posix) || posix.find('\n') != std::string::npos)
        {
            if (!InformaSiSenseMemoriaWindows()) Mostra(msg_general::No_puc_crear_temporal_s, nom);
            return false;
        }
        const std::string carpeta = KxCarpetaDePosix(posix);
        if (DiariDe(carpeta)) return true;
        diaris.reserve(diaris.size() + 1);
        auto d = std::make_unique<DIARI_OBERT>();
        d->carpeta = carpeta;
        // Naming no file yet, it need not reach the disk before the operation's temporary files
        // are made: it does with the first file it keeps or notes. No layer named yet either: a
        // playback that only deletes temporary files says nothing.
        d->durable = false;
        const RESULTAT_DIARI r = CreaDiariDisc(*d, std::string(), {}, nom);
        if (r != DIARI_FET)
        {
            if (r == DIARI_FALLAT) Mostra(msg_general::No_puc_crear_temporal_s, nom);
            return false;
        }
        diaris.push_back(std::move(d));
        return true;
    }
    catch (const std::bad_alloc &)
    {
        InformaSenseMemoria();
        return false;
    }
}

bool PROTECCIO_FITXERS::Afegeix(const std::vector<std::string> &apartats,
                                const std::vector<std::string> &copiats, bool fets)
{
    try
    {
        // What each name needs, found before anything is written.
        struct NOU
        {
            FITXER f;
            std::string carpeta, nom_nu;
            bool existeix;
        };
        std::vector<NOU> nous;
        MIRADA_CARPETA mirada;
        // The names kept already and those seen: an operation of many files costs no square.
        std::unordered_set<std::string> vistos;
        vistos.reserve(fitxers.size() + apartats.size() + copiats.size());
        for (const FITXER &f : fitxers)
            vistos.insert(f.nom);
        for (size_t i = 0; i < apartats.size() + copiats.size(); i++)
        {
            const bool apartant = i < apartats.size();
            const std::string &nom = apartant ? apartats[i] : copiats[i - apartats.size()];
            if (!vistos.insert(nom).second) continue;
            NOU n;
            n.f.nom = nom;
            n.f.apartat = apartant;
            NomAPI api(nom.c_str());
            if (!KxPreparaRuta(api.c_str(), n.f.posix_nom) || n.f.posix_nom.find('\n') != std::string::npos ||
                !EsNomNuDiari(KxNomDePosix(n.f.posix_nom)))
            {
                if (!InformaSiSenseMemoriaWindows()) Mostra(msg_general::No_puc_crear_temporal_s, nom);
                return false;
            }
            n.carpeta = KxCarpetaDePosix(n.f.posix_nom);
            n.nom_nu = KxNomDePosix(n.f.posix_nom);
            n.f.nom_nu = n.nom_nu;
            // Judged on the folder itself, never through a look that can be refused: a file that
            // is there and taken for one the operation makes would be deleted by its undo.
            n.existeix = false;
            if (!fets && !mirada.Existeix(n.carpeta, n.nom_nu, n.existeix))
            {
                if (!InformaSiSenseMemoriaWindows()) Mostra(msg_general::No_puc_crear_temporal_s, nom);
                return false;
            }
            nous.push_back(std::move(n));
        }
        mirada.Tanca();
        if (nous.empty()) return true;
        auto capa_de = [&](const std::string &carpeta)
        {
            for (const NOU &n : nous)
                if (n.carpeta == carpeta && !EsNomGermaDiari(n.nom_nu)) return n.f.nom;
            return std::string();
        };
        fitxers.reserve(fitxers.size() + nous.size());
        diaris.reserve(diaris.size() + nous.size());
        // The journal of each folder: the names checked against other writers and noted, made
        // durable, then the copies made.
        std::vector<std::string> carpetes;
        for (const NOU &n : nous)
            if (std::find(carpetes.begin(), carpetes.end(), n.carpeta) == carpetes.end())
                carpetes.push_back(n.carpeta);
        for (const std::string &carpeta : carpetes)
        {
            const NOU *primer = nullptr;
            std::vector<std::string> d_noms;
            std::string linies;
            for (const NOU &n : nous)
                if (n.carpeta == carpeta)
                {
                    if (!primer) primer = &n;
                    d_noms.push_back(n.nom_nu);
                    linies += LiniaNomDiari(n.existeix ? 'K' : 'N', n.nom_nu);
                }
            DIARI_OBERT *d = DiariDe(carpeta);
            // A journal opened before it kept any file names its layer with the first it keeps that
            // is the user's (not a file the library writes beside its target).
            const std::string capa_diari = capa.empty() ? capa_de(carpeta) : capa;
            const bool amb_capa = !capa_diari.empty() && (!d || !d->amb_capa);
            if (amb_capa) linies = LiniaCapaDiari(capa_diari) + linies;
            RESULTAT_DIARI r;
            if (d)
                r = AfegeixNomsDiariDisc(*d, linies, d_noms, primer->f.nom);
            else
            {
                auto nou = std::make_unique<DIARI_OBERT>();
                nou->carpeta = carpeta;
                r = CreaDiariDisc(*nou, linies, d_noms, primer->f.nom);
                if (r == DIARI_FET)
                {
                    d = nou.get();
                    diaris.push_back(std::move(nou));
                }
            }
            if (r != DIARI_FET)
            {
                if (r == DIARI_FALLAT) Mostra(msg_general::No_puc_crear_temporal_s, primer->f.nom);
                return false;
            }
            d->noms.insert(d->noms.end(), d_noms.begin(), d_noms.end());
            d->amb_capa = d->amb_capa || amb_capa;
        }
        std::vector<DIARI_OBERT *> copiats;
        std::vector<std::unique_ptr<CARPETES_DIARI>> obertes;
        for (NOU &n : nous)
        {
            FITXER &f = n.f;
            f.diari = DiariDe(n.carpeta);
            if (n.existeix && std::find(copiats.begin(), copiats.end(), f.diari) == copiats.end())
            {
                obertes.push_back(std::make_unique<CARPETES_DIARI>(*f.diari));
                copiats.push_back(f.diari);
                if (!obertes.back()->Valides())
                {
                    Mostra(msg_general::No_puc_crear_temporal_s, f.nom);
                    return false;
                }
            }
            if (n.existeix)
            {
                // Every name made while nothing has moved: once the user's file is in the
                // journal's folder, nothing is allocated until it is noted.
                f.posix_copia = Uneix(f.diari->copies, n.nom_nu);
                f.copia = NomWindowsDiari(f.posix_copia);
                NomAPI a(f.nom.c_str());
                bool ok;
                if (f.apartat)
                    // As Windows moves it: a file another handle holds without sharing its
                    // deletion stays.
                    ok = KxMouFitxerADescriptor(a.c_str(), f.diari->fd_copies.fd(), n.nom_nu.c_str());
                else
                {
                    // Copied under a partial name, made durable, then named as the file it keeps.
                    const std::string parcial = f.diari->id + "." + std::to_string(fitxers.size()) + ".part";
                    ok = KxCopiaFitxerADescriptor(a.c_str(), f.diari->fd_arrel.fd(), parcial.c_str());
                    if (ok && !KxReanomenaDinsFd(f.diari->fd_arrel.fd(), parcial.c_str(), f.diari->fd_copies.fd(),
                                                 n.nom_nu.c_str()))
                    {
                        KxEsborraDinsFd(f.diari->fd_arrel.fd(), parcial.c_str());
                        ok = false;
                    }
                }
                if (!ok)
                {
                    if (!InformaSiSenseMemoriaWindows()) Mostra(msg_general::No_puc_crear_temporal_s, f.nom);
                    return false;
                }
            }
            fitxers.push_back(std::move(f));
        }
        // The copies' names, and those set aside, reach the disk before the files they keep change.
        for (DIARI_OBERT *d : copiats)
            if (!KxSincronitzaFd(d->fd_copies.fd()))
            {
                Mostra(msg_general::No_puc_crear_temporal_s, fitxers.back().nom);
                return false;
            }
        return true;
    }
    catch (const std::bad_alloc &)
    {
        InformaSenseMemoria();
        return false;
    }
}

const char *PROTECCIO_FITXERS::NomCopia(const std::string &nom) const
{
    const FITXER *f = Cerca(nom);
    return f && !f->copia.empty() ? f->copia.c_str() : nullptr;
}

FILE *PROTECCIO_FITXERS::ObreCopia(const std::string &nom, uint16_t missatge) const
{
    const char *copia = NomCopia(nom);
    FILE *f = copia ? ObreFitxer(copia, "rb") : nullptr;
    if (!f) Mostra(missatge, nom);
    return f;
}

namespace
{
// The folders of every journal open for a step of the whole operation.
class CARPETES_DIARIS
{
  public:
    explicit CARPETES_DIARIS(const std::vector<std::unique_ptr<DIARI_OBERT>> &diaris) : diaris_(diaris)
    {
        for (const auto &d : diaris_)
            valides_ = ObreCarpetesDiari(*d) && valides_;
    }
    ~CARPETES_DIARIS()
    {
        for (const auto &d : diaris_)
            TancaCarpetesDiari(*d);
    }
    CARPETES_DIARIS(const CARPETES_DIARIS &) = delete;
    CARPETES_DIARIS &operator=(const CARPETES_DIARIS &) = delete;
    bool Valides() const { return valides_; }

  private:
    const std::vector<std::unique_ptr<DIARI_OBERT>> &diaris_;
    bool valides_ = true;
};
} // namespace

bool PROTECCIO_FITXERS::AcabaInteriors(bool *sense_memoria)
{
    bool ok = true;
    if (sense_memoria) *sense_memoria = false;
    try
    {
        for (const auto &d : diaris)
            ok = AcabaDiarisPosteriors(*d) && ok;
    }
    catch (const std::bad_alloc &)
    {
        InformaSenseMemoria();
        if (sense_memoria) *sense_memoria = true;
        ok = false;
    }
    return ok;
}

bool PROTECCIO_FITXERS::Restaura()
{
    ComprovaProces();
    if (KxIdentitatProces().pid != pid) return false;
    // An operation within this one whose undo could not finish is finished first; while it cannot
    // be, this one's journals wait for the next use of their folders too, which plays the later
    // one back first.
    if (!AcabaInteriors())
    {
        fitxers.clear();
        TancaDiaris(true);
        return false;
    }
    bool ok;
    {
        const CARPETES_DIARIS carpetes(diaris);
        ok = carpetes.Valides();
        for (auto it = fitxers.rbegin(); it != fitxers.rend(); ++it)
        {
            // A model of the file with changes not yet written would later overwrite what comes
            // back.
            OblidaFitxerDiari(it->posix_nom);
            const char *nom_nu = it->nom_nu.c_str();
            DIARI_OBERT &d = *it->diari;
            if (it->copia.empty())
            {
                if (KxEsborraDinsFd(d.fd_carpeta.fd(), nom_nu) || errno == ENOENT) continue;
                MostraMissatgeDiari(msg_general::No_puc_restaurar_copia_temporal_s, it->nom);
                ok = false;
                continue;
            }
            // Always put back, changed or not: whether a file changed cannot be told from its
            // times where the file system keeps them coarse.
            if (!KxReanomenaDinsFd(d.fd_copies.fd(), nom_nu, d.fd_carpeta.fd(), nom_nu))
            {
                // The earlier file stays where it waits, and the box says where; the journal
                // stays for the next use of the folder to put it back.
                MostraMissatgeDiari(msg_general::No_puc_restaurar_copia_s_conservada_s, it->nom, it->copia);
                ok = false;
            }
        }
        // What came back is durable before the journals go.
        for (const auto &d : diaris)
            if (ok && !KxSincronitzaFd(d->fd_carpeta.fd())) ok = false;
        for (const auto &d : diaris)
            if (ok && !EsborraDiariDisc(*d)) ok = false;
    }
    fitxers.clear();
    TancaDiaris(!ok);
    return ok;
}

bool PROTECCIO_FITXERS::Confirma()
{
    ComprovaProces();
    if (KxIdentitatProces().pid != pid) return false;
    enum
    {
        CONFIRMADA,
        RESTAURA,
        A_MITGES // a journal of another folder stays hot after one went
    } resultat = CONFIRMADA;
    // Not over what an operation within this one left to be put back.
    bool sense_memoria = false;
    if (!AcabaInteriors(&sense_memoria))
    {
        if (!sense_memoria && !diaris.empty()) MostraErrorEscripturaDiari(diaris.front()->carpeta);
        fitxers.clear();
        TancaDiaris(true);
        return false;
    }
    {
        // Every file kept or made, as it now stands, and the names of its folder, reach the disk
        // before the journal that would put them back goes.
        const CARPETES_DIARIS carpetes(diaris);
        bool ok = carpetes.Valides();
        const std::string *fallit = diaris.empty() ? nullptr : &diaris.front()->fitxer;
        for (const FITXER &f : fitxers)
            if (ok && KxExisteixPosix(f.posix_nom.c_str()) && !KxSincronitzaFitxerPosix(f.posix_nom))
            {
                ok = false;
                fallit = &f.nom;
            }
        for (const auto &d : diaris)
            if (ok && !KxSincronitzaFd(d->fd_carpeta.fd()))
            {
                ok = false;
                fallit = &d->carpeta;
            }
        // The journals go: from the first one gone the changes stand. One of another folder that
        // cannot go after it stays hot, for the next use of its folder to put its files back.
        size_t esborrats = 0;
        for (const auto &d : diaris)
        {
            if (!ok || resultat == A_MITGES) break;
            if (EsborraDiariDisc(*d))
                esborrats++;
            else if (esborrats == 0)
            {
                ok = false;
                fallit = &d->fitxer;
            }
            else
            {
                fallit = &d->fitxer;
                resultat = A_MITGES;
            }
        }
        if (!ok) resultat = RESTAURA;
        if (resultat != CONFIRMADA && fallit) MostraErrorEscripturaDiari(*fallit);
    }
    if (resultat == RESTAURA)
    {
        // Still hot: put back now, or by the next use of the folder.
        Restaura();
        return false;
    }
    // Confirmed: the copies are no longer needed.
    fitxers.clear();
    TancaDiaris(false);
    return resultat == CONFIRMADA;
}

void PROTECCIO_FITXERS::TancaDiaris(bool abandona)
{
    for (const auto &d : diaris)
        TancaDiariDisc(*d, abandona);
    diaris.clear();
}
