// The rollback journals on the disk.
//
//   the operations above         messages, the settings cache, the temporary folder
//   the journals' folder         opened and judged, its lock, the ids it holds
//   reading a journal            bounded, without blocking, its lock tried
//   writing a journal            made, lines added, removed
//   the playback                 a hot journal put back by the next use of its folder
#include "general/journal_disk.h"

#include "general/message_hooks.h"
#include "messages/general.h"
#include "win32/codepages.h"
#include "win32/durable_files.h"
#include "win32/files.h"
#include "win32/paths.h"
#include "win32/system_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>

const char CARPETA_DIARIS[] = "~kxjournal";

namespace
{
const char SUFIX_DIARI[] = ".journal";
const char SUFIX_PARCIAL[] = ".part";
const int ESPERA_DEFECTE_MS = 3000;
int g_espera_ms = ESPERA_DEFECTE_MS;

// ---- The operations above ----

void MostraNoRegistrada(uint16_t numero, bool, const std::vector<std::string> &)
{
    InformaErrorMissatge(numero);
}

void EscripturaNoRegistrada(const char *)
{
    InformaErrorMissatge(msg_general::Error_escriptura_Disc_ple);
}

void OblidaNoRegistrada(const char *) {}

std::string TemporalNoRegistrada()
{
    char buffer[4096];
    const DWORD n = GetTempPath(sizeof buffer, buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

OPERACIONS_DIARIS g_operacions = {MostraNoRegistrada, EscripturaNoRegistrada, OblidaNoRegistrada,
                                  TemporalNoRegistrada};

bool AcabaEn(const std::string &s, const char *sufix)
{
    const size_t n = strlen(sufix);
    return s.size() > n && s.compare(s.size() - n, n, sufix) == 0;
}

std::string Uneix(const std::string &carpeta, const std::string &nom)
{
    return carpeta == "/" ? "/" + nom : carpeta + "/" + nom;
}

bool IgualsNoms(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && KxIgualsSenseCas1252(a.c_str(), b.c_str());
}

std::string TextMotiu(uint16_t motiu)
{
    return DonaTextMissatgeInforme(motiu);
}
} // namespace

void RegistraOperacionsDiaris(const OPERACIONS_DIARIS &o)
{
    g_operacions.MostraMissatge = o.MostraMissatge ? o.MostraMissatge : MostraNoRegistrada;
    g_operacions.MostraErrorEscriptura = o.MostraErrorEscriptura ? o.MostraErrorEscriptura : EscripturaNoRegistrada;
    g_operacions.OblidaFitxer = o.OblidaFitxer ? o.OblidaFitxer : OblidaNoRegistrada;
    g_operacions.CarpetaTemporal = o.CarpetaTemporal ? o.CarpetaTemporal : TemporalNoRegistrada;
}

void FixaEsperaBloqueigDiaris(int milisegons)
{
    g_espera_ms = milisegons < 0 ? 0 : milisegons;
}

void ReiniciaEsperaBloqueigDiaris()
{
    g_espera_ms = ESPERA_DEFECTE_MS;
}

void MostraMissatgeDiari(uint16_t numero, bool error, const std::vector<std::string> &arguments)
{
    g_operacions.MostraMissatge(numero, error, arguments);
}

void MostraMissatgeDiari(uint16_t numero, const std::string &a, const std::string &b) noexcept
{
    try
    {
        if (b.empty())
            g_operacions.MostraMissatge(numero, true, {a});
        else
            g_operacions.MostraMissatge(numero, true, {a, b});
    }
    catch (const std::bad_alloc &)
    {
        InformaSenseMemoria();
    }
}

void MostraErrorEscripturaDiari(const std::string &nom) noexcept
{
    try
    {
        const std::string w = !nom.empty() && nom[0] == '/' ? NomWindowsDiari(nom) : nom;
        g_operacions.MostraErrorEscriptura(w.c_str());
    }
    catch (const std::bad_alloc &)
    {
        InformaSenseMemoria();
    }
}

std::string NomWindowsDiari(const std::string &posix)
{
    return KxRutaAWindows(posix);
}

void OblidaFitxerDiari(const std::string &posix)
{
    try
    {
        g_operacions.OblidaFitxer(NomWindowsDiari(posix).c_str());
    }
    catch (const std::bad_alloc &)
    {
    }
}

std::string CarpetaTemporalsDiaris()
{
    const std::string w = g_operacions.CarpetaTemporal();
    std::string posix;
    if (w.empty() || !KxPreparaRuta(w.c_str(), posix)) return std::string();
    while (posix.size() > 1 && posix.back() == '/')
        posix.pop_back();
    return posix;
}

bool EsCarpetaTemporalsPropia(const std::string &carpeta)
{
    if (carpeta.empty() || carpeta != CarpetaTemporalsDiaris()) return false;
    KX_DESCRIPTOR fd(KxObreCarpetaPosixFd(carpeta));
    KX_ESTAT_ENTRADA e;
    return fd.Valid() && KxEstatDinsFd(fd.fd(), "", e) && e.propietari == KxUsuariEfectiu() &&
           (e.permisos & 022) == 0;
}

// ---- This process's journals ----

namespace
{
std::mutex g_mutex_propis;
std::map<std::string, DIARI_OBERT *> g_propis; // by journals' folder and id
unsigned g_comptador = 0;
uint32_t g_proces_propis = 0;

std::string ClauPropi(const std::string &arrel, const std::string &id)
{
    return arrel + '\n' + id;
}

bool EsPropi(const std::string &arrel, const std::string &id)
{
    std::lock_guard<std::mutex> b(g_mutex_propis);
    return g_propis.count(ClauPropi(arrel, id)) != 0;
}

// Journals' folders that held only this process's own journals when last looked at, as they were
// then: one whose entries have not changed since needs no look (a journal made or removed
// changes them).
std::mutex g_mutex_vistes;
std::map<std::string, KX_VERSIO_FITXER> g_vistes;

void OblidaVistes()
{
    std::lock_guard<std::mutex> v(g_mutex_vistes);
    g_vistes.clear();
}
} // namespace

bool ComprovaProcesDiaris()
{
    const uint32_t ara = KxIdentitatProces().pid;
    std::lock_guard<std::mutex> b(g_mutex_propis);
    if (g_proces_propis == ara) return false;
    const bool fill = g_proces_propis != 0;
    if (fill)
    {
        // The parent's journals stay the parent's: their descriptors are closed here, which lets
        // go of nothing while the parent holds its own.
        for (auto &[clau, d] : g_propis)
            OblidaDiariDisc(*d);
        g_propis.clear();
        OblidaVistes();
    }
    g_proces_propis = ara;
    return fill;
}

std::vector<DIARI_OBERT *> DiarisPropis()
{
    std::vector<DIARI_OBERT *> v;
    std::lock_guard<std::mutex> b(g_mutex_propis);
    for (auto &[clau, d] : g_propis)
        v.push_back(d);
    return v;
}

void OblidaDiariDisc(DIARI_OBERT &d)
{
    d.fd_diari.Tanca();
    d.fd_copies.Tanca();
    d.fd_arrel.Tanca();
    d.fd_carpeta.Tanca();
    d.obertures = 0;
}

namespace
{
bool EsLaMateixa(int fd, const KX_ESTAT_ENTRADA &id)
{
    KX_ESTAT_ENTRADA e;
    return fd >= 0 && KxEstatDinsFd(fd, "", e) && e.dispositiu == id.dispositiu && e.inode == id.inode;
}
} // namespace

bool ObreCarpetesDiari(DIARI_OBERT &d)
{
    if (d.obertures++ > 0) return d.fd_carpeta.Valid() && d.fd_arrel.Valid();
    d.fd_carpeta = KX_DESCRIPTOR(KxObreCarpetaPosixFd(d.carpeta));
    if (!EsLaMateixa(d.fd_carpeta.fd(), d.id_carpeta)) return false;
    d.fd_arrel = KX_DESCRIPTOR(KxObreCarpetaDinsFd(d.fd_carpeta.fd(), CARPETA_DIARIS));
    if (!EsLaMateixa(d.fd_arrel.fd(), d.id_arrel)) return false;
    if (d.amb_copies)
    {
        d.fd_copies = KX_DESCRIPTOR(KxObreCarpetaDinsFd(d.fd_arrel.fd(), d.id.c_str()));
        if (!EsLaMateixa(d.fd_copies.fd(), d.id_copies)) return false;
    }
    return true;
}

void TancaCarpetesDiari(DIARI_OBERT &d)
{
    if (d.obertures > 0 && --d.obertures > 0) return;
    d.fd_copies.Tanca();
    d.fd_arrel.Tanca();
    d.fd_carpeta.Tanca();
}

CARPETES_DIARI::CARPETES_DIARI(DIARI_OBERT &d) : d_(d), valides_(ObreCarpetesDiari(d)) {}

CARPETES_DIARI::~CARPETES_DIARI()
{
    TancaCarpetesDiari(d_);
}

// ---- The journals' folder ----

namespace
{
// What stands at "~kxjournal" in a user's folder.
enum ESTAT_ARREL
{
    ARREL_CAP,       // nothing
    ARREL_PROPIA,    // a folder of this user in which no other can write
    ARREL_ALIENA,    // a folder of another user's, or one others can write in
    ARREL_NO_CARPETA // a link, a file, anything else
};

ESTAT_ARREL MiraArrel(int fd_carpeta, KX_ESTAT_ENTRADA &e)
{
    if (!KxEstatDinsFd(fd_carpeta, CARPETA_DIARIS, e)) return ARREL_CAP;
    if (e.tipus != KX_ENTRADA_CARPETA) return ARREL_NO_CARPETA;
    return e.propietari == KxUsuariEfectiu() && (e.permisos & 022) == 0 ? ARREL_PROPIA : ARREL_ALIENA;
}

bool Mateixa(const KX_ESTAT_ENTRADA &a, const KX_ESTAT_ENTRADA &b)
{
    return a.dispositiu == b.dispositiu && a.inode == b.inode;
}

// The journals' folders whose lock this thread holds: the same folder is never locked twice by one
// thread (the second wait would be on itself).
thread_local std::set<std::string> t_bloquejades;
std::recursive_mutex g_mutex_bloquejos;

// The lock of a journals' folder, let go on every way out of its scope. The folder locked is the
// one at its name in the user's folder when the lock is taken.
class BLOQUEIG_ARREL
{
  public:
    BLOQUEIG_ARREL() = default;
    BLOQUEIG_ARREL(const BLOQUEIG_ARREL &) = delete;
    BLOQUEIG_ARREL &operator=(const BLOQUEIG_ARREL &) = delete;
    ~BLOQUEIG_ARREL() { Deixa(); }
    // False with errno set: EWOULDBLOCK when another holds it past the wait, ENOENT or ESTALE when
    // the folder went or changed meanwhile.
    bool Pren(int fd_carpeta, const std::string &clau, const KX_ESTAT_ENTRADA &arrel)
    {
        Deixa();
        g_mutex_bloquejos.lock();
        mutex_ = true;
        if (t_bloquejades.count(clau))
        {
            niat_ = true;
            return true;
        }
        fd_ = KX_DESCRIPTOR(KxObreCarpetaDinsFd(fd_carpeta, CARPETA_DIARIS));
        KX_ESTAT_ENTRADA obert, ara;
        if (!fd_.Valid() || !KxEstatDinsFd(fd_.fd(), "", obert) || !Mateixa(obert, arrel))
        {
            if (fd_.Valid()) errno = ESTALE;
            Deixa();
            return false;
        }
        if (!KxBloquejaFd(fd_.fd(), g_espera_ms))
        {
            const int e = errno;
            Deixa();
            errno = e;
            return false;
        }
        // Removed (and perhaps made again) while the lock was awaited: not the one the name gives.
        if (!KxEstatDinsFd(fd_carpeta, CARPETA_DIARIS, ara) || !Mateixa(ara, arrel))
        {
            Deixa();
            errno = ESTALE;
            return false;
        }
        clau_ = clau;
        t_bloquejades.insert(clau_);
        return true;
    }
    void Deixa()
    {
        if (!clau_.empty()) t_bloquejades.erase(clau_);
        clau_.clear();
        fd_.Tanca();
        niat_ = false;
        if (mutex_) g_mutex_bloquejos.unlock();
        mutex_ = false;
    }

  private:
    KX_DESCRIPTOR fd_;
    std::string clau_;
    bool niat_ = false, mutex_ = false;
};

// The ids an entry of the journals' folder belongs to: "<id>.journal", the folder "<id>" and the
// partial copies "<id>.<n>.part". Any other name is not the library's and is left alone.
std::string IdDeNom(const std::string &n)
{
    if (AcabaEn(n, SUFIX_DIARI))
    {
        const std::string id = n.substr(0, n.size() - strlen(SUFIX_DIARI));
        return EsIdDiari(id) ? id : std::string();
    }
    if (AcabaEn(n, SUFIX_PARCIAL))
    {
        const std::string s = n.substr(0, n.size() - strlen(SUFIX_PARCIAL));
        const size_t punt = s.rfind('.');
        if (punt == std::string::npos || punt + 1 == s.size() ||
            s.find_first_not_of("0123456789", punt + 1) != std::string::npos)
            return std::string();
        const std::string id = s.substr(0, punt);
        return EsIdDiari(id) ? id : std::string();
    }
    return EsIdDiari(n) ? n : std::string();
}

// The ids of the entries, the later journal of a process first: an operation within another of
// the same process may keep the same file, and the earlier one's copy is what must stay.
std::vector<std::string> Ids(const std::vector<std::string> &entrades)
{
    std::set<std::string> vistos;
    std::vector<std::string> ids;
    for (const std::string &e : entrades)
    {
        const std::string id = IdDeNom(e);
        if (!id.empty() && vistos.insert(id).second) ids.push_back(id);
    }
    auto clau = [](const std::string &id)
    {
        unsigned long p = 0, c = 0;
        sscanf(id.c_str(), "%lx-%lx", &p, &c);
        return std::make_pair(p, c);
    };
    std::stable_sort(ids.begin(), ids.end(),
                     [&](const std::string &a, const std::string &b)
                     {
                         const auto ka = clau(a), kb = clau(b);
                         return ka.first != kb.first ? ka.first < kb.first : ka.second > kb.second;
                     });
    return ids;
}

// Removes what an id has besides its journal: its copies (files or links, never what a link points
// to) and their folder, and its partial copies.
void NetejaId(int fd_arrel, const std::string &id, const std::vector<std::string> &entrades)
{
    try
    {
        KX_DESCRIPTOR copies(KxObreCarpetaDinsFd(fd_arrel, id.c_str()));
        std::vector<std::string> noms;
        if (copies.Valid() && KxLlistaCarpetaFd(copies.fd(), noms))
            for (const std::string &n : noms)
            {
                KX_ESTAT_ENTRADA e;
                if (KxEstatDinsFd(copies.fd(), n.c_str(), e) && e.tipus != KX_ENTRADA_CARPETA)
                    KxEsborraDinsFd(copies.fd(), n.c_str());
            }
        copies.Tanca();
        KxEsborraCarpetaDinsFd(fd_arrel, id.c_str());
        for (const std::string &n : entrades)
            if (AcabaEn(n, SUFIX_PARCIAL) && IdDeNom(n) == id)
            {
                KX_ESTAT_ENTRADA e;
                if (KxEstatDinsFd(fd_arrel, n.c_str(), e) && e.tipus != KX_ENTRADA_CARPETA)
                    KxEsborraDinsFd(fd_arrel, n.c_str());
            }
    }
    catch (const std::bad_alloc &)
    {
        // What is left goes at a later use of the folder.
    }
}

// ---- Reading a journal ----

enum ESTAT_LECTURA
{
    LECTURA_BE,
    LECTURA_VIU,        // its writer lives (holds its lock)
    LECTURA_ABSENT,     // gone meanwhile
    LECTURA_ESQUINCAT,  // cut short in its first write
    LECTURA_REFUSAT     // not to be acted on: `motiu` says why
};

struct LECTURA_DIARI
{
    ESTAT_LECTURA estat = LECTURA_ABSENT;
    uint16_t motiu = 0;
    bool alie = false; // another user's
    bool noms_coneguts = false; // `c` holds every name it names (else any name may be its)
    CONTINGUT_DIARI c;
    KX_DESCRIPTOR fd; // open, its lock held, when hot
};

// Opens and reads the journal `id` of the journals' folder `fd_arrel`. `exclusiu`: its lock is
// taken and kept (to play it back); otherwise only tried (another's journal is only read).
LECTURA_DIARI LlegeixDiari(int fd_arrel, const std::string &id, bool absoluts, bool exclusiu)
{
    LECTURA_DIARI r;
    const std::string nom = id + SUFIX_DIARI;
    KX_ESTAT_ENTRADA e;
    if (!KxEstatDinsFd(fd_arrel, nom.c_str(), e)) return r;
    r.estat = LECTURA_REFUSAT;
    if (e.tipus != KX_ENTRADA_FITXER)
    {
        r.motiu = msg_general::Motiu_diari_no_regular;
        return r;
    }
    r.fd = KX_DESCRIPTOR(KxObreFitxerDinsFd(fd_arrel, nom.c_str(), KX_OBRE_LECTURA));
    if (!r.fd.Valid())
    {
        if (errno == ENOENT)
            r.estat = LECTURA_ABSENT;
        else
            r.motiu = errno == ELOOP ? msg_general::Motiu_diari_no_regular : msg_general::Motiu_diari_illegible;
        return r;
    }
    KX_ESTAT_ENTRADA obert;
    if (!KxEstatDinsFd(r.fd.fd(), "", obert))
    {
        r.motiu = msg_general::Motiu_diari_illegible;
        return r;
    }
    r.alie = obert.propietari != KxUsuariEfectiu();
    if (obert.mida > MAXIM_DIARI)
    {
        r.motiu = msg_general::Motiu_diari_massa_gran;
        return r;
    }
    // Its writer holds its lock for as long as it lives: tried, never waited for.
    if (!KxBloquejaFd(r.fd.fd(), 0))
    {
        if (errno == EWOULDBLOCK || errno == EAGAIN)
        {
            r.estat = LECTURA_VIU;
            // What it names is still read: a second writer is refused it.
            std::string text;
            r.noms_coneguts = KxLlegeixFd(r.fd.fd(), text, MAXIM_DIARI) &&
                              LlegeixTextDiari(text, absoluts, r.c) == TEXT_DIARI_BE;
            r.fd.Tanca();
            return r;
        }
        r.motiu = msg_general::Motiu_diari_sense_bloquejos;
        return r;
    }
    std::string text;
    if (!KxLlegeixFd(r.fd.fd(), text, MAXIM_DIARI))
    {
        r.motiu = errno == EFBIG ? msg_general::Motiu_diari_massa_gran : msg_general::Motiu_diari_illegible;
        return r;
    }
    switch (LlegeixTextDiari(text, absoluts, r.c))
    {
    case TEXT_DIARI_BE:
        r.estat = LECTURA_BE;
        break;
    case TEXT_DIARI_ESQUINCAT:
        r.estat = LECTURA_ESQUINCAT;
        break;
    case TEXT_DIARI_ALTRA_VERSIO:
        r.motiu = msg_general::Motiu_diari_altra_versio;
        break;
    case TEXT_DIARI_MALFORMAT:
        r.motiu = msg_general::Motiu_diari_malformat;
        break;
    }
    r.noms_coneguts = r.estat == LECTURA_BE;
    if (r.alie)
    {
        // Another user's: read, never acted on, never removed.
        r.estat = LECTURA_REFUSAT;
        r.motiu = msg_general::Motiu_diari_altre_usuari;
    }
    if (!exclusiu || r.estat != LECTURA_BE) r.fd.Tanca();
    return r;
}

// Whether the journal names the file `nom` of its folder.
bool DiariNomena(const CONTINGUT_DIARI &c, const std::string &nom)
{
    for (const auto *v : {&c.nous, &c.guardats})
        for (const std::string &n : *v)
            if (IgualsNoms(n, nom)) return true;
    for (const CONTINGUT_DIARI::TEMPORAL &t : c.temporals)
        if (IgualsNoms(t.cami, nom)) return true;
    return false;
}

// ---- The playback ----

// Whether `nom` begins "~kx<pid in hexadecimal>_": a file beside a target that the process `pid`
// was writing (general/file_replacement.h).
bool EsGermaDeProces(const std::string &nom, uint32_t pid)
{
    char prefix[32];
    snprintf(prefix, sizeof prefix, "~kx%x_", pid);
    return nom.size() > strlen(prefix) && strncasecmp(nom.c_str(), prefix, strlen(prefix)) == 0;
}

// Removes what the dead process `pid` left in the folder `fd` beside its targets: regular files of
// this user only.
void EscombraGermansFd(int fd, uint32_t pid)
{
    std::vector<std::string> noms;
    if (!KxLlistaCarpetaFd(fd, noms)) return;
    for (const std::string &n : noms)
    {
        KX_ESTAT_ENTRADA e;
        if (EsGermaDeProces(n, pid) && KxEstatDinsFd(fd, n.c_str(), e) && e.tipus == KX_ENTRADA_FITXER &&
            e.propietari == KxUsuariEfectiu())
            KxEsborraDinsFd(fd, n.c_str());
    }
}

// The same in the folder and every folder below it on its file system, no link followed, within
// bounds of depth and of folders.
void EscombraGermansArbreFd(int fd, uint32_t pid, uint64_t dispositiu, int fondaria, unsigned &carpetes)
{
    if (fondaria > 64 || ++carpetes > 20000) return;
    EscombraGermansFd(fd, pid);
    std::vector<std::string> noms;
    if (!KxLlistaCarpetaFd(fd, noms)) return;
    for (const std::string &n : noms)
    {
        KX_ESTAT_ENTRADA e;
        if (n == CARPETA_DIARIS || !KxEstatDinsFd(fd, n.c_str(), e) || e.tipus != KX_ENTRADA_CARPETA ||
            e.dispositiu != dispositiu)
            continue;
        KX_DESCRIPTOR sota(KxObreCarpetaDinsFd(fd, n.c_str()));
        if (sota.Valid()) EscombraGermansArbreFd(sota.fd(), pid, dispositiu, fondaria + 1, carpetes);
    }
}

std::string Tronc(const std::string &nom)
{
    const size_t punt = nom.rfind('.');
    return punt == std::string::npos ? nom : nom.substr(0, punt);
}

// The stems of the files that the live journals of the folder name, `id_excepte` left out.
std::vector<std::string> ArrelsVives(int fd_arrel, const std::vector<std::string> &entrades, bool absoluts,
                                     const std::string &id_excepte)
{
    std::vector<std::string> arrels;
    for (const std::string &e : entrades)
    {
        if (!AcabaEn(e, SUFIX_DIARI)) continue;
        const std::string id = e.substr(0, e.size() - strlen(SUFIX_DIARI));
        if (!EsIdDiari(id) || id == id_excepte) continue;
        LECTURA_DIARI r = LlegeixDiari(fd_arrel, id, absoluts, false);
        if (r.estat != LECTURA_VIU) continue;
        for (const auto *v : {&r.c.nous, &r.c.guardats})
            for (const std::string &n : *v)
                arrels.push_back(Tronc(n));
        for (const CONTINGUT_DIARI::TEMPORAL &t : r.c.temporals)
            if (EsNomNuDiari(t.cami)) arrels.push_back(Tronc(t.cami));
    }
    return arrels;
}

// Deletes the temporary files `temporals` of the folder `fd` (bare names) that are still the
// files the dead process made, and, with `amb_capes`, the files of their layers beside them (the
// same stem with at most one letter more and another extension: "TMP0003.pnt" and
// "TMP0003T.dbf"), unless a live journal of the folder names a file of that stem.
void EsborraTemporalsFd(int fd, const std::vector<const CONTINGUT_DIARI::TEMPORAL *> &temporals,
                        const std::vector<CONTINGUT_DIARI::TEMPORAL> &tots, const std::vector<std::string> &vives,
                        bool amb_capes)
{
    auto viu = [&](const std::string &t)
    {
        for (const std::string &v : vives)
            if (IgualsNoms(v, t)) return true;
        return false;
    };
    std::vector<std::string> troncs;
    for (const CONTINGUT_DIARI::TEMPORAL *t : temporals)
    {
        const std::string nom = EsNomNuDiari(t->cami) ? t->cami : KxNomDePosix(t->cami);
        const std::string tr = Tronc(nom);
        KX_ESTAT_ENTRADA e;
        if (KxEstatDinsFd(fd, nom.c_str(), e) && e.tipus == KX_ENTRADA_FITXER)
        {
            bool propi = false;
            for (const CONTINGUT_DIARI::TEMPORAL &u : tots)
                propi = propi || (e.dispositiu == u.dispositiu && e.inode == u.inode);
            if (propi || !viu(tr)) KxEsborraDinsFd(fd, nom.c_str());
            if (!propi && viu(tr)) continue;
        }
        if (amb_capes && !tr.empty() && !viu(tr)) troncs.push_back(tr);
    }
    std::vector<std::string> noms;
    if (troncs.empty() || !KxLlistaCarpetaFd(fd, noms)) return;
    for (const std::string &tr : troncs)
        for (const std::string &n : noms)
        {
            if (n.size() <= tr.size() || strncasecmp(n.c_str(), tr.c_str(), tr.size()) != 0) continue;
            const size_t punt = n.find('.', tr.size());
            if (punt == std::string::npos || punt > tr.size() + 1 || punt + 1 == n.size() ||
                n.find('.', punt + 1) != std::string::npos ||
                (punt > tr.size() && !isalpha(static_cast<unsigned char>(n[tr.size()]))))
                continue;
            KX_ESTAT_ENTRADA e;
            if (KxEstatDinsFd(fd, n.c_str(), e) && e.tipus == KX_ENTRADA_FITXER && e.propietari == KxUsuariEfectiu())
                KxEsborraDinsFd(fd, n.c_str());
        }
}

// A hot journal found sound, being played back.
struct REPRODUCCIO
{
    std::string id, capa;
    LECTURA_DIARI lectura;
};

// Whether every copy the journal names is a regular file of this user (or missing: put back
// already, or never made before the file changed). `fd_copies` is invalid when there is none.
bool CopiesSanes(const CONTINGUT_DIARI &c, const KX_DESCRIPTOR &fd_copies)
{
    if (!fd_copies.Valid()) return true;
    for (const std::string &n : c.guardats)
    {
        KX_ESTAT_ENTRADA e;
        if (!KxEstatDinsFd(fd_copies.fd(), n.c_str(), e))
        {
            if (errno == ENOENT) continue;
            return false;
        }
        if (e.tipus != KX_ENTRADA_FITXER || e.propietari != KxUsuariEfectiu()) return false;
    }
    return true;
}

// Plays back the journal read in `r` (its lock held): every copy back under its name, every file
// the operation made deleted, its temporary files and leftovers deleted, the folder made durable.
// The journal itself stays, for the caller to remove. False when a file could not be put back.
bool Reprodueix(const std::string &carpeta, int fd_carpeta, int fd_arrel, const std::string &id,
                const CONTINGUT_DIARI &c, int fd_copies, bool absoluts, const std::vector<std::string> &entrades)
{
    bool ok = true;
    for (const std::string &n : c.guardats)
    {
        if (fd_copies < 0) break;
        KX_ESTAT_ENTRADA e;
        if (!KxEstatDinsFd(fd_copies, n.c_str(), e)) continue;
        OblidaFitxerDiari(Uneix(carpeta, n));
        if (!KxReanomenaDinsFd(fd_copies, n.c_str(), fd_carpeta, n.c_str())) ok = false;
    }
    for (const std::string &n : c.nous)
    {
        bool guardat = false;
        for (const std::string &g : c.guardats)
            guardat = guardat || g == n;
        if (guardat) continue;
        OblidaFitxerDiari(Uneix(carpeta, n));
        if (!KxEsborraDinsFd(fd_carpeta, n.c_str()) && errno != ENOENT) ok = false;
    }
    if (!ok) return false;
    const bool mort = c.pid != 0 && !KxProcesViu(c.pid, 0);
    // The temporary files: those of the folder itself, with their layers; in the temporary
    // folder's journal, those elsewhere too (alone).
    const std::vector<std::string> vives = ArrelsVives(fd_arrel, entrades, absoluts, id);
    std::map<std::string, std::vector<const CONTINGUT_DIARI::TEMPORAL *>> per_carpeta;
    for (const CONTINGUT_DIARI::TEMPORAL &t : c.temporals)
        per_carpeta[EsNomNuDiari(t.cami) ? carpeta : KxCarpetaDePosix(t.cami)].push_back(&t);
    for (const auto &[d, llista] : per_carpeta)
    {
        if (d == carpeta)
        {
            EsborraTemporalsFd(fd_carpeta, llista, c.temporals, vives, true);
            continue;
        }
        KX_DESCRIPTOR fd(KxObreCarpetaPosixFd(d));
        if (fd.Valid()) EsborraTemporalsFd(fd.fd(), llista, c.temporals, {}, false);
    }
    if (mort)
    {
        EscombraGermansFd(fd_carpeta, c.pid);
        std::set<std::string> escombrades{carpeta};
        for (const std::string &d : c.carpetes_germans)
        {
            if (!escombrades.insert(d).second) continue;
            KX_DESCRIPTOR fd(KxObreCarpetaPosixFd(d));
            if (fd.Valid()) EscombraGermansFd(fd.fd(), c.pid);
        }
        for (const std::string &d : c.arbres_germans)
        {
            KX_DESCRIPTOR fd(KxObreCarpetaPosixFd(d));
            KX_ESTAT_ENTRADA e;
            unsigned carpetes = 0;
            if (fd.Valid() && KxEstatDinsFd(fd.fd(), "", e))
                EscombraGermansArbreFd(fd.fd(), c.pid, e.dispositiu, 0, carpetes);
        }
    }
    // What came back is durable before the journal that brings it back goes.
    return KxSincronitzaFd(fd_carpeta);
}

struct REFUS
{
    std::string capa, diari, copies;
    uint16_t motiu;
};

void MostraRefus(const REFUS &r)
{
    MostraMissatgeDiari(msg_general::Diari_s_no_restaurable_s_s_copies_s, true,
                        {r.capa, r.diari, TextMotiu(r.motiu), r.copies});
}

// The journals of a folder that is not this user's own (another user's, or one others can write
// in): never acted on; the files that a hot one names are refused.
bool MiraDiarisAliens(const std::string &carpeta, int fd_carpeta, const KX_ESTAT_ENTRADA &arrel,
                      const std::string &nom)
{
    if (nom.empty()) return true;
    KX_DESCRIPTOR fa(KxObreCarpetaDinsFd(fd_carpeta, CARPETA_DIARIS));
    KX_ESTAT_ENTRADA e;
    std::vector<std::string> entrades;
    if (!fa.Valid() || !KxEstatDinsFd(fa.fd(), "", e) || !Mateixa(e, arrel) || !KxLlistaCarpetaFd(fa.fd(), entrades))
        return true;
    const std::string posix_arrel = Uneix(carpeta, CARPETA_DIARIS);
    for (const std::string &en : entrades)
    {
        if (!AcabaEn(en, SUFIX_DIARI)) continue;
        const std::string id = en.substr(0, en.size() - strlen(SUFIX_DIARI));
        if (!EsIdDiari(id)) continue;
        LECTURA_DIARI r = LlegeixDiari(fa.fd(), id, false, false);
        // Only a journal this library could have written names anything: a live one is its
        // writer's, and a hot one's files are refused.
        if (r.estat == LECTURA_VIU || !r.noms_coneguts || !DiariNomena(r.c, nom)) continue;
        MostraRefus({r.c.capa.empty() ? NomWindowsDiari(Uneix(carpeta, nom)) : r.c.capa,
                     NomWindowsDiari(Uneix(posix_arrel, en)), NomWindowsDiari(Uneix(posix_arrel, id)),
                     msg_general::Motiu_carpeta_diaris_aliena});
        return false;
    }
    return true;
}
} // namespace

bool RecuperaCarpetaDiaris(const std::string &carpeta, const std::string &nom, bool &canviat)
{
    canviat = false;
    KX_DESCRIPTOR fc(KxObreCarpetaPosixFd(carpeta));
    if (!fc.Valid()) return true;
    KX_ESTAT_ENTRADA ea;
    switch (MiraArrel(fc.fd(), ea))
    {
    case ARREL_CAP:
    case ARREL_NO_CARPETA:
        // Not the library's: nothing it holds is reached.
        return true;
    case ARREL_ALIENA:
        return MiraDiarisAliens(carpeta, fc.fd(), ea, nom);
    case ARREL_PROPIA:
        break;
    }
    const std::string posix_arrel = Uneix(carpeta, CARPETA_DIARIS);
    if (t_bloquejades.count(posix_arrel)) return true;
    KX_VERSIO_FITXER vista;
    const bool vista_presa = KxVersioFitxerPosix(posix_arrel, vista);
    {
        std::lock_guard<std::mutex> b(g_mutex_vistes);
        const auto v = g_vistes.find(posix_arrel);
        if (vista_presa && v != g_vistes.end() && v->second == vista) return true;
    }
    BLOQUEIG_ARREL bloqueig;
    if (!bloqueig.Pren(fc.fd(), posix_arrel, ea))
    {
        if (errno != EWOULDBLOCK || nom.empty()) return true;
        MostraMissatgeDiari(msg_general::Capa_s_en_canvi_altre_proces, true,
                            {NomWindowsDiari(Uneix(carpeta, nom))});
        return false;
    }
    KX_DESCRIPTOR fa(KxObreCarpetaDinsFd(fc.fd(), CARPETA_DIARIS));
    std::vector<std::string> entrades;
    if (!fa.Valid() || !KxLlistaCarpetaFd(fa.fd(), entrades)) return true;
    const bool absoluts = EsCarpetaTemporalsPropia(carpeta);
    bool nomes_propis = true;
    bool ok = true;
    std::vector<REPRODUCCIO> fetes;
    std::vector<REFUS> refusos;
    const std::string w_nom = nom.empty() ? std::string() : NomWindowsDiari(Uneix(carpeta, nom));
    for (const std::string &id : Ids(entrades))
    {
        if (EsPropi(posix_arrel, id)) continue;
        nomes_propis = false;
        const std::string nom_diari = id + SUFIX_DIARI;
        const bool amb_diari = std::find(entrades.begin(), entrades.end(), nom_diari) != entrades.end();
        if (!amb_diari)
        {
            // Confirmed, or never begun: what is left of it goes once its process is gone (its
            // journal may have been removed by hand while it lives).
            if (!KxProcesViu(ProcesIdDiari(id), 0)) NetejaId(fa.fd(), id, entrades);
            continue;
        }
        LECTURA_DIARI r = LlegeixDiari(fa.fd(), id, absoluts, true);
        const std::string w_diari = NomWindowsDiari(Uneix(posix_arrel, nom_diari));
        const std::string w_copies = NomWindowsDiari(Uneix(posix_arrel, id));
        switch (r.estat)
        {
        case LECTURA_VIU:
        case LECTURA_ABSENT:
            continue;
        case LECTURA_ESQUINCAT:
            // Cut short while it was first written, before the operation changed anything.
            KxEsborraDinsFd(fa.fd(), nom_diari.c_str());
            NetejaId(fa.fd(), id, entrades);
            continue;
        case LECTURA_REFUSAT:
            // Never acted on: a file it names, or any file when what it names cannot be known.
            canviat = true;
            if (!nom.empty() && (!r.noms_coneguts || DiariNomena(r.c, nom)))
            {
                refusos.push_back({r.c.capa.empty() ? w_nom : r.c.capa, w_diari, w_copies, r.motiu});
                ok = false;
            }
            continue;
        case LECTURA_BE:
            break;
        }
        KX_DESCRIPTOR copies(KxObreCarpetaDinsFd(fa.fd(), id.c_str()));
        const bool sense_copies = !copies.Valid() && errno == ENOENT;
        if ((!copies.Valid() && !sense_copies) || !CopiesSanes(r.c, copies))
        {
            canviat = true;
            if (!nom.empty() && DiariNomena(r.c, nom))
            {
                refusos.push_back({r.c.capa.empty() ? w_nom : r.c.capa, w_diari, w_copies,
                                   msg_general::Motiu_diari_copia_no_regular});
                ok = false;
            }
            continue;
        }
        canviat = true;
        if (!Reprodueix(carpeta, fc.fd(), fa.fd(), id, r.c, copies.fd(), absoluts, entrades))
        {
            if (!nom.empty() && DiariNomena(r.c, nom))
            {
                refusos.push_back({r.c.capa.empty() ? w_nom : r.c.capa, w_diari, w_copies,
                                   msg_general::Motiu_diari_no_reproduible});
                ok = false;
            }
            continue;
        }
        fetes.push_back({id, r.c.capa, std::move(r)});
    }
    bloqueig.Deixa();
    // The boxes, the folder's lock let go (a box can wait for its answer), each journal still held:
    // a process that dies before its journal goes plays it back again, and says so again.
    for (const REPRODUCCIO &f : fetes)
        if (!f.capa.empty()) MostraMissatgeDiari(msg_general::Capa_s_restaurada_operacio_inacabada, false, {f.capa});
    for (const REFUS &r : refusos)
        MostraRefus(r);
    if (!fetes.empty() && bloqueig.Pren(fc.fd(), posix_arrel, ea))
    {
        for (const REPRODUCCIO &f : fetes)
            KxEsborraDinsFd(fa.fd(), (f.id + SUFIX_DIARI).c_str());
        KxSincronitzaFd(fa.fd());
        for (const REPRODUCCIO &f : fetes)
            NetejaId(fa.fd(), f.id, entrades);
        bloqueig.Deixa();
    }
    fetes.clear();
    fa.Tanca();
    if (!KxEsborraCarpetaDinsFd(fc.fd(), CARPETA_DIARIS) && nomes_propis && vista_presa)
    {
        std::lock_guard<std::mutex> b(g_mutex_vistes);
        g_vistes[posix_arrel] = vista;
    }
    return ok;
}

// ---- Writing a journal ----

namespace
{
// The journals of the folder other than this process's own that hold one of `noms`: refused with
// the box (a live one's writer is still at work; a hot one was not played back). DIARI_FET when
// none does.
RESULTAT_DIARI ComprovaAltres(const DIARI_OBERT &d, int fd_arrel, const std::vector<std::string> &noms)
{
    if (noms.empty()) return DIARI_FET;
    std::vector<std::string> entrades;
    if (!KxLlistaCarpetaFd(fd_arrel, entrades)) return DIARI_FET;
    const bool absoluts = EsCarpetaTemporalsPropia(d.carpeta);
    for (const std::string &e : entrades)
    {
        if (!AcabaEn(e, SUFIX_DIARI)) continue;
        const std::string id = e.substr(0, e.size() - strlen(SUFIX_DIARI));
        if (!EsIdDiari(id) || id == d.id || EsPropi(d.arrel, id)) continue;
        LECTURA_DIARI r = LlegeixDiari(fd_arrel, id, absoluts, false);
        if (r.estat == LECTURA_ABSENT || r.estat == LECTURA_ESQUINCAT) continue;
        std::string nomenat;
        for (const std::string &n : noms)
            if (!r.noms_coneguts || DiariNomena(r.c, n))
            {
                nomenat = n;
                break;
            }
        if (nomenat.empty()) continue;
        const std::string w = NomWindowsDiari(Uneix(d.carpeta, nomenat));
        if (r.estat == LECTURA_VIU)
            MostraMissatgeDiari(msg_general::Capa_s_en_canvi_altre_proces, true, {w});
        else
            MostraRefus({r.c.capa.empty() ? w : r.c.capa, NomWindowsDiari(Uneix(d.arrel, e)),
                         NomWindowsDiari(Uneix(d.arrel, id)),
                         r.estat == LECTURA_REFUSAT ? r.motiu : msg_general::Motiu_diari_no_reproduible});
        return DIARI_REFUSAT;
    }
    return DIARI_FET;
}

void RefusaCarpeta(const DIARI_OBERT &d, const std::string &nom, uint16_t motiu)
{
    MostraMissatgeDiari(msg_general::Carpeta_diaris_s_no_utilitzable_s_s, true,
                        {nom, NomWindowsDiari(Uneix(d.carpeta, CARPETA_DIARIS)), TextMotiu(motiu)});
}

// The journals' folder of `d.carpeta`, made when missing, judged and locked. DIARI_FET with the
// lock in `bloqueig` and its descriptor in `d.fd_arrel`.
RESULTAT_DIARI PrenArrel(DIARI_OBERT &d, BLOQUEIG_ARREL &bloqueig, const std::string &nom)
{
    for (int intent = 0; intent < 10; intent++)
    {
        const int feta = KxCreaCarpetaDinsFd(d.fd_carpeta.fd(), CARPETA_DIARIS, 0755);
        if (feta < 0) return DIARI_FALLAT;
        // The journals' folder is found again after a power cut.
        if (feta == 1 && d.durable && !KxSincronitzaFd(d.fd_carpeta.fd())) return DIARI_FALLAT;
        d.arrel_feta = feta == 1 && !d.durable;
        KX_ESTAT_ENTRADA ea;
        switch (MiraArrel(d.fd_carpeta.fd(), ea))
        {
        case ARREL_CAP:
            continue;
        case ARREL_NO_CARPETA:
            RefusaCarpeta(d, nom, msg_general::Motiu_carpeta_diaris_no_carpeta);
            return DIARI_REFUSAT;
        case ARREL_ALIENA:
            RefusaCarpeta(d, nom, msg_general::Motiu_carpeta_diaris_aliena);
            return DIARI_REFUSAT;
        case ARREL_PROPIA:
            break;
        }
        if (!bloqueig.Pren(d.fd_carpeta.fd(), d.arrel, ea))
        {
            if (errno == ENOENT || errno == ESTALE) continue;
            if (errno == EWOULDBLOCK)
            {
                MostraMissatgeDiari(msg_general::Capa_s_en_canvi_altre_proces, true, {nom});
                return DIARI_REFUSAT;
            }
            if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL)
            {
                RefusaCarpeta(d, nom, msg_general::Motiu_diari_sense_bloquejos);
                return DIARI_REFUSAT;
            }
            return DIARI_FALLAT;
        }
        if (!d.fd_arrel.Valid()) d.fd_arrel = KX_DESCRIPTOR(KxObreCarpetaDinsFd(d.fd_carpeta.fd(), CARPETA_DIARIS));
        KX_ESTAT_ENTRADA obert;
        if (!d.fd_arrel.Valid() || !KxEstatDinsFd(d.fd_arrel.fd(), "", obert) || !Mateixa(obert, ea))
        {
            bloqueig.Deixa();
            d.fd_arrel.Tanca();
            continue;
        }
        return DIARI_FET;
    }
    return DIARI_FALLAT;
}
} // namespace

RESULTAT_DIARI CreaDiariDisc(DIARI_OBERT &d, const std::string &linies, const std::vector<std::string> &noms,
                             const std::string &nom)
{
    ComprovaProcesDiaris();
    const KX_IDENTITAT_PROCES jo = KxIdentitatProces();
    d.pid = jo.pid;
    d.arrel = Uneix(d.carpeta, CARPETA_DIARIS);
    d.fd_carpeta = KX_DESCRIPTOR(KxObreCarpetaPosixFd(d.carpeta));
    if (!d.fd_carpeta.Valid()) return DIARI_FALLAT;
    BLOQUEIG_ARREL bloqueig;
    RESULTAT_DIARI r = PrenArrel(d, bloqueig, nom);
    if (r != DIARI_FET)
    {
        OblidaDiariDisc(d);
        return r;
    }
    r = ComprovaAltres(d, d.fd_arrel.fd(), noms);
    if (r != DIARI_FET)
    {
        OblidaDiariDisc(d);
        return r;
    }
    bool fet = false;
    for (int intent = 0; intent < 1000 && !fet; intent++)
    {
        char id[48];
        {
            std::lock_guard<std::mutex> b(g_mutex_propis);
            snprintf(id, sizeof id, "%x-%x", jo.pid, ++g_comptador);
        }
        d.id = id;
        d.nom_diari = d.id + SUFIX_DIARI;
        d.fitxer = Uneix(d.arrel, d.nom_diari);
        d.copies = Uneix(d.arrel, d.id);
        // An id a dead process of the same number left is not taken.
        KX_ESTAT_ENTRADA e;
        if (KxEstatDinsFd(d.fd_arrel.fd(), (d.id + SUFIX_DIARI).c_str(), e) ||
            KxEstatDinsFd(d.fd_arrel.fd(), d.id.c_str(), e))
            continue;
        d.fd_diari = KX_DESCRIPTOR(KxObreFitxerDinsFd(d.fd_arrel.fd(), (d.id + SUFIX_DIARI).c_str(), KX_OBRE_NOU));
        if (!d.fd_diari.Valid())
        {
            if (errno == EEXIST) continue;
            break;
        }
        // Held for as long as this process lives: the journal is live, whatever happens to the
        // names around it.
        if (!KxBloquejaFd(d.fd_diari.fd(), 0))
        {
            const int e = errno;
            KxEsborraDinsFd(d.fd_arrel.fd(), (d.id + SUFIX_DIARI).c_str());
            d.fd_diari.Tanca();
            bloqueig.Deixa();
            if (e == ENOLCK || e == EOPNOTSUPP || e == EINVAL)
            {
                RefusaCarpeta(d, nom, msg_general::Motiu_diari_sense_bloquejos);
                OblidaDiariDisc(d);
                return DIARI_REFUSAT;
            }
            OblidaDiariDisc(d);
            return DIARI_FALLAT;
        }
        const std::string text = CapcaleraDiari(jo.pid, jo.inici) + linies;
        bool tallat;
        fet = KxEscriuAFd(d.fd_diari.fd(), 0, text, d.durable, tallat);
        if (fet && !d.temporals)
        {
            fet = KxCreaCarpetaDinsFd(d.fd_arrel.fd(), d.id.c_str(), 0755) == 1;
            if (fet) d.fd_copies = KX_DESCRIPTOR(KxObreCarpetaDinsFd(d.fd_arrel.fd(), d.id.c_str()));
            fet = fet && d.fd_copies.Valid();
        }
        // The journal's name (and its copies' folder) reach the disk before the first change.
        fet = fet && (!d.durable || KxSincronitzaFd(d.fd_arrel.fd()));
        if (fet)
        {
            d.mida = text.size();
            d.mida_durable = d.durable ? d.mida : 0;
            d.nom_durable = d.durable;
        }
        else
        {
            KxEsborraDinsFd(d.fd_arrel.fd(), (d.id + SUFIX_DIARI).c_str());
            d.fd_copies.Tanca();
            KxEsborraCarpetaDinsFd(d.fd_arrel.fd(), d.id.c_str());
        }
        break;
    }
    bloqueig.Deixa();
    if (!fet)
    {
        d.fd_diari.Tanca();
        KxEsborraCarpetaDinsFd(d.fd_carpeta.fd(), CARPETA_DIARIS);
        OblidaDiariDisc(d);
        return DIARI_FALLAT;
    }
    // The folders are opened again for each step, and must be these.
    KxEstatDinsFd(d.fd_carpeta.fd(), "", d.id_carpeta);
    KxEstatDinsFd(d.fd_arrel.fd(), "", d.id_arrel);
    d.amb_copies = d.fd_copies.Valid() && KxEstatDinsFd(d.fd_copies.fd(), "", d.id_copies);
    d.fd_copies.Tanca();
    d.fd_arrel.Tanca();
    d.fd_carpeta.Tanca();
    d.clau = ClauPropi(d.arrel, d.id);
    std::lock_guard<std::mutex> b(g_mutex_propis);
    g_propis[d.clau] = &d;
    return DIARI_FET;
}

bool DiariViuDisc(const DIARI_OBERT &d)
{
    KX_ESTAT_ENTRADA e;
    return d.fd_diari.Valid() && KxEstatDinsFd(d.fd_diari.fd(), "", e) && e.enllacos > 0;
}

RESULTAT_DIARI AfegeixNomsDiariDisc(DIARI_OBERT &d, const std::string &linies, const std::vector<std::string> &noms,
                                    const std::string &nom)
{
    CARPETES_DIARI carpetes(d);
    if (!carpetes.Valides()) return DIARI_FALLAT;
    KX_ESTAT_ENTRADA ea;
    BLOQUEIG_ARREL bloqueig;
    if (MiraArrel(d.fd_carpeta.fd(), ea) != ARREL_PROPIA || !bloqueig.Pren(d.fd_carpeta.fd(), d.arrel, ea))
    {
        if (errno == EWOULDBLOCK)
        {
            MostraMissatgeDiari(msg_general::Capa_s_en_canvi_altre_proces, true, {nom});
            return DIARI_REFUSAT;
        }
        return DIARI_FALLAT;
    }
    const RESULTAT_DIARI r = ComprovaAltres(d, d.fd_arrel.fd(), noms);
    if (r != DIARI_FET) return r;
    return AfegeixDiariDisc(d, linies, true) ? DIARI_FET : DIARI_FALLAT;
}

namespace
{
// What the journal holds, and its name, reach the disk (the caller holds its mutex).
bool FesDurable(DIARI_OBERT &d)
{
    if (d.mida_durable < d.mida)
    {
        if (!KxSincronitzaFd(d.fd_diari.fd())) return false;
        d.mida_durable = d.mida;
    }
    if (!d.nom_durable)
    {
        CARPETES_DIARI carpetes(d);
        if (!carpetes.Valides() || !KxSincronitzaFd(d.fd_arrel.fd()) ||
            (d.arrel_feta && !KxSincronitzaFd(d.fd_carpeta.fd())))
            return false;
        d.nom_durable = true;
    }
    return true;
}
} // namespace

bool FesDurableDiariDisc(DIARI_OBERT &d)
{
    std::lock_guard<std::mutex> b(d.mutex);
    return !d.trencat && d.fd_diari.Valid() && FesDurable(d);
}

bool AfegeixDiariDisc(DIARI_OBERT &d, const std::string &text, bool durable)
{
    std::lock_guard<std::mutex> b(d.mutex);
    if (d.trencat || !d.fd_diari.Valid()) return false;
    bool tallat;
    if (KxEscriuAFd(d.fd_diari.fd(), d.mida, text, false, tallat))
    {
        d.mida += text.size();
        if (!durable || FesDurable(d)) return true;
        // Written, not durable: taken back.
        tallat = KxCanviaMidaDescriptor(d.fd_diari.fd(), static_cast<off_t>(d.mida - text.size()));
        if (tallat) d.mida -= text.size();
    }
    // A line half written stays unread as long as nothing follows it.
    if (!tallat) d.trencat = true;
    return false;
}

bool ReescriuDiariDisc(DIARI_OBERT &d, const std::string &linies)
{
    std::lock_guard<std::mutex> b(d.mutex);
    if (d.trencat || !d.fd_diari.Valid()) return false;
    const KX_IDENTITAT_PROCES jo = KxIdentitatProces();
    const std::string capcalera = CapcaleraDiari(jo.pid, jo.inici);
    bool tallat;
    // The header stays as it is; what follows it is written again.
    if (!KxEscriuAFd(d.fd_diari.fd(), capcalera.size(), linies, false, tallat) ||
        !KxCanviaMidaDescriptor(d.fd_diari.fd(), static_cast<off_t>(capcalera.size() + linies.size())))
    {
        d.trencat = true;
        return false;
    }
    d.mida = capcalera.size() + linies.size();
    return true;
}

bool EsborraDiariDisc(DIARI_OBERT &d)
{
    if (d.confirmat) return true;
    CARPETES_DIARI carpetes(d);
    if (!carpetes.Valides() || d.id.empty()) return false;
    if (!KxEsborraDinsFd(d.fd_arrel.fd(), d.nom_diari.c_str()) && errno != ENOENT) return false;
    // Once its name is gone the changes stand; a failure to make that durable only lets a power
    // cut bring the journal back, whose playback puts the earlier files back whole.
    // The journal of temporaries is let go without a flush: should a power cut bring it back, its
    // playback sweeps what the process deleted without a flush of its own.
    if (d.nom_durable && !d.temporals) KxSincronitzaFd(d.fd_arrel.fd());
    d.confirmat = true;
    return true;
}

bool TancaDiariDisc(DIARI_OBERT &d, bool abandona)
{
    {
        std::lock_guard<std::mutex> b(g_mutex_propis);
        const auto it = g_propis.find(d.clau);
        if (it != g_propis.end() && it->second == &d) g_propis.erase(it);
    }
    bool ok = true;
    CARPETES_DIARI carpetes(d);
    if (abandona)
    {
        // Hot now, though its folder's entries have not changed: it is looked at again.
        OblidaVistes();
    }
    else if (carpetes.Valides() && !d.id.empty())
    {
        ok = EsborraDiariDisc(d);
        if (ok)
        {
            d.fd_copies.Tanca();
            try
            {
                std::vector<std::string> entrades;
                KxLlistaCarpetaFd(d.fd_arrel.fd(), entrades);
                NetejaId(d.fd_arrel.fd(), d.id, entrades);
            }
            catch (const std::bad_alloc &)
            {
                // What is left goes at a later use of the folder.
            }
        }
    }
    d.fd_diari.Tanca();
    d.fd_copies.Tanca();
    d.fd_arrel.Tanca();
    if (!abandona && ok && d.fd_carpeta.Valid()) KxEsborraCarpetaDinsFd(d.fd_carpeta.fd(), CARPETA_DIARIS);
    return ok;
}
